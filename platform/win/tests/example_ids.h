/* Menu command and string numbers; the two kinds may both use 1. */
#define IDM_EXIT 1
#define IDM_RED 2
#define IDS_TITLE 1
