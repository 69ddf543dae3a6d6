// Keys in text mode: the key table over the keyboard ring, the typing
// buffer, inserting and deleting at the text cursor, splitting and joining
// paragraphs, the hyphen-code cycle, and cut, copy and paste of text through
// the text paste buffer. Every change is made whole or not at all: a block
// that cannot take an insertion, a split or a join is left as it was.
#include <cstring>
#include <vector>

#include "compose/driver.h"
#include "edit/edit.h"
#include "edit/frames.h"
#include "edit/textedit.h"
#include "edit/undo.h"
#include "foot/foot.h"
#include "model/page.h"
#include "model/paraindex.h"
#include "model/ptag.h"
#include "model/txtstream.h"
#include "shell/lmmsg.h"

// Set by the edits here and read twice: flush composes the lines before it carries out queued
// moves, and ed_key composes them at the end. ed_key clears it at the start of each run.
int16_t text_changed = 0;
// Passed to ed_retypeset_lines as it stands. It stays 0 for edits within one block, becomes 1 when
// blocks are split, joined, removed or added, and 2 after a Backspace that joined two paragraphs.
int16_t retypeset_from = 0;
int16_t commit_request = 0;
int16_t retypeset_request = 0;
int16_t eqn_changes = 0;
TEXTRANGE text_clip = {};
// Returns nonzero when it delivered a key; zero ends the reading loop of ed_key.
int16_t (*ed_key_source)(int16_t *key, int16_t *shift) = nullptr;

// While 0, ed_cut_copy_text leaves undo_code alone. Typing over a selection, Backspace and Del on
// a selection switch it off around their cut, so the cut does not replace the undo state already
// set. Each of them must set it back to 1.
int16_t clip_undo_on = 1;
int ed_fault_countdown = -1;

