// The rulers: their markers and scale, the messages that set and read
// them, and dragging the markers and the zero point.
#include "lmwinlib/ruler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "lmwinlib/view.h"

namespace {

// Draws a top and a left ruler, lets their markers be dragged and answers the messages that set
// and read them. Each ruler's state sits in a static array, chosen by the control's id, so a
// program has one of each. Painting and hit testing both place markers through to_pixel, and
// dragging turns pixels back into readings through snapped_reading. One shared drag record runs
// from press through follow to release, which tells the parent by WM_COMMAND that a value changed;
// the new value is then read by message. A drag out of the corner changes no marker but calls the
// registered origin procedure.
const int kMaxTabs = 32;
const int kGrab = 5; // pixels either side of a marker that take a press
const int kCornerTick = 4;

enum Marker { NONE, LEFT, RIGHT, FIRST, TAB, MARK, CORNER };

// Kinds 1 to 4 are left, right, centred and decimal. A tab of another kind is stored and counted
// but neither drawn nor grabbed.
struct Tab {
    int32_t pos;
    int16_t kind;
};

// What one ruler shows. Positions are readings of the scale, which reads
// `zero` at the ruler's start.
struct Ruler {
    int32_t zero = 0;
    LMWRULERUNIT unit{25400, 8, 1};
    bool indents_on = false, tabs_on = false;
    // Left is measured from reading 0, right inwards from width, and first from left, so a hanging
    // first line is negative. With width 160000 and right 20000 the right marker stands at 140000.
    int32_t width = 0, left = 0, right = 0, first = 0;
    Tab tabs[kMaxTabs] = {};
    int ntabs = 0;
    int32_t mark = 0;
    bool mark_shown = false;
};
Ruler rulers[2]; // 0 the top one (999), 1 the left one (998)

// The marker being dragged.
struct Drag {
    int ruler = -1;
    Marker marker = NONE;
    int tab = 0;
    bool moved = false;
    // Compared at the release, so a drag that ends on the old value notifies nobody.
    int32_t before = 0; // its value at the press
};
Drag drag;

LMW_RULERORIGINPROC origin_proc = nullptr;

bool is_vertical(HWND hwnd) {
    return GetDlgCtrlID(hwnd) == LMW_RULER_LEFT;
}

Ruler &of(HWND hwnd) {
    return rulers[is_vertical(hwnd) ? 1 : 0];
}

// Readings are in micrometres: 25400 of them cover 96 pixels at zoom factor 1 and 192 at factor 2.
double pixels_per_um() {
    return lmw_view_zoom_factor() * 96.0 / 25400.0;
}

// The pixel where the scale starts along the ruler.
int scale_start(HWND hwnd) {
    // The left ruler holds the corner square at its top while the rulers are shown, so its scale
    // begins below it.
    return is_vertical(hwnd) && lmw_rulers_are_shown() ? LMW_RULER_STRIP : 0;
}

int to_pixel(HWND hwnd, const Ruler &r, int32_t reading) {
    // Floor after adding a half rounds the same way on both sides of the start. At zoom factor 1
    // with zero at 12700, reading 25400 lands 48 pixels along.
    return scale_start(hwnd) + static_cast<int>(std::floor((reading - r.zero) * pixels_per_um() + 0.5));
}

// The reading at a pixel, on the nearest subdivision of the unit.
int32_t snapped_reading(HWND hwnd, const Ruler &r, int pixel) {
    // Snapping is to whole subdivisions of the scale, not to distances from the ruler's edge. With
    // a unit of 25400 in 8 parts at zoom factor 1, pixel 50 reads about 13229 and snaps to 12700.
    double m = r.zero + (pixel - scale_start(hwnd)) / pixels_per_um();
    double step = r.unit.subdivisions > 0 ? static_cast<double>(r.unit.length) / r.unit.subdivisions : 0;
    if (step > 0)
        m = std::floor(m / step + 0.5) * step;
    return static_cast<int32_t>(std::lround(m));
}

void fill(HDC dc, int x1, int y1, int x2, int y2, HBRUSH brush) {
    RECT r{x1, y1, x2, y2};
    FillRect(dc, &r, brush);
}

// Tick length by the place of subdivision k within the unit.
int tick_length(int64_t k, int sub, int *period) {
    // For 8 subdivisions, k = 8 gives 10 pixels, 4 gives 7, 2 gives 5 and 1 gives 3. The period is
    // the spacing, in subdivisions, at which ticks of this length or longer recur; draw_scale uses
    // it to thin them out.
    if (sub <= 0 || k % sub == 0) {
        *period = sub > 0 ? sub : 1;
        return 10;
    }
    if (sub % 2 == 0 && k % (sub / 2) == 0) {
        *period = sub / 2;
        return 7;
    }
    if (sub % 4 == 0 && k % (sub / 4) == 0) {
        *period = sub / 4;
        return 5;
    }
    *period = 1;
    return 3;
}

// The scale: ticks from the ruler's inner edge, every unit numbered.
void draw_scale(HWND hwnd, HDC dc, const Ruler &r, const RECT &rc, bool vertical, HBRUSH ink) {
    int start = scale_start(hwnd), len = vertical ? rc.bottom : rc.right;
    double ppm = pixels_per_um();
    int sub = r.unit.subdivisions > 0 ? r.unit.subdivisions : 1;
    double step = static_cast<double>(r.unit.length > 0 ? r.unit.length : 25400) / sub;
    double unit_px = step * sub * ppm;
    // Keeps numbers at least 24 pixels apart: a unit of 9.6 pixels gets a number at every third
    // tick. The floor of 0.01 bounds the quotient at very small zooms.
    int label_every = unit_px >= 24 ? 1 : static_cast<int>(std::ceil(24 / std::max(unit_px, 0.01)));
    double first_m = r.zero, last_m = r.zero + (len - start) / ppm;
    int64_t k0 = static_cast<int64_t>(std::ceil(first_m / step)),
            k1 = static_cast<int64_t>(std::floor(last_m / step));
    // Limits the work of one paint when a small zoom brings a huge range into view.
    if (k1 - k0 > 20000)
        k1 = k0 + 20000;
    for (int64_t k = k0; k <= k1; k++) {
        int period = 1;
        int mark = tick_length(k, sub, &period);
        // Drops ticks that would crowd closer than 3 pixels, unit ticks excepted. With a unit of
        // 19.2 pixels in 8 parts the eighths, 2.4 apart, go and the quarters, 4.8 apart, stay.
        if (mark < 10 && period * step * ppm < 3)
            continue;
        int at = to_pixel(hwnd, r, static_cast<int32_t>(std::lround(k * step)));
        // Also keeps the left ruler's ticks out of the corner square.
        if (at < start || at >= len)
            continue;
        if (vertical)
            fill(dc, rc.right - 1 - mark, at, rc.right - 1, at + 1, ink);
        else
            fill(dc, at, rc.bottom - 1 - mark, at + 1, rc.bottom - 1, ink);
        if (mark == 10) {
            int64_t units = k / sub;
            // Counting from reading 0 and not from the first visible tick keeps the same units
            // numbered while the ruler scrolls.
            if (units % label_every)
                continue;
            char n[16];
            // Readings before 0 are numbered without a sign, so the scale counts upwards both
            // ways. The label step multiplies the count: with a step of 10 the third unit shows
            // 30.
            int nlen =
                snprintf(n, sizeof n, "%lld", static_cast<long long>(std::llabs(units * r.unit.label_step)));
            if (vertical)
                TextOut(dc, 2, at + 1, n, nlen);
            else
                TextOut(dc, at + 2, 1, n, nlen);
        }
    }
}

// A triangle of five rows: pointing down from the top edge (down) or up
// from the bottom edge, centred on x.
void triangle(HDC dc, int x, int top, bool down, HBRUSH ink) {
    // The widest row is 9 pixels and the tip 1, so the tip marks the exact position.
    for (int row = 0; row < 5; row++) {
        int half = down ? 4 - row : row;
        fill(dc, x - half, top + row, x + half + 1, top + row + 1, ink);
    }
}

void tab_glyph(HDC dc, int x, int kind, HBRUSH ink) {
    const int top = 12, base = 18;
    fill(dc, x, top, x + 1, base + 1, ink);
    switch (kind) {
    case 1: // left: the text starts at the stop
        fill(dc, x, base, x + 5, base + 1, ink);
        break;
    case 2: // right: the text ends at the stop
        fill(dc, x - 4, base, x + 1, base + 1, ink);
        break;
    case 3: // centred on the stop
        fill(dc, x - 3, base, x + 4, base + 1, ink);
        break;
    default: // decimal point at the stop
        fill(dc, x - 3, base, x + 4, base + 1, ink);
        fill(dc, x + 2, top + 2, x + 4, top + 4, ink);
        break;
    }
}

// Later parts cover earlier ones: background, grey margins, edge line, scale, then markers.
// BeginPaint and EndPaint must stay paired, or the window keeps being asked to paint.
void paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    const Ruler &r = of(hwnd);
    bool vertical = is_vertical(hwnd);
    // System colour brushes belong to the system and must not be deleted here.
    HBRUSH paper = GetSysColorBrush(COLOR_WINDOW), ink = GetSysColorBrush(COLOR_WINDOWTEXT);
    HBRUSH frame = GetSysColorBrush(COLOR_WINDOWFRAME), face = GetSysColorBrush(COLOR_BTNFACE);
    FillRect(dc, &rc, paper);
    if (!vertical && r.indents_on) {
        // Outside the text width the ruler is grey.
        int a = to_pixel(hwnd, r, 0), b = to_pixel(hwnd, r, r.width);
        // The clamp is needed because scrolling can put reading 0 before the ruler's start or past
        // its end.
        fill(dc, 0, 0, std::max(0, std::min(a, static_cast<int>(rc.right))), rc.bottom, face);
        fill(dc, std::max(0, b), 0, rc.right, rc.bottom, face);
    }
    RECT edge =
        vertical ? RECT{rc.right - 1, 0, rc.right, rc.bottom} : RECT{0, rc.bottom - 1, rc.right, rc.bottom};
    FillRect(dc, &edge, frame);
    HGDIOBJ old = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    draw_scale(hwnd, dc, r, rc, vertical, frame);
    SelectObject(dc, old);
    if (!vertical) {
        if (r.tabs_on)
            for (int i = 0; i < r.ntabs; i++)
                if (r.tabs[i].kind >= 1 && r.tabs[i].kind <= 4)
                    tab_glyph(dc, to_pixel(hwnd, r, r.tabs[i].pos), r.tabs[i].kind, ink);
        if (r.indents_on) {
            triangle(dc, to_pixel(hwnd, r, r.left + r.first), 0, true, ink);
            // Six pixels up leaves the last row to the edge line below the five-row triangle.
            triangle(dc, to_pixel(hwnd, r, r.left), rc.bottom - 6, false, ink);
            triangle(dc, to_pixel(hwnd, r, r.width - r.right), rc.bottom - 6, false, ink);
        }
    } else {
        if (r.mark_shown) {
            int y = to_pixel(hwnd, r, r.mark);
            for (int dy = -4; dy <= 4; dy++) {
                // Nine rows, 1 to 5 pixels long, form an arrow on the right edge whose tip lies at
                // the mark.
                int n = 5 - std::abs(dy);
                fill(dc, rc.right - 1 - n, y + dy, rc.right - 1, y + dy + 1, ink);
            }
        }
        // Drawn last, so it covers a mark arrow that reaches into the corner.
        if (lmw_rulers_are_shown()) {
            // The corner where the rulers meet: the zero point is dragged
            // out of it.
            int s = LMW_RULER_STRIP;
            fill(dc, 0, 0, rc.right, s, face);
            fill(dc, 0, s - 1, rc.right, s, frame);
            int c = s / 2;
            fill(dc, c - kCornerTick, c, c + kCornerTick + 1, c + 1, ink);
            fill(dc, c, c - kCornerTick, c + 1, c + kCornerTick + 1, ink);
        }
    }
    EndPaint(hwnd, &ps);
}

