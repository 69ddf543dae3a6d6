// The side bar inside the program: what the mode switch and the side-bar
// list take from the shell (the button bar, the mouse form, the settings'
// view flags, the requests of the command finisher, the chapter's file
// attachment), the model's tag-list refresh, the Text menu's attribute
// commands and Set Font Attributes for the selected text.
#include <cstring>
#include <vector>

#include "app_internal.h"
#include "docfiles/chpdoc.h"
#include "docfiles/dfhost.h"
#include "docfiles/fontsel.h"
#include "edit/attr.h"
#include "edit/edit.h"
#include "edit/frames.h"
#include "edit/side.h"
#include "lmwin/ui.h"
#include "model/mdlhost.h"
#include "model/paraindex.h"
#include "model/ptag.h"
#include "model/txtstream.h"
#include "shell/lmmem.h"

namespace {

uint16_t side_view_flags(void) {
    return inf_word(2);
}

void side_tools_refresh(void) {
    cmd_req.tools_refresh = 1;
}

void side_mode_request(int16_t mode) {
    cmd_req.pending_mode = mode;
}

int side_attach_file(NEARPTR entry) {
    int flag = 0, code = 0;
    if (!chp_file_attach(0, entry, &flag, &code))
        return 0;
    cmd_req.reformat_kind = 2;
    return 1;
}

int side_set_font(uint8_t *record) {
    return fontsel_insert_code(record);
}

void side_mouse_form(void) {
    mouse_form_for_mode();
}

// A tag was added to the list: the lists are built again and shown.
void model_tag_list_refresh(void *) {
    side_setup_list(ed_mode);
}

} // namespace

int fontsel_insert_code(uint8_t *record) {
    const TEXTSEL &sel = g_model.text_sel;
    if (!record || !sel.frame || !sel.block)
        return 0;
    NEARPTR tag = para_get_tag(sel.block, para_index_at(sel.block, sel.start));
    const TAGREC *rec = tag ? tagrec_host(tag) : nullptr;
    if (!rec)
        return 0;
    // The attributes in force at the cursor are the form's start.
    uint16_t start = 0, length = 0;
    para_range_at(sel.block, sel.start, &start, &length);
    uint8_t state[ATTRREC_BYTES];
    const uint8_t *text = mem_h_addr(sel.block);
    uint16_t size = mem_h_size(sel.block);
    if (!text || sel.start > size)
        return 0;
    std::vector<uint8_t> copy(text, text + size);
    ed_attr_state_at(start, state, sel.start, copy.data(), size);
    ATTRREC code, out;
    memcpy(&code, state, sizeof code);
    TAGREC tag_copy = *rec;
    if (!fontsel_text_form(app_main_hwnd, &tag_copy, &code, 0, &out))
        return 0;
    memcpy(record, &out, ATTRREC_BYTES);
    return 1;
}

void app_side_host_init(void) {
    side_host.mode_tools = mode_set_tools;
    side_host.mouse_form = side_mouse_form;
    side_host.tools_refresh = side_tools_refresh;
    side_host.view_flags = side_view_flags;
    side_host.attach_file = side_attach_file;
    side_host.set_font = side_set_font;
    side_host.mode_request = side_mode_request;
    MDLHOST h = *mdl_host();
    h.tag_list_refresh = model_tag_list_refresh;
    mdl_set_host(&h);
}

void app_text_attribute_command(int16_t command) {
    NEARPTR frame = g_model.text_sel.frame;
    if (command == 145) {
        uint8_t record[ATTRREC_BYTES];
        if (fontsel_insert_code(record) &&
            ed_apply_char_attr(ATTRC_SET_FONT, reinterpret_cast<char *>(record))) {
            df_chapter_changed = 1;
            ed_attr_after_change(frame, ATTRC_SET_FONT);
            sel_refresh_after_command(0, 2);
        }
        ed_nop();
        return;
    }
    int16_t code = static_cast<int16_t>(command <= 144 ? command - 135 : command - 136);
    if (ed_apply_char_attr(code, nullptr))
        ed_attr_after_change(frame, code);
}
