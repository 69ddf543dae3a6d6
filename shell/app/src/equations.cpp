// Equations in the program: the composer formats equation items with the
// fonts of the loaded width table, the symbol font being font 128 of the
// chapter's font table, and the page view draws them.
#include "app_internal.h"
#include "compose/fonts.h"
#include "lmwin/app.h"
#include "render/eqnview.h"
#include "render/fonts.h"

namespace {

const TSFONTHOST g_eqn_fonts{nullptr, cp_font_select};

} // namespace

// After app_view_init: resetting the renderer forgets its equation drawer.
void app_equations_init(void) {
    rnd_eqn_install(&g_eqn_fonts, (uint8_t)rnd_font_slot(128));
    app_spec_init();
    app_log("equations: symbol font in slot %u", (unsigned)rnd_eqn_host()->sym_face);
}
