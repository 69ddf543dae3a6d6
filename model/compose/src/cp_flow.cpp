// Frames in page formatting: flow positions, connecting a frame to its text
// flow, composing it by kind with the second try and the line-node retry,
// and handing the flow on to the next frame that shows the same file.
#include <cstring>

#include "compose/driver.h"
#include "shell/lmmsg.h"

// Carries the text of each file from frame to frame. A position (block, offset, paragraph) waits
// in the file's descriptor; flow_connect_frame copies it to the frame's start,
// ts_compose_page_frame picks the work by frame kind, and flow_link_text hands the end on to the
// descriptor and to the next frame with the same file. Text goes down through frame_retypeset_fit,
// frame_compose_retry and ts_retypeset_frame. They share g_drv, which holds the settings, the end
// position and the retry flags, and g_cp, which holds the line chain being built. A frame's start
// must therefore be set before it is composed, and g_drv.end read only afterwards.
TSCHAPTER ts_chapter{0, 1, 1, 0, 0, 0, 0, -1, 0, 0};
TSDRIVERHOOKS ts_driver_hooks;
TSDRIVER g_drv;
NEARPTR page_repeat_table[REPEAT_SLOTS];
// These names are references into the table, so a frame stored through a name is seen by code that
// walks the slots, and the other way round.
NEARPTR &header_frame = page_repeat_table[0];
NEARPTR &footer_frame = page_repeat_table[1];
NEARPTR &footnote_frame = page_repeat_table[2];

#define HK ts_driver_hooks
// Bounds each walk of a linked list, so that a list which loops back on itself ends the walk
// instead of hanging it.
#define LIST_GUARD 4096u
// If the footnote step never reports 0, the loop ends after sixteen compositions and the last one
// stands.
#define FOOTNOTE_PASSES 16
// Frames lying on a frame that vertical justification looks at.
#define TS_VJ_FRAMES 64

// ---- Flow positions ----

NEARPTR frame_text_file(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    return f ? chp_text_entry(f->file_entry) : 0;
}

// An entry without a descriptor gives the zero position. Block 0 is what the composing code takes
// as having no text.
TSFLOW flow_file_pos(NEARPTR entry) {
    CHPFILEDESC *d = chp_file_desc(chp_text_entry(entry));
    return d ? TSFLOW{d->flow_block, d->flow_offset, d->flow_para} : TSFLOW{0, 0, 0};
}

void flow_set_file_pos(NEARPTR entry, TSFLOW pos) {
    if (CHPFILEDESC *d = chp_file_desc(chp_text_entry(entry))) {
        d->flow_block = pos.block;
        d->flow_offset = pos.offset;
        d->flow_para = pos.para;
    }
}

TSFLOW frame_start_pos(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    FRAMEATTR *a = frame_attr(frame);
    return f && a ? TSFLOW{f->text, a->text_start, a->start_para} : TSFLOW{0, 0, 0};
}

void frame_set_start(NEARPTR frame, TSFLOW pos) {
    FRAMEREC *f = frame_host(frame);
    FRAMEATTR *a = frame_attr(frame);
    if (!f || !a)
        return;
    f->text = pos.block;
    a->text_start = pos.offset;
    a->start_para = pos.para;
}

TSFLOW frame_end_pos(NEARPTR frame) {
    FRAMEATTR *a = frame_attr(frame);
    return a ? TSFLOW{a->end_block, a->text_end, a->end_para} : TSFLOW{0, 0, 0};
}

void frame_set_end(NEARPTR frame, TSFLOW pos) {
    if (FRAMEATTR *a = frame_attr(frame)) {
        a->end_block = pos.block;
        a->text_end = pos.offset;
        a->end_para = pos.para;
    }
}

TSFLOW page_start_pos(NEARPTR page) {
    PAGEDATA *d = page_data(page);
    return d ? TSFLOW{d->start_block, d->start_offset, d->start_para} : TSFLOW{0, 0, 0};
}

