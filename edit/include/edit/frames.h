// Frames and drawing objects while editing: the selection lists of the
// editing modes, the selection markers, dragging and sizing, the view's
// conversions between screen and page and its scrolling, and the clicks of
// graphics mode. Frame and graphics modes share these services.
#pragma once

#include <cstdint>

#include "model/frame.h"
#include "model/mdlstate.h"

// ---- Selection lists (12-byte SELENTRY records on the near heap) ----
// Adds object (held by frame) to a selection list of an editing mode
// (`kind`). Toggle removes an entry already there instead of adding;
// without toggle the list keeps only the new entry. Gives 1 when the object
// was already selected.
int sel_add(int redraw, int kind, int toggle, NEARPTR *list, NEARPTR object, NEARPTR frame);
// The entry of object (-1: any object) in frame, 0 when there is none.
NEARPTR sel_find(int kind, NEARPTR list, int object, NEARPTR frame);
void sel_remove_entry(int redraw, int kind, NEARPTR *list, NEARPTR entry);
void sel_remove_frame_entries(int kind, NEARPTR *list, NEARPTR frame);
// The frame's entries, or with frame 0 the whole list.
void sel_remove(int redraw, NEARPTR frame, int kind, NEARPTR *list);
// Clears the selection of the current editing mode (frame 0: whatever it
// holds).
void sel_clear(int redraw, NEARPTR frame);
// Empties every selection list and the text selection whatever the mode
// (a chapter that goes frees its frames).
void sel_clear_all(void);
void sel_redraw(void);
int sel_nonempty(void);
void sel_hold(int begin, int16_t page, int keep);
void sel_refresh_after_command(int refresh, int16_t page);
void chp_mark_changed(NEARPTR frame);
// The recording half of sel_hold: at begin every selection reference that
// names a temporary frame of the page is noted with the frame's first text
// block (at most SEL_HOLD_MAX; a reference beyond them is dropped from its
// list); at the end each noted reference takes the temporary frame of the
// page that now shows that block, or leaves its list when none does.
void sel_keep_temp(int begin, int16_t page);
#define SEL_HOLD_MAX 32
// 1 while page formatting holds the selections (sel_clear does nothing).
int sel_holding(void);
// Before a frame leaves its page (and may be freed): no selection list, and
// not the text selection, goes on naming it. While the selections are held
// a noted reference to a temporary frame only waits for its new frame.
void sel_frame_leaving(NEARPTR frame);
// Connects the selection lists to the document model (adding a duplicated
// frame, a frame leaving its page, a changed file entry) and to page
// formatting (the selections held while a page is formatted).
void sel_install(void);

// What frame-mode editing takes from the program around it. Every entry may
// be null; then nothing happens (a null mouse reads 0, 0 with no button).
struct EDFRAMEHOST {
    // The mouse in device units, the button state and the key-state word.
    void (*mouse)(int16_t *x, int16_t *y, int16_t *buttons, int16_t *keys);
    // Offers a key to the function-key table; 1 when it took the key.
    int (*fkey)(uint16_t key);
    // Carries out a menu command.
    void (*command)(int16_t command);
    // Formats and shows page n (a page key), the ruler reloaded.
    void (*show_page)(int16_t n);
    // Repaints the current page.
    void (*repaint)(void);
    // The chapter changed and the view must be redrawn.
    void (*chapter_changed)(void);
    // Menus enabled again after a command or a selection change.
    void (*menus_enable)(void);
    // Markers were drawn or erased on the screen over a device rectangle.
    void (*screen_changed)(const MDLRECT *device);
    // The colour-separation window: the document changed.
    void (*separations_changed)(void);
    // Shows the frame's tag in the tag list (and resets a frame-tag change).
    void (*frame_tag_show)(NEARPTR frame);
    // Tells the window library the selection state (0, 3, 6, 10 or 11).
    void (*selection_state)(int16_t state);
    // An empty frame clicked in text or table mode becomes a text frame.
    void (*make_text_frame)(NEARPTR frame);
    // The side-bar list is built again.
    void (*side_list_refresh)(void);
    // After a command: recompose and redraw what the selection touches.
    void (*recompose_from_selection)(int kind);
    // Table mode: clears the table selection (of frame, 0: any); the
    // table's frame; a click in a table (gives 1 when it selected).
    void (*table_clear)(int redraw, NEARPTR frame);
    NEARPTR (*table_frame)(void);
    int (*table_click)(int16_t shift, NEARPTR frame, NEARPTR *out);
    // Table mode: the selected cells shown again over a repainted view.
    void (*table_markers)(void);
    // Special items: the special-item dialog of a kind, the frame-anchor
    // dialog, a footnote put in at the text cursor.
    int (*special_dialog)(int kind);
    int (*anchor_dialog)(void);
    void (*footnote_insert)(void);
};
extern EDFRAMEHOST ed_frame_host;

// The paragraph range that frame_line_of_offset found last: its start and
// end offsets in the block and its number (-1 for an unindexed block).
struct EDPARARANGE {
    uint16_t start, end;
    int16_t number;
};
extern EDPARARANGE ed_para_range;

// An open limit of a highlight or line rectangle.
#define VIEW_OPEN ((int16_t)-32000)

// Whether the mouse lies in the page's screen rectangle.
int view_mouse_in_page(void);

