// The chapter's file list around its pictures and frames: finding a
// picture's current converted copy, the re-check of a changed picture,
// picture offsets, and attaching a loaded file to the selected frame.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "docfiles/chpcodec.h"
#include "docfiles/chpdoc.h"
#include "docfiles/chpinfo.h"
#include "docfiles/dfhost.h"
#include "model/chpfile.h"
#include "model/frame.h"
#include "model/page.h"
#include "model/ptag.h"
#include "render/pic.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

namespace {

const unsigned list_guard = 4096;
const uint32_t CAP_LABEL_DEF_BYTES = 84;
// In the entry's flags: line art with this bit is handled like an image by the re-check and the
// offset code. chp_file_locate_picture also flips it for a moment to ask for either name of an EPS
// copy.
const uint16_t kept_as_image = 0x0040;
const uint16_t turned_copy = 0x0080;
// Descriptor byte 88: 1 when the picture was found unusable at its last
// re-check (a pattern longer than 8 bytes), 0 otherwise.
const int unusable_mark = 0;

bool file_time(const char *path, uint16_t *date, uint16_t *time) {
    int h = 0;
    if (dos_open(path, DOS_OPEN_READ | DOS_SHARE_DENY_NONE, &h) != DOSERR_NONE)
        return false;
    bool ok = dos_get_file_time(h, date, time) == DOSERR_NONE;
    dos_close(h);
    return ok;
}

// The path field may fill its whole array without a final zero, so out needs one byte more than
// the field.
void entry_path(const CHPFILEDESC *d, char *out) {
    memcpy(out, d->path, sizeof d->path);
    out[sizeof d->path] = 0;
}

bool ends_with(const char *s, const char *ext) {
    size_t n = strlen(s), k = strlen(ext);
    return n >= k && strcasecmp(s + n - k, ext) == 0;
}

uint16_t be_word(const uint8_t *p) {
    return (uint16_t)(p[0] << 8 | p[1]);
}

// Pixels of the given size in microns as page units (1/1200 inch).
uint16_t pixels_to_page(uint16_t pixels, uint16_t microns) {
    // Adding 12700, half the divisor, rounds to nearest: 300 pixels of 85 microns are 1204.7 units
    // and give 1205. The product can pass 32 bits, hence the wide type. The cap at 32767 keeps the
    // result from reading as negative, which pic_frame_fix_offsets takes as not yet set.
    uint64_t v = ((uint64_t)pixels * microns * 1200 + 12700) / 25400;
    return (uint16_t)(v > 32767 ? 32767 : v);
}

} // namespace

// Returns 1 when a converted copy carries the same date and time as its source. On 0, found still
// holds the last name tried, or is empty if the entry does not resolve. found needs DOS_MAXPATH
// bytes.
int chp_file_locate_picture(NEARPTR entry, char *found) {
    found[0] = 0;
    CHPFILE *e = chp_file_host(entry);
    CHPFILEDESC *d = chp_file_desc(entry);
    if (!e || !d)
        return 0;
    char source[sizeof d->path + 1];
    entry_path(d, source);
    bool eps = e->kind == CHPK_LINE_ART && e->format == 7;
    bool never = e->kind == CHPK_LINE_ART && e->format == 9;
    bool converted = (e->flags & CHPF_CONVERTED) != 0;
    uint16_t kept = e->flags;
    uint16_t sdate = 0, stime = 0;
    bool source_known = file_time(source, &sdate, &stime);
    // EPS line art: the image copy first, then the GEM copy.
    const int passes = eps ? 2 : 1;
    for (int pass = 0; pass < passes; pass++) {
        uint16_t flags = kept;
        if (eps)
            flags = pass == 0 ? (uint16_t)(kept | kept_as_image) : (uint16_t)(kept & ~kept_as_image);
        // pic_converted_name is given only the entry, so the flags for this pass are put there for
        // the call and restored right after it.
        chp_file_host(entry)->flags = flags;
        char candidate[DOS_MAXPATH];
        pic_converted_name(entry, candidate);
        chp_file_host(entry)->flags = kept;
        // The name a conversion writes to is the last pass's.
        snprintf(found, DOS_MAXPATH, "%s", candidate);
        // These cases only want the name. A candidate equal to the source must be passed over too,
        // since it would match its own time and count as a copy.
        if (never || converted || !source_known || !candidate[0] || strcasecmp(candidate, source) == 0)
            continue;
        uint16_t cdate = 0, ctime = 0;
        // The times must be equal, so a copy newer than its source is refused just like an older
        // one.
        if (!file_time(candidate, &cdate, &ctime) || cdate != sdate || ctime != stime)
            continue;
        if (eps && pass == 0) {
            e = chp_file_host(entry);
            e->flags |= kept_as_image;
            if (ends_with(candidate, ".IML"))
                e->flags |= turned_copy;
        }
        return 1;
    }
    return 0;
}

