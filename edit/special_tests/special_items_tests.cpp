// Special items: the records written for each item type, the index entry's
// texts with their doubled marks, the items read back from the text, and
// writing, replacing and removing an item at the text cursor.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "edit/special.h"
#include "model/textblock.h"
#include "model/txtstream.h"
#include "shell/lmalert.h"
#include "text_fixture.h"

namespace {

// Returns exactly the bytes the builder reports, zeros included; a length of 0 becomes an empty
// string, which is how the cases below express that nothing is written.
std::string record(uint8_t type, int16_t position, const char *text, const char *text2, uint16_t reserve) {
    uint8_t out[SPEC_RECORD_MAX];
    size_t n = spec_build_record(type, position, text, text2, reserve, out, sizeof out);
    return std::string(reinterpret_cast<const char *>(out), n);
}

// 26, L, type, payload, reserve zeros, 27.
std::string item(uint8_t type, const std::string &payload, size_t reserve = 0) {
    std::string r;
    r += '\x1a';
    // L covers the type byte and the payload, but not the reserve zeros or the closing 27. For
    // "[PN,intro]" with 50 bytes of reserve, L is 11 while the record is 65 bytes long.
    const size_t L = payload.size() + 1;
    r += static_cast<char>(L & 0xFF);
    r += static_cast<char>(L >> 8);
    r += static_cast<char>(type);
    r += payload;
    r += std::string(reserve, '\0');
    r += '\x1b';
    return r;
}

std::string bytes_of(MEMHANDLE b) {
    const uint8_t *p = mem_h_addr(b);
    return p ? std::string(reinterpret_cast<const char *>(p), mem_h_size(b)) : std::string();
}

TEST(SpecRecords, EachTypeWritesItsPayload) {
    struct Case {
        const char *name;
        uint8_t type;
        int16_t position;
        const char *text, *text2;
        uint16_t reserve;
        std::string expected;
    };
    // The builder adds the brackets for types 7, 9 and 10 and the position mark for type 4. An
    // index payload passes through unchanged, because its marks have already been doubled by
    // spec_index_payload.
    const Case cases[] = {
        {"an index entry as given", 0, 0, "cats[[big]];", nullptr, 0, item(0, "cats[[big]];")},
        {"an anchor without a position", 4, 0, "FIG1", nullptr, 0, item(4, "FIG1")},
        {"an anchor below the line", 4, 1, "FIG1", nullptr, 0, item(4, "FIG1[v]")},
        {"an anchor above the line", 4, 2, "FIG1", nullptr, 0, item(4, "FIG1[^]")},
        {"an anchor in line", 4, 3, "FIG1", nullptr, 0, item(4, "FIG1[-]")},
        {"a cross reference in brackets with room", 7, 0, "PN,intro", nullptr, 50, item(7, "[PN,intro]", 50)},
        {"the two-choice item with its reserved byte", 8, 0, "1", nullptr, 1, item(8, "1", 1)},
        {"a marker's name in brackets", 9, 0, "intro", nullptr, 0, item(9, "[intro]")},
        {"a named text: name, then text", 10, 0, "who", "Mirvo", 0, item(10, "[who]Mirvo")},
        {"an empty text writes nothing", 9, 0, "", nullptr, 0, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(record(c.type, c.position, c.text, c.text2, c.reserve), c.expected) << c.name;
}

TEST(SpecRecords, CrossReferencesReadBackTheirTypeNameAndFormat) {
    const char codes[SPEC_XREF_TYPES][3] = {"CN", "PN", "FN", "TN", "SN", "TX", "VN"};
    // A format is kept as its place in this list plus one, and 0 means none: 'A' is 2 and 'i' is
    // 5.
    const char formats[SPEC_XREF_FORMATS] = {'1', 'A', 'a', 'I', 'i', 'E', 'U', 'L'};
    struct Case {
        const char *what;
        const char *payload;
        int16_t type;
        const char *name;
        int16_t format;
        const char *text; // what OK writes back
    };
    // Reading and writing back differ on purpose in some rows. "[TX,cap,A]" is read with format 2,
    // but type 5 is past the four types that carry a format, so the text drops it. "[TN]" is read
    // as type 3, but without a name it is written back as "CN".
    const Case cases[] = {
        {"a page number in roman", "[PN,intro,i]", 1, "intro", 5, "PN,intro,i"},
        {"a chapter number as the target has it", "[CN,start]", 0, "start", 0, "CN,start"},
        {"a format past the first four types is dropped", "[TX,cap,A]", 5, "cap", 2, "TX,cap"},
        {"an unknown format character is none", "[FN,n1,Q]", 2, "n1", 0, "FN,n1"},
        {"a name is cut at 16 characters", "[SN,abcdefghijklmnopqrs]", 4, "abcdefghijklmnop", 0,
         "SN,abcdefghijklmnop"},
        {"no name: the second type stays", "[PN]", 1, "", 0, "PN"},
        {"no name: another type becomes the first", "[TN]", 3, "", 0, "CN"},
        {"an unknown type opens empty", "[XX,a]", 0, "", 0, "CN"},
        {"a payload without its bracket opens empty", "PN,intro", 0, "", 0, "CN"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SPECXREF r;
        spec_xref_parse(reinterpret_cast<const uint8_t *>(c.payload), std::strlen(c.payload), codes, formats,
                        &r);
        EXPECT_EQ(r.type, c.type);
        EXPECT_STREQ(r.name, c.name);
        EXPECT_EQ(r.format, c.format);
        char text[SPEC_FIELD];
        // The text comes back without brackets, in the form the record builder takes, which puts
        // them on itself.
        spec_xref_text(&r, codes, formats, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

TEST(SpecRecords, IndexTextsDoubleTheirMarksAndReadBackSingle) {
    const char *const texts[4] = {"a[b", "k;ey", "se]c", ""};
    char payload[SPEC_PAYLOAD_MAX + 1];
    spec_index_payload(texts, payload, sizeof payload);
    // Doubled marks belong to a text and single ones separate: "a[[b" is the first text, "[k;;ey]"
    // the second in its brackets, and ";" leads to the third, "se]]c". The empty fourth text adds
    // no brackets.
    EXPECT_STREQ(payload, "a[[b[k;;ey];se]]c");
    char back[4][SPEC_INDEX_CHARS + 1];
    spec_index_parse(reinterpret_cast<const uint8_t *>(payload), std::strlen(payload), back);
    EXPECT_STREQ(back[0], "a[b");
    EXPECT_STREQ(back[1], "k;ey");
    EXPECT_STREQ(back[2], "se]c");
    EXPECT_STREQ(back[3], "");
    // Without the first text the others are dropped as well, and the empty payload that results
    // makes no record.
    const char *const no_primary[4] = {"", "key", "second", ""};
    spec_index_payload(no_primary, payload, sizeof payload);
    EXPECT_STREQ(payload, "") << "no primary entry: no item";
}

TEST(SpecRecords, FourFullTextsOfMarksFitTheRecord) {
    // 46 marks in each text, every one doubled: 373 payload bytes, far more
    // than one 64-byte field.
    const std::string marks(SPEC_INDEX_CHARS, '[');
    const char *const all[4] = {marks.c_str(), marks.c_str(), marks.c_str(), marks.c_str()};
    char payload[SPEC_PAYLOAD_MAX + 1];
    spec_index_payload(all, payload, sizeof payload);
    // Each text doubles to 92 bytes, 368 for the four. Two pairs of brackets and one semicolon
    // between the texts add 5, giving 373.
    ASSERT_EQ(std::strlen(payload), static_cast<size_t>(SPEC_PAYLOAD_MAX));
    // The 5 extra bytes are the leading 26, the two bytes of L, the type and the closing 27, so
    // the record is 378 bytes.
    EXPECT_EQ(record(3, 0, payload, nullptr, 0).size(), static_cast<size_t>(SPEC_PAYLOAD_MAX + 5));
    // Texts that begin and end with a letter read back whole.
    const std::string full = "a" + std::string(SPEC_INDEX_CHARS - 2, ';') + "b";
    // The letters at both ends keep doubled marks away from the separators. In a run of equal
    // marks, such as the one the texts above produce, nothing shows which single mark is the
    // separator.
    const char *const texts[4] = {full.c_str(), full.c_str(), full.c_str(), full.c_str()};
    spec_index_payload(texts, payload, sizeof payload);
    const std::string r = record(3, 0, payload, nullptr, 0);
    ASSERT_GT(r.size(), 300u);
    char back[4][SPEC_INDEX_CHARS + 1];
    // Skips the four bytes of the head and leaves off the closing 27, so that the parser sees the
    // payload alone.
    spec_index_parse(reinterpret_cast<const uint8_t *>(r.data()) + 4, r.size() - 5, back);
    for (auto &t : back)
        EXPECT_EQ(std::string(t), full);
}

TEST(SpecRecords, ItemsAreReadOnlyInsideTheirBlock) {
    struct Case {
        const char *name;
        std::string bytes;
        bool whole;
    };
    // The byte counts are given because the strings hold zeros, which would otherwise end them
    // early. The second row claims 64 bytes in a block of 8. The third has a correct L of 4, but
    // the block ends where its 27 should stand.
    const Case cases[] = {
        {"a whole item", item(9, "[x]") + "\x19", true},
        {"a length past the block", std::string("\x1a\x40\x00\x09[x]\x1b\x19", 8), false},
        {"no closing 27", std::string("\x1a\x04\x00\x09[x]", 7), false},
        {"cut inside its head", std::string("\x1a\x04", 2), false},
    };
    for (const Case &c : cases) {
        uint8_t type;
        const uint8_t *payload;
        uint16_t n;
        EXPECT_EQ(spec_item_at(reinterpret_cast<const uint8_t *>(c.bytes.data()),
                               static_cast<uint16_t>(c.bytes.size()), 0, &type, &payload, &n) != 0,
                  c.whole)
            << c.name;
    }
}

TEST(SpecRecords, AnchorNamedAndMarkerTextsAreReadBack) {
    char name[SPEC_NAME_CHARS + 1], text[SPEC_NAMED_CHARS + 1];
    // Starting from -1 shows that the parser itself sets the position.
    int16_t position = -1;
    // The literal is split because "\x011" would be read as a single escape, swallowing the digit
    // 1.
    spec_anchor_parse(reinterpret_cast<const uint8_t *>("FIG\x01"
                                                        "1[V]"),
                      8, name, &position);
    EXPECT_STREQ(name, "FIG1") << "control codes dropped";
    EXPECT_EQ(position, 1) << "the v in either case";
    spec_anchor_parse(reinterpret_cast<const uint8_t *>("FIG1"), 4, name, &position);
    // The variable still held 1 from the call before, so an anchor without a mark must write 0 and
    // not leave the position alone.
    EXPECT_EQ(position, 0);
    EXPECT_EQ(spec_named_parse(reinterpret_cast<const uint8_t *>("[who]Mirvo\x01tail"), 15, name, text), 1);
    EXPECT_STREQ(name, "who");
    EXPECT_STREQ(text, "Mirvo") << "cut at a control code";
    EXPECT_EQ(spec_named_parse(reinterpret_cast<const uint8_t *>("[who]\x01x"), 7, name, text), 0)
        << "a text part that begins with a control code cannot be read";
    spec_marker_parse(reinterpret_cast<const uint8_t *>("[intro]"), 7, name);
    EXPECT_STREQ(name, "intro");
}

// ---- At the text cursor ----

class SpecCursor : public TextTest {};

TEST_F(SpecCursor, AnItemGoesInAtTheCursorAndReplacesOneOfItsType) {
    load("ab^cd¶");
    ASSERT_EQ(spec_insert_text(9, 0, "one", 0), 1);
    EXPECT_EQ(bytes_of(first), "ab" + item(9, "[one]") + "cd\x19");
    EXPECT_EQ(g_model.text_sel.start, 2) << "the cursor stays in front of the item";
    // The cursor is still at offset 2, in front of the first marker, so this call finds an item of
    // its own type there and replaces it.
    ASSERT_EQ(spec_insert_text(9, 0, "two", 0), 1);
    EXPECT_EQ(bytes_of(first), "ab" + item(9, "[two]") + "cd\x19") << "the marker is replaced";
    // The rest of the array is zero, so the text field is empty and the item holds just the
    // bracketed name.
    char named[2 * SPEC_FIELD] = "n"; // the name field, then the text field
    ASSERT_EQ(spec_insert_text(10, 0, named, 0), 1);
    EXPECT_EQ(bytes_of(first), "ab" + item(10, "[n]") + item(9, "[two]") + "cd\x19")
        << "an item of another type goes in front";
}

TEST_F(SpecCursor, AnEmptyTextRemovesTheItemAtTheCursor) {
    load("ab^cd¶");
    ASSERT_EQ(spec_insert_text(9, 0, "one", 0), 1);
    // An empty text means removal: the result is 1 when an item of the type was taken out and 0
    // when none stood at the cursor, as the second call shows.
    ASSERT_EQ(spec_insert_text(9, 0, "", 0), 1);
    EXPECT_EQ(bytes_of(first), "abcd\x19");
    EXPECT_EQ(spec_insert_text(9, 0, "", 0), 0) << "nothing to remove";
}

TEST_F(SpecCursor, AnAnchorMarksItsBlock) {
    load("ab^cd¶");
    ASSERT_EQ(spec_insert_text(4, 2, "FIG1", 0), 1);
    EXPECT_EQ(bytes_of(first), "ab" + item(4, "FIG1[^]") + "cd\x19");
    // The flag on the block is set along with the item, so the bytes alone do not show all that
    // inserting an anchor changes.
    EXPECT_TRUE(mem_h_flags(first) & TB_ANCHORS);
}

TEST_F(SpecCursor, TheLongestIndexEntryIsWrittenWhole) {
    load("ab^cd¶");
    const std::string full(SPEC_INDEX_CHARS, ';');
    const char *const texts[4] = {full.c_str(), full.c_str(), full.c_str(), full.c_str()};
    char payload[SPEC_PAYLOAD_MAX + 1];
    spec_index_payload(texts, payload, sizeof payload);
    // Follows the 373-byte payload all the way into the text block, where a short buffer on the
    // way would cut it.
    ASSERT_EQ(spec_insert_text(0, 0, payload, 0), 1);
    EXPECT_EQ(bytes_of(first), "ab" + item(0, payload) + "cd\x19");
}

TEST_F(SpecCursor, ADispatchNeedsACursorWithoutASelection) {
    alert_rec_install();
    // The brackets mark a selection of "bc". Comparing the whole list of alerts also shows that
    // exactly one message was given.
    load("a[bc]d¶");
    EXPECT_EQ(spec_item_dispatch(SPEC_MARKER), 0);
    EXPECT_EQ(alerts(), std::vector<int16_t>{SPEC_MSG_NO_CURSOR});
}

TEST_F(SpecCursor, EditSpecialItemInFrontOfAPlainLetterSaysSo) {
    alert_rec_install();
    load("ab^cd¶");
    // The cursor is in front of the letter c, so there is no item to choose a dialog for, and the
    // edit command ends in a message.
    EXPECT_EQ(spec_item_choice_at_cursor(), SPEC_NONE);
    EXPECT_EQ(spec_item_dispatch(SPEC_EDIT), 0);
    EXPECT_EQ(alerts(), std::vector<int16_t>{SPEC_MSG_NOTHING_TO_EDIT});
}

TEST_F(SpecCursor, FootnoteTextTakesNoItems) {
    alert_rec_install();
    load("ab^cd¶");
    // The flag is added to those the block already has; the cast is needed because the or gives an
    // int.
    mem_h_set_flags(first, static_cast<uint16_t>(mem_h_flags(first) | TB_FOOTNOTE));
    EXPECT_EQ(spec_item_dispatch(SPEC_MARKER), 0);
    EXPECT_EQ(alerts(), std::vector<int16_t>{SPEC_MSG_FOOTNOTE_TEXT});
}

TEST_F(SpecCursor, TheItemAtTheCursorChoosesTheDialog) {
    struct Case {
        uint8_t type;
        int16_t choice;
    };
    // The index types 0, 1 and 3 share one dialog. Type 8 has none, since its value comes from the
    // answer to an alert.
    const Case cases[] = {{0, SPEC_INDEX}, {1, SPEC_INDEX},  {3, SPEC_INDEX},       {4, SPEC_ANCHOR},
                          {7, SPEC_XREF},  {9, SPEC_MARKER}, {10, SPEC_NAMED_TEXT}, {8, SPEC_NONE}};
    for (const Case &c : cases) {
        // Loading afresh for each row keeps the item of the row before from standing at the
        // cursor.
        load("ab^cd¶");
        ASSERT_EQ(spec_insert_text(c.type, 0, "x", 0), 1);
        EXPECT_EQ(spec_item_choice_at_cursor(), c.choice) << "type " << int(c.type);
    }
}

TEST_F(SpecCursor, TheTwoChoiceItemHoldsTheAnswer) {
    // The recorder answers the alert with 2, which is stored as the character "1", followed by the
    // one reserved zero. Answer 3 is Cancel and leaves the text as loaded.
    alert_rec_install(2);
    load("ab^cd¶");
    EXPECT_EQ(spec_item_dispatch(SPEC_TWOCHOICE), 1);
    EXPECT_EQ(bytes_of(first), "ab" + item(8, "1", 1) + "cd\x19");
    alert_rec_install(3);
    load("ab^cd¶");
    EXPECT_EQ(spec_item_dispatch(SPEC_TWOCHOICE), 0) << "Cancel writes nothing";
    EXPECT_EQ(bytes_of(first), "abcd\x19");
}

} // namespace
