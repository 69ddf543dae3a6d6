// The table builder's database viewer: one record of the open table as two
// lists, names and values, scrolled together; the record buttons; a search
// in the chosen field through the sort-order file's case table; and a
// memo's text dumped into MEMTEMP.TXT for the outside text viewer.
#include "rcvapp/dbview.h"

#include "rcvapp/rcvapp.h"

#include "bevel/bevel.h"
#include "dbase/dbf.h"
#include "dbase/dbfcmd.h"
#include "dos/dos.h"
#include "rcv/host.h"
#include "rcv/recipe.h"
#include "rcv/sortorder.h"
#include "tlxui/tlxui.h"
#include "win/windows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives the modal DBVIEW dialog over the table already open in the database engine, with its
// state in the single global vw, so it serves one viewer at a time. Buttons and searches move the
// engine's current record and read it, then call fill, which rebuilds both lists only when the
// record number has changed. A double click on a memo value goes through dump_memo, which writes
// the text file and starts the viewer program. ViewTable stores the table's path in the recipe
// before opening the dialog, because the caption and the memo lookup read it there.
const char kMemoFile[] = "MEMTEMP.TXT";
enum { MEMO_HEAD = 8, SEARCH_SIZE = 256 };

// The open viewer.
struct Viewer {
    int top = 0;        // the first row shown
    uint32_t shown = 0; // the record last shown, 0 before the first
    int fields = 0;
    uint32_t saved_context = 0;
};
Viewer vw;

uint32_t current_record() {
    DWORD n = 0;
    DbfCommand(nullptr, DBF_RECNO, 0, (LPARAM)&n);
    return n;
}

uint32_t record_count() {
    DWORD n = 0;
    DbfCommand(nullptr, DBF_NRECS, 0, (LPARAM)&n);
    return n;
}

std::string field_value(HWND owner, int field) {
    char text[DBF_FIELDBUF] = {0};
    DbfCommand(owner, DBF_GETFLD, (int16_t)field, (LPARAM)text);
    return text;
}

void scroll_lists(HWND dialog) {
    // Both lists and the bar are put back to vw.top, the one place the scroll position is kept, so
    // names and values stay on the same rows.
    SendDlgItemMessage(dialog, VW_NAMES, LB_SETTOPINDEX, (WPARAM)vw.top, 0);
    SendDlgItemMessage(dialog, VW_VALUES, LB_SETTOPINDEX, (WPARAM)vw.top, 0);
    SetScrollPos(GetDlgItem(dialog, VW_SCROLL), SB_CTL, vw.top, TRUE);
}

// The lists of the current record (refilled only for another record).
void fill(HWND dialog) {
    uint32_t record = current_record();
    if (record != vw.shown) {
        vw.shown = record;
        char format[64] = {0}, line[96];
        LoadString(rcv_shell.instance, 1536, format, sizeof format);
        snprintf(line, sizeof line, format, (unsigned long)record, (unsigned long)record_count());
        SetDlgItemText(dialog, VW_RECORD_LINE, line);
        HWND names = GetDlgItem(dialog, VW_NAMES), values = GetDlgItem(dialog, VW_VALUES);
        // The chosen field stays chosen on the next record.
        LRESULT chosen = SendMessage(names, LB_GETCURSEL, 0, 0);
        char memo[16] = {0};
        LoadString(rcv_shell.instance, 1542, memo, sizeof memo);
        SendMessage(names, WM_SETREDRAW, FALSE, 0);
        SendMessage(values, WM_SETREDRAW, FALSE, 0);
        SendMessage(names, LB_RESETCONTENT, 0, 0);
        SendMessage(values, LB_RESETCONTENT, 0, 0);
        for (int i = 0; i < vw.fields; i++) {
            // Redrawing stays off while rows are added, to avoid flicker, and comes back on just
            // before the last one.
            if (i == vw.fields - 1) {
                SendMessage(names, WM_SETREDRAW, TRUE, 0);
                SendMessage(values, WM_SETREDRAW, TRUE, 0);
            }
            char name[DBF_NAMEBUF] = {0};
            DbfCommand(dialog, DBF_FLDNAME, (int16_t)i, (LPARAM)name);
            SendMessage(names, LB_ADDSTRING, 0, (LPARAM)name);
            // A memo field's own value is only a block number, so the list shows a fixed text from
            // the resources instead.
            bool is_memo = DbfCommand(dialog, DBF_FLDTYPE, (int16_t)i, 0) == 'M';
            std::string value = is_memo ? memo : field_value(dialog, i);
            SendMessage(values, LB_ADDSTRING, 0, (LPARAM)value.c_str());
        }
        if (chosen != LB_ERR) {
            SendMessage(names, LB_SETCURSEL, (WPARAM)chosen, 0);
            SendMessage(values, LB_SETCURSEL, (WPARAM)chosen, 0);
        }
        InvalidateRect(names, nullptr, TRUE);
        InvalidateRect(values, nullptr, TRUE);
    }
    scroll_lists(dialog);
}

