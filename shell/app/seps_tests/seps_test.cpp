// The separation plug-in in the program: gray.dll loaded from the program
// directory, its popup standing before Help, every request of the
// call-back answered as the plug-in expects, and the file names it hands
// back used only when they name an existing file inside their drive.
#include <gtest/gtest.h>

#include <cairo.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app_internal.h"
#include "docfiles/dfhost.h"
#include "dos/dos.h"
#include "headless_main.h"
#include "lmwin/hook.h"
#include "lmwin/seps.h"
#include "model/chpfile.h"
#include "render/colour.h"
#include "render/prtjob.h"

namespace {

// Reads a little-endian word byte by byte, so odd offsets such as 129 work too. The lock and
// unlock are paired, which leaves the block's lock count as it was.
uint16_t word_at(HGLOBAL block, int offset) {
    const auto *p = static_cast<const uint8_t *>(GlobalLock(block));
    uint16_t v = static_cast<uint16_t>(p[offset] | (p[offset + 1] << 8));
    GlobalUnlock(block);
    return v;
}

// Runs the plug-in and the colour dialogs against a headless main window. SetUp fills the global
// blocks that the program shares with the plug-in, with the same screening values in two of them,
// and points the program directory at the built libraries. Loading the plug-in is left to the
// tests, as some need it absent and the program's own dialogs run without it.
class Seps : public ::testing::Test {
  protected:
    HeadlessMain main_;
    void SetUp() override {
        ASSERT_TRUE(main_.open("lmwin_seps", "LmwinSepsMain", DefWindowProc, true));
        clr_table_init();
        std::memcpy(color_work, color_table, sizeof color_work);
        app_blocks[0] = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, CLR_TABLE_BYTES);
        // Words 0, 1 and 3 hold what the Set Screening fields P, A and L edit, at byte offsets 0,
        // 2 and 6.
        static const uint16_t screening[4] = {7, 33, 2400, 150};
        // The same three values stand here in words 9, 10 and 11, so at byte offsets 18, 20 and 22
        // of the 24.
        static const uint16_t separation[12] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 7, 33, 150};
        app_blocks[2] = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 50);
        app_blocks[3] = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 24);
        // These locks are not released, and the loop below locks the blocks again. Blocks 2 and 3
        // therefore end up locked twice and block 0 once.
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
                // GlobalUnlock answers non-zero while locks remain, so this runs until the count
                // reaches zero, however many locks SetUp and the test left.
                while (GlobalUnlock(b)) {
                }
                GlobalFree(b);
                b = nullptr;
            }
        // The hooks may point into the plug-in just freed, so they are cleared for the next test.
        prt_sep_plugin = PRTSEPPLUGIN{nullptr, nullptr, nullptr};
        main_.close();
    }
    // Builds a script line, not a picture: the image is written when the script gets there, into
    // the folder where expect_golden looks for the same name.
    std::string shot(const std::string &name) { return "shot " + main_.dir + "/" + name + ".png\n"; }
    void expect_golden(const std::string &name) {
        std::string got = main_.dir + "/" + name + ".png";
        std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/" + name + ".png";
        ASSERT_TRUE(std::filesystem::exists(got)) << name;
        // With MIRVO_UPDATE_GOLDEN set to a non-empty value the new image replaces the stored one
        // first, so the comparison that follows is of the image with itself.
        if (const char *u = getenv("MIRVO_UPDATE_GOLDEN"); u && *u) {
            std::filesystem::create_directories(std::string(MIRVO_TEST_SOURCE_DIR) + "/golden");
            std::filesystem::copy_file(got, golden, std::filesystem::copy_options::overwrite_existing);
        }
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
                // Rows start at multiples of the stride, which can be more than four bytes times
                // the width. Whole 32-bit pixels are compared, so a slight change of shade counts
                // as much as a large one.
                uint32_t u = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(a) +
                                                          (size_t)y * cairo_image_surface_get_stride(a))[x];
                uint32_t v = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(b) +
                                                          (size_t)y * cairo_image_surface_get_stride(b))[x];
                differing += u != v;
            }
        // Half a percent of the pixels may differ. An image of 400 by 300 has 120000 pixels, so up
        // to 600 are let through.
        EXPECT_LE(differing, (long)w * h / 200) << name;
        cairo_surface_destroy(a);
        cairo_surface_destroy(b);
    }
    // The count keeps growing during a test, so callers take it before and after a step and
    // compare the two.
    int boxes() { return win_message_box_count(); }
    void use_program_dir(const std::string &linux_dir) {
        char d[DOS_MAXPATH];
        ASSERT_EQ(dos_from_linux(linux_dir.c_str(), d, sizeof d), 0);
        app_copy(app_prog_dir, sizeof app_prog_dir, d);
    }
};

