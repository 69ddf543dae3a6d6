// Reading and writing recipe files.
#include "tlx/recipefile.h"

#include "clocklib/clocklib.h"
#include "ctpwin/ctpwin.h"
#include "dos/dos.h"
#include "qrn1dm/qrn1dm.h"
#include "tlx/calc.h"
#include "tlx/joins.h"
#include "tlx/messages.h"
#include "tlx/model.h"
#include "tlx/options.h"
#include "tlx/recipe.h"
#include "win/kernel.h"
#include "win/user.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Writes the recipe in memory to a text file and reads it back, one item a line as key, colon and
// value. Items have numbers in the program and key words in the file. RecipeTranslateKey turns one
// into the other with the open system dictionary, TLX_SYS2 for a save and TLX_SYS1 for a load. A
// load passes each line through RecipeReadLine, RecipeTranslateKey and read_item, and stops at the
// first bad one. A save runs write_items into a work file, which replaces the target only when
// complete. The dictionary uses two fixed file slots, so one can be open at a time.
enum { SYS_DATA = 0, SYS_INDEX = 1 };

struct SysDict {
    bool open = false;
    // Where the translated text starts in a data record; -1 until a dictionary is open.
    int16_t key_offset = -1;
};
SysDict sysdict;
RECIPEFILEHOOKS file_hooks{};
RECIPESHELL shell{};

int message(int16_t id, const char *text) {
    return TlxShowMessage(id, text);
}

// The first character of a line, skipping characters below blank; -1 at the end.
int next_char(QFSFILE *file) {
    // Unsigned, so that characters above 127 stay positive and -1 can only mean the end.
    uint8_t c;
    return QfsRead(file, &c, 1) == 1 ? c : -1;
}

bool write_all(HFILE file, const std::string &text) {
    // A short write counts as a failure; that is how a full disk shows up.
    return _lwrite(file, text.data(), (UINT)text.size()) == (UINT)text.size();
}

// The work name of a save: the path with its last character replaced.
std::string work_name(const char *path) {
    std::string work = path;
    // "SALES.RCP" is written as "SALES.RC$", and a path ending in "$" gets "#", so the work name
    // always differs from the target. The path must not be empty.
    work.back() = work.back() == '$' ? '#' : '$';
    return work;
}

// Puts the finished work file in place of the target in one rename, after
// flushing it to the disk.
bool replace_file(const std::string &work, const char *target) {
    char from[4096], to[4096];
    if (dos_to_linux(work.c_str(), 1, from, sizeof from) != 0 || dos_to_linux(target, 0, to, sizeof to) != 0)
        return false;
    // Opened only to flush it. The data must reach the disk before the rename, or a crash could
    // leave the target's name on an incomplete file.
    int fd = open(from, O_RDONLY);
    if (fd < 0)
        return false;
    bool synced = fsync(fd) == 0;
    close(fd);
    return synced && rename(from, to) == 0;
}

bool write_items(HFILE file) {
    // The order of lines matters. Lines for joins, blocks, conditions, sort keys and fields carry
    // no view number, so they have to follow the line of their own view.
    for (int16_t n = 212; n <= 223; n++) {
        if (!RecipeWriteLine(file, 0, n, RecipeGetItem(n)))
            return false;
    }
    for (int16_t t = 0; t < (int16_t)tlx_model.table_count; t++) {
        if (!RecipeWriteLine(file, t, 1000, RecipeWriteTable(t)))
            return false;
    }
    for (int16_t v = 0; v < (int16_t)tlx_model.view_count; v++) {
        VIEWREC *view = tlx_model.views[v];
        if (!RecipeWriteLine(file, v, 1001, RecipeWriteView(v)))
            return false;
        for (int16_t n = 1003; n <= 1006; n++) {
            if (!RecipeWriteLine(file, v, n, view->texts[n - 1003]))
                return false;
        }
        if (view->options_present && !RecipeWriteLine(file, v, 1007, RecipeWriteTableOptions(v)))
            return false;
        // Joins are numbered from 1 within their view: if joins 0 and 2 belong to this view, they
        // are written as 1 and 2.
        int16_t j_index = 0;
        for (int16_t j = 0; j < (int16_t)tlx_model.join_count; j++) {
            if (tlx_model.joins[j].view == (uint16_t)v &&
                !RecipeWriteLine(file, ++j_index, 1008, RecipeWriteJoin(j)))
                return false;
        }
        // The limit is inclusive: a block_count of 3 writes four lines, 0 to 3.
        for (int16_t k = 0; k <= (int16_t)view->block_count; k++) {
            if (!RecipeWriteLine(file, k, 1002, RecipeWriteBlock(v, k)))
                return false;
        }
        for (int16_t c = 0; view->calc && c < (int16_t)view->calc->count; c++) {
            std::string text = RecipeWriteCalcField(v, c);
            if (!RecipeWriteLine(file, (int16_t)(c + 1), 1011, text.c_str()))
                return false;
        }
        for (int16_t c = 0; c < (int16_t)view->cond_count; c++) {
            if (!RecipeWriteLine(file, (int16_t)(c + 1), 1009, RecipeWriteCondition(v, c)))
                return false;
        }
        for (int16_t k = 0; k < (int16_t)view->key_count; k++) {
            if (!RecipeWriteLine(file, (int16_t)(k + 1), 1010, RecipeWriteSortKey(v, k)))
                return false;
        }
        for (int16_t f = 0; view->fields && f < (int16_t)view->fields->count; f++) {
            // Item 1 has to come first, because reading it is what adds the field that the later
            // items fill in.
            for (int16_t n = 1; n <= 23; n++) {
                std::string text = RecipeGetFieldItem(v, f, n);
                if (!RecipeWriteLine(file, (int16_t)(f + 1), n, text.c_str()))
                    return false;
            }
        }
    }
    return true;
}