void changed(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, TRUE);
}

// The pointer leads into the shared ruler state, so a write through it changes the marker at once.
// The corner and NONE have no value and give null.
int32_t *value_of(Ruler &r, Marker marker, int tab) {
    switch (marker) {
    case LEFT:
        return &r.left;
    case RIGHT:
        return &r.right;
    case FIRST:
        return &r.first;
    case TAB:
        return &r.tabs[tab].pos;
    case MARK:
        return &r.mark;
    default:
        return nullptr;
    }
}

// The marker under a press: the nearest within reach, those of the press's
// band (first-line at the top, indents at the bottom, tabs between) first.
Marker hit(HWND hwnd, int x, int y, int *tab) {
    Ruler &r = of(hwnd);
    if (is_vertical(hwnd)) {
        if (r.mark_shown && std::abs(to_pixel(hwnd, r, r.mark) - y) <= kGrab)
            return MARK;
        return NONE;
    }
    // Room for the three indent markers and every tab the ruler can hold, so it must grow with any
    // new marker.
    struct Candidate {
        Marker marker;
        int tab, at, band;
    } c[3 + kMaxTabs];
    int n = 0;
    if (r.indents_on) {
        c[n++] = {FIRST, 0, to_pixel(hwnd, r, r.left + r.first), 0};
        c[n++] = {LEFT, 0, to_pixel(hwnd, r, r.left), 2};
        c[n++] = {RIGHT, 0, to_pixel(hwnd, r, r.width - r.right), 2};
    }
    if (r.tabs_on)
        for (int i = 0; i < r.ntabs; i++)
            if (r.tabs[i].kind >= 1 && r.tabs[i].kind <= 4)
                c[n++] = {TAB, i, to_pixel(hwnd, r, r.tabs[i].pos), 1};
    int band = y < 8 ? 0 : y < 16 ? 1 : 2;
    // Starting one above the reach accepts a distance of 5 and refuses 6.
    int best = -1, best_d = kGrab + 1;
    // The first pass looks only in the pressed band, the second anywhere. With a first-line indent
    // of 0 two markers share a pixel column: y = 3 takes FIRST, y = 18 takes LEFT.
    for (int pass = 0; pass < 2 && best < 0; pass++)
        for (int i = 0; i < n; i++) {
            int d = std::abs(c[i].at - x);
            // A strict comparison lets the earlier candidate win a tie, so LEFT beats RIGHT when
            // they coincide.
            if ((pass == 1 || c[i].band == band) && d < best_d) {
                best = i;
                best_d = d;
            }
        }
    if (best < 0)
        return NONE;
    *tab = c[best].tab;
    return c[best].marker;
}

