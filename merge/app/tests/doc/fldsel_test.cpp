// Field Selection over the sample recipe: the tree of the document, heading
// levels and subtotal blocks built and removed, fields added, cut and
// pasted, the empty-block check of OK, and Cancel putting back every entry
// and document-block record byte for byte, also when its file is damaged.
#include "db_fixture.h"

#include "tlxapp/tlxdoc.h"

#include <unistd.h>

#include <cstring>

namespace {

using dbtest::choose;
using dbtest::list_text;
using dbtest::on;

// The parts of a field entry that show which block it belongs to. The defaulted comparison lets
// whole lists be checked with one EXPECT_EQ.
struct Mark {
    std::string name;
    uint16_t flags;
    uint16_t function;
    bool operator==(const Mark &) const = default;
};

// Prints flags in hexadecimal, which makes a failed comparison readable. std::hex stays in force
// on a stream, so std::dec is needed before the function number. Flags 16 and function 5 for a
// name x give {x, 0x10, 5}.
std::ostream &operator<<(std::ostream &o, const Mark &m) {
    return o << "{" << m.name << ", 0x" << std::hex << m.flags << ", " << std::dec << m.function << "}";
}

// Opens the sample recipe and drives Field Selection through scripted steps. Helpers such as
// pick(), add() and press() act on the dialog like a user. marks(), entries() and blocks() read
// the model behind it, and can do so while the dialog is still open because its edits reach the
// recipe at once.
class FieldSel : public apptest::App {
  protected:
    void SetUp() override {
        App::SetUp();
        dbtest::steps().clear();
        SetWindowsHook(WH_MSGFILTER, dbtest::step_hook);
        std::string recipe = make_sample();
        ASSERT_NE(start(), nullptr);
        win_answer_file(recipe.c_str());
        SendMessage(main, WM_COMMAND, CMD_OPEN, 0);
        ASSERT_EQ(win_message_box_count(), 0) << last_box().text;
        RecipeSelectView(0);
    }
    void TearDown() override {
        UnhookWindowsHook(WH_MSGFILTER, dbtest::step_hook);
        dbtest::steps().clear();
        App::TearDown();
    }
    // The number is 9000 plus the index of the lambda just added, so lines must be joined to the
    // script in the order in which they should run. A lambda's captured locals have to outlive the
    // run.
    std::string step(std::function<void(HWND)> f) {
        dbtest::steps().push_back(std::move(f));
        return "command " + std::to_string(9000 + dbtest::steps().size() - 1) + "\n";
    }
    // The script is queued first, since the dialog runs inside SendMessage and the call returns
    // only when it has closed.
    void run(const std::string &script) {
        win_input_script_text(script.c_str());
        SendMessage(main, WM_COMMAND, CMD_FIELD_SELECTION, 0);
    }
    static std::vector<Mark> marks() {
        std::vector<Mark> out;
        for (int16_t i = 0; i < RecipeFieldCount(); i++) {
            FLDENTRY e;
            FldReadEntry(i, &e);
            out.push_back({e.name, e.flags, e.function});
        }
        return out;
    }
    // Every entry's bytes as the store keeps them.
    static std::vector<std::string> entries() {
        std::vector<std::string> out;
        for (int16_t i = 0; i < RecipeFieldCount(); i++) {
            // The length is passed explicitly, so zero bytes inside an entry are copied too and do
            // not end the string early.
            PACKEDSTR e = RecipeFieldEntry(-1, i);
            out.emplace_back((const char *)e, RecipeBlockSize(e, RCP_FIELD_PREFIX));
        }
        return out;
    }
    static std::string blocks() {
        // The array holds one element more than block_count: headings use the elements from 1
        // upwards, and element 0 comes in addition. With two heading levels three elements are
        // compared.
        VIEWREC *v = ModelView(0);
        return std::string((const char *)v->blocks, sizeof(DOCBLOCK) * (v->block_count + 1u));
    }
    // Tree rows are identified by their item data, which holds the level in the low word and the
    // kind of node in the high word. Comparing it does not depend on how a row is drawn.
    static std::vector<DWORD> nodes(HWND d) {
        std::vector<DWORD> out;
        int n = (int)SendDlgItemMessage(d, FS_TREE, LB_GETCOUNT, 0, 0);
        for (int i = 0; i < n; i++)
            out.push_back((DWORD)SendDlgItemMessage(d, FS_TREE, LB_GETITEMDATA, (WPARAM)i, 0));
        return out;
    }
    static std::vector<std::string> selected(HWND d) {
        std::vector<std::string> out;
        int n = (int)SendDlgItemMessage(d, FS_SELECTED, LB_GETCOUNT, 0, 0);
        for (int i = 0; i < n; i++)
            out.push_back(list_text(d, FS_SELECTED, i));
        return out;
    }
    static std::string text(HWND d, int id) {
        char t[128] = {0};
        GetDlgItemText(d, id, t, sizeof t);
        return t;
    }
    static void press(HWND d, int id) { SendMessage(d, WM_COMMAND, (WPARAM)id, 0); }
    // Adds Available field `field` to the selected block after its selected entry.
    static void add(HWND d, int field) {
        // LB_SETSEL does not notify the parent, so LBN_SELCHANGE follows by hand. The dialog then
        // updates its buttons, and the assertion checks that Add can be pressed before it is.
        SendDlgItemMessage(d, FS_AVAILABLE, LB_SETSEL, TRUE, (LPARAM)field);
        SendMessage(d, WM_COMMAND, FS_AVAILABLE, MAKELPARAM(0, LBN_SELCHANGE));
        ASSERT_TRUE(on(d, FS_ADD_FIELDS));
        press(d, FS_ADD_FIELDS);
    }
    // Finds a row by level and kind, or returns -1. The body counts as one level below the deepest
    // heading, so it is level 1 in the plain sample and level 2 once a heading exists.
    static int node_index(HWND d, int16_t level, int16_t kind) {
        std::vector<DWORD> n = nodes(d);
        for (size_t i = 0; i < n.size(); i++)
            if (n[i] == (DWORD)MAKELONG(level, kind))
                return (int)i;
        return -1;
    }
    static void pick(HWND d, int16_t level, int16_t kind) {
        // The row is looked up anew for each pick, because inserting or removing levels and
        // subtotals moves the rows.
        int at = node_index(d, level, kind);
        ASSERT_GE(at, 0);
        choose(d, FS_TREE, at);
    }
};

const std::vector<Mark> kSampleMarks = {{"t0.NAME", 0, 0}, {"t1.TITLE", 0, 0}};

TEST_F(FieldSel, TheSampleShowsControlAndBodyAndItsMergedPlaceholderGoesAgainAtOk) {
    ASSERT_EQ(marks(), kSampleMarks);
    std::vector<DWORD> tree;
    std::vector<std::string> body, available;
    std::string caption;
    bool ok = false, cut = false, insert_below = false;
    std::string shot = dir + "/fldsel.png";
    // Collects the dialog's state in locals while it is open. The script then takes the picture
    // and presses OK without any edit, so the marks afterwards must equal those at the start.
    run(step([&](HWND d) {
            tree = nodes(d);
            body = selected(d);
            caption = text(d, FS_CAPTION);
            for (int i = 0; i < 3; i++)
                available.push_back(list_text(d, FS_AVAILABLE, i));
            ok = on(d, IDOK);
            cut = on(d, FS_CUT);
            insert_below = on(d, FS_INSERT_BELOW);
            // The merged placeholder stands at the top while the dialog is open.
            EXPECT_EQ(marks().front(), (Mark{"<none>", PH_MERGED, 6}));
        }) +
        "shot " + shot + "\ncommand 1\n");
    EXPECT_EQ(tree, (std::vector<DWORD>{MAKELONG(0, NODE_HEADING), MAKELONG(1, NODE_BODY)}));
    EXPECT_EQ(body, (std::vector<std::string>{"t0.NAME", "t1.TITLE"}));
    EXPECT_EQ(caption, "Document Body Fields");
    EXPECT_EQ(available, (std::vector<std::string>{"t0.ID", "t0.NAME", "t0.CITY"}));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(cut);
    EXPECT_FALSE(insert_below); // the body is no heading node
    EXPECT_EQ(marks(), kSampleMarks);
    EXPECT_EQ(win_message_box_count(), 0) << last_box().text;
    EXPECT_EQ(golden::compare(shot, std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/fldsel.png"), "");
}

TEST_F(FieldSel, HeadingsAndSubtotalsGetTheirMarksAndAnEmptyBlockStopsOk) {
    int boxes = 0;
    std::vector<DWORD> tree;
    std::string heading_caption, subtotal_caption;
    std::string script = step([&](HWND d) {
        pick(d, 1, NODE_BODY);
        press(d, FS_INSERT_ABOVE); // heading level 1, empty
        heading_caption = text(d, FS_CAPTION);
        EXPECT_EQ(selected(d), std::vector<std::string>{"<none>"});
        EXPECT_FALSE(on(d, FS_CUT));
        EXPECT_FALSE(on(d, FS_CONTROL));
        // Remembers the number of boxes before the refused OK, so the next step can tell that
        // exactly one was added. The answer is queued here because the box appears during the
        // command that follows.
        boxes = win_message_box_count();
        win_answer_message_box(IDOK);
    });
    script += "command 1\n"; // refused: level 1 has no field
    script += step([&](HWND d) {
        EXPECT_EQ(win_message_box_count(), boxes + 1);
        EXPECT_STREQ(last_box().text, "The document structure contains one or more empty blocks");
        // Available rows 0 to 3 are t0.ID, t0.NAME, t0.CITY and t0.BALANCE, and the calls to add()
        // below use these positions.
        add(d, 3); // t0.BALANCE into h1, replacing its placeholder
        EXPECT_EQ(selected(d), std::vector<std::string>{"t0.BALANCE"});
        EXPECT_TRUE(on(d, FS_CONTROL));
        EXPECT_EQ(text(d, FS_CONTROL), "Control &Off");
        // Switches control off for the selected heading field. The button's text changes to the
        // opposite action, and the entry later carries BF_CONTROL_OFF in the expected marks.
        press(d, FS_CONTROL);
        EXPECT_EQ(text(d, FS_CONTROL), "Control &On");
        // Two deeper levels, each below the one before.
        press(d, FS_INSERT_BELOW);
        add(d, 0);
        press(d, FS_INSERT_BELOW);
        add(d, 2);
        // Subtotal blocks for levels 1 and 3 and the totals.
        pick(d, 1, NODE_HEADING);
        press(d, FS_ADD_SUBTOTAL);
        subtotal_caption = text(d, FS_CAPTION);
        // The stored function number is the combo box row plus one: row 0 gives 1 here, and the
        // later rows 4 and 3 give 5 and 4.
        SendDlgItemMessage(d, FS_FUNCTION, CB_SETCURSEL, 0, 0); // Sum
        add(d, 3);
        pick(d, 3, NODE_HEADING);
        press(d, FS_ADD_SUBTOTAL);
        SendDlgItemMessage(d, FS_FUNCTION, CB_SETCURSEL, 4, 0); // Count
        add(d, 0);
        pick(d, 0, NODE_HEADING);
        press(d, FS_ADD_SUBTOTAL);
        SendDlgItemMessage(d, FS_FUNCTION, CB_SETCURSEL, 3, 0); // Maximum
        add(d, 3);
        EXPECT_FALSE(on(d, FS_INSERT_ABOVE)); // not for a subtotal node
        tree = nodes(d);
    });
    run(script + "command 1\n");
    EXPECT_EQ(heading_caption, "Fields for Heading Block: h1");
    EXPECT_EQ(subtotal_caption, "Fields for Subtotal Block: s1");
    // Subtotal nodes deepest first, named by their heading level; the totals last.
    EXPECT_EQ(tree, (std::vector<DWORD>{MAKELONG(0, 1), MAKELONG(1, 1), MAKELONG(2, 1), MAKELONG(3, 1),
                                        MAKELONG(4, 0), MAKELONG(3, 2), MAKELONG(1, 2), MAKELONG(0, 2)}));
    // A level's subtotal stands directly before its heading, and the totals lead the list. Level 2
    // got no subtotal, so t0.ID follows the h1 entry at once. The merged placeholder seen while
    // the dialog was open is gone after OK.
    std::vector<Mark> want = {
        {"t0.BALANCE", PH_TOTALS, 4},                   // totals, Maximum
        {"t0.BALANCE", PH_SUBTOTAL, 1},                 // s1, Sum
        {"t0.BALANCE", PH_HEADING | BF_CONTROL_OFF, 0}, // h1, control off
        {"t0.ID", PH_HEADING, 0},                       // h2
        {"t0.ID", PH_SUBTOTAL, 5},                      // s3, Count
        {"t0.CITY", PH_HEADING, 0},                     // h3
        {"t0.NAME", 0, 0},
        {"t1.TITLE", 0, 0},
    };
    EXPECT_EQ(marks(), want);
    // Three heading levels were built. The three subtotal and totals blocks do not add to this
    // count.
    EXPECT_EQ(ModelView(0)->block_count, 3);
}

TEST_F(FieldSel, CutPasteAndRemoveKeepEveryBlockMarked) {
    std::vector<Mark> after_cut, after_paste;
    std::vector<std::string> shown;
    std::string script = step([&](HWND d) {
        pick(d, 1, NODE_BODY);
        press(d, FS_INSERT_ABOVE);
        add(d, 0);
        add(d, 2); // h1: t0.ID, t0.CITY
        choose(d, FS_SELECTED, 0);
        press(d, FS_CUT); // the first passes its start mark on
        after_cut = marks();
        // t0.CITY is now the sole field of h1. Selecting it makes Paste Below put t0.ID second,
        // which reverses the original order.
        choose(d, FS_SELECTED, 0);
        press(d, FS_PASTE_BELOW); // back in, after t0.CITY
        after_paste = marks();
        shown = selected(d);
        press(d, FS_CUT);
        press(d, FS_CUT); // the only field left: its placeholder stays
        EXPECT_EQ(selected(d), std::vector<std::string>{"<none>"});
        // With h1 removed, the body moves back from level 2 to level 1, and the tree again shows
        // just the control node and the body.
        press(d, FS_REMOVE_LEVEL); // the level goes with its block
        EXPECT_EQ(nodes(d), (std::vector<DWORD>{MAKELONG(0, 1), MAKELONG(1, 0)}));
    });
    run(script + "command 1\n");
    EXPECT_EQ(
        after_cut,
        (std::vector<Mark>{
            {"<none>", PH_MERGED, 6}, {"t0.CITY", PH_HEADING, 0}, {"t0.NAME", 0, 0}, {"t1.TITLE", 0, 0}}));
    // A block of several entries marks its first and last separately. In after_cut t0.CITY was
    // alone and carried PH_HEADING. Once t0.ID is back it holds the first mark and t0.ID the last.
    EXPECT_EQ(after_paste, (std::vector<Mark>{{"<none>", PH_MERGED, 6},
                                              {"t0.CITY", BF_HEAD_FIRST | BF_HEAD, 0},
                                              {"t0.ID", BF_HEAD_LAST | BF_HEAD, 0},
                                              {"t0.NAME", 0, 0},
                                              {"t1.TITLE", 0, 0}}));
    EXPECT_EQ(shown, (std::vector<std::string>{"t0.CITY", "t0.ID"}));
    EXPECT_EQ(marks(), kSampleMarks);
    EXPECT_EQ(ModelView(0)->block_count, 0);
}

TEST_F(FieldSel, OutsideTableGoesFromTheOutermostLevelInwards) {
    // Set before the dialog opens, because the method decides whether it shows the Outside box or
    // the Counter button.
    ModelView(0)->method = METHOD_TABLE;
    std::vector<bool> seen;
    // Notes whether Outside can be changed for the selected heading. The four calls below build up
    // the list that is compared at the end: h2, h1, h2, h1.
    auto outside_on = [&](HWND d) { seen.push_back(IsWindowEnabled(GetDlgItem(d, FS_OUTSIDE)) != 0); };
    run(step([&](HWND d) {
            EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, FS_OUTSIDE)));
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, FS_COUNTER)));
            pick(d, 1, NODE_BODY);
            press(d, FS_INSERT_ABOVE);
            add(d, 0);
            press(d, FS_INSERT_BELOW);
            add(d, 2);
            // Typed for h2 and stored when another node is picked. h1 shows its own empty value in
            // between, and the 7 returns when h2 is picked again.
            SetDlgItemText(d, FS_RECORDS, "7");
            outside_on(d); // h2 while h1 is inside
            pick(d, 1, NODE_HEADING);
            outside_on(d); // h1
            CheckDlgButton(d, FS_OUTSIDE, 1);
            // CheckDlgButton changes the box without sending a command, so press() has to report
            // the click to the dialog.
            press(d, FS_OUTSIDE);
            EXPECT_EQ(text(d, FS_RECORDS), "");
            pick(d, 2, NODE_HEADING);
            outside_on(d); // h2 once h1 is outside
            EXPECT_EQ(text(d, FS_RECORDS), "7");
            CheckDlgButton(d, FS_OUTSIDE, 1);
            press(d, FS_OUTSIDE);
            pick(d, 1, NODE_HEADING);
            outside_on(d); // h1 while h2 is outside
        }) +
        "command 1\n");
    // h2 is locked while h1 is inside, and h1 is locked while h2 is outside. Outside levels
    // therefore form an unbroken run starting at level 1.
    EXPECT_EQ(seen, (std::vector<bool>{false, true, true, false}));
    ASSERT_EQ(ModelView(0)->block_count, 2);
    EXPECT_EQ(ModelView(0)->blocks[1].outside, 'O');
    EXPECT_EQ(ModelView(0)->blocks[2].outside, 'O');
    uint16_t records = ModelView(0)->blocks[2].repeat1;
    EXPECT_EQ(records, 7);
}