void page_set_start(NEARPTR page, TSFLOW pos) {
    if (PAGEDATA *d = page_data(page)) {
        d->start_block = pos.block;
        d->start_offset = pos.offset;
        d->start_para = pos.para;
    }
}

TSFLOW page_end_pos(NEARPTR page) {
    PAGEDATA *d = page_data(page);
    return d ? TSFLOW{d->end_block, d->end_offset, d->end_para} : TSFLOW{0, 0, 0};
}

void page_set_end(NEARPTR page, TSFLOW pos) {
    if (PAGEDATA *d = page_data(page)) {
        d->end_block = pos.block;
        d->end_offset = pos.offset;
        d->end_para = pos.para;
    }
}

static NEARPTR page_frame_of(NEARPTR page) {
    PAGEREC *p = page_host(page);
    return p ? p->page_frame : 0;
}

// Rewinds the file's flow position to where this frame begins: the page's start for the page
// frame, the frame's own start for others. The returned entry is 0 when the frame shows no file,
// and then no position changes.
NEARPTR frame_file_entry(NEARPTR page, NEARPTR frame) {
    NEARPTR entry = frame_text_file(frame);
    if (entry)
        flow_set_file_pos(entry,
                          frame == page_frame_of(page) ? page_start_pos(page) : frame_start_pos(frame));
    return entry;
}

// The walk stops at the frame itself, so only earlier frames count. With frames A, B and C showing
// files 1, 2 and 1, the answer is 1 for C and 0 for A and B. If the frame is not on the page, the
// whole list is searched.
int page_file_shown_before(NEARPTR page, NEARPTR frame) {
    NEARPTR entry = frame_text_file(frame);
    if (!entry)
        return 0;
    NEARPTR f = page_first_frame(page);
    for (unsigned guard = 0; f && f != frame && guard < LIST_GUARD; guard++) {
        if (frame_text_file(f) == entry)
            return 1;
        f = frame_host(f)->next;
    }
    return 0;
}

int page_has_frame(NEARPTR page, NEARPTR frame) {
    if (!frame)
        return 0;
    NEARPTR f = page_first_frame(page);
    for (unsigned guard = 0; f && guard < LIST_GUARD; guard++) {
        if (f == frame)
            return 1;
        f = frame_host(f)->next;
    }
    return 0;
}

// The frame after this one in the page's walk (page frame first).
static NEARPTR frame_after(NEARPTR page, NEARPTR frame) {
    NEARPTR f = page_first_frame(page);
    for (unsigned guard = 0; f && guard < LIST_GUARD; guard++) {
        FRAMEREC *fr = frame_host(f);
        if (f == frame)
            return fr->next;
        f = fr->next;
    }
    return 0;
}

void ts_free_frame_lines(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    if (!f || !f->lines)
        return;
    // The pointer is taken over and cleared in the frame first, so the frame does not name lines
    // that are being freed.
    FARPTR l = f->lines;
    f->lines = 0;
    ts_free_lines(l);
}

// The paragraph number is left out: block and offset alone decide whether the text has moved.
static int same_place(TSFLOW a, TSFLOW b) {
    return a.block == b.block && a.offset == b.offset;
}

// ---- Connecting and linking ----

