// Fuzz target for the tree loader and the template of a loaded tree: a
// compiled pair of resource files, changed by the input (pieces of bytes
// written over LMWIN.MSG at offsets the input names), is opened and every
// tree loaded and translated.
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
#include "gemrc.h"
#include "shell/lmalert.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

namespace {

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

std::string dir;
std::vector<uint8_t> msg, men;

void write(const std::string &name, const std::vector<uint8_t> &bytes) {
    FILE *f = fopen((dir + "/" + name).c_str(), "wb");
    if (!f)
        abort();
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

void set_up() {
    char tmpl[] = "/tmp/lmfuzz-XXXXXX";
    dir = mkdtemp(tmpl);
    atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    });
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
    GEMRC_OUTPUT out;
    if (gemrc_compile(kSource, "fuzz", &out) != 0)
        abort();
    msg = out.msg;
    men = out.men;
    write("T.MEN", men);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (dir.empty())
        set_up();
    std::vector<uint8_t> file = msg;
    // Pieces: a 16-bit offset, a length byte, the bytes.
    for (size_t i = 0; i + 3 <= size;) {
        size_t at = (data[i] | data[i + 1] << 8) % (file.size() + 8);
        size_t n = data[i + 2] % 16;
        i += 3;
        for (size_t k = 0; k < n && i < size; k++, i++) {
            if (at + k >= file.size())
                file.resize(at + k + 1, 0);
            file[at + k] = data[i];
        }
    }
    write("T.MSG", file);
    if (dlg_resources_open("D:\\T.MSG")) {
        for (int16_t t = 0; t < g_dlg_rsc.trees && t < 8; t++) {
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
