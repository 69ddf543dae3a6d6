// Windows metafile pictures: metafiles written here from the published
// record layout (standard, placeable, with and without the trailer, inside
// a DOS EPS file) are opened and played, and libwmf's wmf2svg with
// rsvg-convert renders the same metafiles for ImageMagick's compare.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cstring>

#include "pic_fixture.h"
#include "render/pic.h"
#include "shell/lmalert.h"
#include "win/memory.h"
#include "win/user.h"
#include "wmfkit.h"

using wmfkit::Metafile;

namespace {

const int kW = 200, kH = 150;

// A white colour bitmap in a memory context.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ old = nullptr;
    int w, h;
    Canvas(int w_, int h_) : w(w_), h(h_) {
        dc = CreateCompatibleDC(nullptr);
        bmp = CreateBitmap(w, h, 1, 24, nullptr);
        old = SelectObject(dc, bmp);
        PatBlt(dc, 0, 0, w, h, WHITENESS);
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    uint32_t at(int x, int y) const {
        COLORREF c = GetPixel(dc, x, y);
        return (uint32_t)GetRValue(c) << 16 | (uint32_t)GetGValue(c) << 8 | GetBValue(c);
    }
    void save_ppm(const std::string &path) const {
        imgkit::Pic p;
        p.w = w;
        p.h = h;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                p.px.push_back(at(x, y));
        imgkit::write_pnm(path, p, false);
    }
};

// A picture that fills its whole window, so that libwmf's bounding box is
// the window too: shapes, lines and a polygon, in colours that libwmf's
// drawing names (it writes the nearest named colour).
Metafile drawing() {
    Metafile m;
    m.window(0, 0, 1000, 750);
    m.pen(0, 0, 5).brush(0xFFFFE0).rectangle(0, 0, 1001, 751);
    m.pen(0x000000, 20).brush(0xFF0000).rectangle(50, 100, 450, 400);
    m.brush(0x0000FF).ellipse(550, 300, 950, 700);
    m.brush(0x008000).polygon({100, 700, 300, 450, 500, 700});
    // libwmf's drawing fills the area a polyline encloses: a straight one has none.
    m.pen(0x800080, 30).polyline({600, 50, 950, 250});
    m.rec(0x0214, {150, 580}).rec(0x0213, {250, 900}); // move to, line to
    return m;
}

// Scripted answers: the message box (string 4123) and numbered alerts apart.
struct Answers {
    int box, replace;
    int boxes, replace_asked;
};
Answers &answers() {
    static Answers a;
    return a;
}
int answer_alert(void *, int, int number, const char *) {
    if (number == 58)
        ++answers().replace_asked;
    return answers().replace;
}
int answer_box(void *, const char *text, const char *, unsigned) {
    if (std::string(text) == pic_string(PIC_STR_PLACEABLE))
        ++answers().boxes;
    return answers().box;
}

class MetafilePictures : public pictest::Pictures {
  protected:
    void SetUp() override {
        pictest::Pictures::SetUp();
        pic_select_file = nullptr;
        chosen().clear();
    }
    void TearDown() override {
        pic_select_file = nullptr;
        xshot::err_file.clear();
        pictest::Pictures::TearDown();
    }
    static std::string &chosen() {
        static std::string s;
        return s;
    }
    static int choose(const char *, const char *mask, char *out, int size) {
        if (chosen().empty() || std::string(mask) != "*.WMF")
            return 0;
        std::snprintf(out, (size_t)size, "%s", chosen().c_str());
        return 1;
    }
    // Pixels of our playing into the whole canvas that differ from libwmf's
    // rendering of the same records by more than a fifth of the range.
    // (With no name nothing is played: the blank canvas is compared.)
    long difference_from_libwmf(const std::string &played_dos_name, const Metafile &m) {
        Canvas c(kW, kH);
        RECT r{0, 0, kW - 1, kH - 1};
        if (!played_dos_name.empty()) {
            HMETAFILE mf = pic_play_metafile(c.dc, nullptr, played_dos_name.c_str(), &r);
            EXPECT_NE(mf, nullptr);
            pic_delete_metafile(mf);
        }
        c.save_ppm(path("ours.ppm"));
        // libwmf takes the frame from a placeable header.
        imgkit::spit(path("peer.wmf"), m.placeable(0, 0, 1000, 750));
        EXPECT_EQ(xshot::run({"wmf2svg", "-o", path("peer.svg"), path("peer.wmf")}, {}), 0);
        EXPECT_EQ(xshot::run({"rsvg-convert", "-w", std::to_string(kW), "-h", std::to_string(kH), "-b",
                              "white", "-o", path("peer.png"), path("peer.svg")},
                             {}),
                  0);
        xshot::err_file = path("compare.txt");
        std::remove(xshot::err_file.c_str());
        xshot::run({"compare", "-metric", "AE", "-fuzz", "20%", path("ours.ppm"), path("peer.png"), "null:"},
                   {});
        xshot::err_file.clear();
        std::string out = imgkit::slurp(path("compare.txt"));
        return out.empty() ? -1 : std::atol(out.c_str());
    }
};

} // namespace

