// Random keys and clicks on a random chapter in text mode, as the fuzz
// target and the replayed findings run them. After each batch every block of
// the flow still ends with its end code and steps to its end whole, and both
// ends of the selection stand on unit boundaries inside their blocks.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/txtstream.h"
#include "text_fixture.h"

// It is a macro so that __LINE__ names the check that failed, and the do-while makes it one
// statement that can stand under an if without braces. The input is dumped before abort, which
// does not return.
#define FUZZ_FAIL(what)                                                                                      \
    do {                                                                                                     \
        fprintf(stderr, "text keys fuzz: %s (line %d)\n", what, __LINE__);                                   \
        dump_input();                                                                                        \
        abort();                                                                                             \
    } while (0)

// These are globals so that the failure macro can reach the input from any method. The bytes are
// borrowed, not copied, and must outlive the run.
inline const uint8_t *g_data = nullptr;
inline size_t g_size = 0;

// The input that failed, for a test case made from it.
inline void dump_input(void) {
    // Two digits a byte without separators, the form from_hex in the findings test reads back.
    for (size_t i = 0; i < g_size; i++)
        fprintf(stderr, "%02x", g_data[i]);
    fprintf(stderr, "\n");
}

// The fixture is driven by hand instead of by the test runner: the empty TestBody makes the class
// concrete, and up and down let text_fuzz_one call the set-up and tear-down.
class FuzzText : public TextTest {
  public:
    void TestBody() override {}
    void up(void) { SetUp(); }
    void down(void) { TearDown(); }

    // Whether offset is the start of a unit of the block (or its end).
    static bool on_boundary(MEMHANDLE b, uint16_t offset) {
        // Units differ in length, so a boundary can be found only by walking from the block's
        // start until the walk lands on the offset or passes it.
        const uint8_t *p = mem_h_addr(b);
        uint16_t len = mem_h_size(b);
        for (uint16_t at = 0; at < len;) {
            if (at == offset)
                return true;
            uint16_t next = at;
            int c = txt_step(p, len, at, &next);
            // An item counts as one unit up to txt_item_end, so an offset inside it is no
            // boundary. If no end is found, the item is taken to run to the block's end.
            if (c == TXT_ITEM) {
                int32_t e = txt_item_end(p, len, at);
                next = e < 0 ? len : (uint16_t)e;
            }
            // A step that does not move forward would loop for ever; the offset counts as not
            // reached.
            if (next <= at)
                return false;
            at = next;
        }
        return offset == len;
    }

    void check(void) {
        for (MEMHANDLE b : blocks()) {
            const uint8_t *p = mem_h_addr(b);
            uint16_t len = mem_h_size(b);
            // The order matters: an absent or empty block is caught before p[len - 1] is read.
            if (!p || !len || p[len - 1] != TXT_PARA_END)
                FUZZ_FAIL("a block without its end code");
            for (uint16_t at = 0; at < len;) {
                uint16_t next = at;
                if (txt_step(p, len, at, &next) == TXT_STEP_CUT)
                    FUZZ_FAIL("a cut unit");
                // If the step stays where it is, the walk goes on by one byte, so that the loop
                // always ends.
                at = next > at ? next : (uint16_t)(at + 1);
            }
        }
        const TEXTSEL &s = g_model.text_sel;
        if (!s.frame)
            return;
        // Tested before the boundaries, because here the offsets, block sizes and last operation
        // can be printed; on_boundary would merely answer false.
        if (s.start > mem_h_size(s.block) || s.end > mem_h_size(s.end_block)) {
            fprintf(stderr, "sel %u:%u %u:%u sizes %u %u last op %s\n", s.block, s.start, s.end_block, s.end,
                    mem_h_size(s.block), mem_h_size(s.end_block), last_op.c_str());
            FUZZ_FAIL("a selection end past its block");
        }
        if (!on_boundary(s.block, s.start) || !on_boundary(s.end_block, s.end))
            FUZZ_FAIL("a selection end inside a unit");
    }

    std::string last_op;
    void run(const uint8_t *data, size_t size) {
        // The first two bytes shape the flow and are read without a check, so at least two must be
        // there. A data[0] of 13 gives 2 + 13 % 8 = 7. Operations start at index 2.
        first = random_flow(2 + data[0] % 8, data[1])[0];
        chapter(first);
        ts_format_to_page(0);
        cur_page = page_list;
        pf = page_frame();
        std::vector<MEMHANDLE> b = blocks();
        g_model.text_sel = TEXTSEL{pf, b[0], 0, b[0], 0};
        // A byte picks its key by remainder over these 14 entries: 31 % 14 = 3 is key(0x4D00).
        // Adding or reordering entries changes what a recorded input replays.
        const Key choices[] = {ch('x'),     ch(' '),        key(0x4B00),    key(0x4D00),   key(0x4800),
                               key(0x5000), key(0x0E08),    key(0x1C0D),    key(0x5300),   key(0x5300, 1),
                               key(0x5200), key(0x0C1F, 4), key(0x1C0A, 4), key(0x3920, 4)};
        std::vector<Key> batch;
        for (size_t i = 2; i < size; i++) {
            uint8_t op = data[i];
            if (op < 0xF0) {
                batch.push_back(choices[op % (sizeof choices / sizeof choices[0])]);
                // Keys gather until there are eight, the input ends, or a byte from 0xF0 up comes,
                // which runs the waiting keys before its click.
                if (batch.size() < 8 && i + 1 < size)
                    continue;
            }
            if (!batch.empty()) {
                last_op = "keys";
                for (Key k : batch)
                    last_op += " " + std::to_string(k.first) + "/" + std::to_string(k.second);
                // Traced before the keys run, so that a crash inside them still leaves the text
                // they started from.
                if (getenv("TEXT_FUZZ_TRACE"))
                    fprintf(stderr, "before %s\n  %s\n", last_op.c_str(), text().c_str());
                keys(batch);
                batch.clear();
                check();
            }
            // A click needs two more bytes for its point; at the end of the input, one without
            // them is ignored.
            if (op >= 0xF0 && i + 2 < size) {
                // Both coordinates fall in 20 to 219: a byte of 250 gives 250 % 200 + 20 = 70.
                int16_t x = (int16_t)(data[i + 1] % 200 + 20), y = (int16_t)(data[i + 2] % 200 + 20);
                std::vector<std::pair<int16_t, int16_t>> moves;
                // Bit 0 turns the click into a drag and bit 1 holds Shift, so 0xF3 is a drag with
                // Shift and 0xF0 a plain click.
                if (op & 1)
                    moves.push_back({(int16_t)(x + 40), (int16_t)(y + 20)});
                last_op = "click " + std::to_string(op);
                click(x, y, (int16_t)(op & 2 ? 1 : 0), moves);
                // Passes the two coordinate bytes, which would otherwise be read as operations.
                i += 2;
                check();
                // A click can leave the selection without a frame. The cursor goes back to the
                // start of the first block so that later keys have text to work on.
                if (!g_model.text_sel.frame)
                    g_model.text_sel = TEXTSEL{pf, blocks()[0], 0, blocks()[0], 0};
            }
        }
    }
};

// Runs one input through a fresh fixture.
inline void text_fuzz_one(const uint8_t *data, size_t size) {
    g_data = data;
    g_size = size;
    FuzzText t;
    t.up();
    t.run(data, size);
    t.down();
}
