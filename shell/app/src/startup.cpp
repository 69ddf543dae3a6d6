// Start-up and shutdown of LMWIN: from the program entry to the one event
// wait that runs the whole program, and back down in stages.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "app_internal.h"
#include "automation.h"
#include "entity.h"
#include "bindings/aes.h"
#include "bindings/alert.h"
#include "bindings/dos.h"
#include "dialogs/dlgrun.h"
#include "docfiles/fltreg.h"
#include "docfiles/stylesheet.h"
#include "edit/edit.h"
#include "edit/ruler.h"
#include "edit/spell.h"
#include "lmwin/hook.h"
#include "lmwin/seps.h"
#include "lmwin/ole.h"
#include "lmwin/runaround.h"
#include "lmwin/ui.h"
#include "lmwinlib/lmwinlib.h"
#include "lmwinlib/ruler.h"
#include "lmwinnet/lmwinnet.h"
#include "render/colour.h"
#include "render/prtset.h"
#include "render/view.h"
#include "shell/lmalert.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"
#include "win/windows.h"

// Brings the program up in stages, runs its event wait and takes it down again. WinMain registers
// the application, makes the main window and shared blocks and starts the window library;
// app_late_init then calls app_startup for switches, settings, memory, display and style sheet,
// opens the chapter and enters app_run. The return codes of start-up double as stages of
// app_shutdown, which releases from that stage downwards. app_start_code and app_exited tell
// WinMain and app_exit how far the run came and whether it has already been ended.
void app_compose_host_init(void); // compose_host.cpp
void app_equations_init(void);    // equations.cpp

