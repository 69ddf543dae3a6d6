// Set-up shared by the memory and message tests: a temporary folder, the
// alert recorder, the near heap, the paged memory with its overflow file,
// the far heap and the message file built into the program directory.
#pragma once

#include "shell/lmalert.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

#include <gtest/gtest.h>
#include <string>

struct MEMSETUP {
    int ems = -1; // /E request: -1 off, 0 default, else pages
    bool strict = false;
    int far_segments = 2;
    bool overflow = true;
};

class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    // The same file as the programs name it: the folder is drive D:.
    std::string dos(const std::string &name) const { return "D:\\" + name; }

  private:
    std::string path_;
};

// Points the DOS layer at the folder (drive D:) and the program directory
// (drive P:), with a Windows directory of its own.
void shell_dos_up(const TempDir &dir);
#define DIST_STR "P:\\LMWIN.STR"

// Brings the shell's memory up as start-up does; answers false on failure.
bool shell_mem_up(const MEMSETUP &s, const TempDir &dir);
void shell_mem_down();

std::string dist_file(const char *name);
// Number of recorded internal-error alerts (message 62) for a code.
int internal_errors(int code);
// Number of recorded alerts in all.
int alerts_shown();

class ShellMem : public ::testing::Test {
  protected:
    void up(const MEMSETUP &s) { ASSERT_TRUE(shell_mem_up(s, dir_)); }
    void TearDown() override { shell_mem_down(); }
    TempDir dir_;
};
