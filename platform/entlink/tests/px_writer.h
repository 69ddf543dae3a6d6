// Writes Paradox tables for the tests straight through pxlib, as another
// program filling an entity database would.
#pragma once

extern "C" {
#include <paradox.h>
}

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Writes a table from column descriptions and rows of text, and reads NAME and VALUE back, using
// pxlib alone so that the tests do not check the library against its own table code. Both
// functions walk a record as fields laid end to end, moving an offset by each field's length. The
// document is deleted on the paths that fail as well as at the end.
struct PxColumn {
    std::string name;
    char type; // pxfAlpha, pxfShort, pxfNumber
    int length;
};

// Each row: one text per column (empty: null); answers true when written.
inline bool px_write_table(const std::string &path, const std::vector<PxColumn> &columns,
                           const std::vector<std::vector<std::string>> &rows) {
    pxdoc_t *doc = PX_new();
    if (!doc)
        return false;
    auto *f = static_cast<pxfield_t *>(doc->malloc(doc, sizeof(pxfield_t) * columns.size(), "test"));
    int size = 0;
    for (size_t i = 0; i < columns.size(); i++) {
        f[i].px_fname = static_cast<char *>(doc->malloc(doc, columns[i].name.size() + 1, "test"));
        strcpy(f[i].px_fname, columns[i].name.c_str());
        f[i].px_ftype = columns[i].type;
        f[i].px_flen = columns[i].length;
        f[i].px_fdc = 0;
        // The record is as long as its fields together: lengths of 40, 200, 2 and 2 make 244
        // bytes.
        size += columns[i].length;
    }
    if (PX_create_file(doc, f, (int)columns.size(), path.c_str(), pxfFileTypNonIndexDB) < 0) {
        PX_delete(doc);
        return false;
    }
    std::vector<char> data((size_t)size);
    bool ok = true;
    for (const auto &row : rows) {
        // The buffer is shared by all rows, so it is cleared first; a column with empty text is
        // then skipped and keeps its zero bytes, not those of the row before.
        std::fill(data.begin(), data.end(), 0);
        int at = 0;
        for (size_t i = 0; i < columns.size(); i++) {
            // A row may be shorter than the column list; the columns it lacks count as empty.
            const std::string &v = i < row.size() ? row[i] : std::string();
            if (!v.empty()) {
                if (columns[i].type == pxfAlpha)
                    PX_put_data_alpha(doc, data.data() + at, columns[i].length,
                                      const_cast<char *>(v.c_str()));
                else if (columns[i].type == pxfShort)
                    PX_put_data_short(doc, data.data() + at, columns[i].length, (short)atoi(v.c_str()));
                else if (columns[i].type == pxfNumber)
                    PX_put_data_double(doc, data.data() + at, columns[i].length, atof(v.c_str()));
            }
            // Moves on for skipped columns too, or the fields after an empty one would land in the
            // wrong place.
            at += columns[i].length;
        }
        // A failed record does not stop the rest, but the answer becomes false.
        if (PX_put_record(doc, data.data()) < 0)
            ok = false;
    }
    PX_close(doc);
    PX_delete(doc);
    return ok;
}

// The rows as pxlib reads them back: NAME and VALUE of each.
inline std::vector<std::pair<std::string, std::string>> px_read_names(const std::string &path) {
    std::vector<std::pair<std::string, std::string>> out;
    pxdoc_t *doc = PX_new();
    if (!doc || PX_open_file(doc, path.c_str()) < 0) {
        if (doc)
            PX_delete(doc);
        // A table that cannot be opened gives an empty list, just as one without rows does.
        return out;
    }
    int n = PX_get_num_fields(doc);
    pxfield_t *f = PX_get_fields(doc);
    std::vector<char> data((size_t)PX_get_recordsize(doc));
    for (int r = 0; r < PX_get_num_records(doc); r++) {
        if (!PX_get_record(doc, r, data.data()))
            continue;
        std::string name, value;
        int at = 0;
        for (int i = 0; i < n; i++) {
            char *v = nullptr;
            // Only alpha fields with a value are taken; a null NAME or VALUE stays an empty
            // string.
            if (f[i].px_ftype == pxfAlpha && PX_get_data_alpha(doc, data.data() + at, f[i].px_flen, &v) > 0 &&
                v) {
                if (strcasecmp(f[i].px_fname, "NAME") == 0)
                    name = v;
                if (strcasecmp(f[i].px_fname, "VALUE") == 0)
                    value = v;
                // pxlib allocated the text, so it goes back through the document's own free.
                doc->free(doc, v);
            }
            at += f[i].px_flen;
        }
        out.emplace_back(name, value);
    }
    PX_close(doc);
    PX_delete(doc);
    return out;
}
