// MMFILTER.WLD through its entries, driven by a recording double of the
// program's call-backs on files of a temporary drive: the answer block and
// version, verification, the import loop with its statuses and the marker
// paragraph, and the export with its failure answer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "docfiles/plugabi.h"
#include "dos/dos.h"
#include "win/module.h"

namespace {

namespace fs = std::filesystem;
typedef std::vector<uint8_t> Bytes;

// ---- The recording double ----

struct DOUBLE {
    // Calls in their order. Recorded are those for the list, the allocation, freeing and shrinking
    // of nodes and the closing of the list; the other doubles leave no entry.
    std::vector<std::string> calls;
    // A node leaves by TN_FREE or LD_SHRIN, so an empty map after an import means that none was
    // lost.
    std::map<uint16_t, Bytes> nodes; // allocated, not yet linked or freed
    struct KEPT {
        std::string tag;
        Bytes text;
    };
    std::vector<KEPT> kept; // in link order
    std::map<uint16_t, std::string> tags;
    // Numbers start well above 0, since 0 from TN_ALLOC means no memory.
    uint16_t next_node = 100;
    // The word block handed to LD_INIT. A test writes a status into its first word to stop an
    // import.
    uint16_t *context = nullptr;
    bool list_fails = false;
    int nodes_left = 1 << 30;
    // Export: the paragraphs handed out.
    std::vector<KEPT> out;
    // Counts from 0, while the node numbers given to the filter are one higher because 0 means no
    // further paragraph.
    size_t out_at = 0;
    std::string tagline;
};
// Global because the call-backs are plain functions without a context of their own. Assigning
// DOUBLE{} starts afresh.
DOUBLE d;

uint16_t lt_alloc(void) {
    d.calls.push_back("LT_ALLOC");
    return d.list_fails ? 0 : 1;
}
uint16_t *ld_init(uint16_t *context) {
    d.calls.push_back("LD_INIT");
    d.context = context;
    return context;
}
uint16_t tn_alloc(uint16_t, uint16_t bytes) {
    d.calls.push_back("TN_ALLOC");
    // With nodes_left at 1 the first call succeeds and the second answers 0.
    if (d.nodes_left-- <= 0)
        return 0;
    uint16_t n = d.next_node++;
    // Filled with EEh so that code relying on a zeroed node is found out.
    d.nodes[n] = Bytes(bytes, 0xEE);
    return n;
}
uint8_t *gt_txsgm(uint16_t node) {
    auto it = d.nodes.find(node);
    return it == d.nodes.end() ? nullptr : it->second.data();
}
uint16_t ld_flag(uint16_t, uint16_t flags) {
    return flags & FLTPF_END;
}
void tn_free(uint16_t node) {
    d.calls.push_back("TN_FREE");
    d.nodes.erase(node);
}
void ld_comp(uint16_t node, const char *name) {
    d.tags[node] = name;
}
// The used length includes the closing 19h, which is checked and then left out of the kept text. A
// node that was freed, linked before or not allocated makes at() throw. A paragraph for which
// LD_COMP was not called gets an empty tag.
uint16_t ld_shrin(uint16_t, uint16_t node, uint16_t used) {
    d.calls.push_back("LD_SHRIN");
    Bytes &b = d.nodes.at(node);
    EXPECT_LE(used, b.size());
    EXPECT_EQ(b[used - 1], 0x19);
    d.kept.push_back({d.tags[node], Bytes(b.begin(), b.begin() + used - 1)});
    d.nodes.erase(node);
    return node;
}
// Answers 0 when no paragraph was linked, which the read entry's result can then reflect.
uint16_t ld_exit(uint16_t head) {
    d.calls.push_back("LD_EXIT");
    return d.kept.empty() ? 0 : head;
}
int16_t sv_init(void) {
    d.out_at = 0;
    return 1;
}
int16_t sv_setup(uint16_t node) {
    // Node 1 is the first paragraph, at index 0.
    d.out_at = node - 1;
    return 1;
}
int16_t sv_comp(char *buffer) {
    const std::string &tag = d.out[d.out_at].tag;
    if (tag.empty())
        return 0;
    std::string line = "@" + tag + " = ";
    snprintf(buffer, FLT_TAGLINE_BYTES, "%s", line.c_str());
    return static_cast<int16_t>(line.size());
}
const uint8_t *sv_txsgm(void) {
    // Static so that the pointer stays good after the return; the next call replaces the text.
    static Bytes text;
    text = d.out[d.out_at].text;
    text.push_back(0x19);
    return text.data();
}
uint16_t sv_next(void) {
    // Looks ahead without moving; sv_setup does the step. With two paragraphs it answers node 2 at
    // index 0 and 0 at index 1.
    return d.out_at + 2 <= d.out.size() ? static_cast<uint16_t>(d.out_at + 2) : 0;
}
uint16_t fmb(uint16_t id) {
    // The opposite of fmw: id 13 is slot 3 and back, so fonts survive an export and import.
    return static_cast<uint16_t>(id - 10);
}
uint16_t fmw(uint16_t slot) {
    return static_cast<uint16_t>(slot + 10);
}

class MmFilter : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/mmfilter_XXXXXX";
        // mkdtemp puts the real name into the array, which is why it is not a string constant.
        dir_ = mkdtemp(tmpl);
        fs::create_directories(dir_ + "/win");
        fs::create_directories(dir_ + "/d");
        setenv("MIRVO_WINDIR", (dir_ + "/win").c_str(), 1);
        dos_reset();
        dos_init();
        // Drives count from 0 for A, so 3 is the D: used in the file names below.
        dos_map_drive(3, (dir_ + "/d").c_str());
        lib_ = LoadLibrary((std::string(MIRVO_DIST_DIR) + "/MMFILTER.WLD").c_str());
        // LoadLibrary answers a small error number below HINSTANCE_ERROR on failure, not just
        // null.
        ASSERT_GE(lib_, HINSTANCE_ERROR);
        init_ = reinterpret_cast<FLT_INIT_LWP_PROC>(GetProcAddress(lib_, FLT_ENTRY_INIT_LWP));
        read_ = reinterpret_cast<FLT_READ_PROC>(GetProcAddress(lib_, FLT_ENTRY_READ_LWP));
        write_ = reinterpret_cast<FLT_WRITE_PROC>(GetProcAddress(lib_, FLT_ENTRY_WRITE_LWP));
        verify_ = reinterpret_cast<FLT_VERIFY_PROC>(GetProcAddress(lib_, FLT_ENTRY_VERIFY_LWP));
        ASSERT_TRUE(init_ && read_ && write_ && verify_);
        d = DOUBLE{};
    }
    void TearDown() override {
        // TearDown also runs when SetUp failed, so the library may not be loaded.
        if (lib_ >= HINSTANCE_ERROR)
            FreeLibrary(lib_);
        dos_reset();
        fs::remove_all(dir_);
    }
    void init() {
        // The filter gets the addresses of the options, status and file error, so it reads and
        // sets the fixture's fields. Options therefore carry over from an import to a later export
        // in the same test.
        init_(lt_alloc, ld_init, tn_alloc, gt_txsgm, ld_flag, tn_free, ld_comp, ld_shrin, ld_exit, sv_init,
              sv_setup, sv_comp, sv_txsgm, sv_next, fmb, fmw, work_, sizeof work_, &options_, &status_,
              FLT_MARKER_TEXT, 7, &file_error_, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    }
    int16_t open(const char *name) {
        int h = 0;
        EXPECT_EQ(dos_open((std::string("D:\\") + name).c_str(), 0, &h), 0);
        return static_cast<int16_t>(h);
    }
    uint16_t import(const Bytes &file) {
        put("IN.DOC", file);
        init();
        int16_t h = open("IN.DOC");
        uint16_t r = read_(h, 0, 0, "D:\\IN.DOC");
        dos_close(h);
        return r;
    }
    // Exports d.out; answers _WRITE_LWP's result.
    int16_t export_(Bytes *file) {
        init();
        int h = 0;
        EXPECT_EQ(dos_create("D:\\OUT.DOC", 0, &h), 0);
        // Node 1 is the first paragraph; 0 tells the filter that there is none.
        int16_t r = write_(static_cast<int16_t>(h), d.out.empty() ? 0 : 1, nullptr, nullptr, nullptr);
        dos_close(h);
        // Read after the handle is closed, when all that was written is in the file.
        std::ifstream in(dir_ + "/d/OUT.DOC", std::ios::binary);
        *file = Bytes(std::istreambuf_iterator<char>(in), {});
        return r;
    }
    void put(const char *name, const Bytes &bytes) {
        std::ofstream(dir_ + "/d/" + name, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::string dir_;
    HINSTANCE lib_ = nullptr;
    FLT_INIT_LWP_PROC init_ = nullptr;
    FLT_READ_PROC read_ = nullptr;
    FLT_WRITE_PROC write_ = nullptr;
    FLT_VERIFY_PROC verify_ = nullptr;
    uint8_t work_[4104];
    // The status starts at FFFFh, so finding FLTST_OK proves that the filter stored it.
    uint16_t options_ = 0, status_ = 0xFFFF, file_error_ = 0;
};

// A one-page document of the given text bytes (format line left out).
Bytes doc(const std::string &text) {
    Bytes f(2 * 512, 0);
    f[510] = 1;     // header: the document's mark
    f[512 + 0] = 2; // page table: page 0 at block 2
    // Rounded up: 510 bytes need one block, 511 two. An empty text gets no text block at all.
    size_t blocks = (text.size() + 509) / 510;
    for (size_t i = 0; i < blocks; i++) {
        Bytes blk(512, 0);
        // The two link bytes stay zero, so these documents can be followed by the link table
        // alone.
        std::memcpy(blk.data() + 2, text.data() + i * 510, std::min<size_t>(510, text.size() - i * 510));
        f[512 + 256 + 2 + i] = i + 1 < blocks ? static_cast<uint8_t>(3 + i) : 1; // link table
        f.insert(f.end(), blk.begin(), blk.end());
    }
    return f;
}

TEST_F(MmFilter, AnswerBlockAndVersion) {
    auto query = reinterpret_cast<FLT_QUERY_PROC>(GetProcAddress(lib_, FLT_ENTRY_QUERY));
    auto version = reinterpret_cast<FLT_VERSION_PROC>(GetProcAddress(lib_, "MMFILTER_WLD_GETVERSION"));
    ASSERT_TRUE(query && version && GetProcAddress(lib_, "WEP"));
    const FLTQUERY *q = query();
    EXPECT_EQ(q->length, 27);
    EXPECT_EQ(std::string(q->version, 2), "41");
    EXPECT_EQ(q->kind, 0);
    EXPECT_EQ(q->format, 3);
    EXPECT_STREQ(q->pattern, "*.DOC");
    EXPECT_STREQ(q->type_name, "MultiMate");
    EXPECT_EQ(q->flags, 0);
    uint8_t record[8];
    // Filled with 9 first, so a 0 at index 5 must have been written by the call.
    memset(record, 9, sizeof record);
    char text[FLT_VERSION_BYTES];
    version(record, text);
    EXPECT_EQ(record[5], 0);
    EXPECT_STREQ(text, "MMFILTER.WLD\t10/04/93 19:51 4.2");
}

TEST_F(MmFilter, VerifiesByte510AndLeavesThePositionAt0) {
    struct {
        // The third file ends exactly with byte 510 and is accepted; the last is too short to have
        // one.
        Bytes file;
        int16_t want;
    } cases[] = {{doc("x"), 1}, {Bytes(1024, 0), 0}, {Bytes(511, 1), 1}, {Bytes(100, 1), 0}};
    // Any value but 1 is refused, not just 0.
    cases[1].file[510] = 2;
    for (auto &c : cases) {
        put("V.DOC", c.file);
        init();
        int16_t h = open("V.DOC");
        EXPECT_EQ(verify_(h, 0, 0), c.want);
        uint32_t pos = 99;
        // A move by 0 from the current position changes nothing and answers where the file stands.
        // Had verification left it at 511, a read following it would start there.
        dos_seek(h, 0, 1, &pos);
        EXPECT_EQ(pos, 0u);
        dos_close(h);
    }
}

TEST_F(MmFilter, NoListMeansStatus2AndNothingElse) {
    d.list_fails = true;
    EXPECT_EQ(import(doc("text\xAE")), 0);
    EXPECT_EQ(status_, FLTST_NO_MEMORY);
    // The whole list is compared, so neither LD_INIT nor LD_EXIT may be called once the list could
    // not be made.
    EXPECT_EQ(d.calls, std::vector<std::string>{"LT_ALLOC"});
}

TEST_F(MmFilter, ImportsParagraphsUnderTheirTags) {
    options_ = FLTOPT_MARKER; // left from an earlier use: cleared on the way in
    // The two AEh in a row give the empty third paragraph. The fourth has a tag but no text and is
    // kept too.
    EXPECT_NE(import(doc("@Head = Title\xAEplain\xAE\xAE@Body = \xAE")), 0);
    ASSERT_EQ(d.kept.size(), 4u);
    EXPECT_EQ(d.kept[0].tag, "Head");
    EXPECT_EQ(d.kept[0].text, Bytes({'T', 'i', 't', 'l', 'e'}));
    EXPECT_EQ(d.kept[1].tag, "");
    EXPECT_TRUE(d.kept[2].text.empty()) << "an empty paragraph inside the text stays";
    EXPECT_EQ(d.kept[3].tag, "Body");
    EXPECT_EQ(status_, FLTST_OK);
    EXPECT_EQ(options_ & FLTOPT_MARKER, 0);
    EXPECT_EQ(d.calls.front(), "LT_ALLOC");
    EXPECT_EQ(d.calls[1], "LD_INIT");
    EXPECT_EQ(d.calls.back(), "LD_EXIT");
    EXPECT_EQ(d.calls[d.calls.size() - 2], "TN_FREE") << "the empty end paragraph is dropped";
    // Each node was linked or freed, the one for the dropped end paragraph included.
    EXPECT_TRUE(d.nodes.empty());
}

TEST_F(MmFilter, MarkerParagraphAndTheEmptyOnesAfterItAreDropped) {
    EXPECT_NE(import(doc("@PARAFILTR ON =\xAE\xAE\xAE"
                         "text\xAE")),
              0);
    ASSERT_EQ(d.kept.size(), 1u);
    EXPECT_EQ(d.kept[0].text, Bytes({'t', 'e', 'x', 't'}));
    EXPECT_EQ(options_ & FLTOPT_MARKER, FLTOPT_MARKER);
    // Written back, the marker comes first.
    d.out = {{"", {'t', 'e', 'x', 't'}}};
    Bytes file;
    // options_ still has the marker bit from the import, and init hands it to the writer.
    EXPECT_EQ(export_(&file), 1);
    // The text starts after header and tables (1024), two link bytes and the 70 of the format
    // line. The marker takes 15 bytes and an AEh, the text 4 and an AEh: 21.
    std::string text(file.begin() + 1024 + 72, file.begin() + 1024 + 72 + 21);
    EXPECT_EQ(text, "@PARAFILTR ON =\xAEtext\xAE");
}

TEST_F(MmFilter, StatusesEndTheImport) {
    // Enough for "one"; the allocation for "two" fails, and what was linked before it stays.
    d.nodes_left = 1;
    import(doc("one\xAEtwo\xAE"));
    EXPECT_EQ(status_, FLTST_NO_MEMORY);
    EXPECT_EQ(d.kept.size(), 1u);
    // A paragraph too long for its node ends the import with it.
    d = DOUBLE{};
    import(doc(std::string(8500, 'x') + "\xAEnext\xAE"));
    EXPECT_EQ(status_, FLTST_TOO_LONG);
    ASSERT_EQ(d.kept.size(), 1u);
    // The cut paragraph is still linked, while "next" is not read.
    EXPECT_LE(d.kept[0].text.size(), 7990u);
    // The program stops the import through the context.
    d = DOUBLE{};
    struct STOP {
        // A static member of a local struct can be passed as a function pointer. It sets the
        // status while the first paragraph is being handled: that one is still linked, the second
        // is not.
        static uint16_t flag(uint16_t, uint16_t flags) {
            d.context[0] = FLTST_NO_MEMORY;
            return flags & FLTPF_END;
        }
    };
    // Called directly instead of through init(), which has no way to exchange the flag call-back.
    init_(lt_alloc, ld_init, tn_alloc, gt_txsgm, STOP::flag, tn_free, ld_comp, ld_shrin, ld_exit, sv_init,
          sv_setup, sv_comp, sv_txsgm, sv_next, fmb, fmw, work_, sizeof work_, &options_, &status_,
          FLT_MARKER_TEXT, 7, &file_error_, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    // The literal is split because b is a hexadecimal digit and would be read as part of the
    // escape before it.
    put("S.DOC", doc("a\xAE"
                     "b\xAE"));
    int16_t h = open("S.DOC");
    read_(h, 0, 0, "D:\\S.DOC");
    dos_close(h);
    EXPECT_EQ(d.kept.size(), 1u);
    EXPECT_EQ(status_, FLTST_NO_MEMORY);
}

TEST_F(MmFilter, ExportsAndReadsBack) {
    // E1h and D9h test both exchanged bytes: the first is written as <225>, the second as E1h, and
    // each must come back as itself.
    d.out = {{"Head", {'T', 0xE1, 0xD9}}, {"", {0x18, 0xFF, 0xFF, 0x02, 0x07, 0xFF, 0, 0, 0x18, 'b'}}};
    Bytes file;
    EXPECT_EQ(export_(&file), 1);
    EXPECT_EQ(file_error_, 0);
    // Copied first, as resetting the double clears its list.
    auto want = d.out;
    d = DOUBLE{};
    import(file);
    ASSERT_EQ(d.kept.size(), 2u);
    EXPECT_EQ(d.kept[0].tag, "Head");
    EXPECT_EQ(d.kept[0].text, want[0].text);
    // Bold is switched off before the paragraph's end and read so.
    Bytes off = {0x18, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0, 0, 0x18};
    want[1].text.insert(want[1].text.end(), off.begin(), off.end());
    EXPECT_EQ(d.kept[1].text, want[1].text);
}

TEST_F(MmFilter, ADocumentTooLongFailsTheSave) {
    // Seventy paragraphs of 2001 bytes are more than the 254 text blocks can hold. The save must
    // answer 0 and also set the file error, which a good export leaves at 0.
    for (int i = 0; i < 70; i++)
        d.out.push_back({"", Bytes(2000, 'z')});
    Bytes file;
    EXPECT_EQ(export_(&file), 0);
    EXPECT_EQ(file_error_, 1);
}

} // namespace
