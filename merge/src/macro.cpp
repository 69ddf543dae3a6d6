// The macro processor.
#include "tlx/macro.h"

#include "qrn1dbx/qrn1dbx.h"
#include "qrn1dm/qrn1dm.h"
#include "qrn_qfs/qrn_qfs.h"
#include "tlx/collate.h"
#include "tlx/filters.h"
#include "tlx/model.h"
#include "tlx/options.h"
#include "tlx/outemit.h"
#include "tlx/outrun.h"
#include "tlx/recipe.h"
#include "win/kernel.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Expands calls such as {RET} or {FL:text} and sends the result to the filter's writer or the work
// file. expand copies plain text to the current level; expand_call expands an argument one level
// deeper, then lets own_macro or the filter answer. flush_level carries out the directives left in
// the finished text, and write_text removes the quoting as the last step, so quoted braces are not
// taken for calls on the way. The shared state mp lasts from MacroBegin to MacroEnd, and an error
// in it stops the text being processed.
const char *const own_names[] = {"ASSIGN", "CHR",   "COUNT", "DIC", "F",       "FIELD",  "FL", "FLX",  "HD",
                                 "HDX",    "LIMIT", "R",     "RET", "SKIPOFF", "SKIPON", "V",  "VALUE"};
// The order must equal that of own_names, since MacroLookup returns the array index as the case.
// Both must stay in ASCII order too, because the search stops at the first greater name.
enum {
    M_ASSIGN,
    M_CHR,
    M_COUNT,
    M_DIC,
    M_F,
    M_FIELD,
    M_FL,
    M_FLX,
    M_HD,
    M_HDX,
    M_LIMIT,
    M_R,
    M_RET,
    M_SKIPOFF,
    M_SKIPON,
    M_V,
    M_VALUE,
    OWN_COUNT
};
enum { INCLUDE_PIECE = 1024, FIELD_WORK_SIZE = 24576, NAME_TABLE_MAX = 80 };

// current counts down to 0 and is then reloaded from start; a current of 0 is an idle counter.
struct Counter {
    int32_t current = 0;
    int32_t start = 0;
};

// levels[level] collects the text in work. The level at output_level may be written out when full;
// deeper ones hold arguments and may not. A limit of 0 means none. Counters, skipping, view, field
// and record carry over from one text to the next.
struct Processor {
    bool running = false;
    std::string levels[MACRO_LEVELS];
    int16_t level = 0;
    int16_t output_level = 0;
    int16_t error = 0;
    bool skipping = false;
    int32_t limit = 0;
    bool word_limit = false;
    int16_t view = 0;
    int16_t field = 0;
    uint32_t record = 0;
    Counter counters[MACRO_COUNTERS];
    std::vector<std::string> codes;
    MACROFILTER filter{};
    bool own_filter = false; // the context came from DbxInitFilter
};

Processor mp;
// The pointer is kept and read at MacroBegin, so the filter must still exist then.
const MACROFILTER *given = nullptr;

// ---- quoting ----

size_t quoted_char(const std::string &s, size_t i) {
    return (uint8_t)s[i] == MACRO_QUOTE && i + 1 < s.size() ? 2 : 1;
}

std::string upper(const std::string &s) {
    std::string u = s;
    for (char &c : u)
        c = (char)toupper((unsigned char)c);
    return u;
}

// ---- the filter ----

int16_t write_text(const std::string &quoted) {
    if (mp.error)
        return mp.error;
    std::string plain = MacroUnquote(quoted.data(), quoted.size());
    HFILE file = OutWorkFile();
    if (plain.empty())
        return 0;
    if (file == HFILE_ERROR && !mp.filter.write) {
        mp.error = MACRO_WRITE_ERROR;
        return mp.error;
    }
    size_t at = 0;
    while (at < plain.size()) {
        // Pieces stay within a signed 16-bit count: 70000 bytes go out as 32767, 32767 and 4466.
        uint16_t n = (uint16_t)std::min<size_t>(plain.size() - at, 0x7FFF);
        bool ok = mp.filter.write ? mp.filter.write(file, plain.data() + at, n) != 0
                                  : _lwrite(file, plain.data() + at, n) == n;
        if (!ok) {
            mp.error = MACRO_WRITE_ERROR;
            return mp.error;
        }
        at += n;
    }
    return 0;
}

// ---- expansion ----

int16_t expand(const char *text, size_t length);
void flush_level(std::string &text);

