// Spelling: the language dictionaries of the spelling engine and the user
// dictionary SPLDICT.PD, and the Spell Check command that walks the
// chapter's text, shows each unknown word with its suggestions and writes
// the corrections back into the text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/lmfar.h"
#include "shell/lmmem.h"
#include "win/windows.h"

extern "C" {

// ---- Language dictionaries ----

#define SPELL_MAX_DICTS 11
#define SPELL_MAX_LANGUAGES 14
#define SPELL_DICT_RES 10000
#define SPELL_LANGUAGE_RES 11000
#define SPELL_LANGUAGE_ENTRY 13 // 16-bit code, a name of at most 10 characters and its NUL
#define SPELL_LANGUAGE_BLOCK 195
#define SPELL_WORK_BYTES 128
#define SPELL_PATH_BYTES 65

struct SPELLENTRY {
    int16_t code;   // language code
    int16_t opened; // the engine has opened its dictionaries
    HGLOBAL block;  // its SPELLDICT block
};
extern SPELLENTRY spell_dicts[SPELL_MAX_DICTS];
extern int16_t spell_dict_count;
extern HGLOBAL spell_languages; // the language-name table
extern int16_t spell_language_count;
extern HGLOBAL spell_work;      // the word handed to the engine
extern HGLOBAL spell_user_list; // the user-dictionary list block
extern HGLOBAL spell_user;      // the SPELLUSER block, null without a user dictionary
extern char spell_user_path[SPELL_PATH_BYTES];

// The language choice of the check in progress.
struct SPELLCHOICE {
    uint8_t bit;       // hyphenation language last used (0/1; 255: none yet)
    uint8_t none;      // no dictionary serves that language
    int16_t entry;     // the current entry of spell_dicts (-1: none)
    uint8_t hyph_lang; // hyphenation state of the paragraph: its language,
    uint8_t hyph_flag; // the tag's flag bit 0x10,
    uint8_t hyph_min;  // and that language's minimum word length
};
extern SPELLCHOICE spell_choice;

// The three character maps: the text stream to the engine (words checked),
// the engine to ANSI (suggestions shown) and ANSI to the engine (words for
// the user dictionary).
uint8_t spell_stream_to_engine(uint8_t c);
uint8_t spell_engine_to_ansi(uint8_t c);
uint8_t spell_ansi_to_engine(uint8_t c);

// What the dictionaries need of the program: the settings file's path and
// the program's default path of SPLDICT.PD (their directory and name part
// give the user dictionary's path), and whether a disk write has failed.
struct SPELLHOST {
    char inf_path[SPELL_PATH_BYTES];
    char default_dict_path[SPELL_PATH_BYTES];
    int (*disk_write_failed)(void); // null: never
};
extern SPELLHOST spell_host;

void spell_init(void);
void spell_free(void);
void spell_load_dicts(void);
void spell_load_languages(void);
// The code of a language name (compared without regard to case); -1 when
// the table has no such name.
int16_t spell_language_code(const char *name);
// Maps the word (n bytes of the text stream) into the work string, stores
// op when set_op, and asks the engine (ordinal 2); 8 when a block cannot be
// locked.
int16_t spell_check_word(int16_t op, HGLOBAL block, const uint8_t *word, int16_t n, int16_t set_op);
// A user-dictionary operation (ordinal 3) on an ANSI word.
int16_t spell_dict_op(int16_t op, HGLOBAL block, const char *word);
// Forgets the language choice (each check starts afresh).
void spell_reset_choice(void);
// Chooses the dictionary for a paragraph of the tag node: 0 when one is
// ready (spell_choice.entry), 1 when none serves it.
int16_t spell_select_dict(NEARPTR tag);
// The same for a language code (templates whose tag is missing take the
// default language).
int16_t spell_select_code(int16_t code);

// ---- The user dictionary SPLDICT.PD ----

#define SPELL_USER_WORD 64
struct SPELLUSERENTRY {
    uint8_t word[SPELL_USER_WORD + 1]; // NUL-terminated, Windows ANSI
    uint8_t category;                  // 0..3
    uint32_t mask1, mask2;             // hyphenation points, most significant bit first
};
// Results of spell_user_parse.
enum { SPELL_PARSE_END = 0, SPELL_PARSE_ENTRY = 1, SPELL_PARSE_SKIPPED = 2 };
// Parses the next entry of the file's text from *pos (never reading at or
// past len) and moves *pos behind it.
int spell_user_parse(const uint8_t *text, size_t len, size_t *pos, SPELLUSERENTRY *entry);
// Reads SPLDICT.PD into a new user dictionary of the engine; the number of
// words given to it, -1 when there is no user dictionary.
int spell_user_load(void);
// The line that stands for an ANSI word in the file (its hyphenation points
// as "-", characters the syntax gives a meaning as "<ddd>", a hyphen of the
// word as "="), CR LF ended; fills the masks of entry.
size_t spell_user_line(const char *word, const uint8_t *hyphenated, char *line, size_t size,
                       SPELLUSERENTRY *entry);
// Adds an ANSI word: appended to the file and given to the engine.
void spell_user_add(const char *word);

// ---- Spell Check ----

// The Spell Check menu command.
void spell_command(void);
// What the command asks of the program once it ends.
struct SPELLREQ {
    int16_t chapter_changed;
    int16_t reformat;
    int16_t menus;
};
extern SPELLREQ spell_req;
// Checks the chapter: mode 1 all text files, 2 the current frame's file, 3
// the text selection, 4 the marked files; captions 1 also checks caption
// texts and templates.
void spell_run(int16_t mode, int16_t captions);
// Checks one paragraph (n: its index, -1 in a block without index) from
// offset from to offset to; 1 when no dictionary serves it.
int16_t spell_check_para(MEMHANDLE block, int16_t n, uint16_t from, uint16_t to);

extern int16_t spell_stop;    // bit 0 no work buffer, bit 1 the user chose Done
extern int16_t spell_changed; // bit 0 this text changed, bit 12 anything changed

// Called once the correction dialog shows its word and suggestions (null:
// nothing); what records or answers the dialog from outside hooks in here.
extern void (*spell_fix_shown)(HWND dialog);

// Dialog procedures.
LRESULT WSPLCHK(HWND dialog, UINT message, WPARAM word, LPARAM lparam);
LRESULT WCHOOSEFILE(HWND dialog, UINT message, WPARAM word, LPARAM lparam);
LRESULT WSPLFIX(HWND dialog, UINT message, WPARAM word, LPARAM lparam);

// The help context of the command and the dialog help hook around each
// dialog (null: none).
enum { SPELL_HELP = 2400 };
extern void (*spell_help_hold)(int16_t hold);

// Strings of the program.
enum {
    SPELL_STR_HEADER_TAG = 3840,
    SPELL_STR_FOOTER_TAG = 3841,
    SPELL_STR_LABEL_TAG = 3842,
    SPELL_STR_COMPLETE = 4131,
    SPELL_STR_NO_ROOM = 4132
};

} // extern "C"
