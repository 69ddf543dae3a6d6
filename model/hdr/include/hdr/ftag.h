// Frame tags: named frame styles (a frame's 256 attribute bytes with its
// size, flags and caption set-up) in one list, and the frame-tag file
// beside the chapter (extension .FRM): the list's 629-byte entries, no
// header, the two system entries first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/model.h"

#pragma pack(push, 1)
struct FTAGENTRY {
    char name[17];             // 0: zero-terminated, at most 16 characters
    uint8_t attr[256];         // 17: FRAMEATTR copy; its tag name (17 + 239) holds the name too
    uint8_t kept[4];           // 273
    uint16_t width;            // 277: 1/1200 inch
    uint16_t height;           // 279
    uint16_t flags;            // 281: FRAMEREC flags, bits 1, 2 and 8 stored cleared
    uint16_t placement;        // 283: caption placement (CAP_ABOVE..CAP_RIGHT)
    uint8_t label[84];         // 285: caption label definition
    uint8_t caption_attr[256]; // 369: FRAMEATTR of the caption frame
    uint16_t caption_w;        // 625
    uint16_t caption_h;        // 627
};
#pragma pack(pop)
static_assert(sizeof(FTAGENTRY) == 629, "FTAGENTRY is 629 bytes");
static_assert(offsetof(FTAGENTRY, attr) == 17 && offsetof(FTAGENTRY, kept) == 273, "FTAGENTRY layout");
static_assert(offsetof(FTAGENTRY, width) == 277 && offsetof(FTAGENTRY, flags) == 281, "FTAGENTRY layout");
static_assert(offsetof(FTAGENTRY, placement) == 283 && offsetof(FTAGENTRY, label) == 285, "FTAGENTRY layout");
static_assert(offsetof(FTAGENTRY, caption_attr) == 369 && offsetof(FTAGENTRY, caption_w) == 625,
              "FTAGENTRY layout");

#define FTAG_ENTRY_BYTES 629
#define FTAG_NAME_MAX 16
#define FTAG_STORED_CLEAR 0x0106 // frame flags never stored in a tag
#define MSG_FTAG_LOAD_MEMORY 8465
#define MSG_FTAG_MEMORY 8466
#define MSG_FTAG_BAD_FILE 8472

// Where an entry's size and flags come from (ftag_add).
enum { FTAG_FROM_TAG = 0, FTAG_FROM_FRAME = 1, FTAG_FROM_MERGE = 2, FTAG_FROM_MERGE_FILE = 3 };

struct FTAGLIST {
    FTAGENTRY *entries; // the list block; null when there is none
    uint16_t count;
    int error;       // an allocation failed
    NEARPTR tagging; // the frame being tagged
    // Size and flags of the entry being merged.
    uint16_t merge_w, merge_h, merge_flags;
    // Alerts (8465, 8466, 8472) go here (default: none shown).
    void (*alert)(int string_id);
    // The question asked when a tagged frame changed (ftag_frame_changed
    // mode 255; the dialogs' ftag_changed_ask): its answer; null asks none.
    int (*ask)(NEARPTR frame, int mode);
};
extern FTAGLIST g_ftags;

// The system entries' names (string resources 8192 and 8193).
#define FTAG_DEFAULT "Default"
#define FTAG_NO_TAG "<No Tag>"

void ftag_free_list(void);
// The entry named so (letter case ignored), null when none.
FTAGENTRY *ftag_find(const char *name);
// Adds an entry unless the name exists (0). With attributes they are
// copied; the size and flags come from the source (FTAG_FROM_*); without,
// the defaults of a new entry. 1 when added; 0 and alert 8466 when the list
// cannot grow (it stays as it was).
int ftag_add(const char *name, const FRAMEATTR *attrs, int source);
int ftag_delete(const char *name);
// 0 when an entry named new exists (letter case ignored), else 1.
int ftag_rename(const char *old_name, const char *new_name);
FRAMEATTR *ftag_attr(const char *name);
// The list from the frames: the system entries, then every tag a frame of
// a page carries.
void ftag_rebuild(void);

// The .FRM path of a chapter path; 0 when it does not fit.
int ftag_file_name(const char *chapter, char *out, size_t size);
// Reads 629-byte entries of an open file until a short read; names are cut
// to 16 characters and column counts clamped. Gives the entries taken.
int ftag_read_entries(int handle);
// At chapter open: the chapter's .FRM, or the list rebuilt from the frames
// when there is none (or it is not a frame-tag file).
void ftag_read_file(const char *chapter);
// Saves the list beside the chapter through the safe save; a chapter of
// page frames only with just the system entries has no .FRM (an old one is
// deleted). 1 when done.
int ftag_write_file(const char *chapter);
// Merges a frame-tag file: entries of new names are added; for every entry
// with a caption set-up, its label, caption attributes and size go to the
// entry of that name. 0 (alert 8472) for a file whose length is not a
// multiple of 629.
int ftag_merge_file(const char *path);

