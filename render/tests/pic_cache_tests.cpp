// The picture cache and the display of picture frames, on the model's file
// entries, pages and frames.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "imgkit.h"
#include "model/chpfile.h"
#include "model/frame.h"
#include "model/page.h"
#include "model_fixture.h"
#include "render/img.h"
#include "render/pic.h"

namespace {

class PictureCache : public ModelTest {
  protected:
    void SetUp() override {
        ModelTest::SetUp();
        char tmpl[] = "/tmp/piccache_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        std::filesystem::create_directories(dir_ + "/win");
        setenv("MIRVO_WINDIR", (dir_ + "/win").c_str(), 1);
        dos_reset();
        dos_init();
        dos_map_drive(3, dir_.c_str());
        pic_view = PICVIEW{0, 0, 0, 0, 0, 0, 96, 96, nullptr, nullptr, nullptr, {}};
        page = ed_insert_page_rec(0, 0);
        ASSERT_NE(page, 0);
        cur_page = page;
    }
    void TearDown() override {
        pic_cache_close();
        chp_file_list = 0;
        chp_file_count = 0;
        dos_reset();
        std::filesystem::remove_all(dir_);
        ModelTest::TearDown();
    }
    // A file of n bytes, each byte its offset's low bits plus a mark.
    void file(const std::string &name, uint32_t n, uint8_t mark = 0) {
        std::string s(n, '\0');
        for (uint32_t i = 0; i < n; ++i)
            s[i] = (char)(i + mark);
        imgkit::spit(dir_ + "/" + name, s);
    }
    NEARPTR entry(uint8_t kind, uint8_t format, const std::string &name, uint32_t size, uint16_t flags = 0) {
        NEARPTR e = chp_file_new(kind, format);
        EXPECT_NE(e, 0);
        chp_file_host(e)->flags = flags;
        CHPFILEDESC *d = chp_file_desc(e);
        std::snprintf(d->path, sizeof d->path, "D:\\%s", name.c_str());
        d->size = size;
        return e;
    }
    // A frame showing the entry, on the current page or on another one.
    NEARPTR frame_of(NEARPTR e, bool current = true) {
        NEARPTR p = current ? page : (other ? other : (other = ed_insert_page_rec(page, page)));
        NEARPTR f = frame_new_on_page(p);
        EXPECT_NE(f, 0);
        frame_host(f)->file_entry = e;
        frame_host(f)->kind = chp_file_host(e)->kind;
        frame_host(f)->w = 2400;
        frame_host(f)->h = 2400;
        return f;
    }
    uint32_t cached(NEARPTR e) { return rd(chp_file_desc(e)->cached); }
    const uint8_t *data(NEARPTR e, uint32_t n) { return far_host(cached(e), n); }
    std::string dir_;
    NEARPTR page = 0, other = 0;
};

} // namespace

TEST_F(PictureCache, EntriesOfOneLineArtFileShareOneCopy) {
    ASSERT_EQ(pic_cache_open(4000), 1);
    file("ART.GEM", 300);
    NEARPTR a = entry(CHPK_LINE_ART, 0, "ART.GEM", 300), b = entry(CHPK_LINE_ART, 0, "art.gem", 300);
    chp_file_desc(a)->cached = pic_cache_alloc(CHPK_LINE_ART, 0, "D:\\ART.GEM", 300, a);
    ASSERT_NE(cached(a), 0u);
    EXPECT_EQ(pic_cache_alloc(CHPK_LINE_ART, 0, "D:\\ART.GEM", 300, b), cached(a));
    EXPECT_EQ(pic_cache.next_free, 316u);
    EXPECT_EQ(data(a, 300)[299], (uint8_t)299);
}

