// DOS services over POSIX: drives mapped to folders, 8.3 names with short
// aliases, handles, find first and next, date and time words.
#include "dos/dos.h"

#include "win/charset.h"
#include "win/inifile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

const int max_files = 250; // handles 5 to 254

struct DosDrive {
    bool mapped;
    std::string folder;           // Linux folder of the root
    std::vector<std::string> cwd; // DOS names of the current directory's folders
};

struct DosFile {
    bool used;
    int fd;
};

// The whole state of the DOS layer: one owner, reset by dos_reset.
struct DosState {
    bool ready = false;
    DosDrive drives[26];
    int current = 2;
    DosFile files[max_files] = {};
};

DosState g_dos;

// A folder entry with the DOS name it is shown under.
struct DosEntry {
    std::string linux_name;
    char dos[13];
};

// ---- names ----

bool valid_char(unsigned char c) {
    if (c <= 0x20 || c == 0x7F)
        return false;
    return !strchr("\"*+,/:;<=>?[\\]|", c);
}

std::string upper(const std::string &s) {
    std::string r = s;
    for (char &c : r)
        c = (char)cs_oem_upper((unsigned char)c);
    return r;
}

// Whether an OEM name is a valid 8.3 name (wild cards allowed when asked).
bool valid_83(const std::string &name, bool wild) {
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos)
        return false;
    for (unsigned char c : base + ext)
        if (!valid_char(c) && !(wild && (c == '*' || c == '?')))
            return false;
    return true;
}

// The DOS name of a Linux name that fits 8.3 as it stands, else "".
std::string fitting_name(const char *linux_name) {
    char oem[64];
    int lost = 0;
    if (cs_utf8_to_oem(linux_name, oem, sizeof oem, '_', &lost) < 0 || lost)
        return "";
    std::string name = oem;
    if (!valid_83(name, false))
        return "";
    return upper(name);
}

// The basis of a short alias as FAT forms it: capitals, characters that a
// short name cannot hold as "_", blanks and leading dots dropped, the part
// after the last dot as extension.
void alias_basis(const char *linux_name, std::string &base, std::string &ext) {
    std::vector<char> oem(strlen(linux_name) + 1);
    cs_utf8_to_oem(linux_name, oem.data(), oem.size(), '_', nullptr);
    std::string s;
    for (const char *p = oem.data(); *p; p++)
        if (*p != ' ')
            s += *p;
    size_t lead = s.find_first_not_of('.');
    s = lead == std::string::npos ? "" : s.substr(lead);
    size_t dot = s.rfind('.');
    std::string b = dot == std::string::npos ? s : s.substr(0, dot);
    std::string e = dot == std::string::npos ? "" : s.substr(dot + 1);
    base.clear();
    ext.clear();
    for (char c : b)
        if (c != '.')
            base += valid_char((unsigned char)c) ? (char)cs_oem_upper((unsigned char)c) : '_';
    for (char c : e)
        if (ext.size() < 3)
            ext += valid_char((unsigned char)c) ? (char)cs_oem_upper((unsigned char)c) : '_';
    if (base.empty())
        base = "_";
}

// ---- paths ----

std::string join(const std::string &folder, const std::string &name) {
    if (folder == "/")
        return "/" + name;
    return folder + "/" + name;
}

bool is_folder(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string real(const std::string &path) {
    char buf[PATH_MAX];
    if (!realpath(path.c_str(), buf))
        return "";
    return buf;
}

bool under(const std::string &path, const std::string &root) {
    if (path.empty() || root.empty())
        return false;
    if (root == "/" || path == root)
        return true;
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

// ---- DOS names of folder entries ----
//
// Every entry of a Linux folder is shown under one DOS name:
// - a Linux name that fits 8.3 is its own DOS name, in capitals. Of names
//   that differ only in case the one written in capitals keeps it, else the
//   one in small letters, else the oldest; the others get aliases.
// - every other name gets an alias made from the long name alone: the first
//   two characters of its basis, four hexadecimal digits of a hash of the
//   whole Linux name, "~1" and the first three characters of its extension
//   ("Quarterly Report.txt" is "QU4F0A~1.TXT"). So an alias keeps naming its
//   file when other files come and go, and a stored path finds it again.
// - when two entries claim the same alias (hashes that agree, or a Linux
//   name that is itself such an alias), the alias given earlier in this run
//   stays where it is, else the older file keeps it; the other takes the
//   next tail ("~2" and on). An alias never moves to another file while its
//   own file exists.
// Names without "~" are looked up straight on the disk; a folder is listed
// only for the rest, and what the listing found is kept until the folder
// changes.

// The hash of a Linux name that its aliases carry (FNV-1a folded to 16 bits).
uint16_t alias_hash(const std::string &linux_name) {
    uint32_t h = 2166136261u;
    for (unsigned char c : linux_name) {
        h ^= c;
        h *= 16777619u;
    }
    return (uint16_t)((h >> 16) ^ (h & 0xFFFF));
}

// The alias of a Linux name with tail n (1 and up); "" past the last.
std::string alias_candidate(const std::string &linux_name, int n) {
    std::string base, ext;
    alias_basis(linux_name.c_str(), base, ext);
    std::string tail = "~" + std::to_string(n);
    if (tail.size() > 4)
        return "";
    char hex[5];
    snprintf(hex, sizeof hex, "%04X", alias_hash(linux_name));
    std::string cand = base.substr(0, 8 - 4 - tail.size()) + hex + tail;
    if (!ext.empty())
        cand += "." + ext;
    return cand;
}

std::string utf8_of(const std::string &oem) {
    std::vector<char> out(oem.size() * 3 + 1);
    if (cs_oem_to_utf8(oem.c_str(), out.data(), out.size()) < 0)
        return "";
    return out.data();
}

std::string ascii_lower(const std::string &s) {
    std::string r = s;
    for (char &c : r)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c + 32);
    return r;
}

bool exists_here(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The entries of a folder as the last listing found them, and the aliases
// given in it during this run.
struct FolderListing {
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec changed = {0, 0};
    bool trusted = false;          // the folder's time tells every later change
    std::vector<DosEntry> entries; // in the order of their DOS names
    std::unordered_map<std::string, size_t> by_dos, by_linux;
};

struct DosNames {
    std::unordered_map<std::string, FolderListing> listings; // by Linux folder
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>>
        given; // folder: name -> alias
};
DosNames g_names;

const size_t max_listings = 64;

// The age of an entry for the collision rules: its birth, then its inode.
struct EntryAge {
    int64_t sec, nsec;
    uint64_t ino;
    bool operator<(const EntryAge &o) const {
        if (sec != o.sec)
            return sec < o.sec;
        if (nsec != o.nsec)
            return nsec < o.nsec;
        return ino < o.ino;
    }
};

EntryAge age_of(const std::string &path) {
    struct statx sx;
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_CTIME | STATX_INO, &sx) != 0)
        return EntryAge{INT64_MAX, 0, UINT64_MAX};
    struct statx_timestamp t = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime;
    return EntryAge{t.tv_sec, t.tv_nsec, sx.stx_ino};
}

