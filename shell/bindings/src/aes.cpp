// AES bindings over the window library's AES entry.
#include "bindings/aes.h"

#include <cstring>

// Carries AES calls to lmw_aes through one set of static arrays. A binding puts its words in
// aes_int_in and its pointers in aes_addr_in; crys_if then writes the opcode and the counts to
// aes_control, makes the call and answers aes_int_out[0], and the binding copies further results
// out of aes_int_out. appl_init points aes_pb at the arrays, so it has to run before the other
// calls. Because the arrays are shared, results must be copied out before the next call overwrites
// them.
int16_t aes_control[AES_CONTROL_WORDS];
int16_t aes_global[AES_GLOBAL_WORDS];
int16_t aes_int_in[AES_INTIN_WORDS];
int16_t aes_int_out[AES_INTOUT_WORDS];
void *aes_addr_in[AES_ADDRIN_PTRS];
void *aes_addr_out[AES_ADDROUT_PTRS];
AESPB aes_pb;
// The object tree that dlg_obj_rect and dlg_obj_set_rect work on. Both accept a null tree.
OBJECT *dlg_tree;

// For the groups 10-19, 20-29 and so on up to 130-139: how many opcodes before the group have no
// row in aes_count_table. Opcode 44 is in group 3, so its row is 34 - 6 = 28. The groups 60-69 and
// 80-89 have no rows, so their start falls on the same row as that of the group after them. Adding
// or removing a row means changing the entries of the groups that follow.
const uint8_t aes_gap_table[13] = {0, 0, 3, 6, 8, 11, 21, 21, 31, 40, 41, 46, 50};

// Rows in opcode order: 10-19, 20-26, 30-36, 40-47, 50-56, 70-79, 90,
// 100-108, 110-114, 120-125, 130-134.
const uint8_t aes_count_table[AES_COUNT_ROWS][3] = {
    // 10 appl_init .. 19 appl_exit
    {0, 1, 0},
    {2, 1, 1},
    {2, 1, 1},
    {0, 1, 1},
    {2, 1, 1},
    {1, 1, 1},
    {4, 1, 0},
    {0, 1, 0},
    {1, 3, 1},
    {0, 1, 0},
    // 20 evnt_keybd .. 26 evnt_dclick
    {0, 1, 0},
    {3, 5, 0},
    {5, 5, 0},
    {0, 1, 1},
    {2, 1, 0},
    {16, 7, 1},
    {2, 1, 0},
    // 30 menu_bar .. 36 menu_unregister
    {1, 1, 1},
    {2, 1, 1},
    {2, 1, 1},
    {2, 1, 1},
    {1, 1, 2},
    {1, 1, 1},
    {1, 1, 0},
    // 40 objc_add .. 47 objc_change
    {2, 1, 1},
    {1, 1, 1},
    {6, 1, 1},
    {4, 1, 1},
    {1, 3, 1},
    {2, 1, 1},
    {4, 2, 1},
    {8, 1, 1},
    // 50 form_do .. 56 form_button
    {1, 1, 1},
    {9, 1, 1},
    {1, 1, 1},
    {1, 1, 0},
    {0, 5, 1},
    {3, 3, 1},
    {2, 2, 1},
    // 70 graf_rubberbox .. 79 graf_mkstate
    {4, 3, 0},
    {8, 3, 0},
    {6, 1, 0},
    {8, 1, 0},
    {8, 1, 0},
    {4, 1, 1},
    {3, 1, 1},
    {0, 5, 0},
    {1, 1, 1},
    {0, 5, 0},
    // 90 fsel_input
    {0, 2, 2},
    // 100 wind_create .. 108 wind_calc
    {5, 1, 0},
    {5, 1, 0},
    {1, 1, 0},
    {1, 1, 0},
    {2, 5, 0},
    {6, 1, 0},
    {2, 1, 0},
    {1, 1, 0},
    {6, 5, 0},
    // 110 rsrc_load .. 114 rsrc_obfix
    {0, 1, 1},
    {0, 1, 0},
    {2, 1, 0},
    {2, 1, 1},
    {1, 1, 1},
    // 120 shel_read .. 125 shel_envrn
    {0, 1, 2},
    {3, 1, 2},
    {1, 1, 1},
    {1, 1, 1},
    {0, 1, 1},
    {0, 1, 2},
    // 130 .. 134: the window library's own functions
    {6, 1, 0},
    {0, 5, 0},
    {0, 1, 0},
    {0, 5, 0},
    {2, 3, 0},
};

