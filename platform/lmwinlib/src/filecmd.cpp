// The window library's services around the File menu's dialogs.
#include "lmwinlib/filecmd.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "win/windows.h"

namespace {

// Keeps the texts and choices that the file dialogs pass between their steps in one static record,
// which starts out zeroed. Titles are stored per mode and read back for the mode set last; the
// read-only choice is offered, changed and then taken once. Other functions edit the caller's own
// texts in place. Stored texts are cut to their fields and closed with a zero, and a null text is
// stored as an empty one.
struct FileCmdState {
    char title[2][81];
    char second[2][21];
    int16_t last_mode;
    char filter_type[32];
    int16_t print_to_file;
    char print_file[260];
    int16_t read_only_offered;
    int16_t read_only_ticked;
};
FileCmdState g_fc;

} // namespace

extern "C" {

// Any mode but zero uses the second row. The other row keeps its texts.
void lmw_file_dialog_titles(const char *title, const char *second, int16_t mode) {
    int m = mode ? 1 : 0;
    snprintf(g_fc.title[m], sizeof g_fc.title[m], "%s", title ? title : "");
    snprintf(g_fc.second[m], sizeof g_fc.second[m], "%s", second ? second : "");
    g_fc.last_mode = (int16_t)m;
}

const char *lmw_file_dialog_title(void) {
    return g_fc.title[g_fc.last_mode];
}

// Zero or more offers the choice and sets its first state; a negative value takes the answer and
// withdraws the offer. After 1 and then -1 the result is 1, and a second -1 gives 0.
int16_t lmw_read_only_choice(int16_t value) {
    if (value >= 0) {
        g_fc.read_only_offered = 1;
        g_fc.read_only_ticked = value ? 1 : 0;
        return g_fc.read_only_ticked;
    }
    int16_t ticked = g_fc.read_only_offered ? g_fc.read_only_ticked : 0;
    g_fc.read_only_offered = 0;
    g_fc.read_only_ticked = 0;
    return ticked;
}

int16_t lmw_read_only_offered(int16_t *ticked) {
    if (ticked)
        *ticked = g_fc.read_only_ticked;
    return g_fc.read_only_offered;
}

// Ignored unless the choice is on offer, so a late answer can't leak into the next dialog.
void lmw_read_only_chosen(int16_t ticked) {
    if (g_fc.read_only_offered)
        g_fc.read_only_ticked = ticked ? 1 : 0;
}

int16_t lmw_dialog_texts(HWND main, char *text1, size_t size1, char *text2, size_t size2) {
    if (main)
        UpdateWindow(main);
    if (!text1 || !text2 || !size1 || !size2)
        return 1;
    // "C:\DOCS\A.CHP" as the directory: the name goes to the name text and
    // the directory keeps the mask of the name's extension.
    char *name = text1;
    for (char *p = text1; *p; p++)
        if (*p == '\\' || *p == ':')
            name = p + 1;
    // A name that already holds a wildcard is a mask and stays where it is.
    if (*name && !strchr(name, '*') && !strchr(name, '?')) {
        const char *dot = strrchr(name, '.');
        char moved[80], mask[16];
        snprintf(moved, sizeof moved, "%s", name);
        // A name without a dot gets "*.*" as its mask.
        snprintf(mask, sizeof mask, "*%s", dot ? dot : ".*");
        size_t dir = (size_t)(name - text1);
        // Both texts must fit before either is changed. For "C:\DOCS\A.CHP" the name starts at 8,
        // and the texts become "C:\DOCS\*.CHP" and "A.CHP".
        if (dir + strlen(mask) < size1 && strlen(moved) < size2) {
            memcpy(text1 + dir, mask, strlen(mask) + 1);
            // A name already present is kept, though the directory still gets its mask.
            if (!text2[0])
                memcpy(text2, moved, strlen(moved) + 1);
        }
    }
    return 1;
}

void lmw_normal_name(char *name) {
    if (!name)
        return;
    size_t start = 0, n = strlen(name);
    while (start < n && name[start] == ' ')
        start++;
    while (n > start && name[n - 1] == ' ')
        n--;
    // The source and target overlap, which memmove allows.
    memmove(name, name + start, n - start);
    name[n - start] = 0;
    // Codes from 128 up are left alone, since toupper knows nothing of the program's character
    // set.
    for (char *p = name; *p; p++)
        if ((unsigned char)*p < 128)
            *p = (char)toupper((unsigned char)*p);
}

void lmw_set_filter_type(const char *name) {
    snprintf(g_fc.filter_type, sizeof g_fc.filter_type, "%s", name ? name : "");
}

const char *lmw_filter_type(void) {
    return g_fc.filter_type;
}

// The flag counts only with a name that isn't empty; otherwise the stored name is cleared and the
// getter returns null.
void lmw_print_file(int16_t flag, const char *name) {
    g_fc.print_to_file = flag && name && name[0] ? 1 : 0;
    snprintf(g_fc.print_file, sizeof g_fc.print_file, "%s", g_fc.print_to_file ? name : "");
}

const char *lmw_print_file_name(void) {
    return g_fc.print_to_file ? g_fc.print_file : nullptr;
}

} // extern "C"
