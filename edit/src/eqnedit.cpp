// Equation editing: the temporary frame that shows an equation's source
// above its rebuilt item, the preview rebuilt from the source, and the item
// stored back where it came from. Starting takes every step back when the
// working blocks cannot be had, so nothing of the view or the menus is left
// changed.
#include "edit/eqnedit.h"

#include <cstring>
#include <vector>

#include "edit/edit.h"
#include "edit/frames.h"
#include "edit/special.h"
#include "edit/textedit.h"
#include "model/frame.h"
#include "model/page.h"
#include "model/ptag.h"
#include "model/textblock.h"
#include "model/txtstream.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"

EQNEDIT eqn_edit = {};
EQNHOST eqn_host = {};
// Counts down over the steps that call fault: a negative value lets them all run, 0 fails the next
// one, and 2 lets two pass and fails the third. The failing call leaves it at -1, so later steps
// run normally.
int eqn_fault_countdown = -1;

namespace {

enum { MSG_GENERATED_TAGS = 1125, EQN_TAG_FIELD = 9 };

bool fault(void) {
    if (eqn_fault_countdown < 0)
        return false;
    return eqn_fault_countdown-- == 0;
}

std::vector<uint8_t> block_bytes(MEMHANDLE block) {
    std::vector<uint8_t> v;
    const uint8_t *p = block ? mem_h_addr(block) : nullptr;
    if (p)
        v.assign(p, p + mem_h_size(block));
    return v;
}

// A new unlinked block of the tag holding the bytes; 0 when none.
MEMHANDLE new_block(uint16_t tag, const uint8_t *bytes, uint16_t n, uint16_t flags) {
    if (fault())
        return 0;
    MEMHANDLE h = mem_h_alloc(tag, n);
    uint8_t *p = h ? mem_lock(h, 1) : nullptr;
    if (!p) {
        if (h)
            mem_h_free(h);
        return 0;
    }
    std::memcpy(p, bytes, n);
    mem_lock(h, 0);
    mem_h_set_type(h, tag);
    mem_h_set_flags(h, static_cast<uint16_t>(flags | TB_CHANGED));
    mem_h_set_next(h, 0);
    mem_h_set_prev(h, 0);
    return h;
}

// The whole equation item at offset: its record length (up to and with the
// 27) and its source text. 0 when none stands there whole: a length past
// the block, no 27, or a text length beyond L - 22.
uint16_t item_at(const uint8_t *t, uint16_t len, uint16_t offset, const uint8_t **text, uint16_t *n) {
    const int32_t L = t ? txt_item_length(t, len, offset) : -1;
    const int32_t end = L >= 0 ? txt_item_end(t, len, offset) : -1;
    if (L < EQN_ITEM_EXTRA || end < 0 || t[offset + 3] != ITEM_EQUATION)
        return 0;
    const uint16_t count = rd16(t + offset + 4);
    if (count > L - EQN_ITEM_EXTRA)
        return 0;
    *text = t + offset + EQN_ITEM_HEAD;
    *n = count;
    return static_cast<uint16_t>(end - offset);
}

// Replaces count bytes at offset of block with the bytes; the new bytes go
// in first, so a refusal leaves the block as it was.
bool replace(MEMHANDLE block, uint16_t offset, uint16_t count, const uint8_t *bytes, uint16_t n) {
    // Limits the length that results: 100 bytes with 30 of them replaced by 45 come to 115.
    if (static_cast<uint32_t>(mem_h_size(block)) - count + n > 0xFFF0u)
        return false;
    // The new bytes go in behind the old ones, at offset + count, so the old ones still stand at
    // offset for the delete below.
    if (n && (fault() || !mem_h_insert(block, static_cast<uint16_t>(offset + count), bytes, n)))
        return false;
    if (count)
        mem_h_delete(block, offset, count);
    return true;
}

// The editing frame over the page's base frame: frame-owned text, no
// file, no columns, no rules, no top or bottom margins.
NEARPTR open_frame(void) {
    PAGEREC *page = page_host(cur_page);
    const NEARPTR base = page ? page->page_frame : 0;
    const FRAMEREC *b = frame_host(base);
    const FRAMEATTR *ba = frame_attr(base);
    if (!b || !ba)
        return 0;
    // Record and attributes are copied out before the new frame is made, so nothing read later
    // depends on b and ba staying valid across that call.
    const FRAMEREC base_rec = *b;
    FRAMEATTR base_attr;
    std::memcpy(&base_attr, ba, sizeof base_attr);
    NEARPTR frame = fault() ? 0 : frame_new_on_page(cur_page);
    FRAMEREC *f = frame_host(frame);
    FRAMEATTR *a = frame_attr(frame);
    if (!f || !a) {
        if (frame)
            frame_unlink_free(frame);
        return 0;
    }
    f->x = base_rec.x;
    f->y = base_rec.y;
    f->w = base_rec.w;
    f->h = base_rec.h;
    f->kind = FK_CAPTION;
    f->picture = 0;
    f->flags = EQN_FRAME_FLAGS;
    f->file_entry = 0;
    f->saved_y = base_rec.saved_y;
    uint8_t *raw = reinterpret_cast<uint8_t *>(a);
    std::memset(raw, 0, FRAMEATTR_BYTES);
    // Only the first 150 bytes come from the base frame; the rest of the attributes stay zero from
    // the memset. Margins, rules and text range are set over this copy, so it has to come first.
    std::memcpy(raw, &base_attr, 150);
    for (MARGCOLS &m : a->margcols)
        m.top = m.bottom = 0;
    std::memset(a->rules, 0, sizeof a->rules);
    a->frame_flags = EQN_FRAME_WORD;
    a->text_start = a->text_end = 0; // the frame's own text from its start
    a->end_block = 0;
    a->init_w = static_cast<uint16_t>(f->w);
    a->init_h = static_cast<uint16_t>(f->h);
    return frame;
}

// Serves both finish and a failed start, so each part is freed only if it exists. The frame goes
// before the blocks because its text field may name text_block. The zeroed fields let the next
// start build everything anew.
void close_frame(void) {
    if (eqn_edit.frame)
        frame_unlink_free(eqn_edit.frame);
    eqn_edit.frame = 0;
    if (eqn_edit.text_block)
        mem_h_free(eqn_edit.text_block);
    if (eqn_edit.item_block)
        mem_h_free(eqn_edit.item_block);
    eqn_edit.text_block = eqn_edit.item_block = 0;
}

bool same_sel(const TEXTSEL &a, const TEXTSEL &b) {
    return a.frame == b.frame && a.block == b.block && a.start == b.start && a.end_block == b.end_block &&
           a.end == b.end;
}

// The document's selection is left alone until both blocks exist, so a failed start has no cursor
// to restore. active is set near the end, which keeps the first spec_eqn_store from reporting a
// preview change.
void start(void) {
    TEXTSEL &s = g_model.text_sel;
    if (!s.frame || !s.block)
        return;
    if (mem_h_flags(s.block) & TB_FOOTNOTE) {
        alert_msg(1, SPEC_MSG_FOOTNOTE_TEXT);
        return;
    }
    // Reopening at the same selection returns to the offset that finish remembered; any other
    // selection starts at 0.
    if (!same_sel(s, eqn_edit.source))
        eqn_edit.text_offset = 0;
    eqn_edit.source = s;
    if (eqn_host.timer)
        eqn_host.timer(1);
    const NEARPTR tag = eqn_source_tag();
    eqn_edit.frame = tag ? open_frame() : 0;
    if (eqn_edit.frame && eqn_host.menus)
        eqn_host.menus(1);
    // The source text of the equation at the cursor (none: empty).
    std::vector<uint8_t> text(spec_eqn_text_at(s.block, s.start, 0, nullptr, 0) + 2u);
    // The call above only measured. With 5 bytes of source the buffer has 7, so the copy fits with
    // its closing zero, which the paragraph end then replaces.
    const uint16_t n = spec_eqn_text_at(s.block, s.start, 1, reinterpret_cast<char *>(text.data()),
                                        static_cast<uint16_t>(text.size()));
    text[n] = TXT_PARA_END;
    // Without a frame no block is made, so a missing tag or frame ends in the same failure branch
    // as a refused block.
    eqn_edit.text_block = eqn_edit.frame ? new_block(tag, text.data(), static_cast<uint16_t>(n + 1), 0) : 0;
    if (!eqn_edit.text_block || !spec_eqn_store()) {
        // Every step back: no frame, the menus and the timer as they were.
        close_frame();
        if (eqn_host.menus)
            eqn_host.menus(0);
        if (eqn_host.timer)
            eqn_host.timer(0);
        alert_msg(1, MSG_NO_MEMORY);
        return;
    }
    mem_h_set_flags(eqn_edit.text_block,
                    static_cast<uint16_t>(mem_h_flags(eqn_edit.text_block) | EQN_TEXT_FLAGS));
    mem_h_set_next(eqn_edit.text_block, eqn_edit.item_block);
    mem_h_set_prev(eqn_edit.item_block, eqn_edit.text_block);
    FRAMEREC *f = frame_host(eqn_edit.frame);
    f->text = eqn_edit.text_block;
    if (eqn_edit.text_offset > n)
        eqn_edit.text_offset = 0;
    s = TEXTSEL{eqn_edit.frame, eqn_edit.text_block, eqn_edit.text_offset, eqn_edit.text_block,
                eqn_edit.text_offset};
    if (eqn_host.view_enter)
        eqn_host.view_enter();
    eqn_edit.view_saved = 1;
    eqn_changes = 1;
    eqn_edit.active = 1;
    ed_equation_editing = 1;
    if (eqn_host.state_changed)
        eqn_host.state_changed();
}

// The item is rebuilt from the text as it now stands before it is stored back; if that rebuild is
// refused, the item from the last successful one is stored.
void finish(void) {
    if (eqn_host.timer)
        eqn_host.timer(0);
    spec_eqn_store();
    if (eqn_host.menus)
        eqn_host.menus(0);
    spec_eqn_store_back();
    if (eqn_edit.view_saved && eqn_host.view_leave)
        eqn_host.view_leave();
    eqn_edit.view_saved = 0;
    const TEXTSEL &s = g_model.text_sel;
    // Read before close_frame clears text_block and before the selection returns to the document,
    // or the place in the source would be lost.
    eqn_edit.text_offset = s.block == eqn_edit.text_block ? s.start : 0;
    close_frame();
    g_model.text_sel = eqn_edit.source;
    spec_settle_cursor();
    eqn_edit.source = g_model.text_sel;
    eqn_edit.active = 0;
    ed_equation_editing = 0;
    eqn_changes = 0;
    if (eqn_edit.source.frame)
        chp_mark_changed(eqn_edit.source.frame);
    if (eqn_host.state_changed)
        eqn_host.state_changed();
}

} // namespace

