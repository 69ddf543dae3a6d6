// A tree as a Windows dialog template: controls, identifiers, caption and
// font, the buttons that answer IDOK and IDCANCEL, character rules and
// formatted texts against their templates.
#include "dlg_fixture.h"

#include <cstring>
#include <string>

#include "dialogs/dlgtemplate.h"

namespace {

// Checks how an object tree becomes a Windows dialog template and how texts cross between the two.
// The fixture compiles and opens the trees below; build() loads one into the global dlg_tree and
// turns it into a DLGTPL, which tests inspect item by item or pass to dlg_template_write to check
// the bytes. One test bends the links of the loaded tree first and builds again. The remaining
// tests need no resources: they run tables of cases through the character, formatted-text and
// help-context functions.
const char *const kTree =
    "file MSG\n"
    "tree 0 D\n"
    "0 - box 0 0 40 14\n"
    "  1 CAPTION string 1 0 10 1 text=\"Spacing\"\n"
    "  2 LONE box 1 1 12 2\n"
    "    3 ONLY button 1 0 8 1 flags=selectable|exit text=\"Apply\"\n"
    "  4 GROUP box 14 1 20 2\n"
    "    5 A button 0 0 4 1 flags=selectable|radio text=\"|A\"\n"
    "    6 B button 5 0 4 1 flags=selectable|radio text=\"B & C\"\n"
    "  7 ABOVE ftext 1 4 20 1 flags=editable tmplt=\"Above:  ___.__\" valid=\"99999\"\n"
    "  8 SPIN box 22 4 2 1\n"
    "  9 UP button 22 4 1 1 text=\"+\"\n"
    "  10 DOWN button 23 4 1 1 text=\"-\"\n"
    "  11 NAME ftext 1 6 30 1 flags=editable tmplt=\"File:  ________.___\" valid=\"FFFFFFFFFFF\"\n"
    "  12 KIND string 1 8 10 1 text=\" \\x17 -|Text|Picture\"\n"
    "  13 NOTE string 1 10 10 1 text=\"Width:\"\n"
    "  14 HIDDEN button 1 11 5 1 flags=hidden text=\"x\"\n"
    "  15 HELP button 38 0 1 1 text=\"?\"\n"
    "  16 OK button 4 12 8 1 flags=selectable|default|exit text=\"OK\"\n"
    "  17 CANCEL button 20 12 8 1 flags=selectable|exit state=disabled text=\"Cancel\"\n"
    "tree 1 NOCAP\n"
    "0 - box 0 0 20 6\n"
    "  1 CAPTION string 1 0 10 1 flags=hidden text=\"Hidden\"\n"
    "  2 GO button 2 3 8 1 flags=selectable|exit text=\"Go\"\n";

// A fixed cell of 8 by 16 pixels keeps the results independent of the display. Fields not set here
// stay zero.
DLGBUILDENV env() {
    DLGBUILDENV e = {};
    e.char_w = 8;
    e.char_h = 16;
    e.up_text = "Up";
    e.down_text = "Down";
    e.alert_caption = "LM Alert";
    return e;
}

// The class is part of the search because one object can give two items: a formatted field has a
// static label and an edit control. Returns null if there is no such item, which tests also use to
// prove that a control is absent.
const DLGITEM *item_of(const DLGTPL &t, int16_t object, uint8_t cls) {
    for (int i = 0; i < t.count; i++)
        if (t.items[i].object == object && t.items[i].cls == cls)
            return &t.items[i];
    return nullptr;
}

} // namespace

class DlgTemplate : public DlgTest {
  protected:
    void SetUp() override {
        DlgTest::SetUp();
        compile(std::string(kMenus) + kTree);
        ASSERT_EQ(dlg_resources_open("D:\\T.MSG"), 1);
    }
    // Leaves the tree in dlg_tree, where tests can inspect or alter it. The load may return 0
    // (cached) or 1 (read from the file), and only a negative result is a failure. The result
    // points at tpl_, so the next build overwrites it.
    DLGTPL *build(int16_t tree) {
        EXPECT_GE(dlg_tree_load(0, tree, &dlg_tree), 0);
        DLGBUILDENV e = env();
        EXPECT_GE(dlg_template_build(dlg_tree, dlg_tree_count(), dlg_far, &e, &tpl_), 0);
        return &tpl_;
    }
    DLGTPL tpl_;
};