int flow_connect_frame(NEARPTR page, NEARPTR frame, int free_lines) {
    // Starts the frame at the file's current flow position and composes it. The result is nonzero
    // only for the page frame of a chapter with footnotes, and only when the footnote frame holds
    // lines afterwards. With free_lines the lines are dropped again, but the positions that
    // composing handed on remain, so a page can be run through just for its flow.
    FRAMEREC *f = frame_host(frame);
    if (!f)
        return 0;
    NEARPTR pf = page_frame_of(page);
    NEARPTR entry = frame_text_file(frame);
    if (entry) {
        TSFLOW start = flow_file_pos(entry);
        // A repeating frame that shows the page frame's file is not restarted; it takes its place
        // in the flow like other frames.
        if ((f->flags & (FF_REPEAT_LEFT | FF_REPEAT_RIGHT)) && entry != frame_text_file(pf)) {
            // A repeating frame shows its own file from the beginning on
            // every page.
            CHPFILEDESC *d = chp_file_desc(entry);
            start = TSFLOW{d->first_block, 0, 0};
        }
        frame_set_start(frame, start);
    }
    int footnotes = (chapter_flags & CHF_FOOTNOTES) != 0 && frame == pf;
    // The footnote frame left by an earlier composition comes off before the page frame is
    // composed, because frames later in the page's list cut its column areas. The footnote steps
    // made during composing decide afresh whether it is needed.
    if (footnotes && page_has_frame(page, footnote_frame)) {
        ts_free_frame_lines(footnote_frame);
        page_remove_frame(page, footnote_frame);
    }
    ts_free_frame_lines(frame);
    frame_reset_columns(frame);
    ts_compose_page_frame(page, frame);
    if (free_lines)
        ts_free_frame_lines(frame);
    FRAMEREC *fn = frame_host(footnote_frame);
    return footnotes && fn && fn->lines != 0;
}

void flow_link_text(NEARPTR page, NEARPTR frame, MEMHANDLE block, uint16_t offset, uint8_t para, int redraw) {
    // Passes the end of a composed frame to everyone who goes on from it: the file's descriptor,
    // the page, the frame itself and the next frame showing the file. The next frame is only
    // marked here, not composed.
    TSFLOW pos{block, offset, para};
    NEARPTR entry = frame_text_file(frame);
    if (entry)
        flow_set_file_pos(entry, pos);
    NEARPTR pf = page_frame_of(page);
    // The page's end also follows any other frame that shows the page frame's file, because the
    // page's text goes on there. The frame linked last sets the value that stays.
    if (frame == pf || (entry && frame_text_file(pf) == entry))
        page_set_end(page, pos);
    frame_set_end(frame, pos);
    if (!entry)
        return;
    // The search is given the frame after this one, so a frame earlier on the page that shows the
    // same file is not the one sought.
    NEARPTR after = frame_after(page, frame);
    NEARPTR next = after ? page_find_frame_of_file(entry, page, after) : 0;
    if (!next)
        return;
    int moved = 0;
    // Lines of the next frame are thrown away only if its start really changes. When the text ends
    // where it did before, the next frame keeps its composition and the recomposing stops
    // spreading here.
    if (!same_place(frame_start_pos(next), pos)) {
        frame_set_start(next, pos);
        ts_free_frame_lines(next);
        frame_reset_columns(next);
        frame_host(next)->kind |= FK_RECOMPOSE;
        moved = 1;
    }
    if (moved || redraw) {
        MDLRECT cols[FRAME_MAX_COLUMNS];
        int n = frame_column_rects(next, cols);
        if (n > 0) {
            // Collects the columns into one redraw rectangle, with the edges in 32 bits so that
            // adding a width to an x does not wrap. Columns at (100,200) sized 300 by 500 and at
            // (450,200) sized 300 by 400 give edges 100 to 750 and 200 to 700, so the rectangle is
            // (100,200), 650 by 500.
            int32_t x0 = cols[0].x, y0 = cols[0].y, x1 = x0 + cols[0].w, y1 = y0 + cols[0].h;
            for (int k = 1; k < n; k++) {
                x0 = cols[k].x < x0 ? cols[k].x : x0;
                y0 = cols[k].y < y0 ? cols[k].y : y0;
                x1 = cols[k].x + cols[k].w > x1 ? cols[k].x + cols[k].w : x1;
                y1 = cols[k].y + cols[k].h > y1 ? cols[k].y + cols[k].h : y1;
            }
            if (x1 > x0 && y1 > y0) {
                MDLRECT u{(int16_t)x0, (int16_t)y0, (int16_t)(x1 - x0), (int16_t)(y1 - y0)};
                view_redraw_rect(1, &u);
            }
        }
    }
}

// ---- Composing a frame ----

