// Database type 3: temporary keyed tables, one SQLite file per table. Rows
// are kept in the order of their first field (compared byte by byte) and,
// for equal keys, in the order they were added.
#include "drivers.h"

#include "dos/dos.h"

#include <sqlite3.h>

#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A row of rax_fields. Its position in the vector is the field number, and it is also the number
// in the column name: field 2 is column f2.
struct TempField {
    std::string name;
    uint16_t type;
    uint16_t length;
};

// An open table and its position. The pair of key and seq places the current row in the table's
// order, so the neighbouring rows can be found by a query without keeping a cursor open.
struct TempTable {
    sqlite3 *db = nullptr;
    std::vector<TempField> fields;
    bool writing = false;
    int64_t seq = 0;          // current row, 0 when none
    std::vector<uint8_t> key; // its key
    sqlite3_stmt *insert = nullptr;
    std::map<std::string, sqlite3_stmt *> statements; // prepared once per table
    // A forward scan in key order from the first row: stepping it is how
    // the next row is found while nothing else moved the table, and the row
    // it read serves RECGET.
    sqlite3_stmt *scan = nullptr;
    // The row held in the member row belongs to this seq. It may be used only while scan is set
    // and row_seq equals seq; otherwise the row is read again.
    int64_t row_seq = 0;
    std::vector<std::vector<uint8_t>> row;
};