TEST_F(FieldSel, CancelAfterManyEditsPutsBackEntriesAndBlocksByteForByte) {
    // A recipe with a heading level whose settings Cancel must keep.
    std::string setup = step([&](HWND d) {
        pick(d, 1, NODE_BODY);
        press(d, FS_INSERT_ABOVE);
        add(d, 2);
        SetDlgItemText(d, FS_RECORDS, "12");
        pick(d, 2, NODE_BODY); // stores the Records value
    });
    setup += step([&](HWND d) {
        pick(d, 1, NODE_HEADING);
        ASSERT_TRUE(on(d, FS_COUNTER));
    });
    // Command 105 opens the counter's own dialog, so this lambda receives that window and not
    // Field Selection. The command 1 after it closes the counter with OK, and the next step runs
    // in Field Selection again.
    setup += "command 105\n" + step([&](HWND c) {
                 SetDlgItemText(c, CT_INTERVAL, "3");
                 SetDlgItemText(c, CT_BEFORE, "Group ");
             }) +
             "command 1\n";
    setup += step([&](HWND d) { EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, FS_COUNTER_MARK))); });
    run(setup + "command 1\n");
    ASSERT_EQ(ModelView(0)->block_count, 1);
    EXPECT_EQ(ModelView(0)->blocks[1].repeat1, 12);
    EXPECT_EQ(ModelView(0)->blocks[1].repeat2, 3);
    EXPECT_STREQ(ModelView(0)->blocks[1].text, "Group ");
    // Gives the first entry content that marks() would not show. Comparing the bytes from
    // entries() then also proves that Cancel restores such items.
    RecipeSetFieldItem(-1, 0, 4, "Customer tag");
    // Both snapshots are taken with the dialog closed, so they hold neither the merged placeholder
    // nor any pending edit.
    std::vector<std::string> before = entries();
    std::string before_blocks = blocks();
    int changes = 0;
    std::string edits = step([&](HWND d) {
        pick(d, 1, NODE_HEADING);
        SetDlgItemText(d, FS_RECORDS, "99");
        press(d, FS_INSERT_ABOVE);
        add(d, 0);
        add(d, 1);
        press(d, FS_ADD_SUBTOTAL);
        add(d, 3);
        // The inserted level made the old heading level 2 and the body level 3. Cutting one body
        // field and pasting it twice also leaves a duplicate for Cancel to undo.
        pick(d, 3, NODE_BODY);
        choose(d, FS_SELECTED, 0);
        press(d, FS_CUT);
        press(d, FS_PASTE_ABOVE);
        press(d, FS_PASTE_ABOVE);
        pick(d, 2, NODE_HEADING);
        // Removes the original heading along with its Records value and counter, so Cancel has to
        // bring back a deleted block and not merely changed ones.
        press(d, FS_REMOVE_LEVEL);
        pick(d, 0, NODE_HEADING);
        press(d, FS_ADD_SUBTOTAL);
        add(d, 3);
        changes = (int)(entries() != before) + (int)(blocks() != before_blocks);
    });
    run(edits + "command 2\n");
    // One for the entries and one for the blocks. If the edits had changed nothing, the two
    // equalities below would prove nothing.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(blocks(), before_blocks);
    EXPECT_EQ(win_message_box_count(), 0) << last_box().text;
}

