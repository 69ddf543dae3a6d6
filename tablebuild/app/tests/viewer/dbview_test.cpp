// The table builder's database viewer over tables of make_view_tables.py:
// the scroll bar of many fields, the search without regard to case, memo
// dumps of dBASE III and FoxPro memos, a memo file without end marks, the
// text viewer's command, Trial Convert and the viewer's picture.
#include "app_fixture.h"

#include "dbase/dbfcmd.h"
#include "rcv/host.h"
#include "rcvapp/dbview.h"
#include "rcvapp/impload.h"

#include <cstring>
#include <functional>

namespace {

using rcvtest::App;

// Runs the viewer and the import dialog as a user would, by sending window messages to real
// dialogs and reading their controls back. The fixture generates the tables into the test's
// folder, which the program sees as drive D:, then starts the application. The two import dialog
// tests create their window themselves but keep it in the same member, so the helpers and the
// teardown act on it too. The memo dump test needs no window and sets up the DOS layer on its own.
// Actions that open a modal window need their input scripted beforehand, since the call returns
// only once that window has closed.
class Viewer : public App {
  protected:
    HWND dialog = nullptr;
    std::string db;
    void SetUp() override {
        App::SetUp();
        std::string cmd = "/usr/bin/python3 " MIRVO_TEST_SOURCE_DIR "/make_view_tables.py " + dir + "/DB";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        ASSERT_NE(start(), nullptr);
        command(RCV_CMD_NEW);
    }
    // The window goes before the table it shows is closed. A test may have closed the dialog
    // itself, as Cancel does in the palette test, so the handle is checked first.
    void TearDown() override {
        if (dialog && IsWindow(dialog))
            DestroyWindow(dialog);
        DbfCommand(nullptr, DBF_CLOSE, 0, 0);
        App::TearDown();
    }
    // The viewer, modeless, on the table.
    void open(const char *name) {
        std::string path = std::string("D:\\DB\\") + name;
        // A failed ASSERT in a helper leaves only the helper; the calling test runs on.
        ASSERT_EQ(DbfCommand(main, DBF_OPEN, 0, (LPARAM)path.c_str()), 1) << name;
        RcpSetItem(RI_TABLE, path.c_str());
        // The viewer writes its memo dump to the current directory, so these two calls decide that
        // MEMTEMP.TXT lands in the DB folder.
        dos_set_drive(3); // D:
        dos_chdir("\\DB");
        dialog = CreateDialog((HINSTANCE)GetModuleHandle(nullptr), "DBVIEW", main, VIEWDATABASEDLGPROC);
        ASSERT_NE(dialog, nullptr);
        ShowWindow(dialog, SW_SHOW);
        win_headless_pump();
    }
    std::string text(int id) {
        char t[300] = {0};
        GetDlgItemText(dialog, id, t, sizeof t);
        return t;
    }
    // LB_GETTEXT is given no buffer size, so a row's text must stay under 300 characters.
    std::string row(int id, int at) {
        char t[300] = {0};
        SendDlgItemMessage(dialog, id, LB_GETTEXT, (WPARAM)at, (LPARAM)t);
        return t;
    }
    int top() { return (int)SendDlgItemMessage(dialog, VW_NAMES, LB_GETTOPINDEX, 0, 0); }
    // The 16-bit message layout: the control's id is in wParam and the notification code in the
    // high word of lParam.
    void press(int id, int code = 0) {
        SendMessage(dialog, WM_COMMAND, (WPARAM)id, MAKELPARAM(0, code));
        win_headless_pump();
    }
    // LB_SETCURSEL moves the selection without notifying the parent, so the notification a real
    // click would cause is sent by hand.
    void choose(int at, int code = LBN_SELCHANGE, int list = VW_VALUES) {
        SendDlgItemMessage(dialog, list, LB_SETCURSEL, (WPARAM)at, 0);
        press(list, code);
    }
};

TEST_F(Viewer, TwentyFiveFieldsScrollZeroToFourteenAndEightNeedNoBar) {
    open("T25.DBF");
    HWND bar = GetDlgItem(dialog, VW_SCROLL);
    // Starting at -1 keeps a call that fills in nothing from passing as a minimum of 0.
    int min = -1, max = -1;
    GetScrollRange(bar, SB_CTL, &min, &max);
    EXPECT_TRUE(IsWindowVisible(bar));
    EXPECT_EQ(min, 0);
    // The list shows 11 rows, so with 25 fields the last useful top row is 25 - 11 = 14.
    EXPECT_EQ(max, 14);
    EXPECT_EQ(text(VW_RECORD_LINE), "Data for Record 1 of 2");
    // The generated values count records from 0 and columns from 1: r0c1 is the first field of the
    // first record, r1c25 the last field of the second.
    EXPECT_EQ(row(VW_NAMES, 0) + "=" + row(VW_VALUES, 0), "F01=r0c1");
    SendMessage(dialog, WM_VSCROLL, SB_THUMBPOSITION, MAKELPARAM(10, 0));
    EXPECT_EQ(top(), 10);
    // A page down from row 10 stops where the last field is in the bottom row.
    SendMessage(dialog, WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(top(), 14);
    SendMessage(dialog, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(top(), 14);
    SendMessage(dialog, WM_VSCROLL, SB_PAGEUP, 0);
    // A page is 10 rows, one less than the list shows: 14 - 10 = 4. The next page up would reach
    // -6 and is held at 0.
    EXPECT_EQ(top(), 4);
    SendMessage(dialog, WM_VSCROLL, SB_PAGEUP, 0);
    EXPECT_EQ(top(), 0);
    press(VW_LAST);
    EXPECT_EQ(text(VW_RECORD_LINE), "Data for Record 2 of 2");
    EXPECT_EQ(row(VW_VALUES, 24), "r1c25");
    // open() overwrites the dialog handle, so the first viewer has to be destroyed here; the
    // teardown would know only the second.
    DestroyWindow(dialog);
    DbfCommand(nullptr, DBF_CLOSE, 0, 0);
    open("T8.DBF");
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, VW_SCROLL)));
}

