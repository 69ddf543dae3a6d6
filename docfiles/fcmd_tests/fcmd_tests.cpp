// The File menu's commands: how a result of the file-dialog library is
// handled (an error ends the command with its alert, never the program),
// STRUCTADDRIS, the checks of the file-name dialog, the printer routines,
// the file-name check, Save As renaming the chapter's own text, Load
// Text/Picture and File Type/Rename driven by scripted input, and the two
// dialogs' pictures against their golden ones.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "chpfix.h"
#include "docfiles/chpdoc.h"
#include "docfiles/fcmd.h"
#include "docfiles/paths.h"
#include "docfiles/stylesheet.h"
#include "lmwinlib/filecmd.h"
#include "model/mdlstate.h"
#include "model/textblock.h"
#include "render/colour.h"
#include "win/windows.h"

// Runs the File menu's commands headless and checks what they return, which boxes they show and
// what they leave in the model and on disk. FileCommands puts LibDouble in place of the
// file-dialog library, and LibDouble's static statuses decide how a set-up or step ends.
// LoadDialogs adds a text filter and an owner window, and RevertNew a chapter opened from its
// file. Dialogs read a script queued before the command is called, while questions asked through
// host take their replies from host.answers and are logged in host.shown. Paths on D: lie below
// dir.tmp + "/d".
extern "C" MEMHANDLE fcmd_clip_chain;

namespace {

// ---- A double of the library ----

struct LibDouble {
    // The results that the next set-up and step will give. A cancelled set-up does not stop Open,
    // which still goes on to its step; only the failed one is tested to do so.
    static inline uint8_t begin_status = LMWFEF_CANCELLED;
    static inline uint8_t step_status = LMWFEF_ACCEPTED;
    static inline int steps = 0, ends = 0, reports = 0;
    static inline uint16_t reported = 0;
    // Only a set-up without names gets the scripted status; one with names goes through to the
    // library's own routine.
    static void begin(LMWFEFRESULT *r, void *names, CBDIALOGPROC cb) {
        if (names)
            return lmwfef_begin(r, names, cb);
        r->status = begin_status;
        r->code = 0;
    }
    // Serves both the chapter and the style slot, so steps counts the two together. The codes are
    // cleared so that an earlier code cannot pass for this step's.
    static void chapter(LMWFEFRESULT *r, HWND, int16_t, void *, STRUCTADDRPROC) {
        steps++;
        r->status = step_status;
        r->code = 0;
        r->code2 = 0;
    }
    static void end(LMWFEFRESULT *, HWND, STRUCTADDRPROC, int16_t) { ends++; }
    // Notes the code and then passes the result on, so a test can check both the code and the box
    // that the real report shows.
    static void report(LMWFEFRESULT *r, HINSTANCE h) {
        reports++;
        reported = r->code;
        lmwfef_report(r, h);
    }
    // The defaults must be filled in first, since they would otherwise overwrite the doubles. The
    // statuses and counters are static and outlive a test, so they are set again here.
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
        // Commands that ask for a file name now reach the program's own dialog, which takes the
        // "file" lines of a script.
        fcmd_file_dialog = fcmd_name_dialog;
        snprintf(chp_documents_dir, sizeof chp_documents_dir, "D:\\");
        // An empty path is how an unnamed chapter is marked.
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
        // The index runs from the oldest box until win_message_box_get answers 0. Boxes add up
        // until win_headless_reset, so a loop that wants one case's boxes must reset first.
        std::vector<std::string> out;
        WINMSGBOXRECORD b{};
        for (int i = 0; win_message_box_get(i, &b); i++)
            out.push_back(std::string(b.caption) + ": " + b.text);
        return out;
    }
    bool quit_posted() {
        // The filter lets only WM_QUIT through, and PM_REMOVE takes it off the queue, so a second
        // call does not see the same message.
        MSG m;
        return PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
    }
};

TEST_F(FileCommands, StructAddrIsAnswersKnownIndexesAndRefusesOthers) {
    LMWFEFRESULT r{};
    // Starts as a non-null value, so that the refusal can be seen to set the pointer to null.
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
        // Status and pointer are spoiled before each call, so an index that writes nothing cannot
        // pass on the results of the one before.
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
    // The table outlives the test, so the address of the local variable has to be taken out before
    // it goes out of scope.
    fcmd_struct_addr_set(2, nullptr);
}

