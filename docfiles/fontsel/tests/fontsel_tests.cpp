// The Set Font dialog over a width table made for the test: choices read
// back from scripted input, the font-change code it stores, its width-table
// mode (Remove, Save As, Add) with the files it leaves, and its pictures
// against golden ones.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "docfiles/fontsel.h"
#include "docfiles/widtable.h"
#include "dosfix.h"
#include "hostdouble.h"
#include "render/colour.h"
#include "widgen.h"
#include "win/headless.h"

namespace {

using widgen::Face;

// Drives the font dialogs with scripted keys and checks the tag, code or width table they leave
// behind. The face helper describes fonts from which the fixture writes small width files into a
// temporary DOS folder, and SetUp loads one of them before each test. A test queues its script
// first and then calls the dialog, which takes its input from that queue. The dialog state, the
// host hooks and the loaded table are globals, so SetUp puts them back to a known start each time.
Face face(uint16_t id, const std::string &name, std::vector<uint8_t> points,
          std::vector<uint8_t> codes = {1}) {
    Face f;
    f.id = id;
    f.name = name;
    for (uint8_t p : points) {
        widgen::Size s;
        s.points = p;
        for (uint8_t c : codes) {
            widgen::Style st;
            st.code = c;
            s.styles.push_back(st);
        }
        f.sizes.push_back(s);
    }
    return f;
}

// Gives each test a folder with two width files, a loaded table and an active owner window for the
// dialogs to open on.
class FontDialog : public ::testing::Test {
  protected:
    DosFolder dir;
    HostDouble host;
    HWND owner = nullptr;
    std::string shots;

    void SetUp() override {
        // The static flag makes the headless reset run once for the whole process, while the lines
        // below it run before each test.
        static bool reset = false;
        if (!reset)
            win_headless_reset();
        reset = true;
        clr_table_init();
        // Both are globals that outlive a test: fontsel keeps the last choices and fontsel_host
        // may hold a hook set by a test, such as point_sizes.
        fontsel = FONTSEL{};
        fontsel_host = FONTSELHOST{};
        wid_free(0);
        wid_unsaved = 0;
        // The tests count on this layout: Dutch lacks the larger sizes, Swiss has no 11 point, and
        // Courier has the one size 255, which stands for a scalable font.
        dir.put("BOOK.WID", widgen::current("Test printer", {face(2, "Dutch", {10, 11}, {1, 2, 5}),
                                                             face(3, "Swiss", {10, 12, 18}, {1, 2}),
                                                             face(4, "Courier", {255})}));
        // Written but not loaded; the width-table test adds its one face, Script, to another
        // table.
        dir.put("MORE.WID", widgen::current("Test printer", {face(7, "Script", {14})}));
        strcpy(wid_path, "D:\\BOOK.WID");
        // Reads the file named in wid_path, so the path is set first. The check stops the test
        // here if the table did not load.
        ASSERT_GT(wid_load(), 0u);
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.hInstance = GetModuleHandle(nullptr);
        wc.lpszClassName = "FontOwner";
        RegisterClass(&wc);
        owner = CreateWindow("FontOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                             nullptr, wc.hInstance, nullptr);
        ASSERT_NE(owner, nullptr);
        SetActiveWindow(owner);
        shots = dir.tmp + "/shots";
        std::filesystem::create_directories(shots);
    }
    void TearDown() override {
        if (owner)
            DestroyWindow(owner);
        wid_free(0);
    }
    // Makes a tag with the given font, size and style; style 1 is Normal.
    static TAGREC tag(uint16_t font, uint8_t size, uint16_t style = 1) {
        TAGREC t{};
        t.font_id = font;
        t.point_size = size;
        t.style = style;
        t.colour = 1;
        strcpy(t.name, "Body Text");
        return t;
    }
    // One script line that saves a picture under the name expect_golden later looks for.
    std::string shot(const std::string &name) { return "shot " + shots + "/" + name + ".png\n"; }
    // Compares a picture taken by the script with the stored one of the same name. The script must
    // have run first, or the missing file fails the check.
    void expect_golden(const std::string &name) {
        std::string got = shots + "/" + name + ".png";
        std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/" + name + ".png";
        ASSERT_TRUE(std::filesystem::exists(got)) << name;
        // With the variable set and not empty, the new picture replaces the golden one before the
        // comparison, which then compares the picture with its own copy.
        if (const char *u = getenv("MIRVO_UPDATE_GOLDEN"); u && *u)
            std::filesystem::copy_file(got, golden, std::filesystem::copy_options::overwrite_existing);
        cairo_surface_t *a = cairo_image_surface_create_from_png(got.c_str());
        cairo_surface_t *b = cairo_image_surface_create_from_png(golden.c_str());
        ASSERT_EQ(cairo_surface_status(a), CAIRO_STATUS_SUCCESS);
        ASSERT_EQ(cairo_surface_status(b), CAIRO_STATUS_SUCCESS) << golden;
        int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
        ASSERT_EQ(w, cairo_image_surface_get_width(b));
        ASSERT_EQ(h, cairo_image_surface_get_height(b));
        // Counts pixels, not colour channels, and allows one in 200 to differ: a picture of 640 by
        // 480 may have 1536 such pixels.
        long differing = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // Rows are found through the stride, which cairo may make larger than four bytes
                // times the width.
                uint32_t u = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(a) +
                                                          (size_t)y * cairo_image_surface_get_stride(a))[x];
                uint32_t v = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(b) +
                                                          (size_t)y * cairo_image_surface_get_stride(b))[x];
                // Looks at the three low bytes, the colours, and leaves out the top one. A
                // difference of 48 still passes, and the break keeps a pixel from being counted
                // twice.
                for (int k = 0; k < 24; k += 8)
                    if (std::abs((int)((u >> k) & 0xFF) - (int)((v >> k) & 0xFF)) > 48) {
                        differing++;
                        break;
                    }
            }
        EXPECT_LE(differing, (long)w * h / 200) << name;
        cairo_surface_destroy(a);
        cairo_surface_destroy(b);
    }
    // The faces of the loaded table by name.
    static std::vector<std::string> faces() {
        std::vector<std::string> out;
        // Entry 0 is the first face, while a 0 from wid_next means the end. The loop therefore
        // handles an entry before testing for the next one, and needs a table with at least one
        // face.
        for (uint16_t f = 0;; f = wid_next(f)) {
            out.push_back(wid_face(f)->name);
            if (!wid_next(f))
                break;
        }
        return out;
    }
};