TEST_F(Viewer, ASearchInSmallLettersFindsCapitalsInALaterRecordAndNotPastTheLast) {
    // The case table of the sort-order file.
    std::ofstream(dir + "/DB/ANSI.SRT") << "[ANSI DEFAULTS]\r\n";
    // The program directory becomes the folder that now holds ANSI.SRT, before the viewer is
    // opened.
    RcvSetProgramDir("D:\\DB\\");
    open("NAMES.DBF");
    SetDlgItemText(dialog, VW_SEARCH_TEXT, "smith");
    press(VW_FORWARD);
    EXPECT_EQ(last_box().text, std::string("Please Select a Field to Search in"));
    choose(0, LBN_SELCHANGE, VW_NAMES);
    // Box counts are compared before and after, because last_box() still holds the earlier message
    // when no new one appears.
    int boxes = win_message_box_count();
    press(VW_FORWARD);
    EXPECT_EQ(win_message_box_count(), boxes) << last_box().text;
    EXPECT_EQ(text(VW_RECORD_LINE), "Data for Record 2 of 3");
    press(VW_LAST);
    press(VW_FORWARD);
    EXPECT_EQ(win_message_box_count(), boxes + 1);
    EXPECT_EQ(last_box().text, std::string("String could not be found"));
    // A failed search neither wraps round to the first record nor moves from the current one.
    EXPECT_EQ(text(VW_RECORD_LINE), "Data for Record 3 of 3");
    // Backward from the last record it is found again.
    press(VW_BACKWARD);
    EXPECT_EQ(text(VW_RECORD_LINE), "Data for Record 2 of 3");
    EXPECT_EQ(SendDlgItemMessage(dialog, VW_NAMES, LB_GETCURSEL, 0, 0), 0);
}

