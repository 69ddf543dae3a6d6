// Entity references inside the program: the entity library ENTLINK.DLL
// from the program directory, the control block it shares, the Entity
// menu and its commands, and the evaluation of reference items while
// composition passes them.
#include "entity.h"

// Before the chapter header: its message numbers are macros.
#include "edit/textedit.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app_internal.h"
#include "bindings/alert.h"
#include "compose/driver.h"
#include "docfiles/chpdoc.h"
#include "docfiles/chpparts.h"
#include "docfiles/dfhost.h"
#include "docfiles/fltshim.h"
#include "docfiles/plugabi.h"
#include "dos/dos.h"
#include "edit/edit.h"
#include "hdr/hdr.h"
#include "lmwin/ui.h"
#include "model/mdlstate.h"
#include "model/model.h"
#include "model/page.h"
#include "model/paraindex.h"
#include "model/txtstream.h"
#include "shell/lmmem.h"
#include "shell/lmutil.h"
#include "typeset/typeset.h"
#include "win/commdlg.h"
#include "win/windows.h"

namespace {

// These values index kEntryIds, kEntryNames and ENTSTATE::entry alike, so a new entry point goes
// at the same place in both tables, ahead of P_COUNT, which sizes them.
enum {
    P_INIT,
    P_EXIT,
    P_EVALUATE,
    P_EDIT,
    P_DEFINE,
    P_COPY,
    P_MERGE,
    P_DATETIME,
    P_PREFS,
    P_DEFEDIT,
    P_COUNT
};
// String numbers under which app_string looks up the exported names; kEntryNames gives the
// fallback text at the same index and the name used in the log.
const unsigned kEntryIds[P_COUNT] = {4315, 4316, 4317, 4318, 4319, 28971, 28972, 28973, 28978, 28994};
const char *const kEntryNames[P_COUNT] = {
    "EntLinkInit",     "EntLinkExit",      "EntLinkEvaluate",    "EntLinkEdit",     "EntLinkDefine",
    "EntLinkCopyFile", "EntLinkMergeFile", "EntLinkSetDateTime", "EntLinkSetPrefs", "EntDefEdit"};

// What the program keeps beside the shared block: the library's module and
// entry points, the menu, the paths the library was started with.
struct ENTSTATE {
    HGLOBAL block_handle = nullptr;
    uint8_t *block = nullptr;
    HINSTANCE module = nullptr;
    FARPROC entry[P_COUNT] = {};
    HMENU menu = nullptr;
    HMENU main_menu = nullptr;
    bool on = false;
    char ini[DOS_MAXPATH] = {0};
    // Full path of the folder whose value files may be deleted; empty means that
    // delete_if_temporary removes nothing.
    char temp[DOS_MAXPATH] = {0};
    int depth = 0; // evaluations under way (a value file may hold references)
};
ENTSTATE g_ent;

// Words in the shared block and in items are stored low byte first and may lie at odd offsets, so
// they are put together from bytes: 0x34 0x12 reads as 0x1234.
uint16_t ent_rd16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
void ent_wr16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
// The handle that the library gave at start, stored low byte first by ent_init. The top byte is
// widened before its shift, because shifting it as an int could run into the sign bit.
uint32_t context(void) {
    const uint8_t *p = g_ent.block + ENT_OFF_CONTEXT;
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}
// Points into the shared block itself, not at a copy: the text changes with ent_set_database, and
// the pointer ends with free_block.
const char *database(void) {
    return reinterpret_cast<const char *>(g_ent.block + ENT_OFF_DATABASE);
}
// The cast is unchecked, so the procedure type must belong to the index. The result can be null
// for P_DEFEDIT, which ent_init lets pass when it is missing.
template <typename T> T entry(int i) {
    return reinterpret_cast<T>(g_ent.entry[i]);
}

// Does nothing without a handle and clears both fields, so a second call, or a call after a failed
// allocation, does no harm. The library's context lives in the block, so P_EXIT has to run first.
void free_block(void) {
    if (g_ent.block_handle) {
        GlobalUnlock(g_ent.block_handle);
        GlobalFree(g_ent.block_handle);
    }
    g_ent.block_handle = nullptr;
    g_ent.block = nullptr;
}

// Answers false and leaves out untouched when the resource is missing or shorter than
// ENT_BLUE_BYTES; ent_init then copies its built-in bytes instead. The size test keeps memcpy from
// reading past a short resource.
bool copy_rcdata(unsigned name_id, const char *fallback, uint8_t *out) {
    HRSRC r = FindResource(app_instance, app_string(name_id, fallback), RT_RCDATA);
    HGLOBAL g = r ? LoadResource(app_instance, r) : nullptr;
    const void *p = g ? LockResource(g) : nullptr;
    if (!p || SizeofResource(app_instance, r) < ENT_BLUE_BYTES)
        return false;
    memcpy(out, p, ENT_BLUE_BYTES);
    return true;
}

// DOS keeps a current directory for each drive, so a path such as D:\ENT first selects drive 3
// ('D' - 'A') and then changes the directory on it.
void chdir_dos(const char *dir) {
    if (dir[0] && dir[1] == ':')
        dos_set_drive(util_toupper(static_cast<uint8_t>(dir[0])) - 'A');
    dos_chdir(dir);
}

// The library's temporary folder in its full DOS form.
void temp_folder(const char *exe_path) {
    char dir[DOS_MAXPATH];
    GetPrivateProfileString(app_string(28965, "Entity"), ENT_TEMP_KEY, "", dir, sizeof dir, g_ent.ini);
    if (!dir[0])
        app_join(dir, sizeof dir, exe_path, ENT_TEMP_FOLDER);
    if (dos_full_path(dir, g_ent.temp, sizeof g_ent.temp) != 0)
        g_ent.temp[0] = 0;
}

// A value file of kind 2 is removed once loaded, and only when it lies in
// the library's temporary folder: the database may name any file.
void delete_if_temporary(const char *path) {
    char full[DOS_MAXPATH];
    if (!g_ent.temp[0] || dos_full_path(path, full, sizeof full) != 0)
        return;
    size_t n = strlen(g_ent.temp);
    if (strlen(full) <= n + 1 || full[n] != '\\' || strchr(full + n + 1, '\\'))
        return;
    // The prefix is compared without regard to case, as DOS file names are.
    for (size_t i = 0; i < n; i++)
        if (util_toupper(static_cast<uint8_t>(full[i])) != util_toupper(static_cast<uint8_t>(g_ent.temp[i])))
            return;
    dos_delete(full);
}

// Loads a value file through its text filter and gives its shown text.
uint16_t load_value_file(const ENTRESULT &r, uint8_t *out, uint16_t size) {
    int h = 0;
    if (dos_open(r.value, DOS_OPEN_READ | DOS_SHARE_DENY_NONE, &h) != DOSERR_NONE)
        return 0;
    uint32_t bytes = 0;
    // Seeking to the end yields the size; the second seek takes the handle back to the start
    // before the filter gets it.
    dos_seek(h, 0, DOS_SEEK_END, &bytes);
    dos_seek(h, 0, DOS_SEEK_SET, nullptr);
    MEMHANDLE first = 0;
    if (bytes > 0 && txt_import_begin()) {
        flt_set_current(FLT_KIND_TEXT, static_cast<uint8_t>(r.format));
        flt_set_current_path(r.value);
        // The filter calls take the size as a low and a high word: 70000 bytes are passed as 4464
        // and 1. The text is read only if the check answers above zero.
        if (flt_shim_verify(static_cast<int16_t>(h), static_cast<uint16_t>(bytes),
                            static_cast<uint16_t>(bytes >> 16)) > 0)
            first = flt_shim_read(static_cast<int16_t>(h), static_cast<uint16_t>(bytes),
                                  static_cast<uint16_t>(bytes >> 16));
        txt_import_end();
    }
    dos_close(h);
    uint16_t used = 0;
    // The filter returns a chain of blocks that this function owns. The next handle is fetched
    // before the block is freed, and blocks are freed even when out is already full.
    for (MEMHANDLE b = first; b;) {
        MEMHANDLE next = mem_h_next(b);
        uint8_t *t = mem_lock(b, 1);
        uint16_t len = mem_h_size(b);
        uint16_t start = 0;
        // An indexed block begins with a PARAINDEX whose text_start tells where the text begins. A
        // header that is cut short or points past the block gives start = len, so the block adds
        // no text.
        if (t && para_is_indexed(b)) {
            const auto *head = reinterpret_cast<const PARAINDEX *>(t);
            start = len >= sizeof(PARAINDEX) && head->text_start <= len ? head->text_start : len;
        }
        // Blocks are joined by one line break, unless the text so far already ends in one. The
        // test of used against size also leaves room for that byte.
        if (t && used < size) {
            if (used && out[used - 1] != TXT_LINE_BREAK)
                out[used++] = TXT_LINE_BREAK;
            used = ent_file_shown(t + start, static_cast<uint16_t>(len - start), out, size, used);
        }
        mem_lock(b, 0);
        mem_h_free(b);
        b = next;
    }
    // A line break at the very end would show as an extra empty line inside the paragraph, so one
    // is dropped.
    if (used && out[used - 1] == TXT_LINE_BREAK)
        used--;
    // The file goes after the filter is done and the handle is closed, whether or not it gave any
    // text.
    if (r.kind == 2)
        delete_if_temporary(r.value);
    return used;
}

// Value files are loaded through their filter outside composition: a
// reference whose file is not loaded yet stays without a value, the file
// is loaded at the next idle tick, and the pages are formatted again.
struct FILEVALUE {
    std::string key; // database and reference text
    std::vector<uint8_t> shown;
};
std::vector<FILEVALUE> g_file_values;
// References waiting for ent_idle, as value key and evaluation result. file_value queues a key
// once, however many items carry the same reference.
std::vector<std::pair<std::string, ENTRESULT>> g_pending;

std::string value_key(const char *text) {
    return std::string(database()) + "|" + text;
}

// Runs during composition and loads nothing itself. A known text is copied, cut to size; an
// unknown one is queued and 0 returned, so the item stays empty and is evaluated again when
// ent_idle formats the pages.
uint16_t file_value(const char *text, const ENTRESULT &r, uint8_t *out, uint16_t size) {
    std::string key = value_key(text);
    for (const FILEVALUE &v : g_file_values)
        if (v.key == key) {
            if (r.kind == 2)
                delete_if_temporary(r.value); // this evaluation's copy is not needed
            uint16_t n = static_cast<uint16_t>(v.shown.size() < size ? v.shown.size() : size);
            memcpy(out, v.shown.data(), n);
            return n;
        }
    for (const auto &p : g_pending)
        if (p.first == key) {
            // The queued result already names a file to load; this evaluation may have written
            // another temporary one that nobody will read.
            if (r.kind == 2)
                delete_if_temporary(r.value);
            return 0;
        }
    g_pending.emplace_back(key, r);
    return 0;
}

// The item at item_offset (its type byte) of block: its reference text and
// whether its value area already holds a value.
bool item_text(MEMHANDLE block, uint16_t item_offset, char *text, bool *has_value) {
    uint8_t *t = mem_h_addr(block);
    uint16_t len = mem_h_size(block);
    // The three bytes before the type byte belong to the item, so a smaller offset would wrap
    // round in the subtractions below.
    if (!t || item_offset < 3 || item_offset >= len)
        return false;
    int32_t l = txt_item_length(t, len, static_cast<uint16_t>(item_offset - 3));
    int32_t end = txt_item_end(t, len, static_cast<uint16_t>(item_offset - 3));
    if (l < 1 || end < 0)
        return false;
    // The length counts the type byte as well as the text: 5 stands for four characters.
    uint16_t n = static_cast<uint16_t>(l - 1);
    if (n > ENT_REF_TEXT_BYTES)
        n = ENT_REF_TEXT_BYTES;
    uint16_t i = 0;
    for (; i < n && t[item_offset + 1 + i]; i++)
        text[i] = static_cast<char>(t[item_offset + 1 + i]);
    text[i] = 0;
    // First byte after the text. For the text NAME at item_offset 3, the length is 5 and tail is
    // 8; if the closing byte is there, end is 9 and 8 + 1 < 9 fails, so there is no value.
    uint32_t tail = static_cast<uint32_t>(item_offset) + static_cast<uint32_t>(l);
    *has_value = tail + 1 < static_cast<uint32_t>(end) && t[tail] != 0;
    return true;
}

// Composition met an entity item: a reference is evaluated into its value
// area; a definition takes no part in the text.
void entity_hook(void *, MEMHANDLE block, uint16_t item_offset) {
    if (!g_ent.on || !g_ent.block || g_ent.depth > 0)
        return;
    uint8_t *t = mem_h_addr(block);
    if (!t || item_offset >= mem_h_size(block) || t[item_offset] != ITEM_ENTITY_REF)
        return;
    char text[ENT_REF_TEXT_BYTES + 1];
    bool has_value = false;
    if (!item_text(block, item_offset, text, &has_value))
        return;
    // A value from an earlier pass is kept, so ordinary formatting does not ask the library again;
    // update_all raises the flag to force it.
    if (has_value && !ent_rd16(g_ent.block + ENT_OFF_UPDATE))
        return;
    g_ent.depth++;
    int evaluate = ent_rd16(g_ent.block + ENT_OFF_EVALUATE) != 0;
    ENTRESULT result{};
    // With evaluation switched off the library is not called, and ent_shown_value gets evaluate 0
    // with this starting answer.
    int16_t answer = 1;
    if (evaluate) {
        char name[ENT_TEXT_BYTES], argument[ENT_TEXT_BYTES];
        ent_split_text(text, name, argument);
        answer = entry<ENTEVALPROC>(P_EVALUATE)(context(), database(), name, argument, &result);
    }
    static uint8_t shown[ENT_FILE_SHOWN];
    int file = 0;
    uint16_t n = ent_shown_value(text, evaluate, answer, &result, g_ent.block + ENT_OFF_BLUEBEG,
                                 g_ent.block + ENT_OFF_BLUEEND, shown, &file);
    // The value is then a file name rather than text. It is terminated here because the library
    // filled the buffer and file_value treats it as a string.
    if (file) {
        result.value[sizeof result.value - 1] = 0;
        n = file_value(text, result, shown, sizeof shown);
    }
    // An n of 0 leaves the value area empty, which is how a queued reference is picked up again on
    // the next pass.
    hdr_item_set_shown(block, item_offset, shown, n);
    g_ent.depth--;
}

void set_database_part(const char *chapter, const char *name) {
    ent_set_database(chapter, name);
}

// Passing no name makes database_path derive one from the target chapter's own name.
void copy_database_part(const char *chapter) {
    ent_copy_database(chapter, nullptr);
}

// Every page formatted again with the update flag set, then the current one.
void update_all(void) {
    g_file_values.clear();
    ent_wr16(g_ent.block + ENT_OFF_UPDATE, 1);
    cur_page = page_list;
    ts_driver_reset();
    ts_format_to_page(TS_PAGE_LAST, 0, 0);
    ent_wr16(g_ent.block + ENT_OFF_UPDATE, 0);
    cur_page = page_list;
    ts_driver_reset();
    view_redraw(app_current_page, 0, 1);
    if (app_main_hwnd)
        InvalidateRect(app_main_hwnd, nullptr, TRUE);
}

// The entity item under the text cursor: its block and type-byte offset.
bool cursor_item(MEMHANDLE *block, uint16_t *offset, uint8_t *type) {
    if (ed_mode != EDITMODE_TEXT)
        return false;
    const uint8_t *c = ed_cursor_code();
    const TEXTSEL &s = g_model.text_sel;
    uint8_t *t = s.block ? mem_h_addr(s.block) : nullptr;
    if (!c || !t || c[0] != TXT_ITEM || s.start + 3u >= mem_h_size(s.block))
        return false;
    uint8_t k = t[s.start + 3];
    if (t[s.start] != TXT_ITEM || (k != ITEM_ENTITY_REF && k != ITEM_ENTITY_DATA))
        return false;
    *block = s.block;
    *offset = static_cast<uint16_t>(s.start + 3);
    *type = k;
    return true;
}

// Builds an item of the type with the text (and, for a reference, an empty
// value area) and puts it at the text cursor.
bool insert_item(uint8_t type, const char *text) {
    const TEXTSEL &s = g_model.text_sel;
    if (ed_mode != EDITMODE_TEXT || !s.block || ed_text_editable() != 0)
        return false;
    uint8_t item[3 + 1 + ENT_REF_TEXT_BYTES + 1];
    uint16_t n = static_cast<uint16_t>(strnlen(text, ENT_REF_TEXT_BYTES));
    item[0] = TXT_ITEM;
    // The length field covers type and text, low byte first. For NAME it holds 5, and the whole
    // item takes 4 + 5 = 9 bytes with its head and closing byte.
    item[1] = static_cast<uint8_t>(n + 1);
    item[2] = static_cast<uint8_t>((n + 1) >> 8);
    item[3] = type;
    memcpy(item + 4, text, n);
    item[4 + n] = TXT_ITEM_CLOSE;
    return mem_h_insert(s.block, s.start, item, static_cast<uint16_t>(n + 5)) != 0;
}

// The text of the item at offset becomes text; its value is emptied.
bool replace_item_text(MEMHANDLE block, uint16_t offset, const char *text) {
    uint8_t *t = mem_h_addr(block);
    uint16_t len = mem_h_size(block);
    int32_t end = t ? txt_item_end(t, len, static_cast<uint16_t>(offset - 3)) : -1;
    if (end < 0)
        return false;
    uint16_t head = static_cast<uint16_t>(offset - 3);
    if (!mem_h_delete(block, head, static_cast<uint16_t>(end - head)))
        return false;
    uint8_t item[3 + 1 + ENT_REF_TEXT_BYTES + 1];
    uint16_t n = static_cast<uint16_t>(strnlen(text, ENT_REF_TEXT_BYTES));
    item[0] = TXT_ITEM;
    item[1] = static_cast<uint8_t>(n + 1);
    item[2] = static_cast<uint8_t>((n + 1) >> 8);
    item[3] = ITEM_ENTITY_REF;
    memcpy(item + 4, text, n);
    item[4 + n] = TXT_ITEM_CLOSE;
    return mem_h_insert(block, head, item, static_cast<uint16_t>(n + 5)) != 0;
}

void reformat_page(void) {
    view_redraw(app_current_page, 0, 1);
    if (app_main_hwnd)
        InvalidateRect(app_main_hwnd, nullptr, TRUE);
}

// On a reference the dialog starts with its name and argument, elsewhere with empty ones, and the
// answer replaces the item or is inserted at the cursor. A nonzero answer from the library leaves
// the chapter alone.
void edit_reference(void) {
    MEMHANDLE block = 0;
    uint16_t offset = 0;
    uint8_t type = 0;
    char name[ENT_TEXT_BYTES] = {0}, argument[ENT_TEXT_BYTES] = {0};
    bool on_item = cursor_item(&block, &offset, &type) && type == ITEM_ENTITY_REF;
    if (on_item) {
        char text[ENT_REF_TEXT_BYTES + 1];
        bool has_value = false;
        if (!item_text(block, offset, text, &has_value))
            return;
        ent_split_text(text, name, argument);
    }
    if (entry<ENTEDITPROC>(P_EDIT)(context(), database(), name, argument) != 0)
        return;
    // The library wrote into both buffers, so they are terminated before being used as strings.
    name[ENT_TEXT_BYTES - 1] = argument[ENT_TEXT_BYTES - 1] = 0;
    char text[ENT_REF_TEXT_BYTES + 1];
    // Builds the form that ent_split_text takes apart: CITY with argument 2 becomes CITY,2, and
    // without an argument there is no comma.
    snprintf(text, sizeof text, argument[0] ? "%s,%s" : "%s", name, argument);
    if (on_item ? replace_item_text(block, offset, text) : insert_item(ITEM_ENTITY_REF, text)) {
        df_chapter_changed = 1;
        reformat_page();
    }
}

// The menu command does nothing when the library lacks this optional entry point.
void define_reference(void) {
    if (!g_ent.entry[P_DEFEDIT])
        return;
    MEMHANDLE block = 0;
    uint16_t offset = 0;
    uint8_t type = 0;
    char text[ENT_DEFINE_BYTES] = {0};
    bool on_item = cursor_item(&block, &offset, &type);
    if (on_item) {
        char t[ENT_REF_TEXT_BYTES + 1];
        bool has_value = false;
        if (!item_text(block, offset, t, &has_value))
            return;
        app_copy(text, sizeof text, t);
    }
    if (entry<ENTDEFEDITPROC>(P_DEFEDIT)(context(), database(), text) != 0)
        return;
    text[ENT_DEFINE_BYTES - 1] = 0;
    if (on_item) {
        reformat_page();
    } else if (insert_item(ITEM_ENTITY_DATA, text)) {
        df_chapter_changed = 1;
        reformat_page();
    }
}

void merge_entities(void) {
    char chosen[DOS_MAXPATH] = {0};
    char filter[128];
    const char *type = app_string(28974, "Entity (*.DB)");
    const char *mask = app_string(28975, "*.DB");
    // The filter string: description, pattern, each ended by a NUL.
    size_t a = strnlen(type, 60), b = strnlen(mask, 60);
    memcpy(filter, type, a);
    filter[a] = 0;
    memcpy(filter + a + 1, mask, b);
    filter[a + 1 + b] = 0;
    filter[a + 2 + b] = 0;
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = app_main_hwnd;
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = chosen;
    ofn.nMaxFile = sizeof chosen;
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    if (!GetOpenFileName(&ofn))
        return;
    // The chosen database is merged into the current one. Values already shown may be outdated
    // after that, hence the full update.
    if (entry<ENTMERGEPROC>(P_MERGE)(context(), chosen, database()) == 0)
        update_all();
}

} // namespace

