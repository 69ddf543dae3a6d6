// Printing inside the program: what the chapter walker and the print job
// reach of the program (the open chapter, its pages, the messages, the
// progress panel), and the run log of the printed sides.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app_internal.h"
#include "bindings/alert.h"
#include "compose/driver.h"
#include "docfiles/chpdoc.h"
#include "docfiles/chpinfo.h"
#include "docfiles/copyall.h"
#include "docfiles/copyalldlg.h"
#include "edit/edit.h"
#include "filemenu.h"
#include "lmwinlib/vdi_ws.h"
#include "model/chpfile.h"
#include "model/page.h"
#include "render/map.h"
#include "render/pic.h"
#include "render/prtjob.h"
#include "render/prtset.h"
#include "render/view.h"
#include "win/windows.h"

namespace {

int open_chapter(const char *path) {
    return chp_open(path) ? 1 : 0;
}

const char *chapter_path(void) {
    return chp_path;
}

// A printed chapter's information file records when it was printed.
void stamp_printed(void) {
    if (chp_path[0])
        cif_record(chp_path, CIF_PRINTED);
}

void apply_style(void) {
    if (sty_apply(0))
        app_log("style sheet applied: tag references moved");
}

const char *documents_dir(void) {
    return chp_documents_dir[0] ? chp_documents_dir : "C:\\";
}

int16_t page_index_of(NEARPTR page) {
    int16_t i = 0;
    for (NEARPTR p = page_list; p && i < 32000; p = page_host(p)->next, i++)
        if (p == page)
            return i;
    return -1;
}

int16_t make_page_current(int16_t index) {
    return ts_format_to_page(index, 0, 0) == index && page_index_of(cur_page) == index ? 1 : 0;
}

int16_t current_page_index(void) {
    int16_t i = page_index_of(cur_page);
    return i < 0 ? 0 : i;
}

int16_t message(int16_t number, const char *text, int16_t buttons) {
    app_log("print message %d: %s", number, text);
    unsigned style = buttons == 1 ? MB_OK : buttons == 2 ? MB_YESNO : MB_YESNOCANCEL;
    int answer = app_message_box(text, "LM Alert", style);
    if (answer == IDNO)
        return 2;
    if (answer == IDCANCEL)
        return 3;
    return 1;
}

int16_t alert(int16_t default_button, const char *text) {
    app_log("print alert: %s", text);
    return alert_bracketed(default_button, text);
}

const char *string(int16_t number) {
    const char *s = app_string(static_cast<unsigned>(number), "");
    return s && *s ? s : nullptr;
}

void progress(int16_t kind, int16_t operation, int16_t step, const char *name) {
    status_panel(kind, operation, step, name);
}

int16_t abort_check(void) {
    return app_abort_check();
}

void repaint(void) {
    cmd_req.full_redraw = 1;
    if (app_main_hwnd)
        InvalidateRect(app_main_hwnd, nullptr, FALSE);
}

void close_display(void) {
    app_close_display();
    app_log("display closed for printing");
}

void reopen_display(void) {
    if (app_reopen_display())
        app_log("display open again: workstation %d", app_screen_handle);
    else
        app_log("display could not be opened again");
}

void layout_work_area(void) {
    view_layout_work_area(1);
}

// The chapter's images and the line art shown through an image copy: the
// pictures a turned page prints from turned copies.
std::vector<NEARPTR> images(void) {
    std::vector<NEARPTR> out;
    int guard = 0;
    for (NEARPTR e = chp_file_list; e && guard < 4096; e = chp_file_host(e)->next, guard++) {
        const CHPFILE *f = chp_file_host(e);
        if (f && (f->kind == CHPK_IMAGE || (f->kind == CHPK_LINE_ART && (f->flags & CHPF_IMAGE_DIR))))
            out.push_back(e);
    }
    return out;
}

int16_t picture_count(void) {
    return static_cast<int16_t>(images().size());
}

// The picture's display name with ".IMG", as the screen shows it.
const char *picture_path(int16_t i) {
    static char name[128];
    std::vector<NEARPTR> all = images();
    if (i < 0 || i >= static_cast<int16_t>(all.size()))
        return nullptr;
    int rotated = pic_view.rotated;
    pic_view.rotated = 0;
    pic_converted_name(all[static_cast<size_t>(i)], name);
    pic_view.rotated = rotated;
    return name;
}

int16_t editing_mode(void) {
    return ed_mode;
}

// With the run log on, every text call on the printer is logged with the
// device position of its first character.
void logged_page(int16_t ws) {
    lmw_vdi_record_start(1);
    prt_draw_page(ws);
    for (int i = 0, n = lmw_vdi_record_count(); i < n; i++) {
        const LMW_VDIREC *r = lmw_vdi_record_entry(i);
        bool text = r->contrl[0] == 8 || (r->contrl[0] == 11 && r->contrl[5] == 11);
        if (!text || r->contrl[6] != ws || r->contrl[3] < 1)
            continue;
        int c = r->intin[0] & 0xFF;
        app_log("print text %d %d %d", r->ptsin[0], r->ptsin[1], c);
    }
    lmw_vdi_record_stop();
}

void side(const PRTSIDE *s) {
    static int16_t logged_pixel = 0;
    if (rnd_map.printer.pix_w != logged_pixel) {
        logged_pixel = rnd_map.printer.pix_w;
        app_log("print dpi %d", logged_pixel > 0 && logged_pixel <= 42 ? 600 : 300);
    }
    app_log("printed page %d copy %d plate %d tile %d", s->page + 1, s->copy + 1, s->plate, s->tile);
}

} // namespace

extern "C" {

void app_gen_init(void); // the generators' view of the chapter

void app_print_init(void) {
    prt_host = PRTHOST{};
    prt_host.open_chapter = open_chapter;
    prt_host.chapter_path = chapter_path;
    prt_host.documents_dir = documents_dir;
    prt_host.stamp_printed = stamp_printed;
    // One chapter printed alone has the style sheet applied first.
    prt_host.apply_style = apply_style;
    // Copy All, run by the walker, asks for a new name on form 41.
    copy_host.rename_dialog = copy_rename_dialog;
    // The screen is closed while a job owns the output and opened again
    // after it, hyphenation with it.
    prt_host.close_display = close_display;
    prt_host.reopen_display = reopen_display;
    prt_host.layout_work_area = layout_work_area;
    prt_host.repaint = repaint;
    prt_host.editing_mode = editing_mode;
    prt_host.progress = progress;
    prt_host.abort_check = abort_check;
    prt_host.make_page_current = make_page_current;
    prt_host.current_page_index = current_page_index;
    prt_host.message = message;
    prt_host.picture_count = picture_count;
    prt_host.picture_path = picture_path;
    prt_host.alert = alert;
    prt_host.string = string;
    prt_side_hook = side;
    const char *log = getenv("MIRVO_LMWIN_LOG");
    prt_draw_page_hook = log && *log ? logged_page : nullptr;
    prt_dialog_parent = app_main_hwnd;
    app_gen_init();
}

} // extern "C"
