// Search and replace: finding text in the chapter's paragraphs and replacing
// it in place, attribute records and the controls inside a match kept.
#include "edit/search.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bindings/alert.h"
#include "compose/driver.h"
#include "compose/hyph.h"
#include "docfiles/hyphglue.h"
#include "edit/drag.h"
#include "edit/edit.h"
#include "edit/frames.h"
#include "edit/textedit.h"
#include "foot/foot.h"
#include "lmwinlib/input.h"
#include "lmwinlib/lists.h"
#include "model/model.h"
#include "model/page.h"
#include "model/paraindex.h"
#include "model/ptag.h"
#include "render/map.h"
#include "render/view.h"
#include "shell/lmutil.h"
#include "win/dialog.h"
#include "win/memory.h"
#include "win/module.h"

SRCHSPEC srch_spec = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}, {}, {}, {}, {}, 8};

namespace {

using Bytes = std::vector<uint8_t>;

enum { FIXED_SPACE = 21, REPLACE_CHARS = 128 };

bool is_record(const uint8_t *t, size_t len, size_t p) {
    return p + ATTRREC_BYTES <= len && t[p] == TXT_ATTR && t[p + ATTRREC_BYTES - 1] == TXT_ATTR;
}

// Hyphens that hyphenation puts into a word: they go with a replaced match.
bool is_hyphen_code(uint8_t c) {
    return (c >= 2 && c <= 7) || c == TXT_DHYPHEN || c == TXT_HYPH_POINT;
}

uint8_t fold(uint8_t c) {
    return (srch_spec.options & SRCH_MATCH_CASE) ? c : util_toupper(c);
}

void apply_record(SRCHSTATE *s, const uint8_t *r) {
    s->byte2 = r[2];
    s->font = r[1] == ATTR_AS_TAG ? s->tag_font : r[1];
    uint16_t style = static_cast<uint16_t>(r[3] | (r[4] << 8));
    s->style = (style & 0x7FFF) == 0x7FFF ? s->tag_style : style;
    s->byte5 = r[5];
}

} // namespace

void srch_state_from_tag(SRCHSTATE *s, uint8_t tag_font, uint16_t tag_style) {
    *s = SRCHSTATE{};
    s->tag_font = s->font = tag_font;
    s->tag_style = s->style = tag_style;
    s->byte2 = s->byte5 = ATTR_AS_TAG;
}

void srch_prescan_attrs(SRCHSTATE *s, const uint8_t *text, size_t len, size_t from, size_t to) {
    for (size_t p = from; p < to && p < len;) {
        if (is_record(text, len, p)) {
            apply_record(s, text + p);
            p += ATTRREC_BYTES;
        } else {
            p++;
        }
    }
}

bool srch_state_matches(const SRCHSTATE *s) {
    if (srch_spec.search_font && srch_spec.search_font != s->font)
        return false;
    if (srch_spec.search_attrs && srch_spec.search_attrs != (s->style & 0xF0FF))
        return false;
    return true;
}

int srch_match_text(const uint8_t *text, size_t len, size_t at) {
    const uint8_t *want = reinterpret_cast<const uint8_t *>(srch_spec.search_text);
    size_t n = strlen(srch_spec.search_text);
    srch_spec.search_len = static_cast<uint16_t>(n);
    srch_spec.skipped = 0;
    if (!n || at >= len)
        return 0;
    uint8_t c = text[at];
    if (!(fold(c) == fold(want[0]) && c >= 32) && !(c == FIXED_SPACE && want[0] == ' '))
        return 0;
    size_t p = at + 1;
    uint16_t skipped = 0;
    for (size_t i = 1; i < n; p++) {
        if (p >= len)
            return 0;
        c = text[p];
        if (c == 0 || c == TXT_ATTR || c == TXT_PARA_END || c == TXT_ITEM)
            return 0;
        if (c == FIXED_SPACE) {
            if (want[i] != ' ')
                return 0;
            i++;
        } else if (c >= 32) {
            if (fold(c) != fold(want[i]))
                return 0;
            i++;
        } else {
            skipped++;
        }
    }
    srch_spec.skipped = skipped;
    return 1;
}

