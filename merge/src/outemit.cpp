// The record emitter.
#include "tlx/outemit.h"

#include "qrn1dbf/qrn1dbf.h"
#include "qrn1dm/qrn1dm.h"
#include "tlx/collate.h"
#include "tlx/convert.h"
#include "tlx/filters.h"
#include "tlx/macro.h"
#include "tlx/messages.h"
#include "tlx/model.h"
#include "tlx/options.h"
#include "tlx/recipe.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// These numbers are passed to OutKeyword, which supplies the word written between the braces.
enum { KW_TAG = 1, KW_INDEX = 2, KW_F = 5, KW_INCLUDE = 6, KW_V = 8, KW_FOOTNOTE = 9 };
enum {
    KW_TABLESTART = 10,
    KW_TABLEEND = 11,
    KW_ROWSTART = 12,
    KW_ROWEND = 13,
    KW_CELLSEP = 16,
    KW_LINKUP = 17
};
// VALUE_MAX bounds a field's text, TAG_MAX a tag found by lookup, LOOKUP_MAX a looked-up
// replacement value and RUN_MAX one run of characters in the item 15 lookup.
enum { VALUE_MAX = 16384, TAG_MAX = 32, LOOKUP_MAX = 4096, RUN_MAX = 256 };

// State of one recipe field from OutPrepareView to OutEndView. Events, the alternative tag and
// most pending marks are cleared for every record, while the last text, the sub-view keys and the
// running results carry over from one record to the next.
struct Field {
    int16_t position = 0; // in the view
    int16_t source = -1;  // table, SRC_SUBVIEW or SRC_CALC
    int16_t number = 0;
    uint32_t flags = 0; // item 10
    bool control = false, heading = false, reacts = true;
    bool block_start = false, block_end = false, first_column = false, outside = false;
    // Counted from 1 in the order of the block starts. Block 0 belongs to the view as a whole and
    // holds no heading.
    int16_t block = 0;
    bool repeats = false; // repeat handling
    bool index = false, left_out = false, letters = false, footnote = false;
    uint32_t subtotal = 0, totals = 0;
    int16_t function = 0;
    // The first group break has no finished group before it, so accumulate swallows that one line.
    bool skip_first = true;
    // On a heading, pending forces it to be printed again. On a subtotal or total field it marks
    // the start of a new group.
    bool pending = false, changed = false, empty = false, value_changed = true, letter_flag = false;
    int16_t formatter = -1;
    uint16_t base_type = 0;
    std::string format; // item 22
    DICTABLE *table = nullptr;
    std::string last;  // item 24
    std::string value; // the current value (quoted text for output)
    uint16_t type = 0;
    std::string alt_tag;
    uint32_t events = 0;
    double sum = 0, accumulator = 0; // the group's running result
    double current = 0;              // this record's value

    int32_t count = 0;
    std::string text_current, text_taken; // items 41 and 42
    bool numeric = false;
    // A subtotal field shows the key of the record before, which is why two keys are kept.
    std::string key, previous_key; // sub-view keys
};

struct ViewState {
    std::vector<Field> fields;
    char last_letter = 0;
    int16_t first_column = -1;
};

// Emitting a sub-view field runs another view while references into this map are still held. Map
// nodes do not move when entries are added, so those references stay valid.
std::map<int16_t, ViewState> views;

std::string code(int16_t keyword, const std::string &arg) {
    return "{" + std::string(OutKeyword(keyword)) + ":" + arg + "}";
}
std::string code_plain(int16_t keyword) {
    return "{" + std::string(OutKeyword(keyword)) + "}";
}
void append(const std::string &s) {
    if (!s.empty())
        OutAppend(s.c_str());
}
// An empty argument drops the whole code, so a field without a tag does not write an empty one.
void append_if(int16_t keyword, const std::string &arg) {
    if (!arg.empty())
        append(code(keyword, arg));
}

const char *item(int16_t view, int16_t field, int16_t n) {
    return RecipeGetFieldItem(view, field, n);
}

// Decodes the settings afresh on each call and yields 0 when no format record can be created.
int32_t format_long(const char *encoded, int16_t n) {
    FORMATREC *rec = CREATEFORMATSTRUCT();
    if (!rec)
        return 0;
    DECODEFORMAT(encoded, rec);
    int32_t v = GETFORMATITEMLONG(n, rec);
    DESTROYFORMATSTRUCT(rec);
    return v;
}

std::string format_text(const char *encoded, int16_t n) {
    FORMATREC *rec = CREATEFORMATSTRUCT();
    if (!rec)
        return std::string();
    DECODEFORMAT(encoded, rec);
    const char *p = GETFORMATITEMPTR(n, rec);
    // The text is copied before the record is destroyed, since the pointer may lead into it. A
    // null item becomes empty text.
    std::string v = p ? p : "";
    DESTROYFORMATSTRUCT(rec);
    return v;
}

// A set flag of the table settings: "S" (any text), empty when not set.
bool flag_set(const char *encoded, int16_t n) {
    return !format_text(encoded, n).empty();
}

// The document block of a heading block number, null when the view has none.
DOCBLOCK *block_of(VIEWREC *v, int16_t block) {
    // The upper bound is inclusive because block 0 comes on top of the counted ones: with
    // block_count 2, the blocks 0, 1 and 2 are valid.
    if (!v || !v->blocks || block < 0 || block > (int16_t)v->block_count)
        return nullptr;
    return &v->blocks[block];
}

