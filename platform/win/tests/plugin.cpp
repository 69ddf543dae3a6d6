// A plug-in loaded by name in the module tests: exports found by name, a
// string resource of its own, and memory shared with the program.
#include "win/windows.h"

#include <cstring>

extern "C" __attribute__((visibility("default"))) int PLUGIN_ADD(int a, int b) {
    return a + b;
}

// Two names that differ only in case: the exact one is found first.
extern "C" __attribute__((visibility("default"))) int PluginCase(void) {
    return 1;
}
extern "C" __attribute__((visibility("default"))) int PLUGINCASE(void) {
    return 2;
}

extern "C" __attribute__((visibility("default"))) HGLOBAL PluginMakeText(const char *text) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, (DWORD)std::strlen(text) + 1);
    if (!h)
        return nullptr;
    std::strcpy((char *)GlobalLock(h), text);
    GlobalUnlock(h);
    return h;
}
