// Fuzz targets for the tree loader and the template of a loaded tree. The
// input is the dialog file (LMWIN.MSG) beside a small menu file, or, built
// with FUZZ_MENU_FILE, the menu file (LMWIN.MEN) beside the program's own
// dialog file; the pair is opened, which loads the menu trees, and the
// dialog trees are loaded and translated one by one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bindings/aes.h"
#include "bindings/dos.h"
#include "dialogs/dlgtemplate.h"
#include "dialogs/dlgtree.h"
#include "dos/dos.h"
#include "fuzz_accept.h"
#include "fuzz_folder.h"
#include "gemrc.h"
#include "shell/lmalert.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

namespace {

// Dialog trees loaded from each input: enough for the two dialog slots to
// give way to each other many times over.
const int16_t kTreesLoaded = 64;

#ifndef FUZZ_MENU_FILE
const char *const kSource =
    "file MEN\n"
    "tree 0 M0\n"
    "0 - ibox 0 0 full 1\n"
    "  1 - title 0 0 6 1 text=\" File \"\n"
    "tree 1 M1\n"
    "0 - box 0 0 10 10\n"
    "file MSG\n"
    "tree 0 A\n"
    "0 - box 0 0 30 10\n"
    "  1 - string 1 0 10 1 text=\"Title\"\n"
    "  2 - box 1 2 18 3\n"
    "    3 - button 1 0 5 1 flags=selectable|radio text=\"One\"\n"
    "    4 - button 7 0 5 1 flags=selectable|radio text=\"Two\"\n"
    "  5 - ftext 1 6 15 1 flags=editable tmplt=\"Size:  ___.__\" valid=\"99999\" text=\"1\"\n"
    "  6 - string 1 7 10 1 text=\" \\x17 -|a|-|b\"\n"
    "  7 - image 0 0 2 1 bits=F00F0FF0 wbytes=2 lines=2\n"
    "  8 - button 3 8 6 1 flags=selectable|default|exit text=\"OK\"\n"
    "tree 1 B\n"
    "0 - box 0 0 4 4\n"
    "  1 - boxtext 0 0 4 1 text=\"x\" tmplt=\"\" valid=\"\"\n";
#endif

std::string dir;

void write(const std::string &name, const uint8_t *bytes, size_t size) {
    FILE *f = fopen((dir + "/" + name).c_str(), "wb");
    if (!f)
        abort();
    fwrite(bytes, 1, size, f);
    fclose(f);
}

#ifdef FUZZ_MENU_FILE
std::vector<uint8_t> read_file(const std::string &path) {
    std::vector<uint8_t> bytes;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        abort();
    uint8_t buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;)
        bytes.insert(bytes.end(), buf, buf + n);
    fclose(f);
    return bytes;
}
#endif

void set_up() {
    const char *folder = fuzz_folder("lmfuzz-trees");
    if (!folder)
        abort();
    dir = folder;
    std::string win = dir + "/win";
    mkdir(win.c_str(), 0755);
    setenv("MIRVO_WINDIR", win.c_str(), 1);
    dos_init();
    dos_map_drive(3, dir.c_str());
    static const LMALERTSINK quiet = {[](void *, int b, int, const char *) { return b; },
                                      [](void *, const char *, const char *, unsigned) { return 1; },
                                      nullptr};
    alert_set_sink(&quiet);
    near_heap_init();
    appl_init();
    os_register();
#ifdef FUZZ_MENU_FILE
    // The menu file varies; the dialog file is the program's own.
    std::vector<uint8_t> msg = read_file(MIRVO_DIST_DIR "/LMWIN.MSG");
    write("T.MSG", msg.data(), msg.size());
#else
    // The dialog file varies; the menu file is two small trees.
    GEMRC_OUTPUT out;
    if (gemrc_compile(kSource, "fuzz", &out) != 0)
        abort();
    write("T.MEN", out.men.data(), out.men.size());
#endif
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (dir.empty())
        set_up();
#ifdef FUZZ_MENU_FILE
    write("T.MEN", data, size);
#else
    write("T.MSG", data, size);
#endif
    if (dlg_resources_open("D:\\T.MSG")) {
        fuzz_accepted();
        for (int16_t t = 0; t < g_dlg_rsc.trees && t < kTreesLoaded; t++) {
            OBJECT *tree = nullptr;
            if (dlg_tree_load(0, t, &tree) < 0 || !tree)
                continue;
            dlg_tree = tree;
            DLGBUILDENV env = {};
            env.char_w = 8;
            env.char_h = 16;
            static DLGTPL tpl;
            if (dlg_template_build(tree, dlg_tree_count(), dlg_far, &env, &tpl) >= 0) {
                static uint8_t bytes[DLG_TEMPLATE_BYTES];
                dlg_template_write(&tpl, bytes, sizeof bytes);
            }
        }
    }
    dlg_resources_close();
    return 0;
}
