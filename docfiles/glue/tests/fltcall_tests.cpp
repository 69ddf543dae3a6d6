// Text import and export through the filter libraries of a temporary
// program directory: TAGTEXT.WLD over the program's call-backs, the order
// in which a filter calls them, the statuses that end an import, and the
// call-backs' own checks of what a filter hands back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compose/hyph.h"
#include "docfiles/fltcall.h"
#include "docfiles/fltreg.h"
#include "docfiles/fltshim.h"
#include "docfiles/safesave.h"
#include "dos/dos.h"
#include "model_fixture.h"
#include "render/fonts.h"
#include "win/module.h"

namespace {

namespace fs = std::filesystem;

// One text block in comparable form: the name of its tag and its raw bytes, including the closing
// 25 and other control codes. Imports, the golden file and hand-written expectations are all
// brought to this form, so a single EXPECT_EQ compares whole chains.
struct Block {
    std::string tag;
    Bytes text;
    bool operator==(const Block &o) const { return tag == o.tag && text == o.text; }
};

// GoogleTest prints blocks through this operator when a comparison fails. Bytes outside printable
// ASCII appear in hex, so a stray 23 or 25 shows up as \x17 or \x19.
std::ostream &operator<<(std::ostream &os, const Block &b) {
    os << b.tag << ":";
    for (uint8_t c : b.text)
        if (c < 32 || c >= 127)
            os << "\\x" << std::hex << int(c) << std::dec;
        else
            os << char(c);
    return os;
}

int g_abort_after = -1; // abort when this many nodes are linked (-1 never)
int g_linked = 0;

std::vector<std::string> g_progress;

void progress_line(void *, const char *text) {
    g_progress.push_back(text);
}

// The count goes up on each call, and the answer stays true once the limit is reached. Only SetUp
// sets the count back to zero, so two imports in one test add up.
int abort_check(void *) {
    ++g_linked;
    return g_abort_after >= 0 && g_linked >= g_abort_after;
}

// Fixture that gives each test its own program directory as drive C: with TAGTEXT.WLD in it, a
// body tag as the default, and the two host hooks above. Tests write a file with put_file, run it
// through import or export_to, and compare blocks or bytes. The two transfer helpers go through
// the flt_shim calls, as opposed to the later tests that call the call-backs directly.
class FilterText : public ModelTest {
  protected:
    void SetUp() override {
        ModelTest::SetUp();
        tag_list = &tag_lists[TAGLIST_BODY];
        NEARPTR body = ptag_add_copy(0, "Body Text");
        tag_list->deflt = body;
        memset(rnd_font_table, 0, sizeof rnd_font_table);
        // mkdtemp writes the final name into this array, so it cannot be a pointer to a literal.
        char tmpl[] = "/tmp/fltcall_XXXXXX";
        dir_ = mkdtemp(tmpl);
        fs::create_directories(dir_ + "/win");
        fs::create_directories(dir_ + "/prog");
        setenv("MIRVO_WINDIR", (dir_ + "/win").c_str(), 1);
        dos_reset();
        dos_init();
        // Drives count from zero, so 2 is C:, the drive used in the paths of these tests.
        dos_map_drive(2, (dir_ + "/prog").c_str());
        fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", dir_ + "/prog/TAGTEXT.WLD");
        // Exactly one filter is expected because one library was copied. A failure here is fatal,
        // and GoogleTest then skips the test body.
        ASSERT_EQ(flt_scan("C:\\", FLT_MAKER_TEXT), 1);
        flt_current = FLTCURRENT{};
        g_abort_after = -1;
        g_linked = 0;
        // Hooks that are not set below stay null.
        FLTHOST host{};
        host.abort_check = abort_check;
        host.progress_line = progress_line;
        flt_set_host(&host);
        g_progress.clear();
        file_error = 0;
    }
    void TearDown() override {
        flt_set_host(nullptr);
        flt_free_callbacks();
        flt_reset();
        dos_reset();
        fs::remove_all(dir_);
        ModelTest::TearDown();
    }
    void put_file(const char *name, const std::string &bytes) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and can be opened through the DOS calls right after.
        std::ofstream(dir_ + "/prog/" + name, std::ios::binary) << bytes;
    }
    // A file that cannot be opened gives an empty string, which the comparisons then report.
    std::string get_file(const char *name) {
        std::ifstream in(dir_ + "/prog/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Imports a file as the chapter's file list does: verify, then read.
    MEMHANDLE import(const char *name, uint16_t options = 0) {
        std::string path = std::string("C:\\") + name;
        int h = 0;
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_EQ(dos_open(path.c_str(), DOS_OPEN_READ, &h), 0);
        flt_set_current(FLT_KIND_TEXT, 0);
        flt_set_current_path(path.c_str());
        flt_current.options = options;
        EXPECT_EQ(txt_import_begin(), 1);
        MEMHANDLE first = 0;
        // The read runs only after a positive verify, so a file the filter refuses gives handle 0,
        // just like a failed read. The import is ended and the file closed on both paths.
        if (flt_shim_verify(static_cast<int16_t>(h), 0, 0) > 0)
            first = flt_shim_read(static_cast<int16_t>(h), 0, 0);
        txt_import_end();
        dos_close(h);
        return first;
    }
    // Sends the chain through the current filter's write call and returns that call's result,
    // which the tests expect to be nonzero on success.
    int16_t export_to(const char *name, MEMHANDLE first) {
        std::string path = std::string("C:\\") + name;
        int h = 0;
        EXPECT_EQ(dos_create(path.c_str(), 0, &h), 0);
        flt_set_current(FLT_KIND_TEXT, 0);
        flt_set_current_path(path.c_str());
        int16_t r = flt_shim_write(static_cast<int16_t>(h), first, "C:\\X.$$A", "C:\\X.$$P");
        dos_close(h);
        return r;
    }
    std::vector<Block> blocks(MEMHANDLE first) {
        std::vector<Block> out;
        // The limit of 10000 blocks keeps a chain that was linked into a ring from hanging the
        // test.
        for (MEMHANDLE b = first; b && out.size() < 10000; b = mem_h_next(b)) {
            Block k;
            NEARPTR tag = mem_h_type(b);
            // A tag without a record shows as "?", so a wrong tag gives a readable mismatch
            // instead of a null access.
            k.tag = tagrec_host(tag) ? tagrec_host(tag)->name : "?";
            k.text = data(b);
            out.push_back(k);
        }
        return out;
    }
    // Handles in use: the free slots of every handle table, counted down.
    long handles_in_use() {
        // Only differences between two results mean something. With 500 free slots it returns
        // -500, and after one allocation -499, which is one more in use. Tests take it before and
        // after to prove that nothing leaked.
        long n = 0;
        for (uint16_t t = 1; t < MEM_TABLES; t++)
            n += mem_table_free(t);
        return -n;
    }
    std::string dir_;
};

// Reads one block per line: tag name, a tab, then the text. \x19 stands for the byte 25, and a
// doubled backslash for a single one. Each line needs its tab: without it, tab + 1 wraps to 0 and
// the whole line becomes both tag and text.
std::vector<Block> read_golden(const std::string &path) {
    std::vector<Block> out;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        size_t tab = line.find('\t');
        Block b;
        b.tag = line.substr(0, tab);
        for (size_t i = tab + 1; i < line.size(); i++) {
            if (line[i] == '\\' && line[i + 1] == 'x') {
                b.text.push_back(static_cast<uint8_t>(std::stoi(line.substr(i + 2, 2), nullptr, 16)));
                // Three here and one from the loop step over the four characters of \xNN.
                i += 3;
            } else if (line[i] == '\\') {
                b.text.push_back('\\');
                i++;
            } else {
                b.text.push_back(static_cast<uint8_t>(line[i]));
            }
        }
        out.push_back(b);
    }
    return out;
}

TEST_F(FilterText, TheBundledSampleImportsIntoTheHandWrittenBlocks) {
    std::ifstream sample(std::string(MIRVO_SOURCE_DIR) + "/samples/tagtext/SAMPLE.TXT", std::ios::binary);
    std::stringstream s;
    s << sample.rdbuf();
    // The copy is needed because the import reads through C:, which is mapped to the temporary
    // program directory.
    put_file("SAMPLE.TXT", s.str());
    MEMHANDLE first = import("SAMPLE.TXT");
    ASSERT_NE(first, 0);
    EXPECT_EQ(flt_current.status, FLTST_OK);
    EXPECT_EQ(blocks(first), read_golden(std::string(MIRVO_SOURCE_DIR) + "/samples/tagtext/SAMPLE.GOLD"));
    EXPECT_EQ(mem_h_prev(first), 0) << "the list head is gone";
}

// Text is imported, exported and imported again, and the two block lists must match. The exported
// spelling may differ from the input, as with <233>, so the text itself is checked only for chosen
// pieces.
TEST_F(FilterText, ReadWriteReadKeepsTheText) {
    put_file("IN.TXT",
             "@PARAFILTR ON =\r\n\r\n\r\n\r\n@Head = Caf\xC3\xA9 <B>bold<D> <$!~12>\r\n\r\n"
             "line<R>break <F12P10.5>font<F255P255> <233> <<x>>\r\n\r\n@Head = \r\n\r\n@@at\r\n\r\n");
    MEMHANDLE first = import("IN.TXT");
    ASSERT_NE(first, 0);
    EXPECT_EQ(flt_current.options & FLTOPT_MARKER, FLTOPT_MARKER) << "the marker paragraph was met";
    std::vector<Block> once = blocks(first);
    // The four are the Head paragraph, the untagged line, the empty Head paragraph, which stays
    // because it names a tag, and the one starting with @@.
    ASSERT_EQ(once.size(), 4u) << "the marker and the empty untagged paragraph after it are left out";
    EXPECT_EQ(once[0].tag, "Head");
    // A doubled @ at the start of a paragraph stands for one literal @ rather than a tag name. The
    // 25 ends the paragraph.
    EXPECT_EQ(once[3].text, (Bytes{'@', 'a', 't', 25}));
    ASSERT_NE(export_to("OUT.TXT", first), 0);
    std::string out = get_file("OUT.TXT");
    // rfind with position 0 can match only at the start, so this asks whether the output begins
    // with the marker paragraph.
    EXPECT_EQ(out.rfind("@PARAFILTR ON =\r\n\r\n", 0), 0u) << out;
    EXPECT_NE(out.find("@Head = Caf\xC3\xA9 <B>bold<D>"), std::string::npos) << out;
    EXPECT_NE(out.find("line<R>break"), std::string::npos) << out;
    EXPECT_NE(out.find("<$!~12>"), std::string::npos) << out;
    EXPECT_NE(out.find(" \xCE\x98 <<x>>"), std::string::npos) << "code 233, Theta, in UTF-8" << out;
    MEMHANDLE again = import("OUT.TXT");
    EXPECT_EQ(blocks(again), once);
    txt_free_chain(first);
    txt_free_chain(again);
}

TEST_F(FilterText, ImportedParagraphsAreHyphenated) {
    ASSERT_NE(ptag_add_copy(tag_list->deflt, "Head"), 0); // made before the default tag hyphenates
    // The tag is changed by taking a copy, setting the flag and storing it back. "Head" was copied
    // earlier and so stays without the flag.
    TAGREC *t = ptag_copy(tag_list->deflt);
    ASSERT_NE(t, nullptr);
    t->flags |= TAGF_HYPHENATE;
    ptag_store(tag_list->deflt, t);
    // Hyphens in the list mark the allowed breaks. In imported text each one becomes a byte 23.
    const char words[] = "hy-phen-ation\n";
    hyph_list_load(0, words, strlen(words));
    put_file("HYPH.TXT", "the hyphenation pass\r\n\r\n@Head = hyphenation\r\n\r\n");
    MEMHANDLE first = import("HYPH.TXT");
    // The lists can go before the comparison, since the breaks are already bytes in the text.
    hyph_lists_free();
    std::vector<Block> got = blocks(first);
    ASSERT_EQ(got.size(), 2u);
    // The breaks of hy-phen-ation put a 23 after "hy" and after "phen". The words around it are
    // not in the list and stay as they were.
    EXPECT_EQ(got[0].text, (Bytes{'t', 'h', 'e', ' ', 'h', 'y', 23,  'p', 'h', 'e', 'n', 23,
                                  'a', 't', 'i', 'o', 'n', ' ', 'p', 'a', 's', 's', 25}));
    EXPECT_EQ(got[1].text, (Bytes{'h', 'y', 'p', 'h', 'e', 'n', 'a', 't', 'i', 'o', 'n', 25}))
        << "a tag that does not hyphenate";
    txt_free_chain(first);
}

TEST_F(FilterText, ExportWritesEveryParagraphOfABlockAndLeavesOutGeneratedText) {
    NEARPTR head = ptag_add_copy(tag_list->deflt, "Head");
    // Two paragraphs in one block, each closed by a 25. The bytes from one 24 to the next form a
    // record inside the second paragraph, which the export writes as <B>.
    MEMHANDLE two = block(Bytes{'a', 25, 'b', 24, 255, 255, 0x02, 0x07, 255, 0, 0, 24, 'c', 25}, head);
    MEMHANDLE generated = block(Bytes{'g', 'e', 'n', 25}, head, TB_GENERATED);
    MEMHANDLE plain = block(Bytes{'p', 'l', 'a', 'i', 'n'}, tag_list->deflt); // its end is missing
    chain({two, generated, plain});
    ASSERT_NE(export_to("OUT.TXT", two), 0);
    // The tag is repeated for the second paragraph of the block, the generated block is missing,
    // and the default tag is not named. The last paragraph gets its line ends although its block
    // had no 25.
    EXPECT_EQ(get_file("OUT.TXT"), "@Head = a\r\n\r\n@Head = b<B>c\r\n\r\nplain\r\n\r\n");
    txt_free_chain(two);
}

TEST_F(FilterText, TheProgressLineChangesEverySixteenNodes) {
    std::string many;
    for (int i = 0; i < 40; i++)
        many += "paragraph\r\n\r\n";
    put_file("MANY.TXT", many);
    MEMHANDLE first = import("MANY.TXT");
    ASSERT_NE(first, 0);
    EXPECT_EQ(blocks(first).size(), 40u);
    // Forty nodes pass 16 and 32 but not 48, hence two calls. The first shows message 1086 and the
    // second the path of the file.
    ASSERT_EQ(g_progress.size(), 2u) << "at the 16th and the 32nd node";
    EXPECT_STREQ(g_progress[0].c_str(), msg_text(1086));
    EXPECT_EQ(g_progress[1], "C:\\MANY.TXT");
    txt_free_chain(first);
}

TEST_F(FilterText, AFileWithANulIsNotTaggedText) {
    // The length has to be given, or the string would stop at the NUL and the file would hold just
    // "ab".
    put_file("BIN.TXT", std::string("ab\0cd", 5));
    long before = handles_in_use();
    EXPECT_EQ(import("BIN.TXT"), 0);
    EXPECT_EQ(handles_in_use(), before);
}

TEST_F(FilterText, NoFilterForTheFormatReadsNothingAndSaysNothing) {
    // No registered text filter has format 9, so the verify has nothing to call; the handle 5
    // below was never opened. The result is 0 with user_abort set.
    flt_set_current(FLT_KIND_TEXT, 9);
    EXPECT_EQ(flt_shim_verify(5, 0, 0), 0);
    EXPECT_EQ(flt_current.user_abort, 1);
    EXPECT_EQ(flt_locate(), nullptr);
}

TEST_F(FilterText, TooLongParagraphsAndAnAbortLeaveNothingBehind) {
    long before = handles_in_use();
    // The middle paragraph is longer than the 8000 bytes the filter asks for per node. By then
    // "first" has been read, so the handle count also covers what came before the failure.
    put_file("LONG.TXT", "first\r\n\r\n" + std::string(9000, 'x') + "\r\n\r\nlast");
    EXPECT_EQ(import("LONG.TXT"), 0);
    EXPECT_EQ(flt_current.status, FLTST_TOO_LONG);
    EXPECT_EQ(handles_in_use(), before);
    std::string many;
    for (int i = 0; i < 40; i++)
        many += "paragraph " + std::to_string(i) + "\r\n\r\n";
    put_file("MANY.TXT", many);
    // Calls counted during the import above also go towards these 20, since g_linked is not reset
    // in between.
    g_abort_after = 20;
    EXPECT_EQ(import("MANY.TXT"), 0);
    // An abort by the user ends with the same status as a lack of memory; there is no status of
    // its own for it here.
    EXPECT_EQ(flt_current.status, FLTST_NO_MEMORY);
    EXPECT_LE(g_linked, 21) << "the import stops at the abort";
    EXPECT_EQ(handles_in_use(), before);
}

// ---- Line art through the shim ----

TEST_F(FilterText, TheLineArtShimCopiesTheBoxAndPreviewBitsIntoTheEntry) {
    fs::copy_file(std::string(MIRVO_DIST_DIR) + "/EPSMETA.WLD", dir_ + "/prog/EPSMETA.WLD");
    // The directory now holds two filters, so this second scan must count both.
    ASSERT_EQ(flt_scan("C:\\", FLT_MAKER_TEXT), 2);
    // A DOS EPS file with a TIFF preview only.
    std::string ps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: -5 10 200 300\n%%EndComments\nshowpage\n";
    // The header is 30 bytes: 4 of magic, six 32-bit words, and 2 that stay zero. The words are
    // offset and length pairs for the PostScript, the metafile (none here) and the TIFF part,
    // which follows the PostScript directly.
    std::string file(30, '\0');
    const uint32_t words[6] = {30, static_cast<uint32_t>(ps.size()),      0,
                               0,  static_cast<uint32_t>(30 + ps.size()), 8};
    const uint8_t magic[4] = {0xC5, 0xD0, 0xD3, 0xC6};
    memcpy(&file[0], magic, 4);
    // The words are copied in the machine's own byte order, which matches the little-endian file
    // format only on a little-endian machine.
    memcpy(&file[4], words, sizeof words);
    file += ps + std::string(8, 'T');
    put_file("PIC.EPS", file);
    NEARPTR entry = chp_file_new(CHPK_LINE_ART, 7);
    ASSERT_NE(entry, 0);
    CHPFILE *e = chp_file_host(entry);
    // A flag set beforehand shows that the shim adds to the flags: 0x0001 with the preview bit
    // 0x0040 gives 0x0041.
    e->flags = 0x0001;
    CHPFILEDESC *d = chp_file_desc(entry);
    ASSERT_NE(d, nullptr);
    strcpy(d->path, "C:\\PIC.EPS");
    flt_set_current(FLT_KIND_LINEART, 7);
    EXPECT_EQ(flt_shim_lineart("C:\\PIC.EPS", e), static_cast<int16_t>(file.size()));
    EXPECT_EQ(flt_lineart_result(), file.size());
    int16_t box[4];
    memcpy(box, d->box, sizeof box);
    EXPECT_EQ(box[0], -5);
    EXPECT_EQ(box[1], 10);
    EXPECT_EQ(box[2], 200);
    EXPECT_EQ(box[3], 300);
    uint16_t flags = e->flags;
    EXPECT_EQ(flags, 0x0041) << "the TIFF preview bit, the other flags kept";
    EXPECT_STREQ(d->path, "C:\\PIC.EPS") << "nothing else of the descriptor changes";
    chp_file_free(entry);
}

// ---- The call-backs as a misbehaving filter would call them ----

TEST_F(FilterText, TheCallBacksRefuseWhatIsNotTheFiltersOwn) {
    long before = handles_in_use();
    uint16_t ctx[3] = {0, 0, 0};
    // These calls follow the order a filter uses: take a list head, register the context, then
    // allocate, fill, tag and hand back nodes, and finally close the list. The first context word
    // receives the status.
    MEMHANDLE head = flt_cb_lt_alloc();
    ASSERT_NE(head, 0);
    flt_cb_ld_init(ctx);
    // This block comes from the fixture and not from flt_cb_tn_alloc, so the call-backs must not
    // accept its handle.
    MEMHANDLE stranger = block(Bytes{'s', 25});
    EXPECT_EQ(flt_cb_gt_txsgm(stranger), nullptr) << "a node the filter did not ask for";
    flt_cb_tn_free(stranger);
    EXPECT_EQ(data(stranger), (Bytes{'s', 25})) << "and cannot free";
    // A good node, then one longer than its block (status 4).
    MEMHANDLE a = flt_cb_tn_alloc(tag_list->deflt, 100);
    uint8_t *t = flt_cb_gt_txsgm(a);
    ASSERT_NE(t, nullptr);
    memcpy(t, "ok\x19", 3);
    flt_cb_ld_comp(a, "Head");
    // The return value is the node to link the next one after: the new node if it was accepted, or
    // the previous one if it was refused. That is why the refusals below expect a.
    EXPECT_EQ(flt_cb_ld_shrin(head, a, 3), a);
    EXPECT_EQ(ctx[0], FLTST_OK);
    MEMHANDLE b = flt_cb_tn_alloc(tag_list->deflt, 100);
    EXPECT_EQ(flt_cb_ld_shrin(a, b, 200), a) << "refused before linking";
    EXPECT_EQ(ctx[0], FLTST_TOO_LONG);
    // The status is cleared by hand, so that the next check cannot pass on an old value.
    ctx[0] = 0;
    // Nodes that do not step cleanly: no 25 at the end, a 25 inside, a
    // record cut short.
    const Bytes bad[] = {{'n', 'o'}, {'a', 25, 'b', 25}, {'x', 24, 1, 2, 25}};
    for (const Bytes &bytes : bad) {
        MEMHANDLE c = flt_cb_tn_alloc(tag_list->deflt, 100);
        memcpy(flt_cb_gt_txsgm(c), bytes.data(), bytes.size());
        EXPECT_EQ(flt_cb_ld_shrin(a, c, static_cast<uint16_t>(bytes.size())), a);
        EXPECT_EQ(ctx[0], FLTST_NO_MEMORY);
        ctx[0] = 0;
    }
    // A long name is read within its bounds and cut to 15 characters.
    MEMHANDLE d = flt_cb_tn_alloc(tag_list->deflt, 10);
    memcpy(flt_cb_gt_txsgm(d), "\x19", 1);
    std::string long_name(200, 'N');
    flt_cb_ld_comp(d, long_name.c_str());
    EXPECT_EQ(flt_cb_ld_shrin(a, d, 1), d);
    // Closing the list returns the first text node. The chain holds just the two accepted nodes,
    // without the head or the refused ones.
    MEMHANDLE first = flt_cb_ld_exit(head);
    std::vector<Block> got = blocks(first);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (Block{"Head", Bytes{'o', 'k', 25}}));
    EXPECT_EQ(got[1].tag, std::string(15, 'N'));
    txt_free_chain(first);
    // The test must free this block itself, since the call-back declined to.
    mem_h_free(stranger);
    EXPECT_EQ(handles_in_use(), before) << "refused nodes are freed";
}