TEST_F(DlgTemplate, ControlsOfTheTree) {
    const DLGTPL &t = *build(0);
    EXPECT_STREQ(t.caption, "Spacing");
    EXPECT_TRUE(t.has_font);
    // Compared as a whole, so an extra style bit fails the test as much as a missing one.
    EXPECT_EQ(t.style, DLGS_POPUP | DLGS_VISIBLE | DLGS_CLIPSIBLINGS | DLGS_CAPTION | DLGS_SYSMENU |
                           DLGS_DS_MODALFRAME | DLGS_DS_SETFONT);
    // Each row names an object and the class of the item expected for it. style_bits is a minimum
    // and further bits may be set, while kind must match exactly. A null text leaves the text
    // unchecked.
    struct {
        int16_t object;
        uint8_t cls;
        uint32_t style_bits; // bits the control must have
        uint32_t kind;       // low four style bits
        const char *text;
    } cases[] = {
        {1, DLGCLS_STATIC, DLGS_CHILD | DLGS_VISIBLE, DLGS_SS_LEFT, "  "},         // the caption object
        {3, DLGCLS_BUTTON, DLGS_TABSTOP, DLGS_BS_PUSHBUTTON, "Apply"},             // only child: push button
        {5, DLGCLS_BUTTON, DLGS_GROUP | DLGS_TABSTOP, DLGS_BS_RADIOBUTTON, "&A"},  // first radio of its box
        {6, DLGCLS_BUTTON, 0, DLGS_BS_RADIOBUTTON, "B && C"},                      // '&' shown as itself
        {7, DLGCLS_EDIT, DLGS_ES_AUTOHSCROLL | DLGS_BORDER | DLGS_TABSTOP, 0, ""}, // numeric field
        {11, DLGCLS_EDIT, DLGS_ES_OEMCONVERT, 0, ""},                              // file-name field
        {12, DLGCLS_COMBOBOX, DLGS_TABSTOP | DLGS_GROUP, DLGS_CBS_DROPDOWNLIST, nullptr}, // popup list
        {13, DLGCLS_STATIC, 0, DLGS_SS_RIGHT, "Width:"},                                  // a label
        {16, DLGCLS_BUTTON, DLGS_TABSTOP | DLGS_GROUP, DLGS_BS_DEFPUSHBUTTON, "OK"},
        {17, DLGCLS_BUTTON, DLGS_DISABLED, DLGS_BS_PUSHBUTTON, "Cancel"},
    };
    for (const auto &c : cases) {
        const DLGITEM *it = item_of(t, c.object, c.cls);
        ASSERT_NE(it, nullptr) << "object " << c.object;
        EXPECT_EQ(it->id, DLG_ID_BASE + c.object);
        // Masking with the wanted bits ignores the others: for object 6, which asks for none, this
        // check cannot fail and only the kind and text count.
        EXPECT_EQ(it->style & c.style_bits, c.style_bits) << "object " << c.object;
        EXPECT_EQ(it->style & 0xF, c.kind) << "object " << c.object;
        if (c.text) {
            EXPECT_STREQ(it->text, c.text) << "object " << c.object;
        }
    }
    // Labels of formatted fields, no controls for the hidden object, the
    // help button and the spin buttons; the field with spin buttons.
    const DLGITEM *label = item_of(t, 7, DLGCLS_STATIC);
    ASSERT_NE(label, nullptr);
    // Labels have an id range of their own, so the label of object 7 does not clash with its edit
    // control at DLG_ID_BASE + 7.
    EXPECT_EQ(label->id, DLG_ID_LABEL + 7);
    // Only the words before the field remain: the blanks and the "___.__" part of the template are
    // gone.
    EXPECT_STREQ(label->text, "Above:");
    EXPECT_EQ(label->style & 0xF, DLGS_SS_RIGHT);
    for (int16_t none : {8, 9, 10, 14, 15})
        EXPECT_EQ(item_of(t, none, DLGCLS_BUTTON), nullptr) << none;
    EXPECT_EQ(dlg_tree[7].ob_type, 0x011D);
    EXPECT_EQ(dlg_tree[12].ob_flags & OBF_TOUCHEXIT, 0) << "a popup's combo box exits on its own";
    EXPECT_EQ(t.ok_object, 16);
    // Cancel is disabled in this tree and is still recorded as the object that answers IDCANCEL.
    EXPECT_EQ(t.cancel_object, 17);
    EXPECT_GE(t.cy, 56);
    EXPECT_GE(t.y, 16);
}

