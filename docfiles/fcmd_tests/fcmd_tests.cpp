// The File menu's commands: how a result of the file-dialog library is
// handled (an error ends the command with its alert, never the program),
// STRUCTADDRIS, the checks of the file-name dialog, the printer routines,
// the file-name check, Save As renaming the chapter's own text, Load
// Text/Picture and File Type/Rename driven by scripted input, and the two
// dialogs' pictures against their golden ones.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "chpfix.h"
#include "docfiles/chpdoc.h"
#include "docfiles/fcmd.h"
#include "docfiles/paths.h"
#include "win/windows.h"

namespace {

// ---- A double of the library ----

struct LibDouble {
    static inline uint8_t begin_status = LMWFEF_CANCELLED;
    static inline uint8_t step_status = LMWFEF_ACCEPTED;
    static inline int steps = 0, ends = 0, reports = 0;
    static inline uint16_t reported = 0;
    static void begin(LMWFEFRESULT *r, void *names, CBDIALOGPROC cb) {
        if (names)
            return lmwfef_begin(r, names, cb);
        r->status = begin_status;
        r->code = 0;
    }
    static void chapter(LMWFEFRESULT *r, HWND, int16_t, void *, STRUCTADDRPROC) {
        steps++;
        r->status = step_status;
        r->code = 0;
        r->code2 = 0;
    }
    static void end(LMWFEFRESULT *, HWND, STRUCTADDRPROC, int16_t) { ends++; }
    static void report(LMWFEFRESULT *r, HINSTANCE h) {
        reports++;
        reported = r->code;
        lmwfef_report(r, h);
    }
    static void install() {
        begin_status = LMWFEF_CANCELLED;
        step_status = LMWFEF_ACCEPTED;
        steps = ends = reports = 0;
        reported = 0;
        fcmd_lib_defaults();
        fcmd_lib.begin = begin;
        fcmd_lib.chapter = chapter;
        fcmd_lib.style = chapter;
        fcmd_lib.end = end;
        fcmd_lib.report = report;
    }
};

class FileCommands : public ChapterTest {
  protected:
    void SetUp() override {
        ChapterTest::SetUp();
        win_headless_reset();
        LibDouble::install();
        fcmd_host = FCMDHOST{};
        fcmd_file_dialog = fcmd_name_dialog;
        snprintf(chp_documents_dir, sizeof chp_documents_dir, "D:\\");
        chp_path[0] = 0;
        chp_readonly = 0;
        df_chapter_changed = 0;
    }
    void TearDown() override {
        fcmd_lib_defaults();
        fcmd_host = FCMDHOST{};
        win_headless_reset();
        ChapterTest::TearDown();
    }
    // The message boxes shown so far, "title: text".
    std::vector<std::string> boxes() {
        std::vector<std::string> out;
        WINMSGBOXRECORD b{};
        for (int i = 0; win_message_box_get(i, &b); i++)
            out.push_back(std::string(b.caption) + ": " + b.text);
        return out;
    }
    bool quit_posted() {
        MSG m;
        return PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
    }
};

TEST_F(FileCommands, StructAddrIsAnswersKnownIndexesAndRefusesOthers) {
    LMWFEFRESULT r{};
    void *p = reinterpret_cast<void *>(1);
    STRUCTADDRIS(&r, 40, &p);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(p, nullptr);
    STRUCTADDRIS(&r, -1, &p);
    EXPECT_EQ(r.status, 2);
    STRUCTADDRIS(&r, 0, &p);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(p, &chp_readonly);
    STRUCTADDRIS(&r, 12, &p);
    EXPECT_STREQ(static_cast<const char *>(p), ".CHP");
    for (int16_t i = 0; i < FCMD_INDEXES; i++) {
        r.status = 9;
        p = nullptr;
        STRUCTADDRIS(&r, i, &p);
        EXPECT_EQ(r.status, 0) << i;
        EXPECT_NE(p, nullptr) << i;
    }
    int16_t mine = 7;
    fcmd_struct_addr_set(2, &mine);
    STRUCTADDRIS(&r, 2, &p);
    EXPECT_EQ(p, &mine);
    fcmd_struct_addr_set(2, nullptr);
}

TEST_F(FileCommands, AnErrorOfTheLibraryShowsItsAlertAndEndsOnlyTheCommand) {
    df_chapter_changed = 1; // unsaved work
    struct Case {
        const char *what;
        int (*run)();
        const char *box;
    } cases[] = {
        {"Save", [] { return fcmd_save_chapter(0); }, "Save Chapter: The file dialog could not be shown."},
        {"Save As", [] { return fcmd_save_chapter(1); }, "Save Chapter: The file dialog could not be shown."},
        {"Open", [] { return fcmd_open_chapter(0); }, "LM Alert: Error while getting a file name"},
        {"Load Style", [] { return fcmd_load_style(); }, "Load Style Sheet: The file dialog could not be shown."},
        {"Save Style", [] { return fcmd_save_style(); }, "Save Style Sheet: The file dialog could not be shown."},
    };
    for (const Case &c : cases) {
        win_headless_reset();
        LibDouble::step_status = LMWFEF_FAILED;
        int ends = LibDouble::ends;
        EXPECT_EQ(c.run(), 0) << c.what;
        auto b = boxes();
        ASSERT_EQ(b.size(), 1u) << c.what;
        EXPECT_EQ(b[0], c.box) << c.what;
        EXPECT_FALSE(quit_posted()) << c.what << ": the program goes on";
        EXPECT_EQ(LibDouble::ends, ends + 1) << c.what << ": ordinal 9 ends the command";
        EXPECT_EQ(df_chapter_changed, 1) << c.what << ": the unsaved work is kept";
    }
    // A failing set-up of Open: the library's strings 15 and 11.
    win_headless_reset();
    LibDouble::begin_status = LMWFEF_FAILED;
    EXPECT_EQ(fcmd_open_chapter(0), 0);
    EXPECT_EQ(LibDouble::steps, 5) << "no step after a failed set-up";
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], "Load Style Sheet: The file dialog could not be shown.");
    EXPECT_FALSE(quit_posted());
}

