// Tables: the definition text read into and written from the table record,
// the cell text of rows, generated tags and the column-width arithmetic.
#include "model/table.h"

#include <memory>
#include <string>

#include "model_fixture.h"

namespace {

class Table : public ModelTest {
  protected:
    NEARPTR body_text = 0;
    void SetUp() override {
        ModelTest::SetUp();
        tag_list = &tag_lists[TAGLIST_BODY];
        body_text = ptag_add_copy(0, "Body Text");
        tag_list->deflt = body_text;
        TAGREC *m = ptag_copy(body_text);
        // Body Text gets indents, spacing and a rule that are not 0, so the tests can see which of
        // them a generated tag inherits and which it clears.
        m->left_indent_a = 120;
        m->right_indent_b = 240;
        m->indent = 60;
        m->both_spacing = 9;
        m->rules[0] = 1; // a rule above
        ptag_store(body_text, m);
    }

    // A record as an import starts it: kept together, width given, left
    // aligned, one column, no ruling records.
    void start(uint8_t *buf) {
        TBLREC r{};
        r.flags = TBLF_KEEP | TBLF_WIDTH_GIVEN | TBLF_LEFT;
        r.unit = TBLU_INCH;
        r.columns = 1;
        // Both offsets count from the start of the record: the head comes first, then the column
        // entries, then the ruling records. COLUMNS moves rule_offset, so readers must go through
        // the offsets and not assume a fixed place.
        r.col_offset = TBLREC_HEAD_BYTES;
        r.rule_offset = TBLREC_HEAD_BYTES + TBLCOL_BYTES;
        memcpy(buf, &r, sizeof r);
        TBLCOL c = {0, 0, ptag_generated_tag(nullptr), TBLW_NEW_COLUMN, 0, 0};
        memcpy(buf + TBLREC_HEAD_BYTES, &c, sizeof c);
    }

