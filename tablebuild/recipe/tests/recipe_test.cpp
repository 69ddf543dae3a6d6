// The recipe store, recipe files with the system dictionary, the snapshot
// of the definition dialogs, the sort-order file and the message texts.
#include "ctpwin/ctpwin.h"
#include "dbase/dbfcmd.h"
#include "dos/dos.h"
#include "rcv/host.h"
#include "rcv/rcpfile.h"
#include "rcv/recipe.h"
#include "rcv/sortorder.h"

#include "testkit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using dbtest::dos_path;

// Exercises the recipe store, recipe files, the sort-order file, error texts and the progress bar
// against a host whose callbacks only record what they are given. The fixture gives a test a
// temporary folder, empty message lists and a reset recipe, and takes the host away afterwards.
// Message boxes land in two file-wide lists, text and caption at the same index, so a test that
// provokes several rounds of messages clears them in between. The sort-order fixture builds on the
// recipe one because the file's name and startup text live in recipe items.
std::vector<std::string> boxes;
std::vector<std::string> captions;

// Answers IDOK at once, so the code under test runs on without waiting. A missing caption is
// recorded as "".
int record_box(HWND, const char *text, const char *caption, UINT) {
    boxes.push_back(text);
    captions.push_back(caption != nullptr ? caption : "");
    return IDOK;
}

class RcvRecipe : public ::testing::Test {
  protected:
    dbtest::TempDir dir;
    void SetUp() override {
        boxes.clear();
        captions.clear();
        RCVHOST host = {};
        host.message_box = record_box;
        RcvSetHost(&host);
        RcvSetProgramDir(MIRVO_DIST_DIR);
        CtpRegister();
        CtpStartEngine(6, 22, 4);
        // Comes after the host is set, because RcpReset asks the host for read_prefs. The host
        // here leaves it null, so the store is emptied by its own calls.
        RcpReset();
    }
    void TearDown() override { RcvSetHost(nullptr); }

    // Takes a plain file name and returns the DOS path, the form the recipe calls are given.
    std::string write(const std::string &name, const std::string &text) {
        dbtest::write_bytes(dir.file(name), std::vector<uint8_t>(text.begin(), text.end()));
        return dos_path(dir.file(name));
    }
    std::string read(const std::string &name) {
        std::vector<uint8_t> b = dbtest::read_bytes(dir.file(name));
        return std::string(b.begin(), b.end());
    }
    // A recipe of n fields named A, B, C ...
    void fields(int n) {
        // Counts up from 0, since RcpMakeField raises the last index by one per new field.
        for (int i = 0; i < n; ++i)
            RcpSetFieldItemAt(int16_t(i), FI_NAME, std::string(1, char('A' + i)).c_str());
    }
    // Puts a dot after each name, so a blank field shows as a lone dot: ".A.B.C." is four fields,
    // the first one blank.
    std::string names() {
        std::string s;
        for (int16_t i = 0; i <= RcpLastFieldIndex(); ++i)
            s += std::string(RcpFieldItemOf(i, FI_NAME)) + ".";
        return s;
    }
};

// ---- The store ----

TEST_F(RcvRecipe, FreshRecipe) {
    // The last index is 0 for no fields and for one field alike; RcpHasFields tells them apart by
    // the name.
    EXPECT_EQ(RcpLastFieldIndex(), 0);
    EXPECT_EQ(RcpHasFields(), 0);
    EXPECT_STREQ(RcpItem(RI_RECIPEKIND), "CONVERT");
    EXPECT_EQ(rcp_recipe.untitled, 1);
    EXPECT_EQ(rcp_recipe.changed, 0);
    // The first field made fills field 0.
    RcpSetFieldItemAt(0, FI_NAME, "FIRST");
    EXPECT_EQ(RcpLastFieldIndex(), 0);
    EXPECT_EQ(RcpHasFields(), 1);
    EXPECT_EQ(RcpFieldExists("FIRST"), 1);
    EXPECT_EQ(RcpFieldExists("first"), 0);
}

