// The recipe item store.
#include "tlx/recipe.h"

#include "tlx/messages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Set to 1 when a marked item really changes or a field is pasted. RecipeReset leaves it as it is.
int16_t tlx_recipe_changed = 0;

namespace {

// Owns the item block, the scratch buffer, the clipboard and its own field lists. Lists supplied
// by the view_fields hook belong to whoever supplies them and are not freed here.
struct RecipeStore {
    PACKEDSTR items = nullptr; // the recipe-level block
    // A view or field of -1 in the calls below stands for these two values. They are stored
    // unchecked; the range is tested when a list or entry is looked up.
    int16_t current_view = 0;
    int16_t current_field = 0;
    uint8_t *scratch = nullptr;    // RCP_SCRATCH_SIZE bytes
    PACKEDSTR clipboard = nullptr; // one copied field entry
    RECIPEHOOKS hooks{};
    std::vector<FIELDLIST> own_lists; // used when the model keeps none
    ~RecipeStore();
};

RecipeStore store;

void free_list(FIELDLIST *list);

RecipeStore::~RecipeStore() {
    for (FIELDLIST &list : own_lists)
        free_list(&list);
    free(items);
    free(scratch);
    free(clipboard);
}

// Numbers in a block are stored low byte first and read byte by byte, so neither alignment nor the
// byte order of the machine matters.
inline uint16_t get16(const uint8_t *p) {
    return (uint16_t)(p[0] | (p[1] << 8));
}
inline void put16(uint8_t *p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

// Byte offset of the first text of a block.
inline size_t text_base(const uint8_t *block, uint16_t prefix) {
    // A block holds the prefix, its total size, the number of offsets, the offsets and then the
    // texts. There is one offset more than slots: with two slots and no prefix the texts start at
    // 4 + 2 * 3 = 10.
    return (size_t)prefix + 4 + 2 * (size_t)get16(block + prefix + 2);
}
// Offsets count from the first text, not from the block. Asking for the slot just past the last
// one is valid and gives the end of the texts.
inline uint16_t slot_offset(const uint8_t *block, uint16_t prefix, uint16_t slot) {
    return get16(block + prefix + 4 + 2 * (size_t)slot);
}

const char empty_text[1] = {0};

int16_t resolve_view(int16_t view) {
    return view == -1 ? store.current_view : view;
}

// Without a view_fields hook the list for a view is made on first request, even by a mere read.
// Growing the vector may move the lists, so a pointer from here must not be kept across a request
// for a higher view.
FIELDLIST *field_list(int16_t view) {
    view = resolve_view(view);
    if (view < 0)
        return nullptr;
    if (store.hooks.view_fields)
        return store.hooks.view_fields(view);
    if ((size_t)view >= store.own_lists.size())
        store.own_lists.resize((size_t)view + 1, FIELDLIST{0, nullptr});
    return &store.own_lists[(size_t)view];
}

// Returns the address of the entry pointer rather than the entry, so that RecipeSetSlot can store
// a new pointer when the block moves. It holds only while the list itself stays unchanged.
PACKEDSTR *entry_var(int16_t view, int16_t field) {
    FIELDLIST *list = field_list(view);
    if (!list)
        return nullptr;
    if (field == -1)
        field = store.current_field;
    if (field < 0 || field >= list->count)
        return nullptr;
    return &list->entries[field];
}

// Frees the entries and their array but not the list itself, which is left empty and ready for
// use.
void free_list(FIELDLIST *list) {
    for (uint16_t i = 0; i < list->count; i++)
        RecipeFreeBlock(&list->entries[i]);
    free(list->entries);
    list->entries = nullptr;
    list->count = 0;
}

PACKEDSTR copy_block(const uint8_t *block, uint16_t prefix) {
    uint16_t size = RecipeBlockSize(block, prefix);
    auto *copy = (uint8_t *)malloc(size);
    if (copy)
        memcpy(copy, block, size);
    return copy;
}

// Inserts an entry pointer at a position of a list (the list grows by one).
int16_t list_insert(FIELDLIST *list, uint16_t position, PACKEDSTR entry) {
    // The result goes into a separate variable so that the list stays whole if memory runs out. On
    // success the list owns the entry; on failure the caller still does and has to free it. The
    // callers check the position.
    auto *grown = (PACKEDSTR *)realloc(list->entries, sizeof(PACKEDSTR) * ((size_t)list->count + 1));
    if (!grown)
        return TlxMemoryError();
    list->entries = grown;
    memmove(&grown[position + 1], &grown[position], sizeof(PACKEDSTR) * (size_t)(list->count - position));
    grown[position] = entry;
    list->count++;
    return RCP_OK;
}

// A 32-bit number of a recipe text.
int32_t parse_long(const char *text) {
    // Reads blanks, an optional sign and then decimal or 0x digits, and stops at the first other
    // character, so "12 pt" gives 12. Null, empty or non-numeric text gives 0.
    if (!text)
        return 0;
    const unsigned char *p = (const unsigned char *)text;
    while (*p == ' ' || *p == '\t')
        p++;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        p++;
    }
    // The value is built unsigned so that large input wraps instead of overflowing a signed
    // number: "0xFFFFFFFF" comes out as -1.
    uint32_t v = 0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        for (;; p++) {
            unsigned d;
            if (*p >= '0' && *p <= '9')
                d = *p - '0';
            else if (*p >= 'a' && *p <= 'f')
                d = *p - 'a' + 10;
            else if (*p >= 'A' && *p <= 'F')
                d = *p - 'A' + 10;
            else
                break;
            v = v * 16 + d;
        }
    } else {
        for (; *p >= '0' && *p <= '9'; p++)
            v = v * 10 + (uint32_t)(*p - '0');
    }
    if (negative)
        v = 0u - v;
    return (int32_t)v;
}

} // namespace