int srch_replace_bytes(Bytes &text, size_t at, const SRCHSTATE &s, const Bytes &replacement, size_t room,
                       size_t *after) {
    size_t span = srch_spec.search_len + srch_spec.skipped;
    if (at + span > text.size())
        return SRCH_REPL_TOO_LONG;
    bool attrs = srch_spec.replace_font || srch_spec.replace_attrs;
    uint8_t font = srch_spec.replace_font ? srch_spec.replace_font : s.font;
    uint16_t style = srch_spec.replace_attrs ? srch_spec.replace_attrs : s.style;
    Bytes out(text.begin(), text.begin() + static_cast<long>(at));
    if (attrs) {
        if (s.neighbours & 1) {
            // The record that ends right before the match takes the new look.
            uint8_t *r = out.data() + out.size() - ATTRREC_BYTES;
            if ((s.neighbours & 2) == 0 || srch_spec.replace_font)
                r[1] = font;
            if ((s.neighbours & 2) == 0 || srch_spec.replace_attrs) {
                r[3] = static_cast<uint8_t>(style);
                r[4] = static_cast<uint8_t>(style >> 8);
            }
        } else {
            uint8_t r[ATTRREC_BYTES] = {TXT_ATTR,
                                        font,
                                        s.byte2,
                                        static_cast<uint8_t>(style),
                                        static_cast<uint8_t>(style >> 8),
                                        s.byte5,
                                        0,
                                        0,
                                        TXT_ATTR};
            out.insert(out.end(), r, r + ATTRREC_BYTES);
        }
    }
    out.insert(out.end(), replacement.begin(), replacement.end());
    for (size_t p = at; p < at + span; p++) {
        uint8_t c = text[p];
        if (c < 32 && c != FIXED_SPACE && !is_hyphen_code(c))
            out.push_back(c);
    }
    if (attrs && !(s.neighbours & 2)) {
        uint8_t r[ATTRREC_BYTES] = {TXT_ATTR,
                                    s.font,
                                    s.byte2,
                                    static_cast<uint8_t>(s.style),
                                    static_cast<uint8_t>(s.style >> 8),
                                    s.byte5,
                                    0,
                                    0,
                                    TXT_ATTR};
        out.insert(out.end(), r, r + ATTRREC_BYTES);
    }
    size_t behind = out.size();
    out.insert(out.end(), text.begin() + static_cast<long>(at + span), text.end());
    if (out.size() > room)
        return SRCH_REPL_TOO_LONG;
    text = std::move(out);
    *after = behind;
    return SRCH_REPL_OK;
}

