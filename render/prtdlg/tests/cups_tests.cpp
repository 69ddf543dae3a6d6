// Printing through a print-server queue: a cupsd of the test's own (its own
// folders and socket, file devices on) with a pass-through queue that writes its
// jobs to a file. The printer chosen from the WIN.INI device entry of the
// queue prints the same pages as a print file; with no server, printing to a
// file still works.
#include <gtest/gtest.h>

#include <cups/cups.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "lmwinlib/print.h"
#include "lmwinlib/vdi_ws.h"
#include "render/prtset.h"
#include "testenv/testkit.h"
#include "testenv/xshot.h"
#include "win/kernel.h"
#include "win/printer.h"

namespace {

// Prints real jobs through the print library and checks what comes out, both on a queue and in a
// print file. The fixture gives each test a temporary folder, and start_server runs a private
// scheduler inside it. A test refreshes the printer ports, parses and splits the device entry,
// selects the device and only then prints. print_two_pages drives the job with raw VDI calls, and
// pages_of renders the resulting PostScript to images that can be compared. The environment and
// the print library's state are shared by the whole process, so the fixture resets the library
// before and after each test.
void write_file(const std::string &path, const std::string &text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// A missing key gives an empty string, and a value is cut at 511 characters.
std::string profile(const char *section, const char *key) {
    char buf[512] = "";
    GetProfileString(section, key, "", buf, sizeof buf);
    return buf;
}

// A two-page job with a bookmark outline on the printer opened on
// port_word (0: the print file dos_name); false when it does not open.
bool print_two_pages(int16_t port_word, const std::string &dos_name) {
    int16_t contrl[VDI_CONTRL_WORDS] = {}, intin[VDI_INTIN_WORDS] = {}, ptsin[VDI_PTSIN_WORDS] = {};
    int16_t intout[VDI_INTOUT_WORDS] = {}, ptsout[VDI_PTSOUT_WORDS] = {}, work_out[57] = {};
    // Opening a workstation answers 45 words and 6 points, so work_out's 57 words are split at 45
    // to serve as both output arrays for this one call.
    VDIPB pb = {contrl, intin, ptsin, work_out, work_out + 45, {nullptr, nullptr}};
    for (int i = 0; i < 10; i++)
        intin[i] = 1;
    intin[0] = 21;
    intin[10] = 2;
    intin[11] = port_word;
    size_t n = 0;
    for (; n < dos_name.size(); n++)
        intin[12 + n] = static_cast<uint8_t>(dos_name[n]);
    contrl[0] = 1;
    // The file name starts at word 12, one character to a word. A print file name of 10 characters
    // makes the count 22; any other port sends 13 words and no name.
    contrl[3] = static_cast<int16_t>(port_word == 0 ? 12 + n : 13);
    lmw_vdi(&pb);
    // The open call leaves the workstation handle in contrl[6], and 0 means that it failed. Later
    // calls must pass the handle back in the same place.
    int16_t h = contrl[6];
    if (!h)
        return false;
    // From here on the calls write to ordinary output arrays rather than to work_out.
    pb.intout = intout;
    pb.ptsout = ptsout;
    ps_reset();
    // Set before the prolog and cleared after the close, so it holds for the whole job and does
    // not carry over to the next.
    ps_acrobat = 1;
    ps_prolog();
    for (int page = 1; page <= 2; page++) {
        lmw_print_page_start();
        ps_page_counter = static_cast<int16_t>(page);
        std::string text = "Page " + std::to_string(page);
        // Opcode 8 draws text: one point in ptsin, one character to each word of intin, and the
        // length in contrl[3]. The y value is 900 on page 1 and 1200 on page 2, so the pages
        // differ in position as well as in text.
        contrl[0] = 8;
        contrl[1] = 1;
        contrl[3] = static_cast<int16_t>(text.size());
        contrl[6] = h;
        ptsin[0] = 600;
        ptsin[1] = static_cast<int16_t>(600 + 300 * page);
        for (size_t i = 0; i < text.size(); i++)
            intin[i] = static_cast<uint8_t>(text[i]);
        lmw_vdi(&pb);
        std::vector<uint8_t> para(text.begin(), text.end());
        para.push_back(25);
        PSLINE line{"Bookmark", para.data(), static_cast<uint16_t>(para.size()), 1200, 4000, 1200,
                    200,        60,          static_cast<uintptr_t>(page)};
        ps_bookmark_of(&line, nullptr, 0);
        // The outline is flushed once, on the last page, when both bookmarks have been handed
        // over.
        if (page == 2)
            ps_flush_bookmarks();
    }
    // Opcode 2 closes the workstation; the tests ask for the job's result after this call.
    contrl[0] = 2;
    contrl[1] = contrl[3] = 0;
    lmw_vdi(&pb);
    ps_acrobat = 0;
    return true;
}

// The pages of a PostScript file as Ghostscript draws them, one PNG's bytes each.
std::vector<std::string> pages_of(const std::string &ps, const std::string &dir, const std::string &stem) {
    // Ghostscript puts the page number, from 1, in place of %d.
    std::string pattern = dir + "/" + stem + "-%d.png";
    EXPECT_EQ(xshot::run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pnggray", "-r30",
                          "-sOutputFile=" + pattern, ps},
                         {}),
              0);
    std::vector<std::string> pages;
    // Counts up to the first missing file. Pages left from an earlier call would be counted too,
    // so each call in a folder needs a stem of its own.
    for (int i = 1;; i++) {
        std::string f = dir + "/" + stem + "-" + std::to_string(i) + ".png";
        if (!std::filesystem::exists(f))
            break;
        pages.push_back(xshot::slurp(f));
    }
    return pages;
}

