// Test fixture of the model: a fresh paged memory and far heap for every
// test, a recording alert sink, a test font and width-table double, and
// helpers that build text blocks.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "model/model.h"
#include "shell/lmalert.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

typedef std::vector<uint8_t> Bytes;

// The font double: a font's height is 20 units a point plus its slot, the
// three derived words echo the request, and slots are font id + 1.
struct FontDouble {
    int selects = 0;
    MDLFONTREQ last{};
    uint16_t w0 = 300, w64 = 480;
    std::vector<NEARPTR> drawn;
    std::vector<NEARPTR> selected;
};

class ModelTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    FontDouble fonts;

    // A text block holding bytes; an unindexed block carries tag as its type.
    MEMHANDLE block(const Bytes &bytes, uint16_t tag = 0, uint16_t flags = 0);
    // An indexed block of paragraphs (each with its closing 25), with tags.
    MEMHANDLE indexed(const std::vector<Bytes> &paras, const std::vector<uint16_t> &tags, uint16_t flags = 0);
    Bytes data(MEMHANDLE h);
    // Links blocks into a chain in the order given.
    void chain(std::initializer_list<MEMHANDLE> blocks);
};

// The index invariant: an indexed block's lengths add up, every paragraph
// ends with 25, and no unit of the stream crosses a paragraph end.
::testing::AssertionResult IndexSound(MEMHANDLE h);

// Reads a field of a packed record by value (a reference to it could be
// misaligned).
template <typename T> T rd(T v) {
    return v;
}
