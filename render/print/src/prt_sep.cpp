// Separations, tiling and printer marks: the question whether a page larger
// than the paper is printed in tiles, the tile offsets, the paper codes, the
// separation plug-in's document block, and the crop marks, registration
// targets, colour patch and plate texts drawn around each printed page.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bindings/vdi.h"
#include "lmwinlib/print.h"
#include "model/page.h"
#include "render/map.h"
#include "render/prtjob.h"
#include "render/prtset.h"

extern "C" {

namespace {

// Settles how a page is spread over paper and draws what surrounds it. prt_tiling_question leaves
// its answer in prt_state.tiling_answer, and prt_tile_count and prt_tile_offset decode answers of
// that form. prt_marks finds a page's base frame and running number and hands them to
// prt_marks_rect, which works in page units and lets page_bar and page_text map them to the
// device. no_plugin is the callable that stands in the plug-in table by default and answers 0.
int16_t no_plugin(void) {
    return 0;
}

} // namespace

// Two entries start out null, so a caller tests an entry before calling it, as the walker does.
PRTSEPPLUGIN prt_sep_plugin = {no_plugin, nullptr, nullptr};

} // extern "C"

namespace {

const char kA3Question[] =
    "[2][Should this A3 page be printed|normally or overlapped onto 4 A4|pages?  Some printers "
    "offer shrink|to fit on 1 page as a Printer|Setup option.][Normal | Overlap]";

// A bar of the page rectangle x, y, w, h (page units), mapped.
void page_bar(int16_t ws, int32_t x, int32_t y, int32_t w, int32_t h) {
    // The far corner is inclusive: x 100 with w 12 covers 100 to 111.
    int16_t r[4] = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x + w - 1),
                    static_cast<int16_t>(y + h - 1)};
    rnd_rect_to_device(r);
    // The mapping can turn or flip the page, so the corners are put back in ascending order before
    // the bar is drawn.
    int16_t b[4] = {std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]), std::max(r[1], r[3])};
    v_bar(ws, b);
}

void page_text(int16_t ws, int32_t x, int32_t y, const char *text) {
    int16_t p[2] = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
    rnd_point_to_device(p);
    v_gtext(ws, p[0], p[1], text);
}

} // namespace

