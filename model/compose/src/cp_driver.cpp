// The page formatting driver: the walk over the page list, the page counter
// and numbering restarts, repeating frames, flows moved over pages already
// composed, and pages added and dropped as the main flow grows and shrinks.
#include "compose/driver.h"
#include "shell/lmmsg.h"

// Steps a zero-based page counter along the page list, composing pages not reached before and
// replaying the stored end positions of those already done, until the wanted page is set and kept
// for display. Shared state ties the steps together: g_drv holds the counter, side, number offset
// and mirrored frames, while cur_page and cur_page_no say what is composed. On each page passed
// the order matters: numbering restart, repeating frames, flows, then release before the counter
// steps. Redraw requests enter at the end of the code and either run this walk, recompose one
// frame, or only repaint.
#define HK ts_driver_hooks
#define LIST_GUARD 4096u
#define PAGE_GUARD 65536u

// Only search_running survives the reset. Setting cur_page_no to -1 makes the next
// ts_format_to_page start at the first page and compose every page it passes afresh.
void ts_driver_reset(void) {
    TSDRIVER d{};
    d.search_running = g_drv.search_running;
    g_drv = d;
    cur_page_no = -1;
    cur_page = 0;
    cp_resume_forget();
}

void ts_chapter_changed(void) {
    ts_chapter.changed = 1;
    if (HK.chapter_changed)
        HK.chapter_changed(HK.ctx);
}

// The counter starts at 0 and the offset is the negated base, so base 0 shows the first page as 1,
// and base 12 (offset -12) shows it as 13.
int page_shown_number(void) {
    return g_drv.counter - g_drv.number_offset + 1;
}

static void status_update(void) {
    if (HK.status_page)
        HK.status_page(HK.ctx, page_shown_number());
}

static void side_update(void) {
    frame_right_side = !g_drv.left;
}

// A step of 0 is a reset to the first page, not a no-op. Any other step flips the side once
// whatever its size, so a double-sided chapter needs steps of 1 or -1 to keep left and right in
// turn.
void page_counter_step(int step) {
    if (step == 0) {
        g_drv.counter = 0;
        g_drv.left = (chapter_flags & CHF_FIRST_LEFT) != 0;
        // The page-number base is the start value the chapter keeps; when
        // numbering runs on from the previous chapter of a publication and
        // the chapter does not restart itself, the running count, which the
        // chapter then keeps as its start.
        CHPCOUNTER &pages = chapter_set.counters[CHP_COUNTER_PAGE];
        int32_t base = pages.value;
        // A negative run_on means there is no count to run on from. The chapter is marked changed
        // only when the stored value differs, so repeated resets with the same count do not mark
        // it again.
        if (ts_chapter.run_on >= 0 && !(pages.format & CHP_COUNTER_RESTART)) {
            base = ts_chapter.run_on;
            if (pages.value != (uint16_t)base) {
                pages.value = (uint16_t)base;
                ts_chapter_changed();
            }
        }
        g_drv.number_offset = (int16_t)-base;
    } else {
        g_drv.counter = (int16_t)(g_drv.counter + step);
        if (chapter_flags & CHF_DOUBLE_SIDED)
            g_drv.left = !g_drv.left;
    }
    side_update();
}

// Call it while the counter stands on this page, before stepping on. With counter 7 and
// restart_base 0 the offset becomes 7, so the page shows 1 and the following ones 2, 3 and so on.
void page_number_restart(NEARPTR page) {
    PAGEDATA *d = page_data(page);
    if (d && (d->page_flags & PAGE_RESTART))
        g_drv.number_offset = (int16_t)(g_drv.counter - d->restart_base);
}