// Makes the fields of field i's block pending: from the block's start field
// back over the subtotal fields before it, and forward to its end field;
// field i itself excepted.
void block_pending(ViewState &vs, int16_t i) {
    const int16_t block = vs.fields[(size_t)i].block;
    size_t start = vs.fields.size();
    for (size_t k = 0; k < vs.fields.size(); k++) {
        if (vs.fields[k].heading && vs.fields[k].block_start && vs.fields[k].block == block) {
            start = k;
            break;
        }
    }
    if (start == vs.fields.size())
        return;
    // With the start at field 5, subtotal fields 4 and 3 and an ordinary field 2, this marks 4 and
    // 3 and stops. Their pending mark is what makes accumulate close the group.
    for (size_t k = start; k-- > 0 && (vs.fields[k].flags & FF_SUBTOTAL);)
        vs.fields[k].pending = true;
    for (size_t k = start; k < vs.fields.size(); k++) {
        // Field i needs no mark, because its own change already gets it printed.
        if ((int16_t)k != i)
            vs.fields[k].pending = true;
        if (vs.fields[k].flags & FF_BLOCK_END)
            break;
    }
}

// The picture code a formatter took from the filter's FltFileFmt during
// the current format request: it stays a code in the output.
typedef const char *(*FILEFMTPROC)(const char *name, FORMATREC *format);
// Kept at file level because the callback has no parameter through which it could hand the text
// back to quote_formatted.
std::string picture_code;
// Passes the request on to the filter's own function and returns its answer unchanged, keeping a
// copy on the way. Without a filter function or an answer the copy is empty.
const char *picture_thunk(const char *name, FORMATREC *format) {
    auto real = (FILEFMTPROC)OutFileFmt();
    const char *answer = real ? real(name, format) : nullptr;
    picture_code = answer ? answer : "";
    return answer;
}

// Quotes a formatted value, keeping a picture code the filter made.
std::string quote_formatted(const std::string &text) {
    // Quoting the whole text would quote the code too, so the parts before and after it are quoted
    // separately. If the formatter did not carry the code over verbatim, the whole text is quoted.
    if (!picture_code.empty()) {
        size_t at = text.find(picture_code);
        if (at != std::string::npos)
            return MacroQuote(text.substr(0, at)) + picture_code +
                   MacroQuote(text.substr(at + picture_code.size()));
    }
    return MacroQuote(text);
}

// A count is a number even over a text field, so it uses the accumulator and not the text items.
bool text_function(const Field &f) {
    return !f.numeric && f.function != FN_COUNT;
}

std::string number_text(double v) {
    char out[64];
    // Whole numbers below 1e15 are written without a point or exponent, so 12.0 gives "12". Others
    // get up to 15 significant digits, which turns a sum such as 0.1 + 0.2 into "0.3".
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        snprintf(out, sizeof out, "%.0f", v);
    else
        snprintf(out, sizeof out, "%.15g", v);
    return out;
}

// The field's output text (item 0) from its value (plain text, type word).
void format_field(int16_t view, int16_t i, const std::string &plain, uint16_t type) {
    ViewState &vs = views[view];
    Field &f = vs.fields[(size_t)i];
    VIEWREC *v = ModelView(view);
    std::string out;
    // A sub-view field is represented by its key. With an empty key it takes the item 5 text and
    // returns early, without any change tracking.
    if (f.source == SRC_SUBVIEW) {
        f.empty = f.key.empty();
        if (f.empty) {
            RecipeSetFieldItem(view, i, 0, item(view, i, 5));
            return;
        }
        out = MacroQuote(f.key);
    } else {
        const char *formatted = nullptr;
        // Cleared for each field, so that a code from an earlier field cannot be mistaken for part
        // of this one.
        picture_code.clear();
        if (f.formatter >= 0 && !plain.empty()) {
            FORMATREC *rec = CREATEFORMATSTRUCT();
            if (rec) {
                DECODEFORMAT(f.format.c_str(), rec);
                FMTREQUEST request{};
                request.value = (const uint8_t *)plain.data();
                request.length = (uint16_t)plain.size();
                // The type word packs the base type into its low four bits and the form into the
                // next four: 0x12 is base type 2 in form 1.
                request.base_type = (uint8_t)(type & 0x0F);
                request.form = (uint8_t)((type >> 4) & 0x0F);
                request.format = rec;
                request.sort_table = v ? v->sort_table : nullptr;
                request.file_fmt = OutFileFmt() ? (FARPROC)picture_thunk : nullptr;
                request.dm = tlx_dm_manager;
                formatted = FmtFormat(f.formatter, &request);
                // The result is copied into out before the format record goes away. A formatter
                // that returns null leaves the plain value in use.
                out = formatted ? quote_formatted(formatted) : MacroQuote(plain);
                DESTROYFORMATSTRUCT(rec);
            }
        } else {
            out = MacroQuote(plain);
        }
        // The table is asked with unquoted text, so the quoting is taken off first and put back on
        // the answer.
        if (f.table && !out.empty())
            out = MacroQuote(DicTranslate(MacroUnquote(out.data(), out.size()).c_str(), f.table));
    }
    // The item 5 text stands in for an empty result, and it also takes part in the comparisons
    // below.
    if (out.empty()) {
        out = item(view, i, 5);
        f.empty = true;
    } else {
        f.empty = false;
    }
    RecipeSetFieldItem(view, i, 0, out.c_str());
    f.changed = false;
    if (f.heading && f.reacts) {
        // The last text starts as a newline and a tab, which makes a heading's first record count
        // as changed.
        if (out != f.last) {
            f.changed = true;
            f.last = out;
            if (v)
                v->heading_changed = 1;
            // Every other field of its block is printed again.
            block_pending(vs, i);
        }
    }
    // A first repeat count prints the heading again every count records.
    DOCBLOCK *b = f.heading && f.block_start ? block_of(v, f.block) : nullptr;
    // With a count of 3 the heading prints at record 1 and sets the countdown to 2. Records 2 and
    // 3 bring it to 0, and record 4 prints the heading again. A heading printed for another reason
    // restarts the count.
    if (b && b->repeat1) {
        if (f.changed || f.pending) {
            b->countdown1 = (uint16_t)(b->repeat1 - 1);
        } else if (b->countdown1 > 0) {
            b->countdown1--;
        } else {
            f.pending = true;
            block_pending(vs, i);
            v->heading_changed = 1;
            b->countdown1 = (uint16_t)(b->repeat1 - 1);
        }
    }
    // A heading outside the table cannot be written between its rows, so the table has to end
    // first. OutEmitRecord acts on this mark.
    if (f.outside && (f.changed || f.pending) && v)
        v->close_table = 1;
    // Headings are never marked as repeating, so the two uses of the last text do not collide.
    if (f.repeats) {
        f.value_changed = out != f.last;
        f.last = out;
    }
    if (f.letters) {
        std::string p = MacroUnquote(out.data(), out.size());
        char first = p.empty() ? 0 : p[0];
        // The comparison uses the first byte of the formatted output and not of the stored value.
        // The last letter is shared by the view and starts at 0, so an empty first value does not
        // start a letter.
        if (first != vs.last_letter) {
            vs.last_letter = first;
            f.letter_flag = true;
            if (v)
                v->letter_changed = 1;
        } else {
            f.letter_flag = false;
        }
    }
}

