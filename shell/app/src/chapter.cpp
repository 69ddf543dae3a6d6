// The chapter of a run: the chapter named on the command line is opened
// at the end of start-up and composed; a Linux path given for it reaches
// the program in its DOS form.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app_internal.h"
#include "compose/driver.h"
#include "dialogs/dlgtree.h"
#include "docfiles/chpdoc.h"
#include "docfiles/chpparts.h"
#include "dos/dos.h"
#include "edit/edit.h"
#include "edit/frames.h"
#include "edit/ftag_dialogs.h"
#include "filemenu.h"
#include "hdr/ftag.h"
#include "hdr/hdr.h"
#include "lmwin/app.h"
#include "model/chpfile.h"
#include "model/page.h"
#include "win/windows.h"

namespace {

// A switch: "/" and a letter, then its end or "=".
bool is_switch(const char *arg) {
    return arg[0] == '/' && arg[1] && arg[1] != '/' && (arg[2] == 0 || arg[2] == '=');
}

void chapter_title(const char *title) {
    if (app_main_hwnd)
        SetWindowText(app_main_hwnd, title);
    app_log("title:%s", title);
}

int count_pages(void) {
    int n = 0;
    for (NEARPTR p = page_list; p && n < 10000; p = page_host(p)->next)
        n++;
    return n;
}

// A chapter just loaded: the special frames become the repeating frames,
// and the chapter is composed to its end and shown from its first page.
void chapter_loaded(void) {
    for (int k = 0; k < REPEAT_SLOTS && k < CHP_SPECIAL_FRAMES; k++)
        page_repeat_table[k] = special_frames[k];
    hdr_chapter_opened();
    cur_page = page_list;
    ts_driver_reset();
    int reached = ts_format_to_page(TS_PAGE_LAST, 0, 0);
    cur_page = page_list;
    ts_driver_reset();
    // Pages count from 0: the first page is shown, as the page counter says.
    ts_format_to_page(0, 0, 0);
    app_current_page = 0;
    app_log("chapter: %d pages, composed to page %d", count_pages(), reached);
}

// Before a chapter goes: nothing stays selected, and the header and footer
// definitions give back their texts.
void chapter_teardown(void) {
    sel_clear_all();
    hdr_clear_all();
}

// After a conversion the dialog resources are opened again.
void conversion_resources_open(void) {
    dlg_resources_open(app_paths[PATH_DLGFILE]);
}

// The frame tags and the caption text beside the chapter file.
void chapter_ftag_read(void) {
    ftag_read_file(chp_path);
    ftag_show_list();
}

int chapter_ftag_write(void) {
    return ftag_write_file(chp_path);
}

int chapter_captions(int reading) {
    return caption_file_io(reading ? 0 : 1, chp_path);
}

} // namespace

extern "C" {

int app_argument_dos_form(const char *arg, char *out, uint32_t out_size) {
    if (!arg || !out || out_size == 0)
        return 0;
    out[0] = 0;
    if (is_switch(arg))
        return 0;
    // A Linux path: one with a "/", or a name of the current folder.
    bool linux_path = strchr(arg, '/') != nullptr;
    char resolved[PATH_MAX];
    if (!linux_path) {
        if (strchr(arg, '\\') || (arg[0] && arg[1] == ':'))
            return 0;
        if (!realpath(arg, resolved))
            return 0;
    } else if (!realpath(arg, resolved)) {
        // A file still to be made: its folder must exist.
        std::string a(arg);
        size_t slash = a.rfind('/');
        std::string folder = slash == 0 ? "/" : a.substr(0, slash);
        char f[PATH_MAX];
        if (!realpath(folder.empty() ? "." : folder.c_str(), f))
            return 0;
        std::string full = std::string(f) + (std::string(f) == "/" ? "" : "/") + a.substr(slash + 1);
        if (full.size() >= sizeof resolved)
            return 0;
        strcpy(resolved, full.c_str());
    }
    dos_init();
    return dos_from_linux(resolved, out, out_size) == 0 && out[0] ? 1 : 0;
}

void app_chapter_open_start(void) {
    filemenu_install();
    chp_doc_host.set_title = chapter_title;
    chp_doc_host.loaded = chapter_loaded;
    chp_doc_host.teardown = chapter_teardown;
    chp_parts.resources_close = dlg_resources_close;
    chp_parts.resources_open = conversion_resources_open;
    chp_parts.reserve_free = app_reserve_free;
    chp_parts.reserve_take = app_reserve_take;
    chp_parts.ftag_read_file = chapter_ftag_read;
    chp_parts.ftag_write_file = chapter_ftag_write;
    chp_parts.caption_file_io = chapter_captions;
    chp_net_mode = net_mode ? 1 : 0;
    // Without a chapter the window keeps the title it started with, and
    // the untitled chapter has its first page.
    if (!app_chapter_name[0]) {
        chp_first_page(1);
        return;
    }
    if (!chp_open(app_chapter_name))
        app_log("chapter not opened: %s", app_chapter_name);
}

void app_chapter_close(void) {
    chp_hold_open(0);
    chp_release_lock();
}

} // extern "C"