extern "C" {

// Set to 1 on entry to WinMain and cleared by app_late_init just before the event wait; after a
// failed start-up it stays 1.
int16_t app_starting;
// -1 until app_startup has returned, then its result, where 0 means success. app_exit and WinMain
// choose their way down by it.
int16_t app_start_code = -1;
int16_t app_exited;
HINSTANCE app_instance;
HWND app_main_hwnd;
char app_text_buffer[2048];
char app_chapter_name[DOS_MAXPATH];
// Blocks 0 and 1 are locked in WinMain and stay so until free_blocks; blocks 2 and 3 hold the
// screening and separation words and are shareable.
HGLOBAL app_blocks[4];
HMENU app_main_menu;
int16_t app_current_page;
APPNAMES app_names;
int16_t app_filter_count;

namespace {

const char kTitle[] = " Mirvo Lumatra ";
char g_title[64];
char g_start_dir[DOS_MAXPATH];
char g_command_copy[2048];
char g_tail[130];
char g_program_path[130];
char g_default_tag[64];
char g_number_words[7][20][64];
char g_process_names[4][64];
int16_t g_gem_window = -1;
int16_t g_desk[4];
int16_t g_char_w, g_char_h, g_box_w, g_box_h;
int16_t g_discretion = 1, g_abs_y, g_entity;
char g_ini_file[DOS_MAXPATH];
bool g_heap_ready;

// The procedure instances made at start-up, each freed once at the end.
struct PROCINSTANCES {
    FARPROC take_msg, enum_func, print_func, open_dialog;
};
PROCINSTANCES g_inst;

// Can be called at any point of start-up: instances not yet made are null and are skipped, and
// freed ones are set to null so that a second call frees nothing twice.
void free_instances(void) {
    for (FARPROC *p : {&g_inst.take_msg, &g_inst.enum_func, &g_inst.print_func, &g_inst.open_dialog})
        if (*p) {
            FreeProcInstance(*p);
            *p = nullptr;
        }
    // The hook is cleared as well, so that no message goes through the procedure instance just
    // freed.
    aes_set_take_msg(nullptr);
}

// The program's maker text that filter answers must carry.
void maker_text(char *out, uint32_t size) {
    if (LoadString(app_instance, 4160, out, static_cast<int>(size)) <= 0)
        msg_missing_string_alert(out, size, 4160);
}

// The shell's alerts and message boxes go to the alert library, and each
// is written to the run log first.
int sink_show(void *, int default_button, int number, const char *text) {
    app_log("alert %d: %s", number, text ? text : "");
    if (api_busy) {
        // An automation procedure runs: the alert answers its first button
        // at once, and the script's report shows it.
        api_report_alert(number, text);
        return 1;
    }
    // A text with a leading bracket is in the alert form of icon, lines and buttons, such as
    // "[3][...][ Abort ]", and needs the alert dialog; plain text gets a message box with an OK
    // button.
    if (text && text[0] == '[')
        return dlg_alert(static_cast<int16_t>(default_button), text);
    return alert_box(app_main_hwnd, text ? text : "", "LM Alert", MB_OK);
}
int sink_box(void *, const char *text, const char *title, unsigned style) {
    if (api_busy) {
        api_report_alert(0, text);
        // The low four bits of the style are the button set. The answer must be one of the buttons
        // the caller offered: Yes for the yes/no boxes, Retry for retry/cancel, otherwise OK.
        unsigned buttons = style & 0x0F;
        return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDYES : buttons == MB_RETRYCANCEL ? IDRETRY : IDOK;
    }
    return alert_box(app_main_hwnd, text ? text : "", title ? title : "", static_cast<uint16_t>(style));
}
const LMALERTSINK kSink = {sink_show, sink_box, nullptr};

void chdir_to(const char *dir) {
    char d[DOS_MAXPATH];
    app_copy(d, sizeof d, dir);
    // A trailing backslash is cut, "C:\LM\" to "C:\LM", but a root of three characters such as
    // "C:\" must keep it, since "C:" alone does not name the root.
    size_t n = strlen(d);
    if (n > 3 && d[n - 1] == '\\')
        d[n - 1] = 0;
    // Changing directory under DOS does not change the current drive, so the drive is set first;
    // 'c' gives drive 2.
    if (d[0] && d[1] == ':')
        dos_set_drive(toupper(static_cast<unsigned char>(d[0])) - 'A');
    if (d[0])
        dos_chdir(d);
}

void app_chdir_module(HINSTANCE instance) {
    char path[129];
    int n = GetModuleFileName(instance, path, sizeof path);
    if (n <= 0)
        return;
    path[sizeof path - 1] = 0;
    char *cut = strrchr(path, '\\');
    if (!cut)
        return;
    // For a module in the root, "C:\LMWIN.EXE", the backslash is the third character and is kept,
    // leaving "C:\"; otherwise the path is cut at the backslash.
    if (cut == path + 2)
        cut[1] = 0;
    else
        *cut = 0;
    path[0] = static_cast<char>(toupper(static_cast<unsigned char>(path[0])));
    chdir_to(path);
}

// The value of a "/I" switch in the command line, for the directory test.
bool find_i_switch(const char *line, char *out, uint32_t size) {
    for (const char *p = line; p && (p = strchr(p, '/')) != nullptr; p++) {
        // A switch is a slash, a letter and then "=" or a blank. The letter is tested first, so at
        // a slash ending the line p[2] is not read.
        if (!isalpha(static_cast<unsigned char>(p[1])) || (p[2] != '=' && p[2] != ' '))
            continue;
        if (toupper(static_cast<unsigned char>(p[1])) != 'I')
            return false;
        // The value runs to a blank, another slash or the end of the line, and is cut to fit out:
        // "/I=C:\LM" gives "C:\LM".
        const char *v = p + 3;
        uint32_t n = 0;
        while (v[n] && v[n] != ' ' && v[n] != '/' && v[n] != '\r' && v[n] != '\n' && n + 1 < size) {
            out[n] = v[n];
            n++;
        }
        out[n] = 0;
        return true;
    }
    return false;
}

// Tests the directory by changing into it, then goes back to the saved drive and directory
// whatever the result, so the caller's current directory is as before.
bool i_directory_exists(const char *dir) {
    char saved[DOS_MAXPATH];
    int drive = dos_get_drive();
    char cwd[DOS_MAXPATH];
    if (dos_get_cwd(0, cwd, sizeof cwd) != 0)
        cwd[0] = 0;
    // The directory comes without drive or leading backslash, so both are put in front; at the
    // root, where it is empty, this gives "C:\".
    snprintf(saved, sizeof saved, "%c:\\%s", 'A' + drive, cwd);
    int r = dos_chdir(dir);
    chdir_to(saved);
    return r == 0;
}

void res_load_all(void) {
    static const char *const colours[] = {"White", "Black",  "Red",     "Green",  "Blue",
                                          "Cyan",  "Yellow", "Magenta", "unused", "unused"};
    // The first missing string ends the loop, and the remaining colours keep the names they had.
    for (unsigned i = 0; i < 10; i++) {
        char s[64];
        if (LoadString(app_instance, 256 + i, s, sizeof s) <= 0)
            break;
        app_copy(color_table[i].name, sizeof color_table[i].name, s);
    }
    (void)colours;
    // Each pair is the first string number and the count of a group. No count may exceed 20, the
    // second dimension of g_number_words.
    static const unsigned groups[7][2] = {{640, 10},  {768, 10},  {896, 10}, {1024, 10},
                                          {1152, 20}, {1280, 10}, {1408, 9}};
    for (int g = 0; g < 7; g++)
        for (unsigned i = 0; i < groups[g][1]; i++)
            LoadString(app_instance, groups[g][0] + i, g_number_words[g][i], 64);
    app_copy(g_title, sizeof g_title, app_string(2561, kTitle));
    app_copy(g_default_tag, sizeof g_default_tag, app_string(2560, "Body Text"));
    static const char *const process[] = {"Process Cyan", "Process Magenta", "Process Yellow",
                                          "Process Black"};
    for (unsigned i = 0; i < 4; i++)
        app_copy(g_process_names[i], 64, app_string(3328 + i, process[i]));
}

// Skips blocks never allocated and clears the freed handles, so each early exit of WinMain can
// call it whatever has been made by then.
void free_blocks(void) {
    for (HGLOBAL &b : app_blocks)
        if (b) {
            GlobalUnlock(b);
            GlobalFree(b);
            b = nullptr;
        }
}

// Returns a zeroed, shareable block, unlocked, or null when there is no memory. bytes must be at
// least twice count: 50 for 25 words, 24 for 12.
HGLOBAL shared_block(uint32_t bytes, const uint16_t *words, int count) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE, bytes);
    if (!h)
        return nullptr;
    auto *p = static_cast<uint8_t *>(GlobalLock(h));
    if (p)
        for (int i = 0; i < count; i++) {
            // Words are stored low byte first: 2400, which is 0x0960, becomes 0x60 and 0x09.
            p[2 * i] = static_cast<uint8_t>(words[i]);
            p[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
        }
    GlobalUnlock(h);
    return h;
}

// Must run after g_ini_file is set and before WinMain tests g_entity. The first setting defaults
// to 1, the others to 0. The two Acrobat settings are written back at the end of WinMain.
void read_program_settings(void) {
    g_discretion = static_cast<int16_t>(
        GetPrivateProfileInt(app_string(4294, "Hyphenation"), app_string(4295, "Discretion"), 1, g_ini_file));
    ps_acrobat = static_cast<int16_t>(GetPrivateProfileInt(app_string(4301, "Adobe - Acrobat"),
                                                          app_string(4302, "Acrobat"), 0, g_ini_file));
    ps_notes = static_cast<int16_t>(
        GetPrivateProfileInt(app_string(4301, "Adobe - Acrobat"), app_string(4307, "Notes"), 0, g_ini_file));
    g_abs_y = static_cast<int16_t>(
        GetPrivateProfileInt(app_string(4311, "Enable"), app_string(4312, "AbsY"), 0, g_ini_file));
    ruler_abs_y = g_abs_y;
    g_entity = static_cast<int16_t>(
        GetPrivateProfileInt(app_string(4311, "Enable"), app_string(4313, "Entity"), 0, g_ini_file));
    status_entity_refs = g_entity;
}

// The far-heap segments, the tag attribute cache and the table tags.
int16_t app_alloc_heap_segments(void) {
    // Word 2034 of the settings gives the number of segments; 0 stands for 2, and larger values
    // are held to FAR_MAX_SEGMENTS. The settings must therefore have been read by now.
    uint16_t count = inf_word(2034);
    if (count == 0)
        count = 2;
    if (count > FAR_MAX_SEGMENTS)
        count = FAR_MAX_SEGMENTS;
    mem_far_add_segments(count);
    g_heap_ready = true;
    // The 1 returned here is passed on as the start-up code.
    if (!mru_init())
        return 1;
    for (unsigned id : {1920u, 1921u}) {
        char name[32];
        if (LoadString(app_instance, id, name, sizeof name) <= 0)
            msg_missing_string_alert(name, sizeof name, id);
    }
    return 0;
}

} // namespace

