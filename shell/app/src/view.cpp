// The page view inside the program: the main window's painter draws the
// current page (or the spread) through the page view, zooms go to the scale
// bar and the window library, pages turn by formatting up to them, and the
// composer reaches the view through its driver hooks.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app_internal.h"
#include "bindings/vdi.h"
#include "compose/driver.h"
#include "compose/fonts.h"
#include "docfiles/chpdoc.h"
#include "edit/edit.h"
#include "lmwin/hook.h"
#include "lmwin/ole.h"
#include "lmwin/ui.h"
#include "lmwinlib/pictures.h"
#include "lmwinlib/print.h"
#include "lmwinlib/view.h"
#include "model/chpfile.h"
#include "model/frame.h"
#include "model/page.h"
#include "model/textblock.h"
#include "render/draw.h"
#include "render/fonts.h"
#include "render/frame.h"
#include "render/map.h"
#include "render/pic.h"
#include "render/prtset.h"
#include "render/ruledlg.h"
#include "render/textrun.h"
#include "render/view.h"
#include "scalebar/scalebar.h"
#include "viewopts.h"
#include "win/windows.h"

namespace {

// The view's options (LMWIN.INF word 2) and the facing-pages setting (8).
enum { VIEW_OPT_RULERS = 0x0001 };

void client_rect(void) {
    RECT r{0, 0, 0, 0};
    if (app_main_hwnd)
        GetClientRect(app_main_hwnd, &r);
    g_view.win[0] = 0;
    g_view.win[1] = 0;
    g_view.win[2] = (int16_t)(r.right - r.left);
    g_view.win[3] = (int16_t)(r.bottom - r.top);
    bool rulers = (inf_word(2) & VIEW_OPT_RULERS) != 0;
    g_view.ruler_w = rulers ? lmw_ruler_width() : 0;
    g_view.ruler_h = rulers ? lmw_ruler_height() : 0;
    g_view.ws = app_screen_handle;
}

void paint(int16_t kind, const int16_t rect[4]) {
    if (kind != 1 || !app_screen_handle)
        return;
    client_rect();
    rnd_map.device = RND_SCREEN;
    view_layout_work_area(0);
    view_paint_rect(rect);
    app_frame_edit_painted(rect);
}

// Runs are measured with the width table's font of the run.
void run_font(const RUNREC *r) {
    TSFONTREQ req{r->font_slot, r->font_size, (uint16_t)(r->tflags & ~RUNT_OWN_DATA),
                  r->colour,    r->attr6,     r->attr7};
    TSFONT f{};
    if (!cp_font_select(nullptr, &req, &f))
        return;
    rnd_text_dev.widths = f.widths;
    rnd_text_dev.kern = f.kern;
    rnd_text_dev.kern_bytes = f.kern_bytes;
}

// ---- Pictures of picture frames ----

// The placeholder over the whole frame.
void draw_placeholder(PICFRAME frame) {
    int16_t r[4];
    rnd_frame_rect(frame, r);
    rnd_picture_placeholder(g_view.ws, frame, r);
}

void draw_picture_frame(PICFRAME frame) {
    view_draw_frame_clipped(frame, 0);
}

void draw_picture(NEARPTR frame) {
    view_draw_picture(frame);
}

// What the metafile player needs of the output device, read from the
// current mapping.
PICDEVICE picture_device(void) {
    PICDEVICE d{};
    bool screen = rnd_map.device <= RND_PRINTER_MIN;
    d.kind = screen ? RND_SCREEN : RND_PRINTER;
    d.colour_planes = 8;
    d.org_x = rnd_world_x(0);
    d.org_y = rnd_world_y(0);
    // Ten inches measured keep the fraction of a zoomed resolution for
    // positions; sizes take the whole dots an inch.
    d.ten_in_x = rnd_world_x(12000) - d.org_x;
    d.ten_in_y = rnd_world_y(12000) - d.org_y;
    d.dpi_x = static_cast<int16_t>(d.ten_in_x / 10);
    d.dpi_y = static_cast<int16_t>(d.ten_in_y / 10);
    // On a turned page the page's left edge is the device's bottom.
    if (rnd_map.rotated)
        d.org_y = rnd_world_y(static_cast<int32_t>(rnd_map.page_h) - 1);
    d.rotated = rnd_map.rotated;
    d.clip_on = screen ? 1 : 0;
    for (int k = 0; k < 4; ++k)
        d.clip[k] = g_view.clip[k];
    return d;
}

// Where an image goes: r the picture rectangle on the device, block the
// image's corners x1, y1, x2, y2 there (its own size, centred where the
// rectangle is larger, moved by the picture offsets).
struct ImagePlace {
    int16_t r[4];
    int16_t block[4];
};

ImagePlace image_place(NEARPTR frame, const int16_t rect[4]) {
    const FRAMEREC *f = frame_host(frame);
    const FRAMEATTR *a = frame_attr(frame);
    int16_t p[4] = {rect[0], rect[1], rect[2], rect[3]};
    rnd_rect_to_device(p);
    int16_t r[4] = {std::min(p[0], p[2]), std::min(p[1], p[3]), std::max(p[0], p[2]), std::max(p[1], p[3])};
    const int16_t fw = static_cast<int16_t>(r[2] - r[0] + 1), fh = static_cast<int16_t>(r[3] - r[1] + 1);
    // On a turned page the picture's width runs down the device and its
    // height across; its left edge is the device's bottom.
    const bool turned = rnd_map.rotated != 0;
    const auto along_x = static_cast<int16_t>(turned ? a->init_h : a->init_w);
    const auto along_y = static_cast<int16_t>(turned ? a->init_w : a->init_h);
    int16_t w = along_x ? rnd_dist_x(along_x) : fw;
    int16_t h = along_y ? rnd_dist_y(along_y) : fh;
    w = std::max<int16_t>(w, 1);
    h = std::max<int16_t>(h, 1);
    int16_t x = r[0], y = turned ? static_cast<int16_t>(r[3] - h + 1) : r[1];
    // Line art shown through its image copy keeps the not-centred bit.
    if ((f->kind & FK_KIND_MASK) != FK_LINE_ART || !(f->picture & 0x80)) {
        if (fw > w)
            x = static_cast<int16_t>(r[0] + ((fw - w) >> 1));
        if (fh > h)
            y = static_cast<int16_t>(r[1] + ((fh - h) >> 1));
    }
    if (turned) {
        x = static_cast<int16_t>(x - rnd_dist_x(static_cast<int16_t>(a->pic_y)));
        y = static_cast<int16_t>(y + rnd_dist_y(static_cast<int16_t>(a->pic_x)));
    } else {
        x = static_cast<int16_t>(x - rnd_dist_x(static_cast<int16_t>(a->pic_x)));
        y = static_cast<int16_t>(y - rnd_dist_y(static_cast<int16_t>(a->pic_y)));
    }
    return ImagePlace{{r[0], r[1], r[2], r[3]},
                      {x, y, static_cast<int16_t>(x + w - 1), static_cast<int16_t>(y + h - 1)}};
}

// The device clip of a picture on paper: its rectangle within the page's
// clip; false when nothing of it shows.
bool paper_clip(int16_t ws, const int16_t r[4]) {
    int16_t c[4] = {std::max(r[0], g_view.clip[0]), std::max(r[1], g_view.clip[1]),
                    std::min(r[2], g_view.clip[2]), std::min(r[3], g_view.clip[3])};
    if (c[0] > c[2] || c[1] > c[3])
        return false;
    vs_clip(ws, 1, c);
    return true;
}

void page_clip(int16_t ws) {
    int16_t c[4] = {g_view.clip[0], g_view.clip[1], g_view.clip[2], g_view.clip[3]};
    vs_clip(ws, 1, c);
}

// An image whose settings can be edited takes its screening to the printer
// before it goes out: the choice (bits 8 to 10 of the entry's flags) and the
// frame's two screening words.
void send_screening(int16_t ws, const CHPFILE *e, const FRAMEATTR *a) {
    if (!(e->flags & 0x0010))
        return;
    vdi_esc32(ws, static_cast<int16_t>((e->flags >> 8) & 7), static_cast<int16_t>(a->screen[1]),
              static_cast<int16_t>(a->screen[0]));
}

// A raster picture (or a picture the window library reads itself) in its
// picture rectangle: centred where the rectangle is larger, moved by the
// picture offsets. A picture the library cannot draw hides the frame's
// picture and leaves the placeholder.
void draw_image(int16_t ws, NEARPTR frame, const int16_t rect[4], int kind) {
    FRAMEREC *f = frame_host(frame);
    const CHPFILE *e = chp_file_host(f->file_entry);
    const CHPFILEDESC *d = chp_file_desc(f->file_entry);
    const ImagePlace place = image_place(frame, rect);
    const int16_t *r = place.r;
    const int16_t dcs = kind == FK_DCS ? 1 : 0;
    int16_t block[7] = {place.block[0], place.block[1], place.block[2], place.block[3], 1, 0, dcs};
    char name[sizeof d->path + 1];
    std::memcpy(name, d->path, sizeof d->path);
    name[sizeof d->path] = 0;
    if (rnd_map.device > RND_PRINTER_MIN) {
        // On paper too only the part inside the frame shows: a cropped or
        // moved picture is clipped to the frame within the page's clip.
        if (!paper_clip(ws, r))
            return;
        send_screening(ws, e, frame_attr(frame));
        // A raster picture is black ink: it goes on the black plate only.
        if (rnd_map.plate == -1 || rnd_map.plate == 1)
            v_bit_image(ws, name, 0, 0, 0, 0, 0, block);
        page_clip(ws);
        lmw_print_plate_content(0);
        return;
    }
    int16_t saved[4] = {g_view.clip[0], g_view.clip[1], g_view.clip[2], g_view.clip[3]};
    bool failed = false;
    if (view_set_clip(r)) {
        if (kind == FK_DCS && (e->flags & 0x800)) {
            int16_t box[10] = {block[0], block[1], block[2], block[1], block[2],
                               block[3], block[0], block[3], block[0], block[1]};
            int16_t d1[4] = {block[0], block[1], block[2], block[3]};
            int16_t d2[4] = {block[0], block[3], block[2], block[1]};
            rnd_set_line_color(ws, 1);
            v_pline(ws, 5, box);
            v_pline(ws, 2, d1);
            v_pline(ws, 2, d2);
        } else {
            lmw_picture_frame(frame, ws);
            if (lmw_draw_picture_file(name, block))
                app_log("picture %s: %d %d %d %d", name, block[0], block[1], block[2], block[3]);
            else
                failed = !(f->picture & 0x40);
            lmw_picture_frame(0, 0);
        }
    }
    std::copy(saved, saved + 4, g_view.clip);
    view_set_clip(saved);
    if (failed) {
        f->picture = static_cast<uint8_t>(f->picture | 0x40);
        draw_placeholder(frame);
    }
}

// The frame renderer's picture: line art replayed by the metafile player,
// images drawn by the window library.
void frame_picture(int16_t ws, NEARPTR frame, const int16_t rect[4]) {
    FRAMEREC *f = frame_host(frame);
    const FRAMEATTR *a = frame_attr(frame);
    const CHPFILE *e = f ? chp_file_host(f->file_entry) : nullptr;
    CHPFILEDESC *d = f ? chp_file_desc(f->file_entry) : nullptr;
    if (!f || !a || !e || !d) {
        rnd_picture_placeholder(ws, frame, rect);
        return;
    }
    int kind = f->kind & FK_KIND_MASK;
    if (kind == FK_LINE_ART && (e->flags & CHPF_IMAGE_DIR) && !(pic_view.printing && pic_view.postscript))
        kind = FK_IMAGE;
    if (kind == FK_OLE) {
        ole_raster_setup(f->file_entry, ws);
        HDC dc = lmw_workstation_dc(ws);
        if ((!dc && !pic_view.printing) || !ole_record(d->ole)) {
            rnd_picture_placeholder(ws, frame, rect);
            return;
        }
        // The object is placed as an image is: its own size centred in the
        // picture rectangle, moved by the picture offsets, clipped to the
        // rectangle.
        const ImagePlace place = image_place(frame, rect);
        if (!pic_view.printing) {
            int16_t saved[4] = {g_view.clip[0], g_view.clip[1], g_view.clip[2], g_view.clip[3]};
            if (view_set_clip(place.r)) {
                const int16_t *c = g_view.clip;
                int level = SaveDC(dc);
                IntersectClipRect(dc, c[0], c[1], c[2] + 1, c[3] + 1);
                ole_draw(dc, d->ole, place.block);
                RestoreDC(dc, level);
            }
            std::copy(saved, saved + 4, g_view.clip);
            view_set_clip(saved);
            return;
        }
        if (!paper_clip(ws, place.r))
            return;
        send_screening(ws, e, a);
        const int drawn = ole_print_object(ws, f->file_entry, place.block);
        page_clip(ws);
        if (!drawn)
            rnd_picture_placeholder(ws, frame, rect);
        return;
    }
    if (kind != FK_LINE_ART) {
        draw_image(ws, frame, rect, kind);
        return;
    }
    if (rnd_map.plate != -1 && rnd_map.plate != 1)
        return;
    PICDEVICE dev = picture_device();
    PICRECT pic{rect[0], rect[1], rect[2], rect[3]};
    int16_t fr[4];
    rnd_frame_rect(frame, fr);
    PICRECT box{fr[0], fr[1], fr[2], fr[3]};
    PICSETTINGS set{static_cast<int16_t>(a->pic_x), static_cast<int16_t>(a->pic_y),
                    static_cast<int16_t>(a->init_w), static_cast<int16_t>(a->init_h), 0};
    uint32_t size = d->size;
    const uint8_t *mem = d->cached && size ? far_host(d->cached, size) : nullptr;
    char name[sizeof d->path + 1];
    std::memcpy(name, d->path, sizeof d->path);
    name[sizeof d->path] = 0;
    if (rnd_map.device <= RND_PRINTER_MIN) {
        gmf_draw_picture(ws, mem, mem ? size : 0, &pic, &dev, &set, &box, e->format, name);
        return;
    }
    // On paper the drawing may reach 900 units beyond its rectangle (not
    // past the page's top and left edges). A picture shown from its own
    // file (a Windows metafile) is drawn inside the library's bracket for
    // Windows calls, others inside its full-colour bracket.
    auto widen = [](int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, 0, 32767)); };
    int16_t c[4] = {widen(rect[0] - 900), widen(rect[1] - 900), widen(rect[2] + 900), widen(rect[3] + 900)};
    rnd_rect_to_device(c);
    int16_t clip[4] = {std::min(c[0], c[2]), std::min(c[1], c[3]), std::max(c[0], c[2]),
                       std::max(c[1], c[3])};
    vs_clip(ws, 1, clip);
    const bool own_file = (e->flags & CHPF_OWN_FILE) != 0;
    if (own_file)
        lmw_print_gdi(1);
    else
        lmw_print_composite(1);
    gmf_draw_picture(ws, mem, mem ? size : 0, &pic, &dev, &set, &box, e->format, name);
    if (own_file)
        lmw_print_gdi(0);
    else
        lmw_print_composite(0);
    lmw_print_plate_content(0);
    page_clip(ws);
}

