// VDI bindings over the window library's VDI entry.
#include "bindings/vdi.h"

// Builds VDI calls in one shared parameter block and passes it to lmw_vdi. A binding fills intin
// and ptsin, or points vdi_pb at the caller's own arrays, and vdi_call adds the handle, the opcode
// and the counts; results are then read from intout and ptsout. Bindings that redirect an array or
// pass host pointers call restore_arrays afterwards, since the next call would otherwise use the
// caller's memory. The arrays are shared, so results last only until the next call.
int16_t vdi_contrl[VDI_CONTRL_WORDS];
int16_t vdi_intin[VDI_INTIN_WORDS];
int16_t vdi_ptsin[VDI_PTSIN_WORDS];
int16_t vdi_intout[VDI_INTOUT_WORDS];
int16_t vdi_ptsout[VDI_PTSOUT_WORDS];
// Complete from the start, so no set-up call is needed before the first use.
VDIPB vdi_pb = {vdi_contrl, vdi_intin, vdi_ptsin, vdi_intout, vdi_ptsout, {nullptr, nullptr}};

namespace {

// Points every array back at its standard array and drops the host pointers
// of contrl[7..10].
void restore_arrays() {
    vdi_pb.intin = vdi_intin;
    vdi_pb.ptsin = vdi_ptsin;
    vdi_pb.intout = vdi_intout;
    vdi_pb.ptsout = vdi_ptsout;
    vdi_pb.contrl_addr[0] = nullptr;
    vdi_pb.contrl_addr[1] = nullptr;
}

// Stores a zero-terminated text into intin from `at`, one character per
// word (zero-extended), at most `max` characters, with its terminating zero;
// answers the number of characters stored.
int16_t text_to_intin(int at, const char *text, int max) {
    int n = 0;
    if (text)
        for (; n < max && text[n]; n++)
            vdi_intin[at + n] = static_cast<int16_t>(static_cast<uint8_t>(text[n]));
    // The zero is stored but not counted, so intin needs room for at + max + 1 words. A null text
    // stores just the zero and answers 0.
    vdi_intin[at + n] = 0;
    return static_cast<int16_t>(n);
}

// Passes host pointers beside contrl, because two 16-bit words cannot hold a 64-bit address. The
// words are cleared so that no old value is taken for one. The caller runs restore_arrays after
// the call.
void set_pointers(void *a, void *b) {
    vdi_contrl[7] = vdi_contrl[8] = vdi_contrl[9] = vdi_contrl[10] = 0;
    vdi_pb.contrl_addr[0] = a;
    vdi_pb.contrl_addr[1] = b;
}

// Escapes share opcode 5 and are told apart by contrl[5], which vdi_call leaves alone.
int16_t escape(int16_t handle, int16_t sub, int16_t nptsin, int16_t nintin) {
    vdi_contrl[5] = sub;
    return vdi_call(handle, 5, nptsin, nintin);
}

// Reads the standard ptsout array, so it gives the right sizes only while vdi_pb.ptsout points
// there. Null pointers are skipped.
void sizes_out(int16_t *a, int16_t *b, int16_t *c, int16_t *d) {
    if (a)
        *a = vdi_ptsout[0];
    if (b)
        *b = vdi_ptsout[1];
    if (c)
        *c = vdi_ptsout[2];
    if (d)
        *d = vdi_ptsout[3];
}

// work_out receives both result arrays: words 0-44 are intout, and the points follow from word 45.
// ptsin is left as it is, since opening sends no points.
void open_common(int16_t *work_in, int16_t *work_out) {
    vdi_pb.intin = work_in;
    vdi_pb.intout = work_out;
    vdi_pb.ptsout = work_out + 45;
}

} // namespace

int16_t vdi_trap(void) {
    lmw_vdi(&vdi_pb);
    // Read through the block, so the answer is right even when intout has been redirected.
    return vdi_pb.intout[0];
}

// Sets only these four contrl words. A function number in contrl[5] or pointers in contrl_addr
// have to be in place beforehand.
int16_t vdi_call(int16_t handle, int16_t opcode, int16_t nptsin, int16_t nintin) {
    vdi_contrl[6] = handle;
    vdi_contrl[0] = opcode;
    vdi_contrl[1] = nptsin;
    vdi_contrl[3] = nintin;
    return vdi_trap();
}

