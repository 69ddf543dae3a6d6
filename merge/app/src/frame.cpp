// The button frame of the eight work steps in the main window, and the
// shell services around it: splash and About through tlx_abox.dll, help,
// companion programs, the caption, the saved window rectangle, the join
// type and the check indicator of small owner-drawn buttons.
#include "tlxui/tlxui.h"

#include "dos/dos.h"
#include "qrn_qfs/qrn_qfs.h"
#include "win/windows.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Builds and serves a child dialog of owner-drawn buttons joined by drawn connectors, and turns
// their clicks into WM_COMMAND messages for the main window. BtnFrameCreate makes the dialog from
// a changed template, lays out its controls and grows the main window to fit; PubButtonsProc then
// answers its messages. Both work on ui_frame, which holds the pens, sizes, button handles,
// enabled flags and focused index. While ui_shell.splash is set, drawing and focus are held back
// until PubEndSplash clears it. PubRestoreWindowRect supplies the saved size that BtnFrameCreate
// compares with the size it needs.
UIFRAME ui_frame;

// The index is the control id minus FRAME_FIRST_BUTTON. It also selects ui_frame.enabled,
// ui_frame.buttons and the bitmap names P0N to P7N, so the order here must agree with those of the
// dialog resource.
const FRAMEBUTTON ui_frame_buttons[FRAME_BUTTONS] = {
    {4006, 10010, 1100}, {4008, 10011, 3300}, {4009, 10012, 3500}, {4010, 10013, 3700},
    {4011, 10014, 3400}, {4012, 10015, 2300}, {4013, 10016, 2100}, {4014, 10017, 3100},
};

