// One formatter library; FMT_KIND chooses the type it formats.
#include "formatter.h"

#include "qrn1dbf/qrn1dbf.h"
#include "tlx/filters.h"
#include "win/dialog.h"
#include "win/kernel.h"
#include "win/module.h"
#include "win/user.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Turns the raw value of a database field into display text under the rules of a format record,
// and offers a dialog to edit that record. FMT_KIND picks at compile time the names, the dialog
// controls and the one format function that FMTFORMATITEM calls. The format functions read their
// options as numbered items, where an empty item means the default, often taken from the [intl]
// settings of the system. The returned texts live in static strings, so each stays valid until the
// next call of the same entry.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

#if FMT_KIND == FMT_TEXT
// The short name must open a stored format, or FMTGETDEFAULTFORMAT replaces it; module_name finds
// the loaded library again for its dialog and message text.
const char short_name[] = "TEXT", description[] = "Text", ini_key[] = "text";
const char module_name[] = "DBF1TEXT", dialog_name[] = "FMTTEXT";
#elif FMT_KIND == FMT_NUMERIC
const char short_name[] = "NUM", description[] = "Numbers", ini_key[] = "num";
const char module_name[] = "DBF1NUM", dialog_name[] = "FMTNUM";
#elif FMT_KIND == FMT_CURRENCY
const char short_name[] = "CURR", description[] = "Currency", ini_key[] = "curr";
const char module_name[] = "DBF1CURR", dialog_name[] = "FMTCURR";
#elif FMT_KIND == FMT_DATE
const char short_name[] = "DATE", description[] = "Dates", ini_key[] = "date";
const char module_name[] = "DBF1DATE", dialog_name[] = "FMTDATE";
#elif FMT_KIND == FMT_LOGICAL
const char short_name[] = "LOGI", description[] = "Logical values", ini_key[] = "logi";
const char module_name[] = "DBF1LOGI", dialog_name[] = "FMTLOGI";
#elif FMT_KIND == FMT_TIME
const char short_name[] = "TIME", description[] = "Times", ini_key[] = "time";
const char module_name[] = "DBF1TIME", dialog_name[] = "FMTTIME";
#endif

// Set by FMTINIT; while it is empty, FMTGETDEFAULTFORMAT does not look in an INI file.
char ini_path[256];
std::string answer;
std::string default_text;

enum {
    FORM_TEXT = 1,
    FORM_TEXT2 = 2,
    FORM_INT8 = 3,
    FORM_INT32 = 4,
    FORM_INT16 = 5,
    FORM_FLOAT32 = 6,
    FORM_FLOAT64 = 7
};

std::string intl(const char *key, const char *fallback) {
    char text[32];
    GetProfileString("intl", key, fallback, text, sizeof text);
    return text;
}

// Without a record each item reads as empty, so the formatters fall back to their defaults.
std::string item(FORMATREC *rec, int i) {
    return rec ? GETFORMATITEMPTR((int16_t)i, rec) : "";
}

bool is_text(uint8_t form) {
    return form == FORM_TEXT || form == FORM_TEXT2;
}

// The value as a number: texts parsed (blanks around allowed), the rest by form.
bool number_of(const FMTREQUEST *r, double *out, std::string *digits_text = nullptr) {
    const uint8_t *v = r->value;
    uint16_t n = r->length;
    if (!v || !n)
        return false;
    switch (r->form) {
    case FORM_TEXT:
    case FORM_TEXT2: {
        // The length is an upper bound: the text ends at the first NUL if one comes earlier.
        std::string t((const char *)v, strnlen((const char *)v, n));
        size_t a = t.find_first_not_of(' ');
        if (a == std::string::npos)
            return false;
        t = t.substr(a, t.find_last_not_of(' ') - a + 1);
        char *end = nullptr;
        *out = strtod(t.c_str(), &end);
        // The trimmed text goes back to the caller, who counts the decimals as stored: 1.50 has
        // two, which the double no longer tells.
        if (digits_text)
            *digits_text = t;
        // Anything left over after the number, as in 12a, means the text as a whole is no number.
        return end && *end == 0 && end != t.c_str();
    }
    case FORM_INT8:
        *out = (int8_t)v[0];
        return true;
    case FORM_INT16: {
        int16_t i;
        // A value shorter than its form needs is refused, and memcpy is used because the bytes
        // need not be aligned for the type.
        if (n < 2)
            return false;
        memcpy(&i, v, 2);
        *out = i;
        return true;
    }
    case FORM_INT32: {
        int32_t i;
        if (n < 4)
            return false;
        memcpy(&i, v, 4);
        *out = i;
        return true;
    }
    case FORM_FLOAT32: {
        float f;
        if (n < 4)
            return false;
        memcpy(&f, v, 4);
        *out = f;
        // Infinities and NaN count as no number.
        return std::isfinite(f);
    }
    case FORM_FLOAT64: {
        double d;
        if (n < 8)
            return false;
        memcpy(&d, v, 8);
        *out = d;
        return std::isfinite(d);
    }
    default:
        return false;
    }
}

