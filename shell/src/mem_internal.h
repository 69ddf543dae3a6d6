// Shared between the far heap and the paged memory manager.
#pragma once

#include "shell/lmmem.h"

// One heap segment of the current heap context: a selector, the byte offset
// at which the heap starts inside it, and its length in paragraphs.
struct HEAPSEGREF {
    uint16_t sel;
    uint16_t base_off;
    uint16_t paras;
};

struct HEAPCTX {
    HEAPSEGREF seg[FAR_MAX_SEGMENTS];
    int count;
    int last;       // segment that served the last allocation
    uint16_t rover; // header paragraph where the last search ended
    int in_page;    // non-zero: the heap is one handle page
    uint16_t page;  // that logical page
};

extern HEAPCTX g_heapctx;

// Called by mem_heap_leave_page for every block that compaction moved inside
// the page: the handle's entry must hold old_para and receives new_para.
void mem_fix_handle_para(MEMHANDLE h, uint16_t old_para, uint16_t new_para);
// The frame that holds a logical page, -1 when none.
int mem_frame_of(uint16_t page);
// Far-heap teardown for mem_shutdown.
void mem_far_reset(void);
// The far-block cache table and node store set-up for mem_pages_init.
int mem_tables_init(void);
void mem_tables_reset(void);
// Frame 0 mapping for node slots (physical page, or the work block).
uint8_t *mem_frame0_map(uint16_t physical);
// Whether expanded memory is in use (what mem_info reports as ems).
int mem_ems_active(void);
