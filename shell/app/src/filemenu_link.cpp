// The dialogs the File menu opens that other parts of the program own:
// the publication dialog (Manage Publication), Update Tag List and Set Font
// Attributes. Those not linked in yet end at once, leaving the chapter as
// it was.
#include "filemenu.h"

#include <cstdio>

#include "app_internal.h"
#include "docfiles/copyall.h"
#include "docfiles/fcmd.h"
#include "docfiles/pubfile.h"
#include "edit/proppub.h"
#include "render/prtjob.h"

namespace {

// While the publication dialog is up, printing and the generation walks
// run over the publication's chapters.
bool g_multi;

const char *publication_name(void) {
    return g_multi ? prop_pub_name : nullptr;
}

int16_t publication_count(void) {
    return static_cast<int16_t>(g_multi ? pub_count : 0);
}

const char *publication_chapter(int16_t i) {
    return g_multi && i >= 0 && i < pub_count ? pub_list[i] + 1 : "";
}

int choose_file(int open, const char *mask, char *out) {
    return fcmd_name_dialog(open ? 1 : 0, nullptr, mask, out);
}

int16_t run_command(int16_t command) {
    if (command == 5) {
        copy_single = 0;
        snprintf(copy_pub_path, sizeof copy_pub_path, "%s", prop_pub_name);
    }
    return pub_run_command(command);
}

void multi(bool on) {
    g_multi = on;
    prt_host.publication_name = on ? publication_name : nullptr;
    prt_host.publication_count = on ? publication_count : nullptr;
    prt_host.publication_chapter = on ? publication_chapter : nullptr;
}

} // namespace

extern "C" {

int16_t filemenu_pub_dialog(int16_t) {
    prop_pub_host.choose_file = choose_file;
    prop_pub_host.run_command = run_command;
    multi(true);
    int16_t button = prop_publication(app_main_hwnd);
    // The generation walks go over the chapters the dialog left.
    if (button == PUB_MAKE_TOC)
        pub_run_command(2);
    else if (button == PUB_MAKE_INDEX)
        pub_run_command(3);
    if (button == PUB_END) {
        multi(false);
        prop_pub_ask_save(app_main_hwnd);
    }
    return button;
}

int filemenu_update_tags(NEARPTR) {
    return 0;
}

int filemenu_font_attributes(void) {
    return 0;
}

} // extern "C"
