// Default formatting of the processing methods: the ready-made layout of a
// field for tab-separated, blank-separated, tagged, table and dictionary
// output.
#include "tlx/model.h"
#include "tlx/outemit.h"
#include "tlx/recipe.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int16_t field_count(int16_t view) {
    FIELDLIST *list = RecipeViewFields(view);
    return list ? (int16_t)list->count : 0;
}

// The entry keeps this number as two bytes, low byte first, just as RecipeAddField stores it. A
// missing entry gives 0, which cannot be told from a stored 0.
int16_t field_ref(int16_t view, int16_t field) {
    PACKEDSTR entry = RecipeFieldEntry(view, field);
    return entry ? (int16_t)(entry[FE_FIELD_REF] | (entry[FE_FIELD_REF + 1] << 8)) : 0;
}

void clear_items(int16_t view, int16_t field, std::initializer_list<int16_t> items) {
    for (int16_t n : items)
        RecipeSetFieldItem(view, field, n, "");
}

} // namespace

extern "C" {

void OutSeparatorFormats(int16_t view, int16_t field, const char *separator) {
    if (view == -1)
        view = RecipeCurrentView();
    // The field that ends the list gets empty texts instead of the separator. With three fields, 0
    // and 1 carry it and 2 does not.
    bool last = field == field_count(view) - 1;
    RecipeSetFieldItem(view, field, 4, last ? "" : separator);
    RecipeSetFieldItem(view, field, 5, last ? "" : separator);
    clear_items(view, field, {3, 6, 7, 8, 9, 21});
}

void OutDefaultFormats(int16_t view, int16_t field) {
    if (view == -1)
        view = RecipeCurrentView();
    VIEWREC *v = ModelView(view);
    if (!v)
        return;
    uint8_t m = v->method;
    RecipeSetFieldItem(view, field, 2, "");
    if (m == METHOD_DICTIONARY) {
        RecipeSetFieldItem(view, field, 22, "");
    } else if (!RecipeGetFieldItem(view, field, 22)[0]) {
        RecipeDefaultFieldItems(view, field);
        // RecipeDefaultFieldItems writes "1" into item 2, so it has to be emptied again:
        // OutApplyDefaultFormats takes a non-empty item 2 as the sign that a field still needs its
        // defaults.
        RecipeSetFieldItem(view, field, 2, "");
    }
    switch (m) {
    case METHOD_TABBED:
        OutSeparatorFormats(view, field, "{TAB}");
        break;
    case METHOD_SPACED:
        OutSeparatorFormats(view, field, "{EM}");
        break;
    case METHOD_TAGGED:
    case METHOD_TABLE: {
        clear_items(view, field, {2, 3, 4, 5, 6, 7, 8, 9, 21});
        if (v->naming && m != METHOD_TABLE) {
            char tag[24];
            snprintf(tag, sizeof tag, "FIELD_%d", field_ref(view, field) + 1);
            RecipeSetFieldItem(view, field, 7, tag);
            break;
        }
        // The name is copied because item 1 lives inside the entry's block, which the writes below
        // may move. A leading dot is dropped, otherwise everything up to the first colon or dot:
        // "A:B.C" becomes "B.C".
        std::string name = RecipeGetFieldItem(view, field, 1);
        if (!name.empty() && name[0] == '.') {
            name = name.substr(1);
        } else {
            size_t at = name.find_first_of(":.");
            if (at != std::string::npos)
                name = name.substr(at + 1);
        }
        RecipeSetFieldItem(view, field, 7, name.c_str());
        if (m == METHOD_TABLE)
            RecipeSetFieldItem(view, field, 8, name.c_str());
        break;
    }
    case METHOD_DICTIONARY:
        for (int16_t n = 2; n <= 23; n++)
            RecipeSetFieldItem(view, field, n, "");
        break;
    default:
        break;
    }
}

void OutApplyDefaultFormats(int16_t view) {
    if (view == -1)
        view = RecipeCurrentView();
    VIEWREC *v = ModelView(view);
    if (!v)
        return;
    int16_t count = field_count(view);
    bool blocks = v->method == METHOD_TAGGED && v->block_count > 0;
    int16_t first = -1;
    // Formatting starts at the first block start in a tagged view with blocks, otherwise at the
    // first field whose item 10 is zero. If there is none, the view is left as it is.
    for (int16_t f = 0; f < count && first < 0; f++) {
        int32_t flags = RecipeGetFieldLong(view, f, 10);
        if (blocks ? (flags & FF_BLOCK_START) != 0 : flags == 0)
            first = f;
    }
    if (first < 0)
        return;
    if (v->method == METHOD_DICTIONARY) {
        int16_t saved = RecipeCurrentView();
        // RecipeDeleteField works on the current view only, so this view is selected for the
        // deletions and the former one is put back afterwards.
        RecipeSelectView(view);
        if (first != 0) {
            while (first + 1 < field_count(view) && RecipeGetFieldLong(view, (int16_t)(first + 1), 10) != 0) {
                RecipeDeleteField(0);
                // Deleting entry 0 moves the others down by one, so the index drops with it; it
                // reaches -1 when the field it named was itself deleted.
                first--;
                if (first < 0)
                    break;
            }
        }
        while (field_count(view) > 2)
            RecipeDeleteField((int16_t)(field_count(view) - 1));
        RecipeSelectView(saved);
        first = 0;
    }
    for (int16_t f = first; f < field_count(view); f++) {
        if (RecipeGetFieldItem(view, f, 2)[0])
            OutDefaultFormats(view, f);
    }
}

} // extern "C"