void invalidate_all(void) {
    if (app_main_hwnd)
        InvalidateRect(app_main_hwnd, nullptr, FALSE);
}

void hook_view_rect(void *, MDLRECT *out) {
    *out = MDLRECT{g_view.work[0], g_view.work[1], g_view.work[2], g_view.work[3]};
}

void hook_invalidate(void *, const MDLRECT *s) {
    if (!app_main_hwnd || !s)
        return;
    RECT r{s->x, s->y, s->x + s->w, s->y + s->h};
    InvalidateRect(app_main_hwnd, &r, FALSE);
}

void hook_redraw_view(void *) {
    invalidate_all();
}

void zoom_factor(float f) {
    lmw_view_zoom(f);
}

// Facing pages are shown only for a double-sided chapter.
int facing_checked(void) {
    return inf_word(8) != 0 && (chapter_flags & CHF_DOUBLE_SIDED);
}

int16_t page_index(NEARPTR page) {
    int16_t i = 0;
    for (NEARPTR p = page_list; p && i < 32000; p = page_host(p)->next, i++)
        if (p == page)
            return i;
    return -1;
}

// Right-hand pages are the odd ones counted from 1: the first page is a
// right page, and the page before it in a spread its left page.
bool is_left(int16_t index) {
    return index % 2 == 1;
}

