// The registration database over REG.DAT in the Windows directory. The file
// is read for every call and written whole (under a temporary name, then
// renamed over the old one) for every change, so that programs sharing the
// Windows directory see each other's registrations.
#include "olecli/shellreg.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "win/inifile.h"

namespace {

// Lines beyond the key or value limit are skipped when read, and calls that pass such a key or
// value are refused.
constexpr size_t kMaxKey = 255;
constexpr size_t kMaxValue = 1024;
constexpr size_t kMaxLines = 4096;

// Keys by their upper-case path; each keeps its spelling and value.
struct Entry {
    std::string path, value;
};
using Tree = std::map<std::string, Entry>;

// A handle is its index plus one. An empty string marks a free slot; slot 0 stays empty and is
// never handed out by open_handle.
std::vector<std::string> g_open = {""}; // handle - 1 -> path; 0 unused

// Changes ASCII letters only and keeps the length, which RegEnumKey needs to cut a name out of the
// original spelling.
std::string upper(const std::string &s) {
    std::string u = s;
    for (char &c : u)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 32);
    return u;
}

std::string file_path(void) {
    char dir[1024];
    if (ini_windows_dir(dir, sizeof dir) < 0)
        return {};
    return std::string(dir) + "/REG.DAT";
}

bool read_tree(Tree *t) {
    std::string path = file_path();
    if (path.empty())
        return false;
    // A file that cannot be opened counts as an empty database, so the first RegSetValue or
    // RegCreateKey can create it.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return true; // no registrations yet
    std::string line;
    for (size_t n = 0; n < kMaxLines && std::getline(in, line); n++) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The first " = " splits the line, so a value may hold another: "A = b = c" gives key "A"
        // and value "b = c". join refuses the separator in names for the same reason.
        size_t eq = line.find(" = ");
        std::string key = eq == std::string::npos ? line : line.substr(0, eq);
        std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 3);
        // Skipped lines are not errors. When a key occurs twice in any mix of case, the later line
        // replaces the earlier.
        if (key.empty() || key.size() > kMaxKey || value.size() > kMaxValue)
            continue;
        (*t)[upper(key)] = Entry{key, value};
    }
    return true;
}