namespace {

// Indexes into ui_frame.pens. The colour table under WM_INITDIALOG in PubButtonsProc must keep the
// same order.
enum { PEN_BLACK = 0, PEN_WHITE = 1, PEN_LIGHT = 2, PEN_DARK = 3 };
enum { BUTTON_SIZE = 68, CONNECTORS = 7 };

// Kinds of the connectors 152-158: 0 between the buttons of a column, 2
// from a column's bottom button to the next column's top button.
const int connector_kinds[CONNECTORS] = {0, 2, 0, 2, 0, 2, 0};

const char kSection[] = "LTLX4"; // string 784

// Gives an empty string when no hook is set. PubShowHelp and PubRunCompanion append a file name
// directly, so the hook's path has to end with a backslash; with_abox adds a missing one itself.
std::string program_dir() {
    const UIHOOKS *h = UiHooks();
    return h->program_dir ? h->program_dir() : "";
}

// LineTo leaves out the end point, so the pixel at x1, y1 stays as it was. BtnDrawFace relies on
// this to keep the corners free.
void draw_line(HDC dc, HPEN pen, int x0, int y0, int x1, int y1) {
    SelectObject(dc, pen);
    MoveTo(dc, x0, y0);
    LineTo(dc, x1, y1);
}

// The border pixels of a rectangle.
void outline(HDC dc, HPEN pen, const RECT &r) {
    // right and bottom lie one past the rectangle, hence the - 1. The last LineTo returns to the
    // starting pixel, which MoveTo and the first stroke have already covered, so the missing end
    // point leaves no gap.
    SelectObject(dc, pen);
    MoveTo(dc, r.left, r.top);
    LineTo(dc, r.right - 1, r.top);
    LineTo(dc, r.right - 1, r.bottom - 1);
    LineTo(dc, r.left, r.bottom - 1);
    LineTo(dc, r.left, r.top);
}

void shrink(RECT *r) {
    InflateRect(r, -1, -1);
}

// A polyline of points, pen changes between the runs.
struct Run {
    int pen;
    std::vector<POINT> points;
};

// The very first point is the one place where the pen is moved without drawing. A later run starts
// with a LineTo from the end of the run before, so the stroke that joins two runs has the pen of
// the second. In the short connector the white pen therefore also draws from 1,19 to 5,19.
void draw_runs(HDC dc, int ox, int oy, const std::vector<Run> &runs) {
    bool first = true;
    for (const Run &run : runs) {
        SelectObject(dc, ui_frame.pens[run.pen]);
        for (const POINT &p : run.points) {
            if (first)
                MoveTo(dc, ox + p.x, oy + p.y);
            else
                LineTo(dc, ox + p.x, oy + p.y);
            first = false;
        }
    }
}

void paint_connector(HDC dc, HWND frame, int index) {
    HWND c = GetDlgItem(frame, FRAME_FIRST_CONNECTOR + index);
    if (!c)
        return;
    RECT r;
    // The hidden control serves as a placeholder: its rectangle is still valid, and its top left
    // corner in frame coordinates becomes the origin for the point lists below.
    GetWindowRect(c, &r);
    POINT o{r.left, r.top};
    ScreenToClient(frame, &o);
    const int16_t *k = ui_frame.c;
    int c1 = k[0], c2 = k[1], c3 = k[2], c4 = k[3], c5 = k[4];
    // The long connector takes its x values from BtnFrameGeometry, because the gap between columns
    // grows with the pitch. At pitch 90 the first run goes 18,1 to 9,1, down to 9,91, left to 3,91
    // and ends at 3,95. The short connector has a fixed size and needs no such values.
    if (connector_kinds[index] == 0)
        draw_runs(dc, o.x, o.y,
                  {{PEN_DARK, {{4, 3}, {1, 3}, {1, 19}}},
                   {PEN_WHITE, {{5, 19}, {5, 2}}},
                   {PEN_DARK, {{0, 2}, {0, 20}}}});
    else
        draw_runs(dc, o.x, o.y,
                  {{PEN_DARK, {{c2, 1}, {c5, 1}, {c5, 91}, {3, 91}, {3, 95}}},
                   {PEN_WHITE, {{c4, 95}, {c4, 5}, {c1, 5}, {c1, 0}}},
                   {PEN_DARK, {{c3, 0}, {c3, 90}, {2, 90}, {2, 96}}}});
}

// Picks the normal bitmap PnN or the disabled one PnG, draws the face and puts the bitmap into the
// rectangle that BtnDrawFace leaves. Button 0 has no disabled form, whatever its flag says.
void draw_button(const DRAWITEMSTRUCT *item) {
    int n = (int)item->CtlID - FRAME_FIRST_BUTTON;
    if (n < 0 || n >= FRAME_BUTTONS)
        return;
    UINT state = item->itemState;
    char name[8];
    snprintf(name, sizeof name, "P%dN", n);
    if (n > 0 && !ui_frame.enabled[n]) {
        snprintf(name, sizeof name, "P%dG", n);
        // A disabled button keeps the focus bit alone, so it can show the focus but not the
        // pressed face.
        state &= ODS_FOCUS;
    }
    // Drawing is also where the focus is recorded: PubButtonsProc reads the index on WM_SETFOCUS
    // and PubRefreshState checks it when buttons go off. The help context and the hint line follow
    // the same button.
    if (state & ODS_FOCUS) {
        ui_dialogs.help_context = ui_frame_buttons[n].help_context;
        ui_frame.focused = (int16_t)n;
        if (ui_shell.help_bar)
            SendMessage(ui_shell.help_bar, WM_USER + 2, ui_frame_buttons[n].hint, 0);
    }
    HDC dc = item->hDC;
    // BtnDrawFace leaves one of the shared pens selected. RestoreDC takes it out again, which must
    // happen before WM_NCDESTROY deletes the pens, since a selected pen must not be deleted.
    int saved = SaveDC(dc);
    RECT r = item->rcItem;
    BtnDrawFace(dc, state, &r);
    if (HBITMAP bitmap = LoadBitmap(ui_shell.instance, name)) {
        GdiBlitBitmap(dc, &r, bitmap, 0);
        DeleteObject(bitmap);
    }
    RestoreDC(dc, saved);
}

void on_frame_private(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case UI_FRAME_CONTEXT:
        // A window in wp pushes a context, a zero wp pops one, so senders must pair the two. The
        // record in lp may be null; the context then has no name and help number 0.
        if (wp) {
            const UICONTEXTREC *rec = (const UICONTEXTREC *)lp;
            UiPushContext((HWND)wp, rec ? rec->name : nullptr, rec ? rec->help_context : 0, 1);
        } else {
            UiPopContext();
        }
        break;
    case UI_FRAME_DICTIONARIES:
        UiFillDictionaries((HWND)wp);
        break;
    case UI_FRAME_CHARSET: {
        // The table number stays -1 without a field palette and is 0 when the selected entry has
        // no usable number. Otherwise it is the one or two digits after the first letter, unless
        // that letter is v or c: an entry starting "f12" gives 12, one starting "f7" gives 7.
        int16_t table = -1;
        HWND pal = ui_dialogs.field_palette;
        if (pal && IsWindow(pal)) {
            char text[128] = {0};
            LRESULT at = SendDlgItemMessage(pal, 101, LB_GETCURSEL, 0, 0);
            // LB_GETTEXT takes no buffer size, so the length is asked first. An entry of 128
            // characters or more is not fetched; text stays empty and the table is 0.
            if (at != LB_ERR &&
                SendDlgItemMessage(pal, 101, LB_GETTEXTLEN, (WPARAM)at, 0) < (LRESULT)sizeof text)
                SendDlgItemMessage(pal, 101, LB_GETTEXT, (WPARAM)at, (LPARAM)text);
            table = 0;
            if (text[0] && text[0] != 'v' && text[0] != 'c' && isdigit((unsigned char)text[1])) {
                table = (int16_t)(text[1] - '0');
                if (isdigit((unsigned char)text[2]))
                    table = (int16_t)(table * 10 + (text[2] - '0'));
            }
        }
        if (UiHooks()->charset_controls)
            UiHooks()->charset_controls((HWND)wp, table, (const char *)lp);
        break;
    }
    case UI_FRAME_CHECKBOX:
        BtnDrawCheckBox((const DRAWITEMSTRUCT *)lp, (int16_t)wp);
        break;
    case UI_FRAME_EDITFOCUS:
        if (HIWORD(lp) == EN_SETFOCUS) {
            // wp and lp are those of the edit control's own WM_COMMAND, with the control's window
            // in the low word of lp and the notification in the high word. The dialog therefore
            // has to forward both unchanged.
            ui_frame.keypad_target = (HWND)(uintptr_t)LOWORD(lp);
            HWND k = ui_dialogs.keypad;
            // SW_SHOWNA shows the keypad without activating it, so the focus stays in the edit
            // field that has just received it.
            if (k && IsWindow(k) && !IsWindowVisible(k))
                ShowWindow(k, SW_SHOWNA);
        }
        break;
    case UI_FRAME_HELPCONTEXT:
        ui_dialogs.help_context = (uint32_t)lp;
        break;
    case UI_FRAME_HELP:
        PubShowHelp(ui_shell.main, HELP_CONTEXT, (DWORD)wp, (const char *)lp);
        break;
    }
}

} // namespace