void move(HWND dialog, int16_t op) {
    // The move comes first, since DBF_READREC then reads the record the engine stands on. If the
    // record number did not change, fill leaves the rows as they are.
    DbfCommand(dialog, op, 0, 0);
    DbfCommand(dialog, DBF_READREC, 0, 0);
    fill(dialog);
}

void on_scroll(HWND dialog, int code, int pos) {
    // The highest first row that still fills the lists: 30 fields give 19, while 11 or fewer give
    // 0.
    int last = std::max(0, vw.fields - VW_ROWS);
    switch (code) {
    case SB_LINEUP:
        vw.top = std::max(0, vw.top - 1);
        break;
    case SB_LINEDOWN:
        if (vw.top + VW_ROWS < vw.fields)
            vw.top++;
        break;
    case SB_PAGEUP:
        vw.top = vw.top < VW_ROWS ? 0 : vw.top - 10;
        break;
    // A page is 10 rows, one less than shown, so a row carries over. With 30 fields, paging down
    // from 15 gives 25, which the clamp below brings back to 19.
    case SB_PAGEDOWN:
        if (vw.top + 10 <= vw.fields)
            vw.top += 10;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        vw.top = pos;
        break;
    default:
        return;
    }
    vw.top = std::clamp(vw.top, 0, last);
    scroll_lists(dialog);
}

void search(HWND dialog, bool forward) {
    LRESULT row = SendDlgItemMessage(dialog, VW_NAMES, LB_GETCURSEL, 0, 0);
    if (row == LB_ERR) {
        DlgMessage(dialog, nullptr, "Please Select a Field to Search in", MB_ICONINFORMATION);
        return;
    }
    // The case table must be read before SrtUpper is used on the search text and on the values.
    SrtReadSortFile();
    char wanted[SEARCH_SIZE] = {0};
    GetDlgItemText(dialog, VW_SEARCH_TEXT, wanted, sizeof wanted);
    SrtUpper(wanted);
    char name[DBF_NAMEBUF] = {0};
    SendDlgItemMessage(dialog, VW_NAMES, LB_GETTEXT, (WPARAM)row, (LPARAM)name);
    int16_t field = DbfCommand(dialog, DBF_FINDFLD, 0, (LPARAM)name);
    uint32_t start = current_record(), count = record_count();
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    bool found = false;
    // The record on screen is not tested: the search begins with its neighbour, ends at the first
    // or last record and does not wrap round. A memo field is compared by its stored block number,
    // not by its text.
    while (!found && (forward ? current_record() < count : current_record() > 1)) {
        DbfCommand(dialog, forward ? DBF_NEXT : DBF_PREV, 0, 0);
        DbfCommand(dialog, DBF_READREC, 0, 0);
        std::string value = field_value(dialog, field);
        // An empty search text looks for a record whose field is empty.
        if (!*wanted) {
            found = value.empty();
        } else {
            std::vector<char> upper(value.begin(), value.end());
            upper.push_back(0);
            SrtUpper(upper.data());
            found = strstr(upper.data(), wanted) != nullptr;
        }
    }
    SetCursor(old);
    if (!found) {
        // The engine goes back to the starting record, so it agrees again with the lists, which
        // still show that one.
        DbfCommand(dialog, DBF_GOTO, 0, (LPARAM)start);
        DbfCommand(dialog, DBF_READREC, 0, 0);
        DlgMessage(dialog, nullptr, "String could not be found", MB_ICONEXCLAMATION);
    }
    fill(dialog);
    SendDlgItemMessage(dialog, VW_NAMES, LB_SETCURSEL, (WPARAM)row, 0);
    SendDlgItemMessage(dialog, VW_VALUES, LB_SETCURSEL, (WPARAM)row, 0);
}

