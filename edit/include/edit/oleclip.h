// Objects of other programs pasted from the clipboard into a new object
// file of the chapter. The object-linking client fills the host table; with
// it empty nothing is pasted.
#pragma once

#include <cstdint>

#include "shell/lmmem.h"

extern "C" {

struct CLIPOLEHOST {
    // 1 when the clipboard holds an object that can be linked (1) or embedded (0).
    int (*can_paste)(int link);
    // The object for the file path (its record), or 0.
    uint16_t (*create_from_clip)(int link, const char *path);
    // Writes the object's file (made when missing): 1 when written.
    int (*save)(uint16_t record);
    // Lets the object go.
    void (*release)(uint16_t record);
};
extern CLIPOLEHOST clip_ole_host;

// 0 when the clipboard holds no object; else 1 (also when the name was
// cancelled or the object could not be made).
int clip_paste_ole_file(int link);
}
