// OLECLI.DLL, the object-linking client library: objects of other programs
// (their servers) kept in a document as a class, native data and a
// presentation metafile, embedded, linked to a server's document, or static
// (a picture only). The client loads the library by its full path from the
// program directory and finds its 31 entries by name; the ordinal of each
// stands beside it.
//
// Servers are programs registered in the registration database under
// "CLASS\protocol\StdFileEditing\server". They are started with an argument
// list (never through a shell):
//   SERVER -embedding -verb N -host CLIENT -name OBJECT FILE   edit or play an
//       embedded object; FILE is an exchange file holding its data
//   SERVER -link -verb N -item ITEM DOCUMENT                  open a link's source
//   SERVER -update -item ITEM -out FILE DOCUMENT              fresh data of a link
// and answer on their standard output one word a line: "changed", "saved"
// (the exchange file or the document was written), "closed". The library
// reads an exchange file after "saved" and after the server ends.
//
// Exchange file (little-endian): "OLEX", native size (32 bits) and bytes,
// metafile size (32 bits) and the bytes of a standard metafile, then the
// picture's width and height in 0.01 mm (32 bits each).
//
// Operations that need the server answer OLE_WAIT_FOR_RELEASE; the client's
// call-back then gets OLE_RELEASE when the server has done (or ended). The
// library looks at its servers on a timer of the platform clock (and on
// every OleQueryReleaseStatus), so the release arrives while the client
// runs its message loop.
#pragma once

#include <cstdint>

#include "win/types.h"