// Also what a formatter shows when it cannot interpret the value: a text up to its NUL or length,
// a number with up to 15 significant digits, otherwise nothing.
std::string text_of(const FMTREQUEST *r) {
    if (!r->value)
        return "";
    if (is_text(r->form) || r->form == 8)
        return std::string((const char *)r->value, strnlen((const char *)r->value, r->length));
    double d;
    if (!number_of(r, &d))
        return "";
    char buf[64];
    snprintf(buf, sizeof buf, "%.15g", d);
    return buf;
}

// Values that are no number come back as text_of gives them. The sign is taken off first and put
// back last, so that grouping, symbol and brackets are built around plain digits: -1234.5 as
// currency with grouping and the sign form "(" becomes ($1,234.50) under the fallback settings.
[[maybe_unused]] std::string format_number(const FMTREQUEST *r, FORMATREC *rec, bool currency) {
    double d;
    std::string stored;
    if (!number_of(r, &d, &stored))
        return text_of(r);
    std::string places = item(rec, 1);
    int decimals;
    // The decimals come from item 1, else two for currency, else as many as the stored text shows;
    // integers get none, and -1 for a binary float means as many digits as it needs, up to 15
    // significant ones.
    if (!places.empty()) {
        decimals = atoi(places.c_str());
    } else if (currency) {
        decimals = 2;
    } else if (!stored.empty() && stored.find('.') != std::string::npos) {
        decimals = (int)(stored.size() - stored.find('.') - 1);
    } else {
        decimals = stored.empty() && (r->form == FORM_FLOAT32 || r->form == FORM_FLOAT64) ? -1 : 0;
    }
    char digits[400];
    if (decimals < 0)
        snprintf(digits, sizeof digits, "%.15g", std::fabs(d));
    else {
        // Halves round away from zero, also where the binary value lies
        // just below the half.
        decimals = decimals > 15 ? 15 : decimals;
        double scale = std::pow(10.0, decimals);
        // The factor lifts the product a little: 1.005 times 100 comes out just under 100.5 and
        // would round to 100, but with the factor it gives 101 and so 1.01.
        double rounded = std::round(std::fabs(d) * scale * (1 + 8 * DBL_EPSILON)) / scale;
        snprintf(digits, sizeof digits, "%.*f", decimals, rounded);
    }
    // A value that rounds to zero loses its sign: -0.004 with two decimals shows 0.00, not -0.00.
    bool negative = d < 0 && strspn(digits, "0.") != strlen(digits);
    std::string whole = digits, fraction;
    size_t point = whole.find('.');
    if (point != std::string::npos) {
        fraction = whole.substr(point + 1);
        whole.resize(point);
    }
    if (item(rec, 2) == "Y") {
        std::string sep = intl("sThousand", ",");
        // Works from the right so that the positions still to come are not shifted: 1234567 gets a
        // separator at 4, then at 1, giving 1,234,567.
        for (int i = (int)whole.size() - 3; i > 0; i -= 3)
            whole.insert((size_t)i, sep);
    }
    std::string text = whole + (fraction.empty() ? "" : intl("sDecimal", ".") + fraction);
    if (currency) {
        std::string symbol = item(rec, 4).empty() ? intl("sCurrency", "$") : item(rec, 4);
        std::string place = item(rec, 5);
        // Without item 5 the system setting decides: iCurrency 0 and 2 put the symbol before the
        // amount, other values after it.
        bool before =
            place.empty() ? intl("iCurrency", "0") == "0" || intl("iCurrency", "0") == "2" : place == "B";
        text = before ? symbol + text : text + symbol;
    }
    if (negative) {
        std::string sign = item(rec, 3);
        if (sign == "(")
            text = "(" + text + ")";
        else if (sign == "T")
            text += "-";
        else
            text = "-" + text;
    }
    return text;
}

