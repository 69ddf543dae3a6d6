// Calculated fields: the scanner, the three grammars, the evaluators and
// the day numbers.
#include "tlx/calc.h"

#include "clocklib/clocklib.h"
#include "qrn1dbf/qrn1dbf.h"
#include "tlx/convert.h"
#include "tlx/messages.h"
#include "tlx/recipe.h"
#include "win/charclass.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Holds what the calculated fields share between calls: the access hooks, the moment taken by
// CalcGetNow, the memo buffer and the span of the last compile error.
struct CalcState {
    CALCFIELDS access{};
    // Used only while no calc_list hook is set. The destructor frees these lists alone; lists
    // handed out by the hook stay with whoever supplies them.
    std::vector<CALCLIST> own_lists;
    double now_value = 0;
    // Day number of today, where 1970-01-01 is day 1. It keeps this starting value until
    // CalcGetNow runs.
    int32_t today = 1;
    char now_text[25] = {0};
    char *work = nullptr; // memo texts of expressions
    // Byte offsets into the expression, the end being one past the bad token.
    int16_t err_start = 0, err_end = 0;
    ~CalcState() {
        for (CALCLIST &list : own_lists)
            free(list.recs);
        free(work);
    }
};

CalcState calc;

// ---- Calendar ----

// Days from 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
    // Months outside 1-12 carry into the year.
    int64_t m0 = m - 1;
    // Month 13 gives m0 = 12, which adds one year and leaves January. Month 0 gives m0 = -1, which
    // takes one year off and leaves December. The extra -11 makes the division round down for
    // negative months.
    y += (m0 >= 0 ? m0 / 12 : (m0 - 11) / 12);
    m0 = ((m0 % 12) + 12) % 12;
    m = m0 + 1;
    // The year is counted from March, so January and February belong to the year before and a leap
    // day falls at the very end of the counted year.
    y -= m <= 2;
    // An era is 400 years or 146097 days, after which the calendar repeats. Subtracting 399 rounds
    // down for negative years, so yoe stays within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // With March as month 0, (153 * month + 2) / 5 is the number of days before that month: April
    // gives 155 / 5 = 31. The day is simply added, so February 30 runs on into March.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the distance from 0000-03-01 to 1970-01-01. For 1970-01-01 the sum is 4 * 146097 +
    // 135080 = 719468, which gives 0.
    return era * 146097 + doe - 719468;
}

// The inverse of days_from_civil for real calendar dates; the two must keep the same epoch and the
// same March-based year.
void civil_from_days(int64_t z, int64_t *y, int *m, int *d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes the leap days out of the day of the era before dividing by 365: one for each 4 years,
    // given back each century and taken again on the era's last day. Without this the last days of
    // long spans would fall into the next year.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Turns the day of the year back into a month counted from March: day 30 gives 152 / 153 = 0,
    // still March, and day 31 gives 157 / 153 = 1, April.
    const int64_t mp = (5 * doy + 2) / 153;
    *d = (int)(doy - (153 * mp + 2) / 5 + 1);
    *m = (int)(mp < 10 ? mp + 3 : mp - 9);
    *y = yoe + era * 400 + (*m <= 2);
}

// ---- Field access ----

CALCLIST *list_of(int16_t view) {
    // -1 stands for the current view. When no view is current the result is null, so callers have
    // to test it.
    if (view == -1)
        view = RecipeCurrentView();
    if (view < 0)
        return nullptr;
    // The hook replaces the lists kept here completely; the two are not merged.
    if (calc.access.calc_list)
        return calc.access.calc_list(view);
    if ((size_t)view >= calc.own_lists.size())
        calc.own_lists.resize((size_t)view + 1, CALCLIST{0, nullptr});
    // The address is good only until a higher view number makes the vector grow. The record arrays
    // themselves do not move then, since only the count and the pointer are copied.
    return &calc.own_lists[(size_t)view];
}

// Answers null for a missing view or an index outside the list. The pointer does not outlive the
// next append to the same list, because CalcDefineField may move the records with realloc.
CALCREC *rec_of(int16_t view, int16_t index) {
    CALCLIST *list = list_of(view);
    if (!list || index < 0 || index >= list->count)
        return nullptr;
    return &list->recs[index];
}

// Allocated on first use and then kept, so memo reads share one buffer and each read overwrites
// the last. Answers null when memory runs out.
char *work_block() {
    if (!calc.work)
        calc.work = (char *)calloc(CALC_WORK_SIZE, 1);
    return calc.work;
}

// The low four bits of the type word choose the kind of field (3 date, 5 time, 7 memo in the cases
// below); the next four are the storage form handed to DbConvertValue.
struct FieldRead {
    uint16_t type = 0;
    std::string bytes; // the value as read (a memo's text)
    int base() const { return type & 0x0F; }
    int form() const { return (type >> 4) & 0x0F; }
};

FieldRead read_field(int16_t position, void *set) {
    FieldRead f;
    if (!calc.access.field_text)
        return f;
    // This call also fills in the type, so it has to come first even for memos, whose text is then
    // fetched separately.
    uint16_t length = 0;
    const uint8_t *v = calc.access.field_text(position, set, &f.type, &length);
    if (f.base() == 7) {
        char *w = work_block();
        if (w && calc.access.field_value) {
            uint16_t n = calc.access.field_value(CALC_WORK_SIZE, w, position, set);
            // Keeps the length within the buffer, whatever count the hook reports.
            if (n >= CALC_WORK_SIZE)
                n = CALC_WORK_SIZE - 1;
            f.bytes.assign(w, n);
        }
        return f;
    }
    // A null or zero-length value leaves the bytes empty, which field_number turns into 0.
    if (v && length)
        f.bytes.assign((const char *)v, length);
    return f;
}

