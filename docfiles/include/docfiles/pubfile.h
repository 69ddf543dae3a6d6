// Publications (.PUB): an ordered list of chapters with the settings for
// generating its table of contents and index, as text lines "#" + letter +
// blank + text + CR LF: twelve "T" lines (the contents settings), eight "I"
// lines (the index settings), an "I" line "A" or "B" (a bit of the index
// settings), one "C" line per chapter, then the byte 0x1A. The same line
// reader lists the files of a chapter file (its path lines) for Copy All.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

#define PUB_TOCSET_BYTES 630
#define PUB_IDXSET_BYTES 418
#define PUB_MAX_CHAPTERS 128
#define PUB_PATH_BYTES 64 // a list entry: a blank and the path, NUL-terminated
#define PUB_WINDOW 4192
#define PUB_REFILL 160

#define MSG_PUB_SAVE 29
#define MSG_NOT_CHAPTER 53
#define MSG_NOT_PUBLICATION 60
#define MSG_LIST_FULL 1138

#pragma pack(push, 1)
struct PUBSET {
    uint8_t toc[PUB_TOCSET_BYTES]; // TOCSET
    uint8_t idx[PUB_IDXSET_BYTES]; // IDXSET
};
#pragma pack(pop)
static_assert(sizeof(PUBSET) == 1048, "PUBSET is 1048 bytes");

extern PUBSET pub_set;
extern char pub_list[PUB_MAX_CHAPTERS][PUB_PATH_BYTES];
extern int pub_count;
extern int pub_mode;    // on: the reader expects a publication, off: a chapter file
extern int pub_changed; // the publication differs from its file

void pub_clear(void); // the settings and the list emptied
// Appends a chapter: a blank, then the path up to its first blank. 0 when
// the list is full (message 1138).
int pub_add_chapter(const char *path);
// Writes "#", the letter, a blank, the text, CR LF.
int pub_write_line(int handle, char letter, const char *text);
// Writes the lines of the publication (not closing the file); chapter, when
// given, names the path of the i-th chapter's "#C" line in place of its
// list entry. 1 when every line was written.
int pub_write_body(int handle, const char *(*chapter)(int i, void *ctx), void *ctx);
// Writes the publication to a file opened by the safe save and closes it;
// the close result.
int pub_write_file(int handle);
// Reads 4 bytes and accepts "#T " (publication mode) or "#D " (otherwise);
// else closes the file and shows message 60 or 53. 1 when accepted (the
// file is back at 0).
int pub_check_kind(int handle);
// Reads the file line by line and closes it; 0 when the kind check fails
// or a read fails (the list then holds only the lines read before).
int pub_read_file(int handle, int skip_check);
// The line reader over a buffer: takes every line of bytes[0..n) (up to a
// 0x1A) and parses it. Gives the number of bytes consumed.
size_t pub_split_lines(const char *bytes, size_t n);
void pub_parse_line(const char *line, const char *end);
// Both by name through the safe save and the checked open.
int pub_save_to(const char *path);
int pub_load_from(const char *path);

// The error-report file of a publication: its folder, the first five
// letters of its name and "ERR", with the extension of the mask ("*.GEN").
int gen_err_file_name(const char *pub_path, const char *mask, char *out, size_t size);
// Creates a file whose name ends in a three-digit extension that no file has
// yet (counting up from the one given, at most 999), exclusively. With
// keep_closed the answer is 1 and the file is closed; otherwise the handle
// of the file opened again with deny-write sharing. 0 when none could be
// made. name is updated to the name made.
int temp_unique_create(char *name, int keep_closed);

} // extern "C"
