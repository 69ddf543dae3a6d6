// A filter with a string table and the run entries, recording their calls.
#include "win/windows.h"

#include <cstdio>
#include <cstring>

namespace {
char log_text[512];
// Only its address matters: it serves as the context, and FLTCLOSEEX compares against it to show
// that the same pointer came back.
int context_value = 42;
} // namespace

extern "C" __attribute__((visibility("default"))) void *FLTINITEX(HWND, const char *target, char append,
                                                                  const char *ini) {
    // Overwrites the log, so each start begins a new record, even a run that is then refused.
    snprintf(log_text, sizeof log_text, "init %s %c %s;", target, append, ini);
    return strcmp(target, "refuse") == 0 ? nullptr : &context_value;
}
extern "C" __attribute__((visibility("default"))) int16_t FLTCLOSEEX(void *context) {
    // The count given to strncat leaves out the NUL it adds, hence the further 1 taken off the
    // free space.
    strncat(log_text, context == &context_value ? "close;" : "close?;",
            sizeof log_text - strlen(log_text) - 1);
    return 0;
}
extern "C" __attribute__((visibility("default"))) int16_t FLTPRINTEX(void *, HFILE, const char *path) {
    strncat(log_text, "print ", sizeof log_text - strlen(log_text) - 1);
    strncat(log_text, path, sizeof log_text - strlen(log_text) - 1);
    strncat(log_text, ";", sizeof log_text - strlen(log_text) - 1);
    return 1;
}
// Lists "Body" and "Heading" for any style file but "NONE.STY".
extern "C" __attribute__((visibility("default"))) int16_t FLTTAGPALINITEX(HWND list, const char *style_file) {
    // The match is exact, case included; the list box is left untouched here.
    if (strcmp(style_file, "NONE.STY") == 0)
        return 0;
    SendMessage(list, LB_ADDSTRING, 0, (LPARAM) "Body");
    SendMessage(list, LB_ADDSTRING, 0, (LPARAM) "Heading");
    return 1;
}
extern "C" __attribute__((visibility("default"))) const char *FLTLOG(void) {
    return log_text;
}