void ts_compose_page_frame(NEARPTR page, NEARPTR frame) {
    // Text, caption and header or footer frames reach flow_link_text at the end; other kinds
    // return before it and leave the flow alone. Generated captions and headers link the zero
    // position, since end is not set for them.
    FRAMEREC *f = frame_host(frame);
    if (!f)
        return;
    NEARPTR pf = page_frame_of(page);
    TSFLOW end{0, 0, 0};
    switch (f->kind & FK_KIND_MASK) {
    case FK_TEXT: {
        if (!frame_text_file(frame))
            return;
        g_drv.footnote_state = 1;
        PAGEDATA *d = page_data(page);
        uint16_t height = d ? d->foot_height : 0;
        int is_pf = frame == pf;
        // Cleared for every text frame, so that what the previous page carried over reaches only
        // the page frame, which loads it below.
        g_drv.carry_block = g_drv.carry_done = g_drv.carry_offset = 0;
        if (is_pf) {
            page_set_start(page, frame_start_pos(frame));
            PAGEREC *p = page_host(page);
            if (PAGEDATA *pd = p ? page_data(p->prev) : nullptr) {
                g_drv.carry_block = pd->carry_block;
                g_drv.carry_done = pd->carry_done;
                g_drv.carry_offset = pd->carry_offset;
            }
            g_drv.pages_composed++;
        }
        TSFLOW start = frame_start_pos(frame);
        end = start;
        // Without text and without a carry there is nothing to set, but the unchanged start is
        // still linked, so the frames that follow get a definite position.
        if (!start.block && !g_drv.carry_block)
            break;
        int footnotes = (chapter_flags & CHF_FOOTNOTES) != 0 && is_pf;
        if (height && is_pf && HK.footnote_size)
            HK.footnote_size(HK.ctx, page, height);
        // The footnote step shrinks the page frame until the footnotes fit;
        // the frame is composed again after every step.
        for (int pass = 0; pass < FOOTNOTE_PASSES; pass++) {
            // Only the first pass counts as first, so the empty-frame marks are dealt with once
            // however many footnote passes follow.
            frame_retypeset_fit(frame, pass == 0);
            end = g_drv.end;
            if (g_drv.footnote_state == 0)
                break;
            // State 0 means the footnotes are settled. State 1, set before the loop, goes on to
            // the step only for a page frame of a chapter with footnotes that has a carry, a
            // stored foot height or pending notes; other states always go on. Without a step hook
            // the state turns 0, so the frame is composed once more and the loop ends.
            if (g_drv.footnote_state == 1 &&
                !(footnotes && (g_drv.carry_block || height ||
                                (HK.footnotes_pending && HK.footnotes_pending(HK.ctx, frame)))))
                break;
            g_drv.footnote_state =
                HK.footnote_step ? HK.footnote_step(HK.ctx, page, frame, g_drv.footnote_state) : 0;
        }
        break;
    }
    case FK_CAPTION: {
        // A caption's owner is the frame just before it in the list. If the owner is flagged as
        // having a caption and this is not a box text, the hook generates the content; otherwise
        // the frame's own text is set from its beginning.
        FRAMEREC *owner = frame_host(f->prev);
        if (!frame_is_boxtext(frame) && owner && (owner->flags & FF_HAS_CAPTION)) {
            if (HK.hdr_compose_generated)
                HK.hdr_compose_generated(HK.ctx, page, frame);
        } else {
            frame_compose_from_start(frame);
            end = g_drv.end;
        }
        break;
    }
    case FK_HEADER_FOOTER:
        if (HK.hdr_compose_generated)
            HK.hdr_compose_generated(HK.ctx, page, frame);
        break;
    default:
        return;
    }
    flow_link_text(page, frame, end.block, end.offset, end.para, 0);
}

