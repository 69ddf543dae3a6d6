// Replacing a document file safely. The new file is written under a
// temporary name beside the target, committed to the disk and then renamed
// over the target in one step, so the target always holds the old or the
// new file whole; with the keep-backups option the old file first gets its
// backup name as well (the first character of the extension becomes "$").
// A failed save deletes the temporary file, keeps the old one and shows
// message 17. Saves nest: a save may begin while others are pending (a
// chapter writes its companion files while its own file is open), and each
// ends by its own handle.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

#define MSG_NOT_SAVED 17
#define SAFE_SAVE_DEPTH 8 // saves pending at one time

// Set when a file call failed since the last save began.
extern int file_error;

// The backup name of a DOS path: NAME.CHP -> NAME.$HP, NAME -> NAME.$,
// NAME. -> NAME.$. 0 when out is too small.
int path_backup_name(const char *path, char *out, size_t size);

// Opens for reading (mode 1) or begins a safe save of name (mode 0) and
// answers the handle of its temporary file. The DOS handle, or -1 (a save
// that cannot begin shows message 17).
int file_open_checked(const char *name, int mode);
// The same; created (may be null) is set when the file was made here: a
// save whose target did not exist, or a read of a missing file, which is
// then created empty.
int file_open_created(const char *name, int mode, int *created);
// Closes the file; for a save, commits and puts the new file in place.
// 1 when the save succeeded (always 1 for a file opened for reading).
int file_close_checked(int handle);
// Abandons a save: the temporary file goes, the target stays as it was.
void file_abandon_save(int handle);
// The target of a pending save by its handle (null when none), and the
// number of pending saves.
const char *safe_save_target(int handle);
int safe_save_pending(void);

// Checked transfers: a failed or short call sets file_error (and fails the
// save the handle belongs to) and answers 0.
int df_write(int handle, const void *data, uint32_t count);
int df_read(int handle, void *data, uint32_t count);
int df_seek(int handle, uint32_t position);

} // extern "C"
