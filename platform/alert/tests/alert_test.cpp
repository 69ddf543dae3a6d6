// The alert library's answers: the environment's script, the queue, the
// default button, and what is shown at most.
#include <gtest/gtest.h>

#include <cstdlib>

#include "alert/alert.h"

namespace {

// The script is read when the library first needs an answer.
const bool script_set = setenv("MIRVO_ALERT_ANSWERS", "3,x,2", 1) == 0;

TEST(AlertLibrary, AnswersComeFromTheScriptThenTheDefault) {
    // MIRVO_ALERT_ANSWERS=3,x,2: the unreadable entry is skipped.
    ASSERT_TRUE(script_set);
    EXPECT_EQ(alert_show(1, "a", 3, 1, "A", "B", "C"), 3);
    EXPECT_EQ(alert_show(1, "b", 3, 1, "A", "B", "C"), 2);
    EXPECT_EQ(alert_show(1, "c", 3, 2, "A", "B", "C"), 2); // the default
    EXPECT_EQ(alert_show(1, "d", 2, 0, "A", "B", ""), 1);  // no default: the first
    alert_answer(9);
    EXPECT_EQ(alert_show(1, "e", 2, 1, "A", "B", ""), 2); // an answer past the buttons is the last
    alert_answer(3);
    EXPECT_EQ(alert_show(1, "f", 4, 1, "A", "B", "C"), 3); // four asked, three shown
    ASSERT_EQ(alert_log_count(), 6);
    EXPECT_EQ(alert_log_get(5)->labels, 4);
    EXPECT_EQ(alert_log_get(6), nullptr);
    alert_reset();
    EXPECT_EQ(alert_log_count(), 0);
}

TEST(AlertLibrary, MessageBoxesAreLoggedWithTheirAnswer) {
    alert_reset();
    alert_answer(7); // IDNO
    EXPECT_EQ(alert_message_box(nullptr, "Replace it?", "LM Alert", 0x0024), 7);
    int16_t unanswered = alert_message_box(nullptr, "Done", "LM Alert", 0x0000);
    EXPECT_EQ(unanswered, 1); // IDOK, the only button
    ASSERT_EQ(alert_log_count(), 2);
    EXPECT_EQ(alert_log_get(0)->kind, 4);
    EXPECT_STREQ(alert_log_get(0)->title, "LM Alert");
    EXPECT_EQ(alert_log_get(0)->style, 0x0024);
    EXPECT_EQ(alert_log_get(1)->answer, 1);
}

} // namespace
