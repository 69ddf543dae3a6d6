// Objects of another program in the running program, with the test server:
// embedded and linked from the clipboard (a picture only when the server is
// gone), drawn in the page view, opened by a double-click, offered for
// updating before a save, read back from hand-written object files, and the
// Object Properties and Paste Special dialogs. A probe window, driven by
// the input script, puts the server's copy on the clipboard and looks at
// the program's objects.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "docfiles/chpdoc.h"
#include "lmwin/app.h"
#include "lmwin/ole.h"
#include "lmwin_run.h"
#include "model/chpfile.h"
#include "ole_test_kit.h"
#include "olecli/shellreg.h"
#include "testenv/golden.h"
#include "testenv/testkit.h"
#include "win/headless.h"
#include "win/windows.h"

namespace fs = std::filesystem;

namespace {

// Results travel through this one global because probe_proc, a window procedure, cannot hand
// anything back to a test. SetUp resets it and fills bundle and source, the script's numbered
// commands run the helpers that read or fill the other fields, and the test checks them once run
// has returned. A field still at -1 shows that its step was not reached, which 0 would not.
struct Probe {
    std::string bundle;     // the server's copy
    std::string source;     // the linked document (Linux path)
    std::vector<int> kinds; // the kinds of the chapter's objects
    std::vector<std::string> names;
    std::vector<std::string> listed; // what Paste Special lists
    int paste_enabled = -1, link_enabled = -1;
    std::string hand_name; // the record name of a hand-written file
    int hand_kind = 0, hand_saved = -1;
    int bad_record = -1;
    int copied = -1;
    int select = 0; // the Paste Special entry chosen
    std::string source_shown, document_shown;
} probe;

// The clipboard takes its data as movable global blocks. SetClipboardData passes ownership on, so
// callers do not free what they get from here.
HGLOBAL block(const void *p, size_t n) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, n);
    std::memcpy(GlobalLock(h), p, n);
    GlobalUnlock(h);
    return h;
}

// The bundle is read before the clipboard is opened, so an unreadable bundle leaves the old
// clipboard contents in place.
void put_server_copy(void) {
    std::vector<uint8_t> link;
    OLEXCHANGE x;
    if (!ole_test::read_bundle(probe.bundle, &link, &x) || !OpenClipboard(nullptr))
        return;
    EmptyClipboard();
    // The same link bytes serve under both names: OwnerLink goes with Native to make an embedded
    // object, ObjectLink makes a link. One copy can thus feed both command 47 and command 48.
    SetClipboardData(RegisterClipboardFormat("OwnerLink"), block(link.data(), link.size()));
    SetClipboardData(RegisterClipboardFormat("ObjectLink"), block(link.data(), link.size()));
    SetClipboardData(RegisterClipboardFormat("Native"), block(x.native.data(), x.native.size()));
    // Two levels of handle: the clipboard block holds only this small structure, and the structure
    // holds the handle of the metafile itself. With MM_ANISOTROPIC, width and height give the
    // suggested size and not the mapping.
    METAFILEPICT mp{MM_ANISOTROPIC, x.width, x.height,
                    SetMetaFileBits(block(x.metafile.data(), x.metafile.size()))};
    SetClipboardData(CF_METAFILEPICT, block(&mp, sizeof mp));
    CloseClipboard();
}

// Each look starts from empty lists, so a script that looks twice leaves only the later state for
// the test.
void look_at_objects(void) {
    probe.kinds.clear();
    probe.names.clear();
    for (NEARPTR e = chp_file_list; e; e = chp_file_host(e)->next) {
        const CHPFILE *f = chp_file_host(e);
        const CHPFILEDESC *d = chp_file_desc(e);
        if (f->kind != CHPK_OLE || !d)
            continue;
        // An object without a record still gets an entry, kind 0 with an empty name, so it makes
        // the comparison in the test fail instead of going unnoticed.
        const OLEREC *r = ole_record(d->ole);
        probe.kinds.push_back(r ? r->kind : 0);
        probe.names.push_back(r ? r->name : "");
    }
}

