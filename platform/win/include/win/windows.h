// Everything of the Windows stand-in in one include.
#pragma once

#include "win/clock.h"
#include "win/commdlg.h"
#include "win/dialog.h"
#include "win/gdi.h"
#include "win/headless.h"
#include "win/kernel.h"
#include "win/memory.h"
#include "win/module.h"
#include "win/types.h"
#include "win/user.h"
