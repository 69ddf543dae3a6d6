// The PostScript printer driver loaded by name, its printer contexts and
// escapes, its ports in WIN.INI, and jobs handed to a print-server queue of
// a cupsd started for the test (skipped when cupsd cannot start).
#include <gtest/gtest.h>

#include <cups/cups.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "dos/dos.h"
#include "lmwinlib/print.h"
#include "lmwinlib/vdi_ws.h"
#include "testenv/xshot.h"
#include "win/gdi.h"
#include "win/kernel.h"
#include "win/module.h"
#include "win/printer.h"

namespace {

// The last argument is a set of flags: 0 asks for the size of the mode block, 1 updates WIN.INI, 2
// copies the settings out, 4 prompts and 8 takes settings in.
typedef int (*EXTDEVICEMODE)(HWND, HINSTANCE, DEVMODE *, LPSTR, LPSTR, DEVMODE *, LPSTR, WORD);

// The suite's own folder. The static set-up is inherited, so the Printer and CupsServer suites
// each make and remove one of their own.
std::string g_root;

// The stream closes when the function returns, so the text is in the file before a program that
// reads it is started.
void write_file(const std::string &path, const std::string &text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

class Printer : public ::testing::Test {
  protected:
    std::string dir;
    static void SetUpTestSuite() {
        char t[] = "/tmp/wprXXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        g_root = t;
        // mkdtemp makes a folder that only its owner can enter; the print server's helper
        // processes may run as another user and need to pass through it.
        chmod(t, 0755);
        mkdir((g_root + "/win").c_str(), 0755);
        setenv("MIRVO_WINDIR", (g_root + "/win").c_str(), 1);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(g_root); }
    // WIN.INI is shared by the tests of a suite, so what an earlier test left is removed here: a
    // null value deletes one key, a null key the whole section. The counter gives each test a
    // folder of its own.
    void SetUp() override {
        static int n = 0;
        dir = g_root + "/t" + std::to_string(n++);
        mkdir(dir.c_str(), 0777);
        // The mode given to mkdir is reduced by the umask, so it is set again here.
        chmod(dir.c_str(), 0777);
        WriteProfileString("windows", "device", nullptr);
        WriteProfileString("devices", nullptr, nullptr);
        WriteProfileString(WIN_PS_DEVICE "," WIN_PORT_FILE, nullptr, nullptr);
        lmw_print_reset();
    }
    void TearDown() override {
        lmw_vdi_reset();
        lmw_print_reset();
    }
    // A missing key reads as an empty string, the same as a key with no value.
    std::string profile(const char *section, const char *key) {
        char buf[512] = "";
        GetProfileString(section, key, "", buf, sizeof buf);
        return buf;
    }
    // A one-page job on the printer opened on `port_word` (0: the file `dos_name`).
    bool print_job(int16_t port_word, const std::string &dos_name) {
        int16_t contrl[VDI_CONTRL_WORDS] = {}, intin[VDI_INTIN_WORDS] = {}, ptsin[VDI_PTSIN_WORDS] = {};
        int16_t intout[VDI_INTOUT_WORDS] = {}, ptsout[VDI_PTSOUT_WORDS] = {}, work_out[57] = {};
        // The opening call fills work_out through both output pointers: the first 45 words by way
        // of intout and the last 12 by way of ptsout, 57 in all.
        VDIPB pb = {contrl, intin, ptsin, work_out, work_out + 45, {nullptr, nullptr}};
        for (int i = 0; i < 10; i++)
            intin[i] = 1;
        intin[0] = 21;
        intin[10] = 2;
        intin[11] = port_word;
        // The name goes in one character to a word, and the unsigned cast keeps characters above
        // 127 positive. Name and closing zero have to fit in intin after the first twelve words.
        size_t n = 0;
        for (; n < dos_name.size(); n++)
            intin[12 + n] = static_cast<uint8_t>(dos_name[n]);
        intin[12 + n] = 0;
        contrl[0] = 1;
        // The count of input words. For a file it is the twelve fixed words plus the name without
        // its zero, so a name of 8 characters gives 20; for another port it is 13, which takes in
        // the zero word.
        contrl[3] = static_cast<int16_t>(port_word == 0 ? 12 + n : 13);
        lmw_vdi(&pb);
        int16_t h = contrl[6];
        // A zero handle means nothing was opened. A true result at the end only says that the
        // calls were made; whether the job succeeded is asked of lmw_print_last_ok.
        if (!h)
            return false;
        // The outputs move to arrays of their own, so the calls that follow do not write over the
        // answer of the opening call.
        pb.intout = intout;
        pb.ptsout = ptsout;
        lmw_print_page_start();
        const char *text = "Queued";
        contrl[0] = 8;
        contrl[1] = 1;
        contrl[3] = static_cast<int16_t>(std::strlen(text));
        // The handle stays in this word for the remaining calls, which set only the words that
        // differ.
        contrl[6] = h;
        ptsin[0] = 600;
        ptsin[1] = 600;
        for (size_t i = 0; text[i]; i++)
            intin[i] = text[i];
        lmw_vdi(&pb);
        contrl[0] = 5;
        contrl[1] = contrl[3] = 0;
        contrl[5] = 20;
        lmw_vdi(&pb);
        contrl[0] = 2;
        lmw_vdi(&pb);
        return true;
    }
};

// The driver as a program loads it: by file name, its device-mode entry
// found by name; settings merged, copied and written back to WIN.INI.
TEST_F(Printer, DriverLoadedByNameKeepsItsDeviceMode) {
    HINSTANCE drv = LoadLibrary(MIRVO_DIST_DIR "/" WIN_PS_DRIVER ".DRV");
    // LoadLibrary reports failure with a value below 32, so a check for null would not be enough.
    ASSERT_GE(reinterpret_cast<uintptr_t>(drv), 32u);
    auto edm = reinterpret_cast<EXTDEVICEMODE>(GetProcAddress(drv, "ExtDeviceMode"));
    ASSERT_NE(edm, nullptr);
    EXPECT_NE(GetProcAddress(drv, "DeviceMode"), nullptr);
    char device[] = WIN_PS_DEVICE, port[] = WIN_PORT_FILE;
    // With no buffers and no flags the call only tells how much room a caller needs. That is more
    // than a DEVMODE, since the driver keeps turn_wide behind it.
    EXPECT_EQ(edm(nullptr, drv, nullptr, device, port, nullptr, nullptr, 0), (int)sizeof(WIN_PSDEVMODE));
    WIN_PSDEVMODE dm{};
    // SetUp cleared the printer's section, so these are the defaults of win_ps_settings_read:
    // portrait, 600 dots per inch and wide pages turned.
    ASSERT_EQ(edm(nullptr, drv, &dm.dm, device, port, nullptr, nullptr, 2), IDOK);
    EXPECT_EQ(dm.dm.dmOrientation, DMORIENT_PORTRAIT);
    EXPECT_EQ(dm.dm.dmPrintQuality, 600);
    EXPECT_EQ(dm.turn_wide, 1);
    EXPECT_EQ(dm.dm.dmDriverExtra, sizeof(WIN_PSDEVMODE) - sizeof(DEVMODE));

    // The rows depend on their order, because each starts from what the one before stored. The
    // second offers only invalid values and so expects the first row's results.
    struct Case {
        short orientation, quality, copies, turn_wide;
        short want_orientation, want_quality, want_copies, want_turn;
    } cases[] = {
        {DMORIENT_LANDSCAPE, 300, 3, 0, DMORIENT_LANDSCAPE, 300, 3, 0},
        {7, 450, 0, 5, DMORIENT_LANDSCAPE, 300, 3, 0}, // out of range: kept as they were
        {DMORIENT_PORTRAIT, 600, 999, 1, DMORIENT_PORTRAIT, 600, 999, 1},
    };
    for (const Case &c : cases) {
        // Starting from the block the driver filled in keeps its size and field flags valid; only
        // the four tested values change.
        WIN_PSDEVMODE in = dm;
        in.dm.dmOrientation = c.orientation;
        in.dm.dmPrintQuality = c.quality;
        in.dm.dmCopies = c.copies;
        in.turn_wide = c.turn_wide;
        WIN_PSDEVMODE got{};
        // The flags add up to 11: take the settings in, copy the merged result out and store it.
        // The checks below look at both the stored values and the copy.
        ASSERT_EQ(edm(nullptr, drv, &got.dm, device, port, &in.dm, nullptr, 8 | 2 | 1), IDOK);
        WIN_PSSETTINGS s;
        win_ps_settings_read(device, port, &s);
        EXPECT_EQ(s.orientation, c.want_orientation);
        EXPECT_EQ(s.resolution, c.want_quality);
        EXPECT_EQ(s.copies, c.want_copies);
        EXPECT_EQ(s.turn_wide, c.want_turn);
        EXPECT_EQ(got.dm.dmOrientation, c.want_orientation);
    }
    // The last row's value, read as raw text to show that it really reached WIN.INI.
    EXPECT_EQ(profile(WIN_PS_DEVICE "," WIN_PORT_FILE, "Copies"), "999");
    // No setup dialog is offered: a prompt changes nothing.
    EXPECT_EQ(edm(nullptr, drv, &dm.dm, device, port, nullptr, nullptr, 4), IDCANCEL);
    FreeLibrary(drv);
}

// A printer context answers the paper's size in millimetres, PostScript
// as its technology and its orientation through escape 30.
TEST_F(Printer, PrinterContextSizesAndEscapes) {
    // The expected sizes are the paper table's tenths rounded to millimetres: 2159 gives 216, 2794
    // gives 279 and A4's 2970 gives 297. Landscape swaps the two.
    struct Case {
        short paper, orientation;
        int horz, vert;
    } cases[] = {
        {DMPAPER_LETTER, DMORIENT_PORTRAIT, 216, 279},
        {DMPAPER_LETTER, DMORIENT_LANDSCAPE, 279, 216},
        {DMPAPER_A4, DMORIENT_PORTRAIT, 210, 297},
    };
    for (const Case &c : cases) {
        DEVMODE dm{};
        dm.dmSize = sizeof dm;
        // Only fields named here are taken over. The resolution is not among them, so it stays at
        // the default of 600 checked below.
        dm.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
        dm.dmPaperSize = c.paper;
        dm.dmOrientation = c.orientation;
        HDC dc = CreateIC(WIN_PS_DRIVER, WIN_PS_DEVICE, WIN_PORT_FILE, &dm);
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), c.horz);
        EXPECT_EQ(GetDeviceCaps(dc, VERTSIZE), c.vert);
        EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 600);
        EXPECT_EQ(Escape(dc, GETSETPAPERORIENT, 0, nullptr, nullptr), c.orientation);
        DeleteDC(dc);
    }
    // The driver is accepted with its extension as well. With no DEVMODE the settings come from
    // WIN.INI alone, whose section is empty here, so the context starts as upright Letter.
    HDC dc = CreateDC(WIN_PS_DRIVER ".DRV", WIN_PS_DEVICE, WIN_PORT_FILE, nullptr);
    ASSERT_NE(dc, nullptr);
    char tech[32];
    // Filling the buffer first makes the string comparison fail if the escape leaves out the
    // closing zero.
    std::memset(tech, 'x', sizeof tech);
    EXPECT_GT(Escape(dc, GETTECHNOLOGY, 0, nullptr, tech), 0);
    EXPECT_STREQ(tech, "PostScript");
    const char query[2] = {GETTECHNOLOGY, 0};
    EXPECT_EQ(Escape(dc, QUERYESCSUPPORT, 2, query, nullptr), 1);
    const char query2[2] = {99, 0};
    EXPECT_EQ(Escape(dc, QUERYESCSUPPORT, 2, query2, nullptr), 0);
    // The call returns the old orientation and sets the new one, and the width then reads 279
    // because the sheet now lies on its side.
    ORIENT o{DMORIENT_LANDSCAPE, {0, 0, 0, 0}};
    EXPECT_EQ(Escape(dc, GETSETPAPERORIENT, sizeof o, reinterpret_cast<LPCSTR>(&o), nullptr),
              DMORIENT_PORTRAIT);
    EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), 279);
    DeleteDC(dc);
    EXPECT_EQ(CreateIC("NOSUCH", "x", "FILE:", nullptr), nullptr);
    // Printer contexts are made from display ones, so this shows that a plain display context
    // keeps its own technology and gets 0 from a printer escape.
    HDC display = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(GetDeviceCaps(display, TECHNOLOGY), DT_RASDISPLAY);
    EXPECT_EQ(Escape(display, GETTECHNOLOGY, 0, nullptr, tech), 0);
    DeleteDC(display);
}

