// Text run-around: loads WRAPDLL.DLL for each run, hands it the call-backs
// through which it draws pictures off screen and makes the boxes that keep
// text off their shapes, then lets it work on the selection.
#include "lmwin/runaround.h"

#include <cstring>

#include "app_internal.h"
#include "bindings/alert.h"
#include "bindings/vdi.h"
#include "docfiles/dfhost.h"
#include "dos/dos.h"
#include "edit/frames.h"
#include "lmwin/hook.h"
#include "lmwin/seps.h"
#include "lmwin/ui.h"
#include "lmwinlib/callbacks.h"
#include "lmwinlib/pictures.h"
#include "lmwinlib/vdi_ws.h"
#include "model/chpfile.h"
#include "model/frame.h"
#include "model/mdlstate.h"
#include "model/page.h"
#include "render/pic.h"
#include "shell/lmfar.h"
#include "win/windows.h"

extern "C" {

// The add-on's state between runs: handed to RunAround, then replaced by the low byte of its
// answer.
uint16_t runar_state;
int16_t runar_update;
// Left, top, width and height of the latest drawing request, not two corners; runar_set_win_exts
// falls back on it.
int16_t runar_draw_rect[4];
// The off-screen workstation's handle, 0 while none is open.
int16_t runar_ws;

} // extern "C"

