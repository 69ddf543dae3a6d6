// The block reader and writer of MultiMate documents: text blocks chained
// into pages through the tables block, moved in whole blocks through the
// host's work buffer.
#include <cstring>

#include "mmfilter/mmfilter.h"

namespace {

const uint8_t END_MARK = 0x1B;

uint32_t offset_of(unsigned block) {
    return static_cast<uint32_t>(block) * MM_BLOCK;
}

// Reads one block; what the file does not hold reads as zeros.
void read_block(const MMFILE &f, unsigned block, uint8_t *into) {
    memset(into, 0, MM_BLOCK);
    uint16_t got = f.read ? f.read(f.ctx, offset_of(block), MM_BLOCK, into) : 0;
    if (got < MM_BLOCK)
        memset(into + got, 0, MM_BLOCK - got);
}

// Fills the work buffer from its start with the next blocks of the chain.
// A chain that ends, loops back to a block already read or runs past 254
// text blocks ends the text with the end mark.
void fill(MMBREADER *b) {
    b->pos = 0;
    b->len = 0;
    while (b->len + MM_BLOCK <= b->usable) {
        unsigned cur = b->cur;
        if (b->page >= MM_MAX_TEXT_BLOCKS || cur < 2 || b->seen[cur] || b->blocks >= MM_MAX_TEXT_BLOCKS) {
            b->work[b->len++] = END_MARK;
            b->ended = 1;
            return;
        }
        uint8_t *blk = b->work + b->len;
        read_block(b->file, cur, blk);
        b->seen[cur] = 1;
        b->blocks++;
        blk[0] = blk[1] = 0;
        // The page's format line then begins with its B3.
        if (blk[2] == 0xFF && blk[4] == 0xB3)
            blk[2] = blk[3] = 0;
        b->len = static_cast<uint16_t>(b->len + MM_BLOCK);
        uint8_t next = b->table[256 + cur];
        if (next == 1) {
            b->page++;
            next = b->table[b->page];
        }
        b->cur = next;
    }
    if (b->usable == 0) {
        b->work[0] = END_MARK;
        b->len = 1;
        b->ended = 1;
    }
}

} // namespace

uint16_t mm_usable(uint16_t work_size) {
    return work_size < 8 ? 0 : static_cast<uint16_t>((work_size - 8) / MM_BLOCK * MM_BLOCK);
}

void mm_breader_init(MMBREADER *b, const MMFILE *file, uint8_t *work, uint16_t work_size) {
    memset(b, 0, sizeof *b);
    b->file = *file;
    b->work = work;
    b->usable = work ? mm_usable(work_size) : 0;
    b->pushed = -1;
    read_block(b->file, 1, b->table);
    b->cur = b->table[0];
    if (!work) {
        b->ended = 1;
        return;
    }
    fill(b);
}

uint8_t mm_next_byte(MMBREADER *b) {
    if (b->pushed >= 0) {
        auto c = static_cast<uint8_t>(b->pushed);
        b->pushed = -1;
        return c;
    }
    for (;;) {
        if (b->pos >= b->len) {
            if (b->ended || !b->work)
                return END_MARK;
            fill(b);
            continue;
        }
        uint8_t c = b->work[b->pos++];
        if (c == 0x00 || c == 0xD9)
            continue;
        return c == 0xE1 ? 0xD9 : c;
    }
}

void mm_unget_byte(MMBREADER *b, uint8_t c) {
    b->pushed = c;
}

// ---- Writing ----

