// The entity table: a Paradox table read and written through pxlib. Rows
// are found by comparing names as values (without regard to case); nothing
// of a name is ever built into a query.
#pragma once

#include <string>
#include <vector>

struct ENTFIELD {
    std::string name;
    char type = 0; // pxlib's field type
    int length = 0;
};

struct ENTROW {
    std::vector<std::string> text; // each field as text, in field order
    std::string raw;               // the record as stored
};

struct ENTTABLE {
    std::vector<ENTFIELD> fields;
    std::vector<ENTROW> rows;
    int record_size = 0;
    int file_type = 0;
    int primary_keys = 0;
};

// Reads the table at a Linux path: false when it is missing or no table.
bool entdb_read(const std::string &path, ENTTABLE *table);
// The field's index by name (without regard to case), or -1.
int entdb_field(const ENTTABLE &table, const std::string &name);
// The row of that NAME, or -1.
int entdb_find(const ENTTABLE &table, const std::string &name);
// Puts the row NAME (kept fields of an existing row stay) with VALUE, KIND
// and FORMAT; a table without those fields cannot take it (false).
bool entdb_put(ENTTABLE *table, const std::string &name, const std::string &value, int kind, int format);
// The fields of a new table: NAME (key), VALUE, KIND, FORMAT.
ENTTABLE entdb_new_table(void);
// Writes the table to a Linux path through a temporary file beside it,
// renamed over the old one once whole: false when it could not be written
// (the old table then stays as it was).
bool entdb_write(const std::string &path, const ENTTABLE &table);