[[maybe_unused]] const char *const months[12] = {"January",   "February", "March",    "April",
                                                 "May",       "June",     "July",     "August",
                                                 "September", "October",  "November", "December"};

// A day number (1970-01-01 is day 1) as year, month and day.
[[maybe_unused]] void civil(long days, int *y, int *m, int *d) {
    // Years are counted from 1 March so that the leap day falls last, in eras of 400 years, which
    // have 146097 days. 719468 is the distance from 0000-03-01 to 1970-01-01. Day 1 gives z
    // 719468, era 4, year of era 369 and day of year 306, which is 1 January 1970.
    long z = days - 1 + 719468;
    // Integer division rounds toward zero, so a negative z is shifted first to make the era round
    // down.
    long era = (z >= 0 ? z : z - 146096) / 146097;
    long doe = z - era * 146097;
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // The month index runs from 0 for March to 11 for February, five months making 153 days.
    // Indexes 10 and 11 are January and February, which belong to the next calendar year.
    long mp = (5 * doy + 2) / 153;
    *d = (int)(doy - (153 * mp + 2) / 5 + 1);
    *m = (int)(mp < 10 ? mp + 3 : mp - 9);
    *y = (int)(yoe + era * 400 + (*m <= 2));
}

// Reads a text of 8 digits as year, month and day, or a number as a day count. Text of another
// shape is passed on unchanged, all zeros and numbers up to zero give an empty string, and a month
// outside 1 to 12 or a day outside 1 to 31 shows the value as stored.
[[maybe_unused]] std::string format_date(const FMTREQUEST *r, FORMATREC *rec) {
    int y = 0, m = 0, d = 0;
    if (is_text(r->form)) {
        std::string t = text_of(r);
        if (t.size() != 8 || strspn(t.c_str(), "0123456789") != 8)
            return t;
        y = atoi(t.substr(0, 4).c_str());
        m = atoi(t.substr(4, 2).c_str());
        d = atoi(t.substr(6, 2).c_str());
        if (y == 0 && m == 0 && d == 0)
            return "";
    } else {
        double n;
        if (!number_of(r, &n) || n <= 0)
            return "";
        civil((long)n, &y, &m, &d);
    }
    if (m < 1 || m > 12 || d < 1 || d > 31)
        return text_of(r);
    std::string order = item(rec, 1);
    // Anything but the three known orders falls back to iDate: 1 is day first, 2 year first, the
    // rest month first.
    if (order != "MDY" && order != "DMY" && order != "YMD") {
        std::string i = intl("iDate", "0");
        order = i == "1" ? "DMY" : i == "2" ? "YMD" : "MDY";
    }
    std::string sep = item(rec, 2).empty() ? intl("sDate", "/") : item(rec, 2);
    std::string month_form = item(rec, 3);
    bool zeros = item(rec, 5) == "Y";
    char year[8], day[8], month[16];
    if (item(rec, 4) == "2")
        snprintf(year, sizeof year, "%02d", y % 100);
    else
        snprintf(year, sizeof year, "%d", y);
    snprintf(day, sizeof day, zeros ? "%02d" : "%d", d);
    bool names = month_form == "S" || month_form == "L";
    // A precision of 3 gives the short name, as Sep; 9 holds September, the longest.
    if (names)
        snprintf(month, sizeof month, "%.*s", month_form == "S" ? 3 : 9, months[m - 1]);
    else
        snprintf(month, sizeof month, zeros ? "%02d" : "%d", m);
    // Month names bring their own blanks and comma, so the separator is not used: MDY gives
    // September 5, 2024.
    if (names) {
        if (order == "MDY")
            return std::string(month) + " " + day + ", " + year;
        if (order == "DMY")
            return std::string(day) + " " + month + " " + year;
        return std::string(year) + " " + month + " " + day;
    }
    if (order == "MDY")
        return std::string(month) + sep + day + sep + year;
    if (order == "DMY")
        return std::string(day) + sep + month + sep + year;
    return std::string(year) + sep + month + sep + day;
}

