// Building a table and its memo file beside the ones they replace.
#include "tablewrite.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

#define TW_MAXFIELDS 128             // fields of a table
#define TW_BLOCK DBF_DEFBLOCK        // memo block size
#define TW_RECBUF (1024 * 1024)      // bytes of records gathered before a write
#define TW_MEMOBUF (2048 * TW_BLOCK) // bytes of memo blocks gathered before a write

// One file being built: its descriptor, the temporary name it has while it
// is not in place ("" for a file without a name), and its target.
struct TWFILE {
    int fd = -1;
    std::string temp;
    std::string target;
    mode_t mode = 0; // the permissions it gets: those of the file it replaces
};

// The table being built. Records and memo blocks gather in buffers of fixed
// size, so that memory does not grow with the import file.
struct TBLWRITER {
    bool active = false;
    int error = 0; // errno of the first failure, sticky
    TWFILE table;
    TWFILE memo;
    bool has_memo = false;
    std::string folder;
    DBFHEADER header = {};
    uint32_t hdrlen = 0;
    uint32_t reclen = 1;
    uint32_t offsets[TW_MAXFIELDS] = {};
    uint32_t nrecs = 0;
    std::vector<char> records; // whole records, written when full
    size_t rfill = 0;
    std::vector<uint8_t> blocks; // memo blocks from block bfirst on
    size_t bfill = 0;            // bytes used in blocks
    uint32_t bfirst = 0;
    uint32_t memo_bytes = 0; // bytes of the memo being written
};

TBLWRITER tw;

// Writes every byte or records why not. A write that stops short is a full
// disk: the file-size limit of the process counts as one.
bool write_all(int fd, const void *data, size_t count) {
    if (tw.error != 0)
        return false;
    const char *p = static_cast<const char *>(data);
    while (count > 0) {
        ssize_t n = write(fd, p, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            tw.error = n == 0 || errno == EFBIG ? ENOSPC : errno;
            return false;
        }
        p += n;
        count -= size_t(n);
    }
    return true;
}

bool pwrite_all(int fd, const void *data, size_t count, off_t at) {
    if (tw.error != 0)
        return false;
    const char *p = static_cast<const char *>(data);
    while (count > 0) {
        ssize_t n = pwrite(fd, p, count, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            tw.error = n == 0 || errno == EFBIG ? ENOSPC : errno;
            return false;
        }
        p += n;
        at += n;
        count -= size_t(n);
    }
    return true;
}

