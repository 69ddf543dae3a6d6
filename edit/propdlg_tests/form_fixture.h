// Fixture of the object-tree forms: the program's message file and trees
// from the program directory, the headless screen, and pictures compared
// with reviewed goldens.
#pragma once

#include <cairo.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bindings/aes.h"
#include "bindings/dos.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgtree.h"
#include "dialogs/meas.h"
#include "dos/dos.h"
#include "edit_fixture.h"
#include "shell/lmmsg.h"
#include "win/headless.h"

// Gives a form test a complete headless environment: a temporary directory as drive D, the program
// directory as drive P, opened message and resource files, and a window interface bound to the
// platform. A test queues keys, runs its form and may have a picture written into dir_, which
// expect_golden then compares with the stored one. TearDown closes what SetUp opened and deletes
// the directory.
class TreeForm : public EditTest {
  protected:
    void SetUp() override {
        // The headless screen is reset once per process, before the first test.
        static bool reset = false;
        if (!reset)
            win_headless_reset();
        reset = true;
        // mkdtemp writes the final name over the X characters, so this must be a writable array.
        char tmpl[] = "/tmp/lmform-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        std::string win = dir_ + "/win";
        mkdir(win.c_str(), 0755);
        setenv("MIRVO_WINDIR", win.c_str(), 1);
        dos_reset();
        dos_init();
        // Drives count from 0 for A, so 3 is D and 15 is P. Both are mapped before the files on P
        // are opened.
        dos_map_drive(3, dir_.c_str());
        dos_map_drive(15, MIRVO_DIST_DIR);
        EditTest::SetUp();
        ASSERT_EQ(msg_file_open("P:\\LMWIN.STR"), 1);
        appl_init();
        os_register();
        meas_reset();
        ASSERT_EQ(dlg_resources_open("P:\\LMWIN.MSG"), 1);
        g_dlg_win = DLGWINAPI{};
        dlg_win_use_platform();
    }
    void TearDown() override {
        // A test that stopped early may leave dialogs open; level -1 means none remain.
        while (g_dlg_run.level >= 0)
            dlg_level_close();
        win_headless_pump();
        g_dlg_win = DLGWINAPI{};
        dlg_resources_close();
        msg_file_close();
        lmw_dos_reset();
        EditTest::TearDown();
        dos_reset();
        std::error_code ec;
        // With an error code, a failed removal does not throw out of TearDown.
        std::filesystem::remove_all(dir_, ec);
    }
    void expect_golden(const std::string &name) {
        std::string got = dir_ + "/" + name + ".png";
        std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/" + name + ".png";
        ASSERT_TRUE(std::filesystem::exists(got)) << name;
        // When the variable is set and not empty, the new picture replaces the golden before the
        // comparison, which then compares it with itself.
        if (const char *u = getenv("MIRVO_UPDATE_GOLDEN"); u && *u)
            std::filesystem::copy_file(got, golden, std::filesystem::copy_options::overwrite_existing);
        cairo_surface_t *a = cairo_image_surface_create_from_png(got.c_str());
        cairo_surface_t *b = cairo_image_surface_create_from_png(golden.c_str());
        ASSERT_EQ(cairo_surface_status(a), CAIRO_STATUS_SUCCESS);
        ASSERT_EQ(cairo_surface_status(b), CAIRO_STATUS_SUCCESS) << golden;
        int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
        // The loop below uses the size of the first picture for both, so differing sizes must stop
        // here.
        ASSERT_EQ(w, cairo_image_surface_get_width(b));
        ASSERT_EQ(h, cairo_image_surface_get_height(b));
        long differing = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // Rows are found by the stride in bytes, which may be larger than four times the
                // width.
                uint32_t u = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(a) +
                                                          (size_t)y * cairo_image_surface_get_stride(a))[x];
                uint32_t v = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(b) +
                                                          (size_t)y * cairo_image_surface_get_stride(b))[x];
                // Only the three colour bytes count: 0xFF102030 and 0x00102030 are equal here.
                if ((u & 0xFFFFFF) != (v & 0xFFFFFF))
                    differing++;
            }
        EXPECT_EQ(differing, 0) << name;
        cairo_surface_destroy(a);
        cairo_surface_destroy(b);
    }
    std::string dir_;
};
