// INI file reading and writing with the Windows 3.x meanings.
#include "win/inifile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct IniLine {
    std::string text; // the line without its end
    std::string end;  // "\r\n", "\n" or "" for a last line without an end
};

bool read_lines(const char *file, std::vector<IniLine> &lines) {
    lines.clear();
    FILE *f = fopen(file, "rb");
    if (!f)
        return false;
    std::string data;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        data.append(buf, n);
    // A file that cannot be read whole is not taken as a shorter one: a
    // write would put the part that was read in its place.
    bool failed = ferror(f) != 0;
    int saved = errno;
    fclose(f);
    if (failed) {
        errno = saved != 0 && saved != ENOENT ? saved : EIO;
        return false;
    }
    size_t pos = 0;
    while (pos < data.size()) {
        size_t lf = data.find('\n', pos);
        IniLine line;
        if (lf == std::string::npos) {
            line.text = data.substr(pos);
            pos = data.size();
        } else {
            line.text = data.substr(pos, lf - pos);
            line.end = "\n";
            pos = lf + 1;
        }
        if (!line.end.empty() && !line.text.empty() && line.text.back() == '\r') {
            line.text.pop_back();
            line.end = "\r" + line.end;
        }
        lines.push_back(line);
    }
    return true;
}

std::string trim(const std::string &s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t'))
        a++;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r'))
        b--;
    return s.substr(a, b - a);
}

bool same(const std::string &a, const char *b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// The name of a section header line, or false when the line is none.
bool section_name(const IniLine &line, std::string &name) {
    std::string t = trim(line.text);
    if (t.size() < 2 || t[0] != '[')
        return false;
    size_t close = t.find(']');
    if (close == std::string::npos)
        return false;
    name = trim(t.substr(1, close - 1));
    return true;
}

// The key and value of an entry line, or false for comments, blank lines
// and lines without "=".
bool entry(const IniLine &line, std::string &key, std::string &value) {
    std::string t = trim(line.text);
    if (t.empty() || t[0] == ';')
        return false;
    size_t eq = t.find('=');
    if (eq == std::string::npos)
        return false;
    key = trim(t.substr(0, eq));
    value = trim(t.substr(eq + 1));
    return true;
}

// The line range of the first section of that name: its header line and
// the line after its last line. False when there is none.
bool find_section(const std::vector<IniLine> &lines, const char *section, size_t &head, size_t &end) {
    for (size_t i = 0; i < lines.size(); i++) {
        std::string name;
        if (section_name(lines[i], name) && same(name, section)) {
            head = i;
            end = i + 1;
            while (end < lines.size() && !section_name(lines[end], name))
                end++;
            return true;
        }
    }
    return false;
}

std::string unquote(const std::string &v) {
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
        return v.substr(1, v.size() - 2);
    return v;
}

int copy_out(const std::string &s, char *out, int size) {
    if (size <= 0)
        return 0;
    size_t n = s.size() < (size_t)size - 1 ? s.size() : (size_t)size - 1;
    memcpy(out, s.data(), n);
    out[n] = 0;
    return (int)n;
}

bool write_lines(const char *file, const std::vector<IniLine> &lines) {
    // A temporary of its own beside the file: two programs writing the same
    // settings file at once must not write into each other's temporary.
    std::string tmp = std::string(file) + ".$$$XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0)
        return false;
    // The new file keeps the old one's permissions, or the usual ones.
    struct stat st;
    mode_t mode;
    if (stat(file, &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    FILE *f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        unlink(tmp.c_str());
        return false;
    }
    bool ok = true;
    for (const IniLine &l : lines) {
        if (fwrite(l.text.data(), 1, l.text.size(), f) != l.text.size() ||
            fwrite(l.end.data(), 1, l.end.size(), f) != l.end.size())
            ok = false;
    }
    if (fflush(f) != 0 || fsync(fileno(f)) != 0)
        ok = false;
    if (fclose(f) != 0)
        ok = false;
    if (ok && rename(tmp.c_str(), file) != 0)
        ok = false;
    if (!ok)
        unlink(tmp.c_str());
    return ok;
}

} // namespace

int ini_get_string(const char *file, const char *section, const char *key, const char *def, char *out,
                   int size) {
    if (!out || size <= 0)
        return 0;
    std::string fallback = def ? def : "";
    std::vector<IniLine> lines;
    size_t head, end;
    if (!section || !read_lines(file, lines) || !find_section(lines, section, head, end))
        return copy_out(fallback, out, size);
    std::string k, v;
    if (key) {
        for (size_t i = head + 1; i < end; i++)
            if (entry(lines[i], k, v) && same(k, key))
                return copy_out(unquote(v), out, size);
        return copy_out(fallback, out, size);
    }
    // The key list: each key with its NUL, then a second NUL.
    if (size < 2) {
        out[0] = 0;
        return 0;
    }
    int n = 0;
    for (size_t i = head + 1; i < end; i++) {
        if (!entry(lines[i], k, v))
            continue;
        if (n + (int)k.size() + 1 > size - 1) {
            int room = size - 2 - n;
            if (room > 0)
                memcpy(out + n, k.data(), room);
            out[size - 2] = 0;
            out[size - 1] = 0;
            return size - 2;
        }
        memcpy(out + n, k.data(), k.size());
        n += (int)k.size();
        out[n++] = 0;
    }
    out[n] = 0;
    return n;
}

unsigned ini_get_int(const char *file, const char *section, const char *key, int def) {
    char buf[64];
    if (!key || ini_get_string(file, section, key, nullptr, buf, sizeof buf) == 0) {
        // An entry whose value is empty counts as absent, as does no entry.
        return (unsigned)def;
    }
    const char *p = buf;
    while (*p == ' ' || *p == '\t')
        p++;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    unsigned long value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (unsigned)(*p++ - '0');
        if (value > 0xFFFFFFFFul)
            value = 0xFFFFFFFFul;
    }
    return negative ? (unsigned)(0u - (unsigned)value) : (unsigned)value;
}

