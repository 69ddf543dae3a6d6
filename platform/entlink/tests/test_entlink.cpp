// The entity library loaded from the program directory, over tables that
// pxlib writes here on its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dos/dos.h"
#include "entlink/entlink.h"
#include "px_writer.h"
#include "testenv/testkit.h"
#include "win/headless.h"
#include "win/windows.h"

namespace fs = std::filesystem;

namespace {

// Checks the entity library from outside, through the functions it exports. The fixture gives each
// test a scratch folder, an ini file and an open context; a test then writes a table with
// px_writer.h, calls the library and looks at the answer or reads the table back. These columns
// are the common table layout: the four fields the library works with, and CITY and PRICE as extra
// fields for lookups by name and for checking that a write keeps them.
const std::vector<PxColumn> kColumns = {{"NAME", pxfAlpha, 40}, {"VALUE", pxfAlpha, 200},
                                        {"KIND", pxfShort, 2},  {"FORMAT", pxfShort, 2},
                                        {"CITY", pxfAlpha, 30}, {"PRICE", pxfNumber, 8}};

// Loads the library by its file and takes its functions by name, as a host would. Paths handed to
// the library go through dos() first.
class EntLink : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place, so this must be a writable array.
        char t[] = "/tmp/entlinkXXXXXX";
        dir_ = mkdtemp(t);
        fs::create_directories(dir_ + "/win");
        fs::create_directories(dir_ + "/exe");
        // Set before the library is loaded, so that the Windows folder already lies inside the
        // scratch folder.
        setenv("MIRVO_WINDIR", (dir_ + "/win").c_str(), 1);
        lib_ = LoadLibrary(MIRVO_DIST_DIR "/ENTLINK.DLL");
        ASSERT_GE((uintptr_t)lib_, (uintptr_t)HINSTANCE_ERROR);
        init_ = (ENTINITPROC)GetProcAddress(lib_, "EntLinkInit");
        exit_ = (ENTEXITPROC)GetProcAddress(lib_, "EntLinkExit");
        eval_ = (ENTEVALPROC)GetProcAddress(lib_, "EntLinkEvaluate");
        define_ = (ENTDEFINEPROC)GetProcAddress(lib_, "EntLinkDefine");
        merge_ = (ENTMERGEPROC)GetProcAddress(lib_, "EntLinkMergeFile");
        ASSERT_TRUE(init_ && exit_ && eval_ && define_ && merge_);
        ini_ = dir_ + "/MIRVOLM.INI";
        // With ExePath set and no temporary folder named, copies must land in ENTTEMP under exe.
        // The stream is a temporary, so the file is closed before init_ reads its name.
        std::ofstream(ini_) << "[Entity]\nExePath=" << dos(dir_ + "/exe") << "\n";
        ASSERT_EQ(init_(nullptr, "Lumatra", dos(ini_).c_str(), nullptr, &context_), 0);
    }
    void TearDown() override {
        // googletest runs TearDown even when an assertion in SetUp failed, so the pointers may
        // still be null. Exit comes before FreeLibrary because its code lives in the library.
        if (exit_)
            exit_(context_);
        if (lib_)
            FreeLibrary(lib_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Gives the DOS form of a Linux path and, as a side effect, creates an empty file if nothing
    // is there. Tests that need an absent file must remove it afterwards or alter the name.
    static std::string dos(const std::string &linux_path) {
        char out[260] = {0};
        if (!fs::exists(linux_path))
            std::ofstream(linux_path).close();
        dos_from_linux(linux_path.c_str(), out, sizeof out);
        return out;
    }
    int16_t eval(const std::string &db, const char *name, const char *arg, ENTRESULT *r) {
        return eval_(context_, dos(db).c_str(), name, arg, r);
    }

    std::string dir_, ini_;
    HINSTANCE lib_ = nullptr;
    ENTINITPROC init_ = nullptr;
    ENTEXITPROC exit_ = nullptr;
    ENTEVALPROC eval_ = nullptr;
    ENTDEFINEPROC define_ = nullptr;
    ENTMERGEPROC merge_ = nullptr;
    uint32_t context_ = 0;
};

// Covers lookup without regard to case, fields named by the argument, and a number field shown as
// text ("12.5"). The row Bolt has null KIND and FORMAT, which must count as 0.
TEST_F(EntLink, ValuesAndNamedFieldsOfRowsThatPxlibWrote) {
    std::string db = dir_ + "/BOOK.DB";
    ASSERT_TRUE(px_write_table(db, kColumns,
                               {{"Acme", "Acme Widgets Ltd.", "0", "0", "Leeds", "12.5"},
                                {"Bolt", "Bolt & Sons", "", "", "York", ""}}));
    struct Case {
        const char *name, *arg;
        int16_t answer;
        const char *value;
    } cases[] = {
        {"Acme", "", 0, "Acme Widgets Ltd."},
        {"ACME", nullptr, 0, "Acme Widgets Ltd."},
        {"Acme", "CITY", 0, "Leeds"},
        {"acme", "price", 0, "12.5"},
        {"Bolt", "", 0, "Bolt & Sons"},
        {"Acme", "COLOUR", ENT_ERR_NOT_FOUND, ""},
        {"Nobody", "", ENT_ERR_NOT_FOUND, ""},
        {"", "", ENT_ERR_NOT_FOUND, ""},
        // Names are compared as values, never read as a query.
        {"Acme' OR '1'='1", "", ENT_ERR_NOT_FOUND, ""},
        {"*", "", ENT_ERR_NOT_FOUND, ""},
    };
    for (const Case &c : cases) {
        ENTRESULT r;
        EXPECT_EQ(eval(db, c.name, c.arg, &r), c.answer) << c.name << "," << (c.arg ? c.arg : "");
        // Checked for the failing cases too: a failed lookup must leave the value empty.
        EXPECT_STREQ(r.value, c.value) << c.name;
        EXPECT_EQ(r.kind, 0);
    }
    ENTRESULT r;
    // dos() has created this file, so what is refused here is an empty file that is no table.
    EXPECT_EQ(eval(dir_ + "/NONE.DB", "Acme", "", &r), ENT_ERR_NO_TABLE);
    EXPECT_EQ(eval_(context_ + 1, dos(db).c_str(), "Acme", "", &r), ENT_ERR_ARGS) << "a foreign context";
}

// The same note is reached with KIND 1, which answers its own path, and with KIND 2, which answers
// the path of a copy.
TEST_F(EntLink, FileValuesAndTemporaryCopies) {
    std::string text = dir_ + "/NOTE.TXT";
    std::ofstream(text) << "@BODY = a note\r\n";
    std::string db = dir_ + "/FILES.DB";
    // In the row Gone, dos() creates "none" and the added X turns the path into "noneX", which
    // does not exist.
    ASSERT_TRUE(px_write_table(db, kColumns,
                               {{"Note", dos(text), "1", "3", "", ""},
                                {"Temp", dos(text), "2", "3", "", ""},
                                {"Gone", dos(dir_ + "/none") + "X", "2", "3", "", ""}}));
    ENTRESULT r;
    ASSERT_EQ(eval(db, "Note", "", &r), 0);
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(r.format, 3);
    EXPECT_EQ(std::string(r.value), dos(text));
    ASSERT_EQ(eval(db, "Temp", "", &r), 0);
    EXPECT_EQ(r.kind, 2);
    char copy[1024];
    // The second argument asks for an existing file, so this also proves that the copy was made.
    ASSERT_EQ(dos_to_linux(r.value, 1, copy, sizeof copy), 0);
    EXPECT_EQ(fs::path(copy).parent_path(), fs::path(dir_ + "/exe/ENTTEMP"))
        << "copied into the temporary folder";
    EXPECT_EQ(testkit::read_text(copy), testkit::read_text(text));
    EXPECT_TRUE(fs::exists(text)) << "the named file itself stays";
    EXPECT_EQ(eval(db, "Gone", "", &r), ENT_ERR_NOT_FOUND);
}

// The first define replaces Acme's value in place and the second appends Zed, so the order of rows
// is checked as well.
TEST_F(EntLink, DefineWritesRowsThatPxlibReads) {
    std::string db = dir_ + "/DEF.DB";
    ASSERT_TRUE(px_write_table(db, kColumns, {{"Acme", "old", "0", "0", "Leeds", "3"}}));
    ASSERT_EQ(define_(context_, dos(db).c_str(), "Acme", "new"), 0);
    ASSERT_EQ(define_(context_, dos(db).c_str(), "Zed", "last"), 0);
    auto rows = px_read_names(db);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], std::make_pair(std::string("Acme"), std::string("new")));
    EXPECT_EQ(rows[1], std::make_pair(std::string("Zed"), std::string("last")));
    ENTRESULT r;
    ASSERT_EQ(eval(db, "Acme", "CITY", &r), 0);
    EXPECT_STREQ(r.value, "Leeds") << "the row's other fields stay";
    // A chapter without a table yet gets one.
    std::string fresh = dir_ + "/FRESH.DB";
    std::string fresh_dos = dos(fresh);
    // The DOS name had to be taken while the file existed; it is removed now so that define_ meets
    // a missing table.
    fs::remove(fresh);
    ASSERT_EQ(define_(context_, fresh_dos.c_str(), "One", "1"), 0);
    EXPECT_EQ(px_read_names(fresh), (std::vector<std::pair<std::string, std::string>>{{"One", "1"}}));
    EXPECT_EQ(define_(context_, fresh_dos.c_str(), "", "x"), ENT_ERR_ARGS);
}

