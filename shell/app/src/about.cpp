// The About box (memory in use and the memory to take at the next start)
// and the Version box (the program's and its companion libraries' versions).
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <link.h>
#include <string>

#include "app_internal.h"
#include "dos/dos.h"
#include "lmwin/hook.h"
#include "shell/lmmem.h"
#include "win/windows.h"

extern "C" {

namespace {

enum {
    ID_FAR_USED = 103,
    ID_FAR_TOTAL = 106,
    ID_FAR_REQUEST = 120,
    ID_PAGE_USED = 109,
    ID_PAGE_TOTAL = 112,
    ID_PAGE_REQUEST = 114,
    ID_VERSION = 124,
    ID_VER_LIST = 100,
    ID_VER_OK = 102
};

const int kInfFarSegments = 2034, kInfPages = 2036;
const int16_t kHelpContext = 2312;

int16_t g_about_busy; // a command of the About box is being handled

// A number right-aligned in eight character places.
void set_number(HWND dlg, int id, uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%8u", static_cast<unsigned>(value));
    SetDlgItemText(dlg, id, text);
}

uint16_t clamp(uint32_t v, uint32_t lo, uint32_t hi) {
    return static_cast<uint16_t>(v < lo ? lo : v > hi ? hi : v);
}

void about_fill(HWND dlg) {
    // Frame and tag memory: the far-heap segments of 64 KB; in use is what
    // the free paragraphs of all segments leave.
    uint32_t far_bytes = static_cast<uint32_t>(mem_far_segment_count()) * 65536u;
    uint32_t free_bytes = 16u * mem_far_free_paras();
    uint32_t far_used = (far_bytes > free_bytes ? far_bytes - free_bytes : 0) / 1024u;
    set_number(dlg, ID_FAR_USED, far_used);
    set_number(dlg, ID_FAR_TOTAL, far_bytes / 1024u);
    app_log("about: frame and tag memory %u of %u KB in use", static_cast<unsigned>(far_used),
            static_cast<unsigned>(far_bytes / 1024u));
    uint16_t segs = inf_word(kInfFarSegments);
    SetDlgItemInt(dlg, ID_FAR_REQUEST, static_cast<UINT>((segs ? segs : 2) * 64u), FALSE);
    // Paragraph and text memory: the paged memory, 16 KB a page.
    MEMINFO mi{};
    mem_info(&mi);
    set_number(dlg, ID_PAGE_USED, 16u * mi.pages_in_use);
    set_number(dlg, ID_PAGE_TOTAL, 16u * mi.alloc_pages);
    uint16_t pages = inf_word(kInfPages);
    SetDlgItemInt(dlg, ID_PAGE_REQUEST, static_cast<UINT>((pages ? pages : 9) * 16u), FALSE);
}

// The settings for the next start from the Requested fields.
void about_store(HWND dlg) {
    BOOL ok = FALSE;
    UINT far_kb = GetDlgItemInt(dlg, ID_FAR_REQUEST, &ok, FALSE);
    if (ok)
        inf_set_word(kInfFarSegments, clamp((far_kb + 32u) / 64u, 2, 16));
    UINT page_kb = GetDlgItemInt(dlg, ID_PAGE_REQUEST, &ok, FALSE);
    if (ok)
        inf_set_word(kInfPages, clamp((page_kb + 8u) / 16u, 9, 2048));
    app_log("about: far-heap segments %u, pages %u", static_cast<unsigned>(inf_word(kInfFarSegments)),
            static_cast<unsigned>(inf_word(kInfPages)));
}

LRESULT ABOUTBOX(HWND dlg, UINT message, WPARAM word, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        about_fill(dlg);
        return TRUE;
    case WM_COMMAND:
        if (g_about_busy)
            return TRUE;
        g_about_busy = 1;
        switch (LOWORD(word)) {
        case IDOK:
            about_store(dlg);
            EndDialog(dlg, 1);
            break;
        case IDCANCEL:
            EndDialog(dlg, 0);
            break;
        case ID_VERSION:
            version_box(dlg);
            break;
        default:
            break;
        }
        g_about_busy = 0;
        return TRUE;
    default:
        return FALSE;
    }
}

// The file of a library that the program holds already (linked at its
// start or loaded since) under a companion library's name: a file of that
// name, or the suite's build name of it ("LMWINLIB.DLL" is
// libmirvo_lmwinlib.so). "" when none is loaded.
std::string loaded_library_file(const char *name) {
    struct Search {
        std::string exact, built, found;
    } search;
    for (const char *p = name; *p && *p != '.'; p++)
        search.built += (char)((*p >= 'A' && *p <= 'Z') ? *p + 32 : *p);
    search.built = "libmirvo_" + search.built + ".so";
    search.exact = name;
    dl_iterate_phdr(
        [](struct dl_phdr_info *info, size_t, void *data) {
            Search *s = static_cast<Search *>(data);
            const char *path = info->dlpi_name;
            if (!path || !*path)
                return 0;
            const char *base = strrchr(path, '/');
            base = base ? base + 1 : path;
            if (strcasecmp(base, s->exact.c_str()) == 0 || strcmp(base, s->built.c_str()) == 0) {
                char real[PATH_MAX];
                s->found = realpath(path, real) ? real : path;
                return 1;
            }
            return 0;
        },
        &search);
    return search.found;
}

void version_list(HWND dlg) {
    int stop = 88;
    SendDlgItemMessage(dlg, ID_VER_LIST, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
    SendDlgItemMessage(dlg, ID_VER_LIST, LB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>("LMWIN.EXE\t10/29/93 10:14 4.2"));
    for (UINT id = 8500;; id++) {
        char name[32] = "";
        int n = LoadString(app_instance, id, name, sizeof name);
        if (n <= 0 || n > 12)
            break;
        char line[PATH_MAX + 160], path[PATH_MAX];
        // A library the program holds is named with the file it came from;
        // the others are looked for only in the program directory.
        std::string held = loaded_library_file(name);
        if (!held.empty())
            snprintf(path, sizeof path, "%s", held.c_str());
        else
            app_join(path, sizeof path, app_prog_dir, name);
        HINSTANCE lib = LoadLibrary(path);
        if (lib < HINSTANCE_ERROR) {
            char tail[32] = "";
            LoadString(app_instance, 4150, tail, sizeof tail);
            std::snprintf(line, sizeof line, "%s%s", name, tail);
        } else {
            char entry[48], suffix[24] = "";
            LoadString(app_instance, 4151, suffix, sizeof suffix);
            std::snprintf(entry, sizeof entry, "%s%s", name, suffix);
            for (char *p = entry; *p; p++)
                if (*p == '.')
                    *p = '_';
            typedef void (*VERSIONPROC)(char *);
            VERSIONPROC proc = reinterpret_cast<VERSIONPROC>(GetProcAddress(lib, entry));
            char text[256] = "";
            if (proc) {
                proc(text);
                text[sizeof text - 1] = '\0';
            } else {
                char tail[32] = "";
                LoadString(app_instance, 4149, tail, sizeof tail);
                std::snprintf(text, sizeof text, "%s%s", name, tail);
            }
            // Where it was loaded from, as a Linux path.
            char from[PATH_MAX];
            if (!held.empty())
                std::snprintf(from, sizeof from, "%s", held.c_str());
            else if (dos_to_linux(path, 1, from, sizeof from) != DOSERR_NONE)
                std::snprintf(from, sizeof from, "%s", path);
            std::snprintf(line, sizeof line, "%s (%s)", text, from);
            FreeLibrary(lib);
        }
        SendDlgItemMessage(dlg, ID_VER_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
        app_log("version: %s", line);
    }
}

LRESULT VERBOX(HWND dlg, UINT message, WPARAM word, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        version_list(dlg);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(word) == ID_VER_OK || LOWORD(word) == IDCANCEL)
            EndDialog(dlg, 0);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

int16_t about_box(void) {
    help_hook_hold(1);
    int16_t before = help_context_exchange(kHelpContext);
    int answer = DialogBox(app_instance, "ABOUTBOX", app_main_hwnd, ABOUTBOX);
    help_context_exchange(before);
    help_hook_hold(0);
    app_log("about box: %d", answer);
    return static_cast<int16_t>(answer);
}

void version_box(HWND owner) {
    help_hook_hold(1);
    int16_t before = help_context_exchange(kHelpContext);
    DialogBox(app_instance, "VERBOX", owner, VERBOX);
    help_context_exchange(before);
    help_hook_hold(0);
}

} // extern "C"