void flow_rewind_all(void) {
    NEARPTR e = chp_file_list;
    for (unsigned guard = 0; e && guard < LIST_GUARD; guard++) {
        CHPFILE *c = chp_file_host(e);
        if (!c)
            break;
        if (c->kind == CHPK_TEXT)
            if (CHPFILEDESC *d = chp_file_desc(e))
                flow_set_file_pos(e, TSFLOW{d->first_block, 0, 0});
        e = c->next;
    }
    // The first page's start is stored as well, because page_sync_flows takes the page frame's
    // position from the page record, not from the file entry.
    PAGEREC *p = page_host(page_list);
    NEARPTR entry = p ? frame_text_file(p->page_frame) : 0;
    if (CHPFILEDESC *d = chp_file_desc(entry))
        page_set_start(page_list, TSFLOW{d->first_block, 0, 0});
}

// With compose set, each text frame is composed and restore is ignored. Otherwise restore puts the
// flows back to where the page began, and with both zero they jump to its stored end, which passes
// the page without composing it.
void page_sync_flows(NEARPTR page, int restore, int compose) {
    NEARPTR pf = page_host(page) ? page_host(page)->page_frame : 0;
    NEARPTR f = page_first_frame(page);
    for (unsigned guard = 0; f && guard < LIST_GUARD; guard++) {
        FRAMEREC *fr = frame_host(f);
        if (!fr)
            break;
        NEARPTR entry = frame_text_file(f);
        if ((fr->kind & FK_KIND_MASK) == FK_TEXT && entry) {
            if (compose) {
                flow_connect_frame(page, f, 1);
            } else if (restore) {
                if (!page_file_shown_before(page, f))
                    flow_set_file_pos(entry, f == pf ? page_start_pos(page) : frame_start_pos(f));
            } else {
                flow_set_file_pos(entry, f == pf ? page_end_pos(page) : frame_end_pos(f));
            }
        }
        f = frame_host(f)->next;
    }
}

// Replays stored positions from the first page, so it relies on the pages before n having been
// composed. It stops on the last page when the list is shorter, leaving the counter below n. The
// restart of the page it returns is not applied here; the caller does that.
NEARPTR page_seek_flows(int n) {
    page_counter_step(0);
    flow_rewind_all();
    NEARPTR page = page_list;
    for (unsigned guard = 0; page && g_drv.counter < n && guard < PAGE_GUARD; guard++) {
        NEARPTR next = page_host(page)->next;
        if (!next)
            break;
        page_number_restart(page);
        page_sync_flows(page, 0, 0);
        page_counter_step(1);
        page = next;
    }
    // The flows must stand at the start of this page, since the caller may compose it next or pass
    // over it.
    if (page)
        page_sync_flows(page, 1, 0);
    return page;
}

void page_place_repeating(NEARPTR page) {
    PAGEREC *p = page_host(page);
    if (!p)
        return;
    // Repeating frames are shared between pages, so they are taken off the page that had them, and
    // their mirroring undone, before this page gets them.
    if (g_drv.placed_page && g_drv.placed_page != page)
        page_collect_frames(g_drv.placed_page);
    cur_page = page;
    side_update();
    uint16_t bits = p->repeat;
    // Slot k answers to bit k - 1 of the page's repeat mask. Slot 3 can be mirrored here but is
    // not added to the page; bits 0 and 1 belong to the header and footer below.
    for (int k = REPEAT_SLOTS; k >= 3; k--) {
        NEARPTR fr = page_repeat_table[k - 1];
        FRAMEREC *f = frame_host(fr);
        if (!f || !(bits & (1u << (k - 1))) || page_has_frame(page, fr))
            continue;
        if (!(f->flags & (g_drv.left ? FF_REPEAT_LEFT : FF_REPEAT_RIGHT)))
            continue;
        // Each mirrored frame is recorded so that page_collect_frames can mirror it again to turn
        // it back. A full list leaves further frames unmirrored, as they could not be restored.
        if (!g_drv.left && g_drv.mirrored_count < REPEAT_SLOTS) {
            page_mirror_frame(fr);
            g_drv.mirrored[g_drv.mirrored_count++] = fr;
        }
        if (k >= 4)
            page_add_frame(page, fr);
    }
    for (int which = 0; which < 2; which++) {
        int def = (g_drv.left ? HF_LEFT_HEADER : HF_RIGHT_HEADER) + which;
        if ((bits & (1u << which)) && (ts_chapter.hf_enable & (1u << def)) && HK.hdr_build_frame)
            HK.hdr_build_frame(HK.ctx, page, def);
    }
    // Cleared before the page is composed, because ts_format_to_page later reads a nonzero
    // carry_block as text still to be set.
    if (PAGEDATA *d = page_data(page))
        d->carry_block = 0;
    // The callback captures nothing so that it can serve as a plain function pointer; the page
    // handle travels through ctx as an integer.
    page_for_each_boxtext(
        page,
        [](void *ctx, NEARPTR owner, uint16_t object) {
            boxtext_frame_make((NEARPTR)(uintptr_t)ctx, owner, object);
        },
        (void *)(uintptr_t)page);
    g_drv.placed_page = page;
}

