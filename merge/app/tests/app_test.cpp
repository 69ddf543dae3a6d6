// The merge program in the test's process: start-up and its failures, the
// main window after File Open of the sample recipe with the menu and the
// work steps, the save question on Exit, the processing road with its
// endings, and Set Preferences.
#include "app_fixture.h"

#include "qrn1dbf/qrn1dbf.h"
#include "tlx/filters.h"
#include "tlx/model.h"
#include "tlx/recipe.h"
#include "tlx/recipefile.h"

#include <cstring>
#include <functional>
#include <vector>

namespace {

using apptest::App;

// Runs the merge program inside the test process, sends it menu commands and checks the resulting
// menu, buttons, message boxes, INI keys, files and pictures. The App fixture supplies a fresh
// Windows directory; a test changes the INI file or program directory before it calls start().
// Answers and input scripts are queued before the SendMessage that opens a dialog, because that
// call returns only after the dialog has ended. Two tests also hook WH_MSGFILTER to run their own
// code inside a modal dialog's loop.
struct StartCase {
    const char *name;
    // These are name prefixes, as program_dir matches them: DBX1 drops every file whose name
    // begins so. An empty list keeps the program directory that the install step wrote.
    std::vector<std::string> omit; // files left out of the program directory
    // Takes precedence over omit: the INI file that would name a reduced program directory is
    // gone.
    bool no_ini;
    int error;
    // Looked for as a part of the message, so the box may say more. It is not used when error is
    // 0.
    const char *text;
};

class StartUp : public App, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartUp, EndsWithItsMessageOrShowsTheMainWindow) {
    const StartCase &c = GetParam();
    // Either change must be made before start(), which is where the program is expected to meet
    // the missing file.
    if (c.no_ini)
        std::filesystem::remove(win + "/MIRVOTLX.INI");
    else if (!c.omit.empty())
        program_dir(c.omit);
    HWND w = start();
    EXPECT_EQ(tlx_start_error, c.error);
    if (!c.error) {
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(win_message_box_count(), 0);
        EXPECT_EQ(caption(), "Mirvo TLX");
        EXPECT_TRUE(ui_shell.splash);
        return;
    }
    EXPECT_EQ(w, nullptr);
    ASSERT_EQ(win_message_box_count(), 1);
    EXPECT_NE(std::string(last_box().text).find(c.text), std::string::npos) << last_box().text;
    EXPECT_STREQ(last_box().caption, "Mirvo TLX");
}

// The last argument names each case after its name field. GoogleTest wants these names unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartUp,
    ::testing::Values(
        StartCase{"Installed", {}, false, 0, ""},
        StartCase{"NoIniFile", {}, true, 35, "MIRVOTLX.INI file not found - program terminating"},
        StartCase{"NoFilter", {"DBX1"}, false, 17, "No output filter DLLs found -  program terminating"},
        StartCase{"NoFormatter", {"DBF1"}, false, 18, "No formatter DLLs found -  program terminating"},
        StartCase{"NoTableDriver",
                  {"XBACCESS"},
                  false,
                  19,
                  "No database access DLLs found -  program terminating"}),
    [](const ::testing::TestParamInfo<StartCase> &i) { return std::string(i.param.name); });

TEST_F(App, AFreshStartOffersOnlySelectDatabaseAndTheFileCommands) {
    ASSERT_NE(start(), nullptr);
    for (UINT id : {CMD_NEW, CMD_OPEN, CMD_SAVE_AS, CMD_EXIT, CMD_SELECT_DB, CMD_PREFERENCES})
        EXPECT_TRUE(enabled(id)) << id;
    // The loop relies on the command ids from CMD_DISPLAY_DB to CMD_DISPLAY_OUTPUT being
    // consecutive, so a new id placed between them is tested here too.
    for (UINT id = CMD_DISPLAY_DB; id <= CMD_DISPLAY_OUTPUT; id++)
        EXPECT_FALSE(enabled(id)) << id;
    EXPECT_FALSE(enabled(CMD_SAVE));
    // Button 0 is the only work step open without a database; the later ones wait for the steps
    // before them.
    EXPECT_EQ(ui_frame.enabled[0], 1);
    for (int i = 1; i < FRAME_BUTTONS; i++)
        EXPECT_EQ(ui_frame.enabled[i], 0) << i;
    // File New ends the splash and shows the frame.
    SendMessage(main, WM_COMMAND, CMD_NEW, 0);
    EXPECT_FALSE(ui_shell.splash);
    EXPECT_TRUE(IsWindowVisible(ui_frame.window));
    EXPECT_TRUE(IsWindowVisible(ui_shell.status_bar));
    EXPECT_EQ(caption(), "Mirvo TLX - <untitled>");
}

