// Copy All: a chapter, or a whole publication, with every file it uses
// copied into up to six destination directories, and the paths inside the
// copied chapter files, style sheets and publication file rewritten so that
// the copy refers to the new places.
//
// The files are gathered first into a plan (one entry per source file, each
// with its destination), then copied: the publication, the chapters, the
// style sheets, then everything else in plan order. Every file is written
// under a temporary name (the destination with the extension ".$$", created
// exclusively) and put in place over the destination in one step, so a
// stopped copy leaves no partial file. Only the path lines of chapter files
// and the width-table path of style sheets change; every other byte is
// copied as it stands.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dos/dos.h"

extern "C" {

#define COPY_DIRS 6
#define COPY_DIR_BYTES 64  // a destination directory field, its NUL included
#define COPY_PATH_FIELD 64 // the path fields of chapter files and style sheets
#define COPY_PLAN_MAX 512  // entries the plan holds
#define COPY_WINDOW 4192
#define COPY_SPACE_MARGIN 2048 // free bytes kept beyond each file
#define COPY_STY_PATH 8        // offset of the width-table path in a style sheet
#define COPY_STY_HEAD 82       // bytes read to find it
#define COPY_CHP_STYLE_COLUMN 42
#define COPY_CHP_PATH_COLUMN 6

// File kinds of the plan (the directory field each goes to in brackets).
enum {
    COPY_PUBLICATION = 0, // field 1
    COPY_CHAPTER = 1,     // field 2, with its companions
    COPY_STYLE = 2,       // field 2
    COPY_TEXT = 3,        // field 3
    COPY_LINEART = 4,     // field 4
    COPY_IMAGE = 5,       // field 5
    COPY_WIDTHS = 6,      // field 6
    COPY_DCS = 7,         // field 5, with its four plate files
    COPY_OLE = 8          // field 5
};

#define MSG_COPY_NOT_FOUND 34
#define MSG_COPY_EXISTS 35
#define MSG_COPY_SAME_DEST 36
#define MSG_COPY_PLAN_FULL 37
#define MSG_COPY_NO_ROOM 38
#define MSG_COPY_BAD_DIR 153
#define MSG_COPY_NO_DIR 154
#define MSG_COPY_DIR_TOO_LONG 155
#define MSG_COPY_SUBDIR_FIRST 103 // default subdirectory names, 103-107
#define STR_COPY_NO_TEMP 4155     // bracketed alert: the temporary file not created

// One file of the plan.
struct COPYENTRY {
    char source[DOS_MAXPATH];
    char dest[DOS_MAXPATH];
    char key[DOS_MAXPATH]; // the source's full DOS form, for finding it again
    uint8_t kind;
    uint8_t format;
    uint8_t to_copy;
    uint8_t flt_flags;
    char flt_ext[5]; // the filter's default extension, "" for none
};

struct COPYPLAN {
    COPYENTRY entries[COPY_PLAN_MAX];
    int count;
};

// What Copy All needs beyond the document files; tests install doubles.
// Every entry may be null (then the default noted beside it applies).
struct COPYHOST {
    // Window library ordinal 87: the plate file of a DCS image for index
    // -4..-1 into out. 1 when there is one. Null: no plate files.
    int (*plate_name)(const char *dcs_path, int index, char *out, size_t size);
    // The OLE client copies what an object file holds beyond itself.
    int (*ole_copy_object)(const char *source, const char *dest);
    // Two files would go to one destination: the rename form with both
    // paths; 1 with the edited destination in dest. Null: stop.
    int (*rename_dialog)(const char *old_path, char *dest, size_t size);
    // The temporary file could not be created (string 4155): 1 go on,
    // 0 stop. Null: the bracketed alert through the shell.
    int (*no_temp)(const char *path);
    // Free bytes of a drive (1 = A:). Null: the DOS free-space call.
    uint64_t (*free_bytes)(int drive);
    // The progress panel: step and the file being copied. Null: nothing.
    void (*status)(int step, const char *path);
};
extern COPYHOST copy_host;

// The destination directories of the dialog (field 1 in [0]): drive,
// ":\", a directory; a trailing "\" is allowed.
extern char copy_dirs[COPY_DIRS][COPY_DIR_BYTES];
// What is copied: a single chapter (copy_single set) or the publication
// whose chapters are the publication list (pub_list). The chapter path and
// the publication path are set by the Multi-Chapter Operations dialog.
extern int copy_single;
extern char copy_chapter_path[DOS_MAXPATH];
extern char copy_pub_path[DOS_MAXPATH];
// Set when the copy was cancelled or a write failed.
extern int copy_stop;
// Files written by the last run (for the progress panel and tests).
extern int copy_files_written;
extern COPYPLAN copy_plan;

// The command: checks the directories, makes the plan and copies.
void pub_copy_all(void);
// Checks fields 2-6 (drive, ":", "\"; room for a full 8.3 name within the
// 64-byte path fields) and makes every missing directory one level at a
// time. 1 when all are usable; else the message has been shown.
int copy_check_dirs(void);
// Empty fields 2-6 get the first field's drive, the source's base name and
// a subdirectory name of their kind.
void copy_default_dirs(void);

// Adds a source to the plan: the index of its entry, or -1 when it was
// there already, the plan is full (message 37) or the copy was stopped.
int copy_plan_add(COPYPLAN *plan, const char *path, int kind, int format);
// Adds every file named in a chapter file's path lines.
int copy_plan_chapter_files(COPYPLAN *plan, const char *chapter_path);
// Adds the width table that a style sheet names.
int copy_plan_width_table(COPYPLAN *plan, const char *style_path);
// Adds the publication file and every chapter of the list with its files.
int copy_plan_publication(COPYPLAN *plan);
// Copies every entry of the plan (publication, chapters, style sheets,
// then the rest); 1 unless the copy was stopped.
int copy_all_files(COPYPLAN *plan);

// ---- The readers and writers, over any bytes ----

// Where bytes come from: n read into buffer, 0 at the end, negative on error.
struct COPYIN {
    void *ctx;
    long (*read)(void *ctx, uint8_t *buffer, uint32_t count);
};
// Where bytes go: non-zero when all were written.
struct COPYOUT {
    void *ctx;
    int (*write)(void *ctx, const uint8_t *data, uint32_t count);
};

// The path lines of a chapter file: "#D" (its style sheet at column 42),
// then each line "#G", "#I", "#O", "#T" or "#Z" with a blank after the
// letter (its path at column 6, its format in the hexadecimal digits at
// column 3), up to the first line of any other kind. visit is called for
// every path; when out is given the file is copied to it with each path
// replaced by what visit put in replacement (nothing put: unchanged) and
// every other byte as it stands. A line that continues past the first
// line end (lines not beginning with "#") belongs to the line before.
// Answers 1 when the whole input was walked (and written), 0 on an error,
// -1 when the input is not a chapter file (then it is copied unchanged).
typedef void (*COPYVISIT)(void *ctx, char letter, int format, const char *path, char *replacement,
                          size_t size);
int copy_walk_chapter(const COPYIN *in, const COPYOUT *out, COPYVISIT visit, void *ctx);
// The width-table path of a style sheet's first bytes (at offset 8, a
// NUL within its 64-byte field); 1 with it in out.
int copy_style_width_path(const uint8_t *bytes, size_t n, char *out, size_t size);
// Copies a style sheet with its width-table path replaced (the field keeps
// its 64 bytes, cleared behind the new path); 0 when the path does not fit
// or a transfer fails.
int copy_style_rewrite(const COPYIN *in, const COPYOUT *out, const char *width_path);

// The temporary name of a destination: its extension replaced by ".$$".
int copy_temp_name(const char *dest, char *temp, size_t size);

} // extern "C"