#define MSG_FTAG_PAGE_FRAME 8194
#define MSG_FTAG_REPEATING 8470
#define MSG_FTAG_CAPTION 8471

// Copies a tag's 256 attribute bytes into a frame's, keeping the frame's
// own text positions (4, 194, 196, 197), byte 177, caption definition (158),
// anchor name (160) and the ten bytes at 198.
void ftag_copy_attrs(const FRAMEATTR *tag, FRAMEATTR *frame);
// Applies the tag to the frame: refused (alert, 0) for page frames,
// repeating frames and captions of captioned frames; "<No Tag>" clears the
// frame's tag; otherwise the frame takes the tag's attributes, size and
// flags; its captions are made from the tag's (and renumbered), or removed
// when the tag has none. 1 when applied.
int ftag_apply(NEARPTR frame, const char *name);
// Every frame of every page tagged old takes the name new (rename) or the
// tag new applied (convert).
void ftag_rename_frames(const char *old_name, const char *new_name);
void ftag_convert_frames(const char *old_name, const char *new_name);

// Copies the caption attributes between the tag entry and the frame's
// caption frame: into the tag (to_tag) with the caption's size, or from it,
// the caption then taking the tag's caption height (placed above or below)
// or width (left or right).
void ftag_sync_caption(NEARPTR frame, const char *name, int to_tag);
// Gives the frame the caption set-up of its tag: an existing caption takes
// the tag's placement and label text, a frame without one gets a caption
// made from the tag's label definition; the caption then takes the tag's
// caption attributes and size and is placed beside the frame. When the
// placement went from above to below, the captions of the other frames of
// the tag placed by an in-line anchor move below them too.
void ftag_make_captions(NEARPTR frame, const char *name);
// Removes the frame's caption frame and record (flag 0x10 cleared).
void ftag_remove_caption(NEARPTR frame);

// A rename (operation 1) or a deletion whose frames are converted to the
// new name (0), carried out when the Update Frame Tag List dialog is
// confirmed.
#pragma pack(push, 1)
struct FTAGRENAME {
    char old_name[17];
    char new_name[17];
    uint16_t operation;
};
#pragma pack(pop)
static_assert(sizeof(FTAGRENAME) == 36, "FTAGRENAME is 36 bytes");
enum { FTAG_OP_CONVERT = 0, FTAG_OP_RENAME = 1 };
extern FTAGRENAME *g_ftag_renames;
extern uint16_t g_ftag_rename_count;
// Appends a record; 0 (alert 8466) when there is no memory for it.
int ftag_queue_rename(const char *old_name, const char *new_name, int operation);
// Carries out the records in order on the frames (rename or convert) and
// frees them; ftag_drop_renames frees them unused.
void ftag_apply_renames(void);
void ftag_drop_renames(void);
// The name a queued rename gives the tag (following renames of renames),
// null when none.
const char *ftag_queued_target(const char *old_name);
// Clears the tag name of each of the frames whose tag no longer exists.
void ftag_drop_missing(NEARPTR *frames, unsigned count);

// 1 when the frame's caption set-up equals its tag's: both without
// captions, or the same placement and label text.
int ftag_matches_entry(NEARPTR frame);
// After a tagged frame changed (mode 0): its tag takes the frame's
// attributes, size and flags, and every other frame of the tag takes them
// too, their captions at the frame's caption size, placed again. An
// untagged caption of a tagged frame gives the tag its caption attributes,
// and the captions of the tag's frames take them. Mode 255 asks instead
// (g_ftags.ask with mode 0x87).
void ftag_frame_changed(NEARPTR frame, int mode);
// A frame just made for an anchor (or by an automation call): the tag is
// applied (made as a copy of "Default" when it does not exist) and the
// frame takes the anchor name (at most 16 characters).
void ftag_tag_new_frame(NEARPTR frame, const char *anchor, const char *name);
// Puts a frame back as it was saved (its 36-byte record, then its 256
// attribute bytes), keeping its links, attribute block and drawings; a
// tagged frame's captions are made again from its tag.
void ftag_restore_frame(NEARPTR frame, const uint8_t *saved);
