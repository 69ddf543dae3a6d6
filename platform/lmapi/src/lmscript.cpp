/*
 * Turns the text of an automation script into a list of checked procedure calls. The text is cut
 * into lines, each line into words, and the first word is looked up in a fixed table whose letters
 * say how many arguments may follow and of what kind. Left-out arguments are filled in, so a
 * caller finds one entry per letter. Numbers are checked here but kept as text, to be converted
 * again when the line is run. Errors are gathered over the whole text, so one reading reports each
 * bad line.
 */
#include "lmscript.h"

#include <cctype>
#include <cstdlib>
#include <strings.h>

#include "lmapi/lmapi.h"

namespace {

// The letters stand in the order in which the procedure takes its arguments. Capitals must come
// after the small letters, because left-out arguments are missing from the end: "sswwPWWW" takes 4
// to 8.
const LMPROCDEF kProcs[] = {
    {"LOADCHAPT", LMAPI_LOADCHAPT, "p"},
    {"LOADPUBLI", LMAPI_LOADPUBLI, "p"},
    {"PRINTCHAP", LMAPI_PRINTCHAP, "WW"},
    {"PRINTPUBL", LMAPI_PRINTPUBL, "WW"},
    {"INDEXPUBL", LMAPI_INDEXPUBL, ""},
    {"COLLECTIN", LMAPI_COLLECTIN, "p"},
    {"RENUMBER", LMAPI_RENUMBER, ""},
    {"REANCHOR", LMAPI_REANCHOR, ""},
    {"REFLOWTEX", LMAPI_REFLOWTEX, "pw"},
    {"CREATEFRA", LMAPI_CREATEFRA, "sswwPWWW"},
    {"DELETEALL", LMAPI_DELETEALL, "s"},
    {"MODIFYFRA", LMAPI_MODIFYFRA, "sWW"},
    {"WEIGHANCH", LMAPI_WEIGHANCH, "s"},
    {"GETCHAPTE", LMAPI_GETCHAPTE, "pww"},
    {"GETHEADER", LMAPI_GETHEADER, ""},
    {"SETHEADER", LMAPI_SETHEADER, "WW"},
    {"GETLASTCO", LMAPI_GETLASTCO, "w"},
    {"SETFIRSTC", LMAPI_SETFIRSTC, "ww"},
    {"api_get_last_side", LMAPI_GETLASTSIDE, ""},
    {"api_set_first_side", LMAPI_SETFIRSTSIDE, "w"},
    {"SAVECHAPT", LMAPI_SAVECHAPT, ""},
    {"REDRAW", LMAPI_REDRAW, "w"},
    {"TOCPUBLIC", LMAPI_TOCPUBLIC, ""},
    {"GETLASTPA", LMAPI_GETLASTPA, "p"},
    {"SETFIRSTP", LMAPI_SETFIRSTP, "p"},
    {"GETCHPNAM", LMAPI_GETCHPNAM, "p"},
    {"SELPRINTE", LMAPI_SELPRINTE, "s"},
    {"SETPRINTF", LMAPI_SETPRINTF, "PW"},
    {"LUMATRAST", LMAPI_LUMATRAST, ""},
};
// Compares the number of rows with the enum, so a procedure added there without a row here stops
// the build.
static_assert(sizeof kProcs / sizeof kProcs[0] == LMAPI_PROCS, "every procedure has its line");

} // namespace

// Ignores case and returns a pointer into the constant table, which stays good for the whole run,
// or null for an unknown name.
const LMPROCDEF *lmscript_proc(const std::string &name) {
    for (const LMPROCDEF &d : kProcs)
        if (strcasecmp(d.name, name.c_str()) == 0)
            return &d;
    return nullptr;
}

bool lmscript_words(const std::string &line, std::vector<std::string> *words, std::string *error) {
    words->clear();
    size_t i = 0, n = line.size();
    while (i < n) {
        // The carriage return counts as a blank, so scripts with DOS line ends leave none in their
        // last word.
        while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r' || line[i] == '\n'))
            i++;
        if (i >= n)
            break;
        std::string w;
        // A quote is special only at the start of a word: a"b c" gives the two words a"b and c".
        // There is no way to write a quote inside a quoted word, and text right after the closing
        // quote starts a new word.
        if (line[i] == '"') {
            size_t end = line.find('"', i + 1);
            if (end == std::string::npos) {
                *error = "a quoted word is not closed";
                return false;
            }
            w = line.substr(i + 1, end - i - 1);
            i = end + 1;
        } else {
            while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '\n')
                w += line[i++];
        }
        words->push_back(w);
    }
    return true;
}

