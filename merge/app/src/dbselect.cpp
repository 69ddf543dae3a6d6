// Select Database and Table Join: the main table and its character set,
// further tables joined to the fields of a view as lookups or sub-views,
// the main table replaced, and the character-set controls of both.
#include "tlxapp/tlxdb.h"

#include "tlxapp/tlxapp.h"
#include "tlxapp/tlxviewer.h"

#include "qrn_qfs/qrn_qfs.h"
#include "tlx/calc.h"
#include "tlx/collate.h"
#include "tlx/joins.h"
#include "tlx/model.h"
#include "tlx/recipe.h"
#include "tlx/recipefile.h"
#include "tlxui/tlxui.h"
#include "win/windows.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// What Select Database keeps while it is open.
struct SelectState {
    // Decides what Cancel does: when false, all views and tables are deleted again; when true,
    // table 0 gets its code page back.
    bool had_main = false; // a main table existed at opening
    int16_t code_page = 0; // the main table's code page at opening
    int16_t changed = 0;   // the recipe-changed flag at opening
} select_state;

// What Table Join keeps while it is open.
struct JoinState {
    // Holds the radio button's own control id, JN_LOOKUP or JN_SUBVIEW, so it can be passed
    // straight to CheckRadioButton.
    int16_t kind = JN_LOOKUP; // the join kind chosen
    int dictionary = 0;       // the dictionary entry remembered for the next join
    // Put back by end_join when the saved copy is restored, unless index files changed while the
    // dialog was open.
    int16_t index_valid = 0;  // saved at opening
    int16_t changed = 0;
} join_state;

// The caller picks CB_GETCURSEL or LB_GETCURSEL to suit the control; both answer -1 when nothing
// is selected.
int selected(HWND dialog, int id, UINT get) {
    return (int)SendDlgItemMessage(dialog, id, get, 0, 0);
}

// The join whose key (joined) field is the view position, -1 when none.
int16_t join_keyed_at(int16_t view, int16_t position) {
    int16_t field = position;
    // The second argument works both ways: it goes in as the position in the view and comes back
    // as the field number within the source. The result names the source, and values from 0 up to
    // SRC_SUBVIEW - 1 are table numbers.
    int16_t source = DbMapViewField(view, &field);
    if (source < 0 || source >= SRC_SUBVIEW)
        return -1;
    for (uint16_t j = 0; j < tlx_model.join_count; j++) {
        const JOINENTRY &e = tlx_model.joins[j];
        // The match is on the joined side, table2 and field2, not on the field the join starts
        // from.
        if (e.table2 == (uint16_t)source && e.field2 == (uint16_t)field)
            return (int16_t)j;
    }
    return -1;
}

// Such a table is the target of a join. Create and Remove are disabled for it, and remove_table
// refuses it as well.
bool is_joined_table(int16_t table) {
    for (uint16_t j = 0; j < tlx_model.join_count; j++)
        if (tlx_model.joins[j].table2 == (uint16_t)table)
            return true;
    return false;
}

// Joins can be chained, and only the end of a chain may be undone. With joins 0 to 1 and 1 to 2,
// table 1 is a source, so the first join must wait until the second is gone.
bool is_source_table(int16_t table) {
    for (uint16_t j = 0; j < tlx_model.join_count; j++)
        if (tlx_model.joins[j].table1 == (uint16_t)table)
            return true;
    return false;
}

// Opens a table of a database type; the database error box names `number`.
bool open_table(const char *file, int16_t type, int16_t number, RAXHANDLE *db, RAXHANDLE *table) {
    *db = *table = 0;
    int16_t r = RAX_DBOPEN(tlx_db_api, type, "", "", "", db);
    if (r != 0) {
        DbErrorBox(number, r);
        return false;
    }
    r = RAX_TBLOPEN(*db, file, 0, 0, 0, table);
    if (r != 0) {
        DbErrorBox(number, r);
        // A failed table open closes the database again, so a caller that gets false has nothing
        // to close.
        RAX_DBCLOSE(*db);
        *db = 0;
        return false;
    }
    return true;
}

// The table is closed before the database it was opened from; zero handles are skipped.
void close_table(RAXHANDLE db, RAXHANDLE table) {
    if (table)
        RAX_TBLCLOSE(table);
    if (db)
        RAX_DBCLOSE(db);
}

// Display: a temporary view of the table over all its fields; the viewer
// follows it.
void display_table(HWND dialog, int16_t table) {
    TABLEENTRY *t = ModelTable(table);
    if (!t)
        return;
    // The current view and the changed flag are kept so that merely looking at a table leaves the
    // recipe as it was.
    int16_t current = RecipeCurrentView();
    int16_t changed = tlx_recipe_changed;
    // The temporary view is appended: with two views, 0 and 1, it becomes number 2.
    int16_t view = (int16_t)tlx_model.view_count;
    if (RecipeAddView(-1, view) != RCP_OK)
        return;
    VIEWREC *v = ModelView(view);
    v->table = (uint16_t)table;
    v->total_fields = t->field_count;
    ViewerOpen(dialog, ui_shell.instance, view, t->file, nullptr);
    RecipeDeleteView(view);
    RecipeSelectView(current);
    // Put back last, after the calls that add, delete and select views, so that none of them
    // leaves the recipe marked as changed.
    tlx_recipe_changed = changed;
}