int16_t g_spread_home = -1;
bool g_view_ready = false;

NEARPTR spread_page(NEARPTR page, int left) {
    int16_t i = page_index(page);
    if (i < 0)
        return 0;
    int16_t other = (int16_t)(left ? i + 1 : i - 1);
    if (other < 0)
        return 0;
    g_spread_home = i;
    // The other page is formatted for drawing; the shown one is made
    // current again when the spread has been drawn.
    if (ts_format_to_page(other, 0, 0) != other) {
        ts_format_to_page(i, 0, 0);
        g_spread_home = -1;
        return 0;
    }
    return cur_page;
}

void spread_done(void) {
    if (g_spread_home >= 0)
        ts_format_to_page(g_spread_home, 0, 0);
    g_spread_home = -1;
}

// The main window follows the view's window: its client area becomes the
// view's window size (nothing moves when it has that size already).
void window_moved(const int16_t outer[4]) {
    if (!app_main_hwnd)
        return;
    RECT client{0, 0, 0, 0}, frame{0, 0, 0, 0};
    GetClientRect(app_main_hwnd, &client);
    int w = g_view.win[2], h = g_view.win[3];
    if (client.right - client.left == w && client.bottom - client.top == h)
        return;
    GetWindowRect(app_main_hwnd, &frame);
    int extra_w = (frame.right - frame.left) - (client.right - client.left);
    int extra_h = (frame.bottom - frame.top) - (client.bottom - client.top);
    MoveWindow(app_main_hwnd, outer[0], outer[1], w + extra_w, h + extra_h, TRUE);
}

