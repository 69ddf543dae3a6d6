// Database type 4: substitution tables, read from the data file of a
// dictionary pair. Each record gives two text fields: the key (without its
// padding) and its translation.
#include "drivers.h"

#include "ctpwin/keyfile.h"

#include <cstring>
#include <vector>

namespace {

// Owns the open key file. Record buffers point back to this table for the field widths, so it must
// outlive their use.
struct DictTable {
    CtpKeyFile *file = nullptr;
    int32_t pos = 0; // current record, 0 when none
};

struct DictBuffer {
    DictTable *table;
    std::vector<uint8_t> record;
};

// The index is the field number: 0 is the key, 1 the translation.
const char *const dict_names[2] = {"KEY", "VALUE"};
const uint16_t DICT_TYPE = 0x811;

int16_t d_tblopen(uint16_t, uint16_t, const char *file, uint16_t, uint16_t, unsigned int mode, void **out) {
    if (mode != RAX_OPEN_READ)
        return RAX_NOT_SUPPORTED;
    CtpKeyFile *f = nullptr;
    if (ctp_kf_open(rax_host_path(file).c_str(), 0, &f) != 0)
        return RAX_CANNOT_OPEN;
    // A key file of another kind opens without error, so it is closed again here and refused.
    if (ctp_kf_kind(f) != CTP_KIND_DATA) {
        ctp_kf_close(f);
        return RAX_CANNOT_OPEN;
    }
    auto *t = new DictTable;
    t->file = f;
    // The table starts on its first record, so d_recget works without a call to d_recfirst. An
    // empty file leaves the position at 0.
    t->pos = ctp_kf_next(f, 0);
    *out = t;
    return RAX_OK;
}

int16_t d_tblclose(void *table) {
    auto *t = (DictTable *)table;
    ctp_kf_close(t->file);
    delete t;
    return RAX_OK;
}

int16_t d_tblnrecs(void *table, uint32_t *count) {
    *count = (uint32_t)ctp_kf_count(((DictTable *)table)->file);
    return RAX_OK;
}

int16_t d_recbufopen(void *table, void **out) {
    auto *t = (DictTable *)table;
    auto *b = new DictBuffer;
    b->table = t;
    // The extra byte lies behind the record as a terminator for a translation that fills its whole
    // width; d_fldget leaves it out of the field.
    b->record.assign((size_t)ctp_kf_record_length(t->file) + 1, 0);
    *out = b;
    return RAX_OK;
}

int16_t d_recbufclose(void *buffer) {
    delete (DictBuffer *)buffer;
    return RAX_OK;
}

int16_t d_recbufempty(void *buffer) {
    auto *b = (DictBuffer *)buffer;
    std::fill(b->record.begin(), b->record.end(), 0);
    return RAX_OK;
}

// Reads the current record into the buffer without moving; d_recfirst and d_recnext do the moving.
int16_t d_recget(void *table, void *buffer) {
    auto *t = (DictTable *)table;
    auto *b = (DictBuffer *)buffer;
    if (!t->pos)
        return RAX_BAD_RECORD;
    return ctp_kf_read(t->file, t->pos, b->record.data()) == 0 ? RAX_OK : RAX_BAD_RECORD;
}

int16_t d_recfirst(void *table) {
    auto *t = (DictTable *)table;
    int32_t p = ctp_kf_next(t->file, 0);
    if (!p)
        return RAX_NO_RECORDS;
    t->pos = p;
    return RAX_OK;
}

int16_t d_recnext(void *table) {
    auto *t = (DictTable *)table;
    if (!t->pos)
        return RAX_NO_RECORDS;
    int32_t p = ctp_kf_next(t->file, t->pos);
    // At the end the position stays on the last record, which can still be read.
    if (!p)
        return RAX_AT_LAST;
    t->pos = p;
    return RAX_OK;
}

int16_t d_recnflds(void *, uint16_t *count) {
    *count = 2;
    return RAX_OK;
}

// The number is the position that ctp_kf_next gave, or 0 when there is no current record.
int16_t d_recnum(void *table, uint32_t *n) {
    *n = (uint32_t)((DictTable *)table)->pos;
    return RAX_OK;
}

int16_t d_fldgetname(void *, uint16_t field, char **name) {
    if (field > 1)
        return RAX_BAD_FIELD;
    *name = (char *)dict_names[field];
    return RAX_OK;
}

int16_t d_fldgetlength(void *table, uint16_t field, uint16_t *w) {
    auto *t = (DictTable *)table;
    if (field > 1)
        return RAX_BAD_FIELD;
    // The key takes the front of the record and the translation all the rest: a 40-byte record
    // with a 10-byte key gives widths 10 and 30.
    uint16_t key = ctp_kf_key_length(t->file);
    *w = field == 0 ? key : (uint16_t)(ctp_kf_record_length(t->file) - key);
    return RAX_OK;
}

int16_t d_fldgettype(void *, uint16_t field, uint16_t *w) {
    if (field > 1)
        return RAX_BAD_FIELD;
    *w = DICT_TYPE;
    return RAX_OK;
}

int16_t d_fldgethandle(void *, const char *name, uint16_t *field) {
    // Names must match exactly, including upper case.
    for (uint16_t i = 0; i < 2; i++) {
        if (strcmp(dict_names[i], name) == 0) {
            *field = i;
            return RAX_OK;
        }
    }
    return RAX_NO_SUCH_FIELD;
}

// The value points into the record buffer and is not a copy, so reading another record into that
// buffer changes it. Only buffer and field are used from the descriptor; table may be null, as
// d_fldblank passes it.
int16_t d_fldget(DBFLDDESC *d) {
    auto *b = (DictBuffer *)d->buffer;
    if (d->field > 1)
        return RAX_BAD_FIELD;
    uint16_t key = ctp_kf_key_length(b->table->file);
    size_t end = d->field == 0 ? key : b->record.size() - 1;
    uint8_t *p = b->record.data() + (d->field == 0 ? 0 : key);
    size_t n = 0;
    // The text ends at its first zero byte or at the field's width. A key that fills its width
    // runs straight into the translation, so callers must go by length and not look for a
    // terminator.
    while (p + n < b->record.data() + end && p[n])
        n++;
    d->type = DICT_TYPE;
    d->length = (uint16_t)n;
    d->value = (char *)p;
    return RAX_OK;
}

// A field is blank when its first byte is zero, so both fields are blank after d_recbufempty.
int16_t d_fldblank(void *buffer, uint16_t field, uint16_t *flag) {
    DBFLDDESC d{nullptr, buffer, field, 0, 0, nullptr};
    int16_t r = d_fldget(&d);
    if (r == RAX_OK)
        *flag = d.length == 0;
    return r;
}

} // namespace

// Only reading and forward movement are filled in. The entries for creating, inserting, writing
// fields, moving backwards and searching are left as they were, which is null in a new record.
void rax_dict_driver(RaxDriver *d) {
    d->type = RAX_TYPE_DICT;
    d->name = "Substitution table (*.DIC)|*.dic";
    d->pattern = "*.dic";
    d->tblopen = d_tblopen;
    d->tblclose = d_tblclose;
    d->tblnrecs = d_tblnrecs;
    d->recbufopen = d_recbufopen;
    d->recbufclose = d_recbufclose;
    d->recbufempty = d_recbufempty;
    d->recget = d_recget;
    d->recfirst = d_recfirst;
    d->recnext = d_recnext;
    d->recnflds = d_recnflds;
    d->recnum = d_recnum;
    d->fldgetname = d_fldgetname;
    d->fldgetlength = d_fldgetlength;
    d->fldgettype = d_fldgettype;
    d->fldgethandle = d_fldgethandle;
    d->fldget = d_fldget;
    d->fldblank = d_fldblank;
}