// ---- Composed lines of the text ----
// The composed line (a node of the line store) that holds a position of a
// block in frame, and the device x of the position in it; 0 when the
// position is not composed in that frame.
FARPTR ed_line_at_offset(NEARPTR frame, MEMHANDLE block, uint16_t offset, int16_t *out_x);
// The device rectangle of a composed line.
void ed_line_rect(FARPTR line, MDLRECT *out);
// The device rectangle of a rectangle in page units (as ed_line_rect maps a
// line's).
MDLRECT ed_page_rect_to_device(const MDLRECT &r);
// The composed lines of a block in frame: gives the first and puts the line
// after the last in *end_line; sets ed_para_range. In an indexed (table)
// block the range is paragraph n (by_count) or the paragraph holding offset
// n, and the lines are those of its cell. 0 when the frame shows none.
FARPTR frame_line_of_offset(int by_count, NEARPTR frame, MEMHANDLE block, int16_t n, FARPTR *end_line);
// Inverts the area of the n-th paragraph (or table cell) of a block in
// frame, from the left edge of its first line to the end of its last.
void frame_redraw_text_range(NEARPTR frame, MEMHANDLE block, int16_t n);
// The device rectangles that highlight the frame's lines from first up to
// stop_line: the first line from start_x, end_line up to end_x (VIEW_OPEN:
// the line's own edge), lines between across their column area; lines of
// one area meet without a gap or an overlap. Gives how many (at most max).
int ed_highlight_rects(NEARPTR frame, FARPTR first, int16_t start_x, FARPTR end_line, int16_t end_x,
                       FARPTR stop_line, MDLRECT *out, int max);
// Inverts those rectangles (XOR fill) on the screen.
void view_highlight_range(NEARPTR frame, FARPTR first, int16_t start_x, FARPTR end_line, int16_t end_x,
                          FARPTR stop_line, int whole_runs);

// ---- Clicks and keys of the view ----
// A click in the document outside text mode on frame: frame and graphics
// mode go to gobj_click, table mode to the table click, paragraph mode
// selects the paragraph under the mouse (toggled with Shift). Gives 1 when
// something was selected; out receives the frame selected.
int ed_doc_click(int16_t shift, NEARPTR frame, NEARPTR *out);
// The command numbers of Del, Shift+Del (and the keypad Del) and Ins.
extern int16_t ed_key_commands[3];
// The command a Del or Ins key stands for (0: neither).
int16_t ed_key_command(uint16_t key, int16_t shift);
// The page a page key leads to from page (facing: two pages are shown,
// left: the current page is the left one); -1 for other keys.
int16_t ed_page_key_target(uint16_t key, int16_t page, int facing, int left);
// The view keys: function keys apply paragraph tags, Esc, the page keys,
// Del and Ins. Gives 1 when the key was taken.
int ed_view_key(uint16_t key, int16_t shift, int apply_pending);
// Insert Special Item: a footnote (kind 2) directly in ordinary text mode,
// every other kind through the special-item dialog.
int ed_insert_special(int kind);
// The frame-anchor dialog and an empty hook; gives the dialog's result.
int spec_anchor_then_hook(void);

// ---- Selection markers (screen only) ----
// Redraws the handles or highlights of a selection list: kind 0 frames,
// 1 paragraphs, 3 drawing objects.
void ed_selection_markers(int kind, NEARPTR list);
// Sets or clears the marked flag of the frames of a selection list.
void ed_mark_frames(NEARPTR list, int on);
// Draws (erase 0) or erases a frame's eight handles.
void ed_frame_handles(NEARPTR frame, int erase);

// ---- Dragging frames and drawing objects ----
// Calls fn for each entry of the current selection (is_page: the entry is
// the page frame).
void frame_for_each_selected(int hide_mouse, void (*fn)(int is_page, NEARPTR frame, NEARPTR object, void *data),
                             void *data);
// The interactive move or resize of the selection from a press at the
// device point (x, y) on frame.
void frame_drag(int16_t x, int16_t y, NEARPTR frame);
// A new frame dragged open at the mouse on the current page; 0 when none
// was made.
NEARPTR frame_new_at_mouse(void);

// ---- View conversions ----
void view_point_to_page(int16_t *x, int16_t *y);
int16_t view_mouse_page_pos(int16_t *y);
void view_rect_to_page(const MDLRECT *screen, MDLRECT *out);
void view_rect_to_screen(const MDLRECT *page, MDLRECT *out);
// XOR outline of a box (kind other than 130-133), a line (130) or an
// ellipse (133), in page units; drawn again it is erased.
void view_rubber_box(int kind, const MDLRECT *page_rect, uint16_t pattern);

// ---- Scrolling while editing ----
void ed_scroll_to_rect(const MDLRECT *device);
void ed_scroll_by(int16_t dx, int16_t dy);
void ed_drag_autoscroll(void);

// ---- Graphics mode ----
// A click in frame or graphics mode on frame: selects, drags or creates a
// drawing object by the current tool; out receives the frame selected.
int gobj_click(int mouse_flags, NEARPTR frame, NEARPTR *out);
// Draws or erases the handles of a drawing object of frame.
void gobj_draw_handles(NEARPTR frame, uint16_t object, int erase);