// Brings a readable value to seconds since midnight. The text 130500 is 13*3600 + 5*60 = 47100,
// shown on a 12-hour clock as 1:05:00 PM. Texts of 4 or 5 digits count as having no seconds; a
// text that is shorter or not all digits is passed on unchanged.
[[maybe_unused]] std::string format_time(const FMTREQUEST *r, FORMATREC *rec) {
    long seconds;
    if (is_text(r->form)) {
        std::string t = text_of(r);
        if (t.size() < 4 || strspn(t.c_str(), "0123456789") != t.size())
            return t;
        seconds = atol(t.substr(0, 2).c_str()) * 3600 + atol(t.substr(2, 2).c_str()) * 60 +
                  (t.size() >= 6 ? atol(t.substr(4, 2).c_str()) : 0);
    } else {
        double n;
        if (!number_of(r, &n) || n < 0)
            return "";
        seconds = (long)n;
    }
    // Values of a day or more wrap round, so 86400 shows as midnight.
    seconds %= 86400;
    long h = seconds / 3600, mi = seconds / 60 % 60, s = seconds % 60;
    std::string hours = item(rec, 1);
    if (hours.empty())
        hours = intl("iTime", "0") == "1" ? "24" : "12";
    std::string sep = item(rec, 2).empty() ? intl("sTime", ":") : item(rec, 2);
    char text[64];
    // Hours 0 and 12 both show as 12 on the 12-hour clock.
    long shown = hours == "12" ? (h % 12 == 0 ? 12 : h % 12) : h;
    // The 12-hour clock has no leading zero in the hour, the 24-hour clock has: 9:05 AM against
    // 09:05.
    if (item(rec, 3) == "N")
        snprintf(text, sizeof text, hours == "12" ? "%ld%s%02ld" : "%02ld%s%02ld", shown, sep.c_str(), mi);
    else
        snprintf(text, sizeof text, hours == "12" ? "%ld%s%02ld%s%02ld" : "%02ld%s%02ld%s%02ld", shown,
                 sep.c_str(), mi, sep.c_str(), s);
    std::string out = text;
    if (hours == "12") {
        std::string am = item(rec, 4).empty() ? intl("s1159", "AM") : item(rec, 4);
        std::string pm = item(rec, 5).empty() ? intl("s2359", "PM") : item(rec, 5);
        out += " " + (h < 12 ? am : pm);
    }
    return out;
}

// For texts the first character alone decides, so true, Yes and 1 all show the yes text; any other
// letter than T, Y, F or N gives an empty string rather than No. Numbers are true unless zero.
[[maybe_unused]] std::string format_logical(const FMTREQUEST *r, FORMATREC *rec) {
    if (!r->value || !r->length)
        return "";
    bool truth;
    if (is_text(r->form)) {
        char c = (char)toupper(r->value[0]);
        if (strchr("TY1", c))
            truth = true;
        else if (strchr("FN0", c))
            truth = false;
        else
            return "";
    } else {
        double n;
        if (!number_of(r, &n))
            return "";
        truth = n != 0;
    }
    std::string yes = item(rec, 1).empty() ? "Yes" : item(rec, 1);
    std::string no = item(rec, 2).empty() ? "No" : item(rec, 2);
    return truth ? yes : no;
}

[[maybe_unused]] std::string format_text(const FMTREQUEST *r, FORMATREC *rec) {
    std::string t = text_of(r);
    // Blanks at the end are cut unless item 2 is N; a text of blanks alone becomes empty.
    if (item(rec, 2) != "N") {
        size_t end = t.find_last_not_of(' ');
        t.resize(end == std::string::npos ? 0 : end + 1);
    }
    std::string mode = item(rec, 1);
    bool start = true;
    for (char &c : t) {
        unsigned char u = (unsigned char)c;
        if (mode == "U")
            c = (char)toupper(u);
        else if (mode == "L")
            c = (char)tolower(u);
        else if (mode == "T")
            c = (char)(start ? toupper(u) : tolower(u));
        // Tested on the character as it was stored. A letter after anything but a letter or digit
        // starts a word, so o'neil becomes O'Neil.
        start = !isalnum(u);
    }
    return t;
}

