/*
 * Sets up a predictable environment for tests of generated text and turns results into byte
 * vectors that are easy to compare. SetUp installs a host whose entity switch and clock read the
 * static members, so a test can change them between calls. Tags and caption records are built
 * straight in the model's memory. The byte helpers build expected paragraphs, and show makes a
 * mismatch readable.
 */
#include "hdr_fixture.h"

#include <cstring>

#include "shell/lmutil.h"

int HdrTest::entity_on;
int HdrTest::year, HdrTest::month, HdrTest::day, HdrTest::hour, HdrTest::minute;

void HdrTest::SetUp() {
    DrvTest::SetUp();
    entity_on = 0;
    year = 2026, month = 3, day = 5, hour = 14, minute = 7;
    HDRHOST h{};
    h.entity_on = [](void *) { return entity_on; };
    h.now = [](void *, int *y, int *mo, int *d, int *hh, int *mi) {
        *y = year, *mo = month, *d = day, *hh = hour, *mi = minute;
    };
    hdr_set_host(&h);
    hdr_letters_reload();
    hdr_dates_allowed = 0;
    chapter_set_defaults();
}

void HdrTest::TearDown() {
    hdr_set_host(nullptr);
    hdr_dates_allowed = 0;
    DrvTest::TearDown();
}

NEARPTR HdrTest::named_tag(const char *name) {
    TAGREC t = base_tag();
    strncpy(t.name, name, sizeof t.name - 1);
    NEARPTR n = make_tag(t);
    // The link is cleared before the list is searched for its end, since that walk stops at a zero
    // next.
    tagnode_host(n)->next = 0;
    // Link at the end of the body list so that it is found by name.
    TAGLIST &l = tag_lists[TAGLIST_BODY];
    if (!l.first)
        l.first = n;
    else {
        NEARPTR last = l.first;
        while (tagnode_host(last)->next)
            last = tagnode_host(last)->next;
        tagnode_host(last)->next = n;
        tagnode_host(n)->prev = last;
    }
    // The first tag named in a list without a default becomes the default.
    if (!l.deflt)
        l.deflt = n;
    return n;
}

Bytes HdrTest::expand(const char *tmpl, NEARPTR page, NEARPTR caption, int brackets) {
    uint8_t out[512];
    uint8_t *end = hdr_expand_template(page, caption, tmpl, out, sizeof out, brackets);
    // The end pointer stands on the terminating zero, so the zero is not part of the result.
    return Bytes(out, end);
}

Bytes HdrTest::number(int style, int32_t n) {
    uint8_t buf[256];
    HDROUT o = hdr_out(buf, sizeof buf);
    num_format(style, n, &o);
    return Bytes(buf, o.p);
}

NEARPTR HdrTest::caption_record(uint16_t number, uint16_t flags) {
    NEARPTR c = near_block_get(sizeof(CAPDEF));
    CAPDEF *r = (CAPDEF *)near_host(c, sizeof(CAPDEF));
    memset(r, 0, sizeof *r);
    FARPTR def = mem_far_calloc(0, 84);
    // The record is looked up again after the allocation, so the store does not rely on a host
    // pointer taken before it.
    r = (CAPDEF *)near_host(c, sizeof(CAPDEF));
    r->label_def = def;
    far_pokew(def + 2, flags);
    far_pokew(def + 4, number);
    return c;
}

Bytes HdrTest::block_bytes(MEMHANDLE b) {
    uint8_t *p = mem_lock(b, 1);
    Bytes v(p, p + mem_h_size(b));
    mem_lock(b, 0);
    return v;
}

Bytes B(const std::string &s) {
    return Bytes(s.begin(), s.end());
}

Bytes attr(uint16_t style, uint8_t font, uint8_t size, uint8_t colour) {
    Bytes r(txt_neutral_attr, txt_neutral_attr + ATTRREC_BYTES);
    r[1] = font;
    r[2] = size;
    // The style word goes in low byte first: 0x0102 gives r[3] = 2 and r[4] = 1.
    r[3] = (uint8_t)style;
    r[4] = (uint8_t)(style >> 8);
    r[5] = colour;
    return r;
}

Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string show(const Bytes &b) {
    std::string s;
    for (uint8_t c : b)
        if (c >= 32 && c < 127)
            s += (char)c;
        else
            s += "<" + std::to_string(c) + ">";
    return s;
}