// Gives every name of a folder its DOS name, by the rules above.
void name_entries(const std::string &folder, const std::vector<std::string> &names,
                  std::vector<DosEntry> &out) {
    size_t n = names.size();
    out.assign(n, DosEntry{});
    std::vector<std::string> fit(n);
    std::vector<bool> named(n, false);
    std::unordered_map<std::string, bool> taken;
    auto older = [&](size_t a, size_t b) {
        EntryAge x = age_of(join(folder, names[a])), y = age_of(join(folder, names[b]));
        if (x < y || y < x)
            return x < y;
        return names[a] < names[b];
    };
    auto give = [&](size_t i, const std::string &dos) {
        out[i].linux_name = names[i];
        snprintf(out[i].dos, sizeof out[i].dos, "%s", dos.c_str());
        named[i] = true;
        taken[dos] = true;
    };
    // Names that fit 8.3 and hold no "~".
    std::unordered_map<std::string, std::vector<size_t>> plain;
    for (size_t i = 0; i < n; i++) {
        fit[i] = fitting_name(names[i].c_str());
        if (!fit[i].empty() && fit[i].find('~') == std::string::npos)
            plain[fit[i]].push_back(i);
    }
    for (auto &[dos, claim] : plain) {
        size_t best = claim[0];
        if (claim.size() > 1) {
            std::string caps = utf8_of(dos), small = ascii_lower(caps);
            auto rank = [&](size_t i) { return names[i] == caps ? 0 : names[i] == small ? 1 : 2; };
            for (size_t i : claim)
                if (rank(i) < rank(best) || (rank(i) == rank(best) && rank(i) == 2 && older(i, best)))
                    best = i;
        }
        give(best, dos);
    }
    // Aliases given before in this run stay with their files.
    std::unordered_map<std::string, std::string> &before = g_names.given[folder];
    for (size_t i = 0; i < n; i++) {
        if (named[i])
            continue;
        auto it = before.find(names[i]);
        if (it != before.end() && !taken.count(it->second))
            give(i, it->second);
    }
    // The rest in rounds: each takes its first free alias; of two that
    // claim the same one, the older file has it.
    std::vector<size_t> left;
    for (size_t i = 0; i < n; i++)
        if (!named[i])
            left.push_back(i);
    for (int round = 0; !left.empty(); round++) {
        std::unordered_map<std::string, std::vector<size_t>> claims;
        std::vector<size_t> next;
        for (size_t i : left) {
            std::string cand;
            if (round == 0) {
                if (fit[i].empty() || fit[i].find('~') == std::string::npos)
                    cand = alias_candidate(names[i], 1);
                else
                    cand = fit[i]; // a name like an alias is first its own
            } else {
                bool own = !fit[i].empty() && fit[i].find('~') != std::string::npos;
                cand = alias_candidate(names[i], own ? round : round + 1);
            }
            if (cand.empty())
                continue; // no alias left: the entry is not shown
            if (taken.count(cand))
                next.push_back(i);
            else
                claims[cand].push_back(i);
        }
        for (auto &[dos, claim] : claims) {
            size_t best = claim[0];
            for (size_t i : claim)
                if (i != best && older(i, best))
                    best = i;
            give(best, dos);
            for (size_t i : claim)
                if (i != best)
                    next.push_back(i);
        }
        left.swap(next);
    }
    // What this run has given, for the folder's next listing.
    std::unordered_map<std::string, std::string> now;
    for (size_t i = 0; i < n; i++)
        if (named[i] && strchr(out[i].dos, '~'))
            now[names[i]] = out[i].dos;
    before.swap(now);
    out.erase(std::remove_if(out.begin(), out.end(), [](const DosEntry &e) { return e.dos[0] == 0; }),
              out.end());
}