double text_number(const std::string &text) {
    const uint8_t *r;
    uint16_t rl;
    // The length is cut to CONV_MAX_RESULT before the cast, so a long memo cannot wrap around in
    // the 16-bit length.
    DbConvertValue(text.data(), (uint16_t)std::min<size_t>(text.size(), CONV_MAX_RESULT), SF_TEXT, SF_FLOAT64,
                   &r, &rl);
    double d = 0;
    // Only an 8-byte result is taken as a number; anything else counts as 0. Copying the bytes
    // avoids reading a double through a pointer that may not be aligned.
    if (rl == 8)
        memcpy(&d, r, 8);
    return d;
}

double field_number(const FieldRead &f) {
    if (f.bytes.empty())
        return 0;
    // Dates become day numbers and times become seconds since midnight, so both can be added,
    // subtracted and compared like plain numbers.
    switch (f.base()) {
    case 3:
        return DbDateTextToDays(f.bytes.substr(0, 8).c_str());
    case 5:
        return DbTimeTextToSeconds(f.bytes.substr(0, 6).c_str());
    case 7:
        return text_number(f.bytes);
    default: {
        const uint8_t *r;
        uint16_t rl;
        DbConvertValue(f.bytes.data(), (uint16_t)f.bytes.size(), (int16_t)f.form(), SF_FLOAT64, &r, &rl);
        double d = 0;
        if (rl == 8)
            memcpy(&d, r, 8);
        return d;
    }
    }
}

// A field's value as character text (text fields without their outer blanks).
std::string field_as_text(const FieldRead &f, bool trim_memo) {
    if (f.base() == 7) {
        // CalcEvalText passes false and joins the memo as it stands. The string functions pass
        // true, so their counts start at the first character that is not a blank.
        if (!trim_memo)
            return f.bytes;
        size_t a = f.bytes.find_first_not_of(' ');
        if (a == std::string::npos)
            return "";
        size_t b = f.bytes.find_last_not_of(' ');
        return f.bytes.substr(a, b - a + 1);
    }
    const uint8_t *r;
    uint16_t rl;
    DbConvertValue(f.bytes.data(), (uint16_t)f.bytes.size(), (int16_t)f.form(), SF_TEXT, &r, &rl);
    return std::string((const char *)r, rl);
}

// ---- Tokens ----

void put_word(CALCTOKEN &t, int i, uint16_t w) {
    // The 8 bytes of a token's value hold either one double or four 16-bit words, low byte first.
    // The token kind alone tells which, so writer and evaluator must agree on it.
    t.value[2 * i] = (uint8_t)w;
    t.value[2 * i + 1] = (uint8_t)(w >> 8);
}
uint16_t get_word(const CALCTOKEN &t, int i) {
    return (uint16_t)(t.value[2 * i] | (t.value[2 * i + 1] << 8));
}
double get_num(const CALCTOKEN &t) {
    double d;
    memcpy(&d, t.value, 8);
    return d;
}

// ---- The compiler ----

enum Tok { T_END, T_NUM, T_IDENT, T_STR, T_OP, T_LP, T_RP, T_COMMA, T_BAD };

// A recursive-descent parser with one token of lookahead that writes its output in postfix order:
// 1+2*3 becomes 1 2 3 * +. Each grammar method starts on an already scanned token and leaves the
// first token it does not use in tok.
struct Compiler {
    const char *src;
    int16_t view;
    CALCTOKEN out[CALC_MAX_TOKENS];
    int n = 0;
    // The number of values the evaluator will have on its stack at this point. It lets emit refuse
    // an expression that would need more than CALC_MAX_STACK.
    int depth = 0;
    bool ok = true;
    int err_start = -1, err_end = -1;

    size_t pos = 0;
    Tok tok = T_END;
    double num = 0;
    bool num_integer = true;
    std::string ident;
    uint16_t str_off = 0, str_len = 0;
    char op = 0; // operator, comparisons mapped to their token kinds
    int ts = 0, te = 0;

    Compiler(const char *s, int16_t v) : src(s), view(v) { next(); }

    // Keeps only the first error, with the span of the token being looked at. For 1+*2 that is the
    // star, so the span is 2 to 3.
    bool fail() {
        if (ok) {
            ok = false;
            err_start = ts;
            err_end = te;
        }
        return false;
    }

    bool emit(uint8_t kind, int stack_change) {
        if (!ok)
            return false;
        if (n >= CALC_MAX_TOKENS)
            return fail();
        depth += stack_change;
        if (depth > CALC_MAX_STACK)
            return fail();
        // Clears the token first, so value bytes that a kind does not use are zero.
        out[n] = CALCTOKEN{};
        out[n].kind = kind;
        n++;
        return true;
    }
    bool emit_number(double v) {
        if (!emit(CT_NUMBER, 1))
            return false;
        memcpy(out[n - 1].value, &v, 8);
        return true;
    }
    bool emit_field(int16_t position) {
        if (!emit(CT_FIELD, 1))
            return false;
        // The position is stored as a double, as for a number token, so the evaluators read it
        // with get_num and not with get_word.
        double v = position;
        memcpy(out[n - 1].value, &v, 8);
        return true;
    }

    // Blanks are allowed inside a name, so a field called Unit Price needs no quotes. Two names
    // side by side are therefore read as one name.
    static bool ident_char(char c) {
        return IsCharAlpha(c) || (c >= '0' && c <= '9') || c == ' ' || c == '$' || c == '.' || c == '_';
    }

