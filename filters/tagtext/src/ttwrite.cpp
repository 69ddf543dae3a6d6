// The tagged-text writer: one paragraph of the program's text stream as
// tagged text in UTF-8, in the codes the reader reads back.
#include <cstdio>
#include <cstring>

#include "lmwinlib/charset.h"
#include "tagtext/tagtext.h"

extern "C" {

namespace {

const TTATTR DEFAULT_ATTR = {-1, -1, -1, -1, 0, 0, 0};

// Item letters by type (the reader's table); an unknown type is written
// as a note.
char item_letter(uint8_t type) {
    static const char letters[] = {'I', 'S', 'F', 'A', '&', '!', 'E', 'R', 'B', 'M', 'V', 'O', 'D'};
    return type < sizeof letters ? letters[type] : 'F';
}

void out(TTWRITER *w, const void *bytes, size_t k) {
    const auto *p = static_cast<const uint8_t *>(bytes);
    while (k) {
        if (w->n == TT_BUFFER_BYTES && !tt_writer_flush(w))
            w->n = 0;
        size_t room = TT_BUFFER_BYTES - w->n, m = k < room ? k : room;
        memcpy(w->buf + w->n, p, m);
        w->n = static_cast<uint16_t>(w->n + m);
        p += m;
        k -= m;
    }
}

void outs(TTWRITER *w, const char *s) {
    out(w, s, strlen(s));
}

void out_number(TTWRITER *w, long v) {
    char t[16];
    snprintf(t, sizeof t, "%ld", v);
    outs(w, t);
}

// A character of the program's set from 128 up: its UTF-8, or its code.
void out_high(TTWRITER *w, uint8_t c) {
    char u[4];
    int k = lmw_cs_prog_to_utf8(c, u);
    if (k > 0 && static_cast<uint8_t>(u[0]) >= 0x80) {
        out(w, u, static_cast<size_t>(k));
        return;
    }
    outs(w, "<");
    out_number(w, c);
    outs(w, ">");
}

TTATTR attr_of_record(const uint8_t *rec) {
    TTATTR a = DEFAULT_ATTR;
    uint16_t word = static_cast<uint16_t>(rec[3] | rec[4] << 8);
    a.font = rec[1] == 0xFF ? -1 : rec[1];
    a.size = rec[2] == 0xFF ? -1 : static_cast<int16_t>(2 * rec[2] + ((word & 0x8000) ? 1 : 0));
    a.word = (word & 0xFF) == 0xFF ? -1 : static_cast<int16_t>(word & 0x7FFF);
    a.colour = rec[5] == 0xFF ? -1 : rec[5];
    a.jump = rec[6];
    a.kern = rec[7];
    return a;
}

// The weight letter of a word's group; 0 for the plain word that the
// reader starts from.
const char *weight_code(int16_t word, char *buf) {
    switch (static_cast<uint16_t>(word) & 0x0F03) {
    case 0x0702:
        return "B";
    case 0x0401:
        return "M";
    case 0x0100:
        return "L";
    case 0x0903:
        return "E";
    case 0x0001:
        return (word & 0x60FC) ? "" : "W0";
    default:
        snprintf(buf, 8, "W%d", (word >> 8) & 15);
        return buf;
    }
}

// One host code for the fields that differ; the written state follows.
void attr_change(TTWRITER *w, TTATTR *written, const TTATTR &now) {
    if (now.font == written->font && now.size == written->size && now.word == written->word &&
        now.colour == written->colour && now.jump == written->jump && now.kern == written->kern)
        return;
    outs(w, "<");
    if (now.font != written->font) {
        outs(w, "F");
        out_number(w, now.font < 0 ? 255
                                   : (w->font_id ? w->font_id(static_cast<uint16_t>(now.font)) : now.font));
    }
    if (now.size != written->size) {
        outs(w, "P");
        out_number(w, now.size < 0 ? 255 : now.size / 2);
        if (now.size > 0 && (now.size & 1))
            outs(w, ".5");
    }
    if (now.word != written->word) {
        if (now.word == -1) {
            outs(w, "D");
        } else {
            char buf[8];
            outs(w, weight_code(now.word, buf));
            static const struct {
                uint16_t bit;
                char letter;
            } styles[] = {{0x0004, 'I'}, {0x0008, 'U'}, {0x0010, 'V'}, {0x0020, '^'},
                          {0x0040, 'X'}, {0x0080, 'S'}, {0x2000, 'O'}, {0x4000, '='}};
            for (const auto &s : styles)
                if (now.word & s.bit)
                    out(w, &s.letter, 1);
        }
    }
    if (now.colour != written->colour) {
        outs(w, "C");
        out_number(w, now.colour < 0 ? 255 : now.colour);
    }
    if (now.jump != written->jump) {
        outs(w, "J");
        out_number(w, now.jump & 0xFF);
    }
    if (now.kern != written->kern) {
        outs(w, "%");
        int k = now.kern & 0xFF;
        if (k & 0x80) {
            outs(w, "-");
            k = 256 - k;
        }
        out_number(w, k);
    }
    outs(w, ">");
    *written = now;
}

// The unit length at pos: 9 for a record, 3 + L for an item's head, 1
// otherwise; 0 when it runs past end.
size_t unit_at(const uint8_t *t, size_t pos, size_t end) {
    if (t[pos] == 0x18)
        return end - pos >= 9 ? 9 : 0;
    if (t[pos] == 0x1A) {
        if (end - pos < 4)
            return 0;
        size_t l = static_cast<size_t>(t[pos + 1] | t[pos + 2] << 8);
        return l >= 1 && end - pos >= 3 + l ? 3 + l : 0;
    }
    return 1;
}

// Past an item's tail: from pos (behind its data) to just behind its 27.
size_t skip_tail(const uint8_t *t, size_t pos, size_t end) {
    int depth = 0;
    while (pos < end) {
        uint8_t c = t[pos];
        size_t u = unit_at(t, pos, end);
        if (!u)
            return end;
        if (c == 0x1A)
            depth++;
        if (c == 0x1B) {
            if (depth == 0)
                return pos + 1;
            depth--;
        }
        if (c == 0x19 && depth == 0)
            return pos; // an item left open: the paragraph end stays
        pos += u;
    }
    return end;
}

// Writes the text [pos, end); stops at a paragraph end (answers its
// position) or at end.
size_t write_text(TTWRITER *w, const uint8_t *t, size_t pos, size_t end, TTATTR *written, bool top,
                  int depth) {
    size_t first_text = pos;
    // The reader takes an "@" for a tag line until a character comes.
    bool started = !top;
    while (pos < end) {
        uint8_t c = t[pos];
        size_t u = unit_at(t, pos, end);
        if (!u)
            return end;
        if (c == 0x19 && top)
            return pos;
        if (c >= 0x20) {
            if (c == '<')
                outs(w, "<<");
            else if (c == '>')
                outs(w, ">>");
            else if (c == '@')
                outs(w, started ? "@" : "@@");
            else if (c >= 0x80)
                out_high(w, c);
            else
                out(w, &c, 1);
        } else if (c == 0x18) {
            attr_change(w, written, attr_of_record(t + pos));
            pos += u;
            continue;
        } else if (c == 0x1A) {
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
            outs(w, "<$");
            char l = item_letter(type);
            out(w, &l, 1);
            // The reader starts every item from the tag's attributes and
            // restores the outer ones at its end.
            TTATTR inner = DEFAULT_ATTR;
            if (depth < TT_ITEM_DEPTH)
                write_text(w, t, data, data_end, &inner, false, depth + 1);
            outs(w, ">");
            pos = skip_tail(t, pos + u, end);
            started = true;
            continue;
        } else if (c == 0x1B || c == 0x19) {
            // A stray item end, or a paragraph end inside an item: nothing.
        } else if (c == 0x0D) {
            outs(w, "<R>");
        } else if (c == 0x09) {
            out(w, &c, 1);
        } else if (c == 0x16) {
            outs(w, "<->");
        } else if (c >= 0x11 && c <= 0x14) {
            static const char *fixed[] = {"<_>", "<~>", "<+>", "<|>"};
            outs(w, fixed[c - 0x11]);
        } else if (c == 0x15) {
            uint8_t before = pos > first_text ? t[pos - 1] : 0;
            outs(w, before == ' ' || before == 0x15 ? " " : "<N>");
        } else if (c == 2 || c == 4 || c == 6) {
            outs(w, "<");
            out_number(w, c);
            outs(w, ">");
        }
        started = true;
        pos += u;
    }
    return end;
}

} // namespace

void tt_writer_init(TTWRITER *w, const TTSINK *sink, FLTCB_FMW font_id) {
    memset(w, 0, sizeof *w);
    w->sink = *sink;
    w->font_id = font_id;
}

int tt_writer_flush(TTWRITER *w) {
    if (w->n) {
        uint16_t done = w->sink.write ? w->sink.write(w->sink.ctx, w->n, w->buf) : 0;
        if (done != w->n)
            w->failed = 1;
        w->n = 0;
    }
    return !w->failed;
}

void tt_write_tagline(TTWRITER *w, const char *line, size_t len) {
    for (size_t i = 0; i < len && line[i]; i++) {
        auto c = static_cast<uint8_t>(line[i]);
        if (c < 0x80)
            out(w, &c, 1);
        else
            out_high(w, lmw_cs_oem_to_prog(c));
    }
}

void tt_write_para(TTWRITER *w, const uint8_t *text, size_t limit) {
    TTATTR written = DEFAULT_ATTR;
    if (text)
        write_text(w, text, 0, limit, &written, true, 0);
    outs(w, "\r\n\r\n");
}

void tt_write_marker(TTWRITER *w, const char *marker) {
    outs(w, "@");
    tt_write_tagline(w, marker, FLT_NAME_BYTES);
    outs(w, " =\r\n\r\n");
}

} // extern "C"
