// Auto-Numbering run headless: the switch and the ten strings it stores,
// the codes its buttons insert, and Cancel.
#include <cstring>
#include <string>

#include "edit/edit.h"
#include "edit/propforms.h"
#include "edit/propnotes.h"
#include "form_fixture.h"
#include "model/chpfile.h"
#include "model/page.h"

namespace {

int g_forced = 0;

class AutoNumbering : public TreeForm {
  protected:
    void SetUp() override {
        TreeForm::SetUp();
        prop_req = PROPREQ{};
        memset(chapter_set.numstrings, 0, sizeof chapter_set.numstrings);
        strcpy(chapter_set.numstrings[0], "[*Body Text,1]");
        strcpy(chapter_set.numstrings[1], "[*Head,1].[*Sub,a]");
        g_forced = 0;
        prop_host.sidebar_force = [](int16_t show, int16_t state) -> int16_t {
            g_forced += show ? 1 : -1;
            return show ? 5 : state;
        };
        prop_host.sidebar_item = [](char *out, int16_t size) { snprintf(out, (size_t)size, "Chapter Head"); };
    }
    void TearDown() override {
        prop_host = PROPHOST{};
        TreeForm::TearDown();
    }
    int16_t run(const std::string &script) {
        win_input_script_text(script.c_str());
        return prop_auto_numbering();
    }
    std::string level(int i) {
        return std::string(chapter_set.numstrings[i],
                           strnlen(chapter_set.numstrings[i], CHP_NUMSTRING_BYTES));
    }
};

TEST_F(AutoNumbering, OnWithTheCodesInsertedIntoTheStringBeingEdited) {
    // On enables the strings; the counter button wraps the side-bar's tag in
    // its style's code, the chapter and tab buttons insert theirs.
    std::string s = "key N alt\nkey 1 alt\nkey END\nkey A alt\nkey C alt\nkey T alt\nshot " + dir_ +
                    "/autonum.png\nkey RETURN\n";
    ASSERT_EQ(run(s), 1);
    expect_golden("autonum");
    EXPECT_TRUE(chapter_flags & CHF_AUTONUMBER);
    EXPECT_EQ(level(0), "[*Body Text,1][*Chapter Head,A][C#][Tab]");
    EXPECT_EQ(level(1), "[*Head,1].[*Sub,a]");
    EXPECT_EQ(level(2), "");
    EXPECT_TRUE(prop_req.style_changed);
    EXPECT_EQ(g_forced, 0) << "the side-bar is put back";
}

TEST_F(AutoNumbering, EachCounterButtonTakesItsStyle) {
    chapter_flags |= CHF_AUTONUMBER;
    struct Case {
        const char *key;
        const char *code;
    } cases[] = {{"2", "[*Chapter Head,1]"},
                 {"A", "[*Chapter Head,A]"},
                 {"B", "[*Chapter Head,a]"},
                 {"I", "[*Chapter Head,I]"},
                 {"H", "[-]"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        chapter_set.numstrings[0][0] = 0;
        ASSERT_EQ(run(std::string("key 1 alt\nkey ") + c.key + " alt\nkey RETURN\n"), 1);
        EXPECT_EQ(level(0), c.code);
    }
}

TEST_F(AutoNumbering, CancelAndAnUnchangedOk) {
    chapter_flags |= CHF_AUTONUMBER;
    CHAPTERSET before;
    memcpy(&before, &chapter_set, sizeof before);
    uint16_t flags = chapter_flags;
    ed_mode = EDITMODE_TEXT;
    ed_text_selected = 1;
    // Off, and an edit of the first string: Cancel drops both.
    EXPECT_EQ(run("key 1 alt\nkey END\nchar \"x\"\nkey F alt\nkey ESCAPE\n"), 0);
    EXPECT_EQ(memcmp(&before, &chapter_set, sizeof before), 0);
    EXPECT_EQ(chapter_flags, flags);
    EXPECT_EQ(g_forced, 0);
    EXPECT_EQ(ed_text_selected, 1);
    // OK with nothing changed leaves the style sheet unmarked.
    ASSERT_EQ(run("key RETURN\n"), 1);
    EXPECT_FALSE(prop_req.style_changed);
    // Off through OK: the text selection goes.
    ASSERT_EQ(run("key F alt\nkey RETURN\n"), 1);
    EXPECT_FALSE(chapter_flags & CHF_AUTONUMBER);
    EXPECT_TRUE(prop_req.style_changed);
    EXPECT_EQ(ed_text_selected, 0);
    EXPECT_EQ(level(0), "[*Body Text,1]");
}

} // namespace