// The value of field i for the current record (plain text).
std::string field_value(int16_t view, int16_t i, RECBUFSET *set, uint16_t *type) {
    Field &f = views[view].fields[(size_t)i];
    *type = 0;
    std::string value;
    if (f.source == SRC_SUBVIEW) {
        uint16_t length = 0;
        const uint8_t *key = DbFieldText(f.position, set, type, &length);
        std::string current((const char *)key, length);
        // The line of a finished group is written while the next record is already loaded. With
        // keys A and then B, the field holds A while B is being processed, so the line refers to
        // the group it closes.
        if (f.subtotal) {
            f.key = f.previous_key;
            f.previous_key = current;
        } else {
            f.key = current;
        }
        // The key travels in the field itself, so the returned value and the later lookups play no
        // part here.
        return std::string();
    }
    uint16_t ftype = DbFieldType(view, f.position);
    uint16_t base = ftype & 0x0F;
    // These base types are fetched by DbFieldValue into the shared value buffer, from which the
    // text is copied at once. Their blanks are not trimmed.
    if (base >= 7 && base <= 11) {
        char *buffer = OutValueBuffer();
        uint16_t n = DbFieldValue(VALUE_MAX, buffer, f.position, set);
        value.assign(buffer, n);
        *type = 0x17;
    } else {
        uint16_t length = 0;
        const uint8_t *raw = DbFieldText(f.position, set, type, &length);
        const uint8_t *text = nullptr;
        uint16_t text_length = 0;
        if (raw &&
            DbConvertValue(raw, length, (int16_t)((*type >> 4) & 0x0F), SF_TEXT, &text, &text_length) == 0 &&
            text)
            value.assign((const char *)text, text_length);
        else if (raw)
            value.assign((const char *)raw, length);
        // Trailing blanks go in every case, but leading ones stay for base type 1. So "  12 "
        // becomes "  12" there and "12" for the other types. A value of blanks alone becomes
        // empty.
        size_t end = value.find_last_not_of(' ');
        value.erase(end == std::string::npos ? 0 : end + 1);
        if ((*type & 0x0F) != 1) {
            size_t start = value.find_first_not_of(' ');
            value.erase(0, start == std::string::npos ? value.size() : start);
        }
    }
    f.numeric = (*type & 0x0F) == 2 || (*type & 0x0F) == 6;
    // Taken before the lookups below, so subtotals and totals work on the stored value and not on
    // its dictionary replacement.
    if (f.subtotal || f.totals) {
        if (text_function(f)) {
            f.text_taken = value;
        } else {
            f.current = value.empty() ? 0 : atof(value.c_str());
        }
    }
    // Lookups in the dictionaries of items 14, 16 and 15.
    const std::string d14 = item(view, i, 14);
    if (!d14.empty() && tlx_dm_manager && !value.empty()) {
        // The answer replaces the value, so the later lookups and the formatting see the
        // replacement. Without an answer the value stays.
        const char *answer = DmLookup(tlx_dm_manager, value.c_str(), d14.c_str());
        if (answer)
            value.assign(answer, strnlen(answer, LOOKUP_MAX));
    }
    f.alt_tag.clear();
    const std::string d16 = item(view, i, 16);
    if (!d16.empty() && tlx_dm_manager && !value.empty()) {
        const char *answer = DmLookup(tlx_dm_manager, value.c_str(), d16.c_str());
        // A longer answer is ignored rather than cut, and the field then falls back on its recipe
        // tag.
        if (answer && strlen(answer) <= TAG_MAX)
            f.alt_tag = answer;
    }
    const std::string d15 = item(view, i, 15);
    if (!d15.empty() && tlx_dm_manager && !value.empty()) {
        std::string out;
        // The value is split where alphabetic and other characters meet, and each run is looked up
        // by itself. For example "ab-cd" gives the runs "ab", "-" and "cd". A run without an
        // answer is copied as it is, and a run over 256 characters is looked up in pieces.
        for (size_t at = 0; at < value.size();) {
            bool alpha = SortIsAlpha((uint8_t)value[at]) != 0;
            size_t end = at;
            while (end < value.size() && end - at < RUN_MAX &&
                   (SortIsAlpha((uint8_t)value[end]) != 0) == alpha)
                end++;
            std::string run = value.substr(at, end - at);
            const char *answer = DmLookup(tlx_dm_manager, run.c_str(), d15.c_str());
            out += answer ? answer : run;
            at = end;
        }
        value = out.substr(0, VALUE_MAX);
    }
    // Events: the answer for the value in the item 19 dictionaries.
    const std::string d19 = item(view, i, 19);
    if (!d19.empty()) {
        // These items hold the arguments of events 1 to 15, stored at 25 plus the event number.
        // They are cleared so that a record without events does not reuse those of the record
        // before.
        for (int16_t n = 26; n <= 40; n++)
            RecipeSetFieldItem(view, i, n, "");
        if (tlx_dm_manager && !value.empty()) {
            const char *answer = DmLookup(tlx_dm_manager, value.c_str(), d19.c_str());
            if (answer)
                OutApplyEvents(view, i, answer);
        }
    }
    return value;
}

