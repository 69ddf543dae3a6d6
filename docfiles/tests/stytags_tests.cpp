// The built DEFAULT.STY into the model's tag list and back: the same tags
// in the same order, and the sheet written from the list is the file.
#include <fstream>

#include "docfiles/dfhost.h"
#include "docfiles/stylesheet.h"
#include "docfiles/stytags.h"
#include "dosfix.h"
#include "model_fixture.h"

class StyTags : public ModelTest {
  protected:
    DosFolder dir;
};

TEST_F(StyTags, DefaultSheetThroughTheTagList) {
    std::ifstream in(MIRVO_DIST_DIR "/DEFAULT.STY", std::ios::binary);
    std::vector<uint8_t> built((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(built.size(), 284u);
    dir.put("DEFAULT.STY", built);
    sty_width_loader = [](const char *) { return 1; };
    clr_table_init();
    ASSERT_TRUE(sty_load_from("D:\\DEFAULT.STY"));
    int count = sty_sheet.ntags;
    ASSERT_EQ(sty_tags_install(), count);
    EXPECT_EQ(tag_lists[TAGLIST_BODY].deflt, tag_lists[TAGLIST_BODY].first);
    NEARPTR heading = ptag_find("Heading 1");
    ASSERT_NE(heading, 0);
    EXPECT_EQ(tagrec_host(heading)->point_size, 18);
    EXPECT_EQ(rd(tagrec_host(heading)->font_id), 2);
    NEARPTR generated = ptag_find("Z_TBL_HEAD");
    ASSERT_NE(generated, 0);
    EXPECT_EQ(tagrec_host(generated)->fkey, TAG_FKEY_GENERATED);

    // Back into the sheet and out again: the same bytes.
    memset(sty_sheet.tags, 0, sizeof sty_sheet.tags);
    sty_sheet.ntags = 0;
    EXPECT_EQ(sty_tags_collect(), count);
    ASSERT_TRUE(sty_save_to("D:\\AGAIN.STY"));
    EXPECT_EQ(dir.get("AGAIN.STY"), built);
}
