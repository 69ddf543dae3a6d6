// Managing paragraph tags: the chapter walk that re-tags every reference
// of a removed tag, the five dialogs driven by scripted input through their
// exits, the Update Tag List answers, and the point-size text.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "cp_fixture.h"
#include "docfiles/dfhost.h"
#include "edit/edit.h"
#include "edit/gobj.h"
#include "edit/props.h"
#include "edit/tag_undo.h"
#include "edit/tagdlg.h"
#include "edit/undo.h"
#include "hdr/hdr.h"
#include "model/chpfile.h"
#include "model/mdlstate.h"
#include "model/page.h"
#include "model/paraindex.h"
#include "model/table.h"
#include "shell/lmalert.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"
#include "win/headless.h"
#include "win/windows.h"

namespace {

// Fixture for the tag commands. Each test starts with Body Text as the only tag and the default,
// the change flags, requests and undo code cleared, a visible window to own the dialogs, and a
// directory for pictures. Tests link their own texts, headers and pages into the program's
// globals, run a command, and then look at the tags those blocks carry.
class TagTest : public CpTest {
  protected:
    void SetUp() override {
        CpTest::SetUp();
        TAGREC t = base_tag();
        strcpy(t.name, "Body Text");
        ptag_store(body, &t);
        tag_list->first = tag_list->deflt = body;
        tag_list->count = 1;
        undo_code = 0;
        // The tests expect the commands to raise these flags, so they must start at zero.
        df_style_changed = df_chapter_changed = 0;
        ptag_last_chosen = 0;
        show_generated_tags = 0;
        // ptag_req holds what a command asks of its caller, such as a reformat or a redraw.
        // Clearing it makes the values read later this test's own.
        ptag_req = PTAGREQ{};
        ptag_host = PTAGHOST{};
        // Not paragraph mode: the add test relies on this when it expects prop_add_tag to do
        // nothing.
        ed_mode = EDITMODE_FRAME;
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.hInstance = GetModuleHandle(nullptr);
        wc.lpszClassName = "TagOwner";
        // The result is not checked here; the window created next proves that the class is there.
        RegisterClass(&wc);
        owner = CreateWindow("TagOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                             nullptr, wc.hInstance, nullptr);
        ASSERT_NE(owner, nullptr);
        SetActiveWindow(owner);
        char tmpl[] = "/tmp/tagdlg_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        // The header texts and the file list are unlinked before the base fixture is torn down, so
        // that the next test's chapter walk does not follow blocks of this one.
        for (HFDEF &h : hf_defs)
            h.block = 0;
        chp_file_list = 0;
        if (owner)
            DestroyWindow(owner);
        std::filesystem::remove_all(dir);
        undo_free();
        CpTest::TearDown();
    }
    // Adds a copy of Body Text under the given name. It checks with EXPECT because gtest's ASSERT
    // macros cannot be used in a function that returns a value.
    NEARPTR tag(const char *name) {
        NEARPTR n = ptag_add_copy(body, name);
        EXPECT_NE(n, 0);
        return n;
    }
    std::string shot(const std::string &name) { return "shot " + dir + "/" + name + ".png\n"; }
    // An exact comparison of the colour bytes. When MIRVO_UPDATE_GOLDEN is set and not empty, the
    // picture taken replaces the golden first.
    void expect_golden(const std::string &name) {
        std::string got = dir + "/" + name + ".png";
        std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/" + name + ".png";
        ASSERT_TRUE(std::filesystem::exists(got)) << name;
        if (const char *u = getenv("MIRVO_UPDATE_GOLDEN"); u && *u)
            std::filesystem::copy_file(got, golden, std::filesystem::copy_options::overwrite_existing);
        cairo_surface_t *a = cairo_image_surface_create_from_png(got.c_str());
        cairo_surface_t *b = cairo_image_surface_create_from_png(golden.c_str());
        ASSERT_EQ(cairo_surface_status(a), CAIRO_STATUS_SUCCESS);
        ASSERT_EQ(cairo_surface_status(b), CAIRO_STATUS_SUCCESS) << golden;
        int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
        ASSERT_EQ(w, cairo_image_surface_get_width(b));
        ASSERT_EQ(h, cairo_image_surface_get_height(b));
        long differing = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // Rows are found by the stride in bytes, since cairo may pad them, and pixels by
                // whole 32-bit words.
                uint32_t u = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(a) +
                                                          (size_t)y * cairo_image_surface_get_stride(a))[x];
                uint32_t v = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(b) +
                                                          (size_t)y * cairo_image_surface_get_stride(b))[x];
                if ((u & 0xFFFFFF) != (v & 0xFFFFFF))
                    differing++;
            }
        EXPECT_EQ(differing, 0) << name;
        cairo_surface_destroy(a);
        cairo_surface_destroy(b);
    }
    std::string dir;
    HWND owner = nullptr;
};

