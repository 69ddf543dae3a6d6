// Entity references in the running program: the sample chapter's side text
// holds references to a table that pxlib writes here; a probe window,
// driven by the input script, reads what each reference shows after the
// chapter composed, after Update Entities and with evaluation off.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../src/entity.h"
#include "docfiles/chpdoc.h"
#include "edit/edit.h"
#include "lmwin/app.h"
#include "lmwin_here.h"
#include "model/chpfile.h"
#include "model/frame.h"
#include "model/mdlstate.h"
#include "model/page.h"
#include "model/paraindex.h"
#include "model/txtstream.h"
#include "px_writer.h"
#include "shell/lmmem.h"
#include "testenv/testkit.h"
#include "win/headless.h"
#include "win/windows.h"

namespace fs = std::filesystem;

namespace {

// Rows are lists of strings in this column order, so moving a column means moving the matching
// item in each row written with it. KIND steers how VALUE is read: 0 shows it as text, while the
// rows with 1 and 2 name a file.
const std::vector<PxColumn> kColumns = {{"NAME", pxfAlpha, 40},
                                        {"VALUE", pxfAlpha, 200},
                                        {"KIND", pxfShort, 2},
                                        {"FORMAT", pxfShort, 2},
                                        {"CITY", pxfAlpha, 30}};
// The length 10 is given because the bytes hold zeros; built from the bare literal, the string
// would end before the closing \x18 and the bracket.
const std::string kBlueBeg("\x18\xff\xff\x01\x04\x04\x00\x00\x18[", 10);
const std::string kBlueEnd("]\x18\xff\xff\xff\x7f\xff\x00\x00\x18", 10);

std::string bracketed(const std::string &text) {
    return kBlueBeg + text + kBlueEnd;
}

// What each reference item of the side text shows, by its reference text.
std::map<std::string, std::string> shown_values() {
    // Keyed by reference text, so two equal references fall into one entry and the later one wins.
    // The size of the map therefore counts distinct references, which the size checks in the tests
    // rely on.
    std::map<std::string, std::string> out;
    for (NEARPTR e = chp_file_list; e; e = chp_file_host(e)->next) {
        CHPFILEDESC *d = chp_file_desc(e);
        if (!d || !strcasestr(d->path, "SIDE.TXT"))
            continue;
        for (MEMHANDLE b = d->first_block; b; b = mem_h_next(b)) {
            uint8_t *t = mem_lock(b, 1);
            uint16_t len = mem_h_size(b);
            // An indexed block starts with a PARAINDEX ahead of its text. Scanning from 0 would
            // take index bytes for text, so the scan begins at text_start.
            uint16_t start = para_is_indexed(b) ? reinterpret_cast<PARAINDEX *>(t)->text_start : 0;
            for (uint16_t i = start; t && i < len; i++) {
                // The byte at i + 3 tells the kind of item and is counted in the item's length, so
                // a length below 1 means there is no kind byte to look at.
                if (t[i] != TXT_ITEM || txt_item_length(t, len, i) < 1 || t[i + 3] != ITEM_ENTITY_REF)
                    continue;
                int32_t l = txt_item_length(t, len, i), end = txt_item_end(t, len, i);
                // The length l covers the kind byte and the reference text. With l = 6 the text
                // field is the 5 bytes from i + 4, enough for "Acme" and a zero, and the value
                // starts at i + 9.
                std::string name(reinterpret_cast<char *>(t + i + 4), (size_t)(l - 1));
                // Cuts at the first zero byte; without one, find gives npos and substr keeps the
                // whole field.
                name = name.substr(0, name.find('\0'));
                // The value runs up to, but not including, the item's last byte at end - 1. With l
                // = 6 and the value "Leeds", that last byte is at i + 14.
                std::string tail(reinterpret_cast<char *>(t + i + 3 + l), (size_t)(end - 1 - (i + 3 + l)));
                out[name] = tail;
                // Together with the loop's i++ this goes on at end, so bytes inside the shown
                // value are not themselves taken for items.
                i = (uint16_t)(end - 1);
            }
            mem_lock(b, 0);
        }
    }
    return out;
}

// Shared by the probe window, which fills it while the program runs, and the test body, which
// reads it afterwards. Each command 1 appends one map to seen, so an index there follows the order
// of the command 1 lines in the script.
struct Probe {
    std::string db;
    std::vector<std::map<std::string, std::string>> seen;
    bool entity_on = false;
    bool cursor_set = false;
    int saved_as = -1;
} probe;

// A script line "command N" aimed at the probe window arrives as WM_COMMAND with wp equal to N.
// The procedure runs inside the program, so it can walk the chapter's lists directly.
LRESULT probe_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COMMAND && wp == 1) {
        probe.entity_on = ent_active() != 0;
        probe.seen.push_back(shown_values());
        return 0;
    }
    if (msg == WM_COMMAND && wp == 3) {
        // The text cursor at the start of the side text.
        side_set_mode(EDITMODE_TEXT, 1);
        for (NEARPTR e = chp_file_list; e; e = chp_file_host(e)->next) {
            CHPFILEDESC *d = chp_file_desc(e);
            if (!d || !strcasestr(d->path, "SIDE.TXT"))
                continue;
            // Looks through the frames of each page for one that shows the side text. The test on
            // text_sel.frame makes the first match win and also leaves a selection that is already
            // there alone.
            for (NEARPTR p = page_list; p; p = page_host(p)->next)
                for (NEARPTR f = page_first_frame(p); f; f = frame_host(f)->next)
                    if (frame_host(f)->file_entry == e && !g_model.text_sel.frame) {
                        MEMHANDLE b = d->first_block;
                        uint8_t *t = mem_lock(b, 1);
                        uint16_t start =
                            para_is_indexed(b) ? reinterpret_cast<PARAINDEX *>(t)->text_start : 0;
                        mem_lock(b, 0);
                        // Both ends of the selection are the same block and offset, which makes it
                        // an empty selection, that is, a cursor. The offset skips the paragraph
                        // index, as in shown_values.
                        g_model.text_sel = TEXTSEL{f, b, start, b, start};
                    }
        }
        probe.cursor_set = g_model.text_sel.frame != 0;
        return 0;
    }
    if (msg == WM_COMMAND && wp == 4) {
        // The chapter saved under a new name in another folder.
        probe.saved_as = chp_save("C:\\COPY\\NEWNAME.CHP");
        return 0;
    }
    if (msg == WM_COMMAND && wp == 2) {
        // The table changes under the chapter.
        px_write_table(probe.db, kColumns, {{"Acme", "Acme Holdings", "0", "0", "Hull"}});
        return 0;
    }
    return DefWindowProc(w, msg, wp, lp);
}

