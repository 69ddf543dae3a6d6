// Text blocks: the lock check of editing and freeing a chain.
#include "model/textblock.h"

#include "shell/lmmsg.h"

int txt_check_locked(MEMHANDLE block) {
    if (block && (mem_h_flags(block) & TB_LOCKED)) {
        alert_msg(1, MSG_TEXT_LOCKED);
        return 1;
    }
    return 0;
}

void txt_free_chain(MEMHANDLE block) {
    // The count stops a chain whose links loop.
    for (unsigned guard = 0; block && guard < 65536u; guard++) {
        MEMHANDLE next = mem_h_next(block);
        if (!(mem_h_flags(block) & TB_KEPT))
            mem_h_free(block);
        block = next;
    }
}
