// The common dialogs: opening and saving files over the DOS path layer,
// printing over WIN.INI's printer list, and the extended error code.
#include "controls.h"

#include "dos/dos.h"
#include "win/commdlg.h"
#include "win/windows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace win {

namespace {

// Cleared at the start of each file or print dialog call and read through CommDlgExtendedError.
// After a plain cancel it stays 0, which lets callers tell a cancel from a failure.
DWORD g_last_error = 0;

// Template bytes in the Windows 3.x layout.
struct TemplateBuilder {
    std::vector<uint8_t> b;
    // Low byte first: 264 becomes 08 01, and an id of -1 becomes FF FF.
    void w16(int v) {
        b.push_back((uint8_t)(v & 0xFF));
        b.push_back((uint8_t)((v >> 8) & 0xFF));
    }
    void w32(DWORD v) {
        for (int i = 0; i < 4; ++i)
            b.push_back((uint8_t)(v >> (8 * i)));
    }
    // The terminator is copied too, since strings in the template are found by their zero byte.
    void sz(const char *s) { b.insert(b.end(), s, s + std::strlen(s) + 1); }
    // Writes the dialog header. The order of fields is the format itself, so nothing here can be
    // moved; the items must follow the font name directly.
    TemplateBuilder(int cx, int cy, const char *caption) {
        w32(DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU);
        // The item count, at offset 4 just after the style. It starts at 0 and item() raises it.
        b.push_back(0);
        w16(0);
        w16(0);
        w16(cx);
        w16(cy);
        // Two empty strings: no menu and the default dialog class.
        b.push_back(0);
        b.push_back(0);
        sz(caption);
        // DS_SETFONT in the style requires a point size and a face name here.
        w16(8);
        sz("Helv");
    }
    // Appends one control: position, size, id, style, class byte, text and a zero length for
    // creation data. WS_CHILD is added for the caller, but WS_VISIBLE is not.
    void item(int cls, const char *text, int id, int x, int y, int cx, int cy, DWORD style) {
        w16(x);
        w16(y);
        w16(cx);
        w16(cy);
        w16(id);
        w32(style | WS_CHILD);
        b.push_back((uint8_t)cls);
        sz(text);
        b.push_back(0);
        // The count is a single byte, so a template holds at most 255 controls.
        ++b[4];
    }
};

// The one-byte codes for the predefined window classes, running on from 0x80 to 0x85.
enum { K_BUTTON = 0x80, K_EDIT, K_STATIC, K_LISTBOX, K_SCROLLBAR, K_COMBOBOX };

// Text in the dialogs is ANSI while the DOS path layer takes OEM names, so names are converted on
// the way in and back on the way out. The length does not change.
std::string to_oem(const std::string &a) {
    std::string o(a.size(), '\0');
    AnsiToOemBuff(a.c_str(), o.data(), (UINT)a.size());
    return o;
}

std::string to_ansi(const std::string &o) {
    std::string a(o.size(), '\0');
    OemToAnsiBuff(o.c_str(), a.data(), (UINT)o.size());
    return a;
}

std::string lower(std::string s) {
    for (char &c : s)
        c = ctl_lower(c);
    return s;
}

// The drive number and the current folder on it, kept without the leading backslash, which
// restore_dir puts back.
struct SavedDir {
    int drive;
    char dir[DOS_MAXDIR];
};

SavedDir save_dir(void) {
    SavedDir s{};
    s.drive = dos_get_drive();
    dos_get_cwd(0, s.dir, sizeof s.dir);
    return s;
}

void restore_dir(const SavedDir &s) {
    // The drive goes first, because the path that follows has no drive letter and applies to the
    // current one.
    dos_set_drive(s.drive);
    std::string p = std::string("\\") + s.dir;
    dos_chdir(p.c_str());
}

// Makes a folder (with or without a drive) current; false when it does not exist.
bool change_dir(const std::string &oem) {
    std::string f = oem;
    if (f.size() >= 2 && f[1] == ':') {
        // Drives count from 0, so "c:" gives 2.
        int drive = ctl_upper(f[0]) - 'A';
        if (drive < 0 || drive >= 26 || !dos_drive_folder(drive))
            return false;
        // Remembered so that a bad folder on another drive does not leave that drive current.
        int was = dos_get_drive();
        if (dos_set_drive(drive) != DOSERR_NONE)
            return false;
        f = f.substr(2);
        // "c:" alone leaves f empty and just switches the drive, keeping the folder current there.
        if (!f.empty() && dos_chdir(f.c_str()) != DOSERR_NONE) {
            dos_set_drive(was);
            return false;
        }
        return true;
    }
    // An empty name counts as success and changes nothing.
    return f.empty() || dos_chdir(f.c_str()) == DOSERR_NONE;
}

// Builds the text shown above the folder list: drive 2 with folder WINDOWS gives "c:\windows".
std::string current_dir_text(void) {
    char dir[DOS_MAXDIR] = "";
    dos_get_cwd(0, dir, sizeof dir);
    return lower(to_ansi(std::string(1, (char)('A' + dos_get_drive())) + ":\\" + dir));
}

// The filter pairs of an OPENFILENAME.
std::vector<std::pair<std::string, std::string>> filters_of(LPCSTR f) {
    std::vector<std::pair<std::string, std::string>> out;
    if (!f)
        return out;
    // The list is description, pattern, description, pattern, ended by an empty string:
    // "Text\0*.txt\0\0" gives one pair. The guard stops a list without an end after 256 pairs.
    for (int guard = 0; *f && guard < 256; ++guard) {
        std::string desc = f;
        f += desc.size() + 1;
        std::string pat = f;
        f += pat.size() + 1;
        out.push_back({desc, pat});
        // An empty pattern means the end of the list has been reached; reading on would go past
        // it.
        if (pat.empty())
            break;
    }
    return out;
}

// State of one open or save dialog. It lives on the stack of file_dialog for as long as the modal
// loop runs, and the window reaches it through a property.
struct FileDlg {
    OPENFILENAME *ofn = nullptr;
    bool save = false;
    std::string pattern; // the patterns of the file list, ';' between them
    // Set when the dialog must end with an extended error; file_dialog copies it to g_last_error.
    DWORD error = 0;
    UINT fileok_msg = 0;
    // Left empty when the caller's name was a pattern; the name field then starts with the
    // pattern.
    std::string initial_name;
};

const char *k_prop = "MirvoFileDialog";

// Gives null before WM_INITDIALOG has set the property and after WM_DESTROY has removed it.
FileDlg *file_dlg(HWND hDlg) {
    return (FileDlg *)GetProp(hDlg, k_prop);
}

// Rebuilds the files, folders, path text and drives from the current DOS drive and folder, so
// callers change those or the pattern first. Controls are looked up each time, since a caller's
// template may leave some out.
void fill_lists(HWND hDlg) {
    FileDlg *f = file_dlg(hDlg);
    HWND files = GetDlgItem(hDlg, lst1);
    if (files) {
        SendMessage(files, LB_RESETCONTENT, 0, 0);
        std::string p = f->pattern.empty() ? "*.*" : f->pattern;
        size_t start = 0;
        // Handles one pattern per round: "*.c;*.h" lists first the *.c files, then the *.h files.
        // Empty pieces are skipped.
        for (;;) {
            size_t semi = p.find(';', start);
            std::string one = p.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
            if (!one.empty()) {
                std::vector<std::string> names;
                if (dir_list_names(to_oem(one).c_str(), 0, &names))
                    for (const std::string &n : names)
                        if (SendMessage(files, LB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)lower(n).c_str()) < 0)
                            SendMessage(files, LB_ADDSTRING, 0, (LPARAM)lower(n).c_str());
            }
            if (semi == std::string::npos)
                break;
            start = semi + 1;
        }
    }
    if (HWND dirs = GetDlgItem(hDlg, lst2)) {
        SendMessage(dirs, LB_RESETCONTENT, 0, 0);
        std::vector<std::string> names;
        // DDL_EXCLUSIVE keeps plain files out of the folder list.
        if (dir_list_names("*.*", DDL_DIRECTORY | DDL_EXCLUSIVE, &names))
            for (const std::string &n : names)
                SendMessage(dirs, LB_ADDSTRING, 0, (LPARAM)lower(n).c_str());
    }
    SetDlgItemText(hDlg, stc1, current_dir_text().c_str());
    if (HWND drives = GetDlgItem(hDlg, cmb2)) {
        SendMessage(drives, CB_RESETCONTENT, 0, 0);
        for (int d = 0; d < 26; ++d)
            if (dos_drive_folder(d)) {
                char t[4] = {(char)('a' + d), ':', 0, 0};
                // The index returned by CB_ADDSTRING is used to select the current drive, so the
                // selection does not depend on which letters exist.
                int i = (int)SendMessage(drives, CB_ADDSTRING, 0, (LPARAM)t);
                if (d == dos_get_drive())
                    SendMessage(drives, CB_SETCURSEL, (WPARAM)i, 0);
            }
    }
}

