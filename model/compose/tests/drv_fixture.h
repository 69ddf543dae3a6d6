// Test fixture of page formatting on the document model: a chapter of
// letter pages whose page frame shows a text file, frames of a page's own,
// and a record of every frame composition with its lines.
#pragma once

#include <map>
#include <utility>

#include "cp_fixture.h"
#include "model/model.h"

// Reads a field of a packed record by value.
template <typename T> T rd(T v) {
    return v;
}

struct DrvLine {
    MEMHANDLE block;
    uint16_t start, end;
    int32_t depth;
    bool operator==(const DrvLine &o) const {
        return block == o.block && start == o.start && end == o.end && depth == o.depth;
    }
};

// One composition of a frame: the page it was composed for and its lines.
struct DrvComposition {
    NEARPTR page, frame;
    std::vector<DrvLine> lines;
};

class DrvTest : public CpTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Forgets the chapter so that another one can be made in the same test.
    void new_chapter(void);
    // A text entry of the chapter's file list whose text begins at first.
    NEARPTR text_entry(MEMHANDLE first);
    // A frame (not on a page) with the rectangle and equal columns.
    NEARPTR frame(int16_t x, int16_t y, int16_t w, int16_t h, int columns = 1, uint16_t gutter = 120);
    // A text frame showing the entry, attached to the page.
    NEARPTR text_frame(NEARPTR page, NEARPTR entry, int16_t x, int16_t y, int16_t w, int16_t h,
                       int columns = 1);
    // One page whose page frame (the text area of a page_w x page_h page, half-inch
    // margins) shows a new text entry of the flow; gives the entry.
    NEARPTR chapter(MEMHANDLE first, int columns = 1);
    NEARPTR page_frame(void);
    // Adds pages up to count in all.
    void pages_up_to(int count);
    std::vector<NEARPTR> pages(void);
    NEARPTR page_at(int k);
    std::vector<NEARPTR> frames_of(NEARPTR page);

    // The last composition of each (page, frame) since the record was
    // cleared, in the order of their first composition.
    std::vector<DrvComposition> last_compositions(void);
    std::vector<DrvComposition> composed;
    // The lines of the last composition of the frame.
    std::vector<DrvLine> lines_of(NEARPTR frame);
    // A random chapter of paragraphs of several kinds (ragged, justified,
    // hyphenated, keeps and breaks, spanning); gives its blocks in order.
    std::vector<MEMHANDLE> random_flow(int paras, unsigned seed, int spans = 1);

    int16_t page_w = 4200, page_h = 3600;
};
