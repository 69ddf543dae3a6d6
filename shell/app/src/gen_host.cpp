// What the generators read of the program: the open chapter's pages, the
// paragraphs its text frames show, the page and chapter numbering, the
// default tag, the messages and the progress panel.
#include <cstring>
#include <vector>

#include "app_internal.h"
#include "compose/driver.h"
#include "docfiles/dfhost.h"
#include "docfiles/chpdoc.h"
#include "docfiles/gen.h"
#include "edit/tagdlg.h"
#include "hdr/hdr.h"
#include "model/chpfile.h"
#include "model/page.h"
#include "model/paraindex.h"
#include "model/ptag.h"
#include "model/textblock.h"
#include "model/txtstream.h"
#include "render/prtjob.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"
#include "win/windows.h"

namespace {

const unsigned GUARD = 32000;

NEARPTR page_at(int16_t index) {
    NEARPTR p = page_list;
    for (int16_t i = 0; p && i < index; i++)
        p = page_host(p)->next;
    return p;
}

int16_t page_count(void) {
    int16_t n = 0;
    for (NEARPTR p = page_list; p && n < 32000; p = page_host(p)->next)
        n++;
    return n;
}

int16_t format_page(int16_t index) {
    return ts_format_to_page(index, 0, 0) == index ? 1 : 0;
}

int16_t page_number(int16_t index) {
    (void)index; // the page just formatted is the current one
    return static_cast<int16_t>(page_shown_number());
}

int16_t page_style(int16_t index) {
    PAGEDATA *d = page_data(page_at(index));
    return static_cast<int16_t>(d ? d->page_flags & 0x7F : 0);
}

uint8_t chapter_number_flags(void) {
    return chapter_set.number_format;
}

const char *tag_name(MEMHANDLE block, uint16_t offset) {
    static char name[17];
    NEARPTR tag =
        para_is_indexed(block) ? para_get_tag(block, para_index_at(block, offset)) : mem_h_type(block);
    TAGREC *r = tag ? tagrec_host(tag) : nullptr;
    name[0] = 0;
    if (r) {
        std::memcpy(name, r->name, sizeof r->name);
        name[sizeof r->name] = 0;
    }
    return name;
}

// The text start of a block (behind its paragraph index).
uint16_t text_first(MEMHANDLE block, const uint8_t *t, uint16_t len) {
    if (!para_is_indexed(block) || len < 20)
        return 0;
    uint16_t s = static_cast<uint16_t>(t[18] | t[19] << 8);
    return s <= len ? s : len;
}

// The text file that holds the block is written again with the chapter.
void mark_text_changed(MEMHANDLE block) {
    unsigned guard = 0;
    for (NEARPTR e = chp_file_list; e && guard < GUARD; guard++) {
        CHPFILE *f = chp_file_host(e);
        if (!f)
            break;
        if (f->kind == CHPK_TEXT)
            if (CHPFILEDESC *d = chp_file_desc(e))
                for (MEMHANDLE b = d->first_block; b && guard < GUARD; b = mem_h_next(b), guard++)
                    if (b == block) {
                        f->flags |= CHPF_TEXT_CHANGED;
                        return;
                    }
        e = f->next;
    }
}

// Bytes the replacements so far moved the rest of the block being walked.
int32_t block_shift = 0;

// A reference item replaced in its block: the block's size and paragraph
// index follow through the memory manager's delete and insert; the block is
// composed again and the chapter must be saved.
int16_t replace_item(const GENPARA *para, uint16_t offset, uint16_t length, const uint8_t *bytes,
                     uint16_t count) {
    MEMHANDLE block = static_cast<MEMHANDLE>(reinterpret_cast<uintptr_t>(para->where));
    int32_t at = static_cast<int32_t>(para->offset) + offset + block_shift;
    if (!block || at < 0 || at + length > mem_h_size(block))
        return 0;
    if (!mem_h_delete(block, static_cast<uint16_t>(at), length))
        return 0;
    if (!mem_h_insert(block, static_cast<uint16_t>(at), bytes, count)) {
        block_shift -= length;
        return 0;
    }
    block_shift += static_cast<int32_t>(count) - length;
    mem_h_set_flags(block, static_cast<uint16_t>(mem_h_flags(block) | TB_CHANGED));
    mark_text_changed(block);
    df_chapter_changed = 1;
    return 1;
}

int16_t chapter_number(void) {
    return static_cast<int16_t>(chapter_set.number_minus_1 + 1);
}

void set_chapter_number(int16_t number, int16_t changed) {
    if (number < 1)
        number = 1;
    if (chapter_set.number_minus_1 != number - 1 && changed)
        df_chapter_changed = 1;
    chapter_set.number_minus_1 = static_cast<uint16_t>(number - 1);
}

struct PREVIOUS {
    std::vector<uint8_t> text;
    uint16_t flags = 0;
    bool set = false;
};

// The paragraphs of a text run from (block, from) to (end_block, end),
// hidden blocks skipped.
void walk_text(MEMHANDLE block, uint16_t from, MEMHANDLE end_block, uint16_t end, GENPARAFN fn, void *ctx) {
    PREVIOUS prev;
    for (unsigned guard = 0; block && guard < GUARD; guard++) {
        uint16_t flags = mem_h_flags(block);
        MEMHANDLE next = mem_h_next(block);
        if (flags & TB_HIDDEN) {
            block = block == end_block ? 0 : next;
            continue;
        }
        uint8_t *t = mem_lock(block, 1);
        uint16_t len = mem_h_size(block);
        if (!t)
            break;
        std::vector<uint8_t> copy(t, t + len);
        mem_lock(block, 0);
        block_shift = 0; // replacements move what follows them in the block
        uint16_t first = text_first(block, copy.data(), len);
        uint16_t start = from > first ? from : first;
        uint16_t stop = block == end_block && end < len ? end : len;
        std::vector<uint8_t> first_para;
        for (uint16_t s = first, pos = first; pos < len;) {
            uint16_t n = 0;
            int code = txt_step(copy.data(), len, pos, &n);
            if (code < 0)
                break;
            if (code == TXT_ITEM) {
                int32_t e = txt_item_end(copy.data(), len, pos);
                n = e < 0 ? len : static_cast<uint16_t>(e);
            }
            if (code == TXT_PARA_END || n >= len) {
                uint16_t e = code == TXT_PARA_END ? n : len;
                if (first_para.empty())
                    first_para.assign(copy.begin() + s, copy.begin() + e);
                if (s >= start && s < stop) {
                    GENPARA g{};
                    g.where = reinterpret_cast<const void *>(static_cast<uintptr_t>(block));
                    g.offset = s;
                    g.text = copy.data() + s;
                    g.length = static_cast<uint16_t>(e - s);
                    g.tag = tag_name(block, s);
                    g.block_flags = flags;
                    if (prev.set) {
                        g.prev_text = prev.text.data();
                        g.prev_length = static_cast<uint16_t>(prev.text.size());
                        g.prev_flags = prev.flags;
                    }
                    fn(ctx, &g);
                }
                s = e;
            }
            pos = n;
        }
        prev.text = first_para;
        prev.flags = flags;
        prev.set = true;
        if (block == end_block)
            break;
        from = 0;
        block = next;
    }
}

void paragraphs(int16_t index, GENPARAFN fn, void *ctx) {
    NEARPTR page = page_at(index);
    PAGEDATA *d = page_data(page);
    if (d && d->start_block)
        walk_text(d->start_block, d->start_offset, d->end_block, d->end_offset, fn, ctx);
    NEARPTR f = page ? page_first_frame(page) : 0;
    for (unsigned guard = 0; f && guard < GUARD; guard++) {
        FRAMEREC *r = frame_host(f);
        FRAMEATTR *a = frame_attr(f);
        if (!r)
            break;
        int kind = r->kind & FK_KIND_MASK;
        if (a && r->text && (kind == FK_TEXT || kind == FK_CAPTION || kind == FK_HEADER_FOOTER))
            walk_text(r->text, a->text_start, a->end_block ? a->end_block : r->text, a->text_end, fn, ctx);
        f = r->next;
    }
}

// The frames of the page with an anchor name: targets of references (by
// page and chapter; their caption numbers are not read here).
void frame_targets(int16_t index, GENTARGETFN fn, void *ctx) {
    NEARPTR page = page_at(index);
    NEARPTR f = page ? page_first_frame(page) : 0;
    for (unsigned guard = 0; f && guard < GUARD; guard++) {
        FRAMEREC *r = frame_host(f);
        FRAMEATTR *a = frame_attr(f);
        if (!r)
            break;
        if (a && a->anchor[0]) {
            char name[sizeof a->anchor + 1];
            std::memcpy(name, a->anchor, sizeof a->anchor);
            name[sizeof a->anchor] = 0;
            GENTARGET t{name, nullptr, 0, 0};
            fn(ctx, &t);
        }
        f = r->next;
    }
}

const char *default_tag(void) {
    static char name[17];
    NEARPTR d = tag_list ? tag_list->deflt : 0;
    TAGREC *r = d ? tagrec_host(d) : nullptr;
    name[0] = 0;
    if (r) {
        std::memcpy(name, r->name, sizeof r->name);
        name[sizeof r->name] = 0;
    }
    return name;
}

const char *message(int16_t number) {
    return msg_text(number);
}

const char *string(int16_t number) {
    const char *s = app_string(static_cast<unsigned>(number), "");
    return s && *s ? s : nullptr;
}

int16_t ask(int16_t number, const char *s, int16_t buttons) {
    char text[512];
    util_subst_s(msg_text(number), text, sizeof text, s ? s : "");
    app_log("generation message %d: %s", number, text);
    int answer = app_message_box(text, "LM Alert", buttons == 2 ? MB_YESNO : MB_OK);
    return answer == IDNO ? 2 : 1;
}

void progress(const char *text) {
    app_log("generation progress %s", text);
}

} // namespace

