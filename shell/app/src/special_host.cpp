// Special items and equation editing in the program: the Insert and Edit
// Special Item commands, the dialogs of other parts they open, and what
// equation editing changes of the main window (its timer, its menus and
// the view) while an equation is edited.
#include "app_internal.h"
#include "entity.h"

#include <cstring>

#include "compose/driver.h"
#include "docfiles/dfhost.h"
#include "edit/edit.h"
#include "edit/eqnedit.h"
#include "edit/propforms.h"
#include "edit/props.h"
#include "edit/proptable.h"
#include "edit/special.h"
#include "edit/textedit.h"
#include "edit/undo.h"
#include "hdr/reanchor.h"
#include "lmwin/app.h"
#include "lmwin/ui.h"
#include "lmwinlib/input.h"
#include "lmwinlib/lmwinlib.h"
#include "model/mdlhost.h"
#include "model/page.h"
#include "render/ruledlg.h"
#include "render/view.h"
#include "shell/lmmsg.h"
#include "win/windows.h"

// After the editing headers, whose message names it shares.
#include "docfiles/chpdoc.h"

namespace {

// The window title while an equation is edited.
const int16_t SPEC_MSG_EQN_TITLE = 135;

// The text-mode commands, greyed while an equation is edited but for
// Insert and Edit Special Item.
const int16_t kTextCommands[] = {132, 350, 133, 135, 136, 137, 138, 139, 140, 141,
                                 142, 143, 144, 147, 148, 149, 145, 184, 185, 0};
// The commands that must not run while an equation is edited.
const int16_t kExcluded[] = {24, 25, 27, 28, 29, 31, 32, 33, 39,  38, 41, 81, 82, 51, 126, 52,
                             84, 85, 86, 87, 89, 90, 36, 92, 127, 55, 53, 35, 57, 58, 0};
const int16_t kSpecial[] = {350, 133, 0};

// The view as it was before editing.
struct SAVEDVIEW {
    int16_t zoom;
    uint8_t two_pages;
    int16_t origin_x, origin_y;
    int16_t sidebar_hidden;
};
SAVEDVIEW g_saved;

void timer(int on) {
    if (!app_main_hwnd)
        return;
    if (on)
        SetTimer(app_main_hwnd, EQN_TIMER_ID, 2500, EQNTIMER);
    else
        KillTimer(app_main_hwnd, EQN_TIMER_ID);
}

void menus(int editing) {
    ed_menu_enable_words(kTextCommands, editing ? 0 : 1);
    ed_menu_enable_words(kExcluded, editing ? 0 : 1);
    if (editing)
        ed_menu_enable_words(kSpecial, 1);
}

void view_enter(void) {
    g_saved = SAVEDVIEW{g_view.zoom, g_view.two_pages, g_view.origin_x, g_view.origin_y, app_sidebar_hidden};
    g_view.origin_x = g_view.origin_y = 0;
    app_sidebar_hidden = 1;
    cmd_req.tools_refresh = 1;
    cmd_req.full_redraw = 1;
}

void view_leave(void) {
    app_sidebar_hidden = g_saved.sidebar_hidden;
    g_view.origin_x = g_saved.origin_x;
    g_view.origin_y = g_saved.origin_y;
    // The rulers come back as the settings word has them.
    lmw_rulers_show(static_cast<int16_t>(inf_word(2) & 0x0001));
    view_set_zoom(g_saved.zoom);
    g_view.two_pages = g_saved.two_pages;
    cmd_req.tools_refresh = 1;
    cmd_req.full_redraw = 1;
}

// The Insert Special Item submenu: the fields of message 1147, or of 1149
// (the equation snippets) while an equation is edited; Edit Special Item
// becomes Exit Equation Editing then.
void menu_build(void) {
    if (!app_main_menu)
        return;
    const char *m = msg_text(ed_equation_editing ? SPEC_MSG_EQN_MENU : SPEC_MSG_MENU);
    for (int i = 0; m && *m && i < 9; i++) {
        char text[64];
        size_t n = 0;
        for (; m[n] && m[n] != '|' && n + 1 < sizeof text; n++)
            text[n] = m[n];
        text[n] = 0;
        ModifyMenu(app_main_menu, static_cast<UINT>(350 + i), MF_BYCOMMAND | MF_STRING,
                   static_cast<UINT_PTR>(350 + i), text);
        m = std::strchr(m, '|');
        m = m ? m + 1 : nullptr;
    }
    const char *edit = app_string(ed_equation_editing ? 501 : 500, "E&dit Special Item... Ctrl+D");
    ModifyMenu(app_main_menu, 133, MF_BYCOMMAND | MF_STRING, 133, edit);
}

// The window's title: the first field of message 135 while an equation is
// edited, else the chapter's and the style sheet's names.
void title(void) {
    if (!ed_equation_editing) {
        chp_set_title();
        return;
    }
    char text[80];
    const char *m = msg_text(SPEC_MSG_EQN_TITLE);
    size_t n = 0;
    for (; m && m[n] && m[n] != '|' && n + 1 < sizeof text; n++)
        text[n] = m[n];
    text[n] = 0;
    if (chp_doc_host.set_title)
        chp_doc_host.set_title(text);
}

void state_changed(void) {
    side_equation_menu_texts();
    menu_build();
    title();
    cmd_req.menus_enable = 1;
    cmd_req.full_redraw = 1;
}

// The table choices of the special items: the settings of the table at
// the cursor (0), a new table (1) or its column widths (2); the page is
// composed again after a change.
int16_t table_dialog(int16_t kind) {
    prop_help_hold = help_hook_hold;
    prop_req = PROPREQ{};
    const int16_t answer = kind == 2 ? prop_column_widths() : prop_table(kind == 1 ? 1 : 0);
    if (!answer)
        return 0;
    if (prop_req.chapter_changed)
        df_chapter_changed = 1;
    cmd_req.reformat_kind = 2;
    cmd_req.reformat_frame = 0;
    cmd_req.menus_enable = 1;
    return answer;
}

// An entity reference at the cursor is edited through the entity
// interface's Edit Reference (command 184) while it is loaded.
int16_t entity_edit(void) {
    if (!ent_active())
        return 0;
    ent_command(184);
    return 1;
}

void preview_changed(NEARPTR frame) {
    app_log("equation preview rebuilt");
    ed_retypeset_lines(frame, 1);
}

} // namespace

