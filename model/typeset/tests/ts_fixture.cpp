/*
 * Test support for the typesetter: it builds paragraph text as bytes, supplies a font host with
 * fixed character widths, sets up the memory and node stores, and turns composed lines into plain
 * values that tests can compare. Text goes into a memory block, lines are composed from it one at
 * a time, and each is copied into a view before its nodes are freed. The views draw on the global
 * composer state as well as on the nodes, so a line must be read before the next one is composed.
 */
#include "ts_fixture.h"

#include <cstring>

namespace {

// Slots outside 1 to 3 fall back to slot 1. Slot 2 is the contrasting font: twice the height and
// no kerning table. The kerning pointer leads into the vector itself, so adding a pair later can
// move the data and leave that pointer stale.
int select_font(void *ctx, const TSFONTREQ *req, TSFONT *out) {
    WidthTable *t = static_cast<WidthTable *>(ctx);
    t->selects++;
    t->last = *req;
    uint8_t s = req->slot >= 1 && req->slot <= 3 ? req->slot : 1;
    out->widths = t->widths[s];
    out->kern = s == 2 ? nullptr : t->kern.data();
    out->kern_bytes = s == 2 ? 0 : (uint16_t)t->kern.size();
    out->ascent = (uint16_t)(s == 2 ? 240 : 120);
    out->descent = (uint16_t)(s == 2 ? 60 : 30);
    out->size = req->size;
    return 1;
}

} // namespace

WidthTable::WidthTable() {
    for (int f = 0; f < 4; f++)
        for (auto &w : widths[f])
            w = f == 2 ? 200 : 100;
    // The first 384 bytes are an index of 192 two-byte entries, for characters 32 to 223; a zero
    // entry means the character has no pair list.
    kern.assign(384, 0);
    set(' ', 50);
    set('i', 40);
    set('m', 150);
    set('-', 60);
    set('W', 180);
    set('@', 200);
    set('0', 90);
    set('.', 30);
    set(',', 30);
    set('K', 130);
    set('k', 110);
    set('C', 120);
}

// The character must be 32 or above. Slot 2 gets double the width, so 'W' is 180 in slots 1 and 3
// and 360 in slot 2.
void WidthTable::set(uint8_t c, uint16_t w) {
    widths[1][c - 32] = w;
    widths[3][c - 32] = w;
    widths[2][c - 32] = (uint16_t)(w * 2);
}

// A list holds three bytes per pair, the second character and the adjustment low byte first, and
// ends in a zero. The first pair added puts 384 in its index entry and grows the table to 388
// bytes. Pairs sharing a first character must be added in succession, because reopening drops the
// final zero of the whole table, not of a particular list.
void WidthTable::pair(uint8_t first, uint8_t second, int16_t adjust) {
    uint16_t idx = (uint16_t)(2 * (first - 32));
    if (rd16(kern.data() + idx) == 0) {
        if (kern.size() > 384)
            kern.push_back(0); // end of the previous list
        wr16(kern.data() + idx, (uint16_t)kern.size());
    } else {
        kern.pop_back(); // reopen this list
    }
    kern.push_back(second);
    kern.push_back((uint8_t)adjust);
    kern.push_back((uint8_t)((uint16_t)adjust >> 8));
    kern.push_back(0);
}

void WidthTable::seal() {
    if (kern.size() == 384)
        kern.push_back(0);
}

int32_t LineView::run_sum() const {
    int32_t s = 0;
    // A leader run's width covers only its repeated characters, so the space before and after them
    // is added: 780 + 11 + 10 gives a gap of 801.
    for (const RunView &r : runs)
        s += r.width + ((r.breaks & RUN_LEADER_BREAKS) ? r.lead_off + r.lead_rem : 0);
    return s;
}

Bytes txt(const std::string &s) {
    return Bytes(s.begin(), s.end());
}

Bytes attr(uint8_t font, uint8_t size, uint16_t style, uint8_t colour, uint8_t b6, uint8_t b7) {
    return Bytes{24, font, size, (uint8_t)style, (uint8_t)(style >> 8), colour, b6, b7, 24};
}

