// The recipe item store: packed string blocks, the recipe-level items
// 200-229 and the field entries of each view with their items 0-42.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Result codes of recipe operations.
enum { RCP_OK = 0, RCP_INVALID = 8, RCP_NO_MEMORY = 15 };

// A packed string block: [prefix][total u16][offset count u16]
// [offsets u16 x (slots + 1)][texts]. Offsets count from the first byte
// after the offset table. The block is owned through a pointer variable.
typedef uint8_t *PACKEDSTR;

enum {
    RCP_ITEM_FIRST = 200,
    RCP_ITEM_LAST = 229,
    RCP_ITEM_COUNT = 30,
    RCP_FIELD_ITEMS = 43,
    RCP_FIELD_PREFIX = 166,
    RCP_SCRATCH_SIZE = 16385,
};

// Offsets of the field entry's prefix that the store itself fills.
enum { FE_FIELD_REF = 0, FE_TYPE_WORD = 2 };

// The recipe-changed flag of the shell.
extern int16_t tlx_recipe_changed;

int16_t RecipeInitBlock(PACKEDSTR *block, uint16_t slots, uint16_t prefix);
int16_t RecipeSetSlot(uint16_t slot, const void *text, PACKEDSTR *block, uint16_t prefix, uint16_t count,
                      int16_t mark);
void RecipeFreeBlock(PACKEDSTR *block);
// Readers of a block.
uint16_t RecipeBlockSize(const uint8_t *block, uint16_t prefix);
uint16_t RecipeSlotCount(const uint8_t *block, uint16_t prefix);
const char *RecipeSlotText(const uint8_t *block, uint16_t prefix, uint16_t slot);
uint16_t RecipeSlotLength(const uint8_t *block, uint16_t prefix, uint16_t slot);

// Recipe-level items.
const char *RecipeGetItem(int16_t n);
int32_t RecipeGetItemLong(int16_t n);
char RecipeGetItemChar(int16_t n);
int16_t RecipeSetItem(int16_t n, const char *text);
int16_t RecipeSetItemLong(int16_t n, int32_t value);

// A recipe number text: "0x" hexadecimal, otherwise decimal; reading stops
// at the first character that does not fit; empty gives 0.
int32_t RecipeParseLong(const char *text);

// The field entries of one view.
typedef struct tagFIELDLIST {
    uint16_t count;
    PACKEDSTR *entries;
} FIELDLIST;

// What the store asks of the recipe model and the database access layer.
// Every member may be null: the store then keeps its own field lists, types
// fields 0, finds no names and makes no default format.
typedef struct tagRECIPEHOOKS {
    FIELDLIST *(*view_fields)(int16_t view);
    uint16_t (*field_type)(int16_t view, int16_t ref);
    int16_t (*find_field)(int16_t view, const char *name);
    // Default format text of the first formatter of a base type; answers 0
    // when no formatter handles it.
    int16_t (*default_format)(int16_t base_type, int16_t currency, char *out, size_t size);
    // Closes the tables and frees the views, joins and the shared format
    // record of the model.
    void (*reset_model)(void);
} RECIPEHOOKS;

void RecipeSetHooks(const RECIPEHOOKS *hooks);
// Frees the entries of a field list (for the model when it frees a view).
void RecipeFreeFieldList(FIELDLIST *list);

int16_t RecipeCurrentView(void);
int16_t RecipeCurrentField(void);
void RecipeSelectView(int16_t view);
void RecipeSelectField(int16_t field);
FIELDLIST *RecipeViewFields(int16_t view);

int16_t RecipeAddField(int16_t position, int16_t ref);
int16_t RecipeInsertField(int16_t position, int16_t ref);
int16_t RecipeAddFieldByName(int16_t position, const char *name);
int16_t RecipeDeleteField(int16_t position);
int16_t RecipeFieldCount(void);
PACKEDSTR RecipeFieldEntry(int16_t view, int16_t field);

const char *RecipeGetFieldItem(int16_t view, int16_t field, int16_t item);
int32_t RecipeGetFieldLong(int16_t view, int16_t field, int16_t item);
char RecipeGetFieldChar(int16_t view, int16_t field, int16_t item);
int16_t RecipeSetFieldItem(int16_t view, int16_t field, int16_t item, const char *text);
int16_t RecipeSetFieldItemHex(int16_t view, int16_t field, int16_t item, uint16_t low, uint16_t high);

// The field clipboard.
int16_t RecipeCopyField(int16_t field);
int16_t RecipePasteField(int16_t position);
int16_t RecipePasteAttributes(void);
int16_t RecipeClipboardFull(void);
void RecipeClearClipboard(void);

int16_t RecipeDefaultFieldItems(int16_t view, int16_t field);
int16_t RecipeControlCount(int16_t view, int16_t field);

// Empties the whole recipe; 0, or 15 after the memory message.
int16_t RecipeReset(void);

} // extern "C"
