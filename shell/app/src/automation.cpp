// The program's automation procedures, handed to the add-on LMAPI.DLL in
// the order it expects, and the add-on's loading, busy notice and end.
#include "automation.h"
#include "automation_internal.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include <string>

#include "app_internal.h"
#include "compose/driver.h"
#include "docfiles/chpdoc.h"
#include "docfiles/chpinfo.h"
#include "docfiles/dfhost.h"
#include "docfiles/gen.h"
#include "docfiles/pubfile.h"
#include "dos/dos.h"
#include "edit/edit.h"
#include "edit/frames.h"
#include "entity.h"
#include "hdr/ftag.h"
#include "hdr/hdr.h"
#include "hdr/reanchor.h"
#include "lmapi/lmapi.h"
#include "lmwin/ui.h"
#include "lmwinlib/print.h"
#include "model/chpfile.h"
#include "model/frame.h"
#include "model/mdlstate.h"
#include "model/page.h"
#include "model/ptag.h"
#include "model/textblock.h"
#include "model/txtstream.h"
#include "render/prtjob.h"
#include "render/prtset.h"
#include "render/view.h"
#include "shell/lmutil.h"
#include "typeset/linenode.h"
#include "win/windows.h"

// Implements the procedures through which an add-on library drives the program: loading, printing
// and saving chapters, making and removing frames, and reading or setting page and caption
// counters. api_load hands their addresses over by position, and api_kill ends the add-on and
// unloads it. The procedures defined here, except LUMATRAST, hold a BUSY object while they run and
// work on the program's global chapter state. LOADPUBLI has to take a publication before COLLECTIN
// does anything, and SETPRINTF sets the file that a later print call writes.
extern "C" int16_t api_busy;
// Takes its C linkage from the declaration above, so the two must stay together.
int16_t api_busy;

extern "C" int16_t LUMATRAST(void);
// Declared ahead because GETHEADER calls it before its definition.
extern "C" int16_t api_get_last_side(void);
extern "C" int16_t GETCHAPTE(const char *path, int16_t percent, int16_t fill);