namespace {

int16_t run_dialog(const char *name, DLGPROC proc) {
    if (srch_help_hold)
        srch_help_hold(1);
    int16_t answer = static_cast<int16_t>(DialogBox(GetModuleHandle(nullptr), name, GetActiveWindow(), proc));
    if (srch_help_hold)
        srch_help_hold(0);
    return answer;
}

int16_t ask_dialog(int16_t confirm) {
    int16_t answer = confirm ? run_dialog("SRCHCONF", WSRCHCONF) : run_dialog("CONTSRCH", WCONTSRCH);
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    return answer <= 0 ? 2 : answer;
}

// The replacement as it goes into the text: words hyphenated when the
// paragraph may be.
Bytes build_replacement(MEMHANDLE block, int16_t para) {
    const TAGNODE *node = tagnode_host(para_get_tag(block, para));
    int lang = node && (node->flags & 0x4000) ? 1 : 0;
    Bytes out;
    const char *r = srch_spec.replace_text;
    size_t n = std::min<size_t>(strlen(r), REPLACE_CHARS);
    bool hyphenate = !(mem_h_flags(block) & 0x200) && hyph_slots[lang].module;
    for (size_t i = 0; i < n;) {
        uint8_t c = static_cast<uint8_t>(r[i]);
        if (!(g_char_class[c] & CC_LETTER)) {
            out.push_back(c);
            i++;
            continue;
        }
        size_t j = i;
        while (j < n && (g_char_class[static_cast<uint8_t>(r[j])] & CC_LETTER))
            j++;
        uint8_t word[REPLACE_CHARS + 1], result[REPLACE_CHARS * 4 + 2];
        memcpy(word, r + i, j - i);
        word[j - i] = 0;
        HYPHWORD w{};
        w.result_size = sizeof result;
        w.word = word;
        w.result = result;
        result[0] = 0;
        if (hyphenate && j - i > static_cast<size_t>(g_hyph.length[lang]) &&
            hyphdll_word(static_cast<int16_t>(lang), HYPH_CODE_WORD, &w)) {
            result[sizeof result - 1] = 0;
            out.insert(out.end(), result, result + strlen(reinterpret_cast<char *>(result)));
        } else {
            out.insert(out.end(), word, word + (j - i));
        }
        i = j;
    }
    return out;
}

void too_long() {
    dlg_alert(1, "[1][The replacement does not fit|into its text block.][OK]");
}

// Writes the new bytes of the block; false when memory runs out.
bool store_block(MEMHANDLE block, int16_t n, const Bytes &out, uint16_t old_len, uint16_t para_end) {
    MEMHANDLE fresh = mem_h_alloc(mem_h_type(block), static_cast<uint32_t>(out.size()));
    uint8_t *dst = fresh ? mem_h_addr(fresh) : nullptr;
    if (!dst) {
        if (fresh)
            mem_h_free(fresh);
        return false;
    }
    int32_t delta = static_cast<int32_t>(out.size()) - old_len;
    memcpy(dst, out.data(), out.size());
    if (n >= 0)
        if (PARAENTRY *e = pidx_entry(dst, static_cast<uint16_t>(out.size()), static_cast<uint16_t>(n)))
            e->length = static_cast<uint16_t>(e->length + delta);
    mem_swap_blocks(block, fresh);
    mem_h_free(fresh);
    mem_h_set_flags(block, static_cast<uint16_t>(mem_h_flags(block) | TB_CHANGED));
    if (delta)
        flow_shift_positions(block, para_end, delta);
    return true;
}

// One run of the loop: the page and frame being walked and what happened.
struct WALK {
    int16_t button;
    bool stop;
    bool changed;  // the chapter changed
    bool replaced; // the frame's text changed since it was last re-flowed
    int16_t page;  // the page shown
    NEARPTR frame; // the frame walked
};

WALK *g_walk; // the run in progress

// The frame walked is composed again with its new text and redrawn.
void reflow(WALK &w) {
    if (w.frame)
        view_redraw(w.page, w.frame, 2);
    w.replaced = false;
}

void select_match(MEMHANDLE block, size_t from, size_t to) {
    srch_select_match(g_walk ? g_walk->frame : 0, block, static_cast<uint16_t>(from),
                      static_cast<uint16_t>(to));
}

void invalidate_view() {
    if (srch_host.invalidate_view)
        srch_host.invalidate_view();
}

// The question at a match, asked over the repainted view.
int16_t ask(int16_t confirm) {
    invalidate_view();
    return srch_ask(confirm);
}

// The attribute state a paragraph starts from: its tag's font and style.
void state_of_tag(SRCHSTATE *s, MEMHANDLE block, int16_t n) {
    const TAGREC *t = tagrec_host(para_get_tag(block, n));
    srch_state_from_tag(s, t ? t->font_slot : 0, t ? t->style : 0);
}

bool is_footnote(const Bytes &t, size_t p) {
    return p + 4 <= t.size() && t[p] == TXT_ITEM && t[p + 3] == ITEM_FOOTREF;
}

// The end of the item at p (past its 27), or p + 1 when p holds no whole item.
size_t item_end(const Bytes &t, size_t p) {
    int32_t end = txt_item_end(t.data(), static_cast<uint16_t>(t.size()), static_cast<uint16_t>(p));
    return end > static_cast<int32_t>(p) ? static_cast<size_t>(end) : p + 1;
}

// What a finder looks for at a byte that is not a record or an item: the
// search text, or (attribute search) a matching record.
enum { FIND_TEXT, FIND_RECORD };

bool record_matches(const uint8_t *r) {
    uint16_t style = static_cast<uint16_t>(r[3] | (r[4] << 8));
    if (srch_spec.search_attrs && style != 0x7FFF &&
        (style & srch_spec.search_attrs) == srch_spec.search_attrs)
        return true;
    return srch_spec.search_font && r[1] != ATTR_AS_TAG && r[1] == srch_spec.search_font;
}

// The first match at or after `min` in t[from..to), footnote text entered
// when `enter`; *s follows the records up to the match and *item gets the
// footnote item holding the match (-1 outside footnotes).
long find_next(int what, SRCHSTATE *s, const Bytes &t, size_t from, size_t to, size_t min, long *item,
               bool enter) {
    to = std::min(to, t.size());
    for (size_t p = from; p < to;) {
        uint8_t c = t[p];
        if (c == TXT_ATTR && is_record(t.data(), t.size(), p)) {
            if (what == FIND_RECORD && p >= min && record_matches(t.data() + p))
                return static_cast<long>(p);
            apply_record(s, t.data() + p);
            p += ATTRREC_BYTES;
            continue;
        }
        if (c == TXT_ITEM) {
            size_t end = item_end(t, p);
            if (enter && end > p + 5 && end > min && is_footnote(t, p)) {
                SRCHSTATE inner = *s;
                long at = find_next(what, &inner, t, p + 4, end - 1, min, nullptr, false);
                if (at >= 0) {
                    *s = inner;
                    *item = static_cast<long>(p);
                    return at;
                }
            }
            p = end;
            continue;
        }
        if (what == FIND_TEXT && p >= min && srch_state_matches(s) &&
            srch_match_text(t.data(), t.size(), p) && p + srch_spec.search_len + srch_spec.skipped <= to) {
            size_t end = p + srch_spec.search_len + srch_spec.skipped;
            s->neighbours = 0;
            if (p >= ATTRREC_BYTES && is_record(t.data(), t.size(), p - ATTRREC_BYTES))
                s->neighbours |= 1;
            if (is_record(t.data(), t.size(), end))
                s->neighbours |= 2;
            if (item)
                *item = -1;
            return static_cast<long>(p);
        }
        p++;
    }
    return -1;
}

// The footnote frame's text block of the footnote whose reference is the
// item at `item` of block, and the offset of its text there; 0 when the
// page's footnote frame does not show it.
MEMHANDLE footnote_block(MEMHANDLE block, size_t item, uint16_t *text_start) {
    FRAMEREC *fn = frame_host(footnote_frame);
    if (!fn || !(chapter_flags & CHF_FOOTNOTES) || !page_has_frame(cur_page, footnote_frame))
        return 0;
    unsigned guard = 0;
    for (MEMHANDLE b = fn->text; b && guard < 4096; b = mem_h_next(b), guard++) {
        const FOOTLINK *l = foot_link_of(b);
        if (l && l->ref_block == block && l->ref_offset == item) {
            *text_start = static_cast<uint16_t>(item + 4 + l->done);
            return b;
        }
    }
    return 0;
}

// Shows a match: inside footnote text its place in the footnote frame when
// footnotes are shown, else the character after the footnote's reference.
void show_match(const Bytes &t, MEMHANDLE block, long item, size_t from, size_t to) {
    if (item < 0) {
        select_match(block, from, to);
        return;
    }
    uint16_t text_start = 0;
    MEMHANDLE fb = footnote_block(block, static_cast<size_t>(item), &text_start);
    if (fb && from >= text_start && to - text_start < mem_h_size(fb) && !frame_host(footnote_frame)->lines) {
        // The footnote frame's lines are composed for the showing.
        TSFLOW end{};
        ts_retypeset_frame(footnote_frame, &end);
    }
    int16_t x = 0;
    if (fb && from >= text_start && to - text_start < mem_h_size(fb) &&
        ed_line_at_offset(footnote_frame, fb, static_cast<uint16_t>(from - text_start), &x)) {
        srch_select_match(footnote_frame, fb, static_cast<uint16_t>(from - text_start),
                          static_cast<uint16_t>(to - text_start));
        return;
    }
    size_t end = item_end(t, static_cast<size_t>(item));
    select_match(block, end, std::min(end + 1, t.size()));
}

// Grows the footnote item's 16-bit length by delta; false when it cannot.
bool grow_item(Bytes &t, long item, long delta) {
    if (item < 0)
        return true;
    size_t i = static_cast<size_t>(item);
    long length = (t[i + 1] | (t[i + 2] << 8)) + delta;
    if (length < 0 || length > 0xFFFF)
        return false;
    t[i + 1] = static_cast<uint8_t>(length);
    t[i + 2] = static_cast<uint8_t>(length >> 8);
    return true;
}

struct PARA {
    MEMHANDLE block;
    int16_t n; // -1 for a block without index
    uint16_t from, to;
};

// Writes the paragraph's new bytes back; a block that cannot be stored stops
// the search.
void flush(WALK &w, const PARA &pa, const Bytes &text, uint16_t *len, size_t end, uint16_t *to) {
    if (store_block(pa.block, pa.n, text, *len, *to)) {
        *len = static_cast<uint16_t>(text.size());
        *to = static_cast<uint16_t>(end);
        w.changed = w.replaced = true;
        chp_mark_changed(w.frame);
        reflow(w);
    } else {
        w.stop = true;
    }
}

// Where the next scan begins: at p with the state of the match, or for a
// match inside footnote text at the paragraph's start with its tag's state.
void rescan(SRCHSTATE &s, const SRCHSTATE &base, size_t &scan, size_t p, long item, size_t from) {
    if (item >= 0) {
        s = base;
        scan = from;
    } else {
        scan = p;
    }
}

// Text (with attributes and font) in one paragraph: search or replace.
void walk_text(WALK &w, const PARA &pa) {
    const uint8_t *data = mem_h_addr(pa.block);
    uint16_t len = mem_h_size(pa.block), to = pa.to;
    if (!data || pa.from >= pa.to || pa.to > len)
        return;
    Bytes text(data, data + len);
    SRCHSTATE base;
    state_of_tag(&base, pa.block, pa.n);
    size_t end = to, p = pa.from, scan = pa.from;
    bool changed = false;
    Bytes replacement;
    if (w.button == SRCH_BTN_REPLACE)
        replacement = build_replacement(pa.block, pa.n);
    SRCHSTATE s = base;
    while (!w.stop) {
        // The scan goes on from the last match with its state; after a
        // match in footnote text it starts again from the paragraph's start.
        long item = -1;
        long at = find_next(FIND_TEXT, &s, text, scan, end, p, &item, true);
        if (at < 0)
            break;
        size_t span = srch_spec.search_len + srch_spec.skipped;
        int16_t answer = 6;
        if (w.button == SRCH_BTN_SEARCH || (srch_spec.options & SRCH_CONFIRM)) {
            if (changed) {
                flush(w, pa, text, &len, end, &to);
                changed = false;
                if (w.stop)
                    return;
            }
            show_match(text, pa.block, item, static_cast<size_t>(at), static_cast<size_t>(at) + span);
            answer = ask(w.button == SRCH_BTN_SEARCH ? 0 : 1);
        }
        if (answer == 2) {
            w.stop = true;
            break;
        }
        if (w.button == SRCH_BTN_SEARCH || answer == 7) {
            p = static_cast<size_t>(at) + span;
            rescan(s, base, scan, p, item, pa.from);
            continue;
        }
        Bytes before = text;
        size_t after = 0;
        if (srch_replace_bytes(text, static_cast<size_t>(at), s, replacement, 0xFFFF, &after) !=
                SRCH_REPL_OK ||
            !grow_item(text, item, static_cast<long>(text.size()) - static_cast<long>(before.size()))) {
            text = std::move(before);
            too_long();
            w.stop = true;
            break;
        }
        end = end + text.size() - before.size();
        p = after;
        rescan(s, base, scan, p, item, pa.from);
        changed = true;
    }
    if (changed)
        flush(w, pa, text, &len, end, &to);
}

// 1 when a set replace font and a set replace style are the tag's own.
bool replace_is_tag_default(const SRCHSTATE &s) {
    return (!srch_spec.replace_font || srch_spec.replace_font == s.tag_font) &&
           (!srch_spec.replace_attrs || srch_spec.replace_attrs == s.tag_style);
}

// Attributes or a font alone, without search text.
void walk_attrs(WALK &w, const PARA &pa) {
    const uint8_t *data = mem_h_addr(pa.block);
    uint16_t len = mem_h_size(pa.block), to = pa.to;
    if (!data || pa.from >= pa.to || pa.to > len)
        return;
    Bytes text(data, data + len);
    SRCHSTATE base;
    state_of_tag(&base, pa.block, pa.n);
    uint16_t start = 0, length = 0;
    para_range(pa.block, pa.n, &start, &length);
    if (w.button == SRCH_BTN_SEARCH && pa.from == start && srch_state_matches(&base)) {
        // The paragraph's own look matches: the whole of it is the match.
        select_match(pa.block, pa.from, pa.to);
        if (ask(0) == 2)
            w.stop = true;
        return;
    }
    for (size_t p = pa.from; !w.stop;) {
        SRCHSTATE s = base;
        long item = -1;
        long at = find_next(FIND_RECORD, &s, text, pa.from, to, p, &item, true);
        if (at < 0)
            break;
        size_t r = static_cast<size_t>(at);
        p = r + ATTRREC_BYTES;
        int16_t answer = 6;
        if (w.button == SRCH_BTN_SEARCH || (srch_spec.options & SRCH_CONFIRM)) {
            show_match(text, pa.block, item, r + ATTRREC_BYTES, std::min<size_t>(r + ATTRREC_BYTES + 1, to));
            answer = ask(w.button == SRCH_BTN_SEARCH ? 0 : 1);
        }
        if (answer == 2) {
            w.stop = true;
            break;
        }
        if (w.button == SRCH_BTN_SEARCH || answer == 7)
            continue;
        uint8_t *rec = text.data() + r;
        if (replace_is_tag_default(s)) {
            rec[1] = ATTR_AS_TAG;
            rec[3] = 0xFF;
            rec[4] = 0x7F;
            rec[5] = ATTR_AS_TAG;
        } else {
            if (srch_spec.replace_font)
                rec[1] = srch_spec.replace_font;
            if (srch_spec.replace_attrs) {
                rec[3] = static_cast<uint8_t>(srch_spec.replace_attrs);
                rec[4] = static_cast<uint8_t>(srch_spec.replace_attrs >> 8);
            }
        }
        flush(w, pa, text, &len, to, &to);
    }
}

uint8_t fold_always(uint8_t c) {
    return util_toupper(c);
}

bool same_name(const char *a, const char *b) {
    for (; *a && *b; a++, b++)
        if (fold_always(static_cast<uint8_t>(*a)) != fold_always(static_cast<uint8_t>(*b)))
            return false;
    return *a == *b;
}

// A tag match: paragraph mode, the paragraph selected, its start in view.
void select_paragraph(WALK &w, const PARA &pa) {
    if (srch_host.mode_now)
        srch_host.mode_now(EDITMODE_PARAGRAPH);
    FARPTR end = 0;
    if (frame_line_of_offset(0, w.frame, pa.block, static_cast<int16_t>(pa.from), &end))
        sel_add(0, EDITMODE_PARAGRAPH, 0, &g_model.sel_paras, pa.block, w.frame);
    srch_req.refresh = 1;
    srch_show_match(w.frame, pa.block, pa.from);
}

// Paragraph tags: the whole paragraph matches or not.
void walk_tag(WALK &w, const PARA &pa) {
    uint16_t tag = para_get_tag(pa.block, pa.n);
    const TAGREC *t = tagrec_host(tag);
    if (!t || !same_name(t->name, srch_spec.search_tag))
        return;
    int16_t answer = 6;
    if (w.button == SRCH_BTN_SEARCH || (srch_spec.options & SRCH_CONFIRM)) {
        select_paragraph(w, pa);
        answer = ask(w.button == SRCH_BTN_SEARCH ? 0 : 1);
    }
    if (answer == 2) {
        w.stop = true;
        return;
    }
    if (w.button == SRCH_BTN_SEARCH || answer == 7)
        return;
    NEARPTR to = ptag_find(srch_spec.replace_tag);
    if (!to || to == tag)
        return;
    para_set_tag(pa.block, pa.n, static_cast<uint16_t>(to));
    mem_h_set_flags(pa.block, static_cast<uint16_t>(mem_h_flags(pa.block) | TB_CHANGED));
    chp_mark_changed(w.frame);
    w.changed = w.replaced = true;
}

// 1 when `name` occurs in t[from..to), case folded.
bool contains(const Bytes &t, size_t from, size_t to, const char *name) {
    size_t n = strlen(name);
    for (size_t p = from; p + n <= to; p++) {
        size_t i = 0;
        while (i < n && fold_always(t[p + i]) == fold_always(static_cast<uint8_t>(name[i])))
            i++;
        if (i == n)
            return true;
    }
    return false;
}

// Special items of srch_spec.item_type, with the name they must contain.
void walk_items(WALK &w, const PARA &pa) {
    const uint8_t *data = mem_h_addr(pa.block);
    uint16_t len = mem_h_size(pa.block);
    if (!data || pa.from >= pa.to || pa.to > len)
        return;
    Bytes text(data, data + pa.to);
    uint8_t wanted = srch_spec.item_type;
    for (size_t p = pa.from; p < pa.to && !w.stop;) {
        if (text[p] == TXT_ATTR && is_record(text.data(), text.size(), p)) {
            p += ATTRREC_BYTES;
            continue;
        }
        if (text[p] != TXT_ITEM || p + 4 > text.size()) {
            p++;
            continue;
        }
        size_t end = item_end(text, p);
        uint8_t type = text[p + 3];
        if (srch_spec.item_type == 0 && wanted == 0 && (type == 1 || type == 3))
            wanted = type;
        bool match = false;
        if (type == wanted) {
            if (!srch_spec.item_name[0] || type == 2 || type == 6 || type == 8)
                match = true;
            else if (type != 5 && type < 11)
                match = contains(text, p + 4, end, srch_spec.item_name);
        }
        if (match) {
            select_match(pa.block, p, p);
            if (ask(0) == 2)
                w.stop = true;
        }
        p = end;
    }
}

// One paragraph (n -1 for a block without index) over bytes from..to.
void walk_para(WALK &w, MEMHANDLE block, int16_t n, uint16_t from, uint16_t to) {
    PARA pa{block, n, from, to};
    switch (srch_spec.kind) {
    case SRCH_KIND_TAGS:
        walk_tag(w, pa);
        break;
    case SRCH_KIND_ITEMS:
        walk_items(w, pa);
        break;
    default:
        if (srch_spec.search_text[0])
            walk_text(w, pa);
        else
            walk_attrs(w, pa);
        break;
    }
}

// The text of a frame on the page shown, paragraph by paragraph, from
// block and offset (the frame's own text start unless the walk begins at
// the cursor) to the frame's end.
void walk_frame(WALK &w, NEARPTR frame, MEMHANDLE block, uint16_t offset) {
    FRAMEATTR *a = frame_attr(frame);
    if (!a || !block)
        return;
    w.frame = frame;
    w.replaced = false;
    MEMHANDLE last = a->end_block;
    uint16_t end_offset = a->text_end;
    bool first = true;
    for (unsigned guard = 0; block && !w.stop && guard < (1u << 20); guard++) {
        if (block == last && offset == 0 && end_offset == 0)
            break;
        uint16_t start = 0, length = 0;
        bool indexed = para_range_at(block, offset, &start, &length) != 0;
        int16_t n = indexed ? para_index_at(block, offset) : -1;
        uint16_t size = mem_h_size(block);
        uint16_t from = first || !indexed ? offset : start;
        uint16_t to = indexed ? static_cast<uint16_t>(start + length) : block == last ? end_offset : size;
        first = false;
        if (from < to)
            walk_para(w, block, n, from, std::min(to, size));
        if (w.replaced)
            reflow(w);
        // A replacement composed the frame again: its end may have moved.
        a = frame_attr(frame);
        if (!a)
            return;
        last = a->end_block;
        end_offset = a->text_end;
        if (indexed) {
            para_range(block, n, &start, &length);
        } else {
            start = 0;
            length = mem_h_size(block);
        }
        uint32_t next = static_cast<uint32_t>(start) + length;
        offset = next < mem_h_size(block) ? static_cast<uint16_t>(next) : 0;
        if (offset == 0) {
            if (block == last)
                break;
            block = txt_next_block(block);
        }
    }
}

// Where the walk begins on the page it starts from: the cursor's frame and
// position in text mode, the paragraph selected alone in paragraph mode,
// else the page's first frame at its text start (*block 0).
NEARPTR start_frame(NEARPTR page, MEMHANDLE *block, uint16_t *offset) {
    *block = 0;
    *offset = 0;
    const TEXTSEL &t = g_model.text_sel;
    if (ed_mode == EDITMODE_TEXT && t.frame && t.block &&
        !(mem_h_flags(t.block) & (TB_LOCKED | TB_FOOTNOTE)) && page_has_frame(page, t.frame)) {
        *block = t.block;
        *offset = t.start;
        return t.frame;
    }
    if (ed_mode == EDITMODE_PARAGRAPH && g_model.sel_paras) {
        const SELENTRY *e =
            reinterpret_cast<const SELENTRY *>(near_host(g_model.sel_paras, sizeof(SELENTRY)));
        if (e && !e->next && e->object && page_has_frame(page, e->frame)) {
            uint16_t start = 0, length = 0;
            para_range(e->object, e->paragraph, &start, &length);
            *block = e->object;
            *offset = start;
            return e->frame;
        }
    }
    return page_first_frame(page);
}

// The text and caption frames of the page shown, from `frame` on along the
// page's frame list.
void walk_page(WALK &w, NEARPTR frame, MEMHANDLE block, uint16_t offset) {
    for (unsigned guard = 0; frame && !w.stop && guard < 4096; guard++) {
        FRAMEREC *f = frame_host(frame);
        if (!f)
            break;
        int kind = f->kind & FK_KIND_MASK;
        if (kind == FK_TEXT || kind == FK_CAPTION) {
            FRAMEATTR *a = frame_attr(frame);
            walk_frame(w, frame, block ? block : f->text, block ? offset : a ? a->text_start : 0);
        }
        block = 0;
        f = frame_host(frame);
        frame = f ? f->next : 0;
    }
}

int show_page(int16_t n) {
    if (srch_host.show_page)
        return srch_host.show_page(n);
    return view_redraw(n, 0, 1);
}

// Nothing to look for: text kind without text, attributes or font.
bool nothing_to_find() {
    return (srch_spec.kind == SRCH_KIND_TEXT || srch_spec.kind == 0) && !srch_spec.search_text[0] &&
           !srch_spec.search_attrs && !srch_spec.search_font;
}

} // namespace