TEST_F(PictureCache, AFullCacheKeepsTheCurrentPagesPicturesAndMovesThemDown) {
    ASSERT_EQ(pic_cache_open(900), 1);
    file("A.GEM", 300, 1);
    file("B.GEM", 300, 2);
    file("C.GEM", 300, 3);
    NEARPTR a = entry(CHPK_LINE_ART, 0, "A.GEM", 300), b = entry(CHPK_LINE_ART, 0, "B.GEM", 300),
            c = entry(CHPK_LINE_ART, 0, "C.GEM", 300);
    frame_of(a, false); // elsewhere
    frame_of(b, true);  // on the current page
    frame_of(c, true);
    chp_file_desc(a)->cached = pic_cache_alloc(CHPK_LINE_ART, 0, "D:\\A.GEM", 300, a);
    chp_file_desc(b)->cached = pic_cache_alloc(CHPK_LINE_ART, 0, "D:\\B.GEM", 300, b);
    ASSERT_NE(cached(b), 0u);
    EXPECT_EQ(FAR_OFF(cached(b)), 316);
    // C does not fit: A (not on the current page) loses its copy, B moves down.
    chp_file_desc(c)->cached = pic_cache_alloc(CHPK_LINE_ART, 0, "D:\\C.GEM", 300, c);
    EXPECT_EQ(cached(a), 0u);
    ASSERT_NE(cached(b), 0u);
    EXPECT_EQ(FAR_OFF(cached(b)), 0);
    EXPECT_EQ(data(b, 300)[0], 2);
    EXPECT_EQ(FAR_OFF(cached(c)), 316);
    EXPECT_EQ(data(c, 300)[10], 13);
    // The room kept for them did not shrink the cache for good.
    EXPECT_EQ(pic_cache.capacity, 900u);
    // A picture for which even the kept ones leave no room empties the cache.
    file("D.GEM", 500);
    NEARPTR d = entry(CHPK_LINE_ART, 0, "D.GEM", 500);
    chp_file_desc(d)->cached = pic_cache_alloc(CHPK_LINE_ART, 0, "D:\\D.GEM", 500, d);
    EXPECT_EQ(cached(b), 0u);
    EXPECT_EQ(cached(c), 0u);
    ASSERT_NE(cached(d), 0u);
    EXPECT_EQ(FAR_OFF(cached(d)), 0);
}

TEST_F(PictureCache, WhatCannotBeCachedIsNot) {
    ASSERT_EQ(pic_cache_open(1000), 1);
    file("BIG.GEM", 2000);
    file("GROWN.GEM", 600);
    file("SHORT.GEM", 100);
    NEARPTR big = entry(CHPK_LINE_ART, 0, "BIG.GEM", 2000);
    EXPECT_EQ(pic_cache_alloc(CHPK_LINE_ART, 0, "D:\\BIG.GEM", 2000, big), 0u) << "larger than the cache";
    // A display file grown on disk is read only up to the space reserved for it.
    NEARPTR grown = entry(CHPK_LINE_ART, 0, "GROWN.GEM", 200);
    chp_file_desc(grown)->cached = pic_cache_alloc(CHPK_LINE_ART, 0, "D:\\GROWN.GEM", 200, grown);
    ASSERT_NE(cached(grown), 0u);
    EXPECT_EQ(pic_cache.next_free, 216u);
    EXPECT_EQ(data(grown, 216)[200], 0) << "nothing past the reserved space";
    // One that shrank stays uncached, its space given back.
    NEARPTR shrunk = entry(CHPK_LINE_ART, 0, "SHORT.GEM", 300);
    EXPECT_EQ(pic_cache_alloc(CHPK_LINE_ART, 0, "D:\\SHORT.GEM", 300, shrunk), 0u);
    EXPECT_EQ(pic_cache.next_free, 216u);
    // EPS line art is not cached for a PostScript printer; a 16-byte print cache holds nothing.
    pic_view.printing = pic_view.postscript = 1;
    NEARPTR eps = entry(CHPK_LINE_ART, 7, "GROWN.GEM", 100);
    EXPECT_EQ(pic_cache_alloc(CHPK_LINE_ART, 7, "D:\\GROWN.GEM", 100, eps), 0u);
    ASSERT_EQ(pic_cache_open(16), 1);
    EXPECT_EQ(cached(grown), 0u) << "a new area forgets every copy";
    EXPECT_EQ(pic_cache_alloc(CHPK_LINE_ART, 0, "D:\\GROWN.GEM", 1, grown), 0u);
}

TEST_F(PictureCache, DisplayNamesByKind) {
    struct Case {
        uint8_t kind, format;
        uint16_t flags;
        int rotated, postscript;
        const char *want;
    } cases[] = {
        {CHPK_IMAGE, 0, 0, 0, 0, "D:\\PIC.IMG"},    {CHPK_IMAGE, 3, 0, 1, 0, "D:\\PIC.IML"},
        {CHPK_LINE_ART, 0, 0, 1, 0, "D:\\PIC.GEM"}, {CHPK_LINE_ART, 7, CHPF_IMAGE_DIR, 1, 0, "D:\\PIC.IML"},
        {CHPK_LINE_ART, 7, 0, 0, 1, "D:\\PIC.EPS"}, {CHPK_LINE_ART, 9, 0x800, 0, 0, "D:\\PIC.EPS"},
        {CHPK_OLE, 0, 0, 0, 0, "D:\\PIC.EPS"},      {CHPK_DCS, 6, 0, 1, 0, "D:\\PIC.EPS"},
    };
    for (const Case &c : cases) {
        NEARPTR e = entry(c.kind, c.format, "PIC.EPS", 10, c.flags);
        pic_view.rotated = c.rotated;
        pic_view.printing = pic_view.postscript = c.postscript;
        char out[DOS_MAXPATH];
        pic_converted_name(e, out);
        EXPECT_STREQ(out, c.want) << (int)c.kind << "/" << (int)c.format;
        chp_file_free(e);
    }
}