// Cuts msg_1171 at the bars into 16 fields: 0 to 2 are tags, 3 to 7 short names, 8 to 11 units, 12
// to 15 long names, so field 9 is units[1]. Fields not present stay empty and long ones are cut to
// their buffer. A null message counts as an empty one.
void app_split_names(const char *msg_1171, const char *msg_1078) {
    app_names = APPNAMES{};
    const char *p = msg_1171 ? msg_1171 : "";
    for (int field = 0; field < 16; field++) {
        const char *end = strchr(p, '|');
        size_t n = end ? static_cast<size_t>(end - p) : strlen(p);
        char *out = nullptr;
        size_t size = 0;
        if (field < 3) {
            out = app_names.tag[field];
            size = sizeof app_names.tag[field];
        } else if (field < 8) {
            out = app_names.short_names[field - 3];
            size = sizeof app_names.short_names[0];
        } else if (field < 12) {
            out = app_names.units[field - 8];
            size = sizeof app_names.units[0];
        } else {
            out = app_names.long_names[field - 12];
            size = sizeof app_names.long_names[0];
        }
        if (n >= size)
            n = size - 1;
        memcpy(out, p, n);
        out[n] = 0;
        if (!end)
            break;
        p = end + 1;
    }
    const char *page = msg_1078 ? msg_1078 : "";
    // The page text is what stands before the number sign: "Page #" gives "Page " with its blank.
    size_t n = strcspn(page, "#");
    if (n >= sizeof app_names.page_text)
        n = sizeof app_names.page_text - 1;
    memcpy(app_names.page_text, page, n);
    app_names.page_text[n] = 0;
}