TEST_F(MetafilePictures, EveryFormOfTheMetafileDrawsAsLibwmfDoes) {
    const Metafile m = drawing();
    pic_select_file = choose;
    chosen() = dos("CONV.WMF");
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        int eps;
        int w, h;           // extents found
        const char *played; // the file played
    } cases[] = {
        {"standard", m.standard(), 0, 1000, 1000, "PIC.WMF"},
        {"with trailer", m.with_trailer(1000, 750), 0, 1000, 750, "PIC.WMF"},
        {"placeable", m.placeable(0, 0, 1000, 750), 0, 1000, 750, "CONV.WMF"},
        {"EPS preview", wmfkit::dos_eps(m.standard()), 1, 1000, 1000, "PIC.$MF"},
        {"EPS preview with trailer", wmfkit::dos_eps(m.with_trailer(1000, 750)), 1, 1000, 750, "PIC.$MF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(path("CONV.WMF"));
        std::filesystem::remove(path("PIC.$MF"));
        const char *file = c.eps ? "PIC.EPS" : "PIC.WMF";
        imgkit::spit(path(file), c.bytes);
        char name[DOS_MAXPATH];
        std::snprintf(name, sizeof name, "%s", dos(file).c_str());
        PICRECT ext{};
        ASSERT_EQ(pic_open_metafile(name, &ext, c.eps), 1);
        EXPECT_EQ(ext.x1, 0);
        EXPECT_EQ(ext.y1, 0);
        EXPECT_EQ(ext.x2, c.w);
        EXPECT_EQ(ext.y2, c.h);
        if (!c.eps) {
            EXPECT_STREQ(name, dos(c.played).c_str());
        }
        long differ = difference_from_libwmf(dos(c.played), m);
        EXPECT_GE(differ, 0);
        // Edges differ (libwmf's drawing is smoothed); the shapes agree.
        EXPECT_LT(differ, kW * kH / 10) << "pixels differing from libwmf";
    }
}

TEST_F(MetafilePictures, TheComparisonTellsABlankPictureApart) {
    EXPECT_GT(difference_from_libwmf("", drawing()), kW * kH / 10);
}

TEST_F(MetafilePictures, OnlyAWholeTrailerGivesTheExtents) {
    const Metafile m = drawing();
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        int w, h;
    } cases[] = {
        {"whole", m.with_trailer(640, 480), 640, 480},
        {"length 12", m.with_trailer(640, 480, 12), 1000, 1000},
        {"second magic wrong", m.with_trailer(640, 480, 14, "LMMX"), 1000, 1000},
        {"none", m.standard(), 1000, 1000},
    };
    for (const Case &c : cases) {
        imgkit::spit(path("T.WMF"), c.bytes);
        char name[DOS_MAXPATH];
        std::snprintf(name, sizeof name, "%s", dos("T.WMF").c_str());
        PICRECT ext{};
        ASSERT_EQ(pic_open_metafile(name, &ext, 0), 1) << c.what;
        EXPECT_EQ(ext.x2, c.w) << c.what;
        EXPECT_EQ(ext.y2, c.h) << c.what;
    }
}

