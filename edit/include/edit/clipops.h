// Cut, copy and paste of frames and paragraph tags: the frame clipboard and
// the tag clipboard with their blocks on the system clipboard.
#pragma once

#include <cstdint>
#include <vector>

#include "shell/lmfar.h"

// One record of the tag format: the tag's record and its node's summary.
#define CLIP_TAGREC_BYTES 242

extern "C" {
// The frame clipboard: a selection list of frames on no page; a frame with
// captions is followed by its caption frame through its next word.
extern NEARPTR frame_clip;
void frame_clip_free(void);
// op 0 copy, 1 cut, 2 paste (with the Paste Special choice); 1 when done.
int frame_cut_copy_paste(int op, int drop_clip, int link, int paste_kind);
int clip_paste_frame_mode(int link, int paste_kind);
// The frame format: the list's frames onto the clipboard (alert 157 when it
// cannot be made), and back into a list (the frames made).
int clip_copy_frames(NEARPTR list);
int clip_paste_frames(NEARPTR *list);
int clip_paste_frames_from(const uint8_t *blk, uint32_t size, NEARPTR *list);

// Paragraph tags: op 2 pastes (applies the tags by name), any other copies.
int ptag_cut_copy_paste(int op);
int ptag_paste(void);
void ptag_clip_free(void);
int clip_copy_tags(const uint8_t *blk, uint32_t size);
int clip_paste_tags(void);

// Pictures into new files: 0 when the clipboard holds none of the kind, else
// 1 (also when the name was cancelled or the file could not be written).
int clip_paste_lineart(void);
int clip_paste_image(void);
// The writers: 1 when the file was written.
int clip_paste_metafile(const char *file);
int clip_paste_bitmap(const char *file);
}

// The tag clipboard's block (empty when it holds none).
const std::vector<uint8_t> &ptag_clip_bytes(void);
