// Spell Check: walks the chapter's text paragraph by paragraph, hands each
// word to the spelling engine in its paragraph's language, shows the
// unknown ones in the correction dialog and rewrites the paragraph with the
// corrections, attribute records kept and hyphenation redone.
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "alert/alert.h"
#include "bevel/bevel.h"
#include "bindings/alert.h"
#include "compose/driver.h"
#include "compose/hyph.h"
#include "docfiles/hyphglue.h"
#include "edit/edit.h"
#include "edit/frames.h"
#include "edit/spell.h"
#include "hdr/hdr.h"
#include "lmwinlib/callbacks.h"
#include "lmwinlib/charset.h"
#include "lmwinlib/lmwinlib.h"
#include "model/model.h"
#include "shell/lmutil.h"
#include "spelleng/spelleng.h"
#include "win/memory.h"

extern "C" {
// Checks words against the spelling engine and rewrites a paragraph only when a correction was
// taken. spell_command asks what to check; spell_run prepares g_run and walks files, a selection
// or captions down to spell_check_para, which scans a copy of the block and swaps the new text in.
// For each word the scanner asks check_one_word, which tries the Skip All and Change All lists,
// then the engine, then the dialog. The state is global, so runs cannot overlap. Once spell_stop
// holds 2 the walks end and the scanner copies the rest unchanged.
int16_t spell_stop;
// Bit 1 is cleared before each file or selection and tells whether that one changed. Bit 0x1000
// lasts for the whole run and decides in spell_run what the caller is asked to do.
int16_t spell_changed;
SPELLREQ spell_req;
// Called with 1 before a dialog and with 0 after it; may be null.
void (*spell_help_hold)(int16_t hold);
// Called at the end of the correction dialog's setup, when its fields are already filled; may be
// null.
void (*spell_fix_shown)(HWND dialog);
}

namespace {

enum {
    WORK_BYTES = 8000,
    WORD_CHARS = 128,
    LIST_BLOCK = 2048,
    LIST_BUCKETS = 19,
    // The head of a list block: 2 bytes for the free offset and 2 for each of the 19 buckets, 2 +
    // 38 = 40. No entry lies below it, so offset 0 can mean the end of a chain.
    LIST_FIRST = 40,
    ENGINE_WORD_MAX = 64,
    REPLACE_MAX = 64,
    CONTEXT_MAX = 58,
    TEMPLATE_BYTES = 64
};

// Answers of the correction dialog.
enum { FIX_CHANGE = 3, FIX_CHANGE_ALL = 4, FIX_DONE = 5, FIX_SKIP = 6, FIX_SKIP_ALL = 7 };
// List entry kinds.
enum { LIST_SKIP = 1, LIST_CHANGE = 2 };

using Bytes = std::vector<uint8_t>;

// The state of one run of the command.
struct RUN {
    // A copy of g_char_class, so that the run's extra word characters do not change the shared
    // table.
    uint8_t cls[256]; // the character classes, digits, period and apostrophe as letters
    bool templates;   // template mode: bracketed fields passed over, no hyphenation
    bool hyphenate;   // corrections of this paragraph are hyphenated
    HGLOBAL work;     // the bytes of the word being checked
    std::vector<std::unique_ptr<std::array<uint8_t, LIST_BLOCK>>> lists; // newest first
    // Borrowed from the text being scanned. footnote() points it at the footnote's own text for a
    // while and puts it back.
    const uint8_t *para; // the paragraph's text, for the context line
    size_t para_len;
    std::string before, word, after; // the context line
    Bytes suggestion_word;           // the word the dialog shows
};
RUN g_run;

// The frame the dialog offers to check, and the choice of Choose File.
NEARPTR g_check_frame;
int16_t g_choose_captions;

// spell_run gives digits, period and apostrophe the class 6, so "don't" and "3rd" are each one
// word.
bool is_word(uint8_t c) {
    return (g_run.cls[c] & 0x06) != 0;
}
// Codes that may stand inside a word without ending it or becoming part of its spelling.
bool is_hyphen_code(uint8_t c) {
    return (c >= 2 && c <= 7) || c == 22 || c == 23;
}
// These count as word characters inside a word, but check_one_word takes them off both ends.
bool is_dot(uint8_t c) {
    return c == '.' || c == '\'';
}

// ---- Change All and Skip All lists ----

uint16_t rd(const uint8_t *p) {
    // Copied byte by byte because list entries have odd lengths and a number may lie at an odd
    // address.
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}
void wr(uint8_t *p, uint16_t v) {
    memcpy(p, &v, 2);
}

// The sum can be negative, as characters from 128 up count as signed. The cast to unsigned before
// the remainder keeps the bucket in 0 to 18; "ab" gives 97 + 98 = 195, bucket 5.
int bucket_of(const std::string &w) {
    int32_t sum = 0;
    for (char c : w)
        sum += static_cast<int8_t>(c);
    return static_cast<int>(static_cast<uint32_t>(sum) % LIST_BUCKETS);
}

// The kind of the word's entry (0 none); a Change All entry gives its
// replacement.
int list_find(const std::string &w, std::string *replacement) {
    int b = bucket_of(w);
    // Blocks are searched newest first, and within a bucket the latest entry stands first, so a
    // later answer for a word wins.
    for (auto &block : g_run.lists) {
        const uint8_t *p = block->data();
        for (uint16_t at = rd(p + 2 + 2 * b); at; at = rd(p + at)) {
            // An entry is a link, a kind, the word and perhaps a replacement. With "teh" at offset
            // 40 the kind is at 42, the word at 44 and the replacement at 48.
            const char *word = reinterpret_cast<const char *>(p + at + 4);
            if (w == word) {
                // Only a LIST_CHANGE entry has a string stored here, so the caller must look at
                // the answer before using it.
                if (replacement)
                    *replacement = word + w.size() + 1;
                return rd(p + at + 2);
            }
        }
    }
    return 0;
}

void list_add(const std::string &w, int kind, const std::string &replacement) {
    // Both texts are stored with their zero: "teh" changed to "the" needs 4 + 4 + 4 = 12 bytes.
    size_t need = 4 + w.size() + 1 + (kind == LIST_CHANGE ? replacement.size() + 1 : 0);
    // The first free byte of the newest block is kept in its link word's
    // place (the chain itself is the vector's order).
    if (g_run.lists.empty() || rd(g_run.lists.front()->data()) + need + 2 > LIST_BLOCK) {
        // An empty block can take the longest entry: a word of 128 and a replacement of 64
        // characters need 4 + 129 + 65 = 198 bytes. Zero filling makes the bucket chains empty.
        auto block = std::make_unique<std::array<uint8_t, LIST_BLOCK>>();
        block->fill(0);
        wr(block->data(), LIST_FIRST);
        g_run.lists.insert(g_run.lists.begin(), std::move(block));
    }
    uint8_t *p = g_run.lists.front()->data();
    uint16_t at = rd(p);
    int b = bucket_of(w);
    // The new entry takes over the old head as its link before the head is set to it below. Links
    // are offsets in the same block, so a chain does not cross blocks.
    wr(p + at, rd(p + 2 + 2 * b));
    wr(p + at + 2, static_cast<uint16_t>(kind));
    memcpy(p + at + 4, w.c_str(), w.size() + 1);
    if (kind == LIST_CHANGE)
        memcpy(p + at + 4 + w.size() + 1, replacement.c_str(), replacement.size() + 1);
    wr(p + 2 + 2 * b, at);
    wr(p, static_cast<uint16_t>(at + need));
}

// ---- Texts for the dialog ----

std::string for_dialog(const std::string &text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == 169 || c == 170)
            out += '"';
        else if (c == 196 || c == 197)
            out += '-';
        else if (c == '&')
            out += "&&";
        else
            out += static_cast<char>(lmw_prog_to_ansi_char(c));
    }
    return out;
}

