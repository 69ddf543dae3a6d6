// Process Output and Auto Print: the output file and the target document
// of the current package, the records to process, append or replace, and
// the answer that starts the run; the number parser of their edits.
#include "tlxapp/tlxout.h"

#include "tlxapp/tlxapp.h"
#include "tlxapp/tlxviewer.h"

#include "bevel/bevel.h"
#include "dos/dos.h"
#include "qrn1dbx/qrn1dbx.h"
#include "qrn_qfs/qrn_qfs.h"
#include "tlx/filters.h"
#include "tlx/model.h"
#include "tlx/recipe.h"
#include "tlxui/tlxui.h"
#include "win/windows.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Runs two modal dialogs that edit the output settings of the current recipe. The output dialog
// fills its controls from recipe items and the first view, and the update functions then enable
// controls from what those hold, so they must run after the text or button they read has been set.
// On OK, store_settings checks the input and writes it back, and the choice of processing becomes
// the dialog's result. The auto print dialog opens from the first one and keeps its answer in a
// recipe item of its own. Both push a context when they start and must pop it before they end.
enum {
    MSG_BAD_NUMBER = 12,
    MSG_SAME_AS_TARGET = 34,
    MSG_REMOVE_TARGET = 47,
    FLT_STR_EXTENSION = 7,
    FLT_STR_TARGET_LABEL = 15,
    FLT_FILTER_OUTPUT = 48,
    FLT_FILTER_DOCUMENT = 64,
    ITEM_DOCS = 204,
    ITEM_DICTS = 205,
    ITEM_RECORDS_DEFAULT = 209,
    ITEM_OUTPUT = 216,
    ITEM_TARGET_MERGE = 217,
    ITEM_TARGET = 218,
    ITEM_APPEND = 221,
    ITEM_AUTO_PRINT = 222,
    ITEM_RECORDS = 223,
    PATH_SIZE = 260,
};

// With no package chosen this gives 0, so tests for a flag simply fail.
uint32_t filter_flags() {
    return tlx_current_filter >= 0 && tlx_current_filter < (int16_t)tlx_filter_count
               ? tlx_filters[tlx_current_filter].flags
               : 0;
}

// A missing module or string comes back as "", so callers can use the result without a null check.
const char *filter_string(int16_t n) {
    HINSTANCE m = FltCurrentModule();
    const char *s = m ? DbxGetString(m, n) : nullptr;
    return s ? s : "";
}

bool dictionary_method() {
    VIEWREC *v = ModelView(0);
    return v && v->method == METHOD_DICTIONARY;
}

void lower(char *text) {
    // The cast matters for accented letters: a negative char is outside what tolower accepts.
    for (char *p = text; *p; p++)
        *p = (char)tolower((unsigned char)*p);
}

