// A test output filter: its description and short name come from the
// compile definitions, so that two files can share one description.
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {
char ini_seen[256];
}

extern "C" __attribute__((visibility("default"))) int16_t FLTGETINFO(char *description, char *short_name,
                                                                     uint32_t *flags, uint16_t *version) {
    snprintf(ini_seen, sizeof ini_seen, "%s", description);
    // Longer than the fields: the program cuts the answers.
    strcpy(description, FILTER_DESCRIPTION " with a description longer than its field");
    strcpy(short_name, FILTER_SHORT "-a-short-name-too-long");
    *flags = FILTER_FLAGS;
    *version = 769;
    return (int16_t)strlen(short_name);
}

// The INI path handed in last.
extern "C" __attribute__((visibility("default"))) const char *FLTINISEEN(void) {
    return ini_seen;
}

// The run entries: the picture code of a file and the print hand-over,
// which takes the output when the context is the one the test hands in.
extern "C" __attribute__((visibility("default"))) const char *FLTFILEFMT(const char *, void *) {
    return "{GRAPHIC:" FILTER_SHORT "}";
}
extern "C" __attribute__((visibility("default"))) int16_t FLTPRINTEX(void *context, int16_t,
                                                                     const char *path) {
    return context && strcmp((const char *)context, path) == 0 ? 1 : 0;
}
