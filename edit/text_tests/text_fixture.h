// Test fixture of text editing: a composed chapter on the headless screen,
// texts written in a readable notation, keys fed through the keystroke
// handler and a scripted mouse.
//
// Notation: "¶" ends a paragraph (code 25, one block each); "{B}" is a bold
// attribute record, "{/}" one that returns to the tag's attributes; "{X}" an
// index item (26, length 2, type 0, 'k', 27); "{n}" the single code n. In a
// text with a selection "^" marks the cursor of an empty selection, "[" and
// "]" the two ends of a selection.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "drv_fixture.h"
#include "edit/frames.h"
#include "edit/textedit.h"

typedef std::pair<uint16_t, int16_t> Key; // key word and shift state

// Bytes of a notation text (markers left out).
Bytes notation_bytes(const std::string &text);
// The notation of bytes.
std::string notation_of(const uint8_t *p, size_t n);
// Key words.
Key ch(char c);
Key key(uint16_t word, int16_t shift = 0);
std::vector<Key> typed(const std::string &s);

class TextTest : public DrvTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A chapter of the notation text on one page, composed and shown; the
    // markers set the text selection (none: no text cursor).
    void load(const std::string &text);
    // The chapter's text with the selection markers.
    std::string text(void);
    // Runs the keys through the keystroke handler in one batch.
    void keys(const std::vector<Key> &k);
    // The blocks of the flow from the first.
    std::vector<MEMHANDLE> blocks(void);
    // Screen pixels.
    std::vector<int32_t> screen(void);
    // The lines of the page frame: (block, start, end, depth) in order.
    std::vector<DrvLine> frame_lines(NEARPTR frame);
    // The device point of a text position.
    bool point_of(MEMHANDLE block, uint16_t offset, int16_t *x, int16_t *y);
    // The mouse pressed at a device point; the moves follow while the text
    // editor follows the mouse, then it is released.
    void click(int16_t x, int16_t y, int16_t shift = 0, std::vector<std::pair<int16_t, int16_t>> moves = {});

    MEMHANDLE first = 0;
    NEARPTR pf = 0;
    int16_t ws = 0;
    std::vector<int16_t> alerts(void);

  public:
    static std::deque<Key> queue;
    static std::deque<std::pair<int16_t, int16_t>> mouse_moves;
};
