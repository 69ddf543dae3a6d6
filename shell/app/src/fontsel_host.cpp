// The Set Font dialog inside the program: the window library centres it
// and names the Windows font of each face for its sample, and while it is
// open the font form's help context is in force with the F1 hook held.
#include "app_internal.h"
#include "dialogs/dlgtemplate.h"
#include "docfiles/fontsel.h"
#include "lmwin/hook.h"
#include "lmwinlib/dlgsetup.h"

namespace {

const int16_t kFontTree = 9;

int16_t fontsel_help_begin(void) {
    help_hook_hold(1);
    return help_context_exchange(dlg_help_context(kFontTree, 0));
}

void fontsel_help_end(int16_t before) {
    help_context_exchange(before);
    help_hook_hold(0);
}

} // namespace

void app_fontsel_host_init(void) {
    fontsel_host.centre = lmw_dialog_setup;
    fontsel_host.face_font = lmw_face_font;
    fontsel_host.help_begin = fontsel_help_begin;
    fontsel_host.help_end = fontsel_help_end;
}