// Reads the first 16 bytes of the picture or its converted copy and loads the file again only if
// something that matters has changed. Returns 1 only after a successful load.
int chp_file_reload_picture(NEARPTR entry, NEARPTR frame) {
    CHPFILE *e = chp_file_host(entry);
    CHPFILEDESC *d = chp_file_desc(entry);
    if (!e || !d || !(e->flags & CHPF_RECHECK))
        return 0;
    if (e->kind != CHPK_IMAGE && !(e->kind == CHPK_LINE_ART && (e->flags & kept_as_image)))
        return 0;
    char source[sizeof d->path + 1], shown[DOS_MAXPATH];
    entry_path(d, source);
    if (e->kind == CHPK_IMAGE && e->format == 0)
        snprintf(shown, sizeof shown, "%s", source);
    else
        pic_converted_name(entry, shown);
    uint8_t head[16];
    uint32_t done = 0;
    int h = 0;
    if (dos_open(shown, DOS_OPEN_READ | DOS_SHARE_DENY_NONE, &h) != DOSERR_NONE)
        return 0;
    bool read = dos_read(h, head, sizeof head, &done) == DOSERR_NONE && done == sizeof head;
    dos_close(h);
    if (!read)
        return 0;
    // The header words are stored high byte first, so bytes 1 and 44 make 300.
    uint16_t planes = be_word(head + 4), pattern = be_word(head + 6);
    uint16_t pw = be_word(head + 8), ph = be_word(head + 10);
    d = chp_file_desc(entry);
    bool size_changed = d->pixels[0] != pw || d->pixels[1] != ph;
    d->pixels[0] = pw;
    d->pixels[1] = ph;
    if (d->extent[0] == 0 && d->extent[1] == 0) {
        d->extent[0] = be_word(head + 12);
        d->extent[1] = be_word(head + 14);
    }
    bool usable = pattern <= 8;
    bool was_usable = d->r88[unusable_mark] == 0;
    d->r88[unusable_mark] = usable ? 0 : 1;
    if (planes > 1 && frame && chp_doc_host.fit_in_frame)
        chp_doc_host.fit_in_frame(frame);
    // The new values are already stored, so a change is acted on once. A pattern of 12 found for
    // the first time flips the mark and loads; at the next check of the same file the mark agrees
    // and this returns 0.
    if (!size_changed && usable == was_usable)
        return 0;
    // A file that is gone fails the load silently; a failed conversion has
    // told the user itself.
    if (!chp_file_load(entry, 0)) {
        uint8_t attributes;
        if (dos_get_attributes(source, &attributes) != DOSERR_NONE)
            df_host.alert_msg(MSG_PICTURE_FAILED, source, 1);
        return 0;
    }
    chp_file_desc(entry)->reload = 0;
    return 1;
}

// The unused second parameter gives this the shape chp_for_each_frame calls.
void pic_frame_fix_offsets(NEARPTR frame, void *) {
    FRAMEREC *f = frame_host(frame);
    if (!f)
        return;
    CHPFILE *e = chp_file_host(f->file_entry);
    CHPFILEDESC *d = chp_file_desc(f->file_entry);
    FRAMEATTR *a = frame_attr(frame);
    if (!e || !d || !a)
        return;
    if (e->kind != CHPK_IMAGE && !(e->kind == CHPK_LINE_ART && (e->flags & kept_as_image)))
        return;
    // A value negative as a signed word stands for not yet set. Zero or more is kept, so running
    // this again does not overwrite a size already worked out.
    if ((int16_t)a->init_w < 0)
        a->init_w = pixels_to_page(d->extent[0], d->pixels[0]);
    if ((int16_t)a->init_h < 0)
        a->init_h = pixels_to_page(d->extent[1], d->pixels[1]);
}

