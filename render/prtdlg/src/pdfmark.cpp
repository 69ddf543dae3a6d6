// pdfmark output of a PostScript print job: the prolog that defines pdfmark
// where the interpreter lacks it, notes for hidden text, links for cross
// references and link paragraphs, and the bookmark outline, buffered in
// blocks while the job runs and sent after its last page. Every record goes
// to the printer unchanged through the window library's pass-through.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lmwinlib/charset.h"
#include "lmwinlib/print.h"
#include "model/ptag.h"
#include "model/txtstream.h"
#include "render/frame.h"
#include "render/map.h"
#include "render/prtjob.h"
#include "render/prtset.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"
#include "win/windows.h"

extern "C" {
int16_t ps_acrobat, ps_notes;
int16_t ps_page_counter = 1;
PSTAGS ps_tag_settings = {"Bookmark", "Bookmark_L", "Link", "Z_TOC_ENTRY", "Z_TOC_SECTION", "Z_TOC_TITLE"};
}

namespace {

// The record templates: the program's strings 4299 to 4310, these texts
// where a string is missing. The rectangles are signed (tiles have
// negative origins).
struct Template {
    UINT id;
    const char *builtin;
};
const Template kTemplates[] = {
    {4299,
     "xx\r\nsystemdict /pdfmark known not\r\n{userdict /pdfmark systemdict /cleartomark get put} if\r\n"},
    {4300, "[/Count   %d /Page %d /View [/XYZ 0 5000 0 ] /Title (%s) /OUT pdfmark\r\n"},
    {4303, "xx[/Rect [ %d %d %d %d ] /Contents (%s) /ANN pdfmark\r\n"},
    {4305, "xx[/Rect [ %d %d %d %d ] /Border [ 0 0 2000 ] /Page %d /View [/XYZ 0 5000 0 ] /LNK pdfmark\r\n"},
    {4306, "xx[/Rect [ %d %d %d %d ] /Border [ 0 0 0 ] /Page %d /View [/XYZ 0 5000 0 ] /LNK pdfmark\r\n"},
    {4309, "xx[/Rect [ %d %d %d %d ] /Contents ("},
    {4310, "xx) /ANN pdfmark\r\n"},
};
enum {
    kProlog4299,
    kOutline4300,
    kNote4303,
    kXref4305,
    kLink4306,
    kNoteHead4309,
    kNoteTail4310,
    kTemplateCount
};

// The conversions of a format in order ("d", "s", ...), "%%" left out.
std::string conversions(const char *f) {
    std::string out;
    for (; *f; f++)
        if (*f == '%') {
            if (f[1] == '%') {
                f++;
                continue;
            }
            while (f[1] && !std::isalpha(static_cast<unsigned char>(f[1])))
                f++;
            if (f[1])
                out += *++f;
        }
    return out;
}

struct Templates {
    bool loaded = false;
    std::string text[kTemplateCount];
};

Templates &templates() {
    static Templates t;
    return t;
}

// Reads the templates from the program's strings. A missing string is
// named in the resource alert and its built-in text taken; a string whose
// conversions differ from the built-in text's is not used as a format.
void load_templates() {
    Templates &t = templates();
    for (int i = 0; i < kTemplateCount; i++) {
        char buf[512];
        int n = LoadString(GetModuleHandle(nullptr), kTemplates[i].id, buf, sizeof buf);
        if (n <= 0) {
            msg_missing_string_alert(nullptr, 0, kTemplates[i].id);
            t.text[i] = kTemplates[i].builtin;
        } else if (conversions(buf) != conversions(kTemplates[i].builtin) ||
                   (kTemplates[i].builtin[0] == 'x' && std::strncmp(buf, "xx", 2) != 0)) {
            t.text[i] = kTemplates[i].builtin;
        } else {
            t.text[i] = buf;
        }
    }
    t.loaded = true;
}

const char *tmpl(int i) {
    if (!templates().loaded)
        load_templates();
    return templates().text[i].c_str();
}

// Limits of the buffers and texts.
constexpr size_t kBlockBytes = 65535;  // one outline block, "xx" included
constexpr size_t kBlockFull = 55000;   // a new block starts past this
constexpr size_t kShortNote = 240;     // notes up to this go in one record
constexpr size_t kLongestNote = 65000; // longer notes are left out
constexpr size_t kRecordText = 60000;  // text of one pass-through record at most
constexpr size_t kTitleChars = 255;    // an outline title at most
constexpr size_t kXrefText = 250;      // a cross reference's text is read this far
constexpr int kLevels = 12;            // open entries kept per family

// An outline entry buffered: where its count digits lie and how many
// children it has met so far.
struct Entry {
    size_t block;
    size_t count_at; // offset of the first blank after "/Count"
    int16_t children;
};

struct Outline {
    std::vector<std::string> blocks; // each begins with "xx"
    std::vector<Entry> entries;
    bool pending = false;
    int open[kLevels * 2]; // entry index open at each level, -1 none
    uintptr_t last_line = 0;
    int16_t last_page = 0;
    uintptr_t link_line = 0; // the line that made the last paragraph link
    bool link_done = false;
};

Outline &outline() {
    static Outline o;
    return o;
}

void clear_levels(Outline &o) {
    for (int &v : o.open)
        v = -1;
}

// Sends text as one record: the 16-bit length and the bytes.
void send_record(const std::string &text) {
    std::string r(2, '\0');
    r[0] = static_cast<char>(text.size() & 0xFF);
    r[1] = static_cast<char>((text.size() >> 8) & 0xFF);
    r += text;
    lmw_print_passthrough(r.data());
}

// A template whose first two characters are the length's place: the text
// after them, formatted.
template <typename... A> std::string record_text(const char *tmpl, A... args) {
    int n = std::snprintf(nullptr, 0, tmpl, args...);
    if (n < 2)
        return "";
    std::string s(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(s.data(), s.size(), tmpl, args...);
    s.resize(static_cast<size_t>(n));
    return s.substr(2);
}

// A character of a PostScript string in the printer's set: control codes
// become blanks (escape_controls) and ( ) \ get a backslash.
void put_escaped(std::string &out, uint8_t c) {
    if (c == '(' || c == ')' || c == '\\')
        out += '\\';
    out += static_cast<char>(lmw_cs_prog_to_ansi(c));
}

int16_t device_x(int16_t x, int16_t y) {
    int16_t p[2] = {x, y};
    rnd_point_to_device(p);
    return p[0];
}
int16_t device_y(int16_t x, int16_t y) {
    int16_t p[2] = {x, y};
    rnd_point_to_device(p);
    return p[1];
}

// The number after the first "~" of a text of n bytes; -1 when none follows.
int tilde_number(const uint8_t *t, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (t[i] == '~') {
            if (i + 1 >= n)
                return -1;
            long v = 0;
            size_t k = i + 1;
            bool any = false;
            for (; k < n && t[k] >= '0' && t[k] <= '9' && v < 100000; k++) {
                v = v * 10 + (t[k] - '0');
                any = true;
            }
            return any && v <= 32767 ? static_cast<int>(v) : -1;
        }
    return -1;
}

// The data of an item of type `type` at pos of a text of len bytes (the
// bytes after its type byte); false when pos holds no whole item of it.
bool item_data(const uint8_t *text, uint16_t len, uint16_t pos, int type, const uint8_t **data, size_t *n) {
    int32_t l = txt_item_length(text, len, pos);
    if (l < 1 || static_cast<int32_t>(pos) + 3 + l > len || text[pos + 3] != type)
        return false;
    *data = text + pos + 4;
    *n = static_cast<size_t>(l - 1);
    return true;
}

void send_note(const uint8_t *t, size_t n, int16_t y) {
    if (n > kLongestNote)
        return;
    std::string body;
    body.reserve(n + 16);
    for (size_t i = 0; i < n; i++)
        put_escaped(body, t[i] >= 1 && t[i] <= 31 ? ' ' : t[i]);
    int16_t dy = device_y(0, y);
    int16_t right = static_cast<int16_t>(4 * device_x(1200, y));
    if (body.size() <= kShortNote) {
        send_record(record_text(tmpl(kNote4303), 0, static_cast<int>(dy), static_cast<int>(right),
                                static_cast<int>(dy), body.c_str()));
        return;
    }
    // The printer ends every record with a line end: inside the string each
    // record but the last ends with a backslash, so that the line end is no
    // part of the note.
    send_record(record_text(tmpl(kNoteHead4309), 0, static_cast<int>(dy), static_cast<int>(right),
                            static_cast<int>(dy)) +
                "\\");
    // A long text goes in records of its own, never split inside an escape.
    size_t at = 0;
    while (at < body.size()) {
        size_t end = at;
        while (end < body.size()) {
            size_t unit = body[end] == '\\' ? 2 : 1; // an escape and its character stay together
            if (end + unit - at > kRecordText)
                break;
            end += unit;
        }
        send_record(body.substr(at, end - at) + "\\");
        at = end;
    }
    send_record(std::string(tmpl(kNoteTail4310) + 2));
}

void send_xref(const uint8_t *t, size_t n, int16_t x, int16_t y, int16_t w, int16_t h) {
    n = std::min(n, kXrefText);
    int page = tilde_number(t, n);
    if (page < 0)
        return;
    int16_t x1 = device_x(static_cast<int16_t>(x + w - 300), y);
    int16_t x2 = device_x(static_cast<int16_t>(x + w + 400), y);
    int16_t y1 = device_y(x, static_cast<int16_t>(y + 16));
    int16_t y2 = device_y(x, static_cast<int16_t>(y - h));
    send_record(record_text(tmpl(kXref4305), static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2),
                            static_cast<int>(y2), page));
}

// The part of the level prefix that every level tag begins with: the
// prefix without a level digit it may end in ("Z_LEVEL1" names the tags
// "Z_LEVEL1" to "Z_LEVEL9" as "Bookmark_L" names "Bookmark_L1" on).
size_t level_stem(const PSTAGS &t) {
    size_t n = strnlen(t.level_prefix, sizeof t.level_prefix);
    while (n > 0 && t.level_prefix[n - 1] >= '0' && t.level_prefix[n - 1] <= '9')
        n--;
    return n;
}

void copy_tag(char (&out)[16], const char *in, size_t n) {
    n = std::min(n, sizeof out - 1);
    std::memcpy(out, in, n);
    out[n] = 0;
}

// The family and level of an outline tag: 0..9 the bookmark tag and level
// tags, 10..12 the generated title, section and entries; -1 for others.
int tag_level(const char *tag) {
    const PSTAGS &t = ps_tag_settings;
    if (!tag || !*tag)
        return -1;
    if (t.bookmark[0] && std::strncmp(tag, t.bookmark, sizeof t.bookmark) == 0)
        return 0;
    size_t stem = level_stem(t);
    if (stem && std::strncmp(tag, t.level_prefix, stem) == 0 && tag[stem] >= '1' && tag[stem] <= '9' &&
        tag[stem + 1] == 0)
        return tag[stem] - '0';
    if (t.generated_title[0] && std::strncmp(tag, t.generated_title, sizeof t.generated_title) == 0)
        return 10;
    if (t.generated_section[0] && std::strncmp(tag, t.generated_section, sizeof t.generated_section) == 0)
        return 11;
    if ((t.generated_entry[0] && std::strncmp(tag, t.generated_entry, sizeof t.generated_entry) == 0) ||
        (t.link[0] && std::strncmp(tag, t.link, sizeof t.link) == 0))
        return 12;
    return -1;
}

// The title of a paragraph and the page a "~n" hidden text in it names.
std::string title_of(const uint8_t *text, uint16_t len, int *page) {
    std::string out;
    uint16_t pos = 0, next = 0;
    while (pos < len) {
        int c = txt_step(text, len, pos, &next);
        if (c < 0 || c == TXT_PARA_END)
            break;
        if (c == TXT_ITEM) {
            const uint8_t *d;
            size_t n;
            if (item_data(text, len, pos, ITEM_HIDDEN, &d, &n) && n > 0 && d[0] == '~') {
                int p = tilde_number(d, n);
                if (p >= 0)
                    *page = p;
            }
            int32_t end = txt_item_end(text, len, pos);
            if (end < 0)
                break;
            pos = static_cast<uint16_t>(end);
            continue;
        }
        if (c != TXT_ATTR && c != TXT_ITEM_CLOSE && (c == TXT_TAB || c >= 32)) {
            std::string one;
            put_escaped(one, c == TXT_TAB ? ' ' : static_cast<uint8_t>(c));
            if (out.size() + one.size() > kTitleChars)
                break;
            out += one;
        }
        pos = next;
    }
    return out;
}

// Appends one entry's text to the current block, starting a block when the
// text does not fit; false when no block can be had.
bool append_entry(Outline &o, const std::string &text, size_t *block, size_t *at) {
    if (o.blocks.empty() || o.blocks.back().size() > kBlockFull ||
        o.blocks.back().size() + text.size() > kBlockBytes) {
        o.blocks.emplace_back();
        try {
            o.blocks.back().reserve(kBlockBytes);
        } catch (...) {
            o.blocks.pop_back();
            return false;
        }
        o.blocks.back() = "xx";
    }
    *block = o.blocks.size() - 1;
    *at = o.blocks.back().size();
    o.blocks.back() += text;
    return true;
}

} // namespace

