// The print job of one chapter: the printer workstation opened for the
// chapter in memory, its pages printed (copies, order, range, left or right
// pages, plates, tiles, bands) through the same page drawing as the screen,
// and the job closed with the screen's mapping put back.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bindings/vdi.h"
#include "dos/dos.h"
#include "lmwinlib/print.h"
#include "model/chpfile.h"
#include "model/page.h"
#include "render/colour.h"
#include "render/draw.h"
#include "render/fonts.h"
#include "render/img.h"
#include "render/map.h"
#include "render/pic.h"
#include "render/prtjob.h"
#include "render/prtset.h"
#include "render/view.h"

extern "C" {

// Called by prt_print_tiles after each finished side, once the side and page counters have moved
// on. The plate is -1 when no separations are printed; null skips the call.
PRTSIDEHOOK prt_side_hook;
// When set, it takes the place of prt_draw_page altogether, marks included, and runs once for each
// band of a side.
void (*prt_draw_page_hook)(int16_t ws);

} // extern "C"

namespace {

// What the job saves of the view and puts back at its end.
struct SAVEDVIEW {
    uint8_t view_mode = 0;
    uint8_t two_pages = 0;
    int16_t origin_x = 0, origin_y = 0;
    RNDDEVICE screen{};
    uint32_t cache_capacity = 0;
    // Set before the first point where prt_job_begin can fail, so prt_job_end puts the screen back
    // after a failed begin too, and does so only once.
    bool held = false;
};
SAVEDVIEW g_saved;

// The rotation work block: the picture turn needs 577 paragraphs at least
// and turns faster with room for wider bands.
constexpr uint32_t kRotateWork = 64 * 1024;
// Filled only while prt_job_begin runs: turn_pictures needs it, and it is given back before any
// page is drawn.
std::vector<uint8_t> g_work;

// The device as the open described it.
RNDDEVICE g_printer{};

int16_t g_from = 0, g_to = 0;

// A font entry with a non-zero mode sends that mode alone, without parameter words or name. Mode 0
// sends the four words and the font name.
void send_escape26(void *workstation, const PRTFONTREG *font) {
    int16_t ws = *static_cast<int16_t *>(workstation);
    if (font->mode != 0) {
        vdi_esc26(ws, static_cast<int16_t>(font->mode), 0, nullptr, nullptr, 0, 0);
        return;
    }
    int16_t four[4] = {static_cast<int16_t>(font->value), font->size, font->nibble, font->digit};
    vdi_esc26(ws, 0, 1, four, font->name, 0, 0);
}

// Installed as rnd_printer_colour_hook from prt_job_begin to prt_job_end; which colour was used
// does not matter here.
void colour_used(int16_t) {
    lmw_print_plate_content(0);
}

// The colour table's 0..255 intensities go to the workstation in its
// thousandths.
void set_register(void *ctx, int index, int r, int g, int b) {
    int16_t ws = *static_cast<int16_t *>(ctx);
    // Adding 127 rounds to the nearest step: 128 gives 128127 / 255 = 502, and 255 gives exactly
    // 1000. The clamp keeps the result within the 0..1000 that vs_color takes.
    auto mille = [](int v) { return static_cast<int16_t>((std::clamp(v, 0, 255) * 1000 + 127) / 255); };
    int16_t rgb[3] = {mille(r), mille(g), mille(b)};
    vs_color(ws, static_cast<int16_t>(index), rgb);
}

// The ".IML" copy of a picture path ending in ".IMG".
bool turned_name(const char *img, char *out, size_t size) {
    size_t n = std::strlen(img);
    // The copy has the same length as the source path, so n must leave room for the closing zero;
    // n equal to size is already refused.
    if (n < 4 || n >= size)
        return false;
    std::memcpy(out, img, n + 1);
    // Only the last letter changes, and it keeps its case: A.img becomes A.iml, A.IMG becomes
    // A.IML.
    out[n - 1] = out[n - 1] == 'g' ? 'l' : 'L';
    return true;
}

// A turned copy of every image of a rotated page, unless a current one
// (same date and time as its source) is there. A turn that fails leaves no
// copy behind, so the next job tries again.
void turn_pictures(void) {
    if (!prt_host.picture_count || !prt_host.picture_path)
        return;
    for (int16_t i = 0, n = prt_host.picture_count(); i < n; i++) {
        const char *img = prt_host.picture_path(i);
        char iml[DOS_MAXPATH + 1];
        if (!img || !turned_name(img, iml, sizeof iml))
            continue;
        int src = 0, dst = 0;
        if (dos_open(img, 0, &src) != 0)
            continue;
        uint16_t date = 0, time = 0, d2 = 0, t2 = 0;
        dos_get_file_time(src, &date, &time);
        if (dos_open(iml, 0, &dst) == 0) {
            // The stamps must be equal, not just newer, so a source replaced by an older file is
            // turned again as well.
            bool current = dos_get_file_time(dst, &d2, &t2) == 0 && d2 == date && t2 == time;
            dos_close(dst);
            if (current) {
                dos_close(src);
                continue;
            }
        }
        if (dos_create(iml, 0, &dst) != 0) {
            dos_close(src);
            continue;
        }
        int ok = img_rotate_file(src, dst, g_work.data(), static_cast<uint32_t>(g_work.size()));
        // The source's stamp goes on after the last write, while the handle is still open. Without
        // it the test above would fail in the next job and the picture would be turned again.
        if (ok)
            dos_set_file_time(dst, date, time);
        dos_close(dst);
        dos_close(src);
        if (!ok)
            dos_delete(iml);
    }
}

// Fills the v_opnwk input: in[0] is the printer device number, in[10] = 2 asks for raster
// coordinates, and from in[11] on follow the port, the paper and either a port number or a file
// name.
void open_params(int16_t *in, int16_t paper_code, const char *file) {
    for (int i = 0; i < 10; i++)
        in[i] = 1;
    in[10] = 2;
    in[0] = 21;
    int16_t port_word = 0, port_number = 0;
    // Kinds 0 to 2 become port word 2 with the kind as number, 3 and 4 become word 1 with number 0
    // or 1, and 5 becomes word 3. Everything else ends as word 0, which prints to a file.
    switch (prt_state.port_kind) {
    case 0:
    case 1:
    case 2:
        port_word = 2;
        port_number = prt_state.port_kind;
        break;
    case 3:
    case 4:
        port_word = 1;
        port_number = static_cast<int16_t>(prt_state.port_kind - 3);
        break;
    case 5:
        port_word = 3;
        break;
    default:
        port_word = 0;
        break;
    }
    // The port word is the low byte and the paper code the high byte: word 2 with paper code 3
    // gives 0x0302.
    in[11] = static_cast<int16_t>(port_word | paper_code << 8);
    if (port_word == 0) {
        // The print-file name, one word a character, bounded by the block.
        size_t n = std::strlen(file);
        // At most 100 characters fill words 12 to 111 and the closing zero word 112, so the
        // caller's block must hold at least 113 words.
        if (n > 100)
            n = 100;
        // The cast keeps characters above 127 from being widened to negative words.
        for (size_t i = 0; i < n; i++)
            in[12 + i] = static_cast<uint8_t>(file[i]);
        in[12 + n] = 0;
    } else {
        in[12] = port_number;
    }
}

// Tiling in the job: the stored answer read afresh, the paper kind changed.
void tiling_in_job(void) {
    // Bit 15 marks an answer already used for tiling and is masked off: 0x8002 reads as 2. The
    // mask would turn -1 into 32767, so -1 is put back separately.
    int16_t answer = static_cast<int16_t>(prt_state.tiling_answer & 0x7FFF);
    if (prt_state.tiling_answer == -1)
        answer = -1;
    prt_job.tiling = 0;
    // The chapter's own paper kind is kept because answer 1 changes prt_job.paper_kind before the
    // tests below.
    int16_t kind = prt_job.paper_kind;
    if (answer > 0) {
        if (answer == 1)
            prt_job.paper_kind = 2;
        if (kind == 4 && answer == 2) {
            prt_job.paper_kind = 2;
            // Tiling stays 0 unless the answer fits the chapter's paper kind. Kind 7 with answer
            // 4, for example, prints on paper kind 4 with tiling 4, while answer 3 keeps paper
            // kind 7 and still tiles.
            prt_job.tiling = answer;
        } else if (kind == 7 && answer >= 3 && answer <= 5) {
            if (answer == 4)
                prt_job.paper_kind = 4;
            if (answer == 5)
                prt_job.paper_kind = 2;
            prt_job.tiling = answer;
        } else if (kind == 8 && answer == 2) {
            prt_job.paper_kind = 6;
            prt_job.tiling = answer;
        }
        // Every answer above 0 turns duplex off, even one that leads to no tiling.
        prt_job.duplex_mode = 0;
        if (prt_job.tiling)
            prt_state.tiling_answer = static_cast<int16_t>(answer | 0x8000);
    }
}

bool wide_page(void) {
    return (chapter_flags & CHF_LANDSCAPE) != 0;
}

int16_t current_index(void) {
    return prt_host.current_page_index ? prt_host.current_page_index() : 0;
}

// Without the host entry no page can become current, so prt_print_chapter prints nothing.
bool make_current(int16_t index) {
    return prt_host.make_page_current && prt_host.make_page_current(index);
}

bool is_left(int16_t index) {
    if (prt_host.page_is_left)
        return prt_host.page_is_left(index) != 0;
    int first_left = (chapter_flags & CHF_FIRST_LEFT) ? 1 : 0;
    // Without a host answer the sides alternate by index: index 0 is a right page and 1 a left
    // one, and CHF_FIRST_LEFT turns this round.
    return ((index + first_left) & 1) == 1;
}

} // namespace

