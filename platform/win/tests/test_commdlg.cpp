// The common dialogs: files through the DOS layer, printing, errors.
#include "fixture.h"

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