TEST_F(FileCommands, AnErrorOfTheLibraryShowsItsAlertAndEndsOnlyTheCommand) {
    df_chapter_changed = 1; // unsaved work
    // The lambdas capture nothing, which lets them convert to plain function pointers and give
    // commands with different arguments one signature.
    struct Case {
        const char *what;
        int (*run)();
        const char *box;
    } cases[] = {
        {"Save", [] { return fcmd_save_chapter(0); }, "Save Chapter: The file dialog could not be shown."},
        {"Save As", [] { return fcmd_save_chapter(1); }, "Save Chapter: The file dialog could not be shown."},
        {"Open", [] { return fcmd_open_chapter(0); }, "LM Alert: Error while getting a file name"},
        {"Load Style", [] { return fcmd_load_style(); },
         "Load Style Sheet: The file dialog could not be shown."},
        {"Save Style", [] { return fcmd_save_style(); },
         "Save Style Sheet: The file dialog could not be shown."},
    };
    for (const Case &c : cases) {
        win_headless_reset();
        LibDouble::step_status = LMWFEF_FAILED;
        // The counter runs on through the loop, so each case is measured against its own starting
        // value.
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
    // Five is the one step that each case of the loop above took; win_headless_reset does not
    // touch the double's counters. A set-up that failed must leave the number there.
    EXPECT_EQ(LibDouble::steps, 5) << "no step after a failed set-up";
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], "Load Style Sheet: The file dialog could not be shown.");
    EXPECT_FALSE(quit_posted());
}

TEST_F(FileCommands, CancellingLeavesTheDocumentAsItWas) {
    // Both ways of leaving the dialog must act alike: no box, no file written, and the changed
    // flag still set.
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
    // Points the library path at a file that does not exist. The path is global and is emptied
    // again below, or later tests would look for the library there too.
    snprintf(fcmd_lib_path, sizeof fcmd_lib_path, "%s", (dir.tmp + "/NOLIB.DLL").c_str());
    r = LMWFEFRESULT{};
    EXPECT_EQ(fcmd_lib_string(&r, 3, buf, sizeof buf), 0);
    EXPECT_EQ(r.status, 2);
    fcmd_lib_path[0] = 0;
    auto b = boxes();
    // Three strings were asked for and the first was found without a box, so two alerts remain, in
    // the order of the calls.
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
    // The four digits after "#D " decide: 1004 is accepted, while 1005 just above it and the old
    // 0050 are refused with the version code. Text without that start gets the not-a-chapter code
    // instead.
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
        // A file that passes reports nothing, so the code of the refused file before it has to be
        // cleared or it would still be read here.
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
    // The boxes of the whole loop are still held, so index 0 is the one for PLAIN.CHP, the first
    // case.
    EXPECT_EQ(boxes()[0], "File Not Accepted: The file is not a chapter file.");
    // Through Open: the plain file is not loaded, the chapter stays unnamed.
    win_input_script_text("file D:\\PLAIN.CHP\n");
    EXPECT_EQ(fcmd_open_chapter(0), 0);
    EXPECT_EQ(LibDouble::reported, LMWFEF_CODE_NOT_CHAPTER);
    EXPECT_STREQ(chp_path, "");
}

TEST_F(FileCommands, AStyleSheetIsCheckedByItsTagRecordSize) {
    std::string sty(300, '\0');
    // The record size is read at offset 276: 228 passes and 229 is refused with code 9. SHORT.STY
    // has five bytes and ends before that offset, which gives code 12. The cast is needed because
    // 228 does not fit a signed char.
    sty[276] = (char)228;
    dir.write("/d/GOOD.STY", sty);
    sty[276] = (char)229;
    dir.write("/d/ODD.STY", sty);
    dir.write("/d/SHORT.STY", "short");
    for (auto [file, ok, code] :
         {std::tuple{"GOOD.STY", 1, 0}, std::tuple{"ODD.STY", 0, 9}, std::tuple{"SHORT.STY", 0, 12}}) {
        fcmd_set_context(FCMD_STYLE_LOAD);
        LibDouble::reported = 0;
        win_input_script_text((std::string("file D:\\") + file + "\n").c_str());
        char out[DOS_MAXPATH];
        EXPECT_EQ(fcmd_name_dialog(1, "D:\\*.STY", "*.STY", out), ok) << file;
        EXPECT_EQ(LibDouble::reported, code) << file;
    }
}

