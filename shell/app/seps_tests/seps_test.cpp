// The separation plug-in in the program: gray.dll loaded from the program
// directory, its popup standing before Help, every request of the
// call-back answered as the plug-in expects, and the file names it hands
// back used only when they name an existing file inside their drive.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app_internal.h"
#include "dos/dos.h"
#include "headless_main.h"
#include "lmwin/hook.h"
#include "lmwin/seps.h"
#include "render/colour.h"
#include "render/prtjob.h"

namespace {

uint16_t word_at(HGLOBAL block, int offset) {
    const auto *p = static_cast<const uint8_t *>(GlobalLock(block));
    uint16_t v = static_cast<uint16_t>(p[offset] | (p[offset + 1] << 8));
    GlobalUnlock(block);
    return v;
}

class Seps : public ::testing::Test {
  protected:
    HeadlessMain main_;
    void SetUp() override {
        ASSERT_TRUE(main_.open("lmwin_seps", "LmwinSepsMain", DefWindowProc, true));
        clr_table_init();
        std::memcpy(color_work, color_table, sizeof color_work);
        app_blocks[0] = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, CLR_TABLE_BYTES);
        static const uint16_t screening[4] = {7, 33, 2400, 150};
        static const uint16_t separation[12] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 7, 33, 150};
        app_blocks[2] = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 50);
        app_blocks[3] = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 24);
        std::memcpy(GlobalLock(app_blocks[2]), screening, sizeof screening);
        std::memcpy(GlobalLock(app_blocks[3]), separation, sizeof separation);
        for (HGLOBAL b : {app_blocks[0], app_blocks[2], app_blocks[3]})
            GlobalLock(b);
        ASSERT_EQ(dos_init(), 0);
        use_program_dir(MIRVO_DIST_DIR);
    }
    void TearDown() override {
        sep_free_plugin(0);
        for (HGLOBAL &b : app_blocks)
            if (b) {
                while (GlobalUnlock(b)) {
                }
                GlobalFree(b);
                b = nullptr;
            }
        prt_sep_plugin = PRTSEPPLUGIN{nullptr, nullptr, nullptr};
        main_.close();
    }
    void use_program_dir(const std::string &linux_dir) {
        char d[DOS_MAXPATH];
        ASSERT_EQ(dos_from_linux(linux_dir.c_str(), d, sizeof d), 0);
        app_copy(app_prog_dir, sizeof app_prog_dir, d);
    }
};

