// The printer-information form on the program's own form 34, run headless:
// the devices it lists, a device chosen, screen fonts that must exist, the
// width table loaded from it, Cancel, and its picture against a golden one.
#include <cairo.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "dialogs/dlgrun.h"
#include "dlg_fixture.h"
#include "docfiles/dfhost.h"
#include "docfiles/prtinfo.h"
#include "docfiles/widtable.h"
#include "widgen.h"
#include "win/headless.h"

namespace {

// Runs the printer-information form from scripted input and checks the globals it leaves: current
// device, extensions, width-file path and loaded table. SetUp replaces the host's alert, file
// choice and printer list with small functions, writes two width files and fills three devices.
// The alert function records into shown and the file choice reads chosen, so a test sets chosen
// before the form runs and reads shown afterwards. TearDown closes any dialog level still open
// before the base fixture is taken down.
class PrinterInfo : public DlgTest {
  protected:
    // Static, because the hook lambdas below have no captures and can reach only static members.
    static inline std::vector<int> shown;
    static inline std::string chosen;
    void SetUp() override {
        // The headless reset runs once for the process; the rest of SetUp runs for each test.
        static bool reset = false;
        if (!reset)
            win_headless_reset();
        reset = true;
        DlgTest::SetUp();
        df_host_defaults();
        shown.clear();
        chosen.clear();
        // Records the number and gives the default answer, so an alert does not wait for input.
        df_host.alert_msg = [](int n, const char *, int def) {
            shown.push_back(n);
            return def;
        };
        df_host.choose_file = [](const char *, int, char *out) {
            // An empty path acts as a file choice that was cancelled.
            if (chosen.empty())
                return 0;
            strcpy(out, chosen.c_str());
            return 1;
        };
        df_host.lib_width_table = [](const char *, READWIDPROC, int) { return 1; };
        ASSERT_EQ(dlg_resources_open("P:\\LMWIN.MSG"), 1);
        g_dlg_win = DLGWINAPI{};
        dlg_win_use_platform();
        widgen::Face f;
        f.name = "Dutch";
        f.sizes.resize(1);
        f.sizes[0].styles.resize(1);
        // The two files differ in their description, which is how the test tells which table is
        // loaded.
        write("A.WID", widgen::current("Laser printer", {f}));
        write("B.WID", widgen::current("Typesetter", {f}));
        wid_free(0);
        strcpy(wid_path, "D:\\A.WID");
        ASSERT_GT(wid_load(), 0u);
        prt_devices_reset();
        const char *names[3] = {"Laser printer", "Typesetter", "Film recorder"};
        const int codes[3] = {21, 22, 31};
        // The devices go to 0, 2 and 4, with empty entries between them, so a form row and a table
        // index differ: the second row is device 2.
        for (int i = 0; i < 3; i++) {
            prt_devices[i * 2].code = (uint8_t)codes[i];
            snprintf(prt_devices[i * 2].name, sizeof prt_devices[0].name, "%s", names[i]);
        }
        prt_windows_printer = [](int device, int n, char *out, int size) {
            // Each device has one printer, so asking for the next one returns 0 and ends the
            // search.
            if (n > 0)
                return 0;
            snprintf(out, (size_t)size, "Printer of %d", device);
            return 1;
        };
    }
    void TearDown() override {
        // Level -1 means no dialog is open; a test that stopped early may leave some behind.
        while (g_dlg_run.level >= 0)
            dlg_level_close();
        win_headless_pump();
        g_dlg_win = DLGWINAPI{};
        wid_free(0);
        DlgTest::TearDown();
    }
};

std::string type_ext(const char *ext) {
    // Three BACK keys clear a three-letter extension such as EGA before the new one is typed.
    return std::string("key C alt\nkey END\nkey BACK\nkey BACK\nkey BACK\nchar \"") + ext + "\"\n";
}

TEST_F(PrinterInfo, ADeviceItsScreenFontsAndTheWidthTable) {
    // The second device (the typesetter) is chosen; screen fonts that do
    // not exist are refused with message 11 and the old ones kept.
    dos_map_drive(2, dir_.c_str()); // C: is the program directory
    write("FONT.VGA", {1});
    chosen = "D:\\B.WID";
    // The click picks the second row, XGA is typed for that device, and L loads B.WID before the
    // picture is taken.
    std::string script = "window \"Printer Information\"\nclick 40 62\n" + type_ext("XGA") +
                         "key L alt\nshot " + path("form34.png") + "\nkey RETURN\n";
    win_input_script_text(script.c_str());
    // The refused extension adds nothing to this result; the new device and the new width table
    // make it 1.
    EXPECT_EQ(prt_info_dialog(), 1);
    EXPECT_EQ(prt_device_current, 2);
    EXPECT_EQ(shown, (std::vector<int>{MSG_NO_SCREEN_FONTS}));
    EXPECT_STREQ(prt_screen_ext[2], "EGA");
    EXPECT_STREQ(wid_path, "D:\\B.WID");
    EXPECT_STREQ(wid_table.desc, "Typesetter");

    // Screen fonts that exist are taken; Cancel puts everything back.
    win_input_script_text((type_ext("VGA") + "key RETURN\n").c_str());
    // The device and the width table stay the same this time, so the 1 comes from the extension
    // alone.
    EXPECT_EQ(prt_info_dialog(), 1);
    EXPECT_STREQ(prt_screen_ext[2], "VGA");
    chosen = "D:\\A.WID";
    // Both edits take effect while the form is open, so ESCAPE has to undo an extension and a
    // loaded table.
    win_input_script_text((type_ext("EGA") + "key L alt\nkey ESCAPE\n").c_str());
    EXPECT_EQ(prt_info_dialog(), 0);
    EXPECT_STREQ(prt_screen_ext[2], "VGA");
    EXPECT_STREQ(wid_path, "D:\\B.WID");
    EXPECT_STREQ(wid_table.desc, "Typesetter");

    // This picture comes from the first run of the form, the only script with a shot in it.
    std::string got = path("form34.png");
    std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/form34.png";
    // Setting the variable replaces the golden picture with the new one before the two are
    // compared.
    if (const char *u = getenv("MIRVO_UPDATE_GOLDEN"); u && *u)
        std::filesystem::copy_file(got, golden, std::filesystem::copy_options::overwrite_existing);
    cairo_surface_t *a = cairo_image_surface_create_from_png(got.c_str());
    cairo_surface_t *b = cairo_image_surface_create_from_png(golden.c_str());
    ASSERT_EQ(cairo_surface_status(a), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_surface_status(b), CAIRO_STATUS_SUCCESS);
    int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    ASSERT_EQ(w, cairo_image_surface_get_width(b));
    ASSERT_EQ(h, cairo_image_surface_get_height(b));
    long differing = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint32_t u = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(a) +
                                                      (size_t)y * cairo_image_surface_get_stride(a))[x];
            uint32_t v = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(b) +
                                                      (size_t)y * cairo_image_surface_get_stride(b))[x];
            // A pixel counts once if one of its three colour bytes is off by more than 48; one
            // pixel in 200 may differ.
            for (int k = 0; k < 24; k += 8)
                if (std::abs((int)((u >> k) & 0xFF) - (int)((v >> k) & 0xFF)) > 48) {
                    differing++;
                    break;
                }
        }
    EXPECT_LE(differing, (long)w * h / 200);
    cairo_surface_destroy(a);
    cairo_surface_destroy(b);
}

} // namespace