// The other page of the spread becomes current.
int turn_to(int left) {
    int16_t i = page_index(cur_page);
    int16_t other = (int16_t)(left ? i - 1 : i + 1);
    if (i < 0 || other < 0)
        return 0;
    view_goto_page(other);
    return app_current_page == other;
}

// After the Ruling Lines dialog's OK. A tag's rules change the height of
// its paragraphs anywhere: every text of the chapter is composed again up to
// the page shown. A frame's rules change its page only.
void rules_changed(int is_tag, NEARPTR node) {
    if (!page_list)
        return;
    if (is_tag) {
        int guard = 0;
        for (NEARPTR e = chp_file_list; e && guard < 4096; e = chp_file_host(e)->next, guard++) {
            const CHPFILE *f = chp_file_host(e);
            const CHPFILEDESC *d = chp_file_desc(e);
            if (!f || !d || f->kind != CHPK_TEXT)
                continue;
            int blocks = 0;
            for (MEMHANDLE h = d->first_block; h && blocks < 65536; h = mem_h_next(h), blocks++)
                mem_h_set_flags(h, (uint16_t)(mem_h_flags(h) | TB_CHANGED));
        }
        view_redraw(app_current_page, 0, 3);
    } else {
        NEARPTR page = cur_page;
        bool base = page && page_first_frame(page) == node;
        view_redraw(app_current_page, base ? 0 : node, 2);
    }
    invalidate_all();
}