extern "C" {

// Draws the border from the outside inwards and shrinks r as it goes; on return r is the area for
// the picture. The pens come from ui_frame, so WM_INITDIALOG must have created them, and the
// caller saves and restores the DC.
void BtnDrawFace(HDC dc, UINT state, RECT *r) {
    HPEN black = ui_frame.pens[PEN_BLACK], white = ui_frame.pens[PEN_WHITE];
    HPEN light = ui_frame.pens[PEN_LIGHT], dark = ui_frame.pens[PEN_DARK];
    // Each of the four lines stops short of the corners, so the four corner pixels keep the
    // background and the button looks rounded.
    draw_line(dc, black, r->left + 1, r->top, r->right - 1, r->top);
    draw_line(dc, black, r->right - 1, r->top + 1, r->right - 1, r->bottom - 1);
    draw_line(dc, black, r->right - 2, r->bottom - 1, r->left, r->bottom - 1);
    draw_line(dc, black, r->left, r->bottom - 2, r->left, r->top);
    shrink(r);
    bool focus = (state & ODS_FOCUS) != 0, pressed = (state & ODS_SELECTED) != 0;
    auto left_top = [&](HPEN pen) {
        SelectObject(dc, pen);
        MoveTo(dc, r->left, r->bottom - 1);
        LineTo(dc, r->left, r->top);
        LineTo(dc, r->right, r->top);
        r->left++;
        r->top++;
    };
    auto raised = [&] {
        GdiDraw3DEdge(dc, r, dark, white);
        shrink(r);
    };
    // The pressed face needs the focus bit as well; ODS_SELECTED alone falls through to the raised
    // face.
    if (focus && pressed) {
        outline(dc, black, *r);
        shrink(r);
        left_top(dark);
        outline(dc, light, *r);
        shrink(r);
        outline(dc, light, *r);
        shrink(r);
        left_top(light);
        // Left and top have moved in by 6 here, right and bottom by 4. Giving back 2 makes a 68
        // pixel button leave 6 to 66 for the picture: 60 pixels as with four plain shrinks, which
        // leave 4 to 64, but shifted by 2 to the right and down.
        r->right += 2;
        r->bottom += 2;
    } else if (focus) {
        outline(dc, black, *r);
        shrink(r);
        raised();
        raised();
    } else {
        raised();
        raised();
        outline(dc, light, *r);
        shrink(r);
    }
}

// Works out the layout from the label size alone, without touching windows. Odd sizes are rounded
// up to even so that the halves come out whole. Labels of 55 by 13 become 56 by 14: the pitch is
// 90, the width max(330, 342) = 342, the height 222, label_x 8 and button_x 2.
void BtnFrameGeometry(int w, int h, FRAMEGEOMETRY *g) {
    w += w & 1;
    h += h & 1;
    int p = std::max(w, 90);
    g->label_width = (int16_t)w;
    g->label_height = (int16_t)h;
    g->pitch = (int16_t)p;
    // Three pitches plus the last column and a margin of 2 on both sides. The lower bound 342 is
    // the same sum for a 68 pixel button at the smallest pitch, 3 * 90 + 68 + 4, and applies when
    // the labels are narrower than the buttons.
    g->width = (int16_t)std::max(3 * p + w + 4, 342);
    g->height = (int16_t)(4 * h + 166);
    // Whichever is narrower, label or button, is centred on the other, and the wider one starts at
    // 2.
    g->label_x = (int16_t)(w > 68 ? 2 : 2 + (68 - w) / 2);
    g->button_x = (int16_t)(w > 68 ? 2 + (w - 68) / 2 : 2);
    g->c[0] = (int16_t)(p - 71);
    g->c[1] = (int16_t)(p - 72);
    g->c[2] = (int16_t)((p - 74) / 2);
    g->c[3] = (int16_t)(g->c[2] + 5);
    g->c[4] = (int16_t)(g->c[2] + 1);
    g->c[5] = (int16_t)(g->c[2] + 4);
}

// Turns a dialog resource into a child window by rewriting the style and position in a copy of its
// template. Returns null when the resource is missing or shorter than 13 bytes, the size of the
// fixed part with style, item count and rectangle.
HWND UiCreateChildDialog(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC proc, BOOL hidden) {
    HRSRC res = FindResource(instance, name, RT_DIALOG);
    HGLOBAL handle = res ? LoadResource(instance, res) : nullptr;
    const uint8_t *bytes = handle ? (const uint8_t *)LockResource(handle) : nullptr;
    DWORD size = res ? SizeofResource(instance, res) : 0;
    if (!bytes || size < 13) {
        if (handle)
            FreeResource(handle);
        return nullptr;
    }
    // A copy is changed, the resource itself stays as it is.
    std::vector<uint8_t> copy(bytes, bytes + size);
    UnlockResource(handle);
    FreeResource(handle);
    // The style is stored low byte first. It is put together and written back byte by byte, so
    // neither alignment nor the byte order of the machine matters.
    DWORD style = (DWORD)copy[0] | (DWORD)copy[1] << 8 | (DWORD)copy[2] << 16 | (DWORD)copy[3] << 24;
    style &= ~(DWORD)(WS_POPUP | WS_MINIMIZE | WS_MAXIMIZE | WS_BORDER | WS_DLGFRAME | WS_SYSMENU |
                      WS_THICKFRAME | DS_MODALFRAME);
    if (hidden)
        style &= ~(DWORD)WS_VISIBLE;
    // The child paints around its controls, never over them.
    style |= WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    for (int i = 0; i < 4; i++)
        copy[(size_t)i] = (uint8_t)(style >> (8 * i));
    // Bytes 5 to 8 are x and y of the 16-bit template, after the 4 style bytes and the item count.
    // Zero puts the child at the parent's top left corner until the caller moves it.
    copy[5] = copy[6] = copy[7] = copy[8] = 0;
    return CreateDialogIndirect(instance, copy.data(), parent, proc);
}

// Measures the labels first_id to first_id + count - 1 with the font of a fresh DC and returns the
// largest width in pixels, 0 for a count of 0. Text past 31 characters is cut and does not count.
int UiWidestLabel(HWND dialog, int first_id, int count) {
    int w = 0;
    for (int id = first_id; id < first_id + count; id++) {
        HWND label = GetDlgItem(dialog, id);
        char text[32] = {0};
        GetWindowText(label, text, sizeof text);
        HDC dc = GetDC(label);
        DWORD ext = GetTextExtent(dc, text, (int)strlen(text));
        ReleaseDC(label, dc);
        w = std::max(w, (int)LOWORD(ext));
    }
    return w;
}

HWND BtnFrameCreate(LPCSTR name, DLGPROC proc) {
    HWND main = ui_shell.main;
    if (!main)
        return nullptr;
    // The main window may be resized further down, so a maximized one is restored first.
    if (IsZoomed(main))
        ShowWindow(main, SW_RESTORE);
    // The old frame has to be gone before the new one exists. Both use ui_frame.pens, and a later
    // WM_NCDESTROY of the old frame in PubButtonsProc would delete the pens the new one had just
    // created.
    if (ui_frame.window && IsWindow(ui_frame.window))
        DestroyWindow(ui_frame.window);
    ui_frame.window = nullptr;
    HWND frame = UiCreateChildDialog(ui_shell.instance, name, main, proc, FALSE);
    if (!frame)
        return nullptr;
    // The 16 labels are two lines for each of the eight buttons: ids n and n + 8 belong to button
    // n.
    ui_frame.window = frame;
    // The label width W: the widest label in the system font.
    int w = UiWidestLabel(frame, FRAME_FIRST_LABEL, 16);
    RECT lc{};
    GetClientRect(GetDlgItem(frame, FRAME_FIRST_LABEL), &lc);
    FRAMEGEOMETRY g;
    BtnFrameGeometry(w, lc.bottom, &g);
    UIFRAME &f = ui_frame;
    w = f.label_width = g.label_width;
    int h = f.label_height = g.label_height;
    int p = f.pitch = g.pitch;
    f.width = g.width;
    f.height = g.height;
    memcpy(f.c, g.c, sizeof f.c);
    int label_x = g.label_x, button_x = g.button_x;
    // Even buttons form the top row with their labels above, odd ones the bottom row with their
    // labels below. With h = 14 the top button covers y 32 to 100 and the bottom one 122 to 190;
    // its labels follow from 192 to 220, which with a margin of 2 gives the frame height of 222.
    for (int n = 0; n < FRAME_BUTTONS; n++) {
        int col = n / 2;
        int lx = label_x + col * p, bx = button_x + col * p;
        HWND button = GetDlgItem(frame, FRAME_FIRST_BUTTON + n);
        HWND first = GetDlgItem(frame, FRAME_FIRST_LABEL + n),
             second = GetDlgItem(frame, FRAME_FIRST_LABEL + 8 + n);
        if (n % 2 == 0) {
            MoveWindow(first, lx, 2, w, h, FALSE);
            MoveWindow(second, lx, 2 + h, w, h, FALSE);
            MoveWindow(button, bx, 2 * h + 4, BUTTON_SIZE, BUTTON_SIZE, FALSE);
        } else {
            MoveWindow(button, bx, 2 * h + 94, BUTTON_SIZE, BUTTON_SIZE, FALSE);
            MoveWindow(first, lx, 2 * h + 164, w, h, FALSE);
            MoveWindow(second, lx, 2 * h + 164 + h, w, h, FALSE);
        }
    }
    // x0 is the right edge of the current column's buttons. It advances by one pitch after a long
    // connector, so the order of connector_kinds drives the walk through the columns.
    int x0 = button_x + BUTTON_SIZE;
    for (int i = 0; i < CONNECTORS; i++) {
        HWND c = GetDlgItem(frame, FRAME_FIRST_CONNECTOR + i);
        // The connectors are drawn by the frame: their own windows stay hidden.
        ShowWindow(c, SW_HIDE);
        if (connector_kinds[i] == 0) {
            // The 22 pixel gap between the two buttons, 2h + 72 to 2h + 94, is filled exactly. The
            // left edge x0 - 37 centres the 6 pixel strip on the 68 pixel button.
            MoveWindow(c, x0 - 37, 2 * h + 72, 6, 22, FALSE);
        } else {
            MoveWindow(c, x0, 2 * h + 35, p - 68, 96, FALSE);
            x0 += p;
        }
    }
    // The main window holds the frame.
    // The non-client size from the window's style (a window made with no
    // size yet has no client area to measure it by).
    RECT wr, nc{0, 0, 0, 0};
    GetWindowRect(main, &wr);
    // An empty client rectangle grows by the borders, caption and menu alone, so the differences
    // below are the non-client width and height.
    AdjustWindowRect(&nc, (DWORD)GetWindowLong(main, GWL_STYLE), GetMenu(main) != nullptr);
    int ncw = nc.right - nc.left, nch = nc.bottom - nc.top;
    if (f.main_height == 0)
        f.main_height = 300;
    // The test uses the remembered size, not the actual one, and the window can only grow. A saved
    // size large enough for the frame moves nothing; without one, main_width is 0 and the window
    // gets the required width. The rectangle is read again afterwards because the height step
    // reuses its position and width.
    int need_w = std::max((int)f.width, 578) + ncw;
    if (f.main_width < need_w) {
        f.main_width = (int16_t)need_w;
        PubMoveOnScreen(main, wr.left, wr.top, f.main_width, wr.bottom - wr.top, TRUE);
        GetWindowRect(main, &wr);
    }
    int need_h = std::max((int)f.height, 312) + nch;
    if (f.main_height < need_h) {
        f.main_height = (int16_t)need_h;
        PubMoveOnScreen(main, wr.left, wr.top, wr.right - wr.left, f.main_height, TRUE);
    }
    return frame;
}

// Draws through GetDC, so the connectors come out whole and not cut to an update region. Their
// controls must stay hidden: the frame has WS_CLIPCHILDREN, and visible controls would mask the
// area they cover.
void BtnPaintConnectors(void) {
    HWND frame = ui_frame.window;
    if (!frame)
        return;
    HDC dc = GetDC(frame);
    int saved = SaveDC(dc);
    for (int i = 0; i < CONNECTORS; i++)
        paint_connector(dc, frame, i);
    RestoreDC(dc, saved);
    ReleaseDC(frame, dc);
}

// Base procedure of the frame dialog. TRUE means the message is dealt with; WM_INITDIALOG returns
// FALSE so that the dialog manager does not set the focus itself.
LRESULT PubButtonsProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG: {
        static const COLORREF colours[4] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(192, 192, 192),
                                            RGB(128, 128, 128)};
        for (int i = 0; i < 4; i++)
            ui_frame.pens[i] = CreatePen(PS_SOLID, 1, colours[i]);
        for (int n = 0; n < FRAME_BUTTONS; n++)
            ui_frame.buttons[n] = GetDlgItem(dialog, FRAME_FIRST_BUTTON + n);
        return FALSE;
    }
    case WM_SETFOCUS:
        // Focus given to the frame goes on to the button last drawn with the focus. The GetFocus
        // test avoids setting it again where it already is.
        if (!ui_shell.splash) {
            HWND b = ui_frame.buttons[ui_frame.focused];
            if (b && GetFocus() != b)
                SetFocus(b);
        }
        return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // The empty BeginPaint and EndPaint pair marks the frame as painted. Without it WM_PAINT
        // would keep coming, because drawing through GetDC does not validate the window.
        BeginPaint(dialog, &ps);
        EndPaint(dialog, &ps);
        if (!ui_shell.splash)
            BtnPaintConnectors();
        return TRUE;
    }
    case WM_CTLCOLOR: {
        HDC dc = (HDC)wp;
        SetBkMode(dc, TRANSPARENT);
        if (!ui_shell.background)
            return 0;
        // Resetting the brush makes the new origin count the next time it is selected, so a
        // patterned background starts at the control's corner. Without a background brush, 0
        // leaves the colours to the default handling.
        UnrealizeObject(ui_shell.background);
        SetBrushOrg(dc, 0, 0);
        return (LRESULT)ui_shell.background;
    }
    case WM_DRAWITEM:
        if (!ui_shell.splash)
            draw_button((const DRAWITEMSTRUCT *)lp);
        return TRUE;
    case WM_COMMAND: {
        int n = (int)LOWORD(wp) - FRAME_FIRST_BUTTON;
        // The high word of lp is the notification code and a click is 0; other notifications are
        // left alone.
        if (HIWORD(lp) != 0 || n < 0 || n >= FRAME_BUTTONS)
            return FALSE;
        // A click on a disabled button ends here without a command. The windows themselves stay
        // enabled, so this test is what blocks it.
        if (n > 0 && !ui_frame.enabled[n])
            return TRUE;
        SendMessage(ui_shell.main, WM_COMMAND, ui_frame_buttons[n].command, 0);
        return TRUE;
    }
    case WM_NCDESTROY:
        // By now the child windows are destroyed, so no button can still draw with these pens.
        // Clearing the handles keeps a second pass from deleting them twice.
        for (HPEN &p : ui_frame.pens) {
            if (p)
                DeleteObject(p);
            p = nullptr;
        }
        if (ui_frame.window == dialog)
            ui_frame.window = nullptr;
        return FALSE;
    }
    // The range test needs the UI_FRAME messages numbered without foreign ones between
    // UI_FRAME_CONTEXT and UI_FRAME_HELP.
    if (msg >= UI_FRAME_CONTEXT && msg <= UI_FRAME_HELP) {
        on_frame_private(msg, wp, lp);
        return TRUE;
    }
    return FALSE;
}