// The dragged marker follows the pointer, kept to sensible places.
void follow(HWND hwnd, int x, int y) {
    Ruler &r = of(hwnd);
    int32_t m = snapped_reading(hwnd, r, is_vertical(hwnd) ? y : x);
    switch (drag.marker) {
    case LEFT:
        r.left = std::max<int32_t>(0, m);
        // The indents may meet but not cross: with width 160000 and right 20000, a pointer at
        // 150000 leaves left at 140000. A width of 0 sets no such limit here.
        if (r.width > 0 && r.left + r.right > r.width)
            r.left = std::max<int32_t>(0, r.width - r.right);
        break;
    case RIGHT:
        r.right = std::max<int32_t>(0, r.width - m);
        if (r.width > 0 && r.left + r.right > r.width)
            r.right = std::max<int32_t>(0, r.width - r.left);
        break;
    case FIRST:
        // Stored relative to the left indent: the pointer at 5000 with left at 10000 gives -5000.
        // Dragging the left indent leaves this value alone, so the first-line marker moves along
        // with it.
        r.first = std::max<int32_t>(m, 0) - r.left;
        break;
    case TAB:
        // The tab keeps its index even when dragged past a neighbour, so the array need not be in
        // order of position.
        r.tabs[drag.tab].pos = std::max<int32_t>(0, m);
        break;
    case MARK:
        r.mark = std::max<int32_t>(0, m);
        break;
    default:
        return;
    }
    changed(hwnd);
}

