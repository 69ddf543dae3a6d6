// Mapping of program and library names onto Linux files.
//
// A DOS path has its drive letter dropped and its backslashes turned into
// slashes; drive Z: is the Linux root, and any other drive is taken as the
// current directory's drive until the DOS path layer maps drives.
#include "path.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace win {

namespace {

bool is_file(const std::string &p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Finds the entry of dir whose name equals part without regard to case.
bool match_entry(const std::string &dir, const std::string &part, std::string *out) {
    std::string d = dir.empty() ? "." : dir;
    struct stat st {};
    std::string exact = (dir.empty() ? "" : dir + "/") + part;
    if (stat(exact.c_str(), &st) == 0) {
        *out = part;
        return true;
    }
    DIR *dp = opendir(d.c_str());
    if (!dp)
        return false;
    bool found = false;
    while (dirent *e = readdir(dp)) {
        if (strcasecmp(e->d_name, part.c_str()) == 0) {
            *out = e->d_name;
            found = true;
            break;
        }
    }
    closedir(dp);
    return found;
}

// Resolves each component of a slash path without regard to case.
std::string resolve_case(const std::string &path) {
    if (is_file(path))
        return path;
    std::vector<std::string> parts;
    size_t i = 0;
    bool absolute = !path.empty() && path[0] == '/';
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        if (j > i)
            parts.push_back(path.substr(i, j - i));
        i = j + 1;
    }
    std::string cur = absolute ? "" : "";
    std::string built = absolute ? "/" : "";
    for (size_t k = 0; k < parts.size(); ++k) {
        const std::string &p = parts[k];
        if (p == "." || p == "..") {
            built += p + (k + 1 < parts.size() ? "/" : "");
            continue;
        }
        std::string dir = built;
        if (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        std::string entry;
        if (!match_entry(dir, p, &entry))
            return "";
        built += entry;
        if (k + 1 < parts.size())
            built += "/";
    }
    return is_file(built) ? built : "";
}

} // namespace

std::string path_find_file(const char *name, const std::string *dirs, int ndirs) {
    if (!name || !*name)
        return "";
    std::string p = name;
    bool dos = false;
    if (p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
        char drive = (char)(p[0] & ~0x20);
        p = p.substr(2);
        dos = true;
        if (drive == 'Z' && (p.empty() || (p[0] != '\\' && p[0] != '/')))
            p = "/" + p;
    }
    for (char &c : p) {
        if (c == '\\') {
            c = '/';
            dos = true;
        }
    }
    (void)dos;
    if (p.find('/') != std::string::npos)
        return resolve_case(p);
    std::string r = resolve_case(p);
    if (!r.empty())
        return r;
    for (int i = 0; i < ndirs; ++i) {
        if (dirs[i].empty())
            continue;
        r = resolve_case(dirs[i] + "/" + p);
        if (!r.empty())
            return r;
    }
    return "";
}

std::string path_linux_to_dos(const std::string &linux_path) {
    std::string p = linux_path;
    if (p.empty() || p[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd))
            p = std::string(cwd) + "/" + p;
    }
    std::string out = "Z:";
    for (char c : p)
        out += c == '/' ? '\\' : c;
    return out;
}

std::string path_dir_of(const std::string &path) {
    size_t k = path.find_last_of('/');
    if (k == std::string::npos)
        return ".";
    if (k == 0)
        return "/";
    return path.substr(0, k);
}

} // namespace win
