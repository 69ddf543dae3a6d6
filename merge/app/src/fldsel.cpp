// Field Selection: the document structure of the current view as a tree
// (Document Control, the heading levels, the body, the subtotal blocks and
// the totals), the fields of the chosen block, the view's available fields,
// and the Counter of a heading level. Cancel puts back every entry and
// document-block record as they were when the dialog opened.
#include "tlxapp/tlxdoc.h"

#include "tlxapp/tlxapp.h"
#include "tlxapp/tlxsel.h"

#include "tlx/model.h"
#include "tlx/outemit.h"
#include "tlx/recipe.h"
#include "tlxui/tlxui.h"
#include "win/windows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Edits the view's live entries and document-block records in place, with a tree of packed level
// and kind values mirroring them. Opening copies the records to memory and the entries to a
// temporary file, then adds placeholders where the merged block or the body is missing. Selecting
// a node stores the values typed for the node shown before, then refills the block's list and the
// buttons. OK refuses empty blocks other than the merged one, and Cancel swaps the saved copies
// back in. The handlers share fs, whose shown_level and shown_kind say where typed values belong.
enum {
    MSG_EMPTY_BLOCK = 1830,
    MSG_TEMP_FILE = 1839,
    STR_FUNCTION_FIRST = 1808,
    STR_NODE_FIRST = 1816,
    STR_CAPTION_HEADING = 1824,
    STR_CAPTION_MERGED = 1825,
    STR_CAPTION_SUBTOTAL = 1826,
    STR_CAPTION_TOTALS = 1827,
    STR_CAPTION_BODY = 1828,
    STR_WIDEST_NODE = 1829,
    STR_CONTROL_ON = 1832,
    STR_CONTROL_OFF = 1833,
    TREE_INDENT = 20,
    ICON_SIZE = 13,
};

// What the dialog keeps while it is open.
struct FieldSelection {
    int16_t shown_level = -1; // the node whose Records and Outside values are on show
    // With -1 here save_heading_values does nothing. Handlers set it when the values are already
    // stored or their level is gone.
    int16_t shown_kind = -1;
    // Holds level_count + 1 records, because record 0 belongs to the level 0 node.
    std::vector<DOCBLOCK> blocks; // the view's records at opening
    uint16_t level_count = 0;
    uint16_t field_count = 0;
    // Stays open from on_init until drop_temp_file, since Cancel reads the entries back through
    // the same handle.
    HFILE temp = HFILE_ERROR;
    char temp_name[144] = {0};
    // Texts and formats for draw_node: 0 is the level 0 heading, 1 and 2 the bold and normal parts
    // of a heading, 3 the body, 4 and 5 the two parts of a subtotal, and 6 the totals.
    char node_text[7][64] = {};
    HBITMAP control_on = nullptr, control_off = nullptr, header = nullptr, functions[7] = {};
    // A null normal font tells make_drawing_objects that nothing has been created yet.
    HFONT normal = nullptr, bold = nullptr;
    HBRUSH tree_brush = nullptr;
    HPEN light = nullptr, dark = nullptr;
    int text_height = 12; // of the normal font
    int bold_height = 13;
    int node_width = 0; // the widest node's box
} fs;

VIEWREC *view() {
    return ModelView(RecipeCurrentView());
}

uint16_t flags_of(int16_t i) {
    // Item 10 holds the block marks. A value of 0 means a body entry, and the loops below use the
    // first such entry as the end of the marked blocks.
    return (uint16_t)RecipeGetFieldLong(-1, i, 10);
}

uint16_t function_of(int16_t i) {
    // For a real subtotal or totals field this is the function number counted from 1, one more
    // than its row in the function combo box.
    return (uint16_t)RecipeGetFieldLong(-1, i, 11);
}

int16_t entry_count() {
    return RecipeFieldCount();
}

bool table_method() {
    VIEWREC *v = view();
    return v && v->method == METHOD_TABLE;
}

// ---- The tree ----

HWND tree(HWND dialog) {
    return GetDlgItem(dialog, FS_TREE);
}

int node_count(HWND dialog) {
    return (int)SendMessage(tree(dialog), LB_GETCOUNT, 0, 0);
}

DWORD node_at(HWND dialog, int index) {
    // The item data is the node itself, with the level in the low word and the kind in the high
    // word.
    return (DWORD)SendMessage(tree(dialog), LB_GETITEMDATA, (WPARAM)index, 0);
}

int16_t node_level(DWORD node) {
    return (int16_t)LOWORD(node);
}

int16_t node_kind(DWORD node) {
    return (int16_t)HIWORD(node);
}

void insert_node(HWND dialog, int index, int16_t level, int16_t kind) {
    // The tree list box stores the packed node in place of a string. That works for an owner-drawn
    // list box without its own strings, where the value passed on insertion becomes the item data.
    SendMessage(tree(dialog), LB_INSERTSTRING, (WPARAM)index, (LPARAM)MAKELONG(level, kind));
}

int selected_node_index(HWND dialog) {
    LRESULT at = SendMessage(tree(dialog), LB_GETCURSEL, 0, 0);
    return at == LB_ERR ? -1 : (int)at;
}

DWORD selected_node(HWND dialog) {
    int at = selected_node_index(dialog);
    // With nothing selected, callers get a body node of level 0, so the heading and subtotal
    // commands see a kind they reject.
    return at < 0 ? MAKELONG(0, NODE_BODY) : node_at(dialog, at);
}

int find_node(HWND dialog, int16_t level, int16_t kind) {
    int n = node_count(dialog);
    for (int i = 0; i < n; i++)
        if (node_at(dialog, i) == (DWORD)MAKELONG(level, kind))
            return i;
    return -1;
}

int16_t heading_levels() {
    int16_t n = 0;
    for (int16_t i = 0; i < entry_count(); i++)
        if (flags_of(i) & BF_HEAD_FIRST)
            n++;
    return n;
}

void set_tree_extent(HWND dialog) {
    int16_t deepest = 0;
    int n = node_count(dialog);
    for (int i = 0; i < n; i++)
        deepest = std::max(deepest, node_level(node_at(dialog, i)));
    // With a deepest level of 3 and a node width of 150 the extent is 3 * 20 + 150 + 40 = 250
    // pixels. It has to be set again whenever levels are added or removed.
    SendMessage(tree(dialog), LB_SETHORIZONTALEXTENT, (WPARAM)(deepest * TREE_INDENT + fs.node_width + 40),
                0);
}

// ---- The blocks in the entry list ----

// The first entry of a node's block, -1 when it has none.
int16_t block_start(int16_t level, int16_t kind) {
    // The list runs totals, merged block, then each level's subtotal followed by its heading, and
    // last the body. j is the level of the latest heading seen, with the merged block as 0 and -1
    // before it.
    int16_t j = -1, n = entry_count();
    for (int16_t i = 0; i < n; i++) {
        uint16_t f = flags_of(i);
        if (f & (BF_HEAD_FIRST | BF_MERGED_FIRST))
            j++;
        if (kind == NODE_HEADING && j == level && (f & (BF_HEAD_FIRST | BF_MERGED_FIRST)))
            return i;
        // A subtotal stands before its own heading, so j is still one lower. With totals, merged,
        // subtotal 1, heading 1 and body at positions 0 to 4, subtotal 1 is found at 2 while j is
        // 0; the totals are found at 0 while j is -1.
        if (kind == NODE_SUBTOTAL && j == level - 1 && (f & (BF_SUB_FIRST | BF_TOTAL_FIRST)))
            return i;
        // The first entry without marks opens the body. No heading or subtotal is looked for
        // beyond it.
        if (f == 0)
            return kind == NODE_BODY ? i : -1;
    }
    return -1;
}

// The last entry of the block that starts at first.
int16_t block_end(int16_t first, uint16_t end_marks) {
    int16_t n = entry_count();
    for (int16_t i = first; i < n; i++)
        if (flags_of(i) & end_marks)
            return i;
    // Without an end mark the block is taken to run to the end of the list, which is how the body
    // ends, since its entries carry no marks.
    return (int16_t)(n - 1);
}