// Unlike for_dialog this only converts the character set, because the result goes into the edit
// field or the user dictionary, where a doubled & or an exchanged quote would be wrong.
std::string to_ansi(const std::string &text) {
    std::string out;
    for (unsigned char c : text)
        out += static_cast<char>(lmw_prog_to_ansi_char(c));
    return out;
}

// ---- The context line ----

// The shown text of a stretch: tabs and line breaks as blanks, attribute
// records and items left out (a cross reference shows its text).
std::string shown_text(const uint8_t *t, size_t from, size_t to) {
    std::string s;
    size_t p = from;
    while (p < to) {
        uint8_t c = t[p];
        if (c == TXT_ATTR) {
            // The whole record is stepped over at once, since its inner bytes could look like
            // letters or codes.
            p += ATTRREC_BYTES;
        } else if (c == TXT_ITEM) {
            // The end of the stretch is passed as the text's length. An item whose end is not
            // found leaves out the rest of the stretch.
            int32_t end = txt_item_end(t, static_cast<uint16_t>(to), static_cast<uint16_t>(p));
            int32_t l = txt_item_length(t, static_cast<uint16_t>(to), static_cast<uint16_t>(p));
            if (l > 1 && p + 3 < to && t[p + 3] == ITEM_XREF)
                for (int32_t i = 0; i < l - 1 && p + 4 + i < to; i++)
                    if (t[p + 4 + i] >= 32)
                        s += static_cast<char>(t[p + 4 + i]);
            p = end > 0 ? static_cast<size_t>(end) : to;
        } else {
            if (c == TXT_TAB || c == TXT_LINE_BREAK)
                s += ' ';
            else if (c >= 32)
                s += static_cast<char>(c);
            p++;
        }
    }
    return s;
}

// Builds the line in three parts around the word. Positions count from g_run.para; word_end lies
// behind the suffix, which is why the suffix is put back in front of the rest.
void build_context(size_t word_start, size_t word_end, const std::string &word, const std::string &suffix) {
    std::string whole = shown_text(g_run.para, 0, word_start);
    std::string tail = word + suffix;
    // The word is to stand near the middle: with 8 letters the limit is 8 + (64 - 8) / 2 = 36, and
    // the text before the word is shortened until it, the word and its suffix are below that.
    size_t limit = word.size() + (64 - std::min<size_t>(word.size(), 64)) / 2;
    bool cut = false;
    while (whole.size() + tail.size() + (cut ? 3 : 0) >= limit && !whole.empty()) {
        size_t at = std::string::npos;
        // Cuts behind a blank if there is one from position 6 on, else at a character that is no
        // word character, else after 10 characters. Each round removes something, so the loop
        // ends.
        for (size_t i = 6; i < whole.size(); i++)
            if (whole[i] == ' ') {
                at = i + 1;
                break;
            }
        if (at == std::string::npos)
            for (size_t i = 6; i < whole.size(); i++)
                if (!is_word(static_cast<uint8_t>(whole[i]))) {
                    at = i;
                    break;
                }
        if (at == std::string::npos)
            at = std::min<size_t>(10, whole.size());
        whole.erase(0, at);
        cut = true;
    }
    g_run.before = (cut ? "..." : "") + whole;
    g_run.word = word;
    std::string after = suffix + shown_text(g_run.para, word_end, g_run.para_len);
    // The comparison comes before the subtraction, because the sizes are unsigned and a long word
    // would make the room wrap to a huge number.
    size_t room =
        CONTEXT_MAX > g_run.before.size() + word.size() ? CONTEXT_MAX - g_run.before.size() - word.size() : 0;
    if (after.size() > room) {
        after.resize(room);
        // Goes back to the last blank so that no half word is shown; a blank at the very start is
        // passed over, as it would leave nothing. The dots come on top of the room.
        size_t blank = after.rfind(' ');
        if (blank != std::string::npos && blank > 0)
            after.resize(blank);
        after += "...";
    }
    g_run.after = after;
}

// ---- The correction dialog ----

struct FIXDLG {
    HGLOBAL block;           // the language's SPELLDICT block
    std::string word;        // the unknown word (text stream)
    std::string replacement; // the answer, in the text stream's set
};
// The dialog procedure finds its data here; it is set only while check_one_word runs the dialog.
FIXDLG *g_fix;

enum {
    ID_CONTEXT = 301,
    ID_WORD = 302,
    ID_CHANGE_TO = 303,
    ID_LIST = 304,
    ID_GUESS = 305,
    ID_CHANGE = 306,
    ID_SKIP = 307,
    ID_ADD = 308,
    ID_CHANGE_ALL = 309,
    ID_SKIP_ALL = 310
};

// The engine's suggestions in ANSI.
std::vector<std::string> suggestions(HGLOBAL block) {
    std::vector<std::string> out;
    const auto *p = static_cast<const uint8_t *>(block ? GlobalLock(block) : nullptr);
    if (!p)
        return out;
    uint16_t n = rd(p + SD_SUGG_COUNT);
    size_t at = 0;
    // The suggestions lie one behind the other, each closed by a zero. The area's size is tested
    // along with the count, so a wrong count or a missing zero does not lead past the area.
    for (int i = 0; i < n && at < SD_SUGG_BYTES; i++) {
        std::string s;
        while (at < SD_SUGG_BYTES && p[SD_SUGGESTIONS + at])
            s += static_cast<char>(spell_engine_to_ansi(p[SD_SUGGESTIONS + at++]));
        at++;
        if (!s.empty())
            out.push_back(s);
    }
    GlobalUnlock(block);
    return out;
}