void show_main_name(HWND dialog) {
    TABLEENTRY *t = ModelTable(0);
    SetDlgItemText(dialog, DB_FILE_NAME, t ? t->file : "");
}

// Select is available only while there is no main table, the other buttons only once there is one.
// Later replacement goes through New Main in the join dialog.
void select_enable(HWND dialog, bool have_main) {
    EnableWindow(GetDlgItem(dialog, DB_SELECT), !have_main);
    EnableWindow(GetDlgItem(dialog, DB_DISPLAY), have_main);
    EnableWindow(GetDlgItem(dialog, DB_ADD_JOINS), have_main);
    EnableWindow(GetDlgItem(dialog, IDOK), have_main);
}

// The main table's code page follows the character-set controls.
void follow_controls(HWND dialog, int16_t table) {
    // Without a table nothing is stored and only the combo's enabled state is refreshed;
    // show_table_charset relies on this.
    TABLEENTRY *t = ModelTable(table);
    if (t) {
        int16_t cp = CpControlsCodePage(dialog, DB_CHARSET_GROUP);
        // Compared first, so that clicking the button already chosen does not mark the recipe as
        // changed.
        if (t->code_page != (uint16_t)cp) {
            t->code_page = (uint16_t)cp;
            tlx_recipe_changed = 1;
        }
    }
    EnableWindow(GetDlgItem(dialog, DB_CHARSET_COMBO), IsWindowEnabled(GetDlgItem(dialog, DB_CHARSET_PC)) &&
                                                           IsDlgButtonChecked(dialog, DB_CHARSET_PC));
}

// Both dialogs call this ahead of their own switch; true means the command has been dealt with.
bool charset_command(HWND dialog, WPARAM id, LPARAM lp, int16_t table) {
    if (id == DB_CHARSET_ANSI || id == DB_CHARSET_PC) {
        // The buttons must be set first, because follow_controls reads the code page back from
        // them.
        CheckRadioButton(dialog, DB_CHARSET_ANSI, DB_CHARSET_PC, (int)id);
        follow_controls(dialog, table);
        return true;
    }
    if (id == DB_CHARSET_COMBO && HIWORD(lp) == CBN_SELCHANGE) {
        follow_controls(dialog, table);
        return true;
    }
    return false;
}

// Select: the main table chosen and added with the main view.
void select_main(HWND dialog) {
    char file[260] = {0};
    int16_t flag = 0;
    int16_t type = DbFillTypeList(dialog, DB_MSG_SELECT_TITLE, file, &flag);
    // A type of 0 means that the file dialog was cancelled or the table type was not recognized;
    // the recipe has not been touched yet.
    if (!type)
        return;
    // Must come before the code page is read below. A flag of 0 switches the group to ANSI, and
    // CpControlsCodePage then yields 0.
    CpEnableControls(dialog, DB_CHARSET_GROUP, flag);
    RAXHANDLE db, table;
    if (!open_table(file, type, 0, &db, &table))
        return;
    if (RecipeAddTable(file, CpControlsCodePage(dialog, DB_CHARSET_GROUP), table, db) != RCP_OK)
        return;
    // The main table needs its main view, so when the view cannot be added the table is taken out
    // again.
    if (RecipeAddView(0, 0) != RCP_OK) {
        RecipeDeleteTable(0);
        return;
    }
    show_main_name(dialog);
    select_enable(dialog, true);
    follow_controls(dialog, 0);
}

// Fills the character-set group and enables it for a table.
void show_table_charset(HWND dialog, int16_t table) {
    TABLEENTRY *t = ModelTable(table);
    CpInitControls(dialog, DB_CHARSET_GROUP, t ? (int16_t)t->code_page : -1);
    CpEnableControls(dialog, DB_CHARSET_GROUP, t ? (int16_t)t->type_flag : 0);
    // The number -1 names no table, so showing a table's character set does not write the controls
    // back into the model or mark the recipe as changed.
    follow_controls(dialog, -1);
}

// ---- Table Join ----

int16_t chosen_table(HWND dialog) {
    // The combo position is used as the table number, and select_table sets it the same way, so
    // the entries must stay in table order.
    int at = selected(dialog, JN_TABLES, CB_GETCURSEL);
    return at == CB_ERR ? -1 : (int16_t)at;
}

// DbJoinFillViewFields adds one entry for each view position, so the list index is the position
// that DbMapViewField expects.
int16_t chosen_view_field(HWND dialog) {
    int at = selected(dialog, JN_FIELDS, LB_GETCURSEL);
    return at == LB_ERR ? -1 : (int16_t)at;
}

