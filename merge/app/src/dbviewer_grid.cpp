// The grid of the database viewer (class DBVIEWERTABLE): one row per record
// of a view, one column per view field, a header row of field names and a
// column of row numbers; selection of cells, rows and columns by keys and
// mouse, column resizing, compressing and expanding, and the memo,
// sub-view and record display opened from a cell.
#include "tlxapp/tlxviewer.h"

#include "tlx/dbnav.h"
#include "tlx/messages.h"
#include "tlx/model.h"
#include "tlxui/tlxui.h"

#include "win/gdi.h"
#include "win/user.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Drawing objects shared by every grid, made with the first and deleted
// with the last.
struct GridObjects {
    // Counts the grids in use; nested viewers have one each.
    int users = 0;
    HPEN black = nullptr, white = nullptr, shadow = nullptr, face_pen = nullptr;
    HBRUSH face = nullptr, dark = nullptr;
    HFONT bold = nullptr, normal = nullptr;
    // Each of these memory DCs holds its mark bitmap selected for as long as grids exist, and
    // paint_cell copies from them.
    HDC memo_dc = nullptr, subview_dc = nullptr;
    HBITMAP memo = nullptr, subview = nullptr, memo_old = nullptr, subview_old = nullptr;
    int normal_width = 1; // average character width of the value font
};
GridObjects objects;

// The marks are copied at this pixel size. BORDER_REACH is how far to either side of a column
// border the mouse still catches it.
enum { MARK_WIDTH = 20, MARK_HEIGHT = 10, BORDER_REACH = 4 };

// Rounds up to a multiple of 8: 41 becomes 48 and 48 stays 48. Meant for values from 0 up.
int16_t round8(int v) {
    return (int16_t)((v + 7) / 8 * 8);
}

// Puts the previous font back, so measuring leaves the DC as it was.
int text_width(HDC dc, HFONT font, const char *text, int n) {
    HGDIOBJ old = SelectObject(dc, font);
    SIZE s{};
    GetTextExtentPoint(dc, text, n, &s);
    SelectObject(dc, old);
    return s.cx;
}

// The window only supplies a DC for the fonts and bitmaps; the objects outlive it and serve later
// grids as well.
void objects_acquire(HWND hwnd) {
    if (objects.users++)
        return;
    HDC dc = GetDC(hwnd);
    // A two-colour display has no greys, so shadows turn black and cell faces white.
    bool two_colour = GetDeviceCaps(dc, NUMCOLORS) == 2;
    objects.black = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    objects.white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    objects.shadow = CreatePen(PS_SOLID, 1, two_colour ? RGB(0, 0, 0) : RGB(128, 128, 128));
    COLORREF face = two_colour ? RGB(255, 255, 255) : RGB(192, 192, 192);
    objects.face_pen = CreatePen(PS_SOLID, 1, face);
    objects.face = CreateSolidBrush(face);
    objects.dark = CreateSolidBrush(RGB(128, 128, 128));
    objects.bold = GdiCreateFont(dc, "Helv", 8, 700, 0, 0, 0);
    objects.normal = GdiCreateFont(dc, "Helv", 8, 400, 0, 0, 0);
    HGDIOBJ old = SelectObject(dc, objects.normal);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    // At least 1, because make_columns multiplies field lengths by it.
    objects.normal_width = std::max<int>(1, tm.tmAveCharWidth);
    SelectObject(dc, old);
    objects.memo = LoadBitmap(ui_shell.instance, "MEMO");
    objects.subview = LoadBitmap(ui_shell.instance, "SUBVIEW");
    objects.memo_dc = CreateCompatibleDC(dc);
    objects.subview_dc = CreateCompatibleDC(dc);
    // The DC's original bitmap is remembered because a bitmap cannot be deleted while selected;
    // objects_release selects the original back first.
    objects.memo_old = (HBITMAP)SelectObject(objects.memo_dc, objects.memo);
    objects.subview_old = (HBITMAP)SelectObject(objects.subview_dc, objects.subview);
    ReleaseDC(hwnd, dc);
}

void objects_release() {
    if (--objects.users > 0)
        return;
    SelectObject(objects.memo_dc, objects.memo_old);
    SelectObject(objects.subview_dc, objects.subview_old);
    DeleteDC(objects.memo_dc);
    DeleteDC(objects.subview_dc);
    for (HGDIOBJ o :
         {(HGDIOBJ)objects.black, (HGDIOBJ)objects.white, (HGDIOBJ)objects.shadow, (HGDIOBJ)objects.face_pen,
          (HGDIOBJ)objects.face, (HGDIOBJ)objects.dark, (HGDIOBJ)objects.bold, (HGDIOBJ)objects.normal,
          (HGDIOBJ)objects.memo, (HGDIOBJ)objects.subview})
        if (o)
            DeleteObject(o);
    // Resets the count as well as the handles, so that the next grid creates a full new set.
    objects = GridObjects{};
}

// A raised cell: face colour, white top and left, shadow bottom and right.
void raised_cell(HDC dc, int left, int top, int right, int bottom) {
    // Right and bottom lie just outside the cell, and LineTo leaves out its end point. For a cell
    // 0,0 to 10,8 the white runs from y 6 up to the corner and along to x 8, and the shadow takes
    // column 9 and row 7.
    RECT r{left, top, right, bottom};
    FillRect(dc, &r, objects.face);
    HGDIOBJ old = SelectObject(dc, objects.white);
    MoveToEx(dc, left, bottom - 2, nullptr);
    LineTo(dc, left, top);
    LineTo(dc, right - 1, top);
    SelectObject(dc, objects.shadow);
    MoveToEx(dc, right - 1, top, nullptr);
    LineTo(dc, right - 1, bottom - 1);
    LineTo(dc, left - 1, bottom - 1);
    SelectObject(dc, old);
}

