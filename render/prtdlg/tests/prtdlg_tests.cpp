// The print settings and the print dialogs: device entries, the device mode
// a job needs, the spooler test, the plate list; each dialog driven by
// scripted input, with its picture against a golden one.
#include <gtest/gtest.h>

#include <cairo.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "dos/dos.h"
#include "lmwinlib/callbacks.h"
#include "lmwinlib/print.h"
#include "render/colour.h"
#include "render/prtjob.h"
#include "render/prtset.h"
#include "win/headless.h"
#include "win/printer.h"
#include "win/windows.h"

namespace {

// Checks the print settings, from the parsing of device entries up to whole dialogs that run
// without a user. The PrintDialogs fixture gives a test a Windows folder of its own, the
// PostScript printer as default, cleared print globals and an owner window. The test queues keys,
// commands and message box answers with script() before it calls the dialog, since the call
// returns only when the dialog is over. Results show in the return value, the output arguments,
// the globals, the profile entries and the recorded boxes, and expect_golden compares the
// pictures.
std::string profile(const char *section, const char *key) {
    char buf[512] = "";
    GetProfileString(section, key, "", buf, sizeof buf);
    return buf;
}

TEST(DeviceEntry, SplitIntoDriverDeviceAndPort) {
    // ext asks for ".DRV" behind the driver name. The word before the "(" is the driver and what
    // precedes it the device; without a "(" the answer is 0, though the driver is still filled in.
    // A missing ")" does no harm.
    struct Case {
        const char *entry;
        int16_t ext;
        const char *driver, *device, *port;
        int16_t answer;
    } cases[] = {
        {"Mirvo PostScript MIRVOPS(FILE:)", 1, "MIRVOPS.DRV", "Mirvo PostScript", "FILE:", 1},
        {"Mirvo PostScript MIRVOPS(CUPS:office)", 0, "MIRVOPS", "Mirvo PostScript", "CUPS:office", 1},
        {"Laser (left) PSCRIPT(LPT1:", 0, "PSCRIPT", "Laser (left)", "LPT1:", 1}, // the last "(" counts
        {"PSCRIPT", 0, "PSCRIPT", "", "", 0},
        {"", 1, ".DRV", "", "", 0},
    };
    for (const Case &c : cases) {
        char driver[80], device[80], port[80];
        EXPECT_EQ(prt_split_device_entry(c.entry, driver, c.ext, device, port), c.answer) << c.entry;
        EXPECT_STREQ(driver, c.driver) << c.entry;
        EXPECT_STREQ(device, c.device) << c.entry;
        EXPECT_STREQ(port, c.port) << c.entry;
    }
    // An entry of 80 characters without its end is read no further, and
    // each part stays within its 80 bytes.
    char entry[120];
    // All 120 bytes are filled, so the entry has no terminator for the function to stop at.
    std::memset(entry, 'D', sizeof entry);
    char driver[80], device[80], port[80];
    // Filled with a byte that isn't zero, so a length of 79 proves that the function wrote the
    // terminator itself. The extension asked for must not go past the end either.
    std::memset(driver, 0x55, sizeof driver);
    prt_split_device_entry(entry, driver, 1, device, port);
    EXPECT_EQ(std::strlen(driver), 79u);
    EXPECT_EQ(std::strlen(device), 0u);
}

TEST(DeviceEntry, FromTheWinIniValueByPortNumber) {
    // n picks the port, from 0, and next is the number to ask for afterwards: with two ports 0 is
    // followed by 1, and 1 by 0 again. Blanks after a comma are skipped.
    struct Case {
        const char *value;
        int16_t n;
        const char *want;
        int16_t next;
        int16_t answer;
    } cases[] = {
        {"MIRVOPS,FILE:,CUPS:office", 0, "Mirvo PostScript MIRVOPS(FILE:)", 1, 1},
        {"MIRVOPS, FILE:, CUPS:office", 1, "Mirvo PostScript MIRVOPS(CUPS:office)", 0, 1},
        {"MIRVOPS,FILE:", 2, "", 2, 0},      // no such port
        {"MIRVOPS,None,FILE:", 0, "", 1, 0}, // a "None" port gives no entry
        {"MIRVOPS", 0, "", 0, 0},
        {"MIRVOPS,CUPS:a-very-long-queue-name-that-makes-the-entry-longer-than-eighty", 0, "", 0, 0},
    };
    for (const Case &c : cases) {
        char out[80];
        // A copy, because the function writes the next port number back through the pointer.
        int16_t n = c.n;
        EXPECT_EQ(prt_parse_device_entry("Mirvo PostScript", c.value, out, &n), c.answer) << c.value;
        EXPECT_STREQ(out, c.want) << c.value;
        // The next number is compared only where an entry was found.
        if (c.answer) {
            EXPECT_EQ(n, c.next) << c.value;
        }
    }
}

TEST(PrintSettings, ResetAndThePlateList) {
    // The options passed in are kept as they are, while every other setting checked here goes to
    // its default.
    prt_reset_settings(PRTSET_CROP_MARKS);
    EXPECT_EQ(prt_settings_saved.from_page, 1);
    EXPECT_EQ(prt_settings_saved.to_page, 999);
    EXPECT_EQ(prt_settings_saved.copies, 1);
    EXPECT_EQ(prt_settings_saved.range_button, PRT_RANGE_VALUE_CURRENT);
    EXPECT_EQ(prt_settings_saved.options, PRTSET_CROP_MARKS);
    EXPECT_STREQ(prt_settings_saved.device_entry, "");

    clr_table_init();
    prt_plate_count = 0;
    // A positive number is a row of color_table, and -1 to -4 are the process colours. -5 is
    // refused, and neither a refused nor a repeated plate changes the count.
    EXPECT_TRUE(prt_plate_add(2));
    EXPECT_FALSE(prt_plate_add(2)); // already selected
    EXPECT_TRUE(prt_plate_add(-4));
    EXPECT_FALSE(prt_plate_add(-4));
    EXPECT_FALSE(prt_plate_add(-5)); // no such plate
    EXPECT_EQ(prt_plate_count, 2);
    EXPECT_STREQ(prt_plate_name(-4), "Process Black");
    // A colour name that fills its 26 bytes is read no further.
    std::memset(color_table[2].name, 'R', sizeof color_table[2].name);
    // The field has no terminator now, so a length equal to its size means that the name comes
    // back as a terminated copy.
    EXPECT_EQ(std::strlen(prt_plate_name(2)), sizeof color_table[2].name);
    // Takes back the overwritten name, since the table is shared with the other tests.
    clr_table_init();
    prt_plate_count = 0;
}

// The program around a dialog: a Windows folder of its own, the printer as
// the default printer, an owner window.
class PrintDialogs : public ::testing::Test {
  protected:
    std::string dir;
    HWND owner = nullptr;
    void SetUp() override {
        char t[] = "/tmp/prtdlgXXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
        mkdir((dir + "/win").c_str(), 0755);
        // Set before the first profile call, so that the entries below go to this folder.
        setenv("MIRVO_WINDIR", (dir + "/win").c_str(), 1);
        WriteProfileString("windows", "device", WIN_PS_DEVICE "," WIN_PS_DRIVER "," WIN_PORT_FILE);
        WriteProfileString("windows", "spooler", nullptr);
        // A null key removes the whole section, and the null value above removes a single entry.
        WriteProfileString(WIN_PS_DEVICE "," WIN_PORT_FILE, nullptr, nullptr);
        lmw_print_reset();
        clr_table_init();
        prt_reset_settings(0);
        prt_settings = prt_settings_saved;
        prt_plate_count = 0;
        prt_devmode_valid = 0;
        prt_devmode_size = 0;
        prt_is_postscript = 1;
        // Tests put functions of their own here; one of them counts in a local variable, so no
        // hook may stay for the next test.
        prt_dialog_hooks = PRTDLGHOOKS{};
        prt_state = PRTSTATE{};
        ps_acrobat = ps_notes = 0;
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.hInstance = GetModuleHandle(nullptr);
        wc.lpszClassName = "PrintOwner";
        RegisterClass(&wc);
        owner = CreateWindow("PrintOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                             nullptr, wc.hInstance, nullptr);
        ASSERT_NE(owner, nullptr);
        SetActiveWindow(owner);
    }
    void TearDown() override {
        if (owner)
            DestroyWindow(owner);
        lmw_print_reset();
        std::filesystem::remove_all(dir);
    }
    void script(const std::string &s) { win_input_script_text(s.c_str()); }
    // A line of script, not a picture yet: it is taken when the input gets there, so its place
    // among the keys decides what it shows.
    std::string shot(const std::string &name) { return "shot " + dir + "/" + name + ".png\n"; }
    int boxes() { return win_message_box_count(); }
    std::string last_box() {
        WINMSGBOXRECORD r{};
        int n = win_message_box_count();
        // No box at all gives an empty text, so a comparison fails instead of reading a record
        // that isn't there.
        if (n == 0 || !win_message_box_get(n - 1, &r))
            return "";
        return r.text;
    }
    void expect_golden(const std::string &name) {
        std::string got = dir + "/" + name + ".png";
        std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/" + name + ".png";
        ASSERT_TRUE(std::filesystem::exists(got)) << name;
        // With the variable set the new picture becomes the golden one first, and the comparison
        // then passes.
        if (const char *u = getenv("MIRVO_UPDATE_GOLDEN"); u && *u)
            std::filesystem::copy_file(got, golden, std::filesystem::copy_options::overwrite_existing);
        cairo_surface_t *a = cairo_image_surface_create_from_png(got.c_str());
        cairo_surface_t *b = cairo_image_surface_create_from_png(golden.c_str());
        ASSERT_EQ(cairo_surface_status(a), CAIRO_STATUS_SUCCESS);
        ASSERT_EQ(cairo_surface_status(b), CAIRO_STATUS_SUCCESS) << golden;
        int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
        // Both sizes must match before the loops, which use the width and height of the first
        // picture for both.
        ASSERT_EQ(w, cairo_image_surface_get_width(b));
        ASSERT_EQ(h, cairo_image_surface_get_height(b));
        long differing = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // A row may be longer in memory than its pixels, so it is found by the stride of
                // its own surface.
                uint32_t u = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(a) +
                                                          (size_t)y * cairo_image_surface_get_stride(a))[x];
                uint32_t v = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(b) +
                                                          (size_t)y * cairo_image_surface_get_stride(b))[x];
                // Looks at the three colour bytes and leaves the top one out. A pixel counts once,
                // when one of them differs by more than 48, so small differences in smoothing
                // pass.
                for (int k = 0; k < 24; k += 8)
                    if (std::abs((int)((u >> k) & 0xFF) - (int)((v >> k) & 0xFF)) > 48) {
                        differing++;
                        break;
                    }
            }
        // One pixel in 200 may differ: 1536 in a picture of 640 by 480.
        EXPECT_LE(differing, (long)w * h / 200) << name;
        cairo_surface_destroy(a);
        cairo_surface_destroy(b);
    }
};