// Attaches entry to the selected frame. Mode 1 accepts only an empty frame, and a header or footer
// frame is refused in any mode. The code is 0 when nothing was attached, 1 for text in the current
// page's own page frame and 2 for the rest. Both result pointers may be null.
int chp_file_attach(int mode, NEARPTR entry, int *result_flag, int *result_code) {
    int flag = 0, code = 0;
    NEARPTR frame = frame_current();
    FRAMEREC *f = frame_host(frame);
    CHPFILE *e = chp_file_host(entry);
    int kind = f ? f->kind & FK_KIND_MASK : -1;
    bool go = f && e && !(mode == 1 && kind != FK_EMPTY) && kind != FK_HEADER_FOOTER;
    if (go && kind == FK_CAPTION) {
        FRAMEREC *owner = frame_host(f->prev);
        if (!owner || !(owner->flags & FF_HAS_CAPTION))
            go = df_host.alert_msg(MSG_LOAD_INTO_CAPTION, nullptr, 1) == 1;
    }
    if (go) {
        uint8_t entry_kind = chp_file_host(entry)->kind;
        PAGEREC *current = page_host(cur_page);
        if (entry_kind != CHPK_TEXT) {
            code = 2;
        } else if (current && current->page_frame == frame) {
            // Counts the pages before the current one, so the third page gives 2.
            int16_t index = 0;
            for (NEARPTR p = page_list; p && p != cur_page && index < (int16_t)list_guard;
                 p = page_host(p)->next)
                index++;
            // With a text C:\DOC\REPORT.TXT the chapter becomes REPORT.CHP in the same directory.
            // A failing dos_get_attributes is the wanted answer here, as it shows the name is
            // free.
            if (kind == FK_EMPTY && cur_page == page_list && !chp_path[0]) {
                // The chapter is named after its first text, unless a
                // chapter of that name exists already.
                char text[sizeof chp_file_desc(entry)->path + 1], name[DOS_MAXPATH], full[DOS_MAXPATH];
                entry_path(chp_file_desc(entry), text);
                uint8_t attributes;
                if (chp_companion_name(text, ".CHP", name, sizeof name) &&
                    dos_full_path(name, full, sizeof full) == DOSERR_NONE && strlen(full) < CHP_MAX_PATH &&
                    dos_get_attributes(full, &attributes) != DOSERR_NONE) {
                    snprintf(chp_path, sizeof chp_path, "%s", full);
                    chp_set_title();
                }
            }
            if ((chapter_flags & CHF_AUTONUMBER) && chp_doc_host.renumber)
                chp_doc_host.renumber();
            cur_page_no = index;
            code = 1;
        } else {
            // The text goes on from the first frame that shows it already.
            NEARPTR p = cur_page;
            for (unsigned guard = 0; p && guard < list_guard; guard++) {
                NEARPTR shown = page_find_frame_of_file(entry, p, 0);
                if (shown && shown != frame) {
                    frame_note_in_file(shown);
                    break;
                }
                p = page_host(p)->next;
            }
            code = 2;
        }
        // The frame must be saved for undo before its file and kind change below.
        if (chp_doc_host.undo_save_frame)
            chp_doc_host.undo_save_frame(frame);
        f = frame_host(frame);
        f->file_entry = entry;
        // Only the kind bits are replaced. The entry's kind number is stored as the frame's kind,
        // so the two sets of numbers must stay in step.
        f->kind = (uint8_t)((f->kind & ~FK_KIND_MASK) | (entry_kind & FK_KIND_MASK));
        df_chapter_changed = 1;
        flag = 1;
    }
    if (result_flag)
        *result_flag = flag;
    if (result_code)
        *result_code = code;
    return flag;
}

namespace {

// The generated caption tags, parts 1-4 of message 1125 (the names the
// program uses when the message file has none).
const char *caption_tag_name(int part, char *out, uint32_t size) {
    // part counts from 0 and indexes this table without a test, so it must lie between 0 and 6. An
    // empty field falls back to the table as well.
    static const char *const fallback[] = {"Z_LABEL",      "Z_TBL_CAPTION", "Z_FIG_CAPTION", "Z_CAPTION",
                                           "Z_LABEL_TEXT", "Z_HEADER",      "Z_FOOTER"};
    int left = 0;
    util_pick_field(out, size, msg_text(1125), part, &left);
    if (left || !out[0])
        snprintf(out, size, "%s", fallback[part]);
    return out;
}

// A caption tag by name; one added now is marked generated.
NEARPTR caption_tag(const char *name, bool shape) {
    // tag_added tells about the latest call, so it is tested at once. A tag that was there before
    // is returned unchanged, which keeps its settings.
    NEARPTR tag = ptag_find_or_add_changed(1, name, name);
    if (!tag || !tag_added)
        return tag;
    TAGREC *copy = ptag_copy(tag);
    if (!copy)
        return tag;
    copy->fkey = 255;
    // In flags the high byte and the bits of 0xE4 survive and bit 0 is set: 0x12FF becomes 0x12E5.
    if (shape) {
        // Centred, neither justified nor hyphenated.
        copy->flags = (uint16_t)((copy->flags & 0xFF00) | (copy->flags & 0x00E4) | 0x0001);
        copy->flags2 = 0;
        copy->r33 = 1;
        copy->indent = 0;
        copy->left_indent_a = copy->right_indent_a = 0;
        copy->left_indent_b = copy->right_indent_b = 0;
    }
    ptag_store(tag, copy);
    return tag;
}

} // namespace