// Entries are added in field order, because create_join takes the list index as the joined field's
// number. A database error ends the filling, with the names added so far left in the list.
void fill_lookup_fields(HWND dialog, int16_t table) {
    SendDlgItemMessage(dialog, JN_LOOKUP_FIELDS, LB_RESETCONTENT, 0, 0);
    TABLEENTRY *t = ModelTable(table);
    if (!t)
        return;
    for (uint16_t f = 0; f < t->field_count; f++) {
        const char *name = nullptr;
        int16_t r = RAX_FLDGETNAME(t->table, f, &name);
        if (r != 0) {
            DbErrorBox(table, r);
            return;
        }
        SendDlgItemMessage(dialog, JN_LOOKUP_FIELDS, LB_ADDSTRING, 0,
                           (LPARAM)CpTranslate(name ? name : "", (int16_t)t->code_page));
    }
}

void select_table(HWND dialog, int16_t table) {
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the character set and the lookup fields are brought
    // up to date here.
    SendDlgItemMessage(dialog, JN_TABLES, CB_SETCURSEL, (WPARAM)table, 0);
    show_table_charset(dialog, table);
    fill_lookup_fields(dialog, table);
}

void refill(HWND dialog, int16_t table) {
    UiFillTableCombo(dialog, JN_TABLES, table);
    select_table(dialog, table);
    DbJoinFillViewFields(dialog, RecipeCurrentView());
    // Comes last because it reads the selections of the lists refilled above. Resetting them
    // clears their selections, so Create stays disabled until a view field and a lookup field are
    // picked again.
    DbJoinUpdateControls(dialog);
}

// The dictionary of the combo: the entry without its extension, empty for
// "<none>" or no choice.
void dictionary_of_combo(HWND dialog, char *out) {
    char text[260] = {0};
    int at = UiGetComboText(dialog, JN_DICT, text);
    // Cleared first so that the first entry or no choice gives an empty name. The buffer must hold
    // DICT_NAME_SIZE characters, terminator included.
    out[0] = 0;
    if (at > 0)
        snprintf(out, DICT_NAME_SIZE, "%s", text);
}

// Joins the chosen view field to the chosen lookup field of the chosen table. A sub-view join
// first makes the view that shows the joined rows, and that view is removed again if the join
// cannot be added.
void create_join(HWND dialog) {
    int16_t view = RecipeCurrentView();
    int16_t position = chosen_view_field(dialog);
    int16_t table = chosen_table(dialog);
    int field2 = selected(dialog, JN_LOOKUP_FIELDS, LB_GETCURSEL);
    int16_t field1 = position;
    int16_t table1 = DbMapViewField(view, &field1);
    // The source has to be a field of a table, not a sub-view column, and the target cannot be
    // table 0, the main table.
    if (table1 < 0 || table1 >= SRC_SUBVIEW || table <= 0 || field2 < 0)
        return;
    JOINENTRY e{};
    e.view = (uint16_t)view;
    e.table1 = (uint16_t)table1;
    e.field1 = (uint16_t)field1;
    dictionary_of_combo(dialog, e.dictionary);
    e.ignore_case = IsDlgButtonChecked(dialog, JN_IGNORE_CASE) ? 1 : 0;
    e.table2 = (uint16_t)table;
    e.field2 = (uint16_t)field2;
    // With tlx_join_type 0 each new join is a lookup, whatever kind is remembered.
    bool subview = tlx_join_type != 0 && join_state.kind == JN_SUBVIEW;
    if (subview) {
        // The sub-view is appended under the current view, so with views 0 and 1 it gets number 2.
        // Number 0 belongs to the main view, which lets made_view 0 mean a plain lookup.
        int16_t made = (int16_t)tlx_model.view_count;
        if (RecipeAddView(view, made) != RCP_OK)
            return;
        ModelView(made)->table = (uint16_t)table;
        e.made_view = (uint8_t)made;
        // Makes the view the join starts from current again before the join is added.
        RecipeSelectView(view);
    }
    if (RecipeAddJoin(&e) != RCP_OK) {
        if (e.made_view)
            RecipeDeleteView(e.made_view);
        RecipeSelectView(view);
        return;
    }
    DbDeleteIndexFiles(1);
    refill(dialog, table);
}

void undo_join(HWND dialog) {
    int16_t join = join_keyed_at(RecipeCurrentView(), chosen_view_field(dialog));
    // The user is asked before anything is deleted; declining leaves the join and the view's
    // contents as they are.
    if (join < 0 || !DbClearViewFields(dialog, RecipeCurrentView()))
        return;
    int16_t view = RecipeCurrentView();
    RecipeDeleteJoin(join);
    // The current view may be gone together with the join; the main view then takes over.
    if (!ModelView(view))
        view = 0;
    RecipeSelectView(view);
    DbDeleteIndexFiles(1);
    refill(dialog, chosen_table(dialog) < 0 ? 0 : chosen_table(dialog));
}

