// The line-node store: reserve, take, commit and free of LINENODE records in
// the memory slots of the paged memory.
#include "ts_internal.h"

#include <cstring>

namespace {

FARPTR rd_far(const uint8_t *p) {
    return rd32(p);
}

// The far address of a slot's free-list field (the prev of its first free node).
FARPTR slot_head_field(uint16_t slot) {
    FARPTR base = far_from_host(g_nodes);
    return base + offsetof(NODESTORE, slot) + slot * sizeof(SLOTENTRY) + 4;
}

// The low five bits of a node's offset hold its slot number, so a far pointer alone tells which
// slot entry it belongs to.
inline uint16_t slot_of(FARPTR p) {
    return FAR_OFF(p) & 31u;
}

} // namespace

// Maps the node's slot when another one is mapped, so a host pointer from an earlier call may not
// outlive a call for a node in a different slot. Null, a foreign selector, slot 0 and a failed
// mapping give nullptr.
uint8_t *ts_node(FARPTR p) {
    if (!p || FAR_SEL(p) != SEL_FRAME0 || !g_nodes)
        return nullptr;
    uint16_t slot = slot_of(p);
    if (slot == 0)
        return nullptr;
    if (g_nodes->mapped_slot != slot && !mem_node_slot_map(slot))
        return nullptr;
    return far_host(p, NODE_BYTES);
}

// Reserving takes nothing off a list: it makes sure one slot can supply n nodes and sets the
// allowance that ts_take_node counts down. A new reserve replaces the old allowance, it does not
// add to it.
int ts_reserve_nodes(uint16_t n) {
    if (!g_nodes)
        return 0;
    if (!g_nodes->current_free)
        g_nodes->current_free = g_nodes->slot[1].free_list;
    uint16_t slot = g_nodes->current_free ? slot_of(g_nodes->current_free) : 1;
    // Without EMS the current slot is kept while it has n free nodes; otherwise mem_node_slot_find
    // has to choose.
    if (!ts_ems && slot > 0 && g_nodes->slot[slot].free >= n && g_nodes->current_free) {
        g_ts.nodes_left = n;
        return 1;
    }
    if (!mem_node_slot_find(n))
        return 0;
    g_ts.nodes_left = n;
    return 1;
}

uint16_t ts_reserve_left(void) {
    return g_ts.nodes_left;
}

FARPTR ts_take_node(void) {
    if (!g_nodes || g_ts.nodes_left == 0)
        return 0;
    FARPTR n = g_nodes->current_free;
    uint8_t *p = ts_node(n);
    if (!p)
        return 0;
    // Just the cursor moves. The slot's free_list and free count stay as they were until
    // ts_line_extent charges the line, which is why ts_drop_line can undo the takes.
    g_nodes->current_free = rd_far(p);
    g_ts.nodes_left--;
    return n;
}

void ts_drop_line(FARPTR header) {
    if (!header || !g_nodes)
        return;
    // The header and its runs are the nodes taken from the free list in
    // order; a cut ended them with a null next, which is linked back to the
    // rest of the list.
    FARPTR after = g_nodes->current_free;
    FARPTR n = header;
    for (unsigned guard = 0; guard < 512; guard++) {
        uint8_t *p = ts_node(n);
        if (!p)
            break;
        FARPTR next = rd_far(p);
        // The last node still links to the free list, so there is nothing to repair.
        if (next == after)
            break;
        if (!next) {
            wr32(p, after);
            if (uint8_t *a = ts_node(after))
                wr32(a + 4, n);
            break;
        }
        n = next;
    }
    // The cursor goes back to the header and the allowance is cleared, so a new ts_reserve_nodes
    // is needed before the next take.
    g_nodes->current_free = header;
    g_ts.nodes_left = 0;
}