extern "C" {

typedef int16_t OLESTATUS;
enum {
    OLE_OK = 0,
    OLE_WAIT_FOR_RELEASE = 1,
    OLE_BUSY = 2,
    OLE_ERROR_MEMORY = 4,
    OLE_ERROR_STREAM = 5,
    OLE_ERROR_STATIC = 6,
    OLE_ERROR_DRAW = 8,
    OLE_ERROR_FORMAT = 12,
    OLE_ERROR_OBJECT = 13,
    OLE_ERROR_PROTOCOL = 15,
    OLE_ERROR_ADDRESS = 16,
    OLE_ERROR_HANDLE = 18,
    OLE_ERROR_GENERIC = 19,
    OLE_ERROR_CLASS = 20,
    OLE_ERROR_NOT_LINK = 24,
    OLE_ERROR_NAME = 29,
    OLE_ERROR_NOT_OPEN = 34,
    OLE_ERROR_LAUNCH = 35,
    OLE_ERROR_COMM = 36,
    OLE_ERROR_OUTOFDATE = 51
};

// Notifications of the client call-back.
enum {
    OLE_CHANGED = 0,
    OLE_SAVED = 1,
    OLE_CLOSED = 2,
    OLE_RENAMED = 3,
    OLE_QUERY_PAINT = 4,
    OLE_RELEASE = 5,
    OLE_QUERY_RETRY = 6
};

// Object types (OleQueryType) and link update options.
enum { OT_LINK = 1, OT_EMBEDDED = 2, OT_STATIC = 3 };
enum { OLEUPDATE_ALWAYS = 0, OLEUPDATE_ONSAVE = 1, OLEUPDATE_ONCALL = 2 };
// What a pending operation was (OleQueryReleaseMethod).
enum { OLE_NONE = 0, OLE_DELETE = 1, OLE_ACTIVATE = 6, OLE_UPDATE = 7, OLE_CLOSE = 8, OLE_RECONNECT = 9 };
// Rendering asked for at creation.
enum { OLERENDER_NONE = 0, OLERENDER_DRAW = 1 };

// An object of the library: a handle, never 0 for a live object.
typedef uint32_t LHOBJECT;
typedef uint32_t LHCLIENTDOC;

struct OLECLIENT;
struct OLECLIENTVTBL {
    int (*CallBack)(OLECLIENT *client, int notification, LHOBJECT object);
};
// The client's block for one object; the library keeps its address.
struct OLECLIENT {
    const OLECLIENTVTBL *lpvtbl;
};

struct OLESTREAM;
struct OLESTREAMVTBL {
    // Both answer the bytes moved: count, or 0 when they could not all be.
    uint32_t (*Get)(OLESTREAM *stream, void *buffer, uint32_t count);
    uint32_t (*Put)(OLESTREAM *stream, const void *buffer, uint32_t count);
};
struct OLESTREAM {
    const OLESTREAMVTBL *lpstbl;
};

// ---- The entries (ordinal: name) ----
// 2
OLESTATUS OleDelete(LHOBJECT object);
// 3: the object in the library's stream form.
OLESTATUS OleSaveToStream(LHOBJECT object, OLESTREAM *stream);
// 4: protocol "StdFileEditing" needs the class's server to be registered and
// present; "Static" keeps the picture alone.
OLESTATUS OleLoadFromStream(OLESTREAM *stream, const char *protocol, OLECLIENT *client, LHCLIENTDOC doc,
                            const char *name, LHOBJECT *out);
// 6
OLESTATUS OleClone(LHOBJECT object, OLECLIENT *client, LHCLIENTDOC doc, const char *name, LHOBJECT *out);
// 9, 10: OLE_OK when the open clipboard holds what the creation needs.
OLESTATUS OleQueryLinkFromClip(const char *protocol, int render, UINT format);
OLESTATUS OleQueryCreateFromClip(const char *protocol, int render, UINT format);
// 11, 12: from the open clipboard ("ObjectLink", or "OwnerLink" and
// "Native", with the metafile as the picture).
OLESTATUS OleCreateLinkFromClip(const char *protocol, OLECLIENT *client, LHCLIENTDOC doc, const char *name,
                                LHOBJECT *out, int render, UINT format);
OLESTATUS OleCreateFromClip(const char *protocol, OLECLIENT *client, LHCLIENTDOC doc, const char *name,
                            LHOBJECT *out, int render, UINT format);
// 14
OLESTATUS OleQueryType(LHOBJECT object, int32_t *type);
// 15
OLESTATUS OleSetHostNames(LHOBJECT object, const char *client, const char *object_name);
// 18: the picture's extent in 0.01 mm (left 0, top 0).
OLESTATUS OleQueryBounds(LHOBJECT object, RECT *bounds);
// 19: plays the picture into bounds (logical units of hdc).
OLESTATUS OleDraw(LHOBJECT object, HDC hdc, const RECT *bounds, const RECT *wbounds, HDC format_dc);
// 20: OLE_OK while the object's server runs, else OLE_ERROR_NOT_OPEN.
OLESTATUS OleQueryOpen(LHOBJECT object);
// 21
OLESTATUS OleActivate(LHOBJECT object, UINT verb, BOOL show, BOOL take_focus, HWND window,
                      const RECT *bounds);
// 22
OLESTATUS OleUpdate(LHOBJECT object);
// 23
OLESTATUS OleReconnect(LHOBJECT object);
// 24, 25
OLESTATUS OleGetLinkUpdateOptions(LHOBJECT object, int *option);
OLESTATUS OleSetLinkUpdateOptions(LHOBJECT object, int option);
// 27
OLESTATUS OleClose(LHOBJECT object);
// 28: "ObjectLink" / "OwnerLink" (class, document and item, each ended by
// 0, then a 0), "Native", CF_METAFILEPICT. The block stays the object's.
OLESTATUS OleGetData(LHOBJECT object, UINT format, HANDLE *data);
// 29: the block becomes the library's.
OLESTATUS OleSetData(LHOBJECT object, UINT format, HANDLE data);
// 31: OLE_ERROR_OUTOFDATE when a link's document changed since its data were
// taken.
OLESTATUS OleQueryOutOfDate(LHOBJECT object);
// 32: a new object of the protocol ("Static") with the same picture.
OLESTATUS OleObjectConvert(LHOBJECT object, const char *protocol, OLECLIENT *client, LHCLIENTDOC doc,
                           const char *name, LHOBJECT *out);
// 35: OLE_BUSY while an operation waits for its release, else OLE_OK.
OLESTATUS OleQueryReleaseStatus(LHOBJECT object);
// 36, 37: the end of the last released operation.
OLESTATUS OleQueryReleaseError(LHOBJECT object);
int OleQueryReleaseMethod(LHOBJECT object);
// 41..45
OLESTATUS OleRegisterClientDoc(const char *cls, const char *doc_name, int32_t future, LHCLIENTDOC *out);
OLESTATUS OleRevokeClientDoc(LHCLIENTDOC doc);
OLESTATUS OleRenameClientDoc(LHCLIENTDOC doc, const char *name);
OLESTATUS OleRevertClientDoc(LHCLIENTDOC doc);
OLESTATUS OleSavedClientDoc(LHCLIENTDOC doc);

} // extern "C"

// The exchange file between the library and a server.
#include <string>
#include <vector>
struct OLEXCHANGE {
    std::vector<uint8_t> native;
    std::vector<uint8_t> metafile;
    int32_t width = 0, height = 0; // 0.01 mm
};
// 1 when read whole and sound (every size checked against the file).
int olex_read(const char *path, OLEXCHANGE *out);
int olex_write(const char *path, const OLEXCHANGE &in);
// The link data block "CLASS\0DOC\0ITEM\0\0" split, 1 when all three parts
// end within size bytes.
int ole_split_link(const uint8_t *data, size_t size, std::string *cls, std::string *doc, std::string *item);
