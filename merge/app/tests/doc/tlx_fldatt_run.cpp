// tlx as a user runs it on the bundled recipe, headless, driven by its
// input script: File Open of the recipe, Field Attributes with the last
// field's tag made its name, Process Output, Process and OK, the summary's
// OK, File Save and File Exit. The merged text equals the golden of the changed tag.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testenv/xshot.h"

namespace {

using namespace xshot;

std::string g_dir;

int fail(const std::string &why) {
    std::fprintf(stderr, "FAILED: %s\n%s", why.c_str(), slurp(g_dir + "/stderr.txt").c_str());
    return 1;
}

// The file of a folder whose name is `name` without regard to case.
std::string find_file(const std::string &folder, const char *name) {
    for (const auto &e : std::filesystem::directory_iterator(folder))
        if (strcasecmp(e.path().filename().c_str(), name) == 0)
            return e.path().string();
    return "";
}

std::string dos_of(const std::string &path) {
    std::string d = "Z:" + path;
    for (char &c : d)
        if (c == '/')
            c = '\\';
    return d;
}

int run_main() {
    char tmpl[] = "/tmp/TPXXXXXX"; // 8.3 names all the way down
    if (!mkdtemp(tmpl))
        return fail("no folder");
    g_dir = tmpl;
    err_file = g_dir + "/stderr.txt";
    drop_env = {"MIRVO_", "DISPLAY=", "LSAN_OPTIONS=", "ASAN_OPTIONS="};
    std::string win = g_dir + "/WIN", sample = g_dir + "/SAMPLE", dist = MIRVO_DIST_DIR;
    std::vector<std::string> env = {"TZ=UTC", "LC_ALL=C", "ASAN_OPTIONS=detect_leaks=0",
                                    "MIRVO_WINDIR=" + win};
    std::filesystem::create_directories(win);
    if (run({"/usr/bin/python3", MIRVO_SOURCE_DIR "/samples/merge/make_sample.py", sample}, env) != 0)
        return fail("the sample");
    if (run({dist + "/lmwsetup"}, env, g_dir + "/setup.txt") != 0)
        return fail("the install step");
    std::string script = g_dir + "/process.script";
    std::ofstream(script) << "window class=LTLX4\n"
                          << "menu \"File\" \"Open...\"\n"
                          << "file \"" << dos_of(sample + "/CUSTOMER.RCP") << "\"\n"
                          << "menu \"Process\" \"Field Attributes...\"\n"
                          << "window \"Field Attributes: t1.TITLE\"\n"
                          << "command 137\n"
                          << "command 1\n"
                          << "window class=LTLX4\n"
                          << "menu \"Process\" \"Process Output...\"\n"
                          << "window class=#32770\n"
                          << "command 146\n"
                          << "command 1\n"
                          << "window class=#32770\n"
                          << "command 1\n"
                          << "window class=LTLX4\n"
                          << "menu \"File\" \"Save\"\n"
                          << "menu \"File\" \"Exit\"\n";
    env.push_back("MIRVO_WIN_SCRIPT=" + script);
    if (run({dist + "/tlx"}, env) != 0)
        return fail("tlx did not end cleanly");
    if (!slurp(g_dir + "/stderr.txt").empty())
        return fail("tlx said something");
    std::string output = find_file(sample, "CUSTOMER.TLX");
    if (output.empty())
        return fail("no output file");
    std::string want = slurp(MIRVO_TEST_SOURCE_DIR "/golden/fldatt_tag.tlx"), got = slurp(output);
    if (got != want)
        return fail("the output differs from the golden text:\n" + got);
    std::printf("the merged text equals the golden (%zu bytes)\n", got.size());
    std::filesystem::remove_all(g_dir);
    return 0;
}

} // namespace

int main() {
    return run_main();
}