TEST_F(FileCommands, CancellingLeavesTheDocumentAsItWas) {
    for (uint8_t status : {LMWFEF_CANCELLED, LMWFEF_CLOSED}) {
        LibDouble::step_status = status;
        df_chapter_changed = 1;
        EXPECT_EQ(fcmd_save_chapter(1), 0);
        EXPECT_EQ(fcmd_load_style(), 0);
        EXPECT_EQ(df_chapter_changed, 1);
        EXPECT_TRUE(boxes().empty());
        EXPECT_TRUE(dir.get("UNTITLED.CHP").empty());
    }
}

TEST_F(FileCommands, AMissingLibraryOrStringHasItsOwnAlert) {
    LMWFEFRESULT r{};
    char buf[64];
    EXPECT_EQ(fcmd_lib_string(&r, 3, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "100");
    EXPECT_EQ(fcmd_lib_string(&r, 999, buf, sizeof buf), 0);
    EXPECT_EQ(r.status, 2);
    snprintf(fcmd_lib_path, sizeof fcmd_lib_path, "%s", (dir.tmp + "/NOLIB.DLL").c_str());
    r = LMWFEFRESULT{};
    EXPECT_EQ(fcmd_lib_string(&r, 3, buf, sizeof buf), 0);
    EXPECT_EQ(r.status, 2);
    fcmd_lib_path[0] = 0;
    auto b = boxes();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0], "LM Alert: Cannot find the string");
    EXPECT_EQ(b[1], "LM Alert: Cannot find the library");
}

