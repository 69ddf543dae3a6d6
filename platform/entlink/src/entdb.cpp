/*
 * Loads a whole Paradox table into memory, finds and changes rows there, and writes the whole
 * table back through pxlib. A row is held twice: as one text per field for lookups and edits, and
 * as the raw record bytes. A change goes through entdb_read or entdb_new_table, then entdb_put,
 * then entdb_write; nothing reaches the disk before the last step. Untouched rows are written from
 * their raw bytes, changed ones are built again from their texts.
 */
#include "entdb.h"

extern "C" {
#include <paradox.h>
}
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// pxlib reports its errors through this; the table answers the caller.
void quiet(pxdoc_t *, int, const char *, void *) {}

pxdoc_t *new_doc(void) {
    // The three null pointers leave pxlib with its own memory functions, which are then reached
    // through doc->malloc and doc->free.
    return PX_new2(quiet, nullptr, nullptr, nullptr);
}

// Turns one field of a record into text. A null value, a failed read and a field type not listed
// here all give the empty text.
std::string field_text(pxdoc_t *doc, const ENTFIELD &f, char *data) {
    char buf[64];
    switch (f.type) {
    case pxfAlpha: {
        char *v = nullptr;
        if (PX_get_data_alpha(doc, data, f.length, &v) > 0 && v) {
            std::string s(v);
            // pxlib allocated the text with the document's allocator, so it goes back through the
            // same one after the copy.
            doc->free(doc, v);
            return s;
        }
        return "";
    }
    case pxfShort: {
        short v = 0;
        if (PX_get_data_short(doc, data, f.length, &v) > 0) {
            snprintf(buf, sizeof buf, "%d", v);
            return buf;
        }
        return "";
    }
    case pxfLong:
    case pxfAutoInc: {
        long v = 0;
        if (PX_get_data_long(doc, data, f.length, &v) > 0) {
            snprintf(buf, sizeof buf, "%ld", v);
            return buf;
        }
        return "";
    }
    case pxfNumber:
    case pxfCurrency: {
        double v = 0;
        if (PX_get_data_double(doc, data, f.length, &v) > 0) {
            snprintf(buf, sizeof buf, "%.15g", v);
            return buf;
        }
        return "";
    }
    case pxfLogical: {
        char v = 0;
        if (PX_get_data_byte(doc, data, f.length, &v) > 0)
            return v ? "1" : "0";
        return "";
    }
    default:
        return "";
    }
}

// The reverse of field_text. The caller hands over a zeroed record, and all zero bytes are how
// Paradox stores null, so an empty text needs no write.
void put_field(pxdoc_t *doc, const ENTFIELD &f, char *data, const std::string &text) {
    if (text.empty())
        return; // stays null
    switch (f.type) {
    case pxfAlpha: {
        // Text longer than the field is cut: 300 characters for a 255-byte field keep the first
        // 255.
        std::string v = text.substr(0, static_cast<size_t>(f.length));
        PX_put_data_alpha(doc, data, f.length, v.data());
        break;
    }
    case pxfShort:
        // strtol takes the leading number, so "12ab" is stored as 12 and text without one as 0.
        PX_put_data_short(doc, data, f.length, static_cast<short>(strtol(text.c_str(), nullptr, 10)));
        break;
    case pxfLong:
    case pxfAutoInc:
        PX_put_data_long(doc, data, f.length, static_cast<int>(strtol(text.c_str(), nullptr, 10)));
        break;
    case pxfNumber:
    case pxfCurrency:
        PX_put_data_double(doc, data, f.length, strtod(text.c_str(), nullptr));
        break;
    case pxfLogical:
        PX_put_data_byte(doc, data, f.length, text == "0" ? 0 : 1);
        break;
    default:
        break;
    }
}

} // namespace

