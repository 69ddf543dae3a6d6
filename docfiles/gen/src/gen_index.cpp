// The index: the index markers of every chapter collected with their
// chapter and page numbers into one bucket per letter group, full buckets
// written out as sorted pages, each group merged page by page through two
// stream files, and written as one paragraph per letter group with
// sub-entries indented and page references by the template. Memory stays
// within the transfer area however many markers there are.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "docfiles/gen.h"
#include "dos/dos.h"
#include "gen_internal.h"
#include "hdr/hdr.h"

namespace {

// A part is cut to this many characters in parse_marker. With its closing zero it takes 121 bytes,
// so the length of a text or key fits in the single byte the records give it.
#define IDX_PART_CHARS 120
// Also the upper limit of bucket_bytes, which keeps offsets inside a bucket within the 16-bit
// links. It divides by 8 without a rest, so a directory chunk holds 262 whole records.
#define IDX_PAGE_MAX 2096 // a bucket, a page, the page directory chunk
#define IDX_PARA_BREAK 3500
// Record sizes in a bucket (texts with their zeros).
#define IDX_PRIMARY_HEAD 8
// Both kinds of record keep the key length at head - 2 and the text length at head - 1, so the
// same code can read either. A secondary has its kind at offset 4 and leaves offsets 5 and 6 zero.
#define IDX_SECONDARY_HEAD 9
// Link, chapter, first and last page take two bytes each, flags and style one each, and the
// absolute page two: 12.
#define IDX_REF_BYTES 12
// The largest room a marker asks for: both records with four full texts
// and a page reference, plus the bucket's head word.
#define IDX_MARKER_MAX (2 + IDX_PRIMARY_HEAD + IDX_SECONDARY_HEAD + IDX_REF_BYTES + 4 * (IDX_PART_CHARS + 1))

// Set by read_template from the codes in the template. They decide how references are ordered,
// combined and printed.
enum { FLAG_CHAPTER = 1, FLAG_PAGE_ONLY = 2, FLAG_RANGES = 4 };
enum { KIND_PAGE = 0, KIND_SEE = 1, KIND_SEE_ALSO = 3 };
// The first byte of each record in a stream file. None is zero, because READER::peek gives 0 for
// the end of the stream.
enum { LEVEL_PRIMARY = 1, LEVEL_SECONDARY = 2, LEVEL_REF = 3 };
enum { TOK_CHAPTER, TOK_LITERAL, TOK_PAGE };
enum { F_PAGE, F_DIR, F_MEM, F_MRG1, F_MRG2, F_COUNT };

const char *const kTempNames[F_COUNT] = {"$$IXPAGE", "$$IXDIR", "$$IXMEM", "$$IXMRG1", "$$IXMRG2"};

// A reference to the pages first to last, both included; a single page has first equal to last.
// The numbers first and last are the ones printed, while absolute is a running page number that
// only ends up in the hidden code after an entry.
struct REF {
    uint16_t chapter, first, last;
    uint8_t flags, style;
    uint16_t absolute;
};

// A marker's four parts as parsed.
struct MARKER {
    std::string primary, primary_key, secondary, secondary_key;
    uint8_t kind;
    bool has_secondary;
};

struct TOKEN {
    int kind;
    std::string text;
};

// One temporary file with the dos calls checked.
struct TFILE {
    // Zero stands for "not open", and an empty path for "nothing to delete"; close_temps relies on
    // both.
    int handle = 0;
    char path[96] = "";
};

// The state of one run, from init to finish.
struct IDXRUN {
    bool open = false;
    // Once set it stays set until the next gen_index_init. write_at and read_at then refuse to
    // touch the disk and the loops stop, so callers need not check every call.
    bool failed = false;
    GENOUT out;
    TFILE files[F_COUNT];
    char tag_entry[64], tag_cont[64], tag_letter[64], tag_title[64];
    int groups = 0;
    uint16_t bucket_bytes = 0;
    // One block of groups * bucket_bytes. Records link to each other by offset from the start of
    // their bucket, so a bucket can be written out and read back as plain bytes.
    std::vector<uint8_t> area;  // the buckets
    // Never below 2, since the first word of a bucket is the head of its list of primaries.
    std::vector<uint16_t> used; // used length of each bucket
    uint32_t page_end = 0;      // write position in $$IXPAGE
    uint32_t dir_end = 0;       // write position in $$IXDIR
    int flags = 0;              // FLAG_*
    std::vector<TOKEN> tokens;  // the page-reference template
    int16_t chapter = 0, page = 0;
};
IDXRUN idx;

// ---- checked file calls ----

void fail() {
    idx.failed = true;
}

bool write_at(TFILE &f, uint32_t at, const void *bytes, uint32_t n) {
    uint32_t pos = 0, done = 0;
    // A short write counts as a failure too, because the position kept by the caller would no
    // longer match the file.
    if (idx.failed || dos_seek(f.handle, static_cast<int32_t>(at), 0, &pos) != 0 ||
        dos_write(f.handle, bytes, n, &done) != 0 || done != n) {
        fail();
        return false;
    }
    return true;
}

bool read_at(TFILE &f, uint32_t at, void *bytes, uint32_t n) {
    uint32_t pos = 0, done = 0;
    // Reading fewer bytes than asked is a failure, so callers must work out the exact length
    // beforehand, as READER::byte does from its end.
    if (idx.failed || dos_seek(f.handle, static_cast<int32_t>(at), 0, &pos) != 0 ||
        dos_read(f.handle, bytes, n, &done) != 0 || done != n) {
        fail();
        return false;
    }
    return true;
}

void close_temps(bool remove) {
    for (TFILE &f : idx.files) {
        if (f.handle) {
            dos_close(f.handle);
            f.handle = 0;
        }
        // The file is closed before it is deleted, and the path is emptied afterwards, so a second
        // call does nothing.
        if (remove && f.path[0])
            dos_delete(f.path);
        f.path[0] = 0;
    }
}

uint16_t get16(const uint8_t *p) {
    // Words are stored low byte first whatever the machine: the bytes 0x34 0x12 give 0x1234.
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
void put16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// ---- the template ----

void read_template(const char *tmpl) {
    // Splits the template into tokens and sets idx.flags from them. A code is four characters
    // long: "[", a letter, the number mark, "]". The letters and the mark come from hdr_letters;
    // everything else is literal text.
    idx.tokens.clear();
    const char *letters = hdr_letters();
    const char mark = letters[HV_NUMBER_MARK];
    int pages = 0;
    bool chapter = false;
    std::string literal;
    auto flush = [&]() {
        if (!literal.empty())
            idx.tokens.push_back(TOKEN{TOK_LITERAL, literal});
        literal.clear();
    };
    size_t n = std::strlen(tmpl);
    for (size_t i = 0; i < n;) {
        if (tmpl[i] == '[' && i + 3 < n && tmpl[i + 2] == mark && tmpl[i + 3] == ']') {
            // Only the template's letter is raised to a capital, so a small letter matches when
            // the table holds the capital.
            char up =
                tmpl[i + 1] >= 'a' && tmpl[i + 1] <= 'z' ? static_cast<char>(tmpl[i + 1] - 32) : tmpl[i + 1];
            if (up == letters[HV_CHAPTER] || up == letters[HV_PAGE]) {
                // The literal text gathered so far must become a token before the code does, or
                // the order of the template would be lost.
                flush();
                bool is_page = up == letters[HV_PAGE];
                idx.tokens.push_back(TOKEN{is_page ? TOK_PAGE : TOK_CHAPTER, ""});
                if (is_page)
                    pages++;
                else
                    chapter = true;
                i += 4;
                continue;
            }
        }
        // Character 3 stands for a tab in the settings.
        literal += tmpl[i] == 3 ? '\t' : tmpl[i];
        i++;
    }
    flush();
    // Two page codes ask for ranges, since there is a place for both ends. Exactly one prints
    // single pages through the template. With none, or more than two, the template is set aside
    // and put_refs prints bare page numbers.
    idx.flags = 0;
    if (chapter)
        idx.flags |= FLAG_CHAPTER;
    if (pages == 2)
        idx.flags |= FLAG_RANGES;
    else if (pages != 1)
        idx.flags |= FLAG_PAGE_ONLY;
}

// ---- markers ----

// The text of a marker item: its data up to a zero, then its tail up to
// the closing 27; records and nested items left out, fixed spaces as
// blanks, other control characters dropped.
std::string marker_text(const uint8_t *text, uint16_t item_start, uint16_t item_end) {
    std::string s;
    // The length word lies three bytes before item_start and also counts the byte just before
    // item_start. With item_start 100 and a length of 5 the data is 100 to 103 and data_end is
    // 104.
    uint16_t len = static_cast<uint16_t>(text[item_start - 3] | text[item_start - 2] << 8);
    uint16_t data_end = static_cast<uint16_t>(item_start + len - 1);
    if (data_end > item_end)
        data_end = item_end;
    auto take = [&](uint8_t c) {
        if (c >= 17 && c <= 21)
            s += ' ';
        else if (c >= 32)
            s += static_cast<char>(c);
    };
    uint16_t i = item_start;
    // A zero may end the text before the data does; the rest of the data is then passed over.
    for (; i < data_end && text[i]; i++)
        take(text[i]);
    int depth = 0;
    // The tail is scanned with a nesting depth so that only text belonging to this marker is
    // taken, and not the tail of an item inside it.
    for (i = data_end; i < item_end;) {
        uint8_t c = text[i];
        if (c == 24) {
            // A record opened by 24 is nine bytes long in all and is stepped over whole, so its
            // bytes cannot be mistaken for text or for a closing 27.
            i = static_cast<uint16_t>(i + 9);
            continue;
        }
        if (c == 26 && i + 2 < item_end) {
            uint16_t l = static_cast<uint16_t>(text[i + 1] | text[i + 2] << 8);
            // Steps over the nested item's code, length word and data. Its tail follows and is
            // ignored until its own 27 brings the depth back.
            i = static_cast<uint16_t>(i + 3 + l);
            depth++;
            continue;
        }
        if (c == 27) {
            if (depth == 0)
                break;
            depth--;
            i++;
            continue;
        }
        if (depth == 0)
            take(c);
        i++;
    }
    return s;
}

// Primary, optional "[key]", then ";" and the secondary with its optional
// key. Doubled brackets and semicolons stand for one literal character.
MARKER parse_marker(const std::string &s, uint8_t kind) {
    // "apple[fruit];red" gives the primary "apple" with the key "fruit" and the secondary "red";
    // "a;;b" gives the single primary "a;b". Text after a closing bracket goes on with the part
    // the key belongs to.
    MARKER m;
    m.kind = kind;
    m.has_secondary = false;
    std::string *part = &m.primary;
    std::string *key = &m.primary_key;
    bool in_key = false;
    for (size_t i = 0; i < s.size(); i++) {
        char c = s[i];
        bool doubled = i + 1 < s.size() && s[i + 1] == c;
        // Doubling is tested before the single meaning and from the left, so "[[[" is a literal
        // bracket followed by the start of a key.
        if ((c == '[' || c == ']' || c == ';') && doubled) {
            std::string *to = in_key ? key : part;
            // Characters past the limit are dropped without failing. IDX_MARKER_MAX and the
            // one-byte lengths depend on this cut.
            if (to->size() < IDX_PART_CHARS)
                *to += c;
            i++;
            continue;
        }
        if (c == '[' && !in_key) {
            in_key = true;
            continue;
        }
        if (c == ']' && in_key) {
            in_key = false;
            continue;
        }
        // Only the first semicolon outside a key separates. One inside a key, or a later one in
        // the secondary, is kept as text.
        if (c == ';' && !in_key && part == &m.primary) {
            part = &m.secondary;
            key = &m.secondary_key;
            m.has_secondary = true;
            continue;
        }
        std::string *to = in_key ? key : part;
        if (to->size() < IDX_PART_CHARS)
            *to += c;
    }
    // "apple;" is treated like "apple", so no empty secondary record is made.
    if (m.secondary.empty() && m.secondary_key.empty())
        m.has_secondary = false;
    return m;
}

// ---- buckets ----

uint8_t *bucket(int g) {
    // The pointer holds as long as idx.area is not resized, which happens only in gen_index_init
    // and gen_index_finish.
    return idx.area.data() + static_cast<size_t>(g) * idx.bucket_bytes;
}

void reset_bucket(int g) {
    put16(bucket(g), 0);
    idx.used[g] = 2;
}

// Writes a bucket out as one page with its directory record, and empties it.
void flush_bucket(int g) {
    // An empty bucket writes nothing, so every page in the file has at least one primary.
    uint16_t n = idx.used[g];
    if (n <= 2 || get16(bucket(g)) == 0) {
        reset_bucket(g);
        return;
    }
    uint8_t dir[8];
    // A directory record is the page's position in four bytes, its size in two and its group in
    // two, low byte first. The group is needed because pages of different groups lie mixed in the
    // order their buckets filled up.
    dir[0] = static_cast<uint8_t>(idx.page_end);
    dir[1] = static_cast<uint8_t>(idx.page_end >> 8);
    dir[2] = static_cast<uint8_t>(idx.page_end >> 16);
    dir[3] = static_cast<uint8_t>(idx.page_end >> 24);
    put16(dir + 4, n);
    put16(dir + 6, static_cast<uint16_t>(g));
    // The page is written before its directory record, and both positions move on only when both
    // writes went through, so the directory does not count a page that is not there.
    if (write_at(idx.files[F_PAGE], idx.page_end, bucket(g), n) &&
        write_at(idx.files[F_DIR], idx.dir_end, dir, 8)) {
        idx.page_end += n;
        idx.dir_end += 8;
    }
    reset_bucket(g);
}

const uint8_t *sort_text(const uint8_t *key, uint8_t key_len, const uint8_t *text) {
    // A key replaces the text for sorting altogether; the text is then only what gets printed.
    return key_len ? key : text;
}

// Compares a (of length a_len, zero included) with b through the weights,
// over a's length, stopping at b's end.
int compare_sort(const uint8_t *a, size_t a_len, const uint8_t *b, size_t b_len) {
    // When the common length compares equal, the shorter one sorts first. Zero therefore needs
    // equal lengths as well as equal weights, and zero is what makes two entries one.
    size_t n = a_len < b_len ? a_len : b_len;
    int d = gen_collate_compare(a, b, n);
    if (d || a_len == b_len)
        return d;
    return a_len < b_len ? -1 : 1;
}

int ref_order(const REF &a, const REF &b) {
    // Chapters count only if the template prints them. Those whose low four flag bits are 1 come
    // after the others; then the chapter number decides, and last the page.
    if (idx.flags & FLAG_CHAPTER) {
        int la = (a.flags & 15) == 1, lb = (b.flags & 15) == 1;
        if (la != lb)
            return la - lb;
        if (a.chapter != b.chapter)
            return a.chapter < b.chapter ? -1 : 1;
    }
    return a.first == b.first ? 0 : a.first < b.first ? -1 : 1;
}

bool same_chapter_class(const REF &a, const REF &b) {
    if (!(idx.flags & FLAG_CHAPTER))
        return true;
    // Pages of different chapters must not run together when the chapter is printed: page 9 of
    // chapter 1 and page 10 of chapter 2 stay apart. Without a chapter code they may form the
    // range 9 to 10.
    return a.chapter == b.chapter && ((a.flags & 15) == 1) == ((b.flags & 15) == 1);
}

REF ref_at(const uint8_t *p) {
    // The first word of the record is the link to the next one. It is left out here, and callers
    // read it from the page.
    REF r;
    r.chapter = get16(p + 2);
    r.first = get16(p + 4);
    r.last = get16(p + 6);
    r.flags = p[8];
    r.style = p[9];
    r.absolute = get16(p + 10);
    return r;
}

void ref_store(uint8_t *p, const REF &r) {
    // The link word is not touched, so a reference can be rewritten in place without breaking its
    // list.
    put16(p + 2, r.chapter);
    put16(p + 4, r.first);
    put16(p + 6, r.last);
    p[8] = r.flags;
    p[9] = r.style;
    put16(p + 10, r.absolute);
}

uint16_t take(int g, uint16_t n) {
    // There is no test for room here: collect has to make sure of it first for everything a marker
    // may add.
    uint16_t at = idx.used[g];
    idx.used[g] = static_cast<uint16_t>(at + n);
    // Zeroed because a zero link ends a list; a new entry thus starts with no secondaries and no
    // references.
    std::memset(bucket(g) + at, 0, n);
    return at;
}

// Puts the reference into the list whose head word is at head_at.
void add_ref(int g, uint16_t head_at, const REF &r) {
    // Keeps the list in ref_order. In range mode it also keeps ranges that could be joined from
    // standing next to each other, which the single look ahead below depends on.
    uint8_t *b = bucket(g);
    // The link is the first word of a record, so prev can be the list's head word or a record and
    // is written the same way.
    uint16_t prev = head_at, cur = get16(b + head_at);
    while (cur) {
        REF e = ref_at(b + cur);
        if (idx.flags & FLAG_RANGES) {
            // The pages overlap or touch. The sums are done in int, so they do not wrap at 65535.
            // With 5 to 7 in the list, page 8 passes (8 <= 7 + 1) and page 9 does not.
            if (same_chapter_class(e, r) && r.first + 1 >= e.first && r.first <= e.last + 1) {
                if (r.first < e.first)
                    e.first = r.first;
                if (r.last > e.last)
                    e.last = r.last;
                if (r.absolute < e.absolute)
                    e.absolute = r.absolute;
                ref_store(b + cur, e);
                // The widened range may now touch the next one.
                uint16_t next = get16(b + cur);
                if (next) {
                    REF f = ref_at(b + next);
                    // With 5 to 7 and 9 to 10 in the list, page 8 widens the first to 5 to 8, and
                    // 9 <= 8 + 1 then draws in the second: 5 to 10. One page can close one gap
                    // only, so a single look suffices.
                    if (same_chapter_class(e, f) && f.first <= e.last + 1) {
                        if (f.last > e.last)
                            e.last = f.last;
                        if (f.absolute < e.absolute)
                            e.absolute = f.absolute;
                        ref_store(b + cur, e);
                        // Unlinks the absorbed record. Its 12 bytes stay used until the bucket is
                        // written out.
                        put16(b + cur, get16(b + next));
                    }
                }
                return;
            }
        }
        // Without ranges an equal reference is dropped and the earlier one kept. If the template
        // prints no chapter, page 3 of two chapters is one reference here.
        int d = ref_order(r, e);
        if (d == 0 && !(idx.flags & FLAG_RANGES))
            return;
        if (d < 0)
            break;
        prev = cur;
        cur = get16(b + cur);
    }
    uint16_t at = take(g, IDX_REF_BYTES);
    ref_store(b + at, r);
    // The new record gets its onward link before prev is turned to it; the other way round the
    // rest of the list would be lost.
    put16(b + at, cur);
    put16(b + prev, at);
}

// Finds or inserts an entry in the list whose head word is at head_at.
// Entry layout: the links, kind (secondaries), key length, text length,
// key, text. Gives the record's offset; inserted tells whether it is new.
uint16_t find_entry(int g, uint16_t head_at, bool secondary, const std::string &key, const std::string &text,
                    uint8_t kind, bool *inserted) {
    uint8_t *b = bucket(g);
    const uint16_t head = secondary ? IDX_SECONDARY_HEAD : IDX_PRIMARY_HEAD;
    // Zero means "no key"; otherwise the length counts the closing zero, so a key of five
    // characters is stored as 6.
    const uint8_t key_len = static_cast<uint8_t>(key.empty() ? 0 : key.size() + 1);
    const uint8_t text_len = static_cast<uint8_t>(text.size() + 1);
    const uint8_t *sort = reinterpret_cast<const uint8_t *>(key.empty() ? text.c_str() : key.c_str());
    const size_t sort_len = key.empty() ? text.size() + 1 : key.size() + 1;
    uint16_t prev = head_at, cur = get16(b + head_at);
    while (cur) {
        const uint8_t *e = b + cur;
        uint8_t ek = e[head - 2], et = e[head - 1];
        const uint8_t *es = sort_text(e + head, ek, e + head + ek);
        // Entries are matched by sort text alone. If two markers share a sort text, the record
        // keeps the printed text, and for a secondary the kind, of the one that came first.
        int d = compare_sort(sort, sort_len, es, ek ? ek : et);
        if (d == 0) {
            *inserted = false;
            return cur;
        }
        // The list is in sort order, so the first entry that sorts later marks the place for the
        // new one.
        if (d < 0)
            break;
        prev = cur;
        cur = get16(b + cur);
    }
    // The primary "cat" without a key takes 8 + 0 + 4 = 12 bytes.
    uint16_t at = take(g, static_cast<uint16_t>(head + key_len + text_len));
    uint8_t *e = b + at;
    put16(e, cur);
    if (secondary)
        e[4] = kind;
    e[head - 2] = key_len;
    e[head - 1] = text_len;
    if (key_len)
        std::memcpy(e + head, key.c_str(), key_len);
    std::memcpy(e + head + key_len, text.c_str(), text_len);
    put16(b + prev, at);
    *inserted = true;
    return at;
}

void collect(const MARKER &m, const REF &r) {
    const std::string &sort = m.primary_key.empty() ? m.primary : m.primary_key;
    // The key, where there is one, also picks the letter group. sort[0] can be read because
    // on_paragraph has dropped markers without a primary.
    int g = gen_group_of(static_cast<uint8_t>(sort[0]));
    // Counted as if nothing were in the bucket yet, with room for both zeros even without a key.
    // "apple" with the secondary "red" needs 27 + 14 = 41 bytes. The largest marker needs 513,
    // which with the head word is IDX_MARKER_MAX, so an emptied bucket can hold any marker.
    size_t need = IDX_PRIMARY_HEAD + m.primary.size() + m.primary_key.size() + 2 + IDX_REF_BYTES;
    if (m.has_secondary)
        need += IDX_SECONDARY_HEAD + m.secondary.size() + m.secondary_key.size() + 2;
    // This has to come before find_entry: emptying the bucket later would make the offsets it gave
    // out meaningless. The same primary may then appear again on a later page, and merge_page
    // joins the two.
    if (idx.used[g] + need > idx.bucket_bytes)
        flush_bucket(g);
    bool inserted = false;
    // Head offset 0 is the bucket's own list. In a primary the secondaries hang at offset 2 and
    // the references at offset 4; in a secondary the references hang at offset 2.
    uint16_t p = find_entry(g, 0, false, m.primary_key, m.primary, 0, &inserted);
    uint16_t refs_at = static_cast<uint16_t>(p + 4);
    if (m.has_secondary) {
        uint16_t s = find_entry(g, static_cast<uint16_t>(p + 2), true, m.secondary_key, m.secondary, m.kind,
                                &inserted);
        // A new cross-reference is complete with its text and gets no page. References that end up
        // under such an entry are read and dropped in write_group.
        if (inserted && (m.kind == KIND_SEE || m.kind == KIND_SEE_ALSO))
            return;
        refs_at = static_cast<uint16_t>(s + 2);
    }
    add_ref(g, refs_at, r);
}

void on_paragraph(void *, const GENPARA *para) {
    uint16_t pos = 0;
    uint16_t start = 0, end = 0;
    uint8_t kind = 0;
    while (!idx.failed && gen_find_item(pos, para->text, para->length, &start, &end, &kind)) {
        // Goes on behind the item, and by at least one character past its start when the item is
        // empty, so the search moves forward.
        pos = end > start ? end : static_cast<uint16_t>(start + 1);
        if (kind != KIND_PAGE && kind != KIND_SEE && kind != KIND_SEE_ALSO)
            continue;
        MARKER m = parse_marker(marker_text(para->text, start, end), kind);
        // collect looks at the first character of the sort text, so a marker without a primary
        // must stop here.
        if (m.primary.empty())
            continue;
        REF r;
        // Chapters and pages are counted from 0 in the run and from 1 in a reference.
        r.chapter = static_cast<uint16_t>(idx.chapter + 1);
        int16_t shown =
            gen_host.page_number ? gen_host.page_number(idx.page) : static_cast<int16_t>(idx.page + 1);
        // The printed number is the host's if it offers one. A marker names one page; a range
        // arises only when references are combined.
        r.first = r.last = static_cast<uint16_t>(shown);
        r.flags = gen_host.chapter_flags ? gen_host.chapter_flags() : 0;
        r.style = static_cast<uint8_t>(gen_host.page_style ? gen_host.page_style(idx.page) : 0);
        // Counted on through gen_page_offset and not taken from the printed number, which the host
        // may choose differently.
        r.absolute = static_cast<uint16_t>(gen_page_offset() + idx.page + 1);
        collect(m, r);
    }
}

// The buckets and their used lengths between chapters.
void save_buckets() {
    // The file holds four bytes per group, offset and used length, followed by the whole area.
    // load_buckets must use the same group count and bucket size; it needs only the used lengths.
    std::vector<uint8_t> dir(static_cast<size_t>(idx.groups) * 4);
    for (int g = 0; g < idx.groups; g++) {
        put16(&dir[static_cast<size_t>(g) * 4], static_cast<uint16_t>(g * idx.bucket_bytes));
        put16(&dir[static_cast<size_t>(g) * 4 + 2], idx.used[g]);
    }
    if (write_at(idx.files[F_MEM], 0, dir.data(), static_cast<uint32_t>(dir.size())))
        write_at(idx.files[F_MEM], static_cast<uint32_t>(dir.size()), idx.area.data(),
                 static_cast<uint32_t>(idx.area.size()));
}

void load_buckets() {
    std::vector<uint8_t> dir(static_cast<size_t>(idx.groups) * 4);
    if (!read_at(idx.files[F_MEM], 0, dir.data(), static_cast<uint32_t>(dir.size())) ||
        !read_at(idx.files[F_MEM], static_cast<uint32_t>(dir.size()), idx.area.data(),
                 static_cast<uint32_t>(idx.area.size())))
        return;
    for (int g = 0; g < idx.groups; g++) {
        uint16_t u = get16(&dir[static_cast<size_t>(g) * 4 + 2]);
        // The length is used as an offset for the next record, so a value outside the bucket ends
        // the run before anything is written with it.
        if (u < 2 || u > idx.bucket_bytes) {
            fail();
            return;
        }
        idx.used[g] = u;
    }
}

// Progress over a group's merge: the group's letter when it starts and
// every so many primaries, a reading note in between.
int progress_counter = 0, progress_group = 0;

void progress_letter(int g) {
    if (!gen_host.progress)
        return;
    // The question mark at position 2 is replaced by the group's letter.
    char t[8] = "( ? )";
    t[2] = gen_group_letter(g);
    gen_host.progress(t);
}

void progress_start(int g) {
    progress_group = g;
    // The letter has just been shown, so counting starts at 39 and the next primary makes it 40.
    // The reading note comes after 122 primaries, the letter again after 39 more.
    progress_counter = 39;
    progress_letter(g);
}

void progress_primary() {
    progress_counter++;
    if (progress_counter == 39)
        progress_letter(progress_group);
    if (progress_counter > 160) {
        if (gen_host.progress)
            gen_host.progress(gen_message(1086));
        progress_counter = 0;
    }
}

// ---- merging ----

// An entry record of a stream: primary or secondary.
struct ENTRY {
    // Lengths count the closing zero, up to 121, and the buffers have one byte to spare. A key_len
    // of 0 means the text is sorted by itself.
    uint8_t level = 0, kind = 0, key_len = 0, text_len = 0;
    uint8_t key[IDX_PART_CHARS + 2], text[IDX_PART_CHARS + 2];
    const uint8_t *sort() const { return key_len ? key : text; }
    size_t sort_len() const { return key_len ? key_len : text_len; }
};

// Reads a stream file sequentially through a buffer, up to its end.
struct READER {
    TFILE *file = nullptr;
    // The end is given by the caller and is not the file's size, since a stream file may still
    // hold longer contents from an earlier pass.
    uint32_t pos = 0, end = 0;
    uint8_t buf[IDX_PAGE_MAX];
    uint32_t buf_at = 0, buf_len = 0; // file position of buf[0], bytes in buf
    bool byte(uint8_t *c) {
        if (pos >= end)
            return false;
        if (pos < buf_at || pos >= buf_at + buf_len) {
            // Asks for what is left if that is less than a full buffer, because read_at treats a
            // short read as a failure.
            uint32_t n = end - pos < sizeof buf ? end - pos : static_cast<uint32_t>(sizeof buf);
            if (!read_at(*file, pos, buf, n))
                return false;
            buf_at = pos;
            buf_len = n;
        }
        *c = buf[pos - buf_at];
        pos++;
        return true;
    }
    bool bytes(uint8_t *out, size_t n) {
        for (size_t i = 0; i < n; i++)
            if (!byte(out + i))
                return false;
        return true;
    }
    int peek() {
        // Looks at the next byte without using it up. The byte stays in the buffer, so the
        // following read costs no disk access. The 0 given at the end, or after a failed read,
        // differs from each level.
        uint8_t c = 0;
        uint32_t save = pos;
        if (!byte(&c))
            return 0;
        pos = save;
        return c;
    }
};

// Writes a stream file through a buffer.
struct WRITER {
    TFILE *file = nullptr;
    uint32_t pos = 0;
    uint8_t buf[IDX_PAGE_MAX];
    size_t n = 0;
    void flush() {
        // The last part of a stream stays in the buffer until flush is called; only then is pos
        // the length of the stream.
        if (n && write_at(*file, pos, buf, static_cast<uint32_t>(n)))
            pos += static_cast<uint32_t>(n);
        n = 0;
    }
    void put(const void *bytes, size_t k) {
        const uint8_t *p = static_cast<const uint8_t *>(bytes);
        for (size_t i = 0; i < k; i++) {
            if (n == sizeof buf)
                flush();
            buf[n++] = p[i];
        }
    }
};

bool read_entry(READER &r, ENTRY *e) {
    // The order in a stream is level, key length, text length, the kind for secondaries only, key,
    // text. write_entry must keep to the same order.
    if (!r.byte(&e->level))
        return false;
    if (!r.byte(&e->key_len) || !r.byte(&e->text_len))
        return false;
    if (e->level == LEVEL_SECONDARY && !r.byte(&e->kind))
        return false;
    // Tested before the copy because the buffers of ENTRY are fixed. A text length of 0 cannot be
    // right, since even an empty text has its zero.
    if (e->key_len > IDX_PART_CHARS + 1 || e->text_len > IDX_PART_CHARS + 1 || e->text_len == 0) {
        fail();
        return false;
    }
    return r.bytes(e->key, e->key_len) && r.bytes(e->text, e->text_len);
}

bool read_ref(READER &r, REF *x) {
    // The level byte and the ten bytes of a REF; a stream needs no link, as its order is the list.
    // The bytes are used up even if the level is another, so callers peek first.
    uint8_t b[11];
    if (!r.bytes(b, 11) || b[0] != LEVEL_REF)
        return false;
    x->chapter = get16(b + 1);
    x->first = get16(b + 3);
    x->last = get16(b + 5);
    x->flags = b[7];
    x->style = b[8];
    x->absolute = get16(b + 9);
    return true;
}

void write_entry(WRITER &w, const ENTRY &e) {
    w.put(&e.level, 1);
    w.put(&e.key_len, 1);
    w.put(&e.text_len, 1);
    if (e.level == LEVEL_SECONDARY)
        w.put(&e.kind, 1);
    w.put(e.key, e.key_len);
    w.put(e.text, e.text_len);
}

void write_ref(WRITER &w, const REF &x) {
    uint8_t b[11];
    b[0] = LEVEL_REF;
    put16(b + 1, x.chapter);
    put16(b + 3, x.first);
    put16(b + 5, x.last);
    b[7] = x.flags;
    b[8] = x.style;
    put16(b + 9, x.absolute);
    w.put(b, sizeof b);
}

ENTRY page_entry(const uint8_t *page, uint16_t at, bool secondary) {
    // Copies a bucket record into the form used in streams. The links are not taken along; the
    // caller follows them in the page.
    ENTRY e;
    const uint16_t head = secondary ? IDX_SECONDARY_HEAD : IDX_PRIMARY_HEAD;
    e.level = secondary ? LEVEL_SECONDARY : LEVEL_PRIMARY;
    e.kind = secondary ? page[at + 4] : 0;
    e.key_len = page[at + head - 2];
    e.text_len = page[at + head - 1];
    std::memcpy(e.key, page + at + head, e.key_len);
    std::memcpy(e.text, page + at + head + e.key_len, e.text_len);
    return e;
}

// Reads a page's reference list.
std::vector<REF> page_refs(const uint8_t *page, uint16_t size, uint16_t head) {
    std::vector<REF> v;
    // A link of 0 ends the list. The guard limits the walk to as many steps as the page has bytes,
    // so links running in a circle cannot hold it up.
    for (uint16_t at = head, guard = 0; at && at + IDX_REF_BYTES <= size && guard < size; guard++) {
        v.push_back(ref_at(page + at));
        at = get16(page + at);
    }
    return v;
}

// Merges the stream's references (next in r) with the page's, combining
// equal references and touching ranges.
void merge_refs(READER *r, const std::vector<REF> &page, WRITER &w) {
    // Both lists come in ref_order. The last reference is held back in pending until one arrives
    // that cannot be joined with it, as it may still grow.
    bool have = false;
    REF pending{};
    auto emit = [&](const REF &x) {
        if (have && same_chapter_class(pending, x)) {
            if (idx.flags & FLAG_RANGES) {
                // With 3 to 4 pending, page 5 gives 3 to 5 and page 6 would start anew. The lower
                // end needs no test because x never sorts before pending.
                if (x.first <= pending.last + 1) {
                    if (x.last > pending.last)
                        pending.last = x.last;
                    if (x.absolute < pending.absolute)
                        pending.absolute = x.absolute;
                    return;
                }
            } else if (x.first == pending.first) {
                return;
            }
        }
        if (have)
            write_ref(w, pending);
        pending = x;
        have = true;
    };
    size_t k = 0;
    REF s{};
    // r is null when only the page has this entry. The peek leaves an entry record that follows
    // the references in the stream for the caller.
    bool has_s = r && r->peek() == LEVEL_REF && read_ref(*r, &s);
    while (has_s || k < page.size()) {
        // On a tie the stream's reference goes first, so without ranges it is the one kept.
        if (has_s && (k >= page.size() || ref_order(s, page[k]) <= 0)) {
            emit(s);
            has_s = r->peek() == LEVEL_REF && read_ref(*r, &s);
        } else {
            emit(page[k++]);
        }
    }
    if (have)
        write_ref(w, pending);
}

void copy_refs(READER &r, WRITER &w) {
    // Goes through merge_refs with an empty page list, which also uses up exactly the references
    // standing next in the stream.
    merge_refs(&r, {}, w);
}

int entry_compare(const ENTRY &stream, const ENTRY &page) {
    return compare_sort(stream.sort(), stream.sort_len(), page.sort(), page.sort_len());
}

void write_page_secondaries(const uint8_t *page, uint16_t size, uint16_t at, WRITER &w) {
    for (uint16_t guard = 0; at && at < size && guard < size; guard++) {
        write_entry(w, page_entry(page, at, true));
        // The references are written right behind their secondary, the order merge_page and
        // write_group expect of a stream.
        merge_refs(nullptr, page_refs(page, size, get16(page + at + 2)), w);
        at = get16(page + at);
    }
}

// Merges one page of a group with the stream in r into w.
void merge_page(const uint8_t *page, uint16_t size, READER &r, WRITER &w) {
    // A stream is a row of primaries, each followed by its references and then by its secondaries
    // with theirs. For a group's first page the stream is empty, so the page is simply turned into
    // a stream.
    uint16_t p = get16(page);
    ENTRY s;
    bool has_s = r.peek() == LEVEL_PRIMARY && read_entry(r, &s);
    for (uint32_t guard = 0; (has_s || p) && !idx.failed && guard < 1000000; guard++) {
        int d = 0;
        ENTRY pe;
        if (p)
            pe = page_entry(page, p, false);
        if (has_s && p)
            d = entry_compare(s, pe);
        if (has_s && (!p || d < 0)) {
            // The stream's primary with everything under it.
            write_entry(w, s);
            copy_refs(r, w);
            // The secondaries have to be passed on here, since the next primary in the stream
            // stands behind them.
            while (r.peek() == LEVEL_SECONDARY) {
                ENTRY sec;
                if (!read_entry(r, &sec))
                    break;
                write_entry(w, sec);
                copy_refs(r, w);
            }
            has_s = r.peek() == LEVEL_PRIMARY && read_entry(r, &s);
            progress_primary();
            continue;
        }
        if (!has_s || d > 0) {
            write_entry(w, pe);
            merge_refs(nullptr, page_refs(page, size, get16(page + p + 4)), w);
            write_page_secondaries(page, size, get16(page + p + 2), w);
            p = get16(page + p);
            progress_primary();
            continue;
        }
        // Equal primaries: the stream's is kept, references and
        // secondaries merged.
        write_entry(w, s);
        // The reader stands right behind the primary, so its references must be used up before its
        // secondaries are looked for.
        merge_refs(&r, page_refs(page, size, get16(page + p + 4)), w);
        uint16_t q = get16(page + p + 2);
        ENTRY ss;
        bool has_ss = r.peek() == LEVEL_SECONDARY && read_entry(r, &ss);
        for (uint32_t g2 = 0; (has_ss || q) && !idx.failed && g2 < 1000000; g2++) {
            ENTRY qe;
            int d2 = 0;
            if (q)
                qe = page_entry(page, q, true);
            if (has_ss && q)
                d2 = entry_compare(ss, qe);
            // On a tie the stream's secondary is written, with its own text and kind, and takes in
            // the references of the page's one.
            if (has_ss && (!q || d2 <= 0)) {
                write_entry(w, ss);
                // d2 is also 0 when the page has no secondary left, so q has to be tested with it.
                if (q && d2 == 0) {
                    merge_refs(&r, page_refs(page, size, get16(page + q + 2)), w);
                    q = get16(page + q);
                } else {
                    copy_refs(r, w);
                }
                has_ss = r.peek() == LEVEL_SECONDARY && read_entry(r, &ss);
            } else {
                write_entry(w, qe);
                merge_refs(nullptr, page_refs(page, size, get16(page + q + 2)), w);
                q = get16(page + q);
            }
        }
        p = get16(page + p);
        has_s = r.peek() == LEVEL_PRIMARY && read_entry(r, &s);
        progress_primary();
    }
    // Needed before merge_and_write takes writer.pos as the length of the new stream.
    w.flush();
}

// ---- writing the index ----

struct EMITTER {
    uint32_t para_start = 0; // output bytes when the paragraph began
    bool first_primary = true;
};

uint32_t out_bytes() {
    // Bytes already written plus those still in the buffer, so the measure does not depend on when
    // the buffer is emptied.
    return idx.out.written + static_cast<uint32_t>(idx.out.used);
}

void put_text(const char *text) {
    // Characters from 128 up escaped, "<" and ">" doubled, tabs kept.
    char esc[6];
    for (const uint8_t *p = reinterpret_cast<const uint8_t *>(text); *p; p++) {
        uint8_t c = *p == 3 ? '\t' : *p;
        // "a<b" comes out as "a<<b", so that index text is not read as a code. The second one is
        // written by the common line below.
        if (c == '<' || c == '>')
            gen_out_put(&idx.out, &c, 1);
        gen_out_put(&idx.out, esc, gen_escape_copy(&c, esc, 1));
    }
}

// The setting texts: tabs held as character 3, characters escaped; codes
// such as "<R>" in them are kept as they stand.
void put_setting(const char *text, size_t size) {
    char esc[6];
    // Stops at a zero or at the size, because a setting may fill its field with no room for a
    // zero.
    for (size_t i = 0; i < size && text[i]; i++) {
        uint8_t c = static_cast<uint8_t>(text[i] == 3 ? '\t' : text[i]);
        gen_out_put(&idx.out, esc, gen_escape_copy(&c, esc, 1));
    }
}

// Starts the line of an entry: a line break, or a new paragraph under the
// continuation tag when the paragraph has grown past its limit.
void start_line(EMITTER &em, bool secondary) {
    // Tested only before a new line, so an entry is not split. A paragraph can therefore exceed
    // the limit by its last entry.
    if (out_bytes() - em.para_start > IDX_PARA_BREAK) {
        gen_out_text(&idx.out, "\r\n\r\n");
        // Measured after the blank line, so the continuation tag counts towards the new paragraph.
        em.para_start = out_bytes();
        gen_out_text(&idx.out, idx.tag_cont);
        if (secondary)
            gen_out_text(&idx.out, "\t");
        return;
    }
    gen_out_text(&idx.out, secondary ? "<R>\r\n\t" : "<R>\r\n");
}

void put_number(int style, int n) {
    char t[64];
    gen_number_text(style, n, t, sizeof t);
    put_text(t);
}

void put_refs(const std::vector<REF> &refs) {
    if (refs.empty())
        return;
    uint16_t smallest = 0xFFFF;
    for (size_t i = 0; i < refs.size(); i++) {
        const REF &r = refs[i];
        if (r.absolute < smallest)
            smallest = r.absolute;
        if (i == 0)
            put_setting(gen_idxset.before_first, sizeof gen_idxset.before_first);
        else
            put_setting(gen_idxset.between, sizeof gen_idxset.between);
        if (idx.flags & FLAG_PAGE_ONLY) {
            put_number(r.style, r.first);
            continue;
        }
        // Walks the template once per reference. With two page codes and "-" between them, pages 4
        // to 6 give "4-6". For page 4 alone everything from the first page code up to and
        // including the second is left out, which gives "4"; what follows is printed again.
        int page_codes = 0;
        bool skipping = false;
        for (const TOKEN &t : idx.tokens) {
            if (t.kind == TOK_PAGE) {
                page_codes++;
                if (page_codes == 1) {
                    put_number(r.style, r.first);
                    skipping = r.first == r.last;
                } else if (skipping) {
                    skipping = false;
                } else {
                    put_number(r.style, r.last);
                }
                continue;
            }
            if (skipping)
                continue;
            if (t.kind == TOK_CHAPTER)
                put_number(r.flags & 15, r.chapter);
            else
                put_setting(t.text.c_str(), t.text.size());
        }
    }
    if (gen_idxset.after_last[0])
        put_setting(gen_idxset.after_last, sizeof gen_idxset.after_last);
    // A code with the smallest absolute page of the entry: references with 12 and 7 give "<$!~7>".
    char hidden[24];
    std::snprintf(hidden, sizeof hidden, "<$!~%u>", static_cast<unsigned>(smallest));
    gen_out_text(&idx.out, hidden);
}

std::vector<REF> read_refs(READER &r) {
    std::vector<REF> v;
    REF x;
    while (r.peek() == LEVEL_REF && read_ref(r, &x))
        v.push_back(x);
    return v;
}

// Writes one group's merged stream as its paragraph.
void write_group(int g, READER &r) {
    if (gen_idxset.flags & IDX_LETTER_HEADINGS) {
        gen_out_text(&idx.out, idx.tag_letter);
        char letter[2] = {gen_group_letter(g), 0};
        put_text(letter);
        gen_out_text(&idx.out, "\r\n\r\n");
    }
    EMITTER em;
    // Taken before the entry tag, so the tag counts towards the paragraph's length.
    em.para_start = out_bytes();
    gen_out_text(&idx.out, idx.tag_entry);
    ENTRY e;
    for (uint32_t guard = 0; !idx.failed && r.peek() && guard < 10000000; guard++) {
        int level = r.peek();
        // References are normally read along with their entry; any still standing here are passed
        // over to reach the next entry.
        if (level == LEVEL_REF) {
            read_refs(r);
            continue;
        }
        if (!read_entry(r, &e))
            break;
        if (level == LEVEL_PRIMARY) {
            // The first primary follows straight after the tag; later ones begin on a new line.
            if (!em.first_primary)
                start_line(em, false);
            em.first_primary = false;
            put_text(reinterpret_cast<const char *>(e.text));
            put_refs(read_refs(r));
        } else {
            start_line(em, true);
            if (e.kind == KIND_SEE || e.kind == KIND_SEE_ALSO) {
                const char *see = e.kind == KIND_SEE ? gen_idxset.see : gen_idxset.see_also;
                put_setting(see, sizeof gen_idxset.see);
                put_text(reinterpret_cast<const char *>(e.text));
                if (gen_idxset.after_last[0])
                    put_setting(gen_idxset.after_last, sizeof gen_idxset.after_last);
                // Nothing is printed, but the references must be read so that the reader stands at
                // the next entry.
                read_refs(r);
            } else {
                put_text(reinterpret_cast<const char *>(e.text));
                put_refs(read_refs(r));
            }
        }
    }
    gen_out_text(&idx.out, "\r\n\r\n");
}

// Merges every page of every group and writes the groups in order.
void merge_and_write() {
    // The page directory is read a chunk at a time, a page into the page
    // buffer: the merge needs no more memory however many pages there are.
    static uint8_t dir[IDX_PAGE_MAX / 8 * 8];
    static uint8_t page[IDX_PAGE_MAX > IDX_MARKER_MAX ? IDX_PAGE_MAX : IDX_MARKER_MAX];
    static READER reader;
    static WRITER writer;
    for (int g = 0; g < idx.groups && !idx.failed; g++) {
        // A group's stream goes back and forth between two files. Three pages go from the first
        // file to the second, back, and to the second again; after each swap, in names the newest
        // stream.
        int in = F_MRG1, outf = F_MRG2;
        // Length 0 makes the stream empty at the start, whatever an earlier group left in the
        // file.
        uint32_t stream_end = 0;
        int merged = 0;
        for (uint32_t chunk = 0; chunk < idx.dir_end && !idx.failed; chunk += sizeof dir) {
            uint32_t n =
                idx.dir_end - chunk < sizeof dir ? idx.dir_end - chunk : static_cast<uint32_t>(sizeof dir);
            if (!read_at(idx.files[F_DIR], chunk, dir, n))
                break;
            for (uint32_t d = 0; d + 8 <= n && !idx.failed; d += 8) {
                // The directory is gone through once for each group, which picks out its own
                // pages.
                if (get16(&dir[d + 6]) != g)
                    continue;
                uint32_t at = static_cast<uint32_t>(dir[d] | dir[d + 1] << 8 | dir[d + 2] << 16) |
                              static_cast<uint32_t>(dir[d + 3]) << 24;
                uint16_t size = get16(&dir[d + 4]);
                // The size is checked before the read, since page is the buffer it goes into.
                if (size < 2 || size > sizeof page || !read_at(idx.files[F_PAGE], at, page, size)) {
                    fail();
                    break;
                }
                if (merged == 0)
                    progress_start(g);
                // Reader and writer are reused. Starting afresh matters because a buffer filled
                // from the other file would otherwise answer for the same positions.
                reader = READER();
                reader.file = &idx.files[in];
                reader.end = stream_end;
                writer = WRITER();
                writer.file = &idx.files[outf];
                merge_page(page, size, reader, writer);
                stream_end = writer.pos;
                merged++;
                std::swap(in, outf);
            }
        }
        // A group without pages writes nothing, not even its letter heading.
        if (merged && !idx.failed) {
            reader = READER();
            reader.file = &idx.files[in];
            reader.end = stream_end;
            write_group(g, reader);
        }
    }
}

bool create_temps(const char *output) {
    // The temporary files go into the output's folder: "C:\DOCS\OUT" is cut to "C:\DOCS\". Without
    // a backslash or colon the folder is empty and the current directory is used.
    char folder[80];
    std::snprintf(folder, sizeof folder, "%s", output);
    char *cut = folder;
    for (char *p = folder; *p; p++)
        if (*p == '\\' || *p == ':')
            cut = p + 1;
    *cut = 0;
    // All the files of a run share one number as extension, and it is used only if every one of
    // the names is free.
    for (int ext = 0; ext <= 999; ext++) {
        bool free_name = true;
        for (int f = 0; f < F_COUNT; f++) {
            std::snprintf(idx.files[f].path, sizeof idx.files[f].path, "%s%s.%03d", folder, kTempNames[f],
                          ext);
            uint8_t a = 0;
            // Success in reading the attributes means a file of that name exists.
            if (dos_get_attributes(idx.files[f].path, &a) == 0)
                free_name = false;
        }
        if (!free_name)
            continue;
        bool made = true;
        for (int f = 0; f < F_COUNT && made; f++)
            if (dos_create_new(idx.files[f].path, 0, &idx.files[f].handle) != 0) {
                idx.files[f].handle = 0;
                // This run did not create the file, so its path is emptied to keep close_temps
                // from deleting it.
                idx.files[f].path[0] = 0;
                made = false;
            }
        if (made)
            return true;
        // A failed creation ends the attempt and removes what was made; the next number is not
        // tried.
        close_temps(true);
        return false;
    }
    for (TFILE &f : idx.files)
        f.path[0] = 0;
    return false;
}

void copy_field(char *to, size_t size, int16_t message) {
    std::snprintf(to, size, "%s", gen_message(message));
}

} // namespace

extern "C" {

int16_t gen_index_init(void) {
    // Clears away whatever an earlier run left behind before the paths and the output are used
    // again.
    close_temps(true);
    gen_out_discard(&idx.out);
    idx.open = false;
    idx.failed = false;
    copy_field(idx.tag_entry, sizeof idx.tag_entry, 1155);
    copy_field(idx.tag_cont, sizeof idx.tag_cont, 1156);
    copy_field(idx.tag_letter, sizeof idx.tag_letter, 1157);
    copy_field(idx.tag_title, sizeof idx.tag_title, 1158);
    char path[sizeof gen_idxset.output + 1];
    // The field may be full with no closing zero, so it is copied into a buffer one byte longer.
    std::memcpy(path, gen_idxset.output, sizeof gen_idxset.output);
    path[sizeof gen_idxset.output] = 0;
    if (!gen_may_replace(path))
        return 0;
    gen_load_collation();
    idx.groups = gen_group_count();
    // The transfer area is shared out evenly within two limits. For 27 groups, 40000 bytes give
    // 1481 each, 100000 are held to 2096, and 8000 are raised to 515, since a bucket must hold the
    // largest marker.
    uint32_t per = gen_transfer_bytes / static_cast<uint32_t>(idx.groups);
    if (per > IDX_PAGE_MAX)
        per = IDX_PAGE_MAX;
    if (per < IDX_MARKER_MAX)
        per = IDX_MARKER_MAX;
    idx.bucket_bytes = static_cast<uint16_t>(per);
    idx.area.assign(static_cast<size_t>(idx.groups) * per, 0);
    idx.used.assign(static_cast<size_t>(idx.groups), 2);
    idx.page_end = idx.dir_end = 0;
    if (!gen_out_create(&idx.out, path)) {
        if (gen_host.ask)
            gen_host.ask(156, "", 1);
        return 0;
    }
    if (!create_temps(path)) {
        gen_out_discard(&idx.out);
        if (gen_host.ask)
            gen_host.ask(156, "", 1);
        return 0;
    }
    // Writes the empty buckets, because gen_index_chapter begins by loading them. If this fails,
    // idx.failed tells below.
    save_buckets();
    char tmpl[sizeof gen_idxset.page_tmpl + 1];
    std::memcpy(tmpl, gen_idxset.page_tmpl, sizeof gen_idxset.page_tmpl);
    tmpl[sizeof gen_idxset.page_tmpl] = 0;
    read_template(tmpl);
    if (idx.failed) {
        close_temps(true);
        gen_out_discard(&idx.out);
        return 0;
    }
    // Set last: the other calls do nothing until everything is in place.
    idx.open = true;
    return 1;
}

int16_t gen_index_chapter(int16_t chapter, void *) {
    if (!idx.open || idx.failed)
        return 0;
    idx.chapter = chapter;
    // If loading fails, idx.failed keeps the page loop from running and the save from writing.
    load_buckets();
    gen_load_collation();
    const int16_t pages = gen_host.page_count ? gen_host.page_count() : 0;
    for (int16_t i = 0; i < pages && !idx.failed; i++) {
        // A page the host cannot format is passed over, and its markers are not collected.
        if (gen_host.format_page && !gen_host.format_page(i))
            continue;
        // on_paragraph takes the page number from here, so it must be set before the paragraphs
        // are handed out.
        idx.page = i;
        if (gen_host.paragraphs)
            gen_host.paragraphs(i, on_paragraph, nullptr);
    }
    save_buckets();
    // The result is 0 in every case; whether the run failed is learnt from gen_index_last_failed.
    return 0;
}

void gen_index_finish(void) {
    if (!idx.open)
        return;
    idx.open = false;
    if (!idx.failed) {
        // The buckets are taken from memory as the last chapter left them. What remains in them
        // must become pages, because the merge reads only the page file.
        for (int g = 0; g < idx.groups; g++)
            flush_bucket(g);
        // A closing record with group 255. dir_end is not moved past it, so merge_and_write does
        // not read it.
        uint8_t end[8] = {0, 0, 0, 0, 0, 0, 255, 0};
        write_at(idx.files[F_DIR], idx.dir_end, end, 8);
    }
    if (!idx.failed) {
        // The saved buckets are no longer needed, so their file goes before the merge files grow.
        // Handle and path are cleared to keep close_temps from doing it again.
        dos_close(idx.files[F_MEM].handle);
        idx.files[F_MEM].handle = 0;
        dos_delete(idx.files[F_MEM].path);
        idx.files[F_MEM].path[0] = 0;
        if (gen_idxset.title[0]) {
            gen_out_text(&idx.out, idx.tag_title);
            put_setting(gen_idxset.title, sizeof gen_idxset.title);
            gen_out_text(&idx.out, "\r\n\r\n");
        }
        merge_and_write();
    }
    close_temps(true);
    if (idx.failed) {
        // Carries a failure of the temporary files over to the output, which may have had no
        // trouble itself.
        idx.out.failed = 1;
        gen_out_install(&idx.out); // deletes the temporary output
    } else {
        gen_out_install(&idx.out);
    }
    idx.area.clear();
    idx.area.shrink_to_fit();
}

int gen_index_last_failed(void) {
    // Covers the temporary files as well as the output. The answer stays until the next
    // gen_index_init.
    return idx.failed || idx.out.failed;
}

} // extern "C"