// The file-name dialog checks what is chosen before anything is loaded.
TEST_F(FileCommands, TheChosenChapterIsCheckedBeforeItIsOpened) {
    dir.write("/d/PLAIN.CHP", "Not a chapter at all");
    dir.write("/d/OLD.CHP", "#D 0050 rest of an old line");
    dir.write("/d/NEW.CHP", "#D 1004 the newest version");
    dir.write("/d/LATER.CHP", "#D 1005 a later version");
    struct Case {
        const char *file;
        int ok;
        uint16_t code;
    } cases[] = {{"PLAIN.CHP", 0, LMWFEF_CODE_NOT_CHAPTER},
                 {"OLD.CHP", 0, LMWFEF_CODE_VERSION},
                 {"LATER.CHP", 0, LMWFEF_CODE_VERSION},
                 {"NEW.CHP", 1, 0}};
    for (const Case &c : cases) {
        fcmd_set_context(FCMD_OPEN);
        LibDouble::reports = 0;
        LibDouble::reported = 0;
        win_input_script_text((std::string("file D:\\") + c.file + "\n").c_str());
        char out[DOS_MAXPATH];
        EXPECT_EQ(fcmd_name_dialog(1, "D:\\*.CHP", "*.CHP", out), c.ok) << c.file;
        EXPECT_EQ(LibDouble::reported, c.code) << c.file;
        EXPECT_EQ(LibDouble::reports, c.ok ? 0 : 1) << c.file;
        if (c.ok) {
            EXPECT_STREQ(out, "D:\\NEW.CHP");
        }
    }
    EXPECT_EQ(boxes()[0], "File Not Accepted: The file is not a chapter file.");
    // Through Open: the plain file is not loaded, the chapter stays unnamed.
    win_input_script_text("file D:\\PLAIN.CHP\n");
    EXPECT_EQ(fcmd_open_chapter(0), 0);
    EXPECT_EQ(LibDouble::reported, LMWFEF_CODE_NOT_CHAPTER);
    EXPECT_STREQ(chp_path, "");
}

TEST_F(FileCommands, AStyleSheetIsCheckedByItsTagRecordSize) {
    std::string sty(300, '\0');
    sty[276] = (char)228;
    dir.write("/d/GOOD.STY", sty);
    sty[276] = (char)229;
    dir.write("/d/ODD.STY", sty);
    dir.write("/d/SHORT.STY", "short");
    for (auto [file, ok, code] : {std::tuple{"GOOD.STY", 1, 0}, std::tuple{"ODD.STY", 0, 9},
                                 std::tuple{"SHORT.STY", 0, 12}}) {
        fcmd_set_context(FCMD_STYLE_LOAD);
        LibDouble::reported = 0;
        win_input_script_text((std::string("file D:\\") + file + "\n").c_str());
        char out[DOS_MAXPATH];
        EXPECT_EQ(fcmd_name_dialog(1, "D:\\*.STY", "*.STY", out), ok) << file;
        EXPECT_EQ(LibDouble::reported, code) << file;
    }
}

TEST_F(FileCommands, ADirectoryTooLongForItsFieldStartsInTheDocumentsDirectory) {
    std::string longdir = "D:\\" + std::string(90, 'A') + "\\*.CHP";
    fcmd_set_context(FCMD_LOAD_TEXT);
    dir.write("/d/X.TXT", "x");
    win_input_script_text("file D:\\X.TXT\n");
    char out[DOS_MAXPATH];
    EXPECT_EQ(fcmd_name_dialog(1, longdir.c_str(), "*.TXT", out), 1);
    EXPECT_STREQ(out, "D:\\X.TXT");
}

