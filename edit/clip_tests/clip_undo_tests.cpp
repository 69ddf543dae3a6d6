// Undo and redo of the operations that go through the clipboard or change
// frames, objects and tags: after each operation Undo gives back the
// chapter (its frames, their attributes and graphics, its text, its tags)
// and the clipboard as they were before, and Undo again gives back the
// state after the operation.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "compose/gobj.h"
#include "edit/clipblk.h"
#include "edit/clipfmt.h"
#include "edit/clipops.h"
#include "edit/edit.h"
#include "edit/frames.h"
#include "edit/ftag_dialogs.h"
#include "edit/gobj.h"
#include "edit/side.h"
#include "edit/undo.h"
#include "hdr/ftag.h"
#include "hdr/hdr.h"
#include "model/chpfile.h"
#include "model/page.h"
#include "model/ptag.h"
#include "shell/lmalert.h"
#include "tbl_fixture.h"
#include "tbledit/tbledit.h"
#include "text_fixture.h" // before the document files, whose message names it shares

#include "docfiles/chpdoc.h"

namespace {

// A frame as a user sees it: its place and kind, its attributes and its
// graphics store (the links and drawing marks are the program's own).
struct FrameState {
    MDLRECT rect;
    // Held without the bits outside FK_KIND_MASK, so a change in those bits alone doesn't make two
    // states differ.
    uint8_t kind;
    // attr is the whole FRAMEATTR as bytes, with byte 2 cleared by state(); store stays empty for
    // a frame that has no drawings.
    Bytes attr, store;
    std::string caption; // its caption's placement and label, when it has one
    bool operator==(const FrameState &o) const {
        return rect.x == o.rect.x && rect.y == o.rect.y && rect.w == o.rect.w && rect.h == o.rect.h &&
               kind == o.kind && attr == o.attr && store == o.store && caption == o.caption;
    }
};

// Gives the caption's flags in decimal, a space and its label template, so flags of 2 with the
// template "Fig. [F#]" give "2 Fig. [F#]". A frame without attributes, without FF_HAS_CAPTION or
// without a caption definition gives the empty string.
std::string caption_of(NEARPTR f) {
    const FRAMEATTR *a = frame_attr(f);
    // FF_HAS_CAPTION is tested before caption_def is followed, so a value left in that field of a
    // frame without a caption is not taken for an address.
    const CAPDEF *c = a && (frame_host(f)->flags & FF_HAS_CAPTION)
                          ? reinterpret_cast<const CAPDEF *>(near_host(a->caption_def, sizeof(CAPDEF)))
                          : nullptr;
    if (!c)
        return "";
    const uint8_t *label = far_host(c->label_def, CAPTION_LABEL_BYTES);
    // The template is read as a C string, so it must end in a zero byte inside the label's
    // CAPTION_LABEL_BYTES.
    return std::to_string(c->flags) + " " +
           (label ? std::string(reinterpret_cast<const char *>(label) + CAPTION_TEMPLATE_OFFSET) : "");
}

// A frame tag whose frames have captions below them labelled "Fig. [F#]".
void captioned_tag(const char *name) {
    FRAMEATTR model{};
    model.columns = 1;
    model.caption_def = 1; // the frame the tag was made from had captions
    // The new tag's size and flags go through g_ftags beside the model, so they are set before
    // ftag_add is called.
    g_ftags.merge_w = 2000;
    g_ftags.merge_h = 1500;
    g_ftags.merge_flags = 0;
    // ASSERT_EQ returns from the function it stands in and so needs one that returns void; a
    // failure here ends this helper, not the test that called it.
    ASSERT_EQ(ftag_add(name, &model, FTAG_FROM_MERGE), 1);
    FTAGENTRY *e = ftag_find(name);
    e->placement = CAP_BELOW;
    e->caption_h = 500;
    e->caption_w = 2000;
    reinterpret_cast<FRAMEATTR *>(e->caption_attr)->columns = 1;
    // The count of 10 is the nine characters of the template and its terminating zero, which
    // caption_of relies on.
    std::memcpy(e->label + CAPTION_TEMPLATE_OFFSET, "Fig. [F#]", 10);
}

// The frame tag "Aside": two columns, a background, no captions.
void aside_tag(void) {
    FRAMEATTR model{};
    model.columns = 2;
    model.bg_colour = 5;
    g_ftags.merge_w = 3000;
    g_ftags.merge_h = 1800;
    g_ftags.merge_flags = 0;
    ASSERT_EQ(ftag_add("Aside", &model, FTAG_FROM_MERGE), 1);
}

// Applies the tag to the first selected frame as the tag dialog does.
void apply_frame_tag(const char *name) {
    // Reads the head of the frame selection without testing for an empty list, so a frame must
    // have been selected first, as select() does.
    const SELENTRY *s = reinterpret_cast<const SELENTRY *>(near_host(g_model.sel_frames, sizeof(SELENTRY)));
    NEARPTR f = s->frame;
    // The save comes before ftag_apply, because it has to record the frame as it was without the
    // tag.
    undo_frame_tags_save(&f, 1);
    ftag_apply(f, name);
}

// The outer vector holds the rows and each inner one the texts of that row's cells, left to right.
typedef std::vector<std::vector<std::string>> Cells;

// The texts of a table's cells, row by row.
Cells cells_of(MEMHANDLE table) {
    Cells out;
    MEMHANDLE end = 0;
    // A table handle of 0 takes the empty vector and gives no rows.
    for (MEMHANDLE b : table ? tbl_row_blocks(table, &end) : std::vector<MEMHANDLE>()) {
        const uint8_t *d = mem_h_addr(b);
        TBLROWHEAD h;
        // Header and column records are copied out of the block instead of being read through a
        // cast pointer, so their alignment in the block doesn't matter.
        std::memcpy(&h, d, sizeof h);
        std::vector<std::string> row;
        // The cell texts lie one after another from text_offset, each as long as its column record
        // says. With an offset of 40 and two lengths of 4, the cells are bytes 40 to 42 and 44 to
        // 46.
        size_t at = h.text_offset;
        for (int i = 0; i < h.cells; i++) {
            TBLCOL c;
            std::memcpy(&c, d + TBLROWHEAD_BYTES + TBLCOL_BYTES * i, sizeof c);
            // The length counts one closing byte that is not part of the text, hence the - 1; a
            // length is therefore at least 1, even for an empty cell.
            row.push_back(std::string(d + at, d + at + c.length - 1));
            at += c.length;
        }
        out.push_back(row);
    }
    return out;
}

// What a user sees of the chapter and the clipboard.
struct State {
    std::vector<FrameState> frames;
    // Covers the block named by first and nothing after it; flow covers the whole chain.
    std::string text;
    std::string flow;          // the page frame's text: its blocks, a table as "<table n>"
    std::vector<Cells> tables; // the cells of its tables, in order
    Bytes tag;                 // the body tag's record
    std::vector<UINT> formats; // on the clipboard, in order
    Bytes plain;               // its CF_TEXT
    // Neither the selections nor undo_code are part of the comparison; the tests check undo_code,
    // and where it matters the selection, on their own.
    bool operator==(const State &o) const {
        return frames == o.frames && text == o.text && flow == o.flow && tables == o.tables && tag == o.tag &&
               formats == o.formats && plain == o.plain;
    }
};

// GoogleTest prints a State through this operator when a comparison fails. The tag record and the
// CF_TEXT bytes are not printed, and a store only by its size, so two different states can print
// alike.
std::ostream &operator<<(std::ostream &o, const State &s) {
    o << s.frames.size() << " frames, text \"" << s.text << "\", flow \"" << s.flow << "\", cells";
    for (const Cells &cells : s.tables) {
        o << " {";
        for (const auto &row : cells) {
            o << " |";
            for (const std::string &c : row)
                o << " " << c;
        }
        o << " }";
    }
    o << ", " << s.formats.size() << " formats:";
    for (UINT f : s.formats)
        o << " " << f;
    for (const FrameState &f : s.frames) {
        o << "; frame " << f.rect.x << "," << f.rect.y << " " << f.rect.w << "x" << f.rect.h << " kind "
          << int(f.kind) << " store " << f.store.size() << " attr";
        // Only attribute bytes that are not zero are printed, as index:value, which keeps a
        // difference between two frames easy to spot.
        for (size_t i = 0; i < f.attr.size(); i++)
            if (f.attr[i])
                o << " " << i << ":" << int(f.attr[i]);
    }
    return o;
}

void put_plain(const char *text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // The terminating zero is counted, since CF_TEXT is zero-terminated text.
    const size_t n = std::strlen(text) + 1;
    // SetClipboardData asks for movable memory. Once it has succeeded the block belongs to the
    // system, so it is unlocked before the call and not freed here.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, n);
    std::memcpy(GlobalLock(h), text, n);
    GlobalUnlock(h);
    SetClipboardData(CF_TEXT, h);
    CloseClipboard();
}

// Joins clip_edit_by_mode to the real frame, text and table routines through side_host, and offers
// helpers that build a starting state and read back the result. The helpers are public because the
// lambdas in the case tables reach them through a ClipUndo reference.
class ClipUndo : public TextTest {
  protected:
    void SetUp() override {
        TextTest::SetUp();
        clip_register_formats();
        load("ab¶");
        // The handlers are kept before they are replaced; TearDown puts them back, so later tests
        // don't run with these lambdas.
        saved_host = side_host;
        // The op number is 0 for copy, 1 for cut and 2 for paste, the same in all three handlers
        // and in the first argument of clip_edit_by_mode.
        side_host.frames_clip = [](int op, int link, int kind) {
            return frame_cut_copy_paste(op, 1, link, kind);
        };
        side_host.text_clip = [](int op) {
            // Paste has a routine of its own; the other one takes 1 for a cut and 0 for a copy.
            return op == 2 ? ed_paste_text() : ed_cut_copy_text(op == 1 ? 1 : 0);
        };
        side_host.table_clip = [](int op) {
            return tbl_cut_copy_paste(op == 1 ? TBLX_CUT : op == 0 ? TBLX_COPY : TBLX_PASTE);
        };
        undo_free();
        undo_code = 0;
        // The clipboard starts with text that none of the tested operations put there, so undoing
        // a cut or copy has to bring back foreign contents and not just an empty clipboard.
        put_plain("from elsewhere");
    }
    // The undo data, clipboard copies and selections are dropped first and TextTest::TearDown runs
    // last, the reverse of SetUp, where the base class comes first.
    void TearDown() override {
        undo_free();
        undo_code = 0;
        frame_clip_free();
        gobj_clip_free();
        tbl_clip_release();
        // This value stands for no table selection; the first test sets the same one before each
        // case.
        tbl_sel = TBLSEL{0, 0, -1, 0, -1, 0};
        sel_remove(0, 0, EDITMODE_FRAME, &g_model.sel_frames);
        sel_remove(0, 0, EDITMODE_GRAPHIC, &g_model.sel_gobjs);
        side_host = saved_host;
        TextTest::TearDown();
    }
    SIDEHOST saved_host;

