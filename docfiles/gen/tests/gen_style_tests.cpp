// The style-sheet report: labels from the dialog trees and the report's own,
// every section against a golden file read back through the tagged-text
// reader, the tag comparisons, the missing strings and a full disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>

#include "docfiles/genstyle.h"
#include "gen_fixture.h"

namespace {

typedef std::vector<uint8_t> Rec;

void put16(Rec &r, size_t at, uint16_t v) {
    r[at] = static_cast<uint8_t>(v);
    r[at + 1] = static_cast<uint8_t>(v >> 8);
}

Rec tag(const char *name) {
    Rec r(GEN_TAGREC_BYTES, 0);
    r[0] = 1;  // font slot
    r[4] = 12; // points
    r[5] = 255;
    put16(r, 38, 0x0002); // right aligned
    put16(r, 42, 100);    // space above
    put16(r, 58, 1600);   // inter-line spacing
    put16(r, 44, 600);    // normal word space
    r[31] = 46;           // leader
    put16(r, 106, 0x8000); // one left tab
    put16(r, 114, 1200);
    std::snprintf(reinterpret_cast<char *>(&r[150]), 16, "%s", name);
    return r;
}

std::map<int16_t, std::string> &strings() {
    static std::map<int16_t, std::string> s;
    return s;
}
std::vector<int16_t> &missing() {
    static std::vector<int16_t> m;
    return m;
}

const char *fake_string(int16_t n) {
    auto it = strings().find(n);
    return it == strings().end() ? nullptr : it->second.c_str();
}

// Every group shows inches with two decimals; 1/9600-inch groups as well.
int16_t fake_measure(int16_t tree, int16_t button, uint16_t value, int16_t fine, char *digits, int16_t *unit,
                     int16_t *two) {
    if (tree == 99)
        return 0;
    (void)button;
    unsigned v = value * 100u / (fine ? 9600u : 1200u);
    std::snprintf(digits, 5, "%04u", v % 10000);
    *unit = GEN_UNIT_INCH;
    *two = 1;
    return 1;
}

struct GenStyle : GenTest {
    std::vector<Rec> tags;
    std::vector<const uint8_t *> ptrs;
    std::vector<uint8_t> colours = std::vector<uint8_t>(256 * 43, 0);
    std::vector<uint8_t> frame = std::vector<uint8_t>(256, 0);
    GENSTYLEDATA data{};