// Clears an edit field reached by its mnemonic and types a value.
std::string type(const char *mnemonic, const std::string &text) {
    std::string s = std::string("key ") + mnemonic + " alt\nkey END\n";
    // Deletes backwards from the end, which empties a field of up to six characters; the page
    // numbers used here have at most three.
    for (int i = 0; i < 6; i++)
        s += "key BACK\n";
    return s + "char \"" + text + "\"\n";
}

TEST_F(PrintDialogs, AllStoresPagesOneTo999WhateverWasTyped) {
    // The dialog opens on another range with pages of its own, so that 1 and 999 can't be left
    // over from the settings.
    prt_settings_saved.range_button = PRT_RANGE_VALUE_PAGES;
    prt_settings_saved.from_page = 3;
    prt_settings_saved.to_page = 7;
    // The pages are typed before All is chosen, so the dialog has to throw away values that were
    // entered.
    script(type("F", "5") + type("T", "9") + "key A alt\n" + shot("print_all") + "key RETURN\n");
    int16_t range = 0, from = 0, to = 0, options = 0, copies = 0;
    ASSERT_EQ(prt_print_dialog(owner, &range, &from, &to, &options, &copies), 1);
    EXPECT_EQ(range, 1);
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, 999);
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(options & PRTSET_HIDDEN_PICTURES, PRTSET_HIDDEN_PICTURES);
    EXPECT_EQ(prt_settings_saved.range_button, PRT_RANGE_VALUE_ALL);
    EXPECT_STREQ(prt_settings_saved.device_entry, "Mirvo PostScript MIRVOPS(FILE:)");
    EXPECT_STREQ(prt_port_name, WIN_PORT_FILE);
    EXPECT_TRUE(prt_devmode_valid);
    // The settings start with no context after lmw_print_reset, so this one was made by the
    // dialog.
    EXPECT_NE(lmw_print_dc(), nullptr); // the printer context went to the window library
    expect_golden("print_all");
}