// Gives an empty name for a node without a record, so a failed lookup shows up as a mismatch.
std::string name_of(NEARPTR t) {
    const TAGREC *r = tagrec_host(t);
    return r ? r->name : "";
}

// Follows the links from the first node until 0, so the names come in list order.
std::vector<std::string> list_names(void) {
    std::vector<std::string> v;
    for (NEARPTR n = tag_list->first; n; n = tagnode_host(n)->next)
        v.push_back(name_of(n));
    return v;
}

// A table row block: the row head naming the record block, one cell entry
// per tag, the cells' texts.
MEMHANDLE table_row(MEMHANDLE record, std::initializer_list<NEARPTR> cells, NEARPTR row_tag) {
    // The block is laid out as head, cell entries, then the cells' texts. It is built in a vector
    // first, because its size must be known when the memory is allocated.
    std::vector<uint8_t> b(TBLROWHEAD_BYTES + cells.size() * TBLCOL_BYTES, 0);
    TBLROWHEAD head{};
    head.cells = (uint16_t)cells.size();
    head.table = record;
    // Taken before any text is appended, so it is the end of the entries and the start of the
    // first cell's text.
    head.text_offset = (uint16_t)b.size();
    memcpy(b.data(), &head, sizeof head);
    int i = 0;
    for (NEARPTR t : cells) {
        TBLCOL c{};
        // Each cell's text is two bytes, an x and the paragraph end, and the length counts both.
        c.length = 2;
        c.tag = t;
        memcpy(b.data() + TBLROWHEAD_BYTES + i++ * TBLCOL_BYTES, &c, sizeof c);
    }
    for (size_t k = 0; k < cells.size(); k++) {
        b.push_back('x');
        b.push_back(TXT_PARA_END);
    }
    MEMHANDLE h = mem_h_alloc(row_tag, (uint32_t)b.size());
    memcpy(mem_lock(h, 1), b.data(), b.size());
    mem_lock(h, 0);
    // A block's type holds its paragraph tag, so the row refers to a tag here as well as in its
    // cells.
    mem_h_set_type(h, row_tag);
    mem_h_set_flags(h, TBL_ROW_FLAGS);
    return h;
}

// Builds a record with one column and one rule. It names the tag in three places, and the box
// keeps the name as text beside the node, so re-tagging has to change both.
MEMHANDLE table_record(NEARPTR box, NEARPTR column) {
    std::vector<uint8_t> b(TBLREC_HEAD_BYTES + TBLCOL_BYTES + TBLRULE_BYTES, 0);
    TBLREC r{};
    r.box_tag = box;
    snprintf(r.box_name, sizeof r.box_name, "%s", name_of(box).c_str());
    r.columns = 1;
    r.col_offset = TBLREC_HEAD_BYTES;
    r.rule_offset = TBLREC_HEAD_BYTES + TBLCOL_BYTES;
    r.rule_count = 1;
    memcpy(b.data(), &r, sizeof r);
    TBLCOL c{};
    c.tag = column;
    memcpy(b.data() + TBLREC_HEAD_BYTES, &c, sizeof c);
    TBLRULE rule{};
    rule.tag = box;
    memcpy(b.data() + TBLREC_HEAD_BYTES + TBLCOL_BYTES, &rule, sizeof rule);
    MEMHANDLE h = mem_h_alloc(0, (uint32_t)b.size());
    memcpy(mem_lock(h, 1), b.data(), b.size());
    mem_lock(h, 0);
    // The record block is not a paragraph, so its type is 0 and adds no reference of its own.
    mem_h_set_type(h, 0);
    mem_h_set_flags(h, TBL_HIDDEN_FLAGS);
    return h;
}