bool write_tree(const Tree &t) {
    std::string path = file_path();
    if (path.empty())
        return false;
    std::string tmp = path + ".new";
    FILE *f = std::fopen(tmp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = true;
    // The leading ok stops the output at the first failed line.
    for (const auto &kv : t)
        ok = ok && std::fprintf(f, "%s = %s\n", kv.second.path.c_str(), kv.second.value.c_str()) > 0;
    // The order matters: fflush hands the buffer to the system, fsync puts it on disk, and only
    // then may the rename below replace the old file. Each call stands before ok so that the file
    // is closed whatever failed earlier.
    ok = std::fflush(f) == 0 && ok;
    ok = fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

// The path of key\sub, or false for a bad key or name.
bool join(HKEY key, LPCSTR sub, std::string *out) {
    // *out is set before the name is checked, so it holds nothing useful when the result is false;
    // callers pass a local string. A closed handle is refused because its slot is empty.
    if (key == HKEY_CLASSES_ROOT)
        *out = "";
    else if (key >= 2 && key - 1 < g_open.size() && !g_open[key - 1].empty())
        *out = g_open[key - 1];
    else
        return false;
    // A null or empty sub means the key itself. With a handle for "A", "\b\" is trimmed to "b" and
    // gives "A\b".
    std::string s = sub ? sub : "";
    while (!s.empty() && s[0] == '\\')
        s.erase(0, 1);
    while (!s.empty() && s.back() == '\\')
        s.pop_back();
    // A line break would start a second line in REG.DAT, " = " would move the split, and a doubled
    // backslash would make a level without a name.
    if (s.find("\\\\") != std::string::npos || s.find('\n') != std::string::npos ||
        s.find(" = ") != std::string::npos)
        return false;
    if (!s.empty())
        *out = out->empty() ? s : *out + "\\" + s;
    return out->size() <= kMaxKey;
}

HKEY open_handle(const std::string &path) {
    if (path.empty())
        return HKEY_CLASSES_ROOT;
    // Starts at 1, since slot 0 is empty for good and would otherwise be taken as free.
    for (size_t i = 1; i < g_open.size(); i++)
        if (g_open[i].empty()) {
            g_open[i] = path;
            return (HKEY)(i + 1);
        }
    // After the push the size is the new index plus one, which is the handle: the first key opened
    // gets 2. Opening the same path twice gives two handles.
    g_open.push_back(path);
    return (HKEY)g_open.size();
}

// Makes path and every key above it.
void make_keys(Tree *t, const std::string &path) {
    // For "A\B\C" the parts are "A", "A\B" and "A\B\C"; at++ steps past the backslash just found.
    // Existing keys keep their spelling and value.
    for (size_t at = 0;; at++) {
        at = path.find('\\', at);
        std::string part = at == std::string::npos ? path : path.substr(0, at);
        if (!t->count(upper(part)))
            (*t)[upper(part)] = Entry{part, ""};
        if (at == std::string::npos)
            break;
    }
}

} // namespace

extern "C" {

LONG RegOpenKey(HKEY key, LPCSTR sub, HKEY *out) {
    std::string path;
    if (!out || !join(key, sub, &path))
        return ERROR_BADKEY;
    Tree t;
    if (!read_tree(&t))
        return ERROR_CANTOPEN;
    // The root has no entry in the tree, so it opens even when nothing is registered.
    if (!path.empty() && !t.count(upper(path)))
        return ERROR_BADKEY;
    *out = open_handle(path);
    return ERROR_SUCCESS;
}

LONG RegCreateKey(HKEY key, LPCSTR sub, HKEY *out) {
    std::string path;
    if (!out || !join(key, sub, &path))
        return ERROR_BADKEY;
    Tree t;
    if (!read_tree(&t))
        return ERROR_CANTOPEN;
    // An existing key is only opened, without writing the file. For a new one the handle is made
    // after the write, so a failed write leaves no slot taken.
    if (!path.empty() && !t.count(upper(path))) {
        make_keys(&t, path);
        if (!write_tree(t))
            return ERROR_CANTWRITE;
    }
    *out = open_handle(path);
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    if (key == HKEY_CLASSES_ROOT)
        return ERROR_SUCCESS;
    if (key < 2 || key - 1 >= g_open.size() || g_open[key - 1].empty())
        return ERROR_BADKEY;
    // Frees the slot, so the same number may be given to the next key opened.
    g_open[key - 1].clear();
    return ERROR_SUCCESS;
}

// On entry *size is the room in out, on success the bytes used with the closing zero. A null out
// or a *size of 0 asks for the length alone.
LONG RegQueryValue(HKEY key, LPCSTR sub, LPSTR out, LONG *size) {
    std::string path;
    if (!size || *size < 0 || !join(key, sub, &path))
        return ERROR_BADKEY;
    Tree t;
    if (!read_tree(&t))
        return ERROR_CANTOPEN;
    auto it = t.find(upper(path));
    if (it == t.end())
        return ERROR_BADKEY;
    const std::string &v = it->second.value;
    if (out && *size > 0) {
        // A value too long is cut and still reported as success: "abcdef" with *size 4 gives "abc"
        // and leaves *size at 4.
        size_t n = std::min(v.size(), (size_t)*size - 1);
        std::memcpy(out, v.data(), n);
        out[n] = 0;
        *size = (LONG)(n + 1);
    } else {
        *size = (LONG)(v.size() + 1);
    }
    return ERROR_SUCCESS;
}

LONG RegSetValue(HKEY key, LPCSTR sub, DWORD type, LPCSTR value, DWORD size) {
    (void)size;
    std::string path;
    if (type != REG_SZ || !value || !join(key, sub, &path) || path.empty())
        return ERROR_INVALID_PARAMETER;
    // Looks at no more than 1025 bytes, just enough to tell a value that is too long from one that
    // fits.
    std::string v(value, strnlen(value, kMaxValue + 1));
    if (v.size() > kMaxValue || v.find('\n') != std::string::npos)
        return ERROR_INVALID_PARAMETER;
    Tree t;
    if (!read_tree(&t))
        return ERROR_CANTOPEN;
    // Must come before the assignment: indexing a missing key would make an entry with an empty
    // path, and the written line would have no key.
    make_keys(&t, path);
    t[upper(path)].value = v;
    return write_tree(t) ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

LONG RegDeleteKey(HKEY key, LPCSTR sub) {
    std::string path;
    if (!join(key, sub, &path) || path.empty())
        return ERROR_BADKEY;
    Tree t;
    if (!read_tree(&t))
        return ERROR_CANTOPEN;
    std::string u = upper(path);
    if (!t.count(u))
        return ERROR_BADKEY;
    // The backslash in the prefix keeps siblings: deleting "A" takes "A" and "A\B" but leaves
    // "AB".
    for (auto it = t.begin(); it != t.end();)
        it = it->first == u || it->first.rfind(u + "\\", 0) == 0 ? t.erase(it) : std::next(it);
    return write_tree(t) ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

LONG RegEnumKey(HKEY key, DWORD index, LPSTR out, DWORD size) {
    std::string path;
    if (!out || !size || !join(key, nullptr, &path))
        return ERROR_BADKEY;
    Tree t;
    if (!read_tree(&t))
        return ERROR_CANTOPEN;
    std::string prefix = path.empty() ? "" : upper(path) + "\\";
    DWORD n = 0;
    // Names come in the order of their upper-case paths, and the file is read anew each time, so
    // an index may mean another key after a change.
    for (const auto &kv : t) {
        if (kv.first.rfind(prefix, 0) != 0 || kv.first.size() == prefix.size())
            continue;
        // A further backslash means a deeper key: under "A", "A\B" is counted and "A\B\C" is not.
        if (kv.first.find('\\', prefix.size()) != std::string::npos)
            continue;
        // Only direct subkeys advance n. Running out of them ends in ERROR_BADKEY, which is how a
        // caller's loop stops.
        if (n++ == index) {
            std::string name = kv.second.path.substr(prefix.size());
            std::snprintf(out, size, "%s", name.c_str());
            return ERROR_SUCCESS;
        }
    }
    return ERROR_BADKEY;
}

} // extern "C"
