// The database viewer window (class DBVIEWER): a modal dialog framing one
// grid with a bar on top (the current column's type and length and the
// viewer's buttons) and a help bar at the bottom; it opens where the last
// viewer was closed. Also the Field Contents dialog of memo fields.
#include "tlxapp/tlxviewer.h"

#include "sbarkit/sbarkit.h"
#include "tlx/dbnav.h"
#include "tlx/model.h"
#include "tlxui/tlxui.h"

#include "win/gdi.h"
#include "win/user.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// is_viewer compares a window's class name with this text, so registering the class and
// recognising a viewer depend on the same spelling.
const char kViewerClass[] = "DBVIEWER";
const char kGridClass[] = "DBVIEWERTABLE";

// The block a memo is read into: 16,384 bytes and the NUL.
enum { MEMO_BLOCK = 16385 };

// Window words of the viewer after the dialog's own.
enum { VW_GRID = 0, VW_BAR = 1, VW_BAR_HEIGHT = 2, VW_HELP = 3, VW_WORDS = 4 };

// The request of the viewer about to open.
struct ViewerRequest {
    int16_t view = 0;
    const char *title = nullptr;
    const char *index_file = nullptr;
};
// Global because the dialog is started with a zero parameter. ViewerOpen fills it and on_init
// reads it while UiRunModalParam is running. The two strings are borrowed pointers and must stay
// valid until then.
ViewerRequest request;

// The bar's bitmaps, loaded with the first viewer and deleted with the last.
struct BarBitmaps {
    // Counts open viewers, since a viewer opened from another one uses the same bitmaps.
    int users = 0;
    HBITMAP compress = nullptr, expand = nullptr, view = nullptr, view_grey = nullptr, search = nullptr,
            close_all = nullptr, close = nullptr;
};
BarBitmaps bar_bitmaps;

// Each slot is one LPARAM wide and lies behind the bytes the dialog manager uses. With 8-byte
// words VW_HELP (3) is at DLGWINDOWEXTRA + 24. A slot reads as zero until set_word fills it.
LPARAM word(HWND viewer, int which) {
    return GetWindowLongPtr(viewer, DLGWINDOWEXTRA + which * (int)sizeof(LPARAM));
}

void set_word(HWND viewer, int which, LPARAM value) {
    SetWindowLongPtr(viewer, DLGWINDOWEXTRA + which * (int)sizeof(LPARAM), value);
}

HWND grid_of(HWND viewer) {
    return (HWND)word(viewer, VW_GRID);
}

// False for a null window and when the class name cannot be read, so it can end a walk along owner
// windows.
bool is_viewer(HWND w) {
    char name[32] = {0};
    return w && GetClassName(w, name, sizeof name) && strcmp(name, kViewerClass) == 0;
}

// Builds the default caption: view 3 on "C:\data\orders.dbf" gives "v3:orders". The folder goes
// first, so a dot in a folder name does not cut the text short. A view without a record or table
// gives just "v3:".
std::string view_name(int16_t view) {
    VIEWREC *v = ModelView(view);
    TABLEENTRY *t = v ? ModelTable((int16_t)v->table) : nullptr;
    std::string file = t ? t->file : "";
    size_t cut = file.find_last_of("\\/:");
    if (cut != std::string::npos)
        file.erase(0, cut + 1);
    size_t dot = file.find('.');
    if (dot != std::string::npos)
        file.erase(dot);
    char text[96];
    snprintf(text, sizeof text, "v%d:%s", view, file.c_str());
    return text;
}

// Must run before the bar is created, because ViewerBarDlgProc hands these handles to the buttons
// while it initialises.
void bitmaps_acquire() {
    if (bar_bitmaps.users++)
        return;
    HINSTANCE inst = ui_shell.instance;
    bar_bitmaps.compress = LoadBitmap(inst, "SB_COMPR");
    bar_bitmaps.expand = LoadBitmap(inst, "SB_EXPAN");
    bar_bitmaps.view = LoadBitmap(inst, "SB_VIEW");
    bar_bitmaps.view_grey = LoadBitmap(inst, "SB_VIEW_G");
    bar_bitmaps.search = LoadBitmap(inst, "SB_SRCH");
    bar_bitmaps.close_all = LoadBitmap(inst, "SB_CLSAL");
    bar_bitmaps.close = LoadBitmap(inst, "SB_CLOSE");
}