    // Scans the next token into tok and its companion fields, overwriting ident, num, op and the
    // string span. A caller that still needs one of these must copy it before the call.
    void next() {
        // Skips blanks and control characters. The cast keeps bytes above 127 from looking
        // negative and being skipped too.
        while (src[pos] && (unsigned char)src[pos] < '!')
            pos++;
        ts = (int)pos;
        char c = src[pos];
        if (!c) {
            tok = T_END;
        } else if (IsCharAlpha(c)) {
            size_t start = pos;
            while (src[pos] && ident_char(src[pos]))
                pos++;
            size_t end = pos;
            // In Price + 1 the scan also takes the blank before the plus sign; it is cut here so
            // that the name matches its field.
            while (end > start && src[end - 1] == ' ')
                end--;
            ident.assign(src + start, end - start);
            tok = ident.size() > 63 ? T_BAD : T_IDENT;
        } else if ((c >= '0' && c <= '9') || (c == '.' && src[pos + 1] >= '0' && src[pos + 1] <= '9')) {
            size_t start = pos;
            num_integer = true;
            while (src[pos] >= '0' && src[pos] <= '9')
                pos++;
            if (src[pos] == '.') {
                num_integer = false;
                pos++;
                while (src[pos] >= '0' && src[pos] <= '9')
                    pos++;
            }
            if (src[pos] == 'e' || src[pos] == 'E') {
                size_t q = pos + 1;
                // The exponent is taken only when a digit follows the e and its optional sign. In
                // 2e the number is 2 and the e is left to start a name.
                if (src[q] == '+' || src[q] == '-')
                    q++;
                if (src[q] >= '0' && src[q] <= '9') {
                    num_integer = false;
                    pos = q;
                    while (src[pos] >= '0' && src[pos] <= '9')
                        pos++;
                }
            }
            // Converting a copy limits strtod to the characters scanned here. On the source itself
            // it would also accept forms such as 0x10, which this scanner reads as 0 followed by a
            // name.
            std::string text(src + start, pos - start);
            num = strtod(text.c_str(), nullptr);
            tok = T_NUM;
        } else if (c == '"' || c == '\'') {
            // A string ends at the same quote that opened it and there is no escape character, so
            // text with one kind of quote has to be enclosed in the other.
            size_t start = ++pos;
            while (src[pos] && src[pos] != c)
                pos++;
            if (!src[pos]) {
                tok = T_BAD;
            } else {
                // Only the place and length inside the expression are kept, not the characters.
                // The evaluators read them from the record's expression, so the record must hold
                // the very text that was compiled.
                str_off = (uint16_t)start;
                str_len = (uint16_t)(pos - start);
                pos++;
                tok = T_STR;
            }
        } else if (c == '(') {
            pos++;
            tok = T_LP;
        } else if (c == ')') {
            pos++;
            tok = T_RP;
        } else if (c == ',') {
            pos++;
            tok = T_COMMA;
        } else if (c == '<' && src[pos + 1] == '=') {
            // Two-character comparisons get one-character codes, ; for <=, ? for >= and : for <>,
            // so that a token kind fits in one byte. They are tested before the single characters,
            // or <= would be read as < followed by =.
            pos += 2;
            tok = T_OP, op = ';';
        } else if (c == '>' && src[pos + 1] == '=') {
            pos += 2;
            tok = T_OP, op = '?';
        } else if (c == '<' && src[pos + 1] == '>') {
            pos += 2;
            tok = T_OP, op = ':';
        } else if (strchr("+-*/^&=<>", c)) {
            pos++;
            tok = T_OP, op = c;
        } else {
            pos++;
            tok = T_BAD;
        }
        te = (int)pos;
    }

    bool is_op(char c) const { return tok == T_OP && op == c; }

    // Identifier kinds.
    enum Ident { I_NOW, I_NOWTEXT, I_FUNC, I_FIELD, I_BAD };
    // NOW and NOW$ are matched in any case, but the function names only in capitals, so lt$ is
    // looked up as a field. Other names that begin with now, such as Nowhere, are refused and
    // never reach the field lookup.
    Ident classify() const {
        if (ident.size() >= 3 && strncasecmp(ident.c_str(), "now", 3) == 0) {
            if (ident.size() == 3)
                return I_NOW;
            if (ident.size() == 4 && ident[3] == '$')
                return I_NOWTEXT;
            return I_BAD;
        }
        static const char *const funcs[] = {"LT$", "LF$", "MT$", "MF$", "RT$", "RF$"};
        for (const char *f : funcs) {
            if (ident == f)
                return I_FUNC;
        }
        return I_FIELD;
    }

    bool field_ref() {
        // Names are resolved while compiling, and the token keeps only the position in the view.
        // Without a find_field hook every name fails.
        int16_t position = calc.access.find_field ? calc.access.find_field(view, ident.c_str()) : -1;
        if (position < 0)
            return fail();
        next();
        return emit_field(position);
    }

    // A count of a string function: a decimal integer from 1 to 512.
    bool scan_count(uint16_t *value) {
        if (tok != T_COMMA)
            return fail();
        next();
        // num_integer is false as soon as a point or an exponent appears, so 3.0 and 1e2 are
        // refused as counts even though their values are whole.
        if (tok != T_NUM || !num_integer || num < 1 || num > 512)
            return fail();
        *value = (uint16_t)num;
        next();
        return true;
    }

