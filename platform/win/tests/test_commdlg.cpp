// The common dialogs: files through the DOS layer, printing, errors.
#include "fixture.h"

#include <cairo.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace wintest;

namespace {

std::vector<std::string> g_listed;
int g_ctlcolors = 0;
LPARAM g_init_param = 0;
bool g_refuse = false;

LRESULT recording_hook(HWND hDlg, UINT msg, WPARAM, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        g_init_param = lp;
        g_listed.clear();
        char buf[64];
        int n = (int)SendDlgItemMessage(hDlg, lst1, LB_GETCOUNT, 0, 0);
        for (int i = 0; i < n; ++i) {
            SendDlgItemMessage(hDlg, lst1, LB_GETTEXT, (WPARAM)i, (LPARAM)buf);
            g_listed.push_back(buf);
        }
        return TRUE;
    }
    if (msg == WM_CTLCOLOR)
        ++g_ctlcolors;
    if (msg == RegisterWindowMessage(FILEOKSTRING))
        return g_refuse;
    return FALSE;
}

class CommonDialogs : public Platform {
  protected:
    char file[260] = "";
    char title[32] = "";
    OPENFILENAME ofn{};
    void SetUp() override {
        Platform::SetUp();
        for (const char *n : {"a.txt", "b.txt", "c.dat"})
            std::ofstream(scratch + "/" + n) << "x";
        std::filesystem::create_directory(scratch + "/SUB");
        g_listed.clear();
        g_ctlcolors = 0;
        g_init_param = 0;
        g_refuse = false;
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFilter = "Text files\0*.TXT\0All files\0*.*\0";
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        ofn.lpstrFileTitle = title;
        ofn.nMaxFileTitle = sizeof title;
        ofn.lpstrInitialDir = "D:\\";
        ofn.Flags = OFN_ENABLEHOOK | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
        ofn.lpfnHook = recording_hook;
    }
};

TEST_F(CommonDialogs, OpenListsTheFolderAndReturnsTheChosenName) {
    win_answer_file("b.txt");
    bool chosen = GetOpenFileName(&ofn);
    for (int i = 0; i < win_message_box_count(); ++i) {
        WINMSGBOXRECORD mb;
        win_message_box_get(i, &mb);
        ADD_FAILURE() << mb.text;
    }
    ASSERT_TRUE(chosen);
    EXPECT_EQ(g_listed, (std::vector<std::string>{"a.txt", "b.txt"})); // the filter's pattern
    EXPECT_EQ(g_init_param, (LPARAM)&ofn);
    EXPECT_GT(g_ctlcolors, 0);
    EXPECT_STREQ(file, "D:\\B.TXT");
    EXPECT_EQ(ofn.nFileOffset, 3);
    EXPECT_EQ(ofn.nFileExtension, 5);
    EXPECT_STREQ(title, "B.TXT");
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    // Typed by the user: a folder first (it becomes current), then a name, then Return.
    file[0] = 0;
    ofn.nFilterIndex = 2;
    std::ofstream(scratch + "/SUB/deep.txt") << "x";
    win_input_script_text("char \"sub\"\nkey RETURN\nchar \"deep.txt\"\nkey RETURN\n");
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_EQ(g_listed, (std::vector<std::string>{"a.txt", "b.txt", "c.dat", "win.ini"}));
    EXPECT_STREQ(file, "D:\\SUB\\DEEP.TXT");
}