TEST_F(Seps, ThePluginsPopupStandsBeforeHelp) {
    int before = GetMenuItemCount(main_.menu);
    ASSERT_EQ(sep_load_plugin(app_instance), 1);
    EXPECT_EQ(sep_is_loaded(), 1);
    EXPECT_EQ(prt_sep_plugin.loaded(), 1);
    sep_insert_menu(app_main_hwnd);
    ASSERT_EQ(GetMenuItemCount(main_.menu), before + 1);
    char text[64];
    GetMenuString(main_.menu, static_cast<UINT>(before - 1), text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&Separations");
    GetMenuString(main_.menu, static_cast<UINT>(before), text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&Help");
    // Its commands go to its window; other messages are the program's.
    EXPECT_EQ(sep_forward_message(app_main_hwnd, WM_COMMAND, 150, 0), -1);
    EXPECT_EQ(sep_forward_message(app_main_hwnd, WM_SIZE, 0, 0), -1);
    EXPECT_EQ(sep_forward_message(app_main_hwnd, SEP_MSG_DOCUMENT_CHANGED, 0, 0), 0);
}

TEST_F(Seps, WithoutThePluginNothingIsLoadedAndPrintingIsLeftAlone) {
    char t[] = "/tmp/sepsnoneXXXXXX";
    ASSERT_NE(mkdtemp(t), nullptr);
    use_program_dir(t);
    int before = GetMenuItemCount(main_.menu);
    EXPECT_EQ(sep_load_plugin(app_instance), 0);
    EXPECT_EQ(sep_is_loaded(), 0);
    sep_insert_menu(app_main_hwnd);
    EXPECT_EQ(GetMenuItemCount(main_.menu), before);
    EXPECT_EQ(prt_sep_plugin.loaded(), 0);
    EXPECT_EQ(prt_sep_plugin.plate, nullptr);
    EXPECT_EQ(sep_forward_message(app_main_hwnd, SEP_MSG_DOCUMENT_CHANGED, 0, 0), -1);
    EXPECT_EQ(sep_engine(SEPS_RESET, 0, nullptr), 0);
    std::filesystem::remove_all(t);
}

TEST_F(Seps, EveryRequestOfTheCallBackAnswersAsThePluginExpects) {
    ASSERT_EQ(sep_load_plugin(app_instance), 1);
    // 100: a value is kept as the palette value; 0 answers the colour copy.
    EXPECT_EQ(INFOPROC(INFO_PALETTE, 77, 0), 0);
    EXPECT_EQ(sep_plugin.palette, 77);
    auto copy = reinterpret_cast<HGLOBAL>(INFOPROC(INFO_PALETTE, 0, 0));
    ASSERT_EQ(copy, app_blocks[0]);
    EXPECT_EQ(std::memcmp(GlobalLock(copy), color_work, CLR_TABLE_BYTES), 0);
    GlobalUnlock(copy);
    // 200, 400, 1000: the blocks of their sizes.
    struct Size {
        int16_t request;
        intptr_t value;
        DWORD bytes;
    } sizes[] = {{INFO_BLOCK_14, 0, 14}, {INFO_DOCUMENT, 0, 25}, {INFO_PLACEMENT, 1, 647},
                 {INFO_SEPARATION, 0, 24}, {INFO_HOME, 1, 131}, {INFO_PICTURE, 1, 137}};
    for (const Size &s : sizes) {
        auto b = reinterpret_cast<HGLOBAL>(INFOPROC(s.request, s.value, 0));
        ASSERT_NE(b, nullptr) << s.request;
        EXPECT_GE(GlobalSize(b), s.bytes) << s.request;
    }
    // 800 without a frame: sizes 1 and 1, resolution 0, the screen frequency.
    auto picture = reinterpret_cast<HGLOBAL>(INFOPROC(INFO_PICTURE, 1, 0));
    EXPECT_EQ(word_at(picture, 129), 1);
    EXPECT_EQ(word_at(picture, 131), 1);
    EXPECT_EQ(word_at(picture, 133), 150);
    EXPECT_EQ(word_at(picture, 135), 0);
    // 500 and 600 without a selected frame.
    EXPECT_EQ(INFOPROC(INFO_PICTURE_RASTER, 0, 0), 0);
    EXPECT_NE(INFOPROC(INFO_FRAME_BYTES, 1, 0), 0);
    EXPECT_EQ(INFOPROC(INFO_FRAME_BYTES, 0, 0), 0);
    // 900: the help hook held with the word answered, then released.
    int16_t held = help_hook_count;
    EXPECT_EQ(INFOPROC(INFO_HELP, 1, 7), 7);
    EXPECT_EQ(help_hook_count, held + 1);
    EXPECT_EQ(INFOPROC(INFO_HELP, 0, 7), 0);
    EXPECT_EQ(help_hook_count, held);
    // 1100: the edited copy becomes the colour table.
    auto *records = static_cast<COLORREC *>(GlobalLock(copy));
    std::snprintf(records[9].name, sizeof records[9].name, "Teal");
    records[9].flags = CLR_DEFINED;
    GlobalUnlock(copy);
    EXPECT_EQ(INFOPROC(INFO_COLOURS_CHANGED, 0, 0), 0);
    EXPECT_STREQ(color_table[9].name, "Teal");
    EXPECT_STREQ(color_work[9].name, "Teal");
    // 1200: the separation settings' screening back into the screening block.
    auto *settings = static_cast<uint8_t *>(GlobalLock(app_blocks[3]));
    settings[18] = 12;
    settings[20] = 45;
    settings[22] = 120;
    GlobalUnlock(app_blocks[3]);
    EXPECT_EQ(INFOPROC(INFO_SCREENING_BACK, 0, 0), 0);
    EXPECT_EQ(word_at(app_blocks[2], 0), 12);
    EXPECT_EQ(word_at(app_blocks[2], 2), 45);
    EXPECT_EQ(word_at(app_blocks[2], 6), 120);
    // 1300: word 1 and the program directory.
    auto home = reinterpret_cast<HGLOBAL>(INFOPROC(INFO_HOME, 1, 0));
    EXPECT_EQ(word_at(home, 0), 1);
    EXPECT_STREQ(static_cast<const char *>(GlobalLock(home)) + 2, app_prog_dir);
    GlobalUnlock(home);
    EXPECT_EQ(INFOPROC(INFO_HOME, 0, 0), 0);
    EXPECT_EQ(INFOPROC(4242, 1, 1), 0); // no such request
}

TEST_F(Seps, FileNamesFromThePluginAreUsedOnlyInsideTheirDriveAndWhenTheyExist) {
    char t[] = "/tmp/sepsfilesXXXXXX";
    ASSERT_NE(mkdtemp(t), nullptr);
    std::string d = t;
    std::filesystem::create_directory(d + "/drive");
    std::filesystem::create_directory(d + "/drive/sub");
    std::ofstream(d + "/drive/PLATE.IMG") << "x";
    std::ofstream(d + "/OUTSIDE.IMG") << "x";
    std::filesystem::create_symlink(d + "/OUTSIDE.IMG", d + "/drive/LINK.IMG");
    ASSERT_EQ(dos_map_drive('K' - 'A', (d + "/drive").c_str()), 0);
    struct Case {
        std::string name;
        int16_t usable;
    } cases[] = {
        {"K:\\PLATE.IMG", 1},      {"K:\\plate.img", 1},       {"K:\\NONE.IMG", 0},
        {"K:\\SUB", 0},            {"K:\\LINK.IMG", 0},        {"K:\\..\\OUTSIDE.IMG", 0},
        {"K:\\SUB\\..\\PLATE.IMG", 1}, {"", 0},
    };
    for (const Case &c : cases) {
        char block[645] = {};
        std::snprintf(block, sizeof block, "%s", c.name.c_str());
        char out[DOS_MAXPATH];
        EXPECT_EQ(sep_checked_file_name(block, sizeof block, out, sizeof out), c.usable) << c.name;
    }
    // A name that fills its block without an end is refused.
    char full[645];
    std::memset(full, 'A', sizeof full);
    char out[DOS_MAXPATH];
    EXPECT_EQ(sep_checked_file_name(full, sizeof full, out, sizeof out), 0);
    dos_map_drive('K' - 'A', nullptr);
    std::filesystem::remove_all(d);
}

} // namespace
