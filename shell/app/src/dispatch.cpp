// The menu command dispatcher: the command context, one handler per
// command, and the deferred work that runs once the handler has returned.
#include <cstring>

#include "app_internal.h"
#include "automation.h"
#include "bindings/aes.h"
#include "compose/driver.h"
#include "docfiles/chpdoc.h"
#include "docfiles/dfhost.h"
#include "docfiles/fontsel.h"
#include "docfiles/stylesheet.h"
#include "edit/clrdlg.h"
#include "edit/edit.h"
#include "edit/frames.h"
#include "edit/ftag_dialogs.h"
#include "edit/gobj.h"
#include "edit/propcaptions.h"
#include "edit/propforms.h"
#include "edit/propframes.h"
#include "edit/propgoto.h"
#include "edit/propgrid.h"
#include "edit/propimage.h"
#include "edit/propnotes.h"
#include "edit/proppages.h"
#include "edit/propprefs.h"
#include "edit/propruler.h"
#include "edit/proprules.h"
#include "edit/props.h"
#include "edit/proptable.h"
#include "edit/search.h"
#include "edit/spell.h"
#include "edit/tagdlg.h"
#include "entity.h"
#include "filemenu.h"
#include "foot/foot.h"
#include "hdr/hdr.h"
#include "hdr/reanchor.h"
#include "lmwin/ole.h"
#include "lmwin/runaround.h"
#include "lmwin/seps.h"
#include "lmwin/ui.h"
#include "lmwinlib/lmwinlib.h"
#include "model/page.h"
#include "render/prtjob.h"
#include "render/prtset.h"
#include "render/view.h"
#include "shell/lmalert.h"
#include "tbledit/tbledit.h"
#include "viewopts.h"
#include "win/windows.h"