// The list must not be empty, as its first entry goes into the edit field; both callers test that.
void fill_list(HWND dlg, const std::vector<std::string> &list) {
    SendDlgItemMessage(dlg, ID_LIST, LB_RESETCONTENT, 0, 0);
    for (const std::string &s : list)
        SendDlgItemMessage(dlg, ID_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
    SendDlgItemMessage(dlg, ID_LIST, LB_SETCURSEL, 0, 0);
    SetDlgItemText(dlg, ID_CHANGE_TO, list[0].c_str());
}

void end_fix(HWND dlg, int answer) {
    FIXDLG &d = *g_fix;
    char text[REPLACE_MAX + 2];
    // The count includes the closing zero, so up to 64 characters arrive. The field has to be read
    // before EndDialog, while the control still exists.
    GetDlgItemText(dlg, ID_CHANGE_TO, text, REPLACE_MAX + 1);
    text[REPLACE_MAX] = 0;
    d.replacement.clear();
    for (const char *p = text; *p; p++)
        d.replacement += static_cast<char>(lmw_cs_ansi_to_prog(static_cast<uint8_t>(*p)));
    // Changing adds the text as typed, which is ANSI already; skipping adds the unknown word,
    // converted first. Ending the check adds nothing.
    if (IsDlgButtonChecked(dlg, ID_ADD)) {
        if (answer == FIX_CHANGE || answer == FIX_CHANGE_ALL)
            spell_user_add(text);
        else if (answer == FIX_SKIP || answer == FIX_SKIP_ALL)
            spell_user_add(to_ansi(d.word).c_str());
    }
    EndDialog(dlg, answer);
}

int16_t run_dialog(const char *name, DLGPROC proc) {
    if (spell_help_hold)
        spell_help_hold(1);
    // DialogBox gives -1 when the dialog cannot be shown. check_one_word has no case for that and
    // ends the run, leaving the word as it was.
    int16_t answer = static_cast<int16_t>(DialogBox(GetModuleHandle(nullptr), name, GetActiveWindow(), proc));
    if (spell_help_hold)
        spell_help_hold(0);
    return answer;
}

void refuse_correction() {
    char text[200];
    if (LoadString(GetModuleHandle(nullptr), SPELL_STR_NO_ROOM, text, sizeof text) <= 0)
        snprintf(text, sizeof text, "String %d is missing.", SPELL_STR_NO_ROOM);
    alert_message_box(GetActiveWindow(), text, "Check Spelling", MB_ICONINFORMATION);
}

// ---- Checking one word ----

HGLOBAL current_block() {
    // Null when no dictionary is chosen, so the block is tested before it is locked.
    return spell_choice.entry >= 0 ? spell_dicts[spell_choice.entry].block : nullptr;
}

// 1 with the correction (its suffix behind it) in *out, 0 when the word
// stays.
int check_one_word(const std::string &spelled, size_t word_start, size_t word_end, std::string *out) {
    // Periods and apostrophes are taken off both ends: "'teh.'" gives the word "teh" and the
    // suffix ".'". The leading ones are not in the result; correction_bytes puts them back from
    // the old bytes.
    size_t a = 0, b = spelled.size();
    while (a < b && is_dot(static_cast<uint8_t>(spelled[a])))
        a++;
    size_t e = b;
    while (e > a && is_dot(static_cast<uint8_t>(spelled[e - 1])))
        e--;
    std::string word = spelled.substr(a, e - a), suffix = spelled.substr(e);
    if (word.empty())
        return 0;
    HGLOBAL block = current_block();
    if (auto *p = static_cast<uint8_t *>(block ? GlobalLock(block) : nullptr)) {
        // Must be set before the engine is asked. Only a period directly behind the word counts,
        // so a suffix of "'." gives 0.
        wr(p + SD_PERIOD, !suffix.empty() && suffix[0] == '.' ? 1 : 0);
        GlobalUnlock(block);
    }
    std::string stored;
    // Asked before the engine, so an earlier Change All or Skip All answers without a dialog. The
    // match is exact, so "Teh" does not find an entry for "teh".
    switch (list_find(word, &stored)) {
    case LIST_CHANGE:
        *out = stored + suffix;
        return 1;
    case LIST_SKIP:
        return 0;
    default:
        break;
    }
    const auto *w = reinterpret_cast<const uint8_t *>(word.data());
    int16_t n = static_cast<int16_t>(word.size());
    // A word of 64 characters or more is not sent to the engine; it goes to the dialog as unknown
    // and without suggestions.
    if (word.size() < ENGINE_WORD_MAX) {
        int16_t r = spell_check_word(SPOP_CHECK, block, w, n, 1);
        if (r == SPELL_KNOWN || r == 10)
            return 0;
    }
    if (auto *p = static_cast<uint8_t *>(block ? GlobalLock(block) : nullptr)) {
        // Cleared so that the dialog does not show the suggestions of the word before when none
        // are asked for, as with a single letter.
        wr(p + SD_SUGG_COUNT, 0);
        GlobalUnlock(block);
    }
    if (word.size() > 1 && word.size() < ENGINE_WORD_MAX)
        spell_check_word(SPOP_SUGGEST, block, w, n, 1);
    build_context(word_start, word_end, word, suffix);
    FIXDLG d{block, word, {}};
    FIXDLG *outer = g_fix;
    // d lives only in this call, so the pointer must not outlast the dialog; the former one is put
    // back afterwards.
    g_fix = &d;
    int16_t answer = run_dialog("WSPLFIX", WSPLFIX);
    g_fix = outer;
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    switch (answer) {
    case FIX_CHANGE_ALL:
        // The replacement is stored without the suffix, since the next place may have another one
        // or none.
        list_add(word, LIST_CHANGE, d.replacement);
        [[fallthrough]];
    case FIX_CHANGE:
        *out = d.replacement + suffix;
        return 1;
    case FIX_SKIP_ALL:
        list_add(word, LIST_SKIP, "");
        return 0;
    case FIX_SKIP:
        return 0;
    case FIX_DONE:
    default:
        // Closing the dialog is not an answer for this word alone: it ends the run, and
        // corrections already taken are kept.
        spell_stop |= 2;
        return 0;
    }
}

// ---- Writing corrections ----

// The replacement as it goes into the text: hyphenated when the paragraph
// is and the word is long enough.
Bytes hyphenated(const std::string &replacement) {
    Bytes out(replacement.begin(), replacement.end());
    // A word must be longer than hyph_min to be hyphenated, so one of exactly that length stays as
    // typed.
    if (!g_run.hyphenate || g_run.templates || replacement.size() <= spell_choice.hyph_min)
        return out;
    // The hyphenator adds codes to the word, so the result has about twice the room.
    uint8_t word[REPLACE_MAX * 2 + 2], result[REPLACE_MAX * 4 + 2];
    size_t n = std::min<size_t>(replacement.size(), sizeof word - 1);
    memcpy(word, replacement.data(), n);
    word[n] = 0;
    HYPHWORD w{};
    w.result_size = sizeof result;
    w.word = word;
    w.result = result;
    result[0] = 0;
    if (!hyphdll_word(spell_choice.hyph_lang, HYPH_CODE_WORD, &w))
        return out;
    // Forces a zero into the last byte, so that strlen stays inside the buffer.
    result[sizeof result - 1] = 0;
    return Bytes(result, result + strlen(reinterpret_cast<char *>(result)));
}

// The bytes that stand for a corrected word: what went before the first
// letter, the first attribute record, the replacement, the last record and
// the character that ended the word.
Bytes correction_bytes(const Bytes &old, const std::string &replacement) {
    // An old text of apostrophe, record A, "teh", record B and ";" becomes apostrophe, A, "the", B
    // and ";". The attributes in force behind the word stay as they were.
    Bytes lead, first_rec, last_rec;
    bool letter = false;
    size_t p = 0;
    uint8_t last = 0;
    bool ends_in_char = false;
    while (p < old.size()) {
        uint8_t c = old[p];
        if (c == TXT_ATTR && p + ATTRREC_BYTES <= old.size()) {
            Bytes rec(old.begin() + p, old.begin() + p + ATTRREC_BYTES);
            // Of several records before the first letter the first is kept, of those after it the
            // last.
            if (!letter) {
                if (first_rec.empty())
                    first_rec = rec;
            } else {
                last_rec = rec;
            }
            p += ATTRREC_BYTES;
            // A record in last place means that the word was not ended by a character, so nothing
            // is to be added at the end.
            ends_in_char = false;
            continue;
        }
        ends_in_char = true;
        if (!letter && (c == TXT_TAB || is_dot(c))) {
            lead.push_back(c);
        } else if (is_word(c) && !is_dot(c)) {
            letter = true;
        }
        last = c;
        p++;
    }
    Bytes out = lead;
    out.insert(out.end(), first_rec.begin(), first_rec.end());
    Bytes rep = hyphenated(replacement);
    out.insert(out.end(), rep.begin(), rep.end());
    out.insert(out.end(), last_rec.begin(), last_rec.end());
    // A closing period counts as a word character and is already in the replacement's suffix;
    // pushing it here would double it.
    if (ends_in_char && !is_word(last) && !is_hyphen_code(last))
        out.push_back(last);
    return out;
}

// ---- The word scanner ----

struct SCAN {
    // Borrowed. The positions p, from and to used by the scanner count from the start of this
    // text, not from the start of the stretch.
    const uint8_t *t;
    size_t len; // the whole text
    Bytes out;
    size_t room; // the most out may hold
    bool changed;
};

// All or nothing: when the bytes do not fit, out stays as it was.
bool put(SCAN &s, const uint8_t *p, size_t n) {
    if (s.out.size() + n > s.room)
        return false;
    s.out.insert(s.out.end(), p, p + n);
    return true;
}

// Declared ahead because footnote() scans its text with this function, which in turn calls
// footnote().
void scan_range(SCAN &s, size_t from, size_t to);

// A footnote reference at p: its text checked as a paragraph of its own.
// Answers the position behind the item.
size_t footnote(SCAN &s, size_t p, size_t to) {
    int32_t l = txt_item_length(s.t, static_cast<uint16_t>(s.len), static_cast<uint16_t>(p));
    // The stored length is one more than the text: a length of 11 means 10 bytes, from p + 4 up to
    // p + 14.
    size_t text_end = p + 4 + (l > 0 ? static_cast<size_t>(l) - 1 : 0);
    int32_t end = txt_item_end(s.t, static_cast<uint16_t>(s.len), static_cast<uint16_t>(p));
    // An item without a length or an end, with fewer than 22 bytes behind its text, or reaching
    // beyond the range is copied as it stands, without checking its words.
    if (l < 1 || end < 0 || text_end + 22 > static_cast<size_t>(end) || static_cast<size_t>(end) > to) {
        size_t stop = end > 0 ? static_cast<size_t>(end) : to;
        put(s, s.t + p, stop - p);
        return stop;
    }
    size_t left = s.room > s.out.size() ? s.room - s.out.size() : 0;
    // Saved because the context line of a word in the footnote has to show the footnote's text and
    // not the paragraph around it.
    const uint8_t *para = g_run.para;
    size_t para_len = g_run.para_len;
    g_run.para = s.t + p + 4;
    g_run.para_len = text_end - (p + 4);
    // The footnote is scanned as a text of its own, with positions from 0 and its own output. The
    // main output is untouched until the size is known.
    SCAN sub{g_run.para, g_run.para_len, {}, left, false};
    scan_range(sub, 0, g_run.para_len);
    g_run.para = para;
    g_run.para_len = para_len;
    size_t new_l = sub.out.size() + 1;
    // When the new item does not fit, the old one is copied whole and the corrections made inside
    // it are dropped; changed is not set for them.
    if (new_l > 0xFFFF || s.out.size() + 4 + sub.out.size() + (end - text_end) > s.room) {
        refuse_correction();
        put(s, s.t + p, static_cast<size_t>(end) - p);
        return static_cast<size_t>(end);
    }
    // The head is written anew because the text's length may differ now. The bytes behind the text
    // follow unchanged.
    uint8_t head[4] = {TXT_ITEM, static_cast<uint8_t>(new_l), static_cast<uint8_t>(new_l >> 8), ITEM_FOOTREF};
    put(s, head, 4);
    put(s, sub.out.data(), sub.out.size());
    put(s, s.t + text_end, static_cast<size_t>(end) - text_end);
    s.changed = s.changed || sub.changed;
    return static_cast<size_t>(end);
}

bool is_footnote(const SCAN &s, size_t p) {
    // The position is tested first, so that a cut item at the end of the text is not read past its
    // last byte.
    return p + 3 < s.len && s.t[p] == TXT_ITEM && s.t[p + 3] == ITEM_FOOTREF;
}

// Copies an item or attribute record whole (bounded by to); the position
// behind it.
size_t copy_unit(SCAN &s, size_t p, size_t to) {
    size_t stop;
    if (s.t[p] == TXT_ATTR) {
        stop = std::min(p + ATTRREC_BYTES, to);
    } else {
        int32_t end = txt_item_end(s.t, static_cast<uint16_t>(s.len), static_cast<uint16_t>(p));
        // An item with no end inside the range takes the rest of it, so the scan does not step
        // into its bytes as if they were text.
        stop = end > 0 && static_cast<size_t>(end) <= to ? static_cast<size_t>(end) : to;
    }
    put(s, s.t + p, stop - p);
    return stop;
}

// Takes turns: one loop collects a word, which goes out corrected or as it was, and a second loop
// copies what lies before the next word.
void scan_range(SCAN &s, size_t from, size_t to) {
    size_t p = from;
    while (p < to) {
        if (spell_stop & 2) {
            // After a stop the rest still has to be written out, otherwise the rewritten paragraph
            // would lose its end.
            put(s, s.t + p, to - p);
            return;
        }
        // Collect a word.
        size_t start = p;
        std::string spelled;
        int chars = 0;
        if (is_footnote(s, p)) {
            p = footnote(s, p, to);
            continue;
        }
        while (p < to) {
            uint8_t c = s.t[p];
            // A record does not end a word: "te", a record and "h" are checked as "teh". Its bytes
            // stay in the range start to p and are copied with the word.
            if (c == TXT_ATTR) {
                p = std::min(p + ATTRREC_BYTES, to);
                continue;
            }
            // These are not taken along with the word; the copying loop below treats them by their
            // own rules.
            if (c == TXT_ITEM || c == '<' || c == '[')
                break;
            if (is_word(c)) {
                // A longer run of letters is split here, and what follows is checked as the next
                // word.
                if (chars >= WORD_CHARS)
                    break;
                chars++;
                spelled += static_cast<char>(c);
                p++;
                continue;
            }
            // Inside a word the code is left out of the spelling. Before the first letter it ends
            // the empty word like any other character.
            if (is_hyphen_code(c) && chars > 0) {
                p++;
                continue;
            }
            p++; // the character that ends the word goes with it
            break;
        }
        // The word's bytes.
        size_t word_end = p;
        // The ending character is left out of the range shown as the word: for "teh;" the end lies
        // before the semicolon, which then opens the text behind it.
        while (word_end > start && s.t[word_end - 1] != TXT_ATTR && !is_word(s.t[word_end - 1]) &&
               !is_hyphen_code(s.t[word_end - 1]))
            word_end--;
        std::string correction;
        bool corrected = false;
        // The context line counts from g_run.para, which starts at the checked stretch, while
        // start and word_end count from the whole text.
        size_t base = static_cast<size_t>(g_run.para - s.t);
        if (!spelled.empty() && check_one_word(spelled, start - base, word_end - base, &correction)) {
            Bytes old(s.t + start, s.t + p);
            Bytes fresh = correction_bytes(old, correction);
            // The rest of the text must still fit behind it.
            if (s.out.size() + fresh.size() + (s.len - p) <= s.room) {
                put(s, fresh.data(), fresh.size());
                s.changed = true;
                corrected = true;
            } else {
                refuse_correction();
            }
        }
        if (!corrected)
            put(s, s.t + start, p - start);
        // The dialog may just have been closed; the top of the loop then copies the rest.
        if (spell_stop & 2)
            continue;
        // Pass over what is not a word.
        while (p < to) {
            uint8_t c = s.t[p];
            if (is_word(c) || c == TXT_ITEM_CLOSE)
                break;
            if (c == TXT_ATTR) {
                p = copy_unit(s, p, to);
                continue;
            }
            if (c == TXT_ITEM) {
                // Left to the top of the loop, where its text is checked; other items are copied
                // unread.
                if (is_footnote(s, p))
                    break;
                p = copy_unit(s, p, to);
                continue;
            }
            // In a template "<D>" is copied as one piece, so its letters are not checked. A field
            // with no closing bracket runs to the end of the range.
            if (g_run.templates && (c == '<' || c == '[')) {
                uint8_t close = c == '<' ? '>' : ']';
                if (p + 1 < to && s.t[p + 1] == c) {
                    put(s, s.t + p, 2); // a doubled bracket is text
                    p += 2;
                    continue;
                }
                size_t q = p + 1;
                while (q < to && s.t[q] != close)
                    q++;
                q = std::min(q + 1, to);
                put(s, s.t + p, q - p);
                p = q;
                continue;
            }
            put(s, s.t + p, 1);
            p++;
        }
    }
}

// Rewrites the bytes from..to of a text (len bytes) into out; 1 when a word
// changed.
int scan_text(const uint8_t *t, size_t len, size_t from, size_t to, size_t room, Bytes *out) {
    SCAN s{t, len, {}, room, false};
    // The bytes before and behind the stretch are copied too, so out holds the whole text and can
    // replace the block.
    put(s, t, from);
    g_run.para = t + from;
    g_run.para_len = to - from;
    scan_range(s, from, to);
    put(s, t + to, len - to);
    *out = std::move(s.out);
    return s.changed ? 1 : 0;
}

// ---- Chains, files and the selection ----

void check_block(MEMHANDLE block);

// Going on from b after its check works because spell_check_para exchanges the contents and keeps
// the handle.
void check_chain(MEMHANDLE first) {
    for (MEMHANDLE b = first; b && !(spell_stop & 2); b = mem_h_next(b))
        if (!(mem_h_flags(b) & TB_HIDDEN))
            check_block(b);
}

void check_block(MEMHANDLE block) {
    if (!para_is_indexed(block)) {
        spell_check_para(block, -1, 0, mem_h_size(block));
        return;
    }
    // The count is taken once and the pointer not used again, since a correction replaces the
    // block's contents.
    const PARAINDEX *ix = reinterpret_cast<const PARAINDEX *>(mem_h_addr(block));
    uint16_t count = ix ? ix->count : 0;
    for (uint16_t n = 0; n < count && !(spell_stop & 2); n++) {
        uint16_t start, length;
        // Asked anew for each paragraph, because corrections in the one before may have moved it.
        para_range(block, static_cast<int16_t>(n), &start, &length);
        spell_check_para(block, static_cast<int16_t>(n), start, static_cast<uint16_t>(start + length));
    }
}

// A stretch of one block: paragraph by paragraph in an indexed block.
void check_stretch(MEMHANDLE block, uint16_t from, uint16_t to) {
    if (!para_is_indexed(block)) {
        spell_check_para(block, -1, from, to);
        return;
    }
    while (from < to && !(spell_stop & 2)) {
        int16_t n = para_index_at(block, from);
        uint16_t start, length;
        para_range(block, n, &start, &length);
        uint16_t end = static_cast<uint16_t>(start + length);
        // A paragraph that ends at or before the position would bring no progress, so the walk
        // stops.
        if (end <= from)
            break;
        uint16_t stop = std::min(end, to);
        spell_check_para(block, n, from, stop);
        // The paragraph may have changed length: go on behind it.
        para_range(block, n, &start, &length);
        // If a paragraph at 100 to 150 grows by 3 bytes, a limit of 400 becomes 403 and the next
        // one is looked up at 153.
        to = static_cast<uint16_t>(to + (start + length - end));
        from = static_cast<uint16_t>(start + length);
    }
}

void mark_file_changed(NEARPTR entry) {
    if (CHPFILE *f = entry ? chp_file_host(entry) : nullptr)
        f->flags |= CHPF_TEXT_CHANGED;
}

void check_file(NEARPTR entry) {
    CHPFILEDESC *d = chp_file_desc(entry);
    if (!d)
        return;
    // Only bit 1 is cleared, so the file is marked for its own corrections and not for those of an
    // earlier one, while 0x1000 is kept.
    spell_changed &= ~1;
    check_chain(d->first_block);
    if (spell_changed & 1)
        mark_file_changed(entry);
}

void check_file_list(bool marked_only) {
    for (NEARPTR e = chp_file_list; e && !(spell_stop & 2);) {
        CHPFILE *f = chp_file_host(e);
        if (!f)
            break;
        NEARPTR next = f->next;
        if (f->kind == CHPK_TEXT) {
            if (!marked_only) {
                check_file(e);
            } else if (f->flags & 0x1000) {
                // The mark that WCHOOSEFILE set is used up here.
                f->flags &= ~0x1000;
                check_file(e);
            }
        }
        e = next;
    }
}

// Follows the chain from a, as the handles themselves tell nothing about order. Also true when
// both are the same block.
bool block_before(MEMHANDLE a, MEMHANDLE b) {
    for (MEMHANDLE x = a; x; x = mem_h_next(x))
        if (x == b)
            return true;
    return false;
}

void check_selection() {
    TEXTSEL s = g_model.text_sel;
    if (!s.block)
        return;
    spell_changed &= ~1;
    if (!s.end_block || s.end_block == s.block) {
        // The end may lie before the start when the selection was made backwards.
        uint16_t a = std::min(s.start, s.end), b = std::max(s.start, s.end);
        check_stretch(s.block, a, b);
    } else {
        MEMHANDLE first = s.block, last = s.end_block;
        uint16_t from = s.start, to = s.end;
        // A selection made backwards over several blocks has its ends exchanged, each offset
        // moving with its block.
        if (!block_before(first, last)) {
            std::swap(first, last);
            std::swap(from, to);
        }
        check_stretch(first, from, mem_h_size(first));
        // The blocks between the two ends are checked whole. The offset into the last block stays
        // right, because corrections in the others do not touch it.
        for (MEMHANDLE b = mem_h_next(first); b && b != last && !(spell_stop & 2); b = mem_h_next(b))
            if (!(mem_h_flags(b) & TB_HIDDEN))
                check_stretch(b, 0, mem_h_size(b));
        if (!(spell_stop & 2))
            check_stretch(last, 0, to);
    }
    if ((spell_changed & 1) && s.frame)
        if (FRAMEREC *f = frame_host(s.frame))
            mark_file_changed(chp_text_entry(f->file_entry));
}

// ---- Templates ----

// One 64-byte template string checked as a paragraph; answers 1 when it
// changed. A correction the string cannot take is refused.
void check_template(uint8_t *text, size_t bytes) {
    // The string ends at a zero or a paragraph end, at the latest after 63 characters. A paragraph
    // end is added for the scan and taken off again afterwards.
    size_t n = 0;
    while (n < bytes - 1 && n < TEMPLATE_BYTES - 1 && text[n] && text[n] != TXT_PARA_END)
        n++;
    Bytes t(text, text + n);
    t.push_back(TXT_PARA_END);
    Bytes out;
    // The added paragraph end takes the place of the closing zero: 63 characters and it fill the
    // 64 bytes, so a correction that makes such a string longer is refused.
    size_t room = std::min<size_t>(bytes, TEMPLATE_BYTES); // the string and its NUL
    if (!scan_text(t.data(), t.size(), 0, t.size(), room, &out))
        return;
    if (!out.empty() && out.back() == TXT_PARA_END)
        out.pop_back();
    // Cleared first, so that a shorter text leaves nothing of the old one behind; the limit below
    // keeps the last byte zero.
    memset(text, 0, room);
    memcpy(text, out.data(), std::min(out.size(), room - 1));
    spell_changed |= 0x1001;
}

bool select_template_tag(int16_t string_id) {
    char name[32];
    if (LoadString(GetModuleHandle(nullptr), string_id, name, sizeof name) <= 0) {
        char text[64];
        snprintf(text, sizeof text, "String %d is missing.", string_id);
        alert_message_box(GetActiveWindow(), text, "LM Alert", MB_ICONEXCLAMATION);
        return false;
    }
    NEARPTR tag = ptag_find(name);
    if (tag)
        return spell_select_dict(tag) == 0;
    spell_choice.bit = 255;
    // When no tag has this name the first dictionary is used, and -1 is passed if there is none.
    return spell_select_code(spell_dict_count ? spell_dicts[0].code : -1) == 0;
}

void check_templates() {
    g_run.templates = true;
    // Templates do not pass through spell_check_para, which sets this flag for paragraphs, so it
    // has to be switched off here.
    g_run.hyphenate = false;
    if (!select_template_tag(SPELL_STR_HEADER_TAG))
        goto done;
    // Definitions 0 and 2 go with the header tag, 1 and 3 with the footer tag further down. Bit
    // number def tells whether one is there: 2 tests the value 4.
    for (int def : {0, 2})
        if (chapter_set.hf_present & (1 << def))
            for (int k = 0; k < CHP_HFDEF_BYTES / CHP_HF_PIECE && !(spell_stop & 2); k++)
                check_template(chapter_set.hfdef[def] + k * CHP_HF_PIECE, CHP_HF_PIECE);
    if (!select_template_tag(SPELL_STR_FOOTER_TAG))
        goto done;
    for (int def : {1, 3})
        if (chapter_set.hf_present & (1 << def))
            for (int k = 0; k < CHP_HFDEF_BYTES / CHP_HF_PIECE && !(spell_stop & 2); k++)
                check_template(chapter_set.hfdef[def] + k * CHP_HF_PIECE, CHP_HF_PIECE);
    if (!select_template_tag(SPELL_STR_LABEL_TAG))
        goto done;
    for (NEARPTR pg = page_list; pg && !(spell_stop & 2);) {
        const PAGEREC *page = reinterpret_cast<const PAGEREC *>(near_host(pg, sizeof(PAGEREC)));
        if (!page)
            break;
        for (NEARPTR fr = page->frames; fr && !(spell_stop & 2);) {
            FRAMEREC *f = frame_host(fr);
            if (!f)
                break;
            FRAMEATTR *a = frame_attr(fr);
            if (a && a->caption_def) {
                const CAPDEF *c = reinterpret_cast<const CAPDEF *>(near_host(a->caption_def, sizeof(CAPDEF)));
                uint8_t *label = c && c->label_def ? far_host(c->label_def, 84) : nullptr;
                // The text starts 6 bytes into the 84 of the label. Of the 78 bytes passed on,
                // check_template uses at most 64.
                if (label)
                    check_template(label + 6, 84 - 6);
            }
            fr = f->next;
        }
        pg = page->next;
    }
done:
    // The failed selections jump here as well, so template mode does not stay on.
    g_run.templates = false;
}

void check_captions() {
    for (NEARPTR pg = page_list; pg;) {
        const PAGEREC *page = reinterpret_cast<const PAGEREC *>(near_host(pg, sizeof(PAGEREC)));
        if (!page)
            break;
        // Done for all pages before the captions are gathered.
        page_collect_frames(pg);
        pg = page->next;
    }
    CAPCHAIN chain{0, 0};
    caption_gather(1, &chain);
    check_chain(chain.first);
    // Pairs with the call that passed 1, and is made even when the user ended the check in
    // between.
    caption_gather(0, &chain);
    spell_req.reformat = 1;
    if (!(spell_stop & 2))
        check_templates();
}

// ---- The dialogs of the command ----

NEARPTR first_selected_frame() {
    const SELENTRY *e =
        g_model.sel_frames
            ? reinterpret_cast<const SELENTRY *>(near_host(g_model.sel_frames, sizeof(SELENTRY)))
            : nullptr;
    return e ? e->frame : 0;
}

// The frame whose file the command offers to check.
NEARPTR frame_in_question() {
    if (ed_mode == EDITMODE_TEXT) {
        const TEXTSEL &s = g_model.text_sel;
        if (!s.block || (mem_h_flags(s.block) & 0x11))
            return 0;
        return s.frame;
    }
    if (ed_mode == EDITMODE_FRAME)
        return first_selected_frame();
    // Graphic mode needs exactly one selected frame, while frame mode takes the first of several.
    if (ed_mode == EDITMODE_GRAPHIC && sel_frame_count == 1)
        return first_selected_frame();
    return 0;
}

bool selection_checkable() {
    const TEXTSEL &s = g_model.text_sel;
    if (ed_mode != EDITMODE_TEXT || !s.block)
        return false;
    // A selection over several blocks is accepted without looking at the flags; within one block
    // it must not be empty.
    if (s.end_block && s.end_block != s.block)
        return true;
    return s.start != s.end && !(mem_h_flags(s.block) & 0x11);
}

const char *name_part(const char *path) {
    const char *cut = strrchr(path, '\\');
    return cut ? cut + 1 : path;
}

} // namespace