TEST_F(FilterText, AnImportTheFilterNeverEndsLeavesNothing) {
    long before = handles_in_use();
    uint16_t ctx[3] = {0, 0, 0};
    MEMHANDLE head = flt_cb_lt_alloc();
    flt_cb_ld_init(ctx);
    MEMHANDLE a = flt_cb_tn_alloc(tag_list->deflt, 50);
    memcpy(flt_cb_gt_txsgm(a), "x\x19", 2);
    flt_cb_ld_shrin(head, a, 2);
    // At this point there is a list head, one linked node and one node still with the filter. The
    // reset has to release all three, as flt_cb_ld_exit is not called.
    flt_cb_tn_alloc(tag_list->deflt, 50); // held, never handed back
    flt_callbacks_reset();
    EXPECT_EQ(handles_in_use(), before);
}

TEST_F(FilterText, TheTextAddressStaysMappedUntilTheNodeIsHandedBack) {
    uint16_t ctx[3] = {0, 0, 0};
    MEMHANDLE head = flt_cb_lt_alloc();
    flt_cb_ld_init(ctx);
    MEMHANDLE a = flt_cb_tn_alloc(tag_list->deflt, 8000);
    uint8_t *t = flt_cb_gt_txsgm(a);
    ASSERT_NE(t, nullptr);
    // Other blocks mapped meanwhile (pages outside the frames fault).
    std::vector<MEMHANDLE> others;
    // Another 144000 bytes are mapped while t is still in use. If that pushed out the node's page,
    // the memset below would fault.
    for (int i = 0; i < 12; i++) {
        others.push_back(mem_h_alloc(0, 12000));
        ASSERT_NE(mem_h_addr(others.back()), nullptr);
    }
    memset(t, 'q', 7999);
    t[7999] = 25;
    // A node filled to its last byte is still accepted: 8000 used of 8000 asked for.
    EXPECT_EQ(flt_cb_ld_shrin(head, a, 8000), a);
    MEMHANDLE first = flt_cb_ld_exit(head);
    EXPECT_EQ(data(first).size(), 8000u);
    for (MEMHANDLE h : others)
        mem_h_free(h);
    txt_free_chain(first);
}

