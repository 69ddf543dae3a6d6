// The sort-order file of the table builder ("ANSI.SRT" in the program
// directory unless recipe item 245 names another) and the case table built
// from it, with which the database viewer's search compares texts without
// regard to case.
#pragma once

#include <cstdint>

// Classes of the case table.
#define SRT_OTHER 0
#define SRT_LETTER 1
#define SRT_DIGIT 2 // digits and the point
#define SRT_BLANK 4

typedef struct tagCASEENTRY {
    uint8_t cls;   // SRT_*
    uint8_t lower; // lower-case partner
    uint8_t upper; // capital partner
    uint8_t weight;
} CASEENTRY;
static_assert(sizeof(CASEENTRY) == 4, "a case table entry is four bytes");

// The table rules of SrtDefaultCase.
#define SRT_RULE_ANSI 0     // "[ANSI DEFAULTS]": partners of the ANSI case mapping, class 0
#define SRT_RULE_ASCII 1    // "[ASCII DEFAULTS]": partners for A-Z and a-z only
#define SRT_RULE_ANSICASE 2 // letters are the characters the ANSI mapping changes

extern CASEENTRY srt_case[256];

// Reads the sort-order file and builds the case table; the start-up text
// becomes recipe item 239. A missing file shows the file error box and the
// ANSI case table rule applies. Answers 1.
int SrtReadSortFile(void);
void SrtDefaultCase(int rule);
// Capitals for every letter that has a capital partner, in place.
void SrtUpper(char *text);
// The "[CLOSEDOWN]" text of the file last read.
const char *SrtCloseDownText(void);