// Appends one field's text (a sub-view field processes its sub-view here).
void emit_field(int16_t view, int16_t i) {
    ViewState &vs = views[view];
    Field &f = vs.fields[(size_t)i];
    VIEWREC *v = ModelView(view);
    // A field outside the table gets no cell settings, even while a table is open.
    bool in_table = v && v->table_open && !f.outside;
    if (f.letters && f.letter_flag) {
        std::string p = item(view, i, 0);
        std::string letter = MacroUnquote(p.data(), p.size()).substr(0, 1);
        // The letter is taken from the formatted text, as in format_field, and comes before the
        // field's own tag.
        append(code(KW_TAG, "TLX_LETTER") + MacroQuote(letter));
    }
    if (f.empty) {
        // A tag from a dictionary or an event wins over the recipe's own. It is quoted as plain
        // text, while the recipe's tag goes out unchanged.
        append_if(KW_TAG, f.alt_tag.empty() ? std::string(item(view, i, 8)) : MacroQuote(f.alt_tag));
        append(item(view, i, 5));
    } else {
        // The order here is the order in the output: file before, tag, text before, item 3, the
        // value, item 4, file after, text after, then the index and footnote entries.
        if (f.events & (1u << EV_FILE_BEFORE))
            append_if(KW_INCLUDE, item(view, i, 31));
        append_if(KW_TAG, f.alt_tag.empty() ? std::string(item(view, i, 7)) : MacroQuote(f.alt_tag));
        if (f.events & (1u << EV_TEXT_BEFORE))
            append(item(view, i, 29));
        append(item(view, i, 3));
        // Leaving a field out drops just its value. The texts around it and its index and footnote
        // entries are still written.
        if (!f.left_out) {
            if (f.events & (1u << EV_REPLACE_FIELD)) {
                append(item(view, i, 35));
            } else if (f.events & (1u << EV_REPLACE_FIELD_FILE)) {
                // The comparison with the current view keeps a view from processing itself without
                // end. A field that refers to its own view prints its text instead.
                append_if(KW_INCLUDE, item(view, i, 36));
            } else if (f.source == SRC_SUBVIEW && f.number != view) {
                VIEWREC *sub = ModelView(f.number);
                if (sub) {
                    size_t n = std::min(f.key.size(), sizeof sub->key);
                    // The key is cut to the size of the sub-view's key buffer, and its length is
                    // stored beside it because no terminator is added.
                    memcpy(sub->key, f.key.data(), n);
                    sub->key_length = (uint16_t)n;
                }
                // Text collected so far is flushed first, so that it stands ahead of the
                // sub-view's output.
                OutFlush();
                OutProcessView(f.number);
                char number[16];
                snprintf(number, sizeof number, "%d", view);
                // The code names this view again once the sub-view is done, so what follows is
                // marked as belonging to it.
                append(code(KW_V, number));
            } else {
                append(item(view, i, 0));
            }
        }
        append(item(view, i, 4));
        if (f.events & (1u << EV_FILE_AFTER))
            append_if(KW_INCLUDE, item(view, i, 32));
        if (f.events & (1u << EV_TEXT_AFTER))
            append(item(view, i, 30));
        if (f.index)
            append_if(KW_INDEX, item(view, i, 0));
        if (f.footnote)
            append_if(KW_FOOTNOTE, item(view, i, 0));
    }
    if (in_table) {
        const char *cell = item(view, i, 21);
        // Cell settings come in pairs of a flag and its text: 0 and 1 for a filled cell, 14 and 15
        // for an empty one. They take precedence over the alternating row tint.
        int16_t flag = f.empty ? 14 : 0;
        if (cell[0] && flag_set(cell, flag)) {
            append(format_text(cell, (int16_t)(flag + 1)));
        } else if (v->row_tint == 0 && v->tint1 == 'S') {
            append(v->tint1_text);
        } else if (v->row_tint == 1 && v->tint2 == 'S') {
            append(v->tint2_text);
        }
    }
}

// Sends the group's result through the same formatting and output as an ordinary value, replacing
// the field's item 0. The types say what the result is: 0x11 for text and 0x12 for a number. A
// sub-view field ignores both and uses its key.
void subtotal_line(int16_t view, int16_t i) {
    Field &f = views[view].fields[(size_t)i];
    std::string text;
    uint16_t type = 0x11;
    if (f.source != SRC_SUBVIEW) {
        if (text_function(f))
            text = f.text_current;
        else {
            text = number_text(f.accumulator);
            type = 0x12;
        }
    }
    format_field(view, i, text, type);
    emit_field(view, i);
}

