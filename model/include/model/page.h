// Pages: the 14-byte PAGEREC (near heap) with its 28-byte page data block
// (far heap), the chapter flags, the page-size table and the page list.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/frame.h"
#include "shell/lmfar.h"

#pragma pack(push, 1)
struct PAGEREC {
    uint16_t next;       // near; 0 at the end
    uint16_t prev;       // near
    uint16_t repeat;     // bit 0 header, 1 footer, 2 footnote frame, 3-8 user repeating frames
    uint16_t page_frame; // near FRAMEREC; pages may share one
    uint16_t frames;     // near head of the page's own frames (the page frame is not among them)
    uint32_t data;       // far PAGEDATA
};

struct PAGEDATA {
    uint16_t start_offset; // 0
    uint16_t end_offset;   // 2
    uint16_t start_block;  // 4
    uint16_t end_block;    // 6
    uint16_t frame_count;  // 8
    uint16_t restart_base; // 10
    uint16_t page_flags;   // 12: low 7 bits number style, 0x80 restart
    uint16_t foot_start;   // 14
    uint16_t foot_count;   // 16
    uint16_t carry_block;  // 18
    uint16_t carry_done;   // 20
    uint16_t carry_offset; // 22
    uint16_t foot_height;  // 24
    uint8_t start_para;    // 26
    uint8_t end_para;      // 27
};

struct PAGESIZE {
    int16_t x, y, w, h;
};
#pragma pack(pop)
static_assert(sizeof(PAGEREC) == 14, "PAGEREC is 14 bytes");
static_assert(offsetof(PAGEREC, repeat) == 4 && offsetof(PAGEREC, page_frame) == 6, "PAGEREC layout");
static_assert(offsetof(PAGEREC, frames) == 8 && offsetof(PAGEREC, data) == 10, "PAGEREC layout");
static_assert(sizeof(PAGEDATA) == 28, "PAGEDATA is 28 bytes");
static_assert(offsetof(PAGEDATA, frame_count) == 8 && offsetof(PAGEDATA, page_flags) == 12,
              "PAGEDATA layout");
static_assert(offsetof(PAGEDATA, carry_block) == 18 && offsetof(PAGEDATA, foot_height) == 24,
              "PAGEDATA layout");
static_assert(offsetof(PAGEDATA, start_para) == 26, "PAGEDATA layout");
static_assert(sizeof(PAGESIZE) == 8, "PAGESIZE is 8 bytes");

#define PAGE_REPEAT_ALL 511
#define PAGE_RESTART 0x0080

// Chapter flags.
enum {
    CHF_LANDSCAPE = 0x0001,
    CHF_DOUBLE_SIDED = 0x0002,
    CHF_FIRST_LEFT = 0x0004,
    CHF_SIZE_MASK = 0x00F0,
    CHF_AUTONUMBER = 0x0100,
    CHF_FOOTNOTES = 0x0200,
    CHF_BALANCE = 0x2000
};
#define PAGE_SIZE_COUNT 10

extern uint16_t chapter_flags;
extern int page_landscape; // copy of the orientation used by drawing and printing
extern NEARPTR page_list;
extern NEARPTR cur_page;
extern int16_t cur_page_no;

extern const PAGESIZE page_size_table[PAGE_SIZE_COUNT];
extern const uint8_t page_size_order[PAGE_SIZE_COUNT - 1];

// Sets the chapter flags from a loaded value; refuses (gives 0, flags kept)
// a page-size index of 10..15. 1 when taken.
int chapter_flags_load(uint16_t flags);
int page_size_index(void);
const PAGESIZE *page_size_record(void);
void page_mirror_frame(NEARPTR frame);

PAGEREC *page_host(NEARPTR page);
PAGEDATA *page_data(NEARPTR page);

NEARPTR ed_insert_page_rec(NEARPTR after, NEARPTR like);
NEARPTR ed_delete_page_rec(NEARPTR page);
void page_free_record(NEARPTR page);
// Links the page frame in front of the page's own frames and gives it:
// every walk of a page starts here.
NEARPTR page_first_frame(NEARPTR page);
void page_link_frame(NEARPTR page, NEARPTR frame, NEARPTR after, int attach);
void page_add_frame(NEARPTR page, NEARPTR frame);
NEARPTR frame_new_on_page(NEARPTR page);
NEARPTR page_find_frame_of_file(NEARPTR file_entry, NEARPTR page, NEARPTR from);
NEARPTR page_find_file(NEARPTR pages, NEARPTR file_entry);
void page_remove_frame(NEARPTR page, NEARPTR frame);
void frame_unlink_free(NEARPTR frame);