// A test that never calls start_server leaves pid at -1, and TearDown then has no process to stop.
class QueuePrinting : public ::testing::Test {
  protected:
    std::string dir, sock, out;
    pid_t pid = -1;

    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
        char t[] = "/tmp/prtqXXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
        // mkdtemp makes a folder for its owner alone; the wider mode lets server processes that
        // run as another user reach the files inside.
        chmod(t, 0755);
        mkdir((dir + "/win").c_str(), 0755);
        setenv("MIRVO_WINDIR", (dir + "/win").c_str(), 1);
        // A null value deletes the key, so no default printer is set when the test starts.
        WriteProfileString("windows", "device", nullptr);
        lmw_print_reset();
    }
    void TearDown() override {
        cupsSetServer(nullptr);
        unsetenv("CUPS_SERVER");
        // The server is ended before remove_all takes away the folders it writes to.
        if (pid > 0) {
            kill(pid, SIGTERM);
            xshot::finish(pid, 10);
        }
        lmw_vdi_reset();
        lmw_print_reset();
        std::filesystem::remove_all(dir);
    }
    // Starts the server with a pass-through queue "mirvopass" writing into out; why it
    // cannot run here (empty when it runs).
    std::string start_server() {
        if (!xshot::on_path("lpadmin") || access("/usr/sbin/cupsd", X_OK) != 0)
            return "cupsd or lpadmin is not installed";
        std::string etc = dir + "/etc";
        for (const char *d : {"/etc", "/spool", "/tmp", "/cache", "/state", "/log", "/out"})
            mkdir((dir + d).c_str(), 0755);
        // The umask trims the mode given to mkdir, so chmod is needed to make these two folders
        // writable for other users.
        chmod((dir + "/out").c_str(), 0777);
        chmod((dir + "/tmp").c_str(), 0777);
        sock = dir + "/cups.sock";
        out = dir + "/out/job.prn";
        write_file(etc + "/cupsd.conf",
                   "Listen " + sock +
                       "\nLogLevel warn\nBrowsing No\nWebInterface No\n"
                       "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                       "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                       "</Policy>\n");
        // CUPS refuses file: devices unless FileDevice is on, and the queue below writes to one.
        // The other settings keep the server's files inside the test's folder.
        write_file(etc + "/cups-files.conf", "FileDevice Yes\nServerRoot " + etc + "\nRequestRoot " + dir +
                                                 "/spool\nTempDir " + dir + "/tmp\nCacheDir " + dir +
                                                 "/cache\nStateDir " + dir + "/state\nErrorLog " + dir +
                                                 "/log/error_log\nAccessLog " + dir +
                                                 "/log/access_log\nPageLog " + dir + "/log/page_log\n");
        pid =
            xshot::start({"/usr/sbin/cupsd", "-f", "-c", etc + "/cupsd.conf", "-s", etc + "/cups-files.conf"},
                         {}, dir + "/log/cupsd.out");
        // The socket file appears once cupsd listens, so lpadmin is not run before there is
        // something to connect to.
        bool up = pid > 0 && testkit::wait_until([&] {
                      struct stat st;
                      return stat(sock.c_str(), &st) == 0;
                  });
        if (!up)
            return "cupsd could not start: " + xshot::slurp(dir + "/log/cupsd.out");
        // The queue passes jobs through unchanged (CUPS refuses to run a
        // queue without any description now).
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
        // After -p, -E enables the queue and lets it accept jobs. CUPS_SERVER is passed to lpadmin
        // so that the queue is made on this server and not on the machine's own.
        int rc =
            xshot::run({"lpadmin", "-p", "mirvopass", "-E", "-v", "file://" + out, "-P", dir + "/pass.ppd"},
                       {"CUPS_SERVER=" + sock});
        if (rc != 0)
            return "lpadmin could not make a queue: " + xshot::slurp(dir + "/log/error_log");
        setenv("CUPS_SERVER", sock.c_str(), 1);
        cupsSetServer(nullptr); // the server is read from CUPS_SERVER again
        return "";
    }
    std::string dos_dir() {
        char d[DOS_MAXPATH];
        EXPECT_EQ(dos_from_linux(dir.c_str(), d, sizeof d), 0);
        return d;
    }
};

