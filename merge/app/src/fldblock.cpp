// The block marks of a view's field entries: reading and writing an
// entry's name, flags and summary function, inserting and removing entries
// so that every block keeps its first and last marks, the placeholders of
// empty blocks, and the per-level document-block records.
#include "tlxapp/tlxdoc.h"

#include "tlx/messages.h"
#include "tlx/model.h"
#include "tlx/recipe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {

// Keeps a view's flat list of entries and its block marks in step. Edits read an entry into a
// FLDENTRY, move first and last marks between neighbours and write the items back through the
// Recipe calls. FldLinkAfter and FldRemoveMarked hand marks over on insertion and removal. The
// document-block functions work on a separate array of block_count + 1 records, so a caller that
// adds or removes a level has to change both.
int16_t FldReadEntry(int16_t position, FLDENTRY *entry) {
    *entry = FLDENTRY{};
    if (position < 0 || position >= RecipeFieldCount())
        return RCP_INVALID;
    snprintf(entry->name, sizeof entry->name, "%s", RecipeGetFieldItem(-1, position, 1));
    entry->flags = (uint16_t)RecipeGetFieldLong(-1, position, 10);
    entry->function = (uint16_t)RecipeGetFieldLong(-1, position, 11);
    PACKEDSTR block = RecipeFieldEntry(-1, position);
    entry->field = block ? (int16_t)(block[FE_FIELD_REF] | (block[FE_FIELD_REF + 1] << 8)) : -1;
    return RCP_OK;
}

int16_t FldWriteMarks(int16_t position, const FLDENTRY *entry) {
    int16_t r = RecipeSetFieldItemHex(-1, position, 10, entry->flags, 0);
    if (r == RCP_OK)
        r = RecipeSetFieldItemHex(-1, position, 11, entry->function, 0);
    return r;
}

int16_t FldWriteEntry(int16_t position, const FLDENTRY *entry) {
    int16_t r = RecipeSetFieldItem(-1, position, 1, entry->name);
    return r == RCP_OK ? FldWriteMarks(position, entry) : r;
}

int16_t FldInsertEntry(int16_t position, const FLDENTRY *entry) {
    int16_t r = RecipeInsertField(position, entry->field);
    if (r != RCP_OK)
        return r;
    r = RecipeSetFieldItem(-1, position, 1, entry->name);
    if (r == RCP_OK)
        r = RecipeDefaultFieldItems(-1, position);
    // The marks are written after the default items are filled in. If a step after the insertion
    // fails, the half-built entry is taken out again.
    if (r == RCP_OK)
        r = FldWriteMarks(position, entry);
    if (r != RCP_OK)
        RecipeDeleteField(position);
    return r;
}

int16_t FldLinkAfter(int16_t position, FLDENTRY *existing, FLDENTRY *added) {
    // When the existing entry is alone in its block and carries both marks, it keeps the first
    // mark and the new entry gets the last one.
    added->flags = (uint16_t)(existing->flags & ~(BF_STARTS | BF_CONTROL_OFF));
    existing->flags = (uint16_t)(existing->flags & ~BF_ENDS);
    int16_t r = FldWriteMarks(position, existing);
    return r == RCP_OK ? FldInsertEntry((int16_t)(position + 1), added) : r;
}

int16_t FldRemoveMarked(int16_t position) {
    FLDENTRY e;
    if (FldReadEntry(position, &e) != RCP_OK)
        return RCP_INVALID;
    int16_t r = RecipeDeleteField(position);
    if (r != RCP_OK)
        return r;
    uint16_t starts = e.flags & BF_STARTS, ends = e.flags & BF_ENDS;
    int16_t heir = -1;
    uint16_t marks = 0;
    // The next entry has slid into this position by now, so it inherits a first mark, while a last
    // mark goes back to position - 1. An entry with both marks was alone and has no heir.
    if (starts && !ends) {
        heir = position;
        marks = starts;
    } else if (ends && !starts) {
        heir = (int16_t)(position - 1);
        marks = ends;
    }
    FLDENTRY n;
    if (heir < 0 || FldReadEntry(heir, &n) != RCP_OK)
        return RCP_OK;
    n.flags |= marks;
    return FldWriteMarks(heir, &n);
}

int16_t FldIsPlaceholder(const FLDENTRY *entry) {
    // The function has opposite senses: 0 marks a placeholder in a subtotal or totals block,
    // nonzero marks one elsewhere.
    if (entry->function == 0)
        return (entry->flags & (BF_SUB | BF_TOTAL)) ? 1 : 0;
    return ((entry->flags & (BF_HEAD | BF_MERGED)) || entry->flags == 0) ? 1 : 0;
}

void FldPlaceholder(FLDENTRY *entry, uint16_t flags) {
    *entry = FLDENTRY{};
    snprintf(entry->name, sizeof entry->name, "<none>");
    entry->flags = flags;
    bool summary = flags == PH_SUBTOTAL || flags == PH_TOTALS;
    entry->function = summary ? 0 : 6;
    entry->field = (flags == PH_MERGED || flags == 0) ? 0 : -1;
}

int16_t FldInsertDocBlock(VIEWREC *view, int16_t level) {
    if (!view || level < 0 || level > (int16_t)view->block_count + 1)
        return RCP_INVALID;
    size_t n = (size_t)view->block_count + 1;
    auto *grown = (DOCBLOCK *)realloc(view->blocks, sizeof(DOCBLOCK) * (n + 1));
    if (!grown)
        return TlxMemoryError();
    view->blocks = grown;
    // With block_count 2 and level 1, n is 3: records 1 and 2 move to 2 and 3, and slot 1 is
    // zeroed.
    memmove(&grown[level + 1], &grown[level], sizeof(DOCBLOCK) * (n - (size_t)level));
    grown[level] = DOCBLOCK{};
    view->block_count++;
    return RCP_OK;
}

void FldRemoveDocBlock(VIEWREC *view, int16_t level) {
    // Record 0 can't be removed, so the array keeps at least one record.
    if (!view || level < 1 || level > (int16_t)view->block_count)
        return;
    size_t n = (size_t)view->block_count + 1;
    memmove(&view->blocks[level], &view->blocks[level + 1], sizeof(DOCBLOCK) * (n - 1 - (size_t)level));
    view->block_count--;
    auto *shrunk = (DOCBLOCK *)realloc(view->blocks, sizeof(DOCBLOCK) * (n - 1));
    // If shrinking fails, the old larger array is still valid and stays in use.
    if (shrunk)
        view->blocks = shrunk;
}

} // extern "C"
