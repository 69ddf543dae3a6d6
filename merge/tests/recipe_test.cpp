/*
 * Checks the recipe store from the bottom up: first the packed blocks of text slots, then the
 * numbered items, field entries, clipboard, default values and reset built on one global recipe.
 * The PackedStr tests work on a block of their own and free it. The fixture tests share the global
 * recipe, its changed flag and a message counter, so these are cleared before each test. Hooks
 * stand in for the data model where a test needs field types, names or formats.
 */
#include "tlx/messages.h"
#include "tlx/recipe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

int messages_shown = 0;
int count_message(int16_t, const char *) {
    messages_shown++;
    return 1;
}

class RecipeStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Done before the reset, so that RecipeReset does not run with the hooks of an earlier
        // test.
        RecipeSetHooks(nullptr);
        TlxSetMessageHandler(count_message);
        messages_shown = 0;
        ASSERT_EQ(RecipeReset(), 0);
        // Cleared last, so that nothing done in the setup counts as a change.
        tlx_recipe_changed = 0;
    }
    void TearDown() override {
        RecipeReset();
        TlxSetMessageHandler(nullptr);
    }
};

} // namespace

TEST(PackedStr, NewBlockLayoutAndSlotReplacement) {
    PACKEDSTR b = nullptr;
    ASSERT_EQ(RecipeInitBlock(&b, 4, 10), 0);
    // Each slot costs three bytes, a two-byte offset and the zero ending its empty text. With the
    // 10-byte prefix and 7 fixed bytes, four slots make 29. Empty texts are one byte apart, so
    // offset i is i.
    EXPECT_EQ(RecipeBlockSize(b, 10), 3 * 4 + 10 + 7);
    EXPECT_EQ(RecipeSlotCount(b, 10), 4);
    // Offsets 0..4 after the prefix, total and count.
    for (int i = 0; i <= 4; i++)
        EXPECT_EQ(b[10 + 4 + 2 * i], i);

    ASSERT_EQ(RecipeSetSlot(1, "hello", &b, 10, 0, 0), 0);
    ASSERT_EQ(RecipeSetSlot(3, "xy", &b, 10, 0, 0), 0);
    EXPECT_STREQ(RecipeSlotText(b, 10, 1), "hello");
    EXPECT_STREQ(RecipeSlotText(b, 10, 3), "xy");
    EXPECT_EQ(RecipeBlockSize(b, 10), 29 + 5 + 2);
    // A shorter text moves the later slots down, so slot 3 must still read "xy" and the block must
    // lose exactly 3 bytes.
    ASSERT_EQ(RecipeSetSlot(1, "hi", &b, 10, 0, 0), 0); // shrinks
    EXPECT_STREQ(RecipeSlotText(b, 10, 1), "hi");
    EXPECT_STREQ(RecipeSlotText(b, 10, 3), "xy");
    EXPECT_EQ(RecipeBlockSize(b, 10), 29 + 2 + 2);
    // Raw bytes of a given length.
    ASSERT_EQ(RecipeSetSlot(0, "a\0b", &b, 10, 3, 0), 0);
    EXPECT_EQ(RecipeSlotLength(b, 10, 0), 3);
    // memcmp is needed because a string comparison would stop at the zero inside the data.
    EXPECT_EQ(0, memcmp(RecipeSlotText(b, 10, 0), "a\0b", 3));
    RecipeFreeBlock(&b);
    EXPECT_EQ(b, nullptr);
}

// Two texts of 40000 bytes need over 80000, more than the 65535 a 16-bit size can hold. The second
// must be refused with one message instead of storing a wrapped size.
TEST(PackedStr, TotalSizeNeverWrapsPast16Bits) {
    TlxSetMessageHandler(count_message);
    messages_shown = 0;
    PACKEDSTR b = nullptr;
    ASSERT_EQ(RecipeInitBlock(&b, 2, 0), 0);
    std::string big(40000, 'a');
    ASSERT_EQ(RecipeSetSlot(0, big.c_str(), &b, 0, 0, 0), 0);
    EXPECT_EQ(RecipeSetSlot(1, big.c_str(), &b, 0, 0, 0), RCP_NO_MEMORY);
    EXPECT_EQ(messages_shown, 1);
    // The block keeps its previous content.
    EXPECT_EQ(strlen(RecipeSlotText(b, 0, 0)), 40000u);
    EXPECT_STREQ(RecipeSlotText(b, 0, 1), "");
    RecipeFreeBlock(&b);
    TlxSetMessageHandler(nullptr);
}

