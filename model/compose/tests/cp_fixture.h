// Test fixture of composition: paged memory with node slots, a width table
// double (every character 100 wide, the space 50, ascent 120, descent 30),
// tags made in the body tag list, and chapters of paragraph blocks.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compose/compose.h"
#include "compose/driver.h"
#include "compose/hyph.h"
#include "shell/lmalert.h"
#include "shell/lmmem.h"

typedef std::vector<uint8_t> Bytes;

// 1 point in 1/1200 inch is 1200 / 72; the tests use whole values.
#define PT(n) ((uint16_t)((n)*1200 / 72))

class CpTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A tag like the body text: 10 point, line spacing 150 units (1200 in
    // eighths), ragged left.
    TAGREC base_tag();
    NEARPTR make_tag(const TAGREC &t);
    // A paragraph block (its 25 added) with the tag, flagged changed.
    MEMHANDLE para(const std::string &text, NEARPTR tag);
    // Links the blocks into one flow; gives the first.
    MEMHANDLE flow(const std::vector<MEMHANDLE> &blocks);
    // Composes into the areas; gives the stop block.
    MEMHANDLE compose(const std::vector<CPAREA> &areas, MEMHANDLE first, uint16_t *pos = nullptr);
    // Lines per area index of the last composition.
    std::vector<int> lines_per_area(int areas);

    NEARPTR body = 0;
    CPSETTINGS set{};
};

// "n words" of 4 letters each.
std::string words(int n, int seed = 0);