namespace {

// The library while a run is on.
HINSTANCE g_lib;

const int16_t kMemoryWidth = 640;

// Whether the frame is on the current page.
bool on_current_page(NEARPTR frame) {
    NEARPTR f = cur_page ? page_first_frame(cur_page) : 0;
    // The guard ends the walk after 4096 frames should the chain loop.
    for (unsigned guard = 0; f && guard < 4096; guard++) {
        if (f == frame)
            return true;
        const FRAMEREC *r = frame_host(f);
        if (!r)
            break;
        f = r->next;
    }
    return false;
}

// The frame of the frame-mode selection (the first one when several are).
NEARPTR selected_frame(void) {
    NEARPTR entry = g_model.sel_frames;
    const SELENTRY *s =
        entry ? reinterpret_cast<const SELENTRY *>(near_host(entry, sizeof(SELENTRY))) : nullptr;
    return s && s->frame && on_current_page(s->frame) ? s->frame : 0;
}

// A copy of the frame for the add-on, with its run-around gaps.
uint32_t read_frame(FRAMEREC *record) {
    // The record's next is also the request: nonzero names the frame to read, 0 asks for the
    // selected one. As the copy brings along the frame's own next, passing the record back with
    // its kind set again reads the following frame.
    NEARPTR ref = record->next ? record->next : selected_frame();
    const FRAMEREC *f = ref && on_current_page(ref) ? frame_host(ref) : nullptr;
    const FRAMEATTR *a = f ? frame_attr(ref) : nullptr;
    if (!f) {
        *record = FRAMEREC{};
        return 0;
    }
    *record = *f;
    // The gaps travel in columns and text, which hold other things in a real frame record. The
    // remaining references are zeroed, so the copy does not lead to the frame's contents.
    record->columns = a ? a->gap_h : 0;
    record->text = a ? a->gap_v : 0;
    record->lines = record->drawings = record->attr = 0;
    return ref;
}

// Serves two requests, told apart by kind: reading an existing frame into the record, or making a
// new box on the current page. For a new box only position, size and flags are taken over. 0 means
// failure in both.
uint32_t DLLBOX_INS(FRAMEREC *record) {
    if (!record || !cur_page)
        return 0;
    if (record->kind == RUNAR_READ_FRAME)
        return read_frame(record);
    NEARPTR frame = frame_new_on_page(cur_page);
    FRAMEREC *f = frame ? frame_host(frame) : nullptr;
    if (!f)
        return 0;
    f->x = record->x;
    f->y = record->y;
    f->w = record->w;
    f->h = record->h;
    f->flags = record->flags;
    return frame;
}

void DLLBOX_UNLINK(int16_t, uint32_t frame) {
    // The add-on passes 32 bits while a frame reference has 16, so a larger value is refused
    // before the cast could cut it down to some other frame.
    if (frame && frame <= 0xFFFF && on_current_page(static_cast<NEARPTR>(frame)))
        frame_unlink_free(static_cast<NEARPTR>(frame));
}

// Opens the workstation on the first call and returns its device context as an integer; later
// calls reuse the open one until TWRAP_MEMDC_CLSWKS.
intptr_t TWRAP_MEMDC_OPNWKS(void) {
    if (runar_ws)
        return reinterpret_cast<intptr_t>(lmw_workstation_dc(runar_ws));
    int16_t work_in[12] = {LMW_DEV_MEMORY, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, kMemoryWidth};
    int16_t work_out[57] = {0};
    int16_t handle = 0;
    v_opnwk(work_in, &handle, work_out, 0);
    runar_ws = handle;
    return handle ? reinterpret_cast<intptr_t>(lmw_workstation_dc(handle)) : 0;
}

void TWRAP_MEMDC_CLSWKS(void) {
    if (runar_ws)
        v_clswk(runar_ws, 1);
    runar_ws = 0;
}

// Draws the frame's line art into the off-screen workstation within the
// rectangle (its device units).
int16_t TWRAP_GRDRAW(uint32_t frame, const char *name, int16_t x, int16_t y, int16_t w, int16_t h) {
    // Needs the workstation opened by TWRAP_MEMDC_OPNWKS, and a frame on the current page that
    // holds line art; otherwise nothing is drawn and the answer is 0.
    if (!runar_ws || !frame || frame > 0xFFFF || w <= 0 || h <= 0 ||
        !on_current_page(static_cast<NEARPTR>(frame)))
        return 0;
    NEARPTR ref = static_cast<NEARPTR>(frame);
    FRAMEREC *f = frame_host(ref);
    const CHPFILE *e = f ? chp_file_host(f->file_entry) : nullptr;
    CHPFILEDESC *d = f ? chp_file_desc(f->file_entry) : nullptr;
    if (!e || !d || (f->kind & FK_KIND_MASK) != FK_LINE_ART)
        return 0;
    // One byte longer than the descriptor's field, which may be filled to its end without a
    // closing zero.
    char path[sizeof d->path + 1];
    if (name) {
        size_t n = strnlen(name, 64);
        std::memcpy(path, name, n);
        path[n] = 0;
    } else {
        std::memcpy(path, d->path, sizeof d->path);
        path[sizeof d->path] = 0;
    }
    runar_draw_rect[0] = x;
    runar_draw_rect[1] = y;
    runar_draw_rect[2] = w;
    runar_draw_rect[3] = h;
    // One page unit a device unit: the rectangle stands as given.
    PICDEVICE dev{};
    dev.kind = 1;
    dev.colour_planes = 8;
    dev.dpi_x = dev.dpi_y = 1200;
    // Ten inches at 1200 dots each, so this must change together with the resolution.
    dev.ten_in_x = dev.ten_in_y = 12000;
    // The corners are inclusive: x 10 with w 100 ends at 109.
    PICRECT pic{x, y, static_cast<int16_t>(x + w - 1), static_cast<int16_t>(y + h - 1)};
    PICRECT box = pic;
    PICSETTINGS set{0, 0, 0, 0, 0};
    uint32_t size = d->size;
    // The cached bytes belong to the descriptor's own picture, so they are used only when the
    // add-on gives no name; without them the player gets a null pointer, size 0 and the path.
    const uint8_t *mem = d->cached && size && !name ? far_host(d->cached, size) : nullptr;
    lmw_picture_frame(ref, runar_ws);
    // The player tells the add-on the picture's extents as it draws.
    pic_win_exts_ws = runar_ws;
    pic_win_exts = runar_set_win_exts;
    int16_t drawn = static_cast<int16_t>(
        gmf_draw_picture(runar_ws, mem, mem ? size : 0, &pic, &dev, &set, &box, e->format, path));
    // The hook is set just for this drawing, so that pictures drawn later do not call into the
    // add-on.
    pic_win_exts = nullptr;
    pic_win_exts_ws = 0;
    lmw_picture_frame(0, 0);
    return drawn;
}

int16_t MN_HELP1(int16_t a, int16_t b, int16_t c, int16_t d) {
    int32_t context = static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(d)) << 16) |
                                           static_cast<uint16_t>(c));
    return lmw_help(a ? app_main_hwnd : nullptr, b, static_cast<int16_t>(context));
}

