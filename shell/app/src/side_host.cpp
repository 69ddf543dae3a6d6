// The side bar inside the program: what the mode switch and the side-bar
// list take from the shell (the button bar, the mouse form, the settings'
// view flags, the requests of the command finisher, the chapter's file
// attachment), the model's tag-list refresh, the Text menu's attribute
// commands, Set Font Attributes for the selected text, and the side-bar
// panel painted in the main window while a form shows it.
#include <cstdio>
#include <cstring>
#include <vector>

#include "edit/textedit.h" // before the document files, whose message names it shares

#include "app_internal.h"
#include "bindings/aes.h"
#include "docfiles/chpdoc.h"
#include "docfiles/dfhost.h"
#include "docfiles/fontsel.h"
#include "docfiles/stytags.h"
#include "edit/attr.h"
#include "edit/clipops.h"
#include "edit/edit.h"
#include "edit/frames.h"
#include "edit/propforms.h"
#include "edit/side.h"
#include "lmwin/ui.h"
#include "lmwinlib/input.h"
#include "lmwinlib/lists.h"
#include "model/mdlhost.h"
#include "model/paraindex.h"
#include "model/ptag.h"
#include "model/txtstream.h"
#include "shell/lmmem.h"
#include "tbledit/tbledit.h"
#include "win/windows.h"

namespace {

const int16_t kSidebarItem = 23;

uint16_t side_view_flags(void) {
    return inf_word(2);
}

void side_tools_refresh(void) {
    cmd_req.tools_refresh = 1;
}

void side_mode_request(int16_t mode) {
    cmd_req.pending_mode = mode;
}

int side_attach_file(NEARPTR entry) {
    int flag = 0, code = 0;
    return chp_file_attach(0, entry, &flag, &code) ? 1 : 0;
}

// The file and tag lists go to the window library's list windows.
void side_hand_list(int16_t kind, int16_t count, const uint16_t *enabled, const uint16_t *items,
                    const char (*names)[SIDE_NAME_BYTES]) {
    const char *rows[SIDE_ROWS];
    if (count > SIDE_ROWS)
        count = SIDE_ROWS;
    for (int16_t i = 0; i < count; i++)
        rows[i] = names[i];
    lmw_side_list(kind, count, enabled, items, rows);
}

void side_status_field(int16_t field, const char *text) {
    lmw_status_field(field, 1, -1, text);
}

// Table mode: the rule rows become the Custom Rules popup's items.
void side_rules_menu(int16_t count, const char (*names)[SIDE_NAME_BYTES]) {
    for (int16_t i = 0; i < count; i++)
        lmw_popup_item(169, i, count, 0, names[i]);
}

// Table mode: the current table's selection as the status box shows it.
int side_table_status(char *out, int16_t size, int16_t *row) {
    if (!tbl_sel.table || size <= 0)
        return 0;
    *row = tbl_sel.row1;
    if (tbl_sel.row1 == -1) {
        app_copy(out, static_cast<uint32_t>(size), app_string(2048, "Before Para"));
        return 1;
    }
    snprintf(out, static_cast<size_t>(size), "R%dC%d..R%dC%d", tbl_sel.row1, tbl_sel.col1, tbl_sel.row2 - 1,
             tbl_sel.col2 - 1);
    return 1;
}

// The table rows of the list: commands 0..6 and the ruling tags after them.
int side_table_command(int16_t index) {
    if (!tbl_menu_command(index))
        return 0;
    cmd_req.reformat_kind = 2;
    return 1;
}

int side_table_rule(const char *name) {
    if (!tbl_menu_ruling(name))
        return 0;
    cmd_req.reformat_kind = 2;
    return 1;
}

// Cut (1), copy (0) and paste (2) of table cells.
int side_table_clip(int op) {
    return tbl_cut_copy_paste(op == 1 ? TBLX_CUT : op == 0 ? TBLX_COPY : TBLX_PASTE);
}

// After a name was applied from a list window outside a command: the page
// is formatted again and the menus follow the selection.
void side_list_choice_done(void) {
    sel_refresh_after_command(1, app_current_page);
    cmd_update_menus();
    lmw_tools_update();
}

int side_set_font(uint8_t *record) {
    return fontsel_insert_code(record);
}

void side_mouse_form(void) {
    mouse_form_for_mode();
}

void side_tag_installed(uint16_t tag) {
    side_mark_generated_tag(tag);
}

// The add button of the side bar runs its mode's command as the menu does:
// Add New Tag in paragraph mode, Insert Table in table mode. The command
// refreshes the list itself.
int side_add_command(int16_t command) {
    if (app_main_hwnd)
        PostMessage(app_main_hwnd, WM_COMMAND, static_cast<WPARAM>(command), 0);
    return 0;
}

// The side-bar panel (menu tree 1) as layout item 23 of the main window:
// shown at the right edge of the client area or hidden, its rectangle
// given to be painted again.
bool sidebar_item(LMWLAYOUT *item) {
    *item = LMWLAYOUT{};
    item->item = kSidebarItem;
    item->operation = LMW_LAYOUT_GET;
    return lmw_layout_item(item) != 0;
}

void sidebar_invalidate(const LMWLAYOUT &item) {
    if (!app_main_hwnd || item.w <= 0 || item.h <= 0)
        return;
    RECT r = {item.x, item.y, item.x + item.w, item.y + item.h};
    InvalidateRect(app_main_hwnd, &r, FALSE);
}

bool sidebar_show(void) {
    OBJECT *t = side_tree();
    LMWLAYOUT item;
    if (!t || !app_main_hwnd || !sidebar_item(&item))
        return false;
    RECT client{};
    GetClientRect(app_main_hwnd, &client);
    item.w = t[0].ob_width;
    item.h = t[0].ob_height;
    item.x = static_cast<int16_t>(client.right - item.w > 0 ? client.right - item.w : 0);
    item.y = 0;
    item.state = static_cast<int16_t>(item.state | LMW_ITEM_SHOWN);
    item.operation = LMW_LAYOUT_SET;
    if (!lmw_layout_item(&item))
        return false;
    sidebar_invalidate(item);
    return true;
}

void sidebar_hide(void) {
    LMWLAYOUT item;
    if (!sidebar_item(&item) || !(item.state & LMW_ITEM_SHOWN))
        return;
    item.operation = LMW_LAYOUT_HIDE;
    lmw_layout_item(&item);
    sidebar_invalidate(item); // the page shows again where the panel was
}

// A form that inserts the name of the item selected in the side bar shows
// the side-bar panel and keeps the Tag List window shown while it is open,
// and a click on a row there selects the name instead of applying it. The
// state answered: bit 0 the window was shown, bit 1 rows were already
// picking, bit 2 the panel was already shown.
int16_t side_force_for_form(int16_t show, int16_t state) {
    if (show) {
        LMWLAYOUT item;
        bool panel = sidebar_item(&item) && (item.state & LMW_ITEM_SHOWN);
        int16_t before = static_cast<int16_t>((lmw_tool_window_shown(LMW_TOOL_TAGS) == 1 ? 1 : 0) |
                                              (lmw_side_list_picking() ? 2 : 0) | (panel ? 4 : 0));
        if (!(before & 1))
            lmw_tool_window_toggle(LMW_TOOL_TAGS);
        lmw_side_list_pick(1);
        if (!panel)
            sidebar_show();
        return before;
    }
    if (!(state & 1) && lmw_tool_window_shown(LMW_TOOL_TAGS) == 1)
        lmw_tool_window_toggle(LMW_TOOL_TAGS);
    lmw_side_list_pick((state & 2) ? 1 : 0);
    if (!(state & 4))
        sidebar_hide();
    return state;
}

void side_item_for_form(char *out, int16_t size) {
    lmw_side_list_selected(LMW_LIST_TAGS, out, size);
}

// A tag was added to the list: the lists are built again and shown.
void model_tag_list_refresh(void *) {
    side_setup_list(ed_mode);
}

} // namespace