TEST_F(RcvRecipe, InsertAndDelete) {
    fields(3);
    // A, B and C move up one place and the blank field at 0 becomes current.
    ASSERT_EQ(RcpInsertField(0), 1);
    EXPECT_EQ(names(), ".A.B.C.");
    EXPECT_EQ(RcpCurrentField(), 0);

    RcpDeleteField(0);
    EXPECT_EQ(names(), "A.B.C.");
    RcpDeleteField(2);
    EXPECT_EQ(names(), "A.B.");
    // Field 2 was deleted and the last index is now 1, so the current field is pulled back to 1.
    EXPECT_EQ(RcpCurrentField(), 1);
    EXPECT_STREQ(RcpFieldItemOf(RCP_SCRATCH, FI_NAME), "C"); // deletion keeps a copy

    // The first call removes A and moves B down; the second blanks B, the sole field left, and the
    // index stays at 0.
    RcpDeleteField(0);
    RcpDeleteField(0);
    EXPECT_EQ(RcpLastFieldIndex(), 0);
    EXPECT_EQ(RcpHasFields(), 0);

    RcpClearFields();
    // Fills indexes 0 to 127, the full 128 fields, so both inserting and making one more must be
    // refused.
    fields(RCP_MAXFIELDS);
    EXPECT_EQ(RcpLastFieldIndex(), 127);
    EXPECT_EQ(RcpInsertField(5), 0); // no room for a 129th field
    EXPECT_EQ(RcpMakeField(128), 0);
}

TEST_F(RcvRecipe, ChangedFlag) {
    RcpSetItem(RI_IMPORT, "C:\\A.TXT");
    EXPECT_EQ(rcp_recipe.changed, 1);
    rcp_recipe.changed = 0;
    // The same text again is no change, so the flag cleared above stays 0.
    RcpSetItem(RI_IMPORT, "C:\\A.TXT");
    EXPECT_EQ(rcp_recipe.changed, 0);
    rcp_recipe.splash = 1;
    RcpSetItem(RI_IMPORT, "C:\\B.TXT");
    EXPECT_EQ(rcp_recipe.changed, 0);
    // Put back by hand: RcpReset does not touch splash, and the flag would silence change marking
    // in later tests.
    rcp_recipe.splash = 0;
    RcpSetFieldItemAt(0, FI_NAME, "X");
    EXPECT_EQ(rcp_recipe.changed, 1);

    // Room for three characters and the terminator.
    char cut[4];
    RcpGetItem(RI_IMPORT, cut, sizeof cut);
    EXPECT_STREQ(cut, "C:\\");
}

TEST_F(RcvRecipe, PruneDictionaries) {
    for (int k = 0; k <= 8; ++k)
        RcpSetItem(int16_t(RI_DICT0 + k), ("DICT" + std::to_string(k)).c_str());
    fields(2);
    // The three references use different items and both fields, so the search has to cover the
    // whole list of items and not stop at field 0. Dictionaries 1, 3, 4, 6 and 8 are named nowhere
    // and must go.
    RcpSetFieldItemAt(0, 15, "2");
    RcpSetFieldItemAt(1, 32, "5");
    RcpSetFieldItemAt(1, 14, "7");
    RcpPruneDicts();
    // Number 0 stays while any field has an empty dictionary item.
    const char *expect[] = {"DICT0", "", "DICT2", "", "", "DICT5", "", "DICT7", ""};
    for (int k = 0; k <= 8; ++k)
        EXPECT_STREQ(RcpItem(int16_t(RI_DICT0 + k)), expect[k]) << k;
}

// ---- Recipe files ----

