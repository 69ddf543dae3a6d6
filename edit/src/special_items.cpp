// Special items in the text stream: building an item's record, reading the
// payload of an item at the cursor, writing an item at the cursor, and the
// Insert and Edit Special Item commands that choose the dialog.
#include <cstdio>
#include <cstring>
#include <string>

#include "compose/hyph.h"
#include "edit/edit.h"
#include "edit/eqnedit.h"
#include "edit/frames.h"
#include "edit/special.h"
#include "edit/textedit.h"
#include "foot/foot.h"
#include "model/paraindex.h"
#include "model/textblock.h"
#include "model/txtstream.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"

// Turns special items into byte records in a text block and back into fields, and routes the
// Insert and Edit commands to a dialog. spec_build_record makes the bytes; spec_replace_item puts
// them at the cursor held in g_model.text_sel, removes the item they replace, marks the block
// changed and settles the cursor. The parsers go the other way, working on a payload such as the
// one spec_item_at finds. The commands read the same cursor, so the selection must be set before
// they run. spec_host holds callbacks that may be unset; a dialog without one answers 0.
SPECHOST spec_host = {};

namespace {

// The byte is unsigned on purpose: with a signed char, the characters from 128 up would be
// negative and count as control codes.
bool is_control(uint8_t c) {
    return c < 32;
}

// Characters that the index entry's texts double.
bool is_index_mark(char c) {
    // put_doubled and spec_index_parse must agree on this set. The text "a;b" is stored as "a;;b",
    // so its semicolon is not taken for the start of the secondary entry.
    return c == '[' || c == ']' || c == ';';
}

// Appends a string to a bounded buffer; false when it does not fit.
struct OUTBUF {
    char *p;
    // cap counts the closing zero and n does not. The text is closed again after each character,
    // so it is a valid string even when a later put fails.
    size_t cap, n;
    bool put(char c) {
        // One byte stays free for the zero: with cap 4 three characters go in and the fourth is
        // refused. The test also refuses cap 0, where cap - 1 would wrap.
        if (n + 1 >= cap)
            return false;
        p[n++] = c;
        p[n] = 0;
        return true;
    }
    // A failure can leave part of the text, or one half of a doubled mark, in the buffer, so the
    // caller has to throw the result away.
    bool put_doubled(const char *s) {
        for (; *s; s++)
            if (!put(*s) || (is_index_mark(*s) && !put(*s)))
                return false;
        return true;
    }
};

// The text of a field (a zero ends it early) as a length.
size_t field_length(const char *text, size_t cap) {
    // Reads no further than cap, so a field filled to its last byte without a zero is still
    // measured; a null text counts as empty.
    return text ? strnlen(text, cap) : 0;
}

} // namespace

// ---- Records ----

size_t spec_build_record(uint8_t type, int16_t position, const char *text, const char *text2,
                         uint16_t reserve, uint8_t *out, size_t cap) {
    // An empty or null text builds no record. spec_replace_item relies on this 0: with an old item
    // at the cursor it means deletion.
    const size_t n = field_length(text, SPEC_PAYLOAD_MAX);
    if (!n)
        return 0;
    uint8_t payload[SPEC_PAYLOAD_MAX + 2 * SPEC_FIELD + 8];
    size_t m = 0;
    // A piece that does not fit is left out whole, so m counts only bytes that were really copied
    // and payload is not overrun.
    auto add = [&](const void *bytes, size_t count) {
        if (m + count <= sizeof payload) {
            std::memcpy(payload + m, bytes, count);
            m += count;
        }
    };
    // These types keep their first text in brackets. A target named "fig1" with the second text
    // "Map" is stored as "[fig1]Map", which spec_named_parse takes apart again.
    const bool bracketed = type == ITEM_XREF || type == ITEM_XREF_TARGET || type == ITEM_XREF_TARGET_TEXT;
    if (bracketed)
        add("[", 1);
    const size_t names = SPEC_NAME_CHARS;
    // Target names are cut to the length the parsers keep. The text of an ITEM_XREF holds a code
    // and a format besides the name, so that limit does not apply to it.
    const bool named = type == ITEM_XREF_TARGET_TEXT || type == ITEM_XREF_TARGET;
    add(text, named && n > names ? names : n);
    if (bracketed)
        add("]", 1);
    if (type == ITEM_XREF_TARGET_TEXT && text2) {
        size_t t = field_length(text2, SPEC_NAMED_CHARS);
        add(text2, t);
    }
    if (type == ITEM_ANCHOR) {
        // The index is the position itself. "Map" with position 2 becomes "Map[^]"; position 0 or
        // one out of range adds nothing and reads back as 0.
        static const char *const kMarks[] = {"", "[v]", "[^]", "[-]"};
        if (position >= 1 && position <= 3)
            add(kMarks[position], 3);
    }
    // Four bytes of head, the payload, the reserve and the closing byte. For an anchor "ab" with
    // no reserve that is 4 + 2 + 0 + 1 = 7.
    const size_t total = 4 + m + reserve + 1;
    if (total > cap || m + 1 > 0xFFFFu)
        return 0;
    // The stored length is one more than the payload and leaves out the reserve; spec_item_at
    // takes the one off again. A payload of 299 bytes gives 300, stored low byte first as 0x2C,
    // 0x01.
    const uint16_t L = static_cast<uint16_t>(m + 1);
    out[0] = TXT_ITEM;
    out[1] = static_cast<uint8_t>(L & 0xFF);
    out[2] = static_cast<uint8_t>(L >> 8);
    out[3] = type;
    std::memcpy(out + 4, payload, m);
    // The reserve lies between payload and closing byte. As the length does not count it, a reader
    // of the payload does not see it.
    std::memset(out + 4 + m, 0, reserve);
    out[4 + m + reserve] = TXT_ITEM_CLOSE;
    return total;
}