namespace {

// Set as soon as the library is loaded, even when its entries turn out to be missing, so that
// api_kill can still free it.
HINSTANCE g_module;
// Null until api_load has found both entries and again after api_kill; api_notify_busy then does
// nothing.
LMAPIBUSYPROC g_busy_proc;
bool g_publication; // a publication was loaded through LOADPUBLI
// Emptied when LOADPUBLI reads a file that is not taken as a publication; default_output names
// generated files after it.
char g_pub_path[DOS_MAXPATH];

using BUSY = APIBUSY;

// Null and empty paths answer false, and so does a directory, which DOS marks with attribute bit
// 0x10.
bool file_exists(const char *path) {
    uint8_t attributes = 0;
    return path && path[0] && dos_get_attributes(path, &attributes) == 0 && !(attributes & 0x10);
}

int count_pages(void) {
    return api_count_pages();
}

void format_all(void) {
    api_format_all();
}

void show_first_page(void) {
    api_show_first_page();
}

// Calls fn(page, frame) for every frame of every page (the frame list of a
// page may change under fn: the next frame is taken first).
template <typename F> void for_each_frame(F fn) {
    // The limits of 10,000 pages and 10,000 frames a page end the walk even if a damaged list runs
    // in a circle.
    int pages = 0;
    for (NEARPTR p = page_list; p && pages < 10000; p = page_host(p)->next, pages++) {
        int frames = 0;
        for (NEARPTR f = page_first_frame(p); f && frames < 10000; frames++) {
            NEARPTR next = frame_host(f)->next;
            fn(p, f);
            f = next;
        }
    }
}

// Ignores case, and visits the remaining frames after a match because for_each_frame has no early
// way out.
bool anchor_used(const char *name) {
    bool used = false;
    for_each_frame([&](NEARPTR, NEARPTR f) {
        const FRAMEATTR *a = frame_attr(f);
        if (a && a->anchor[0] && util_stricmp(a->anchor, name) == 0)
            used = true;
    });
    return used;
}

// Tests a prefix without regard to case: "fig" matches the anchor "Fig 12". An anchor shorter than
// the text fails at its terminating zero. An empty text matches each frame that has attributes,
// even one without an anchor, so DELETEALL and WEIGHANCH with "" reach all of those but the page
// frames.
bool anchor_begins(const FRAMEATTR *a, const char *text) {
    size_t n = strlen(text);
    if (!a || (n && !a->anchor[0]))
        return false;
    for (size_t i = 0; i < n; i++)
        if (util_toupper(static_cast<uint8_t>(a->anchor[i])) != util_toupper(static_cast<uint8_t>(text[i])))
            return false;
    return true;
}

// The Escape character (27) is posted, not sent, so the window handles it only when messages are
// next fetched and not in the middle of the running procedure.
void after_frame_removal(void) {
    view_layout_work_area(1);
    if (app_main_hwnd)
        PostMessage(app_main_hwnd, WM_CHAR, 27, 1);
}

// The default printer of WIN.INI [windows] device= made the print device;
// the print range and copies reset. 0 when no printer is set.
int prepare_printing(void) {
    prt_state.from_page = 0;
    prt_state.to_page = 9998;
    prt_state.copies = 1;
    prt_state.range_kind = PRT_RANGE_ALL;
    char device[160] = {0};
    GetProfileString("windows", "device", "", device, sizeof device);
    if (!device[0])
        return 0;
    // The entry is cut in place at its commas: "Office Laser,drv,LPT1:" gives the device "Office
    // Laser", the driver "drv" and the port "LPT1:". Without a first comma there is no driver and
    // nothing is selected.
    char *driver = strchr(device, ',');
    if (!driver)
        return 0;
    *driver++ = 0;
    char *port = strchr(driver, ',');
    if (port)
        *port++ = 0;
    app_copy(prt_device_name, sizeof prt_device_name, device);
    app_copy(prt_driver_name, sizeof prt_driver_name, driver);
    // An entry without a port leaves the port name as it was.
    if (port && port[0])
        app_copy(prt_port_name, sizeof prt_port_name, port);
    prt_select_device();
    return 1;
}

// The file a chapter prints to (SETPRINTF); empty: the printer's port.
char g_print_path[DOS_MAXPATH];

// The walker writes a chapter's print file under its numbered name (the
// name's extension ".C00"); it becomes the file asked for.
void take_numbered_file(void) {
    char numbered[DOS_MAXPATH + 8];
    // The path is set only for a single chapter; SETPRINTF empties it for a publication, and then
    // nothing is renamed.
    if (!g_print_path[0] || !prt_numbered_file(0, numbered, sizeof numbered))
        return;
    uint8_t attributes = 0;
    if (dos_get_attributes(numbered, &attributes) != 0)
        return;
    // A DOS rename refuses a name that exists, so an older print file has to go first.
    dos_delete(g_print_path);
    if (dos_rename(numbered, g_print_path) != DOSERR_NONE)
        app_log("print file stays %s", numbered);
}

int16_t print_run(bool publication) {
    if (!prepare_printing()) {
        app_log("automation: no printer set");
        return 1;
    }
    app_log("automation: printing to %s (port kind %d)", prt_state.print_file, prt_state.port_kind);
    uint16_t saved = prt_state.options;
    // The option is forced on or off for this run alone. PRINTPUBL without a loaded publication
    // therefore runs with it off, just as PRINTCHAP does.
    if (publication && g_publication)
        prt_state.options = static_cast<uint16_t>(prt_state.options | PRT_PUBLICATION);
    else
        prt_state.options = static_cast<uint16_t>(prt_state.options & ~PRT_PUBLICATION);
    app_busy = 1;
    pub_run_operation(PRT_OP_PRINT);
    app_busy = 0;
    if (!(prt_state.options & PRT_PUBLICATION) && prt_state.port_kind == 6)
        take_numbered_file();
    // Put back only after the test above, which needs the options this run was made with.
    prt_state.options = saved;
    show_first_page();
    return 1;
}

// A generated file not named yet by its settings: beside the chapter (or
// the loaded publication), named after it with the suffix.
void default_output(char *output, size_t size, const char *suffix) {
    // A name already in the settings wins. With no name and neither a publication nor a chapter
    // path the output stays empty, and generated() then answers 0.
    if (output[0])
        return;
    const char *owner = g_publication && g_pub_path[0] ? g_pub_path : chp_path;
    if (!owner[0])
        return;
    char folder[DOS_MAXPATH];
    app_copy(folder, sizeof folder, owner);
    // Leaves the folder alone: "C:\DOCS\BOOK.CHP" becomes "C:\DOCS".
    char *cut = strrchr(folder, '\\');
    if (cut)
        *cut = 0;
    char name[DOS_MAXPATH];
    gen_default_name(folder, owner, suffix, name, sizeof name);
    app_copy(output, static_cast<uint32_t>(size), name);
}

// Runs a generation walk: 1 when its file is there afterwards (the walker
// itself answers nothing for generation).
int16_t generated(int16_t operation, const char *output, size_t size) {
    // Holds the name as it stood before the walk, because output points into global settings and
    // the check afterwards must look for the same file.
    char path[DOS_MAXPATH];
    // A settings field filled to its last byte has no terminating zero, so the length is bounded
    // by the field's size.
    size_t n = strnlen(output, size);
    if (!n || n >= sizeof path)
        return 0;
    memcpy(path, output, n);
    path[n] = 0;
    prt_for_each_chapter(operation);
    return file_exists(path) ? 1 : 0;
}

// The caption numbers of one kind: the stored starting value.
int16_t counter_start(int16_t counter) {
    // Counter 0 is the page, 1 the tables and 2 the figures; other numbers answer 0. A restart set
    // on the first page goes before the chapter's stored page counter.
    if (counter == 0) {
        const PAGEDATA *d = page_list ? page_data(page_list) : nullptr;
        return static_cast<int16_t>(d && (d->page_flags & PAGE_RESTART)
                                        ? d->restart_base
                                        : chapter_set.counters[CHP_COUNTER_PAGE].value);
    }
    if (counter == 1)
        return static_cast<int16_t>(chapter_set.counters[CAPTION_TABLES].value);
    if (counter == 2)
        return static_cast<int16_t>(chapter_set.counters[CAPTION_FIGURES].value);
    return 0;
}

// Stores the low byte first whatever the machine's own order: 258 is written as 2, 1. The buffer
// holds eight words, so count must not be larger.
bool write_words(const char *path, const int16_t *words, int count) {
    int h = 0;
    if (dos_create(path, 0, &h) != DOSERR_NONE)
        return false;
    uint8_t bytes[16];
    for (int i = 0; i < count; i++) {
        bytes[2 * i] = static_cast<uint8_t>(words[i]);
        bytes[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(words[i]) >> 8);
    }
    uint32_t done = 0;
    bool ok = dos_write(h, bytes, static_cast<uint32_t>(2 * count), &done) == DOSERR_NONE &&
              done == static_cast<uint32_t>(2 * count);
    // The close stands first in the condition so that the handle is released even after a failed
    // write.
    return dos_close(h) == DOSERR_NONE && ok;
}

// The frame's height fitted to its text: every page formatted with the
// frame 12,000 high, then its last line's foot + 50 (2,400 outside 150
// to 32,717).
void fit_frame(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    if (!f)
        return;
    // The great height gives the text room to run to its end, so that the last line found is
    // really the last one.
    f->h = 12000;
    frame_mark_recompose(frame);
    format_all();
    // The record is looked up again from its handle instead of keeping a pointer across the
    // formatting.
    f = frame_host(frame);
    // Stays -1 when the frame has no text line, which leads to the height of 2,400 below.
    int32_t foot = -1;
    int guard = 0;
    for (FARPTR l = f ? f->lines : 0; l && guard < 100000; guard++) {
        LINEHDR *h = ts_line_hdr(l);
        if (!h)
            break;
        // Other nodes in the list are passed over; each text line overwrites the foot, so the last
        // one counts. A negative depth is taken by its size.
        if (h->kind & LN_LINE)
            foot = (h->depth < 0 ? -h->depth : h->depth) + h->shift + h->descent;
        l = h->next;
    }
    // A foot at 5,000 in a frame at y 1,000 gives 5,000 - 1,000 + 50 = 4,050. A foot at 1,050
    // gives 100, which is under 150, so the frame becomes 2,400 high.
    int32_t height = foot >= 0 ? foot - f->y + 50 : -1;
    f->h = static_cast<int16_t>(height >= 150 && height <= 32717 ? height : 2400);
    frame_mark_recompose(frame);
}

// The index markers of a publication written one a line: the kind's letter,
// then primary, sort key, secondary and secondary sort key (each field
// after a "|", empty when the marker has none), the chapter's number and
// the page's within the chapter.
struct MARKERFILE {
    int handle;
    // Counted from 1, as the page is; COLLECTIN sets both before it passes a page's paragraphs on.
    int chapter;
    int page;
    // Falls to false at the first failed write or chapter load, and both write_markers and
    // COLLECTIN stop on it.
    bool ok;
};

// A marker's text: its data, then what it shows (attribute records and
// nested items passed over).
std::string marker_text(const uint8_t *text, uint16_t start, uint16_t end) {
    std::string s;
    // The length word lies three bytes before the data, low byte first, so start must be at least
    // 3. With start 10 and a length of 5 the data ends before byte 14 and covers bytes 10 to 13.
    uint16_t len = static_cast<uint16_t>(text[start - 3] | text[start - 2] << 8);
    uint16_t data_end = static_cast<uint16_t>(start + len - 1);
    // A length that reaches past the marker is cut to the marker's end.
    if (data_end > end)
        data_end = end;
    // Codes 17 to 21 become a blank, the other codes below 32 are dropped and the rest is copied
    // unchanged.
    auto take = [&](uint8_t c) {
        if (c >= 17 && c <= 21)
            s += ' ';
        else if (c >= 32)
            s += static_cast<char>(c);
    };
    uint16_t i = start;
    for (; i < data_end && text[i]; i++)
        take(text[i]);
    // Counts the nested items that are open; shown text is taken only at depth 0. A closing 27 met
    // at depth 0 belongs to the marker itself and ends the loop.
    int depth = 0;
    for (i = data_end; i < end;) {
        uint8_t c = text[i];
        if (c == TXT_ATTR) {
            // An attribute record is nine bytes long with its code, and its bytes must not be read
            // as text.
            i = static_cast<uint16_t>(i + 9);
        } else if (c == 26 && i + 2 < end) {
            // Steps over the opening code, the two length bytes and the item's data in one go: at
            // 20 with a length of 4 the next byte read is 27.
            i = static_cast<uint16_t>(i + 3 + (text[i + 1] | text[i + 2] << 8));
            depth++;
        } else if (c == 27) {
            if (depth == 0)
                break;
            depth--;
            i++;
        } else {
            if (depth == 0)
                take(c);
            i++;
        }
    }
    return s;
}

// "primary[key];secondary[key]" as its four fields: each "[", ";" and "]"
// a separator, so that every part keeps its own field.
std::string marker_fields(const std::string &text) {
    std::string field[4];
    // Index of the field being filled. "Fonts[fonts];Bold[bold]" gives "Fonts|fonts|Bold|bold",
    // and "Fonts;Bold" gives "Fonts||Bold|" with its keys empty. A ";" after the first is kept as
    // text.
    int at = 0;
    for (char c : text) {
        if (c == '[' && (at == 0 || at == 2))
            at++;
        else if (c == ']' && (at == 1 || at == 3))
            continue; // a key ends; the next part begins at ";"
        else if (c == ';' && at < 2)
            at = 2;
        else
            field[at] += c;
    }
    return field[0] + "|" + field[1] + "|" + field[2] + "|" + field[3];
}

// The callback COLLECTIN hands to gen_host.paragraphs; ctx is its MARKERFILE.
void write_markers(void *ctx, const GENPARA *para) {
    MARKERFILE *out = static_cast<MARKERFILE *>(ctx);
    uint16_t pos = 0, start = 0, end = 0;
    uint8_t kind = 0;
    while (out->ok && gen_find_item(pos, para->text, para->length, &start, &end, &kind)) {
        // The position has to move on even past an empty item, or the search would find the same
        // one again without end.
        pos = end > start ? end : static_cast<uint16_t>(start + 1);
        if (kind != 0 && kind != 1 && kind != 3)
            continue;
        // The kind picks its letter by position: 0 is I, 1 is S and 3 is A, while the "?" only
        // fills place 2, which the test above keeps out. An index marker on page 5 of chapter 2
        // becomes "I|Fonts|fonts|Bold|bold|2|5".
        std::string line = std::string(1, "IS?A"[kind]) + "|" +
                           marker_fields(marker_text(para->text, start, end)) + "|" +
                           std::to_string(out->chapter) + "|" + std::to_string(out->page) + "\r\n";
        uint32_t done = 0;
        out->ok =
            dos_write(out->handle, line.data(), static_cast<uint32_t>(line.size()), &done) == DOSERR_NONE &&
            done == line.size();
    }
}

// Loads a text file of the chapter again: the frames that show it let go
// of their lines and blocks, the new text takes the old one's place (the
// old blocks are freed once the new ones stand); a file that cannot be
// read leaves the chapter as it was.
int reload_text(NEARPTR entry) {
    CHPFILEDESC *d = chp_file_desc(entry);
    if (!d)
        return 0;
    // A copy, not a reference, because both ways out need the old values: they are put back after
    // a failed load, or their first block is freed after a good one.
    const CHPFILEDESC kept = *d;
    sel_clear_all(); // no selection goes on naming the old blocks
    if (!chp_file_load(entry, 0)) {
        if (CHPFILEDESC *back = chp_file_desc(entry))
            *back = kept;
        return 0;
    }
    chp_for_each_frame(
        [](NEARPTR f, void *ctx) {
            // The function captures nothing and gets the file entry through ctx; frames showing
            // another file are left alone.
            FRAMEREC *r = frame_host(f);
            if (!r || r->file_entry != *static_cast<NEARPTR *>(ctx))
                return;
            frame_free_lines(f);
            r = frame_host(f);
            r->text = 0;
            frame_mark_recompose(f);
        },
        &entry);
    // Comes after the walk over the frames, when their lines and text pointers no longer refer to
    // the old blocks.
    txt_free_chain(kept.first_block);
    df_chapter_changed = 1;
    return 1;
}

} // namespace