void page_collect_frames(NEARPTR page) {
    if (!page_host(page))
        return;
    NEARPTR pf = page_host(page)->page_frame;
    // The handles are copied first because the loops below take frames out of the very list being
    // walked. The page frame is left out and so stays on the page.
    NEARPTR frames[LIST_GUARD];
    unsigned n = 0;
    NEARPTR f = page_first_frame(page);
    for (unsigned guard = 0; f && n < LIST_GUARD && guard < LIST_GUARD; guard++) {
        if (f != pf)
            frames[n++] = f;
        f = frame_host(f)->next;
    }
    for (unsigned i = 0; i < n; i++)
        if (frame_is_boxtext(frames[i]))
            boxtext_frame_detach(frames[i]);
    for (unsigned i = 0; i < n; i++) {
        FRAMEREC *fr = frame_host(frames[i]);
        if (!fr)
            continue;
        int repeating = (fr->flags & (FF_REPEAT_LEFT | FF_REPEAT_RIGHT)) || frames[i] == header_frame ||
                        frames[i] == footer_frame || frames[i] == footnote_frame;
        // Temporary frames are freed, while repeating ones are only unlinked, since later pages
        // use them again. The equation frame in use is spared even if it is temporary.
        int temporary = (fr->kind & FK_TEMPORARY) && frames[i] != g_drv.eqn_frame;
        if (!repeating && !temporary)
            continue;
        ts_free_frame_lines(frames[i]);
        page_remove_frame(page, frames[i]);
        if (!repeating)
            frame_free(frames[i]);
    }
    // Mirroring is undone only for the page that was placed last, or when none is recorded.
    // Zeroing the count keeps a second call from flipping the frames again.
    if (page == g_drv.placed_page || !g_drv.placed_page) {
        for (int i = 0; i < g_drv.mirrored_count; i++)
            page_mirror_frame(g_drv.mirrored[i]);
        g_drv.mirrored_count = 0;
        g_drv.placed_page = 0;
    }
}

void page_release_frames(void) {
    if (!page_host(cur_page))
        return;
    page_collect_frames(cur_page);
    NEARPTR f = page_first_frame(cur_page);
    for (unsigned guard = 0; f && guard < LIST_GUARD; guard++) {
        ts_free_frame_lines(f);
        frame_free_lines(f);
        f = frame_host(f)->next;
    }
}

// The page's own frames (the page frame not counted).
static int page_has_own_frames(NEARPTR page) {
    PAGEREC *p = page_host(page);
    if (!p)
        return 0;
    NEARPTR f = p->frames;
    if (f == p->page_frame)
        f = frame_host(f)->next;
    return f != 0;
}

// True when the main flow ends where it began and the carried text, if any came from the page
// before, has not moved either.
static int empty_page(NEARPTR page) {
    TSFLOW s = page_start_pos(page), e = page_end_pos(page);
    if (s.block != e.block || s.offset != e.offset)
        return 0;
    // A page that set more of the footnote text carried from the page
    // before took something too.
    PAGEREC *p = page_host(page);
    PAGEDATA *d = page_data(page), *before = p ? page_data(p->prev) : nullptr;
    return !(d && before && before->carry_block &&
             (d->carry_block != before->carry_block || d->carry_done != before->carry_done ||
              d->carry_offset != before->carry_offset));
}