TEST_F(App, OpeningTheSampleShowsItsViewAndMethodAndTheStepsItReached) {
    std::string recipe = make_sample();
    ASSERT_NE(start(), nullptr);
    // The path is queued first, because the file dialog asks for it while CMD_OPEN is still being
    // handled.
    win_answer_file(recipe.c_str());
    SendMessage(main, WM_COMMAND, CMD_OPEN, 0);
    ASSERT_EQ(win_message_box_count(), 0) << last_box().text;
    EXPECT_EQ(caption(), "Mirvo TLX - CUSTOMER");
    EXPECT_FALSE(ui_shell.splash);
    char method[64];
    GetDlgItemText(ui_shell.status_bar, 101, method, sizeof method);
    EXPECT_STREQ(method, "All Tagged");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(ui_shell.status_bar, 101)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(ui_shell.status_bar, 100))); // one view only
    EXPECT_FALSE(enabled(CMD_SAVE));
    same_picture(main, "opened");
    // The cascade, step by step, as the recipe's view changes.
    VIEWREC *v = ModelView(0);
    ASSERT_NE(v, nullptr);
    // The rows build on each other: each change is made to the same view and none is undone, so
    // their order matters. In the last row, for example, the record stage is still 0 from the row
    // before.
    struct Step {
        const char *what;
        void (*change)(VIEWREC *);
        // Buttons come on as an unbroken run from the first, so a count is enough: 6 means that
        // buttons 0 to 5 are on and the rest off.
        int steps;                 // work steps on, 0..n-1
        std::vector<UINT> on, off; // menu items
    } steps[] = {
        {"as loaded",
         [](VIEWREC *) {},
         8,
         {CMD_METHOD, CMD_RECORD_SORTING, CMD_FIELD_ATTRIBUTES, CMD_PROCESS_OUTPUT},
         {}},
        {"no field stage",
         [](VIEWREC *w) { w->field_stage = 0; },
         6,
         {CMD_FIELD_ATTRIBUTES},
         {CMD_GLOBAL_ATTRIBUTES, CMD_PROCESS_OUTPUT}},
        {"no record stage, keys or conditions",
         [](VIEWREC *w) {
             // All three are cleared together, since keys or conditions left in place would still
             // count as a record stage reached; the check after the loop depends on this.
             w->record_stage = 0;
             w->key_count = 0;
             w->cond_count = 0;
         },
         4,
         {CMD_RECORD_SELECTION, CMD_RECORD_SORTING},
         {CMD_FIELD_SELECTION, CMD_FIELD_ATTRIBUTES, CMD_PROCESS_OUTPUT}},
        {"no method",
         [](VIEWREC *w) { w->method = METHOD_NONE; },
         2,
         {CMD_DISPLAY_DB, CMD_METHOD},
         {CMD_RECORD_SELECTION, CMD_RECORD_SORTING}},
    };
    // The third row zeroes both counts, so they are kept here to be put back after the loop.
    uint16_t keys = v->key_count, conds = v->cond_count;
    // Both stages are set by hand, so that the first row starts with all eight steps open whatever
    // the load left in them.
    v->field_stage = 1;
    v->record_stage = 1;
    for (const Step &s : steps) {
        s.change(v);
        // The changes are written straight into the view record, so the menu and buttons have to
        // be brought up to date explicitly.
        PubRefreshState();
        for (int i = 0; i < FRAME_BUTTONS; i++)
            EXPECT_EQ(ui_frame.enabled[i], i < s.steps ? 1 : 0) << s.what << ": step " << i;
        for (UINT id : s.on)
            EXPECT_TRUE(enabled(id)) << s.what << ": " << id;
        for (UINT id : s.off)
            EXPECT_FALSE(enabled(id)) << s.what << ": " << id;
    }
    // A greyed button does nothing; Select Database always answers.
    SendMessage(ui_frame.window, WM_COMMAND, FRAME_FIRST_BUTTON + 7, 0);
    v->method = METHOD_TAGGED;
    v->field_stage = 1;
    // record_stage stays 0 from the third row. Putting back the key and condition counts is
    // expected to be enough to open the last step again.
    v->key_count = keys;
    v->cond_count = conds;
    PubRefreshState();
    EXPECT_EQ(ui_frame.enabled[7], 1);
}

