// Page Layout and Insert/Remove Pages: the chapter's page size, orientation
// and sides, and empty pages inserted before or after the current page or
// pages removed from it on.
#include "edit/proppages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "docfiles/chpdoc.h"
#include "lmwinlib/callbacks.h"
#include "lmwinlib/confirm.h"
#include "lmwinlib/dlgsetup.h"
#include "model/chpfile.h"
#include "model/frame.h"
#include "shell/lmmsg.h"

extern "C" {
// Runs two modal dialogs that change the chapter's pages and tells the caller through
// prop_page_req what has changed. Each opener clears that request and points g_layout or g_insert
// at its own local state, which is how the window procedure reaches it. Page Layout only collects
// a new flag word and applies it once the dialog has closed, while Insert/Remove Pages changes the
// page list from within its OK handling. Pages in the list may share a base frame, so a change to
// one frame can show on several pages.
PAGEDLGREQ prop_page_req;
}

namespace {

// Kept below 32767, so the 16-bit page counters that are compared with it cannot overflow.
const unsigned kListGuard = 30000;

enum {
    PL_PORTRAIT = 101,
    PL_LANDSCAPE = 102,
    PL_DOUBLE = 103,
    PL_SINGLE = 104,
    PL_LEFT = 105,
    PL_RIGHT = 106,
    PL_SIZE = 107,
    PL_ORIENTATION = 111
};

enum { PI_BEFORE = 102, PI_AFTER = 103, PI_REMOVE = 104, PI_COUNT = 108, PI_COUNT_LIMIT = 10 };

// The bit of the chapter flags' low byte that Page Layout leaves alone.
const uint16_t kKeptLowBit = 0x0008;

NEARPTR next_page(NEARPTR page) {
    PAGEREC *p = page_host(page);
    return p ? p->next : 0;
}

NEARPTR prev_page(NEARPTR page) {
    PAGEREC *p = page_host(page);
    return p ? p->prev : 0;
}

// Counts from 0 at the head of the list; a list that ends without the page, or a page of 0, gives
// -1.
int16_t page_index(NEARPTR page) {
    int16_t i = 0;
    for (NEARPTR p = page_list; p; p = next_page(p), i++) {
        if (p == page || i > static_cast<int16_t>(kListGuard))
            return i;
    }
    return -1;
}

int16_t page_count(void) {
    int16_t n = 0;
    for (NEARPTR p = page_list; p && n < static_cast<int16_t>(kListGuard); p = next_page(p))
        n++;
    return n;
}

// A fresh empty frame of the pool whose attributes and second flag byte
// come from `like`; 0 when the pool has none.
NEARPTR new_base_frame(NEARPTR like, bool same_kind) {
    NEARPTR frame = pool_take_box();
    FRAMEREC *f = frame_host(frame);
    const FRAMEREC *l = frame_host(like);
    if (!f || !frame_attr(frame))
        return 0;
    // With no frame to copy, the new one is set up as an empty frame instead.
    if (!l) {
        frame_init_empty(frame);
        return frame;
    }
    frame_copy_record(frame, like, 1);
    f = frame_host(frame);
    l = frame_host(like);
    // A copy that takes the place of like on existing pages keeps its kind, flags and file. A
    // frame for a new page is empty and keeps only the upper flag byte: 0x1234 becomes 0x1200.
    if (same_kind) {
        f->kind = l->kind;
        f->flags = l->flags;
        f->file_entry = l->file_entry;
    } else {
        f->kind = FK_EMPTY;
        f->flags = static_cast<uint16_t>(l->flags & 0xFF00);
    }
    // The new frame does not belong to the chain like is in, so its links are cleared whatever the
    // copy brought along.
    f->next = f->prev = 0;
    return frame;
}

// ---- Page Layout ----

struct LayoutDlg {
    // Holds the chapter flags when the dialog opens and the word built by layout_ok after OK;
    // Cancel leaves it unchanged.
    uint16_t flags = 0;
};
// Points at a local of prop_page_layout, so it is valid only while that dialog runs.
LayoutDlg *g_layout;

void layout_init(HWND dlg) {
    uint16_t flags = g_layout->flags;
    CheckRadioButton(dlg, PL_PORTRAIT, PL_LANDSCAPE, (flags & CHF_LANDSCAPE) ? PL_LANDSCAPE : PL_PORTRAIT);
    CheckRadioButton(dlg, PL_DOUBLE, PL_SINGLE, (flags & CHF_DOUBLE_SIDED) ? PL_DOUBLE : PL_SINGLE);
    CheckRadioButton(dlg, PL_LEFT, PL_RIGHT, (flags & CHF_FIRST_LEFT) ? PL_LEFT : PL_RIGHT);
    HINSTANCE inst = GetModuleHandle(nullptr);
    for (int i = 0; i < PROP_PAGE_SIZE_ITEMS; i++) {
        char text[64];
        // A string that does not load is still added, as an empty entry, so that the later entries
        // keep their positions.
        if (LoadString(inst, static_cast<UINT>(PROP_PAGE_SIZE_TEXT + i), text, sizeof text) <= 0)
            text[0] = 0;
        SendDlgItemMessage(dlg, PL_SIZE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    // The flags hold a size index, not a list position: index 3 is stored as 0x0030, and
    // prop_page_size_item finds the entry that shows it.
    int16_t index = static_cast<int16_t>((flags & CHF_SIZE_MASK) >> 4);
    SendDlgItemMessage(dlg, PL_SIZE, CB_SETCURSEL, static_cast<WPARAM>(prop_page_size_item(index)), 0);
    SetFocus(GetDlgItem(dlg, (flags & CHF_LANDSCAPE) ? PL_LANDSCAPE : PL_PORTRAIT));
}

void layout_ok(HWND dlg) {
    LRESULT item = SendDlgItemMessage(dlg, PL_SIZE, CB_GETCURSEL, 0, 0);
    // With nothing selected the combo box answers -1, and the last entry is taken.
    if (item < 0 || item >= PROP_PAGE_SIZE_ITEMS)
        item = PROP_PAGE_SIZE_ITEMS - 1;
    g_layout->flags = prop_page_layout_flags(
        g_layout->flags, IsDlgButtonChecked(dlg, PL_LANDSCAPE) != 0, IsDlgButtonChecked(dlg, PL_DOUBLE) != 0,
        IsDlgButtonChecked(dlg, PL_LEFT) != 0, prop_page_size_of_item(static_cast<int16_t>(item)));
}

// ---- Insert/Remove Pages ----

struct InsertDlg {
    // The last text that passed count_text_ok, put back when an edit is refused.
    char accepted[PI_COUNT_LIMIT + 1] = "1";
    // The selection that went with the accepted text, start in the low word and end in the high
    // word.
    DWORD caret = 0;
    // Set while the old text is put back, because SetDlgItemText brings another EN_CHANGE that
    // would enter count_changed again.
    bool restoring = false;
};
InsertDlg *g_insert;

// Accepts up to two digits, so a count is at most 99. Empty text passes too, so the field can be
// cleared while typing; count_changed then disables OK.
bool count_text_ok(const char *text) {
    size_t n = strlen(text);
    if (n > 2)
        return false;
    for (size_t i = 0; i < n; i++)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

void count_changed(HWND dlg) {
    InsertDlg &d = *g_insert;
    if (d.restoring)
        return;
    char text[PI_COUNT_LIMIT + 2] = "";
    GetDlgItemText(dlg, PI_COUNT, text, sizeof text);
    HWND field = GetDlgItem(dlg, PI_COUNT);
    if (count_text_ok(text)) {
        snprintf(d.accepted, sizeof d.accepted, "%s", text);
        d.caret = static_cast<DWORD>(SendMessage(field, EM_GETSEL, 0, 0));
        EnableWindow(GetDlgItem(dlg, IDOK), text[0] ? TRUE : FALSE);
        return;
    }
    MessageBeep(0);
    d.restoring = true;
    SetDlgItemText(dlg, PI_COUNT, d.accepted);
    SendMessage(field, EM_SETSEL, 0, MAKELONG(LOWORD(d.caret), HIWORD(d.caret)));
    d.restoring = false;
}

// A count of zero, as from "00", does nothing. WPAGEINS closes the dialog whatever this returns.
int16_t insert_ok(HWND dlg) {
    char text[PI_COUNT_LIMIT + 2] = "";
    GetDlgItemText(dlg, PI_COUNT, text, sizeof text);
    int16_t count = static_cast<int16_t>(atoi(text));
    if (count <= 0)
        return 0;
    if (IsDlgButtonChecked(dlg, PI_REMOVE)) {
        char question[128];
        if (LoadString(GetModuleHandle(nullptr), PROP_REMOVE_PAGES_TEXT, question, sizeof question) <= 0)
            question[0] = 0;
        // The page count is tested first, so no question is asked when the only page would have to
        // stay.
        if (page_count() <= 1 || !lmw_confirm(dlg, question))
            return 0;
        return prop_remove_page_run(count);
    }
    return prop_insert_page_run(IsDlgButtonChecked(dlg, PI_BEFORE) != 0, count);
}

} // namespace

extern "C" {

// The reverse of prop_page_size_of_item: if page_size_order[2] is 5, index 5 gives 2. An index
// that is not in the table gives the last entry.
int16_t prop_page_size_item(int16_t index) {
    for (int16_t i = 0; i < PROP_PAGE_SIZE_ITEMS; i++)
        if (page_size_order[i] == index)
            return i;
    return PROP_PAGE_SIZE_ITEMS - 1;
}

int16_t prop_page_size_of_item(int16_t item) {
    if (item < 0 || item >= PROP_PAGE_SIZE_ITEMS)
        item = PROP_PAGE_SIZE_ITEMS - 1;
    return page_size_order[item];
}

int16_t prop_base_frame_fit(const PAGESIZE *page, NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    if (!page || !f)
        return 0;
    int16_t w = page->w, h = page->h;
    // Landscape swaps width and height but not the position: 100 by 150 becomes 150 by 100. This
    // reads the global chapter_flags, so new flags must be stored there before frames are fitted.
    if (chapter_flags & CHF_LANDSCAPE) {
        w = page->h;
        h = page->w;
    }
    // Compared before the fields are overwritten. A second fit of a shared base frame finds no
    // difference and returns 0, which is how its columns are worked out only once.
    bool changed = f->x != page->x || f->y != page->y || f->w != w || f->h != h;
    f->x = page->x;
    f->y = page->y;
    f->w = w;
    f->h = h;
    f->saved_y = page->y;
    return changed ? 1 : 0;
}

// Builds the low byte anew and keeps the high byte and the one kept bit: 0x1208 with size 3 and no
// other option gives 0x1238.
uint16_t prop_page_layout_flags(uint16_t flags, int landscape, int double_sided, int left_first,
                                int16_t size_index) {
    uint16_t low = static_cast<uint16_t>(flags & kKeptLowBit);
    if (landscape)
        low |= CHF_LANDSCAPE;
    if (double_sided)
        low |= CHF_DOUBLE_SIDED;
    if (left_first)
        low |= CHF_FIRST_LEFT;
    low |= static_cast<uint16_t>((size_index & 15) << 4);
    return static_cast<uint16_t>((flags & 0xFF00) | low);
}

void prop_page_layout_apply(uint16_t flags) {
    // The old flags are saved before the global is replaced, since the comparison below needs
    // both.
    uint16_t before = chapter_flags;
    chapter_flags = flags;
    page_landscape = flags & CHF_LANDSCAPE;
    flow_reset_all();
    cur_page_no = -1;
    const uint16_t geometry = CHF_LANDSCAPE | CHF_SIZE_MASK;
    // Base frames depend only on size and orientation, so a change of sides alone ends here, after
    // the flow has been reset.
    if ((before & geometry) == (flags & geometry))
        return;
    const PAGESIZE *size = page_size_record();
    // Pages may share a base frame: each is fitted once, and a fitted frame
    // needs its columns again.
    for (NEARPTR p = page_list; p; p = next_page(p)) {
        NEARPTR base = page_host(p)->page_frame;
        if (prop_base_frame_fit(size, base))
            frame_recalc_columns(base);
    }
}

int16_t prop_insert_page_run(int before, int16_t count) {
    NEARPTR current = cur_page ? cur_page : page_list;
    int16_t number = page_index(current);
    // The page the run follows; 0 means the head of the list, when inserting before the first
    // page.
    NEARPTR after = before ? prev_page(current) : current;
    // The base frame the new pages copy: the page they follow's, at the
    // head of the list the first page's.
    NEARPTR like_page = after ? after : page_list;
    NEARPTR like = page_host(like_page) ? page_host(like_page)->page_frame : 0;
    int16_t done = 0;
    for (; done < count; done++) {
        // The frame is taken before the page is made, so running out of frames leaves no page
        // without one. The run then ends early, and the result says how many pages were made.
        NEARPTR frame = new_base_frame(like, false);
        if (!frame)
            break;
        // The anchor page stays the same, so each new page goes in ahead of those already made.
        // They are alike, and the first of the run is always the one right behind the anchor.
        NEARPTR page = ed_insert_page_rec(after, like_page);
        PAGEREC *p = page_host(page);
        if (!p) {
            frame_free(frame);
            break;
        }
        p->page_frame = frame;
        p->frames = 0;
        // The new page numbers on in the style of the page it follows; a
        // restart stays with the page that has it.
        if (PAGEDATA *d = page_data(page))
            d->page_flags = static_cast<uint16_t>(d->page_flags & ~PAGE_RESTART);
    }
    if (!done)
        return 0;
    // The pages after the run that shared the preceding page's base frame
    // get one copy of it of their own.
    NEARPTR first_new = after ? next_page(after) : page_list;
    NEARPTR follow = first_new;
    // Steps over the new pages to the first old page behind them.
    for (int16_t i = 0; i < done; i++)
        follow = next_page(follow);
    if (after && like && page_host(follow) && page_host(follow)->page_frame == like) {
        NEARPTR copy = new_base_frame(like, true);
        // Stops at the first page with another base frame, so only the unbroken stretch behind the
        // run moves to the copy. If no copy could be made, the pages go on sharing.
        for (NEARPTR p = follow; copy && p && page_host(p)->page_frame == like; p = next_page(p))
            page_host(p)->page_frame = copy;
    }
    cur_page = first_new;
    // Inserting before index 4 puts the first new page at 4, inserting after it at 5.
    cur_page_no = static_cast<int16_t>(before ? number : number + 1);
    prop_page_req.changed = 1;
    prop_page_req.show_page = cur_page_no;
    return done;
}

int16_t prop_remove_page_run(int16_t count) {
    NEARPTR current = cur_page ? cur_page : page_list;
    int16_t number = page_index(current), total = page_count();
    if (total <= 1 || number < 0 || count <= 0)
        return 0;
    // At least one page must stay. Of 5 pages, the run can take 4 from index 0, and 2 from index
    // 3, where the pages before it remain. A larger count is cut down.
    int16_t most = static_cast<int16_t>(number == 0 ? total - 1 : total - number);
    if (count > most)
        count = most;
    NEARPTR keep_before = prev_page(current);
    NEARPTR p = current;
    for (int16_t i = 0; i < count && p; i++) {
        // The link is read before the removal, after which p must not be used.
        NEARPTR next = next_page(p);
        chp_remove_page(p);
        p = next;
    }
    // The view goes on at the page after the removed run, or at the last
    // page when the run reached the end.
    cur_page = p ? p : keep_before;
    // Counted again because the list has changed; at the end of the list the view falls back to
    // the page before the run.
    cur_page_no = page_index(cur_page);
    prop_page_req.changed = 1;
    prop_page_req.show_page = cur_page_no;
    return count;
}

LRESULT WPGFRMDLG(HWND dlg, UINT message, WPARAM word, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        lmw_dialog_setup(dlg);
        layout_init(dlg);
        // 0 tells Windows to leave the focus where layout_init put it.
        return 0;
    case WM_COMMAND:
        switch (LOWORD(word)) {
        case IDOK:
            layout_ok(dlg);
            EndDialog(dlg, 1);
            break;
        case IDCANCEL:
            EndDialog(dlg, 0);
            break;
        default:
            break;
        }
        return 1;
    default:
        return 0;
    }
}

LRESULT WPAGEINS(HWND dlg, UINT message, WPARAM word, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        lmw_dialog_setup(dlg);
        // The limit is wider than the two digits accepted, so a third one reaches count_text_ok
        // and is refused with a beep.
        SendDlgItemMessage(dlg, PI_COUNT, EM_LIMITTEXT, PI_COUNT_LIMIT, 0);
        SetDlgItemText(dlg, PI_COUNT, "1");
        CheckRadioButton(dlg, PI_BEFORE, PI_REMOVE, PI_AFTER);
        return 1;
    case WM_COMMAND: {
        // The notification code is expected in the high word of lparam, as 16-bit Windows packs
        // it.
        int id = LOWORD(word), code = HIWORD(lparam);
        if (id == PI_COUNT) {
            if (code == EN_CHANGE)
                count_changed(dlg);
            return 1;
        }
        if (id == IDOK) {
            insert_ok(dlg);
            EndDialog(dlg, 0);
        } else if (id == IDCANCEL) {
            EndDialog(dlg, 0);
        }
        return 1;
    }
    default:
        return 0;
    }
}

int16_t prop_page_layout(HWND owner) {
    prop_page_req = PAGEDLGREQ{};
    prop_page_req.show_page = -1;
    LayoutDlg d;
    d.flags = chapter_flags;
    LayoutDlg *outer = g_layout;
    g_layout = &d;
    int16_t help = lmw_help(nullptr, 0, PROP_PAGE_LAYOUT_HELP);
    int answer = static_cast<int>(DialogBox(GetModuleHandle(nullptr), "WPAGELAYOUT", owner, WPGFRMDLG));
    lmw_help(nullptr, 0, help);
    g_layout = outer;
    // The style sheet keeps the chapter flags, whatever the answer.
    prop_page_req.style = 1;
    if (answer != 1)
        return 0;
    prop_page_layout_apply(d.flags);
    prop_page_req.changed = 1;
    prop_page_req.from_start = 1;
    prop_page_req.facing_off = (d.flags & CHF_DOUBLE_SIDED) ? 0 : 1;
    return 1;
}

int16_t prop_insert_pages(HWND owner) {
    prop_page_req = PAGEDLGREQ{};
    prop_page_req.show_page = -1;
    InsertDlg d;
    InsertDlg *outer = g_insert;
    // Must be set before DialogBox: filling in the count during WM_INITDIALOG already brings an
    // EN_CHANGE, and count_changed reads this pointer.
    g_insert = &d;
    int16_t help = lmw_help(nullptr, 0, PROP_INSERT_PAGES_HELP);
    DialogBox(GetModuleHandle(nullptr), "WPAGEINS", owner, WPAGEINS);
    lmw_help(nullptr, 0, help);
    g_insert = outer;
    // The dialog ends with 0 for OK and Cancel alike, so the answer comes from the request, where
    // only a run that inserted or removed pages sets changed.
    return prop_page_req.changed;
}

} // extern "C"