// Returns the page number reached, which is below n when the page list ends early, the user
// aborts, or pages stop taking text.
int ts_format_to_page(int n, int hide_selection, int show_selection) {
    if (hide_selection && HK.selection)
        HK.selection(HK.ctx, 0);
    if (n < 0)
        n = 0;
    // Aborting is offered only for longer jumps on screen: from page 7, going to 10 counts as far,
    // going to 9 does not.
    int far = g_model.on_screen && n > cur_page_no + 2;
    page_release_frames();
    int exact = 0;
    NEARPTR page = 0;
    if (!page_host(cur_page))
        cur_page_no = -1; // nothing composed yet
    if (cur_page_no >= 0 && n != 0) {
        exact = n == cur_page_no;
        page = g_drv.counter != cur_page_no ? page_seek_flows(cur_page_no) : cur_page;
    } else {
        page_counter_step(0);
        flow_rewind_all();
        page = page_list;
    }
    // The countdown only feeds the status display; page_seek_flows then resets the counter and
    // walks forward to n.
    if (n < g_drv.counter) {
        while (g_drv.counter > n) {
            page_counter_step(-1);
            status_update();
        }
        page = page_seek_flows(n);
    }
    g_drv.formatting = 1;
    if (HK.formatting)
        HK.formatting(HK.ctx, 1);
    // Pages up to this one have valid stored ends. With cur_page_no 3 and n 6, page 3 is replayed,
    // 4 and 5 are composed in the loop, and 6 is composed after it.
    int16_t composed_to = cur_page_no;
    int reached_fresh = 0;
    int empty_run = 0;
    for (unsigned guard = 0; page && g_drv.counter < n && guard < PAGE_GUARD; guard++) {
        if (far && HK.abort_check && HK.abort_check(HK.ctx))
            break;
        page_number_restart(page);
        status_update();
        int fresh = g_drv.counter > composed_to;
        if (fresh) {
            page_place_repeating(page);
        } else {
            cur_page = page;
            side_update();
        }
        page_sync_flows(page, 0, fresh);
        NEARPTR entry = frame_text_file(page_host(page)->page_frame);
        PAGEDATA *d = page_data(page);
        int more = entry && (flow_file_pos(entry).block || (d && d->carry_block));
        if (fresh && more && empty_page(page)) {
            // Two pages in a row that take nothing of the text left would
            // add empty pages without end.
            if (++empty_run >= 2) {
                alert_msg(1, MSG_FRAME_FORCED);
                page_release_frames();
                // This page has already moved the flows to its end, so exact has them put back
                // before it is composed again for display.
                exact = 1;
                reached_fresh = 1;
                break;
            }
        } else if (fresh) {
            empty_run = 0;
        }
        NEARPTR next = page_host(page)->next;
        if (entry && more && (!next || !page_find_file(next, entry))) {
            // A page added for the text left numbers on from this one: it
            // takes the number style but not a restart.
            if (PAGEDATA *ad = page_data(ed_insert_page_rec(page, page)))
                ad->page_flags &= (uint16_t)~PAGE_RESTART;
        }
        if (entry && !more) {
            // Trailing pages that only showed the main flow go.
            for (unsigned g2 = 0; g2 < PAGE_GUARD; g2++) {
                NEARPTR q = page_host(page)->next;
                PAGEREC *qp = page_host(q);
                if (!qp || frame_text_file(qp->page_frame) != entry || page_has_own_frames(q))
                    break;
                ed_delete_page_rec(q);
            }
        }
        page_release_frames();
        // Read again, since a page may just have been inserted or deleted after this one.
        next = page_host(page)->next;
        if (!next) {
            exact = 1;
            reached_fresh = fresh;
            break;
        }
        page_counter_step(1);
        page = next;
    }
    if (page) {
        page_number_restart(page);
        cur_page_no = g_drv.counter;
        g_drv.shown_offset = g_drv.number_offset;
        status_update();
        page_place_repeating(page);
        // Needed when the flows already stand at the end of this page; otherwise they arrive at
        // its start from the page before.
        if (exact)
            page_sync_flows(page, 1, 0);
        // Set while a page already composed in the loop is composed a second time.
        g_drv.quiet = (uint8_t)reached_fresh;
        if (g_drv.eqn_frame) {
            flow_connect_frame(page, g_drv.eqn_frame, 0);
        } else {
            NEARPTR f = page_first_frame(page);
            for (unsigned guard = 0; f && guard < LIST_GUARD; guard++) {
                flow_connect_frame(page, f, 0);
                FRAMEREC *fr = frame_host(f);
                f = fr ? fr->next : 0;
            }
        }
        g_drv.quiet = 0;
    }
    g_drv.formatting = 0;
    if (HK.formatting)
        HK.formatting(HK.ctx, 0);
    if (show_selection && HK.selection)
        HK.selection(HK.ctx, 1);
    return g_drv.counter;
}