TEST_F(Viewer, ADbaseIIIMemoIsDumpedFromTwoBlocksWithItsEndMark) {
    open("MEMO3.DBF");
    EXPECT_EQ(row(VW_VALUES, 1), "MEMO");
    int boxes = win_message_box_count();
    choose(1, LBN_DBLCLK);
    std::string text;
    // 700 characters overrun a 512-byte block by 188. The 26-letter cycle does not divide 512, so
    // a block repeated or left out would break the sequence.
    for (int i = 0; i < 700; i++)
        text += (char)('a' + i % 26);
    // The dump lies in the current directory, the test's folder here.
    std::string dumped = rcvtest::read_file(dir + "/DB/MEMTEMP.TXT");
    // Compared inside EXPECT_TRUE so that a failure prints the size and not 700 characters of
    // text.
    EXPECT_TRUE(dumped == text + "\x1a") << dumped.size();
    // No text viewer in the program directory: its command is told.
    ASSERT_EQ(win_message_box_count(), boxes + 1);
    EXPECT_NE(std::string(last_box().text).find("VIEW /O MEMTEMP.TXT"), std::string::npos) << last_box().text;
}

// The text viewer of the program directory gets the dump as "/O" and the
// file's name. A program path holding a blank is quoted, so that it stays
// one word of the command (DOS names have no blanks here: such a path is
// only told as not found).
TEST_F(Viewer, TheTextViewerIsStartedWithTheOemSwitchAndAQuotedPath) {
    std::string prog = dir + "/MY PROG";
    std::filesystem::create_directories(prog);
    std::filesystem::copy_file(VIEW_STANDIN, prog + "/VIEW");
    std::filesystem::permissions(prog + "/VIEW", std::filesystem::perms::owner_all);
    char dos_prog[DOS_MAXPATH];
    ASSERT_EQ(dos_from_linux(prog.c_str(), dos_prog, sizeof dos_prog), 0);
    // The first case depends on this: the DOS name of the folder must have no blank although its
    // Linux name has one.
    ASSERT_EQ(strchr(dos_prog, ' '), nullptr) << dos_prog;
    std::string log = dir + "/view.log";
    setenv("VIEW_STANDIN_LOG", log.c_str(), 1);
    setenv("VIEW_STANDIN_DIR", (dir + "/DB").c_str(), 1);
    open("MEMO3.DBF");
    struct Case {
        const char *exepath;
        bool starts;
    };
    for (const Case &c : {Case{dos_prog, true}, Case{"D:\\MY PROG", false}}) {
        SCOPED_TRACE(c.exepath);
        // Without this the log of the first case would still exist when the second checks that
        // nothing was started.
        std::filesystem::remove(log);
        WritePrivateProfileString(rcv_shell.class_word, "exepath", c.exepath, ini().c_str());
        int boxes = win_message_box_count();
        choose(1, LBN_DBLCLK);
        // The started program runs on its own; its log is complete only after it has ended.
        win_wait_programs();
        if (c.starts) {
            EXPECT_EQ(win_message_box_count(), boxes) << last_box().text;
            EXPECT_EQ(rcvtest::read_file(log), prog + "/VIEW\n/O\nMEMTEMP.TXT\nfile: abcdefghijklmno\n");
        } else {
            ASSERT_EQ(win_message_box_count(), boxes + 1);
            EXPECT_STREQ(last_box().text,
                         "Cannot execute \"D:\\MY PROG\\VIEW\" /O MEMTEMP.TXT\n\nWinExec error #3");
            EXPECT_FALSE(std::filesystem::exists(log));
        }
    }
    unsetenv("VIEW_STANDIN_LOG");
    unsetenv("VIEW_STANDIN_DIR");
}

TEST_F(Viewer, AFoxProMemoOfLengthZeroIsEmpty) {
    open("FOXMEMO.DBF");
    choose(1, LBN_DBLCLK);
    EXPECT_EQ(last_box().text, std::string("Empty Memo Record"));
    EXPECT_TRUE(last_box().type & MB_ICONHAND);
}

TEST(MemoDump, AMemoFileWithoutEndMarksStopsAtItsEnd) {
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char tmpl[] = "/tmp/rmXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    std::string cmd = "/usr/bin/python3 " MIRVO_TEST_SOURCE_DIR "/make_view_tables.py " + dir;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    dos_reset();
    dos_init();
    // Z: stands for the Linux root, so the full path only needs its slashes turned round.
    std::string table = "Z:" + dir + "/BROKEN.DBF";
    for (char &c : table)
        if (c == '/')
            c = '\\';
    ASSERT_EQ(DbfCommand(nullptr, DBF_OPEN, 0, (LPARAM)table.c_str()), 1);
    std::string out = "Z:" + dir + "/DUMP.TXT";
    for (char &c : out)
        if (c == '/')
            c = '\\';
    uintmax_t size = std::filesystem::file_size(dir + "/BROKEN.DBT");
    EXPECT_EQ(ViewDumpMemo(1, 3, (uint32_t)size, out.c_str()), 1);
    DbfCommand(nullptr, DBF_CLOSE, 0, 0);
    // Everything from block 1 to the file's end, and no more.
    EXPECT_EQ(std::filesystem::file_size(dir + "/DUMP.TXT"), size - 512);
    std::filesystem::remove_all(dir);
    dos_reset();
}

