// Search and Replace over fixture chapters, driven through its dialogs by
// scripted input, with the dialogs' pictures compared to their goldens.
#include <cairo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "alert/alert.h"
#include "cp_fixture.h"
#include "edit/edit.h"
#include "edit/search.h"
#include "model/model.h"
#include "model/paraindex.h"
#include "model/ptag.h"
#include "model/txtstream.h"
#include "win/headless.h"
#include "win/windows.h"

namespace {

class SearchRun : public CpTest {
  protected:
    void SetUp() override {
        CpTest::SetUp();
        alert_reset();
        srch_spec = SRCHSPEC{};
        srch_spec.item_type = 8;
        char tmpl[] = "/tmp/srchXXXXXX";
        dir = mkdtemp(tmpl);
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.hInstance = GetModuleHandle(nullptr);
        wc.lpszClassName = "SearchOwner";
        RegisterClass(&wc);
        owner = CreateWindow("SearchOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480,
                             nullptr, nullptr, wc.hInstance, nullptr);
        SetActiveWindow(owner);
    }
    void TearDown() override {
        for (NEARPTR e : files)
            chp_file_free(e);
        if (owner)
            DestroyWindow(owner);
        std::filesystem::remove_all(dir);
        CpTest::TearDown();
    }
    NEARPTR text_file(const std::vector<MEMHANDLE> &blocks) {
        NEARPTR e = chp_file_append(CHPK_TEXT, 0);
        EXPECT_NE(e, 0);
        chp_file_desc(e)->first_block = flow(blocks);
        files.push_back(e);
        return e;
    }
    std::string text(MEMHANDLE h) {
        const uint8_t *p = mem_h_addr(h);
        return std::string(reinterpret_cast<const char *>(p), mem_h_size(h));
    }
    std::string shot(const std::string &name) { return "shot " + dir + "/" + name + ".png\n"; }
    void expect_golden(const std::string &name) {
        std::string got = dir + "/" + name + ".png";
        std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/" + name + ".png";
        ASSERT_TRUE(std::filesystem::exists(got)) << name;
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
        for (int y = 0; y < h; y++) {
            const auto *u = reinterpret_cast<const uint32_t *>(
                cairo_image_surface_get_data(a) + static_cast<size_t>(y) * cairo_image_surface_get_stride(a));
            const auto *v = reinterpret_cast<const uint32_t *>(
                cairo_image_surface_get_data(b) + static_cast<size_t>(y) * cairo_image_surface_get_stride(b));
            for (int x = 0; x < w; x++)
                if ((u[x] & 0xFFFFFF) != (v[x] & 0xFFFFFF))
                    differing++;
        }
        EXPECT_EQ(differing, 0) << name;
        cairo_surface_destroy(a);
        cairo_surface_destroy(b);
    }
    std::string last_alert() { return alert_log_count() ? alert_log_get(alert_log_count() - 1)->text : ""; }
    std::string dir;
    std::vector<NEARPTR> files;
    HWND owner = nullptr;
};

TEST_F(SearchRun, ReplaceAllThroughTheDialog) {
    MEMHANDLE a = para("the cat\tsat; The end", body), b = para("no match here", body);
    NEARPTR file = text_file({a, b});
    win_input_script_text((shot("wsearch_empty") + "key TAB\nchar \"cats\"\nkey TAB\nchar \"dog\"\n" +
                           shot("wsearch") + "key R alt\n")
                              .c_str());
    srch_command();
    expect_golden("wsearch_empty");
    expect_golden("wsearch");
    EXPECT_STREQ(srch_spec.search_text, "cats");
    EXPECT_STREQ(srch_spec.replace_text, "dog");
    EXPECT_EQ(srch_quiet, 1);
    // "cat\ts" matches across the tab, which stays behind the replacement.
    EXPECT_EQ(text(a), std::string("the dog\tat; The end\x19"));
    EXPECT_EQ(text(b), std::string("no match here\x19"));
    EXPECT_TRUE(chp_file_host(file)->flags & CHPF_TEXT_CHANGED);
    EXPECT_EQ(srch_changed, 1);
    EXPECT_EQ(last_alert(), "Search Complete");
}

TEST_F(SearchRun, CancelKeepsWhatWasAskedFor) {
    strcpy(srch_spec.search_text, "keep");
    win_input_script_text("key TAB\nchar \"other\"\nkey ESCAPE\n");
    srch_command();
    EXPECT_STREQ(srch_spec.search_text, "keep");
    EXPECT_EQ(alert_log_count(), 0);
}

// Answers for the questions of the loop, recording the selection at each.
struct Answers {
    static inline std::vector<int16_t> queue;
    static inline std::vector<std::string> asked; // "c" or "r", start and end of the selection
    static int16_t ask(int16_t confirm) {
        asked.push_back(std::string(confirm ? "r" : "c") + std::to_string(g_model.text_sel.start) + "-" +
                        std::to_string(g_model.text_sel.end));
        if (queue.empty())
            return 2;
        int16_t a = queue.front();
        queue.erase(queue.begin());
        return a;
    }
    static void start(std::vector<int16_t> q) {
        queue = std::move(q);
        asked.clear();
        srch_ask = ask;
    }
};

std::string item(uint8_t type, const std::string &data) {
    std::string s = "\x1A";
    size_t l = data.size() + 1;
    s += static_cast<char>(l & 0xFF);
    s += static_cast<char>(l >> 8);
    s += static_cast<char>(type);
    return s + data + "\x1B";
}

TEST_F(SearchRun, TagsAreFoundAndReplaced) {
    NEARPTR head = ptag_add_copy(body, "Heading");
    NEARPTR title = ptag_add_copy(body, "Title");
    ASSERT_TRUE(head && title);
    MEMHANDLE a = para("one", body), b = para("two", head), c = para("three", head);
    NEARPTR file = text_file({a, b, c});
    srch_spec.kind = SRCH_KIND_TAGS;
    strcpy(srch_spec.search_tag, "heading"); // names compare without regard to case
    strcpy(srch_spec.replace_tag, "Title");
    Answers::start({6, 2});
    srch_run(SRCH_BTN_SEARCH, 0);
    EXPECT_EQ(Answers::asked.size(), 2u); // Continue at "two", Done at "three"
    EXPECT_EQ(last_alert(), "");
    // Confirmed replace: Skip the first, Replace the second.
    srch_spec.options = SRCH_CONFIRM;
    Answers::start({7, 6});
    srch_run(SRCH_BTN_REPLACE, 0);
    EXPECT_EQ(Answers::asked, (std::vector<std::string>{"r0-0", "r0-0"}));
    EXPECT_EQ(para_get_tag(b, -1), head);
    EXPECT_EQ(para_get_tag(c, -1), title);
    EXPECT_TRUE(chp_file_host(file)->flags & CHPF_TEXT_CHANGED);
    EXPECT_EQ(last_alert(), "Search Complete");
}

TEST_F(SearchRun, SpecialItemsByTypeAndName) {
    std::string text = "a" + item(ITEM_XREF_TARGET, "intro") + "b" + item(ITEM_XREF_TARGET, "Summary") + "c" +
                       item(ITEM_FOOTREF, "note") + "d";
    MEMHANDLE a = para(text, body);
    text_file({a});
    srch_spec.kind = SRCH_KIND_ITEMS;
    struct Case {
        uint8_t type;
        const char *name;
        std::vector<std::string> asked;
    } cases[] = {
        {ITEM_XREF_TARGET, "", {"c1-1", "c12-12"}},
        {ITEM_XREF_TARGET, "summ", {"c12-12"}}, // case folded, inside the item's data
        {ITEM_FOOTREF, "nothing", {"c25-25"}},  // footnotes match whatever the name
        {ITEM_INDEX_PAGE, "", {}},
    };
    for (const Case &k : cases) {
        srch_spec.item_type = k.type;
        strcpy(srch_spec.item_name, k.name);
        Answers::start({6, 6, 6});
        srch_run(SRCH_BTN_SEARCH, 0);
        EXPECT_EQ(Answers::asked, k.asked) << int(k.type) << " " << k.name;
    }
    EXPECT_EQ(last_alert(), "Search Complete");
}

TEST_F(SearchRun, AttributesWithoutText) {
    // Plain, then a bold-italic run, then back to the tag's look.
    const std::string bold_italic = std::string("\x18\xFF\xFF\x06\x07\xFF\x00\x00\x18", 9);
    const std::string neutral = std::string("\x18\xFF\xFF\xFF\x7F\xFF\x00\x00\x18", 9);
    MEMHANDLE a = para("ab" + bold_italic + "cd" + neutral + "ef", body);
    NEARPTR file = text_file({a});
    srch_spec.kind = SRCH_KIND_TEXT;
    srch_spec.search_attrs = 0x0004; // italic: every record carrying it
    Answers::start({6, 6});
    srch_run(SRCH_BTN_SEARCH, 0);
    EXPECT_EQ(Answers::asked, (std::vector<std::string>{"c11-12"})); // the character after the record
    // Replacing by the tag's own style makes the record neutral.
    srch_spec.replace_attrs = tagrec_host(body)->style ? tagrec_host(body)->style : 0;
    srch_spec.replace_font = tagrec_host(body)->font_slot;
    Answers::start({});
    srch_run(SRCH_BTN_REPLACE, 0);
    EXPECT_EQ(text(a), "ab" + neutral + "cd" + neutral + "ef\x19");
    EXPECT_TRUE(chp_file_host(file)->flags & CHPF_TEXT_CHANGED);
    // Otherwise the set parts of the replacement go into the record.
    mem_h_free(a);
    a = para("ab" + bold_italic + "cd", body);
    chp_file_desc(file)->first_block = a;
    srch_spec.replace_font = 0;
    srch_spec.replace_attrs = 0x0401;
    srch_run(SRCH_BTN_REPLACE, 0);
    EXPECT_EQ(text(a), "ab" + std::string("\x18\xFF\xFF\x01\x04\xFF\x00\x00\x18", 9) + "cd\x19");
}

TEST_F(SearchRun, FootnoteTextIsSearchedAndReplaced) {
    MEMHANDLE a = para("see" + item(ITEM_FOOTREF, "the cat sat") + " cat", body);
    text_file({a});
    strcpy(srch_spec.search_text, "cat");
    strcpy(srch_spec.replace_text, "lion");
    srch_spec.kind = SRCH_KIND_TEXT;
    Answers::start({6, 6});
    srch_run(SRCH_BTN_SEARCH, 0);
    // A match in the footnote shows as the character after its reference.
    EXPECT_EQ(Answers::asked, (std::vector<std::string>{"c19-20", "c20-23"}));
    Answers::start({});
    srch_run(SRCH_BTN_REPLACE, 0);
    // The footnote item's length grows with its text.
    EXPECT_EQ(text(a), "see" + item(ITEM_FOOTREF, "the lion sat") + " lion\x19");
    EXPECT_EQ(last_alert(), "Search Complete");
}

// The matches of a word over the sample chapter's story equal in number what
// grep -o -i -F finds on the same plain text.
TEST_F(SearchRun, MatchCountsAgreeWithGrep) {
    std::ifstream in(std::string(MIRVO_SOURCE_DIR) + "/samples/sample/STORY.TXT", std::ios::binary);
    ASSERT_TRUE(in);
    std::vector<MEMHANDLE> blocks;
    std::string plain, line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t eq = line.find(" = ");
        if (line.empty() || line[0] != '@' || eq == std::string::npos)
            continue;
        std::string body_text = line.substr(eq + 3);
        blocks.push_back(para(body_text, body));
        plain += body_text + "\n";
    }
    ASSERT_GT(blocks.size(), 10u);
    text_file(blocks);
    std::string plain_file = dir + "/story.txt";
    std::ofstream(plain_file, std::ios::binary) << plain;
    for (const char *word : {"frame", "the", "paragraph tag", "PAGES ARE"}) {
        std::string command = "grep -o -i -F -e '" + std::string(word) + "' " + plain_file + " | wc -l";
        FILE *p = popen(command.c_str(), "r");
        ASSERT_NE(p, nullptr);
        long expected = -1;
        ASSERT_EQ(fscanf(p, "%ld", &expected), 1);
        pclose(p);
        strcpy(srch_spec.search_text, word);
        srch_spec.kind = SRCH_KIND_TEXT;
        Answers::start(std::vector<int16_t>(static_cast<size_t>(expected) + 1, 6));
        srch_run(SRCH_BTN_SEARCH, 0);
        EXPECT_GT(expected, 0) << word;
        EXPECT_EQ(static_cast<long>(Answers::asked.size()), expected) << word;
    }
}

} // namespace