extern "C" {

CMDREQ cmd_req;

namespace {

// Commands that do nothing while an equation is edited. Exit is not among
// them: its own handler leaves equation editing first.
const uint8_t kEquationExcluded[] = {24, 25, 27, 28, 29, 31, 32, 33, 39,  38, 81, 82, 51, 126, 52,
                                     84, 85, 86, 87, 89, 90, 36, 92, 127, 55, 53, 35, 57, 58,  0};

int16_t g_saved_undo;
int16_t g_sub_index;

bool excluded(int16_t command) {
    for (const uint8_t *p = kEquationExcluded; *p; p++)
        if (*p == command)
            return true;
    return false;
}

// Set Preferences on the settings area: the editing settings word, the
// program options (whose keep-backups bit the shell holds) and the output
// flags byte.
const int kInfOutputFlags = 2038;
PREFSET g_prefs_kept; // the preferences the settings area has no place for

void prefs_command(void) {
    prop_help_hold = help_hook_hold;
    prop_req = PROPREQ{};
    PREFSET p = g_prefs_kept;
    p.edit_settings = inf_word(2);
    p.app_options = g_shell_flags.program_flags;
    p.print_options = app_inf[kInfOutputFlags];
    prop_prefs = p;
    if (!prop_preferences())
        return;
    g_prefs_kept = prop_prefs;
    inf_set_word(2, prop_prefs.edit_settings);
    g_shell_flags.program_flags = prop_prefs.app_options;
    inf_set_word(4, prop_prefs.app_options);
    app_inf[kInfOutputFlags] = prop_prefs.print_options;
    show_generated_tags = (prop_prefs.edit_settings & 0x0200) != 0;
    if (prop_pref_req.tools)
        cmd_req.tools_refresh = 1;
    if (prop_pref_req.style_changed)
        df_style_changed = 1;
    cmd_req.reformat_kind = 2;
    cmd_req.menus_enable = 1;
}

void set_zoom(int16_t zoom) {
    view_set_zoom(zoom);
}

void help_command(int16_t command) {
    char path[256];
    app_join(path, sizeof path, app_prog_dir, app_string(4240, "LMWIN.HLP"));
    switch (command) {
    case 550:
        WinHelp(app_main_hwnd, path, 3, 0);
        break;
    case 555:
        WinHelp(app_main_hwnd, path, 4, 0);
        break;
    default:
        WinHelp(app_main_hwnd, path, 1, static_cast<DWORD>(101 + (command - 551)));
        break;
    }
}

void reset_requests(void) {
    cmd_req.pending_mode = -1;
    cmd_req.reformat_kind = -1;
    cmd_req.reformat_frame = 0;
    cmd_req.pending_view = -1;
    cmd_req.relayout = 0;
    cmd_req.header_changed = 0;
    cmd_req.pending_page = -1;
    cmd_req.caption_renumber = 0;
    cmd_req.menus_enable = 0;
    cmd_req.tools_refresh = 0;
    cmd_req.full_redraw = 0;
}

// Insert Footnote: a reference at the text cursor; the page is composed
// again when one was inserted.
void foot_command_insert(void) {
    if (foot_insert_ref())
        cmd_req.reformat_kind = 2;
}

// The Table menu: its entries by kind, and the "Custom Rules..." entries by
// the ruling tag their text names. The page is composed again after a
// change.
void fill_line_changed(int repaint, int menus);
void table_menu(int16_t kind) {
    prop_help_hold = help_hook_hold; // Set Tint opens the tint dialog
    clr_changed_hook = fill_line_changed;
    if (tbl_menu_command(kind))
        cmd_req.reformat_kind = 2;
}

void table_custom_rule(void) {
    char name[32];
    cmd_menu_text(static_cast<int16_t>(200 + g_sub_index), name);
    if (tbl_menu_ruling(name))
        cmd_req.reformat_kind = 2;
}

// The tag attribute forms of the Paragraph menu on the current paragraph's
// tag; 1 in the menus request when the tag changed.
void tag_attributes_command(int16_t command) {
    static const int16_t kinds[8] = {PTA_FONT, PTA_ALIGNMENT, PTA_SPACING,   PTA_BREAKS, -1,
                                     -1,       PTA_OVERRIDES, PTA_TYPOGRAPHY};
    int16_t kind = kinds[command - 113];
    prop_help_hold = help_hook_hold;
    prop_tag_font_dialog = [](int16_t k, TAGREC *copy) {
        return fontsel_set_font_text(app_main_hwnd, k, copy);
    };
    NEARPTR tag = prop_current_tag();
    if (kind >= 0 && tag && prop_tag_attributes(kind, tag))
        cmd_req.menus_enable = 1;
}

// The typography, header/footer and counter forms: what they ask of the
// finisher once they close with OK, and the style sheet's copy of the
// chapter flags (footnotes off) whatever the exit.
int16_t prop_form(int16_t kind) {
    prop_req = PROPREQ{};
    int16_t answer = prop_typography_dialogs(kind);
    sty_sheet.set.chapter_flags = static_cast<uint16_t>(chapter_flags & ~CHF_FOOTNOTES);
    if (!answer)
        return 0;
    if (prop_req.menus)
        cmd_req.menus_enable = 1;
    if (prop_req.layout)
        cmd_req.relayout = 1;
    if (prop_req.reformat) {
        cmd_req.reformat_kind = 2;
        cmd_req.reformat_frame = 0;
    }
    if (prop_req.captions)
        cmd_req.caption_renumber = 1;
    if (prop_req.chapter_changed)
        df_chapter_changed = 1;
    if (prop_req.style_changed)
        df_style_changed = 1;
    return answer;
}

// Footnote Settings (kind 0) and Auto-Numbering (kind 1): what they ask
// of the finisher once they close with OK. A new set of numbering strings
// numbers the chapter anew when auto-numbering is on.
void notes_command(int kind) {
    prop_help_hold = help_hook_hold;
    prop_req = PROPREQ{};
    int16_t answer = kind == 0 ? prop_footnote_settings() : prop_auto_numbering();
    if (answer <= 0)
        return;
    if (kind == 1) {
        num_renumber_chapter(1);
        cmd_req.reformat_kind = 1;
        cmd_req.reformat_frame = 0;
        cmd_req.full_redraw = 1;
    }
    if (prop_req.menus)
        cmd_req.menus_enable = 1;
    if (prop_req.reformat) {
        cmd_req.reformat_kind = 1; // from the first page
        cmd_req.reformat_frame = 0;
    }
    if (prop_req.chapter_changed)
        df_chapter_changed = 1;
    if (prop_req.style_changed)
        df_style_changed = 1;
}

// Page Layout and Insert/Remove Pages: the style sheet's copy of the
// chapter flags, and the chapter shown again from the page they name.
void page_command(int16_t kind) {
    int16_t answer = kind == 81 ? prop_page_layout(app_main_hwnd) : prop_insert_pages(app_main_hwnd);
    if (prop_page_req.style) {
        df_style_changed = 1;
        sty_sheet.set.chapter_flags = static_cast<uint16_t>(chapter_flags & ~CHF_FOOTNOTES);
    }
    if (!answer)
        return;
    if (prop_page_req.facing_off)
        inf_set_word(8, 0);
    df_chapter_changed = 1;
    cmd_req.menus_enable = 1;
    cmd_req.relayout = 1;
    cmd_req.reformat_kind = static_cast<int16_t>(prop_page_req.from_start ? 1 : 2);
    cmd_req.reformat_frame = 0;
    view_goto_page(prop_page_req.show_page >= 0 ? prop_page_req.show_page : 0);
}

// The frame forms on the selected frame, finished as the typography forms.
// A form changed a frame: a tagged frame's change is offered to its tag
// (the mode's bits say which answers the question offers).
void redo_frame_tag(NEARPTR frame, int16_t mode) {
    if (!frame)
        return;
    if (ftag_changed_ask(frame, mode) != FTAG_ANSWER_NONE) {
        cmd_req.reformat_kind = 2;
        cmd_req.reformat_frame = 0;
        cmd_req.full_redraw = 1;
        cmd_req.tools_refresh = 1;
    }
}

// Re-Anchor Frames: the chapter changes and is shown again.
void reanchor_command(void) {
    anchor_host.automation = g_shell_flags.automation_call;
    anchor_host.clear_selection = sel_clear_all;
    if (!anchor_reanchor_command())
        return;
    df_chapter_changed = 1;
    cmd_req.menus_enable = 1;
    cmd_req.full_redraw = 1;
}

// Add New Frame Tag and Update Frame Tag List on the selected frame.
void frame_tag_command(int16_t command) {
    NEARPTR frame = frame_current();
    int16_t answer = command == 180 ? (frame ? ftag_add_dialog(frame) : 0) : ftag_update_dialog(frame);
    if (!answer)
        return;
    cmd_req.reformat_kind = 2;
    cmd_req.reformat_frame = 0;
    cmd_req.caption_renumber = 1;
    cmd_req.full_redraw = 1;
    cmd_req.tools_refresh = 1;
}

int16_t frame_tag_mode(int16_t command) {
    switch (command) {
    case 95:
        return 47;
    case 98:
        return 79;
    case 99:
        return 2;
    default:
        return 15;
    }
}

void frame_form(int16_t command) {
    NEARPTR frame = frame_current();
    if (!frame)
        return;
    prop_req = PROPREQ{};
    int16_t answer = command == 94    ? prop_margins_columns(frame)
                     : command == 98  ? prop_anchors_captions(frame)
                     : command == 99  ? prop_repeating_frame(frame)
                     : command == 101 ? prop_vertical_rules(frame)
                                      : prop_sizing_scaling(frame);
    if (!answer)
        return;
    if (prop_req.menus)
        cmd_req.menus_enable = 1;
    if (prop_req.reformat) {
        cmd_req.reformat_kind = 2;
        cmd_req.reformat_frame = 0;
    }
    if (prop_req.captions) {
        cmd_req.caption_renumber = 1;
        caption_number();
    }
    if (prop_req.chapter_changed)
        df_chapter_changed = 1;
    if (prop_req.style_changed)
        df_style_changed = 1;
    cmd_req.full_redraw = 1;
    redo_frame_tag(frame, frame_tag_mode(command));
}

// The Fill and Line Attributes dialogs: their changes are shown and the
// menus brought up to date.
void fill_line_changed(int repaint, int menus) {
    if (repaint)
        cmd_req.full_redraw = 1;
    if (menus)
        cmd_req.menus_enable = 1;
}

void fill_line_command(int16_t command) {
    prop_help_hold = help_hook_hold;
    clr_changed_hook = fill_line_changed;
    if (command == 105) {
        NEARPTR frame = frame_current();
        if (prop_frame_background(frame) > 0)
            redo_frame_tag(frame, 15);
    } else if (command == 155)
        prop_line_attributes();
    else
        prop_fill_attributes();
}

// Insert/Edit Table and Set Column Width: the page is composed again after
// a change.
void table_dialog_command(int16_t command) {
    prop_help_hold = help_hook_hold;
    prop_req = PROPREQ{};
    int16_t answer = command == 166 ? prop_column_widths() : prop_table(command == 171 ? 1 : 0);
    if (!answer)
        return;
    if (prop_req.chapter_changed)
        df_chapter_changed = 1;
    cmd_req.reformat_kind = 2;
    cmd_req.reformat_frame = 0;
    cmd_req.menus_enable = 1;
}

// Go to Page from the current frame: the chapter is formatted as far as
// the page chosen and shown.
void goto_page_command(void) {
    NEARPTR frame = g_model.edit_mode == EDIT_TEXT ? g_model.text_sel.frame : frame_current();
    int16_t page = 0;
    if (prop_goto_page(frame, &page))
        view_goto_page(page);
}

// Search and Replace: the loop shows each page it walks as Go to Page
// does and a match with the editing mode it needs; a completed walk goes
// back to the page it started from.
void search_command(void) {
    srch_help_hold = help_hook_hold;
    srch_host.show_page = [](int16_t n) -> int {
        view_goto_page(n);
        return app_current_page == n;
    };
    srch_host.mode_now = [](int16_t mode) {
        cmd_req.pending_mode = mode;
        cmd_mode_restore();
    };
    srch_host.invalidate_view = [] {
        if (app_main_hwnd) {
            RECT r{g_view.work[0], g_view.work[1], g_view.work[0] + g_view.work[2],
                   g_view.work[1] + g_view.work[3]};
            InvalidateRect(app_main_hwnd, &r, TRUE);
        }
    };
    srch_command();
    if (srch_req.back_to_start)
        view_goto_page(srch_req.start_page);
    if (srch_changed) {
        df_chapter_changed = 1;
        cmd_req.reformat_kind = 2;
        cmd_req.reformat_frame = 0;
        cmd_req.menus_enable = 1;
    }
    if (srch_req.refresh) {
        cmd_req.relayout = 1;
        cmd_req.tools_refresh = 1;
        cmd_req.menus_enable = 1;
    }
}

} // namespace

void cmd_before(void) {
    evnt_params_restore();
    wind_update(1);
    reset_requests();
    cmd_req.start_page = app_current_page;
    fontsel_host.point_sizes = [](int16_t *count) -> const uint8_t * {
        prop_size_list_build();
        *count = prop_sizes.count;
        return prop_sizes.size;
    };
}

int16_t cmd_dispatch(int16_t command) {
    if (app_busy == 1)
        return 0;
    g_saved_undo = undo_code;
    undo_code = 0;
    g_sub_index = 0;
    if (ed_equation_editing && excluded(command))
        return 0;
    reset_requests();
    api_notify_busy(1);
    if (command >= 200 && command <= 349) {
        g_sub_index = static_cast<int16_t>(command - 200);
        command = 200;
    }
    int16_t answer = 0;
    if (command == 351) {
        if (ed_mode == EDITMODE_TEXT)
            foot_command_insert();
    } else if (command == 358) { // Insert Special Item: a table
        if (ed_mode == EDITMODE_TEXT)
            table_dialog_command(171);
    } else if (command >= 350 && command <= 358) {
        app_spec_command(static_cast<int16_t>(command - 349));
    } else if (command == 133) {
        app_spec_command(-1); // Edit Special Item: the item at the cursor decides
    } else if (command >= 450 && command <= 458) {
        if (ed_equation_editing)
            app_spec_command(static_cast<int16_t>(command - 449));
    } else if (command >= 550 && command <= 555) {
        help_command(command);
    } else {
        switch (command) {
        case 15:
            about_box();
            break;
        case 24: // New: an untitled chapter
            if (ed_equation_editing)
                spec_eqn_edit_toggle();
            filemenu_command(command);
            break;
        case 25: // the File menu's document commands
        case 27:
        case 28:
        case 29:
        case 31:
        case 32:
        case 33:
        case 35:
        case 36:
        case 107:
        case 108:
        case 130:
        case 47:
        case 48:
            filemenu_command(command);
            break;
        case 49: // Paste Special
            ole_paste_special();
            mode_refresh_tools();
            break;
        case 60: // Object Properties of the selected frame's object
            ole_properties_command();
            break;
        case 38: // Printer Setup
            prt_printer_setup();
            break;
        case 39: // Print: the busy word keeps paints away meanwhile
            app_busy = 1;
            if (prop_print())
                pub_run_operation(PRT_OP_PRINT);
            app_busy = 0;
            break;
        case 41: // Exit: a changed chapter or style sheet is saved first, or Cancel stays
            if (ed_equation_editing)
                spec_eqn_edit_toggle();
            answer = chp_ask_save(1) ? 1 : 0;
            if (answer) {
                ole_release_all();
                ole_revoke_doc();
            }
            break;
        case 43:
            undo_code = g_saved_undo;
            undo_command();
            break;
        case 45:
            clip_edit_by_mode(1, 0, 0);
            break;
        case 46:
            clip_edit_by_mode(0, 0, 0);
            break;
        case 57:
            app_chdir_home();
            spell_help_hold = help_hook_hold;
            spell_command();
            if (spell_req.chapter_changed)
                df_chapter_changed = 1;
            if (spell_req.reformat) {
                cmd_req.reformat_kind = 2;
                cmd_req.reformat_frame = 0;
            }
            if (spell_req.menus)
                cmd_req.menus_enable = 1;
            break;
        case 58:
            search_command();
            break;
        case 62:
            inf_set_word(8, 1);
            set_zoom(-2);
            break;
        case 63:
            inf_set_word(8, 0);
            set_zoom(-2);
            break;
        case 64:
            inf_set_word(8, 0);
            ed_zoom_at_mouse(1);
            set_zoom(view_zoom_normal);
            break;
        case 65:
            inf_set_word(8, 0);
            ed_zoom_at_mouse(0);
            set_zoom(view_zoom_enlarged);
            break;
        case 66:
            inf_set_word(8, 0);
            set_zoom(-1);
            break;
        case 67: // the View menu's display options
        case 70:
        case 71:
        case 72:
        case 74:
        case 75:
            view_options_command(command);
            break;
        case 69:
            inf_set_word(2, static_cast<uint16_t>(inf_word(2) ^ 0x0001));
            lmw_rulers_show(static_cast<int16_t>(inf_word(2) & 0x0001));
            set_zoom(static_cast<int16_t>(inf_word(2042)));
            break;
        case 135:
        case 136:
        case 137:
        case 138:
        case 139:
        case 140:
        case 141:
        case 142:
        case 143:
        case 144:
        case 147:
        case 148:
        case 149:
        case 145: // Set Font Attributes
            app_text_attribute_command(command);
            break;
        case 76: // Button Bar, Toolbox, Tag List and File List windows
        case 77:
        case 78:
        case 79:
            app_tool_window_command(command);
            break;
        case 151: // Show On All Pages / Show on This Page
        case 152: // Send to Back
        case 153: // Bring to Front
        case 158: // Select All of the graphics
            gobj_command(command);
            break;
        case 161: // Insert Row, Insert Column, Join Cells, Split Cells, Set Tint
        case 162:
        case 163:
        case 164:
        case 165:
            table_menu(static_cast<int16_t>(command - 161));
            break;
        case 168: // Normal Rules
            table_menu(TBLM_NORMAL_RULES);
            break;
        case 82: // Chapter Typography, Frame Typography, Headers & Footers
            prop_form(1);
            break;
        case 96:
            if (prop_form(2) > 0)
                redo_frame_tag(frame_current(), 15);
            break;
        case 84:
            prop_form(3);
            break;
        case 51: // Update Counters
            prop_form(4);
            break;
        case 81: // Page Layout, Insert/Remove Pages
        case 89:
            page_command(command);
            break;
        case 94: // Margins & Columns, Sizing & Scaling, Anchors & Captions,
        case 95: // Repeating Frame
        case 98:
        case 99:
        case 101: // Vertical Rules
            frame_form(command);
            break;
        case 200: // a "Custom Rules..." entry
            table_custom_rule();
            break;
        case 113: // the current paragraph tag's Font, Alignment, Spacing,
        case 114: // Breaks, Tab Settings, Attribute Overrides and Typography
        case 115:
        case 116:
        case 117:
        case 119:
        case 120:
            tag_attributes_command(command);
            break;
        case 102: // the current frame's ruling lines: above, below, around
        case 103:
        case 104:
            if (prop_ruling_command(static_cast<int16_t>(command - 102), frame_current(), 1) > 0)
                redo_frame_tag(frame_current(), 15);
            break;
        case 122: // the current paragraph tag's ruling lines
        case 123:
        case 124:
            if (prop_ruling_command(static_cast<int16_t>(command - 122), prop_current_tag(), 0))
                cmd_req.menus_enable = 1;
            break;
        case 129: { // Add New Tag
            prop_help_hold = help_hook_hold;
            int16_t changed = 0;
            ptag_req = PTAGREQ{};
            if (prop_add_tag(&changed)) {
                cmd_req.menus_enable = 1;
                cmd_req.tools_refresh = 1;
                cmd_req.reformat_kind = 2;
            }
            break;
        }
        case 182: // the Entity menu
        case 183:
        case 184:
        case 185:
        case 186:
        case 187:
            ent_command(command);
            break;
        case 118: // Special Effects of the current paragraph's tag
            prop_help_hold = help_hook_hold;
            prop_effects_font_dialog = [](TAGREC *copy, int16_t) {
                return fontsel_set_font_text(app_main_hwnd, 4, copy);
            };
            if (prop_special_effects(prop_current_tag()))
                cmd_req.menus_enable = 1;
            break;
        case 92: // Set Screening
            sep_set_screening();
            break;
        case 127: // Define Colors
            clr_define_colors();
            break;
        case 111: // Text Run-Around
            runar_run();
            break;
        case 180: // Add New Frame Tag, Update Frame Tag List
        case 181:
            frame_tag_command(command);
            break;
        case 52: // Re-Anchor Frames
            reanchor_command();
            break;
        case 105: // Frame Background, Line Attributes, Fill Attributes
        case 155:
        case 156:
            fill_line_command(command);
            break;
        case 90: // Go to Page
            goto_page_command();
            break;
        case 109: // Image Settings
            prop_help_hold = help_hook_hold;
            prop_req = PROPREQ{};
            if (prop_image_settings(frame_current()) && prop_req.chapter_changed) {
                df_chapter_changed = 1;
                cmd_req.full_redraw = 1;
            }
            break;
        case 55: // Set Preferences
            prefs_command();
            break;
        case 68: // Set Ruler
            if (prop_set_ruler())
                cmd_req.full_redraw = 1;
            break;
        case 87: // Footnote Settings
            notes_command(0);
            break;
        case 126: // Auto-Numbering
            notes_command(1);
            break;
        case 85: // Show Page Header
        case 86: // Show Page Footer
            if (cur_page) {
                page_host(cur_page)->repeat ^= command == 85 ? 1 : 2;
                cmd_req.header_changed = 1;
                cmd_req.menus_enable = 1;
                df_chapter_changed = 1;
            }
            break;
        case 53: // Renumber Chapter: the generated numbering made anew
            num_renumber_chapter(1);
            cmd_req.reformat_kind = 1;
            cmd_req.reformat_frame = 0;
            cmd_req.full_redraw = 1;
            break;
        case 159: // Grid Settings
            prop_help_hold = help_hook_hold;
            prop_req = PROPREQ{};
            if (prop_grid_settings()) {
                df_chapter_changed = 1;
                cmd_req.full_redraw = 1;
            }
            break;
        case 166: // Set Column Width, Insert New Table, Change Settings
        case 171:
        case 172:
            table_dialog_command(command);
            break;
        default:
            break; // not a command of the program
        }
    }
    api_notify_busy(0);
    if (ed_equation_editing)
        spec_eqn_store();
    if (g_mem_footnote_text)
        foot_commit_edit(1); // an edited footnote goes back into its reference
    return answer;
}

void cmd_mode_restore(void) {
    if (cmd_req.pending_mode < 0)
        return;
    if (cmd_req.pending_mode == ed_mode) {
        cmd_req.tools_refresh = 1;
    } else {
        side_set_mode(cmd_req.pending_mode, 1);
        cmd_req.menus_enable = 1;
    }
    cmd_req.pending_mode = -1;
}

void cmd_after(void) {
    cmd_req.caption_renumber = 0;
    cmd_req.pending_page = -1;
    cmd_mode_restore();
    if (cmd_req.pending_view >= 0) {
        app_inf[6] = static_cast<uint8_t>(cmd_req.pending_view);
        cmd_req.relayout = 1;
        cmd_req.pending_view = -1;
    }
    if (cmd_req.relayout) {
        cmd_req.full_redraw = 1;
        cmd_req.relayout = 0;
    }
    if (cmd_req.header_changed) {
        cmd_req.reformat_kind = 1;
        cmd_req.reformat_frame = 0;
        cmd_req.header_changed = 0;
    }
    if (cmd_req.reformat_kind >= 0) {
        int16_t kind = cmd_req.reformat_kind;
        cmd_req.reformat_kind = -1;
        view_redraw(cmd_req.start_page, cmd_req.reformat_frame, kind);
    }
    cmd_req.reformat_kind = -1;
    if (cmd_req.menus_enable) {
        cmd_update_menus();
        if (ed_mode == EDITMODE_TEXT)
            ed_cursor_state_update(1);
        else if (ed_mode == EDITMODE_GRAPHIC)
            gobj_update_menu(1);
        lmw_tools_update();
        cmd_req.menus_enable = 0;
    }
    if (cmd_req.tools_refresh) {
        mode_refresh_tools();
        cmd_req.tools_refresh = 0;
    }
    if (cmd_req.full_redraw && app_main_hwnd) {
        InvalidateRect(app_main_hwnd, nullptr, TRUE);
        cmd_req.full_redraw = 0;
    }
    wind_update(0);
}

} // extern "C"