// With no such dialog open the fields keep their earlier values, so after a fresh SetUp the list
// is empty and the two button states are -1.
void look_at_paste_special(void) {
    HWND dlg = win_find_window(nullptr, "Paste Special");
    if (!dlg)
        return;
    probe.listed.clear();
    int n = (int)SendDlgItemMessage(dlg, 105, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; i++) {
        char text[64] = {};
        // LB_GETTEXT is given no buffer size; 64 bytes must hold the longest entry with its NUL.
        SendDlgItemMessage(dlg, 105, LB_GETTEXT, (WPARAM)i, (LPARAM)text);
        probe.listed.push_back(text);
    }
    SendDlgItemMessage(dlg, 105, LB_SETCURSEL, (WPARAM)probe.select, 0);
    char text[260] = {};
    GetDlgItemText(dlg, 102, text, sizeof text);
    probe.source_shown = text;
    GetDlgItemText(dlg, 103, text, sizeof text);
    probe.document_shown = text;
    // LB_SETCURSEL does not notify the parent, so the message a user's click would cause is sent
    // by hand and lets the dialog react before its buttons are read. The control number is in the
    // low word and the notification in the high one: 105 + (1 << 16) = 65641.
    SendMessage(dlg, WM_COMMAND, (WPARAM)(105 | LBN_SELCHANGE << 16), (LPARAM)GetDlgItem(dlg, 105));
    probe.paste_enabled = IsWindowEnabled(GetDlgItem(dlg, 100)) ? 1 : 0;
    probe.link_enabled = IsWindowEnabled(GetDlgItem(dlg, 101)) ? 1 : 0;
}

// A "command N" line arrives here as WM_COMMAND when the script has chosen the OleProbe window.
// The whole of wp is compared, and unknown numbers are ignored.
LRESULT probe_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg != WM_COMMAND)
        return DefWindowProc(w, msg, wp, lp);
    switch (wp) {
    case 1:
        put_server_copy();
        break;
    case 2: // the linked document changes
        // The pause keeps the rewrite at least 20 ms away from the step before it, so that the
        // file's new modification time can be told from the old one.
        usleep(20000);
        // The temporary stream is closed at the end of this statement, so the new text is on disk
        // before the next script line runs.
        std::ofstream(probe.source, std::ios::binary) << "blue square\n";
        break;
    case 3:
        look_at_objects();
        break;
    case 4: { // plain text alone
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            // Six bytes: the five letters and the NUL that ends CF_TEXT.
            SetClipboardData(CF_TEXT, block("plain", 6));
            CloseClipboard();
        }
        break;
    }
    case 5:
        look_at_paste_special();
        break;
    case 6: {
        // The steps depend on each other: load, mark as changed, save, and only then release,
        // since the save still needs the record. A load that answers 0 leaves hand_saved at -1,
        // which differs from an answer of the save itself.
        uint16_t r = ole_load_object("C:\\SAMPLE\\HAND.LMO");
        const OLEREC *rec = ole_record(r);
        probe.hand_name = rec ? rec->name : "";
        probe.hand_kind = rec ? rec->kind : 0;
        if (OLEREC *changed = ole_record(r))
            changed->changed = 1;
        probe.hand_saved = r ? ole_save_object(r) : -1;
        ole_release_object(r);
        break;
    }
    case 7: // the server stops answering
        // The variable is set in this process and inherited by children started later. A paste
        // made before this command therefore meets a server that answers, and a double-click after
        // it one that does not.
        setenv("OLE_TEST_HANG", "1", 1);
        break;
    case 9: // Copy All's copy of an object file
        // Reads the file that command 6 loads and saves, so a script that sends both commands in
        // that order copies the saved version.
        probe.copied = ole_copy_object("C:\\SAMPLE\\HAND.LMO", "C:\\SAMPLE\\COPY.LMO");
        break;
    case 8: // a header whose path field has no end
        probe.bad_record = ole_load_object("C:\\SAMPLE\\BAD.LMO");
        break;
    default:
        break;
    }
    return 0;
}