namespace {

// Passed to lmw_aes with each call made through aes_trap; null until aes_set_take_msg sets it.
LMW_TAKEMSG take_msg_proc;
// Used by aes_call_keep_clip. Either one may be null, and its half of the saving is then skipped.
AES_CLIP_GET clip_get;
AES_CLIP_SET clip_set;

// The index is not checked here. The highest one used is 15, by evnt_multi, so aes_int_in needs at
// least 16 words.
void in(int i, int16_t v) {
    aes_int_in[i] = v;
}

// Hands out int_out[1..4]; int_out[0] is left to the caller as the return value. A null pointer
// means that the caller does not want that word.
void out4(int16_t *a, int16_t *b, int16_t *c, int16_t *d) {
    if (a)
        *a = aes_int_out[1];
    if (b)
        *b = aes_int_out[2];
    if (c)
        *c = aes_int_out[3];
    if (d)
        *d = aes_int_out[4];
}

} // namespace

// Answers the row of an opcode in aes_count_table, or -1 where it has none. Unlike crys_if, it
// also turns down opcodes that fall into a gap between two groups.
int aes_count_row(int16_t opcode) {
    if (opcode < 10 || opcode > 139)
        return -1;
    int group = (opcode - 10) / 10;
    int row = (opcode - 10) - aes_gap_table[group];
    // The first row of the next group ends this one. Opcode 27 gives row 17 - 0 = 17, but the
    // group 30-39 starts at 20 - 3 = 17, so 27 has no row of its own.
    int next = group + 1 < 13 ? (10 * (group + 1)) - aes_gap_table[group + 1] : AES_COUNT_ROWS;
    if (row < 0 || row >= next || row >= AES_COUNT_ROWS)
        return -1;
    return row;
}

// Takes effect from the next call on, since aes_trap reads the pointer anew each time.
void aes_set_take_msg(LMW_TAKEMSG take_msg) {
    take_msg_proc = take_msg;
}

// Set both together: with a setter but no getter, aes_call_keep_clip would set a clip of four
// zeros.
void aes_set_clip_keeper(AES_CLIP_GET get, AES_CLIP_SET set) {
    clip_get = get;
    clip_set = set;
}

void aes_trap(AESPB *pb) {
    lmw_aes(take_msg_proc, pb);
}

// Expects int_in and addr_in to be filled already, and leaves int_out for the binding to read.
int16_t crys_if(int16_t opcode) {
    aes_control[0] = opcode;
    int r = (opcode - 10) - aes_gap_table[((opcode - 10) / 10) % 13];
    // An opcode outside 10-139 or past the last row is sent with the counts of row 0, but
    // aes_control[0] still carries the opcode as it was given.
    if (opcode < 10 || opcode > 139 || r < 0 || r >= AES_COUNT_ROWS)
        r = 0;
    // The columns are the numbers of int_in words, int_out words and addr_in pointers. For
    // wind_get, 104 gives row 94 - 40 = 54 and so 2, 5 and 0. A binding that passes more words
    // than its row says needs the row changed too.
    aes_control[1] = aes_count_table[r][0];
    aes_control[2] = aes_count_table[r][1];
    aes_control[3] = aes_count_table[r][2];
    aes_trap(&aes_pb);
    return aes_int_out[0];
}

// Reads the clip before the call and sets it again afterwards, so that drawing done by the call
// does not leave another clip behind. The result is held in r while the setter runs, because a
// setter that makes AES calls itself would change int_out.
int16_t aes_call_keep_clip(int16_t opcode) {
    int16_t saved[4] = {0, 0, 0, 0};
    if (clip_get)
        clip_get(saved);
    int16_t r = crys_if(opcode);
    if (clip_set)
        clip_set(saved);
    return r;
}

int16_t appl_init(void) {
    // aes_pb starts out with null pointers, so they are filled in before crys_if passes it on.
    aes_pb.control = aes_control;
    aes_pb.global = aes_global;
    aes_pb.int_in = aes_int_in;
    aes_pb.int_out = aes_int_out;
    aes_pb.addr_in = aes_addr_in;
    aes_pb.addr_out = aes_addr_out;
    return crys_if(10);
}

int16_t appl_bvset(int32_t value, int16_t word1, int16_t word2) {
    // A 32-bit value travels as two words, the low one first: 0x00010002 goes out as 2, then 1.
    in(0, static_cast<int16_t>(value & 0xFFFF));
    in(1, static_cast<int16_t>((value >> 16) & 0xFFFF));
    in(2, word1);
    in(3, word2);
    return crys_if(16);
}

