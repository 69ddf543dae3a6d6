// The main window procedure: the keyboard ring, the busy word, the idle
// timer, the menu tracking table, the texts and checks menus get when they
// open, right-button popups and the scale bar's messages.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app_internal.h"
#include "entity.h"
#include "bevel/bevel.h"
#include "dos/dos.h"
#include "edit/drag.h"
#include "edit/edit.h"
#include "edit/frames.h"
#include "edit/ftag_dialogs.h"
#include "edit/textedit.h"
#include "lmwin/ole.h"
#include "lmwin/seps.h"
#include "lmwin/ui.h"
#include "lmwinlib/lmwinlib.h"
#include "scalebar/scalebar.h"
#include "model/page.h"
#include "tbledit/tbledit.h"
#include "win/windows.h"

extern "C" {

// Set to 1 while WM_PAINT draws the main window. Commands, tool messages, button presses and the
// idle timer test for exactly 1 and return early, so whatever they bring is dropped and not kept
// for later; only timers get another turn.
int16_t app_busy;
// While this is nonzero, WM_KEYDOWN discards keys and WM_CHAR looks for key 283 alone, which
// raises app_abort_request. No key reaches the ring during that time.
int16_t app_long_op;
int16_t app_abort_request;
// The last menu command from 10 to 999, except 550 to 555. F1 posts 550, so pressing F2 after
// asking for help still repeats the command before it.
int16_t app_last_command;
int16_t app_menus_current;

namespace {

struct KEYENTRY {
    int16_t key, shift;
};
// Equal read and write indexes mean an empty ring, so one entry must stay unused to tell full from
// empty. The ring therefore holds at most KBD_RING_ENTRIES - 1 keys.
KEYENTRY g_ring[KBD_RING_ENTRIES];
int g_read, g_write;

// The popup is the one that holds the item directly, so changes by command need no search through
// the whole menu.
struct TRACKENTRY {
    HMENU popup;
    uint16_t command;
};
// Owned here and null until cmd_track_init succeeds. Pointers from track_find point into this
// vector and die at the next cmd_track_init or cmd_track_free.
std::vector<TRACKENTRY> *g_track;

// Counts 0, 1, 2, 3 and round again, one step for each idle timer run that finds no key to hand
// over.
int16_t g_caret_ticks;
int16_t g_caret_visible;
int16_t g_mouse_event;     // a mouse message came since the flag was cleared
int16_t g_shift;           // the shift state of the last click
int16_t g_special_enabled; // the state last given to command 350
// The picture display: 0 every picture shown, 1 all hidden, 2 the current
// frame's picture hidden.
int16_t g_picture_state;

void log_view_key(int16_t key, int16_t shift) {
    app_log("key %d %d", key, shift);
}

// Walks the menu depth first. An item that opens a sub-menu is not recorded itself; its items are.
// Past eight levels the walk goes no deeper, and such an item is then skipped because its id is
// -1.
void count_items(HMENU menu, std::vector<TRACKENTRY> &out, int depth) {
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; i++) {
        HMENU sub = GetSubMenu(menu, i);
        if (sub && depth < 8) {
            count_items(sub, out, depth + 1);
            continue;
        }
        UINT id = GetMenuItemID(menu, i);
        // GetMenuItemID gives -1 for an item that opens a sub-menu and 0 for a separator; neither
        // is a command that can be checked or greyed.
        if (id != static_cast<UINT>(-1) && id != 0)
            out.push_back({menu, static_cast<uint16_t>(id)});
    }
}

// The popup's position in the main menu, or -1 when it is not one of its
// popups.
int popup_position(HMENU popup) {
    HMENU menu = app_main_hwnd ? GetMenu(app_main_hwnd) : nullptr;
    int n = menu ? GetMenuItemCount(menu) : 0;
    for (int i = 0; i < n; i++)
        if (GetSubMenu(menu, i) == popup)
            return i;
    return -1;
}

// Gives the first entry with this number, or null when there is no table or no such item. check,
// set_text and cmd_enable take null as nothing to do, so callers may name commands the menu lacks.
const TRACKENTRY *track_find(int16_t command) {
    if (!g_track)
        return nullptr;
    for (const TRACKENTRY &e : *g_track)
        if (e.command == static_cast<uint16_t>(command))
            return &e;
    return nullptr;
}

void check(int16_t command, bool on) {
    if (const TRACKENTRY *e = track_find(command))
        CheckMenuItem(e->popup, e->command, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

void set_text(int16_t command, const char *text) {
    if (const TRACKENTRY *e = track_find(command)) {
        // ModifyMenu sets the item's state along with its text, so the grey and check marks are
        // read first and passed back in. Without this a new text would enable and uncheck the
        // item.
        UINT state = GetMenuState(e->popup, e->command, MF_BYCOMMAND);
        ModifyMenu(e->popup, e->command, MF_BYCOMMAND | MF_STRING | (state & (MF_GRAYED | MF_CHECKED)),
                   e->command, text);
    }
}

// A sub-popup whose items are all grey is greyed itself.
void grey_empty_subpopups(HMENU popup) {
    int n = GetMenuItemCount(popup);
    for (int i = 0; i < n; i++) {
        HMENU sub = GetSubMenu(popup, i);
        if (!sub)
            continue;
        int m = GetMenuItemCount(sub), grey = 0;
        for (int j = 0; j < m; j++)
            if (GetMenuState(sub, static_cast<UINT>(j), MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED))
                grey++;
        // The sub-popup is greyed only when it has items and none is usable: 3 grey of 3 greys it,
        // 2 of 3 enables it. An empty sub-popup stays enabled. It has to run after the popup's
        // items got their states.
        EnableMenuItem(popup, static_cast<UINT>(i),
                       MF_BYPOSITION | (m > 0 && grey == m ? MF_GRAYED : MF_ENABLED));
    }
}

} // namespace

// Takes the keys that the idle timer pops outside text mode and cmd_fkey does not use. It starts
// as the logging function, and null is allowed: such keys are then dropped.
void (*app_view_key)(int16_t key, int16_t shift) = log_view_key;

void kbd_queue_reset(void) {
    g_read = g_write = 0;
}

void kbd_queue_push(int16_t key, int16_t shift) {
    int next = (g_write + 1) % KBD_RING_ENTRIES;
    if (next == g_read)
        return; // full: the key is dropped
    g_ring[g_write] = {key, shift};
    g_write = next;
}

int16_t kbd_queue_pending(void) {
    return g_read != g_write ? 1 : 0;
}

// Takes the oldest key and returns 1. On an empty ring it returns 0 and leaves both outputs
// untouched. Either pointer may be null; the key is consumed all the same.
int16_t kbd_queue_pop(int16_t *key, int16_t *shift) {
    if (g_read == g_write)
        return 0;
    if (key)
        *key = g_ring[g_read].key;
    if (shift)
        *shift = g_ring[g_read].shift;
    g_read = (g_read + 1) % KBD_RING_ENTRIES;
    return 1;
}

// Builds the command table afresh from the window's menu. It has to run again whenever a
// sub-menu's items are replaced, as fill_text and fill_table do, or the new commands would not be
// found.
int16_t cmd_track_init(HWND main_window) {
    // The old table goes first, so after a failure there is none at all: menu changes by command
    // then do nothing and ISMENUENABLED answers 0.
    cmd_track_free();
    HMENU menu = GetMenu(main_window);
    auto *table = new (std::nothrow) std::vector<TRACKENTRY>();
    if (!table) {
        app_message_box(app_string(4293, "Cannot allocate menu tracking table"), app_string(9000, "LM Alert"),
                        MB_OK | MB_ICONSTOP);
        return 0;
    }
    if (menu)
        count_items(menu, *table, 0);
    if (table->empty()) {
        delete table;
        app_message_box(app_string(4292, "Menu Init Error"), app_string(9000, "LM Alert"),
                        MB_OK | MB_ICONSTOP);
        return 0;
    }
    g_track = table;
    ed_menu_enable_hook = cmd_enable;
    return 1;
}

void cmd_track_free(void) {
    delete g_track;
    g_track = nullptr;
}

int16_t cmd_track_count(void) {
    return g_track ? static_cast<int16_t>(g_track->size()) : 0;
}

void cmd_enable(int16_t command, int16_t on) {
    // The state of 350 is kept even when the menu has no such item at the moment. While an
    // equation is edited the sub-menu holds 450 to 458 instead, and fill_text needs the state to
    // rebuild it.
    if (command == 350)
        g_special_enabled = on ? 1 : 0;
    if (const TRACKENTRY *e = track_find(command))
        EnableMenuItem(e->popup, e->command, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
}

// Answers 0 for a greyed item and also for one that is not in the table or no longer in its popup,
// so 0 does not prove that the command exists.
int16_t ISMENUENABLED(int16_t command) {
    const TRACKENTRY *e = track_find(command);
    if (!e)
        return 0;
    UINT state = GetMenuState(e->popup, e->command, MF_BYCOMMAND);
    return state != static_cast<UINT>(-1) && !(state & (MF_GRAYED | MF_DISABLED)) ? 1 : 0;
}

namespace {

// The equation items of the Insert Special Item menu while an equation is
// edited, when the string resources do not name them.
const char *const kEquationItems[] = {"&fraction [/]", "&over",      "s&quare root",
                                      "&superscript",  "s&ubscript", "&sum",
                                      "&integral",     "&matrix",    "center &pile"};
// The position gives the command and string number: entry 0 is 350 and entry 8 is 358. The
// equation items run from 450 to 458 in the same way, so neither list can be reordered alone.
const char *const kSpecialItems[] = {"&Box Char...",        "&Footnote...",     "&Index Entry...",
                                     "&Equation...",        "Fra&me Anchor...", "&Cross Reference...",
                                     "&Marker Name...",     "&Named Text...",   "&Table..."};
const char *const kCustomRules[] = {"Z_HIDDEN", "Z_SINGLE", "Z_DOUBLE", "Z_THICK"};

// Indexed by editing mode: frame, paragraph, text, graphic, table. The string resources follow the
// same order, from 4176 for these and from 4192 for the copy texts.
const char *const kCutTexts[5] = {"Cu&t Frame\tDel", "Cu&t Paragraph Tag\tDel", "Cu&t Text\tDel",
                                  "Cu&t Graphic\tDel", "Cu&t Row/Column...\tDel"};
const char *const kCopyTexts[5] = {"&Copy Frame\tShift+Del", "&Copy Paragraph Tag\tShift+Del",
                                   "&Copy Text\tShift+Del", "&Copy Graphic\tShift+Del",
                                   "&Copy Row/Column...\tShift+Del"};

// The editing tools of the tool window: the editing mode each selects, and
// the drawing tool (-1 none).
const int16_t kToolMode[10] = {3, 3, 1, 2, 4, 3, 3, 3, 3, 3};
// Read with the same index as kToolMode: tool 9 gives mode 3 and drawing tool 5, while tool 4
// gives mode 4 and leaves the drawing tool as it was.
const int16_t kToolDrawing[10] = {0, 255, -1, -1, -1, 3, 9, 11, 7, 5};

// Layout of the side bar and the button bar by editing mode: items 12 and
// 13 (the side-bar list and its add button), 17 and 18 (the graphics
// palette and its grid box), 26 (the status box); buttons 102 (table),
// 105 (text attributes) and 107 (graphics).
struct MODELAYOUT {
    int16_t shown[5];   // items 12, 13, 17, 18, 26
    int16_t buttons[3]; // buttons 102, 105, 107: 0 hidden, 1 shown and disabled, 3 shown and enabled
};
// The order must match the columns of MODELAYOUT::shown, and kLayoutButtons that of
// MODELAYOUT::buttons, because mode_set_tools pairs them by index.
const int16_t kLayoutItems[5] = {12, 13, 17, 18, 26};
const int16_t kLayoutButtons[3] = {102, 105, 107};
const MODELAYOUT kModeLayout[5] = {
    {{1, 0, 1, 0, 1}, {1, 1, 1}}, // frame
    {{1, 1, 0, 0, 1}, {1, 3, 1}}, // paragraph
    {{1, 1, 0, 0, 1}, {1, 3, 1}}, // text
    {{0, 0, 1, 1, 1}, {1, 0, 3}}, // graphic
    {{1, 1, 0, 0, 0}, {3, 1, 1}}, // table
};
// The items whose positions the main window keeps while it is rebuilt.
const int16_t kSavedItems[8] = {14, 15, 16, 25, 27, 28, 26, 30};
LMWLAYOUT g_saved_layout[8];
// Guards host_restore_layout against writing back zeroed records before anything was saved. It is
// not cleared on restoring, so one save can be restored several times.
int16_t g_layout_saved;

int16_t layout_get(int16_t item, LMWLAYOUT *out) {
    *out = LMWLAYOUT{};
    out->item = item;
    out->operation = LMW_LAYOUT_GET;
    return lmw_layout_item(out);
}

// Reads the item's whole record and writes it back with only the state changed, so its other
// values go back as they were read.
void layout_state(int16_t item, int16_t state) {
    LMWLAYOUT r;
    layout_get(item, &r);
    r.state = state;
    r.operation = LMW_LAYOUT_SET;
    lmw_layout_item(&r);
}

// Windows counts HideCaret calls, and each needs its own ShowCaret. The flag makes sure that
// repeated calls here hide the caret just once.
void hide_caret(void) {
    if (g_caret_visible && app_main_hwnd)
        HideCaret(app_main_hwnd);
    g_caret_visible = 0;
}

// Replaces the items of a sub-menu by the given texts, numbered from id.
void rebuild_submenu(HMENU sub, const char *const *texts, int count, int16_t first_id, bool enabled) {
    // Position 0 is deleted each time because the remaining items move up. AppendMenu copies the
    // strings, so the caller's texts need not outlive the call. The command table still lists the
    // old items until cmd_track_init runs.
    while (GetMenuItemCount(sub) > 0)
        DeleteMenu(sub, 0, MF_BYPOSITION);
    for (int i = 0; i < count; i++)
        AppendMenu(sub, MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED), static_cast<UINT_PTR>(first_id + i),
                   texts[i]);
}

void fill_edit(void) {
    // Zero means nothing to undo, a positive code an undo and a negative one a redo. The low 15
    // bits pick the name: 3 gives string 30513 with format 30538, and -32765 (0x8003) gives the
    // same name with the redo format 30539.
    int16_t code = undo_code;
    char text[128];
    if (code == 0) {
        set_text(43, "Un&do\tAlt+BkSpc");
    } else {
        char name[64];
        // The name is copied out before the format is fetched, since string resources come in one
        // shared buffer and the second call would overwrite the first.
        app_copy(name, sizeof name, app_string(30510u + static_cast<unsigned>(code & 0x7FFF), ""));
        const char *format =
            app_string(code < 0 ? 30539 : 30538, code < 0 ? "Re~do %s\tAlt+BkSpc" : "Un~do %s\tAlt+BkSpc");
        // The format may come from the resources, so its %s is replaced by hand and the string is
        // not given to snprintf as a format. Without a %s the text is shown as it stands.
        const char *at = strstr(format, "%s");
        if (at)
            snprintf(text, sizeof text, "%.*s%s%s", static_cast<int>(at - format), format, name, at + 2);
        else
            app_copy(text, sizeof text, format);
        lmw_menu_mnemonic(text);
        set_text(43, text);
    }
    cmd_enable(43, code != 0);
    // A mode outside 0 to 4 counts as frame mode, which keeps the indexes into the text tables and
    // the shift by mode below in range.
    int16_t mode = ed_mode >= 0 && ed_mode < 5 ? ed_mode : 0;
    set_text(45, app_string(4176u + static_cast<unsigned>(mode), kCutTexts[mode]));
    set_text(46, app_string(4192u + static_cast<unsigned>(mode), kCopyTexts[mode]));
    // Only the selection that belongs to the current mode counts. Frames still selected while text
    // is edited, for example, do not enable Cut and Copy.
    bool selected = (mode == EDITMODE_FRAME && sel_frame_count > 0) ||
                    (mode == EDITMODE_TEXT && ed_text_selected) ||
                    (mode == EDITMODE_GRAPHIC && gobj_selected_count > 0) ||
                    (mode == EDITMODE_PARAGRAPH && g_model.sel_paras != 0) ||
                    (mode == EDITMODE_TABLE && tbl_sel.table && tbl_sel.row1 != -1);
    cmd_enable(45, selected);
    cmd_enable(46, selected);
    // Paste names what the clipboard holds, in this order of preference.
    struct PASTE {
        const char *format; // a private format's name, or null
        UINT standard;      // else a standard format
        UINT standard2;
        uint8_t modes; // bit n: editing mode n
        const char *text;
    };
    static const PASTE kPaste[] = {
        {"LumatraTEXT_Format", 0, 0, 1u << 2, "&Paste Text\tIns"},
        {nullptr, CF_TEXT, 0, 1u << 2, "&Paste ASCII Text\tIns"},
        {"LumatraFRAM_Format", 0, 0, 1u << 0 | 1u << 3, "&Paste Frame\tIns"},
        {"LumatraGRAF_Format", 0, 0, 1u << 0 | 1u << 3, "&Paste Graphic\tIns"},
        {nullptr, CF_METAFILEPICT, 0, 1u << 0 | 1u << 3, "&Paste Metafile\tIns"},
        {nullptr, CF_BITMAP, CF_DIB, 1u << 0 | 1u << 3, "&Paste Bitmap\tIns"},
        {"LumatraTAGS_Format", 0, 0, 1u << 1, "&Paste Tag\tIns"},
        {"LumatraTABL_Format", 0, 0, 1u << 4, "&Paste Row/Column\tIns"},
    };
    // A waiting OLE object goes before every clipboard format, and the table is then not
    // consulted.
    if (ole_paste_object) {
        set_text(47, "&Paste Object\tIns");
        cmd_enable(47, mode == EDITMODE_FRAME || mode == EDITMODE_GRAPHIC);
        return;
    }
    for (const PASTE &p : kPaste) {
        // RegisterClipboardFormat returns the same number for a name already registered, so asking
        // on every opening of the menu adds nothing new.
        bool held = p.format ? IsClipboardFormatAvailable(RegisterClipboardFormat(p.format))
                             : (IsClipboardFormatAvailable(p.standard) ||
                                (p.standard2 && IsClipboardFormatAvailable(p.standard2)));
        // The first format held ends the search even when the mode cannot take it. With plain text
        // on the clipboard in frame mode, bits 1 << 2 shifted by 0 give 0: the item reads Paste
        // ASCII Text but is grey, even if a bitmap is held as well.
        if (held) {
            set_text(47, p.text);
            cmd_enable(47, (p.modes >> mode) & 1);
            return;
        }
    }
    set_text(47, "Nothing to &Paste");
    cmd_enable(47, 0);
}

void fill_view(void) {
    // The same settings word that view_options_command writes back, so an option changed there
    // shows its new check mark the next time the menu opens.
    uint16_t view = inf_word(2);
    int16_t zoom = static_cast<int16_t>(inf_word(2042));
    bool facing = inf_word(8) != 0;
    // The picture switch names the current picture frame, or all pictures.
    int shows = 0, hidden = 0;
    frame_picture_state(&shows, &hidden);
    g_picture_state = static_cast<int16_t>(hidden ? (shows ? 2 : 1) : 0);
    set_text(67, shows ? app_string(4246, "S&how This Picture") : app_string(4245, "S&how All Pictures"));
    check(67, g_picture_state != 0);
    // Facing pages exclude the four zoom marks. Otherwise the stored zoom has to match exactly:
    // 150 with presets 100 and 200 leaves all of them unchecked.
    check(62, facing);
    check(63, !facing && zoom == -2);
    check(64, !facing && zoom == view_zoom_normal);
    check(65, !facing && zoom == view_zoom_enlarged);
    check(66, !facing && zoom == -1);
    check(69, view & 0x0001);
    check(70, view & 0x0008);
    check(71, view & 0x0004);
    check(72, view & 0x0800);
    check(74, view & 0x0010);
    check(75, view & 0x0020);
    bool bar = lmw_tool_window_shown(3) == 1;
    check(76, bar);
    // Pairs of command and tool window. The numbers do not run in parallel: 78 belongs to window 2
    // and 79 to window 1. While window 3 is shown these three items are greyed but keep their
    // check marks.
    static const int16_t kToolItems[3][2] = {{77, 0}, {79, 1}, {78, 2}};
    for (const auto &t : kToolItems) {
        check(t[0], lmw_tool_window_shown(t[1]) == 1);
        cmd_enable(t[0], !bar);
    }
}

void fill_chapter(void) {
    // Without a current page both marks are cleared instead of keeping those of an earlier page.
    const PAGEREC *page = cur_page ? page_host(cur_page) : nullptr;
    uint16_t repeat = page ? page->repeat : 0;
    check(85, repeat & 1);
    check(86, repeat & 2);
}

// The run-around add-on puts its entry into the Frame menu; it is looked
// for only in the program directory.
void fill_frame(HMENU popup) {
    char path[DOS_MAXPATH];
    // The full path makes LoadLibrary take this very file and not search elsewhere. The attribute
    // query after it ends quietly when the file is not there, leaving the menu unchanged.
    app_join(path, sizeof path, app_prog_dir, "WRAPDLL.DLL");
    uint8_t attributes = 0;
    if (dos_get_attributes(path, &attributes) != 0)
        return;
    HINSTANCE lib = LoadLibrary(path);
    // LoadLibrary reports failure by a value below HINSTANCE_ERROR, not only by null, so a plain
    // null test would not be enough.
    if (lib < HINSTANCE_ERROR)
        return;
    typedef void (*ITWIMPROC)(HMENU popup, HWND main_window);
    if (ITWIMPROC itwim = reinterpret_cast<ITWIMPROC>(GetProcAddress(lib, "ITWIM")))
        itwim(popup, app_main_hwnd);
    // The library is loaded, called and released on every opening of the menu, so the ITWIM
    // pointer must not be kept beyond this block.
    FreeLibrary(lib);
}

void fill_text(HMENU popup) {
    HMENU sub = GetSubMenu(popup, 0);
    if (sub) {
        // The texts are copied: string resources come in one shared buffer.
        char items[9][64];
        const char *texts[9];
        unsigned first = ed_equation_editing ? 450u : 350u;
        const char *const *fallback = ed_equation_editing ? kEquationItems : kSpecialItems;
        for (int i = 0; i < 9; i++) {
            app_copy(items[i], sizeof items[i], app_string(first + static_cast<unsigned>(i), fallback[i]));
            texts[i] = items[i];
        }
        rebuild_submenu(sub, texts, 9, static_cast<int16_t>(first), g_special_enabled != 0);
        // The item numbers may just have changed between 350 and 450 onwards, so the table is
        // rebuilt before anything looks up a command again.
        cmd_track_init(app_main_hwnd);
    }
    set_text(133, ed_equation_editing ? app_string(501, "Exit Equation E&diting Ctrl+D")
                                      : app_string(500, "E&dit Special Item... Ctrl+D"));
}

void fill_graphic(void) {
    // The text names what the command will do, the opposite of the present state: a graphic on all
    // pages is offered for this page only.
    set_text(151, gobj_on_all_pages ? app_string(4248, "Show on This &Page")
                                    : app_string(4247, "Show on All &Pages"));
    cmd_enable(151, gobj_frame_present != 0);
}

// The Custom Rules menu: the four built-in rules, then every table-rule
// tag of the style sheet not yet listed.
void fill_table(HMENU popup) {
    HMENU sub = GetSubMenu(popup, 8);
    // Outside table editing the sub-menu keeps the items of its last filling.
    if (!sub || ed_mode != EDITMODE_TABLE)
        return;
    std::vector<std::string> names;
    for (unsigned i = 0; i < 4; i++)
        names.emplace_back(app_string(200u + i, kCustomRules[i]));
    for (int16_t n = 0; names.size() < CUSTOM_RULES_MAX; n++) {
        const char *name = tbl_rule_tag_name(n);
        if (!name)
            break;
        // Names are cut to 16 characters, which fits the 17 bytes that cmd_menu_text reads back.
        // The comparison below uses the cut name, so two tags alike in their first 16 characters
        // appear once.
        std::string item(name, strnlen(name, 16));
        bool listed = false;
        for (const std::string &k : names)
            listed = listed || k == item;
        if (!listed && !item.empty())
            names.push_back(item);
    }
    // The pointers are collected only after the list is complete, since a growing vector moves its
    // strings and would leave earlier pointers dangling.
    std::vector<const char *> texts;
    for (const std::string &k : names)
        texts.push_back(k.c_str());
    rebuild_submenu(sub, texts.data(), static_cast<int>(texts.size()), 200, true);
    cmd_track_init(app_main_hwnd);
}

} // namespace

// Defaults of the two zoom presets. Messages 2026 and 2027 replace them, 2028 hands them to the
// scale bar, and fill_view compares the stored zoom with them.
int16_t view_zoom_normal = 100, view_zoom_enlarged = 200;
// When nonzero, WM_PAINT keeps a copy of app_text_buffer and puts it back after drawing.
int16_t app_text_buffer_guard;
int16_t app_redraw_rect[4];
void (*app_view_paint)(int16_t kind, const int16_t rect[4]);
int16_t eqn_changed;

// A positive command is posted as a menu command and 0 repeats the last one. From -256 to -247 it
// selects a tool, the command plus 256, so -253 is tool 3. With -1, cmd_fkey reports the key as
// unused.
FKEYENTRY cmd_fkey_table[FKEY_ENTRIES] = {
    // F1..F13 (key code: scan code, then the key's number 1..13).
    {0x3B01, 550},  // F1: help index
    {0x3C02, 0},    // F2: the last command again
    {0x3D03, 58},   // F3: search and replace
    {0x3E04, 90},   // F4: go to page
    {0x3F05, -256}, // F5: tool 0, graphics selection
    {0x4006, -255}, // F6: tool 1, frame selection
    {0x4107, -254}, // F7: tool 2, paragraph tagging
    {0x4208, -253}, // F8: tool 3, text editing
    {0x4309, -252}, // F9: tool 4, table editing
    {0x440A, -1},   // F10: nothing (the menu bar's key)
    {0x570B, 63},   // F11: reduced view
    {0x580C, 64},   // F12: normal view
    {0x640D, -1},   // F13: nothing
    // Shift with F1..F13 (the number 14..26).
    {0x3B0E, -251}, // Shift+F1: tool 5, box text
    {0x3C0F, -250}, // Shift+F2: tool 6, rectangle
    {0x3D10, -249}, // Shift+F3: tool 7, rounded rectangle
    {0x3E11, -248}, // Shift+F4: tool 8, ellipse
    {0x3F12, -247}, // Shift+F5: tool 9, line
    {0x4013, 57},   // Shift+F6: spell check
    {0x4114, 27},   // Shift+F7: save
    {0x4215, 65},   // Shift+F8: enlarged view
    {0x4316, 66},   // Shift+F9: window width
    {0x4417, -1},   // Shift+F10: nothing
    {0x5718, -1},   // Shift+F11: nothing
    {0x5819, -1},   // Shift+F12: nothing
    {0x641A, -1},   // Shift+F13: nothing
};

// The index is the popup's position in the main menu. Positions without a case of their own, such
// as 0 and 5, still get their sub-popups greyed or enabled.
int16_t cmd_popup_fill(HMENU popup, int16_t index) {
    switch (index) {
    case 1:
        fill_edit();
        break;
    case 2:
        fill_view();
        break;
    case 3:
        fill_chapter();
        break;
    case 4:
        fill_frame(popup);
        break;
    case 6:
        fill_text(popup);
        break;
    case 7:
        fill_graphic();
        break;
    case 8:
        fill_table(popup);
        break;
    default:
        break;
    }
    grey_empty_subpopups(popup);
    return 1;
}

// Reads back an item that fill_table put into the Custom Rules menu. The buffer needs 17 bytes; it
// becomes an empty string when the menu or the item is not found.
void cmd_menu_text(int16_t command, char *buffer) {
    if (!buffer)
        return;
    buffer[0] = 0;
    HMENU menu = app_main_hwnd ? GetMenu(app_main_hwnd) : nullptr;
    HMENU table = menu ? GetSubMenu(menu, 8) : nullptr;
    HMENU sub = table ? GetSubMenu(table, 8) : nullptr;
    if (sub && GetMenuString(sub, static_cast<UINT>(command), buffer, 17, MF_BYCOMMAND) <= 0)
        buffer[0] = 0;
}

void cmd_popup_context(LPARAM lparam) {
    HMENU menu = app_main_hwnd ? GetMenu(app_main_hwnd) : nullptr;
    if (!menu)
        return;
    int index;
    switch (ed_mode) {
    case EDITMODE_PARAGRAPH:
        index = 5;
        break;
    case EDITMODE_TEXT:
        index = ed_text_selected ? 6 : 5;
        break;
    case EDITMODE_GRAPHIC:
        index = gobj_selected_count > 0 ? 7 : 4;
        break;
    case EDITMODE_FRAME:
        index = 4;
        break;
    case EDITMODE_TABLE:
        index = 8;
        break;
    default:
        return;
    }
    HMENU popup = GetSubMenu(menu, index);
    if (!popup)
        return;
    // The casts keep the sign of each half: 0xFFF6 becomes -10, as can happen left of or above the
    // client area, and not 65526.
    POINT pt = {static_cast<int16_t>(LOWORD(lparam)), static_cast<int16_t>(HIWORD(lparam))};
    ClientToScreen(app_main_hwnd, &pt);
    app_log("context popup %d", index);
    TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, pt.x, pt.y, 0, app_main_hwnd, nullptr);
}

// Returns 1 when the key was used. With 0 the idle timer passes the key on to app_view_key, which
// is also what happens to keys marked -1 and to F2 before any command was given.
int16_t cmd_fkey(int16_t key) {
    int low = key & 0xFF;
    if (low < 1 || low > FKEY_ENTRIES)
        return 0;
    for (const FKEYENTRY &e : cmd_fkey_table) {
        if (e.key != key)
            continue;
        if (e.command >= 0) {
            int16_t command = e.command ? e.command : app_last_command;
            if (command <= 0 || !app_main_hwnd)
                return 0;
            // Posted and not called directly, so the command runs from the message loop once the
            // timer has finished emptying the key ring.
            PostMessage(app_main_hwnd, WM_COMMAND, static_cast<WPARAM>(command), 0);
            return 1;
        }
        if (e.command >= -256 && e.command <= -247) {
            int16_t tool = static_cast<int16_t>(e.command + 256);
            lmw_set_cursor(tool);
            mode_select_tool(tool);
            return 1;
        }
        return 0;
    }
    return 0;
}

void mode_select_tool(int16_t tool) {
    if (tool < 0 || tool > 9)
        return;
    hide_caret();
    // The wanted mode must be in place before cmd_mode_restore is called. It is the same field
    // that drag_mode_request fills when dragging asks for a mode.
    cmd_req.pending_mode = kToolMode[tool];
    cmd_mode_restore();
    ruler_load(0);
    if (kToolDrawing[tool] >= 0)
        gobj_set_tool(kToolDrawing[tool]);
    cmd_req.menus_enable = 1;
    if (lmw_tool_window_shown(3))
        lmw_button_bar_tool(tool);
    mouse_form_for_mode();
    mode_refresh_tools();
    if (tool == 1 && sel_frame_count > 0) {
        sel_remove(1, 0, EDITMODE_FRAME, &g_model.sel_frames);
        cmd_update_menus();
        cmd_req.menus_enable = 0;
    }
    if (tool >= 5 && gobj_frame_present && gobj_select_frame()) {
        cmd_enable(158, 1);
        cmd_enable(159, 1);
    }
    // A tool chosen outside a command: the marked enabling is done now.
    if (cmd_req.menus_enable) {
        cmd_update_menus();
        cmd_req.menus_enable = 0;
    }
    lmw_tools_update();
}

// Returns 0 when the message is dealt with, which includes being dropped while busy, and 1 when
// the caller should pass it to the default handling.
int16_t cmd_tool_command(int16_t id, LPARAM lparam) {
    if (app_busy == 1)
        return 0;
    int16_t kind = static_cast<int16_t>(HIWORD(lparam));
    bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    switch (id) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
        if (ed_equation_editing) {
            // Only the text tool works while an equation is edited.
            lmw_set_cursor(3);
            mode_select_tool(3);
            lmw_button_bar_tool(11);
        } else {
            lmw_toolbox_select(id);
            mode_select_tool(id);
        }
        return 0;
    case 998:
        if (kind == 3)
            ruler_store_vertical();
        return 0;
    case 999:
        if (kind == 0)
            ruler_store_indents();
        else if (kind == 1)
            ruler_store_tabs();
        else if (kind == 2 && app_main_hwnd)
            PostMessage(app_main_hwnd, WM_COMMAND, 117, 0);
        return 0;
    case 0x4000:
        // There is no upper limit here: the next page, or 9999 with Ctrl, goes to view_goto_page
        // as it is. The opposite direction below stops at page 0.
        view_goto_page(ctrl ? 9999 : static_cast<int16_t>(app_current_page + 1));
        ruler_load(0);
        return 0;
    case 0x4001:
        if (app_current_page > 0) {
            view_goto_page(ctrl ? 0 : static_cast<int16_t>(app_current_page - 1));
            ruler_load(0);
        }
        return 0;
    // The id is a signed 16-bit value, so 0x8001 arrives as -32767. The label needs the same cast,
    // or it would never match.
    case static_cast<int16_t>(0x8001):
    case static_cast<int16_t>(0x8002):
        app_list_window_choice(static_cast<uint16_t>(id), lparam);
        return 0;
    case static_cast<int16_t>(0x8003):
        if (ftag_list_choice(static_cast<int16_t>(LOWORD(lparam))))
            sel_refresh_after_command(1, app_current_page);
        lmw_tools_update();
        return 0;
    default:
        return 1;
    }
}