// A tree of the caller's own whose links loop (the last child of the root
// leads back to the first, a button's head points back to the root): the
// walk goes to every object once and ends.
TEST_F(DlgTemplate, LoopingLinksGiveEachObjectOnce) {
    // Built and copied before the links are changed, to give the item count of the sound tree.
    const DLGTPL sound = *build(0);
    dlg_tree[17].ob_next = 1;
    // Object 3 is a button without children; now its first and last child are both the root, so a
    // walk that trusted the links would start over from the top.
    dlg_tree[3].ob_head = dlg_tree[3].ob_tail = 0;
    DLGBUILDENV e = env();
    DLGTPL damaged;
    ASSERT_GE(dlg_template_build(dlg_tree, dlg_tree_count(), dlg_far, &e, &damaged), 0);
    // Broken links may cost items but must not add any.
    EXPECT_LE(damaged.count, sound.count);
    for (int i = 0; i < damaged.count; i++)
        for (int k = i + 1; k < damaged.count; k++)
            EXPECT_FALSE(damaged.items[i].object == damaged.items[k].object &&
                         damaged.items[i].cls == damaged.items[k].cls)
                << "object " << damaged.items[i].object << " twice";
}

TEST_F(DlgTemplate, HiddenCaptionAndNoDefaultButton) {
    const DLGTPL &t = *build(1);
    EXPECT_STREQ(t.caption, "");
    EXPECT_FALSE(t.has_font);
    EXPECT_EQ(t.style & DLGS_DS_SETFONT, 0u);
    EXPECT_EQ(t.ok_object, -1) << "IDOK does nothing without a default exit button";
    EXPECT_EQ(t.cancel_object, -1) << "a single exit button answers no IDCANCEL";
    EXPECT_EQ(item_of(t, 1, DLGCLS_STATIC), nullptr);
    uint8_t bytes[DLG_TEMPLATE_BYTES];
    // Returns the number of bytes written, or 0 on failure.
    uint32_t n = dlg_template_write(&t, bytes, sizeof bytes);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(rd32(bytes), t.style);
    EXPECT_EQ(bytes[4], t.count);
    // Four style bytes, the count and four words of position and size fill bytes 0 to 12, so the
    // menu name starts at 13.
    EXPECT_EQ(bytes[13], 0) << "no menu";
    EXPECT_EQ(bytes[14], 0) << "no class";
    EXPECT_EQ(bytes[15], 0) << "an empty caption, and no font after it";
    // The empty caption takes the single byte 15, which puts the first item at 16.
    EXPECT_EQ(rd16(bytes + 16), t.items[0].x);
    // The item's four coordinate words take bytes 16 to 23 and its id follows. The hidden caption
    // gave no item, so the first one is the Go button, object 2.
    EXPECT_EQ(rd16(bytes + 24), DLG_ID_BASE + 2);
    // The id ends at 25 and the item's style fills 26 to 29; then come the class byte and the
    // text.
    EXPECT_EQ(bytes[30], DLGCLS_BUTTON);
    EXPECT_STREQ(reinterpret_cast<char *>(bytes + 31), "Go");
    // Twenty bytes hold the 16-byte header but not the first item, and the result is 0 instead of
    // a shortened length.
    EXPECT_EQ(dlg_template_write(&t, bytes, 20), 0u) << "a template that does not fit is not written";
}

TEST_F(DlgTemplate, CaptionFontInTheBytes) {
    const DLGTPL &t = *build(0);
    uint8_t bytes[DLG_TEMPLATE_BYTES];
    uint32_t n = dlg_template_write(&t, bytes, sizeof bytes);
    ASSERT_GT(n, 0u);
    EXPECT_STREQ(reinterpret_cast<char *>(bytes + 15), "Spacing");
    // "Spacing" and its terminator take the eight bytes from 15 to 22, so the point size is the
    // word at 23 and the face name starts at 25.
    EXPECT_EQ(rd16(bytes + 23), 8);
    EXPECT_STREQ(reinterpret_cast<char *>(bytes + 25), "Helv");
}