TEST_F(CommonDialogs, ChecksMessagesAndCancels) {
    // A name that does not exist is refused with a message; then nothing more comes.
    win_answer_file("D:\\NONE.TXT");
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    ASSERT_EQ(win_message_box_count(), 1);
    WINMSGBOXRECORD mb;
    win_message_box_get(0, &mb);
    EXPECT_NE(std::string(mb.text).find("File not found"), std::string::npos);
    // A cancel from the script.
    win_input_script_text("file cancel\n");
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    // The hook refuses the name.
    g_refuse = true;
    win_answer_file("D:\\A.TXT");
    EXPECT_FALSE(GetOpenFileName(&ofn));
    g_refuse = false;
    // Saving: the default extension, and the question before an existing file is replaced.
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
    ofn.lpstrDefExt = "txt";
    win_answer_file("D:\\NEW");
    ASSERT_TRUE(GetSaveFileName(&ofn));
    EXPECT_STREQ(file, "D:\\NEW.TXT");
    int boxes = win_message_box_count();
    win_answer_file("D:\\A.TXT");
    win_answer_message_box(IDNO);
    win_answer_file("D:\\A.TXT");
    win_answer_message_box(IDYES);
    ASSERT_TRUE(GetSaveFileName(&ofn));
    EXPECT_EQ(win_message_box_count(), boxes + 2);
    EXPECT_STREQ(file, "D:\\A.TXT");
    // A folder that does not exist.
    win_answer_file("D:\\NOPE\\X.TXT");
    EXPECT_FALSE(GetSaveFileName(&ofn));
}

TEST_F(CommonDialogs, ErrorsOfTheRequest) {
    struct Case {
        DWORD size;
        DWORD flags;
        LPOFNHOOKPROC hook;
        DWORD max_file;
        DWORD error;
    } cases[] = {
        {sizeof(OPENFILENAME) - 4, 0, nullptr, 260, CDERR_STRUCTSIZE},
        {sizeof(OPENFILENAME), OFN_ENABLEHOOK, nullptr, 260, CDERR_NOHOOK},
        {sizeof(OPENFILENAME), 0, nullptr, 0, CDERR_INITIALIZATION},
        {sizeof(OPENFILENAME), OFN_ENABLETEMPLATE, nullptr, 260, CDERR_NOHINSTANCE},
        {sizeof(OPENFILENAME), 0, nullptr, 5, FNERR_BUFFERTOOSMALL},
    };
    for (const Case &c : cases) {
        OPENFILENAME o = ofn;
        o.lStructSize = c.size;
        o.Flags = c.flags;
        o.lpfnHook = c.hook;
        o.nMaxFile = c.max_file;
        win_answer_file("D:\\A.TXT");
        EXPECT_FALSE(GetOpenFileName(&o)) << c.error;
        EXPECT_EQ(CommDlgExtendedError(), c.error);
        win_headless_reset();
    }
    EXPECT_EQ((unsigned char)file[0], 9u); // the size the name needs
    char t[16];
    EXPECT_EQ(GetFileTitle("C:\\DOCS\\LETTER.TXT", t, sizeof t), 0);
    EXPECT_STREQ(t, "LETTER.TXT");
    EXPECT_EQ(GetFileTitle("C:\\DOCS\\LETTER.TXT", t, 4), 11);
    EXPECT_EQ(GetFileTitle("C:\\DOCS\\", t, sizeof t), -1);
}

