// The keyed index-file library of the database programs. A dictionary is a
// pair of files: a data file (.DIC) of fixed-length records, each the key
// padded with zero bytes to the key length followed by its translation, and
// an index file (.DIX) that finds a key's record. Files are opened into
// numbered slots of the calling instance. Paths are DOS paths (through the
// drive map) or Linux paths.
#pragma once

#include <cstdint>

extern "C" {

enum { CTP_MAX_FILES = 64 };

// Open modes of CtpOpenFile.
enum {
    CTP_OPEN_READ = 0,  // shared reading (works in a read-only folder)
    CTP_OPEN_WRITE = 1, // reading and writing
};

// Result codes (reported as c-tree errors).
enum {
    CTP_OK = 0,
    CTP_ERR_FILE_NUMBER = 22, // file number out of range or not open
    CTP_ERR_IN_USE = 46,      // file number already in use
    CTP_ERR_OPEN = 12,        // file does not open
    CTP_ERR_NOT_KEYED = 48,   // not a keyed file of this library
    CTP_ERR_READ = 36,        // record not read
    CTP_ERR_NOT_ACTIVE = 101, // no instance registered
};

uint32_t CtpRegister(void);                                              // ordinal 2
int16_t CtpActivate(uint32_t instance);                                  // ordinal 4
int16_t CtpStartEngine(int16_t files, int16_t buffers, int16_t sectors); // ordinal 62
int16_t CtpStopEngine(void);
int16_t CtpCloseFile(int16_t file, int16_t mode); // ordinal 17
// The position of the key's data record, 0 when the key is absent. The key
// is read up to the key length or its first zero byte.
int32_t CtpFindKey(int16_t index_file, const void *key);                  // ordinal 37
int16_t CtpKeyOffset(int16_t index_file, int16_t key_number);             // ordinal 50
int16_t CtpOpenFile(int16_t file, const char *path, int16_t mode);        // ordinal 79
int16_t CtpReadRecord(int16_t data_file, int32_t position, void *buffer); // ordinal 97
// Bytes that CtpReadRecord writes: the record length of a data file.
int16_t CtpRecordLength(int16_t data_file);

} // extern "C"