namespace {

const uint8_t HEADER_DATES[] = "01/01/80010/01/80";

void flush_work(MMWRITER *w) {
    if (w->base == 0)
        return;
    uint16_t done =
        w->file.write ? w->file.write(w->file.ctx, offset_of(w->work_first), w->base, w->work) : 0;
    if (done != w->base)
        w->failed = 1;
    w->work_first = static_cast<uint8_t>(w->work_first + w->base / MM_BLOCK);
    w->base = 0;
}

void put_raw(MMWRITER *w, uint8_t c);

// A page's first block begins, after its two link bytes, with a format line.
void format_line(MMWRITER *w) {
    static const uint8_t head[] = {0xFF, 0x03, 0xB3, 0x20};
    for (uint8_t c : head)
        put_raw(w, c);
    for (int i = 0; i < 65; i++)
        put_raw(w, '.');
    put_raw(w, 0xAE);
}

// Closes the full current block and begins the next one.
void next_block(MMWRITER *w) {
    uint8_t *blk = w->work + w->base;
    uint8_t b = w->block;
    bool first = w->in_page == 1;
    blk[0] = first ? 0 : static_cast<uint8_t>(b - 1);
    bool page_end = w->in_page == MM_PAGE_BLOCKS;
    uint8_t next = static_cast<uint8_t>(b + 1);
    blk[1] = page_end ? 1 : next;
    w->table[256 + b] = page_end ? 1 : next;
    w->base = static_cast<uint16_t>(w->base + MM_BLOCK);
    if (w->base + MM_BLOCK > w->usable)
        flush_work(w);
    w->block = next;
    w->off = 2;
    memset(w->work + w->base, 0, MM_BLOCK);
    if (page_end) {
        w->in_page = 1;
        w->page++;
        w->pages++;
        w->table[w->page] = next;
        format_line(w);
    } else {
        w->in_page++;
    }
}

void put_raw(MMWRITER *w, uint8_t c) {
    if (w->full || w->usable == 0)
        return;
    if (w->off == MM_BLOCK) {
        // Block 255 is the last a byte can number.
        if (w->block == 255) {
            w->full = 1;
            w->failed = 1;
            return;
        }
        next_block(w);
    }
    w->work[w->base + w->off++] = c;
}

} // namespace

void mm_writer_init(MMWRITER *w, const MMFILE *file, uint8_t *work, uint16_t work_size, FLTCB_FMW font_id) {
    memset(w, 0, sizeof *w);
    w->file = *file;
    w->work = work;
    w->usable = work ? mm_usable(work_size) : 0;
    w->font_id = font_id;
    if (w->usable == 0) {
        w->failed = 1;
        return;
    }
    w->work_first = 2;
    w->block = 2;
    w->in_page = 1;
    w->pages = 1;
    w->table[0] = 2;
    w->off = 2;
    memset(w->work, 0, MM_BLOCK);
    format_line(w);
}

void mm_put_byte(MMWRITER *w, uint8_t c) {
    put_raw(w, c == 0xD9 ? 0xE1 : c);
}

int mm_writer_finish(MMWRITER *w) {
    if (w->usable == 0)
        return 0;
    uint8_t *blk = w->work + w->base;
    memset(blk + w->off, 0, MM_BLOCK - w->off);
    // The last block's link bytes stand in the opposite roles.
    blk[0] = 1;
    blk[1] = w->in_page == 1 ? 0 : static_cast<uint8_t>(w->block - 1);
    w->table[256 + w->block] = 1;
    w->table[256 + 0] = w->block;
    w->table[256 + 1] = 1;
    w->base = static_cast<uint16_t>(w->base + MM_BLOCK);
    flush_work(w);
    auto write_block = [w](unsigned block, const uint8_t *bytes) {
        uint16_t done = w->file.write ? w->file.write(w->file.ctx, offset_of(block), MM_BLOCK, bytes) : 0;
        if (done != MM_BLOCK)
            w->failed = 1;
    };
    write_block(1, w->table);
    uint8_t header[MM_BLOCK] = {0};
    memset(header, ' ', 20);
    memcpy(header + 404, HEADER_DATES, 17);
    header[483] = 100;
    header[492] = 68;
    header[507] = 1;
    header[508] = w->pages;
    header[510] = 1;
    write_block(0, header);
    return w->failed ? 0 : 1;
}