// The header and stream of an object file written by hand: a static
// picture of the test class, with the path stored in it.
std::vector<uint8_t> hand_written_file(uint16_t kind, const std::string &stored) {
    std::vector<uint8_t> f;
    // The header is 132 bytes: kind (2), the word 305 (2) and the path field (128). The object's
    // stream starts right behind it, which is why the tests compare from offset 132.
    ole_test::put16(f, kind);
    ole_test::put16(f, 305);
    std::string path = stored;
    // Fills up with NULs or cuts to exactly 128 bytes. "C:\ELSEWHERE.LMO" has 16 characters and
    // gets 112 NULs; a text of 128 letters fills the field and leaves no NUL at all.
    path.resize(128, '\0');
    f.insert(f.end(), path.begin(), path.end());
    // The stored length counts the NUL: "MirvoTestShape" is written as 15 and 15 bytes, an empty
    // string as 1 and a single zero byte.
    auto str = [&f](const std::string &s) {
        ole_test::put32(f, (uint32_t)s.size() + 1);
        f.insert(f.end(), s.c_str(), s.c_str() + s.size() + 1);
    };
    ole_test::put32(f, 0x0501);
    ole_test::put32(f, 2); // embedded
    str("MirvoTestShape");
    str("");
    str("");
    ole_test::put32(f, 0);
    ole_test::put32(f, 0);
    ole_test::put32(f, 0);
    std::string native = "red hand";
    // Unlike the strings above, the native data is counted without a NUL: 8 bytes for "red hand".
    ole_test::put32(f, (uint32_t)native.size());
    f.insert(f.end(), native.begin(), native.end());
    std::vector<uint8_t> m = ole_test::make_wmf(0x0000FF, 2000, 1000);
    ole_test::put32(f, (uint32_t)m.size());
    f.insert(f.end(), m.begin(), m.end());
    ole_test::put32(f, 2000);
    ole_test::put32(f, 1000);
    return f;
}

