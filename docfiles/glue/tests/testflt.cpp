// A filter library for the registry tests: answers one fixed answer block
// chosen when it is built, and notes every load in the file named by
// TESTFLT_LOG (its own path, one line a load).
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "docfiles/plugabi.h"

#ifndef TESTFLT_KIND
#define TESTFLT_KIND 0
#endif
#ifndef TESTFLT_FORMAT
#define TESTFLT_FORMAT 5
#endif
#ifndef TESTFLT_TYPE
#define TESTFLT_TYPE "Plain Words"
#endif
#ifndef TESTFLT_MAKER
#define TESTFLT_MAKER FLT_MAKER_TEXT
#endif
#ifndef TESTFLT_FLAGS
#define TESTFLT_FLAGS 0
#endif
#ifndef TESTFLT_MARK
#define TESTFLT_MARK FLT_PROTOCOL_MARK
#endif
// A text filter's short answer ends with its flags.
#ifndef TESTFLT_LENGTH
#define TESTFLT_LENGTH (sizeof(FLTQUERY) - 2)
#endif

namespace {

FLTQUERY make_answer() {
    FLTQUERY q{};
    q.length = TESTFLT_LENGTH;
    memcpy(q.version, TESTFLT_MARK, 2);
    q.kind = TESTFLT_KIND;
    q.format = TESTFLT_FORMAT;
    memcpy(q.pattern, "*.TXW", 6);
    strncpy(q.type_name, TESTFLT_TYPE, sizeof q.type_name - 1);
    q.flags = TESTFLT_FLAGS;
    snprintf(q.signature, sizeof q.signature, "%s", TESTFLT_MAKER);
    if (TESTFLT_FLAGS & FLTQ_DEFAULT_EXT)
        memcpy(q.default_ext, ".TXW", 5);
    return q;
}
const FLTQUERY g_answer = make_answer();

__attribute__((constructor)) void note_load() {
    const char *log = getenv("TESTFLT_LOG");
    Dl_info info;
    if (!log || !dladdr(reinterpret_cast<void *>(&note_load), &info) || !info.dli_fname)
        return;
    if (FILE *f = fopen(log, "a")) {
        fprintf(f, "%s\n", info.dli_fname);
        fclose(f);
    }
}

} // namespace

extern "C" {
const FLTQUERY *testflt_query(void) __asm__("_LM_QUERRY_DLL") __attribute__((visibility("default")));
const FLTQUERY *testflt_query(void) {
    return &g_answer;
}
}