int16_t evnt_multi(int16_t mask, int16_t clicks, int16_t button_mask, int16_t button_state, int16_t m1_flag,
                   int16_t m1_x, int16_t m1_y, int16_t m1_w, int16_t m1_h, int16_t m2_flag, int16_t m2_x,
                   int16_t m2_y, int16_t m2_w, int16_t m2_h, int16_t *message, int16_t timer_low,
                   int16_t timer_high, int16_t *mouse_x, int16_t *mouse_y, int16_t *buttons,
                   int16_t *key_state, int16_t *key, int16_t *click_count) {
    // The order is that of int_in, not that of the parameters: the two timer words come last,
    // while the message buffer goes through addr_in.
    const int16_t words[16] = {mask, clicks, button_mask, button_state, m1_flag, m1_x,
                               m1_y, m1_w,   m1_h,        m2_flag,      m2_x,    m2_y,
                               m2_w, m2_h,   timer_low,   timer_high};
    for (int i = 0; i < 16; i++)
        in(i, words[i]);
    // The message buffer is filled during the call, so it has to stay valid until crys_if returns.
    aes_addr_in[0] = message;
    int16_t r = crys_if(25);
    if (mouse_x)
        *mouse_x = aes_int_out[1];
    if (mouse_y)
        *mouse_y = aes_int_out[2];
    if (buttons)
        *buttons = aes_int_out[3];
    if (key_state)
        *key_state = aes_int_out[4];
    if (key)
        *key = aes_int_out[5];
    if (click_count)
        *click_count = aes_int_out[6];
    return r;
}

int16_t evnt_dclick(int16_t speed, int16_t set) {
    in(0, speed);
    in(1, set);
    return crys_if(26);
}

int16_t objc_draw(OBJECT *tree, int16_t start, int16_t depth, int16_t clip_x, int16_t clip_y, int16_t clip_w,
                  int16_t clip_h) {
    aes_addr_in[0] = tree;
    const int16_t words[6] = {start, depth, clip_x, clip_y, clip_w, clip_h};
    for (int i = 0; i < 6; i++)
        in(i, words[i]);
    return crys_if(42);
}

int16_t objc_find(OBJECT *tree, int16_t start, int16_t depth, int16_t x, int16_t y) {
    aes_addr_in[0] = tree;
    in(0, start);
    in(1, depth);
    in(2, x);
    in(3, y);
    return crys_if(43);
}

int16_t objc_offset(OBJECT *tree, int16_t object, int16_t *x, int16_t *y) {
    aes_addr_in[0] = tree;
    in(0, object);
    int16_t r = crys_if(44);
    if (x)
        *x = aes_int_out[1];
    if (y)
        *y = aes_int_out[2];
    return r;
}

// The index goes both ways: it is sent in int_in[2] and replaced from int_out[1], so the pointer
// must not be null.
int16_t objc_edit(OBJECT *tree, int16_t object, int16_t character, int16_t *index, int16_t kind) {
    aes_addr_in[0] = tree;
    in(0, object);
    in(1, character);
    in(2, *index);
    in(3, kind);
    int16_t r = crys_if(46);
    *index = aes_int_out[1];
    return r;
}

int16_t objc_change(OBJECT *tree, int16_t object, int16_t clip_x, int16_t clip_y, int16_t clip_w,
                    int16_t clip_h, int16_t new_state, int16_t redraw) {
    aes_addr_in[0] = tree;
    // The second word is a fixed 0 between the object and the clip rectangle; without it the
    // rectangle would be read one word off.
    const int16_t words[8] = {object, 0, clip_x, clip_y, clip_w, clip_h, new_state, redraw};
    for (int i = 0; i < 8; i++)
        in(i, words[i]);
    // Goes through the clip-keeping call, unlike objc_draw, so the clip in force is set again
    // after a redraw.
    return aes_call_keep_clip(47);
}

int16_t aes_form_dial(int16_t flag, int16_t small_x, int16_t small_y, int16_t small_w, int16_t small_h,
                      int16_t big_x, int16_t big_y, int16_t big_w, int16_t big_h) {
    const int16_t words[9] = {flag, small_x, small_y, small_w, small_h, big_x, big_y, big_w, big_h};
    for (int i = 0; i < 9; i++)
        in(i, words[i]);
    return crys_if(51);
}

// The rectangle must have room for four words; it is filled from int_out[1..4] without a null
// check.
int16_t aes_form_center(OBJECT *tree, int16_t *rect) {
    aes_addr_in[0] = tree;
    int16_t r = crys_if(54);
    for (int i = 0; i < 4; i++)
        rect[i] = aes_int_out[1 + i];
    return r;
}

int16_t graf_handle(int16_t *char_width, int16_t *char_height, int16_t *box_width, int16_t *box_height) {
    int16_t r = crys_if(77);
    out4(char_width, char_height, box_width, box_height);
    return r;
}

int16_t wind_create(int16_t kind, int16_t x, int16_t y, int16_t w, int16_t h) {
    const int16_t words[5] = {kind, x, y, w, h};
    for (int i = 0; i < 5; i++)
        in(i, words[i]);
    return crys_if(100);
}