// Appends an answer to the current level; at the output level a full level
// is written out first, above it the argument would be cut: the run stops.
void append(const std::string &answer) {
    std::string &lv = mp.levels[mp.level];
    if (lv.size() + answer.size() > MACRO_LEVEL_SIZE) {
        if (mp.level != mp.output_level || answer.size() > MACRO_LEVEL_SIZE) {
            mp.error = MACRO_NESTING;
            return;
        }
        flush_level(lv);
        lv.clear();
    }
    lv += answer;
}

// The answer is still quoted, so it can go into a level again. Levels run from 0 to MACRO_LEVELS -
// 1; going deeper sets MACRO_NESTING, which also ends a field that calls itself through FIELD.
std::string expand_deeper(const char *text, size_t length) {
    if (mp.level + 1 >= MACRO_LEVELS) {
        mp.error = MACRO_NESTING;
        return std::string();
    }
    mp.level++;
    mp.levels[mp.level].clear();
    expand(text, length);
    std::string out;
    out.swap(mp.levels[mp.level]);
    mp.level--;
    return out;
}

int32_t auto_number(const std::string &s) {
    // Base 0 reads the prefix: 27, 033 and 0x1B are the same number.
    return (int32_t)strtol(s.c_str(), nullptr, 0);
}

// Splits "a,b" at the first comma; false without one.
bool split_comma(const std::string &s, std::string &a, std::string &b) {
    size_t c = s.find(',');
    if (c == std::string::npos) {
        a = s;
        b.clear();
        return false;
    }
    a = s.substr(0, c);
    b = s.substr(c + 1);
    return true;
}

Counter *counter(const std::string &number) {
    char *end = nullptr;
    long n = strtol(number.c_str(), &end, 10);
    if (end == number.c_str() || n < 0 || n >= MACRO_COUNTERS)
        return nullptr;
    return &mp.counters[n];
}

VIEWREC *current_view() {
    return ModelView(mp.view);
}

// Finds the k-th field of the current view with this name among those with bit 0x100 in item 10;
// with k = 2 the first match raises seen to 1 and is passed over. The text is expanded a level
// deeper, so macros in its items run too.
std::string field_text(const std::string &name, int k) {
    FIELDLIST *list = RecipeViewFields(mp.view);
    if (!list)
        return std::string();
    int seen = 0;
    for (uint16_t f = 0; f < list->count; f++) {
        if (RecipeGetFieldItem(mp.view, (int16_t)f, 1) != name)
            continue;
        if (!(RecipeGetFieldLong(mp.view, (int16_t)f, 10) & 0x100))
            continue;
        if (++seen < k)
            continue;
        std::string text;
        if (OutFieldIsEmpty(mp.view, (int16_t)f)) {
            text = RecipeGetFieldItem(mp.view, (int16_t)f, 5);
        } else {
            text = RecipeGetFieldItem(mp.view, (int16_t)f, 3);
            text += RecipeGetFieldItem(mp.view, (int16_t)f, OutFieldShowsRepeat(mp.view, (int16_t)f) ? 6 : 0);
            text += RecipeGetFieldItem(mp.view, (int16_t)f, 4);
        }
        if (text.size() >= FIELD_WORK_SIZE)
            text.resize(FIELD_WORK_SIZE - 1);
        return expand_deeper(text.data(), text.size());
    }
    return std::string();
}

