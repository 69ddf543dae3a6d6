// Paragraph tags: lists, names, function keys, applying tags and the
// derived metrics against the font and width-table double.
#include "model_fixture.h"

#include <string>

namespace {

class Tags : public ModelTest {
  protected:
    NEARPTR body_text;
    void SetUp() override {
        ModelTest::SetUp();
        tag_list = &tag_lists[TAGLIST_BODY];
        body_text = ptag_add_copy(0, "Body Text");
        tag_list->deflt = body_text;
    }
    // Takes a snapshot of the stored record, not of the working copy ptag_copy returns, so a test
    // can tell what was stored from what was only edited.
    TAGREC rec(NEARPTR n) {
        TAGREC r;
        memcpy(&r, tagrec_host(n), sizeof r);
        return r;
    }
};

TEST_F(Tags, FindIgnoresCaseAndCopiesNeverInheritTheKey) {
    TAGREC *m = ptag_copy(body_text);
    m->fkey = 3; // F3
    m->point_size = 12;
    m->flags = TAGF_JUSTIFIED | TAGF_KERNING;
    m->leader_char = '.';
    ptag_store(body_text, m);
    EXPECT_EQ(rd(tagnode_host(body_text)->flags), TAGF_JUSTIFIED | TAGF_KERNING);
    EXPECT_EQ(rd(tagnode_host(body_text)->leader_char), '.');

    NEARPTR head = ptag_add_copy(body_text, "Head");
    NEARPTR gen = ptag_add_copy(body_text, "Z_HEADER");
    ASSERT_NE(head, 0);
    EXPECT_EQ(rd(rec(head).fkey), 0);
    EXPECT_EQ(rd(rec(gen).fkey), TAG_FKEY_GENERATED);
    EXPECT_EQ(rd(rec(head).point_size), 12);
    EXPECT_EQ(rd(tagnode_host(head)->flags), TAGF_JUSTIFIED | TAGF_KERNING);
    EXPECT_EQ(ptag_find("body text"), body_text);
    EXPECT_EQ(ptag_find("HEAD"), head);
    EXPECT_EQ(ptag_find_node("z_header"), gen);
    EXPECT_EQ(ptag_find("Heading"), 0);
    // The lookup counts keys from 0 while fkey counts from 1, so index 2 finds fkey 3. Index 0
    // would need fkey 1, which no tag has; Head's fkey of 0 means no key and must not match.
    EXPECT_EQ(ptag_for_function_key(2), body_text);
    EXPECT_EQ(ptag_for_function_key(0), 0);
    EXPECT_EQ(tag_list->count, 3);
    // The list runs in creation order, linked both ways.
    EXPECT_EQ(rd(tagnode_host(body_text)->next), head);
    EXPECT_EQ(rd(tagnode_host(head)->next), gen);
    EXPECT_EQ(rd(tagnode_host(gen)->prev), head);
}

TEST_F(Tags, LongNamesAreCutToTheirField) {
    // The name field holds 15 characters and a closing zero. "A very long tag" is exactly 15, so
    // the cut falls right behind "tag".
    NEARPTR t = ptag_add_copy(body_text, "A very long tag name indeed");
    TAGREC r = rec(t);
    EXPECT_EQ(std::string(rd(r.name)), "A very long tag");
    EXPECT_EQ(rd(r.name[15]), 0);
    EXPECT_EQ(rd(r.bullet_char), 0); // the byte behind the field is untouched
    // The name searched for is cut in the same way, so two long names that differ only after the
    // 15th character mean the same tag.
    EXPECT_EQ(ptag_find("A VERY LONG TAG NAME"), t);
}

TEST_F(Tags, The129thTagIsRefused) {
    for (int i = 1; i < TAG_LIST_MAX; i++)
        ASSERT_NE(ptag_add_copy(body_text, ("Tag " + std::to_string(i)).c_str()), 0) << i;
    EXPECT_EQ(tag_list->count, TAG_LIST_MAX);
    alert_rec_clear();
    EXPECT_EQ(ptag_add_copy(body_text, "One too many"), 0);
    EXPECT_EQ(alert_rec_count_number(MSG_TAG_LIST_FULL), 1);
    // Find-or-add then keeps the text on the model tag.
    EXPECT_EQ(ptag_find_or_add(body_text, "One too many"), body_text);
    // The caller gets a usable tag even when nothing could be added; tag_added tells the two
    // outcomes apart.
    EXPECT_EQ(tag_added, 0);
    EXPECT_EQ(ptag_find_or_add(body_text, "tag 7"), ptag_find("Tag 7"));
    EXPECT_EQ(tag_list->count, TAG_LIST_MAX);
    // Other lists count on their own.
    tag_list = &tag_lists[TAGLIST_TABLE_BODY];
    EXPECT_NE(ptag_add_copy(body_text, "Z_TBL"), 0);
}

TEST_F(Tags, FindOrAddMarksTheStyleSheetChanged) {
    int refreshed = 0;
    MDLHOST h = *mdl_host();
    h.ctx = &refreshed;
    h.tag_list_refresh = [](void *ctx) { ++*static_cast<int *>(ctx); };
    mdl_set_host(&h);
    g_model.edit_mode = EDIT_PARAGRAPH;
    stylesheet_changed = 0;
    // The first argument picks which of the two names is used: 0 takes the second, 1 the first.
    NEARPTR t = ptag_find_or_add_changed(0, "unused", "Caption");
    EXPECT_NE(t, body_text);
    EXPECT_EQ(tag_added, 1);
    EXPECT_EQ(stylesheet_changed, 1);
    EXPECT_EQ(refreshed, 1);
    stylesheet_changed = 0;
    EXPECT_EQ(ptag_find_or_add_changed(1, "caption", "x"), t);
    EXPECT_EQ(stylesheet_changed, 0);
    EXPECT_EQ(refreshed, 1);
}

TEST_F(Tags, WorkingCopiesFollowTheirTags) {
    // A record written from outside the cache reaches the cached copy.
    TAGREC *cached = ptag_copy(body_text);
    ASSERT_NE(cached, nullptr);
    TAGREC local = rec(body_text);
    local.point_size = 33;
    ptag_store(body_text, &local);
    EXPECT_EQ(rd(ptag_copy(body_text)->point_size), 33);
    EXPECT_EQ(rd(rec(body_text).point_size), 33);

    // A freed tag's copy does not come back with the next tag made in its place.
    tag_list = &tag_lists[TAGLIST_TABLE_BODY];
    // Old is copied from a tag whose size is now 33. Its place may be reused for the next tag, and
    // a copy kept under the same pointer would then show Old and 33 instead of Fresh and 0.
    NEARPTR old = ptag_add_copy(body_text, "Old");
    ASSERT_NE(ptag_copy(old), nullptr);
    ptag_free_list(tag_list);
    NEARPTR fresh = ptag_add_copy(0, "Fresh");
    ASSERT_NE(fresh, 0);
    EXPECT_STREQ(ptag_copy(fresh)->name, "Fresh");
    EXPECT_EQ(rd(ptag_copy(fresh)->point_size), 0);
    EXPECT_EQ(tag_list->count, 1);
}

// Halves round away from zero: 101 / 2 = 50.5 gives 51, and -50.5 gives -51. With a limit of 1000,
// 900 x 2 = 1800 is cut to 1000, but 1200 is above the limit before scaling and comes back as it
// was.
TEST_F(Tags, ScaleClamp) {
    struct {
        int32_t value, num, den, limit, result;
    } cases[] = {
        {100, 3, 2, 1000, 150},   {101, 1, 2, 1000, 51},   // rounded
        {-101, 1, 2, 1000, -51},  {900, 2, 1, 1000, 1000}, // the limit when the value fits
        {1200, 2, 1, 1000, 1200},                          // else the value itself
        {500, 1, 0, 1000, 500},                            // no denominator: unscaled
    };
    for (auto &c : cases)
        EXPECT_EQ(util_scale_clamp(c.value, c.num, c.den, c.limit), c.result) << c.value << "*" << c.num;
}

TEST_F(Tags, PackSpacing) {
    TAGREC r{};
    // Only the low 13 bits count, which leaves room for the eighths when they are shifted up by 3:
    // 30 and 5 eighths become 30 x 8 + 5 = 245.
    r.space_above = 0xE000 | 30; // high bits are not part of the value
    r.above_frac = 5;
    r.space_below = 12;
    // Ignored while separate spacings are set; once those and their fractions are 0, it goes
    // unchanged into both packed values.
    r.both_spacing = 777;
    ptag_pack_spacing(&r);
    EXPECT_EQ(rd(r.packed_above), (30 << 3) | 5);
    EXPECT_EQ(rd(r.packed_below), 12 << 3);
    r.space_above = r.space_below = 0;
    r.above_frac = r.below_frac = 0;
    ptag_pack_spacing(&r);
    EXPECT_EQ(rd(r.packed_above), 777);
    EXPECT_EQ(rd(r.packed_below), 777);
}

TEST_F(Tags, MetricsOnTheTestWidthTable) {
    TAGREC *c = ptag_copy(body_text);
    c->font_id = 4;
    c->point_size = 10;
    // Equal to point_size, so no rescaling takes place and the spacings below are used as given.
    c->scaled_size = 10;
    c->style = 0x0401;
    c->colour = 3;
    c->font_attr_q = -1000; // -250 whole units: clamped to -128
    c->font_attr2 = 6;
    c->tracking = -25;
    c->v194 = 10;
    // These three scale with W0, so 500 x 300 / 1000 = 150; tracking and v194 scale with W64.
    c->min_space = 500;
    c->norm_space = 1000;
    c->max_space = 1501;
    c->line_spacing = 96 * 8;
    ptag_metrics(c);
    // Font selection saw the tag's font.
    EXPECT_EQ(fonts.last.slot, 5);
    EXPECT_EQ(fonts.last.size, 10);
    EXPECT_EQ(fonts.last.style, 0x0401);
    EXPECT_EQ(fonts.last.colour, 3);
    EXPECT_EQ(rd(c->font_slot), 5);
    EXPECT_EQ(rd(c->fsel_a), 5);
    EXPECT_EQ(rd(c->fsel_b), 10);
    EXPECT_EQ(rd(c->fsel_c), 0x0401);
    // Spacing in width-table units (W0 300, W64 480), rounded.
    EXPECT_EQ(rd(c->d_tracking), -12); // -25 x 480 / 1000 = -12.0
    EXPECT_EQ(rd(c->d_v194), 5);       // 4.8
    EXPECT_EQ(rd(c->d_min_space), 150);
    EXPECT_EQ(rd(c->d_norm_space), 300);
    EXPECT_EQ(rd(c->d_max_space), 450); // 450.3
    // The quarter units are brought into line with the clamped value: -128 x 4 = -512, not the
    // -1000 put in.
    EXPECT_EQ(rd(c->font_attr), -128);
    EXPECT_EQ(rd(c->font_attr_q), -512);
    // Size-dependent defaults from h = 205 and s = 10.
    EXPECT_EQ(rd(c->size_v25), 205 + 12);
    EXPECT_EQ(rd(c->mark_v25), 12);
    EXPECT_EQ(rd(c->size_v29), 68);
    EXPECT_EQ(rd(c->mark_v29), 12);
    EXPECT_EQ(rd(c->size_v176), 12);
    EXPECT_EQ(rd(c->size_v190), 12 + 25);
    EXPECT_EQ(rd(c->sup_shift), 78); // 47 x 10 / 6 = 78.3
    EXPECT_EQ(rd(c->sub_shift), 18);
    EXPECT_EQ(rd(c->sup_size), 8);
    EXPECT_EQ(rd(c->sub_size), 8);
    EXPECT_EQ(rd(c->third_size), 8);
    // The default tag sets the line-snap grid.
    EXPECT_EQ(g_model.line_snap, 96);
    EXPECT_EQ(g_model.min_line_spacing, 96 * 8);
    ptag_store(body_text, c);
    EXPECT_EQ(rd(tagnode_host(body_text)->tracking), -12);
    EXPECT_EQ(rd(tagnode_host(body_text)->max_space), 450);

    // Markers already set keep their values.
    c->size_v29 = 1;
    fonts.w0 = 0;
    ptag_metrics(c);
    EXPECT_EQ(rd(c->size_v29), 1);
    EXPECT_EQ(rd(c->d_norm_space), 0);
}

TEST_F(Tags, RescalingAfterAPointSizeChange) {
    // ptag_metrics changes these fields in place, so each case fills them again. scaled_size is
    // the size the spacings were last scaled for; when point_size differs, they are scaled by
    // point_size / scaled_size.
    auto prepare = [](TAGREC *c, uint8_t old_size, uint8_t new_size) {
        c->scaled_size = old_size;
        c->point_size = new_size;
        c->line_spacing = 1000;
        c->both_spacing = 30000;
        c->space_above = 100;
        c->above_frac = 4;
        c->space_below = 6000;
        c->below_frac = 0;
        c->mark_v25 = c->mark_v29 = 9;
        c->sup_size = 7;
    };
    TAGREC *c = ptag_copy(body_text);
    prepare(c, 10, 20);
    ptag_metrics(c);
    EXPECT_EQ(rd(c->line_spacing), 2000);
    EXPECT_EQ(rd(c->both_spacing), 57600); // clamped to its limit
    // Whole units and eighths are scaled as one number: 100 x 8 + 4 = 804, doubled 1608, which is
    // 201 and no eighths.
    EXPECT_EQ(rd(c->space_above), 201);    // 100.5 doubled
    EXPECT_EQ(rd(c->above_frac), 0);
    // 6000 x 8 x 2 = 96000 is above the limit, and 49664 / 8 = 6208.
    EXPECT_EQ(rd(c->space_below), 6208); // 49664 eighths at most
    EXPECT_EQ(rd(c->scaled_size), 20);
    EXPECT_EQ(rd(c->mark_v29), (20 * 20 + 5) / 16); // markers cleared and set again
    EXPECT_EQ(rd(c->sup_size), 18);
    EXPECT_EQ(rd(c->packed_above), 201 << 3);

    // Each case misses one condition for rescaling: an old size to divide by, the display option,
    // or a real change. scaled_size is still brought up to date, so a size change made while the
    // option is off is not caught up later.
    struct {
        const char *what;
        uint8_t old_size, new_size;
        uint16_t display;
    } unchanged[] = {
        {"from size 0", 0, 20, 0},
        {"rescaling switched off", 10, 20, DISP_NO_TAG_RESCALE},
        {"same size", 12, 12, 0},
    };
    for (auto &u : unchanged) {
        prepare(c, u.old_size, u.new_size);
        g_model.display_options = u.display;
        ptag_metrics(c);
        EXPECT_EQ(rd(c->line_spacing), 1000) << u.what;
        EXPECT_EQ(rd(c->space_above), 100) << u.what;
        EXPECT_EQ(rd(c->sup_size), 7) << u.what;
        EXPECT_EQ(rd(c->scaled_size), u.new_size) << u.what;
    }
}

TEST_F(Tags, BigFirstCharacter) {
    TAGREC *c = ptag_copy(body_text);
    c->point_size = 10;
    c->scaled_size = 10;
    c->line_spacing = 100 * 8;
    c->flags = TAGF_BIG_FIRST | TAGF_BIG_COUNT;
    // With TAGF_BIG_COUNT the depth comes from big_lines. 0 lines count as 1, and the first line
    // adds no depth, so 3 lines give 2 x 100 = 200.
    c->big_lines = 0;
    ptag_metrics(c);
    EXPECT_EQ(rd(c->big_lines), 1);
    EXPECT_EQ(rd(c->big_depth), 0);
    c->big_lines = 3;
    ptag_metrics(c);
    EXPECT_EQ(rd(c->big_depth), 200);

    // Measured from the big character's font: height 40 x 20 + 10 = 810.
    c->flags = TAGF_BIG_FIRST;
    c->big_font_id = 9;
    c->big_attr103 = 40;
    c->big_style = 0x0002;
    ptag_metrics(c);
    EXPECT_EQ(fonts.last.slot, 10);
    EXPECT_EQ(fonts.last.size, 40);
    EXPECT_EQ(rd(c->big_slot), 10);
    EXPECT_EQ(rd(c->big_depth), 810 - 201 - 101); // 508
    // Without TAGF_BIG_COUNT big_lines is a result, and the earlier 3 is overwritten: 508 at 100 a
    // line takes 6 lines past the first, since 5 reach only 500.
    EXPECT_EQ(rd(c->big_lines), 1 + 6);
}

TEST_F(Tags, MetricsOfEveryList) {
    NEARPTR narrow = ptag_add_copy(body_text, "Narrow");
    TAGREC *c = ptag_copy(narrow);
    c->line_spacing = 40;
    ptag_store(narrow, c);
    tag_list = &tag_lists[TAGLIST_TABLE_HEAD];
    NEARPTR th = ptag_add_copy(0, "Z_TBLHEAD");
    c = ptag_copy(th);
    c->point_size = 14;
    ptag_store(th, c);
    tag_list = &tag_lists[TAGLIST_BODY];
    // Called with the body list selected, it still reaches the table head tag and stores the
    // results in that tag's record.
    ptag_metrics_all();
    EXPECT_EQ(rd(rec(th).font_slot), 1);
    EXPECT_EQ(rd(rec(th).sup_size), 12);
    EXPECT_EQ(g_model.min_line_spacing, 0); // the zero spacings of the new tags
    EXPECT_EQ(tag_list, &tag_lists[TAGLIST_BODY]);
}

// Adds a second tag and records the frames reported as changed, in order and with repeats, so a
// test can check how often the host was told.
class ApplyTags : public Tags {
  protected:
    NEARPTR head;
    std::vector<NEARPTR> marked;
    void SetUp() override {
        Tags::SetUp();
        head = ptag_add_copy(body_text, "Head");
        MDLHOST h = *mdl_host();
        h.ctx = this;
        h.chp_mark_changed = [](void *ctx, NEARPTR frame) {
            static_cast<ApplyTags *>(ctx)->marked.push_back(frame);
        };
        mdl_set_host(&h);
    }
};

TEST_F(ApplyTags, TextModeStepsToTheSelectionEnd) {
    MEMHANDLE a = indexed({{'a', 25}, {'b', 25}}, {body_text, body_text});
    MEMHANDLE hf = block({'h', 25}, body_text, TB_HEADER_FOOTER_MARK);
    MEMHANDLE u = block({'u', 25}, body_text);
    MEMHANDLE after = block({'v', 25}, body_text);
    chain({a, hf, u, after});
    g_model.edit_mode = EDIT_TEXT;
    // The start offset skips the index head, its two entries and the first paragraph's two bytes,
    // so the cursor stands at the start of 'b'. The end is offset 0 of u, and u is still included.
    g_model.text_sel = TEXTSEL{900, a, (uint16_t)(PARAINDEX_BYTES + 2 * PARAENTRY_BYTES + 2), u, 0};
    alert_rec_clear();
    int result = -1, changed = -1;
    ptag_apply_to_selection(head, &result, &changed);
    EXPECT_EQ(result, 0);
    // 'b' and u count; the header block raises an alert but does not stop the walk.
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(para_get_tag(a, 0), body_text); // before the cursor's paragraph
    EXPECT_EQ(para_get_tag(a, 1), head);
    EXPECT_TRUE(IndexSound(a));
    EXPECT_EQ(mem_h_type(hf), body_text); // header text keeps its tag
    EXPECT_EQ(alert_rec_count_number(MSG_TEXT_LOCKED), 1);
    EXPECT_EQ(mem_h_type(u), head);
    EXPECT_EQ(mem_h_type(after), body_text); // past the selection
    EXPECT_EQ(marked, (std::vector<NEARPTR>{900, 900}));
}

TEST_F(ApplyTags, ParagraphModeAndOtherModes) {
    MEMHANDLE a = indexed({{'a', 25}, {'b', 25}}, {body_text, head});
    // Two selection entries in the near heap.
    NEARPTR e1 = near_block_get(sizeof(SELENTRY)), e2 = near_block_get(sizeof(SELENTRY));
    ASSERT_TRUE(e1 && e2);
    SELENTRY *s1 = reinterpret_cast<SELENTRY *>(near_host(e1, sizeof(SELENTRY)));
    *s1 = SELENTRY{e2, 0, a, 500, 0, 0};
    SELENTRY *s2 = reinterpret_cast<SELENTRY *>(near_host(e2, sizeof(SELENTRY)));
    *s2 = SELENTRY{0, e1, a, 500, 0, 1};
    // The walk starts at e1 and reaches e2 through the first field, where 0 ends it; the last
    // field is the paragraph's number in the block.
    g_model.sel_paras = e1;
    g_model.edit_mode = EDIT_PARAGRAPH;
    int result, changed;
    ptag_apply_to_selection(head, &result, &changed);
    // changed is 2 although only one frame is reported below, so it must not be read as the number
    // of reports.
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(para_get_tag(a, 0), head);
    EXPECT_EQ(marked.size(), 1u); // the second already had the tag
    EXPECT_TRUE(IndexSound(a));
    ptag_apply_to_selection(head, &result, &changed);
    EXPECT_EQ(changed, 0);
    g_model.edit_mode = EDIT_FRAME;
    // Asking for body_text rather than head makes a tag applied by mistake in frame mode show up
    // in paragraph 0.
    ptag_apply_to_selection(body_text, &result, &changed);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(para_get_tag(a, 0), head);
    EXPECT_TRUE(IndexSound(a));
}

} // namespace
