// gemrc: the GEM resource compiler. It reads a text description of object
// trees and writes the two resource files of LMWIN (dialog trees and the
// menu and side-bar trees) in the GEM resource layout, little-endian:
//
//   0        header, 18 words: offsets of the objects, TEDINFOs, icon blocks,
//            bit-image blocks, free strings, strings, image data, free
//            images, the tree index; counts of objects, trees, TEDINFOs,
//            icon blocks, bit-image blocks, free strings, free images; size
//   36       strings, TEDINFOs, bit-image blocks and image data, tree by tree
//   ...      the objects of every tree, in tree order
//   index    one 32-bit file offset per tree (its first object)
//
// It also writes a header that names the tree and object numbers.
//
// Description, one statement a line ('#' starts a comment):
//   file MSG | file MEN            the file the following trees go to
//   tree <number> <NAME>           trees of a file are numbered 0, 1, ...
//   <indent><n> <NAME|-> <kind> <x> <y> <w> <h> [key=value ...]
//   <indent>pad <n>                hidden placeholders up to object n - 1
// The indentation (two blanks a level) gives the parent. Kinds: box, text,
// boxtext, image, ibox, button, boxchar, string, ftext, fboxtext, title.
// Coordinates are character cells with a pixel offset: 3, 3+2, 0-127; a
// width of "full" is the whole screen. Keys: flags=exit|default|...,
// state=disabled|..., spec=<number> (box kinds), text="...", tmplt="...",
// valid="...", font=, just=, color=, thick= (TEDINFO), bits=<hex>,
// wbytes=, lines=, color= (image). Texts take \\, \", \xHH.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The loader's limits.
enum {
    GEMRC_FILE_LIMIT = 65536,  // a resource file must stay below 64 KB
    GEMRC_CACHE_BYTES = 16800, // the tree cache: two menu trees, two dialog slots
    GEMRC_LAST_TEXT_MAX = 81   // the loader reads 82 bytes past the last text
};

struct GEMRC_OUTPUT {
    std::vector<uint8_t> msg; // LMWIN.MSG
    std::vector<uint8_t> men; // LMWIN.MEN
    std::string header;       // named tree and object numbers
    std::string error;        // "<name>:<line>: <what>" when compiling failed
    uint32_t slot_bytes = 0;  // the size of a dialog slot these files leave
};

// Bytes a tree takes in its cache slot when the loader reads it.
struct GEMRC_TREESIZE {
    uint32_t bytes;
    uint32_t last_text_length;
};

// Compiles a description; 0 on success, else 1 with out->error set.
int gemrc_compile(const std::string &source, const std::string &source_name, GEMRC_OUTPUT *out);
