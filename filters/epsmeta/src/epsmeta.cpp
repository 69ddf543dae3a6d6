// EPSMETA.WLD, the line-art filter for Encapsulated PostScript: it does not
// convert the PostScript, it reports the picture's bounding box and which
// preview a DOS EPS file carries, and answers the file's length.
#include <cstring>

#include "epsmeta/epsbox.h"
#include "fltkit/kit.h"

namespace {

const FLTQUERY g_answer = flt_make_answer(FLT_KIND_LINEART, 7, "*.EPS", "PostScript");
const char g_version[] = "EPSMETA.WLD\t09/14/92 07:33 4.1";

// What _INIT_LLA hands over for the conversion.
struct EPSSTATE {
    // The pointer is kept after eps_init returns and eps_convert writes through it, so the
    // program's word must stay alive until the conversion is over.
    uint16_t *status; // the program's file-error word
    void *window;
    void *work;
    FLTCB_TBO_FPT table_out;
    FLTCB_TBI_FPT table_in;
    uint16_t flags;
};
// Zero at load, so a conversion without a prior eps_init finds a null status and reports nothing
// through it.
EPSSTATE g_eps;

// ctx points to the handle held in eps_convert. A refused read comes back as 0 bytes, which
// eps_find_box treats as nothing to search.
uint16_t file_read(void *ctx, uint16_t count, uint8_t *buffer) {
    return flt_read(*static_cast<int16_t *>(ctx), count, buffer);
}

// Any nonzero from_end becomes method 2, seeking from the end; zero becomes method 0, from the
// start.
int32_t file_seek(void *ctx, int32_t offset, int from_end) {
    return flt_seek(*static_cast<int16_t *>(ctx), static_cast<int16_t>(from_end ? 2 : 0), offset);
}

// Stores the low byte first whatever the host's byte order: -11 is 0xFFF5 and becomes F5 FF.
void put16(uint8_t *p, int16_t v) {
    uint16_t u = static_cast<uint16_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
}

} // namespace

// The exported name is set on a separate declaration because the compiler does not accept an asm
// label on a function definition.
FLT_EXPORT const FLTQUERY *eps_query(void) __asm__("_LM_QUERRY_DLL");
const FLTQUERY *eps_query(void) {
    return &g_answer;
}

FLT_EXPORT void eps_version(uint8_t *record, char *text) __asm__("EPSMETA_WLD_GETVERSION");
void eps_version(uint8_t *record, char *text) {
    flt_version(g_version, record, text);
}

FLT_EXPORT uint16_t eps_init(uint16_t *status, void *window, void *work, FLTCB_TBO_FPT table_out,
                             FLTCB_TBI_FPT table_in, uint16_t flags) __asm__("_INIT_LLA");
uint16_t eps_init(uint16_t *status, void *window, void *work, FLTCB_TBO_FPT table_out, FLTCB_TBI_FPT table_in,
                  uint16_t flags) {
    g_eps = EPSSTATE{status, window, work, table_out, table_in, flags};
    return flags;
}

FLT_EXPORT uint32_t eps_convert(const char *path, FLTPICREC *picture) __asm__("_CONVERT_LLA");
uint32_t eps_convert(const char *path, FLTPICREC *picture) {
    char own[256] = {0};
    // The buffer starts zeroed and at most 255 characters are copied, so the name stays
    // terminated. A null path leaves an empty name for flt_open.
    if (path)
        strncpy(own, path, sizeof own - 1);
    uint32_t result = 0;
    int16_t handle = flt_open(own, 0);
    if (handle) {
        EPSIO io{&handle, file_read, file_seek};
        EPSBOX box;
        if (eps_find_box(&io, &box) && box.file_length > 0) {
            if (picture && picture->desc) {
                uint8_t *b = picture->desc + FLT_DESC_BOX;
                put16(b, box.llx);
                put16(b + 2, box.lly);
                put16(b + 4, box.urx);
                put16(b + 6, box.ury);
                // A record that already has either preview bit is left alone. When the file
                // carries both previews the metafile wins, as only one bit is set.
                if (!(picture->preview & (FLTPIC_METAFILE | FLTPIC_TIFF)) && box.dos) {
                    if (box.wmf_length)
                        picture->preview |= FLTPIC_METAFILE;
                    else if (box.tiff_length)
                        picture->preview |= FLTPIC_TIFF;
                }
            }
            result = static_cast<uint32_t>(box.file_length);
        }
        flt_close(handle);
    }
    // Written on every path, even after a refused open. A missing file or box shows only in the
    // result of 0, not in this word.
    if (g_eps.status)
        *g_eps.status = flt_kit.write_error;
    return result;
}