// The three parts are copied out while the block is locked, so the caller holds no pointer into it
// after the unlock.
TBLREC read_record(MEMHANDLE h, TBLCOL *col, TBLRULE *rule) {
    TBLREC r;
    const uint8_t *p = mem_lock(h, 1);
    memcpy(&r, p, sizeof r);
    memcpy(col, p + TBLREC_HEAD_BYTES, sizeof *col);
    memcpy(rule, p + TBLREC_HEAD_BYTES + TBLCOL_BYTES, sizeof *rule);
    mem_lock(h, 0);
    return r;
}

// ---- Re-tagging ----

TEST_F(TagTest, DeletingATagLeavesNoReferenceToIt) {
    NEARPTR gone = tag("Heading"), other = tag("Note");
    // A text file: a paragraph of the tag, one of another, a table whose
    // rows, column and box rule name the tag.
    MEMHANDLE record = table_record(gone, gone);
    // The chain is Head, Note, the first row, the record, the second row; the check at the end
    // steps along it in this order.
    MEMHANDLE first = flow({para("Head", gone), para("Note", other), table_row(record, {gone, other}, gone),
                            record, table_row(record, {other}, other)});
    NEARPTR entry = chp_file_new(CHPK_TEXT, 0);
    ASSERT_NE(entry, 0);
    chp_file_desc(entry)->first_block = first;
    chp_file_list = entry;
    // A header text with the tag.
    hf_defs[0].block = para("Header", gone);
    // A caption on a frame of the page: its label block and the name its
    // definition keeps.
    NEARPTR page = ed_insert_page_rec(0, 0);
    // The chapter walk reaches the frame and its caption through this list.
    page_list = page;
    NEARPTR frame = frame_new_on_page(page);
    ASSERT_NE(frame, 0);
    NEARPTR cap = pool_take_b();
    ASSERT_NE(cap, 0);
    CAPDEF *c = reinterpret_cast<CAPDEF *>(near_host(cap, sizeof(CAPDEF)));
    c->label_block = para("Figure 1", gone);
    c->label_def = near_far(0); // replaced below by a far block of its own
    static uint8_t label_def[CAPTION_LABEL_BYTES];
    memset(label_def, 0, sizeof label_def);
    // The caption definition keeps the tag by name, not by node. The capitals make the test cover
    // that the name is matched whatever its case.
    strcpy(reinterpret_cast<char *>(label_def) + CAPTION_TAG_OFFSET, "HEADING");
    // The definition is reached by a far pointer, so the buffer needs a registered selector; it is
    // given back at the end of the test.
    uint16_t sel = seg_register(label_def, sizeof label_def);
    c->label_def = FAR_MAKE(sel, 0);
    frame_host(frame)->flags |= FF_HAS_CAPTION;
    frame_attr(frame)->caption_def = cap;
    // The undo state of a change to the tag.
    undo_save_tag(gone);
    undo_code = UNDO_TAG_SETTINGS;
    ASSERT_TRUE(undo_held());

    // The nine are the Head paragraph, the first row and its first cell, the record's box, column
    // and rule, the header text, the caption's label block and its label definition.
    EXPECT_EQ(ptag_references(gone), 9);
    ptag_replace(gone, body);
    // The same count on the default tag shows that each reference moved and none was lost.
    EXPECT_EQ(ptag_references(body), 9);
    EXPECT_EQ(list_names(), (std::vector<std::string>{"Body Text", "Note"}));
    EXPECT_EQ(tag_list->count, 2);
    EXPECT_TRUE(ptag_node_freed(gone));
    EXPECT_FALSE(undo_held());
    EXPECT_EQ(undo_code, 0);
    EXPECT_TRUE(chp_file_host(entry)->flags & CHPF_TEXT_CHANGED);
    EXPECT_EQ(para_get_tag(first, -1), body);
    EXPECT_EQ(mem_h_type(hf_defs[0].block), body);
    EXPECT_EQ(mem_h_type(c->label_block), body);
    EXPECT_STREQ(reinterpret_cast<char *>(label_def) + CAPTION_TAG_OFFSET, "Body Text");
    TBLCOL col;
    TBLRULE rule;
    TBLREC r = read_record(record, &col, &rule);
    EXPECT_EQ(r.box_tag, body);
    EXPECT_STREQ(r.box_name, "Body Text");
    EXPECT_EQ(col.tag, body);
    EXPECT_EQ(rule.tag, body);
    // Two steps from the first block pass Note and arrive at the first row.
    MEMHANDLE row = mem_h_next(mem_h_next(first));
    // The second argument picks the cell; -1, as used above, asks for the block itself. Only the
    // cell that named the removed tag changes.
    EXPECT_EQ(para_get_tag(row, 0), body);
    EXPECT_EQ(para_get_tag(row, 1), other);
    seg_unregister(sel);
    // The teardown does not clear the page list, so it is done here.
    page_list = 0;
}

