// The driver's dialogs: the preferences, the free resolution, the brightness
// levels and the card configuration. They edit the driver's state and its
// blocks SCANPARAMS and SCANDESC, and talk to the scanner library.
#include "bevel/bevel.h"
#include "mscan/gmem.h"
#include "mscan/mscan.h"
#include "scnx/scnx.h"
#include "scnx_driver.h"
#include "scnx_platform.h"
#include "scnx_res.h"
#include "scnx_strings.h"
#include "win/dialog.h"
#include "win/module.h"
#include "win/user.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The speed codes of SCANPARAMS offset 39 by the speed bar's index, fastest first.
const uint8_t SCNX_SPEEDS[] = {1, 2, 4, 8, 16};
// The last valid index of SCNX_SPEEDS and also the upper end of the speed bar, so it has to follow
// the table: five entries give 4.
const int SCNX_SPEED_LAST = 4;
// Brightness moves in steps of 3, pages of 6.
const int SCNX_BRIGHT_STEP = 3;
const int SCNX_BRIGHT_PAGE = 6;
// Help contexts.
const DWORD SCNX_HELP_DPI = 300;
const DWORD SCNX_HELP_OTHERS = 400;

// ---- Blocks ----

bool desc_get(SCANDESC *out) {
    HGLOBAL h = scnx().desc;
    if (gmem_size(h) < sizeof(SCANDESC))
        return false;
    void *p = gmem_lock(h);
    if (!p)
        return false;
    memcpy(out, p, sizeof *out);
    gmem_unlock(h);
    return true;
}

// A block smaller than SCANPARAMS is refused, which keeps the callers from reading or writing past
// its end. A non-null answer holds a lock that the caller must give back with params_unlock; after
// null there is nothing to unlock.
SCANPARAMS *params_lock() {
    HGLOBAL h = scnx().params;
    return gmem_size(h) >= sizeof(SCANPARAMS) ? (SCANPARAMS *)gmem_lock(h) : nullptr;
}

void params_unlock() {
    gmem_unlock(scnx().params);
}

// The description's resolution list, highest first; empty without one.
std::vector<uint16_t> resolution_list(const SCANDESC &d) {
    std::vector<uint16_t> list;
    // The list is resolved with its full length of two bytes per entry, and not at all when the
    // count is 0. Entries are read byte by byte, low byte first: 0x2C, 0x01 gives 0x012C, which is
    // 300.
    const uint8_t *p = d.resolution_count
                           ? (const uint8_t *)gmem_resolve(d.resolution_list, 2u * d.resolution_count)
                           : nullptr;
    if (!p)
        return list;
    for (uint16_t i = 0; i < d.resolution_count; i++)
        list.push_back((uint16_t)(p[2 * i] | (p[2 * i + 1] << 8)));
    return list;
}

// The first and last entries of the description's brightness list.
bool brightness_limits(const SCANDESC &d, int *lo, int *hi) {
    const int8_t *p =
        d.brightness_count ? (const int8_t *)gmem_resolve(d.brightness_list, d.brightness_count) : nullptr;
    if (!p)
        return false;
    *lo = p[0];
    *hi = p[d.brightness_count - 1];
    return true;
}

// ---- Common to the four dialogs ----

void help_quit(HWND dialog) {
    WinHelp(dialog, SCNX_HELP_FILE, HELP_QUIT, 0);
}

// The answers every dialog shares: the look, the control colours and help.
bool common_message(HWND dialog, UINT msg, WPARAM wp, LPARAM lp, DWORD help, LRESULT *answer) {
    switch (msg) {
    case WM_CTLCOLOR:
        *answer = BevelCtlColor(dialog, wp, lp, 1);
        return true;
    case SCNX_MSG_HELP:
        WinHelp(dialog, SCNX_HELP_FILE, HELP_CONTEXT, help);
        *answer = TRUE;
        return true;
    default:
        return false;
    }
}

