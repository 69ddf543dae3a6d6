// The rulers of the main window: control 999 along the top (horizontal)
// and control 998 along the left side (vertical). Each shows a scale in the
// unit it was given, read from a zero point; the horizontal one carries the
// current paragraph's text width, left, right and first-line indents and
// its tab stops, the vertical one a position marker. The user drags the
// markers; on release the ruler tells its parent through WM_COMMAND (word:
// the control id; long: the id in the low word and the notification code
// in the high word). A press in the corner where the rulers meet, dragged
// into the work area, sets the user's zero point; a double click there
// clears it.
//
// Every value the rulers take or give is a 32-bit length in micrometres.
// Drawing: one micrometre is zoom x 96 / 25400 pixels (the view factor of
// ordinal 126 at 96 dots per inch), the scale's start lying at the work
// area's left (horizontal) or top (vertical) edge.
#pragma once

#include <cstdint>

#include "win/windows.h"

extern "C" {

#define LMW_RULER_TOP 999
#define LMW_RULER_LEFT 998

// Messages to the rulers.
enum {
    LMW_RM_CLEAR = 1024,      // both: clear the markers
    LMW_RM_ADD_TAB = 1025,    // 999: wParam kind (1 left, 2 right, 3 centre, 4 decimal; 0 a slot kept
                              // empty, not shown), lParam position
    LMW_RM_TAB_COUNT = 1027,  // 999: answers the number of tab stops
    LMW_RM_TAB_POS = 1028,    // 999: answers the position of tab wParam
    LMW_RM_TAB_KIND = 1029,   // 999: answers the kind of tab wParam
    LMW_RM_INDENTS_ON = 1031, // 999: wParam 1 shows the text width and indent markers, 0 hides them
    LMW_RM_TABS_ON = 1034,    // 999: wParam 1 shows the tab markers, 0 hides them
    LMW_RM_SET_ZERO = 1035,   // both: lParam the scale's reading at its start
    LMW_RM_GET_ZERO = 1036,   // both: answers that reading
    LMW_RM_SET_LEFT = 1041,   // 999: lParam the left indent
    LMW_RM_GET_LEFT = 1042,   // 999: answers it
    LMW_RM_SET_RIGHT = 1043,  // 999: lParam the right indent (from the text width's end)
    LMW_RM_GET_RIGHT = 1044,  // 999: answers it
    LMW_RM_SET_FIRST = 1045,  // 999: lParam the first-line indent (from the left indent)
    LMW_RM_GET_FIRST = 1046,  // 999: answers it
    LMW_RM_SET_WIDTH = 1047,  // 999: lParam the text width, from the zero point
    LMW_RM_GET_WIDTH = 1048,  // 999: answers it
    LMW_RM_SET_UNIT = 1049,   // both: lParam points to an LMWRULERUNIT
    LMW_RM_SET_MARK = 1051,   // 998: lParam the position marker
    LMW_RM_GET_MARK = 1052,   // 998: answers it
    LMW_RM_MARK_SHOWN = 1053  // 998: wParam 1 shows the position marker, 0 hides it
};

// Notification codes (high word of WM_COMMAND's long parameter).
enum {
    LMW_RN_INDENTS = 0,    // 999: an indent marker was moved
    LMW_RN_TABS = 1,       // 999: a tab stop was moved
    LMW_RN_TAB_DIALOG = 2, // 999: double click on the scale: the tab settings are asked for
    LMW_RN_MARK = 3        // 998: the position marker was moved
};

#pragma pack(push, 1)
// A ruler unit: its length in micrometres, the scale's subdivisions of
// one unit, and the number a label advances by from one unit to the next.
struct LMWRULERUNIT {
    int32_t length;
    int16_t subdivisions;
    int16_t label_step;
};
#pragma pack(pop)
static_assert(sizeof(LMWRULERUNIT) == 8, "LMWRULERUNIT is 8 bytes");

// The user set the zero point dx, dy (1/1200 inch) right of and below the
// rulers' starts, or cleared it (0, 0).
typedef void (*LMW_RULERORIGINPROC)(int16_t dx, int16_t dy);

// Ordinal 120: the button bar window and the procedure the rulers call
// when the user sets or clears the zero point (null: nobody is told).
void lmw_bar_register(HWND bar, LMW_RULERORIGINPROC origin_proc);

} // extern "C"

// The rulers' window procedure (the window class of both rulers).
LRESULT lmw_ruler_proc(HWND hwnd, UINT message, WPARAM word, LPARAM lparam);
// Forgets every ruler's markers, zero point and unit (the main window went).
void lmw_rulers_reset(void);
// Whether the rulers are shown (the vertical one then starts below the
// horizontal one, leaving the corner box).
bool lmw_rulers_are_shown(void);
