// The file-dialog library over the Windows stand-in's open and save dialogs.
#include "lmwfef/lmwfef.h"
#include "lmwinlib/filecmd.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>

#include "win/windows.h"

extern "C" {
int16_t lmwfef_last_context = -1;
int lmwfef_begun = 0;
}

namespace {

// Where the name part of a DOS path starts.
const char *name_part(const char *path) {
    const char *name = path;
    for (const char *p = path; *p; p++)
        if (*p == '\\' || *p == ':')
            name = p + 1;
    return name;
}

void set(LMWFEFRESULT *r, uint8_t status, uint16_t code) {
    if (!r)
        return;
    r->code = code;
    r->code2 = 0;
    r->status = status;
}

// Copies a text into a field of size bytes; 0 when it does not fit.
int fit(char *field, size_t size, const char *text, size_t n) {
    if (n >= size)
        return 0;
    memcpy(field, text, n);
    field[n] = 0;
    return 1;
}

// The library's own module, loaded once for its strings and kept: freeing
// it would drop the resources of a library the program links.
HINSTANCE own_module(void) {
    static HINSTANCE module = nullptr;
    if (!module || module < HINSTANCE_ERROR)
        module = LoadLibrary(lmwfef_file());
    return module;
}

int load_string(UINT id, char *out, int size) {
    HINSTANCE m = own_module();
    if (m < HINSTANCE_ERROR)
        return 0;
    return LoadString(m, id, out, size);
}

// Asks the program for the 16-bit value at index; 0 when it gave none.
int program_word(STRUCTADDRPROC values, int16_t index, uint16_t *word) {
    *word = 0;
    if (!values)
        return 1;
    LMWFEFRESULT r{};
    void *p = nullptr;
    values(&r, index, &p);
    if (r.status != 0 || !p)
        return 0;
    memcpy(word, p, sizeof *word);
    return 1;
}

// The common step of the chapter and style-sheet commands.
void step(LMWFEFRESULT *result, int16_t mode, void *names, STRUCTADDRPROC values, int16_t index) {
    uint16_t word;
    if (!program_word(values, index, &word)) {
        set(result, LMWFEF_FAILED, LMWFEF_CODE_NO_VALUE);
        return;
    }
    // Saving wants a name to save under.
    if (mode != 0 && names && !static_cast<const char *>(names)[0]) {
        set(result, LMWFEF_FAILED, LMWFEF_CODE_NO_VALUE);
        return;
    }
    set(result, LMWFEF_ACCEPTED, 0);
}

} // namespace

extern "C" {

const char *lmwfef_file(void) {
    static char path[4096];
    if (!path[0]) {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void *>(&lmwfef_begin), &info) && info.dli_fname)
            snprintf(path, sizeof path, "%s", info.dli_fname);
    }
    return path;
}

void lmwfef_begin(LMWFEFRESULT *result, void *names, CBDIALOGPROC callback) {
    lmwfef_begun++;
    if (!names) {
        set(result, LMWFEF_CANCELLED, 0);
        return;
    }
    LMWFEFNAMES *b = static_cast<LMWFEFNAMES *>(names);
    b->dir_mask[sizeof b->dir_mask - 1] = 0;
    b->name[sizeof b->name - 1] = 0;
    b->title[sizeof b->title - 1] = 0;
    int save = b->buffer[0] == 1;
    if (callback) {
        int16_t answer = 1;
        callback(b->dir_mask, b->name, &answer);
        b->dir_mask[sizeof b->dir_mask - 1] = 0;
        b->name[sizeof b->name - 1] = 0;
        if (!answer) {
            set(result, LMWFEF_CLOSED, 0);
            return;
        }
    }
    const char *mask = name_part(b->dir_mask);
    char folder[80];
    fit(folder, sizeof folder, b->dir_mask, (size_t)(mask - b->dir_mask));
    char filter[80];
    size_t m = strlen(mask);
    if (!m || 2 * m + 3 > sizeof filter) {
        set(result, LMWFEF_FAILED, LMWFEF_CODE_TOO_LONG);
        return;
    }
    // "mask\0mask\0\0": one pair, the mask describing itself.
    memcpy(filter, mask, m + 1);
    memcpy(filter + m + 1, mask, m + 1);
    filter[2 * m + 2] = 0;
    char file[260];
    snprintf(file, sizeof file, "%s", b->name);
    char title[64];
    if (!b->title[0] && !load_string(save ? 16 : 18, title, sizeof title))
        title[0] = 0;
    OPENFILENAME ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = GetActiveWindow();
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = folder;
    ofn.lpstrTitle = b->title[0] ? b->title : title[0] ? title : nullptr;
    // Opening a file shows the window library's read-only choice when the
    // program offers it.
    int16_t ticked = 0;
    bool read_only = !save && lmw_read_only_offered(&ticked);
    ofn.Flags = (read_only ? (ticked ? OFN_READONLY : 0) : OFN_HIDEREADONLY) | (save ? 0 : OFN_FILEMUSTEXIST);
    BOOL ok = save ? GetSaveFileName(&ofn) : GetOpenFileName(&ofn);
    if (!ok || !file[0]) {
        set(result, LMWFEF_CLOSED, 0);
        return;
    }
    if (read_only)
        lmw_read_only_chosen((ofn.Flags & OFN_READONLY) ? 1 : 0);
    // The chosen directory keeps the mask; both parts must fit their fields.
    const char *chosen = name_part(file);
    size_t dir_len = (size_t)(chosen - file);
    char dir_mask[80];
    if (dir_len + m >= sizeof dir_mask || strlen(chosen) >= sizeof b->name) {
        set(result, LMWFEF_FAILED, LMWFEF_CODE_TOO_LONG);
        return;
    }
    memcpy(dir_mask, file, dir_len);
    memcpy(dir_mask + dir_len, mask, m + 1);
    memcpy(b->dir_mask, dir_mask, sizeof dir_mask);
    fit(b->name, sizeof b->name, chosen, strlen(chosen));
    set(result, LMWFEF_CANCELLED, 0);
}

void lmwfef_chapter(LMWFEFRESULT *result, HWND, int16_t mode, void *names, STRUCTADDRPROC values) {
    step(result, mode, names, values, 0);
}

void lmwfef_style(LMWFEFRESULT *result, HWND, int16_t mode, void *names, STRUCTADDRPROC values) {
    step(result, mode, names, values, 22);
}

void lmwfef_width_table(LMWFEFRESULT *result, HWND, int16_t, const char *path, STRUCTADDRPROC) {
    set(result, path && path[0] ? LMWFEF_ACCEPTED : LMWFEF_CANCELLED, 0);
}

void lmwfef_end(LMWFEFRESULT *, HWND, STRUCTADDRPROC, int16_t context) {
    lmwfef_last_context = context;
}

void lmwfef_report(LMWFEFRESULT *result, HINSTANCE) {
    if (!result || !result->code)
        return;
    char text[160], title[64];
    if (!load_string(100u + result->code, text, sizeof text))
        snprintf(text, sizeof text, "File error %u.", (unsigned)result->code);
    if (!load_string(19, title, sizeof title))
        title[0] = 0;
    MessageBox(GetActiveWindow(), text, title, MB_OK | MB_ICONEXCLAMATION);
}

} // extern "C"