extern "C" {

int ent_active(void) {
    return g_ent.on ? 1 : 0;
}

// Each failure leaves g_ent.on false, which turns the other entry points into no-ops. Call it
// before ent_add_menu: it resets g_ent and would forget the menu handles that ent_exit needs.
void ent_init(HWND main_window) {
    char net[DOS_MAXPATH] = {0};
    GetProfileString(app_string(28967, "Paradox Engine"), app_string(28968, "NetNamePath"), "", net,
                     sizeof net);
    if (!net[0]) {
        alert_box(main_window,
                  app_string(28970,
                             "The Paradox Engine is not set up (WIN.INI [Paradox Engine] NetNamePath).\n"
                             "Entity references are off."),
                  "Paradox Engine", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    g_ent = ENTSTATE{};
    g_ent.block_handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, ENT_BLOCK_BYTES);
    g_ent.block = g_ent.block_handle ? static_cast<uint8_t *>(GlobalLock(g_ent.block_handle)) : nullptr;
    if (!g_ent.block) {
        free_block();
        return;
    }
    ent_wr16(g_ent.block + ENT_OFF_EVALUATE, 1);
    static const uint8_t kBlueBeg[ENT_BLUE_BYTES] = {24, 255, 255, 0x01, 0x04, 4, 0, 0, 24, '['};
    static const uint8_t kBlueEnd[ENT_BLUE_BYTES] = {']', 24, 255, 255, 0xFF, 0x7F, 255, 0, 0, 24};
    if (!copy_rcdata(28991, "BlueBeg", g_ent.block + ENT_OFF_BLUEBEG))
        memcpy(g_ent.block + ENT_OFF_BLUEBEG, kBlueBeg, ENT_BLUE_BYTES);
    if (!copy_rcdata(28992, "BlueEnd", g_ent.block + ENT_OFF_BLUEEND))
        memcpy(g_ent.block + ENT_OFF_BLUEEND, kBlueEnd, ENT_BLUE_BYTES);
    app_join(g_ent.ini, sizeof g_ent.ini, app_ini_dir, app_string(28986, "MIRVOLM.INI"));
    // The library works in its own directory; it is loaded from the
    // program directory by its full path.
    char exe[DOS_MAXPATH];
    GetPrivateProfileString(app_string(28965, "Entity"), app_string(28966, "ExePath"), app_prog_dir, exe,
                            sizeof exe, g_ent.ini);
    chdir_dos(exe);
    temp_folder(exe);
    char path[DOS_MAXPATH];
    app_join(path, sizeof path, app_prog_dir, app_string(4314, "ENTLINK.DLL"));
    uint8_t attributes = 0;
    // The file must exist at this path before LoadLibrary is tried. Results up to HINSTANCE_ERROR,
    // null included, count as failure.
    HINSTANCE module = dos_get_attributes(path, &attributes) == 0 ? LoadLibrary(path) : nullptr;
    if (reinterpret_cast<uintptr_t>(module) <= reinterpret_cast<uintptr_t>(HINSTANCE_ERROR)) {
        app_log("entity library not loaded");
        free_block();
        return;
    }
    for (int i = 0; i < P_COUNT; i++) {
        g_ent.entry[i] = GetProcAddress(module, app_string(kEntryIds[i], kEntryNames[i]));
        if (!g_ent.entry[i] && i != P_DEFEDIT) {
            app_log("entity library: %s missing", kEntryNames[i]);
            FreeLibrary(module);
            free_block();
            g_ent = ENTSTATE{};
            return;
        }
    }
    // Stored once the required entry points are found, so until then a failure path frees the
    // local handle itself.
    g_ent.module = module;
    ent_wr16(g_ent.block + ENT_OFF_MODULE, 1);
    uint32_t ctx = 0;
    if (entry<ENTINITPROC>(P_INIT)(main_window, app_string(28993, "Lumatra"), g_ent.ini, nullptr, &ctx) !=
        0) {
        app_log("entity library refused to start");
        FreeLibrary(module);
        free_block();
        g_ent = ENTSTATE{};
        return;
    }
    // Low byte first, as context() reads it: 0x00012345 is stored as 45 23 01 00.
    for (int i = 0; i < 4; i++)
        g_ent.block[ENT_OFF_CONTEXT + i] = static_cast<uint8_t>(ctx >> (8 * i));
    g_ent.on = true;
    // The host table is copied and one member changed, so handlers set by others stay in place.
    // The hooks go in last, when the library can already answer them.
    TSITEMHOST items = *ts_item_host();
    items.entity = entity_hook;
    ts_set_item_host(&items);
    chp_parts.ent_set_database = set_database_part;
    chp_parts.ent_copy_database = copy_database_part;
    app_log("entity library started");
}

void ent_add_menu(HMENU main_menu) {
    HMENU loaded = LoadMenu(app_instance, app_string(28979, "EntityMenu"));
    HMENU popup = loaded ? GetSubMenu(loaded, 0) : nullptr;
    if (!popup || !main_menu) {
        if (loaded)
            DestroyMenu(loaded);
        return;
    }
    char caption[64] = {0};
    GetMenuString(loaded, 0, caption, sizeof caption, MF_BYPOSITION);
    // RemoveMenu detaches the popup without destroying it; otherwise DestroyMenu would take it
    // along with the loaded menu. The caption has to be read before this.
    RemoveMenu(loaded, 0, MF_BYPOSITION);
    DestroyMenu(loaded);
    InsertMenu(main_menu, 9, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(popup), caption);
    CheckMenuItem(popup, 182,
                  MF_BYCOMMAND | (g_ent.block && ent_rd16(g_ent.block) ? MF_CHECKED : MF_UNCHECKED));
    g_ent.menu = popup;
    g_ent.main_menu = main_menu;
    if (app_main_hwnd)
        DrawMenuBar(app_main_hwnd);
}

// The order matters: the library is told to exit while its code is loaded and its context is still
// in the block, then the module, the menu, the hooks and the block are released.
void ent_exit(void) {
    if (g_ent.on && g_ent.entry[P_EXIT])
        entry<ENTEXITPROC>(P_EXIT)(context());
    if (g_ent.module)
        FreeLibrary(g_ent.module);
    if (g_ent.menu && g_ent.main_menu) {
        // Position 9 is where ent_add_menu inserted the popup, so menus ahead of it must not have
        // been added or removed meanwhile. Once detached, the popup has to be destroyed
        // separately.
        RemoveMenu(g_ent.main_menu, 9, MF_BYPOSITION);
        DestroyMenu(g_ent.menu);
    }
    if (g_ent.on) {
        TSITEMHOST items = *ts_item_host();
        items.entity = nullptr;
        ts_set_item_host(&items);
        chp_parts.ent_set_database = nullptr;
        chp_parts.ent_copy_database = nullptr;
    }
    free_block();
    g_ent = ENTSTATE{};
}

// The database path for a chapter: the given name, or the chapter's name
// with ".DB", in the chapter's directory.
static void database_path(const char *chapter, const char *name, char *out, size_t size) {
    char dir[DOS_MAXPATH];
    app_copy(dir, sizeof dir, chapter);
    char *cut = strrchr(dir, '\\');
    const char *base = cut ? cut + 1 : dir;
    char db[13] = {0};
    if (name && name[0]) {
        app_copy(db, sizeof db, name);
    } else {
        // The name is cut at its first dot and to eight characters, so C:\DOCS\LONGNAME1.CHP gives
        // C:\DOCS\LONGNAME.DB. The longest result, eight characters plus .DB, fits db with its
        // terminator.
        size_t n = strcspn(base, ".");
        if (n > 8)
            n = 8;
        memcpy(db, base, n);
        db[n] = 0;
        strcat(db, ".DB");
    }
    // db must be filled before this, because without a backslash base is dir itself and is wiped
    // here. Such a chapter gets a bare file name.
    if (cut)
        *cut = 0;
    else
        dir[0] = 0;
    if (dir[0])
        app_join(out, size, dir, db);
    else
        app_copy(out, size, db);
}

// Writes the path straight into the shared block, where database() reads it, and then calls the
// library's P_DATETIME entry.
void ent_set_database(const char *chapter, const char *name) {
    if (!g_ent.on || !g_ent.block || !chapter)
        return;
    database_path(chapter, name, reinterpret_cast<char *>(g_ent.block + ENT_OFF_DATABASE),
                  ENT_DATABASE_BYTES);
    entry<ENTDATETIMEPROC>(P_DATETIME)();
}

int16_t ent_copy_database(const char *chapter, const char *name) {
    if (!g_ent.on || !g_ent.block || !chapter)
        return 0;
    char to[ENT_DATABASE_BYTES];
    database_path(chapter, name, to, sizeof to);
    // The extra byte guarantees a terminator even if the path fills its whole field in the block.
    char from[ENT_DATABASE_BYTES + 1] = {0};
    memcpy(from, g_ent.block + ENT_OFF_DATABASE, ENT_DATABASE_BYTES);
    // No database set, or source and target the same apart from case: there is nothing to copy,
    // and 0 is returned as for success.
    if (!from[0] || util_stricmp(from, to) == 0)
        return 0;
    return entry<ENTCOPYPROC>(P_COPY)(context(), from, to);
}

void ent_idle(void) {
    if (!g_ent.on || g_pending.empty() || g_ent.depth)
        return;
    // The queue is taken over whole, so references queued by the formatting below wait for the
    // next tick. The clear is there because a moved-from vector has no promised contents.
    auto pending = std::move(g_pending);
    g_pending.clear();
    static uint8_t shown[ENT_FILE_SHOWN];
    for (auto &[key, r] : pending) {
        uint16_t n = load_value_file(r, shown, sizeof shown);
        FILEVALUE v;
        v.key = key;
        // The substitute is stored like a loaded text, so a missing file is not tried again at
        // each tick but only after update_all empties the list.
        if (!n) {
            // A file that cannot be loaded shows the reference bracketed.
            std::string text = key.substr(key.find('|') + 1);
            ENTRESULT none{};
            int file = 0;
            n = ent_shown_value(text.c_str(), 0, 1, &none, g_ent.block + ENT_OFF_BLUEBEG,
                                g_ent.block + ENT_OFF_BLUEEND, shown, &file);
        }
        v.shown.assign(shown, shown + n);
        g_file_values.push_back(std::move(v));
    }
    // The references without a value take the loaded texts.
    cur_page = page_list;
    ts_driver_reset();
    ts_format_to_page(TS_PAGE_LAST, 0, 0);
    cur_page = page_list;
    ts_driver_reset();
    view_redraw(app_current_page, 0, 1);
    if (app_main_hwnd)
        InvalidateRect(app_main_hwnd, nullptr, TRUE);
}

void ent_command(int16_t command) {
    if (!g_ent.on || !g_ent.block)
        return;
    switch (command) {
    case 182: {
        // Switching evaluation does not touch values already in the text; they change with command
        // 183, which evaluates the references again.
        uint16_t on = ent_rd16(g_ent.block + ENT_OFF_EVALUATE) ? 0 : 1;
        ent_wr16(g_ent.block + ENT_OFF_EVALUATE, on);
        if (g_ent.menu)
            CheckMenuItem(g_ent.menu, 182, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
        break;
    }
    case 183:
        update_all();
        break;
    case 184:
        edit_reference();
        break;
    case 185:
        define_reference();
        break;
    case 186:
        merge_entities();
        break;
    case 187:
        entry<ENTPREFSPROC>(P_PREFS)(app_main_hwnd, g_ent.ini);
        break;
    default:
        break;
    }
}

} // extern "C"
