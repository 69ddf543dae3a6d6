// The File menu's document commands over the file-dialog library, its two
// call-backs, the file-name dialog of the file selector, and the printer
// routines of the automation interface.
#include "docfiles/fcmd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "docfiles/chpdoc.h"
#include "docfiles/dfhost.h"
#include "docfiles/paths.h"
#include "docfiles/safesave.h"
#include "docfiles/stylesheet.h"
#include "docfiles/stytags.h"
#include "docfiles/widtable.h"
#include "dos/dos.h"
#include "lmwinlib/filecmd.h"
#include "model/chpfile.h"
#include "model/frame.h"
#include "model/page.h"
#include "win/windows.h"

extern "C" {

// Runs a command by setting fcmd_context, calling the dialog library through fcmd_lib and acting
// on the status and code it returns. During a dialog the library fetches program values by index
// through STRUCTADDRIS. The real loading and saving is then done by the chapter and style modules,
// while fcmd_host holds optional hooks for work done elsewhere, each tested for null before use.
// The context also decides which check fcmd_name_dialog makes on a chosen file, so it must be set
// before a name is asked for.
FCMDHOST fcmd_host;
// Stays -1 until the first command sets it; end_command hands it to the library.
int16_t fcmd_context = -1;
int fcmd_load_flags;
// Set to 1 by fcmd_load_text once the text has been pasted; nothing here clears it.
int fcmd_pasted;
// When not empty, this path replaces lmwfef_file() as the library whose strings fcmd_lib_string
// reads.
char fcmd_lib_path[260];

// The library is reached through this table so that its functions can be replaced. Only end and
// report may be null; the other entries are called without a test.
FCMDLIB fcmd_lib = {lmwfef_begin,       lmwfef_chapter, lmwfef_style,
                    lmwfef_width_table, lmwfef_end,     lmwfef_report};

void fcmd_lib_defaults(void) {
    fcmd_lib =
        FCMDLIB{lmwfef_begin, lmwfef_chapter, lmwfef_style, lmwfef_width_table, lmwfef_end, lmwfef_report};
    fcmd_lib_path[0] = 0;
}

} // extern "C"