    // Reads a definition into a fresh record of capacity bytes, allocated to
    // exactly that size so that a write past it is caught.
    std::unique_ptr<uint8_t[]> read(const std::string &text, size_t capacity = TBL_SCRATCH_BYTES) {
        // The closing parentheses fill the buffer with zeros. Bytes that the reader leaves alone
        // are then equal in two records, which the memcmp of the round-trip test relies on.
        std::unique_ptr<uint8_t[]> buf(new uint8_t[capacity]());
        start(buf.get());
        // Code 25 ends a definition, and the length passed on counts it. The text handed to this
        // helper must therefore come without it.
        std::string t = text + '\x19';
        tbl_read_definition(reinterpret_cast<const uint8_t *>(t.data()), (uint16_t)t.size(), rec(buf),
                            capacity);
        return buf;
    }
    static TBLREC *rec(const std::unique_ptr<uint8_t[]> &buf) {
        return reinterpret_cast<TBLREC *>(buf.get());
    }
    // Copies the entry out through the record's own col_offset; i is not checked against the
    // column count.
    static TBLCOL col(const std::unique_ptr<uint8_t[]> &buf, int i) {
        TBLCOL c;
        memcpy(&c, buf.get() + rd(rec(buf)->col_offset) + TBLCOL_BYTES * i, sizeof c);
        return c;
    }
    static TBLRULE rule(const std::unique_ptr<uint8_t[]> &buf, int i) {
        TBLRULE r;
        memcpy(&r, buf.get() + rd(rec(buf)->rule_offset) + TBLRULE_BYTES * i, sizeof r);
        return r;
    }
    // The result runs up to the pointer the writer returns and so includes the closing code 25.
    static std::string write(const std::unique_ptr<uint8_t[]> &buf, size_t size = 2000) {
        std::vector<uint8_t> out(size);
        uint8_t *end = tbl_write_definition(rec(buf), tbl_record_bytes(rec(buf)), out.data(), out.size());
        return std::string(out.data(), end);
    }
    // Reads the record by byte offset, as the keyword table addresses it. One and two bytes are
    // read unsigned, so a relative width compares as 0x8001 and not as a negative number; four
    // bytes are signed.
    static int32_t field(const std::unique_ptr<uint8_t[]> &buf, size_t off, int width) {
        if (width == 1)
            return buf[off];
        if (width == 2) {
            uint16_t v;
            memcpy(&v, buf.get() + off, 2);
            return v;
        }
        int32_t v;
        memcpy(&v, buf.get() + off, 4);
        return v;
    }
    static std::string tag_name(NEARPTR t) { return t ? std::string(tagrec_host(t)->name) : std::string(); }
};

TEST_F(Table, KeywordTableRowsAndLookup) {
    const TBLKEYWORD *kw = tbl_find_keyword("colwidths", tbl_keywords, TBL_KEYWORDS);
    ASSERT_NE(kw, nullptr);
    // The offset and step describe the column entries: the width of the first is at byte 96 and
    // the next ones follow 10 bytes apart, at 106 and 116.
    EXPECT_EQ(rd(kw->offset), 96);
    EXPECT_EQ(kw->step, 10);
    EXPECT_EQ(kw->count, 255);
    EXPECT_EQ(rd(kw->flags), 0x0A);
    // Table order: KEEP (16) stands before RULE (15).
    EXPECT_EQ(tbl_keywords[14].number, TBLKW_KEEP);
    EXPECT_EQ(tbl_keywords[15].number, TBLKW_RULE);
    EXPECT_EQ(tbl_find_keyword("L3", tbl_keywords, TBL_KEYWORDS)->number, TBLKW_L3);
    // The match is on the whole word: neither a shortened keyword nor one with a letter added is
    // accepted.
    EXPECT_EQ(tbl_find_keyword("COLUMN", tbl_keywords, TBL_KEYWORDS), nullptr);
    EXPECT_EQ(tbl_find_keyword("COLUMNSX", tbl_keywords, TBL_KEYWORDS), nullptr);
}

// One field of the record after reading a definition.
TEST_F(Table, DefinitionItemsStoreTheirFields) {
    // Two scales are in use. Widths and indents have 1200 units to the inch, so 1.5 in is 1800.
    // Gutters and the space above and below have 9600, so 6 points are 6 x 9600 / 72 = 800. In
    // picas the digits behind the point are points: 1.06 is 18 points, a quarter inch, 300 units.
    struct Case {
        const char *text;
        size_t offset;
        int width;
        // A width written E1 is stored as 0x8001, the high bit marking it as relative and the low
        // bits holding the weight. A unit given with a number, as in "1.5 in", counts for that
        // number; otherwise DIMENSION decides.
        int32_t expected;
    } cases[] = {
        {"COLUMNS(3), COLWIDTHS(E1,E2,1.5 in)", 96, 2, 0x8001},
        {"COLUMNS(3), COLWIDTHS(E1,E2,1.5 in)", 106, 2, 0x8002},
        {"COLUMNS(3), COLWIDTHS(E1,E2,1.5 in)", 116, 2, 1800},
        {"COLUMNS(2), COLWIDTHS(e0, 2)", 96, 2, 0x8000},
        {"COLUMNS(2), COLWIDTHS(e0, 2)", 106, 2, 2400},
        {"DIMENSION(PT), HGUTTER(6)", 74, 4, 800},
        {"DIMENSION(PT), HGUTTER(6)", 52, 1, TBLU_POINT},
        {"DIMENSION(PI), WIDTH(1.06)", 2, 2, 300},
        {"DIMENSION(cm), ABOVE(2.54)", 54, 4, 9600},
        {"VGUTTER(0.1 in)", 78, 4, 960},
        {"BELOW(12 pt)", 58, 4, 1600},
        {"KEEP(ON)", 0, 2, TBLF_KEEP | TBLF_WIDTH_GIVEN | TBLF_LEFT},
        {"KEEP(of)", 0, 2, TBLF_WIDTH_GIVEN | TBLF_LEFT},
        {"KEEP(OFF)", 0, 2, TBLF_WIDTH_GIVEN | TBLF_LEFT},
        {"KEEP(OFF), KEEP(F)", 0, 2, TBLF_KEEP | TBLF_WIDTH_GIVEN | TBLF_LEFT},
        {"KEEP(OFF), KEEP( )", 0, 2, TBLF_KEEP | TBLF_WIDTH_GIVEN | TBLF_LEFT},
        {"KEEP(OFF), KEEP(YES)", 0, 2, TBLF_WIDTH_GIVEN | TBLF_LEFT},
        {"KEEP(OFF), KEEP", 0, 2, TBLF_KEEP | TBLF_WIDTH_GIVEN | TBLF_LEFT},
        {"ALIGN(ct)", 0, 2, TBLF_KEEP | TBLF_WIDTH_GIVEN | TBLF_CENTRE},
        {"ALIGN(XX)", 0, 2, TBLF_KEEP | TBLF_WIDTH_GIVEN | TBLF_LEFT},
        {"INDENT(0.5)", 0, 2, TBLF_KEEP | TBLF_WIDTH_GIVEN | TBLF_INDENT},
        {"INDENT(0.5)", 88, 2, 600},
        {"FOO(7), columns ( 4 )", 70, 2, 4},
        {"COLUMNS(0)", 70, 2, 1},
        {"COLUMNS(2)\x15KEEP(OFF)", 0, 2, TBLF_WIDTH_GIVEN | TBLF_LEFT}, // code 21 is a space
    };
    // start() has KEEP and LEFT set, so cases that should switch KEEP on first switch it off to
    // make the change visible. ALIGN and INDENT replace LEFT instead of adding to it, an unknown
    // keyword is skipped with its argument, and COLUMNS(0) still leaves one column.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        auto buf = read(c.text);
        EXPECT_EQ(field(buf, c.offset, c.width), c.expected);
    }
}