// The listing of a folder, listed again only when the folder has changed.
// A listing made within the folder's time resolution of its last change is
// not trusted: a change in the same tick would not show in the folder's time.
const FolderListing *folder_listing(const std::string &folder) {
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return nullptr;
    auto it = g_names.listings.find(folder);
    if (it != g_names.listings.end()) {
        const FolderListing &l = it->second;
        if (l.trusted && l.dev == st.st_dev && l.ino == st.st_ino && l.changed.tv_sec == st.st_mtim.tv_sec &&
            l.changed.tv_nsec == st.st_mtim.tv_nsec)
            return &l;
    }
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    DIR *d = opendir(folder.c_str());
    if (!d)
        return nullptr;
    std::vector<std::string> names;
    while (struct dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        names.push_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    if (g_names.listings.size() >= max_listings && it == g_names.listings.end())
        g_names.listings.clear();
    FolderListing &l = g_names.listings[folder];
    l = FolderListing{};
    name_entries(folder, names, l.entries);
    std::sort(l.entries.begin(), l.entries.end(),
              [](const DosEntry &a, const DosEntry &b) { return strcmp(a.dos, b.dos) < 0; });
    for (size_t i = 0; i < l.entries.size(); i++) {
        l.by_dos[l.entries[i].dos] = i;
        l.by_linux[l.entries[i].linux_name] = i;
    }
    l.dev = st.st_dev;
    l.ino = st.st_ino;
    l.changed = st.st_mtim;
    const int64_t margin_ns = 50000000; // well above any file system's time step
    int64_t age_ns =
        (int64_t)(now.tv_sec - st.st_mtim.tv_sec) * 1000000000 + (now.tv_nsec - st.st_mtim.tv_nsec);
    l.trusted = age_ns >= margin_ns;
    return &l;
}

// The entry of a folder that a DOS name ("NAME.EXT", any case) names.
bool find_entry(const std::string &folder, const std::string &dos_name, DosEntry &found) {
    std::string want = upper(dos_name);
    if (!want.empty() && want.back() == '.')
        want.pop_back(); // "NAME." names "NAME"
    if (want.empty() || want.size() > 12)
        return false;
    if (want.find('~') == std::string::npos && valid_83(want, false)) {
        // Straight on the disk: the name in capitals, else in small letters.
        std::string caps = utf8_of(want);
        if (!caps.empty() && fitting_name(caps.c_str()) == want) {
            for (const std::string &linux_name : {caps, ascii_lower(caps)}) {
                if (exists_here(join(folder, linux_name))) {
                    found.linux_name = linux_name;
                    snprintf(found.dos, sizeof found.dos, "%s", want.c_str());
                    return true;
                }
            }
        }
    }
    const FolderListing *l = folder_listing(folder);
    if (!l)
        return false;
    auto it = l->by_dos.find(want);
    if (it == l->by_dos.end())
        return false;
    found = l->entries[it->second];
    return true;
}

// The DOS name of an entry of a folder, "" when it has none.
std::string dos_name_of(const std::string &folder, const std::string &linux_name) {
    std::string fit = fitting_name(linux_name.c_str());
    if (!fit.empty() && fit.find('~') == std::string::npos) {
        std::string caps = utf8_of(fit);
        if (linux_name == caps || (linux_name == ascii_lower(caps) && !exists_here(join(folder, caps))))
            return fit;
    }
    const FolderListing *l = folder_listing(folder);
    if (!l)
        return "";
    auto it = l->by_linux.find(linux_name);
    return it == l->by_linux.end() ? "" : l->entries[it->second].dos;
}

// A DOS path taken apart: its drive and the names of its parts from the root.
struct DosPath {
    int drive;
    std::vector<std::string> parts;
};

int parse_path(const char *path, DosPath &p) {
    if (!path || !*path || strlen(path) >= DOS_MAXPATH)
        return DOSERR_PATH_NOT_FOUND;
    const char *s = path;
    p.drive = g_dos.current;
    if (((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')) && s[1] == ':') {
        p.drive = (s[0] & 0xDF) - 'A';
        s += 2;
    }
    if (!g_dos.drives[p.drive].mapped)
        return DOSERR_PATH_NOT_FOUND;
    p.parts.clear();
    if (*s == '\\' || *s == '/')
        s++;
    else
        p.parts = g_dos.drives[p.drive].cwd;
    std::string part;
    for (;; s++) {
        if (*s == '\\' || *s == '/' || *s == 0) {
            if (part == "..") {
                if (!p.parts.empty())
                    p.parts.pop_back();
            } else if (!part.empty() && part != ".") {
                p.parts.push_back(part);
            }
            part.clear();
            if (*s == 0)
                break;
        } else {
            part += *s;
        }
    }
    return DOSERR_NONE;
}

// The Linux folder of the first n parts; *dos_names receives their DOS names.
int walk(int drive, const std::vector<std::string> &parts, size_t n, std::string &folder,
         std::vector<std::string> *dos_names) {
    folder = g_dos.drives[drive].folder;
    for (size_t i = 0; i < n; i++) {
        DosEntry e;
        if (!find_entry(folder, parts[i], e))
            return DOSERR_PATH_NOT_FOUND;
        std::string next = join(folder, e.linux_name);
        if (!is_folder(next))
            return DOSERR_PATH_NOT_FOUND;
        if (dos_names)
            dos_names->push_back(e.dos);
        folder = next;
    }
    std::string root = real(g_dos.drives[drive].folder);
    if (root.empty())
        return DOSERR_PATH_NOT_FOUND;
    if (!under(real(folder), root))
        return DOSERR_ACCESS_DENIED;
    return DOSERR_NONE;
}

std::string folder_of(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows a chain of symbolic links hop by hop; every hop must lead to a
// place inside root. *end is where the chain ends: an existing file (its
// real path, *found set), or a missing name in an existing folder inside
// the drive, where a create would make it.
int follow_links(const std::string &link, const std::string &root, std::string *end, bool *found) {
    std::string at = link;
    for (int hop = 0; hop < 40; hop++) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0) {
            std::string folder = real(folder_of(at));
            if (folder.empty() || !under(folder, root))
                return DOSERR_ACCESS_DENIED;
            *end = join(folder, at.substr(at.rfind('/') + 1));
            *found = false;
            return DOSERR_NONE;
        }
        if (!S_ISLNK(st.st_mode)) {
            std::string target = real(at);
            if (target.empty() || !under(target, root))
                return DOSERR_ACCESS_DENIED;
            *end = target;
            *found = true;
            return DOSERR_NONE;
        }
        char buf[PATH_MAX];
        ssize_t len = readlink(at.c_str(), buf, sizeof buf - 1);
        if (len <= 0)
            return DOSERR_ACCESS_DENIED;
        buf[len] = 0;
        std::string to = buf[0] == '/' ? std::string(buf) : join(folder_of(at), buf);
        std::string folder = real(folder_of(to));
        if (folder.empty() || !under(folder, root))
            return DOSERR_ACCESS_DENIED;
        size_t slash = to.rfind('/');
        at = join(folder, slash == std::string::npos ? to : to.substr(slash + 1));
    }
    return DOSERR_PATH_NOT_FOUND; // a ring of links
}

// A resolved DOS path: the Linux path, whether it exists, and whether it is
// the root of its drive. file is the path that an open or create takes: the
// Linux path, or where its chain of links ends.
struct Resolved {
    DosPath dos;
    std::string linux_path;
    std::string file;
    std::string folder;
    bool exists;
    bool root;
};

int resolve(const char *path, bool must_exist, Resolved &r) {
    dos_init();
    int err = parse_path(path, r.dos);
    if (err)
        return err;
    r.root = r.dos.parts.empty();
    if (r.root) {
        r.linux_path = r.file = r.folder = g_dos.drives[r.dos.drive].folder;
        r.exists = true;
        return DOSERR_NONE;
    }
    size_t n = r.dos.parts.size();
    err = walk(r.dos.drive, r.dos.parts, n - 1, r.folder, nullptr);
    if (err)
        return err;
    const std::string &last = r.dos.parts[n - 1];
    DosEntry e;
    if (find_entry(r.folder, last, e)) {
        r.exists = true;
        r.linux_path = r.file = join(r.folder, e.linux_name);
        struct stat st;
        if (lstat(r.linux_path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            bool found = false;
            err = follow_links(r.linux_path, real(g_dos.drives[r.dos.drive].folder), &r.file, &found);
            if (err)
                return err;
            if (!found && must_exist)
                return DOSERR_FILE_NOT_FOUND;
        }
        return DOSERR_NONE;
    }
    if (must_exist)
        return DOSERR_FILE_NOT_FOUND;
    std::string name = last;
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    if (!valid_83(name, false))
        return DOSERR_PATH_NOT_FOUND;
    char utf8[64];
    if (cs_oem_to_utf8(name.c_str(), utf8, sizeof utf8) < 0)
        return DOSERR_PATH_NOT_FOUND;
    r.exists = false;
    r.linux_path = r.file = join(r.folder, utf8);
    return DOSERR_NONE;
}

// ---- handles ----

DosFile *slot(int handle) {
    if (handle < DOS_FIRST_HANDLE || handle >= DOS_FIRST_HANDLE + max_files)
        return nullptr;
    DosFile *f = &g_dos.files[handle - DOS_FIRST_HANDLE];
    return f->used ? f : nullptr;
}

int fd_of(int handle) {
    if (handle == DOS_STDIN || handle == DOS_STDOUT || handle == DOS_STDERR)
        return handle;
    DosFile *f = slot(handle);
    return f ? f->fd : -1;
}

int new_handle(int fd, int *handle) {
    for (int i = 0; i < max_files; i++) {
        if (!g_dos.files[i].used) {
            g_dos.files[i].used = true;
            g_dos.files[i].fd = fd;
            *handle = DOS_FIRST_HANDLE + i;
            return DOSERR_NONE;
        }
    }
    close(fd);
    return DOSERR_TOO_MANY_FILES;
}

// ---- start-up ----

std::string install_folder() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        buf[n] = 0;
        char *slash = strrchr(buf, '/');
        if (slash && slash != buf) {
            *slash = 0;
            return buf;
        }
    }
    return getcwd(buf, sizeof buf) ? buf : "/";
}

void make_folders(const std::string &path) {
    for (size_t i = 1; i <= path.size(); i++)
        if (i == path.size() || path[i] == '/')
            mkdir(path.substr(0, i).c_str(), 0777);
}

// Reads [Drives] of WIN.INI over the defaults; writes WIN.INI with the
// defaults when there is none yet.
void load_drive_map() {
    char win[PATH_MAX];
    if (ini_windows_file("WIN.INI", win, sizeof win) < 0)
        return;
    if (access(win, F_OK) != 0) {
        char dir[PATH_MAX];
        if (ini_windows_dir(dir, sizeof dir) < 0)
            return;
        make_folders(dir);
        ini_write_string(win, "Drives", "C", g_dos.drives[2].folder.c_str());
        ini_write_string(win, "Drives", "Z", "/");
        return;
    }
    char keys[4096];
    int n = ini_get_string(win, "Drives", nullptr, "", keys, sizeof keys);
    for (const char *k = keys; k < keys + n && *k; k += strlen(k) + 1) {
        char letter = (char)(k[0] & 0xDF);
        if (letter < 'A' || letter > 'Z' || (k[1] != 0 && !(k[1] == ':' && k[2] == 0)))
            continue;
        char value[PATH_MAX];
        ini_get_string(win, "Drives", k, "", value, sizeof value);
        dos_map_drive(letter - 'A', value[0] ? value : nullptr);
    }
}

// The drive and DOS folder names of a Linux path under one of the drives.
int linux_to_dos(const std::string &linux_path, DosPath &p) {
    std::string target = real(linux_path);
    std::string tail;
    if (target.empty()) {
        size_t slash = linux_path.rfind('/');
        if (slash == std::string::npos)
            return DOSERR_PATH_NOT_FOUND;
        target = real(slash == 0 ? "/" : linux_path.substr(0, slash));
        tail = linux_path.substr(slash + 1);
        if (target.empty() || tail.empty())
            return DOSERR_PATH_NOT_FOUND;
    }
    int best = -1;
    size_t best_len = 0;
    std::string best_root;
    for (int d = 0; d < 26; d++) {
        if (!g_dos.drives[d].mapped)
            continue;
        std::string root = real(g_dos.drives[d].folder);
        if (under(target, root) && (best < 0 || root.size() > best_len)) {
            best = d;
            best_len = root.size();
            best_root = root;
        }
    }
    if (best < 0)
        return DOSERR_PATH_NOT_FOUND;
    p.drive = best;
    p.parts.clear();
    std::string rest = target.substr(best_root == "/" ? 1 : best_root.size());
    std::string folder = best_root;
    size_t pos = 0;
    while (pos < rest.size()) {
        if (rest[pos] == '/') {
            pos++;
            continue;
        }
        size_t end = rest.find('/', pos);
        std::string name = rest.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? rest.size() : end;
        std::string dos = dos_name_of(folder, name);
        if (dos.empty())
            return DOSERR_PATH_NOT_FOUND;
        p.parts.push_back(dos);
        folder = join(folder, name);
    }
    if (!tail.empty()) {
        std::string fit = fitting_name(tail.c_str());
        if (fit.empty())
            return DOSERR_PATH_NOT_FOUND;
        p.parts.push_back(fit);
    }
    return DOSERR_NONE;
}

std::string dos_text(const DosPath &p) {
    std::string s;
    s += (char)('A' + p.drive);
    s += ":\\";
    for (size_t i = 0; i < p.parts.size(); i++) {
        if (i)
            s += '\\';
        s += p.parts[i];
    }
    return s;
}

int copy_text(const std::string &s, char *out, size_t size) {
    if (!out || s.size() + 1 > size)
        return DOSERR_PATH_NOT_FOUND;
    memcpy(out, s.c_str(), s.size() + 1);
    return DOSERR_NONE;
}

// ---- find ----

void to_fcb(const char *name, char out[11]) {
    memset(out, ' ', 11);
    const char *p = name;
    int i = 0;
    while (*p && *p != '.' && i < 8) {
        if (*p == '*') {
            while (i < 8)
                out[i++] = '?';
        } else {
            out[i++] = (char)cs_oem_upper((unsigned char)*p);
        }
        p++;
    }
    while (*p && *p != '.')
        p++;
    if (*p == '.') {
        p++;
        for (int j = 0; *p && j < 3; p++) {
            if (*p == '*') {
                while (j < 3)
                    out[8 + j++] = '?';
                break;
            }
            out[8 + j++] = (char)cs_oem_upper((unsigned char)*p);
        }
    }
}

bool fcb_match(const char pattern[11], const char *name) {
    char n[11];
    to_fcb(name, n);
    for (int i = 0; i < 11; i++)
        if (pattern[i] != '?' && pattern[i] != n[i])
            return false;
    return true;
}

} // namespace