TEST_F(CommonDialogs, PrintDialogOverThePrinterList) {
    PRINTDLG pd{};
    pd.lStructSize = sizeof pd;
    pd.Flags = PD_RETURNDEFAULT;
    EXPECT_FALSE(PrintDlg(&pd));
    EXPECT_EQ(CommDlgExtendedError(), (DWORD)PDERR_NODEFAULTPRN);
    pd.Flags = 0;
    EXPECT_FALSE(PrintDlg(&pd));
    EXPECT_EQ(win_message_box_count(), 1); // the user is told that no printer is installed
    pd.lStructSize = 3;
    EXPECT_FALSE(PrintDlg(&pd));
    EXPECT_EQ(CommDlgExtendedError(), (DWORD)CDERR_STRUCTSIZE);
    // A printer named in WIN.INI.
    WriteProfileString("windows", "device", "Office Laser,PSCRIPT,LPT1:");
    pd = PRINTDLG{};
    pd.lStructSize = sizeof pd;
    pd.Flags = PD_RETURNDEFAULT;
    ASSERT_TRUE(PrintDlg(&pd));
    const uint8_t *dn = (const uint8_t *)GlobalLock(pd.hDevNames);
    const DEVNAMES *names = (const DEVNAMES *)dn;
    EXPECT_STREQ((const char *)dn + names->wDeviceOffset, "Office Laser");
    EXPECT_STREQ((const char *)dn + names->wDriverOffset, "PSCRIPT");
    EXPECT_STREQ((const char *)dn + names->wOutputOffset, "LPT1:");
    GlobalUnlock(pd.hDevNames);
    const DEVMODE *dm = (const DEVMODE *)GlobalLock(pd.hDevMode);
    EXPECT_STREQ(dm->dmDeviceName, "Office Laser");
    GlobalUnlock(pd.hDevMode);
    GlobalFree(pd.hDevNames);
    GlobalFree(pd.hDevMode);
    // The dialog: pages and copies typed, then OK.
    pd = PRINTDLG{};
    pd.lStructSize = sizeof pd;
    pd.nMinPage = 1;
    pd.nMaxPage = 9;
    pd.nFromPage = 1;
    pd.nToPage = 9;
    pd.nCopies = 1;
    win_input_script_text(
        "key P alt\nkey TAB\nchar \"2\"\nkey TAB\nchar \"3\"\nkey TAB\nchar \"4\"\nkey RETURN\n");
    ASSERT_TRUE(PrintDlg(&pd));
    EXPECT_TRUE(pd.Flags & PD_PAGENUMS);
    EXPECT_EQ(pd.nFromPage, 2);
    EXPECT_EQ(pd.nToPage, 3);
    EXPECT_EQ(pd.nCopies, 4);
    GlobalFree(pd.hDevNames);
    GlobalFree(pd.hDevMode);
    // Nothing typed: the dialog is cancelled, which is no error.
    PRINTDLG again = pd;
    again.hDevNames = again.hDevMode = nullptr;
    EXPECT_FALSE(PrintDlg(&again));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

} // namespace

namespace {

// The selections the user made in the file list: the name and the list's top row then.
std::vector<std::pair<std::string, int>> g_chosen;
std::string g_script_dir;
std::vector<POINT> g_list_bar; // the middles of the list bar's arrows, in the dialog's picture

// Drives the Open dialog on a folder of 42 chapters by mouse alone: the
// file list's down arrow, its shaft, the last name; the thumb dragged back
// to the top, the first name; pictures on the way.
LRESULT chapters_hook(HWND hDlg, UINT msg, WPARAM wp, LPARAM lp) {
    HWND list = GetDlgItem(hDlg, lst1);
    if (msg == WM_INITDIALOG) {
        RECT lr, c;
        GetWindowRect(list, &lr);
        MapWindowPoints(nullptr, hDlg, (LPPOINT)&lr, 2);
        GetClientRect(list, &c);
        int ih = (int)SendMessage(list, LB_GETITEMHEIGHT, 0, 0);
        int rows = c.bottom / ih;
        int x = lr.left + 1 + c.right / 2, bx = lr.left + 1 + c.right + 8;
        int top = lr.top + 1, bottom = lr.top + 1 + c.bottom;
        char buf[2048];
        std::snprintf(buf, sizeof buf,
                      "window Open\nshot %s/first.png\nclick %d %d\nshot %s/scrolled.png\n"
                      "click %d %d\nclick %d %d\nclick %d %d\nclick %d %d\nclick %d %d\nclick %d %d\n"
                      "click %d %d\nclick %d %d\nclick %d %d\nclick %d %d\n"
                      "click %d %d\ndown %d %d\nmove %d %d\nup %d %d\nclick %d %d\nkey RETURN\n",
                      g_script_dir.c_str(), bx, bottom - 8, g_script_dir.c_str(), bx, bottom - 20, bx,
                      bottom - 20, bx, bottom - 20, bx, bottom - 20, bx, bottom - 20, bx, bottom - 20, bx,
                      bottom - 20, bx, bottom - 20, bx, bottom - 8, bx, bottom - 8, x,
                      top + (rows - 1) * ih + ih / 2, bx, bottom - 26, bx, top + 20, bx, top, x,
                      top + ih / 2);
        win_input_script_text(buf);
        // Pictures are of the whole window: the client area starts after the frame.
        RECT wr, cr{0, 0, 0, 0};
        GetWindowRect(hDlg, &wr);
        MapWindowPoints(hDlg, nullptr, (LPPOINT)&cr, 1);
        int fx = cr.left - wr.left, fy = cr.top - wr.top;
        g_list_bar = {POINT{fx + bx, fy + top + 8}, POINT{fx + bx, fy + bottom - 9}};
        return TRUE;
    }
    if (msg == WM_COMMAND && LOWORD(wp) == lst1 && HIWORD(lp) == LBN_SELCHANGE) {
        char name[64] = "";
        int i = (int)SendMessage(list, LB_GETCURSEL, 0, 0);
        SendMessage(list, LB_GETTEXT, (WPARAM)i, (LPARAM)name);
        g_chosen.push_back({name, (int)SendMessage(list, LB_GETTOPINDEX, 0, 0)});
    }
    return FALSE;
}

// The pixels of a picture the script took (0x00RRGGBB, row by row), or none.
std::vector<uint32_t> png_pixels(const std::string &path, int *w, int *h) {
    std::vector<uint32_t> out;
    cairo_surface_t *s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(s);
        *w = cairo_image_surface_get_width(s);
        *h = cairo_image_surface_get_height(s);
        for (int y = 0; y < *h; ++y) {
            const uint32_t *row = (const uint32_t *)(cairo_image_surface_get_data(s) +
                                                     (size_t)y * cairo_image_surface_get_stride(s));
            for (int x = 0; x < *w; ++x)
                out.push_back(row[x] & 0xFFFFFF);
        }
    }
    cairo_surface_destroy(s);
    return out;
}