TEST_F(FileCommands, ADirectoryTooLongForItsFieldStartsInTheDocumentsDirectory) {
    // The mask is 3 + 90 + 6 = 99 characters long. The dialog must still open and return the
    // chosen file.
    std::string longdir = "D:\\" + std::string(90, 'A') + "\\*.CHP";
    fcmd_set_context(FCMD_LOAD_TEXT);
    dir.write("/d/X.TXT", "x");
    win_input_script_text("file D:\\X.TXT\n");
    char out[DOS_MAXPATH];
    EXPECT_EQ(fcmd_name_dialog(1, longdir.c_str(), "*.TXT", out), 1);
    EXPECT_STREQ(out, "D:\\X.TXT");
}

TEST_F(FileCommands, PrinterSelectionCutsAtBlanksAndStopsWhenNoneIsLeft) {
    // The [Drives] section is what maps C: and D: to the test's directories, so it has to be
    // written again along with the printer. The printer's entry names its driver and then two
    // ports.
    dir.write("/win/WIN.INI", "[Drives]\r\nC=" + dir.tmp + "/c\r\nD=" + dir.tmp +
                                  "/d\r\n[devices]\r\nPostScript Printer=MIRVOPS,LPT1:,FILE:\r\n");
    // "PostScript Printer on FILE:" is no device, so words are cut from its end until "PostScript
    // Printer" matches, and FILE: becomes the port. LPT2: is taken although the entry does not
    // list it; with no port in the text the first listed one, LPT1:, is used. "No Such Printer At
    // All" runs out of blanks and is given up.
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
        // Gives the setting a known value, so that a selection that fails can be seen to leave it
        // alone.
        WriteProfileString("windows", "device", "none");
        EXPECT_EQ(prt_select_printer(c.text), c.found) << c.text;
        char device[128];
        GetProfileString("windows", "device", "", device, sizeof device);
        EXPECT_STREQ(device, c.device ? c.device : "none") << c.text;
    }
}

TEST(PrintFile, TheNamedFileTakesTheNextJobUntilItIsSwitchedOff) {
    prt_set_print_file(1, "D:\\OUT.PRN");
    ASSERT_NE(lmw_print_file_name(), nullptr);
    EXPECT_STREQ(lmw_print_file_name(), "D:\\OUT.PRN");
    // Switching off wins over the name that is passed with it.
    prt_set_print_file(0, "D:\\OUT.PRN");
    EXPECT_EQ(lmw_print_file_name(), nullptr);
    // An empty name counts as no file even when switched on. It also leaves the global setting off
    // for the tests that follow.
    prt_set_print_file(1, "");
    EXPECT_EQ(lmw_print_file_name(), nullptr);
}

TEST(FileNames, ValidCharactersAndWildcards) {
    struct Case {
        const char *name;
        int plain, wild;
    } cases[] = {
        {"STORY.TXT", 1, 1}, {"MY_STORY.TXT", 1, 1}, {"MY/STORY.TXT", 0, 0}, {"", 0, 0},
        {"A*.TXT", 0, 1},    {"A?.TXT", 0, 1},       {"A\"B", 0, 0},         {"A+B", 0, 0},
        {"A,B", 0, 0},       {"A;B", 0, 0},          {"A<B", 0, 0},          {"A=B", 0, 0},
        {"A>B", 0, 0},       {"A[B", 0, 0},          {"A]B", 0, 0},          {"A|B", 0, 0},
        {"A\x1F", 0, 0},     {"A\xB1", 0, 0},        {"A-B~1.$$$", 1, 1},
    };
    // The second argument admits * and ? and nothing else: "A*.TXT" fails with 0 and passes with
    // 1, while a slash, a control character, a byte above ASCII or an empty name fails both ways.
    for (const Case &c : cases) {
        EXPECT_EQ(file_name_valid(c.name, 0), c.plain) << c.name;
        EXPECT_EQ(file_name_valid(c.name, 1), c.wild) << c.name;
    }
}

