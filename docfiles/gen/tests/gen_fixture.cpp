// The in-memory publication of the generator tests.
#include <gtest/gtest.h>

#include "gen_fixture.h"

#include <dirent.h>
#include <fstream>
#include <sstream>

#include "tagtext/tagtext.h"

namespace {

// The host callbacks take no context for the publication, so they all work on this one object.
// Tests fill it through gen_pub() after SetUp has replaced it with a fresh one.
GenPublication pub;

// Indexes without a check, so at least one chapter must exist and current must point at it.
const FakeChapter &chapter() {
    return pub.chapters[static_cast<size_t>(pub.current)];
}

int16_t page_count() {
    return static_cast<int16_t>(chapter().pages.size());
}
int16_t format_page(int16_t) {
    return 1;
}
// A page without a number of its own counts from its index. With run_on_pages set, the last
// positive running value is added: index 0 after a running value of 2 gives page 3.
int16_t page_number(int16_t i) {
    const FakePage &p = chapter().pages[static_cast<size_t>(i)];
    int32_t running =
        pub.run_on_pages && !pub.run_on.empty() && pub.run_on.back() > 0 ? pub.run_on.back() : 0;
    return static_cast<int16_t>((p.number ? p.number : i + 1) + running);
}
int16_t page_style(int16_t i) {
    return chapter().pages[static_cast<size_t>(i)].style;
}
uint8_t chapter_flags() {
    return chapter().flags;
}
struct REPLACEMENT {
    uint16_t offset, length;
    Bytes bytes;
};
std::vector<REPLACEMENT> replacements;

// Only notes the change; the paragraph stays as it is until the callback has returned. The sum is
// computed as int, so a large offset and length cannot wrap past the check. The new bytes are
// copied, so the caller may reuse its buffer.
int16_t replace_item(const GENPARA *para, uint16_t offset, uint16_t length, const uint8_t *bytes,
                     uint16_t count) {
    if (offset + length > para->length)
        return 0;
    replacements.push_back(REPLACEMENT{offset, length, Bytes(bytes, bytes + count)});
    return 1;
}

// Hands each paragraph to the callback with its predecessor on the same page. The first one on a
// page has a null prev_text, and a predecessor is seen with its replacements already made.
void paragraphs(int16_t i, GENPARAFN fn, void *ctx) {
    FakePage &p = pub.chapters[static_cast<size_t>(pub.current)].pages[static_cast<size_t>(i)];
    const FakePara *prev = nullptr;
    for (FakePara &q : p.paras) {
        GENPARA g{};
        g.text = q.text.data();
        // The length includes the closing 25 and has 16 bits, so a test paragraph must stay below
        // 65536 bytes.
        g.length = static_cast<uint16_t>(q.text.size());
        g.tag = q.tag.c_str();
        g.block_flags = q.flags;
        if (prev) {
            g.prev_text = prev->text.data();
            g.prev_length = static_cast<uint16_t>(prev->text.size());
            g.prev_flags = prev->flags;
        }
        g.where = &q;
        replacements.clear();
        fn(ctx, &g);
        // Replaced items go in after the paragraph was read, the last first.
        for (auto r = replacements.rbegin(); r != replacements.rend(); ++r) {
            // Offsets refer to the text as the callback read it. With changes noted at 3 and then
            // at 10, doing 10 first leaves offset 3 valid; this relies on the callback noting them
            // in ascending order.
            q.text.erase(q.text.begin() + r->offset, q.text.begin() + r->offset + r->length);
            q.text.insert(q.text.begin() + r->offset, r->bytes.begin(), r->bytes.end());
        }
        replacements.clear();
        prev = &q;
    }
}
void frame_targets(int16_t i, GENTARGETFN fn, void *ctx) {
    for (const FakeTarget &t : chapter().pages[static_cast<size_t>(i)].targets) {
        // An empty label is passed as null. The strings belong to the publication and are not
        // copied.
        GENTARGET g{t.name.c_str(), t.label.empty() ? nullptr : t.label.c_str(), t.caption, t.style};
        fn(ctx, &g);
    }
}
int16_t chapter_number() {
    return chapter().number;
}
// The mark is set here and never cleared, so it tells whether any call since SetUp reported a
// change.
void set_chapter_number(int16_t n, int16_t changed) {
    FakeChapter &c = pub.chapters[static_cast<size_t>(pub.current)];
    c.number = n;
    if (changed)
        c.changed = true;
}

const char *default_tag() {
    return pub.default_tag.c_str();
}
int16_t ask(int16_t number, const char *, int16_t) {
    pub.asked.push_back(number);
    return pub.answer;
}
void progress(const char *text) {
    pub.progress.push_back(text);
}

// The walker's side.
const char *publication_name() {
    return "D:\\SAMPLE.PUB";
}
int16_t publication_count() {
    return static_cast<int16_t>(pub.chapters.size());
}
const char *publication_chapter(int16_t i) {
    return pub.chapters[static_cast<size_t>(i)].path.c_str();
}
// Makes the chapter current that all the other callbacks then read. Paths must match exactly, the
// first of two equal ones wins, and an unknown path leaves the current chapter alone.
int open_chapter(const char *path) {
    for (size_t i = 0; i < pub.chapters.size(); i++)
        if (pub.chapters[i].path == path) {
            pub.current = static_cast<int>(i);
            return 1;
        }
    return 0;
}
const char *chapter_path() {
    return pub.chapters.empty() ? "" : chapter().path.c_str();
}
// The last page counts as the current one; a chapter without pages gives -1.
int16_t current_page_index() {
    return static_cast<int16_t>(chapter().pages.size() - 1);
}

} // namespace