// One own macro on its expanded (quoted) argument; the answer is appended.
std::string own_macro(int16_t which, const std::string &quoted) {
    // Numbers and names are read from the unquoted argument; COUNT, FL and HD hand back the quoted
    // one, since their answer goes into a level and is unquoted later.
    std::string arg = MacroUnquote(quoted.data(), quoted.size());
    auto cut = [&](size_t n) { return arg.substr(0, n); };
    std::string a, b;
    switch (which) {
    case M_ASSIGN: {
        if (!split_comma(cut(63), a, b))
            return std::string();
        Counter *c = counter(a);
        if (!c)
            return std::string();
        // Counters from 10 on take a value only while start is 0: after 10,5 a later 10,8 changes
        // nothing. Counters 0 to 9 can be set again.
        if (c - mp.counters >= 10 && c->start != 0)
            return std::string();
        c->current = c->start = (int32_t)atol(b.c_str());
        return std::string();
    }
    case M_CHR: {
        int32_t n = auto_number(cut(63));
        // A NUL would end the text: it gives nothing, as codes above 255.
        if (n <= 0 || n >= 256)
            return std::string();
        return std::string(1, (char)n);
    }
    case M_COUNT: {
        size_t comma = quoted.find(',');
        std::string number = arg.substr(0, std::min(arg.find(','), (size_t)11));
        Counter *c = counter(number);
        if (!c || c->current == 0)
            return std::string();
        // With start 3 the first two calls give nothing; the third reaches 0, reloads 3 and gives
        // the text after the comma.
        if (--c->current != 0)
            return std::string();
        c->current = c->start;
        return comma == std::string::npos ? std::string() : quoted.substr(comma + 1);
    }
    case M_DIC: {
        const char *names = RecipeGetFieldItem(mp.view, mp.field, 18);
        if (!names[0] || !tlx_dm_manager)
            return std::string();
        const char *answer = DmLookup(tlx_dm_manager, cut(256).c_str(), names);
        return answer ? std::string(answer) : std::string();
    }
    case M_F:
        mp.field = (int16_t)atoi(cut(6).c_str());
        return std::string();
    case M_FIELD: {
        split_comma(cut(127), a, b);
        int k = b.empty() ? 1 : atoi(b.c_str());
        return field_text(a, k < 1 ? 1 : k);
    }
    case M_FL:
    case M_FLX: {
        VIEWREC *v = current_view();
        bool set = v && v->letter_changed;
        // FL answers when the flag is set, FLX when it is not; without a view it counts as not
        // set. The argument was expanded before this test, so counters in it move even when its
        // text is dropped.
        return set == (which == M_FL) ? quoted : std::string();
    }
    case M_HD:
    case M_HDX: {
        VIEWREC *v = current_view();
        bool set = v && v->heading_changed;
        return set == (which == M_HD) ? quoted : std::string();
    }
    case M_LIMIT:
        mp.word_limit = false;
        // 10,1 allows 10 characters or stops at the first non-letter, whichever comes first.
        // expand does the counting.
        if (!arg.empty()) {
            split_comma(cut(63), a, b);
            mp.limit = auto_number(a);
            if (!b.empty() && auto_number(b) != 0)
                mp.word_limit = true;
        }
        return std::string();
    case M_R:
        mp.record = (uint32_t)strtoul(cut(11).c_str(), nullptr, 10);
        return std::string();
    case M_RET:
        return "\r\n";
    case M_SKIPOFF:
        mp.skipping = false;
        mp.limit = 0;
        return std::string();
    case M_SKIPON:
        mp.skipping = true;
        mp.limit = 0;
        return std::string();
    case M_V:
        mp.view = (int16_t)atoi(cut(6).c_str());
        return std::string();
    case M_VALUE: {
        if (!split_comma(cut(63), a, b))
            return std::string();
        Counter *c = counter(a);
        if (!c)
            return std::string();
        char out[24];
        // The base is raised by the steps counted since the last reload: base 1, start 5 and
        // current 3 give 3.
        snprintf(out, sizeof out, "%ld", (long)atol(b.c_str()) + c->start - c->current);
        return out;
    }
    }
    return std::string();
}

// A call at text[at] ("{"): answers the bytes it consumed, 0 when it is no
// call.
size_t expand_call(const char *text, size_t length, size_t at) {
    // A result of 0 makes expand copy the brace as plain text. That happens for a quote byte in
    // the name, an overlong or unknown name and a missing end, and it is how {print} and
    // {include:...} reach flush_level.
    size_t i = at + 1;
    std::string name;
    while (i < length && text[i] != '}' && text[i] != ':') {
        if ((uint8_t)text[i] == MACRO_QUOTE)
            return 0;
        name += text[i++];
        if (name.size() >= MACRO_NAME_MAX)
            return 0;
    }
    if (i >= length)
        return 0;
    int16_t kind = 0;
    int16_t which = MacroLookup(name.c_str(), &kind);
    if (which < 0)
        return 0;
    size_t arg_start = i, arg_end = i;
    if (text[i] == ':') {
        arg_start = ++i;
        // Nested braces are matched: in {FL:a{RET}b} the depth goes 1, 2, 1, 0, so the last brace
        // ends the argument. Quoted pairs are stepped over and do not count.
        int depth = 1;
        while (i < length) {
            if ((uint8_t)text[i] == MACRO_QUOTE && i + 1 < length) {
                i += 2;
                continue;
            }
            if (text[i] == '{')
                depth++;
            else if (text[i] == '}' && --depth == 0)
                break;
            i++;
        }
        if (i >= length)
            return 0;
        arg_end = i;
    }
    std::string arg;
    // The argument is expanded even while skipping, so a SKIPOFF nested in it still takes effect.
    if (arg_end > arg_start)
        arg = expand_deeper(text + arg_start, arg_end - arg_start);
    if (mp.error)
        return i + 1 - at;
    if (mp.skipping && !(kind == 0 && which == M_SKIPOFF))
        return i + 1 - at;
    std::string answer;
    if (kind == 0) {
        answer = own_macro(which, arg);
    } else if (mp.filter.process_macro) {
        // The filter sees plain text, and its answer is quoted so that braces in it are not run as
        // calls or directives.
        std::string plain = MacroUnquote(arg.data(), arg.size());
        const char *out = nullptr;
        int16_t n =
            mp.filter.process_macro(mp.filter.context, which, plain.c_str(), (uint16_t)plain.size(), &out);
        if (n > 0 && out)
            answer = MacroQuote(out, (size_t)n);
    }
    if (!mp.error && !answer.empty())
        append(answer);
    return i + 1 - at;
}