// Answers 0 and leaves the results untouched unless both a length and an end are found. The
// payload is not copied: the pointer goes into the text passed in and is good only while that text
// stays unchanged.
int spec_item_at(const uint8_t *text, uint16_t len, uint16_t offset, uint8_t *type, const uint8_t **payload,
                 uint16_t *payload_len) {
    const int32_t L = text ? txt_item_length(text, len, offset) : -1;
    // A length of 1 is a valid item with an empty payload. Anything lower has to be refused here,
    // because L - 1 would wrap in 16 bits.
    if (L < 1 || txt_item_end(text, len, offset) < 0)
        return 0;
    *type = text[offset + 3];
    *payload = text + offset + 4;
    *payload_len = static_cast<uint16_t>(L - 1);
    return 1;
}

// Joins primary, its key, secondary and its key. "Maps", "maps", "Sea" and an empty fourth text
// give "Maps[maps];Sea"; the brackets and semicolon added here are single, those inside the texts
// doubled.
void spec_index_payload(const char *const texts[4], char *out, size_t cap) {
    OUTBUF b{out, cap, 0};
    if (cap)
        out[0] = 0;
    // Without a primary text there is no entry, and the buffer keeps the empty string set above.
    if (!texts[0] || !*texts[0])
        return;
    bool ok = b.put_doubled(texts[0]);
    if (ok && texts[1] && *texts[1])
        ok = b.put('[') && b.put_doubled(texts[1]) && b.put(']');
    // The second key is looked at only inside this branch, since a key has no place in the format
    // without its secondary text.
    if (ok && texts[2] && *texts[2]) {
        ok = b.put(';') && b.put_doubled(texts[2]);
        if (ok && texts[3] && *texts[3])
            ok = b.put('[') && b.put_doubled(texts[3]) && b.put(']');
    }
    if (!ok && cap)
        out[0] = 0; // a cut entry would change its meaning: none at all
}

// Undoes spec_index_payload in one pass, with field as the state. "a;;b[k];c" gives "a;b", "k",
// "c" and an empty fourth text.
void spec_index_parse(const uint8_t *payload, size_t n, char texts[4][SPEC_INDEX_CHARS + 1]) {
    for (int k = 0; k < 4; k++)
        texts[k][0] = 0;
    size_t len[4] = {0, 0, 0, 0};
    int field = 0; // 0 primary, 1 its key, 2 secondary, 3 its key
    for (size_t i = 0; i < n; i++) {
        const char c = static_cast<char>(payload[i]);
        if (is_index_mark(c)) {
            // The pair is tested before the mark's own meaning. Of three equal marks in a row the
            // first two give one character and the third acts as a mark.
            if (i + 1 < n && payload[i + 1] == payload[i]) {
                i++; // a doubled mark stands for itself
            } else {
                // A bracket moves between a text and its own key, 0 and 1 or 2 and 3. Only the
                // semicolon leads to the secondary pair, and nothing leads back.
                if (c == '[')
                    field = field < 2 ? 1 : 3;
                else if (c == ']')
                    field = field < 2 ? 0 : 2;
                else
                    field = 2;
                continue;
            }
        }
        // A full field drops its further characters but the scan goes on, so the fields behind it
        // are still found.
        if (is_control(static_cast<uint8_t>(c)) || len[field] >= SPEC_INDEX_CHARS)
            continue;
        texts[field][len[field]++] = c;
        texts[field][len[field]] = 0;
    }
}