// The length counts the type byte and the data but not the tail, which lies between the counted
// bytes and the closing 27. Type 5 with "hid" gives 26, 4, 0, 5, 'h', 'i', 'd', 27.
Bytes item(uint8_t type, const Bytes &data, const Bytes &tail) {
    uint16_t l = (uint16_t)(1 + data.size());
    Bytes b{26, (uint8_t)l, (uint8_t)(l >> 8), type};
    b.insert(b.end(), data.begin(), data.end());
    b.insert(b.end(), tail.begin(), tail.end());
    b.push_back(27);
    return b;
}

Bytes operator+(const Bytes &a, const Bytes &b) {
    Bytes r = a;
    r.insert(r.end(), b.begin(), b.end());
    return r;
}

Bytes operator+(const Bytes &a, const std::string &b) {
    return a + txt(b);
}

uint16_t slot_free(uint16_t slot) {
    return g_nodes->slot[slot].free;
}

int free_list_length(uint16_t slot) {
    FARPTR n = g_nodes->slot[slot].free_list, prev = 0;
    int count = 0;
    while (n && count < 1000) {
        uint8_t *p = ts_node(n);
        // A node keeps its next link at byte 0 and its previous link at byte 4. A mismatch gives
        // -1, and the limit of 1000 ends the walk if the list loops.
        if (!p || (prev && rd32(p + 4) != prev))
            return -1;
        prev = n;
        n = rd32(p);
        count++;
    }
    return count;
}

void TsTest::SetUp() {
    alert_rec_install(0);
    near_heap_init();
    mem_set_strict(1);
    ASSERT_EQ(mem_ems_init(ems_pages(), 0), 0);
    ASSERT_EQ(mem_pages_init(), 0);
    ASSERT_GE(mem_far_add_segments(2), 1);
    ASSERT_EQ(ts_init(), 1);
    TSFONTHOST fh{&wt, select_font};
    ts_set_font_host(&fh);
    ts_set_item_host(nullptr);
    g_ts = TSCOMP{};
    g_model = MODELSTATE{};
    chapter_flags = 0;
    tag = TAGREC{};
    tag.font_slot = 1;
    tag.point_size = 10;
    tag.style = 0;
    tag.colour = 0;
    tag.norm_space = 1000;
    tag.d_norm_space = 50;
    tag.d_min_space = 20;
    tag.d_max_space = 100;
    tag.leader_char = '.';
    // Taken while no line exists, so tests can compare against it after freeing to detect leaked
    // nodes.
    initial_free = slot_free(1);
}

void TsTest::TearDown() {
    ts_set_font_host(nullptr);
    ts_set_item_host(nullptr);
    mem_shutdown();
    mem_set_strict(0);
    alert_set_sink(nullptr);
}

// The caller owns the returned handle and must free it.
MEMHANDLE TsTest::block(const Bytes &b) {
    MEMHANDLE h = mem_h_alloc(0, (uint32_t)b.size());
    EXPECT_NE(h, 0);
    uint8_t *p = mem_lock(h, 1);
    EXPECT_NE(p, nullptr);
    if (p && !b.empty())
        memcpy(p, b.data(), b.size());
    mem_lock(h, 0);
    return h;
}

LineView TsTest::read_line(FARPTR header, uint16_t result) {
    LineView v{};
    v.result = result;
    LINEHDR *h = ts_line_hdr(header);
    if (!h)
        return v;
    v.x = h->x;
    v.aligned_x = h->aligned_x;
    v.measure = h->measure;
    v.depth = h->depth;
    v.kind = h->kind;
    v.run_count = h->runs;
    v.width = g_ts.line_width;
    v.end = g_ts.pos;
    FARPTR r = h->first_run;
    for (int guard = 0; r && guard < 300; guard++) {
        RUNNODE *n = ts_run_node(r);
        if (!n)
            break;
        RunView rv{};
        rv.offset = n->r.text;
        rv.count = n->r.count;
        rv.width = n->r.width;
        rv.flags = n->r.rflags;
        rv.breaks = n->r.breaks;
        rv.leader = n->r.leader;
        rv.lead_off = n->r.lead_off;
        rv.lead_rem = n->r.lead_rem;
        rv.tflags = n->r.tflags;
        rv.ascent = n->r.ascent;
        rv.descent = n->r.descent;
        // For these runs the text field is a near address, not an offset into the paragraph.
        if (n->r.tflags & RUNT_OWN_DATA) {
            const uint8_t *p = near_host(n->r.text, 1);
            rv.text = p ? std::string(1, (char)*p) : "?";
        } else if (n->r.breaks & RUN_LEADER_BREAKS) {
            rv.text = n->r.text < g_ts.para_len ? std::string(1, (char)g_ts.text[n->r.text]) : "?";
        } else {
            for (int i = 0; i < n->r.count && n->r.text + i < g_ts.para_len; i++)
                rv.text.push_back((char)g_ts.text[n->r.text + i]);
        }
        v.runs.push_back(rv);
        r = n->next;
    }
    return v;
}

