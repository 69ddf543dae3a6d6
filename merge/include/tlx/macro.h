// The macro processor: expands the brace calls of the generated text (the
// program's own macros and the output filter's codes), carries out the
// "print" and "include" directives and writes the result through the
// filter.
//
// Text that comes from a table rather than from the recipe is marked with
// MacroQuote before it joins the generated text: its braces then stay
// braces and open no macro, code or directive.
#pragma once

#include "win/types.h"

#include <cstdint>
#include <string>

extern "C" {

enum {
    MACRO_LEVELS = 8,
    MACRO_LEVEL_SIZE = 32768,
    MACRO_NAME_MAX = 16,
    MACRO_COUNTERS = 20,
    MACRO_NESTING = 1316, // "Macro nesting level too deep or macro recursing"
    MACRO_WRITE_ERROR = 1317,
    MACRO_QUOTE = 0x01, // the next byte is plain text
};

// The filter entries the processor calls.
typedef int16_t (*FLTPROCESSMACROPROC)(void *context, int16_t code, const char *argument, uint16_t length,
                                       const char **answer);
typedef int16_t (*FLTWRITEPROC)(HFILE file, const char *text, uint16_t length);
typedef int16_t (*FLTPOSTPROCESSPROC)(void *context, const char *output);

// A filter given directly (in place of the current filter's module): its
// context, entries and code names ("TAG", ... in code order).
typedef struct tagMACROFILTER {
    void *context;
    FLTPROCESSMACROPROC process_macro;
    FLTWRITEPROC write;
    FLTPOSTPROCESSPROC post_process;
    const char *const *code_names;
    uint16_t code_count;
} MACROFILTER;
// Null: MacroBegin starts the current filter through DbxInitFilter.
void MacroSetFilter(const MACROFILTER *filter);

int16_t MacroBegin(const char *target, char append);
int16_t MacroProcessText(const char *text);
void MacroEnd(void);
// The position of a name among the own macros (kind 0) or the filter's
// codes (kind 1), or -1.
int16_t MacroLookup(const char *name, int16_t *kind);

// The processor's view, field and record, as the V, F and R macros set them.
int16_t MacroCurrentView(void);
int16_t MacroCurrentField(void);
uint32_t MacroCurrentRecord(void);

} // extern "C"

// Table text made safe for the generated text (braces and the quote byte
// quoted), and the plain text of quoted text.
std::string MacroQuote(const char *text, size_t length);
std::string MacroQuote(const std::string &text);
std::string MacroUnquote(const char *text, size_t length);
