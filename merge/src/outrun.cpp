// The processing run.
#include "tlx/outrun.h"

#include "dos/dos.h"
#include "qrn1dbx/qrn1dbx.h"
#include "qrn1dm/qrn1dm.h"
#include "qrn_qfs/qrn_qfs.h"
#include "tlx/calc.h"
#include "tlx/filters.h"
#include "tlx/messages.h"
#include "tlx/selsort.h"
#include "win/kernel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// The position in this table is the keyword number that OutKeyword takes. OutPrepare copies the
// words into a block of the run, so the size 19 has to agree here, there and in the range checks
// of OutKeyword.
const char *const keywords[19] = {"KEYWORD",    "TAG",           "INDEX",      "FILE",        "R",
                                  "F",          "INCLUDE",       "ANCHOR",     "V",           "FOOTNOTE",
                                  "TABLESTART", "TABLEEND",      "ROWSTART",   "ROWEND",      "CELLSTART",
                                  "CELLEND",    "CELLSEPARATOR", "CELLLINKUP", "CELLLINKLEFT"};
const char *const events[17] = {"EVENTWORD",           "NEWPAGE",
                                "NEWCOLUMN",           "TAG SUFFIX",
                                "TEXT BEFORE",         "TEXT AFTER",
                                "FILE BEFORE",         "FILE AFTER",
                                "REPLACE RECORD WITH", "REPLACE RECORD WITH FILE",
                                "REPLACE FIELD WITH",  "REPLACE FIELD WITH FILE",
                                "TAG NOSUFFIX",        "SETSTRING",
                                "GETSTRING",           "USEREVENT",
                                "REPLACE TAG"};
// These are positions in the keywords table and have to move with it.
enum { KW_R = 4, KW_V = 8 };
enum { PRINT_NONE = 0, PRINT_EVERY = 1, PRINT_AT_END = 2 };

// State of the one run in progress. OutPrepare fills it and OutFinish releases it, so two runs
// cannot overlap.
struct RunState {
    // Holds the first failure of the run. Once it is set, OutAppend, OutFlush and OutFlushWork do
    // no more work, and it stays readable after OutFinish until the next OutPrepare.
    int16_t error = 0;
    bool all_records = false;
    char *code = nullptr;
    PACKEDSTR keywords = nullptr;
    PACKEDSTR events = nullptr;
    PACKEDSTR strings = nullptr;
    char *work = nullptr;
    // Length without the closing zero, so the next text is copied over that zero.
    uint16_t work_length = 0;
    char *value = nullptr;
    int16_t print_mode = PRINT_NONE;
    int32_t print_every = 0;
    int32_t countdown = 0;
    // HFILE_ERROR means that no work file is open, either because there is no run or because the
    // final print has taken the file over.
    HFILE file = HFILE_ERROR;
    char work_name[260] = {0};
    FARPROC file_fmt = nullptr;
};

RunState run;
// Starts with null pointers; the code tests each call before using it, so a caller may fill in
// just the ones it needs.
OUTCALLS calls{};

// The flags of the current filter (those the calls name when no filter is
// current).
uint32_t filter_flags() {
    if (tlx_current_filter >= 0 && tlx_current_filter < (int16_t)tlx_filter_count)
        return tlx_filters[tlx_current_filter].flags;
    return calls.filter_flags;
}

// Hands the output written so far to the print of the calls, else to the
// current filter.
int16_t print_output(HFILE file, const char *path) {
    if (calls.print)
        return calls.print(file, path);
    return OutFilterPrint(file, path);
}

// Only the first failure shows a message and sets the code; later ones return the code already
// held, so one full disk does not raise a row of messages.
int16_t write_error() {
    if (!run.error) {
        TlxShowMessage(OUT_WRITE_ERROR, "Error encountered writing output file - Disk may be full");
        run.error = OUT_WRITE_ERROR;
    }
    return run.error;
}

int16_t process_text(const char *text) {
    if (!calls.macro_process)
        return 0;
    return calls.macro_process(text);
}

// A macro error: nesting (1316) keeps its own message, every other is a
// write failure.
void macro_error(int16_t r) {
    if (r == OUT_NESTING && !run.error) {
        TlxShowMessage(OUT_NESTING, "Macro nesting level too deep or macro recursing");
        run.error = OUT_NESTING;
        return;
    }
    write_error();
}

// With null names the slots stay empty, which is how the ten strings of a run begin. A block left
// half filled by a failure is still held in the run and is freed by OutFinish.
int16_t build_names(PACKEDSTR *block, const char *const *names, uint16_t count) {
    if (RecipeInitBlock(block, count, 0) != RCP_OK)
        return RCP_NO_MEMORY;
    for (uint16_t i = 0; names && i < count; i++) {
        if (RecipeSetSlot(i, names[i], block, 0, 0, 0) != RCP_OK)
            return RCP_NO_MEMORY;
    }
    return RCP_OK;
}

