// Fuzz target: a graphics store of any bytes in a frame. Every walk stays
// inside the block and ends; an accepted store stays sound through adding,
// reordering and deleting every object.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "compose/gobj.h"
#include "lmwinlib/vdi_ws.h"
#include "model/page.h"
#include "render/colour.h"
#include "render/draw.h"
#include "render/map.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

#include "fuzz_accept.h"

// Says which property failed before stopping.
#define FAIL()                                                                                               \
    do {                                                                                                     \
        fprintf(stderr, "gobj store fuzz: line %d\n", __LINE__);                                             \
        abort();                                                                                             \
    } while (0)

namespace {

// Setup runs once per process; later inputs reuse the same memory, model and page.
bool g_ready = false;
NEARPTR g_page = 0;

void setup(void) {
    near_heap_init();
    mem_ems_init(-1, 0);
    mem_pages_init();
    mem_far_add_segments(2);
    mru_init();
    model_init();
    g_page = ed_insert_page_rec(0, 0);
    rnd_map_reset();
    clr_table_init();
    g_ready = true;
}

// Gives the number of objects in the frame's store, 0 if there is no store, or a negative value if
// the check refuses it.
int check_frame(NEARPTR f) {
    uint16_t size = 0;
    uint8_t *s = gobj_store(f, &size);
    return s ? gobj_store_check(s, size) : 0;
}

} // namespace

// Loads the input as a frame's store, then lists, hits and draws it even if the check refuses it.
// An accepted store must also keep an exact object count through adding, reordering and deleting;
// a refused one is only deleted.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!g_ready)
        setup();
    // The upper limit keeps the later uint16_t casts of size exact.
    if (size < GOBJ_STORE_HEAD || size > 4096)
        return 0;
    NEARPTR page = g_page;
    NEARPTR f = pool_take_box();
    if (!page || !f)
        FAIL();
    frame_init_empty(f);
    FRAMEREC *r = frame_host(f);
    r->x = 100;
    r->y = 200;
    page_host(page)->page_frame = f;
    cur_page = page;
    // The allocation is given the address of the frame's drawings field, and the store is later
    // reached through that field.
    FARPTR b = mem_far_alloc(near_far((NEARPTR)(f + offsetof(FRAMEREC, drawings))), (uint32_t)size);
    if (!b)
        FAIL();
    memcpy(far_host(b, (uint32_t)size), data, size);
    // Provisional: the real count comes from the check and is written below once the store is
    // accepted.
    frame_attr(f)->object_count = 1;

    int objects = gobj_store_check(far_host(b, (uint32_t)size), (uint32_t)size);
    std::vector<uint16_t> list(GOBJ_WALK_STEPS);
    int n = gobj_list(f, list.data(), (int)list.size());
    if (objects >= 0 && n != objects)
        FAIL();
    // Box texts here name no text and no frame.
    for (int i = 0; i < n; i++)
        if (GOBJ *o = gobj_at(f, list[i]); o && o->kind == GOBJ_BOXTEXT)
            o->text = o->frame = 0;
    // Hits anywhere in the first objects' boxes, and round the page.
    for (int i = 0; i < n && i < 8; i++) {
        MDLRECT box;
        // Probes the centre of the box. The hit result is not compared; the call only has to
        // return.
        if (gobj_box(f, list[i], 0, &box)) {
            NEARPTR hf = f;
            gobj_hit(list[i], (int16_t)(box.x + box.w / 2), (int16_t)(box.y + box.h / 2), &hf, 60);
        }
    }
    gobj_for_each_boxtext(f, nullptr, nullptr);
    // The drawing walk, on the recording workstation, from every box text on.
    lmw_vdi_record_start(0);
    // Offset 0 asks for the first object; a result of 0 means there is none to draw.
    uint16_t at = gobj_store_next(far_host(b, (uint32_t)size), (uint16_t)size, 0);
    for (int k = 0; at && k < 64; k++) {
        uint8_t *s = far_host(frame_host(f)->drawings, (uint32_t)size);
        // A nonzero result is the offset of the object where drawing stopped, and the next pass
        // resumes after it.
        uint16_t box = gobj_draw_list(1, at, s, (uint16_t)size, 100, 200);
        at = box ? gobj_store_next(s, (uint16_t)size, box) : 0;
    }
    lmw_vdi_record_stop();
    if (objects >= 0) {
        fuzz_accepted();
        frame_attr(f)->object_count = (uint16_t)objects;
        uint8_t t[GOBJ_SHAPE_BYTES] = {0, 0, 0, 0, GOBJ_RECT};
        if (gobj_add(f, t, sizeof t) && check_frame(f) != objects + 1)
            FAIL();
        // Listed again, since a successful add changes the count and may change the offsets.
        n = gobj_list(f, list.data(), (int)list.size());
        NEARPTR e = near_block_get(sizeof(SELENTRY));
        if (e && n) {
            *reinterpret_cast<SELENTRY *>(near_host(e, sizeof(SELENTRY))) = SELENTRY{0, 0, list[0], f, 0, -1};
            gobj_reorder(e, 1, nullptr);
            if (check_frame(f) != n)
                FAIL();
            near_block_put(e, sizeof(SELENTRY));
        }
        // Deleting from the front keeps the rest sound until the store goes.
        for (int left = n; left > 0; left--) {
            uint16_t size_now = 0;
            uint8_t *s = gobj_store(f, &size_now);
            if (!s)
                FAIL();
            gobj_delete(f, gobj_store_next(s, size_now, 0));
            // Starting from 3 objects, the checks expect 2 and then 1. The last delete is not
            // counted; it must leave drawings at 0 instead.
            int c = check_frame(f);
            if (left > 1 && c != left - 1)
                FAIL();
        }
        if (frame_host(f)->drawings)
            FAIL();
    } else {
        // Goes from back to front, so a delete does not shift the offsets still to be used.
        for (int i = n; i-- > 0;)
            gobj_delete(f, list[i]);
    }
    // The page outlives this input, so it lets go of the frame before the frame is freed.
    page_host(page)->page_frame = 0;
    frame_free(f);
    return 0;
}