void view_redraw_rect(int convert, const MDLRECT *rect) {
    if (!rect)
        return;
    MDLRECT r = *rect;
    const MDLHOST *h = mdl_host();
    if (convert == 1 && h->rect_to_screen)
        h->rect_to_screen(h->ctx, rect, &r);
    if (HK.view_rect) {
        MDLRECT v;
        HK.view_rect(HK.ctx, &v);
        // Clips to the view: x 10 width 50 against a view of x 0 width 40 leaves x 10 width 30. An
        // empty overlap invalidates nothing.
        int32_t x0 = r.x > v.x ? r.x : v.x, y0 = r.y > v.y ? r.y : v.y;
        int32_t x1 = r.x + r.w < v.x + v.w ? r.x + r.w : v.x + v.w;
        int32_t y1 = r.y + r.h < v.y + v.h ? r.y + r.h : v.y + v.h;
        if (x1 <= x0 || y1 <= y0)
            return;
        r = MDLRECT{(int16_t)x0, (int16_t)y0, (int16_t)(x1 - x0), (int16_t)(y1 - y0)};
    }
    if (g_model.on_screen && HK.invalidate)
        HK.invalidate(HK.ctx, &r);
}

// Kind 1 formats to page n, kind 3 recomposes everything up to the current page, kind 2 recomposes
// one frame in place, and other kinds only repaint. For kinds 1 and 3 the result is 0 when page n
// was not reached.
int view_redraw(int n, NEARPTR frame, int kind) {
    if (kind == 1 || kind == 3) {
        if (kind == 3) {
            n = g_drv.counter;
            cur_page_no = -1;
        }
        if (g_drv.eqn_frame)
            n = g_drv.counter;
        int reached = ts_format_to_page(n);
        if (HK.redraw_view)
            HK.redraw_view(HK.ctx);
        return reached == n;
    }
    if (kind == 2) {
        NEARPTR pf = page_host(cur_page) ? page_host(cur_page)->page_frame : 0;
        if (!frame || frame == footnote_frame)
            frame = pf;
        FRAMEREC *f = frame_host(frame);
        if (!f)
            return 0;
        frame_file_entry(cur_page, frame);
        int footnotes_changed = flow_connect_frame(cur_page, frame, 0);
        f = frame_host(frame);
        MDLRECT r{f->x, f->y, f->w, f->h};
        FRAMEREC *fn = frame_host(footnote_frame);
        if (footnotes_changed && fn) {
            // The union covers both frames: text at y 100 height 600 with footnotes at y 700
            // height 80 gives y 100 height 680.
            int32_t x0 = r.x < fn->x ? r.x : fn->x, y0 = r.y < fn->y ? r.y : fn->y;
            int32_t x1 = r.x + r.w > fn->x + fn->w ? r.x + r.w : fn->x + fn->w;
            int32_t y1 = r.y + r.h > fn->y + fn->h ? r.y + r.h : fn->y + fn->h;
            r = MDLRECT{(int16_t)x0, (int16_t)y0, (int16_t)(x1 - x0), (int16_t)(y1 - y0)};
        }
        view_redraw_rect(1, &r);
        return 1;
    }
    if (HK.redraw_view)
        HK.redraw_view(HK.ctx);
    return 1;
}