TEST_F(FileCommands, SaveAsRenamesTheFirstTextOnlyWhenItBearsTheChaptersName) {
    dir.write("/d/BOOK.TXT", "text");
    dir.write("/d/OTHER.TXT", "text");
    dir.write("/d/TAKEN.TXT", "taken");
    // An answer of 0 means that no question may be asked. BOOK.TXT follows BOOK.CHP to novel.txt,
    // but stays when only the directory changes or the chapter had no name. TAKEN.TXT exists, so
    // the user is asked: 1 stops the save and keeps the old name, 2 goes on and takes the name.
    struct Case {
        const char *text, *chapter, *renamed_to;
        int answer, go_on;
        const char *want;
    } cases[] = {
        {"D:\\BOOK.TXT", "D:\\BOOK.CHP", "D:\\NOVEL.CHP", 0, 1, "d:\\novel.txt"},
        {"D:\\OTHER.TXT", "D:\\BOOK.CHP", "D:\\NOVEL.CHP", 0, 1, "D:\\OTHER.TXT"},
        {"D:\\BOOK.TXT", "D:\\BOOK.CHP", "D:\\SUB\\BOOK.CHP", 0, 1, "D:\\BOOK.TXT"},
        {"D:\\BOOK.TXT", "D:\\BOOK.CHP", "D:\\TAKEN.CHP", 1, 0, "D:\\BOOK.TXT"},
        {"D:\\BOOK.TXT", "D:\\BOOK.CHP", "D:\\TAKEN.CHP", 2, 1, "d:\\taken.txt"},
        {"D:\\BOOK.TXT", "", "D:\\NOVEL.CHP", 0, 1, "D:\\BOOK.TXT"},
    };
    for (const Case &c : cases) {
        // The model is emptied before the text is added, so that the text under test is the
        // chapter's first.
        chp_model_clear();
        NEARPTR text = add_file(CHPK_TEXT, 0, c.text);
        page(frame(FK_TEXT, 600, 600, 9000, 12000, text));
        host.shown.clear();
        // Queued only where a question is due, since an answer left over would be taken by a later
        // case.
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

// ---- Load Text/Picture and File Type/Rename through their dialogs ----

// A text filter that reads a file's bytes as one paragraph.
struct TextDouble {
    static int16_t verify(int16_t, uint16_t, uint16_t) { return 1; }
    // Reads at most size bytes, trims the buffer to what arrived and adds the paragraph mark: the
    // 11 bytes of "First story" give a block of 12. The handle is returned unlocked and passes to
    // the caller.
    static uint16_t read(int16_t handle, uint16_t size, uint16_t) {
        std::vector<uint8_t> bytes(size);
        uint32_t done = 0;
        dos_read(handle, bytes.data(), size, &done);
        bytes.resize(done);
        // 25 is 0x19, the mark that the clipboard test expects after each story.
        bytes.push_back(25);
        MEMHANDLE h = mem_h_alloc(0, (uint32_t)bytes.size());
        memcpy(mem_lock(h, 1), bytes.data(), bytes.size());
        mem_lock(h, 0);
        return h;
    }
    static int16_t begin() { return 1; }
    static void end() {}
};

class LoadDialogs : public FileCommands {
  protected:
    void SetUp() override {
        FileCommands::SetUp();
        // The defaults go in first because they would undo the four replacements that follow.
        chp_filters_default();
        chp_filters.verify = TextDouble::verify;
        chp_filters.read = TextDouble::read;
        chp_filters.import_begin = TextDouble::begin;
        chp_filters.import_end = TextDouble::end;
        // The chain is global, and blocks left in it would mix with those that a test loads.
        fcmd_clip_chain = 0;
        dir.write("/d/ONE.TXT", "First story");
        dir.write("/d/TWO.TXT", "Second story");
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.hInstance = GetModuleHandle(nullptr);
        wc.lpszClassName = "FileOwner";
        RegisterClass(&wc);
        owner = CreateWindow("FileOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                             nullptr, wc.hInstance, nullptr);
        SetActiveWindow(owner);
    }
    void TearDown() override {
        if (owner)
            DestroyWindow(owner);
        chp_filters_default();
        // g_model outlives the test, so its selection must not go on naming this test's frames.
        g_model.sel_frames = 0;
        FileCommands::TearDown();
    }
    // Builds a selection of one entry and switches to frame editing. The block is filled through
    // near_host, since a NEARPTR is not an address that the host can use directly.
    void select(NEARPTR frame) {
        NEARPTR s = near_block_get(sizeof(SELENTRY));
        *reinterpret_cast<SELENTRY *>(near_host(s, sizeof(SELENTRY))) = SELENTRY{0, 0, frame, frame, 0, -1};
        g_model.sel_frames = s;
        g_model.edit_mode = EDIT_FRAME;
    }
    // Has to stand before the key that closes the dialog, or the dialog is gone when the picture
    // is taken.
    std::string shot(const std::string &name) { return "shot " + dir.tmp + "/" + name + ".png\n"; }
    void expect_golden(const std::string &name) {
        std::string got = dir.tmp + "/" + name + ".png";
        std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/" + name + ".png";
        ASSERT_TRUE(std::filesystem::exists(got)) << name;
        // With the variable set, the fresh picture becomes the golden one, and the comparison
        // after it cannot find a difference.
        if (const char *u = getenv("MIRVO_UPDATE_GOLDEN"); u && *u)
            std::filesystem::copy_file(got, golden, std::filesystem::copy_options::overwrite_existing);
        cairo_surface_t *a = cairo_image_surface_create_from_png(got.c_str());
        cairo_surface_t *b = cairo_image_surface_create_from_png(golden.c_str());
        ASSERT_EQ(cairo_surface_status(a), CAIRO_STATUS_SUCCESS);
        ASSERT_EQ(cairo_surface_status(b), CAIRO_STATUS_SUCCESS) << golden;
        int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
        ASSERT_EQ(w, cairo_image_surface_get_width(b));
        ASSERT_EQ(h, cairo_image_surface_get_height(b));
        long differing = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                uint32_t u = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(a) +
                                                          (size_t)y * cairo_image_surface_get_stride(a))[x];
                uint32_t v = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(b) +
                                                          (size_t)y * cairo_image_surface_get_stride(b))[x];
                // Steps over the three low bytes at shifts 0, 8 and 16; the top byte is left out.
                // A pixel counts once, at its first channel that is off by more than 48.
                for (int k = 0; k < 24; k += 8)
                    if (std::abs((int)((u >> k) & 0xFF) - (int)((v >> k) & 0xFF)) > 48) {
                        differing++;
                        break;
                    }
            }
        // Tolerates one pixel in 200, so 1536 in a picture of 640 by 480.
        EXPECT_LE(differing, (long)w * h / 200) << name;
        cairo_surface_destroy(a);
        cairo_surface_destroy(b);
    }
    // Goes from the head of the list, where new files are put, so the file loaded last comes
    // first.
    std::vector<std::string> list_paths() {
        std::vector<std::string> out;
        for (NEARPTR q = chp_file_list; q; q = chp_file_host(q)->next)
            out.push_back(chp_file_desc(q)->path);
        return out;
    }
    HWND owner = nullptr;
};