namespace {

uint8_t attributes_of(const struct stat &st) {
    if (S_ISDIR(st.st_mode))
        return DOS_ATTR_DIRECTORY;
    uint8_t a = DOS_ATTR_ARCHIVE;
    if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)))
        a |= DOS_ATTR_READONLY;
    return a;
}

// The next entry of a search after find->last.
int find_step(DOSFIND *find, bool first, bool wild) {
    DosPath p;
    std::string folder;
    int err = parse_path(find->folder, p);
    if (!err)
        err = walk(p.drive, p.parts, p.parts.size(), folder, nullptr);
    if (err)
        return DOSERR_PATH_NOT_FOUND;
    const FolderListing *listing = folder_listing(folder);
    if (!listing)
        return DOSERR_PATH_NOT_FOUND;
    const std::vector<DosEntry> &entries = listing->entries;
    std::string root = real(g_dos.drives[p.drive].folder);
    // The entries are in the order of their DOS names: the search goes on
    // after the last name answered.
    auto from = std::upper_bound(entries.begin(), entries.end(), find->last,
                                 [](const char *last, const DosEntry &e) { return strcmp(last, e.dos) < 0; });
    for (auto it = from; it != entries.end(); ++it) {
        const DosEntry &e = *it;
        if (!fcb_match(find->pattern, e.dos))
            continue;
        std::string path = join(folder, e.linux_name);
        struct stat st;
        if (stat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode) && !(find->search_attributes & DOS_ATTR_DIRECTORY))
            continue;
        struct stat lst;
        if (lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode) && !under(real(path), root))
            continue;
        snprintf(find->last, sizeof find->last, "%s", e.dos);
        snprintf(find->name, sizeof find->name, "%s", e.dos);
        find->attributes = attributes_of(st);
        dos_time_from_unix(st.st_mtime, &find->date, &find->time);
        find->size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : (uint32_t)st.st_size;
        return DOSERR_NONE;
    }
    if (first && !wild)
        return DOSERR_FILE_NOT_FOUND;
    return DOSERR_NO_MORE_FILES;
}

} // namespace

