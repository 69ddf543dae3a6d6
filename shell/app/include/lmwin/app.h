// The program LMWIN: start-up and shutdown, the main window procedure and
// its message flow, the menu command dispatcher, the settings file, the
// start-up resources, the small shared services (progress panel, abort
// check, open retry, status line) and the mouse, cursor and menu state.
#pragma once

#include <cstdint>

#include "dos/dos.h"
#include "win/types.h"

extern "C" {

// ---- Default paths (Part of the configuration) ----
#define APP_PATH_BYTES 65 // each path at most 64 characters
enum {
    PATH_STYLE,     // typeset directory \ DEFAULT.STY
    PATH_WIDTH,     // program directory \ ENVIRON.WID
    PATH_WIDTH2,    // its second copy
    PATH_HYPHEXPT,  // \ HYPHEXPT.DIC
    PATH_HYPHUSER,  // \ HYPHUSER.DIC
    PATH_HOME,      // program directory \ (the program home)
    PATH_MSGFILE,   // \ LMWIN.STR
    PATH_DLGFILE,   // \ LMWIN.MSG
    PATH_HYPH1,     // \ *.WH1
    PATH_HYPH2,     // \ *.WH2
    PATH_PICTURE,   // \ LMWIN.GEM
    PATH_SPELLDICT, // \ SPLDICT.PD
    PATH_INF,       // \ LMWIN.INF
    PATH_OVERFLOW,  // \ OVERFLOW.MEM
    PATH_PAT_CHP,   // typeset directory \ *.CHP
    PATH_PAT_STY,
    PATH_PAT_PUB,
    PATH_PAT_TXT,
    PATH_PAT_GEM,
    PATH_PAT_IMG,
    PATH_PAT_C00,
    PATH_ALL, // C:\*.*
    PATH_COUNT
};
extern char app_paths[PATH_COUNT][APP_PATH_BYTES];
extern char app_ini_dir[53];   // [MirvoGraphics4] MlmIniDir
extern char app_prog_dir[51];  // [Config] MlmDir
extern char app_type_dir[51];  // [Config] MlmTypesetDir
extern char app_img_dir[66];   // [Config] ImgDir with its "\"
extern int16_t app_img_dir_on; // ImgDir was given

// Puts the built-in defaults back (before the INI file is read).
void cfg_default_paths(void);
// Reads WIN.INI and MIRVOLM.INI; 1 when all three required keys were found.
int cfg_read_ini(void);

// ---- Command-line settings ----
struct APPSWITCHES {
    char inf_path[DOS_MAXPATH];      // /I=
    char overflow_path[DOS_MAXPATH]; // /O=
    int16_t inf_given, overflow_given;
    int16_t h_flag;        // /H (a value of 0 or none)
    int16_t font_kb;       // /F= 32..168, 0 not given
    int16_t reserve_count; // /A= 0..32
    int16_t reserve_given;
    int16_t ems_request;    // /E=: 0 not given, -1 off, else 9..2048 pages
    char screen_driver[5];  // /S= or "EGA" / "CGA"
    uint32_t marked_drives; // bit n: drive 'A' + n was named
    uint16_t disk_vector[2];
    uint16_t hard_vector[2];
    int32_t mem_reserve; // 48000 less 1000 per /A unit
};
extern APPSWITCHES app_sw;

// Clears the switches (memory reserve 48000, screen driver by cell height).
void app_switches_reset(int16_t char_height);
// Scans a command tail for switches (the tail may be changed: a blank in
// front of each "/" becomes a string end); every value is bounded to its
// buffer. Answers the bytes taken from the memory reserve.
int32_t app_scan_switches(char *tail, uint32_t tail_size);
// The drive vectors from the marked drives (A, B, C plus the marked ones;
// C plus the marked ones), in the two-word form.
void app_drive_vectors(void);
// Replaces the first character of every default path and of the switch
// paths by the program drive and marks it.
void app_set_program_drive(char drive);

// Completes a bare chapter name ("REPORT.CHP") in the command line with
// dir and "\"; out holds out_size bytes and always ends with a NUL.
void app_complete_chapter(const char *line, const char *dir, char *out, uint32_t out_size);
// The first word of the tail that is neither a switch nor blank.
void app_chapter_argument(const char *tail, char *out, uint32_t out_size);

// ---- Start-up and shutdown ----
extern int16_t app_starting;   // 1 from WinMain to the end of app_late_init
extern int16_t app_start_code; // app_startup's answer
extern int16_t app_exited;     // app_exit ran
extern HINSTANCE app_instance;
extern HWND app_main_hwnd;
extern char app_text_buffer[2048]; // the buffer shared with the window library
extern char app_chapter_name[DOS_MAXPATH];

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show);
int16_t app_late_init(HWND main_window);
int16_t app_startup(void);
int32_t app_parse_switches(char *program_path, char *tail);
int16_t app_init_main(const char *tail);
void app_exit(int16_t code);
void app_shutdown(int16_t stage);
void app_chapter_stage(int16_t n);
// The chapter of the command line opened (an unnamed one without), and the
// held chapter file let go before shutdown.
void app_chapter_open_start(void);
void app_chapter_close(void);
// The DOS form of a command-line argument that names a Linux path (with a
// "/", or a file of the current folder); switches and DOS paths are left
// alone (answer 0, out empty).
int app_argument_dos_form(const char *arg, char *out, uint32_t out_size);
int16_t app_run(void);
void app_chdir_home(void);

