// Fuzz target: a width file as the program uses it. The input is merged
// into the program's own ENVIRON.WID and the result written and read back;
// then it is loaded as the current table, every style's widths and kerning
// are loaded on demand and looked up, and fonts are chosen from it, which
// fills the width cache of scalable sizes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "docfiles/dfhost.h"
#include "docfiles/widtable.h"
#include "dos/dos.h"
#include "fuzz_accept.h"
#include "fuzz_folder.h"
#include "render/fonts.h"

namespace {

std::vector<uint8_t> environ_wid;
std::string dir;

// Entries met in one walk of a loaded table: more than its image could
// hold means its links loop.
const int kMostEntries = 65536 / 2;

int collect(void *ctx, const void *data, uint32_t n) {
    auto *out = static_cast<std::vector<uint8_t> *>(ctx);
    out->insert(out->end(), static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + n);
    return 1;
}

bool set_up() {
    const char *folder = fuzz_folder("widfuzz");
    if (!folder)
        return false;
    dir = std::string(folder) + "/d";
    std::string win = std::string(folder) + "/win";
    std::filesystem::create_directories(dir);
    std::filesystem::create_directories(win);
    setenv("MIRVO_WINDIR", win.c_str(), 1);
    dos_init();
    dos_map_drive(3, dir.c_str());
    df_host_defaults();
    std::ifstream in(MIRVO_DIST_DIR "/ENVIRON.WID", std::ios::binary);
    environ_wid.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !environ_wid.empty();
}

// The input merged into the program's table: what is written reads back.
void merge(const uint8_t *data, size_t size) {
    WIDMEM theirs_mem = {data, static_cast<uint32_t>(size)};
    WIDSRC theirs_src = wid_src_memory(&theirs_mem);
    WIDTAB theirs;
    if (!wid_parse(&theirs_src, &theirs))
        return;
    WIDMEM ours_mem = {environ_wid.data(), static_cast<uint32_t>(environ_wid.size())};
    WIDSRC ours_src = wid_src_memory(&ours_mem);
    WIDTAB ours;
    if (!wid_parse(&ours_src, &ours))
        abort(); // the program's own table
    if (wid_merge(&ours, &theirs)) {
        std::vector<uint8_t> written;
        WIDSINK out = {&written, collect};
        if (wid_write(&ours, &ours_src, &theirs_src, &out)) {
            WIDMEM back_mem = {written.data(), static_cast<uint32_t>(written.size())};
            WIDSRC back_src = wid_src_memory(&back_mem);
            WIDTAB back;
            if (!wid_parse(&back_src, &back))
                abort(); // a merged table that does not read back
            wid_tab_free(&back);
        }
    }
    wid_tab_free(&ours);
    wid_tab_free(&theirs);
}

// Every style of the loaded table: widths, kerning and a few pairs.
void use_loaded() {
    int entries = 0;
    auto count = [&] {
        if (++entries > kMostEntries)
            abort(); // the table's entries loop
    };
    uint16_t face = 0;
    do {
        count();
        uint16_t id = wid_face_id(face);
        for (uint16_t size = wid_first_size(face); size; size = wid_next(size)) {
            count();
            for (uint16_t style = wid_first_style(size); style; style = wid_next(style)) {
                count();
                wid_load_widths(style);
                wid_widths(style);
                uint16_t klen = 0;
                const uint8_t *k = wid_kerning(style, &klen);
                int16_t adjust = 0;
                if (k)
                    for (int a : {65, 84, 86, 32, 223})      // A T V
                        for (int b : {111, 87, 97, 32, 223}) // o W a
                            wid_kern_find(k, klen, a, b, &adjust);
            }
        }
        // Choosing fonts of the face: the usual sizes, half points, and
        // sizes past the largest.
        int slot = rnd_font_slot(id);
        for (int points : {10, 12, 72, 254})
            for (int style : {1, 2, 5, 1 | RND_HALF})
                rnd_set_font(slot, points, style, 1, 0, 0);
        face = wid_next(face);
    } while (face);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = set_up();
    if (!ready)
        abort();
    merge(data, size);
    FILE *f = fopen((dir + "/F.WID").c_str(), "wb");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    wid_free(0);
    memset(rnd_font_table, 0, sizeof rnd_font_table);
    rnd_para = RNDPARA{14, 10, 0, 1, 1000};
    rnd_font_reset();
    strcpy(wid_path, "D:\\F.WID");
    if (wid_load() != 0) {
        fuzz_accepted();
        use_loaded();
    }
    wid_free(0);
    return 0;
}