// Covers the prefix in either case, a prefix with no name after it, a comma and a space inside the
// name, and ports that are not queues.
TEST_F(Printer, QueuePortNames) {
    struct Case {
        const char *port;
        int is_queue;
        const char *queue;
    } cases[] = {
        {"CUPS:office", 1, "office"}, {"cups:Lab_2", 1, "Lab_2"}, {"FILE:", 0, ""}, {"CUPS:", 0, ""},
        {"CUPS:a,b", 0, ""},          {"CUPS:a b", 0, ""},        {"LPT1:", 0, ""},
    };
    for (const Case &c : cases) {
        char q[64] = "";
        EXPECT_EQ(win_port_queue_name(c.port, q, sizeof q), c.is_queue) << c.port;
        // A refused port leaves the buffer untouched, so the name is compared only for accepted
        // ones.
        if (c.is_queue) {
            EXPECT_STREQ(q, c.queue);
        }
    }
}

// With no print server, the printer lists FILE: alone, becomes the default
// printer, prints to files, and a job for a queue fails with a message.
TEST_F(Printer, WithoutAServerFilePrintingStillWorks) {
    // The socket named here does not exist, so no queues are found even on a machine with a print
    // server of its own. The driver asks the default connection, which this setting decides.
    cupsSetServer((dir + "/none.sock").c_str());
    EXPECT_EQ(win_printer_ports_refresh(), 1);
    EXPECT_EQ(profile("devices", WIN_PS_DEVICE), WIN_PS_DRIVER ",FILE:");
    EXPECT_EQ(profile("windows", "device"), WIN_PS_DEVICE "," WIN_PS_DRIVER ",FILE:");
    char d[DOS_MAXPATH];
    // The printer takes a DOS file name, while the checks below open the same file by its Linux
    // path.
    ASSERT_EQ(dos_from_linux(dir.c_str(), d, sizeof d), 0);
    ASSERT_TRUE(print_job(0, std::string(d) + "\\OUT.PS"));
    EXPECT_TRUE(lmw_print_last_ok()) << lmw_print_last_error();
    // Ghostscript runs the whole file without drawing anything; exit code 0 means it met no
    // PostScript error.
    EXPECT_EQ(
        xshot::run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=nullpage", dir + "/OUT.PS"}, {}),
        0);

    lmw_print_select_device(WIN_PS_DRIVER, WIN_PS_DEVICE, "CUPS:gone");
    // The printer still opens and takes the page; the failure comes when the finished job is
    // handed to the queue, so it shows in the status and not in the result of print_job.
    ASSERT_TRUE(print_job(2, ""));
    EXPECT_FALSE(lmw_print_last_ok());
    EXPECT_NE(std::string(lmw_print_last_error()).find("gone"), std::string::npos);
    EXPECT_NE(access(lmw_print_last_output(), F_OK), 0); // the spool file is gone
    // The server name belongs to the process, so it is put back for the tests that follow.
    cupsSetServer(nullptr);
}

