// What the document files need of the rest of the program: numbered
// messages and questions, the window library's width-table service, the
// character-set conversions of tag names, and the marks they set. The
// defaults (dfhost.cpp) show messages through the shell, convert with the
// window library's tables and take ENVIRON.WID of the program directory as
// the library's width table; the program installs what it has beyond that
// (file selector, dialogs) and tests install doubles.
#pragma once

#include <cstdint>

extern "C" {

typedef uint32_t (*READWIDPROC)(void);

// The width table of the program directory, made by the build.
#define DF_PROGRAM_WID "C:\\ENVIRON.WID"

struct DFHOST {
    // Shows message n (arg fills its %s, may be null) and answers the number
    // of the button pressed; def is the default button.
    int (*alert_msg)(int n, const char *arg, int def);
    // Window library ordinal 40: the printer width table at path (null: the
    // library's own table), with the READWID call-back or null, and the
    // start-up flag. Non-zero when accepted.
    int (*lib_width_table)(const char *path, READWIDPROC readwid, int startup);
    // File-dialog library ordinal 7 before a width table is read: 0 when the
    // user declined, so nothing is loaded.
    int (*width_table_dialog)(const char *path);
    // Window library ordinals 50 and 49: the program's set to the filter
    // (OEM) set and back, in place, n bytes.
    void (*to_oem)(char *text, int n);
    void (*from_oem)(char *text, int n);
    // The file selector on a mask ("*.WID"), for reading (save 0) or
    // saving; 1 with the chosen DOS path in out (DOS_MAXPATH bytes).
    int (*choose_file)(const char *mask, int save, char *out);
    // The environment's width table: ENVIRON.WID in the settings directory.
    int (*environment_table_path)(char *out, int size);
    // A new width table is loaded: refresh the screen scale and the derived
    // metrics of the tags.
    void (*width_table_changed)(void);
};

extern DFHOST df_host;
void df_host_defaults(void); // puts the quiet defaults back

// Marks the width-table and style-sheet code sets for the rest of the program.
extern int df_startup_flag;      // 1 during start-up (handed with ordinal 40)
extern int df_style_changed;     // the style sheet differs from its file
extern int df_chapter_changed;   // the chapter must be saved
extern int df_chapter_recompose; // the chapter must be composed again
// The keep-backups option: bit PFLAG_KEEP_BACKUPS of the program options
// (the settings-file word at offset 4), also set by an internal error.
int df_keep_backups_on(void);
void df_set_keep_backups(int on);

} // extern "C"