    // Compiles a whole call into a single token: the kind tells the function, the filling and the
    // source of the argument, and the four words hold the argument and the counts. Arguments
    // cannot be nested calls or joined texts.
    bool string_function() {
        // Copied because the following next() calls overwrite ident.
        std::string name = ident;
        uint8_t kind = name[0] == 'L' ? CT_FUNC : name[0] == 'M' ? CT_FUNC_MID : CT_FUNC_RIGHT;
        if (name[1] == 'F')
            kind += CT_FUNC_FILL;
        next();
        if (tok != T_LP)
            return fail();
        next();
        uint16_t arg = 0, len = 0, n1 = 0, n2 = 0;
        if (tok == T_STR) {
            kind += CT_ARG_STRING;
            arg = str_off;
            len = str_len;
        } else if (tok == T_IDENT && classify() == I_NOWTEXT) {
            kind += CT_ARG_NOW;
        } else if (tok == T_IDENT && classify() == I_FIELD) {
            int16_t position = calc.access.find_field ? calc.access.find_field(view, ident.c_str()) : -1;
            if (position < 0)
                return fail();
            kind += CT_ARG_FIELD;
            arg = (uint16_t)position;
        } else {
            return fail();
        }
        next();
        if (!scan_count(&n1))
            return false;
        // Only the middle functions take a second count: the first is the start, counted from 1,
        // and the second the length.
        if ((kind & 0x30) == 0x10 && !scan_count(&n2))
            return false;
        if (tok != T_RP)
            return fail();
        next();
        if (!emit(kind, 1))
            return false;
        // Word 0 is the string's offset or the field's position, word 1 the string's length, words
        // 2 and 3 the counts; eval_str_func reads them in this order.
        put_word(out[n - 1], 0, arg);
        put_word(out[n - 1], 1, len);
        put_word(out[n - 1], 2, n1);
        put_word(out[n - 1], 3, n2);
        return true;
    }

    // ---- numeric grammar ----
    bool sum() {
        // Each level calls the next tighter one: sum, product, power, factor. The loops emit an
        // operator right after its right operand, so equal operators group from the left and
        // 10-4-3 gives 3.
        if (!product())
            return false;
        while (is_op('+') || is_op('-')) {
            char o = op;
            next();
            if (!product() || !emit((uint8_t)o, -1))
                return false;
        }
        return true;
    }
    bool product() {
        if (!power())
            return false;
        // Here & is the integer remainder and ranks with * and /. In the logical grammar the same
        // character means "and".
        while (is_op('*') || is_op('/') || is_op('&')) {
            char o = op;
            next();
            if (!power() || !emit((uint8_t)o, -1))
                return false;
        }
        return true;
    }
    bool power() {
        if (!factor())
            return false;
        // Powers also group from the left: 2^3^2 is 8^2 = 64. A sign belongs to the factor and
        // binds tighter than the power, so -2^2 is 4.
        while (is_op('^')) {
            next();
            if (!factor() || !emit('^', -1))
                return false;
        }
        return true;
    }
    bool factor() {
        bool negative = false;
        // A run of signs is folded into one, so --3 is 3. A negative literal is emitted directly;
        // names and brackets get a ~ token after them instead.
        while (is_op('+') || is_op('-')) {
            if (op == '-')
                negative = !negative;
            next();
        }
        if (tok == T_NUM) {
            double v = negative ? -num : num;
            next();
            return emit_number(v);
        }
        if (tok == T_IDENT) {
            switch (classify()) {
            case I_NOW:
                next();
                if (!emit(CT_NOW, 1))
                    return false;
                break;
            case I_FIELD:
                if (!field_ref())
                    return false;
                break;
            default:
                return fail();
            }
        } else if (tok == T_LP) {
            next();
            if (!sum())
                return false;
            if (tok != T_RP)
                return fail();
            next();
        } else {
            return fail();
        }
        return negative ? emit('~', 0) : true;
    }

    // ---- logical grammar ----
    bool expr() {
        if (!conj())
            return false;
        // Here + means "or". It is looser than &, so a=1 + b=2 & c=3 holds when a=1, or when both
        // others hold.
        while (is_op('+')) {
            next();
            if (!conj() || !emit('+', -1))
                return false;
        }
        return true;
    }
    bool conj() {
        if (!cond())
            return false;
        while (is_op('&')) {
            next();
            if (!cond() || !emit('&', -1))
                return false;
        }
        return true;
    }
    bool cond() {
        // A bracket in this grammar groups conditions only, so an operand in brackets or
        // arithmetic inside a comparison does not compile.
        if (tok == T_LP) {
            next();
            if (!expr())
                return false;
            if (tok != T_RP)
                return fail();
            next();
            return true;
        }
        if (!logical_operand())
            return false;
        // The comparison is required; a field alone is not a condition. Two operands add 2 to the
        // depth and the operator takes 1 off, so each condition leaves exactly one value.
        if (tok != T_OP || !strchr("=<>;?:", op))
            return fail();
        char o = op;
        next();
        if (!logical_operand())
            return false;
        return emit((uint8_t)o, -1);
    }
    bool logical_operand() {
        if (tok == T_STR) {
            uint16_t off = str_off, len = str_len;
            next();
            if (!emit(CT_STRING, 1))
                return false;
            put_word(out[n - 1], 0, off);
            put_word(out[n - 1], 1, len);
            return true;
        }
        // A single minus is accepted, and only directly before a number. A plus sign or a negated
        // field is refused.
        if (tok == T_NUM || is_op('-')) {
            bool negative = false;
            if (is_op('-')) {
                negative = true;
                next();
                if (tok != T_NUM)
                    return fail();
            }
            double v = negative ? -num : num;
            next();
            return emit_number(v);
        }
        if (tok == T_IDENT) {
            switch (classify()) {
            case I_NOW:
                next();
                return emit(CT_NOW, 1);
            case I_NOWTEXT:
                next();
                return emit(CT_NOWTEXT, 1);
            case I_FUNC:
                return string_function();
            case I_FIELD:
                return field_ref();
            default:
                return fail();
            }
        }
        return fail();
    }