TEST_F(MetafilePictures, PlaceableConversionAsksForAnotherName) {
    const Metafile m = drawing();
    pic_select_file = choose;
    struct Case {
        const char *what;
        const char *target; // the name the user picks ("" cancels the selector)
        bool target_exists;
        int box_answer;     // the answer to string 4123
        int replace_answer; // the answer to message 58
        int result;
    } cases[] = {
        {"a new name", "NEW.WMF", false, IDOK, 1, 1},
        {"the source's own name", "SRC.WMF", false, IDOK, 1, 0},
        {"an existing file, replaced", "OLD.WMF", true, IDOK, 1, 1},
        {"an existing file, kept", "OLD.WMF", true, IDOK, 2, 0},
        {"the selector cancelled", "", false, IDOK, 1, 0},
        {"the question cancelled", "NEW.WMF", false, IDCANCEL, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(path("NEW.WMF"));
        std::filesystem::remove(path("OLD.WMF"));
        if (c.target_exists)
            imgkit::spit(path("OLD.WMF"), std::string("old"));
        // Left 100, right 40: a width of 60.
        std::vector<uint8_t> src = m.placeable(100, 0, 40, 750);
        imgkit::spit(path("SRC.WMF"), src);
        chosen() = *c.target ? dos(c.target) : "";
        answers() = Answers{c.box_answer, c.replace_answer, 0, 0};
        LMALERTSINK sink{answer_alert, answer_box, nullptr};
        alert_set_sink(&sink);
        char name[DOS_MAXPATH];
        std::snprintf(name, sizeof name, "%s", dos("SRC.WMF").c_str());
        PICRECT ext{};
        EXPECT_EQ(pic_open_metafile(name, &ext, 0), c.result);
        EXPECT_EQ(imgkit::slurp(path("SRC.WMF")), std::string(src.begin(), src.end())) << "source untouched";
        alert_set_sink(nullptr);
        EXPECT_EQ(answers().boxes, 1);
        EXPECT_EQ(answers().replace_asked, c.target_exists && c.box_answer != IDCANCEL ? 1 : 0);
        if (c.result) {
            EXPECT_STREQ(name, dos(c.target).c_str());
            EXPECT_EQ(ext.x2, 60);
            EXPECT_EQ(ext.y2, 750);
            std::string conv = imgkit::slurp(path(c.target));
            std::vector<uint8_t> want = m.with_trailer(60, 750);
            EXPECT_EQ(conv, std::string(want.begin(), want.end()));
        } else if (c.target_exists) {
            EXPECT_EQ(imgkit::slurp(path("OLD.WMF")), "old");
        }
    }
}

TEST_F(MetafilePictures, ThePreviewIsRewrittenWhenItsDateDiffers) {
    const Metafile m = drawing();
    imgkit::spit(path("A.EPS"), wmfkit::dos_eps(m.standard()));
    struct utimbuf eps_time {
        1000000000, 1000000000
    };
    utime(path("A.EPS").c_str(), &eps_time);
    // A stale preview with another date is replaced; one with the EPS file's date is kept.
    for (bool same_date : {false, true}) {
        imgkit::spit(path("A.$MF"), std::string("stale"));
        struct utimbuf t {
            same_date ? 1000000000 : 1100000000, same_date ? 1000000000 : 1100000000
        };
        utime(path("A.$MF").c_str(), &t);
        int h = open_read("A.EPS");
        int mf = pic_extract_eps_metafile(h, dos("A.EPS").c_str());
        ASSERT_GE(mf, 0);
        dos_close(mf);
        std::vector<uint8_t> want = m.standard();
        EXPECT_EQ(imgkit::slurp(path("A.$MF")),
                  same_date ? std::string("stale") : std::string(want.begin(), want.end()));
    }
    struct stat st {};
    ASSERT_EQ(stat(path("A.$MF").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1000000000);
}

TEST_F(MetafilePictures, EpsHeadersPointingOutsideTheFileAreRefused) {
    std::vector<uint8_t> eps = wmfkit::dos_eps(drawing().standard());
    struct Case {
        const char *what;
        size_t keep;      // bytes of the file kept
        uint32_t at, len; // the preview's place written into the header (0: as made)
    } cases[] = {
        {"a short header", 20, 0, 0},
        {"past the end", 0, 100000, 10},
        {"longer than the file", 0, 64, 0xFFFFFFF0u},
        {"no preview", 0, 64, 0},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> f = eps;
        if (c.keep)
            f.resize(c.keep);
        if (c.at) {
            for (int i = 0; i < 4; ++i) {
                f[12 + i] = (uint8_t)(c.at >> (8 * i));
                f[16 + i] = (uint8_t)(c.len >> (8 * i));
            }
        }
        imgkit::spit(path("B.EPS"), f);
        char name[DOS_MAXPATH];
        std::snprintf(name, sizeof name, "%s", dos("B.EPS").c_str());
        PICRECT ext{};
        EXPECT_EQ(pic_open_metafile(name, &ext, 1), 0) << c.what;
        EXPECT_FALSE(std::filesystem::exists(path("B.$MF"))) << c.what;
    }
}

TEST_F(MetafilePictures, AOnePixelRectangleDrawsOnePixel) {
    Metafile m;
    m.window(0, 0, 100, 100).pen(0, 0, 5).brush(0xFF0000).polygon({0, 0, 100, 0, 100, 100, 0, 100});
    imgkit::spit(path("ONE.WMF"), m.standard());
    Canvas c(12, 12);
    RECT r{5, 5, 5, 5};
    pic_delete_metafile(pic_play_metafile(c.dc, nullptr, dos("ONE.WMF").c_str(), &r));
    for (int y = 3; y <= 7; ++y)
        for (int x = 3; x <= 7; ++x)
            EXPECT_EQ(c.at(x, y), x == 5 && y == 5 ? 0xFF0000u : 0xFFFFFFu) << x << "," << y;
}

TEST_F(MetafilePictures, RecordsAreBoundedByTheirSizeAndTheFile) {
    // Each metafile has a broken record; what stands before it is drawn and
    // nothing is read outside the metafile.
    auto base = []() {
        Metafile m;
        m.window(0, 0, 100, 100).pen(0, 0, 5).brush(0x0000FF).rectangle(0, 0, 51, 101);
        return m;
    };
    std::vector<std::vector<uint8_t>> files;
    {
        Metafile m = base();
        m.rec(0x0324, {1000, 60, 0, 100, 0, 100, 100}); // a polygon of 1000 points holding 3
        files.push_back(m.standard());
    }
    {
        Metafile m = base();
        m.rec(0x0538, {3, 2, 2, 60000, 1, 1}); // polypolygon counts past the record
        files.push_back(m.standard());
    }
    {
        Metafile m = base();
        m.rec(0x0A32, {10, 10, 500, 6, 0, 0, 9, 9}); // text longer than its record
        m.rec(0x0521, {400, 0x4141});
        m.rec(0x0F43, {0x20, 0xCC, 0, 10, 10, 0, 0, 10, 10, 0, 0, 40, 0}); // a DIB cut short
        files.push_back(m.standard());
    }
    {
        std::vector<uint8_t> f = base().standard();
        f.resize(f.size() - 6);                            // no end record
        f.insert(f.end(), {0xFF, 0xFF, 0, 0, 0x1B, 0x04}); // a record larger than the file
        files.push_back(f);
    }
    {
        std::vector<uint8_t> f = base().standard();
        f.resize(f.size() - 6);
        f.insert(f.end(), {1, 0, 0, 0, 0x1B, 0x04}); // a record of one word
        files.push_back(f);
    }
    for (size_t i = 0; i < files.size(); ++i) {
        imgkit::spit(path("BAD.WMF"), files[i]);
        Canvas c(20, 20);
        RECT r{0, 0, 19, 19};
        pic_delete_metafile(pic_play_metafile(c.dc, nullptr, dos("BAD.WMF").c_str(), &r));
        EXPECT_EQ(c.at(3, 10), 0x0000FFu) << "metafile " << i;
        EXPECT_EQ(c.at(15, 10), 0xFFFFFFu) << "metafile " << i;
    }
}

TEST_F(MetafilePictures, TextIsDrawnWithTheMetafilesFont) {
    Metafile m;
    m.window(0, 0, 1000, 500).font(-300, "Nimbus Sans", 700).text(50, 50, "HI", 0x0000C0);
    imgkit::spit(path("TXT.WMF"), m.standard());
    Canvas c(200, 100);
    RECT r{0, 0, 199, 99};
    pic_delete_metafile(pic_play_metafile(c.dc, nullptr, dos("TXT.WMF").c_str(), &r));
    int inked = 0, outside = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            bool ink = c.at(x, y) != 0xFFFFFFu;
            // 300 units of 500 high: the letters stand in the top 80 rows.
            if (ink && (x >= 10 && x < 120 && y >= 10 && y < 80))
                ++inked;
            else if (ink)
                ++outside;
        }
    EXPECT_GT(inked, 200);
    EXPECT_EQ(outside, 0);
}
