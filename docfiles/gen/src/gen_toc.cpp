// The table of contents: one paragraph for each paragraph of the chapters
// whose tag a level template names, built from the template's literal text,
// the text of tagged paragraphs, chapter and page numbers, and tagged with
// the level's generated tag. Written under a temporary name that replaces
// the output only when every write went through.
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "docfiles/gen.h"
#include "gen_internal.h"
#include "hdr/hdr.h"

namespace {

// Literal text is fixed when the template is read and TOK_TAG tokens gather text while a chapter
// is walked; the other kinds are worked out when put_entry writes an entry.
enum TOKENKIND { TOK_LITERAL, TOK_CHAPTER, TOK_PAGE, TOK_FIGURE, TOK_TABLE, TOK_PRECEDING, TOK_TAG };

#define TOC_TOKENS 16
#define TOC_TAG_CHARS 14

struct TOKEN {
    TOKENKIND kind;
    std::string text;          // literal text, or the tag name of a tag token
    // Stays set for the rest of the chapter; it goes back to false when read_template builds new
    // tokens.
    bool seen = false;         // the tag occurred in this chapter
    // A copy, because the entry may be written at a later paragraph than the one that supplied
    // this text.
    std::vector<uint8_t> para; // the last paragraph with the tag
};

TOKEN make_token(TOKENKIND kind, const std::string &text) {
    TOKEN t;
    t.kind = kind;
    t.text = text;
    return t;
}

struct LEVEL {
    std::vector<TOKEN> tokens;
    // Becomes true once every tag token of the level has been seen in the chapter; until then
    // trigger stays -1.
    bool active = false;
    int trigger = -1; // token whose tag writes an entry
};

// The state of one run, from init to finish.
struct TOCRUN {
    bool open = false;
    GENOUT out;
    // Index 0 is the title's tag, so level n has its tag at n + 1.
    char tags[GEN_LEVELS + 1][TOC_TAG_CHARS + 1]; // title tag, level tags
    LEVEL levels[GEN_LEVELS];
    int16_t chapter = 0;
    int16_t page = 0;
};
TOCRUN toc;

// The template read into tokens: "[" + code letter + number mark + "]"
// number codes, "[*" + tag + "]" tag tokens, "[[" a literal "[", any other
// text up to the next "[" literal.
void read_template(const char *tmpl, LEVEL *level) {
    // Dropping the old tokens also drops their seen marks and paragraph copies, so an entry cannot
    // mix text from two chapters.
    level->tokens.clear();
    level->active = false;
    level->trigger = -1;
    const char *letters = hdr_letters();
    const char mark = letters[HV_NUMBER_MARK];
    std::string literal;
    // Once a level holds TOC_TOKENS tokens, further text and codes are dropped, but the scan still
    // runs to the end of the template.
    auto flush = [&]() {
        if (!literal.empty() && level->tokens.size() < TOC_TOKENS)
            level->tokens.push_back(make_token(TOK_LITERAL, literal));
        literal.clear();
    };
    // Pending literal text goes in ahead of the new token, which keeps the tokens in template
    // order.
    auto add = [&](TOKENKIND kind, const std::string &text) {
        flush();
        if (level->tokens.size() < TOC_TOKENS)
            level->tokens.push_back(make_token(kind, text));
    };
    size_t n = strnlen(tmpl, GEN_TEMPLATE_BYTES);
    for (size_t i = 0; i < n;) {
        char c = tmpl[i];
        if (c != '[') {
            literal += c == 3 ? '\t' : c;
            i++;
            continue;
        }
        // Both brackets are consumed here and the literal goes on growing: "A[[B" gives one
        // literal token "A[B".
        if (i + 1 < n && tmpl[i + 1] == '[') {
            literal += '[';
            i += 2;
            continue;
        }
        if (i + 1 < n && tmpl[i + 1] == '*') {
            // With no closing bracket this is no tag token, and the "[" ends up as literal text at
            // the bottom of the loop.
            const char *close = static_cast<const char *>(std::memchr(tmpl + i + 2, ']', n - i - 2));
            if (close) {
                add(TOK_TAG, std::string(tmpl + i + 2, close));
                i = static_cast<size_t>(close - tmpl) + 1;
                continue;
            }
        }
        // A number code is exactly four characters, and its letter may be in either case. A letter
        // that matches no role leaves kind at -1, so the bracket is kept as literal text.
        if (i + 3 < n && tmpl[i + 2] == mark && tmpl[i + 3] == ']') {
            char up =
                tmpl[i + 1] >= 'a' && tmpl[i + 1] <= 'z' ? static_cast<char>(tmpl[i + 1] - 32) : tmpl[i + 1];
            int kind = -1;
            if (up == letters[HV_CHAPTER])
                kind = TOK_CHAPTER;
            else if (up == letters[HV_PAGE])
                kind = TOK_PAGE;
            else if (up == letters[HV_FIGURE])
                kind = TOK_FIGURE;
            else if (up == letters[HV_TABLE])
                kind = TOK_TABLE;
            else if (up == letters[HV_XREF_A])
                kind = TOK_PRECEDING;
            if (kind >= 0) {
                add(static_cast<TOKENKIND>(kind), "");
                i += 4;
                continue;
            }
        }
        literal += c;
        i++;
    }
    flush();
}

void put_buf(GENBUF *b) {
    gen_out_put(&toc.out, b->data, b->used);
}

void put_escaped(const char *text) {
    size_t n = std::strlen(text);
    // Five bytes for each character, and one more so that the buffer is not empty when the text
    // is.
    std::vector<char> esc(5 * n + 1);
    gen_out_put(&toc.out, esc.data(),
                gen_escape_copy(reinterpret_cast<const uint8_t *>(text), esc.data(), n));
}

void put_paragraph(const std::vector<uint8_t> &text) {
    // Every unit grows at most five times (an escape), a record to its code.
    std::vector<char> room(text.size() * 5 + 64);
    GENBUF b = gen_buf(room.data(), room.size());
    GENFONT font;
    // The font state is reset for this paragraph, so nothing carries over from one converted
    // earlier.
    gen_font_reset(&font);
    gen_para_to_tagged(text.data(), static_cast<uint16_t>(text.size()), &b, &font);
    put_buf(&b);
}

// Writes one paragraph for level n from its tokens in order. It reads toc.chapter and toc.page,
// which gen_toc_chapter must have set; both count from 0, hence the + 1 in the numbers.
void put_entry(int n, const GENPARA *para) {
    LEVEL &level = toc.levels[n];
    const char *tag = toc.tags[n + 1];
    const char *def = gen_host.default_tag ? gen_host.default_tag() : "";
    // An entry whose tag is the default one gets no "@tag = " prefix. The comparison ignores case.
    if (strcasecmp(tag, def ? def : "") != 0) {
        gen_out_text(&toc.out, "@");
        put_escaped(tag);
        gen_out_text(&toc.out, " = ");
    }
    char number[80];
    for (const TOKEN &t : level.tokens) {
        switch (t.kind) {
        case TOK_LITERAL:
            put_escaped(t.text.c_str());
            break;
        case TOK_CHAPTER:
            gen_number_text(gen_host.chapter_flags ? gen_host.chapter_flags() & 15 : 0, toc.chapter + 1,
                            number, sizeof number);
            put_escaped(number);
            break;
        case TOK_PAGE: {
            int16_t shown =
                gen_host.page_number ? gen_host.page_number(toc.page) : static_cast<int16_t>(toc.page + 1);
            gen_number_text(gen_host.page_style ? gen_host.page_style(toc.page) : 0, shown, number,
                            sizeof number);
            put_escaped(number);
            // The visible number may follow the host's own page numbering, so the absolute page
            // goes out beside it: page index 4 with an offset of 20 gives "<$!~25>". It is written
            // unescaped because it must remain a code.
            std::snprintf(number, sizeof number, "<$!~%d>", gen_page_offset() + toc.page + 1);
            gen_out_text(&toc.out, number);
            break;
        }
        case TOK_FIGURE:
        case TOK_TABLE: {
            const char *s = gen_host.string ? gen_host.string(t.kind == TOK_FIGURE ? 512 : 513) : nullptr;
            put_escaped(s ? s : t.kind == TOK_FIGURE ? "[FIG]" : "[TABLE]");
            break;
        }
        case TOK_PRECEDING:
            if (para->prev_text && (para->prev_flags & 0x0002))
                put_paragraph(std::vector<uint8_t>(para->prev_text, para->prev_text + para->prev_length));
            break;
        case TOK_TAG:
            put_paragraph(t.para);
            break;
        }
    }
    gen_out_text(&toc.out, "\r\n\r\n");
}

// Stores the paragraph in every token that names its tag, then decides for each level whether an
// entry is due. With tags A and B and paragraphs A, B, A, B, the first B completes the set and
// becomes the trigger, so entries are written at both B paragraphs, each with the A before it. A
// level without tag tokens never writes anything.
void on_paragraph(void *, const GENPARA *para) {
    const char *tag = para->tag ? para->tag : "";
    for (int n = 0; n < GEN_LEVELS; n++) {
        LEVEL &level = toc.levels[n];
        int matched = -1;
        for (size_t k = 0; k < level.tokens.size(); k++) {
            TOKEN &t = level.tokens[k];
            if (t.kind != TOK_TAG || strcasecmp(t.text.c_str(), tag) != 0)
                continue;
            t.seen = true;
            t.para.assign(para->text, para->text + para->length);
            matched = static_cast<int>(k);
        }
        if (matched < 0)
            continue;
        if (!level.active) {
            bool all = true;
            for (const TOKEN &t : level.tokens)
                if (t.kind == TOK_TAG && !t.seen)
                    all = false;
            if (!all)
                continue;
            level.active = true;
            // The tag that arrives last in the chapter is the trigger, whatever its place in the
            // template; later paragraphs with the other tags just refresh their text.
            level.trigger = matched;
        }
        if (strcasecmp(level.tokens[level.trigger].text.c_str(), tag) == 0)
            put_entry(n, para);
    }
}

} // namespace