// ---- The format dialog ----------------------------------------------------
//
// Each control of the dialog edits one item of the format: an edit holds its
// text, a choice offers named values (the first one, "", being the
// formatter's default), a check box puts one of two texts. A control the
// user leaves as it was keeps the item's text as it stood, so that OK alone
// changes nothing.

enum ControlKind { EDIT, CHOICE, CHECK };

struct Choice {
    const char *label;
    const char *value;
    const char *also; // a second text read as this choice, or null
};

struct Control {
    int id;
    ControlKind kind;
    int item;
    const Choice *choices; // CHOICE: ended by a null label; CHECK: [0] off, [1] on
    int limit;             // EDIT: the longest text
    int most;              // EDIT: the largest number it takes, -1 for any text
};

[[maybe_unused]] const Choice case_choices[] = {{"As Stored", "", nullptr},
                                                {"UPPER CASE", "U", nullptr},
                                                {"lower case", "L", nullptr},
                                                {"First Letters Upper", "T", nullptr},
                                                {nullptr, nullptr, nullptr}};
[[maybe_unused]] const Choice keep_blanks[] = {{"", "", nullptr}, {"", "N", nullptr}};
[[maybe_unused]] const Choice groups[] = {{"", "", nullptr}, {"", "Y", nullptr}};
[[maybe_unused]] const Choice sign_choices[] = {
    {"-1234", "", "-"}, {"(1234)", "(", nullptr}, {"1234-", "T", nullptr}, {nullptr, nullptr, nullptr}};
[[maybe_unused]] const Choice place_choices[] = {{"As the Control Panel", "", nullptr},
                                                 {"Before the Amount", "B", nullptr},
                                                 {"After the Amount", "A", nullptr},
                                                 {nullptr, nullptr, nullptr}};
[[maybe_unused]] const Choice order_choices[] = {{"As the Control Panel", "", nullptr},
                                                 {"Month Day Year", "MDY", nullptr},
                                                 {"Day Month Year", "DMY", nullptr},
                                                 {"Year Month Day", "YMD", nullptr},
                                                 {nullptr, nullptr, nullptr}};
[[maybe_unused]] const Choice month_choices[] = {{"Number", "", "N"},
                                                 {"Short Name", "S", nullptr},
                                                 {"Full Name", "L", nullptr},
                                                 {nullptr, nullptr, nullptr}};
[[maybe_unused]] const Choice year_choices[] = {
    {"Four Digits", "", "4"}, {"Two Digits", "2", nullptr}, {nullptr, nullptr, nullptr}};
[[maybe_unused]] const Choice clock_choices[] = {{"As the Control Panel", "", nullptr},
                                                 {"12 Hours", "12", nullptr},
                                                 {"24 Hours", "24", nullptr},
                                                 {nullptr, nullptr, nullptr}};
// Here the checked state is the empty default and N is stored for unchecked, the reverse of the
// other check boxes, whose empty text means unchecked.
[[maybe_unused]] const Choice seconds[] = {{"", "N", nullptr}, {"", "", nullptr}};

#if FMT_KIND == FMT_TEXT
const Control controls[] = {{101, CHOICE, 1, case_choices, 0, -1}, {102, CHECK, 2, keep_blanks, 0, -1}};
#elif FMT_KIND == FMT_NUMERIC
const Control controls[] = {
    {101, EDIT, 1, nullptr, 2, 15}, {102, CHECK, 2, groups, 0, -1}, {103, CHOICE, 3, sign_choices, 0, -1}};
#elif FMT_KIND == FMT_CURRENCY
const Control controls[] = {{101, EDIT, 1, nullptr, 2, 15},
                            {102, CHECK, 2, groups, 0, -1},
                            {103, CHOICE, 3, sign_choices, 0, -1},
                            {104, EDIT, 4, nullptr, 7, -1},
                            {105, CHOICE, 5, place_choices, 0, -1}};
#elif FMT_KIND == FMT_DATE
const Control controls[] = {{101, CHOICE, 1, order_choices, 0, -1},
                            {102, EDIT, 2, nullptr, 3, -1},
                            {103, CHOICE, 3, month_choices, 0, -1},
                            {104, CHOICE, 4, year_choices, 0, -1},
                            {105, CHECK, 5, groups, 0, -1}};
