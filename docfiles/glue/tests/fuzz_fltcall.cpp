// Fuzz target: the filter call-backs driven by a filter that hands back
// anything: handles it never got, lengths past its nodes, bytes that are
// no text stream, names without an end. Whatever comes, every linked
// block steps cleanly, and the import and an export of it end.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "docfiles/fltcall.h"
#include "docfiles/fltshim.h"
#include "fuzz_accept.h"
#include "model/model.h"
#include "shell/lmalert.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

namespace {

bool g_ready;

void setup(void) {
    alert_rec_install(0);
    near_heap_init();
    mem_ems_init(-1, 0);
    mem_pages_init();
    mem_far_add_segments(2);
    mru_init();
    model_init();
    tag_list = &tag_lists[TAGLIST_BODY];
    tag_list->deflt = ptag_add_copy(0, "Body Text");
    g_ready = true;
}

struct INPUT {
    const uint8_t *p;
    size_t n;
    uint8_t byte() {
        if (!n)
            return 0;
        n--;
        return *p++;
    }
    uint16_t word() { return static_cast<uint16_t>(byte() | byte() << 8); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!g_ready)
        setup();
    INPUT in{data, size};
    uint16_t ctx[3] = {0, 0, 0};
    MEMHANDLE head = flt_cb_lt_alloc();
    flt_cb_ld_init(ctx);
    MEMHANDLE nodes[4] = {0, 0, 0, 0};
    MEMHANDLE prev = head;
    for (int step = 0; step < 64 && in.n; step++) {
        uint8_t op = in.byte();
        // A handle of the filter's, or any number at all.
        uint16_t h = (op & 0x80) ? in.word() : nodes[op & 3];
        switch ((op >> 2) & 7) {
        case 0:
            nodes[op & 3] = flt_cb_tn_alloc(tag_list->deflt, static_cast<uint16_t>(in.word() % 9000));
            if (nodes[op & 3])
                fuzz_accepted(); // the filter got a node to fill
            break;
        case 1: {
            uint8_t *t = flt_cb_gt_txsgm(h);
            uint16_t k = in.byte();
            if (t)
                for (uint16_t i = 0; i < k && i < mem_h_size(h); i++)
                    t[i] = in.byte();
            break;
        }
        case 2: {
            char name[80];
            for (char &c : name)
                c = static_cast<char>(in.byte() | 1); // no end within the buffer
            flt_cb_ld_comp(h, name);
            break;
        }
        case 3:
            prev = flt_cb_ld_shrin((op & 0x40) ? in.word() : prev, h, in.word());
            break;
        case 4:
            flt_cb_tn_free(h);
            break;
        case 5:
            flt_cb_ld_flag(h, in.word());
            break;
        default:
            break;
        }
    }
    MEMHANDLE first = flt_cb_ld_exit(in.word());
    // Every linked block is one whole paragraph.
    for (MEMHANDLE b = first; b; b = mem_h_next(b)) {
        uint16_t len = mem_h_size(b);
        const uint8_t *t = mem_h_addr(b);
        if (!t || !len || t[len - 1] != TXT_PARA_END)
            abort();
    }
    // And it exports as it came.
    flt_export_begin(first);
    for (MEMHANDLE b = first; b;) {
        if (flt_cb_sv_setup(b)) {
            char line[FLT_TAGLINE_BYTES];
            flt_cb_sv_comp(line);
            flt_cb_sv_txsgm();
        }
        b = flt_cb_sv_next();
    }
    flt_callbacks_reset();
    if (first)
        txt_free_chain(first);
    return 0;
}
