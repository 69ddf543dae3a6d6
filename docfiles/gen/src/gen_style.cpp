// The style-sheet report: labels from the dialog trees, items and groups
// in the dialogs' words, the chapter, colour, tag and tab sections, written
// through the generators' safe output.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "docfiles/gen.h"
#include "docfiles/genstyle.h"

// Writes a text report on a style sheet: page settings, colours, what sets each tag apart, and tab
// stops. gen_style_write opens the output, builds the label texts in g_labels, clears the
// missing-string flags and then runs the sections in a fixed order. Each section gathers items in
// GROUP objects, which add themselves to the REPORT line only when they hold something, and flush
// passes that line to the output. The first tag is the reference for the others, so a later tag
// mostly shows only its differences. The callbacks in gen_style_host are optional: each is tested
// for null before its call, and built-in text or an empty value takes its place.
GENSTYLEHOST gen_style_host;

namespace {

// ---- The label table ----

enum { L_BEFORE = 0x80, L_OWN = 0x40, L_COUNT = 0x0F };
// One row yields a run of consecutive label numbers from one dialog tree. The row {12, 5, 74,
// L_BEFORE | L_OWN | 5} gives 74 from the object before, 75 from object 5 itself and 76 to 80 from
// objects 6 to 10.
struct LABELREF {
    uint8_t tree;
    uint8_t object;
    uint8_t first; // the first label number it gives
    // L_BEFORE and L_OWN are flags and the low four bits count the objects that follow. A mode of
    // plain 1, as in {48, 29, 135, 1}, therefore takes only object 30 and skips object 29 itself.
    uint8_t mode;
};
const uint8_t kMenuTree = 0;

// Per tree: (object, first label, mode).
const LABELREF kLabelTable[] = {
    {4, 4, 0, L_BEFORE | L_OWN},
    {4, 6, 2, L_BEFORE},
    {4, 8, 4, L_BEFORE | L_OWN},
    {4, 10, 6, L_BEFORE | L_OWN},
    {28, 8, 8, L_OWN | 9},
    {9, 3, 18, L_OWN},
    {9, 4, 19, L_OWN},
    {9, 5, 20, L_OWN},
    {9, 6, 21, L_OWN},
    {9, 36, 22, L_OWN | 5},
    {9, 60, 36, L_BEFORE | L_OWN},
    {9, 58, 38, L_BEFORE | L_OWN},
    {9, 64, 40, L_BEFORE | L_OWN},
    {9, 70, 42, L_BEFORE | L_OWN},
    {9, 72, 44, L_BEFORE | L_OWN},
    {10, 4, 46, L_BEFORE | L_OWN},
    {10, 6, 48, L_BEFORE | L_OWN},
    {10, 8, 240, L_BEFORE | L_OWN},
    {10, 10, 50, L_BEFORE | L_OWN},
    {10, 12, 52, L_BEFORE | L_OWN},
    {10, 14, 54, L_BEFORE | L_OWN},
    {10, 16, 56, L_BEFORE | L_OWN},
    {10, 20, 58, L_BEFORE},
    {10, 23, 59, L_BEFORE},
    {10, 18, 60, L_BEFORE | L_OWN},
    {10, 26, 62, L_BEFORE},
    {11, 4, 63, L_BEFORE},
    {11, 7, 64, L_BEFORE},
    {11, 9, 65, L_BEFORE},
    {11, 12, 66, L_BEFORE},
    {11, 15, 67, L_BEFORE | L_OWN | 1},
    {11, 19, 70, L_OWN | 1},
    {11, 22, 72, L_BEFORE},
    {11, 25, 73, L_BEFORE},
    {12, 5, 74, L_BEFORE | L_OWN | 5},
    {12, 13, 81, L_BEFORE | L_OWN | 3},
    {12, 19, 86, L_BEFORE | L_OWN | 3},
    {12, 25, 91, L_BEFORE | L_OWN | 1},
    {12, 29, 94, L_BEFORE | L_OWN | 1},
    {12, 33, 97, L_BEFORE | L_OWN | 1},
    {14, 3, 100, L_OWN},
    {14, 8, 101, L_OWN | 4},
    {14, 15, 106, L_BEFORE},
    {14, 19, 107, L_BEFORE},
    {14, 21, 108, L_BEFORE | L_OWN},
    {14, 12, 110, L_BEFORE},
    {14, 15, 111, L_BEFORE},
    {13, 5, 112, L_BEFORE | L_OWN | 2},
    {13, 13, 116, L_BEFORE | L_OWN},
    {13, 15, 118, 1},
    {13, 35, 119, L_OWN},
    {13, 32, 238, L_OWN},
    {13, 33, 239, L_OWN},
    {13, 38, 120, L_BEFORE | L_OWN},
    {48, 4, 122, L_BEFORE | L_OWN},
    {48, 6, 124, L_BEFORE},
    {48, 8, 125, L_BEFORE},
    {48, 11, 126, L_BEFORE},
    {48, 14, 127, L_BEFORE},
    {48, 16, 128, L_BEFORE},
    {48, 18, 129, L_BEFORE},
    {48, 21, 130, L_BEFORE},
    {48, 23, 131, L_BEFORE},
    {48, 25, 132, L_BEFORE},
    {48, 27, 133, L_BEFORE},
    {48, 29, 134, L_BEFORE},
    {48, 29, 135, 1},
    {44, 4, 136, L_BEFORE | L_OWN},
    {44, 15, 138, L_BEFORE | L_OWN},
    {44, 6, 140, L_BEFORE | L_OWN},
    {44, 11, 142, L_BEFORE | L_OWN},
    {44, 16, 145, L_OWN},
    {44, 18, 146, L_OWN},
    {44, 20, 147, L_OWN},
    {44, 23, 148, L_BEFORE},
    {44, 26, 149, L_BEFORE},
    {44, 28, 150, L_BEFORE},
    {44, 9, 151, L_OWN},
    {kMenuTree, 81, 152, L_OWN},
    {kMenuTree, 126, 153, L_OWN},
    {kMenuTree, 94, 154, L_OWN},
    {kMenuTree, 95, 155, L_OWN},
    {kMenuTree, 101, 156, L_OWN},
    {kMenuTree, 102, 157, L_OWN},
    {kMenuTree, 103, 158, L_OWN},
    {kMenuTree, 104, 159, L_OWN},
    {kMenuTree, 105, 160, L_OWN},
    {kMenuTree, 113, 161, L_OWN},
    {kMenuTree, 114, 162, L_OWN},
    {kMenuTree, 115, 163, L_OWN},
    {kMenuTree, 116, 164, L_OWN},
    {kMenuTree, 117, 165, L_OWN},
    {kMenuTree, 118, 166, L_OWN},
    {kMenuTree, 119, 167, L_OWN},
    {kMenuTree, 120, 168, L_OWN},
    {kMenuTree, 122, 169, L_OWN},
    {kMenuTree, 123, 170, L_OWN},
    {kMenuTree, 124, 171, L_OWN},
    {kMenuTree, 127, 172, L_OWN},
    {15, 6, 173, L_BEFORE | L_OWN},
    {15, 8, 175, L_BEFORE | L_OWN},
    {15, 10, 177, L_BEFORE | L_OWN},
    {15, 12, 179, L_BEFORE | L_OWN},
    {15, 16, 181, L_BEFORE},
    {15, 18, 182, L_BEFORE},
    {15, 20, 183, L_BEFORE},
    {15, 22, 184, L_BEFORE},
    {15, 24, 185, L_BEFORE},
    {15, 26, 186, L_BEFORE},
    {15, 28, 187, L_BEFORE},
    {15, 43, 188, L_BEFORE},
    {15, 45, 189, L_BEFORE},
    {15, 36, 190, L_BEFORE},
    {15, 41, 191, L_BEFORE},
    {15, 48, 192, L_BEFORE | L_OWN},
    {7, 5, 194, L_BEFORE},
    {7, 15, 195, L_BEFORE | L_OWN | 1},
    {7, 38, 198, L_BEFORE},
    {7, 42, 199, L_BEFORE},
    {7, 45, 200, L_BEFORE},
    {7, 48, 201, L_BEFORE},
    {7, 17, 202, L_OWN},
    {7, 18, 203, L_OWN},
    {21, 4, 204, L_BEFORE | L_OWN},
    {21, 7, 207, L_BEFORE},
    {21, 12, 208, L_BEFORE},
    {21, 17, 209, L_BEFORE},
    {21, 19, 210, L_BEFORE},
    {30, 8, 211, L_BEFORE | L_OWN},
    {30, 10, 214, L_BEFORE},
    {30, 12, 215, L_BEFORE},
    {30, 15, 216, L_BEFORE},
    {30, 18, 217, L_BEFORE},
    {30, 20, 218, L_BEFORE},
    {16, 4, 219, L_BEFORE | L_OWN | 7},
    {16, 6, 228, L_BEFORE | L_OWN | 8},
    {53, 4, 242, L_BEFORE | L_OWN},
    {53, 5, 244, L_OWN},
};

// The report's own wording of each label: the caption or choice list of the
// dialog field that edits the setting.
struct OWNLABEL {
    // The number must agree with the one kLabelTable derives for the same caption, because both
    // fill the same slot of g_labels.
    uint8_t number;
    // A choice list keeps its entries apart with '|', and their order is the index that choice()
    // looks up, so entries must not be reordered.
    const char *text;
};
const OWNLABEL kOwnLabels[] = {
    {0, "Orientation"},
    {1, "Portrait|Landscape"},
    {2, "Paper Size & Type"},
    {4, "Sides"},
    {5, "Single|Double"},
    {6, "Start On"},
    {7, "Left Side|Right Side"},
    {8, "Level 1"},
    {9, "Level 2"},
    {10, "Level 3"},
    {11, "Level 4"},
    {12, "Level 5"},
    {13, "Level 6"},
    {14, "Level 7"},
    {15, "Level 8"},
    {16, "Level 9"},
    {17, "Level 10"},
    {18, "Face"},
    {19, "Size"},
    {20, "Style"},
    {21, "Color"},
    {22, "Normal"},
    {23, "Bold"},
    {24, "Light"},
    {25, "Italic"},
    {26, "Bold Italic"},
    {27, "Light Italic"},
    {36, "Shift"},
    {37, "Down|Up"},
    {38, "Overscore"},
    {39, "Off|On"},
    {40, "Strike-Thru"},
    {41, "Off|On"},
    {42, "Underline"},
    {43, "Off|On"},
    {44, "Double Underline"},
    {45, "Off|On"},
    {46, "Horz. Alignment"},
    {47, "Left|Center|Right|Justified|Decimal"},
    {48, "Vert. Placement"},
    {49, "Normal|Top|Bottom"},
    {50, "Hyphenation"},
    {51, "Off|Module 1|Module 2"},
    {52, "Successive Hyphens"},
    {53, "1|2|3|4|5|Unlimited"},
    {54, "Overall Width"},
    {55, "Column-Wide|Frame-Wide"},
    {56, "First Line"},
    {57, "Indent|Outdent"},
    {58, "In/Outdent Width"},
    {59, "Lines to In/Outdent"},
    {60, "Relative Indent"},
    {61, "Off|On"},
    {62, "Decimal Position"},
    {63, "Space Above"},
    {64, "Space Below"},
    {65, "Interline"},
    {66, "Inter-Paragraph"},
    {67, "Add in Above"},
    {68, "Always"},
    {69, "When Not at Column Top"},
    {70, "Left Page"},
    {71, "Right Page"},
    {72, "In From Left"},
    {73, "In From Right"},
    {74, "Page Break"},
    {75, "No"},
    {76, "Before"},
    {77, "After"},
    {78, "Before & After"},
    {79, "Before / to Left Page"},
    {80, "Before / to Right Page"},
    {81, "Column Break"},
    {82, "No"},
    {83, "Before"},
    {84, "After"},
    {85, "Before & After"},
    {86, "Line Break"},
    {87, "No"},
    {88, "Before"},
    {89, "After"},
    {90, "Before & After"},
    {91, "Next Y Position"},
    {92, "Normal"},
    {93, "Beside Last Line"},
    {94, "Allow Within"},
    {95, "No"},
    {96, "Yes"},
    {97, "Keep With Next"},
    {98, "Yes"},
    {99, "No"},
    {100, "Tab"},
    {101, "Off|Left|Center|Right|Decimal"},
    {102, "Left"},
    {103, "Center"},
    {104, "Right"},
    {105, "Decimal"},
    {106, "Tab Leader Char"},
    {107, "Leader Spacing"},
    {108, "Auto-Leader"},
    {109, "Off|On"},
    {110, "Tab Location"},
    {111, "Tab Leader Char"},
    {112, "Special Effect"},
    {113, "None"},
    {114, "Big First Char"},
    {115, "Bullet"},
    {116, "Space for Big First"},
    {117, "Normal"},
    {118, "Custom Lines"},
    {119, "Bullet Character"},
    {120, "Indent After Bullet"},
    {122, "Line Width"},
    {123, "Normal|Custom"},
    {124, "Underline 1 Position"},
    {125, "Height"},
    {126, "Underline 2 Position"},
    {127, "Strike-Thru Position"},
    {128, "Overscore Position"},
    {129, "Double Underline"},
    {130, "Superscript Size"},
    {131, "Shift"},
    {132, "Subscript Size"},
    {133, "Shift"},
    {134, "Small Cap Size"},
    {135, "pts"},
    {136, "Automatic Pair Kerning"},
    {137, "Off|On"},
    {138, "Grow Inter-Line"},
    {139, "Off|On"},
    {140, "Letter Spacing"},
    {141, "Off|Up to"},
    {142, "Tracking"},
    {143, "Looser|Tighter"},
    {145, "Minimum Space Width"},
    {146, "Optimum Space Width"},
    {147, "Maximum Space Width"},
    {148, "Vert. Just. Above"},
    {149, "Vert. Just. Below"},
    {150, "Vert. Just. Between"},
    {151, "Em"},
    {152, "Page Size & Layout"},
    {153, "Auto-Numbering"},
    {154, "Margins & Columns"},
    {155, "Sizing & Scaling"},
    {156, "Vertical Rules"},
    {157, "Ruling Line Above"},
    {158, "Ruling Line Below"},
    {159, "Ruling Box Around"},
    {160, "Frame Background"},
    {161, "Font"},
    {162, "Alignment"},
    {163, "Spacing"},
    {164, "Breaks"},
    {165, "Tab Settings"},
    {166, "Special Effects"},
    {167, "Attribute Overrides"},
    {168, "Paragraph Typography"},
    {169, "Ruling Line Above"},
    {170, "Ruling Line Below"},
    {171, "Ruling Box Around"},
    {172, "Define Colors"},
    {173, "Width"},
    {174, "None|Text|Margin|Column|Frame|Custom"},
    {175, "Color"},
    {177, "Pattern"},
    {178, "Hollow|2|3|4|5|6|7|Solid"},
    {179, "Dashes"},
    {180, "Off|On"},
    {181, "Space Above Rule 1"},
    {182, "Height of Rule 1"},
    {183, "Space Below Rule 1"},
    {184, "Height of Rule 2"},
    {185, "Space Below Rule 2"},
    {186, "Height of Rule 3"},
    {187, "Space Below Rule 3"},
    {188, "Dash Width"},
    {189, "Dash Spacing"},
    {190, "Custom Indent"},
    {191, "Custom Width"},
    {192, "Show with Table Rules"},
    {193, "No|Yes"},
    {194, "Columns"},
    {195, "Settings For"},
    {196, "Left Page"},
    {197, "Right Page"},
    {198, "Top"},
    {199, "Bottom"},
    {200, "Left"},
    {201, "Right"},
    {202, "Column Width"},
    {203, "Gutter"},
    {204, "Flow Text Around"},
    {205, "Yes|No"},
    {207, "Upper Left X"},
    {208, "Upper Left Y"},
    {209, "Frame Width"},
    {210, "Frame Height"},
    {211, "Inter-Column Rules"},
    {212, "On|Off"},
    {214, "Rule Width"},
    {215, "Rule 1 Position"},
    {216, "Rule 1 Width"},
    {217, "Rule 2 Position"},
    {218, "Rule 2 Width"},
    {219, "Color"},
    {228, "Pattern"},
    {229, "Hollow|1|2|3|4|5|6|Solid"},
    {238, "Round Bullet"},
    {239, "Square Bullet"},
    {240, "Text Rotation"},
    {241, "None|90 degrees|180 degrees|270 degrees"},
    {242, "Color"},
    {244, "Color"},
};

// Texts of the message file the report reads, with built-in stand-ins.
struct OWNMSG {
    int16_t number;
    const char *text;
};
const OWNMSG kOwnMessages[] = {
    {97, "Letter|Legal|A4|B5|A5|Tabloid|Custom"},
    {144, "Tags|Tabs|Chapter|Colours"},
    {1121, "__.__"},
    {1122, "__.__"},
    {1123, "_.___"},
};
// The tab section passes the results for 384 and 385 straight to txt(), which cannot take a null
// pointer, so both rows have to stay here.
const OWNMSG kOwnStrings[] = {
    {384, "None set"},
    {385, "Same as Body Text"},
};

// The host's text wins when it is present and not empty, then the built-in one. An unknown number
// gives "" and never null, so callers can pass the result on without a test.
const char *message(int16_t number) {
    const char *t = gen_host.message ? gen_host.message(number) : nullptr;
    if (t && *t)
        return t;
    for (const OWNMSG &m : kOwnMessages)
        if (m.number == number)
            return m.text;
    return "";
}

// Field k ('|'-separated, from 0) of a text; "" when it has fewer.
std::string field(const char *text, int k) {
    // Steps past k bars, and a missing bar turns text into null, which ends the loop. For
    // "Tags|Tabs|Chapter|Colours" and k = 2 it stops at "Chapter"; k = 4 runs out and returns an
    // empty string.
    for (int i = 0; i < k && text; i++) {
        text = std::strchr(text, '|');
        if (text)
            text++;
    }
    if (!text)
        return std::string();
    const char *end = std::strchr(text, '|');
    return end ? std::string(text, static_cast<size_t>(end - text)) : std::string(text);
}

// A string resource; its fallback, or null (the caller decides).
const char *string_resource(int16_t number) {
    // Unlike message(), an unknown number gives null here, which lets gen_style_write use its own
    // line heads for 386 and 387.
    const char *s = gen_host.string ? gen_host.string(number) : nullptr;
    if (s && *s)
        return s;
    for (const OWNMSG &m : kOwnStrings)
        if (m.number == number)
            return m.text;
    return nullptr;
}

// A string resource that must be there: "#" when it is not, with the
// missing-string alert once a report.
bool g_missing_told[2];
std::string needed_string(int16_t number) {
    const char *s = gen_host.string ? gen_host.string(number) : nullptr;
    if (s && *s)
        return s;
    // There are two flags, one for 1792 and one shared by every other number. gen_style_write
    // clears both, so the alert can come again in the next report.
    bool &told = g_missing_told[number == 1792 ? 0 : 1];
    if (!told && gen_style_host.missing_string)
        gen_style_host.missing_string(number);
    // Set even when there is no alert callback; the "#" is returned each time regardless.
    told = true;
    return "#";
}

// Filled by gen_style_build_labels and read through gen_style_label. Pointers handed out lead into
// this array, so their text changes when the labels are built again.
char g_labels[GEN_STYLE_LABELS][80];

// An out-of-range number or a null text is ignored, which leaves the slot's earlier text in place.
// Texts are trimmed and cut to 79 characters.
void set_label(int n, const char *text) {
    if (n >= 0 && n < GEN_STYLE_LABELS && text)
        gen_style_trim(text, g_labels[n], sizeof g_labels[n]);
}

const char *object_text(int tree, int object, int16_t *is_button) {
    *is_button = 0;
    // is_button is already 0 at this point, so the caller reads a defined value even when there is
    // no callback or the object number is negative.
    if (!gen_style_host.object_text || object < 0)
        return nullptr;
    return gen_style_host.object_text(static_cast<int16_t>(tree), static_cast<int16_t>(object), is_button);
}

// ---- Writing ----

uint16_t word(const uint8_t *r, size_t at) {
    // Put together from single bytes, low byte first, so the result does not depend on alignment;
    // several record fields start at odd offsets, such as 13, 25 and 27.
    return static_cast<uint16_t>(r[at] | r[at + 1] << 8);
}
int bit(uint16_t w, int n) {
    return (w >> n) & 1;
}

// The text rule: "<" and ">" doubled, characters from 127 up converted and
// written as their three-digit codes.
std::string txt(const std::string &s) {
    std::string out;
    // The loop variable is unsigned so that characters from 128 up compare as large values and not
    // as negative ones. "a<b" becomes "a<<b", and with no converter the byte 129 becomes "<129>".
    for (unsigned char c : s) {
        if (c == '<' || c == '>') {
            out += static_cast<char>(c);
            out += static_cast<char>(c);
        } else if (c >= 127) {
            uint8_t k = gen_style_host.convert ? gen_style_host.convert(c) : c;
            char code[8];
            std::snprintf(code, sizeof code, "<%03u>", static_cast<unsigned>(k));
            out += code;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string label(int n) {
    return txt(gen_style_label(n));
}
// The list is split before txt() runs, so each entry is escaped alone. A negative k means there is
// no such choice and gives an empty value, which callers rely on when they subtract 1 from a
// stored 0.
std::string choice(int k, int n) {
    return k < 0 ? std::string() : txt(field(gen_style_label(n), k));
}
// For labels that stand for one whole caption and not for a list: bars are dropped, so a text
// holding them still comes out as one piece.
std::string plain(int n) {
    std::string s;
    for (const char *p = gen_style_label(n); *p; p++)
        if (*p != '|')
            s += *p;
    return txt(s);
}
std::string number(long n) {
    return std::to_string(n);
}
// Pads the remainder to three digits, so 1250 gives "1.250" and 45 gives "0.045".
std::string thousandths(unsigned v) {
    char t[24];
    std::snprintf(t, sizeof t, "%u.%03u", v / 1000, v % 1000);
    return t;
}

enum { WITH_UNIT = 0, NO_UNIT = 1 };
// The host turns the value into at most four digits and a unit, and a message template then places
// the decimal point. With no callback, or when the callback returns 0, the result is an empty
// string without a unit. The tree and button are passed through to the host.
std::string measure(int tree, int button, uint16_t value, int fine, int no_unit) {
    if (!gen_style_host.measure)
        return std::string();
    // Five zeroed bytes leave room for four digits and an end mark, so the loop below stops
    // properly when the host writes fewer.
    char digits[5] = {0};
    int16_t unit = 0, two = 0;
    if (!gen_style_host.measure(static_cast<int16_t>(tree), static_cast<int16_t>(button), value,
                                static_cast<int16_t>(fine), digits, &unit, &two))
        return std::string();
    // The template decides where the point goes: the digits 1234 become "12.34" with "__.__" but
    // "1.234" with "_.___".
    const char *tmpl = message(unit == GEN_UNIT_PICA ? 1121 : (unit == GEN_UNIT_POINT || two) ? 1122 : 1123);
    std::string out;
    size_t d = 0;
    // Each underscore takes one digit and other template characters are copied. The loop ends with
    // the digits or the template, whichever runs out first, so a template's text after the last
    // used digit is not written.
    for (const char *t = tmpl; *t && d < 4 && digits[d]; t++) {
        if (*t == '_')
            out += digits[d++];
        else
            out += *t;
    }
    if (no_unit == WITH_UNIT && gen_style_host.unit_name) {
        const char *name = gen_style_host.unit_name(unit);
        std::string u = name ? name : "";
        // The unit name counts only up to its first pair of spaces; what follows, padding
        // included, is cut off.
        size_t cut = u.find("  ");
        if (cut != std::string::npos)
            u.resize(cut);
        out += " ";
        out += txt(u);
    }
    return out;
}
std::string signed_measure(int tree, int button, int16_t value, int fine) {
    std::string sign = value < 0 ? "-" : "";
    // The value is widened to int before abs, so -32768 becomes 32768, which still fits the
    // unsigned parameter.
    return sign + measure(tree, button, static_cast<uint16_t>(std::abs(static_cast<int>(value))), fine, WITH_UNIT);
}

// The output and its line buffer.
struct REPORT {
    // Not owned: the pointer refers to the output that gen_style_write creates and installs.
    GENOUT *out;
    // Collects text until flush() is called, and is emptied by it, so nothing is written twice.
    std::string line;
    // May be null, in which case colour names are empty and the colour section has no entries.
    // Otherwise it must hold 256 records of 43 bytes, since colours are bytes used directly as an
    // index.
    const uint8_t *colours;
    void flush() {
        gen_out_put(out, line.data(), line.size());
        line.clear();
    }
};

std::string colour_name(const REPORT &r, uint8_t colour) {
    if (!r.colours)
        return std::string();
    const char *name = reinterpret_cast<const char *>(r.colours + colour * 43 + 2);
    // The name field is 26 bytes and need not be zero-terminated, so its length is bounded before
    // the copy.
    return txt(std::string(name, strnlen(name, 26)));
}
std::string face(const uint8_t *tag) {
    const char *f = gen_style_host.face_name ? gen_style_host.face_name(tag[0], word(tag, 48)) : nullptr;
    return txt(f ? f : "");
}

// A group: written only when at least one item was put in.
struct GROUP {
    // Held by reference, so the report must outlive the group. Nothing reaches the report until
    // end() is called, because there is no destructor that would do it.
    REPORT &r;
    int title;
    std::string body;
    int items = 0;
    GROUP(REPORT &report, int title_label) : r(report), title(title_label) {}
    // The line break goes in front of the second and later items, never after the last, so the
    // group's text ends without a dangling break.
    void raw(const std::string &item) {
        if (items++)
            body += "<R>\r\n";
        body += item;
    }
    void item(int n, const std::string &value) {
        raw("\t" + label(n) + ":\t" + value);
    }
    void end() {
        // A tag group in which nothing differs from the reference vanishes here together with its
        // title, which is why callers can open and end groups without first checking for content.
        if (!items)
            return;
        r.line += needed_string(2176) + label(title) + "\r\n\r\n" + body + "\r\n\r\n";
        // Flushing waits until a good amount has gathered. It is not a limit on the line: a single
        // large group may take it well beyond this size.
        if (r.line.size() >= 1597)
            r.flush();
    }
};

// ---- Chapter section ----

void chapter_section(REPORT &r, const GENSTYLEDATA *d) {
    const uint16_t cf = d->chapter_flags;
    {
        GROUP g(r, 152);
        g.item(0, choice(bit(cf, 0), 1));
        int n = (cf >> 4) & 0x0F;
        if (n == 0 || n > 7)
            n = 2;
        char paper[64];
        std::snprintf(paper, sizeof paper, "%s", field(message(97), n + 1).c_str());
        g.item(2, txt(paper));
        g.item(4, choice(bit(cf, 1), 5));
        // The starting side is written only for double-sided chapters. The set bit picks entry 0,
        // the left side, so the choice is the reverse of the bit.
        if (bit(cf, 1))
            g.item(6, choice(bit(cf, 2) ? 0 : 1, 7));
        g.end();
    }
    {
        GROUP g(r, 153);
        // Ten levels use labels 8 to 17. Null and empty entries are skipped, and when none is set
        // the whole group stays out.
        for (int n = 0; n < 10; n++)
            if (d->numbering[n] && d->numbering[n][0])
                g.item(8 + n, txt(d->numbering[n]));
        g.end();
    }
    // Everything below reads the page frame's attributes, so without them the chapter section ends
    // after paper and numbering.
    const uint8_t *fa = d->frame_attr;
    if (!fa)
        return;
    auto side_line = [](int side) { return "\t" + label(195) + " " + label(side ? 197 : 196); };
    {
        GROUP g(r, 154);
        g.item(194, number(fa[3]));
        for (int side = 0; side < 2; side++) {
            // Each page side has a 48-byte block, the left at byte 54 and the right at 102. It
            // starts with four margin words; the inter-column rule, the gutters from 18 and the
            // column widths from 32 follow.
            const uint8_t *mc = fa + 54 + 48 * side;
            g.raw(side_line(side));
            for (int m = 0; m < 4; m++)
                g.item(198 + m, measure(7, 39, word(mc, 2 * m), 0, WITH_UNIT));
            // Limits the loop to what the block can hold: eight widths fill bytes 32 to 47 and the
            // seven gutters between them bytes 18 to 31. A ninth column would read past the block.
            // A count of 0 is handled as one column.
            int columns = fa[3] < 1 ? 1 : fa[3] > 8 ? 8 : fa[3];
            for (int k = 0; k < columns; k++) {
                // The column is marked by one character, 152 for the first column and 159 for the
                // eighth. Being above 126, it goes through the host's conversion and comes out as
                // a three-digit code.
                std::string head = "\t" + label(202) + "/" + label(203) + txt(std::string(1, static_cast<char>(151 + k + 1)));
                // A width followed by a gutter leaves its unit to the gutter, giving the form
                // "width/gutter unit". The last column has no gutter and so carries the unit
                // itself.
                std::string value = measure(7, 39, word(mc, 32 + 2 * k), 0, k + 1 < columns ? NO_UNIT : WITH_UNIT);
                if (k + 1 < columns)
                    value += "/" + measure(7, 39, word(mc, 18 + 2 * k), 0, WITH_UNIT);
                g.raw(head + ":\t" + value);
            }
        }
        g.end();
    }
    {
        GROUP g(r, 155);
        // The list runs "Yes|No", so the set flag selects the second entry.
        g.item(204, choice((d->frame_flags & 0x0008) ? 1 : 0, 205));
        g.item(207, signed_measure(21, 24, d->frame_x, 0));
        g.item(208, signed_measure(21, 24, d->frame_y, 0));
        g.item(209, measure(21, 24, static_cast<uint16_t>(d->frame_w), 0, WITH_UNIT));
        g.item(210, measure(21, 24, static_cast<uint16_t>(d->frame_h), 0, WITH_UNIT));
        g.end();
    }
    // The page frame's ruling lines.
    auto rule_items = [&](GROUP &g, const uint8_t *set) {
        // A rule set is 18 bytes: dash width, colour, two packed bytes and seven words from offset
        // 4. With packed bytes 0x23 and 0x5A the pattern is 3, the dash bit is on, and the spacing
        // joins the high halves to 0x25, or 37, which is passed on as 148.
        g.item(175, colour_name(r, set[1]));
        // The stored pattern counts from 1 while the list counts from 0; a stored 0 gives an empty
        // value.
        g.item(177, choice((set[2] & 0x0F) - 1, 178));
        int dashed = bit(set[3], 3);
        g.item(179, choice(dashed, 180));
        for (int w = 0; w < 7; w++)
            g.item(181 + w, measure(15, 46, word(set, 4 + 2 * w), 1, WITH_UNIT));
        // Dash width and spacing are written only for dashed rules.
        if (dashed) {
            g.item(188, measure(15, 46, static_cast<uint16_t>(set[0] * 4), 0, WITH_UNIT));
            g.item(189, measure(15, 46, static_cast<uint16_t>(((set[2] & 0xF0) | (set[3] >> 4)) * 4), 0, WITH_UNIT));
        }
    };
    const uint8_t *rb = fa + 16;
    // The box takes precedence over the lines above and below. It shares the first rule set with
    // the line above, so the two cannot be described separately; the line below has its own set 18
    // bytes further on.
    if (rb[0] & 0x04) {
        GROUP g(r, 159);
        rule_items(g, rb + 1);
        g.end();
    } else {
        if (rb[0] & 0x01) {
            GROUP g(r, 157);
            rule_items(g, rb + 1);
            g.end();
        }
        if (rb[0] & 0x02) {
            GROUP g(r, 158);
            rule_items(g, rb + 19);
            g.end();
        }
    }
    {
        GROUP g(r, 156);
        for (int side = 0; side < 2; side++) {
            const uint8_t *mc = fa + 54 + 48 * side;
            std::string line = side_line(side);
            g.raw(line);
            uint16_t width = word(mc, 8);
            // There is no separate switch in use here: a rule width of 0 means off, which is entry
            // 1 of "On|Off", and the four values below are then left out.
            g.item(211, choice(width == 0 ? 1 : 0, 212));
            if (width) {
                g.item(214, measure(30, 16, width, 0, WITH_UNIT));
                g.item(215, measure(30, 13, word(mc, 10), 0, WITH_UNIT));
                // The block stores both positions, at 10 and 12, before both widths, at 14 and 16,
                // while the report pairs each position with its width. Hence the offsets jump.
                g.item(216, measure(30, 16, word(mc, 14), 0, WITH_UNIT));
                g.item(217, measure(30, 13, word(mc, 12), 0, WITH_UNIT));
                g.item(218, measure(30, 16, word(mc, 16), 0, WITH_UNIT));
            }
        }
        g.end();
    }
    {
        GROUP g(r, 160);
        g.item(219, colour_name(r, fa[0]));
        // This pattern is stored from 0, so unlike the patterns of ruling lines it needs no
        // subtraction.
        g.item(228, choice(fa[1], 229));
        g.end();
    }
}

// ---- Colour section ----

std::string percent(uint8_t byte) {
    // Scales a byte to a whole percentage as byte * 25 / 64 and rounds up from the half, which is
    // bit 0x20 of the remainder. 128 gives 3200 / 64 = 50, printed "050.0"; 255 gives 6375, or 99
    // with remainder 39, and so "100.0".
    unsigned x = byte * 25u;
    unsigned p = x / 64 + ((x & 0x20) ? 1 : 0);
    // The four digits of p x 10 with the point before the last.
    char t[16];
    unsigned tenths = p * 10;
    std::snprintf(t, sizeof t, "%03u.%u", tenths / 10, tenths % 10);
    return t;
}

void colour_section(REPORT &r) {
    if (!r.colours)
        return;
    for (int c = 0; c < 256; c++) {
        const uint8_t *rec = r.colours + c * 43;
        // Only records with the lowest bit of their first byte set are listed, but the number
        // written is the slot number, so gaps show in the numbering.
        if (!(rec[0] & 0x01))
            continue;
        r.line += "\t" + label(244) + " " + number(c) + " (" + colour_name(r, static_cast<uint8_t>(c)) + "):\t(" +
                  percent(rec[28]) + ", " + percent(rec[29]) + ", " + percent(rec[30]) + ", " + percent(rec[31]) +
                  ")";
        // The blank line after every fiftieth number hangs on that very colour: when slot 50 is
        // not listed, no gap appears there.
        r.line += (c == 50 || c == 100 || c == 150 || c == 200 || c == 250) ? "\r\n\r\n" : "<R>\r\n";
        if (r.line.size() > 1500)
            r.flush();
    }
    r.line += "\r\n\r\n";
    r.flush();
}

// ---- Tags ----

uint16_t style_of(const uint8_t *t) {
    return word(t, 218);
}

std::string size_text(uint8_t size, uint16_t style) {
    std::string s = number(size) + " " + label(135);
    if (style & 0x8000)
        s += ".5";
    return s;
}

int style_k(uint16_t style) {
    // Turns the three low style bits into an offset from label 22. Values 3 and 7 share offset 1
    // with plain bold, since the six labels have none for those combinations; 4, 5 and 6 become 3,
    // 4 and 5.
    static const int k[8] = {0, 1, 2, 1, 3, 4, 5, 1};
    return k[style & 7];
}

void font_items(GROUP &g, const uint8_t *t, const uint8_t *ref, uint8_t slot_t, uint8_t slot_r,
                const std::string &face_text, uint8_t size_t_, uint8_t size_r, uint16_t st, uint16_t sr,
                uint8_t col_t, uint8_t col_r, REPORT &r) {
    (void)t;
    (void)ref;
    if (slot_t != slot_r)
        g.item(18, face_text);
    // Bit 15 of the style word is part of the size text, so a change in it alone must also bring
    // out the size.
    if (size_t_ != size_r || bit(st, 15) != bit(sr, 15))
        g.item(19, size_text(size_t_, st));
    if ((st & 7) != (sr & 7))
        g.item(20, label(22 + style_k(st)));
    if (col_t != col_r)
        g.item(21, colour_name(r, col_t));
}

void attribute_items(GROUP &g, uint16_t st, uint16_t sr) {
    // The order has to match the labels: bit 13 goes with 38, bit 6 with 40, bit 3 with 42 and bit
    // 14 with 44, each followed by its choice list.
    static const int bits[4] = {13, 6, 3, 14};
    for (int i = 0; i < 4; i++)
        if (bit(st, bits[i]) != bit(sr, bits[i]))
            g.item(38 + 2 * i, choice(bit(st, bits[i]), 39 + 2 * i));
}

// Writes the settings in which t differs from ref, group by group. For the default tag ref is its
// inverted copy, so each difference test succeeds and the settings that apply come out in full.
// Both records must be complete, as bytes up to offset 221 are read.
void tag_groups(REPORT &r, const uint8_t *t, const uint8_t *ref, bool is_default) {
    const uint16_t fl = word(t, 38), rfl = word(ref, 38);
    const uint16_t f2 = word(t, 40), rf2 = word(ref, 40);
    const uint16_t st = style_of(t), sr = style_of(ref);
    auto differs = [&](size_t at, size_t n) { return std::memcmp(t + at, ref + at, n) != 0; };

    { // Font
        GROUP g(r, 161);
        font_items(g, t, ref, t[0], ref[0], face(t), t[4], ref[4], st, sr, t[12], ref[12], r);
        attribute_items(g, st, sr);
        g.end();
    }
    { // Alignment
        GROUP g(r, 162);
        if ((fl & 0x0F) != (rfl & 0x0F)) {
            int v = fl & 0x0F;
            // The value 8 is given the same entry as 3, "Justified" in the built-in list.
            g.item(46, choice(v == 8 ? 3 : v, 47));
        }
        if (((f2 >> 4) & 3) != ((rf2 >> 4) & 3))
            g.item(48, choice((f2 >> 4) & 3, 49));
        if (differs(212, 2))
            g.item(240, choice(word(t, 212) / 900, 241));
        // Two bits make up one setting: bit 4 switches hyphenation on and bit 14 picks the second
        // module. A difference in either writes the item, and with bit 4 clear the result is entry
        // 0 whatever bit 14 says.
        if (bit(fl, 4) != bit(rfl, 4) || bit(fl, 14) != bit(rfl, 14)) {
            if (bit(fl, 4)) {
                const int module = bit(fl, 14) ? 2 : 1;
                const char *h = gen_style_host.hyph_name ? gen_style_host.hyph_name(static_cast<int16_t>(module)) : nullptr;
                g.item(50, h && *h ? txt(h) : choice(module, 51));
            } else {
                g.item(50, choice(0, 51));
            }
        }
        if (t[5] != ref[5])
            g.item(52, choice(t[5] == 255 ? 5 : t[5] - 1, 53));
        if (bit(fl, 8) != bit(rfl, 8))
            g.item(54, choice(bit(fl, 8), 55));
        // One signed word holds two items: the sign picks indent or outdent and the magnitude
        // gives the width. 0xFF9C is -100, so it is reported as an outdent with a width of 100.
        int16_t indent = static_cast<int16_t>(word(t, 36));
        if (bit(word(t, 36), 15) != bit(word(ref, 36), 15))
            g.item(56, choice(bit(word(t, 36), 15), 57));
        if (bit(f2, 0) != bit(rf2, 0))
            g.item(60, choice(bit(f2, 0), 61));
        if (differs(36, 2))
            g.item(58, measure(10, 21, static_cast<uint16_t>(std::abs(static_cast<int>(indent))), 0, WITH_UNIT));
        if (t[1] != ref[1])
            g.item(59, number(t[1] + 1));
        if (differs(210, 2))
            g.item(62, measure(10, 21, word(t, 210), 0, WITH_UNIT));
        g.end();
    }
    { // Spacing
        GROUP g(r, 163);
        // Joins a 13-bit whole part with three fraction bits kept in another byte: 10 with
        // fraction 3 gives 83. The mask keeps the result in 16 bits, as 8191 * 8 + 7 is exactly
        // 65535.
        auto eighths = [&](const uint8_t *x, size_t at, size_t frac) {
            return static_cast<uint16_t>((word(x, at) & 0x1FFF) * 8 + (x[frac] & 7));
        };
        if (eighths(t, 42, 15) != eighths(ref, 42, 15))
            g.item(63, measure(11, 5, eighths(t, 42, 15), 1, WITH_UNIT));
        if (eighths(t, 46, 16) != eighths(ref, 46, 16))
            g.item(64, measure(11, 5, eighths(t, 46, 16), 1, WITH_UNIT));
        if (differs(58, 2))
            g.item(65, measure(11, 10, word(t, 58), 1, WITH_UNIT));
        if (differs(62, 2))
            g.item(66, measure(11, 10, word(t, 62), 1, WITH_UNIT));
        if (bit(fl, 10) != bit(rfl, 10))
            g.item(67, plain(bit(fl, 10) ? 69 : 68));
        static const struct {
            int label, page;
            size_t at;
        } kIndents[4] = {{72, 70, 50}, {73, 70, 54}, {72, 71, 174}, {73, 71, 178}};
        // The same two captions serve both pages, so the page name in brackets is what tells the
        // four values apart.
        for (const auto &k : kIndents)
            if (differs(k.at, 2))
                g.raw("\t" + label(k.label) + " (" + label(k.page) + "):\t" +
                      measure(11, 23, word(t, k.at), 0, WITH_UNIT));
        g.end();
    }
    { // Breaks
        GROUP g(r, 164);
        const uint8_t b = t[33], rb = ref[33];
        // The page break is spread over byte 33 and two bits of the word at 40. The byte decides
        // when it is not zero; only otherwise does bit 2 give label 79 or bit 3 label 80. Both
        // places are compared, so that a change in either is noticed.
        if (((b >> 4) & 3) != ((rb >> 4) & 3) || ((f2 >> 2) & 3) != ((rf2 >> 2) & 3)) {
            int k = (b >> 4) & 3;
            if (!k)
                k = bit(f2, 2) ? 4 : bit(f2, 3) ? 5 : 0;
            g.item(74, plain(75 + k));
        }
        if (((b >> 2) & 3) != ((rb >> 2) & 3))
            g.item(81, plain(82 + ((b >> 2) & 3)));
        if ((b & 3) != (rb & 3))
            g.item(86, plain(87 + (b & 3)));
        if (bit(f2, 1) != bit(rf2, 1))
            g.item(91, plain(bit(f2, 1) ? 93 : 92));
        if (bit(b, 7) != bit(rb, 7))
            g.item(94, plain(bit(b, 7) ? 96 : 95));
        // The labels run the other way from those of the item before: 98 is "Yes" and 99 is "No",
        // while 95 is "No" and 96 is "Yes".
        if (bit(fl, 9) != bit(rfl, 9))
            g.item(97, plain(bit(fl, 9) ? 98 : 99));
        g.end();
    }
    { // Tab leaders
        GROUP g(r, 165);
        if (t[31] != ref[31])
            g.item(106, number(t[31]));
        if (t[32] != ref[32])
            g.item(107, number(t[32]));
        if (bit(f2, 6) != bit(rf2, 6))
            g.item(108, choice(bit(f2, 6), 109));
        g.end();
    }
    { // Special effects
        GROUP g(r, 166);
        const int kind = (fl >> 6) & 3, rkind = (rfl >> 6) & 3;
        const bool kind_differs = kind != rkind;
        int extra = 0;
        std::string body;
        // Gathers items outside the group, because the kind must come first but is written only
        // once it is known that something differs. Each item starts with its own line break, as
        // the kind will stand in front of it.
        auto add = [&](int n, const std::string &value) {
            body += "<R>\r\n\t" + label(n) + ":\t" + value;
            extra++;
        };
        if (kind == 1) {
            const bool drops = bit(fl, 11), rdrops = bit(rfl, 11);
            // The line count at 168 matters only when both tags use a custom count. If just one
            // does, the change of mode alone writes the item.
            if (kind_differs || drops != rdrops || (drops && rdrops && differs(168, 2)))
                add(116, drops ? number(word(t, 168)) + " " + label(118) : label(117));
        } else if (kind >= 2) {
            if (kind_differs || t[166] != ref[166])
                add(119, t[166] == 14 ? label(238) : t[166] == 15 ? label(239) : number(t[166]));
            if (kind_differs || differs(170, 2))
                add(120, measure(13, 39, word(t, 170), 0, WITH_UNIT));
        }
        // The effect has a font of its own, with its style word at 220 and not 218. It is looked
        // at only when there is an effect, and even after a change of kind only the parts that
        // differ are written.
        if (kind) {
            const uint16_t s2 = word(t, 220), rs2 = word(ref, 220);
            if (t[102] != ref[102]) {
                std::string f;
                // When the effect uses the tag's own face slot, the name comes from the same
                // lookup as the tag's font; otherwise the host is asked with slot, size, style and
                // colour.
                if (t[102] == t[0]) {
                    f = face(t);
                } else {
                    const char *sel = gen_style_host.select_face
                                          ? gen_style_host.select_face(t[102], t[103], s2, t[105])
                                          : nullptr;
                    f = txt(sel ? sel : "");
                }
                add(18, f);
            }
            if (t[103] != ref[103] || bit(s2, 15) != bit(rs2, 15))
                add(19, size_text(t[103], s2));
            if ((s2 & 7) != (rs2 & 7))
                add(20, label(22 + style_k(s2)));
            if (t[105] != ref[105])
                add(21, colour_name(r, t[105]));
            if (t[167] != ref[167]) {
                // The byte is signed: 250 is read as -6, which gives the entry for down and a
                // magnitude of 6, passed on as 24. A shift of 0 also falls under entry 0.
                int8_t shift = static_cast<int8_t>(t[167]);
                int mag = shift < 0 ? -shift : shift;
                add(36, choice(shift > 0 ? 1 : 0, 37) + " " +
                            measure(9, 62, static_cast<uint16_t>(mag * 4), 0, WITH_UNIT));
            }
            static const int bits[4] = {13, 6, 3, 14};
            for (int i = 0; i < 4; i++)
                if (bit(s2, bits[i]) != bit(rs2, bits[i]))
                    add(38 + 2 * i, choice(bit(s2, bits[i]), 39 + 2 * i));
        }
        if (kind_differs || extra) {
            // The kind comes first whenever the group is written.
            g.item(112, label(kind == 0 ? 113 : kind == 1 ? 114 : 115));
            // Added straight to the body and not through raw(), since the text already contains
            // its line breaks.
            g.body += body;
            g.end();
        }
    }
    { // Attribute overrides
        GROUP g(r, 167);
        if (bit(f2, 9) != bit(rf2, 9))
            g.item(122, choice(bit(f2, 9), 123));
        static const struct {
            int label;
            size_t a, b;
        } kPairs[4] = {{124, 27, 25}, {126, 60, 29}, {127, 188, 176}, {129, 192, 190}};
        // Each item is a pair of values written as one "a/b" text, so a difference in either half
        // writes both. Only the second half names the unit.
        for (const auto &p : kPairs)
            if (differs(p.a, 2) || differs(p.b, 2))
                g.item(p.label, measure(48, 9, word(t, p.a), 0, NO_UNIT) + "/" + measure(48, 9, word(t, p.b), 0, WITH_UNIT));
        if (t[200] != ref[200] || differs(196, 2))
            g.item(130, number(t[200]) + " " + label(135) + "/" + measure(48, 9, word(t, 196), 0, WITH_UNIT));
        if (t[201] != ref[201] || differs(198, 2))
            g.item(132, number(t[201]) + " " + label(135) + "/" + measure(48, 9, word(t, 198), 0, WITH_UNIT));
        if (t[202] != ref[202])
            g.item(134, number(t[202]) + " " + label(135));
        g.end();
    }
    { // Typography
        GROUP g(r, 168);
        if (bit(fl, 12) != bit(rfl, 12))
            g.item(136, choice(bit(fl, 12), 137));
        if (bit(f2, 7) != bit(rf2, 7))
            g.item(138, choice(bit(f2, 7), 139));
        if (bit(fl, 13) != bit(rfl, 13))
            g.item(140, bit(fl, 13) ? thousandths(word(t, 194)) + " " + label(151) : choice(0, 141));
        if (differs(56, 2)) {
            // Signed like the indent: -20 is written as "0.020" with the second entry, "Tighter",
            // and 0 or more with "Looser".
            int16_t tr = static_cast<int16_t>(word(t, 56));
            unsigned mag = static_cast<unsigned>(tr < 0 ? -tr : tr);
            g.item(142, thousandths(mag) + " " + label(151) + " " + choice(tr < 0 ? 1 : 0, 143));
        }
        if (differs(13, 2))
            g.item(145, thousandths(word(t, 13)));
        if (differs(44, 2))
            g.item(146, thousandths(word(t, 44)));
        if (differs(148, 2))
            g.item(147, thousandths(word(t, 148)));
        for (int i = 0; i < 3; i++)
            if (differs(204 + 2 * i, 2))
                g.item(148 + i, measure(44, 24, word(t, 204 + 2 * i), 1, WITH_UNIT));
        g.end();
    }
    // Ruling lines above, below and around.
    static const struct {
        // The fields are the title label, the rule set, the switch bit in byte 64 and the offsets
        // of the custom indent and width. The box reuses the first set and its offsets, so rows
        // one and three read the same data under different switches.
        int title, set, sw;
        size_t indent, width;
    } kRules[3] = {{169, 0, 0, 17, 19}, {170, 1, 1, 21, 23}, {171, 0, 2, 17, 19}};
    for (const auto &k : kRules) {
        const bool has = bit(t[64], k.sw), rhas = bit(ref[64], k.sw);
        const uint8_t *set = t + 65 + 18 * k.set, *rset = ref + 65 + 18 * k.set;
        GROUP g(r, k.title);
        if (has) {
            // When the reference lacks this rule, its set describes nothing in use, so comparing
            // would hide values that are needed. All settings are then written.
            const bool all = !rhas || is_default;
            const int kind = set[3] & 7, rkind = rset[3] & 7;
            // Written without a comparison, so a tag that has the rule gets this group even if it
            // matches the default tag. The 1 is added because entry 0, "None", is kept for an
            // absent rule.
            g.item(173, choice(kind + 1, 174));
            if (all || set[1] != rset[1])
                g.item(175, colour_name(r, set[1]));
            if (all || (set[2] & 0x0F) != (rset[2] & 0x0F))
                g.item(177, choice((set[2] & 0x0F) - 1, 178));
            const int dashed = bit(set[3], 3), rdashed = bit(rset[3], 3);
            if (all || dashed != rdashed)
                g.item(179, choice(dashed, 180));
            for (int w = 0; w < 7; w++)
                if (all || word(set, 4 + 2 * w) != word(rset, 4 + 2 * w))
                    g.item(181 + w, measure(15, 46, word(set, 4 + 2 * w), 1, WITH_UNIT));
            if (dashed) {
                const bool cmp = !all && rdashed;
                if (!cmp || set[0] != rset[0])
                    g.item(188, measure(15, 46, static_cast<uint16_t>(set[0] * 4), 0, WITH_UNIT));
                const int gap = (set[2] & 0xF0) | (set[3] >> 4), rgap = (rset[2] & 0xF0) | (rset[3] >> 4);
                if (!cmp || gap != rgap)
                    g.item(189, measure(15, 46, static_cast<uint16_t>(gap * 4), 0, WITH_UNIT));
            }
            // Only kind 4, the "Custom" entry, uses an indent and width from the tag. The indent
            // may be negative, the width not.
            if (kind == 4) {
                const bool cmp = !all && rkind != 0;
                if (!cmp || differs(k.indent, 2))
                    g.item(190, signed_measure(15, 46, static_cast<int16_t>(word(t, k.indent)), 0));
                if (!cmp || differs(k.width, 2))
                    g.item(191, measure(15, 46, word(t, k.width), 0, WITH_UNIT));
            }
            // This one bit serves all three rules, so a change in it shows up under each rule the
            // tag has.
            if (all || bit(fl, 15) != bit(rfl, 15))
                g.item(192, choice(bit(fl, 15), 193));
        } else if (rhas || is_default) {
            g.item(173, choice(0, 174));
        }
        g.end();
    }
}

std::string tag_name(const uint8_t *t) {
    const char *n = reinterpret_cast<const char *>(t + 150);
    // The name takes up to 16 bytes and has no end mark when it fills them all, hence the bounded
    // length.
    return txt(std::string(n, strnlen(n, 16)));
}

void tab_stops(REPORT &r, const uint8_t *t, const uint8_t *ref) {
    // The 42 bytes cover four type masks, sixteen positions and the no-leader mask. This test
    // comes before the one for empty masks, so a tag without tabs under a default tag without tabs
    // is reported as the same. The leader character in byte 31 is not part of the comparison.
    if (std::memcmp(t + 106, ref + 106, 42) == 0) {
        r.line += "\t\t" + txt(string_resource(385));
        return;
    }
    uint16_t masks[4];
    for (int m = 0; m < 4; m++)
        masks[m] = word(t, 106 + 2 * m);
    if (!(masks[0] | masks[1] | masks[2] | masks[3])) {
        r.line += "\t\t" + txt(string_resource(384));
        return;
    }
    const uint16_t no_leader = word(t, 146);
    int items = 0;
    for (int n = 1; n <= 16; n++) {
        // Tab 1 is the highest bit, 0x8000, and tab 16 the lowest. The same bit is tested in all
        // four type masks and in the no-leader mask.
        uint16_t b = static_cast<uint16_t>(0x8000 >> (n - 1));
        int k = 0;
        // The first mask holding the bit decides the type, and its index plus 1 is the entry in
        // "Off|Left|Center|Right|Decimal". k staying 0 means the tab is not set.
        for (int m = 0; m < 4 && !k; m++)
            if (masks[m] & b)
                k = m + 1;
        if (!k)
            continue;
        if (items++)
            r.line += "<R>\r\n";
        r.line += "\t" + label(100) + " " + number(n) + ":\t" + choice(k, 101) + ", " +
                  measure(14, 13, word(t, 114 + 2 * (n - 1)), 0, NO_UNIT) + ", " +
                  number((no_leader & b) ? 32 : t[31]);
    }
}

} // namespace

extern "C" {

void gen_style_trim(const char *text, char *out, size_t size) {
    // With no room not even the end mark may be written; otherwise out ends up terminated in every
    // case, and empty for a null text.
    if (!size)
        return;
    out[0] = 0;
    if (!text)
        return;
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
    while (*s && *s < 33)
        s++;
    std::string t;
    for (; *s; s++) {
        // The mark and the space after it are dropped together, so the caption reads without a
        // gap.
        if ((*s == 1 || *s == 2) && s[1] == ' ') {
            s++; // a hot-key mark
            continue;
        }
        // A colon or three dots end the caption: "Width:" becomes "Width". The bytes are tested
        // left to right, so the checks do not read past the end of the text.
        if (*s == ':' || (s[0] == '.' && s[1] == '.' && s[2] == '.'))
            break;
        t += static_cast<char>(*s);
    }
    while (!t.empty() && static_cast<unsigned char>(t.back()) < 33)
        t.pop_back();
    std::snprintf(out, size, "%s", t.c_str());
}

// Built-in texts go in first and dialog texts are laid over them, so a caption the host cannot
// supply keeps its built-in wording. It has to run before labels are read, since it also clears
// the table.
void gen_style_build_labels(void) {
    std::memset(g_labels, 0, sizeof g_labels);
    for (const OWNLABEL &l : kOwnLabels)
        set_label(l.number, l.text);
    for (const LABELREF &e : kLabelTable) {
        int n = e.first;
        int16_t is_button = 0;
        if (e.mode & L_BEFORE) {
            int16_t own_button = 0;
            // Called only to learn whether the object is a button; its text is not used here. For
            // a button the caption is two objects back and not one.
            object_text(e.tree, e.object, &own_button);
            const char *before = object_text(e.tree, e.object - (own_button ? 2 : 1), &is_button);
            if (before)
                set_label(n, before);
            // The number moves on even when no text was found, here and in the steps below, so
            // that later labels of the row keep their places.
            n++;
        }
        if (e.mode & L_OWN) {
            const char *own = object_text(e.tree, e.object, &is_button);
            if (own)
                set_label(n, own);
            n++;
        }
        for (int k = 1; k <= (e.mode & L_COUNT); k++, n++) {
            const char *next = object_text(e.tree, e.object + k, &is_button);
            if (next)
                set_label(n, next);
        }
    }
}

const char *gen_style_label(int n) {
    // Numbers outside the table give an empty text, never null.
    return n >= 0 && n < GEN_STYLE_LABELS ? g_labels[n] : "";
}

// Returns 0 when the data or path is null or the output cannot be created, and otherwise what
// gen_out_install reports. The output object is static, so two reports must not be written at the
// same time.
int gen_style_write(const GENSTYLEDATA *d, const char *path) {
    static GENOUT out;
    if (!d || !path || !gen_out_create(&out, path))
        return 0;
    gen_style_build_labels();
    // Must come before the first needed_string() call just below, or a flag left from the previous
    // report would suppress the alert.
    g_missing_told[0] = g_missing_told[1] = false;
    REPORT r{&out, std::string(), d->colours};

    r.line += needed_string(1792) + txt(d->style_path ? d->style_path : "") + "\r\n\r\n";
    // Chapter section.
    r.line += txt(field(message(144), 2)) + "\r\n\r\n";
    chapter_section(r, d);
    r.flush();
    // Colour section.
    r.line += txt(field(message(144), 3)) + "\r\n\r\n";
    colour_section(r);
    // Tag section: the default tag against its inverted self, every other
    // tag against the default tag.
    const uint8_t *deflt = d->tag_count > 0 && d->tags ? d->tags[0] : nullptr;
    // Flipping every bit makes each masked part unequal to its original, whatever its value: 0x05
    // becomes 0xFA. It is filled only when there is a default tag, and the loops that use it run
    // only then.
    uint8_t inverted[GEN_TAGREC_BYTES];
    if (deflt)
        for (size_t i = 0; i < GEN_TAGREC_BYTES; i++)
            inverted[i] = static_cast<uint8_t>(~deflt[i]);
    const char *name_head = string_resource(387);
    const std::string name_line = name_head ? name_head : "@Name = ";
    r.line += txt(field(message(144), 0));
    for (int i = 0; deflt && i < d->tag_count; i++) {
        const uint8_t *t = d->tags[i];
        const bool is_default = i == 0;
        if (is_default)
            r.line += "\r\n\r\n";
        r.line += name_line + tag_name(t) + "\r\n\r\n";
        tag_groups(r, t, is_default ? inverted : deflt, is_default);
        r.flush();
    }
    // Tab section.
    const char *tab_head = string_resource(386);
    const std::string tab_line = tab_head ? tab_head : "@TabName = ";
    r.line += txt(field(message(144), 1));
    for (int i = 0; deflt && i < d->tag_count; i++) {
        const uint8_t *t = d->tags[i];
        r.line += "\r\n\r\n" + tab_line + tag_name(t) + "\r\n\r\n";
        // The first tag never equals its inverted copy, so its tabs are spelled out, or shown as
        // none, instead of being called the same as the default.
        tab_stops(r, t, i == 0 ? inverted : deflt);
        r.flush();
    }
    // Passes on what is still waiting, such as the tab heading when there are no tags; this must
    // happen before the output is installed.
    r.flush();
    return gen_out_install(&out);
}

} // extern "C"
