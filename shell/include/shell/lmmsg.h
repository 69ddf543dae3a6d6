// Message texts by number (LMWIN.STR), numbered alerts, internal errors,
// record pools and the tag attribute cache of LMWIN.
//
// LMWIN.STR, little-endian:
//   0: A (32 bits); 4: B (32 bits); 10: file offset of message 2000's text;
//   A: table of 16-bit offsets from A, entry n - 2000 for messages 2001..;
//   A + B: the 756-byte index: word 2 + 2n is the offset from A + B of
//   message n (0..163), word 330 + 2(n - 1000) of message n (1000..1212);
//   from A + B + (index word 330) to the end: the resident block.
// Texts are zero-terminated.
#pragma once

#include "shell/lmfar.h"
#include "shell/lmmem.h"

#include <cstdint>

#define MSG_INDEX_BYTES 756u
#define MSG_BUFFER_BYTES 512u
#define MSG_LOW_LAST 163
#define MSG_RES_FIRST 1000
#define MSG_RES_LAST 1212
#define MSG_FAR_FIRST 2000

// Once-shown mask bits.
#define ONCE_RECORDS 0x0001u // 1200, 1199
#define ONCE_FAR_MEM 0x0002u // 1198, 1197
#define ONCE_SWAP_IO 0x0004u // 1196
extern uint16_t g_once_mask;

// Opens and reads the message file; 1 when it was found and read, else 0.
int msg_file_open(const char *path);
void msg_file_close(void);
// Text of message n; never null. Texts of 0..163 and 2000.. live in one
// shared buffer until the next such call. Unknown numbers answer "".
const char *msg_text(int n);

int alert_msg(int default_button, int n);
int alert_msg_s(int default_button, int n, const char *s);
// Copies format into out (size bytes) with the first "%s" replaced by s.
void util_subst_s(const char *format, char *out, uint32_t size, const char *s);
int alert_once(int only_once, uint16_t bit, int n);
int alert_once_1199(void);
int alert_out_of_records(int only_once);
int app_internal_error(int code, const char *text);
void app_zero_stomp_check(void);
// System-modal box naming a missing string resource; fills buffer (size
// bytes, terminator included) with '#'.
void msg_missing_string_alert(char *buffer, uint32_t size, unsigned id);

// ---- Record pools ----
// A pool is a free list of fixed-size near records; each record taken comes
// with a zeroed far block whose address sits in the record's last four bytes
// (its owner).
enum { POOL_A, POOL_B, POOL_C, POOL_BOX, POOL_COUNT };
struct POOLDEF {
    uint16_t record_bytes;
    uint16_t far_bytes;
};
extern const POOLDEF g_pool_defs[POOL_COUNT];
#define POOL_B_HANDLE_OFFSET 6 // pool B: the record's own memory handle (a caption's label block)
// Near address of the pool's head word (its free list).
NEARPTR pool_head(int pool);
NEARPTR pool_take_block(int pool, uint16_t record_bytes, uint16_t far_bytes);
NEARPTR pool_take_a(void);
NEARPTR pool_take_b(void);
NEARPTR pool_take_c(void);
NEARPTR pool_take_box(void);
// Frees the record's far block and puts the record back on its pool.
void pool_give(int pool, NEARPTR record);
uint32_t pool_release_all(void);

// ---- Tag attribute cache ----
#define MRU_ENTRIES 10
#define MRU_COPY_BYTES 234u
#define MRU_RECORD_BYTES 238u
#define TAGNODE_RECORD_OFFSET 12 // far pointer to the tag's record in a tag node
#define MRU_FKEY_OFFSET 180
int mru_init(void);              // the ten records, 1 done
uint8_t *mru_find(NEARPTR tag);  // the 234-byte copy, null on failure
NEARPTR mru_record(NEARPTR tag); // near address of the record (head + copy)
void mru_set_fkey(NEARPTR tag, uint8_t n);
// Writes a copy back into its tag; the tag model replaces it.
extern void (*g_mru_store)(NEARPTR tag, const uint8_t *copy);

int16_t util_round16(int16_t v);
