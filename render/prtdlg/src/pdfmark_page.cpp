// pdfmark output while a page is drawn: the frame renderer's hook for each
// text run reads the composed line being drawn and makes its notes, links
// and outline entries. It does nothing unless a PostScript printer prints
// with the Acrobat setting on.
#include <cstring>
#include <string>
#include <vector>

#include "lmwinlib/print.h"
#include "model/ptag.h"
#include "model/txtstream.h"
#include "render/frame.h"
#include "render/map.h"
#include "render/prtset.h"
#include "shell/lmmem.h"

namespace {

constexpr int kFollowing = 64; // paragraphs looked at for an entry's first count

bool pdfmark_active() {
    return ps_acrobat && rnd_map.device > RND_PRINTER_MIN && lmw_print_is_postscript();
}

// The line's header copied, its tag's name; false for a node that is not a
// composed line.
bool read_line(FARPTR node, LINEHDR *h, char tag[17]) {
    const LINEHDR *p = node ? ts_line_hdr(node) : nullptr;
    if (!p || (p->kind & LN_KIND_MASK) != LN_LINE)
        return false;
    *h = *p;
    tag[0] = 0;
    if (h->tag) {
        const TAGREC *t = tagrec_host(h->tag);
        if (t) {
            std::memcpy(tag, t->name, 16);
            tag[16] = 0;
        }
    }
    return true;
}

// The tags of the paragraphs that start after a line in its chain.
std::vector<std::string> following_tags(FARPTR next) {
    std::vector<std::string> tags;
    for (int steps = 0; next && steps < RND_WALK_MAX && (int)tags.size() < kFollowing; steps++) {
        LINEHDR h;
        char tag[17];
        const uint8_t *raw = ts_node(next);
        if (!raw)
            break;
        FARPTR after = reinterpret_cast<const LINEHDR *>(raw)->next;
        if (read_line(next, &h, tag) && (h.kind & LN_PARA_START))
            tags.emplace_back(tag);
        next = after;
    }
    return tags;
}

PSLINE line_view(FARPTR node, const LINEHDR &h, const char *tag) {
    PSLINE l{};
    l.tag = tag;
    l.text = h.para ? mem_h_addr(h.para) : nullptr;
    l.len = l.text ? mem_h_size(h.para) : 0;
    l.x = h.x;
    l.width = h.measure;
    l.baseline = static_cast<int16_t>((h.depth < 0 ? -h.depth : h.depth) + h.shift);
    l.ascent = static_cast<int16_t>(h.ascent);
    l.descent = static_cast<int16_t>(h.descent);
    l.key = node;
    return l;
}

FARPTR g_hook_line = 0; // the line whose first run the hook has seen

} // namespace

extern "C" {

void ps_link_line(FARPTR node) {
    LINEHDR h;
    char tag[17];
    if (!read_line(node, &h, tag))
        return;
    PSLINE l = line_view(node, h, tag);
    ps_link_of(&l);
}

void ps_bookmark_line(FARPTR node) {
    LINEHDR h;
    char tag[17];
    if (!read_line(node, &h, tag) || !(h.kind & LN_PARA_START))
        return;
    std::vector<std::string> tags = following_tags(h.next);
    std::vector<const char *> names;
    for (const std::string &t : tags)
        names.push_back(t.c_str());
    PSLINE l = line_view(node, h, tag); // the text is taken after the walk has mapped its nodes
    ps_bookmark_of(&l, names.data(), static_cast<int>(names.size()));
}

void ps_link(const char *, const uint8_t *, uint16_t) {
    ps_link_line(rnd_line_drawn);
}

void ps_bookmark(const char *, uint16_t) {
    ps_bookmark_line(rnd_line_drawn);
}

void ps_page_hook(int16_t, const RUNREC *run, const uint8_t *, int16_t x, int16_t y) {
    FARPTR node = rnd_line_drawn;
    if (!pdfmark_active() || !run || !node)
        return;
    LINEHDR h;
    char tag[17];
    if (!read_line(node, &h, tag))
        return;
    bool first_run = node != g_hook_line;
    g_hook_line = node;
    const uint8_t *text = h.para ? mem_h_addr(h.para) : nullptr;
    uint16_t len = text ? mem_h_size(h.para) : 0;
    if (text && !(run->tflags & RUNT_OWN_DATA)) {
        // The items between runs: those after this run, and on a paragraph's
        // first line those before its first run.
        uint32_t from = static_cast<uint32_t>(run->text) + run->count;
        uint32_t starts[2] = {(first_run && (h.kind & LN_PARA_START)) ? 0u : from, from};
        for (int pass = 0; pass < 2; pass++) {
            uint32_t pos = starts[pass], stop = pass == 0 ? run->text : len;
            if (pass == 0 && starts[0] == from)
                continue;
            while (pos < stop && pos < len) {
                uint8_t c = text[pos];
                if (c == TXT_ATTR) {
                    pos += ATTRREC_BYTES;
                } else if (c == TXT_ITEM) {
                    int32_t end = txt_item_end(text, len, static_cast<uint16_t>(pos));
                    ps_annotation_in(static_cast<uint16_t>(pos), text, len, x, y, run->width,
                                     static_cast<int16_t>(run->ascent));
                    if (end <= static_cast<int32_t>(pos))
                        break;
                    pos = static_cast<uint32_t>(end);
                } else if (pass == 1) {
                    break;
                } else {
                    pos++;
                }
            }
        }
    }
    ps_link_line(node);
    if (first_run)
        ps_bookmark_line(node);
}

} // extern "C"