std::string folder_of(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name in the folder that no file has yet (for the link step and for file
// systems without nameless files).
std::string temp_name(const std::string &folder) {
    static unsigned serial = 0;
    char name[64];
    for (int tries = 0; tries < 100; ++tries) {
        snprintf(name, sizeof name, "/.rcv%05x%04x.tmp", unsigned(getpid()) & 0xFFFFF,
                 (serial++ + unsigned(time(nullptr))) & 0xFFFF);
        std::string path = folder + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 && errno == ENOENT)
            return path;
    }
    return folder + "/.rcv.tmp";
}

// Opens a file without a name in the folder, or one under a temporary name
// where the file system has no such files.
int open_file(TWFILE *f, const std::string &folder, const std::string &target) {
    f->target = target;
    f->temp.clear();
    struct stat st;
    f->mode = stat(target.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    // A nameless file gets its name through /proc at the end; without /proc
    // the file is made under a temporary name at once.
    f->fd =
        access("/proc/self/fd", F_OK) == 0 ? open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666) : -1;
    if (f->fd < 0) {
        struct stat fst;
        if (stat(folder.c_str(), &fst) != 0)
            return errno;
        if (!S_ISDIR(fst.st_mode))
            return ENOTDIR;
        f->temp = temp_name(folder);
        f->fd = open(f->temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (f->fd < 0)
            f->temp.clear();
    }
    if (f->fd < 0)
        return errno;
    if (f->mode != 0)
        fchmod(f->fd, f->mode);
    return 0;
}

void close_file(TWFILE *f, bool remove) {
    if (f->fd >= 0)
        close(f->fd);
    f->fd = -1;
    if (remove && !f->temp.empty())
        unlink(f->temp.c_str());
    f->temp.clear();
}

bool flush_records() {
    bool ok = tw.rfill == 0 || write_all(tw.table.fd, tw.records.data(), tw.rfill);
    tw.rfill = 0;
    return ok;
}

// Writes the whole blocks gathered so far; a memo in progress keeps its
// partial block.
bool flush_blocks(bool all) {
    size_t whole = all ? tw.bfill : tw.bfill / TW_BLOCK * TW_BLOCK;
    if (whole == 0)
        return true;
    bool ok = pwrite_all(tw.memo.fd, tw.blocks.data(), whole, off_t(tw.bfirst) * TW_BLOCK);
    size_t rest = tw.bfill - whole;
    memmove(tw.blocks.data(), tw.blocks.data() + whole, rest);
    tw.bfirst += uint32_t(whole / TW_BLOCK);
    tw.bfill = rest;
    return ok;
}

// Gives the link step a name: a nameless file gets a temporary one.
int name_file(TWFILE *f) {
    if (!f->temp.empty())
        return 0;
    char proc[64];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", f->fd);
    std::string temp = temp_name(tw.folder);
    if (linkat(AT_FDCWD, proc, AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return errno;
    f->temp = temp;
    return 0;
}

// Removes the files that readers would take for the memo file of the
// target but are not the one just put in place: the same name in other
// cases, left by earlier runs or other programs. Where another table of
// the same name in other cases lies beside it, those may be its own memo
// files, and nothing is removed.
void remove_stale_memos(const std::string &table, const std::string &memo, bool keep) {
    std::string folder = folder_of(memo), name = name_of(memo), table_name = name_of(table);
    DIR *d = opendir(folder.c_str());
    if (d == nullptr)
        return;
    std::vector<std::string> stale;
    bool other_table = false;
    while (struct dirent *e = readdir(d)) {
        if (strcasecmp(e->d_name, table_name.c_str()) == 0 && table_name != e->d_name)
            other_table = true;
        if (strcasecmp(e->d_name, name.c_str()) == 0 && (!keep || name != e->d_name))
            stale.push_back(folder + "/" + e->d_name);
    }
    closedir(d);
    if (other_table)
        return;
    for (const std::string &s : stale)
        unlink(s.c_str());
}

} // namespace

bool tw_memo_path(const char *table, char *out, size_t size) {
    std::string path = table;
    size_t slash = path.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    size_t keep = dot != std::string::npos && dot > start ? dot : path.size();
    // The case of the extension, or of the name when it has none.
    size_t from = keep < path.size() ? keep + 1 : start;
    bool small = false, capital = false;
    for (size_t i = from; i < path.size(); ++i) {
        small = small || (path[i] >= 'a' && path[i] <= 'z');
        capital = capital || (path[i] >= 'A' && path[i] <= 'Z');
    }
    std::string memo = path.substr(0, keep) + (small && !capital ? ".dbt" : ".DBT");
    if (memo.size() + 1 > size)
        return false;
    memcpy(out, memo.c_str(), memo.size() + 1);
    return true;
}

int tw_begin(const char *target, const TWFIELD *fields, int nfields) {
    tw_discard();
    if (nfields < 0 || nfields > TW_MAXFIELDS)
        return EINVAL;
    std::string path = target;
    // A link keeps its place: the file it names is the one replaced.
    char real[4096];
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && realpath(path.c_str(), real) != nullptr)
        path = real;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return EISDIR;
    // A table that may not be written is not replaced either.
    if (access(path.c_str(), F_OK) == 0 && access(path.c_str(), W_OK) != 0)
        return EACCES;
    tw.folder = folder_of(path);
    tw.has_memo = false;
    for (int i = 0; i < nfields; ++i)
        tw.has_memo = tw.has_memo || fields[i].type == 'M';

    char memo_path[4096];
    if (!tw_memo_path(path.c_str(), memo_path, sizeof memo_path))
        return ENAMETOOLONG;
    int err = open_file(&tw.table, tw.folder, path);
    if (err == 0 && tw.has_memo) {
        err = open_file(&tw.memo, tw.folder, memo_path);
        if (err == 0 && tw.memo.mode == 0 && tw.table.mode != 0)
            fchmod(tw.memo.fd, tw.table.mode);
    } else {
        tw.memo.target = memo_path;
    }
    if (err != 0) {
        close_file(&tw.table, true);
        close_file(&tw.memo, true);
        return err;
    }
    tw.active = true;
    tw.error = 0;

    // Header and descriptors as the engine writes them; the counts follow
    // at the commit.
    std::vector<DBFFIELDDESC> descs(static_cast<size_t>(nfields));
    uint32_t offset = 1;
    for (int i = 0; i < nfields; ++i) {
        DBFFIELDDESC &d = descs[size_t(i)];
        memset(&d, 0, sizeof d);
        memcpy(d.name, fields[i].name, strnlen(fields[i].name, DBF_MAXNAME));
        d.type = fields[i].type;
        d.impwidth = fields[i].impwidth;
        d.length = fields[i].length;
        d.decimals = fields[i].decimals;
        tw.offsets[i] = offset;
        offset += d.length;
    }
    tw.reclen = offset;
    tw.hdrlen = DBF_HEADERSIZE + uint32_t(nfields) * DBF_DESCSIZE + 1;
    memset(&tw.header, 0, sizeof tw.header);
    tw.header.version = uint8_t(DBF_VER_DB3 | (tw.has_memo ? DBF_MEMOFLAG : 0));
    dbf_today(&tw.header.year, &tw.header.month, &tw.header.day);
    tw.header.hdrlen = uint16_t(tw.hdrlen);
    tw.header.reclen = uint16_t(tw.reclen);
    std::vector<uint8_t> head(tw.hdrlen);
    memcpy(head.data(), &tw.header, sizeof tw.header);
    if (nfields > 0)
        memcpy(head.data() + DBF_HEADERSIZE, descs.data(), size_t(nfields) * DBF_DESCSIZE);
    head[tw.hdrlen - 1] = DBF_DESCEND;
    write_all(tw.table.fd, head.data(), head.size());

    size_t per = TW_RECBUF / tw.reclen;
    tw.records.assign((per > 0 ? per : 1) * tw.reclen, ' ');
    tw.rfill = 0;
    tw.nrecs = 0;
    if (tw.has_memo) {
        // Block 0: the block size, big-endian; the next free block follows
        // at the commit.
        tw.blocks.assign(TW_MEMOBUF, 0);
        tw.blocks[6] = uint8_t(TW_BLOCK >> 8);
        tw.blocks[7] = uint8_t(TW_BLOCK & 0xFF);
        tw.bfirst = 0;
        tw.bfill = TW_BLOCK;
    }
    if (tw.error != 0) {
        err = tw.error;
        tw_discard();
        return err;
    }
    return 0;
}

bool tw_active(void) {
    return tw.active;
}

uint32_t tw_record_length(void) {
    return tw.reclen;
}

uint32_t tw_field_offset(int field) {
    return field >= 0 && field < TW_MAXFIELDS ? tw.offsets[field] : 0;
}

char *tw_record(void) {
    if (!tw.active || tw.error != 0)
        return nullptr;
    if (tw.rfill + tw.reclen > tw.records.size() && !flush_records())
        return nullptr;
    char *slot = tw.records.data() + tw.rfill;
    memset(slot, ' ', tw.reclen);
    tw.rfill += tw.reclen;
    ++tw.nrecs;
    return slot;
}

uint32_t tw_records(void) {
    return tw.nrecs;
}

void tw_memo_begin(void) {
    tw.memo_bytes = 0;
}

void tw_memo_put(const void *bytes, size_t count) {
    if (!tw.has_memo || tw.error != 0)
        return;
    const uint8_t *p = static_cast<const uint8_t *>(bytes);
    tw.memo_bytes += uint32_t(count);
    while (count > 0) {
        if (tw.bfill == tw.blocks.size() && !flush_blocks(false))
            return;
        size_t room = tw.blocks.size() - tw.bfill;
        size_t n = count < room ? count : room;
        memcpy(tw.blocks.data() + tw.bfill, p, n);
        tw.bfill += n;
        p += n;
        count -= n;
    }
}

uint32_t tw_memo_end(void) {
    if (!tw.has_memo || tw.memo_bytes == 0)
        return 0;
    // The memo began at the start of a block: where its bytes began.
    uint64_t end = uint64_t(tw.bfirst) * TW_BLOCK + tw.bfill;
    uint32_t first = uint32_t((end - tw.memo_bytes) / TW_BLOCK);
    // Two end bytes, as dBASE III writes them, then the rest of the block.
    static const uint8_t ends[2] = {DBF_MEMOEND, DBF_MEMOEND};
    tw_memo_put(ends, sizeof ends);
    size_t pad = (TW_BLOCK - tw.bfill % TW_BLOCK) % TW_BLOCK;
    static const uint8_t zeros[TW_BLOCK] = {};
    tw_memo_put(zeros, pad);
    tw.memo_bytes = 0;
    return first;
}

int tw_error(void) {
    return tw.error;
}

void tw_fail(int error) {
    if (tw.error == 0)
        tw.error = error != 0 ? error : EIO;
}

int tw_commit(void) {
    if (!tw.active)
        return EINVAL;
    flush_records();
    tw.header.nrecs = tw.nrecs;
    pwrite_all(tw.table.fd, &tw.header, sizeof tw.header, 0);
    if (tw.has_memo) {
        flush_blocks(true);
        uint32_t next = tw.bfirst;
        uint8_t w[4] = {uint8_t(next), uint8_t(next >> 8), uint8_t(next >> 16), uint8_t(next >> 24)};
        pwrite_all(tw.memo.fd, w, sizeof w, 0);
    }
    if (tw.error == 0 && fdatasync(tw.table.fd) != 0)
        tw.error = errno;
    if (tw.error == 0 && tw.has_memo && fdatasync(tw.memo.fd) != 0)
        tw.error = errno;
    if (tw.error == 0) {
        int err = name_file(&tw.table);
        if (err == 0 && tw.has_memo)
            err = name_file(&tw.memo);
        tw.error = err;
    }
    // The memo file first: until the table is renamed, the old table stays
    // whole in its place.
    if (tw.error == 0 && tw.has_memo && rename(tw.memo.temp.c_str(), tw.memo.target.c_str()) != 0)
        tw.error = errno;
    if (tw.error == 0 && rename(tw.table.temp.c_str(), tw.table.target.c_str()) != 0)
        tw.error = errno;
    int err = tw.error;
    if (err == 0) {
        tw.table.temp.clear();
        tw.memo.temp.clear();
        remove_stale_memos(tw.table.target, tw.memo.target, tw.has_memo);
        int dir = open(tw.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            fsync(dir);
            close(dir);
        }
    }
    tw_discard();
    return err;
}

void tw_discard(void) {
    close_file(&tw.table, true);
    close_file(&tw.memo, true);
    tw.records.clear();
    tw.records.shrink_to_fit();
    tw.blocks.clear();
    tw.blocks.shrink_to_fit();
    tw.active = false;
    tw.has_memo = false;
    tw.rfill = tw.bfill = 0;
    tw.nrecs = 0;
}