  public:
    using TextTest::load;
    using TextTest::pf;
    // The mode is kept in two variables with constants of their own, so both are set together,
    // here and in the other mode helpers. The text selection is cleared so that none is left over
    // from load.
    void frame_mode(void) {
        g_model.edit_mode = EDIT_FRAME;
        ed_mode = EDITMODE_FRAME;
        g_model.text_sel = TEXTSEL{};
    }
    // The brackets in the notation mark the selected text, so "a[b]c¶" selects the b. For that
    // reason text_sel is not cleared here as it is in the other modes.
    void text_mode(const char *text) {
        load(text);
        g_model.edit_mode = EDIT_TEXT;
        ed_mode = EDITMODE_TEXT;
    }
    MDLRECT rect(NEARPTR f) {
        const FRAMEREC *r = frame_host(f);
        return MDLRECT{r->x, r->y, r->w, r->h};
    }
    // The frame is 2400 by 1200 units, so one at (1200, 2400) reaches to (3600, 3600). It is
    // neither selected nor reported to Undo; callers do that when they need it.
    NEARPTR frame_at(int16_t x, int16_t y) {
        NEARPTR f = frame_new_on_page(cur_page);
        FRAMEREC *r = frame_host(f);
        r->x = x;
        // saved_y is kept equal to y, so the frame doesn't look as if it had been moved.
        r->y = r->saved_y = y;
        r->w = 2400;
        r->h = 1200;
        frame_init_empty(f);
        frame_host(f)->kind = FK_EMPTY;
        return f;
    }
    void select(NEARPTR f) {
        // The old selection goes first, so exactly one frame is selected and the code that reads
        // the head of the list finds this one.
        sel_remove(0, 0, EDITMODE_FRAME, &g_model.sel_frames);
        sel_add(0, EDITMODE_FRAME, 1, &g_model.sel_frames, f, f);
    }
    // A table of three rows of two cells "r,c" after the text, in table
    // mode with the cells [r1, r2) x [c1, c2) selected; every question
    // answers button (1 rows, 2 columns).
    void table_mode(int r1, int c1, int r2, int c2, int button, bool at_start = false) {
        // The default body tag, or the first in the list when no default is set: the same choice
        // state() makes. The table's two tags are found or added from it during setup, before the
        // first state is taken.
        const TAGLIST &l = tag_lists[TAGLIST_BODY];
        const NEARPTR body = l.deflt ? l.deflt : l.first;
        const NEARPTR head = ptag_find_or_add(body, TBL_TAG_HEAD),
                      cell = ptag_find_or_add(body, TBL_TAG_BODY);
        std::vector<TblRow> rows;
        for (int r = 0; r < 3; r++)
            rows.push_back(TblRow{TblCell{std::to_string(r) + ",0"}, TblCell{std::to_string(r) + ",1"}});
        std::vector<MEMHANDLE> blocks =
            tbl_test_table({TBLW_NEW_COLUMN, TBLW_NEW_COLUMN}, rows, head, cell, 0);
        if (at_start) {
            // The table opens the text: the frame and the file begin with it.
            for (size_t k = 0; k + 1 < blocks.size(); k++)
                mem_h_link_after(blocks[k], blocks[k + 1]);
            // The loop above joins the table's blocks to one another; its last block and the old
            // first block are then linked by hand in both directions, so the chain can be walked
            // either way.
            mem_h_set_next(blocks.back(), first);
            mem_h_set_prev(first, blocks.back());
            frame_host(pf)->text = blocks[0];
            for (NEARPTR e = chp_file_list; e; e = chp_file_host(e)->next)
                if (CHPFILEDESC *d = chp_file_desc(e))
                    if (d->first_block == first)
                        d->first_block = blocks[0];
        } else {
            // The blocks go in directly after first, one behind the other. Loaded with "ab¶cd¶"
            // the text becomes ab, the table, cd; with "ab¶" the table ends the text.
            MEMHANDLE last = first;
            for (MEMHANDLE b : blocks) {
                mem_h_link_after(last, b);
                last = b;
            }
        }
        // The table is named by its second block, although blocks[0] is the one that comes first
        // in the text. The handle is kept so that a case can select again after a copy.
        table = blocks[1];
        g_model.edit_mode = EDIT_TABLE;
        ed_mode = EDITMODE_TABLE;
        g_model.text_sel = TEXTSEL{};
        tbl_select(pf, table, r1, c1, r2, c2);
        alert_rec_install(button);
    }
    // It is 0 until table_mode has built a table, and is reset between cases, because load
    // replaces the text the old handle belonged to.
    MEMHANDLE table = 0;