bool lmscript_word(const std::string &word, int *value) {
    // The empty text has to be refused here, since strtol would read it as 0 with nothing left
    // over. Seven characters are enough for -32768 and keep the number well inside a long.
    if (word.empty() || word.size() > 7)
        return false;
    char *end = nullptr;
    long v = strtol(word.c_str(), &end, 10);
    // Anything left after the digits, as in 12x, makes the word no number. On failure *value keeps
    // what it had.
    if (!end || *end || v < -32768 || v > 65535)
        return false;
    *value = static_cast<int>(static_cast<int16_t>(static_cast<uint16_t>(v)));
    return true;
}

bool lmscript_line(const std::string &line, int number, LMSCRIPTLINE *out, bool *empty, std::string *error) {
    *out = LMSCRIPTLINE{};
    out->number = number;
    *empty = false;
    std::vector<std::string> words;
    if (!lmscript_words(line, &words, error))
        return false;
    // A first word given as "" yields the closing zero here, so it is not taken for a comment and
    // fails below as an unknown name.
    if (words.empty() || words[0][0] == '#') {
        *empty = true;
        return true;
    }
    std::string name = words[0];
    if (name[0] == '-') {
        out->tolerant = true;
        name.erase(0, 1);
        // The dash may stand alone. It is then removed from the words, so that in both "-REDRAW 1"
        // and "- REDRAW 1" the arguments start at words[1].
        if (name.empty()) {
            words.erase(words.begin());
            if (words.empty()) {
                *error = "a procedure name was expected after \"-\"";
                return false;
            }
            name = words[0];
        }
    }
    const LMPROCDEF *d = lmscript_proc(name);
    if (!d) {
        *error = "no procedure is called \"" + name + "\"";
        return false;
    }
    out->proc = d->proc;
    out->name = d->name;
    std::string kinds = d->args;
    // Small letters are the required arguments. For CREATEFRA that gives 4 required of 8, so five
    // given words pass and three or nine are refused.
    size_t given = words.size() - 1, required = 0;
    for (char c : kinds)
        if (std::islower(static_cast<unsigned char>(c)))
            required++;
    if (given < required || given > kinds.size()) {
        *error = std::string(d->name) + " takes " +
                 (required == kinds.size() ? std::to_string(required)
                                          : std::to_string(required) + " to " + std::to_string(kinds.size())) +
                 " arguments, not " + std::to_string(given);
        return false;
    }
    // Goes through the letters, not the given words, so args ends up with one entry per letter;
    // code that indexes it relies on that. A left-out path or text becomes empty, a left-out word
    // "0".
    for (size_t i = 0; i < kinds.size(); i++) {
        std::string a = i < given ? words[i + 1] : std::string();
        char kind = static_cast<char>(std::tolower(static_cast<unsigned char>(kinds[i])));
        if (kind == 'w') {
            int v = 0;
            if (i >= given)
                a = "0";
            else if (!lmscript_word(a, &v)) {
                *error =
                    "argument " + std::to_string(i + 1) + " of " + d->name + " is no number: \"" + a + "\"";
                return false;
            }
        }
        out->args.push_back(a);
    }
    return true;
}

bool lmscript_read(const std::string &text, std::vector<LMSCRIPTLINE> *lines, std::string *error) {
    lines->clear();
    size_t at = 0;
    int number = 0;
    std::string errors;
    // Equality is allowed so that the piece after a final line end is still read; it is empty and
    // therefore skipped. Blank and comment lines are counted too, which keeps the numbers in step
    // with the script.
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        number++;
        LMSCRIPTLINE l;
        bool empty = false;
        std::string e;
        if (!lmscript_line(line, number, &l, &empty, &e))
            errors += "line " + std::to_string(number) + ": " + e + "\n";
        else if (!empty)
            lines->push_back(l);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    *error = errors;
    // On failure the good lines are still in *lines, so a caller must go by the answer and not by
    // the list.
    return errors.empty();
}
