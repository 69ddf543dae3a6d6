// Chapter documents: opening, saving and closing a chapter with all its
// parts (the chapter file, its style sheet, graphics and information files
// and the files of its file list), the network lock file, holding the
// chapter file open while the chapter is loaded, and the window title.
//
// Loading a file of the list goes by its kind: texts through the text
// filter's verify and read calls (an empty file becomes one empty
// paragraph), native pictures as they are, other pictures through their
// converters unless a current converted copy exists; OLE objects are kept
// as entries.
#pragma once

#include <cstdint>

#include "dos/dos.h"
#include "shell/lmfar.h"
#include "shell/lmmem.h"

extern "C" {

#define MSG_CHAPTER_CHANGED 1
#define MSG_REVERT 2
#define MSG_NO_MEMORY 3
#define MSG_FILE_NOT_LOADED 16
#define MSG_FILE_NOT_FOUND 19
#define MSG_CREATE_TEXT 28
#define MSG_TOO_MANY_FILES 1138
#define MSG_FILTER_FAILED 52
#define MSG_PICTURE_FAILED 59
#define MSG_LOAD_INTO_CAPTION 61
#define MSG_READ_ONLY 152
#define MSG_CHAPTER_IN_USE 1154
#define MSG_CHANGED_BY_OTHER 147
#define MSG_EXIT_SAVE 45
#define MSG_SAVE_STYLE 44
#define STR_TEXT_NOT_SAVED 4304
#define STR_LM_ALERT 9000

// The conversions the file list calls (by default the filter shims); tests
// install doubles.
struct CHPFILTERS {
    void (*set_current)(uint8_t kind, uint8_t format);
    int16_t (*verify)(int16_t handle, uint16_t size_low, uint16_t size_high);
    uint16_t (*read)(int16_t handle, uint16_t size_low, uint16_t size_high);
    int16_t (*write)(int16_t handle, uint16_t text, const char *temp_a, const char *temp_p);
    int16_t (*lineart)(const char *path, void *entry);
    int16_t (*image)(const char *source, void *entry, const char *dest);
    int16_t (*import_begin)(void);
    void (*import_end)(void);
    // A Windows metafile (line art 9) opened as it is; 1 when usable.
    int (*metafile)(const char *path, void *entry);
};
extern CHPFILTERS chp_filters;
void chp_filters_default(void);

// What the program does around a chapter: show its title, have it composed
// and shown after loading, show a message box by string resource. Every
// entry may be null.
struct CHPDOCHOST {
    void (*set_title)(const char *title);
    void (*loaded)(void);
    int (*message_box)(int text_id, const char *arg, int title_id);
    void (*fit_in_frame)(NEARPTR frame);    // a multi-plane picture's fit recomputed
    void (*undo_save_frame)(NEARPTR frame); // the frame kept for undo before it changes
    void (*renumber)(void);                 // the pages numbered again (auto-numbering)
    void (*teardown)(void); // before a chapter goes: the selection and the header/footer definitions
};
extern CHPDOCHOST chp_doc_host;

// The current chapter.
extern char chp_path[DOS_MAXPATH]; // full DOS path; "" for an unnamed chapter
extern char chp_title[160];        // the window title made last
extern int chp_held;               // the held chapter file's handle, 0 none
extern int chp_readonly;           // 0 normal, 1 opened read-only, 2 while a read-only open runs
extern int chp_net_mode;           // network mode: lock file and sharing
extern int chp_lock_handle;        // -1 wanted and not held, 0 none, above 0 held
extern char chp_lock_name[DOS_MAXPATH];
extern char chp_documents_dir[DOS_MAXPATH]; // folder of new chapters ("C:\")

// Checks the first four bytes ("#D", a blank, "0" or "1"); else closes the
// file and shows message 53. 1 for a chapter file.
int chp_check_signature(int handle);
// Loads a file of the chapter's list by its kind; non-zero when loaded.
int chp_file_load(NEARPTR entry, int first_load);
// The entry of the list with that kind, format and path (paths compared
// without regard to case), or 0.
NEARPTR chp_file_find(uint8_t kind, uint8_t format, const char *path);
// Adds a file to the chapter: the given name, or one chosen with the file
// selector on mask. A missing text file may be created (message 28), a
// missing picture is refused (message 19); the same file twice is one entry
// unless duplicates are allowed; the 129th file is refused (message 1138).
// The entry, loaded, or 0.
extern int chp_allow_duplicates;
NEARPTR chp_file_add(uint8_t kind, uint8_t format, const char *mask, const char *name);
// Looks for a current converted copy of a picture entry beside its file:
// the display name (".GEM" for line art, ".IMG" for images); for EPS line
// art (format 7) the image copy first (flag 0x0040, with 0x0080 when the
// turned-page ".IML" copy was found), then ".GEM". A copy counts only when
// it exists with the DOS date and time of the source and the entry is not
// marked converted from an older form; Windows metafiles (line art 9) never
// use a copy. 1 with the copy's path in found (DOS_MAXPATH bytes); else 0
// with found the name a conversion writes to.
int chp_file_locate_picture(NEARPTR entry, char *found);
// The re-check of a picture marked 0x0010, before it is shown: the native
// image header gives the pixel size (and the extent while that is 0); the
// picture is read again only when that size changed or it started or
// stopped being usable (pattern length at most 8), message 59 when that
// fails. A multi-plane picture in frame has its fit recomputed. Non-zero
// when it was read again. Fits the picture view's reload hook.
int chp_file_reload_picture(NEARPTR entry, NEARPTR frame);
// A chp_for_each_frame call-back: in a frame that shows an image (or line
// art shown through its image copy) a negative picture offset (FRAMEATTR
// words at 12 and 14) becomes the picture's own size in page units, from
// the extent and the pixel size in microns.
void pic_frame_fix_offsets(NEARPTR frame, void *ctx);
// Attaches an entry to the selected frame (mode 0; mode 1 only into an
// empty frame). *result_code: 1 the current page's base frame took a text
// (the whole page changes), 2 another frame or a picture; *result_flag 1
// when the frame was attached. An unnamed chapter whose empty first base
// frame takes a text is named after it (".CHP"), unless that chapter file
// exists. Answers *result_flag.
int chp_file_attach(int mode, NEARPTR entry, int *result_flag, int *result_code);
// The tag of a caption's label text (capdef: near CAPDEF): a text without a
// tag gets the one named at byte 68 of the label definition, or else a
// generated one by the caption's kind (flags 0x20 table, 0x40 figure,
// neither: any caption). A tag made here is marked generated, centred, not
// justified nor hyphenated and without indents. The tag, or 0 when none
// could be made.
NEARPTR chp_frame_label_text(NEARPTR capdef, MEMHANDLE text);
// A new label text: one empty paragraph under the label-text tag (made,
// marked generated, when missing); 0 when out of memory.
MEMHANDLE chp_frame_new_label_text(void);
// Copies a caption's record (capdef, near CAPDEF) from another: the flags
// word, the label text's entry flags and tag, and the 84-byte label
// definition (the destination's own definition block is kept, or made
// when it has none). A numbered caption asks for the pages to be numbered
// again. 1 when copied.
int chp_frame_copy_text_rec(NEARPTR dest, NEARPTR source);
// The tags of the chapter's header and footer texts: for each definition
// present, the header or footer tag (parts 5 and 6 of message 1125),
// found or added, and marked generated.
void chp_hf_tags(void);
// Removes an entry: every frame that shows it becomes empty, its text is
// freed and the entry leaves the list.
void chp_file_remove(NEARPTR entry);
// Writes a changed text back through its filter; 1 on success (also when
// it was not changed).
int chp_file_save_text(NEARPTR entry);
// Loads every part of a chapter from its opened chapter file (closed or
// held afterwards); 1 when loaded. A damaged chapter file loads nothing
// and shows the damaged-chapter message.
int chp_load(int handle, int readonly);
// Opens the chapter at path (start-up and Open): the chapter loaded, or an
// unnamed one when it could not be. 1 when loaded.
int chp_open(const char *path);
// Open Chapter with the file selector: after the save question (cancel
// keeps the current chapter) the chosen chapter is loaded; when it cannot
// be, the previous one is loaded again. 1 when the chosen one was loaded.
int chp_open_choose(void);
// Writes every part of the chapter into the chapter file opened by the safe
// save (handle) and closes it; 1 only when every part was written.
int chp_save_file(int handle);
// Saves the chapter under path (its own when null): 1 when every part was
// written; the chapter then counts as unchanged. Read-only chapters are
// refused (message 152).
int chp_save(const char *path);
// New: after the save question an unnamed chapter. Revert: a named chapter
// is opened again after message 2 (answer 1); an unnamed one is made new.
// 1 when done.
int chp_new(void);
int chp_revert(void);
// The questions before work is lost: 1 go on, 0 cancelled.
int chp_ask_save(int exiting);
// The chapter takes the style sheet's settings: its chapter flags (the
// footnote bit stays the chapter's), the first page's base frame its flag
// bits 0-4 and the first 150 bytes of its attributes, and every base frame
// of another rectangle that rectangle with new columns. The chapter is
// composed again.
void chp_apply_settings(int from_style, NEARPTR page);
// Tears the chapter down to an empty one: one page whose empty base frame
// takes the loaded style sheet's page frame. chp_reset with path null
// makes it unnamed.
void chp_teardown(void);
// Gives a chapter without pages its first page with an empty base frame
// of letter size, or with from_style the loaded style sheet's page frame.
void chp_first_page(int from_style);
void chp_reset(const char *path);
// Removes a frame from its page (page 0: the current page) and frees it
// with its caption frame; repeating and temporary frames stay. The frame
// that followed it, or the one that follows when it stays.
NEARPTR chp_remove_frame(NEARPTR page, NEARPTR frame);
// Removes a page: its own frames (through chp_remove_frame), then the page
// record and its page frame unless another page shares it.
void chp_remove_page(NEARPTR page);
// The chapter path kept aside while another is chosen: direction 0 keeps
// the current one (with flag set, its directory with "*.CHP" and its name
// are also given in dir_mask and name, each DOS_MAXPATH bytes, for the
// selector); direction 1 makes the kept one current again. 1 when a named
// chapter was kept (0) or put back (1).
int chp_swap_path(int direction, int flag, char *dir_mask, char *name);
void chp_set_title(void);

// The network lock (.SEM beside the chapter file): created exclusively and
// held with a lock; a lock file that nobody holds any more is taken over, a
// held one asks message 1154 (retry on answer 1). 1 when held (always 1
// outside network mode).
int chp_lock_file(const char *chapter);
void chp_release_lock(void);
// Holds the chapter file open (1) so that others see it in use, or closes
// it (0). A chapter that another program holds opens read-only.
int chp_hold_open(int open);
// Before a file that others may change is written: 2 go on, else the answer
// to message 147. Outside network mode always 2.
int chp_check_changed(const char *path, uint16_t date, uint16_t time);

} // extern "C"