void spec_anchor_parse(const uint8_t *payload, size_t n, char name[SPEC_NAME_CHARS + 1], int16_t *position) {
    *position = 0;
    // The length test comes first, because n - 3 would wrap on a shorter payload.
    if (n >= 3 && payload[n - 3] == '[' && payload[n - 1] == ']') {
        const uint8_t m = payload[n - 2];
        // An unknown letter gives 0, and the brackets then stay part of the name: "Map[x]" is a
        // name of six characters.
        const int16_t p = (m == 'v' || m == 'V') ? 1 : m == '^' ? 2 : m == '-' ? 3 : 0;
        if (p) {
            *position = p;
            n -= 3;
        }
    }
    size_t k = 0;
    for (size_t i = 0; i < n && k < SPEC_NAME_CHARS; i++)
        if (!is_control(payload[i]))
            name[k++] = static_cast<char>(payload[i]);
    name[k] = 0;
}

// Splits "[name]text". Without an opening bracket the whole payload is text. The answer is 0 when
// the text begins with a control code; the name is already filled in by then and the text is
// empty.
int spec_named_parse(const uint8_t *payload, size_t n, char name[SPEC_NAME_CHARS + 1],
                     char text[SPEC_NAMED_CHARS + 1]) {
    name[0] = text[0] = 0;
    size_t i = 0;
    if (n && payload[0] == '[') {
        size_t k = 0;
        bool bad = false;
        // A control code spoils the name, but the scan still runs to the bracket so that the text
        // behind it can be read.
        for (i = 1; i < n && payload[i] != ']'; i++) {
            if (is_control(payload[i]))
                bad = true;
            else if (k < SPEC_NAME_CHARS)
                name[k++] = static_cast<char>(payload[i]);
        }
        name[bad ? 0 : k] = 0;
        if (i < n)
            i++; // the "]"
    }
    if (i < n && is_control(payload[i]))
        return 0;
    size_t k = 0;
    for (; i < n && k < SPEC_NAMED_CHARS && !is_control(payload[i]); i++)
        text[k++] = static_cast<char>(payload[i]);
    text[k] = 0;
    return 1;
}

void spec_marker_parse(const uint8_t *payload, size_t n, char name[SPEC_NAME_CHARS + 1]) {
    // The opening bracket is optional, and n is tested first so that an empty payload is not read.
    size_t k = 0, i = n && payload[0] == '[' ? 1 : 0;
    for (; i < n && payload[i] != ']' && k < SPEC_NAME_CHARS; i++)
        if (!is_control(payload[i]))
            name[k++] = static_cast<char>(payload[i]);
    name[k] = 0;
}

void spec_xref_codes(char codes[SPEC_XREF_TYPES][3], char formats[SPEC_XREF_FORMATS]) {
    // Cleared first, so that table places the messages do not fill count as unused; the parser
    // passes over zero entries.
    std::memset(codes, 0, SPEC_XREF_TYPES * 3);
    std::memset(formats, 0, SPEC_XREF_FORMATS);
    const char *m = msg_text(SPEC_MSG_XREF_TYPES);
    for (int i = 0; m && *m && i < SPEC_XREF_TYPES; i++) {
        // Two characters at most: the third byte stays zero and closes the code. The search for
        // the next bar starts from the same place, so an overlong code is cut without shifting
        // those behind it.
        for (int k = 0; m[k] && m[k] != '|' && k < 2; k++)
            codes[i][k] = m[k];
        m = std::strchr(m, '|');
        m = m ? m + 1 : nullptr;
    }
    m = msg_text(SPEC_MSG_XREF_FORMATS);
    for (int i = 0; m && *m && i < SPEC_XREF_FORMATS; i++) {
        // An empty field keeps its place in the table as 0 and matches nothing, so the formats
        // after it keep their numbers.
        formats[i] = *m == '|' ? 0 : *m;
        m = std::strchr(m, '|');
        m = m ? m + 1 : nullptr;
    }
}