long srch_find_text(SRCHSTATE *s, const uint8_t *text, size_t len, size_t from, size_t to) {
    Bytes t(text, text + len);
    return find_next(FIND_TEXT, s, t, from, to, from, nullptr, false);
}

int16_t (*srch_ask)(int16_t confirm) = ask_dialog;
SRCHHOST srch_host;
SRCHREQ srch_req;
int16_t srch_changed;
void (*srch_help_hold)(int16_t hold);
int16_t srch_quiet = 1;

void srch_run(int16_t button, int16_t from_start) {
    srch_quiet = 0;
    g_drv.search_running = 1;
    srch_req = SRCHREQ{};
    HCURSOR cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    // The tool windows stay out of the way of the questions.
    bool hidden[3] = {};
    if (button == SRCH_BTN_SEARCH || (srch_spec.options & SRCH_CONFIRM))
        for (int16_t i = 0; i < 3; i++)
            if (lmw_tool_window_shown(i)) {
                lmw_tool_window_toggle(i);
                hidden[i] = true;
            }
    int16_t start_page = static_cast<int16_t>(cur_page_no < 0 ? 0 : cur_page_no);
    srch_req.start_page = start_page;
    WALK w{button, false, false, false, start_page, 0};
    g_walk = &w;
    if (nothing_to_find())
        w.stop = true;
    for (int16_t n = from_start ? 0 : start_page; !w.stop && n >= 0 && n < INT16_MAX; n++) {
        if (!show_page(n))
            break;
        w.page = n;
        NEARPTR page = cur_page;
        MEMHANDLE block = 0;
        uint16_t offset = 0;
        NEARPTR frame =
            n == start_page && !from_start ? start_frame(page, &block, &offset) : page_first_frame(page);
        walk_page(w, frame, block, offset);
    }
    g_walk = nullptr;
    if (w.changed)
        srch_changed = 1;
    if (!w.stop) {
        sel_clear(0, 0);
        srch_req.back_to_start = 1;
        char text[80];
        if (LoadString(GetModuleHandle(nullptr), 4130, text, sizeof text) <= 0)
            snprintf(text, sizeof text, "[1][Search Complete][OK]");
        dlg_alert(1, text);
    }
    g_drv.search_running = 0;
    SetCursor(cursor);
    for (int16_t i = 0; i < 3; i++)
        if (hidden[i])
            lmw_tool_window_toggle(i);
    srch_quiet = 1;
}

