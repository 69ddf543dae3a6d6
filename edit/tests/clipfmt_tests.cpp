// The private clipboard formats: their registration, and what a paste finds
// for each set of clipboard contents.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "edit/clipfmt.h"
#include "edit/edit.h"
#include "lmwinlib/clipboard.h"
#include "model/mdlstate.h"
#include "win/headless.h"
#include "win/windows.h"

namespace {

// Every test here starts from a reset window system with one registered class, one owner window
// and the private formats already registered, so the ids in clip_format_ids can be read at once.
class ClipFormats : public ::testing::Test {
  protected:
    void SetUp() override {
        // The reset comes before RegisterClass because Windows refuses a class name that is
        // already registered.
        win_headless_reset();
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.hInstance = GetModuleHandle(nullptr);
        wc.lpszClassName = "ClipOwner";
        ASSERT_NE(RegisterClass(&wc), 0);
        owner = CreateWindow("ClipOwner", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                             GetModuleHandle(nullptr), nullptr);
        ASSERT_NE(owner, nullptr);
        clip_register_formats();
    }
    void TearDown() override { win_headless_reset(); }
    HWND owner = nullptr;
    // The clipboard holds one small block of each format, in order.
    void put(const std::vector<UINT> &formats) {
        // The owner window is needed: EmptyClipboard hands ownership to the window that opened the
        // clipboard, and with a null owner SetClipboardData fails.
        ASSERT_TRUE(OpenClipboard(owner));
        ASSERT_TRUE(EmptyClipboard());
        for (UINT f : formats) {
            // CF_BITMAP takes a GDI bitmap handle, while the others get four zero bytes of movable
            // global memory. A case therefore tests which formats are present, not what their data
            // holds.
            HANDLE h = f == CF_BITMAP ? static_cast<HANDLE>(CreateBitmap(4, 4, 1, 24, nullptr))
                                      : static_cast<HANDLE>(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 4));
            // On success the system owns the handle, so it is not freed here. EXPECT lets the loop
            // run on to CloseClipboard; an ASSERT would return with the clipboard still open.
            EXPECT_TRUE(h && SetClipboardData(f, h)) << f;
        }
        ASSERT_TRUE(CloseClipboard());
    }
};

TEST_F(ClipFormats, FiveNamesAreRegisteredInOrderOnce) {
    const char *names[] = {"LumatraFRAM_Format", "LumatraTAGS_Format", "LumatraTEXT_Format",
                           "LumatraGRAF_Format", "LumatraTABL_Format"};
    uint16_t first[CLIPF_COUNT];
    std::memcpy(first, clip_format_ids, sizeof first);
    for (int i = 0; i < CLIPF_COUNT; i++) {
        SCOPED_TRACE(names[i]);
        // Registered formats get ids from 0xC000 up, which keeps them apart from predefined ones
        // such as CF_TEXT.
        EXPECT_GE(clip_format_ids[i], 0xC000u);
        char name[32] = {};
        EXPECT_GT(GetClipboardFormatName(clip_format_ids[i], name, sizeof name), 0);
        EXPECT_STREQ(name, names[i]);
        // Comparing each id with the earlier ones covers every pair once.
        for (int j = 0; j < i; j++)
            EXPECT_NE(clip_format_ids[i], clip_format_ids[j]);
    }
    // CLIPF_COUNT is one past the last index, so the lookup must give null there.
    EXPECT_EQ(clip_format_name(CLIPF_COUNT), nullptr);
    clip_register_formats();
    EXPECT_EQ(std::memcmp(first, clip_format_ids, sizeof first), 0) << "the same ids again";
}

TEST_F(ClipFormats, APasteTakesTheFirstPrivateFormatThenPicturesThenText) {
    const UINT fram = clip_format_ids[CLIPF_FRAM], tags = clip_format_ids[CLIPF_TAGS],
               text = clip_format_ids[CLIPF_TEXT], graf = clip_format_ids[CLIPF_GRAF],
               tabl = clip_format_ids[CLIPF_TABL];
    // This id is a valid registered format, but not one of the five.
    const UINT other = RegisterClipboardFormat("Some Other Format");
    struct Case {
        const char *what;
        std::vector<UINT> formats;
        int16_t kind;
    } cases[] = {
        {"an empty clipboard", {}, CLIPK_NONE},
        {"only another program's format", {other}, CLIPK_NONE},
        {"plain text", {CF_TEXT}, CLIPK_TEXT},
        {"a bitmap beside text", {CF_TEXT, CF_BITMAP}, CLIPK_FRAMES},
        {"a device-independent bitmap", {CF_DIB}, CLIPK_FRAMES},
        {"a metafile", {CF_METAFILEPICT}, CLIPK_FRAMES},
        {"private text over plain text", {CF_TEXT, text}, CLIPK_TEXT},
        {"table cells beside a picture", {CF_DIB, tabl}, CLIPK_TABLE},
        {"graphics before tags in the index order", {graf, tags}, CLIPK_TAGS},
        {"frames come first", {tabl, graf, text, tags, fram}, CLIPK_FRAMES},
        {"graphics alone", {graf}, CLIPK_GRAPHICS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // put empties the clipboard first, so nothing is left over from the case before.
        put(c.formats);
        EXPECT_EQ(clip_available_kind(), c.kind);
    }
}

TEST_F(ClipFormats, RegistrationTellsTheWindowLibraryWhereTheClipboardStateLives) {
    const LMWCLIPREG r = lmw_clipboard_registration();
    EXPECT_EQ(r.undo_code, &undo_code);
    EXPECT_EQ(r.format_ids, clip_format_ids);
    EXPECT_EQ(r.edit_mode, &g_model.edit_mode);
    EXPECT_EQ(r.number, 47);
    // The library reads the program's words as they are now.
    const int16_t kept = undo_code;
    // The value is written without registering again, so it can be read back as 13 only through
    // the stored address.
    undo_code = 13;
    EXPECT_EQ(lmw_clipboard_undo_code(), 13);
    undo_code = kept;
    EXPECT_EQ(lmw_clipboard_format_id(CLIPF_TABL), clip_format_ids[CLIPF_TABL]);
    EXPECT_EQ(lmw_clipboard_format_id(CLIPF_COUNT), 0);
}

TEST_F(ClipFormats, TheBaseUnitsAreATenthOfTheMeasuringButton) {
    // Zeroed first, so that the values checked below must come from the measuring call.
    clip_base_unit_x = clip_base_unit_y = 0;
    clip_measure_base_units();
    // The button is 40 x 80 dialog units of the system font: ten base
    // units each way.
    const LONG units = GetDialogBaseUnits();
    // Horizontal dialog units are quarters of the base width and vertical ones eighths of the
    // height. With a base width of 8 this gives (80 + 1) / 10 = 8; the added 1 never changes the
    // quotient.
    EXPECT_EQ(clip_base_unit_x, (40 * LOWORD(units) / 4 + 1) / 10);
    EXPECT_EQ(clip_base_unit_y, (80 * HIWORD(units) / 8 + 1) / 10);
    // If the base units were zero, the equality above would hold for an unset value too.
    EXPECT_GT(clip_base_unit_x, 0);
}

} // namespace
