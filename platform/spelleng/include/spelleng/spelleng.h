// The spelling engine: checks words against the dictionaries of one
// language at a time and keeps the user's own words. The program hands it
// movable global blocks by handle: the word (in the engine's character set)
// and the parameter block of a language (SPELLDICT) or of the user
// dictionary (SPELLUSER); the fields named here are the ones the two sides
// share, the rest of each block is the engine's own.
//
// The engine's character set is Windows ANSI with three groups of codes
// exchanged (A4/A6/A8, DD/DE, FD/FE/FF): the program maps words into it and
// suggestions out of it.
#pragma once

#include <cstdint>

#include "win/types.h"

extern "C" {

// SPELLDICT: the parameter block of one language.
enum {
    SPELLDICT_BYTES = 557,
    SD_OP = 0,       // word: operation of the next call
    SD_LANGUAGE = 2, // byte: language code
    SD_FILE1 = 5,    // first dictionary file name, NUL-terminated
    SD_FILE2 = 70,   // second dictionary file name
    SD_FILE_BYTES = 65,
    SD_PERIOD = 248,      // word: 1 when the word checked was followed by a period
    SD_SUGG_COUNT = 287,  // word: suggestions returned
    SD_SUGGESTIONS = 291, // the suggestions, NUL-separated
    SD_SUGG_BYTES = 248,
    SD_USER_LIST = 539 // the handle of the user-dictionary list block
};

// SPELLUSER: the parameter block of the user dictionary.
enum {
    SPELLUSER_BYTES = 848,
    SU_OP = 0,
    SU_SIZE_HINT = 6,    // dword
    SU_HARD_HYPHEN = 16, // byte: the user dictionary file's mark for a hyphen of the word
    SU_CATEGORY = 93,    // byte: 0..3
    SU_MASK1 = 94,       // dword: hyphenation points of characters 1..32
    SU_MASK2 = 98        // dword: of characters 33..64
};

// The user-dictionary list block: the SPELLUSER handle (null when there is
// none) followed by a 0 word.
#define SPELL_USERLIST_BYTES (sizeof(HGLOBAL) + 2)

// Operations of ordinal 2.
enum { SPOP_OPEN = 1, SPOP_CLOSE = 2, SPOP_CHECK = 3, SPOP_SUGGEST = 100 };
// Operations of ordinal 3.
enum { SPUOP_CREATE = 0, SPUOP_ADD = 2 };

// Answers.
enum {
    SPELL_OK = 0,        // done (open, close, create, add, suggest)
    SPELL_UNKNOWN = 1,   // the word is not in the dictionaries
    SPELL_NOT_FOUND = 2, // open: the language's dictionaries are not installed
    SPELL_KNOWN = 4,     // the word is known
    SPELL_BAD_BLOCK = 8, // a block could not be locked, or a bad operation
    SPELL_BAD_WORD = 9   // the word does not fit the dictionary's character set
};

// Ordinal 2: a word or dictionary operation (SD_OP of block) on the
// language's dictionaries; length is the word's length in bytes, language
// its code.
int16_t SpellWordOp(HGLOBAL word, int16_t length, int16_t language, HGLOBAL block);
// Ordinal 3: a user-dictionary operation (SU_OP of the SPELLUSER block);
// index is the user dictionary's number (0).
int16_t SpellUserOp(HGLOBAL word, int16_t length, int16_t index, HGLOBAL block);

// Where the installed dictionaries are looked for (null: the system's
// folder, /usr/share/hunspell).
void spelleng_set_dict_dir(const char *dir);
// The installed dictionary (its base name, "en_US") that a language's first
// file name stands for; null for a name the engine does not know.
const char *spelleng_dict_for(const char *first_file);
// Forgets the user's words the engine was given (a new start of the
// program).
void spelleng_reset(void);

} // extern "C"