std::string text_of(HWND dialog, int id) {
    char text[PATH_SIZE] = {0};
    GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

void enable(HWND dialog, int id, bool on) {
    EnableWindow(GetDlgItem(dialog, id), on);
}

void show(HWND dialog, int id, bool on) {
    ShowWindow(GetDlgItem(dialog, id), on ? SW_SHOW : SW_HIDE);
}

// The default output file: the documents directory (the dictionary
// directory for Make Dictionary) and the first table's name with the
// package's extension.
std::string default_output() {
    // Without a table there is nothing to name the file after, and the edit starts empty.
    TABLEENTRY *t = ModelTable(0);
    if (!t)
        return "";
    std::string name = t->file;
    // The directory is cut off before the dot is sought, so a dot in a directory name does no
    // harm. For Make Dictionary, C:\DATA\Orders.dbf with the directory C:\DICT becomes
    // C:\DICT\Orders.txt; on_init then puts it in lower case.
    size_t slash = name.find_last_of("\\:");
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name = name.substr(0, dot);
    name += '.';
    name += dictionary_method() ? "txt" : filter_string(FLT_STR_EXTENSION);
    std::string dir = RecipeGetItem(dictionary_method() ? ITEM_DICTS : ITEM_DOCS);
    if (!dir.empty() && dir.back() != '\\')
        dir += '\\';
    return dir + name;
}

// The count controls are of use only when not all records are taken, so the box switches them off.
void update_records(HWND dialog) {
    bool all = IsDlgButtonChecked(dialog, OD_ALL_RECORDS) != 0;
    for (int id = 139; id <= 143; id++)
        enable(dialog, id, !all);
}

// Process is the fallback when neither of the other two buttons is checked.
int processing_choice(HWND dialog) {
    if (IsDlgButtonChecked(dialog, OD_PUBLISH))
        return OD_PUBLISH;
    if (IsDlgButtonChecked(dialog, OD_NO_PROCESSING))
        return OD_NO_PROCESSING;
    return OD_PROCESS;
}

// OK is blocked in one case: the package merges into a target document, processing is wanted and
// no target is named. With "no processing" chosen, an empty target is accepted.
void update_ok(HWND dialog) {
    bool target_needed = (filter_flags() & FLT_TARGET_DOC) && processing_choice(dialog) != OD_NO_PROCESSING;
    enable(dialog, IDOK, !(target_needed && text_of(dialog, OD_TARGET).empty()));
}

// Both ways of processing need an output name, and Make Dictionary has no publishing.
void update_process_buttons(HWND dialog) {
    bool output = !text_of(dialog, OD_OUTPUT).empty();
    enable(dialog, OD_PROCESS, output);
    enable(dialog, OD_PUBLISH, output && !dictionary_method());
}

// For packages without a target document, append or replace is a question only if the output file
// is already there. Packages with one keep the state that on_init gave the buttons.
void update_append(HWND dialog) {
    if (filter_flags() & FLT_TARGET_DOC)
        return;
    bool exists = QfsOpenFile(dialog, (int16_t)QFS_TEST_OUTPUT, text_of(dialog, OD_OUTPUT).c_str()) == 1;
    enable(dialog, OD_APPEND, exists);
    enable(dialog, OD_REPLACE, exists);
}

void show_auto_mark(HWND dialog) {
    show(dialog, OD_AUTO_MARK, RecipeGetItemLong(ITEM_AUTO_PRINT) != 0);
}

BOOL on_init(HWND dialog) {
    UiPushContext(dialog, "OUTPUT", OD_HELP, 0);
    const char *description = tlx_current_filter >= 0 ? tlx_filters[tlx_current_filter].description : "";
    char format[128], caption[160];
    GetWindowText(dialog, format, sizeof format);
    std::string f = format;
    // The dialog's own caption is the pattern. Replacing the text, rather than handing the caption
    // to snprintf as a format, leaves other percent signs in it harmless.
    size_t at = f.find("%s");
    if (at != std::string::npos)
        f.replace(at, 2, description);
    snprintf(caption, sizeof caption, "%s", f.c_str());
    SetWindowText(dialog, caption);
    SetDlgItemText(dialog, OD_TARGET_LABEL, filter_string(FLT_STR_TARGET_LABEL));
    uint32_t flags = filter_flags();
    bool auto_print = flags & FLT_AUTO_PRINT;
    show(dialog, OD_AUTO_PRINT, auto_print);
    show(dialog, OD_AUTO_MARK, false);
    if (auto_print) {
        // Auto print needs a target document, so its button follows the stored target;
        // select_target keeps it in step later on.
        enable(dialog, OD_AUTO_PRINT, *RecipeGetItem(ITEM_TARGET) != 0);
        show_auto_mark(dialog);
    }
    CheckRadioButton(dialog, OD_PROCESS, OD_NO_PROCESSING, OD_PROCESS);
    char output[PATH_SIZE];
    // A stored output name means the settings were saved before; otherwise the defaults are used.
    if (*RecipeGetItem(ITEM_OUTPUT)) {
        snprintf(output, sizeof output, "%s", RecipeGetItem(ITEM_OUTPUT));
        const char *records = RecipeGetItem(ITEM_RECORDS);
        // A leading star means all records, with the count kept behind it: "*25" checks the box
        // and still puts 25 in the edit. store_settings writes the same form.
        bool all = *records == '*';
        SetDlgItemText(dialog, OD_RECORDS, all ? records + 1 : records);
        CheckDlgButton(dialog, OD_ALL_RECORDS, all);
    } else {
        SetDlgItemText(dialog, OD_RECORDS, RecipeGetItem(ITEM_RECORDS_DEFAULT));
        snprintf(output, sizeof output, "%s", default_output().c_str());
    }
    lower(output);
    SetDlgItemText(dialog, OD_OUTPUT, output);
    update_records(dialog);
    VIEWREC *v = ModelView(0);
    // Start record 0 is shown as an empty edit, and OutParseNumber turns an empty edit back into
    // 0.
    char start[16] = "";
    if (v && v->start_record)
        snprintf(start, sizeof start, "%lu", (unsigned long)v->start_record);
    SetDlgItemText(dialog, OD_START, start);
    update_process_buttons(dialog);
    // Make Dictionary uses no target, so these controls go off and the target setup below is
    // skipped.
    if (dictionary_method()) {
        for (int id = 129; id <= 137; id++)
            enable(dialog, id, false);
        return TRUE;
    }
    bool merge = flags & FLT_TARGET_DOC;
    // Merging packages keep their target in a recipe item of its own, so switching packages does
    // not mix the two kinds.
    SetDlgItemText(dialog, OD_TARGET, RecipeGetItem(merge ? ITEM_TARGET_MERGE : ITEM_TARGET));
    if (merge) {
        if (flags & FLT_STYLE_REQUIRED)
            enable(dialog, OD_TARGET_SELECT, false);
        CheckRadioButton(dialog, OD_APPEND, OD_REPLACE, *RecipeGetItem(ITEM_APPEND) ? OD_APPEND : OD_REPLACE);
        update_ok(dialog);
    } else {
        CheckRadioButton(dialog, OD_APPEND, OD_REPLACE, OD_REPLACE);
    }
    for (int id = OD_DATA_GROUP; id <= OD_REPLACE; id++)
        enable(dialog, id, merge);
    return TRUE;
}

void select_output(HWND dialog) {
    char file[PATH_SIZE];
    // The buffer goes in as the proposed name and comes back as the chosen one.
    snprintf(file, sizeof file, "%s", text_of(dialog, OD_OUTPUT).c_str());
    HINSTANCE m = FltCurrentModule();
    const char *filter = m ? DbxGetFileFilter(m, FLT_FILTER_OUTPUT) : nullptr;
    QFSREQUEST r{};
    r.owner = dialog;
    r.start = filter_string(FLT_STR_EXTENSION);
    r.file = file;
    r.filter = filter ? filter : "";
    r.flag = 1;
    if (!QfsSaveAsDialog(&r))
        return;
    lower(file);
    SetDlgItemText(dialog, OD_OUTPUT, file);
    // Both updates read the output edit, so they come after it has been set.
    update_process_buttons(dialog);
    update_append(dialog);
}

// If the target is optional and already set, the user is first asked whether to remove it. Yes
// clears it and ends here, Cancel leaves it as it is, and No goes on to choose another document.
void select_target(HWND dialog) {
    uint32_t flags = filter_flags();
    if (!(flags & FLT_TARGET_DOC) && !text_of(dialog, OD_TARGET).empty()) {
        char text[160];
        UiString(MSG_REMOVE_TARGET, text, sizeof text);
        char caption[96] = {0};
        GetWindowText(dialog, caption, sizeof caption);
        int answer = BevelMessageBox(dialog, text, caption, MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDYES) {
            SetDlgItemText(dialog, OD_TARGET, "");
            // Without a target there is nothing to auto print into.
            enable(dialog, OD_AUTO_PRINT, false);
            return;
        }
        if (answer == IDCANCEL)
            return;
    }
    char file[PATH_SIZE];
    snprintf(file, sizeof file, "%s", text_of(dialog, OD_TARGET).c_str());
    HINSTANCE m = FltCurrentModule();
    const char *filter = m ? DbxGetFileFilter(m, FLT_FILTER_DOCUMENT) : nullptr;
    QFSREQUEST r{};
    r.owner = dialog;
    r.start = RecipeGetItem(ITEM_DOCS);
    r.file = file;
    r.filter = filter ? filter : "";
    r.flag = 1;
    if (!QfsOpenDialog(&r))
        return;
    lower(file);
    SetDlgItemText(dialog, OD_TARGET, file);
    if (flags & FLT_TARGET_DOC)
        update_ok(dialog);
    else
        enable(dialog, OD_AUTO_PRINT, true);
}

// Makes its checks before the first write, so a false result leaves recipe and view as they were
// and the dialog can stay open.
bool store_settings(HWND dialog) {
    std::string output = text_of(dialog, OD_OUTPUT), target = text_of(dialog, OD_TARGET);
    if (QfsOpenFile(dialog, (int16_t)QFS_TEST_OUTPUT, output.c_str()) == HFILE_ERROR)
        return false;
    uint32_t flags = filter_flags();
    // Merging into the file that is also the target would overwrite the source of the merge, so
    // the two must differ.
    if ((flags & FLT_TARGET_DOC) && OutSamePath(output.c_str(), target.c_str())) {
        PubErrorBox(dialog, MSG_SAME_AS_TARGET, nullptr, MB_ICONHAND);
        return false;
    }
    std::string start_text = text_of(dialog, OD_START), records_text = text_of(dialog, OD_RECORDS);
    long start = 0, records = 0;
    // The record count is parsed even when all records are chosen, so a bad number there still
    // holds up OK.
    if (!OutParseNumber(dialog, start_text.c_str(), &start) ||
        !OutParseNumber(dialog, records_text.c_str(), &records))
        return false;
    bool all = IsDlgButtonChecked(dialog, OD_ALL_RECORDS) != 0;
    // With all records checked and 25 in the edit, the item becomes "*25" while the view's
    // record_count becomes 0, its value for no limit.
    RecipeSetItem(ITEM_RECORDS, ((all ? "*" : "") + records_text).c_str());
    VIEWREC *v = ModelView(0);
    if (v) {
        v->start_record = (uint32_t)start;
        v->record_count = all ? 0 : (uint32_t)records;
    }
    RecipeSetItem(ITEM_OUTPUT, output.c_str());
    RecipeSetItem((flags & FLT_TARGET_DOC) ? ITEM_TARGET_MERGE : ITEM_TARGET, target.c_str());
    RecipeSetItem(ITEM_APPEND, IsDlgButtonChecked(dialog, OD_APPEND) ? "*" : "");
    return true;
}

BOOL on_command(HWND dialog, UINT id) {
    switch (id) {
    case OD_OUTPUT_SELECT:
        select_output(dialog);
        return TRUE;
    case OD_TARGET_SELECT:
        select_target(dialog);
        return TRUE;
    case OD_AUTO_PRINT:
        UiRunModal("AUTO_PRINT", dialog, OutAutoPrintDlgProc);
        show_auto_mark(dialog);
        return TRUE;
    case OD_FROM_DISPLAY: {
        // The row the viewer was closed on becomes the start record.
        ViewerOpen(dialog, ui_shell.instance, 0, nullptr, nullptr);
        char start[16];
        // A last row of 41 gives start record 42.
        snprintf(start, sizeof start, "%lu", (unsigned long)(tlx_viewer_last_row + 1));
        SetDlgItemText(dialog, OD_START, start);
        return TRUE;
    }
    case OD_ALL_RECORDS:
        update_records(dialog);
        return TRUE;
    case OD_PROCESS:
    case OD_PUBLISH:
    case OD_NO_PROCESSING:
        update_ok(dialog);
        return TRUE;
    case IDOK: {
        // The dialog stays open so that the input can be corrected.
        if (!store_settings(dialog))
            return TRUE;
        int choice = processing_choice(dialog);
        PubRefreshState();
        UiPopContext();
        // Process and Publish end the dialog with their own button ids; the third choice has a
        // result code of its own.
        EndDialog(dialog, choice == OD_NO_PROCESSING ? OUTPUT_NO_PROCESSING : choice);
        return TRUE;
    }
    case IDCANCEL:
        UiPopContext();
        EndDialog(dialog, OUTPUT_CANCEL);
        return TRUE;
    }
    return FALSE;
}

// Looks at the current view, whereas dictionary_method looks at the first one.
bool table_method() {
    VIEWREC *v = ModelView(RecipeCurrentView());
    return v && v->method == METHOD_TABLE;
}

void auto_print_choice(HWND dialog) {
    // A count makes sense only for printing at intervals, which table views do not offer.
    bool every = IsDlgButtonChecked(dialog, AP_EVERY) && !table_method();
    enable(dialog, AP_COUNT, every);
    enable(dialog, AP_COUNT_LABEL, every);
}

} // namespace

