// Painting: update regions, WM_PAINT contexts, window frames; the default
// window procedure; system colours and metrics.
#include "gdi_internal.h"

#include <algorithm>
#include <cstring>

namespace win {

namespace {

// Indexed by the COLOR_ constants, 0 to 20. The same bound is written out in sys_color,
// brush_for_class, GetSysColorBrush and the size of g_sys_brushes, so a change of length must
// reach them all.
const COLORREF k_sys_colors[21] = {
    RGB(192, 192, 192), RGB(0, 128, 128),   RGB(0, 0, 128),     RGB(255, 255, 255), RGB(255, 255, 255),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
    RGB(192, 192, 192), RGB(192, 192, 192), RGB(192, 192, 192), RGB(0, 0, 128),     RGB(255, 255, 255),
    RGB(192, 192, 192), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(255, 255, 255)};

// Filled on demand by GetSysColorBrush; an entry stays null until its colour is first asked for,
// and is then shared by later callers.
HBRUSH g_sys_brushes[21];

// Right and bottom are exclusive, as in Win32. An empty or inverted rectangle adds nothing, which
// keeps negative sizes away from cairo.
void region_add_rect(cairo_region_t *r, const RECT &rc) {
    if (rc.right <= rc.left || rc.bottom <= rc.top)
        return;
    cairo_rectangle_int_t c{rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top};
    cairo_region_union_rectangle(r, &c);
}

// Adds to a window's update region, in client coordinates; a null region means the whole client
// area. Nothing is painted here: the region waits for paint_tree or BeginPaint. The call recurses
// into visible children whose pixels the parent shares, so one call can mark a whole subtree.
void invalidate(Wnd *w, const cairo_region_t *rgn_client, bool erase) {
    if (!w->update)
        w->update = cairo_region_create();
    RECT c = wnd_client_in_window(w);
    cairo_rectangle_int_t all{0, 0, c.right - c.left, c.bottom - c.top};
    // Works on a copy, because the region is clipped below and the caller still owns the one
    // passed in.
    cairo_region_t *add = rgn_client ? cairo_region_copy(rgn_client) : cairo_region_create_rectangle(&all);
    cairo_region_intersect_rectangle(add, &all);
    cairo_region_union(w->update, add);
    g_paint_maybe = true;
    // The flag is only ever raised here. A later call without erase does not cancel an earlier
    // request that is still waiting.
    if (erase && !cairo_region_is_empty(add))
        w->erase = true;
    // Children share the parent's pixels unless the parent clips them.
    if (!(w->style & WS_CLIPCHILDREN)) {
        for (Wnd *ch : w->children) {
            if (!(ch->style & WS_VISIBLE))
                continue;
            cairo_region_t *sub = cairo_region_copy(add);
            RECT cc = wnd_client_in_window(ch);
            // From the parent's client coordinates to the child's. With the child at (10, 20) and
            // its client area 4 pixels inside its window, the parent's point (30, 40) becomes (16,
            // 16).
            cairo_region_translate(sub, -(ch->rect.left + cc.left), -(ch->rect.top + cc.top));
            if (!cairo_region_is_empty(sub)) {
                // The child's frame shares the parent's pixels too.
                cairo_region_t *whole = cairo_region_copy(add);
                // The test uses the child's full window rectangle in the parent's coordinates, so
                // a change that touches only the child's frame still reaches it.
                cairo_rectangle_int_t wr{ch->rect.left, ch->rect.top, ch->rect.right - ch->rect.left,
                                         ch->rect.bottom - ch->rect.top};
                cairo_region_intersect_rectangle(whole, &wr);
                if (!cairo_region_is_empty(whole)) {
                    // The frame is marked even when only the client part was touched; the
                    // recursive call then cuts the region down to the child's client area.
                    ch->nc_pending = true;
                    invalidate(ch, sub, erase);
                }
                cairo_region_destroy(whole);
            }
            cairo_region_destroy(sub);
        }
    }
    cairo_region_destroy(add);
}

// Takes an area off the update region; null drops the region and the erase request altogether.
// Subtracting may leave an empty region object rather than null, so code that reads update has to
// test for both.
void validate(Wnd *w, const cairo_region_t *rgn_client) {
    if (!w->update)
        return;
    if (!rgn_client) {
        cairo_region_destroy(w->update);
        w->update = nullptr;
        w->erase = false;
        return;
    }
    cairo_region_subtract(w->update, rgn_client);
    if (cairo_region_is_empty(w->update))
        w->erase = false;
}

// Paints a window and then its descendants, synchronously. Any message sent here may destroy
// windows, so the pointer is looked up again from the handle after each one. A hidden window ends
// the walk for its whole subtree.
void paint_tree(Wnd *w) {
    if (!(w->style & WS_VISIBLE))
        return;
    HWND h = hwnd_of(w);
    // The frame gets its own message only when no client painting is due. Otherwise BeginPaint
    // sends WM_NCPAINT, and sending it here as well would draw the frame twice.
    if (w->nc_pending && (!w->update || cairo_region_is_empty(w->update))) {
        w->nc_pending = false;
        SendMessage(h, WM_NCPAINT, 1, 0);
    }
    if (!IsWindow(h))
        return;
    if (w->update && !cairo_region_is_empty(w->update)) {
        SendMessage(h, WM_PAINT, 0, 0);
        // Whatever is left after WM_PAINT is dropped, so a handler that does not call BeginPaint
        // is not asked again for the same area.
        if ((w = wnd_from(h)) && w->update) {
            cairo_region_destroy(w->update);
            w->update = nullptr;
            w->erase = false;
        }
    }
    if (!(w = wnd_from(h)))
        return;
    // Handles are collected first, since a paint handler can create or destroy children and so
    // change the list during the walk.
    std::vector<HWND> kids;
    for (Wnd *c : w->children)
        kids.push_back(hwnd_of(c));
    // Goes from the last child to the first, so the first child in the list is painted last and
    // ends up over its overlapping siblings.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if (Wnd *c = wnd_from(*it))
            paint_tree(c);
}

void fill_solid(HDC hdc, const RECT &r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(hdc, &r, b);
    DeleteObject(b);
}

// A Windows 3.x style push box: face, light top-left edge and dark bottom-right edge.
void draw_box(HDC hdc, const RECT &r) {
    fill_solid(hdc, r, sys_color(COLOR_BTNFACE));
    HBRUSH dark = CreateSolidBrush(sys_color(COLOR_BTNSHADOW));
    HBRUSH light = CreateSolidBrush(RGB(255, 255, 255));
    RECT e{r.left, r.bottom - 1, r.right, r.bottom};
    FillRect(hdc, &e, dark);
    e = {r.right - 1, r.top, r.right, r.bottom};
    FillRect(hdc, &e, dark);
    // The light edges stop one pixel short, which leaves the top-right and bottom-left corners to
    // the dark edges drawn before them.
    e = {r.left, r.top, r.right - 1, r.top + 1};
    FillRect(hdc, &e, light);
    e = {r.left, r.top, r.left + 1, r.bottom - 1};
    FillRect(hdc, &e, light);
    DeleteObject(dark);
    DeleteObject(light);
}

} // namespace

// Drawn in rows, as the system's glyphs are.
void draw_triangle(HDC hdc, const RECT &r, int dir, int base, COLORREF color) {
    // Centres the triangle in r. The direction is 0 up, 1 down, 2 left and anything else right;
    // base is the length of the longest row and is meant to be odd, since rows grow by two pixels.
    HBRUSH b = CreateSolidBrush(color);
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    // A base of 7 gives 4 rows, 1, 3, 5 and 7 pixels long. Pointing up around (10, 10) they lie at
    // y 8 to 11, and the last one covers x 7 to 13.
    int rows = (base + 1) / 2;
    for (int k = 0; k < rows; ++k) {
        int half = k; // row k is 2k+1 pixels long
        RECT ln;
        switch (dir) {
        case 0: // up: the point on top
            ln = {cx - half, cy - rows / 2 + k, cx + half + 1, cy - rows / 2 + k + 1};
            break;
        case 1: // down
            // Row 0 is still the point, so the rows are laid from the far end back towards the
            // base: y 12 up to 9 for the same centre and size.
            ln = {cx - half, cy + rows / 2 - k, cx + half + 1, cy + rows / 2 - k + 1};
            break;
        case 2: // left
            ln = {cx - rows / 2 + k, cy - half, cx - rows / 2 + k + 1, cy + half + 1};
            break;
        default: // right
            ln = {cx + rows / 2 - k, cy - half, cx + rows / 2 - k + 1, cy + half + 1};
            break;
        }
        FillRect(hdc, &ln, b);
    }
    DeleteObject(b);
}

// The one place where the geometry of a bar is worked out. Drawing, hit testing and dragging all
// use it, so they agree on where the thumb is. Offsets are measured along the bar from its start,
// not in the coordinates of r.
ScrollParts scroll_parts(const RECT &r, bool vertical, int pos, int mn, int mx) {
    ScrollParts p{};
    p.len = vertical ? r.bottom - r.top : r.right - r.left;
    p.thick = vertical ? r.right - r.left : r.bottom - r.top;
    // Arrows are square until the bar is too short for two of them; then they share its length.
    p.arrow = std::min(p.thick, p.len / 2);
    // This is the distance the thumb can travel, not the length of the shaft, because the thumb
    // itself takes up thick pixels. A bar 217 long and 17 thick has 217 - 34 - 17 = 166.
    p.track = p.len - 2 * p.arrow - p.thick;
    p.thumb = -1;
    // Without a range or room to move, thumb stays -1, which callers read as no thumb. In the bar
    // above, position 50 of 0 to 100 gives 17 + 50 * 166 / 100 = 100. The product is taken in 64
    // bits, as it can exceed an int.
    if (mx > mn && p.track > 0)
        p.thumb = p.arrow + (int)((int64_t)(std::clamp(pos, mn, mx) - mn) * p.track / (mx - mn));
    return p;
}

// Only the distance along the bar counts; a point beside it is still given a part, and one before
// its start counts as the first arrow. For a 217 by 17 bar with the thumb at 100: 0 to 16 is line
// up, 17 to 99 page up, 100 to 116 the thumb, 117 to 199 page down, and from 200 line down.
int scroll_part_at(const RECT &r, bool vertical, int pos, int mn, int mx, POINT pt) {
    ScrollParts p = scroll_parts(r, vertical, pos, mn, mx);
    int at = vertical ? pt.y - r.top : pt.x - r.left;
    if (at < p.arrow)
        return SB_LINEUP;
    if (at >= p.len - p.arrow)
        return SB_LINEDOWN;
    if (p.thumb < 0)
        return -1; // nothing to scroll: the shaft does nothing
    if (at < p.thumb)
        return SB_PAGEUP;
    if (at >= p.thumb + p.thick)
        return SB_PAGEDOWN;
    return SB_THUMBTRACK;
}

void draw_scrollbar(HDC hdc, const RECT &r, bool vertical, int pos, int mn, int mx, bool enabled) {
    fill_solid(hdc, r, sys_color(COLOR_SCROLLBAR));
    ScrollParts p = scroll_parts(r, vertical, pos, mn, mx);
    // A bar with no length or thickness has no parts to draw.
    if (p.arrow <= 0)
        return;
    RECT a = vertical ? RECT{r.left, r.top, r.right, r.top + p.arrow}
                      : RECT{r.left, r.top, r.left + p.arrow, r.bottom};
    RECT b = vertical ? RECT{r.left, r.bottom - p.arrow, r.right, r.bottom}
                      : RECT{r.right - p.arrow, r.top, r.right, r.bottom};
    // The arrows turn grey when the bar is disabled and also when the range is empty, as there is
    // nothing to scroll.
    COLORREF glyph = sys_color(enabled && mx > mn ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    int base = p.thick >= 15 ? 7 : 5;
    draw_box(hdc, a);
    draw_triangle(hdc, a, vertical ? 0 : 2, base, glyph);
    draw_box(hdc, b);
    draw_triangle(hdc, b, vertical ? 1 : 3, base, glyph);
    // The shaft's frame lines between the arrows, as the system draws them.
    HBRUSH frame = CreateSolidBrush(sys_color(COLOR_WINDOWFRAME));
    // Each line falls on the arrow box's edge nearest the shaft, so it must be drawn after the
    // boxes or they would cover it.
    RECT l1 = vertical ? RECT{a.left, a.bottom - 1, a.right, a.bottom}
                       : RECT{a.right - 1, a.top, a.right, a.bottom};
    RECT l2 = vertical ? RECT{b.left, b.top, b.right, b.top + 1} : RECT{b.left, b.top, b.left + 1, b.bottom};
    FillRect(hdc, &l1, frame);
    FillRect(hdc, &l2, frame);
    DeleteObject(frame);
    if (enabled && p.thumb >= 0) {
        RECT t = vertical ? RECT{r.left, r.top + p.thumb, r.right, r.top + p.thumb + p.thick}
                          : RECT{r.left + p.thumb, r.top, r.left + p.thumb + p.thick, r.bottom};
        draw_box(hdc, t);
    }
}

// The scroll bar's position under a point of the shaft, the thumb taken by grab pixels from its start.
static int scroll_pos_from(const RECT &r, bool vertical, int mn, int mx, POINT pt, int grab) {
    // The position passed in does not matter, since only arrow and track are used and neither
    // depends on it; mn is just a valid value.
    ScrollParts p = scroll_parts(r, vertical, mn, mn, mx);
    if (p.track <= 0 || mx <= mn)
        return mn;
    // Taking off grab and the first arrow gives the thumb's own offset in the track. The clamp
    // keeps a pointer dragged past either end at the first or last position.
    int at = (vertical ? pt.y - r.top : pt.x - r.left) - grab - p.arrow;
    at = std::clamp(at, 0, p.track);
    // The inverse of the thumb formula in scroll_parts, rounded to the nearest position by adding
    // half the track. With a track of 166 and a range of 0 to 100, offset 83 gives (8300 + 83) /
    // 166 = 50.
    return mn + (int)(((int64_t)at * (mx - mn) + p.track / 2) / p.track);
}

// Runs a press on a scroll bar from button down to button up in its own message loop, and returns
// only then. bar_owner holds the range, the capture and the repeat timer; notify receives the
// scroll messages, with ctl in the high word of lParam. screen_rect and start are in screen
// coordinates, like the message points they are compared with.
void scroll_track(HWND bar_owner, int bar, HWND notify, HWND ctl, RECT screen_rect, bool vertical,
                  POINT start) {
    if (!IsWindow(bar_owner) || !IsWindow(notify))
        return;
    UINT msg = vertical ? WM_VSCROLL : WM_HSCROLL;
    // The receiver is checked before each message because an earlier one may have destroyed it.
    // The position travels in a 16-bit word.
    auto send = [&](int code, int pos) {
        if (IsWindow(notify))
            SendMessage(notify, msg, (WPARAM)code, MAKELPARAM((WORD)pos, (WORD)(uintptr_t)ctl));
    };
    // Read again on each use, since the receiver usually moves the position, and may change the
    // range, while handling the messages.
    auto state = [&](int *pos, int *mn, int *mx) {
        *pos = GetScrollPos(bar_owner, bar);
        GetScrollRange(bar_owner, bar, mn, mx);
    };
    int pos, mn, mx;
    state(&pos, &mn, &mx);
    int code = scroll_part_at(screen_rect, vertical, pos, mn, mx, start);
    if (code < 0)
        return;
    const UINT k_repeat_timer = 0xFFF0;
    int grab = 0, last = pos;
    if (code == SB_THUMBTRACK) {
        ScrollParts p = scroll_parts(screen_rect, vertical, pos, mn, mx);
        // Remembers where inside the thumb it was taken; without this the thumb would jump so that
        // its start met the pointer.
        grab = (vertical ? start.y - screen_rect.top : start.x - screen_rect.left) - p.thumb;
    } else {
        // The first step comes at once with the press; the timer supplies the later ones.
        send(code, pos);
        // Held down, an arrow or the shaft repeats, after a pause.
        SetTimer(bar_owner, k_repeat_timer, 400, nullptr);
    }
    HWND old_capture = SetCapture(bar_owner);
    for (;;) {
        MSG m;
        if (!modal_get(&m))
            break;
        if (m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP)
            break;
        if (m.message == WM_MOUSEMOVE || m.message == WM_NCMOUSEMOVE) {
            if (code == SB_THUMBTRACK) {
                state(&pos, &mn, &mx);
                // Only a changed position is reported, so small movements within one step send
                // nothing.
                int to = scroll_pos_from(screen_rect, vertical, mn, mx, m.pt, grab);
                if (to != last) {
                    last = to;
                    send(SB_THUMBTRACK, to);
                }
            }
            continue;
        }
        if (m.message == WM_TIMER && m.hwnd == bar_owner && m.wParam == k_repeat_timer) {
            state(&pos, &mn, &mx);
            // Repeats only while the pointer is over the part first pressed. Paging therefore
            // stops by itself when the thumb arrives under the pointer, and resumes if the pointer
            // returns to that part.
            if (scroll_part_at(screen_rect, vertical, pos, mn, mx, g_cursor_pos) == code)
                send(code, pos);
            // Setting the same timer id again replaces its interval, so the first pause of 400 ms
            // is followed by steps every 50 ms.
            SetTimer(bar_owner, k_repeat_timer, 50, nullptr);
            continue;
        }
        // These ranges also contain the button-up, mouse-move messages handled above, so this test
        // has to come after them.
        if ((m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) ||
            (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ||
            (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCRBUTTONDBLCLK))
            continue; // other input waits for the button to come up: it is dropped
        // Everything else, painting included, is still delivered, so the window can show the
        // scrolled content while the button is held.
        DispatchMessage(&m);
        if (!IsWindow(bar_owner))
            return;
    }
    if (IsWindow(bar_owner))
        KillTimer(bar_owner, k_repeat_timer);
    ReleaseCapture();
    if (old_capture && IsWindow(old_capture))
        SetCapture(old_capture);
    // A drag ends with its final position before SB_ENDSCROLL, which closes every kind of press
    // that reaches this point.
    if (code == SB_THUMBTRACK)
        send(SB_THUMBPOSITION, last);
    send(SB_ENDSCROLL, last);
}

// The screen rectangle of a window's own scroll bar (SB_VERT or SB_HORZ).
static RECT nc_scroll_rect(Wnd *w, int bar) {
    POINT wo;
    wnd_screen_origin(w, &wo, nullptr);
    RECT c = wnd_client_in_window(w);
    // Strips 17 pixels wide just outside the client area. They must match the ones draw_frame
    // paints, or presses would be measured against the wrong place.
    RECT r = bar == SB_VERT ? RECT{c.right, c.top, c.right + 17, c.bottom}
                            : RECT{c.left, c.bottom, c.right, c.bottom + 17};
    OffsetRect(&r, wo.x, wo.y);
    return r;
}

// An index outside the table gives 0, which is black.
COLORREF sys_color(int index) {
    return index >= 0 && index <= 20 ? k_sys_colors[index] : 0;
}

// A class background may hold a colour index plus one in place of a handle. Values 1 to 21 are
// read that way, so COLOR_WINDOW + 1, which is 6, yields the brush for index 5. Null and real
// handles pass through unchanged.
HBRUSH brush_for_class(HBRUSH b) {
    uintptr_t v = (uintptr_t)b;
    if (v >= 1 && v <= 21)
        return GetSysColorBrush((int)v - 1);
    return b;
}

// Paints everything outside the client area, in coordinates that start at the window's top-left
// corner: border, caption, menu bar, then scroll bars. The client area is clipped out first, so
// large fills can run across it without touching its content.
void draw_frame(Wnd *w) {
    if (!wnd_visible_chain(w))
        return;
    HDC hdc = GetWindowDC(hwnd_of(w));
    int ww = w->rect.right - w->rect.left, wh = w->rect.bottom - w->rect.top;
    RECT in = wnd_nc_insets(w);
    RECT client = wnd_client_in_window(w);
    // Everything but the client area.
    ExcludeClipRect(hdc, client.left, client.top, client.right, client.bottom);
    // The left inset serves as the border width on the other sides too, and as the top of the
    // caption.
    int b = in.left;
    if ((w->style & WS_CAPTION) == WS_CAPTION || (w->style & WS_THICKFRAME) || (w->style & WS_BORDER) ||
        (w->style & WS_DLGFRAME)) {
        // A wide border is made by filling the whole window rectangle; the parts drawn later cover
        // the inner area. A one-pixel border needs only the frame line.
        if (b > 1)
            fill_solid(hdc, RECT{0, 0, ww, wh},
                       sys_color(g_active == hwnd_of(w) ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER));
        HBRUSH frame = CreateSolidBrush(sys_color(COLOR_WINDOWFRAME));
        RECT r{0, 0, ww, wh};
        FrameRect(hdc, &r, frame);
        DeleteObject(frame);
    }
    int y = b;
    if ((w->style & WS_CAPTION) == WS_CAPTION) {
        // The caption is 19 pixels high with a thin border and 18 with a wide one. The same number
        // is the side of the square boxes in it.
        int ch = 19 - (b > 1 ? 1 : 0);
        // A child window's caption is shown as active whatever g_active holds; the border colour
        // above does not make that exception.
        bool active = g_active == hwnd_of(w) || (w->style & WS_CHILD);
        RECT cap{b, b, ww - b, b + ch};
        fill_solid(hdc, cap, sys_color(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        if (w->style & WS_SYSMENU) {
            RECT sm{b, b, b + ch, b + ch};
            draw_box(hdc, sm);
            RECT bar{sm.left + 4, sm.top + ch / 2 - 1, sm.right - 4, sm.top + ch / 2 + 1};
            fill_solid(hdc, bar, RGB(0, 0, 0));
        }
        // The right edge still free for a box. It moves left after the maximise box, so the
        // minimise box stands beside it, or at the edge when there is none.
        int right = ww - b;
        COLORREF glyph = sys_color(COLOR_BTNTEXT);
        if (w->style & WS_MAXIMIZEBOX) {
            // Maximise: a triangle up; once maximised, restore: up and down.
            RECT box{right - ch, b, right, b + ch};
            draw_box(hdc, box);
            if (w->maximized) {
                RECT up{box.left, box.top + 1, box.right, box.top + ch / 2};
                RECT down{box.left, box.top + ch / 2, box.right, box.bottom - 2};
                draw_triangle(hdc, up, 0, 7, glyph);
                draw_triangle(hdc, down, 1, 7, glyph);
            } else {
                draw_triangle(hdc, box, 0, 9, glyph);
            }
            right -= ch;
        }
        if (w->style & WS_MINIMIZEBOX) {
            RECT box{right - ch, b, right, b + ch};
            draw_box(hdc, box);
            draw_triangle(hdc, box, 1, 9, glyph);
        }
        HGDIOBJ old = SelectObject(hdc, GetStockObject(SYSTEM_FONT));
        int tw = gdi_text_width(hdc, w->title.c_str(), (int)w->title.size());
        TEXTMETRIC tm;
        GetTextMetrics(hdc, &tm);
        // The title is centred on the full window width, not on the space left between the boxes.
        gdi_draw_text_simple(hdc, (ww - tw) / 2, b + (ch - tm.tmHeight) / 2, w->title.c_str(),
                             sys_color(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        SelectObject(hdc, old);
        y = b + ch;
        RECT line{b, y, ww - b, y + 1};
        fill_solid(hdc, line, sys_color(COLOR_WINDOWFRAME));
        y += 1;
    }
    if (wnd_menu_bar_height(w)) {
        // The origin is moved so that the menu code can draw from (0, 0); it must be put back,
        // since the scroll bars below use window coordinates.
        SetViewportOrg(hdc, b, y);
        menu_draw_bar(w, hdc);
        SetViewportOrg(hdc, 0, 0);
    }
    bool enabled = !(w->style & WS_DISABLED);
    if (w->style & WS_VSCROLL)
        draw_scrollbar(hdc, RECT{client.right, client.top, client.right + 17, client.bottom}, true,
                       w->scroll_pos[1], w->scroll_min[1], w->scroll_max[1], enabled);
    if (w->style & WS_HSCROLL)
        draw_scrollbar(hdc, RECT{client.left, client.bottom, client.right, client.bottom + 17}, false,
                       w->scroll_pos[0], w->scroll_min[0], w->scroll_max[0], enabled);
    // With both bars present, neither covers the square where they meet, so it is filled
    // separately.
    if ((w->style & WS_VSCROLL) && (w->style & WS_HSCROLL))
        fill_solid(hdc, RECT{client.right, client.bottom, client.right + 17, client.bottom + 17},
                   sys_color(COLOR_BTNFACE));
    ReleaseDC(hwnd_of(w), hdc);
}

} // namespace win

using namespace win;

extern "C" {

DWORD GetSysColor(int index) {
    return sys_color(index);
}

// Returns the same brush for an index each time, made on the first request. An index outside 0 to
// 20 gives null.
HBRUSH GetSysColorBrush(int index) {
    if (index < 0 || index > 20)
        return nullptr;
    // The brush is marked as a stock object because it is shared: callers get the cached handle
    // itself, not one of their own.
    if (!g_sys_brushes[index]) {
        g_sys_brushes[index] = CreateSolidBrush(k_sys_colors[index]);
        ((GdiObj *)g_sys_brushes[index])->stock = true;
    }
    return g_sys_brushes[index];
}

// Fixed sizes of the drawn frame rather than values asked from the host; only the screen size
// varies. An index not listed gives 0.
int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
        return g_screen_w;
    case SM_CYSCREEN:
        return g_screen_h;
    case SM_CYFULLSCREEN:
        return g_screen_h - 20;
    // The 17 here is the same thickness that draw_frame and nc_scroll_rect write out as a number,
    // so the three have to change together.
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
        return 17;
    case SM_CYCAPTION:
        return 20;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CYMENU:
        return 18;
    case SM_MOUSEPRESENT:
        return 1;
    case SM_CXMIN:
        return 100;
    case SM_CYMIN:
        return 28;
    case SM_CXSIZE:
    case SM_CYSIZE:
        return 18;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
        return 4;
    default:
        return 0;
    }
}

UINT GetDoubleClickTime(void) {
    return 500;
}

// The low word is the system font's average character width and the high word its height. The old
// font is selected back before the context is released.
LONG GetDialogBaseUnits(void) {
    HDC hdc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(hdc, GetStockObject(SYSTEM_FONT));
    TEXTMETRIC tm{};
    GetTextMetrics(hdc, &tm);
    SelectObject(hdc, old);
    ReleaseDC(nullptr, hdc);
    return MAKELONG(tm.tmAveCharWidth, tm.tmHeight);
}

// A null window means every top-level window, frame included, and the rectangle is then ignored.
// Otherwise the rectangle is in client coordinates, and null stands for the whole client area.
void InvalidateRect(HWND hwnd, LPCRECT rect, BOOL erase) {
    if (!hwnd) {
        if (g_desktop)
            for (Wnd *t : g_desktop->children) {
                t->nc_pending = true;
                invalidate(t, nullptr, erase);
            }
        return;
    }
    Wnd *w = wnd_from(hwnd);
    if (!w)
        return;
    if (!rect) {
        invalidate(w, nullptr, erase);
        return;
    }
    cairo_region_t *r = cairo_region_create();
    // An empty rectangle leaves an empty region, not a null one, so it invalidates nothing instead
    // of everything.
    region_add_rect(r, *rect);
    invalidate(w, r, erase);
    cairo_region_destroy(r);
}

void ValidateRect(HWND hwnd, LPCRECT rect) {
    Wnd *w = wnd_from(hwnd);
    if (!w)
        return;
    if (!rect) {
        validate(w, nullptr);
        return;
    }
    cairo_region_t *r = cairo_region_create();
    region_add_rect(r, *rect);
    validate(w, r);
    cairo_region_destroy(r);
}

void InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
    Wnd *w = wnd_from(hwnd);
    if (!w)
        return;
    // When obj_as yields no region, null is passed on and the whole client area is invalidated.
    // ValidateRgn treats its handle the same way.
    Region *r = obj_as<Region>(rgn, GT_REGION);
    invalidate(w, r ? r->r : nullptr, erase);
}

void ValidateRgn(HWND hwnd, HRGN rgn) {
    Wnd *w = wnd_from(hwnd);
    if (!w)
        return;
    Region *r = obj_as<Region>(rgn, GT_REGION);
    validate(w, r ? r->r : nullptr);
}

// Reports the bounding box of the update region, which can be larger than the region itself, and
// leaves the region in place. The erase argument is not used.
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
    Wnd *w = wnd_from(hwnd);
    bool any = w && w->update && !cairo_region_is_empty(w->update);
    if (rect) {
        *rect = {0, 0, 0, 0};
        if (any) {
            cairo_rectangle_int_t e;
            cairo_region_get_extents(w->update, &e);
            *rect = {e.x, e.y, e.x + e.width, e.y + e.height};
        }
    }
    return any;
}

// Replaces the contents of the caller's region object while its handle stays the same. With
// nothing to update the caller gets an empty region and NULLREGION.
int GetUpdateRgn(HWND hwnd, HRGN rgn, BOOL) {
    Wnd *w = wnd_from(hwnd);
    Region *r = obj_as<Region>(rgn, GT_REGION);
    if (!w || !r)
        return ERROR;
    cairo_region_destroy(r->r);
    r->r = w->update ? cairo_region_copy(w->update) : cairo_region_create();
    int n = cairo_region_num_rectangles(r->r);
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Starts painting by taking over the update region: it becomes the context's clip, its bounding
// box goes to rcPaint, and the window is left with nothing pending. The order is frame, clip,
// background, then the caller's own drawing.
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
    Wnd *w = wnd_from(hwnd);
    if (!w || !ps)
        return nullptr;
    std::memset(ps, 0, sizeof *ps);
    if (w->nc_pending) {
        // Cleared before sending, so that painting started from within the handler does not send
        // WM_NCPAINT again.
        w->nc_pending = false;
        SendMessage(hwnd, WM_NCPAINT, 1, 0);
        // The frame handler may have destroyed the window, so the old pointer cannot be used
        // further.
        if (!(w = wnd_from(hwnd)))
            return nullptr;
    }
    // Ownership moves from the window to this function, which destroys the region below. Anything
    // invalidated from here on starts a new region. If nothing was pending, an empty region is
    // used as the clip.
    cairo_region_t *upd = w->update ? w->update : cairo_region_create();
    w->update = nullptr;
    bool erase = w->erase;
    w->erase = false;
    HDC hdc = dc_for_window(w, true);
    dc_set_paint_clip(hdc, upd);
    cairo_rectangle_int_t e;
    cairo_region_get_extents(upd, &e);
    ps->rcPaint = {e.x, e.y, e.x + e.width, e.y + e.height};
    cairo_region_destroy(upd);
    ps->hdc = hdc;
    ps->fErase = TRUE;
    // Sent after the clip is set, so the background is erased only inside the update region. A
    // nonzero answer means the handler did the erasing, and fErase becomes FALSE.
    if (erase)
        ps->fErase = SendMessage(hwnd, WM_ERASEBKGND, (WPARAM)hdc, 0) ? FALSE : TRUE;
    return hdc;
}

// Only gives the context back; BeginPaint has already emptied the update region.
void EndPaint(HWND, const PAINTSTRUCT *ps) {
    if (ps)
        dc_release(ps->hdc);
}

void UpdateWindow(HWND hwnd) {
    Wnd *w = wnd_from(hwnd);
    if (w)
        paint_tree(w);
}

// Copies the pixels and then invalidates what they left bare. The scrolled area is limited to
// clip, if given, and to the client area.
void ScrollWindow(HWND hwnd, int dx, int dy, LPCRECT scroll, LPCRECT clip) {
    Wnd *w = wnd_from(hwnd);
    if (!w)
        return;
    RECT cr;
    GetClientRect(hwnd, &cr);
    RECT area = scroll ? *scroll : cr;
    if (clip)
        IntersectRect(&area, &area, clip);
    IntersectRect(&area, &area, &cr);
    HDC hdc = GetDC(hwnd);
    // Moves the pixels of the area; what is uncovered is invalidated.
    BitBlt(hdc, area.left + dx, area.top + dy, area.right - area.left, area.bottom - area.top, hdc, area.left,
           area.top, SRCCOPY);
    ReleaseDC(hwnd, hdc);
    cairo_region_t *exposed = cairo_region_create();
    region_add_rect(exposed, area);
    RECT moved = area;
    OffsetRect(&moved, dx, dy);
    cairo_rectangle_int_t m{moved.left, moved.top, moved.right - moved.left, moved.bottom - moved.top};
    // What is exposed is the old area minus the place it moved to. Scrolling a 100 by 100 area by
    // dy = -10 lands it on rows -10 to 89, so rows 90 to 99 need painting.
    if (m.width > 0 && m.height > 0)
        cairo_region_subtract_rectangle(exposed, &m);
    // Parts still waiting for paint move along with the pixels. This must come before invalidate,
    // or the newly exposed strip would be shifted as well.
    if (w->update)
        cairo_region_translate(w->update, dx, dy);
    invalidate(w, exposed, true);
    cairo_region_destroy(exposed);
    // Children move only when the whole client area was asked for. Their rectangles are changed
    // directly, without messages.
    if (!scroll) {
        for (Wnd *c : w->children)
            OffsetRect(&c->rect, dx, dy);
    }
}

HDC GetDC(HWND hwnd) {
    if (!hwnd)
        return CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    Wnd *w = wnd_from(hwnd);
    return w ? dc_for_window(w, true) : nullptr;
}

HDC GetWindowDC(HWND hwnd) {
    if (!hwnd)
        return CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    Wnd *w = wnd_from(hwnd);
    return w ? dc_for_window(w, false) : nullptr;
}

int ReleaseDC(HWND, HDC hdc) {
    DC *dc = dc_from(hdc);
    if (!dc)
        return 0;
    // Contexts made for a null window by GetDC or GetWindowDC are information contexts and are
    // deleted here, while window contexts go back through dc_release.
    if (dc->kind == DC_INFO && !dc->own)
        DeleteDC(hdc);
    else
        dc_release(hdc);
    return 1;
}

// The brush goes through brush_for_class, so a colour index plus one works here as it does in a
// window class. Filling copies the brush and ignores the context's drawing mode.
int FillRect(HDC hdc, LPCRECT rect, HBRUSH brush) {
    DC *dc = dc_from(hdc);
    Brush *b = obj_as<Brush>(brush_for_class(brush), GT_BRUSH);
    if (!dc || !rect || !b)
        return 0;
    Target t;
    // A context with nothing to draw on counts as success, not as an error.
    if (!dc_target(dc, &t))
        return 1;
    // Both corners are converted to device units and then sorted, because a mapping may flip an
    // axis. The target's offsets are added last.
    POINT a = lp_to_dp(dc, rect->left, rect->top), c = lp_to_dp(dc, rect->right, rect->bottom);
    cairo_region_t *r = cairo_region_create();
    region_add_rect(r, RECT{std::min(a.x, c.x) + t.ox, std::min(a.y, c.y) + t.oy, std::max(a.x, c.x) + t.ox,
                            std::max(a.y, c.y) + t.oy});
    paint_region(dc, t, r, b, R2_COPYPEN);
    cairo_region_destroy(r);
    return 1;
}

// Draws the four edges one unit thick inside the rectangle. The corners are filled twice, which
// does no harm when copying. The result is that of the last edge.
int FrameRect(HDC hdc, LPCRECT rect, HBRUSH brush) {
    if (!rect)
        return 0;
    RECT e{rect->left, rect->top, rect->right, rect->top + 1};
    FillRect(hdc, &e, brush);
    e = {rect->left, rect->bottom - 1, rect->right, rect->bottom};
    FillRect(hdc, &e, brush);
    e = {rect->left, rect->top, rect->left + 1, rect->bottom};
    FillRect(hdc, &e, brush);
    e = {rect->right - 1, rect->top, rect->right, rect->bottom};
    return FillRect(hdc, &e, brush);
}

void InvertRect(HDC hdc, LPCRECT rect) {
    if (rect)
        PatBlt(hdc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, DSTINVERT);
}

void DrawFocusRect(HDC hdc, LPCRECT rect) {
    DC *dc = dc_from(hdc);
    if (!dc || !rect)
        return;
    // A dotted frame drawn with XOR, so that drawing it twice removes it.
    for (int x = rect->left; x < rect->right; x += 2) {
        PatBlt(hdc, x, rect->top, 1, 1, DSTINVERT);
        PatBlt(hdc, x, rect->bottom - 1, 1, 1, DSTINVERT);
    }
    // The sides start two pixels down and stop before the bottom row, so no corner dot is inverted
    // a second time and wiped out by the XOR.
    for (int y = rect->top + 2; y < rect->bottom - 1; y += 2) {
        PatBlt(hdc, rect->left, y, 1, 1, DSTINVERT);
        PatBlt(hdc, rect->right - 1, y, 1, 1, DSTINVERT);
    }
}

// Default handling for messages a window procedure passes on. A handle without a window gives 0.
// Several cases send messages or destroy windows, so w must not be used after such calls.
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Wnd *w = wnd_from(hwnd);
    if (!w)
        return 0;
    switch (msg) {
    case WM_NCCREATE: {
        const CREATESTRUCT *cs = (const CREATESTRUCT *)lParam;
        if (cs && cs->lpszName)
            w->title = cs->lpszName;
        return TRUE;
    }
    case WM_NCCALCSIZE:
        return 0;
    // The point is in screen coordinates. The client area is tested first, then the window's
    // bounds, then the frame parts; what remains inside the window is border.
    case WM_NCHITTEST: {
        POINT p = MAKEPOINT(lParam);
        POINT wo, co;
        wnd_screen_origin(w, &wo, &co);
        RECT c;
        GetClientRect(hwnd, &c);
        POINT rel{p.x - co.x, p.y - co.y};
        if (PtInRect(&c, rel))
            return HTCLIENT;
        int x = p.x - wo.x, y = p.y - wo.y;
        int ww = w->rect.right - w->rect.left, wh = w->rect.bottom - w->rect.top;
        if (x < 0 || y < 0 || x >= ww || y >= wh)
            return HTNOWHERE;
        RECT in = wnd_nc_insets(w);
        int mb = wnd_menu_bar_height(w);
        RECT cl = wnd_client_in_window(w);
        if (mb && y >= cl.top - mb && y < cl.top)
            return HTMENU;
        if ((w->style & WS_VSCROLL) && x >= cl.right && y >= cl.top && y < cl.bottom)
            return HTVSCROLL;
        if ((w->style & WS_HSCROLL) && y >= cl.bottom && x >= cl.left && x < cl.right)
            return HTHSCROLL;
        // Uses the left inset as the caption's top, as draw_frame does, so the two have to stay in
        // step.
        if ((w->style & WS_CAPTION) == WS_CAPTION && y >= in.left && y < in.left + 19) {
            if ((w->style & WS_SYSMENU) && x < in.left + 19)
                return HTSYSMENU;
            return HTCAPTION;
        }
        return HTBORDER;
    }
    case WM_NCPAINT:
        draw_frame(w);
        return 0;
    // The colours come from g_active and not from wParam, so g_active must already be up to date
    // when this message arrives.
    case WM_NCACTIVATE:
        draw_frame(w);
        return TRUE;
    // Returning 0 when the class has no brush tells BeginPaint that the background is still to be
    // erased.
    case WM_ERASEBKGND:
    case WM_ICONERASEBKGND: {
        HBRUSH b = brush_for_class(w->cls ? w->cls->wc.hbrBackground : nullptr);
        if (!b)
            return 0;
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect((HDC)wParam, &r, b);
        return 1;
    }
    // An empty paint cycle still matters: BeginPaint clears the update region and sends the frame
    // and background messages.
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SETTEXT:
        w->title = lParam ? (const char *)lParam : "";
        if ((w->style & WS_CAPTION) == WS_CAPTION)
            draw_frame(w);
        return TRUE;
    case WM_GETTEXT: {
        char *out = (char *)lParam;
        int size = (int)wParam;
        if (!out || size <= 0)
            return 0;
        // The size counts the closing zero. A title of 10 characters and a size of 5 give 4
        // characters and a zero, and the result is 4.
        int n = (int)std::min(w->title.size(), (size_t)size - 1);
        std::memcpy(out, w->title.data(), (size_t)n);
        out[n] = 0;
        return n;
    }
    case WM_GETTEXTLENGTH:
        return (LRESULT)w->title.size();
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(lParam) && !(w->style & WS_CHILD))
            SetFocus(hwnd);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits are for the system's own use, so they are masked off before comparing:
        // 0xF063 counts as 0xF060, SC_CLOSE.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            SendMessage(hwnd, WM_CLOSE, 0, 0);
            return 0;
        case SC_MINIMIZE:
            ShowWindow(hwnd, SW_MINIMIZE);
            return 0;
        case SC_MAXIMIZE:
            ShowWindow(hwnd, SW_SHOWMAXIMIZED);
            return 0;
        case SC_RESTORE:
            ShowWindow(hwnd, SW_RESTORE);
            return 0;
        case SC_KEYMENU:
            // Alt and a letter, Alt alone or F10: menu mode on the top-level
            // window's menu bar; Alt and the space bar: its system menu.
            if (lParam == ' ' && !(w->style & WS_CHILD))
                menu_system(w, true);
            else if (w->menu && !(w->style & WS_CHILD))
                menu_key(w, (int)(BYTE)lParam);
            else if (lParam)
                MessageBeep(0);
            return 0;
        default:
            return 0;
        }
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
        // Menus open only on a single press, while the scroll bars also take double clicks, so
        // quick clicks on an arrow each count.
        if (wParam == HTMENU && msg == WM_NCLBUTTONDOWN)
            menu_bar_click(w, MAKEPOINT(lParam));
        else if (wParam == HTSYSMENU && msg == WM_NCLBUTTONDOWN)
            menu_system(w, false);
        else if (wParam == HTVSCROLL || wParam == HTHSCROLL) {
            int bar = wParam == HTVSCROLL ? SB_VERT : SB_HORZ;
            // For its own bars the window is both owner and receiver, and the null control handle
            // marks them as such. The call lasts until the button is released.
            scroll_track(hwnd, bar, hwnd, nullptr, nc_scroll_rect(w, bar), bar == SB_VERT, MAKEPOINT(lParam));
        }
        return 0;
    case WM_SYSKEYDOWN:
        // Bit 29 of lParam says that Alt is down. The close is posted, so it runs later from the
        // queue and not inside this key message. For F10, bit 30 marks a key already down, which
        // keeps auto-repeat from starting the menu again.
        if (wParam == VK_F4 && (lParam & (1L << 29)))
            PostMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        else if (wParam == VK_F10 && !(lParam & (1L << 30)))
            SendMessage(wnd_is_top(w) ? hwnd : hwnd_of(wnd_top_level(w)), WM_SYSCOMMAND, SC_KEYMENU, 0);
        return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        // Alt pressed and released by itself starts the menu of the top-level window; the 0 in
        // lParam means that no letter came with it.
        if (wParam == VK_MENU && queue_alt_alone())
            SendMessage(wnd_is_top(w) ? hwnd : hwnd_of(wnd_top_level(w)), WM_SYSCOMMAND, SC_KEYMENU, 0);
        return 0;
    case WM_SYSCHAR:
        // Alt with a character passes the character along, so the menu code can look for a
        // matching item or the space bar.
        if (lParam & (1L << 29))
            SendMessage(wnd_is_top(w) ? hwnd : hwnd_of(wnd_top_level(w)), WM_SYSCOMMAND, SC_KEYMENU,
                        (LPARAM)wParam);
        return 0;
    case WM_CTLCOLOR: {
        SetBkColor((HDC)wParam, sys_color(COLOR_WINDOW));
        SetTextColor((HDC)wParam, sys_color(COLOR_WINDOWTEXT));
        // The brush is the shared one from GetSysColorBrush, so the receiver must not treat it as
        // its own.
        return (LRESULT)GetSysColorBrush(COLOR_WINDOW);
    }
    case WM_SETCURSOR:
        // Sets the class cursor only over the client area; FALSE tells the sender that no cursor
        // was set.
        if (LOWORD(lParam) == HTCLIENT && w->cls && w->cls->wc.hCursor) {
            SetCursor(w->cls->wc.hCursor);
            return TRUE;
        }
        return FALSE;
    case WM_MOUSEACTIVATE:
        return 1;
    case WM_QUERYENDSESSION:
    case WM_QUERYOPEN:
        return TRUE;
    case WM_CANCELMODE:
        // Capture is released only if this window holds it, so another window's capture is left
        // alone.
        if (g_capture == hwnd)
            ReleaseCapture();
        return 0;
    default:
        return 0;
    }
}

} // extern "C"