int16_t vdi_call1(int16_t handle, int16_t opcode, int16_t value) {
    // Written through the block, so the value also arrives when vdi_set_intin has chosen another
    // array.
    vdi_pb.intin[0] = value;
    return vdi_call(handle, opcode, 0, 1);
}

// The chosen array stays in use until it is set again or until a binding calls restore_arrays,
// which many here do. The same goes for the three setters below.
void vdi_set_intin(int16_t *array) {
    vdi_pb.intin = array;
}
void vdi_set_intout(int16_t *array) {
    vdi_pb.intout = array;
}
void vdi_set_ptsout(int16_t *array) {
    vdi_pb.ptsout = array;
}
void vdi_set_ptsin(int16_t *array) {
    vdi_pb.ptsin = array;
}

// ---- Workstations ----

void v_opnwk(int16_t *work_in, int16_t *handle, int16_t *work_out, int16_t keep) {
    open_common(work_in, work_out);
    vdi_contrl[0] = 1;
    vdi_contrl[1] = 0;
    int16_t device = work_in[0];
    // These devices take more than the usual 11 words: word 11 and, for output to a file, a name
    // after it.
    if (device >= 21 && device <= 30) {
        if ((work_in[11] & 0xFF) == 0) {
            // Output to a file: the name from intin[12] up to its zero word,
            // which must lie within the 128 intin words.
            int end = 12;
            // Stops at the last word at the latest, so the zero written next stays inside the
            // array and cuts a name that is too long.
            while (end < VDI_INTIN_WORDS - 1 && work_in[end] != 0)
                end++;
            work_in[end] = 0;
            // The count leaves out the zero: a name of three characters fills words 12-14, so end
            // and the count are 15.
            vdi_contrl[3] = static_cast<int16_t>(end);
        } else {
            vdi_contrl[3] = 13;
        }
        // Has to come after the test of the low byte above, which this bit would make nonzero, so
        // the file name would not be counted. The bit stays in the caller's array, so fill work_in
        // anew before using it again.
        if (keep == 0)
            work_in[11] = static_cast<int16_t>(work_in[11] | 0x80);
    } else {
        vdi_contrl[3] = 11;
    }
    // There is no handle yet; the call puts the new one into contrl[6], from where it is copied
    // out.
    vdi_contrl[6] = 0;
    vdi_trap();
    *handle = vdi_contrl[6];
    restore_arrays();
}

void v_clswk(int16_t handle, int16_t done) {
    // When done is 0, one word with the value 128 goes along with the close; otherwise no words
    // are sent.
    if (done) {
        vdi_call(handle, 2, 0, 0);
    } else {
        vdi_intin[0] = 128;
        vdi_call(handle, 2, 0, 1);
    }
}

void v_opnvwk(int16_t *work_in, int16_t *handle, int16_t *work_out) {
    open_common(work_in, work_out);
    vdi_contrl[0] = 100;
    vdi_contrl[1] = 0;
    vdi_contrl[3] = 11;
    // The handle goes both ways: on entry it names a workstation that is already open, and the new
    // one replaces it.
    vdi_contrl[6] = *handle;
    vdi_trap();
    *handle = vdi_contrl[6];
    restore_arrays();
}

void v_clsvwk(int16_t handle) {
    vdi_call(handle, 101, 0, 0);
}
void v_updwk(int16_t handle) {
    vdi_call(handle, 4, 0, 0);
}
int16_t vst_load_fonts(int16_t handle) {
    return vdi_call(handle, 119, 0, 0);
}
void vst_unload_fonts(int16_t handle) {
    vdi_call(handle, 120, 0, 0);
}

// ---- Output ----

void v_pline(int16_t handle, int16_t count, int16_t *pxy) {
    // Fewer than two points make no line, and a null array draws nothing.
    if (count < 2 || !pxy)
        return;
    // A long line goes out in pieces of at most as many points as ptsin
    // holds, each piece starting at the last point of the one before.
    int start = 0;
    // With a limit of 4 points and 6 to draw, the pieces are points 0-3 and 3-5. Moving on by n -
    // 1 keeps the line joined, and the loop ends once start is on the last point.
    while (start < count - 1) {
        int n = count - start;
        if (n > VDI_PLINE_MAX_POINTS)
            n = VDI_PLINE_MAX_POINTS;
        // The points are used where they are, two words each, without copying them to vdi_ptsin.
        vdi_pb.ptsin = pxy + 2 * start;
        vdi_call(handle, 6, static_cast<int16_t>(n), 0);
        start += n - 1;
    }
    restore_arrays();
}