// The n-th (from 1) entry with one of the marks, -1 when there are fewer.
int16_t nth_marked(int16_t nth, uint16_t marks) {
    int16_t seen = 0, n = entry_count();
    // The merged block counts as the first when its mark is in the mask. With BF_HEAD_FIRST and
    // BF_MERGED_FIRST, nth 1 gives the merged block and nth 3 gives heading 2.
    for (int16_t i = 0; i < n; i++)
        if ((flags_of(i) & marks) && ++seen == nth)
            return i;
    return -1;
}

bool is_placeholder_here(HWND dialog, int16_t position) {
    FLDENTRY e;
    if (FldReadEntry(position, &e) != RCP_OK)
        return false;
    if ((e.flags & (BF_HEAD | BF_MERGED)) && e.function != 0)
        return true;
    if ((e.flags & (BF_SUB | BF_TOTAL)) && e.function == 0)
        return true;
    // Unlike FldIsPlaceholder, this accepts a body placeholder only when it is the sole row in
    // Selected. The answer therefore holds only while Selected shows the block that contains the
    // position.
    return e.flags == 0 && e.function != 0 && SendDlgItemMessage(dialog, FS_SELECTED, LB_GETCOUNT, 0, 0) == 1;
}

// The list position of the selected entry of Selected, -1 for none.
int16_t selected_entry(HWND dialog) {
    LRESULT at = SendDlgItemMessage(dialog, FS_SELECTED, LB_GETCURSEL, 0, 0);
    if (at == LB_ERR)
        return -1;
    // The item data is the entry's position in the whole list, not its row in the block. It goes
    // stale when entries are inserted or deleted, so edits refill the list afterwards.
    return (int16_t)SendDlgItemMessage(dialog, FS_SELECTED, LB_GETITEMDATA, (WPARAM)at, 0);
}

int function_choice(HWND dialog) {
    LRESULT c = SendDlgItemMessage(dialog, FS_FUNCTION, CB_GETCURSEL, 0, 0);
    // No choice counts as row 0, so a new subtotal field gets function 1.
    return c == CB_ERR ? 0 : (int)c;
}

void show(HWND dialog, int id, bool on) {
    ShowWindow(GetDlgItem(dialog, id), on ? SW_SHOW : SW_HIDE);
}

void enable(HWND dialog, int id, bool on) {
    EnableWindow(GetDlgItem(dialog, id), on);
}

void show_function(HWND dialog) {
    int16_t at = selected_entry(dialog);
    if (at < 0 || !(flags_of(at) & (BF_SUB | BF_TOTAL)))
        return;
    uint16_t fn = function_of(at);
    // Function 3 selects row 2. A placeholder's 0 fails the test and leaves the combo box as it
    // was. Setting the row by message sends no CBN_SELCHANGE, so function_changed isn't triggered.
    if (fn >= 1 && fn <= FLD_FUNCTIONS)
        SendDlgItemMessage(dialog, FS_FUNCTION, CB_SETCURSEL, fn - 1, 0);
}

void update_buttons(HWND dialog);