// The page frame is forced only when one of its column areas is at least as
// wide as its narrowest column (counted as at most an inch) and at least two
// inches high.
static int second_try_allowed(NEARPTR frame) {
    // With columns 900 and 3000 wide, narrowest becomes 900, so an area of 1000 by 2400 allows
    // forcing and one of 1000 by 2399 does not. A single column 3000 wide leaves the limit at
    // 1200. The areas start after the list's head record.
    MDLRECT cols[FRAME_MAX_COLUMNS];
    int n = frame_column_rects(frame, cols);
    int32_t narrowest = 1200;
    for (int k = 0; k < n; k++)
        if (cols[k].w < narrowest)
            narrowest = cols[k].w;
    FRAMEREC *f = frame_host(frame);
    RECTREC *head = f ? rect_host(f->columns) : nullptr;
    NEARPTR r = head ? head->next : 0;
    for (unsigned guard = 0; r && guard < LIST_GUARD; guard++) {
        RECTREC *rr = rect_host(r);
        if (!rr)
            break;
        if (rr->column != AREA_NOT_COLUMN && rr->w >= narrowest && rr->h >= 2400)
            return 1;
        r = rr->next;
    }
    return 0;
}

void frame_retypeset_fit(NEARPTR frame, int first) {
    // Compares the end with the start to see whether composing placed anything. If it did not, the
    // same position would be handed on unchanged and the text would make no progress, which is why
    // a forced attempt follows.
    TSFLOW start = frame_start_pos(frame);
    g_drv.second_try = 0;
    frame_compose_retry(first, frame);
    // The footnote frame is not forced, and neither is a composition that has been told to stop.
    if (frame == footnote_frame || (ts_chapter.settings & TSS_STOP))
        return;
    if (!start.block || !same_place(g_drv.end, start))
        return; // no text, or the text advanced
    if (frame == page_frame_of(cur_page) && !second_try_allowed(frame))
        return;
    // Nothing at all was placed: once more, forcing material into the frame.
    g_drv.second_try = 1;
    frame_compose_retry(0, frame);
    // Cleared again at once, because ts_retypeset_frame reads this flag for every frame and also
    // refuses to resume while it is set.
    g_drv.second_try = 0;
    FRAMEREC *f = frame_host(frame);
    if (f && f->lines && !g_drv.search_running && !g_drv.quiet)
        alert_msg(1, MSG_FRAME_FORCED);
}

// The composition settings of a frame: the chapter's, with the frame's own
// typography where its flags (attribute offset 150) ask for them.
static void frame_settings(NEARPTR frame) {
    // Builds the settings afresh in a local record and stores them in g_drv at the end;
    // ts_retypeset_frame copies them to the composer. It must run before composing whenever the
    // frame or the chapter values have changed.
    FRAMEREC *f = frame_host(frame);
    FRAMEATTR *a = frame_attr(frame);
    CPSETTINGS s{};
    s.widow = ts_chapter.widow;
    s.orphan = ts_chapter.orphan;
    uint8_t options = ts_chapter.options;
    if (f && a) {
        cp_frame_settings(f, a, ts_chapter.widow, ts_chapter.orphan, &s);
        uint16_t typo = a->frame_flags;
        // With attribute bit 0x0010, exactly one of the frame flags 0x0020 and 0x0080 is left set:
        // 0x00A0 becomes 0x0080, and neither becomes 0x0020. Without that bit both are cleared.
        // The tag_interline line below reads the flags in this settled state, so it has to stay
        // after this.
        if (typo & 0x0010) {
            if (f->flags & 0x0080)
                f->flags &= (uint16_t)~0x0020;
            else
                f->flags |= 0x0020;
        } else {
            f->flags &= (uint16_t) ~(0x0020 | 0x0080);
        }
        // Attribute bit 0x0020 lets the frame's own bit 0x0400 replace the chapter's
        // fixed-position option, whether that turns it on or off. Only the local copy changes.
        if (typo & 0x0020)
            options = (uint8_t)((options & ~TSO_FIXED_POS) | ((typo & 0x0400) ? TSO_FIXED_POS : 0));
        s.tag_interline = !(f->flags & 0x0020) || (chapter_flags & 0x0100) || (f->flags & 0x0080);
        vj_frame_settings(a, ts_chapter.vj_word, ts_chapter.vj_spread, ts_chapter.line_increment, 0,
                          &g_drv.vj);
    } else {
        g_drv.vj = VJSETTINGS{};
    }
    s.double_sided = (chapter_flags & CHF_DOUBLE_SIDED) != 0;
    s.right_page = !g_drv.left;
    s.fixed_positions = (options & TSO_FIXED_POS) != 0;
    s.line_increment = ts_chapter.line_increment;
    g_drv.set = s;
}