int16_t expand(const char *text, size_t length) {
    if (mp.level >= MACRO_LEVELS) {
        mp.error = MACRO_NESTING;
        return mp.error;
    }
    for (size_t i = 0; i < length && !mp.error;) {
        if (text[i] == '{') {
            size_t used = expand_call(text, length, i);
            if (used) {
                i += used;
                continue;
            }
        }
        // A quote and its byte move as a pair, so writing out a full level never splits them; the
        // pair counts as one character for the limit.
        size_t n = (uint8_t)text[i] == MACRO_QUOTE && i + 1 < length ? 2 : 1;
        if (!mp.skipping) {
            std::string &lv = mp.levels[mp.level];
            if (lv.size() + n > MACRO_LEVEL_SIZE) {
                if (mp.level != mp.output_level) {
                    mp.error = MACRO_NESTING;
                    break;
                }
                flush_level(lv);
                lv.clear();
            }
            lv.append(text + i, n);
            // The character is already copied, so the non-letter that ends a word still appears.
            // Answers added by append are not counted here. Skipping then lasts until SKIPOFF or
            // the end of the run.
            if (mp.limit > 0) {
                if (mp.word_limit && !SortIsAlpha((uint8_t)text[i + n - 1]))
                    mp.skipping = true;
                if (--mp.limit == 0)
                    mp.skipping = true;
            }
        }
        i += n;
    }
    return mp.error;
}

// ---- directives ----

bool is_print(const std::string &s, size_t at, size_t &end) {
    if (s.compare(at, 7, "{print}") == 0 || upper(s.substr(at, 7)) == "{PRINT}") {
        end = at + 7;
        return true;
    }
    return false;
}

std::string trim_left(const std::string &s) {
    size_t i = s.find_first_not_of(' ');
    return i == std::string::npos ? std::string() : s.substr(i);
}

void print_now() {
    OutPrintHandOver();
}

// Copies or expands an included file; false when it does not open.
bool include_file(const std::string &params) {
    // Only tries whether the file opens; run_include opens it again to read it. flush_level needs
    // the answer before it writes the text in front of the directive.
    std::string file, rest, mode, page;
    split_comma(params, file, rest);
    std::string mode_field;
    split_comma(trim_left(rest), mode_field, page);
    mode = trim_left(mode_field);
    page = trim_left(page);
    char m = mode.empty() ? 0 : (char)toupper((unsigned char)mode[0]);
    const uint8_t *table = nullptr;
    if (!page.empty()) {
        std::string name = page;
        // A page of C stands for the keyboard code page: 850 gives the table name PC850. The table
        // is used in mode P alone.
        if (upper(page) == "C") {
            char kb[16];
            snprintf(kb, sizeof kb, "PC%d", GetKBCodePage());
            name = kb;
        }
        table = CpTable(name.c_str());
    }
    QFSFILE *f = QfsOpen(nullptr, file.c_str(), m == 'P' ? table : nullptr, 0);
    if (!f)
        return false;
    return QfsClose(f), true;
}