void app_chdir_home(void) {
    chdir_to(app_prog_dir);
}

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show) {
    app_instance = instance;
    app_starting = 1;
    app_exited = 0;
    app_start_code = -1;
    // The alert sink goes in first so that failures in the steps below can already be shown; it is
    // taken out again only after the shutdown.
    alert_set_sink(&kSink);
    cfg_default_paths();
    app_log("start");
    if (!cfg_read_ini()) {
        app_log("end 0: configuration");
        return 0;
    }
    app_join(g_ini_file, sizeof g_ini_file, app_ini_dir, app_string(28986, "MIRVOLM.INI"));
    app_chdir_home();
    app_copy(g_title, sizeof g_title, app_string(2561, kTitle));
    if (!lmw_app_register(instance, previous, app_text_buffer, g_title, static_cast<int16_t>(show),
                          APPPROC)) {
        lmw_app_unregister(instance, 0);
        app_log("end 0: registration");
        return 0;
    }
    app_main_hwnd = lmw_main_window(0);
    // Windows must enter a callback with the program's own data segment, so it is given the
    // procedure instance and not the bare function. The instance is kept in g_inst for
    // free_instances.
    g_inst.take_msg = MakeProcInstance(reinterpret_cast<FARPROC>(TAKE_MSG1), instance);
    aes_set_take_msg(reinterpret_cast<LMW_TAKEMSG>(g_inst.take_msg));
    // Tree dialogs are the program's own, hold the help hook and exchange
    // the help context.
    g_dlg_run.instance = instance;
    dlg_hook_hold = help_hook_hold;
    dlg_help_exchange = help_context_exchange;
    // The window library made the main window with the program's menu.
    app_main_menu = GetMenu(app_main_hwnd);
    char idir[DOS_MAXPATH];
    // Tested this early because little has to be undone: only the procedure instance and the
    // registration exist, and neither the blocks nor the command tracking.
    if (find_i_switch(command_line, idir, sizeof idir) && !i_directory_exists(idir)) {
        app_message_box(app_string(4148,
                                   "Directory specified by the /I parameter does NOT exist.\nMirvo Lumatra "
                                   "cannot execute."),
                        app_string(4122, "LM Alert"), MB_OK | MB_ICONSTOP);
        free_instances();
        lmw_app_unregister(instance, 0);
        app_log("end 0: /I directory");
        return 0;
    }
    api_load();
    read_program_settings();
    if (g_entity)
        ent_init(app_main_hwnd);
    runar_init();
    app_chdir_home();
    if (g_entity)
        ent_add_menu(app_main_menu);
    cmd_track_init(app_main_hwnd);
    static const uint16_t screening[25] = {7,  33, 2400, 150, 159, 150, 0,  150, 0, 150, 0, 150, 0,
                                           75, 0,  105,  0,   0,   0,   45, 0,   0, 0,   0, 0};
    static const uint16_t separation[12] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 7, 33, 150};
    app_blocks[2] = shared_block(50, screening, 25);
    app_blocks[3] = shared_block(24, separation, 12);
    // Under 16-bit Windows previous is non-zero when another copy is running. By now the blocks
    // and command tracking exist, so this exit releases them too.
    if (previous) {
        app_message_box(
            app_string(9001, "You cannot start more than one session of the \nWindows version of "
                             "Mirvo Lumatra.  The OS/2 Presentation Manager version \nsupports multiple "
                             "sessions."),
            app_string(9000, "LM Alert"), MB_OK | MB_ICONEXCLAMATION);
        free_blocks();
        cmd_track_free();
        free_instances();
        lmw_app_unregister(instance, 0);
        return 0;
    }
    {
        int drive = dos_get_drive();
        char cwd[DOS_MAXPATH];
        if (dos_get_cwd(0, cwd, sizeof cwd) != 0)
            cwd[0] = 0;
        snprintf(g_start_dir, sizeof g_start_dir, "%c:\\%s", 'A' + drive, cwd);
    }
    app_complete_chapter(command_line, g_start_dir, g_command_copy, sizeof g_command_copy);
    app_copy(app_text_buffer, sizeof app_text_buffer, g_command_copy);
    app_chdir_module(instance);
    res_load_all();
    clr_table_init();
    app_blocks[0] = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, CLR_TABLE_BYTES);
    app_blocks[1] = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 6676);
    // Both blocks are locked here and stay locked for the run. The tests stop at the first
    // failure, and free_blocks copes with whichever block is null.
    if (!app_blocks[0] || !app_blocks[1] || !GlobalLock(app_blocks[0]) || !GlobalLock(app_blocks[1])) {
        app_message_box(app_string(9002,
                                   "Mirvo Lumatra works with Windows 3.0 in \nProtected Mode and requires at "
                                   "least 1 megabyte of free memory available \nfor the application."),
                        app_string(9000, "LM Alert"), MB_OK | MB_ICONEXCLAMATION);
        free_blocks();
        cmd_track_free();
        free_instances();
        lmw_app_unregister(instance, 0);
        return 0;
    }
    sep_load_plugin(instance);
    // Made only after the exits above; free_instances skips these three when it is called earlier.
    g_inst.enum_func = MakeProcInstance(reinterpret_cast<FARPROC>(ENUMFUNC), instance);
    g_inst.print_func = MakeProcInstance(reinterpret_cast<FARPROC>(PRNTFUNC), instance);
    g_inst.open_dialog = MakeProcInstance(reinterpret_cast<FARPROC>(APPOPENDLG), instance);
    int16_t result = lmw_app_start(instance, nullptr, g_command_copy, static_cast<int16_t>(show), APPPROC,
                                   reinterpret_cast<LMW_ENUMFUNC>(g_inst.enum_func),
                                   reinterpret_cast<LMW_PRNTFUNC>(g_inst.print_func),
                                   reinterpret_cast<DLGPROC>(g_inst.open_dialog), ISMENUENABLED);
    // In text mode Del and Ins are the text editor's keys, not commands.
    lmw_app_accelerator_filter(
        [](WPARAM key) -> int { return ed_mode == EDITMODE_TEXT && (key == VK_DELETE || key == VK_INSERT); });
    app_log("window library: %d", result);
    if (ole_init(instance) == 0)
        app_message_box(app_string(3200, "OLE Client Init Failed"), app_string(30507, "LM Alert"), MB_OK);
    app_log("not built: button bar");
    // Timer 1 calls app_idle_timer every 100 milliseconds. Each way out below kills it before
    // anything is released.
    SetTimer(app_main_hwnd, 1, 100, app_idle_timer);
    // Only a result of 3 lets start-up go on; any other value shows the memory message and leaves
    // through app_exit(5).
    if (result == 3) {
        int16_t code = app_late_init(app_main_hwnd);
        // app_late_init comes back in three ways: with a start-up that failed, after an event wait
        // that ended by itself, or after app_exit has already run. In the third case app_exited is
        // set and neither branch below does anything.
        if (app_start_code != 0 && !app_exited) {
            // Start-up stopped before the event wait: what it had set up is
            // released from its stage, so no overflow file stays behind.
            KillTimer(app_main_hwnd, 1);
            app_log("start-up failed: %d", code);
            // The code is the stage to begin at: 4, a style sheet not loaded, closes the overflow
            // file, the display, the message file and the memory in turn.
            app_shutdown(code);
            // Stage 1 of app_shutdown ends the screen update and nothing more, so after code 1 the
            // memory is released by this call.
            mem_shutdown();
            spell_free();
            ole_shutdown();
            sep_free_plugin(0);
            free_blocks();
            cmd_track_free();
            lmw_app_end(instance, code);
            lmw_app_unregister(instance, code);
            // app_exit returns at once after this, so the same things are not released twice.
            app_exited = 1;
        } else if (!app_exited) {
            // The window library ended the run without the Exit command.
            KillTimer(app_main_hwnd, 1);
            app_exit(3);
        }
    } else {
        app_message_box(app_string(9002,
                                   "Mirvo Lumatra works with Windows 3.0 in \nProtected Mode and requires at "
                                   "least 1 megabyte of free memory available \nfor the application."),
                        app_string(9000, "LM Alert"), MB_OK | MB_ICONEXCLAMATION);
        KillTimer(app_main_hwnd, 1);
        app_exit(5);
    }
    free_instances();
    api_kill();
    PRNTFUNC(0, 0);
    PRNTFUNC(0, 1);
    // Done last, so that changes made to ps_acrobat and ps_notes during the run are kept for the
    // next start.
    WritePrivateProfileString(app_string(4301, "Adobe - Acrobat"), app_string(4302, "Acrobat"),
                              ps_acrobat ? "1" : "0", g_ini_file);
    WritePrivateProfileString(app_string(4301, "Adobe - Acrobat"), app_string(4307, "Notes"),
                              ps_notes ? "1" : "0", g_ini_file);
    alert_set_sink(nullptr);
    app_log("end %d", result);
    return result;
}