// ---- start-up and drives ----

int dos_init(void) {
    if (g_dos.ready)
        return DOSERR_NONE;
    g_dos.ready = true;
    // A write beyond the file size limit is reported as a full disk rather
    // than ending the program.
    signal(SIGXFSZ, SIG_IGN);
    for (DosDrive &d : g_dos.drives)
        d = DosDrive{false, "", {}};
    dos_map_drive(2, install_folder().c_str());
    dos_map_drive(25, "/");
    load_drive_map();
    g_dos.current = g_dos.drives[2].mapped ? 2 : 25;
    char cwd[PATH_MAX];
    DosPath here;
    if (getcwd(cwd, sizeof cwd) && linux_to_dos(cwd, here) == DOSERR_NONE) {
        g_dos.current = here.drive;
        g_dos.drives[here.drive].cwd = here.parts;
    } else if (!g_dos.drives[g_dos.current].mapped) {
        for (int d = 0; d < 26; d++)
            if (g_dos.drives[d].mapped) {
                g_dos.current = d;
                break;
            }
    }
    return DOSERR_NONE;
}

void dos_reset(void) {
    g_names = DosNames{};
    for (DosFile &f : g_dos.files) {
        if (f.used)
            close(f.fd);
        f = DosFile{};
    }
    for (DosDrive &d : g_dos.drives)
        d = DosDrive{false, "", {}};
    g_dos.ready = false;
}

int dos_map_drive(int drive, const char *folder) {
    if (drive < 0 || drive >= 26)
        return DOSERR_INVALID_DRIVE;
    DosDrive &d = g_dos.drives[drive];
    d.cwd.clear();
    if (!folder || !*folder) {
        d.mapped = false;
        d.folder.clear();
        return DOSERR_NONE;
    }
    d.folder = folder;
    while (d.folder.size() > 1 && d.folder.back() == '/')
        d.folder.pop_back();
    d.mapped = true;
    return DOSERR_NONE;
}