TEST_F(RecipeStoreTest, ItemsMarkTheRecipeChangedOnlyWhenTheyShould) {
    struct Case {
        int16_t item;
        const char *text;
        bool marks;
    } cases[] = {
        {216, "out.txt", true}, {216, "out.txt", false}, // same text again
        {223, "*", true},       {224, "C:\\R\\A.RCP", false}, {229, "x", false}, {200, "tmp", true},
    };
    // The order of the cases matters: the second finds the text stored by the first, and setting
    // an equal text must not mark the recipe. Items 224 and 229 do not mark it even with new text.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.item);
        tlx_recipe_changed = 0;
        EXPECT_EQ(RecipeSetItem(k.item, k.text), 0);
        EXPECT_STREQ(RecipeGetItem(k.item), k.text);
        EXPECT_EQ(tlx_recipe_changed != 0, k.marks);
    }
    // Valid items run from 200 to 229. Outside them setting fails, and reading gives an empty
    // string rather than null.
    EXPECT_EQ(RecipeSetItem(230, "x"), RCP_INVALID);
    EXPECT_EQ(RecipeSetItem(199, "x"), RCP_INVALID);
    EXPECT_STREQ(RecipeGetItem(230), "");
}

// A leading zero does not mean octal, reading stops at the first character that does not fit, and
// text without digits is 0. Values are cut to 32 bits: 4294967297 is 2^32 + 1 and gives 1.
TEST_F(RecipeStoreTest, NumbersInItems) {
    struct Case {
        const char *text;
        int32_t value;
    } cases[] = {
        {"", 0},       {"42", 42},         {"010", 10},       {"0x1F", 31}, {"-7", -7},
        {"12abc", 12}, {"0xFFFFFFFF", -1}, {"4294967297", 1}, {"abc", 0},   {"0X10", 16},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        RecipeSetItem(222, k.text);
        EXPECT_EQ(RecipeGetItemLong(222), k.value);
    }
    // Zero is stored as empty text, which reads back as 0.
    RecipeSetItemLong(223, 0);
    EXPECT_STREQ(RecipeGetItem(223), "");
    EXPECT_EQ(RecipeGetItemLong(223), 0);
    RecipeSetItemLong(223, -250);
    EXPECT_STREQ(RecipeGetItem(223), "-250");
    EXPECT_EQ(RecipeGetItemChar(223), '-');
    RecipeSetItem(223, "");
    EXPECT_EQ(RecipeGetItemChar(223), 0);
}

// The source pointers lie inside the block being changed, so setting a slot must not lose the text
// while it resizes the block. Skipping 7 characters of "output file name" leaves "file name".
TEST_F(RecipeStoreTest, SlotTextFromInsideTheSameBlock) {
    RecipeSetItem(216, "output file name");
    RecipeSetItem(217, RecipeGetItem(216));     // another slot's text
    RecipeSetItem(216, RecipeGetItem(216) + 7); // part of its own text
    RecipeSetItem(218, RecipeGetItem(217) + 3);
    EXPECT_STREQ(RecipeGetItem(216), "file name");
    EXPECT_STREQ(RecipeGetItem(217), "output file name");
    EXPECT_STREQ(RecipeGetItem(218), "put file name");
}

