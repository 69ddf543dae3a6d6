// Fuzz target: clipboard blocks of every private format and plain text, as
// another program could leave them. The first byte picks the reader; a bad
// block pastes nothing and every block rebuilt ends with its end code.
#include "edit/clipblk.h"
#include "edit/clipfmt.h"
#include "edit/clipops.h"
#include "edit/frames.h"
#include "edit/gobj.h"
#include "fuzz_accept.h"
#include "text_fixture.h"

namespace {

// Feeds one clipboard reader per input and gives back whatever it built, aborting when a result
// breaks its bounds. The text readers fill a range that is checked and freed after the switch,
// while the frame, graphic and table cases free their own results inside it. One fixture, made on
// the first accepted input, serves all later ones, so a block left unfreed would stay in the heap
// for the inputs that follow.
class FuzzClip : public TextTest {
  public:
    void TestBody() override {}
    void up(void) { SetUp(); }
};

FuzzClip *g_fixture = nullptr;

void free_range(TEXTRANGE &r) {
    // The next handle is read before the block is freed, since the link lives with the block. The
    // walk ends after r.last even if the chain goes on.
    for (MEMHANDLE b = r.first; b;) {
        MEMHANDLE next = b == r.last ? 0 : mem_h_next(b);
        mem_h_free(b);
        b = next;
    }
    r = TEXTRANGE{};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // A single byte is enough: it picks the reader, which then gets a block of length 0.
    if (size < 1 || size > 4096)
        return 0;
    fuzz_accepted();
    if (!g_fixture) {
        g_fixture = new FuzzClip;
        g_fixture->up();
    }
    const uint8_t *blk = data + 1;
    uint32_t n = (uint32_t)(size - 1);
    TEXTRANGE r{};
    switch (data[0] % 5) {
    case 0:
        clip_text_from_block(blk, n, &r);
        break;
    case 1:
        clip_text_from_ansi(blk, n, &r);
        break;
    case 2: {
        NEARPTR list = 0;
        clip_paste_frames_from(blk, n, &list);
        // The free routine takes no argument and works on the global, so the new list is handed
        // over first.
        frame_clip = list;
        frame_clip_free();
        break;
    }
    case 3: {
        MEMHANDLE first = 0;
        int kind = 0;
        uint16_t rows = 0, columns = 0;
        if (clip_table_from_block(blk, n, &first, &kind, &rows, &columns)) {
            if (kind < 0 || kind > 2)
                abort();
            // The count bounds the walk at 4096 blocks, so a chain linked into a ring cannot hang
            // the run.
            for (unsigned guard = 0; first && guard < 4096; guard++) {
                MEMHANDLE next = mem_h_next(first);
                mem_h_free(first);
                first = next;
            }
        }
        break;
    }
    default: {
        NEARPTR list = 0;
        clip_paste_graphics_from(blk, n, &list);
        gobj_clip = list;
        gobj_clip_free();
        break;
    }
    }
    // Only the two text cases can set held; the others leave r zeroed. An offset equal to the
    // block's size is accepted, as it marks the end.
    if (r.held) {
        if (r.start > mem_h_size(r.first) || r.end > mem_h_size(r.last))
            abort();
        free_range(r);
    }
    return 0;
}