extern "C" {

// Closes with the number of the chosen button, 101 to 105, or 0 for none; spell_command turns that
// into a mode.
LRESULT WSPLCHK(HWND dlg, UINT message, WPARAM word, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG: {
        BevelInit(dlg, 1);
        EnableWindow(GetDlgItem(dlg, 104), selection_checkable() ? TRUE : FALSE);
        // Kept in a global because spell_run needs it in mode 2, after the dialog is gone.
        g_check_frame = frame_in_question();
        bool file = false;
        if (FRAMEREC *f = g_check_frame ? frame_host(g_check_frame) : nullptr) {
            NEARPTR entry = f->file_entry;
            CHPFILE *e = entry ? chp_file_host(entry) : nullptr;
            CHPFILEDESC *d = e ? chp_file_desc(entry) : nullptr;
            if ((f->kind & FK_KIND_MASK) == FK_TEXT && !(f->kind & FK_TEMPORARY) && e &&
                e->kind == CHPK_TEXT && d && d->path[0]) {
                // The name is cut to 64 characters, so with "Check " and the zero at most 71 of
                // the 80 bytes are used.
                char label[80];
                snprintf(label, sizeof label, "Check %.64s", name_part(d->path));
                std::string shown;
                // File names are in the OEM character set and the dialog shows ANSI.
                for (const char *p = label; *p; p++)
                    shown += static_cast<char>(lmw_cs_oem_to_ansi(static_cast<uint8_t>(*p)));
                SetDlgItemText(dlg, 103, shown.c_str());
                file = true;
            }
        }
        EnableWindow(GetDlgItem(dlg, 103), file ? TRUE : FALSE);
        CheckRadioButton(dlg, 101, 105, 101);
        SetFocus(GetDlgItem(dlg, 101));
        // 0 tells Windows to leave the focus where SetFocus has put it.
        return 0;
    }
    case WM_CTLCOLOR:
        return BevelCtlColor(dlg, word, lparam, 1);
    case WM_COMMAND: {
        int id = LOWORD(word);
        if (id == IDOK) {
            int chosen = 0;
            // A button that is checked but disabled does not count; with no other one the answer
            // is 0, as for Cancel.
            for (int b = 101; b <= 105; b++)
                if (IsDlgButtonChecked(dlg, b) && IsWindowEnabled(GetDlgItem(dlg, b)))
                    chosen = b;
            EndDialog(dlg, chosen);
        } else if (id == IDCANCEL) {
            EndDialog(dlg, 0);
        }
        return 1;
    }
    default:
        return 0;
    }
}