const char *dos_drive_folder(int drive) {
    dos_init();
    if (drive < 0 || drive >= 26 || !g_dos.drives[drive].mapped)
        return nullptr;
    return g_dos.drives[drive].folder.c_str();
}

// ---- current drive and directory ----

int dos_get_drive(void) {
    dos_init();
    return g_dos.current;
}

int dos_set_drive(int drive) {
    dos_init();
    if (drive < 0 || drive >= 26 || !g_dos.drives[drive].mapped)
        return DOSERR_INVALID_DRIVE;
    g_dos.current = drive;
    return DOSERR_NONE;
}

int dos_get_cwd(int drive, char *out, size_t size) {
    dos_init();
    int d = drive == 0 ? g_dos.current : drive - 1;
    if (d < 0 || d >= 26 || !g_dos.drives[d].mapped)
        return DOSERR_INVALID_DRIVE;
    std::string s;
    for (size_t i = 0; i < g_dos.drives[d].cwd.size(); i++) {
        if (i)
            s += '\\';
        s += g_dos.drives[d].cwd[i];
    }
    return copy_text(s, out, size);
}

int dos_chdir(const char *path) {
    dos_init();
    DosPath p;
    int err = parse_path(path, p);
    if (err)
        return err;
    std::string folder;
    std::vector<std::string> names;
    err = walk(p.drive, p.parts, p.parts.size(), folder, &names);
    if (err)
        return DOSERR_PATH_NOT_FOUND;
    size_t len = 0;
    for (const std::string &n : names)
        len += n.size() + 1;
    if (len >= DOS_MAXDIR)
        return DOSERR_PATH_NOT_FOUND;
    g_dos.drives[p.drive].cwd = names;
    return DOSERR_NONE;
}

int dos_mkdir(const char *path) {
    Resolved r;
    int err = resolve(path, false, r);
    if (err)
        return err;
    if (r.exists)
        return DOSERR_ACCESS_DENIED;
    if (mkdir(r.linux_path.c_str(), 0777) != 0)
        return dos_error_from_errno(errno);
    return DOSERR_NONE;
}

int dos_rmdir(const char *path) {
    Resolved r;
    int err = resolve(path, true, r);
    if (err)
        return err == DOSERR_FILE_NOT_FOUND ? DOSERR_PATH_NOT_FOUND : err;
    if (r.root)
        return DOSERR_ACCESS_DENIED;
    if (!is_folder(r.linux_path))
        return DOSERR_PATH_NOT_FOUND;
    // The current directory of a drive cannot be removed.
    const std::vector<std::string> &cwd = g_dos.drives[r.dos.drive].cwd;
    std::string folder;
    if (!cwd.empty() && walk(r.dos.drive, cwd, cwd.size(), folder, nullptr) == DOSERR_NONE &&
        real(folder) == real(r.linux_path))
        return DOSERR_CURRENT_DIRECTORY;
    if (rmdir(r.linux_path.c_str()) != 0)
        return errno == ENOTEMPTY || errno == EEXIST ? DOSERR_ACCESS_DENIED : dos_error_from_errno(errno);
    return DOSERR_NONE;
}

// ---- files by handle ----