// Sent, not posted, so the parent has handled the change before this returns. The code goes in the
// high word of lparam.
void notify(HWND hwnd, int code) {
    int id = GetDlgCtrlID(hwnd);
    SendMessage(GetParent(hwnd), WM_COMMAND, static_cast<WPARAM>(id), MAKELPARAM(id, code));
}

bool in_corner(HWND hwnd, int y) {
    return is_vertical(hwnd) && lmw_rulers_are_shown() && y < LMW_RULER_STRIP;
}

// The release of a drag out of the corner: the zero point lands where the
// pointer is, measured from the rulers' starts.
void corner_released(HWND hwnd, int x, int y) {
    POINT p{x, y};
    // The pointer is relative to the left ruler, so it passes through screen coordinates to the
    // parent's before the strip is taken off both axes.
    ClientToScreen(hwnd, &p);
    ScreenToClient(GetParent(hwnd), &p);
    int dx = p.x - LMW_RULER_STRIP, dy = p.y - LMW_RULER_STRIP;
    if (dx <= 0 && dy <= 0)
        return; // released in the corner: nothing set
    // The origin is reported at 1200 units to 96 pixels at zoom factor 1, which makes 12.5 units a
    // pixel.
    double units_per_pixel = 1200.0 / (96.0 * lmw_view_zoom_factor());
    auto units = [&](int px) {
        long v = std::lround(std::max(0, px) * units_per_pixel);
        // Caps the value at what 16 bits hold: 2700 pixels would make 33750 and become 32767. An
        // axis still inside the strip reports 0.
        return static_cast<int16_t>(std::min(v, 32767L));
    };
    if (origin_proc)
        origin_proc(units(dx), units(dy));
}