// Clears the enabled flags, lets the update_menus hook set them anew and redraws the buttons whose
// flag has changed. A flag the hook does not set stays off. Returns the hook's result, or 0
// without a hook.
int16_t PubRefreshState(void) {
    int16_t old[FRAME_BUTTONS];
    memcpy(old, ui_frame.enabled, sizeof old);
    memset(ui_frame.enabled, 0, sizeof ui_frame.enabled);
    int16_t r = UiHooks()->update_menus ? UiHooks()->update_menus() : 0;
    if (ui_frame.focused > 0 && !ui_frame.enabled[ui_frame.focused]) {
        // The focus itself goes with the index, or the next drawing would take it back.
        HWND was = ui_frame.buttons[ui_frame.focused];
        ui_frame.focused = 0;
        if (was && GetFocus() == was && ui_frame.buttons[0])
            SetFocus(ui_frame.buttons[0]);
    }
    for (int n = 0; n < FRAME_BUTTONS; n++)
        if (old[n] != ui_frame.enabled[n] && ui_frame.buttons[n]) {
            InvalidateRect(ui_frame.buttons[n], nullptr, FALSE);
            UpdateWindow(ui_frame.buttons[n]);
        }
    return r;
}

// Puts the status bar across the top and centres the frame in the rest. With height 400, bar 20
// and frame 222, y is (400 - 20 - 222) / 2 + 20 = 99, leaving 79 above and below. A window too
// small gives 0, so the frame starts at the left edge and right under the bar. During the splash
// the window is merely invalidated.
void BtnFrameCenter(HWND main, int width, int height) {
    int s = 0;
    if (!ui_shell.splash && ui_shell.status_bar) {
        RECT sb;
        GetWindowRect(ui_shell.status_bar, &sb);
        s = sb.bottom - sb.top;
    }
    int x = std::max((width - ui_frame.width) / 2, 0);
    int y = std::max((height - s - ui_frame.height) / 2, 0) + s;
    InvalidateRect(main, nullptr, TRUE);
    if (ui_shell.splash)
        return;
    if (ui_frame.window)
        MoveWindow(ui_frame.window, x, y, ui_frame.width, ui_frame.height, FALSE);
    if (ui_shell.status_bar)
        MoveWindow(ui_shell.status_bar, 0, 0, width, s, FALSE);
}

