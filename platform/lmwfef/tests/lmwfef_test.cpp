// The file-dialog library: the file-name dialog over the open and save
// dialogs with scripted answers, the steps of the commands and their
// call-backs, and its string table.
#include "fixture.h"

#include "lmwfef/lmwfef.h"

#include <cstring>

using namespace wintest;

namespace {

// Fixture on top of Platform: each test starts with a real A.CHP and a DOCS directory in scratch,
// which the scripted dialogs reach as drive D:.
class Lmwfef : public Platform {
  protected:
    void SetUp() override {
        Platform::SetUp();
        std::ofstream(scratch + "/A.CHP") << "#D 1004";
        std::filesystem::create_directory(scratch + "/DOCS");
        // A zeroed block means open mode (buffer[0] 0), an empty name and an empty title, so
        // lmwfef_begin takes the title from its string table; a test that saves sets buffer[0]
        // itself.
        memset(&names, 0, sizeof names);
        strcpy(names.dir_mask, "D:\\*.CHP");
    }
    LMWFEFNAMES names;
    LMWFEFRESULT r{};
};

// Not reset by the fixture, so a test that counts calls must zero it first.
int g_seen = 0;
char g_seen_dir[80];
void record_texts(char *text1, char *, int16_t *answer) {
    g_seen++;
    snprintf(g_seen_dir, sizeof g_seen_dir, "%s", text1);
    *answer = 1;
}
void refuse(char *, char *, int16_t *answer) {
    *answer = 0;
}

int16_t g_values_status = 0;
uint16_t g_word = 0;
// Failure is told by the record's status and the pointer, since program_word ignores the return
// value. Indexes 0 (chapter) and 22 (style) are both below 40, so g_values_status decides whether
// those steps succeed.
int16_t values(LMWFEFRESULT *result, int16_t index, void **out) {
    *out = index < 40 ? &g_word : nullptr;
    result->status = index < 40 ? (uint8_t)g_values_status : 2;
    return 0;
}

} // namespace

TEST_F(Lmwfef, TheChosenFileComesBackAsDirectoryWithMaskAndName) {
    win_input_script_text("file D:\\DOCS\\NEW.CHP\n");
    // Save mode leaves out OFN_FILEMUSTEXIST, so NEW.CHP need not exist beforehand.
    names.buffer[0] = 1; // save
    g_seen = 0;
    lmwfef_begin(&r, &names, record_texts);
    EXPECT_EQ(r.status, LMWFEF_CANCELLED) << "accepted names come back with status 0";
    EXPECT_EQ(r.code, 0);
    EXPECT_STREQ(names.dir_mask, "D:\\DOCS\\*.CHP");
    EXPECT_STREQ(names.name, "NEW.CHP");
    EXPECT_EQ(g_seen, 1);
    EXPECT_STREQ(g_seen_dir, "D:\\*.CHP");
}

TEST_F(Lmwfef, CancelAndARefusingCallBackCloseTheDialog) {
    win_input_script_text("file cancel\n");
    lmwfef_begin(&r, &names, nullptr);
    EXPECT_EQ(r.status, LMWFEF_CLOSED);
    // No second scripted answer is needed: a call-back answering 0 makes lmwfef_begin return
    // before it runs a dialog.
    lmwfef_begin(&r, &names, refuse);
    EXPECT_EQ(r.status, LMWFEF_CLOSED);
    EXPECT_STREQ(names.dir_mask, "D:\\*.CHP") << "nothing changed";
}

TEST_F(Lmwfef, APathTooLongForItsFieldIsAnErrorNotACutName) {
    // 80 characters of folders: with the mask the directory no longer fits
    // its 80 bytes.
    std::string folder = scratch;
    std::string dos = "D:";
    for (int i = 0; i < 10; i++) {
        folder += "/FOLDER" + std::to_string(i);
        dos += "\\FOLDER" + std::to_string(i);
        std::filesystem::create_directory(folder);
    }
    std::ofstream(folder + "/LONGNAME.CHP") << "#D 1004";
    // The directory part is 2 + 10 * 8 + 1 = 83 characters and the mask adds 5; 88 is not below
    // 80, so the call fails before it writes to the block.
    win_input_script_text(("file " + dos + "\\LONGNAME.CHP\n").c_str());
    lmwfef_begin(&r, &names, nullptr);
    EXPECT_EQ(r.status, LMWFEF_FAILED);
    EXPECT_EQ(r.code, LMWFEF_CODE_TOO_LONG);
    EXPECT_STREQ(names.dir_mask, "D:\\*.CHP");
}

TEST_F(Lmwfef, StepsAcceptUnlessTheProgramCannotAnswer) {
    char block[256] = "A.CHP";
    g_values_status = 0;
    lmwfef_begin(&r, nullptr, nullptr);
    EXPECT_EQ(r.status, LMWFEF_CANCELLED) << "set up: the command's own step follows";
    lmwfef_chapter(&r, nullptr, 1, block, values);
    EXPECT_EQ(r.status, LMWFEF_ACCEPTED);
    EXPECT_EQ(r.code, 0);
    // Mode 0 skips the name check, so a null name block is accepted.
    lmwfef_style(&r, nullptr, 0, nullptr, values);
    EXPECT_EQ(r.status, LMWFEF_ACCEPTED);
    g_values_status = 2;
    lmwfef_chapter(&r, nullptr, 0, nullptr, values);
    EXPECT_EQ(r.status, LMWFEF_FAILED);
    EXPECT_EQ(r.code, LMWFEF_CODE_NO_VALUE);
    g_values_status = 0;
    // With the value available again, only the empty name can make the save step fail.
    block[0] = 0;
    lmwfef_chapter(&r, nullptr, 2, block, values);
    EXPECT_EQ(r.status, LMWFEF_FAILED) << "saving without a name";
    lmwfef_width_table(&r, nullptr, 4, "C:\\ENVIRON.WID", values);
    EXPECT_EQ(r.status, LMWFEF_ACCEPTED);
    lmwfef_width_table(&r, nullptr, 4, "", values);
    EXPECT_EQ(r.status, LMWFEF_CANCELLED);
    lmwfef_end(&r, nullptr, values, 8);
    EXPECT_EQ(lmwfef_last_context, 8);
}

TEST_F(Lmwfef, ItsStringsGiveTheVersionRangesAndReportTheCodes) {
    HINSTANCE m = LoadLibrary(lmwfef_file());
    ASSERT_GE(m, HINSTANCE_ERROR) << lmwfef_file();
    char text[128];
    const std::pair<int, const char *> want[] = {{3, "100"}, {4, "4100"}, {5, "200"}, {6, "228"}};
    for (const auto &w : want) {
        ASSERT_GT(LoadString(m, (UINT)w.first, text, sizeof text), 0) << w.first;
        EXPECT_STREQ(text, w.second);
    }
    r.code = LMWFEF_CODE_NOT_CHAPTER;
    // Code 10 is looked up as string 110.
    lmwfef_report(&r, nullptr);
    WINMSGBOXRECORD box{};
    ASSERT_TRUE(win_message_box_get(0, &box));
    EXPECT_STREQ(box.text, "The file is not a chapter file.");
}