// ---- Geometry ----

// The left offsets from the first visible column; the grid's extent.
void layout(VIEWERTABLE *t) {
    // Lefts count from the end of the row-number column. Widths 80, 64, 96 with first_col 1 give
    // -80, 0 and 64. This must run again after a change of a width, of first_col or of top, since
    // painting and hit testing use the results.
    int x = 0;
    for (int c = t->first_col - 1; c >= 0; c--) {
        x -= t->cols[c].width;
        // The offsets are 16-bit fields, so far columns are held at the limit instead of wrapping
        // round.
        t->cols[c].left = (int16_t)std::max(-32768, x);
    }
    x = 0;
    for (int c = t->first_col; c < t->col_count; c++) {
        t->cols[c].left = (int16_t)std::min(32767, x);
        x += t->cols[c].width;
    }
    t->grid_width = (int16_t)std::min(32767, t->rownum_width + x);
    // Counted in 64 bits from the top row down, since a long view times the row height may exceed
    // the field; the result is then capped.
    int64_t h = t->header_height + (int64_t)(t->count - (uint32_t)t->top) * t->row_height;
    t->grid_height = (int16_t)std::min<int64_t>(32767, h);
}

// Client x of a column. The row-number column does not scroll, so its width is added to each
// offset.
int col_left(const VIEWERTABLE *t, int c) {
    return t->rownum_width + t->cols[c].left;
}

int col_right(const VIEWERTABLE *t, int c) {
    return col_left(t, c) + t->cols[c].width;
}

// Client y of a row, above the header for rows scrolled off. With header and rows 16 high and top
// 10, row 12 starts at 48.
int row_top(const VIEWERTABLE *t, int32_t row) {
    return t->header_height + (row - t->top) * t->row_height;
}

// Rows wholly inside the client area.
int32_t page_rows(const VIEWERTABLE *t) {
    // At least 1, so that paging moves on even in a tiny window. A client height of 200 with
    // header and rows of 16 gives 184 / 16 = 11.
    RECT r;
    GetClientRect(t->hwnd, &r);
    return std::max<int32_t>(1, (r.bottom - t->header_height) / t->row_height);
}

// Gives -1 over the row numbers and to the right of the last column.
int32_t column_at(const VIEWERTABLE *t, int x) {
    for (int c = t->first_col; c < t->col_count; c++)
        if (x >= col_left(t, c) && x < col_right(t, c))
            return c;
    return -1;
}

void set_scroll(VIEWERTABLE *t) {
    SetScrollPos(t->hwnd, SB_HORZ, t->first_col, TRUE);
    // The vertical bar counts in steps of divisor rows, matching the range set in on_create.
    SetScrollPos(t->hwnd, SB_VERT, t->top / t->divisor, TRUE);
}

// Sent and not posted: the viewer asks for the current column during the call, so the new
// selection must be stored beforehand.
void notify(VIEWERTABLE *t, bool column, bool row) {
    HWND parent = GetParent(t->hwnd);
    if (column)
        SendMessage(parent, WM_COMMAND, VIEWER_GRID_ID, MAKELPARAM(0, GRID_COLUMN_CHANGED));
    if (row)
        SendMessage(parent, WM_COMMAND, VIEWER_GRID_ID, MAKELPARAM(0, GRID_ROW_CHANGED));
}

// Scrolls the selection into view.
void make_visible(VIEWERTABLE *t) {
    // A negative row or column means none is selected in that direction, and that direction does
    // not scroll. With 11 rows per page and top 10, selecting row 25 sets top to 15, so it becomes
    // the last whole row.
    if (t->cur_row >= 0) {
        int32_t rows = page_rows(t);
        if (t->cur_row < t->top)
            t->top = t->cur_row;
        else if (t->cur_row >= t->top + rows)
            t->top = t->cur_row - rows + 1;
    }
    if (t->cur_col >= 0) {
        RECT r;
        GetClientRect(t->hwnd, &r);
        if (t->cur_col < t->first_col)
            t->first_col = t->cur_col;
        layout(t);
        // Drops columns on the left until the selected one fits. It stops when that column is the
        // first, so one wider than the window shows from its left edge. Each step needs a new
        // layout because col_right depends on first_col.
        while (t->first_col < t->cur_col && col_right(t, t->cur_col) > r.right) {
            t->first_col++;
            layout(t);
        }
    }
    layout(t);
    set_scroll(t);
}

// A new selection: the grid repaints, shows it and tells its parent.
void select(VIEWERTABLE *t, int16_t col, int32_t row) {
    // Compared before the fields are overwritten, so the parent hears only about the part that
    // changed.
    bool col_changed = col != t->cur_col, row_changed = row != t->cur_row;
    t->cur_col = col;
    t->cur_row = row;
    make_visible(t);
    InvalidateRect(t->hwnd, nullptr, FALSE);
    notify(t, col_changed, row_changed);
}

// The full type word; callers mask it with 0x0F to get the base type.
uint16_t column_type(VIEWERTABLE *t, int c) {
    return DbFieldType(t->view, (int16_t)c);
}

// ---- Painting ----