TEST_F(FieldSel, CancelWithADamagedFileKeepsTheEditedListAndSaysSo) {
    int boxes = 0;
    std::string box, temp;
    std::string script = step([&](HWND d) {
        add(d, 0); // t0.ID after the selected t0.NAME
        // The name is copied while the dialog is open, because FldSelTempFile() returns an empty
        // text once it has closed.
        temp = FldSelTempFile();
        char path[512];
        ASSERT_EQ(dos_to_linux(temp.c_str(), 1, path, sizeof path), 0);
        // Leaves five bytes of the file, so that Cancel cannot read the saved list back. The DOS
        // name had to be turned into a host path first for truncate().
        ASSERT_EQ(truncate(path, 5), 0);
        boxes = win_message_box_count();
        win_answer_message_box(IDOK);
    });
    // Runs after the failed Cancel. The message text is read only if a new box appeared, and the
    // command 1 that follows closes the dialog with OK, keeping the added t0.ID.
    script += "command 2\n" + step([&](HWND d) {
                  EXPECT_TRUE(IsWindow(d)); // still open
                  if (win_message_box_count() > boxes)
                      box = last_box().text;
              });
    run(script + "command 1\n");
    EXPECT_EQ(box, "Cannot create/write to temporary file.  The disk may be full.");
    EXPECT_EQ(marks(), (std::vector<Mark>{{"t0.NAME", 0, 0}, {"t0.ID", 0, 0}, {"t1.TITLE", 0, 0}}));
    char path[512];
    EXPECT_NE(dos_to_linux(temp.c_str(), 1, path, sizeof path), 0); // the file is gone
    EXPECT_STREQ(FldSelTempFile(), "");
}

} // namespace

