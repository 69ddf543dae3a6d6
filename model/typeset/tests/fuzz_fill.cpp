// Fuzz target: arbitrary paragraph text composed line by line in a tag
// taken from the input (alignment, justification, decimal, hyphenation,
// kerning, tab stops, leaders, measure). Every composition must end, text
// positions stay inside the paragraph, and the node store gets every node
// back with its free list intact.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "model/model.h"
#include "shell/lmalert.h"
#include "shell/lmmem.h"
#include "shell/lmutil.h"
#include "typeset/typeset.h"

#include "fuzz_accept.h"

namespace {

uint16_t widths[192];
// The first 384 bytes are 192 two-byte list offsets, low byte first, indexed by character less 32;
// the pair lists follow.
uint8_t kern[384 + 64];

int select_font(void *, const TSFONTREQ *req, TSFONT *out) {
    out->widths = widths;
    out->kern = kern;
    out->kern_bytes = sizeof kern;
    out->ascent = 100;
    out->descent = 25;
    out->size = req->size;
    return 1;
}

// Checks that each node's prev names the node before it and gives -1 on a broken link. The cap of
// 1000 ends a walk round a cycle, and that count still differs from the expected 725.
int free_list_length(void) {
    FARPTR n = g_nodes->slot[1].free_list, prev = 0;
    int count = 0;
    while (n && count < 1000) {
        uint8_t *p = ts_node(n);
        if (!p || (prev && rd32(p + 4) != prev))
            return -1;
        prev = n;
        n = rd32(p);
        count++;
    }
    return count;
}

bool setup(void) {
    alert_rec_install(0);
    near_heap_init();
    if (mem_ems_init(-1, 0) != 0 || mem_pages_init() != 0 || mem_far_add_segments(2) < 1 || !ts_init())
        return false;
    // Every seventh width is 0 and the others lie between 20 and 159; index 10 gives 20 + 370 %
    // 140 = 110.
    for (int i = 0; i < 192; i++)
        widths[i] = (uint16_t)(i % 7 == 0 ? 0 : 20 + (i * 37) % 140);
    // Pairs for "A" and "T"; one list runs to the end of the block unended.
    kern[2 * ('A' - 32)] = 128;
    kern[2 * ('A' - 32) + 1] = 1;
    kern[384] = 'V';
    kern[385] = 0xF0;
    kern[386] = 0xFF;
    kern[387] = 0;
    // The list for "T" starts at 448 - 2 = 446, leaving room for one pair and no end mark, so a
    // lookup has to stop at kern_bytes.
    kern[2 * ('T' - 32)] = (uint8_t)(sizeof kern - 2);
    kern[2 * ('T' - 32) + 1] = (uint8_t)((sizeof kern - 2) >> 8);
    kern[sizeof kern - 2] = 'o';
    kern[sizeof kern - 1] = 5;
    TSFONTHOST fh{nullptr, select_font};
    ts_set_font_host(&fh);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool up = setup();
    if (!up)
        abort();
    if (size < 8)
        return 0;
    if (size > 8000)
        size = 8000;
    fuzz_accepted();
    TAGREC tag{};
    tag.font_slot = 1;
    tag.point_size = 10;
    tag.norm_space = 1000;
    tag.flags = (uint16_t)((data[0] | (data[1] << 8)) &
                           (TAGF_ALIGN | TAGF_DECIMAL | TAGF_JUSTIFIED | TAGF_HYPHENATE | TAGF_KERNING));
    tag.flags2 = (uint16_t)(data[2] & (TAGF2_CONTINUE | TAGF2_AUTO_LEADER | TAGF2_FONT_HEIGHTS));
    tag.d_norm_space = 40;
    // The minimum stays below the normal space of 40 and the maximum at or above it: a byte of 100
    // gives 20 and 60.
    tag.d_min_space = (int16_t)(data[3] % 40);
    tag.d_max_space = (int16_t)(40 + data[3] % 80);
    tag.leader_char = data[4];
    tag.leader_spacing = (uint8_t)(data[4] & 3);
    tag.decimal_dist = (uint16_t)(data[5] * 10);
    // Two tab stops of any kind.
    for (int i = 0; i < 2; i++) {
        uint16_t bit = (uint16_t)(0x8000u >> i);
        // Two bits choose one of four 16-bit masks at the start of tabs, and the stop sets its own
        // bit there, from the top down. The positions follow from byte 8.
        int kind = (data[6] >> (2 * i)) & 3;
        tag.tabs[2 * kind] |= (uint8_t)(bit & 0xFF);
        tag.tabs[2 * kind + 1] |= (uint8_t)(bit >> 8);
        // The second stop lies at twice the first; both are 0 when the high four bits are 0.
        uint16_t pos = (uint16_t)((data[6] >> 4) * 150 * (i + 1));
        tag.tabs[8 + 2 * i] = (uint8_t)pos;
        tag.tabs[9 + 2 * i] = (uint8_t)(pos >> 8);
    }
    // The measure runs from 0 to 3060, so lines too narrow for any character are covered.
    int16_t measure = (int16_t)(data[7] * 12);
    const uint8_t *text = data + 8;
    size_t len = size - 8;
    // Empty text still needs one byte, which becomes code 25, the code the other tests end a
    // paragraph with. Other input gets no end code added, so composing must also stop at the end
    // of the block.
    MEMHANDLE h = mem_h_alloc(0, (uint32_t)(len ? len : 1));
    if (!h)
        abort();
    uint8_t *p = mem_lock(h, 1);
    if (len)
        memcpy(p, text, len);
    else
        p[0] = 25;
    mem_lock(h, 0);
    if (!ts_para_begin(h, 0, 0, &tag))
        abort();
    g_ts.para_width = measure;
    g_ts.drop_lines = (uint8_t)(data[2] >> 6);
    uint16_t last_pos = 0;
    int stuck = 0;
    for (size_t lines = 0;; lines++) {
        // A composition that keeps making lines is caught here even if its position moves.
        if (lines > 4 * len + 16 || !ts_reserve_nodes(TS_LINE_RESERVE))
            abort();
        uint16_t r = ts_compose_line();
        if (g_ts.pos > g_ts.para_len)
            abort();
        // A line with nothing set has no header to give back.
        if (!(r & TSR_NOTHING))
            ts_drop_line(g_ts.header);
        if (r & (TSR_PARA_END | TSR_NODES_OUT | TSR_NOTHING))
            break;
        // Counts lines in a row that end where the one before ended. A restart goes back on
        // purpose and clears the count; the fourth such line aborts.
        stuck = g_ts.pos == last_pos && !(r & TSR_RESTART) ? stuck + 1 : 0;
        if (stuck > 3)
            abort(); // a line that sets nothing must not repeat
        last_pos = g_ts.pos;
    }
    ts_para_end();
    mem_h_free(h);
    // No line was charged to the slot, so the empty chain just resets the cursor before the check
    // that all 725 nodes are linked and counted.
    ts_free_lines(0);
    if (g_nodes->slot[1].free != 725 || free_list_length() != 725)
        abort();
    return 0;
}