TEST_F(App, TheViewComboChoosesTheCurrentViewAndOnlyTheMainViewProcesses) {
    std::string recipe = make_sample();
    ASSERT_NE(start(), nullptr);
    win_answer_file(recipe.c_str());
    SendMessage(main, WM_COMMAND, CMD_OPEN, 0);
    ModelView(0)->field_stage = 1;
    // A sub-view made by the join, on the table of cities.
    ASSERT_EQ(RecipeAddView(0, 1), 0);
    // The second view is put on table 1, and the join below is marked as having made it, so that
    // it stands as a sub-view.
    ModelView(1)->table = 1;
    ASSERT_GE(tlx_model.join_count, 1);
    tlx_model.joins[0].made_view = 1;
    RecipeSelectView(0);
    // The view was added through the model and not through a menu command, so the combo, its
    // selection and the command states are refreshed one after another.
    PubEnableViewCombo();
    PubShowViewChoice();
    PubRefreshState();
    HWND combo = GetDlgItem(ui_shell.status_bar, 100);
    EXPECT_TRUE(IsWindowEnabled(combo));
    ASSERT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 2);
    char text[64];
    // CB_GETLBTEXT takes no buffer size, so text must be large enough for the longest entry.
    SendMessage(combo, CB_GETLBTEXT, 0, (LPARAM)text);
    EXPECT_STREQ(text, "v0:CUSTOMER");
    SendMessage(combo, CB_GETLBTEXT, 1, (LPARAM)text);
    EXPECT_STREQ(text, "v1:CITIES");
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 0);
    EXPECT_TRUE(enabled(CMD_PROCESS_OUTPUT));
    // Choosing the sub-view makes it current: no method yet, no processing.
    SendMessage(combo, CB_SETCURSEL, 1, 0);
    // CB_SETCURSEL sends no notification, so the selection change is sent by hand in the 16-bit
    // layout, with the low word of the combo's handle and the code in lParam.
    SendMessage(ui_shell.status_bar, WM_COMMAND, 100, MAKELPARAM((WORD)(uintptr_t)combo, CBN_SELCHANGE));
    EXPECT_EQ(RecipeCurrentView(), 1);
    GetDlgItemText(ui_shell.status_bar, 101, text, sizeof text);
    EXPECT_STREQ(text, "<undefined>");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(ui_shell.status_bar, 101)));
    EXPECT_FALSE(enabled(CMD_PROCESS_OUTPUT));
    EXPECT_EQ(ui_frame.enabled[7], 0);
    // The sub-view gets a method, both stages and a field, so that being the second view is the
    // one thing left to keep processing off. The enabled CMD_GLOBAL_ATTRIBUTES shows that the
    // other conditions are met.
    ModelView(1)->method = METHOD_TAGGED;
    ModelView(1)->record_stage = 1;
    ModelView(1)->field_stage = 1;
    RecipeSelectView(1);
    RecipeAddField(0, 0);
    PubRefreshState();
    EXPECT_TRUE(enabled(CMD_GLOBAL_ATTRIBUTES));
    EXPECT_FALSE(enabled(CMD_PROCESS_OUTPUT)); // the first view only
    RecipeSelectView(0);
    PubRefreshState();
    EXPECT_TRUE(enabled(CMD_PROCESS_OUTPUT));
}

