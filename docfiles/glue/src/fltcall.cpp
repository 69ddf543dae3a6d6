// The call-backs of the text filters over the paged memory and the
// document model.
#include "docfiles/fltcall.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "docfiles/fltshim.h"
#include "docfiles/measunit.h"
#include "lmwinlib/lmwinlib.h"
#include "model/paraindex.h"
#include "model/ptag.h"
#include "model/textblock.h"
#include "model/txtstream.h"
#include "render/fonts.h"

extern "C" {

FLTCURRENT flt_current;

namespace {

// The hook tables start zeroed, so every hook is null until a setter runs. The call-backs test a
// hook before calling it and otherwise take a built-in path or skip the step.
FLTHOST g_host;
FLTTABLES g_tables;
bool g_tables_set;
FLTTABLEOUT g_tout;
bool g_tout_set;

// ---- Import state ----

enum { PENDING_MAX = 8 };
// State of the one import that can run at a time. A node is in exactly one place: in `pending`
// while the filter fills it, or in the list behind `head` once linked. Cleanup frees the two
// groups separately and relies on that.
struct IMPORTSTATE {
    uint16_t *context;              // the filter's load context (its status word first)
    MEMHANDLE head;                 // the head from _DLLLT_ALLOC
    MEMHANDLE last;                 // the node linked last (head before the first)
    MEMHANDLE pending[PENDING_MAX]; // nodes the filter holds: allocated, not yet linked or freed
    // Kept from allocation so that flt_cb_ld_shrin can check the filter's byte count against the
    // block.
    uint16_t pending_size[PENDING_MAX];
    MEMHANDLE locked; // the node whose text address the filter holds
};
IMPORTSTATE g_imp;

// The first failure wins: a later status never replaces one already in the filter's word. Nothing
// is recorded before flt_cb_ld_init has supplied the context or after the import state is cleared.
void set_status(uint16_t status) {
    if (g_imp.context && *g_imp.context == FLTST_OK)
        *g_imp.context = status;
}

int pending_slot(MEMHANDLE h) {
    // Free slots hold 0, so without this test a zero handle would match an empty slot and pass as
    // a node of the filter.
    if (!h)
        return -1;
    for (int i = 0; i < PENDING_MAX; i++)
        if (g_imp.pending[i] == h)
            return i;
    return -1;
}

// Does nothing unless h is the node held now, so callers may pass any handle, 0 included, without
// unbalancing the lock.
void unlock_node(MEMHANDLE h) {
    if (h && g_imp.locked == h) {
        mem_lock(h, 0);
        g_imp.locked = 0;
    }
}

// The node leaves the filter's hands.
void release_pending(int slot) {
    // The unlock reads the handle from the slot, so it has to come before the slot is cleared.
    unlock_node(g_imp.pending[slot]);
    g_imp.pending[slot] = 0;
    g_imp.pending_size[slot] = 0;
}

// The text of a node: whole units, only its last byte a paragraph end.
bool steps_cleanly(const uint8_t *text, uint16_t len) {
    if (len == 0 || text[len - 1] != TXT_PARA_END)
        return false;
    uint16_t pos = 0, next = 0;
    while (pos < len) {
        int c = txt_step(text, len, pos, &next);
        // A `next` that does not advance would loop forever, so it counts as damage, like a unit
        // cut off by the end.
        if (c == TXT_STEP_CUT || c == TXT_STEP_END || next <= pos)
            return false;
        // An inner paragraph end would make two paragraphs of one node. With len 6 and a paragraph
        // end whose `next` is 3, the text is refused because 3 is not 6.
        if (c == TXT_PARA_END && next != len)
            return false;
        pos = next;
    }
    return true;
}

int user_aborted(void) {
    // A host's check replaces the program's own abort request; the two are not combined.
    if (g_host.abort_check)
        return g_host.abort_check(g_host.ctx);
    return lmw_abort_requested() ? 1 : 0;
}

// ---- Export state ----

struct EXPORTSTATE {
    MEMHANDLE expected; // the node the filter may set up next
    MEMHANDLE node;     // the current node
    int16_t para;       // its paragraph (indexed blocks), -1 unindexed
    uint16_t start;     // the current paragraph's first byte in the block
    uint16_t end;       // just behind its 25 (or the block's end)
    bool again;         // _DLLSV_NEXT answered the same node for its next paragraph
    bool valid;         // a paragraph is set up
    bool table;         // the current node is a part of a table
    std::vector<uint8_t> text;
};
EXPORTSTATE g_exp;

// Finds the paragraph of the current node that starts at start.
void export_paragraph(void) {
    // Cleared first, so that each early return below leaves the paragraph marked as not set up.
    g_exp.valid = false;
    uint16_t size = mem_h_size(g_exp.node);
    if (para_is_indexed(g_exp.node)) {
        uint16_t s = 0, l = 0;
        para_range(g_exp.node, g_exp.para, &s, &l);
        // The sum is taken in 32 bits because 16 would wrap: start 65000 with length 1000 would
        // give 464 and pass as inside the block.
        if (l == 0 || static_cast<uint32_t>(s) + l > size)
            return;
        g_exp.start = s;
        g_exp.end = static_cast<uint16_t>(s + l);
        g_exp.valid = true;
        return;
    }
    const uint8_t *t = mem_h_addr(g_exp.node);
    if (!t || g_exp.start >= size)
        return;
    uint16_t pos = g_exp.start, next = 0;
    // If no paragraph end is found, or the stream is damaged, the paragraph runs to the block's
    // end. flt_cb_sv_txsgm then appends the missing end code.
    g_exp.end = size;
    while (pos < size) {
        int c = txt_step(t, size, pos, &next);
        if (c == TXT_STEP_CUT || c == TXT_STEP_END || next <= pos)
            break;
        if (c == TXT_PARA_END) {
            g_exp.end = next;
            break;
        }
        pos = next;
    }
    g_exp.valid = true;
}

uint16_t export_tag(void) {
    if (para_is_indexed(g_exp.node))
        return para_get_tag(g_exp.node, g_exp.para);
    return mem_h_type(g_exp.node);
}

// Whether the current node has a paragraph after the current one.
bool export_more(void) {
    // Indexed blocks are counted by paragraph entry, the others by bytes left behind the current
    // end.
    if (para_is_indexed(g_exp.node)) {
        const PARAENTRY *e = para_entry(g_exp.node, static_cast<uint16_t>(g_exp.para + 1));
        return e != nullptr;
    }
    return g_exp.end < mem_h_size(g_exp.node);
}

} // namespace

// The structure is copied, but its `ctx` is only passed on, so what that points to must outlive
// the hooks' use. Null removes all hooks.
void flt_set_host(const FLTHOST *host) {
    g_host = host ? *host : FLTHOST{};
}

void flt_progress_line(const char *text) {
    if (g_host.progress_line)
        g_host.progress_line(g_host.ctx, text);
    else
        lmw_progress(1, 2, text);
}

void flt_set_tables(const FLTTABLES *tables) {
    g_tables_set = tables != nullptr;
    g_tables = tables ? *tables : FLTTABLES{};
}

void flt_set_table_export(const FLTTABLEOUT *out) {
    g_tout_set = out != nullptr;
    g_tout = out ? *out : FLTTABLEOUT{};
}

void flt_callbacks_reset(void) {
    for (int i = 0; i < PENDING_MAX; i++)
        if (g_imp.pending[i]) {
            // The handle is saved because release_pending clears the slot. The node is unlocked
            // before its memory is freed.
            MEMHANDLE h = g_imp.pending[i];
            release_pending(i);
            mem_h_free(h);
        }
    unlock_node(g_imp.locked);
    // An import the filter never ended: its text goes with its head.
    if (g_imp.head) {
        // Freeing the head yields the first linked node, which is then the only way to reach the
        // rest of the chain, so it must be kept for txt_free_chain.
        MEMHANDLE first = mem_h_free_head(g_imp.head);
        if (first)
            txt_free_chain(first);
    }
    g_imp = IMPORTSTATE{};
    g_exp.expected = g_exp.node = 0;
    g_exp.valid = g_exp.again = false;
    g_exp.text.clear();
}

// ---- Import ----

uint16_t flt_cb_lt_alloc(void) {
    // Whatever an unfinished import left behind is freed before the new head is made. `last`
    // starts at the head, so the first node links directly behind it.
    flt_callbacks_reset();
    MEMHANDLE h = mem_h_new();
    g_imp.head = g_imp.last = h;
    return h;
}

uint16_t *flt_cb_ld_init(uint16_t *context) {
    g_imp.context = context;
    // The table hook's import_end runs here as well as in flt_cb_ld_exit, so it has to accept a
    // call before any node was linked.
    if (g_tables_set && g_tables.import_end)
        g_tables.import_end(g_tables.ctx);
    return context;
}

uint16_t flt_cb_tn_alloc(uint16_t type, uint16_t bytes) {
    int slot = -1;
    for (int i = 0; slot < 0 && i < PENDING_MAX; i++)
        if (!g_imp.pending[i])
            slot = i;
    // A filter can hold eight nodes at once; a ninth request gets 0, as does a request for no
    // bytes.
    if (slot < 0 || bytes == 0)
        return 0;
    MEMHANDLE h = mem_h_alloc(type, bytes);
    if (!h)
        return 0;
    g_imp.pending[slot] = h;
    // The block's own size is stored, not the number asked for, as this is the limit the filter's
    // text is later held to.
    g_imp.pending_size[slot] = mem_h_size(h);
    return h;
}

uint8_t *flt_cb_gt_txsgm(uint16_t node) {
    if (pending_slot(node) < 0)
        return nullptr;
    if (g_imp.locked == node)
        return mem_h_addr(node); // already held: the same address
    // The filter writes one node at a time: an earlier node's address ends.
    unlock_node(g_imp.locked);
    // The lock keeps the address valid while the filter writes. It ends when another node's text
    // is asked for or when this node is linked or freed.
    uint8_t *p = mem_lock(node, 1);
    if (p)
        g_imp.locked = node;
    return p;
}

uint16_t flt_cb_ld_flag(uint16_t node, uint16_t flags) {
    if (pending_slot(node) >= 0) {
        uint16_t para = 0;
        if (flags & FLTPF_FOOTREFS)
            para |= TB_FOOTREFS;
        if (flags & FLTPF_ANCHORS)
            para |= TB_ANCHORS;
        if (g_host.entity_loading && g_host.entity_loading(g_host.ctx))
            para |= TB_LOCKED | TB_GENERATED;
        if (para)
            mem_h_set_flags(node, para);
    }
    // The two reference flags are taken out even when the node is not the filter's. Flags 0x07
    // come back as 0x01, the document-end bit.
    return static_cast<uint16_t>(flags & ~(FLTPF_FOOTREFS | FLTPF_ANCHORS));
}

void flt_cb_tn_free(uint16_t node) {
    int slot = pending_slot(node);
    if (slot < 0)
        return;
    release_pending(slot);
    mem_h_free(node);
}

// Chooses the node's type in one of three ways: an empty name takes the default tag or the table
// hook's choice with index -1, a table marker's name goes to the hook with its index, and another
// name is found or added as a paragraph tag.
void flt_cb_ld_comp(uint16_t node, const char *name) {
    if (pending_slot(node) < 0)
        return;
    // A copy of the name, read within its bounds, in the program's set.
    char copy[FLT_NAME_BYTES] = {0};
    if (name) {
        size_t n = strnlen(name, FLT_NAME_BYTES - 1);
        memcpy(copy, name, n);
    }
    lmw_oem_to_prog(copy);
    // Cut again after the conversion, since a tag name may be shorter than the name a filter may
    // pass.
    copy[TAG_NAME_BYTES - 1] = 0;
    uint16_t status = FLTST_OK;
    uint16_t type;
    int index =
        copy[0] && g_tables_set && g_tables.marker_index ? g_tables.marker_index(g_tables.ctx, copy) : -1;
    if (!copy[0]) {
        type = tag_list->deflt;
        if (g_tables_set && g_tables.tag_node)
            type = g_tables.tag_node(g_tables.ctx, node, -1, &status);
    } else if (index >= 0 && g_tables.tag_node) {
        type = g_tables.tag_node(g_tables.ctx, node, index, &status);
    } else {
        type = ptag_find_or_add(tag_list->deflt, copy);
        if (g_tables_set && g_tables.ordinary_tag)
            g_tables.ordinary_tag(g_tables.ctx, node, copy);
    }
    // Type 0 leaves the node with the type it was allocated with.
    if (type)
        mem_h_set_type(node, type);
    if (status)
        set_status(status);
}

// Takes the node over in every case: it is linked or freed, and the filter may not touch it again.
// With a block of 8000 bytes, `used` 7990 can be linked, while 8001 is refused as too long.
uint16_t flt_cb_ld_shrin(uint16_t prev, uint16_t node, uint16_t used) {
    int slot = pending_slot(node);
    if (slot < 0) {
        set_status(FLTST_NO_MEMORY);
        return prev;
    }
    uint16_t size = g_imp.pending_size[slot];
    release_pending(slot);
    if (used > size) {
        mem_h_free(node);
        set_status(FLTST_TOO_LONG);
        return prev;
    }
    // The address is fetched anew because release_pending has ended the filter's lock. The text is
    // checked before it is linked, so that no damaged paragraph enters the document.
    const uint8_t *t = mem_h_addr(node);
    if (!t || !steps_cleanly(t, used)) {
        mem_h_free(node);
        set_status(FLTST_NO_MEMORY);
        return prev;
    }
    mem_h_resize(node, used);
    // Linked behind the node linked last, whatever the filter names.
    MEMHANDLE after = g_imp.last ? g_imp.last : g_imp.head;
    mem_h_link_after(after, node);
    g_imp.last = node;
    uint16_t status = FLTST_OK;
    if (g_tables_set && g_tables.linked)
        g_tables.linked(g_tables.ctx, after, node, &status);
    txt_import_step(node);
    if (status)
        set_status(status);
    // The node stays linked on an abort; the filter learns of it through the status word. An error
    // reported by the table hook just before keeps precedence.
    if (user_aborted())
        set_status(FLTST_NO_MEMORY);
    return node;
}

uint16_t flt_cb_ld_exit(uint16_t) {
    if (g_tables_set && g_tables.import_end)
        g_tables.import_end(g_tables.ctx);
    // Saved because the state is cleared below. After that the chain belongs to the caller, and a
    // later flt_callbacks_reset cannot free it.
    MEMHANDLE head = g_imp.head;
    // Nodes the filter still holds are not part of the text.
    for (int i = 0; i < PENDING_MAX; i++)
        if (g_imp.pending[i]) {
            MEMHANDLE h = g_imp.pending[i];
            release_pending(i);
            mem_h_free(h);
        }
    g_imp = IMPORTSTATE{};
    return head ? mem_h_free_head(head) : 0;
}

// ---- Export ----

void flt_export_begin(MEMHANDLE first) {
    g_exp.expected = first;
    g_exp.node = 0;
    g_exp.valid = g_exp.again = false;
}

int16_t flt_cb_sv_init(void) {
    if (g_tout_set && g_tout.begin)
        g_tout.begin(g_tout.ctx);
    return 1;
}

int16_t flt_cb_sv_setup(uint16_t node) {
    // Only the node announced by flt_export_begin or flt_cb_sv_next is accepted, so a stale or
    // invented handle is never read.
    if (!node || node != g_exp.expected) {
        g_exp.valid = false;
        return 0;
    }
    bool again = g_exp.again && node == g_exp.node;
    g_exp.again = false;
    g_exp.node = node;
    g_exp.table = false;
    if (g_tout_set && g_tout.setup) {
        // A table goes out as its definition, row markers, rows and end.
        MEMHANDLE part = g_tout.setup(g_tout.ctx, node);
        if (part) {
            g_exp.node = part;
            g_exp.table = g_exp.valid = true;
            g_exp.para = -1;
            return 1;
        }
    }
    // On a repeat visit the position set by flt_cb_sv_next is kept; resetting it would write the
    // first paragraph endlessly.
    if (!again) {
        g_exp.para = para_is_indexed(node) ? 0 : -1;
        g_exp.start = 0;
    }
    // Generated text is skipped whole. With `valid` false, flt_cb_sv_next goes straight to the
    // next node.
    if (mem_h_flags(node) & TB_GENERATED) {
        g_exp.valid = false;
        g_exp.end = mem_h_size(node); // nothing of it is written
        g_exp.para = -1;
        return 0;
    }
    export_paragraph();
    return g_exp.valid ? 1 : 0;
}

int16_t flt_cb_sv_comp(char *buffer) {
    if (!buffer)
        return 0;
    buffer[0] = 0;
    if (!g_exp.valid)
        return 0;
    if (g_exp.table) {
        char name[TAG_NAME_BYTES];
        if (!g_tout.tag_name || !g_tout.tag_name(g_tout.ctx, g_exp.node, name, sizeof name) || !name[0])
            return 0;
        snprintf(buffer, FLT_TAGLINE_BYTES, "@%s = ", name);
        lmw_prog_to_oem(buffer);
        return static_cast<int16_t>(strlen(buffer));
    }
    NEARPTR tag = export_tag();
    // The default tag needs no tag line, so 0 is answered for it. A tag named HEAD gives "@HEAD =
    // ", length 8.
    const TAGREC *rec = tag && tag != tag_list->deflt ? tagrec_host(tag) : nullptr;
    if (!rec)
        return 0;
    char name[TAG_NAME_BYTES];
    memcpy(name, rec->name, sizeof name);
    name[sizeof name - 1] = 0;
    if (!name[0])
        return 0;
    snprintf(buffer, FLT_TAGLINE_BYTES, "@%s = ", name);
    lmw_prog_to_oem(buffer);
    return static_cast<int16_t>(strlen(buffer));
}

// The answer points into a buffer that the next call refills, so the filter has to use the text
// before asking again. With no paragraph set up it is a single end code.
const uint8_t *flt_cb_sv_txsgm(void) {
    g_exp.text.clear();
    if (g_exp.valid && g_exp.table) {
        uint16_t len = 0;
        const uint8_t *t = g_tout.text ? g_tout.text(g_tout.ctx, g_exp.node, &len) : nullptr;
        if (t && len)
            g_exp.text.assign(t, t + len);
    } else if (g_exp.valid) {
        const uint8_t *t = mem_h_addr(g_exp.node);
        if (t && g_exp.end > g_exp.start)
            g_exp.text.assign(t + g_exp.start, t + g_exp.end);
    }
    // Always one whole paragraph: a text cut short gets its end.
    if (g_exp.text.empty() || g_exp.text.back() != TXT_PARA_END)
        g_exp.text.push_back(TXT_PARA_END);
    return g_exp.text.data();
}

uint16_t flt_cb_sv_next(void) {
    if (!g_exp.node)
        return 0;
    if (g_exp.table) {
        g_exp.valid = false;
        if (g_tout.again && g_tout.again(g_tout.ctx)) {
            g_exp.again = true;
            g_exp.expected = g_exp.node;
            return g_exp.node;
        }
        MEMHANDLE next = mem_h_next(g_exp.node);
        g_exp.expected = next;
        return next;
    }
    // A block of 10 bytes with paragraphs of 4 and 6 is answered twice: first `end` is 4, so the
    // node comes again with `start` 4; then `end` is 10 and the next node follows.
    if (g_exp.valid && export_more()) {
        g_exp.again = true;
        if (g_exp.para >= 0)
            g_exp.para++;
        g_exp.start = g_exp.end;
        g_exp.expected = g_exp.node;
        return g_exp.node;
    }
    MEMHANDLE next = mem_h_next(g_exp.node);
    g_exp.expected = next;
    g_exp.valid = false;
    return next;
}

// ---- Shared ----

uint16_t flt_cb_fmb(uint16_t font_id) {
    return rnd_font_slot(font_id);
}

uint16_t flt_cb_fmw(uint16_t slot) {
    return slot < 256 ? rnd_slot_font_id(slot) : 0;
}

int16_t flt_cb_sprintf(char *out, const char *format, int16_t a1, int16_t a2, int16_t a3, int16_t a4,
                       int16_t a5) {
    if (!out)
        return 0;
    const int16_t args[5] = {a1, a2, a3, a4, a5};
    int next_arg = 0;
    // The format is copied and the result built apart from `out`, so both pointers may name the
    // same buffer.
    char fmt[FLT_SPRINTF_BYTES];
    size_t flen = format ? strnlen(format, sizeof fmt - 1) : 0;
    memcpy(fmt, format ? format : "", flen);
    fmt[flen] = 0;
    char res[FLT_SPRINTF_BYTES];
    size_t n = 0;
    auto put = [&](const char *s, size_t k) {
        for (size_t i = 0; i < k && n < sizeof res - 1; i++)
            res[n++] = s[i];
    };
    for (size_t i = 0; i < flen;) {
        if (fmt[i] != '%') {
            put(fmt + i, 1);
            i++;
            continue;
        }
        if (fmt[i + 1] == '%') {
            put("%", 1);
            i += 2;
            continue;
        }
        // %[flags][width][.precision][h|l]conversion, width and precision
        // at most two digits.
        size_t j = i + 1;
        while (j < flen && strchr("-+ #0", fmt[j]))
            j++;
        for (int d = 0; d < 2 && j < flen && fmt[j] >= '0' && fmt[j] <= '9'; d++)
            j++;
        if (j < flen && fmt[j] == '.') {
            j++;
            for (int d = 0; d < 2 && j < flen && fmt[j] >= '0' && fmt[j] <= '9'; d++)
                j++;
        }
        while (j < flen && (fmt[j] == 'h' || fmt[j] == 'l'))
            j++;
        char conv = j < flen ? fmt[j] : 0;
        // Only the "%" is copied and no argument is used up; the rest follows as plain text. "%s
        // %d" with a1 = 5 gives "%s 5".
        if (!conv || !strchr("diuxXoc", conv) || next_arg >= 5) {
            put(fmt + i, 1); // not an integer conversion: copied as it stands
            i++;
            continue;
        }
        char one[16];
        size_t k = 0;
        // The h and l are dropped because the value is passed as an int; "%ld" would make snprintf
        // read a long.
        for (size_t m = i; m < j && k < sizeof one - 2; m++)
            if (fmt[m] != 'h' && fmt[m] != 'l')
                one[k++] = fmt[m];
        one[k++] = conv;
        one[k] = 0;
        int16_t v = args[next_arg++];
        char piece[128];
        // Signed conversions keep the sign, the others see 16 bits: -1 prints as -1 with %d, 65535
        // with %u and ffff with %x.
        int w = conv == 'd' || conv == 'i' || conv == 'c'
                    ? snprintf(piece, sizeof piece, one, static_cast<int>(v))
                    : snprintf(piece, sizeof piece, one, static_cast<unsigned>(static_cast<uint16_t>(v)));
        if (w > 0)
            put(piece, static_cast<size_t>(w) < sizeof piece ? static_cast<size_t>(w) : sizeof piece - 1);
        i = j + 1;
    }
    res[n] = 0;
    memcpy(out, res, n + 1);
    return static_cast<int16_t>(n);
}

void flt_cb_modf(double value, double *integer_part, double *fraction_part) {
    double ip = 0;
    // Both parts carry the value's sign: -2.5 gives -2 and -0.5.
    double fp = std::modf(value, &ip);
    if (integer_part)
        *integer_part = ip;
    if (fraction_part)
        *fraction_part = fp;
}

char *flt_cb_tbo_fpt(int16_t value, char *out, uint16_t unit_flags, uint16_t unit) {
    if (!out)
        return out;
    char text[FLT_MEAS_TEXT_BYTES];
    // The resolution sets the scale: 1200 is one inch with bit 0 clear and an eighth of an inch
    // with it set.
    char *end = meas_unit_text_format(value, text, unit & 3, (unit_flags & 1) ? 9600 : 1200);
    size_t n = static_cast<size_t>(end - text);
    memcpy(out, text, n + 1);
    return out + n;
}

int16_t flt_cb_tbi_fpt(const char *text, int16_t *result, uint16_t unit_flags, uint16_t unit) {
    char copy[FLT_MEAS_TEXT_BYTES] = {0};
    if (text)
        memcpy(copy, text, strnlen(text, sizeof copy - 1));
    int found = 0;
    int32_t v = meas_unit_text_parse(copy, (unit_flags & 1) ? 9600 : 1200, unit & 3, &found);
    // Held to the 16-bit range instead of wrapping: 4 inches at 9600 is 38400 and is stored as
    // 32767. Without a number, *result keeps its old value.
    if (result && found)
        *result = static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
    return static_cast<int16_t>(found ? 1 : 0);
}

} // extern "C"
