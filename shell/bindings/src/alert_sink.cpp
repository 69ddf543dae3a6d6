// The shell's alert sink on the alert library.
#include "bindings/alert.h"
#include "lmwinlib/lmwinlib.h"
#include "shell/lmalert.h"

namespace {

// Sends the shell's alerts to the alert library through a static table of two functions, which
// narrow their arguments to 16 bits and ignore the context pointer.
int show(void *, int default_button, int, const char *text) {
    return dlg_alert(static_cast<int16_t>(default_button), text);
}

int message_box(void *, const char *text, const char *title, unsigned style) {
    return alert_box(lmw_main_window(0), text, title, static_cast<uint16_t>(style));
}

const LMALERTSINK library_sink = {show, message_box, nullptr};

} // namespace

void alert_install_library_sink(void) {
    alert_set_sink(&library_sink);
}
