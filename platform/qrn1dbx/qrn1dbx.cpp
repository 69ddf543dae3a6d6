// The output-filter dispatch library.
#include "qrn1dbx/qrn1dbx.h"

#include "win/commdlg.h"
#include "win/module.h"
#include "win/user.h"

#include <cstring>
#include <string>

namespace {

// An entry of the filter by name (matched without regard to case).
FARPROC entry(HINSTANCE module, const char *name) {
    // A null module answers like a filter without the entry, so the callers need only one test.
    return module ? GetProcAddress(module, name) : nullptr;
}

// These buffers hold the answers handed to callers; the next call that fills the same buffer
// overwrites the text.
char text[DBX_STRING_SIZE];
char filter[DBX_FILTER_SIZE];
char style_sheet[DBX_PATH_SIZE];

} // namespace

extern "C" {

void *DbxInitFilter(HINSTANCE module, HWND window, const char *target, char append, const char *ini_path) {
    auto init = (FLTINITEXPROC)entry(module, "FltInitEx");
    return init ? init(window, target ? target : "", append, ini_path ? ini_path : "") : nullptr;
}

void DbxCloseFilter(HINSTANCE module, void *context) {
    auto close = (FLTCLOSEEXPROC)entry(module, "FltCloseEx");
    // A refused run has a null context, which is never passed on to the filter.
    if (close && context)
        close(context);
}

int16_t DbxPrint(HINSTANCE module, void *context, HFILE file, const char *path) {
    auto print = (FLTPRINTEXPROC)entry(module, "FltPrintEx");
    return print && context ? print(context, file, path) : 0;
}

int16_t DbxToDtp(HINSTANCE module, HWND window, const char *target, const char *output) {
    auto to_dtp = (FLTTODTPEXPROC)entry(module, "FltToDtpEx");
    // The filter takes the output before the target, the reverse of this function's own order.
    return to_dtp ? to_dtp(window, output, target) : 0;
}

const char *DbxGetString(HINSTANCE module, int16_t n) {
    text[0] = 0;
    // The cast to uint16_t stops sign extension: -1 asks for string 65535, not 0xFFFFFFFF.
    if (module && LoadString(module, (UINT)(uint16_t)n, text, sizeof text) <= 0)
        text[0] = 0;
    return text;
}

const char *DbxGetFileFilter(HINSTANCE module, int16_t first) {
    std::string built;
    // Reads at most 16 pairs: from 48 on, the last would be strings 78 and 79.
    for (int16_t n = first; n < first + 32; n += 2) {
        // Copied into a string at once, because the next DbxGetString call overwrites the shared
        // buffer.
        std::string description = DbxGetString(module, n);
        std::string pattern = DbxGetString(module, (int16_t)(n + 1));
        if (description.empty() || pattern.empty())
            break;
        std::string pair = description + "|" + pattern + "|";
        // A pair that does not fit is left out whole, and one byte always remains for the closing
        // NUL.
        if (built.size() + pair.size() >= sizeof filter)
            break;
        built += pair;
    }
    memcpy(filter, built.c_str(), built.size() + 1);
    return filter;
}

const char *DbxSelectStyleSheet(HINSTANCE module, HWND dialog, const char *start_dir) {
    if (!module)
        return nullptr;
    // The file dialog's filter: the filter's style-sheet pairs (from string
    // 32), their "|" separators made into the dialog's NULs.
    std::string pairs = DbxGetFileFilter(module, DBX_STYLE_SHEET_FILES);
    if (pairs.empty())
        pairs = "*.*|*.*|";
    for (char &c : pairs)
        if (c == '|')
            c = 0;
    // The list must end in two NULs: "a|b|" has become a, NUL, b, NUL, and this adds the second.
    pairs.push_back(0);
    // Kept in a local string, since ofn points into it until the dialog returns.
    std::string title = DbxGetString(module, DBX_STYLE_SHEET_TITLE);
    char chosen[DBX_PATH_SIZE] = {0};
    OPENFILENAME ofn;
    memset(&ofn, 0, sizeof ofn);
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = dialog;
    ofn.lpstrFilter = pairs.data();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = chosen;
    ofn.nMaxFile = sizeof chosen;
    ofn.lpstrInitialDir = start_dir && *start_dir ? start_dir : nullptr;
    ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
    ofn.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!GetOpenFileName(&ofn) || !chosen[0])
        return nullptr;
    // The chosen path sits on the stack, so it moves to the static buffer, of the same size, to
    // outlive the call.
    memcpy(style_sheet, chosen, sizeof style_sheet);
    style_sheet[sizeof style_sheet - 1] = 0;
    return style_sheet;
}

int16_t DbxFillTagList(HINSTANCE module, HWND list, const char *style_file) {
    auto fill = (FLTTAGPALINITEXPROC)entry(module, "FltTagPalInitEx");
    if (!fill || !list || !style_file)
        return 0;
    return fill(list, style_file);
}

} // extern "C"
