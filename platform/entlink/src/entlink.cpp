// ENTLINK.DLL: entity references looked up in the chapter's Paradox table,
// rows defined and edited through the library's own dialogs.
#include "entlink/entlink.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unordered_map>

#include "dos/dos.h"
#include "entdb.h"
#include "entlink_ids.h"
#include "win/windows.h"

// Serves entity references from a Paradox table. A host starts with EntLinkInit, hands the context
// it gets to the calls that take one, and ends with EntLinkExit. EntLinkEvaluate resolves the DOS
// path, takes the table from a one-table cache checked against the file's stat data, and answers a
// value, a named field or the path of a temporary copy. The writing calls go round the cache: they
// read tables afresh and write them whole, and the next evaluation notices the changed file.
// Session and cache are single globals, so there is one session at a time.
#define ENT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct ENTSTATE {
    bool open = false;
    uint32_t context = 0;
    HWND main = nullptr;
    std::string ini;
    unsigned temp_count = 0;
};
ENTSTATE g_ent;

const uint32_t kContext = 0x454E5431; // the one context this library hands out

// The open test matters after EntLinkExit: the state is then reset, and the host's old context
// must be refused until the next EntLinkInit.
bool context_ok(uint32_t context) {
    return g_ent.open && context == g_ent.context;
}

// This library's module, for its dialog templates.
HINSTANCE self_instance(void) {
    // Only a successful load is remembered; after a failure the function returns null and the next
    // call tries again.
    static HINSTANCE instance = nullptr;
    if (instance)
        return instance;
    // Its address lies inside this library, so dladdr1 can tell from it which file the library was
    // loaded from.
    static const int anchor = 0;
    Dl_info info{};
    void *map = nullptr;
    if (dladdr1(&anchor, &info, &map, RTLD_DL_LINKMAP) && info.dli_fname) {
        HINSTANCE lib = LoadLibrary(info.dli_fname);
        // LoadLibrary reports failure as a small number, not null, so values below HINSTANCE_ERROR
        // are error codes and no module.
        if (reinterpret_cast<uintptr_t>(lib) >= reinterpret_cast<uintptr_t>(HINSTANCE_ERROR))
            instance = lib;
    }
    return instance;
}

// Refuses a null or empty path and leaves *out untouched on failure. With must_exist false it also
// takes a file that is still to be created.
bool linux_path(const char *dos, bool must_exist, std::string *out) {
    char buf[1024];
    if (!dos || !dos[0] || dos_to_linux(dos, must_exist ? 1 : 0, buf, sizeof buf) != 0)
        return false;
    *out = buf;
    return true;
}

// Cuts the text to fit and ends it with a zero: for size 5, "abcdef" becomes "abcd". The size must
// be at least 1, because size - 1 is unsigned.
void copy_text(char *out, size_t size, const std::string &s) {
    size_t n = s.size() < size - 1 ? s.size() : size - 1;
    memcpy(out, s.data(), n);
    out[n] = 0;
}

// The temporary folder (DOS path): [Entity] TempDir, else ExePath\ENTTEMP.
std::string temp_folder(void) {
    char dir[260] = {0};
    GetPrivateProfileString("Entity", ENT_TEMP_KEY, "", dir, sizeof dir, g_ent.ini.c_str());
    if (dir[0])
        return dir;
    GetPrivateProfileString("Entity", "ExePath", "", dir, sizeof dir, g_ent.ini.c_str());
    std::string d = dir;
    if (d.empty())
        return "";
    // "C:\EXE" and "C:\EXE\" must give the same folder, so the separator is added only when it is
    // missing.
    if (d.back() != '\\')
        d += '\\';
    return d + ENT_TEMP_FOLDER;
}