// A prepared statement of the table, reset for a new use; null on failure.
sqlite3_stmt *statement(TempTable *t, const std::string &sql) {
    // The SQL text is the key of the cache, so one text has one statement and starting it again
    // ends its earlier use. Old bindings are cleared so that no earlier key can remain in a new
    // query.
    auto it = t->statements.find(sql);
    if (it != t->statements.end()) {
        sqlite3_reset(it->second);
        sqlite3_clear_bindings(it->second);
        return it->second;
    }
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(t->db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        return nullptr;
    t->statements[sql] = st;
    return st;
}

// Must run before sqlite3_close, which refuses to close a connection with unfinalized statements.
// The scan is one of these statements, so it must not be used or finalized separately afterwards.
void finalize_statements(TempTable *t) {
    for (auto &[sql, st] : t->statements)
        sqlite3_finalize(st);
    t->statements.clear();
}

// One byte vector per field, each created at the field's length. The table is not owned and must
// stay open while the type of a field is read through the buffer.
struct TempBuffer {
    TempTable *table;
    std::vector<std::vector<uint8_t>> values;
};

// Runs one or more statements separated by semicolons and stops at the first that fails. Result
// rows are ignored.
bool exec(sqlite3 *db, const std::string &sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Escapes a path so that SQLite does not take parts of it for URI syntax. "/tmp/a?b" becomes
// "file:/tmp/a%3Fb", and a percent sign becomes %25, so that decoding gives back the exact path.
std::string quoted_uri(const std::string &path) {
    std::string uri = "file:";
    for (unsigned char c : path) {
        if (c == '%' || c == '?' || c == '#' || c < 0x21 || c >= 0x7F) {
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02X", c);
            uri += hex;
        } else {
            uri += (char)c;
        }
    }
    return uri;
}

// Moves the table to a row chosen by a query whose result is (seq, f0).
int16_t move(TempTable *t, const char *sql, int64_t seq, const std::vector<uint8_t> *key, int16_t none) {
    // Any move by query ends the use of the scan, as the scan would otherwise continue from its
    // own place and not from the new row.
    t->scan = nullptr;
    t->row_seq = 0;
    sqlite3_stmt *st = statement(t, sql);
    if (!st)
        return RAX_CANNOT_OPEN;
    // Parameters are bound by name, so each query may use :seq, :key, both or neither. A name used
    // twice in the SQL is one parameter.
    int n = sqlite3_bind_parameter_count(st);
    for (int i = 1; i <= n; i++) {
        const char *pname = sqlite3_bind_parameter_name(st, i);
        if (pname && strcmp(pname, ":seq") == 0)
            sqlite3_bind_int64(st, i, seq);
        else if (pname && strcmp(pname, ":key") == 0 && key)
            sqlite3_bind_blob(st, i, key->data(), (int)key->size(), SQLITE_TRANSIENT);
    }
    // When no row is found, none is returned and seq and key stay as they were. A failed
    // RAX_RECNEXT at the end therefore leaves the last row current.
    int16_t r = none;
    if (sqlite3_step(st) == SQLITE_ROW) {
        t->seq = sqlite3_column_int64(st, 0);
        const uint8_t *k = (const uint8_t *)sqlite3_column_blob(st, 1);
        t->key.assign(k, k + sqlite3_column_bytes(st, 1));
        r = RAX_OK;
    }
    // The reset ends the read but keeps the bindings. The key was bound as a copy, so the caller's
    // vector may go away while the statement stays in the cache.
    sqlite3_reset(st);
    return r;
}

// Opens an existing table file and reads its field list. Only RAX_OPEN_NEW gives a table that
// accepts rows; other modes open it read-only. A file without the field table, or with no fields
// in it, is refused.
int16_t t_tblopen(uint16_t, uint16_t, const char *file, uint16_t, uint16_t, unsigned int mode, void **out) {
    std::string path = rax_host_path(file);
    if (access(path.c_str(), R_OK) != 0)
        return RAX_CANNOT_OPEN;
    auto *t = new TempTable;
    t->writing = mode == RAX_OPEN_NEW;
    int flags = SQLITE_OPEN_URI | (t->writing ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY);
    // The mode in the URI, like the flags, does not allow creating the file, so a missing table
    // cannot turn into an empty database.
    std::string uri = quoted_uri(path) + (t->writing ? "?mode=rw" : "?mode=ro");
    sqlite3_stmt *st = nullptr;
    if (sqlite3_open_v2(uri.c_str(), &t->db, flags, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(t->db, "SELECT name, type, length FROM rax_fields ORDER BY no", -1, &st,
                           nullptr) != SQLITE_OK) {
        // SQLite may hand out a connection even when the open fails, so it is closed here too;
        // closing a null one does nothing.
        sqlite3_close(t->db);
        delete t;
        return RAX_CANNOT_OPEN;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
        TempField f;
        const char *name = (const char *)sqlite3_column_text(st, 0);
        f.name = name ? name : "";
        f.type = (uint16_t)sqlite3_column_int(st, 1);
        f.length = (uint16_t)sqlite3_column_int(st, 2);
        t->fields.push_back(f);
    }
    sqlite3_finalize(st);
    if (t->fields.empty()) {
        sqlite3_close(t->db);
        delete t;
        return RAX_CANNOT_OPEN;
    }
    // A page cache that holds a large key table: sorting reads it back in key order.
    exec(t->db, "PRAGMA cache_size=-65536");
    // The read transaction stays open until the table is closed. The queries then see one state of
    // the file and need not take and release its lock each time.
    if (!t->writing)
        exec(t->db, "BEGIN");
    if (t->writing) {
        // For two fields this gives "INSERT INTO rax_rows(f0, f1) VALUES(?, ?)". The seq column is
        // left out, so SQLite assigns it, and later rows get higher numbers.
        std::string sql = "INSERT INTO rax_rows(";
        std::string values;
        for (size_t i = 0; i < t->fields.size(); i++) {
            sql += (i ? ", f" : "f") + std::to_string(i);
            values += i ? ", ?" : "?";
        }
        sql += ") VALUES(" + values + ")";
        // The sort that builds the key index at the close works in memory,
        // on worker threads where the library has them.
        if (!exec(t->db, "PRAGMA synchronous=OFF; PRAGMA temp_store=MEMORY; PRAGMA threads=4; BEGIN") ||
            sqlite3_prepare_v2(t->db, sql.c_str(), -1, &t->insert, nullptr) != SQLITE_OK) {
            sqlite3_close(t->db);
            delete t;
            return RAX_CANNOT_OPEN;
        }
    }
    *out = t;
    return RAX_OK;
}

int16_t t_tblclose(void *table) {
    auto *t = (TempTable *)table;
    // A table whose rows could not be committed stays open, as the caller
    // keeps its handle after a failed close; once the failed transaction has
    // been rolled back, the next close ends it.
    // The index holds every field, so that reading in key order needs no
    // look-up of the rows themselves.
    std::string index = "CREATE INDEX IF NOT EXISTS rax_key ON rax_rows(f0, seq";
    for (size_t i = 1; i < t->fields.size(); i++)
        index += ", f" + std::to_string(i);
    index += ")";
    // Autocommit is off as long as the transaction from the open is still running. If SQLite has
    // already rolled it back, there is nothing left to commit and the close goes on.
    if (t->writing && !sqlite3_get_autocommit(t->db) && !(exec(t->db, index) && exec(t->db, "COMMIT")))
        return RAX_WRITE_FAILED;
    // All statements must be finalized before the connection is closed. The insert statement is
    // not in the cache and is finalized by itself; it is null for a table opened for reading.
    sqlite3_finalize(t->insert);
    finalize_statements(t);
    // A table opened for reading holds one read transaction.
    if (!t->writing && !sqlite3_get_autocommit(t->db))
        exec(t->db, "COMMIT");
    sqlite3_close(t->db);
    delete t;
    return RAX_OK;
}

int16_t t_tblnrecs(void *table, uint32_t *count) {
    auto *t = (TempTable *)table;
    sqlite3_stmt *st = nullptr;
    *count = 0;
    // The count runs on the table's own connection, so it includes rows inserted but not yet
    // committed. It goes through the rows on each call, as SQLite stores no total.
    if (sqlite3_prepare_v2(t->db, "SELECT count(*) FROM rax_rows", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        *count = (uint32_t)sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return RAX_OK;
}

int16_t t_tblcreate(uint16_t, uint16_t, const RAXCREATE *c) {
    if (!c || c->field_count == 0 || c->field_count > 64 || !c->fields)
        return RAX_BAD_FIELD;
    // The file name may fill its whole array without a terminator, so it is copied into a buffer
    // one byte longer.
    char name[sizeof c->file + 1];
    memcpy(name, c->file, sizeof c->file);
    name[sizeof c->file] = 0;
    std::string path = rax_host_path(name);
    if (path.empty())
        return RAX_CANNOT_OPEN;
    // Refusing an existing file also protects it from the unlink calls below, which are meant only
    // for a file made here.
    if (access(path.c_str(), F_OK) == 0)
        return RAX_FILE_EXISTS;
    // Lengths from 1 to 4096 are accepted, and they are checked before the file exists, so a
    // refused definition leaves nothing behind.
    for (uint16_t i = 0; i < c->field_count; i++) {
        if (c->fields[i].length == 0 || c->fields[i].length > 4096)
            return RAX_BAD_FIELD;
    }
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        unlink(path.c_str());
        return RAX_CANNOT_OPEN;
    }
    // The columns are named f0, f1 and so on, while the caller's field names are stored as data,
    // so no name has to be valid SQL. As the integer primary key, seq is numbered by SQLite from
    // 1, which leaves 0 free for "no current row".
    std::string sql =
        "PRAGMA journal_mode=DELETE; BEGIN;"
        "CREATE TABLE rax_fields(no INTEGER PRIMARY KEY, name TEXT, type INTEGER, length INTEGER);"
        "CREATE TABLE rax_rows(seq INTEGER PRIMARY KEY";
    for (uint16_t i = 0; i < c->field_count; i++)
        sql += ", f" + std::to_string(i) + " BLOB";
    // The key index is built when the first writer closes the table: one
    // build over all rows is much faster than keeping it while inserting.
    sql += ");";
    bool ok = exec(db, sql);
    sqlite3_stmt *st = nullptr;
    ok = ok &&
         sqlite3_prepare_v2(db, "INSERT INTO rax_fields VALUES(?, ?, ?, ?)", -1, &st, nullptr) == SQLITE_OK;
    for (uint16_t i = 0; ok && i < c->field_count; i++) {
        char fname[33];
        memcpy(fname, c->fields[i].name, 32);
        fname[32] = 0;
        // A statement that has been stepped must be reset before it accepts new bindings.
        sqlite3_reset(st);
        sqlite3_bind_int(st, 1, i);
        sqlite3_bind_text(st, 2, fname, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 3, c->fields[i].type);
        sqlite3_bind_int(st, 4, c->fields[i].length);
        ok = sqlite3_step(st) == SQLITE_DONE;
    }
    // Must come before the close, which would fail with the statement still open.
    sqlite3_finalize(st);
    ok = ok && exec(db, "COMMIT");
    // The close is written first in the condition so that it runs even after an earlier failure.
    ok = sqlite3_close(db) == SQLITE_OK && ok;
    if (!ok) {
        unlink(path.c_str());
        return RAX_WRITE_FAILED;
    }
    return RAX_OK;
}

// A new buffer starts with all fields zero, which t_fldblank reports as blank.
int16_t t_recbufopen(void *table, void **out) {
    auto *t = (TempTable *)table;
    auto *b = new TempBuffer;
    b->table = t;
    for (const TempField &f : t->fields)
        b->values.emplace_back(f.length, 0);
    *out = b;
    return RAX_OK;
}

int16_t t_recbufclose(void *buffer) {
    delete (TempBuffer *)buffer;
    return RAX_OK;
}

int16_t t_recbufempty(void *buffer) {
    for (auto &v : ((TempBuffer *)buffer)->values)
        std::fill(v.begin(), v.end(), 0);
    return RAX_OK;
}

int16_t t_recbufcopy(void *source, void *target) {
    auto *s = (TempBuffer *)source;
    auto *d = (TempBuffer *)target;
    // Only the number of fields is compared. The vectors are copied whole, so the target also
    // takes over the source's field lengths.
    if (s->values.size() != d->values.size())
        return RAX_BAD_FIELD;
    d->values = s->values;
    return RAX_OK;
}

int16_t t_recget(void *table, void *buffer) {
    auto *t = (TempTable *)table;
    auto *b = (TempBuffer *)buffer;
    if (!t->seq)
        return RAX_BAD_RECORD;
    // While a forward scan is in use, the row it read last is copied from memory and no query is
    // needed.
    if (t->scan && t->row_seq == t->seq) {
        for (size_t i = 0; i < t->row.size() && i < b->values.size(); i++) {
            auto &v = b->values[i];
            // Clearing first pads a stored value shorter than the field with zeros and leaves
            // nothing of the previous record; a longer value is cut to the field.
            std::fill(v.begin(), v.end(), 0);
            memcpy(v.data(), t->row[i].data(), std::min(v.size(), t->row[i].size()));
        }
        return RAX_OK;
    }
    std::string sql = "SELECT ";
    for (size_t i = 0; i < t->fields.size(); i++)
        sql += (i ? ", f" : "f") + std::to_string(i);
    sql += " FROM rax_rows WHERE seq = ?";
    sqlite3_stmt *st = statement(t, sql);
    if (!st)
        return RAX_CANNOT_OPEN;
    sqlite3_bind_int64(st, 1, t->seq);
    int16_t r = RAX_BAD_RECORD;
    if (sqlite3_step(st) == SQLITE_ROW) {
        for (size_t i = 0; i < t->fields.size() && i < b->values.size(); i++) {
            auto &v = b->values[i];
            std::fill(v.begin(), v.end(), 0);
            const uint8_t *p = (const uint8_t *)sqlite3_column_blob(st, (int)i);
            size_t n = std::min<size_t>((size_t)sqlite3_column_bytes(st, (int)i), v.size());
            if (p && n)
                memcpy(v.data(), p, n);
        }
        r = RAX_OK;
    }
    sqlite3_reset(st);
    return r;
}

int16_t t_recinsert(void *table, void *buffer) {
    auto *t = (TempTable *)table;
    auto *b = (TempBuffer *)buffer;
    // Only a table opened with RAX_OPEN_NEW has an insert statement.
    if (!t->insert)
        return RAX_NOT_SUPPORTED; // opened for reading
    // An insert ends the scan, because SQLite does not define whether a running query sees rows
    // added meanwhile. The current row stays, and the next RAX_RECNEXT finds its successor by key.
    if (t->scan) {
        sqlite3_reset(t->scan);
        t->scan = nullptr;
        t->row_seq = 0;
    }
    sqlite3_reset(t->insert);
    // Whole fields are stored, zero padding included, which is what lets t_fldfind compare
    // complete keys. The bytes are not copied, so the buffer must stay unchanged until the step is
    // done.
    for (size_t i = 0; i < b->values.size(); i++)
        sqlite3_bind_blob(t->insert, (int)i + 1, b->values[i].data(), (int)b->values[i].size(),
                          SQLITE_STATIC);
    int rc = sqlite3_step(t->insert);
    sqlite3_reset(t->insert);
    return rc == SQLITE_DONE ? RAX_OK : RAX_WRITE_FAILED;
}

// Takes the scan's next row; false at its end.
bool scan_step(TempTable *t) {
    // The end of the rows and an error are treated alike: the scan is dropped, while seq and key
    // keep the last row.
    if (sqlite3_step(t->scan) != SQLITE_ROW) {
        sqlite3_reset(t->scan);
        t->scan = nullptr;
        t->row_seq = 0;
        return false;
    }
    t->seq = sqlite3_column_int64(t->scan, 0);
    t->row.resize(t->fields.size());
    for (size_t i = 0; i < t->fields.size(); i++) {
        // Column 0 of the scan is seq, so field i is in column i + 1.
        const uint8_t *p = (const uint8_t *)sqlite3_column_blob(t->scan, (int)i + 1);
        int n = sqlite3_column_bytes(t->scan, (int)i + 1);
        t->row[i].assign(p, p + (p ? n : 0));
    }
    t->key = t->row.empty() ? std::vector<uint8_t>() : t->row[0];
    t->row_seq = t->seq;
    return true;
}

// Starts a new scan over the whole table and reads its first row. All fields are selected at once
// so that the RAX_RECGET that follows needs no query of its own.
int16_t t_recfirst(void *table) {
    auto *t = (TempTable *)table;
    std::string sql = "SELECT seq";
    for (size_t i = 0; i < t->fields.size(); i++)
        sql += ", f" + std::to_string(i);
    sql += " FROM rax_rows ORDER BY f0, seq";
    t->scan = statement(t, sql);
    t->row_seq = 0;
    if (!t->scan)
        return RAX_CANNOT_OPEN;
    return scan_step(t) ? RAX_OK : RAX_NO_RECORDS;
}

int16_t t_reclast(void *table) {
    return move((TempTable *)table, "SELECT seq, f0 FROM rax_rows ORDER BY f0 DESC, seq DESC LIMIT 1", 0,
                nullptr, RAX_NO_RECORDS);
}

int16_t t_recnext(void *table) {
    auto *t = (TempTable *)table;
    // With no current row yet, the first call goes to the first row, so a loop may start with
    // RAX_RECNEXT directly.
    if (!t->seq)
        return t_recfirst(t);
    if (t->scan && t->row_seq == t->seq) {
        int64_t last = t->seq;
        std::vector<uint8_t> last_key = t->key;
        if (scan_step(t))
            return RAX_OK;
        t->seq = last; // the last row stays current
        t->key = last_key;
        return RAX_AT_LAST;
    }
    // Without the scan, the next row is searched from the current key and seq. With rows (A,1),
    // (B,2), (A,3) the order is 1, 3, 2: from row 3 no A has a higher seq, so the smallest greater
    // key gives row 2.
    std::vector<uint8_t> key = t->key;
    return move(t,
                "SELECT seq, f0 FROM rax_rows WHERE f0 > :key OR (f0 = :key AND seq > :seq) "
                "ORDER BY f0, seq LIMIT 1",
                t->seq, &key, RAX_AT_LAST);
}

int16_t t_recprev(void *table) {
    auto *t = (TempTable *)table;
    if (!t->seq)
        return RAX_AT_FIRST;
    // The mirror image of the search in t_recnext, with both sort directions reversed. With rows
    // (A,1), (A,3), (B,2), going back from row 2 gives row 3, the latest of the A rows.
    std::vector<uint8_t> key = t->key;
    return move(t,
                "SELECT seq, f0 FROM rax_rows WHERE f0 < :key OR (f0 = :key AND seq < :seq) "
                "ORDER BY f0 DESC, seq DESC LIMIT 1",
                t->seq, &key, RAX_AT_FIRST);
}

// The record number is seq, the order of insertion, and not the position in key order. After the
// jump, RAX_RECNEXT continues in key order from that row.
int16_t t_recgoto(void *table, uint32_t n) {
    return move((TempTable *)table, "SELECT seq, f0 FROM rax_rows WHERE seq = :seq", n, nullptr,
                RAX_BAD_RECORD);
}

int16_t t_recnflds(void *table, uint16_t *count) {
    *count = (uint16_t)((TempTable *)table)->fields.size();
    return RAX_OK;
}

// Gives 0 as long as no row has become current.
int16_t t_recnum(void *table, uint32_t *n) {
    *n = (uint32_t)((TempTable *)table)->seq;
    return RAX_OK;
}

// The name is not copied: it points into the table's field list and is valid until the table is
// closed.
int16_t t_fldgetname(void *table, uint16_t field, char **name) {
    auto *t = (TempTable *)table;
    if (field >= t->fields.size())
        return RAX_BAD_FIELD;
    *name = t->fields[field].name.data();
    return RAX_OK;
}

int16_t t_fldgetlength(void *table, uint16_t field, uint16_t *w) {
    auto *t = (TempTable *)table;
    if (field >= t->fields.size())
        return RAX_BAD_FIELD;
    *w = t->fields[field].length;
    return RAX_OK;
}

int16_t t_fldgettype(void *table, uint16_t field, uint16_t *w) {
    auto *t = (TempTable *)table;
    if (field >= t->fields.size())
        return RAX_BAD_FIELD;
    *w = t->fields[field].type;
    return RAX_OK;
}

int16_t t_fldgethandle(void *table, const char *name, uint16_t *field) {
    auto *t = (TempTable *)table;
    for (size_t i = 0; i < t->fields.size(); i++) {
        // The comparison is exact, so upper and lower case differ, and the first field of that
        // name wins.
        if (t->fields[i].name == name) {
            *field = (uint16_t)i;
            return RAX_OK;
        }
    }
    return RAX_NO_SUCH_FIELD;
}

// A field is blank only when all its bytes are zero. A text field filled with spaces is therefore
// not blank.
int16_t t_fldblank(void *buffer, uint16_t field, uint16_t *flag) {
    auto *b = (TempBuffer *)buffer;
    if (field >= b->values.size())
        return RAX_BAD_FIELD;
    *flag = 1;
    for (uint8_t c : b->values[field]) {
        if (c)
            *flag = 0;
    }
    return RAX_OK;
}

int16_t t_fldget(DBFLDDESC *d) {
    auto *b = (TempBuffer *)d->buffer;
    if (d->field >= b->values.size())
        return RAX_BAD_FIELD;
    // The type comes from the buffer's table, the length and bytes from the buffer itself. The
    // value points into the buffer, so a later change of the field shows through it.
    d->type = b->table->fields[d->field].type;
    d->length = (uint16_t)b->values[d->field].size();
    d->value = (char *)b->values[d->field].data();
    return RAX_OK;
}

int16_t t_fldput(void *buffer, uint16_t field, uint16_t length, const char *value) {
    auto *b = (TempBuffer *)buffer;
    if (field >= b->values.size())
        return RAX_BAD_FIELD;
    auto &v = b->values[field];
    // The field is cleared first, so a short value is padded with zeros: "AB" in a field of 4
    // bytes is stored as 41 42 00 00. A longer value is cut, and a null value leaves the field
    // blank.
    std::fill(v.begin(), v.end(), 0);
    size_t n = std::min<size_t>(length, v.size());
    if (n && value)
        memcpy(v.data(), value, n);
    return RAX_OK;
}

int16_t t_fldfind(void *table, const void *key, uint16_t length, uint16_t mode) {
    auto *t = (TempTable *)table;
    // The search key is padded or cut to the length of the first field, as stored keys are. For a
    // field of 4 bytes, "AB" is searched as 41 42 00 00, so it finds "AB" but not "ABC".
    std::vector<uint8_t> k(t->fields[0].length, 0);
    memcpy(k.data(), key, std::min<size_t>(length, k.size()));
    if (mode == RAX_FIND_FIRST)
        return move(t, "SELECT seq, f0 FROM rax_rows WHERE f0 = :key ORDER BY seq LIMIT 1", 0, &k,
                    RAX_KEY_NOT_FOUND);
    if (mode == RAX_FIND_NEXT) {
        // Rows of equal key follow each other by seq, so the next match is the one with the lowest
        // seq above the current row's. Without a current row there is nothing to continue from.
        if (!t->seq)
            return RAX_KEY_NOT_FOUND;
        return move(t, "SELECT seq, f0 FROM rax_rows WHERE f0 = :key AND seq > :seq ORDER BY seq LIMIT 1",
                    t->seq, &k, RAX_KEY_NOT_FOUND);
    }
    return RAX_NOT_SUPPORTED;
}

} // namespace

// Fills in the driver's function table. The functions cast the untyped handles to TempTable and
// TempBuffer without a check, so they may be given only handles that this driver created.
void rax_temp_driver(RaxDriver *d) {
    d->type = RAX_TYPE_TEMP;
    d->name = "Temporary keyed table";
    d->tblopen = t_tblopen;
    d->tblclose = t_tblclose;
    d->tblnrecs = t_tblnrecs;
    d->tblcreate = t_tblcreate;
    d->recbufopen = t_recbufopen;
    d->recbufclose = t_recbufclose;
    d->recbufempty = t_recbufempty;
    d->recbufcopy = t_recbufcopy;
    d->recget = t_recget;
    d->recinsert = t_recinsert;
    d->recfirst = t_recfirst;
    d->reclast = t_reclast;
    d->recnext = t_recnext;
    d->recprev = t_recprev;
    d->recgoto = t_recgoto;
    d->recnflds = t_recnflds;
    d->recnum = t_recnum;
    d->fldgetname = t_fldgetname;
    d->fldgetlength = t_fldgetlength;
    d->fldgettype = t_fldgettype;
    d->fldgethandle = t_fldgethandle;
    d->fldblank = t_fldblank;
    d->fldget = t_fldget;
    d->fldput = t_fldput;
    d->fldfind = t_fldfind;
}

std::string rax_host_path(const char *name) {
    if (!name || !*name)
        return "";
    // A drive letter or a backslash marks a DOS name, which is translated; other names are taken
    // as host paths unchanged. "C:\TMP\A" and "TMP\A" are translated, "/tmp/a" is not. An empty
    // result means that there was no name or that it could not be translated.
    if ((name[0] && name[1] == ':') || strchr(name, '\\')) {
        char out[1024];
        if (dos_to_linux(name, 0, out, sizeof out) == DOSERR_NONE)
            return out;
        return "";
    }
    return name;
}