namespace {

// Upper limit on the steps of the loops over chains and pages, so that a chain linked into a ring
// still ends.
constexpr unsigned kGuard = 65536;

// Key words (scan code high, character low) and shift-state bits.
enum : uint16_t {
    // The keypad variants have the scan code of the plain key with the keypad character in the low
    // byte: 0x4B34 is scan code 0x4B with '4', 0x532E is 0x53 with '.'.
    KEYW_LEFT = 0x4B00,
    KEYW_PAD_LEFT = 0x4B34,
    KEYW_RIGHT = 0x4D00,
    KEYW_PAD_RIGHT = 0x4D36,
    KEYW_UP = 0x4800,
    KEYW_PAD_UP = 0x4838,
    KEYW_DOWN = 0x5000,
    KEYW_PAD_DOWN = 0x5032,
    KEYW_BACKSPACE = 0x0E08,
    KEYW_ENTER = 0x1C0D,
    KEYW_CTRL_ENTER = 0x1C0A,
    KEYW_CTRL_HYPHEN = 0x0C1F,
    KEYW_INS = 0x5200,
    KEYW_DEL = 0x5300,
    KEYW_PAD_DEL = 0x532E,
    KEYW_SPACE = 0x3920,
    KEYW_CTRL_LBRACKET = 0x1A1B,
    KEYW_CTRL_RBRACKET = 0x1B1D,
};
enum { SHIFT_KEYS = 0x03, CTRL_KEY = 0x04 };

// Attribute codes of Shift with the arrow keys.
enum { ATTR_SHIFT_LEFT = 15, ATTR_SHIFT_RIGHT = 16, ATTR_SHIFT_UP = 17, ATTR_SHIFT_DOWN = 18 };

constexpr int kBatch = 40;
constexpr int kTypingMax = 40;

// Typed codes that have not reached the block yet. At most one of this buffer and the queued moves
// is filled at a time: type_byte flushes waiting moves first and queue_move flushes waiting bytes
// first, which keeps the order of the keys.
struct TYPING {
    uint8_t bytes[kTypingMax];
    int count;
};
TYPING g_typing;

// A snapshot of the block's bytes, so later allocations and insertions do not disturb what the
// caller works from. A null or unreachable block gives an empty vector, which the joining and
// splitting code treats as a refusal.
std::vector<uint8_t> block_bytes(MEMHANDLE block) {
    std::vector<uint8_t> v;
    const uint8_t *p = block ? mem_h_addr(block) : nullptr;
    if (p)
        v.assign(p, p + mem_h_size(block));
    return v;
}

NEARPTR default_tag(void) {
    const TAGLIST &l = tag_lists[TAGLIST_BODY];
    return l.deflt ? l.deflt : l.first;
}

// Every allocation and insertion passes here: the fault switch of the tests
// makes the one it counts down to fail.
bool fault(void) {
    // A negative count is off. With 2, two calls pass, the third fails and the count drops to -1,
    // so exactly one call fails and the switch is off again.
    if (ed_fault_countdown < 0)
        return false;
    return ed_fault_countdown-- == 0;
}

int insert(MEMHANDLE h, uint16_t offset, const uint8_t *bytes, uint16_t n) {
    return !fault() && mem_h_insert(h, offset, bytes, n);
}

// A new unlinked block of the tag holding the bytes; 0 when none.
MEMHANDLE new_block(uint16_t tag, const uint8_t *bytes, uint16_t n, uint16_t flags) {
    if (fault())
        return 0;
    // A block is at least one byte long, even when no bytes are given.
    MEMHANDLE h = mem_h_alloc(tag, n ? n : 1);
    if (!h)
        return 0;
    if (n) {
        uint8_t *p = mem_lock(h, 1);
        if (!p) {
            mem_h_free(h);
            return 0;
        }
        memcpy(p, bytes, n);
        mem_lock(h, 0);
    }
    mem_h_set_type(h, tag);
    // TB_CHANGED is set here in every case, also when the caller masked it out of the flags it
    // passes.
    mem_h_set_flags(h, (uint16_t)(flags | TB_CHANGED));
    mem_h_set_next(h, 0);
    mem_h_set_prev(h, 0);
    return h;
}

// Where the pages, their frames and the text files name a block that goes,
// they name the block that took its text, at the offset it moved to.
void retarget_block(MEMHANDLE gone, MEMHANDLE now, uint16_t shift) {
    auto fix = [&](uint16_t &block, uint16_t *offset) {
        if (block != gone)
            return;
        block = now;
        if (offset)
            *offset = (uint16_t)(*offset + shift);
    };
    auto fix_frame = [&](NEARPTR fr) {
        if (FRAMEREC *f = frame_host(fr)) {
            uint16_t t = f->text;
            fix(t, nullptr);
            f->text = t;
        }
        if (FRAMEATTR *a = frame_attr(fr)) {
            uint16_t e = a->end_block;
            fix(e, nullptr);
            a->end_block = e;
        }
    };
    unsigned guard = 0;
    for (NEARPTR p = page_list; p && guard < kGuard; guard++) {
        PAGEREC *pr = page_host(p);
        if (!pr)
            break;
        fix_frame(pr->page_frame);
        unsigned g2 = 0;
        for (NEARPTR fr = pr->frames; fr && g2 < 4096; g2++) {
            fix_frame(fr);
            FRAMEREC *f = frame_host(fr);
            fr = f ? f->next : 0;
        }
        if (PAGEDATA *d = page_data(p)) {
            uint16_t sb = d->start_block, so = d->start_offset, eb = d->end_block, eo = d->end_offset;
            uint16_t cb = d->carry_block;
            fix(sb, &so);
            fix(eb, &eo);
            fix(cb, nullptr);
            d->start_block = sb;
            d->start_offset = so;
            d->end_block = eb;
            d->end_offset = eo;
            d->carry_block = cb;
        }
        p = pr->next;
    }
}

// Takes a block out of its chain and frees it.
void unlink_free(MEMHANDLE b) {
    MEMHANDLE prev = mem_h_prev(b), next = mem_h_next(b);
    if (prev)
        mem_h_set_next(prev, next);
    if (next)
        mem_h_set_prev(next, prev);
    mem_h_free(b);
}

// For chains that no page names, such as copies for the paste buffer. The next handle is read
// before the block is freed.
void free_chain(MEMHANDLE first) {
    for (unsigned guard = 0; first && guard < kGuard; guard++) {
        MEMHANDLE next = mem_h_next(first);
        mem_h_free(first);
        first = next;
    }
}

void mark_changed(MEMHANDLE b) {
    mem_h_set_flags(b, (uint16_t)(mem_h_flags(b) | TB_CHANGED));
}

// A plain block can be split, joined and given whole paragraphs. Indexed blocks, which belong to
// tables, and blocks with TB_TABLE_A cannot, and each caller has its own way round them.
bool is_plain(MEMHANDLE b) {
    return !para_is_indexed(b) && !(mem_h_flags(b) & TB_TABLE_A);
}

void type_byte(uint8_t c);

// Backspaces typed one after another, not yet carried out.
int pending_backspaces = 0;
int backspaces_at_once(int n);

// Carries out the pending Backspaces: those inside a paragraph in one
// deletion, any other one by itself.
void run_backspaces(void) {
    int n = pending_backspaces;
    // Cleared before the work starts, so a flush during it does not carry out the same Backspaces
    // again.
    pending_backspaces = 0;
    for (unsigned guard = 0; n > 0 && guard < kGuard; guard++) {
        int k = backspaces_at_once(n);
        if (k <= 0) {
            ed_backspace();
            k = 1;
        }
        n -= k;
    }
}

// Carries out the pending Backspaces, inserts the typing buffer, then
// carries out the queued moves.
void flush(void) {
    if (pending_backspaces)
        run_backspaces();
    if (g_typing.count) {
        int n = g_typing.count;
        // The count is cleared before the insertion: when the insertion is refused the typed bytes
        // are dropped, not tried again at the next flush.
        g_typing.count = 0;
        ed_insert_typed(g_typing.bytes, n);
    }
    if (ed_cursor_view.move_chars || ed_cursor_view.move_lines) {
        // Moves follow the composed lines: an edit earlier in the batch is
        // composed first.
        if (text_changed && g_model.text_sel.frame)
            ed_retypeset_lines(g_model.text_sel.frame, retypeset_from);
        ed_apply_pending_moves();
    }
}

void type_byte(uint8_t c) {
    // flush inserts typed bytes before it moves the cursor. A byte added while moves wait would
    // therefore land at the place the cursor is about to leave.
    if (ed_cursor_view.move_chars || ed_cursor_view.move_lines)
        flush();
    if (g_typing.count >= kTypingMax)
        flush();
    g_typing.bytes[g_typing.count++] = c;
}

bool is_hyphen_code(int c) {
    return c == TXT_DHYPHEN || c == 2 || c == 4 || c == 6;
}

// Ctrl+hyphen: the hyphen code at the cursor turns into the next of the
// cycle 22, 2, 4, 6 (the cursor stays in front of it); elsewhere a 22 is
// typed.
void hyphen_cycle(void) {
    // Bytes still in the typing buffer must be in the block before the code at the cursor is
    // looked up.
    flush();
    const TEXTSEL &s = g_model.text_sel;
    // -1 when there is no text cursor or something is selected; that is no hyphen code, so a 22 is
    // typed.
    int c = s.frame && ed_sel_empty() ? ed_code_at(s.block, s.start) : -1;
    if (is_hyphen_code(c)) {
        uint8_t next = c == TXT_DHYPHEN ? 2 : c == 2 ? 4 : c == 4 ? 6 : TXT_DHYPHEN;
        // With a 4 at the cursor, the 4 is deleted and a 6 inserted, which leaves the cursor
        // behind the 6. The move of -1 brings it back in front, so the next Ctrl+hyphen finds the
        // 6 and turns it into 22.
        if (ed_delete_char()) {
            type_byte(next);
            flush();
            ed_cursor_view.move_chars = -1;
            flush();
        }
        return;
    }
    type_byte(TXT_DHYPHEN);
}

// The typed code of a key of the table, or -1.
int table_code(uint16_t key, int16_t shift) {
    bool shifted = (shift & SHIFT_KEYS) != 0, ctrl = (shift & CTRL_KEY) != 0;
    // The whole key word is compared, so a key can have a code here although its character byte
    // would be refused below, as 0x0300 has with character 0.
    switch (key) {
    case KEYW_CTRL_ENTER:
        return TXT_LINE_BREAK;
    case KEYW_SPACE:
        return ctrl ? 21 : 32;
    case KEYW_CTRL_LBRACKET:
        return shifted ? 169 : 196;
    case KEYW_CTRL_RBRACKET:
        return shifted ? 170 : 197;
    case 0x1414:
        return 20;
    case 0x2106:
        return 19;
    case 0x310E:
        return 18;
    case 0x320D:
        return 17;
    case 0x2E03:
        return 189;
    case 0x1312:
        return 190;
    case 0x0300:
        return 191;
    default:
        break;
    }
    // Any other key gives its character byte if that is a tab, 17 to 21 or 32 to 223. 0x1E61 gives
    // 97, the letter a; 0x011B gives 27, which is outside the ranges, and so -1.
    int c = key & 0xFF;
    if (c == TXT_TAB || (c >= 17 && c <= 21) || (c >= 32 && c <= 223))
        return c;
    return -1;
}

struct KEYSTATE {
    int attr;   // attribute code chosen by Shift and an arrow (0: none)
    bool moved; // a move or a deletion: the menus follow the cursor
};

void queue_move(int chars, int lines) {
    if (g_typing.count)
        flush();
    // Moves add up until the next flush: two Rights and one Left leave a single move of one
    // character.
    ed_cursor_view.move_chars = (int16_t)(ed_cursor_view.move_chars + chars);
    ed_cursor_view.move_lines = (int16_t)(ed_cursor_view.move_lines + lines);
}

// Acts on one key of the table.
void act_on_key(uint16_t key, int16_t shift, KEYSTATE &ks) {
    if (pending_backspaces && key != KEYW_BACKSPACE)
        run_backspaces();
    bool shifted = (shift & SHIFT_KEYS) != 0;
    switch (key) {
    case KEYW_LEFT:
    case KEYW_PAD_LEFT:
        // The attribute is only noted here and applied by ed_key once all keys are read. Of
        // several such keys in one run the last one counts.
        if (shifted)
            ks.attr = ATTR_SHIFT_LEFT;
        else
            queue_move(-1, 0);
        ks.moved = true;
        return;
    case KEYW_RIGHT:
    case KEYW_PAD_RIGHT:
        if (shifted)
            ks.attr = ATTR_SHIFT_RIGHT;
        else
            queue_move(1, 0);
        ks.moved = true;
        return;
    case KEYW_UP:
    case KEYW_PAD_UP:
        if (shifted)
            ks.attr = ATTR_SHIFT_UP;
        else
            queue_move(0, -1);
        ks.moved = true;
        return;
    case KEYW_DOWN:
    case KEYW_PAD_DOWN:
        if (shifted)
            ks.attr = ATTR_SHIFT_DOWN;
        else
            queue_move(0, 1);
        ks.moved = true;
        return;
    case KEYW_BACKSPACE:
        // A byte still in the typing buffer is taken back there, before the block ever sees it.
        // Only with an empty buffer does the Backspace wait for run_backspaces, after any queued
        // moves have brought the cursor to its place.
        if (g_typing.count) {
            g_typing.count--;
        } else {
            if (ed_cursor_view.move_chars || ed_cursor_view.move_lines)
                flush();
            pending_backspaces++;
            ks.moved = true;
        }
        return;
    case KEYW_ENTER:
        // The typed bytes go in and the cursor moves first, so the paragraph is split where the
        // user sees the cursor.
        flush();
        ed_split_para();
        return;
    case KEYW_CTRL_HYPHEN:
        hyphen_cycle();
        return;
    case KEYW_INS:
        flush();
        ed_paste_text();
        return;
    case KEYW_DEL:
        flush();
        // With Shift the selection is copied. Without it, a single character is deleted and the
        // clipboard keeps its contents, while a selection is cut and so replaces them.
        if (shifted) {
            ed_cut_copy_text(0);
        } else if (ed_sel_empty()) {
            ed_delete_char();
        } else {
            clip_undo_on = 0;
            ed_cut_copy_text(1);
            clip_undo_on = 1;
        }
        ks.moved = true;
        return;
    case KEYW_PAD_DEL:
        flush();
        ed_cut_copy_text(0);
        return;
    default:
        break;
    }
    int c = table_code(key, shift);
    if (c >= 0)
        type_byte((uint8_t)c);
}

// The footnote frame of the current page, when it holds the edited text.
bool is_footnote_frame(NEARPTR frame) {
    return frame && footnote_frame == frame;
}

} // namespace