// Gives the text's tag, trying three sources in order: the type already on the text, the name in
// the label definition, and a generated name picked by the flags. With both 0x20 and 0x40 set,
// 0x20 wins.
NEARPTR chp_frame_label_text(NEARPTR capdef, MEMHANDLE text) {
    CAPDEF *cd = reinterpret_cast<CAPDEF *>(near_host(capdef, sizeof(CAPDEF)));
    if (!cd || !text)
        return 0;
    if (uint16_t tag = mem_h_type(text))
        return tag;
    char name[TAG_NAME_BYTES] = {};
    if (const uint8_t *label = cd->label_def ? far_host(cd->label_def, 84) : nullptr) {
        // The name field runs from byte 68 to the end of the 84-byte definition, so at most 16
        // bytes are copied.
        memcpy(name, label + 68, sizeof name - 1 < 84 - 68 ? sizeof name - 1 : 84 - 68);
        name[sizeof name - 1] = 0;
    }
    if (!name[0]) {
        int part = (cd->flags & 0x20) ? 1 : (cd->flags & 0x40) ? 2 : 3;
        caption_tag_name(part, name, sizeof name);
    }
    NEARPTR tag = caption_tag(name, true);
    // Storing the tag as the text's type lets the next call return at its first test.
    if (tag)
        mem_h_set_type(text, tag);
    return tag;
}

// The new text gets its tag as type, so chp_frame_label_text will later return that tag and not
// choose one.
MEMHANDLE chp_frame_new_label_text(void) {
    char name[TAG_NAME_BYTES];
    NEARPTR tag = caption_tag(caption_tag_name(4, name, sizeof name), false);
    MEMHANDLE h = mem_h_alloc(tag, 1);
    if (!h)
        return 0;
    if (uint8_t *p = mem_lock(h, 1))
        p[0] = 25;
    mem_lock(h, 0);
    mem_h_set_type(h, tag);
    return h;
}

// Copies the caption settings but not the label's text: of the label block only its flags and type
// are taken over. Returns 0 when both are the same record.
int chp_frame_copy_text_rec(NEARPTR dest, NEARPTR source) {
    CAPDEF *from = reinterpret_cast<CAPDEF *>(near_host(source, sizeof(CAPDEF)));
    CAPDEF *to = reinterpret_cast<CAPDEF *>(near_host(dest, sizeof(CAPDEF)));
    if (!from || !to || dest == source)
        return 0;
    to->flags = from->flags;
    if (from->label_block && to->label_block) {
        mem_h_set_flags(to->label_block, mem_h_flags(from->label_block));
        mem_h_set_type(to->label_block, mem_h_type(from->label_block));
    }
    if (from->label_def) {
        // The destination gets a block of its own, so a later change to one caption's definition
        // does not reach the other. Both records are looked up again after the allocation.
        if (!to->label_def) {
            FARPTR made = mem_far_calloc(0, CAP_LABEL_DEF_BYTES);
            to = reinterpret_cast<CAPDEF *>(near_host(dest, sizeof(CAPDEF)));
            from = reinterpret_cast<CAPDEF *>(near_host(source, sizeof(CAPDEF)));
            if (!made)
                return 0;
            to->label_def = made;
        }
        const uint8_t *a = far_host(from->label_def, CAP_LABEL_DEF_BYTES);
        uint8_t *b = far_host(to->label_def, CAP_LABEL_DEF_BYTES);
        if (!a || !b)
            return 0;
        memmove(b, a, CAP_LABEL_DEF_BYTES);
    }
    // Table and figure captions carry numbers.
    if ((from->flags & 0x60) && chp_doc_host.renumber)
        chp_doc_host.renumber();
    df_chapter_changed = 1;
    return 1;
}

// Bits 0 to 3 of hf_present stand for the four definitions. Even ones use the header tag and odd
// ones the footer tag, so left and right share a tag. Unlike caption_tag, this sets fkey on tags
// that existed before too.
void chp_hf_tags(void) {
    for (int i = 0; i < CHP_HFDEFS; i++) {
        if (!(chapter_set.hf_present & (1u << i)))
            continue;
        // Left header, left footer, right header, right footer.
        char name[TAG_NAME_BYTES];
        caption_tag_name((i & 1) ? 6 : 5, name, sizeof name);
        NEARPTR tag = ptag_find_or_add_changed(1, name, name);
        TAGREC *copy = tag ? ptag_copy(tag) : nullptr;
        if (!copy)
            continue;
        copy->fkey = 255;
        ptag_store(tag, copy);
    }
}