int16_t app_late_init(HWND main_window) {
    (void)main_window;
    lmw_progress(4, 0, nullptr);
    lmw_progress(1, 0, app_string(9008, "Initializing Chapter Context"));
    lmw_dos_register(&os_regs);
    int16_t code = app_startup();
    // Recorded before it is tested, as WinMain and app_exit need it to know where the release has
    // to begin.
    app_start_code = code;
    app_log("start-up code %d", code);
    if (code != 0) {
        // The progress display is taken down here too, since the call at the end is not reached;
        // app_starting stays 1.
        lmw_progress(2, 0, nullptr);
        return code;
    }
    // The entity database is the chapter's before its references compose.
    ent_set_database(app_chapter_name[0] ? app_chapter_name : app_paths[PATH_PAT_CHP], nullptr);
    // -1 opens the chapter whose name app_init_main left in app_chapter_name, or an untitled one
    // when that is empty.
    app_chapter_stage(-1);
    lmw_progress(1, 0, app_string(9009, "Final Display Positioning"));
    lmw_progress(1, 1, "");
    lmw_progress(1, 2, "");
    int16_t stored = static_cast<int16_t>(inf_word(0));
    ed_mode = -1;
    side_set_mode(stored, 1);
    mode_set_cursor();
    app_menus_current = 1;
    cmd_update_menus();
    // Gives the arrow back and ends the screen update begun in app_init_main, which set the busy
    // pointer. When start-up fails before this point, stage 1 of app_shutdown ends the update.
    graf_mouse(0, nullptr);
    wind_update(0);
    // The rulers as the settings have them (bit 0 of the view flags).
    lmw_rulers_show(static_cast<int16_t>(inf_word(2) & 0x0001));
    // The rulers tell the program when the user sets or clears the zero point.
    lmw_bar_register(nullptr, USERDEFRULERORIGIN);
    sep_insert_menu(app_main_hwnd);
    lmw_progress(1, 1, app_string(9010, "Initializing Spell Checker"));
    // The user dictionary lives beside the settings file.
    snprintf(spell_host.inf_path, sizeof spell_host.inf_path, "%.*s",
             static_cast<int>(sizeof spell_host.inf_path - 1),
             app_sw.inf_path[0] ? app_sw.inf_path : app_paths[PATH_INF]);
    snprintf(spell_host.default_dict_path, sizeof spell_host.default_dict_path, "%.*s",
             static_cast<int>(sizeof spell_host.default_dict_path - 1), app_paths[PATH_SPELLDICT]);
    // Comes after both paths are filled in, so that the checker starts with them.
    spell_init();
    lmw_progress(2, 0, nullptr);
    InvalidateRect(app_main_hwnd, nullptr, TRUE);
    app_starting = 0;
    return app_run();
}

