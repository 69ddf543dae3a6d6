// Fuzz target: alert strings (they come from the message file) and object
// trees (they come from the resource files) as the bindings and the window
// library read them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "alert/alert.h"
#include "bindings/aes.h"
#include "bindings/alert.h"
#include "lmwinlib/vdi_ws.h"

#include "fuzz_accept.h"

extern "C" const char *__lsan_default_suppressions() {
    return "leak:libwin.so\n"
           "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    if (!ready) {
        lmw_screen_set_size(160, 120);
        appl_init();
        ready = true;
    }
    // The first byte chooses what the input is.
    if (size < 1)
        return 0;
    const uint8_t kind = data[0];
    data++;
    size--;
    if (kind & 1) {
        std::string text(reinterpret_cast<const char *>(data), size);
        fuzz_accepted();
        alert_reset();
        for (int i = 0; i < 2; i++)
            alert_answer(1); // answered at once: no window waits
        dlg_alert(static_cast<int16_t>(kind >> 4), text.c_str());
        return 0;
    }
    size_t n = size / sizeof(OBJECT);
    if (n == 0 || n > 64)
        return 0;
    fuzz_accepted();
    std::vector<OBJECT> tree(n);
    memcpy(tree.data(), data, n * sizeof(OBJECT));
    for (OBJECT &o : tree) {
        o.ob_flags &= static_cast<uint16_t>(~OBF_LASTOB);
        o.ob_spec = 0; // no resources behind the objects
    }
    tree[n - 1].ob_flags |= OBF_LASTOB;
    int16_t x = 0, y = 0;
    int16_t start = static_cast<int16_t>(kind >> 1) % static_cast<int16_t>(n);
    objc_find(tree.data(), start, 8, static_cast<int16_t>(kind * 3), static_cast<int16_t>(kind * 2));
    objc_offset(tree.data(), start, &x, &y);
    if (kind & 2) {
        // Draw small trees only: a huge object is drawn within the screen anyway.
        objc_change(tree.data(), start, 0, 0, 160, 120, static_cast<int16_t>(tree[start].ob_state), 1);
    }
    return 0;
}
