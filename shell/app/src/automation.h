// The automation add-on LMAPI.DLL: loaded at start-up from the program
// directory, handed the program's automation procedures, told around every
// menu command that the program is busy, let go at the end.
#pragma once

#include <cstdint>

extern "C" {

// 1 while an automation procedure runs (2 while CREATEFRA runs); alerts
// then answer their first button at once.
extern int16_t api_busy;

void api_load(void);
void api_kill(void);
// The add-on's busy notice (1 before a menu command, 0 after).
void api_notify_busy(int16_t busy);
// An alert answered at once while api_busy is set: its text goes into the
// script's report on standard output.
void api_report_alert(int number, const char *text);

} // extern "C"