void paint_header(VIEWERTABLE *t, HDC dc, const RECT &client) {
    RECT bar{0, 0, client.right, t->header_height};
    FillRect(dc, &bar, objects.face);
    raised_cell(dc, 0, 0, t->rownum_width, t->header_height);
    // The fonts and pens selected while painting are not put back here; paint saves the DC's own
    // and restores them at the end.
    SelectObject(dc, objects.bold);
    for (int c = t->first_col; c < t->col_count && col_left(t, c) < client.right; c++) {
        raised_cell(dc, col_left(t, c), 0, col_right(t, c), t->header_height);
        RECT r{col_left(t, c) + 1, 0, col_right(t, c) - 1, t->header_height};
        DrawText(dc, t->cols[c].name, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

void paint_cell(VIEWERTABLE *t, HDC dc, int c, int32_t row, int y) {
    // One pixel is left out at the right and at the bottom for the grid lines.
    RECT cell{col_left(t, c), y, col_right(t, c) - 1, y + t->row_height - 1};
    int base = DbFieldType(t->view, (int16_t)c) & 0x0F;
    // Columns of base types 8 to 11 stay blank.
    if (base >= 8 && base <= 11)
        return;
    uint16_t type = 0, length = 0;
    // A memo's value is not read while painting, so its mark appears on every row, whether or not
    // the memo holds text.
    const uint8_t *value = base == 7 ? nullptr : DbFieldText((int16_t)c, t->set, &type, &length);
    // Centres the mark: a row 16 high puts the 10-pixel mark 3 pixels down.
    int mark_y = y + (t->row_height - MARK_HEIGHT) / 2;
    if (base == 7) {
        BitBlt(dc, cell.left + 4, mark_y, MARK_WIDTH, MARK_HEIGHT, objects.memo_dc, 0, 0, SRCCOPY);
        return;
    }
    if (base == 0) {
        // The mark appears only for a nonzero length, the condition show_memo also sets before it
        // opens the sub-view.
        if (length)
            BitBlt(dc, cell.left + 4, mark_y, MARK_WIDTH, MARK_HEIGHT, objects.subview_dc, 0, 0, SRCCOPY);
        return;
    }
    (void)row;
    const char *text = DbFieldDisplayText((int16_t)c, value, type, length);
    RECT r{cell.left + 1, cell.top, cell.right, cell.bottom};
    // DT_NOPREFIX shows an ampersand in the data as it is instead of underlining the next letter.
    DrawText(dc, text, -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void paint_rows(VIEWERTABLE *t, HDC dc, const RECT &client, const RECT &update) {
    int32_t first = t->top;
    // Skips rows above the update area, which saves loading their records. With header and rows of
    // 16, an update starting at y 100 begins 84 / 16 = 5 rows below top.
    if (update.top > t->header_height)
        first = t->top + (update.top - t->header_height) / t->row_height;
    char number[24];
    for (int32_t row = first; (uint32_t)row < t->count; row++) {
        int y = row_top(t, row);
        if (y >= client.bottom || y >= update.bottom)
            break;
        // The raised cell was drawn once in make_rownum_cell and is copied for each row, with the
        // number written over it.
        BitBlt(dc, 0, y, t->rownum_width, t->row_height, t->cell_dc, 0, 0, SRCCOPY);
        SelectObject(dc, objects.bold);
        snprintf(number, sizeof number, "%lu", (unsigned long)row + 1);
        RECT nr{0, y, t->rownum_width, y + t->row_height};
        DrawText(dc, number, -1, &nr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        SelectObject(dc, objects.shadow);
        MoveToEx(dc, t->rownum_width, y + t->row_height - 1, nullptr);
        LineTo(dc, std::min<int>(client.right, t->grid_width), y + t->row_height - 1);
        // Must come before the cells, which read from the record buffers. It also moves the view's
        // current record, so after painting the view may stand on another row than the selected
        // one.
        ViewerLoadRow(t, row);
        SelectObject(dc, objects.normal);
        for (int c = t->first_col; c < t->col_count && col_left(t, c) < client.right; c++)
            paint_cell(t, dc, c, row, y);
    }
}

void paint_outside(VIEWERTABLE *t, HDC dc, const RECT &client) {
    int bottom = t->header_height +
                 (int)std::min<int64_t>(32767, (int64_t)(t->count - (uint32_t)t->top) * t->row_height);
    if (t->grid_width < client.right) {
        RECT r{t->grid_width, t->header_height, client.right, client.bottom};
        FillRect(dc, &r, objects.dark);
    }
    if (bottom < client.bottom) {
        // Ends at grid_width because the area to the right of it, down to the bottom, is covered
        // by the first rectangle.
        RECT r{0, bottom, std::min<int>(client.right, t->grid_width), client.bottom};
        FillRect(dc, &r, objects.dark);
    }
}

void paint_selection(VIEWERTABLE *t, HDC dc, const RECT &client) {
    // One row more than fit whole, to include a row cut off at the bottom, but not beyond the last
    // record. With a client of 200 and sizes of 16 this is top + 12.
    int32_t last = t->top + (client.bottom - t->header_height) / t->row_height + 1;
    last = std::min<int32_t>(last, (int32_t)t->count - 1);
    // A selection scrolled out of view is not drawn; a value of -1 passes these tests because it
    // stands for a whole row or column.
    if (t->cur_col >= 0 && t->cur_col < t->first_col)
        return;
    if (t->cur_row >= 0 && (t->cur_row < t->top || t->cur_row > last))
        return;
    RECT r;
    // Both set is one cell, only a row is the full row beside its number, and only a column runs
    // from the header down to the last row in view.
    if (t->cur_col >= 0 && t->cur_row >= 0) {
        r = RECT{col_left(t, t->cur_col), row_top(t, t->cur_row), col_right(t, t->cur_col) - 1,
                 row_top(t, t->cur_row) + t->row_height - 1};
    } else if (t->cur_row >= 0) {
        r = RECT{t->rownum_width, row_top(t, t->cur_row), std::min<int>(client.right, t->grid_width) - 1,
                 row_top(t, t->cur_row) + t->row_height - 1};
    } else if (t->cur_col >= 0) {
        r = RECT{col_left(t, t->cur_col), t->header_height, col_right(t, t->cur_col) - 1,
                 std::min(client.bottom, row_top(t, last + 1))};
    } else {
        return;
    }
    InvertRect(dc, &r);
}

// Draws into a memory bitmap and copies the update area in one go, which avoids flicker. Cells
// come first, then borders and the dark outside; the selection is last because it inverts what is
// already there.
void paint(VIEWERTABLE *t) {
    PAINTSTRUCT ps;
    HDC wdc = BeginPaint(t->hwnd, &ps);
    RECT client;
    GetClientRect(t->hwnd, &client);
    int w = std::max<int>(1, client.right), h = std::max<int>(1, client.bottom);
    HDC dc = CreateCompatibleDC(wdc);
    HBITMAP bitmap = dc ? CreateCompatibleBitmap(wdc, w, h) : nullptr;
    HGDIOBJ old_bitmap = nullptr;
    // The size was kept at 1 or more above, so a window without client area still gets a bitmap.
    if (bitmap) {
        old_bitmap = SelectObject(dc, bitmap);
    } else { // straight onto the window
        if (dc)
            DeleteDC(dc);
        dc = wdc;
    }
    HGDIOBJ old_font = SelectObject(dc, objects.normal);
    HGDIOBJ old_pen = SelectObject(dc, objects.shadow);
    int old_mode = SetBkMode(dc, TRANSPARENT);
    RECT update = ps.rcPaint;
    FillRect(dc, &update, (HBRUSH)GetStockObject(WHITE_BRUSH));
    // The header is redrawn only when the update area touches it.
    if (update.top < t->header_height)
        paint_header(t, dc, client);
    paint_rows(t, dc, client, update);
    // The column borders down the update area.
    SelectObject(dc, objects.shadow);
    int top = std::max<int>(update.top, t->header_height);
    int bottom = std::min<int>(update.bottom, row_top(t, (int32_t)t->count));
    for (int c = t->first_col; c < t->col_count && col_left(t, c) < client.right && top < bottom; c++) {
        MoveToEx(dc, col_right(t, c) - 1, top, nullptr);
        LineTo(dc, col_right(t, c) - 1, bottom);
    }
    paint_outside(t, dc, client);
    paint_selection(t, dc, client);
    SetBkMode(dc, old_mode);
    SelectObject(dc, old_pen);
    SelectObject(dc, old_font);
    if (dc != wdc) {
        // Whatever was drawn outside the update area is dropped here.
        BitBlt(wdc, update.left, update.top, update.right - update.left, update.bottom - update.top, dc,
               update.left, update.top, SRCCOPY);
        // The bitmap has to leave the DC before it can be deleted.
        SelectObject(dc, old_bitmap);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // A dialog opened from the grid reads the view too: leave it on the
    // selected record.
    if (!IsWindowEnabled(GetParent(t->hwnd)) && t->cur_row >= 0) {
        // Painting has moved the view from row to row; -1 makes ViewerLoadRow position it again
        // even if it takes the row as loaded.
        t->loaded = -1;
        ViewerLoadRow(t, t->cur_row);
    }
    EndPaint(t->hwnd, &ps);
}

// ---- Creation and destruction ----

void free_state(VIEWERTABLE *t) {
    if (t->cell_dc) {
        // The bitmap is selected out first, since a selected one cannot be deleted.
        SelectObject(t->cell_dc, t->cell_old);
        DeleteDC(t->cell_dc);
    }
    if (t->cell_bitmap)
        DeleteObject(t->cell_bitmap);
    free(t->cols);
    free(t);
}

// The bold width of a column's name with one character more: a column
// never gets narrower than this, also when compressed.
int name_width(HDC dc, const char *name) {
    char wider[VIEWER_NAME_SIZE + 1];
    int n = snprintf(wider, sizeof wider, "%sW", name);
    return text_width(dc, objects.bold, wider, n);
}

// A column takes the larger of its field length in average characters and its name. Length 10 at 6
// pixels is 60; a name of 71 wins and is rounded to 72.
void make_columns(VIEWERTABLE *t, HDC dc) {
    for (int c = 0; c < t->col_count; c++) {
        VIEWERCOL &col = t->cols[c];
        snprintf(col.name, sizeof col.name, "%s", DbFieldDisplayName(t->view, (int16_t)c));
        int by_field = DbFieldLength(t->view, (int16_t)c) * objects.normal_width;
        col.width = round8(std::max(by_field, name_width(dc, col.name)));
        // Starts equal to width, so expanding without an earlier compress changes nothing.
        col.old_width = col.width;
    }
}

// Wide enough for the largest row number and two digits of margin: 1234 rows with a digit 7 pixels
// wide give 7 * 6 = 42, rounded to 48. The row height must be set before this, as the bitmap takes
// its size from it.
void make_rownum_cell(VIEWERTABLE *t, HDC dc) {
    char digits[24];
    int n = snprintf(digits, sizeof digits, "%lu", (unsigned long)t->count);
    t->rownum_width = round8(text_width(dc, objects.bold, digits, 1) * (n + 2));
    t->cell_dc = CreateCompatibleDC(dc);
    t->cell_bitmap = CreateCompatibleBitmap(dc, t->rownum_width, t->row_height);
    if (t->cell_dc && t->cell_bitmap) {
        t->cell_old = (HBITMAP)SelectObject(t->cell_dc, t->cell_bitmap);
        raised_cell(t->cell_dc, 0, 0, t->rownum_width, t->row_height);
    }
}

// Each failure undoes what was opened so far and returns -1, which makes CreateWindow yield null;
// on_init then ends the dialog.
LRESULT on_create(HWND hwnd, int16_t view, const char *index_file) {
    auto *t = (VIEWERTABLE *)calloc(1, sizeof(VIEWERTABLE));
    if (!t) {
        TlxMemoryError();
        return -1;
    }
    t->hwnd = hwnd;
    t->view = view;
    // No row is in the record buffers yet.
    t->loaded = -1;
    if (DbOpenView(view, index_file) != 0) {
        DbCloseView(view);
        free(t);
        return -1;
    }
    t->set = DbOpenRecBufs(view);
    if (!t->set) {
        DbCloseView(view);
        free(t);
        return -1;
    }
    DbFirstRecord(view);
    t->count = DbViewRecordCount(view);
    // An empty view is refused, so the rest of the grid can rely on at least one record: the last
    // row, count - 1, is 0 or more.
    if (t->count == 0) {
        PubErrorBox(GetParent(hwnd), 10020, nullptr, MB_ICONEXCLAMATION);
        DbCloseRecBufs(t->set);
        DbCloseView(view);
        free(t);
        return -1;
    }
    t->col_count = (int16_t)std::min<int>(VIEWER_MAX_COLUMNS, std::max<int>(0, DbViewFieldCount(view)));
    // At least one element is asked for, so a view without fields is not mistaken for a failed
    // allocation.
    t->cols = (VIEWERCOL *)calloc((size_t)std::max<int>(1, t->col_count), sizeof(VIEWERCOL));
    if (!t->cols) {
        TlxMemoryError();
        DbCloseRecBufs(t->set);
        DbCloseView(view);
        free(t);
        return -1;
    }
    // Placed after the last failure exit, so each acquire is matched by the release in on_destroy,
    // and before make_columns, which measures with the shared fonts.
    objects_acquire(hwnd);
    // From here on messages reach the grid's own handling; before this they go to DefWindowProc.
    SetWindowLongPtr(hwnd, 0, (LPARAM)t);
    HDC dc = GetDC(hwnd);
    make_columns(t, dc);
    // Works out as a sixth of an inch: 96 pixels per inch give rows and header of 16 pixels.
    t->header_height = t->row_height = (int16_t)(GetDeviceCaps(dc, LOGPIXELSY) * 2400 / 14400);
    // Keeps the scroll positions below VIEWER_ROW_DIVIDE. A view with fewer rows gets 1, so one
    // step is one row; two and a half times as many rows give 3.
    t->divisor = (int32_t)(t->count / VIEWER_ROW_DIVIDE + 1);
    make_rownum_cell(t, dc);
    ReleaseDC(hwnd, dc);
    layout(t);
    SetScrollRange(hwnd, SB_HORZ, 0, std::max(0, t->col_count - 1), FALSE);
    SetScrollRange(hwnd, SB_VERT, 0, (int)((t->count - 1) / (uint32_t)t->divisor), FALSE);
    t->cur_col = 0;
    t->cur_row = 0;
    set_scroll(t);
    notify(t, true, true);
    return 0;
}

// The pointer is cleared first, so later messages fall through to DefWindowProc and do not touch
// freed memory. The record buffers are closed before the view they belong to.
void on_destroy(HWND hwnd) {
    VIEWERTABLE *t = ViewerTableState(hwnd);
    if (!t)
        return;
    SetWindowLongPtr(hwnd, 0, 0);
    DbCloseRecBufs(t->set);
    DbCloseView(t->view);
    free_state(t);
    objects_release();
}

// ---- Compress, expand, resize ----

void compress(VIEWERTABLE *t, bool on) {
    HDC dc = GetDC(t->hwnd);
    for (int c = 0; c < t->col_count; c++) {
        VIEWERCOL &col = t->cols[c];
        if (on) {
            // Overwrites the remembered width, so compressing must not be repeated without
            // expanding between.
            col.old_width = col.width;
            int w = round8(name_width(dc, col.name));
            // The smaller one wins, so a column already dragged narrower than its name is not
            // widened by compressing.
            col.width = (int16_t)std::min<int>(w, col.width);
        } else {
            // Returns to the widths from before compressing; borders dragged in the meantime lose
            // their effect.
            col.width = col.old_width;
        }
    }
    ReleaseDC(t->hwnd, dc);
    t->compressed = on ? 1 : 0;
    layout(t);
    InvalidateRect(t->hwnd, nullptr, FALSE);
}

// Inverting the same line twice restores the picture, so each line drawn must be followed by a
// second call with the same x.
void drag_line(VIEWERTABLE *t, int x) {
    HDC dc = GetDC(t->hwnd);
    RECT client;
    GetClientRect(t->hwnd, &client);
    RECT r{x, 0, x + 1, client.bottom};
    InvertRect(dc, &r);
    ReleaseDC(t->hwnd, dc);
}

void end_drag(VIEWERTABLE *t, int x) {
    // Removes the last line before the widths change.
    drag_line(t, t->drag_x);
    ReleaseCapture();
    t->mouse &= ~GM_DRAGGING;
    VIEWERCOL &col = t->cols[t->drag_col];
    // The border is the column's last pixel, hence the + 1: a column starting at 100 and released
    // at 170 becomes 71 wide, rounded to 72.
    int width = x - col_left(t, t->drag_col) + 1;
    // The lower limit applies when shrinking, and also catches a release to the left of the
    // column, where the width comes out negative.
    if (width < col.width)
        width = std::max<int>(width, VIEWER_NARROWEST);
    col.width = round8(width);
    layout(t);
    InvalidateRect(t->hwnd, nullptr, FALSE);
}

// ---- Memo, sub-view and record display ----

void show_memo(VIEWERTABLE *t) {
    // Needs a single cell; a whole row or column has no one field to open.
    if (t->cur_col < 0 || t->cur_row < 0)
        return;
    int base = column_type(t, t->cur_col) & 0x0F;
    HWND viewer = GetParent(t->hwnd);
    if (base == 7) {
        UiRunModalParam("MEMODISP", viewer, ViewerMemoDlgProc, (LPARAM)t);
        return;
    }
    if (base != 0)
        return;
    // Loads the selected record anew, so the length read next belongs to it and not to the row
    // painted last.
    t->loaded = -1;
    ViewerLoadRow(t, t->cur_row);
    uint16_t type = 0, length = 0;
    DbFieldText(t->cur_col, t->set, &type, &length);
    int16_t sub = t->cur_col;
    // The column number goes in through sub, and the number of the sub-view to open comes back in
    // it. An empty sub-view or another kind of source only beeps.
    if (!length || DbMapViewField(t->view, &sub) != SRC_SUBVIEW) {
        MessageBeep(0);
        return;
    }
    // The nested viewer opens where this grid last showed one.
    RECT kept = tlx_viewer_rect;
    tlx_viewer_rect = t->sub_rect;
    ViewerOpen(viewer, ui_shell.instance, sub, nullptr, nullptr);
    // The nested viewer has left its closing position in the global. It is kept for this grid, and
    // the earlier value is then restored for the outer viewer.
    t->sub_rect = tlx_viewer_rect;
    tlx_viewer_rect = kept;
    // After the nested viewer the selected record is loaded again, whatever loaded says.
    t->loaded = -1;
    ViewerLoadRow(t, t->cur_row);
}

void show_record(VIEWERTABLE *t) {
    // Works with a single cell as well as with a whole row, because only the row counts.
    if (t->cur_row < 0)
        return;
    t->loaded = -1;
    ViewerLoadRow(t, t->cur_row);
    UiRunModalParam("DBVIEW", GetParent(t->hwnd), ViewerRecordDlgProc, (LPARAM)t);
    SetFocus(t->hwnd);
}

// ---- Keys ----

void on_key(VIEWERTABLE *t, WPARAM vk) {
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    // The keys change these copies; select at the end compares them with the stored selection to
    // see what moved.
    int16_t col = t->cur_col;
    int32_t row = t->cur_row;
    int32_t last_row = (int32_t)t->count - 1;
    int16_t last_col = (int16_t)(t->col_count - 1);
    switch (vk) {
    case VK_ESCAPE:
        PostMessage(GetParent(t->hwnd), WM_COMMAND, IDCANCEL, 0);
        return;
    case VK_RETURN:
        // Enter on a whole row shows the record and on a cell its memo or sub-view; on a whole
        // column it does nothing.
        if (t->cur_col < 0)
            show_record(t);
        else if (t->cur_row >= 0)
            show_memo(t);
        return;
    case VK_DOWN:
        // From a whole column, where row is -1, Down enters the first row.
        row = row < 0 ? 0 : std::min(row + 1, last_row);
        break;
    case VK_UP:
        // Up from the first row goes to -1, which selects the whole column.
        row = row <= 0 ? -1 : row - 1;
        if (row < 0 && col < 0)
            row = 0; // a whole row selected stays
        break;
    case VK_RIGHT:
        col = col < 0 ? 0 : std::min<int16_t>((int16_t)(col + 1), last_col);
        break;
    case VK_LEFT:
        // The mirror of Up: Left from the first column selects the whole row. With a whole column
        // selected it stays on column 0, since both at -1 would select nothing.
        col = col <= 0 ? -1 : (int16_t)(col - 1);
        if (col < 0 && row < 0)
            col = 0;
        break;
    case VK_HOME:
        if (ctrl)
            row = 0;
        else
            col = 0;
        break;
    case VK_END:
        if (ctrl)
            row = last_row;
        else
            col = last_col;
        break;
    case VK_PRIOR:
    case VK_NEXT: {
        int dir = vk == VK_NEXT ? 1 : -1;
        if (ctrl) {
            RECT r;
            GetClientRect(t->hwnd, &r);
            int n = 0;
            // Counts the columns that fit whole. With first_col 2 and three of them, Ctrl+PgDn
            // makes column 5 the first; when none fits, it moves by one.
            for (int c = t->first_col; c < t->col_count && col_right(t, c) <= r.right; c++)
                n++;
            t->first_col = (int16_t)std::clamp(t->first_col + dir * std::max(1, n), 0, (int)last_col);
            layout(t);
            if (col >= 0)
                col = t->first_col;
        } else {
            // One row less than a page, so a row of the old page stays in view: 11 rows move by
            // 10.
            int32_t page = std::max<int32_t>(1, page_rows(t) - 1);
            t->top = std::clamp<int32_t>(t->top + dir * page, 0, last_row);
            // The selected row follows to the new top; a whole column stays selected as it is.
            if (row >= 0)
                row = t->top;
        }
        set_scroll(t);
        InvalidateRect(t->hwnd, nullptr, FALSE);
        break;
    }
    default:
        return;
    }
    select(t, col, row);
}

// ---- Mouse ----

void on_mouse_move(VIEWERTABLE *t, int x, int y) {
    // During a drag only the line moves: the old one is inverted away and the new one drawn. The
    // column being resized stays the one found when the button went down.
    if (t->mouse & GM_DRAGGING) {
        drag_line(t, t->drag_x);
        t->drag_x = (int16_t)x;
        drag_line(t, x);
        return;
    }
    // Worked out afresh on each move; the click handlers rely on this state.
    t->mouse = 0;
    for (int c = t->first_col; c < t->col_count; c++) {
        int edge = col_right(t, c) - 1;
        // A border at x 179 is caught from 175 to 183, at any height in the grid. Where two
        // borders are close, the left one wins.
        if (x >= edge - BORDER_REACH && x <= edge + BORDER_REACH) {
            t->mouse = GM_BORDER;
            t->drag_col = (int16_t)c;
            break;
        }
        // Borders lie in rising order, so the ones further right cannot match either.
        if (edge > x + BORDER_REACH)
            break;
    }
    if (t->mouse & GM_BORDER) {
        SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
        return;
    }
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    // The corner above the row numbers matches none of these and leaves the state 0, so a click
    // there selects nothing.
    if (y >= t->header_height && x < t->rownum_width)
        t->mouse = GM_ROWNUM;
    else if (y < t->header_height && x >= t->rownum_width)
        t->mouse = GM_HEADER;
    else if (y >= t->header_height)
        t->mouse = GM_CELLS;
}

// For a y at or below the header. Gives -1 under the last record.
int32_t row_at(const VIEWERTABLE *t, int y) {
    int32_t row = t->top + (y - t->header_height) / t->row_height;
    return (uint32_t)row < t->count ? row : -1;
}

void on_button_down(VIEWERTABLE *t, int x, int y) {
    RECT pending;
    // A click is ignored while part of the grid waits to be painted. The drag line is drawn by
    // inverting the screen, and a repaint between its two inversions would leave a stray line.
    if (GetUpdateRect(t->hwnd, &pending, FALSE))
        return;
    // Brings the hit state up to date for the click position, which may differ from the last move.
    on_mouse_move(t, x, y);
    if (t->mouse & GM_BORDER) {
        t->mouse |= GM_DRAGGING;
        // With the capture, moves and the button release arrive even when the mouse leaves the
        // grid.
        SetCapture(t->hwnd);
        t->drag_x = (int16_t)x;
        drag_line(t, x);
        return;
    }
    int32_t col = column_at(t, x);
    int32_t row = y >= t->header_height ? row_at(t, y) : -1;
    if (t->mouse == GM_HEADER && col >= 0)
        select(t, (int16_t)col, -1);
    else if (t->mouse == GM_ROWNUM && row >= 0)
        select(t, -1, row);
    else if (t->mouse == GM_CELLS && col >= 0 && row >= 0)
        select(t, (int16_t)col, row);
}

void on_double_click(VIEWERTABLE *t, int x, int y) {
    // The second press arrives as a double click instead of a button down, so it is first handled
    // as a click and selects what lies under it.
    on_button_down(t, x, y);
    if (t->mouse == GM_ROWNUM && t->cur_row >= 0)
        show_record(t);
    else if (t->mouse == GM_CELLS && t->cur_col >= 0 && t->cur_row >= 0)
        show_memo(t);
}

// ---- Scrolling ----

void on_hscroll(VIEWERTABLE *t, int code, int pos) {
    // Scrolls by whole columns, and a page counts as one column. The selection stays where it is,
    // even if it leaves the view.
    int first = t->first_col;
    switch (code) {
    case SB_LINEUP:
    case SB_PAGEUP:
        first--;
        break;
    case SB_LINEDOWN:
    case SB_PAGEDOWN:
        first++;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        // The range runs from 0 to the last column, so the thumb position is a column number.
        first = pos;
        break;
    case SB_TOP:
        first = 0;
        break;
    case SB_BOTTOM:
        first = t->col_count - 1;
        break;
    default:
        return;
    }
    // The upper bound is held at 0 for a grid without columns, since clamp needs its bounds in
    // order.
    first = std::clamp(first, 0, std::max(0, t->col_count - 1));
    if (first == t->first_col)
        return;
    t->first_col = (int16_t)first;
    layout(t);
    set_scroll(t);
    InvalidateRect(t->hwnd, nullptr, FALSE);
}

void on_vscroll(VIEWERTABLE *t, int code, int pos) {
    int32_t last = (int32_t)t->count - 1;
    int32_t top = t->top;
    // The same step as the paging keys, leaving one row of the old page in view.
    int32_t page = std::max<int32_t>(1, page_rows(t) - 1);
    switch (code) {
    case SB_LINEUP:
        top--;
        break;
    case SB_LINEDOWN:
        top++;
        break;
    case SB_PAGEUP:
        top -= page;
        break;
    case SB_PAGEDOWN:
        top += page;
        break;
    // With 1001 rows and a divisor of 3 the range ends at 333. Position 100 gives row 300, but 333
    // times 3 is 999 and would miss the last row, 1000, so the end position is treated apart.
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        // The last thumb position shows the last row at the top.
        top = pos >= last / t->divisor ? last : pos * t->divisor;
        break;
    case SB_TOP:
        top = 0;
        break;
    case SB_BOTTOM:
        top = last;
        break;
    default:
        return;
    }
    top = std::clamp<int32_t>(top, 0, last);
    if (top == t->top)
        return;
    t->top = top;
    layout(t);
    set_scroll(t);
    InvalidateRect(t->hwnd, nullptr, FALSE);
}

// Counts all rows and columns, wherever the grid is scrolled, plus room for both scroll bars. The
// sums are 64-bit and only the result is capped. place uses it to size the viewer.
LRESULT full_size(VIEWERTABLE *t, RECT *r) {
    int64_t w = t->rownum_width, h = t->header_height + (int64_t)t->count * t->row_height;
    for (int c = 0; c < t->col_count; c++)
        w += t->cols[c].width;
    w += GetSystemMetrics(SM_CXVSCROLL);
    h += GetSystemMetrics(SM_CYHSCROLL);
    *r = RECT{0, 0, (int)std::min<int64_t>(w, 32767), (int)std::min<int64_t>(h, 32767)};
    return 0;
}

} // namespace

// Set only around the CreateWindow call in on_init and read in WM_CREATE.
const char *tlx_viewer_index_file = nullptr;

extern "C" {

// Null without a grid, and also before the grid's state is stored or after it is destroyed, so
// callers test the result.
VIEWERTABLE *ViewerTableState(HWND grid) {
    return grid ? (VIEWERTABLE *)GetWindowLongPtr(grid, 0) : nullptr;
}

// Fills the record buffers that the cells are read from. Rows count from 0 and view positions from
// 1, so row 0 is position 1. A row already loaded is skipped; setting loaded to -1 beforehand
// forces the load.
void ViewerLoadRow(VIEWERTABLE *t, int32_t row) {
    if (!t || row < 0 || row == t->loaded)
        return;
    DbGotoPosition(t->view, (uint32_t)row + 1);
    DbLoadCurrent(t->view, t->set);
    t->loaded = row;
}

LRESULT ViewerTableWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Handled before the state is looked up, because on_create is what makes it.
    if (msg == WM_CREATE) {
        auto *cs = (CREATESTRUCT *)lp;
        // The create parameter is the view number itself, not a pointer to it.
        return on_create(hwnd, (int16_t)(intptr_t)cs->lpCreateParams, tlx_viewer_index_file);
    }
    VIEWERTABLE *t = ViewerTableState(hwnd);
    if (!t)
        return DefWindowProc(hwnd, msg, wp, lp);
    switch (msg) {
    case WM_DESTROY:
        on_destroy(hwnd);
        return 0;
    case WM_PAINT:
        paint(t);
        return 0;
    case WM_ERASEBKGND:
        // Claims the background as erased: paint fills the whole update area, and erasing first
        // would flicker.
        return 1;
    case WM_GETDLGCODE:
        // Without this the dialog manager would take the arrows, Enter and Escape, and on_key
        // would not see them.
        return DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
        on_key(t, wp);
        return 0;
    case WM_MOUSEMOVE:
        // The cast keeps the sign: with the mouse captured, positions left of or above the grid
        // are negative.
        on_mouse_move(t, (int16_t)LOWORD(lp), (int16_t)HIWORD(lp));
        return 0;
    case WM_SETCURSOR:
        return TRUE; // the cursor follows WM_MOUSEMOVE
    case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        on_button_down(t, (int16_t)LOWORD(lp), (int16_t)HIWORD(lp));
        return 0;
    case WM_LBUTTONUP:
        if (t->mouse & GM_DRAGGING)
            end_drag(t, (int16_t)LOWORD(lp));
        return 0;
    case WM_LBUTTONDBLCLK:
        on_double_click(t, (int16_t)LOWORD(lp), (int16_t)HIWORD(lp));
        return 0;
    case WM_HSCROLL:
        on_hscroll(t, (int)wp, (int)LOWORD(lp));
        return 0;
    case WM_VSCROLL:
        on_vscroll(t, (int)wp, (int)LOWORD(lp));
        return 0;
    case WM_SIZE:
        // A smaller window may have pushed the selected cell out of view.
        make_visible(t);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case GRID_COMPRESS:
        compress(t, true);
        return 0;
    case GRID_EXPAND:
        compress(t, false);
        return 0;
    case GRID_GET_COLUMN:
        return t->cur_col;
    case GRID_GET_ROW:
        return t->cur_row;
    case GRID_SHOW_MEMO:
        show_memo(t);
        return 0;
    case GRID_SHOW_RECORD:
        show_record(t);
        return 0;
    case GRID_FULL_SIZE:
        return full_size(t, (RECT *)lp);
    case GRID_SELECT: {
        int32_t row = (int32_t)lp;
        int16_t col = (int16_t)wp;
        // A column or row past the end is ignored. Negative values pass, so column 2 with row -1
        // selects the whole of column 2.
        if (row >= (int32_t)t->count || col >= t->col_count)
            return 0;
        select(t, col, row);
        return 0;
    }
    case GRID_COLUMN_TYPE:
        if ((int)wp < 0 || (int)wp >= t->col_count)
            return 0;
        // Base type in the low word and field length in the high word, as on_grid_notice takes it
        // apart.
        return MAKELONG(column_type(t, (int)wp) & 0x0F, DbFieldLength(t->view, (int16_t)wp));
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

} // extern "C"