// A block outside the chapter keeps the freed node as its type. Reading its tag still works,
// because para_get_tag answers with the default tag for a node that has been freed.
TEST_F(TagTest, AReferenceToARemovedTagReadsAsTheDefaultTag) {
    NEARPTR gone = tag("Gone");
    MEMHANDLE stray = para("Stray", gone); // not reached by any walk
    ptag_replace(gone, body);
    EXPECT_EQ(mem_h_type(stray), gone);
    EXPECT_EQ(para_get_tag(stray, -1), body);
    // A node handed out again is a tag of its own.
    NEARPTR again = tag("Again");
    // Whether the pool gives the same node back is not fixed, so this is checked only when it
    // does.
    if (again == gone) {
        EXPECT_EQ(para_get_tag(stray, -1), again);
    }
}

// Swapping two tags shows up double work: a block changed on both visits, or a to b followed by b
// to a on the same block, would end with its old tag.
TEST_F(TagTest, MappingTheTagsOfANewListChangesEachReferenceOnce) {
    NEARPTR a = tag("A"), b = tag("B");
    // One chain reached twice: as a text file and as a frame's text.
    MEMHANDLE pa = para("a", a), pb = para("b", b);
    MEMHANDLE first = flow({pa, pb});
    NEARPTR entry = chp_file_new(CHPK_TEXT, 0);
    chp_file_desc(entry)->first_block = first;
    chp_file_list = entry;
    NEARPTR page = ed_insert_page_rec(0, 0);
    page_list = page;
    NEARPTR frame = frame_new_on_page(page);
    ASSERT_NE(frame, 0);
    frame_host(frame)->text = first;
    const NEARPTR from[] = {a, b}, to[] = {b, a};
    // The result counts changed blocks, not visits: two, though the chain is reached by two ways.
    EXPECT_EQ(ptag_retag_map(from, to, 2), 2);
    EXPECT_EQ(mem_h_type(pa), b);
    EXPECT_EQ(mem_h_type(pb), a);
    page_list = 0;
}