// Adds the current record to a group, or first closes the finished group and starts a new one. For
// a sum over 5 and 7 with a break before 3, the accumulator goes 5, 12, the line shows 12, and the
// new group starts at 3.
void accumulate(int16_t view, int16_t i) {
    Field &f = views[view].fields[(size_t)i];
    // The group's result stays in the accumulator until its line is out;
    // the record's own value is kept apart.
    double value = f.current;
    if (f.pending) {
        // OutEmitRecord does not clear this mark on totals. Dropping it here means the first
        // record starts the total and the later ones add to it.
        if (f.totals)
            f.pending = false;
        if (f.skip_first)
            f.skip_first = false;
        else
            subtotal_line(view, i);
        // The old result has just been written, so it can now be overwritten with the new group's
        // first value.
        f.accumulator = value;
        switch (f.function) {
        case FN_AVERAGE:
            // The record that opens a group is its first member, so the count starts at 1 and not
            // at 0.
            f.count = 1;
            f.sum = f.accumulator = value;
            break;
        case FN_COUNT:
            f.count = 1;
            f.accumulator = 1;
            break;
        case FN_RECALC:
            break;
        default:
            f.text_current = f.text_taken;
            break;
        }
        // The running sum, least or greatest starts from this record.
        if (f.function == FN_SUM || f.function == FN_MINIMUM || f.function == FN_MAXIMUM)
            f.sum = value;
        return;
    }
    switch (f.function) {
    case FN_SUM:
        f.sum += value;
        f.accumulator = f.sum;
        break;
    case FN_AVERAGE:
        // The sum and count are kept apart from the result, so the values 4 and 8 give 12 over 2,
        // which is 6.
        f.sum += value;
        f.count++;
        f.accumulator = f.sum / f.count;
        break;
    case FN_MINIMUM:
    case FN_MAXIMUM: {
        bool min = f.function == FN_MINIMUM;
        // Texts are compared byte by byte. An empty stored text is replaced by whatever comes
        // next, so it never stands as the least value.
        if (text_function(f)) {
            int c = strcmp(f.text_taken.c_str(), f.text_current.c_str());
            if (f.text_current.empty() || (min ? c < 0 : c > 0))
                f.text_current = f.text_taken;
        } else {
            // The sum field holds the least or greatest value so far for these two functions.
            f.accumulator = min ? std::min(f.sum, value) : std::max(f.sum, value);
            f.sum = f.accumulator;
        }
        break;
    }
    case FN_COUNT:
        f.count++;
        f.accumulator = f.count;
        break;
    case FN_CURRENT:
        f.text_current = f.text_taken;
        f.accumulator = value;
        break;
    default:
        break;
    }
}

// Runs accumulate for the subtotal fields of a record. At the final point there is no new record,
// so it just writes the lines of the groups still open.
void subtotal_blocks(int16_t view, bool final_point) {
    ViewState &vs = views[view];
    VIEWREC *v = ModelView(view);
    // Subtotal lines that follow a change outside the table, or the last record, belong after the
    // table, so it is ended first.
    if (v && v->method == METHOD_TABLE && (v->close_table || final_point) && v->table_open)
        OutTableEnd(view);
    // The groups are taken from the last to the first, but the fields inside a group run forward.
    // With groups at fields 0 to 1 and 4 to 5 the order is 4, 5, 0, 1, so a later block's
    // subtotals come before an earlier one's.
    for (int n = (int)vs.fields.size() - 1; n >= 0; n--) {
        if (!(vs.fields[(size_t)n].flags & FF_SUBTOTAL_FIRST))
            continue;
        for (size_t k = (size_t)n; k < vs.fields.size(); k++) {
            if (k != (size_t)n && !(vs.fields[k].flags & FF_SUBTOTAL))
                break;
            if (!vs.fields[k].subtotal)
                continue;
            if (final_point)
                subtotal_line(view, (int16_t)k);
            else
                accumulate(view, (int16_t)k);
        }
    }
}

} // namespace

