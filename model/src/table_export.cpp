// Tables in exported text: a table goes out as its definition paragraph
// under the definition marker, for each row a row marker naming the cells'
// tags where they change, the row as one paragraph of the default tag with
// ", " between its cells, and the end marker.
#include <cstring>
#include <vector>

#include "docfiles/fltcall.h"
#include "model/model.h"
#include "model/tblimport.h"

namespace {

struct EXPORTTABLE {
    bool open;
    int last_index;    // -1 a row, 0-3 a marker, -2 none
    int last_row_kind; // 1 heading, 2 body, -2 none
    bool marker_sent;  // the row's marker went out; the row itself comes next
    MEMHANDLE record;
    std::vector<uint8_t> rec;       // the record (head, columns, rules)
    std::vector<uint16_t> col_tags; // the column tags the last marker named
    std::vector<uint8_t> text;
};
EXPORTTABLE E;

const unsigned kGuard = 65536u;

std::vector<uint8_t> bytes_of(MEMHANDLE b) {
    std::vector<uint8_t> v;
    uint16_t n = b ? mem_h_size(b) : 0;
    const uint8_t *p = n ? mem_lock(b, 1) : nullptr;
    if (p) {
        v.assign(p, p + n);
        mem_lock(b, 0);
    }
    return v;
}

bool is_record(MEMHANDLE b) {
    return b && (mem_h_flags(b) & TB_HIDDEN) && mem_h_type(b) == 0 && mem_h_size(b) >= TBLREC_HEAD_BYTES;
}

bool is_end(MEMHANDLE b) {
    return b && (mem_h_flags(b) & TB_HIDDEN) && mem_h_type(b) == TBL_END_TYPE;
}

NEARPTR table_tag(int heading) {
    return ptag_find(heading ? TBL_TAG_HEAD : TBL_TAG_BODY);
}

bool is_row(MEMHANDLE b) {
    if (!b || (mem_h_flags(b) & 0x0F00) != TBL_ROW_FLAGS)
        return false;
    NEARPTR t = mem_h_type(b);
    return t && (t == table_tag(1) || t == table_tag(0));
}

// The row's head, cell entries and the start of each cell's text; false
// when the block does not hold them.
bool row_cells(const std::vector<uint8_t> &d, TBLROWHEAD *h, std::vector<TBLCOL> *cells,
               std::vector<uint16_t> *starts) {
    if (d.size() < TBLROWHEAD_BYTES)
        return false;
    memcpy(h, d.data(), TBLROWHEAD_BYTES);
    size_t entries = (size_t)TBLROWHEAD_BYTES + (size_t)TBLCOL_BYTES * h->cells;
    if (entries > d.size())
        return false;
    cells->resize(h->cells);
    starts->resize(h->cells);
    if (h->cells)
        memcpy(cells->data(), d.data() + TBLROWHEAD_BYTES, (size_t)TBLCOL_BYTES * h->cells);
    size_t at = h->text_offset;
    for (size_t i = 0; i < cells->size(); i++) {
        uint16_t len = (*cells)[i].length;
        if (len == 0 || at + len > d.size())
            return false;
        (*starts)[i] = (uint16_t)at;
        at += len;
    }
    return true;
}

const char *tag_name_of(NEARPTR tag) {
    static char name[TAG_NAME_BYTES];
    TAGREC *r = tag ? tagrec_host(tag) : nullptr;
    name[0] = 0;
    if (r) {
        memcpy(name, r->name, sizeof name);
        name[sizeof name - 1] = 0;
    }
    return name;
}

void put(std::vector<uint8_t> &out, const char *s) {
    out.insert(out.end(), s, s + strlen(s));
}

// The cells' tag names, ", " between them.
void marker_text(const std::vector<TBLCOL> &cells) {
    E.text.clear();
    for (size_t i = 0; i < cells.size(); i++) {
        if (i)
            put(E.text, ", ");
        put(E.text, tag_name_of(cells[i].tag));
    }
    E.text.push_back(TXT_PARA_END);
}

// The cells' texts: straddle continuations as "^" and "+", a cell that is
// only one of them doubled, ", " inside a cell doubled, a tint as a hidden
// item after the cell.
void row_text(const std::vector<uint8_t> &d, const std::vector<TBLCOL> &cells,
              const std::vector<uint16_t> &starts) {
    E.text.clear();
    for (size_t i = 0; i < cells.size(); i++) {
        if (i)
            put(E.text, ", ");
        const TBLCOL &c = cells[i];
        const uint8_t *cell = d.data() + starts[i];
        uint16_t len = c.length;
        if ((c.flags & TBLC_VSTRADDLE) && !(c.flags & TBLC_VTOP)) {
            E.text.push_back('^');
        } else if ((c.flags & TBLC_HSTRADDLE) && !(c.flags & TBLC_HFIRST)) {
            E.text.push_back('+');
        } else if (len == 2 && (cell[0] == '+' || cell[0] == '^')) {
            E.text.push_back(cell[0]);
            E.text.push_back(cell[0]);
        } else {
            uint8_t buf[TBL_SCRATCH_BYTES * 2];
            uint16_t n = tbl_row_export_text(cell, len, buf, sizeof buf);
            E.text.insert(E.text.end(), buf, buf + n);
        }
        if (c.tint_colour || c.tint_pattern) {
            const uint8_t item[8] = {TXT_ITEM,
                                     4,
                                     0,
                                     ITEM_HIDDEN,
                                     'B',
                                     (uint8_t)(c.tint_colour + 48),
                                     (uint8_t)(c.tint_pattern + 48),
                                     TXT_ITEM_CLOSE};
            E.text.insert(E.text.end(), item, item + sizeof item);
        }
    }
    E.text.push_back(TXT_PARA_END);
}

void close_table(void) {
    E = EXPORTTABLE{};
    E.last_index = E.last_row_kind = -2;
}

void begin(void *) {
    close_table();
}

MEMHANDLE setup(void *, MEMHANDLE node) {
    if (!is_row(node) && !is_record(node) && !is_end(node)) {
        if (E.open)
            close_table(); // the table ended without its end block
        return 0;
    }
    if (!E.open) {
        // The first row stands before the record: the record comes first.
        if (is_row(node) && is_record(mem_h_next(node)))
            return mem_h_next(node);
        return is_record(node) ? node : 0;
    }
    if (E.last_index == 0 && E.record)
        return mem_h_prev(E.record); // the first row, after the definition
    if (is_record(node))
        return mem_h_next(node);
    return node;
}

int tag_name(void *, MEMHANDLE part, char *name, int size) {
    char m[32];
    name[0] = 0;
    if (is_record(part)) {
        E.open = true;
        E.record = part;
        E.rec = bytes_of(part);
        E.last_index = 0;
        E.last_row_kind = -2;
        E.marker_sent = false;
        E.col_tags.clear();
        strncpy(name, tbl_marker_name(0, m, sizeof m), (size_t)size - 1);
        name[size - 1] = 0;
        return 1;
    }
    if (is_end(part)) {
        E.last_index = 3;
        strncpy(name, tbl_marker_name(3, m, sizeof m), (size_t)size - 1);
        name[size - 1] = 0;
        return 1;
    }
    if (E.marker_sent) {
        E.marker_sent = false; // the row itself, under the default tag
        E.last_index = -1;
        return 0;
    }
    std::vector<uint8_t> d = bytes_of(part);
    TBLROWHEAD h;
    std::vector<TBLCOL> cells;
    std::vector<uint16_t> starts;
    if (!row_cells(d, &h, &cells, &starts))
        return 0;
    int kind = mem_h_type(part) == table_tag(1) ? 1 : 2;
    bool same = kind == E.last_row_kind && E.col_tags.size() == cells.size();
    for (size_t i = 0; same && i < cells.size(); i++)
        same = E.col_tags[i] == cells[i].tag;
    E.col_tags.clear();
    for (const TBLCOL &c : cells)
        E.col_tags.push_back(c.tag);
    E.last_row_kind = kind;
    if (same) {
        E.last_index = -1;
        return 0;
    }
    E.marker_sent = true;
    E.last_index = kind;
    strncpy(name, tbl_marker_name(kind, m, sizeof m), (size_t)size - 1);
    name[size - 1] = 0;
    return 1;
}

const uint8_t *text(void *, MEMHANDLE part, uint16_t *len) {
    E.text.clear();
    if (is_record(part)) {
        static uint8_t out[TBL_SCRATCH_BYTES];
        uint8_t *end = tbl_write_definition(reinterpret_cast<const TBLREC *>(E.rec.data()), E.rec.size(), out,
                                            sizeof out);
        E.text.assign(out, end);
    } else if (is_end(part)) {
        E.text.push_back(TXT_PARA_END);
        close_table();
    } else {
        std::vector<uint8_t> d = bytes_of(part);
        TBLROWHEAD h;
        std::vector<TBLCOL> cells;
        std::vector<uint16_t> starts;
        if (row_cells(d, &h, &cells, &starts)) {
            if (E.marker_sent)
                marker_text(cells);
            else
                row_text(d, cells, starts);
        }
    }
    if (E.text.empty() || E.text.back() != TXT_PARA_END)
        E.text.push_back(TXT_PARA_END);
    *len = (uint16_t)(E.text.size() > 0xFFFF ? 0xFFFF : E.text.size());
    return E.text.data();
}

int again(void *) {
    return E.marker_sent ? 1 : 0;
}

} // namespace

void tbl_export_install(void) {
    close_table();
    FLTTABLEOUT t{};
    t.begin = begin;
    t.setup = setup;
    t.tag_name = tag_name;
    t.text = text;
    t.again = again;
    flt_set_table_export(&t);
}