extern "C" {

// The size covers the prefix and the header as well as the texts, so it is the number of bytes to
// copy for a whole block.
uint16_t RecipeBlockSize(const uint8_t *block, uint16_t prefix) {
    return block ? get16(block + prefix) : 0;
}

uint16_t RecipeSlotCount(const uint8_t *block, uint16_t prefix) {
    return block ? (uint16_t)(get16(block + prefix + 2) - 1) : 0;
}

// The pointer leads into the block and is good only until the block is changed or freed. A null
// block or a slot out of range gives the shared empty text, so callers need no null test.
const char *RecipeSlotText(const uint8_t *block, uint16_t prefix, uint16_t slot) {
    if (!block || slot >= RecipeSlotCount(block, prefix))
        return empty_text;
    return (const char *)block + text_base(block, prefix) + slot_offset(block, prefix, slot);
}

// The length includes the closing zero: an empty text counts as 1, while 0 means there is no such
// slot.
uint16_t RecipeSlotLength(const uint8_t *block, uint16_t prefix, uint16_t slot) {
    if (!block || slot >= RecipeSlotCount(block, prefix))
        return 0;
    return (uint16_t)(slot_offset(block, prefix, slot + 1) - slot_offset(block, prefix, slot));
}

void RecipeFreeBlock(PACKEDSTR *block) {
    if (block && *block) {
        free(*block);
        *block = nullptr;
    }
}

// The old block is freed first, so its contents are gone even if the new one cannot be made; the
// variable is then null.
int16_t RecipeInitBlock(PACKEDSTR *block, uint16_t slots, uint16_t prefix) {
    RecipeFreeBlock(block);
    // Each slot takes two bytes of offset and one for its empty text. The 7 covers the size, the
    // number of offsets, the end offset and one spare byte. The sum has to fit the 16-bit size
    // field.
    uint32_t total = 3u * slots + prefix + 7u;
    if (total > 0xFFFF)
        return TlxMemoryError();
    auto *b = (uint8_t *)calloc(total, 1);
    if (!b)
        return TlxMemoryError();
    put16(b + prefix, (uint16_t)total);
    put16(b + prefix + 2, (uint16_t)(slots + 1));
    // Every text starts as a single zero byte, so slot i begins at offset i, and the last offset
    // marks the end.
    for (uint16_t i = 0; i <= slots; i++)
        put16(b + prefix + 4 + 2 * (size_t)i, i);
    *block = b;
    return RCP_OK;
}

// Replaces one text and resizes the block to fit. A count of 0 takes the length from the text,
// closing zero included; a null text stores an empty one. The block may move, so pointers into it
// are void after this call.
int16_t RecipeSetSlot(uint16_t slot, const void *text, PACKEDSTR *blockvar, uint16_t prefix, uint16_t count,
                      int16_t mark) {
    if (!blockvar || !*blockvar)
        return RCP_INVALID;
    uint8_t *block = *blockvar;
    uint16_t slots = RecipeSlotCount(block, prefix);
    if (slot >= slots)
        return RCP_INVALID;
    const uint8_t *src = text ? (const uint8_t *)text : (const uint8_t *)empty_text;
    size_t newlen = count ? count : strlen((const char *)src) + 1;
    size_t base = text_base(block, prefix);
    uint16_t off = slot_offset(block, prefix, slot);
    uint16_t next = slot_offset(block, prefix, slot + 1);
    size_t oldlen = (size_t)(next - off);
    uint16_t total = get16(block + prefix);

    // With an equal length no offset changes and the text is overwritten in place. Storing the
    // same text again leaves the changed flag alone, and memmove is used because the source may
    // overlap the slot.
    if (newlen == oldlen) {
        if (memcmp(block + base + off, src, newlen) == 0)
            return RCP_OK;
        memmove(block + base + off, src, newlen);
        if (mark)
            tlx_recipe_changed = 1;
        return RCP_OK;
    }

    // The total size and the offsets are 16-bit: a block that would grow
    // past them is refused, as when memory runs out.
    long diff = (long)newlen - (long)oldlen;
    long newtotal = (long)total + diff;
    uint16_t end = slot_offset(block, prefix, slots);
    if (newtotal > 0xFFFF || (long)end + diff > 0xFFFF)
        return TlxMemoryError();

    // A text inside the block itself moves when the block changes.
    uint8_t *own = nullptr;
    if (src >= block && src < block + total) {
        // The scratch buffer exists only after RecipeReset and has a fixed size; otherwise a
        // temporary copy is made, which is freed at the end.
        if (newlen <= RCP_SCRATCH_SIZE && store.scratch) {
            memcpy(store.scratch, src, newlen);
            src = store.scratch;
        } else {
            own = (uint8_t *)malloc(newlen);
            if (!own)
                return TlxMemoryError();
            memcpy(own, src, newlen);
            src = own;
        }
    }

    size_t tail = (size_t)total - (base + next); // bytes after the slot's text
    // When growing, the block is enlarged first and the texts behind the slot are moved up before
    // the new text goes in, or it would overwrite them. A failed realloc leaves the old block
    // valid and unchanged.
    if (diff > 0) {
        auto *grown = (uint8_t *)realloc(block, (size_t)newtotal);
        if (!grown) {
            free(own);
            return TlxMemoryError();
        }
        block = grown;
        *blockvar = block;
        memmove(block + base + next + diff, block + base + next, tail);
        memcpy(block + base + off, src, newlen);
    } else {
        // When shrinking, the order is reversed: write, close the gap, then give memory back. If
        // that last step fails, the larger block simply stays in use.
        memcpy(block + base + off, src, newlen);
        memmove(block + base + off + newlen, block + base + next, tail);
        auto *shrunk = (uint8_t *)realloc(block, (size_t)newtotal);
        if (shrunk) {
            block = shrunk;
            *blockvar = block;
        }
    }
    // Only offsets behind the slot move, the end offset included. With "a" and "b" the offsets are
    // 0, 2, 4; setting slot 0 to "abc" adds 2 and gives 0, 4, 6.
    for (uint16_t i = slot + 1; i <= slots; i++) {
        uint8_t *p = block + prefix + 4 + 2 * (size_t)i;
        put16(p, (uint16_t)(get16(p) + diff));
    }
    put16(block + prefix, (uint16_t)newtotal);
    free(own);
    if (mark)
        tlx_recipe_changed = 1;
    return RCP_OK;
}

int32_t RecipeParseLong(const char *text) {
    return parse_long(text);
}

// ---- Recipe-level items ----

const char *RecipeGetItem(int16_t n) {
    if (n < RCP_ITEM_FIRST || n > RCP_ITEM_LAST)
        return empty_text;
    return RecipeSlotText(store.items, 0, (uint16_t)(n - RCP_ITEM_FIRST));
}

int32_t RecipeGetItemLong(int16_t n) {
    return parse_long(RecipeGetItem(n));
}

char RecipeGetItemChar(int16_t n) {
    return RecipeGetItem(n)[0];
}

int16_t RecipeSetItem(int16_t n, const char *text) {
    if (n < RCP_ITEM_FIRST || n > RCP_ITEM_LAST)
        return RCP_INVALID;
    // The block is made on first use, so items can be stored before any RecipeReset.
    if (!store.items && RecipeInitBlock(&store.items, RCP_ITEM_COUNT, 0) != RCP_OK)
        return RCP_NO_MEMORY;
    // Items up to 223 mark the recipe as changed; those above are stored without touching the
    // flag.
    return RecipeSetSlot((uint16_t)(n - RCP_ITEM_FIRST), text, &store.items, 0, 0, n <= 223 ? 1 : 0);
}

int16_t RecipeSetItemLong(int16_t n, int32_t value) {
    // Zero is stored as an empty text, which RecipeGetItemLong reads back as 0.
    char text[16] = "";
    if (value != 0)
        snprintf(text, sizeof text, "%ld", (long)value);
    return RecipeSetItem(n, text);
}

// ---- Field entries ----

void RecipeFreeFieldList(FIELDLIST *list) {
    if (list)
        free_list(list);
}

// The hooks are copied, and null removes them. Changing view_fields also changes where the field
// lists are looked up; fields already held are not carried over.
void RecipeSetHooks(const RECIPEHOOKS *hooks) {
    store.hooks = hooks ? *hooks : RECIPEHOOKS{};
}

int16_t RecipeCurrentView(void) {
    return store.current_view;
}
int16_t RecipeCurrentField(void) {
    return store.current_field;
}
void RecipeSelectView(int16_t view) {
    store.current_view = view;
}
void RecipeSelectField(int16_t field) {
    store.current_field = field;
}
FIELDLIST *RecipeViewFields(int16_t view) {
    return field_list(view);
}

int16_t RecipeAddField(int16_t position, int16_t ref) {
    FIELDLIST *list = field_list(-1);
    // The position must equal the present count, so this can only append; RecipeInsertField
    // handles places further forward.
    if (!list || position != (int16_t)list->count)
        return RCP_INVALID;
    PACKEDSTR entry = nullptr;
    if (RecipeInitBlock(&entry, RCP_FIELD_ITEMS, RCP_FIELD_PREFIX) != RCP_OK)
        return RCP_NO_MEMORY;
    uint16_t type = store.hooks.field_type ? store.hooks.field_type(store.current_view, ref) : 0;
    // The field number and type word go into the prefix, outside the slots, so rewriting item
    // texts does not affect them.
    put16(entry + FE_FIELD_REF, (uint16_t)ref);
    put16(entry + FE_TYPE_WORD, type);
    if (list_insert(list, list->count, entry) != RCP_OK) {
        RecipeFreeBlock(&entry);
        return RCP_NO_MEMORY;
    }
    store.current_field = position;
    return RCP_OK;
}

int16_t RecipeInsertField(int16_t position, int16_t ref) {
    FIELDLIST *list = field_list(-1);
    if (!list || position < 0 || position > (int16_t)list->count)
        return RCP_INVALID;
    // The field is first appended, so a failure leaves the existing order alone, and then moved
    // into place. Inserting D at 1 into A B C gives A B C D and then A D B C.
    int16_t r = RecipeAddField((int16_t)list->count, ref);
    if (r != RCP_OK)
        return r;
    PACKEDSTR entry = list->entries[list->count - 1];
    memmove(&list->entries[position + 1], &list->entries[position],
            sizeof(PACKEDSTR) * (size_t)(list->count - 1 - position));
    list->entries[position] = entry;
    store.current_field = position;
    return RCP_OK;
}

int16_t RecipeAddFieldByName(int16_t position, const char *name) {
    // Without a find_field hook no name can be resolved, and the call is refused as for an unknown
    // name.
    int16_t ref = store.hooks.find_field ? store.hooks.find_field(store.current_view, name) : -1;
    if (ref < 0)
        return RCP_INVALID;
    return RecipeAddField(position, ref);
}

// Works on the current view. The current field number is not adjusted; if it now lies past the
// end, lookups through it find no entry.
int16_t RecipeDeleteField(int16_t position) {
    FIELDLIST *list = field_list(-1);
    if (!list || position < 0 || position >= (int16_t)list->count)
        return RCP_INVALID;
    RecipeFreeBlock(&list->entries[position]);
    memmove(&list->entries[position], &list->entries[position + 1],
            sizeof(PACKEDSTR) * (size_t)(list->count - 1 - position));
    list->count--;
    if (list->count == 0) {
        free(list->entries);
        list->entries = nullptr;
    }
    return RCP_OK;
}

int16_t RecipeFieldCount(void) {
    FIELDLIST *list = field_list(-1);
    return list ? (int16_t)list->count : 0;
}

PACKEDSTR RecipeFieldEntry(int16_t view, int16_t field) {
    PACKEDSTR *var = entry_var(view, field);
    return var ? *var : nullptr;
}

const char *RecipeGetFieldItem(int16_t view, int16_t field, int16_t item) {
    PACKEDSTR *var = entry_var(view, field);
    if (!var || item < 0 || item >= RCP_FIELD_ITEMS)
        return empty_text;
    return RecipeSlotText(*var, RCP_FIELD_PREFIX, (uint16_t)item);
}

int32_t RecipeGetFieldLong(int16_t view, int16_t field, int16_t item) {
    return parse_long(RecipeGetFieldItem(view, field, item));
}

char RecipeGetFieldChar(int16_t view, int16_t field, int16_t item) {
    return RecipeGetFieldItem(view, field, item)[0];
}

// Items 1 to 23 mark the recipe as changed when their text differs; item 0 and those above 23 do
// not.
int16_t RecipeSetFieldItem(int16_t view, int16_t field, int16_t item, const char *text) {
    PACKEDSTR *var = entry_var(view, field);
    if (!var || item < 0 || item >= RCP_FIELD_ITEMS)
        return RCP_INVALID;
    return RecipeSetSlot((uint16_t)item, text, var, RCP_FIELD_PREFIX, 0, (item >= 1 && item <= 23) ? 1 : 0);
}

// Joins two 16-bit halves into one hexadecimal text that RecipeGetFieldLong can read back: high 1
// and low 2 give "0x10002".
int16_t RecipeSetFieldItemHex(int16_t view, int16_t field, int16_t item, uint16_t low, uint16_t high) {
    char text[16];
    if (high == 0)
        snprintf(text, sizeof text, "0x%X", (unsigned)low);
    else
        snprintf(text, sizeof text, "0x%lX", (unsigned long)(((uint32_t)high << 16) | low));
    return RecipeSetFieldItem(view, field, item, text);
}

// ---- Field clipboard ----

int16_t RecipeCopyField(int16_t field) {
    PACKEDSTR *var = entry_var(-1, field);
    if (!var)
        return RCP_INVALID;
    // The copy is made before the old clipboard is freed, so the earlier contents survive when
    // memory runs out.
    PACKEDSTR copy = copy_block(*var, RCP_FIELD_PREFIX);
    if (!copy)
        return TlxMemoryError();
    RecipeFreeBlock(&store.clipboard);
    store.clipboard = copy;
    return RCP_OK;
}

int16_t RecipePasteField(int16_t position) {
    FIELDLIST *list = field_list(-1);
    if (!store.clipboard || !list || position < 0 || position > (int16_t)list->count)
        return RCP_INVALID;
    // A fresh copy goes into the list and the clipboard keeps its own, so the same field can be
    // pasted several times.
    PACKEDSTR copy = copy_block(store.clipboard, RCP_FIELD_PREFIX);
    if (!copy)
        return TlxMemoryError();
    if (list_insert(list, (uint16_t)position, copy) != RCP_OK) {
        RecipeFreeBlock(&copy);
        return RCP_NO_MEMORY;
    }
    store.current_field = position;
    tlx_recipe_changed = 1;
    return RCP_OK;
}

int16_t RecipePasteAttributes(void) {
    if (!store.clipboard)
        return RCP_INVALID;
    // Items 0 to 2, 10 to 13 and 23 are left out, so the current field keeps its own name in item
    // 1 and its flags in item 10. If one item fails, those before it stay changed.
    static const int16_t items[] = {3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22};
    for (int16_t item : items) {
        int16_t r = RecipeSetFieldItem(-1, -1, item,
                                       RecipeSlotText(store.clipboard, RCP_FIELD_PREFIX, (uint16_t)item));
        if (r != RCP_OK)
            return r;
    }
    return RCP_OK;
}

int16_t RecipeClipboardFull(void) {
    return store.clipboard ? 1 : 0;
}

void RecipeClearClipboard(void) {
    RecipeFreeBlock(&store.clipboard);
}

int16_t RecipeDefaultFieldItems(int16_t view, int16_t field) {
    PACKEDSTR *var = entry_var(view, field);
    if (!var)
        return RCP_INVALID;
    int16_t r = RecipeSetFieldItem(view, field, 2, "1");
    if (r != RCP_OK)
        return r;
    // The entry is read again through var because storing item 2 may have moved the block. Only
    // the low four bits of the type word choose the format: 7 to 11 are treated as 1, and 6 as 2
    // with the currency mark.
    int16_t base = (int16_t)(get16(*var + FE_TYPE_WORD) & 0x0F);
    int16_t currency = 0;
    if (base >= 7 && base <= 11)
        base = 1;
    else if (base == 6) {
        base = 2;
        currency = 1;
    }
    if (base == 0 || !store.hooks.default_format)
        return RCP_OK;
    char format[512];
    // Item 22 is written only when the hook reports a format; otherwise it keeps its text and the
    // call still succeeds.
    if (store.hooks.default_format(base, currency, format, sizeof format))
        return RecipeSetFieldItem(view, field, 22, format);
    return RCP_OK;
}

int16_t RecipeControlCount(int16_t view, int16_t field) {
    FIELDLIST *list = field_list(view);
    if (field == -1)
        field = store.current_field;
    if (!list || field < 0 || field >= (int16_t)list->count)
        return 0;
    // Only a field with bit 4 in item 10 has a number; for others the result is 0. It counts the
    // fields with bit 1 up to and including this one: with flags 1, 4, 1, 4, field 3 gives 2.
    if (!(RecipeGetFieldLong(view, field, 10) & 4))
        return 0;
    int16_t n = 0;
    for (int16_t f = 0; f <= field; f++) {
        if (RecipeGetFieldLong(view, f, 10) & 1)
            n++;
    }
    return n;
}

int16_t RecipeReset(void) {
    // The scratch buffer is made once and kept over later resets; the hooks are kept as well.
    if (!store.scratch) {
        store.scratch = (uint8_t *)calloc(RCP_SCRATCH_SIZE, 1);
        if (!store.scratch)
            return TlxMemoryError();
    }
    if (store.hooks.reset_model)
        store.hooks.reset_model();
    if (RecipeInitBlock(&store.items, RCP_ITEM_COUNT, 0) != RCP_OK)
        return RCP_NO_MEMORY;
    for (FIELDLIST &list : store.own_lists)
        free_list(&list);
    // Clearing the vector frees only the list records, so the entries have to be released by the
    // loop above first.
    store.own_lists.clear();
    RecipeClearClipboard();
    store.current_view = 0;
    store.current_field = 0;
    return RCP_OK;
}

} // extern "C"