// Each test has its own program directory, sample chapter and server copy. A test adjusts the
// settings it needs, calls run with a script, then examines probe, the two logs, the shots and the
// files left on disk.
class Objects : public ::testing::Test {
  protected:
    void SetUp() override {
        // The global outlives a test, so it is cleared first. Whatever a test puts into it, such
        // as select, has to be set after SetUp.
        probe = Probe{};
        ASSERT_EQ(home_.setup(), 0);
        fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home_.prog("SAMPLE"), fs::copy_options::recursive);
        for (const char *f : {"TAGTEXT.WLD", "OLECLI.DLL"})
            fs::copy_file(std::string(MIRVO_DIST_DIR) + "/" + f, home_.prog(f));
        // These variables come before the server is first started, since the child started by
        // std::system below inherits them.
        setenv("MIRVO_WINDIR", (home_.dir() + "/win").c_str(), 1);
        setenv("TMPDIR", home_.dir().c_str(), 1);
        setenv("OLE_TEST_LOG", (home_.dir() + "/server.log").c_str(), 1);
        // A test that ended early could have left this set, and the server is needed a few lines
        // below to make the copy.
        unsetenv("OLE_TEST_HANG");
        register_server(OLE_TEST_SERVER);
        probe.source = home_.prog("SAMPLE/SHAPE.TXT");
        std::ofstream(probe.source, std::ios::binary) << "red circle\n";
        probe.bundle = home_.dir() + "/copy.bin";
        // The server gets the document twice: the DOS name, which the dialog test later expects to
        // see, and the Linux path of the same file. Single quotes keep the shell from treating the
        // backslashes as escapes.
        std::string cmd = std::string(OLE_TEST_SERVER) + " -copy " + probe.bundle +
                          " -item circle -doc 'C:\\SAMPLE\\SHAPE.TXT' " + probe.source;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        shots_ = home_.dir() + "/shots";
        fs::create_directories(shots_);
    }
    // Calling this again replaces the program for the class, so a test can take the server away
    // after SetUp has already made the copy with it.
    void register_server(const std::string &program) {
        ASSERT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "MirvoTestShape\\protocol\\StdFileEditing\\server", REG_SZ,
                              program.c_str(), 0),
                  ERROR_SUCCESS);
    }
    // Runs the whole program inside the test process and returns when it has ended, so the script
    // has to finish with an Exit. The log is read only after that.
    void run(const std::string &script_text) {
        std::string script = home_.dir() + "/probe.txt", log = home_.dir() + "/run.log";
        std::ofstream(script) << script_text;
        setenv("MIRVO_WIN_SCRIPT", script.c_str(), 1);
        setenv("MIRVO_LMWIN_LOG", log.c_str(), 1);
        setenv("MIRVO_WIN_BACKEND", "headless", 1);
        WNDCLASS wc{};
        wc.lpfnWndProc = probe_proc;
        wc.hInstance = GetModuleHandle(nullptr);
        wc.lpszClassName = "OleProbe";
        RegisterClass(&wc);
        // The probe window must exist before win_main, because the script finds it by class name.
        // It is created without WS_VISIBLE. A failed class registration shows up here too, as the
        // window cannot then be created.
        ASSERT_TRUE(
            CreateWindow("OleProbe", "probe", 0, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr));
        std::string chapter = "C:\\SAMPLE\\SAMPLE.CHP";
        // The argument list needs writable characters, so the chapter's name is kept in a local
        // string that lives until win_main returns.
        std::vector<char *> argv = {const_cast<char *>("lmwin"), chapter.data(), nullptr};
        // The limit is taken over here, so a test that wants another one must set wait_limit_
        // before calling run.
        ole_wait_limit_ms = wait_limit_;
        win_main(2, argv.data(), WinMain);
        unsetenv("OLE_TEST_HANG");
        log_ = testkit::read_text(log);
    }
    std::string server_log() const { return testkit::read_text(home_.dir() + "/server.log"); }
    std::string shot(const std::string &name) const { return shots_ + "/" + name; }
    static std::string golden_of(const std::string &name) {
        return std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/" + name;
    }
    // The side frame selected with the frame tool.
    static std::string select_side_frame() {
        // Ends with a newline so that further script lines can be appended directly. The
        // double-click tests use the same point, 650 330, to hit the object in this frame.
        return "window class=LMWinMain\ncommand 64\nkey F6\nclock 200\nclick 650 330\nclock 200\n";
    }
    // Red pixels of a picture: the test server's red shape.
    static long red_pixels(const std::string &png) {
        // A PNG that cannot be read gives an error surface, not a null pointer, and counts as 0
        // red pixels, so a missing shot fails the caller's minimum.
        cairo_surface_t *s = cairo_image_surface_create_from_png(png.c_str());
        long n = 0;
        if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
            cairo_surface_flush(s);
            for (int y = 0; y < cairo_image_surface_get_height(s); y++) {
                // Rows are found by the stride in bytes, since cairo may pad them; the cast to
                // pixels comes after the byte offset is added.
                const auto *row = reinterpret_cast<const uint32_t *>(
                    cairo_image_surface_get_data(s) + (size_t)y * cairo_image_surface_get_stride(s));
                // The mask drops the top byte, so 0xFFFF0000 counts as red. The match is exact: a
                // blended edge pixel such as 0xFFFE0000 is not counted.
                for (int x = 0; x < cairo_image_surface_get_width(s); x++)
                    n += (row[x] & 0xFFFFFF) == 0xFF0000;
            }
        }
        cairo_surface_destroy(s);
        return n;
    }
    LmwinHome home_;
    std::string log_, shots_;
    uint32_t wait_limit_ = 30000;
};