TEST_F(FilterText, SharedCallBacks) {
    char out[FLT_SPRINTF_BYTES];
    struct {
        const char *format;
        int16_t a[5];
        const char *want;
    } cases[] = {
        {"%d-%u-%x-%05d", {-1, -1, 255, 42, 0}, "-1-65535-ff-00042"},
        {"%s %f %n %%", {1, 2, 3, 4, 5}, "%s %f %n %"},
        {"%c%c%i", {'o', 'k', 7, 0, 0}, "ok7"},
        {"%d%d%d%d%d%d", {1, 2, 3, 4, 5}, "12345%d"},
        {"%99999999d", {1, 0, 0, 0, 0}, "%99999999d"},
    };
    for (const auto &c : cases) {
        flt_cb_sprintf(out, c.format, c.a[0], c.a[1], c.a[2], c.a[3], c.a[4]);
        EXPECT_STREQ(out, c.want) << c.format;
    }
    std::string huge(1000, 'z');
    // The result counts the characters without the terminator, hence one less than the buffer.
    EXPECT_EQ(flt_cb_sprintf(out, huge.c_str(), 0, 0, 0, 0, 0), FLT_SPRINTF_BYTES - 1) << "cut at its size";
    double ip = 0, fp = 0;
    // Both parts carry the sign of the number.
    flt_cb_modf(-2.75, &ip, &fp);
    EXPECT_EQ(ip, -2.0);
    EXPECT_EQ(fp, -0.75);
    EXPECT_EQ(flt_cb_fmw(flt_cb_fmb(77)), 77);
    int16_t v = 0;
    EXPECT_EQ(flt_cb_tbi_fpt("1.5in", &v, 0, 0), 1);
    // 1.5 inches at 1200 units per inch.
    EXPECT_EQ(v, 1800);
    char text[FLT_MEAS_TEXT_BYTES];
    // The way back, in points: 1800 * 72 / 1200 = 108, with three fraction digits.
    flt_cb_tbo_fpt(1800, text, 0, 3);
    EXPECT_STREQ(text, "108.000");
}

