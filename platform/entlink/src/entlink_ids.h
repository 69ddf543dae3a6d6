// Control numbers of the library's dialogs.
#pragma once

#define ENT_ID_NAME 101
#define ENT_ID_ARGUMENT 102
#define ENT_ID_VALUE 103
#define ENT_ID_TEMP 104