bool has_wild(const std::string &s) {
    return s.find_first_of("*?") != std::string::npos;
}

// Strips spaces at both ends, no other white space; a string of spaces becomes empty.
std::string trim(const std::string &s) {
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos)
        return "";
    size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

// Message boxes take the dialog's own title, so a title set by the caller appears on them too.
std::string caption_of(HWND hDlg) {
    char buf[128];
    GetWindowText(hDlg, buf, sizeof buf);
    return buf;
}

// The name field's text is taken as the user's choice; the dialog ends when it is acceptable.
void accept(HWND hDlg) {
    // There are three outcomes: a pattern refilters the list, a folder is entered, and a file name
    // is checked and written to the caller's structure. Just the last can end the dialog; a
    // refused name leaves it open.
    FileDlg *f = file_dlg(hDlg);
    OPENFILENAME *o = f->ofn;
    char buf[260];
    GetDlgItemText(hDlg, edt1, buf, sizeof buf);
    std::string name = trim(buf);
    if (name.empty())
        return;
    if (has_wild(name)) {
        // A pattern: it becomes the file list's filter, in the folder it names.
        size_t cut = name.find_last_of("\\:");
        if (cut != std::string::npos) {
            // The backslash before the pattern is dropped but a colon is kept: "c:\docs\*.txt"
            // enters "c:\docs", while "c:*.txt" enters "c:".
            if (!change_dir(to_oem(name.substr(0, cut + (name[cut] == ':' ? 1 : 0))))) {
                MessageBox(hDlg, "Path does not exist.\nPlease verify the correct path was given.",
                           caption_of(hDlg).c_str(), MB_OK | MB_ICONEXCLAMATION);
                return;
            }
            name = name.substr(cut + 1);
        }
        f->pattern = name;
        SetDlgItemText(hDlg, edt1, name.c_str());
        // Selects the whole field so that the next key typed replaces it.
        SendDlgItemMessage(hDlg, edt1, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
        fill_lists(hDlg);
        return;
    }
    std::string oem = to_oem(name);
    uint8_t attr = 0;
    bool drive_only = oem.size() == 2 && oem[1] == ':';
    // A bare drive, a trailing backslash or an existing directory is treated as a folder to enter,
    // not as a file to return.
    if (drive_only || oem.back() == '\\' ||
        (dos_get_attributes(oem.c_str(), &attr) == DOSERR_NONE && (attr & DOS_ATTR_DIRECTORY))) {
        std::string d = oem;
        // "c:\docs\" loses its last backslash, but "c:\" has just three characters and must keep
        // it to mean the root.
        if (d.size() > 3 && d.back() == '\\')
            d.pop_back();
        if (!change_dir(d)) {
            MessageBox(hDlg, "Path does not exist.\nPlease verify the correct path was given.",
                       caption_of(hDlg).c_str(), MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        // The folder name gives way to the current pattern, so pressing OK again lists files
        // instead of entering the folder twice.
        SetDlgItemText(hDlg, edt1, f->pattern.c_str());
        SendDlgItemMessage(hDlg, edt1, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
        fill_lists(hDlg);
        return;
    }
    // The default extension goes on a name without one.
    size_t base = oem.find_last_of("\\:");
    // The dot is sought in the last path part alone, so a dot in a folder name does not count as
    // an extension.
    std::string part = base == std::string::npos ? oem : oem.substr(base + 1);
    // At most three characters are added: "report" with "text" becomes "report.tex". A name ending
    // in a dot already has one and is left as it is.
    if (part.find('.') == std::string::npos && o->lpstrDefExt && *o->lpstrDefExt)
        oem += "." + to_oem(std::string(o->lpstrDefExt).substr(0, 3));
    char full[DOS_MAXPATH];
    // From here on the name carries its drive and full folder, which the offsets returned below
    // rely on.
    if (dos_full_path(oem.c_str(), full, sizeof full) != DOSERR_NONE) {
        MessageBox(hDlg, (name + "\nThe filename is not valid.").c_str(), caption_of(hDlg).c_str(),
                   MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // A directory of that name does not count as an existing file.
    bool exists = dos_get_attributes(full, &attr) == DOSERR_NONE && !(attr & DOS_ATTR_DIRECTORY);
    char linux_path[1024];
    // Translating the path serves here as the test that its folder exists; the translated path
    // itself is not used.
    bool folder_ok = dos_to_linux(full, 0, linux_path, sizeof linux_path) == DOSERR_NONE;
    std::string shown = to_ansi(full);
    std::string cap = caption_of(hDlg);
    // OFN_NOVALIDATE skips these checks together, the create and overwrite questions included.
    if (!(o->Flags & OFN_NOVALIDATE)) {
        if (!folder_ok) {
            MessageBox(hDlg,
                       (shown + "\nPath does not exist.\nPlease verify the correct path was given.").c_str(),
                       cap.c_str(), MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        if (!exists && (o->Flags & OFN_FILEMUSTEXIST)) {
            MessageBox(hDlg,
                       (shown + "\nFile not found.\nPlease verify the correct filename was given.").c_str(),
                       cap.c_str(), MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        if (!exists && (o->Flags & OFN_CREATEPROMPT) &&
            MessageBox(hDlg, (shown + "\nThis file does not exist.\nCreate the file?").c_str(), cap.c_str(),
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        // The overwrite question belongs to saving; opening an existing file is the normal case.
        if (exists && f->save && (o->Flags & OFN_OVERWRITEPROMPT) &&
            MessageBox(hDlg, (shown + " already exists.\nDo you want to replace it?").c_str(), cap.c_str(),
                       MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
            return;
    }
    // The results.
    if (shown.size() + 1 > o->nMaxFile) {
        f->error = FNERR_BUFFERTOOSMALL;
        if (o->nMaxFile >= 2) {
            o->lpstrFile[0] = (char)((shown.size() + 1) & 0xFF);
            o->lpstrFile[1] = (char)(((shown.size() + 1) >> 8) & 0xFF);
        }
        EndDialog(hDlg, IDCANCEL);
        return;
    }
    std::strcpy(o->lpstrFile, shown.c_str());
    // For "C:\DOCS\A.TXT" the name starts at 8 and the extension at 10. Without a dot the
    // extension offset points at the terminator.
    size_t name_at = shown.find_last_of("\\:") + 1;
    o->nFileOffset = (WORD)name_at;
    size_t dot = shown.find('.', name_at);
    o->nFileExtension = (WORD)(dot == std::string::npos ? shown.size() : dot + 1);
    if (o->lpstrFileTitle && o->nMaxFileTitle > 0)
        std::snprintf(o->lpstrFileTitle, o->nMaxFileTitle, "%s", shown.c_str() + name_at);
    // Both flags are results as well as inputs, so old values are cleared before the new ones are
    // set.
    o->Flags &= ~(DWORD)(OFN_READONLY | OFN_EXTENSIONDIFFERENT);
    if (IsDlgButtonChecked(hDlg, chx1))
        o->Flags |= OFN_READONLY;
    if (o->lpstrDefExt && dot != std::string::npos &&
        ctl_compare_nocase(shown.c_str() + dot + 1, o->lpstrDefExt) != 0)
        o->Flags |= OFN_EXTENSIONDIFFERENT;
    // The combo box counts from 0 and nFilterIndex from 1, where 0 stands for the custom filter.
    int fi = (int)SendDlgItemMessage(hDlg, cmb1, CB_GETCURSEL, 0, 0);
    if (fi >= 0)
        o->nFilterIndex = (DWORD)fi + 1;
    // The hook may still refuse the name.
    if ((o->Flags & OFN_ENABLEHOOK) && o->lpfnHook && o->lpfnHook(hDlg, f->fileok_msg, 0, (LPARAM)o))
        return;
    // Reached just for an accepted name; file_dialog turns IDOK into TRUE.
    EndDialog(hDlg, IDOK);
}

// Runs while the dialog is idle and plays back a prepared answer: 1 types a name and presses OK, 2
// presses Cancel. Going through WM_COMMAND means the hook and the checks in accept apply as they
// do for a user.
void file_idle(HWND hDlg) {
    std::string a;
    int k = take_file_answer(&a);
    if (k == 1) {
        SetDlgItemText(hDlg, edt1, a.c_str());
        // The control's handle sits in the low word and the notification code in the high word, as
        // file_dlg_proc reads them.
        SendMessage(hDlg, WM_COMMAND, IDOK, MAKELPARAM((WORD)(uintptr_t)GetDlgItem(hDlg, IDOK), BN_CLICKED));
    } else if (k == 2) {
        SendMessage(hDlg, WM_COMMAND, IDCANCEL,
                    MAKELPARAM((WORD)(uintptr_t)GetDlgItem(hDlg, IDCANCEL), BN_CLICKED));
    }
}

LRESULT file_dlg_proc(HWND hDlg, UINT msg, WPARAM wp, LPARAM lp) {
    // WM_INITDIALOG brings the state in lParam; later messages find it through the property.
    // Messages outside that span get FALSE.
    FileDlg *f = msg == WM_INITDIALOG ? (FileDlg *)lp : file_dlg(hDlg);
    if (!f)
        return FALSE;
    OPENFILENAME *o = f->ofn;
    bool hooked = (o->Flags & OFN_ENABLEHOOK) && o->lpfnHook;
    if (msg == WM_INITDIALOG) {
        // Must come before fill_lists, which gets the state from the property.
        SetProp(hDlg, k_prop, (HANDLE)f);
        dialog_set_idle(hDlg, file_idle);
        if (o->lpstrTitle)
            SetWindowText(hDlg, o->lpstrTitle);
        if (HWND types = GetDlgItem(hDlg, cmb1)) {
            for (const auto &p : filters_of(o->lpstrFilter))
                SendMessage(types, CB_ADDSTRING, 0, (LPARAM)p.first.c_str());
            int n = (int)SendMessage(types, CB_GETCOUNT, 0, 0);
            // nFilterIndex counts from 1; 0 or a number past the end selects the first entry.
            int sel = o->nFilterIndex >= 1 && (int)o->nFilterIndex <= n ? (int)o->nFilterIndex - 1 : 0;
            SendMessage(types, CB_SETCURSEL, (WPARAM)sel, 0);
        }
        SendDlgItemMessage(hDlg, edt1, EM_LIMITTEXT, 127, 0);
        SetDlgItemText(hDlg, edt1, f->initial_name.empty() ? f->pattern.c_str() : f->initial_name.c_str());
        CheckDlgButton(hDlg, chx1, (o->Flags & OFN_READONLY) ? 1 : 0);
        fill_lists(hDlg);
        LRESULT r = TRUE;
        // The hook sees the dialog after its fields are filled, so it can change them, and gets
        // the OPENFILENAME instead of the internal state. Its result decides the default focus.
        if (hooked)
            r = o->lpfnHook(hDlg, WM_INITDIALOG, wp, (LPARAM)o);
        return r;
    }
    // The hook sees other messages first, and a nonzero result ends their handling here.
    if (hooked) {
        LRESULT r = o->lpfnHook(hDlg, msg, wp, lp);
        if (r)
            return r;
    }
    if (msg == WM_DESTROY) {
        RemoveProp(hDlg, k_prop);
        return FALSE;
    }
    if (msg != WM_COMMAND)
        return FALSE;
    // The Windows 3.x packing: wParam holds the control id, and the notification code is in the
    // high word of lParam.
    int id = (int)LOWORD(wp), code = (int)(int16_t)HIWORD(lp);
    switch (id) {
    case IDOK:
        accept(hDlg);
        return TRUE;
    case IDCANCEL:
        EndDialog(hDlg, IDCANCEL);
        return TRUE;
    case lst1:
        if (code == LBN_SELCHANGE || code == LBN_DBLCLK) {
            int i = (int)SendDlgItemMessage(hDlg, lst1, LB_GETCURSEL, 0, 0);
            char buf[64] = "";
            // The length is checked against the buffer, since LB_GETTEXT takes no size.
            if (i >= 0 && SendDlgItemMessage(hDlg, lst1, LB_GETTEXTLEN, (WPARAM)i, 0) < 64) {
                SendDlgItemMessage(hDlg, lst1, LB_GETTEXT, (WPARAM)i, (LPARAM)buf);
                SetDlgItemText(hDlg, edt1, buf);
                // Tells the hook which entry was picked, through the registered LBSELCHSTRING
                // message.
                if (hooked)
                    o->lpfnHook(hDlg, RegisterWindowMessage(LBSELCHSTRING), lst1, MAKELPARAM(i, 1));
            }
            // The first click has put the name in the field, so a double click acts like OK.
            if (code == LBN_DBLCLK)
                accept(hDlg);
        }
        return TRUE;
    case lst2:
        if (code == LBN_DBLCLK) {
            int i = (int)SendDlgItemMessage(hDlg, lst2, LB_GETCURSEL, 0, 0);
            char buf[64] = "";
            if (i >= 0 && SendDlgItemMessage(hDlg, lst2, LB_GETTEXTLEN, (WPARAM)i, 0) < 64) {
                SendDlgItemMessage(hDlg, lst2, LB_GETTEXT, (WPARAM)i, (LPARAM)buf);
                std::string d = buf;
                // Folders are listed in brackets: "[docs]" becomes "docs" and "[..]" becomes "..",
                // the parent.
                if (d.size() >= 2 && d.front() == '[')
                    d = d.substr(1, d.size() - 2);
                if (change_dir(to_oem(d)))
                    fill_lists(hDlg);
            }
        }
        return TRUE;
    case cmb1:
        if (code == CBN_SELCHANGE) {
            int i = (int)SendDlgItemMessage(hDlg, cmb1, CB_GETCURSEL, 0, 0);
            // The combo box holds descriptions alone, so the filter list is read again to find the
            // pattern with the same index.
            auto fl = filters_of(o->lpstrFilter);
            if (i >= 0 && i < (int)fl.size()) {
                f->pattern = fl[(size_t)i].second;
                SetDlgItemText(hDlg, edt1, f->pattern.c_str());
                fill_lists(hDlg);
            }
        }
        return TRUE;
    case cmb2:
        if (code == CBN_SELCHANGE) {
            char buf[8] = "";
            int i = (int)SendDlgItemMessage(hDlg, cmb2, CB_GETCURSEL, 0, 0);
            if (i >= 0 && SendDlgItemMessage(hDlg, cmb2, CB_GETLBTEXTLEN, (WPARAM)i, 0) < 8) {
                SendDlgItemMessage(hDlg, cmb2, CB_GETLBTEXT, (WPARAM)i, (LPARAM)buf);
                // If the drive cannot be entered, the lists stay as they were.
                if (change_dir(buf))
                    fill_lists(hDlg);
            }
        }
        return TRUE;
    case psh15:
        if (hooked)
            o->lpfnHook(hDlg, RegisterWindowMessage(HELPMSGSTRING), 0, (LPARAM)o);
        return TRUE;
    default:
        return FALSE;
    }
}

// Builds the standard dialog in memory, in dialog units. The ids are the ones file_dlg_proc and
// fill_lists look up, and each label comes just before its control so that its Alt key leads
// there.
std::vector<uint8_t> file_template(const OPENFILENAME *o, bool save) {
    TemplateBuilder t(264, 134, save ? "Save File As" : "Open");
    DWORD vis = WS_VISIBLE;
    DWORD list = LBS_SORT | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP | vis;
    t.item(K_STATIC, "File &Name:", stc3, 6, 6, 76, 9, vis);
    t.item(K_EDIT, "", edt1, 6, 16, 90, 12, ES_AUTOHSCROLL | ES_OEMCONVERT | WS_BORDER | WS_TABSTOP | vis);
    t.item(K_LISTBOX, "", lst1, 6, 32, 90, 68,
           list | WS_GROUP | ((o->Flags & OFN_ALLOWMULTISELECT) ? LBS_EXTENDEDSEL : 0));
    t.item(K_STATIC, "&Directories:", -1, 110, 6, 92, 9, vis | WS_GROUP);
    t.item(K_STATIC, "", stc1, 110, 18, 92, 9, SS_NOPREFIX | vis);
    t.item(K_LISTBOX, "", lst2, 110, 32, 92, 68, list | WS_GROUP);
    t.item(K_STATIC, save ? "Save File as &Type:" : "List Files of &Type:", stc2, 6, 104, 90, 9,
           vis | WS_GROUP);
    t.item(K_COMBOBOX, "", cmb1, 6, 114, 90, 36, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP | vis);
    t.item(K_STATIC, "Dri&ves:", stc4, 110, 104, 92, 9, vis | WS_GROUP);
    t.item(K_COMBOBOX, "", cmb2, 110, 114, 92, 68,
           CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP | vis);
    t.item(K_BUTTON, "OK", IDOK, 208, 6, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP | vis);
    t.item(K_BUTTON, "Cancel", IDCANCEL, 208, 24, 50, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP | vis);
    // Help and Read Only are created in either case and merely hidden when not wanted, so code
    // asking for their state still finds them.
    t.item(K_BUTTON, "&Help", psh15, 208, 46, 50, 14,
           BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP | ((o->Flags & OFN_SHOWHELP) ? vis : 0));
    t.item(K_BUTTON, "&Read Only", chx1, 208, 68, 50, 12,
           BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP | ((o->Flags & OFN_HIDEREADONLY) ? 0 : vis));
    return t.b;
}

// Checks the structure, picks a template, works out the starting folder, pattern and name, then
// runs the modal dialog. Failures before the dialog starts set g_last_error and return FALSE
// without touching the current folder.
BOOL file_dialog(LPOPENFILENAME o, bool save) {
    g_last_error = 0;
    if (!o) {
        g_last_error = CDERR_INITIALIZATION;
        return FALSE;
    }
    if (o->lStructSize != sizeof(OPENFILENAME)) {
        g_last_error = CDERR_STRUCTSIZE;
        return FALSE;
    }
    if (!o->lpstrFile || o->nMaxFile == 0) {
        g_last_error = CDERR_INITIALIZATION;
        return FALSE;
    }
    if ((o->Flags & OFN_ENABLEHOOK) && !o->lpfnHook) {
        g_last_error = CDERR_NOHOOK;
        return FALSE;
    }
    std::vector<uint8_t> bytes;
    if (o->Flags & OFN_ENABLETEMPLATEHANDLE) {
        // With OFN_ENABLETEMPLATEHANDLE, hInstance is not a module but a memory block holding the
        // template.
        HGLOBAL h = (HGLOBAL)o->hInstance;
        DWORD size = GlobalSize(h);
        const uint8_t *p = (const uint8_t *)GlobalLock(h);
        if (!p || !size) {
            g_last_error = CDERR_LOCKRESFAILURE;
            return FALSE;
        }
        // Copied so that the block can be unlocked before the dialog runs.
        bytes.assign(p, p + size);
        GlobalUnlock(h);
    } else if (o->Flags & OFN_ENABLETEMPLATE) {
        if (!o->hInstance) {
            g_last_error = CDERR_NOHINSTANCE;
            return FALSE;
        }
        if (!o->lpTemplateName || !resource_bytes(o->hInstance, o->lpTemplateName, RT_DIALOG, &bytes)) {
            g_last_error = CDERR_FINDRESFAILURE;
            return FALSE;
        }
    } else {
        bytes = file_template(o, save);
    }
    dos_init();
    // Taken before the initial folder is applied, so OFN_NOCHANGEDIR returns to where the caller
    // was.
    SavedDir saved = save_dir();
    FileDlg f;
    f.ofn = o;
    f.save = save;
    f.fileok_msg = RegisterWindowMessage(FILEOKSTRING);
    // A folder that cannot be entered is passed over and the current one stays.
    if (o->lpstrInitialDir && *o->lpstrInitialDir)
        change_dir(to_oem(o->lpstrInitialDir));
    // The initial name: a folder in it becomes current, a pattern becomes the filter.
    std::string init(o->lpstrFile, strnlen(o->lpstrFile, o->nMaxFile));
    size_t cut = init.find_last_of("\\:");
    // The folder part is removed just when it could be entered; otherwise the full text stays in
    // the name field for the user to see.
    if (cut != std::string::npos && change_dir(to_oem(init.substr(0, cut + (init[cut] == ':' ? 1 : 0)))))
        init = init.substr(cut + 1);
    auto fl = filters_of(o->lpstrFilter);
    if (o->nFilterIndex == 0 && o->lpstrCustomFilter && *o->lpstrCustomFilter) {
        const char *c = o->lpstrCustomFilter;
        // A custom filter is a description followed by its pattern, so the pattern starts after
        // the first terminator.
        f.pattern = c + std::strlen(c) + 1;
    } else if (!fl.empty()) {
        size_t i = o->nFilterIndex >= 1 && o->nFilterIndex <= fl.size() ? o->nFilterIndex - 1 : 0;
        f.pattern = fl[i].second;
    }
    // Covers a missing filter list as well as an entry with an empty pattern.
    if (f.pattern.empty())
        f.pattern = "*.*";
    // A caller's "*.doc" overrides the pattern from the filter and leaves no initial name.
    if (has_wild(init))
        f.pattern = init;
    else
        f.initial_name = init;
    // The built-in template and a memory block need no module to load from.
    HINSTANCE inst = (o->Flags & OFN_ENABLETEMPLATE) ? o->hInstance : nullptr;
    int r = dialog_run_bytes(inst, bytes.data(), bytes.size(), o->hwndOwner, file_dlg_proc, (LPARAM)&f);
    // An error already set during the dialog is kept, being more exact.
    if (r == -1 && !f.error)
        f.error = CDERR_DIALOGFAILURE;
    // Without this flag the folder the user ended in stays current, even after a cancel.
    if (o->Flags & OFN_NOCHANGEDIR)
        restore_dir(saved);
    g_last_error = f.error;
    return r == IDOK && !f.error;
}

// ---- Printing ----

struct Printer {
    std::string device, driver, port;
};

// Splits the "device" entry at its first two commas: "Draft,DRAFT,LPT1:" gives device, driver and
// port. A missing comma, device or driver counts as no printer; an empty port is accepted.
bool default_printer(Printer *p) {
    char buf[256] = "";
    GetProfileString("windows", "device", "", buf, sizeof buf);
    std::string s = buf;
    size_t a = s.find(','), b = a == std::string::npos ? a : s.find(',', a + 1);
    if (a == std::string::npos || b == std::string::npos)
        return false;
    p->device = trim(s.substr(0, a));
    p->driver = trim(s.substr(a + 1, b - a - 1));
    p->port = trim(s.substr(b + 1));
    return !p->device.empty() && !p->driver.empty();
}

// Lays out the header and then driver, device and port, each with a terminator; the 3 in the size
// pays for those. The offsets count from the start of the block. The caller owns the handle.
HGLOBAL make_devnames(const Printer &p) {
    size_t size = sizeof(DEVNAMES) + p.driver.size() + p.device.size() + p.port.size() + 3;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (!h)
        return nullptr;
    uint8_t *m = (uint8_t *)GlobalLock(h);
    // Filled in locally as the offsets become known and copied to the front last.
    DEVNAMES dn{};
    size_t at = sizeof(DEVNAMES);
    dn.wDriverOffset = (WORD)at;
    std::memcpy(m + at, p.driver.c_str(), p.driver.size() + 1);
    at += p.driver.size() + 1;
    dn.wDeviceOffset = (WORD)at;
    std::memcpy(m + at, p.device.c_str(), p.device.size() + 1);
    at += p.device.size() + 1;
    dn.wOutputOffset = (WORD)at;
    std::memcpy(m + at, p.port.c_str(), p.port.size() + 1);
    dn.wDefault = DN_DEFAULTPRN;
    std::memcpy(m, &dn, sizeof dn);
    GlobalUnlock(h);
    return h;
}

// Makes a plain device mode: portrait, letter paper and the given copies. The caller owns the
// handle.
HGLOBAL make_devmode(const Printer &p, int copies) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVMODE));
    if (!h)
        return nullptr;
    DEVMODE *dm = (DEVMODE *)GlobalLock(h);
    std::snprintf(dm->dmDeviceName, sizeof dm->dmDeviceName, "%s", p.device.c_str());
    dm->dmSpecVersion = 0x300;
    dm->dmSize = (WORD)sizeof(DEVMODE);
    // Names the fields that hold a value; the others are zero and should not be read.
    dm->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES;
    dm->dmOrientation = DMORIENT_PORTRAIT;
    dm->dmPaperSize = DMPAPER_LETTER;
    dm->dmCopies = (SHORT)copies;
    GlobalUnlock(h);
    return h;
}

// Control ids shared by the built-in templates and print_dlg_proc; a caller's template must use
// them too. The three range buttons are consecutive because CheckRadioButton clears the span from
// ID_ALL to ID_PAGES.
enum {
    ID_PRINTER = 1088,
    ID_ALL = 1056,
    ID_SELECTION = 1057,
    ID_PAGES = 1058,
    ID_FROM = 1152,
    ID_TO = 1153,
    ID_COPIES = 1154,
    ID_SETUP = 1024,
    ID_PRINT_TO_FILE = 1040,
    ID_COLLATE = 1041
};

// Lives on the stack of PrintDlg while its dialog runs, and is reached through a window property.
struct PrintState {
    PRINTDLG *pd = nullptr;
    Printer printer;
    bool setup = false;
};

LRESULT print_dlg_proc(HWND hDlg, UINT msg, WPARAM wp, LPARAM lp) {
    PrintState *ps =
        msg == WM_INITDIALOG ? (PrintState *)lp : (PrintState *)GetProp(hDlg, "MirvoPrintDialog");
    if (!ps)
        return FALSE;
    PRINTDLG *pd = ps->pd;
    // Print and setup have separate hooks, and a hook counts only when its own flag is set.
    LPPRINTHOOKPROC hook = ps->setup ? ((pd->Flags & PD_ENABLESETUPHOOK) ? pd->lpfnSetupHook : nullptr)
                                     : ((pd->Flags & PD_ENABLEPRINTHOOK) ? pd->lpfnPrintHook : nullptr);
    if (msg == WM_INITDIALOG) {
        SetProp(hDlg, "MirvoPrintDialog", (HANDLE)ps);
        // A template of the caller's labels the printer's name itself.
        bool own = (pd->Flags & (ps->setup ? PD_ENABLESETUPTEMPLATE : PD_ENABLEPRINTTEMPLATE)) != 0;
        SetDlgItemText(hDlg, ID_PRINTER,
                       ((own ? "" : "Printer: ") + ps->printer.device + " on " + ps->printer.port).c_str());
        CheckDlgButton(hDlg, ID_PRINT_TO_FILE, (pd->Flags & PD_PRINTTOFILE) ? 1 : 0);
        CheckDlgButton(hDlg, ID_COLLATE, (pd->Flags & PD_COLLATE) ? 1 : 0);
        // The setup dialog has no range or copies fields.
        if (!ps->setup) {
            // Page numbers win if the caller set both range flags.
            CheckRadioButton(hDlg, ID_ALL, ID_PAGES,
                             (pd->Flags & PD_PAGENUMS)    ? ID_PAGES
                             : (pd->Flags & PD_SELECTION) ? ID_SELECTION
                                                          : ID_ALL);
            EnableWindow(GetDlgItem(hDlg, ID_SELECTION), !(pd->Flags & PD_NOSELECTION));
            EnableWindow(GetDlgItem(hDlg, ID_PAGES), !(pd->Flags & PD_NOPAGENUMS));
            SetDlgItemInt(hDlg, ID_FROM, pd->nFromPage, FALSE);
            SetDlgItemInt(hDlg, ID_TO, pd->nToPage, FALSE);
            // A count of 0 is shown as 1, since OK refuses anything below 1.
            SetDlgItemInt(hDlg, ID_COPIES, pd->nCopies ? pd->nCopies : 1, FALSE);
        }
        return hook ? hook(hDlg, msg, wp, (LPARAM)pd) : TRUE;
    }
    if (hook) {
        LRESULT r = hook(hDlg, msg, wp, lp);
        if (r)
            return r;
    }
    if (msg == WM_DESTROY) {
        RemoveProp(hDlg, "MirvoPrintDialog");
        return FALSE;
    }
    if (msg != WM_COMMAND)
        return FALSE;
    switch (LOWORD(wp)) {
    case IDOK: {
        if (!ps->setup) {
            BOOL ok1 = FALSE, ok2 = FALSE, ok3 = FALSE;
            UINT from = GetDlgItemInt(hDlg, ID_FROM, &ok1, FALSE);
            UINT to = GetDlgItemInt(hDlg, ID_TO, &ok2, FALSE);
            UINT copies = GetDlgItemInt(hDlg, ID_COPIES, &ok3, FALSE);
            bool pages = IsDlgButtonChecked(hDlg, ID_PAGES) != 0;
            // The page fields matter just when Pages is chosen. Both must be numbers, in order and
            // within nMinPage and nMaxPage: with limits 1 and 10, from 3 to 12 is refused.
            if (pages && (!ok1 || !ok2 || from < pd->nMinPage || to > pd->nMaxPage || from > to)) {
                MessageBox(hDlg, "This value is out of range.", "Print", MB_OK | MB_ICONEXCLAMATION);
                // Returning without EndDialog leaves the dialog open for a correction. The
                // PRINTDLG is not written until both checks have passed.
                return TRUE;
            }
            if (!ok3 || copies < 1 || copies > 999) {
                MessageBox(hDlg, "The number of copies is not valid.", "Print", MB_OK | MB_ICONEXCLAMATION);
                return TRUE;
            }
            // Neither flag set means the whole document.
            pd->Flags &= ~(DWORD)(PD_PAGENUMS | PD_SELECTION);
            if (pages) {
                pd->Flags |= PD_PAGENUMS;
                pd->nFromPage = (WORD)from;
                pd->nToPage = (WORD)to;
            } else if (IsDlgButtonChecked(hDlg, ID_SELECTION)) {
                pd->Flags |= PD_SELECTION;
            }
            pd->nCopies = (WORD)copies;
            pd->Flags &= ~(DWORD)(PD_COLLATE | PD_PRINTTOFILE);
            // The built-in template has neither of these two boxes, so both flags end up cleared
            // there; a caller's template may add them.
            if (GetDlgItem(hDlg, ID_COLLATE) && IsDlgButtonChecked(hDlg, ID_COLLATE))
                pd->Flags |= PD_COLLATE;
            if (GetDlgItem(hDlg, ID_PRINT_TO_FILE) && IsDlgButtonChecked(hDlg, ID_PRINT_TO_FILE))
                pd->Flags |= PD_PRINTTOFILE;
        }
        EndDialog(hDlg, IDOK);
        return TRUE;
    }
    case IDCANCEL:
        EndDialog(hDlg, IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}

// Setup shows the printer's name and two buttons. Printing adds the page range and the copies.
std::vector<uint8_t> print_template(bool setup) {
    DWORD v = WS_VISIBLE;
    if (setup) {
        TemplateBuilder t(220, 60, "Print Setup");
        t.item(K_STATIC, "", ID_PRINTER, 6, 8, 150, 10, v | SS_NOPREFIX);
        t.item(K_BUTTON, "OK", IDOK, 164, 6, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP | v);
        t.item(K_BUTTON, "Cancel", IDCANCEL, 164, 24, 50, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP | v);
        return t.b;
    }
    TemplateBuilder t(220, 110, "Print");
    t.item(K_STATIC, "", ID_PRINTER, 6, 8, 150, 10, v | SS_NOPREFIX);
    t.item(K_BUTTON, "Print Range", -1, 6, 22, 150, 60, BS_GROUPBOX | v);
    // WS_GROUP starts the radio group here and again on the "From" label, so choosing one of the
    // three buttons clears just the other two.
    t.item(K_BUTTON, "&All", ID_ALL, 12, 34, 80, 12, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP | v);
    t.item(K_BUTTON, "S&election", ID_SELECTION, 12, 46, 80, 12, BS_AUTORADIOBUTTON | v);
    t.item(K_BUTTON, "&Pages", ID_PAGES, 12, 58, 40, 12, BS_AUTORADIOBUTTON | v);
    t.item(K_STATIC, "&From:", -1, 56, 60, 20, 9, v | WS_GROUP);
    t.item(K_EDIT, "", ID_FROM, 78, 58, 24, 12, WS_BORDER | WS_TABSTOP | v);
    t.item(K_STATIC, "&To:", -1, 106, 60, 14, 9, v);
    t.item(K_EDIT, "", ID_TO, 122, 58, 24, 12, WS_BORDER | WS_TABSTOP | v);
    t.item(K_STATIC, "&Copies:", -1, 6, 90, 30, 9, v);
    t.item(K_EDIT, "", ID_COPIES, 40, 88, 24, 12, WS_BORDER | WS_TABSTOP | v);
    t.item(K_BUTTON, "OK", IDOK, 164, 6, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP | v);
    t.item(K_BUTTON, "Cancel", IDCANCEL, 164, 24, 50, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP | v);
    return t.b;
}

} // namespace

} // namespace win

using namespace win;

extern "C" {

BOOL GetOpenFileName(LPOPENFILENAME ofn) {
    return file_dialog(ofn, false);
}

BOOL GetSaveFileName(LPOPENFILENAME ofn) {
    return file_dialog(ofn, true);
}

// Returns 0 on success, a negative value for a path with no usable name, or the buffer size
// needed. "C:\DOCS\A.TXT" gives "A.TXT", which needs 6 bytes.
int GetFileTitle(LPCSTR path, LPSTR out, WORD size) {
    if (!path || !*path)
        return -1;
    std::string p = path;
    size_t cut = p.find_last_of("\\:/");
    std::string name = cut == std::string::npos ? p : p.substr(cut + 1);
    // A path ending in a separator has no name, and a pattern is not a file.
    if (name.empty() || name.find_first_of("*?") != std::string::npos)
        return -1;
    if (!out || name.size() + 1 > size)
        return (int)name.size() + 1;
    std::memcpy(out, name.c_str(), name.size() + 1);
    return 0;
}

BOOL PrintDlg(LPPRINTDLG pd) {
    g_last_error = 0;
    if (!pd) {
        g_last_error = CDERR_INITIALIZATION;
        return FALSE;
    }
    if (pd->lStructSize != sizeof(PRINTDLG)) {
        g_last_error = CDERR_STRUCTSIZE;
        return FALSE;
    }
    bool setup = (pd->Flags & PD_PRINTSETUP) != 0;
    // A missing hook is an error just for the kind of dialog being shown.
    if ((pd->Flags & PD_ENABLEPRINTHOOK) && !pd->lpfnPrintHook && !setup) {
        g_last_error = CDERR_NOHOOK;
        return FALSE;
    }
    if ((pd->Flags & PD_ENABLESETUPHOOK) && !pd->lpfnSetupHook && setup) {
        g_last_error = CDERR_NOHOOK;
        return FALSE;
    }
    // PD_RETURNDEFAULT asks for fresh blocks, so both handles must come in null.
    if ((pd->Flags & PD_RETURNDEFAULT) && (pd->hDevMode || pd->hDevNames)) {
        g_last_error = PDERR_RETDEFFAILURE;
        return FALSE;
    }
    PrintState ps;
    ps.pd = pd;
    ps.setup = setup;
    if (!default_printer(&ps.printer)) {
        // No printer is installed.
        if (!(pd->Flags & PD_NOWARNING) && !(pd->Flags & PD_RETURNDEFAULT))
            MessageBox(pd->hwndOwner,
                       "No default printer.\nUse the Control Panel to install and select a default printer.",
                       setup ? "Print Setup" : "Print", MB_OK | MB_ICONEXCLAMATION);
        g_last_error = PDERR_NODEFAULTPRN;
        return FALSE;
    }
    // With PD_RETURNDEFAULT no dialog appears and the default printer's data is returned directly.
    if (!(pd->Flags & PD_RETURNDEFAULT)) {
        DWORD own = setup ? PD_ENABLESETUPTEMPLATE : PD_ENABLEPRINTTEMPLATE;
        LPCSTR name = setup ? pd->lpSetupTemplateName : pd->lpPrintTemplateName;
        int r;
        // The flag without a template name falls back to the built-in dialog.
        if ((pd->Flags & own) && name) {
            r = DialogBoxParam(pd->hInstance, name, pd->hwndOwner, print_dlg_proc, (LPARAM)&ps);
        } else {
            std::vector<uint8_t> bytes = print_template(setup);
            r = dialog_run_bytes(nullptr, bytes.data(), bytes.size(), pd->hwndOwner, print_dlg_proc, (LPARAM)&ps);
        }
        if (r == -1) {
            g_last_error = CDERR_DIALOGFAILURE;
            return FALSE;
        }
        // A cancel returns before the caller's handles are touched, with the error code still 0.
        if (r != IDOK)
            return FALSE;
    }
    // The caller's old block is freed and replaced, so a copy of the old handle is no longer
    // valid.
    if (pd->hDevNames)
        GlobalFree(pd->hDevNames);
    pd->hDevNames = make_devnames(ps.printer);
    // A device mode the caller gave is kept (with the driver's own bytes)
    // and takes the copies chosen; otherwise a fresh one is made.
    HGLOBAL given = pd->hDevMode;
    // A block too small for a DEVMODE is not written to; it is freed and replaced below.
    DEVMODE *gm = given && GlobalSize(given) >= sizeof(DEVMODE) ? (DEVMODE *)GlobalLock(given) : nullptr;
    if (gm) {
        // Setup has no copies field, so the count in the caller's block stays.
        if (!setup && pd->nCopies) {
            gm->dmCopies = (SHORT)pd->nCopies;
            gm->dmFields |= DM_COPIES;
        }
        GlobalUnlock(given);
    } else {
        if (given)
            GlobalFree(given);
        pd->hDevMode = make_devmode(ps.printer, pd->nCopies ? pd->nCopies : 1);
    }
    if (!pd->hDevNames || !pd->hDevMode) {
        g_last_error = CDERR_MEMALLOCFAILURE;
        return FALSE;
    }
    // If both flags are set, the full device context is made rather than the information context.
    if (pd->Flags & (PD_RETURNDC | PD_RETURNIC)) {
        const DEVMODE *dm = (const DEVMODE *)GlobalLock(pd->hDevMode);
        pd->hDC =
            (pd->Flags & PD_RETURNDC)
                ? CreateDC(ps.printer.driver.c_str(), ps.printer.device.c_str(), ps.printer.port.c_str(), dm)
                : CreateIC(ps.printer.driver.c_str(), ps.printer.device.c_str(), ps.printer.port.c_str(), dm);
        GlobalUnlock(pd->hDevMode);
        // The name and mode handles stay with the caller even when this step fails.
        if (!pd->hDC) {
            g_last_error = PDERR_CREATEICFAILURE;
            return FALSE;
        }
    }
    return TRUE;
}

DWORD CommDlgExtendedError(void) {
    return g_last_error;
}

} // extern "C"