void show_page_side(void) {
    int16_t i = page_index(cur_page);
    g_view.left_page = i >= 0 && is_left(i) ? 1 : 0;
    frame_right_side = g_view.left_page ? 0 : 1;
}

} // namespace

void view_set_zoom(int16_t zoom) {
    inf_set_word(2042, static_cast<uint16_t>(zoom));
    client_rect();
    g_view.normal = view_zoom_normal;
    g_view.enlarged = view_zoom_enlarged;
    // The whole-page view shows the spread when facing pages are asked for.
    g_view.two_pages =
        zoom == ZOOM_WHOLE_PAGE && inf_word(8) != 0 && (chapter_flags & CHF_DOUBLE_SIDED) ? 1 : 0;
    show_page_side();
    view_apply_zoom(zoom);
    cmd_req.full_redraw = 1;
}

void view_goto_page(int16_t page) {
    if (!page_list) {
        app_log("page %d: no chapter", page);
        return;
    }
    int reached = ts_format_to_page(page < 0 ? 0 : page);
    app_current_page = static_cast<int16_t>(reached);
    show_page_side();
    client_rect();
    view_layout_work_area(1);
    invalidate_all();
    app_log("page %d shown", reached);
}

void app_view_resize(int16_t w, int16_t h) {
    if (!g_view_ready || w <= 0 || h <= 0)
        return;
    client_rect();
    view_resize(w, h);
}

