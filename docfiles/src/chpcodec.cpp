// The chapter file codec: one set of record routines for both directions,
// over one window of the file.
#include "docfiles/chpcodec.h"

#include <cstddef>
#include <cstring>

#include "docfiles/dfhost.h"
#include "docfiles/safesave.h"
#include "dos/dos.h"
#include "model/chpfile.h"
#include "model/frame.h"
#include "model/page.h"
#include "model/textblock.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"

// Set after each reading pass, a refused one included, to the version word of the "#D" line; a
// writing pass leaves it alone.
uint16_t chp_codec_version;
// Cleared when a reading pass starts and set when a record of an old layout was converted on the
// way in, such as the four-column margins of versions up to 100.
int chp_codec_changed;
int chp_codec_no_memory;

namespace {

// Indexed by kind. The zero at index 7 is the kind without a letter: its token is the bare prefix,
// and io_kind_token gives 7 back for a token no longer than that prefix.
const char kind_letters[] = {'T', 'G', 'I', 'S', 'Q', 'C', 'E', 0, 'O', 'Z'};
// Bounds the walks over linked lists, so a chain that runs in a circle still comes to an end.
const unsigned list_guard = 4096;
const uint32_t refill_margin = 120;
const uint8_t end_byte = 0x1A;

// ---- the codec state of one pass ----

struct Codec {
    const CHPIO *io;
    bool reading;
    uint16_t version;
    bool word_compact, byte_compact;
    // The writer flushes only at line ends, so a line begun just below the flush limit runs on
    // past CHP_WINDOW into the extra room. The reader fills the whole array.
    uint8_t buf[CHP_WINDOW + CHP_LINE_ROOM];
    uint32_t pos;      // next byte in buf
    uint32_t len;      // reading: bytes in buf
    uint32_t file_pos; // file offset of buf[0]
    bool at_end;       // reading: the window reaches the file's end
    bool damaged;      // reading: the file ends before its counts, or a line is too long
    uint16_t files;    // reading: the file count of the "#D" line
    bool no_memory;    // reading: a record could not be had (the load stops)
    bool write_failed;
    // The base frame the next page's base is compared with. It stays in place when that next base
    // is written short or shared, so a run of equal pages refers to one frame.
    NEARPTR prev_base;
    bool caption_seen, graphics_seen;
};

Codec *g_codec; // the pass in progress

// ---- reading the window ----

void fill(Codec &c) {
    c.len = 0;
    c.pos = 0;
    c.at_end = false;
    // A short read just goes round again; a read that gives nothing or fails marks the end of the
    // file.
    while (c.len < sizeof c.buf) {
        long n =
            c.io->read_at(c.io->ctx, c.file_pos + c.len, c.buf + c.len, (uint32_t)(sizeof c.buf - c.len));
        if (n <= 0) {
            c.at_end = true;
            break;
        }
        c.len += (uint32_t)n;
    }
}

// The byte at the read position; 0x1A past the end of the data.
uint8_t peek(const Codec &c) {
    return c.pos < c.len ? c.buf[c.pos] : end_byte;
}

// The field readers test this before they take a byte, so a line that ends early leaves its
// remaining numbers zero and its texts empty, and none of them runs into the next line.
bool at_line_end(const Codec &c) {
    uint8_t b = peek(c);
    return b == '\r' || b == '\n' || b == end_byte;
}

void skip_blank(Codec &c) {
    // One blank at most: it is the separator behind a field. A second blank would be taken as a
    // field of its own with the value 0.
    if (peek(c) == ' ')
        c.pos++;
}

// ---- writing the window ----

void flush(Codec &c) {
    // A failed write is only remembered here; the pass runs on to its end and chp_codec_io reports
    // the failure.
    if (c.pos && !c.io->write_at(c.io->ctx, c.file_pos, c.buf, c.pos))
        c.write_failed = true;
    c.file_pos += c.pos;
    c.pos = 0;
}

void put(Codec &c, uint8_t b) {
    if (c.pos < sizeof c.buf)
        c.buf[c.pos++] = b;
}

void put_text(Codec &c, const char *s) {
    while (*s)
        put(c, (uint8_t)*s++);
}

const char hex_digits[] = "0123456789ABCDEF";

int digit_value(uint8_t ch) {
    // Expects the capitals of hex_digits: '7' is 55 - 48 = 7 and 'B' is 66 - 55 = 11.
    return ch <= 0x40 ? ch - 48 : ch - 55;
}

// ---- fields ----

void io_byte(Codec &c, uint8_t &v) {
    if (!c.reading) {
        // With compaction on, a zero byte shrinks to ". "; 0x2F is "2F ". The reader accepts both
        // forms whatever the compaction flag says, so the flag shapes only the output.
        if (v == 0 && c.byte_compact)
            put(c, '.');
        else {
            put(c, (uint8_t)hex_digits[v >> 4]);
            put(c, (uint8_t)hex_digits[v & 15]);
        }
        put(c, ' ');
        return;
    }
    v = 0;
    if (at_line_end(c))
        return;
    if (peek(c) == '.') {
        c.pos++;
    } else {
        int value = 0;
        for (int i = 0; i < 2 && !at_line_end(c) && peek(c) != ' '; i++)
            value = value * 16 + digit_value(c.buf[c.pos++]);
        v = (uint8_t)value;
    }
    skip_blank(c);
}

void io_word(Codec &c, uint16_t &v) {
    if (!c.reading) {
        // The same scheme as for bytes, with '*' for zero: 0x012C is written "012C ".
        if (v == 0 && c.word_compact)
            put(c, '*');
        else
            for (int shift = 12; shift >= 0; shift -= 4)
                put(c, (uint8_t)hex_digits[(v >> shift) & 15]);
        put(c, ' ');
        return;
    }
    v = 0;
    if (at_line_end(c))
        return;
    if (peek(c) == '*') {
        c.pos++;
    } else {
        int value = 0;
        for (int i = 0; i < 4 && !at_line_end(c) && peek(c) != ' '; i++)
            value = value * 16 + digit_value(c.buf[c.pos++]);
        v = (uint16_t)value;
    }
    skip_blank(c);
}

void io_sword(Codec &c, int16_t &v) {
    // Negative values travel as their 16-bit pattern: -2 is written FFFE and comes back as -2.
    uint16_t u = (uint16_t)v;
    io_word(c, u);
    v = (int16_t)u;
}

// A word at a byte offset of a record image.
void io_word_at(Codec &c, uint8_t *record, int offset) {
    uint16_t v = rd16(record + offset);
    io_word(c, v);
    // When writing, this puts the unchanged value back, so one call serves both directions.
    wr16(record + offset, v);
}

// A token: no blanks inside; converted to the file's character set and back.
// Reading stops at a blank or the line end and keeps at most size - 1
// characters (the rest of a longer token is skipped); too_long tells that.
void io_token(Codec &c, char *s, size_t size, bool *too_long = nullptr) {
    if (!c.reading) {
        // The conversion works on a copy, so writing leaves the model's own text in its character
        // set.
        char conv[256];
        size_t n = strnlen(s, size);
        if (n >= sizeof conv)
            n = sizeof conv - 1;
        memcpy(conv, s, n);
        conv[n] = 0;
        df_host.to_oem(conv, (int)n);
        for (size_t i = 0; i < n; i++)
            put(c, (uint8_t)conv[i]);
        put(c, ' ');
        return;
    }
    size_t n = 0;
    bool cut = false;
    // Characters that do not fit are still stepped over; otherwise the rest of the token would be
    // read as the next field. An empty token is just its blank and reads back as an empty string.
    while (!at_line_end(c) && peek(c) != ' ') {
        if (n + 1 < size)
            s[n++] = (char)c.buf[c.pos];
        else
            cut = true;
        c.pos++;
    }
    if (size)
        s[n] = 0;
    df_host.from_oem(s, (int)n);
    if (too_long)
        *too_long = cut;
    skip_blank(c);
}

// A quoted string, its quotes doubled inside; no character conversion.
void io_string(Codec &c, char *s, size_t size) {
    if (!c.reading) {
        put(c, '"');
        for (size_t i = 0; i < size && s[i]; i++) {
            // A quote inside the text is doubled, so a"b is written "a""b". The reader takes two
            // quotes in a row as one character and a single one as the end.
            if (s[i] == '"')
                put(c, '"');
            put(c, (uint8_t)s[i]);
        }
        put(c, '"');
        put(c, ' ');
        return;
    }
    size_t n = 0;
    if (size)
        s[0] = 0;
    // Without an opening quote the string stays empty and the position does not move, so the next
    // field starts at the same byte.
    if (peek(c) != '"')
        return;
    c.pos++;
    while (!at_line_end(c)) {
        uint8_t ch = c.buf[c.pos++];
        if (ch == 0)
            break;
        if (ch == '"') {
            if (peek(c) != '"')
                break;
            c.pos++;
        }
        if (n + 1 < size)
            s[n++] = (char)ch;
    }
    if (size)
        s[n] = 0;
    // Steps over the blank behind the closing quote, unless the line ends there.
    if (!at_line_end(c))
        c.pos++;
}

void io_cont(Codec &c) {
    // Marks a continuation line. The token read back is not compared with anything; the order of
    // the records alone tells what a line is.
    char token[8] = "__";
    io_token(c, token, sizeof token);
}

// The line end. Before it the window is checked: with fewer than 120 bytes
// left, the written part goes to the file (writing) or the next window is
// read from the next line on (reading).
void io_eol(Codec &c) {
    if (!c.reading) {
        put(c, '\r');
        put(c, '\n');
        if (c.pos > CHP_WINDOW - refill_margin)
            flush(c);
        return;
    }
    // Fields left over on the line are skipped here, so each record starts on a line of its own
    // however many fields the last one took.
    while (c.pos < c.len && c.buf[c.pos] != '\n') {
        if (c.buf[c.pos] == end_byte) {
            // A line cut by the end of the file.
            c.damaged = true;
            return;
        }
        c.pos++;
    }
    if (c.pos >= c.len) {
        // No line end in the window: the file ends inside the line, or the
        // line is longer than the window can hold.
        c.damaged = true;
        return;
    }
    c.pos++;
    if (c.pos > CHP_WINDOW - refill_margin && !c.at_end) {
        // The window is read again from the start of the next line, so bytes behind that point are
        // read a second time and no line is split between two windows.
        c.file_pos += c.pos;
        fill(c);
    } else if (!c.at_end && c.pos < c.len) {
        // The next line must fit in what is left of the window.
        const uint8_t *lf = static_cast<const uint8_t *>(memchr(c.buf + c.pos, '\n', c.len - c.pos));
        if (!lf) {
            c.file_pos += c.pos;
            fill(c);
        }
    }
}

// Whether the reader stands at the end byte (or past the data): the file
// ended before what its counts promise.
bool ended(Codec &c) {
    if (c.reading && peek(c) == end_byte) {
        c.damaged = true;
        return true;
    }
    return false;
}

void io_kind_token(Codec &c, const char *prefix, uint8_t &kind) {
    if (!c.reading) {
        char t[4];
        size_t n = strlen(prefix);
        memcpy(t, prefix, n);
        // With the prefix "#B", kind 2 is written "#BI" and kind 7 as plain "#B", because the zero
        // letter ends the string early.
        t[n] = kind < 10 ? kind_letters[kind] : 0;
        t[n + 1] = 0;
        put_text(c, t);
        put(c, ' ');
        return;
    }
    char t[8];
    io_token(c, t, sizeof t);
    size_t n = strlen(prefix);
    kind = (uint8_t)(strlen(t) <= n ? 7 : chp_kind_from_letter(t[n]));
}

// ---- records ----

// The "#D" line with its continuation; gives the page count.
uint16_t rec_header(Codec &c) {
    // The "#D" line is written with full digits; the compact zeros start with the line after it.
    c.word_compact = c.byte_compact = false;
    char token[8] = "#D";
    io_token(c, token, sizeof token);
    uint16_t version = CHP_VERSION;
    io_word(c, version);
    // The later records choose their layout by this version, so it has to be known before anything
    // else is converted.
    if (c.reading)
        c.version = version;
    uint16_t flags = chapter_flags;
    io_word(c, flags);
    uint16_t files = chp_file_count;
    io_word(c, files);
    uint16_t pages = 0;
    if (!c.reading)
        for (NEARPTR p = page_list; p && pages < list_guard; p = page_host(p)->next)
            pages++;
    io_word(c, pages);
    CHAPTERSET &s = chapter_set;
    io_byte(c, s.widow);
    io_byte(c, s.orphan);
    io_byte(c, s.number_format);
    io_word(c, s.number_minus_1);
    io_word(c, s.hf_present);
    bool too_long = false;
    io_token(c, s.style_path, sizeof s.style_path, &too_long);
    // A style path that was cut short would name another file, so the chapter is refused instead.
    if (too_long)
        c.damaged = true;
    io_eol(c);
    c.word_compact = c.byte_compact = true;
    if (c.reading) {
        // A file without size bits gets 0x20. The same value replaces size bits that
        // chapter_flags_load turns down, while the other flags stay as read.
        if ((flags & CHF_SIZE_MASK) == 0)
            flags |= 0x20;
        if (!chapter_flags_load(flags))
            chapter_flags_load((uint16_t)((flags & ~CHF_SIZE_MASK) | 0x20));
        // The promised count is kept in c.files; the chapter's own count starts at zero because
        // its list is still empty at this point.
        chp_file_count = 0;
        c.files = files;
    }
    if (c.version >= 109) {
        io_cont(c);
        for (CHPCOUNTER &k : s.counters) {
            io_byte(c, k.format);
            io_word(c, k.value);
        }
        for (uint16_t &w : s.words)
            io_word(c, w);
        io_eol(c);
    } else {
        // Files before version 109 have no counter line, so its values are set here. Bit 0x8000
        // must be tested before the last line of this branch sets it; afterwards number_minus_1
        // would be kept in every case.
        if (!(chapter_flags & 0x8000))
            s.number_minus_1 = 0;
        s.number_format |= 0x80;
        for (CHPCOUNTER &k : s.counters)
            k = CHPCOUNTER{128, 0};
        s.words[0] = 1000;
        s.words[1] = s.words[2] = 0;
        chapter_flags |= 0xC000;
    }
    return pages;
}

void rec_file(Codec &c, NEARPTR entry) {
    CHPFILE *e = chp_file_host(entry);
    CHPFILEDESC *d = chp_file_desc(entry);
    uint8_t kind = e->kind;
    io_kind_token(c, "#", kind);
    uint8_t format = e->format;
    bool compact = c.byte_compact;
    // The format is written in two digits even when it is 0; the caller's setting is put back
    // right after.
    c.byte_compact = false;
    io_byte(c, format);
    c.byte_compact = compact;
    bool too_long = false;
    char path[CHP_MAX_PATH];
    memcpy(path, d->path, sizeof path);
    path[sizeof path - 1] = 0;
    io_token(c, path, sizeof path, &too_long);
    uint16_t flags = e->flags;
    if (c.version >= 110) {
        io_word(c, flags);
        io_word(c, d->extent[0]);
        io_word(c, d->extent[1]);
    }
    io_eol(c);
    if (!c.reading)
        return;
    if (too_long)
        c.damaged = true;
    // Only the ASCII capitals are lowered. Bytes from 0x80 up stay as the character set conversion
    // left them.
    for (char *p = path; *p; p++)
        if ((uint8_t)*p < 0x80 && *p >= 'A' && *p <= 'Z')
            *p = (char)(*p + 32);
    e = chp_file_host(entry);
    d = chp_file_desc(entry);
    memcpy(d->path, path, sizeof d->path);
    e->kind = kind;
    // Versions before 106 used 8 for the format that is 5 now.
    if (c.version < 106 && format == 8)
        format = 5;
    e->format = format;
    // Only the bits in CHPF_KEPT_MASK are taken from the file. Versions before 110 have no flags
    // word, so their entries start at 0.
    e->flags = c.version >= 110 ? (uint16_t)(flags & CHPF_KEPT_MASK) : 0;
    // Pictures of versions before 107 with a format other than 0 are marked as converted, and the
    // caller learns through chp_codec_changed that the model no longer matches the file.
    if (c.version < 107 && (kind == CHPK_LINE_ART || kind == CHPK_IMAGE) && format != 0) {
        e->flags |= CHPF_CONVERTED;
        chp_codec_changed = 1;
    }
}

void rec_text_line(Codec &c, const char *token, char *text, size_t size) {
    char t[8];
    strcpy(t, token);
    io_token(c, t, sizeof t);
    io_string(c, text, size);
    io_eol(c);
}

void rec_hf(Codec &c) {
    static const char *const tokens[CHP_HFDEFS] = {"#LH", "#LF", "#RH", "#RF"};
    // One line per piece, six to a definition. The token that comes back is not checked, so the
    // position in the file alone decides which piece a text belongs to.
    for (int i = 0; i < CHP_HFDEFS; i++)
        for (int piece = 0; piece < 6; piece++) {
            char *text = reinterpret_cast<char *>(chapter_set.hfdef[i] + piece * CHP_HF_PIECE);
            rec_text_line(c, tokens[i], text, CHP_HF_PIECE);
        }
}

void rec_footnotes(Codec &c) {
    char t[8] = "#FN";
    io_token(c, t, sizeof t);
    for (uint16_t &w : chapter_set.foot_words)
        io_word(c, w);
    io_eol(c);
    strcpy(t, "#FT");
    io_token(c, t, sizeof t);
    // The size includes the ending zero: the first text keeps up to 3 characters, the others up to
    // 4.
    for (int i = 0; i < CHP_FOOT_TEXTS; i++)
        io_string(c, chapter_set.foot_texts[i], i == 0 ? 4 : 5);
    io_eol(c);
}

// The count of a caption's text blocks that are not generated.
uint16_t caption_block_count(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    uint16_t n = 0;
    MEMHANDLE h = f ? f->text : 0;
    for (unsigned guard = 0; h && guard < list_guard; guard++) {
        if (!(mem_h_flags(h) & TB_GENERATED))
            n++;
        h = mem_h_next(h);
    }
    return n;
}

// One margin and column line of a frame. block is the offset of the left or right page's set in
// the attributes, last_word that of a single word which versions from 105 on add at the end.
void rec_margins(Codec &c, uint8_t *attr, int block, int last_word) {
    io_cont(c);
    uint8_t *m = attr + block;
    for (int w = 0; w < 4; w++)
        io_word_at(c, m, 2 * w);
    // The two free side areas: positions at 10 and 12, widths at 14 and 16.
    // The word at 8 travels on the frame's own line.
    for (int w = 5; w <= 8; w++)
        io_word_at(c, m, 2 * w);
    // Versions up to 100 wrote four columns for every frame. Later ones write as many as attr[3]
    // says, so the frame's own line, which carries that byte, has to be read first.
    int n = c.version <= 100 ? 4 : frame_clamp_columns(attr[3]);
    if (c.version <= 100)
        chp_codec_changed = 1;
    // Between n columns lie n - 1 gutters: three columns give two gutter words and then three
    // width words.
    for (int k = 0; k < n - 1; k++)
        io_word_at(c, m, (int)offsetof(MARGCOLS, gutter) + 2 * k);
    for (int k = 0; k < n; k++)
        io_word_at(c, m, (int)offsetof(MARGCOLS, width) + 2 * k);
    if (c.version >= 105)
        io_word_at(c, attr, last_word);
    io_eol(c);
}

// One set is 18 bytes: four single bytes and seven words. This is why the two sets of a frame lie
// at 17 and 35.
void rec_rule_set(Codec &c, uint8_t *set) {
    io_cont(c);
    for (int i = 0; i < 4; i++)
        io_byte(c, set[i]);
    for (int w = 0; w < 7; w++) {
        uint16_t v = rd16(set + 4 + 2 * w);
        io_word(c, v);
        // Before version 108 these words counted in units eight times as large: 5 in the file
        // becomes 40.
        if (c.reading && c.version < 108)
            v = (uint16_t)(v * 8);
        wr16(set + 4 + 2 * w, v);
    }
    if (c.reading && c.version < 0x1003) {
        // Bit 3 takes over bit 7 before the next line replaces the upper half of the byte with
        // that of set[1]. With set[1] = 0x25 and set[3] = 0x81, set[3] goes to 0x89 and then to
        // 0x29, and set[1] ends as 0x05.
        set[3] = (uint8_t)((set[3] & ~0x08) | ((set[3] & 0x80) ? 0x08 : 0));
        set[3] = (uint8_t)((set[3] & 0x0F) | (set[1] & 0xF0));
        set[1] &= 0x0F;
    }
    io_eol(c);
}

// The caption definition: a record of the pool whose records own a memory
// handle (the label text, its word at 6) and whose far block holds the
// 84-byte label definition.
static_assert(offsetof(CAPDEF, label_block) == POOL_B_HANDLE_OFFSET, "the label text is the record's handle");
NEARPTR caption_def_take(void) {
    NEARPTR def = pool_take_b();
    return near_host(def, sizeof(CAPDEF)) ? def : 0;
}

void rec_caption_def(Codec &c, uint8_t *attr) {
    // The word at 158 holds the near pointer of the caption definition. In a reading pass the
    // attributes start out zeroed, so a new definition is taken.
    NEARPTR def = rd16(attr + 158);
    if (c.reading && !def) {
        def = caption_def_take();
        wr16(attr + 158, def);
    }
    CAPDEF *cd = reinterpret_cast<CAPDEF *>(near_host(def, sizeof(CAPDEF)));
    uint8_t *label = cd ? far_host(cd->label_def, 84) : nullptr;
    // Without a label block the line is still read, into this scratch area, so that the records
    // behind it stay in step; the values are then dropped.
    uint8_t scratch[84] = {};
    if (!label)
        label = scratch;
    uint16_t flags = cd ? cd->flags : 0;
    io_cont(c);
    io_word(c, flags);
    io_word_at(c, label, 2);
    io_word_at(c, label, 0);
    // The tag fills 16 bytes of the label and may have no ending zero there, so the copy has one
    // byte more. The text at 6 is handled the same way with 61 bytes.
    char tag[17];
    memcpy(tag, label + 68, 16);
    tag[16] = 0;
    io_string(c, tag, sizeof tag);
    char text[62];
    memcpy(text, label + 6, sizeof text - 1);
    text[sizeof text - 1] = 0;
    io_string(c, text, sizeof text);
    io_eol(c);
    if (c.reading && cd) {
        cd = reinterpret_cast<CAPDEF *>(near_host(def, sizeof(CAPDEF)));
        // Versions before 109 kept this flag in bit 15; it is bit 7 now, so 0x8001 becomes 0x0081.
        if (c.version < 109 && (flags & 0x8000))
            flags = (uint16_t)((flags & 0x7FFF) | 0x0080);
        cd->flags = flags;
        memcpy(label + 68, tag, 16);
        memcpy(label + 6, text, sizeof text - 1);
    }
}

void io_tilde_token(Codec &c, uint8_t *field, size_t size) {
    char t[18];
    memcpy(t, field, size);
    t[size - 1] = 0;
    // A blank would end the token, so it travels as '~': "Two Words" is written "Two~Words".
    if (!c.reading)
        for (char *p = t; *p; p++)
            if (*p == ' ')
                *p = '~';
    io_token(c, t, size);
    for (char *p = t; *p; p++)
        if (*p == '~')
            *p = ' ';
    if (c.reading)
        memcpy(field, t, size);
}

void rec_frame_extra(Codec &c, NEARPTR frame, uint8_t *attr) {
    FRAMEREC *f = frame_host(frame);
    io_cont(c);
    uint16_t w150 = rd16(attr + 150);
    // Bit 15 tells the reader whether three more words follow on the line, so when writing it is
    // set from the frame's actual drawings and not from the stored word.
    if (!c.reading)
        w150 = f->drawings ? (uint16_t)(w150 | 0x8000) : (uint16_t)(w150 & 0x7FFF);
    io_word(c, w150);
    wr16(attr + 150, w150);
    if (w150 & 0x8000) {
        io_word_at(c, attr, 152);
        io_word_at(c, attr, 154);
        io_word_at(c, attr, 156);
        c.graphics_seen = true;
    }
    // Whether these two words are on the line depends on the flags of the frame's file entry. That
    // works when reading because the file list comes before the frames and the caller has already
    // set file_entry.
    CHPFILE *e = chp_file_host(f->file_entry);
    if (e && (e->flags & CHPF_RECHECK)) {
        io_word_at(c, attr, 190);
        io_word_at(c, attr, 192);
    }
    if (c.version >= 109) {
        io_byte(c, attr[182]);
        io_byte(c, attr[183]);
        for (int off = 184; off <= 188; off += 2)
            io_word_at(c, attr, off);
    } else if (c.reading) {
        attr[182] = chapter_set.widow;
        attr[183] = chapter_set.orphan;
        for (int i = 0; i < 3; i++)
            wr16(attr + 184 + 2 * i, chapter_set.words[i]);
    }
    if (c.version >= 0x1003)
        for (int off = 198; off <= 206; off += 2)
            io_word_at(c, attr, off);
    if (c.version >= 0x1004) {
        io_eol(c);
        io_cont(c);
        for (int off = 208; off <= 220; off += 2)
            io_word_at(c, attr, off);
        io_tilde_token(c, attr + 222, 17);
        io_tilde_token(c, attr + 239, 17);
    }
    io_eol(c);
}

// Frees a frame record read in full, with whatever it holds.
void drop_frame(NEARPTR frame) {
    frame_free(frame);
}

// One frame. A base frame equal to the previous page's is written as its
// first line only; reading such a line shares the previous record when the
// kind, flags and file agree. Gives the frame that stands (the shared one
// after sharing), or 0 when the frame was dropped.
NEARPTR rec_frame(Codec &c, NEARPTR frame, bool base) {
    FRAMEREC *f = frame_host(frame);
    // The fields pass through this copy. When writing, adjusted values such as the drawings bit or
    // the caption's block count do not reach the model; when reading, the attributes are stored
    // only after all conversions at the end.
    uint8_t attr[FRAMEATTR_BYTES];
    if (c.reading) {
        frame_free_objects(frame);
        memset(attr, 0, sizeof attr);
    } else {
        memcpy(attr, frame_attr(frame), sizeof attr);
    }
    uint8_t kind = f->kind & FK_KIND_MASK;
    io_kind_token(c, "#B", kind);
    // A near pointer means nothing in a file, so the entry is written as its position in the file
    // list, with 0xFF for no file.
    int position = chp_file_position(f->file_entry);
    uint8_t file_pos = position < 0 ? 0xFF : (uint8_t)position;
    bool compact = c.byte_compact;
    c.byte_compact = false;
    io_byte(c, file_pos);
    c.byte_compact = compact;
    // Bit 0x0100 is left out of the file.
    uint16_t flags = (uint16_t)(f->flags & ~0x0100);
    if (c.version >= 0x1001) {
        io_word(c, flags);
    } else {
        uint8_t b = (uint8_t)flags;
        io_byte(c, b);
        flags = b;
    }
    if (!c.reading) {
        // chp_frame_equal does not compare kind, flags and file, but these stand on the line
        // already written. The reader compares them itself and decides between sharing and
        // copying.
        if (base && c.prev_base && chp_frame_equal(frame, c.prev_base)) {
            io_eol(c);
            return frame;
        }
        if (base)
            c.prev_base = frame;
    } else {
        f = frame_host(frame);
        f->kind = kind;
        f->flags = flags;
        f->file_entry = file_pos == 0xFF ? 0 : chp_file_at(file_pos);
        // Nothing after the flags means that the geometry and attributes are those of the previous
        // base frame.
        if (base && at_line_end(c) && c.prev_base) {
            io_eol(c);
            FRAMEREC *p = frame_host(c.prev_base);
            if (p->kind == f->kind && p->flags == f->flags && p->file_entry == f->file_entry) {
                // The new record is given back and the page points at the earlier one. Several
                // pages can thus hold the same base frame, which chp_model_clear has to allow for.
                drop_frame(frame);
                return c.prev_base;
            }
            // The geometry and attributes are the same but kind, flags or file differ, so the page
            // gets a copy of its own. The copy overwrites those three, which is why they are set
            // again below.
            frame_copy_record(frame, c.prev_base, 0);
            f = frame_host(frame);
            f->kind = kind;
            f->flags = flags;
            f->file_entry = file_pos == 0xFF ? 0 : chp_file_at(file_pos);
            c.prev_base = frame;
            return frame;
        }
        if (base)
            c.prev_base = frame;
    }
    io_byte(c, attr[0]);
    io_byte(c, attr[1]);
    io_byte(c, attr[3]);
    // The column count steers the loops in rec_margins, so it is limited before they run.
    if (c.reading)
        attr[3] = frame_clamp_columns(attr[3]);
    io_sword(c, f->x);
    // The file carries saved_y, not y; after reading, y starts out equal to it.
    io_sword(c, f->saved_y);
    io_sword(c, f->w);
    io_sword(c, f->h);
    if (c.reading)
        f->y = f->saved_y;
    io_byte(c, attr[16]);
    io_word_at(c, attr, 62);
    io_word_at(c, attr, 110);
    // For a caption that is not temporary the word at 8 is the number of its text blocks, counted
    // afresh and without generated ones.
    if (!c.reading && kind == FK_CAPTION && !(f->kind & FK_TEMPORARY))
        wr16(attr + 8, caption_block_count(frame));
    io_word_at(c, attr, 8);
    io_word_at(c, attr, 10);
    io_word_at(c, attr, 12);
    io_word_at(c, attr, 14);
    if (c.version >= 103) {
        char anchor[17];
        memcpy(anchor, attr + 160, 16);
        anchor[16] = 0;
        io_string(c, anchor, sizeof anchor);
        memcpy(attr + 160, anchor, sizeof anchor);
    }
    io_eol(c);
    rec_margins(c, attr, MARGCOLS_LEFT, 178);
    rec_margins(c, attr, MARGCOLS_RIGHT, 180);
    if (attr[16]) {
        rec_rule_set(c, attr + 17);
        rec_rule_set(c, attr + 35);
    }
    if (flags & FF_HAS_CAPTION) {
        c.caption_seen = true;
        rec_caption_def(c, attr);
    }
    // Versions before 109 have the extra line only for frames with flag 0x40. From 109 on every
    // frame has it, but up to 110 the flag still marks drawings and is moved further down.
    bool graphics_old = c.reading && c.version <= 110 && (flags & 0x40);
    if (!c.reading || c.version >= 109 || graphics_old)
        rec_frame_extra(c, frame, attr);
    if (c.reading) {
        f = frame_host(frame);
        // In images up to version 103, bit 0x20 decides about 0x80: 0xA0 becomes 0x20, while flags
        // with neither bit become 0xA0. The test of 0x80 for versions up to 111 below relies on
        // this having been done.
        if (c.version <= 103 && kind == FK_IMAGE) {
            if (f->flags & 0x20)
                f->flags &= (uint16_t)~0x80;
            else
                f->flags |= 0xA0;
        }
        if (c.version <= 104) {
            attr[13] |= 0x80;
            attr[15] |= 0x80;
        }
        if (c.version < 109)
            wr16(attr + 150, (uint16_t)(rd16(attr + 150) | 0x0008));
        // The old drawings flag moves from 0x40 in the frame's flags to bit 15 of the word at 150.
        if (graphics_old) {
            f->flags &= (uint16_t)~0x40;
            attr[151] |= 0x80;
        }
        if (c.version <= 111 && (kind == FK_LINE_ART || kind == FK_IMAGE) && !(f->flags & 0x80)) {
            wr16(attr + 8, 0);
            wr16(attr + 10, 0);
        }
        // Such files carry no "#C" record, so the chapter's typographic words are not read from
        // them and each frame gets the values the chapter holds at this point.
        if (c.version < 0x1003) {
            static const int from[5] = {0, 4, 5, 6, 7};
            for (int i = 0; i < 5; i++)
                wr16(attr + 198 + 2 * i, chapter_set.typo_block[from[i]]);
        }
        if (FRAMEATTR *a = frame_attr(frame))
            memcpy(a, attr, sizeof attr);
    }
    return frame;
}

void rec_special_frame(Codec &c, int slot) {
    NEARPTR frame = special_frames[slot];
    if (!c.reading) {
        if (!frame_host(frame)) {
            put_text(c, "#RT ");
            io_eol(c);
        } else {
            rec_frame(c, frame, false);
        }
        return;
    }
    // The token is read ahead to tell an empty slot, "#RT" alone on its line, from a frame. Going
    // back to start works because only io_eol moves the window.
    uint32_t start = c.pos;
    char token[8];
    io_token(c, token, sizeof token);
    if (at_line_end(c)) {
        io_eol(c);
        if (frame)
            frame_free(frame);
        special_frames[slot] = 0;
        return;
    }
    if (!frame) {
        frame = pool_take_box();
        special_frames[slot] = frame;
        if (!frame) {
            c.no_memory = c.damaged = true;
            return;
        }
    }
    c.pos = start;
    if (frame_host(frame))
        rec_frame(c, frame, false);
    else
        io_eol(c);
}

// The frames of a page in chain order, the base frame first and temporary
// frames left out.
uint16_t page_frame_count(NEARPTR page) {
    uint16_t n = 0;
    PAGEREC *p = page_host(page);
    NEARPTR f = p ? p->frames : 0;
    for (unsigned guard = 0; f && guard < list_guard; guard++) {
        FRAMEREC *fr = frame_host(f);
        if (!fr)
            break;
        // The same test as in write_page: this count stands on the page's line and tells the
        // reader how many frame records to take.
        if (f != p->page_frame && !(fr->kind & FK_TEMPORARY))
            n++;
        f = fr->next;
    }
    return n;
}

void write_page(Codec &c, NEARPTR page) {
    PAGEREC *p = page_host(page);
    PAGEDATA *d = page_data(page);
    put_text(c, "#P ");
    uint16_t count = page_frame_count(page);
    io_word(c, count);
    io_word(c, p->repeat);
    uint8_t b = (uint8_t)d->page_flags;
    io_byte(c, b);
    io_word(c, d->restart_base);
    io_eol(c);
    if (frame_host(p->page_frame))
        rec_frame(c, p->page_frame, true);
    NEARPTR f = p->frames;
    for (unsigned guard = 0; f && guard < list_guard; guard++) {
        FRAMEREC *fr = frame_host(f);
        if (!fr)
            break;
        if (f != p->page_frame && !(fr->kind & FK_TEMPORARY))
            rec_frame(c, f, false);
        f = frame_host(f)->next;
    }
}

// Reads a page and links it after last; gives the page, or 0 when its base
// frame could not be read (the page is dropped).
NEARPTR read_page(Codec &c, NEARPTR last) {
    char token[8];
    io_token(c, token, sizeof token);
    uint16_t count = 0, repeat = 0, restart = 0;
    uint8_t pflags = 0;
    io_word(c, count);
    io_word(c, repeat);
    io_byte(c, pflags);
    io_word(c, restart);
    io_eol(c);
    // Before version 109 bit 15 of the repeat word was what is now bit 7 of the page flags.
    if (c.version < 109 && (repeat & 0x8000)) {
        repeat &= 0x7FFF;
        pflags |= 0x80;
    }
    // Appending after the last page read keeps the pages in file order.
    NEARPTR page = ed_insert_page_rec(last, 0);
    if (!page) {
        c.no_memory = c.damaged = true;
        return 0;
    }
    PAGEREC *p = page_host(page);
    p->repeat = repeat;
    p->page_frame = 0;
    p->frames = 0;
    PAGEDATA *d = page_data(page);
    d->page_flags = pflags;
    d->restart_base = restart;
    NEARPTR base = pool_take_box();
    if (!base) {
        // A chapter that does not fit in memory is not loaded in part.
        ed_delete_page_rec(page);
        c.no_memory = c.damaged = true;
        return 0;
    } else {
        // The frame that comes back can be the previous page's, with the one just taken already
        // freed, so the page has to store the answer and not the frame it passed in.
        base = rec_frame(c, base, true);
        p = page_host(page);
        p->page_frame = base;
    }
    for (uint16_t i = 0; i < count && !c.damaged; i++) {
        if (ended(c))
            break;
        NEARPTR frame = pool_take_box();
        if (!frame) {
            c.no_memory = c.damaged = true;
            break;
        }
        rec_frame(c, frame, false);
        page_add_frame(page, frame);
    }
    if (page) {
        page_data(page)->frame_count = count;
        page_first_frame(page);
    }
    return page;
}

void rec_typo(Codec &c) {
    char t[8] = "#C";
    io_token(c, t, sizeof t);
    io_token(c, chapter_set.typo_token, sizeof chapter_set.typo_token);
    for (uint16_t &w : chapter_set.typo_block)
        io_word(c, w);
    io_eol(c);
    if (c.reading) {
        // Words 9, 10 and 11 of the block also become the chapter's defaults 0, 1 and 3; default 2
        // is left as it is.
        chapter_typo_defaults[0] = chapter_set.typo_block[9];
        chapter_typo_defaults[1] = chapter_set.typo_block[10];
        chapter_typo_defaults[3] = chapter_set.typo_block[11];
    }
}

// Runs the records in the order of the file, which is the same for reading and writing. Records
// depend on earlier ones: the version picks the layouts, the chapter flags tell which optional
// records follow, and frames refer to the file list by position. Once a reading pass is damaged,
// the remaining records are passed over.
void pass(Codec &c) {
    c.caption_seen = c.graphics_seen = false;
    c.pos = 0;
    c.file_pos = 0;
    c.prev_base = 0;
    if (c.reading)
        fill(c);
    else
        c.version = CHP_VERSION;
    uint16_t pages = rec_header(c);
    c.byte_compact = false;
    c.word_compact = true;
    if (c.reading) {
        for (uint16_t i = 0; i < c.files && !c.damaged; i++) {
            if (ended(c))
                break;
            NEARPTR entry = chp_file_append(CHPK_TEXT, 0);
            // If the count is still below the limit, the entry failed for want of memory;
            // otherwise the file lists more entries than a chapter may hold.
            if (!entry) {
                // More files than a chapter holds, or no memory for one.
                c.no_memory = chp_file_count < CHP_MAX_FILES;
                c.damaged = true;
                break;
            }
            rec_file(c, entry);
        }
    } else {
        NEARPTR q = chp_file_list;
        for (unsigned guard = 0; q && guard < list_guard; guard++) {
            rec_file(c, q);
            q = chp_file_host(q)->next;
        }
    }
    c.byte_compact = true;
    if (chapter_set.hf_present && !c.damaged)
        rec_hf(c);
    if ((chapter_flags & CHF_FOOTNOTES) && !c.damaged)
        rec_footnotes(c);
    // Only versions up to 101 have these strings in the chapter file, and only with auto-numbering
    // on; the mark tells that they were read.
    if (c.reading && c.version <= 101 && (chapter_flags & CHF_AUTONUMBER)) {
        for (int i = 0; i < CHP_NUMSTRINGS && !c.damaged; i++)
            rec_text_line(c, "#AS", chapter_set.numstrings[i], CHP_NUMSTRING_BYTES);
        chapter_set.numstrings_read = 1;
    }
    for (int slot = 0; slot < CHP_SPECIAL_FRAMES && !c.damaged; slot++) {
        if (ended(c))
            break;
        rec_special_frame(c, slot);
    }
    c.prev_base = 0;
    if (c.reading) {
        NEARPTR last = 0;
        for (uint16_t i = 0; i < pages && !c.damaged; i++) {
            if (ended(c))
                break;
            NEARPTR page = read_page(c, last);
            if (page)
                last = page;
        }
        // Before version 0x1002 this footnote word included the left margin of special frame 2.
        // The margin is taken off, 720 with a margin of 200 giving 520, which can only be done
        // once the special frames are read.
        if (c.version < 0x1002) {
            FRAMEATTR *fa = frame_attr(special_frames[2]);
            if (fa)
                chapter_set.foot_words[2] = (uint16_t)(chapter_set.foot_words[2] - fa->margcols[0].left);
        }
    } else {
        for (NEARPTR p = page_list; p; p = page_host(p)->next)
            write_page(c, p);
    }
    if (c.version >= 0x1003 && !c.damaged)
        rec_typo(c);
    if (!c.reading) {
        // The end byte closes the data, and the flush writes what the line ends have left in the
        // window.
        put(c, end_byte);
        flush(c);
    }
}

// ---- transfers over a DOS handle ----

long handle_read_at(void *ctx, uint32_t position, uint8_t *buffer, uint32_t count) {
    int handle = *static_cast<int *>(ctx);
    uint32_t at = 0, done = 0;
    // The position reached is checked too, so a seek that lands elsewhere fails instead of giving
    // bytes from the wrong place.
    if (dos_seek(handle, (int32_t)position, DOS_SEEK_SET, &at) != DOSERR_NONE || at != position)
        return -1;
    if (dos_read(handle, buffer, count, &done) != DOSERR_NONE)
        return -1;
    // May be fewer than asked for near the end of the file; fill asks again until it gets nothing.
    return (long)done;
}

int handle_write_at(void *ctx, uint32_t position, const uint8_t *buffer, uint32_t count) {
    int handle = *static_cast<int *>(ctx);
    return df_seek(handle, position) && df_write(handle, buffer, count);
}

// Frees the frames of one page. freed lists the base frames already released, because pages read
// from a file can share one and it must be freed once only. When the list is full, a further base
// is not released, as it could no longer be recognised on a later page.
void free_frame_chain_of_page(NEARPTR page, NEARPTR *freed, int &nfreed, int cap) {
    PAGEREC *p = page_host(page);
    if (!p)
        return;
    NEARPTR f = p->frames;
    for (unsigned guard = 0; f && guard < list_guard; guard++) {
        FRAMEREC *fr = frame_host(f);
        if (!fr)
            break;
        NEARPTR next = fr->next;
        if (f != p->page_frame) {
            // A frame that shows a text file points into that file's text,
            // which the file's entry frees; only a frame's own text goes here.
            if (!chp_text_entry(fr->file_entry))
                txt_free_chain(fr->text);
            frame_free(f);
        }
        f = next;
    }
    p->frames = 0;
    NEARPTR base = p->page_frame;
    p->page_frame = 0;
    for (int i = 0; i < nfreed; i++)
        if (freed[i] == base)
            base = 0;
    if (base && nfreed < cap) {
        freed[nfreed++] = base;
        frame_free(base);
    }
}

} // namespace