TEST_F(Table, ColumnsRebuildTheEntriesAndKeepTheRulingRecords) {
    // The rule is read while there are two columns, so the second COLUMNS has to move its record
    // up to make room. Seven widths are then given for four columns.
    auto buf = read("COLUMNS(2), RULE(Z_THICK,R0C1..R2C3), COLUMNS(4), COLWIDTHS(E3,1,2,3,4,5,6)");
    TBLREC *r = rec(buf);
    EXPECT_EQ(rd(r->columns), 4);
    // 90 bytes of head and 4 x 10 bytes of columns; with two columns the ruling records began at
    // 110.
    EXPECT_EQ(rd(r->rule_offset), 130);
    EXPECT_EQ(rd(r->rule_count), 1);
    NEARPTR generated = ptag_find("Z_GENERATED");
    ASSERT_NE(generated, 0);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(rd(col(buf, i).tag), generated);
        EXPECT_EQ(rd(col(buf, i).flags), 0);
    }
    EXPECT_EQ(rd(col(buf, 0).width), 0x8003);
    EXPECT_EQ(rd(col(buf, 3).width), 3600);
    // The widths past the fourth column did not touch the ruling record.
    TBLRULE ru = rule(buf, 0);
    EXPECT_EQ(tag_name(ru.tag), "Z_THICK");
    // The text gives the row first, R0C1, while the check reads column and row apart: a swap of
    // the two would show here as 0 and 1.
    EXPECT_EQ(rd(ru.col1), 1);
    EXPECT_EQ(rd(ru.row1), 0);
    EXPECT_EQ(rd(ru.col2), 3);
    EXPECT_EQ(rd(ru.row2), 2);
}

TEST_F(Table, EverySecondRuleParsesLikeTheFirst) {
    auto buf = read("COLUMNS(3), RULE(Mine,R1C0..R3C2), RULE(Mine, R2C1..R4C3), L2(R0C0..R5C3), "
                    "BOX(Z_BOX), HGRID(), VGRID(Z_NONE)");
    TBLREC *r = rec(buf);
    // The two RULE items and L2 each add a record. BOX, HGRID and VGRID add none; they set a flag
    // and a tag in the record's head. L2 names no tag in the text and gets Z_BOX.
    ASSERT_EQ(rd(r->rule_count), 3);
    NEARPTR mine = ptag_find("Mine");
    ASSERT_NE(mine, 0);
    struct {
        NEARPTR tag;
        uint16_t col1, row1, col2, row2;
    } expected[] = {{mine, 0, 1, 2, 3}, {mine, 1, 2, 3, 4}, {ptag_find("Z_BOX"), 0, 0, 3, 5}};
    for (int i = 0; i < 3; i++) {
        TBLRULE ru = rule(buf, i);
        EXPECT_EQ(ru.tag, expected[i].tag) << i;
        EXPECT_EQ(ru.col1, expected[i].col1) << i;
        EXPECT_EQ(ru.row1, expected[i].row1) << i;
        EXPECT_EQ(ru.col2, expected[i].col2) << i;
        EXPECT_EQ(ru.row2, expected[i].row2) << i;
    }
    EXPECT_EQ(rd(r->flags) & (TBLF_BOX | TBLF_HGRID | TBLF_VGRID), TBLF_BOX | TBLF_HGRID | TBLF_VGRID);
    EXPECT_EQ(tag_name(r->box_tag), "Z_BOX");
    EXPECT_EQ(tag_name(r->hgrid_tag), "Z_GRID"); // an empty name is the grid
    EXPECT_EQ(tag_name(r->vgrid_tag), "Z_NONE");
}

