// The paragraph writer: the program's text stream as MultiMate text, with
// MultiMate's own codes where they say what the text means and the host's
// angle-bracket codes, as the reader reads them, for the rest.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "mmfilter/mmfilter.h"

namespace {

const MMATTR DEFAULT_ATTR = {-1, -1, -1, -1, 0, 0, 0};

// Item letters by type (the reader's table); an unknown type is written
// as a note.
char item_letter(uint8_t type) {
    static const char letters[] = {'I', 'S', 'F', 'A', '&', '!', 'E', 'R', 'B', 'M', 'V', 'O', 'D'};
    return type < sizeof letters ? letters[type] : 'F';
}

// Every byte of the text goes out here. A ">" right after an item's
// closing one would read as a literal sign: an empty code "<>" parts them.
void emit(MMWRITER *w, uint8_t c) {
    if (w->closed && c == '>') {
        mm_put_byte(w, '<');
        mm_put_byte(w, '>');
    }
    w->closed = 0;
    mm_put_byte(w, c);
}

void outs(MMWRITER *w, const char *s) {
    for (; *s; s++)
        emit(w, static_cast<uint8_t>(*s));
}

void out_number(MMWRITER *w, long v) {
    char t[16];
    snprintf(t, sizeof t, "%ld", v);
    outs(w, t);
}

void out_code(MMWRITER *w, uint8_t c) {
    outs(w, "<");
    out_number(w, c);
    outs(w, ">");
}

MMATTR attr_of_record(const uint8_t *rec) {
    MMATTR a = DEFAULT_ATTR;
    auto word = static_cast<uint16_t>(rec[3] | rec[4] << 8);
    a.font = rec[1] == 0xFF ? -1 : rec[1];
    a.size = rec[2] == 0xFF ? -1 : static_cast<int16_t>(2 * rec[2] + ((word & 0x8000) ? 1 : 0));
    a.word = (word & 0xFF) == 0xFF ? -1 : static_cast<int16_t>(word & 0x7FFF);
    a.colour = rec[5] == 0xFF ? -1 : rec[5];
    a.jump = rec[6];
    a.kern = rec[7];
    return a;
}

bool same(const MMATTR &a, const MMATTR &b) {
    return a.font == b.font && a.size == b.size && a.word == b.word && a.colour == b.colour &&
           a.jump == b.jump && a.kern == b.kern;
}

uint16_t plain_word(int16_t word) {
    return word == -1 ? 0x0401 : static_cast<uint16_t>(word);
}

// Words whose difference MultiMate's bytes reproduce exactly on reading:
// underline, sub- or superscript and strike-through change on any weight,
// and B2h turns medium into bold and back.
bool mm_words(uint16_t a, uint16_t b) {
    for (uint16_t w : {a, b})
        if ((w & ~0x0F7B) != 0 || (w & 0x0030) == 0x0030)
            return false;
    uint16_t ga = a & 0x0F03, gb = b & 0x0F03;
    return ga == gb || ((ga == 0x0401 || ga == 0x0702) && (gb == 0x0401 || gb == 0x0702));
}

bool mm_can_say(const MMATTR &from, const MMATTR &to) {
    if (from.font != -1 || to.font != -1 || from.size != -1 || to.size != -1 || from.colour != -1 ||
        to.colour != -1 || from.jump || to.jump || from.kern || to.kern)
        return false;
    if (to.word == 0x0401)
        return false;
    uint16_t a = plain_word(from.word), b = plain_word(to.word);
    return a != b && mm_words(a, b);
}

void mm_codes(MMWRITER *w, const MMATTR &from, const MMATTR &to) {
    uint16_t a = plain_word(from.word), b = plain_word(to.word), d = a ^ b;
    if (d & 0x0040)
        emit(w, 0xC5);
    if (d & 0x0702)
        emit(w, 0xB2);
    if (d & 0x0020)
        emit(w, (b & 0x0020) ? 0x18 : 0x19);
    if (d & 0x0010)
        emit(w, (b & 0x0010) ? 0x19 : 0x18);
    if (d & 0x0008) {
        emit(w, 0xFF);
        emit(w, (b & 0x0008) ? 0x01 : 0x03);
    }
}

void weight_code(MMWRITER *w, uint16_t word) {
    switch (word & 0x0F03) {
    case 0x0702:
        outs(w, "B");
        return;
    case 0x0401:
        outs(w, "M");
        return;
    case 0x0100:
        outs(w, "L");
        return;
    case 0x0903:
        outs(w, "E");
        return;
    case 0x0001:
        // The plain word the reader's letters start from.
        if (!(word & 0x60FC))
            outs(w, "W0");
        return;
    default:
        outs(w, "W");
        out_number(w, (word >> 8) & 15);
        return;
    }
}

// One host code for the fields that differ.
void host_code(MMWRITER *w, const MMATTR &from, const MMATTR &to) {
    outs(w, "<");
    if (to.font != from.font) {
        outs(w, "F"); // no number: the tag's font
        if (to.font >= 0)
            out_number(w, w->font_id ? w->font_id(static_cast<uint16_t>(to.font)) : to.font);
    }
    if (to.size != from.size) {
        outs(w, "P");
        out_number(w, to.size < 0 ? 255 : to.size / 2);
        if (to.size > 0 && (to.size & 1))
            outs(w, ".5");
    }
    if (to.word != from.word) {
        if (to.word == -1) {
            outs(w, "D");
        } else {
            auto word = static_cast<uint16_t>(to.word);
            weight_code(w, word);
            static const struct {
                uint16_t bit;
                const char *letter;
            } styles[] = {{0x0004, "I"}, {0x0008, "U"}, {0x0010, "V"}, {0x0020, "^"},
                          {0x0040, "X"}, {0x0080, "S"}, {0x2000, "O"}, {0x4000, "="}};
            for (const auto &s : styles)
                if (word & s.bit)
                    outs(w, s.letter);
        }
    }
    if (to.colour != from.colour) {
        outs(w, "C");
        out_number(w, to.colour < 0 ? 255 : to.colour);
    }
    if (to.jump != from.jump) {
        outs(w, "J");
        out_number(w, to.jump & 0xFF);
    }
    if (to.kern != from.kern) {
        outs(w, "%");
        int k = to.kern & 0xFF;
        if (k & 0x80) {
            outs(w, "-");
            k = 256 - k;
        }
        out_number(w, k);
    }
    outs(w, ">");
}

void attr_change(MMWRITER *w, MMATTR *written, const MMATTR &to) {
    if (same(*written, to))
        return;
    if (mm_can_say(*written, to))
        mm_codes(w, *written, to);
    else
        host_code(w, *written, to);
    *written = to;
}

// The unit at pos: 9 for a record, 3 + L for an item, 1 otherwise; 0 when
// it runs past end.
size_t unit_at(const uint8_t *t, size_t pos, size_t end) {
    if (t[pos] == 0x18)
        return end - pos >= 9 ? 9 : 0;
    if (t[pos] == 0x1A) {
        if (end - pos < 4)
            return 0;
        auto l = static_cast<size_t>(t[pos + 1] | t[pos + 2] << 8);
        return l >= 1 && end - pos >= 3 + l ? 3 + l : 0;
    }
    return 1;
}

// Writes the text [pos, end); at the top stops at the paragraph end and
// answers its position.
size_t write_text(MMWRITER *w, const uint8_t *t, size_t pos, size_t end, MMATTR *written, bool top, int depth,
                  bool codes) {
    size_t first = pos;
    bool at_start = top; // the reader takes an "@" here for a tag line
    while (pos < end) {
        uint8_t c = t[pos];
        size_t u = unit_at(t, pos, end);
        if (!u)
            return end;
        if (c == 0x19) {
            if (top)
                return pos;
            pos++;
            continue;
        }
        if (c == 0x18) {
            if (codes)
                attr_change(w, written, attr_of_record(t + pos));
            pos += u;
            continue;
        }
        if (c == 0x1A) {
            uint8_t type = t[pos + 3];
            size_t data = pos + 4, data_end = pos + u;
            if (type == 6) {
                data = pos + 4 + 21;
                size_t text = data <= data_end ? static_cast<size_t>(t[pos + 4] | t[pos + 5] << 8) : 0;
                if (data > data_end)
                    data = data_end;
                if (data + text < data_end)
                    data_end = data + text;
            }
            bool inner_codes = codes && depth < MM_ITEM_DEPTH;
            MMATTR saved = *written;
            bool reset = inner_codes && type != 6 && type != 7 && type != 8;
            if (reset)
                attr_change(w, written, DEFAULT_ATTR);
            if (inner_codes) {
                outs(w, "<$");
                emit(w, static_cast<uint8_t>(item_letter(type)));
            }
            // The reader starts every item from the tag's attributes.
            MMATTR inner = DEFAULT_ATTR;
            write_text(w, t, data, data_end, inner_codes ? &inner : written, false, depth + 1, inner_codes);
            if (inner_codes) {
                if (reset && mm_can_say(inner, DEFAULT_ATTR))
                    mm_codes(w, inner, DEFAULT_ATTR);
                outs(w, ">");
                w->closed = 1;
                if (reset) {
                    MMATTR now = DEFAULT_ATTR;
                    attr_change(w, &now, saved);
                }
                *written = saved;
            }
            // Past the zero bytes the item reserves, and its 1Bh.
            pos += u;
            while (pos < end && t[pos] == 0)
                pos++;
            if (pos < end && t[pos] == 0x1B)
                pos++;
            at_start = false;
            continue;
        }
        if (c >= 0x20) {
            if (c == '<')
                outs(w, "<<");
            else if (c == '>')
                outs(w, ">>");
            else if (c == '@')
                outs(w, at_start ? "@@" : "@");
            else if (mm_is_special(c))
                out_code(w, c);
            else
                emit(w, c);
        } else if (c == 0x0D) {
            outs(w, "<R>");
        } else if (c == 0x09) {
            emit(w, 0xAF);
        } else if (c == 0x16) {
            emit(w, 0xF7);
        } else if (c >= 0x11 && c <= 0x14) {
            static const char *fixed[] = {"<_>", "<~>", "<+>", "<|>"};
            outs(w, fixed[c - 0x11]);
        } else if (c == 0x15) {
            uint8_t before = pos > first ? t[pos - 1] : 0;
            emit(w, before == ' ' || before == 0x15 ? ' ' : 0xED);
        }
        at_start = false;
        pos += u;
    }
    return end;
}

} // namespace

void mm_write_tagline(MMWRITER *w, const char *line, size_t len) {
    for (size_t i = 0; i < len && line[i]; i++) {
        auto c = static_cast<uint8_t>(line[i]);
        if (c >= 0x80 && mm_is_special(c))
            out_code(w, c);
        else
            emit(w, c);
    }
}

void mm_write_para(MMWRITER *w, const uint8_t *text, size_t limit) {
    MMATTR written = DEFAULT_ATTR;
    if (text)
        write_text(w, text, 0, limit, &written, true, 0, true);
    // Back to the tag's attributes where MultiMate's bytes can say it;
    // every paragraph is read from them anyway.
    if (mm_can_say(written, DEFAULT_ATTR))
        mm_codes(w, written, DEFAULT_ATTR);
    emit(w, 0xAE);
}

void mm_write_marker(MMWRITER *w, const char *marker) {
    outs(w, "@");
    mm_write_tagline(w, marker ? marker : "", 128);
    outs(w, " =");
    emit(w, 0xAE);
}
