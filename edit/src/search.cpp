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
#include "edit/edit.h"
#include "model/model.h"
#include "model/ptag.h"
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

long srch_find_text(SRCHSTATE *s, const uint8_t *text, size_t len, size_t from, size_t to) {
    to = std::min(to, len);
    for (size_t p = from; p < to;) {
        uint8_t c = text[p];
        if (c == TXT_ATTR) {
            if (is_record(text, len, p)) {
                apply_record(s, text + p);
                p += ATTRREC_BYTES;
            } else {
                p++;
            }
            continue;
        }
        if (c == TXT_ITEM) {
            int32_t end = txt_item_end(text, static_cast<uint16_t>(len), static_cast<uint16_t>(p));
            p = end > static_cast<int32_t>(p) ? static_cast<size_t>(end) : p + 1;
            continue;
        }
        if (srch_state_matches(s) && srch_match_text(text, len, p) &&
            p + srch_spec.search_len + srch_spec.skipped <= to) {
            size_t end = p + srch_spec.search_len + srch_spec.skipped;
            s->neighbours = 0;
            if (p >= ATTRREC_BYTES && is_record(text, len, p - ATTRREC_BYTES))
                s->neighbours |= 1;
            if (is_record(text, len, end))
                s->neighbours |= 2;
            return static_cast<long>(p);
        }
        p++;
    }
    return -1;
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

struct WALK {
    int16_t button;
    bool stop;
    bool changed;
};

void select_match(MEMHANDLE block, size_t from, size_t to) {
    g_model.text_sel.block = block;
    g_model.text_sel.start = static_cast<uint16_t>(from);
    g_model.text_sel.end_block = block;
    g_model.text_sel.end = static_cast<uint16_t>(to);
}

// One paragraph (n -1 for a block without index) over bytes from..to.
void walk_para(WALK &w, MEMHANDLE block, int16_t n, uint16_t from, uint16_t to) {
    const uint8_t *data = mem_h_addr(block);
    uint16_t len = mem_h_size(block);
    if (!data || from >= to || to > len)
        return;
    Bytes text(data, data + len);
    SRCHSTATE s;
    srch_state_from_tag(&s, 0, 0);
    size_t end = to, p = from;
    bool changed = false;
    Bytes replacement;
    if (w.button == SRCH_BTN_REPLACE)
        replacement = build_replacement(block, n);
    while (!w.stop) {
        long at = srch_find_text(&s, text.data(), text.size(), p, end);
        if (at < 0)
            break;
        size_t span = srch_spec.search_len + srch_spec.skipped;
        int16_t answer = 6;
        if (w.button == SRCH_BTN_SEARCH || (srch_spec.options & SRCH_CONFIRM)) {
            if (changed && store_block(block, n, text, len, to)) {
                to = static_cast<uint16_t>(end);
                len = static_cast<uint16_t>(text.size());
                changed = false;
            }
            select_match(block, static_cast<size_t>(at), static_cast<size_t>(at) + span);
            answer = srch_ask(w.button == SRCH_BTN_SEARCH ? 0 : 1);
        }
        if (answer == 2) {
            w.stop = true;
            break;
        }
        if (w.button == SRCH_BTN_SEARCH || answer == 7) {
            p = static_cast<size_t>(at) + span;
            continue;
        }
        size_t before = text.size(), after = 0;
        if (srch_replace_bytes(text, static_cast<size_t>(at), s, replacement, 0xFFFF, &after) !=
            SRCH_REPL_OK) {
            too_long();
            w.stop = true;
            break;
        }
        end = end + text.size() - before;
        p = after;
        changed = true;
    }
    if (changed && store_block(block, n, text, len, to))
        w.changed = true;
    else if (changed)
        w.stop = true;
}

void walk_block(WALK &w, MEMHANDLE block) {
    if (!para_is_indexed(block)) {
        walk_para(w, block, -1, 0, mem_h_size(block));
        return;
    }
    const PARAINDEX *ix = reinterpret_cast<const PARAINDEX *>(mem_h_addr(block));
    uint16_t count = ix ? ix->count : 0;
    for (uint16_t i = 0; i < count && !w.stop; i++) {
        uint16_t start, length;
        para_range(block, static_cast<int16_t>(i), &start, &length);
        walk_para(w, block, static_cast<int16_t>(i), start, static_cast<uint16_t>(start + length));
    }
}

} // namespace

int16_t (*srch_ask)(int16_t confirm) = ask_dialog;
int16_t srch_changed;
void (*srch_help_hold)(int16_t hold);
int16_t srch_quiet = 1;

void srch_run(int16_t button, int16_t from_start) {
    (void)from_start;
    srch_quiet = 0;
    g_drv.search_running = 1;
    HCURSOR cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    WALK w{button, false, false};
    if (!srch_spec.search_text[0])
        w.stop = true;
    for (NEARPTR e = chp_file_list; e && !w.stop;) {
        CHPFILE *f = chp_file_host(e);
        if (!f)
            break;
        NEARPTR next = f->next;
        if (f->kind == CHPK_TEXT)
            if (CHPFILEDESC *d = chp_file_desc(e)) {
                bool before = w.changed;
                w.changed = false;
                for (MEMHANDLE b = d->first_block; b && !w.stop; b = mem_h_next(b))
                    if (!(mem_h_flags(b) & TB_HIDDEN))
                        walk_block(w, b);
                if (w.changed)
                    f->flags |= CHPF_TEXT_CHANGED;
                w.changed = w.changed || before;
            }
        e = next;
    }
    g_drv.search_running = 0;
    srch_quiet = 1;
    SetCursor(cursor);
    if (w.changed)
        srch_changed = 1;
    if (!w.stop) {
        char text[80];
        if (LoadString(GetModuleHandle(nullptr), 4130, text, sizeof text) <= 0)
            snprintf(text, sizeof text, "[1][Search Complete][OK]");
        dlg_alert(1, text);
    }
}