// A definition never writes past the record's buffer: columns and ruling
// records are kept to what it holds.
TEST_F(Table, DefinitionTextStaysInsideTheRecord) {
    std::string hundred_rules = "COLUMNS(3)";
    for (int i = 0; i < 100; i++)
        hundred_rules += ", RULE(Mine,R" + std::to_string(i) + "C0..R" + std::to_string(i + 1) + "C3)";
    // One width of 250 digits tests a number far too long for its field. substr(10) drops the ten
    // characters of "COLUMNS(3)" and keeps the hundred rules.
    std::string huge = "COLUMNS(9999), COLWIDTHS(" + std::string(250, '1') + ")" + hundred_rules.substr(10);

    // A column entry and a ruling record take 10 bytes each behind a head of 90. In 600 bytes, 3
    // columns leave 600 - 120 = 480, room for 48 rules; in 200 bytes, 110 / 10 = 11 columns fit
    // and no rule. A rule that is already there keeps its place, so one column fewer fits: 409
    // instead of 410.
    struct Case {
        std::string text;
        size_t capacity;
        int columns, rules;
    } cases[] = {
        {hundred_rules, TBL_SCRATCH_BYTES, 3, 100},
        {hundred_rules, 600, 3, 48},
        {huge, TBL_SCRATCH_BYTES, 410, 0},
        {"L0(R0C0..R1C1), COLUMNS(9999)", TBL_SCRATCH_BYTES, 409, 1},
        {huge, 200, 11, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.capacity);
        auto buf = read(c.text, c.capacity);
        TBLREC *r = rec(buf);
        EXPECT_EQ(rd(r->columns), c.columns);
        EXPECT_EQ(rd(r->rule_count), c.rules);
        EXPECT_LE(tbl_record_bytes(r), c.capacity);
        EXPECT_EQ(rd(r->rule_offset), TBLREC_HEAD_BYTES + TBLCOL_BYTES * c.columns);
    }
}

// Written text, byte for byte, and read back into a fresh record: the same
// record. KEEP(OFF) comes back off.
TEST_F(Table, WrittenDefinitionsReadBackToTheSameRecord) {
    // The writer uses its own order, not that of the input, and writes COLUMNS, DIMENSION and KEEP
    // even where the input left them out. The decimals depend on the unit: four for inches and
    // centimetres, three for points, two for picas.
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"columns(3), COLWIDTHS(E1,E2,1.5 in), width(6.5), above(.25), hgutter(0.1), box(Z_BOX), keep(of), "
         "align(CT), L3(R0C0..R2C3), RULE(Mine,R1C0..R1C3), vjbot(1)",
         "COLUMNS(3), DIMENSION(IN), COLWIDTHS(E1,E2,1.5000), WIDTH(6.5000), ABOVE(0.2500), VJBOT(1.0000), "
         "HGUTTER(0.1000), BOX(Z_BOX), KEEP(OFF), ALIGN(CT), L3(R0C0..R2C3), RULE(Mine,R1C0..R1C3)"},
        {"COLUMNS(2), DIMENSION(PI), WIDTH(1.06), INDENT(0.6), HGRID(Z_GRID), VGRID(Z_GRID)",
         "COLUMNS(2), DIMENSION(PI), WIDTH(1.06), INDENT(5.00), HGRID(Z_GRID), VGRID(Z_GRID), KEEP(ON)"},
        {"DIMENSION(PT), HGUTTER(6), ALIGN(RT), L0(R0C0..R1C1), L1(R1C0..R2C1)",
         "COLUMNS(1), DIMENSION(PT), HGUTTER(6.000), KEEP(ON), ALIGN(RT), L0(R0C0..R1C1), L1(R1C0..R2C1)"},
        {"DIMENSION(CM), COLUMNS(2), COLWIDTHS(2.54,E7)",
         "COLUMNS(2), DIMENSION(CM), COLWIDTHS(2.5400,E7), KEEP(ON)"},
    };
    // In picas the fraction is the points: 0.6 is 60 points, 5 picas.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        auto first = read(c.in);
        std::string text = write(first);
        EXPECT_EQ(text, std::string(c.out) + '\x19');
        // The closing code is taken off because read() adds one itself.
        auto second = read(text.substr(0, text.size() - 1));
        size_t bytes = tbl_record_bytes(rec(first));
        ASSERT_EQ(tbl_record_bytes(rec(second)), bytes);
        // The comparison covers the tag pointers too. They agree because the second reading finds
        // by name the tags that the first one made.
        EXPECT_EQ(memcmp(first.get(), second.get(), bytes), 0);
    }
}