TEST_F(LoadDialogs, ATextLoadsIntoTheSelectedEmptyFrame) {
    NEARPTR base = frame(FK_EMPTY, 0, 0, 10200, 13200);
    NEARPTR p = page(base);
    NEARPTR box = frame(FK_EMPTY, 1200, 1200, 2400, 2400);
    page_add_frame(p, box);
    cur_page = p;
    select(box);
    // One script feeds two dialogs in turn: the keys up to RETURN go to the choice of type, and
    // the "file" line to the file-name dialog that follows.
    win_input_script_text(("key T alt\n" + shot("wtextpic") + "key RETURN\nfile D:\\ONE.TXT\n").c_str());
    EXPECT_EQ(fcmd_load_text(box), 1);
    EXPECT_EQ(list_paths(), std::vector<std::string>{"d:\\one.txt"});
    // The kind shares its field with other bits, so it is masked before it is compared.
    EXPECT_EQ(frame_host(box)->kind & FK_KIND_MASK, FK_TEXT);
    EXPECT_EQ(frame_host(box)->file_entry, chp_file_list);
    EXPECT_EQ(df_chapter_changed, 1);
    EXPECT_EQ(fcmd_context, FCMD_LOAD_TEXT);
    expect_golden("wtextpic");
    // A frame that shows a file already keeps it: the file only joins the list.
    win_input_script_text("key RETURN\nfile D:\\TWO.TXT\n");
    EXPECT_EQ(fcmd_load_text(box), 1);
    EXPECT_EQ(list_paths(), (std::vector<std::string>{"d:\\two.txt", "d:\\one.txt"}));
    EXPECT_STREQ(chp_file_desc(frame_host(box)->file_entry)->path, "d:\\one.txt");
}

TEST_F(LoadDialogs, SeveralFilesJoinTheListAndNoneIsPlaced) {
    NEARPTR base = frame(FK_EMPTY, 0, 0, 10200, 13200);
    cur_page = page(base);
    select(base);
    // With several files chosen the name dialog comes back after each one, and "file cancel" ends
    // the round. That cancel does not undo what was loaded, so the command still returns 1.
    win_input_script_text("key S alt\nkey RETURN\nfile D:\\ONE.TXT\nfile D:\\TWO.TXT\nfile cancel\n");
    EXPECT_EQ(fcmd_load_text(base), 1);
    EXPECT_EQ(list_paths(), (std::vector<std::string>{"d:\\two.txt", "d:\\one.txt"}));
    EXPECT_EQ(frame_host(base)->kind & FK_KIND_MASK, FK_EMPTY);
}