int clamp(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// Needed by the brightness dialog, where four bars send the same message; the other dialogs have a
// single bar and don't ask. Answers null when no child matches.
HWND scroll_source(HWND dialog, LPARAM lp) {
    // The bar's handle comes in the high word, as a 16-bit value.
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if ((WORD)(uintptr_t)c == HIWORD(lp))
            return c;
    return nullptr;
}

// ---- Preferences ----

struct PrefsState {
    uint16_t choice = SCNX_CHOICE_LINEART;
    uint16_t pattern = 0;
    bool mirror = false;
    bool mode3 = false;
    // An index into SCNX_SPEEDS, not the speed code itself.
    int speed = 0;
};

// The working copy of the open dialog. Scrolling and clicks change it, and prefs_ok carries it
// over to the driver, so Cancel needs no undo. Being global, it serves one open preferences dialog
// at a time.
PrefsState g_prefs;

// The search starts at 1 because index 0 is also the answer for an unknown code. Code 4 gives 2,
// while 1, 0 and 3 all give 0, the fastest speed.
int speed_index(uint8_t code) {
    for (int i = 1; i <= SCNX_SPEED_LAST; i++)
        if (SCNX_SPEEDS[i] == code)
            return i;
    return 0;
}

void prefs_init(HWND dialog) {
    ScnxDriver &d = scnx();
    g_prefs.choice = d.lineart_choice;
    g_prefs.pattern = d.halftone_pattern;
    g_prefs.mirror = d.mirror;
    // Noted at opening, so that prefs_ok knows whether the mode has to be set again.
    g_prefs.mode3 = d.dev.mode == 3;
    CheckRadioButton(dialog, SCNX_PREFS_HALFTONE, SCNX_PREFS_LINEART, g_prefs.choice);
    CheckDlgButton(dialog, SCNX_PREFS_MIRROR, g_prefs.mirror ? 1 : 0);
    // Filling stops at the first missing string, so the pattern names must be numbered without a
    // gap. The position in the box is used as the pattern number: position 2 stands for string
    // 3002.
    for (uint16_t id = 3000; const char *name = scnx_string(id); id++)
        SendDlgItemMessage(dialog, SCNX_PREFS_PATTERNS, CB_ADDSTRING, 0, (LPARAM)name);
    SendDlgItemMessage(dialog, SCNX_PREFS_PATTERNS, CB_SETCURSEL, g_prefs.pattern, 0);
    // Stays 0 when the parameter block can't be had, which speed_index turns into the fastest
    // position.
    uint8_t code = 0;
    if (SCANPARAMS *p = params_lock()) {
        code = p->speed;
        params_unlock();
    }
    g_prefs.speed = speed_index(code);
    HWND bar = GetDlgItem(dialog, SCNX_PREFS_SPEED);
    SetScrollRange(bar, SB_CTL, 0, SCNX_SPEED_LAST, FALSE);
    SetScrollPos(bar, SB_CTL, g_prefs.speed, TRUE);
}

// Position 0 is the fastest speed, so moving up or left speeds the scan up. A page is two
// positions: from 3, SB_PAGEDOWN aims at 5 and is held at 4.
void prefs_scroll(HWND dialog, WPARAM code, LPARAM lp) {
    int v = g_prefs.speed;
    switch (code) {
    case SB_LINEUP:
        v = v > 0 ? v - 1 : 0;
        break;
    case SB_LINEDOWN:
        v = v < SCNX_SPEED_LAST ? v + 1 : SCNX_SPEED_LAST;
        break;
    case SB_PAGEUP:
        v = clamp(v - 2, 0, SCNX_SPEED_LAST);
        break;
    case SB_PAGEDOWN:
        v = clamp(v + 2, 0, SCNX_SPEED_LAST);
        break;
    case SB_THUMBPOSITION:
        v = clamp((int16_t)LOWORD(lp), 0, SCNX_SPEED_LAST);
        break;
    // Other codes, such as SB_THUMBTRACK, change nothing here: the speed follows the thumb only
    // once it is released.
    default:
        return;
    }
    g_prefs.speed = v;
    SetScrollPos(GetDlgItem(dialog, SCNX_PREFS_SPEED), SB_CTL, v, TRUE);
}

void prefs_ok(HWND dialog) {
    ScnxDriver &d = scnx();
    // The choice and the pattern are stored before SCNXCONTROL is called below, since that call is
    // given only the mode and no pattern or choice.
    d.lineart_choice = g_prefs.choice;
    d.halftone_pattern = g_prefs.pattern;
    // The data type and halftone value of a bitonal scan follow the new choice.
    if (g_prefs.mode3)
        SCNXCONTROL(SCNX_OP_MODE, 3);
    if (SCANPARAMS *p = params_lock()) {
        p->speed = SCNX_SPEEDS[g_prefs.speed];
        params_unlock();
    }
    // The box is read here directly; g_prefs.mirror only served to set it at opening. The state is
    // then kept twice, as a flag and as one bit of the device options, whose other bits are
    // preserved.
    d.mirror = IsDlgButtonChecked(dialog, SCNX_PREFS_MIRROR) != 0;
    d.dev.options = (uint8_t)((d.dev.options & ~SCNX_OPTION_MIRROR) | (d.mirror ? SCNX_OPTION_MIRROR : 0));
}

// ---- Free resolution ----

struct DpiState {
    bool usable = false; // the scanner described its resolutions
    std::vector<uint16_t> list;
    int lo = 0, hi = 0, page = 0;
    // The bar's raw position, which may lie between two supported resolutions.
    int pos = 0;
};

DpiState g_dpi;

void dpi_show(HWND dialog, int value) {
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    SetDlgItemText(dialog, SCNX_DPI_VALUE, text);
}

void dpi_init(HWND dialog) {
    ScnxDriver &d = scnx();
    // Clears what an earlier opening left behind, so that usable is true only if this opening gets
    // a list.
    g_dpi = DpiState{};
    SCANDESC desc{};
    // The order matters: mscan_describe is handed the description block first, and only when it
    // succeeds is the block copied and its list read.
    if (d.present && mscan_describe(scnx_focus_window(), d.desc) >= 0 && desc_get(&desc))
        g_dpi.list = resolution_list(desc);
    // Without a scanner there are no limits to offer: the bar stays empty
    // and only Cancel closes the dialog.
    if (g_dpi.list.empty())
        return;
    g_dpi.usable = true;
    // The list runs from highest to lowest, so its two ends are the limits. With 300 down to 75 a
    // page is 225 / 10, or 22 after integer division.
    g_dpi.hi = g_dpi.list.front();
    g_dpi.lo = g_dpi.list.back();
    g_dpi.page = (g_dpi.hi - g_dpi.lo) / 10;
    g_dpi.pos = clamp(d.last_scan_resolution, g_dpi.lo, g_dpi.hi);
    HWND bar = GetDlgItem(dialog, SCNX_DPI_BAR);
    SetScrollRange(bar, SB_CTL, g_dpi.lo, g_dpi.hi, FALSE);
    SetScrollPos(bar, SB_CTL, g_dpi.pos, TRUE);
    dpi_show(dialog, d.last_scan_resolution);
    SetDlgItemInt(dialog, SCNX_DPI_LOW, (UINT)g_dpi.lo, FALSE);
    SetDlgItemInt(dialog, SCNX_DPI_HIGH, (UINT)g_dpi.hi, FALSE);
}

// The supported resolution nearest to p; of two equally near, the lower.
uint16_t scnx_nearest_resolution(const std::vector<uint16_t> &list, int p) {
    for (size_t i = 0; i < list.size(); i++) {
        if (list[i] == p)
            return list[i];
        if (list[i] < p) {
            if (i == 0)
                return list[0];
            int above = list[i - 1] - p, below = p - list[i];
            return below <= above ? list[i] : list[i - 1];
        }
    }
    return list.empty() ? 0 : list.back();
}

void dpi_scroll(HWND dialog, WPARAM code, LPARAM lp) {
    if (!g_dpi.usable)
        return;
    int v = g_dpi.pos;
    switch (code) {
    case SB_LINEUP:
        v = clamp(v - 1, g_dpi.lo, g_dpi.hi);
        break;
    case SB_LINEDOWN:
        v = clamp(v + 1, g_dpi.lo, g_dpi.hi);
        break;
    case SB_PAGEUP:
        v = clamp(v - g_dpi.page, g_dpi.lo, g_dpi.hi);
        break;
    case SB_PAGEDOWN:
        v = clamp(v + g_dpi.page, g_dpi.lo, g_dpi.hi);
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        v = clamp((int16_t)LOWORD(lp), g_dpi.lo, g_dpi.hi);
        break;
    default:
        break;
    }
    // The position is kept as scrolled, and only the shown number is rounded to a supported
    // resolution. Storing the rounded value would trap the arrows: from 200 one step gives 199,
    // which would round back to 200 each time.
    g_dpi.pos = v;
    SetScrollPos(GetDlgItem(dialog, SCNX_DPI_BAR), SB_CTL, v, TRUE);
    dpi_show(dialog, scnx_nearest_resolution(g_dpi.list, v));
}

// False tells VARDPI to keep the dialog open. Otherwise the position is rounded the same way as
// the shown number, and the result goes both to the parameter block and to the driver's current
// resolution, which have to agree.
bool dpi_ok() {
    if (!g_dpi.usable)
        return false;
    uint16_t res = scnx_nearest_resolution(g_dpi.list, g_dpi.pos);
    if (SCANPARAMS *p = params_lock()) {
        p->resolution = res;
        params_unlock();
    }
    scnx().current_resolution = res;
    return true;
}

// ---- Brightness ----

struct BrightState {
    bool usable = false;
    int lo = 0, hi = 0;
    int level[4] = {0, 0, 0, 0}; // by bar: gray, red, green, blue
};

BrightState g_bright;

void bright_show(HWND dialog, int bar) {
    // The controls are found by arithmetic: bar 0 to 3 is added to the gray bar's id, and the
    // number beside it has the id 100 higher. The dialog template must keep this numbering. The
    // number is written as signed, since levels can be negative.
    HWND h = GetDlgItem(dialog, SCNX_BRIGHT_GRAY + bar);
    SetScrollPos(h, SB_CTL, g_bright.level[bar], TRUE);
    SetDlgItemInt(dialog, SCNX_BRIGHT_GRAY + bar + 100, (UINT)g_bright.level[bar], TRUE);
}

void bright_init(HWND dialog) {
    ScnxDriver &d = scnx();
    g_bright = BrightState{};
    SCANDESC desc{};
    // The dialog becomes usable only with a scanner, a description, a brightness list and a
    // parameter block. If one is missing, usable stays false, scrolling is ignored and OK does
    // nothing.
    if (!d.present || !desc_get(&desc) || !brightness_limits(desc, &g_bright.lo, &g_bright.hi))
        return;
    SCANPARAMS *p = params_lock();
    if (!p)
        return;
    g_bright.usable = true;
    // A colour scan has no gray level, the others no colour levels.
    bool colour = p->data_type == SCAN_TYPE_COLOR;
    // The unused levels are cleared in the parameter block itself, at opening, and so before the
    // user chooses OK or Cancel.
    if (colour)
        p->gray_brightness = 0;
    else
        p->red_brightness = p->green_brightness = p->blue_brightness = 0;
    g_bright.level[0] = p->gray_brightness;
    g_bright.level[1] = p->red_brightness;
    g_bright.level[2] = p->green_brightness;
    g_bright.level[3] = p->blue_brightness;
    params_unlock();
    // The keyboard starts at the first bar in use.
    SetFocus(GetDlgItem(dialog, colour ? SCNX_BRIGHT_RED : SCNX_BRIGHT_GRAY));
    // All four bars get their range and value, but those not in use are disabled together with
    // their companions at id + 100 and id + 200.
    for (int bar = 0; bar < 4; bar++) {
        bool off = colour ? bar == 0 : bar != 0;
        if (off)
            for (int id = SCNX_BRIGHT_GRAY + bar; id <= SCNX_BRIGHT_GRAY + bar + 200; id += 100)
                EnableWindow(GetDlgItem(dialog, id), FALSE);
        SetScrollRange(GetDlgItem(dialog, SCNX_BRIGHT_GRAY + bar), SB_CTL, g_bright.lo, g_bright.hi, FALSE);
        bright_show(dialog, bar);
    }
}

void bright_scroll(HWND dialog, WPARAM code, LPARAM lp) {
    if (!g_bright.usable)
        return;
    HWND src = scroll_source(dialog, lp);
    int id = src ? GetDlgCtrlID(src) : 0;
    // A message from no known child, or from a control outside the four bars, is dropped before
    // its id is used as an index into level.
    if (id < SCNX_BRIGHT_GRAY || id > SCNX_BRIGHT_BLUE)
        return;
    int bar = id - SCNX_BRIGHT_GRAY;
    int v = g_bright.level[bar];
    switch (code) {
    case SB_LINEUP:
        if (v > g_bright.lo)
            v -= SCNX_BRIGHT_STEP;
        break;
    case SB_LINEDOWN:
        if (v < g_bright.hi)
            v += SCNX_BRIGHT_STEP;
        break;
    case SB_PAGEUP:
        v -= SCNX_BRIGHT_PAGE;
        break;
    case SB_PAGEDOWN:
        v += SCNX_BRIGHT_PAGE;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        v = (int16_t)LOWORD(lp);
        break;
    default:
        break;
    }
    // The steps above may overshoot, as a line step tests the limit only before it moves. With an
    // upper limit of 100, 99 + 3 gives 102, is cut to 100 and then rounds down to 99.
    v = clamp(v, g_bright.lo, g_bright.hi);
    // To a multiple of 3; the remainder keeps the value's sign, so negative
    // values stay as they are.
    int r = v % SCNX_BRIGHT_STEP;
    if (r == 1)
        v -= 1;
    else if (r == 2)
        v += 1;
    g_bright.level[bar] = v;
    bright_show(dialog, bar);
}

// All four levels are written, with those of the disabled bars still at the 0 set in bright_init.
// The block's fields are signed bytes, like the list that supplies the limits.
void bright_ok() {
    if (SCANPARAMS *p = params_lock()) {
        p->gray_brightness = (int8_t)g_bright.level[0];
        p->red_brightness = (int8_t)g_bright.level[1];
        p->green_brightness = (int8_t)g_bright.level[2];
        p->blue_brightness = (int8_t)g_bright.level[3];
        params_unlock();
    }
}

// ---- Card configuration ----

void config_init(HWND dialog) {
    // Starts zeroed because the result of desc_get isn't tested; without a description the address
    // searched for below is "0h".
    SCANDESC desc{};
    desc_get(&desc);
    uint8_t dma = 0;
    if (SCANPARAMS *p = params_lock()) {
        dma = p->dma;
        params_unlock();
    }
    CheckDlgButton(dialog, SCNX_CONFIG_DMA, dma == 2 ? 1 : 0);
    // Strings 4000 to 4024 are the address names shown in the box. The matching values follow 25
    // higher, where config_ok looks them up.
    for (uint16_t id = 4000; id < 4025; id++) {
        const char *name = scnx_string(id);
        if (!name)
            break;
        SendDlgItemMessage(dialog, SCNX_CONFIG_ADDRESS, CB_ADDSTRING, 0, (LPARAM)name);
    }
    char want[16];
    // The address is written as hexadecimal with its closing h, so 0x280 becomes "280h". Only that
    // many characters are compared, which allows further text after the address in the name; the h
    // keeps a shorter number from matching the start of a longer one.
    snprintf(want, sizeof want, "%Xh", (unsigned)desc.io_address);
    size_t n = strlen(want);
    for (uint16_t i = 0; const char *name = scnx_string((uint16_t)(4000 + i)); i++) {
        if (i >= 25)
            break;
        if (strncmp(name, want, n) == 0) {
            SendDlgItemMessage(dialog, SCNX_CONFIG_ADDRESS, CB_SETCURSEL, i, 0);
            break;
        }
    }
}

void config_ok(HWND dialog) {
    ScnxDriver &d = scnx();
    HWND focus = scnx_focus_window();
    SCANDESC desc{};
    desc_get(&desc);
    HGLOBAL cfg = gmem_alloc(sizeof(SCANPORTCFG));
    if (SCANPORTCFG *c = cfg ? (SCANPORTCFG *)gmem_lock(cfg) : nullptr) {
        // With no address chosen the card keeps the one it has.
        c->io_address = desc.io_address;
        LRESULT sel = SendDlgItemMessage(dialog, SCNX_CONFIG_ADDRESS, CB_GETCURSEL, 0, 0);
        // The chosen position picks the value string: position 3 reads string 4028. These strings
        // are parsed as decimal, unlike the hexadecimal names shown. A negative answer means that
        // nothing is selected.
        const char *value = sel >= 0 && sel < 25 ? scnx_string((uint16_t)(4025 + sel)) : nullptr;
        if (value)
            c->io_address = (uint16_t)strtol(value, nullptr, 10);
        c->interrupt = desc.interrupt;
        c->dma_channel = desc.dma_channel;
        // The block uses 2 for a checked box and 1 for a cleared one; config_init likewise checks
        // the box only for 2.
        c->dma = IsDlgButtonChecked(dialog, SCNX_CONFIG_DMA) ? 2 : 1;
        gmem_unlock(cfg);
        mscan_configure(focus, cfg);
    }
    // The block belongs to this function and is released once mscan_configure has returned.
    gmem_free(cfg);
    // The reset comes first, and then the description and parameter blocks are requested again, so
    // that the driver doesn't go on with what it held before the change.
    mscan_reset(focus, d.desc);
    mscan_describe(focus, d.desc);
    mscan_get_params(focus, d.params, 0);
}

} // namespace