// ---- The keystroke handler ----

void ed_key(void) {
    commit_request = 0;
    text_changed = 0;
    retypeset_from = 0;
    g_typing.count = 0;
    ed_cursor_view.move_chars = ed_cursor_view.move_lines = 0;
    KEYSTATE ks{0, false};
    TEXTSEL &s = g_model.text_sel;
    // A requested composition reads no keys: the text is marked changed and goes straight to
    // composing below.
    if (retypeset_request) {
        retypeset_request = 0;
        text_changed = 1;
    } else {
        ed_hide_cursor();
        ed_edit_before =
            EDITBEFORE{s.frame ? s.block : (MEMHANDLE)0, s.frame ? mem_h_size(s.block) : (uint16_t)0};
        // The first keystroke of a run of typing keeps the text for undo;
        // when it cannot be kept there is nothing to undo.
        if (s.frame && !(mem_h_flags(s.block) & TB_LOCKED) && undo_code != UNDO_TEXT_TYPING)
            undo_code = undo_save_text(&s) ? UNDO_TEXT_TYPING : 0;
        if (!ed_key_source)
            return;
        int16_t key = 0, shift = 0;
        for (unsigned guard = 0; guard < kGuard && !commit_request; guard++) {
            int taken = 0;
            // Keys are read in batches of 40. A batch that comes up short means the source has run
            // dry, which ends the outer loop; a commit request ends both.
            while (taken < kBatch && !commit_request && ed_key_source(&key, &shift)) {
                taken++;
                // Only Backspaces typed one after another wait together.
                if (pending_backspaces && (uint16_t)key != KEYW_BACKSPACE)
                    run_backspaces();
                // The view gets each key first. A key it takes never reaches the text, and without
                // a text cursor the remaining keys are read and dropped.
                if (ed_view_key((uint16_t)key, shift, 1))
                    continue;
                if (!s.frame)
                    continue;
                act_on_key((uint16_t)key, shift, ks);
            }
            if (taken < kBatch)
                break;
        }
        // Bytes, Backspaces and moves may still wait when the keys run out. They must be in the
        // text before an attribute is applied or the edit is committed.
        flush();
        if (ks.attr) {
            text_changed = 1;
            ed_apply_char_attr((int16_t)ks.attr, nullptr);
        } else if (commit_request) {
            txt_commit_edit(1);
        }
    }
    if (text_changed && s.frame) {
        NEARPTR frame = s.frame;
        chp_mark_changed(frame);
        if (ed_equation_editing)
            eqn_changes++;
        bool footnotes = is_footnote_frame(frame);
        int partial = ed_retypeset_lines(frame, retypeset_from);
        if (footnotes && !partial)
            view_redraw(cur_page_no, frame, 2);
    }
    ed_show_cursor();
    if (ks.moved)
        ed_cursor_state_update(0);
    mem_kept_clear();
}

