// Bracketed alerts: "[n][text][buttons]" strings, split into their alerts
// and shown through the alert library; plain message boxes through it too.
#pragma once

#include <cstdint>

#include "win/types.h"

// Shows the alert, or the two alerts of a chained string
// "[n][...][...]|[m][...][...]"; answers the button (1-based) of the last
// one shown. The caller's string is never changed.
int16_t dlg_alert(int16_t default_button, const char *alert);

// Parses one alert string and shows it: the icon digit at position 1, the
// text from position 4 to the next ']' ('|' a new line, '&' shown as
// itself), up to 256 characters; then up to three button labels of at most
// 64 characters separated by '|'. Answers the button pressed.
int16_t alert_bracketed(int16_t default_button, const char *alert);

// A message box: owner window, text, title, style, as the Windows call.
int16_t alert_box(HWND owner, const char *text, const char *title, uint16_t style);

// Makes the shell's numbered alerts and message boxes go to the alert
// library: alert texts through dlg_alert, message boxes through alert_box
// over the main window.
void alert_install_library_sink(void);