TEST_F(Table, ALongDefinitionIsCutToWholeItems) {
    auto buf = read("COLUMNS(3), ABOVE(1), BELOW(2), HGUTTER(0.5)");
    // The sizes sit around item ends. "COLUMNS(3), DIMENSION(IN)" is 25 characters, so 26 is an
    // exact fit with the closing code. Adding ", ABOVE(1.0000)" makes 40, and with the code 41, so
    // a size of 40 is one byte short. A size of 1 holds the closing code alone.
    for (size_t size : {1, 12, 26, 40, 64}) {
        std::vector<uint8_t> out(size);
        uint8_t *end = tbl_write_definition(rec(buf), tbl_record_bytes(rec(buf)), out.data(), size);
        std::string text(out.data(), end);
        ASSERT_LE(text.size(), size);
        ASSERT_EQ(text.back(), '\x19');
        std::string full = write(buf);
        // A prefix of the whole text made of whole items.
        std::string body = text.substr(0, text.size() - 1);
        EXPECT_EQ(full.compare(0, body.size(), body), 0);
        // Ending in a bracket also shows that no separator is left behind the last item that
        // fitted.
        EXPECT_TRUE(body.empty() || body.back() == ')') << body;
    }
}

Bytes bytes(const std::string &s) {
    return Bytes(s.begin(), s.end());
}

// A row travels as its cells separated by ", "; a comma-space inside a
// cell is doubled. Attribute records and items are copied whole, even when
// their bytes look like a comma-space.
TEST_F(Table, CellTextsRoundTripThroughTheRowText) {
    // Both samples carry a comma and a space among their data. An attribute record is 9 bytes with
    // code 24 at each end. An item is code 26, a two-byte length with the low byte first, that
    // many bytes, and code 27.
    Bytes attr = {24, ',', ' ', 0xFF, 0x7F, 255, 0, 0, 24};
    Bytes item = {26, 3, 0, 0, ',', ' ', 27};
    // The cells cover a comma-space inside, an empty cell, two commas without a space, which must
    // not be doubled, and a cell that is nothing but a separator.
    std::vector<Bytes> cells = {bytes("Paris, France"), bytes(""), bytes("a,,b"), bytes("x"), bytes(", ")};
    Bytes mixed = bytes("Bold");
    mixed.insert(mixed.begin() + 2, attr.begin(), attr.end());
    mixed.insert(mixed.end(), item.begin(), item.end());
    cells.push_back(mixed);

    Bytes row;
    for (size_t i = 0; i < cells.size(); i++) {
        if (i)
            row.insert(row.end(), {',', ' '});
        Bytes cell = cells[i];
        // Each cell ends in code 25 on the way in, but the export leaves it out; the row gets a
        // single one after the last cell.
        cell.push_back(25);
        uint8_t out[64];
        uint16_t n = tbl_row_export_text(cell.data(), (uint16_t)cell.size(), out, sizeof out);
        row.insert(row.end(), out, out + n);
    }
    row.push_back(25);
    Bytes expected_start = bytes("Paris,, France, , a,,b, x, ,, , Bo");
    ASSERT_GE(row.size(), expected_start.size());
    EXPECT_EQ(Bytes(row.begin(), row.begin() + expected_start.size()), expected_start);

    uint16_t pos = 0;
    for (size_t i = 0; i < cells.size(); i++) {
        uint8_t out[64];
        uint16_t len = 0;
        // Values other than 0 go in, so the check below shows that a cell without a tint clears
        // the mark.
        TBLCELLMARK mark{9, 9};
        uint16_t next = tbl_next_cell(out, &len, sizeof out, pos, row.data(), (uint16_t)row.size(), &mark);
        Bytes want = cells[i];
        want.push_back(25);
        EXPECT_EQ(Bytes(out, out + len), want) << i;
        EXPECT_EQ(mark.tint_colour, 0);
        // Even the empty cell must move the position on, or a caller looping over the row would
        // not get past it.
        EXPECT_GT(next, pos);
        pos = next;
    }
    // After the last cell the position rests on the row's closing code and not behind it, which is
    // how a caller knows the row is finished.
    EXPECT_EQ(row[pos], 25);
}