// ---- Inserting and deleting ----

int ed_insert_typed(const uint8_t *buffer, int n) {
    TEXTSEL &s = g_model.text_sel;
    // A nonzero result of ed_text_editable refuses the edit; each editing method here tests it
    // that way.
    if (!s.frame || n <= 0 || ed_text_editable())
        return 0;
    // Typed text replaces a selection by way of a cut, so the replaced text lands on the
    // clipboard. If the cut fails nothing is inserted.
    if (!ed_sel_empty()) {
        clip_undo_on = 0;
        int cut = ed_cut_copy_text(1);
        clip_undo_on = 1;
        if (!cut)
            return 0;
    }
    if (!insert(s.block, s.start, buffer, (uint16_t)n)) {
        alert_msg(1, MSG_NO_MEMORY);
        return 0;
    }
    mark_changed(s.block);
    s.start = (uint16_t)(s.start + n);
    s.end_block = s.block;
    s.end = s.start;
    text_changed = 1;
    ed_cursor_view.scroll_request = 1;
    return 1;
}

int ed_delete_char(void) {
    TEXTSEL &s = g_model.text_sel;
    if (!s.frame || s.block != s.end_block || ed_text_editable())
        return 0;
    // An empty selection is widened to the unit right of the cursor, at least one byte. In a block
    // of 10 bytes with the cursor at 9, on the end code, the selection becomes 9 to 10 and
    // ed_delete_range joins the next paragraph.
    if (ed_sel_empty()) {
        uint16_t next = ed_step_right(s.block, s.start);
        if (next <= s.start)
            next = (uint16_t)(s.start + 1);
        if (next > mem_h_size(s.block))
            return 0;
        s.end = next;
    }
    return ed_delete_selection();
}

int ed_delete_selection(void) {
    TEXTSEL &s = g_model.text_sel;
    if (!s.frame || s.block != s.end_block)
        return 0;
    // The ends may come in either order within the block; the cursor is left at the lower one.
    uint16_t from = s.start, to = s.end;
    if (from > to)
        std::swap(from, to);
    MEMHANDLE block = s.block;
    int done = ed_delete_range(block, from, to);
    s.start = s.end = from;
    s.end_block = s.block;
    FRAMEREC *f = frame_host(s.frame);
    FRAMEATTR *a = frame_attr(s.frame);
    // The frame's text may not start behind the cursor: when a deletion in the frame's first block
    // reaches in front of text_start, text_start follows it down.
    if (f && a && s.block == f->text && s.start < a->text_start)
        a->text_start = s.start;
    text_changed = 1;
    return done;
}

// The range is counted from the start of block and may run past its end code into the blocks that
// follow. Each pass either deletes the rest of the range within one paragraph or removes one end
// code by a join and goes round again.
int ed_delete_range(MEMHANDLE block, uint16_t from, uint16_t to) {
    for (unsigned guard = 0; from < to && guard < 4096; guard++) {
        uint16_t start = 0, end = 0;
        if (!ed_para_bounds(block, from, &start, &end))
            return 0;
        if (to <= end) {
            if (!mem_h_delete(block, from, (uint16_t)(to - from)))
                return 0;
            mark_changed(block);
            break;
        }
        // The range takes the paragraph's end code: the next block joins.
        undo_code = 0;
        MEMHANDLE next = txt_next_block(block);
        // ed_join_blocks moves the cursor to the seam. The old selection is put back because
        // ed_delete_selection sets the cursor itself when the range is gone.
        TEXTSEL keep = g_model.text_sel;
        // When the range starts at the paragraph's first byte nothing of that paragraph is left,
        // so the joined one takes the tag of the second.
        bool joined = is_plain(block) && next && ed_join_blocks(block, next, from == start);
        g_model.text_sel = keep;
        // Joined, the first block's end code went; otherwise (a table cell,
        // the chain's end, a refused join) the end code stays.
        to = joined ? (uint16_t)(to - 1) : end;
    }
    return 1;
}

