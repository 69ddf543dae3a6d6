// The Footnote Settings form (tree 35): footnotes on or off and how they
// are numbered, the number template and the eight custom marks, where the
// reference stands, and the separator rule above the footnotes.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "compose/driver.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgtree.h"
#include "dialogs/meas.h"
#include "edit/edit.h"
#include "edit/propforms.h"
#include "edit/propnotes.h"
#include "edit/textedit.h"
#include "foot/foot.h"
#include "model/chpfile.h"
#include "model/frame.h"
#include "model/page.h"
#include "model/textblock.h"
#include "model/txtstream.h"
#include "shell/lmmem.h"

namespace {

// Object numbers within the tree. The marks' fields must stay consecutive from FN_MARK1, since
// mark i is reached as FN_MARK1 + i, 17 to 24 in all.
enum : int16_t {
    FN_TREE = 35,
    FN_MODE = 5,
    FN_RESET = 7,
    FN_START = 10,
    FN_TEMPLATE = 12,
    FN_POSITION = 14,
    FN_MARKS_LABEL = 16,
    FN_MARK1 = 17,
    FN_LENGTH = 26,
    FN_UNITS = 27,
    FN_SPACE = 29,
    FN_THICK = 31,
    FN_OK = 32,
    FN_CANCEL = 33
};

// Modes of popup 5.
enum { MODE_OFF = 0, MODE_BY_PAGE = 1, MODE_MARKS = 2, MODE_BY_CHAPTER = 3 };

// The words of the footnote settings.
enum { FW_FLAGS = 0, FW_START = 1, FW_LENGTH = 2, FW_SPACE = 3, FW_THICK = 4 };

// Mark i goes to foot_texts[1 + i], because entry 0 of that array is the number template.
const char *const kDefaultMarks[FOOT_MARKS] = {"*", "**", "***", "****", "+", "++", "+++", "++++"};
// Ends the walks over files and blocks if a list runs in a circle.
const unsigned kWalkGuard = 65535;

// The footnote frame's repeat bits (its second flag byte, bits 1 and 2).
const uint16_t kFootFrameBits = FF_REPEAT_LEFT | FF_REPEAT_RIGHT;

// Works out the popup's item from two places: on or off is a chapter flag, the kind of numbering
// lies in the flags word.
int16_t mode_of(void) {
    if (!(chapter_flags & CHF_FOOTNOTES))
        return MODE_OFF;
    uint16_t f = chapter_set.foot_words[FW_FLAGS];
    // Marks must be tested before restart, because set_mode sets both bits for marks and the other
    // order would report them as numbering by page.
    if (f & FOOTS_MARKS)
        return MODE_MARKS;
    return (f & FOOTS_RESTART) ? MODE_BY_PAGE : MODE_BY_CHAPTER;
}

// The reverse of mode_of. Off clears just the chapter flag and leaves the numbering bits, which
// the next mode chosen replaces.
void set_mode(int16_t mode) {
    uint16_t &f = chapter_set.foot_words[FW_FLAGS];
    if (mode == MODE_OFF) {
        chapter_flags &= static_cast<uint16_t>(~CHF_FOOTNOTES);
        return;
    }
    chapter_flags |= CHF_FOOTNOTES;
    f &= static_cast<uint16_t>(~(FOOTS_RESTART | FOOTS_MARKS));
    if (mode == MODE_BY_PAGE)
        f |= FOOTS_RESTART;
    else if (mode == MODE_MARKS)
        f |= FOOTS_RESTART | FOOTS_MARKS;
}

// Item 1 is superscript, 2 subscript and 0 neither; superscript wins if both bits are set.
int16_t position_of(void) {
    uint16_t f = chapter_set.foot_words[FW_FLAGS];
    return (f & FOOTS_SUPER) ? 1 : (f & FOOTS_SUB) ? 2 : 0;
}

// Clears both bits first, so that the two positions can never be set together.
void set_position(int16_t item) {
    uint16_t &f = chapter_set.foot_words[FW_FLAGS];
    f &= static_cast<uint16_t>(~(FOOTS_SUPER | FOOTS_SUB));
    if (item == 1)
        f |= FOOTS_SUPER;
    else if (item == 2)
        f |= FOOTS_SUB;
}

// A text field of the tree: the text written (cut to the field) or read.
void put_text(int16_t object, const char *text, size_t most) {
    char *s = dlg_obj_text(object);
    TEDINFO *t = dlg_obj_tedinfo(object);
    if (!s || !t || t->te_txtlen < 1)
        return;
    // te_txtlen counts the closing zero as well: a length of 9 leaves room for 8 characters, even
    // if the caller allows more.
    size_t room = static_cast<size_t>(t->te_txtlen) - 1;
    if (room > most)
        room = most;
    size_t n = strnlen(text, room);
    memcpy(s, text, n);
    s[n] = 0;
}

// Needs most + 1 bytes at out for the closing zero. An object without text leaves out unchanged.
void get_text(int16_t object, char *out, size_t most) {
    const char *s = dlg_obj_text(object);
    if (!s)
        return;
    size_t n = strnlen(s, most);
    memcpy(out, s, n);
    out[n] = 0;
}

// Writes exactly four digits, so 7 becomes 0007 and anything above 9999 becomes 9999. The field
// needs five bytes with the closing zero, and a shorter one is left alone.
void put4(int16_t object, int value) {
    char *text = dlg_obj_text(object);
    TEDINFO *t = dlg_obj_tedinfo(object);
    if (!text || !t || t->te_txtlen < 5)
        return;
    value = value < 0 ? 0 : value > 9999 ? 9999 : value;
    snprintf(text, 5, "%04d", value);
}

void put_length(int16_t object, uint16_t value) {
    if (char *text = dlg_obj_text(object))
        meas_format(FN_TREE, static_cast<uint16_t>(object), value, text);
}

// The value keeps what it had if the object has no text.
void get_length(int16_t object, uint16_t *value) {
    if (char *text = dlg_obj_text(object))
        meas_parse(FN_TREE, static_cast<uint16_t>(object), text, value);
}

// An empty number template stands for the number alone.
void template_default_if_empty(void) {
    char *t = chapter_set.foot_texts[0];
    if (!t[0]) {
        t[0] = FOOT_PLACEHOLDER;
        t[1] = 0;
    }
}

// Clears each entry fully before copying, so nothing of a longer old mark stays behind the new
// one. The template is emptied too and so falls back to the placeholder alone.
void reset_marks(void) {
    for (int i = 0; i < FOOT_MARKS; i++) {
        memset(chapter_set.foot_texts[1 + i], 0, sizeof chapter_set.foot_texts[1 + i]);
        memcpy(chapter_set.foot_texts[1 + i], kDefaultMarks[i], strlen(kDefaultMarks[i]));
    }
    memset(chapter_set.foot_texts[0], 0, sizeof chapter_set.foot_texts[0]);
    template_default_if_empty();
}

// The fields from the settings, and which of them take input in the mode.
void fill(void) {
    int16_t mode = mode_of();
    // Marks are only kept while the form shows them.
    if (mode != MODE_MARKS)
        for (int i = 0; i < FOOT_MARKS; i++)
            memset(chapter_set.foot_texts[1 + i], 0, sizeof chapter_set.foot_texts[1 + i]);
    template_default_if_empty();
    dlg_set_choice(FN_MODE, mode, 4);
    dlg_set_choice(FN_POSITION, position_of(), 3);
    // The start is stored counting from zero and shown counting from one: a stored 0 appears as
    // 0001. read_back takes the one off again.
    put4(FN_START, chapter_set.foot_words[FW_START] + 1);
    put_text(FN_TEMPLATE, chapter_set.foot_texts[0], FOOT_TEMPLATE_CHARS);
    for (int i = 0; i < FOOT_MARKS; i++)
        put_text(static_cast<int16_t>(FN_MARK1 + i), chapter_set.foot_texts[1 + i], FOOT_MARK_CHARS);
    put_length(FN_LENGTH, chapter_set.foot_words[FW_LENGTH]);
    put_length(FN_SPACE, chapter_set.foot_words[FW_SPACE]);
    put_length(FN_THICK, chapter_set.foot_words[FW_THICK]);
    // Off locks the numbering, position and rule fields, but not the mode popup, which is the way
    // to turn footnotes on again.
    int off = mode == MODE_OFF;
    for (int16_t o : {FN_TEMPLATE, FN_START, FN_LENGTH, FN_SPACE, FN_THICK, FN_UNITS, FN_POSITION})
        dlg_enable(o, 1, off, 0);
    // The nine objects from the label on are the label itself and the eight marks after it.
    dlg_enable(FN_MARKS_LABEL, 9, mode != MODE_MARKS, 0);
}

// What the fields hold back into the settings; the numbers and lengths only
// when footnotes were on while the form was last shown.
void read_back(bool was_on) {
    get_text(FN_TEMPLATE, chapter_set.foot_texts[0], FOOT_TEMPLATE_CHARS);
    template_default_if_empty();
    // The popup has not been applied yet, so mode_of still gives the mode the form was shown in.
    // Marks are read only if their fields took input.
    if (mode_of() == MODE_MARKS)
        for (int i = 0; i < FOOT_MARKS; i++)
            get_text(static_cast<int16_t>(FN_MARK1 + i), chapter_set.foot_texts[1 + i], FOOT_MARK_CHARS);
    if (was_on) {
        int16_t pos = dlg_get_choice(FN_POSITION, 3);
        // A popup without a valid choice leaves the position as it was.
        if (pos >= 0 && pos < 3)
            set_position(pos);
        if (const char *text = dlg_obj_text(FN_START)) {
            int n = meas_parse4(text);
            // Limits the number to 9999 and then stores it counting from zero: 25 becomes 24,
            // while 1, 0 and less all become 0.
            n = n > 9999 ? 9999 : n;
            chapter_set.foot_words[FW_START] = static_cast<uint16_t>(n > 0 ? n - 1 : 0);
        }
        get_length(FN_LENGTH, &chapter_set.foot_words[FW_LENGTH]);
        get_length(FN_SPACE, &chapter_set.foot_words[FW_SPACE]);
        get_length(FN_THICK, &chapter_set.foot_words[FW_THICK]);
        uint16_t width = 0, height = 0;
        // The rule's length may not exceed the width of the first page's frame, nor its space and
        // thickness the height. Without such a frame both limits are 0, and so are the three
        // lengths.
        prop_footnote_limits(&width, &height);
        uint16_t *w = chapter_set.foot_words;
        if (w[FW_LENGTH] > width)
            w[FW_LENGTH] = width;
        if (w[FW_SPACE] > height)
            w[FW_SPACE] = height;
        if (w[FW_THICK] > height)
            w[FW_THICK] = height;
    }
    // Comes last on purpose: the tests above depend on the old mode, and applying the popup
    // earlier would read fields that were not open for input.
    int16_t mode = dlg_get_choice(FN_MODE, 4);
    if (mode >= 0 && mode < 4)
        set_mode(mode);
}

void redraw_mode_objects(void) {
    for (int16_t o :
         {FN_START, FN_MARKS_LABEL, FN_TEMPLATE, FN_POSITION, FN_LENGTH, FN_SPACE, FN_THICK, FN_UNITS})
        dlg_obj_update(o);
    for (int16_t o = FN_MARK1; o < FN_MARK1 + FOOT_MARKS; o++)
        dlg_obj_update(o);
}

// Steps through one text block and zeroes the trailer behind each footnote reference. Returns how
// many references with a full trailer were met, including those already zero.
int clear_block_trailers(MEMHANDLE block) {
    uint16_t len = mem_h_size(block);
    uint8_t *t = len ? mem_lock(block, 1) : nullptr;
    if (!t)
        return 0;
    int met = 0;
    bool changed = false;
    for (uint16_t pos = 0; pos < len;) {
        // Preset to the end of the block, so that the walk stops there if the step sets no next
        // position.
        uint16_t next = len;
        int c = txt_step(t, len, pos, &next);
        if (c < 0)
            break;
        uint16_t text_length = 0;
        if (c == TXT_ITEM && foot_ref_at(t, len, pos, &text_length)) {
            // The trailer follows four bytes of head and the reference's text: at position 100
            // with 10 bytes of text it starts at 114. The sum has 32 bits so that it cannot wrap
            // near the end of a large block.
            uint32_t trailer = static_cast<uint32_t>(pos) + 4 + text_length;
            if (trailer + FOOT_TRAILER_BYTES <= len) {
                met++;
                for (uint32_t i = 0; i < FOOT_TRAILER_BYTES; i++)
                    if (t[trailer + i]) {
                        t[trailer + i] = 0;
                        changed = true;
                    }
                // One past the closing byte. If that byte is there the walk skips the whole item;
                // if not, it goes on where txt_step said.
                uint32_t end = trailer + FOOT_TRAILER_BYTES + 1;
                if (end <= len && t[end - 1] == TXT_ITEM_CLOSE)
                    next = static_cast<uint16_t>(end);
            }
        }
        // A step that does not move forward would loop for ever.
        if (next <= pos)
            break;
        pos = next;
    }
    mem_lock(block, 0);
    // A block is marked as changed only if a byte really was, so blocks with clean trailers keep
    // their flags.
    if (changed)
        mem_h_set_flags(block, static_cast<uint16_t>(mem_h_flags(block) | TB_CHANGED));
    return met;
}

} // namespace

