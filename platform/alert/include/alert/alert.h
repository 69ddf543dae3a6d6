// The alert library: bracketed alerts (an icon, lines of text, up to three
// buttons) and message boxes, one function per ordinal. Without a display
// the answers come from the answer queue (test code, or the environment
// variable MIRVO_ALERT_ANSWERS: button numbers separated by commas, taken in
// turn) and every alert is logged.
#pragma once

#include <cstdint>

#include "win/types.h"

extern "C" {

enum { ALERT_TEXT_MAX = 256, ALERT_LABEL_MAX = 64, ALERT_LABELS = 3 };

// Ordinal 2: shows a bracketed alert. Lines of the text are separated by
// line feeds and "&&" stands for one '&'; labels is the number of buttons
// (at most 3 are shown); default_button is 1-based (0: none). Answers the
// number of the button pressed.
int16_t alert_show(int16_t icon, const char *text, int16_t labels, int16_t default_button, const char *label1,
                   const char *label2, const char *label3);

// Ordinal 4: a message box with the arguments of the Windows call; answers
// the message-box answer (IDOK, IDYES...).
int16_t alert_message_box(HWND owner, const char *text, const char *title, uint16_t style);

// ---- Answers and the log ----

void alert_answer(int16_t answer); // the next alert or message box answers this
void alert_reset(void);            // empties the queue and the log

struct ALERT_RECORD {
    int16_t kind; // 2 bracketed alert, 4 message box
    int16_t icon;
    char text[ALERT_TEXT_MAX * 2 + 1];
    int16_t labels; // as passed
    int16_t default_button;
    char label[ALERT_LABELS][ALERT_LABEL_MAX + 1];
    char title[128];
    uint16_t style;
    int16_t answer;
};
int alert_log_count(void);
const ALERT_RECORD *alert_log_get(int index);

} // extern "C"