char chp_kind_letter(int kind) {
    return kind >= 0 && kind < 10 ? kind_letters[kind] : 0;
}

int chp_kind_from_letter(char letter) {
    for (int k = 0; k < 10; k++)
        if (kind_letters[k] && kind_letters[k] == letter)
            return k;
    return FK_EMPTY;
}

// Tells whether the writer may shorten a base frame to its first line, so it compares what that
// line does not carry: geometry, drawings and attributes.
int chp_frame_equal(NEARPTR a, NEARPTR b) {
    FRAMEREC *fa = frame_host(a), *fb = frame_host(b);
    FRAMEATTR *aa = frame_attr(a), *ab = frame_attr(b);
    if (!fa || !fb || !aa || !ab)
        return 0;
    if (fa->x != fb->x || fa->saved_y != fb->saved_y || fa->w != fb->w || fa->h != fb->h)
        return 0;
    if (fa->drawings != fb->drawings)
        return 0;
    const uint8_t *pa = reinterpret_cast<const uint8_t *>(aa);
    const uint8_t *pb = reinterpret_cast<const uint8_t *>(ab);
    // Byte 2 of the attributes is left out; rec_frame does not write it either.
    return memcmp(pa, pb, 2) == 0 && memcmp(pa + 3, pb + 3, FRAMEATTR_BYTES - 3) == 0;
}

