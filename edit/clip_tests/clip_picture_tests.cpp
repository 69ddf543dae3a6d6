// Pictures pasted from the clipboard into new files: a bitmap becomes an IMG
// file that netpbm reads with the same pixels, a metafile a file with its
// trailer that libwmf renders; an existing file is replaced only when the
// user agrees, a file of the chapter never.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "text_fixture.h" // before the document files, whose message names it shares

#include "docfiles/chpdoc.h"
#include "docfiles/paths.h"
#include "edit/clipblk.h"
#include "edit/clipfmt.h"
#include "edit/clipops.h"
#include "edit/edit.h"
#include "edit/frames.h"
#include "model/chpfile.h"
#include "shell/lmalert.h"

namespace fs = std::filesystem;

namespace {

std::string g_answer; // the name the file dialog answers ("" cancels)

// Takes the place of fcmd_file_dialog in these tests. It reads g_answer at the time of the call,
// so a test can change the answer between two pastes; on a cancel, out is left untouched.
int scripted_dialog(int, const char *, const char *, char *out) {
    if (g_answer.empty())
        return 0;
    // The caller's buffer must hold DOS_MAXPATH bytes; a longer name is cut off, still with its
    // NUL.
    std::snprintf(out, DOS_MAXPATH, "%s", g_answer.c_str());
    return 1;
}

// Turns /tmp/cp42/PIC into Z:\tmp\cp42\PIC. The tests look for the results under the host path, so
// drive Z: has to stand for the host's root.
std::string dos_of(const fs::path &p) {
    std::string s = "Z:" + p.string();
    for (char &c : s)
        if (c == '/')
            c = '\\';
    return s;
}

// Output of a command run without a shell.
std::string run(const std::vector<std::string> &argv, int *status) {
    int fd[2];
    if (pipe(fd) != 0)
        return "";
    pid_t pid = fork();
    if (pid == 0) {
        // Only standard output goes into the pipe; error messages still go where the test's own
        // do.
        dup2(fd[1], 1);
        close(fd[0]);
        std::vector<char *> a;
        for (const std::string &s : argv)
            a.push_back(const_cast<char *>(s.c_str()));
        // execvp finds the end of the argument list by this null pointer.
        a.push_back(nullptr);
        execvp(a[0], a.data());
        // Reached only when execvp fails. _exit leaves without running the exit handlers or
        // flushing the stdio buffers that the child inherited from the test.
        _exit(127);
    }
    // While the parent still holds a write end, read would never report the end of the output and
    // the loop below would hang.
    close(fd[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    // The pipe is drained before waitpid: a child with more output than the pipe holds would block
    // in its write and never exit.
    while ((n = read(fd[0], buf, sizeof buf)) > 0)
        out.append(buf, (size_t)n);
    close(fd[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

// A monochrome device-independent bitmap, 16 x 2 pixels: the first row
// alternates, the second is black but for its last pixel.
HGLOBAL mono_dib(void) {
    // Header, two palette entries and two rows. 16 pixels need 2 bytes, but rows of a DIB are
    // padded to 4, so the pixels take 8 bytes.
    size_t n = sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD) + 2 * 4;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, n);
    uint8_t *p = static_cast<uint8_t *>(GlobalLock(h));
    BITMAPINFOHEADER bi{};
    bi.biSize = sizeof bi;
    bi.biWidth = 16;
    bi.biHeight = 2;
    bi.biPlanes = 1;
    bi.biBitCount = 1;
    std::memcpy(p, &bi, sizeof bi);
    RGBQUAD white{255, 255, 255, 0};
    // Only entry 1 is written; entry 0 stays black because the memory was allocated zeroed.
    std::memcpy(p + sizeof bi + sizeof(RGBQUAD), &white, sizeof white); // colour 1 white
    uint8_t *rows = p + sizeof bi + 2 * sizeof(RGBQUAD);
    // Bottom-up: the last row first.
    rows[0] = 0x00;
    // With the 0x00 before it this gives fifteen clear bits, black, and one set bit, white.
    rows[1] = 0x01;
    // The top row starts at offset 4, after the padded bottom row. 0x55 is 01010101, so it begins
    // with a black pixel.
    rows[4] = 0x55;
    rows[5] = 0x55;
    GlobalUnlock(h);
    return h;
}

// A small metafile: window extent, a rectangle, the end record.
HMETAFILE small_metafile(void) {
    const uint16_t words[] = {1, 9, 0x300, 0,   0,   0,  0,  0, 0, // header; size and longest record below
                              5, 0, 0x20C, 100, 100,               // SetWindowExt
                              7, 0, 0x41B, 90,  90,  10, 10,       // Rectangle
                              3, 0, 0};                            // end
    std::vector<uint16_t> w(words, words + sizeof words / 2);
    // The header gives the file's size in 16-bit words, not bytes: 9 + 5 + 7 + 3 = 24. The high
    // half in w[4] stays 0.
    w[3] = (uint16_t)w.size();
    // The longest record, also in words, is the Rectangle with 7.
    w[6] = 7;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, w.size() * 2);
    std::memcpy(GlobalLock(h), w.data(), w.size() * 2);
    GlobalUnlock(h);
    return SetMetaFileBits(h);
}

// Fixture that swaps the file dialog for the scripted one and gives each test a directory of its
// own, so that pastes run without a user and leave no files behind.
class ClipPictures : public TextTest {
  protected:
    void SetUp() override {
        TextTest::SetUp();
        clip_register_formats();
        // The process id keeps test processes running side by side apart. The remainder has at
        // most five digits, so the name stays within the eight characters of a DOS name.
        dir = fs::temp_directory_path() / ("cp" + std::to_string(getpid() % 100000));
        fs::create_directories(dir);
        // The hook is global, so the old one is kept for TearDown; otherwise later tests would get
        // the scripted answers.
        kept_dialog = fcmd_file_dialog;
        fcmd_file_dialog = scripted_dialog;
        load("ab¶");
        g_model.edit_mode = EDIT_FRAME;
        // The frame mode is held in two places, the model and ed_mode, and both are set so that
        // they agree.
        ed_mode = EDITMODE_FRAME;
        g_model.text_sel = TEXTSEL{};
    }
    void TearDown() override {
        fcmd_file_dialog = kept_dialog;
        // The frame clipboard and the frame selection are released before the base class tears
        // down what it set up.
        frame_clip_free();
        sel_remove(0, 0, EDITMODE_FRAME, &g_model.sel_frames);
        TextTest::TearDown();
        fs::remove_all(dir);
    }
    // The clipboard owns the handle once it is set, so callers don't free h. A failed ASSERT here
    // leaves only this helper; the test itself goes on.
    void put(UINT format, HANDLE h) {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        SetClipboardData(format, h);
        CloseClipboard();
    }
    // Answers 0 when the chapter doesn't list the file. The lookup goes by the DOS spelling, the
    // same one the dialog hands out.
    NEARPTR entry_of(const fs::path &p) { return chp_file_find(CHPK_IMAGE, 0, dos_of(p).c_str()); }
    fs::path dir;
    int (*kept_dialog)(int, const char *, const char *, char *) = nullptr;
};

TEST_F(ClipPictures, ABitmapBecomesAnImgFileThatNetpbmReadsWithTheSamePixels) {
    put(CF_DIB, mono_dib());
    EXPECT_EQ(clip_available_kind(), CLIPK_FRAMES);
    fs::path f = dir / "PIC.IMG";
    // The answer has no extension, while f above has one: the paste must add .IMG by itself.
    g_answer = dos_of(dir / "PIC");
    alert_rec_clear();
    EXPECT_EQ(frame_cut_copy_paste(2, 1, 0, 0), 0) << "a picture, no frames";
    ASSERT_TRUE(fs::exists(f)) << "the mask's extension is given";
    EXPECT_NE(entry_of(f), 0) << "the chapter lists the new file";
    int status = 0;
    // sh -c hands the first argument after the script over as $0, so the path is never pasted into
    // the script's text.
    std::string pnm = run({"sh", "-c", "gemtopnm \"$0\" | pnmtoplainpnm", f.string()}, &status);
    ASSERT_EQ(status, 0) << pnm;
    // Plain PBM: 1 is black.
    std::string bits;
    // The search starts at the size line and goes on after its end, since the digits of "P1" and
    // "16 2" would otherwise be counted as pixels.
    size_t at = pnm.find('\n', pnm.find("16 2"));
    for (char c : pnm.substr(at))
        if (c == '0' || c == '1')
            bits += c;
    // A clear bit is black in the bitmap and a 1 is black in PBM, so each bit shows up inverted:
    // 0x55 reads 10101010, and 0x00 0x01 reads fifteen ones and a zero.
    EXPECT_EQ(bits, "1010101010101010"
                    "1111111111111110");
}

TEST_F(ClipPictures, AnExistingFileIsReplacedOnlyWhenTheUserAgrees) {
    fs::path f = dir / "OLD.IMG";
    {
        std::ofstream o(f, std::ios::binary);
        // Three bytes, so a size of 3 later means that the file was left alone.
        o << "old";
    }
    g_answer = dos_of(f);
    // Answer 1 refuses and 2 agrees. The refusal has to come first: after an agreed paste the
    // chapter lists the file, and this would no longer be the case under test.
    for (int answer : {1, 2}) {
        SCOPED_TRACE(answer);
        put(CF_DIB, mono_dib());
        alert_rec_install(answer);
        clip_paste_image();
        EXPECT_EQ(alert_rec_count_number(58), 1) << "asked first";
        EXPECT_EQ(fs::file_size(f) == 3, answer == 1);
        EXPECT_EQ(entry_of(f) != 0, answer == 2);
    }
}

TEST_F(ClipPictures, AFileOfTheChapterIsNeverReplacedAndACancelledNameWritesNothing) {
    put(CF_DIB, mono_dib());
    fs::path f = dir / "MINE.IMG";
    g_answer = dos_of(f);
    alert_rec_clear();
    // The first paste creates the file and enters it in the chapter, which sets up the refusal
    // below.
    ASSERT_EQ(clip_paste_image(), 1);
    ASSERT_NE(entry_of(f), 0);
    auto written = fs::last_write_time(f);
    auto size = fs::file_size(f);
    alert_rec_install(2); // even a user who would agree
    put(CF_DIB, mono_dib());
    // The paste answers 1 although nothing is written: the result says that the picture was dealt
    // with, not that a file came of it.
    EXPECT_EQ(clip_paste_image(), 1);
    EXPECT_EQ(alert_rec_count_number(19), 1);
    // Alert 58 is the question about replacing. For a file of the chapter it must not even be
    // asked; alert 19 comes instead.
    EXPECT_EQ(alert_rec_count_number(58), 0);
    EXPECT_EQ(fs::last_write_time(f), written);
    EXPECT_EQ(fs::file_size(f), size);

    // An empty answer makes the scripted dialog return 0, as a cancel does.
    g_answer.clear();
    put(CF_DIB, mono_dib());
    uint16_t files = chp_file_count;
    EXPECT_EQ(clip_paste_image(), 1) << "cancelling still answers the paste";
    EXPECT_EQ(chp_file_count, files);
}

TEST_F(ClipPictures, AMetafileIsWrittenWithItsTrailerAndLibwmfRendersIt) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
    // Negative extents go in on purpose: the trailer must hold them without their sign, as 2540
    // and 1905.
    METAFILEPICT mp{MM_ANISOTROPIC, -2540, -1905, small_metafile()};
    std::memcpy(GlobalLock(h), &mp, sizeof mp);
    GlobalUnlock(h);
    put(CF_METAFILEPICT, h);
    fs::path f = dir / "ART.WMF";
    ASSERT_EQ(clip_paste_metafile(dos_of(f).c_str()), 1);
    std::ifstream in(f, std::ios::binary);
    // The extra parentheses round the first iterator keep this from being read as a function
    // declaration.
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The least possible size is the 14 bytes of trailer and the 18 of a metafile header; the
    // check also keeps the pointer below inside the buffer.
    ASSERT_GE(b.size(), 14u + 18u);
    const uint8_t *t = b.data() + b.size() - 14;
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(t), 4), "LMMF");
    EXPECT_EQ(t[4] | t[5] << 8, 2540);
    EXPECT_EQ(t[6] | t[7] << 8, 1905);
    // The trailer opens and closes with the same mark: mark at 0, extents at 4 and 6, a word at 8,
    // mark again at 10.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(t + 10), 4), "LMMF");
    int status = 0;
    std::string svg = run({"wmf2svg", f.string()}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(svg.find("<svg"), std::string::npos) << svg.substr(0, 200);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_METAFILEPICT)) << "the clipboard keeps its metafile";
}

} // namespace