int16_t wind_open(int16_t handle, int16_t x, int16_t y, int16_t w, int16_t h) {
    const int16_t words[5] = {handle, x, y, w, h};
    for (int i = 0; i < 5; i++)
        in(i, words[i]);
    return crys_if(101);
}

int16_t wind_close(int16_t handle) {
    in(0, handle);
    return crys_if(102);
}

int16_t wind_delete(int16_t handle) {
    in(0, handle);
    return crys_if(103);
}

// The meaning of the four words depends on the field; pointers to unwanted words may be null.
int16_t wind_get(int16_t handle, int16_t field, int16_t *w1, int16_t *w2, int16_t *w3, int16_t *w4) {
    in(0, handle);
    in(1, field);
    int16_t r = crys_if(104);
    out4(w1, w2, w3, w4);
    return r;
}

int16_t wind_set(int16_t handle, int16_t field, int16_t w1, int16_t w2, int16_t w3, int16_t w4) {
    const int16_t words[6] = {handle, field, w1, w2, w3, w4};
    for (int i = 0; i < 6; i++)
        in(i, words[i]);
    return crys_if(105);
}

// Reads four words from the array, even for a field that uses fewer.
int16_t wind_set_array(int16_t handle, int16_t field, const int16_t *four) {
    return wind_set(handle, field, four[0], four[1], four[2], four[3]);
}

int16_t wind_update(int16_t mode) {
    in(0, mode);
    return crys_if(107);
}

int16_t wind_calc(int16_t type, int16_t parts, int16_t x, int16_t y, int16_t w, int16_t h, int16_t *ox,
                  int16_t *oy, int16_t *ow, int16_t *oh) {
    const int16_t words[6] = {type, parts, x, y, w, h};
    for (int i = 0; i < 6; i++)
        in(i, words[i]);
    int16_t r = crys_if(108);
    out4(ox, oy, ow, oh);
    return r;
}

// Both buffers are filled by the call and carry no length, so the caller has to make them large
// enough.
int16_t shel_read(char *command, char *tail) {
    aes_addr_in[0] = command;
    aes_addr_in[1] = tail;
    return crys_if(120);
}

// Six words in all: two 32-bit values, each with its low word first, then the two plain words.
int16_t aes_call130(int32_t value1, int32_t value2, int16_t word1, int16_t word2) {
    in(0, static_cast<int16_t>(value1 & 0xFFFF));
    in(1, static_cast<int16_t>((value1 >> 16) & 0xFFFF));
    in(2, static_cast<int16_t>(value2 & 0xFFFF));
    in(3, static_cast<int16_t>((value2 >> 16) & 0xFFFF));
    in(4, word1);
    in(5, word2);
    return crys_if(130);
}

// Needs an array of four words, since the pointers given to out4 are worked out from its start.
int16_t aes_call131(int16_t *rect) {
    int16_t r = crys_if(131);
    out4(rect, rect + 1, rect + 2, rect + 3);
    return r;
}

int16_t aes_call132(void) {
    return crys_if(132);
}

int16_t aes_call133(int16_t *four) {
    int16_t r = crys_if(133);
    out4(four, four + 1, four + 2, four + 3);
    return r;
}

int16_t aes_call134(int32_t mouse, int16_t *out1, int16_t *out2) {
    in(0, static_cast<int16_t>(mouse & 0xFFFF));
    in(1, static_cast<int16_t>((mouse >> 16) & 0xFFFF));
    int16_t r = crys_if(134);
    if (out1)
        *out1 = aes_int_out[1];
    if (out2)
        *out2 = aes_int_out[2];
    return r;
}

// Does not use the AES arrays: the form goes straight to the window library for main window 0, so
// aes_int_out keeps its contents.
void graf_mouse(int16_t form, const void *user_form) {
    lmw_mouse_form(lmw_main_window(0), form, user_form);
}

// The position comes from objc_offset, which in GEM answers screen coordinates, while the size is
// read from the object itself. With no tree the size is 0 by 0.
void dlg_obj_rect(int16_t object, int16_t *rect) {
    objc_offset(dlg_tree, object, &rect[0], &rect[1]);
    rect[2] = dlg_tree ? dlg_tree[object].ob_width : 0;
    rect[3] = dlg_tree ? dlg_tree[object].ob_height : 0;
}

// Writes the fields directly and draws nothing. ob_x and ob_y count from the parent object, so a
// rectangle read with dlg_obj_rect cannot simply be written back for a nested object.
void dlg_obj_set_rect(int16_t object, const int16_t *rect) {
    if (!dlg_tree)
        return;
    dlg_tree[object].ob_x = rect[0];
    dlg_tree[object].ob_y = rect[1];
    dlg_tree[object].ob_width = rect[2];
    dlg_tree[object].ob_height = rect[3];
}