TEST_F(Seps, ThePluginsPopupStandsBeforeHelp) {
    // Help is the last entry, at before - 1. After the insertion the new popup has that position
    // and Help has moved on to before, so with 8 entries the two stand at 7 and 8.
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
    // Replaces the directory set by SetUp with an empty one. This must happen before the load,
    // which looks for gray.dll there.
    use_program_dir(t);
    int before = GetMenuItemCount(main_.menu);
    EXPECT_EQ(sep_load_plugin(app_instance), 0);
    EXPECT_EQ(sep_is_loaded(), 0);
    // Inserting without a plug-in is harmless: the menu keeps its length.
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
    // The answer is a handle passed through an integer. It is the shared block 0 itself, which
    // SetUp left zeroed, so the comparison below shows that the request fills it from color_work.
    auto copy = reinterpret_cast<HGLOBAL>(INFOPROC(INFO_PALETTE, 0, 0));
    ASSERT_EQ(copy, app_blocks[0]);
    EXPECT_EQ(std::memcmp(GlobalLock(copy), color_work, CLR_TABLE_BYTES), 0);
    GlobalUnlock(copy);
    // 200, 400, 1000: the blocks of their sizes.
    struct Size {
        int16_t request;
        intptr_t value;
        DWORD bytes;
    } sizes[] = {{INFO_BLOCK_14, 0, 14},   {INFO_DOCUMENT, 0, 25}, {INFO_PLACEMENT, 1, 647},
                 {INFO_SEPARATION, 0, 24}, {INFO_HOME, 1, 131},    {INFO_PICTURE, 1, 137}};
    // The value matters for some requests: 1 asks for the block, where 0 would hand a placement or
    // a picture back. GlobalSize may round up, hence a lower bound instead of equality.
    for (const Size &s : sizes) {
        auto b = reinterpret_cast<HGLOBAL>(INFOPROC(s.request, s.value, 0));
        ASSERT_NE(b, nullptr) << s.request;
        EXPECT_GE(GlobalSize(b), s.bytes) << s.request;
    }
    // 800 without a frame: sizes 1 and 1, resolution 0, the screen frequency.
    auto picture = reinterpret_cast<HGLOBAL>(INFOPROC(INFO_PICTURE, 1, 0));
    // The file name takes the first 129 bytes, so the four words follow at odd offsets and end at
    // 137, the size of the block.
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
    // Only the low bytes are written. The high bytes are already zero, since 7, 33 and 150 all fit
    // in a byte.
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
    // The text starts after the two-byte word, which leaves 129 of the 131 bytes for the path and
    // its end.
    EXPECT_STREQ(static_cast<const char *>(GlobalLock(home)) + 2, app_prog_dir);
    GlobalUnlock(home);
    EXPECT_EQ(INFOPROC(INFO_HOME, 0, 0), 0);
    EXPECT_EQ(INFOPROC(4242, 1, 1), 0); // no such request
}

TEST_F(Seps, FileNamesFromThePluginAreUsedOnlyInsideTheirDriveAndWhenTheyExist) {
    char t[] = "/tmp/sepsfilesXXXXXX";
    ASSERT_NE(mkdtemp(t), nullptr);
    std::string d = t;
    // The folder "drive" becomes the root of K:. OUTSIDE.IMG lies beside it, so it can be reached
    // only by climbing above the root or through the link.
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
        {"K:\\PLATE.IMG", 1}, {"K:\\plate.img", 1},       {"K:\\NONE.IMG", 0},           {"K:\\SUB", 0},
        {"K:\\LINK.IMG", 0},  {"K:\\..\\OUTSIDE.IMG", 0}, {"K:\\SUB\\..\\PLATE.IMG", 1}, {"", 0},
    };
    for (const Case &c : cases) {
        // Zero filled, so every name that is copied in has an end. 645 is the length of the name
        // field at the start of the placement block.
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
    // The drive map outlives the fixture, so K: is released before its folder is deleted.
    dos_map_drive('K' - 'A', nullptr);
    std::filesystem::remove_all(d);
}

