// Object files (.lmo): kind, update option and the file's own path in a
// 132-byte header, then the object in the library's stream form. Saving
// goes through the safe save; a loaded object is named by the path it was
// loaded from, whatever path the file holds.
#include <cstring>

#include "app_internal.h"
#include "docfiles/copyall.h"
#include "docfiles/safesave.h"
#include "dos/dos.h"
#include "edit/oleclip.h"
#include "lmwin/ole.h"
#include "ole_internal.h"

namespace {

// Stores the low byte first, the order get16 in ole_header.cpp reads back: 0x0102 is written as 02
// 01.
void put16(uint8_t *p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

// Succeeds only on a full header that ole_read_header accepts. The stored path is unpacked into a
// local and dropped. On success the file stands just behind the header, where load_with expects
// the object's stream to begin.
bool read_header(int file, uint16_t *kind, uint16_t *update) {
    uint8_t h[OLE_FILE_HEADER];
    uint32_t got = 0;
    char stored[OLE_FILE_PATH];
    return dos_read(file, h, sizeof h, &got) == 0 && got == sizeof h &&
           ole_read_header(h, sizeof h, kind, update, stored);
}

// The program has a single stream block, so it is pointed at this file before the library reads
// through it; mem is cleared because the block can also stand for bytes in memory.
OLESTATUS load_with(int file, const char *protocol, uint16_t record, const char *name, LHOBJECT *out) {
    g_ole.stream->file = file;
    g_ole.stream->mem = nullptr;
    return g_ole.api.OleLoadFromStream(&g_ole.stream->base, protocol, ole_client_of(record), g_ole.doc, name,
                                       out);
}

} // namespace

extern "C" {

int16_t ole_save_object(uint16_t record) {
    OLEREC *r = ole_record(record);
    if (!r || !r->object || !g_ole.ready)
        return 0;
    ole_update_if_changed(record);
    // The record is looked up again because the update runs between the two uses; the earlier
    // pointer is not relied on.
    if (!(r = ole_record(record)))
        return 0;
    // A new object has no file yet: the safe save makes it.
    int file = file_open_checked(r->name, 0);
    if (file < 0)
        return 0;
    // The zero fill ends the path: at most OLE_FILE_PATH - 1 bytes are copied over it, so a longer
    // path is cut and the last byte stays 0. ole_read_header refuses a path field without a zero.
    uint8_t h[OLE_FILE_HEADER] = {};
    put16(h, r->kind);
    put16(h + 2, r->update);
    std::memcpy(h + 4, r->name, strnlen(r->name, OLE_FILE_PATH - 1));
    if (!df_write(file, h, sizeof h)) {
        file_abandon_save(file);
        return 0;
    }
    g_ole.stream->file = file;
    g_ole.stream->mem = nullptr;
    // The library may finish at once or answer OLE_WAIT_FOR_RELEASE; then the file must stay open
    // until ole_wait returns, and a nonzero result from it counts as failure.
    OLESTATUS s = g_ole.api.OleSaveToStream(r->object, &g_ole.stream->base);
    bool failed = false;
    if (s == OLE_OK)
        r->changed = 0;
    else if (s == OLE_WAIT_FOR_RELEASE)
        failed = ole_wait(s) != 0;
    else {
        ole_report(s);
        failed = true;
    }
    if (failed) {
        file_abandon_save(file);
        return 0;
    }
    return file_close_checked(file) ? 1 : 0;
}

uint16_t ole_load_object(const char *path) {
    if (!g_ole.ready || !path)
        return 0;
    // The record comes before the file because the load needs its client block. Each failure from
    // here on has to free it again.
    uint16_t record = ole_new_record();
    if (!record)
        return 0;
    int file = -1;
    if (dos_open(path, 0, &file) != 0) {
        ole_free_record(record);
        return 0;
    }
    char name[DOS_MAXPATH];
    ole_base_name(path, name, sizeof name);
    uint16_t kind = 0, update = 0;
    LHOBJECT object = 0;
    // Preset so that a header that cannot be read takes the same failure path as a failed load.
    OLESTATUS s = OLE_ERROR_STREAM;
    if (read_header(file, &kind, &update)) {
        s = load_with(file, "StdFileEditing", record, name, &object);
        if (s != OLE_OK && s != OLE_WAIT_FOR_RELEASE) {
            uint32_t at = 0;
            // The first attempt may have moved the file position, so the retry as a static object
            // rewinds and reads the header again to stand behind it.
            if (dos_seek(file, 0, 0, &at) == 0 && read_header(file, &kind, &update))
                s = load_with(file, "Static", record, name, &object);
        }
        if (s == OLE_WAIT_FOR_RELEASE)
            s = ole_wait(s) ? OLE_ERROR_COMM : OLE_OK;
    }
    dos_close(file);
    OLEREC *r = ole_record(record);
    if (s != OLE_OK || !object || !r) {
        // A failed wait was turned into OLE_ERROR_COMM above and is not reported here. OLE_OK
        // without an object is reported as a stream error.
        if (s != OLE_ERROR_COMM)
            ole_report(s == OLE_OK ? (OLESTATUS)OLE_ERROR_STREAM : s);
        if (object)
            g_ole.api.OleDelete(object);
        ole_free_record(record);
        app_log("object %s: not loaded (%d)", path, s);
        return 0;
    }
    r->object = object;
    r->kind = kind;
    r->update = update;
    app_copy(r->name, sizeof r->name, path);
    if (kind == OLEK_EMBEDDED)
        g_ole.api.OleSetHostNames(object, g_ole.client_name, name);
    app_log("object %s: loaded, kind %d", path, kind);
    ole_update_if_changed(record);
    return record;
}

int ole_copy_object(const char *old_path, const char *new_path) {
    uint16_t record = ole_load_object(old_path);
    if (!record)
        return 0;
    // Saving writes to the record's name, so the new name has to be set before it. The record is
    // released whether or not the save worked.
    ole_set_name(record, new_path);
    int done = ole_save_object(record);
    ole_release_object(record);
    return done;
}

void ole_hosts_init(void) {
    // Only this member is set, since app_print_init puts its rename dialog into the same
    // copy_host; ole_hosts_free likewise clears just this one.
    copy_host.ole_copy_object = ole_copy_object;
    clip_ole_host.can_paste = [](int link) { return (int)ole_can_paste_object((int16_t)link); };
    clip_ole_host.create_from_clip = [](int link, const char *path) {
        return ole_create_from_clip(link ? OLEK_LINKED : OLEK_EMBEDDED, path);
    };
    clip_ole_host.release = ole_release_object;
    clip_ole_host.save = [](uint16_t record) { return (int)ole_save_object(record); };
}

void ole_hosts_free(void) {
    copy_host.ole_copy_object = nullptr;
    clip_ole_host = CLIPOLEHOST{};
}

} // extern "C"