void bitmaps_release() {
    if (--bar_bitmaps.users > 0)
        return;
    for (HBITMAP b : {bar_bitmaps.compress, bar_bitmaps.expand, bar_bitmaps.view, bar_bitmaps.view_grey,
                      bar_bitmaps.search, bar_bitmaps.close_all, bar_bitmaps.close})
        if (b)
            DeleteObject(b);
    // Clears the handles and the count together, so the next bitmaps_acquire loads everything
    // again instead of reusing deleted bitmaps.
    bar_bitmaps = BarBitmaps{};
}

// The command number identifies the button for its hint here and is what ViewerBarDlgProc switches
// on later.
void add_button(HWND buttons, UINT command, HBITMAP bitmap, UINT hint) {
    SendMessage(buttons, BB_ADDBUTTON, command, (LPARAM)bitmap);
    SendMessage(buttons, BB_SETHINT, command, hint);
}

// ---- The viewer window ----

void layout(HWND viewer, int width, int height) {
    // WM_SIZE can arrive before on_init has made the children; their words are then zero and each
    // part is skipped.
    HWND bar = (HWND)word(viewer, VW_BAR), help = (HWND)word(viewer, VW_HELP), grid = grid_of(viewer);
    int bar_height = (int)word(viewer, VW_BAR_HEIGHT);
    if (bar)
        MoveWindow(bar, 0, 0, width, bar_height, TRUE);
    int help_height = 0;
    if (help) {
        // The help bar is told the new size before it is asked for its height. With a client
        // height of 400, a bar of 30 and a help bar of 20, the grid gets 350 pixels starting at y
        // 30.
        SendMessage(help, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
        help_height = (int)SendMessage(help, WM_USER + 1, 0, 0);
    }
    if (grid)
        MoveWindow(grid, 0, bar_height, width, std::max(0, height - bar_height - help_height), TRUE);
}

// Sized to the whole grid, within the screen; or where the last viewer was.
void place(HWND viewer) {
    // An empty rectangle means there is no remembered position. show_memo relies on this: it swaps
    // in the grid's own rectangle, which starts as zeros, so a first nested viewer is sized to its
    // content.
    if (!IsRectEmpty(&tlx_viewer_rect)) {
        const RECT &r = tlx_viewer_rect;
        MoveWindow(viewer, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
        return;
    }
    RECT full{};
    SendMessage(grid_of(viewer), GRID_FULL_SIZE, 0, (LPARAM)&full);
    RECT window, client;
    GetWindowRect(viewer, &window);
    GetClientRect(viewer, &client);
    // What the frame adds around the client area: a window 408 wide with a client of 400 gives 8.
    int frame_x = (window.right - window.left) - client.right;
    int frame_y = (window.bottom - window.top) - client.bottom;
    HWND help = (HWND)word(viewer, VW_HELP);
    int help_height = help ? (int)SendMessage(help, WM_USER + 1, 0, 0) : 0;
    int width = full.right + frame_x;
    int height = full.bottom + frame_y + (int)word(viewer, VW_BAR_HEIGHT) + help_height;
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // A size beyond the screen is replaced by a fraction of it: on a 1024 by 768 screen the width
    // becomes 896 and the height 576. The top left corner stays where the dialog was created.
    if (width > sw)
        width = sw * 7 / 8;
    if (height > sh)
        height = sh * 3 / 4;
    MoveWindow(viewer, window.left, window.top, width, height, TRUE);
}

// The order matters: bitmaps before the bar that shows them, the help bar before the bar is told
// where its hints go, and the grid stored in its window word before place and layout ask for it.
BOOL on_init(HWND viewer) {
    GdiAcquirePens();
    bitmaps_acquire();
    HWND bar = SbarCreateBar(viewer, ui_shell.instance, "TABLESTATUSBAR", ViewerBarDlgProc, 0, 1);
    set_word(viewer, VW_BAR, (LPARAM)bar);
    if (bar) {
        RECT r;
        GetWindowRect(bar, &r);
        set_word(viewer, VW_BAR_HEIGHT, r.bottom - r.top);
    }
    HWND help = HelpBarRegisterClass(viewer, VIEWER_HELP_BAR_ID);
    set_word(viewer, VW_HELP, (LPARAM)help);
    if (bar)
        SendDlgItemMessage(bar, VIEWER_BAR_ID, BB_SETHINTWINDOW, (WPARAM)help, 0);
    RECT client;
    GetClientRect(viewer, &client);
    int bar_height = (int)word(viewer, VW_BAR_HEIGHT);
    // CreateWindow's parameter already carries the view number, so the index file travels in this
    // global. The grid reads it in WM_CREATE, which runs inside CreateWindow, and it can be
    // cleared right afterwards.
    tlx_viewer_index_file = request.index_file;
    HWND grid =
        CreateWindow(kGridClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_HSCROLL | WS_VSCROLL, 0,
                     bar_height, client.right, std::max<int>(1, client.bottom - bar_height), viewer,
                     (HMENU)(uintptr_t)VIEWER_GRID_ID, ui_shell.instance, (LPVOID)(intptr_t)request.view);
    tlx_viewer_index_file = nullptr;
    // The grid refuses creation when its view cannot be opened or has no records. on_cancel does
    // not run on this path, so the pens and bitmaps are given back here, and the remembered window
    // position stays unchanged.
    if (!grid) {
        GdiReleasePens();
        bitmaps_release();
        EndDialog(viewer, IDCANCEL);
        return FALSE;
    }
    set_word(viewer, VW_GRID, (LPARAM)grid);
    std::string caption = request.title ? request.title : view_name(request.view);
    SetWindowText(viewer, caption.c_str());
    // The grid told its first selection before the viewer knew it.
    SendMessage(viewer, WM_COMMAND, VIEWER_GRID_ID, MAKELPARAM(0, GRID_COLUMN_CHANGED));
    // Placing needs the grid, which is asked for its full size. The explicit layout afterwards
    // covers the case where the move leaves the size as it was and so brings no WM_SIZE.
    place(viewer);
    GetClientRect(viewer, &client);
    layout(viewer, client.right, client.bottom);
    SetFocus(grid);
    // FALSE keeps the dialog manager from moving the focus away from the grid.
    return FALSE;
}

// The grid's selection changed: the bar shows the current column.
void on_grid_notice(HWND viewer, int code) {
    HWND bar = (HWND)word(viewer, VW_BAR), grid = grid_of(viewer);
    if (!bar || !grid)
        return;
    int16_t col = (int16_t)SendMessage(grid, GRID_GET_COLUMN, 0, 0);
    // No single column is current when a whole row is selected, so there is no type or length to
    // show.
    if (col < 0) {
        SetDlgItemText(bar, VIEWER_TYPE_TEXT, "");
        SetDlgItemText(bar, VIEWER_LENGTH_TEXT, "");
        return;
    }
    LRESULT type = SendMessage(grid, GRID_COLUMN_TYPE, (WPARAM)col, 0);
    // The grid packs the base type into the low word and the field length into the high word.
    int base = LOWORD(type), length = HIWORD(type);
    // The button exists only with join type 1, the same condition under which ViewerBarDlgProc
    // adds it. Only sub-view columns, base type 0 with length 0, enable it.
    if (tlx_join_type == 1)
        SendDlgItemMessage(bar, VIEWER_BAR_ID, BB_SETSTATE, VB_SUBVIEW,
                           base == 0 && length == 0 ? BBS_ENABLED : BBS_DISABLED);
    if (code == GRID_COLUMN_CHANGED) {
        char text[64];
        // The type names are consecutive strings from 1552: base type 0 takes 1552 and base type 7
        // takes 1559.
        SetDlgItemText(bar, VIEWER_TYPE_TEXT, UiString((UINT)(1552 + base), text, sizeof text));
        snprintf(text, sizeof text, "%d", length);
        SetDlgItemText(bar, VIEWER_LENGTH_TEXT, text);
    }
}

// A maximised window is restored first, so that the rectangle kept for the next viewer is its
// normal size and not the whole screen.
void on_cancel(HWND viewer) {
    if (IsZoomed(viewer))
        ShowWindow(viewer, SW_RESTORE);
    GetWindowRect(viewer, &tlx_viewer_rect);
    GdiReleasePens();
    bitmaps_release();
    EndDialog(viewer, IDCANCEL);
}

// Handles nothing: ViewerWndProc, the procedure of the window class, gets the messages first, and
// DefDlgProc calls this one for the rest.
LRESULT viewer_dlg_proc(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

// ---- Field Contents ----

LRESULT memo_edit_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    WNDPROC old = (WNDPROC)GetProp(hwnd, "ViewerMemoOld");
    // Typed characters stop here and do not reach the edit control, while keys arriving as
    // WM_KEYDOWN, such as the arrows, still move the caret.
    if (msg == WM_CHAR)
        return 0;
    if (msg == WM_DESTROY) {
        // The old procedure was fetched above, before the property goes, so WM_DESTROY itself
        // still reaches it.
        RemoveProp(hwnd, "ViewerMemoOld");
        SetWindowLongPtr(hwnd, GWLP_WNDPROC, (LPARAM)old);
    }
    return old ? CallWindowProc(old, hwnd, msg, wp, lp) : DefWindowProc(hwnd, msg, wp, lp);
}

} // namespace

int32_t tlx_viewer_last_row = 0;
RECT tlx_viewer_rect = {0, 0, 0, 0};

extern "C" {

LRESULT ViewerWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        return on_init(hwnd);
    case WM_SIZE:
        // A minimised window reports no useful client size, so the children keep their places.
        if (wp == SIZE_RESTORED || wp == SIZE_MAXIMIZED)
            layout(hwnd, LOWORD(lp), HIWORD(lp));
        return 0;
    case WM_SETFOCUS:
        if (HWND grid = grid_of(hwnd))
            SetFocus(grid);
        return 0;
    case WM_SETCURSOR:
        if (HWND help = (HWND)word(hwnd, VW_HELP))
            SendMessage(help, WM_USER + 2, 0, 0);
        break;
    case WM_CLOSE:
        // The row is read now, while the grid still exists; the posted IDCANCEL then ends the
        // dialog through on_cancel.
        tlx_viewer_last_row = (int32_t)SendMessage(grid_of(hwnd), GRID_GET_ROW, 0, 0);
        PostMessage(hwnd, WM_COMMAND, IDCANCEL, 0);
        return 0;
    case WM_COMMAND:
        // The grid sends its id as the whole wParam and the notice code in the high word of
        // lParam.
        if (wp == VIEWER_GRID_ID) {
            on_grid_notice(hwnd, HIWORD(lp));
            return 0;
        }
        if (wp == IDCANCEL) {
            on_cancel(hwnd);
            return 0;
        }
        break;
    case VIEWER_SELECT:
        return SendMessage(grid_of(hwnd), GRID_SELECT, wp, lp);
    }
    return DefDlgProc(hwnd, msg, wp, lp);
}