// Clears an edit field reached by its mnemonic and types a value.
std::string type(const char *mnemonic, const char *text) {
    // END puts the cursor behind the text, so the eight BACK keys remove up to eight characters
    // before the new value is typed.
    std::string s = std::string("key ") + mnemonic + " alt\nkey END\n";
    for (int i = 0; i < 8; i++)
        s += "key BACK\n";
    return s + "char \"" + text + "\"\n";
}

TEST(FontValues, KerningShiftAndStyleNames) {
    // The size is limited to 127 before the sign is applied, so 200 gives 127 or, when tight,
    // -127. Empty text counts as 0, and digits are read up to the first other character: 7x gives
    // 7.
    struct Kern {
        const char *typed;
        int tight;
        int8_t stored;
    } kerns[] = {{"200", 0, 127},   {"200", 1, -127}, {"12", 1, -12},
                 {"99999", 0, 127}, {"", 0, 0},       {"7x", 0, 7}};
    for (const Kern &k : kerns)
        EXPECT_EQ(fontsel_kern_parse(k.typed, k.tight), k.stored) << k.typed;
    // Unlike kerning, the shift reaches -128 at the low end. It is scaled as well as limited,
    // since -7 is stored as -1.
    EXPECT_EQ(fontsel_shift_store(600), 127);
    EXPECT_EQ(fontsel_shift_store(-600), -128);
    EXPECT_EQ(fontsel_shift_store(-7), -1);
    // The codes whose names end in Italic have bit 4 set: 6 is 2 + 4, and 0x94 is 0x90 + 4.
    struct Name {
        uint8_t code;
        const char *name;
    } names[] = {{1, "Normal"}, {2, "Bold"}, {6, "Bold Italic"}, {0x60, "SemiBold"}, {0x94, "Heavy Italic"}};
    char text[40];
    for (const Name &n : names) {
        fontsel_style_name(n.code, text, sizeof text);
        EXPECT_STREQ(text, n.name);
    }
}

