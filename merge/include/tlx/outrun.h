// The processing run: prepares the work file, walks the main view's
// records (sub-views from inside them), collects the generated text in a
// work text that the macro processor expands and writes, prints at the
// automatic print points and finally puts the work file in place of the
// output file.
#pragma once

#include "tlx/dbview.h"
#include "win/types.h"

#include <cstdint>

extern "C" {

enum {
    OUT_WORK_SIZE = 24576,
    OUT_VALUE_SIZE = 16385,
    OUT_CODE_SIZE = 280,
    OUT_WRITE_ERROR = 1317, // "Error encountered writing output file - Disk may be full"
    OUT_CANNOT_START = 1796,
    OUT_NESTING = 1316, // "Macro nesting level too deep or macro recursing"
};

// Answers of OutProcess besides the summary's.
enum { OUT_ABORTED = 0, OUT_DONE = 1, OUT_DICTIONARY = 6 };

// What the run calls of the record emitter, the macro processor, the
// output filter and the progress and summary dialogs. Every member may be
// null: the step is then skipped (the macro processor answers "written"
// without writing, the filter takes no print file).
typedef struct tagOUTCALLS {
    // The emitter: prepares a view, emits the current record (answers
    // non-zero to stop; it calls OutPrintPoint (0) after each record of view
    // 0 when printing every n records), ends a view, closes an open table.
    int16_t (*prepare_view)(int16_t view);
    int16_t (*emit_record)(int16_t view, RECBUFSET *set);
    void (*end_view)(int16_t view);
    void (*table_end)(int16_t view);
    // The macro processor: starts the run (0 refuses it), expands and writes
    // a text to the work file (non-zero when writing failed), ends the run.
    int16_t (*macro_begin)(const char *target, char append);
    int16_t (*macro_process)(const char *text);
    void (*macro_end)(void);
    // The print hand-over of the output written so far; non-zero when it
    // took the file. Null: the current filter's (OutFilterPrint).
    int16_t (*print)(HFILE file, const char *path);
    // Steps the progress of view 0; non-zero when the user aborted.
    int16_t (*progress_step)(void);
    // The summary of a run (completed or not); answers 134 Display, 135
    // Publish or 1 OK.
    int16_t (*summary)(const char *output, int16_t completed);
    // Filter flags for a run without a current filter (bit 0: the target
    // document is item 217, else item 218); a current filter's own flags
    // take their place.
    uint32_t filter_flags;
    // Opens the progress of view 0 (title string, the output file, the
    // view's record count) before its first record, and closes it after
    // the last.
    void (*progress_start)(int16_t title, const char *text, uint32_t total);
    void (*progress_end)(void);
} OUTCALLS;

void OutSetCalls(const OUTCALLS *calls);
const OUTCALLS *OutGetCalls(void);

// The current filter's run context, as DbxInitFilter answered it when the
// macro processor started the run; null outside a run.
extern void *tlx_filter_context;
// The current filter's FltFileFmt entry (null when it has none): looked up
// when a run starts and handed on in the format requests.
FARPROC OutLookupFileFmt(void);
FARPROC OutFileFmt(void); // the run's, null outside a run
// The current filter's print of the output written so far (DbxPrint with
// the run's context); non-zero when the filter took the file, 0 without a
// filter or a context.
int16_t OutFilterPrint(HFILE file, const char *path);

int16_t OutProcess(int16_t ask);
int16_t OutPrepare(void);
int16_t OutProcessView(int16_t view);
int16_t OutFinish(void);
void OutAppend(const char *text);
int16_t OutFlush(void);
int16_t OutFlushWork(void);
int16_t OutPrintPoint(int16_t final_point);
// A "print" directive of the output: the output written so far goes to the
// filter's print; when the filter took it a new work file starts. Answers
// the work file (HFILE_ERROR when none).
HFILE OutPrintHandOver(void);
// The run's string table (slots 0-9), filled by SETSTRING events.
void OutSetString(int16_t slot, const char *text);
const char *OutGetString(int16_t slot);

// The run's state, for the emitter and the macro processor.
HFILE OutWorkFile(void);           // the work file, HFILE_ERROR when none
int16_t OutRunError(void);         // 0 or the error that stopped the output
char *OutValueBuffer(void);        // OUT_VALUE_SIZE bytes
const char *OutKeyword(int16_t n); // "KEYWORD", "TAG", ... (0-18)
const char *OutEvent(int16_t n);   // "EVENTWORD", "NEWPAGE", ... (0-16)
// The work file's name for an output path (out holds 260 bytes): the last
// character replaced by "~", or by "$" when the output itself ends in "~".
void OutWorkName(const char *output, char *out);

} // extern "C"