TEST_F(PrintDialogs, RangesCopiesAndCollation) {
    // The numbers are what the dialog writes to its output arguments. The last two ranges that
    // succeed take no pages and give 1 to 999, and a cancelled dialog is checked by its answer and
    // message instead.
    struct Case {
        const char *button; // mnemonic of the range button
        std::string keys;
        int16_t range, from, to, copies, collate, answer;
    } cases[] = {
        {"P", type("F", "2") + type("T", "4"), 2, 2, 4, 1, 0, 1},
        {"L", type("F", "6") + type("T", "8"), 3, 6, 8, 1, 0, 1},
        {"R", type("C", "3") + "key I alt\n", 4, 1, 999, 3, 1, 1},
        {"U", "", 5, 1, 999, 1, 0, 1},
        {"L", type("F", "9") + type("T", "5"), 0, 0, 0, 0, 0, 0}, // from above to: a message, cancelled
    };
    for (const Case &c : cases) {
        // Each round starts from the defaults, so pages or copies of the one before can't pass for
        // its result.
        prt_reset_settings(0);
        int before = boxes();
        script(std::string("key ") + c.button + " alt\n" + c.keys + "key RETURN\n");
        int16_t range = 0, from = 0, to = 0, options = 0, copies = 0;
        ASSERT_EQ(prt_print_dialog(owner, &range, &from, &to, &options, &copies), c.answer) << c.button;
        if (!c.answer) {
            EXPECT_EQ(boxes(), before + 1);
            EXPECT_EQ(last_box(), "The \"from\" page entered is greater than the \"to\" page.");
            EXPECT_EQ(prt_settings_saved.from_page, 1); // nothing stored
            continue;
        }
        EXPECT_EQ(range, c.range) << c.button;
        EXPECT_EQ(from, c.from) << c.button;
        EXPECT_EQ(to, c.to) << c.button;
        EXPECT_EQ(copies, c.copies) << c.button;
        EXPECT_EQ(options & PRTSET_COLLATE, c.collate) << c.button;
    }
}

