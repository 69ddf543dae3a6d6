// Search and Replace over fixture chapters, driven through its dialogs by
// scripted input, with the dialogs' pictures compared to their goldens.
#include <cairo.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "alert/alert.h"
#include "cp_fixture.h"
#include "edit/edit.h"
#include "edit/search.h"
#include "model/model.h"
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

TEST_F(SearchRun, CancelKeepsTheSpecification) {
    strcpy(srch_spec.search_text, "keep");
    win_input_script_text("key TAB\nchar \"other\"\nkey ESCAPE\n");
    srch_command();
    EXPECT_STREQ(srch_spec.search_text, "keep");
    EXPECT_EQ(alert_log_count(), 0);
}

} // namespace