// The view number is padded to two digits, so view 3 adds "~.V03" to the text of item 215 and each
// view gets an index file of its own.
std::string index_name(int16_t view) {
    char name[16];
    snprintf(name, sizeof name, "~.V%02d", view);
    return std::string(RecipeGetItem(215)) + name;
}

void append_code(int16_t keyword, const char *value) {
    std::string code = std::string("{") + OutKeyword(keyword) + ":" + value + "}";
    OutAppend(code.c_str());
}

// Puts the finished work file in place of the output in one rename.
bool replace_output(const char *work, const char *output) {
    char from[4096], to[4096];
    if (dos_to_linux(work, 1, from, sizeof from) != 0 || dos_to_linux(output, 0, to, sizeof to) != 0)
        return false;
    int fd = open(from, O_RDONLY);
    if (fd < 0)
        return false;
    // The data is forced to disk before the rename. Otherwise a crash shortly afterwards could
    // leave the output name on a file whose contents were never stored.
    bool synced = fsync(fd) == 0;
    close(fd);
    return synced && rename(from, to) == 0;
}

} // namespace

extern "C" {

void *tlx_filter_context = nullptr;

// The structure is copied, so the caller need not keep it. A null pointer takes all calls away
// again.
void OutSetCalls(const OUTCALLS *c) {
    calls = c ? *c : OUTCALLS{};
}

const OUTCALLS *OutGetCalls(void) {
    return &calls;
}

FARPROC OutFileFmt(void) {
    return run.file_fmt;
}

FARPROC OutLookupFileFmt(void) {
    HINSTANCE module = FltCurrentModule();
    return module ? FltFindEntry(module, "FltFileFmt") : nullptr;
}

// Zero tells the callers that the file was not taken over, so they go on writing to the same one.
// That is also the answer without a filter module or context.
int16_t OutFilterPrint(HFILE file, const char *path) {
    HINSTANCE module = FltCurrentModule();
    if (!module || !tlx_filter_context)
        return 0;
    return DbxPrint(module, tlx_filter_context, file, path);
}

HFILE OutWorkFile(void) {
    return run.file;
}
int16_t OutRunError(void) {
    return run.error;
}
char *OutValueBuffer(void) {
    return run.value;
}
// Inside a run the text comes from the run's block, outside it from the fixed table. A number out
// of range gives an empty text, not null.
const char *OutKeyword(int16_t n) {
    if (run.keywords && n >= 0 && n < 19)
        return RecipeSlotText(run.keywords, 0, (uint16_t)n);
    return n >= 0 && n < 19 ? keywords[n] : "";
}
const char *OutEvent(int16_t n) {
    if (run.events && n >= 0 && n < 17)
        return RecipeSlotText(run.events, 0, (uint16_t)n);
    return n >= 0 && n < 17 ? events[n] : "";
}

// Changes only the last character, so the work file differs from the output by name but keeps its
// directory: "OUT.TXT" gives "OUT.TX~", and "OUT.TX~" gives "OUT.TX$". The buffer must hold 260
// bytes.
void OutWorkName(const char *output, char *out) {
    snprintf(out, 260, "%s", output);
    size_t n = strlen(out);
    if (n)
        out[n - 1] = out[n - 1] == '~' ? '$' : '~';
}

// Collects text until the work buffer is full, then has OutFlush expand it. Without a run, or
// after an error, the text is dropped silently.
void OutAppend(const char *text) {
    if (run.error || !run.work || !text)
        return;
    size_t length = strlen(text);
    if (run.work_length + length + 1 > OUT_WORK_SIZE) {
        OutFlush();
        if (run.error)
            return;
        // A text longer than the work text is expanded on its own.
        if (length + 1 > OUT_WORK_SIZE) {
            // The flush above has already passed on the earlier text, so the order of the output
            // is kept although this text bypasses the buffer.
            if (int16_t r = process_text(text))
                macro_error(r);
            return;
        }
    }
    memcpy(run.work + run.work_length, text, length + 1);
    run.work_length = (uint16_t)(run.work_length + length);
}

// Passes the collected text to the macro expansion. The buffer is emptied even after an error, so
// a failed text is not tried again.
int16_t OutFlush(void) {
    if (!run.error && run.work && run.work_length) {
        if (int16_t r = process_text(run.work))
            macro_error(r);
    }
    if (run.work) {
        run.work[0] = 0;
        run.work_length = 0;
    }
    return run.error;
}

// Unlike OutFlush, this writes the collected text to the work file as it stands, without macro
// expansion. A short write counts as a failure.
int16_t OutFlushWork(void) {
    if (run.work && run.work_length && !run.error) {
        if (run.file == HFILE_ERROR || _lwrite(run.file, run.work, run.work_length) != run.work_length)
            write_error();
    }
    if (run.work) {
        run.work[0] = 0;
        run.work_length = 0;
    }
    return run.error;
}

// When the print takes the file over, a new work file is created under the same name and later
// output goes there. The result may be HFILE_ERROR if that creation fails.
HFILE OutPrintHandOver(void) {
    if (run.file != HFILE_ERROR && print_output(run.file, RecipeGetItem(216)))
        run.file = QfsOpenFile(nullptr, QFS_CREATE, run.work_name);
    return run.file;
}

void OutSetString(int16_t slot, const char *text) {
    if (run.strings && slot >= 0 && slot < 10)
        RecipeSetSlot((uint16_t)slot, text, &run.strings, 0, 0, 0);
}

// The pointer leads into the block of strings and holds only until the next OutSetString, which
// may move that block.
const char *OutGetString(int16_t slot) {
    if (run.strings && slot >= 0 && slot < 10)
        return RecipeSlotText(run.strings, 0, (uint16_t)slot);
    return "";
}

// In the PRINT_EVERY mode this counts calls: with a value of 3 the countdown goes 3, 2, 1, 0, and
// the third call prints and starts again at 3. In the other modes each call prints, so the caller
// decides when to make it.
int16_t OutPrintPoint(int16_t final_point) {
    if (run.error)
        return run.error;
    if (run.print_mode == PRINT_EVERY) {
        if (final_point) {
            // A full countdown means nothing was counted since the last print, so the final point
            // has nothing left to hand over.
            if (run.countdown == run.print_every)
                return 0;
        } else {
            if (run.countdown > 0)
                run.countdown--;
            if (run.countdown != 0)
                return 0;
        }
        run.countdown = run.print_every;
    }
    if (OutFlush() != 0)
        return run.error;
    if (run.file != HFILE_ERROR && print_output(run.file, RecipeGetItem(216))) {
        if (final_point) {
            // The file now belongs to the print. Forgetting it here keeps OutFinish from closing
            // it and renaming it over the output.
            run.file = HFILE_ERROR;
        } else {
            run.file = QfsOpenFile(nullptr, QFS_CREATE, run.work_name);
        }
    }
    return run.file == HFILE_ERROR ? 1 : 0;
}

// May stop at any step and leave earlier ones done; OutProcess calls OutFinish in either case, and
// that releases whatever was set up.
int16_t OutPrepare(void) {
    run.error = 0;
    run.all_records = strcmp(RecipeGetItem(223), "*") == 0;
    run.file_fmt = OutLookupFileFmt();
    run.code = (char *)calloc(OUT_CODE_SIZE, 1);
    if (!run.code)
        return TlxMemoryError();
    if (CalcGetNow() != 0)
        return RCP_NO_MEMORY;
    if (build_names(&run.keywords, keywords, 19) != RCP_OK ||
        build_names(&run.events, events, 17) != RCP_OK || build_names(&run.strings, nullptr, 10) != RCP_OK)
        return RCP_NO_MEMORY;
    run.work = (char *)calloc(OUT_WORK_SIZE, 1);
    run.value = (char *)calloc(OUT_VALUE_SIZE, 1);
    run.work_length = 0;
    if (!run.work || !run.value)
        return TlxMemoryError();
    int32_t every = RecipeGetItemLong(222);
    // An empty item 222 reads as 0 and means no printing, -1 means one print at the end, and other
    // values are taken as the number of calls between prints.
    run.print_mode = every == 0 ? PRINT_NONE : every == -1 ? PRINT_AT_END : PRINT_EVERY;
    run.print_every = run.countdown = run.print_mode == PRINT_EVERY ? every : 0;
    const char *target = RecipeGetItem((filter_flags() & FLT_TARGET_IN_217) ? 217 : 218);
    const char *output = RecipeGetItem(216);
    if (QfsOpenFile(nullptr, QFS_TEST_OUTPUT, output) == HFILE_ERROR)
        return OUT_CANNOT_START;
    if (calls.macro_begin && !calls.macro_begin(target, RecipeGetItemChar(221)))
        return OUT_CANNOT_START;
    OutWorkName(output, run.work_name);
    run.file = QfsOpenFile(nullptr, QFS_CREATE, run.work_name);
    if (run.file == HFILE_ERROR)
        return OUT_CANNOT_START;
    return 0;
}

int16_t OutProcessView(int16_t view) {
    VIEWREC *v = ModelView(view);
    if (!v)
        return OUT_CANNOT_START;
    std::string index;
    // A view with sort keys is read through a temporary index file, which is deleted once the view
    // is closed or has failed to open.
    if (v->key_count) {
        index = index_name(view);
        uint32_t count = 0;
        int16_t r = SelSortView(view, index.c_str(), &count);
        if (r != 0)
            return r;
    }
    int16_t r = DbOpenView(view, index.empty() ? nullptr : index.c_str());
    if (r != 0) {
        if (!index.empty())
            dos_delete(index.c_str());
        return r;
    }
    bool limited = !run.all_records && view == 0;
    uint32_t total = DbViewRecordCount(view);
    uint32_t count = limited && v->output_count ? v->output_count : total;
    uint32_t first = limited && v->start_record ? v->start_record : 1;
    // The end is exclusive: a start of 5 and a count of 10 give 15, so positions 5 to 14 are read.
    // The sum is 64 bits wide because start plus count may pass the 32-bit range.
    uint64_t end = (uint64_t)first + count;
    bool aborted = false, emitted = false;
    if (total && first <= total) {
        RECBUFSET *set = DbOpenRecBufs(view);
        if (set) {
            if (calls.prepare_view)
                calls.prepare_view(view);
            bool filter = index.empty() && v->cond_count;
            bool progress = view == 0 && calls.progress_start;
            if (progress)
                calls.progress_start(1048, RecipeGetItem(216), total); // "Processing Output"
            for (r = DbGotoPosition(view, first); r == 0 && !run.error; r = DbNextRecord(view)) {
                if (v->position >= end)
                    break;
                if (DbLoadRecord(view, set) != 0)
                    break;
                // The codes go out ahead of the filter test, so a record that is then filtered out
                // has still announced its view and position, as in "{V:0}{R:12}".
                if (v->method != METHOD_DICTIONARY) {
                    char number[24];
                    snprintf(number, sizeof number, "%d", view);
                    append_code(KW_V, number);
                    snprintf(number, sizeof number, "%lu", (unsigned long)v->position);
                    append_code(KW_R, number);
                }
                if (!filter || SelMatchRecord(view, set)) {
                    // Text 0 goes before the first record that passes and text 1 before each later
                    // one; text 3 closes the view below, and only if a record was emitted and the
                    // run was not aborted.
                    OutAppend(v->texts[emitted ? 1 : 0]);
                    emitted = true;
                    if (calls.emit_record && calls.emit_record(view, set) != 0)
                        break;
                }
                if (view == 0 && calls.progress_step && calls.progress_step()) {
                    aborted = true;
                    break;
                }
            }
            if (progress && calls.progress_end)
                calls.progress_end();
            if (calls.end_view)
                calls.end_view(view);
            DbCloseRecBufs(set);
        }
    }
    DbCloseView(view);
    if (!index.empty())
        dos_delete(index.c_str());
    if (v->table_open && calls.table_end)
        calls.table_end(view);
    if (!aborted && emitted)
        OutAppend(v->texts[3]);
    // The final print belongs to view 0 alone and must follow the closing text, or that text would
    // be missing from the printed output.
    if (view == 0 && !aborted && run.print_mode != PRINT_NONE)
        OutPrintPoint(1);
    OutFlush();
    return run.error;
}

int16_t OutFinish(void) {
    free(run.code);
    RecipeFreeBlock(&run.keywords);
    RecipeFreeBlock(&run.events);
    RecipeFreeBlock(&run.strings);
    free(run.work);
    free(run.value);
    // With the pointers cleared, a late OutAppend or OutFlush does nothing instead of touching
    // freed memory.
    run.code = run.work = run.value = nullptr;
    run.work_length = 0;
    if (run.file != HFILE_ERROR) {
        // A write error may show only when the file is closed, so the result is checked before the
        // old output is replaced.
        bool closed = _lclose(run.file) == 0;
        run.file = HFILE_ERROR;
        if (!closed)
            write_error();
        // An output that failed to be written whole keeps the old output.
        if (run.error || !replace_output(run.work_name, RecipeGetItem(216))) {
            if (!run.error)
                write_error();
            dos_delete(run.work_name);
        }
    }
    DmReset();
    if (calls.macro_end)
        calls.macro_end();
    // The result is always 0; failures while closing or replacing are left in run.error, which
    // OutProcess reads right after this call.
    return 0;
}

int16_t OutProcess(int16_t ask) {
    int16_t r = OutPrepare();
    if (r == 0)
        r = OutProcessView(0);
    OutFinish();
    // A failure while finishing must not pass for success when the view itself went well.
    if (r == 0 && run.error)
        r = run.error;
    if (r == OUT_CANNOT_START)
        return OUT_ABORTED;
    VIEWREC *v = ModelView(0);
    if (r == 0 && v && v->method == METHOD_DICTIONARY)
        return OUT_DICTIONARY;
    if (r == 0 && (ask == 0 || run.print_mode != PRINT_NONE))
        return OUT_DONE;
    if (!calls.summary)
        return OUT_DONE;
    return calls.summary(RecipeGetItem(216), r == 0);
}

} // extern "C"