// Fills Selected with the node's block and selects its entry `select`
// (the last one when past the end).
void fill_block_list(HWND dialog, DWORD node, int select) {
    HWND list = GetDlgItem(dialog, FS_SELECTED);
    SendMessage(list, WM_SETREDRAW, FALSE, 0);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    int16_t first = block_start(node_level(node), node_kind(node));
    int16_t n = entry_count();
    // A missing block gives first as -1, so the loop doesn't run and the list stays empty.
    for (int16_t i = first; i >= 0 && i < n; i++) {
        LRESULT at = SendMessage(list, LB_ADDSTRING, 0, (LPARAM)RecipeGetFieldItem(-1, i, 1));
        SendMessage(list, LB_SETITEMDATA, (WPARAM)at, (LPARAM)i);
        // A marked block stops at its last mark. Body entries have none, so the body runs to the
        // end of the list.
        if (flags_of(i) & BF_ENDS)
            break;
    }
    int count = (int)SendMessage(list, LB_GETCOUNT, 0, 0);
    // For an empty list this makes select -1, and no row is selected.
    if (select >= count)
        select = count - 1;
    if (select >= 0)
        SendMessage(list, LB_SETCURSEL, (WPARAM)select, 0);
    SendMessage(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
    show_function(dialog);
}

// Refills Selected for the selected node with the entry at position chosen.
void refill_at(HWND dialog, int16_t position) {
    DWORD node = selected_node(dialog);
    int16_t first = block_start(node_level(node), node_kind(node));
    // Turns a list position into a row: in a block that starts at 4, position 6 is row 2. A
    // position before the block selects row 0.
    fill_block_list(dialog, node, first >= 0 && position >= first ? position - first : 0);
    update_buttons(dialog);
}

bool full() {
    VIEWREC *v = view();
    // Either limit blocks a new level, because a level needs both a document-block record and an
    // entry.
    return (v && v->block_count >= FLD_MAX_LEVELS) || entry_count() >= FLD_MAX_ENTRIES;
}

void update_buttons(HWND dialog) {
    DWORD node = selected_node(dialog);
    int16_t level = node_level(node), kind = node_kind(node);
    // Level 0 is the merged block. It can have a level inserted below it, but it can't be removed
    // or have one inserted above it.
    bool heading = kind == NODE_HEADING, real_heading = heading && level >= 1;
    bool body = kind == NODE_BODY;
    int16_t at = selected_entry(dialog);
    bool placeholder = at >= 0 && is_placeholder_here(dialog, at);
    bool room = entry_count() < FLD_MAX_ENTRIES;
    enable(dialog, FS_INSERT_ABOVE, !full() && (real_heading || body));
    enable(dialog, FS_INSERT_BELOW, !full() && heading);
    enable(dialog, FS_REMOVE_LEVEL, real_heading);
    if (table_method()) {
        bool outside_ok = false;
        VIEWREC *v = view();
        // Outside levels form an unbroken run from level 1. A level can be turned on when it is
        // level 1 or the one before is on, and turned off when it is the last level or the next
        // one is off. With levels 1 and 2 on and 3 off, 2 can go off and 3 can go on, but 1 can't
        // change.
        if (real_heading && v && level <= (int16_t)v->block_count) {
            bool outside = v->blocks[level].outside == 'O';
            int16_t n = (int16_t)v->block_count;
            if (outside)
                outside_ok = level == n || v->blocks[level + 1].outside != 'O';
            else
                outside_ok = level == 1 || v->blocks[level - 1].outside == 'O';
        }
        enable(dialog, FS_OUTSIDE, outside_ok);
    } else {
        enable(dialog, FS_COUNTER, heading);
        VIEWREC *v = view();
        bool counter = false;
        if (heading && v && level <= (int16_t)v->block_count) {
            const DOCBLOCK &b = v->blocks[level];
            // A counter shows as set when it has an interval and at least one of its two texts.
            counter = b.repeat2 != 0 && (b.text[0] || b.end_text[0]);
        }
        show(dialog, FS_COUNTER_MARK, counter);
    }
    bool has_block = heading && find_node(dialog, level, NODE_SUBTOTAL) >= 0;
    // A level has at most one subtotal block, so adding is offered only while the tree has no such
    // node.
    enable(dialog, FS_ADD_SUBTOTAL, room && heading && !has_block);
    enable(dialog, FS_REMOVE_SUBTOTAL, kind == NODE_SUBTOTAL);
    enable(dialog, FS_CUT, at >= 0 && !placeholder);
    enable(dialog, FS_COPY, at >= 0 && !placeholder);
    // Pasting needs a selected entry, because the pasted one takes its block marks from that
    // neighbour.
    bool paste = RecipeClipboardFull() && room;
    enable(dialog, FS_PASTE_ABOVE, paste && at >= 0);
    enable(dialog, FS_PASTE_BELOW, paste && at >= 0);
    bool available = SendDlgItemMessage(dialog, FS_AVAILABLE, LB_GETSELCOUNT, 0, 0) > 0;
    enable(dialog, FS_ADD_FIELDS, available && room);
    enable(dialog, FS_CONTROL, real_heading && at >= 0 && !placeholder);
    if (real_heading && at >= 0) {
        char text[32];
        bool off = flags_of(at) & BF_CONTROL_OFF;
        // The button names the action, not the state: an entry whose control is off gets the text
        // that turns it on.
        SetDlgItemText(dialog, FS_CONTROL,
                       UiString(off ? STR_CONTROL_ON : STR_CONTROL_OFF, text, sizeof text));
    }
    enable(dialog, IDOK, entry_count() > 1);
}

// ---- The node on show ----

void save_heading_values(HWND dialog) {
    VIEWREC *v = view();
    // Values go to the level on show, not to the selected node. By the time a selection change
    // arrives the list box has already moved to the new node.
    int16_t level = fs.shown_level;
    if (!v || fs.shown_kind != NODE_HEADING || level < 0 || level > (int16_t)v->block_count)
        return;
    DOCBLOCK &b = v->blocks[level];
    if (level >= 1) {
        char text[16] = {0};
        GetDlgItemText(dialog, FS_RECORDS, text, sizeof text);
        char *end = nullptr;
        unsigned long value = strtoul(text, &end, 10);
        // An empty field stores 0. Text with a stray character, such as 12a, or a value above
        // 65535 leaves the old count in place.
        if (!text[0])
            b.repeat1 = 0;
        else if (end && *end == 0 && value <= 0xFFFF)
            b.repeat1 = (uint16_t)value;
        // The field no longer holds the real value after this, so a second save before select_node
        // refills it would store 0. The insert and add handlers set shown_kind to -1 after saving
        // for that reason.
        SetDlgItemText(dialog, FS_RECORDS, "0");
        if (table_method())
            b.outside = IsDlgButtonChecked(dialog, FS_OUTSIDE) ? 'O' : 0;
    }
}

void select_node(HWND dialog) {
    // This has to come before shown_level and shown_kind change, or the old node's values would
    // land in the new node's record.
    save_heading_values(dialog);
    DWORD node = selected_node(dialog);
    int16_t level = node_level(node), kind = node_kind(node);
    fs.shown_level = level;
    fs.shown_kind = kind;
    char format[96], text[96];
    bool records = false, function = false;
    if (kind == NODE_HEADING && level >= 1) {
        snprintf(text, sizeof text, UiString(STR_CAPTION_HEADING, format, sizeof format), (unsigned)level);
        records = true;
    } else if (kind == NODE_HEADING) {
        UiString(STR_CAPTION_MERGED, text, sizeof text);
    } else if (kind == NODE_SUBTOTAL && level >= 1) {
        snprintf(text, sizeof text, UiString(STR_CAPTION_SUBTOTAL, format, sizeof format), (unsigned)level);
        function = true;
    } else if (kind == NODE_SUBTOTAL) {
        UiString(STR_CAPTION_TOTALS, text, sizeof text);
        function = true;
    } else {
        UiString(STR_CAPTION_BODY, text, sizeof text);
    }
    SetDlgItemText(dialog, FS_CAPTION, text);
    for (int id : {FS_RECORDS_LABEL, FS_RECORDS, FS_CONTROL})
        show(dialog, id, records);
    for (int id : {FS_FUNCTION_LABEL, FS_FUNCTION})
        show(dialog, id, function);
    VIEWREC *v = view();
    if (records && v && level <= (int16_t)v->block_count) {
        char value[16] = "";
        // A count of 0 is shown as an empty field, which save_heading_values turns back into 0.
        if (v->blocks[level].repeat1)
            snprintf(value, sizeof value, "%u", (unsigned)v->blocks[level].repeat1);
        SetDlgItemText(dialog, FS_RECORDS, value);
    }
    if (table_method() && kind == NODE_HEADING && v && level <= (int16_t)v->block_count)
        CheckDlgButton(dialog, FS_OUTSIDE, level >= 1 && v->blocks[level].outside == 'O');
    // The list is filled before the buttons are updated, because their state depends on the
    // selected row and the row count.
    fill_block_list(dialog, node, 0);
    update_buttons(dialog);
}

// Selects the tree node at index (the one before when past the end).
void choose_node(HWND dialog, int index) {
    int n = node_count(dialog);
    if (index >= n)
        index = n - 1;
    SendMessage(tree(dialog), LB_SETCURSEL, (WPARAM)std::max(index, 0), 0);
    // LB_SETCURSEL sends no notification, so the switch to the new node is made by hand.
    select_node(dialog);
}

// ---- Opening ----

bool write_temp_file() {
    if (!GetTempFileName(0, "TLX", 0, fs.temp_name))
        return false;
    OFSTRUCT of{};
    // The file is opened for exclusive use and stays open. A failure here leaves the name set, so
    // the caller still has to run drop_temp_file.
    fs.temp = OpenFile(fs.temp_name, &of, OF_READWRITE | OF_SHARE_EXCLUSIVE);
    if (fs.temp == HFILE_ERROR)
        return false;
    for (int16_t i = 0; i < (int16_t)fs.field_count; i++) {
        PACKEDSTR e = RecipeFieldEntry(-1, i);
        uint16_t size = e ? RecipeBlockSize(e, RCP_FIELD_PREFIX) : 0;
        // Each entry is stored as its size, low byte first, followed by the block itself. A block
        // of 300 bytes starts with 2C 01, which read_back turns back into 300.
        uint8_t length[2] = {(uint8_t)size, (uint8_t)(size >> 8)};
        if (_lwrite(fs.temp, length, 2) != 2 || _lwrite(fs.temp, e, size) != size)
            return false;
    }
    return true;
}

void drop_temp_file() {
    // The handle is closed before the file is deleted. Both steps check their own state, so this
    // also works after an opening that got only halfway.
    if (fs.temp != HFILE_ERROR)
        _lclose(fs.temp);
    fs.temp = HFILE_ERROR;
    if (fs.temp_name[0]) {
        OFSTRUCT of{};
        OpenFile(fs.temp_name, &of, OF_DELETE);
    }
    fs.temp_name[0] = 0;
}

void ensure_merged_block() {
    int16_t i = 0, n = entry_count();
    // Totals come before the merged block, so they are skipped to find its place. The block must
    // exist because block_start, nth_marked and the tree count it as level 0.
    while (i < n && (flags_of(i) & BF_TOTAL))
        i++;
    if (i < n && (flags_of(i) & BF_MERGED))
        return;
    FLDENTRY e;
    FldPlaceholder(&e, PH_MERGED);
    FldInsertEntry(i, &e);
}

void build_tree(HWND dialog) {
    SendMessage(tree(dialog), LB_RESETCONTENT, 0, 0);
    int16_t n = entry_count(), i = 0, c = 1;
    // Each subtotal node is inserted at row 0, so later ones push earlier ones down: totals,
    // subtotal 1 and subtotal 2 in the list end as subtotal 2, subtotal 1, totals in the tree.
    for (; i < n; i++) {
        uint16_t f = flags_of(i);
        if (f == 0)
            break;
        // A subtotal comes before its heading, so c is still the level it belongs to. The heading
        // then raises it for the next one.
        if (f & BF_SUB_FIRST)
            insert_node(dialog, 0, c, NODE_SUBTOTAL);
        if (f & BF_TOTAL_FIRST)
            insert_node(dialog, 0, 0, NODE_SUBTOTAL);
        if (f & BF_HEAD_FIRST)
            c++;
    }
    insert_node(dialog, 0, 0, NODE_HEADING);
    int16_t k = 0;
    for (int16_t j = 0; j < n; j++) {
        uint16_t f = flags_of(j);
        if (f == 0)
            break;
        if (f & BF_HEAD_FIRST) {
            k++;
            // Headings go in front of the subtotals at the row equal to their level. insert_level
            // relies on this when it uses a row number as a level.
            insert_node(dialog, k, k, NODE_HEADING);
        }
    }
    insert_node(dialog, k + 1, (int16_t)(k + 1), NODE_BODY);
    // The first loop ran off the end, so the list has no body entry. A placeholder is appended, so
    // that the body node has something to show and to add fields after.
    if (i >= n) {
        FLDENTRY e;
        FldPlaceholder(&e, 0);
        FldInsertEntry(n, &e);
    }
    set_tree_extent(dialog);
    SendMessage(tree(dialog), LB_SETCURSEL, (WPARAM)(k + 1), 0);
    show(dialog, FS_RECORDS_LABEL, false);
    show(dialog, FS_RECORDS, false);
    show(dialog, FS_CONTROL, false);
    show(dialog, FS_FUNCTION_LABEL, false);
    show(dialog, FS_FUNCTION, false);
    show(dialog, FS_OUTSIDE, table_method());
    show(dialog, FS_COUNTER, !table_method());
    show(dialog, FS_COUNTER_MARK, false);
}

void load_pictures() {
    HINSTANCE inst = ui_shell.instance;
    fs.control_on = LoadBitmap(inst, "HCON");
    fs.control_off = LoadBitmap(inst, "HCOFF");
    fs.header = LoadBitmap(inst, "HEADER");
    for (int i = 0; i < 7; i++) {
        char name[8];
        snprintf(name, sizeof name, "ST%d", i);
        fs.functions[i] = LoadBitmap(inst, name);
    }
}

void free_drawing() {
    for (HGDIOBJ *o :
         {(HGDIOBJ *)&fs.control_on, (HGDIOBJ *)&fs.control_off, (HGDIOBJ *)&fs.header, (HGDIOBJ *)&fs.normal,
          (HGDIOBJ *)&fs.bold, (HGDIOBJ *)&fs.tree_brush, (HGDIOBJ *)&fs.light, (HGDIOBJ *)&fs.dark}) {
        // Handles are cleared once deleted. make_drawing_objects then sees a null font and can
        // build a new set.
        if (*o)
            DeleteObject(*o);
        *o = nullptr;
    }
    for (HBITMAP &b : fs.functions) {
        if (b)
            DeleteObject(b);
        b = nullptr;
    }
}

void pack_node_texts() {
    for (int i = 0; i < 7; i++)
        UiString((UINT)(STR_NODE_FIRST + i), fs.node_text[i], sizeof fs.node_text[i]);
}

void fill_function_combo(HWND dialog) {
    HWND combo = GetDlgItem(dialog, FS_FUNCTION);
    SendMessage(combo, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < FLD_FUNCTIONS; i++) {
        char text[32];
        LRESULT at = SendMessage(combo, CB_ADDSTRING, 0,
                                 (LPARAM)UiString((UINT)(STR_FUNCTION_FIRST + i), text, sizeof text));
        // Row i stands for function i + 1, the offset that new_function and function_changed add
        // and show_function takes away.
        SendMessage(combo, CB_SETITEMDATA, (WPARAM)at, (LPARAM)i);
    }
    SendMessage(combo, CB_SETCURSEL, 0, 0);
}

BOOL on_init(HWND dialog) {
    fs = FieldSelection{};
    VIEWREC *v = view();
    if (!v || !v->blocks) {
        PubErrorBox(ui_shell.main, UI_MSG_NO_MEMORY, nullptr, MB_ICONHAND);
        // This exit and the next come before UiPushContext, so they end the dialog directly;
        // end_dialog would pop a context that was not pushed.
        EndDialog(dialog, UI_MSG_NO_MEMORY);
        return TRUE;
    }
    load_pictures();
    // The copies are taken before ensure_merged_block and build_tree add placeholders, so Cancel
    // restores a list without them.
    fs.blocks.assign(v->blocks, v->blocks + v->block_count + 1);
    fs.level_count = v->block_count;
    fs.field_count = (uint16_t)entry_count();
    if (!write_temp_file()) {
        PubErrorBox(ui_shell.main, MSG_TEMP_FILE, nullptr, MB_ICONHAND);
        drop_temp_file();
        fs.blocks.clear();
        EndDialog(dialog, UI_MSG_NO_MEMORY);
        return TRUE;
    }
    pack_node_texts();
    UiPushContext(dialog, "FLDSEL", FS_HELP, 0);
    FldFillFieldList(GetDlgItem(dialog, FS_AVAILABLE));
    ensure_merged_block();
    build_tree(dialog);
    // Five digits still allow values up to 99999, so save_heading_values checks the range as well.
    SendDlgItemMessage(dialog, FS_RECORDS, EM_LIMITTEXT, 5, 0);
    fill_function_combo(dialog);
    // shown_kind is still -1 here, so this first call saves nothing and just displays the node.
    select_node(dialog);
    return TRUE;
}

// ---- Editing the structure ----

void insert_level(HWND dialog, bool below) {
    VIEWREC *v = view();
    int index = selected_node_index(dialog);
    if (!v || index < 0)
        return;
    // Row and level are the same number for headings, and the body row is one past the last level.
    // Below row 1 gives level 2; above the body of a two-level view gives level 3.
    int16_t a = (int16_t)(below ? index + 1 : index);
    save_heading_values(dialog);
    fs.shown_kind = -1;
    if (FldInsertDocBlock(v, a) != RCP_OK)
        return;
    // The merged block's end is the first mark, so the a-th one is the end of level a - 1. The new
    // heading goes right after it, before the subtotal of the level that now becomes a + 1.
    int16_t after = nth_marked(a, BF_HEAD_LAST | BF_MERGED_LAST);
    FLDENTRY e;
    FldPlaceholder(&e, PH_HEADING);
    if (FldInsertEntry((int16_t)(after + 1), &e) != RCP_OK) {
        // The record went in first, so it is taken out again when the entry can't be added.
        // Otherwise the records after it would be one level off.
        FldRemoveDocBlock(v, a);
        return;
    }
    int n = node_count(dialog);
    for (int i = 0; i < n; i++) {
        DWORD node = node_at(dialog, i);
        int16_t level = node_level(node), kind = node_kind(node);
        // Nodes at or past the new level move up by one, including subtotals and the body. Each is
        // replaced at its own row, so the loop index stays valid. Inserting at level 1 turns
        // heading 1 into 2 and a body of 2 into 3.
        if (level >= a && level > 0) {
            SendMessage(tree(dialog), LB_DELETESTRING, (WPARAM)i, 0);
            insert_node(dialog, i, (int16_t)(level + 1), kind);
        }
    }
    insert_node(dialog, a, a, NODE_HEADING);
    set_tree_extent(dialog);
    choose_node(dialog, a);
}

void remove_entries(int16_t first, int16_t last) {
    // Deleting from the end keeps the positions of the entries still to be deleted unchanged.
    for (int16_t i = last; i >= first; i--)
        RecipeDeleteField(i);
}

void remove_level(HWND dialog) {
    VIEWREC *v = view();
    int index = selected_node_index(dialog);
    DWORD node = selected_node(dialog);
    int16_t k = node_level(node);
    if (!v || node_kind(node) != NODE_HEADING || k < 1)
        return;
    // The subtotal block stands directly before its heading. Starting there and ending at the
    // heading's last mark removes both in one range; without a subtotal the range starts at the
    // heading.
    int16_t first = block_start(k, NODE_SUBTOTAL);
    if (first < 0)
        first = block_start(k, NODE_HEADING);
    if (first >= 0)
        remove_entries(first, block_end(first, BF_HEAD_LAST | BF_MERGED_LAST));
    FldRemoveDocBlock(v, k);
    // Subtotal nodes lie below the headings in the tree, so deleting this one first leaves the
    // heading's row number valid.
    int sub = find_node(dialog, k, NODE_SUBTOTAL);
    if (sub >= 0)
        SendMessage(tree(dialog), LB_DELETESTRING, (WPARAM)sub, 0);
    SendMessage(tree(dialog), LB_DELETESTRING, (WPARAM)index, 0);
    int n = node_count(dialog);
    for (int i = 0; i < n; i++) {
        DWORD d = node_at(dialog, i);
        // Removing level 1 of two turns heading 2 into 1, subtotal 2 into 1 and the body from 3
        // into 2.
        if (node_level(d) > k) {
            SendMessage(tree(dialog), LB_DELETESTRING, (WPARAM)i, 0);
            insert_node(dialog, i, (int16_t)(node_level(d) - 1), node_kind(d));
        }
    }
    // The values on show belong to the removed level. Saving them now would overwrite the record
    // that has moved into its place.
    fs.shown_kind = -1;
    set_tree_extent(dialog);
    // The same row now holds the next heading, or the body when the last level was removed.
    choose_node(dialog, index);
}

void add_subtotal(HWND dialog) {
    DWORD node = selected_node(dialog);
    int16_t k = node_level(node);
    if (node_kind(node) != NODE_HEADING || find_node(dialog, k, NODE_SUBTOTAL) >= 0)
        return;
    save_heading_values(dialog);
    fs.shown_kind = -1;
    // The merged block is the first start mark, so number k + 1 is where heading k starts. The
    // subtotal goes just before it, and for k = 0 the totals go before the merged block.
    int16_t before = nth_marked((int16_t)(k + 1), BF_HEAD_FIRST | BF_MERGED_FIRST);
    if (before < 0)
        return;
    FLDENTRY e;
    FldPlaceholder(&e, k >= 1 ? PH_SUBTOTAL : PH_TOTALS);
    if (FldInsertEntry(before, &e) != RCP_OK)
        return;
    // Subtotals follow the body with the highest level first. With subtotal 3 and the totals
    // present, a new subtotal 2 skips the 3 and goes in before the totals.
    int at = find_node(dialog, heading_levels() + 1, NODE_BODY) + 1;
    int n = node_count(dialog);
    while (at < n && node_level(node_at(dialog, at)) >= k)
        at++;
    insert_node(dialog, at, k, NODE_SUBTOTAL);
    choose_node(dialog, at);
}

void remove_subtotal(HWND dialog) {
    int index = selected_node_index(dialog);
    DWORD node = selected_node(dialog);
    if (node_kind(node) != NODE_SUBTOTAL)
        return;
    // The entries go before the node does, while the node still tells which level's block to find.
    // The heading and its document-block record stay.
    int16_t first = block_start(node_level(node), NODE_SUBTOTAL);
    if (first >= 0)
        remove_entries(first, block_end(first, BF_SUB_LAST | BF_TOTAL_LAST));
    SendMessage(tree(dialog), LB_DELETESTRING, (WPARAM)index, 0);
    fs.shown_kind = -1;
    choose_node(dialog, index);
}

// ---- Editing the fields of a block ----

uint16_t new_function(HWND dialog) {
    return node_kind(selected_node(dialog)) == NODE_SUBTOTAL ? (uint16_t)(function_choice(dialog) + 1) : 0;
}

// The entry that new fields go after: the selected one, else the block's last.
int16_t target_entry(HWND dialog) {
    int16_t at = selected_entry(dialog);
    if (at >= 0)
        return at;
    LRESULT n = SendDlgItemMessage(dialog, FS_SELECTED, LB_GETCOUNT, 0, 0);
    // With no row selected, new fields go after the block's last entry. An empty list gives -1,
    // and add_fields then does nothing.
    return n > 0 ? (int16_t)SendDlgItemMessage(dialog, FS_SELECTED, LB_GETITEMDATA, (WPARAM)(n - 1), 0) : -1;
}

void add_fields(HWND dialog) {
    HWND available = GetDlgItem(dialog, FS_AVAILABLE);
    int16_t target = target_entry(dialog);
    if (target < 0)
        return;
    int n = (int)SendMessage(available, LB_GETCOUNT, 0, 0);
    int16_t last = -1;
    // The entry limit is tested before each field, so a large selection can be added in part.
    for (int i = 0; i < n && entry_count() < FLD_MAX_ENTRIES; i++) {
        if (SendMessage(available, LB_GETSEL, (WPARAM)i, 0) <= 0)
            continue;
        FLDENTRY existing, added{};
        // The target is read again on each pass, because linking the previous field changed the
        // marks around it.
        FldReadEntry(target, &existing);
        SendMessage(available, LB_GETTEXT, (WPARAM)i, (LPARAM)added.name);
        // The row number in Available is the field number, since FldFillFieldList adds the fields
        // in order.
        added.field = (int16_t)i;
        added.function = new_function(dialog);
        bool placeholder = FldIsPlaceholder(&existing);
        if (FldLinkAfter(target, &existing, &added) != RCP_OK)
            break;
        // Removing the placeholder passes its first mark to the new field, which slides into the
        // target position. Otherwise the target moves on, so fields keep their order. Adding two
        // fields at position 4 puts them at 4 and 5 after a placeholder, or at 5 and 6 after a
        // real field.
        if (placeholder)
            FldRemoveMarked(target);
        else
            target++;
        last = target;
        // Added fields are deselected as they go in, so after an early stop the rows still
        // selected are the ones not added.
        SendMessage(available, LB_SETSEL, FALSE, (LPARAM)i);
    }
    if (last >= 0)
        refill_at(dialog, last);
    update_buttons(dialog);
}

bool only_entry_of_block(HWND dialog, uint16_t flags) {
    // An entry alone in its block has exactly the marks of a placeholder of that kind. The control
    // bit is masked out because it says nothing about position. The body has no marks, so its rows
    // are counted instead.
    uint16_t marks = flags & ~BF_CONTROL_OFF;
    if (marks == PH_HEADING || marks == PH_SUBTOTAL || marks == PH_MERGED || marks == PH_TOTALS)
        return true;
    return flags == 0 && SendDlgItemMessage(dialog, FS_SELECTED, LB_GETCOUNT, 0, 0) == 1;
}

void cut(HWND dialog) {
    int16_t at = selected_entry(dialog);
    // The copy comes first, so a field that can't be copied to the clipboard isn't removed either.
    if (at < 0 || RecipeCopyField(at) != RCP_OK)
        return;
    LRESULT index = SendDlgItemMessage(dialog, FS_SELECTED, LB_GETCURSEL, 0, 0);
    LRESULT count = SendDlgItemMessage(dialog, FS_SELECTED, LB_GETCOUNT, 0, 0);
    FLDENTRY e;
    FldReadEntry(at, &e);
    if (only_entry_of_block(dialog, e.flags)) {
        snprintf(e.name, sizeof e.name, "<none>");
        // The last field of a block is turned into a placeholder instead of being deleted, which
        // keeps the block and its marks. A heading or body field has 0 and gets 6; a subtotal
        // field has a function and gets 0.
        e.function = e.function == 0 ? 6 : 0;
        FldWriteEntry(at, &e);
    } else {
        bool last_of_list = at == entry_count() - 1;
        RecipeDeleteField(at);
        int16_t heir = at;
        // The next entry is now at this position and inherits the marks, unless it starts another
        // block, belongs to the body or doesn't exist. When 5 is cut from a heading at 3 to 5, the
        // entry after it is in another block, so 4 takes the last mark.
        if (last_of_list || (flags_of(at) & BF_STARTS) || flags_of(at) == 0)
            heir = (int16_t)(at - 1);
        FLDENTRY n;
        if (e.flags && FldReadEntry(heir, &n) == RCP_OK) {
            n.flags |= e.flags;
            FldWriteMarks(heir, &n);
        }
        // Cutting the last row moves the selection up one; otherwise the row number stays and
        // shows the following field.
        if (index == count - 1)
            index--;
    }
    DWORD node = selected_node(dialog);
    fill_block_list(dialog, node, (int)std::max<LRESULT>(index, 0));
    update_buttons(dialog);
}

void paste(HWND dialog, bool below) {
    int16_t t = selected_entry(dialog);
    if (t < 0 || !RecipeClipboardFull() || entry_count() >= FLD_MAX_ENTRIES)
        return;
    FLDENTRY target;
    FldReadEntry(t, &target);
    // Noted before the marks are rewritten, because the placeholder is removed at the end.
    bool placeholder = FldIsPlaceholder(&target);
    int16_t at = below ? (int16_t)(t + 1) : t;
    if (RecipePasteField(at) != RCP_OK)
        return;
    // Pasting above pushes the target down by one, so its marks have to be written at t + 1.
    int16_t t_now = below ? t : (int16_t)(t + 1);
    FLDENTRY pasted;
    FldReadEntry(at, &pasted);
    // The two entries share the target's marks. Pasted below, the new entry takes the last mark
    // and the target keeps the first; pasted above, it is the other way round.
    if (below) {
        pasted.flags = (uint16_t)(target.flags & ~BF_STARTS);
        target.flags = (uint16_t)(target.flags & ~BF_ENDS);
    } else {
        pasted.flags = (uint16_t)(target.flags & ~BF_ENDS);
        target.flags = (uint16_t)(target.flags & ~BF_STARTS);
    }
    if (target.flags & (BF_SUB | BF_TOTAL))
        pasted.function = target.function ? target.function : (uint16_t)(function_choice(dialog) + 1);
    else
        pasted.function = 0;
    FldWriteMarks(t_now, &target);
    FldWriteMarks(at, &pasted);
    if (placeholder) {
        // The placeholder passes its remaining mark to the pasted field, which ends up alone in
        // the block. With the placeholder at 4 and the field pasted below at 5, the removal moves
        // the field to 4, so the position is corrected.
        FldRemoveMarked(t_now);
        if (t_now < at)
            at--;
    }
    refill_at(dialog, at);
}

void toggle_control(HWND dialog) {
    int16_t at = selected_entry(dialog);
    FLDENTRY e;
    // Control on or off applies to heading entries alone, not to the merged block, subtotals or
    // the body.
    if (at < 0 || FldReadEntry(at, &e) != RCP_OK || !(e.flags & BF_HEAD))
        return;
    e.flags ^= BF_CONTROL_OFF;
    FldWriteMarks(at, &e);
    // The text and position of the row don't change, so a repaint is enough to show the other
    // picture.
    InvalidateRect(GetDlgItem(dialog, FS_SELECTED), nullptr, TRUE);
    update_buttons(dialog);
}

void function_changed(HWND dialog) {
    int16_t at = selected_entry(dialog);
    FLDENTRY e;
    // A subtotal placeholder is recognised by its function of 0. Giving it a number would make it
    // pass as a real field in blocks_filled.
    if (at < 0 || is_placeholder_here(dialog, at) || FldReadEntry(at, &e) != RCP_OK)
        return;
    e.function = (uint16_t)(function_choice(dialog) + 1);
    FldWriteMarks(at, &e);
    InvalidateRect(GetDlgItem(dialog, FS_SELECTED), nullptr, TRUE);
}

// ---- Ending ----

bool blocks_filled() {
    for (int16_t i = 0; i < entry_count(); i++) {
        uint16_t f = flags_of(i), fn = function_of(i);
        if (f & (BF_SUB | BF_TOTAL)) {
            // In a subtotal or totals block, function 0 means the block still holds its
            // placeholder. In headings and the body the sign is a nonzero function.
            if (fn == 0)
                return false;
        } else if (f & BF_MERGED) {
            // The merged block may stay empty; its placeholder is deleted later by
            // drop_placeholders.
            continue;
        } else if (fn != 0) {
            return false;
        }
    }
    return true;
}

void drop_placeholders() {
    // Runs from the end so that a deletion doesn't shift the entries still to be tested.
    for (int16_t i = (int16_t)(entry_count() - 1); i >= 0; i--) {
        uint16_t f = flags_of(i), fn = function_of(i);
        if (((f & (BF_HEAD_FIRST | BF_MERGED_FIRST)) && fn != 0) ||
            ((f & (BF_SUB_FIRST | BF_TOTAL_FIRST)) && fn == 0))
            RecipeDeleteField(i);
    }
}

void end_dialog(HWND dialog, int result) {
    // The saved copies are dropped here, so Cancel must have restored from them before it calls
    // this.
    fs.blocks.clear();
    drop_temp_file();
    UiPopContext();
    EndDialog(dialog, result);
}

void on_ok(HWND dialog) {
    if (!blocks_filled()) {
        PubErrorBox(dialog, MSG_EMPTY_BLOCK, nullptr, MB_ICONEXCLAMATION);
        // The dialog stays open with its placeholders and saved copies untouched, so the user can
        // fill the block or cancel.
        return;
    }
    // The node on show has not been left, so its typed values are stored now.
    save_heading_values(dialog);
    PubRefreshState();
    // The placeholders are removed before the default formats are applied, so those work on the
    // final list of entries.
    drop_placeholders();
    OutApplyDefaultFormats(-1);
    end_dialog(dialog, IDOK);
}

// Reads every entry back from the file into new blocks; the list is
// replaced only when all of them were read whole.
bool read_back(std::vector<PACKEDSTR> &entries) {
    if (fs.temp == HFILE_ERROR || _llseek(fs.temp, 0, 0) != 0)
        return false;
    for (uint16_t i = 0; i < fs.field_count; i++) {
        uint8_t length[2];
        if (_lread(fs.temp, length, 2) != 2)
            return false;
        uint16_t size = (uint16_t)(length[0] | (length[1] << 8));
        // Refuses a stored size too small for the prefix and four more bytes before anything is
        // allocated.
        if (size < RCP_FIELD_PREFIX + 4)
            return false;
        auto *block = (uint8_t *)malloc(size);
        if (!block)
            return false;
        // The block joins the list before it is filled, so the caller frees it too when the read
        // fails.
        entries.push_back(block);
        // The size kept inside the block must agree with the stored length, as a check that the
        // two are still in step.
        if (_lread(fs.temp, block, size) != size || RecipeBlockSize(block, RCP_FIELD_PREFIX) != size)
            return false;
    }
    uint8_t more;
    // The file must end right after the last entry; even one byte more counts as a failure.
    return _lread(fs.temp, &more, 1) == 0;
}

void on_cancel(HWND dialog) {
    VIEWREC *v = view();
    FIELDLIST *list = RecipeViewFields(-1);
    std::vector<PACKEDSTR> entries;
    auto *restored = (DOCBLOCK *)malloc(sizeof(DOCBLOCK) * fs.blocks.size());
    PACKEDSTR *array = fs.field_count ? (PACKEDSTR *)malloc(sizeof(PACKEDSTR) * fs.field_count) : nullptr;
    // Everything that can fail is done before the view is touched. On failure the new blocks are
    // freed and the dialog stays open with the edits as they are.
    if (!v || !list || !restored || (fs.field_count && !array) || !read_back(entries)) {
        for (PACKEDSTR &e : entries)
            RecipeFreeBlock(&e);
        free(restored);
        free(array);
        PubErrorBox(dialog, MSG_TEMP_FILE, nullptr, MB_ICONHAND);
        return;
    }
    // From here no step can fail. The old list is freed, and the blocks read back pass to the view
    // through the new array, so they must not be freed here.
    RecipeFreeFieldList(list);
    std::copy(entries.begin(), entries.end(), array);
    list->entries = array;
    list->count = fs.field_count;
    memcpy(restored, fs.blocks.data(), sizeof(DOCBLOCK) * fs.blocks.size());
    free(v->blocks);
    v->blocks = restored;
    // The count has to be set along with the array, because the checks on levels rely on there
    // being block_count + 1 records.
    v->block_count = fs.level_count;
    end_dialog(dialog, IDCANCEL);
}

// ---- Drawing ----

void make_drawing_objects(HWND dialog) {
    // Measuring, drawing and colouring can each come first, so they all call this and later calls
    // return at once.
    if (fs.normal)
        return;
    HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    fs.normal = GdiCreateFont(ic, "Helv", 8, 400, 0, 0, 0);
    fs.bold = GdiCreateFont(ic, "Helv", 8, 700, 0, 0, 0);
    TEXTMETRIC tm{};
    HGDIOBJ old = SelectObject(ic, fs.normal);
    GetTextMetrics(ic, &tm);
    // The height has a floor of 12, and the bold one 13, so the 13-pixel pictures fit a list row.
    fs.text_height = std::max<int>(tm.tmHeight, 12);
    char widest[64];
    SIZE size{};
    UiString(STR_WIDEST_NODE, widest, sizeof widest);
    SelectObject(ic, fs.bold);
    GetTextExtentPoint(ic, widest, (int)strlen(widest), &size);
    // Measured in bold, the font for a node's first part. The extra 38 pixels leave room for the
    // picture and the margins.
    fs.node_width = size.cx + 38;
    GetTextMetrics(ic, &tm);
    fs.bold_height = std::max<int>(tm.tmHeight, 13);
    // The old font goes back before the context is deleted, because the new fonts must stay usable
    // afterwards.
    SelectObject(ic, old);
    DeleteDC(ic);
    bool grey = ui_shell.three_d;
    fs.tree_brush = CreateSolidBrush(grey ? RGB(192, 192, 192) : RGB(255, 255, 255));
    fs.light = CreatePen(PS_SOLID, 1, grey ? RGB(255, 255, 255) : RGB(0, 0, 0));
    fs.dark = CreatePen(PS_SOLID, 1, grey ? RGB(128, 128, 128) : RGB(0, 0, 0));
    (void)dialog;
}

void measure(MEASUREITEMSTRUCT *mi) {
    make_drawing_objects(nullptr);
    // Tree rows are twice the text height, 24 pixels for a height of 12, which leaves space around
    // each box. Other lists and the combo box use the bold height.
    mi->itemHeight = (UINT)(mi->CtlID == FS_TREE ? 2 * fs.text_height : fs.bold_height);
}

void blit(HDC dc, HBITMAP bitmap, int x, int y, int src_y) {
    if (!bitmap)
        return;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(dc, x, y, ICON_SIZE, ICON_SIZE, mem, 0, src_y, SRCCOPY);
    // The bitmap has to be deselected before it can be drawn from another context or deleted
    // later.
    SelectObject(mem, old);
    DeleteDC(mem);
}

void line(HDC dc, HPEN pen, int x0, int y0, int x1, int y1) {
    HGDIOBJ old = SelectObject(dc, pen);
    MoveTo(dc, x0, y0);
    LineTo(dc, x1, y1);
    SelectObject(dc, old);
}

void draw_node(const DRAWITEMSTRUCT *di) {
    HDC dc = di->hDC;
    RECT r = di->rcItem;
    FillRect(dc, &r, fs.tree_brush);
    // An item number of -1 means the list is empty and only the background is wanted.
    if (di->itemID == (UINT)-1)
        return;
    DWORD node = (DWORD)di->itemData;
    int16_t level = node_level(node), kind = node_kind(node);
    // Headings step in with their level, while the body and the subtotals stay at the left edge.
    int depth = kind == NODE_HEADING ? level : 0;
    // A text height of 12 gives a box of 16 pixels, which a 24-pixel row centres with 4 pixels
    // above and below.
    int h = fs.text_height, box_h = h + h / 3;
    int left = r.left + TREE_INDENT * depth + TREE_INDENT;
    int top = r.top + (r.bottom - r.top - box_h) / 2;
    RECT box = {left, top, left + fs.node_width, top + box_h};
    // The tree's lines in the indentation columns.
    int mid = (top + box.bottom) / 2;
    if (depth > 0) {
        int x = left - TREE_INDENT / 2;
        // The vertical line runs from the top of the row to the middle of the box, so it reaches
        // up to the node above.
        line(dc, fs.dark, x, r.top, x, mid);
        line(dc, fs.dark, x, mid, left, mid);
        line(dc, fs.light, x + 1, r.top, x + 1, mid - 1);
    }
    bool selected = di->itemState & ODS_SELECTED;
    if (selected) {
        FrameRect(dc, &box, (HBRUSH)GetStockObject(BLACK_BRUSH));
        line(dc, fs.dark, box.left + 1, box.top + 1, box.right - 1, box.top + 1);
        line(dc, fs.dark, box.left + 1, box.top + 1, box.left + 1, box.bottom - 1);
    } else {
        // The light lines go on the top and left and the dark ones on the bottom and right, which
        // makes the box look raised. A selected node gets a black frame with a dark inner edge
        // instead.
        line(dc, fs.light, box.left, box.top, box.right - 1, box.top);
        line(dc, fs.light, box.left, box.top, box.left, box.bottom - 1);
        line(dc, fs.dark, box.left, box.bottom - 1, box.right - 1, box.bottom - 1);
        line(dc, fs.dark, box.right - 1, box.top, box.right - 1, box.bottom);
    }
    // The header bitmap holds its pictures one above the other, 14 pixels apart: headings at 0,
    // subtotals at 14 and the body at 28.
    int row = kind == NODE_HEADING ? 0 : kind == NODE_SUBTOTAL ? 14 : 28;
    blit(dc, fs.header, box.left + 3, top + (box_h - ICON_SIZE) / 2, row);
    char bold[64], normal[64];
    normal[0] = 0;
    if (kind == NODE_HEADING && level >= 1) {
        snprintf(bold, sizeof bold, fs.node_text[1], (unsigned)level);
        snprintf(normal, sizeof normal, fs.node_text[2], (unsigned)level);
    } else if (kind == NODE_HEADING) {
        snprintf(bold, sizeof bold, "%s", fs.node_text[0]);
    } else if (kind == NODE_SUBTOTAL && level >= 1) {
        snprintf(bold, sizeof bold, fs.node_text[4], (unsigned)level);
        snprintf(normal, sizeof normal, fs.node_text[5], (unsigned)level);
    } else if (kind == NODE_SUBTOTAL) {
        snprintf(bold, sizeof bold, "%s", fs.node_text[6]);
    } else {
        snprintf(bold, sizeof bold, "%s", fs.node_text[3]);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    int x = box.left + ICON_SIZE + 7, y = top + (box_h - h) / 2;
    HGDIOBJ old = SelectObject(dc, fs.bold);
    TextOut(dc, x, y, bold, (int)strlen(bold));
    SIZE size{};
    // The width is measured while the bold font is still selected, because the normal text starts
    // where the bold text ends.
    GetTextExtentPoint(dc, bold, (int)strlen(bold), &size);
    SelectObject(dc, fs.normal);
    TextOut(dc, x + size.cx, y, normal, (int)strlen(normal));
    SelectObject(dc, old);
    if (di->itemState & ODS_FOCUS)
        DrawFocusRect(dc, &box);
}

void draw_entry(const DRAWITEMSTRUCT *di) {
    HDC dc = di->hDC;
    RECT r = di->rcItem;
    bool selected = di->itemState & ODS_SELECTED;
    FillRect(dc, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    if (di->itemID == (UINT)-1)
        return;
    char text[300] = {0};
    HBITMAP icon = nullptr;
    if (di->CtlID == FS_FUNCTION) {
        SendMessage(di->hwndItem, CB_GETLBTEXT, di->itemID, (LPARAM)text);
        // There are seven function pictures, so a later row is drawn without one.
        if (di->itemID < 7)
            icon = fs.functions[di->itemID];
    } else {
        SendMessage(di->hwndItem, LB_GETTEXT, di->itemID, (LPARAM)text);
        FLDENTRY e;
        // In Selected the item data is the list position, which gives access to the entry's marks.
        // A placeholder shows its text without a picture.
        if (FldReadEntry((int16_t)di->itemData, &e) == RCP_OK && !FldIsPlaceholder(&e)) {
            if (e.flags & BF_HEAD)
                icon = (e.flags & BF_CONTROL_OFF) ? fs.control_off : fs.control_on;
            else if ((e.flags & (BF_SUB | BF_TOTAL)) && e.function >= 1 && e.function <= FLD_FUNCTIONS)
                icon = fs.functions[e.function - 1];
        }
    }
    int x = r.left + 2;
    if (icon) {
        blit(dc, icon, x, r.top + (r.bottom - r.top - ICON_SIZE) / 2, 0);
        x += ICON_SIZE + 3;
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    HGDIOBJ old = SelectObject(dc, fs.normal);
    TextOut(dc, x, r.top + (r.bottom - r.top - fs.text_height) / 2, text, (int)strlen(text));
    SelectObject(dc, old);
    if (di->itemState & ODS_FOCUS)
        DrawFocusRect(dc, &r);
}

void draw_counter_mark(const DRAWITEMSTRUCT *di) {
    // The mark is drawn the same way each time. Whether a level has a counter is shown by
    // update_buttons, which hides or shows the control.
    BtnDrawCheckBox(di, 1);
}

void on_draw(const DRAWITEMSTRUCT *di) {
    // Painting can find the drawing objects missing, so they are created here if needed.
    make_drawing_objects(nullptr);
    if (di->CtlID == FS_TREE)
        draw_node(di);
    else if (di->CtlID == FS_COUNTER_MARK)
        draw_counter_mark(di);
    else
        draw_entry(di);
}

// ---- Commands ----

BOOL on_command(HWND dialog, UINT id, UINT code) {
    switch (id) {
    case FS_TREE:
        if (code == LBN_SELCHANGE)
            select_node(dialog);
        return TRUE;
    case FS_SELECTED:
        if (code == LBN_SELCHANGE) {
            show_function(dialog);
            update_buttons(dialog);
        }
        return TRUE;
    case FS_AVAILABLE:
        // A double-click follows the state of the Add button, so it obeys the same limit on
        // entries.
        if (code == LBN_DBLCLK && IsWindowEnabled(GetDlgItem(dialog, FS_ADD_FIELDS)))
            add_fields(dialog);
        else if (code == LBN_SELCHANGE)
            update_buttons(dialog);
        return TRUE;
    case FS_ADD_FIELDS:
        add_fields(dialog);
        return TRUE;
    case FS_INSERT_ABOVE:
    case FS_INSERT_BELOW:
        insert_level(dialog, id == FS_INSERT_BELOW);
        return TRUE;
    case FS_REMOVE_LEVEL:
        remove_level(dialog);
        return TRUE;
    case FS_ADD_SUBTOTAL:
        add_subtotal(dialog);
        return TRUE;
    case FS_REMOVE_SUBTOTAL:
        remove_subtotal(dialog);
        return TRUE;
    case FS_CUT:
        cut(dialog);
        return TRUE;
    case FS_COPY:
        if (selected_entry(dialog) >= 0)
            RecipeCopyField(selected_entry(dialog));
        // Copying may have filled the clipboard, so the paste buttons are checked again.
        update_buttons(dialog);
        return TRUE;
    case FS_PASTE_ABOVE:
    case FS_PASTE_BELOW:
        paste(dialog, id == FS_PASTE_BELOW);
        return TRUE;
    case FS_CONTROL:
        toggle_control(dialog);
        return TRUE;
    case FS_FUNCTION:
        if (code == CBN_SELCHANGE)
            function_changed(dialog);
        return TRUE;
    case FS_OUTSIDE: {
        VIEWREC *v = view();
        int16_t level = fs.shown_level;
        if (v && fs.shown_kind == NODE_HEADING && level >= 1 && level <= (int16_t)v->block_count)
            v->blocks[level].outside = IsDlgButtonChecked(dialog, FS_OUTSIDE) ? 'O' : 0;
        update_buttons(dialog);
        return TRUE;
    }
    case FS_COUNTER: {
        DWORD node = selected_node(dialog);
        // The whole packed node is passed; the counter dialog takes the level from its low word.
        UiRunModalParam("COUNTER", dialog, FldCounterDlgProc, (LPARAM)node);
        // The counter may have been set or cleared, which changes whether its mark is visible.
        update_buttons(dialog);
        return TRUE;
    }
    case IDOK:
        on_ok(dialog);
        return TRUE;
    case IDCANCEL:
        on_cancel(dialog);
        return TRUE;
    }
    return FALSE;
}

// The level whose counter the open COUNTER dialog edits.
int16_t counter_level = 0;

} // namespace

extern "C" {

LRESULT FldSelDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        return on_init(dialog);
    case WM_MEASUREITEM:
        measure((MEASUREITEMSTRUCT *)lp);
        return TRUE;
    case WM_DRAWITEM:
        on_draw((const DRAWITEMSTRUCT *)lp);
        return TRUE;
    case WM_CTLCOLOR:
        if (LOWORD(lp) == (WORD)(uintptr_t)tree(dialog)) {
            // The brush may be asked for before any item is painted, so it is created here when
            // missing.
            make_drawing_objects(dialog);
            return (LRESULT)fs.tree_brush;
        }
        return FALSE;
    case WM_COMMAND:
        return on_command(dialog, (UINT)LOWORD(wp), (UINT)HIWORD(lp));
    case WM_DESTROY:
        // Runs for OK, Cancel and a failed opening alike, so the pictures and fonts are freed on
        // each way out.
        free_drawing();
        return FALSE;
    }
    return FALSE;
}

LRESULT FldCounterDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    VIEWREC *v = view();
    switch (msg) {
    case WM_INITDIALOG: {
        UiPushContext(dialog, "COUNTER", CT_HELP, 0);
        counter_level = (int16_t)LOWORD(lp);
        // Without a record for this level the fields stay empty, and the same test under OK keeps
        // anything from being stored.
        if (!v || counter_level > (int16_t)v->block_count)
            return TRUE;
        const DOCBLOCK &b = v->blocks[counter_level];
        char value[16] = "";
        if (b.repeat2)
            snprintf(value, sizeof value, "%u", (unsigned)b.repeat2);
        SendDlgItemMessage(dialog, CT_INTERVAL, EM_LIMITTEXT, 5, 0);
        // The limit leaves one byte for the terminator, so what the user types fits the record's
        // text.
        SendDlgItemMessage(dialog, CT_BEFORE, EM_LIMITTEXT, BLOCK_TEXT_SIZE - 1, 0);
        SendDlgItemMessage(dialog, CT_AFTER, EM_LIMITTEXT, BLOCK_TEXT_SIZE - 1, 0);
        SetDlgItemText(dialog, CT_INTERVAL, value);
        SetDlgItemText(dialog, CT_BEFORE, b.text);
        SetDlgItemText(dialog, CT_AFTER, b.end_text);
        return TRUE;
    }
    case WM_COMMAND:
        if (wp == IDOK && v && counter_level <= (int16_t)v->block_count) {
            DOCBLOCK &b = v->blocks[counter_level];
            char value[16] = {0};
            GetDlgItemText(dialog, CT_INTERVAL, value, sizeof value);
            unsigned long n = strtoul(value, nullptr, 10);
            // An interval above the range becomes 65535, where the Records field would keep its
            // old value. Text that doesn't start with a number becomes 0, which means no counter.
            b.repeat2 = n > 0xFFFF ? 0xFFFF : (uint16_t)n;
            GetDlgItemText(dialog, CT_BEFORE, b.text, sizeof b.text);
            GetDlgItemText(dialog, CT_AFTER, b.end_text, sizeof b.end_text);
        }
        // Both ways out pop the help context pushed on opening. Cancel stores nothing, and
        // counters accepted here are still undone when Field Selection itself is cancelled.
        if (wp == IDOK || wp == IDCANCEL) {
            UiPopContext();
            EndDialog(dialog, (int)wp);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

int16_t FldRunFieldSelection(HWND main) {
    int r = UiRunModal("FLDSEL", main, FldSelDlgProc);
    // Runs after Cancel too, once the restored list is in place.
    PubRefreshState();
    return (int16_t)r;
}

const char *FldSelTempFile(void) {
    // Points into fs, so it is an empty string once the dialog has ended, and the text changes
    // when the dialog opens again.
    return fs.temp_name;
}

} // extern "C"