// A file that is there but is no table must be refused and keep its bytes, not be replaced by a
// new table.
TEST_F(EntLink, DefineLeavesAnUnreadableTableAlone) {
    std::string db = dir_ + "/BAD.DB";
    std::ofstream(db) << "not a table";
    EXPECT_EQ(define_(context_, dos(db).c_str(), "Acme", "x"), ENT_ERR_NO_TABLE);
    EXPECT_EQ(testkit::read_text(db), "not a table");
}

TEST_F(EntLink, MergeAddsAndReplacesRows) {
    std::string a = dir_ + "/A.DB", b = dir_ + "/B.DB";
    ASSERT_TRUE(
        px_write_table(a, kColumns, {{"One", "1", "0", "0", "", ""}, {"Two", "2", "0", "0", "", ""}}));
    ASSERT_TRUE(
        px_write_table(b, kColumns, {{"Two", "zwei", "0", "0", "", ""}, {"Three", "3", "0", "0", "", ""}}));
    // B goes into A: One stays, Two changes from "2" to "zwei" in its old place, and Three is
    // added at the end.
    ASSERT_EQ(merge_(context_, dos(b).c_str(), dos(a).c_str()), 0);
    auto rows = px_read_names(a);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].second, "zwei");
    EXPECT_EQ(rows[2].first, "Three");
}

} // namespace