void frame_compose_retry(int first, NEARPTR frame) {
    if (first)
        frame_show_marks_if_empty(frame);
    frame_settings(frame);
    // Runs twice at most. The first shortage of line nodes frees the lines of the page's other
    // frames; a second one keeps what was set and reports it unless quiet. A stop request instead
    // leaves the frame without lines.
    for (int attempt = 0;; attempt++) {
        ts_retypeset_frame(frame, &g_drv.end);
        if (!g_drv.nodes_out)
            break;
        if (ts_chapter.settings & TSS_STOP) {
            ts_free_frame_lines(frame);
            break;
        }
        if (attempt >= 1) {
            // The frame keeps what was composed.
            if (!g_drv.quiet)
                alert_msg(1, MSG_NO_LINE_NODES);
            break;
        }
        // Out of line nodes: free the other frames' lines and try once more.
        ts_free_frame_lines(frame);
        NEARPTR o = page_first_frame(cur_page);
        for (unsigned guard = 0; o && guard < LIST_GUARD; guard++) {
            FRAMEREC *of = frame_host(o);
            int k = of->kind & FK_KIND_MASK;
            // Only text and caption frames of the current page give up their lines. They are
            // marked for recomposing, since without the mark they would stay empty.
            if (o != frame && (k == FK_TEXT || k == FK_CAPTION) && of->lines) {
                ts_free_frame_lines(o);
                frame_mark_recompose(o);
                frame_host(o)->kind |= FK_RECOMPOSE;
            }
            o = frame_host(o)->next;
        }
        frame_reset_columns(frame);
    }
    if (FRAMEREC *f = frame_host(frame))
        f->kind &= (uint8_t)~FK_RECOMPOSE;
}

// The frame's column areas as composition takes them.
static int frame_areas(NEARPTR frame, CPAREA *out, int max) {
    FRAMEREC *f = frame_host(frame);
    if (!f)
        return 0;
    if (!f->columns)
        frame_build_columns(frame, 0, -1, 0);
    f = frame_host(frame);
    RECTREC *head = rect_host(f->columns);
    NEARPTR r = head ? head->next : 0;
    int n = 0;
    for (unsigned guard = 0; r && n < max && guard < LIST_GUARD; guard++) {
        RECTREC *rr = rect_host(r);
        if (!rr)
            break;
        // Areas that are not columns or have no width or height are left out. Column areas beyond
        // max are not passed on.
        if (rr->column != AREA_NOT_COLUMN && rr->w > 0 && rr->h > 0)
            out[n++] = CPAREA{rr->x, rr->y, rr->w, rr->h, rr->column};
        r = rr->next;
    }
    return n;
}