void take_msg(int16_t install) {
    TAKE_MSG1(install ? 1 : 0);
}

// Closes the workstation if the add-on left it open, then frees the library. Clearing g_lib makes
// runar_set_win_exts return 0 between runs.
void end_run(void) {
    TWRAP_MEMDC_CLSWKS();
    if (g_lib)
        FreeLibrary(g_lib);
    g_lib = nullptr;
}

} // namespace

extern "C" {

void runar_run(void) {
    char path[DOS_MAXPATH];
    app_join(path, sizeof path, app_prog_dir, "WRAPDLL.DLL");
    uint8_t attributes = 0;
    HINSTANCE lib = dos_get_attributes(path, &attributes) == 0 ? LoadLibrary(path) : nullptr;
    // A missing file leaves lib null, and LoadLibrary may answer a small error number instead of a
    // handle; the comparison catches both.
    if (reinterpret_cast<uintptr_t>(lib) <= reinterpret_cast<uintptr_t>(HINSTANCE_ERROR)) {
        dlg_alert(1, app_string(3458, "[3][Can't Opened Library][OK]"));
        return;
    }
    // Set before the add-on is called, because drawing call-backs during the run reach SetWinExts
    // through it. From here each way out goes through end_run.
    g_lib = lib;
    auto init = reinterpret_cast<RUNINITPROC>(GetProcAddress(lib, "RunInit"));
    if (!init) {
        dlg_alert(1, app_string(3457, "[3][Opened Library|Can't find RunInit][OK]"));
        end_run();
        return;
    }
    // RunInit hands over the call-backs and the update flag, so it has to precede RunAround, which
    // works with them.
    init(DLLBOX_INS, DLLBOX_UNLINK, TWRAP_MEMDC_OPNWKS, TWRAP_GRDRAW, TWRAP_MEMDC_CLSWKS, MN_HELP1, take_msg,
         runar_update);
    auto around = reinterpret_cast<RUNAROUNDPROC>(GetProcAddress(lib, "RunAround"));
    if (!around) {
        dlg_alert(1, app_string(3456, "[3][Opened Library|Can't find RunAround][OK]"));
        end_run();
        return;
    }
    uint16_t state = around(app_main_hwnd, &g_model.edit_mode, runar_state);
    // 256 or more means the page was changed; the low byte is the state to keep. An answer of 259
    // recomposes the page and stores 3.
    if (state >= 256) {
        state &= 0xFF;
        // The page's frames compose again around the new boxes.
        if (PAGEREC *p = page_host(cur_page)) {
            // The page's own frame is marked as well as those in its list, since its text also has
            // to flow around the new boxes.
            frame_mark_recompose(p->page_frame);
            unsigned guard = 0;
            for (NEARPTR f = p->frames; f && guard < 4096; guard++) {
                frame_mark_recompose(f);
                const FRAMEREC *r = frame_host(f);
                f = r ? r->next : 0;
            }
        }
        chp_mark_changed(0);
        df_chapter_changed = 1;
        cmd_req.full_redraw = 1;
        if (app_main_hwnd)
            InvalidateRect(app_main_hwnd, nullptr, TRUE);
    }
    runar_state = state;
    end_run();
}

void runar_run_update(void) {
    // RunInit receives the flag as an argument, so it is raised before the run and lowered after
    // it; a plain runar_run passes 0.
    runar_update = 1;
    runar_run();
    runar_update = 0;
}

// Passes a picture's extents on to the add-on while it is loaded; null stands for the rectangle of
// the latest TWRAP_GRDRAW. Returns 0 without a library or without its SetWinExts entry.
int16_t runar_set_win_exts(const int16_t *extents) {
    if (!g_lib)
        return 0;
    auto set = reinterpret_cast<SETWINEXTSPROC>(GetProcAddress(g_lib, "SetWinExts"));
    return set ? set(extents ? extents : runar_draw_rect) : 0;
}

void runar_init(void) {
    sep_run_around_hook = runar_run_update;
}

} // extern "C"
