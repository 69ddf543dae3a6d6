// The chapter's companions that other modules own: the frame-tag file, the
// caption file, the OLE client and its object files, the entity library and
// the network hook. Opening, saving and closing a chapter call them through
// this table at fixed points; an entry left null does nothing and succeeds,
// so a chapter opens and saves whole while a module is not there.
#pragma once

#include <cstdint>

#include "shell/lmmem.h"

extern "C" {

struct CHPPARTS {
    // The .FRM file: read at open (or the list rebuilt from the frames),
    // written at save. Writing answers 1 when written.
    void (*ftag_read_file)(void);
    int (*ftag_write_file)(void);
    // The .CAP file: read (1) after the file list was loaded, or written (0)
    // after the texts. Answers 1 when done or when there is nothing to do.
    int (*caption_file_io)(int reading);
    // The chapter's OLE document: revoked before another chapter loads,
    // registered under the chapter's name after.
    void (*ole_revoke_doc)(void);
    void (*ole_register_doc)(const char *chapter);
    // Objects: whether one changed (the save question), saving the changed
    // ones (1 when saved), loading an object file (its record or 0), its
    // extent in device units, releasing an entry's object.
    int (*ole_any_changed)(void);
    int (*ole_save_changed)(void);
    uint16_t (*ole_load_object)(const char *path);
    void (*ole_extent_to_device)(uint16_t record, uint16_t *width, uint16_t *height);
    void (*ole_release_for_entry)(NEARPTR entry);
    // The entity database of the chapter (chapter path, database name or
    // null for the chapter's own).
    void (*ent_set_database)(const char *chapter, const char *database);
    // The network hook for a held file (type 6 reopens it by name, type 7
    // does nothing); answers as the hook does.
    int (*net_file_hook)(int type, const char *name, int *handle);
    // Memory around a conversion: the dialog resources closed and opened
    // again, and the DOS memory reserve given back and taken again.
    void (*resources_close)(void);
    void (*resources_open)(void);
    void (*reserve_free)(void);
    void (*reserve_take)(void);
    // The derived widths kept for the chapter, emptied after the save
    // question.
    void (*wid_derived_cache_free)(void);
    // The entity database copied beside a chapter saved under a new name
    // (the new chapter path), before the database follows the chapter.
    void (*ent_copy_database)(const char *chapter);
};
extern CHPPARTS chp_parts;

// The calls the chapter code makes; each does nothing while its entry is
// null.
void chp_part_ftag_read(void);
int chp_part_ftag_write(void);
int chp_part_captions(int reading);
void chp_part_ole_new_doc(const char *chapter);
int chp_part_ole_any_changed(void);
int chp_part_ole_save_changed(void);
void chp_part_ole_release(NEARPTR entry);
void chp_part_entities(const char *chapter);
void chp_part_entities_copy(const char *chapter);
void chp_part_widths_free(void);

// Brackets a conversion by a filter: the dialog resources are closed for
// it, and for a picture (picture 1) the memory reserve is given back as
// well; the end takes back what the begin gave. Brackets nest.
void chp_conversion_begin(int picture);
void chp_conversion_end(void);
// The memory reserve a picture needs on the screen: 20 rows of the
// screen's bytes per line, in whole 16-byte paragraphs, for each plane;
// never more than the configured reserve.
int32_t chp_picture_reserve_bytes(int32_t bytes_per_line, int32_t planes, int32_t configured);

} // extern "C"