class Entities : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(home_.setup(), 0);
        fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home_.prog("SAMPLE"), fs::copy_options::recursive);
        for (const char *f : {"TAGTEXT.WLD", "ENTLINK.DLL"})
            fs::copy_file(std::string(MIRVO_DIST_DIR) + "/" + f, home_.prog(f));
        // The unnamed stream closes at the end of the statement, so the settings are on disk
        // before the program starts. The other files written this way depend on the same thing.
        std::ofstream(home_.prog("MIRVOLM.INI"))
            << "[Config]\r\nMlmDir=C:\\\r\nMlmTypesetDir=C:\\\r\n[Enable]\r\nEntity=1\r\n"
               "[Entity]\r\nExePath=C:\\\r\n";
        fs::create_directories(home_.prog("ENTTEMP"));
        // The value files: a tagged text with a bold word, and a copy that
        // the library hands over as a temporary file.
        std::ofstream(home_.prog("SAMPLE/NOTE.TXT"))
            << "@Side Text = Hello <B>bold<D> world\r\n\r\nline two\r\n";
        // The table has the chapter's base name and folder, SAMPLE.DB beside SAMPLE.CHP; the Save
        // As test expects the same pairing for the new name.
        probe.db = home_.prog("SAMPLE/SAMPLE.DB");
        // Note and Temp name the same file and differ only in KIND, so they must show the same
        // text. Nobody is left out on purpose, and Empty has a row but no value.
        ASSERT_TRUE(px_write_table(probe.db, kColumns,
                                   {{"Acme", "Acme Widgets", "0", "0", "Leeds"},
                                    {"Hold", "Acme Holdings", "0", "0", ""},
                                    {"Note", "C:\\SAMPLE\\NOTE.TXT", "1", "0", ""},
                                    {"Temp", "C:\\SAMPLE\\NOTE.TXT", "2", "0", ""},
                                    {"Empty", "", "0", "0", ""}}));
        // Eight references with different texts, one per case: plain value, named field, empty
        // argument, unknown name, empty value, the two file kinds and an unknown field.
        std::ofstream(home_.prog("SAMPLE/SIDE.TXT"))
            << "@Side Head = In a box\r\n\r\n@Side Text = A <$OAcme> B <$OAcme,CITY> C <$OAcme,> D "
               "<$ONobody> "
               "E <$OEmpty> F <$ONote> G <$OTemp> H <$OAcme,COLOUR>\r\n";
    }
    // A failed ASSERT here leaves only this helper, not the calling test, which is why the tests
    // assert on what the probe recorded before they use it.
    void run(const std::string &script_text) {
        std::string log;
        ASSERT_TRUE(lmwin_run_here(home_, "EntProbe", probe_proc, script_text, {"C:\\SAMPLE\\SAMPLE.CHP"}, &log));
        log_ = testkit::read_text(log);
    }
    LmwinHome home_;
    std::string log_;
};