    // ---- text grammar ----
    bool text_expr() {
        if (!text_operand())
            return false;
        // Joining needs no operator token, because CalcEvalText appends the operands in the order
        // they were emitted.
        while (is_op('+')) {
            next();
            if (!text_operand())
                return false;
        }
        return true;
    }
    bool text_operand() {
        depth = 0; // operands are appended, never stacked
        if (tok == T_STR) {
            uint16_t off = str_off, len = str_len;
            next();
            if (!emit(CT_STRING, 0))
                return false;
            put_word(out[n - 1], 0, off);
            put_word(out[n - 1], 1, len);
            return true;
        }
        if (tok == T_IDENT) {
            switch (classify()) {
            case I_NOWTEXT:
                next();
                return emit(CT_NOWTEXT, 0);
            case I_FUNC:
                return string_function();
            case I_FIELD:
                return field_ref();
            default:
                return fail();
            }
        }
        return fail();
    }

    bool finish(bool parsed) {
        // Something left over after a complete expression is an error, as the second number in 1
        // 2.
        if (parsed && tok != T_END)
            return fail();
        return parsed && ok;
    }
};

enum Grammar { G_NUMERIC, G_LOGICAL, G_TEXT };

// Compiles against the current view. With store 0 the expression is only checked and no record is
// touched; otherwise the tokens go to the record at index, and an index outside the list is passed
// over without changing the answer.
int16_t compile(int16_t index, const char *expression, int16_t store, Grammar g) {
    int16_t view = RecipeCurrentView();
    Compiler c(expression ? expression : "", view);
    bool valid;
    if (c.tok == T_END) {
        valid = true; // an empty expression compiles to no tokens
    } else if (g == G_NUMERIC) {
        valid = c.finish(c.sum());
    } else if (g == G_LOGICAL) {
        valid = c.finish(c.expr());
    } else {
        valid = c.finish(c.text_expr());
    }
    // Written on failure only, so a successful compile leaves the previous error span in place.
    if (!valid) {
        calc.err_start = (int16_t)c.err_start;
        calc.err_end = (int16_t)c.err_end;
    }
    if (store) {
        CALCREC *rec = rec_of(view, index);
        if (rec) {
            rec->token_count = (uint8_t)c.n;
            memcpy(rec->tokens, c.out, sizeof(CALCTOKEN) * (size_t)c.n);
        }
    }
    return valid ? 1 : 0;
}

// ---- Evaluation helpers ----

void append_text(CALCREC *rec, const char *text, size_t length) {
    // Text beyond CALC_TEXT_SIZE is dropped without an error. No terminator is written here;
    // text_length is what counts.
    size_t room = CALC_TEXT_SIZE - rec->text_length;
    if (length > room)
        length = room;
    memcpy(rec->text + rec->text_length, text, length);
    rec->text_length = (uint16_t)(rec->text_length + length);
}

// A string function appended to the record's text result.
void eval_str_func(CALCREC *rec, const CALCTOKEN &t, void *set) {
    uint16_t a = get_word(t, 0), len = get_word(t, 1), n1 = get_word(t, 2), n2 = get_word(t, 3);
    std::string arg;
    if (t.kind & CT_ARG_STRING) {
        // The offset is checked against the expression as it is now, so the copy stays inside the
        // string.
        size_t elen = strnlen(rec->expression, CALC_EXPR_SIZE);
        if (a < elen)
            arg.assign(rec->expression + a, std::min<size_t>(len, elen - a));
    } else if (t.kind & CT_ARG_NOW) {
        arg = calc.now_text;
    } else {
        FieldRead f = read_field((int16_t)a, set);
        arg = field_as_text(f, true);
    }
    // An empty argument appends nothing, and the filling forms add no blanks for it either.
    if (arg.empty())
        return;
    size_t L = arg.size();
    bool fill = (t.kind & CT_FUNC_FILL) != 0;
    std::string part;
    switch (t.kind & 0x30) {
    case 0x00: // LT$ LF$
        // With LT$ a shorter text stays short, while LF$ pads it on the right: LF$("ab",4) gives
        // ab and two blanks.
        part = arg.substr(0, std::min<size_t>(n1, L));
        if (fill && part.size() < n1)
            part.append(n1 - part.size(), ' ');
        break;
    case 0x20: // RT$ RF$
        // Takes the last n1 characters. RF$ pads on the left, so RF$("42",5) gives three blanks
        // and 42, which lines numbers up on the right.
        part = L < n1 ? arg : arg.substr(L - n1);
        if (fill && part.size() < n1)
            part.insert(0, n1 - part.size(), ' ');
        break;
    default: // MT$ MF$
        // MT$("abcdef",2,3) takes from offset 1 and gives bcd. A start past the end gives no text,
        // which MF$ then fills with n2 blanks.
        if (n1 >= 1 && n1 <= L)
            part = arg.substr(n1 - 1, n2);
        if (fill && part.size() < n2)
            part.append(n2 - part.size(), ' ');
        break;
    }
    append_text(rec, part.data(), part.size());
}

// An operand of a logical condition.
struct Operand {
    bool truth = false; // a condition's result on the stack
    int value = 0;
    bool text_right = false; // text-like as a right operand
    bool text_left = false;  // text-like as a left operand
    std::string text;
    double number = 0;
};

