// Linux paths in their DOS form for the tests. The build's own folders,
// whose names need not fit the DOS 8.3 form, are reached through drives of
// their own (Y: and X:); every other path through Z:, which maps "/".
#pragma once

#include <cstring>
#include <string>

#include "dos/dos.h"

inline std::string dos_path(const std::string &p) {
    static const char *const roots[] = {
#ifdef MIRVO_DIST_DIR
        MIRVO_DIST_DIR,
#endif
#ifdef TLX_TEST_PROGDIR
        TLX_TEST_PROGDIR,
#endif
        nullptr};
    std::string d = "Z:" + p;
    for (int i = 0; roots[i]; i++) {
        size_t n = strlen(roots[i]);
        if (p.compare(0, n, roots[i]) == 0 && (p.size() == n || p[n] == '/')) {
            dos_init();
            dos_map_drive(24 - i, roots[i]);
            d = std::string(1, static_cast<char>('Y' - i)) + ":" + p.substr(n);
            break;
        }
    }
    for (char &c : d) {
        if (c == '/')
            c = '\\';
    }
    return d;
}