// ---- Shared by the procedures ----

int api_count_pages(void) {
    int n = 0;
    for (NEARPTR p = page_list; p && n < 10000; p = page_host(p)->next)
        n++;
    return n;
}

// Starts again from the first page and leaves the driver at the end of the chapter. GETLASTCO
// reads the page number at that point, and callers then use api_show_first_page to bring the view
// back.
void api_format_all(void) {
    cur_page = page_list;
    ts_driver_reset();
    ts_format_to_page(TS_PAGE_LAST, 0, 0);
}

void api_show_first_page(void) {
    cur_page = page_list;
    ts_driver_reset();
    ts_format_to_page(0, 0, 0);
    app_current_page = 0;
    if (app_main_hwnd)
        InvalidateRect(app_main_hwnd, nullptr, TRUE);
}

// Answers 0 when there is no page or no frame can be made. The anchor may be null, and a null or
// empty tag becomes "Default". The caller checks the size and whether the anchor is free.
NEARPTR api_new_frame(NEARPTR page, int16_t x, int16_t y, int16_t w, int16_t h, const char *anchor,
                      const char *tag) {
    if (!page || !page_host(page))
        return 0;
    NEARPTR frame = frame_new_on_page(page);
    FRAMEREC *f = frame_host(frame);
    if (!f)
        return 0;
    f->x = x;
    f->y = y;
    f->w = w;
    f->h = h;
    f->saved_y = f->y;
    frame_init_empty(frame);
    f = frame_host(frame);
    // Only the kind bits are replaced; the other bits of the byte keep what the set-up gave them.
    f->kind = static_cast<uint8_t>((f->kind & ~FK_KIND_MASK) | FK_EMPTY);
    const char *name = anchor ? anchor : "";
    // These flag bits go with the anchor name: WEIGHANCH clears the same 0x108 when it empties the
    // name.
    if (name[0])
        f->flags = static_cast<uint16_t>(f->flags | 0x108);
    ftag_tag_new_frame(frame, name, tag && tag[0] ? tag : "Default");
    df_chapter_changed = 1;
    return frame;
}