extern "C" {

// Null or empty text counts as 0 and succeeds. On failure the error box is shown and number stays
// 0.
int16_t OutParseNumber(HWND dialog, const char *text, long *number) {
    *number = 0;
    const char *p = text ? text : "";
    if (!*p)
        return 1;
    errno = 0;
    char *end = nullptr;
    // Base 0 takes C notation: "0x10" reads as 16 and "010" as 8.
    unsigned long long v = strtoull(p, &end, 0);
    // strtoull itself would accept blanks and signs and wrap "-5" to a huge value, so the first
    // character must be a digit. "12a" fails on its tail, and 4294967295 is the largest number
    // taken.
    bool bad = !isdigit((unsigned char)*p) || errno == ERANGE || (end && *end) || v > 0xFFFFFFFFull;
    if (bad) {
        PubErrorBox(dialog, MSG_BAD_NUMBER, nullptr, MB_ICONHAND);
        return 0;
    }
    *number = (long)v;
    return 1;
}

// Compares full paths without regard to case, so a relative and an absolute name of one file
// match. An empty or null name matches nothing.
int16_t OutSamePath(const char *a, const char *b) {
    char fa[DOS_MAXPATH], fb[DOS_MAXPATH];
    if (!a || !b || !*a || !*b)
        return 0;
    // If either name cannot be resolved, the two are compared as typed.
    if (dos_full_path(a, fa, sizeof fa) != 0 || dos_full_path(b, fb, sizeof fb) != 0)
        return strcasecmp(a, b) == 0;
    return strcasecmp(fa, fb) == 0;
}

LRESULT OutOutputDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        return on_init(dialog);
    case WM_DRAWITEM:
        if (((const DRAWITEMSTRUCT *)lp)->CtlID == OD_AUTO_MARK) {
            BtnDrawCheckBox((const DRAWITEMSTRUCT *)lp, 1);
            return TRUE;
        }
        return FALSE;
    case WM_COMMAND:
        return on_command(dialog, (UINT)LOWORD(wp));
    }
    return FALSE;
}