TEST_F(FontDialog, ChoosingAFaceWithoutTheSizeTakesTheNextLargerOne) {
    TAGREC t = tag(2, 11);
    // Swiss has no 11 point: 12 is taken.
    win_input_script_text(("key F alt\nkey DOWN\n" + shot("wsetfont") + "key RETURN\n").c_str());
    // The form opens on Dutch, and DOWN in the face list moves to Swiss, the next face of the
    // table.
    ASSERT_EQ(fontsel_set_font_text(owner, 0, &t), 1);
    EXPECT_EQ((int)t.font_id, 3);
    EXPECT_EQ(t.point_size, 12);
    expect_golden("wsetfont");

    // A size larger than any: the largest.
    t = tag(3, 40);
    win_input_script_text("key RETURN\n");
    ASSERT_EQ(fontsel_set_font_text(owner, 4, &t), 1) << "special effects open the same form";
    EXPECT_EQ(t.point_size, 18);
    // A face with a scalable size keeps any size; other kinds open nothing.
    t = tag(4, 37);
    win_input_script_text("key RETURN\n");
    ASSERT_EQ(fontsel_set_font_text(owner, 0, &t), 1);
    EXPECT_EQ(t.point_size, 37);
    // No script is queued here, because kind 2 returns 0 without waiting for input.
    EXPECT_EQ(fontsel_set_font_text(owner, 2, &t), 0);
}

TEST_F(FontDialog, KerningOf200IsStoredAs127AndTheStyleComesFromTheList) {
    TAGREC t = tag(2, 10);
    // Dutch lists the styles 1, 2 and 5, so two DOWN keys lead from the tag's style 1 to 5.
    win_input_script_text((type("N", "200") + "key T alt\nkey DOWN\nkey DOWN\nkey RETURN\n").c_str());
    ASSERT_EQ(fontsel_set_font_text(owner, 0, &t), 1);
    EXPECT_EQ(fontsel.kern, 127);
    // The mask keeps the low three bits, so other style bits cannot upset the comparison; 5 is 1 +
    // 4, Normal with italic.
    EXPECT_EQ((int)(t.style & 7), 5) << "the third style (code 5, italic)";
}

TEST_F(FontDialog, ACodeAsTheTagIsStoredWithTheTagValueMarkers) {
    TAGREC t = tag(2, 10, 2);
    // Font, size and colour 255 and style 0x7FFF are markers meaning that the tag's own value
    // applies.
    ATTRREC code{24, 255, 255, 0x7FFF, 255, 0, 0, 24};
    ATTRREC out{};
    win_input_script_text("key RETURN\n");
    ASSERT_EQ(fontsel_text_form(owner, &t, &code, 0, &out), 1);
    EXPECT_EQ(out.font, 255);
    EXPECT_EQ(out.size, 255);
    EXPECT_EQ((int)out.style, 0x7FFF);
    EXPECT_EQ(out.colour, 255);
    // A result of 0 tells the caller that the form left the code as it was, so there is nothing to
    // store.
    EXPECT_EQ(fontsel_make_code(&t, &code, &out), 0) << "nothing changed";

    // Another size and an underline: only those are stored as values.
    win_input_script_text("key S alt\nkey DOWN\nkey U alt\nkey RETURN\n");
    // Starts again from the same code full of markers, so whatever is not a marker in out comes
    // from this script.
    ASSERT_EQ(fontsel_text_form(owner, &t, &code, 0, &out), 1);
    EXPECT_EQ(out.font, 255);
    EXPECT_EQ(out.size, 11);
    // The style is one field: adding the underline stores the tag's Bold, 2, along with the new
    // bit.
    EXPECT_EQ((int)out.style, 2 | FS_UNDERLINE);
    EXPECT_EQ(out.colour, 255);

    // Read back under a tag of another size, the size stays the code's.
    fontsel_from_code(&t, &out);
    EXPECT_EQ(fontsel.size, 11);
    ATTRREC marks{24, 255, 255, 0x7FFF, 255, 0, 0, 24};
    TAGREC big = tag(3, 18, 1);
    // With markers in each field, font 3 and size 18 can come only from the new tag, not from the
    // earlier call that left 11 in fontsel.
    fontsel_from_code(&big, &marks);
    EXPECT_EQ(fontsel.size, 18) << "a marker follows the tag";
    EXPECT_EQ(fontsel.face_id, 3);
}