namespace {

// ---- The program's values the library may ask for ----

// Values other parts own register their address; the others have a spare
// word (or buffer) of their own here, so that every known index answers.
struct StructAddr {
    // Null means not registered, and STRUCTADDRIS then falls back to default_address.
    void *address[FCMD_INDEXES];
    // Four bytes for each index, so a 16-bit or 32-bit write through one spare address leaves its
    // neighbours alone.
    uint8_t spare[FCMD_INDEXES][4];
    char path17[256], path26[256], path27[256], backup18[DOS_MAXPATH], pending19[DOS_MAXPATH];
    char readonly_style30[DOS_MAXPATH];
    uint8_t buffer31[256];
};
StructAddr g_addr;
// These three are writable arrays, not literals, because their addresses go out as plain void
// pointers.
char k_style_mask[] = "*.STY";
char k_default_name[] = "UNTITLED";
char k_chapter_ext[] = ".CHP";

// The index must already be within 0 to FCMD_INDEXES - 1, as STRUCTADDRIS ensures, since the
// default case uses it directly as a subscript.
void *default_address(int16_t index) {
    switch (index) {
    case 0:
        return &chp_readonly;
    case 1:
        return &chp_lock_handle;
    case 6:
        return &chp_file_count;
    case 10:
        return k_style_mask;
    case 11:
        return k_default_name;
    case 12:
        return k_chapter_ext;
    case 13:
        return &chp_net_mode;
    case 14:
        return chp_lock_name;
    case 16:
        return &file_overwrite;
    case 17:
        return g_addr.path17;
    case 18:
        return g_addr.backup18;
    case 19:
        return g_addr.pending19;
    case 20:
        return &file_error;
    case 21:
        return &sty_sheet.set.tag_count;
    case 22:
        return &sty_readonly;
    case 26:
        return g_addr.path26;
    case 27:
        return g_addr.path27;
    case 29:
        return &sty_sheet.set;
    case 30:
        return g_addr.readonly_style30;
    case 31:
        return g_addr.buffer31;
    case 34:
        return chapter_set.typo_block;
    case 38:
        return special_frames;
    default:
        return g_addr.spare[index];
    }
}

HWND focus_window(void) {
    HWND w = GetFocus();
    return w ? w : GetActiveWindow();
}

// A string of the program's own table ("" when missing).
void program_string(int id, char *out, int size) {
    if (LoadString(GetModuleHandle(nullptr), (UINT)id, out, size) <= 0)
        out[0] = 0;
}

void show_box(const char *title, const char *text) {
    MessageBox(focus_window(), text, title, MB_OK | MB_ICONEXCLAMATION);
}

// An alert of two program strings.
void program_alert(int title_id, int text_id) {
    char title[128], text[256];
    program_string(title_id, title, sizeof title);
    program_string(text_id, text, sizeof text);
    show_box(title, text);
}

// An alert of two library strings; a missing one has shown its own alert.
void library_alert(int title_id, int text_id) {
    // The result is a local one, so a missing string does not alter the status of the command that
    // called.
    LMWFEFRESULT r{};
    char title[128], text[256];
    if (!fcmd_lib_string(&r, title_id, title, sizeof title))
        return;
    if (!fcmd_lib_string(&r, text_id, text, sizeof text))
        return;
    show_box(title, text);
}

// An accepted status with a nonzero code is neither accepted nor failed, so the commands that test
// both do nothing more than end.
bool accepted(const LMWFEFRESULT &r) {
    return r.status == LMWFEF_ACCEPTED && r.code == 0;
}
bool failed(const LMWFEFRESULT &r) {
    return r.status != LMWFEF_CANCELLED && r.status != LMWFEF_ACCEPTED && r.status != LMWFEF_CLOSED;
}

// The end of every command: ordinal 9 with the context.
void end_command(LMWFEFRESULT *r) {
    if (fcmd_lib.end)
        fcmd_lib.end(r, focus_window(), STRUCTADDRIS, fcmd_context);
}

// The 256-byte name block: the name in the first half, the directory with
// mask in the second.
struct NameBlock {
    char name[128];
    char dir_mask[128];
};
// The block is handed to the library as untyped memory, so its size and the split at byte 128 must
// not move.
static_assert(sizeof(NameBlock) == 256, "name block");

// A chapter without a path is offered as UNTITLED.CHP in the documents directory. Both halves are
// cut to 127 characters if need be, so each keeps its ending zero.
void fill_chapter_names(NameBlock *b) {
    memset(b, 0, sizeof *b);
    char dir_mask[DOS_MAXPATH], name[DOS_MAXPATH];
    if (chp_path[0]) {
        path_split(chp_path, dir_mask, sizeof dir_mask, name, sizeof name, "*.CHP");
    } else {
        if (!path_set_name(chp_documents_dir, "*.CHP", "*.CHP", dir_mask, sizeof dir_mask))
            dir_mask[0] = 0;
        snprintf(name, sizeof name, "%s%s", k_default_name, k_chapter_ext);
    }
    snprintf(b->name, sizeof b->name, "%s", name);
    snprintf(b->dir_mask, sizeof b->dir_mask, "%s", dir_mask);
}

// Where a DOS path's name part starts.
const char *name_part(const char *path) {
    // For "C:\DOCS\A.CHP" this points at the A, offset 8. A path without a separator is returned
    // whole, and one ending in a separator gives an empty name.
    const char *n = path;
    for (const char *p = path; *p; p++)
        if (*p == '\\' || *p == ':')
            n = p + 1;
    return n;
}

// The base name of a path (no directory, no extension), at most 8 + 1.
void base_name(const char *path, char *out, size_t size) {
    // Copying stops at the first dot or when size - 1 characters are stored, so out is ended with
    // a zero for a size of at least 1.
    const char *n = name_part(path);
    size_t k = 0;
    while (n[k] && n[k] != '.' && k + 1 < size) {
        out[k] = n[k];
        k++;
    }
    out[k] = 0;
}

// The chapter names its style sheet in a 64-byte field; the paths chosen
// are held to it by the selector (a longer one leaves the field as it was).
void set_style_path(const char *path) {
    size_t n = strlen(path);
    if (n < sizeof chapter_set.style_path)
        memcpy(chapter_set.style_path, path, n + 1);
}

// A number of the library's strings; -1 when it cannot be had.
long library_number(LMWFEFRESULT *r, int id) {
    // On failure fcmd_lib_string has already shown its alert and marked r as failed. The text is
    // read as decimal, also for limits that are compared with a hexadecimal version.
    char text[32];
    if (!fcmd_lib_string(r, id, text, sizeof text))
        return -1;
    return strtol(text, nullptr, 10);
}

// Reads the first n bytes of path; the count read, -1 when it cannot be
// opened.
long read_head(const char *path, uint8_t *buf, uint32_t n) {
    int h = 0;
    if (dos_open(path, DOS_OPEN_READ | DOS_SHARE_DENY_NONE, &h) != DOSERR_NONE)
        return -1;
    // A file shorter than n is no error: the smaller count is returned and the caller decides
    // whether it is enough. A failed read gives -1, just like a failed open.
    uint32_t got = 0;
    int err = dos_read(h, buf, n, &got);
    dos_close(h);
    return err == DOSERR_NONE ? (long)got : -1;
}

// The check of a chosen chapter: 0, or the code to report.
uint16_t check_chapter(LMWFEFNAMES *b, LMWFEFRESULT *r) {
    // The header is read into b->buffer, so what the block held there is overwritten.
    long n = read_head(b->full, b->buffer, 80);
    if (n < 0)
        return LMWFEF_CODE_UNREADABLE;
    if (n < 2 || b->buffer[0] != '#' || b->buffer[1] != 'D')
        return LMWFEF_CODE_NOT_CHAPTER;
    // "#D", a blank, then the version in four hexadecimal digits.
    char digits[5] = "";
    if (n >= 7)
        memcpy(digits, b->buffer + 3, 4);
    char *end = nullptr;
    long version = strtol(digits, &end, 16);
    long low = library_number(r, 3), high = library_number(r, 4);
    if (low < 0 || high < 0)
        return LMWFEF_CODE_VERSION;
    // All four digits must be used up, which also refuses a header too short to have them. In "#D
    // 0100" the digits start at offset 3 and give 256, so library strings 3 and 4 must hold
    // decimal limits around 256 for it to pass.
    if (!end || end != digits + 4 || version < low || version > high)
        return LMWFEF_CODE_VERSION;
    return 0;
}

// The check of a chosen style sheet: the tag-record size of its settings.
uint16_t check_style(LMWFEFNAMES *b, LMWFEFRESULT *r) {
    long n = read_head(b->full, b->buffer, sizeof b->buffer);
    // A style sheet must fill the whole buffer; a shorter file counts as unreadable, so the two
    // bytes used below have really been read.
    if (n < (long)sizeof b->buffer)
        return LMWFEF_CODE_UNREADABLE;
    // The size is stored low byte first: bytes 0x50 and 0x01 give 336. Library strings 5 and 6
    // hold the lowest and highest size accepted.
    long size = b->buffer[276] | (b->buffer[277] << 8);
    long low = library_number(r, 5), high = library_number(r, 6);
    if (low < 0 || high < 0 || size < low || size > high)
        return LMWFEF_CODE_VERSION;
    return 0;
}

} // namespace

