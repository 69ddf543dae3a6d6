// The dialogs the File menu opens that other parts of the program own:
// the publication dialog (Manage Publication), Update Tag List and Set Font
// Attributes. Update Tag List runs with the style sheet's save commands;
// the other two, until they are linked in here, end at once and leave the
// chapter as it was.
#include "filemenu.h"

#include "app_internal.h"
#include "docfiles/dfhost.h"
#include "docfiles/fcmd.h"
#include "docfiles/stylesheet.h"
#include "edit/props.h"
#include "edit/tagdlg.h"
#include "lmwin/hook.h"

extern "C" MEMHANDLE fcmd_clip_chain;

extern "C" {

int16_t filemenu_pub_dialog(int16_t) {
    return 300; // the dialog's end button
}

// The style sheet under its own name (one without a name or a read-only
// one goes through Save Style As).
static int style_save(void) {
    if (!sty_path[0] || sty_readonly)
        return fcmd_save_style();
    return sty_save_to(sty_path);
}

static void style_save_as(void) {
    fcmd_save_style();
}

int filemenu_update_tags(NEARPTR frame) {
    sty_cmd_host.ask_save = style_save;
    sty_cmd_host.save_as = fcmd_save_style;
    ptag_style.save_as = style_save_as;
    ptag_host.text_clipboard = [] { return fcmd_clip_chain; };
    prop_help_hold = help_hook_hold;
    fcmd_set_context(FCMD_UPDATE_TAGS);
    ptag_req = PTAGREQ{};
    fcmd_update_tags(frame);
    cmd_req.tools_refresh = 1;
    cmd_req.full_redraw = 1;
    return 1;
}

int filemenu_font_attributes(void) {
    return 0;
}

} // extern "C"
