// The commands that apply the Fill and Line Attributes dialogs to drawing
// objects, frame backgrounds and table cells: what each stores, which
// objects it passes over, and the undo state it records before changing.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "dos/dos.h"
#include "edit/clrdlg.h"
#include "edit/gobj.h"
#include "edit/tables.h"
#include "model/model.h"
#include "render/colour.h"
#include "shell/lmalert.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"
#include "win/headless.h"
#include "win/windows.h"

namespace {

// Runs each attribute command on a small model built in memory: one page holding one text frame,
// with drawing objects added by the test. A test queues the dialog's keys first, because the
// command does not return until its dialog is closed, then calls the command and reads the stored
// bytes back. The commands find their objects through the selection in g_model and report their
// undo state in undo_code, both reset before each test. SetUp brings up drives, messages, memory
// and model in that order, since the page and frame need all the pools ready.
class ColourCommands : public ::testing::Test {
  protected:
    NEARPTR page = 0, pf = 0;
    std::string dir;
    void SetUp() override {
        // mkdtemp writes the final name into this buffer, so it has to be a writable array and not
        // a literal.
        char t[] = "/tmp/clrcmdXXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
        setenv("MIRVO_WINDIR", dir.c_str(), 1);
        dos_reset();
        dos_init();
        // Drives count from 0 for A, so 15 is P, the letter used to open the message file next.
        dos_map_drive(15, MIRVO_DIST_DIR);
        ASSERT_EQ(msg_file_open("P:\\LMWIN.STR"), 1);
        alert_rec_install(0);
        near_heap_init();
        mem_set_strict(1);
        ASSERT_EQ(mem_ems_init(-1, 0), 0);
        ASSERT_EQ(mem_pages_init(), 0);
        ASSERT_GE(mem_far_add_segments(2), 1);
        ASSERT_EQ(mru_init(), 1);
        model_init();
        ASSERT_EQ(ts_init(), 1);
        MDLHOST h{};
        // Lambdas without captures convert to the plain function pointers the host table holds.
        h.free_lines = [](void *, FARPTR first) { ts_free_lines(first); };
        h.drop_boxtext = [](void *, NEARPTR frame) { boxtext_drop_all(frame); };
        mdl_set_host(&h);
        g_model = MODELSTATE{};
        g_model.edit_mode = EDIT_GRAPHIC;
        ed_mode = EDITMODE_GRAPHIC;
        page = ed_insert_page_rec(0, 0);
        ASSERT_NE(page, 0);
        cur_page = page;
        pf = frame(600, 600, 9000, 12000);
        page_host(page)->page_frame = pf;
        clr_table_init();
        // Zero means no undo state yet, so any other value after a command was recorded by that
        // command.
        undo_code = 0;
    }
    // Drops the globals that refer to pool records before the model and the memory under them are
    // shut down.
    void TearDown() override {
        g_model = MODELSTATE{};
        page_list = 0;
        cur_page = 0;
        mdl_set_host(nullptr);
        model_shutdown();
        mem_shutdown();
        mem_set_strict(0);
        alert_set_sink(nullptr);
        msg_file_close();
        std::filesystem::remove_all(dir);
    }
    NEARPTR frame(int16_t x, int16_t y, int16_t w, int16_t h) {
        NEARPTR f = pool_take_box();
        // EXPECT is used because the ASSERT macros return without a value and so do not compile in
        // a function returning one.
        EXPECT_NE(f, 0);
        frame_init_empty(f);
        FRAMEREC *r = frame_host(f);
        r->x = x, r->y = y, r->w = w, r->h = h;
        r->kind = FK_TEXT;
        return f;
    }
    // Adds an object of the given kind with its default attributes and returns the reference that
    // gobj_at takes. The frame needs its object store first. Kinds index the defaults from
    // GOBJ_BOXTEXT, so a lower kind would read before the table.
    uint16_t shape(NEARPTR f, uint8_t kind) {
        uint8_t t[GOBJ_BOXTEXT_BYTES + 2] = {};
        GOBJ o{};
        o.kind = kind;
        o.geom[0] = 100, o.geom[1] = 100, o.geom[2] = 900, o.geom[3] = 700;
        std::memcpy(o.attr, gobj_default_attr[kind - GOBJ_BOXTEXT], 6);
        std::memcpy(t, &o, sizeof o);
        return gobj_add(f, t, gobj_template_size(kind));
    }
    // Builds the selection as a doubly linked list in the order given, and returns 0 for an empty
    // one. The order matters: the fill command opens its dialog with the first object it accepts.
    NEARPTR selection(const std::vector<std::pair<uint16_t, NEARPTR>> &items) {
        NEARPTR head = 0, prev = 0;
        for (auto &i : items) {
            NEARPTR e = near_block_get(sizeof(SELENTRY));
            *reinterpret_cast<SELENTRY *>(near_host(e, sizeof(SELENTRY))) =
                SELENTRY{0, prev, i.first, i.second, 0, -1};
            // An entry's successor does not exist when the entry is written, so its next link is
            // filled in one round later.
            if (prev)
                reinterpret_cast<SELENTRY *>(near_host(prev, sizeof(SELENTRY)))->next = e;
            else
                head = e;
            prev = e;
        }
        return head;
    }
};

TEST_F(ColourCommands, FillAttributesGoToEveryObjectButLines) {
    ASSERT_EQ(gobj_store_new(pf), 1);
    uint16_t rect = shape(pf, GOBJ_RECT), line = shape(pf, GOBJ_LINE), ellipse = shape(pf, GOBJ_ELLIPSE);
    g_model.sel_gobjs = selection({{line, pf}, {rect, pf}, {ellipse, pf}});
    // Copied byte by byte before the command runs, since gobj_at gives a pointer to the live
    // record.
    const uint8_t line_before[6] = {gobj_at(pf, line)->attr[0], gobj_at(pf, line)->attr[1],
                                    gobj_at(pf, line)->attr[2], gobj_at(pf, line)->attr[3],
                                    gobj_at(pf, line)->attr[4], gobj_at(pf, line)->attr[5]};
    // Cancel: nothing changes and no undo state is kept.
    win_input_script_text("key DOWN\nkey ESCAPE\n");
    EXPECT_EQ(prop_fill_attributes(), 0);
    EXPECT_EQ(undo_code, 0);
    EXPECT_EQ(gobj_at(pf, rect)->attr[5], gobj_default_attr[GOBJ_RECT - GOBJ_BOXTEXT][5]);
    // The first object passed over is the line: the rectangle opens the
    // dialog, and the next colour and Transparent go to both shapes.
    win_input_script_text("key DOWN\nkey T alt\nkey RETURN\n");
    EXPECT_EQ(prop_fill_attributes(), 1);
    EXPECT_EQ(undo_code, 24);
    // One DOWN moves the colour list a single step from the rectangle's default, hence the default
    // plus 1.
    const uint8_t next = static_cast<uint8_t>(gobj_default_attr[GOBJ_RECT - GOBJ_BOXTEXT][5] + 1);
    for (uint16_t o : {rect, ellipse}) {
        EXPECT_EQ(gobj_at(pf, o)->attr[5], next) << o;
        // The top bit of byte 4 is the transparent flag; the tint shares that byte.
        EXPECT_EQ(gobj_at(pf, o)->attr[4] & 0x80, 0x80) << o;
    }
    EXPECT_EQ(std::memcmp(gobj_at(pf, line)->attr, line_before, 6), 0);
}

TEST_F(ColourCommands, LineAttributesGoToEveryObjectAndKeepTheHighNibble) {
    ASSERT_EQ(gobj_store_new(pf), 1);
    uint16_t rect = shape(pf, GOBJ_RECT), line = shape(pf, GOBJ_LINE);
    gobj_at(pf, line)->attr[0] = 0x50; // the object's own bits
    g_model.sel_gobjs = selection({{line, pf}, {rect, pf}});
    // "2pt", and an arrow at the start.
    win_input_script_text("key H alt\nkey HOME\nkey DOWN\nkey DOWN\nkey DOWN\nkey DOWN\nkey DOWN\n"
                          "key A alt\nkey RETURN\n");
    EXPECT_EQ(prop_line_attributes(), 1);
    EXPECT_EQ(undo_code, 24);
    for (uint16_t o : {line, rect}) {
        const uint8_t *a = gobj_at(pf, o)->attr;
        // Thickness is stored low byte first. HOME goes to preset 0 whatever the object had, and
        // five DOWNs reach preset 5, "2pt", which is 33: bytes 33 and 0.
        EXPECT_EQ(a[2] | a[3] << 8, 33) << o;
        EXPECT_EQ(a[0] & 3, 1) << o;
    }
    // The arrow goes into the low bits of the same byte, so writing the whole byte would lose the
    // 0x50.
    EXPECT_EQ(gobj_at(pf, line)->attr[0] & 0xF0, 0x50);
    EXPECT_EQ(gobj_at(pf, rect)->attr[0] & 0xF0, 0);
    // Without a selection nothing opens.
    g_model.sel_gobjs = 0;
    EXPECT_EQ(prop_line_attributes(), 0);
}

TEST_F(ColourCommands, FrameBackgroundAndCellTint) {
    FRAMEATTR *a = frame_attr(pf);
    ASSERT_NE(a, nullptr);
    a->bg_colour = 0;
    a->bg_pattern = 0;
    win_input_script_text("key DOWN\nkey DOWN\nkey RETURN\n");
    EXPECT_EQ(prop_frame_background(pf), 1);
    EXPECT_EQ(undo_code, 27);
    // Fetched again, so the check does not rely on the record having stayed where it was before
    // the command.
    a = frame_attr(pf);
    EXPECT_EQ(a->bg_colour, 2);
    EXPECT_EQ(a->bg_pattern, 0);
    // Frame 0 means no frame: the command returns 0, and no keys are queued because no dialog is
    // expected.
    EXPECT_EQ(prop_frame_background(0), 0);
    // The cell command works on the caller's two bytes. Escape leaves 3 and 5; one DOWN then gives
    // colour 4 and keeps pattern 5.
    uint8_t colour = 3, pattern = 5;
    win_input_script_text("key ESCAPE\n");
    EXPECT_EQ(prop_cell_tint(&colour, &pattern), 0);
    EXPECT_EQ(colour, 3);
    win_input_script_text("key DOWN\nkey RETURN\n");
    EXPECT_EQ(prop_cell_tint(&colour, &pattern), 1);
    EXPECT_EQ(colour, 4);
    EXPECT_EQ(pattern, 5);
}

} // namespace