void v_gtext(int16_t handle, int16_t x, int16_t y, const char *text) {
    vdi_ptsin[0] = x;
    vdi_ptsin[1] = y;
    // Text beyond VDI_GTEXT_MAX characters is cut, and the count sent is that of the characters
    // stored.
    int16_t n = text_to_intin(0, text, VDI_GTEXT_MAX);
    vdi_call(handle, 8, 1, n);
}

void v_bar(int16_t handle, int16_t *pxy) {
    vdi_pb.ptsin = pxy;
    // Opcode 11 covers several shapes, and contrl[5] picks one; it must be set before the call
    // because vdi_call does not touch it.
    vdi_contrl[5] = 1;
    vdi_call(handle, 11, 2, 0);
    restore_arrays();
}

void v_arc(int16_t handle, int16_t x, int16_t y, int16_t radius, int16_t begin_angle, int16_t end_angle) {
    vdi_ptsin[0] = x;
    vdi_ptsin[1] = y;
    // Four points are sent, but only the centre in the first and the radius in the fourth carry
    // values; the two between are zero so that nothing is left over from an earlier call. VDI
    // angles are in tenths of a degree.
    vdi_ptsin[2] = vdi_ptsin[3] = vdi_ptsin[4] = vdi_ptsin[5] = 0;
    vdi_ptsin[6] = radius;
    vdi_ptsin[7] = 0;
    vdi_intin[0] = begin_angle;
    vdi_intin[1] = end_angle;
    vdi_contrl[5] = 2;
    vdi_call(handle, 11, 4, 2);
}

void v_ellipse(int16_t handle, int16_t x, int16_t y, int16_t xradius, int16_t yradius) {
    vdi_ptsin[0] = x;
    vdi_ptsin[1] = y;
    vdi_ptsin[2] = xradius;
    vdi_ptsin[3] = yradius;
    vdi_contrl[5] = 5;
    vdi_call(handle, 11, 2, 0);
}

void v_ellarc(int16_t handle, int16_t x, int16_t y, int16_t xradius, int16_t yradius, int16_t begin_angle,
              int16_t end_angle) {
    vdi_ptsin[0] = x;
    vdi_ptsin[1] = y;
    vdi_ptsin[2] = xradius;
    vdi_ptsin[3] = yradius;
    vdi_intin[0] = begin_angle;
    vdi_intin[1] = end_angle;
    vdi_contrl[5] = 6;
    vdi_call(handle, 11, 2, 2);
}

void vr_recfl(int16_t handle, int16_t *pxy) {
    vdi_pb.ptsin = pxy;
    vdi_call(handle, 114, 2, 0);
    restore_arrays();
}

void vro_cpyfm(int16_t handle, int16_t mode, int16_t *pxy, MFDB *source, MFDB *dest) {
    vdi_intin[0] = mode;
    // Four points are used, so pxy must hold eight words: two corners in the source, then two in
    // the destination.
    vdi_pb.ptsin = pxy;
    set_pointers(source, dest);
    vdi_call(handle, 109, 4, 1);
    restore_arrays();
}

void vr_trnfm(int16_t handle, MFDB *source, MFDB *dest) {
    set_pointers(source, dest);
    vdi_call(handle, 110, 0, 0);
    // Drops the two pointers, so that no later call carries addresses that may no longer be valid.
    restore_arrays();
}

// ---- Attributes ----

int16_t vst_height(int16_t handle, int16_t height, int16_t *char_width, int16_t *char_height,
                   int16_t *cell_width, int16_t *cell_height) {
    vdi_ptsin[0] = 0;
    // The height is the y half of a single point, with x at 0. The sizes come back in ptsout, and
    // the return value is intout[0].
    vdi_ptsin[1] = height;
    int16_t r = vdi_call(handle, 12, 1, 0);
    sizes_out(char_width, char_height, cell_width, cell_height);
    return r;
}