// Fills table from the file at path. The old content is cleared first, so after a false answer
// table no longer holds what it had before.
bool entdb_read(const std::string &path, ENTTABLE *table) {
    *table = ENTTABLE{};
    pxdoc_t *doc = new_doc();
    if (!doc)
        return false;
    if (PX_open_file(doc, path.c_str()) < 0) {
        PX_delete(doc);
        return false;
    }
    int count = PX_get_num_fields(doc);
    pxfield_t *fields = PX_get_fields(doc);
    int size = PX_get_recordsize(doc);
    bool ok = count > 0 && fields && size > 0;
    int total = 0;
    for (int i = 0; ok && i < count; i++) {
        ENTFIELD f;
        f.name = fields[i].px_fname ? fields[i].px_fname : "";
        f.type = fields[i].px_ftype;
        f.length = fields[i].px_flen;
        // Fields lie one after another in the record, so their lengths may not add up to more than
        // its size; otherwise the offsets below would run past the buffer.
        if (f.length <= 0 || total + f.length > size)
            ok = false;
        total += f.length;
        table->fields.push_back(f);
    }
    if (ok) {
        table->record_size = size;
        table->file_type = doc->px_head ? doc->px_head->px_filetype : pxfFileTypNonIndexDB;
        table->primary_keys = doc->px_head ? doc->px_head->px_primarykeyfields : 0;
        std::string data(static_cast<size_t>(size), '\0');
        int records = PX_get_num_records(doc);
        for (int r = 0; r < records; r++) {
            if (!PX_get_record(doc, r, data.data()))
                continue;
            ENTROW row;
            // The copy keeps the record byte for byte, including fields that field_text cannot
            // show, so entdb_write can put it back unchanged.
            row.raw = data;
            int offset = 0;
            // The offset walks the record by field length. In the layout of entdb_new_table NAME
            // starts at 0, VALUE at 40, KIND at 295 and FORMAT at 297.
            for (const ENTFIELD &f : table->fields) {
                row.text.push_back(field_text(doc, f, data.data() + offset));
                offset += f.length;
            }
            table->rows.push_back(row);
        }
    }
    PX_close(doc);
    PX_delete(doc);
    return ok;
}

// Answers the index of the first field of that name without regard to case, or -1.
int entdb_field(const ENTTABLE &table, const std::string &name) {
    for (size_t i = 0; i < table.fields.size(); i++)
        if (strcasecmp(table.fields[i].name.c_str(), name.c_str()) == 0)
            return static_cast<int>(i);
    return -1;
}

// Answers the first matching row, or -1. An empty name is refused up front, since it would
// otherwise match a row whose NAME is null.
int entdb_find(const ENTTABLE &table, const std::string &name) {
    int key = entdb_field(table, "NAME");
    if (key < 0 || name.empty())
        return -1;
    for (size_t r = 0; r < table.rows.size(); r++)
        if (strcasecmp(table.rows[r].text[static_cast<size_t>(key)].c_str(), name.c_str()) == 0)
            return static_cast<int>(r);
    return -1;
}

// Changes the row of that name or appends one, in memory only. NAME and VALUE must exist as
// fields; KIND and FORMAT are filled where the table has them.
bool entdb_put(ENTTABLE *table, const std::string &name, const std::string &value, int kind, int format) {
    int key = entdb_field(*table, "NAME"), val = entdb_field(*table, "VALUE");
    int k = entdb_field(*table, "KIND"), fmt = entdb_field(*table, "FORMAT");
    if (key < 0 || val < 0 || name.empty())
        return false;
    int r = entdb_find(*table, name);
    if (r < 0) {
        ENTROW row;
        // One empty text for each field, so that the row can be indexed by field number like those
        // read from a file.
        row.text.assign(table->fields.size(), "");
        table->rows.push_back(row);
        r = static_cast<int>(table->rows.size()) - 1;
    }
    // The reference is taken after the push_back, which may move the rows. Raw bytes left in place
    // would win over the new texts in entdb_write.
    ENTROW &row = table->rows[static_cast<size_t>(r)];
    row.raw.clear(); // written anew from its texts
    row.text[static_cast<size_t>(key)] = name;
    row.text[static_cast<size_t>(val)] = value;
    if (k >= 0)
        row.text[static_cast<size_t>(k)] = std::to_string(kind);
    if (fmt >= 0)
        row.text[static_cast<size_t>(fmt)] = std::to_string(format);
    return true;
}

