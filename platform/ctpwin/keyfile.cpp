// Keyed files on SQLite: a data file holds numbered fixed-length records,
// an index file maps keys (compared byte by byte) to record positions.
#include "ctpwin/keyfile.h"

#include "ctpwin/ctpwin.h"
#include "dos/dos.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

// Only the statements that suit the kind are prepared: find for an index file, read and next for a
// data file. The others stay null, and the calls below take a null statement as the wrong kind of
// file.
struct CtpKeyFile {
    sqlite3 *db = nullptr;
    int16_t kind = 0;
    uint16_t key_length = 0;
    uint16_t record_length = 0;
    sqlite3_stmt *find = nullptr;
    sqlite3_stmt *read = nullptr;
    sqlite3_stmt *next = nullptr;
};

struct CtpPairBuilder {
    std::string data_path, index_path, data_tmp, index_tmp;
    sqlite3 *data = nullptr;
    sqlite3 *index = nullptr;
    uint16_t key_length = 0, record_length = 0;
    sqlite3_stmt *add_record = nullptr;
    sqlite3_stmt *add_key = nullptr;
    // Positions start at 1 because 0 means an absent key or the end of the records.
    int32_t next_pos = 1;
};

namespace {

// A URI of a host path for read-only, lock-free opening.
std::string file_uri(const std::string &path, bool readonly) {
    std::string uri = "file:";
    for (unsigned char c : path) {
        // In a URI '?' would start the parameters, '#' the fragment and '%' an escape, so these
        // are written in hex, as are spaces, control characters and bytes from 0x7F up: "a b"
        // becomes "a%20b".
        if (c == '%' || c == '?' || c == '#' || c < 0x21 || c >= 0x7F) {
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02X", c);
            uri += hex;
        } else {
            uri += (char)c;
        }
    }
    // With immutable SQLite takes no locks and looks for no journal, which lets a file in a
    // read-only folder open. It relies on nobody changing the file meanwhile. In the other case
    // mode=rw does not create a missing file.
    uri += readonly ? "?mode=ro&immutable=1" : "?mode=rw";
    return uri;
}

bool exec(sqlite3 *db, const char *sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Answers false when the table or the named row is missing. SQLite reads a file's content only
// when it is first used, so a file that is no database usually opens and is found out here.
bool info(sqlite3 *db, const char *name, int64_t *value) {
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT value FROM ctp_info WHERE name = ?", -1, &st, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
    bool ok = sqlite3_step(st) == SQLITE_ROW;
    if (ok)
        *value = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return ok;
}

sqlite3 *create_file(const std::string &path, int kind, uint16_t key_length, uint16_t record_length) {
    // A file left by an interrupted build would make CREATE TABLE fail.
    unlink(path.c_str());
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // SQLite usually gives a handle even when opening fails, and it has to be closed too.
        sqlite3_close(db);
        return nullptr;
    }
    char sql[512];
    // The closing BEGIN leaves a transaction open for the whole build, so that the added rows are
    // not committed one by one; ctp_build_finish commits it. The journal mode is set before it, as
    // SQLite cannot change that inside a transaction.
    snprintf(sql, sizeof sql,
             "PRAGMA journal_mode=DELETE;"
             "CREATE TABLE ctp_info(name TEXT PRIMARY KEY, value INTEGER NOT NULL);"
             "INSERT INTO ctp_info VALUES('kind', %d), ('key_length', %u), ('record_length', %u);"
             "%s BEGIN;",
             kind, key_length, record_length,
             kind == CTP_KIND_DATA
                 ? "CREATE TABLE ctp_record(pos INTEGER PRIMARY KEY, data BLOB NOT NULL);"
                 : "CREATE TABLE ctp_key(key BLOB PRIMARY KEY, pos INTEGER NOT NULL) WITHOUT ROWID;");
    if (!exec(db, sql)) {
        sqlite3_close(db);
        unlink(path.c_str());
        return nullptr;
    }
    return db;
}

} // namespace