TEST_F(Table, NextCellTakesTheTintAndKeepsToItsLimit) {
    Bytes row = bytes("Tinted");
    // An item whose data is 5, 'B' and two digits carries the tint: '3' becomes the colour and '8'
    // the pattern. It is taken out of the cell text and handed back through the mark.
    row.insert(row.end(), {26, 4, 0, 5, 'B', '3', '8', 27});
    row.insert(row.end(), {26, 2, 0, 5, 'x', 27}); // other hidden text stays
    Bytes rest = bytes(", A long second cell, c");
    row.insert(row.end(), rest.begin(), rest.end());
    row.push_back(25);

    uint8_t out[64];
    uint16_t len = 0;
    TBLCELLMARK mark{};
    uint16_t pos = tbl_next_cell(out, &len, sizeof out, 0, row.data(), (uint16_t)row.size(), &mark);
    Bytes first = bytes("Tinted");
    first.insert(first.end(), {26, 2, 0, 5, 'x', 27, 25});
    EXPECT_EQ(Bytes(out, out + len), first);
    EXPECT_EQ(mark.tint_colour, 3);
    EXPECT_EQ(mark.tint_pattern, 8);

    // A cell longer than the limit is cut; the next cell is still found.
    uint8_t small[6];
    pos = tbl_next_cell(small, &len, sizeof small, pos, row.data(), (uint16_t)row.size(), &mark);
    EXPECT_EQ(Bytes(small, small + len), bytes("A lon\x19"));
    EXPECT_EQ(mark.tint_colour, 0);
    pos = tbl_next_cell(out, &len, sizeof out, pos, row.data(), (uint16_t)row.size(), &mark);
    EXPECT_EQ(Bytes(out, out + len), bytes("c\x19"));
    EXPECT_EQ(row[pos], 25);

    // A row cut inside an item ends at the row's end.
    Bytes cut = {'a', 26, 9, 0, 5};
    pos = tbl_next_cell(out, &len, sizeof out, 0, cut.data(), (uint16_t)cut.size(), &mark);
    EXPECT_EQ(pos, cut.size());
    EXPECT_EQ(Bytes(out, out + len), bytes("a\x19"));
}

