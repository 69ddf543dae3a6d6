// Reading the object-tree resources: the two indexes, the tree cache, one
// tree into a slot with its image blocks, TEDINFOs, texts and image data,
// the fix-ups of a loaded tree and the layout of the side-bar panel.
#include <cstring>

#include "bindings/aes.h"
#include "bindings/dos.h"
#include "bindings/vdi.h"
#include "dialogs/dlgtree.h"
#include "dialogs/meas.h"
#include "lmwinlib/vdi_ws.h"
#include "shell/lmfile.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

// Shared by all functions below: the tree index, the path, the cell size and one cache block
// divided into four slots. dlg_resources_close returns it to the empty state.
DLGRSC g_dlg_rsc;
int dlg_popup_no_arrow = 0;

namespace {

// The file being read: LMWIN.MSG, or LMWIN.MEN while the menu trees load.
struct READER {
    // The file offset of each tree's objects. It points to g_dlg_rsc.index and does not own it.
    const uint32_t *index;
    uint16_t trees;
    // Also marks the end of the last tree's objects, which have no following index entry to end
    // them.
    uint16_t index_offset;
    int menus;
};
// Must describe the file named by g_dlg_rsc.path whenever dlg_tree_read runs; the two are switched
// together in dlg_rsc_index_load.
READER rd;

// Texts that the program puts into trees: a registered block of its own.
struct PROGTEXTS {
    char separator[64];  // message 1126: a line of separator characters
    char equations[64];  // message 1189
    char page_label[16]; // side-bar: page counter texts and field
    char page_of[16];
    char page_text[8];
    char page_valid[8];
};
// Static, because trees hold far references into it for as long as they are loaded.
PROGTEXTS prog_texts;
uint16_t prog_sel = 0;

// Registers the block on first use. p must point into prog_texts, as the offset is its distance
// from the start of the block. Returns 0 if no selector could be had.
FARPTR prog_far(const char *p) {
    if (!prog_sel)
        prog_sel = seg_register(&prog_texts, sizeof prog_texts);
    return prog_sel
               ? FAR_MAKE(prog_sel, static_cast<uint16_t>(p - reinterpret_cast<const char *>(&prog_texts)))
               : 0;
}

// Cuts src to fit and always terminates dst; size must be at least 1, or size - 1 would wrap
// around.
void copy_text(char *dst, size_t size, const char *src) {
    size_t n = strnlen(src, size - 1);
    memcpy(dst, src, n);
    dst[n] = 0;
}

// Reads n bytes from an absolute offset. With allow_short a read that meets the end of the file
// counts as good and the missing tail is filled with zeros, so that no old cache contents show
// through.
bool read_at(int fd, uint32_t offset, void *buf, uint32_t n, bool allow_short) {
    if (lmf_seek(fd, static_cast<int32_t>(offset), 0) != static_cast<int32_t>(offset))
        return false;
    int32_t got = lmf_read(fd, buf, n);
    if (got < 0)
        return false;
    if (static_cast<uint32_t>(got) < n) {
        if (!allow_short)
            return false;
        memset(static_cast<uint8_t *>(buf) + got, 0, n - static_cast<uint32_t>(got));
    }
    return true;
}

// References carry a 16-bit offset, so the cache can be addressed this way only within 64 KB.
FARPTR cache_far(uint32_t cache_offset) {
    return FAR_MAKE(g_dlg_rsc.cache_sel, static_cast<uint16_t>(cache_offset));
}

// A file offset inside a range read from [lo, lo + bytes) and placed at
// `at` in the cache: its cache offset, or -1 when it lies outside.
int32_t place(uint32_t file_off, uint32_t lo, uint32_t bytes, uint32_t at, uint32_t need) {
    // need is the size of the element, which must fit completely: with lo 1000, 200 bytes and at
    // 480, offset 1050 gives 530, but a 28-byte element at 1180 ends at 1208 and gives -1.
    if (file_off < lo || file_off + need > lo + bytes)
        return -1;
    return static_cast<int32_t>(at + (file_off - lo));
}

// Makes sure that a text ends inside its own range, so later string functions cannot run on into
// other cache data.
bool terminated(uint32_t cache_off, uint32_t range_end) {
    const uint8_t *p = g_dlg_rsc.cache + cache_off;
    return cache_off < range_end && memchr(p, 0, range_end - cache_off) != nullptr;
}

// Whether the links of a tree read from the file form a tree: the root has
// no next object, every other object is reached exactly once from the root,
// each chain of children runs from its parent's ob_head along ob_next to
// the parent's ob_tail, whose ob_next is the parent, and an object without
// children has neither head nor tail. One pass over the objects, so that no
// later walk of the tree can loop.
bool forms_tree(const OBJECT *t, int16_t count) {
    if (count < 1 || t[0].ob_next != -1)
        return false;
    // One entry for each 24-byte object that the whole cache could hold; count is checked against
    // this before use.
    static uint8_t seen[DLG_CACHE_BYTES / 24 + 1];
    static int16_t order[DLG_CACHE_BYTES / 24 + 1];
    if (static_cast<size_t>(count) > sizeof order / sizeof order[0])
        return false;
    memset(seen, 0, static_cast<size_t>(count));
    int16_t reached = 1;
    order[0] = 0;
    seen[0] = 1;
    // order is a queue: reached objects are appended and their children examined in turn, which
    // needs no recursion. With the root's children 1 and 2 the links must read head 1, tail 2, 1
    // to 2 and 2 back to 0.
    for (int16_t k = 0; k < reached; k++) {
        int16_t p = order[k];
        int16_t head = t[p].ob_head, tail = t[p].ob_tail;
        if (head < 0 || tail < 0) {
            if (head != -1 || tail != -1)
                return false;
            continue;
        }
        for (int16_t c = head;; c = t[c].ob_next) {
            // An object met a second time means a loop or two parents, and both are refused.
            if (c < 0 || c >= count || seen[c])
                return false;
            seen[c] = 1;
            order[reached++] = c;
            if (t[c].ob_next == p) {
                if (c != tail)
                    return false;
                break;
            }
        }
    }
    // Objects that no chain reaches make the tree invalid as well.
    return reached == count;
}

// The common way out of a failed read: closes the file, empties the slot and reports the error.
// The tree number goes back to -1 so that dlg_tree_load does not take the half-read slot for a
// cached tree. Returns 0, which dlg_tree_read passes on.
int refuse(DLGSLOT &slot, int fd) {
    if (fd >= 0)
        lmf_close(fd);
    slot.tree = -1;
    slot.fill = slot.start;
    app_internal_error(DLG_ERR_BAD_TREE, nullptr);
    return 0;
}

// Falls back to a cell of 8 by 16 and a screen of 80 columns where the system gives no usable
// value, so later divisions by the cell width are possible.
void cell_size(void) {
    int16_t cw = 0, ch = 0, bw = 0, bh = 0;
    graf_handle(&cw, &ch, &bw, &bh);
    g_dlg_rsc.char_w = cw > 0 ? cw : 8;
    g_dlg_rsc.char_h = ch > 0 ? ch : 16;
    g_dlg_rsc.screen_w = lmw_screen_width();
    if (g_dlg_rsc.screen_w <= 0)
        g_dlg_rsc.screen_w = static_cast<int16_t>(80 * g_dlg_rsc.char_w);
}

// Lays the side-bar panel (menu tree 1) out for the screen's cell: the
// page indicator's texts and field, and every tool as high as its icon.
// Objects: 3, 5, 7, 9, 10 the mode buttons, 11 the add button, 12 the
// graphics tools (13..24), 25 the list panel with the list box 27, its
// slider 28 and the rows 31..42 (inside 30), 43 the status box, 44 and 45
// the page indicator.
void sidebar_layout(OBJECT *t, int16_t count) {
    // The code below addresses objects up to 45.
    if (count < 46)
        return;
    copy_text(prog_texts.page_label, sizeof prog_texts.page_label, "Page");
    copy_text(prog_texts.page_of, sizeof prog_texts.page_of, "of 1");
    copy_text(prog_texts.page_text, sizeof prog_texts.page_text, "1");
    copy_text(prog_texts.page_valid, sizeof prog_texts.page_valid, "9999");
    t[45].ob_spec = prog_far(prog_texts.page_label);
    // dlg_set_tedinfo takes no tree, so the global dlg_tree is switched for the call and restored
    // afterwards.
    OBJECT *saved = dlg_tree;
    dlg_tree = t;
    dlg_set_tedinfo(44, prog_far(prog_texts.page_text), prog_far(prog_texts.page_valid), 5);
    dlg_tree = saved;
    // Tools: every tool as high as its icon; each row of two moves up by
    // what the rows above it lost.
    const uint8_t *bb = static_cast<const uint8_t *>(dlg_far(t[13].ob_spec));
    if ((t[13].ob_type & 0xFF) != G_IMAGE || !bb)
        return;
    // Bytes 6 and 7 of the image block hold its height in lines. The first tool's icon sets the
    // height for all twelve.
    int16_t icon_h = static_cast<int16_t>(rd16(bb + 6));
    int16_t lost = 0;
    for (int row = 0; row < 6; row++) {
        // The old height is read before the loop overwrites it, since the loss of this row moves
        // the ones after it. With 32 pixels and icons of 24, the second row moves up 8 and the
        // third 16.
        int16_t old_h = t[13 + 2 * row].ob_height;
        for (int k = 0; k < 2; k++) {
            OBJECT &o = t[13 + 2 * row + k];
            o.ob_y = static_cast<int16_t>(o.ob_y - lost);
            o.ob_height = icon_h;
        }
        lost = static_cast<int16_t>(lost + (old_h - icon_h));
    }
}

// The mode and tool icons from the standard raster format to the device's.
void sidebar_icons(OBJECT *t, int16_t count) {
    static const int16_t icons[] = {3, 5, 7, 9, 10, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    int16_t cw, ch, bw, bh;
    int16_t handle = graf_handle(&cw, &ch, &bw, &bh);
    for (int16_t n : icons) {
        if (n >= count || (t[n].ob_type & 0xFF) != G_IMAGE)
            continue;
        uint8_t *bb = static_cast<uint8_t *>(dlg_far(t[n].ob_spec));
        if (!bb)
            continue;
        int16_t wb = static_cast<int16_t>(rd16(bb + 4)), hl = static_cast<int16_t>(rd16(bb + 6));
        // Rows of whole words: the transform goes word by word, and an odd
        // width would take it past the image's bytes.
        if (wb <= 0 || (wb & 1) || hl <= 0)
            continue;
        // Asks for the full image size, so an image that does not lie completely within its block
        // is skipped.
        uint8_t *data = far_host(rd32(bb), static_cast<uint32_t>(wb) * static_cast<uint32_t>(hl));
        if (!data || handle <= 0)
            continue;
        MFDB src = {data, static_cast<int16_t>(wb * 8), hl, static_cast<int16_t>((wb + 1) / 2), 1, 1, 0, 0,
                    0};
        // Source and target share the same memory and differ only in the format flag, so the icon
        // is converted in place. A second run would convert it again, hence the single call after
        // loading.
        MFDB dst = src;
        dst.fd_stand = 0;
        vr_trnfm(handle, &src, &dst);
    }
}

} // namespace

// Resolves a far reference to a host pointer; 0 stands for no reference and gives null.
void *dlg_far(uint32_t ref) {
    return ref ? far_host(ref) : nullptr;
}

int16_t dlg_cell_to_pixels(uint16_t word, int16_t cell, int16_t full, int is_width) {
    // A width word of exactly 80 means the full screen, which need not be 80 times the cell width.
    // The loader sets is_width for x positions as well as for widths.
    if (is_width && word == 80)
        return full;
    // The low byte counts cells and the high byte is a pixel offset, negative from 0x81 on: with a
    // cell of 8, 0x0203 gives 3 * 8 + 2 = 26 and 0xFE03 gives 24 - 2 = 22.
    int cells = word & 0xFF;
    int off = word >> 8;
    if (word >= 0x8100)
        off -= 256;
    return static_cast<int16_t>(cells * cell + off);
}

// Empties all slots, including their start and size. The stamps 0 to 3 make the slots be taken in
// order at first, and the counter starts above them so that a slot in use is always newer than an
// untouched one.
void dlg_cache_reset(void) {
    for (int s = 0; s < DLG_SLOTS; s++) {
        DLGSLOT &sl = g_dlg_rsc.slot[s];
        sl = DLGSLOT{};
        sl.tree = -1;
        sl.stamp = static_cast<uint16_t>(s);
    }
    g_dlg_rsc.counter = 4;
}

// Reads tree into slot s and makes it usable: objects first, then image blocks, TEDINFOs and
// texts, each as one contiguous range, then the image data during the fix-ups. Returns 1 with *out
// set, or 0 with *out null and the slot empty. The slot's start and size must be set before.
int dlg_tree_read(int s, int16_t tree, OBJECT **out) {
    DLGRSC &g = g_dlg_rsc;
    DLGSLOT &slot = g.slot[s];
    *out = nullptr;
    slot.tree = tree;
    slot.fill = slot.start;
    int fd = lmf_open(g.path, LMF_READ);
    if (fd < 0 || !g.cache || tree < 0 || tree >= rd.trees)
        return refuse(slot, fd);
    uint32_t lo = rd.index[tree] & 0xFFFF;
    // A tree ends where the next one starts, and the last one where the index starts.
    uint32_t hi = tree + 1 < rd.trees ? rd.index[tree + 1] & 0xFFFF : rd.index_offset;
    uint32_t room_end = static_cast<uint32_t>(slot.start) + slot.size;
    // The objects must be a whole number of 24-byte records and fit the slot: 240 bytes make 10
    // objects.
    if (hi <= lo || (hi - lo) % 24 || slot.fill + (hi - lo) > room_end)
        return refuse(slot, fd);
    int16_t count = static_cast<int16_t>((hi - lo) / 24);
    slot.obj_lo = slot.fill;
    if (!read_at(fd, lo, g.cache + slot.fill, hi - lo, false))
        return refuse(slot, fd);
    slot.fill = static_cast<uint16_t>(slot.fill + (hi - lo));
    slot.obj_hi = slot.fill;
    OBJECT *t = reinterpret_cast<OBJECT *>(g.cache + slot.obj_lo);
    // The links are checked before anything follows them.
    if (!forms_tree(t, count))
        return refuse(slot, fd);

    // The file ranges of image blocks, TEDINFOs and texts.
    uint32_t img_lo = 0xFFFF, img_hi = 0, ted_lo = 0xFFFF, ted_hi = 0, txt_lo = 0xFFFF, txt_hi = 0;
    // Widens the range a..b to include v. The starting values 0xFFFF and 0 put b below a, which
    // read_range takes as an empty range.
    auto note = [](uint32_t v, uint32_t &a, uint32_t &b) {
        a = v < a ? v : a;
        b = v > b ? v : b;
    };
    for (int16_t i = 0; i < count; i++) {
        uint8_t type = static_cast<uint8_t>(t[i].ob_type);
        uint32_t off = t[i].ob_spec & 0xFFFF;
        if (type == G_IMAGE)
            note(off, img_lo, img_hi);
        else if (type == G_TEXT || type == G_BOXTEXT || type == G_FTEXT || type == G_FBOXTEXT)
            note(off, ted_lo, ted_hi);
        else if (type == G_BUTTON || type == G_STRING || type == G_TITLE)
            note(off, txt_lo, txt_hi);
    }
    auto read_range = [&](uint32_t a, uint32_t b, uint32_t extra, uint16_t *at_lo, uint16_t *at_hi,
                          bool allow_short) -> bool {
        *at_lo = *at_hi = slot.fill;
        // A tree without such elements is no error; the range is then empty at the current fill
        // position.
        if (b < a)
            return true;
        // b is the start of the last element, so extra adds its size: TEDINFOs at 500 and 528 with
        // an extra of 28 give 56 bytes.
        uint32_t n = b - a + extra;
        if (slot.fill + n > room_end || !read_at(fd, a, g.cache + slot.fill, n, allow_short))
            return false;
        slot.fill = static_cast<uint16_t>(slot.fill + n);
        *at_hi = slot.fill;
        return true;
    };
    if (!read_range(img_lo, img_hi, 14, &slot.img_lo, &slot.img_hi, false) ||
        !read_range(ted_lo, ted_hi, 28, &slot.ted_lo, &slot.ted_hi, false))
        return refuse(slot, fd);
    // The TEDINFOs refer to texts of their own, so the text range is known only after they are in
    // the cache. Their references are still file offsets at this point.
    for (int16_t i = 0; i < count; i++) {
        uint8_t type = static_cast<uint8_t>(t[i].ob_type);
        if (!(type == G_TEXT || type == G_BOXTEXT || type == G_FTEXT || type == G_FBOXTEXT))
            continue;
        int32_t at = place(t[i].ob_spec & 0xFFFF, ted_lo, slot.ted_hi - slot.ted_lo, slot.ted_lo, 28);
        if (at < 0)
            return refuse(slot, fd);
        const uint8_t *ted = g.cache + at;
        for (int k = 0; k < 3; k++)
            note(rd32(ted + 4 * k) & 0xFFFF, txt_lo, txt_hi);
    }
    // The length of the last text is not known in advance, so a fixed reserve is read behind its
    // start. That may reach past the end of the file, hence the short read is allowed.
    if (!read_range(txt_lo, txt_hi, DLG_LAST_TEXT_ROOM, &slot.txt_lo, &slot.txt_hi, true))
        return refuse(slot, fd);

    // Fix-ups, object by object.
    g.char_w = g.char_w > 0 ? g.char_w : 8;
    g.char_h = g.char_h > 0 ? g.char_h : 16;
    auto text_at = [&](uint32_t file_off, int32_t *at) -> bool {
        *at = place(file_off, txt_lo, slot.txt_hi - slot.txt_lo, slot.txt_lo, 1);
        return *at >= 0 && terminated(static_cast<uint32_t>(*at), slot.txt_hi);
    };
    for (int16_t i = 0; i < count; i++) {
        OBJECT &o = t[i];
        if (o.ob_next < -1 || o.ob_next >= count || o.ob_head < -1 || o.ob_head >= count || o.ob_tail < -1 ||
            o.ob_tail >= count)
            return refuse(slot, fd);
        // The fix-ups overwrite the file's values in place, so they may run only once per read; a
        // cached tree is already in pixels.
        o.ob_x = dlg_cell_to_pixels(static_cast<uint16_t>(o.ob_x), g.char_w, g.screen_w, 1);
        o.ob_y = dlg_cell_to_pixels(static_cast<uint16_t>(o.ob_y), g.char_h, 0, 0);
        o.ob_width = dlg_cell_to_pixels(static_cast<uint16_t>(o.ob_width), g.char_w, g.screen_w, 1);
        o.ob_height = dlg_cell_to_pixels(static_cast<uint16_t>(o.ob_height), g.char_h, 0, 0);
        uint8_t type = static_cast<uint8_t>(o.ob_type);
        o.ob_type = type; // kind bits are the loader's to set
        if (type == G_TEXT || type == G_BOXTEXT || type == G_FTEXT || type == G_FBOXTEXT) {
            // at needs no test here, as the loop that collected the texts has refused any TEDINFO
            // outside the range.
            int32_t at = place(o.ob_spec & 0xFFFF, ted_lo, slot.ted_hi - slot.ted_lo, slot.ted_lo, 28);
            uint8_t *ted = g.cache + at;
            int32_t tx[3];
            for (int k = 0; k < 3; k++)
                if (!text_at(rd32(ted + 4 * k) & 0xFFFF, &tx[k]))
                    return refuse(slot, fd);
            // The text must have all of its txtlen bytes inside the range, not just its
            // terminator, because it serves as the buffer of the field.
            int16_t txtlen = static_cast<int16_t>(rd16(ted + 24));
            if (txtlen <= 0 || static_cast<uint32_t>(tx[0]) + static_cast<uint32_t>(txtlen) > slot.txt_hi)
                return refuse(slot, fd);
            o.ob_spec = cache_far(static_cast<uint32_t>(at));
            for (int k = 0; k < 3; k++)
                wr32(ted + 4 * k, cache_far(static_cast<uint32_t>(tx[k])));
            if (strchr(reinterpret_cast<char *>(g.cache + tx[1]), ':'))
                o.ob_type |= DLG_KIND_LABELLED;
        } else if (type == G_IMAGE) {
            int32_t at = place(o.ob_spec & 0xFFFF, img_lo, slot.img_hi - slot.img_lo, slot.img_lo, 14);
            uint8_t *bb = g.cache + at;
            // The image size is bytes per line times lines. The data is appended at fill, and the
            // block's reference to it changes from a file offset to a cache reference.
            uint32_t n = static_cast<uint32_t>(rd16(bb + 4)) * rd16(bb + 6);
            if (n == 0 || slot.fill + n > room_end ||
                !read_at(fd, rd32(bb) & 0xFFFF, g.cache + slot.fill, n, false))
                return refuse(slot, fd);
            wr32(bb, cache_far(slot.fill));
            slot.fill = static_cast<uint16_t>(slot.fill + n);
            o.ob_spec = cache_far(static_cast<uint32_t>(at));
        } else if (type == G_BUTTON || type == G_STRING || type == G_TITLE) {
            int32_t at;
            if (!text_at(o.ob_spec & 0xFFFF, &at))
                return refuse(slot, fd);
            char *text = reinterpret_cast<char *>(g.cache + at);
            o.ob_spec = cache_far(static_cast<uint32_t>(at));
            if ((o.ob_state & OBS_DISABLED) && text[0] == '-') {
                // A menu separator: a line as wide as the object.
                if (!prog_texts.separator[0])
                    copy_text(prog_texts.separator, sizeof prog_texts.separator, msg_text(1126));
                // The separator line serves menus of any width by starting further in: an object
                // of 160 pixels with a cell of 8 has 20 columns, so 30 characters are skipped. A
                // short message limits skip to its length.
                int skip = 50 - o.ob_width / g.char_w;
                int len = static_cast<int>(strlen(prog_texts.separator));
                skip = skip < 0 ? 0 : (skip > len ? len : skip);
                o.ob_spec = prog_far(prog_texts.separator + skip);
            } else if (text[0] == ' ' && text[1] == 0x17 && text[2] == ' ' && text[3] == '-') {
                // A popup list: current-item byte, shown text, then the items.
                o.ob_type |= DLG_KIND_POPUP;
                o.ob_flags |= OBF_SELECTABLE | OBF_TOUCHEXIT;
                // The object in front of the list can be clicked as well, so it gets the same
                // flags.
                if (i > 0)
                    t[i - 1].ob_flags |= OBF_SELECTABLE | OBF_TOUCHEXIT;
                // The first byte becomes the number of the current item, starting at 0. Ending the
                // text at the first bar separates the shown text from the items, which stay behind
                // it in the cache.
                text[0] = 0;
                char *bar = strchr(text + 1, '|');
                if (bar)
                    *bar = 0;
                o.ob_spec = cache_far(static_cast<uint32_t>(at + 1));
                // The width follows the shown text and replaces the one from the file: 10
                // characters with a cell of 8 give 80 pixels.
                o.ob_width = static_cast<int16_t>(strlen(text + 1) * g.char_w);
            } else if (text[0] == '?' && text[1] == 0) {
                // A text of just "?" is the help button; dlg_template_build makes no control for
                // it.
                o.ob_type |= DLG_KIND_HELP;
                o.ob_flags |= OBF_SELECTABLE | OBF_EXIT | OBF_TOUCHEXIT;
            } else if (type == G_STRING && strchr(text, ':')) {
                o.ob_type |= DLG_KIND_LABELLED;
            }
        }
    }
    lmf_close(fd);
    *out = t;
    if (!rd.menus)
        meas_attach_templates(tree, t, count);
    return 1;
}

// Returns 1 for a tree read from the file, 0 for one found in the cache and -1 on failure with
// *out null. The pointer stays good until the slot is used for another tree.
int dlg_tree_load(uint16_t stamp_base, int16_t tree, OBJECT **out) {
    DLGRSC &g = g_dlg_rsc;
    // Menu trees live in slots 0 and 1, dialog trees in 2 and 3: the two
    // files number their trees alike.
    int first = stamp_base >= DLG_MENU_STAMP ? 0 : 2, last = first + 1;
    int found = -1, lru = -1;
    uint16_t least = 0xFFFF;
    for (int s = 0; s < DLG_SLOTS; s++) {
        DLGSLOT &sl = g.slot[s];
        // The counter restarts at 4 after 31000, so stamps above 30000 are lowered, 30001 to 5 for
        // instance. Otherwise slots used just before the restart would look newer than those used
        // after it.
        if (sl.stamp > 30000 && sl.stamp < DLG_MENU_STAMP)
            sl.stamp = static_cast<uint16_t>(sl.stamp - 29996);
        if (s < first || s > last)
            continue;
        if (found < 0 && sl.tree == tree)
            found = s;
        if (sl.stamp < DLG_MENU_STAMP && sl.stamp < least) {
            least = sl.stamp;
            lru = s;
        }
    }
    // A cached copy wins. Menus otherwise take the first free slot of their pair, dialogs the
    // least recently used one.
    int s =
        found >= 0 ? found : (stamp_base >= DLG_MENU_STAMP ? (g.slot[first].tree < 0 ? first : last) : lru);
    if (s < 0) {
        *out = nullptr;
        return -1;
    }
    g.slot[s].stamp = static_cast<uint16_t>(stamp_base + g.counter);
    if (++g.counter > 31000)
        g.counter = 4;
    // A cached tree is returned as it stands, including any changes made since it was read.
    if (found >= 0) {
        *out = reinterpret_cast<OBJECT *>(g.cache + g.slot[s].obj_lo);
        return 0;
    }
    return dlg_tree_read(s, tree, out) ? 1 : -1;
}

// Loads the index of the message file and, in between, both menu trees from LMWIN.MEN. Path, index
// block and rd are pointed at the menu file for that time and then put back. Returns 1, or 0 with
// everything released. The slots must have been reset before.
int dlg_rsc_index_load(const char *msg_path) {
    DLGRSC &g = g_dlg_rsc;
    copy_text(g.path, sizeof g.path, msg_path);
    size_t plen = strlen(g.path);
    if (plen < 4)
        return 0;
    int fd = lmf_open(g.path, LMF_READ);
    if (fd < 0)
        return 0;
    bool ok = lmf_read(fd, g.header, DLG_RSC_HEADER) == DLG_RSC_HEADER;
    // The header holds the number of trees at byte 22 and the offset of the index at byte 18.
    g.trees = ok ? rd16(g.header + 22) : 0;
    uint16_t index_offset = ok ? rd16(g.header + 18) : 0;
    ok = ok && g.trees > 0;
    if (ok)
        g.index = static_cast<uint32_t *>(os_alloc(static_cast<uint32_t>(g.trees) * 4));
    ok = ok && g.index && read_at(fd, index_offset, g.index, static_cast<uint32_t>(g.trees) * 4, false);
    lmf_close(fd);
    if (!ok) {
        dlg_resources_close();
        return 0;
    }
    // The menu index is about to overwrite the block, so the message index is kept aside.
    uint32_t *msg_index = new uint32_t[g.trees];
    memcpy(msg_index, g.index, static_cast<size_t>(g.trees) * 4);

    // LMWIN.MEN: its index goes into the same block, which must hold it.
    g.path[plen - 2] = static_cast<char>(g.path[plen - 2] == 's' ? 'e' : 'E');
    // Each letter is replaced in its own case, so ".msg" becomes ".men" and ".MSG" becomes ".MEN".
    g.path[plen - 1] = static_cast<char>(g.path[plen - 1] == 'g' ? 'n' : 'N');
    uint8_t men_header[DLG_RSC_HEADER];
    fd = lmf_open(g.path, LMF_READ);
    ok = fd >= 0 && lmf_read(fd, men_header, DLG_RSC_HEADER) == DLG_RSC_HEADER;
    uint16_t men_trees = ok ? rd16(men_header + 22) : 0;
    // Both menu trees are needed, and the menu index must not be longer than the block allocated
    // for the message index.
    if (ok && (men_trees < 2 || men_trees > g.trees)) {
        app_internal_error(DLG_ERR_BAD_TREE, nullptr);
        ok = false;
    }
    ok = ok && read_at(fd, rd16(men_header + 18), g.index, static_cast<uint32_t>(men_trees) * 4, false);
    if (fd >= 0)
        lmf_close(fd);
    if (ok) {
        g.cache = static_cast<uint8_t *>(os_alloc(DLG_CACHE_BYTES));
        g.cache_sel = g.cache ? seg_register(g.cache, DLG_CACHE_BYTES) : 0;
        ok = g.cache_sel != 0;
    }
    OBJECT *menu[2] = {nullptr, nullptr};
    if (ok) {
        memset(g.cache, 0, DLG_CACHE_BYTES);
        cell_size();
        rd = READER{g.index, men_trees, rd16(men_header + 18), 1};
        uint16_t fill = 0;
        for (int k = 0; ok && k < 2; k++) {
            g.slot[k].start = fill;
            // While a menu tree is read, its slot may use all the space left. Afterwards it
            // shrinks to what was used, rounded up to 16 bytes, 1001 to 1008 for instance, and the
            // next slot starts there.
            g.slot[k].size = static_cast<uint16_t>(DLG_CACHE_BYTES - fill);
            ok = dlg_tree_load(DLG_MENU_STAMP, static_cast<int16_t>(k), &menu[k]) == 1;
            fill = static_cast<uint16_t>((g.slot[k].fill + 15) & ~15);
            g.slot[k].size = static_cast<uint16_t>(fill - g.slot[k].start);
        }
        // What is left makes the two dialog slots.
        uint16_t half = static_cast<uint16_t>((DLG_CACHE_BYTES - fill) / 2);
        g.slot[2].start = g.slot[2].fill = fill;
        g.slot[3].start = g.slot[3].fill = static_cast<uint16_t>(fill + half);
        g.slot[2].size = g.slot[3].size = half;
    }
    // Done before the error exit, so the restore happens on both outcomes. dlg_tree_read opens
    // g.path for each tree and must find the message file there again.
    g.path[plen - 2] = msg_path[plen - 2];
    g.path[plen - 1] = msg_path[plen - 1];
    memcpy(g.index, msg_index, static_cast<size_t>(g.trees) * 4);
    delete[] msg_index;
    rd = READER{g.index, g.trees, index_offset, 0};
    if (!ok) {
        dlg_resources_close();
        return 0;
    }
    int16_t n1 = static_cast<int16_t>((g.slot[1].obj_hi - g.slot[1].obj_lo) / 24);
    int16_t n0 = static_cast<int16_t>((g.slot[0].obj_hi - g.slot[0].obj_lo) / 24);
    sidebar_icons(menu[1], n1);
    // Object 151 of the first menu tree shows a message text instead of the one from the file.
    if (n0 > 151) {
        copy_text(prog_texts.equations, sizeof prog_texts.equations, msg_text(1189));
        menu[0][151].ob_spec = prog_far(prog_texts.equations);
    }
    sidebar_layout(menu[1], n1);
    // The four unit names are fields 8 to 11 of message 1171.
    for (int u = 0; u < 4; u++) {
        int left = 0;
        util_pick_field(g.unit_names[u], sizeof g.unit_names[u], msg_text(1171), 8 + u, &left);
    }
    return 1;
}

// Closing first frees what an earlier call loaded. The reset must come before loading, because the
// menu trees go into the first slots marked as free. Returns the result of dlg_rsc_index_load.
int dlg_resources_open(const char *msg_path) {
    dlg_resources_close();
    dlg_cache_reset();
    lmw_aes_set_resolver(dlg_far);
    return dlg_rsc_index_load(msg_path);
}

// Can be called at any time, also after a load that stopped halfway, since each resource is tested
// and then cleared.
void dlg_resources_close(void) {
    DLGRSC &g = g_dlg_rsc;
    // The selector goes before the memory it refers to.
    if (g.cache_sel)
        seg_unregister(g.cache_sel);
    if (g.cache)
        os_free(g.cache);
    if (g.index)
        os_free(g.index);
    g.cache = nullptr;
    g.cache_sel = 0;
    g.index = nullptr;
    g.trees = 0;
    rd = READER{};
    dlg_cache_reset();
    // The current tree may have been in the freed cache, so the pointer must not survive it.
    dlg_tree = nullptr;
}

int16_t dlg_tree_count(void) {
    DLGRSC &g = g_dlg_rsc;
    if (!dlg_tree || !g.cache)
        return 0;
    // A loaded tree is recognised by its address, the first object of a slot, and its size follows
    // from the 24-byte records.
    for (const DLGSLOT &sl : g.slot)
        if (sl.tree >= 0 && reinterpret_cast<uint8_t *>(dlg_tree) == g.cache + sl.obj_lo)
            return static_cast<int16_t>((sl.obj_hi - sl.obj_lo) / 24);
    // A tree of the caller's own (tests, built-in trees): up to its last object.
    for (int16_t i = 0; i < 4096; i++)
        if (dlg_tree[i].ob_flags & OBF_LASTOB)
            return static_cast<int16_t>(i + 1);
    return 0;
}

int16_t dlg_tree_number(void) {
    DLGRSC &g = g_dlg_rsc;
    if (!dlg_tree || !g.cache)
        return 0;
    // Only trees in the cache have a number. 0 is returned for others too, so the result does not
    // tell them from tree 0.
    for (const DLGSLOT &sl : g.slot)
        if (sl.tree >= 0 && reinterpret_cast<uint8_t *>(dlg_tree) == g.cache + sl.obj_lo)
            return sl.tree;
    return 0;
}

// Restricts drawing to a rectangle given as x, y, width, height. The VDI wants inclusive corners:
// 10, 20, 30, 40 becomes 10, 20 to 39, 59. Nothing is drawn here.
void dlg_redraw_rect(int16_t workstation, const int16_t *rect) {
    int16_t pxy[4] = {rect[0], rect[1], static_cast<int16_t>(rect[0] + rect[2] - 1),
                      static_cast<int16_t>(rect[1] + rect[3] - 1)};
    vs_clip(workstation, 1, pxy);
}

// Saves the screen under a rectangle, or puts it back when save is 0. There is a single buffer, so
// a save belongs to the next restore, which must name the same rectangle. Saving returns 0 if no
// buffer could be had; restoring returns 1 even when nothing was saved.
int dlg_save_screen(int16_t workstation, int save, const int16_t *rect) {
    static MFDB buffer;
    // An MFDB with a null address stands for the screen itself.
    MFDB screen = {};
    int16_t pxy[8] = {rect[0],
                      rect[1],
                      static_cast<int16_t>(rect[0] + rect[2] - 1),
                      static_cast<int16_t>(rect[1] + rect[3] - 1),
                      rect[0],
                      rect[1],
                      static_cast<int16_t>(rect[0] + rect[2] - 1),
                      static_cast<int16_t>(rect[1] + rect[3] - 1)};
    // The mouse pointer is hidden while copying, so that it does not get into the saved image or
    // is left behind by the restore.
    graf_mouse(256, nullptr);
    if (save) {
        buffer = MFDB{};
        vdi_esc18503(workstation, &buffer);
        if (buffer.fd_addr)
            vro_cpyfm(workstation, 3, pxy, &screen, &buffer);
    } else if (buffer.fd_addr) {
        vro_cpyfm(workstation, 3, pxy, &buffer, &screen);
        // The buffer is handed back only after its contents are on the screen again.
        vdi_esc18504(workstation, &buffer);
    }
    graf_mouse(257, nullptr);
    return save ? buffer.fd_addr != nullptr : 1;
}
