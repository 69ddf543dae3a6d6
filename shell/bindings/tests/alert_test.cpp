// Bracketed alerts parsed and shown through the recorded alert library.
#include <gtest/gtest.h>

#include <string>

#include "alert/alert.h"
#include "bindings/aes.h"
#include "bindings/alert.h"
#include "shell/lmalert.h"

namespace {

// Feeds bracketed alerts and message boxes to the bindings and checks what the alert library
// recorded. Each alert shown adds one record to a log, which shown reads by index in the order of
// display. Answers are queued with alert_answer before the call that uses them. The log and the
// answers are shared state, so alert_reset runs on both sides of each test.
class Alerts : public ::testing::Test {
  protected:
    void SetUp() override { alert_reset(); }
    void TearDown() override { alert_reset(); }
    static const ALERT_RECORD &shown(int i) { return *alert_log_get(i); }
};

TEST_F(Alerts, EdgeStrings) {
    struct Case {
        const char *alert;
        int16_t icon;
        const char *text;
        int16_t labels;
        const char *l1, *l2, *l3;
    };
    // Incomplete strings are shown, not refused: a missing icon gives 0, a missing text an empty
    // one, and a missing button part still counts as one empty label. A bar in the text becomes a
    // line break, and & is doubled because a single one would mark an access key.
    const Case cases[] = {
        {"[1][One|Two][OK]", 1, "One\nTwo", 1, "OK", "", ""},
        {"[2][A & B][Yes|No]", 2, "A && B", 2, "Yes", "No", ""},
        {"[1][Text]", 1, "Text", 1, "", "", ""},
        {"[3][Save?][Yes|No|Cancel]", 3, "Save?", 3, "Yes", "No", "Cancel"},
        {"[1][Four][A|B|C|D]", 1, "Four", 3, "A", "B", "C"}, // at most three labels reach the library
        {"[0][][OK]", 0, "", 1, "OK", "", ""},
        {"", 0, "", 1, "", "", ""},
        {"[", 0, "", 1, "", "", ""},
        {"[1]", 1, "", 1, "", "", ""},
        {"[1][T", 1, "T", 1, "", "", ""},
    };
    int i = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.alert);
        alert_bracketed(1, c.alert);
        // The log is not cleared between cases, so each string must add exactly one record.
        ASSERT_EQ(alert_log_count(), i + 1);
        const ALERT_RECORD &r = shown(i++);
        EXPECT_EQ(r.kind, 2);
        EXPECT_EQ(r.icon, c.icon);
        EXPECT_STREQ(r.text, c.text);
        EXPECT_EQ(r.labels, c.labels);
        EXPECT_STREQ(r.label[0], c.l1);
        EXPECT_STREQ(r.label[1], c.l2);
        EXPECT_STREQ(r.label[2], c.l3);
        EXPECT_EQ(r.default_button, 1);
    }
}

TEST_F(Alerts, ChainedAlertsShowInTurnAndAnswerTheSecond) {
    const char text[] = "[1][First][OK]|[3][Second][Yes|No]";
    const std::string before = text;
    // The answers are used in order: 1 goes to the first alert and 2 to the second, and only the
    // second is returned.
    alert_answer(1);
    alert_answer(2);
    EXPECT_EQ(dlg_alert(2, text), 2);
    EXPECT_EQ(before, text); // the caller's string is not changed
    ASSERT_EQ(alert_log_count(), 2);
    EXPECT_STREQ(shown(0).text, "First");
    EXPECT_EQ(shown(0).labels, 1);
    EXPECT_EQ(shown(1).icon, 3);
    EXPECT_STREQ(shown(1).text, "Second");
    EXPECT_EQ(shown(1).labels, 2);
    EXPECT_EQ(shown(1).default_button, 2);
    EXPECT_EQ(aes_int_in[0], 2);
    EXPECT_EQ(aes_addr_in[0], text);
    // A single alert answers its own button; unanswered, the default.
    EXPECT_EQ(dlg_alert(2, "[1][Q][Yes|No]"), 2);
    alert_answer(1);
    EXPECT_EQ(dlg_alert(2, "[1][Q][Yes|No]"), 1);
}

TEST_F(Alerts, LongTextsAndLabelsAreCutAtTheirBuffers) {
    std::string text(300, 't');
    std::string label(100, 'l');
    alert_bracketed(1, ("[1][" + text + "][" + label + "|Two]").c_str());
    const ALERT_RECORD &r = shown(0);
    // 300 characters are cut to 256 and the first label's 100 to 64. Parsing still goes on behind
    // the cut, so the second label is found.
    EXPECT_EQ(std::string(r.text), std::string(256, 't'));
    EXPECT_EQ(std::string(r.label[0]), std::string(64, 'l'));
    EXPECT_STREQ(r.label[1], "Two");
    EXPECT_EQ(r.labels, 2);
    // Doubled ampersands count towards the 256.
    std::string amps(200, '&');
    alert_bracketed(1, ("[1][" + amps + "][OK]").c_str());
    // 200 ampersands would double to 400, so the cut at 256 leaves 128 pairs.
    EXPECT_EQ(std::string(shown(1).text), std::string(256, '&'));
    EXPECT_STREQ(shown(1).label[0], "OK");
}

TEST_F(Alerts, MessageBoxesPassTheirFourValues) {
    alert_answer(7);
    EXPECT_EQ(alert_box(nullptr, "Disk full", "LM Alert", 48), 7);
    const ALERT_RECORD &r = shown(0);
    // Message boxes are recorded as kind 4, bracketed alerts as kind 2.
    EXPECT_EQ(r.kind, 4);
    EXPECT_STREQ(r.text, "Disk full");
    EXPECT_STREQ(r.title, "LM Alert");
    EXPECT_EQ(r.style, 48);
}

TEST_F(Alerts, TheShellsAlertsReachTheLibrary) {
    // Connects the shell's alert_sink calls to the library. The sink is global, so it is taken out
    // again at the end.
    alert_install_library_sink();
    alert_answer(2);
    EXPECT_EQ(alert_sink_show(1, 42, "[2][Replace the file?][Yes|No]"), 2);
    // The one queued answer went to the alert before, so the box comes back with 1.
    EXPECT_EQ(alert_sink_message_box("Out of memory", "LM Alert", 48), 1);
    ASSERT_EQ(alert_log_count(), 2);
    EXPECT_STREQ(shown(0).text, "Replace the file?");
    EXPECT_EQ(shown(0).labels, 2);
    EXPECT_EQ(shown(1).kind, 4);
    EXPECT_EQ(shown(1).style, 48);
    alert_set_sink(nullptr);
}

} // namespace