void add_new(HWND dialog) {
    char file[260] = {0};
    int16_t flag = 0;
    int16_t type = DbFillTypeList(dialog, DB_MSG_SELECT_TITLE, file, &flag);
    if (!type)
        return;
    // Taken before the add: the new table is appended, so the old count becomes its number, both
    // for the error box and for the selection afterwards.
    int16_t number = (int16_t)tlx_model.table_count;
    RAXHANDLE db, table;
    if (!open_table(file, type, number, &db, &table))
        return;
    if (RecipeAddTable(file, CpControlsCodePage(dialog, DB_CHARSET_GROUP), table, db) != RCP_OK)
        return;
    refill(dialog, number);
}

void remove_table(HWND dialog) {
    int16_t table = chosen_table(dialog);
    // Zero is the main table and -1 no choice; neither can be removed here, nor can a table that a
    // join still uses as its target.
    if (table <= 0 || is_joined_table(table))
        return;
    RecipeDeleteTable(table);
    // The same number is selected again if it still exists, otherwise the last table. Of tables 0
    // to 3, removing 1 selects 1 again, while removing 3 leaves a count of 3 and selects 2.
    int16_t next = table < (int16_t)tlx_model.table_count ? table : (int16_t)(tlx_model.table_count - 1);
    refill(dialog, next);
}

// Swaps the file behind table 0 while the views keep their numbers. The new table is opened and
// compared first, so cancelling or a failed comparison leaves the old one in use.
void new_main(HWND dialog) {
    char file[260] = {0};
    int16_t flag = 0;
    int16_t type = DbFillTypeList(dialog, DB_MSG_SELECT_TITLE, file, &flag);
    if (!type)
        return;
    RAXHANDLE db, table;
    if (!open_table(file, type, 0, &db, &table))
        return;
    TABLEENTRY *old = ModelTable(0);
    if (!old) {
        // The new table has not been handed to the recipe yet, so its handles are closed here.
        close_table(db, table);
        return;
    }
    // The question is asked only when the fields differ. If the user declines to clear the main
    // view, the new table is closed and the old one stays.
    if (DbCompareMainTables(dialog, old->table, table) != 0 && !DbClearViewFields(dialog, 0)) {
        close_table(db, table);
        return;
    }
    // The new table, with table 0's code page, replaces table 0.
    int16_t code_page = (int16_t)old->code_page;
    // The slot where the new entry will be appended. With one table it lands in slot 1, is moved
    // to slot 0, and the count goes back to 1.
    int16_t count_before = (int16_t)tlx_model.table_count;
    if (RecipeAddTable(file, code_page, table, db) != RCP_OK)
        return;
    // The appended entry takes table 0's place; views and joins keep
    // naming table 0.
    tlx_model.tables[0] = tlx_model.tables[count_before];
    tlx_model.table_count = (uint16_t)count_before;
    // The old entry is no longer in the model but still holds its handles, so it is closed before
    // it is freed.
    close_table(old->db, old->table);
    free(old);
    tlx_recipe_changed = 1;
    DbDeleteIndexFiles(1);
    refill(dialog, 0);
}

void join_dictionary_changed(HWND dialog) {
    int16_t join = join_keyed_at(RecipeCurrentView(), chosen_view_field(dialog));
    int at = selected(dialog, JN_DICT, CB_GETCURSEL);
    // With no join on the chosen field the choice is only remembered, and DbJoinUpdateControls
    // selects it again at each refresh.
    if (join < 0) {
        join_state.dictionary = at == CB_ERR ? 0 : at;
        return;
    }
    JOINENTRY &e = tlx_model.joins[join];
    // The chosen field already carries a join, so its entry is changed in place.
    dictionary_of_combo(dialog, e.dictionary);
    e.ignore_case = IsDlgButtonChecked(dialog, JN_IGNORE_CASE) ? 1 : 0;
    tlx_recipe_changed = 1;
}

void join_ignore_case_changed(HWND dialog) {
    int16_t join = join_keyed_at(RecipeCurrentView(), chosen_view_field(dialog));
    // With no join there is nothing to store yet; create_join reads the check box itself.
    if (join < 0)
        return;
    tlx_model.joins[join].ignore_case = IsDlgButtonChecked(dialog, JN_IGNORE_CASE) ? 1 : 0;
    tlx_recipe_changed = 1;
}

// Calculated Field on a field of the current view (-1: a new one); the
// Fields list follows.
void calc_field(HWND dialog, int16_t index) {
    // The dialog answers 1 only after a field was stored; on Cancel the list and its selection
    // stay untouched.
    if (CalcRunFieldDialog(dialog, index)) {
        DbJoinFillViewFields(dialog, RecipeCurrentView());
        DbJoinUpdateControls(dialog);
    }
}