TEST_F(App, ExitOfAChangedRecipeAsksToSaveAndCancelKeepsTheWindow) {
    std::string recipe = make_sample();
    ASSERT_NE(start(), nullptr);
    win_answer_file(recipe.c_str());
    SendMessage(main, WM_COMMAND, CMD_OPEN, 0);
    // Nothing was edited, so the flag is raised directly to make Save available and Exit ask its
    // question.
    tlx_recipe_changed = 1;
    PubRefreshState();
    EXPECT_TRUE(enabled(CMD_SAVE));
    // Cancel must leave the window standing, because the same window is used for the second Exit.
    win_answer_message_box(IDCANCEL);
    SendMessage(main, WM_COMMAND, CMD_EXIT, 0);
    EXPECT_TRUE(IsWindow(main));
    EXPECT_STREQ(last_box().text, "Save changes to CUSTOMER.RCP?");
    // Yes saves to the recipe's own file, then the window goes.
    std::string before = apptest::read_file(dir + "/SAMPLE/CUSTOMER.RCP");
    win_answer_message_box(IDYES);
    SendMessage(main, WM_COMMAND, CMD_EXIT, 0);
    EXPECT_FALSE(IsWindow(main));
    // Looks for one line that belongs in the recipe instead of comparing whole files, so the check
    // does not depend on the rest of the saved layout.
    EXPECT_NE(apptest::read_file(dir + "/SAMPLE/CUSTOMER.RCP").find("TARGET:Aldus PageMaker 4.0"),
              std::string::npos);
    // The window rectangle was kept.
    char rect[64];
    // The empty default makes a missing key fail the next check. Only the opening bracket is
    // tested, since the numbers depend on the window's position.
    GetPrivateProfileString("LTLX4", "window", "", rect, sizeof rect, ini().c_str());
    EXPECT_EQ(rect[0], '[');
}

// Put into tlx_output_dialog in place of the real dialog, it answers at once without opening a
// window. The fixture's SetUp puts the built-in function back for the next test.
int answer_146(HWND) {
    return OUTPUT_PROCESS;
}
int answer_147(HWND) {
    return OUTPUT_PUBLISH;
}

TEST_F(App, TheRoadAfterProcessingEndsInTheViewerOrPublishing) {
    // Nothing is omitted; the call is made to give this test a program directory of its own, where
    // VIEW can be placed and later removed.
    std::string prog = program_dir({});
    // The script stands in for the viewer and writes each argument on a line of its own, so that
    // view.txt shows just what was passed. The DTP program below is replaced in the same way.
    std::ofstream(prog + "/VIEW") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << dir << "/view.txt\"\n";
    // A new file is not executable, and without this mode the script could not be started.
    chmod((prog + "/VIEW").c_str(), 0755);
    std::filesystem::create_directories(dir + "/PM");
    std::ofstream(dir + "/PM/PM4.EXE") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << dir << "/pm.txt\"\n";
    chmod((dir + "/PM/PM4.EXE").c_str(), 0755);
    // Written before start(), so that the program finds the path however early it reads the key.
    WritePrivateProfileString("dtp", "pm4path", dos(dir + "/PM").c_str(), ini().c_str());
    std::string recipe = make_sample();
    ASSERT_NE(start(), nullptr);
    win_answer_file(recipe.c_str());
    SendMessage(main, WM_COMMAND, CMD_OPEN, 0);
    ASSERT_EQ(win_message_box_count(), 0) << last_box().text;
    std::string output = RecipeGetItem(216);
    // Process, the summary answered Display: the viewer gets the output file.
    tlx_output_dialog = answer_146;
    win_input_script_text("command 134\n");
    SendMessage(main, WM_COMMAND, CMD_PROCESS_OUTPUT, 0);
    // The script runs as a separate process; reading its file without waiting could find it
    // missing or half written.
    win_wait_programs();
    // The whole file must be the path and one line end, which proves that the viewer got exactly
    // one argument.
    EXPECT_EQ(apptest::read_file(dir + "/view.txt"), output + "\n");
    // The progress record can still be read after the run. Equal total and current mean that it
    // went to its end, and the null dialog that its window is closed.
    const PROGRESSREC *p = IndRecord();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->total, 5u); // the customers with a balance of 100 or more
    EXPECT_EQ(p->current, 5u);
    EXPECT_EQ(p->abort, 0);
    EXPECT_EQ(p->dialog, nullptr);
    EXPECT_TRUE(std::filesystem::exists(dir + "/SAMPLE/CUSTOMER.TLX"));
    // Publish in the summary, and Process && Publish: To DTP starts the DTP program.
    win_input_script_text("command 135\n");
    SendMessage(main, WM_COMMAND, CMD_PROCESS_OUTPUT, 0);
    win_wait_programs();
    // Only the beginning is compared, so further arguments may follow the output file.
    EXPECT_EQ(apptest::read_file(dir + "/pm.txt").substr(0, output.size()), output);
    // Removed so that the file's presence after the next run proves a second start and is not left
    // over from the first.
    std::filesystem::remove(dir + "/pm.txt");
    // This answer publishes without the summary's Publish command, so no input script is queued.
    tlx_output_dialog = answer_147;
    SendMessage(main, WM_COMMAND, CMD_PROCESS_OUTPUT, 0);
    win_wait_programs();
    EXPECT_TRUE(std::filesystem::exists(dir + "/pm.txt"));
    // Without the viewer: message 31 with the command line.
    std::filesystem::remove(prog + "/VIEW");
    tlx_output_dialog = answer_146;
    win_input_script_text("command 134\n");
    // The boxes are counted before the command, so that exactly one new box is asked for whatever
    // came earlier.
    int boxes = win_message_box_count();
    SendMessage(main, WM_COMMAND, CMD_PROCESS_OUTPUT, 0);
    ASSERT_EQ(win_message_box_count(), boxes + 1);
    EXPECT_STREQ(last_box().text, "Cannot execute");
    EXPECT_EQ(std::string(last_box().caption), "VIEW " + output);
}