// ---- The order in which TAGTEXT.WLD calls the call-backs ----

struct Recorder {
    std::vector<std::string> calls;
    int nodes_left = 100;
    bool no_segment = false;
    uint16_t next = 100;
    // Indexed by handle. Handles start at 100 and at most 100 nodes are given out, so 400 entries
    // suffice. The outer vector never grows, so text addresses already handed to the filter stay
    // valid.
    std::vector<std::vector<uint8_t>> store = std::vector<std::vector<uint8_t>>(400);
    uint16_t *context = nullptr;
    int shrink_status = 0; // written into the context by the second _DLLLD_SHRIN
    int shrinks = 0;
};
// The call-backs are plain function pointers with no argument for user data, so they find the
// current recorder here. It must be set before the filter runs.
Recorder *g_rec;

uint16_t r_lt_alloc() {
    g_rec->calls.push_back("LT_ALLOC");
    return 1;
}
uint16_t *r_ld_init(uint16_t *c) {
    g_rec->calls.push_back("LD_INIT");
    g_rec->context = c;
    return c;
}
uint16_t r_tn_alloc(uint16_t, uint16_t bytes) {
    g_rec->calls.push_back("TN_ALLOC " + std::to_string(bytes));
    // With nodes_left at 1 the first request succeeds and the second gets 0, the sign for no
    // memory.
    if (g_rec->nodes_left-- <= 0)
        return 0;
    uint16_t h = g_rec->next++;
    g_rec->store[h].assign(bytes, 0);
    return h;
}
uint8_t *r_gt_txsgm(uint16_t h) {
    g_rec->calls.push_back("GT_TXSGM");
    return g_rec->no_segment ? nullptr : g_rec->store[h].data();
}
uint16_t r_ld_flag(uint16_t, uint16_t flags) {
    g_rec->calls.push_back("LD_FLAG");
    return flags & ~6;
}
void r_tn_free(uint16_t) {
    g_rec->calls.push_back("TN_FREE");
}
void r_ld_comp(uint16_t, const char *name) {
    g_rec->calls.push_back(std::string("LD_COMP ") + name);
}
uint16_t r_ld_shrin(uint16_t, uint16_t node, uint16_t used) {
    g_rec->calls.push_back("LD_SHRIN " + std::to_string(used));
    // The status is written through the pointer kept by r_ld_init, which is how the program tells
    // a running filter to stop.
    if (++g_rec->shrinks == 2 && g_rec->shrink_status)
        *g_rec->context = static_cast<uint16_t>(g_rec->shrink_status);
    return node;
}
uint16_t r_ld_exit(uint16_t head) {
    g_rec->calls.push_back("LD_EXIT " + std::to_string(head));
    return 100;
}

