// Where the File menu meets dialogs that live elsewhere: the width-table
// mode of the font dialog, which Manage Width Table opens, comes through the
// host. Without one the mode ends at once without a table to use, so the
// width table in force stays.
#include "docfiles/fcmd.h"

extern "C" int fcmd_width_mode_dialog(void) {
    return fcmd_host.width_mode ? fcmd_host.width_mode() : 0;
}