LRESULT ViewerBarDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG: {
        HWND buttons = GetDlgItem(dialog, VIEWER_BAR_ID);
        add_button(buttons, VB_COMPRESS, bar_bitmaps.compress, 10003);
        add_button(buttons, VB_EXPAND, bar_bitmaps.expand, 10008);
        SendMessage(buttons, BB_ADDSEPARATOR, 0, 0);
        if (tlx_join_type == 1) {
            add_button(buttons, VB_SUBVIEW, bar_bitmaps.view, 10004);
            // Disabled until on_grid_notice finds a sub-view column selected.
            SendMessage(buttons, BB_SETSTATE, VB_SUBVIEW, BBS_DISABLED);
        }
        add_button(buttons, VB_SEARCH, bar_bitmaps.search, 10005);
        SendMessage(buttons, BB_ADDSEPARATOR, 0, 0);
        if (tlx_join_type == 1)
            add_button(buttons, VB_CLOSE_ALL, bar_bitmaps.close_all, 10007);
        add_button(buttons, VB_CLOSE, bar_bitmaps.close, 10006);
        SendMessage(buttons, BB_SETTARGET, (WPARAM)dialog, 0);
        return FALSE;
    }
    case WM_CTLCOLOR:
        return FALSE;
    case WM_COMMAND: {
        HWND viewer = GetParent(dialog);
        HWND grid = grid_of(viewer);
        VIEWERTABLE *t = ViewerTableState(grid);
        switch (wp) {
        case VB_COMPRESS:
            // Compressing twice would record the narrowed widths as the ones to restore.
            if (t && !t->compressed)
                SendMessage(grid, GRID_COMPRESS, 0, 0);
            return TRUE;
        case VB_EXPAND:
            if (t && t->compressed)
                SendMessage(grid, GRID_EXPAND, 0, 0);
            return TRUE;
        case VB_SUBVIEW:
            // Posted, so the button finishes its click before the modal dialog opens and starts
            // its own message loop.
            PostMessage(grid, GRID_SHOW_MEMO, 0, 0);
            return TRUE;
        case VB_SEARCH:
            PostMessage(grid, GRID_SHOW_RECORD, 0, 0);
            return TRUE;
        case VB_CLOSE:
            PostMessage(viewer, WM_CLOSE, 0, 0);
            return TRUE;
        // show_memo makes the viewer it runs in the owner of the nested one, so the owner chain
        // leads outwards until a window of another class ends it. Posting keeps the windows alive
        // during the walk.
        case VB_CLOSE_ALL:
            // This viewer, then every viewer it was opened from.
            for (HWND w = viewer; is_viewer(w); w = GetWindow(w, GW_OWNER))
                PostMessage(w, WM_CLOSE, 0, 0);
            return TRUE;
        }
        return FALSE;
    }
    }
    return FALSE;
}