// Runs the library directly with recording call-backs and compares the exact sequence of calls.
// The three paragraphs use 4, 4 and 6 bytes: their letters and the closing 25. Untagged paragraphs
// still call LD_COMP, with an empty name. LD_EXIT comes last even after a failure, once the list
// exists.
TEST_F(FilterText, TheFilterCallsBackInTheProtocolsOrder) {
    put_file("ORDER.TXT", "@A = one\r\n\r\ntwo\r\n\r\nthree");
    FLTTEXTLIB lib;
    ASSERT_EQ(flt_text_bind((dir_ + "/prog/TAGTEXT.WLD").c_str(), &lib), 1);
    struct Scenario {
        const char *what;
        int nodes;
        bool no_segment;
        int shrink_status;
        std::vector<std::string> calls;
        uint16_t status;
    } scenarios[] = {
        {"a whole import",
         100,
         false,
         0,
         {"LT_ALLOC", "LD_INIT", "TN_ALLOC 8000", "GT_TXSGM", "LD_FLAG", "LD_COMP A", "LD_SHRIN 4",
          "TN_ALLOC 8000", "GT_TXSGM", "LD_FLAG", "LD_COMP ", "LD_SHRIN 4", "TN_ALLOC 8000", "GT_TXSGM",
          "LD_FLAG", "LD_COMP ", "LD_SHRIN 6", "LD_EXIT 1"},
         FLTST_OK},
        {"no second node",
         1,
         false,
         0,
         {"LT_ALLOC", "LD_INIT", "TN_ALLOC 8000", "GT_TXSGM", "LD_FLAG", "LD_COMP A", "LD_SHRIN 4",
          "TN_ALLOC 8000", "LD_EXIT 1"},
         FLTST_NO_MEMORY},
        {"no text address",
         100,
         true,
         0,
         {"LT_ALLOC", "LD_INIT", "TN_ALLOC 8000", "GT_TXSGM", "TN_FREE", "LD_EXIT 1"},
         FLTST_NO_SEGMENT},
        {"the program stops it",
         100,
         false,
         FLTST_TOO_LONG,
         {"LT_ALLOC", "LD_INIT", "TN_ALLOC 8000", "GT_TXSGM", "LD_FLAG", "LD_COMP A", "LD_SHRIN 4",
          "TN_ALLOC 8000", "GT_TXSGM", "LD_FLAG", "LD_COMP ", "LD_SHRIN 4", "LD_EXIT 1"},
         FLTST_TOO_LONG},
    };
    for (const Scenario &s : scenarios) {
        Recorder rec;
        rec.nodes_left = s.nodes;
        rec.no_segment = s.no_segment;
        rec.shrink_status = s.shrink_status;
        g_rec = &rec;
        // The odd starting status shows that the filter writes the word itself, even when all went
        // well.
        uint16_t options = 0, status = 0xBEEF, ferr = 0;
        uint8_t work[64];
        // init hands over the call-backs and the addresses of options, status and ferr, so it has
        // to come before read, and those variables must outlive the read.
        lib.init(r_lt_alloc, r_ld_init, r_tn_alloc, r_gt_txsgm, r_ld_flag, r_tn_free, r_ld_comp, r_ld_shrin,
                 r_ld_exit, nullptr, nullptr, nullptr, nullptr, nullptr, flt_cb_fmb, flt_cb_fmw, work,
                 sizeof work, &options, &status, FLT_MARKER_TEXT, 7, &ferr, nullptr, nullptr, nullptr,
                 nullptr, 0, nullptr);
        int h = 0;
        ASSERT_EQ(dos_open("C:\\ORDER.TXT", DOS_OPEN_READ, &h), 0);
        // The answer is 100 in each scenario because it is what r_ld_exit returns. Success and
        // failure differ only in the status.
        EXPECT_EQ(lib.read(static_cast<int16_t>(h), 0, 0, "C:\\ORDER.TXT"), 100) << s.what;
        dos_close(h);
        EXPECT_EQ(rec.calls, s.calls) << s.what;
        EXPECT_EQ(status, s.status) << s.what;
    }
    // No list: nothing else is called.
    Recorder rec;
    g_rec = &rec;
    uint16_t options = 0, status = 0, ferr = 0;
    // A lambda without captures converts to a plain function pointer. Returning 0 stands for a
    // list head that could not be allocated, after which not even LD_EXIT may follow.
    lib.init(
        []() -> uint16_t {
            g_rec->calls.push_back("LT_ALLOC");
            return 0;
        },
        r_ld_init, r_tn_alloc, r_gt_txsgm, r_ld_flag, r_tn_free, r_ld_comp, r_ld_shrin, r_ld_exit, nullptr,
        nullptr, nullptr, nullptr, nullptr, flt_cb_fmb, flt_cb_fmw, nullptr, 0, &options, &status,
        FLT_MARKER_TEXT, 7, &ferr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    int h = 0;
    ASSERT_EQ(dos_open("C:\\ORDER.TXT", DOS_OPEN_READ, &h), 0);
    EXPECT_EQ(lib.read(static_cast<int16_t>(h), 0, 0, "C:\\ORDER.TXT"), 0);
    dos_close(h);
    EXPECT_EQ(rec.calls, std::vector<std::string>{"LT_ALLOC"});
    EXPECT_EQ(status, FLTST_NO_MEMORY);
    // Unloaded only after the last read, since lib's function pointers lead into the library.
    FreeLibrary(lib.module);
}

} // namespace