TEST_F(TagTest, MarkingATagsParagraphs) {
    NEARPTR t = tag("Marked");
    MEMHANDLE a = para("One", t), b = para("Two", body);
    // The flags are cleared first, so a set changed bit can only come from the marking.
    mem_h_set_flags(a, 0);
    mem_h_set_flags(b, 0);
    NEARPTR entry = chp_file_new(CHPK_TEXT, 0);
    chp_file_desc(entry)->first_block = flow({a, b});
    chp_file_list = entry;
    EXPECT_EQ(ptag_mark_paragraphs(t), 1);
    EXPECT_TRUE(mem_h_flags(a) & TB_CHANGED);
    EXPECT_FALSE(mem_h_flags(b) & TB_CHANGED);
}

// ---- The dialogs ----

TEST_F(TagTest, AddNewTagRefusesANameInUseAndAddsACopy) {
    NEARPTR model = tag("Heading");
    TAGREC m = *tagrec_host(model);
    m.point_size = 18;
    // Set on the model so that the check on the copy means something: the new tag takes the
    // attributes but not the function key, which stays with Heading.
    m.fkey = 3;
    ptag_store(model, &m);
    // "body text " is "Body Text": alert 5, the field is emptied, the
    // dialog stays; then a new name copied from Heading.
    alert_rec_install(0);
    // The name in use is typed with other capitals and a blank at the end, and is refused all the
    // same. Then one step down the copy-from list goes from Body Text to Heading.
    std::string s = "char \"body text \"\nkey RETURN\nchar \"Quote\"\nkey C alt\nkey DOWN\n" +
                    shot("add_tag") + "key RETURN\n";
    win_input_script_text(s.c_str());
    ASSERT_EQ(ptag_add_dialog(owner, 0), 1);
    expect_golden("add_tag");
    EXPECT_EQ(alert_rec_count_number(MSG_TAG_EXISTS), 1);
    NEARPTR added = ptag_find("Quote");
    ASSERT_NE(added, 0);
    // The new tag becomes the one chosen last, the tag on which the next tag dialog starts.
    EXPECT_EQ(ptag_last_chosen, added);
    EXPECT_EQ(tagrec_host(added)->point_size, 18);
    EXPECT_EQ(tagrec_host(added)->fkey, 0);
    // Started from the tag list with no paragraph selected: only the
    // chapter is marked changed.
    EXPECT_EQ(df_chapter_changed, 1);
    EXPECT_EQ(df_style_changed, 0);
    EXPECT_EQ(ptag_req.reformat, 1);
    // Cancel adds nothing.
    win_input_script_text("char \"Other\"\nkey ESCAPE\n");
    EXPECT_EQ(ptag_add_dialog(owner, 0), 0);
    EXPECT_EQ(ptag_find("Other"), 0);
    // Outside paragraph mode the command does nothing.
    EXPECT_EQ(prop_add_tag(nullptr), 0);
}