// Returns 1 with the text of both in first, second freed and the cursor at the seam. Callers must
// not use second after that. On 0 both blocks are unchanged.
int ed_join_blocks(MEMHANDLE first, MEMHANDLE second, int take_tag) {
    if (!first || !second || (mem_h_flags(second) & TB_LOCKED))
        return 0;
    if (!is_plain(first))
        return 0;
    std::vector<uint8_t> a = block_bytes(first), b = block_bytes(second);
    if (a.empty() || b.empty())
        return 0;
    bool first_empty = a.size() == 1 && a[0] == TXT_PARA_END;
    // The seam is at the end code of first, which stays as the end of the joined paragraph. With 5
    // bytes in first and 7 in second, the 6 text bytes of second go in at offset 4 and the block
    // has 11 bytes.
    uint16_t join_at = (uint16_t)(a.size() - 1);
    if (!is_plain(second)) {
        if (!first_empty) {
            alert_msg(1, MSG_JOIN_REFUSED);
            return 0;
        }
        // The empty paragraph takes over the table block whole.
        mem_swap_blocks(first, second);
        mem_h_set_type(first, mem_h_type(second));
        mem_h_set_flags(first, (uint16_t)(mem_h_flags(second) | TB_CHANGED));
        retarget_block(second, first, 0);
        unlink_free(second);
        join_at = 0;
    } else {
        uint16_t n = (uint16_t)(b.size() - (b.back() == TXT_PARA_END ? 1 : 0));
        // Offsets and sizes are 16 bits wide, so the joined block is held to 65520 bytes. The
        // insertion comes before any change of tag, flags or links, so a failure has nothing to
        // undo.
        if (a.size() + n > 0xFFF0u || !insert(first, join_at, b.data(), n)) {
            alert_msg(1, MSG_NO_MEMORY);
            return 0; // both blocks stay as they were
        }
        if (take_tag || first_empty)
            mem_h_set_type(first, mem_h_type(second));
        // The footnote references and anchors came along with the text, so the block must carry
        // the flags for them too.
        uint16_t carried = (uint16_t)(mem_h_flags(second) & (TB_FOOTREFS | TB_ANCHORS));
        mem_h_set_flags(first, (uint16_t)(mem_h_flags(first) | carried | TB_CHANGED));
        retarget_block(second, first, join_at);
        unlink_free(second);
    }
    TEXTSEL &s = g_model.text_sel;
    s.block = s.end_block = first;
    s.start = s.end = join_at;
    text_changed = 1;
    retypeset_from = 1;
    return 1;
}

int ed_backspace(void) {
    TEXTSEL &s = g_model.text_sel;
    if (!s.frame || ed_text_editable())
        return 0;
    if (!ed_sel_empty()) {
        clip_undo_on = 0;
        int cut = ed_cut_copy_text(1);
        clip_undo_on = 1;
        return cut;
    }
    FRAMEREC *f = frame_host(s.frame);
    FRAMEATTR *a = frame_attr(s.frame);
    // At the frame's text start a Backspace does nothing, even when the block has text before that
    // point.
    if (f && a && s.block == f->text && s.start <= a->text_start)
        return 0;
    uint16_t start = 0, end = 0, back = 0;
    if (!ed_para_bounds_left(s.block, s.start, &start, &end, &back))
        return 0;
    // The cursor stands behind the paragraph's first byte and no further than its end code, so the
    // unit from back to the cursor goes without any join.
    if (s.start > start && s.start <= end) {
        // The unit before the cursor, inside its paragraph, goes.
        uint16_t to = s.start;
        int done = 1;
        if (back < to) {
            done = mem_h_delete(s.block, back, (uint16_t)(to - back)) ? 1 : 0;
            if (done)
                mark_changed(s.block);
        }
        s.start = s.end = back;
        s.end_block = s.block;
        f = frame_host(s.frame);
        a = frame_attr(s.frame);
        if (f && a && s.block == f->text && s.start < a->text_start)
            a->text_start = s.start;
        text_changed = 1;
        return done;
    }
    if (s.start > start) {
        back = ed_step_left(s.block, s.start);
        s.end = s.start;
        s.start = back;
        return ed_delete_selection();
    }
    // The cursor is at the paragraph's start. Only a plain block joins the one before it; the
    // start of a table cell refuses.
    MEMHANDLE prev = txt_prev_block(s.block);
    if (!prev || !is_plain(s.block))
        return 0;
    // The earlier paragraph keeps its tag unless it is empty, in which case it takes the tag of
    // the one joined to it.
    int joined = ed_join_blocks(prev, s.block, 0);
    if (joined) {
        retypeset_from = 2;
        undo_code = 0;
    }
    return joined;
}

namespace {

// n Backspaces inside the cursor's paragraph as one deletion of what they
// take; how many of them that carried out (0: the first goes by itself).
int backspaces_at_once(int n) {
    TEXTSEL &s = g_model.text_sel;
    // A single Backspace is left to ed_backspace, which also handles selections and joins.
    if (n < 2 || !s.frame || !ed_sel_empty() || ed_text_editable())
        return 0;
    FRAMEREC *f = frame_host(s.frame);
    FRAMEATTR *a = frame_attr(s.frame);
    // The walk to the left may not pass the frame's text start when the cursor is in the frame's
    // first block; -1 means there is no such stop.
    int32_t stop = f && a && s.block == f->text ? (int32_t)a->text_start : -1;
    uint16_t to = s.start;
    int steps = 0;
    if (!ed_steps_left(s.block, s.start, n, stop, &to, &steps) || steps <= 0)
        return 0;
    if (to < s.start) {
        if (!mem_h_delete(s.block, to, (uint16_t)(s.start - to)))
            return 0;
        mark_changed(s.block);
        s.start = s.end = to;
        s.end_block = s.block;
        f = frame_host(s.frame);
        a = frame_attr(s.frame);
        if (f && a && s.block == f->text && s.start < a->text_start)
            a->text_start = s.start;
        text_changed = 1;
    }
    // The result counts Backspaces and not bytes, since one step can take a unit of several bytes.
    return steps;
}

} // namespace