extern "C" {

void ctp_host_path(const char *path, char *out, unsigned size) {
    if (!size)
        return;
    // A DOS path (a drive letter or backslashes) goes through the drive map.
    if (path && ((path[0] && path[1] == ':') || strchr(path, '\\'))) {
        // When the drive map does not resolve the path, it is copied below with its backslashes
        // turned into slashes.
        if (dos_to_linux(path, 0, out, size) == DOSERR_NONE)
            return;
    }
    unsigned n = 0;
    // The copy stops one byte short of size to leave room for the ending zero, so a long path is
    // cut. A null path gives an empty one.
    for (const char *p = path ? path : ""; *p && n + 1 < size; p++)
        out[n++] = *p == '\\' ? '/' : *p;
    out[n] = 0;
}

int16_t ctp_kf_open(const char *path, int writable, CtpKeyFile **out) {
    *out = nullptr;
    char host[1024];
    ctp_host_path(path, host, sizeof host);
    if (access(host, R_OK) != 0)
        return CTP_ERR_OPEN;
    auto *f = new CtpKeyFile;
    std::string uri = file_uri(host, !writable);
    int flags = (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_URI;
    if (sqlite3_open_v2(uri.c_str(), &f->db, flags, nullptr) != SQLITE_OK) {
        ctp_kf_close(f);
        return CTP_ERR_OPEN;
    }
    int64_t kind = 0, key_length = 0, record_length = 0;
    // These limits make the casts to 16 bits below lossless, also for the int16_t lengths that
    // CtpKeyOffset and CtpRecordLength answer. They also ensure that each record has room for its
    // key.
    if (!info(f->db, "kind", &kind) || !info(f->db, "key_length", &key_length) ||
        !info(f->db, "record_length", &record_length) || (kind != CTP_KIND_DATA && kind != CTP_KIND_INDEX) ||
        key_length <= 0 || key_length > 1024 || record_length < key_length || record_length > 16384) {
        ctp_kf_close(f);
        return CTP_ERR_NOT_KEYED;
    }
    f->kind = (int16_t)kind;
    f->key_length = (uint16_t)key_length;
    f->record_length = (uint16_t)record_length;
    bool ok;
    if (f->kind == CTP_KIND_INDEX)
        ok = sqlite3_prepare_v2(f->db, "SELECT pos FROM ctp_key WHERE key = ?", -1, &f->find, nullptr) ==
             SQLITE_OK;
    else
        ok = sqlite3_prepare_v2(f->db, "SELECT data FROM ctp_record WHERE pos = ?", -1, &f->read, nullptr) ==
                 SQLITE_OK &&
             sqlite3_prepare_v2(f->db, "SELECT pos FROM ctp_record WHERE pos > ? ORDER BY pos LIMIT 1", -1,
                                &f->next, nullptr) == SQLITE_OK;
    if (!ok) {
        ctp_kf_close(f);
        return CTP_ERR_NOT_KEYED;
    }
    *out = f;
    return CTP_OK;
}

// Also takes a half-opened file from ctp_kf_open, as SQLite accepts null statements and handles
// here. The statements go first: sqlite3_close refuses to close a database that still has some.
void ctp_kf_close(CtpKeyFile *f) {
    if (!f)
        return;
    sqlite3_finalize(f->find);
    sqlite3_finalize(f->read);
    sqlite3_finalize(f->next);
    sqlite3_close(f->db);
    delete f;
}

int16_t ctp_kf_kind(const CtpKeyFile *f) {
    return f ? f->kind : 0;
}
uint16_t ctp_kf_key_length(const CtpKeyFile *f) {
    return f ? f->key_length : 0;
}
uint16_t ctp_kf_record_length(const CtpKeyFile *f) {
    return f ? f->record_length : 0;
}

int32_t ctp_kf_find(CtpKeyFile *f, const uint8_t *key) {
    if (!f || !f->find)
        return 0;
    sqlite3_reset(f->find);
    // Exactly key_length bytes are read from the key, so the caller has to pad a shorter one, as
    // CtpFindKey does.
    sqlite3_bind_blob(f->find, 1, key, f->key_length, SQLITE_TRANSIENT);
    int32_t pos = 0;
    if (sqlite3_step(f->find) == SQLITE_ROW) {
        // A position outside those a record can have is no position.
        int64_t v = sqlite3_column_int64(f->find, 0);
        if (v > 0 && v <= INT32_MAX)
            pos = (int32_t)v;
    }
    // Resetting at once ends the read, so that a file opened for writing keeps no lock between
    // calls.
    sqlite3_reset(f->find);
    return pos;
}

int16_t ctp_kf_read(CtpKeyFile *f, int32_t position, uint8_t *buffer) {
    if (!f || !f->read || position <= 0)
        return CTP_ERR_READ;
    sqlite3_reset(f->read);
    sqlite3_bind_int64(f->read, 1, position);
    int16_t r = CTP_ERR_READ;
    if (sqlite3_step(f->read) == SQLITE_ROW) {
        const void *data = sqlite3_column_blob(f->read, 0);
        int n = sqlite3_column_bytes(f->read, 0);
        // The buffer gets exactly record_length bytes whatever the file holds. With a length of
        // 24, a stored record of 10 bytes is followed by 14 zeros and one of 30 is cut to 24. The
        // copy is made before the reset, which ends the life of SQLite's pointer.
        memset(buffer, 0, f->record_length);
        if (n > f->record_length)
            n = f->record_length;
        if (n > 0)
            memcpy(buffer, data, (size_t)n);
        r = CTP_OK;
    }
    sqlite3_reset(f->read);
    return r;
}

int32_t ctp_kf_next(CtpKeyFile *f, int32_t after) {
    if (!f || !f->next)
        return 0;
    sqlite3_reset(f->next);
    // Asking for the next higher position, rather than adding one, lets the walk step over gaps:
    // with records 1, 2 and 5, after 2 comes 5.
    sqlite3_bind_int64(f->next, 1, after);
    int32_t pos = 0;
    if (sqlite3_step(f->next) == SQLITE_ROW && sqlite3_column_type(f->next, 0) == SQLITE_INTEGER) {
        // A damaged file can answer a position that is not past the one
        // asked for (or one that no position holds): that ends the records,
        // so that a walk from one record to the next always ends.
        int64_t v = sqlite3_column_int64(f->next, 0);
        if (v > after && v <= INT32_MAX)
            pos = (int32_t)v;
    }
    sqlite3_reset(f->next);
    return pos;
}

int32_t ctp_kf_count(CtpKeyFile *f) {
    if (!f)
        return 0;
    sqlite3_stmt *st = nullptr;
    const char *sql =
        f->kind == CTP_KIND_DATA ? "SELECT count(*) FROM ctp_record" : "SELECT count(*) FROM ctp_key";
    int32_t n = 0;
    if (sqlite3_prepare_v2(f->db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = (int32_t)sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return n;
}

int16_t ctp_build_begin(const char *data_path, const char *index_path, uint16_t key_length,
                        uint16_t record_length, CtpPairBuilder **out) {
    *out = nullptr;
    // A record must be longer than its key, since a translation needs at least its ending zero.
    // This is stricter than ctp_kf_open, which accepts equal lengths.
    if (key_length == 0 || key_length > 1024 || record_length <= key_length || record_length > 16384)
        return CTP_ERR_NOT_KEYED;
    auto *b = new CtpPairBuilder;
    char host[1024];
    ctp_host_path(data_path, host, sizeof host);
    b->data_path = host;
    ctp_host_path(index_path, host, sizeof host);
    b->index_path = host;
    b->data_tmp = b->data_path + ".tmp";
    b->index_tmp = b->index_path + ".tmp";
    b->key_length = key_length;
    b->record_length = record_length;
    b->data = create_file(b->data_tmp, CTP_KIND_DATA, key_length, record_length);
    // The index file is only created once the data file exists, so a null index below stands for a
    // failure of either.
    b->index = b->data ? create_file(b->index_tmp, CTP_KIND_INDEX, key_length, record_length) : nullptr;
    if (!b->index ||
        sqlite3_prepare_v2(b->data, "INSERT INTO ctp_record VALUES(?, ?)", -1, &b->add_record, nullptr) !=
            SQLITE_OK ||
        sqlite3_prepare_v2(b->index, "INSERT INTO ctp_key VALUES(?, ?)", -1, &b->add_key, nullptr) !=
            SQLITE_OK) {
        ctp_build_abort(b);
        return CTP_ERR_OPEN;
    }
    *out = b;
    return CTP_OK;
}

int16_t ctp_build_add(CtpPairBuilder *b, const uint8_t *key, uint16_t key_bytes, const char *translation) {
    size_t tlen = strlen(translation);
    // The one extra byte is the ending zero. With a key length of 8 and records of 24, a
    // translation of 15 characters just fits and one of 16 is refused.
    if (b->key_length + tlen + 1 > b->record_length)
        return 2;
    std::vector<uint8_t> record(b->record_length, 0);
    // Longer keys are cut, so two keys that agree in their first key_length bytes count as
    // duplicates.
    memcpy(record.data(), key, key_bytes < b->key_length ? key_bytes : b->key_length);
    memcpy(record.data() + b->key_length, translation, tlen);
    // The key goes in before the record because the index's primary key is what detects a
    // duplicate. A refused key writes no record and does not use up next_pos, so the positions
    // stay without gaps.
    sqlite3_reset(b->add_key);
    sqlite3_bind_blob(b->add_key, 1, record.data(), b->key_length, SQLITE_TRANSIENT);
    sqlite3_bind_int64(b->add_key, 2, b->next_pos);
    int rc = sqlite3_step(b->add_key);
    sqlite3_reset(b->add_key);
    if (rc == SQLITE_CONSTRAINT)
        return 1;
    if (rc != SQLITE_DONE)
        return CTP_ERR_OPEN;
    sqlite3_reset(b->add_record);
    sqlite3_bind_int64(b->add_record, 1, b->next_pos);
    sqlite3_bind_blob(b->add_record, 2, record.data(), (int)record.size(), SQLITE_TRANSIENT);
    rc = sqlite3_step(b->add_record);
    sqlite3_reset(b->add_record);
    if (rc != SQLITE_DONE)
        return CTP_ERR_OPEN;
    b->next_pos++;
    return CTP_OK;
}

// The builder is freed whether this succeeds or fails, so the caller must not abort it afterwards.
int16_t ctp_build_finish(CtpPairBuilder *b) {
    bool ok = exec(b->data, "COMMIT") && exec(b->index, "COMMIT");
    sqlite3_finalize(b->add_record);
    sqlite3_finalize(b->add_key);
    // Cleared because ctp_build_abort, called below on failure, would otherwise finalise them
    // again; the same holds for the two databases.
    b->add_record = b->add_key = nullptr;
    // The close stands before "&& ok" so that it runs even after an earlier failure.
    ok = sqlite3_close(b->data) == SQLITE_OK && ok;
    ok = sqlite3_close(b->index) == SQLITE_OK && ok;
    b->data = b->index = nullptr;
    // The files get their real names only after both are committed and closed. Each temporary file
    // lies beside its target, so the rename normally stays within one file system.
    if (ok)
        ok = rename(b->data_tmp.c_str(), b->data_path.c_str()) == 0 &&
             rename(b->index_tmp.c_str(), b->index_path.c_str()) == 0;
    if (!ok) {
        ctp_build_abort(b);
        return CTP_ERR_OPEN;
    }
    delete b;
    return CTP_OK;
}

// Also takes a builder that ctp_build_begin set up only in part. Closing a database rolls back its
// open transaction, and only the temporary names are removed.
void ctp_build_abort(CtpPairBuilder *b) {
    if (!b)
        return;
    sqlite3_finalize(b->add_record);
    sqlite3_finalize(b->add_key);
    sqlite3_close(b->data);
    sqlite3_close(b->index);
    unlink(b->data_tmp.c_str());
    unlink(b->index_tmp.c_str());
    delete b;
}

} // extern "C"
