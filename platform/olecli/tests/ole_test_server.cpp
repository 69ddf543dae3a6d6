// The test server of the object-linking tests: a program registered for the
// class "MirvoTestShape". Its native data are a line of text whose first
// word names the colour of its picture ("red", "green", "blue").
//
//   ole_test_server -copy BUNDLE -item ITEM [-doc NAME] DOCUMENT   what the
//       server's Copy puts on the clipboard (OwnerLink, ObjectLink, Native,
//       the metafile), written to a bundle file; the native data are the
//       document's text; the link names the document as NAME when given
//   -embedding ... FILE: edits the object (its colour becomes the one named
//       by OLE_TEST_EDIT, else "green"), says "changed", "saved", "closed"
//   -link ... DOCUMENT: shows the source; says "closed"
//   -update -item ITEM -out FILE DOCUMENT: fresh data from the document
//
// Every start appends its arguments, one line, to the file OLE_TEST_LOG.
// OLE_TEST_DELAY_MS makes it slow; OLE_TEST_HANG makes it never answer.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ole_test_kit.h"

namespace {

uint32_t colour_of(const std::string &text) {
    if (text.rfind("red", 0) == 0)
        return 0x0000FF;
    if (text.rfind("blue", 0) == 0)
        return 0xFF0000;
    return 0x00A000;
}

OLEXCHANGE data_of(const std::string &text) {
    OLEXCHANGE x;
    x.native.assign(text.begin(), text.end());
    x.metafile = ole_test::make_wmf(colour_of(text), 2000, 1000);
    x.width = 2000;
    x.height = 1000;
    return x;
}

std::string file_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::string t((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r'))
        t.pop_back();
    return t;
}

std::string arg_after(int argc, char **argv, const char *name) {
    for (int i = 1; i + 1 < argc; i++)
        if (std::strcmp(argv[i], name) == 0)
            return argv[i + 1];
    return {};
}

void say(const char *word) {
    std::printf("%s\n", word);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    if (const char *log = std::getenv("OLE_TEST_LOG")) {
        std::ofstream out(log, std::ios::app);
        for (int i = 1; i < argc; i++)
            out << (i > 1 ? " " : "") << argv[i];
        out << "\n";
    }
    if (argc < 2)
        return 2;
    std::string mode = argv[1], last = argv[argc - 1];
    if (mode == "-copy") {
        std::string bundle = arg_after(argc, argv, "-copy"), item = arg_after(argc, argv, "-item");
        std::string doc = arg_after(argc, argv, "-doc");
        std::vector<uint8_t> link;
        for (const std::string &s : {std::string("MirvoTestShape"), doc.empty() ? last : doc, item})
            link.insert(link.end(), s.c_str(), s.c_str() + s.size() + 1);
        link.push_back(0);
        std::string tmp = bundle + ".x";
        if (!olex_write(tmp.c_str(), data_of(file_text(last))))
            return 1;
        std::ifstream in(tmp, std::ios::binary);
        std::vector<uint8_t> x((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::remove(tmp.c_str());
        std::vector<uint8_t> b = {'O', 'L', 'E', 'C'};
        ole_test::put32(b, (uint32_t)link.size());
        b.insert(b.end(), link.begin(), link.end());
        b.insert(b.end(), x.begin(), x.end());
        std::ofstream out(bundle, std::ios::binary);
        out.write(reinterpret_cast<const char *>(b.data()), (std::streamsize)b.size());
        return out ? 0 : 1;
    }
    if (std::getenv("OLE_TEST_HANG")) {
        for (;;)
            pause();
    }
    if (const char *d = std::getenv("OLE_TEST_DELAY_MS"))
        usleep((useconds_t)std::atoi(d) * 1000);
    if (mode == "-embedding") {
        OLEXCHANGE x;
        if (!olex_read(last.c_str(), &x))
            return 1;
        const char *edit = std::getenv("OLE_TEST_EDIT");
        std::string text = std::string(edit ? edit : "green") + " edited";
        if (!olex_write(last.c_str(), data_of(text)))
            return 1;
        say("changed");
        say("saved");
        say("closed");
        return 0;
    }
    if (mode == "-link") {
        say("closed");
        return 0;
    }
    if (mode == "-update") {
        std::string out = arg_after(argc, argv, "-out");
        if (!olex_write(out.c_str(), data_of(file_text(last))))
            return 1;
        say("saved");
        return 0;
    }
    return 2;
}