TEST_F(PrintDialogs, TheHelpContextWhileThePrintDialogRuns) {
    lmw_help(nullptr, 0, 77);
    // The command is sent while the dialog is open, so it is answered with the dialog's context
    // 2240; ESCAPE then ends the dialog with 0.
    script("command 1038\nkey ESCAPE\n");
    int16_t r, f, t, o = 0, c;
    EXPECT_EQ(prt_print_dialog(owner, &r, &f, &t, &o, &c), 0);
    EXPECT_EQ(lmw_help(nullptr, 0, 77), 77); // put back afterwards
    EXPECT_EQ(lmw_help_last()->context, 2240);
}

TEST_F(PrintDialogs, OptionsFromThePrintDialogAskThePrinterItsKind) {
    // Starts as "no", so the 1 found later must come from asking the printer.
    prt_is_postscript = 0;
    // Options..., crop marks on, OK; then OK in the Print dialog.
    script("key O alt\nkey M alt\nkey RETURN\nkey RETURN\n");
    int16_t r, f, t, o = 0, c;
    ASSERT_EQ(prt_print_dialog(owner, &r, &f, &t, &o, &c), 1);
    EXPECT_EQ(prt_is_postscript, 1);
    EXPECT_EQ(o & PRTSET_CROP_MARKS, PRTSET_CROP_MARKS);
    // The box was ticked in the inner dialog, but OK in the Print dialog is what stores it, so the
    // output and the saved settings agree.
    EXPECT_EQ(prt_settings_saved.options & PRTSET_CROP_MARKS, PRTSET_CROP_MARKS);
}

