// Near records of the model that no shell pool serves.
#include "mdl_near.h"

#include "model/frame.h"
#include "model/ptag.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

namespace {

// Near addresses that held a tag node since given back: a reference kept
// somewhere to a removed tag is known for what it is until the address
// holds a tag again.
uint8_t g_freed_tags[65536 / 8];

void mark_freed(NEARPTR node, bool freed) {
    uint8_t bit = (uint8_t)(1u << (node & 7));
    if (freed)
        g_freed_tags[node >> 3] |= bit;
    else
        g_freed_tags[node >> 3] &= (uint8_t)~bit;
}

} // namespace

int ptag_node_freed(NEARPTR node) {
    return node && (g_freed_tags[node >> 3] & (1u << (node & 7))) ? 1 : 0;
}

NEARPTR ptag_resolve(NEARPTR node) {
    if (!ptag_node_freed(node))
        return node;
    NEARPTR deflt = tag_lists[TAGLIST_BODY].deflt;
    return ptag_node_freed(deflt) ? 0 : deflt;
}

NEARPTR mdl_take_tagnode(void) {
    NEARPTR node = near_block_get(sizeof(TAGNODE));
    if (!node) {
        alert_out_of_records(1);
        return 0;
    }
    if (!mem_far_calloc(near_far((NEARPTR)(node + offsetof(TAGNODE, record))), TAGREC_BYTES)) {
        near_block_put(node, sizeof(TAGNODE));
        alert_once(1, ONCE_FAR_MEM, 1198);
        return 0;
    }
    mark_freed(node, false);
    return node;
}

void mdl_give_tagnode(NEARPTR node) {
    if (!tagnode_host(node))
        return;
    // A cached copy must not outlive its node: the near block may come back
    // as another tag.
    NEARPTR cached = mru_record(node);
    uint8_t *c = near_host(cached, MRU_RECORD_BYTES);
    if (c)
        wr16(c + 2, 0);
    TAGNODE *n = tagnode_host(node);
    mem_far_free(n->record);
    n->record = 0;
    near_block_put(node, sizeof(TAGNODE));
    mark_freed(node, true);
}

NEARPTR mdl_take_rect(void) {
    NEARPTR rec = near_block_get(sizeof(RECTREC));
    if (!rec)
        alert_out_of_records(1);
    return rec;
}

void mdl_give_rect(NEARPTR rec) {
    if (rec)
        near_block_put(rec, sizeof(RECTREC));
}
