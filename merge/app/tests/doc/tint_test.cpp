// The tint palette: the colours of each tint, what it tells the dialog
// that opened it, and how a swatch of that dialog made current moves it.
#include "db_fixture.h"

#include "tlxapp/tlxtint.h"

namespace {

// Global because a window procedure cannot reach the fixture's members; SetUp empties it, so a
// test sees only its own notifications.
std::vector<std::pair<int, int>> g_chosen;

LRESULT owner_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == TINT_CHOSEN) {
        g_chosen.push_back({LOWORD(lp), HIWORD(lp)});
        return 0;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

class Tint : public apptest::App {
  protected:
    HWND owner = nullptr;
    void SetUp() override {
        App::SetUp();
        ASSERT_NE(start(), nullptr);
        WNDCLASS wc{};
        wc.lpfnWndProc = owner_proc;
        wc.hInstance = (HINSTANCE)GetModuleHandle(nullptr);
        wc.lpszClassName = "TINTOWNER";
        RegisterClass(&wc);
        owner = CreateWindow("TINTOWNER", "Owner", WS_POPUP, 0, 0, 100, 100, main, nullptr, wc.hInstance,
                             nullptr);
        g_chosen.clear();
        for (TINTSLOT &s : tlx_tint_slots)
            s = TINTSLOT{};
    }
};

// The expected channels fit 255 * (8 - tint) / 8, rounded down: tint 1 gives 1785 / 8 = 223, tint
// 4 gives 127. The colour decides which channels fade; 5 fades red alone. Out of range, colour 9
// acts as 7, colour -1 as 0 and tint 9 as 8.
TEST(TintColour, TintsRunFromWhiteToTheFullColourAndOutOfRangeDigitsAreClamped) {
    struct Case {
        int colour, tint;
        COLORREF want;
    } cases[] = {
        {2, 8, RGB(255, 0, 0)},     {1, 4, RGB(127, 127, 127)},  {1, 0, RGB(255, 255, 255)},
        {4, 0, RGB(255, 255, 255)}, {1, 1, RGB(223, 223, 223)},  {5, 2, RGB(191, 255, 255)},
        {6, 7, RGB(255, 255, 31)},  {0, 8, RGB(255, 255, 255)},  {7, 9, RGB(255, 0, 255)},
        {9, 8, RGB(255, 0, 255)},   {-1, 3, RGB(255, 255, 255)}, {3, -2, RGB(255, 255, 255)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TintColor(c.colour, c.tint), c.want) << c.colour << " " << c.tint;
}

TEST_F(Tint, TheOwnerHearsColourAndTintAndItsSwatchesMoveThePalette) {
    HWND p = TintShowPalette(owner);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ui_dialogs.tint_palette, p);
    EXPECT_EQ(SendDlgItemMessage(p, TINT_COMBO, CB_GETCURSEL, 0, 0), 1); // Black
    SendDlgItemMessage(p, TINT_COMBO, CB_SETCURSEL, 2, 0);
    // CB_SETCURSEL does not notify the parent, so the test sends CBN_SELCHANGE itself, packed the
    // 16-bit way: control id in wParam, code in the high word of lParam.
    SendMessage(p, WM_COMMAND, TINT_COMBO, MAKELPARAM(0, CBN_SELCHANGE));
    SendMessage(p, WM_COMMAND, TINT_FIRST_SWATCH + 7, 0);
    SendMessage(p, WM_COMMAND, TINT_FIRST_SWATCH + 7, 0); // the same swatch again
    // A new colour is reported at once, with tint 0. Swatches count from 0, so swatch 7 is tint 8,
    // and a repeated click is reported again.
    EXPECT_EQ(g_chosen, (std::vector<std::pair<int, int>>{{2, 0}, {2, 8}, {2, 8}}));
    // An unset slot leaves the palette; a set one brings its colour.
    SendMessage(p, TINT_SLOT, 0, 0);
    EXPECT_EQ(SendDlgItemMessage(p, TINT_COMBO, CB_GETCURSEL, 0, 0), 2);
    // Slot 0 was cleared in SetUp, so the combo stayed at 2; slot 1 now gets colour 4 with tint 3.
    TintSetSlot(owner, 1, 4, 3);
    SendMessage(p, TINT_SLOT, 1, 0);
    EXPECT_EQ(SendDlgItemMessage(p, TINT_COMBO, CB_GETCURSEL, 0, 0), 4);
    EXPECT_EQ(tlx_tint_slots[1].set, 1);
    same_picture(p, "tintpal");
    EXPECT_EQ(TintClosePalette(p), nullptr);
    EXPECT_EQ(ui_dialogs.tint_palette, nullptr);
    EXPECT_FALSE(IsWindow(p));
}

} // namespace