LRESULT WCHOOSEFILE(HWND dlg, UINT message, WPARAM word, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG: {
        BevelInit(dlg, 1);
        for (NEARPTR e = chp_file_list; e;) {
            CHPFILE *f = chp_file_host(e);
            if (!f)
                break;
            CHPFILEDESC *d = chp_file_desc(e);
            if (f->kind == CHPK_TEXT && d) {
                std::string shown;
                for (const char *p = name_part(d->path); *p; p++)
                    shown += static_cast<char>(lmw_cs_oem_to_ansi(static_cast<uint8_t>(*p)));
                SendDlgItemMessage(dlg, 201, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
            }
            e = f->next;
        }
        CheckDlgButton(dlg, 202, 1);
        return 1;
    }
    case WM_CTLCOLOR:
        return BevelCtlColor(dlg, word, lparam, 1);
    case WM_COMMAND: {
        int id = LOWORD(word);
        int count = static_cast<int>(SendDlgItemMessage(dlg, 201, LB_GETCOUNT, 0, 0));
        switch (id) {
        case 203:
        case 205:
            // Index -1 makes Windows apply the selection to all lines of the list.
            SendDlgItemMessage(dlg, 201, LB_SETSEL, id == 203 ? TRUE : FALSE, -1);
            break;
        case 204: {
            int i = 0;
            for (NEARPTR e = chp_file_list; e;) {
                CHPFILE *f = chp_file_host(e);
                if (!f)
                    break;
                if (f->kind == CHPK_TEXT) {
                    SendDlgItemMessage(dlg, 201, LB_SETSEL, (f->flags & CHPF_TEXT_CHANGED) ? TRUE : FALSE, i);
                    i++;
                }
                e = f->next;
            }
            break;
        }
        case IDOK: {
            int marked = 0;
            for (int i = 0; i < count; i++) {
                if (!SendDlgItemMessage(dlg, 201, LB_GETSEL, i, 0))
                    continue;
                char name[80] = "";
                SendDlgItemMessage(dlg, 201, LB_GETTEXT, i, reinterpret_cast<LPARAM>(name));
                // The list holds only names, so the files are found again by comparing the name
                // shown. The conversion must be the same as when the list was filled.
                for (NEARPTR e = chp_file_list; e;) {
                    CHPFILE *f = chp_file_host(e);
                    if (!f)
                        break;
                    CHPFILEDESC *d = chp_file_desc(e);
                    if (f->kind == CHPK_TEXT && d) {
                        std::string shown;
                        for (const char *p = name_part(d->path); *p; p++)
                            shown += static_cast<char>(lmw_cs_oem_to_ansi(static_cast<uint8_t>(*p)));
                        if (shown == name) {
                            f->flags |= 0x1000;
                            marked = 1;
                        }
                    }
                    e = f->next;
                }
            }
            // Kept apart from the dialog's answer, so OK with no file selected can still start a
            // check of the captions.
            g_choose_captions = IsDlgButtonChecked(dlg, 202) ? 1 : 0;
            EndDialog(dlg, marked);
            break;
        }
        case IDCANCEL:
            // Without this spell_command would take the captions as chosen even after Cancel.
            g_choose_captions = 0;
            EndDialog(dlg, 0);
            break;
        default:
            break;
        }
        return 1;
    }
    default:
        return 0;
    }
}