int ed_split_para(void) {
    TEXTSEL &s = g_model.text_sel;
    if (!s.frame || ed_text_editable())
        return 0;
    if (!ed_sel_empty())
        return 0;
    int split = 0;
    // The cursor's block is its own tag source, so both halves keep its tag.
    MEMHANDLE b = ed_split_block(s.block, s.start, s.block, &split);
    if (!split || !b)
        return 0;
    // After a split the cursor is at the start of the second half; after Enter in a table it is in
    // the new empty paragraph.
    s.block = s.end_block = b;
    s.start = s.end = 0;
    retypeset_from = 1;
    text_changed = 1;
    undo_code = 0;
    return 1;
}

MEMHANDLE ed_split_block(MEMHANDLE block, uint16_t offset, MEMHANDLE tag_source, int *out_split) {
    *out_split = 0;
    if (!block)
        return 0;
    if (para_is_indexed(block)) {
        // Enter in a table: an empty paragraph before or after it.
        int answer = alert_msg(1, MSG_ENTER_IN_TABLE);
        // Answer 3 gives up. Answer 1 places the paragraph before the table if a block precedes
        // it; otherwise it goes after the table's last block.
        if (answer == 3)
            return 0;
        const uint8_t end = TXT_PARA_END;
        MEMHANDLE e = new_block(default_tag(), &end, 1, 0);
        if (!e) {
            alert_msg(1, MSG_NO_MEMORY);
            return 0;
        }
        // An indexed block begins with its PARAINDEX. The pointer is taken only after new_block,
        // so no allocation comes between taking and reading it.
        PARAINDEX *pi = reinterpret_cast<PARAINDEX *>(mem_h_addr(block));
        MEMHANDLE main_block = pi ? pi->table_rec : 0, last = pi ? pi->table_end : 0;
        MEMHANDLE before = main_block ? mem_h_prev(main_block) : 0;
        if (answer == 1 && before)
            mem_h_link_after(before, e);
        else
            mem_h_link_after(last ? last : block, e);
        *out_split = 1;
        return e;
    }
    if (mem_h_flags(block) & TB_TABLE_A)
        return 0;
    std::vector<uint8_t> t = block_bytes(block);
    // The offset may be that of the end code, which makes the second paragraph empty, but not lie
    // behind it.
    if (t.empty() || offset >= t.size())
        return 0;
    // The copy holds the text from offset on; the first keeps the rest.
    MEMHANDLE copy = new_block(mem_h_type(block), t.data() + offset, (uint16_t)(t.size() - offset),
                               (uint16_t)(mem_h_flags(block) & ~TB_CHANGED));
    if (!copy) {
        alert_msg(1, MSG_NO_MEMORY);
        return 0;
    }
    mem_h_link_after(block, copy);
    // With another block as tag source the first half takes its tag and flags, while the second
    // half keeps those of the split block.
    if (tag_source && tag_source != block) {
        mem_h_set_type(block, mem_h_type(tag_source));
        mem_h_set_flags(block, mem_h_flags(tag_source));
    }
    // The end code stays behind. Split at 4, a block of 10 bytes gives its bytes 4 to 9 to the
    // copy and loses the 5 bytes 4 to 8, which leaves 4 bytes of text and the end code.
    mem_h_delete(block, offset, (uint16_t)(t.size() - 1 - offset));
    mark_changed(block);
    *out_split = 1;
    return copy;
}

// ---- Cut, copy and paste ----

void ed_free_paste_buffer(void) {
    // The blocks are freed only when held is set, that is when the range owns its copies.
    if (text_clip.held)
        free_chain(text_clip.first);
    text_clip = TEXTRANGE{};
}

// Returns the last block of the copy, or 0 with an empty destination and nothing left allocated.
// Blocks are copied whole and the offsets kept, so the first copy also holds the text before
// start. Source's first must come before its last, as the chain is walked forward only.
MEMHANDLE ed_copy_range(const TEXTRANGE *source, TEXTRANGE *destination) {
    *destination = TEXTRANGE{};
    if (!source->first || !source->last)
        return 0;
    if (source->first == source->last && para_is_indexed(source->first)) {
        // One table cell: its paragraph as a block of its own.
        uint16_t start = 0, end = 0;
        if (!ed_para_bounds(source->first, source->start, &start, &end))
            return 0;
        std::vector<uint8_t> t = block_bytes(source->first);
        MEMHANDLE c = new_block(default_tag(), t.data() + start, (uint16_t)(end + 1 - start), 0);
        if (!c)
            return 0;
        // Offsets are counted from the cell's first byte. For a cell from 40 to its end code at 49
        // the copy has 10 bytes, and a selection of 43 to 46 becomes 3 to 6; an end beyond the
        // cell is cut back to 10.
        uint16_t s = (uint16_t)(source->start - start);
        uint16_t e = (uint16_t)((source->end > end + 1u ? end + 1u : source->end) - start);
        *destination = TEXTRANGE{1, c, s, c, e};
        return c;
    }
    MEMHANDLE first = 0, prev = 0;
    MEMHANDLE b = source->first;
    for (unsigned guard = 0; b && guard < kGuard; guard++) {
        std::vector<uint8_t> t = block_bytes(b);
        // The copies are made without TB_LOCKED, so a lock on the source does not pass to them.
        MEMHANDLE c = new_block(mem_h_type(b), t.data(), (uint16_t)t.size(),
                                (uint16_t)(mem_h_flags(b) & ~(TB_CHANGED | TB_LOCKED)));
        if (!c) {
            free_chain(first);
            return 0;
        }
        if (prev)
            mem_h_link_after(prev, c);
        else
            first = c;
        prev = c;
        if (b == source->last)
            break;
        b = txt_next_block(b);
    }
    // The chain ended before last was reached, so the partial copy is thrown away.
    if (!prev || b != source->last) {
        free_chain(first);
        return 0;
    }
    *destination = TEXTRANGE{1, first, source->start, prev, source->end};
    return prev;
}