// Returns 0 or the code app_shutdown is to start from: 5 when the switches or the application
// start fail, 1 to 3 from app_init_main, 4 for the style sheet, else the result of the memory
// self-test.
int16_t app_startup(void) {
    lmw_progress(1, 1, app_string(9005, "Loading Mirvo Lumatra INF"));
    int32_t r = app_parse_switches(g_program_path, g_tail);
    if (r < 0)
        return 5;
    memcpy(color_work, color_table, sizeof color_work);
    // The settings are read before app_init_main, which takes words 2034 and 2036 from them to set
    // up memory.
    cfg_inf_read();
    int16_t code = app_init_main(g_tail);
    if (code)
        return code;
    app_current_page = 0;
    lmw_progress(1, 0, app_string(9006, "Initializing Chapter Context"));
    lmw_progress(1, 1, app_string(9007, "Loading Style Sheet"));
    // The style sheet's path is the text at byte 50 of the settings; an empty one means the
    // default style sheet.
    const char *style = reinterpret_cast<const char *>(app_inf + 50);
    char path[DOS_MAXPATH];
    app_copy(path, sizeof path, style[0] ? style : app_paths[PATH_STYLE]);
    if (!sty_load_from(path)) {
        app_log("style sheet not loaded: %s", path);
        return 4;
    }
    app_log("style sheet: %s", path);
    app_compose_host_init();
    app_view_init();
    g_view.window = g_gem_window;
    g_view.window_parts = 4079;
    app_equations_init();
    // A self-test result other than 0 fails the start-up even though everything else is set up by
    // now; a value that is no stage takes the default case of app_shutdown, which releases all of
    // it.
    return static_cast<int16_t>(mem_self_test());
}

