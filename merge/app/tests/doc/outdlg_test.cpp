// Process Output over the sample recipe: the settings it shows and stores,
// Cancel, the number parser of its edits, and the check that the output
// file is not the target document in another spelling.
#include "db_fixture.h"

#include "tlxapp/tlxout.h"

#include <cstring>

namespace {

// Runs the output dialogs with a script of commands and queued lambdas, then compares what the
// controls showed with what the recipe items and the first view hold afterwards. Values are read
// from the controls inside a step and kept in locals of the test, since the windows are gone once
// run() returns. AutoPrint builds on the same fixture for a second dialog, while the parser and
// path tests call their functions directly and need no script.
class Output : public apptest::App {
  protected:
    void SetUp() override {
        App::SetUp();
        dbtest::steps().clear();
        SetWindowsHook(WH_MSGFILTER, dbtest::step_hook);
        std::string recipe = make_sample();
        ASSERT_NE(start(), nullptr);
        win_answer_file(recipe.c_str());
        SendMessage(main, WM_COMMAND, CMD_OPEN, 0);
        ASSERT_EQ(win_message_box_count(), 0) << last_box().text;
    }
    void TearDown() override {
        UnhookWindowsHook(WH_MSGFILTER, dbtest::step_hook);
        dbtest::steps().clear();
        App::TearDown();
    }
    std::string step(std::function<void(HWND)> f) {
        dbtest::steps().push_back(std::move(f));
        return "command " + std::to_string(9000 + dbtest::steps().size() - 1) + "\n";
    }
    static std::string text(HWND d, int id) {
        char t[300] = {0};
        GetDlgItemText(d, id, t, sizeof t);
        return t;
    }
    // The recipe's output file as the dialog shows it: in lower case.
    std::string sample_output() {
        // With a dir of /tmp/T1 this gives z:\tmp\t1\sample\customer.tlx. The cast to unsigned
        // char matters because tolower is undefined for negative values other than EOF.
        std::string d = "z:" + dir + "/sample/customer.tlx";
        for (char &c : d)
            c = c == '/' ? '\\' : (char)tolower((unsigned char)c);
        return d;
    }
    // Hands back the dialog's own result, which the tests expect to be OUTPUT_CANCEL,
    // OUTPUT_NO_PROCESSING or OD_PROCESS.
    int run(const std::string &script) {
        win_input_script_text(script.c_str());
        return OutRunOutputDialog(main);
    }
};

TEST_F(Output, ShowsTheRecipesSettingsAndOkStoresTheEditedOnes) {
    std::string caption, output, records, shot = dir + "/output.png";
    bool all = false, process = false, records_on = true;
    std::string script = step([&](HWND d) {
        char t[128] = {0};
        GetWindowText(d, t, sizeof t);
        caption = t;
        output = text(d, OD_OUTPUT);
        records = text(d, OD_RECORDS);
        all = IsDlgButtonChecked(d, OD_ALL_RECORDS) != 0;
        process = IsDlgButtonChecked(d, OD_PROCESS) != 0;
        records_on = IsWindowEnabled(GetDlgItem(d, OD_RECORDS)) != 0;
    });
    // The picture with an output file whose name does not change from run to run.
    script += step([&](HWND d) { SetDlgItemText(d, OD_OUTPUT, "d:\\sample\\customer.tlx"); });
    // After the picture the real path is put back, as the recipe's output item is compared with it
    // at the end. CheckDlgButton changes the mark without telling the dialog, so the click is sent
    // by hand to let it react.
    script += "shot " + shot + "\n" + step([&](HWND d) {
                  CheckDlgButton(d, OD_ALL_RECORDS, 0);
                  SendMessage(d, WM_COMMAND, OD_ALL_RECORDS, 0);
                  SetDlgItemText(d, OD_RECORDS, "0x10");
                  SetDlgItemText(d, OD_START, "2");
                  CheckRadioButton(d, OD_PROCESS, OD_NO_PROCESSING, OD_NO_PROCESSING);
                  SetDlgItemText(d, OD_OUTPUT, sample_output().c_str());
              });
    EXPECT_EQ(run(script + "command 1\n"), OUTPUT_NO_PROCESSING);
    EXPECT_EQ(caption.rfind("Process Output to ", 0), 0u) << caption;
    EXPECT_EQ(output, sample_output());
    EXPECT_TRUE(all); // RECORDS:* of the recipe
    EXPECT_EQ(records, "");
    EXPECT_FALSE(records_on);
    EXPECT_TRUE(process);
    // Item 223 keeps the number as it was typed, while the view gets its value, 16.
    EXPECT_STREQ(RecipeGetItem(223), "0x10");
    uint32_t count = ModelView(0)->record_count, first = ModelView(0)->start_record;
    EXPECT_EQ(count, 16u);
    EXPECT_EQ(first, 2u);
    EXPECT_EQ(RecipeGetItem(216), sample_output());
    EXPECT_EQ(golden::compare(shot, std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/output.png"), "");
    // All Records again: the count stays after the star.
    EXPECT_EQ(run(step([](HWND d) {
                      CheckDlgButton(d, OD_ALL_RECORDS, 1);
                      SendMessage(d, WM_COMMAND, OD_ALL_RECORDS, 0);
                  }) +
                  "command 1\n"),
              OD_PROCESS);
    // A star in front means all records: the view's count goes to 0, but the typed 0x10 is not
    // lost.
    EXPECT_STREQ(RecipeGetItem(223), "*0x10");
    count = ModelView(0)->record_count;
    EXPECT_EQ(count, 0u);
}

// OK meets the bad number, shows a box and leaves the dialog open; the second step then looks at
// that state and the script ends with Cancel. The answer to the box is queued in the step before
// OK, because the box opens while OK is still being handled.
TEST_F(Output, CancelAndABadNumberLeaveTheSettingsAlone) {
    std::string before = RecipeGetItem(223);
    int boxes = 0;
    std::string box;
    std::string script = step([&](HWND d) {
        CheckDlgButton(d, OD_ALL_RECORDS, 0);
        SetDlgItemText(d, OD_RECORDS, "12a");
        boxes = win_message_box_count();
        win_answer_message_box(IDOK);
    });
    script += "command 1\n" + step([&](HWND d) {
                  EXPECT_TRUE(IsWindow(d)); // still open
                  // Without a new box the string stays empty and the comparison below fails,
                  // rather than picking up an older box.
                  if (win_message_box_count() > boxes)
                      box = last_box().text;
              });
    EXPECT_EQ(run(script + "command 2\n"), OUTPUT_CANCEL);
    EXPECT_EQ(box, "Number contains invalid character(s) or is out of range");
    EXPECT_EQ(RecipeGetItem(223), before);
}

// A leading 0x means hexadecimal and a leading 0 octal, so 0x10 is 16, 010 is 8, and 09 is refused
// for its digit 9. An empty text counts as 0, a minus sign or a leading blank is refused, and the
// largest value is 4294967295, one below 2 to the 32nd.
TEST_F(Output, NumbersTakeTheirBaseFromTheirPrefix) {
    struct Case {
        const char *text;
        int16_t ok;
        long value;
    } cases[] = {
        {"", 1, 0},           {"42", 1, 42}, {"0x10", 1, 16}, {"010", 1, 8},
        {"0", 1, 0},          {"12a", 0, 0}, {"-5", 0, 0},    {" 7", 0, 0},
        {"4294967296", 0, 0}, {"0x", 0, 0},  {"09", 0, 0},    {"4294967295", 1, 4294967295L},
    };
    for (const Case &c : cases) {
        // Starting at -1 shows that a refused text sets the number to 0 as well.
        long n = -1;
        win_answer_message_box(IDOK);
        int boxes = win_message_box_count();
        EXPECT_EQ(OutParseNumber(main, c.text, &n), c.ok) << c.text;
        EXPECT_EQ(n, c.value) << c.text;
        EXPECT_EQ(win_message_box_count(), boxes + (c.ok ? 0 : 1)) << c.text;
    }
}

// Dot and dot-dot parts are resolved and case is ignored in the comparison; two empty paths do not
// count as the same.
TEST_F(Output, TheTargetDocumentIsFoundInAnySpelling) {
    struct Case {
        const char *a, *b;
        int16_t same;
    } cases[] = {
        {"C:\\DOC.PM4", "C:\\DOC.PM4", 1},    {"c:\\docs\\..\\doc.pm4", "C:\\DOC.PM4", 1},
        {"c:\\.\\Doc.Pm4", "C:\\DOC.PM4", 1}, {"C:\\DOCS\\DOC.PM4", "C:\\DOC.PM4", 0},
        {"D:\\DOC.PM4", "C:\\DOC.PM4", 0},    {"", "", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OutSamePath(c.a, c.b), c.same) << c.a << " " << c.b;
}

} // namespace

namespace {

class AutoPrint : public Output {
  protected:
    int run_auto(const std::string &script) {
        win_input_script_text(script.c_str());
        return UiRunModal("AUTO_PRINT", main, OutAutoPrintDlgProc);
    }
};

// Item 222 holds the choice in one number: 0 for none, -1 for at the end, and a number above 0 for
// every so many records.
TEST_F(AutoPrint, TheChoiceIsStoredAsNoneAtTheEndOrEveryNRecords) {
    RecipeSetItemLong(222, 0);
    bool none = false, count_on = true;
    std::string script = step([&](HWND d) {
        none = IsDlgButtonChecked(d, AP_NONE) != 0;
        count_on = IsWindowEnabled(GetDlgItem(d, AP_COUNT)) != 0;
        CheckRadioButton(d, AP_NONE, AP_EVERY, AP_EVERY);
        // CheckRadioButton alone sends no notice, so the click follows by hand before the count is
        // filled in.
        SendMessage(d, WM_COMMAND, AP_EVERY, 0);
        SetDlgItemText(d, AP_COUNT, "25");
    });
    EXPECT_EQ(run_auto(script + "command 1\n"), IDOK);
    EXPECT_TRUE(none);
    EXPECT_FALSE(count_on);
    EXPECT_EQ(RecipeGetItemLong(222), 25);
    std::string count;
    EXPECT_EQ(run_auto(step([&](HWND d) {
                           count = text(d, AP_COUNT);
                           CheckRadioButton(d, AP_NONE, AP_EVERY, AP_AT_END);
                       }) +
                       "command 1\n"),
              IDOK);
    EXPECT_EQ(count, "25");
    EXPECT_EQ(RecipeGetItemLong(222), -1);
    // The Table method prints at the end or not at all.
    ModelView(0)->method = METHOD_TABLE;
    bool every = true;
    // Ends with Cancel, so the -1 stored before must still be there.
    run_auto(step([&](HWND d) { every = IsWindowEnabled(GetDlgItem(d, AP_EVERY)) != 0; }) + "command 2\n");
    EXPECT_FALSE(every);
    EXPECT_EQ(RecipeGetItemLong(222), -1);
}

} // namespace