// Reads "[code,name,format]". With 'r' as the second format, "[c,fig1,r]" gives the type of "c",
// the name "fig1" and format 2; formats count from 1 because 0 means none.
void spec_xref_parse(const uint8_t *payload, size_t n, const char codes[SPEC_XREF_TYPES][3],
                     const char formats[SPEC_XREF_FORMATS], SPECXREF *out) {
    *out = SPECXREF{};
    if (!n || payload[0] != '[')
        return;
    // The parts between "[", the commas and "]".
    std::string parts[3];
    size_t part = 0, i = 1;
    for (; i < n && payload[i] != ']'; i++) {
        // Only the first two commas split; a later one becomes part of the third piece.
        if (payload[i] == ',' && part < 2) {
            part++;
            continue;
        }
        if (!is_control(payload[i]) && parts[part].size() < SPEC_NAME_CHARS)
            parts[part] += static_cast<char>(payload[i]);
    }
    for (int16_t t = 0; t < SPEC_XREF_TYPES; t++)
        if (codes[t][0] && parts[0] == codes[t])
            out->type = t;
    // type starts as 0, so an unknown code would look like the first type. This second comparison
    // tells a real match from the default and leaves name and format empty otherwise.
    if (parts[0].empty() || parts[0] != codes[out->type]) {
        out->type = 0;
        return;
    }
    std::snprintf(out->name, sizeof out->name, "%s", parts[1].c_str());
    if (parts[2].size() == 1)
        for (int16_t f = 0; f < SPEC_XREF_FORMATS; f++)
            if (formats[f] && parts[2][0] == formats[f])
                out->format = static_cast<int16_t>(f + 1);
}

// The reverse of spec_xref_parse but without the brackets, which spec_build_record adds. A type
// out of range is written as the first one.
void spec_xref_text(const SPECXREF *ref, const char codes[SPEC_XREF_TYPES][3],
                    const char formats[SPEC_XREF_FORMATS], char *out, size_t cap) {
    int16_t type = ref->type >= 0 && ref->type < SPEC_XREF_TYPES ? ref->type : 0;
    if (!ref->name[0]) {
        // A reference to no target: the first type unless it is the second.
        if (type > 1)
            type = 0;
        std::snprintf(out, cap, "%s", codes[type]);
        return;
    }
    // The table entry is tested too: a zero given to %c would end the string behind a bare comma.
    const bool numbered = type < SPEC_XREF_NUMBERED && ref->format > 0 && ref->format <= SPEC_XREF_FORMATS &&
                          formats[ref->format - 1];
    if (numbered)
        std::snprintf(out, cap, "%s,%s,%c", codes[type], ref->name, formats[ref->format - 1]);
    else
        std::snprintf(out, cap, "%s,%s", codes[type], ref->name);
}

// ---- Writing at the cursor ----

extern "C" int16_t spec_insert_text(int16_t type, int16_t position, const char *text, int16_t reserve) {
    return spec_replace_item(type, type, position, text, reserve);
}