void press(HWND hwnd, int x, int y) {
    // Cleared first, so a press that hits nothing leaves no drag for the moves and the release to
    // act on.
    drag = Drag{};
    if (in_corner(hwnd, y)) {
        drag.marker = CORNER;
    } else {
        int tab = 0;
        Marker marker = hit(hwnd, x, y, &tab);
        if (marker == NONE)
            return;
        drag.marker = marker;
        drag.tab = tab;
        // hit returns either NONE, handled above, or a marker that has a value, so value_of is not
        // null here.
        drag.before = *value_of(of(hwnd), marker, tab);
    }
    drag.ruler = is_vertical(hwnd) ? 1 : 0;
    // Capture brings the moves and the release here even when the pointer leaves the ruler; a
    // corner drag depends on it, as it ends outside.
    SetCapture(hwnd);
}

void release(HWND hwnd, int x, int y) {
    if (drag.marker == NONE)
        return;
    ReleaseCapture();
    // The record is cleared before the parent or the origin procedure is called, so whatever they
    // send back finds no drag in progress.
    Drag done = drag;
    drag = Drag{};
    if (done.marker == CORNER) {
        corner_released(hwnd, x, y);
        return;
    }
    int32_t *v = value_of(of(hwnd), done.marker, done.tab);
    if (v && *v != done.before)
        notify(hwnd, done.marker == TAB ? LMW_RN_TABS : done.marker == MARK ? LMW_RN_MARK : LMW_RN_INDENTS);
}

