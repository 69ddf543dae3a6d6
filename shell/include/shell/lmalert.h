// Where numbered alerts and message boxes of the shell go.
//
// The shell composes the text (message text by number, "%s" filled in) and
// hands it to the installed alert sink, which shows it and answers the
// button pressed. The window library installs the sink that draws; tests
// install the recorder below. With no sink installed the text goes to
// standard error and the default button is answered.
#pragma once

#include <cstdint>

struct LMALERTSINK {
    // A numbered alert: default button, message number, composed text.
    int (*show)(void *ctx, int default_button, int number, const char *text);
    // A message box (title may be null; style as the Windows call takes it).
    int (*message_box)(void *ctx, const char *text, const char *title, unsigned style);
    void *ctx;
};

void alert_set_sink(const LMALERTSINK *sink); // null: back to standard error
int alert_sink_show(int default_button, int number, const char *text);
int alert_sink_message_box(const char *text, const char *title, unsigned style);

// ---- Shell flags that the alerts and the memory manager consult ----
// They mirror words of the settings area; the settings module keeps them
// current.
#define PFLAG_NO_REPEATED_WARNINGS 0x0400u // once-only alerts stay quiet
#define PFLAG_KEEP_BACKUPS 0x1000u         // a save keeps the old file as NAME.$XT
#define PFLAG_NULL_AREA_CHECK 0x2000u      // debug check of the null area
#define PFLAG_NO_KEPT_COPIES 0x4000u       // replaced text blocks are freed at once

struct LMSHELLFLAGS {
    uint16_t program_flags;  // settings-file word at offset 4
    int automation_call;     // non-zero while an automation call runs
};
extern LMSHELLFLAGS g_shell_flags;

// ---- Recorder for tests and scripted runs ----

struct ALERTREC {
    int kind; // 0 numbered alert, 1 message box
    int default_button;
    int number;
    char text[600];
    char title[80];
    unsigned style;
};

// Installs the recorder as the sink and clears it; every alert answers
// `answer` (0: the default button).
void alert_rec_install(int answer = 0);
void alert_rec_clear(void);
int alert_rec_count(void);
const ALERTREC *alert_rec_get(int i); // null when out of range
// Number of recorded numbered alerts showing message n.
int alert_rec_count_number(int n);
