// VDI bindings: the one shared parameter block with its standard arrays, the
// trap into the window library, the generic calls and one binding per VDI
// function the program issues. Bindings take the workstation handle first
// and keep their published names.
#pragma once

#include <cstdint>

#include "lmwinlib/lmwinlib.h"

// The block and its standard arrays. Between calls the block always points
// at these arrays.
extern VDIPB vdi_pb;
extern int16_t vdi_contrl[VDI_CONTRL_WORDS];
extern int16_t vdi_intin[VDI_INTIN_WORDS];
extern int16_t vdi_ptsin[VDI_PTSIN_WORDS];
extern int16_t vdi_intout[VDI_INTOUT_WORDS];
extern int16_t vdi_ptsout[VDI_PTSOUT_WORDS];

// Longest texts the bindings send: the terminating zero is stored too.
enum {
    VDI_GTEXT_MAX = 127,
    VDI_BIT_IMAGE_NAME_MAX = 122,
    VDI_ESC26_TEXT_MAX = 122,
    VDI_ESC30_NAME_MAX = 124,
    VDI_PLINE_MAX_POINTS = VDI_PTSIN_WORDS / 2
};

// Core operations.
int16_t vdi_trap(void);
int16_t vdi_call(int16_t handle, int16_t opcode, int16_t nptsin, int16_t nintin);
int16_t vdi_call1(int16_t handle, int16_t opcode, int16_t value);
void vdi_set_intin(int16_t *array);
void vdi_set_intout(int16_t *array);
void vdi_set_ptsout(int16_t *array);
void vdi_set_ptsin(int16_t *array);

// Workstations. work_out holds 57 words (45 from intout, 12 from ptsout).
// A printer work_in that sends a file name holds 128 words.
void v_opnwk(int16_t *work_in, int16_t *handle, int16_t *work_out, int16_t keep);
void v_clswk(int16_t handle, int16_t done);
void v_opnvwk(int16_t *work_in, int16_t *handle, int16_t *work_out);
void v_clsvwk(int16_t handle);
void v_updwk(int16_t handle);
int16_t vst_load_fonts(int16_t handle);
void vst_unload_fonts(int16_t handle);

// Output.
void v_pline(int16_t handle, int16_t count, int16_t *pxy);
void v_gtext(int16_t handle, int16_t x, int16_t y, const char *text);
void v_bar(int16_t handle, int16_t *pxy);
void v_arc(int16_t handle, int16_t x, int16_t y, int16_t radius, int16_t begin_angle, int16_t end_angle);
void v_ellipse(int16_t handle, int16_t x, int16_t y, int16_t xradius, int16_t yradius);
void v_ellarc(int16_t handle, int16_t x, int16_t y, int16_t xradius, int16_t yradius, int16_t begin_angle,
              int16_t end_angle);
void vr_recfl(int16_t handle, int16_t *pxy);
void vro_cpyfm(int16_t handle, int16_t mode, int16_t *pxy, MFDB *source, MFDB *dest);
void vr_trnfm(int16_t handle, MFDB *source, MFDB *dest);

// Attributes.
int16_t vst_height(int16_t handle, int16_t height, int16_t *char_width, int16_t *char_height,
                   int16_t *cell_width, int16_t *cell_height);
int16_t vst_point(int16_t handle, int16_t point, int16_t hundredths, int16_t *char_width,
                  int16_t *char_height, int16_t *cell_width, int16_t *cell_height);
int16_t vst_rotation(int16_t handle, int16_t angle);
void vs_color(int16_t handle, int16_t index, const int16_t *rgb);
int16_t vsl_type(int16_t handle, int16_t style);
int16_t vsl_width(int16_t handle, int16_t width);
int16_t vsl_color(int16_t handle, int16_t index);
int16_t vst_font(int16_t handle, int16_t font);
int16_t vst_color(int16_t handle, int16_t index);
int16_t vsf_interior(int16_t handle, int16_t style);
int16_t vsf_style(int16_t handle, int16_t index);
int16_t vsf_color(int16_t handle, int16_t index);
int16_t vswr_mode(int16_t handle, int16_t mode);
void vst_alignment(int16_t handle, int16_t hin, int16_t vin, int16_t *hout, int16_t *vout);
int16_t vsf_perimeter(int16_t handle, int16_t on);
int16_t vst_effects(int16_t handle, int16_t effects);
void vsl_ends(int16_t handle, int16_t begin_style, int16_t end_style);
int16_t vsl_udsty(int16_t handle, int16_t pattern);
void vs_clip(int16_t handle, int16_t on, int16_t *pxy);

// Escapes.
void v_form_adv(int16_t handle);
void v_clear_disp_list(int16_t handle);
void v_bit_image(int16_t handle, const char *file_name, int16_t aspect, int16_t x_scale, int16_t y_scale,
                 int16_t h_align, int16_t v_align, const int16_t *rect);
void vdi_esc26(int16_t handle, int16_t value, int16_t has_record, const int16_t *four, const char *text,
               int16_t addr_word0, int16_t addr_word1);
int16_t vdi_esc27(int16_t handle, int16_t flag);
int16_t vdi_esc28(int16_t handle, int16_t value);
int16_t vdi_esc29(int16_t handle, int16_t setting);
void vdi_esc30(int16_t handle, const int16_t *xywh, int16_t mode1, int16_t mode2, const char *file_name);
void vdi_esc32(int16_t handle, int16_t value, int16_t word1, int16_t word2);
void vdi_esc18501(int16_t handle, int16_t height, int16_t *char_width, int16_t *char_height,
                  int16_t *cell_width, int16_t *cell_height);
void vdi_esc18503(int16_t handle, void *buffer);
void vdi_esc18504(int16_t handle, void *buffer);
void vdi_esc12374(int16_t handle, int16_t value);
int16_t vdi_esc12630(int16_t handle, int16_t value);
void vdi_esc12886(int16_t handle);
int16_t vdi_op134(int16_t handle, int16_t rotated);