// Setters break out of the switch to reach the repaint; getters return directly. Set values are
// stored as given, since only dragging applies limits.
LRESULT message_ruler(HWND hwnd, UINT message, WPARAM word, LPARAM lparam) {
    Ruler &r = of(hwnd);
    int32_t value = static_cast<int32_t>(lparam);
    int index = static_cast<int>(word);
    switch (message) {
    // Keeps the zero, the unit and the flags for what is shown.
    case LMW_RM_CLEAR:
        r.ntabs = 0;
        r.width = r.left = r.right = r.first = 0;
        r.mark = 0;
        break;
    case LMW_RM_ADD_TAB:
        // Tabs past the limit are dropped and the sender gets 0 either way; LMW_RM_TAB_COUNT tells
        // how many were kept.
        if (r.ntabs < kMaxTabs)
            r.tabs[r.ntabs++] = Tab{value, static_cast<int16_t>(word)};
        break;
    case LMW_RM_TAB_COUNT:
        return r.ntabs;
    case LMW_RM_TAB_POS:
        // An index out of range gives 0, the same answer as a tab at 0, so the count has to bound
        // the index.
        return index >= 0 && index < r.ntabs ? r.tabs[index].pos : 0;
    case LMW_RM_TAB_KIND:
        return index >= 0 && index < r.ntabs ? r.tabs[index].kind : 0;
    case LMW_RM_INDENTS_ON:
        r.indents_on = word != 0;
        break;
    case LMW_RM_TABS_ON:
        r.tabs_on = word != 0;
        break;
    case LMW_RM_SET_ZERO:
        r.zero = value;
        break;
    case LMW_RM_GET_ZERO:
        return r.zero;
    case LMW_RM_SET_LEFT:
        r.left = value;
        break;
    case LMW_RM_GET_LEFT:
        return r.left;
    case LMW_RM_SET_RIGHT:
        r.right = value;
        break;
    case LMW_RM_GET_RIGHT:
        return r.right;
    case LMW_RM_SET_FIRST:
        r.first = value;
        break;
    case LMW_RM_GET_FIRST:
        return r.first;
    case LMW_RM_SET_WIDTH:
        r.width = value;
        break;
    case LMW_RM_GET_WIDTH:
        return r.width;
    case LMW_RM_SET_UNIT: {
        const LMWRULERUNIT *u = reinterpret_cast<const LMWRULERUNIT *>(lparam);
        // The unit is copied, and one without a positive length and subdivision count leaves the
        // old unit in force.
        if (u && u->length > 0 && u->subdivisions > 0)
            r.unit = *u;
        break;
    }
    case LMW_RM_SET_MARK:
        r.mark = value;
        break;
    case LMW_RM_GET_MARK:
        return r.mark;
    case LMW_RM_MARK_SHOWN:
        r.mark_shown = word != 0;
        break;
    default:
        return 0;
    }
    changed(hwnd);
    return 0;
}

} // namespace

LRESULT lmw_ruler_proc(HWND hwnd, UINT message, WPARAM word, LPARAM lparam) {
    // Read as signed, because a captured pointer left of or above the ruler has negative
    // coordinates.
    int x = static_cast<int16_t>(LOWORD(lparam)), y = static_cast<int16_t>(HIWORD(lparam));
    switch (message) {
    case WM_ERASEBKGND:
        // Claims the erasing as done, as paint fills the whole area itself; erasing first would
        // flicker.
        return 1;
    case WM_PAINT:
        paint(hwnd);
        return 0;
    case WM_LBUTTONDOWN:
        press(hwnd, x, y);
        return 0;
    case WM_MOUSEMOVE:
        // Moves over the other ruler are ignored, and a corner drag shows nothing until its
        // release.
        if (drag.marker != NONE && drag.marker != CORNER && drag.ruler == (is_vertical(hwnd) ? 1 : 0)) {
            drag.moved = true;
            follow(hwnd, x, y);
        }
        return 0;
    case WM_LBUTTONUP:
        release(hwnd, x, y);
        return 0;
    case WM_LBUTTONDBLCLK:
        // A double click in the corner puts the zero point back to 0, 0. Elsewhere only the top
        // ruler reacts, by asking its parent for the tab dialog.
        if (in_corner(hwnd, y)) {
            if (origin_proc)
                origin_proc(0, 0);
        } else if (!is_vertical(hwnd)) {
            notify(hwnd, LMW_RN_TAB_DIALOG);
        }
        return 0;
    default:
        // Relies on the ruler messages being numbered without gaps between these two; a new one
        // must lie inside the range to reach message_ruler.
        if (message >= LMW_RM_CLEAR && message <= LMW_RM_MARK_SHOWN)
            return message_ruler(hwnd, message, word, lparam);
        return DefWindowProc(hwnd, message, word, lparam);
    }
}

// Restores the starting values without asking for a repaint; the origin procedure stays
// registered.
void lmw_rulers_reset(void) {
    rulers[0] = Ruler{};
    rulers[1] = Ruler{};
    drag = Drag{};
}

extern "C" void lmw_bar_register(HWND bar, LMW_RULERORIGINPROC proc) {
    (void)bar;
    // One procedure serves both rulers: the latest registration replaces the former, and null ends
    // the reports.
    origin_proc = proc;
}
