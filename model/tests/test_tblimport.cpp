// Tables imported through the filters' call-backs: the paragraphs a filter
// hands over between a definition marker and an end marker become the
// table's blocks; a table that cannot be built stays plain paragraphs.
#include <cstring>
#include <string>
#include <vector>

#include "docfiles/fltcall.h"
#include "model/paraindex.h"
#include "model/tblimport.h"
#include "model/txtstream.h"
#include "model_fixture.h"
#include "shell/lmalert.h"

namespace {

// Drives the filter call-backs with lists of paragraphs and checks the blocks that come back.
// import() copies each Para into a text segment, hands it over with its tag name and returns the
// first block of the finished chain; chain() collects that chain, and the small readers below it
// decode single blocks. The call-backs, tag list and alert recorder are globals, so SetUp() must
// install them before import() runs and TearDown() takes the hooks out again.
struct Para {
    std::string tag, text;
};

class TableImport : public ModelTest {
  protected:
    void SetUp() override {
        ModelTest::SetUp();
        tag_list = &tag_lists[TAGLIST_BODY];
        // Untagged paragraphs outside a table are expected under this name; inside one they become
        // TBL_TAG_HEAD or TBL_TAG_BODY rows.
        tag_list->deflt = ptag_add_copy(0, "Body Text");
        flt_current = FLTCURRENT{};
        alert_rec_install(0);
        tbl_import_install();
    }
    void TearDown() override {
        flt_set_tables(nullptr);
        flt_callbacks_reset();
        alert_set_sink(nullptr);
        ModelTest::TearDown();
    }
    // Hands the paragraphs over as a filter does; gives the first block
    // and the import status.
    MEMHANDLE import(const std::vector<Para> &paras, uint16_t *status) {
        uint16_t head = flt_cb_lt_alloc();
        // The call-backs report through this array after flt_cb_ld_init() has its address, so it
        // is static and outlives the call. The status of an earlier import is still in it and has
        // to be cleared first.
        static uint16_t context[2];
        context[0] = 0;
        flt_cb_ld_init(context);
        uint16_t prev = head;
        for (const Para &p : paras) {
            uint16_t n = flt_cb_tn_alloc(0, (uint16_t)(p.text.size() + 1));
            uint8_t *t = flt_cb_gt_txsgm(n);
            memcpy(t, p.text.data(), p.text.size());
            t[p.text.size()] = TXT_PARA_END;
            flt_cb_ld_comp(n, p.tag.c_str());
            // The returned segment is the predecessor for the next paragraph, which need not be n.
            // The size counts the paragraph end: "before" is handed over as 7 bytes.
            prev = flt_cb_ld_shrin(prev, n, (uint16_t)(p.text.size() + 1));
            if (context[0])
                break;
        }
        *status = context[0];
        return flt_cb_ld_exit(head);
    }
    std::vector<MEMHANDLE> chain(MEMHANDLE first) {
        std::vector<MEMHANDLE> v;
        // The limit ends the walk if the links form a loop, so a broken chain fails a check
        // instead of hanging the test.
        for (MEMHANDLE b = first; b && v.size() < 1000; b = mem_h_next(b))
            v.push_back(b);
        return v;
    }
    static std::string tag_of(MEMHANDLE b) {
        NEARPTR t = mem_h_type(b);
        // Types up to 16 are plain numbers and come back as digits, so type 0 reads as "0"; larger
        // ones are near addresses of tag records.
        TAGREC *r = t > 16 ? tagrec_host(t) : nullptr;
        return r ? std::string(r->name) : std::to_string(t);
    }
    static std::string name_of(NEARPTR t) {
        TAGREC *r = t ? tagrec_host(t) : nullptr;
        return r ? std::string(r->name) : std::string();
    }
    static TBLROWHEAD row_head(MEMHANDLE b) {
        TBLROWHEAD h;
        memcpy(&h, mem_h_addr(b), sizeof h);
        return h;
    }
    static TBLCOL cell(MEMHANDLE b, int i) {
        TBLCOL c;
        memcpy(&c, mem_h_addr(b) + TBLROWHEAD_BYTES + TBLCOL_BYTES * i, sizeof c);
        return c;
    }
    static std::string cell_text(MEMHANDLE b, int i) {
        TBLROWHEAD h = row_head(b);
        // Cell texts lie one after another from text_offset, and a length counts one closing byte,
        // so it must be at least 1. For "Name, Size, Note" cell 1 starts 5 bytes in and gives 5 -
        // 1 = 4 characters; an empty cell has length 1.
        uint16_t off = h.text_offset;
        for (int k = 0; k < i; k++)
            off = (uint16_t)(off + cell(b, k).length);
        TBLCOL c = cell(b, i);
        return std::string(reinterpret_cast<const char *>(mem_h_addr(b)) + off, c.length - 1);
    }
};

TEST_F(TableImport, ATableBecomesItsRecordRowsAndEndWithTheFirstRowBeforeTheRecord) {
    // The hidden-text item of a tint of colour 2, pattern 3.
    const std::string tint("\x1a\x04\x00\x05"
                           "B23\x1b",
                           8);
    uint16_t status = 9;
    MEMHANDLE first = import({{"", "before"},
                              {"Z_TBL_DEF", "COLUMNS(3)"},
                              {"Z_TBL_HROW", "Head, Head, Head"},
                              {"", "Name, Size, Note"},
                              {"Z_TBL_BROW", "Cell, Cell, Cell"},
                              {"", "a, 1, x,, y"},
                              {"", std::string("^, +, z") + tint},
                              {"Z_TBL_END", ""},
                              {"", "after"}},
                             &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(flt_current.table_built, 1);
    auto c = chain(first);
    // Nine paragraphs give seven blocks: the definition and the two row markers leave the chain (9
    // - 3 = 6), and the record block is added.
    ASSERT_EQ(c.size(), 7u);
    EXPECT_EQ(tag_of(c[0]), "Body Text");
    EXPECT_EQ(tag_of(c[1]), TBL_TAG_HEAD);
    EXPECT_EQ(mem_h_type(c[2]), 0) << "the record block follows the first row";
    EXPECT_EQ(tag_of(c[3]), TBL_TAG_BODY);
    EXPECT_EQ(tag_of(c[4]), TBL_TAG_BODY);
    EXPECT_EQ(mem_h_type(c[5]), TBL_END_TYPE);
    EXPECT_EQ(tag_of(c[6]), "Body Text");
    TBLREC rec;
    memcpy(&rec, mem_h_addr(c[2]), sizeof rec);
    EXPECT_EQ(rd(rec.columns), 3);
    EXPECT_EQ(rd(rec.rows), 3);
    for (int r : {1, 3, 4}) {
        TBLROWHEAD h = row_head(c[r]);
        EXPECT_EQ(rd(h.table), c[2]);
        EXPECT_EQ(rd(h.end), c[5]);
        EXPECT_TRUE(para_is_indexed(c[r]));
    }
    EXPECT_EQ(rd(row_head(c[1]).row), 0);
    EXPECT_EQ(rd(row_head(c[4]).row), 2);
    EXPECT_EQ(cell_text(c[1], 1), "Size");
    EXPECT_EQ(cell_text(c[3], 2), "x, y") << "a doubled comma-space is one in the cell";
    EXPECT_EQ(name_of(rd(cell(c[1], 0).tag)), "Head");
    EXPECT_EQ(name_of(rd(cell(c[3], 0).tag)), "Cell");
    // "^" joins the cell above; "+" the cell to its left.
    EXPECT_EQ(rd(cell(c[3], 0).flags) & 0x07, 0x03);
    // Bits 0 to 2 describe the vertical join and bits 3 to 5 the horizontal one, with the same
    // values: 3 where a join starts, 5 where it ends, 7 where it does both. The "^" cell therefore
    // has 5 under a 3, and the "+" cell 5 shifted by 3, 0x28, to the right of 0x18.
    EXPECT_EQ(rd(cell(c[4], 0).flags) & 0x07, 0x05);
    EXPECT_EQ(rd(cell(c[4], 1).flags) & 0x38, 0x28);
    EXPECT_EQ(rd(cell(c[4], 0).flags) & 0x38, 0x18);
    EXPECT_EQ(cell_text(c[4], 1), "");
    // The tint item went into the cell's entry.
    EXPECT_EQ(cell(c[4], 2).tint_colour, 2);
    EXPECT_EQ(cell(c[4], 2).tint_pattern, 3);
    EXPECT_EQ(cell_text(c[4], 2), "z");
}

TEST_F(TableImport, HyphenationPointsInTheDefinitionAndMarkersAreNotPartOfTheirWords) {
    // Import hyphenates every paragraph as it comes: the definition's
    // keywords and the marker's tag names can hold hyphenation points (23).
    uint16_t status = 0;
    MEMHANDLE first = import({{"Z_TBL_DEF", "CO\x17LUMNS(3), DIMEN\x17SION(CM), HGUT\x17TER(0.5)"},
                              {"Z_TBL_BROW", "Ce\x17ll, Ce\x17ll, Ce\x17ll"},
                              {"", "a, b, c"},
                              {"Z_TBL_END", ""}},
                             &status);
    auto c = chain(first);
    ASSERT_EQ(c.size(), 3u);
    TBLREC rec;
    memcpy(&rec, mem_h_addr(c[1]), sizeof rec);
    EXPECT_EQ(rd(rec.columns), 3);
    EXPECT_EQ(rd(rec.unit), TBLU_CM);
    EXPECT_NE(rd(rec.hgutter), 0);
    EXPECT_EQ(cell_text(c[0], 2), "c");
    EXPECT_EQ(name_of(rd(cell(c[0], 1).tag)), "Cell");
}

TEST_F(TableImport, APlusInTheFirstColumnIsAStraddleOfOneCell) {
    uint16_t status = 0;
    MEMHANDLE first = import({{"Z_TBL_DEF", "COLUMNS(2)"}, {"", "+, b"}, {"Z_TBL_END", ""}}, &status);
    auto c = chain(first);
    ASSERT_EQ(c.size(), 3u);
    // With no cell to the left, the join starts and ends here: 7 shifted by 3 is 0x38. The whole
    // flag word is compared, so the vertical bits must be 0.
    EXPECT_EQ(rd(cell(c[0], 0).flags), 0x38);
}

// The two tables stand directly behind each other with three blocks each, so the nearest row
// before the caret's row belongs to the first table. The caret must not reach back to it and
// becomes a join of one cell, 7.
TEST_F(TableImport, ACaretInTheFirstRowLooksNoFurtherThanItsOwnTable) {
    uint16_t status = 0;
    MEMHANDLE first = import({{"Z_TBL_DEF", "COLUMNS(2)"},
                              {"", "a, b"},
                              {"Z_TBL_END", ""},
                              {"Z_TBL_DEF", "COLUMNS(2)"},
                              {"", "^, d"},
                              {"Z_TBL_END", ""}},
                             &status);
    auto c = chain(first);
    ASSERT_EQ(c.size(), 6u);
    EXPECT_EQ(rd(cell(c[0], 0).flags), 0) << "the earlier table's cell is left alone";
    EXPECT_EQ(rd(cell(c[3], 0).flags) & 0x07, 0x07);
}

// Alerts 137, 139 and 142 leave the status at 0; 140 and 141 come with FLTST_TABLE, on which
// import() stops handing paragraphs over. The markers stay in the chain with their names as tags,
// while untagged paragraphs after the definition still carry TBL_TAG_BODY.
TEST_F(TableImport, TablesThatCannotBeBuiltStayPlainParagraphs) {
    struct Case {
        const char *name;
        std::vector<Para> paras;
        int message;
        uint16_t status;
        std::vector<std::string> tags;
    } cases[] = {
        {"no rows",
         {{"Z_TBL_DEF", "COLUMNS(2)"}, {"Z_TBL_END", ""}, {"", "x"}},
         139,
         0,
         {"Z_TBL_DEF", "Z_TBL_END", "Body Text"}},
        {"empty definition",
         {{"Z_TBL_DEF", ""}, {"", "a, b"}, {"Z_TBL_END", ""}},
         142,
         0,
         {"Z_TBL_DEF", TBL_TAG_BODY, "Z_TBL_END"}},
        {"ended by a tag",
         {{"Z_TBL_DEF", "COLUMNS(2)"}, {"", "a, b"}, {"Zebra", "x"}},
         137,
         0,
         {"Z_TBL_DEF", TBL_TAG_BODY, "Zebra"}},
        {"open at the end", {{"Z_TBL_DEF", "COLUMNS(2)"}, {"", "a, b"}}, 137, 0, {"Z_TBL_DEF", TBL_TAG_BODY}},
        {"row marker without a row",
         {{"Z_TBL_DEF", "COLUMNS(2)"}, {"Z_TBL_HROW", "a, b"}, {"Z_TBL_END", ""}},
         141,
         FLTST_TABLE,
         {"Z_TBL_DEF", "Z_TBL_HROW", "Z_TBL_END"}},
        {"second definition",
         {{"Z_TBL_DEF", "COLUMNS(2)"}, {"Z_TBL_DEF", "COLUMNS(2)"}},
         140,
         FLTST_TABLE,
         {"Z_TBL_DEF", "Z_TBL_DEF"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Two cases expect alert 137 exactly once, so the recorder must start empty for each.
        // table_built is reset here too, because SetUp() runs only once for the whole loop.
        alert_rec_clear();
        flt_current.table_built = 0;
        uint16_t status = 0;
        MEMHANDLE first = import(k.paras, &status);
        EXPECT_EQ(status, k.status);
        EXPECT_EQ(alert_rec_count_number(k.message), 1);
        EXPECT_EQ(flt_current.table_built, 0);
        std::vector<std::string> tags;
        for (MEMHANDLE b : chain(first)) {
            tags.push_back(tag_of(b));
            // Rows of a table that was built are in the paragraph index; a failed table may leave
            // nothing there.
            EXPECT_FALSE(para_is_indexed(b));
        }
        EXPECT_EQ(tags, k.tags);
    }
}

} // namespace