void PubPaintMain(HWND main) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(main, &ps);
    if (ui_shell.splash)
        PubShowSplash(main, dc);
    EndPaint(main, &ps);
}

void PubEndSplash(HWND main) {
    if (!ui_shell.splash)
        return;
    // The flag must fall first: BtnFrameCenter returns early while it is set, and the buttons and
    // connectors would not be drawn. It also makes a second call do nothing.
    ui_shell.splash = 0;
    HWND frame = ui_frame.window;
    if (frame && !IsIconic(frame)) {
        RECT cr;
        GetClientRect(main, &cr);
        BtnFrameCenter(main, cr.right, cr.bottom);
    }
    for (HWND w : {ui_shell.status_bar, ui_shell.help_bar, frame})
        if (w)
            ShowWindow(w, SW_SHOW);

    if (ui_frame.buttons[0])
        SetFocus(ui_frame.buttons[0]);
}

// Draws the CHECKBOX bitmap when the whole item is to be drawn and on is not 0. The result is 1 in
// either case, so it does not tell whether something was drawn.
int16_t BtnDrawCheckBox(const DRAWITEMSTRUCT *item, int16_t on) {
    if (!item || !(item->itemAction & ODA_DRAWENTIRE) || !on)
        return 1;
    HBITMAP bitmap = LoadBitmap(ui_shell.instance, "CHECKBOX");
    if (!bitmap)
        return 1;
    HDC dc = item->hDC;
    HWND parent = GetParent(item->hwndItem);
    // The parent is asked for its background brush as for a button. The brush belongs to the
    // parent and is not deleted here; a parent that returns none gets light grey.
    HBRUSH brush = (HBRUSH)SendMessage(parent, WM_CTLCOLOR, (WPARAM)dc,
                                       MAKELPARAM((WORD)(uintptr_t)item->hwndItem, CTLCOLOR_BTN));
    if (!brush)
        brush = (HBRUSH)GetStockObject(LTGRAY_BRUSH);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old_bitmap = SelectObject(mem, bitmap);
    HGDIOBJ old_brush = SelectObject(mem, brush);
    // Fills the bitmap's outer area, the region with the colour of its top left pixel, with the
    // background brush so that it blends into the dialog. The bitmap was loaded for this call, so
    // the change does not last.
    ExtFloodFill(mem, 0, 0, GetPixel(mem, 0, 0), FLOODFILLSURFACE);
    SelectObject(mem, old_brush);
    // A bitmap can be selected into one DC at a time, so it has to leave mem before it is drawn
    // below.
    SelectObject(mem, old_bitmap);
    DeleteDC(mem);
    RECT r = item->rcItem;
    // One pixel larger on each side, so the frame line that Rectangle draws lies just outside the
    // item and the item itself gets the brush.
    InflateRect(&r, 1, 1);
    HGDIOBJ prev = SelectObject(dc, brush);
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    SelectObject(dc, prev);
    GdiDrawBitmap(dc, &item->rcItem, bitmap, 2, SRCCOPY);
    DeleteObject(bitmap);
    return 1;
}