// Takes the tag name from the message text behind its ninth bar, up to the next bar or as many
// characters as name holds. With no message, fewer bars or an empty field it falls back to
// Z_EQUATION.
NEARPTR eqn_source_tag(void) {
    char name[TAG_NAME_BYTES] = {};
    const char *m = msg_text(MSG_GENERATED_TAGS);
    for (int k = 0; m && k < EQN_TAG_FIELD; k++) {
        m = std::strchr(m, '|');
        if (m)
            m++;
    }
    size_t i = 0;
    for (; m && m[i] && m[i] != '|' && i + 1 < sizeof name; i++)
        name[i] = m[i];
    if (!name[0])
        std::strcpy(name, "Z_EQUATION");
    const NEARPTR tag = ptag_find_or_add_changed(1, name, name);
    TAGREC *r = tag ? tagrec_host(tag) : nullptr;
    if (!r || !tag_added)
        return tag;
    // A new equation tag: generated, with a rule below the source.
    TAGREC copy;
    std::memcpy(&copy, r, sizeof copy);
    uint8_t *b = reinterpret_cast<uint8_t *>(&copy);
    b[180] = 255;
    b[64] = 2;
    b[83] = 0;
    b[84] = 1;
    b[85] = 8;
    b[86] = 2;
    static const uint16_t kWords[][2] = {{87, 300}, {89, 75}, {91, 300}, {93, 75},
                                         {95, 300}, {97, 0},  {99, 0}};
    for (const auto &w : kWords)
        wr16(b + w[0], w[1]);
    ptag_store(tag, &copy);
    return tag;
}

