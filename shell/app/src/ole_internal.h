// What the object-linking client's files share: the library's entries, the
// client state and the record table.
#pragma once

#include <cstdint>

#include "lmwin/ole.h"
#include "olecli/olecli.h"
#include "olecli/shellreg.h"

// The library's 31 entries, found by name when it is loaded.
struct OLEAPI {
#define OLE_FN(f) decltype(&::f) f
    OLE_FN(OleDelete);
    OLE_FN(OleSaveToStream);
    OLE_FN(OleLoadFromStream);
    OLE_FN(OleClone);
    OLE_FN(OleQueryLinkFromClip);
    OLE_FN(OleQueryCreateFromClip);
    OLE_FN(OleCreateLinkFromClip);
    OLE_FN(OleCreateFromClip);
    OLE_FN(OleQueryType);
    OLE_FN(OleSetHostNames);
    OLE_FN(OleQueryBounds);
    OLE_FN(OleDraw);
    OLE_FN(OleQueryOpen);
    OLE_FN(OleActivate);
    OLE_FN(OleUpdate);
    OLE_FN(OleReconnect);
    OLE_FN(OleGetLinkUpdateOptions);
    OLE_FN(OleSetLinkUpdateOptions);
    OLE_FN(OleClose);
    OLE_FN(OleGetData);
    OLE_FN(OleSetData);
    OLE_FN(OleQueryOutOfDate);
    OLE_FN(OleObjectConvert);
    OLE_FN(OleQueryReleaseStatus);
    OLE_FN(OleQueryReleaseError);
    OLE_FN(OleQueryReleaseMethod);
    OLE_FN(OleRegisterClientDoc);
    OLE_FN(OleRevokeClientDoc);
    OLE_FN(OleRenameClientDoc);
    OLE_FN(OleRevertClientDoc);
    OLE_FN(OleSavedClientDoc);
#undef OLE_FN
};

// The program's one stream: the file being read or written (or, for a
// check of bytes in memory, the bytes).
struct OLESTREAMBLK {
    OLESTREAM base; // first: the library hands this address back
    int file = -1;
    const uint8_t *mem = nullptr;
    uint32_t mem_size = 0, mem_pos = 0;
};

struct OLESTATE {
    int16_t ready = 0; // the library is loaded and the stream made
    HINSTANCE module = nullptr;
    OLEAPI api{};
    LHCLIENTDOC doc = 0;
    int16_t waiting = 0; // operations waiting for their release
    int16_t release_error = 0, release_pending = 0, release_method = 0;
    HKEY key = 0;
    char client_name[32] = {};
    char alert_title[32] = {};
    uint16_t fmt_objectlink = 0, fmt_ownerlink = 0, fmt_native = 0;
    OLESTREAMBLK *stream = nullptr;
};
extern OLESTATE g_ole;

extern "C" {
// A new record with its client block (0 when none can be had), and its end.
uint16_t ole_new_record(void);
void ole_free_record(uint16_t record);
OLECLIENT *ole_client_of(uint16_t record);
// The file name of a path without directory and extension.
void ole_base_name(const char *path, char *out, size_t size);
// The record of the selected frame's object (0 when it holds none).
uint16_t ole_selected_record(NEARPTR *frame, NEARPTR *entry);
// The object paste of the clipboard code and the copy of Copy All.
void ole_hosts_init(void);
void ole_hosts_free(void);
}