#elif FMT_KIND == FMT_LOGICAL
const Control controls[] = {{101, EDIT, 1, nullptr, 31, -1}, {102, EDIT, 2, nullptr, 31, -1}};
#elif FMT_KIND == FMT_TIME
const Control controls[] = {{101, CHOICE, 1, clock_choices, 0, -1},
                            {102, EDIT, 2, nullptr, 3, -1},
                            {103, CHECK, 3, seconds, 0, -1},
                            {104, EDIT, 4, nullptr, 15, -1},
                            {105, EDIT, 5, nullptr, 15, -1}};
#endif

// The choice a stored text reads as; -1 for a text no choice names.
int choice_of(const Choice *choices, int count, const std::string &text) {
    // A choice with a second text is found under both, as the plain minus sign is under "" and
    // "-".
    for (int i = 0; i < count; i++) {
        if (text == choices[i].value || (choices[i].also && text == choices[i].also))
            return i;
    }
    return -1;
}

// A check box has two entries and no null label at the end, so the loop must not count it.
int choice_count(const Control &c) {
    if (c.kind == CHECK)
        return 2;
    int n = 0;
    while (c.choices[n].label)
        n++;
    return n;
}

// The record being edited while the dialog is open.
FORMATREC *editing;

void dialog_load(HWND dialog) {
    for (const Control &c : controls) {
        std::string text = item(editing, c.item);
        switch (c.kind) {
        case EDIT:
            SendDlgItemMessage(dialog, c.id, EM_LIMITTEXT, (WPARAM)c.limit, 0);
            SetDlgItemText(dialog, c.id, text.c_str());
            break;
        case CHOICE:
            for (int i = 0; i < choice_count(c); i++)
                SendDlgItemMessage(dialog, c.id, CB_ADDSTRING, 0, (LPARAM)c.choices[i].label);
            // Selected after the entries are added, as the index refers to them. A text no choice
            // names gives -1, which leaves the box without a selection, and dialog_store then
            // keeps that text.
            SendDlgItemMessage(dialog, c.id, CB_SETCURSEL,
                               (WPARAM)choice_of(c.choices, choice_count(c), text), 0);
            break;
        case CHECK:
            CheckDlgButton(dialog, c.id, choice_of(c.choices, 2, text) == 1 ? 1 : 0);
            break;
        }
    }
}

// A number edit holding something other than a number up to its largest:
// the user is told and the edit takes the focus. Answers false then.
bool dialog_check(HWND dialog) {
    for (const Control &c : controls) {
        if (c.kind != EDIT || c.most < 0)
            continue;
        char buf[64] = {0};
        GetDlgItemText(dialog, c.id, buf, sizeof buf);
        size_t n = strlen(buf);
        // An empty edit stands for the default and passes. The length is limited to 5 before atoi
        // runs, so that a long row of digits cannot overflow it.
        if (n == 0 || (strspn(buf, "0123456789") == n && n <= 5 && atoi(buf) <= c.most))
            continue;
        char text[128] = "";
        char message[160];
        // String 1 of the library is the format of the message and takes the largest number as its
        // argument.
        LoadString((HINSTANCE)GetModuleHandle(module_name), 1, text, sizeof text);
        snprintf(message, sizeof message, text, c.most);
        MessageBox(dialog, message, description, MB_OK | MB_ICONEXCLAMATION);
        HWND edit = GetDlgItem(dialog, c.id);
        SetFocus(edit);
        // Selects the whole text, so that typing replaces it.
        SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(0, -1));
        return false;
    }
    return true;
}

void dialog_store(HWND dialog) {
    for (const Control &c : controls) {
        std::string old = item(editing, c.item), text = old;
        if (c.kind == EDIT) {
            char buf[64] = {0};
            GetDlgItemText(dialog, c.id, buf, sizeof buf);
            // The item end and the control bytes cannot be kept in a format.
            text.clear();
            for (const char *p = buf; *p; p++) {
                if ((unsigned char)*p >= 32 && (unsigned char)*p != FORMAT_ITEMEND)
                    text += *p;
            }
        } else {
            int chosen = c.kind == CHOICE ? (int)SendDlgItemMessage(dialog, c.id, CB_GETCURSEL, 0, 0)
                                          : (IsDlgButtonChecked(dialog, c.id) ? 1 : 0);
            // The value is taken over only if the selection changed. A sign item holding "-" loads
            // as the first choice; left alone it stays "-", where taking the value of that choice
            // would empty the item.
            if (chosen >= 0 && chosen < choice_count(c) &&
                chosen != choice_of(c.choices, choice_count(c), old))
                text = c.choices[chosen].value;
        }
        if (text != old)
            PUTFORMATITEM((int16_t)c.item, text.c_str(), editing);
    }
}

