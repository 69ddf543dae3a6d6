// Reading, upgrading, merging and writing style sheets.
#include "docfiles/stylesheet.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "docfiles/dfhost.h"
#include "docfiles/safesave.h"
#include "docfiles/widtable.h"
#include "model/frame.h"
#include "model/page.h"
#include "shell/lmutil.h"

// Holds the current style sheet and moves it between memory and file, bringing older layouts up to
// the present one. Loading goes from sty_load_from to sty_read, where sty_parse fills a scratch
// sheet and colour table; an optional merge and the width table follow, and then sty_sheet and
// color_table are replaced together. A failure before that point leaves the loaded sheet in use.
// Saving goes from sty_save_to to sty_write, which refreshes the sheet from the open chapter and
// writes the newest layout through the safe save.
STYSHEET sty_sheet;
char sty_path[DOS_MAXPATH] = "";
int sty_loaded = 0, sty_readonly = 0;
uint16_t sty_date = 0, sty_time = 0;
// Set by sty_load_merge for the length of one sty_read.
int sty_merge_mode = 0;
char sty_wid_fallback[DOS_MAXPATH] = "C:\\ENVIRON.WID";

namespace {

int default_width_loader(const char *path) {
    size_t n = strnlen(path, DOS_MAXPATH - 1);
    memcpy(wid_path, path, n);
    wid_path[n] = 0;
    return wid_load_default(sty_wid_fallback);
}

uint16_t get16(const uint8_t *p) {
    return (uint16_t)(p[0] | p[1] << 8);
}
void put16(uint8_t *p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

// TAGREC offsets used here.
enum {
    // Offsets count from behind the 4-byte head that a record has in the file; the tags in memory
    // are kept without it.
    T_SLOT = 0,
    T_HYPH_LINES = 5,
    T_COLOUR = 12,
    T_ABOVE_FRAC = 15,
    T_BELOW_FRAC = 16,
    T_SCALED = 34,
    T_FLAGS = 38,
    T_FLAGS2 = 40,
    T_ABOVE = 42,
    T_NORM_SPACE = 44,
    T_BELOW = 46,
    T_FONT_ID = 48,
    T_BIG_FONT_ID = 52,
    T_TRACKING = 56,
    T_LINE_SPACING = 58,
    T_BOTH = 62,
    T_RULES = 64,
    T_BIG_SLOT = 102,
    T_BIG_104 = 104,
    T_BIG_105 = 105,
    T_MAX_SPACE = 148,
    T_V194 = 194,
    T_PACKED_ABOVE = 204,
    T_PACKED_BELOW = 206,
    T_VJ = 208,
    T_ROTATION = 212,
    T_STYLE = 218,
    T_BIG_STYLE = 220,
    T_FKEY = 180
};

// The seven words of both rule sets of a ruling-line block, times 8.
void rule_words_x8(uint8_t *block) {
    // The block is one byte followed by two sets of 18 bytes; the seven words begin 4 bytes into a
    // set. Products are cut to 16 bits.
    for (int set = 0; set < 2; set++)
        for (int w = 0; w < 7; w++) {
            uint8_t *p = block + 1 + 18 * set + 4 + 2 * w;
            put16(p, (uint16_t)(get16(p) * 8));
        }
}

// Rule sets before version 113 kept the dash flag in bit 7 of byte 3 and
// the gap's low bits in the colour byte.
void rule_sets_convert(uint8_t *block) {
    for (int set = 0; set < 2; set++) {
        uint8_t *r = block + 1 + 18 * set;
        uint8_t b3 = r[3];
        // Example: byte 3 of 0x85 and a colour byte of 0x23. Bit 7 sets bit 3, giving 0x8D; the
        // low half is kept and the colour byte's high half joins it, giving 0x2D. The colour byte
        // is left as 0x03.
        b3 = (uint8_t)((b3 & ~0x08) | ((b3 & 0x80) ? 0x08 : 0));
        b3 = (uint8_t)((b3 & 0x0F) | (r[1] & 0xF0));
        r[3] = b3;
        r[1] &= 0x0F;
    }
}

// Brings a tag up by steps, oldest first. A very old record passes through several of them, and
// later steps use values that earlier ones have set or scaled, so their order matters.
void upgrade_tag(uint8_t *t, int v) {
    uint16_t flags = get16(t + T_FLAGS);
    // Both the byte and the word are set: for files before version 113 style_words_convert
    // rebuilds the word from the byte, while newer files keep the word as set here.
    if (!(flags & 0x40) && !(flags & 0x80)) {
        t[T_BIG_104] = 1;
        put16(t + T_BIG_STYLE, 1);
    }
    put16(t + T_SCALED, 0);
    if (v <= 101)
        put16(t + T_NORM_SPACE, 1000);
    if (v < 103)
        put16(t + T_MAX_SPACE, 2000);
    if (v < 104) {
        t[T_HYPH_LINES] = 255;
        put16(t + T_TRACKING, 0);
    }
    if (v < 105) {
        t[T_ABOVE_FRAC] = t[T_BELOW_FRAC] = 0;
        put16(t + T_V194, 100);
    }
    if (v < 106) {
        // The one-byte slot numbers are widened to font id words.
        put16(t + T_FONT_ID, t[T_SLOT]);
        put16(t + T_BIG_FONT_ID, t[T_BIG_SLOT]);
    }
    if (v < 107) {
        // The fractions are cleared because these versions have whole units; the multiplications
        // by 8 change the other measures to eighths.
        t[T_ABOVE_FRAC] = t[T_BELOW_FRAC] = 0;
        put16(t + T_LINE_SPACING, (uint16_t)(get16(t + T_LINE_SPACING) * 8));
        put16(t + T_BOTH, (uint16_t)(get16(t + T_BOTH) * 8));
        rule_words_x8(t + T_RULES);
    }
    if (v < 110)
        put16(t + T_ROTATION, 0);
    if (v < 112) {
        // Whole units and eighths are packed in one word: 10 with a fraction of 3 gives 83.
        uint16_t above = (uint16_t)(get16(t + T_ABOVE) * 8 + t[T_ABOVE_FRAC]);
        uint16_t below = (uint16_t)(get16(t + T_BELOW) * 8 + t[T_BELOW_FRAC]);
        // With no space above or below, both take the T_BOTH value, which the step for versions
        // before 107 has already multiplied by 8.
        if (above == 0 && below == 0)
            above = below = get16(t + T_BOTH);
        put16(t + T_PACKED_ABOVE, above);
        put16(t + T_PACKED_BELOW, below);
        put16(t + T_VJ, 0);
        put16(t + T_FLAGS2, (uint16_t)(get16(t + T_FLAGS2) | 0x80));
    }
}

// Before version 113 the style words lived in bytes, their high nibbles
// in the colour bytes.
void style_words_convert(uint8_t *t) {
    // Must run once per record: a second pass would find the high nibbles empty and lose the style
    // bits and the dash flag.
    rule_sets_convert(t + T_RULES);
    // Example: byte 8 of 0x05 and a colour of 0x31 give the word 0x3005, and the colour becomes 1.
    put16(t + T_STYLE, (uint16_t)(t[8] | (t[T_COLOUR] & 0xF0) << 8));
    t[T_COLOUR] &= 0x0F;
    put16(t + T_BIG_STYLE, (uint16_t)(t[T_BIG_104] | (t[T_BIG_105] & 0xF0) << 8));
    t[T_BIG_105] &= 0x0F;
}

void name_terminate(uint8_t *t) {
    t[STY_TAG_NAME + 15] = 0;
}

// Tag names compare without regard to case, in the program's character
// set, as far as the name field holds them.
int tag_name_equal(const char *a, const char *b) {
    // Names that differ only after the 15th character count as equal.
    for (int i = 0; i < 15; i++) {
        uint8_t x = (uint8_t)a[i], y = (uint8_t)b[i];
        if (util_toupper(x) != util_toupper(y))
            return 0;
        if (!x)
            return 1;
    }
    return 1;
}

// Returns the first match, or -1. If two tags share a name, the later one is not found by it.
int tag_find_in(const STYSHEET *s, const char *name) {
    for (int i = 0; i < s->ntags; i++)
        if (tag_name_equal(reinterpret_cast<const char *>(s->tags[i] + STY_TAG_NAME), name))
            return i;
    return -1;
}

int colour_used(const COLORREC &c) {
    return (c.flags & CLR_DEFINED) && !(c.flags & CLR_RESERVED);
}

// The colour table of versions up to 112: the file's colours move behind
// the built-in entries.
void upgrade_colours(COLORREC *table, int *changed) {
    COLORREC kept[8];
    int nkept = 0, seen = 0;
    // Takes at most the first eight defined colours, and copies them out because the built-in
    // entries are written over their places below.
    for (int i = 0; i < CLR_COUNT && seen < 8; i++) {
        COLORREC c = table[i];
        if (!(c.flags & CLR_DEFINED))
            continue;
        seen++;
        int drop = 0;
        for (int b = 0; b < 8; b++)
            if (strncmp(c.name, clr_builtin[b].name, sizeof c.name) == 0) {
                // A colour equal to the built-in one of the same name is dropped. With another mix
                // it stays and gets a "*" after its name, if the field has room for it.
                if (memcmp(c.cmyk, clr_builtin[b].cmyk, 4) == 0)
                    drop = 1;
                else {
                    size_t n = strnlen(c.name, sizeof c.name);
                    if (n < sizeof c.name - 1) {
                        c.name[n] = '*';
                        c.name[n + 1] = 0;
                    }
                }
                break;
            }
        if (!drop)
            kept[nkept++] = c;
    }
    for (int i = 0; i < nkept; i++)
        table[CLR_BUILTIN + i] = kept[i];
    if (nkept)
        *changed = 1;
    memcpy(table, clr_builtin, sizeof clr_builtin);
    // The entry behind the last moved colour is marked free.
    if (CLR_BUILTIN + nkept < CLR_COUNT)
        table[CLR_BUILTIN + nkept].flags = CLR_FREE;
}

// A bounded reader over the file's bytes.
struct Buf {
    const uint8_t *p;
    size_t size, at;
    int take(void *out, size_t n) {
        // Comparing with the bytes left avoids an overflow of at + n. When too few remain, nothing
        // is copied and the position stays.
        if (n > size - at)
            return 0;
        memcpy(out, p + at, n);
        at += n;
        return 1;
    }
};

// Takes over the handle and closes it, so callers return its result at once.
int refuse(int handle) {
    if (handle >= 0)
        dos_close(handle);
    df_host.alert_msg(MSG_STY_BAD, nullptr, 1);
    return 0;
}

// The size includes the 4-byte head. Versions after 108 state it in the settings, so the caller
// checks its range before use.
int record_size_for(const STYSETTINGS &set) {
    int v = set.version;
    if (v < 108)
        return 200;
    if (v == 108)
        return 222;
    return set.record_size;
}

} // namespace

int (*sty_width_loader)(const char *path) = default_width_loader;
int (*sty_tags_from_list)(void) = nullptr;

uint16_t sty_tag_word(const uint8_t *tag, int offset) {
    return get16(tag + offset);
}
void sty_set_tag_word(uint8_t *tag, int offset, uint16_t value) {
    put16(tag + offset, value);
}

// Builds a sheet with the single tag "Body Text". The kind, the tag count and the two check words
// are chosen so that sty_check_header accepts the sheet once it is written.
void sty_defaults(STYSHEET *s) {
    memset(s, 0, sizeof *s);
    s->set.kind = 101;
    s->set.tag_count = 1;
    s->set.check4 = 1;
    s->set.check6 = 1;
    strcpy(s->set.wid_path, "C:\\ENVIRON.WID");
    s->set.frame_rect[2] = 10200;
    s->set.frame_rect[3] = 13200;
    s->set.record_size = STY_RECORD;
    s->set.version = STY_VERSION;
    s->set.chapter_flags = 2 << 4;
    s->set.decimal[0] = '.';
    s->ntags = 1;
    uint8_t *t = s->tags[0];
    strcpy(reinterpret_cast<char *>(t + STY_TAG_NAME), "Body Text");
    t[4] = 10;
    put16(t + T_FONT_ID, 14);
    put16(t + T_NORM_SPACE, 1000);
    put16(t + T_MAX_SPACE, 2000);
    put16(t + T_V194, 100);
    t[T_COLOUR] = 1;
    t[T_HYPH_LINES] = 255;
    t[T_BIG_104] = 1;
    put16(t + T_BIG_STYLE, 1);
    strcpy(s->numbering[0], "[*Body Text,1]");
}

// Tests the first 16 bytes and rewinds the file on success. On failure the handle is already
// closed.
int sty_check_header(int handle) {
    uint8_t head[16];
    uint32_t done = 0, at = 0;
    if (dos_read(handle, head, 16, &done) != DOSERR_NONE || done != 16)
        return refuse(handle);
    uint16_t kind = get16(head), count = get16(head + 2);
    if ((kind != 0 && kind != 100 && kind != 101) || count < 1 || count > STY_MAX_TAGS ||
        get16(head + 4) == 0 || get16(head + 6) == 0)
        return refuse(handle);
    dos_seek(handle, 0, DOS_SEEK_SET, &at);
    return 1;
}

// Reads settings, tags, numbering strings and colours in file order, so the position for one part
// depends on the sizes of those before it. Results go to s and colours, which may be half filled
// when it returns 0. It gives no alert; that is the caller's task.
int sty_parse(const uint8_t *bytes, size_t size, STYSHEET *s, COLORREC *colours, int *changed) {
    *changed = 0;
    memset(s, 0, sizeof *s);
    int ok = 1;
    Buf in = {bytes, size, 0};
    ok = ok && in.take(&s->set, sizeof s->set);
    if (ok) {
        const STYSETTINGS &h = s->set;
        ok = (h.kind == 0 || h.kind == 100 || h.kind == 101) && h.tag_count >= 1 &&
             h.tag_count <= STY_MAX_TAGS && h.check4 != 0 && h.check6 != 0;
    }
    int v = ok ? s->set.version : 0;
    int rs = ok ? record_size_for(s->set) : 0;
    // The record must hold the tag's name and fit the stored record.
    if (ok && (rs < 4 + STY_TAG_NAME + 16 || rs > 4 + STY_TAG_BYTES))
        ok = 0;
    if (ok) {
        s->set.wid_path[63] = 0;
        s->ntags = s->set.tag_count;
        for (int i = 0; ok && i < s->ntags; i++) {
            uint8_t head[4];
            // The record's head is read and dropped. A record shorter than the present layout
            // leaves the rest of the tag zero from the memset above.
            ok = in.take(head, 4) && in.take(s->tags[i], (size_t)rs - 4);
            if (!ok)
                break;
            upgrade_tag(s->tags[i], v);
            // Terminated before the conversion, so the name ends within its field.
            name_terminate(s->tags[i]);
            df_host.from_oem(reinterpret_cast<char *>(s->tags[i] + STY_TAG_NAME), 15);
            // Comes after upgrade_tag, which may set the byte that this conversion reads.
            if (v < 113)
                style_words_convert(s->tags[i]);
        }
    }
    // Auto-numbering strings.
    if (ok) {
        if (v < 102) {
            // Such a file has no strings of its own, so those of the current sheet are carried
            // over.
            memcpy(s->numbering, sty_sheet.numbering, sizeof s->numbering); // kept in the chapter file
        } else if (v == 102) {
            // Version 102 stores eight strings; the others stay empty.
            ok = in.take(s->numbering, 8 * STY_NUMSTRING);
        } else {
            ok = in.take(s->numbering, sizeof s->numbering);
        }
        for (auto &n : s->numbering)
            n[STY_NUMSTRING - 1] = 0;
    }
    // Colour table.
    if (ok) {
        memcpy(colours, clr_builtin, sizeof clr_builtin);
        for (int i = CLR_BUILTIN; i < CLR_COUNT; i++)
            colours[i] = clr_free_entry;
        if (v == 112) {
            for (int i = 0; ok && i < 8; i++) {
                uint8_t rec[34];
                ok = in.take(rec, sizeof rec);
                if (!ok)
                    break;
                // The file's eight colours lie over the first entries for now; upgrade_colours
                // later moves them behind the built-in ones.
                COLORREC &c = colours[i];
                c = clr_free_entry;
                c.flags = get16(rec + 16) ? 3 : 4;
                memset(c.name, 0, sizeof c.name);
                memcpy(c.name, rec, 16);
                c.name[15] = 0;
                uint8_t vals[8];
                for (int k = 0; k < 8; k++) {
                    uint32_t w = get16(rec + 18 + 2 * k);
                    // Scales 0 to 1000 onto 0 to 255: 500 gives 127, and larger values than 1000
                    // give 255. The product can reach 255000, hence the 32-bit word.
                    vals[k] = (uint8_t)(w > 1000 ? 255 : w * 255 / 1000);
                }
                memcpy(c.cmyk, vals, 4);
                memcpy(c.rgb, vals + 4, 3);
                c.rgb[3] = 0;
                memcpy(c.rgb2, vals + 4, 3);
                c.grey = vals[7];
            }
        } else if (v == 113) {
            ok = in.take(colours, CLR_TABLE_BYTES);
        } else if (v >= 114) {
            // One bit per table entry, lowest bit first, so entry 10 is bit 2 of byte 1. Colour
            // records follow for the set bits alone.
            uint8_t bitmap[32];
            ok = in.take(bitmap, sizeof bitmap);
            int n = 0;
            for (int i = 0; ok && i < CLR_COUNT; i++)
                n += (bitmap[i >> 3] >> (i & 7)) & 1;
            int taken = 0;
            for (int i = 0; ok && i < CLR_COUNT; i++) {
                if ((bitmap[i >> 3] >> (i & 7)) & 1) {
                    ok = in.take(&colours[i], sizeof(COLORREC));
                    colours[i].name[25] = 0;
                    taken++;
                } else {
                    colours[i] = clr_free_entry;
                    // Gaps before the last stored colour are reserved and the entries after it are
                    // free. With bits 0 and 2 set, entry 1 is reserved and entry 3 is free. This
                    // is why the bits are counted first.
                    colours[i].flags = taken < n ? CLR_RESERVED : CLR_FREE;
                }
            }
        }
        if (ok && v <= 114)
            colours[8].flags = CLR_RESERVED;
    }
    if (!ok)
        return 0;
    if (v <= 112)
        upgrade_colours(colours, changed);
    if (v < 112) {
        // These words are left in the sheet for the chapter. The spacing is the first tag's,
        // already in the new units because upgrade_tag has run.
        uint16_t spacing = get16(s->tags[0] + T_LINE_SPACING);
        s->chapter_upgrade = 1;
        s->chapter_words[0] = 1000;
        s->chapter_words[1] = s->chapter_words[2] = spacing;
        s->chapter_flags_set = 0xC000;
    }
    // The default page frame's rules.
    if (v < 113)
        rule_sets_convert(s->set.frame_attr + 16);
    if (v < 107)
        rule_words_x8(s->set.frame_attr + 16);
    // The checks a chapter's settings get when they are loaded: a page size
    // the program knows (another is a damaged file), and at most 8 columns
    // in the default page frame (0 is a sheet that holds no page frame yet,
    // as a new sheet is written).
    if (((s->set.chapter_flags & CHF_SIZE_MASK) >> 4) >= PAGE_SIZE_COUNT)
        return 0;
    uint8_t &columns = s->set.frame_attr[offsetof(FRAMEATTR, columns)];
    if (columns)
        columns = frame_clamp_columns(columns);
    // The decimal sign must be exactly one character; an empty or longer one becomes ".".
    if (!s->set.decimal[0] || s->set.decimal[1])
        memcpy(s->set.decimal, ".", 2);
    // A size code of 0 is replaced by 2, the code that sty_defaults sets.
    if (((s->set.chapter_flags >> 4) & 0x0F) == 0)
        s->set.chapter_flags = (uint16_t)(s->set.chapter_flags | 2 << 4);

    return 1;
}

int sty_read(int handle) {
    // A negative handle means there is no file to read: the width table of the loaded sheet is
    // loaded again, and the result tells whether there is a sheet.
    if (handle < 0) {
        if (sty_loaded)
            sty_width_loader(sty_sheet.set.wid_path);
        return sty_loaded;
    }
    if (!sty_check_header(handle))
        return 0;
    // The whole file: a style sheet of the largest layout is well below 64 KB.
    uint32_t end = 0, at = 0;
    dos_seek(handle, 0, DOS_SEEK_END, &end);
    dos_seek(handle, 0, DOS_SEEK_SET, &at);
    if (end > 256 * 1024)
        return refuse(handle);
    uint8_t *bytes = static_cast<uint8_t *>(malloc(end ? end : 1));
    uint32_t done = 0;
    if (!bytes || dos_read(handle, bytes, end, &done) != DOSERR_NONE || done != end) {
        free(bytes);
        return refuse(handle);
    }
    uint16_t date = 0, time = 0;
    // The file's time is asked for while the handle is still open, and stored once the whole read
    // has succeeded.
    dos_get_file_time(handle, &date, &time);
    dos_close(handle);

    STYSHEET *s = static_cast<STYSHEET *>(calloc(1, sizeof(STYSHEET)));
    COLORREC *colours = static_cast<COLORREC *>(calloc(CLR_COUNT, sizeof(COLORREC)));
    int changed = 0;
    int ok = s && colours && sty_parse(bytes, end, s, colours, &changed);
    free(bytes);
    if (!ok) {
        free(s);
        free(colours);
        df_host.alert_msg(MSG_STY_BAD, nullptr, 1);
        return 0;
    }
    int v = s->set.version;
    // Merging: the new tags join the current ones.
    int twice = 0;
    // The merge works on a copy, so that a later failure does not leave sty_sheet half merged.
    if (sty_merge_mode && sty_loaded) {
        STYSHEET *m = static_cast<STYSHEET *>(malloc(sizeof(STYSHEET)));
        if (!m) {
            free(s);
            free(colours);
            return 0;
        }
        *m = sty_sheet;
        for (int i = 0; i < s->ntags; i++) {
            const char *name = reinterpret_cast<const char *>(s->tags[i] + STY_TAG_NAME);
            int old = tag_find_in(m, name);
            if (old >= 0) {
                // Identical tags raise no question. Otherwise answer 1 replaces the old tag, 2
                // adds the new one under the same name, and another answer keeps the old one.
                if (memcmp(m->tags[old], s->tags[i], STY_TAG_BYTES) == 0)
                    continue;
                int answer = df_host.alert_msg(MSG_STY_DUP_TAG, name, 1);
                if (answer == 1) {
                    memcpy(m->tags[old], s->tags[i], STY_TAG_BYTES);
                    continue;
                }
                if (answer != 2)
                    continue;
                twice = 1;
            }
            if (m->ntags >= STY_MAX_TAGS)
                continue; // no node left: the record is skipped
            memcpy(m->tags[m->ntags++], s->tags[i], STY_TAG_BYTES);
        }
        // Settings start out as the new file's; the questions below can bring back the old width
        // path and the old frame part. Each is asked only when the two differ.
        STYSETTINGS fresh = s->set;
        m->set = fresh;
        if (strncmp(sty_sheet.set.wid_path, fresh.wid_path, 64) != 0 &&
            df_host.alert_msg(MSG_STY_KEEP_WIDTHS, nullptr, 1) == 1)
            memcpy(m->set.wid_path, sty_sheet.set.wid_path, 64);
        const uint8_t *a = reinterpret_cast<const uint8_t *>(&sty_sheet.set) + STY_FRAME_FIELDS;
        const uint8_t *b = reinterpret_cast<const uint8_t *>(&fresh) + STY_FRAME_FIELDS;
        if (memcmp(a, b, sizeof(STYSETTINGS) - STY_FRAME_FIELDS) != 0 &&
            df_host.alert_msg(MSG_STY_KEEP_FRAME, nullptr, 1) == 1)
            memcpy(reinterpret_cast<uint8_t *>(&m->set) + STY_FRAME_FIELDS, a,
                   sizeof(STYSETTINGS) - STY_FRAME_FIELDS);
        memcpy(m->numbering, s->numbering, sizeof m->numbering);
        if (memcmp(sty_sheet.numbering, s->numbering, sizeof s->numbering) != 0 &&
            df_host.alert_msg(MSG_STY_KEEP_NUMBERS, nullptr, 1) == 1)
            memcpy(m->numbering, sty_sheet.numbering, sizeof m->numbering);
        // The copied settings carry the new file's count, so it has to be set to that of the
        // merged tags.
        m->set.tag_count = m->ntags;
        m->chapter_upgrade = s->chapter_upgrade;
        memcpy(m->chapter_words, s->chapter_words, sizeof m->chapter_words);
        m->chapter_flags_set = s->chapter_flags_set;
        // Put back in s, so that the steps below are the same with and without a merge.
        memcpy(s, m, sizeof *s);
        free(m);
    }

    // The width table the style sheet names; without it the read fails and
    // the loaded style sheet stays.
    if (!sty_width_loader(s->set.wid_path)) {
        free(s);
        free(colours);
        return 0;
    }
    sty_sheet = *s;
    // The colours are not merged: the table read from the file replaces the current one in either
    // case.
    memcpy(color_table, colours, sizeof color_table);
    free(s);
    free(colours);
    sty_date = date;
    sty_time = time;
    sty_loaded = 1;
    // Converted colours make the sheet differ from its file, so it counts as changed. Without them
    // a plain load clears the flag and a merge leaves it as it was.
    if (changed)
        df_style_changed = 1;
    else if (!sty_merge_mode)
        df_style_changed = 0;
    if (v < 100)
        df_host.alert_msg(MSG_STY_OLD, nullptr, 1);
    if (twice)
        df_host.alert_msg(MSG_STY_TWICE, nullptr, 1);
    if (sty_sheet.ntags >= STY_MAX_TAGS)
        df_host.alert_msg(MSG_STY_FULL, nullptr, 1);
    return 1;
}

int sty_load_merge(int handle) {
    sty_merge_mode = 1;
    int ok = sty_read(handle);
    // Reset whether or not the read succeeded, or the next plain load would merge.
    sty_merge_mode = 0;
    return ok;
}

int sty_write(int handle) {
    if (handle < 0)
        return 0;
    // Called first, so that the tags written below are the ones the list has handed over.
    if (sty_tags_from_list)
        sty_tags_from_list();
    // The default page frame and the chapter's flags come from the chapter
    // when it has a page: the first page's base frame.
    if (page_list) {
        NEARPTR base = page_host(page_list) ? page_host(page_list)->page_frame : 0;
        FRAMEREC *f = base ? frame_host(base) : nullptr;
        if (f) {
            STYSETTINGS &held = sty_sheet.set;
            held.frame_rect[0] = (uint16_t)f->x;
            held.frame_rect[1] = (uint16_t)f->saved_y;
            held.frame_rect[2] = (uint16_t)f->w;
            held.frame_rect[3] = (uint16_t)f->h;
            held.frame_kind = f->kind;
            held.frame_flags = (uint8_t)f->flags;
            if (FRAMEATTR *a = frame_attr(base))
                memcpy(held.frame_attr, a, sizeof held.frame_attr);
            held.chapter_flags = chapter_flags;
        }
    }
    // Version, record size and cleared fields are set in a copy. The sheet itself takes over the
    // version and record size after a successful close.
    STYSETTINGS set = sty_sheet.set;
    if (set.version < STY_VERSION)
        set.version = STY_VERSION;
    set.record_size = STY_RECORD;
    set.tag_count = sty_sheet.ntags;
    set.chapter_flags &= (uint16_t)~0x200;
    put16(set.frame_attr + 150, 0);
    put16(set.frame_attr + 156, 0);
    put16(set.frame_attr + 158, 0);
    int ok = df_write(handle, &set, sizeof set);
    for (int i = 0; ok && i < sty_sheet.ntags; i++) {
        uint8_t rec[STY_RECORD] = {0};
        // The first 4 bytes stay zero, the head that sty_parse skips. The name is converted in
        // this record, leaving the sheet's own name in the program's character set.
        memcpy(rec + 4, sty_sheet.tags[i], STY_TAG_BYTES);
        df_host.to_oem(reinterpret_cast<char *>(rec + 4 + STY_TAG_NAME), 15);
        ok = df_write(handle, rec, sizeof rec);
    }
    ok = ok && df_write(handle, sty_sheet.numbering, sizeof sty_sheet.numbering);
    uint8_t bitmap[32] = {0};
    for (int i = 0; i < CLR_COUNT; i++)
        if (colour_used(color_table[i]))
            bitmap[i >> 3] |= (uint8_t)(1 << (i & 7));
    ok = ok && df_write(handle, bitmap, sizeof bitmap);
    for (int i = 0; ok && i < CLR_COUNT; i++)
        if (colour_used(color_table[i]))
            ok = df_write(handle, &color_table[i], sizeof(COLORREC));
    // Makes the close refuse the save, so that an incomplete sheet does not replace the old file.
    if (!ok)
        file_error = 1;
    // Asked before the close, after which the handle is no longer valid.
    dos_get_file_time(handle, &sty_date, &sty_time);
    int closed = file_close_checked(handle);
    if (closed) {
        sty_sheet.set.version = set.version;
        sty_sheet.set.record_size = STY_RECORD;
        df_style_changed = 0;
    }
    return closed;
}

int sty_save_to(const char *path) {
    int handle = file_open_checked(path, 0);
    if (handle < 0)
        return 0;
    int ok = sty_write(handle);
    if (ok) {
        size_t n = strnlen(path, DOS_MAXPATH - 1);
        // The path may be sty_path itself, so the copy has to allow for overlap.
        memmove(sty_path, path, n);
        sty_path[n] = 0;
    }
    return ok;
}

int sty_load_from(const char *path) {
    int handle = -1;
    if (dos_open(path, DOS_OPEN_READ, &handle) != DOSERR_NONE) {
        df_host.alert_msg(MSG_STY_NOT_FOUND, path, 1);
        return 0;
    }
    // sty_read closes the handle whether it succeeds or fails. After a failure sty_path still
    // names the earlier sheet.
    if (!sty_read(handle))
        return 0;
    size_t n = strnlen(path, DOS_MAXPATH - 1);
    memmove(sty_path, path, n);
    sty_path[n] = 0;
    uint8_t attributes = 0;
    sty_readonly = dos_get_attributes(path, &attributes) == DOSERR_NONE && (attributes & DOS_ATTR_READONLY);
    return 1;
}

int sty_find_tag(const char *name) {
    return tag_find_in(&sty_sheet, name);
}

// Returns the index of the named tag, adding it as a copy of the first tag if it is new, or -1
// when the sheet is full.
int sty_retag(const char *name) {
    int i = tag_find_in(&sty_sheet, name);
    if (i >= 0)
        return i;
    if (sty_sheet.ntags >= STY_MAX_TAGS) {
        df_host.alert_msg(MSG_STY_FULL, nullptr, 1);
        return -1;
    }
    uint8_t *t = sty_sheet.tags[sty_sheet.ntags];
    memcpy(t, sty_sheet.tags[0], STY_TAG_BYTES);
    // Clears the whole name field, so that nothing of the copied name remains and the 15
    // characters below stay terminated.
    memset(t + STY_TAG_NAME, 0, 16);
    strncpy(reinterpret_cast<char *>(t + STY_TAG_NAME), name, 15);
    df_style_changed = 1;
    // Returns the new tag's index, the count before it was raised. The count in the settings is
    // brought up to date by sty_write.
    return sty_sheet.ntags++;
}