TEST_F(App, DisplayWithoutATableOpensNoViewerAndReachesNothingUnbuilt) {
    std::string log = dir + "/tlx.log";
    // Set before start() so that start-up is logged as well, and unset after the command so that
    // later tests in this process do not write to it.
    setenv("MIRVO_TLX_LOG", log.c_str(), 1);
    ASSERT_NE(start(), nullptr);
    SendMessage(main, WM_COMMAND, CMD_DISPLAY_DB, 0);
    unsetenv("MIRVO_TLX_LOG");
    // read_file returns an empty string for a missing file too, so both no log and an empty log
    // pass.
    EXPECT_EQ(apptest::read_file(log), "");
    EXPECT_EQ(win_find_window("DBVIEWER", nullptr), nullptr);
}

TEST_F(App, ThePicturesOfTheMainWindowAndOfThePreferences) {
    ASSERT_NE(start(), nullptr);
    // The temporary folder has a random name, but it is mapped to drive D:, so the paths are the
    // same on every run. The golden pictures depend on that.
    EXPECT_EQ(dos(win), "D:\\WIN");
    SendMessage(main, WM_COMMAND, CMD_NEW, 0);
    same_picture(main, "main");
    std::string shot = dir + "/setprefs.png";
    // The script waits on the dialog by its title, takes the picture while it is open and closes
    // it with command 2, which is IDCANCEL and so the result expected of SendMessage.
    win_input_script_text(("window \"Set Preferences\"\nshot " + shot + "\ncommand 2\n").c_str());
    EXPECT_EQ(SendMessage(main, WM_COMMAND, CMD_PREFERENCES, 0), IDCANCEL);
    EXPECT_EQ(golden::compare(shot, std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/setprefs.png"), "");
}

TEST(DicCommand, NamesTheDictionaryAfterTheOutputFileAndQuotesBlanks) {
    // The extension is replaced only in the file name: OUT.TLX gives OUT.dix, while in MY.DIR\OUT
    // the dot belongs to the folder and .dix is added. A blank puts quotes round each path. The
    // numeric letter becomes the first of the pair, so N gives NT.
    struct Case {
        const char *output;
        char numeric;
        const char *command;
    } cases[] = {
        {"C:\\DOCS\\OUT.TLX", 'T', "DIC L O N T TT C:\\DOCS\\OUT.TLX C:\\DOCS\\OUT.dix"},
        {"C:\\MY.DIR\\OUT", 'N', "DIC L O N T NT C:\\MY.DIR\\OUT C:\\MY.DIR\\OUT.dix"},
        {"C:\\A B\\OUT.TXT", 'T', "DIC L O N T TT \"C:\\A B\\OUT.TXT\" \"C:\\A B\\OUT.dix\""},
    };
    for (const Case &c : cases) {
        char out[300];
        PubDicCommand(c.output, c.numeric, out, sizeof out);
        EXPECT_STREQ(out, c.command);
    }
}

TEST_F(App, PreferencesApplyTheProjectAndWriteTheKeys) {
    ASSERT_NE(start(), nullptr);
    SendMessage(main, WM_COMMAND, CMD_NEW, 0);
    std::filesystem::create_directories(dir + "/WORK");
    std::string work = dos(dir + "/WORK");
    // The project PROJ1 in WORK: Apply fills the five folders, which do not
    // exist yet and are made level by level on OK.
    std::string script = "window \"Set Preferences\"\n";
    win_input_script_text(script.c_str());
    // Static because the hook below is a plain function that cannot capture locals. It is assigned
    // separately, since a static initializer would run only once if the test is repeated in one
    // process.
    static std::string s_work;
    s_work = work;
    // The dialog's controls are set from the script's commands.
    win_input_script_text("command 9999\n");
    // Command 9999 is the test's own signal. When it reaches the dialog's loop the hook fills in
    // the controls and returns 1, so the dialog itself never sees the message.
    struct Hook {
        static LRESULT proc(int code, WPARAM, LPARAM lp) {
            const MSG *m = (const MSG *)lp;
            if (code == MSGF_DIALOGBOX && m && m->message == WM_COMMAND && m->wParam == 9999) {
                HWND d = m->hwnd;
                SetDlgItemText(d, 130, s_work.c_str());
                SetDlgItemText(d, 131, "PROJ1");
                // The button is pressed only after both the folder and the project name are in
                // place, because it builds the five paths from them.
                SendMessage(d, WM_COMMAND, 132, 0);
                SetDlgItemText(d, 147, "");
                CheckDlgButton(d, 152, 0);
                return 1;
            }
            return 0;
        }
    };
    SetWindowsHook(WH_MSGFILTER, Hook::proc);
    for (int i = 0; i < 7; i++)
        win_answer_message_box(IDYES); // "Create directory?" for each, then the path questions
    // Queued behind command 9999, so that OK arrives when the controls already hold their new
    // values.
    win_input_script_text("command 1\n");
    int r = (int)SendMessage(main, WM_COMMAND, CMD_PREFERENCES, 0);
    UnhookWindowsHook(WH_MSGFILTER, Hook::proc);
    EXPECT_EQ(r, IDOK);
    const char *keys[] = {"RECIPES", "DATA", "DOCS", "DICTS", "INDEX"};
    // Each name serves as both key and folder. The install step wrote the keys in small letters,
    // and they are found here because profile key names ignore case.
    for (const char *k : keys) {
        char value[260];
        GetPrivateProfileString("LTLX4", k, "", value, sizeof value, ini().c_str());
        EXPECT_EQ(std::string(value), work + "\\PROJ1\\" + k) << k;
        EXPECT_TRUE(std::filesystem::is_directory(dir + "/WORK/PROJ1/" + k)) << k;
    }
    char value[64];
    GetPrivateProfileString("LTLX4", "project", "", value, sizeof value, ini().c_str());
    EXPECT_EQ(std::string(value), work + "\\PROJ1");
    GetPrivateProfileString("prefs", "dialogs", "", value, sizeof value, ini().c_str());
    EXPECT_STREQ(value, "2D");
    // The default "x" tells an empty value from a missing key: a missing key would return "x" and
    // fail.
    GetPrivateProfileString("prefs", "records", "x", value, sizeof value, ini().c_str());
    EXPECT_STREQ(value, "");
    EXPECT_EQ(ui_shell.three_d, 0);
    EXPECT_EQ(std::string(RecipeGetItem(202)), work + "\\PROJ1\\RECIPES\\");
    // The first question was the creation of the first folder, with its path as caption.
    WINMSGBOXRECORD first{};
    win_message_box_get(0, &first);
    EXPECT_STREQ(first.text, "Create directory?");
    EXPECT_EQ(std::string(first.caption), work + "\\PROJ1\\RECIPES");
}

// Steps of the Set Default test, run inside the dialogs' loops.
std::vector<std::function<void(HWND)>> prefs_steps;
// Runs step n when command 9000 + n arrives in a dialog's loop, passing the window the message was
// for. Returning 1 keeps the command from the dialog. With prefs_steps empty no command matches,
// and all messages pass.
LRESULT prefs_step_hook(int code, WPARAM, LPARAM lp) {
    const MSG *m = (const MSG *)lp;
    if (code == MSGF_DIALOGBOX && m && m->message == WM_COMMAND && m->wParam >= 9000 &&
        m->wParam < 9000 + prefs_steps.size()) {
        prefs_steps[m->wParam - 9000](m->hwnd);
        return 1;
    }
    return 0;
}

TEST_F(App, SetDefaultWritesTheFormattersFormatUnderItsShortName) {
    ASSERT_NE(start(), nullptr);
    SendMessage(main, WM_COMMAND, CMD_NEW, 0);
    // The index is used twice: as the selection in combo 149, which therefore has to list the
    // formatters in table order, and as the index into tlx_formatters below.
    int16_t dates = FmtFind("DATE");
    ASSERT_GE(dates, 0);
    bool field_list = false;
    // The steps hold references to this test's locals, so the list has to be emptied before the
    // test returns.
    prefs_steps = {
        [&](HWND d) { SendDlgItemMessage(d, 149, CB_SETCURSEL, (WPARAM)dates, 0); },
        [&](HWND d) {
            // Sampled while the formatter's dialog is open and checked after it has closed, since
            // field_list is expected to be 0 again by then.
            field_list = ui_dialogs.field_list != 0;
            SendDlgItemMessage(d, 101, CB_SETCURSEL, 2, 0); // Day Month Year
            SetDlgItemText(d, 102, "|");
        },
        [&](HWND d) { SendDlgItemMessage(d, 101, CB_SETCURSEL, 3, 0); },
    };
    SetWindowsHook(WH_MSGFILTER, prefs_step_hook);
    // The date formatter's dialog: OK writes; the second time Cancel writes nothing.
    win_input_script_text("window \"Set Preferences\"\ncommand 9000\ncommand 150\n"
                          "window \"Date Format\"\ncommand 9001\ncommand 1\n"
                          "window \"Set Preferences\"\ncommand 150\n"
                          "window \"Date Format\"\ncommand 9002\ncommand 2\n"
                          "window \"Set Preferences\"\ncommand 2\n");
    // Preferences itself ends with Cancel, yet the date key is expected below: Set Default writes
    // when the formatter's dialog ends with OK and does not wait for the outer dialog.
    EXPECT_EQ(SendMessage(main, WM_COMMAND, CMD_PREFERENCES, 0), IDCANCEL);
    UnhookWindowsHook(WH_MSGFILTER, prefs_step_hook);
    prefs_steps.clear();
    EXPECT_TRUE(field_list);
    EXPECT_EQ(ui_dialogs.field_list, 0);
    char value[128] = {0};
    GetPrivateProfileString("format", "date", "", value, sizeof value, ini().c_str());
    // The name and each item end in byte 0x80, and the last 27 items are empty. The literal is
    // split after the first \x80 because the D of DMY would otherwise be read as another hex
    // digit. DMY also shows that the cancelled second choice left no trace.
    EXPECT_EQ(std::string(value), std::string("DATE\x80"
                                              "DMY\x80|\x80") +
                                      std::string(27, '\x80'));
    // The formatter answers it as its default, the "|" kept as a separator.
    auto get_default = (FMTDEFAULTPROC)FmtEntry(tlx_formatters[dates].default_format);
    ASSERT_NE(get_default, nullptr);
    // The record belongs to this test and is released with DESTROYFORMATSTRUCT after the last item
    // pointer has been read.
    FORMATREC *rec = CREATEFORMATSTRUCT();
    DECODEFORMAT(get_default(1, 0), rec);
    EXPECT_STREQ(GETFORMATITEMPTR(1, rec), "DMY");
    EXPECT_STREQ(GETFORMATITEMPTR(2, rec), "|");
    DESTROYFORMATSTRUCT(rec);
}

} // namespace
