// Modules: plug-ins loaded by name, procedures found by name, their own
// resources, failures below 32; starting programs without a shell.
#include "fixture.h"

#include "dos/dos.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace wintest;

using Modules = Platform;

TEST_F(Modules, PluginLoadedByNameAndProcedureFound) {
    // The DOS form of the plug-in's path (folders with long names are reached
    // by their short aliases), in small letters.
    char dos[DOS_MAXPATH];
    ASSERT_EQ(dos_from_linux((std::string(WIN_TEST_PLUGIN_DIR) + "/testplug.wld").c_str(), dos, sizeof dos),
              0);
    for (char *c = dos; *c; ++c)
        *c = (char)std::tolower((unsigned char)*c);
    HINSTANCE lib = LoadLibrary(dos); // a DOS name, matched without regard to case
    ASSERT_GE((uintptr_t)lib, 32u);
    typedef int (*ADDPROC)(int, int);
    ADDPROC add = (ADDPROC)GetProcAddress(lib, "PLUGIN_ADD");
    ASSERT_TRUE(add);
    EXPECT_EQ(add(2, 3), 5);
    // Names match without regard to case, the exact spelling first.
    EXPECT_EQ((ADDPROC)GetProcAddress(lib, "plugin_add"), add);
    EXPECT_EQ((ADDPROC)GetProcAddress(lib, "Plugin_Add"), add);
    EXPECT_EQ(GetProcAddress(lib, "PLUGIN_ADDX"), nullptr);
    EXPECT_EQ(GetProcAddress(lib, "PLUGIN_AD"), nullptr);
    typedef int (*CASEPROC)(void);
    EXPECT_EQ(((CASEPROC)GetProcAddress(lib, "PluginCase"))(), 1);
    EXPECT_EQ(((CASEPROC)GetProcAddress(lib, "PLUGINCASE"))(), 2);
    EXPECT_NE(GetProcAddress(lib, "plugincase"), nullptr);
    EXPECT_EQ(GetProcAddress(lib, MAKEINTRESOURCE(1)), nullptr);
    // The plug-in's own resources, and memory shared with the program.
    char buf[64];
    EXPECT_GT(LoadString(lib, 1, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "From the plug-in");
    EXPECT_EQ(LoadString(GetModuleHandle(nullptr), 1, buf, sizeof buf), 11); // the program's string 1
    typedef HGLOBAL (*MAKETEXT)(const char *);
    MAKETEXT make = (MAKETEXT)GetProcAddress(lib, "PluginMakeText");
    HGLOBAL h = make("shared");
    EXPECT_STREQ((const char *)GlobalLock(h), "shared");
    GlobalUnlock(h);
    GlobalFree(h);
    // A second load counts; the module goes with the last free.
    HINSTANCE again = LoadLibrary((std::string(WIN_TEST_PLUGIN_DIR) + "/TESTPLUG.WLD").c_str());
    EXPECT_EQ(again, lib);
    EXPECT_EQ(GetModuleUsage(lib), 2);
    EXPECT_EQ(GetModuleHandle("TESTPLUG"), lib);
    char path[260];
    EXPECT_GT(GetModuleFileName(lib, path, sizeof path), 0);
    EXPECT_EQ(path[1], ':');
    EXPECT_NE(std::strstr(path, "\\TESTPLUG.WLD"), nullptr);
    // The DOS form leads back to the same file.
    HINSTANCE by_dos = LoadLibrary(path);
    EXPECT_EQ(by_dos, lib);
    FreeLibrary(by_dos);
    FreeLibrary(lib);
    FreeLibrary(again);
    EXPECT_EQ(GetModuleHandle("TESTPLUG"), nullptr);
}

TEST_F(Modules, FailedLoadsAnswerBelow32) {
    char dir[] = "/tmp/winmodXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::string junk = std::string(dir) + "/JUNK.DLL";
    FILE *f = std::fopen(junk.c_str(), "w");
    std::fputs("not a library", f);
    std::fclose(f);
    struct Case {
        std::string name;
        uintptr_t want;
    } cases[] = {
        {"NOSUCH.DLL", WIN_ERR_FILE_NOT_FOUND},
        {std::string(dir) + "/missing/lib.dll", WIN_ERR_PATH_NOT_FOUND},
        {"Q:\\LIB.DLL", WIN_ERR_PATH_NOT_FOUND}, // a drive that is not mapped
        {junk, WIN_ERR_BAD_FORMAT},
        {std::string(dir) + "/junk", WIN_ERR_BAD_FORMAT}, // ".DLL" is added to a bare name
        {"", WIN_ERR_FILE_NOT_FOUND},
    };
    for (const Case &c : cases)
        EXPECT_EQ((uintptr_t)LoadLibrary(c.name.c_str()), c.want) << c.name;
    unlink(junk.c_str());
    rmdir(dir);
}

TEST_F(Modules, BareNamesAreFoundInTheDosCurrentDirectory) {
    std::string d = scratch + "/plugins";
    std::filesystem::create_directory(d);
    std::filesystem::copy_file(std::string(WIN_TEST_PLUGIN_DIR) + "/TESTPLUG.WLD", d + "/MYPLUG.DLL");
    ASSERT_EQ(dos_set_drive(3), 0);
    ASSERT_EQ(dos_chdir("D:\\PLUGINS"), 0);
    HINSTANCE lib = LoadLibrary("myplug"); // ".DLL" is added
    ASSERT_GE((uintptr_t)lib, 32u);
    EXPECT_TRUE(GetProcAddress(lib, "PLUGIN_ADD"));
    FreeLibrary(lib);
    lib = LoadLibrary("D:MYPLUG.DLL");
    EXPECT_GE((uintptr_t)lib, 32u);
    FreeLibrary(lib);
}

TEST_F(Modules, WinExecStartsAProgramWithAnArgumentList) {
    char dir[] = "/tmp/winexecXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    // Blanks inside quotes stay in the word; shell characters mean nothing.
    std::string target = std::string(dir) + "/a b;echo x>y";
    std::string cmd = "touch \"" + target + "\"";
    UINT r = WinExec(cmd.c_str(), SW_SHOWNORMAL);
    EXPECT_GT(r, 31u);
    EXPECT_EQ(win_wait_programs(), 1);
    struct stat st;
    EXPECT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_NE(stat((std::string(dir) + "/y").c_str(), &st), 0);
    unlink(target.c_str());
    rmdir(dir);
    EXPECT_EQ(WinExec("NOSUCHPROGRAM.EXE /x", SW_SHOW), (UINT)WIN_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(WinExec("C:\\NOWHERE\\VIEW.EXE out.txt", SW_SHOW), (UINT)WIN_ERR_PATH_NOT_FOUND);
    EXPECT_EQ(WinExec("", SW_SHOW), (UINT)WIN_ERR_FILE_NOT_FOUND);
}

TEST_F(Modules, ProgramModuleAndProcedureInstances) {
    HMODULE self = GetModuleHandle(nullptr);
    ASSERT_TRUE(self);
    char path[512];
    int n = GetModuleFileName(nullptr, path, sizeof path);
    EXPECT_GT(n, 3);
    EXPECT_EQ(path[1], ':');
    EXPECT_EQ(GetModuleFileName(nullptr, path, 4), 3); // cut to the buffer
    FARPROC q = MakeProcInstance((FARPROC)&GetTickCount, self);
    EXPECT_EQ(q, (FARPROC)&GetTickCount);
    FreeProcInstance(q);
    EXPECT_EQ(HIWORD(GetVersion()), 0x0500);
    EXPECT_EQ(LOWORD(GetVersion()), 0x0A03);
}