// program_path and tail must each hold 130 bytes. Returns -1 when the application could not be
// registered, otherwise what the switch scan returned.
int32_t app_parse_switches(char *program_path, char *tail) {
    int16_t char_w = 0, char_h = 0, box_w = 0, box_h = 0;
    // The near heap with its null area, then the switches.
    near_heap_init();
    // The character height is not known yet, so 16 is used; the reset is repeated below with the
    // measured height. Both come before the scan, as a later reset would undo the user's switches.
    app_switches_reset(16);
    if (appl_init() == -1)
        return -1;
    clip_register_formats();
    // This is the physical workstation's handle, from which cfg_open_workstation opens the virtual
    // one.
    app_screen_handle = graf_handle(&char_w, &char_h, &box_w, &box_h);
    g_char_w = char_w;
    g_char_h = char_h;
    g_box_w = box_w;
    g_box_h = box_h;
    clip_measure_base_units();
    app_switches_reset(char_h);
    char raw_tail[130] = {0};
    shel_read(program_path, raw_tail);
    program_path[129] = 0;
    // The first byte of the tail is its length, as in a DOS command tail. The limit of 125 keeps
    // the copy inside the 130-byte buffers with room for the terminator: a first byte of 4 copies
    // bytes 1 to 4.
    uint8_t n = static_cast<uint8_t>(raw_tail[0]);
    if (n > 125)
        n = 125;
    memcpy(tail, raw_tail + 1, n);
    tail[n] = 0;
    // A program path without a drive letter is taken to be on the current drive.
    char drive = program_path[1] == ':' ? program_path[0] : static_cast<char>('A' + dos_get_drive());
    app_set_program_drive(drive);
    int32_t taken = app_scan_switches(tail, n + 1u);
    app_drive_vectors();
    appl_bvset(0, static_cast<int16_t>(app_sw.disk_vector[0]), static_cast<int16_t>(app_sw.hard_vector[0]));
    app_log("switches: inf=%s overflow=%s font=%d ems=%d reserve=%d screen=%s", app_sw.inf_path,
            app_sw.overflow_path, app_sw.font_kb, app_sw.ems_request, app_sw.reserve_count,
            app_sw.screen_driver);
    return taken;
}