TEST_F(Objects, AnEmbeddedObjectIsPastedIntoTheFrameSavedAndDrawnInThePageView) {
    // The file name is given before command 47 so that it is ready when the paste asks for it. The
    // objects are looked at before Exit, while the program's file list still exists.
    run(select_side_frame() +
        "window class=OleProbe\ncommand 1\nwindow class=LMWinMain\n"
        "file \"C:\\SAMPLE\\SHAPE.LMO\"\ncommand 47\nclock 200\nshot " +
        shot("embedded.png") +
        "\nwindow class=OleProbe\ncommand 3\nwindow class=LMWinMain\n"
        "menu \"File\" \"Save\"\nmenu \"File\" \"Exit\"\nanswer 2\n");
    ASSERT_EQ(probe.kinds, std::vector<int>{OLEK_EMBEDDED}) << log_;
    EXPECT_GT(red_pixels(shot("embedded.png")), 1000) << log_;
    EXPECT_EQ(golden::compare(shot("embedded.png"), golden_of("embedded.png")), "");
    // The object file holds the object's kind, update option and path.
    std::string lmo = testkit::read_text(home_.prog("SAMPLE/SHAPE.LMO"));
    // The length check comes first because the lines below index into the header without one.
    ASSERT_GE(lmo.size(), 132u) << log_;
    EXPECT_EQ(lmo[0], 1);
    // Low byte first: 0x31 | 0x01 << 8 = 49 + 256 = 305. The casts stop a byte of 0x80 or more
    // from being sign-extended.
    EXPECT_EQ((uint8_t)lmo[2] | (uint8_t)lmo[3] << 8, 305);
    // The path starts at offset 4 and ends at its first NUL: 19 characters here, so the NUL is
    // found at 23. Case is ignored, as the program also writes such names in small letters.
    EXPECT_STRCASEEQ(lmo.substr(4, lmo.find('\0', 4) - 4).c_str(), "C:\\SAMPLE\\SHAPE.LMO");
    std::string chapter = testkit::read_text(home_.prog("SAMPLE/SAMPLE.CHP"));
    EXPECT_NE(chapter.find("shape.lmo"), std::string::npos);
    // Opened again by the program, the chapter loads the object from its file.
    LmwinRun again = home_.run({home_.prog("SAMPLE/SAMPLE.CHP")}, "menu \"File\" \"Exit\"\nanswer 2\n");
    EXPECT_TRUE(again.logged("object c:\\sample\\shape.lmo: loaded, kind 1")) << again.log;
}

TEST_F(Objects, WithTheServerGoneThePasteGivesAStaticPicture) {
    // The clipboard copy already exists by now, so the paste sees complete data and only the
    // server program is absent.
    register_server(home_.dir() + "/no-such-server");
    run(select_side_frame() + "window class=OleProbe\ncommand 1\nwindow class=LMWinMain\n"
                              "file \"C:\\SAMPLE\\SHAPE.LMO\"\ncommand 47\nclock 200\n"
                              "window class=OleProbe\ncommand 3\nwindow class=LMWinMain\n"
                              "menu \"File\" \"Exit\"\nanswer 2\n");
    EXPECT_EQ(probe.kinds, std::vector<int>{OLEK_STATIC}) << log_;
}

TEST_F(Objects, ADoubleClickOpensTheObjectWithTheClientAndObjectNames) {
    run(select_side_frame() + "window class=OleProbe\ncommand 1\nwindow class=LMWinMain\n"
                              "file \"C:\\SAMPLE\\SHAPE.LMO\"\ncommand 47\nclock 200\n"
                              "click 650 330 double\nclock 200\n"
                              "menu \"File\" \"Exit\"\nanswer 2\n");
    // The object's name is its file name without folder and extension. The trailing blank in the
    // search text makes sure that nothing follows "shape".
    EXPECT_NE(server_log().find("-embedding -verb 1 -host LM_Win -name shape "), std::string::npos)
        << server_log() << log_;
}

TEST_F(Objects, AChangedLinkIsOfferedForUpdatingBeforeTheSave) {
    // Command 2 rewrites the source after the link has been pasted, and the IDYES answer stands
    // before Save so that it meets the question about the changed link.
    run(select_side_frame() + "window class=OleProbe\ncommand 1\nwindow class=LMWinMain\n"
                              "file \"C:\\SAMPLE\\LINK.LMO\"\ncommand 48\nclock 200\n"
                              "window class=OleProbe\ncommand 2\ncommand 3\nwindow class=LMWinMain\n"
                              "answer IDYES\nmenu \"File\" \"Save\"\nmenu \"File\" \"Exit\"\nanswer 2\n");
    EXPECT_EQ(probe.kinds, std::vector<int>{OLEK_LINKED}) << log_;
    EXPECT_NE(log_.find("has been changed."), std::string::npos) << log_;
    EXPECT_NE(server_log().find("-update -item circle"), std::string::npos) << server_log();
}

