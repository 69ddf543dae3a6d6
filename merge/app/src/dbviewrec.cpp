// The record display dialog (DBVIEW): one record of the viewer's view as
// two lists, names and values, stepped through or searched with the
// wildcard matcher; the viewer's grid follows the record shown.
#include "tlxapp/tlxviewer.h"

#include "tlx/collate.h"
#include "tlx/dbnav.h"
#include "tlx/messages.h"
#include "tlx/model.h"
#include "tlxui/tlxui.h"

#include "win/user.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Runs a modal-style record dialog over one grid's view. Opening it creates a record buffer set,
// kept in one shared state object, and fills two parallel list boxes where row n stands for field
// n. Stepping and searching move the view's current record, then refill the lists from the buffers
// and tell the grid to select the same row. Closing releases the buffers and clears the shared
// state. RecDispFill and RecDispSearch read the fields through that state, so it must be set up
// before they run.
enum { STATUS_TYPE_LABEL = 103, STATUS_TYPE_TEXT = 104, SEARCH_TEXT_SIZE = 256, FIRST_LINE_SIZE = 260 };

// The open dialog: the grid it was opened from and its own buffers.
struct RecDisp {
    VIEWERTABLE *grid = nullptr;
    // Opened in on_init and closed in end; the view's record holds a second pointer to it in
    // between.
    RECBUFSET *set = nullptr;
};
// There is one instance for the module, so two of these dialogs cannot be open at once without
// overwriting each other's state.
RecDisp rd;

// A negative count becomes 0 and a large one is capped, so loops and scroll ranges can use the
// result unchecked.
int16_t field_count(int16_t view) {
    return (int16_t)std::min<int>(VIEWER_MAX_COLUMNS, std::max<int>(0, DbViewFieldCount(view)));
}

// The display text of a field of the loaded record: a memo's first line.
std::string value_text(int16_t view, int16_t position) {
    if ((DbFieldType(view, position) & 0x0F) == 7) {
        char line[FIRST_LINE_SIZE];
        DbFieldFirstLine(line, position, rd.set);
        return line;
    }
    uint16_t type = 0, length = 0;
    const uint8_t *value = DbFieldText(position, rd.set, &type, &length);
    return DbFieldDisplayText(position, value, type, length);
}

// The low four bits of the field type pick a string from 1552 to 1567; type 7 gives string 1559.
void show_type(int16_t view, int16_t position) {
    if (!ui_shell.status_bar)
        return;
    char text[64];
    int base = DbFieldType(view, position) & 0x0F;
    SetDlgItemText(ui_shell.status_bar, STATUS_TYPE_TEXT, UiString((UINT)(1552 + base), text, sizeof text));
}

// Both lists and the scroll bar get the same clamped top, which keeps names beside their values.
// When all fields fit on one page the upper bound is 0, so callers may pass any number.
void set_top(HWND dialog, int top) {
    int16_t view = rd.grid ? rd.grid->view : 0;
    top = std::clamp(top, 0, std::max(0, field_count(view) - RD_LINES));
    SendDlgItemMessage(dialog, RD_NAMES, LB_SETTOPINDEX, (WPARAM)top, 0);
    SendDlgItemMessage(dialog, RD_VALUES, LB_SETTOPINDEX, (WPARAM)top, 0);
    SetScrollPos(GetDlgItem(dialog, RD_SCROLL), SB_CTL, top, TRUE);
}

// The grid selects the whole row of a position; found rows show as the
// fourth row from the top.
void grid_follow(HWND dialog, uint32_t position, bool fourth) {
    if (!rd.grid || position == 0)
        return;
    // Positions count from 1 and grid rows from 0. Position 10 is row 9, so top becomes 6 and the
    // row shows fourth. Raising the position to at least 4 first keeps the unsigned subtraction
    // from wrapping: position 2 gives top 0.
    if (fourth)
        rd.grid->top = (int32_t)std::max<uint32_t>(position, 4) - 4;
    SendMessage(GetParent(dialog), VIEWER_SELECT, (WPARAM)-1, (LPARAM)(position - 1));
}

// The result of the move is not used; the position is read back from the view instead. Passing -1
// twice keeps the selected line and the scroll position across records.
void step(HWND dialog, int16_t (*move)(int16_t)) {
    int16_t view = rd.grid->view;
    move(view);
    RecDispFill(dialog, -1, -1, view);
    grid_follow(dialog, DbCurrentPosition(view), false);
}

void search(HWND dialog, bool backward) {
    int16_t view = rd.grid->view;
    LRESULT line = SendDlgItemMessage(dialog, RD_VALUES, LB_GETCURSEL, 0, 0);
    // The selected line is the field to search; with no selection the first field is searched.
    int16_t position = line == LB_ERR ? 0 : (int16_t)line;
    char pattern[SEARCH_TEXT_SIZE] = {0};
    GetDlgItemText(dialog, RD_SEARCH_TEXT, pattern, sizeof pattern);
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    int16_t found = RecDispSearch(dialog, position, pattern, backward ? 1 : 0,
                                  IsDlgButtonChecked(dialog, RD_IGNORE_CASE) ? 1 : 0, view);
    SetCursor(old);
    if (!found)
        PubErrorBox(dialog, 1540, nullptr, MB_ICONINFORMATION);
    int16_t top = (int16_t)SendDlgItemMessage(dialog, RD_NAMES, LB_GETTOPINDEX, 0, 0);
    // The refill also runs after a failed search, which has put the view back on its starting
    // record.
    RecDispFill(dialog, position, top, view);
    grid_follow(dialog, DbCurrentPosition(view), true);
}