// Empties the chapter. The pages and their frames go before the file list, because whether a
// frame's text belongs to a file is looked up through its file entry.
void chp_model_clear(void) {
    NEARPTR freed[512];
    int nfreed = 0;
    for (unsigned guard = 0; page_list && guard < list_guard; guard++) {
        NEARPTR page = page_list;
        free_frame_chain_of_page(page, freed, nfreed, 512);
        PAGEREC *p = page_host(page);
        // The page is taken off the list before its record is freed, so page_list does not point
        // at a freed page.
        page_list = p->next;
        if (PAGEREC *n = page_host(page_list))
            n->prev = 0;
        page_free_record(page);
    }
    page_list = 0;
    cur_page = 0;
    for (NEARPTR &f : special_frames) {
        if (FRAMEREC *fr = frame_host(f)) {
            txt_free_chain(fr->text);
            frame_free(f);
        }
        f = 0;
    }
    for (unsigned guard = 0; chp_file_list && guard < list_guard; guard++) {
        NEARPTR e = chp_file_list;
        // Only a text entry holds a text; the first words of a picture's
        // descriptor are its display data.
        if (CHPFILEDESC *d = chp_file_desc(e); d && chp_text_entry(e))
            txt_free_chain(d->first_block);
        chp_file_free(e);
    }
    chp_file_list = 0;
    chp_file_count = 0;
    // A reading pass starts from these defaults, and whatever an older file does not carry keeps
    // them.
    chapter_set_defaults();
}

int chp_codec_io(const CHPIO *io, int reading) {
    // There is one state for all passes, so a pass must not be started from within another, for
    // instance out of a transfer routine.
    static Codec codec; // one window in the data segment
    Codec &c = codec;
    memset(&c, 0, sizeof c);
    c.io = io;
    c.reading = reading != 0;
    g_codec = &c;
    if (c.reading) {
        chp_codec_changed = 0;
        // The chapter in memory is gone from here on, whether or not the new one can be read.
        chp_model_clear();
    }
    pass(c);
    g_codec = nullptr;
    if (c.reading) {
        chp_codec_version = c.version;
        chp_codec_no_memory = c.no_memory;
        if (c.damaged) {
            // What was read up to the damage is thrown away: a failed load leaves an empty
            // chapter, not part of one. chp_codec_no_memory tells want of memory from a bad file.
            chp_model_clear();
            return 0;
        }
        cur_page = page_list;
        return 1;
    }
    return !c.write_failed;
}

int chp_codec(int handle, int reading) {
    // The transfer routines get the address of this copy as their context, which is enough because
    // it outlives the pass.
    int h = handle;
    CHPIO io = {&h, handle_read_at, handle_write_at};
    return chp_codec_io(&io, reading);
}
