// Views over their main table.
#include "tlx/dbview.h"

#include "qrn_qfs/qrn_qfs.h"
#include "tlx/convert.h"
#include "tlx/messages.h"
#include "win/kernel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

double calc_number;
uint8_t calc_value[16];

TABLEENTRY *main_table(int16_t v) {
    VIEWREC *view = ModelView(v);
    return view ? ModelTable((int16_t)view->table) : nullptr;
}

} // namespace

extern "C" {

int16_t DbOpenView(int16_t v, const char *name) {
    VIEWREC *view = ModelView(v);
    TABLEENTRY *t = main_table(v);
    if (!view || !t)
        return RCP_INVALID;
    if (!view->sort_table) {
        uint8_t *table = nullptr;
        SortLoadTable(&table, view->sort_name);
        view->sort_table = table;
    }
    SortUseTable(view->sort_table);
    view->index_flag = name != nullptr;
    view->index_handle = -1;
    if (name) {
        snprintf(view->index_name, sizeof view->index_name, "%s", name);
        HFILE h = QfsOpenFile(nullptr, QFS_READ, name);
        if (h == HFILE_ERROR)
            return -1;
        uint8_t count[4];
        if (_lread(h, count, 4) != 4) {
            _lclose(h);
            TlxShowMessage(DB_INDEX_READ, "Error encountered reading index file");
            return DB_INDEX_READ;
        }
        view->index_handle = (int16_t)h;
        view->record_count = (uint32_t)count[0] | (uint32_t)count[1] << 8 | (uint32_t)count[2] << 16 |
                             (uint32_t)count[3] << 24;
        view->position = view->record_count ? 1 : 0;
        return 0;
    }
    uint32_t count = 0;
    int16_t r = RAX_TBLNRECS(t->table, &count);
    view->record_count = count;
    view->position = count ? 1 : 0;
    t->current_record = view->position;
    return r;
}

void DbCloseView(int16_t v) {
    VIEWREC *view = ModelView(v);
    if (!view)
        return;
    if (view->index_handle != -1)
        _lclose(view->index_handle);
    view->index_handle = -1;
    view->position = 0;
    view->record_count = 0;
}

RECBUFSET *DbOpenRecBufs(int16_t v) {
    TABLEENTRY *t = main_table(v);
    auto *set = (RECBUFSET *)calloc(1, sizeof(RECBUFSET));
    auto *buffers = set ? (RAXHANDLE *)calloc(tlx_model.table_count + 1, sizeof(RAXHANDLE)) : nullptr;
    if (!buffers) {
        free(set);
        TlxMemoryError();
        return nullptr;
    }
    set->view = v;
    set->table_count = tlx_model.table_count;
    set->buffers = buffers;
    RAXHANDLE b = 0;
    if (!t || RAX_RECBUFOPEN(t->table, &b) != 0) {
        DbCloseRecBufs(set);
        return nullptr;
    }
    buffers[ModelView(v)->table] = b;
    return set;
}

void DbCloseRecBufs(RECBUFSET *set) {
    if (!set)
        return;
    for (uint16_t i = 0; i < set->table_count; i++) {
        if (set->buffers[i])
            RAX_RECBUFCLOSE(set->buffers[i]);
    }
    free(set->buffers);
    free(set);
}

uint32_t DbViewRecordCount(int16_t v) {
    VIEWREC *view = ModelView(v);
    return view ? view->record_count : 0;
}

int16_t DbGotoPosition(int16_t v, uint32_t position) {
    VIEWREC *view = ModelView(v);
    TABLEENTRY *t = main_table(v);
    if (!view || !t)
        return RCP_INVALID;
    view->position = position;
    uint32_t number = position;
    if (view->index_handle != -1) {
        uint8_t bytes[4];
        if (_llseek(view->index_handle, (LONG)(4 * position), 0) < 0 ||
            _lread(view->index_handle, bytes, 4) != 4)
            return DB_INDEX_READ;
        number = (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 |
                 (uint32_t)bytes[3] << 24;
    }
    t->current_record = number;
    return RAX_RECGOTO(t->table, number);
}

int16_t DbNextRecord(int16_t v) {
    VIEWREC *view = ModelView(v);
    if (!view || view->position >= view->record_count)
        return DB_AT_LAST;
    return DbGotoPosition(v, view->position + 1);
}

int16_t DbLoadRecord(int16_t v, RECBUFSET *set) {
    VIEWREC *view = ModelView(v);
    TABLEENTRY *t = main_table(v);
    if (!view || !t || !set)
        return RCP_INVALID;
    int16_t r = RAX_RECGET(t->table, set->buffers[view->table]);
    if (r != 0)
        DbErrorBox((int16_t)view->table, r);
    return r;
}

uint32_t DbRecordNumber(int16_t v) {
    TABLEENTRY *t = main_table(v);
    return t ? t->current_record : 0;
}

const uint8_t *DbFieldText(int16_t position, RECBUFSET *set, uint16_t *type, uint16_t *length) {
    static const uint8_t empty[1] = {0};
    *type = 0;
    *length = 0;
    if (!set)
        return empty;
    int16_t number = position;
    int16_t source = DbMapViewField(set->view, &number);
    if (source == SRC_CALC) {
        CALCREC &c = ModelView(set->view)->calc->recs[number];
        switch (c.type) {
        case CALC_NUMERIC:
            calc_number = CalcEvalNumeric(set, set->view, number);
            memcpy(calc_value, &calc_number, 8);
            *type = 0x72;
            *length = 8;
            return calc_value;
        case CALC_LOGICAL:
            calc_value[0] = (uint8_t)CalcEvalLogical(set, set->view, number);
            *type = 0x14;
            *length = 1;
            return calc_value;
        case CALC_DATE:
        case CALC_TIME: {
            double d = CalcEvalNumeric(set, set->view, number);
            if (c.type == CALC_DATE) {
                DbDaysToDate(d > 0 ? (int32_t)d : 0, (char *)calc_value);
                *type = 0x13;
                *length = 8;
            } else {
                long s = d > 0 ? (long)d : 0;
                snprintf((char *)calc_value, sizeof calc_value, "%02ld%02ld%02ld", s / 3600 % 100,
                         s / 60 % 60, s % 60);
                *type = 0x15;
                *length = 6;
            }
            return calc_value;
        }
        default: {
            const char *text = CalcEvalText(set, set->view, number);
            *type = 0x11;
            *length = (uint16_t)strlen(text);
            return (const uint8_t *)text;
        }
        }
    }
    if (source < 0 || source >= SRC_SUBVIEW || !set->buffers[source])
        return empty;
    TABLEENTRY *t = tlx_model.tables[source];
    FLDDESC d{t->table, set->buffers[source], (uint16_t)number, 0, 0, nullptr};
    if (RAX_FLDGET(&d) != 0 || !d.value)
        return empty;
    *type = d.type;
    *length = d.length;
    if (((d.type >> 4) & 0x0F) == SF_TEXT && t->code_page && d.length) {
        uint8_t *copy = DbConvBuffer();
        if (copy) {
            uint16_t n = d.length < CONV_MAX_RESULT ? d.length : (uint16_t)CONV_MAX_RESULT;
            memcpy(copy, d.value, n);
            CpTranslateBytes(copy, n, (int16_t)t->code_page);
            *length = n;
            return copy;
        }
    }
    return d.value;
}

uint16_t DbFieldFirstLine(char *buffer, int16_t position, RECBUFSET *set) {
    int16_t number = position;
    int16_t source = DbMapViewField(set->view, &number);
    buffer[0] = 0;
    if (source < 0 || source >= SRC_SUBVIEW || !set->buffers[source])
        return 0;
    uint16_t got = 0;
    RAX_FLDGETBYTE(set->buffers[source], (uint16_t)number, RAX_BYTES_START, buffer, 256, &got);
    uint16_t end = 0;
    RAX_FLDGETBYTE(set->buffers[source], (uint16_t)number, RAX_BYTES_END, buffer + 256, 0, &end);
    got = got > 256 ? 256 : got;
    buffer[got] = 0;
    uint16_t n = (uint16_t)strcspn(buffer, "\r\n");
    buffer[n] = 0;
    return n;
}

uint16_t DbFieldValue(uint16_t capacity, char *buffer, int16_t position, RECBUFSET *set) {
    if (!capacity || !buffer)
        return 0;
    buffer[0] = 0;
    int16_t number = position;
    int16_t source = set ? DbMapViewField(set->view, &number) : -1;
    if (source < 0 || source >= SRC_SUBVIEW || !set->buffers[source])
        return 0;
    auto *raw = (char *)malloc((size_t)capacity + 1);
    if (!raw) {
        TlxMemoryError();
        return 0;
    }
    uint16_t got = 0;
    RAX_FLDGETBYTE(set->buffers[source], (uint16_t)number, RAX_BYTES_START, raw, capacity, &got);
    uint16_t end = 0;
    RAX_FLDGETBYTE(set->buffers[source], (uint16_t)number, RAX_BYTES_END, raw, 0, &end);
    got = got > capacity ? capacity : got;
    uint16_t n = 0;
    for (uint16_t i = 0; i < got && n + 1 < capacity; i++) {
        unsigned char c = (unsigned char)raw[i];
        if (c == 0xFF)
            continue;
        if (c == 0x8D && i + 1 < got && raw[i + 1] == '\n') {
            i++;
            continue;
        }
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < got && raw[i + 1] == '\n')
                i++;
            if (n + 2 >= capacity)
                break;
            buffer[n++] = '\r';
            buffer[n++] = '\n';
            continue;
        }
        buffer[n++] = (char)c;
    }
    buffer[n] = 0;
    free(raw);
    TABLEENTRY *t = tlx_model.tables[source];
    if (n && t->code_page)
        CpTranslateBytes((uint8_t *)buffer, n, (int16_t)t->code_page);
    return n;
}

} // extern "C"
