// The automation script: one procedure call a line. A line holds the
// procedure's name and its arguments, separated by blanks; "double quotes"
// make one word of a text with blanks (or an empty one); a leading "-"
// lets the script go on when the line answers 0; "#" starts a comment
// line. Paths may be given in DOS form or as Linux paths.
#pragma once

#include <string>
#include <vector>

struct LMSCRIPTLINE {
    int number = 0;        // line number in the script, from 1
    bool tolerant = false; // "-": a 0 answer does not stop the script
    int proc = -1;         // LMAPI_* index
    std::string name;      // as the procedure table spells it
    std::vector<std::string> args;
};

// A procedure's name and its arguments: one letter each, p a path, s a
// text, w a word; a capital letter may be left out (empty or 0).
struct LMPROCDEF {
    const char *name;
    int proc;
    const char *args;
};
const LMPROCDEF *lmscript_proc(const std::string &name);

// Splits a line into words; false with an error for an unclosed quote.
bool lmscript_words(const std::string &line, std::vector<std::string> *words, std::string *error);
// Reads one line: true with *empty set for a blank or comment line; false
// with an error for an unknown procedure, a missing or extra argument, or
// a word that is no 16-bit number.
bool lmscript_line(const std::string &line, int number, LMSCRIPTLINE *out, bool *empty, std::string *error);
// Reads a whole script: every line must be good (the errors say where).
bool lmscript_read(const std::string &text, std::vector<LMSCRIPTLINE> *lines, std::string *error);
// A word as a 16-bit value (-32768 to 65535, given as its low 16 bits).
bool lmscript_word(const std::string &word, int *value);