    void select_object(NEARPTR f, uint16_t object) {
        // Clearing first leaves this object as the only one selected; the entry carries both the
        // object and its frame.
        sel_remove(0, 0, EDITMODE_GRAPHIC, &g_model.sel_gobjs);
        sel_add(0, EDIT_GRAPHIC, 1, &g_model.sel_gobjs, object, f);
    }
    // The kinds of the frame's objects in drawing order.
    std::vector<int> drawn(NEARPTR f) {
        // There is room for 64 objects, and the vector is then cut to the number gobj_list
        // returned.
        std::vector<uint16_t> order(64);
        order.resize(static_cast<size_t>(gobj_list(f, order.data(), static_cast<int>(order.size()))));
        std::vector<int> kinds;
        for (uint16_t o : order)
            kinds.push_back(gobj_at(f, o)->kind);
        return kinds;
    }

    // The kinds of the selected objects of the frame, in drawing order (-1
    // for an entry that names no object).
    std::vector<int> selected_kinds(NEARPTR f) {
        std::vector<uint16_t> selected;
        for (NEARPTR e = g_model.sel_gobjs; e && selected.size() < 64;) {
            const SELENTRY *s = reinterpret_cast<const SELENTRY *>(near_host(e, sizeof(SELENTRY)));
            if (s->frame == f)
                selected.push_back(s->object);
            e = s->next;
        }
        std::vector<int> kinds;
        std::vector<uint16_t> order(64);
        order.resize(static_cast<size_t>(gobj_list(f, order.data(), static_cast<int>(order.size()))));
        // Walking the frame's own list, not the selection, puts the result in drawing order
        // however the entries were added.
        for (uint16_t o : order)
            if (std::find(selected.begin(), selected.end(), o) != selected.end())
                kinds.push_back(gobj_at(f, o)->kind);
        // The sizes differ when an entry names an object the frame doesn't list, or names one
        // twice. Entries for objects 5 and 9, with only 5 in the frame, give the kind of 5
        // followed by -1.
        if (kinds.size() != selected.size())
            kinds.push_back(-1);
        return kinds;
    }
    // A rectangle drawn in a frame of its own, selected in graphics mode.
    NEARPTR drawing(uint16_t *object) {
        frame_mode();
        NEARPTR f = frame_at(1200, 2400);
        // The box spans 1500 to 2300 across and 2600 to 3200 down, inside the frame, which spans
        // 1200 to 3600 and 2400 to 3600.
        const MDLRECT box{1500, 2600, 800, 600};
        *object = gobj_create_in(f, GOBJ_RECT, GOBJ_SHAPE_BYTES, &box);
        g_model.edit_mode = EDIT_GRAPHIC;
        ed_mode = EDITMODE_GRAPHIC;
        // Nothing is cleared before this, so the graphics selection must be empty when drawing()
        // is called for the new object to be the only one in it.
        sel_add(0, EDIT_GRAPHIC, 1, &g_model.sel_gobjs, *object, f);
        return f;
    }