// ---- Splash and About ----

} // extern "C"

namespace {

// Both types have to match the entries of the DLL exactly. The cast from FARPROC hides a wrong
// signature from the compiler.
typedef void (*FRONTPROC)(HWND window, HDC dc, LPCSTR name, int flag);
typedef void (*ABOUTPROC)(HINSTANCE instance, HWND owner, LPCSTR title, int16_t three_d);

// Runs an entry of tlx_abox.dll of the program directory, loaded by its
// full path; the current drive and directory are the program directory
// meanwhile and are given back afterwards.
template <typename Call> void with_abox(const char *entry, Call call) {
    char dir[DOS_MAXPATH + 16];
    snprintf(dir, sizeof dir, "%s", program_dir().c_str());
    if (!dir[0] || QfsNormalizeDir(dir) <= 0)
        return;
    int old_drive = dos_get_drive();
    char old_cwd[DOS_MAXPATH] = {0};
    // Has to be read before the drive changes, as it is the directory of the current drive that is
    // wanted.
    dos_get_cwd(0, old_cwd, sizeof old_cwd);
    if (isalpha((unsigned char)dir[0]) && dir[1] == ':')
        dos_set_drive(toupper((unsigned char)dir[0]) - 'A');
    dos_chdir(dir);
    std::string path = dir;
    if (path.back() != '\\')
        path += '\\';
    path += "tlx_abox.dll";
    HINSTANCE lib = LoadLibrary(path.c_str());
    // Values up to 32 are error codes of LoadLibrary, not modules. A missing DLL or entry is
    // passed over silently, and the directory is still set back.
    if ((uintptr_t)lib > 32) {
        if (FARPROC proc = GetProcAddress(lib, entry))
            call(proc);
        FreeLibrary(lib);
    }
    // Drive first, then directory: the path built below has a leading backslash but no drive
    // letter, so it applies to whichever drive is current.
    dos_set_drive(old_drive);
    char back[DOS_MAXPATH + 4];
    snprintf(back, sizeof back, "\\%s", old_cwd);
    dos_chdir(back);
}

} // namespace