TEST_F(TagTest, RenameTagCases) {
    NEARPTR t = tag("Heading");
    MEMHANDLE p = para("Head", t);
    NEARPTR entry = chp_file_new(CHPK_TEXT, 0);
    chp_file_desc(entry)->first_block = p;
    chp_file_list = entry;
    TAGREC r = *tagrec_host(t);
    r.fkey = 4;
    ptag_store(t, &r);
    alert_rec_install(0);

    // Capitals only: the same tag, its paragraphs kept.
    ptag_last_chosen = t;
    win_input_script_text(("char \"HEADING\"\n" + shot("rename_tag") + "key RETURN\n").c_str());
    ASSERT_EQ(ptag_rename_dialog(owner), 1);
    expect_golden("rename_tag");
    EXPECT_EQ(name_of(t), "HEADING");
    // The node is unchanged, so paragraphs that refer to it need no re-tagging.
    EXPECT_EQ(mem_h_type(p), t);

    // Another tag's name: alert 5, the dialog stays.
    win_input_script_text("char \"Body Text\"\nkey RETURN\nkey ESCAPE\n");
    EXPECT_EQ(ptag_rename_dialog(owner), 0);
    EXPECT_EQ(alert_rec_count_number(MSG_TAG_EXISTS), 1);

    // A new name: a copy with the function key takes the paragraphs.
    win_input_script_text("char \"Title\"\nkey RETURN\n");
    // The cancelled dialog left the choice on the same tag. This name is really new, so a new node
    // is made, the paragraphs move to it and the old tag goes.
    ASSERT_EQ(ptag_rename_dialog(owner), 1);
    NEARPTR title = ptag_find("Title");
    ASSERT_NE(title, 0);
    EXPECT_EQ(mem_h_type(p), title);
    // Unlike a tag made by Add New Tag, the renamed one keeps its function key, since the old tag
    // no longer holds it.
    EXPECT_EQ(tagrec_host(title)->fkey, 4);
    EXPECT_EQ(ptag_find("HEADING"), 0);
    EXPECT_EQ(ptag_last_chosen, title);
    EXPECT_EQ(df_style_changed, 1);

    // The default tag cannot be renamed; an empty name changes nothing.
    ptag_last_chosen = body;
    win_input_script_text("char \"Main\"\nkey RETURN\nkey ESCAPE\n");
    EXPECT_EQ(ptag_rename_dialog(owner), 0);
    EXPECT_EQ(alert_rec_count_number(MSG_TAG_DEFAULT), 1);
    ptag_last_chosen = title;
    // RETURN alone ends the dialog here; the refused names above needed an ESCAPE as well.
    win_input_script_text("key RETURN\n");
    EXPECT_EQ(ptag_rename_dialog(owner), 0);
    EXPECT_EQ(name_of(title), "Title");
}

TEST_F(TagTest, DeleteTagRefusalsAndConversion) {
    NEARPTR t = tag("Heading"), n = tag("Note");
    MEMHANDLE p = para("Head", t);
    NEARPTR entry = chp_file_new(CHPK_TEXT, 0);
    chp_file_desc(entry)->first_block = p;
    chp_file_list = entry;
    alert_rec_install(0);
    struct Case {
        NEARPTR chosen;
        const char *keys;
        int alert;
    } refused[] = {{body, "", MSG_TAG_DEFAULT}, {t, "key C alt\nkey DOWN\n", MSG_TAG_SELF}};
    // In the first case the default tag itself is to be deleted. In the second, one step down the
    // convert-to list reaches Heading, the tag being deleted. Both leave the dialog open, hence
    // the ESCAPE.
    for (const Case &c : refused) {
        // The convert-to list starts on the default tag.
        ptag_last_chosen = c.chosen;
        win_input_script_text((std::string(c.keys) + "key RETURN\nkey ESCAPE\n").c_str());
        EXPECT_EQ(ptag_delete_dialog(owner), 0);
        EXPECT_EQ(alert_rec_count_number(c.alert), 1) << c.alert;
    }
    // Heading into Note (the convert-to list moved down from Body Text).
    ptag_last_chosen = t;
    // The list reads Body Text, Heading, Note, so two steps from the default tag arrive at Note.
    std::string s = "key C alt\nkey DOWN\nkey DOWN\n" + shot("delete_tag") + "key RETURN\n";
    win_input_script_text(s.c_str());
    ASSERT_EQ(ptag_delete_dialog(owner), 1);
    expect_golden("delete_tag");
    EXPECT_EQ(mem_h_type(p), n);
    EXPECT_EQ(ptag_find("Heading"), 0);
    // The paragraphs now look different, so the caller is asked to redraw.
    EXPECT_EQ(ptag_req.redraw, 1);
    EXPECT_EQ(df_chapter_changed, 1);
}