extern "C" {

// Prepares the tags, then the output file, then the optional title. On a refusal or a failed
// create toc.open stays false, which turns the chapter and finish calls into no-ops.
int16_t gen_toc_init(void) {
    gen_out_discard(&toc.out);
    toc.open = false;
    for (int n = 0; n <= GEN_LEVELS; n++)
        gen_message_field(1144, n, toc.tags[n], sizeof toc.tags[n]);
    char path[sizeof gen_tocset.output + 1];
    // The setting is a fixed-size field that may be filled to its last byte, so the copy adds its
    // own terminator; the title is handled the same way.
    std::memcpy(path, gen_tocset.output, sizeof gen_tocset.output);
    path[sizeof gen_tocset.output] = 0;
    if (!gen_may_replace(path))
        return 0;
    if (!gen_out_create(&toc.out, path)) {
        if (gen_host.ask)
            gen_host.ask(156, "", 1);
        return 0;
    }
    toc.open = true;
    char title[sizeof gen_tocset.title + 1];
    std::memcpy(title, gen_tocset.title, sizeof gen_tocset.title);
    title[sizeof gen_tocset.title] = 0;
    for (char *p = title; *p; p++)
        if (*p == 3)
            *p = '\t';
    if (title[0]) {
        gen_out_text(&toc.out, "@");
        put_escaped(toc.tags[0]);
        gen_out_text(&toc.out, " = ");
        put_escaped(title);
        gen_out_text(&toc.out, "\r\n\r\n");
    }
    return 1;
}

int16_t gen_toc_chapter(int16_t chapter, void *) {
    if (!toc.open)
        return 0;
    toc.chapter = chapter;
    // The templates are read again for each chapter because that is what resets the seen marks and
    // triggers.
    for (int n = 0; n < GEN_LEVELS; n++) {
        char tmpl[GEN_TEMPLATE_BYTES + 1];
        std::memcpy(tmpl, gen_tocset.level[n].tmpl, GEN_TEMPLATE_BYTES);
        tmpl[GEN_TEMPLATE_BYTES] = 0;
        read_template(tmpl, &toc.levels[n]);
    }
    const int16_t pages = gen_host.page_count ? gen_host.page_count() : 0;
    // A failed write ends the walk early, since the output will not be used.
    for (int16_t i = 0; i < pages && !toc.out.failed; i++) {
        if (gen_host.format_page && !gen_host.format_page(i))
            continue;
        // Must be set before the paragraphs are visited, because put_entry takes the page number
        // from here.
        toc.page = i;
        if (gen_host.paragraphs)
            gen_host.paragraphs(i, on_paragraph, nullptr);
    }
    return 0;
}

void gen_toc_finish(void) {
    if (!toc.open)
        return;
    toc.open = false;
    // 0x1A is the DOS end-of-file character, written last before the file is installed under its
    // real name.
    const uint8_t end = 0x1A;
    gen_out_put(&toc.out, &end, 1);
    gen_out_install(&toc.out);
    for (LEVEL &l : toc.levels)
        l.tokens.clear();
}

int gen_toc_last_failed(void) {
    return toc.out.failed;
}

} // extern "C"