// A double click on a sub-view column makes that sub-view current.
void fields_double_click(HWND dialog) {
    int16_t position = chosen_view_field(dialog);
    if (position < 0)
        return;
    // Goes in as the position and comes back as the view number for a sub-view column, or as the
    // calculated field's index for a calculated one.
    int16_t number = position;
    int16_t source = DbMapViewField(RecipeCurrentView(), &number);
    if (source == SRC_SUBVIEW && ModelView(number)) {
        RecipeSelectView(number);
        DbJoinFillViewFields(dialog, number);
        DbJoinUpdateControls(dialog);
    } else if (source == SRC_CALC) {
        calc_field(dialog, number);
    }
}

// The only way out of Table Join, for OK and Cancel alike: it settles the saved copy and the
// flags, makes the main view current, pops the dialog level and ends the dialog.
void end_join(HWND dialog, int answer) {
    if (answer == IDOK && RecipeShell() && RecipeShell()->fill_view_combo)
        RecipeShell()->fill_view_combo(1);
    // A change of the joins made the kept join indexes stale; otherwise the
    // copy as it was comes back with the flags of the opening.
    bool loaded = RecipeRestoreTemp(dialog, answer == IDCANCEL ? 1 : 0) != 0;
    if (loaded) {
        // Index files that were changed in the meantime do not come back with the copy, so the
        // indexes then count as invalid.
        tlx_model.index_valid = tlx_index_files_changed ? 0 : join_state.index_valid;
        tlx_recipe_changed = join_state.changed;
    } else {
        // The edited recipe stays, and it counts as changed if it was so before the dialog or
        // became so in it.
        tlx_recipe_changed = tlx_recipe_changed || join_state.changed;
    }
    RecipeSelectView(0);
    UiPopContext();
    EndDialog(dialog, answer);
}

} // namespace