LRESULT ViewerMemoDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG: {
        HWND edit = GetDlgItem(dialog, 101);
        // The property is set before the procedure is replaced, because memo_edit_proc looks it up
        // on its first message.
        SetProp(edit, "ViewerMemoOld", (HANDLE)GetWindowLongPtr(edit, GWLP_WNDPROC));
        SetWindowLongPtr(edit, GWLP_WNDPROC, (LPARAM)memo_edit_proc);
        auto *t = (VIEWERTABLE *)lp;
        char *block = (char *)calloc(MEMO_BLOCK, 1);
        if (block && t) {
            // Forces a fresh load: with loaded equal to the current row, ViewerLoadRow would
            // return without positioning the view.
            t->loaded = -1;
            ViewerLoadRow(t, t->cur_row);
            // The block holds the memo's first 16,384 bytes and the NUL.
            uint16_t n = DbFieldValue(MEMO_BLOCK, block, t->cur_col, t->set);
            block[n] = 0;
            SetWindowText(edit, block);
            // Posted so that it runs after the dialog has given the edit control the focus and
            // selected its text; the memo then shows with the caret at its start.
            PostMessage(edit, EM_SETSEL, 0, 0);
        }
        free(block);
        return TRUE;
    }
    case WM_COMMAND:
        if (wp == IDOK || wp == IDCANCEL) {
            EndDialog(dialog, (int)wp);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

// The result points into one static string and holds only until the next call.
const char *ViewerViewName(int16_t view) {
    static std::string name;
    name = view_name(view);
    return name.c_str();
}

// Can be called for every viewer: a class that is already registered is left alone.
BOOL ViewerRegisterClasses(HINSTANCE instance) {
    WNDCLASS wc{};
    if (!GetClassInfo(instance, kViewerClass, &wc)) {
        wc = WNDCLASS{};
        wc.style = CS_SAVEBITS;
        wc.lpfnWndProc = ViewerWndProc;
        // DefDlgProc keeps its own data in the first DLGWINDOWEXTRA bytes, so the viewer's words
        // are added behind them.
        wc.cbWndExtra = DLGWINDOWEXTRA + VW_WORDS * (int)sizeof(LPARAM);
        wc.hInstance = instance;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = kViewerClass;
        if (!RegisterClass(&wc))
            return FALSE;
    }
    if (!GetClassInfo(instance, kGridClass, &wc)) {
        wc = WNDCLASS{};
        wc.style = CS_SAVEBITS | CS_DBLCLKS;
        wc.lpfnWndProc = ViewerTableWndProc;
        // Room for one pointer, the grid's VIEWERTABLE.
        wc.cbWndExtra = (int)sizeof(LPARAM);
        wc.hInstance = instance;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = kGridClass;
        if (!RegisterClass(&wc))
            return FALSE;
    }
    return TRUE;
}

// Returns after the viewer has closed. A viewer can open another through the grid, so the outer
// request is kept on the stack and put back.
int16_t ViewerOpen(HWND owner, HINSTANCE instance, int16_t view, const char *title, const char *index_file) {
    ViewerRegisterClasses(instance);
    ViewerRequest kept = request;
    request.view = view;
    request.title = title;
    request.index_file = index_file;
    UiRunModalParam("DBVIEWER", owner, viewer_dlg_proc, 0);
    request = kept;
    return 1;
}

} // extern "C"