void srch_select_match(NEARPTR frame, MEMHANDLE block, uint16_t start, uint16_t end) {
    if (ed_mode == EDITMODE_TEXT)
        ed_hide_cursor();
    if (srch_host.mode_now)
        srch_host.mode_now(EDITMODE_TEXT);
    g_model.text_sel = TEXTSEL{frame, block, start, block, end};
    ed_cursor_view.cached_line = 0;
    srch_req.refresh = 1;
    srch_show_match(frame, block, start);
    if (ed_mode == EDITMODE_TEXT)
        ed_show_cursor();
}

void srch_show_match(NEARPTR frame, MEMHANDLE block, uint16_t offset) {
    int16_t x = 0;
    FARPTR line = ed_line_at_offset(frame, block, offset, &x);
    if (!line)
        return;
    MDLRECT r{};
    ed_line_rect(line, &r);
    const int16_t *work = g_view.work;
    bool across = x < work[0] || x > work[0] + work[2] * 3 / 4;
    int32_t middle = static_cast<int32_t>(r.y) + r.h / 2;
    bool down = middle < work[1] || middle > work[1] + work[3] / 2;
    if (!across && !down)
        return;
    uint16_t vw = 0, vh = 0;
    ed_visible_extent(&vw, &vh);
    int32_t ox = g_view.origin_x, oy = g_view.origin_y;
    if (across)
        ox = static_cast<int32_t>(view_device_x_to_page(x)) - rnd_dist_x_back(work[2] / 5);
    if (down)
        oy = static_cast<int32_t>(view_device_y_to_page(r.y)) - rnd_dist_y_back(work[3] / 2);
    g_view.origin_x = static_cast<int16_t>(std::clamp<int32_t>(ox, 0, INT16_MAX));
    g_view.origin_y = static_cast<int16_t>(std::clamp<int32_t>(oy, 0, INT16_MAX));
    ed_clamp_origin(vw, vh);
    view_layout_work_area(1);
}