TEST_F(LoadDialogs, TextsToTheClipboardFollowOneAnotherAndLeaveTheList) {
    win_input_script_text(
        "key S alt\nkey C alt\nkey RETURN\nfile D:\\ONE.TXT\nfile D:\\TWO.TXT\nfile cancel\n");
    // No frame is passed, because the texts go to the clipboard chain instead of the page.
    EXPECT_EQ(fcmd_load_text(0), 1);
    EXPECT_TRUE(list_paths().empty());
    std::string text;
    // The chain keeps the order in which the files were chosen, the reverse of the file list. Each
    // block is unlocked before the step to the next.
    for (MEMHANDLE h = fcmd_clip_chain; h; h = mem_h_next(h)) {
        uint8_t *b = mem_lock(h, 1);
        text.append(reinterpret_cast<char *>(b), mem_h_size(h));
        mem_lock(h, 0);
    }
    EXPECT_EQ(text, "First story\x19Second story\x19");
    // The test takes over the chain, so it frees the blocks and then clears the global, which
    // would otherwise name freed memory.
    txt_free_chain(fcmd_clip_chain);
    fcmd_clip_chain = 0;
}

TEST_F(LoadDialogs, ChoosingTheImageTypeGivesBuiltInRowsAndDcsAsItsOwnKind) {
    int kind = -1, format = -1;
    char mask[16], dir_mask[DOS_MAXPATH];
    // TAB and DOWN move to another row of the image types. The kind, format and mask follow that
    // row, while the directory mask keeps its own extension, *.IMG.
    win_input_script_text("key I alt\nkey TAB\nkey DOWN\nkey RETURN\n");
    ASSERT_EQ(fcmd_load_dialog(&kind, &format, mask, dir_mask), 1);
    EXPECT_EQ(kind, CHPK_DCS);
    EXPECT_EQ(format, 6);
    EXPECT_STREQ(mask, "*.DCS");
    EXPECT_STREQ(dir_mask, "D:\\*.IMG");
    win_input_script_text("key A alt\nkey RETURN\n");
    ASSERT_EQ(fcmd_load_dialog(&kind, &format, mask, dir_mask), 1);
    EXPECT_EQ(kind, CHPK_LINE_ART);
    EXPECT_EQ(format, 0);
    EXPECT_STREQ(mask, "*.GEM");
    win_input_script_text("key ESCAPE\n");
    EXPECT_EQ(fcmd_load_dialog(&kind, &format, mask, dir_mask), 0);
    // Ends with Text chosen, the type wanted by the scripts here that press RETURN without a type
    // key.
    win_input_script_text("key T alt\nkey RETURN\n");
    ASSERT_EQ(fcmd_load_dialog(&kind, &format, mask, dir_mask), 1);
}

// Clears the new-name field and types a name.
std::string new_name(const char *name) {
    // Alt+N puts the focus into the name field. Seventy backspaces from the end are more than the
    // 64 characters that a name may have, so nothing of the old one remains.
    std::string s = "key N alt\nkey END\n";
    for (int i = 0; i < 70; i++)
        s += "key BACK\n";
    return s + "char \"" + name + "\"\n";
}

TEST_F(LoadDialogs, RenameRefusesASlashAndTakesAnUnderscore) {
    NEARPTR text = add_file(CHPK_TEXT, 0, "D:\\ONE.TXT");
    NEARPTR f = frame(FK_TEXT, 0, 0, 10200, 13200, text);
    page(f);
    // The first RETURN brings up the refusal, and "answer 1" closes its box. The dialog stays
    // open, so the picture and the second name belong to the same call.
    win_input_script_text((new_name("D:\\MY/STORY.TXT") + "key RETURN\nanswer 1\n" + shot("wftrename") +
                           new_name("D:\\MY_STORY.TXT") + "key RETURN\n")
                              .c_str());
    EXPECT_EQ(chp_cmd_file_type(f), 1);
    auto b = boxes();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_NE(b[0].find("too many characters or has invalid characters"), std::string::npos) << b[0];
    EXPECT_STREQ(chp_file_desc(text)->path, "D:\\MY_STORY.TXT");
    EXPECT_TRUE(std::filesystem::exists(dir.tmp + "/d/MY_STORY.TXT")) << "the new file is made";
    // Had the slash been taken as a separator, the refused name would have led to a directory MY.
    EXPECT_FALSE(std::filesystem::exists(dir.tmp + "/d/MY"));
    EXPECT_EQ(chp_file_host(text)->flags & 1, 1);
    EXPECT_EQ(df_chapter_changed, 1);
    expect_golden("wftrename");
}