void on_scroll(HWND dialog, int code, int pos) {
    int top = (int)SendDlgItemMessage(dialog, RD_NAMES, LB_GETTOPINDEX, 0, 0);
    switch (code) {
    case SB_LINEUP:
        top--;
        break;
    case SB_LINEDOWN:
        top++;
        break;
    case SB_PAGEUP:
        top -= 10;
        break;
    case SB_PAGEDOWN:
        top += 10;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        top = pos;
        break;
    default:
        return;
    }
    set_top(dialog, top);
}

// LB_SETCURSEL sends no LBN_SELCHANGE, so mirroring the selection does not call this again for the
// other list.
void on_list_click(HWND dialog, int from) {
    LRESULT line = SendDlgItemMessage(dialog, from, LB_GETCURSEL, 0, 0);
    if (line == LB_ERR)
        return;
    int other = from == RD_NAMES ? RD_VALUES : RD_NAMES;
    SendDlgItemMessage(dialog, other, LB_SETCURSEL, (WPARAM)line, 0);
    int top = (int)SendDlgItemMessage(dialog, from, LB_GETTOPINDEX, 0, 0);
    set_top(dialog, top);
    show_type(rd.grid->view, (int16_t)line);
}

// Also used when opening the buffers fails, so each member is tested first. The view's pointer is
// cleared through rd.grid, which must happen before rd is reset.
void end(HWND dialog, int result) {
    if (rd.set)
        DbCloseRecBufs(rd.set);
    if (rd.grid)
        if (VIEWREC *v = ModelView(rd.grid->view))
            v->recbufs = nullptr;
    rd = RecDisp{};
    UiPopContext();
    EndDialog(dialog, result);
    if (ui_shell.status_bar) {
        EnableWindow(GetDlgItem(ui_shell.status_bar, STATUS_TYPE_LABEL), FALSE);
        SetDlgItemText(ui_shell.status_bar, STATUS_TYPE_TEXT, "");
    }
}

BOOL on_init(HWND dialog, VIEWERTABLE *grid) {
    if (!UiPushContext(dialog, "DBVIEW", RD_HELP_CONTEXT, 0)) {
        // No context was pushed here, so end, which pops one, must not be called.
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    rd = RecDisp{};
    rd.grid = grid;
    if (ui_shell.status_bar)
        EnableWindow(GetDlgItem(ui_shell.status_bar, STATUS_TYPE_LABEL), TRUE);
    int16_t view = grid->view;
    rd.set = DbOpenRecBufs(view);
    if (!rd.set) {
        end(dialog, IDCANCEL);
        return TRUE;
    }
    VIEWREC *v = ModelView(view);
    v->recbufs = rd.set;
    // A view that shows one table is named by the table's file.
    TABLEENTRY *t = ModelTable((int16_t)v->table);
    if (view == (int16_t)tlx_model.view_count - 1 && v->parent < 0 && t) {
        SetWindowText(dialog, t->file);
    } else {
        // The title takes the bare file name up to its first dot: view 3 on C:\DATA\CUST.DBF
        // becomes v3:CUST.
        char name[96];
        std::string file = t ? t->file : "";
        size_t cut = file.find_last_of("\\/:");
        if (cut != std::string::npos)
            file.erase(0, cut + 1);
        if (size_t dot = file.find('.'); dot != std::string::npos)
            file.erase(dot);
        snprintf(name, sizeof name, "v%d:%s", view, file.c_str());
        SetWindowText(dialog, name);
    }
    // The number of fields that do not fit on one page, which is also the highest top line.
    int range = field_count(view) - RD_LINES;
    HWND bar = GetDlgItem(dialog, RD_SCROLL);
    if (range <= 0) {
        ShowWindow(bar, SW_HIDE);
    } else {
        SetScrollRange(bar, SB_CTL, 0, range, FALSE);
        SetScrollPos(bar, SB_CTL, 0, TRUE);
    }
    // One less than the buffer, leaving room for the terminating null.
    SendDlgItemMessage(dialog, RD_SEARCH_TEXT, EM_LIMITTEXT, SEARCH_TEXT_SIZE - 1, 0);
    int16_t line = grid->cur_col >= 0 ? grid->cur_col : 0;
    RecDispFill(dialog, line, -1, view);
    CheckDlgButton(dialog, RD_IGNORE_CASE, 1);
    show_type(view, line);
    return TRUE;
}

} // namespace