// A cupsd of the test's own (its own folders and socket, file devices on)
// with a queue that passes jobs through unchanged into a file.
class CupsServer : public Printer {
  protected:
    // Stays -1 until cupsd has been started. TearDown runs after a skipped SetUp too, and this
    // value tells it that there is nothing to stop.
    pid_t pid = -1;
    std::string sock, out;

    void SetUp() override {
        // Has to come first, since it makes the folder that all the paths below are built on.
        Printer::SetUp();
        if (!xshot::on_path("lpadmin") || access("/usr/sbin/cupsd", X_OK) != 0)
            GTEST_SKIP() << "cupsd or lpadmin is not installed";
        std::string etc = dir + "/etc";
        for (const char *d : {"/etc", "/spool", "/tmp", "/cache", "/state", "/log", "/out"})
            mkdir((dir + d).c_str(), 0755);
        chmod((dir + "/out").c_str(), 0777);
        chmod((dir + "/tmp").c_str(), 0777);
        sock = dir + "/cups.sock";
        out = dir + "/out/job.prn";
        // The server listens on the test's socket and on no network port. The policy asks for no
        // login, so lpadmin can add a queue without a password.
        write_file(etc + "/cupsd.conf",
                   "Listen " + sock +
                       "\nLogLevel warn\nBrowsing No\nWebInterface No\n"
                       "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                       "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                       "</Policy>\n");
        // FileDevice is what lets a queue write to a file: address; cupsd refuses such queues
        // without it. The other entries keep its working files inside the test's folder.
        write_file(etc + "/cups-files.conf", "FileDevice Yes\nServerRoot " + etc + "\nRequestRoot " + dir +
                                                 "/spool\nTempDir " + dir + "/tmp\nCacheDir " + dir +
                                                 "/cache\nStateDir " + dir + "/state\nErrorLog " + dir +
                                                 "/log/error_log\nAccessLog " + dir +
                                                 "/log/access_log\nPageLog " + dir + "/log/page_log\n");
        // Both filter lines give gziptoany at cost 0, a filter that hands data on without
        // converting it, so the output can be compared with what was sent.
        write_file(
            dir + "/pass.ppd",
            "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
            "*LanguageEncoding: ISOLatin1\n*PCFileName: \"PASS.PPD\"\n*Manufacturer: \"Test\"\n"
            "*Product: \"(Pass)\"\n*ModelName: \"Pass Through\"\n*ShortNickName: \"Pass Through\"\n"
            "*NickName: \"Pass Through\"\n*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n"
            "*ColorDevice: True\n*DefaultColorSpace: RGB\n*FileSystem: False\n*Throughput: \"1\"\n"
            "*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n"
            "*cupsFilter: \"application/vnd.cups-raw 0 gziptoany\"\n"
            "*cupsFilter: \"application/postscript 0 gziptoany\"\n"
            "*OpenUI *PageSize: PickOne\n*DefaultPageSize: Letter\n"
            "*PageSize Letter: \"<</PageSize[612 792]>>setpagedevice\"\n*CloseUI: *PageSize\n"
            "*DefaultImageableArea: Letter\n*ImageableArea Letter: \"0 0 612 792\"\n"
            "*DefaultPaperDimension: Letter\n*PaperDimension Letter: \"612 792\"\n");
        // The -f option keeps cupsd in the foreground, so pid is the server itself and the signal
        // in TearDown reaches it.
        pid =
            xshot::start({"/usr/sbin/cupsd", "-f", "-c", etc + "/cupsd.conf", "-s", etc + "/cups-files.conf"},
                         {}, dir + "/log/cupsd.out");
        // A started process is not ready yet; the socket's appearance shows that it has begun to
        // listen, and lpadmin needs that.
        bool up = pid > 0 && testkit::wait_until([&] {
                      struct stat st;
                      return stat(sock.c_str(), &st) == 0;
                  });
        if (!up)
            GTEST_SKIP() << "cupsd could not start: " << xshot::slurp(dir + "/log/cupsd.out");
        // Placed after -p, -E enables the queue and makes it accept jobs. The environment entry
        // reaches only lpadmin; this process is pointed at the server by the call below.
        int rc = xshot::run({"lpadmin", "-p", "mirvoq", "-E", "-v", "file://" + out, "-P", dir + "/pass.ppd"},
                            {"CUPS_SERVER=" + sock});
        if (rc != 0)
            GTEST_SKIP() << "lpadmin could not make a queue: " << xshot::slurp(dir + "/log/error_log");
        cupsSetServer(sock.c_str());
    }
    void TearDown() override {
        cupsSetServer(nullptr);
        if (pid > 0) {
            // The server is asked to stop and then waited for before the base class finishes, so
            // it is not left running when the suite's folder is removed.
            kill(pid, SIGTERM);
            xshot::finish(pid, 10);
        }
        Printer::TearDown();
    }
};