TEST_F(RecipeStoreTest, FieldEntriesAndTheirItems) {
    RECIPEHOOKS hooks{};
    // The type is built from the field reference, so reference 7 must show up as 0x217 in the
    // entry.
    hooks.field_type = [](int16_t, int16_t ref) -> uint16_t { return (uint16_t)(0x210 + ref); };
    hooks.find_field = [](int16_t, const char *name) -> int16_t {
        return strcmp(name, "t0.NAME") == 0 ? 3 : -1;
    };
    RecipeSetHooks(&hooks);

    EXPECT_EQ(RecipeAddField(1, 0), RCP_INVALID); // position must be the count
    ASSERT_EQ(RecipeAddField(0, 5), 0);
    ASSERT_EQ(RecipeAddFieldByName(1, "t0.NAME"), 0);
    EXPECT_EQ(RecipeAddFieldByName(2, "t0.NONE"), RCP_INVALID);
    // Inserting at 0 pushes the others up: the references are now 7, 5 and 3.
    ASSERT_EQ(RecipeInsertField(0, 7), 0);
    EXPECT_EQ(RecipeFieldCount(), 3);
    EXPECT_EQ(RecipeCurrentField(), 0);
    const uint8_t *e = RecipeFieldEntry(-1, 0);
    EXPECT_EQ(e[FE_FIELD_REF], 7);
    EXPECT_EQ(e[FE_TYPE_WORD] | (e[FE_TYPE_WORD + 1] << 8), 0x217);
    EXPECT_EQ(RecipeFieldEntry(0, 1)[FE_FIELD_REF], 5);
    EXPECT_EQ(RecipeFieldEntry(0, 2)[FE_FIELD_REF], 3);

    struct Case {
        int16_t item;
        bool marks;
    } cases[] = {{0, false}, {1, true}, {23, true}, {24, false}, {42, false}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.item);
        tlx_recipe_changed = 0;
        // View -1 means the current view, here 0, so the value is read back through view 0.
        EXPECT_EQ(RecipeSetFieldItem(-1, 1, k.item, "value"), 0);
        EXPECT_STREQ(RecipeGetFieldItem(0, 1, k.item), "value");
        EXPECT_EQ(tlx_recipe_changed != 0, k.marks);
    }
    EXPECT_EQ(RecipeSetFieldItem(0, 1, 43, "x"), RCP_INVALID);
    EXPECT_EQ(RecipeSetFieldItem(0, 3, 1, "x"), RCP_INVALID);

    RecipeSetFieldItemHex(0, 1, 10, 0x00FF, 0);
    EXPECT_STREQ(RecipeGetFieldItem(0, 1, 10), "0xFF");
    // The low word comes first, then the high word. A high word of 0 is left out, as in "0xFF"
    // above.
    RecipeSetFieldItemHex(0, 1, 10, 0x5678, 0x8234);
    EXPECT_STREQ(RecipeGetFieldItem(0, 1, 10), "0x82345678");
    EXPECT_EQ((uint32_t)RecipeGetFieldLong(0, 1, 10), 0x82345678u);

    ASSERT_EQ(RecipeDeleteField(0), 0);
    EXPECT_EQ(RecipeFieldCount(), 2);
    // The former entry 1 moves down to 0 with its texts.
    EXPECT_STREQ(RecipeGetFieldItem(0, 0, 1), "value");
    RecipeDeleteField(0);
    RecipeDeleteField(0);
    EXPECT_EQ(RecipeFieldCount(), 0);
    EXPECT_EQ(RecipeDeleteField(0), RCP_INVALID);
}