TEST_F(PrintDialogs, OptionsTakeTheBoxesAndTheAcrobatSettings) {
    // The dialog has to leave the collation bit alone, and the tiling bit stays set although its
    // control is closed.
    int16_t options = PRTSET_COLLATE | PRTSET_TILING;
    // Acrobat on opens Notes; separations on close Tiling and open the
    // plates' controls; with no plate chosen, "no" keeps the choice.
    script("key A alt\nkey N alt\nkey M alt\nkey C alt\n" + shot("print_options") +
           "answer IDNO\nkey RETURN\n");
    // The answer is 1 when the options are taken, 2 when the caller should show the dialog again
    // and 0 after Cancel.
    EXPECT_EQ(prt_print_options(owner, &options), 1);
    EXPECT_EQ(options, PRTSET_COLLATE | PRTSET_TILING | PRTSET_SEPARATIONS | PRTSET_CROP_MARKS |
                           PRTSET_HIDDEN_PICTURES);
    EXPECT_EQ(ps_acrobat, 1);
    EXPECT_EQ(ps_notes, 1);
    EXPECT_EQ(last_box(), "No separation colors have been specified. Would you like to try again?");
    expect_golden("print_options");
    // "Yes" asks for another round.
    script("answer IDYES\nkey RETURN\n");
    // Separations are still on from the first round and the plate list is still empty, so the same
    // question comes up.
    EXPECT_EQ(prt_print_options(owner, &options), 2);
    // Cancel changes nothing.
    script("key M alt\nkey ESCAPE\n");
    int16_t kept = options;
    EXPECT_EQ(prt_print_options(owner, &options), 0);
    EXPECT_EQ(options, kept);
}

TEST_F(PrintDialogs, SeparationColorsAddOnceRemoveAndProcessColours) {
    prt_dialog_hooks.separation_plugin = [] { return (int16_t)1; };
    prt_plate_count = 0;
    // The first colour chosen, added twice (kept once), then the process colours.
    script("key DOWN\nkey A alt\nkey A alt\nkey P alt\n" + shot("separation_colors") + "command 301\n");
    // One chosen colour and four process colours make 5; with the second adding kept it would be
    // 6.
    ASSERT_EQ(prt_separation_colors(owner), 1);
    ASSERT_EQ(prt_plate_count, 5);
    // The chosen colour is a table row above 0, and the process colours follow in the order -1 to
    // -4.
    EXPECT_GT(prt_plates[0], 0);
    EXPECT_EQ(prt_plates[1], -1);
    EXPECT_EQ(prt_plates[4], -4);
    expect_golden("separation_colors");
    // Clear, then OK with nothing: "yes" keeps the dialog, "no" leaves the list empty.
    script("key C alt\nanswer IDYES\ncommand 301\nanswer IDNO\ncommand 301\n");
    ASSERT_EQ(prt_separation_colors(owner), 1);
    EXPECT_EQ(prt_plate_count, 0);
}

TEST_F(PrintDialogs, PrintToFileTakesABoundedNameAndAsksBeforeOverwriting) {
    // 100 characters are typed and 79 are kept, which leaves room for the terminator in 80 bytes.
    std::string longest(100, 'A');
    script("char \"" + longest + "\"\n" + shot("print_to_file") + "key RETURN\n");
    int16_t taken = prt_check_spooler();
    // Compared before the fatal check, so a wrong answer doesn't hide a wrong picture.
    expect_golden("print_to_file");
    ASSERT_EQ(taken, 1);
    EXPECT_EQ(std::string(prt_state.print_file), std::string(79, 'A'));

    char d[DOS_MAXPATH];
    ASSERT_EQ(dos_from_linux(dir.c_str(), d, sizeof d), 0);
    std::string name = std::string(d) + "\\OLD.PRN";
    // The unnamed stream closes at the end of the statement, so the file is there before the
    // dialog asks about it.
    std::ofstream(dir + "/OLD.PRN") << "old";
    prt_state.print_file[0] = 0;
    // "No" leaves the dialog open with the name in it. The second RETURN asks again, and "yes"
    // takes the name.
    script("char \"" + name + "\"\nanswer IDNO\nkey RETURN\nanswer IDYES\nkey RETURN\n");
    ASSERT_EQ(prt_check_spooler(), 1);
    EXPECT_EQ(std::string(prt_state.print_file), name);
    EXPECT_EQ(last_box(), "File Exists. Overwrite?");

    // With the spooler on there is no dialog to script: a single message and the answer 0.
    WriteProfileString("windows", "spooler", "yes");
    int before = boxes();
    EXPECT_EQ(prt_check_spooler(), 0);
    EXPECT_EQ(boxes(), before + 1);
}

