// Join indexes: for every join, a temporary keyed table (database type 3)
// of the joined table's key values and record numbers, named after the
// recipe (or "~" while untitled) with the extension "J" and the joined
// table's number in two digits, in the index directory (item 215). They are
// built when the main view opens and stay valid across runs while the
// recipe keeps item 220 "Y" and the tables do not change.
#pragma once

#include "tlx/model.h"

#include <cstdint>

extern "C" {

enum { JOIN_KEY_TYPE = 0x611, JOIN_RECNO_TYPE = 0x642, JOIN_MAX_KEY = 254 };

// The temporary database while join indexes are built or open (0 when not).
extern RAXHANDLE tlx_join_db;
// Join index files are named after the untitled base "~".
extern int16_t tlx_index_untitled;
// Set whenever join index files are built or deleted.
extern int16_t tlx_index_files_changed;
// The progress of a join index build: started with the file name and the
// joined table's record count, stepped per record (non-zero: the user
// aborted), ended. Null members do nothing.
typedef struct tagJOINPROGRESS {
    void (*start)(const char *file, uint32_t count);
    int16_t (*step)(void);
    void (*end)(void);
} JOINPROGRESS;
extern JOINPROGRESS tlx_join_progress;

// The storage form two joined fields promote to (row: the source's form,
// column: the target's).
int16_t DbPromoteForms(int16_t source, int16_t target);
// Sets the key form and length of join j (counting from 0) from its two
// fields; answers the key length.
uint16_t DbJoinKeyType(int16_t join);
// The key of a value for join j: converted to the key form and padded with
// NUL bytes to the key length (a longer conversion is cut). The key lives
// in the conversion buffer until the next conversion. Always 0.
int16_t DbMakeJoinKey(int16_t join, const void *value, uint16_t length, uint16_t type, const uint8_t **key,
                      uint16_t *key_length);
// Builds the join index of join j into file: 0, 15 when memory runs out,
// what the error box answered, or non-zero when the user aborted.
int16_t DbCreateJoinIndex(int16_t join, const char *file);
// Builds the join indexes of every join (under "~" when untitled is set):
// 0 or the first failure.
int16_t DbBuildJoinIndexes(int16_t untitled);
// Opens or closes the join index of join j (counting from 1), or of every
// join when j is 0; opening opens the temporary database, closing closes it.
int16_t DbOpenJoinIndexes(int16_t join);
void DbCloseJoinIndexes(int16_t join);
// The index directory, the base ("~" when untitled, else the recipe's file
// name without extension) and a dot into buffer (260 bytes); answers the
// position after the dot, where the caller writes a letter and two digits.
int16_t DbIndexFileName(char *buffer, int16_t untitled);
// Clears the index-valid flag and deletes every join index file of the
// base; sets tlx_index_files_changed when it deleted any.
void DbDeleteIndexFiles(int16_t untitled);
// Kept join indexes (named after the recipe) are valid only for what they
// were built from: the recipe's path and its joins, written beside them as
// BASE.JID. Write gives 1 when written; matches gives 1 when the record
// names the current recipe and joins.
int16_t DbWriteIndexSource(void);
int16_t DbIndexSourceMatches(void);

} // extern "C"
