// The composer inside the program: composition measures with the fonts of
// the loaded width table, freeing a frame through the document model gives
// its line nodes back to the node store, and page formatting polls the
// shell's abort check and runs as a long operation (keys are refused and
// Escape only raises the abort request while it formats).
#include "app_internal.h"
#include "compose/driver.h"
#include "compose/fonts.h"
#include "compose/table.h"
#include "docfiles/dfhost.h"
#include "docfiles/widtable.h"
#include "edit/ftag_dialogs.h"
#include "foot/foot.h"
#include "hdr/hdr.h"
#include "lmwin/app.h"
#include "model/mdlhost.h"
#include "model/ptag.h"
#include "model/tblimport.h"
#include "render/table_view.h"
#include "typeset/linenode.h"
#include "typeset/typeset.h"

namespace {

int16_t g_long_op_before;
bool g_composer_ready;

int compose_abort_check(void *) {
    return app_abort_check() ? 1 : 0;
}

void compose_formatting(void *, int on) {
    if (on) {
        g_long_op_before = app_long_op;
        app_abort_request = 0;
        app_long_op = 1;
    } else if (app_long_op) {
        // A confirmed abort has already ended the long operation.
        app_long_op = g_long_op_before;
    }
}

void compose_free_lines(void *, FARPTR first) {
    ts_free_lines(first);
}

void compose_drop_boxtext(void *, NEARPTR frame) {
    boxtext_drop_all(frame);
}

// The month names of header and footer dates.
int compose_string(void *, unsigned id, char *out, unsigned size) {
    const char *s = app_string(id, "");
    if (!s[0])
        return 0;
    app_copy(out, size, s);
    return 1;
}

// Another width table: the tags take their word spaces and heights from it.
void compose_width_table_changed(void) {
    ptag_metrics_all();
}

} // namespace

void app_compose_host_init(void) {
    if (!g_composer_ready)
        g_composer_ready = ts_init() != 0;
    cp_use_render_fonts();
    MDLHOST h = *mdl_host();
    h.free_lines = compose_free_lines;
    h.drop_boxtext = compose_drop_boxtext;
    mdl_set_host(&h);
    app_frame_edit_init(); // the selection lists follow the frames
    app_side_host_init();  // and the side bar the modes
    if (!df_host.width_table_changed)
        df_host.width_table_changed = compose_width_table_changed;
    ts_driver_hooks.abort_check = compose_abort_check;
    ts_driver_hooks.formatting = compose_formatting;
    // A running start taken over by the chapter is saved with it.
    ts_driver_hooks.chapter_changed = [](void *) { df_chapter_changed = 1; };
    // Headers, footers, caption labels and cross-reference items.
    HDRHOST hh{};
    hh.string = compose_string;
    hdr_set_host(&hh);
    hdr_install();
    ftag_dialogs_install(); // the frame tags' alerts and questions
    // Tables: their rows composed in the text and their rules drawn.
    ts_table_install();
    rnd_table_view_install();
    tbl_import_install(); // and built from imported text
    tbl_export_install(); // and written back as tagged text
    foot_install();       // footnotes fitted at the page's foot
    app_table_host_init(); // table mode's clicks and drags
    // The tags' word spaces and heights come from the table just loaded.
    if (wid_table.image)
        ptag_metrics_all();
    if (wid_table.image)
        app_log("composition: fonts of %s", wid_path);
    else
        app_log("composition: no width table loaded");
}