TEST_F(RecipeStoreTest, FieldClipboardCopiesWholeEntriesAndAttributes) {
    RecipeAddField(0, 1);
    RecipeAddField(1, 2);
    for (int16_t item = 1; item <= 23; item++)
        RecipeSetFieldItem(0, 0, item, ("v" + std::to_string(item)).c_str());
    EXPECT_EQ(RecipeClipboardFull(), 0);
    ASSERT_EQ(RecipeCopyField(0), 0);
    EXPECT_EQ(RecipeClipboardFull(), 1);

    RecipeSelectField(1);
    RecipeSetFieldItem(0, 1, 1, "own name");
    ASSERT_EQ(RecipePasteAttributes(), 0);
    for (int16_t item = 1; item <= 23; item++) {
        // Pasting attributes takes only items 3 to 9 and 14 to 22; the name in item 1 and the
        // other items of the target stay as they were.
        bool copied = (item >= 3 && item <= 9) || (item >= 14 && item <= 22);
        SCOPED_TRACE(item);
        if (copied)
            EXPECT_EQ(RecipeGetFieldItem(0, 1, item), "v" + std::to_string(item));
        else if (item == 1)
            EXPECT_STREQ(RecipeGetFieldItem(0, 1, item), "own name");
        else
            EXPECT_STREQ(RecipeGetFieldItem(0, 1, item), "");
    }

    // This inserts the whole copied entry, with its field reference 1 and item 23, which pasting
    // attributes had left out.
    ASSERT_EQ(RecipePasteField(1), 0);
    EXPECT_EQ(RecipeFieldCount(), 3);
    EXPECT_STREQ(RecipeGetFieldItem(0, 1, 23), "v23");
    EXPECT_EQ(RecipeFieldEntry(0, 1)[FE_FIELD_REF], 1);
    RecipeClearClipboard();
    EXPECT_EQ(RecipePasteField(0), RCP_INVALID);
}

TEST_F(RecipeStoreTest, DefaultItemsAndControlCount) {
    RECIPEHOOKS hooks{};
    hooks.field_type = [](int16_t, int16_t ref) -> uint16_t { return (uint16_t)ref; };
    hooks.default_format = [](int16_t base, int16_t currency, char *out, size_t size) -> int16_t {
        if (base == 3)
            return 0; // no formatter for dates
        snprintf(out, size, "fmt%d/%d", base, currency);
        return 1;
    };
    RecipeSetHooks(&hooks);
    struct Case {
        int16_t type;
        // The low four bits of the type choose the format: 1, 7 and B ask for base 1, 2 and 6 for
        // base 2, with 6 as currency. Type 0 gets none, and 3 stays empty because the hook returns
        // 0.
        const char *format;
    } cases[] = {{0x00, ""},       {0x11, "fmt1/0"}, {0x72, "fmt2/0"}, {0x76, "fmt2/1"},
                 {0x17, "fmt1/0"}, {0x1B, "fmt1/0"}, {0x13, ""}};
    int16_t f = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.type);
        ASSERT_EQ(RecipeAddField(f, k.type), 0);
        ASSERT_EQ(RecipeDefaultFieldItems(-1, f), 0);
        EXPECT_STREQ(RecipeGetFieldItem(-1, f, 2), "1");
        EXPECT_STREQ(RecipeGetFieldItem(-1, f, 22), k.format);
        f++;
    }
    RecipeSetFieldItem(0, 0, 10, "1");
    RecipeSetFieldItem(0, 2, 10, "3");
    RecipeSetFieldItem(0, 3, 10, "4");
    RecipeSetFieldItem(0, 4, 10, "5");
    // Fields 3 and 4 hold 4 and 5 in item 10, both with the bit of value 4. Field 2 holds 3,
    // without it, and so gets 0.
    EXPECT_EQ(RecipeControlCount(0, 3), 2);
    EXPECT_EQ(RecipeControlCount(0, 4), 3);
    EXPECT_EQ(RecipeControlCount(0, 2), 0); // bit 2 not set
}

TEST_F(RecipeStoreTest, ResetEmptiesEverything) {
    // Static, because a lambda stored in a plain function pointer cannot capture a local variable.
    static int model_resets = 0;
    RECIPEHOOKS hooks{};
    hooks.reset_model = [] { model_resets++; };
    RecipeSetHooks(&hooks);
    RecipeSetItem(216, "x");
    RecipeAddField(0, 0);
    RecipeCopyField(0);
    RecipeSelectView(1);
    ASSERT_EQ(RecipeReset(), 0);
    // The hook was set after the reset in SetUp, so only the reset above is counted.
    EXPECT_EQ(model_resets, 1);
    EXPECT_STREQ(RecipeGetItem(216), "");
    EXPECT_EQ(RecipeCurrentView(), 0);
    EXPECT_EQ(RecipeFieldCount(), 0);
    EXPECT_EQ(RecipeClipboardFull(), 0);
}