int fontsel_insert_code(uint8_t *record) {
    const TEXTSEL &sel = g_model.text_sel;
    if (!record || !sel.frame || !sel.block)
        return 0;
    NEARPTR tag = para_get_tag(sel.block, para_index_at(sel.block, sel.start));
    const TAGREC *rec = tag ? tagrec_host(tag) : nullptr;
    if (!rec)
        return 0;
    // The attributes in force at the cursor are the form's start.
    uint16_t start = 0, length = 0;
    para_range_at(sel.block, sel.start, &start, &length);
    uint8_t state[ATTRREC_BYTES];
    const uint8_t *text = mem_h_addr(sel.block);
    uint16_t size = mem_h_size(sel.block);
    if (!text || sel.start > size)
        return 0;
    std::vector<uint8_t> copy(text, text + size);
    ed_attr_state_at(start, state, sel.start, copy.data(), size);
    ATTRREC code, out;
    memcpy(&code, state, sizeof code);
    TAGREC tag_copy = *rec;
    if (!fontsel_text_form(app_main_hwnd, &tag_copy, &code, 0, &out))
        return 0;
    memcpy(record, &out, ATTRREC_BYTES);
    return 1;
}

// Cut (1), Copy (0) and Paste (2) of text at the text cursor, then the
// re-typeset of what changed.
static int side_text_clip(int op) {
    int r = op == 2 ? ed_paste_text() : ed_cut_copy_text(op == 1 ? 1 : 0);
    if (r && op != 0) {
        retypeset_request = 1;
        ed_key();
    }
    return r;
}