int api_save_chapter(void) {
    // Each text file is marked as changed first, so that the save does not depend on whether it
    // was edited.
    for (NEARPTR e = chp_file_list; e; e = chp_file_host(e)->next)
        if (chp_file_host(e)->kind == CHPK_TEXT)
            chp_file_host(e)->flags = static_cast<uint16_t>(chp_file_host(e)->flags | CHPF_TEXT_CHANGED);
    df_chapter_changed = 1;
    return chp_save(nullptr);
}

extern "C" {

// ---- The procedures ----

int16_t LOADCHAPT(const char *path) {
    BUSY busy(1);
    // A missing file is refused here, before anything of the open chapter is touched.
    if (!file_exists(path))
        return 0;
    ftag_rebuild();
    ent_set_database(path, nullptr);
    int r = chp_open(path);
    app_current_page = 0;
    if (app_main_hwnd)
        InvalidateRect(app_main_hwnd, nullptr, TRUE);
    return r ? 1 : 0;
}

int16_t LOADPUBLI(const char *path) {
    BUSY busy(1);
    // Checked before pub_clear, so a wrong path does not cost the publication already loaded.
    if (!file_exists(path))
        return 0;
    pub_clear();
    // The reader takes the file as a publication ("#T" lines).
    int reading = pub_mode;
    // Raised for the read alone and put back afterwards, so the program's own mode does not
    // change.
    pub_mode = 1;
    g_publication = pub_load_from(path) != 0;
    pub_mode = reading;
    app_copy(g_pub_path, sizeof g_pub_path, g_publication ? path : "");
    return 1;
}

// Both arguments are accepted and ignored; the printer and the file come from SELPRINTE and
// SETPRINTF.
int16_t PRINTCHAP(int16_t, int16_t) {
    BUSY busy(1);
    return print_run(false);
}

int16_t PRINTPUBL(int16_t, int16_t) {
    BUSY busy(1);
    return print_run(true);
}

int16_t INDEXPUBL(void) {
    BUSY busy(1);
    // Has to come before generated(), which answers 0 for an empty name.
    default_output(gen_idxset.output, sizeof gen_idxset.output, "IDX");
    return generated(PRT_OP_INDEX, gen_idxset.output, sizeof gen_idxset.output);
}

// Opens the publication's chapters one after another to read their markers, so the chapter open
// before the call is replaced. It answers 1 only when the chapters loaded and both the writes and
// the close succeeded.
int16_t COLLECTIN(const char *path) {
    BUSY busy(1);
    if (!g_publication || !path || !path[0] || !gen_host.page_count || !gen_host.format_page ||
        !gen_host.paragraphs)
        return 0;
    int handle = 0;
    if (dos_create(path, 0, &handle) != DOSERR_NONE)
        return 0;
    MARKERFILE out{handle, 0, 0, true};
    for (int c = 0; c < pub_count && c < PUB_MAX_CHAPTERS && out.ok; c++) {
        char chapter[PUB_PATH_BYTES];
        // A list entry may begin with a blank that is not part of the path.
        app_copy(chapter, sizeof chapter, pub_list[c][0] == ' ' ? pub_list[c] + 1 : pub_list[c]);
        if (!LOADCHAPT(chapter)) {
            out.ok = false;
            break;
        }
        out.chapter = c + 1;
        int16_t pages = gen_host.page_count();
        for (int16_t i = 0; i < pages && out.ok; i++) {
            // A page that cannot be formatted ends this chapter's pages but not the whole
            // collection.
            if (!gen_host.format_page(i))
                break;
            out.page = i + 1;
            gen_host.paragraphs(i, write_markers, &out);
        }
    }
    // Closed in a step of its own so that the handle is released after a failure too.
    int closed = dos_close(handle) == DOSERR_NONE;
    return out.ok && closed ? 1 : 0;
}

int16_t RENUMBER(void) {
    BUSY busy(1);
    pub_run_command(4);
    return 1;
}

int16_t REANCHOR(void) {
    BUSY busy(1);
    int16_t r = static_cast<int16_t>(anchor_reanchor_command());
    after_frame_removal();
    return r;
}

int16_t REFLOWTEX(const char *path, int16_t format) {
    BUSY busy(1);
    char full[DOS_MAXPATH];
    // The chapter's files are compared by full path, so a relative name is completed first.
    if (!file_exists(path) || dos_full_path(path, full, sizeof full) != DOSERR_NONE)
        return 0;
    // The chapter's text file of that name keeps its filter format.
    NEARPTR entry = 0;
    for (NEARPTR e = chp_file_list; e && !entry; e = chp_file_host(e)->next) {
        const CHPFILE *r = chp_file_host(e);
        const CHPFILEDESC *d = chp_file_desc(e);
        if (r && d && r->kind == CHPK_TEXT && strncasecmp(d->path, full, sizeof d->path) == 0)
            entry = e;
    }
    int loaded = 0;
    if (entry) {
        loaded = reload_text(entry);
    } else {
        // The format argument counts only here, for a file the chapter does not hold yet.
        loaded = chp_file_add(CHPK_TEXT, static_cast<uint8_t>(format), "", full) != 0;
    }
    if (!loaded)
        return 0;
    // Renumbering comes before the formatting because the new text can bring other numbered
    // paragraphs, and their numbers take part in the line layout.
    if ((chapter_flags & CHF_AUTONUMBER) && chp_doc_host.renumber)
        chp_doc_host.renumber();
    format_all();
    show_first_page();
    return 1;
}

// A missing file or an anchor already in use is refused before a frame is made. Once the frame
// stands the answer is 1, even if its file could not be attached.
int16_t CREATEFRA(const char *anchor, const char *tag, int16_t width, int16_t height, const char *path,
                  int16_t kind, int16_t format, int16_t fit) {
    BUSY busy(2);
    if (path && path[0] && !file_exists(path))
        return 0;
    // The name is cut to the 16 characters the frame's anchor field holds.
    char name[17] = {0};
    if (anchor)
        app_copy(name, sizeof name, anchor);
    if (name[0] && anchor_used(name))
        return 0;
    side_set_mode(EDITMODE_FRAME, 1);
    // Both sizes must be positive to count: a width of 3000 with a height of 0 gives the default
    // 1000 by 1000.
    bool sized = width > 0 && height > 0;
    NEARPTR frame =
        api_new_frame(cur_page, 1000, 1000, sized ? width : 1000, sized ? height : 1000, name, tag);
    FRAMEREC *f = frame_host(frame);
    if (!f)
        return 0;
    if (path && path[0]) {
        sel_clear_all();
        // The attach call names no frame, so the new frame is made the only selected one for it.
        // The selection is cleared again whether or not the file came in.
        sel_add(0, EDITMODE_FRAME, 0, &g_model.sel_frames, frame, frame);
        NEARPTR entry = chp_file_add(static_cast<uint8_t>(kind), static_cast<uint8_t>(format), "", path);
        int attached = 0, code = 0;
        if (entry)
            chp_file_attach(0, entry, &attached, &code);
        sel_clear_all();
        if (!attached)
            return 1; // the frame stands; its file did not come in
    }
    f = frame_host(frame);
    // Sets the requested size once more, since attaching a file may have changed it, and the
    // columns follow the final width.
    if (f && width > 0 && height > 0) {
        f->w = width;
        f->h = height;
        frame_recalc_columns(frame);
    }
    // Runs last because it replaces the requested height with one taken from the text.
    if (fit == 1)
        fit_frame(frame);
    show_first_page();
    return 1;
}

int16_t DELETEALL(const char *text) {
    BUSY busy(1);
    const char *t = text ? text : "";
    for_each_frame([&](NEARPTR page, NEARPTR f) {
        // The page's own frame is passed over, even when an empty text matches everything else.
        if (page_host(page)->page_frame == f)
            return;
        if (anchor_begins(frame_attr(f), t))
            chp_remove_frame(page, f);
    });
    df_chapter_changed = 1;
    after_frame_removal();
    show_first_page();
    return 1;
}

int16_t MODIFYFRA(const char *, int16_t, int16_t) {
    BUSY busy(1);
    return 1; // the frame is looked for; nothing of it changes
}

int16_t WEIGHANCH(const char *text) {
    BUSY busy(1);
    const char *t = text ? text : "";
    for_each_frame([&](NEARPTR page, NEARPTR f) {
        FRAMEATTR *a = frame_attr(f);
        if (page_host(page)->page_frame == f || !anchor_begins(a, t))
            return;
        // A zero in the first place empties the name; the frame and its content stay.
        a->anchor[0] = 0;
        frame_host(f)->flags = static_cast<uint16_t>(frame_host(f)->flags & ~0x108);
    });
    df_chapter_changed = 1;
    after_frame_removal();
    return 1;
}

// Writes the last page's header as "@tag = text" to out, which must hold LMAPI_HEADER_BYTES. When
// the header is switched off or has no bracketed field, out is left empty and the answer is 0.
int16_t GETHEADER(char *out) {
    BUSY busy(1);
    if (!out)
        return 0;
    out[0] = 0;
    int pages = count_pages();
    NEARPTR last = page_list;
    // Steps one time fewer than there are pages: with three pages it moves twice and ends on the
    // third.
    for (int i = 1; last && i < pages; i++)
        last = page_host(last)->next;
    if (!last)
        return 0;
    // The last page's side: a left page when pages go double-sided and
    // the page count puts it on the left.
    bool left = (chapter_flags & CHF_DOUBLE_SIDED) && api_get_last_side() == 0;
    int def = left ? HF_LEFT_HEADER : HF_RIGHT_HEADER;
    if (!(ts_chapter.hf_enable & (1u << def)))
        return 0;
    // The first "[" field of the definition's pieces.
    const uint8_t *t = hdr_template(def);
    char field[CHP_HF_PIECE] = {0};
    // A piece may fill its field without a terminating zero, so the searches are bounded by its
    // size. A "[" without a "]" after it is passed over, and the first complete field ends the
    // loop.
    for (int piece = 0; piece < CHP_HFDEF_BYTES / CHP_HF_PIECE && !field[0]; piece++) {
        const char *p = reinterpret_cast<const char *>(t + piece * CHP_HF_PIECE);
        size_t n = strnlen(p, CHP_HF_PIECE);
        const char *open = static_cast<const char *>(memchr(p, '[', n));
        const char *close = open ? static_cast<const char *>(memchr(open, ']', n - (open - p))) : nullptr;
        if (close)
            memcpy(field, open, static_cast<size_t>(close - open + 1));
    }
    if (!field[0])
        return 0;
    uint8_t shown[LMAPI_HEADER_BYTES];
    HDROUT o = hdr_out(shown, sizeof shown);
    hdr_expand_into(last, 0, field, &o, 1);
    NEARPTR tag = hdr_generated_tag(1, 5, 5);
    const TAGREC *rec = tag ? ptag_copy(tag) : nullptr;
    // The extra byte ends a name that fills its whole field. sizeof does not evaluate rec, so a
    // null one does no harm here.
    char name[sizeof rec->name + 1] = {0};
    if (rec)
        memcpy(name, rec->name, sizeof rec->name);
    // "@" tag " = " and the text's characters, within the caller's buffer.
    int n = snprintf(out, LMAPI_HEADER_BYTES, "@%s = ", name);
    // A tag name too long for the buffer leaves the cut text, still terminated, and counts as an
    // answer.
    if (n < 0 || n >= LMAPI_HEADER_BYTES) {
        out[LMAPI_HEADER_BYTES - 1] = 0;
        return 1;
    }
    size_t at = static_cast<size_t>(n);
    for (const uint8_t *p = shown; p < o.p && at + 1 < LMAPI_HEADER_BYTES; p++) {
        if (*p == TXT_ATTR) {
            // Eight here and one from the loop's own step pass over the nine-byte record.
            p += 8; // an attribute record
            continue;
        }
        if (*p >= 32)
            out[at++] = static_cast<char>(*p);
    }
    out[at] = 0;
    return 1;
}

int16_t SETHEADER(int16_t, int16_t) {
    BUSY busy(1);
    return 1;
}

// For the page counter the whole chapter is formatted and the number is read while the driver is
// still at the end. The caption counters answer their stored starting value without any
// formatting.
int16_t GETLASTCO(int16_t counter) {
    BUSY busy(1);
    if (counter == 0) {
        format_all();
        int16_t n = static_cast<int16_t>(page_shown_number());
        show_first_page();
        return n;
    }
    return counter_start(counter);
}

int16_t SETFIRSTC(int16_t counter, int16_t value) {
    BUSY busy(1);
    if (counter == 0) {
        // The first page restarts its numbering from the value.
        PAGEDATA *d = page_list ? page_data(page_list) : nullptr;
        if (d) {
            // Value and flag belong together: counter_start looks at the restart value only while
            // PAGE_RESTART is set.
            d->restart_base = static_cast<uint16_t>(value);
            d->page_flags = static_cast<uint16_t>(d->page_flags | PAGE_RESTART);
        }
    } else if (counter == 1) {
        chapter_set.counters[CAPTION_TABLES].value = static_cast<uint16_t>(value);
    } else if (counter == 2) {
        chapter_set.counters[CAPTION_FIGURES].value = static_cast<uint16_t>(value);
    }
    df_chapter_changed = 1;
    return 1;
}

int16_t api_get_last_side(void) {
    BUSY busy(1);
    int sided = (chapter_flags & CHF_FIRST_LEFT) ? 1 : 0;
    int even = count_pages() % 2 == 0 ? 1 : 0;
    // Answers 1 for a right page and 0 for a left one. A chapter that begins on the right has 0 ^
    // 1 ^ 1 = 0 with four pages, so it ends on the left; with three pages it is 0 ^ 0 ^ 1 = 1.
    return static_cast<int16_t>(sided ^ even ^ 1);
}

int16_t api_set_first_side(int16_t flag) {
    BUSY busy(1);
    // Any value but 0 clears the first-left flag, so the sense is the reverse of the flag's name.
    if (flag)
        chapter_flags = static_cast<uint16_t>(chapter_flags & ~CHF_FIRST_LEFT);
    else
        chapter_flags = static_cast<uint16_t>(chapter_flags | CHF_FIRST_LEFT);
    chp_apply_settings(0, cur_page);
    df_chapter_changed = 1;
    return 1;
}

int16_t SAVECHAPT(void) {
    BUSY busy(1);
    api_save_chapter();
    return 1;
}

int16_t REDRAW(int16_t on) {
    BUSY busy(1);
    // Running without a main window is no error: there is nothing to draw, and the answer is 1.
    if (!app_main_hwnd)
        return 1;
    if (on) {
        SendMessage(app_main_hwnd, WM_SETREDRAW, 1, 0);
        InvalidateRect(app_main_hwnd, nullptr, TRUE);
        RECT r{};
        GetClientRect(app_main_hwnd, &r);
        // The window is sent its present client size so that its size handling runs again after
        // the time without drawing.
        SendMessage(app_main_hwnd, WM_SIZE, 0, MAKELPARAM(r.right - r.left, r.bottom - r.top));
    } else {
        SendMessage(app_main_hwnd, WM_SETREDRAW, 0, 0);
    }
    return 1;
}

int16_t TOCPUBLIC(void) {
    BUSY busy(1);
    default_output(gen_tocset.output, sizeof gen_tocset.output, "TOC");
    return generated(PRT_OP_TOC, gen_tocset.output, sizeof gen_tocset.output);
}

int16_t GETLASTPA(const char *path) {
    // The order in the file is page, figures, tables and side, and SETFIRSTP reads it back in the
    // same order. A braced list is evaluated from left to right, so the formatting for the page
    // number is done first.
    int16_t words[4] = {GETLASTCO(0), GETLASTCO(2), GETLASTCO(1), api_get_last_side()};
    BUSY busy(1);
    return write_words(path, words, 4) ? 1 : 0;
}

int16_t SETFIRSTP(const char *path) {
    BUSY busy(1);
    int h = 0;
    if (!path || dos_open(path, DOS_OPEN_READ | DOS_SHARE_DENY_NONE, &h) != DOSERR_NONE)
        return 0;
    uint8_t bytes[8];
    uint32_t done = 0;
    bool whole = dos_read(h, bytes, sizeof bytes, &done) == DOSERR_NONE && done == sizeof bytes;
    dos_close(h);
    // A short file changes nothing: the four values come together or not.
    if (!whole)
        return 0;
    // Puts a word together low byte first, the way write_words stores it.
    auto word = [&](int i) { return static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8); };
    SETFIRSTC(0, word(0));
    SETFIRSTC(2, word(1));
    SETFIRSTC(1, word(2));
    api_set_first_side(word(3));
    return 1;
}

