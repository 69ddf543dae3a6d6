// The page formatting driver over the chapter's main flow.
#include "compose/driver.h"

CPCHAPTER g_chapter;
CPPAGEHOOKS cp_page_hooks;

#define H g_chapter

void cp_chapter_init(MEMHANDLE first, const CPAREA *areas, int count) {
    cp_free_lines();
    MEMHANDLE keep = first;
    CPSETTINGS set = H.set;
    VJSETTINGS vj = H.vj;
    void (*alert)(int) = H.alert;
    H = CPCHAPTER{};
    H.set = set;
    H.vj = vj;
    H.alert = alert;
    H.first = keep;
    if (count > CP_MAX_AREAS)
        count = CP_MAX_AREAS;
    for (int i = 0; i < count; i++)
        H.areas[i] = areas[i];
    H.area_count = count;
    H.page_count = 1;
    H.cur_page_no = -1;
    H.flow = CPFLOW{first, 0, 0};
}

namespace {

// The page frame is tried a second time only when one of its column areas
// is at least as wide as its narrowest column (counted as at most an inch)
// and at least two inches high.
int second_try_allowed(void) {
    int32_t narrowest = 1200;
    for (int i = 0; i < H.area_count; i++)
        if (H.areas[i].column != AREA_NOT_COLUMN && H.areas[i].w < narrowest)
            narrowest = H.areas[i].w;
    for (int i = 0; i < H.area_count; i++)
        if (H.areas[i].column != AREA_NOT_COLUMN && H.areas[i].w >= narrowest && H.areas[i].h >= 2400)
            return 1;
    return 0;
}

// Composes the page frame of page k from the current flow; records its
// start and end. Gives 1 when text was placed.
int compose_page(int k, int quiet) {
    cp_free_lines();
    g_cp.set = H.set;
    g_cp.set.right_page = (uint8_t)(H.set.double_sided ? (k & 1) == 0 : 1);
    CPPAGEREC &p = H.pages[k];
    p.start = H.flow;
    if (cp_page_hooks.place_repeating)
        cp_page_hooks.place_repeating(cp_page_hooks.ctx, k);
    uint16_t pos = 0, lines = 0;
    g_cp.force = 0;
    MEMHANDLE b =
        ts_compose_column(H.areas, H.area_count, H.flow.block, H.flow.pos, H.flow.lines, &pos, &lines);
    if (g_cp.nodes_out) {
        // Out of line nodes: once more after freeing every other line.
        cp_free_lines();
        ts_free_lines(0);
        b = ts_compose_column(H.areas, H.area_count, H.flow.block, H.flow.pos, H.flow.lines, &pos, &lines);
        if (g_cp.nodes_out && H.alert && !quiet)
            H.alert(MSG_NO_LINE_NODES);
    }
    if (!g_cp.line_count && b && second_try_allowed()) {
        // Nothing fitted: a second try forces the first line into the frame.
        cp_free_lines();
        g_cp.force = 1;
        b = ts_compose_column(H.areas, H.area_count, H.flow.block, H.flow.pos, H.flow.lines, &pos, &lines);
        g_cp.force = 0;
        if (g_cp.line_count && H.alert && !quiet)
            H.alert(MSG_FRAME_FORCED);
    }
    ts_vjustify_frame(g_cp.areas, g_cp.area_count, &H.vj);
    if (cp_page_hooks.footnotes)
        cp_page_hooks.footnotes(cp_page_hooks.ctx, k);
    H.pages_composed++;
    p.line_count = g_cp.line_count;
    H.flow = CPFLOW{b, b ? pos : (uint16_t)0, b ? lines : (uint16_t)0};
    p.end = H.flow;
    return g_cp.line_count != 0;
}

} // namespace

int ts_format_to_page(int n) {
    if (n < 0)
        n = 0;
    cp_free_lines();
    // Start at the first page, or seek to the counter from recorded ends.
    if (H.cur_page_no < 0 || n == 0) {
        H.counter = 0;
        H.flow = CPFLOW{H.first, 0, 0};
    }
    if (n < H.counter || (H.cur_page_no >= 0 && H.counter > H.cur_page_no + 1))
        H.counter = n < H.cur_page_no ? n : (H.cur_page_no >= 0 ? H.cur_page_no : 0);
    if (H.counter > 0)
        H.flow = H.pages[H.counter - 1].end;
    else
        H.flow = CPFLOW{H.first, 0, 0};
    int empty_run = 0;
    int walked = -1; // the last page composed in the walk
    while (H.counter < n) {
        int k = H.counter;
        if (k > H.cur_page_no) {
            int placed = compose_page(k, 0);
            walked = k;
            cp_free_lines();
            if (!placed && H.flow.block) {
                // No progress: a page frame that takes nothing would add
                // empty pages without end.
                if (++empty_run >= 2) {
                    if (H.alert)
                        H.alert(MSG_FRAME_FORCED);
                    break;
                }
            } else {
                empty_run = 0;
            }
            H.cur_page_no = (int16_t)k;
        } else {
            H.flow = H.pages[k].end;
        }
        if (H.flow.block) {
            if (k + 1 >= H.page_count) {
                if (H.page_count >= CP_MAX_PAGES)
                    break;
                H.pages[H.page_count++] = CPPAGEREC{};
            }
        } else {
            H.page_count = k + 1; // trailing pages became empty
            break;
        }
        H.counter++;
    }
    if (H.counter >= H.page_count)
        H.counter = H.page_count - 1;
    // The page reached keeps its lines.
    int k = H.counter;
    H.flow = k > 0 ? H.pages[k - 1].end : CPFLOW{H.first, 0, 0};
    compose_page(k, k == walked); // its alerts were shown in the walk
    if (k > H.cur_page_no)
        H.cur_page_no = (int16_t)k;
    if (!H.flow.block)
        H.page_count = k + 1 > H.page_count ? k + 1 : H.page_count;
    return k;
}

int view_redraw(int n, int kind) {
    if (kind == 3) {
        H.cur_page_no = -1;
        n = H.counter;
    } else if (kind != 1) {
        return 0;
    }
    return ts_format_to_page(n) == n;
}