int dos_open(const char *path, int mode, int *handle) {
    if (!handle)
        return DOSERR_INVALID_FUNCTION;
    *handle = 0;
    int access = mode & 7;
    if (access > DOS_OPEN_READWRITE)
        return DOSERR_INVALID_ACCESS;
    Resolved r;
    int err = resolve(path, true, r);
    if (err)
        return err;
    if (r.root || is_folder(r.file))
        return DOSERR_ACCESS_DENIED;
    static const int flags[] = {O_RDONLY, O_WRONLY, O_RDWR};
    int fd = open(r.file.c_str(), flags[access] | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return dos_error_from_errno(errno);
    if ((err = dos_share_take(fd, mode)) != DOSERR_NONE) {
        close(fd);
        return err;
    }
    return new_handle(fd, handle);
}

int dos_create(const char *path, int attributes, int *handle) {
    if (!handle)
        return DOSERR_INVALID_FUNCTION;
    *handle = 0;
    Resolved r;
    int err = resolve(path, false, r);
    if (err)
        return err;
    if (r.root || (r.exists && is_folder(r.file)))
        return DOSERR_ACCESS_DENIED;
    // The path opened holds no link at its end: a link made meanwhile is
    // refused rather than followed.
    mode_t perm = (attributes & DOS_ATTR_READONLY) ? 0444 : 0666;
    int fd = open(r.file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, perm);
    if (fd < 0)
        return dos_error_from_errno(errno);
    return new_handle(fd, handle);
}

int dos_read(int handle, void *buffer, uint32_t count, uint32_t *done) {
    if (done)
        *done = 0;
    int fd = fd_of(handle);
    if (fd < 0 || handle == DOS_STDOUT || handle == DOS_STDERR)
        return DOSERR_INVALID_HANDLE;
    if (count == 0)
        return DOSERR_NONE;
    if (!buffer)
        return DOSERR_INVALID_FUNCTION;
    ssize_t n;
    do
        n = read(fd, buffer, count);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return dos_error_from_errno(errno);
    if (done)
        *done = (uint32_t)n;
    return DOSERR_NONE;
}

int dos_write(int handle, const void *buffer, uint32_t count, uint32_t *done) {
    if (done)
        *done = 0;
    int fd = fd_of(handle);
    if (fd < 0 || handle == DOS_STDIN)
        return DOSERR_INVALID_HANDLE;
    if (count == 0) {
        off_t pos = lseek(fd, 0, SEEK_CUR);
        if (pos >= 0 && ftruncate(fd, pos) != 0)
            return dos_error_from_errno(errno);
        return DOSERR_NONE;
    }
    if (!buffer)
        return DOSERR_INVALID_FUNCTION;
    if (dos_fault(DOS_FAULT_WRITE))
        return DOSERR_GENERAL_FAILURE;
    const char *p = (const char *)buffer;
    uint32_t written = 0;
    while (written < count) {
        ssize_t n = write(fd, p + written, count - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            int e = n < 0 ? errno : ENOSPC;
            if (e == ENOSPC || e == EFBIG || e == EDQUOT) {
                if (written == 0)
                    return DOSERR_DISK_FULL;
                break; // what fits is written; the count tells the rest
            }
            if (done)
                *done = written;
            return dos_error_from_errno(e);
        }
        written += (uint32_t)n;
    }
    if (done)
        *done = written;
    return DOSERR_NONE;
}

int dos_seek(int handle, int32_t offset, int origin, uint32_t *position) {
    int fd = fd_of(handle);
    if (fd < 0)
        return DOSERR_INVALID_HANDLE;
    off_t off;
    int whence;
    switch (origin) {
    case DOS_SEEK_SET:
        off = (off_t)(uint32_t)offset;
        whence = SEEK_SET;
        break;
    case DOS_SEEK_CUR:
        off = offset;
        whence = SEEK_CUR;
        break;
    case DOS_SEEK_END:
        off = offset;
        whence = SEEK_END;
        break;
    default:
        return DOSERR_INVALID_FUNCTION;
    }
    off_t pos = lseek(fd, off, whence);
    if (pos < 0)
        return dos_error_from_errno(errno);
    if (pos > (off_t)0xFFFFFFFF)
        return DOSERR_INVALID_FUNCTION;
    if (position)
        *position = (uint32_t)pos;
    return DOSERR_NONE;
}

int dos_close(int handle) {
    if (handle == DOS_STDIN || handle == DOS_STDOUT || handle == DOS_STDERR)
        return DOSERR_NONE;
    DosFile *f = slot(handle);
    if (!f)
        return DOSERR_INVALID_HANDLE;
    int fd = f->fd;
    *f = DosFile{};
    if (close(fd) != 0 && errno != EINTR)
        return dos_error_from_errno(errno);
    return DOSERR_NONE;
}

int dos_get_file_time(int handle, uint16_t *date, uint16_t *time) {
    int fd = fd_of(handle);
    struct stat st;
    if (fd < 0)
        return DOSERR_INVALID_HANDLE;
    if (fstat(fd, &st) != 0)
        return dos_error_from_errno(errno);
    uint16_t d, t;
    dos_time_from_unix(st.st_mtime, &d, &t);
    if (date)
        *date = d;
    if (time)
        *time = t;
    return DOSERR_NONE;
}

int dos_set_file_time(int handle, uint16_t date, uint16_t time) {
    int fd = fd_of(handle);
    if (fd < 0)
        return DOSERR_INVALID_HANDLE;
    struct timespec ts[2];
    ts[0].tv_sec = 0;
    ts[0].tv_nsec = UTIME_OMIT;
    ts[1].tv_sec = dos_time_to_unix(date, time);
    ts[1].tv_nsec = 0;
    if (futimens(fd, ts) != 0)
        return dos_error_from_errno(errno);
    return DOSERR_NONE;
}

// ---- files by name ----

int dos_delete(const char *path) {
    Resolved r;
    int err = resolve(path, true, r);
    if (err)
        return err;
    if (r.root)
        return DOSERR_ACCESS_DENIED;
    struct stat st;
    if (lstat(r.linux_path.c_str(), &st) != 0)
        return dos_error_from_errno(errno);
    if (S_ISDIR(st.st_mode) || (!S_ISLNK(st.st_mode) && (attributes_of(st) & DOS_ATTR_READONLY)))
        return DOSERR_ACCESS_DENIED;
    if (unlink(r.linux_path.c_str()) != 0)
        return dos_error_from_errno(errno);
    return DOSERR_NONE;
}

int dos_rename(const char *from, const char *to) {
    Resolved a, b;
    int err = resolve(from, true, a);
    if (err)
        return err;
    err = resolve(to, false, b);
    if (err)
        return err;
    if (a.dos.drive != b.dos.drive)
        return DOSERR_NOT_SAME_DEVICE;
    if (a.root || b.root || b.exists)
        return DOSERR_ACCESS_DENIED;
    if (dos_fault(DOS_FAULT_RENAME))
        return DOSERR_GENERAL_FAILURE;
    if (renameat2(AT_FDCWD, a.linux_path.c_str(), AT_FDCWD, b.linux_path.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS)
            return dos_error_from_errno(errno);
        if (rename(a.linux_path.c_str(), b.linux_path.c_str()) != 0)
            return dos_error_from_errno(errno);
    }
    return DOSERR_NONE;
}

int dos_get_attributes(const char *path, uint8_t *attributes) {
    Resolved r;
    int err = resolve(path, true, r);
    if (err)
        return err;
    struct stat st;
    if (stat(r.linux_path.c_str(), &st) != 0)
        return dos_error_from_errno(errno);
    if (attributes)
        *attributes = attributes_of(st);
    return DOSERR_NONE;
}

int dos_set_attributes(const char *path, uint8_t attributes) {
    Resolved r;
    int err = resolve(path, true, r);
    if (err)
        return err;
    struct stat st;
    if (stat(r.linux_path.c_str(), &st) != 0)
        return dos_error_from_errno(errno);
    if (S_ISDIR(st.st_mode) || (attributes & (DOS_ATTR_DIRECTORY | DOS_ATTR_VOLUME)))
        return DOSERR_ACCESS_DENIED;
    mode_t mode = st.st_mode & 07777;
    if (attributes & DOS_ATTR_READONLY)
        mode &= ~(mode_t)(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    if (chmod(r.linux_path.c_str(), mode) != 0)
        return dos_error_from_errno(errno);
    return DOSERR_NONE;
}

int dos_free_space(int drive, DOSDISKFREE *out) {
    dos_init();
    int d = drive == 0 ? g_dos.current : drive - 1;
    if (d < 0 || d >= 26 || !g_dos.drives[d].mapped || !out)
        return DOSERR_INVALID_DRIVE;
    struct statvfs vfs;
    if (statvfs(g_dos.drives[d].folder.c_str(), &vfs) != 0)
        return dos_error_from_errno(errno);
    out->total_bytes = (uint64_t)vfs.f_blocks * vfs.f_frsize;
    out->free_bytes = (uint64_t)vfs.f_bavail * vfs.f_frsize;
    out->bytes_per_sector = 512;
    uint32_t spc = 1;
    while (spc < 128 && out->total_bytes / (512ull * spc) > 65535)
        spc *= 2;
    uint64_t cluster = 512ull * spc;
    out->sectors_per_cluster = (uint16_t)spc;
    out->total_clusters = (uint16_t)std::min<uint64_t>(out->total_bytes / cluster, 65535);
    out->free_clusters = (uint16_t)std::min<uint64_t>(out->free_bytes / cluster, 65535);
    return DOSERR_NONE;
}

// ---- find first and next ----

int dos_find_first(const char *spec, int attributes, DOSFIND *find) {
    if (!find)
        return DOSERR_INVALID_FUNCTION;
    dos_init();
    memset(find, 0, sizeof *find);
    DosPath p;
    int err = parse_path(spec, p);
    if (err)
        return err;
    if (p.parts.empty())
        return DOSERR_NO_MORE_FILES;
    std::string pattern = p.parts.back();
    p.parts.pop_back();
    std::string folder;
    std::vector<std::string> names;
    err = walk(p.drive, p.parts, p.parts.size(), folder, &names);
    if (err)
        return DOSERR_PATH_NOT_FOUND;
    p.parts = names;
    if (copy_text(dos_text(p), find->folder, sizeof find->folder) != DOSERR_NONE)
        return DOSERR_PATH_NOT_FOUND;
    to_fcb(pattern.c_str(), find->pattern);
    find->search_attributes = (uint8_t)attributes;
    bool wild = pattern.find_first_of("*?") != std::string::npos;
    return find_step(find, true, wild);
}

int dos_find_next(DOSFIND *find) {
    if (!find || !find->folder[0])
        return DOSERR_NO_MORE_FILES;
    dos_init();
    return find_step(find, false, true);
}

int dos_match_name(const char *pattern, const char *name) {
    char fcb[11];
    to_fcb(pattern, fcb);
    return fcb_match(fcb, name);
}

// ---- paths between the worlds ----

int dos_to_linux(const char *path, int must_exist, char *out, size_t size) {
    Resolved r;
    int err = resolve(path, must_exist != 0, r);
    if (err)
        return err;
    if (!out || r.linux_path.size() + 1 > size)
        return DOSERR_PATH_NOT_FOUND;
    memcpy(out, r.linux_path.c_str(), r.linux_path.size() + 1);
    return DOSERR_NONE;
}

int dos_from_linux(const char *linux_path, char *out, size_t size) {
    dos_init();
    if (!linux_path || !*linux_path)
        return DOSERR_PATH_NOT_FOUND;
    std::string path = linux_path;
    if (path[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd))
            return DOSERR_PATH_NOT_FOUND;
        path = join(cwd, path);
    }
    DosPath p;
    int err = linux_to_dos(path, p);
    if (err)
        return err;
    return copy_text(dos_text(p), out, size);
}

int dos_full_path(const char *path, char *out, size_t size) {
    dos_init();
    DosPath p;
    int err = parse_path(path, p);
    if (err)
        return err;
    for (std::string &s : p.parts)
        s = upper(s);
    return copy_text(dos_text(p), out, size);
}

// ---- date and time ----

void dos_time_from_unix(time_t t, uint16_t *date, uint16_t *time) {
    struct tm tm;
    uint16_t d = (0 << 9) | (1 << 5) | 1, w = 0;
    if (localtime_r(&t, &tm)) {
        int year = tm.tm_year + 1900;
        if (year < 1980) {
            d = (0 << 9) | (1 << 5) | 1;
            w = 0;
        } else if (year > 2107) {
            d = (uint16_t)((127 << 9) | (12 << 5) | 31);
            w = (uint16_t)((23 << 11) | (59 << 5) | 29);
        } else {
            d = (uint16_t)(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
            w = (uint16_t)((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
        }
    }
    if (date)
        *date = d;
    if (time)
        *time = w;
}

time_t dos_time_to_unix(uint16_t date, uint16_t time) {
    struct tm tm = {};
    tm.tm_year = (date >> 9) + 80;
    tm.tm_mon = ((date >> 5) & 15) - 1;
    tm.tm_mday = date & 31;
    tm.tm_hour = time >> 11;
    tm.tm_min = (time >> 5) & 63;
    tm.tm_sec = (time & 31) * 2;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

int dos_error_from_errno(int error) {
    switch (error) {
    case 0:
        return DOSERR_NONE;
    case ENOENT:
        return DOSERR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return DOSERR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
        return DOSERR_TOO_MANY_FILES;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case ETXTBSY:
        return DOSERR_ACCESS_DENIED;
    case EBADF:
        return DOSERR_INVALID_HANDLE;
    case ENOMEM:
        return DOSERR_NO_MEMORY;
    case EINVAL:
        return DOSERR_INVALID_ACCESS;
    case EBUSY:
        return DOSERR_CURRENT_DIRECTORY;
    case EXDEV:
        return DOSERR_NOT_SAME_DEVICE;
    case EROFS:
        return DOSERR_WRITE_PROTECT;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return DOSERR_DISK_FULL;
    default:
        return DOSERR_GENERAL_FAILURE;
    }
}

int dos_handle_fd(int handle) {
    return handle >= DOS_FIRST_HANDLE ? fd_of(handle) : -1;
}

int dos_handle_adopt(int fd, int *handle) {
    return new_handle(fd, handle);
}