extern "C" {

// The walker calls this for each chapter it opens for printing, but an answer is asked for once,
// since any value other than -1 returns at once. A page size that needs no question leaves -1 in
// place, so a later chapter of size 4, 7 or 8 can still ask. The stored answer is 0 for normal, 2
// for overlapped, or 3 to 5 from the second question.
void prt_tiling_question(void) {
    if (prt_state.tiling_answer != -1)
        return;
    const int16_t kind = static_cast<int16_t>(page_size_index());
    if (kind != 4 && kind != 7 && kind != 8)
        return;
    int16_t button = 1;
    if (kind == 8) {
        // A host without a string function gets the built-in text quietly; a host that returns
        // null gets an alert first, then the same text.
        const char *q = prt_host.string ? prt_host.string(4157) : kA3Question;
        if (!q) {
            if (prt_host.alert)
                prt_host.alert(1, "[3][The string 4157 cannot be loaded.][ OK ]");
            q = kA3Question;
        }
        button = prt_host.alert ? prt_host.alert(2, q) : 1;
    } else if (kind == 4) {
        button =
            prt_host.message
                ? prt_host.message(27, "Print this page normally, or overlapped onto four letter pages?", 2)
                : 1;
    } else {
        button = prt_host.message ? prt_host.message(131,
                                                     "Print this page normally, or overlapped onto smaller "
                                                     "pages?",
                                                     2)
                                  : 1;
    }
    int16_t answer = button == 2 ? 2 : 0;
    if (kind == 7 && answer == 2) {
        int16_t second = prt_host.message
                             ? prt_host.message(56, "Overlap onto 3 legal, 4 tabloid or 9 letter pages?", 3)
                             : 1;
        // Buttons 1, 2 and 3 become answers 3, 4 and 5, which prt_tile_count turns into 3, 4 and 9
        // tiles.
        answer = static_cast<int16_t>(second + 2);
    }
    prt_state.tiling_answer = answer;
}

// The top bit is masked off, so it does not affect the count. An unasked -1 becomes 0x7FFF and
// falls to the default of one page.
int16_t prt_tile_count(int16_t answer) {
    switch (answer & 0x7FFF) {
    case 2:
    case 4:
        return 4;
    case 3:
        return 3;
    case 5:
        return 9;
    default:
        return 1;
    }
}

// Gives the offset of one tile, counted from 0 across each row and then down. An unknown answer or
// a tile out of range keeps the 100, 100 set first, so both outputs are written on every path.
void prt_tile_offset(int16_t answer, int16_t tile, int16_t *x, int16_t *y) {
    *x = 100;
    *y = 100;
    switch (answer & 0x7FFF) {
    case 2: {
        static const int16_t kx[4] = {100, -350, 100, -350}, ky[4] = {100, 100, -700, -700};
        if (tile >= 0 && tile < 4) {
            *x = kx[tile];
            *y = ky[tile];
        }
        break;
    }
    case 3:
        // These three tiles step along x only: tile 2 lies at -1200, 0.
        if (tile >= 0 && tile < 3) {
            *x = static_cast<int16_t>(-600 * tile);
            *y = 0;
        }
        break;
    case 4: {
        static const int16_t kx[4] = {100, -800, 100, -800}, ky[4] = {100, 100, -800, -800};
        if (tile >= 0 && tile < 4) {
            *x = kx[tile];
            *y = ky[tile];
        }
        break;
    }
    case 5: {
        // Nine tiles form three rows of three: tile 5 is column 2 of row 1, so it gets -1050,
        // -650.
        static const int16_t kx[3] = {100, -475, -1050}, ky[3] = {100, -650, -1400};
        if (tile >= 0 && tile < 9) {
            *x = kx[tile % 3];
            *y = ky[tile / 3];
        }
        break;
    }
    default:
        break;
    }
}

// A kind outside 0 to 9 gets 38, the same code as kind 0.
int16_t prt_paper_code(int16_t kind) {
    static const int16_t kCodes[10] = {38, 1, 2, 3, 4, 7, 8, 6, 9, 5};
    return kind >= 0 && kind < 10 ? kCodes[kind] : 38;
}

// Bytes 0 to 12 take the file name, cut to 12 characters and a closing zero; bytes 13 to 24 take
// six 16-bit words, low byte first. The publication's name is preferred, then the chapter's path,
// then a fixed name.
void prt_fill_document_block(uint8_t block[25]) {
    std::memset(block, 0, 25);
    const char *pub = prt_host.publication_name ? prt_host.publication_name() : nullptr;
    const char *name = pub && *pub ? pub : (prt_host.chapter_path ? prt_host.chapter_path() : "");
    if (!name || !*name)
        name = "untitled.chp";
    const char *base = name;
    for (const char *p = name; *p; p++)
        if (*p == '\\' || *p == ':')
            base = p + 1;
    std::snprintf(reinterpret_cast<char *>(block), 13, "%s", base);
    int32_t w = rnd_page_record_w, h = rnd_page_record_h;
    if (chapter_flags & CHF_LANDSCAPE)
        std::swap(w, h);
    // Rounds to whole points, 1200 units giving 72: 10200 units become 850, then 61250, then 612.
    auto points = [](int32_t units) { return static_cast<int16_t>((units / 12 * 72 + 50) / 100); };
    const int16_t words[6] = {points(h), points(w), 0, points(w), 0, points(h)};
    for (int i = 0; i < 6; i++) {
        block[13 + 2 * i] = static_cast<uint8_t>(words[i] & 0xFF);
        block[14 + 2 * i] = static_cast<uint8_t>((words[i] >> 8) & 0xFF);
    }
}

void prt_marks(NEARPTR page) {
    if (!page || !page_host(page) || !prt_job.ws)
        return;
    NEARPTR base = page_first_frame(page);
    const FRAMEREC *f = base ? frame_host(base) : nullptr;
    if (!f)
        return;
    // The page index counts from 0 and the offset holds the pages of earlier chapters: index 4
    // with offset 10 prints as 15.
    int16_t page_no = static_cast<int16_t>((prt_host.current_page_index ? prt_host.current_page_index() : 0) +
                                           1 + pub_page_offset);
    prt_marks_rect(prt_job.ws, f->x, f->y, f->w, f->h, page_no);
}

// Crop marks depend on their own option; targets, colour patch and texts need separations and at
// least one plate. The marks switch is on while these are drawn and must be off again before the
// plate content is reported at the end.
void prt_marks_rect(int16_t ws, int16_t x16, int16_t y16, int16_t w16, int16_t h16, int16_t page_no) {
    const int32_t X = x16, Y = y16, W = w16, H = h16;
    const bool seps = prt_state.separations && prt_plate_count > 0;
    lmw_print_marks(1);
    vsf_interior(ws, 1);
    vsf_style(ws, 8);
    vsf_color(ws, 1);
    vswr_mode(ws, 1);
    if (prt_state.options & PRT_CROP_MARKS) {
        // Each mark is 900 long and 12 thick and stops about 300 units short of the page: with X
        // at 0, the left one covers -1199 to -300.
        page_bar(ws, X - 1199, Y, 900, 12);
        page_bar(ws, X + W + 299, Y, 900, 12);
        page_bar(ws, X - 1199, Y + H - 1, 900, 12);
        page_bar(ws, X + W + 299, Y + H - 1, 900, 12);
        page_bar(ws, X, Y - 1199, 12, 900);
        page_bar(ws, X + W - 1, Y - 1199, 12, 900);
        page_bar(ws, X, Y + H + 299, 12, 900);
        page_bar(ws, X + W - 1, Y + H + 299, 12, 900);
    }
    if (seps) {
        struct TARGET {
            int32_t cx, cy, bar_start;
        };
        const TARGET targets[4] = {
            {X + (W >> 2), Y - 396, -300},
            {X + W - (W >> 2), Y + H + 396, -300},
            {X - 396, Y + H - (H >> 3) - 300, -304},
            {X + W + 396, Y + (H >> 3) + 300, -300},
        };
        vsl_color(ws, 1);
        vsl_type(ws, 1);
        vsl_width(ws, 1);
        vsl_ends(ws, 0, 0);
        for (const TARGET &t : targets) {
            // The height is derived from the start so that the bar always ends at cy + 299: a
            // start of -300 gives 600, and -304 gives 604.
            page_bar(ws, t.cx - 2, t.cy + t.bar_start, 4, 299 - t.bar_start + 1);
            page_bar(ws, t.cx - 300, t.cy - 2, 600, 4);
            int16_t c[2] = {static_cast<int16_t>(t.cx), static_cast<int16_t>(t.cy)};
            rnd_point_to_device(c);
            // Angles are in tenths of a degree, so 0 to 3600 is a full circle.
            v_arc(ws, c[0], c[1], rnd_dist_x(150), 0, 3600);
        }
        // The colour patch belongs to the composite page, where plate is negative, so marks mode
        // is exchanged for composite mode around it and restored afterwards.
        if (prt_job.plugin_seps && prt_job.plate < 0) {
            lmw_print_marks(0);
            lmw_print_composite(1);
            vsf_perimeter(ws, 0);
            int16_t side = rnd_dist_x(300);
            int16_t p[2] = {static_cast<int16_t>(X - 600), static_cast<int16_t>(Y + 1200)};
            rnd_point_to_device(p);
            static const int16_t solid[7] = {5, 7, 6, 1, 2, 3, 4}, tint[4] = {5, 7, 6, 1};
            // Eleven squares are stacked in device units, seven solid and then four patterned.
            // Each ends one unit before the next: with side 50, square 3 covers 150 to 199 from
            // the start.
            for (int i = 0; i < 11; i++) {
                vsf_interior(ws, i < 7 ? 1 : 2);
                if (i >= 7)
                    vsf_style(ws, 4);
                vsf_color(ws, i < 7 ? solid[i] : tint[i - 7]);
                int16_t r[4] = {p[0], static_cast<int16_t>(p[1] + side * i),
                                static_cast<int16_t>(p[0] + side - 1),
                                static_cast<int16_t>(p[1] + side * (i + 1) - 1)};
                v_bar(ws, r);
            }
            lmw_print_composite(0);
            lmw_print_marks(1);
        }
        int16_t hout = 0, vout = 0, cw = 0, ch = 0, cellw = 0, cellh = 0;
        vst_rotation(ws, static_cast<int16_t>(rnd_map.rotated ? 900 : 0));
        vst_alignment(ws, 0, 0, &hout, &vout);
        // Transparent writing keeps the text's background from covering what lies beneath; replace
        // mode returns after the texts.
        vswr_mode(ws, 2);
        vst_effects(ws, 0);
        vst_font(ws, 2);
        vst_point(ws, 8, 0, &cw, &ch, &cellw, &cellh);
        vst_color(ws, 1);
        char number[8];
        std::snprintf(number, sizeof number, "%04d", page_no);
        page_text(ws, X + (W >> 1) - 1200, Y - 300, prt_job.plate_name);
        page_text(ws, X + (W >> 1) + (W >> 2), Y - 300, number);
        page_text(ws, X + (W >> 1) - 1200, Y + H + 300, prt_job.plate_name);
        page_text(ws, X + (W >> 2), Y + H + 300, number);
        vswr_mode(ws, 1);
    }
    lmw_print_marks(0);
    // Without the plug-in the value passed is 255 when no separations are made, 0 when empty
    // plates are wanted and 1 otherwise. With it, blank plates are dropped unless empty ones are
    // wanted.
    if (!prt_job.plugin_seps)
        lmw_print_plate_content(!seps ? 255 : ((prt_state.print_options & PRT_EMPTY_PLATES) ? 0 : 1));
    else if (!(prt_state.print_options & PRT_EMPTY_PLATES))
        lmw_print_drop_if_blank();
}

} // extern "C"