LRESULT WSPLFIX(HWND dlg, UINT message, WPARAM word, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG: {
        FIXDLG &d = *g_fix;
        BevelInit(dlg, 1);
        // The same limit as the buffer in end_fix, so that what the user types is not cut there.
        SendDlgItemMessage(dlg, ID_CHANGE_TO, EM_LIMITTEXT, REPLACE_MAX, 0);
        CheckDlgButton(dlg, ID_ADD, 0);
        // Adding a word needs an open user dictionary.
        EnableWindow(GetDlgItem(dlg, ID_ADD), spell_user ? TRUE : FALSE);
        SetDlgItemText(dlg, ID_CONTEXT, for_dialog(g_run.before + g_run.word + g_run.after).c_str());
        SetDlgItemText(dlg, ID_WORD, for_dialog(d.word).c_str());
        std::vector<std::string> list = suggestions(d.block);
        if (!list.empty()) {
            fill_list(dlg, list);
        } else {
            // With no suggestions the field starts with the word itself, ready to be edited.
            SetDlgItemText(dlg, ID_CHANGE_TO, to_ansi(d.word).c_str());
            EnableWindow(GetDlgItem(dlg, ID_GUESS), FALSE);
        }
        if (spell_fix_shown)
            spell_fix_shown(dlg);
        return 1;
    }
    case WM_CTLCOLOR:
        return BevelCtlColor(dlg, word, lparam, 1);
    case WM_COMMAND: {
        FIXDLG &d = *g_fix;
        // The notification code comes in the high half of lparam, as 16-bit Windows packs it.
        int id = LOWORD(word), code = HIWORD(lparam);
        switch (id) {
        case ID_LIST:
            if (code == LBN_SELCHANGE) {
                int i = static_cast<int>(SendDlgItemMessage(dlg, ID_LIST, LB_GETCURSEL, 0, 0));
                char text[REPLACE_MAX * 2 + 2] = "";
                // The length is asked first, because LB_GETTEXT copies without knowing the
                // buffer's size.
                if (i >= 0 && SendDlgItemMessage(dlg, ID_LIST, LB_GETTEXTLEN, i, 0) < (LRESULT)sizeof text) {
                    SendDlgItemMessage(dlg, ID_LIST, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
                    SetDlgItemText(dlg, ID_CHANGE_TO, text);
                }
            }
            break;
        case ID_GUESS: {
            int before = static_cast<int>(SendDlgItemMessage(dlg, ID_LIST, LB_GETCOUNT, 0, 0));
            const auto *w = reinterpret_cast<const uint8_t *>(d.word.data());
            // Asks the engine again for the same word. The list is replaced only when more
            // suggestions came back than are shown, and the button is then disabled, so this can
            // be done once per word.
            spell_check_word(SPOP_SUGGEST, d.block, w, static_cast<int16_t>(d.word.size()), 1);
            std::vector<std::string> list = suggestions(d.block);
            if (static_cast<int>(list.size()) > before)
                fill_list(dlg, list);
            EnableWindow(GetDlgItem(dlg, ID_GUESS), FALSE);
            break;
        }
        case ID_CHANGE:
            end_fix(dlg, FIX_CHANGE);
            break;
        case ID_CHANGE_ALL:
            end_fix(dlg, FIX_CHANGE_ALL);
            break;
        case ID_SKIP:
            end_fix(dlg, FIX_SKIP);
            break;
        case ID_SKIP_ALL:
            end_fix(dlg, FIX_SKIP_ALL);
            break;
        case IDCANCEL:
            end_fix(dlg, FIX_DONE);
            break;
        default:
            break;
        }
        return 1;
    }
    default:
        return 0;
    }
}