LRESULT format_dialog_proc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        // The record arrives as the last argument of DialogBoxParam and is kept for IDOK, when lp
        // no longer carries it.
        editing = (FORMATREC *)lp;
        dialog_load(dialog);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK) {
            // A failed check answers the message as handled without EndDialog, so the dialog stays
            // open and nothing is stored.
            if (!dialog_check(dialog))
                return TRUE;
            dialog_store(dialog);
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wp) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

// The caller supplies both text buffers, with room for the texts, and type; only reserved may be
// null. The currency formatter reports itself under the numeric type.
EXPORT int16_t FMTGETINFO(char *description_out, char *short_out, uint16_t *type, uint16_t *reserved) {
    strcpy(description_out, description);
    strcpy(short_out, short_name);
    *type = FMT_KIND == FMT_CURRENCY ? FMT_NUMERIC : FMT_KIND;
    if (reserved)
        *reserved = 0;
    return 1;
}

EXPORT int16_t FMTINIT(int16_t, int16_t, const char *ini) {
    snprintf(ini_path, sizeof ini_path, "%s", ini ? ini : "");
    return 1;
}

// The currency flag changes nothing: currency values have a formatter of
// their own.
EXPORT const char *FMTGETDEFAULTFORMAT(int16_t, int16_t) {
    char text[FORMAT_CAPACITY] = {0};
    // The format is kept under this formatter's own key in [format]; with no INI path the text
    // stays empty and the plain default below is answered.
    if (ini_path[0])
        GetPrivateProfileString("format", ini_key, "", text, sizeof text, ini_path);
    default_text = text;
    // A format written by hand may end its items with "|"; one written by
    // the program holds the item ends themselves, and a "|" in it is text.
    if (default_text.find((char)FORMAT_ITEMEND) == std::string::npos) {
        // A text with no item end at all counts as written by hand: in NUM|2|Y| each bar becomes
        // an item end.
        for (char &c : default_text) {
            if (c == '|')
                c = (char)FORMAT_ITEMEND;
        }
    }
    // A format that is missing or does not begin with this formatter's short name is not used; the
    // bare name takes its place, with all items at their defaults.
    if (default_text.empty() || default_text.compare(0, strlen(short_name), short_name) != 0)
        default_text = std::string(short_name) + "\x80";
    return default_text.c_str();
}

EXPORT const char *FMTFORMATITEM(const FMTREQUEST *request) {
    FORMATREC *rec = request->format;
#if FMT_KIND == FMT_TEXT
    answer = format_text(request, rec);
#elif FMT_KIND == FMT_NUMERIC
    answer = format_number(request, rec, false);
#elif FMT_KIND == FMT_CURRENCY
    answer = format_number(request, rec, true);
#elif FMT_KIND == FMT_DATE
    answer = format_date(request, rec);
#elif FMT_KIND == FMT_LOGICAL
    answer = format_logical(request, rec);
#elif FMT_KIND == FMT_TIME
    answer = format_time(request, rec);
#endif
    return answer.c_str();
}

// Runs the format dialog of this formatter over the format record of the
// call; answers 1 when OK stored the dialog into it, 0 on Cancel or when
// there is no record to edit.
EXPORT int16_t FMTFIELDATTR(int16_t owner, void *block) {
    const FMTCALL *call = (const FMTCALL *)block;
    if (!call || !call->format)
        return 0;
    HINSTANCE self = (HINSTANCE)GetModuleHandle(module_name);
    // The owner handle is widened as unsigned, since a handle of 8000h or more would otherwise be
    // sign-extended to another value.
    int answer = DialogBoxParam(self, dialog_name, (HWND)(uintptr_t)(uint16_t)owner, format_dialog_proc,
                                (LPARAM)call->format);
    return answer == IDOK ? 1 : 0;
}

EXPORT int16_t FMTCLOSE(void) {
    return 1;
}
