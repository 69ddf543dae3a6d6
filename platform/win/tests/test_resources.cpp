// Resources compiled from a script: strings, raw data, dialog templates,
// bitmaps; and the resource compiler's answers to bad scripts.
#include "fixture.h"
#include "test_ids.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Four tests read resources through the running program's own instance handle and compare them
// with exact numbers, bytes and pixels, so the compiled script and these literals must change
// together. The last test drives the resource compiler from outside: run_rc writes a throwaway
// script, starts the compiler as a separate process and hands back its exit code and standard
// error, which are matched against the expected refusal. The two halves share no state.
extern char **environ;

using namespace wintest;

using Resources = Platform;

TEST_F(Resources, StringsByNumber) {
    HINSTANCE inst = GetModuleHandle(nullptr);
    char buf[128];
    struct Case {
        UINT id;
        int size;
        const char *want;
        // Characters copied without the closing zero: a size of 5 leaves room for "Test" and its
        // zero, so the answer is 4. Accented letters are one byte each.
        int count;
    } cases[] = {
        {IDS_TITLE, 128, "Test Window", 11},
        {IDS_LONG, 128, "A string of the second block", 28},
        {IDS_TITLE, 5, "Test", 4}, // cut to the buffer
        {IDS_ACCENT, 128, "Caf\xe9 na\xefve", 10},
        {3, 128, "", 0},     // missing in a block that exists
        {60000, 128, "", 0}, // no such block
    };
    for (const Case &c : cases) {
        // Filling with 'x' exposes a missing closing zero, and makes the empty string of a failed
        // load something the call must have written itself.
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(LoadString(inst, c.id, buf, c.size), c.count) << c.id;
        EXPECT_STREQ(buf, c.want) << c.id;
    }
    EXPECT_EQ(LoadString(inst, 4148, buf, sizeof buf), 85);
    EXPECT_NE(std::strchr(buf, '\n'), nullptr);
    // With no room even for the closing zero the answer is 0.
    EXPECT_EQ(LoadString(inst, IDS_TITLE, buf, 0), 0);
}

TEST_F(Resources, RawDataAndLoadedCopies) {
    HINSTANCE inst = GetModuleHandle(nullptr);
    HRSRC r = FindResource(inst, MAKEINTRESOURCE(10000), RT_RCDATA);
    ASSERT_TRUE(r);
    // Must stop the test on failure, because the comparison below reads 14 bytes.
    ASSERT_EQ(SizeofResource(inst, r), 14u);
    HGLOBAL h = LoadResource(inst, r);
    const uint8_t *p = (const uint8_t *)LockResource(h);
    const uint8_t want[14] = {1, 0, 2, 0, 0x34, 0x12, 0x70, 0x11, 0x01, 0x00, 'a', 'b', 'c', 0};
    EXPECT_EQ(std::memcmp(p, want, 14), 0);
    // A load is the caller's own copy: changing it leaves the next load alone.
    ((uint8_t *)p)[0] = 99;
    UnlockResource(h);
    FreeResource(h);
    HGLOBAL h2 = LoadResource(inst, r);
    EXPECT_EQ(((const uint8_t *)LockResource(h2))[0], 1);
    FreeResource(h2);
    // The text "#10000" names the same resource as the integer 10000, and finding it again gives
    // the same handle.
    EXPECT_EQ(FindResource(inst, "#10000", RT_RCDATA), r);
    EXPECT_EQ(FindResource(inst, MAKEINTRESOURCE(10001), RT_RCDATA), nullptr);
    // The address of a local array is no resource handle; the load must refuse it rather than read
    // through it.
    EXPECT_EQ(LoadResource(inst, (HRSRC)&want), nullptr);
}

// The template is packed without padding, so o walks it by adding the length of each part. The
// fixed head is 13 bytes: style 4, control count 1, then four words for position and size.
TEST_F(Resources, DialogTemplateHasTheWindowsLayout) {
    HINSTANCE inst = GetModuleHandle(nullptr);
    HRSRC r = FindResource(inst, MAKEINTRESOURCE(IDD_ABOUT), RT_DIALOG);
    ASSERT_TRUE(r);
    HGLOBAL h = LoadResource(inst, r);
    const uint8_t *p = (const uint8_t *)LockResource(h);
    size_t n = SizeofResource(inst, r);
    // Joins two bytes, low one first; fields fall on odd offsets such as 5, so they are not read
    // through a wider pointer.
    auto w16 = [&](size_t o) { return (int)(p[o] | (p[o + 1] << 8)); };
    // The top byte is widened to unsigned before the shift, since WS_POPUP sets bit 31, which a
    // signed int cannot hold.
    uint32_t style = (uint32_t)(p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24));
    EXPECT_EQ(style,
              (uint32_t)(0x80 | WS_POPUP | WS_CAPTION | WS_SYSMENU | 0x40)); // DS_MODALFRAME, DS_SETFONT
    EXPECT_EQ(p[4], 3);                                                      // controls
    EXPECT_EQ(w16(5), 10);
    EXPECT_EQ(w16(7), 20);
    EXPECT_EQ(w16(9), 180);
    EXPECT_EQ(w16(11), 60);
    size_t o = 13;
    EXPECT_EQ(p[o], 0);     // no menu
    EXPECT_EQ(p[o + 1], 0); // no class
    EXPECT_STREQ((const char *)p + o + 2, "About");
    // Skips the menu and class bytes, then "About" with its zero. The font follows as a size word
    // and a name.
    o += 2 + 6;
    EXPECT_EQ(w16(o), 8);
    EXPECT_STREQ((const char *)p + o + 2, "Helv");
    o += 2 + 5;
    // First control: the static text.
    EXPECT_EQ(w16(o), 4);
    // The id word is 0xFFFF, which w16 gives as 65535; the cast turns it back into -1.
    EXPECT_EQ((int16_t)w16(o + 8), -1);
    uint32_t cs = (uint32_t)(p[o + 10] | (p[o + 11] << 8) | (p[o + 12] << 16) | ((uint32_t)p[o + 13] << 24));
    EXPECT_EQ(cs, (uint32_t)(WS_CHILD | WS_VISIBLE | WS_GROUP));
    EXPECT_EQ(p[o + 14], 0x82);
    EXPECT_STREQ((const char *)p + o + 15, "Name:");
    // 15 bytes of fixed fields, 6 for "Name:" with its zero, and 1 closing byte: the next control
    // starts 22 bytes on.
    o += 15 + 6 + 1;
    // The edit field: NOT removes the default tab stop.
    cs = (uint32_t)(p[o + 10] | (p[o + 11] << 8) | (p[o + 12] << 16) | ((uint32_t)p[o + 13] << 24));
    EXPECT_EQ(cs, (uint32_t)(WS_CHILD | WS_VISIBLE | WS_BORDER | 0x80));
    EXPECT_EQ(p[o + 14], 0x81);
    EXPECT_LE(o, n);
    FreeResource(h);
}