TEST_F(CupsServer, JobsReachTheQueueUnchanged) {
    // Two ports: FILE: and the one queue that SetUp made.
    EXPECT_EQ(win_printer_ports_refresh(), 2);
    EXPECT_EQ(profile("devices", WIN_PS_DEVICE), WIN_PS_DRIVER ",FILE:,CUPS:mirvoq");
    // Of the two names given here, the second is the one expected in the document's title comment
    // below.
    lmw_print_title("untitled.chp", "QUEUED.CHP");
    lmw_print_select_device(WIN_PS_DRIVER, WIN_PS_DEVICE, "CUPS:mirvoq");
    ASSERT_TRUE(print_job(2, ""));
    ASSERT_TRUE(lmw_print_last_ok()) << lmw_print_last_error();
    EXPECT_GT(lmw_print_last_job_id(), 0);
    EXPECT_NE(access(lmw_print_last_output(), F_OK), 0); // the spool file is gone
    // The server writes the job in its own time.
    std::string got;
    // The output file can exist before it is complete, so the wait is for the trailer that ends
    // the document.
    testkit::wait_until([&] {
        got = xshot::slurp(out);
        return got.find("%%EOF") != std::string::npos;
    });
    // Searching backwards from position 0 can match only at the start, so this checks that nothing
    // was put before the header.
    ASSERT_EQ(got.rfind("%!PS-Adobe-3.0\n", 0), 0u) << got.substr(0, 80);
    EXPECT_EQ(got.find('\x04'), std::string::npos); // no Ctrl-D on a queue
    EXPECT_NE(got.find("%%Title: QUEUED.CHP"), std::string::npos);
    std::string text = dir + "/text.txt";
    // Ghostscript turns the page back into text, which shows that the drawn word survives as
    // readable characters and not merely as marks on the page.
    ASSERT_EQ(xshot::run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=txtwrite",
                          "-sOutputFile=" + text, out},
                         {}),
              0);
    EXPECT_NE(xshot::slurp(text).find("Queued"), std::string::npos);
}

} // namespace