// A check run inside the modal viewer: "command 9000" runs it.
std::function<void(HWND)> g_inside;

// The modal dialog loop offers each message here before dispatching it. Answering 1 swallows the
// message, so the viewer never sees command 9000; answering 0 lets the others through, among them
// the command that closes it.
LRESULT inside_hook(int code, WPARAM, LPARAM lp) {
    const MSG *m = (const MSG *)lp;
    if (code == MSGF_DIALOGBOX && m && m->message == WM_COMMAND && m->wParam == 9000 && g_inside) {
        g_inside(m->hwnd);
        return 1;
    }
    return 0;
}

TEST_F(Viewer, TrialConvertOpensTheViewerOnTheTrialTable) {
    std::ofstream(dir + "/IMP.TXT", std::ios::binary)
        << "AAAAAAAAAABBBBBBBBBBBBBBBBBBBB\r\nCCCCCCCCCCDDDDDDDDDDDDDDDDDDDD\r\n";
    RcpSetItem(RI_IMPORT, "D:\\IMP.TXT");
    RcpSetItem(RI_KIND, "0 0 Flat ASCII");
    RcpSetItem(RI_SKIP, "0");
    RcpSetItem(RI_RECLEN, "30");
    // The trailing backslash is needed: the work table's name is appended to this text as it
    // stands, giving D:\RCV_TEMP.DBF.
    RcpSetItem(RI_DATADIR, "D:\\");
    // This call also makes field 0 the current one, and the two calls after it write to the
    // current field, so the order within each group matters.
    RcpSetFieldItemAt(0, FI_NAME, "FIRST");
    RcpSetFieldItem(FI_WIDTH, "10");
    RcpSetFieldItem(FI_TYPE, "C");
    RcpSetFieldItemAt(1, FI_NAME, "SECOND");
    RcpSetFieldItem(FI_WIDTH, "20");
    RcpSetFieldItem(FI_TYPE, "C");
    dialog = CreateDialog((HINSTANCE)GetModuleHandle(nullptr), "IMPVIEW", main, DEFINEIMPORTDLGPROC);
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    win_headless_pump();
    std::string caption, line, value;
    // The viewer is gone by the time the button press returns, so its texts are copied out while
    // it is open.
    g_inside = [&](HWND v) {
        char t[300] = {0};
        GetWindowText(v, t, sizeof t);
        caption = t;
        GetDlgItemText(v, VW_RECORD_LINE, t, sizeof t);
        line = t;
        SendDlgItemMessage(v, VW_VALUES, LB_GETTEXT, 1, (LPARAM)t);
        value = t;
    };
    // While the records convert, the dialog and the field palette take no
    // input; the viewer comes after both are enabled again.
    static int steps, enabled_while;
    // The progress callback is a plain function pointer, so its lambda can capture nothing and
    // reaches these through static storage.
    static RCVHOST shell_host;
    static HWND definition;
    steps = enabled_while = 0;
    definition = dialog;
    shell_host = *RcvHost();
    RCVHOST spy = shell_host;
    spy.progress_pump = [](int pixels) {
        steps++;
        if (IsWindowEnabled(rcv_shell.field_palette) || IsWindowEnabled(definition))
            enabled_while++;
        if (shell_host.progress_pump)
            shell_host.progress_pump(pixels);
    };
    HWND palette = rcv_shell.field_palette;
    ASSERT_NE(palette, nullptr);
    bool palette_on_in_viewer = false;
    // The earlier check is copied into the capture first; calling g_inside from within would call
    // this lambda again without end.
    g_inside = [&, inner = g_inside](HWND v) {
        palette_on_in_viewer = IsWindowEnabled(palette);
        inner(v);
    };
    RcvSetHost(&spy);
    SetWindowsHook(WH_MSGFILTER, inside_hook);
    // Queued before the press, which blocks in the modal viewer: 9000 runs the check, then 1, the
    // OK button, closes the viewer.
    win_input_script_text("command 9000\ncommand 1\n");
    press(107);
    UnhookWindowsHook(WH_MSGFILTER, inside_hook);
    RcvSetHost(&shell_host);
    // The stored function refers to locals of this test and must not outlive them.
    g_inside = nullptr;
    // Shows that the callback ran at all; otherwise a count of 0 on the next line would prove
    // nothing.
    EXPECT_GT(steps, 0);
    EXPECT_EQ(enabled_while, 0);
    EXPECT_TRUE(palette_on_in_viewer);
    EXPECT_EQ(caption, "View Database: D:\\RCV_TEMP.DBF");
    EXPECT_EQ(line, "Data for Record 1 of 2");
    // The second field starts after the 10 characters of the first and takes the 20 that follow.
    EXPECT_EQ(value, "BBBBBBBBBBBBBBBBBBBB");
    EXPECT_TRUE(IsWindow(dialog));
}