LRESULT OutAutoPrintDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG: {
        UiPushContext(dialog, "AUTO_PRINT", AP_HELP, 0);
        long n = RecipeGetItemLong(ITEM_AUTO_PRINT);
        // The item holds -1 for printing at the end, 0 for none, and a positive count for printing
        // at that interval.
        int choice = n == -1 ? AP_AT_END : n == 0 ? AP_NONE : AP_EVERY;
        // A stored interval may date from another kind of view; table views fall back to none.
        if (table_method() && choice == AP_EVERY)
            choice = AP_NONE;
        CheckRadioButton(dialog, AP_NONE, AP_EVERY, choice);
        SendDlgItemMessage(dialog, AP_COUNT, EM_LIMITTEXT, 14, 0);
        if (n > 0) {
            char text[16];
            snprintf(text, sizeof text, "%ld", n);
            SetDlgItemText(dialog, AP_COUNT, text);
        }
        enable(dialog, AP_EVERY, !table_method());
        auto_print_choice(dialog);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case AP_NONE:
        case AP_AT_END:
        case AP_EVERY:
            auto_print_choice(dialog);
            return TRUE;
        case IDOK: {
            // Stays 0 for AP_NONE. An interval with an empty count also gives 0 and is thus stored
            // as none.
            long n = 0;
            if (IsDlgButtonChecked(dialog, AP_AT_END)) {
                n = -1;
            } else if (IsDlgButtonChecked(dialog, AP_EVERY)) {
                std::string count = text_of(dialog, AP_COUNT);
                // A bad number has already been reported; the dialog stays open and the item
                // unchanged.
                if (!OutParseNumber(dialog, count.c_str(), &n))
                    return TRUE;
            }
            RecipeSetItemLong(ITEM_AUTO_PRINT, (int32_t)n);
            UiPopContext();
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            UiPopContext();
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

// Gives the value passed to EndDialog: OUTPUT_CANCEL, OUTPUT_NO_PROCESSING, OD_PROCESS or
// OD_PUBLISH.
int OutRunOutputDialog(HWND main) {
    return UiRunModal("OUTPUT", main, OutOutputDlgProc);
}

} // extern "C"
