// The output-filter dispatch library.
#include "qrn1dbx/qrn1dbx.h"

#include "win/module.h"
#include "win/user.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

// An entry by its name, or by its upper-case form.
FARPROC entry(HINSTANCE module, const char *name) {
    if (!module)
        return nullptr;
    FARPROC p = GetProcAddress(module, name);
    if (p)
        return p;
    std::string upper = name;
    for (char &c : upper)
        c = (char)toupper((unsigned char)c);
    return GetProcAddress(module, upper.c_str());
}

char text[DBX_STRING_SIZE];
char filter[DBX_FILTER_SIZE];

} // namespace

extern "C" {

void *DbxInitFilter(HINSTANCE module, HWND window, const char *target, char append, const char *ini_path) {
    auto init = (FLTINITEXPROC)entry(module, "FltInitEx");
    return init ? init(window, target ? target : "", append, ini_path ? ini_path : "") : nullptr;
}

void DbxCloseFilter(HINSTANCE module, void *context) {
    auto close = (FLTCLOSEEXPROC)entry(module, "FltCloseEx");
    if (close && context)
        close(context);
}

int16_t DbxPrint(HINSTANCE module, void *context, HFILE file, const char *path) {
    auto print = (FLTPRINTEXPROC)entry(module, "FltPrintEx");
    return print && context ? print(context, file, path) : 0;
}

int16_t DbxToDtp(HINSTANCE module, HWND window, const char *target, const char *output) {
    auto to_dtp = (FLTTODTPEXPROC)entry(module, "FltToDtpEx");
    return to_dtp ? to_dtp(window, output, target) : 0;
}

const char *DbxGetString(HINSTANCE module, int16_t n) {
    text[0] = 0;
    if (module && LoadString(module, (UINT)(uint16_t)n, text, sizeof text) <= 0)
        text[0] = 0;
    return text;
}

const char *DbxGetFileFilter(HINSTANCE module, int16_t first) {
    std::string built;
    for (int16_t n = first; n < first + 32; n += 2) {
        std::string description = DbxGetString(module, n);
        std::string pattern = DbxGetString(module, (int16_t)(n + 1));
        if (description.empty() || pattern.empty())
            break;
        std::string pair = description + "|" + pattern + "|";
        if (built.size() + pair.size() >= sizeof filter)
            break;
        built += pair;
    }
    memcpy(filter, built.c_str(), built.size() + 1);
    return filter;
}

} // extern "C"