TEST_F(FontDialog, SizesShowInThePointSizeListsOrder) {
    dir.put("ODD.WID", widgen::current("Test printer", {face(5, "Odd", {18, 10, 14})}));
    strcpy(wid_path, "D:\\ODD.WID");
    ASSERT_GT(wid_load(), 0u);
    fontsel_host.point_sizes = [](int16_t *count) -> const uint8_t * {
        // Static, because the dialog uses the returned pointer after the hook has ended.
        static const uint8_t sizes[] = {10, 14, 18};
        *count = 3;
        return sizes;
    };
    // The table holds 18, 10, 14; the list shows 10, 14, 18: 18 follows 14
    // and nothing comes before 10.
    TAGREC t = tag(5, 14);
    win_input_script_text("key S alt\nkey DOWN\nkey RETURN\n");
    ASSERT_EQ(fontsel_set_font_text(owner, 0, &t), 1);
    EXPECT_EQ(t.point_size, 18);
    // 10 is the first size of the list, so UP has nowhere to go and the size stays.
    t = tag(5, 10);
    win_input_script_text("key S alt\nkey UP\nkey RETURN\n");
    ASSERT_EQ(fontsel_set_font_text(owner, 0, &t), 1);
    EXPECT_EQ(t.point_size, 10);
}

TEST_F(FontDialog, WidthTableModeRemovesSavesAndAddsFonts) {
    // Remove the selected font (Dutch 10 Normal) and save the table as a new
    // one; its file then lacks that style, the old file is untouched.
    std::vector<uint8_t> before = dir.get("BOOK.WID");
    // The path the host double hands back when the dialog asks for a file, here for Save As.
    host.chosen = "D:\\NEW.WID";
    fontsel.face_id = 2;
    fontsel.size = 10;
    // The picture is taken between the removal and the save, so it shows the table with the style
    // already gone.
    win_input_script_text(("key R alt\n" + shot("wsetfont_table") + "key W alt\nkey RETURN\n").c_str());
    ASSERT_EQ(width_table_dialog(nullptr), 1);
    expect_golden("wsetfont_table");
    EXPECT_STREQ(wid_path, "D:\\NEW.WID");
    EXPECT_EQ(dir.get("BOOK.WID"), before);
    ASSERT_TRUE(dir.exists("NEW.WID"));
    // Dutch is the first face of the table, so its entry is 0; the next lines go down from face to
    // size to style.
    uint16_t dutch = 0;
    uint16_t ten = wid_first_size(dutch);
    ASSERT_EQ(wid_entry_key(ten), 10);
    int styles = 0;
    // A style entry of 0 ends the list. Dutch 10 began with the styles 1, 2 and 5, so two are left
    // after the removal.
    for (uint16_t s = wid_first_style(ten); s; s = wid_next(s))
        styles++;
    EXPECT_EQ(styles, 2);
    EXPECT_EQ(wid_unsaved, 0);

    // Add the fonts of another table: its face joins the list on file.
    host.chosen = "D:\\MORE.WID";
    win_input_script_text("key A alt\nkey RETURN\n");
    ASSERT_EQ(width_table_dialog("D:\\NEW.WID"), 1);
    EXPECT_EQ(faces(), (std::vector<std::string>{"Dutch", "Swiss", "Courier", "Script"}));
    // Loading the file again shows what was written to disk and not just what the dialog left in
    // memory.
    strcpy(wid_path, "D:\\NEW.WID");
    ASSERT_GT(wid_load(), 0u);
    EXPECT_EQ(faces().back(), "Script") << "the merged table is on file";

    // A removal cancelled: the table comes back from its file.
    win_input_script_text("key R alt\nkey ESCAPE\n");
    ASSERT_EQ(width_table_dialog(nullptr), 0);
    EXPECT_EQ(faces().size(), 4u);
    // Entry numbers are looked up afresh, since the table has been loaded again since ten was set.
    ten = wid_first_size(0);
    styles = 0;
    for (uint16_t s = wid_first_style(ten); s; s = wid_next(s))
        styles++;
    EXPECT_EQ(styles, 2);

    // OK after a removal asks message 129; answer 2 leaves the file alone.
    host.answers = {2};
    win_input_script_text("key R alt\nkey RETURN\n");
    ASSERT_EQ(width_table_dialog(nullptr), 1);
    ASSERT_FALSE(host.shown.empty());
    EXPECT_EQ(host.shown.back(), MSG_FONT_UNSAVED);
}

} // namespace