// Checks the bytes from..to of a block, where n is the paragraph in an indexed block or -1. The
// answer is 1 when no dictionary could be chosen and 0 otherwise, whether or not anything changed.
int16_t spell_check_para(MEMHANDLE block, int16_t n, uint16_t from, uint16_t to) {
    uint16_t tag = para_get_tag(block, n);
    // Corrections are hyphenated only if the block's 0x200 flag is clear and at least one
    // hyphenation module is loaded.
    g_run.hyphenate = !(mem_h_flags(block) & 0x200) && (hyph_slots[0].module || hyph_slots[1].module);
    if (spell_select_dict(tag))
        return 1;
    uint16_t len = mem_h_size(block);
    if (from > to || to > len)
        return 0;
    // Room to grow by a quarter and 64 bytes: 1000 bytes may become 1314. The cap is there because
    // sizes and offsets are 16 bits wide.
    size_t room = std::min<size_t>(static_cast<size_t>(len) + len / 4 + 64, 0xFFFF);
    const uint8_t *data = mem_h_addr(block);
    if (!data)
        return 0;
    // The scan works on a copy, so that no pointer into the block is held while dialogs are open.
    Bytes old(data, data + len), out;
    if (!scan_text(old.data(), old.size(), from, to, room, &out))
        return 0;
    MEMHANDLE fresh = mem_h_alloc(mem_h_type(block), static_cast<uint32_t>(out.size()));
    uint8_t *dst = fresh ? mem_h_addr(fresh) : nullptr;
    // When there is no memory for the new text, the corrections are dropped and the block stays as
    // it was.
    if (!dst) {
        if (fresh)
            mem_h_free(fresh);
        return 0;
    }
    int32_t delta = static_cast<int32_t>(out.size()) - len;
    // In an indexed block the paragraph's length is stored in the block itself, so it is adjusted
    // in the new text before that is copied: 50 becomes 53 when delta is 3.
    if (n >= 0)
        if (PARAENTRY *e =
                pidx_entry(out.data(), static_cast<uint16_t>(out.size()), static_cast<uint16_t>(n)))
            e->length = static_cast<uint16_t>(e->length + delta);
    memcpy(dst, out.data(), out.size());
    // After the swap the handle known to others holds the new text, and the temporary one holds
    // the old text and is freed.
    mem_swap_blocks(block, fresh);
    mem_h_free(fresh);
    mem_h_set_flags(block, static_cast<uint16_t>(mem_h_flags(block) | TB_CHANGED));
    // Positions kept elsewhere for this block are moved by the change in length, counted from the
    // old end of the stretch.
    if (delta)
        flow_shift_positions(block, to, delta);
    spell_changed |= 0x1001;
    return 0;
}