TEST_F(PrintDialogs, ScaleBelowFortyPercentBecomesFortyOrStops) {
    std::string driver = MIRVO_DIST_DIR "/" WIN_PS_DRIVER ".DRV";
    // 39 brings up the question: OK stores 40 and goes on, Cancel leaves 39 and stops. 40 is the
    // lowest value that passes unasked, and 0 is let through as well.
    struct Case {
        const char *scale;
        int answer; // of the question (0: none asked)
        int16_t go_on;
        const char *stored;
    } cases[] = {
        {"0", 0, 1, "0"},
        {"39", IDOK, 1, "40"},
        {"39", IDCANCEL, 0, "39"},
        {"40", 0, 1, "40"},
    };
    for (const Case &c : cases) {
        WriteProfileString(WIN_PS_DEVICE "," WIN_PORT_FILE, "Scale", c.scale);
        int before = boxes();
        // Queued only for a question that is expected, so that no answer is left over for a later
        // box.
        if (c.answer)
            win_answer_message_box(c.answer);
        EXPECT_EQ(prt_ext_device_mode(owner, driver.c_str(), WIN_PS_DEVICE, WIN_PORT_FILE, 1), c.go_on)
            << c.scale;
        EXPECT_EQ(profile(WIN_PS_DEVICE "," WIN_PORT_FILE, "Scale"), c.stored) << c.scale;
        // Cancel shows two boxes, the question and one more after it; OK shows the question alone.
        EXPECT_EQ(boxes() - before, c.answer == 0 ? 0 : c.answer == IDOK ? 1 : 2) << c.scale;
        if (c.go_on) {
            EXPECT_EQ(reinterpret_cast<DEVMODE *>(prt_devmode)->dmOrientation, DMORIENT_LANDSCAPE);
            EXPECT_EQ(profile(WIN_PS_DEVICE "," WIN_PORT_FILE, "Orientation"), "2");
        }
    }
    // The held mode turned for a portrait page through a new printer context.
    HDC before = lmw_print_dc();
    // The last case went on, so the held mode is landscape here and asking for portrait has to
    // change it.
    EXPECT_EQ(prt_device_mode_valid(0), 1);
    EXPECT_EQ(reinterpret_cast<DEVMODE *>(prt_devmode)->dmOrientation, DMORIENT_PORTRAIT);
    EXPECT_NE(lmw_print_dc(), before);
}

TEST_F(PrintDialogs, PrinterSetupWritesTheDefaultPrinter) {
    int widths = 0;
    // The hook's lambda has no captures, so it reaches the counter through a static pointer.
    static int *count = &widths;
    prt_dialog_hooks.is_default_widths = [] { return (int16_t)1; };
    prt_dialog_hooks.environment_widths = [] { ++*count; };
    // Written with blanks after the commas. The value without them, checked below, shows that the
    // dialog wrote the entry anew.
    WriteProfileString("windows", "device", WIN_PS_DEVICE ", " WIN_PS_DRIVER ", " WIN_PORT_FILE);
    script(shot("printer_setup") + "key RETURN\n");
    prt_printer_setup();
    expect_golden("printer_setup");
    EXPECT_EQ(profile("windows", "device"), WIN_PS_DEVICE "," WIN_PS_DRIVER "," WIN_PORT_FILE);
    EXPECT_STREQ(prt_settings.device_entry, "");
    EXPECT_TRUE(prt_devmode_valid);
    // The widths are fetched once, with the hook above saying that the default ones are in use.
    EXPECT_EQ(widths, 1);
}

TEST_F(PrintDialogs, NoPrinterShowsItsMessage) {
    // Takes away the default printer that SetUp wrote. The call then returns 0 after one message,
    // so no keys are queued.
    WriteProfileString("windows", "device", nullptr);
    int before = boxes();
    int16_t r, f, t, o = 0, c;
    EXPECT_EQ(prt_print_dialog(owner, &r, &f, &t, &o, &c), 0);
    EXPECT_EQ(boxes(), before + 1);
    EXPECT_EQ(last_box(), "No printers have been installed on this system.");
}

} // namespace
