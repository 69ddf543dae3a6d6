#include "dlg_fixture.h"