    void SetUp() override {
        GenTest::SetUp();
        strings() = {{1792, "@Title = "}, {2176, "@Dialog = "}, {386, "@TabName = "}, {387, "@Name = "}};
        missing().clear();
        gen_host.string = fake_string;
        gen_style_host = GENSTYLEHOST{};
        gen_style_host.measure = fake_measure;
        gen_style_host.unit_name = [](int16_t) -> const char * { return "inches  (in)"; };
        gen_style_host.face_name = [](uint8_t slot, uint16_t) -> const char * { return slot == 1 ? "Swiss" : "Dutch"; };
        gen_style_host.select_face = [](uint8_t, uint8_t, uint16_t, uint8_t) -> const char * { return "Symbol"; };
        gen_style_host.hyph_name = [](int16_t m) -> const char * { return m == 1 ? "USENGLSH" : "DUTCH"; };
        gen_style_host.missing_string = [](int16_t n) { missing().push_back(n); };
        colour(0, "Black", 0, 0, 0, 255);
        colour(49, "Sea", 255, 128, 0, 0);
        colour(50, "Sand", 0, 0, 128, 0);
        colour(51, "Stone", 10, 20, 30, 40);
        frame[3] = 2; // columns
        for (int side = 0; side < 2; side++) {
            uint8_t *mc = &frame[54 + 48 * side];
            mc[0] = 0xB0, mc[1] = 0x04; // top 1200
            mc[2] = 0xB0, mc[3] = 0x04;
            mc[4] = 0x58, mc[5] = 0x02; // left 600
            mc[6] = 0x58, mc[7] = 0x02;
            mc[32] = 0x60, mc[33] = 0x09; // widths 2400
            mc[34] = 0x60, mc[35] = 0x09;
            mc[18] = 0x2C, mc[19] = 0x01; // gutter 300
        }
        frame[16] = 0x01; // a rule above
        frame[16 + 1 + 1] = 0;
        frame[16 + 1 + 2] = 8;
        frame[16 + 1 + 6] = 0x80, frame[16 + 1 + 7] = 0x25; // height 9600
        data.style_path = "D:\\STYLES\\GUIDE.STY";
        data.chapter_flags = 0x0022; // double-sided, paper 2
        data.frame_attr = frame.data();
        data.frame_w = 10200;
        data.frame_h = 13200;
        data.frame_x = -120;
        data.colours = colours.data();
    }
    void TearDown() override {
        gen_host.string = nullptr;
        gen_style_host = GENSTYLEHOST{};
        GenTest::TearDown();
    }
    void colour(int n, const char *name, uint8_t c, uint8_t m, uint8_t y, uint8_t k) {
        uint8_t *r = &colours[n * 43];
        r[0] = 1;
        std::snprintf(reinterpret_cast<char *>(r + 2), 26, "%s", name);
        r[28] = c, r[29] = m, r[30] = y, r[31] = k;
    }
    std::string run() {
        ptrs.clear();
        for (auto &t : tags)
            ptrs.push_back(t.data());
        data.tag_count = static_cast<int16_t>(tags.size());
        data.tags = ptrs.data();
        EXPECT_EQ(gen_style_write(&data, "D:\\STYLE.GEN"), 1);
        return file("STYLE.GEN");
    }
};

bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

TEST(GenStyleLabels, ObjectTextsAreTrimmedIntoLabels) {
    struct {
        const char *text, *label;
    } cases[] = {
        {"  Font...", "Font"},
        {"Space \x01 Above:", "Space Above"},
        {"\x02 Upper Left X:  __.__", "Upper Left X"},
        {" Left|Right \t", "Left|Right"},
        {"", ""},
    };
    for (const auto &c : cases) {
        char out[80];
        gen_style_trim(c.text, out, sizeof out);
        EXPECT_STREQ(out, c.label) << c.text;
    }
}

TEST(GenStyleLabels, TheTableReadsTheObjectBeforeTheOwnAndTheFollowing) {
    gen_style_host = GENSTYLEHOST{};
    gen_style_host.object_text = [](int16_t tree, int16_t object, int16_t *is_button) -> const char * {
        *is_button = tree == 9 && object == 60;
        if (tree == 10 && object == 3)
            return "Horz. \x01 Alignment:";
        if (tree == 10 && object == 4)
            return " Left|Center|Right|Justified|Decimal";
        if (tree == 9 && object == 58)
            return "Shift:"; // two before the button at 60
        if (tree == 9 && object == 60)
            return "Down|Up";
        if (tree == 28 && object >= 8 && object <= 17)
            return object == 8 ? "First:" : "Next...";
        return nullptr;
    };
    gen_style_build_labels();
    EXPECT_STREQ(gen_style_label(46), "Horz. Alignment");
    EXPECT_STREQ(gen_style_label(47), "Left|Center|Right|Justified|Decimal");
    EXPECT_STREQ(gen_style_label(36), "Shift");
    EXPECT_STREQ(gen_style_label(37), "Down|Up");
    EXPECT_STREQ(gen_style_label(8), "First");
    EXPECT_STREQ(gen_style_label(17), "Next");
    // An object the trees do not give keeps the report's own label.
    EXPECT_STREQ(gen_style_label(63), "Space Above");
    EXPECT_STREQ(gen_style_label(999), "");
    gen_style_host = GENSTYLEHOST{};
}

// A style sheet of a default tag, a tag equal to it, a tag with a half-point
// size, a tag whose name holds "<" and a bulleted tag; a chapter of two
// columns with a rule above; colours 0, 49, 50 and 51.
TEST_F(GenStyle, TheReportOfAStyleSheet) {
    tags.push_back(tag("Body Text"));
    tags.push_back(tag("Same"));
    Rec half = tag("Half");
    put16(half, 218, 0x8000);
    half[4] = 10;
    tags.push_back(half);
    Rec lt = tag("A<B>");
    put16(lt, 38, 0x0008 | 0x0010); // justified, hyphenation module 1
    lt[64] = 0x02;                   // a rule below
    lt[65 + 18 + 3] = 4;             // custom width
    put16(lt, 21, static_cast<uint16_t>(-600));
    put16(lt, 23, 2400);
    tags.push_back(lt);
    Rec bullet = tag("Bullet");
    put16(bullet, 38, 0x0080);
    bullet[166] = 15;
    put16(bullet, 170, 300);
    put16(bullet, 106, 0);
    tags.push_back(bullet);
    data.numbering[0] = "[C#].";
    std::string text = run();
    EXPECT_EQ(text, gen_golden("style_report.gen", text));

    // A tag equal to the default: its name line and no group, its tab stops
    // "Same as Body Text".
    EXPECT_TRUE(has(text, "@Name = Same\r\n\r\n@Name = Half"));
    EXPECT_TRUE(has(text, "@TabName = Same\r\n\r\n\t\tSame as Body Text"));
    EXPECT_TRUE(has(text, "\tSize:\t10 pts.5"));
    EXPECT_TRUE(has(text, "@Name = A<<B>>\r\n"));
    EXPECT_TRUE(has(text, "\tCustom Indent:\t-00.50 inches"));
    EXPECT_TRUE(has(text, "@TabName = Bullet\r\n\r\n\t\tNone set"));
    // Colour 49 runs on, colour 50 ends a block.
    EXPECT_TRUE(has(text, "(Sea):\t(100.0, 050.0, 000.0, 000.0)<R>\r\n"));
    EXPECT_TRUE(has(text, "(Sand):\t(000.0, 000.0, 050.0, 000.0)\r\n\r\n"));
    // The default tag shows every group; a rule it lacks only its width choice.
    EXPECT_TRUE(has(text, "@Dialog = Ruling Box Around\r\n\r\n\tWidth:\tNone\r\n\r\n"));
    EXPECT_TRUE(has(text, "@Dialog = Auto-Numbering\r\n\r\n\tLevel 1:\t[C#].\r\n\r\n"));

    auto back = gen_read_back(text);
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(back.front().first, "Title");
    EXPECT_TRUE(missing().empty());
}

TEST_F(GenStyle, OnlyTheDifferencesOfATagAreShown) {
    Rec deflt = tag("Body Text");
    put16(deflt, 38, 0x0080); // bulleted
    deflt[166] = 14;
    put16(deflt, 170, 600);
    tags.push_back(deflt);
    Rec wider = deflt;
    std::snprintf(reinterpret_cast<char *>(&wider[150]), 16, "Wider");
    put16(wider, 170, 900);
    tags.push_back(wider);
    std::string text = run();
    size_t at = text.find("@Name = Wider");
    ASSERT_NE(at, std::string::npos);
    std::string wider_part = text.substr(at, text.find("Tabs", at) - at);
    EXPECT_EQ(wider_part, "@Name = Wider\r\n\r\n@Dialog = Special Effects\r\n\r\n\tSpecial Effect:\tBullet<R>\r\n"
                          "\tIndent After Bullet:\t00.75 inches\r\n\r\n");
    // The default tag's bullet is the round one.
    EXPECT_TRUE(has(text, "\tBullet Character:\tRound Bullet"));
    // Without numbering strings there is no numbering group.
    EXPECT_FALSE(has(text, "Auto-Numbering"));
}

TEST_F(GenStyle, MissingHeadingsGiveTheAlertAndAMark) {
    strings().clear();
    tags.push_back(tag("Body Text"));
    std::string text = run();
    EXPECT_EQ(text.substr(0, 1), "#");
    EXPECT_TRUE(has(text, "\r\n\r\n#Font\r\n\r\n"));
    EXPECT_TRUE(has(text, "@Name = Body Text"));
    EXPECT_TRUE(has(text, "@TabName = Body Text"));
    // One alert for each missing string, however often it was wanted.
    EXPECT_EQ(missing(), (std::vector<int16_t>{1792, 2176}));
}

TEST_F(GenStyle, AFullDiskLeavesTheOldReport) {
    dos.write("/d/STYLE.GEN", "old");
    for (int i = 0; i < 40; i++)
        tags.push_back(tag(("Tag " + std::to_string(i)).c_str()));
    for (int i = 1; i < 40; i++)
        tags[static_cast<size_t>(i)][4] = static_cast<uint8_t>(6 + i);
    ptrs.clear();
    for (auto &t : tags)
        ptrs.push_back(t.data());
    data.tag_count = static_cast<int16_t>(tags.size());
    data.tags = ptrs.data();
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{3000, 3000};
        setrlimit(RLIMIT_FSIZE, &lim);
        _exit(gen_style_write(&data, "D:\\STYLE.GEN") == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failure is reported";
    EXPECT_EQ(file("STYLE.GEN"), "old");
    EXPECT_EQ(files(), std::vector<std::string>{"STYLE.GEN"});
}

} // namespace