extern "C" {

// Controls are addressed relative to first: first is the group, + 1 the ANSI button, + 2 the PC
// button, + 3 the combo. Code pages count from 1 in combo order, 0 is ANSI, and a negative value
// asks for the defaults of a new table.
void CpInitControls(HWND dialog, int first, int16_t code_page) {
    HWND combo = GetDlgItem(dialog, first + 3);
    SendMessage(combo, CB_RESETCONTENT, 0, 0);
    for (int16_t n = 1; n <= CpCount(); n++)
        SendMessage(combo, CB_ADDSTRING, 0, (LPARAM)CpName(n));
    int16_t choice = code_page;
    if (code_page < 0) {
        char name[16];
        // A keyboard code page of 437 is looked up as "PC437".
        snprintf(name, sizeof name, "PC%d", GetKBCodePage());
        choice = CpFindByName(name);
        // An unknown keyboard page falls back to the first entry; with an empty list the combo is
        // left without a selection.
        if (choice < 0)
            choice = CpCount() > 0 ? 1 : 0;
        // A new table starts in ANSI; the combo offers the keyboard's page.
        SendMessage(combo, CB_SETCURSEL, choice > 0 ? (WPARAM)(choice - 1) : (WPARAM)-1, 0);
        CheckRadioButton(dialog, first + 1, first + 2, first + 1);
        EnableWindow(combo, FALSE);
        return;
    }
    // Code page 3 selects entry 2 and the PC button. Code page 0 selects entry 0 with the ANSI
    // button, and the combo is disabled.
    SendMessage(combo, CB_SETCURSEL, choice > 0 ? (WPARAM)(choice - 1) : 0, 0);
    CheckRadioButton(dialog, first + 1, first + 2, choice > 0 ? first + 2 : first + 1);
    EnableWindow(combo, choice > 0);
}

// Disabling also switches to ANSI, so CpControlsCodePage then answers 0. Enabling switches on all
// four controls and afterwards ties the combo to the PC button.
void CpEnableControls(HWND dialog, int first, int16_t enable) {
    for (int id = first; id < first + 4; id++)
        EnableWindow(GetDlgItem(dialog, id), enable ? TRUE : FALSE);
    if (!enable)
        CheckRadioButton(dialog, first + 1, first + 2, first + 1);
    else
        EnableWindow(GetDlgItem(dialog, first + 3), IsDlgButtonChecked(dialog, first + 2) != 0);
}

int16_t CpControlsCodePage(HWND dialog, int first) {
    if (!IsDlgButtonChecked(dialog, first + 2))
        return 0;
    LRESULT at = SendDlgItemMessage(dialog, first + 3, CB_GETCURSEL, 0, 0);
    if (at == CB_ERR)
        return 0;
    // Entry 0 is code page 1, the reverse of the step in CpInitControls.
    return (int16_t)(at + 1);
}

// Asks for a table file and returns its database type, or 0 when the user cancels or the type
// cannot be determined. The file buffer must hold at least 256 characters, as its size is not
// passed.
int16_t DbFillTypeList(HWND owner, UINT title, char *file, int16_t *type_flag) {
    std::string filter;
    for (int16_t i = 0; i < 16; i++) {
        char entry[33] = {0};
        // A type number without a dialog entry is skipped rather than ending the loop, so gaps in
        // the numbering do no harm.
        if (RAX_GETCOMMDLGTYPE(tlx_db_api, i, entry, sizeof entry) != 0 || !entry[0])
            continue;
        filter += entry;
        filter += '|';
    }
    char caption[128];
    UiString(title, caption, sizeof caption);
    QFSREQUEST r{};
    r.owner = owner;
    std::string start = RecipeGetItem(203);
    // A start such as "C:\DATA" becomes "C:\DATA\"; an empty one stays empty.
    if (!start.empty() && start.back() != '\\')
        start += '\\';
    r.start = start.c_str();
    snprintf(file, 256, "%s", start.c_str());
    r.file = file;
    // The request points into the local strings, so filter and start must not change until the
    // dialog has returned.
    r.filter = filter.c_str();
    r.flag = 1;
    (void)caption;
    if (!QfsOpenDialog(&r) || !file[0])
        return 0;
    int16_t type = 0, flag = 0;
    if (RAX_GETTABLETYPE(tlx_db_api, file, &type, &flag) != 0)
        return 0;
    if (type_flag)
        *type_flag = flag ? 1 : 0;
    return type;
}

// Returns 0 when the new table can stand in for the current one: it needs the same field names at
// the same positions, and extra fields at its end do no harm. With A, B, C now, A, B, C, D passes
// and A, C, B does not.
int16_t DbCompareMainTables(HWND owner, RAXHANDLE current, RAXHANDLE fresh) {
    uint16_t have = 0, now = 0;
    int16_t r = RAX_RECNFLDS(current, &have);
    if (r == 0)
        r = RAX_RECNFLDS(fresh, &now);
    if (r != 0)
        return DbErrorBox(0, r);
    if (now < have) {
        PubErrorBox(owner, DB_MSG_FEWER_FIELDS, nullptr, MB_ICONINFORMATION);
        return -1;
    }
    // Joins and views name fields by number, which is why each position is compared and not just
    // the set of names.
    for (uint16_t f = 0; f < have; f++) {
        const char *a = nullptr, *b = nullptr;
        r = RAX_FLDGETNAME(current, f, &a);
        if (r == 0)
            r = RAX_FLDGETNAME(fresh, f, &b);
        if (r != 0)
            return DbErrorBox(0, r);
        if (strcmp(a ? a : "", b ? b : "") != 0) {
            PubErrorBox(owner, DB_MSG_OTHER_FIELDS, nullptr, MB_ICONINFORMATION);
            return -1;
        }
    }
    return 0;
}

// Returns 1 when the caller may go on, either because there was nothing to clear or because the
// user agreed, and 0 when the user declined and nothing was changed.
int16_t DbClearViewFields(HWND owner, int16_t view) {
    VIEWREC *v = ModelView(view);
    if (!v)
        return 1;
    bool any =
        (v->fields && v->fields->count) || (v->calc && v->calc->count) || v->cond_count || v->key_count;
    if (!any)
        return 1;
    if (PubErrorBox(owner, DB_MSG_CLEAR_FIELDS, nullptr, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
        return 0;
    RecipeFreeFieldList(v->fields);
    CalcFreeList(v->calc);
    free(v->conds);
    v->conds = nullptr;
    // Pointer and count are reset together, so no later loop runs over the freed block.
    v->cond_count = 0;
    free(v->keys);
    v->keys = nullptr;
    v->key_count = 0;
    tlx_model.index_valid = 0;
    tlx_recipe_changed = 1;
    return 1;
}

void DbJoinFillViewFields(HWND dialog, int16_t view) {
    SendDlgItemMessage(dialog, JN_FIELDS, LB_RESETCONTENT, 0, 0);
    int16_t count = DbViewFieldCount(view);
    for (int16_t p = 0; p < count; p++) {
        std::string text = DbFieldDisplayName(view, p);
        int16_t join = join_keyed_at(view, p);
        // A column that a join is keyed on also shows the field it is joined from, after two "»"
        // signs.
        if (join >= 0) {
            const JOINENTRY &e = tlx_model.joins[join];
            text += " \xBB\xBB ";
            text += DbTableFieldName((int16_t)e.table1, (int16_t)e.field1);
        }
        SendDlgItemMessage(dialog, JN_FIELDS, LB_ADDSTRING, 0, (LPARAM)text.c_str());
    }
    // The views combo is filled only if the template has one; the template is chosen by
    // tlx_join_type.
    if (GetDlgItem(dialog, JN_VIEWS))
        UiFillViewCombo(dialog, JN_VIEWS);
}

// Works out the state of the buttons from the current selections and the model alone, so it has to
// run after each change to either.
void DbJoinUpdateControls(HWND dialog) {
    int16_t view = RecipeCurrentView();
    int16_t table = chosen_table(dialog);
    int16_t position = chosen_view_field(dialog);
    int lookup = selected(dialog, JN_LOOKUP_FIELDS, LB_GETCURSEL);
    int16_t field = position;
    // With no field chosen both values are -1, which disables Create as well as Undo.
    int16_t source = position >= 0 ? DbMapViewField(view, &field) : -1;
    int16_t keyed = position >= 0 ? join_keyed_at(view, position) : -1;
    bool memo = false;
    if (TABLEENTRY *t = ModelTable(table); t && lookup != LB_ERR) {
        uint16_t type = 0;
        RAX_FLDGETTYPE(t->table, (uint16_t)lookup, &type);
        // The kind is in the low four bits: a type of 0x17 gives 7 and counts as a memo, which
        // cannot be a lookup field.
        memo = (type & 0x0F) == 7;
    }
    // Each joined table is the target of one join, and a field that already carries a join can
    // only have it undone. create_join does not repeat the tests for the join limit and memo
    // fields, so it depends on the button being disabled.
    bool create = table > 0 && tlx_model.join_count < DB_MAX_JOINS && source >= 0 && source < SRC_SUBVIEW &&
                  !is_joined_table(table) && lookup != LB_ERR && !memo && keyed < 0;
    bool undo = keyed >= 0 && !is_source_table((int16_t)tlx_model.joins[keyed].table2);
    EnableWindow(GetDlgItem(dialog, JN_CREATE), create);
    EnableWindow(GetDlgItem(dialog, JN_UNDO), undo);
    // Create needs a field without a join and Undo one with a join, so at most one of the two is
    // on.
    bool either = create || undo;
    for (int id : {JN_JOIN_AS, JN_LOOKUP, JN_SUBVIEW, JN_DICT_LABEL, JN_DICT, JN_IGNORE_CASE})
        EnableWindow(GetDlgItem(dialog, id), either);
    // With an undoable join the controls show that join's own settings; otherwise they show the
    // choices remembered for the next one.
    if (undo) {
        const JOINENTRY &e = tlx_model.joins[keyed];
        UiSelectDictionary(GetDlgItem(dialog, JN_DICT), e.dictionary);
        CheckRadioButton(dialog, JN_LOOKUP, JN_SUBVIEW, e.made_view ? JN_SUBVIEW : JN_LOOKUP);
        CheckDlgButton(dialog, JN_IGNORE_CASE, e.ignore_case);
    } else {
        SendDlgItemMessage(dialog, JN_DICT, CB_SETCURSEL, (WPARAM)join_state.dictionary, 0);
        CheckRadioButton(dialog, JN_LOOKUP, JN_SUBVIEW, join_state.kind);
    }
    EnableWindow(GetDlgItem(dialog, JN_REMOVE), table > 0 && !is_joined_table(table));
    EnableWindow(GetDlgItem(dialog, JN_NEW_MAIN), tlx_model.join_count == 0);
    VIEWREC *v = ModelView(view);
    bool calc_chosen = source == SRC_CALC;
    // A chosen calculated field can be modified even when the list is full; the limit only stops
    // new ones.
    EnableWindow(GetDlgItem(dialog, JN_CALC), calc_chosen || (v && v->calc && v->calc->count < DB_MAX_CALC));
}

LRESULT DbSelectDbDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG: {
        // When the push is refused no level was opened, so the dialog ends without UiPopContext.
        if (!UiPushContext(dialog, "SELECTDB", DB_HELP_SELECT, 0)) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        TABLEENTRY *t = ModelTable(0);
        select_state = SelectState{};
        select_state.had_main = t != nullptr;
        select_state.changed = tlx_recipe_changed;
        CpInitControls(dialog, DB_CHARSET_GROUP, t ? (int16_t)t->code_page : -1);
        if (t) {
            select_state.code_page = (int16_t)t->code_page;
            CpEnableControls(dialog, DB_CHARSET_GROUP, (int16_t)t->type_flag);
        }
        show_main_name(dialog);
        select_enable(dialog, t != nullptr);
        RecipeSelectView(0);
        return TRUE;
    }
    case WM_COMMAND:
        if (charset_command(dialog, wp, lp, 0))
            return TRUE;
        switch (wp) {
        case DB_SELECT:
            select_main(dialog);
            return TRUE;
        case DB_DISPLAY:
            display_table(dialog, 0);
            return TRUE;
        case DB_ADD_JOINS: {
            // Stores the controls' code page in table 0 first, because the join dialog shows the
            // one in the model and the controls are filled anew on return.
            follow_controls(dialog, 0);
            char name[16];
            // The template is TBLJOIN0 or TBLJOIN1, and the same procedure serves both.
            snprintf(name, sizeof name, "TBLJOIN%d", tlx_join_type ? 1 : 0);
            UiRunModal(name, dialog, DbTableJoinDlgProc);
            // Looked up only now, because New Main may have replaced and freed the entry while the
            // join dialog was open.
            TABLEENTRY *t = ModelTable(0);
            CpInitControls(dialog, DB_CHARSET_GROUP, t ? (int16_t)t->code_page : -1);
            CpEnableControls(dialog, DB_CHARSET_GROUP, t ? (int16_t)t->type_flag : 0);
            show_main_name(dialog);
            select_enable(dialog, t != nullptr);
            return TRUE;
        }
        case IDOK:
            UiPopContext();
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            if (!select_state.had_main) {
                // The table chosen meanwhile goes again: no database.
                while (tlx_model.view_count)
                    RecipeDeleteView((int16_t)(tlx_model.view_count - 1));
                // The tables go after the views, which refer to them by number, and from the last
                // one down, so the remaining numbers do not shift.
                while (tlx_model.table_count)
                    RecipeDeleteTable((int16_t)(tlx_model.table_count - 1));
                tlx_recipe_changed = select_state.changed;
            } else if (TABLEENTRY *t = ModelTable(0)) {
                t->code_page = (uint16_t)select_state.code_page;
            }
            UiPopContext();
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

LRESULT DbTableJoinDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG: {
        if (!UiPushContext(dialog, "TBLJOIN", DB_HELP_JOIN, 0)) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        join_state = JoinState{};
        join_state.changed = tlx_recipe_changed;
        // The copy that end_join brings back on Cancel; the changed flag is noted beforehand, and
        // the index flag is cleared so that it reports this session only.
        RecipeSaveTemp(dialog);
        tlx_index_files_changed = 0;
        join_state.index_valid = tlx_model.index_valid;
        RecipeSelectView(0);
        // The dictionaries must be listed before refill, whose last step selects an entry in that
        // combo.
        UiFillDictionaries(GetDlgItem(dialog, JN_DICT));
        refill(dialog, 0);
        return TRUE;
    }
    case WM_COMMAND: {
        int16_t table = chosen_table(dialog);
        if (charset_command(dialog, wp, lp, table))
            return TRUE;
        switch (wp) {
        case JN_VIEWS:
            if (HIWORD(lp) == CBN_SELCHANGE) {
                int at = selected(dialog, JN_VIEWS, CB_GETCURSEL);
                if (at != CB_ERR) {
                    RecipeSelectView(
                        (int16_t)SendDlgItemMessage(dialog, JN_VIEWS, CB_GETITEMDATA, (WPARAM)at, 0));
                    DbJoinFillViewFields(dialog, RecipeCurrentView());
                    DbJoinUpdateControls(dialog);
                }
            }
            return TRUE;
        case JN_TABLES:
            if (HIWORD(lp) == CBN_SELCHANGE && table >= 0) {
                select_table(dialog, table);
                DbJoinUpdateControls(dialog);
            }
            return TRUE;
        case JN_FIELDS:
            if (HIWORD(lp) == LBN_DBLCLK)
                fields_double_click(dialog);
            // Runs for each notification of the list, after a double click may have changed the
            // current view.
            DbJoinUpdateControls(dialog);
            return TRUE;
        case JN_LOOKUP_FIELDS:
            DbJoinUpdateControls(dialog);
            return TRUE;
        case JN_LOOKUP:
        case JN_SUBVIEW:
            join_state.kind = (int16_t)wp;
            CheckRadioButton(dialog, JN_LOOKUP, JN_SUBVIEW, (int)wp);
            return TRUE;
        case JN_DICT:
            if (HIWORD(lp) == CBN_SELCHANGE)
                join_dictionary_changed(dialog);
            return TRUE;
        case JN_IGNORE_CASE:
            join_ignore_case_changed(dialog);
            return TRUE;
        case JN_VIEW_DISPLAY:
            if (CalcGetNow() == 0)
                ViewerOpen(dialog, ui_shell.instance, 0, ViewerViewName(RecipeCurrentView()), nullptr);
            return TRUE;
        case JN_TABLE_DISPLAY:
            display_table(dialog, table);
            return TRUE;
        case JN_CALC: {
            int16_t number = chosen_view_field(dialog);
            int16_t source = number >= 0 ? DbMapViewField(RecipeCurrentView(), &number) : -1;
            // A chosen calculated field is modified; with another field or none chosen, -1 starts
            // a new one.
            calc_field(dialog, source == SRC_CALC ? number : (int16_t)-1);
            return TRUE;
        }
        case JN_NEW_MAIN:
            new_main(dialog);
            return TRUE;
        case JN_ADD_NEW:
            add_new(dialog);
            return TRUE;
        case JN_REMOVE:
            remove_table(dialog);
            return TRUE;
        case JN_CREATE:
            create_join(dialog);
            return TRUE;
        case JN_UNDO:
            undo_join(dialog);
            return TRUE;
        case IDOK:
        case IDCANCEL:
            end_join(dialog, (int)wp);
            return TRUE;
        }
        return FALSE;
    }
    }
    return FALSE;
}

int16_t DbRunSelectDatabase(HWND main) {
    int r = UiRunModal("SELECTDB", main, DbSelectDbDlgProc);
    // Menus and the views combo are refreshed after Cancel too, since Cancel may have deleted the
    // table and views added in the dialog.
    PubRefreshState();
    if (RecipeShell() && RecipeShell()->fill_view_combo)
        RecipeShell()->fill_view_combo(1);
    return r == IDOK ? 1 : 0;
}

} // extern "C"