TEST_F(QueuePrinting, TheQueueGetsThePagesOfThePrintFile) {
    std::string why = start_server();
    // A machine without a working CUPS skips the test instead of failing it.
    if (!why.empty())
        GTEST_SKIP() << why;
    // The two ports are FILE: and the one queue.
    EXPECT_EQ(win_printer_ports_refresh(), 2);
    std::string value = profile("devices", WIN_PS_DEVICE);
    ASSERT_EQ(value, WIN_PS_DRIVER ",FILE:,CUPS:mirvopass");
    // The queue's device entry, split into the printer strings and chosen.
    char entry[80];
    // Port 0 is FILE:, so 1 picks the queue. It is the last port, which is why n is expected back
    // as 0.
    int16_t n = 1;
    ASSERT_EQ(prt_parse_device_entry(WIN_PS_DEVICE, value.c_str(), entry, &n), 1);
    EXPECT_STREQ(entry, WIN_PS_DEVICE " " WIN_PS_DRIVER "(CUPS:mirvopass)");
    EXPECT_EQ(n, 0);
    ASSERT_EQ(prt_split_device_entry(entry, prt_driver_name, 0, prt_device_name, prt_port_name), 1);
    prt_select_device();
    lmw_print_title("untitled.chp", "QUEUED.CHP");
    ASSERT_TRUE(print_two_pages(2, ""));
    ASSERT_TRUE(lmw_print_last_ok()) << lmw_print_last_error();
    EXPECT_GT(lmw_print_last_job_id(), 0);
    std::string queued;
    // The server writes the job on its own time after the close, so the file is polled until its
    // end marker shows up.
    testkit::wait_until([&] {
        queued = xshot::slurp(out);
        return queued.find("%%EOF") != std::string::npos;
    });
    ASSERT_NE(queued.find("%%EOF"), std::string::npos) << xshot::slurp(dir + "/log/error_log");
    // This pdfmark is the bookmark record, so the outline has to survive the way through the
    // queue.
    EXPECT_NE(queued.find("/OUT pdfmark"), std::string::npos);

    // The same two pages now go to a print file. The comparison is of drawn pages, so differences
    // in the PostScript text that do not show on paper do not matter.
    ASSERT_TRUE(print_two_pages(0, dos_dir() + "\\SAME.PS"));
    ASSERT_TRUE(lmw_print_last_ok()) << lmw_print_last_error();
    std::vector<std::string> a = pages_of(out, dir, "queue"), b = pages_of(dir + "/SAME.PS", dir, "file");
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_TRUE(a[0] == b[0] && a[1] == b[1]) << "the queue's pages differ from the print file's";
}

TEST_F(QueuePrinting, WithoutAServerPrintFilesStillWork) {
    // Nothing listens on this path, so no queue can be found and FILE: is the only port expected.
    setenv("CUPS_SERVER", (dir + "/nobody.sock").c_str(), 1);
    cupsSetServer(nullptr);
    EXPECT_EQ(win_printer_ports_refresh(), 1);
    std::string value = profile("devices", WIN_PS_DEVICE);
    EXPECT_EQ(value, WIN_PS_DRIVER ",FILE:");
    char entry[80];
    // Port 0 is the first one after the driver name, here FILE:.
    int16_t n = 0;
    ASSERT_EQ(prt_parse_device_entry(WIN_PS_DEVICE, value.c_str(), entry, &n), 1);
    ASSERT_EQ(prt_split_device_entry(entry, prt_driver_name, 0, prt_device_name, prt_port_name), 1);
    EXPECT_STREQ(prt_port_name, WIN_PORT_FILE);
    prt_select_device();
    ASSERT_TRUE(print_two_pages(0, dos_dir() + "\\ALONE.PS"));
    ASSERT_TRUE(lmw_print_last_ok()) << lmw_print_last_error();
    EXPECT_EQ(pages_of(dir + "/ALONE.PS", dir, "alone").size(), 2u);
}

} // namespace
