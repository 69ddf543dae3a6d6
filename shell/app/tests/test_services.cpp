// The built-in names split from message 1171 and the page-number text of
// message 1078.
#include <gtest/gtest.h>

#include <string>

#include "compose/driver.h"
#include "hdr/hdr.h"
#include "lmwin/app.h"
#include "render/prtjob.h"

extern "C" void app_gen_init(void);

namespace {

TEST(StartNames, Message1171IsSplitIntoItsFieldsWithinTheirSizes) {
    app_split_names(
        "Body Text|Normal|#CPFTRSXYHD|Z_TBL_DEF|Z_TBL_HROW|Z_TBL_BROW|Z_TBL_END|Z_GENERATED_AND_LONGER|"
        "inches|centimeters|picas & points|points|Z_HEADING|Z_SUBHEADING|"
        "Z_CAPTION_THAT_IS_FAR_TOO_LONG|Z_LABEL|ignored",
        "Page #");
    EXPECT_STREQ(app_names.tag[0], "Body Text");
    EXPECT_STREQ(app_names.tag[1], "Normal");
    EXPECT_STREQ(app_names.tag[2], "#CPFTRSXYHD");
    EXPECT_STREQ(app_names.short_names[0], "Z_TBL_DEF");
    EXPECT_STREQ(app_names.short_names[3], "Z_TBL_END");
    EXPECT_STREQ(app_names.short_names[4], "Z_GENERATED_AN") << "14 characters at most";
    EXPECT_STREQ(app_names.units[0], "inches");
    EXPECT_STREQ(app_names.units[2], "picas & points");
    EXPECT_STREQ(app_names.long_names[1], "Z_SUBHEADING");
    EXPECT_STREQ(app_names.long_names[2], "Z_CAPTION_THAT_IS_FA") << "20 characters at most";
    EXPECT_STREQ(app_names.long_names[3], "Z_LABEL");
    EXPECT_STREQ(app_names.page_text, "Page ") << "up to the first #";
    // A short message leaves the missing fields empty.
    app_split_names("Text", "No mark");
    EXPECT_STREQ(app_names.tag[0], "Text");
    EXPECT_STREQ(app_names.tag[1], "");
    EXPECT_STREQ(app_names.long_names[3], "");
    EXPECT_STREQ(app_names.page_text, "No mark");
}

// A chapter that a publication walk opens after others numbers its pages and
// its table and figure captions on from them; the walk's first chapter and a
// chapter opened outside a walk number from their own starts.
TEST(PublicationWalk, CaptionsRunOnWithThePages) {
    app_gen_init();
    ASSERT_NE(prt_host.number_run_on, nullptr);
    prt_host.number_run_on(4);
    EXPECT_EQ(ts_chapter.run_on, 4);
    EXPECT_EQ(caption_run_on, 1);
    prt_host.number_run_on(-1);
    EXPECT_EQ(ts_chapter.run_on, -1);
    EXPECT_EQ(caption_run_on, 0);
}

} // namespace