// A plain '&' is doubled because Windows would otherwise underline the next character; '|' marks
// that character in the trees and becomes the single '&'. The bytes 1 and 2 are replaced by the
// two words passed in.
TEST(DlgText, CharacterRules) {
    struct {
        const char *in, *out;
    } cases[] = {
        {"A & B", "A && B"}, {"|Open", "&Open"}, {"\x01/\x02", "Up/Down"}, {"\xC4\xC5", "---"}, {"", ""},
    };
    for (const auto &c : cases) {
        char out[64];
        dlg_text_to_win(c.in, out, sizeof out, "Up", "Down");
        EXPECT_STREQ(out, c.out) << c.in;
    }
    char small[4];
    // Doubling would need eight characters; a buffer of four holds three and the terminator. Null
    // replacement words are acceptable for a text without the bytes 1 and 2.
    EXPECT_EQ(dlg_text_to_win("&&&&", small, sizeof small, nullptr, nullptr), 3)
        << "the buffer bounds the text";
    // Each pair is checked in both directions, so a character that is converted and read back
    // stays the same.
    const uint8_t pairs[][2] = {{3, 172}, {158, 164}, {172, 127}, {175, 187}, {195, 183}, {198, 176}};
    for (const auto &p : pairs) {
        EXPECT_EQ(dlg_char_to_win(p[0]), p[1]);
        EXPECT_EQ(dlg_char_from_win(p[1]), p[0]);
    }
    EXPECT_EQ(dlg_char_to_win('A'), 'A');
}

// Parsing turns typed text into the fixed-width form kept in the object, with the template's
// separators left out; merging goes the other way. For "___.__", "12,5" fills three integer places
// from the right and two decimals from the left: "012" and "50" give "01250". An integer part that
// is too long becomes all nines with zero decimals. In a file name the part before the dot is
// padded with blanks to eight characters.
TEST(DlgText, FormattedTextsAgainstTheirTemplates) {
    struct {
        const char *tmplt, *valid, *typed, *text;
        int sign;
    } parse[] = {
        {"___.__", "99999", "12,5", "01250", -1},   // the list character as decimal separator
        {"___.__", "99999", "1.5", "00150", -1},    // the template's own
        {"___.__", "99999", "123456", "99900", -1}, // too many integer digits
        {"___.__", "99999", "-3", "00300", 1},
        {"___.__", "99999", "+3;4", "3~400", 0}, // other characters are kept as '~'
        {"____", "9999", "42", "0042", -1},
        {"________.___", "FFFFFFFFFFF", "A.TXT", "A       TXT", -1},
        {"________.___", "FFFFFFFFFFF", "README", "README  ", -1},
        {"Name: ____", "XXXX", "abcdef", "abcd", -1}, // te_txtlen characters
    };
    for (const auto &c : parse) {
        char text[16];
        // Starts at -1, the value expected when no sign was typed; '+' gives 0 and '-' gives 1.
        int sign = -1;
        // The size passed is the expected length plus the terminator, and it is this limit that
        // cuts "abcdef" to "abcd".
        dlg_ftext_parse(c.tmplt, c.valid, c.typed, '.', ',', text, static_cast<int>(strlen(c.text)) + 1,
                        &sign);
        EXPECT_STREQ(text, c.text) << c.typed;
        EXPECT_EQ(sign, c.sign) << c.typed;
    }
    // Numbers lose their padding: "01250" is split into "012" and "50" and shown as 12,5 with the
    // decimal character given, while all zeros give a plain "0" without a separator. A character
    // that is not a digit shows as '#', so "0a250" becomes "#2.5". In other fields the template's
    // fixed words are kept, as in "Name: ab", and unused places are not shown.
    struct {
        const char *tmplt, *valid, *text;
        int negative;
        char decimal;
        const char *shown;
    } merge[] = {
        {"___.__", "99999", "01250", 0, ',', "12,5"},
        {"___.__", "99999", "01250", 1, '.', "-12.5"},
        {"___.__", "99999", "00000", 0, '.', "0"},
        {"___.__", "99999", "0a250", 0, '.', "#2.5"},
        {"________.___", "FFFFFFFFFFF", "A       TXT", 0, '.', "A.TXT"},
        {"Name: ____", "XXXX", "ab", 0, '.', "Name: ab"},
    };
    for (const auto &c : merge) {
        char out[32];
        dlg_ftext_merge(c.tmplt, c.text, c.valid, c.negative, c.decimal, ';', out, sizeof out);
        EXPECT_STREQ(out, c.shown) << c.text;
    }
}

// The context depends on both numbers: tree 9 gives a different one for each n from 0 to 3.
TEST(DlgHelp, ContextsOfTheTrees) {
    struct {
        int16_t tree, n, context;
    } cases[] = {{9, 0, 2098},  {9, 1, 2290}, {9, 2, 2295},  {9, 3, 102}, {36, 0, 2324},
                 {27, 0, 2312}, {1, 0, 102},  {15, 1, 2273}, {5, 1, 2301}};
    for (const auto &c : cases)
        EXPECT_EQ(dlg_help_context(c.tree, c.n), c.context) << c.tree << "/" << c.n;
}