TEST_F(Viewer, ThePaletteListsTheFieldsAndItsChoiceBecomesTheCurrentField) {
    std::ofstream(dir + "/IMP.TXT", std::ios::binary) << "AAAAAAAAAABBBBBBBBBBBBBBBBBBBB\r\n";
    RcpSetItem(RI_IMPORT, "D:\\IMP.TXT");
    RcpSetItem(RI_KIND, "0 0 Flat ASCII");
    RcpSetItem(RI_SKIP, "0");
    RcpSetFieldItemAt(0, FI_NAME, "FIRST");
    RcpSetFieldItem(FI_WIDTH, "10");
    RcpSetFieldItem(FI_TYPE, "C");
    RcpSetFieldItemAt(1, FI_NAME, "SECOND");
    RcpSetFieldItem(FI_WIDTH, "20");
    RcpSetFieldItem(FI_TYPE, "C");
    dialog = CreateDialog((HINSTANCE)GetModuleHandle(nullptr), "IMPVIEW", main, DEFINEIMPORTDLGPROC);
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    win_headless_pump();
    HWND palette = rcv_shell.field_palette;
    ASSERT_NE(palette, nullptr);
    HWND list = GetDlgItem(palette, FP_LIST);
    ASSERT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(RcpCurrentField(), 0);
    char text[32] = {0};
    SendMessage(palette, FP_GET_TEXT, 0, (LPARAM)text);
    EXPECT_STREQ(text, "FIRST");
    // Compared while the first entry is still selected, before the click below changes the list.
    same_picture(palette, "fldpal");
    // A click on the second entry: the dialog's current field follows.
    SendMessage(list, LB_SETCURSEL, 1, 0);
    // Sent to the palette by hand, since choose() addresses only the dialog.
    SendMessage(palette, WM_COMMAND, FP_LIST, MAKELPARAM(0, LBN_SELCHANGE));
    win_headless_pump();
    EXPECT_EQ(RcpCurrentField(), 1);
    EXPECT_EQ(GetDlgItemInt(dialog, 110, nullptr, FALSE), 20u); // the length shown
    // A renamed field shows its new name in the palette.
    SetDlgItemText(dialog, 109, "RENAMED");
    SendMessage(dialog, WM_COMMAND, 113, 0); // Apply
    win_headless_pump();
    SendMessage(list, LB_GETTEXT, 1, (LPARAM)text);
    EXPECT_STREQ(text, "RENAMED");
    // Cancel closes the palette with the dialog.
    SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    win_headless_pump();
    // Both are checked: the shared handle is cleared, and the window it named, kept in the local
    // copy, no longer exists.
    EXPECT_EQ(rcv_shell.field_palette, nullptr);
    EXPECT_FALSE(IsWindow(palette));
}

TEST_F(Viewer, TheViewerEqualsItsPicture) {
    open("NAMES.DBF");
    choose(0);
    same_picture(dialog, "dbview");
}

} // namespace