extern "C" {

// Looks the view up with find, because indexing the map would create state for an unknown view. A
// view or field that does not exist counts as not empty.
int16_t OutFieldIsEmpty(int16_t view, int16_t field) {
    auto it = views.find(view);
    if (it == views.end() || field < 0 || (size_t)field >= it->second.fields.size())
        return 0;
    return it->second.fields[(size_t)field].empty ? 1 : 0;
}

// True when the value equals the one of the record before and the field has a repeat tag or repeat
// text.
int16_t OutFieldShowsRepeat(int16_t view, int16_t field) {
    auto it = views.find(view);
    if (it == views.end() || field < 0 || (size_t)field >= it->second.fields.size())
        return 0;
    const Field &f = it->second.fields[(size_t)field];
    return f.repeats && !f.value_changed ? 1 : 0;
}

// Bit e stands for event e, so bit 0 is unused. The mask covers the current record, as
// OutEmitRecord clears it at the start of the next.
uint32_t OutFieldEventMask(int16_t view, int16_t field) {
    auto it = views.find(view);
    if (it == views.end() || field < 0 || (size_t)field >= it->second.fields.size())
        return 0;
    return it->second.fields[(size_t)field].events;
}

// Reads a dictionary answer made of groups like "{word:argument}" and records each known event on
// the field and on the view. Text between the groups and unknown words are skipped.
void OutApplyEvents(int16_t view, int16_t field, const char *answer) {
    auto it = views.find(view);
    VIEWREC *v = ModelView(view);
    if (it == views.end() || !v || field < 0 || (size_t)field >= it->second.fields.size() || !answer)
        return;
    Field &f = it->second.fields[(size_t)field];
    std::string s = answer;
    for (size_t at = s.find('{'); at != std::string::npos; at = s.find('{', at + 1)) {
        // The group's end, counting nested braces.
        int depth = 0;
        size_t end = at;
        for (; end < s.size(); end++) {
            if (s[end] == '{')
                depth++;
            else if (s[end] == '}' && --depth == 0)
                break;
        }
        // A group without its closing brace ends the reading, but the events found before it stay
        // in force.
        if (end >= s.size())
            break;
        std::string inner = s.substr(at + 1, end - at - 1);
        // The first colon separates word and argument, so later colons stay in the argument:
        // "{w:a:b}" gives "w" and "a:b".
        size_t colon = inner.find(':');
        std::string word = inner.substr(0, colon);
        bool has_arg = colon != std::string::npos;
        std::string arg = has_arg ? inner.substr(colon + 1) : std::string();
        for (int16_t e = 1; e <= 16; e++) {
            if (word != OutEvent(e))
                continue;
            f.events |= 1u << e;
            v->event_mask |= 1u << e;
            // Event 16 keeps its argument in the alternative tag only.
            if (e != EV_REPLACE_TAG)
                RecipeSetFieldItem(view, field, (int16_t)(25 + e), arg.c_str());
            // An event without an argument still sets its mask bits, but leaves the view's suffix
            // and replacement texts untouched.
            if (!has_arg)
                break;
            switch (e) {
            case EV_TAG_SUFFIX:
                snprintf(v->tag_suffix, sizeof v->tag_suffix, "%s", arg.c_str());
                break;
            case EV_REPLACE_RECORD:
                snprintf(v->replacement, sizeof v->replacement, "%s", arg.c_str());
                break;
            case EV_REPLACE_RECORD_FILE:
                // The file name is wrapped in an include code here, so OutEmitRecord can write
                // either kind of replacement the same way.
                snprintf(v->replacement, sizeof v->replacement, "{%s:%s}", OutKeyword(KW_INCLUDE),
                         arg.c_str());
                break;
            case EV_SETSTRING:
                // Only the slots "0"-"9" store.
                if (arg.size() >= 2 && arg[0] >= '0' && arg[0] <= '9')
                    OutSetString((int16_t)(arg[0] - '0'), arg.c_str() + 2);
                break;
            case EV_REPLACE_TAG:
                f.alt_tag = arg.substr(0, TAG_MAX);
                break;
            default:
                break;
            }
            break;
        }
        // Continues after the closing brace, so groups nested in an argument are not taken as
        // events of their own.
        at = end;
    }
}

// Builds the state that OutEmitRecord and OutEndView rely on, so it has to run before them. It
// discards the former state of the view, including its table pointers, which OutEndView must have
// freed by then.
int16_t OutPrepareView(int16_t view) {
    VIEWREC *v = ModelView(view);
    if (!v)
        return 0;
    ViewState &vs = views[view];
    vs = ViewState{};
    v->table_open = v->close_table = v->subtotals = 0;
    if (DOCBLOCK *b0 = block_of(v, 0); b0 && b0->repeat2) {
        // The opening text is written now, so the countdown starts full and the first record does
        // not write it again.
        b0->countdown2 = b0->repeat2;
        append(b0->text);
    }
    FIELDLIST *list = RecipeViewFields(view);
    uint16_t count = list ? list->count : 0;
    vs.fields.resize(count);
    int16_t block = 0;
    for (uint16_t k = 0; k < count; k++) {
        int16_t i = (int16_t)k;
        Field &f = vs.fields[k];
        PACKEDSTR entry = RecipeFieldEntry(view, i);
        // The field reference is stored as two bytes, low byte first: 0x05 0x01 reads as 0x0105.
        f.position = entry ? (int16_t)(entry[FE_FIELD_REF] | (entry[FE_FIELD_REF + 1] << 8)) : 0;
        f.number = f.position;
        // The call receives the number by address and may change it, so position keeps the
        // reference as it stood in the recipe.
        f.source = DbMapViewField(view, &f.number);
        f.flags = (uint32_t)RecipeGetFieldLong(view, i, 10);
        f.control = (f.flags & FF_CONTROL) != 0;
        f.heading = (f.flags & FF_HEADING) != 0;
        f.reacts = !(f.flags & FF_NO_CHANGE);
        // An unlikely text instead of an empty one, so that even an empty first value differs from
        // it.
        f.last = "\n\t";
        if (f.heading) {
            if (f.flags & FF_BLOCK_START) {
                block++;
                f.block_start = true;
                // A zero countdown makes the first record write the block's text and restart the
                // count.
                if (DOCBLOCK *b = block_of(v, block))
                    b->countdown1 = b->countdown2 = 0;
            }
            f.block = block;
            if (v->blocks && block <= v->block_count && v->blocks[block].outside)
                f.outside = true;
            else if (v->method == METHOD_TABLE && vs.first_column < 0)
                vs.first_column = i;
            f.block_end = (f.flags & FF_BLOCK_END) != 0;
        }
        if (v->method == METHOD_TABLE && f.flags == 0 && vs.first_column < 0)
            vs.first_column = i;
        f.repeats = !f.heading && (item(view, i, 9)[0] || item(view, i, 6)[0]);
        f.subtotal = f.flags & FF_SUBTOTALS;
        f.totals = f.flags & FF_TOTALS;
        if (f.subtotal)
            v->subtotals = 1;
        // Makes the first record start the total instead of adding to an unset one.
        if (f.totals)
            f.pending = true;
        f.function = (int16_t)RecipeGetFieldLong(view, i, 11);
        const char *options = item(view, i, 20);
        if (options[0]) {
            f.index = format_long(options, 0) != 0;
            f.left_out = format_long(options, 1) != 0;
            f.letters = format_long(options, 2) != 0;
            f.footnote = format_long(options, 3) != 0;
        }
        uint16_t type = DbFieldType(view, f.position);
        // Dictionary output writes raw values, so it needs no formatter.
        if ((type & 0x0F) && v->method != METHOD_DICTIONARY) {
            f.format = item(view, i, 22);
            f.formatter = FmtFind(format_text(f.format.c_str(), 0).c_str());
            if (f.formatter >= 0)
                f.base_type = tlx_formatters[f.formatter].type;
        }
        const char *table = item(view, i, 17);
        if (table[0])
            f.table = DicLoadTable(table);
    }
    for (Field &f : vs.fields)
        f.first_column = false;
    if (vs.first_column >= 0)
        vs.fields[(size_t)vs.first_column].first_column = true;
    return 0;
}

// Works in two passes. The first fetches and formats every field, because a later heading or event
// can still change what is printed for earlier fields. The second writes the record in field
// order.
int16_t OutEmitRecord(int16_t view, RECBUFSET *set) {
    VIEWREC *v = ModelView(view);
    auto it = views.find(view);
    if (!v || it == views.end())
        return OutRunError();
    ViewState &vs = it->second;
    v->event_mask = 0;
    v->heading_changed = v->letter_changed = 0;
    v->tag_suffix[0] = 0;
    for (Field &f : vs.fields) {
        f.events = 0;
        f.alt_tag.clear();
        // Totals keep their mark, which accumulate clears once the first record has been taken in.
        if (!f.totals)
            f.pending = false;
    }
    std::string line;
    for (size_t k = 0; k < vs.fields.size(); k++) {
        uint16_t type = 0;
        std::string value = field_value(view, (int16_t)k, set, &type);
        if (v->method == METHOD_DICTIONARY) {
            // A dictionary record is one line: the first field cut to 256 characters, a tab, then
            // the other fields joined without separators, each cut to 765.
            if (k == 0)
                line += value.substr(0, 256) + "\t";
            else
                line += value.substr(0, 765);
        } else {
            format_field(view, (int16_t)k, value, type);
        }
    }
    if (v->method == METHOD_DICTIONARY) {
        line += "\r\n";
        OutAppend(line.c_str());
        return OutFlushWork();
    }
    // An empty suffix is written first, so that the one from the record before does not carry
    // over.
    append("{" + std::string(OutEvent(EV_TAG_SUFFIX)) + ":}");
    if (v->event_mask & (1u << EV_TAG_SUFFIX))
        append("{" + std::string(OutEvent(EV_TAG_SUFFIX)) + ":" + v->tag_suffix + "}");
    // The replacement stands for the whole record. Returning here also keeps the record out of
    // subtotals and totals and leaves the repeat count of block 0 and the row tints where they
    // were.
    if (v->event_mask & ((1u << EV_REPLACE_RECORD) | (1u << EV_REPLACE_RECORD_FILE))) {
        append(v->replacement);
        return OutFlush();
    }
    if (v->event_mask & (1u << EV_NEWPAGE))
        append("{" + std::string(OutEvent(EV_NEWPAGE)) + "}");
    if (v->event_mask & (1u << EV_NEWCOLUMN))
        append("{" + std::string(OutEvent(EV_NEWCOLUMN)) + "}");
    if (v->method == METHOD_TABLE && v->close_table && v->table_open)
        OutTableEnd(view);
    // Has to come before the fields, since the lines written here belong to the group that ended
    // with the record before.
    if (v->subtotals)
        subtotal_blocks(view, false);
    // Block 0's second repeat count: its end text and text every count records.
    if (DOCBLOCK *b0 = block_of(v, 0); b0 && b0->repeat2) {
        // With a count of 3, records 1 to 3 bring the countdown to 0, and record 4 writes the end
        // text and the opening text and starts over.
        if (b0->countdown2 == 0) {
            append(b0->end_text);
            append(b0->text);
            b0->countdown2 = b0->repeat2;
        }
        b0->countdown2--;
    }
    // Control fields at the end print nothing, so the row has to end after the last field before
    // them.
    size_t last = vs.fields.size();
    while (last > 0 && vs.fields[last - 1].control)
        last--;
    for (size_t k = 0; k < vs.fields.size(); k++) {
        Field &f = vs.fields[k];
        int16_t i = (int16_t)k;
        char number[16];
        snprintf(number, sizeof number, "%d", (int)k + 1);
        // Field numbers in the output count from 1. The code is written for control fields too, so
        // the numbering has no gaps.
        append(code(KW_F, number));
        if (f.control)
            continue;
        if (f.first_column) {
            if (!v->table_open)
                OutTableStart(view, i);
            append(code_plain(KW_ROWSTART));
        }
        // Read after the table start above, so the first column already counts as inside the new
        // table.
        bool in_table = v->table_open && !f.outside;
        if (f.heading) {
            // A second repeat count closes and opens the block's text every
            // count records while its heading stays.
            DOCBLOCK *b = block_of(v, f.block);
            bool second = b && b->repeat2;
            if ((f.changed && f.reacts) || f.pending) {
                if (f.block_start && second)
                    b->countdown2 = 0;
                emit_field(view, i);
            } else {
                // With a count of 2, the text follows the heading at record 1. At record 3 the end
                // text is written here, and the end field opens the text again.
                if (f.block_start && second && b->countdown2 == 0)
                    append(b->end_text);
                if (in_table)
                    append(code_plain(KW_LINKUP));
                append_if(KW_TAG, item(view, i, 9));
                append(item(view, i, 6));
            }
            if (f.block_end && second) {
                if (b->countdown2 == 0) {
                    append(b->text);
                    b->countdown2 = b->repeat2;
                }
                b->countdown2--;
            }
        } else if (!f.subtotal && !f.totals) {
            // A repeated value is replaced by its repeat tag and text. An empty repeated value
            // without an item 5 text prints nothing at all.
            if (!f.repeats || f.value_changed) {
                emit_field(view, i);
            } else if (!f.empty || item(view, i, 5)[0]) {
                append_if(KW_TAG, f.alt_tag.empty() ? std::string(item(view, i, 9)) : MacroQuote(f.alt_tag));
                append(item(view, i, 6));
            }
        } else if (f.totals) {
            // Totals are gathered here and printed in OutEndView. Subtotal fields write nothing at
            // this point, because subtotal_blocks has already handled them.
            accumulate(view, i);
        }
        if (in_table) {
            if (k + 1 < last) {
                append(code_plain(KW_CELLSEP));
            } else if (k + 1 == last) {
                append(code_plain(KW_ROWEND));
                // The countdown belongs to the tint of the row just ended. With intervals 2 and 1
                // the rows get the tints 0, 0, 1, 0, 0, 1. An interval of 0 behaves like 1.
                uint16_t &countdown = v->row_tint == 0 ? v->row_countdown1 : v->row_countdown2;
                if (countdown > 0)
                    countdown--;
                if (countdown == 0) {
                    // Refilled before the tint flips, because the interval is chosen by the old
                    // tint.
                    countdown = v->row_tint == 0 ? v->interval1 : v->interval2;
                    v->row_tint = v->row_tint ? 0 : 1;
                }
            }
        }
    }
    if (view == 0 && RecipeGetItemLong(222) > 0)
        OutPrintPoint(0);
    return OutFlush();
}

// The order matters: the open groups print their subtotals, the table is closed, then the totals
// follow. The translation tables are freed last, because the totals still pass through
// format_field, which uses them.
void OutEndView(int16_t view) {
    VIEWREC *v = ModelView(view);
    auto it = views.find(view);
    if (!v || it == views.end())
        return;
    if (v->subtotals)
        subtotal_blocks(view, true);
    if (v->method == METHOD_TABLE && v->table_open)
        OutTableEnd(view);
    for (size_t k = 0; k < it->second.fields.size(); k++) {
        Field &f = it->second.fields[k];
        if (!f.totals)
            continue;
        f.pending = true;
        f.skip_first = false;
        subtotal_line(view, (int16_t)k);
    }
    for (Field &f : it->second.fields) {
        if (f.table)
            DicFreeTable(f.table);
        // Cleared after freeing, so that a second call does not free the same table again.
        f.table = nullptr;
    }
}

void OutTableStart(int16_t view, int16_t first_column) {
    VIEWREC *v = ModelView(view);
    auto it = views.find(view);
    if (!v || it == views.end())
        return;
    // A new table starts with the first tint and full countdowns, and the request to close the
    // former one is dropped.
    v->table_open = 1;
    v->close_table = 0;
    v->row_tint = 0;
    v->row_countdown1 = v->interval1;
    v->row_countdown2 = v->interval2;
    char n[16];
    // Columns are counted from the first one to the end of the field list: 7 fields with the first
    // column at 2 give 5.
    snprintf(n, sizeof n, "%d", (int)it->second.fields.size() - first_column);
    std::string arg = n;
    if (v->predefined == 'F')
        arg += std::string(",") + v->table_file;
    append(code(KW_TABLESTART, arg));
    if (v->no_headers == 'N')
        return;
    const char *head = item(view, first_column, 21);
    // For heading row r the cell settings hold the text at r + 1, the tag at r + 4, and a flag
    // with its text at 2r + 6 and 2r + 7. Row 1 thus uses items 2, 5, 8 and 9, and row 3 uses 4,
    // 7, 12 and 13.
    for (int16_t r = 1; r <= 3; r++) {
        // The first column decides whether a heading row exists. If its text is empty, the row is
        // skipped even when other columns have one.
        if (!head[0] || format_text(head, (int16_t)(r + 1)).empty())
            continue;
        snprintf(n, sizeof n, "%d", r);
        append(code(KW_ROWSTART, n));
        for (size_t k = (size_t)first_column; k < it->second.fields.size(); k++) {
            const char *cell = item(view, (int16_t)k, 21);
            std::string tag = format_text(cell, (int16_t)(4 + r));
            if (tag.empty())
                tag = "TLX_HEAD" + std::to_string(r);
            append(code(KW_TAG, tag));
            append(format_text(cell, (int16_t)(r + 1)));
            if (flag_set(cell, (int16_t)(2 * r + 6)))
                append(format_text(cell, (int16_t)(2 * r + 7)));
            if (k + 1 < it->second.fields.size())
                append(code_plain(KW_CELLSEP));
        }
        append(code_plain(KW_ROWEND));
        OutFlush();
    }
}

void OutTableEnd(int16_t view) {
    VIEWREC *v = ModelView(view);
    if (!v)
        return;
    append(code_plain(KW_TABLEEND));
    // Callers test this mark before they end a table, so the end code is not written twice.
    v->table_open = 0;
}

namespace {
void table_end_call(int16_t view) {
    OutTableEnd(view);
}
} // namespace

// Registers this emitter and the macro functions as the callbacks of the output run. Entries not
// assigned here stay null.
void OutUseStandardCalls(void) {
    OUTCALLS c{};
    c.prepare_view = OutPrepareView;
    c.emit_record = OutEmitRecord;
    c.end_view = OutEndView;
    c.table_end = table_end_call;
    c.macro_begin = MacroBegin;
    c.macro_process = MacroProcessText;
    c.macro_end = MacroEnd;
    OutSetCalls(&c);
}

} // extern "C"
