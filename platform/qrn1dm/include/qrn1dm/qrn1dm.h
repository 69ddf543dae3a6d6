// The dictionary manager of the database programs: looks texts up in the
// dictionary pairs (NAME.DIX and NAME.DIC) of one dictionary directory.
#pragma once

#include <cstdint>

extern "C" {

// Opens the manager on a directory (a DOS or Linux path); answers a handle,
// 0 when the directory is empty or does not exist.
uint32_t DmOpen(uint32_t api, const char *directory, void *window);
void DmClose(uint32_t manager);

// Looks a key up in the dictionaries named by names (separated by blanks,
// commas or semicolons, tried in order; an extension is ignored). Answers
// the translation (valid until the next lookup), or null when no
// dictionary has the key.
const char *DmLookup(uint32_t manager, const char *key, const char *names);

} // extern "C"

extern "C" {
// Closes the dictionaries the lookups opened; the manager stays open and
// opens them again (or finds new ones) at the next lookup.
void DmReset(void);
} // extern "C"
