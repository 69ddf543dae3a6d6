// The program as a client of the object-linking library: objects of other
// programs in frames, each kept in its own object file (.lmo), drawn from
// its picture, opened in its server, and the Object Properties and Paste
// Special dialogs.
#pragma once

#include <cstdint>

#include "shell/lmmem.h"
#include "win/types.h"

extern "C" {

// The object record: one per object, reached by a 16-bit handle.
#pragma pack(push, 1)
struct OLEREC {
    uint32_t object;  // the library's handle
    uint16_t kind;    // OLEK_
    uint16_t update;  // OLEU_ (the radio button of the link dialog)
    char name[128];   // the path of the object's file
    uint16_t client;  // its client block
    uint16_t changed; // 1 when the object changed since it was saved
};
#pragma pack(pop)
static_assert(sizeof(OLEREC) == 140, "the object record is 140 bytes");

enum { OLEK_EMBEDDED = 1, OLEK_LINKED = 2, OLEK_STATIC = 3 };
enum { OLEU_MANUAL = 304, OLEU_AUTOMATIC = 305, OLEU_ON_SAVE = 306 };

// The object file's header: kind, update option, the file's own path.
#define OLE_FILE_HEADER 132
#define OLE_FILE_PATH 128

// The record of a handle, or null.
OLEREC *ole_record(uint16_t record);

// Start and end: 1 when the client document was registered, 0 when the
// library failed, -1 when it is not installed beside the program.
int16_t ole_init(HINSTANCE instance);
void ole_shutdown(void);

// The chapter's client document.
int16_t ole_register_doc(void);
int16_t ole_revoke_doc(void);
int16_t ole_rename_doc(const char *path);
int16_t ole_saved_doc(void);
int16_t ole_revert_doc(void);

// An operation's status: a wait for release is waited for (up to
// ole_wait_limit_ms of the platform clock, then status 36 is shown); any
// error is shown. 1 when an error was shown.
int16_t ole_wait(int16_t status);
int16_t ole_report(int16_t status);
extern uint32_t ole_wait_limit_ms;
// 1 (and message 3073) when the object waits for a release.
int16_t ole_busy_check(uint16_t record);
void ole_delete_when_free(uint16_t record);

// The clipboard: 1 when an object can be linked (1) or embedded (0).
int16_t ole_can_paste_object(int16_t link);
// An object from the clipboard for the file path: kind 1 embeds, 2 links.
// The record's handle, or 0.
uint16_t ole_create_from_clip(int16_t kind, const char *path);

// Drawing into a device rectangle (x1, y1, x2, y2) of the context.
void ole_draw(HDC dc, uint16_t record, const int16_t *rect);
void ole_draw_object(HDC dc, NEARPTR entry, const int16_t *rect);
void ole_extent_to_device(uint16_t record, uint16_t *width, uint16_t *height);
// The picture geometry of a file entry's object on the workstation it is
// drawn on: pixels of 25400 / dots per inch microns (the window library's
// resolution of the workstation) and the object's extent in those pixels.
void ole_raster_setup(NEARPTR entry, int16_t ws);
// Prints a file entry's object into the device rectangle (x1, y1, x2, y2)
// of a printer workstation: inside the window library's bracket for
// pictures drawn with Windows calls, through the workstation's device
// context, or as a picture where the printer has none; the printed
// picture ends the plate's empty state. 0 when it could not be printed.
int ole_print_object(int16_t ws, NEARPTR entry, const int16_t box[4]);
void ole_attach_object(uint16_t record, NEARPTR entry);

// Opening in the server: verb 0 plays, 1 edits.
void ole_activate(uint16_t record, int16_t button, NEARPTR frame);
void ole_open_object(void);
void ole_init_menu(void);
// Set by ole_init_menu: an object can be embedded from the clipboard.
extern int16_t ole_paste_object;

void ole_release_object(uint16_t record);
void ole_release_all(void);
void ole_release_for_entry(NEARPTR entry);
int16_t ole_is_changed(uint16_t record);
int16_t ole_any_changed(void);
int16_t ole_save_changed(void);
void ole_update_if_changed(uint16_t record);
int16_t ole_is_static(uint16_t record);
void ole_set_name(uint16_t record, const char *path);
void ole_mark_changed(void);

// Object files.
int16_t ole_save_object(uint16_t record);
uint16_t ole_load_object(const char *path);
int ole_copy_object(const char *old_path, const char *new_path);
// The header of an object file in memory: kind, update option and the
// stored path (ended within its 128 bytes). 1 when sound.
int ole_read_header(const uint8_t *data, uint32_t size, uint16_t *kind, uint16_t *update, char *path);

// The dialogs (commands 60 and 49).
void ole_properties(NEARPTR frame, NEARPTR entry);
// Command 60: the properties of the selected frame's object.
void ole_properties_command(void);
void ole_paste_special(void);
// 1 when the clipboard holds a format that Paste Special lists.
int16_t ole_paste_special_available(void);
LRESULT PROPERTIESDLGPROC(HWND dlg, UINT message, WPARAM word, LPARAM lparam);
LRESULT PASTESPECIALDLGPROC(HWND dlg, UINT message, WPARAM word, LPARAM lparam);

} // extern "C"