extern "C" {

void ps_reset(void) {
    templates().loaded = false;
    Outline &o = outline();
    o = Outline{};
    clear_levels(o);
    ps_page_counter = 1;
}

void ps_tags_from_messages(PSTAGS *out, const char *bookmarks, const char *const generated[4]) {
    if (!out)
        return;
    if (bookmarks && *bookmarks) {
        const char *bar = std::strchr(bookmarks, '|');
        copy_tag(out->bookmark, bookmarks,
                 bar ? static_cast<size_t>(bar - bookmarks) : std::strlen(bookmarks));
        if (bar) {
            const char *second = bar + 1, *end = std::strchr(second, '|');
            copy_tag(out->level_prefix, second,
                     end ? static_cast<size_t>(end - second) : std::strlen(second));
        }
    }
    if (!generated || !generated[3] || !*generated[3])
        return;
    // The title's message ends in " = " as a tagged paragraph begins: as
    // many characters are cut from the end of all four.
    size_t title = std::strlen(generated[3]), cut = 0;
    while (cut < title && (generated[3][title - 1 - cut] == '=' || generated[3][title - 1 - cut] == ' '))
        cut++;
    char(*names[4])[16] = {&out->link, &out->generated_entry, &out->generated_section, &out->generated_title};
    for (int i = 0; i < 4; i++) {
        const char *m = generated[i];
        if (!m || !*m)
            continue;
        size_t n = std::strlen(m);
        n = n > cut ? n - cut : 0;
        // The "@" that begins a tagged paragraph is no part of the name.
        if (n > 0 && m[0] == '@') {
            m++;
            n--;
        }
        copy_tag(*names[i], m, n);
    }
}

void ps_load_tags(void) {
    std::string bookmarks = msg_text(1144);
    if (bookmarks.empty())
        return;
    std::string g[4];
    const char *generated[4];
    for (int i = 0; i < 4; i++) {
        g[i] = msg_text(1155 + i);
        generated[i] = g[i].c_str();
    }
    ps_tags_from_messages(&ps_tag_settings, bookmarks.c_str(), generated);
}

void ps_prolog(void) {
    ps_load_tags();
    Outline &o = outline();
    clear_levels(o);
    o.link_line = 0;
    o.link_done = false;
    o.last_line = 0;
    send_record(std::string(tmpl(kProlog4299) + 2));
}

int16_t ps_bookmarks_configured(void) {
    return ps_acrobat && lmw_print_is_postscript() && ps_tag_settings.bookmark[0] ? 1 : 0;
}

void ps_annotation_in(uint16_t offset, const uint8_t *text, uint16_t len, int16_t x, int16_t y, int16_t w,
                      int16_t h) {
    if (!text || offset >= len || text[offset] != TXT_ITEM)
        return;
    const uint8_t *d;
    size_t n;
    if (item_data(text, len, offset, ITEM_HIDDEN, &d, &n)) {
        if (ps_notes && !(n > 0 && d[0] == '~'))
            send_note(d, n, y);
    } else if (item_data(text, len, offset, ITEM_XREF, &d, &n)) {
        send_xref(d, n, x, y, w, h);
    }
}

void ps_annotation(int16_t offset, const uint8_t *text, int16_t x, int16_t y, int16_t w, int16_t h) {
    // The item is whole in text: its own length bounds the read.
    if (!text || offset < 0 || text[offset] != TXT_ITEM)
        return;
    uint32_t l = static_cast<uint32_t>(text[offset + 1] | (text[offset + 2] << 8));
    uint32_t len = static_cast<uint32_t>(offset) + 3 + l;
    if (len > 0xFFFF)
        return;
    ps_annotation_in(static_cast<uint16_t>(offset), text, static_cast<uint16_t>(len), x, y, w, h);
}

void ps_link_of(const PSLINE *line) {
    Outline &o = outline();
    if (!line || !line->text || (o.link_done && o.link_line == line->key))
        return;
    const PSTAGS &t = ps_tag_settings;
    size_t stem = level_stem(t);
    bool level = stem && std::strncmp(line->tag, t.level_prefix, std::min<size_t>(stem, 10)) == 0;
    if (!level && !(t.link[0] && std::strncmp(line->tag, t.link, sizeof t.link) == 0))
        return;
    int page = -1;
    uint16_t pos = 0, next = 0;
    while (pos < line->len) {
        int c = txt_step(line->text, line->len, pos, &next);
        if (c < 0 || c == TXT_PARA_END || c == TXT_LINE_BREAK)
            break;
        if (c == TXT_ITEM) {
            const uint8_t *d;
            size_t n;
            if (item_data(line->text, line->len, pos, ITEM_HIDDEN, &d, &n) && n > 0 && d[0] == '~')
                page = tilde_number(d, n);
            int32_t end = txt_item_end(line->text, line->len, pos);
            if (end < 0)
                break;
            pos = static_cast<uint16_t>(end);
            continue;
        }
        pos = next;
    }
    if (page < 0)
        return;
    int16_t left = device_x(line->x, line->baseline);
    int16_t right = device_x(static_cast<int16_t>(line->x + line->width), line->baseline);
    int16_t top = device_y(line->x, static_cast<int16_t>(line->baseline - line->ascent - 16));
    int16_t bottom = device_y(line->x, static_cast<int16_t>(line->baseline + line->descent + 16));
    send_record(record_text(tmpl(kLink4306), static_cast<int>(left), static_cast<int>(top),
                            static_cast<int>(right), static_cast<int>(bottom), page));
    o.link_line = line->key;
    o.link_done = true;
}

int16_t ps_outline_children(const char *const *following, int count, int16_t level) {
    int16_t direct = 0, below = 0;
    for (int i = 0; i < count; i++) {
        int l = tag_level(following[i]);
        if (l < 0 || l >= 10 || l <= level)
            break; // another tag, or a level of the entry's own or above, ends the count
        if (l == level + 1)
            direct++;
        else if (l == level + 2)
            below++;
    }
    return direct ? direct : below;
}

int16_t ps_generated_children(const char *const *following, int count, int16_t kind) {
    int16_t n = 0;
    for (int i = 0; i < count; i++) {
        int l = tag_level(following[i]);
        if (kind == 10) { // a title counts its sections
            if (l == 11)
                n++;
            else if (l != 12)
                break;
        } else if (kind == 11) { // a section counts its entries (and titles) up to the next section
            if (l == 12 || l == 10)
                n++;
            else
                break;
        } else {
            break;
        }
    }
    return n;
}

int16_t ps_patch_count(int16_t block, int32_t pos, int16_t count) {
    Outline &o = outline();
    if (block < 0 || static_cast<size_t>(block) >= o.blocks.size())
        return 0;
    std::string &b = o.blocks[static_cast<size_t>(block)];
    if (pos < 6 || static_cast<size_t>(pos) > b.size() ||
        b.compare(static_cast<size_t>(pos) - 6, 6, "/Count") != 0)
        return 0;
    // The field: the blanks after "/Count" and the number up to the next blank.
    size_t at = static_cast<size_t>(pos), end = at;
    while (end < b.size() && b[end] == ' ')
        end++;
    while (end < b.size() && b[end] != ' ')
        end++;
    std::string digits = std::to_string(count);
    size_t field = end - at;
    if (digits.size() + 1 <= field) {
        b.replace(at, field, std::string(field - digits.size(), ' ') + digits);
        return 1;
    }
    size_t grow = digits.size() + 1 - field;
    if (b.size() + grow > kBlockBytes)
        return 0;
    b.replace(at, field, " " + digits);
    // Entries later in the block move with the text.
    for (Entry &e : o.entries)
        if (e.block == static_cast<size_t>(block) && e.count_at > at)
            e.count_at += grow;
    return 1;
}

void ps_bookmark_of(const PSLINE *line, const char *const *following, int count) {
    Outline &o = outline();
    if (!line || !line->text)
        return;
    int level = tag_level(line->tag);
    if (level < 0)
        return;
    if (o.pending && o.last_line == line->key && o.last_page == ps_page_counter)
        return; // the same line drawn again for this page
    int page = -1;
    std::string title = title_of(line->text, line->len, &page);
    if (page < 0)
        page = (prt_state.options & PRT_PUBLICATION) ? pub_page_offset + 1 : ps_page_counter;
    int provisional = level >= 10 ? ps_generated_children(following, count, static_cast<int16_t>(level))
                                  : ps_outline_children(following, count, static_cast<int16_t>(level));
    int n = std::snprintf(nullptr, 0, tmpl(kOutline4300), -provisional, page, title.c_str());
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), tmpl(kOutline4300), -provisional, page, title.c_str());
    text.resize(static_cast<size_t>(n));
    size_t block, at;
    if (!append_entry(o, text, &block, &at))
        return;
    o.pending = true;
    o.last_line = line->key;
    o.last_page = ps_page_counter;
    // The parent: the nearest open entry above it in its family.
    int family = level >= 10 ? kLevels : 0, l = level >= 10 ? level - 10 : level;
    for (int k = l - 1; k >= 0; k--) {
        int p = o.open[family + k];
        if (p >= 0) {
            o.entries[static_cast<size_t>(p)].children++;
            break;
        }
    }
    o.entries.push_back(Entry{block, at + std::strlen("[/Count"), 0});
    o.open[family + l] = static_cast<int>(o.entries.size() - 1);
    for (int k = l + 1; k < kLevels; k++)
        o.open[family + k] = -1;
}

void ps_flush_bookmarks(void) {
    Outline &o = outline();
    // Each entry's count becomes the children it met: later entries first,
    // so that a longer number moves nothing still to be patched.
    for (size_t i = o.entries.size(); i-- > 0;) {
        const Entry &e = o.entries[i];
        ps_patch_count(static_cast<int16_t>(e.block), static_cast<int32_t>(e.count_at),
                       static_cast<int16_t>(-e.children));
    }
    for (std::string &b : o.blocks) {
        size_t n = b.size() - 2;
        b[0] = static_cast<char>(n & 0xFF);
        b[1] = static_cast<char>((n >> 8) & 0xFF);
        if (n > 0)
            lmw_print_passthrough(b.data());
    }
    o.blocks.clear();
    o.entries.clear();
    o.pending = false;
    clear_levels(o);
}

} // extern "C"
