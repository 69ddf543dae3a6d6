// What each VDI binding puts into the parameter block, seen through the
// window library's recording workstation.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bindings/vdi.h"
#include "lmwinlib/vdi_ws.h"

namespace {

// Each test calls a binding and then reads the newest entry of the recorder, which keeps the
// parameter block as it stood at the call: counts and values as well as the addresses the block
// pointed at. By the VDI convention contrl[0] is the opcode, contrl[1] the number of points,
// contrl[3] the number of intin words, contrl[5] the sub-function and contrl[6] the handle.
// expect_restored then looks at the live block instead, since a binding may point it at the
// caller's memory only for the length of a call. Recording must be running before the first
// binding call, so the fixture brackets every test with it.
class VdiBindings : public ::testing::Test {
  protected:
    void SetUp() override { lmw_vdi_record_start(0); }
    void TearDown() override { lmw_vdi_record_stop(); }

    // The newest entry is looked up afresh each time, so a reference taken earlier does not follow
    // a later call; take it again after every binding.
    const LMW_VDIREC &last() {
        EXPECT_GT(lmw_vdi_record_count(), 0);
        return *lmw_vdi_record_entry(lmw_vdi_record_count() - 1);
    }

    // Between calls the block points at its standard arrays and carries no
    // host pointers.
    static void expect_restored() {
        // A pointer left on a caller's array would make the next binding read or write memory that
        // may be gone by then.
        EXPECT_EQ(vdi_pb.contrl, vdi_contrl);
        EXPECT_EQ(vdi_pb.intin, vdi_intin);
        EXPECT_EQ(vdi_pb.ptsin, vdi_ptsin);
        EXPECT_EQ(vdi_pb.intout, vdi_intout);
        EXPECT_EQ(vdi_pb.ptsout, vdi_ptsout);
        EXPECT_EQ(vdi_pb.contrl_addr[0], nullptr);
        EXPECT_EQ(vdi_pb.contrl_addr[1], nullptr);
    }
};

// These bindings share one signature, handle first and value second, so a table of function
// pointers covers them all.
TEST_F(VdiBindings, OneWordAttributeCallsSendOpcodeValueAndHandle) {
    struct Case {
        const char *name;
        int16_t (*fn)(int16_t, int16_t);
        int16_t opcode;
    };
    const Case cases[] = {
        {"vst_rotation", vst_rotation, 13}, {"vsl_type", vsl_type, 15},
        {"vsl_color", vsl_color, 17},       {"vst_font", vst_font, 21},
        {"vst_color", vst_color, 22},       {"vsf_interior", vsf_interior, 23},
        {"vsf_style", vsf_style, 24},       {"vsf_color", vsf_color, 25},
        {"vswr_mode", vswr_mode, 32},       {"vsf_perimeter", vsf_perimeter, 104},
        {"vst_effects", vst_effects, 106},  {"vsl_udsty", vsl_udsty, 113},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Handle and value differ so that swapped arguments would show up in contrl[6] and
        // intin[0].
        int16_t r = c.fn(7, 3);
        const LMW_VDIREC &e = last();
        EXPECT_EQ(e.contrl[0], c.opcode);
        EXPECT_EQ(e.contrl[1], 0);
        EXPECT_EQ(e.contrl[3], 1);
        EXPECT_EQ(e.contrl[6], 7);
        EXPECT_EQ(e.intin[0], 3);
        EXPECT_EQ(r, 3); // the recorder answers with the value set
        expect_restored();
    }
}

// Devices 21 to 30 count as printers and send more than the usual 11 words: one for the output
// kind at index 11, then either the file name (kind 0) or one further word. "OUT.PRN" thus gives
// 12 + 7 = 19, and a port gives 13. Other devices send 11 words and keep word 11 as it was,
// whatever the keep flag says.
TEST_F(VdiBindings, OpenWorkstationIntinCountByDeviceAndOutputKind) {
    struct Case {
        const char *name;
        int16_t device;
        int16_t kind;
        std::string file;
        int16_t keep;
        int16_t count;
        // The expected word 11 after the call; the binding changes the caller's array in place, as
        // 1 becoming 0x81 shows.
        int16_t kind_sent;
    };
    const Case cases[] = {
        {"printer to a file with an empty name", 21, 0, "", 1, 12, 0},
        {"printer to a named file", 21, 0, "OUT.PRN", 1, 19, 0},
        {"printer to a port", 25, 2, "", 1, 13, 2},
        {"printer, keep flag 0 sets bit 7", 30, 1, "", 0, 13, 0x81},
        {"device 20 is no printer", 20, 0, "X", 0, 11, 0},
        {"device 31 is no printer", 31, 0, "X", 0, 11, 0},
        {"memory surface", 92, 2, "", 0, 11, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The zero fill also ends the file name copied in below.
        int16_t work_in[128] = {};
        work_in[0] = c.device;
        for (int i = 1; i < 10; i++)
            work_in[i] = 1;
        // 2 selects raster coordinates, the usual choice for pixel work.
        work_in[10] = 2;
        work_in[11] = c.kind;
        // The name takes one word per character from word 12 on: "OUT.PRN" fills words 12 to 18
        // and word 19 stays zero.
        for (size_t i = 0; i < c.file.size(); i++)
            work_in[12 + i] = c.file[i];
        int16_t work_out[57] = {};
        int16_t handle = -1;
        v_opnwk(work_in, &handle, work_out, c.keep);
        const LMW_VDIREC &e = last();
        EXPECT_EQ(e.contrl[0], 1);
        EXPECT_EQ(e.contrl[1], 0);
        EXPECT_EQ(e.contrl[3], c.count);
        EXPECT_EQ(e.intin_addr, work_in);
        EXPECT_EQ(e.intout_addr, work_out);
        // The 57 answer words are 45 of intout followed by 12 of ptsout, so both pointers lead
        // into one caller array.
        EXPECT_EQ(e.ptsout_addr, work_out + 45);
        EXPECT_EQ(work_in[11], c.kind_sent);
        EXPECT_GT(handle, 0);
        EXPECT_EQ(work_out[0], lmw_screen_width() - 1); // intout part of the answer
        EXPECT_GT(work_out[45 + 3], 0);                 // ptsout part
        expect_restored();
    }
}

// Every word from 12 on is a letter, so nothing in the array ends the name. The binding has to
// stop by itself: 115 characters in words 12 to 126 make a count of 127, and it writes the closing
// zero into word 127.
TEST_F(VdiBindings, PrinterFileNameWithoutEndStaysInsideIntin) {
    int16_t work_in[128];
    for (int16_t &w : work_in)
        w = 'A';
    // A printer device with output kind 0 is what makes the binding look for a name at all.
    work_in[0] = 21;
    work_in[11] = 0;
    int16_t work_out[57] = {};
    int16_t handle = 0;
    v_opnwk(work_in, &handle, work_out, 1);
    EXPECT_EQ(last().contrl[3], 127);
    EXPECT_EQ(work_in[127], 0);
}

TEST_F(VdiBindings, VirtualOpenTakesThePhysicalHandleAndAnswersInTheSameWord) {
    int16_t work_in[11] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2};
    int16_t work_out[57] = {};
    // 9 goes out as contrl[6] and is then overwritten by the new handle, so a caller that still
    // needs the physical handle must keep a copy.
    int16_t handle = 9;
    v_opnvwk(work_in, &handle, work_out);
    const LMW_VDIREC &e = last();
    EXPECT_EQ(e.contrl[0], 100);
    EXPECT_EQ(e.contrl[3], 11);
    EXPECT_EQ(e.contrl[6], 9);
    EXPECT_EQ(e.intin_addr, work_in);
    EXPECT_NE(handle, 9);
    expect_restored();
}

TEST_F(VdiBindings, CloseAndWorkstationCalls) {
    v_clswk(4, 1);
    EXPECT_EQ(last().contrl[0], 2);
    EXPECT_EQ(last().contrl[3], 0);
    // The second argument 0 adds one word, 128, the same bit 7 that v_opnwk sets in the output
    // kind for its keep flag 0; 1 sends no word.
    v_clswk(4, 0);
    EXPECT_EQ(last().contrl[3], 1);
    EXPECT_EQ(last().intin[0], 128);
    struct Case {
        const char *name;
        std::function<void()> call;
        int16_t opcode;
    };
    const Case cases[] = {
        {"v_clsvwk", [] { v_clsvwk(4); }, 101},
        {"v_updwk", [] { v_updwk(4); }, 4},
        {"vst_load_fonts", [] { vst_load_fonts(4); }, 119},
        {"vst_unload_fonts", [] { vst_unload_fonts(4); }, 120},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.call();
        EXPECT_EQ(last().contrl[0], c.opcode);
        EXPECT_EQ(last().contrl[1], 0);
        EXPECT_EQ(last().contrl[3], 0);
        EXPECT_EQ(last().contrl[6], 4);
    }
}

TEST_F(VdiBindings, TextGoesOneCharacterPerWordWithinIntin) {
    // The hex escape stops at '!', which is no hex digit, so the string has three characters.
    v_gtext(2, 10, 20, "H\xE9!");
    const LMW_VDIREC &e = last();
    EXPECT_EQ(e.contrl[0], 8);
    EXPECT_EQ(e.contrl[1], 1);
    EXPECT_EQ(e.contrl[3], 3);
    EXPECT_EQ(e.ptsin[0], 10);
    EXPECT_EQ(e.ptsin[1], 20);
    EXPECT_EQ(e.intin[0], 'H');
    // Where char is signed, plain widening would turn this byte into -23.
    EXPECT_EQ(e.intin[1], 0xE9); // zero-extended, not negative
    EXPECT_EQ(e.intin[2], '!');
    // Read from the live array, as the zero lies past the count of 3 that was sent.
    EXPECT_EQ(vdi_intin[3], 0); // the terminating zero is stored too

    // An empty text still makes a call, with a count of zero.
    v_gtext(2, 0, 0, "");
    EXPECT_EQ(last().contrl[3], 0);

    // Far longer than the 128 words of intin that the checks reach, so the text must be cut with
    // room left for its zero.
    std::string longer(300, 'x');
    v_gtext(2, 0, 0, longer.c_str());
    EXPECT_EQ(last().contrl[3], VDI_GTEXT_MAX);
    EXPECT_EQ(vdi_intin[127], 0);
    EXPECT_FALSE(last().overflow);
    expect_restored();
}

// A line of more than 64 points goes out in pieces, each starting on the last point of the piece
// before so that no segment is lost. For 130 points the pieces start at 0, 63 and 126 and hold 64,
// 64 and 4 points: 132 in all, the two joints being sent twice.
TEST_F(VdiBindings, PolylinePointsAtTheCallersArrayAndSplitsLongLines) {
    int16_t pts[6] = {1, 2, 3, 4, 5, 6};
    v_pline(3, 3, pts);
    ASSERT_EQ(lmw_vdi_record_count(), 1);
    EXPECT_EQ(last().contrl[0], 6);
    EXPECT_EQ(last().contrl[1], 3);
    EXPECT_EQ(last().ptsin_addr, pts);
    expect_restored();

    // Clearing lets the entries below be addressed from 0, one per piece.
    lmw_vdi_record_clear();
    std::vector<int16_t> many(2 * 130);
    for (size_t i = 0; i < many.size(); i++)
        many[i] = static_cast<int16_t>(i);
    v_pline(3, 130, many.data());
    ASSERT_EQ(lmw_vdi_record_count(), 3);
    const int16_t counts[3] = {64, 64, 4};
    const int starts[3] = {0, 63, 126};
    for (int i = 0; i < 3; i++) {
        const LMW_VDIREC &e = *lmw_vdi_record_entry(i);
        EXPECT_EQ(e.contrl[1], counts[i]);
        // A point is two words, hence the doubled start; the pieces are sent from the caller's
        // array without copying the points.
        EXPECT_EQ(e.ptsin_addr, many.data() + 2 * starts[i]);
        EXPECT_FALSE(e.overflow);
    }
    expect_restored();

    lmw_vdi_record_clear();
    // One point makes no line, so the binding returns without a call and only the count can be
    // checked.
    v_pline(3, 1, pts);
    EXPECT_EQ(lmw_vdi_record_count(), 0);
}

TEST_F(VdiBindings, RectanglesAndClipPointAtTheCallersCorners) {
    int16_t pxy[4] = {5, 6, 50, 60};
    struct Case {
        const char *name;
        std::function<void()> call;
        // A sub of -1 means the call has no sub-function to check; int0 is compared only when
        // nints is not zero.
        int16_t opcode, sub, nints, int0;
    };
    // The lambdas capture pxy by reference because the test compares its address with the one
    // recorded.
    const Case cases[] = {
        {"v_bar", [&] { v_bar(2, pxy); }, 11, 1, 0, 0},
        {"vr_recfl", [&] { vr_recfl(2, pxy); }, 114, -1, 0, 0},
        {"vs_clip", [&] { vs_clip(2, 1, pxy); }, 129, -1, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.call();
        const LMW_VDIREC &e = last();
        EXPECT_EQ(e.contrl[0], c.opcode);
        if (c.sub >= 0) {
            EXPECT_EQ(e.contrl[5], c.sub);
        }
        EXPECT_EQ(e.contrl[1], 2);
        EXPECT_EQ(e.contrl[3], c.nints);
        EXPECT_EQ(e.ptsin_addr, pxy);
        if (c.nints) {
            EXPECT_EQ(e.intin[0], c.int0);
        }
        expect_restored();
    }
}

TEST_F(VdiBindings, ArcsAndEllipses) {
    v_arc(2, 100, 200, 30, 0, 3600);
    const LMW_VDIREC &a = last();
    EXPECT_EQ(a.contrl[0], 11);
    EXPECT_EQ(a.contrl[5], 2);
    EXPECT_EQ(a.contrl[1], 4);
    EXPECT_EQ(a.contrl[3], 2);
    // The centre comes first and the radius sits in word 6, the x of the fourth point; the words
    // between are sent as zeros.
    const int16_t arc_pts[8] = {100, 200, 0, 0, 0, 0, 30, 0};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(a.ptsin[i], arc_pts[i]) << i;
    EXPECT_EQ(a.intin[0], 0);
    // Angles are in tenths of a degree, so 0 to 3600 is the full circle.
    EXPECT_EQ(a.intin[1], 3600);

    // A whole ellipse needs only the centre and two radii, two points and no intin words; v_ellarc
    // adds its two angles as intin.
    v_ellipse(2, 40, 50, 20, 10);
    EXPECT_EQ(last().contrl[5], 5);
    EXPECT_EQ(last().contrl[1], 2);
    EXPECT_EQ(last().contrl[3], 0);
    EXPECT_EQ(last().ptsin[2], 20);
    EXPECT_EQ(last().ptsin[3], 10);

    v_ellarc(2, 40, 50, 20, 10, 900, 1800);
    EXPECT_EQ(last().contrl[5], 6);
    EXPECT_EQ(last().contrl[3], 2);
    EXPECT_EQ(last().intin[0], 900);
    EXPECT_EQ(last().intin[1], 1800);
    expect_restored();
}

TEST_F(VdiBindings, TextSizeCallsReturnTheFourSizes) {
    const int16_t sizes[4] = {7, 11, 8, 14};
    const int16_t point[1] = {12};
    // Sets the intout and ptsout words the recorder answers with. They stay in force for all the
    // calls below, so each one is checked against the same 7, 11, 8, 14.
    lmw_vdi_record_answer(point, 1, sizes, 4);
    int16_t cw = 0, ch = 0, bw = 0, bh = 0;
    vst_height(2, 11, &cw, &ch, &bw, &bh);
    EXPECT_EQ(last().contrl[0], 12);
    EXPECT_EQ(last().contrl[1], 1);
    EXPECT_EQ(last().ptsin[0], 0);
    // Text heights travel as the y of a point with x zero, while vsl_width below puts its width in
    // x with y zero.
    EXPECT_EQ(last().ptsin[1], 11);
    EXPECT_EQ(cw, 7);
    EXPECT_EQ(bh, 14);

    // Cleared so that sizes left by the previous call cannot pass for an answer.
    cw = ch = bw = bh = 0;
    EXPECT_EQ(vst_point(2, 12, 50, &cw, &ch, &bw, &bh), 12);
    EXPECT_EQ(last().contrl[0], 107);
    EXPECT_EQ(last().contrl[3], 2);
    EXPECT_EQ(last().intin[0], 12);
    EXPECT_EQ(last().intin[1], 50);
    EXPECT_EQ(ch, 11);

    cw = ch = bw = bh = 0;
    vdi_esc18501(2, 13, &cw, &ch, &bw, &bh);
    // Opcode 5 is the VDI escape; the actual function is told apart by contrl[5].
    EXPECT_EQ(last().contrl[0], 5);
    EXPECT_EQ(last().contrl[5], 18501);
    EXPECT_EQ(last().ptsin[1], 13);
    EXPECT_EQ(bw, 8);

    EXPECT_EQ(vsl_width(2, 5), 7); // ptsout[0] is the width set
    EXPECT_EQ(last().contrl[0], 16);
    EXPECT_EQ(last().ptsin[0], 5);
    EXPECT_EQ(last().ptsin[1], 0);
}

TEST_F(VdiBindings, ColourAlignmentAndLineEnds) {
    const int16_t rgb[3] = {1000, 500, 0};
    vs_color(2, 9, rgb);
    EXPECT_EQ(last().contrl[0], 14);
    EXPECT_EQ(last().contrl[3], 4);
    EXPECT_EQ(last().intin[0], 9);
    // The colour index takes word 0, so the components move up by one and word 2 holds the green
    // value, rgb[1].
    EXPECT_EQ(last().intin[2], 500);

    // Starting from -1 shows that both answers were really written back.
    int16_t h = -1, v = -1;
    vst_alignment(2, 1, 3, &h, &v);
    EXPECT_EQ(last().contrl[0], 39);
    EXPECT_EQ(last().contrl[3], 2);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(v, 3);

    vsl_ends(2, 2, 1);
    EXPECT_EQ(last().contrl[0], 108);
    EXPECT_EQ(last().intin[0], 2);
    EXPECT_EQ(last().intin[1], 1);
}

// The MFDB addresses travel in contrl_addr, source first, and must be null again after the call.
// The escapes at the end take a single MFDB and use the first entry only.
TEST_F(VdiBindings, RasterCallsCarryTheirDescriptionsBesideTheBlock) {
    MFDB src{}, dst{};
    // Four points: the two source corners, then the two destination corners.
    int16_t pxy[8] = {0, 0, 9, 9, 20, 20, 29, 29};
    vro_cpyfm(2, 3, pxy, &src, &dst);
    const LMW_VDIREC &e = last();
    EXPECT_EQ(e.contrl[0], 109);
    EXPECT_EQ(e.contrl[1], 4);
    EXPECT_EQ(e.contrl[3], 1);
    EXPECT_EQ(e.intin[0], 3);
    EXPECT_EQ(e.ptsin_addr, pxy);
    EXPECT_EQ(e.contrl_addr[0], &src);
    EXPECT_EQ(e.contrl_addr[1], &dst);
    expect_restored();

    vr_trnfm(2, &src, &dst);
    EXPECT_EQ(last().contrl[0], 110);
    EXPECT_EQ(last().contrl_addr[0], &src);
    EXPECT_EQ(last().contrl_addr[1], &dst);
    expect_restored();

    MFDB save{};
    vdi_esc18503(2, &save);
    EXPECT_EQ(last().contrl[5], 18503);
    EXPECT_EQ(last().contrl[3], 0);
    EXPECT_EQ(last().contrl_addr[0], &save);
    vdi_esc18504(2, &save);
    EXPECT_EQ(last().contrl[5], 18504);
    EXPECT_EQ(last().contrl_addr[0], &save);
    expect_restored();
}

TEST_F(VdiBindings, EscapesWithoutTexts) {
    struct Case {
        const char *name;
        std::function<void()> call;
        int16_t opcode, sub, nints, int0;
    };
    // Several of these change their argument on the way. vdi_esc29 masks off high bits, so 0x25
    // sends 5, but a low part of 3 becomes -1; vdi_esc12374 drops its word altogether for 0;
    // vdi_op134 turns its flag into an angle, 900 tenths of a degree or 0.
    const Case cases[] = {
        {"v_form_adv", [] { v_form_adv(5); }, 5, 20, 0, 0},
        {"v_clear_disp_list", [] { v_clear_disp_list(5); }, 5, 22, 0, 0},
        {"vdi_esc27", [] { vdi_esc27(5, 1); }, 5, 27, 1, 1},
        {"vdi_esc28", [] { vdi_esc28(5, 4); }, 5, 28, 1, 4},
        {"vdi_esc29 of 3 sends -1", [] { vdi_esc29(5, 0x33); }, 5, 29, 1, -1},
        {"vdi_esc29 keeps the low bits", [] { vdi_esc29(5, 0x25); }, 5, 29, 1, 5},
        {"vdi_esc12374 nonzero", [] { vdi_esc12374(5, 6); }, 5, 12374, 1, 6},
        {"vdi_esc12374 zero", [] { vdi_esc12374(5, 0); }, 5, 12374, 0, 0},
        {"vdi_esc12630", [] { vdi_esc12630(5, 2); }, 5, 12630, 1, 2},
        {"vdi_esc12886", [] { vdi_esc12886(5); }, 5, 12886, 0, 0},
        {"vdi_op134 rotated", [] { vdi_op134(5, 1); }, 134, -1, 1, 900},
        {"vdi_op134 upright", [] { vdi_op134(5, 0); }, 134, -1, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.call();
        const LMW_VDIREC &e = last();
        EXPECT_EQ(e.contrl[0], c.opcode);
        if (c.sub >= 0) {
            // Both sides are cut to 16 unsigned bits, so the sign of the stored word plays no
            // part.
            EXPECT_EQ(static_cast<uint16_t>(e.contrl[5]), static_cast<uint16_t>(c.sub));
        }
        EXPECT_EQ(e.contrl[3], c.nints);
        EXPECT_EQ(e.contrl[6], 5);
        if (c.nints) {
            EXPECT_EQ(e.intin[0], c.int0);
        }
        expect_restored();
    }
    vdi_esc32(5, 1, 2, 3);
    EXPECT_EQ(last().contrl[5], 32);
    EXPECT_EQ(last().contrl[3], 3);
    EXPECT_EQ(last().intin[2], 3);
}

// Each of these puts a few fixed words into intin and the text after them, so contrl[3] is the
// fixed part plus the text length. Texts that are too long are cut to a limit of their own per
// binding, since the fixed parts differ in size.
TEST_F(VdiBindings, EscapesWithNamesAndTextsAreBounded) {
    const int16_t rect[4] = {10, 20, 110, 220};
    v_bit_image(5, "PIC.IMG", 1, 2, 3, 4, 5, rect);
    const LMW_VDIREC &b = last();
    EXPECT_EQ(b.contrl[5], 23);
    EXPECT_EQ(b.contrl[1], 2);
    EXPECT_EQ(b.contrl[3], 5 + 7);
    EXPECT_EQ(b.ptsin[3], 220);
    const int16_t head[6] = {1, 2, 3, 4, 5, 'P'};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(b.intin[i], head[i]);

    const int16_t xywh[4] = {10, 20, 30, 40};
    vdi_esc30(5, xywh, 1, 0, "ART.EPS");
    const LMW_VDIREC &e = last();
    EXPECT_EQ(e.contrl[5], 30);
    EXPECT_EQ(e.contrl[3], 3 + 7);
    // The binding takes x, y, width and height but sends corners: 10 + 30 = 40 and 20 + 40 = 60.
    const int16_t corners[4] = {10, 20, 40, 60};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(e.ptsin[i], corners[i]);
    EXPECT_EQ(e.intin[2], 0);
    EXPECT_EQ(e.intin[3], 'A');

    const int16_t four[4] = {1, 300, 12, 5};
    vdi_esc26(5, 0, 1, four, "Times", 0x1234, 0x5678);
    const LMW_VDIREC &f = last();
    EXPECT_EQ(f.contrl[5], 26);
    EXPECT_EQ(f.contrl[3], 5 + 5);
    // The two last arguments go into contrl itself, behind the handle, and not into intin.
    EXPECT_EQ(f.contrl[7], 0x1234);
    EXPECT_EQ(f.contrl[8], 0x5678);
    // The four values follow the first word, so intin[2] is four[1]; the text begins at word 5.
    EXPECT_EQ(f.intin[2], 300);
    EXPECT_EQ(f.intin[5], 'T');
    // In this form only the first word is sent, and null is accepted for both the values and the
    // text.
    vdi_esc26(5, 2, 0, nullptr, nullptr, 0, 0);
    EXPECT_EQ(last().contrl[3], 1);
    EXPECT_EQ(last().intin[0], 2);

    // 200 characters exceed what intin can hold in any of the three bindings.
    std::string name(200, 'N');
    v_bit_image(5, name.c_str(), 0, 0, 0, 0, 0, rect);
    EXPECT_EQ(last().contrl[3], 5 + VDI_BIT_IMAGE_NAME_MAX);
    vdi_esc30(5, xywh, 0, 0, name.c_str());
    EXPECT_EQ(last().contrl[3], 3 + VDI_ESC30_NAME_MAX);
    vdi_esc26(5, 0, 1, four, name.c_str(), 0, 0);
    EXPECT_EQ(last().contrl[3], 5 + VDI_ESC26_TEXT_MAX);
    EXPECT_EQ(vdi_intin[127], 0);
    EXPECT_FALSE(last().overflow);
    expect_restored();
}

} // namespace