void mode_set_tools(int16_t mode) {
    if (mode < 0 || mode > 4)
        return;
    // In graphic mode (3), for example, items 12 and 13 are hidden and 17, 18 and 26 shown; button
    // 102 is shown disabled, 105 hidden and 107 enabled.
    const MODELAYOUT &l = kModeLayout[mode];
    for (int i = 0; i < 5; i++)
        layout_state(kLayoutItems[i],
                     static_cast<int16_t>(l.shown[i] ? LMW_ITEM_SHOWN | LMW_ITEM_ENABLED : 0));
    for (int i = 0; i < 3; i++)
        layout_state(kLayoutButtons[i], l.buttons[i]);
}

void host_save_layout(HWND window) {
    (void)window;
    for (int i = 0; i < 8; i++)
        layout_get(kSavedItems[i], &g_saved_layout[i]);
    g_layout_saved = 1;
}

void host_restore_layout(void) {
    if (!g_layout_saved)
        return;
    for (LMWLAYOUT &r : g_saved_layout) {
        // A copy is changed to the set operation, so the saved record stays as it was read.
        LMWLAYOUT copy = r;
        copy.operation = LMW_LAYOUT_SET;
        lmw_layout_item(&copy);
    }
}

// With flag 0 the states of items 23 and 19 are read into buffer[0] and buffer[1]; otherwise they
// are written from there. The buffer must hold two records. The result is 1 only if both calls
// answer with bit 0 set.
int16_t host_sidebar_state(LMWLAYOUT *buffer, int16_t flag) {
    if (!buffer)
        return 0;
    static const int16_t kItems[2] = {23, 19};
    int16_t known = 1;
    for (int i = 0; i < 2; i++) {
        if (flag == 0) {
            known = static_cast<int16_t>(known & layout_get(kItems[i], &buffer[i]));
        } else {
            LMWLAYOUT r = buffer[i];
            r.item = kItems[i];
            r.operation = LMW_LAYOUT_SET;
            known = static_cast<int16_t>(known & lmw_layout_item(&r));
        }
    }
    return known;
}