// Fills in both the text and the number of text-like operands, because only condition, which sees
// both sides, decides how they are compared.
Operand logical_operand(CALCREC *rec, const CALCTOKEN &t, void *set) {
    Operand o;
    switch (t.kind) {
    case CT_NUMBER:
        o.number = get_num(t);
        break;
    case CT_NOW:
        o.number = calc.now_value;
        break;
    case CT_NOWTEXT:
        o.text_left = o.text_right = true;
        o.text = calc.now_text;
        o.number = text_number(o.text);
        break;
    case CT_STRING: {
        uint16_t a = get_word(t, 0), len = get_word(t, 1);
        size_t elen = strnlen(rec->expression, CALC_EXPR_SIZE);
        if (a < elen)
            o.text.assign(rec->expression + a, std::min<size_t>(len, elen - a));
        o.text_left = o.text_right = true;
        o.number = text_number(o.text);
        break;
    }
    case CT_FIELD: {
        FieldRead f = read_field((int16_t)get_num(t), set);
        o.text = f.bytes;
        o.text_left = f.base() == 1;
        // A memo counts as text only on the right of a comparison. On the left its text is
        // compared by the number it converts to.
        o.text_right = f.base() == 1 || f.base() == 7;
        o.number = field_number(f);
        break;
    }
    default:
        if (t.kind & CT_FUNC) {
            // The function appends to the record's text buffer, which serves as scratch space
            // here. Taking the part from start onwards keeps this operand apart from the results
            // of earlier functions in the same expression.
            uint16_t start = rec->text_length;
            eval_str_func(rec, t, set);
            o.text.assign(rec->text + start, rec->text_length - start);
            o.text_left = o.text_right = true;
            o.number = text_number(o.text);
        }
        break;
    }
    return o;
}

// Compares byte by byte without regard to language or case, so Z comes before a. When one text
// begins with the other, the shorter one is smaller.
int compare_texts(const std::string &a, const std::string &b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; i++) {
        unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool condition(char op, const Operand &l, const Operand &r) {
    int c;
    // Texts are compared only when both sides are text-like; otherwise the numbers decide. A
    // numeric field holding 5 therefore equals the string "5.0".
    if (r.text_right && l.text_left)
        c = compare_texts(l.text, r.text);
    else
        c = l.number < r.number ? -1 : l.number > r.number ? 1 : 0;
    switch (op) {
    case '=':
        return c == 0;
    case '<':
        return c < 0;
    case '>':
        return c > 0;
    case ';':
        return c <= 0;
    case '?':
        return c >= 0;
    case ':':
        return c != 0;
    }
    return false;
}

} // namespace

