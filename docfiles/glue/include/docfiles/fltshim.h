// The filter shims: one call per role, through which the chapter's file
// list converts its texts and pictures with the filter libraries of the
// program directory, and the import block that a text import runs in.
// Each shim finds the filter of the current kind and format, loads its
// library, runs one work entry and frees the library again.
#pragma once

#include <cstdint>

extern "C" {

// The current kind and format that the next shim call converts
// (FLT_KIND_* and the filter's format number).
void flt_set_current(uint8_t kind, uint8_t format);

// Asks the text filter whether the open file (a DOS handle) is of its
// format: > 0 accepts it, 0 when refused or no filter is found, < 0 a
// filter's own refusal code.
int16_t flt_shim_verify(int16_t handle, uint16_t size_low, uint16_t size_high);
// Reads the open file into text blocks: the handle of the first block,
// 0 on failure. Follows a verify call of the same file.
uint16_t flt_shim_read(int16_t handle, uint16_t size_low, uint16_t size_high);
// Writes the text that starts at the block `text` to the open file;
// temp_a and temp_p are the filter's two scratch names. Non-zero on success.
int16_t flt_shim_write(int16_t handle, uint16_t text, const char *temp_a, const char *temp_p);
// Converts the line-art picture at path (a DOS path) for the file entry
// whose descriptor is given; the filter's result.
int16_t flt_shim_lineart(const char *path, void *entry);
// Converts the image at source into the native image file dest.
int16_t flt_shim_image(const char *source, void *entry, const char *dest);

// The import block a text import runs in: taken before a filter reads,
// stepped for every node the filter hands back, released afterwards.
// txt_import_begin answers 0 when the block cannot be had.
int16_t txt_import_begin(void);
void txt_import_step(uint16_t node);
void txt_import_end(void);

} // extern "C"