// Copies a value file into the temporary folder: the copy's DOS path.
bool temp_copy(const std::string &source_dos, std::string *copy_dos) {
    // The source is resolved before the folder is made, so a missing source file creates no
    // folder. An empty folder name means that neither key is set in the ini file.
    std::string source, folder_dos = temp_folder(), folder;
    if (folder_dos.empty() || !linux_path(source_dos.c_str(), true, &source))
        return false;
    // The result is not looked at, since the folder may exist from an earlier copy; the lookup
    // that follows decides whether it is there.
    dos_mkdir(folder_dos.c_str());
    if (!linux_path(folder_dos.c_str(), true, &folder))
        return false;
    char name[16];
    // Five digits keep the name within DOS's 8.3 form, as in ENT00001.TMP. After 99999 copies the
    // number wraps to 00000, and a file already bearing the name is overwritten.
    snprintf(name, sizeof name, "ENT%05u.TMP", ++g_ent.temp_count % 100000);
    std::ifstream in(source, std::ios::binary);
    std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
    if (!in || !out)
        return false;
    out << in.rdbuf();
    // Flushing first brings a failed write of buffered bytes to light before the stream is tested.
    out.flush();
    if (!out)
        return false;
    *copy_dos = folder_dos + "\\" + name;
    return true;
}

// Shared by EntLinkDefine and EntDefEdit. KIND and FORMAT are both put as 0, so a later evaluation
// answers the value as plain text.
int16_t define_row(const char *database, const std::string &name, const std::string &value) {
    std::string path;
    if (name.empty())
        return ENT_ERR_ARGS;
    if (!linux_path(database, false, &path))
        return ENT_ERR_NO_TABLE;
    ENTTABLE t;
    struct stat st {};
    // An existing file that cannot be read as a table is an error and stays untouched; only when
    // no file is found does a new table take its place.
    if (stat(path.c_str(), &st) == 0) {
        if (!entdb_read(path, &t))
            return ENT_ERR_NO_TABLE;
    } else {
        t = entdb_new_table();
    }
    if (!entdb_put(&t, name, value, 0, 0))
        return ENT_ERR_NO_TABLE;
    return entdb_write(path, t) ? 0 : ENT_ERR_WRITE;
}

// The table last read, kept while its file stays the same (the same
// file, size and modification time): a chapter's references read it once.
struct TABLECACHE {
    std::string dos_path; // as the host named it
    std::string path;
    // Device and inode together identify the file, so a table replaced by renaming another over it
    // is noticed even if size and time agree.
    dev_t dev = 0;
    ino_t ino = 0;
    // No real file has this size, so the empty cache matches nothing.
    off_t size = -1;
    struct timespec mtime = {};
    ENTTABLE table;
    std::unordered_map<std::string, int> rows; // NAME, in capitals, to its first row
    bool valid = false;
} g_cache;

// Makes the map's keys and the names looked up alike in case. The cast to unsigned char is needed
// because toupper is undefined for negative values other than EOF.
std::string folded(const std::string &name) {
    std::string f = name;
    for (char &c : f)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return f;
}

// The row of that NAME in the cached table, or -1.
int cached_row(const std::string &name) {
    auto it = g_cache.rows.find(folded(name));
    return name.empty() || it == g_cache.rows.end() ? -1 : it->second;
}

// Returns the table for a Linux path, rereading it only when path or stat data differ. The pointer
// leads into g_cache, so it holds only until the next reread or EntLinkInit.
const ENTTABLE *cached_table(const std::string &path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        // The path is kept although the table is no longer valid: EntLinkEvaluate compares against
        // it to decide whether to resolve the DOS name again.
        g_cache.valid = false;
        return nullptr;
    }
    if (g_cache.valid && g_cache.path == path && g_cache.dev == st.st_dev && g_cache.ino == st.st_ino &&
        g_cache.size == st.st_size && g_cache.mtime.tv_sec == st.st_mtim.tv_sec &&
        g_cache.mtime.tv_nsec == st.st_mtim.tv_nsec)
        return &g_cache.table;
    // The stat data stored below was taken before this read. If the file changes in between, the
    // next call sees a difference and reads again.
    g_cache.valid = entdb_read(path, &g_cache.table);
    g_cache.rows.clear();
    int key = entdb_field(g_cache.table, "NAME");
    // emplace keeps the first entry of a key, so of two rows named "Acme" and "ACME" the earlier
    // one answers. A table without NAME leaves the map empty, and no name is found.
    for (size_t r = 0; g_cache.valid && key >= 0 && r < g_cache.table.rows.size(); r++)
        g_cache.rows.emplace(folded(g_cache.table.rows[r].text[static_cast<size_t>(key)]),
                             static_cast<int>(r));
    g_cache.path = path;
    g_cache.dev = st.st_dev;
    g_cache.ino = st.st_ino;
    g_cache.size = st.st_size;
    g_cache.mtime = st.st_mtim;
    return g_cache.valid ? &g_cache.table : nullptr;
}