extern "C" {

// A negative line or top means keep what the lists show now. With no buffers open the call does
// nothing.
void RecDispFill(HWND dialog, int16_t line, int16_t top, int16_t view) {
    if (!rd.set)
        return;
    uint32_t count = DbViewRecordCount(view);
    uint32_t position = DbCurrentPosition(view);
    // A view with records but no current one is moved to its first.
    if (position == 0 && count) {
        position = 1;
        DbGotoPosition(view, 1);
    }
    DbLoadCurrent(view, rd.set);
    char format[64], text[96];
    UiString(1538, format, sizeof format);
    snprintf(text, sizeof text, format, (unsigned long)position, (unsigned long)count);
    SetDlgItemText(dialog, RD_CAPTION, text);
    // Both must be read before the lists are emptied, since LB_RESETCONTENT loses them.
    if (line < 0)
        line = (int16_t)SendDlgItemMessage(dialog, RD_NAMES, LB_GETCURSEL, 0, 0);
    if (top < 0)
        top = (int16_t)SendDlgItemMessage(dialog, RD_NAMES, LB_GETTOPINDEX, 0, 0);
    HWND names = GetDlgItem(dialog, RD_NAMES), values = GetDlgItem(dialog, RD_VALUES);
    SendMessage(names, WM_SETREDRAW, FALSE, 0);
    SendMessage(values, WM_SETREDRAW, FALSE, 0);
    SendMessage(names, LB_RESETCONTENT, 0, 0);
    SendMessage(values, LB_RESETCONTENT, 0, 0);
    int16_t n = field_count(view);
    for (int16_t p = 0; p < n; p++) {
        SendMessage(names, LB_ADDSTRING, 0, (LPARAM)DbFieldDisplayName(view, p));
        std::string value = value_text(view, p);
        SendMessage(values, LB_ADDSTRING, 0, (LPARAM)value.c_str());
    }
    SendMessage(names, WM_SETREDRAW, TRUE, 0);
    SendMessage(values, WM_SETREDRAW, TRUE, 0);
    if (line >= 0) {
        SendMessage(names, LB_SETCURSEL, (WPARAM)line, 0);
        SendMessage(values, LB_SETCURSEL, (WPARAM)line, 0);
    }
    // Selecting a line can scroll a list, so the top is set afterwards.
    set_top(dialog, std::max<int>(0, top));
    InvalidateRect(names, nullptr, TRUE);
    InvalidateRect(values, nullptr, TRUE);
    // In an empty view position and count are both 0, so both flags hold and all six buttons are
    // disabled.
    bool first = position <= 1, last = position >= count;
    EnableWindow(GetDlgItem(dialog, RD_PREV), !first);
    EnableWindow(GetDlgItem(dialog, RD_FIRST), !first);
    EnableWindow(GetDlgItem(dialog, RD_BACKWARD), !first);
    EnableWindow(GetDlgItem(dialog, RD_NEXT), !last);
    EnableWindow(GetDlgItem(dialog, RD_LAST), !last);
    EnableWindow(GetDlgItem(dialog, RD_FORWARD), !last);
}

// Starts at the neighbour of the current record and does not wrap round. On a match the view and
// buffers stay on the found record and the result is 1.
int16_t RecDispSearch(HWND, int16_t position, const char *pattern, int16_t backward, int16_t ignore_case,
                      int16_t view) {
    uint32_t start = DbCurrentPosition(view);
    for (;;) {
        int16_t r = backward ? DbPrevRecord(view) : DbNextRecord(view);
        // A nonzero result ends the walk; the starting record is made current and loaded again.
        if (r != 0) {
            DbGotoPosition(view, start);
            DbLoadCurrent(view, rd.set);
            return 0;
        }
        DbLoadCurrent(view, rd.set);
        std::string value = value_text(view, position);
        // An empty pattern finds records whose field is empty; otherwise SelMatchPattern returns 0
        // for a match.
        if (!*pattern ? value.empty() : SelMatchPattern(value.c_str(), pattern, ignore_case) == 0)
            return 1;
    }
}

LRESULT ViewerRecordDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        return on_init(dialog, (VIEWERTABLE *)lp);
    case WM_VSCROLL:
        on_scroll(dialog, (int)wp, (int16_t)LOWORD(lp));
        return TRUE;
    case WM_COMMAND:
        switch (wp) {
        case RD_PREV:
            step(dialog, DbPrevRecord);
            return TRUE;
        case RD_NEXT:
            step(dialog, DbNextRecord);
            return TRUE;
        case RD_FIRST:
            step(dialog, DbFirstRecord);
            return TRUE;
        case RD_LAST:
            step(dialog, DbLastRecord);
            return TRUE;
        case RD_FORWARD:
        case RD_BACKWARD:
            search(dialog, wp == RD_BACKWARD);
            return TRUE;
        case RD_NAMES:
        case RD_VALUES:
            if (HIWORD(lp) == LBN_SELCHANGE)
                on_list_click(dialog, (int)wp);
            return TRUE;
        case RD_HELP:
            PubShowHelp(dialog, HELP_CONTEXT, RD_HELP_CONTEXT, nullptr);
            return TRUE;
        case IDOK:
        case IDCANCEL:
            end(dialog, (int)wp);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

} // extern "C"
