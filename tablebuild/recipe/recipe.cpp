// The recipe store: one text block per item, grown or shrunk to fit.
#include "rcv/recipe.h"

#include "rcv/host.h"

#include <cstdlib>
#include <cstring>

// Holds one recipe in a global: a heap string per numbered item, plus a row of such strings per
// field. Setters compare the new text with the old to raise the changed flag, then resize the
// string to fit; getters give "" where no string exists yet. The short field calls work on the
// current field. The highest field index starts at 0, so an empty recipe still has one blank
// field. Texts handed out point into the store and go stale when that item is next set or freed.
CONVRECIPE rcp_recipe = {};

namespace {

void no_memory() {
    DlgErrorBox(nullptr, nullptr, RCV_TEXT_NOMEM, nullptr);
}

// Stores text into *block (allocated or resized to length + 1).
bool store(char **block, const char *text) {
    size_t n = strlen(text);
    // realloc acts as malloc on a null block. Its result waits in p, so a failure leaves the old
    // text in place. The text must not lie inside the same block, which may move before the copy.
    char *p = static_cast<char *>(realloc(*block, n + 1));
    if (p == nullptr) {
        no_memory();
        return false;
    }
    memcpy(p, text, n + 1);
    *block = p;
    return true;
}

bool alloc_empty(char **block) {
    if (*block != nullptr)
        return true;
    *block = static_cast<char *>(calloc(1, 1));
    if (*block == nullptr) {
        no_memory();
        return false;
    }
    return true;
}

// Must run before store, which overwrites the old text. A missing block compares as empty, so
// setting "" on it is no change.
void mark_changed(const char *old, const char *text) {
    CONVRECIPE &r = rcp_recipe;
    if (r.loading || r.changed || r.splash)
        return;
    if (strcmp(old != nullptr ? old : "", text) != 0)
        r.changed = 1;
}

bool item_ok(int16_t item) {
    return item >= RCP_FIRSTITEM && item <= RCP_LASTITEM;
}

bool field_ok(int16_t n) {
    return (n >= 0 && n < RCP_MAXFIELDS) || n == RCP_SCRATCH;
}

// Cuts to size - 1 bytes and terminates: "C:\A.TXT" into 4 bytes gives "C:\". With no room the
// buffer is left alone.
void copy_cut(const char *text, char *buffer, int size) {
    if (buffer == nullptr || size <= 0)
        return;
    size_t n = strnlen(text, size_t(size - 1));
    memcpy(buffer, text, n);
    buffer[n] = 0;
}

int set_field_item(int16_t n, int16_t item, const char *text) {
    if (!field_ok(n) || item < 0 || item >= RCP_FIELDITEMS || text == nullptr)
        return 0;
    char **block = &rcp_recipe.fields[n][item];
    mark_changed(*block, text);
    return store(block, text) ? 1 : 0;
}

} // namespace

int RcpSetItem(int16_t item, const char *text) {
    if (!item_ok(item) || text == nullptr)
        return 0;
    char **block = &rcp_recipe.items[item - RCP_FIRSTITEM];
    mark_changed(*block, text);
    return store(block, text) ? 1 : 0;
}

const char *RcpItem(int16_t item) {
    if (!item_ok(item))
        return "";
    const char *t = rcp_recipe.items[item - RCP_FIRSTITEM];
    return t != nullptr ? t : "";
}

void RcpGetItem(int16_t item, char *buffer, int size) {
    copy_cut(RcpItem(item), buffer, size);
}

int RcpAllocItems(void) {
    for (auto &block : rcp_recipe.items)
        if (!alloc_empty(&block))
            return 0;
    return 1;
}

void RcpClearItems(void) {
    for (int16_t i = 201; i <= RCP_LASTITEM; ++i) {
        // These ten items keep their text through a clear.
        if (i >= 262 && i <= 271)
            continue;
        char **block = &rcp_recipe.items[i - RCP_FIRSTITEM];
        if (*block != nullptr)
            store(block, "");
    }
}

void RcpReset(void) {
    const RCVHOST *h = RcvHost();
    if (h->read_prefs != nullptr) {
        h->read_prefs();
    } else {
        RcpClearFields();
        RcpAllocItems();
        RcpClearItems();
    }
    rcp_recipe.untitled = 1;
    if (h->refresh_buttons != nullptr)
        h->refresh_buttons();
    RcpSetItem(RI_RECIPEKIND, "CONVERT");
    // Comes last, because setting the kind above can raise the flag.
    rcp_recipe.changed = 0;
}

void RcpSelectField(int16_t n) {
    if (n >= 0 && n <= rcp_recipe.last)
        rcp_recipe.current = n;
}

int16_t RcpCurrentField(void) {
    return rcp_recipe.current;
}

int16_t RcpLastFieldIndex(void) {
    return rcp_recipe.last;
}

int RcpAllocField(int16_t n) {
    if (!field_ok(n))
        return 0;
    for (auto &block : rcp_recipe.fields[n])
        if (!alloc_empty(&block))
            return 0;
    return 1;
}

int RcpMakeField(int16_t n) {
    if (n < 0 || n >= RCP_MAXFIELDS)
        return 0;
    if (n > rcp_recipe.last) {
        // Grows by one whatever n is, so fields are added in rising order without gaps: making 0,
        // 1, 2 ends with last at 2.
        rcp_recipe.last = int16_t(rcp_recipe.last + 1);
        if (!RcpAllocField(n))
            return 0;
    }
    rcp_recipe.current = n;
    return 1;
}