int16_t GETCHPNAM(const char *path) {
    BUSY busy(1);
    int h = 0;
    if (!path || dos_create(path, 0, &h) != DOSERR_NONE)
        return 0;
    // The spare bytes leave room for ".CHP" after a path without an extension.
    char name[DOS_MAXPATH + 8];
    if (chp_path[0]) {
        app_copy(name, sizeof name, chp_path);
        char *dot = strrchr(name, '.');
        char *slash = strrchr(name, '\\');
        // A dot before the last backslash belongs to a folder name, so "C:\V1.2\REPORT" becomes
        // "C:\V1.2\REPORT.CHP" and is not cut at the folder.
        if (dot && (!slash || dot > slash))
            *dot = 0;
        strcat(name, ".CHP");
    } else {
        // A chapter without a name yet is reported as a single blank, so the file is not empty.
        strcpy(name, " ");
    }
    uint32_t done = 0, n = static_cast<uint32_t>(strlen(name));
    bool ok = dos_write(h, name, n, &done) == DOSERR_NONE && done == n;
    return dos_close(h) == DOSERR_NONE && ok ? 1 : 0;
}

int16_t SELPRINTE(const char *printer) {
    BUSY busy(1);
    if (!printer || !printer[0])
        return 0;
    char name[128], port[64] = {0};
    app_copy(name, sizeof name, printer);
    // The text is the printer's name, a blank and the port: the port is the
    // last word when the name alone is a [devices] entry.
    char entry[160] = {0};
    // Each round without an entry moves the last word from the name to the port: "Office Laser
    // LPT1:" is not found, then "Office Laser" is looked up with the port "LPT1:". When no blank
    // is left the printer is unknown and the answer is 0.
    for (;;) {
        GetProfileString(app_string(2818, "devices"), name, "", entry, sizeof entry);
        if (entry[0])
            break;
        char *blank = strrchr(name, ' ');
        if (!blank)
            return 0;
        app_copy(port, sizeof port, blank + 1);
        *blank = 0;
    }
    char *comma = strchr(entry, ',');
    const char *first_port = comma ? comma + 1 : "";
    if (comma)
        *comma = 0;
    char device[300];
    snprintf(device, sizeof device, "%s,%s,%s", name, entry, port[0] ? port : first_port);
    // prepare_printing reads this entry at the next print, so the choice takes effect through the
    // profile and not through a variable here.
    WriteProfileString("windows", "device", device);
    return 1;
}