TEST_F(Entities, ReferencesShowTheirValuesUpdateAndBracketWhenEvaluationIsOff) {
    // The value files load at an idle tick after composition met them.
    run("clock 300\nwindow class=EntProbe\ncommand 1\ncommand 2\n"
        "window class=LMWinMain\ncommand 183\nclock 300\n"
        "window class=EntProbe\ncommand 1\n"
        "window class=LMWinMain\ncommand 182\ncommand 183\nclock 300\n"
        "window class=EntProbe\ncommand 1\n"
        "window class=LMWinMain\nmenu \"File\" \"Exit\"\n");
    ASSERT_TRUE(probe.entity_on) << log_;
    // Must stop the test on a wrong count, because seen[1] and seen[2] are indexed below without a
    // range check.
    ASSERT_EQ(probe.seen.size(), 3u) << log_;
    // Looking up a missing key adds an empty string, so a reference that was not found fails as a
    // mismatch instead of crashing.
    auto &first = probe.seen[0];
    EXPECT_EQ(first["Acme"], "Acme Widgets");

    EXPECT_EQ(first["Acme,CITY"], "Leeds") << "the argument names a field";
    EXPECT_EQ(first["Acme,"], "Acme Widgets") << "an empty argument is the value";
    EXPECT_EQ(first["Nobody"], bracketed("Nobody"));
    EXPECT_EQ(first["Empty"], bracketed("Empty")) << "an empty value shows the reference";
    EXPECT_EQ(first["Acme,COLOUR"], bracketed("Acme,COLOUR"));
    // Text files come through the tagged-text filter: the bold word keeps
    // its attribute records, the paragraph end becomes a line break.
    const std::string &note = first["Note"];
    // The value starts with the paragraph's words; the "@Side Text = " tag of the file is not part
    // of it.
    EXPECT_EQ(note.substr(0, 6), "Hello ") << note;
    EXPECT_NE(note.find("bold"), std::string::npos);
    EXPECT_NE(note.find('\x18'), std::string::npos) << "attribute records of the file stay";
    EXPECT_NE(note.find("\rline two"), std::string::npos) << note;
    EXPECT_EQ(first["Temp"], note);
    EXPECT_TRUE(fs::exists(home_.prog("SAMPLE/NOTE.TXT"))) << "the file the table names stays";
    EXPECT_TRUE(fs::is_empty(home_.prog("ENTTEMP"))) << "the temporary copies are gone";
    // Update Entities evaluates again the references that have values.
    EXPECT_EQ(probe.seen[1]["Acme"], "Acme Holdings");
    EXPECT_EQ(probe.seen[1]["Acme,CITY"], "Hull");
    // With evaluation off every reference shows bracketed in colour 4.
    for (const auto &[name, shown] : probe.seen[2])
        EXPECT_EQ(shown, bracketed(name)) << name;
    // Without this count an empty map would pass the loop above.
    EXPECT_EQ(probe.seen[2].size(), 8u);
}

} // namespace

namespace {

TEST_F(Entities, WithoutTheTableEngineSetUpEntitySupportStaysOff) {
    // WIN.INI without [Paradox Engine] NetNamePath, as before the set-up.
    std::string ini = home_.dir() + "/win/WIN.INI", text = testkit::read_text(ini), kept;
    std::istringstream in(text);
    // getline drops only the "\n" and leaves any "\r", so adding "\n" back keeps the other lines
    // as they were. The rfind call with position 0 tests whether the line starts with the key.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("NetNamePath", 0) != 0)
            kept += line + "\n";
    // Stops the test if nothing was taken out of WIN.INI, since the run would then prove nothing.
    ASSERT_NE(kept, text);
    std::ofstream(ini) << kept;
    run("answer IDOK\nwindow class=EntProbe\ncommand 1\nwindow class=LMWinMain\nmenu \"File\" \"Exit\"\n");
    ASSERT_EQ(probe.seen.size(), 1u) << log_;
    EXPECT_FALSE(probe.entity_on);
    EXPECT_EQ(log_.find("entity library started"), std::string::npos) << log_;
    // The references keep their empty value areas.
    for (const auto &[name, shown] : probe.seen[0])
        EXPECT_EQ(shown, std::string(shown.size(), '\0')) << name;
}

} // namespace

