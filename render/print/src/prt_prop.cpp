// The Print command's preparation: the Print dialog, then the page range,
// copies and options stored for the job.
#include "model/page.h"
#include "render/prtjob.h"
#include "render/prtset.h"

extern "C" {

// Shows the Print dialog and, once it is accepted, turns its answers into the zero-based pages and
// PRT flags of prt_state, which the chapter walker and the mark drawing read later.
// pub_run_command calls prop_print first and starts the job only when it returns 1. A zero from
// the dialog returns before any field is stored here.
HWND prt_dialog_parent;

int16_t prop_print(void) {
    const int size = page_size_index();
    int16_t options = size == 5 || size == 6 ? PRTSET_LARGE_PAPER : 0;
    int16_t range = 1, from = 1, to = 1, copies = 1;
    if (!prt_print_dialog(prt_dialog_parent, &range, &from, &to, &options, &copies))
        return 0;
    prt_select_device();
    prt_state.range_kind = static_cast<int16_t>(range - 1);
    if (prt_state.range_kind == PRT_RANGE_ALL) {
        prt_state.from_page = 0;
        prt_state.to_page = 9998;
    } else if (prt_state.range_kind == PRT_RANGE_CURRENT) {
        prt_state.from_page = prt_state.to_page = cur_page_no;
    } else {
        // Pages counted from 1 are stored from 0 and clamped so that the range holds at least one
        // page: from 5 to 3 is stored as 4 to 4.
        prt_state.from_page = static_cast<int16_t>(from - 1);
        prt_state.to_page = static_cast<int16_t>(to - 1);
        if (prt_state.from_page < 0)
            prt_state.from_page = 0;
        if (prt_state.to_page < prt_state.from_page)
            prt_state.to_page = prt_state.from_page;
    }
    // Only these four bits are cleared, so the other option bits outlast the dialog.
    uint16_t o = static_cast<uint16_t>(prt_state.options &
                                       ~(PRT_ONE_FILE | PRT_REVERSED | PRT_COLLATE | PRT_CROP_MARKS));
    if (options & PRTSET_REVERSED)
        o |= PRT_REVERSED;
    if (options & PRTSET_COLLATE)
        o |= PRT_COLLATE;
    if (options & PRTSET_CROP_MARKS)
        o |= PRT_CROP_MARKS;
    prt_state.options = o;
    // -1 means not asked yet; without this reset prt_tiling_question would return at once and
    // reuse the previous job's answer.
    prt_state.tiling_answer = -1;
    prt_state.printer_option = 0;
    prt_state.print_options =
        static_cast<uint8_t>(((options & PRTSET_HIDDEN_PICTURES) ? PRT_HIDDEN_PICTURES : 0) |
                             ((options & PRTSET_EMPTY_PLATES) ? PRT_EMPTY_PLATES : 0));
    prt_state.separations = (options & PRTSET_SEPARATIONS) ? 1 : 0;
    prt_state.copies = copies > 0 ? copies : 1;
    return 1;
}

} // extern "C"