void app_spec_init(void) {
    // A tag assignment keeps the paragraphs' tags for undo.
    MDLHOST h = *mdl_host();
    h.undo_snapshot = undo_para_tags_snapshot;
    mdl_set_host(&h);
    // The ruling-line dialog keeps the tag or frame it changes for undo.
    rule_undo_hook = undo_rule_save;
    spec_host.xref_dialog = gen_xref_dialog;
    spec_host.table_dialog = table_dialog;
    spec_host.entity_edit = entity_edit;
    spec_host.clipboard_mode = lmw_button_bar_tool;
    // Re-Anchor Frames asks to edit an anchor that no frame carries.
    anchor_host.edit_anchor = [](MEMHANDLE block, uint16_t offset) {
        return static_cast<int>(spec_anchor_edit_at(block, offset));
    };
    eqn_host.timer = timer;
    eqn_host.menus = menus;
    eqn_host.view_enter = view_enter;
    eqn_host.view_leave = view_leave;
    eqn_host.state_changed = state_changed;
    eqn_host.preview_changed = preview_changed;
    menu_build();
}

// Insert Special Item (choice 1..9) and Edit Special Item (SPEC_EDIT): an
// item written or equation editing begun or ended formats the page again.
void app_spec_command(int16_t choice) {
    if (ed_mode != EDITMODE_TEXT && !ed_equation_editing)
        return;
    const int16_t done = spec_item_dispatch(choice);
    app_log("special item %d: %d", choice, done);
    if (done) {
        cmd_req.reformat_kind = 2;
        cmd_req.full_redraw = 1;
    }
}