namespace {

// Field and flag of every reported switch, in order. It is a global because the hook is a plain
// function, which cannot capture a test's locals.
std::vector<std::pair<int16_t, int16_t>> g_switched;
void record_switch(int16_t field, int16_t flag) {
    g_switched.push_back({field, flag});
}

std::vector<std::string> combo_texts(HWND p) {
    std::vector<std::string> out;
    int n = (int)SendDlgItemMessage(p, FP_BLOCKS, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; i++) {
        char t[64] = {0};
        SendDlgItemMessage(p, FP_BLOCKS, CB_GETLBTEXT, (WPARAM)i, (LPARAM)t);
        out.push_back(t);
    }
    return out;
}

// Tests the palette opened directly over the main window, without Field Selection. Entries are put
// into the recipe with insert(). The application's hooks are saved before a test and put back
// after it, with the palette closed first so that it does not outlive the hooks it was used with.
class FieldPalette : public FieldSel {
  protected:
    UIHOOKS saved{};
    void SetUp() override {
        FieldSel::SetUp();
        saved = *UiHooks();
        g_switched.clear();
    }
    void TearDown() override {
        FldClosePalette();
        UiSetHooks(&saved);
        FieldSel::TearDown();
    }
    static void insert(int16_t at, const char *name, uint16_t flags, uint16_t function) {
        // Starts zeroed, so the members not given here have a defined value. The name is cut to
        // the size of its field if it is too long.
        FLDENTRY e{};
        snprintf(e.name, sizeof e.name, "%s", name);
        e.flags = flags;
        e.function = function;
        ASSERT_EQ(FldInsertEntry(at, &e), RCP_OK);
    }
    static std::string current() {
        char name[FLD_NAME_SIZE];
        FldPaletteCurrentName(name);
        return name;
    }
};

TEST_F(FieldPalette, ABodyOnlyViewOffersTheBodyAlone) {
    HWND p = FldShowPalette(main);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(combo_texts(p), std::vector<std::string>{"Document Body"});
    EXPECT_EQ(FldPaletteCurrent(), 0);
    EXPECT_EQ(current(), "t0.NAME");
    // The status bar's control 103 is enabled while the palette is open and disabled again once it
    // closes.
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(ui_shell.status_bar, 103)));
    FldClosePalette();
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(ui_shell.status_bar, 103)));
    EXPECT_EQ(ui_dialogs.field_palette, nullptr);
}