int ini_write_string(const char *file, const char *section, const char *key, const char *value) {
    if (!section)
        return key == nullptr && value == nullptr; // nothing cached, nothing to flush
    std::vector<IniLine> lines;
    if (!read_lines(file, lines) && errno != ENOENT)
        return 0;
    std::string eol = "\r\n";
    for (const IniLine &l : lines)
        if (!l.end.empty()) {
            eol = l.end;
            break;
        }
    size_t head, end;
    bool found = find_section(lines, section, head, end);
    if (!key) {
        if (!found)
            return 1;
        lines.erase(lines.begin() + head, lines.begin() + end);
        return write_lines(file, lines);
    }
    std::string k, v;
    if (found) {
        for (size_t i = head + 1; i < end; i++) {
            if (entry(lines[i], k, v) && same(k, key)) {
                if (value)
                    lines[i].text = std::string(key) + "=" + value;
                else
                    lines.erase(lines.begin() + i);
                return write_lines(file, lines);
            }
        }
        if (!value)
            return 1;
        // After the last entry of the section, before the blank lines that
        // part it from the next one.
        size_t at = end;
        while (at > head + 1 && trim(lines[at - 1].text).empty())
            at--;
        if (at > 0 && lines[at - 1].end.empty())
            lines[at - 1].end = eol;
        lines.insert(lines.begin() + at, IniLine{std::string(key) + "=" + value, eol});
        return write_lines(file, lines);
    }
    if (!value)
        return 1;
    if (!lines.empty()) {
        if (lines.back().end.empty())
            lines.back().end = eol;
        if (!trim(lines.back().text).empty())
            lines.push_back(IniLine{"", eol});
    }
    lines.push_back(IniLine{"[" + std::string(section) + "]", eol});
    lines.push_back(IniLine{std::string(key) + "=" + value, eol});
    return write_lines(file, lines);
}

int ini_windows_dir(char *out, size_t size) {
    std::string dir;
    const char *env = getenv("MIRVO_WINDIR");
    if (env && *env) {
        dir = env;
    } else {
        const char *home = getenv("HOME");
        if (!home || !*home)
            return -1;
        dir = std::string(home) + "/.config/mirvo";
    }
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    if (dir.size() + 1 > size)
        return -1;
    memcpy(out, dir.c_str(), dir.size() + 1);
    return (int)dir.size();
}

int ini_windows_file(const char *name, char *out, size_t size) {
    char dir[4096];
    if (ini_windows_dir(dir, sizeof dir) < 0)
        return -1;
    std::string chosen = name;
    if (DIR *d = opendir(dir)) {
        while (struct dirent *e = readdir(d)) {
            if (strcasecmp(e->d_name, name) == 0) {
                chosen = e->d_name;
                if (strcmp(e->d_name, name) == 0)
                    break;
            }
        }
        closedir(d);
    }
    std::string path = std::string(dir) + "/" + chosen;
    if (path.size() + 1 > size)
        return -1;
    memcpy(out, path.c_str(), path.size() + 1);
    return (int)path.size();
}