ENTTABLE entdb_new_table(void) {
    ENTTABLE t;
    t.fields = {
        {"NAME", pxfAlpha, 40}, {"VALUE", pxfAlpha, 255}, {"KIND", pxfShort, 2}, {"FORMAT", pxfShort, 2}};
    t.record_size = 40 + 255 + 2 + 2;
    t.file_type = pxfFileTypIndexDB;
    t.primary_keys = 1;
    return t;
}

bool entdb_write(const std::string &path, const ENTTABLE &table) {
    if (table.fields.empty())
        return false;
    // The new file lies in the same folder, so the rename at the end stays on one file system and
    // swaps the table in one step.
    std::string temp = path + ".new";
    pxdoc_t *doc = new_doc();
    if (!doc)
        return false;
    // pxlib keeps this array and its names as part of the document, so they must come from the
    // document's allocator.
    auto *fields =
        static_cast<pxfield_t *>(doc->malloc(doc, sizeof(pxfield_t) * table.fields.size(), "entity fields"));
    if (!fields) {
        PX_delete(doc);
        return false;
    }
    int size = 0;
    for (size_t i = 0; i < table.fields.size(); i++) {
        const ENTFIELD &f = table.fields[i];
        fields[i].px_fname = static_cast<char *>(doc->malloc(doc, f.name.size() + 1, "entity field name"));
        if (fields[i].px_fname)
            memcpy(fields[i].px_fname, f.name.c_str(), f.name.size() + 1);
        fields[i].px_ftype = f.type;
        fields[i].px_flen = f.length;
        fields[i].px_fdc = 0;
        size += f.length;
    }
    int type = table.file_type == pxfFileTypIndexDB ? pxfFileTypIndexDB : pxfFileTypNonIndexDB;
    if (PX_create_file(doc, fields, static_cast<int>(table.fields.size()), temp.c_str(), type) < 0) {
        PX_delete(doc);
        unlink(temp.c_str());
        return false;
    }
    // An indexed table needs at least one key field, so a count of 0 becomes 1.
    if (type == pxfFileTypIndexDB)
        PX_set_value(doc, "numprimkeys", static_cast<float>(table.primary_keys > 0 ? table.primary_keys : 1));
    bool ok = true;
    std::string data;
    for (const ENTROW &row : table.rows) {
        // Raw bytes are used only when they fit the record size computed from the fields;
        // otherwise the record is built from zeros and the texts.
        if (!row.raw.empty() && static_cast<int>(row.raw.size()) == size) {
            data = row.raw;
        } else {
            data.assign(static_cast<size_t>(size), '\0');
            int offset = 0;
            for (size_t i = 0; i < table.fields.size() && i < row.text.size(); i++) {
                put_field(doc, table.fields[i], data.data() + offset, row.text[i]);
                offset += table.fields[i].length;
            }
        }
        if (PX_put_record(doc, data.data()) < 0)
            ok = false;
    }
    // The document must be closed before the check below opens the same file.
    PX_close(doc);
    PX_delete(doc);
    // The new table replaces the old one only when it reads back whole.
    ENTTABLE check;
    if (ok && (!entdb_read(temp, &check) || check.rows.size() != table.rows.size()))
        ok = false;
    if (ok) {
        // The data is forced to disk before the rename, so that a crash cannot leave the table's
        // name on a file whose content was not yet stored.
        FILE *f = fopen(temp.c_str(), "rb+");
        ok = f && fflush(f) == 0 && fsync(fileno(f)) == 0;
        if (f)
            fclose(f);
    }
    // After an earlier failure the rename is not tried. Either way the temporary file goes and the
    // old table stays as it was.
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}