int16_t SETPRINTF(const char *path, int16_t publication) {
    BUSY busy(1);
    // An empty path undoes an earlier choice: the port kind goes back to 5 and the two file names
    // are cleared.
    if (!path || !path[0]) {
        prt_state.port_kind = 5;
        prt_state.print_file[0] = 0;
        g_print_path[0] = 0;
        return 1;
    }
    const char *name = publication ? app_string(4264, "MULTICHP.PRN") : path;
    // For a publication the caller's path goes to combined_file below and this one stays empty, so
    // take_numbered_file renames nothing.
    app_copy(g_print_path, sizeof g_print_path, publication ? "" : path);
    // print_run tests for this kind before it gives the numbered file its asked-for name.
    prt_state.port_kind = 6;
    app_copy(prt_state.print_file, sizeof prt_state.print_file, name);
    if (publication)
        app_copy(prt_state.combined_file, sizeof prt_state.combined_file, path);
    return 1;
}

int16_t LUMATRAST(void) {
    return app_starting;
}

// ---- Loading, the busy notice and the end ----

void api_load(void) {
    char path[DOS_MAXPATH];
    app_join(path, sizeof path, app_prog_dir, "LMAPI.DLL");
    uint8_t attributes = 0;
    // The add-on is optional, so its absence is passed over without a message.
    if (dos_get_attributes(path, &attributes) != 0)
        return;
    HINSTANCE module = LoadLibrary(path);
    // Small values are error codes and not handles, so they are never kept in g_module.
    if (reinterpret_cast<uintptr_t>(module) <= reinterpret_cast<uintptr_t>(HINSTANCE_ERROR))
        return;
    g_module = module;
    auto init = reinterpret_cast<LMAPIINITPROC>(GetProcAddress(module, "LMAPIINIT"));
    auto busy = reinterpret_cast<LMAPIBUSYPROC>(GetProcAddress(module, "LumatraBusy"));
    if (!init || !busy) {
        app_log("automation add-on without its entries");
        return;
    }
    g_busy_proc = busy;
    auto p = [](auto fn) { return reinterpret_cast<FARPROC>(fn); };
    // The casts remove the procedures' types, so the compiler cannot notice two of them swapped;
    // the order of this list must not change.
    int16_t r = init(p(LOADCHAPT), p(LOADPUBLI), p(PRINTCHAP), p(PRINTPUBL), p(INDEXPUBL), p(COLLECTIN),
                     p(RENUMBER), p(REANCHOR), p(REFLOWTEX), p(CREATEFRA), p(DELETEALL), p(MODIFYFRA),
                     p(WEIGHANCH), p(GETCHAPTE), p(GETHEADER), p(SETHEADER), p(GETLASTCO), p(SETFIRSTC),
                     p(api_get_last_side), p(api_set_first_side), p(SAVECHAPT), p(REDRAW), p(TOCPUBLIC),
                     p(GETLASTPA), p(SETFIRSTP), p(GETCHPNAM), p(SELPRINTE), p(SETPRINTF), p(LUMATRAST));
    app_log("automation add-on loaded: %d", r);
}

void api_notify_busy(int16_t busy) {
    if (g_busy_proc)
        g_busy_proc(busy);
}

void api_report_alert(int number, const char *text) {
    printf("ALERT %d \"%s\"\n", number, text ? text : "");
    // Flushed at once so that a program reading the output through a pipe sees the alert without
    // waiting for the buffer to fill.
    fflush(stdout);
}

void api_kill(void) {
    if (!g_module)
        return;
    auto kill = reinterpret_cast<LMAPIKILLPROC>(GetProcAddress(g_module, "KillAPI"));
    // The add-on's own ending has to run while its code is still loaded, that is, before
    // FreeLibrary.
    if (kill)
        kill();
    FreeLibrary(g_module);
    // With both pointers cleared a second call does nothing, and api_notify_busy cannot call into
    // the unloaded library.
    g_module = nullptr;
    g_busy_proc = nullptr;
}

} // extern "C"