TEST_F(RcvRecipe, SaveAndLoadRoundTrip) {
    RcpSetItem(RI_IMPORT, "Z:\\DATA\\IN.CDF");
    RcpSetItem(RI_KIND, "2 1 Custom Delimited");
    // A tab must survive as a value, although control characters inside a key are skipped on
    // loading.
    RcpSetItem(RI_DELIM, "\t");
    RcpSetItem(RI_OUTPUT, "Z:\\DATA\\OUT.DBF");
    RcpSetItem(RI_SKIP, "128");
    // The longest text that loading keeps whole; LongTextsAreCut covers what lies beyond it.
    RcpSetItem(250, std::string(RCP_MAXTEXT, 'v').c_str());
    fields(3);
    RcpSetFieldItemAt(1, FI_TYPE, "N");
    RcpSetFieldItemAt(1, FI_WIDTH, "12");
    RcpSetFieldItemAt(1, FI_DECIMALS, "2");
    RcpSetFieldItemAt(2, 34, "last item");
    RcpSetFieldItemAt(2, 33, "two\r\nlines"); // a line break in a text does not split the line
    std::string path = dos_path(dir.file("ROUND.RCP"));
    ASSERT_EQ(RcpSave(nullptr, path.c_str()), 1);
    EXPECT_EQ(rcp_recipe.changed, 0);
    EXPECT_TRUE(boxes.empty());

    std::string text = read("ROUND.RCP");
    // rfind with position 0 tests that the file starts with this text. It stops at the stamp,
    // whose value depends on the clock.
    EXPECT_EQ(
        text.rfind("IMPORTFILE:Z:\\DATA\\IN.CDF\r\nIMPORTKIND:2 1 Custom Delimited\r\nKIND:CONVERT\r\nSTAMP:",
                   0),
        0u)
        << text;
    // Pins the order of the lines as well: type and width come before the name. Field 1 has just a
    // name line, so its empty items are not written. Field numbers in the file count from 1, so
    // index 1 is F2.
    EXPECT_NE(
        text.find(
            "\r\nDELIMITER:\t\r\nF1_NAME:A\r\nF2_TYPE:N\r\nF2_WIDTH:12\r\nF2_NAME:B\r\nF2_DECIMALS:2\r\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("\r\nF3_ITEM34:last item\r\n"), std::string::npos);
    // No work file is left beside it.
    EXPECT_FALSE(std::filesystem::exists(dir.file("ROUND.$CP")));

    // Copied into a string, because the store's own text is overwritten by the reset and the load.
    std::string stamp = RcpItem(RI_STAMP);
    // The length of a stamp such as "Mon Dec 21 14:05:09 2026".
    EXPECT_EQ(stamp.size(), 24u);
    // Empties the store first, so that what is checked below can come just from the file.
    RcpReset();
    ASSERT_EQ(RcpLoad(nullptr, path.c_str()), 1) << (boxes.empty() ? "" : boxes[0]);
    EXPECT_EQ(rcp_recipe.changed, 0);
    EXPECT_EQ(rcp_recipe.untitled, 0);
    EXPECT_STREQ(RcpItem(RI_DELIM), "\t");
    EXPECT_STREQ(RcpItem(RI_KIND), "2 1 Custom Delimited");
    EXPECT_STREQ(RcpItem(RI_SKIP), "128");
    EXPECT_EQ(std::string(RcpItem(250)), std::string(RCP_MAXTEXT, 'v'));
    EXPECT_EQ(RcpItem(RI_STAMP), stamp);
    EXPECT_EQ(names(), "A.B.C.");
    EXPECT_STREQ(RcpFieldItemOf(1, FI_DECIMALS), "2");
    EXPECT_STREQ(RcpFieldItemOf(2, 34), "last item");
    // The line break is dropped on the way through the file and both halves stay joined.
    EXPECT_STREQ(RcpFieldItemOf(2, 33), "twolines");
}

TEST_F(RcvRecipe, LoadingLines) {
    // The least a recipe needs to be accepted. Most refused cases add one bad line to it, so that
    // line alone is the cause.
    std::string good = "STAMP:Mon Dec 21 14:05:09 2026\r\nKIND:CONVERT\r\n";
    struct {
        const char *label;
        std::string text;
        int loaded;
        const char *message; // after the path
        // Checked after refused loads too. Without a stamp the import text is still there, which
        // shows that the lines are read before the recipe is turned down.
        const char *import;  // item 205 afterwards
        const char *names;
    } cases[] = {
        {"comment, recipe item and field item",
         good + "COMMENT:anything\r\nIMPORTFILE:C:\\IN.TXT\r\nF1_NAME:ONE\r\n", 1, "", "C:\\IN.TXT", "ONE."},
        {"an empty line ends nothing", good + "\r\n\r\nIMPORTFILE:C:\\IN.TXT\nF1_NAME:ONE\n\nF2_NAME:TWO\n",
         1, "", "C:\\IN.TXT", "ONE.TWO."},
        {"fields in between are made empty", good + "F1_NAME:ONE\r\nF3_NAME:THREE\r\n", 1, "", "",
         "ONE..THREE."},
        {"tabs and control characters in the key",
         good + "IMPORT\x01"
                "FILE:C:\\X\r\n",
         1, "", "C:\\X", "."},
        {"unknown key word", good + "NOSUCHWORD:1\r\n", 0, " is not a valid recipe", "", "."},
        {"field number 0", good + "F0_NAME:X\r\n", 0, " is not a valid recipe", "", "."},
        {"field number 129", good + "F129_NAME:X\r\n", 0, " is not a valid recipe", "", "."},
        {"recipe item with a field number", good + "F1IMPORTFILE:X\r\n", 0, " is not a valid recipe", "",
         "."},
        {"a line without a colon", good + "IMPORTFILE\r\n", 0, " is not a valid recipe", "", "."},
        {"a key of 80 characters", good + std::string(80, 'K') + ":x\r\n", 0, " is not a valid recipe", "",
         "."},
        {"no time stamp", "KIND:CONVERT\r\nIMPORTFILE:C:\\IN.TXT\r\n", 0, " is not a valid recipe",
         "C:\\IN.TXT", "."},
        {"another program's recipe", "STAMP:Mon Dec 21 14:05:09 2026\r\nKIND:MERGE\r\n", 0,
         " is not a valid RCV recipe", "", "."},
    };
    // There is no reset between cases, so a load must itself clear what the case before left: the
    // second case's two fields have to be gone in the third.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        boxes.clear();
        captions.clear();
        std::string path = write("LINES.RCP", c.text);
        EXPECT_EQ(RcpLoad(nullptr, path.c_str()), c.loaded);
        if (c.loaded) {
            // The message is built just when the check fails, so boxes[0] is not read from an
            // empty list.
            EXPECT_TRUE(boxes.empty()) << boxes[0];
        } else {
            // Stops the test here if no box came up, before boxes[0] and captions[0] are read.
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], path + c.message);
            EXPECT_EQ(captions[0], "Load Recipe");
        }
        EXPECT_STREQ(RcpItem(RI_IMPORT), c.import);
        EXPECT_EQ(names(), c.names);
        // Must be 0 after a refused load as well, or later edits would no longer raise the changed
        // flag.
        EXPECT_EQ(rcp_recipe.loading, 0);
    }
}