    State state(void) {
        State s;
        // The limit of 100 ends the walk even if a faulty undo has linked the frame chain into a
        // ring.
        for (NEARPTR f = page_host(cur_page)->frames; f && s.frames.size() < 100; f = frame_host(f)->next) {
            const FRAMEREC *r = frame_host(f);
            FrameState fs{
                MDLRECT{r->x, r->y, r->w, r->h}, static_cast<uint8_t>(r->kind & FK_KIND_MASK), {}, {}, {}};
            const uint8_t *a = reinterpret_cast<const uint8_t *>(frame_attr(f));
            fs.attr.assign(a, a + sizeof(FRAMEATTR));
            fs.attr[2] = 0; // composition's own mark
            fs.caption = caption_of(f);
            // The store is compared as raw bytes, so objects put back in another order inside it
            // count as a difference even if they look the same on the page.
            if (r->drawings) {
                const uint16_t n = mem_far_size(r->drawings);
                const uint8_t *p = far_host(r->drawings, n);
                fs.store.assign(p, p + n);
            }
            s.frames.push_back(fs);
        }
        s.text = notation_of(mem_h_addr(first), mem_h_size(first));
        MEMHANDLE last_table = 0;
        unsigned steps = 0;
        // Successive blocks of one table add a single entry: ab followed by the blocks of one
        // table gives "ab¶<table 1>". The limit of 1000 steps keeps a ring in the chain from
        // hanging the test and makes the check after the loop fail instead.
        for (MEMHANDLE b = frame_host(pf)->text; b && steps < 1000; b = mem_h_next(b), steps++) {
            const MEMHANDLE t = tbl_of_block(b);
            if (!t) {
                s.flow += notation_of(mem_h_addr(b), mem_h_size(b));
            } else if (t != last_table) {
                s.tables.push_back(cells_of(t));
                s.flow += "<table " + std::to_string(s.tables.size()) + ">";
                last_table = t;
            }
        }
        EXPECT_LT(steps, 1000u) << "the text's chain ends";
        const TAGLIST &l = tag_lists[TAGLIST_BODY];
        // The whole record is copied, so a change to any of its bytes shows; without a record, tag
        // stays empty.
        if (const TAGREC *t = tagrec_host(l.deflt ? l.deflt : l.first)) {
            const uint8_t *p = reinterpret_cast<const uint8_t *>(t);
            s.tag.assign(p, p + sizeof *t);
        }
        if (OpenClipboard(nullptr)) {
            // Starting from 0, the enumeration gives the formats in the order they were placed on
            // the clipboard and ends with 0, so an undo that restores them in another order is
            // noticed.
            for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f))
                s.formats.push_back(f);
            // The handle stays the clipboard's property, so it is unlocked after use but not
            // freed.
            HANDLE h = GetClipboardData(CF_TEXT);
            const char *p = h ? static_cast<const char *>(GlobalLock(h)) : nullptr;
            if (p) {
                // The search for the terminating zero stops at the size of the block, so text
                // without one is not read past its end.
                s.plain.assign(p, p + strnlen(p, GlobalSize(h)));
                GlobalUnlock(h);
            }
            CloseClipboard();
        }
        return s;
    }
};

