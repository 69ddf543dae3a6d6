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
#include "edit/edit.h"
#include "edit/search.h"
#include "foot/foot.h"
#include "model/model.h"
#include "model/paraindex.h"
#include "model/ptag.h"
#include "model/txtstream.h"
#include "render/view.h"
#include "text_fixture.h"
#include "win/headless.h"
#include "win/windows.h"

namespace {

class SearchRun : public TextTest {
  protected:
    void SetUp() override {
        TextTest::SetUp();
        alert_reset();
        srch_spec = SRCHSPEC{};
        srch_spec.item_type = 8;
        srch_host = SRCHHOST{};
        // The editing mode follows what the loop asks for.
        srch_host.mode_now = [](int16_t mode) { ed_mode = mode; };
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
        srch_host = SRCHHOST{};
        srch_ask = saved_ask;
        if (owner)
            DestroyWindow(owner);
        std::filesystem::remove_all(dir);
        TextTest::TearDown();
    }
    // A chapter of the blocks on `pages` pages, its first page shown.
    NEARPTR text_file(const std::vector<MEMHANDLE> &blocks, int pages = 1) {
        new_chapter();
        first = flow(blocks);
        NEARPTR e = chapter(first);
        pages_up_to(pages);
        EXPECT_EQ(ts_format_to_page(0), 0);
        cur_page = page_list;
        pf = page_frame();
        g_model.text_sel = TEXTSEL{};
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
    HWND owner = nullptr;
    int16_t (*saved_ask)(int16_t) = srch_ask;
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

// The two questions driven by scripted input, their pictures against their
// goldens: Skip, then Replace before each replacement; Continue, then Done
// at each match.
TEST_F(SearchRun, TheQuestionsAtEachMatch) {
    MEMHANDLE a = para("one cat, two cat, three cat", body);
    text_file({a});
    strcpy(srch_spec.search_text, "cat");
    strcpy(srch_spec.replace_text, "dog");
    srch_spec.kind = SRCH_KIND_TEXT;
    srch_spec.options = SRCH_CONFIRM;
    win_input_script_text(("window \"Confirm Replace\"\n" + shot("srchconf") +
                           "key S alt\nwindow \"Confirm Replace\"\nkey R alt\nwindow \"Confirm Replace\"\n"
                           "key D alt\n")
                              .c_str());
    srch_run(SRCH_BTN_REPLACE, 0);
    expect_golden("srchconf");
    EXPECT_EQ(text(a), "one cat, two dog, three cat\x19");
    EXPECT_EQ(last_alert(), ""); // Done: no completion
    win_input_script_text(
        ("window \"Search\"\n" + shot("contsrch") + "key C alt\nwindow \"Search\"\nkey C alt\n").c_str());
    srch_run(SRCH_BTN_SEARCH, 1);
    expect_golden("contsrch");
    EXPECT_EQ(last_alert(), "Search Complete");
}

// Answers for the questions of the loop, recording the selection at each.
struct Answers {
    static inline std::vector<int16_t> queue;
    static inline std::vector<std::string> asked; // "c" or "r", start and end of the selection
    static inline std::vector<NEARPTR> frames;    // the frame of the text selection at each
    static int16_t ask(int16_t confirm) {
        std::string at = std::to_string(g_model.text_sel.start) + "-" + std::to_string(g_model.text_sel.end);
        if (ed_mode == EDITMODE_PARAGRAPH) {
            // A tag match: the paragraph selected alone, by its block.
            const SELENTRY *e = g_model.sel_paras
                                    ? reinterpret_cast<const SELENTRY *>(near_host(g_model.sel_paras, 12))
                                    : nullptr;
            at = e && !e->next ? "p" + std::to_string(e->object) : "p?";
        }
        asked.push_back(std::string(confirm ? "r" : "c") + at);
        frames.push_back(g_model.text_sel.frame);
        if (queue.empty())
            return 2;
        int16_t a = queue.front();
        queue.erase(queue.begin());
        return a;
    }
    static void start(std::vector<int16_t> q) {
        queue = std::move(q);
        asked.clear();
        frames.clear();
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
    const std::string at_b = "p" + std::to_string(b), at_c = "p" + std::to_string(c);
    Answers::start({6, 2});
    srch_run(SRCH_BTN_SEARCH, 0);
    // Continue at "two", Done at "three": each shown as the paragraph selected.
    EXPECT_EQ(Answers::asked, (std::vector<std::string>{"c" + at_b, "c" + at_c}));
    EXPECT_EQ(ed_mode, EDITMODE_PARAGRAPH);
    EXPECT_EQ(last_alert(), "");
    // From the paragraph left selected the walk begins there.
    Answers::start({6});
    srch_run(SRCH_BTN_SEARCH, 0);
    EXPECT_EQ(Answers::asked, (std::vector<std::string>{"c" + at_c}));
    // Confirmed replace from the chapter's start: Skip the first, Replace
    // the second.
    srch_spec.options = SRCH_CONFIRM;
    Answers::start({7, 6});
    srch_run(SRCH_BTN_REPLACE, 1);
    EXPECT_EQ(Answers::asked, (std::vector<std::string>{"r" + at_b, "r" + at_c}));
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
    a = para("ab" + bold_italic + "cd", body);
    text_file({a});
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

// The pages the loop shows, in order.
struct Pages {
    static inline std::vector<int16_t> shown;
    static int show(int16_t n) {
        shown.push_back(n);
        return view_redraw(n, 0, 1);
    }
};

TEST_F(SearchRun, WalksPageByPageFromTheCursor) {
    std::vector<MEMHANDLE> blocks;
    for (int i = 0; i < 12; i++)
        blocks.push_back(para("cat " + words(20, i), body));
    text_file(blocks, 6);
    srch_host.show_page = Pages::show;
    // The cursor where the second page's text begins.
    ASSERT_EQ(ts_format_to_page(1), 1);
    MEMHANDLE at = frame_host(pf)->text;
    uint16_t offset = frame_attr(pf)->text_start;
    size_t k = 0;
    while (k < blocks.size() && blocks[k] != at)
        k++;
    ASSERT_LT(k, blocks.size());
    ASSERT_GT(k, 0u);
    g_model.text_sel = TEXTSEL{pf, at, offset, at, offset};
    strcpy(srch_spec.search_text, "CAT");
    srch_spec.kind = SRCH_KIND_TEXT;
    Pages::shown.clear();
    Answers::start(std::vector<int16_t>(20, 6));
    srch_run(SRCH_BTN_SEARCH, 0);
    size_t expected = blocks.size() - k - (offset ? 1 : 0);
    EXPECT_EQ(Answers::asked.size(), expected);
    // Page after page from the cursor's, until there is no next page.
    // The text fills three pages: there is no fourth.
    EXPECT_EQ(Pages::shown, (std::vector<int16_t>{1, 2, 3}));
    EXPECT_EQ(last_alert(), "Search Complete");
    EXPECT_EQ(srch_req.back_to_start, 1);
    EXPECT_EQ(srch_req.start_page, 1);
    // From the start of the chapter every one is found, in order.
    Pages::shown.clear();
    Answers::start(std::vector<int16_t>(20, 6));
    srch_run(SRCH_BTN_SEARCH, 1);
    EXPECT_EQ(Answers::asked.size(), blocks.size());
    EXPECT_EQ(Pages::shown.front(), 0);
    // Done stops at the match, its page shown and nothing more asked.
    Pages::shown.clear();
    Answers::start({6, 6, 6, 6, 6, 6, 2});
    srch_run(SRCH_BTN_SEARCH, 1);
    EXPECT_EQ(Answers::asked.size(), 7u);
    EXPECT_EQ(g_model.text_sel.block, blocks[6]);
    EXPECT_EQ(g_model.text_sel.frame, pf);
    EXPECT_EQ(Pages::shown.back(), cur_page_no);
    EXPECT_EQ(srch_req.back_to_start, 0);
}

TEST_F(SearchRun, ReplaceAllAcrossPagesAsTheTextReflows) {
    std::vector<MEMHANDLE> blocks;
    for (int i = 0; i < 12; i++)
        blocks.push_back(para("cat " + words(20, i) + " cat", body));
    text_file(blocks, 8);
    strcpy(srch_spec.search_text, "cat");
    // Longer than the match: the text moves on to later pages as it goes.
    strcpy(srch_spec.replace_text, "tiger tiger tiger");
    srch_spec.kind = SRCH_KIND_TEXT;
    Answers::start({});
    // From the cursor on: the first "cat" lies before it and stays.
    g_model.text_sel = TEXTSEL{pf, blocks[0], 4, blocks[0], 4};
    srch_run(SRCH_BTN_REPLACE, 0);
    std::string head = text(blocks[0]);
    EXPECT_EQ(head.rfind("cat ", 0), 0u) << head;
    EXPECT_NE(head.find(" tiger tiger tiger\x19"), std::string::npos) << head;
    EXPECT_EQ(text(blocks[11]).rfind("tiger tiger tiger ", 0), 0u);
    // Then from the chapter's start.
    srch_run(SRCH_BTN_REPLACE, 1);
    EXPECT_TRUE(Answers::asked.empty());
    for (MEMHANDLE b : blocks) {
        std::string t = text(b);
        EXPECT_EQ(t.find("cat"), std::string::npos) << t;
        EXPECT_EQ(t.rfind("tiger tiger tiger "), 0u) << t;
    }
    EXPECT_EQ(last_alert(), "Search Complete");
    EXPECT_EQ(srch_changed, 1);
}

TEST_F(SearchRun, AMatchBelowTheWorkAreaScrollsIntoView) {
    std::vector<MEMHANDLE> blocks;
    for (int i = 0; i < 3; i++)
        blocks.push_back(para(words(30, i), body));
    blocks.push_back(para("the lion " + words(5), body));
    text_file(blocks);
    // A low work area: the last paragraph lies below its upper half.
    g_view.work[3] = 80;
    int16_t x = 0, y = 0;
    ASSERT_TRUE(point_of(blocks[3], 4, &x, &y));
    ASSERT_GT(y, g_view.work[1] + g_view.work[3] / 2);
    int16_t origin = g_view.origin_y;
    strcpy(srch_spec.search_text, "lion");
    srch_spec.kind = SRCH_KIND_TEXT;
    Answers::start({2});
    srch_run(SRCH_BTN_SEARCH, 0);
    ASSERT_EQ(Answers::asked, (std::vector<std::string>{"c4-8"}));
    EXPECT_GT(g_view.origin_y, origin);
    ASSERT_TRUE(point_of(blocks[3], 4, &x, &y));
    EXPECT_GE(y, g_view.work[1]);
    EXPECT_LE(y, g_view.work[1] + g_view.work[3] / 2 + 20);
}

TEST_F(SearchRun, AFootnoteMatchShowsInTheFootnoteFrame) {
    chapter_set_defaults();
    foot_install();
    chapter_flags |= CHF_FOOTNOTES;
    memset(chapter_set.foot_words, 0, sizeof chapter_set.foot_words);
    memset(chapter_set.foot_texts, 0, sizeof chapter_set.foot_texts);
    strcpy(chapter_set.foot_texts[0], "#.");
    std::string note = std::string(1, TXT_ITEM) + char(12) + char(0) + char(ITEM_FOOTREF) + "the cat sat" +
                       std::string(FOOT_TRAILER_BYTES, '\0') + char(TXT_ITEM_CLOSE);
    MEMHANDLE a = para("see" + note + " more", body);
    mem_h_set_flags(a, static_cast<uint16_t>(mem_h_flags(a) | TB_FOOTREFS));
    text_file({a});
    ASSERT_TRUE(page_has_frame(cur_page, footnote_frame));
    strcpy(srch_spec.search_text, "cat");
    srch_spec.kind = SRCH_KIND_TEXT;
    Answers::start({2});
    srch_run(SRCH_BTN_SEARCH, 0);
    // The selection lies in the footnote's paragraph of the footnote frame.
    EXPECT_EQ(Answers::asked, (std::vector<std::string>{"c4-7"}));
    EXPECT_EQ(Answers::frames, (std::vector<NEARPTR>{footnote_frame}));
    const FOOTLINK *l = foot_link_of(g_model.text_sel.block);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->ref_block, a);
    EXPECT_EQ(l->ref_offset, 3);
    foot_clear_frame();
    chapter_flags &= static_cast<uint16_t>(~CHF_FOOTNOTES);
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
    page_w = 12000;
    page_h = 16000;
    text_file(blocks, 12);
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
        srch_run(SRCH_BTN_SEARCH, 1);
        EXPECT_GT(expected, 0) << word;
        EXPECT_EQ(static_cast<long>(Answers::asked.size()), expected) << word;
    }
}

} // namespace