// Returns 1 only after a cut. A copy returns 0 even when it succeeds, so the result cannot tell a
// copy from a failure. Every early exit puts the selection back as it was.
int ed_cut_copy_text(int cut) {
    TEXTSEL &s = g_model.text_sel;
    if (!s.frame) {
        alert_msg(1, MSG_CUT_NO_CURSOR);
        return 0;
    }
    TEXTSEL before = s;
    if (ed_sel_empty()) {
        if (mem_h_flags(s.block) & TB_LOCKED) {
            ed_cursor_state_update(1);
            return 0;
        }
        uint16_t next = ed_step_right(s.block, s.start);
        if (next <= s.start)
            next = (uint16_t)(s.start + 1);
        // With nothing selected, a cut takes the unit right of the cursor whatever its length,
        // while a copy refuses units of less than 3 bytes.
        if (next > mem_h_size(s.block) || (!cut && next - s.start < 3)) {
            s = before; // a copy takes only an item or an attribute record here
            ed_cursor_state_update(1);
            return 0;
        }
        s.end_block = s.block;
        s.end = next;
    }
    if (s.block != s.end_block) {
        for (MEMHANDLE b = s.block; b; b = txt_next_block(b)) {
            if ((mem_h_flags(b) & (TB_LOCKED | TB_FOOTNOTE)) == (TB_LOCKED | TB_FOOTNOTE) &&
                txt_check_locked(b)) {
                s = before;
                return 0;
            }
            if (b == s.end_block)
                break;
        }
    }
    // The copy is made and placed before anything is removed.
    ed_free_paste_buffer();
    TEXTRANGE range{1, s.block, s.start, s.end_block, s.end};
    if (!ed_copy_range(&range, &text_clip) || !clip_copy_text(&text_clip)) {
        ed_free_paste_buffer();
        alert_msg(1, MSG_CLIP_TEXT_FAILED);
        s = before;
        return 0;
    }
    if (clip_undo_on)
        undo_code = cut ? UNDO_TEXT_CUT : UNDO_TEXT_COPY;
    if (!cut) {
        s = before;
        ed_cursor_state_update(1);
        return 0;
    }
    // Text that may not be edited has been copied by now, but it stays in place.
    if (ed_text_editable()) {
        s = before;
        return 0;
    }
    if (s.block != s.end_block) {
        // The blocks between the ends go; the other end counts from the
        // cursor block's start.
        MEMHANDLE b = txt_next_block(s.block);
        for (unsigned guard = 0; b && b != s.end_block && guard < kGuard; guard++) {
            MEMHANDLE next = txt_next_block(b);
            retarget_block(b, s.block, 0);
            unlink_free(b);
            b = next;
        }
        // The end is made to count through the cursor block, as ed_delete_range expects. With 20
        // bytes in the cursor block, start 12 and end 5, the end becomes 25. The join removes one
        // end code and lowers it to 24, and the 12 bytes deleted are 7 from the first block and 5
        // from the last.
        s.end = (uint16_t)(s.end + mem_h_size(s.block));
        s.end_block = s.block;
        retypeset_from = 1;
    }
    ed_delete_selection();
    ed_cursor_state_update(1);
    return 1;
}

