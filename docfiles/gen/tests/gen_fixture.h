// A publication in memory for the generators: chapters of pages of tagged
// paragraphs, walked by the real chapter walker over drive D: of the DOS
// layer, with helpers that build paragraph text and index markers.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "../../tests/dosfix.h"
#include "docfiles/gen.h"
#include "render/prtjob.h"

typedef std::vector<uint8_t> Bytes;

struct FakePara {
    std::string tag;
    Bytes text; // ends with its 25
    uint16_t flags = 0;
};
struct FakeTarget {
    std::string name, label;
    uint16_t caption = 0;
    uint8_t style = 0;
};
struct FakePage {
    std::vector<FakePara> paras;
    std::vector<FakeTarget> targets; // named frames
    int16_t number = 0;              // 0: index + 1
    int16_t style = 0;
};
struct FakeChapter {
    std::string path;
    std::vector<FakePage> pages;
    uint8_t flags = 0;
    int16_t number = 0;   // the chapter number
    bool changed = false; // marked changed by renumbering
};

// Paragraph text: characters as given, then 25.
inline Bytes para_text(const std::string &s) {
    Bytes b(s.begin(), s.end());
    b.push_back(25);
    return b;
}

// An embedded item of a kind with its text as data.
inline Bytes item(uint8_t kind, const std::string &text) {
    Bytes b = {26, 0, 0, kind};
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
    uint16_t l = static_cast<uint16_t>(b.size() - 3);
    b[1] = static_cast<uint8_t>(l);
    b[2] = static_cast<uint8_t>(l >> 8);
    b.push_back(27);
    return b;
}

inline Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
inline Bytes bytes(const std::string &s) {
    return Bytes(s.begin(), s.end());
}

struct GenPublication {
    std::vector<FakeChapter> chapters;
    int current = 0;
    std::vector<int16_t> asked; // message numbers asked
    int16_t answer = 1;
    std::string default_tag = "Body Text";
    std::vector<std::string> progress;
    // What the walk told the numbering before each chapter it opened; with
    // run_on_pages the pages number on as the composer numbers them.
    std::vector<int32_t> run_on;
    bool run_on_pages = false;
};

GenPublication &gen_pub();

// Runs the walker's operation over the publication (or, with single, over
// its first chapter without a publication).
void gen_run(int16_t operation, bool single = false);

struct GenTest : ::testing::Test {
    DosFolder dos;
    void SetUp() override;
    void TearDown() override;
    std::string file(const std::string &name) {
        auto b = dos.get(name);
        return std::string(b.begin(), b.end());
    }
    // The names of drive D:'s files.
    std::vector<std::string> files();
};

// The golden text of a file of the test's golden folder; with
// MIRVO_UPDATE_GOLDEN set the actual text is written there instead.
std::string gen_golden(const std::string &name, const std::string &actual);

// Reads a tagged-text file back as the tagged-text filter reads it:
// paragraphs as (tag, text) pairs.
std::vector<std::pair<std::string, Bytes>> gen_read_back(const std::string &file);