extern "C" {

// The library's way to the program's values. A registered address wins over the default, an index
// out of range gives null and a failed status, and either pointer may be null. The return value is
// 0 in both cases, so a caller must look at the status or the address.
int16_t STRUCTADDRIS(LMWFEFRESULT *result, int16_t index, void **out) {
    if (index < 0 || index >= FCMD_INDEXES) {
        if (out)
            *out = nullptr;
        if (result) {
            result->status = LMWFEF_FAILED;
            result->code = 0;
        }
        return 0;
    }
    if (out)
        *out = g_addr.address[index] ? g_addr.address[index] : default_address(index);
    if (result) {
        result->status = 0;
        result->code = 0;
    }
    return 0;
}

// Registering null brings the default address back; an index out of range is ignored.
void fcmd_struct_addr_set(int16_t index, void *address) {
    if (index >= 0 && index < FCMD_INDEXES)
        g_addr.address[index] = address;
}

// The dialog works on local copies, so null texts are possible. The results are written back with
// a limit of 80 bytes, so a text that is not null must have room for 80 bytes whatever its present
// length.
void CBDIALOG(char *text1, char *text2, int16_t *answer) {
    char a[80], b[80];
    snprintf(a, sizeof a, "%s", text1 ? text1 : "");
    snprintf(b, sizeof b, "%s", text2 ? text2 : "");
    int16_t r = lmw_dialog_texts(GetActiveWindow(), a, sizeof a, b, sizeof b);
    if (text1)
        snprintf(text1, sizeof a, "%s", a);
    if (text2)
        snprintf(text2, sizeof b, "%s", b);
    if (answer)
        *answer = r;
}

void fcmd_set_context(int16_t context) {
    fcmd_context = context;
}

int fcmd_lib_string(LMWFEFRESULT *result, int id, char *buf, int size) {
    buf[0] = 0;
    // The library stays loaded once found: it is linked with the program,
    // and its resources go with its last reference.
    static HINSTANCE module = nullptr;
    static char module_path[260];
    const char *path = fcmd_lib_path[0] ? fcmd_lib_path : lmwfef_file();
    // The module is looked up again when the path has changed or the last attempt failed, so a
    // library that turns up later is still found.
    if (!module || strcmp(module_path, path) != 0) {
        HINSTANCE m = LoadLibrary(path);
        // LoadLibrary reports errors as small values below HINSTANCE_ERROR, not only as null.
        module = m < HINSTANCE_ERROR ? nullptr : m;
        snprintf(module_path, sizeof module_path, "%s", module ? path : "");
    }
    int failure = 0;
    if (!module)
        failure = STR_FCMD_NO_LIBRARY;
    else if (LoadString(module, (UINT)id, buf, size) <= 0)
        failure = STR_FCMD_NO_STRING;
    if (!failure)
        return 1;
    // The alert's own words come from the program's strings, since the library's may be what is
    // missing.
    program_alert(STR_LM_ALERT, failure);
    if (result)
        result->status = LMWFEF_FAILED;
    return 0;
}

void fcmd_dialog_titles(int mode) {
    char title[81], second[21];
    // Titles lie in pairs: mode 0 uses the first two strings from STR_FCMD_TITLES, other modes the
    // next two.
    program_string(STR_FCMD_TITLES + 2 * (mode ? 1 : 0), title, sizeof title);
    program_string(STR_FCMD_TITLES + 2 * (mode ? 1 : 0) + 1, second, sizeof second);
    lmw_file_dialog_titles(title, second, (int16_t)mode);
}

// Asks for a name and builds its full path in out, which must hold DOS_MAXPATH bytes. Returns 1
// only with a path that passed the check of the current context; in other cases out stays empty
// and the result is 0.
int fcmd_name_dialog(int mode, const char *dir_mask, const char *mask, char *out) {
    out[0] = 0;
    LMWFEFNAMES *b = static_cast<LMWFEFNAMES *>(calloc(1, sizeof(LMWFEFNAMES)));
    if (!b)
        return 0;
    LMWFEFRESULT r{};
    int ok = 0;
    // The directory with mask goes into its 80-byte field whole or not at
    // all: one that does not fit starts in the documents directory.
    char start[DOS_MAXPATH];
    if (!dir_mask || strlen(dir_mask) >= sizeof b->dir_mask)
        path_set_name(chp_documents_dir, mask, mask, start, sizeof start);
    else
        snprintf(start, sizeof start, "%s", dir_mask);
    // A documents directory too long for the field ends the call without a dialog.
    if (strlen(start) < sizeof b->dir_mask) {
        memcpy(b->dir_mask, start, strlen(start) + 1);
        b->buffer[0] = mode == 1 ? 0 : 1;
        fcmd_dialog_titles(mode == 1 ? 0 : 1);
        snprintf(b->title, sizeof b->title, "%s", lmw_file_dialog_title());
        fcmd_lib.begin(&r, b, CBDIALOG);
        if (failed(r)) {
            // The dialog could not give a name: its alert, and no name.
            program_alert(STR_LM_ALERT, STR_FCMD_NO_NAME);
        } else if (r.status == LMWFEF_CANCELLED) {
            // The full path: the mask's name part replaced by the name.
            const char *n = name_part(b->dir_mask);
            // For the mask "C:\DOCS\*.CHP" and the name "A.CHP", dir is 8 and the full path
            // becomes "C:\DOCS\A.CHP". The test below leaves room for the ending zero.
            size_t dir = (size_t)(n - b->dir_mask), len = strlen(b->name);
            uint16_t code = 0;
            if (!len)
                code = LMWFEF_CODE_UNREADABLE;
            else if (dir + len >= sizeof b->full)
                code = LMWFEF_CODE_TOO_LONG;
            else {
                memcpy(b->full, b->dir_mask, dir);
                memcpy(b->full + dir, b->name, len + 1);
            }
            // Only names chosen for opening have their file read; a save name may belong to a file
            // that does not exist yet.
            if (!code && fcmd_context == FCMD_OPEN)
                code = check_chapter(b, &r);
            else if (!code && fcmd_context == FCMD_STYLE_LOAD && mode == 1)
                code = check_style(b, &r);
            if (code) {
                r.code = code;
                if (fcmd_lib.report)
                    fcmd_lib.report(&r, nullptr);
            } else {
                snprintf(out, DOS_MAXPATH, "%s", b->full);
                ok = 1;
            }
        }
    }
    free(b);
    return ok;
}

// ---- Commands ----

int fcmd_open_chapter(int readonly_choice) {
    (void)readonly_choice;
    fcmd_set_context(FCMD_OPEN);
    LMWFEFRESULT r{};
    fcmd_lib.begin(&r, nullptr, nullptr);
    int done = 0;
    if (failed(r)) {
        library_alert(15, 11);
    } else {
        // An accepted begin needs no chapter dialog, and a closed one ends the command quietly.
        // The result is cleared before the dialog so that begin's status cannot be taken for the
        // dialog's.
        if (r.status != LMWFEF_ACCEPTED && r.status != LMWFEF_CLOSED) {
            r = LMWFEFRESULT{};
            fcmd_lib.chapter(&r, focus_window(), 0, nullptr, STRUCTADDRIS);
        }
        if (accepted(r)) {
            // The context must be FCMD_OPEN while a name is chosen, or fcmd_name_dialog would skip
            // the chapter check.
            fcmd_set_context(FCMD_OPEN);
            done = chp_open_choose();
        } else if (failed(r)) {
            program_alert(STR_LM_ALERT, STR_FCMD_NO_NAME);
        }
    }
    end_command(&r);
    return done;
}

// Renames the file entry of the first page's frame when the chapter is saved under a new name.
// Returns 0 only when the user wants to choose again, and then nothing has changed; 1 means go on,
// renamed or not.
int fcmd_rename_first_text(const char *old_chapter, const char *new_chapter) {
    PAGEREC *first = page_host(page_list);
    FRAMEREC *base = first ? frame_host(first->page_frame) : nullptr;
    NEARPTR entry = base ? base->file_entry : 0;
    CHPFILE *e = chp_file_host(entry);
    CHPFILEDESC *d = chp_file_desc(entry);
    if (!e || !d || e->kind != CHPK_TEXT || !old_chapter || !old_chapter[0])
        return 1;
    char text_base[16], chapter_base[16], new_base[16];
    // The stored path need not end in a zero when it fills its field, so the copy has one byte
    // more.
    char text[sizeof d->path + 1];
    memcpy(text, d->path, sizeof d->path);
    text[sizeof d->path] = 0;
    base_name(text, text_base, sizeof text_base);
    base_name(old_chapter, chapter_base, sizeof chapter_base);
    base_name(new_chapter, new_base, sizeof new_base);
    // Only a text of the chapter's own name follows it, and only when the
    // name changes.
    if (strcasecmp(text_base, chapter_base) != 0 || strcasecmp(chapter_base, new_base) == 0)
        return 1;
    const char *ext = strrchr(name_part(text), '.');
    char renamed[DOS_MAXPATH];
    // Only the base name changes; directory and extension stay those of the text. With the chapter
    // A.CHP saved as D:\X\B.CHP, the text C:\DOCS\A.TXT becomes c:\docs\b.txt.
    int n = snprintf(renamed, sizeof renamed, "%.*s%s%s", (int)(name_part(text) - text), text, new_base,
                     ext ? ext : "");
    // A path that does not fit its field with an ending zero leaves the text under its old name.
    if (n < 0 || (size_t)n >= sizeof d->path)
        return 1;
    // The list keeps its paths in lower case, as chapter files bring them.
    for (char *p = renamed; *p; p++)
        if (*p >= 'A' && *p <= 'Z')
            *p = (char)(*p + 32);
    uint8_t attributes;
    // The alert is shown only if a file of the new name exists; answer 1 goes back to the choice
    // of a name.
    if (dos_get_attributes(renamed, &attributes) == DOSERR_NONE &&
        df_host.alert_msg(MSG_TEXT_NAME_EXISTS, renamed, 1) == 1)
        return 0;
    // Clearing the field first leaves no tail of a longer old path behind the new one.
    memset(d->path, 0, sizeof d->path);
    memcpy(d->path, renamed, (size_t)n);
    e->flags |= 0x0001; // written under its new name with the chapter
    return 1;
}

int fcmd_save_chapter(int save_as) {
    fcmd_set_context(FCMD_SAVE);
    NameBlock names;
    if (save_as) {
        fill_chapter_names(&names);
    } else {
        // A plain save passes the full chapter path in the name half and leaves the directory half
        // empty. An untitled chapter gets the same names as for a save under a new name.
        memset(&names, 0, sizeof names);
        snprintf(names.name, sizeof names.name, "%s", chp_path[0] ? chp_path : "");
        if (!names.name[0])
            fill_chapter_names(&names);
    }
    LMWFEFRESULT r{};
    fcmd_lib.begin(&r, nullptr, nullptr);
    fcmd_lib.chapter(&r, focus_window(), (int16_t)(save_as ? 2 : 1), &names, STRUCTADDRIS);
    int saved = 0;
    // This call also reports in code2, so all three fields must agree before anything is written.
    if (r.status == LMWFEF_ACCEPTED && r.code == 0 && r.code2 == 0) {
        if (save_as && fcmd_host.end_equation)
            fcmd_host.end_equation();
        if (!save_as && chp_path[0]) {
            saved = chp_save(nullptr);
        } else {
            // Choose where to save; a text of the chapter's name follows a
            // new name (message 64 chooses again).
            char dir_mask[DOS_MAXPATH];
            snprintf(dir_mask, sizeof dir_mask, "%s", names.dir_mask);
            for (;;) {
                char name[DOS_MAXPATH] = "";
                int handle = 0;
                if (!file_select(0, &handle, dir_mask, sizeof dir_mask, name, sizeof name, "*.CHP", nullptr))
                    break;
                // The selector's handle is given up because chp_save writes the file itself from
                // the path.
                file_abandon_save(handle);
                char target[DOS_MAXPATH];
                if (!path_set_name(dir_mask, name, "*.CHP", target, sizeof target))
                    break;
                // The text is renamed before chp_save runs, so that the chapter is written with
                // the new path in its list.
                if (!fcmd_rename_first_text(chp_path, target))
                    continue;
                saved = chp_save(target);
                break;
            }
        }
    } else if (failed(r)) {
        library_alert(16, 11);
    }
    end_command(&r);
    return saved;
}

int fcmd_new(void) {
    if (fcmd_host.end_equation)
        fcmd_host.end_equation();
    // Under this context a file chosen in mode 1 is checked as a style sheet.
    fcmd_set_context(FCMD_STYLE_LOAD);
    return chp_new();
}

int fcmd_revert(void) {
    return chp_revert();
}

int fcmd_load_style(void) {
    fcmd_set_context(FCMD_STYLE_LOAD);
    LMWFEFRESULT r{};
    fcmd_lib.begin(&r, nullptr, nullptr);
    int done = 0;
    if (failed(r)) {
        library_alert(15, 11);
        end_command(&r);
        return 0;
    }
    bool direct = r.status == LMWFEF_ACCEPTED;
    // Taken before the load, which itself marks the chapter as changed.
    bool was_untouched = !df_chapter_changed && !chp_path[0];
    if (!direct) {
        r = LMWFEFRESULT{};
        fcmd_lib.style(&r, focus_window(), 0, nullptr, STRUCTADDRIS);
    }
    if (direct || accepted(r)) {
        char dir_mask[DOS_MAXPATH], name[DOS_MAXPATH];
        path_split(sty_path[0] ? sty_path : "DEFAULT.STY", dir_mask, sizeof dir_mask, name, sizeof name,
                   "*.STY");
        int handle = 0;
        // Unsaved style changes are asked about first; if chp_ask_save gives 0, the current sheet
        // stays and no file is chosen.
        if ((!df_style_changed || chp_ask_save(0)) &&
            file_select(1, &handle, dir_mask, sizeof dir_mask, name, sizeof name, "*.STY", nullptr)) {
            // Only the name is wanted here: sty_load_from gets the path, so the handle is closed
            // first.
            dos_close(handle);
            char chosen[DOS_MAXPATH];
            if (path_set_name(dir_mask, name, "*.STY", chosen, sizeof chosen) && sty_load_from(chosen)) {
                if (fcmd_host.install_style_tags)
                    fcmd_host.install_style_tags();
                else
                    sty_tags_install();
                chp_apply_settings(1, 0);
                // The path comes from sty_path, not from chosen, so the chapter names the sheet
                // now in force.
                set_style_path(sty_path);
                df_chapter_changed = 1;
                df_chapter_recompose = 1;
                // An untitled chapter without changes stays unchanged when begin accepted
                // directly, so it brings no question about saving. The recompose flag remains set.
                if (direct && was_untouched)
                    df_chapter_changed = 0;
                chp_set_title();
                if (fcmd_host.refresh)
                    fcmd_host.refresh();
                done = 1;
            }
        }
    } else if (failed(r)) {
        library_alert(15, 11);
    }
    end_command(&r);
    return done;
}

int fcmd_save_style(void) {
    fcmd_set_context(FCMD_STYLE_SAVE);
    NameBlock names;
    memset(&names, 0, sizeof names);
    char dir_mask[DOS_MAXPATH], name[DOS_MAXPATH];
    path_split(sty_path[0] ? sty_path : "DEFAULT.STY", dir_mask, sizeof dir_mask, name, sizeof name, "*.STY");
    snprintf(names.name, sizeof names.name, "%s", name);
    snprintf(names.dir_mask, sizeof names.dir_mask, "%s", dir_mask);
    LMWFEFRESULT r{};
    fcmd_lib.begin(&r, nullptr, nullptr);
    fcmd_lib.style(&r, focus_window(), 1, &names, STRUCTADDRIS);
    int done = 0;
    if (accepted(r)) {
        if (fcmd_host.end_equation)
            fcmd_host.end_equation();
        int handle = 0;
        if (file_select(0, &handle, dir_mask, sizeof dir_mask, name, sizeof name, "*.STY", nullptr)) {
            file_abandon_save(handle);
            char chosen[DOS_MAXPATH];
            // The sheet is written with the current STY_VERSION. If the path cannot be built or
            // the save fails, the old number is put back, so memory still describes the sheet as
            // it was.
            uint16_t version = sty_sheet.set.version;
            sty_sheet.set.version = STY_VERSION;
            if (path_set_name(dir_mask, name, "*.STY", chosen, sizeof chosen) && sty_save_to(chosen)) {
                snprintf(sty_path, sizeof sty_path, "%s", chosen);
                set_style_path(chosen);
                df_style_changed = 0;
                // The style is saved now, but the chapter names its sheet by path, so the chapter
                // counts as changed.
                df_chapter_changed = 1;
                chp_set_title();
                done = 1;
            } else {
                sty_sheet.set.version = version;
            }
        }
    } else if (failed(r)) {
        library_alert(17, 11);
    }
    end_command(&r);
    return done;
}

// Returns 0 only when the load dialog gives no choice; 1 does not prove that text was placed, for
// which fcmd_pasted is set. The paste buffer is freed after the paste, which still needs it.
int fcmd_load_text(NEARPTR frame) {
    fcmd_set_context(FCMD_LOAD_TEXT);
    int kind = 0, format = 0;
    char mask[16], dir_mask[DOS_MAXPATH];
    if (!fcmd_load_dialog(&kind, &format, mask, dir_mask))
        return 0;
    if (fcmd_place_file(frame, kind, format, mask, dir_mask) && fcmd_host.paste_text) {
        fcmd_host.paste_text();
        fcmd_pasted = 1;
        if (fcmd_host.free_paste_buffer)
            fcmd_host.free_paste_buffer();
    }
    return 1;
}

void fcmd_paste(void) {
    fcmd_paste_special(0, 0);
}

void fcmd_paste_link(void) {
    fcmd_paste_special(0, 1);
}

void fcmd_paste_special(uint16_t format, int16_t link) {
    fcmd_set_context(FCMD_PASTE);
    // The hook takes link before format, the reverse of this function's own order.
    if (fcmd_host.paste)
        fcmd_host.paste(link, format);
}

int fcmd_width_table_dialog(const char *path) {
    LMWFEFRESULT r{};
    fcmd_lib.width_table(&r, focus_window(), 4, path, STRUCTADDRIS);
    // Only the status counts here; the code is not looked at.
    return r.status == LMWFEF_ACCEPTED;
}

int fcmd_width_table(void) {
    fcmd_set_context(FCMD_WIDTH_TABLE);
    int used = fcmd_width_mode_dialog();
    // The table is loaded again only after the dialog was accepted; without a fallback path, null
    // is passed.
    if (used)
        wid_load_default(sty_wid_fallback[0] ? sty_wid_fallback : nullptr);
    return used;
}

int fcmd_publication(void) {
    fcmd_set_context(FCMD_PUBLICATION);
    if (!chp_ask_save(0))
        return 0;
    int16_t call = 255;
    // The first call passes 255 and later ones 1. Button 300, zero or a negative value ends the
    // loop, and the guard stops it after 1000 rounds. Without the hook the loop is skipped, yet
    // the chapter is still marked for recomposing.
    for (int guard = 0; fcmd_host.pub_dialog && guard < 1000; guard++) {
        int16_t button = fcmd_host.pub_dialog(call);
        call = 1;
        if (button == 300 || button <= 0)
            break;
    }
    df_chapter_recompose = 1;
    return 1;
}

// ---- Printing ----

int prt_select_printer(const char *text) {
    char devices[32], windows[32], device[32];
    program_string(STR_PRT_DEVICES, devices, sizeof devices);
    program_string(STR_PRT_WINDOWS, windows, sizeof windows);
    program_string(STR_PRT_DEVICE, device, sizeof device);
    // Without all three names from the program's strings the profile can be neither searched nor
    // written.
    if (!text || !devices[0] || !windows[0] || !device[0])
        return 0;
    char printer[128];
    snprintf(printer, sizeof printer, "%s", text);
    const char *port = nullptr;
    char value[128] = "";
    // Cut at the last blank until a key of that name has a value; stop when
    // no blank is left.
    for (;;) {
        if (printer[0] && GetProfileString(devices, printer, "", value, sizeof value) > 0)
            break;
        char *blank = strrchr(printer, ' ');
        if (!blank)
            return 0;
        *blank = 0;
        // The copy is a prefix of text, so an offset in one fits the other. "Laser Two on LPT1:"
        // is tried whole, then as "Laser Two on", then as "Laser Two", which leaves port at "on
        // LPT1:".
        port = text + (blank - printer) + 1;
    }
    // The value: "driver,port[,port...]".
    char driver[64];
    const char *comma = strchr(value, ',');
    size_t dn = comma ? (size_t)(comma - value) : strlen(value);
    snprintf(driver, sizeof driver, "%.*s", (int)dn, value);
    char first_port[64] = "";
    if (comma) {
        const char *p = comma + 1;
        const char *next = strchr(p, ',');
        snprintf(first_port, sizeof first_port, "%.*s", (int)(next ? (size_t)(next - p) : strlen(p)), p);
    }
    // "on PORT:" gives the port; the text's last word is it.
    if (port) {
        const char *last = strrchr(port, ' ');
        port = last ? last + 1 : port;
    }
    char out[256];
    // A port named in the text wins over the first one in the profile. With the value
    // "DRV,COM1:,LPT2:" the example above writes "Laser Two,DRV,LPT1:"; plain "Laser Two" writes
    // "Laser Two,DRV,COM1:". A trailing blank leaves port empty and also falls back to the
    // profile.
    snprintf(out, sizeof out, "%s,%s,%s", printer, driver, port && port[0] ? port : first_port);
    WriteProfileString(windows, device, out);
    return 1;
}

void prt_set_print_file(int16_t flag, const char *name) {
    lmw_print_file(flag, name);
}

} // extern "C"
