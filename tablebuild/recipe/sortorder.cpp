// The case table from the sort-order file.
#include "rcv/sortorder.h"

#include "dbase/dbfcmd.h"
#include "rcv/host.h"
#include "rcv/recipe.h"
#include "win/charclass.h"

#include <cstdio>
#include <cstring>

// Maps a character byte to its class, small letter and capital, and uses that map to turn texts
// into capitals. Reading the sort-order file empties the table, lets the file's sections fill it,
// falls back to a default rule if no section claimed it, and lays the fixed ASCII letters, digits
// and blank on top. The same pass collects the startup text into the recipe and the closing text
// into a static buffer. Until a table has been built the capitals are 0, and texts stay unchanged.
CASEENTRY srt_case[256];

namespace {

char closedown[256] = "";

enum Section {
    BEFORE,
    ALPHA_CODES,
    ALPHA_WEIGHTS,
    ANSI_DEFAULTS,
    ASCII_DEFAULTS,
    FILES,
    STARTUP,
    CLOSEDOWN,
    OTHER
};

void fixed_entries() {
    for (int c = 'A'; c <= 'Z'; ++c) {
        srt_case[c].cls = SRT_LETTER;
        srt_case[c].lower = uint8_t(c - 'A' + 'a');
        srt_case[c].upper = uint8_t(c);
        int s = c - 'A' + 'a';
        srt_case[s].cls = SRT_LETTER;
        srt_case[s].lower = uint8_t(s);
        srt_case[s].upper = uint8_t(c);
    }
    for (int c = '0'; c <= '9'; ++c)
        srt_case[c].cls = SRT_DIGIT;
    srt_case['.'].cls = SRT_DIGIT;
    srt_case[' '].cls = SRT_BLANK;
}

// Joins a line to a text while the text stays below 255 characters.
void join(char *text, const char *line) {
    size_t have = strlen(text), add = strlen(line);
    // A line that does not fit is dropped whole, though a later, shorter one may still go in. At
    // most 254 characters and the terminator fit the 256-byte buffers.
    if (have + add < 255)
        memcpy(text + have, line, add + 1);
}

} // namespace

void SrtDefaultCase(int rule) {
    for (int c = 0; c < 256; ++c) {
        char ch = char(c);
        CASEENTRY &e = srt_case[c];
        e.weight = 0;
        switch (rule) {
        case SRT_RULE_ASCII:
            e.cls = SRT_OTHER;
            e.lower = e.upper = 0;
            break;
        case SRT_RULE_ANSI:
            e.cls = SRT_OTHER;
            // The case pair is kept but the class is not a letter, so SrtUpper leaves 0xE9 alone
            // under this rule.
            e.lower = uint8_t(AnsiLowerChar(ch));
            e.upper = uint8_t(AnsiUpperChar(ch));
            break;
        default: {
            uint8_t lo = uint8_t(AnsiLowerChar(ch)), up = uint8_t(AnsiUpperChar(ch));
            // A letter is a character that either conversion changes: 0xE9 becomes 0xC9, so it
            // counts.
            e.cls = lo != c || up != c ? SRT_LETTER : SRT_OTHER;
            e.lower = lo;
            e.upper = up;
            break;
        }
        }
    }
    // Must follow the loop, which classes A to Z as other under the first two rules.
    fixed_entries();
}

int SrtReadSortFile(void) {
    char name[25];
    RcpGetItem(RI_SORTFILE, name, sizeof name);
    if (name[0] == 0)
        snprintf(name, sizeof name, "ANSI.SRT");
    char path[OFS_MAXPATHNAME * 2];
    snprintf(path, sizeof path, "%s%s", RcvProgramDir(), name);
    char startup[256] = "";
    closedown[0] = 0;
    bool table_made = false;
    Section section = BEFORE;
    memset(srt_case, 0, sizeof srt_case);
    HFILE file = FileOpenReader(nullptr, "Load Filter", path);
    if (file != HFILE_ERROR) {
        char line[256];
        while (FileReadLine(line, 255, nullptr)) {
            static const struct {
                const char *name;
                Section section;
            } names[] = {{"[ALPHA CODES]", ALPHA_CODES},
                         {"[ALPHA WEIGHTS]", ALPHA_WEIGHTS},
                         {"[ANSI DEFAULTS]", ANSI_DEFAULTS},
                         {"[ASCII DEFAULTS]", ASCII_DEFAULTS},
                         {"[FILES]", FILES},
                         {"[STARTUP]", STARTUP},
                         {"[CLOSEDOWN]", CLOSEDOWN}};
            bool header = false;
            for (const auto &n : names)
                if (strcmp(line, n.name) == 0) {
                    section = n.section;
                    header = true;
                }
            if (header) {
                // This header builds its table at once; the ASCII table is built by a line below
                // its header.
                if (section == ANSI_DEFAULTS) {
                    SrtDefaultCase(SRT_RULE_ANSI);
                    table_made = true;
                }
                if (section == ALPHA_CODES || section == ASCII_DEFAULTS)
                    table_made = true;
                continue;
            }
            switch (section) {
            case BEFORE:
                memset(srt_case, 0, sizeof srt_case);
                break;
            case ALPHA_CODES:
                // Adds letters to the table as it stands. A later line under a defaults section
                // rebuilds the table and drops them.
                for (const char *p = line; *p != 0; ++p) {
                    CASEENTRY &e = srt_case[uint8_t(*p)];
                    e.cls = SRT_LETTER;
                    e.lower = uint8_t(AnsiLowerChar(*p));
                    e.upper = uint8_t(AnsiUpperChar(*p));
                }
                break;
            case ANSI_DEFAULTS:
                SrtDefaultCase(SRT_RULE_ANSI);
                break;
            case ASCII_DEFAULTS:
                SrtDefaultCase(SRT_RULE_ASCII);
                break;
            case FILES:
                // The value must follow directly: "DATABASEANSI" sets the flag, while "DATABASE
                // ANSI" clears it because of the blank.
                if (strncmp(line, "DATABASE", 8) == 0)
                    DbfSetAnsi(strncmp(line + 8, "ANSI", 4) == 0);
                break;
            case STARTUP:
                join(startup, line);
                break;
            case CLOSEDOWN:
                join(closedown, line);
                break;
            // Lines under [ALPHA WEIGHTS] end here and change nothing.
            default:
                break;
            }
        }
        FileCloseReader(file);
    }
    // Also the path for a file that could not be opened, which therefore still returns 1.
    if (!table_made)
        SrtDefaultCase(SRT_RULE_ANSICASE);
    fixed_entries();
    RcpSetItem(RI_STARTUP, startup);
    return 1;
}

void SrtUpper(char *text) {
    for (; *text != 0; ++text) {
        const CASEENTRY &e = srt_case[uint8_t(*text)];
        // The zero check keeps a missing capital from ending the text early.
        if (e.cls == SRT_LETTER && e.upper != 0)
            *text = char(e.upper);
    }
}

const char *SrtCloseDownText(void) {
    return closedown;
}