// Each failure returns the stage from which app_shutdown has to release, so a step put in here
// must return a code whose stage covers what has been opened before it. The order of the steps
// matters for the same reason.
int16_t app_init_main(const char *tail) {
    // Holds back screen updates until app_late_init ends the update, with the busy pointer shown
    // meanwhile.
    wind_update(1);
    graf_mouse(2, nullptr);
    wind_get(0, 4, &g_desk[0], &g_desk[1], &g_desk[2], &g_desk[3]);
    g_gem_window = wind_create(4079, g_desk[0], g_desk[1], g_desk[2], g_desk[3]);
    if (g_gem_window < 0) {
        alert_msg(1, 3);
        return 1;
    }
    int16_t w = util_round16(g_desk[2]), h = util_round16(g_desk[3]);
    wind_open(g_gem_window, g_desk[0], g_desk[1], w, h);
    {
        char maker[64];
        maker_text(maker, sizeof maker);
        net_mode = 0;
        app_filter_count = flt_scan(app_prog_dir, maker);
        for (const FLTREC *f = flt_first(); f; f = flt_next(f))
            app_log("filter %s: kind %u format %u, %s %s", f->library, f->kind, f->format, f->type_name,
                    f->pattern);
        // Network mode is on once the filters are known (the network file
        // hook below may switch it off again).
        net_mode = 1;
    }
    if (!netprint_load())
        return 1;
    if (mem_ems_init(app_sw.ems_request, inf_word(2036)) != 0 || mem_pages_init() != 0)
        return 1;
    if (!msg_file_open(app_paths[PATH_MSGFILE])) {
        // The text is written out here because the file that holds the program's messages is the
        // one that failed to open.
        dlg_alert(1, "[3][The LM*.STR file couldn't be found|or would not fit in memory.][ Abort ]");
        app_log("alert: message file %s", app_paths[PATH_MSGFILE]);
        return 1;
    }
    app_split_names(msg_text(1171), msg_text(1078));
    // The result is tested only after the overflow file has been opened. If both fail, the code is
    // 3, and the release begins with the display.
    int16_t ws = cfg_open_workstation();
    const char *overflow = app_sw.overflow_path[0] ? app_sw.overflow_path : app_paths[PATH_OVERFLOW];
    if (mem_overflow_open(overflow) != 0)
        return 3;
    if (!ws) {
        alert_msg(1, 18);
        return 2;
    }
    int16_t code = app_alloc_heap_segments();
    if (code)
        return code;
    // The network library: named as the layout program's client, it must
    // then start.
    lwn_set_client(4);
    if (!lwn_start())
        return 3;
    app_log("network library started");
    char chapter[DOS_MAXPATH];
    app_chapter_argument(tail, chapter, sizeof chapter);
    // An empty name stands for an untitled chapter; app_late_init and app_chapter_stage both test
    // for it.
    app_chapter_name[0] = 0;
    if (chapter[0])
        app_copy(app_chapter_name, sizeof app_chapter_name, chapter);
    return 0;
}

void app_chapter_stage(int16_t n) {
    if (n == -1) {
        app_log("chapter: %s", app_chapter_name[0] ? app_chapter_name : "(untitled)");
        app_chapter_open_start();
        return;
    }
    // The chapter is closed first, while the memory, display and message file it may use are still
    // there; the shutdown then releases them from stage n.
    app_chapter_close();
    app_shutdown(n);
    app_log("window library: quit");
}

int16_t app_run(void) {
    app_log("event wait");
    app_event_wait();
    return 1;
}

// The cases stand in the order of release, 0, 4, 3, 2, 1, and fall through on purpose. Entering at
// 3 closes the display, frees the printers, closes the message file, releases the memory and ends
// the screen update, but leaves the GEM window and the overflow file alone.
void app_shutdown(int16_t stage) {
    switch (stage) {
    case 0:
        app_log("shutdown stage 0");
        if (g_gem_window > 0) {
            wind_close(g_gem_window);
            wind_delete(g_gem_window);
            // Marked as gone so that a second pass does not close and delete the same window
            // again. Handle 0 is the desktop and is not closed here.
            g_gem_window = -1;
        }
        [[fallthrough]];
    case 4:
        app_log("shutdown stage 4");
        g_heap_ready = false;
        mem_overflow_close();
        [[fallthrough]];
    case 3:
        app_log("shutdown stage 3");
        // Frees what cfg_open_workstation took, the hyphenation lists included, before the memory
        // is shut down in the next stage.
        app_close_display();
        netprint_free();
        [[fallthrough]];
    case 2:
        app_log("shutdown stage 2");
        msg_file_close();
        mem_shutdown();
        [[fallthrough]];
    case 1:
        app_log("shutdown stage 1");
        wind_update(0);
        break;
    default:
        // A failed memory self-test or another code: everything is released.
        app_shutdown(0);
        break;
    }
}

void app_exit(int16_t code) {
    // The end can be reached from the Exit command and again from WinMain when the wait returns;
    // only the first call does the work.
    if (app_exited)
        return;
    app_exited = 1;
    app_log("exit %d", code);
    // Code 3 is the end of a run that had started: the chapter is closed and the settings are
    // written. After a refused start, code 5, neither was opened, so only the libraries and blocks
    // below are released.
    if (code == 3) {
        // A start-up that never returned a code, -1, counts as stage 1. After a normal start the
        // code is 0, which releases everything.
        int16_t start = app_start_code < 0 ? 1 : app_start_code;
        app_chapter_stage(start);
        cfg_inf_write(start);
    }
    ent_exit();
    ole_shutdown();
    spell_free();
    sep_free_plugin(0);
    free_blocks();
    help_hook_release_all();
    cmd_track_free();
    // The window library is ended before its registration is removed, the same order as after a
    // failed start-up in WinMain.
    lmw_app_end(app_instance, code);
    lmw_app_unregister(app_instance, code);
}

} // extern "C"