extern "C" {

int16_t prt_print_tiles(int16_t page, int16_t copy, bool last_page);

// The marks go down before the page's frames, and are called for even when there is no current
// page.
void prt_draw_page(int16_t ws) {
    prt_marks(cur_page);
    if (cur_page)
        view_draw_page(ws, cur_page);
}

// Answers 0 when the device mode is refused or the printer cannot be opened. By then the printing
// flags, and perhaps the cache and work block, have changed, so prt_job_end has to follow a failed
// begin as well.
int16_t prt_job_begin(void) {
    prt_job.printing = 1;
    rnd_map.printing = 1;
    pic_view.printing = 1;
    g_saved.view_mode = rnd_map.view_mode;
    g_saved.two_pages = g_view.two_pages;
    g_saved.origin_x = g_view.origin_x;
    g_saved.origin_y = g_view.origin_y;
    g_saved.screen = rnd_map.screen;
    g_saved.held = true;
    const int wide = wide_page() ? 1 : 0;
    rnd_map.wide_page = static_cast<uint8_t>(wide);
    if (!prt_device_mode_valid(static_cast<int16_t>(wide)))
        return 0;
    // The picture cache belongs to the printer meanwhile: nothing is cached.
    g_saved.cache_capacity = pic_cache.capacity;
    pic_cache_close();
    if (pic_cache_open(16))
        prt_job.cache_held = 1;
    g_work.assign(kRotateWork, 0);
    prt_job.work_held = 1;
    rnd_map.device = RND_PRINTER;
    // The order matters: tiling_in_job starts from this paper kind and may change it, and
    // open_params encodes the result for the driver.
    prt_job.paper_kind = static_cast<int16_t>(page_size_index());
    tiling_in_job();
    int16_t in[VDI_INTIN_WORDS] = {};
    const char *file = prt_job.job_file;
    open_params(in, prt_paper_code(prt_job.paper_kind), file);
    int16_t out[57] = {};
    int16_t ws = 0;
    if (prt_state.port_kind == 7) {
        if (prt_host.message)
            prt_host.message(150, "The network printer is not available.", 1);
        return 0;
    }
    v_opnwk(in, &ws, out, prt_job.second_job);
    if (!ws) {
        const char *why = lmw_print_last_error();
        if (prt_host.message && why && *why) {
            char text[300];
            std::snprintf(text, sizeof text, "The printer could not be opened: %s.", why);
            prt_host.message(0, text, 1);
        }
        return 0;
    }
    // Stored only after a successful open, so prt_job_end closes a workstation only if there is
    // one.
    prt_job.ws = ws;
    if (prt_job.plugin_seps)
        lmw_print_colour_table(color_table, CLR_COUNT);
    prt_job.postscript = lmw_print_is_postscript();
    pic_view.postscript = prt_job.postscript;
    // out[35] is the colour capability flag; a device without it counts as having two colours,
    // whatever out[13] says.
    rnd_ws_info.printer_colours = static_cast<int16_t>(out[35] ? out[13] : 2);
    // When collating, prt_print_chapter runs the whole range once per copy, so the driver is asked
    // for one. Three collated copies are three passes of one; uncollated, they are one pass with
    // the driver told 3.
    vdi_esc28(ws, static_cast<int16_t>((prt_state.options & PRT_COLLATE) ? 1 : prt_state.copies));
    int16_t colour_mode = static_cast<int16_t>(prt_state.printer_option & 0x0F);
    vdi_esc29(ws, colour_mode == 3 ? -1 : colour_mode);
    prt_job.turns_wide = out[LMW_PS_WORD_TURNS_WIDE] == -1 && wide ? 1 : 0;
    rnd_map.turns_wide = static_cast<uint8_t>(prt_job.turns_wide);
    // out[0] and out[1] are the highest device coordinates, so one more gives the size: 2399 means
    // 2400 dots. out[3] and out[4] are the width and height of a dot.
    g_printer =
        RNDDEVICE{0, 0, static_cast<int16_t>(out[0] + 1), static_cast<int16_t>(out[1] + 1), out[3], out[4]};
    // A device that turns landscape pages itself is described as already turned, so dot counts and
    // dot sizes must be swapped together.
    if (prt_job.turns_wide) {
        std::swap(g_printer.w, g_printer.h);
        std::swap(g_printer.pix_w, g_printer.pix_h);
    }
    rnd_map.printer = g_printer;
    // A spread on the screen must not reach the printer's mapping, so both flags are cleared
    // before view_select_device; prt_job_end restores them.
    g_view.two_pages = 0;
    rnd_map.two_pages = 0;
    view_select_device(0, &g_printer);
    prt_job.rotated = rnd_map.rotated;
    pic_view.rotated = rnd_map.rotated;
    vdi_esc27(ws, static_cast<int16_t>(wide ? 1 : 0));
    // This has to come before g_work is released further down, because the turn works in that
    // block.
    if (rnd_map.rotated)
        turn_pictures();
    // Duplex.
    if ((prt_state.options & (PRT_COLLATE | PRT_REVERSED)) || prt_state.range_kind == PRT_RANGE_LEFT ||
        prt_state.range_kind == PRT_RANGE_RIGHT || prt_job.plugin_seps)
        prt_job.duplex_mode = 0;
    if (prt_job.duplex_mode == 3) {
        if (chapter_flags & CHF_DOUBLE_SIDED) {
            prt_job.duplex_mode = static_cast<int16_t>(wide ? 2 : 1);
            // The result is 1 when the range begins on a left page: from_page 3 without
            // CHF_FIRST_LEFT gives 0 ^ 1 = 1.
            prt_job.start_side =
                static_cast<int16_t>(((chapter_flags & CHF_FIRST_LEFT) ? 1 : 0) ^ (prt_state.from_page & 1));
        } else {
            prt_job.duplex_mode = 0;
        }
    }
    // Duplex on or off with its mode (2: the sheet turns on the short edge).
    vdi_intin[0] = static_cast<int16_t>(prt_job.duplex_mode ? 1 : 0);
    vdi_intin[1] = prt_job.duplex_mode;
    vdi_contrl[5] = 12374;
    vdi_call(ws, 5, 0, 2);
    if (prt_job.duplex_mode) {
        // With a known start side the device is told it and the side count begins there. Otherwise
        // the count so far must have the parity of the first page's side, or one empty side is put
        // out. With from_page 1, no CHF_FIRST_LEFT and 2 sides printed, 0 ^ 1 ^ 2 is odd, so a
        // blank brings the count to 3.
        if (prt_job.start_side != -1) {
            vdi_esc12630(ws, prt_job.start_side);
            prt_job.sides = prt_job.start_side;
        } else if ((((chapter_flags & CHF_FIRST_LEFT) ? 1 : 0) ^ prt_state.from_page ^ prt_job.sides) & 1) {
            prt_job.sides++;
            v_updwk(ws);
            lmw_print_empty_side();
            v_clear_disp_list(ws);
        }
    }
    // Fonts.
    prt_escape26 = send_escape26;
    prt_register_fonts(&prt_job.ws);
    // A failed font load is only reported; the job goes on.
    if (vst_load_fonts(ws) == -1 && prt_host.message)
        prt_host.message(1139, "The printer's fonts cannot be loaded.", 1);
    vdi_op134(ws, static_cast<int16_t>(wide ? 1 : 0));
    CLRDEVICE dev{out[13], 1, 1, &prt_job.ws, set_register};
    clr_set_device_palette(&dev, -1);
    rnd_printer_colour_hook = colour_used;
    g_work.clear();
    // clear alone would keep the 64 KB allocated.
    g_work.shrink_to_fit();
    prt_job.work_held = 0;
    flow_reset_all();
    // The clip leaves 1200 page units, one inch, around the page. A wide page exchanges the two
    // extents and a rotated mapping exchanges them again: 10200 x 13200 gives 11400 and 14400,
    // wide 14400 and 11400, wide and rotated 11400 and 14400 once more.
    int16_t clip[4] = {-1200, -1200, static_cast<int16_t>(rnd_page_record_w + 1200),
                       static_cast<int16_t>(rnd_page_record_h + 1200)};
    if (wide) {
        clip[2] = static_cast<int16_t>(rnd_page_record_h + 1200);
        clip[3] = static_cast<int16_t>(rnd_page_record_w + 1200);
    }
    if (rnd_map.rotated)
        std::swap(clip[2], clip[3]);
    rnd_rect_to_device(clip);
    // The mapping may reverse an axis, so the corners are sorted before they serve as a clip.
    int16_t c[4] = {std::min(clip[0], clip[2]), std::min(clip[1], clip[3]), std::max(clip[0], clip[2]),
                    std::max(clip[1], clip[3])};
    // The view keeps the same clip as the workstation, because view_set_clip intersects with the
    // stored one.
    std::memcpy(g_view.clip, c, sizeof c);
    vs_clip(ws, 1, c);
    return 1;
}

// Prints the inclusive range from_page..to_page on the workstation prt_job_begin opened, and
// answers 1 when the user stopped it. Both parameters are unused.
int16_t prt_print_chapter(int16_t, void *) {
    const bool collate = (prt_state.options & PRT_COLLATE) != 0;
    const bool reverse = (prt_state.options & PRT_REVERSED) != 0;
    const int16_t passes = collate ? (prt_state.copies > 0 ? prt_state.copies : 1) : 1;
    pic_view.print_hidden = (prt_state.print_options & PRT_HIDDEN_PICTURES) ? 1 : 0;
    g_from = prt_state.from_page;
    g_to = prt_state.to_page;
    int16_t aborted = 0;
    for (int16_t copy = 0; copy < passes && !aborted; copy++) {
        int16_t page = reverse ? g_to : g_from;
        if (reverse) {
            // The last page that exists when the range runs past the end.
            if (!make_current(page)) {
                // Relies on the host leaving an existing page current when the asked one is
                // missing. If that page lies before the range, there is nothing to print.
                page = current_index();
                if (page < g_from)
                    break;
            }
        }
        // Each collated pass starts its page count at 1 again and, on a PostScript printer, gets
        // its own prolog.
        if (ps_acrobat) {
            ps_page_counter = 1;
            if (prt_job.postscript)
                ps_prolog();
        }
        // The index is checked as well, so a host that stays on or lands on another page ends the
        // pass instead of printing that page twice.
        while (!aborted && make_current(page) && current_index() == page) {
            bool take = true;
            if (prt_state.range_kind == PRT_RANGE_LEFT)
                take = is_left(page);
            else if (prt_state.range_kind == PRT_RANGE_RIGHT)
                take = !is_left(page);
            if (take) {
                if (prt_host.progress)
                    prt_host.progress(1, static_cast<int16_t>(copy + 1), 12,
                                      prt_host.chapter_path ? prt_host.chapter_path() : "");
                if (prt_host.abort_check && prt_host.abort_check()) {
                    aborted = 1;
                    break;
                }
                // The job's last page matters only to buffered bookmarks:
                // looking one page ahead formats it, so it is done only then.
                bool last = reverse ? page == g_from : page == g_to;
                if (!last && !reverse && ps_bookmarks_configured()) {
                    last = !make_current(static_cast<int16_t>(page + 1));
                    // The look ahead has moved the current page, so it is brought back before
                    // prt_print_tiles draws it.
                    make_current(page);
                }
                aborted = prt_print_tiles(page, copy, last);
            }
            if (reverse) {
                // The end is tested before the step, so page never leaves the range, nor overflows
                // when to_page is 32767.
                if (page <= g_from)
                    break;
                page--;
            } else {
                if (page >= g_to)
                    break;
                page++;
            }
        }
    }
    return aborted;
}

void prt_job_end(void) {
    prt_job.printing = 0;
    rnd_map.printing = 0;
    pic_view.printing = 0;
    pic_view.postscript = 0;
    pic_view.rotated = 0;
    prt_job.rotated = 0;
    flow_reset_all();
    rnd_map.device = RND_SCREEN;
    rnd_map.turns_wide = 0;
    prt_job.turns_wide = 0;
    rnd_printer_colour_hook = nullptr;
    if (g_saved.held) {
        g_view.two_pages = g_saved.two_pages;
        rnd_map.two_pages = g_saved.two_pages;
        g_view.origin_x = g_saved.origin_x;
        g_view.origin_y = g_saved.origin_y;
        view_select_device(g_saved.view_mode, &g_saved.screen);
        g_saved.held = false;
    }
    if (prt_job.ws) {
        // An odd side count means the last sheet has only its front printed. This matters only
        // when the whole job ends, and must be sent before the workstation closes.
        if (prt_job.end_of_job && (prt_job.sides & 1) && prt_job.duplex_mode)
            vdi_esc12886(prt_job.ws);
        vst_unload_fonts(prt_job.ws);
        if (prt_job.plugin_seps)
            lmw_print_separations_end();
        v_clswk(prt_job.ws, prt_job.close_flag);
        prt_job.ws = 0;
    }
    // Only what the job holds is given back.
    if (prt_job.work_held) {
        g_work.clear();
        g_work.shrink_to_fit();
        prt_job.work_held = 0;
    }
    if (prt_job.cache_held) {
        pic_cache_close();
        prt_job.cache_held = 0;
        // A capacity of 0 means there was no cache to bring back.
        if (g_saved.cache_capacity)
            pic_cache_open(g_saved.cache_capacity);
        g_saved.cache_capacity = 0;
    }
}

// The tiles and plates of the current page.
int16_t prt_print_tiles(int16_t page, int16_t copy, bool last_page) {
    const int16_t ws = prt_job.ws;
    const bool seps = prt_state.separations && prt_plate_count > 0;
    const int16_t plates = seps ? prt_plate_count : 1;
    const int16_t tiles = prt_job.tiling ? prt_tile_count(prt_job.tiling) : 1;
    const int16_t saved_x = rnd_map.x.dev_origin, saved_y = rnd_map.y.dev_origin;
    for (int16_t p = 0; p < plates; p++) {
        int16_t plate = -1;
        const char *name = "";
        char colour_name[27] = "";
        if (seps) {
            plate = prt_plates[p];
            // Negative plates are the process colours, printed here only through the plug-in;
            // numbers from 0 up index the colour table.
            if (plate < 0 && !prt_job.plugin_seps)
                continue;
            if (plate < 0) {
                name = prt_process_plate_name(plate);
                if (!name)
                    continue;
            } else {
                // The 26 name bytes may fill their field without a closing zero, so the zero is
                // added in a 27th.
                std::memcpy(colour_name, color_table[static_cast<uint8_t>(plate)].name, 26);
                colour_name[26] = 0;
                name = colour_name;
            }
            prt_job.plate = plate;
            std::snprintf(prt_job.plate_name, sizeof prt_job.plate_name, "%s", name);
            if (prt_job.plugin_seps) {
                // The plug-in's block holds the name with its zero in bytes 0 to 27 and the
                // colour's sep_byte in byte 28, which is 0 for a process plate.
                uint8_t exchange[30] = {};
                std::snprintf(reinterpret_cast<char *>(exchange), 28, "%s", name);
                exchange[28] = plate >= 0 ? color_table[static_cast<uint8_t>(plate)].sep_byte : 0;
                uint8_t document[25];
                prt_fill_document_block(document);
                const void *text = prt_sep_plugin.plate ? prt_sep_plugin.plate(document, exchange) : nullptr;
                if (text)
                    lmw_print_passthrough(text);
                lmw_print_plate(plate);
                // With the plug-in the page is drawn undivided and the driver is told the plate;
                // otherwise the renderer itself picks out the plate's colours.
                rnd_map.plate = -1;
            } else {
                rnd_map.plate = plate;
            }
        } else {
            prt_job.plate = -1;
            prt_job.plate_name[0] = 0;
            rnd_map.plate = -1;
        }
        lmw_print_plate_name(prt_job.plate_name);
        for (int16_t t = 0; t < tiles; t++) {
            if (prt_job.tiling) {
                int16_t ox = 100, oy = 100;
                prt_tile_offset(prt_job.tiling, t, &ox, &oy);
                if (prt_job.turns_wide)
                    std::swap(ox, oy);
                // Tile offsets are hundredths of an inch and 12 page units make one: 100 becomes
                // 1200 units, an inch. Moving the device origin shifts everything drawn on the
                // tile.
                rnd_map.x.dev_origin = rnd_dist_x(ox * 12);
                rnd_map.y.dev_origin = rnd_dist_y(oy * 12);
            }
            lmw_print_page_start();
            // The whole page is drawn again for each band, so the display list must be emptied
            // before the next one.
            do {
                if (prt_draw_page_hook)
                    prt_draw_page_hook(ws);
                else
                    prt_draw_page(ws);
                // Buffered bookmarks have to go out before the update and form advance of the last
                // page.
                if (last_page && ps_bookmarks_configured())
                    ps_flush_bookmarks();
                v_updwk(ws);
                v_form_adv(ws);
                v_clear_disp_list(ws);
            } while (lmw_print_next_band());
            prt_job.sides++;
            ps_page_counter++;
            if (prt_side_hook) {
                PRTSIDE s{page, copy, plate, t};
                prt_side_hook(&s);
            }
            if (prt_host.abort_check && prt_host.abort_check()) {
                rnd_map.x.dev_origin = saved_x;
                rnd_map.y.dev_origin = saved_y;
                return 1;
            }
        }
        rnd_map.x.dev_origin = saved_x;
        rnd_map.y.dev_origin = saved_y;
    }
    rnd_map.plate = -1;
    return 0;
}

} // extern "C"
