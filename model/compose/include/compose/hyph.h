// The hyphenation pass: before a changed text block is composed, its words
// lose the hyphen codes an earlier pass inserted (3, 5, 7, 23) and take fresh
// ones from the user list, the exception list or the hyphenation library of
// the paragraph's language. Codes the user typed (2, 4, 6, 22) stay.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/lmmem.h"

#define HYPH_WORD_MAX 255
#define HYPH_WORD_BUFFER 384
#define HYPH_COMPARE_LETTERS 8

// Character class bits.
enum { HC_ITEM = 1, HC_WORD = 2, HC_GOES_ON = 4, HC_UPPER = 8, HC_LOWER = 0x10 };
// The class byte of each character.
const uint8_t *hyph_classes(void);

// The hyphenation library of a language slot, as the glue hands it on.
// word holds n letters (the first lowered, or all of it for a capital word);
// result receives the word with hyphen codes at its break points, zero-ended,
// within size bytes. Nonzero when it hyphenated.
struct HYPHLIB {
    void *ctx;
    int (*word)(void *ctx, int slot, const uint8_t *word, int n, uint8_t *result, int size);
};
// Installs the library (null: none loaded; the pass then only copies).
void hyph_set_library(const HYPHLIB *lib);
// Forgets the library's answers kept for words met before; for a change of
// what a language slot's library answers.
void hyph_cache_clear(void);

struct HYPHSTATE {
    uint8_t length[2]; // per slot: words need more letters than this
    uint8_t mode[2];
    uint8_t off;         // hyphenation switched off
    uint8_t keep_manual; // a word holding code 22 is left alone
    uint8_t failed;      // the last pass ran out of memory
    uint16_t caret;      // caret offset kept on its character (0xFFFF: none)
    uint8_t equations;   // the last text rewritten holds equations
};
#define TB_HOLDS_EQUATIONS 0x4000
extern HYPHSTATE g_hyph;

// Exception lists: 0 the exception dictionary, 1 the user's. Loads one word a
// line (markers "-", "#", "%", "!", "*"), sorted for the search; words longer
// than 63 bytes are skipped. Gives the word count.
int hyph_list_load(int which, const char *text, size_t len);
void hyph_lists_free(void);
// Bisection over list which; 1 and *index when found, else 0 and the place.
int hyph_find(const uint8_t *word, int n, int which, int *index);
// Looks a word up in the user list, then the exception list; fills result
// with the word carrying the entry's breaks as codes (zero-ended). 1 when found.
int hyph_exception(const uint8_t *word, int n, uint8_t *result, int size);

// Rewrites text (n bytes) into out (cap bytes): the stretch [first, last)
// word by word, the rest copied. Gives the new length, or -1 when out is too
// small. hyphenate: the paragraph is hyphenated; slot: its language.
int32_t hyph_text(const uint8_t *text, uint16_t n, uint8_t *out, uint32_t cap, uint16_t first, uint16_t last,
                  int hyphenate, int slot);
// Recomputes every paragraph length of an indexed block's data after its
// text changed: from each paragraph's first byte up to and including its 25
// (attribute records and items counted whole). 1 when the lengths add up.
int hyph_para_lengths(uint8_t *data, uint16_t len);
// Frame anchors of a rewritten block: once the new text is in place, every
// anchor item in it is handed on with its new offset (of its 26) and its name
// (up to "[", hyphen codes and control characters passed over, at most 16
// characters), so that the frame it names is looked up again. Null: none.
struct HYPHANCHORS {
    void *ctx;
    void (*anchor)(void *ctx, MEMHANDLE block, uint16_t offset, const char *name);
};
void hyph_set_anchor_host(const HYPHANCHORS *host);

// Hyphenates a stretch of a block (its tag gives hyphenation and language).
// 1 when rewritten, 0 when left as it was (no memory: g_hyph.failed).
int hyph_block(MEMHANDLE block, uint16_t first, uint16_t last);
// hyph_block over the whole block when it changed since it was composed.
MEMHANDLE hyph_block_if_needed(MEMHANDLE block);