// Clears an edit field reached by its mnemonic and types a value.
std::string type(const char *mnemonic, const std::string &text) {
    // END puts the cursor behind the old text and each BACK then removes one character, so up to
    // 30 are cleared and spare presses do nothing. An empty text leaves the field empty, which one
    // of the refusals below needs.
    std::string s = std::string("key ") + mnemonic + " alt\nkey END\n";
    for (int i = 0; i < 30; i++)
        s += "key BACK\n";
    return s + "char \"" + text + "\"\n";
}

TEST_F(Seps, DefineColorsDefinesAndRemovesColoursOfTheCopy) {
    df_style_changed = 0;
    std::string to_ten = "key C alt\nkey HOME\n";
    // HOME selects entry 0, and nine steps down lead to entry 9, the tenth in the list.
    for (int i = 0; i < 9; i++)
        to_ten += "key DOWN\n";
    // Entry 9 becomes Teal (0, 128, 128); OK hands it to the program.
    win_input_script_text((to_ten + type("N", "Teal") + type("R", "0") + type("G", "128") + type("B", "128") +
                           "key D alt\n" + shot("define_colors") + "key RETURN\n")
                              .c_str());
    clr_define_colors();
    expect_golden("define_colors");
    EXPECT_STREQ(color_table[9].name, "Teal");
    EXPECT_EQ(color_table[9].flags & CLR_DEFINED, CLR_DEFINED);
    EXPECT_EQ(color_table[9].rgb[1], 128);
    // Each product is cut to a whole number before the sum: 0 + 75 + 14 = 89.
    EXPECT_EQ(color_table[9].grey, 0 * 30 / 100 + 128 * 59 / 100 + 128 * 11 / 100);
    EXPECT_EQ(df_style_changed, 1);
    // A bad value is named and nothing is defined; White stays; Cancel
    // leaves the table as it was.
    struct Refusal {
        std::string keys;
    } refusals[] = {{"key C alt\nkey HOME\n" + type("R", "300") + "key D alt\n"},
                    {"key C alt\nkey HOME\n" + type("N", "") + "key D alt\n"},
                    {"key C alt\nkey HOME\ncommand 107\n"}};
    for (const Refusal &r : refusals) {
        int before = boxes();
        win_input_script_text(r.keys.c_str());
        clr_define_colors();
        EXPECT_EQ(boxes(), before + 1) << r.keys;
    }
    EXPECT_EQ(color_table[0].rgb[0], 255);
    EXPECT_STREQ(color_table[0].name, "White");
    // Removes entry 2 in the dialog and then cancels. The entry is still defined afterwards, so
    // the dialog must work on a copy until OK.
    win_input_script_text("key C alt\nkey HOME\nkey DOWN\nkey DOWN\ncommand 107\nkey ESCAPE\n");
    clr_define_colors();
    EXPECT_EQ(color_table[2].flags & CLR_DEFINED, CLR_DEFINED);
    EXPECT_STREQ(color_table[9].name, "Teal");
}

TEST_F(Seps, SetScreeningHandsTheThreeValuesToTheSeparationSettings) {
    // Cleared first, so the 1 checked below can come only from this dialog.
    df_chapter_changed = 0;
    win_input_script_text(
        (type("P", "12") + type("A", "45") + type("L", "120") + shot("set_screening") + "key RETURN\n")
            .c_str());
    sep_set_screening();
    expect_golden("set_screening");
    EXPECT_EQ(word_at(app_blocks[2], 0), 12);
    EXPECT_EQ(word_at(app_blocks[2], 2), 45);
    EXPECT_EQ(word_at(app_blocks[2], 6), 120);
    // One OK writes both blocks. Printing settings and the plug-in's settings would disagree if
    // only the first were updated.
    EXPECT_EQ(word_at(app_blocks[3], 18), 12);
    EXPECT_EQ(word_at(app_blocks[3], 20), 45);
    EXPECT_EQ(word_at(app_blocks[3], 22), 120);
    EXPECT_EQ(df_chapter_changed, 1);
    // Out of range: named, the dialog stays; Defaults then Cancel keeps all.
    struct Case {
        const char *field;
        const char *value;
    } bad[] = {{"P", "0"}, {"A", "360"}, {"L", "5"}, {"L", "x"}};
    for (const Case &c : bad) {
        int before = boxes();
        // RETURN is refused and leaves the dialog open, so ESCAPE is needed to end it. One more
        // message box and an unchanged 12 show that nothing was stored.
        win_input_script_text((type(c.field, c.value) + "key RETURN\nkey ESCAPE\n").c_str());
        sep_set_screening();
        EXPECT_EQ(boxes(), before + 1) << c.field << c.value;
        EXPECT_EQ(word_at(app_blocks[3], 18), 12) << c.field << c.value;
    }
    // Defaults only fills the fields: after Cancel the frequency is still 120, not 150.
    win_input_script_text("key D alt\nkey ESCAPE\n");
    sep_set_screening();
    EXPECT_EQ(word_at(app_blocks[3], 22), 120);
    // Defaults then OK: the start-up values.
    win_input_script_text("key D alt\nkey RETURN\n");
    sep_set_screening();
    EXPECT_EQ(word_at(app_blocks[3], 18), 7);
    EXPECT_EQ(word_at(app_blocks[3], 20), 33);
    EXPECT_EQ(word_at(app_blocks[3], 22), 150);
}

