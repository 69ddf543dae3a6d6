// Direct access to the keyed files of the index library, for the
// dictionary manager, the table drivers and the dictionary builder.
#pragma once

#include <cstdint>

extern "C" {

typedef struct CtpKeyFile CtpKeyFile;

enum { CTP_KIND_DATA = 1, CTP_KIND_INDEX = 2 };

// Opens a data or index file (read-only unless writable); 0 or a
// CtpOpenFile result code.
int16_t ctp_kf_open(const char *path, int writable, CtpKeyFile **out);
void ctp_kf_close(CtpKeyFile *file);
int16_t ctp_kf_kind(const CtpKeyFile *file);
uint16_t ctp_kf_key_length(const CtpKeyFile *file);
uint16_t ctp_kf_record_length(const CtpKeyFile *file);
// Position of a key (key_length bytes), 0 when absent (index files).
int32_t ctp_kf_find(CtpKeyFile *file, const uint8_t *key);
// Reads record_length bytes of the record at a position (data files).
int16_t ctp_kf_read(CtpKeyFile *file, int32_t position, uint8_t *buffer);
// The first record position after a position (0 for the first), 0 at the end.
int32_t ctp_kf_next(CtpKeyFile *file, int32_t after);
int32_t ctp_kf_count(CtpKeyFile *file);

// Building a dictionary pair: the files are written under temporary names
// and replace the old pair when the build finishes.
typedef struct CtpPairBuilder CtpPairBuilder;
int16_t ctp_build_begin(const char *data_path, const char *index_path, uint16_t key_length,
                        uint16_t record_length, CtpPairBuilder **out);
// Adds a key (up to key_length bytes, padded with zero bytes) and its
// translation; answers 0, 1 for a duplicate key, 2 when the translation does
// not fit the record, or another code when writing fails.
int16_t ctp_build_add(CtpPairBuilder *builder, const uint8_t *key, uint16_t key_bytes,
                      const char *translation);
int16_t ctp_build_finish(CtpPairBuilder *builder); // frees the builder
void ctp_build_abort(CtpPairBuilder *builder);

// The host path of a path: a DOS path (drive letter or backslashes) is
// resolved through the drive map, any other path is taken as it stands.
void ctp_host_path(const char *path, char *out, unsigned size);

} // extern "C"
