// lmwin on what Copy All made of a publication of two chapters (the
// sample chapter and a second chapter file over the same texts, style sheet
// and picture): the copies open without a message and paint the same pages
// as the originals.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "docfiles/copyall.h"
#include "docfiles/dfhost.h"
#include "docfiles/pubfile.h"
#include "dos/dos.h"
#include "lmwin_run.h"

namespace fs = std::filesystem;

namespace {

// The page area of a window shot: everything below the title bar, which
// names the chapter's path.
std::vector<uint32_t> page_pixels(const std::string &png, int *w, int *h) {
    cairo_surface_t *s = cairo_image_surface_create_from_png(png.c_str());
    std::vector<uint32_t> out;
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS)
        return out;
    *w = cairo_image_surface_get_width(s);
    *h = cairo_image_surface_get_height(s);
    cairo_surface_flush(s);
    const uint8_t *data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 30; y < *h; y++)
        for (int x = 0; x < *w; x++)
            out.push_back(reinterpret_cast<const uint32_t *>(data + (size_t)y * stride)[x] & 0xFFFFFF);
    cairo_surface_destroy(s);
    return out;
}

TEST(CopyAllLmwin, TheCopiesOpenAndPaintTheSamePages) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home.prog("SAMPLE"), fs::copy_options::recursive);
    fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
    fs::copy_file(home.prog("SAMPLE/SAMPLE.CHP"), home.prog("SAMPLE/SECOND.CHP"));

    // Copy All in this process, over the program directory as drive C:.
    setenv("MIRVO_WINDIR", (home.dir() + "/win").c_str(), 1);
    dos_reset();
    ASSERT_EQ(dos_init(), 0);
    df_host_defaults();
    static std::vector<int> shown;
    df_host.alert_msg = [](int n, const char *, int def) {
        shown.push_back(n);
        return def;
    };
    pub_clear();
    pub_mode = 1;
    ASSERT_EQ(pub_add_chapter("C:\\SAMPLE\\SAMPLE.CHP"), 1);
    ASSERT_EQ(pub_add_chapter("C:\\SAMPLE\\SECOND.CHP"), 1);
    ASSERT_EQ(pub_save_to("C:\\SAMPLE\\BOOK.PUB"), 1);
    snprintf(copy_pub_path, sizeof copy_pub_path, "C:\\SAMPLE\\BOOK.PUB");
    copy_single = 0;
    const char *dirs[COPY_DIRS] = {"C:\\COPY",      "C:\\COPY\\CHAP", "C:\\COPY\\TEXT",
                                   "C:\\COPY\\ART", "C:\\COPY\\PIC",  "C:\\COPY\\WID"};
    for (int i = 0; i < COPY_DIRS; i++)
        snprintf(copy_dirs[i], COPY_DIR_BYTES, "%s", dirs[i]);
    pub_copy_all();
    EXPECT_EQ(copy_stop, 0);
    EXPECT_TRUE(shown.empty()) << shown[0];
    for (const char *f :
         {"COPY/BOOK.PUB", "COPY/CHAP/SAMPLE.CHP", "COPY/CHAP/SECOND.CHP", "COPY/CHAP/SAMPLE.STY",
          "COPY/CHAP/SAMPLE.CIF", "COPY/TEXT/STORY.TXT", "COPY/TEXT/SIDE.TXT", "COPY/PIC/CARD.IMG"})
        EXPECT_TRUE(home.exists(f)) << f;
    dos_reset();

    // Both chapters, original and copy, page 1 and page 2. The copies are
    // opened with the originals gone, so that they stand on their own.
    const char *chapters[2] = {"SAMPLE.CHP", "SECOND.CHP"};
    const std::string places[2] = {"SAMPLE/", "COPY/CHAP/"};
    std::string shots[2][2][2]; // which, chapter, page
    for (int which = 0; which < 2; which++) {
        if (which == 1)
            fs::rename(home.prog("SAMPLE"), home.prog("GONE"));
        for (int c = 0; c < 2; c++) {
            std::string base = home.dir() + "/" + std::to_string(which) + chapters[c];
            shots[which][c][0] = base + "-1.png";
            shots[which][c][1] = base + "-2.png";
            std::string script = "window class=LMWinMain\nshot " + shots[which][c][0] +
                                 "\ncommand 16384\nshot " + shots[which][c][1] + "\nmenu \"File\" \"Exit\"\n";
            LmwinRun r = home.run({home.prog(places[which] + chapters[c])}, script);
            EXPECT_EQ(r.exit_code, 3) << r.log;
            EXPECT_EQ(r.errors, "") << places[which] << chapters[c] << "\n" << r.log;
        }
    }
    int pages = 0;
    for (int c = 0; c < 2; c++) {
        for (int page = 0; page < 2; page++) {
            int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
            std::vector<uint32_t> a = page_pixels(shots[0][c][page], &w1, &h1);
            std::vector<uint32_t> b = page_pixels(shots[1][c][page], &w2, &h2);
            if (const char *keep = getenv("MIRVO_KEEP_SHOTS"))
                fs::copy_file(shots[1][c][page],
                              std::string(keep) + "/" + std::to_string(c) + "-" + std::to_string(page) +
                                  ".png",
                              fs::copy_options::overwrite_existing);
            ASSERT_FALSE(a.empty());
            ASSERT_EQ(w1, w2);
            ASSERT_EQ(h1, h2);
            EXPECT_TRUE(a == b) << chapters[c] << " page " << page + 1 << " differs in the copy";
            pages++;
        }
    }
    EXPECT_EQ(pages, 4);
}

} // namespace
