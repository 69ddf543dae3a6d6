// Finding and loading output filters and formatters.
#include "tlx/filters.h"

#include "dos/dos.h"
#include "qrn_qfs/qrn_qfs.h"
#include "tlx/messages.h"
#include "tlx/recipe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Filters and formatters are listed by the two scans but live differently. A filter library is
// loaded to be described, freed, and loaded again when FltSelect picks it, so at most one is held;
// formatter libraries stay loaded until the next scan or FmtFreeLibraries. Both lists refer to
// modules by slot number, and tlx_current_filter is an index into tlx_filters, with -1 for none.
FILTERENTRY *tlx_filters = nullptr;
uint16_t tlx_filter_count = 0;
int16_t tlx_current_filter = -1;
FORMATTERENTRY *tlx_formatters = nullptr;
uint16_t tlx_formatter_count = 0;
char tlx_ini_path[FLT_INI_SIZE] = {0};

namespace {

// Host handles and entry points, by slot (slot 0 is "none").
std::vector<HINSTANCE> modules(1, nullptr);
std::vector<FARPROC> entries(1, nullptr);

uint16_t keep_module(HINSTANCE h) {
    // Freed slots are used again, so repeated selecting does not lengthen the table. The search
    // starts at 1 because slot 0 means no module.
    for (size_t i = 1; i < modules.size(); i++) {
        if (!modules[i]) {
            modules[i] = h;
            return (uint16_t)i;
        }
    }
    modules.push_back(h);
    return (uint16_t)(modules.size() - 1);
}

void release_module(uint16_t slot) {
    if (slot && slot < modules.size() && modules[slot]) {
        FreeLibrary(modules[slot]);
        // Clearing the slot makes a second release harmless and opens the slot to keep_module.
        modules[slot] = nullptr;
    }
}

uint32_t keep_entry(FARPROC p) {
    // A function that the library does not export gets slot 0, which callers test before they
    // call. Other slots are appended and last until FmtFreeLibraries cuts the table back.
    if (!p)
        return 0;
    entries.push_back(p);
    return (uint32_t)(entries.size() - 1);
}

bool loaded(HINSTANCE h) {
    // LoadLibrary in 16-bit Windows answers an error code below 32 on failure, so a test for null
    // alone would accept failed loads.
    return (uintptr_t)h >= 32;
}

// Copies at most size - 1 characters of a text a library answered.
void copy_field(char *target, size_t size, const char *text) {
    // The size must be at least 1, since size - 1 would wrap at 0. Longer text is cut, and the
    // terminator is always written.
    size_t n = strnlen(text, size - 1);
    memcpy(target, text, n);
    target[n] = 0;
}

// The program directory, normalised; empty when it is unusable.
std::string program_dir() {
    char dir[DOS_MAXPATH + 16] = {0};
    snprintf(dir, sizeof dir, "%s", RecipeGetItem(225));
    if (!QfsNormalizeDir(dir))
        return "";
    return dir;
}

// Runs found (full path, file name) for each file of the pattern, with the
// system's error boxes off; the current directory is left as it was.
template <typename F> void scan(const char *pattern, F found) {
    std::string dir = program_dir();
    if (dir.empty())
        return;
    // A root such as "C:\" already ends in a backslash and others may not, so one is added just
    // where it is needed.
    std::string base = dir.back() == '\\' ? dir : dir + "\\";
    // The callbacks load libraries, and one that fails would otherwise raise a system box. The old
    // mode is put back after the loop, also when a callback stops it early.
    UINT mode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
    DOSFIND find;
    int r = dos_find_first((base + pattern).c_str(), DOS_ATTR_READONLY | DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE,
                           &find);
    for (; r == 0; r = dos_find_next(&find)) {
        if (!found(base + find.name, find.name))
            break;
    }
    SetErrorMode(mode);
}

} // namespace

