// Loading, calling and unloading the hyphenation libraries of the two
// language slots.
#include "docfiles/hyphglue.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "dos/dos.h"
#include "win/module.h"

extern "C" {

// Keeps up to two libraries loaded, with their word functions and language answers. While one slot
// is loaded, an empty neighbour borrows its function and answer at load time, so words for either
// slot reach a library. Loading moves the current directory to the library's own for the query and
// then back; a loaded slot must be unloaded before it can be loaded again.
HYPHSLOT hyph_slots[2];
char hyph_slot_language[2][HYPH_ANSWER_BYTES];

namespace {

// A library is taken only by a full path: a drive, a colon and a "\".
bool full_path(const char *path) {
    return path && isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
           (path[2] == '\\' || path[2] == '/') && strnlen(path, DOS_MAXPATH) < DOS_MAXPATH;
}

} // namespace

// Saves the current place as drive, colon and rooted directory, then goes to the directory part of
// path. "C:\HY\EN.DLL" leads to "C:\HY". Returns 0 or a DOS error; saved, if given, needs
// DOS_MAXPATH bytes and stays empty when the place cannot be read.
int dll_chdir(const char *path, char *saved) {
    if (saved) {
        saved[0] = 0;
        int drive = dos_get_drive();
        char dir[DOS_MAXPATH];
        if (drive >= 0 && dos_get_cwd(0, dir, sizeof dir) == 0)
            snprintf(saved, DOS_MAXPATH, "%c:\\%.*s", 'A' + drive, DOS_MAXPATH - 4, dir);
    }
    if (!path)
        return DOSERR_PATH_NOT_FOUND;
    char dir[DOS_MAXPATH];
    size_t n = strnlen(path, DOS_MAXPATH - 1);
    memcpy(dir, path, n);
    dir[n] = 0;
    char *cut = strrchr(dir, '\\');
    // A bare file name has no directory to go to, so nothing changes.
    if (!cut)
        return 0;
    if (cut == dir + 2 && dir[1] == ':')
        cut[1] = 0; // the root stays "X:\"
    else
        *cut = 0;
    if (dir[1] == ':') {
        // The drive is changed first; letters become numbers from 0, so "c:" gives 2.
        int r = dos_set_drive(toupper(static_cast<unsigned char>(dir[0])) - 'A');
        if (r)
            return r;
    }
    return dos_chdir(dir);
}

void dll_chdir_back(const char *saved) {
    if (!saved || !saved[0])
        return;
    dos_set_drive(saved[0] - 'A');
    dos_chdir(saved);
}

// Returns the library's own query result, or 0 when nothing was loaded. A given answer buffer must
// hold HYPH_ANSWER_BYTES.
int16_t hyphdll_load(char *answer, int16_t slot, const char *path) {
    if (answer)
        answer[0] = 0;
    if (slot < 0 || slot >= 2 || hyph_slots[slot].module)
        return 0;
    if (!full_path(path))
        return 0;
    HINSTANCE module = LoadLibrary(path);
    if (reinterpret_cast<uintptr_t>(module) <= reinterpret_cast<uintptr_t>(HINSTANCE_ERROR))
        return 0;
    auto qry = reinterpret_cast<HYPH_QRY_PROC>(GetProcAddress(module, HYPH_ENTRY_QRY));
    auto func = reinterpret_cast<HYPH_FUNC_PROC>(GetProcAddress(module, HYPH_ENTRY_FUNC));
    // All three entries must exist before the slot is touched; the terminate entry is only checked
    // here and looked up again on unloading.
    if (!qry || !func || !GetProcAddress(module, HYPH_ENTRY_TERM)) {
        FreeLibrary(module);
        return 0;
    }
    hyph_slots[slot].module = module;
    hyph_slots[slot].func = func;
    HYPHSLOT &other = hyph_slots[1 - slot];
    if (!other.func)
        other.func = func;
    // The library reads its own files relative to its directory; the
    // program's current directory is put back afterwards.
    char saved[DOS_MAXPATH];
    dll_chdir(path, saved);
    char scratch[HYPH_ANSWER_BYTES];
    char *buffer = answer ? answer : scratch;
    buffer[0] = 0;
    int16_t r = qry(buffer);
    // Ends the text before it is copied, however much the library wrote within the buffer.
    buffer[HYPH_ANSWER_BYTES - 1] = 0;
    dll_chdir_back(saved);
    memcpy(hyph_slot_language[slot], buffer, HYPH_ANSWER_BYTES);
    if (!other.module)
        memcpy(hyph_slot_language[1 - slot], buffer, HYPH_ANSWER_BYTES);
    return r;
}

int16_t hyphdll_word(int16_t selector, int16_t code, void *data) {
    // Only the low byte selects: 0x0201 means slot 1, and any low byte other than 1 means slot 0.
    HYPH_FUNC_PROC func = hyph_slots[(selector & 0xFF) == 1 ? 1 : 0].func;
    return func ? func(code, data) : 0;
}

void hyphdll_unload(int16_t slot) {
    if (slot < 0 || slot >= 2)
        return;
    HYPHSLOT &s = hyph_slots[slot];
    if (s.module) {
        auto term = reinterpret_cast<HYPH_TERM_PROC>(GetProcAddress(s.module, HYPH_ENTRY_TERM));
        // The library's terminate entry has to run while its code is still loaded.
        if (term)
            term();
        FreeLibrary(s.module);
    }
    s.module = nullptr;
    s.func = nullptr;
    // The emptied slot takes over the language of the one still loaded; with neither loaded, both
    // texts are cleared.
    if (hyph_slots[1 - slot].module)
        memcpy(hyph_slot_language[slot], hyph_slot_language[1 - slot], HYPH_ANSWER_BYTES);
    else
        memset(hyph_slot_language, 0, sizeof hyph_slot_language);
}

} // extern "C"