int RcpSetFieldItemAt(int16_t n, int16_t item, const char *text) {
    if (!RcpMakeField(n))
        return 0;
    return RcpSetFieldItem(item, text);
}

const char *RcpFieldItemOf(int16_t n, int16_t item) {
    if (!field_ok(n) || item < 0 || item >= RCP_FIELDITEMS)
        return "";
    const char *t = rcp_recipe.fields[n][item];
    return t != nullptr ? t : "";
}

const char *RcpFieldItem(int16_t item) {
    return RcpFieldItemOf(rcp_recipe.current, item);
}

void RcpGetFieldItem(int16_t item, char *buffer, int size) {
    copy_cut(RcpFieldItem(item), buffer, size);
}

int RcpSetFieldItem(int16_t item, const char *text) {
    if (!RcpAllocField(rcp_recipe.current))
        return 0;
    return set_field_item(rcp_recipe.current, item, text);
}

int RcpCopyField(int16_t a, int16_t b) {
    if (!field_ok(a) || !field_ok(b) || !RcpAllocField(b))
        return 0;
    // Starts at item 1, so item 0 of b keeps its own text. The changed flag is not touched.
    for (int16_t i = 1; i < RCP_FIELDITEMS; ++i)
        if (!store(&rcp_recipe.fields[b][i], RcpFieldItemOf(a, i)))
            return 0;
    return 1;
}

int RcpInsertField(int16_t n) {
    CONVRECIPE &r = rcp_recipe;
    if (n < 0 || n > r.last + 1 || r.last + 1 >= RCP_MAXFIELDS)
        return 0;
    if (!RcpAllocField(int16_t(r.last + 1)))
        return 0;
    r.last = int16_t(r.last + 1);
    // Runs from the top down, so a field is read before it is overwritten. Inserting at 0 into A,
    // B, C copies 2 to 3, 1 to 2 and 0 to 1, then blanks 0.
    for (int16_t i = r.last; i > n; --i)
        if (!RcpCopyField(int16_t(i - 1), i))
            return 0;
    if (!RcpAllocField(n))
        return 0;
    for (int16_t i = 0; i < RCP_FIELDITEMS; ++i)
        store(&r.fields[n][i], "");
    r.current = n;
    return 1;
}

void RcpDeleteField(int16_t n) {
    CONVRECIPE &r = rcp_recipe;
    if (n < 0 || n > r.last)
        return;
    RcpCopyField(n, RCP_SCRATCH);
    for (int16_t i = n; i < r.last; ++i)
        RcpCopyField(int16_t(i + 1), i);
    for (int16_t i = 0; i < RCP_FIELDITEMS; ++i)
        if (r.fields[r.last][i] != nullptr)
            store(&r.fields[r.last][i], "");
    // The index stops at 0: deleting the sole field leaves it blank rather than gone.
    if (r.last > 0)
        r.last = int16_t(r.last - 1);
    r.current = n > r.last ? r.last : n;
}

// Leaves the scratch slot, last and current as they are; RcpClearFields resets those too.
void RcpFreeFields(void) {
    for (int n = 0; n < RCP_MAXFIELDS; ++n)
        for (auto &block : rcp_recipe.fields[n]) {
            free(block);
            block = nullptr;
        }
}

void RcpClearFields(void) {
    RcpFreeFields();
    for (auto &block : rcp_recipe.fields[RCP_SCRATCH]) {
        free(block);
        block = nullptr;
    }
    rcp_recipe.last = 0;
    rcp_recipe.current = 0;
    RcpAllocField(0);
}

int RcpHasFields(void) {
    // Field 0 exists even in an empty recipe, so with last at 0 its name decides.
    return rcp_recipe.last >= 1 || RcpFieldItemOf(0, FI_NAME)[0] != 0 ? 1 : 0;
}

int RcpFieldExists(const char *name) {
    if (name == nullptr)
        return 0;
    for (int16_t i = 0; i <= rcp_recipe.last; ++i)
        if (strcmp(RcpFieldItemOf(i, FI_NAME), name) == 0)
            return 1;
    return 0;
}

// Skips leading blanks and stops at the first other non-digit: " 12x" gives 12, while "" and "-5"
// give 0.
int32_t RcpNumber(const char *text) {
    if (text == nullptr)
        return 0;
    while (*text == ' ')
        ++text;
    int64_t v = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        v = v * 10 + (*text - '0');
        // v was at most INT32_MAX before this digit, so the 64-bit product cannot overflow.
        if (v > INT32_MAX)
            return INT32_MAX;
    }
    return int32_t(v);
}

// Blanks the dictionary items 0 to 8 that no field refers to. The items in refs hold the number as
// text, and an empty one reads as 0, so dictionary 0 stays while a field leaves one of them empty.
void RcpPruneDicts(void) {
    static const int16_t refs[] = {14, 15, 16, 17, 18, 32};
    for (int k = 0; k <= 8; ++k) {
        int16_t item = int16_t(RI_DICT0 + k);
        if (RcpItem(item)[0] == 0)
            continue;
        bool used = false;
        for (int16_t f = 0; f <= rcp_recipe.last && !used; ++f)
            for (int16_t ref : refs)
                if (RcpNumber(RcpFieldItemOf(f, ref)) == k) {
                    used = true;
                    break;
                }
        if (!used)
            RcpSetItem(item, "");
    }
}