extern "C" {

// With copy zero the result is the full length, so a caller can size its buffer. When copying, it
// is the length copied, at most cap - 1, with a zero behind it. Where no whole equation item
// stands at offset the result is 0.
uint16_t spec_eqn_text_at(MEMHANDLE block, uint16_t offset, int copy, char *buffer, uint16_t cap) {
    const uint8_t *t = block ? mem_h_addr(block) : nullptr;
    const uint8_t *text;
    uint16_t n = 0;
    if (!t || !item_at(t, mem_h_size(block), offset, &text, &n))
        n = 0;
    if (copy && buffer && cap) {
        if (n >= cap)
            n = static_cast<uint16_t>(cap - 1);
        if (n)
            std::memcpy(buffer, text, n);
        buffer[n] = 0;
    }
    return n;
}

int16_t spec_eqn_store(void) {
    eqn_changes = 0;
    if (!eqn_edit.text_block)
        return 0;
    std::vector<uint8_t> src = block_bytes(eqn_edit.text_block);
    const size_t m = src.size();
    // m counts the paragraph end, which is not part of the source: "a+b" is 4 bytes, so n is 3 and
    // the item buffer takes 30, including the closing mark and a paragraph end of its own.
    if (!m || m + 26 > 0xFFF0u)
        return 0;
    const uint16_t n = static_cast<uint16_t>(m - 1);
    std::vector<uint8_t> item(m + 26, 0);
    item[0] = TXT_ITEM;
    wr16(item.data() + 1, static_cast<uint16_t>(n + EQN_ITEM_EXTRA));
    item[3] = ITEM_EQUATION;
    wr16(item.data() + 4, n);
    std::memcpy(item.data() + EQN_ITEM_HEAD, src.data(), n);
    item[EQN_ITEM_HEAD + n] = TXT_ITEM_CLOSE;
    item[EQN_ITEM_HEAD + n + 1] = TXT_PARA_END;
    const uint16_t size = static_cast<uint16_t>(item.size());
    if (eqn_edit.item_block) {
        // Swapping the bytes inside the existing block keeps its handle, so the links made in
        // start stay good.
        if (!replace(eqn_edit.item_block, 0, mem_h_size(eqn_edit.item_block), item.data(), size))
            return 0;
    } else {
        eqn_edit.item_block = new_block(mem_h_type(eqn_edit.text_block), item.data(), size, 0);
        if (!eqn_edit.item_block)
            return 0;
    }
    mem_h_set_flags(eqn_edit.item_block,
                    static_cast<uint16_t>(mem_h_flags(eqn_edit.item_block) | EQN_ITEM_FLAGS | TB_CHANGED));
    if (FRAMEREC *f = frame_host(eqn_edit.frame)) {
        frame_free_lines(eqn_edit.frame);
        f = frame_host(eqn_edit.frame);
        f->kind = static_cast<uint8_t>(f->kind | FK_RECOMPOSE);
        if (eqn_edit.active && eqn_host.preview_changed)
            eqn_host.preview_changed(eqn_edit.frame);
    }
    return 1;
}

// Compares the new record's length p with the old one's q. Both 0 or equal bytes change nothing; p
// alone inserts, q alone deletes, and two differing records replace. The paragraph end behind the
// item is not counted in p, so it stays out of the document. The result is 1 even when the
// replacement is refused.
int16_t spec_eqn_store_back(void) {
    const TEXTSEL &src = eqn_edit.source;
    std::vector<uint8_t> item = block_bytes(eqn_edit.item_block);
    const uint8_t *text;
    uint16_t n = 0;
    uint16_t p = item.empty() ? 0 : item_at(item.data(), static_cast<uint16_t>(item.size()), 0, &text, &n);
    // A record without source text is 26 bytes long, one with a single character 27.
    if (p <= 26)
        p = 0; // an empty equation: the item goes
    const uint8_t *doc = src.block ? mem_h_addr(src.block) : nullptr;
    if (!doc)
        return 1;
    const uint16_t len = mem_h_size(src.block);
    const uint8_t *old_text;
    uint16_t old_n;
    const uint16_t q = src.start < len ? item_at(doc, len, src.start, &old_text, &old_n) : 0;
    if (p == q && (p == 0 || std::memcmp(item.data(), doc + src.start, p) == 0))
        return 1;
    if (!replace(src.block, src.start, q, item.data(), p)) {
        alert_msg(1, MSG_NO_MEMORY);
        return 1;
    }
    uint16_t flags = static_cast<uint16_t>(mem_h_flags(src.block) | TB_CHANGED);
    if (p)
        flags |= EQN_STORED_FLAG;
    mem_h_set_flags(src.block, flags);
    eqn_edit.stored_block = src.block;
    eqn_edit.stored_offset = src.start;
    return 1;
}

void spec_eqn_edit_toggle(void) {
    if (eqn_edit.active) {
        finish();
    } else if (ed_equation_editing) {
        // The editing word without an editing state: nothing to store back.
        ed_equation_editing = 0;
        if (eqn_host.timer)
            eqn_host.timer(0);
        if (eqn_host.state_changed)
            eqn_host.state_changed();
    } else {
        start();
    }
}

int16_t spec_eqn_insert_snippet(const char *snippet) {
    TEXTSEL &s = g_model.text_sel;
    const size_t n = snippet ? std::strlen(snippet) : 0;
    // A snippet goes in only while the cursor is in the source text, not in the rebuilt item below
    // it.
    if (!eqn_edit.active || !n || s.block != eqn_edit.text_block)
        return 0;
    if (!mem_h_insert(s.block, s.start, reinterpret_cast<const uint8_t *>(snippet),
                      static_cast<uint16_t>(n))) {
        alert_msg(1, MSG_NO_MEMORY);
        return 0;
    }
    s.start = static_cast<uint16_t>(s.start + n);
    s.end_block = s.block;
    s.end = s.start;
    return spec_eqn_store();
}

} // extern "C"
