// Fuzz target: frame-tag files of any bytes, read at chapter open and
// merged. Every entry taken has a terminated name of at most 16 characters,
// no two names are equal, column counts stay 1..8, and the stored-cleared
// flags stay cleared.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dos/dos.h"
#include "hdr/ftag.h"
#include "shell/lmutil.h"

#include "fuzz_accept.h"
#include "fuzz_folder.h"

namespace {

std::string folder;

bool setup(void) {
    const char *f = fuzz_folder("frm");
    if (!f)
        return false;
    folder = f;
    FILE *ini = fopen((folder + "/WIN.INI").c_str(), "wb");
    if (!ini)
        return false;
    fprintf(ini, "[Drives]\r\nD=%s\r\n", f);
    fclose(ini);
    setenv("MIRVO_WINDIR", f, 1);
    near_heap_init();
    dos_reset();
    return dos_init() == 0 || true;
}

void check(void) {
    for (uint16_t i = 0; i < g_ftags.count; i++) {
        const FTAGENTRY &e = g_ftags.entries[i];
        if (memchr(e.name, 0, sizeof e.name) == nullptr || strlen(e.name) > FTAG_NAME_MAX)
            abort();
        const FRAMEATTR *a = reinterpret_cast<const FRAMEATTR *>(e.attr);
        const FRAMEATTR *c = reinterpret_cast<const FRAMEATTR *>(e.caption_attr);
        if (a->columns < 1 || a->columns > 8 || c->columns < 1 || c->columns > 8)
            abort();
        if (e.flags & FTAG_STORED_CLEAR)
            abort();
        for (uint16_t k = 0; k < i; k++)
            if (util_stricmp(g_ftags.entries[k].name, e.name) == 0)
                abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool up = setup();
    if (!up)
        abort();
    if (size > 64 * FTAG_ENTRY_BYTES)
        size = 64 * FTAG_ENTRY_BYTES;
    FILE *f = fopen((folder + "/T.FRM").c_str(), "wb");
    if (!f)
        abort();
    fwrite(data, 1, size, f);
    fclose(f);
    if (size >= FTAG_ENTRY_BYTES && size % FTAG_ENTRY_BYTES == 0)
        fuzz_accepted();
    ftag_free_list();
    ftag_read_file("D:\\T.CHP");
    check();
    ftag_merge_file("D:\\T.FRM");
    check();
    ftag_free_list();
    return 0;
}
