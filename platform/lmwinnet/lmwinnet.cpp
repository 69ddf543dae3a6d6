/*
 * Keeps one client kind for the whole process; starting answers 1 only while that kind is
 * positive.
 */
#include "lmwinnet/lmwinnet.h"

namespace {
int16_t g_client;
}

extern "C" {

void lwn_set_client(int16_t kind) {
    g_client = kind;
}

int16_t lwn_start(void) {
    return g_client > 0 ? 1 : 0;
}

int16_t lwn_client(void) {
    return g_client;
}

void lwn_reset(void) {
    g_client = 0;
}

} // extern "C"
