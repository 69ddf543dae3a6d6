// Replacing a document file safely: the old file takes its backup name
// (the first character of the extension becomes "$") until the new one has
// been written completely; a failed write brings it back (message 17).
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

#define MSG_NOT_SAVED 17

// Set when a file call failed since the save began; decides its success.
extern int file_error;

// The backup name of a DOS path: NAME.CHP -> NAME.$HP, NAME -> NAME.$,
// NAME. -> NAME.$. 0 when out is too small.
int path_backup_name(const char *path, char *out, size_t size);

void safe_save_begin(const char *name);
int safe_save_end(void); // 1 when the save succeeded

// Opens for reading (mode 1) or begins a safe save and creates the file
// (mode 0). The DOS handle, or -1.
int file_open_checked(const char *name, int mode);
// Closes the file and ends the safe save; 1 when it succeeded.
int file_close_checked(int handle);

// Checked transfers: a failed or short call sets file_error and answers 0.
int df_write(int handle, const void *data, uint32_t count);
int df_read(int handle, void *data, uint32_t count);
int df_seek(int handle, uint32_t position);

} // extern "C"
