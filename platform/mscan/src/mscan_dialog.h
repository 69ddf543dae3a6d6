// The scanner library's configuration dialog.
#pragma once

#include "win/types.h"

#include <string>

// Shows the SANE devices found, the one in use chosen. On OK with a device
// chosen, stores its name in *device (and answers true); the caller keeps
// it. Cancel, or OK with nothing chosen, answers false.
bool mscan_config_dialog(HWND owner, const char *in_use, std::string *device);