TEST_F(Resources, BitmapFromTheScript) {
    HBITMAP b = LoadBitmap(GetModuleHandle(nullptr), "Square");
    ASSERT_TRUE(b);
    BITMAP bm;
    ASSERT_EQ(GetObject(b, sizeof bm, &bm), (int)sizeof bm);
    EXPECT_EQ(bm.bmWidth, 2);
    EXPECT_EQ(bm.bmHeight, 2);
    HDC mem = CreateCompatibleDC(nullptr);
    // Pixels are read through a device context, so the bitmap is selected into a memory one first.
    SelectObject(mem, b);
    EXPECT_EQ(GetPixel(mem, 0, 1), RGB(0, 0, 255)); // bottom row first in the DIB
    EXPECT_EQ(GetPixel(mem, 1, 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(mem, 0, 0), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(mem, 1, 0), RGB(255, 255, 255));
    // The context goes first, so that the bitmap is no longer selected when it is deleted.
    DeleteDC(mem);
    EXPECT_TRUE(DeleteObject(b));
    EXPECT_TRUE(LoadIcon(nullptr, IDI_HAND));
    EXPECT_TRUE(LoadCursor(nullptr, IDC_WAIT));
    // A null instance asks for the system's own cursors, and a number that is not among them gives
    // null.
    EXPECT_EQ(LoadCursor(nullptr, MAKEINTRESOURCE(5)), nullptr);
}

namespace {
// Runs the resource compiler on a script; answers its exit code and its messages.
int run_rc(const std::string &script, std::string *err) {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/winrcXXXXXX";
    if (!mkdtemp(dir))
        return -1;
    std::string d = dir;
    // The temporary stream closes at the end of the statement, so the script is complete on disk
    // before the compiler starts.
    std::ofstream(d + "/t.rc") << script;
    std::ofstream(d + "/ids.h") << "#define IDX 7\n";
    std::string out = d + "/t.res", log = d + "/log";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Only the child's standard error goes to the log.
    posix_spawn_file_actions_addopen(&fa, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string rc = WIN_RC_PATH, in = d + "/t.rc";
    char *argv[] = {(char *)rc.c_str(), (char *)"-o", (char *)out.c_str(), (char *)in.c_str(), nullptr};
    pid_t pid;
    // A status of -1 does not count as a normal exit, so a failed spawn also ends in the answer
    // -1.
    int st = -1;
    if (posix_spawn(&pid, rc.c_str(), &fa, nullptr, argv, environ) == 0)
        waitpid(pid, &st, 0);
    posix_spawn_file_actions_destroy(&fa);
    std::ifstream l(log);
    err->assign(std::istreambuf_iterator<char>(l), std::istreambuf_iterator<char>());
    // rmdir takes only an empty directory, so the files go first. Results are ignored, as a script
    // may leave no output file.
    std::string cmd_rm[] = {d + "/t.rc", d + "/ids.h", out, log};
    for (auto &f : cmd_rm)
        unlink(f.c_str());
    rmdir(dir);
    // Death by a signal gives -1, so a crash of the compiler is not mistaken for its refusal code
    // 1.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}
} // namespace

TEST(ResourceCompiler, RefusesBadScriptsWithTheLine) {
    struct Case {
        const char *script;
        const char *message;
    } cases[] = {
        {"STRINGTABLE BEGIN 1, \"a\"\n 1, \"b\" END", "defined twice"},
        {"M MENU BEGIN\n MENUITEM \"x\" 1, BOLDLY\nEND", "t.rc:2"},
        {"M MENU BEGIN END", "at least one item"},
        {"#include \"missing.h\"\n", "cannot find include file"},
        {"STRINGTABLE BEGIN 1, \"unterminated\nEND", "string without an end"},
        {"B BITMAP BEGIN 1, 2 END", "DIB"},
        {"A ACCELERATORS BEGIN \"a\", 1, SHIFT END", "VIRTKEY"},
        {"D DIALOG 0, 0, 10, 10 BEGIN LTEXT \"x\", 1, 0, 0, 5 END", "expected"},
        {"X RCDATA BEGIN \"\xff\" END", "UTF-8"},
    };
    for (const Case &c : cases) {
        std::string err;
        EXPECT_EQ(run_rc(c.script, &err), 1) << c.script;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.script << " -> " << err;
    }
    std::string err;
    // The counterpart that must succeed: IDX comes from the ids.h that run_rc puts beside the
    // script.
    EXPECT_EQ(run_rc("#include \"ids.h\"\nSTRINGTABLE BEGIN IDX, \"seven\" END\n", &err), 0) << err;
}