// The table's version byte (its low seven bits) and its memo file's size.
bool memo_file_of(const char *table, int *version, uint32_t *size) {
    OFSTRUCT of{};
    HFILE t = OpenFile(table, &of, OF_READ);
    if (t == HFILE_ERROR)
        return false;
    uint8_t byte = 0;
    bool ok = _lread(t, &byte, 1) == 1;
    _lclose(t);
    if (!ok)
        return false;
    *version = byte & DBF_VERSIONMASK;
    char memo[OFS_MAXPATHNAME];
    if (!dbf_memo_path(table, *version == DBF_VER_FOX ? ".FPT" : ".DBT", memo, sizeof memo))
        return false;
    HFILE m = OpenFile(memo, &of, OF_READ);
    if (m == HFILE_ERROR)
        return false;
    LONG end = _llseek(m, 0, 2);
    _lclose(m);
    *size = end > 0 ? (uint32_t)end : 0;
    return true;
}

// The recipe's character set (item 214: kind, character set, name): 1 is ANSI.
bool table_is_ansi() {
    // The first blank ends the kind, and the character after it decides; without a blank the table
    // counts as not ANSI.
    const char *space = strchr(RcpItem(RI_KIND), ' ');
    return space && space[1] == '1';
}

void dump_memo(HWND dialog, int row) {
    char number[DBF_FIELDBUF] = {0};
    DbfCommand(dialog, DBF_GETFLD, (int16_t)row, (LPARAM)number);
    uint32_t block = dbf_memo_block_number(number, strlen(number));
    int version = 0;
    uint32_t size = 0;
    // Stays 0 for block 0 and when the table or memo file cannot be opened, so these cases end in
    // the same message as an empty memo.
    int r = 0;
    if (block && memo_file_of(RcpItem(RI_TABLE), &version, &size))
        r = ViewDumpMemo(block, version, size, kMemoFile);
    if (r < 0)
        return;
    if (r == 0) {
        DlgMessage(dialog, nullptr, "Empty Memo Record", MB_ICONHAND);
        return;
    }
    // The name must match kMemoFile. It has no directory, so the dump goes to the current
    // directory and the viewer has to look for it there.
    ViewRunViewer(dialog, table_is_ansi() ? "VIEW MEMTEMP.TXT" : "VIEW /O MEMTEMP.TXT");
}

void on_init(HWND dialog) {
    BevelInit(dialog, rcv_shell.three_d);
    // The reset comes before the help context is saved, which it would otherwise wipe out, and
    // sets shown to 0 so that the first fill builds the lists.
    vw = Viewer{};
    vw.saved_context = rcv_shell.help_context;
    rcv_shell.help_context = VW_HELP_CONTEXT;
    vw.fields = std::max<int>(0, DbfCommand(dialog, DBF_NFLDS, 0, 0));
    HWND bar = GetDlgItem(dialog, VW_SCROLL);
    if (vw.fields > 10) {
        SetScrollRange(bar, SB_CTL, 0, vw.fields - VW_ROWS, FALSE);
        ShowWindow(bar, SW_SHOW);
    } else {
        ShowWindow(bar, SW_HIDE);
    }
    char caption[OFS_MAXPATHNAME + 64] = {0};
    GetWindowText(dialog, caption, 64);
    strncat(caption, RcpItem(RI_TABLE), sizeof caption - strlen(caption) - 1);
    SetWindowText(dialog, caption);
    DbfCommand(dialog, DBF_FIRST, 0, 0);
    DbfCommand(dialog, DBF_READREC, 0, 0);
    fill(dialog);
    PostMessage(rcv_shell.main, RCV_DIALOG_START, 0, (LPARAM)dialog);
}

} // namespace

