// Frame-tag names in the list and combo boxes of the frame-tag dialogs.
#include <cstring>

#include "hdr/ftagdlg.h"
#include "shell/lmutil.h"

namespace {

// Entries 2 and up are appended, then 1 and 0 are each inserted at index 0, so the box shows entry
// 0, entry 1, then the rest. In a sorting box the insert messages do not sort, which keeps those
// two on top.
void fill(HWND dialog, int control, UINT reset, UINT add, UINT insert) {
    HWND box = GetDlgItem(dialog, control);
    if (!box)
        return;
    SendMessage(box, reset, 0, 0);
    // The tags in list order, then the two system entries at the top.
    for (uint16_t i = 2; i < g_ftags.count; i++)
        SendMessage(box, add, 0, (LPARAM)g_ftags.entries[i].name);
    // Starts at entry 0 when there is just one tag and does not run when there are none.
    for (int i = g_ftags.count < 2 ? g_ftags.count - 1 : 1; i >= 0; i--)
        SendMessage(box, insert, 0, (LPARAM)g_ftags.entries[i].name);
}

} // namespace

void ftag_fill_list(HWND dialog, int control) {
    fill(dialog, control, LB_RESETCONTENT, LB_ADDSTRING, LB_INSERTSTRING);
}

void ftag_fill_combo(HWND dialog, int control) {
    fill(dialog, control, CB_RESETCONTENT, CB_ADDSTRING, CB_INSERTSTRING);
}

// Returns the item's index, or -1 when the control, the name or a match is missing.
int ftag_find_item(HWND dialog, int control, int combo, const char *name) {
    HWND box = GetDlgItem(dialog, control);
    if (!box || !name)
        return -1;
    LRESULT n = SendMessage(box, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n && i < 0x7FFF; i++) {
        char text[256] = {};
        LRESULT len = SendMessage(box, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, (WPARAM)i, 0);
        // A text of 256 characters or more would not fit with its terminator, so it is passed
        // over.
        if (len < 0 || len >= (LRESULT)sizeof text)
            continue;
        SendMessage(box, combo ? CB_GETLBTEXT : LB_GETTEXT, (WPARAM)i, (LPARAM)text);
        if (util_stricmp(text, name) == 0)
            return (int)i;
    }
    return -1;
}
