/*
 * Checks that a paragraph tagged for the second language reaches the function in slot 1, and that
 * the answer comes back as code 23 in the text. slot1_func records what it was asked in the seen_
 * variables, which the test reads after the block has been hyphenated.
 */
#include <cstring>

#include "compose/hyphglue.h"
#include "cp_fixture.h"
#include "docfiles/hyphglue.h"

namespace {

int16_t seen_code = -1, seen_slot = -1;
std::string seen_word;

// A library of slot 1: breaks every word after its second letter.
int16_t slot1_func(int16_t code, void *data) {
    seen_code = code;
    seen_slot = 1;
    HYPHWORD *w = static_cast<HYPHWORD *>(data);
    seen_word = (const char *)w->word;
    size_t n = strlen((const char *)w->word);
    // The answer needs the n letters, one mark and the zero: 10 bytes for "language".
    if (n + 2 > w->result_size)
        return 0;
    memcpy(w->result, w->word, 2);
    w->result[2] = HYPH_MARK;
    // n - 1 bytes are the letters after the second and the closing zero.
    memcpy(w->result + 3, w->word + 2, n - 1);
    return 1;
}

} // namespace

TEST_F(CpTest, ThePassCallsTheLibraryOfTheParagraphsLanguageThroughTheGlue) {
    // The slots are global, so they are put back at the end.
    HYPHSLOT saved[2] = {hyph_slots[0], hyph_slots[1]};
    hyph_slots[0] = HYPHSLOT{};
    hyph_slots[1] = HYPHSLOT{nullptr, slot1_func};
    hyph_use_glue();
    TAGREC t = base_tag();
    t.flags |= TAGF_HYPHENATE | TAGF_HYPH_SECOND;
    MEMHANDLE b = para("Language", make_tag(t));
    hyph_block_if_needed(b);
    uint8_t *p = mem_lock(b, 1);
    std::string got((const char *)p, mem_h_size(b));
    mem_lock(b, 0);
    EXPECT_EQ(seen_code, HYPH_CODE_WORD);
    EXPECT_EQ(seen_slot, 1);
    EXPECT_EQ(seen_word, "language") << "the first letter lowered for the look-up";
    EXPECT_EQ(got, std::string("La\x17nguage\x19")) << "and restored";
    // Slot values from the library's answers.
    hyph_set_slot(1, 0, 0);
    EXPECT_EQ(g_hyph.length[1], 5);
    EXPECT_EQ(g_hyph.mode[1], 6);
    hyph_set_slot(1, 3, 1);
    EXPECT_EQ(g_hyph.length[1], 2);
    EXPECT_EQ(g_hyph.mode[1], 0);
    hyph_slots[0] = saved[0];
    hyph_slots[1] = saved[1];
}