extern "C" {

int app_style_report(void);

void app_gen_init(void) {
    // A chapter opened by a publication walk numbers its pages on from the
    // chapters before it, unless it restarts its numbering; it keeps the
    // running start as its own (the chapter is then changed). Table and
    // figure captions run on with the pages.
    prt_host.number_run_on = [](int32_t running) {
        ts_chapter.run_on = running;
        caption_run_on = running >= 0 ? 1 : 0;
    };
    // Renumbering saves every chapter it changed as it goes on to the next.
    prt_host.save_chapter = [] {
        if (!df_chapter_changed || !chp_path[0])
            return 1;
        int saved = chp_save(nullptr);
        app_log("renumbering: %s %s", chp_path, saved ? "saved" : "not saved");
        return saved;
    };
    // Print Stylesheet in Update Tag List writes the style-sheet report.
    ptag_style.report = [] { app_style_report(); };
    gen_host = GENHOST{};
    gen_host.message = message;
    gen_host.string = string;
    gen_host.page_count = page_count;
    gen_host.format_page = format_page;
    gen_host.page_number = page_number;
    gen_host.page_style = page_style;
    gen_host.chapter_flags = chapter_number_flags;
    gen_host.paragraphs = paragraphs;
    gen_host.default_tag = default_tag;
    gen_host.ask = ask;
    gen_host.progress = progress;
    gen_host.chapter_number = chapter_number;
    gen_host.set_chapter_number = set_chapter_number;
    gen_host.replace_item = replace_item;
    gen_host.frame_targets = frame_targets;
}

} // extern "C"
