// Test fixture of the typesetting core: paged memory with node slots, a
// synthetic width table (fixed widths for chosen characters, a few kerning
// pairs), a tag record, and helpers that compose a paragraph line by line
// and read the composed lines back.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/model.h"
#include "shell/lmalert.h"
#include "shell/lmmem.h"
#include "shell/lmutil.h"
#include "typeset/typeset.h"

typedef std::vector<uint8_t> Bytes;

// The synthetic width table: every character 100 wide except those set
// here; font slot 2 is twice as wide; slot 3 has the same widths as slot 1.
struct WidthTable {
    uint16_t widths[4][192];
    std::vector<uint8_t> kern; // 384-byte index and pair lists (slot 1 and 3)
    int selects = 0;
    TSFONTREQ last{};
    WidthTable();
    void set(uint8_t c, uint16_t w);
    // Adds a pair; pairs of one first character must be added in ascending order.
    void pair(uint8_t first, uint8_t second, int16_t adjust);
    void seal(); // ends every pair list
};

struct RunView {
    std::string text; // the run's characters ("-" or "\t" for generated text)
    uint16_t offset;
    uint8_t count;
    int16_t width;
    uint8_t flags;
    uint8_t breaks;
    uint8_t leader;
    int16_t lead_off, lead_rem;
    uint16_t tflags;
    uint16_t ascent, descent;
};

struct LineView {
    uint16_t result;
    int16_t x, aligned_x, measure;
    int16_t depth;
    uint8_t kind;
    int16_t width;     // the composition's line width
    uint16_t end;      // text position after the line
    uint8_t run_count; // as the header says
    std::vector<RunView> runs;
    int32_t run_sum() const;
};

// Byte helpers for building text.
Bytes txt(const std::string &s);
Bytes attr(uint8_t font, uint8_t size = 255, uint16_t style = 0x7FFF, uint8_t colour = 255, uint8_t b6 = 0,
           uint8_t b7 = 0);
Bytes item(uint8_t type, const Bytes &data, const Bytes &tail = {});
Bytes operator+(const Bytes &a, const Bytes &b);
Bytes operator+(const Bytes &a, const std::string &b);

class TsTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Memory mode: -1 without expanded memory, else pages.
    virtual int ems_pages() const { return -1; }

    WidthTable wt;
    TAGREC tag{};
    int16_t col_left = 0, para_left = 0;
    // Called after the paragraph is set up, before the first line.
    std::function<void()> before_first;

    MEMHANDLE block(const Bytes &b);
    // Composes the paragraph (its closing 25 added when missing) in a
    // measure; every line is committed into a chain that is freed at the end.
    std::vector<LineView> compose(const Bytes &text, int16_t measure, int max_lines = 200);
    // The first line only.
    LineView line(const Bytes &text, int16_t measure);
    LineView read_line(FARPTR header, uint16_t result);
    Bytes last_text;
    uint16_t initial_free = 0;
};

uint16_t slot_free(uint16_t slot);
// Nodes reachable on a slot's free list (its links checked both ways).
int free_list_length(uint16_t slot);

// A line as text: "result: run|run" with each run as its characters (control
// codes as \NN), ':' and its width, and "#flags" when it has item, hyphen,
// fixed-space or loose flags.
std::string show(const LineView &l);
std::string show(const std::vector<LineView> &lines);
