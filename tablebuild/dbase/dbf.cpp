// Checked reading and writing of dBASE table and memo files.
#include "dbase/dbf.h"

#include <cstring>
#include <ctime>

// The year is kept as years since 1900, so 2024 becomes 124. tm_mon counts from 0, so one is
// added.
void dbf_today(uint8_t *year, uint8_t *month, uint8_t *day) {
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    *year = uint8_t(local.tm_year);
    *month = uint8_t(local.tm_mon + 1);
    *day = uint8_t(local.tm_mday);
}

int dbf_read_at(HFILE file, int32_t pos, void *buffer, UINT count) {
    // The seek must land exactly on pos; _lread's error answer UINT(-1) then fails the same
    // comparison as a short read.
    if (pos < 0 || _llseek(file, pos, 0) != pos)
        return DBF_ESHORT;
    return _lread(file, buffer, count) == count ? DBF_OK : DBF_ESHORT;
}

int dbf_write_at(HFILE file, int32_t pos, const void *buffer, UINT count) {
    if (pos < 0 || _llseek(file, pos, 0) != pos)
        return DBF_ESHORT;
    return _lwrite(file, buffer, count) == count ? DBF_OK : DBF_ESHORT;
}

void dbf_cut_at(HFILE file, int32_t pos) {
    if (pos < 0 || _llseek(file, pos, 0) != pos)
        return;
    // With _lwrite a count of zero sets the file's end at the current position. If the file is
    // still longer afterwards, an end mark is put at pos instead.
    _lwrite(file, "", 0);
    if (dbf_file_size(file) > pos) {
        const char end = DBF_MEMOEND;
        dbf_write_at(file, pos, &end, 1);
    }
}

int32_t dbf_file_size(HFILE file) {
    // The old position is noted first and restored after the seek to the end, so measuring does
    // not move the caller's place.
    LONG here = _llseek(file, 0, 1);
    LONG size = _llseek(file, 0, 2);
    if (here < 0 || size < 0 || _llseek(file, here, 0) != here)
        return -1;
    return size;
}

int32_t dbf_record_pos(uint16_t hdrlen, uint16_t reclen, uint32_t n) {
    if (n == 0)
        return -1;
    // Records count from 1: with hdrlen 97 and reclen 16, record 3 starts at 97 + 2 * 16 = 129.
    // The sum is 64 bits wide so that the limit check sees the true value.
    int64_t pos = int64_t(hdrlen) + int64_t(n - 1) * reclen;
    return pos > INT32_MAX ? -1 : int32_t(pos);
}

int dbf_read_header(HFILE file, DBFHEADER *header, int *announced) {
    *announced = 0;
    if (dbf_read_at(file, 0, header, sizeof *header) != DBF_OK)
        return DBF_ESHORT;
    int32_t size = dbf_file_size(file);
    // The lower bound on hdrlen keeps the subtraction below from going negative.
    if (header->hdrlen < DBF_HEADERSIZE + 1 || size < 0 || header->hdrlen > size || header->reclen < 1)
        return DBF_ECORRUPT;
    *announced = (header->hdrlen - DBF_HEADERSIZE - 1) / DBF_DESCSIZE;
    return DBF_OK;
}

int dbf_read_fields(HFILE file, const DBFHEADER *header, int count, DBFFIELDDESC *fields, uint16_t *offsets,
                    int *nfields) {
    *nfields = 0;
    uint32_t offset = 1; // behind the deletion byte
    for (int i = 0; i < count; ++i) {
        DBFFIELDDESC *d = &fields[i];
        // The announced descriptors lie inside the header length, which was
        // checked against the file size; a short read is still reported.
        if (dbf_read_at(file, DBF_HEADERSIZE + i * DBF_DESCSIZE, d, sizeof *d) != DBF_OK)
            return DBF_ESHORT;
        if (uint8_t(d->name[0]) == DBF_DESCEND)
            break;
        // The fields must fit the record: with reclen 16, a field at offset 11 may have length 5
        // but not 6.
        if (offset + d->length > header->reclen)
            return DBF_ECORRUPT;
        offsets[i] = uint16_t(offset);
        offset += d->length;
        *nfields = i + 1;
    }
    return DBF_OK;
}

bool dbf_memo_path(const char *table, const char *ext, char *out, size_t size) {
    size_t len = strlen(table);
    size_t name = 0; // start of the file name
    for (size_t i = 0; i < len; ++i)
        if (table[i] == '\\' || table[i] == '/' || table[i] == ':')
            name = i + 1;
    // The extension starts at the first dot of the file name, so "dir.x/a.b.dbf" with ".DBT" gives
    // "dir.x/a.DBT".
    const char *dot = strchr(table + name, '.');
    size_t keep = dot != nullptr ? size_t(dot - table) : len;
    size_t ext_len = strlen(ext);
    if (keep + ext_len + 1 > size)
        return false;
    memcpy(out, table, keep);
    memcpy(out + keep, ext, ext_len + 1);
    return true;
}

uint16_t dbf_memo_block_size(uint8_t version, const uint8_t *memo_header, size_t got, bool dbase4_byte21) {
    uint16_t size;
    if (version == DBF_VER_DB3)
        size = DBF_DEFBLOCK;
    else if (version == DBF_VER_DB4 && dbase4_byte21)
        size = uint16_t((got > 21 ? memo_header[21] : 0) * 256);
    else
        size = uint16_t(((got > 6 ? memo_header[6] : 0) << 8) | (got > 7 ? memo_header[7] : 0));
    return size == 0 ? DBF_DEFBLOCK : size;
}

// Leading blanks are skipped and the first non-digit ends the number: "        12" gives 12, and a
// blank field gives 0.
uint32_t dbf_memo_block_number(const char *field, size_t length) {
    size_t i = 0;
    while (i < length && field[i] == ' ')
        ++i;
    uint64_t n = 0;
    for (; i < length && field[i] >= '0' && field[i] <= '9'; ++i) {
        n = n * 10 + uint64_t(field[i] - '0');
        if (n > UINT32_MAX)
            return UINT32_MAX; // no file holds such a block
    }
    return uint32_t(n);
}