extern "C" {

FARPROC FltFindEntry(HINSTANCE module, const char *name) {
    return GetProcAddress(module, name);
}

HINSTANCE FltModule(uint16_t slot) {
    return slot < modules.size() ? modules[slot] : nullptr;
}

FARPROC FmtEntry(uint32_t slot) {
    return slot < entries.size() ? entries[slot] : nullptr;
}

int16_t FltScanFilters(void) {
    // The old list goes first, and the selection with it, so callers must call FltSelect again
    // after a scan.
    FltFreeList();
    bool stopped = false;
    scan("DBX1*.FLT", [&](const std::string &path, const char *name) {
        HINSTANCE h = LoadLibrary(path.c_str());
        if (!loaded(h))
            return true;
        auto info = (FLTGETINFOPROC)FltFindEntry(h, "FltGetInfo");
        if (info) {
            char description[FLT_INI_SIZE], short_name[FLT_INI_SIZE] = {0};
            // This buffer works both ways: FltGetInfo receives the ini path in it and leaves the
            // filter's description there.
            copy_field(description, sizeof description, tlx_ini_path);
            uint32_t flags = 0;
            uint16_t version = 0;
            info(description, short_name, &flags, &version);
            // The result is held apart so that a failed realloc does not lose the list. The scan
            // then stops, and the filters found so far remain and are counted.
            auto *grown = (FILTERENTRY *)realloc(tlx_filters, sizeof(FILTERENTRY) * (tlx_filter_count + 1u));
            if (!grown) {
                FreeLibrary(h);
                TlxMemoryError();
                stopped = true;
                return false;
            }
            tlx_filters = grown;
            FILTERENTRY &e = tlx_filters[tlx_filter_count++];
            memset(&e, 0, sizeof e);
            copy_field(e.file, sizeof e.file, name);
            copy_field(e.description, sizeof e.description, description);
            copy_field(e.short_name, sizeof e.short_name, short_name);
            e.flags = flags;
        }
        FreeLibrary(h);
        return true;
    });
    (void)stopped;
    return (int16_t)tlx_filter_count;
}

int16_t FltSelect(const char *description) {
    int16_t found = -1;
    for (uint16_t i = 0; i < tlx_filter_count && found < 0; i++) {
        if (strcmp(tlx_filters[i].description, description) == 0)
            found = (int16_t)i;
    }
    if (found < 0)
        return FLT_NOT_FOUND;
    // The module is tested too, because a load that failed leaves the filter current with slot 0;
    // selecting it again must then retry.
    if (found == tlx_current_filter && tlx_filters[found].module)
        return 0;
    // Has to come before the index changes, since FltFreeCurrent finds the module to release
    // through tlx_current_filter.
    FltFreeCurrent();
    tlx_current_filter = found;
    std::string dir = program_dir();
    if (dir.empty())
        return FLT_NOT_FOUND;
    std::string path = (dir.back() == '\\' ? dir : dir + "\\") + tlx_filters[found].file;
    HINSTANCE h = LoadLibrary(path.c_str());
    if (!loaded(h))
        return FLT_NOT_FOUND;
    tlx_filters[found].module = keep_module(h);
    auto info = (FLTGETINFOPROC)FltFindEntry(h, "FltGetInfo");
    if (info) {
        char description_out[FLT_INI_SIZE], short_name[FLT_INI_SIZE] = {0};
        copy_field(description_out, sizeof description_out, tlx_ini_path);
        uint32_t flags = 0;
        uint16_t version = 0;
        // The newly loaded library is given the ini path once more; its answers are dropped, as
        // the scan already stored them.
        info(description_out, short_name, &flags, &version);
    }
    return 0;
}

void FltFreeCurrent(void) {
    if (tlx_current_filter >= 0 && tlx_current_filter < (int16_t)tlx_filter_count) {
        release_module(tlx_filters[tlx_current_filter].module);
        tlx_filters[tlx_current_filter].module = 0;
    }
    tlx_current_filter = -1;
}

void FltFreeList(void) {
    // The current module is released through its list entry, so this must precede the free.
    FltFreeCurrent();
    free(tlx_filters);
    tlx_filters = nullptr;
    tlx_filter_count = 0;
}

HINSTANCE FltCurrentModule(void) {
    if (tlx_current_filter < 0 || tlx_current_filter >= (int16_t)tlx_filter_count)
        return nullptr;
    return FltModule(tlx_filters[tlx_current_filter].module);
}

int16_t FmtScanFormatters(void) {
    FmtFreeLibraries();
    scan("DBF1*.FMT", [&](const std::string &path, const char *) {
        HINSTANCE h = LoadLibrary(path.c_str());
        if (!loaded(h))
            return true;
        auto info = (FMTGETINFOPROC)FltFindEntry(h, "FmtGetInfo");
        if (!info) {
            FreeLibrary(h);
            return true;
        }
        auto *grown =
            (FORMATTERENTRY *)realloc(tlx_formatters, sizeof(FORMATTERENTRY) * (tlx_formatter_count + 1u));
        if (!grown) {
            FreeLibrary(h);
            TlxMemoryError();
            return false;
        }
        tlx_formatters = grown;
        FORMATTERENTRY &e = tlx_formatters[tlx_formatter_count++];
        memset(&e, 0, sizeof e);
        char description[FLT_INI_SIZE] = {0}, short_name[FLT_INI_SIZE] = {0};
        uint16_t type = 0, reserved = 0;
        info(description, short_name, &type, &reserved);
        copy_field(e.description, sizeof e.description, description);
        copy_field(e.short_name, sizeof e.short_name, short_name);
        e.type = type;
        // The library stays loaded because the entry points stored next are addresses inside it.
        e.module = keep_module(h);
        e.init = keep_entry(FltFindEntry(h, "FmtInit"));
        e.field_attr = keep_entry(FltFindEntry(h, "FmtFieldAttr"));
        e.default_format = keep_entry(FltFindEntry(h, "FmtGetDefaultFormat"));
        e.format_item = keep_entry(FltFindEntry(h, "FmtFormatItem"));
        e.close = keep_entry(FltFindEntry(h, "FmtClose"));
        if (e.init)
            ((FMTINITPROC)FmtEntry(e.init))(0, 0, tlx_ini_path);
        return true;
    });
    return (int16_t)tlx_formatter_count;
}

void FmtFreeLibraries(void) {
    for (uint16_t i = 0; i < tlx_formatter_count; i++)
        release_module(tlx_formatters[i].module);
    free(tlx_formatters);
    tlx_formatters = nullptr;
    tlx_formatter_count = 0;
    // Drops the addresses along with the libraries they point into and keeps slot 0 as none.
    entries.resize(1);
}

// The first formatter of the type that has a default wins. A null answer still counts and gives an
// empty text with 1; with 0, out is left untouched.
int16_t FmtDefaultFormat(int16_t base_type, int16_t currency, char *out, size_t size) {
    for (uint16_t i = 0; i < tlx_formatter_count; i++) {
        const FORMATTERENTRY &e = tlx_formatters[i];
        if (e.type != (uint16_t)base_type || !e.default_format)
            continue;
        const char *text = ((FMTDEFAULTPROC)FmtEntry(e.default_format))(1, currency);
        copy_field(out, size, text ? text : "");
        return 1;
    }
    return 0;
}

int16_t FmtFind(const char *short_name) {
    for (uint16_t i = 0; i < tlx_formatter_count; i++) {
        if (strcmp(tlx_formatters[i].short_name, short_name) == 0)
            return (int16_t)i;
    }
    return -1;
}

const char *FmtFormat(int16_t formatter, const FMTREQUEST *request) {
    // The -1 of FmtFind may be passed straight in: it gives null, as does a formatter without a
    // format function.
    if (formatter < 0 || formatter >= (int16_t)tlx_formatter_count || !tlx_formatters[formatter].format_item)
        return nullptr;
    return ((FMTFORMATPROC)FmtEntry(tlx_formatters[formatter].format_item))(request);
}

} // extern "C"