// The frames lying on the frame (those after it in the page's list, as they
// cut its column areas) that reach it, for vertical justification: each
// with its run-around rectangle and its vertical run-around gap. Headers,
// footers, the footnote frame and the user's repeating frames are marked as
// repeating: they cut the columns but give no gap that may grow.
static int frame_vj_frames(NEARPTR frame, VJFRAME *out, int max) {
    FRAMEREC *f = frame_host(frame);
    if (!f)
        return 0;
    // The frame is widened by one unit on each side, so that a neighbour merely touching it
    // counts. With x 100 and w 300 the limits are 99 and 401: a run-around ending at 100 or
    // starting at 400 is taken, one ending at 99 is not.
    int32_t fx0 = f->x - 1, fy0 = f->y - 1;
    int32_t fx1 = (int32_t)f->x + f->w + 1, fy1 = (int32_t)f->y + f->h + 1;
    int n = 0;
    NEARPTR on = f->next;
    for (unsigned guard = 0; on && n < max && guard < LIST_GUARD; guard++) {
        FRAMEREC *o = frame_host(on);
        if (!o)
            break;
        if (!(o->flags & FF_NO_RUNAROUND)) {
            MDLRECT r;
            frame_runaround_rect(on, &r);
            int32_t rx1 = (int32_t)r.x + r.w, ry1 = (int32_t)r.y + r.h;
            FRAMEATTR *a = frame_attr(on);
            o = frame_host(on);
            if (a && r.w > 0 && r.h > 0 && r.x < fx1 && rx1 > fx0 && r.y < fy1 && ry1 > fy0) {
                int repeating = (o->flags & (FF_REPEAT_LEFT | FF_REPEAT_RIGHT)) || on == header_frame ||
                                on == footer_frame || on == footnote_frame;
                out[n++] = VJFRAME{r.x, r.y, r.w, r.h, a->gap_v, (uint8_t)(repeating ? 1 : 0)};
            }
        }
        on = o->next;
    }
    return n;
}

MEMHANDLE ts_retypeset_frame(NEARPTR frame, TSFLOW *end) {
    // Sets the text from the frame's start into its column areas, hangs the finished line chain on
    // the frame and gives back the position where the text stopped. The settings, justification
    // and second-try flag must already be in g_drv, as frame_compose_retry and its caller leave
    // them.
    TSFLOW start = frame_start_pos(frame);
    CPAREA areas[CP_MAX_AREAS];
    int n = frame_areas(frame, areas, CP_MAX_AREAS);
    g_cp.set = g_drv.set;
    g_cp.force = g_drv.second_try;
    uint16_t pos = 0, lines = 0;
    MEMHANDLE b = start.block;
    g_cp.nodes_out = 0;
    // A resume request goes on from the paragraph before the edit when the
    // frame still has what its last composition left.
    MEMHANDLE resume = g_drv.resume_block;
    // The request is used up as it is read, so it serves a single composition and a retry sets the
    // whole frame.
    g_drv.resume_block = 0;
    g_drv.resumed_kept = 0;
    uint16_t kept = 0;
    // Resuming needs text and at least one area, and is not tried for forced or vertically
    // justified frames. When nothing is kept, the full composition below takes over.
    if (resume && n > 0 && start.block && !g_drv.second_try && !g_drv.vj.on) {
        FARPTR tail = 0;
        kept = cp_resume_compose(frame, resume, start.block, start.offset, start.para, areas, n, &tail, &b,
                                 &pos, &lines);
        if (kept) {
            g_drv.resumed_kept = kept;
            g_drv.resumed_tail = tail;
        }
    }
    if (!kept) {
        // The lines of the frame are composed anew; those of other frames
        // stay in their chains.
        ts_free_frame_lines(frame);
        g_cp.chain_first = g_cp.chain_last = 0;
        g_cp.line_count = 0;
        if (n > 0 && start.block) {
            cp_resume_record_begin();
            b = ts_compose_column(areas, n, start.block, start.offset, start.para, &pos, &lines);
        } else {
            // With no text or no room the end equals the start, which is how frame_retypeset_fit
            // recognises that nothing was placed.
            pos = start.offset, lines = start.para;
        }
    }
    g_cp.force = 0;
    g_drv.nodes_out = g_cp.nodes_out;
    cp_resume_record_end(frame, start.block, start.offset, start.para, areas, n,
                         g_cp.nodes_out || g_drv.vj.on || g_drv.second_try);
    VJFRAME lying[TS_VJ_FRAMES];
    int nlying = g_drv.vj.on ? frame_vj_frames(frame, lying, TS_VJ_FRAMES) : 0;
    ts_vjustify_frame_ex(g_cp.areas, g_cp.area_count, &g_drv.vj, lying, nlying);
    // Frames anchored in the text just set come onto this page.
    if (HK.anchored_frame) {
        for (uint16_t i = 0; i < g_cp.line_count; i++) {
            LINEHDR *h = ts_line_hdr(g_cp.lines[i].node);
            if (!h || (h->kind & LN_KIND_MASK) != LN_LINE)
                continue;
            MEMHANDLE para = h->para;
            FARPTR run = h->first_run;
            for (int k = 0, runs = h->runs; run && k < runs; k++) {
                RUNNODE *rn = ts_run_node(run);
                if (!rn)
                    break;
                // The run and its successor are copied before the hook and the move are called, so
                // the walk does not depend on the node pointer outliving them.
                RUNREC rr = rn->r;
                FARPTR next = rn->next;
                if ((rr.rflags & RUNF_ITEM_MASK) == RUNF_INLINE)
                    frame_move_anchored_here(HK.anchored_frame(HK.ctx, para, &rr));
                run = next;
            }
        }
    }
    if (FRAMEREC *f = frame_host(frame))
        f->lines = g_cp.line_count ? g_cp.chain_first : 0;
    if (HK.frame_composed)
        HK.frame_composed(HK.ctx, cur_page, frame);
    // The chain now belongs to the frame.
    g_cp.chain_first = g_cp.chain_last = 0;
    g_cp.line_count = 0;
    g_drv.frames_composed++;
    // The paragraph count is held in a byte, so 300 is stored as 255. Block 0 makes the whole
    // position zero.
    TSFLOW e{b, b ? pos : (uint16_t)0, (uint8_t)(b ? (lines > 255 ? 255 : lines) : 0)};
    if (end)
        *end = e;
    return b;
}

