// Control numbers of the scanner driver's dialogs, shared by the resource
// script and the dialog procedures.

// The preferences.
#define SCNX_PREFS_HALFTONE 112
#define SCNX_PREFS_LINEART 113
#define SCNX_PREFS_PATTERNS 114
#define SCNX_PREFS_MIRROR 108
#define SCNX_PREFS_CONFIG 111
#define SCNX_PREFS_BRIGHTNESS 110
#define SCNX_PREFS_SPEED 117

// The free resolution.
#define SCNX_DPI_VALUE 105
#define SCNX_DPI_BAR 107
#define SCNX_DPI_LOW 108
#define SCNX_DPI_HIGH 109

// The brightness levels: bars 100 (gray) to 103 (blue); each bar's value is
// its number + 100 and its label its number + 200.
#define SCNX_BRIGHT_GRAY 100
#define SCNX_BRIGHT_RED 101
#define SCNX_BRIGHT_GREEN 102
#define SCNX_BRIGHT_BLUE 103

// The card configuration.
#define SCNX_CONFIG_DMA 101
#define SCNX_CONFIG_ADDRESS 102

// The device menu's one command.
#define SCNX_MENU_PREFS_ITEM 7