std::vector<LineView> TsTest::compose(const Bytes &text, int16_t measure, int max_lines) {
    Bytes t = text;
    if (t.empty() || t.back() != TXT_PARA_END)
        t.push_back(TXT_PARA_END);
    last_text = t;
    std::vector<LineView> out;
    MEMHANDLE h = block(t);
    if (!ts_para_begin(h, 0, 0, &tag)) {
        ADD_FAILURE() << "paragraph set-up";
        return out;
    }
    g_ts.col_left = col_left;
    g_ts.para_left = para_left;
    g_ts.para_width = measure;
    g_ts.depth = 0;
    // The hook runs after the geometry is set, so it can override any of it for the first line.
    if (before_first)
        before_first();
    FARPTR first = 0, last = 0;
    for (int i = 0; i < max_lines; i++) {
        if (!ts_reserve_nodes(TS_LINE_RESERVE)) {
            ADD_FAILURE() << "node reserve";
            break;
        }
        uint16_t r = ts_compose_line();
        // No header is read in this case; the view carries only the result and the position.
        if (r & TSR_NOTHING) {
            LineView v{};
            v.result = r;
            v.end = g_ts.pos;
            out.push_back(v);
            break;
        }
        FARPTR hdr = g_ts.header;
        out.push_back(read_line(hdr, r));
        ts_line_extent(hdr, 0, nullptr, nullptr);
        LINEHDR *lh = ts_line_hdr(hdr);
        // The chain must end in zero at each step, since freeing follows these links from the
        // first line.
        lh->next = 0;
        lh->prev = last;
        if (last)
            ts_line_hdr(last)->next = hdr;
        else
            first = hdr;
        last = hdr;
        if ((r & TSR_PARA_END) || (r & TSR_NODES_OUT))
            break;
    }
    ts_para_end();
    // If no line was composed the chain is null, and this call merely resets the free position.
    ts_free_lines(first);
    mem_h_free(h);
    return out;
}

// Composing stops after one line, so text beyond it is not set. A failed set-up yields an empty
// view.
LineView TsTest::line(const Bytes &text, int16_t measure) {
    std::vector<LineView> v = compose(text, measure, 1);
    return v.empty() ? LineView{} : v[0];
}

// Gives the result in hex, then each run as text:width, with any flags other than tracking and
// kerning after a '#'. A run "aaa" 300 wide followed by a tab and "b" 100 wide reads "2:
// aaa:300|\9b:100".
std::string show(const LineView &l) {
    char buf[64];
    snprintf(buf, sizeof buf, "%x:", l.result);
    std::string s = buf;
    for (size_t i = 0; i < l.runs.size(); i++) {
        const RunView &r = l.runs[i];
        s += i ? "|" : " ";
        for (char c : r.text) {
            // Without the cast, codes from 128 up would be negative where char is signed and would
            // be escaped as control codes.
            if ((uint8_t)c < 32) {
                snprintf(buf, sizeof buf, "\\%d", (uint8_t)c);
                s += buf;
            } else {
                s += c;
            }
        }
        snprintf(buf, sizeof buf, ":%d", r.width);
        s += buf;
        uint8_t f = (uint8_t)(r.flags & ~(RUNF_TRACKING | RUNF_KERNING));
        if (f) {
            snprintf(buf, sizeof buf, "#%x", f);
            s += buf;
        }
    }
    return s;
}

std::string show(const std::vector<LineView> &lines) {
    std::string s;
    for (size_t i = 0; i < lines.size(); i++)
        s += (i ? " / " : "") + show(lines[i]);
    return s;
}