int app_view_press(int16_t x, int16_t y) {
    return g_view_ready ? view_turn_page(x, y) : 0;
}

void app_view_init(void) {
    g_view_ready = true;
    view_reset();
    rnd_frame_reset();
    rnd_map_reset();
    rnd_text_dev = RNDTEXTDEV{};
    rnd_text_dev.takes_runs = 1;
    rnd_text_dev.end_mark = 1;
    rnd_hooks.run_font = run_font;
    rnd_hooks.picture = frame_picture;
    g_view_host.draw_picture = draw_picture;
    pic_view = PICVIEW{};
    pic_view.dpi_x = pic_view.dpi_y = 96;
    pic_view.draw_frame = draw_picture_frame;
    pic_view.draw_placeholder = draw_placeholder;
    pic_view.reload = chp_file_reload_picture; // a changed picture file is read again
    // Converted image copies go to the [Config] ImgDir folder when one is set.
    snprintf(pic_view.image_dir, sizeof pic_view.image_dir, "%s", app_img_dir_on ? app_img_dir : "");
    lmw_print_set_image_reader(lmw_img_read_rows, lmw_img_release_rows);
    prt_dialogs_start(help_hook_hold); // the print dialogs' help, pdfmark output, the printer's ports
    gobj_rounded_box = lmw_rounded_box_ws;
    g_view_host.scale_steps = ScaleBarSetSteps;
    g_view_host.scale_percent = ScaleBarSetPercent;
    g_view_host.zoom_factor = zoom_factor;
    g_view_host.ruler_reload = [] { ruler_load(0); };
    g_view_host.invalidate = invalidate_all;
    g_view_host.facing_checked = facing_checked;
    g_view_host.spread_page = spread_page;
    g_view_host.spread_done = spread_done;
    g_view_host.window_moved = window_moved;
    rule_changed_hook = rules_changed;
    g_view_host.turn_to = turn_to;
    ts_driver_hooks.view_rect = hook_view_rect;
    ts_driver_hooks.invalidate = hook_invalidate;
    ts_driver_hooks.redraw_view = hook_redraw_view;
    app_view_paint = paint;
    app_drag_init();
    app_print_init();
    int16_t zoom = static_cast<int16_t>(inf_word(2042));
    if (zoom == 0)
        zoom = view_zoom_normal;
    client_rect();
    g_view.mode = zoom == ZOOM_WHOLE_PAGE ? 0 : 1;
    g_view.zoom = zoom;
    view_apply_zoom(zoom);
}