extern "C" {

// Gives the size of the first page's frame, with a negative side counted as 0. Both results are
// set to 0 first and stay so when there is no page or frame.
void prop_footnote_limits(uint16_t *width, uint16_t *height) {
    *width = *height = 0;
    const PAGEREC *p = page_host(page_list);
    const FRAMEREC *f = p ? frame_host(p->page_frame) : nullptr;
    if (!f)
        return;
    *width = static_cast<uint16_t>(f->w > 0 ? f->w : 0);
    *height = static_cast<uint16_t>(f->h > 0 ? f->h : 0);
}

// Goes through all blocks of every text file of the chapter and returns the references met; files
// of other kinds are passed over.
int prop_footnote_clear_trailers(void) {
    int met = 0;
    NEARPTR e = chp_file_list;
    for (unsigned g = 0; e && g < kWalkGuard; g++) {
        CHPFILE *f = chp_file_host(e);
        CHPFILEDESC *d = chp_file_desc(e);
        if (!f)
            break;
        if (d && f->kind == CHPK_TEXT) {
            MEMHANDLE b = d->first_block;
            for (unsigned h = 0; b && h < kWalkGuard; h++) {
                met += clear_block_trailers(b);
                b = mem_h_next(b);
            }
        }
        e = f->next;
    }
    return met;
}

// The form edits chapter_set and chapter_flags directly, so fill and read_back need no state of
// their own. Both are saved at the start and put back unless the form ends with OK. Returns 1 only
// for OK.
int16_t prop_footnote_settings(void) {
    CHAPTERSET saved;
    memcpy(&saved, &chapter_set, sizeof saved);
    const uint16_t saved_flags = chapter_flags;
    const bool on_before = (chapter_flags & CHF_FOOTNOTES) != 0;
    OBJECT *tree = nullptr;
    if (dlg_tree_load(0, FN_TREE, &tree) < 0 || !tree)
        return 0;
    dlg_tree = tree;
    meas_unit_next(FN_TREE, FN_UNITS, 0, 0);
    fill();
    dlg_setup(DLG_SETUP_CENTRE | DLG_SETUP_OPEN);
    int16_t exit = 0;
    for (;;) {
        // Remembers the mode the fields were laid out for. read_back needs it to know whether they
        // took input, and the redraw below to see a change.
        int16_t shown = mode_of();
        // The mask drops the top bit, which marks a double click, so that the rest compares with
        // the object numbers. With footnotes off the start field is locked, so no field is opened
        // for editing.
        exit = static_cast<int16_t>(dlg_do(shown == MODE_OFF ? 0 : FN_START) & 0x7FFF);
        if (exit == FN_CANCEL || exit <= 0)
            break;
        // Runs before the buttons act: lengths must be parsed in the unit they were typed in, and
        // a reset has to overwrite the typed marks, not be overwritten by them.
        read_back(shown != MODE_OFF);
        if (exit == FN_OK)
            break;
        if (exit == FN_RESET)
            reset_marks();
        else if (exit == FN_UNITS)
            meas_unit_next(FN_TREE, FN_UNITS, 1, 0);
        // A mark edited while another mode shows is no mark of the chapter.
        fill();
        if (mode_of() != shown || exit == FN_RESET || exit == FN_UNITS)
            redraw_mode_objects();
    }
    dlg_setup(DLG_SETUP_CLOSE);
    if (exit != FN_OK) {
        memcpy(&chapter_set, &saved, sizeof saved);
        chapter_flags = saved_flags;
        return 0;
    }
    // Only going from on to off needs this clearing: the trailers in the text and the repeat bits
    // of the footnote frame belong to footnotes that are no longer set.
    if (on_before && !(chapter_flags & CHF_FOOTNOTES)) {
        prop_footnote_clear_trailers();
        if (FRAMEREC *f = frame_host(footnote_frame))
            f->flags &= static_cast<uint16_t>(~kFootFrameBits);
        if (ed_mode == EDITMODE_TEXT && ed_text_selected)
            ed_clear_text_sel();
    }
    // The reformatting is not done here but left as requests in prop_req for the caller's side to
    // carry out.
    prop_req.chapter_changed = 1;
    prop_req.menus = 1;
    cur_page_no = 0;
    prop_req.reformat = 1;
    return 1;
}

} // extern "C"
