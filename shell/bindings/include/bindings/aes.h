// AES bindings: the shared AES parameter block with its arrays, the packed
// count table, the trap into the window library and one binding per AES
// function the program issues.
#pragma once

#include <cstdint>

#include "lmwinlib/lmwinlib.h"

extern AESPB aes_pb;
extern int16_t aes_control[AES_CONTROL_WORDS];
extern int16_t aes_global[AES_GLOBAL_WORDS];
extern int16_t aes_int_in[AES_INTIN_WORDS];
extern int16_t aes_int_out[AES_INTOUT_WORDS];
extern void *aes_addr_in[AES_ADDRIN_PTRS];
extern void *aes_addr_out[AES_ADDROUT_PTRS];

// The count table: three bytes per opcode (int_in, int_out, addr_in words),
// groups of ten opcodes from 10 to 139 packed by the gap table: the row of
// opcode n is (n - 10) - aes_gap_table[(n - 10) / 10].
enum { AES_COUNT_ROWS = 75 };
extern const uint8_t aes_gap_table[13];
extern const uint8_t aes_count_table[AES_COUNT_ROWS][3];
// The row of an opcode, or -1 outside 10..139 or in a gap.
int aes_count_row(int16_t opcode);

// The exported message-hook call-back handed with every AES call, made once
// at start-up.
void aes_set_take_msg(LMW_TAKEMSG take_msg);

// The screen's clipping rectangle (x1, y1, x2, y2) kept by the renderer;
// aes_call_keep_clip reads it before its call and sets it back afterwards.
typedef void (*AES_CLIP_GET)(int16_t rect[4]);
typedef void (*AES_CLIP_SET)(const int16_t rect[4]);
void aes_set_clip_keeper(AES_CLIP_GET get, AES_CLIP_SET set);

// Core operations.
void aes_trap(AESPB *pb);
int16_t crys_if(int16_t opcode);
int16_t aes_call_keep_clip(int16_t opcode);

// Bindings.
int16_t appl_init(void);
int16_t appl_bvset(int32_t value, int16_t word1, int16_t word2);
int16_t evnt_multi(int16_t mask, int16_t clicks, int16_t button_mask, int16_t button_state, int16_t m1_flag,
                   int16_t m1_x, int16_t m1_y, int16_t m1_w, int16_t m1_h, int16_t m2_flag, int16_t m2_x,
                   int16_t m2_y, int16_t m2_w, int16_t m2_h, int16_t *message, int16_t timer_low,
                   int16_t timer_high, int16_t *mouse_x, int16_t *mouse_y, int16_t *buttons,
                   int16_t *key_state, int16_t *key, int16_t *click_count);
int16_t evnt_dclick(int16_t speed, int16_t set);
int16_t objc_draw(OBJECT *tree, int16_t start, int16_t depth, int16_t clip_x, int16_t clip_y, int16_t clip_w,
                  int16_t clip_h);
int16_t objc_find(OBJECT *tree, int16_t start, int16_t depth, int16_t x, int16_t y);
int16_t objc_offset(OBJECT *tree, int16_t object, int16_t *x, int16_t *y);
int16_t objc_edit(OBJECT *tree, int16_t object, int16_t character, int16_t *index, int16_t kind);
int16_t objc_change(OBJECT *tree, int16_t object, int16_t clip_x, int16_t clip_y, int16_t clip_w,
                    int16_t clip_h, int16_t new_state, int16_t redraw);
int16_t aes_form_dial(int16_t flag, int16_t small_x, int16_t small_y, int16_t small_w, int16_t small_h,
                      int16_t big_x, int16_t big_y, int16_t big_w, int16_t big_h);
int16_t aes_form_center(OBJECT *tree, int16_t *rect);
int16_t graf_handle(int16_t *char_width, int16_t *char_height, int16_t *box_width, int16_t *box_height);
int16_t wind_create(int16_t kind, int16_t x, int16_t y, int16_t w, int16_t h);
int16_t wind_open(int16_t handle, int16_t x, int16_t y, int16_t w, int16_t h);
int16_t wind_close(int16_t handle);
int16_t wind_delete(int16_t handle);
int16_t wind_get(int16_t handle, int16_t field, int16_t *w1, int16_t *w2, int16_t *w3, int16_t *w4);
int16_t wind_set(int16_t handle, int16_t field, int16_t w1, int16_t w2, int16_t w3, int16_t w4);
int16_t wind_set_array(int16_t handle, int16_t field, const int16_t *four);
int16_t wind_update(int16_t mode);
int16_t wind_calc(int16_t type, int16_t parts, int16_t x, int16_t y, int16_t w, int16_t h, int16_t *ox,
                  int16_t *oy, int16_t *ow, int16_t *oh);
int16_t shel_read(char *command, char *tail);
int16_t aes_call130(int32_t value1, int32_t value2, int16_t word1, int16_t word2);
int16_t aes_call131(int16_t *rect);
int16_t aes_call132(void);
int16_t aes_call133(int16_t *four);
int16_t aes_call134(int32_t mouse, int16_t *out1, int16_t *out2);

// The mouse form (window-library ordinal 45 on the main window): 0 arrow,
// 2 busy, 3 pointing hand, 256 hide, 257 show, and the program's own forms.
void graf_mouse(int16_t form, const void *user_form);

// Object routines on the current tree (made current by the tree cache).
extern OBJECT *dlg_tree;
void dlg_obj_rect(int16_t object, int16_t *rect);
void dlg_obj_set_rect(int16_t object, const int16_t *rect);
void win_invalidate_grect(int16_t x, int16_t y, int16_t w, int16_t h);