// The record stores a key one higher than its index, with 0 for none, and index 0 is F2. So the
// stored 2 is index 1, F3, and command 263, three after 260, is index 3, F5.
TEST_F(TagTest, FunctionKeyMovesToTheKeyChosen) {
    NEARPTR t = tag("Heading");
    TAGREC r = *tagrec_host(t);
    r.fkey = 2; // F3
    ptag_store(t, &r);
    // F5, then Heading in the list (entry 2 after "[NONE]" and Body Text).
    std::string s =
        "command 263\nkey T alt\nkey HOME\nkey DOWN\nkey DOWN\n" + shot("function_keys") + "key RETURN\n";
    win_input_script_text(s.c_str());
    ASSERT_EQ(ptag_fkey_dialog(owner), 1);
    expect_golden("function_keys");
    EXPECT_EQ(ptag_fkey_of(tagrec_host(t)), 3);
    // Index 1 is the old key, F3: moving the tag must free it.
    EXPECT_EQ(ptag_for_function_key(1), 0);
    EXPECT_EQ(df_style_changed, 1);
    // Cancel keeps the keys.
    win_input_script_text("command 260\nkey T alt\nkey HOME\nkey ESCAPE\n");
    EXPECT_EQ(ptag_fkey_dialog(owner), 0);
    EXPECT_EQ(ptag_fkey_of(tagrec_host(t)), 3);
}

TEST_F(TagTest, UpdateTagListSelectsTheNeighbourOfADeletedEntry) {
    tag("Alpha");
    tag("Mid");
    tag("Zeta");
    // The sorted list: Alpha, Body Text, Mid, Zeta. Each case deletes the
    // entry reached with the keys (into Body Text) and reads the selection
    // that follows through Rename Tag, which starts on it.
    struct Case {
        // The keys that reach the entry, the tag expected to go, and the one expected to be
        // selected afterwards.
        const char *keys, *deleted, *selected;
    } cases[] = {{"key END\n", "Zeta", "Mid"}, {"key HOME\n", "Alpha", "Body Text"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.deleted);
        // Command 257 deletes and 258 opens Rename Tag, which is cancelled at once. It is opened
        // only because it leaves the selected entry in ptag_last_chosen.
        std::string s =
            std::string("key T alt\n") + c.keys + "command 257\nkey RETURN\ncommand 258\nkey ESCAPE\n";
        // The picture is taken in the first case only, when the list holds Alpha, Body Text and
        // Mid.
        if (c.deleted == std::string("Zeta"))
            s += shot("update_tag_list");
        s += "key ESCAPE\n";
        alert_rec_install(0);
        win_input_script_text(s.c_str());
        EXPECT_EQ(prop_update_tag_list(0, 0), -1); // cancelled with changes pending
        EXPECT_EQ(ptag_find(c.deleted), 0);
        // The last entry gives the selection to the one before it, the first to the one after it.
        EXPECT_EQ(name_of(ptag_last_chosen), c.selected);
    }
    expect_golden("update_tag_list");
}

TEST_F(TagTest, UpdateTagListAnswers) {
    tag("Alpha");
    // Each row gives the mode, the style sheet flag, the keys, the answer to the save question and
    // the result. Answers 1, 2 and 3 lead to 5, 6 and -1; with nothing pending RETURN gives 0, and
    // cancelling with changes gives -1.
    struct Case {
        int16_t mode;
        int style_changed;
        const char *script;
        int alert_answer;
        int16_t result;
    } cases[] = {
        {0, 0, "key RETURN\n", 0, 0},                           // nothing pending
        {1, 1, "key RETURN\n", 1, 5},                           // pending from the flag: Save
        {2, 1, "key RETURN\n", 2, 6},                           // Save As
        {3, 0, "key RETURN\n", 3, -1},                          // Discard
        {0, 0, "command 262\nkey RETURN\n", 1, 0},              // the report clears pending
        {4, 1, "command 261\nkey ESCAPE\nkey ESCAPE\n", 0, -1}, // cancelled, pending
        {0, 0, "command 259\nchar \"Beta\"\nkey RETURN\nkey RETURN\n", 1, 5},
    };
    static int s_reports;
    // A static keeps its value when the test is repeated in one process, so it is set back here.
    s_reports = 0;
    ptag_style.report = [] { s_reports++; };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        df_style_changed = c.style_changed;
        alert_rec_install(c.alert_answer);
        win_input_script_text(c.script);
        EXPECT_EQ(prop_update_tag_list(c.mode, 0), c.result);
        // The question is expected only where RETURN finds changes pending. In the fifth row the
        // recorder would answer 1, but the report has cleared the changes, so the result is 0 and
        // nothing is asked.
        EXPECT_EQ(alert_rec_count_number(MSG_TAG_SAVE_STYLE), c.result > 0 || c.alert_answer == 3 ? 1 : 0);
    }
    // SetUp does not clear these hooks, so the test takes its own out.
    ptag_style = PTAGSTYLE{};
    EXPECT_EQ(s_reports, 1);
    EXPECT_NE(ptag_find("Beta"), 0);
}

