// Fuzz target: ten numbering strings of any bytes numbering a small chapter
// whose paragraphs carry tags the strings may name. Parsing keeps its item
// and counter limits, every numbering paragraph ends with its 25 within its
// size, and deleting them gives back the chapter's own paragraphs.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hdr/hdr.h"
#include "shell/lmalert.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

#include "fuzz_accept.h"

namespace {

NEARPTR tags[3];
MEMHANDLE blocks[8];
NEARPTR entry;

bool setup(void) {
    alert_rec_install(0);
    near_heap_init();
    if (mem_ems_init(-1, 0) != 0 || mem_pages_init() != 0 || mem_far_add_segments(2) < 1 || mru_init() != 1)
        return false;
    model_init();
    tag_list = &tag_lists[TAGLIST_BODY];
    static const char *const names[3] = {"A", "B", "Body Text"};
    // The nodes are linked through next as A, B, Body Text, so a walk from the first tag reaches
    // the default one last.
    for (int i = 0; i < 3; i++) {
        tags[i] = ptag_alloc();
        TAGREC t{};
        strcpy(t.name, names[i]);
        ptag_store(tags[i], &t);
        if (i)
            tagnode_host(tags[i - 1])->next = tags[i];
    }
    tag_lists[TAGLIST_BODY].first = tags[0];
    tag_lists[TAGLIST_BODY].deflt = tags[2];
    for (int i = 0; i < 8; i++) {
        // With i % 3 the eight paragraphs carry A, B, Body Text, A, B, Body Text, A, B, so a
        // level's tag can recur further down the chapter.
        blocks[i] = mem_h_alloc(tags[i % 3], 2);
        uint8_t *p = mem_lock(blocks[i], 1);
        p[0] = (uint8_t)('a' + i);
        p[1] = TXT_PARA_END;
        mem_lock(blocks[i], 0);
        if (i)
            mem_h_link_after(blocks[i - 1], blocks[i]);
    }
    entry = chp_file_new(CHPK_TEXT, 0);
    chp_file_desc(entry)->first_block = blocks[0];
    chapter_flags = CHF_AUTONUMBER;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool up = setup();
    if (!up)
        abort();
    if (size < 1)
        return 0;
    fuzz_accepted();
    // The strings outlive a run, so they are cleared first; this also supplies the terminator of
    // every string filled below.
    memset(chapter_set.numstrings, 0, sizeof chapter_set.numstrings);
    // Zero bytes separate the levels.
    int level = 0;
    size_t at = 0;
    // The bytes a, b, 0, 0, c give level 0 "ab", leave level 1 empty and give level 2 "c". Input
    // after the last level is ignored.
    for (size_t i = 0; i < size && level < NUM_LEVELS; i++) {
        if (data[i] == 0) {
            level++;
            at = 0;
        } else if (at < CHP_NUMSTRING_BYTES - 1) {
            // The last byte of the field stays zero; surplus characters are dropped until the next
            // zero byte opens a new level.
            chapter_set.numstrings[level][at++] = (char)data[i];
        }
    }
    num_renumber_chapter(0);
    if (g_num.used > NUM_COUNTERS)
        abort();
    for (const NUMLEVEL &v : g_num.level)
        if (v.count > NUM_ITEMS)
            abort();
    int count = 0;
    for (MEMHANDLE b = chp_file_desc(entry)->first_block; b; b = mem_h_next(b)) {
        // The bound is 88 blocks, eight paragraphs with room for ten generated ones each, and it
        // also ends the walk if the chain loops.
        if (++count > 8 * 11)
            abort();
        uint16_t n = mem_h_size(b);
        uint8_t *p = mem_lock(b, 1);
        if (!p || n == 0 || n > NUM_PARA_MAX || p[n - 1] != TXT_PARA_END)
            abort();
        mem_lock(b, 0);
    }
    num_delete_generated();
    // The blocks are built once and reused by later inputs, so the chain must return to the same
    // eight handles in the same order, with nothing after them.
    MEMHANDLE b = chp_file_desc(entry)->first_block;
    for (int i = 0; i < 8; i++, b = mem_h_next(b))
        if (b != blocks[i])
            abort();
    if (b)
        abort();
    return 0;
}