int ts_line_extent(FARPTR header, uint16_t committed, uint16_t *grow_ascent, uint16_t *grow_descent) {
    if (grow_ascent)
        *grow_ascent = 0;
    if (grow_descent)
        *grow_descent = 0;
    LINEHDR *h = ts_line_hdr(header);
    if (!h || !g_nodes)
        return 0;
    uint16_t slot = slot_of(header);
    uint16_t count = committed;
    int equation = 0;
    // Zero means the nodes are still to be counted by walking the runs; any other count is charged
    // as given, and then neither heights nor the equation result are worked out.
    if (committed == 0) {
        count = 1;
        uint16_t asc = h->ascent, desc = h->descent;
        uint16_t old_asc = asc, old_desc = desc;
        int follow = (g_ts.tflags2 & TAGF2_FONT_HEIGHTS) != 0;
        // A negative depth marks a line with a drop capital, whose first run must not raise the
        // line's ascent or descent.
        int skip_first = h->depth < 0;
        FARPTR r = h->first_run;
        for (unsigned guard = 0; r && guard < 512; guard++) {
            RUNNODE *rn = ts_run_node(r);
            if (!rn)
                break;
            count++;
            if ((rn->r.rflags & RUNF_ITEM_MASK) == RUNF_EQUATION)
                equation = 1;
            if (follow && !skip_first) {
                if (rn->r.ascent > asc)
                    asc = rn->r.ascent;
                if (rn->r.descent > desc)
                    desc = rn->r.descent;
            }
            skip_first = 0;
            r = rn->next;
        }
        h = ts_line_hdr(header);
        if (h && follow) {
            h->ascent = asc;
            h->descent = desc;
            // With a stored ascent of 120 and a run of 240, the line is raised to 240 and the
            // caller is told 120.
            if (grow_ascent)
                *grow_ascent = (uint16_t)(asc - old_asc);
            if (grow_descent)
                *grow_descent = (uint16_t)(desc - old_desc);
        }
    }
    SLOTENTRY &s = g_nodes->slot[slot];
    s.free = s.free >= count ? (uint16_t)(s.free - count) : 0;
    // The list now starts behind the line's nodes, and the new first node's prev is pointed at the
    // slot's head field below.
    s.free_list = g_nodes->current_free;
    g_nodes->charged_slot = slot;
    if (uint8_t *f = ts_node(g_nodes->current_free))
        wr32(f + 4, slot_head_field(slot));
    return equation;
}

void ts_free_lines(FARPTR first) {
    if (!g_nodes)
        return;
    FARPTR n = first;
    for (unsigned guard = 0; n && guard < 32u * 512u; guard++) {
        uint8_t *p = ts_node(n);
        if (!p)
            break;
        // Read the next line now, since the relinking below overwrites this field.
        FARPTR next = rd_far(p);
        uint16_t slot = slot_of(n);
        SLOTENTRY &s = g_nodes->slot[slot];
        FARPTR old_first = s.free_list;
        FARPTR last = n;
        uint16_t added = 1;
        // A line header with three runs goes back as one chain of four nodes; any other node goes
        // back alone.
        if ((p[10] & LN_KIND_MASK) == LN_LINE && rd_far(p + 26)) {
            // The header goes in front of its runs; the runs keep their links.
            FARPTR r = rd_far(p + 26);
            wr32(p, r);
            for (unsigned g2 = 0; r && g2 < 512; g2++) {
                uint8_t *rp = ts_node(r);
                if (!rp)
                    break;
                added++;
                last = r;
                r = rd_far(rp);
            }
            // Walking the runs may have mapped another slot, so the header's address is fetched
            // again.
            p = ts_node(n);
            if (uint8_t *fr = ts_node(rd_far(p)))
                wr32(fr + 4, n);
        }
        if (uint8_t *lp = ts_node(last))
            wr32(lp, old_first);
        if (uint8_t *op = ts_node(old_first))
            wr32(op + 4, last);
        if ((p = ts_node(n)))
            wr32(p + 4, slot_head_field(slot));
        s.free_list = n;
        s.free = (uint16_t)(s.free + added);
        n = next;
    }
    // This happens for an empty chain too, so a call with 0 just resets the cursor and the
    // allowance.
    g_nodes->current_free = g_nodes->slot[1].free_list;
    g_ts.nodes_left = 0;
    if (ts_ems) {
        for (uint16_t k = 3; k < NODE_SLOTS; k++) {
            SLOTENTRY &s = g_nodes->slot[k];
            // A slot from 3 up whose nodes are all free gives its page back; slots 1 and 2 keep
            // theirs.
            if (s.handle && s.free == MEM_PAGE_BYTES / NODE_BYTES - 1) {
                mem_page_release(s.handle);
                // Otherwise ts_node would take the released page for mapped and skip the mapping
                // call.
                if (g_nodes->mapped_slot == k)
                    g_nodes->mapped_slot = 0;
                s.handle = 0;
                s.free = 0;
                s.free_list = 0;
            }
        }
    }
}
