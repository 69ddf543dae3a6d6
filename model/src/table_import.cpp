// Tables in imported text: the paragraphs between a definition marker and
// an end marker become a table (its record block, one block per row), and
// a table that cannot be built stays as plain paragraphs.
#include "model/tblimport.h"

#include <cstring>

#include "docfiles/fltcall.h"
#include "model/paraindex.h"
#include "model/ptag.h"
#include "model/txtstream.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

// The import callbacks share one state, g_tbl_import. tag_node types each paragraph and opens the
// state at a definition marker, linked notes what stands before the definition, and the linked
// call for the end marker runs build. build puts new blocks beside the old paragraphs, then frees
// the old ones and moves the first row. tag_node must see a node before linked does, because
// linked tests the type and last_index it left. An ordinary tag, a failed build or the end of the
// import closes the state again.
TBLIMPORT g_tbl_import;

#define I g_tbl_import

namespace {

#define MARKER_TYPE(i) ((uint16_t)(int16_t)(i))
#define MAX_CHAIN 65536u

// Field 3 + index of message 1171 is the name; a nonzero left or an empty field selects the
// built-in one. index & 3 keeps that lookup inside its four entries.
const char *marker_name(int index, char *out, size_t size) {
    static const char *const fallback[4] = {"Z_TBL_DEF", "Z_TBL_HROW", "Z_TBL_BROW", "Z_TBL_END"};
    int left = 0;
    util_pick_field(out, (uint32_t)size, msg_text(1171), 3 + index, &left);
    out[size - 1] = 0;
    if (left || !out[0]) {
        strncpy(out, fallback[index & 3], size - 1);
        out[size - 1] = 0;
    }
    return out;
}

int fold(int c) {
    return c >= 'a' && c <= 'z' ? c - 32 : c;
}

bool same_name(const char *a, const char *b) {
    for (; *a && *b; a++, b++)
        if (fold((uint8_t)*a) != fold((uint8_t)*b))
            return false;
    // The loop stops at the shorter name, so this holds only if both ended: "ab" against "abc"
    // compares 0 with 'c'.
    return *a == *b;
}

void copy_name(char *out, const char *in, size_t size) {
    // size must be at least 1; stopping at size - 1 cuts a longer name and leaves room for the
    // closing 0.
    size_t n = strnlen(in, size - 1);
    memcpy(out, in, n);
    out[n] = 0;
}

// Blanks off both ends.
void trim_blanks(char *s) {
    size_t n = strlen(s), a = 0;
    while (a < n && s[a] == ' ')
        a++;
    while (n > a && s[n - 1] == ' ')
        n--;
    memmove(s, s + a, n - a);
    s[n - a] = 0;
}

NEARPTR row_tag(int heading) {
    return ptag_find_or_add(tag_list->deflt, heading ? TBL_TAG_HEAD : TBL_TAG_BODY);
}

// last_marker, last_index and broken stay as they are; tag_node and ordinary_tag reset them when
// they next run with no table open.
void close_table(void) {
    I.open = 0;
    I.def = I.end = I.before = 0;
    I.rows = 0;
}

// Reads MARKER_TYPE backwards: 65534 is -2, the index tag_node gives a second definition inside an
// open table, and 0 to 3 are the four markers.
bool is_marker_type(uint16_t type) {
    int16_t t = (int16_t)type;
    return t >= -2 && t <= 3;
}

// The table's paragraphs from the definition on become plain paragraphs:
// flags 0, markers under their marker tags.
void retag(void) {
    MEMHANDLE n = I.def;
    // The walk goes to the end of the chain, not to I.end, because a table can be given up before
    // its end marker arrives.
    for (unsigned guard = 0; n && guard < MAX_CHAIN; guard++) {
        uint16_t type = mem_h_type(n);
        if (is_marker_type(type)) {
            int16_t t = (int16_t)type;
            char name[16];
            // A repeated definition has type -2 and returns to the definition marker's name, index
            // 0.
            marker_name(t < 0 ? 0 : t, name, sizeof name);
            mem_h_set_type(n, ptag_find_or_add(tag_list->deflt, name));
        }
        mem_h_set_flags(n, 0);
        n = mem_h_next(n);
    }
    close_table();
}

void abandon(const char *name) {
    alert_msg_s(0, 137, name);
    retag();
}

// The text of a node (its data, up to its 25); len receives its length.
const uint8_t *node_text(MEMHANDLE n, uint16_t *len) {
    *len = n ? mem_h_size(n) : 0;
    return n ? mem_h_addr(n) : nullptr;
}

// A new block after old, taking its flags; old's flags become 0.
MEMHANDLE replace_after(MEMHANDLE old, uint16_t type, uint32_t bytes) {
    // old stays linked until the last pass of build, which frees blocks whose flags are 0. If the
    // allocation fails, old keeps its flags.
    MEMHANDLE h = mem_h_alloc(type, bytes);
    if (!h)
        return 0;
    mem_h_set_type(h, type);
    mem_h_set_flags(h, mem_h_flags(old));
    mem_h_set_flags(old, 0);
    mem_h_link_after(old, h);
    return h;
}

// Column tags from a row marker's text: one generated tag a cell.
// Copies a marker's or definition's text without the hyphenation points
// that the import's hyphenation pass put into its longer words (keywords
// and tag names are read letter by letter); gives the length copied.
uint16_t copy_without_hyph_points(uint8_t *dst, const uint8_t *src, uint16_t len) {
    uint16_t n = 0;
    for (uint16_t i = 0; i < len; i++)
        if (src[i] != TXT_HYPH_POINT)
            dst[n++] = src[i];
    return n;
}

// The tags go into the scratch record's columns, from which import_row copies them, so a row
// marker governs the rows after it until another marker sets new tags. A marker text above 4096
// bytes leaves the tags unchanged.
void column_tags(MEMHANDLE marker, TBLREC *rec) {
    TBLCOL *cols = tbl_columns(rec, TBL_SCRATCH_BYTES);
    if (!cols)
        return;
    uint16_t len;
    const uint8_t *t = node_text(marker, &len);
    static uint8_t copy[4096];
    if (!t || len > sizeof copy)
        return;
    len = copy_without_hyph_points(copy, t, len);
    uint16_t off = 0;
    for (int i = 0; i < rec->columns; i++) {
        char name[64];
        uint16_t n = 0;
        TBLCELLMARK mark{};
        off = tbl_next_cell(reinterpret_cast<uint8_t *>(name), &n, sizeof name, off, copy, len, &mark);
        if (n)
            name[n - 1] = 0; // its 25
        else
            name[0] = 0;
        // Caps the name at 15 characters, although the buffer has room for more.
        name[15] = 0;
        trim_blanks(name);
        cols[i].tag = ptag_generated_tag(name);
    }
}

// Fills a row block from its paragraph's text; answers the bytes used.
uint16_t import_row(MEMHANDLE block, const uint8_t *text, uint16_t len, uint16_t size, TBLREC *rec,
                    MEMHANDLE rec_block, MEMHANDLE above, uint16_t row) {
    // The block is laid out as the head, n cell entries and then the cell texts back to back. The
    // answer 0 means failure to build.
    TBLCOL *cols = tbl_columns(rec, TBL_SCRATCH_BYTES);
    int n = rec->columns;
    uint8_t *p = mem_h_addr(block);
    if (!p || !cols)
        return 0;
    TBLROWHEAD head{};
    head.row = row;
    head.cells = (uint16_t)n;
    head.table = rec_block;
    head.end = I.end;
    head.text_offset = (uint16_t)(TBLROWHEAD_BYTES + TBLCOL_BYTES * n);
    uint16_t at = head.text_offset, off = 0;
    static TBLCOL entries[TS_IMPORT_COLUMNS];
    for (int i = 0; i < n && i < TS_IMPORT_COLUMNS; i++) {
        TBLCOL &e = entries[i];
        e = cols[i];
        e.flags = 0;
        uint16_t got = 0;
        TBLCELLMARK mark{};
        uint16_t limit = (uint16_t)(size - at < 32000 ? size - at : 32000);
        off = tbl_next_cell(p + at, &got, limit, off, text, len, &mark);
        e.tint_colour = mark.tint_colour;
        e.tint_pattern = mark.tint_pattern;
        // got counts the closing 25, so 2 means the cell holds a lone "+".
        if (got == 2 && p[at] == '+') {
            // Joined to the cell on its left.
            e.flags = 0x38;
            // Bit 0x08 marks a joined cell, 0x10 the leftmost and 0x20 the rightmost of its run.
            // For "a", "+", "+" the second cell makes the flags 0x18, 0x28; the third then clears
            // 0x20 in the second, which leaves 0x18, 0x08, 0x28.
            if (i > 0) {
                TBLCOL &l = entries[i - 1];
                if (!(l.flags & 0x08))
                    l.flags |= 0x18;
                else
                    l.flags &= (uint16_t)~0x20;
                e.flags &= (uint16_t)~0x10;
            }
            got = 0;
        } else if (got == 2 && p[at] == '^') {
            // Joined to the cell above: only a row of this table.
            e.flags = 0x07;
            uint8_t *a = above ? mem_h_addr(above) : nullptr;
            TBLROWHEAD ah;
            if (a && mem_h_size(above) >= TBLROWHEAD_BYTES) {
                memcpy(&ah, a, sizeof ah);
                if (i < ah.cells && TBLROWHEAD_BYTES + TBLCOL_BYTES * (i + 1) <= mem_h_size(above)) {
                    TBLCOL ae;
                    memcpy(&ae, a + TBLROWHEAD_BYTES + TBLCOL_BYTES * i, sizeof ae);
                    if (!(ae.flags & 0x01))
                        ae.flags |= 0x03;
                    else
                        ae.flags &= (uint16_t)~0x04;
                    memcpy(a + TBLROWHEAD_BYTES + TBLCOL_BYTES * i, &ae, sizeof ae);
                    e.flags &= (uint16_t)~0x02;
                    // The sideways bits come along from the cell above, so an area joined both
                    // ways keeps its left and right edges in this row.
                    e.flags |= (uint16_t)(ae.flags & 0x38);
                }
                // Fetched anew, as the row above was addressed in between.
                p = mem_h_addr(block);
            }
            got = 0;
        } else if (got == 3 && p[at] == p[at + 1] && (p[at] == '+' || p[at] == '^')) {
            got = 1; // a doubled "+" or "^" is the character itself
        } else if (got) {
            got--; // its 25 again below
        }
        // "ab" arrives with got 3, drops to 2, gets its 25 back at offset 2 and has length 3. A
        // joined cell keeps only the 25, length 1.
        p[at + got] = TXT_PARA_END;
        e.length = (uint16_t)(got + 1);
        at = (uint16_t)(at + got + 1);
        if (at >= size)
            break;
    }
    memcpy(p, &head, sizeof head);
    // The entries are written after the loop because a "+" still changes the entry to its left.
    memcpy(p + TBLROWHEAD_BYTES, entries, (size_t)TBLCOL_BYTES * n);
    return at;
}

// Answers 0 when the table stands, FLTST_TABLE for a failure that linked passes on as the status,
// and -1 when an alert has already told the user and the status stays untouched.
int build(void) {
    // before is the block ahead of the definition, so a definition that starts the chain is
    // refused.
    if (!I.before || !I.def || !I.end || I.broken)
        return FLTST_TABLE;
    TBLREC *rec = reinterpret_cast<TBLREC *>(I.scratch);
    // The defaults must be in place before tbl_read_definition works on the same buffer: one
    // column entry straight after the head, and the rules' offset straight after that entry.
    memset(I.scratch, 0, sizeof I.scratch);
    rec->flags = 21;
    rec->box_tag = tbl_generated_tag(tbl_ruling_tag_name(2));
    copy_name(rec->box_name, tbl_ruling_tag_name(2), sizeof rec->box_name);
    rec->hgrid_tag = rec->vgrid_tag = tbl_generated_tag(tbl_ruling_tag_name(1));
    copy_name(rec->hgrid_name, tbl_ruling_tag_name(1), sizeof rec->hgrid_name);
    copy_name(rec->vgrid_name, tbl_ruling_tag_name(1), sizeof rec->vgrid_name);
    rec->unit = TBLU_INCH;
    rec->columns = 1;
    rec->rows = I.rows;
    rec->col_offset = TBLREC_HEAD_BYTES;
    rec->rule_offset = TBLREC_HEAD_BYTES + TBLCOL_BYTES;
    if (TBLCOL *c = tbl_columns(rec, TBL_SCRATCH_BYTES))
        *c = TBLCOL{0, 1, 0, TBLW_NEW_COLUMN, 0, 0};
    if (mem_h_next(I.def) == I.end) {
        alert_msg(0, 139);
        return -1;
    }
    uint16_t len;
    const uint8_t *t = node_text(I.def, &len);
    if (!t || len == 0 || t[0] == TXT_PARA_END) {
        alert_msg_s(0, 142, "NULL PARAGRAPH");
        return -1;
    }
    static uint8_t def[TBL_SCRATCH_BYTES];
    // A longer definition is cut to the buffer before it is copied.
    uint16_t dl = len < sizeof def ? len : (uint16_t)sizeof def;
    dl = copy_without_hyph_points(def, t, dl);
    tbl_read_definition(def, dl, rec, sizeof I.scratch);
    rec = reinterpret_cast<TBLREC *>(I.scratch);

    MEMHANDLE rec_block = 0, first_row = 0, above = 0;
    uint16_t row = 0;
    MEMHANDLE n = I.def;
    for (unsigned guard = 0; n && guard < MAX_CHAIN; guard++) {
        MEMHANDLE next = mem_h_next(n);
        uint16_t type = mem_h_type(n);
        if (n == I.def) {
            size_t bytes = tbl_record_bytes(rec);
            // The record block inherits the hidden flags tag_node set on the definition, so the
            // freeing pass below keeps it.
            rec_block = replace_after(n, 0, (uint32_t)bytes);
            if (!rec_block)
                return FLTST_TABLE;
            memcpy(mem_h_addr(rec_block), I.scratch, bytes);
            next = mem_h_next(rec_block);
        } else if (n == I.end) {
            // The end marker is not replaced. Its own block shrinks to a lone paragraph end, so
            // the handle import_row stored in the row heads stays right.
            mem_h_resize(n, 1);
            if (uint8_t *p = mem_h_addr(n))
                p[0] = TXT_PARA_END;
            mem_h_set_type(n, TBL_END_TYPE);
            break;
        } else if (is_marker_type(type)) {
            column_tags(n, rec);
            // Flags of 0 let the last pass free the marker.
            mem_h_set_flags(n, 0);
        } else {
            uint16_t tl;
            const uint8_t *rt = node_text(n, &tl);
            static uint8_t copy[65535];
            if (!rt)
                return FLTST_TABLE;
            // import_row reads this copy while it fills the new block; 65535 bytes hold the
            // longest length a uint16_t can give.
            memcpy(copy, rt, tl);
            // A first size that is trimmed to the bytes used: 100 bytes of text in 3 columns ask
            // for 100 + 33 + 20 = 153. The cap keeps the size within 16 bits.
            uint32_t bytes = (uint32_t)tl + 11u * rec->columns + 20u;
            if (bytes > 65000)
                bytes = 65000;
            MEMHANDLE b = replace_after(n, type, bytes);
            if (!b)
                return FLTST_TABLE;
            uint16_t used = import_row(b, copy, tl, mem_h_size(b), rec, rec_block, above, row);
            if (!used)
                return FLTST_TABLE;
            mem_h_resize(b, used);
            mem_h_set_flags(b, TBL_ROW_FLAGS);
            if (!first_row)
                first_row = b;
            // A "^" in the next row changes the flags in this block.
            above = b;
            row++;
            next = mem_h_next(b);
        }
        n = next;
    }
    if (!rec_block || !first_row)
        return FLTST_TABLE;
    // The replaced paragraphs leave the chain.
    n = I.def;
    for (unsigned guard = 0; n && n != I.end && guard < MAX_CHAIN; guard++) {
        MEMHANDLE next = mem_h_next(n);
        if (mem_h_flags(n) == 0) {
            MEMHANDLE prev = mem_h_prev(n);
            if (prev)
                mem_h_set_next(prev, next);
            if (next)
                mem_h_set_prev(next, prev);
            if (I.def == n)
                I.def = 0;
            mem_h_free(n);
        } else {
            mem_h_set_flags(n, (uint16_t)(mem_h_flags(n) | 0x8000));
        }
        n = next;
    }
    mem_h_set_flags(I.end, TBL_HIDDEN_FLAGS);
    // The first row stands before the record block.
    MEMHANDLE rp = mem_h_prev(rec_block), fn = mem_h_next(first_row);
    // The chain "before, record, row 1, row 2" becomes "before, row 1, record, row 2".
    // tbl_row_blocks looks for the first row directly ahead of the record.
    if (mem_h_next(rec_block) == first_row) {
        if (rp)
            mem_h_set_next(rp, first_row);
        mem_h_set_prev(first_row, rp);
        mem_h_set_next(first_row, rec_block);
        mem_h_set_prev(rec_block, first_row);
        mem_h_set_next(rec_block, fn);
        if (fn)
            mem_h_set_prev(fn, rec_block);
    }
    return 0;
}

int marker_index(void *, const char *name) {
    // The first letter must be a capital Z, though the rest is compared without case: with the
    // built-in names "Z_tbl_end" is found and "z_tbl_end" is not.
    if (!name || name[0] != 'Z')
        return -1;
    for (int i = 0; i < 4; i++) {
        char m[16];
        if (same_name(name, marker_name(i, m, sizeof m)))
            return i;
    }
    return -1;
}

// Gives the type for a paragraph; index is 0 to 3 for a marker and -1 for a row. With no table
// open, -1 gets the default tag and markers 1 to 3 get a tag under their own name.
uint16_t tag_node(void *, MEMHANDLE node, int index, uint16_t *status) {
    if (!I.open) {
        I.last_marker = I.last_index = -2;
        I.broken = 0;
    }
    if (index == 0 && I.open) {
        alert_msg(0, 140);
        *status = FLTST_TABLE;
        index = -2;
    } else if (index == 0) {
        I.open = 1;
        I.def = node;
        I.end = 0;
        I.before = 0;
        I.rows = 0;
    }
    if (!I.open) {
        if (index < 0)
            return tag_list->deflt;
        char m[16];
        return ptag_find_or_add(tag_list->deflt, marker_name(index, m, sizeof m));
    }
    uint16_t type;
    if (index == -1) {
        // A row: its block becomes indexed when the table is built.
        I.rows++;
        type = row_tag(I.last_marker == 1);
    } else {
        type = MARKER_TYPE(index);
        mem_h_set_flags(node, (uint16_t)(mem_h_flags(node) | TBL_HIDDEN_FLAGS));
        // A row marker needs a row before the next marker: 1 followed directly by 2 sets broken,
        // and build then refuses the table.
        if ((I.last_index == 1 || I.last_index == 2) && index >= 1 && index <= 3) {
            alert_msg(0, 141);
            I.broken = 1;
        }
        // last_marker outlasts the rows after it, so they all get the heading or body tag;
        // last_index is just the paragraph before.
        if (index != 3)
            I.last_marker = index;
    }
    I.last_index = index;
    return type;
}

void ordinary_tag(void *, MEMHANDLE, const char *name) {
    if (!I.open) {
        I.last_marker = I.last_index = -2;
        I.broken = 0;
        return;
    }
    abandon(name);
}

void linked(void *, MEMHANDLE prev, MEMHANDLE node, uint16_t *status) {
    if (!I.open)
        return;
    if (node == I.def) {
        I.before = prev;
        return;
    }
    if (mem_h_type(node) != MARKER_TYPE(3) || I.last_index != 3)
        return;
    I.end = node;
    int r = build();
    if (r == 0) {
        flt_current.table_built = 1;
        close_table();
        return;
    }
    // Only a positive result becomes the status; -1 still puts the paragraphs back.
    if (r > 0)
        *status = (uint16_t)r;
    if (I.def)
        retag();
    close_table();
}

void import_end(void *) {
    // The end marker never came, so the paragraphs return to plain text.
    if (I.open) {
        abandon(ptag_generated_default_name());
    }
    close_table();
    I.last_marker = I.last_index = -2;
    I.broken = 0;
}

} // namespace

const char *tbl_marker_name(int index, char *out, size_t size) {
    return marker_name(index, out, size);
}

void tbl_import_install(void) {
    I = TBLIMPORT{};
    // -2 stands for nothing seen yet, since 0 to 3 are markers and -1 is a row.
    I.last_marker = I.last_index = -2;
    FLTTABLES t{};
    t.marker_index = marker_index;
    t.tag_node = tag_node;
    t.ordinary_tag = ordinary_tag;
    t.linked = linked;
    t.import_end = import_end;
    flt_set_tables(&t);
}