TEST_F(FieldPalette, SubtotalsAreNumberedInListOrderAndShownInReverse) {
    // Totals, merged fields, s1 h1, h2, s3 h3, then the body.
    insert(0, "t0.BALANCE", PH_TOTALS, 1);
    insert(1, "t0.ID", PH_MERGED, 0);
    insert(2, "t0.BALANCE", PH_SUBTOTAL, 1);
    insert(3, "t0.CITY", PH_HEADING, 0);
    insert(4, "t0.ID", PH_HEADING, 0);
    // A subtotal block of two entries, at positions 5 and 6, with separate first and last marks.
    // It belongs to h3 but is the second subtotal block in the list, so the palette calls it s2.
    // The sample's own two fields end up at positions 8 and 9.
    insert(5, "t0.BALANCE", BF_SUB_FIRST | BF_SUB, 5);
    insert(6, "t0.ID", BF_SUB_LAST | BF_SUB, 5);
    insert(7, "t1.CODE", PH_HEADING, 0);
    // Starts from a copy of the saved hooks, so just the field switch is redirected to the
    // recorder.
    UIHOOKS hooks = saved;
    hooks.switch_field = record_switch;
    UiSetHooks(&hooks);
    HWND p = FldShowPalette(main);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(combo_texts(p), (std::vector<std::string>{"Merged Fields", "h1: Heading", "h2: Heading",
                                                        "h3: Heading", "Document Body", "s2: Subtotals",
                                                        "s1: Subtotals", "Document Totals"}));
    EXPECT_EQ(current(), "t0.NAME"); // the body's first field
    // The owner's dialog hears of the fields chosen in the palette.
    ui_dialogs.current = main;
    // Row 5 of the combo box is "s2: Subtotals". Choosing it moves to the block's first entry,
    // position 5, and row 1 of the field list is then position 6. The recorder receives both
    // positions.
    SendDlgItemMessage(p, FP_BLOCKS, CB_SETCURSEL, 5, 0);
    SendMessage(p, WM_COMMAND, FP_BLOCKS, MAKELPARAM(0, CBN_SELCHANGE));
    EXPECT_EQ(FldPaletteCurrent(), 5);
    SendDlgItemMessage(p, FP_FIELDS, LB_SETCURSEL, 1, 0);
    SendMessage(p, WM_COMMAND, FP_FIELDS, MAKELPARAM(0, LBN_SELCHANGE));
    EXPECT_EQ(g_switched, (std::vector<std::pair<int16_t, int16_t>>{{5, 1}, {6, 1}}));
    // A position chosen by the dialog selects its block without telling it.
    SendMessage(p, UI_PALETTE_FIELD, 3, 0);
    EXPECT_EQ(FldPaletteCurrent(), 3);
    EXPECT_EQ(current(), "t0.CITY");
    SendMessage(p, UI_PALETTE_FIELD, 200, 0); // in no block: the last entry
    EXPECT_EQ(combo_texts(p)[(size_t)SendDlgItemMessage(p, FP_BLOCKS, CB_GETCURSEL, 0, 0)],
              "Document Totals");
    // Still the two switches made in the palette, so neither UI_PALETTE_FIELD message was reported
    // back. This keeps a dialog that moves the palette from being told of its own change.
    EXPECT_EQ(g_switched.size(), 2u);
    // ui_dialogs is shared by the whole program, so the main window must not stay registered as
    // the current dialog when the palette is closed and later tests run.
    ui_dialogs.current = nullptr;
}

} // namespace