extern "C" {

SCNX_EXPORT LRESULT SCANPREF(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT answer = 0;
    if (common_message(dialog, msg, wp, lp, SCNX_HELP_OTHERS, &answer))
        return answer;
    switch (msg) {
    case WM_INITDIALOG:
        BevelInit(dialog, 1);
        prefs_init(dialog);
        return TRUE;
    case WM_HSCROLL:
        prefs_scroll(dialog, wp, lp);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case IDOK:
            help_quit(dialog);
            prefs_ok(dialog);
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            help_quit(dialog);
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case SCNX_PREFS_PATTERNS:
            // In this message layout wp carries the control's id and the high word of lp the
            // notification. Other notifications of the box are accepted without effect.
            if (HIWORD(lp) == CBN_SELCHANGE) {
                LRESULT sel = SendDlgItemMessage(dialog, SCNX_PREFS_PATTERNS, CB_GETCURSEL, 0, 0);
                if (sel >= 0)
                    g_prefs.pattern = (uint16_t)sel;
            }
            return TRUE;
        case SCNX_PREFS_HALFTONE:
        case SCNX_PREFS_LINEART:
            // The button's id is itself the stored choice, so the ids in the template must match
            // the SCNX_CHOICE values in the driver's state.
            g_prefs.choice = LOWORD(wp);
            return TRUE;
        case SCNX_PREFS_BRIGHTNESS:
            // This opens on top of the preferences and writes its levels to the parameter block on
            // its own OK, so they stay even if the preferences are then cancelled.
            DialogBox(scnx_instance(), "BRIGHTNESS", dialog, BRIGHTNESS);
            return TRUE;
        case SCNX_PREFS_CONFIG:
            mscan_configure(scnx_focus_window(), nullptr);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

SCNX_EXPORT LRESULT VARDPI(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT answer = 0;
    if (common_message(dialog, msg, wp, lp, SCNX_HELP_DPI, &answer))
        return answer;
    switch (msg) {
    case WM_INITDIALOG:
        BevelInit(dialog, 1);
        dpi_init(dialog);
        return TRUE;
    case WM_HSCROLL:
        dpi_scroll(dialog, wp, lp);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK) {
            // Without a resolution list dpi_ok refuses, and the message counts as handled while
            // the dialog stays open.
            if (dpi_ok()) {
                help_quit(dialog);
                EndDialog(dialog, IDOK);
            }
            return TRUE;
        }
        if (LOWORD(wp) == IDCANCEL) {
            help_quit(dialog);
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

SCNX_EXPORT LRESULT BRIGHTNESS(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT answer = 0;
    if (common_message(dialog, msg, wp, lp, SCNX_HELP_OTHERS, &answer))
        return answer;
    switch (msg) {
    case WM_INITDIALOG:
        BevelInit(dialog, 1);
        bright_init(dialog);
        // With a scanner the focus is set on the first bar in use.
        return g_bright.usable ? FALSE : TRUE;
    case WM_HSCROLL:
        bright_scroll(dialog, wp, lp);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK) {
            // Without a scanner there is nothing to store, and OK stays shut.
            if (g_bright.usable) {
                help_quit(dialog);
                bright_ok();
                EndDialog(dialog, IDOK);
            }
            return TRUE;
        }
        if (LOWORD(wp) == IDCANCEL) {
            help_quit(dialog);
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

SCNX_EXPORT LRESULT SCANCONFIG(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT answer = 0;
    if (common_message(dialog, msg, wp, lp, SCNX_HELP_OTHERS, &answer))
        return answer;
    switch (msg) {
    case WM_INITDIALOG:
        BevelInit(dialog, 1);
        config_init(dialog);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK) {
            help_quit(dialog);
            // The settings are applied before EndDialog because config_ok still reads the address
            // box and the DMA box.
            config_ok(dialog);
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wp) == IDCANCEL) {
            help_quit(dialog);
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

} // extern "C"