TEST_F(Table, GeneratedTagsGetTheirDefaultsOnlyWhenAdded) {
    NEARPTR grid = tbl_generated_tag("");
    ASSERT_NE(grid, 0);
    TAGREC g;
    memcpy(&g, tagrec_host(grid), sizeof g);
    EXPECT_EQ(std::string(g.name), "Z_GRID");
    // Or-ing the four fields tests them together: the result is 0 only if each is 0, although Body
    // Text has 120, 240, 60 and 9.
    EXPECT_EQ(rd(g.left_indent_a) | rd(g.right_indent_b) | rd(g.indent) | rd(g.both_spacing), 0);
    EXPECT_EQ(rd(g.flags) & 0x8000, 0x8000);
    EXPECT_EQ(g.fkey, TAG_FKEY_GENERATED);
    EXPECT_EQ(g.rules[0], 0); // no rule switched on
    EXPECT_EQ(g.rules[2], 1);
    EXPECT_EQ(g.rules[3], 8);
    EXPECT_EQ(g.rules[4], 2);

    struct Case {
        const char *name;
        // These words begin at rules + 5, right behind the elements checked above. Hairline shows
        // what a new name without settings of its own gets: the same words as Z_GRID.
        int16_t words[7];
    } cases[] = {
        {"Z_NONE", {0, 0, 0, 0, 0, 0, 0}},    {"Z_GRID", {0, 32, 0, 0, 0, 0, 0}},
        {"z_box", {0, 32, 96, 32, 0, 0, 0}},  {"Z_THICK", {0, 288, 0, 0, 0, 0, 0}},
        {"Hairline", {0, 32, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        NEARPTR t = tbl_generated_tag(c.name);
        int16_t words[7];
        memcpy(words, tagrec_host(t)->rules + 5, sizeof words);
        EXPECT_EQ(memcmp(words, c.words, sizeof words), 0) << c.name;
    }

    // A tag that exists keeps its settings.
    NEARPTR mine = ptag_add_copy(body_text, "Mine");
    EXPECT_EQ(tbl_generated_tag("MINE"), mine);
    EXPECT_EQ(rd(tagrec_host(mine)->left_indent_a), 120);
    EXPECT_EQ(tagrec_host(mine)->rules[0], 1);

    // A generated cell tag only loses its indents.
    NEARPTR cell = ptag_generated_tag(nullptr);
    ASSERT_NE(cell, 0);
    EXPECT_EQ(tag_added, 1);
    TAGREC c;
    memcpy(&c, tagrec_host(cell), sizeof c);
    EXPECT_EQ(std::string(c.name), "Z_GENERATED");
    EXPECT_EQ(rd(c.left_indent_a) | rd(c.right_indent_b) | rd(c.indent) | rd(c.both_spacing), 0);
    // Unlike the ruling tags above, the cell tag keeps the rule above that it copied from Body
    // Text.
    EXPECT_EQ(c.rules[0], 1);
    EXPECT_EQ(ptag_generated_tag(""), cell);
    // The second call finds the tag made by the first, so nothing is added.
    EXPECT_EQ(tag_added, 0);
}

// Fixed widths are taken off net first and the rest is shared by weight: 7800 - 2400 = 5400 over
// weights 1 and 2 gives 1800 and 3600. Units that do not divide go to the earlier columns, so 10
// over three equal weights is 4, 3, 3 and the shares still add up to the rest.
TEST_F(Table, ColumnWidthsShareTheRestByWeight) {
    const uint16_t R = TBLW_RELATIVE;
    struct Case {
        std::vector<uint16_t> widths;
        int32_t net;
        std::vector<int32_t> expected;
        // Without a relative column the total is the sum of the fixed widths, 3000, and nothing is
        // stretched. When the fixed widths use up net, relative columns still get 1 each, and the
        // total returned is net, 7800, although the widths add up to 8002.
        int32_t total;
    } cases[] = {
        {{2400, R | 1, R | 2}, 7800, {2400, 1800, 3600}, 7800}, // 2 in + 1.5 in + 3 in
        {{R | 1, R | 1, R | 1}, 10, {4, 3, 3}, 10},
        {{R | 2, R | 1, R | 1}, 11, {6, 3, 2}, 11},
        {{R | 0, R | 1}, 10, {5, 5}, 10}, // a weight of 0 counts as 1
        {{1000, 2000}, 7800, {1000, 2000}, 3000},
        {{8000, R | 1, R | 3}, 7800, {8000, 1, 1}, 7800},
    };
    for (const Case &c : cases) {
        std::vector<TBLCOL> cols;
        for (uint16_t w : c.widths)
            cols.push_back({0, 1, 0, w, 0, 0});
        std::vector<int32_t> out(cols.size());
        EXPECT_EQ(tbl_column_widths(cols.data(), (int)cols.size(), c.net, out.data()), c.total);
        EXPECT_EQ(out, c.expected) << c.net;
    }
}

} // namespace