GenPublication &gen_pub() {
    return pub;
}

// Installs the walker's callbacks for one run and empties prt_host afterwards. The run_on list is
// not cleared here, so a second run in the same test appends to it.
void gen_run(int16_t operation, bool single) {
    prt_host = PRTHOST{};
    prt_host.open_chapter = open_chapter;
    prt_host.chapter_path = chapter_path;
    prt_host.current_page_index = current_page_index;
    prt_host.number_run_on = [](int32_t running) { pub.run_on.push_back(running); };
    // Without these three callbacks the walker has no publication and is left with the chapter
    // that chapter_path names.
    if (!single) {
        prt_host.publication_name = publication_name;
        prt_host.publication_count = publication_count;
        prt_host.publication_chapter = publication_chapter;
    }
    // open_chapter finds chapters by path, so each needs one. The chapter at index 2 becomes
    // D:\CH2.CHP, and the name stays after the run.
    for (size_t i = 0; i < pub.chapters.size(); i++)
        if (pub.chapters[i].path.empty())
            pub.chapters[i].path = "D:\\CH" + std::to_string(i) + ".CHP";
    pub.current = 0;
    prt_for_each_chapter(operation);
    prt_host = PRTHOST{};
}

void GenTest::SetUp() {
    pub = GenPublication();
    gen_host = GENHOST{};
    gen_host.page_count = page_count;
    gen_host.format_page = format_page;
    gen_host.page_number = page_number;
    gen_host.page_style = page_style;
    gen_host.chapter_flags = chapter_flags;
    gen_host.paragraphs = paragraphs;
    gen_host.default_tag = default_tag;
    gen_host.ask = ask;
    gen_host.progress = progress;
    gen_host.frame_targets = frame_targets;
    gen_host.chapter_number = chapter_number;
    gen_host.set_chapter_number = set_chapter_number;
    gen_host.replace_item = replace_item;
    std::memset(&gen_tocset, 0, sizeof gen_tocset);
    std::memset(&gen_idxset, 0, sizeof gen_idxset);
    // Set again for each test, so a test that changes the transfer size does not affect the next.
    gen_transfer_bytes = 32768;
}

void GenTest::TearDown() {
    gen_host = GENHOST{};
}

std::vector<std::string> GenTest::files() {
    std::vector<std::string> out;
    DIR *d = opendir((dos.tmp + "/d").c_str());
    if (!d)
        return out;
    while (dirent *e = readdir(d))
        if (e->d_name[0] != '.')
            out.push_back(e->d_name);
    closedir(d);
    // readdir promises no order; sorting lets tests compare the list directly.
    std::sort(out.begin(), out.end());
    return out;
}

// Outside update mode a golden file that cannot be read gives an empty string, so the caller's
// comparison fails for any output that has text.
std::string gen_golden(const std::string &name, const std::string &actual) {
    std::string path = std::string(GEN_GOLDEN_DIR) + "/" + name;
    // Returning the actual text makes the caller's comparison pass while updating. Here the
    // variable counts as set even when it is empty.
    if (getenv("MIRVO_UPDATE_GOLDEN")) {
        std::ofstream(path, std::ios::binary) << actual;
        return actual;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {
struct MEMSRC {
    std::string data;
    size_t pos = 0;
};
uint16_t mem_read(void *ctx, uint16_t count, uint8_t *buffer) {
    auto *m = static_cast<MEMSRC *>(ctx);
    // The count is cut to what is left, so pos never passes the end and the subtraction cannot
    // wrap; at the end the reader gets 0 bytes.
    size_t n = std::min<size_t>(count, m->data.size() - m->pos);
    memcpy(buffer, m->data.data() + m->pos, n);
    m->pos += n;
    return static_cast<uint16_t>(n);
}
uint16_t slot_of(uint16_t id) {
    return id;
}
} // namespace

std::vector<std::pair<std::string, Bytes>> gen_read_back(const std::string &file) {
    MEMSRC m{file};
    TTSOURCE src{&m, mem_read};
    static TTREADER r;
    tt_reader_init(&r, &src, 0, 0, slot_of, FLT_MARKER_TEXT);
    std::vector<std::pair<std::string, Bytes>> out;
    static uint8_t node[FLT_NODE_BYTES];
    // The guard bounds the loop in case the reader never reports an end or a status.
    for (int guard = 0; guard < 100000; guard++) {
        TTPARA p;
        tt_read_para(&r, node, &p);
        // The length counts one closing byte, which is dropped; the test for zero keeps the end
        // from falling before the start.
        Bytes text(node, node + (p.length ? p.length - 1 : 0));
        bool end = p.flags & FLTPF_END;
        // The closing paragraph is left out only when it has neither text nor a tag; a tagged
        // empty one at the end is kept.
        if (!(end && text.empty() && !p.tagged))
            out.emplace_back(p.name, text);
        if (end || p.status)
            break;
    }
    return out;
}