namespace {

TEST_F(Entities, InsertEntityReferenceTakesTheDialogsTextAtTheCursor) {
    std::string side = testkit::read_text(home_.prog("SAMPLE/SIDE.TXT"));
    // Command 3 has to place the cursor before command 184 opens the dialog. The two fields,
    // "Acme" and "value", are joined with a comma into the reference "Acme,value".
    run("clock 300\nwindow class=EntProbe\ncommand 3\n"
        "window class=LMWinMain\ncommand 184\nwindow \"Entity Reference\"\nchar \"Acme\"\nkey TAB\n"
        "char \"value\"\nkey RETURN\n"
        "window class=EntProbe\ncommand 1\n"
        "window class=LMWinMain\nmenu \"File\" \"Exit\"\nanswer 2\n");
    ASSERT_TRUE(probe.cursor_set) << log_;
    ASSERT_EQ(probe.seen.size(), 1u) << log_;
    // The side text starts with eight distinct references, and "Acme,value" is a new key, so the
    // map grows to nine.
    EXPECT_EQ(probe.seen[0].size(), 9u) << "one reference more";
    EXPECT_EQ(probe.seen[0]["Acme,value"], "Acme Widgets")
        << "the new reference is evaluated as its page composes";
    EXPECT_EQ(testkit::read_text(home_.prog("SAMPLE/SIDE.TXT")), side) << "nothing is saved";
}

} // namespace

namespace {

TEST(EntityValue, TheBracketedReferenceIsCutToTheValueArea) {
    // The same bytes as kBlueBeg and kBlueEnd in decimal: 24 is 0x18 and 127 is 0x7f. The results
    // are compared with those strings, so the two forms must stay equal.
    const uint8_t beg[ENT_BLUE_BYTES] = {24, 255, 255, 1, 4, 4, 0, 0, 24, '['};
    const uint8_t end[ENT_BLUE_BYTES] = {']', 24, 255, 255, 255, 127, 255, 0, 0, 24};
    // Longer than the room between the brackets, so the text has to be cut. The code at index 3 is
    // dropped without leaving a gap, which is why only x's are expected in between.
    std::string text(150, 'x');
    text[3] = 26; // codes of the stream never come through
    uint8_t out[ENT_VALUE_AREA + 8];
    // The buffer has 8 bytes beyond the area, and the 0xEE fill shows whether the call wrote past
    // its end.
    memset(out, 0xEE, sizeof out);
    // Starts at 1 so that the 0 expected below can only come from the call.
    int file = 1;
    ENTRESULT r{};
    uint16_t n = ent_shown_value(text.c_str(), 1, ENT_ERR_NOT_FOUND, &r, beg, end, out, &file);
    ASSERT_EQ(n, ENT_VALUE_AREA);
    EXPECT_EQ(file, 0);
    EXPECT_EQ(std::string((char *)out, 10), kBlueBeg);
    EXPECT_EQ(std::string((char *)out + 10, ENT_VALUE_AREA - 20), std::string(ENT_VALUE_AREA - 20, 'x'));
    EXPECT_EQ(std::string((char *)out + ENT_VALUE_AREA - 10, 10), kBlueEnd) << "the closing part stays whole";
    EXPECT_EQ(out[ENT_VALUE_AREA], 0xEE) << "nothing past the value area";
    // A long value is cut to the area as well.
    memset(r.value, 'v', sizeof r.value - 1);
    r.value[sizeof r.value - 1] = 0;
    EXPECT_EQ(ent_shown_value("Long", 1, 0, &r, beg, end, out, &file), ENT_VALUE_AREA);
    // Only the kind changes; the same long value now gives a length of 0 and sets file.
    r.kind = 1;
    EXPECT_EQ(ent_shown_value("File", 1, 0, &r, beg, end, out, &file), 0);
    EXPECT_EQ(file, 1) << "a file value is loaded, not shown";
}

} // namespace

namespace {

TEST_F(Entities, SaveAsCopiesTheDatabaseBesideTheNewChapter) {
    fs::create_directories(home_.prog("COPY"));
    run("clock 300\nwindow class=EntProbe\ncommand 4\n"
        "window class=LMWinMain\nmenu \"File\" \"Exit\"\nanswer 2\n");
    ASSERT_EQ(probe.saved_as, 1) << log_;
    auto rows = px_read_names(home_.prog("COPY/NEWNAME.DB"));
    // Five is the number of rows SetUp writes.
    ASSERT_EQ(rows.size(), 5u) << "the database follows the chapter";
    EXPECT_EQ(rows[0], std::make_pair(std::string("Acme"), std::string("Acme Widgets")));
    EXPECT_EQ(px_read_names(probe.db).size(), 5u) << "the old one stays";
}

} // namespace
