// Mapping of program and library names onto Linux files, through the DOS
// path layer.
#include "path.h"

#include "dos/dos.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <vector>

namespace win {

namespace {

bool is_file(const std::string &p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The entry of dir named like name without regard to case, or "".
std::string match_entry(const std::string &dir, const std::string &name) {
    if (is_file(dir + "/" + name))
        return dir + "/" + name;
    DIR *dp = opendir(dir.c_str());
    if (!dp)
        return "";
    std::string found;
    while (dirent *e = readdir(dp)) {
        if (strcasecmp(e->d_name, name.c_str()) == 0 && is_file(dir + "/" + e->d_name)) {
            found = dir + "/" + e->d_name;
            break;
        }
    }
    closedir(dp);
    return found;
}

bool is_dos_path(const std::string &p) {
    bool drive =
        p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
    return drive || p.find('\\') != std::string::npos;
}

} // namespace

std::string path_find_file(const char *name, const std::string *dirs, int ndirs, int *error) {
    *error = DOSERR_FILE_NOT_FOUND;
    if (!name || !*name)
        return "";
    std::string n = name;
    char out[PATH_MAX];
    if (is_dos_path(n)) {
        int e = dos_to_linux(n.c_str(), 1, out, sizeof out);
        if (e == DOSERR_NONE && is_file(out)) {
            *error = 0;
            return out;
        }
        *error = e == DOSERR_PATH_NOT_FOUND ? DOSERR_PATH_NOT_FOUND : DOSERR_FILE_NOT_FOUND;
        return "";
    }
    if (n.find('/') != std::string::npos) {
        // A Linux path; its last part is matched without regard to case.
        size_t k = n.find_last_of('/');
        std::string dir = k == 0 ? "/" : n.substr(0, k);
        struct stat st {};
        if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            *error = DOSERR_PATH_NOT_FOUND;
            return "";
        }
        std::string f = match_entry(dir, n.substr(k + 1));
        if (!f.empty())
            *error = 0;
        return f;
    }
    // A bare name: the DOS current directory, then the folders given.
    if (dos_to_linux(n.c_str(), 1, out, sizeof out) == DOSERR_NONE && is_file(out)) {
        *error = 0;
        return out;
    }
    for (int i = 0; i < ndirs; ++i) {
        if (dirs[i].empty())
            continue;
        std::string f = match_entry(dirs[i], n);
        if (!f.empty()) {
            *error = 0;
            return f;
        }
    }
    return "";
}

std::string path_linux_to_dos(const std::string &linux_path) {
    std::string p = linux_path;
    if (p.empty() || p[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd))
            p = std::string(cwd) + "/" + p;
    }
    char out[DOS_MAXPATH * 4];
    if (dos_from_linux(p.c_str(), out, sizeof out) == DOSERR_NONE)
        return out;
    // A path too long for DOS keeps its Linux form on drive Z:.
    std::string z = "Z:";
    for (char c : p)
        z += c == '/' ? '\\' : c;
    return z;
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