// Modes are 1 all text files, 2 the file of g_check_frame, 3 the selection, 4 the marked files.
// For mode 2 g_check_frame must be set beforehand, as WSPLCHK does.
void spell_run(int16_t mode, int16_t captions) {
    g_run.work = GlobalAlloc(GHND, WORK_BYTES);
    if (!g_run.work) {
        // Value 1 tells that the run did not start; the loops test only for 2.
        spell_stop |= 1;
        return;
    }
    spell_reset_choice();
    g_run.before.clear();
    g_run.word.clear();
    g_run.after.clear();
    // Skip All and Change All last for one run: the lists are emptied here and again at the end.
    g_run.lists.clear();
    HCURSOR cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    spell_stop = 0;
    spell_changed = 0;
    g_run.templates = false;
    // Copied afresh for each run, then widened by digits, period and apostrophe so that these do
    // not end a word.
    memcpy(g_run.cls, g_char_class, sizeof g_run.cls);
    for (int c = '0'; c <= '9'; c++)
        g_run.cls[c] = 6;
    g_run.cls['.'] = 6;
    g_run.cls['\''] = 6;
    switch (mode) {
    case 1:
        check_file_list(false);
        break;
    case 4:
        check_file_list(true);
        break;
    case 2:
        if (FRAMEREC *f = g_check_frame ? frame_host(g_check_frame) : nullptr) {
            NEARPTR entry = chp_text_entry(f->file_entry);
            if ((f->kind & FK_KIND_MASK) == FK_TEXT && entry)
                check_file(entry);
            else
                captions = 1;
        }
        break;
    case 3:
        check_selection();
        break;
    default:
        break;
    }
    if (captions && !(spell_stop & 2))
        check_captions();
    GlobalFree(g_run.work);
    g_run.work = nullptr;
    g_run.lists.clear();
    SetCursor(cursor);
    // Corrections in files, captions and templates all set this bit, so one test covers them.
    if (spell_changed & 0x1000) {
        spell_req.chapter_changed = 1;
        spell_req.reformat = 1;
        spell_req.menus = 1;
    }
    // The closing message appears only when the check ran to its end, not when the user broke it
    // off.
    if (!(spell_stop & 2)) {
        char text[80];
        if (LoadString(GetModuleHandle(nullptr), SPELL_STR_COMPLETE, text, sizeof text) <= 0)
            snprintf(text, sizeof text, "[1][Spell Check Complete][OK]");
        dlg_alert(1, text);
    }
}

void spell_command(void) {
    spell_req = SPELLREQ{};
    // The former help topic is kept and put back at the end, also when nothing was checked.
    int16_t before = lmw_help(nullptr, 0, SPELL_HELP);
    int16_t choice = run_dialog("WSPLCHK", WSPLCHK);
    int16_t mode = 0, captions = 0;
    switch (choice) {
    case 101:
        mode = 1;
        captions = 1;
        break;
    case 102:
        mode = 4;
        captions = 1;
        break;
    case 103:
        mode = 2;
        break;
    case 104:
        mode = 3;
        break;
    case 105:
        g_choose_captions = 0;
        // Files or captions alone are enough to go on; with neither, mode stays 0 and nothing
        // runs.
        if (run_dialog("WSPLCHK2", WCHOOSEFILE) || g_choose_captions) {
            mode = 4;
            captions = g_choose_captions;
        }
        break;
    default:
        break;
    }
    if (mode) {
        spell_run(mode, captions);
        // Corrections may have changed the length of the text, so the old selection is not kept.
        if (ed_mode == EDITMODE_TEXT && g_model.text_sel.frame)
            sel_clear(1, 0);
    }
    lmw_help(nullptr, 0, before);
}

} // extern "C"