// Each case runs setup, takes a state, runs the operation and takes another. Two rounds of Undo
// and redo are then compared with these, the second showing that a redo leaves an undo as good as
// the first.
TEST_F(ClipUndo, EachOperationIsUndoneToTheStateBeforeAndRedoneToTheStateAfter) {
    struct Case {
        const char *what;
        // setup runs before the first state is taken, so what it does is not expected to be
        // undone; only operation is.
        std::function<void(ClipUndo &)> setup, operation;
        // The value undo_code must have after the operation and again after each redo.
        int16_t code;
    };
    auto nothing = [](ClipUndo &) {};
    const Case cases[] = {
        {"a frame cut",
         [](ClipUndo &t) {
             t.frame_mode();
             t.select(t.frame_at(1200, 2400));
         },
         [](ClipUndo &) { clip_edit_by_mode(1, 0, 0); }, 1},
        {"a frame copy",
         [](ClipUndo &t) {
             t.frame_mode();
             t.select(t.frame_at(1200, 2400));
         },
         [](ClipUndo &) { clip_edit_by_mode(0, 0, 0); }, 2},
        {"a frame paste",
         [](ClipUndo &t) {
             t.frame_mode();
             t.select(t.frame_at(1200, 2400));
             // The copy gives the paste something to insert. It belongs to setup, so the state
             // before the paste already has the frame on the clipboard.
             clip_edit_by_mode(0, 0, 0);
         },
         [](ClipUndo &) { clip_edit_by_mode(2, 0, 0); }, 3},
        {"a frame drawn", [](ClipUndo &t) { t.frame_mode(); },
         [](ClipUndo &t) {
             NEARPTR f = t.frame_at(3600, 4800);
             t.select(f);
             // undo_frame_added takes a frame that already exists, so the frame is made and placed
             // before the call.
             undo_frame_added(f);
         },
         UNDO_FRAME_ADD},
        {"a text copy", [](ClipUndo &t) { t.text_mode("a[b]c¶"); },
         [](ClipUndo &) { clip_edit_by_mode(0, 0, 0); }, 11},
        {"a text cut", [](ClipUndo &t) { t.text_mode("a[b]c¶"); },
         [](ClipUndo &) { clip_edit_by_mode(1, 0, 0); }, 10},
        {"a graphics copy",
         [](ClipUndo &t) {
             uint16_t o;
             t.drawing(&o);
         },
         [](ClipUndo &) { clip_edit_by_mode(0, 0, 0); }, 16},
        {"a graphics cut",
         [](ClipUndo &t) {
             uint16_t o;
             t.drawing(&o);
         },
         [](ClipUndo &) { clip_edit_by_mode(1, 0, 0); }, 15},
        {"a graphics cut of the object at the back",
         [](ClipUndo &t) {
             uint16_t o;
             NEARPTR f = t.drawing(&o);
             const MDLRECT box{1700, 2700, 500, 400};
             const uint16_t e = gobj_create_in(f, GOBJ_ELLIPSE, GOBJ_SHAPE_BYTES, &box);
             ASSERT_NE(e, 0);
             t.select_object(f, e);
             // The third argument of 0 to gobj_reorder sends the ellipse to the back: it is drawn
             // first although it was created second, so the undo can't simply add it at the end.
             ASSERT_EQ(gobj_reorder(g_model.sel_gobjs, 0, nullptr), 1);
         },
         [](ClipUndo &) { clip_edit_by_mode(1, 0, 0); }, 15},
        {"a graphic drawn",
         [](ClipUndo &t) {
             t.frame_mode();
             t.select(t.frame_at(1200, 2400));
         },
         [](ClipUndo &) {
             const SELENTRY *s =
                 reinterpret_cast<const SELENTRY *>(near_host(g_model.sel_frames, sizeof(SELENTRY)));
             const MDLRECT box{1500, 2600, 800, 600};
             const uint16_t object = gobj_create_in(s->frame, GOBJ_LINE, GOBJ_SHAPE_BYTES, &box);
             ASSERT_NE(object, 0);
             undo_object_added(s->frame, object, GOBJ_LINE, GOBJ_SHAPE_BYTES);
         },
         UNDO_GRAPHIC_ADD},
        {"a graphic drawn on the page", [](ClipUndo &t) { t.frame_mode(); },
         [](ClipUndo &t) {
             const MDLRECT box{1500, 2600, 800, 600};
             const uint16_t object = gobj_create_in(t.pf, GOBJ_ELLIPSE, GOBJ_SHAPE_BYTES, &box);
             ASSERT_NE(object, 0);
             // Undo is given the frame that gobj_target_frame picks for the page frame, not pf
             // itself, since that is where an object drawn on the page is looked up.
             undo_object_added(gobj_target_frame(t.pf), object, GOBJ_ELLIPSE, GOBJ_SHAPE_BYTES);
         },
         UNDO_GRAPHIC_ADD},
        {"a paragraph tag's rules", nothing,
         [](ClipUndo &) {
             const TAGLIST &l = tag_lists[TAGLIST_BODY];
             const NEARPTR tag = l.deflt ? l.deflt : l.first;
             // The old rules are saved before the change. The second argument is 1 for a paragraph
             // tag and 0 for a frame.
             undo_rule_save(UNDO_PARAGRAPH_RULE, 1, tag);
             TAGREC t = *tagrec_host(tag);
             // The exclusive or flips bits 0 and 5, so this byte differs from the old one whatever
             // it held. The change is made on a copy of the record, which ptag_store writes back.
             t.rules[0] ^= 0x21;
             t.rules[7] = 0x44;
             ptag_store(tag, &t);
         },
         UNDO_PARAGRAPH_RULE},
        {"a frame's rules",
         [](ClipUndo &t) {
             t.frame_mode();
             t.select(t.frame_at(1200, 2400));
         },
         [](ClipUndo &) {
             const SELENTRY *s =
                 reinterpret_cast<const SELENTRY *>(near_host(g_model.sel_frames, sizeof(SELENTRY)));
             undo_rule_save(UNDO_FRAME_RULE, 0, s->frame);
             frame_attr(s->frame)->rules[3] = 0x11;
             // The attributes are changed in place, so the frame has to be marked for composition
             // separately.
             frame_mark_recompose(s->frame);
         },
         UNDO_FRAME_RULE},
        {"a cut of table rows", [](ClipUndo &t) { t.table_mode(1, 0, 2, 1, 1); },
         [](ClipUndo &) { clip_edit_by_mode(1, 0, 0); }, TBL_UNDO_CUT},
        {"a cut of the last table row", [](ClipUndo &t) { t.table_mode(2, 0, 3, 2, 1); },
         [](ClipUndo &) { clip_edit_by_mode(1, 0, 0); }, TBL_UNDO_CUT},
        {"a cut of a table column", [](ClipUndo &t) { t.table_mode(0, 0, 1, 1, 2); },
         [](ClipUndo &) { clip_edit_by_mode(1, 0, 0); }, TBL_UNDO_CUT},
        {"a copy of table rows", [](ClipUndo &t) { t.table_mode(0, 0, 2, 1, 1); },
         [](ClipUndo &) { clip_edit_by_mode(0, 0, 0); }, TBL_UNDO_COPY},
        {"a paste of table rows",
         [](ClipUndo &t) {
             t.table_mode(0, 0, 1, 2, 1);
             clip_edit_by_mode(0, 0, 0);
             // Start and end are equal, so no cell is selected and the range marks a place at row
             // 2, where the copied row 0 can go in.
             tbl_select(t.pf, t.table, 2, 0, 2, 0);
         },
         [](ClipUndo &) { clip_edit_by_mode(2, 0, 0); }, TBL_UNDO_PASTE},
        {"a paste of a table column",
         [](ClipUndo &t) {
             t.table_mode(0, 1, 3, 2, 2);
             clip_edit_by_mode(0, 0, 0);
             // Again an empty range, at row 0 and column 0; the answer 2 given to table_mode makes
             // both the copy and the paste work on columns.
             tbl_select(t.pf, t.table, 0, 0, 0, 0);
         },
         [](ClipUndo &) { clip_edit_by_mode(2, 0, 0); }, TBL_UNDO_PASTE},
        {"a cut of a whole table at the end of the text", [](ClipUndo &t) { t.table_mode(0, 0, 3, 2, 1); },
         [](ClipUndo &) { clip_edit_by_mode(1, 0, 0); }, TBL_UNDO_CUT},
        {"a cut of a whole table between paragraphs",
         [](ClipUndo &t) {
             t.load("ab¶cd¶");
             t.table_mode(0, 0, 3, 2, 1);
         },
         [](ClipUndo &) { clip_edit_by_mode(1, 0, 0); }, TBL_UNDO_CUT},
        {"a cut of a whole table that opens the text", [](ClipUndo &t) { t.table_mode(0, 0, 3, 2, 1, true); },
         [](ClipUndo &) { clip_edit_by_mode(1, 0, 0); }, TBL_UNDO_CUT},
        {"a paste of a whole table",
         [](ClipUndo &t) {
             t.load("ab¶cd¶");
             t.table_mode(0, 0, 3, 2, 1);
             clip_edit_by_mode(0, 0, 0);
             tbl_select(t.pf, t.table, 1, 0, 2, 1);
         },
         [](ClipUndo &) { clip_edit_by_mode(2, 0, 0); }, TBL_UNDO_PASTE},
        {"a frame tag applied",
         [](ClipUndo &t) {
             t.frame_mode();
             t.select(t.frame_at(1200, 2400));
             aside_tag();
         },
         [](ClipUndo &) { apply_frame_tag("Aside"); }, UNDO_FRAME_TAG},
        {"a frame tag that adds a caption",
         [](ClipUndo &t) {
             t.frame_mode();
             t.select(t.frame_at(1200, 2400));
             captioned_tag("Figure");
         },
         [](ClipUndo &) { apply_frame_tag("Figure"); }, UNDO_FRAME_TAG},
        {"a frame tag that takes an untagged frame's caption away",
         [](ClipUndo &t) {
             t.frame_mode();
             NEARPTR f = t.frame_at(1200, 2400);
             t.select(f);
             ASSERT_NE(caption_create(cur_page, f), 0);
             CAPDEF *c = reinterpret_cast<CAPDEF *>(near_host(frame_attr(f)->caption_def, sizeof(CAPDEF)));
             // Only the low four bits, which hold the placement, are replaced; the other flags
             // stay as caption_create set them.
             c->flags = static_cast<uint16_t>((c->flags & ~0x0F) | CAP_ABOVE);
             std::memcpy(far_host(c->label_def, CAPTION_LABEL_BYTES) + CAPTION_TEMPLATE_OFFSET, "Table [T#]",
                         11);
             caption_compose_label(frame_caption_of(f));
             const MDLRECT r = t.rect(f);
             // The old and the new rectangle are the same: the frame has not moved, but the
             // caption changed above has to be taken into its layout before the first state is
             // read.
             frame_geometry_changed(f, &r, &r);
             aside_tag();
         },
         [](ClipUndo &) { apply_frame_tag("Aside"); }, UNDO_FRAME_TAG},
        {"a frame tag that takes another tag's caption away",
         [](ClipUndo &t) {
             t.frame_mode();
             NEARPTR f = t.frame_at(1200, 2400);
             t.select(f);
             captioned_tag("Figure");
             // Applied directly and without saving for Undo, because this tag is the starting
             // point and not the change under test.
             ASSERT_EQ(ftag_apply(f, "Figure"), 1);
             frame_recalc_columns(f); // as composition leaves it
             aside_tag();
         },
         [](ClipUndo &) { apply_frame_tag("Aside"); }, UNDO_FRAME_TAG},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        load("ab¶");
        for (NEARPTR f = page_host(cur_page)->frames; f;) {
            // The link is read before the frame is removed, since it can't be relied on
            // afterwards. The page frame stays, as state() and the helpers use it.
            NEARPTR next = frame_host(f)->next;
            if (f != pf)
                chp_remove_frame(0, f);
            f = next;
        }
        // Selections left by the previous case could name frames that have just been removed, so
        // they are emptied before setup selects anything.
        sel_remove(0, 0, EDITMODE_FRAME, &g_model.sel_frames);
        sel_remove(0, 0, EDITMODE_GRAPHIC, &g_model.sel_gobjs);
        table = 0;
        tbl_clip_release();
        tbl_sel = TBLSEL{0, 0, -1, 0, -1, 0};
        // This comes before setup, because table_mode installs the answer its own case needs.
        alert_rec_install(0);
        put_plain("from elsewhere");
        c.setup(*this);
        // Copies made during setup also set undo_code; clearing it here ties the check below to
        // the operation itself.
        undo_code = 0;
        const State before = state();
        c.operation(*this);
        ASSERT_EQ(undo_code, c.code);
        const State after = state();
        // Without this an operation that did nothing would pass, since both states would match in
        // every round.
        ASSERT_FALSE(after == before) << "the operation changed something";
        // Undo asks nothing again: what it runs again counts as answered.
        alert_rec_install(3);
        for (int round = 0; round < 2; round++) {
            undo_command();
            // Undo sets the UNDO_REDONE bit on the same code and the next call takes it off again.
            // The cast brings the int result of the | back to 16 bits, so the comparison also
            // holds if the flag is the sign bit.
            EXPECT_EQ(undo_code, static_cast<int16_t>(c.code | UNDO_REDONE)) << "round " << round;
            EXPECT_EQ(state(), before) << "undone, round " << round;
            undo_command();
            EXPECT_EQ(undo_code, c.code) << "round " << round;
            EXPECT_EQ(state(), after) << "redone, round " << round;
        }
        EXPECT_EQ(alert_rec_count(), 0) << "nothing is asked while Undo runs";
        // Both names are deleted after every case, also when the case added neither, so that the
        // next ftag_add meets no tag of that name.
        ftag_delete("Aside");
        ftag_delete("Figure");
    }
}

