// Process Output from the main window: the output table chosen through the
// save dialog (its extension forced), the run with its percent box, the
// completion box with its number and View, and the table as python3-dbfread
// reads it.
#include "app_fixture.h"

#include "rcv/host.h"
#include "testkit.h"

#include <cstring>

namespace {

using rcvtest::App;

class Process : public App {
  protected:
    void delimited_recipe() {
        std::ofstream(dir + "/IMPORT.TXT") << "Smith,42\r\nJones,7\r\n";
        RcpSetItem(RI_KIND, "2 0 CDF");
        RcpSetItem(RI_IMPORT, "D:\\IMPORT.TXT");
        RcpSetItem(RI_DELIM, ",");
        RcpSetFieldItemAt(0, FI_NAME, "NAME");
        RcpSetFieldItemAt(0, FI_TYPE, "C");
        RcpSetFieldItemAt(0, FI_WIDTH, "20");
        RcpSetFieldItemAt(1, FI_NAME, "QTY");
        RcpSetFieldItemAt(1, FI_TYPE, "N");
        RcpSetFieldItemAt(1, FI_WIDTH, "3");
        RcpSetFieldItemAt(1, FI_DECIMALS, "0");
        RcpSelectField(0);
        AppRefreshButtons();
    }
};

TEST_F(Process, WritesTheChosenTableAndTheCompletionBoxOffersView) {
    ASSERT_NE(start(), nullptr);
    command(RCV_CMD_NEW);
    delimited_recipe();
    ASSERT_TRUE(enabled(RCV_CMD_PROCESS));
    win_answer_file("D:\\OUT.TXT");
    // View opens the viewer on the new table; its OK closes it.
    win_input_script_text(
        ("window \"Converting CDF File\"\ncommand 6\nwindow \"View Database: D:\\OUT.DBF\"\n"
         "shot " +
         dir + "/viewer.png\ncommand 1\n")
            .c_str());
    command(RCV_CMD_PROCESS);
    ASSERT_EQ(win_message_box_count(), 0) << last_box().text;
    EXPECT_STREQ(RcpItem(RI_OUTPUT), "D:\\OUT.DBF");
    EXPECT_EQ(AppProgressWindow(), nullptr);
    EXPECT_TRUE(IsWindowEnabled(main));
    // View showed the table in the viewer.
    EXPECT_EQ(rcvtest::read_file(log), "");
    EXPECT_TRUE(std::filesystem::exists(dir + "/viewer.png"));
    EXPECT_EQ(rcv_dialogs.depth, 1);
    dbtest::RunResult r = dbtest::python(dbtest::DBFREAD_DUMP, {dir + "/OUT.DBF"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("V 0 NAME 'Smith'"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("V 1 QTY 7"), std::string::npos) << r.out;
}

TEST_F(Process, ThePlainCompletionBoxEqualsItsPicture) {
    WritePrivateProfileString("LRCV", "3d", "NO", ini().c_str());
    ASSERT_NE(start(), nullptr);
    command(RCV_CMD_NEW);
    delimited_recipe();
    std::string shot = dir + "/vindicat.png";
    win_answer_file("D:\\OUT.DBF");
    win_input_script_text(("window \"Converting CDF File\"\nshot " + shot + "\ncommand 1\n").c_str());
    command(RCV_CMD_PROCESS);
    EXPECT_EQ(rcvtest::read_file(log), ""); // OK: no viewer asked for
    EXPECT_EQ(golden::compare(shot, std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/vindicat.png"), "");
}

TEST_F(Process, ACancelledSaveDialogRunsNothing) {
    ASSERT_NE(start(), nullptr);
    command(RCV_CMD_NEW);
    delimited_recipe();
    win_answer_file(nullptr);
    command(RCV_CMD_PROCESS);
    EXPECT_STREQ(RcpItem(RI_OUTPUT), "");
    EXPECT_FALSE(std::filesystem::exists(dir + "/OUT.DBF"));
    EXPECT_EQ(rcv_shell.help_context, 4400u);
}

} // namespace

namespace {

TEST_F(Process, AbortInThePercentBoxReachesTheRunAtItsNextStep) {
    ASSERT_NE(start(), nullptr);
    command(RCV_CMD_NEW);
    PrgOpenPercent(main, "Counting", "D:\\X.TXT", 1, 10);
    HWND box = AppProgressWindow();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(IsWindowEnabled(main));
    char text[32];
    GetDlgItemText(box, 131, text, sizeof text);
    EXPECT_STREQ(text, "10");
    GetDlgItemText(box, 130, text, sizeof text);
    EXPECT_STREQ(text, "Records");
    EXPECT_EQ(PrgStep(), 0);
    PostMessage(box, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(PrgStep(), 1); // the Abort button's message is pumped here
    PrgClose();
    EXPECT_EQ(AppProgressWindow(), nullptr);
    EXPECT_FALSE(IsWindow(box));
    EXPECT_TRUE(IsWindowEnabled(main));
}

} // namespace
