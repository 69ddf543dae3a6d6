// A stand-in run-around add-on for the program's tests: it logs each call
// to the file named by RUNAR_STUB_LOG and answers RunAround with the state
// in RUNAR_STUB_ANSWER. Built without RunAround when STUB_NO_RUNAROUND is
// set.
#include <cstdio>
#include <cstdlib>

#include "lmwin/runaround.h"

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

RUNAR_OPNWKS g_open;
RUNAR_CLSWKS g_close;

void log_line(const char *what, long value) {
    const char *path = getenv("RUNAR_STUB_LOG");
    if (!path)
        return;
    if (FILE *f = fopen(path, "a")) {
        fprintf(f, "%s %ld\n", what, value);
        fclose(f);
    }
}

} // namespace

STUB_EXPORT void RunInit(RUNAR_BOX_INS, RUNAR_BOX_UNLINK, RUNAR_OPNWKS open, RUNAR_GRDRAW, RUNAR_CLSWKS close,
                         RUNAR_HELP, RUNAR_TAKEMSG, int16_t update) {
    g_open = open;
    g_close = close;
    log_line("init", update);
}

#ifndef STUB_NO_RUNAROUND
STUB_EXPORT uint16_t RunAround(HWND, int16_t *edit_mode, uint16_t state) {
    log_line("around", state);
    log_line("mode", edit_mode ? 1 : 0);
    log_line("surface", g_open && g_open() != 0 ? 1 : 0);
    if (g_close)
        g_close();
    const char *answer = getenv("RUNAR_STUB_ANSWER");
    return static_cast<uint16_t>(answer ? strtol(answer, nullptr, 0) : state);
}
#endif