void run_include(const std::string &params) {
    std::string file, rest, mode_field, page;
    split_comma(params, file, rest);
    split_comma(trim_left(rest), mode_field, page);
    std::string mode = trim_left(mode_field);
    page = trim_left(page);
    char m = mode.empty() ? 0 : (char)toupper((unsigned char)mode[0]);
    const uint8_t *table = nullptr;
    if (!page.empty()) {
        std::string name = page;
        if (upper(page) == "C") {
            char kb[16];
            snprintf(kb, sizeof kb, "PC%d", GetKBCodePage());
            name = kb;
        }
        table = CpTable(name.c_str());
    }
    QFSFILE *f = QfsOpen(nullptr, file.c_str(), m == 'P' ? table : nullptr, 0);
    if (!f)
        return;
    // Modes B and P copy straight to the work file without expansion, so the text before the
    // directive must have been written already.
    if (m == 'B' || m == 'P') {
        if (QfsCopyToFile(f, OutWorkFile(), 0x7FFFFFFF) < 0)
            mp.error = MACRO_WRITE_ERROR;
        QfsClose(f);
        return;
    }
    if (mp.level + 1 >= MACRO_LEVELS) {
        mp.error = MACRO_NESTING;
        QfsClose(f);
        return;
    }
    // The included text gets a level of its own, marked as output level, so it can be written out
    // piece by piece and may include further files.
    int16_t saved_level = mp.level, saved_output = mp.output_level;
    mp.level = mp.output_level = (int16_t)(saved_level + 1);
    std::string carry;
    char piece[INCLUDE_PIECE];
    for (;;) {
        int16_t n = QfsRead(f, piece, INCLUDE_PIECE);
        if (n > 0)
            carry.append(piece, (size_t)n);
        bool end = n <= 0;
        while (!mp.error && !carry.empty()) {
            // A piece ends after the last newline within the first 1024 bytes, so shorter lines
            // are expanded whole. With 1000 bytes read and the last newline at index 899, 900 go
            // and 100 wait for the next read; a longer line is cut at 1024.
            size_t cut = carry.size();
            if (!end || cut > INCLUDE_PIECE) {
                size_t nl = carry.rfind('\n', INCLUDE_PIECE - 1);
                if (nl != std::string::npos)
                    cut = nl + 1;
                else if (carry.size() >= INCLUDE_PIECE)
                    cut = INCLUDE_PIECE;
                else
                    break;
            }
            mp.levels[mp.level].clear();
            expand(carry.data(), cut);
            if (!mp.error)
                flush_level(mp.levels[mp.level]);
            carry.erase(0, cut);
        }
        if (end || mp.error)
            break;
    }
    mp.levels[mp.level].clear();
    mp.level = saved_level;
    mp.output_level = saved_output;
    QfsClose(f);
}

// Writes a level's text out, carrying out its directives.
void flush_level(std::string &text) {
    std::string s;
    s.swap(text);
    // What lies before this position is written or carried out. Quoted pairs are stepped over
    // below, so a quoted brace never starts a directive.
    size_t from = 0;
    for (size_t i = 0; i < s.size() && !mp.error;) {
        if ((uint8_t)s[i] == MACRO_QUOTE) {
            i += quoted_char(s, i);
            continue;
        }
        if (s[i] != '{') {
            i++;
            continue;
        }
        size_t end = 0;
        if (is_print(s, i, end)) {
            // The text before the directive must be in the output before the hand-over, or it
            // would miss that print.
            write_text(s.substr(from, i - from));
            if (mp.error)
                break;
            print_now();
            from = i = end;
            continue;
        }
        size_t close = i + 1;
        while (close < s.size() && s[close] != '}' && (uint8_t)s[close] != MACRO_QUOTE)
            close++;
        if (close < s.size() && s[close] == '}') {
            std::string inner = s.substr(i + 1, close - i - 1);
            size_t colon = inner.find(':');
            if (inner.size() >= 9 && inner.size() <= 255 && colon != std::string::npos &&
                upper(inner.substr(0, colon)) == "INCLUDE") {
                std::string params = inner.substr(colon + 1);
                // A file that does not open leaves the directive in place, and it is written out
                // as ordinary text.
                if (include_file(params)) {
                    write_text(s.substr(from, i - from));
                    if (mp.error)
                        break;
                    run_include(params);
                    from = i = close + 1;
                    continue;
                }
            }
        }
        i++;
    }
    if (!mp.error && from < s.size())
        write_text(s.substr(from));
}

} // namespace

