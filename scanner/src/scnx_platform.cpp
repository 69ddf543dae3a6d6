// The window-system side of the driver: the focus window handed to the
// scanner library, the driver's own module (its dialogs and menu) and the
// two dialogs that the device interface opens.
#include "scnx_platform.h"

#include "scnx/scnx.h"
#include "win/dialog.h"
#include "win/module.h"
#include "win/user.h"

#include <cerrno>
#include <dlfcn.h>
#include <link.h>
#include <time.h>

HWND scnx_focus_window(void) {
    return GetFocus();
}

HINSTANCE scnx_instance(void) {
    static HINSTANCE instance = nullptr;
    if (instance)
        return instance;
    // The module that holds this code: the program itself when the driver
    // is linked into it, else the library, which the module list takes in
    // (with its resources) when it is loaded by its own file. That load
    // stays for the life of the process, as the library does.
    static const int anchor = 0;
    Dl_info info{};
    void *self_map = nullptr;
    if (!dladdr1(&anchor, &info, &self_map, RTLD_DL_LINKMAP) || !self_map)
        return nullptr;
    void *program = dlopen(nullptr, RTLD_NOW);
    void *program_map = nullptr;
    if (program && dlinfo(program, RTLD_DI_LINKMAP, &program_map) == 0 && program_map == self_map) {
        instance = GetModuleHandle(nullptr);
    } else if (info.dli_fname) {
        HINSTANCE lib = LoadLibrary(info.dli_fname);
        if ((uintptr_t)lib >= (uintptr_t)HINSTANCE_ERROR)
            instance = lib;
    }
    if (program)
        dlclose(program);
    return instance;
}

int16_t scnx_prefs_dialog(HWND owner) {
    return (int16_t)DialogBox(scnx_instance(), "SCANPREFS", owner, SCANPREF);
}

int16_t scnx_variable_dpi_dialog(HWND owner) {
    return (int16_t)DialogBox(scnx_instance(), "VARIABLEDPI", owner, VARDPI);
}

void scnx_pause_ms(unsigned ms) {
    struct timespec t = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}