// One line of a recipe into the model: RCP_OK, RCP_INVALID or RCP_NO_MEMORY.
int16_t read_item(int32_t n, int16_t i, const char *value) {
    // Null as long as there is no current view; field and calculated field lines are then refused.
    VIEWREC *current = ModelView(-1);
    switch (n) {
    case 213:
        RecipeMapTargetName(value);
        return RCP_OK;
    case 1000:
        return RecipeReadTable(i, value);
    case 1001:
        return RecipeReadView(i, value);
    case 1002:
        return RecipeReadBlock(i, value);
    case 1003:
    case 1004:
    case 1005:
    case 1006:
        return RecipeReadViewText(i, (int16_t)n, value);
    case 1007:
        return RecipeReadTableOptions(i, value);
    case 1008:
        return RecipeReadJoin(i, value);
    case 1009:
        return RecipeReadCondition(i, value);
    case 1010:
        return RecipeReadSortKey(i, value);
    case 1011:
        if (!current || i < 1)
            return RCP_INVALID;
        // Numbers in the file start at 1, those in the model at 0.
        return RecipeReadCalcField((int16_t)(i - 1), value);
    default:
        break;
    }
    if (n >= RCP_ITEM_FIRST && n <= RCP_ITEM_LAST)
        return RecipeSetItem((int16_t)n, value) == RCP_NO_MEMORY ? RCP_NO_MEMORY : RCP_OK;
    if (n < 0 || n >= RCP_FIELD_ITEMS || n >= 200 || !current || i < 1)
        return RCP_INVALID;
    if (n == 1) {
        int16_t r = RecipeAddFieldByName((int16_t)(i - 1), value);
        if (r != RCP_OK)
            return r;
    }
    // Field lines must belong to the field added last: items of field 3 are accepted only while
    // the view has exactly three fields. This also refuses an item 1 that skips a number.
    if (RecipeFieldCount() != i)
        return RCP_INVALID;
    return RecipeSetFieldItem(-1, (int16_t)(i - 1), (int16_t)n, value) == RCP_NO_MEMORY ? RCP_NO_MEMORY
                                                                                        : RCP_OK;
}

void reset_for_load() {
    if (file_hooks.load_preferences) {
        file_hooks.load_preferences();
        return;
    }
    // RecipeOpenSysDict builds its path from item 225, so the item has to survive the reset.
    std::string exe = RecipeGetItem(225);
    RecipeReset();
    RecipeSetItem(225, exe.c_str());
}

} // namespace