int16_t vst_point(int16_t handle, int16_t point, int16_t hundredths, int16_t *char_width,
                  int16_t *char_height, int16_t *cell_width, int16_t *cell_height) {
    vdi_intin[0] = point;
    vdi_intin[1] = hundredths;
    int16_t r = vdi_call(handle, 107, 0, 2);
    sizes_out(char_width, char_height, cell_width, cell_height);
    return r;
}

int16_t vst_rotation(int16_t handle, int16_t angle) {
    return vdi_call1(handle, 13, angle);
}

void vs_color(int16_t handle, int16_t index, const int16_t *rgb) {
    vdi_intin[0] = index;
    vdi_intin[1] = rgb[0];
    vdi_intin[2] = rgb[1];
    vdi_intin[3] = rgb[2];
    vdi_call(handle, 14, 0, 4);
}

int16_t vsl_type(int16_t handle, int16_t style) {
    return vdi_call1(handle, 15, style);
}

// The width actually set comes back as a point, so it is read from ptsout[0] and not from the
// usual intout[0].
int16_t vsl_width(int16_t handle, int16_t width) {
    vdi_ptsin[0] = width;
    vdi_ptsin[1] = 0;
    vdi_call(handle, 16, 1, 0);
    return vdi_ptsout[0];
}

// Like the other setters built on vdi_call1, this answers intout[0], where the VDI reports the
// value it chose, which may differ from the one asked for.
int16_t vsl_color(int16_t handle, int16_t index) {
    return vdi_call1(handle, 17, index);
}
int16_t vst_font(int16_t handle, int16_t font) {
    return vdi_call1(handle, 21, font);
}
int16_t vst_color(int16_t handle, int16_t index) {
    return vdi_call1(handle, 22, index);
}
int16_t vsf_interior(int16_t handle, int16_t style) {
    return vdi_call1(handle, 23, style);
}
int16_t vsf_style(int16_t handle, int16_t index) {
    return vdi_call1(handle, 24, index);
}
int16_t vsf_color(int16_t handle, int16_t index) {
    return vdi_call1(handle, 25, index);
}
int16_t vswr_mode(int16_t handle, int16_t mode) {
    return vdi_call1(handle, 32, mode);
}

void vst_alignment(int16_t handle, int16_t hin, int16_t vin, int16_t *hout, int16_t *vout) {
    vdi_intin[0] = hin;
    vdi_intin[1] = vin;
    vdi_call(handle, 39, 0, 2);
    if (hout)
        *hout = vdi_intout[0];
    if (vout)
        *vout = vdi_intout[1];
}

int16_t vsf_perimeter(int16_t handle, int16_t on) {
    return vdi_call1(handle, 104, on);
}
int16_t vst_effects(int16_t handle, int16_t effects) {
    return vdi_call1(handle, 106, effects);
}

void vsl_ends(int16_t handle, int16_t begin_style, int16_t end_style) {
    vdi_intin[0] = begin_style;
    vdi_intin[1] = end_style;
    vdi_call(handle, 108, 0, 2);
}

int16_t vsl_udsty(int16_t handle, int16_t pattern) {
    return vdi_call1(handle, 113, pattern);
}

void vs_clip(int16_t handle, int16_t on, int16_t *pxy) {
    vdi_intin[0] = on;
    // Two points are announced even when on is 0, so pxy should point to four words in either
    // case.
    vdi_pb.ptsin = pxy;
    vdi_call(handle, 129, 2, 1);
    restore_arrays();
}

// ---- Escapes ----

void v_form_adv(int16_t handle) {
    escape(handle, 20, 0, 0);
}
void v_clear_disp_list(int16_t handle) {
    escape(handle, 22, 0, 0);
}

void v_bit_image(int16_t handle, const char *file_name, int16_t aspect, int16_t x_scale, int16_t y_scale,
                 int16_t h_align, int16_t v_align, const int16_t *rect) {
    for (int i = 0; i < 4; i++)
        vdi_ptsin[i] = rect[i];
    vdi_intin[0] = aspect;
    vdi_intin[1] = x_scale;
    vdi_intin[2] = y_scale;
    vdi_intin[3] = h_align;
    vdi_intin[4] = v_align;
    // The name follows the five number words, so a name of five characters gives a count of 10.
    int16_t n = text_to_intin(5, file_name, VDI_BIT_IMAGE_NAME_MAX);
    escape(handle, 23, 2, static_cast<int16_t>(5 + n));
}

