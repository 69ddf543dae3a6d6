// Identifiers shared by the test resource script and the tests.
#define IDM_MAIN 100
#define IDM_NEW 101
#define IDM_OPEN 102
#define IDM_SAVE 103
#define IDM_EXIT 104
#define IDM_BOLD 110
#define IDM_ITALIC 111
#define IDM_ZOOM_IN 120
#define IDM_ZOOM_OUT 121
#define IDS_TITLE 1
#define IDS_LONG 17
#define IDS_ACCENT 2561
#define IDD_ABOUT 200
#define IDC_NAME 201