// With a picture directory the image copies of converted pictures are
// named there; native images, line-art copies and pictures shown from
// their own files stay beside their sources.
TEST_F(PictureCache, ImageCopiesGoToThePictureDirectory) {
    std::snprintf(pic_view.image_dir, sizeof pic_view.image_dir, "%s", "C:\\IMAGES\\");
    struct Case {
        uint8_t kind, format;
        uint16_t flags;
        const char *path, *want;
    } cases[] = {
        {CHPK_IMAGE, 3, 0, "PIC.TIF", "C:\\IMAGES\\PIC.IMG"},
        {CHPK_IMAGE, 0, 0, "PIC.IMG", "D:\\PIC.IMG"},
        {CHPK_LINE_ART, 7, CHPF_IMAGE_DIR, "ART\\PIC.EPS", "C:\\IMAGES\\PIC.IMG"},
        {CHPK_LINE_ART, 7, 0, "PIC.EPS", "D:\\PIC.GEM"},
        {CHPK_LINE_ART, 2, 0, "PIC.CGM", "D:\\PIC.GEM"},
        {CHPK_OLE, 5, 0, "PIC.LMO", "D:\\PIC.LMO"},
    };
    for (const Case &c : cases) {
        NEARPTR e = entry(c.kind, c.format, c.path, 10, c.flags);
        char out[DOS_MAXPATH];
        pic_converted_name(e, out);
        EXPECT_STREQ(out, c.want) << c.path;
        chp_file_free(e);
    }
    pic_view.image_dir[0] = 0;
}

TEST_F(PictureCache, FilesAreFoundByName) {
    NEARPTR a = entry(CHPK_IMAGE, 0, "SCANS\\PHOTO.IMG", 10), b = entry(CHPK_TEXT, 0, "README", 10);
    struct Case {
        int full;
        const char *name;
        NEARPTR want;
    } cases[] = {{0, "photo.img", a},
                 {0, "X:\\OTHER\\PHOTO.IMG", a},
                 {1, "d:\\scans\\photo.img  ", a},
                 {1, "PHOTO.IMG", 0},
                 {0, "README", b},
                 {0, "README.", b},
                 {0, "README.TXT", 0}};
    for (const Case &c : cases)
        EXPECT_EQ(pic_find_file(c.full, c.name), c.want) << c.name;
}

TEST_F(PictureCache, DrawingAPictureFrame) {
    ASSERT_EQ(pic_cache_open(4000), 1);
    // An image: 300 x 150 pixels of 254 microns (100 dots an inch).
    std::vector<uint8_t> img(18);
    IMGHEADER h{1, 9, 1, 1, 254, 254, 300, 150, 0};
    img_header_bytes(&h, img.data());
    imgkit::spit(dir_ + "/PHOTO.IMG", img);
    NEARPTR e = entry(CHPK_IMAGE, 0, "PHOTO.TIF", 0);
    NEARPTR f = frame_of(e);
    static std::vector<std::string> events;
    events.clear();
    pic_view.draw_frame = [](PICFRAME) { events.push_back("frame"); };
    pic_view.draw_placeholder = [](PICFRAME) { events.push_back("placeholder"); };
    ASSERT_EQ(view_draw_picture(f), 1);
    EXPECT_EQ(events, std::vector<std::string>{"frame"});
    CHPFILEDESC *d = chp_file_desc(e);
    EXPECT_STREQ(d->path, "D:\\PHOTO.TIF") << "the entry's own name is put back";
    EXPECT_EQ(rd(d->extent[0]), 300);
    EXPECT_EQ(rd(d->pixels[0]), 254);
    // 3600 x 1800 page units fitted into a 2400-unit square frame: 2400 x 1200.
    EXPECT_EQ(rd(frame_attr(f)->init_w), 2400);
    EXPECT_EQ(rd(frame_attr(f)->init_h), 1200);
    EXPECT_EQ(rd(d->first_block), 2400);
    EXPECT_EQ(rd(d->flow_block), 1200);
    EXPECT_EQ(rd(d->size), 18u);
    EXPECT_NE(rd(d->cached), 0u) << "images take their place in the cache";
    // A hidden picture shows its placeholder.
    frame_host(f)->picture |= 0x40;
    events.clear();
    view_draw_picture(f);
    EXPECT_EQ(events, std::vector<std::string>{"placeholder"});
}