extern "C" {

void CalcSetFieldAccess(const CALCFIELDS *access) {
    // The hooks are copied, so the caller's structure need not stay alive. Null removes them all,
    // after which names do not resolve and fields read as empty.
    calc.access = access ? *access : CALCFIELDS{};
}

CALCLIST *CalcViewList(int16_t view) {
    return list_of(view);
}

void CalcFreeList(CALCLIST *list) {
    if (!list)
        return;
    // Frees the records but not the list itself, which can be filled again because realloc accepts
    // the null pointer left here.
    free(list->recs);
    list->recs = nullptr;
    list->count = 0;
}

void CalcErrorSpan(int16_t *start, int16_t *end) {
    if (start)
        *start = calc.err_start;
    if (end)
        *end = calc.err_end;
}

int16_t CalcCompileNumeric(int16_t index, const char *expression, int16_t store) {
    return compile(index, expression, store, G_NUMERIC);
}
int16_t CalcCompileLogical(int16_t index, const char *expression, int16_t store) {
    return compile(index, expression, store, G_LOGICAL);
}
int16_t CalcCompileText(int16_t index, const char *expression, int16_t store) {
    return compile(index, expression, store, G_TEXT);
}

// An index equal to the count appends a field and a smaller one replaces that field, always in the
// current view. Answers 0 when the expression compiles and 1 when it does not; the field is kept
// in both cases.
int16_t CalcDefineField(int16_t index, int16_t type, const char *name, const char *expression) {
    CALCLIST *list = list_of(-1);
    if (!list || index < 0 || index > (int16_t)list->count)
        return RCP_INVALID;
    if (index == (int16_t)list->count) {
        auto *grown = (CALCREC *)realloc(list->recs, sizeof(CALCREC) * ((size_t)list->count + 1));
        if (!grown)
            return TlxMemoryError();
        list->recs = grown;
        // New memory from realloc is not cleared, so the record is zeroed before the count makes
        // it reachable.
        memset(&grown[list->count], 0, sizeof(CALCREC));
        list->count++;
    }
    CALCREC *rec = &list->recs[index];
    rec->type = (uint8_t)type;
    snprintf(rec->name, sizeof rec->name, "%s", name ? name : "");
    // The copy is cut to the record's size, and the compiler is then given this copy rather than
    // the argument, so string offsets in the tokens always match the stored text.
    snprintf(rec->expression, sizeof rec->expression, "%s", expression ? expression : "");
    // Drops the old tokens first, so a type that has no grammar leaves a field without tokens
    // instead of one that runs the old expression.
    rec->token_count = 0;
    rec->text_length = 0;
    int16_t valid = 1;
    switch (type) {
    case CALC_TEXT:
        valid = CalcCompileText(index, rec->expression, 1);
        break;
    case CALC_LOGICAL:
        valid = CalcCompileLogical(index, rec->expression, 1);
        break;
    case CALC_NUMERIC:
    case CALC_DATE:
    case CALC_TIME:
        valid = CalcCompileNumeric(index, rec->expression, 1);
        break;
    default:
        break;
    }
    return valid ? 0 : 1;
}

// Runs the postfix tokens on a small stack. A missing record, an empty expression or a token
// sequence that does not leave exactly one value gives 0.
double CalcEvalNumeric(void *set, int16_t view, int16_t index) {
    CALCREC *rec = rec_of(view, index);
    if (!rec || rec->token_count == 0)
        return 0;
    double stack[CALC_MAX_STACK + 1];
    int sp = 0;
    for (int i = 0; i < rec->token_count && i < CALC_MAX_TOKENS; i++) {
        const CALCTOKEN &t = rec->tokens[i];
        if (t.kind == CT_NUMBER || t.kind == CT_FIELD || t.kind == CT_NOW) {
            if (sp >= CALC_MAX_STACK)
                return 0;
            // NOW is the day number in a date field, so NOW+7 is the date a week ahead. In the
            // other types it is the time value taken by CalcGetNow.
            if (t.kind == CT_NUMBER)
                stack[sp++] = get_num(t);
            else if (t.kind == CT_NOW)
                stack[sp++] = rec->type == CALC_DATE ? (double)calc.today : calc.now_value;
            else
                stack[sp++] = field_number(read_field((int16_t)get_num(t), set));
            continue;
        }
        // Negation needs one value only, so it is handled before the test for two operands.
        if (t.kind == '~') {
            if (sp < 1)
                return 0;
            stack[sp - 1] = -stack[sp - 1];
            continue;
        }
        if (sp < 2)
            return 0;
        double r = stack[--sp];
        // A reference to the slot of the left operand, so each result lands where the next token
        // expects it.
        double &l = stack[sp - 1];
        switch (t.kind) {
        case '+':
            l = l + r;
            break;
        case '-':
            l = l - r;
            break;
        case '*':
            l = l * r;
            break;
        case '/':
            // Dividing by 0 leaves the left operand unchanged.
            if (r != 0)
                l = l / r;
            break;
        case '&': {
            // Integer remainder; a divisor of 0 leaves the dividend, as
            // division does.
            int32_t a =
                (int32_t)std::trunc(std::isnan(l) ? 0 : std::fmax(-2147483648.0, std::fmin(l, 2147483647.0)));
            // Both sides are limited to the 32-bit range and lose their fraction before the cast,
            // since casting a NaN or a double out of range is undefined. So 7.9 & 3 is 7 % 3 = 1.
            int32_t b =
                (int32_t)std::trunc(std::isnan(r) ? 0 : std::fmax(-2147483648.0, std::fmin(r, 2147483647.0)));
            // The case of -1 is split off because the lowest 32-bit number % -1 overflows, while
            // the remainder is 0 for every dividend.
            if (b == 0)
                l = a;
            else if (b == -1)
                l = 0;
            else
                l = a % b;
            break;
        }
        case '^':
            l = std::pow(l, r);
            break;
        default:
            return 0;
        }
    }
    return sp == 1 ? stack[0] : 0;
}

char CalcEvalLogical(void *set, int16_t view, int16_t index) {
    CALCREC *rec = rec_of(view, index);
    if (!rec || rec->token_count == 0)
        return '0';
    // Empties the scratch text once per evaluation; all string functions of the expression share
    // its CALC_TEXT_SIZE characters.
    rec->text_length = 0;
    std::vector<Operand> stack;
    for (int i = 0; i < rec->token_count && i < CALC_MAX_TOKENS; i++) {
        const CALCTOKEN &t = rec->tokens[i];
        if (t.kind == CT_NUMBER || t.kind == CT_FIELD || t.kind == CT_NOW || t.kind == CT_NOWTEXT ||
            t.kind == CT_STRING || (t.kind & CT_FUNC)) {
            stack.push_back(logical_operand(rec, t, set));
            continue;
        }
        if (stack.size() < 2)
            return '0';
        // The right operand was pushed last and so comes off first; the order matters for < and >
        // and for the rule about memos.
        Operand r = stack.back();
        stack.pop_back();
        Operand l = stack.back();
        stack.pop_back();
        Operand o;
        o.truth = true;
        if (t.kind == '&')
            o.value = l.value && r.value;
        else if (t.kind == '+')
            o.value = l.value || r.value;
        else
            o.value = condition((char)t.kind, l, r) ? 1 : 0;
        stack.push_back(o);
    }
    // truth is set only on results of operators, so an operand left alone on the stack does not
    // count as true.
    return stack.size() == 1 && stack[0].truth && stack[0].value ? '1' : '0';
}

// The result lives in the record and is overwritten when the same record is evaluated again, so a
// caller that keeps it longer must copy it.
const char *CalcEvalText(void *set, int16_t view, int16_t index) {
    CALCREC *rec = rec_of(view, index);
    if (!rec)
        return "";
    rec->text_length = 0;
    for (int i = 0; i < rec->token_count && i < CALC_MAX_TOKENS; i++) {
        const CALCTOKEN &t = rec->tokens[i];
        if (t.kind == CT_STRING) {
            uint16_t a = get_word(t, 0), len = get_word(t, 1);
            size_t elen = strnlen(rec->expression, CALC_EXPR_SIZE);
            if (a < elen)
                append_text(rec, rec->expression + a, std::min<size_t>(len, elen - a));
        } else if (t.kind == CT_NOWTEXT) {
            append_text(rec, calc.now_text, strlen(calc.now_text));
        } else if (t.kind == CT_FIELD) {
            std::string text = field_as_text(read_field((int16_t)get_num(t), set), false);
            append_text(rec, text.data(), text.size());
        } else if (t.kind & CT_FUNC) {
            eval_str_func(rec, t, set);
        }
    }
    if (rec->text_length < CALC_TEXT_SIZE)
        rec->text[rec->text_length] = 0;
    return rec->text;
}

int16_t RecipeReadCalcField(int16_t index, const char *encoded) {
    CALCLIST *list = list_of(-1);
    // Fields can only be read in order, each index being the current count, so reading appends and
    // never replaces.
    if (!list || index != (int16_t)list->count || !encoded)
        return RCP_INVALID;
    FORMATREC *rec = CREATEFORMATSTRUCT();
    if (!rec)
        return TlxMemoryError();
    DECODEFORMAT(encoded, rec);
    // The place of a letter in this string is the type number, C being 1 and T being 5.
    // RecipeWriteCalcField uses the same string, and changing one alone would give fields the
    // wrong type.
    static const char letters[] = "?CNDLT";
    char letter = GETFORMATITEMBYTE(0, rec);
    // The search starts after the question mark, so a field written with an unknown type is
    // refused. A zero letter is tested first because strchr would find the string's terminator.
    const char *at = letter ? strchr(letters + 1, letter) : nullptr;
    int16_t r = RCP_INVALID;
    if (at) {
        std::string name = GETFORMATITEMPTR(1, rec);
        std::string expression = GETFORMATITEMPTR(2, rec);
        r = CalcDefineField(index, (int16_t)(at - letters), name.c_str(), expression.c_str());
        // An expression that does not compile keeps its field.
        if (r != RCP_NO_MEMORY)
            r = RCP_OK;
    }
    DESTROYFORMATSTRUCT(rec);
    return r;
}

const char *RecipeWriteCalcField(int16_t view, int16_t index) {
    // The returned pointer refers to this string and is good only until the next call.
    static std::string encoded;
    encoded.clear();
    CALCREC *c = rec_of(view, index);
    if (!c)
        return "";
    FORMATREC *rec = CREATEFORMATSTRUCT();
    if (!rec) {
        TlxMemoryError();
        return "";
    }
    static const char letters[] = "?CNDLT";
    DECODEFORMAT("", rec);
    PUTFORMATITEMBYTE(0, c->type <= 5 ? letters[c->type] : '?', rec);
    // strnlen bounds the copy by the size of the array, so a name that fills it without a
    // terminator is not read past its end.
    PUTFORMATITEM(1, std::string(c->name, strnlen(c->name, sizeof c->name)).c_str(), rec);
    PUTFORMATITEM(2, std::string(c->expression, strnlen(c->expression, sizeof c->expression)).c_str(), rec);
    encoded = ENCODEFORMAT(rec);
    DESTROYFORMATSTRUCT(rec);
    return encoded.c_str();
}

// Fixes one moment for all expressions, so every record sees the same NOW until the next call. It
// also allocates the memo buffer early, where a lack of memory can still be reported.
int16_t CalcGetNow(void) {
    calc.now_value = GETTLXTIME();
    const TLXTM *tm = GETTLXLOCALTIME(&calc.now_value);
    calc.today = (int32_t)(days_from_civil(1900 + tm->tm_year, tm->tm_mon + 1, tm->tm_mday) + 1);
    // 24 characters and the terminator are what now_text holds; the rest, such as the line end
    // that ctime texts carry, is cut.
    snprintf(calc.now_text, sizeof calc.now_text, "%.24s", GETTLXCTIME(&calc.now_value));
    if (!work_block())
        return TlxMemoryError();
    return 0;
}

double CalcNowValue(void) {
    return calc.now_value;
}
int32_t CalcToday(void) {
    return calc.today;
}
const char *CalcNowText(void) {
    return calc.now_text;
}

// Reads year, month and day as one number and counts 1970-01-01 as day 1: 20240229 gives 19782 + 1
// = 19783. Null or empty text and years before 1900 give 0, which DbDaysToDate writes as eight
// zeros.
int32_t DbDateTextToDays(const char *text) {
    char digits[9] = {0};
    size_t n = 0;
    while (n < 8 && text && text[n])
        digits[n] = text[n], n++;
    long v = strtol(digits, nullptr, 10);
    long y = v / 10000, m = (v / 100) % 100, d = v % 100;
    if (y < 1900)
        return 0;
    return (int32_t)(days_from_civil(y, m, d) + 1);
}

// Writes eight digits and a terminator, so out needs at least 9 bytes. Years outside 0 to 9999
// would not fit four digits and give zeros.
void DbDaysToDate(int32_t days, char *out) {
    if (days == 0) {
        snprintf(out, 9, "00000000");
        return;
    }
    int64_t y;
    int m, d;
    civil_from_days((int64_t)days - 1, &y, &m, &d);
    if (y < 0 || y > 9999) {
        snprintf(out, 9, "00000000");
        return;
    }
    char text[32];
    snprintf(text, sizeof text, "%04d%02d%02d", (int)y, m, d);
    memcpy(out, text, 9);
}

// Splits the number from the right: 134501 is 13 * 3600 + 45 * 60 + 1 = 49501. A shorter text
// therefore lacks its hours, so 1230 is 12 minutes 30 seconds or 750. The parts are not checked
// against 59.
int32_t DbTimeTextToSeconds(const char *text) {
    char digits[7] = {0};
    size_t n = 0;
    while (n < 6 && text && text[n])
        digits[n] = text[n], n++;
    long v = strtol(digits, nullptr, 10);
    return (int32_t)((v / 10000) * 3600 + ((v / 100) % 100) * 60 + v % 100);
}

} // extern "C"