void frame_compose_from_start(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    FRAMEATTR *a = frame_attr(frame);
    if (!f || !a)
        return;
    // Only the offset and paragraph go back to zero; the frame's text block stays, so composing
    // begins at the start of that block.
    a->text_start = 0;
    a->start_para = 0;
    uint8_t widow = ts_chapter.widow, orphan = ts_chapter.orphan;
    uint16_t typo = a->frame_flags;
    // Temporary and one-column frames are composed with widow and orphan counts of 1 and their own
    // attribute bits 0x0002 and 0x0004 off. The chapter and frame values are changed in place, so
    // both must be put back after composing or later frames would inherit them.
    int plain = (f->kind & FK_TEMPORARY) || a->columns == 1;
    if (plain) {
        ts_chapter.widow = ts_chapter.orphan = 1;
        a->frame_flags &= (uint16_t) ~(0x0002 | 0x0004);
    }
    frame_retypeset_fit(frame, 1);
    if (plain) {
        ts_chapter.widow = widow;
        ts_chapter.orphan = orphan;
        if (FRAMEATTR *b = frame_attr(frame))
            b->frame_flags = typo;
    }
}

void frame_move_anchored_here(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    // Page frames and frames already on the current page are left alone, so calling this for every
    // anchored run again does no harm to the order of the list.
    if (!f || !cur_page || frame == page_frame_of(cur_page) || page_has_frame(cur_page, frame))
        return;
    NEARPTR caption = frame_caption_of(frame);
    NEARPTR page = page_list;
    for (unsigned guard = 0; page && guard < 65536u; guard++) {
        if (page_host(page)->page_frame == frame)
            return; // another page's page frame stays where it is
        if (page_has_frame(page, frame)) {
            if (caption)
                page_link_frame(page, caption, 0, 0);
            page_link_frame(page, frame, 0, 0);
            break;
        }
        page = page_host(page)->next;
    }
    // The frame has been taken from its old page by now, since its record has only one next link.
    // The caption is linked relative to the frame, because composing a caption takes the frame
    // before it as its owner.
    page_add_frame(cur_page, frame);
    if (caption)
        page_link_frame(cur_page, caption, frame, 1);
}