TEST_F(LoadDialogs, ARenameKeepsToSixtyFourCharactersAndOtherFramesAreRefused) {
    NEARPTR text = add_file(CHPK_TEXT, 0, "D:\\ONE.TXT");
    NEARPTR f = frame(FK_TEXT, 0, 0, 10200, 13200, text);
    page(f);
    // The name has 3 + 100 + 4 = 107 characters. It is refused whole and not shortened, and ESCAPE
    // is needed because the dialog stays open after the refusal.
    std::string long_name = "D:\\" + std::string(100, 'A') + ".TXT";
    win_input_script_text((new_name(long_name.c_str()) + "key RETURN\nanswer 1\nkey ESCAPE\n").c_str());
    EXPECT_EQ(chp_cmd_file_type(f), 0);
    EXPECT_STREQ(chp_file_desc(text)->path, "D:\\ONE.TXT") << "nothing cut to fit";
    NEARPTR empty = frame(FK_EMPTY, 0, 0, 100, 100);
    host.shown.clear();
    // No script is queued: a frame that holds no text is turned away by a message before a dialog
    // appears.
    EXPECT_EQ(chp_cmd_file_type(empty), 0);
    EXPECT_EQ(host.shown, std::vector<int>{MSG_NOT_TEXT_FRAME});
}

TEST_F(LoadDialogs, ACaptionFrameGetsATextFileOfItsOwn) {
    NEARPTR base = frame(FK_EMPTY, 0, 0, 10200, 13200);
    NEARPTR p = page(base);
    cur_page = p;
    // A caption without an owner in a named chapter: the file is named
    // after the chapter at once.
    NEARPTR cap = frame(FK_CAPTION, 1200, 1200, 3000, 600);
    page_add_frame(p, cap);
    // The chapter's name gives the text's: D:\BOOK.CHP leads to D:\BOOK.TXT. No dialog comes up,
    // so no script is needed.
    snprintf(chp_path, sizeof chp_path, "D:\\BOOK.CHP");
    ASSERT_EQ(chp_cmd_file_type(cap), 1);
    EXPECT_EQ(frame_host(cap)->kind & FK_KIND_MASK, FK_TEXT);
    NEARPTR entry = frame_host(cap)->file_entry;
    ASSERT_NE(chp_file_desc(entry), nullptr);
    EXPECT_STREQ(chp_file_desc(entry)->path, "D:\\BOOK.TXT");
    EXPECT_EQ(chp_file_host(entry)->flags & 1, 1);
    EXPECT_TRUE(std::filesystem::exists(dir.tmp + "/d/BOOK.TXT"));
    EXPECT_EQ(df_chapter_changed, 1);

    // An unnamed chapter asks for the name in the dialog; a file that
    // exists is used only when the user says so.
    chp_path[0] = 0;
    snprintf(chp_documents_dir, sizeof chp_documents_dir, "D:\\");
    NEARPTR second = frame(FK_CAPTION, 1200, 3000, 3000, 600);
    page_add_frame(p, second);
    win_input_script_text((new_name("D:\\BOOK.TXT") + "key RETURN\n").c_str());
    // BOOK.TXT was made by the first caption above, so the name is already taken; answer 2
    // declines it and the frame stays a caption.
    host.answers.push_back(2);
    EXPECT_EQ(chp_cmd_file_type(second), 0);
    EXPECT_EQ(frame_host(second)->kind & FK_KIND_MASK, FK_CAPTION) << "the existing file was not taken";
    // NOTE.TXT does not exist yet, so there is no question and no answer is queued.
    win_input_script_text((new_name("D:\\NOTE.TXT") + "key RETURN\n").c_str());
    ASSERT_EQ(chp_cmd_file_type(second), 1);
    EXPECT_STREQ(chp_file_desc(frame_host(second)->file_entry)->path, "D:\\NOTE.TXT");

    // The caption of a frame that has captions keeps its place in it.
    NEARPTR owner = frame(FK_TEXT, 6000, 1200, 3000, 3000);
    // The flag on the owner and the prev link of the caption together make it an owned one, which
    // the command leaves as it is.
    frame_host(owner)->flags |= FF_HAS_CAPTION;
    NEARPTR owned = frame(FK_CAPTION, 6000, 4200, 3000, 600);
    frame_host(owned)->prev = owner;
    EXPECT_EQ(chp_cmd_file_type(owned), 0);
    EXPECT_EQ(frame_host(owned)->kind & FK_KIND_MASK, FK_CAPTION);
    // cur_page is global and would otherwise still name a page of this test.
    cur_page = 0;
}

