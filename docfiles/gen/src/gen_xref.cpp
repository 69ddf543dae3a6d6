// Cross references and renumbering: two walks over the publication. The
// first gives the chapters consecutive numbers and collects every target
// (named frames, marked paragraphs) with its chapter, page and caption
// numbers into a paged symbol file; the second rewrites every reference
// item with the number or text of its target. References that find no
// target are listed in the error file.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "docfiles/gen.h"
#include "dos/dos.h"
#include "gen_internal.h"
#include "hdr/hdr.h"
#include "model/chpfile.h"
#include "render/prtjob.h"

namespace {

// SYM_FRAME shares the kind byte of a symbol record with the item codes, so it must differ from
// them.
enum { ITEM_REFERENCE = 7, ITEM_TARGET = 9, ITEM_TARGET_TEXT = 10, SYM_FRAME = 255 };
// SYM_HEAD is the fixed part of a record: four single bytes (hash, kind, key length, extra length)
// and five 16-bit numbers (page, chapter, caption, styles, absolute page), 4 + 10 = 14. The key
// and the extra text follow it.
enum { SYM_HEAD = 14, NAME_CHARS = 16, EXTRA_MAX = 62 };
enum { LABEL_BLOCK = 0x0008 };

// The running state of one renumbering, from init to finish.
struct XREFRUN {
    bool open = false;
    // Targets are collected while this is true and references rewritten once it is false, because
    // a reference may come before its target.
    bool first_pass = true;
    int16_t chapter = 0, page = 0;
    // The number the next chapter gets unless it has a fixed one; chapter, by contrast, is the
    // zero-based place in the publication.
    int16_t running_chapter = 1;
    int unresolved = 0;
    int error_handle = 0;
    char error_path[80] = "";
    bool error_failed = false;
    int symbol_handle = 0;
    char symbol_path[80] = "";
    // Set by a failed symbol file transfer; it stops the page, item and symbol loops.
    bool failed = false;
    // The symbol file's pages: every page written stays; the current one
    // lives in memory.
    uint32_t page_bytes = 0;
    std::vector<uint8_t> current;
    // The page in memory counts as one of the pages even before it is first written.
    uint32_t current_index = 0, pages = 1;
    std::string label; // the current caption label text
    std::string chapter_name;
};
XREFRUN xr;

uint16_t get16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
void put16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// ---- the symbol file ----

bool page_io(uint32_t index, uint8_t *bytes, bool write) {
    // Moves one whole page between memory and its place at index * page_bytes. A short transfer
    // counts as a failure just like an error code.
    uint32_t pos = 0, done = 0;
    int r = dos_seek(xr.symbol_handle, static_cast<int32_t>(index * xr.page_bytes), 0, &pos);
    if (r == 0)
        r = write ? dos_write(xr.symbol_handle, bytes, xr.page_bytes, &done)
                  : dos_read(xr.symbol_handle, bytes, xr.page_bytes, &done);
    if (r != 0 || done != xr.page_bytes) {
        xr.failed = true;
        return false;
    }
    return true;
}

// Appends one target to the current page. A page starts with a 16-bit count of the bytes in use,
// which includes the count itself, and its records follow without gaps. The page and chapter are
// taken from xr, so the walk must have set them.
void add_symbol(uint8_t hash, uint8_t kind, const std::string &name, const std::string &extra,
                uint16_t caption, uint16_t styles) {
    uint8_t key[GEN_KEY_BYTES];
    size_t key_len = 0;
    uint8_t h = gen_symbol_key(reinterpret_cast<const uint8_t *>(name.data()), name.size(), key, &key_len);
    (void)hash;
    // Text targets are filed one hash higher, so find_symbol meets them after a frame or kind-9
    // target of the same name, until take_over changes that.
    if (kind == ITEM_TARGET_TEXT)
        h = static_cast<uint8_t>(h + 1);
    // A record always fits an empty page: the extra text gives way.
    size_t extra_len = extra.size() < 255 ? extra.size() : 255;
    if (2 + SYM_HEAD + key_len + extra_len > xr.page_bytes)
        extra_len = xr.page_bytes - 2 - SYM_HEAD - key_len;
    size_t need = SYM_HEAD + key_len + extra_len;
    uint16_t used = get16(xr.current.data());
    // With pages of 256 bytes, 200 in use and a record of 64, the sum 264 is too large: the page
    // is written and the record starts at offset 2 of a new one.
    if (used + need > xr.page_bytes) {
        // The page goes out whole at its place; a new one begins behind
        // the last, so that no target is ever lost.
        if (!page_io(xr.current_index, xr.current.data(), true))
            return;
        xr.current_index = xr.pages++;
        std::fill(xr.current.begin(), xr.current.end(), 0);
        used = 2;
        put16(xr.current.data(), used);
    }
    uint8_t *r = xr.current.data() + used;
    r[0] = h;
    r[1] = kind;
    r[2] = static_cast<uint8_t>(key_len);
    r[3] = static_cast<uint8_t>(extra_len);
    int16_t shown = gen_host.page_number ? gen_host.page_number(xr.page) : static_cast<int16_t>(xr.page + 1);
    put16(r + 4, static_cast<uint16_t>(shown));
    // The chapter's place in the publication, as the contents and the index
    // number chapters; a fixed chapter number shows only in the chapter.
    put16(r + 6, static_cast<uint16_t>(xr.chapter + 1));
    put16(r + 8, caption);
    uint8_t chapter_style = static_cast<uint8_t>(gen_host.chapter_flags ? gen_host.chapter_flags() & 15 : 0);
    uint16_t page_style = static_cast<uint16_t>(gen_host.page_style ? gen_host.page_style(xr.page) & 15 : 0);
    // Three numbering styles share this word: page in bits 0 to 3, chapter in bits 4 to 7, caption
    // in bits 8 to 11. Styles 1, 2 and 3 in that order give 0x0321.
    put16(r + 10, static_cast<uint16_t>(page_style | chapter_style << 4 | styles));
    put16(r + 12, static_cast<uint16_t>(gen_page_offset() + xr.page + 1));
    std::memcpy(r + SYM_HEAD, key, key_len);
    std::memcpy(r + SYM_HEAD + key_len, extra.data(), extra_len);
    // The count is raised last, when the record is complete; visit reads no further than this
    // count.
    put16(xr.current.data(), static_cast<uint16_t>(used + need));
}

struct SYMBOL {
    uint8_t kind = 0;
    uint16_t page = 0, chapter = 0, caption = 0, styles = 0, absolute = 0;
    std::string extra;
};

// Visits the records of hash and key, current page first, then the
// following pages; fn may change the record's hash (its page is then
// written back) and answers true to stop.
template <typename F> bool visit(uint8_t hash, const uint8_t *key, size_t key_len, F fn) {
    // Holds pages read from the file, so the current page in memory is not overwritten.
    std::vector<uint8_t> other(xr.page_bytes);
    for (uint32_t k = 0; k < xr.pages && !xr.failed; k++) {
        // Wraps around after the last page: with three pages and index 2 current, the order is 2,
        // 0, 1.
        uint32_t index = (xr.current_index + k) % xr.pages;
        uint8_t *page = index == xr.current_index ? xr.current.data() : other.data();
        if (page == other.data() && !page_io(index, page, false))
            return false;
        uint16_t used = get16(page);
        bool changed = false, stop = false;
        for (uint32_t at = 2; at + SYM_HEAD <= used && at < xr.page_bytes && !stop;) {
            uint8_t *r = page + at;
            uint32_t size = SYM_HEAD + r[2] + r[3];
            // A record that would run past the bytes in use ends the scan of this page.
            if (at + size > used)
                break;
            // The hash byte is a quick filter; the full key must match too, so different names
            // with equal or neighbouring hashes are not confused.
            if (r[0] == hash && r[2] == key_len && std::memcmp(r + SYM_HEAD, key, key_len) == 0) {
                uint8_t before = r[0];
                stop = fn(r);
                changed = changed || r[0] != before;
            }
            at += size;
        }
        // The current page needs no write here, as its change is already in memory and later
        // visits read it from there.
        if (changed && page == other.data())
            page_io(index, page, true);
        if (stop)
            return true;
    }
    return false;
}

bool find_symbol(const std::string &name, SYMBOL *out) {
    uint8_t key[GEN_KEY_BYTES];
    size_t key_len = 0;
    uint8_t hash = gen_symbol_key(reinterpret_cast<const uint8_t *>(name.data()), name.size(), key, &key_len);
    // The plain hash is tried over all pages before hash + 1. A reference that stands ahead of its
    // text target can therefore still find it. Among records with the same name and hash, the
    // first in visit order wins.
    for (int plus = 0; plus < 2; plus++) {
        bool found = visit(static_cast<uint8_t>(hash + plus), key, key_len, [&](uint8_t *r) {
            out->kind = r[1];
            out->page = get16(r + 4);
            out->chapter = get16(r + 6);
            out->caption = get16(r + 8);
            out->styles = get16(r + 10);
            out->absolute = get16(r + 12);
            out->extra.assign(reinterpret_cast<char *>(r + SYM_HEAD + r[2]), r[3]);
            return true;
        });
        if (found)
            return true;
    }
    return false;
}

// A kind-10 target met in the second walk: the references after it find it
// and no longer the frame or kind-9 target of the same name.
void take_over(const std::string &name) {
    uint8_t key[GEN_KEY_BYTES];
    size_t key_len = 0;
    uint8_t hash = gen_symbol_key(reinterpret_cast<const uint8_t *>(name.data()), name.size(), key, &key_len);
    // Records under the plain hash move to hash + 2, which find_symbol does not try for this name.
    // With hash 40 a frame goes from 40 to 42, then the text target from 41 to 40. The order
    // matters: the other way round, the promoted record would be moved away as well.
    visit(hash, key, key_len, [&](uint8_t *r) {
        r[0] = static_cast<uint8_t>(hash + 2);
        return false;
    });
    visit(static_cast<uint8_t>(hash + 1), key, key_len, [&](uint8_t *r) {
        r[0] = hash;
        // Stops after one record, so further text targets of the same name wait at hash + 1 for
        // their own turn in the walk.
        return true;
    });
}

// ---- the error file ----

std::string gen_message_field_text(int16_t number, int field) {
    char t[128];
    gen_message_field(number, field, t, sizeof t);
    return t;
}

void error_line(const std::string &what, const std::string &name) {
    // Counted before the file is checked, because gen_xref_finish decides from this count whether
    // the error file is kept.
    xr.unresolved++;
    if (!xr.error_handle)
        return;
    std::string line = xr.chapter_name;
    const char *page_word = gen_host.string ? gen_host.string(2304) : nullptr;
    line += page_word ? page_word : ", page ";
    // The page of the chapter file the line names, whatever its number.
    line += std::to_string(xr.page + 1) + ": " + what;
    if (!name.empty()) {
        char escaped[5 * NAME_CHARS + 8] = "";
        gen_escape_append(escaped, sizeof escaped, name.c_str());
        line += std::string(" (") + escaped + ")";
    }
    line += ".\r\n\r\n";
    uint32_t done = 0;
    if (dos_write(xr.error_handle, line.data(), static_cast<uint32_t>(line.size()), &done) != 0 ||
        done != line.size())
        xr.error_failed = true;
}

// ---- references ----

// The text after "[" of a reference: its state, target name and format.
struct REFERENCE {
    int state = -1;
    std::string name;
    int format = -1;  // numbering style chosen, -1: the target's own
    size_t close = 0; // position of "]" in the text
};

// Reads "[", code letter, mark, then ",name" and an optional ",format" or ",~page" up to "]". If C
// is the chapter letter, "[C#,intro,~12]" gives state 0, name "intro", format -1 and close 13.
// False means the text is not a reference of a known form.
bool parse_reference(const std::string &t, REFERENCE *r) {
    if (t.size() < 4 || t[0] != '[')
        return false;
    const char *letters = hdr_letters();
    char letter = t[1] >= 'a' && t[1] <= 'z' ? static_cast<char>(t[1] - 32) : t[1];
    char mark = t[2];
    struct CODE {
        // States 0, 1 and 2 ask for the chapter, page and caption number; 3, 4 and 5 ask for the
        // label text.
        int role;
        char mark;
        int state;
    } codes[] = {{HV_CHAPTER, '#', 0}, {HV_PAGE, '#', 1},   {HV_FIGURE, '#', 2}, {HV_TABLE, '#', 2},
                 {HV_XREF_A, '*', 3},  {HV_XREF_B, '*', 4}, {HV_XREF_C, '*', 5}};
    for (const CODE &c : codes)
        if (letter == letters[c.role] && mark == c.mark)
            r->state = c.state;
    if (r->state < 0)
        return false;
    size_t i = 3;
    // The one form without a name: it refers to the caption label in force where the reference
    // stands.
    if (t[i] == ']' && r->state == 3) {
        r->close = i;
        return true;
    }
    if (t[i] != ',')
        return false;
    for (i++; i < t.size() && t[i] != ',' && t[i] != ']'; i++)
        r->name += t[i];
    // A "~" here begins the absolute page stored by rebuild in an earlier run, not a format
    // letter.
    if (i < t.size() && t[i] == ',' && i + 1 < t.size() && t[i + 1] != '~') {
        char formats[16];
        for (int n = 0; n < 8; n++) {
            gen_message_field(1151, n, formats, sizeof formats);
            // The position of the message field whose first character matches is the style; with
            // no match the target's own style applies.
            if (formats[0] == t[i + 1])
                r->format = n;
        }
        i += 2;
    }
    size_t close = t.find(']', i);
    if (close == std::string::npos)
        return false;
    r->close = close;
    return true;
}

// A format given in the reference wins over the style stored with the target, which is unpacked
// from the bits add_symbol packed.
std::string value_of(const REFERENCE &r, const SYMBOL &s) {
    char text[160] = "";
    int style = 0;
    switch (r.state) {
    case 0:
        style = r.format >= 0 ? r.format : (s.styles >> 4) & 15;
        gen_number_text(style, s.chapter, text, sizeof text);
        return text;
    case 1:
        style = r.format >= 0 ? r.format : s.styles & 15;
        gen_number_text(style, s.page, text, sizeof text);
        return text;
    case 2:
        style = r.format >= 0 ? r.format : (s.styles >> 8) & 15;
        gen_number_text(style, s.caption, text, sizeof text);
        return text;
    default: {
        // The label text expanded with the target's numbers in place.
        const CHAPTERSET saved = chapter_set;
        // The expansion reads its numbers from globals that describe the current chapter, so they
        // are saved, set to the target's values and put back afterwards.
        const uint16_t number = hdr_xref_number, flags = hdr_xref_flags;
        chapter_set.number_minus_1 = static_cast<uint16_t>(s.chapter - 1);
        chapter_set.number_format = static_cast<uint8_t>((s.styles >> 4) & 15);
        hdr_xref_number = s.caption;
        hdr_xref_flags = static_cast<uint16_t>((s.styles >> 8) & 15);
        uint8_t out[160];
        hdr_expand_template(0, HDR_CAPTION_XREF, s.extra.c_str(), out, sizeof out, 1);
        chapter_set = saved;
        hdr_xref_number = number;
        hdr_xref_flags = flags;
        std::string v;
        for (const uint8_t *p = out; *p; p++)
            if (*p == 24)
                p += 8;
            else if (*p >= 32)
                v += static_cast<char>(*p);
        return v;
    }
    }
}

// The rewritten item: its code text with ",~" and the absolute page in
// front of the "]", then the value.
std::vector<uint8_t> rebuild(const std::string &t, const REFERENCE &r, const std::string &value,
                             uint16_t absolute) {
    // Cutting at the bracket drops the old value, and the old ",~page" goes next, so repeated runs
    // do not pile up text. "[C#,intro,~12]1" with page 25 and value "2" becomes "[C#,intro,~25]2".
    std::string head = t.substr(0, r.close);
    size_t tilde = head.rfind(",~");
    if (tilde != std::string::npos && head.find_first_not_of("0123456789", tilde + 2) == std::string::npos)
        head.erase(tilde);
    head += ",~" + std::to_string(absolute) + "]" + value;
    std::vector<uint8_t> item = {26, 0, 0, ITEM_REFERENCE};
    item.insert(item.end(), head.begin(), head.end());
    item.push_back(0);
    // The stored length leaves out byte 26, the length field and the closing 27. Fifteen
    // characters of text give 17: the kind byte, the text and the zero. It must be set before the
    // 27 is added.
    put16(&item[1], static_cast<uint16_t>(item.size() - 3));
    item.push_back(27);
    return item;
}

std::string item_text(const uint8_t *text, uint16_t start, uint16_t end) {
    std::string s;
    for (uint16_t i = start; i < end && text[i] && text[i] != 27; i++)
        s += static_cast<char>(text[i]);
    return s;
}

// Replaces one reference with its current value. Text that does not parse is left alone without a
// message; a missing target or label is reported and the item keeps its old text.
void resolve(const GENPARA *para, uint16_t item, uint16_t start, uint16_t end) {
    std::string t = item_text(para->text, start, end);
    REFERENCE r;
    if (!parse_reference(t, &r)) {
        return;
    }
    SYMBOL s;
    std::string value;
    uint16_t absolute = 0;
    if (r.state == 3 && r.name.empty()) {
        if (xr.label.empty()) {
            error_line(gen_message_field_text(145, 1), "");
            return;
        }
        // No symbol is looked up here: the label comes from the running caption, and the chapter
        // and page are those of the reference itself.
        s.extra = xr.label;
        s.chapter = static_cast<uint16_t>(xr.chapter + 1);
        value = value_of(r, s);
        absolute = static_cast<uint16_t>(gen_page_offset() + xr.page + 1);
    } else if (!find_symbol(r.name, &s)) {
        error_line(gen_message_field_text(145, 0), r.name);
        return;
    } else {
        value = value_of(r, s);
        absolute = s.absolute;
    }
    std::vector<uint8_t> bytes = rebuild(t, r, value, absolute);
    if (gen_host.replace_item)
        gen_host.replace_item(para, item, static_cast<uint16_t>(end - item), bytes.data(),
                              static_cast<uint16_t>(bytes.size()));
}

// The name between "[" and "]" and the text after it.
bool target_name(const std::string &t, std::string *name, std::string *extra) {
    if (t.empty() || t[0] != '[')
        return false;
    // "[fig1]Map" gives the name "fig1" and the extra text "Map".
    size_t close = t.find(']');
    if (close == std::string::npos)
        return false;
    *name = t.substr(1, close - 1);
    if (name->size() > NAME_CHARS)
        name->resize(NAME_CHARS);
    *extra = t.substr(close + 1);
    return !name->empty();
}

// Handles a paragraph in both walks. A label block replaces the running label and is not searched
// for items; other paragraphs are searched from item to item. The label has to be followed in the
// second walk too, since references without a name use it.
void on_paragraph(void *, const GENPARA *para) {
    if (para->block_flags & LABEL_BLOCK) {
        xr.label.clear();
        for (uint16_t i = 0; i < para->length && para->text[i] != 25; i++)
            if (para->text[i] >= 32)
                xr.label += static_cast<char>(para->text[i]);
        return;
    }
    uint16_t pos = 0, start = 0, end = 0;
    uint8_t kind = 0;
    while (!xr.failed && gen_find_item(pos, para->text, para->length, &start, &end, &kind)) {
        // The four bytes before the text are the 26, the two length bytes and the kind, so this is
        // where the item itself begins.
        uint16_t item = static_cast<uint16_t>(start - 4);
        pos = end;
        std::string t = item_text(para->text, start, end), name, extra;
        if (kind == ITEM_TARGET && xr.first_pass && target_name(t, &name, &extra))
            add_symbol(0, ITEM_TARGET, name, xr.label, 0, 0);
        else if (kind == ITEM_TARGET_TEXT && target_name(t, &name, &extra)) {
            if (xr.first_pass)
                add_symbol(0, ITEM_TARGET_TEXT, name, extra, 0, 0);
            else
                take_over(name);
        } else if (kind == ITEM_REFERENCE && !xr.first_pass)
            resolve(para, item, start, end);
    }
}

// Frames bring their own caption number, label and style; the style is shifted to bits 8 to 11,
// where value_of looks for it.
void on_frame(void *, const GENTARGET *target) {
    std::string extra = target->label ? target->label : "";
    if (extra.size() > EXTRA_MAX)
        extra.resize(EXTRA_MAX);
    add_symbol(0, SYM_FRAME, target->name, extra, target->caption,
               static_cast<uint16_t>((target->caption_style & 15) << 8));
}

void walk_chapter() {
    const int16_t pages = gen_host.page_count ? gen_host.page_count() : 0;
    for (int16_t i = 0; i < pages && !xr.failed; i++) {
        if (gen_host.format_page && !gen_host.format_page(i))
            continue;
        // Set ahead of both callbacks, because the symbol records and the error lines take the
        // page from here.
        xr.page = i;
        if (xr.first_pass && gen_host.frame_targets)
            gen_host.frame_targets(i, on_frame, nullptr);
        if (gen_host.paragraphs)
            gen_host.paragraphs(i, on_paragraph, nullptr);
    }
}

// Tries the extensions 000 to 999 and moves on just when the name is taken, so an existing file is
// not overwritten. Another error ends the search at once.
bool create_symbol_file() {
    for (int ext = 0; ext <= 999; ext++) {
        std::snprintf(xr.symbol_path, sizeof xr.symbol_path, "$$$$XSYM.%03d", ext);
        int h = 0;
        int r = dos_create_new(xr.symbol_path, 0, &h);
        if (r == 0) {
            xr.symbol_handle = h;
            return true;
        }
        if (r != DOSERR_FILE_EXISTS)
            break;
    }
    xr.symbol_path[0] = 0;
    return false;
}

// The error file is named after the publication, or after the chapter when there is no publication
// name. The path is split behind its last "\\" or ":", and a path without a file name gets
// "UNTITLED".
void error_file_name(char *out, size_t size) {
    const char *pub = prt_host.publication_name ? prt_host.publication_name() : nullptr;
    if (!pub || !*pub)
        pub = prt_host.chapter_path ? prt_host.chapter_path() : "";
    const char *name = pub;
    for (const char *p = pub; *p; p++)
        if (*p == '\\' || *p == ':')
            name = p + 1;
    std::string folder(pub, static_cast<size_t>(name - pub));
    gen_default_name(folder.c_str(), *name ? name : "UNTITLED", "ERR", out, size);
    // gen_default_name puts a separator after a folder that has none.
    if (folder.empty() && out[0] == '\\')
        std::memmove(out, out + 1, std::strlen(out));
}

const char *name_part(const char *path) {
    const char *n = path;
    for (const char *p = path; *p; p++)
        if (*p == '\\' || *p == ':')
            n = p + 1;
    return n;
}

} // namespace