// The built-in tag and style names of message 1171 ("|" between fields):
// fields 0 to 2 (the default tag and the two names after it), 3 to 7 (five
// names of 14 characters), 8 to 11 (the unit names), 12 to 15 (four names
// of 20 characters); and the page-number text of message 1078 up to its
// first "#".
struct APPNAMES {
    char tag[3][64];
    char short_names[5][15];
    char units[4][32];
    char long_names[4][21];
    char page_text[64];
};
extern APPNAMES app_names;
void app_split_names(const char *msg_1171, const char *msg_1078);
// The filter libraries registered at start-up (in the filter registry).
extern int16_t app_filter_count;

// ---- LMWIN.INF ----
#define INF_BYTES 2050
extern uint8_t app_inf[INF_BYTES];
uint16_t inf_word(int offset);
void inf_set_word(int offset, uint16_t value);
// Reads the settings file over the area; answers the bytes read.
int32_t cfg_inf_read(void);
// Writes the area when start_code is 0 (temporary file, then rename);
// answers 1 when it was written.
int cfg_inf_write(int16_t start_code);
void cfg_inf_defaults(void);

// ---- Main window procedure ----
LRESULT APPPROC(HWND window, UINT message, WPARAM word, LPARAM lparam);
LRESULT app_main_message(HWND window, UINT message, WPARAM word, LPARAM lparam);
void app_idle_timer(HWND window, UINT message, UINT id, DWORD time);

#define KBD_RING_ENTRIES 40
void kbd_queue_reset(void);
void kbd_queue_push(int16_t key, int16_t shift);
int16_t kbd_queue_pending(void);
int16_t kbd_queue_pop(int16_t *key, int16_t *shift);

extern int16_t app_busy;          // 1 while painting or printing
extern int16_t app_long_op;       // a long operation runs
extern int16_t app_abort_request; // Escape was typed during it
extern int16_t app_last_command;

int16_t cmd_track_init(HWND main_window);
void cmd_track_free(void);
int16_t cmd_track_count(void);
void cmd_enable(int16_t command, int16_t on);
int16_t ISMENUENABLED(int16_t command);
int16_t cmd_popup_fill(HMENU popup, int16_t index);
// Hands a processed key to the view (text editing when it is built).
extern void (*app_view_key)(int16_t key, int16_t shift);

// ---- Dispatcher ----
void cmd_before(void);
int16_t cmd_dispatch(int16_t command);
void cmd_after(void);

// ---- Shared services ----
void status_panel(int16_t kind, int16_t operation, int16_t step, const char *file_name);
int16_t app_abort_check(void);
extern int16_t net_mode, net_sharing;
int os_open_retry(const char *name, int mode);
void help_hook_hold(int16_t hold);
extern int16_t help_hook_count;
// The About box: 1 after OK (the memory settings for the next start are
// stored in LMWIN.INF), 0 after Cancel. The Version box of owner.
int16_t about_box(void);
void version_box(HWND owner);

// ---- Start-up resources ----
int16_t netprint_load(void);
int16_t hyph_init(void);
void hyph_term(void);
int16_t cfg_open_workstation(void);
// Closes the display (at shutdown, and while a print job owns the output):
// the dialog resources, the screen's picture cache, the memory reserve, the
// screen workstation, and hyphenation (hyph_term).
void app_close_display(void);
// Opens the display again after a print job: hyphenation, the screen
// workstation on its physical one, the reserve and the dialog resources
// (cfg_open_workstation), the view's origin kept. 1 when open.
int16_t app_reopen_display(void);
// Frees the network printer list (at shutdown).
void netprint_free(void);
// The DOS memory reserve taken at start-up, given back around a picture
// conversion and taken again after it: what a picture needs on the screen
// (20 rows of the screen's bytes per line for each plane), at most the
// configured reserve.
void app_reserve_free(void);
void app_reserve_take(void);
extern int16_t app_screen_handle;
// Exception word store: counts of both lists and the word at index i of
// list (0 HYPHEXPT.DIC, 1 HYPHUSER.DIC).
int16_t hyph_exc_count(int list);
const char *hyph_exc_word(int list, int i);
extern uint8_t hyph_len_byte[2], hyph_mode_byte[2];

// ---- Mouse, cursors and menus ----
void app_event_wait(void);
void mode_set_cursor(void);
void cmd_update_menus(void);

// ---- The run log ----
// Lines of what the program did (stages, messages shown, commands without
// their handler), written to the file named by MIRVO_LMWIN_LOG.
void app_log(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // extern "C"