extern "C" {

// Copies a memo block by block from the engine's locked buffer to the file. FoxPro and dBASE IV
// memos carry a length in their head, the others end at a 0x1A byte; the memo file's size limits
// both. Once the file is made, failures only break out of the loop, so that the unlocking and
// closing at the end still happen.
int ViewDumpMemo(uint32_t block, int version, uint32_t memo_size, const char *path) {
    uint32_t block_size = 0;
    if (!DbfCommand(nullptr, DBF_MEMOREAD, 0, (LPARAM)block) || !DbfCommand(nullptr, DBF_MEMOLOCK, 0, 0) ||
        !DbfMemoBlock(&block_size) || block_size == 0)
        return 0;
    OFSTRUCT of{};
    HFILE out = OpenFile(path, &of, OF_CREATE | OF_WRITE);
    if (out == HFILE_ERROR) {
        DbfCommand(nullptr, DBF_MEMOUNLOCK, 0, 0);
        return -1;
    }
    // What the memo file can hold from this block on bounds every length.
    uint64_t start = (uint64_t)block * block_size;
    // Block 8 of 512 bytes starts at 4096, so a memo file of 5000 bytes leaves room for 904; a
    // block number past the end leaves 0 and nothing is copied. The product is taken in 64 bits so
    // that it cannot overflow.
    uint64_t room = memo_size > start ? memo_size - start : 0;
    bool headed = version == DBF_VER_FOX || version == DBF_VER_DB4;
    uint64_t left = 0;
    const uint8_t *b = DbfMemoBlock(nullptr);
    if (headed) {
        // FoxPro stores the high byte first: 0x01 and 0x2C in bytes 6 and 7 make 300. dBASE IV
        // stores the low byte first, in bytes 4 and 5.
        uint32_t length =
            version == DBF_VER_FOX ? (uint32_t)(b[6] << 8 | b[7]) : (uint32_t)(b[4] | b[5] << 8);
        // A dBASE IV length counts its head.
        left = version == DBF_VER_FOX ? length : (length > MEMO_HEAD ? length - MEMO_HEAD : 0);
        left = std::min<uint64_t>(left, room > MEMO_HEAD ? room - MEMO_HEAD : 0);
    }
    bool wrote = false, ended = false;
    bool ok = true;
    for (uint32_t n = 0; ok && !ended; n++) {
        if (n > 0) {
            if (!DbfCommand(nullptr, DBF_MEMOREAD, 0, (LPARAM)(block + n)) ||
                !DbfCommand(nullptr, DBF_MEMOLOCK, 0, 0))
                break;
            b = DbfMemoBlock(nullptr);
        }
        if (!b)
            break;
        // The bytes of this block that lie inside the memo file.
        uint64_t offset = (uint64_t)n * block_size;
        if (offset >= room)
            break;
        uint32_t in_file = (uint32_t)std::min<uint64_t>(block_size, room - offset);
        uint32_t from = headed && n == 0 ? MEMO_HEAD : 0, to = in_file;
        if (headed) {
            uint32_t avail = to > from ? to - from : 0;
            // A FoxPro length of 300 in blocks of 64 takes 56 bytes after the head, then three
            // whole blocks, then 52 bytes of the fifth. A length of 0 ends at once with nothing to
            // write.
            if (left <= avail) {
                to = from + (uint32_t)left;
                ended = true;
            }
            left -= std::min<uint64_t>(left, avail);
        } else {
            const void *eof = memchr(b + from, 0x1A, to - from);
            if (eof) {
                // The 0x1A itself is copied too and ends the text file; headed memos get theirs
                // appended after the loop.
                to = (uint32_t)((const uint8_t *)eof - b) + 1;
                ended = true;
                if (n == 0 && to == 1)
                    break; // an empty memo
            }
        }
        std::vector<uint8_t> part(b + from, b + to);
        // Line breaks with the high bit set become plain ones: 0x8D turns into 0x0D and 0x8A into
        // 0x0A.
        for (uint8_t &c : part)
            c = c == 0x8A ? 0x0A : c == 0x8D ? 0x0D : c;
        if (!part.empty()) {
            ok = _lwrite(out, part.data(), (UINT)part.size()) == part.size();
            wrote = wrote || !(part.size() == 1 && part[0] == 0x1A);
        }
    }
    if (headed && wrote && ok) {
        uint8_t eof = 0x1A;
        ok = _lwrite(out, &eof, 1) == 1;
    }
    DbfCommand(nullptr, DBF_MEMOUNLOCK, 0, 0);
    _lclose(out);
    // Deleted only after the handle is closed, so an empty memo leaves no file behind.
    if (!wrote)
        dos_delete(path);
    return wrote && ok ? 1 : 0;
}

int ViewRunViewer(HWND owner, const char *tail) {
    char dir[DOS_MAXPATH + 16] = {0};
    GetPrivateProfileString(rcv_shell.class_word, "exepath", "", dir, sizeof dir, rcv_ini_path);
    std::string program = dir;
    if (!program.empty() && program.back() != '\\')
        program += '\\';
    std::string cmd = tail;
    // The first word of tail names the program and the rest is passed on as it is: with exepath
    // C:\APP, VIEW /O MEMTEMP.TXT runs C:\APP\VIEW. Only the program part is quoted, so the
    // arguments stay separate.
    size_t cut = cmd.find(' ');
    program += cmd.substr(0, cut);
    char quoted[DOS_MAXPATH + 24];
    UiQuoteArgument(program.c_str(), quoted, sizeof quoted);
    std::string line = quoted;
    if (cut != std::string::npos)
        line += cmd.substr(cut);
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    UINT r = WinExec(line.c_str(), SW_SHOWNORMAL);
    SetCursor(old);
    if (r > 32)
        return 1;
    char text[DOS_MAXPATH + 96];
    snprintf(text, sizeof text, "Cannot execute %s\n\nWinExec error #%u", line.c_str(), r);
    DlgMessage(owner, nullptr, text, MB_ICONHAND);
    return 0;
}

LRESULT VIEWDATABASEDLGPROC(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        on_init(dialog);
        return TRUE;
    case WM_VSCROLL:
        on_scroll(dialog, (int)wp, (int16_t)LOWORD(lp));
        return TRUE;
    case RCV_DIALOG_CLOSING:
        rcv_shell.help_context = vw.saved_context;
        EndDialog(dialog, IDOK);
        return TRUE;
    case WM_COMMAND:
        switch (wp) {
        case VW_NEXT:
            move(dialog, DBF_NEXT);
            return TRUE;
        case VW_PREV:
            move(dialog, DBF_PREV);
            return TRUE;
        case VW_FIRST:
            move(dialog, DBF_FIRST);
            return TRUE;
        case VW_LAST:
            move(dialog, DBF_LAST);
            return TRUE;
        case VW_FORWARD:
        case VW_BACKWARD:
            search(dialog, wp == VW_FORWARD);
            return TRUE;
        case VW_NAMES:
        case VW_VALUES: {
            LRESULT row = SendDlgItemMessage(dialog, (int)wp, LB_GETCURSEL, 0, 0);
            if (HIWORD(lp) == LBN_SELCHANGE && row != LB_ERR) {
                // The other list takes the same row. Selecting can scroll a list, so scroll_lists
                // then lines both up at vw.top again.
                SendDlgItemMessage(dialog, wp == VW_NAMES ? VW_VALUES : VW_NAMES, LB_SETCURSEL, (WPARAM)row,
                                   0);
                scroll_lists(dialog);
            }
            if (HIWORD(lp) == LBN_DBLCLK && wp == VW_VALUES && row != LB_ERR &&
                DbfCommand(dialog, DBF_FLDTYPE, (int16_t)row, 0) == 'M')
                dump_memo(dialog, (int)row);
            return TRUE;
        }
        case VW_HELP:
            SendMessage(rcv_shell.main, RCV_HELP_CONTEXT, 0, VW_HELP_CONTEXT);
            return TRUE;
        case IDOK:
        case IDCANCEL:
            // The dialog does not end itself here: the main window is told first, and EndDialog
            // runs only when RCV_DIALOG_CLOSING reaches this dialog in turn.
            PostMessage(rcv_shell.main, RCV_DIALOG_CLOSING, 0, (LPARAM)dialog);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

int ViewOpen(HWND owner) {
    return UiRunModal("DBVIEW", owner, VIEWDATABASEDLGPROC);
}

int ViewTable(HWND owner, const char *path) {
    // The copy keeps the path independent of the caller's buffer while RcpSetItem changes the
    // recipe, which is where AppViewOutput gets its path.
    std::string table = path;
    if (table.empty() || DbfCommand(owner, DBF_OPEN, 0, (LPARAM)table.c_str()) != 1)
        return 0;
    RcpSetItem(RI_TABLE, table.c_str());
    ViewOpen(owner);
    DbfCommand(owner, DBF_CLOSE, 0, 0);
    return 1;
}

int AppViewOutput(HWND main) {
    return ViewTable(main, RcpItem(RI_OUTPUT));
}

} // extern "C"