TEST_F(RcvRecipe, LongTextsAreCut) {
    std::string path =
        write("LONG.RCP", "STAMP:x\r\nKIND:CONVERT\r\nIMPORTFILE:" + std::string(600, 'p') + "\r\n");
    // The load succeeds with the text cut, and the stamp "x" shows that a stamp need not look like
    // a date.
    ASSERT_EQ(RcpLoad(nullptr, path.c_str()), 1);
    EXPECT_EQ(std::string(RcpItem(RI_IMPORT)), std::string(RCP_MAXTEXT, 'p'));
}

TEST_F(RcvRecipe, FailedSaveKeepsTheOldFile) {
    std::string path = write("KEEP.RCP", "old recipe\r\n");
    // The work file cannot be made: a folder stands in its place.
    std::filesystem::create_directory(dir.file("KEEP.$CP"));
    fields(1);
    // Saving goes through the work file first, so failing to make it leaves the old recipe as it
    // was.
    EXPECT_EQ(RcpSave(nullptr, path.c_str()), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Error encountered opening file:\n", 0), 0u) << boxes[0];
    EXPECT_EQ(captions[0], "Save");
    EXPECT_EQ(read("KEEP.RCP"), "old recipe\r\n");
    // Naming a field raised the flag, and a failed save must not clear it, since the edits are
    // still unsaved.
    EXPECT_EQ(rcp_recipe.changed, 1);
}

TEST_F(RcvRecipe, MissingDictionaryIsAMessage) {
    // The temporary folder holds no dictionary, so loading and saving both fail. The first message
    // differs by one digit between the two.
    RcvSetProgramDir(dir.path.c_str());
    std::string path = write("ANY.RCP", "STAMP:x\r\nKIND:CONVERT\r\n");
    EXPECT_EQ(RcpLoad(nullptr, path.c_str()), 0);
    EXPECT_EQ(boxes, (std::vector<std::string>{"Failed to open dictionary RCV_SYS1",
                                               "Error encountered opening dictionary:\nRCV_SYS"}));
    boxes.clear();
    EXPECT_EQ(RcpSave(nullptr, path.c_str()), 0);
    EXPECT_EQ(boxes, (std::vector<std::string>{"Failed to open dictionary RCV_SYS2",
                                               "Error encountered opening dictionary:\nRCV_SYS"}));
    // The failed save came after the file was written by the test, and its contents are still the
    // same.
    EXPECT_EQ(read("ANY.RCP"), "STAMP:x\r\nKIND:CONVERT\r\n");
}

TEST_F(RcvRecipe, SnapshotRestoresTheRecipe) {
    fields(2);
    rcp_recipe.changed = 1;
    rcp_recipe.untitled = 1;
    char name[OFS_MAXPATHNAME];
    ASSERT_EQ(RcpTempName(nullptr, name, sizeof name), 1);
    // Taking a snapshot is not a save: unlike RcpSave it leaves the changed flag raised.
    EXPECT_EQ(rcp_recipe.changed, 1);
    // Adds a third field and removes the first, so the store holds B and NEW and differs from the
    // snapshot in both count and order.
    RcpSetFieldItemAt(2, FI_NAME, "NEW");
    RcpDeleteField(0);
    ASSERT_EQ(RcpOpenFile(nullptr, name), 1);
    EXPECT_EQ(names(), "A.B.");
    // Both flags return as they were when the snapshot was taken, whereas loading a recipe file
    // sets them to 0.
    EXPECT_EQ(rcp_recipe.changed, 1);
    EXPECT_EQ(rcp_recipe.untitled, 1);
    char linux_path[512];
    EXPECT_NE(dos_to_linux(name, 1, linux_path, sizeof linux_path), 0); // the snapshot is gone
}

// ---- The sort-order file ----

class RcvSortOrder : public RcvRecipe {
  protected:
    void read_sort(const std::string &text) {
        // The reader joins the program directory and a name, and takes ANSI.SRT because the reset
        // recipe has no sort file set. A failed ASSERT leaves this helper, but the calling test
        // goes on.
        RcvSetProgramDir(dos_path(dir.path).c_str());
        write("ANSI.SRT", text);
        ASSERT_EQ(SrtReadSortFile(), 1);
    }
    std::string upper(const char *text) {
        std::string s = text;
        SrtUpper(s.data());
        return s;
    }
};

TEST_F(RcvSortOrder, AnsiDefaultsMakeOnlyAsciiLetters) {
    read_sort("[ANSI DEFAULTS]\r\n");
    for (int c = 0; c < 256; ++c) {
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        EXPECT_EQ(srt_case[c].cls == SRT_LETTER, letter) << c;
    }
    EXPECT_EQ(srt_case['5'].cls, SRT_DIGIT);
    EXPECT_EQ(srt_case['.'].cls, SRT_DIGIT);
    EXPECT_EQ(srt_case[' '].cls, SRT_BLANK);
    // 0xE9 has a capital in the table but is not classed as a letter, so it stays.
    EXPECT_EQ(upper("abc\xe9"), "ABC\xe9");
}

TEST_F(RcvSortOrder, MissingFileGivesTheAnsiCaseTable) {
    RcvSetProgramDir(dos_path(dir.path).c_str());
    ASSERT_EQ(SrtReadSortFile(), 1);
    // A missing file is reported once, yet the read returns 1 and the fallback table is in place.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(captions[0], "Load Filter");
    EXPECT_EQ(srt_case[0xE9].cls, SRT_LETTER);
    EXPECT_EQ(upper("caf\xe9"), "CAF\xc9");
}

// The program directory holds the file: a search reads it without a file
// error and gets the ANSI case table, as without one.
TEST_F(RcvSortOrder, TheInstalledFileReadsWithoutAFileErrorAndGivesTheAnsiCaseTable) {
    RcvSetProgramDir(dos_path(MIRVO_DIST_DIR).c_str());
    ASSERT_EQ(SrtReadSortFile(), 1);
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0]);
    EXPECT_EQ(srt_case[0xE9].cls, SRT_LETTER);
    EXPECT_EQ(upper("caf\xe9"), "CAF\xc9");
    // The startup item is written on each read, so a file without startup lines leaves it empty.
    EXPECT_STREQ(RcpItem(RI_STARTUP), "");
}