extern "C" {

void RecipeSetShell(const RECIPESHELL *hooks) {
    // The hooks are copied, so the caller's structure may go away afterwards; null removes them
    // all.
    shell = hooks ? *hooks : RECIPESHELL{};
}

const RECIPESHELL *RecipeShell(void) {
    return &shell;
}

void RecipeSetFileHooks(const RECIPEFILEHOOKS *hooks) {
    file_hooks = hooks ? *hooks : RECIPEFILEHOOKS{};
}

int16_t RecipeReadLine(QFSFILE *file, int16_t *index, char *key, char *value) {
    *index = 0;
    // Leading control characters are skipped below, which takes care of the line feed left from
    // the line before and of empty lines.
    key[0] = value[0] = 0;
    int c;
    do
        c = next_char(file);
    while (c >= 0 && c < ' ');
    if (c < 0)
        return 0;
    size_t k = 0;
    key[k++] = (char)c;
    c = next_char(file);
    // The number is taken out of the key: "F12_X:Total" gives key "F_X", index 12 and value
    // "Total". RecipeWriteLine puts it in at the same place.
    if (strchr("FVTS", key[0]) && c >= '0' && c <= '9') {
        int32_t n = 0;
        for (; c >= '0' && c <= '9'; c = next_char(file))
            n = n > 9999 ? n : n * 10 + (c - '0');
        *index = (int16_t)n;
    }
    for (; c >= ' ' && c != ':'; c = next_char(file)) {
        if (k < RCP_KEY_SIZE - 1)
            key[k++] = (char)c;
    }
    key[k] = 0;
    if (c == ':') {
        size_t v = 0;
        // Only the first colon separates, so a value may contain more. Characters beyond the
        // buffer are still read, or the rest would be taken for the next line.
        for (c = next_char(file); c >= ' '; c = next_char(file)) {
            if (v < RCP_VALUE_SIZE - 1)
                value[v++] = (char)c;
        }
        value[v] = 0;
    }
    return 1;
}

// Translates in place. The buffer must hold RCP_VALUE_SIZE characters whatever the length of the
// key, since the answer may be longer. The text stays as it was when 0 is returned.
int16_t RecipeTranslateKey(char *text) {
    if (!sysdict.open)
        return 0;
    int32_t position = CtpFindKey(SYS_INDEX, text);
    int16_t length = CtpRecordLength(SYS_DATA);
    if (position <= 0 || length <= sysdict.key_offset)
        return 0;
    std::vector<char> record((size_t)length + 1, 0);
    if (CtpReadRecord(SYS_DATA, position, record.data()) != 0)
        return 0;
    // The text may fill its record up to the end without a zero, so the search is limited to the
    // record.
    size_t n = strnlen(record.data() + sysdict.key_offset, (size_t)(length - sysdict.key_offset));
    n = n < RCP_VALUE_SIZE - 1 ? n : RCP_VALUE_SIZE - 1;
    memcpy(text, record.data() + sysdict.key_offset, n);
    text[n] = 0;
    return 1;
}

int16_t RecipeWriteLine(HFILE file, int16_t index, int16_t n, const char *value) {
    // An empty value writes no line and counts as success; after a load such an item keeps what
    // the reset gave it.
    if (!value || !*value)
        return 1;
    char key[RCP_VALUE_SIZE];
    snprintf(key, sizeof key, "%d", n);
    if (!RecipeTranslateKey(key)) {
        message(50, "System dictionary corrupt or out-of-date");
        return 0;
    }
    std::string line = key;
    // Keys with an underscore in second place carry the index: "F_X" with index 12 becomes
    // "F12_X". Other keys drop it.
    if (line.size() > 1 && line[1] == '_')
        line.insert(1, std::to_string(index));
    line += ':';
    line += value;
    line += "\r\n";
    return write_all(file, line) ? 1 : 0;
}

int16_t RecipeOpenSysDict(const char *name) {
    RecipeCloseSysDict();
    std::string path = std::string(RecipeGetItem(225)) + name + ".DIX";
    if (CtpOpenFile(SYS_INDEX, path.c_str(), CTP_OPEN_READ) != 0) {
        message(320, ("Failed to open dictionary " + path).c_str());
        return 0;
    }
    // The data file has the same path with the extension DIC instead of DIX.
    path.back() = 'C';
    if (CtpOpenFile(SYS_DATA, path.c_str(), CTP_OPEN_READ) != 0) {
        // sysdict.open is not set yet, so RecipeCloseSysDict would not close the index file.
        CtpCloseFile(SYS_INDEX, 0);
        message(320, ("Failed to open dictionary " + path).c_str());
        return 0;
    }
    // Set before the offset is checked, so that RecipeCloseSysDict closes both files if the check
    // fails.
    sysdict.open = true;
    sysdict.key_offset = CtpKeyOffset(SYS_INDEX, 1);
    if (sysdict.key_offset < 0) {
        RecipeCloseSysDict();
        message(49, "Error encountered reading system dictionary");
        return 0;
    }
    return 1;
}

void RecipeCloseSysDict(void) {
    if (sysdict.open) {
        CtpCloseFile(SYS_INDEX, 0);
        CtpCloseFile(SYS_DATA, 0);
    }
    sysdict = SysDict{};
}

void RecipeMapTargetName(const char *text) {
    RecipeSetItem(213, strcmp(text, "Lumatra Publisher") == 0 ? "Mirvo Lumatra Publisher" : text);
}

int16_t RecipeLoad(HWND owner, const char *path) {
    // The former recipe is not brought back when a later step fails, so callers must settle
    // unsaved changes before they load.
    reset_for_load();
    if (shell.end_splash)
        shell.end_splash();
    if (!RecipeOpenSysDict("TLX_SYS1")) {
        message(48, "Error encountered opening system dictionary");
        return 0;
    }
    QFSFILE *file = QfsOpen(owner, path, nullptr, 1);
    if (!file) {
        RecipeCloseSysDict();
        return 0;
    }
    HCURSOR cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    int32_t lines = 0;
    int16_t failure = RCP_OK;
    // The key gets the larger size too, because RecipeTranslateKey writes its answer into it.
    std::vector<char> key(RCP_VALUE_SIZE), value(RCP_VALUE_SIZE);
    int16_t index = 0;
    while (failure == RCP_OK && RecipeReadLine(file, &index, key.data(), value.data())) {
        lines++;
        if (!RecipeTranslateKey(key.data())) {
            failure = RCP_INVALID;
            break;
        }
        const char *k = key.data();
        // The dictionary must answer with a plain number; anything else is treated as a bad line.
        if (strspn(k, "0123456789") != strlen(k) || !*k) {
            failure = RCP_INVALID;
            break;
        }
        failure = read_item(atol(k), index, value.data());
    }
    QfsClose(file);
    RecipeSelectView(0);
    RecipeCloseSysDict();
    // RecipeSave always sets item 212, so a file that leaves it empty is not accepted as a recipe.
    const char *stamp = RecipeGetItem(212);
    if (lines == 0 || failure != RCP_OK || !stamp || !*stamp) {
        tlx_model.index_valid = 0;
        SetCursor(cursor);
        if (failure == RCP_NO_MEMORY)
            return 0;
        char text[600];
        // Without a failing line there is no line number to report. The count covers lines with
        // content, as RecipeReadLine skips empty ones.
        if (lines == 0 || failure == RCP_OK) {
            snprintf(text, sizeof text, "%s is not a valid recipe", path);
            message(8, text);
            return 0;
        }
        snprintf(text, sizeof text, "Invalid recipe item encountered at line %d in %s", (int)lines, path);
        message(9, text);
        return 0;
    }
    const char *target = RecipeGetItem(213);
    if (file_hooks.select_filter)
        file_hooks.select_filter(*target ? target : RecipeGetItem(207));
    if (RecipeGetItemChar(220) == 'N')
        tlx_model.index_valid = 0;
    // Kept join indexes are named after the recipe.
    tlx_index_untitled = tlx_model.index_valid ? 0 : 1;
    SetCursor(cursor);
    // The recipe's own dictionary directory.
    if (strcmp(RecipeGetItem(214), RecipeGetItem(205)) != 0) {
        DmClose(tlx_dm_manager);
        tlx_dm_manager = DmOpen(tlx_db_api, RecipeGetItem(214), owner);
    }
    return 1;
}

int16_t RecipeSave(HWND owner, const char *path) {
    double now = GETTLXTIME();
    std::string stamp = GETTLXCTIME(&now);
    RecipeSetItem(212, stamp.substr(0, 24).c_str());
    // Set before write_items runs, as items 212 to 223 go into the file and a later load checks
    // item 220.
    RecipeSetItem(220, tlx_model.index_valid ? "Y" : "N");
    if (!RecipeOpenSysDict("TLX_SYS2")) {
        message(48, "Error encountered opening system dictionary");
        return 0;
    }
    std::string work = work_name(path);
    HFILE file = QfsOpenFile(owner, QFS_CREATE, work.c_str());
    if (file == HFILE_ERROR) {
        RecipeCloseSysDict();
        message(16, "Error encountered saving recipe - Disk may be full");
        return 0;
    }
    HCURSOR cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    bool ok = write_items(file);
    // The close comes first in the test so that it runs even after a failed write. Its own failure
    // also fails the save.
    ok = _lclose(file) == 0 && ok;
    RecipeCloseSysDict();
    SetCursor(cursor);
    ok = ok && replace_file(work, path);
    if (!ok) {
        // Only the work file is removed; the recipe previously saved under the path remains as it
        // was.
        dos_delete(work.c_str());
        message(16, "Error encountered saving recipe - Disk may be full");
        return 0;
    }
    tlx_recipe_changed = 0;
    return 1;
}

} // extern "C"