extern "C" {

void PubShowSplash(HWND main, HDC dc) {
    with_abox("DisplayFrontBmp", [&](FARPROC p) { ((FRONTPROC)p)(main, dc, ui_shell.title, 1); });
}

void PubShowAbout(HWND owner) {
    with_abox("DisplayAboutBox",
              [&](FARPROC p) { ((ABOUTPROC)p)(ui_shell.instance, owner, ui_shell.title, ui_shell.three_d); });
}

// Repaints the main window before the help program covers it. A null or empty file means the
// program's own help file.
BOOL PubShowHelp(HWND window, UINT command, DWORD context, const char *file) {
    if (ui_shell.main)
        UpdateWindow(ui_shell.main);
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    std::string path = program_dir();
    path += file && *file ? file : "LTLX4.HLP";
    return WinHelp(window, path.c_str(), command, context);
}

void UiQuoteArgument(const char *text, char *out, size_t size) {
    if (!size)
        return;
    if (strchr(text, ' ') || strchr(text, '\t'))
        snprintf(out, size, "\"%s\"", text);
    else
        snprintf(out, size, "%s", text);
}

int16_t PubRunCompanion(HWND owner, const char *command) {
    if (ui_shell.main)
        UpdateWindow(ui_shell.main);
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    // The program's own path is one word even when the directory holds a blank.
    std::string cmd = command;
    size_t cut = cmd.find(' ');
    std::string program = program_dir() + cmd.substr(0, cut);
    char quoted[DOS_MAXPATH + 8];
    UiQuoteArgument(program.c_str(), quoted, sizeof quoted);
    std::string line = quoted;
    if (cut != std::string::npos)
        line += cmd.substr(cut);
    UINT r = WinExec(line.c_str(), SW_SHOWNORMAL);
    SetCursor(old);
    if (r > 32)
        return 1;
    return PubExecError(owner, r, command);
}

// Returns 0 so that a caller can pass it on as its own failure result. The error code does not
// reach the message.
int16_t PubExecError(HWND owner, UINT, const char *command) {
    PubErrorBox(owner, UI_MSG_CANNOT_EXECUTE, command, MB_ICONHAND);
    return 0;
}

int16_t PubSetCaption(HWND main, const char *recipe) {
    char name[260];
    // The hook decides when there is one; otherwise a null or empty recipe counts as untitled. The
    // test for null below is still needed, because the hook may say titled while no path was
    // passed.
    bool untitled = UiHooks()->untitled ? UiHooks()->untitled() != 0 : (!recipe || !*recipe);
    if (untitled || !recipe) {
        UiString(14, name, sizeof name);
    } else {
        char dir[260];
        QfsSplitPath(recipe, dir, name);
        // Cuts at the first dot, so MAIL.V2.TXT shows as MAIL.
        if (char *dot = strchr(name, '.'))
            *dot = 0;
    }
    std::string caption = std::string(ui_shell.title) + " - " + name;
    SetWindowText(main, caption.c_str());
    return 1;
}

// Reads "[left,top,right,bottom]" and stops at the first part that does not fit; what was not read
// stays 0. "[10,20,650" gives 10, 20, 650, 0, and null or a text without the bracket gives four
// zeros.
void UiParseWindowRect(const char *text, RECT *rect) {
    LONG v[4] = {0, 0, 0, 0};
    const char *p = text;
    if (p && *p == '[') {
        p++;
        for (int i = 0; i < 4; i++) {
            bool negative = *p == '-';
            const char *q = p + (negative ? 1 : 0);
            if (!isdigit((unsigned char)*q))
                break;
            long n = 0;
            // The limit ends a number after at most six significant digits, so n cannot overflow.
            // A digit left over is not a comma and ends the parsing.
            while (isdigit((unsigned char)*q) && n < 100000)
                n = n * 10 + (*q++ - '0');
            v[i] = negative ? -n : n;
            p = q;
            if (i < 3) {
                if (*p != ',')
                    break;
                p++;
            }
        }
    }
    rect->left = v[0];
    rect->top = v[1];
    rect->right = v[2];
    rect->bottom = v[3];
}

// Fills rect and also sets the size BtnFrameCreate starts from: "[10,20,650,480]" gives 640 by
// 460. Without an entry both are 0, which BtnFrameCreate replaces by its minimum.
void PubRestoreWindowRect(RECT *rect) {
    char text[64] = {0};
    GetPrivateProfileString(kSection, "window", "", text, sizeof text, ui_ini_path);
    UiParseWindowRect(text, rect);
    ui_frame.main_width = (int16_t)(rect->right - rect->left);
    ui_frame.main_height = (int16_t)(rect->bottom - rect->top);
}

void PubSaveWindowRect(void) {
    HWND main = ui_shell.main;
    // The rectangle of an iconic window is that of the icon, so the last saved one is kept
    // instead.
    if (!main || IsIconic(main))
        return;
    RECT r;
    GetWindowRect(main, &r);
    char text[64];
    snprintf(text, sizeof text, "[%d,%d,%d,%d]", (int)r.left, (int)r.top, (int)r.right, (int)r.bottom);
    WritePrivateProfileString(kSection, "window", text, ui_ini_path);
}

int16_t PubReadJoinType(void) {
    return GetPrivateProfileInt("prefs", "jointype", 0, ui_ini_path) != 0 ? 1 : 0;
}

// Shifts the window left or up when it would pass the right or bottom edge: on a 640 pixel screen,
// x 100 with width 600 becomes 40. A window larger than the screen keeps its position in that
// direction, and a negative x or y is left alone.
void PubMoveOnScreen(HWND window, int x, int y, int width, int height, BOOL repaint) {
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    if (sw >= width && x + width > sw)
        x = sw - width;
    if (sh >= height && y + height > sh)
        y = sh - height;
    MoveWindow(window, x, y, width, height, repaint);
}

} // extern "C"
