// fuzz_accepted() for targets linked with libFuzzer: libFuzzer measures
// progress by coverage itself, so the note is only counted.
#include "fuzz_accept.h"

namespace {
unsigned long accepted_inputs = 0;
}

extern "C" void fuzz_accepted(void) {
    accepted_inputs++;
}