// Replaces an item of old_type at the cursor, inserts when there is none, and deletes when the
// text is empty. For ITEM_XREF_TARGET_TEXT the text must be two fields in a row, the second
// SPEC_FIELD bytes behind the first.
int16_t spec_replace_item(int16_t old_type, int16_t type, int16_t position, const char *text,
                          int16_t reserve) {
    TEXTSEL &s = g_model.text_sel;
    // The type has to fit the record's single byte, and a negative reserve would turn into a huge
    // one in the cast below.
    if (!s.frame || !s.block || type < 0 || type > 255 || reserve < 0 || reserve > 160)
        return 0;
    const uint8_t *t = mem_h_addr(s.block);
    const uint16_t len = t ? mem_h_size(s.block) : 0;
    if (!t || s.start >= len)
        return 0;
    // An item of the same type at the cursor is replaced; a broken one is
    // left as it stands.
    uint16_t old_size = 0;
    // An item of another type is kept: old_size stays 0 and the new record goes in before it.
    if (t[s.start] == TXT_ITEM) {
        uint8_t item_type;
        const uint8_t *payload;
        uint16_t n;
        if (spec_item_at(t, len, s.start, &item_type, &payload, &n) && item_type == old_type)
            old_size = static_cast<uint16_t>(txt_item_end(t, len, s.start) - s.start);
    }
    uint8_t record[SPEC_RECORD_MAX];
    const char *second = type == ITEM_XREF_TARGET_TEXT && text ? text + SPEC_FIELD : nullptr;
    const size_t size = spec_build_record(static_cast<uint8_t>(type), position, text, second,
                                          static_cast<uint16_t>(reserve), record, sizeof record);
    // An empty text with an old item goes on from here as a plain deletion.
    if (!size && !old_size)
        return 0;
    // Tests the size after the exchange: 65000 - 50 + 600 = 65550 is over the limit of 65520 and
    // is refused.
    if (len - old_size + size > 0xFFF0u) {
        alert_msg(1, MSG_NO_MEMORY);
        return 0;
    }
    // The new record goes in behind the old one first: when that is refused
    // the text stays as it was.
    if (size && !mem_h_insert(s.block, static_cast<uint16_t>(s.start + old_size), record,
                              static_cast<uint16_t>(size))) {
        alert_msg(1, MSG_NO_MEMORY);
        return 0;
    }
    // The old item still begins at s.start, because the new record went in behind it; removing it
    // moves the new one to the cursor.
    if (old_size)
        mem_h_delete(s.block, s.start, old_size);
    uint16_t flags = static_cast<uint16_t>(mem_h_flags(s.block) | TB_CHANGED);
    // The flag is set but not cleared on a deletion, since the block may hold other anchors.
    if (type == ITEM_ANCHOR && size)
        flags |= TB_ANCHORS;
    mem_h_set_flags(s.block, flags);
    s.end_block = s.block;
    s.end = s.start;
    spec_settle_cursor();
    chp_mark_changed(s.frame);
    text_changed = 1;
    return 1;
}

void spec_settle_cursor(void) {
    // The changed block is hyphenated again now, with the cursor kept on
    // its character: the hyphenation codes of the words around the item
    // come and go, and a later pass would leave the cursor off its place.
    TEXTSEL &s = g_model.text_sel;
    if (!s.frame || !s.block)
        return;
    // The caret field carries the cursor into the hyphenation and back out. 0xFFFF stands for no
    // caret and is put back below, so a later pass does not follow an old position.
    g_hyph.caret = s.start;
    hyph_block_if_needed(s.block);
    if (g_hyph.caret != 0xFFFF && g_hyph.caret <= mem_h_size(s.block))
        s.start = g_hyph.caret;
    g_hyph.caret = 0xFFFF;
    s.end_block = s.block;
    s.end = s.start;
}

// ---- Choosing the dialog ----

namespace {

// The item at the text cursor: 1 with its type and payload.
int cursor_item(uint8_t *type, const uint8_t **payload, uint16_t *n) {
    const TEXTSEL &s = g_model.text_sel;
    if (!s.frame || !s.block)
        return 0;
    const uint8_t *t = mem_h_addr(s.block);
    return t && spec_item_at(t, mem_h_size(s.block), s.start, type, payload, n);
}

// The three index types share one dialog. A type without a case gives SPEC_NONE, which
// spec_item_dispatch reports as nothing to edit.
int16_t choice_of_type(uint8_t type) {
    switch (type) {
    case ITEM_INDEX_PAGE:
    case ITEM_INDEX_SEE:
    case ITEM_INDEX_SEE_ALSO:
        return SPEC_INDEX;
    case ITEM_ANCHOR:
        return SPEC_ANCHOR;
    case ITEM_EQUATION:
        return SPEC_EQUATION;
    case ITEM_XREF:
        return SPEC_XREF;
    case ITEM_XREF_TARGET:
        return SPEC_MARKER;
    case ITEM_XREF_TARGET_TEXT:
        return SPEC_NAMED_TEXT;
    case ITEM_ENTITY_REF:
        return SPEC_ENTITY;
    default:
        return SPEC_NONE;
    }
}

// Field n of a '|'-separated message.
void message_field(int message, int n, char *out, size_t cap) {
    out[0] = 0;
    const char *m = msg_text(message);
    // Field 1 of "a|b|c" is "b". When the bars run out m becomes null and the result stays empty;
    // n of 0 or less gives the first field.
    for (int k = 0; m && k < n; k++) {
        m = std::strchr(m, '|');
        if (m)
            m++;
    }
    if (!m)
        return;
    size_t i = 0;
    for (; m[i] && m[i] != '|' && i + 1 < cap; i++)
        out[i] = m[i];
    out[i] = 0;
}

int16_t run_choice(int16_t choice) {
    switch (choice) {
    case SPEC_TWOCHOICE:
        return spec_twochoice_item();
    case SPEC_FOOTNOTE:
        return static_cast<int16_t>(foot_insert_ref() != 0);
    case SPEC_INDEX:
        return spec_index_dialog();
    case SPEC_EQUATION:
        // The clipboard mode is set before the toggle on the way in; spec_item_dispatch sets it
        // after the toggle on the way out.
        if (spec_host.clipboard_mode)
            spec_host.clipboard_mode(11);
        spec_eqn_edit_toggle();
        return 1;
    case SPEC_ANCHOR:
        return spec_anchor_dialog();
    case SPEC_XREF:
        return spec_host.xref_dialog ? spec_host.xref_dialog() : 0;
    case SPEC_MARKER:
        return spec_marker_dialog();
    case SPEC_NAMED_TEXT:
        return spec_named_text_dialog();
    case SPEC_TABLE:
        if (!spec_host.table_dialog)
            return 0;
        // An indexed block passes 0, other text 1, so Insert and Edit can share this case.
        return spec_host.table_dialog(para_is_indexed(g_model.text_sel.block) ? 0 : 1);
    case SPEC_ENTITY:
        return spec_host.entity_edit ? spec_host.entity_edit() : 0;
    default:
        return 0;
    }
}

} // namespace

