// Set-up of the dialog tests: a temporary folder as drive D:, the program
// directory as drive P:, the message file, the AES and the alert recorder;
// small descriptions compiled into resource files in the folder.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "dialogs/dlgtree.h"
#include "gemrc.h"
#include "shell/lmalert.h"
#include "shell/lmmsg.h"

class DlgTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Compiles a description into D:\T.MSG and D:\T.MEN; answers the
    // compiler's output (the test fails when it does not compile).
    GEMRC_OUTPUT compile(const std::string &source);
    void write(const std::string &name, const std::vector<uint8_t> &bytes);
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    std::string dir_;
};

// Two minimal menu trees, for descriptions that test dialog trees.
extern const char *const kMenus;
// The number of internal errors (message 62) shown with a code.
int internal_errors(int code);