void app_side_host_init(void) {
    side_host.text_clip = side_text_clip;
    side_host.frames_clip = [](int op, int link, int kind) {
        return frame_cut_copy_paste(op, 1, link, kind);
    };
    side_host.tags_clip = ptag_cut_copy_paste;
    side_host.mode_tools = mode_set_tools;
    side_host.mouse_form = side_mouse_form;
    side_host.tools_refresh = side_tools_refresh;
    side_host.view_flags = side_view_flags;
    side_host.attach_file = side_attach_file;
    side_host.set_font = side_set_font;
    side_host.mode_request = side_mode_request;
    side_host.hand_list = side_hand_list;
    side_host.status_field = side_status_field;
    side_host.rules_menu = side_rules_menu;
    side_host.table_status = side_table_status;
    side_host.table_command = side_table_command;
    side_host.table_rule = side_table_rule;
    side_host.table_clip = side_table_clip;
    side_host.add_tag = [] { return side_add_command(129); };
    side_host.insert_table = [] { return side_add_command(171); };
    prop_host.sidebar_force = side_force_for_form;
    prop_host.sidebar_item = side_item_for_form;
    app_fontsel_host_init();
    sty_tag_installed_hook = side_tag_installed;
    MDLHOST h = *mdl_host();
    h.tag_list_refresh = model_tag_list_refresh;
    mdl_set_host(&h);
}

void app_sidebar_paint(void) {
    LMWLAYOUT item;
    OBJECT *t = side_tree();
    if (!t || !sidebar_item(&item) || !(item.state & LMW_ITEM_SHOWN) || item.w <= 0 || item.h <= 0)
        return;
    t[0].ob_x = item.x;
    t[0].ob_y = item.y;
    side_draw_rows();
    objc_draw(t, 0, 8, item.x, item.y, item.w, item.h);
}

void app_text_attribute_command(int16_t command) {
    NEARPTR frame = g_model.text_sel.frame;
    if (command == 145) {
        uint8_t record[ATTRREC_BYTES];
        if (fontsel_insert_code(record) &&
            ed_apply_char_attr(ATTRC_SET_FONT, reinterpret_cast<char *>(record))) {
            df_chapter_changed = 1;
            ed_attr_after_change(frame, ATTRC_SET_FONT);
            sel_refresh_after_command(0, 2);
        }
        ed_nop();
        return;
    }
    int16_t code = static_cast<int16_t>(command <= 144 ? command - 135 : command - 136);
    if (ed_apply_char_attr(code, nullptr))
        ed_attr_after_change(frame, code);
}

void app_tool_window_command(int16_t command) {
    switch (command) {
    case 77:
        lmw_tool_window_toggle(LMW_TOOL_BOX);
        break;
    case 79:
        lmw_tool_window_toggle(LMW_TOOL_FILES);
        break;
    case 78:
        lmw_tool_window_toggle(LMW_TOOL_TAGS);
        break;
    case 76: {
        // The button bar stands in for the tool windows: they go when it
        // comes and come back when it goes.
        bool bar = lmw_tool_window_shown(LMW_TOOL_BAR) == 1;
        for (int16_t w = LMW_TOOL_BOX; w <= LMW_TOOL_TAGS; w++)
            if (bar || lmw_tool_window_shown(w) == 1)
                lmw_tool_window_toggle(w);
        lmw_tool_window_toggle(LMW_TOOL_BAR);
        if (app_main_hwnd) {
            RECT r{};
            GetClientRect(app_main_hwnd, &r);
            SendMessage(app_main_hwnd, WM_SIZE, SIZE_RESTORED,
                        MAKELPARAM(r.right - r.left, r.bottom - r.top));
            InvalidateRect(app_main_hwnd, nullptr, TRUE);
        }
        break;
    }
    default:
        break;
    }
}

void app_list_window_choice(uint16_t which, LPARAM lparam) {
    int16_t frame = 0, kind = -1;
    uint16_t item = LOWORD(lparam);
    if (which == LMW_CMD_TAG_CHOSEN) {
        if (ed_mode != EDITMODE_PARAGRAPH && ed_mode != EDITMODE_TEXT) {
            MessageBeep(0);
            return;
        }
        side_apply_item(EDITMODE_PARAGRAPH, 0, 0, static_cast<int16_t>(item), &frame, &kind);
        if (kind == 2)
            side_list_choice_done();
        return;
    }
    if (ed_mode != EDITMODE_FRAME && ed_mode != EDITMODE_GRAPHIC) {
        MessageBeep(0);
        return;
    }
    side_apply_item(ed_mode, 0, 0, static_cast<int16_t>(item), &frame, &kind);
    side_list_choice_done();
}