// Without a record only the value is sent. With one, four words and the text follow, and the count
// becomes 5 plus the text length; a null four is sent as zeros.
void vdi_esc26(int16_t handle, int16_t value, int16_t has_record, const int16_t *four, const char *text,
               int16_t addr_word0, int16_t addr_word1) {
    vdi_intin[0] = value;
    int16_t count = 1;
    if (has_record) {
        for (int i = 0; i < 4; i++)
            vdi_intin[1 + i] = four ? four[i] : 0;
        count = static_cast<int16_t>(5 + text_to_intin(5, text, VDI_ESC26_TEXT_MAX));
    }
    // Here the two contrl words are passed as plain numbers, not as host pointers. They are
    // cleared after the call so that the next one does not see them.
    vdi_contrl[7] = addr_word0;
    vdi_contrl[8] = addr_word1;
    escape(handle, 26, 0, count);
    vdi_contrl[7] = vdi_contrl[8] = 0;
}

int16_t vdi_esc27(int16_t handle, int16_t flag) {
    vdi_intin[0] = flag;
    return escape(handle, 27, 0, 1);
}

int16_t vdi_esc28(int16_t handle, int16_t value) {
    vdi_intin[0] = value;
    return escape(handle, 28, 0, 1);
}

int16_t vdi_esc29(int16_t handle, int16_t setting) {
    int16_t v = static_cast<int16_t>(setting & 0x0F);
    // Only the low four bits count, and 3 is sent as -1: 0x13 becomes -1, 0x12 becomes 2.
    vdi_intin[0] = v == 3 ? -1 : v;
    return escape(handle, 29, 0, 1);
}

void vdi_esc30(int16_t handle, const int16_t *xywh, int16_t mode1, int16_t mode2, const char *file_name) {
    vdi_ptsin[0] = xywh[0];
    vdi_ptsin[1] = xywh[1];
    // Turns a position and size into two corners: 10, 20, 100, 50 becomes 10, 20 and 110, 70.
    vdi_ptsin[2] = static_cast<int16_t>(xywh[0] + xywh[2]);
    vdi_ptsin[3] = static_cast<int16_t>(xywh[1] + xywh[3]);
    vdi_intin[0] = mode1;
    vdi_intin[1] = mode2;
    vdi_intin[2] = 0;
    int16_t n = text_to_intin(3, file_name, VDI_ESC30_NAME_MAX);
    escape(handle, 30, 2, static_cast<int16_t>(3 + n));
}

void vdi_esc32(int16_t handle, int16_t value, int16_t word1, int16_t word2) {
    vdi_intin[0] = value;
    vdi_intin[1] = word1;
    vdi_intin[2] = word2;
    escape(handle, 32, 0, 3);
}

// Sends the height and hands out the sizes just as vst_height does, but as an escape and without a
// return value.
void vdi_esc18501(int16_t handle, int16_t height, int16_t *char_width, int16_t *char_height,
                  int16_t *cell_width, int16_t *cell_height) {
    vdi_ptsin[0] = 0;
    vdi_ptsin[1] = height;
    escape(handle, 18501, 1, 0);
    sizes_out(char_width, char_height, cell_width, cell_height);
}

void vdi_esc18503(int16_t handle, void *buffer) {
    // Only the first host pointer is used; the buffer must stay valid until the call returns.
    set_pointers(buffer, nullptr);
    escape(handle, 18503, 0, 0);
    restore_arrays();
}

void vdi_esc18504(int16_t handle, void *buffer) {
    set_pointers(buffer, nullptr);
    escape(handle, 18504, 0, 0);
    restore_arrays();
}

void vdi_esc12374(int16_t handle, int16_t value) {
    vdi_intin[0] = value;
    // A value of 0 is sent as a call without any words, not as a word holding 0.
    escape(handle, 12374, 0, static_cast<int16_t>(value ? 1 : 0));
}

int16_t vdi_esc12630(int16_t handle, int16_t value) {
    vdi_intin[0] = value;
    return escape(handle, 12630, 0, 1);
}

void vdi_esc12886(int16_t handle) {
    escape(handle, 12886, 0, 0);
}

int16_t vdi_op134(int16_t handle, int16_t rotated) {
    // Any nonzero flag is sent as 900, and 0 as 0.
    return vdi_call1(handle, 134, rotated ? 900 : 0);
}