namespace {

// The library's own dialogs, answered by scripted input.
TEST_F(EntLink, DefineAndEditDialogsTakeWhatTheUserTypes) {
    auto defedit = (ENTDEFEDITPROC)GetProcAddress(lib_, "EntDefEdit");
    auto edit = (ENTEDITPROC)GetProcAddress(lib_, "EntLinkEdit");
    ASSERT_TRUE(defedit && edit);
    std::string db = dir_ + "/DLG.DB";
    std::string db_dos = dos(db);
    // Removed after its DOS name was taken, so the dialog's first definition also has to create
    // the table.
    fs::remove(db);

    // The input is queued before the call, since the dialog is modal and defedit returns only when
    // the scripted keys have closed it.
    win_input_script_text("window \"Define Entity\"\nchar \"Zed\"\nkey TAB\nchar \"last one\"\nkey RETURN\n");
    char text[ENT_DEFINE_BYTES] = "";
    ASSERT_EQ(defedit(context_, db_dos.c_str(), text), 0);
    // The caller's buffer comes back as name, comma and value.
    EXPECT_STREQ(text, "Zed,last one");
    EXPECT_EQ(px_read_names(db), (std::vector<std::pair<std::string, std::string>>{{"Zed", "last one"}}));

    // Cancel writes nothing.
    win_input_script_text("window \"Define Entity\"\nchar \"Other\"\nkey ESCAPE\n");
    char other[ENT_DEFINE_BYTES] = "";
    EXPECT_EQ(defedit(context_, db_dos.c_str(), other), ENT_ERR_CANCEL);
    // Still the one row from the first dialog.
    EXPECT_EQ(px_read_names(db).size(), 1u);

    // The reference dialog shows the name and takes a field.
    win_input_script_text("window \"Entity Reference\"\nkey TAB\nchar \"CITY\"\nkey RETURN\n");
    // Both buffers have the full ENT_TEXT_BYTES that the call writes into. The script tabs past
    // the name, so "Zed" must come back as it was shown.
    char name[ENT_TEXT_BYTES] = "Zed", argument[ENT_TEXT_BYTES] = "";
    ASSERT_EQ(edit(context_, db_dos.c_str(), name, argument), 0);
    EXPECT_STREQ(name, "Zed");
    EXPECT_STREQ(argument, "CITY");
}

} // namespace
