// EPSMETA.WLD: bounding boxes of plain and DOS EPS files. Boxes are
// checked against Ghostscript's bounding-box device, DOS files with TIFF
// and metafile previews are made by epstool and read back with its dump.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "docfiles/plugabi.h"
#include "dos/dos.h"
#include "epsmeta/epsbox.h"
#include "win/module.h"

namespace {

namespace fs = std::filesystem;

// Runs a program with its arguments (no shell); answers what it wrote on
// standard output and error, and its exit code.
std::string run(const std::vector<std::string> &args, int *code = nullptr) {
    // Both output streams of the child go into this one pipe, so a caller sees error text and
    // normal output together.
    int fd[2];
    if (pipe(fd) != 0)
        return "";
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fd[1], 1);
        dup2(fd[1], 2);
        close(fd[0]);
        close(fd[1]);
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        // execvp needs a null pointer behind the last argument. The strings belong to args, which
        // the child holds in its own copy of memory.
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails. _exit skips the exit handlers and stream buffers
        // inherited from the test process; 127 is the shell's customary code for a command that
        // was not found.
        _exit(127);
    }
    // The parent must drop its write end, or the read loop below would never see the end of the
    // pipe.
    close(fd[1]);
    std::string out;
    char buf[4096];
    // The pipe is drained before waitpid: a child with more output than the pipe holds would block
    // on its write while the parent waited for it to exit.
    for (ssize_t n; (n = read(fd[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<size_t>(n));
    close(fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code and is reported as -1.
    if (code)
        *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// The box line stands in the header and the optional trailer just before %%EOF, so a test can put
// "(atend)" in the first and the real box in the second.
std::string eps(const std::string &box_line, const std::string &body = "", const std::string &trailer = "") {
    return "%!PS-Adobe-3.0 EPSF-3.0\n" + box_line + "\n%%EndComments\n" + body + "showpage\n" + trailer +
           "%%EOF\n";
}

// A file held in memory, with the position that mem_seek sets and mem_read advances.
struct MEMIO {
    std::string data;
    size_t pos = 0;
};

uint16_t mem_read(void *ctx, uint16_t count, uint8_t *buffer) {
    auto *m = static_cast<MEMIO *>(ctx);
    // A position at or past the end reads 0 bytes; otherwise the count is cut to what is left.
    size_t n = m->pos < m->data.size() ? std::min<size_t>(count, m->data.size() - m->pos) : 0;
    memcpy(buffer, m->data.data() + m->pos, n);
    m->pos += n;
    return static_cast<uint16_t>(n);
}

int32_t mem_seek(void *ctx, int32_t offset, int from_end) {
    auto *m = static_cast<MEMIO *>(ctx);
    // The sum is taken in 64 bits, so an offset from the end cannot wrap. Only a position before
    // the start is refused; one past the end is accepted.
    int64_t to = from_end ? static_cast<int64_t>(m->data.size()) + offset : offset;
    if (to < 0)
        return -1;
    m->pos = static_cast<size_t>(to);
    return static_cast<int32_t>(to);
}

// A DOS EPS file: the header, then the PostScript and the previews.
std::string dos_eps(const std::string &ps, uint32_t wmf_len, uint32_t tiff_len, uint32_t ps_offset = 30,
                    int32_t ps_length = -1, size_t header_bytes = 30) {
    std::string h(30, '\0');
    const uint8_t magic[4] = {0xC5, 0xD0, 0xD3, 0xC6};
    memcpy(&h[0], magic, 4);
    // A negative ps_length means the true size of ps; any other value goes into the header as
    // given, which lets a test build a section that does not match the file.
    uint32_t len = ps_length < 0 ? static_cast<uint32_t>(ps.size()) : static_cast<uint32_t>(ps_length);
    // Three pairs of offset and length: PostScript, metafile, TIFF. The metafile follows the
    // PostScript directly and the TIFF follows the metafile.
    uint32_t words[6] = {ps_offset,
                         len,
                         30 + static_cast<uint32_t>(ps.size()),
                         wmf_len,
                         30 + static_cast<uint32_t>(ps.size()) + wmf_len,
                         tiff_len};
    // The 24 bytes fill positions 4 to 27, so eps_find_box meets the PostScript's offset at 4, its
    // length at 8, the metafile length at 16 and the TIFF length at 24.
    memcpy(&h[4], words, sizeof words);
    // A header_bytes below 30 shortens the header only; the offsets written above still count from
    // a 30-byte header.
    h.resize(header_bytes);
    return h + ps + std::string(wmf_len + tiff_len, 'P');
}

// The finder's answer together with the box it filled in.
struct Found {
    int ok;
    EPSBOX box;
};

// Runs the finder on a file image through the same EPSIO callbacks the library uses, but without
// DOS or a disk.
Found find(const std::string &file) {
    MEMIO m{file};
    EPSIO io{&m, mem_read, mem_seek};
    Found f{};
    f.ok = eps_find_box(&io, &f.box);
    return f;
}

TEST(EpsBox, TheBoxAndWhereItStands) {
    // 6000 newlines push the trailer beyond the first read of 4096 bytes, so the box can be found
    // only by the second read.
    std::string filler(6000, '\n');
    // The whole file is shorter than 4096 bytes, so the second search starts just behind the first
    // key instead of 4096 bytes before the end.
    std::string small_atend =
        eps("%%BoundingBox: (atend)", "0 0 moveto\n", "%%Trailer\n%%BoundingBox: 1 2 3 4\n");
    // In the rounding row only the first fraction digit counts and the sign is applied last: 10.4
    // gives 10, 10.5 gives 11, and -10.5 rounds to 11 and then becomes -11. In the 16-bit row,
    // 40000 passes 32768 at its fifth digit and is refused.
    struct {
        const char *what;
        std::string file;
        int ok;
        int16_t box[4];
    } cases[] = {
        {"a plain file", eps("%%BoundingBox: 0 0 612 792"), 1, {0, 0, 612, 792}},
        {"fractions round at .5", eps("%%BoundingBox: 10.4 10.5 -10.5 20"), 1, {10, 11, -11, 20}},
        {"in the trailer of a large file",
         eps("%%BoundingBox: (atend)", filler, "%%BoundingBox: 5 6 70 80\n"),
         1,
         {5, 6, 70, 80}},
        {"in the trailer of a short file", small_atend, 1, {1, 2, 3, 4}},
        // A little over 4096 bytes: the trailer's window still holds the
        // first "(atend)" line, which is not the box.
        {"a file a little over 4096 bytes",
         eps("%%BoundingBox: (atend)", std::string(4096 - 120, ' ') + "\n", "%%BoundingBox: 7 8 90 100\n"),
         1,
         {7, 8, 90, 100}},
        {"no box at all", eps("%%Title: none"), 0, {0, 0, 0, 0}},
        {"no width", eps("%%BoundingBox: 0 0 0 100"), 0, {0, 0, 0, 0}},
        {"no height", eps("%%BoundingBox: 0 50 10 50"), 0, {0, 0, 0, 0}},
        {"a number outside 16 bits", eps("%%BoundingBox: 0 0 40000 10"), 0, {0, 0, 0, 0}},
        {"numbers cut by the file's end", "%%BoundingBox: 1 2 3", 0, {0, 0, 0, 0}},
        {"an empty file", "", 0, {0, 0, 0, 0}},
        {"(atend) and no box behind it", eps("%%BoundingBox: (atend)"), 0, {0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        Found f = find(c.file);
        EXPECT_EQ(f.ok, c.ok) << c.what;
        // A failed search is checked for its answer alone, so the zero boxes in those rows are
        // never compared.
        if (c.ok) {
            int16_t got[4] = {f.box.llx, f.box.lly, f.box.urx, f.box.ury};
            EXPECT_EQ(memcmp(got, c.box, sizeof got), 0)
                << c.what << ": " << got[0] << " " << got[1] << " " << got[2] << " " << got[3];
            EXPECT_EQ(f.box.file_length, static_cast<int32_t>(c.file.size())) << c.what;
        }
    }
}

TEST(EpsBox, DosHeaders) {
    std::string ps = eps("%%BoundingBox: (atend)", std::string(6000, '\n'), "%%BoundingBox: 1 1 50 60\n");
    // The trailer read ends at the PostScript's end, not at the file's:
    // the preview after it holds a decoy.
    std::string decoy = "%%BoundingBox: 9 9 99 99\n";
    std::string file = dos_eps(ps, 0, static_cast<uint32_t>(decoy.size()));
    // The decoy takes the place of the preview's 'P' bytes, so its length matches the TIFF length
    // in the header.
    file.replace(file.size() - decoy.size(), decoy.size(), decoy);
    Found f = find(file);
    ASSERT_EQ(f.ok, 1);
    // 50 comes from the real trailer. A read up to the file's end would take the later decoy and
    // give 99.
    EXPECT_EQ(f.box.urx, 50);
    EXPECT_EQ(f.box.dos, 1);
    EXPECT_EQ(f.box.tiff_length, decoy.size());
    // A header of fewer than 30 bytes is no DOS header; a section whose
    // offset and length wrap past 32 bits is no box.
    std::string box_ps = eps("%%BoundingBox: 0 0 10 10");
    // The cut leaves only the magic and header words, one byte short of a full header. The search
    // then runs over those bytes as plain text and finds no key.
    EXPECT_EQ(find(dos_eps(box_ps, 0, 0, 30, -1, 29).substr(0, 29)).ok, 0);
    // 0xFFFFFFF0 + 0x20 would wrap to 0x10. The finder compares the offset with 0xFFFFFFFF - 0x20
    // first, so it refuses the section without doing the addition.
    EXPECT_EQ(find(dos_eps(box_ps, 0, 0, 0xFFFFFFF0u, 0x20)).ok, 0);
    Found ok = find(dos_eps(box_ps, 10, 0));
    EXPECT_EQ(ok.ok, 1);
    EXPECT_EQ(ok.box.wmf_length, 10u);
}

// ---- The library itself, on files of a temporary drive ----

class EpsFilter : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/epsmeta_XXXXXX";
        // mkdtemp replaces the X's in tmpl and creates the folder, so each test works in a fresh
        // one.
        dir_ = mkdtemp(tmpl);
        fs::create_directories(dir_ + "/win");
        fs::create_directories(dir_ + "/d");
        setenv("MIRVO_WINDIR", (dir_ + "/win").c_str(), 1);
        // Drives left by an earlier test are dropped before the layer starts again. The mapping
        // must come after dos_init and before a file is opened.
        dos_reset();
        dos_init();
        // Drive 3 is D:, counted from A: as 0; convert builds its paths on that letter.
        dos_map_drive(3, (dir_ + "/d").c_str());
        lib_ = LoadLibrary((std::string(MIRVO_DIST_DIR) + "/EPSMETA.WLD").c_str());
        // LoadLibrary answers a value below HINSTANCE_ERROR on failure. TearDown makes the same
        // test, so a library that did not load is not freed.
        ASSERT_GE(lib_, HINSTANCE_ERROR);
        init_ = reinterpret_cast<FLT_INIT_LLA_PROC>(GetProcAddress(lib_, FLT_ENTRY_INIT_LLA));
        convert_ = reinterpret_cast<FLT_CONVERT_LLA_PROC>(GetProcAddress(lib_, FLT_ENTRY_CONVERT_LLA));
        ASSERT_NE(init_, nullptr);
        ASSERT_NE(convert_, nullptr);
    }
    void TearDown() override {
        if (lib_ >= HINSTANCE_ERROR)
            FreeLibrary(lib_);
        dos_reset();
        fs::remove_all(dir_);
    }
    std::string path(const char *name) { return dir_ + "/d/" + name; }
    void put(const char *name, const std::string &bytes) {
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before the filter opens it.
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    // Converts D:\name; the box and preview bits in rec.
    uint32_t convert(const char *name, FLTPICREC *rec) {
        // Starts as 0xFFFF so that a 0 afterwards proves the filter wrote the word.
        uint16_t status = 0xFFFF;
        // The library keeps the address of this local, so every conversion is preceded by an init
        // with its own status word.
        init_(&status, nullptr, nullptr, nullptr, nullptr, 0);
        uint32_t r = convert_((std::string("D:\\") + name).c_str(), rec);
        EXPECT_EQ(status, 0) << "nothing written, no write error";
        return r;
    }
    static void box_of(const uint8_t *desc, int16_t out[4]) { memcpy(out, desc + FLT_DESC_BOX, 8); }
    std::string dir_;
    HINSTANCE lib_ = nullptr;
    FLT_INIT_LLA_PROC init_ = nullptr;
    FLT_CONVERT_LLA_PROC convert_ = nullptr;
};

TEST_F(EpsFilter, BoxesAgreeWithGhostscriptsBoundingBoxDevice) {
    const char *drawings[] = {
        "newpath 10 20 moveto 110.3 70.6 lineto 5 setlinewidth stroke\n",
        "newpath 200 300 50 0 360 arc fill\n",
        "newpath -40 -30 moveto 10 90 lineto 60 -5 lineto closepath fill\n",
    };
    int i = 0;
    for (const char *d : drawings) {
        std::string ps = path("draw.ps");
        std::ofstream(ps) << d << "showpage\n";
        // The bbox device writes its result to standard error, which run collects along with
        // standard output.
        std::string out = run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=bbox", ps});
        size_t at = out.find("%%BoundingBox:");
        ASSERT_NE(at, std::string::npos) << out;
        std::string line = out.substr(at, out.find('\n', at) - at);
        int gb[4] = {0, 0, 0, 0};
        // Each "%%" in a scanf format matches one percent sign, so four of them match the two that
        // open the line.
        ASSERT_EQ(sscanf(line.c_str(), "%%%%BoundingBox: %d %d %d %d", &gb[0], &gb[1], &gb[2], &gb[3]), 4)
            << line;
        std::string name = "D" + std::to_string(i++) + ".EPS";
        // The measured box line and the same drawing make up the test file, so the filter must
        // report exactly the numbers Ghostscript gave.
        std::string file = eps(line, d);
        put(name.c_str(), file);
        uint8_t desc[FLT_DESC_BYTES] = {0};
        FLTPICREC rec{};
        rec.desc = desc;
        EXPECT_EQ(convert(name.c_str(), &rec), file.size()) << "the file's length";
        int16_t box[4];
        box_of(desc, box);
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(box[k], gb[k]) << d;
        EXPECT_EQ(rec.preview, 0) << "a plain file has no preview";
    }
}

TEST_F(EpsFilter, PreviewsOfEpstoolsDosFiles) {
    put("PLAIN.EPS", eps("%%BoundingBox: 10 20 110 70", "newpath 10 20 moveto 110 70 lineto stroke\n"));
    struct {
        const char *command;
        const char *name;
        uint8_t bit;
    } previews[] = {{"--add-tiff4-preview", "TIFF.EPS", FLTPIC_TIFF},
                    {"--add-metafile-preview", "WMF.EPS", FLTPIC_METAFILE}};
    for (const auto &p : previews) {
        int code = -1;
        // epstool makes the DOS file from the plain one. Its exit code is checked first, so a
        // missing or failing tool stops the test with its own output.
        std::string out = run({"epstool", "--quiet", p.command, path("PLAIN.EPS"), path(p.name)}, &code);
        ASSERT_EQ(code, 0) << out;
        std::string dump = run({"epstool", "--dump", path(p.name)});
        int bb[4];
        size_t at = dump.find("boundingbox ");
        ASSERT_NE(at, std::string::npos) << dump;
        ASSERT_EQ(sscanf(dump.c_str() + at, "boundingbox %d %d %d %d", &bb[0], &bb[1], &bb[2], &bb[3]), 4);
        unsigned long wmf_len = 0, tiff_len = 0, a = 0, b = 0, c = 0;
        at = dump.find("doseps:");
        ASSERT_NE(at, std::string::npos) << dump;
        // The dump gives an offset and a length for each section. The offsets of both previews
        // land in c and are dropped; only the two lengths are compared later.
        ASSERT_EQ(sscanf(dump.c_str() + at, "doseps: ps=%lu %lu wmf=%lu %lu tiff=%lu %lu", &a, &b, &c,
                         &wmf_len, &c, &tiff_len),
                  6);
        uint8_t desc[FLT_DESC_BYTES] = {0};
        FLTPICREC rec{};
        rec.desc = desc;
        EXPECT_EQ(convert(p.name, &rec), fs::file_size(path(p.name)));
        int16_t box[4];
        box_of(desc, box);
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(box[k], bb[k]) << p.name;
        EXPECT_EQ(rec.preview, p.bit) << p.name;
        EXPECT_EQ(p.bit == FLTPIC_METAFILE, wmf_len != 0) << "the dump agrees";
        EXPECT_EQ(p.bit == FLTPIC_TIFF, tiff_len != 0) << "the dump agrees";
        // A record that already has a preview bit keeps its bits.
        FLTPICREC kept{};
        kept.desc = desc;
        // The bit set in advance is the one the file does not carry, so a filter that added the
        // file's own bit would change the value.
        kept.preview = p.bit == FLTPIC_TIFF ? FLTPIC_METAFILE : FLTPIC_TIFF;
        uint8_t before = kept.preview;
        convert(p.name, &kept);
        EXPECT_EQ(kept.preview, before);
    }
}

TEST_F(EpsFilter, NoBoxChangesNothing) {
    // Width 0 makes the box useless: the file opens and its key is found, yet the answer is still
    // 0.
    put("FLAT.EPS", eps("%%BoundingBox: 0 0 0 100"));
    uint8_t desc[FLT_DESC_BYTES];
    // A fill other than zero shows whether the filter touches the descriptor at all, since a box
    // of zeros would go unnoticed in a cleared one.
    memset(desc, 0x5A, sizeof desc);
    FLTPICREC rec{};
    rec.desc = desc;
    EXPECT_EQ(convert("FLAT.EPS", &rec), 0u);
    EXPECT_EQ(convert("NONE.EPS", &rec), 0u) << "a file that cannot be opened";
    for (uint8_t b : desc)
        EXPECT_EQ(b, 0x5A);
    EXPECT_EQ(rec.preview, 0);
    // The version entry.
    auto version = reinterpret_cast<FLT_VERSION_PROC>(GetProcAddress(lib_, "EPSMETA_WLD_GETVERSION"));
    ASSERT_NE(version, nullptr);
    // All bytes start as 1, so the 0 expected in byte 5 can only come from the version entry.
    uint8_t record[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    char text[FLT_VERSION_BYTES];
    version(record, text);
    EXPECT_STREQ(text, "EPSMETA.WLD\t09/14/92 07:33 4.1");
    EXPECT_EQ(record[5], 0);
}

} // namespace