TEST_F(RcvSortOrder, AlphaCodesAndOtherSections) {
    // "reset" has no meaning of its own: a line under [ASCII DEFAULTS] is what builds that table,
    // and the alpha codes are then added to it. 0xE9 stands under the weights, so it stays no
    // letter.
    read_sort("[ASCII DEFAULTS]\r\nreset\r\n[ALPHA CODES]\r\n\xe5\xe4\xf6\r\n[ALPHA WEIGHTS]\r\n\xe9\r\n"
              "[STARTUP]\r\nfirst \r\nsecond\r\n[CLOSEDOWN]\r\nbye\r\n");
    EXPECT_EQ(srt_case[0xE5].cls, SRT_LETTER);
    EXPECT_EQ(srt_case[0xE9].cls, SRT_OTHER);
    EXPECT_EQ(upper("\xe5\xe4\xf6x"), "\xc5\xc4\xd6X");
    // Lines are joined without a separator; the blank comes from the end of "first ".
    EXPECT_STREQ(RcpItem(RI_STARTUP), "first second");
    EXPECT_STREQ(SrtCloseDownText(), "bye");
    EXPECT_STREQ(RcpItem(RI_RECLEN), ""); // the record length is not touched
}

TEST_F(RcvSortOrder, FilesSectionSetsTheAnsiFlag) {
    struct {
        const char *line;
        bool ansi;
    } cases[] = {
        {"DATABASEANSI", true}, {"DATABASE ANSI", false}, {"DATABASEOEM", false}, {"OTHER=ANSI", true}};
    // Reading back through the table-is-ANSI flag: 0xE9 stays when the flag is set.
    dbtest::TempDir tables;
    std::string table = dos_path(tables.file("T.DBF"));
    ASSERT_EQ(DbfCommand(nullptr, DBF_CREATE, 0, LPARAM(table.c_str())), 1);
    DbfCommand(nullptr, DBF_ADDFLD, 0, LPARAM("A"));
    DbfCommand(nullptr, DBF_SETTYPE, 0, LPARAM("C"));
    DbfCommand(nullptr, DBF_SETLEN, 0, LPARAM("1"));
    DbfCommand(nullptr, DBF_WRITEFLDS, 0, 0);
    DbfCommand(nullptr, DBF_FINISH, 0, 0);
    ASSERT_EQ(DbfCommand(nullptr, DBF_OPEN, 0, LPARAM(table.c_str())), 1);
    // Stored once and read back in each case below. The byte returns as 0x82 while the flag is set
    // and is converted while it is not.
    DbfCommand(nullptr, DBF_PUTFLD, 0, LPARAM("\x82"));
    // Carries the flag from case to case, so the order of the table matters: the last line follows
    // "DATABASEOEM" and must find the flag cleared.
    bool previous = false;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        // "OTHER=ANSI" changes nothing: the flag stays as the line before left it.
        bool expect = std::string(c.line).rfind("DATABASE", 0) == 0 ? c.ansi : previous;
        read_sort(std::string("[FILES]\r\n") + c.line + "\r\n");
        char out[8];
        DbfCommand(nullptr, DBF_GETFLD, 0, LPARAM(out));
        EXPECT_EQ(out[0] == '\x82', expect);
        previous = expect;
    }
    DbfCommand(nullptr, DBF_CLOSE, 0, 0);
    // The flag outlives the table and the test, so it is put back for those that follow.
    DbfSetAnsi(FALSE);
}

