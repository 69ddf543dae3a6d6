// The network library the layout program starts with. On this system files
// on shared drives are reached through the drive table like any other file,
// so the library keeps only what the program hands it at start-up and
// answers whether it is ready.
#pragma once

#include <cstdint>

extern "C" {

// Ordinal 2: tells the library which kind of client starts it (the layout
// program gives 4).
void lwn_set_client(int16_t kind);

// Ordinal 1: starts the library; 0 when it cannot (no client was named).
int16_t lwn_start(void);

// The client kind handed over, 0 before any (for tests).
int16_t lwn_client(void);

// Forgets the client (between tests).
void lwn_reset(void);

} // extern "C"