TEST_F(TagTest, SaveAsNewStylesheetLeavesPendingAsTheStyleSheetIs) {
    static int s_saves;
    s_saves = 0;
    ptag_style.save_as = [] {
        s_saves++;
        // The saving hook clears the flag as a real save would, and the list takes its pending
        // state from it again. RETURN then ends with 0 and no question, although the recorder is
        // ready to answer.
        df_style_changed = 0; // saved
    };
    alert_rec_install(1);
    df_style_changed = 1;
    win_input_script_text("command 260\nkey RETURN\n");
    EXPECT_EQ(prop_update_tag_list(1, 0), 0);
    EXPECT_EQ(s_saves, 1);
    EXPECT_EQ(alert_rec_count_number(MSG_TAG_SAVE_STYLE), 0);
    ptag_style = PTAGSTYLE{};
}

TEST_F(TagTest, TheFileMenuLoopActsOnTheAnswers) {
    static int s_saves, s_save_as;
    s_saves = s_save_as = 0;
    sty_cmd_host.ask_save = [] { return ++s_saves, 1; };
    sty_cmd_host.save_as = [] { return ++s_save_as, 1; };
    alert_rec_install(2);
    // Adding Beta makes a change pending, and the recorder's answer 2 is Save As, result 6. The
    // loop must pass that to the save_as hook once and leave ask_save alone.
    win_input_script_text("command 259\nchar \"Beta\"\nkey RETURN\nkey RETURN\n");
    fcmd_update_tags(0);
    EXPECT_EQ(s_save_as, 1);
    EXPECT_EQ(s_saves, 0);
    // Save answers 0: the loop ends after it.
    EXPECT_EQ(sty_cmd(5), 0);
    df_style_changed = 1;
    EXPECT_EQ(sty_cmd(1), 1);
    // The hooks are global and SetUp leaves them alone, so they are emptied here.
    sty_cmd_host = STYCMDHOST{};
}

// ---- Point-size text ----

TEST(PointSizeText, FormatAndParse) {
    // The text is three digits of whole points and one of tenths, taken to the nearest half: 12.6
    // becomes 12 and a half, 12.9 becomes 13, 12.2 becomes 12. A missing tenth counts as 0, an
    // empty text gives 0, and 255.9 is held at 254.
    struct Case {
        const char *text;
        uint8_t size;
        bool half;
    } cases[] = {{"0126", 12, true}, {"0129", 13, false},  {"0122", 12, false}, {"010", 10, false},
                 {"0103", 10, true}, {"2559", 254, false}, {"", 0, false},      {"0087", 8, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The half-point bit starts set, so a size without a half has to clear it, and the lowest
        // bit stands for the other flags, which must stay as they are.
        uint16_t flags = 0x8001;
        EXPECT_EQ(prop_size_parse(c.text, &flags), c.size);
        EXPECT_EQ((flags & 0x8000) != 0, c.half);
        EXPECT_EQ(flags & 0x7FFF, 1);
    }
    char out[5];
    // The half bit supplies the last digit: 12 with it is 0125. The four digits and the end of the
    // string fill the five bytes.
    prop_size_format(12, 0x8000, out);
    EXPECT_STREQ(out, "0125");
    prop_size_format(7, 0, out);
    EXPECT_STREQ(out, "0070");
}

} // namespace
