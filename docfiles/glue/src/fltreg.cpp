// The filter registry: the *.WLD libraries of the program directory, each
// asked once at start-up for its answer block, kept sorted by type name.
#include "docfiles/fltreg.h"

#include <cstdio>
#include <cstring>

#include "dos/dos.h"
#include "win/module.h"

extern "C" {

namespace {

struct REGISTRY {
    FLTREC recs[FLT_MAX_FILTERS];
    bool used[FLT_MAX_FILTERS];
    uint16_t head; // record number of the first filter, 0 none
    int16_t count;
    char program_dir[DOS_MAXPATH];
};
REGISTRY g_reg;

FLTREC *rec_at(uint16_t number) {
    return number >= 1 && number <= FLT_MAX_FILTERS && g_reg.used[number - 1] ? &g_reg.recs[number - 1]
                                                                              : nullptr;
}

uint16_t number_of(const FLTREC *rec) {
    return static_cast<uint16_t>(rec - g_reg.recs + 1);
}

FLTREC *take_record(void) {
    for (int i = 0; i < FLT_MAX_FILTERS; i++)
        if (!g_reg.used[i]) {
            g_reg.used[i] = true;
            memset(&g_reg.recs[i], 0, sizeof g_reg.recs[i]);
            return &g_reg.recs[i];
        }
    return nullptr;
}

// Inserts before the first record whose type name compares greater, so
// that equal names keep the order in which they were found.
void insert_sorted(FLTREC *rec) {
    uint16_t me = number_of(rec);
    uint16_t prev = 0, at = g_reg.head;
    while (FLTREC *r = rec_at(at)) {
        if (strncmp(r->type_name, rec->type_name, sizeof rec->type_name) > 0)
            break;
        prev = at;
        at = r->next;
    }
    rec->next = at;
    rec->previous = prev;
    if (FLTREC *n = rec_at(at))
        n->previous = me;
    if (FLTREC *p = rec_at(prev))
        p->next = me;
    else
        g_reg.head = me;
    g_reg.count++;
}

// An answer is the program's when it carries the protocol mark and, when
// it is long enough to hold one, the maker's text (a text filter's short
// answer ends before it).
bool authentic(const FLTQUERY *q, const char *maker_text) {
    if (memcmp(q->version, FLT_PROTOCOL_MARK, 2) != 0)
        return false;
    if (q->length < FLTQ_MAKER_END)
        return true;
    return maker_text && strnlen(q->signature, sizeof q->signature) < sizeof q->signature &&
           strcmp(q->signature, maker_text) == 0;
}

void copy_field(char *out, size_t size, const char *in) {
    memcpy(out, in, size);
    out[size - 1] = 0;
}

// A file name is joined to the directory with one "\".
bool join(char *out, size_t size, const char *dir, const char *name) {
    size_t n = strlen(dir);
    const char *sep = n && (dir[n - 1] == '\\' || dir[n - 1] == ':') ? "" : "\\";
    int w = snprintf(out, size, "%s%s%s", dir, sep, name);
    return w > 0 && static_cast<size_t>(w) < size;
}

} // namespace

void flt_reset(void) {
    g_reg = REGISTRY{};
}

// flt_query, also giving the length word of the answer (what was copied).
static int16_t query_block(const char *path, uint8_t *answer, uint16_t *length) {
    memset(answer, 0, FLT_ANSWER_BYTES);
    *length = 0;
    HINSTANCE lib = LoadLibrary(path);
    if (lib < HINSTANCE_ERROR)
        return 0;
    auto query = reinterpret_cast<FLT_QUERY_PROC>(GetProcAddress(lib, FLT_ENTRY_QUERY));
    if (query) {
        const FLTQUERY *block = query();
        if (block) {
            size_t n = block->length;
            if (n > FLT_ANSWER_BYTES)
                n = FLT_ANSWER_BYTES;
            memcpy(answer, reinterpret_cast<const uint8_t *>(block) + 2, n);
            *length = static_cast<uint16_t>(n);
        }
    }
    FreeLibrary(lib);
    return 1;
}

int16_t flt_query(const char *path, uint8_t *answer) {
    uint16_t length;
    return query_block(path, answer, &length);
}

const char *flt_program_dir(void) {
    return g_reg.program_dir;
}

int16_t flt_scan(const char *program_dir, const char *maker_text) {
    flt_reset();
    if (program_dir)
        strncpy(g_reg.program_dir, program_dir, sizeof g_reg.program_dir - 1);
    int free_slots[3] = {FLT_MAX_TEXT, FLT_MAX_LINEART, FLT_MAX_IMAGE};
    char pattern[DOS_MAXPATH];
    if (!program_dir || !join(pattern, sizeof pattern, program_dir, "*.WLD"))
        return 0;
    DOSFIND find;
    // The answer with its length word in front, read as the answer block.
    uint8_t block[2 + FLT_ANSWER_BYTES];
    for (int r = dos_find_first(pattern, 0, &find); r == 0 && g_reg.count < FLT_MAX_FILTERS;
         r = dos_find_next(&find)) {
        char path[DOS_MAXPATH];
        if (!join(path, sizeof path, program_dir, find.name))
            continue;
        // A library that cannot be loaded is passed over; the ones after
        // it are still asked.
        uint16_t length;
        if (!query_block(path, block + 2, &length))
            continue;
        memcpy(block, &length, 2);
        const auto *q = reinterpret_cast<const FLTQUERY *>(block);
        if (!authentic(q, maker_text))
            continue;
        if (q->kind > FLT_KIND_IMAGE || free_slots[q->kind] == 0)
            continue;
        FLTREC *rec = take_record();
        if (!rec)
            break;
        rec->kind = q->kind;
        rec->format = q->format;
        copy_field(rec->pattern, sizeof rec->pattern, q->pattern);
        copy_field(rec->type_name, sizeof rec->type_name, q->type_name);
        rec->flags = q->flags;
        copy_field(rec->library, sizeof rec->library, find.name);
        if (rec->flags & FLTQ_DEFAULT_EXT) {
            copy_field(rec->default_ext, sizeof rec->default_ext, q->default_ext);
        } else if (rec->format == 33) {
            rec->flags |= FLTQ_DEFAULT_EXT;
            copy_field(rec->default_ext, sizeof rec->default_ext, ".TBL");
        }
        free_slots[q->kind]--;
        insert_sorted(rec);
    }
    return g_reg.count;
}

const FLTREC *flt_first(void) {
    return rec_at(g_reg.head);
}

const FLTREC *flt_next(const FLTREC *rec) {
    return rec ? rec_at(rec->next) : nullptr;
}

int16_t flt_count(void) {
    return g_reg.count;
}

const FLTREC *flt_find(uint8_t kind, uint8_t format) {
    for (const FLTREC *r = flt_first(); r; r = flt_next(r))
        if (r->kind == kind && r->format == format)
            return r;
    if (format == 0 && (kind == FLT_KIND_LINEART || kind == FLT_KIND_IMAGE)) {
        static FLTREC builtin[2];
        FLTREC &b = builtin[kind - 1];
        memset(&b, 0, sizeof b);
        b.kind = kind;
        return &b;
    }
    return nullptr;
}

int flt_library_path(const FLTREC *rec, const char *program_dir, char *out, size_t size) {
    if (!rec || !rec->library[0] || !program_dir || !out || size == 0)
        return 0;
    return join(out, size, program_dir, rec->library) ? 1 : 0;
}

} // extern "C"