// The frame's graphics store as the chapter's graphics file keeps it.
Bytes store_bytes(NEARPTR f) {
    uint16_t n = 0;
    const uint8_t *p = gobj_store(f, &n);
    return p ? Bytes(p, p + n) : Bytes();
}

TEST_F(ClipUndo, UndoneGraphicsCutsGoBackToTheirPlacesInTheDrawingOrderAndTheStore) {
    struct Case {
        const char *what;
        std::vector<int> cut; // places in the drawing order of four objects
        bool first_to_front;  // the first object drawn is brought to the front before
    } cases[] = {
        {"the second", {1}, false},
        {"the first and the third", {0, 2}, false},
        {"the top two", {2, 3}, false},
        {"the first record, brought to the front", {3}, true},
        {"the bottom one and the first record, brought to the front", {0, 3}, true},
    };
    // The four kinds all differ, so a list of kinds is enough to tell which object stands where.
    const std::vector<int> kinds = {GOBJ_RECT, GOBJ_ELLIPSE, GOBJ_LINE, GOBJ_ROUNDED};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        uint16_t o[4];
        NEARPTR f = drawing(&o[0]);
        for (int k = 1; k < 4; k++) {
            const MDLRECT box{static_cast<int16_t>(1500 + 100 * k), 2600, 600, 400};
            const uint8_t kind = static_cast<uint8_t>(kinds[static_cast<size_t>(k)]);
            // The record size is asked for by kind, since the kinds need not share
            // GOBJ_SHAPE_BYTES.
            o[k] = gobj_create_in(f, kind, gobj_template_size(kind), &box);
            ASSERT_NE(o[k], 0);
        }
        std::vector<int> order = kinds;
        if (c.first_to_front) {
            select_object(f, o[0]);
            ASSERT_EQ(gobj_reorder(g_model.sel_gobjs, 1, nullptr), 1);
            // The expected order follows the reordering: rectangle, ellipse, line, rounded becomes
            // ellipse, line, rounded, rectangle. With o turned the same way, place 3 then names
            // the rectangle, the first record in the store.
            std::rotate(order.begin(), order.begin() + 1, order.end());
            std::rotate(o, o + 1, o + 4); // o in drawing order
        }
        // drawing() and the reordering leave objects selected, which would otherwise be cut along
        // with the case's own.
        sel_remove(0, 0, EDITMODE_GRAPHIC, &g_model.sel_gobjs);
        for (int k : c.cut)
            sel_add(0, EDIT_GRAPHIC, 1, &g_model.sel_gobjs, o[k], f);
        ASSERT_EQ(drawn(f), order);
        const Bytes store = store_bytes(f);
        clip_edit_by_mode(1, 0, 0);
        ASSERT_EQ(undo_code, GOBJ_UNDO_CUT);
        std::vector<int> left;
        // Keeps the places that are not cut: cutting 0 and 2 from rectangle, ellipse, line,
        // rounded leaves ellipse, rounded.
        for (size_t k = 0; k < order.size(); k++)
            if (std::find(c.cut.begin(), c.cut.end(), static_cast<int>(k)) == c.cut.end())
                left.push_back(order[k]);
        ASSERT_EQ(drawn(f), left);
        const Bytes cut_store = store_bytes(f);
        for (int round = 0; round < 2; round++) {
            undo_command();
            EXPECT_EQ(drawn(f), order) << "undone, round " << round;
            // The drawing order alone could be right with the records elsewhere in the store, so
            // the bytes are compared as well.
            EXPECT_EQ(store_bytes(f), store) << "undone, round " << round;
            std::vector<int> cut_kinds;
            // The places in cut are written in ascending order, so this list comes out in drawing
            // order, as selected_kinds gives it.
            for (int k : c.cut)
                cut_kinds.push_back(order[static_cast<size_t>(k)]);
            EXPECT_EQ(selected_kinds(f), cut_kinds) << "the objects put back are the selection";
            undo_command();
            EXPECT_EQ(drawn(f), left) << "redone, round " << round;
            EXPECT_EQ(store_bytes(f), cut_store) << "redone, round " << round;
        }
        // The undo data is dropped while the frame it refers to still exists; the frame is removed
        // after that.
        undo_free();
        undo_code = 0;
        sel_remove(0, 0, EDITMODE_GRAPHIC, &g_model.sel_gobjs);
        chp_remove_frame(0, f);
    }
}

