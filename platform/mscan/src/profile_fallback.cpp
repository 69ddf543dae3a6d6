// TEMPORARY FALLBACK: the private profile-string calls of win/kernel.h, for
// builds in which the KERNEL part of the Windows stand-in (target win_kernel)
// does not exist yet. CMake compiles this file only then; once win_kernel is
// built, the scanner library links it instead and this file goes away.
//
// Only what the scanner library needs: one value by section and key, and
// writing one value. INI files live in the Windows directory (MIRVO_WINDIR,
// else ~/.config/mirvo); sections and keys match without regard to case.
#include "win/kernel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace {

// Reads and writes INI values by loading the whole file on every call, with nothing cached in
// between. A lookup resolves the path, splits the file into lines and walks them, tracking whether
// it is inside the wanted section. A write changes or inserts one line in that list and puts the
// result in place of the old file, so comments and unrelated keys survive.
std::string profile_windows_dir() {
    const char *dir = getenv("MIRVO_WINDIR");
    if (dir && *dir)
        return dir;
    const char *home = getenv("HOME");
    return std::string(home ? home : ".") + "/.config/mirvo";
}

std::string profile_path(LPCSTR file) {
    std::string name = file ? file : "";
    // A name with a slash is taken as a path as it stands; a bare name goes under the Windows
    // directory.
    if (name.find('/') != std::string::npos)
        return name;
    return profile_windows_dir() + "/" + name;
}

std::string profile_trim(const std::string &s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

std::vector<std::string> profile_lines(const std::string &path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // getline leaves the '\r' of a CRLF line; dropping it keeps the writer from doubling it.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool profile_is_section(const std::string &line, std::string *name) {
    std::string t = profile_trim(line);
    // The size test comes first because front() and back() need a character to look at.
    if (t.size() < 2 || t.front() != '[' || t.back() != ']')
        return false;
    *name = profile_trim(t.substr(1, t.size() - 2));
    return true;
}

bool profile_is_key(const std::string &line, const char *key, std::string *value) {
    // Only the first '=' splits, so "a=b=c" has the value "b=c". A line ";Device=x" has the key
    // ";Device" and does not match "Device".
    size_t eq = line.find('=');
    if (eq == std::string::npos)
        return false;
    if (strcasecmp(profile_trim(line.substr(0, eq)).c_str(), key) != 0)
        return false;
    *value = profile_trim(line.substr(eq + 1));
    return true;
}

bool profile_find(LPCSTR section, LPCSTR key, LPCSTR file, std::string *value) {
    if (!section || !key)
        return false;
    bool inside = false;
    std::string name;
    for (const std::string &line : profile_lines(profile_path(file))) {
        // A later section of the same name is searched too. A write adds a new key to the first
        // such section, so its value is the one found here.
        if (profile_is_section(line, &name))
            inside = strcasecmp(name.c_str(), section) == 0;
        else if (inside && profile_is_key(line, key, value))
            return true;
    }
    return false;
}

} // namespace

extern "C" {

UINT GetWindowsDirectory(LPSTR out, UINT size) {
    std::string dir = profile_windows_dir();
    if (out && size > 0)
        snprintf(out, size, "%s", dir.c_str());
    // The full length, even when the copy was cut short or out is null.
    return (UINT)dir.size();
}

int GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR out, int size, LPCSTR file) {
    if (!out || size <= 0)
        return 0;
    std::string value;
    if (!profile_find(section, key, file, &value))
        value = def ? def : "";
    // One byte is kept for the terminator: size 256 takes at most 255 characters.
    size_t n = value.size() < (size_t)size - 1 ? value.size() : (size_t)size - 1;
    memcpy(out, value.data(), n);
    out[n] = 0;
    return (int)n;
}

UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int def, LPCSTR file) {
    std::string value;
    if (!profile_find(section, key, file, &value))
        return (UINT)def;
    // Text that is no number gives 0, not def, and "-1" wraps to 0xFFFFFFFF.
    return (UINT)strtol(value.c_str(), nullptr, 10);
}

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
    if (!section || !key || !value)
        return FALSE;
    std::string path = profile_path(file);
    std::vector<std::string> lines = profile_lines(path);
    std::string name, old;
    // Stands when the wanted section is the last one in the file.
    size_t section_end = lines.size();
    bool found_section = false, done = false;
    for (size_t i = 0; i < lines.size() && !done; i++) {
        if (profile_is_section(lines[i], &name)) {
            // The next header ends the section: with [A], x=1, [B], a new key for A goes in at
            // index 2.
            if (found_section) {
                section_end = i;
                break;
            }
            found_section = strcasecmp(name.c_str(), section) == 0;
        } else if (found_section && profile_is_key(lines[i], key, &old)) {
            lines[i] = std::string(key) + "=" + value;
            done = true;
        }
    }
    if (!done) {
        if (!found_section) {
            lines.push_back(std::string("[") + section + "]");
            // Taken again because the new header made the list longer.
            section_end = lines.size();
        }
        lines.insert(lines.begin() + (std::ptrdiff_t)section_end, std::string(key) + "=" + value);
    }
    // The result is ignored, since the directory usually exists; if it cannot be used, opening the
    // temporary file fails below.
    mkdir(profile_windows_dir().c_str(), 0755);
    // The temporary file lies beside the target, so the rename stays on one file system and
    // replaces the old file in one step.
    std::string temp = path + ".new";
    {
        std::ofstream out(temp, std::ios::trunc);
        for (const std::string &line : lines)
            out << line << "\r\n";
        // Buffered data may fail only when written out, so the stream is flushed before its state
        // is tested.
        out.flush();
        if (!out) {
            remove(temp.c_str());
            return FALSE;
        }
    }
    return rename(temp.c_str(), path.c_str()) == 0;
}

} // extern "C"