extern "C" {

// Starts from a fresh state, then creates the error file and the symbol file. If the second cannot
// be made, the first is closed and deleted again, so a failed start leaves neither behind.
int16_t gen_xref_init(void) {
    xr = XREFRUN();
    xr.page_bytes = gen_transfer_bytes < 256 ? 256 : gen_transfer_bytes;
    xr.current.assign(xr.page_bytes, 0);
    // An empty page has 2 bytes in use, the count itself.
    put16(xr.current.data(), 2);
    error_file_name(xr.error_path, sizeof xr.error_path);
    int h = 0;
    if (dos_create(xr.error_path, 0, &h) != 0) {
        if (gen_host.ask)
            gen_host.ask(156, "", 1);
        return 0;
    }
    xr.error_handle = h;
    if (!create_symbol_file()) {
        dos_close(xr.error_handle);
        dos_delete(xr.error_path);
        xr.error_handle = 0;
        if (gen_host.ask)
            gen_host.ask(156, "", 1);
        return 0;
    }
    xr.open = true;
    return 1;
}

// Numbers one chapter and walks it. The caller passes the chapters in order and, on
// GEN_XREF_AGAIN, runs through them once more for the second walk.
int16_t gen_xref_chapter(int16_t chapter, void *) {
    if (!xr.open)
        return 0;
    xr.chapter = chapter;
    // A caption label does not carry over into the next chapter.
    xr.label.clear();
    const char *path = prt_host.chapter_path ? prt_host.chapter_path() : "";
    xr.chapter_name = name_part(path ? path : "");
    const bool fixed = gen_host.chapter_flags && (gen_host.chapter_flags() & 0x80);
    // The number must be set before the walk. A chapter with flag 0x80 keeps its own, and counting
    // goes on from there: a fixed 10 makes the next chapter 11.
    if (!fixed && gen_host.set_chapter_number)
        gen_host.set_chapter_number(xr.running_chapter, !xr.first_pass);
    int16_t number = gen_host.chapter_number ? gen_host.chapter_number() : xr.running_chapter;
    walk_chapter();
    xr.running_chapter = static_cast<int16_t>(number + 1);
    const bool publication = prt_host.publication_name && prt_host.publication_name() &&
                             *prt_host.publication_name() && prt_host.publication_count;
    const int16_t count = publication ? prt_host.publication_count() : 1;
    if (xr.first_pass && chapter + 1 >= count) {
        xr.first_pass = false;
        // The second walk has to hand out the same numbers as the first, so it starts from 1
        // again.
        xr.running_chapter = 1;
        if (!publication) {
            // One chapter: the second walk right away.
            gen_xref_chapter(chapter, nullptr);
            return 0;
        }
        return GEN_XREF_AGAIN;
    }
    return 0;
}

// Closes both files and deletes the symbol file, which serves just this run. The error file stays,
// and the user is told its name, when a reference was unresolved; otherwise it is deleted too.
void gen_xref_finish(void) {
    if (!xr.open)
        return;
    xr.open = false;
    if (dos_close(xr.error_handle) != 0)
        xr.error_failed = true;
    xr.error_handle = 0;
    dos_close(xr.symbol_handle);
    dos_delete(xr.symbol_path);
    if (xr.unresolved) {
        if (gen_host.ask)
            gen_host.ask(146, name_part(xr.error_path), 1);
    } else {
        dos_delete(xr.error_path);
    }
}

// The count outlives gen_xref_finish and is reset by the next gen_xref_init.
int gen_xref_unresolved(void) {
    return xr.unresolved;
}

int gen_xref_pages(void) {
    // At least 1, since the page in memory is counted from the start.
    return static_cast<int>(xr.pages);
}

} // extern "C"