// The frame-tag question, answered as the test says.
int g_answer = 0;
// One entry per question, with the frame and the mode flags it was asked with, so the tests can
// check both and count the questions.
std::vector<std::pair<NEARPTR, int>> g_asked;
int answer_question(NEARPTR frame, int mode) {
    g_asked.push_back({frame, mode});
    return g_answer;
}

TEST_F(ClipUndo, ATaggedFramesChangeIsUndoneOnlyPastTheFrameTagQuestion) {
    struct Case {
        const char *what;
        int16_t code;
        // Saves for Undo and then makes the change, in one step. It is run once on a tagged frame
        // and once on one without a tag.
        void (*change)(NEARPTR);
    } cases[] = {
        {"its size", UNDO_FRAME_SIZE,
         [](NEARPTR f) {
             // This saves the selected frames, so the frame must be selected first. It is not
             // given a code, so undo_code is set by hand, unlike undo_rule_save, which takes the
             // code as its first argument.
             ASSERT_EQ(undo_save_frame_selection(), 1);
             undo_code = UNDO_FRAME_SIZE;
             frame_host(f)->w = 3600;
             frame_host(f)->h = 2400;
         }},
        {"its rules", UNDO_FRAME_RULE,
         [](NEARPTR f) {
             undo_rule_save(UNDO_FRAME_RULE, 0, f);
             frame_attr(f)->rules[3] = 0x11;
         }},
        {"its background", 27,
         [](NEARPTR f) {
             undo_rule_save(27, 0, f);
             frame_attr(f)->bg_colour = 7;
         }},
    };
    // The program's own question is kept and put back at the end; in between, answer_question
    // replies without showing a dialog.
    int (*kept)(NEARPTR, int) = g_ftags.ask;
    g_ftags.ask = answer_question;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        frame_mode();
        aside_tag();
        // The frame other carries the same tag but is not changed itself, so comparing states also
        // shows that it is left alone; plain has no frame tag.
        NEARPTR f = frame_at(1200, 2400), other = frame_at(6000, 2400), plain = frame_at(1200, 6000);
        ASSERT_EQ(ftag_apply(f, "Aside"), 1);
        ASSERT_EQ(ftag_apply(other, "Aside"), 1);
        frame_recalc_columns(f);
        select(f);
        const State before = state();
        c.change(f);
        ASSERT_EQ(undo_code, c.code);
        const State after = state();
        ASSERT_FALSE(after == before);
        // Cancel Undo: nothing changes and the undo stays as it was.
        g_asked.clear();
        g_answer = FTAG_ANSWER_UNDO;
        undo_command();
        ASSERT_EQ(g_asked.size(), 1u);
        EXPECT_EQ(g_asked[0].first, f);
        EXPECT_EQ(g_asked[0].second, FTAG_ASK_UNDO | FTAG_ASK_GLOBAL | FTAG_ASK_UNTAG | FTAG_ASK_NEW_TAG);
        EXPECT_EQ(state(), after);
        EXPECT_EQ(undo_code, c.code) << "still an undo, not a redo";
        // Another answer: the undo is done (the answer is the question's to
        // carry out) and the next choice redoes it.
        g_answer = FTAG_ANSWER_UNTAG;
        undo_command();
        EXPECT_EQ(state(), before);
        EXPECT_EQ(undo_code, static_cast<int16_t>(c.code | UNDO_REDONE));
        undo_command();
        EXPECT_EQ(state(), after);
        EXPECT_EQ(undo_code, c.code);
        // One question for each of the three calls: the cancelled undo, the undo and the redo. A
        // redo is therefore asked about just as an undo is.
        EXPECT_EQ(g_asked.size(), 3u);
        // A frame without a frame tag is not asked about.
        select(plain);
        g_asked.clear();
        c.change(plain);
        undo_command();
        EXPECT_TRUE(g_asked.empty());
        EXPECT_EQ(undo_code, static_cast<int16_t>(c.code | UNDO_REDONE));
        undo_free();
        undo_code = 0;
        for (NEARPTR g : {f, other, plain})
            chp_remove_frame(0, g);
        ftag_delete("Aside");
    }
    g_ftags.ask = kept;
}

TEST_F(ClipUndo, AnOperationThatWroteNothingOffersNoUndo) {
    frame_mode();
    // Nothing selected: a graphics copy finds no object.
    g_model.edit_mode = EDIT_GRAPHIC;
    // Only the mode is switched and no object is selected, so the copy is reached with an empty
    // graphics selection.
    ed_mode = EDITMODE_GRAPHIC;
    undo_code = 0;
    EXPECT_EQ(gobj_cut_copy_paste(GOBJ_COPY), 0);
    EXPECT_EQ(undo_code, 0);
    // A paste of an empty graphics clipboard pastes nothing.
    gobj_clip_free();
    // The return value of 0 and the untouched undo_code go together: with nothing pasted there is
    // no state to go back to.
    EXPECT_EQ(gobj_cut_copy_paste(GOBJ_PASTE), 0);
    EXPECT_EQ(undo_code, 0);
}

} // namespace