TEST_F(CommonDialogs, EveryNameOfALongFolderIsReachedByMouse) {
    std::filesystem::create_directory(scratch + "/BOOK");
    for (int i = 1; i <= 42; ++i) {
        char n[16];
        std::snprintf(n, sizeof n, "CH%02d.CHP", i);
        std::ofstream(scratch + "/BOOK/" + n) << "x";
    }
    g_chosen.clear();
    g_list_bar.clear();
    g_script_dir = scratch;
    ofn.lpstrFilter = "Chapters\0*.CHP\0";
    ofn.lpstrInitialDir = "D:\\BOOK";
    ofn.lpfnHook = chapters_hook;
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_STREQ(file, "D:\\BOOK\\CH01.CHP");
    ASSERT_EQ(g_chosen.size(), 2u);
    EXPECT_EQ(g_chosen[0].first, "ch42.chp") << "the last name, reached by the arrow and the shaft";
    EXPECT_GT(g_chosen[0].second, 0);
    EXPECT_EQ(g_chosen[1].first, "ch01.chp") << "the first name, after the thumb went back up";
    EXPECT_EQ(g_chosen[1].second, 0);
    // The pictures show the bar's arrows, and the arrow scrolled the list
    // (the thumb left the top of the shaft).
    int w = 0, h = 0, w2 = 0, h2 = 0;
    std::vector<uint32_t> first = png_pixels(scratch + "/first.png", &w, &h);
    std::vector<uint32_t> scrolled = png_pixels(scratch + "/scrolled.png", &w2, &h2);
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(first.size(), scrolled.size());
    EXPECT_NE(first, scrolled) << "the click on the arrow changed nothing";
    // Both arrows of the file list's bar show their black glyphs.
    ASSERT_EQ(g_list_bar.size(), 2u);
    for (POINT p : g_list_bar)
        EXPECT_EQ(first[(size_t)p.y * (size_t)w + (size_t)p.x], 0u) << p.x << "," << p.y;
}

} // namespace