// Tells which dialog belongs to the cursor without opening it. An entity is reported as SPEC_NONE
// here, although spec_item_dispatch with SPEC_EDIT still opens it.
extern "C" int16_t spec_item_choice_at_cursor(void) {
    const TEXTSEL &s = g_model.text_sel;
    if (ed_equation_editing || table_mode_flag || !s.frame || !ed_sel_empty())
        return SPEC_NONE;
    uint8_t type;
    const uint8_t *payload;
    uint16_t n;
    if (cursor_item(&type, &payload, &n)) {
        const int16_t c = choice_of_type(type);
        return c == SPEC_ENTITY ? static_cast<int16_t>(SPEC_NONE) : c;
    }
    return para_is_indexed(s.block) ? SPEC_TABLE : SPEC_NONE;
}

// The order of the tests matters: table mode and equation editing take the command before the
// selection is looked at. The answer is 0 for a refusal, -1 for leaving the equation, otherwise
// what the dialog gave.
extern "C" int16_t spec_item_dispatch(int16_t choice) {
    if (table_mode_flag) {
        if (!spec_host.table_dialog)
            return 0;
        return spec_host.table_dialog(choice == SPEC_EDIT ? 0 : 2);
    }
    if (ed_equation_editing && choice == SPEC_EDIT) {
        spec_eqn_edit_toggle();
        if (spec_host.clipboard_mode)
            spec_host.clipboard_mode(2);
        return -1;
    }
    if (ed_equation_editing) {
        // A snippet of the equation language at the cursor of the source.
        char snippet[SPEC_FIELD];
        // Choices count from 1 and fields from 0, so choice 1 inserts the first snippet.
        message_field(SPEC_MSG_EQN_SNIPPETS, choice - 1, snippet, sizeof snippet);
        return spec_eqn_insert_snippet(snippet);
    }
    const TEXTSEL &s = g_model.text_sel;
    if (!s.frame || !ed_sel_empty()) {
        alert_msg(1, SPEC_MSG_NO_CURSOR);
        return 0;
    }
    if (mem_h_flags(s.block) & TB_FOOTNOTE) {
        alert_msg(1, SPEC_MSG_FOOTNOTE_TEXT);
        return 0;
    }
    if (txt_check_locked(s.block))
        return 0;
    // SPEC_EDIT is exchanged for the dialog of what stands at the cursor. The item is tried before
    // the indexed block, so an index entry inside such a block opens its own dialog.
    if (choice == SPEC_EDIT) {
        uint8_t type;
        const uint8_t *payload;
        uint16_t n;
        choice = cursor_item(&type, &payload, &n) ? choice_of_type(type) : static_cast<int16_t>(SPEC_NONE);
        if (choice == SPEC_NONE && para_is_indexed(s.block))
            choice = SPEC_TABLE;
        if (choice == SPEC_NONE) {
            alert_msg(1, SPEC_MSG_NOTHING_TO_EDIT);
            return 0;
        }
    }
    return run_choice(choice);
}
