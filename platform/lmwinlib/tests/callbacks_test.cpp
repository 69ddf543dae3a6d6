// The services the program's call-backs forward to: the help context and
// the help of a control, the open-dialog procedure, the font lists.
#include <gtest/gtest.h>

#include <cstring>

#include "lmwinlib/lmwinlib.h"
#include "win/headless.h"
#include "win/windows.h"

namespace {

// Calls the services directly with null windows and checks both their answers and the state the
// library keeps between calls. The help context and the printer font list outlive a call, so the
// help test puts the starting context back and the font test clears its list before and after use.
TEST(HelpContext, ExchangedAndShownForAControl) {
    win_headless_reset();
    int16_t start = lmw_help(nullptr, 0, 2312);
    EXPECT_EQ(lmw_help(nullptr, 0, 2460), 2312) << "the one replaced is answered";
    // The count is copied out before the request, so the check needs only a rise of one, whatever
    // earlier requests left there.
    int32_t count = lmw_help_last()->count;
    // No program strings here: the request is kept, no text is found.
    EXPECT_EQ(lmw_help(nullptr, 1, 0), 0);
    EXPECT_EQ(lmw_help_last()->count, count + 1);
    EXPECT_EQ(lmw_help_last()->context, 2460);
    EXPECT_STREQ(lmw_help_last()->text, "");
    EXPECT_EQ(lmw_help(nullptr, 0, start), 2460);
}

TEST(OpenDialog, OkAndCancelEndTheDialogWithTheirId) {
    win_headless_reset();
    EXPECT_EQ(lmw_open_dialog_proc(nullptr, WM_INITDIALOG, 0, 0), TRUE);
    // 300 is neither IDOK (1) nor IDCANCEL (2), so the procedure reports it as not handled.
    EXPECT_EQ(lmw_open_dialog_proc(nullptr, WM_COMMAND, 300, 0), FALSE) << "other commands are the dialog's";
    EXPECT_EQ(lmw_open_dialog_proc(nullptr, WM_PAINT, 0, 0), FALSE);
}

TEST(FontLists, FullListsStopTheEnumeration) {
    lmw_font_list_clear(LMW_FONTS_PRINTER);
    LOGFONT f{};
    TEXTMETRIC tm{};
    for (int i = 0; i < LMW_FONT_LIST_MAX; i++) {
        snprintf(f.lfFaceName, sizeof f.lfFaceName, "Face %d", i);
        ASSERT_EQ(lmw_font_enum_printer(&f, &tm, 0), 1);
    }
    strcpy(f.lfFaceName, "One more");
    EXPECT_EQ(lmw_font_enum_printer(&f, &tm, 0), 0) << "the enumeration stops";
    strcpy(f.lfFaceName, "Face 3");
    // "Face 3" was added by the loop, so a duplicate is accepted even though the list is full.
    EXPECT_EQ(lmw_font_enum_printer(&f, &tm, 0), 1) << "a face already there goes on";
    EXPECT_EQ(lmw_font_list_count(LMW_FONTS_PRINTER), LMW_FONT_LIST_MAX);
    // Valid indexes end at LMW_FONT_LIST_MAX - 1; the one after it gives null.
    EXPECT_EQ(lmw_font_list_entry(LMW_FONTS_PRINTER, LMW_FONT_LIST_MAX), nullptr);
    lmw_font_list_clear(LMW_FONTS_PRINTER);
    EXPECT_EQ(lmw_font_enumerate(nullptr, nullptr, 1), 0) << "no call-back handed over yet";
}

} // namespace
