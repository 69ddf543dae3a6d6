// A scratch tree for the KERNEL tests: <tmp>/win is the Windows directory,
// <tmp>/d is drive D: and the working folder.
#pragma once

#include "dos/dos.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Gives tests a scratch folder tree and whole-file helpers that work on bytes, so line ends are
// compared exactly. Before each test the fixture builds the tree, writes a WIN.INI that maps drive
// D: to it, moves into it and resets the DOS layer. Afterwards it resets again, returns to the
// saved folder and deletes the tree.
inline std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void write_file(const std::string &path, const std::string &data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
}

class KernelTest : public ::testing::Test {
  protected:
    std::string tmp, d, win;
    char saved_cwd[PATH_MAX];

    void SetUp() override {
        ASSERT_NE(getcwd(saved_cwd, sizeof saved_cwd), nullptr);
        char tmpl[] = "/tmp/kerneltest.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        tmp = tmpl;
        d = tmp + "/d";
        // Lies inside drive D:, so DOS calls see it as D:\WIN.
        win = d + "/win";
        mkdir(d.c_str(), 0777);
        mkdir(win.c_str(), 0777);
        setenv("MIRVO_WINDIR", win.c_str(), 1);
        write_file(win + "/WIN.INI", "[Drives]\r\nD=" + d + "\r\n");
        ASSERT_EQ(chdir(d.c_str()), 0);
        dos_reset();
    }
    void TearDown() override {
        dos_reset();
        ASSERT_EQ(chdir(saved_cwd), 0);
        pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/rm", "rm", "-rf", tmp.c_str(), (char *)nullptr);
            // Reached only if execl fails; _exit ends the child without running the test program's
            // exit handlers.
            _exit(127);
        }
        int status;
        waitpid(pid, &status, 0);
    }
};