// ---- Message texts ----

TEST(RcvMessages, DosErrorTexts) {
    // Code 5 stands for codes without a text of their own, which show their number instead.
    struct {
        int code;
        const char *text;
    } cases[] = {
        {2, "No such file or directory"}, {5, "DOS Error #5"}, {13, "Access denied"}, {28, "Disk full"}};
    for (const auto &c : cases) {
        char text[64];
        DlgDosErrorText(c.code, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
    // Cleared by hand, since this test does not use the fixture and boxes may hold earlier
    // messages.
    boxes.clear();
    RCVHOST host = {};
    host.message_box = record_box;
    RcvSetHost(&host);
    OFSTRUCT of = {};
    // The code picks the last part of the message, set off from the path by an empty line.
    of.nErrCode = 2;
    snprintf(of.szPathName, sizeof of.szPathName, "C:\\NONE.TXT");
    DlgFileError(nullptr, nullptr, RCV_TEXT_OPENFILE, &of);
    EXPECT_EQ(boxes, std::vector<std::string>{
                         "Error encountered opening file:\nC:\\NONE.TXT\n\nNo such file or directory"});
    RcvSetHost(nullptr);
}

} // namespace

namespace {

int bar_pixels = 0;
int bar_pumps = 0;
int bar_open(HWND, const char *, const char *, uint32_t) {
    // The width in pixels that the bar fills at full progress.
    return 100;
}
// Keeps the latest width rather than a sum, while the calls are counted.
void bar_pump(int pixels) {
    bar_pixels = pixels;
    ++bar_pumps;
}

// The bar of a 100-pixel percent box grows one pixel per share of what
// remains; every step pumps one message.
TEST(RcvProgress, BarGrowsByItsShare) {
    struct {
        uint32_t total;
        int steps;
        // The share is 100 * steps / total: 10 of 50 gives 20 pixels, 5000 of 10000 about 50. The
        // ranges leave a pixel or so for rounding when a step is worth less than one pixel.
        int min_pixels, max_pixels;
    } cases[] = {{50, 10, 20, 20},
                 {50, 50, 100, 100},
                 {10000, 100, 1, 2},
                 {10000, 5000, 49, 51},
                 {10000, 10000, 99, 100}};
    RCVHOST host = {};
    host.progress_open = bar_open;
    host.progress_pump = bar_pump;
    RcvSetHost(&host);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.total) + " " + std::to_string(c.steps));
        bar_pixels = bar_pumps = 0;
        PrgOpenPercent(nullptr, "Converting CDF File", "C:\\IN.CDF", 1, c.total);
        for (int i = 0; i < c.steps; ++i)
            EXPECT_EQ(PrgStep(), 0);
        EXPECT_GE(bar_pixels, c.min_pixels);
        EXPECT_LE(bar_pixels, c.max_pixels);
        // Checked before the abort, so the extra step below does not count.
        EXPECT_EQ(bar_pumps, c.steps);
        PrgSetAbort();
        // Once an abort is set, the next step returns 1, which tells the caller to stop.
        EXPECT_EQ(PrgStep(), 1);
        PrgClose();
    }
    RcvSetHost(nullptr);
}

} // namespace