TEST_F(Seps, ThePluginsWindowListsThePlatesOfTheColourCopy) {
    ASSERT_EQ(sep_load_plugin(app_instance), 1);
    sep_insert_menu(app_main_hwnd);
    // The colour is added to color_work alone and not to color_table, so a Teal plate in the
    // picture proves that the window lists the working copy.
    std::snprintf(color_work[9].name, sizeof color_work[9].name, "Teal");
    color_work[9].flags = CLR_DEFINED;
    win_input_script_text((shot("separation_plates") + "key RETURN\n").c_str());
    int16_t held = help_hook_count;
    EXPECT_EQ(sep_forward_message(app_main_hwnd, WM_COMMAND, 9000, 0), 0);
    EXPECT_EQ(help_hook_count, held); // held while it ran
    expect_golden("separation_plates");
}

TEST_F(Seps, FilesThePluginAsksToPlaceAreRefusedUnlessTheyExistInsideTheirDrive) {
    ASSERT_EQ(sep_load_plugin(app_instance), 1);
    char t[] = "/tmp/sepsplaceXXXXXX";
    ASSERT_NE(mkdtemp(t), nullptr);
    std::string d = t;
    std::filesystem::create_directory(d + "/drive");
    std::ofstream(d + "/OUTSIDE.IMG") << "x";
    ASSERT_EQ(dos_map_drive('K' - 'A', (d + "/drive").c_str()), 0);
    const uint16_t files = chp_file_count;
    // Request 1000 with 0 asks the main window to place the file.
    EXPECT_EQ(INFOPROC(INFO_PLACEMENT, 0, 0), 0);
    MSG m{};
    EXPECT_TRUE(PeekMessage(&m, app_main_hwnd, SEP_MSG_PLACE_FILE, SEP_MSG_PLACE_FILE, PM_REMOVE));
    auto placement = reinterpret_cast<HGLOBAL>(INFOPROC(INFO_PLACEMENT, 1, 0));
    // Each name breaks one half of the rule: the first file exists but lies outside the drive, the
    // second would lie inside but does not exist.
    for (const char *name : {"K:\\..\\OUTSIDE.IMG", "K:\\NONE.IMG"}) {
        auto *p = static_cast<uint8_t *>(GlobalLock(placement));
        // The block is used again for the second name, so the rest of the first is wiped.
        std::memset(p, 0, SEP_PLACEMENT_BYTES);
        std::snprintf(reinterpret_cast<char *>(p), 645, "%s", name);
        p[645] = 1;
        GlobalUnlock(placement);
        sep_place_file();
        EXPECT_EQ(chp_file_count, files) << name;
        // The image beside a picture the plug-in wrote: the same rule.
        auto picture = reinterpret_cast<HGLOBAL>(INFOPROC(INFO_PICTURE, 1, 0));
        std::snprintf(static_cast<char *>(GlobalLock(picture)), 129, "%s", name);
        GlobalUnlock(picture);
        // With 0 the request hands the picture block back to the program, which then looks at the
        // name in it. An unchanged file count shows the refusal.
        EXPECT_EQ(INFOPROC(INFO_PICTURE, 0, 0), 0);
        EXPECT_EQ(chp_file_count, files) << name;
    }
    dos_map_drive('K' - 'A', nullptr);
    std::filesystem::remove_all(d);
}

} // namespace