int ed_paste_text(void) {
    ed_free_paste_buffer();
    TEXTSEL &s = g_model.text_sel;
    if (!clip_paste_text_data(&text_clip)) {
        alert_msg(1, MSG_NOTHING_TO_PASTE);
        return 0;
    }
    // A paste never replaces a selection; it needs an empty one and goes in at the cursor.
    if (!s.frame || !ed_sel_empty()) {
        alert_msg(1, MSG_PASTE_NO_CURSOR);
        return 0;
    }
    if (ed_text_editable())
        return 0;
    MEMHANDLE target = s.end_block;
    uint16_t at = s.end;
    // The pieces: the first block from its start offset, the blocks between
    // whole, the last block up to its end offset.
    std::vector<MEMHANDLE> chain;
    for (MEMHANDLE b = text_clip.first; b && chain.size() < kGuard; b = mem_h_next(b)) {
        chain.push_back(b);
        if (b == text_clip.last)
            break;
    }
    std::vector<uint8_t> first = block_bytes(chain.front());
    uint16_t pstart = text_clip.start;
    // The start moves back over attribute records right before it.
    while (pstart >= ATTRREC_BYTES && first[pstart - 1] == TXT_ATTR &&
           first[pstart - ATTRREC_BYTES] == TXT_ATTR)
        pstart = (uint16_t)(pstart - ATTRREC_BYTES);
    // head goes in at the cursor, and tail goes in front of the text that followed it. Pasting AB,
    // CD and an unfinished EF between xy and z gives the paragraphs xyAB, CD and EFz.
    std::vector<uint8_t> head, tail;
    std::vector<MEMHANDLE> whole; // clipboard blocks that become paragraphs of their own
    bool paragraphs = false;
    if (chain.size() == 1) {
        uint16_t e = text_clip.end > first.size() ? (uint16_t)first.size() : text_clip.end;
        head.assign(first.begin() + pstart, first.begin() + (e > pstart ? e : pstart));
        // A single paragraph copied with its end code splits the target: abc pasted between xy and
        // z gives xyabc and z as two paragraphs.
        if (!head.empty() && head.back() == TXT_PARA_END) {
            head.pop_back();
            paragraphs = true;
        }
    } else {
        head.assign(first.begin() + pstart, first.end());
        if (!head.empty() && head.back() == TXT_PARA_END)
            head.pop_back();
        paragraphs = true;
        for (size_t k = 1; k + 1 < chain.size(); k++)
            whole.push_back(chain[k]);
        std::vector<uint8_t> last = block_bytes(chain.back());
        uint16_t e = text_clip.end > last.size() ? (uint16_t)last.size() : text_clip.end;
        tail.assign(last.begin(), last.begin() + e);
        // A last block taken up to and including its end code is a full paragraph, so it stands
        // alone and nothing is left to go before the rest.
        if (!tail.empty() && tail.back() == TXT_PARA_END) {
            whole.push_back(chain.back());
            tail.clear();
        }
    }
    if (paragraphs && !is_plain(target))
        paragraphs = false, whole.clear(), tail.clear(); // a table cell takes the first paragraph's text
    std::vector<uint8_t> t = block_bytes(target);
    if (at > t.size() || t.empty())
        return 0;
    uint16_t clip_flags = (uint16_t)(mem_h_flags(chain.front()) & TB_ANCHORS);
    if (!paragraphs) {
        if (head.empty())
            return 0;
        if (!insert(target, at, head.data(), (uint16_t)head.size())) {
            alert_msg(1, MSG_NO_MEMORY);
            return 0;
        }
        mem_h_set_flags(target, (uint16_t)(mem_h_flags(target) | clip_flags | TB_CHANGED));
        s.end_block = target;
        s.end = (uint16_t)(at + head.size());
    } else {
        // Everything is built aside first; the chain changes only when every
        // block exists.
        std::vector<uint8_t> rest(tail);
        rest.insert(rest.end(), t.begin() + at, t.end());
        std::vector<MEMHANDLE> made;
        // Both blocks that grow are measured before anything is allocated, since sizes and offsets
        // are 16 bits wide.
        bool ok = rest.size() <= 0xFFF0u && t.size() + head.size() <= 0xFFF0u;
        for (size_t k = 0; ok && k < whole.size(); k++) {
            std::vector<uint8_t> w = block_bytes(whole[k]);
            MEMHANDLE c = new_block(mem_h_type(whole[k]), w.data(), (uint16_t)w.size(),
                                    (uint16_t)(mem_h_flags(whole[k]) & ~TB_CHANGED));
            ok = c != 0;
            if (c)
                made.push_back(c);
        }
        // The last block holds the tail and the text behind the cursor, with the end code, tag and
        // flags of the target.
        MEMHANDLE last = ok ? new_block(mem_h_type(target), rest.data(), (uint16_t)rest.size(),
                                        (uint16_t)(mem_h_flags(target) & ~TB_CHANGED))
                            : 0;
        // The insertion comes last because it is the first step that alters the document. If it or
        // an earlier step fails, only the blocks built aside have to be freed.
        ok = ok && last && (head.empty() || insert(target, at, head.data(), (uint16_t)head.size()));
        if (!ok) {
            for (MEMHANDLE c : made)
                mem_h_free(c);
            if (last)
                mem_h_free(last);
            alert_msg(1, MSG_NO_MEMORY);
            return 0;
        }
        uint16_t cut_from = (uint16_t)(at + head.size());
        // The text behind the cursor now lives in the last block, so it goes from the target,
        // which keeps its end code. With xyz and its end code, at 2 and a head of 3 bytes, the
        // deletion starts at 5 and takes 1 byte.
        mem_h_delete(target, cut_from, (uint16_t)(t.size() - 1 - at));
        mem_h_set_flags(target, (uint16_t)(mem_h_flags(target) | clip_flags | TB_CHANGED));
        MEMHANDLE after = target;
        for (MEMHANDLE c : made) {
            mem_h_link_after(after, c);
            after = c;
        }
        mem_h_link_after(after, last);
        s.end_block = last;
        s.end = (uint16_t)tail.size();
        retypeset_from = 1;
    }
    // The selection is left spanning the pasted text, from the old cursor to the end offset set
    // above.
    s.block = target;
    s.start = at;
    text_changed = 1;
    ed_cursor_state_update(1);
    undo_code = UNDO_TEXT_PASTE;
    return 1;
}

// ---- Frames and edit copies ----

void ed_make_text_frame(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    // Only an empty frame is turned into a text frame; any other kind is left alone.
    if (!f || (f->kind & FK_KIND_MASK) != FK_EMPTY)
        return;
    const uint8_t end = TXT_PARA_END;
    // The block is made before the frame is touched, so a failed allocation leaves the frame
    // empty. The frame record is then looked up again, not carried over the allocation.
    MEMHANDLE b = new_block(default_tag(), &end, 1, 0);
    if (!b) {
        alert_msg(1, MSG_NO_MEMORY);
        return;
    }
    f = frame_host(frame);
    f->text = b;
    // Only the kind bits are replaced; the other bits of the byte are kept.
    f->kind = (uint8_t)((f->kind & ~FK_KIND_MASK) | FK_CAPTION);
    chp_mark_changed(frame);
    view_redraw(cur_page_no, frame, 2);
}

int txt_commit_edit(int flag) {
    commit_request = 0;
    // Only footnote text has something to commit; for other text the flag is handed back as the
    // result.
    if (g_mem_footnote_text)
        return foot_commit_edit(flag);
    return flag;
}
