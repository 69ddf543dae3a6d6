// The table builder's preferences: the INI file that WIN.INI points to,
// its directory keys normalised into the recipe's items, and the 3-D
// setting.
#include "rcvapp/rcvapp.h"

#include "bevel/bevel.h"
#include "rcv/host.h"
#include "rcv/recipe.h"
#include "tlxui/tlxui.h"

#include <cstdio>
#include <cstring>
#include <string>

// Finds the INI file, loads its directories and settings into the recipe's items and the shell
// state, and writes single keys back. Reading and writing share rcv_ini_path, so AppIniPath has to
// run first; PrefReadAll calls it itself before its first read. The section is the shell's class
// word and the key names are string resources, so both the instance and the class word must be set
// before a key is touched.
char rcv_ini_path[260];

namespace {

std::string key_name(UINT id) {
    char text[64] = {0};
    LoadString(rcv_shell.instance, id, text, sizeof text);
    return text;
}

// The raw text of a key; false when it is missing or empty.
bool read_key(UINT id, char *buffer, int size) {
    buffer[0] = 0;
    GetPrivateProfileString(rcv_shell.class_word, key_name(id).c_str(), "", buffer, size, rcv_ini_path);
    return buffer[0] != 0;
}

} // namespace

extern "C" {

void AppIniPath(void) {
    char dir[257] = {0};
    GetProfileString("MirvoGraphics4", "MTLXIniDir", "", dir, sizeof dir);
    std::string ini = dir;
    if (!ini.empty() && ini.back() != '\\')
        ini += '\\';
    ini += "MIRVOTLX.INI";
    snprintf(rcv_ini_path, sizeof rcv_ini_path, "%s", ini.c_str());
    snprintf(ui_ini_path, sizeof ui_ini_path, "%s", ini.c_str());
}

// Edits the text in place and returns its new length. Trailing backslashes go only while more than
// three characters remain: "C:/data//" becomes "C:\data" with 7, while the root "C:\" keeps its
// backslash.
int PrefNormalizeDir(char *text) {
    for (char *p = text; *p; p++)
        if (*p == '/')
            *p = '\\';
    size_t n = strlen(text);
    while (n > 3 && text[n - 1] == '\\')
        text[--n] = 0;
    return (int)n;
}

int PrefGetDir(UINT key, char *buffer, int size) {
    char text[144];
    if (size < 2 || !read_key(key, text, sizeof text))
        return 0;
    int n = PrefNormalizeDir(text);
    // A path longer than a root gets one backslash back so that a file name can be appended
    // directly; the returned length does not count it.
    snprintf(buffer, (size_t)size, "%s%s", text, n > 3 ? "\\" : "");
    return n;
}

BOOL PrefPutKey(UINT key, const char *text) {
    return WritePrivateProfileString(rcv_shell.class_word, key_name(key).c_str(), text, rcv_ini_path);
}

int PrefReadAll(void) {
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    AppIniPath();
    RcpClearFields();
    RcpAllocItems();
    RcpClearItems();
    auto done = [&](int answer) {
        SetCursor(old);
        return answer;
    };
    char text[OFS_MAXPATHNAME];
    if (!PrefGetDir(256, text, sizeof text))
        return done(0);
    RcvSetProgramDir(text);
    char filter[15];
    if (!read_key(261, filter, sizeof filter))
        return done(0);
    RcpSetItem(270, filter);
    static const struct {
        UINT key;
        int16_t item;
    } dirs[] = {
        {257, RI_RECIPEDIR}, {258, RI_DICTDIR}, {259, RI_DATADIR}, {260, RI_DOCDIR}, {262, RI_IMPORTDIR}};
    for (const auto &d : dirs) {
        // The first missing directory ends the read with 0, and the items set before it keep their
        // new values.
        if (!PrefGetDir(d.key, text, sizeof text))
            return done(0);
        RcpSetItem(d.item, text);
    }
    if (BevelAvailable()) {
        char three_d[8];
        read_key(264, three_d, sizeof three_d);
        rcv_shell.three_d = (three_d[0] == 'y' || three_d[0] == 'Y') ? 1 : 0;
    }
    if (!rcv_shell.splash && rcv_shell.main)
        AppSetTitle(rcv_shell.main, RcpItem(RI_PATH));
    return done(1);
}

} // extern "C"