// Revert and New on a chapter opened from its file.
class RevertNew : public FileCommands {
  protected:
    void SetUp() override {
        FileCommands::SetUp();
        // Reports success for any width table, so the style sheet loads without one on disk.
        sty_width_loader = [](const char *) { return 1; };
        clr_table_init();
        std::ifstream in(MIRVO_DIST_DIR "/DEFAULT.STY", std::ios::binary);
        std::vector<uint8_t> sty((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A stream that failed to open yields an empty vector, so a missing DEFAULT.STY stops the
        // set-up here.
        ASSERT_GT(sty.size(), 284u);
        dir.put("BOOK.STY", sty);
        chp_filters_default();
        chp_net_mode = 0;
        // A chapter of one picture page, written by the codec.
        strcpy(chapter_set.style_path, "D:\\BOOK.STY");
        NEARPTR i = add_file(CHPK_IMAGE, 0, "d:\\logo.img");
        page(frame(FK_IMAGE, 0, 0, 10200, 13200, i));
        // The model is turned into a file, cleared and read back, so Revert has a real saved state
        // to return to: one picture in the file list.
        std::string bytes = write();
        dir.put("BOOK.CHP", std::vector<uint8_t>(bytes.begin(), bytes.end()));
        chp_model_clear();
        ASSERT_EQ(chp_open("D:\\BOOK.CHP"), 1);
        ASSERT_STREQ(chp_path, "D:\\BOOK.CHP");
        // A change: one more file in the list.
        add_file(CHPK_TEXT, 0, "d:\\more.txt");
        df_chapter_changed = 1;
        // Opening may have logged messages, and the tests compare host.shown as a whole.
        host.shown.clear();
    }
    void TearDown() override {
        // Lets go of the opened chapter and its lock before the base fixture takes its
        // surroundings down.
        chp_hold_open(0);
        chp_release_lock();
        chp_filters_default();
        FileCommands::TearDown();
    }
};

TEST_F(RevertNew, RevertAsksAndOpensTheSavedChapterAgain) {
    // Two at this point: the saved picture and the text added after opening. Revert has to bring
    // the count back to 1.
    uint16_t changed_count = chp_file_count;
    host.answers.push_back(2);
    EXPECT_EQ(fcmd_revert(), 0);
    EXPECT_EQ(chp_file_count, changed_count) << "answer 2 keeps the change";
    host.answers.push_back(1);
    EXPECT_EQ(fcmd_revert(), 1);
    // The log runs across both calls, so the question appears twice, once declined and once
    // accepted.
    EXPECT_EQ(std::count(host.shown.begin(), host.shown.end(), MSG_REVERT), 2);
    EXPECT_EQ(chp_file_count, 1u);
    EXPECT_STREQ(chp_file_desc(chp_file_list)->path, "d:\\logo.img");
    EXPECT_EQ(df_chapter_changed, 0);
}

TEST_F(RevertNew, NewCancelledAtTheSaveQuestionKeepsTheChapter) {
    // Answer 3 cancels New itself, so the name, both files and the changed flag must all survive.
    host.answers.push_back(3);
    EXPECT_EQ(fcmd_new(), 0);
    EXPECT_EQ(host.shown, std::vector<int>{MSG_CHAPTER_CHANGED});
    EXPECT_STREQ(chp_path, "D:\\BOOK.CHP");
    EXPECT_EQ(chp_file_count, 2u);
    EXPECT_EQ(df_chapter_changed, 1);
    // Answered "do not save", New makes an unnamed chapter.
    host.answers.push_back(2);
    EXPECT_EQ(fcmd_new(), 1);
    EXPECT_STREQ(chp_path, "");
    EXPECT_EQ(chp_file_count, 0u);
}

} // namespace
