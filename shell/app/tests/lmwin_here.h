// Runs lmwin inside the test's own process, headless, with a probe window
// of the test's own that the input script drives while the program runs,
// so that the probe can look at the program's state and call into it.
#pragma once
#include <string>
#include <vector>

#include "lmwin_run.h"
#include "win/windows.h"

// Registers the probe's window class, makes its window, writes the script
// text and runs lmwin with args (after the program's name) in the home's
// program and Windows directories. Answers false, without running, when
// the probe window could not be made; *log names the run log.
bool lmwin_run_here(const LmwinHome &home, const char *probe_class, WNDPROC probe, const std::string &script,
                    const std::vector<std::string> &args, std::string *log);