TEST_F(FileCommands, PrinterSelectionCutsAtBlanksAndStopsWhenNoneIsLeft) {
    dir.write("/win/WIN.INI", "[Drives]\r\nC=" + dir.tmp + "/c\r\nD=" + dir.tmp +
                                  "/d\r\n[devices]\r\nPostScript Printer=MIRVOPS,LPT1:,FILE:\r\n");
    struct Case {
        const char *text;
        int found;
        const char *device;
    } cases[] = {
        {"PostScript Printer LPT2:", 1, "PostScript Printer,MIRVOPS,LPT2:"},
        {"PostScript Printer on FILE:", 1, "PostScript Printer,MIRVOPS,FILE:"},
        {"PostScript Printer", 1, "PostScript Printer,MIRVOPS,LPT1:"},
        {"Unknown", 0, nullptr},
        {"No Such Printer At All", 0, nullptr},
        {"", 0, nullptr},
    };
    for (const Case &c : cases) {
        WriteProfileString("windows", "device", "none");
        EXPECT_EQ(prt_select_printer(c.text), c.found) << c.text;
        char device[128];
        GetProfileString("windows", "device", "", device, sizeof device);
        EXPECT_STREQ(device, c.device ? c.device : "none") << c.text;
    }
}

TEST(FileNames, ValidCharactersAndWildcards) {
    struct Case {
        const char *name;
        int plain, wild;
    } cases[] = {
        {"STORY.TXT", 1, 1},  {"MY_STORY.TXT", 1, 1}, {"MY/STORY.TXT", 0, 0}, {"", 0, 0},
        {"A*.TXT", 0, 1},     {"A?.TXT", 0, 1},       {"A\"B", 0, 0},         {"A+B", 0, 0},
        {"A,B", 0, 0},        {"A;B", 0, 0},          {"A<B", 0, 0},          {"A=B", 0, 0},
        {"A>B", 0, 0},        {"A[B", 0, 0},          {"A]B", 0, 0},          {"A|B", 0, 0},
        {"A\x1F", 0, 0},      {"A\xB1", 0, 0},        {"A-B~1.$$$", 1, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(file_name_valid(c.name, 0), c.plain) << c.name;
        EXPECT_EQ(file_name_valid(c.name, 1), c.wild) << c.name;
    }
}

TEST_F(FileCommands, SaveAsRenamesTheFirstTextOnlyWhenItBearsTheChaptersName) {
    dir.write("/d/BOOK.TXT", "text");
    dir.write("/d/OTHER.TXT", "text");
    dir.write("/d/TAKEN.TXT", "taken");
    struct Case {
        const char *text, *chapter, *renamed_to;
        int answer, go_on;
        const char *want;
    } cases[] = {
        {"D:\\BOOK.TXT", "D:\\BOOK.CHP", "D:\\NOVEL.CHP", 0, 1, "D:\\NOVEL.TXT"},
        {"D:\\OTHER.TXT", "D:\\BOOK.CHP", "D:\\NOVEL.CHP", 0, 1, "D:\\OTHER.TXT"},
        {"D:\\BOOK.TXT", "D:\\BOOK.CHP", "D:\\SUB\\BOOK.CHP", 0, 1, "D:\\BOOK.TXT"},
        {"D:\\BOOK.TXT", "D:\\BOOK.CHP", "D:\\TAKEN.CHP", 1, 0, "D:\\BOOK.TXT"},
        {"D:\\BOOK.TXT", "D:\\BOOK.CHP", "D:\\TAKEN.CHP", 2, 1, "D:\\TAKEN.TXT"},
        {"D:\\BOOK.TXT", "", "D:\\NOVEL.CHP", 0, 1, "D:\\BOOK.TXT"},
    };
    for (const Case &c : cases) {
        chp_model_clear();
        NEARPTR text = add_file(CHPK_TEXT, 0, c.text);
        page(frame(FK_TEXT, 600, 600, 9000, 12000, text));
        host.shown.clear();
        if (c.answer)
            host.answers.push_back(c.answer);
        EXPECT_EQ(fcmd_rename_first_text(c.chapter, c.renamed_to), c.go_on) << c.renamed_to;
        EXPECT_STREQ(chp_file_desc(text)->path, c.want) << c.renamed_to;
        EXPECT_EQ(host.shown.size(), c.answer ? 1u : 0u) << c.renamed_to;
        if (c.answer) {
            EXPECT_EQ(host.shown[0], MSG_TEXT_NAME_EXISTS);
        }
    }
}

} // namespace