// ---- Dialogs ----

struct EDITDATA {
    char *name;
    char *argument;
};

LRESULT edit_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    // Only WM_INITDIALOG brings the pointer, so it is kept here for the later commands. This
    // allows one such dialog at a time.
    static EDITDATA *data;
    switch (msg) {
    case WM_INITDIALOG:
        data = reinterpret_cast<EDITDATA *>(lp);
        SetDlgItemText(dlg, ENT_ID_NAME, data->name);
        SetDlgItemText(dlg, ENT_ID_ARGUMENT, data->argument);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK) {
            // Writes straight into the caller's buffers, each of which must hold ENT_TEXT_BYTES.
            // Cancel leaves them as they were.
            GetDlgItemText(dlg, ENT_ID_NAME, data->name, ENT_TEXT_BYTES);
            GetDlgItemText(dlg, ENT_ID_ARGUMENT, data->argument, ENT_TEXT_BYTES);
            EndDialog(dlg, IDOK);
            return TRUE;
        }
        if (LOWORD(wp) == IDCANCEL) {
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

struct DEFINEDATA {
    std::string name, value;
};

LRESULT define_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    static DEFINEDATA *data;
    switch (msg) {
    case WM_INITDIALOG:
        data = reinterpret_cast<DEFINEDATA *>(lp);
        SetDlgItemText(dlg, ENT_ID_NAME, data->name.c_str());
        SetDlgItemText(dlg, ENT_ID_VALUE, data->value.c_str());
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK) {
            char buf[256];
            // 41 bytes give 40 characters and the closing zero. The name is copied out before the
            // buffer is used again for the value.
            GetDlgItemText(dlg, ENT_ID_NAME, buf, 41);
            data->name = buf;
            GetDlgItemText(dlg, ENT_ID_VALUE, buf, sizeof buf);
            data->value = buf;
            EndDialog(dlg, IDOK);
            return TRUE;
        }
        if (LOWORD(wp) == IDCANCEL) {
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

LRESULT prefs_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        // Shows the folder in use, the ExePath fallback included.
        SetDlgItemText(dlg, ENT_ID_TEMP, temp_folder().c_str());
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK) {
            char buf[260];
            GetDlgItemText(dlg, ENT_ID_TEMP, buf, sizeof buf);
            // A null value removes the key, so clearing the field brings temp_folder back to its
            // ExePath fallback.
            WritePrivateProfileString("Entity", ENT_TEMP_KEY, buf[0] ? buf : nullptr, g_ent.ini.c_str());
            EndDialog(dlg, IDOK);
            return TRUE;
        }
        if (LOWORD(wp) == IDCANCEL) {
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

} // namespace

ENT_EXPORT int16_t EntLinkInit(HWND main, const char *application, const char *ini, void *reserved,
                               uint32_t *context) {
    (void)application;
    (void)reserved;
    if (!context)
        return ENT_ERR_ARGS;
    // Both globals start anew, so nothing cached under an earlier session answers in this one, and
    // temporary copies are numbered from 1 again.
    g_ent = ENTSTATE{};
    g_cache = TABLECACHE{};
    g_ent.open = true;
    g_ent.main = main;
    g_ent.ini = ini ? ini : "";
    g_ent.context = kContext;
    *context = kContext;
    return 0;
}

ENT_EXPORT int16_t EntLinkExit(uint32_t context) {
    if (!context_ok(context))
        return ENT_ERR_ARGS;
    g_ent = ENTSTATE{};
    return 0;
}

ENT_EXPORT int16_t EntLinkEvaluate(uint32_t context, const char *database, const char *name,
                                   const char *argument, ENTRESULT *result) {
    if (!result)
        return ENT_ERR_ARGS;
    *result = ENTRESULT{};
    if (!context_ok(context) || !name)
        return ENT_ERR_ARGS;
    // The DOS path resolves through the drive map once while the table
    // stays where it was.
    std::string path;
    // Taken only if the last successful evaluation used the same spelling of the path;
    // cached_table still checks the file itself.
    if (database && g_cache.valid && g_cache.dos_path == database)
        path = g_cache.path;
    else if (!linux_path(database, true, &path))
        return ENT_ERR_NO_TABLE;
    const ENTTABLE *table = cached_table(path);
    // Resolves the DOS name once more before giving up, because the path just tried may have come
    // from the cache.
    if (!table && path == g_cache.path && linux_path(database, true, &path))
        table = cached_table(path); // the name may lead elsewhere now
    // Here database cannot be null, as linux_path would have refused it. Failed lookups never
    // record their name.
    if (table)
        g_cache.dos_path = database;
    if (!table)
        return ENT_ERR_NO_TABLE;
    const ENTTABLE &t = *table;
    int row = cached_row(name);
    if (row < 0)
        return ENT_ERR_NOT_FOUND;
    const ENTROW &r = t.rows[static_cast<size_t>(row)];
    auto field = [&](const char *f) {
        int i = entdb_field(t, f);
        return i < 0 ? std::string() : r.text[static_cast<size_t>(i)];
    };
    if (argument && argument[0]) {
        // The argument names a field of the row, shown as text.
        int i = entdb_field(t, argument);
        if (i < 0)
            return ENT_ERR_NOT_FOUND;
        // The field's text is answered as it stands, even if the row's KIND is 2: no copy is made,
        // and kind and format stay 0.
        copy_text(result->value, sizeof result->value, r.text[static_cast<size_t>(i)]);
        return 0;
    }
    // A missing field or empty text counts as 0 through atoi.
    int kind = atoi(field("KIND").c_str());
    result->format = static_cast<int16_t>(atoi(field("FORMAT").c_str()));
    std::string value = field("VALUE");
    // For kind 2 the value names a file, and the host gets the path of a fresh copy. Kind 1 passes
    // the value on unchanged; another number, such as 7, is answered as 0.
    if (kind == 2) {
        std::string copy;
        if (!temp_copy(value, &copy))
            return ENT_ERR_NOT_FOUND;
        value = copy;
    } else if (kind != 1) {
        kind = 0;
    }
    result->kind = static_cast<int16_t>(kind);
    copy_text(result->value, sizeof result->value, value);
    return 0;
}

ENT_EXPORT int16_t EntLinkEdit(uint32_t context, const char *database, char *name, char *argument) {
    (void)database;
    if (!context_ok(context) || !name || !argument)
        return ENT_ERR_ARGS;
    EDITDATA data{name, argument};
    int r =
        DialogBoxParam(self_instance(), "ENTEDIT", g_ent.main, edit_proc, reinterpret_cast<LPARAM>(&data));
    // Both buffers must have their full ENT_TEXT_BYTES, as their last byte is written even after
    // Cancel.
    name[ENT_TEXT_BYTES - 1] = 0;
    argument[ENT_TEXT_BYTES - 1] = 0;
    // OK with an empty name counts as cancelled.
    return r == IDOK && name[0] ? 0 : ENT_ERR_CANCEL;
}

ENT_EXPORT int16_t EntLinkDefine(uint32_t context, const char *database, const char *name,
                                 const char *value) {
    if (!context_ok(context) || !name)
        return ENT_ERR_ARGS;
    return define_row(database, name, value ? value : "");
}

ENT_EXPORT int16_t EntLinkCopyFile(uint32_t context, const char *from, const char *to) {
    if (!context_ok(context))
        return ENT_ERR_ARGS;
    std::string a, b;
    ENTTABLE t;
    // The source is parsed as a table and written out again, so a file that is no table is refused
    // before the target is touched.
    if (!linux_path(from, true, &a) || !entdb_read(a, &t))
        return ENT_ERR_NO_TABLE;
    if (!linux_path(to, false, &b))
        return ENT_ERR_ARGS;
    return entdb_write(b, t) ? 0 : ENT_ERR_WRITE;
}

// Puts the rows of chosen into database, which is created if absent. Rows of the same NAME take
// the incoming values and new names are added.
ENT_EXPORT int16_t EntLinkMergeFile(uint32_t context, const char *chosen, const char *database) {
    if (!context_ok(context))
        return ENT_ERR_ARGS;
    std::string a, b;
    ENTTABLE from, into;
    if (!linux_path(chosen, true, &a) || !entdb_read(a, &from))
        return ENT_ERR_NO_TABLE;
    if (!linux_path(database, false, &b))
        return ENT_ERR_ARGS;
    struct stat st {};
    if (stat(b.c_str(), &st) == 0) {
        if (!entdb_read(b, &into))
            return ENT_ERR_NO_TABLE;
    } else {
        into = entdb_new_table();
    }
    int key = entdb_field(from, "NAME"), val = entdb_field(from, "VALUE");
    int kind = entdb_field(from, "KIND"), fmt = entdb_field(from, "FORMAT");
    // Checked before any row is put, so a source without these fields leaves the target unwritten.
    // KIND and FORMAT may be missing and then count as 0.
    if (key < 0 || val < 0)
        return ENT_ERR_NO_TABLE;
    for (const ENTROW &r : from.rows) {
        auto text = [&](int i) { return i < 0 ? std::string() : r.text[static_cast<size_t>(i)]; };
        if (!entdb_put(&into, text(key), text(val), atoi(text(kind).c_str()), atoi(text(fmt).c_str())))
            continue;
    }
    return entdb_write(b, into) ? 0 : ENT_ERR_WRITE;
}

ENT_EXPORT int16_t EntLinkSetDateTime(void) {
    return 0; // the table's rows carry no date fields to refresh
}

ENT_EXPORT int16_t EntLinkSetPrefs(HWND main, const char *ini) {
    // Takes no context. The path goes into the session state because prefs_proc and temp_folder
    // read it there, and it stays in force for later calls.
    if (ini && ini[0])
        g_ent.ini = ini;
    int r = DialogBox(self_instance(), "ENTPREFS", main, prefs_proc);
    return r == IDOK ? 0 : ENT_ERR_CANCEL;
}

ENT_EXPORT int16_t EntDefEdit(uint32_t context, const char *database, char *text) {
    if (!context_ok(context) || !text)
        return ENT_ERR_ARGS;
    // The buffer must hold ENT_DEFINE_BYTES; ending it here bounds the search for the comma.
    text[ENT_DEFINE_BYTES - 1] = 0;
    DEFINEDATA data;
    const char *comma = strchr(text, ',');
    // Only the first comma divides: "Zed,a,b" gives the name "Zed" and the value "a,b". Without a
    // comma the whole text is the name.
    data.name = comma ? std::string(text, static_cast<size_t>(comma - text)) : std::string(text);
    data.value = comma ? comma + 1 : "";
    int r = DialogBoxParam(self_instance(), "ENTDEFINE", g_ent.main, define_proc,
                           reinterpret_cast<LPARAM>(&data));
    if (r != IDOK || data.name.empty())
        return ENT_ERR_CANCEL;
    int16_t w = define_row(database, data.name, data.value);
    // The caller's text changes only once the row is in the table, so it never shows a definition
    // that failed to be written.
    if (w == 0)
        copy_text(text, ENT_DEFINE_BYTES, data.name + "," + data.value);
    return w;
}

ENT_EXPORT const char *ENTLINK_DLL_GetVersion(void) {
    return "1.0";
}