// a{b becomes four bytes, with MACRO_QUOTE before the brace; the quote byte itself is quoted too,
// so MacroUnquote gives back the exact text.
std::string MacroQuote(const char *text, size_t length) {
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; i++) {
        if (text[i] == '{' || text[i] == '}' || (uint8_t)text[i] == MACRO_QUOTE)
            out += (char)MACRO_QUOTE;
        out += text[i];
    }
    return out;
}

std::string MacroQuote(const std::string &text) {
    return MacroQuote(text.data(), text.size());
}

std::string MacroUnquote(const char *text, size_t length) {
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; i++) {
        // A quote as the last byte has nothing to protect and is kept.
        if ((uint8_t)text[i] == MACRO_QUOTE && i + 1 < length)
            i++;
        out += text[i];
    }
    return out;
}

extern "C" {

void MacroSetFilter(const MACROFILTER *filter) {
    given = filter;
}

// Sets kind to 0 for an own macro and 1 for a code of the filter; own names are searched first and
// win. The result is the index in that table, or -1 with kind left alone.
int16_t MacroLookup(const char *name, int16_t *kind) {
    std::string u = upper(name ? name : "");
    for (int16_t i = 0; i < OWN_COUNT; i++) {
        int c = strcmp(u.c_str(), own_names[i]);
        if (c == 0) {
            if (kind)
                *kind = 0;
            return i;
        }
        if (c < 0)
            break;
    }
    for (size_t i = 0; i < mp.codes.size(); i++) {
        if (mp.codes[i] == u) {
            if (kind)
                *kind = 1;
            return (int16_t)i;
        }
    }
    return -1;
}

// Ends a run still going, then takes the filter given to MacroSetFilter or else starts the current
// module's. On a result of 0 running stays false, so MacroProcessText and MacroEnd do nothing.
int16_t MacroBegin(const char *target, char append) {
    MacroEnd();
    mp = Processor{};
    if (given) {
        mp.filter = *given;
        for (uint16_t i = 0; i < given->code_count && i < NAME_TABLE_MAX; i++)
            mp.codes.push_back(upper(given->code_names[i]));
    } else {
        HINSTANCE module = FltCurrentModule();
        if (!module)
            return 0;
        void *context = DbxInitFilter(module, nullptr, target, append, tlx_ini_path);
        if (!context)
            return 0;
        // MacroEnd closes only a context that was opened here; one supplied through MacroSetFilter
        // is left open.
        mp.own_filter = true;
        mp.filter.context = context;
        mp.filter.process_macro = (FLTPROCESSMACROPROC)FltFindEntry(module, "FltProcessMacro");
        mp.filter.write = (FLTWRITEPROC)FltFindEntry(module, "FltWrite");
        mp.filter.post_process = (FLTPOSTPROCESSPROC)FltFindEntry(module, "FltPostProcessData");
        // String 128 becomes code 0 and string 130 code 2, the index later passed to
        // process_macro. The list ends at the first empty string, at the single byte 243 octal or
        // after 80 names.
        for (int16_t n = 128; n < 128 + NAME_TABLE_MAX; n++) {
            std::string code = DbxGetString(module, n);
            if (code.empty() || code == "\243")
                break;
            mp.codes.push_back(upper(code));
        }
    }
    tlx_filter_context = mp.filter.context;
    mp.running = true;
    return 1;
}

int16_t MacroProcessText(const char *text) {
    if (!mp.running)
        return 0;
    // An error ends just the text it arose in; the next call starts with it cleared. After an
    // error the text still in the level is dropped, not written.
    mp.error = 0;
    mp.level = mp.output_level = 0;
    mp.levels[0].clear();
    expand(text, strlen(text));
    if (!mp.error)
        flush_level(mp.levels[0]);
    mp.levels[0].clear();
    return mp.error;
}

void MacroEnd(void) {
    if (!mp.running)
        return;
    // Post-processing comes before the close because it still uses the context.
    if (mp.filter.post_process)
        mp.filter.post_process(mp.filter.context, RecipeGetItem(216));
    if (mp.own_filter)
        DbxCloseFilter(FltCurrentModule(), mp.filter.context);
    tlx_filter_context = nullptr;
    mp = Processor{};
}

// These three report what the last V, F and R calls set, and 0 before the first.
int16_t MacroCurrentView(void) {
    return mp.view;
}
int16_t MacroCurrentField(void) {
    return mp.field;
}
uint32_t MacroCurrentRecord(void) {
    return mp.record;
}

} // extern "C"