LRESULT APPPROC(HWND window, UINT message, WPARAM word, LPARAM lparam) {
    if (message == SEP_MSG_PLACE_FILE)
        sep_place_file();
    else if (message == SEP_MSG_NOTIFY)
        sep_notify(1, 0);
    else if (message == WM_INITMENUPOPUP && HIWORD(lparam) == 0)
        ole_init_menu();
    else if (message == WM_LBUTTONDBLCLK && app_busy != 1)
        ole_open_object();
    // The steps above do not consume the message. Separations, when loaded, see it next, and an
    // answer of -1 means they left it to app_main_message.
    if (sep_is_loaded()) {
        LRESULT answer = sep_forward_message(window, message, word, lparam);
        if (answer != -1)
            return answer;
    }
    return app_main_message(window, message, word, lparam);
}

LRESULT app_main_message(HWND window, UINT message, WPARAM word, LPARAM lparam) {
    switch (message) {
    case WM_SIZE: {
        int16_t w = 0, h = 0;
        if (window == app_main_hwnd && lmw_main_size(window, word, lparam, &w, &h)) {
            // The page view lays its work area out over the new client area.
            mouse_set_work_area(0, 0, w, h);
            app_view_resize(w, h);
            cmd_after();
        }
        return 0;
    }
    case WM_PAINT:
        if (!app_main_hwnd || IsIconic(app_main_hwnd))
            return lmw_default_message(window, message, word, lparam);
        if (window == app_main_hwnd) {
            if (app_busy == 1)
                return lmw_default_message(window, message, word, lparam);
            // Raised before drawing so that a message handled meanwhile cannot start a command or
            // a second painting. A return added before the flag is cleared would leave the program
            // refusing commands and presses.
            app_busy = 1;
            lmw_main_paint_begins();
            PAINTSTRUCT ps;
            BeginPaint(window, &ps);
            // Drawing may use the shared text buffer: what it holds is kept
            // aside meanwhile.
            HGLOBAL saved = nullptr;
            // If the memory cannot be had, the window is painted all the same, only without the
            // buffer being kept.
            if (app_text_buffer_guard &&
                (saved = GlobalAlloc(GMEM_MOVEABLE, sizeof app_text_buffer)) != nullptr) {
                memcpy(GlobalLock(saved), app_text_buffer, sizeof app_text_buffer);
                GlobalUnlock(saved);
            }
            app_redraw_rect[0] = static_cast<int16_t>(ps.rcPaint.left);
            app_redraw_rect[1] = static_cast<int16_t>(ps.rcPaint.top);
            // The rectangle goes on as left, top, width and height, each size being the difference
            // plus one: 10 to 50 gives 41.
            app_redraw_rect[2] = static_cast<int16_t>(ps.rcPaint.right - ps.rcPaint.left + 1);
            app_redraw_rect[3] = static_cast<int16_t>(ps.rcPaint.bottom - ps.rcPaint.top + 1);
            if (app_view_paint)
                app_view_paint(1, app_redraw_rect);
            app_sidebar_paint();
            EndPaint(window, &ps);
            if (saved) {
                memcpy(app_text_buffer, GlobalLock(saved), sizeof app_text_buffer);
                GlobalUnlock(saved);
                GlobalFree(saved);
            }
            app_busy = 0;
            return 0;
        }
        if (lmw_paint_own_window(window))
            return 0;
        return lmw_default_message(window, message, word, lparam);
    case WM_CTLCOLOR:
        return BevelCtlColor(window, word, lparam, 1);
    case WM_WININICHANGE:
        if (lparam && strcasecmp(reinterpret_cast<const char *>(lparam), "devices") == 0)
            app_log("printer list changed: the printer information is read again when next needed");
        return 0;
    case WM_KEYDOWN: {
        if (app_long_op)
            return 0;
        int16_t key = lmw_key_from_keydown(word, lparam);
        int16_t shift = lmw_shift_state();
        // A key that translates to 0 is not queued. The others wait in the ring until the idle
        // timer or text editing takes them, so nothing is edited inside this message.
        if (key)
            kbd_queue_push(key, shift);
        return 0;
    }
    case WM_CHAR: {
        int16_t key = lmw_key_from_char(word, lparam);
        int16_t shift = lmw_shift_state();
        if (app_long_op) {
            if (key == 283)
                app_abort_request = 1;
            return 0;
        }
        if (key)
            kbd_queue_push(key, shift);
        return 0;
    }
    case WM_COMMAND: {
        if (app_busy == 1)
            return 0;
        int16_t id = static_cast<int16_t>(LOWORD(word));
        // Menu choices and posted commands come with a zero lparam. Anything else, such as a tool
        // window's message, goes to cmd_tool_command.
        if (lparam == 0 && id >= 0 && id < 1000) {
            if (id < 10)
                return 0;
            cmd_before();
            if (id < 550 || id > 555)
                app_last_command = id;
            if (cmd_dispatch(id) == 1) {
                // The idle timer is stopped before leaving, so it cannot fire while the program
                // shuts down. On this path cmd_after is not called.
                KillTimer(app_main_hwnd, 1);
                app_exit(3);
            } else {
                cmd_after();
            }
            return 0;
        }
        if (cmd_tool_command(id, lparam))
            return lmw_default_message(window, message, word, lparam);
        return 0;
    }
    case WM_HSCROLL:
    case WM_VSCROLL: {
        bool horizontal = message == WM_HSCROLL;
        switch (word) {
        case SB_LINEUP:
        case SB_LINEDOWN:
        case SB_PAGEUP:
        case SB_PAGEDOWN: {
            // Indexed by the scroll code, line up, line down, page up, page down being 0 to 3: a
            // vertical line down gives 3, a horizontal page up 0 + 4 = 4. Thumb tracking goes to
            // the default, so the view moves only when the thumb is released.
            static const int16_t kArrow[4] = {2, 3, 0, 1};
            ed_scroll_command(24, static_cast<int16_t>(kArrow[word] + (horizontal ? 4 : 0)));
            break;
        }
        case SB_THUMBPOSITION:
            ed_scroll_command(horizontal ? 25 : 26, static_cast<int16_t>(LOWORD(lparam)));
            break;
        default:
            return DefWindowProc(window, message, word, lparam);
        }
        ruler_scroll(static_cast<int16_t>(message));
        return 0;
    }
    case WM_INITMENUPOPUP: {
        if (HIWORD(lparam) != 0)
            return 0; // the system menu
        // Only the main menu's own popups are filled; their sub-menus were
        // filled with them. A popup tracked by itself comes without its
        // position, so the position is found from the handle.
        int index = popup_position(reinterpret_cast<HMENU>(word));
        if (index >= 0)
            cmd_popup_fill(reinterpret_cast<HMENU>(word), static_cast<int16_t>(index));
        return 0;
    }
    case WM_MOUSEMOVE: {
        g_mouse_event = 1;
        int16_t x, y, flag = 0;
        lmw_mouse_move(window, lparam, &x, &y, &flag);
        if (flag == 0)
            mouse_drag_cursor();
        return 0;
    }
    case WM_LBUTTONDOWN: {
        if (app_busy == 1)
            return 1;
        g_mouse_event = 1;
        g_shift = lmw_shift_state();
        hide_caret();
        int16_t x, y, flag;
        lmw_mouse_down(window, lparam, &x, &y, &flag);
        if (window == app_main_hwnd) {
            // The idle timer hands out keys only while the main window has the focus, so a click
            // in the page must bring it back from the tool windows.
            SetFocus(window);
            // A press beside the page of a spread only turns to the other page.
            if (!app_view_press(x, y))
                ed_click_frame();
            lmw_tools_update();
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        if (app_starting || app_busy == 1)
            return 0;
        g_mouse_event = 1;
        g_shift = lmw_shift_state();
        int16_t x, y, flag;
        lmw_mouse_up(window, lparam, &x, &y, &flag);
        return 0;
    }
    case WM_LBUTTONDBLCLK: {
        if (app_busy == 1)
            return 1;
        g_mouse_event = 1;
        int16_t x, y, flag;
        lmw_mouse_double(window, lparam, &x, &y, &flag);
        // Windows sends this message in place of the second button press, so that press has to be
        // handled as a click here.
        ed_click_frame();
        return 0;
    }
    case WM_RBUTTONUP: {
        int16_t buttons = 0;
        lmw_mouse_state(nullptr, nullptr, &buttons, nullptr);
        if (!buttons && app_busy != 1)
            cmd_popup_context(lparam);
        return 0;
    }
    case 2025: // the scale bar's zoom
        view_set_zoom(static_cast<int16_t>(word));
        cmd_after();
        // A new zoom changes both directions without any scroll message being sent, so both rulers
        // are told here. The answer is the zoom now stored, not the one asked for.
        ruler_scroll(WM_HSCROLL);
        ruler_scroll(WM_VSCROLL);
        return static_cast<int16_t>(inf_word(2042));
    case 2026:
        view_zoom_normal = static_cast<int16_t>(word);
        return 1;
    case 2027:
        view_zoom_enlarged = static_cast<int16_t>(word);
        return 1;
    case 2028:
        // The scale bar takes the two presets.
        ScaleBarSetPresets(view_zoom_normal, view_zoom_enlarged);
        app_log("scale bar presets %d %d", view_zoom_normal, view_zoom_enlarged);
        return 1;
    default:
        return lmw_default_message(window, message, word, lparam);
    }
}

void app_idle_timer(HWND window, UINT, UINT, DWORD) {
    if (app_busy == 1)
        return;
    ent_idle();
    // The timer is stopped during the work and set again at the end, so slow key handling cannot
    // be entered a second time. The early return for a busy program comes before this and leaves
    // the timer running to try again.
    KillTimer(window, 1);
    if (GetFocus() == app_main_hwnd && kbd_queue_pending() && ed_mode == EDITMODE_TEXT) {
        ed_key(); // text mode takes its keys from the ring itself
    } else if (GetFocus() == app_main_hwnd && kbd_queue_pending()) {
        int16_t key, shift;
        // Empties the whole ring in one run. Commands from function keys are only posted, so a
        // letter typed right after F3 reaches the view before command 58 runs; tool keys act at
        // once.
        while (kbd_queue_pop(&key, &shift)) {
            if (cmd_fkey(key))
                continue;
            if (app_view_key)
                app_view_key(key, shift);
        }
    } else {
        g_caret_ticks = static_cast<int16_t>((g_caret_ticks + 1) & 3);
    }
    if (app_main_hwnd && window == app_main_hwnd)
        SetTimer(window, 1, 100, app_idle_timer);
}

void EQNTIMER(HWND window, UINT, UINT id, DWORD) {
    KillTimer(window, id);
    if (!ed_equation_editing)
        return; // equation editing has ended: the timer stays off
    // While the program is busy the change stays marked, and the next run, 2.5 seconds later,
    // tries again.
    if ((eqn_changed || eqn_changes) && app_busy != 1) {
        spec_eqn_store();
        // The page of the equation is formatted again by the page view.
        cmd_req.full_redraw = 1;
        eqn_changed = 0;
    }
    SetTimer(window, id, 2500, EQNTIMER);
}

} // extern "C"