TEST_F(Objects, AHandWrittenObjectFileIsReadBackUnderItsOwnName) {
    // The path stored in the file names another file: saving still writes
    // the file the object came from.
    std::vector<uint8_t> bytes = hand_written_file(OLEK_EMBEDDED, "C:\\ELSEWHERE.LMO");
    std::ofstream(home_.prog("SAMPLE/HAND.LMO"), std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
    run("window class=OleProbe\ncommand 6\ncommand 9\nwindow class=LMWinMain\nmenu \"File\" \"Exit\"\nanswer "
        "2\n");
    EXPECT_STRCASEEQ(probe.hand_name.c_str(), "C:\\SAMPLE\\HAND.LMO") << log_;
    EXPECT_EQ(probe.hand_kind, OLEK_EMBEDDED);
    EXPECT_EQ(probe.hand_saved, 1) << log_;
    EXPECT_FALSE(fs::exists(home_.prog("ELSEWHERE.LMO")));
    std::string lmo = testkit::read_text(home_.prog("SAMPLE/HAND.LMO"));
    ASSERT_GE(lmo.size(), 132u);
    EXPECT_STRCASEEQ(lmo.substr(4, lmo.find('\0', 4) - 4).c_str(), "C:\\SAMPLE\\HAND.LMO");
    // A copy is the same object under the new file's name.
    EXPECT_EQ(probe.copied, 1) << log_;
    std::string copy = testkit::read_text(home_.prog("SAMPLE/COPY.LMO"));
    ASSERT_EQ(copy.size(), lmo.size());
    EXPECT_STRCASEEQ(copy.substr(4, copy.find('\0', 4) - 4).c_str(), "C:\\SAMPLE\\COPY.LMO");
    // The path field has a fixed width, so a new name alters neither the size nor anything from
    // offset 132 on.
    EXPECT_EQ(copy.substr(132), lmo.substr(132));
}

TEST_F(Objects, AnObjectFileWhosePathFieldHasNoEndIsNotLoaded) {
    std::vector<uint8_t> bytes = hand_written_file(OLEK_EMBEDDED, std::string(128, 'A'));
    std::ofstream(home_.prog("SAMPLE/BAD.LMO"), std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
    run("window class=OleProbe\ncommand 8\nwindow class=LMWinMain\nmenu \"File\" \"Exit\"\nanswer 2\n");
    // 0 is the loader's refusal; -1 would mean that command 8 never ran.
    EXPECT_EQ(probe.bad_record, 0) << log_;
    EXPECT_NE(log_.find("message box: Error reading/writing the object to/from the disk."), std::string::npos)
        << log_;
}

TEST_F(Objects, AServerThatNeverAnswersIsGivenUpAfterTheWaitLimit) {
    wait_limit_ = 400;
    // The paste has to succeed first, and only the server started by the double-click hangs. With
    // the limit at 400 ms the test does not sit through the usual 30 seconds.
    run(select_side_frame() + "window class=OleProbe\ncommand 1\nwindow class=LMWinMain\n"
                              "file \"C:\\SAMPLE\\SHAPE.LMO\"\ncommand 47\nclock 200\n"
                              "window class=OleProbe\ncommand 7\nwindow class=LMWinMain\n"
                              "click 650 330 double\nclock 200\n"
                              "menu \"File\" \"Exit\"\nanswer 2\n");
    EXPECT_NE(log_.find("message box: Unable to communicate with server application."), std::string::npos)
        << log_;
    EXPECT_NE(log_.find("end 3"), std::string::npos) << log_;
}

TEST_F(Objects, CancelAfterUnlinkRestoresTheLink) {
    // Command 308 turns the link into a picture and command 2 cancels. The first look happens
    // while the dialog is open and is overwritten by the second, so kinds shows the state after
    // the cancel.
    run(select_side_frame() +
        "window class=OleProbe\ncommand 1\nwindow class=LMWinMain\n"
        "file \"C:\\SAMPLE\\LINK.LMO\"\ncommand 48\nclock 200\n"
        "command 60\nwindow \"Link Properties\"\nshot " +
        shot("linkprop.png") +
        "\ncommand 308\nwindow class=OleProbe\ncommand 3\n"
        "window \"Link Properties\"\ncommand 2\n"
        "window class=OleProbe\ncommand 3\nwindow class=LMWinMain\n"
        "menu \"File\" \"Exit\"\nanswer 2\n");
    EXPECT_EQ(probe.kinds, std::vector<int>{OLEK_LINKED}) << log_;
    // The final kind would also be right if 308 had done nothing, so the log must show both the
    // change and its undoing.
    EXPECT_NE(log_.find("link.lmo: now a picture"), std::string::npos) << log_;
    EXPECT_NE(log_.find("link.lmo: restored, kind 2"), std::string::npos) << log_;
    EXPECT_NE(log_.find("object properties: kind 2"), std::string::npos) << log_;
    EXPECT_EQ(golden::compare(shot("linkprop.png"), golden_of("linkprop.png")), "");
}

TEST_F(Objects, ChangeToPictureMakesTheEmbeddedObjectStatic) {
    // The same button 308 as in the cancel test, but closed with command 1, so the change stays.
    run(select_side_frame() +
        "window class=OleProbe\ncommand 1\nwindow class=LMWinMain\n"
        "file \"C:\\SAMPLE\\SHAPE.LMO\"\ncommand 47\nclock 200\n"
        "command 60\nwindow \"Object Properties\"\nshot " +
        shot("embprop.png") +
        "\ncommand 308\ncommand 1\nwindow class=OleProbe\ncommand 3\n"
        "window class=LMWinMain\nmenu \"File\" \"Exit\"\nanswer 2\n");
    EXPECT_EQ(probe.kinds, std::vector<int>{OLEK_STATIC}) << log_;
    EXPECT_EQ(golden::compare(shot("embprop.png"), golden_of("embprop.png")), "");
}

TEST_F(Objects, PasteSpecialListsTheObjectsFormatsAndPastesALink) {
    // Counted from 0, this is "Linked Object". With it chosen, Paste must be disabled and Paste
    // Link, command 101, enabled.
    probe.select = 1;
    run(select_side_frame() + "window class=OleProbe\ncommand 1\nwindow class=LMWinMain\ncommand 49\n"
                              "window class=OleProbe\ncommand 5\nwindow \"Paste Special\"\n"
                              "file \"C:\\SAMPLE\\LINK.LMO\"\ncommand 101\nclock 200\n"
                              "window class=OleProbe\ncommand 3\nwindow class=LMWinMain\n"
                              "menu \"File\" \"Exit\"\nanswer 2\n");
    EXPECT_EQ(probe.listed,
              (std::vector<std::string>{"Embedded Object", "Linked Object", "Windows Metafile"}));
    EXPECT_EQ(probe.source_shown, "MirvoTestShape");
    EXPECT_EQ(probe.document_shown, "C:\\SAMPLE\\SHAPE.TXT");
    EXPECT_EQ(probe.paste_enabled, 0);
    EXPECT_EQ(probe.link_enabled, 1);
    EXPECT_EQ(probe.kinds, std::vector<int>{OLEK_LINKED}) << log_;
}

TEST_F(Objects, PasteSpecialWithTextAloneListsAsciiTextAndEnablesPaste) {
    // The shot is taken before command 5, so it shows the dialog as it opened and not after the
    // probe has changed the selection.
    run("window class=OleProbe\ncommand 4\nwindow class=LMWinMain\ncommand 49\n"
        "window \"Paste Special\"\nshot " +
        shot("pastespecial.png") +
        "\nwindow class=OleProbe\ncommand 5\nwindow \"Paste Special\"\ncommand 2\n"
        "window class=LMWinMain\nmenu \"File\" \"Exit\"\nanswer 2\n");
    EXPECT_EQ(probe.listed, std::vector<std::string>{"ASCII Text"}) << log_;
    EXPECT_EQ(probe.paste_enabled, 1);
    EXPECT_EQ(probe.link_enabled, 0);
    EXPECT_EQ(golden::compare(shot("pastespecial.png"), golden_of("pastespecial.png")), "");
}

} // namespace
