// The program as a client of the object-linking library (OLECLI.DLL, loaded
// from the program directory): the client document, the object records and
// their client blocks, the call-backs of the library, the waits for its
// releases, objects from the clipboard, drawing and opening in the server.
#include "lmwin/ole.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "app_internal.h"
#include "docfiles/chpdoc.h"
#include "docfiles/chpparts.h"
#include "docfiles/dfhost.h"
#include "docfiles/safesave.h"
#include "dos/dos.h"
#include "lmwin/app.h"
#include "model/chpfile.h"
#include "model/frame.h"
#include "model/model.h"
#include "ole_internal.h"
#include "olecli/olecli.h"
#include "olecli/shellreg.h"
#include "win/windows.h"

// Keeps up to 256 object records, numbered from 1, each paired with a client block whose address
// goes to the object library. The chapter's file entries hold a record's number, and the release,
// change and save walks follow chp_file_list to find them. Library calls that finish later answer
// OLE_WAIT_FOR_RELEASE; ole_wait then runs the message loop until ole_callback has counted
// g_ole.waiting down to zero, and ole_report shows the error the call-back stored. ole_init must
// come first: it fills g_ole and sets ready, without which the functions that call the library
// return early.
OLESTATE g_ole;
// In milliseconds of the platform clock. The message loop here and the delete loop of the
// properties dialog both give up after this time.
uint32_t ole_wait_limit_ms = 30000;
// The last answer of ole_can_paste_object(0), refreshed by ole_init_menu and sent to the main
// window from there.
int16_t ole_paste_object = 0;

namespace {

// Record numbers run from 1 to 256 and the array index is the number less one, so 0 is free to
// mean "no object".
constexpr uint16_t kMaxRecords = 256;
constexpr UINT kMsgPasteObject = 1027;
constexpr uint32_t kWaitStepMs = 10;

// Allocated apart from its record so that its address stays put while the library holds it. The
// call-back casts the OLECLIENT pointer straight back to this type, which works just as long as
// base stays the first member.
struct CLIENTBLK {
    OLECLIENT base;  // first: the library hands this address back
    uint16_t record; // the record it belongs to
};

// Slot i belongs to record i + 1. Both arrays are filled and cleared together, and a null handle
// here marks the slot as free.
HGLOBAL g_records[kMaxRecords];
CLIENTBLK *g_clients[kMaxRecords];

struct STATUSTEXT {
    int16_t status;
    uint16_t id;
    const char *text;
};
// The string numbers do not run in step with the statuses (2 has 16386 but 3 has 16408), so they
// cannot be computed. Statuses with no row, such as 9, 10 and 11, get the general text from
// status_text.
const STATUSTEXT kStatusTexts[] = {
    {0, 16384, "Operation successfully completed."},
    {1, 16385, "Object has not been released yet."},
    {2, 16386, "The object is already in use."},
    {3, 16408, "This operation works only under protected mode."},
    {4, 16387, "Insufficient memory to complete operation."},
    {5, 16389, "Error reading/writing the object to/from the disk."},
    {6, 16390, "Object cannot be edited, it is of type static."},
    {7, 16391, "Fatal OLE Error."},
    {8, 16394, "Object draw operation was aborted."},
    {12, 16396, "The requested format was not available."},
    {13, 16397, "The object is invalid."},
    {14, 16398, "Object cannot be updated or rendered."},
    {15, 16399, "The server application is not following OLE protocol."},
    {16, 16400, "An invalid address parameter was used."},
    {17, 16401, "The objects are equal."},
    {18, 16402, "An invalid handle was encountered."},
    {19, 16403, "Non Fatal OLE Error."},
    {20, 16405, "The object class is invalid."},
    {21, 16406, "A command syntax error occurred."},
    {22, 16411, "This data format is not supported."},
    {23, 16415, "The color palette is invalid."},
    {24, 16413, "The object is not of type link."},
    {25, 16414, "The document's object list is not empty."},
    {27, 16416, "Disk driver error."},
    {28, 16417, "Network Error."},
    {29, 16418, "Object name error."},
    {34, 16407, "The object could not be opened for editing."},
    {35, 16392, "Unable to launch server application."},
    {36, 16393, "Unable to communicate with server application."},
    {42, 16410, "Server cannot establish a link to client."},
    {47, 16412, "The server has been blocked."},
};

const char *status_text(int16_t status) {
    for (const STATUSTEXT &t : kStatusTexts)
        if (t.status == status)
            return app_string(t.id, t.text);
    return app_string(16419, "Unidentified OLE error.");
}

void info_box(const char *text) {
    app_message_box(text, g_ole.alert_title, MB_OK | MB_ICONINFORMATION);
}

// Each row pairs an export's name with the place of the same-named pointer in OLEAPI. The macro
// makes both from one word, so a member must be spelled exactly like the export; a new entry needs
// the member, a row here and a higher count in the assertion below.
const struct {
    const char *name;
    size_t offset;
} kEntries[] = {
#define OLE_ENTRY(f)                                                                                         \
    { #f, offsetof(OLEAPI, f) }
    OLE_ENTRY(OleDelete),
    OLE_ENTRY(OleSaveToStream),
    OLE_ENTRY(OleLoadFromStream),
    OLE_ENTRY(OleClone),
    OLE_ENTRY(OleQueryLinkFromClip),
    OLE_ENTRY(OleQueryCreateFromClip),
    OLE_ENTRY(OleCreateLinkFromClip),
    OLE_ENTRY(OleCreateFromClip),
    OLE_ENTRY(OleQueryType),
    OLE_ENTRY(OleSetHostNames),
    OLE_ENTRY(OleQueryBounds),
    OLE_ENTRY(OleDraw),
    OLE_ENTRY(OleQueryOpen),
    OLE_ENTRY(OleActivate),
    OLE_ENTRY(OleUpdate),
    OLE_ENTRY(OleReconnect),
    OLE_ENTRY(OleGetLinkUpdateOptions),
    OLE_ENTRY(OleSetLinkUpdateOptions),
    OLE_ENTRY(OleClose),
    OLE_ENTRY(OleGetData),
    OLE_ENTRY(OleSetData),
    OLE_ENTRY(OleQueryOutOfDate),
    OLE_ENTRY(OleObjectConvert),
    OLE_ENTRY(OleQueryReleaseStatus),
    OLE_ENTRY(OleQueryReleaseError),
    OLE_ENTRY(OleQueryReleaseMethod),
    OLE_ENTRY(OleRegisterClientDoc),
    OLE_ENTRY(OleRevokeClientDoc),
    OLE_ENTRY(OleRenameClientDoc),
    OLE_ENTRY(OleRevertClientDoc),
    OLE_ENTRY(OleSavedClientDoc),
#undef OLE_ENTRY
};
static_assert(sizeof kEntries / sizeof kEntries[0] == 31, "the library has 31 entries");

// Resolves the entries into a local table first and copies it to g_ole once each one was found. A
// library that lacks an entry is freed again and leaves g_ole.api and g_ole.module as they were.
bool load_library(void) {
    char path[DOS_MAXPATH];
    app_join(path, sizeof path, app_prog_dir, "OLECLI.DLL");
    uint8_t attributes = 0;
    if (dos_get_attributes(path, &attributes) != 0) {
        app_log("object library not installed");
        return false;
    }
    HINSTANCE module = LoadLibrary(path);
    // LoadLibrary reports failure as a small number rather than just null: values up to
    // HINSTANCE_ERROR are error codes, not modules.
    if (reinterpret_cast<uintptr_t>(module) <= reinterpret_cast<uintptr_t>(HINSTANCE_ERROR))
        return false;
    OLEAPI api{};
    for (const auto &e : kEntries) {
        FARPROC p = GetProcAddress(module, e.name);
        if (!p) {
            app_log("object library: %s missing", e.name);
            FreeLibrary(module);
            return false;
        }
        // The members have different function types, so the address is copied as bytes to the
        // member's offset instead of being assigned. This needs each listed member to be a plain
        // function pointer of the size of FARPROC.
        std::memcpy(reinterpret_cast<uint8_t *>(&api) + e.offset, &p, sizeof p);
    }
    g_ole.api = api;
    g_ole.module = module;
    return true;
}

// The library calls this while messages are dispatched or during one of its own calls. Change
// notices mark the record and the chapter and ask for a repaint; a release notice ends one wait
// and keeps its result for ole_report.
int ole_callback(OLECLIENT *client, int notification, LHOBJECT object) {
    auto *blk = reinterpret_cast<CLIENTBLK *>(client);
    // The block holds a number, not a record address, so a notice for a record that is already
    // freed finds null here and the record is left alone.
    OLEREC *r = blk ? ole_record(blk->record) : nullptr;
    switch (notification) {
    case OLE_CHANGED:
    case OLE_SAVED:
    case OLE_CLOSED:
        if (r)
            r->changed = 1;
        ole_mark_changed();
        if (app_main_hwnd)
            InvalidateRect(app_main_hwnd, nullptr, FALSE);
        return 0;
    case OLE_QUERY_PAINT:
    case OLE_QUERY_RETRY:
        // A nonzero answer lets the library go on drawing, or go on trying a server that is busy.
        return 1;
    case OLE_RELEASE:
        // A release can arrive when nobody counts on one, for instance after ole_wait gave up and
        // reset the count. The test keeps the count from going below zero, which would make the
        // next wait end too early.
        if (g_ole.waiting > 0)
            g_ole.waiting--;
        // The library answers these two queries for the release at hand, so they are asked inside
        // the call-back and kept. Pending is set just for a real error, so a good release leaves
        // ole_report nothing to show.
        g_ole.release_error = g_ole.api.OleQueryReleaseError(object);
        g_ole.release_pending = g_ole.release_error != OLE_OK;
        g_ole.release_method = (int16_t)g_ole.api.OleQueryReleaseMethod(object);
        return 0;
    default:
        return 0;
    }
}

const OLECLIENTVTBL kClientTable = {ole_callback};

// Gives the library count bytes from the memory block if one is set, otherwise from the file. The
// answer is count or 0, never a part. The work goes in pieces of at most 61440 bytes: a count of
// 150000 is read as 61440, 61440 and 27120.
uint32_t READSTREAM(OLESTREAM *stream, void *buffer, uint32_t count) {
    auto *s = reinterpret_cast<OLESTREAMBLK *>(stream);
    auto *p = static_cast<uint8_t *>(buffer);
    for (uint32_t done = 0; done < count;) {
        uint32_t piece = std::min<uint32_t>(count - done, 61440);
        if (!s->mem) {
            uint32_t got = 0;
            if (dos_read(s->file, p + done, piece, &got) != 0 || got != piece)
                return 0;
        } else {
            // Compares with the bytes that are left, so mem_pos must not be beyond mem_size. A
            // block that is too short fails before this piece is copied.
            if (s->mem_size - s->mem_pos < piece)
                return 0;
            std::memcpy(p + done, s->mem + s->mem_pos, piece);
            s->mem_pos += piece;
        }
        done += piece;
    }
    return count;
}

// The counterpart of READSTREAM with the same piece size, but it always goes to s->file; the
// memory block serves reading alone. When a piece fails, the pieces before it have already been
// handed to df_write.
uint32_t WRITESTREAM(OLESTREAM *stream, const void *buffer, uint32_t count) {
    auto *s = reinterpret_cast<OLESTREAMBLK *>(stream);
    const auto *p = static_cast<const uint8_t *>(buffer);
    for (uint32_t done = 0; done < count;) {
        uint32_t piece = std::min<uint32_t>(count - done, 61440);
        if (!df_write(s->file, p + done, piece))
            return 0;
        done += piece;
    }
    return count;
}

const OLESTREAMVTBL kStreamTable = {READSTREAM, WRITESTREAM};

// One step of waiting: the server has the time; on the driven clock the
// platform clock moves on by the time waited.
void wait_step(void) {
    if (win_clock_is_real()) {
        win_clock_sleep(kWaitStepMs);
    } else {
        // 10 ms make 10,000,000 ns, well under the full second that the nanosecond field may not
        // reach. The real sleep gives another process time to run; the driven clock does not move
        // by itself, so it is advanced afterwards.
        struct timespec ts = {0, (long)kWaitStepMs * 1000000L};
        nanosleep(&ts, nullptr);
        win_clock_advance(kWaitStepMs);
    }
}

// Runs the message loop until pred answers false, at most the wait limit of
// the platform clock; false when the time ran out.
template <class F> bool pump_while(F pred, LHOBJECT object) {
    // The elapsed time is an unsigned difference, so it stays right when the clock wraps: a start
    // of 0xFFFFFFF0 and a present time of 0x10 give 32 ms.
    uint32_t start = win_clock_ms();
    while (pred()) {
        MSG m;
        if (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                // The quit message was taken from the queue here but is meant for the main loop,
                // so it is posted again. The caller gets the same false as for a time-out.
                PostQuitMessage((int)m.wParam);
                return false;
            }
            TranslateMessage(&m);
            DispatchMessage(&m);
            // Waiting messages are handled one after the other, with pred tested between them; the
            // time limit is looked at when the queue is empty.
            continue;
        }
        if (object)
            g_ole.api.OleQueryReleaseStatus(object);
        // The status query above may have ended the wait, so pred is tested again before a step of
        // sleep is spent.
        if (!pred())
            break;
        if (win_clock_ms() - start >= ole_wait_limit_ms)
            return false;
        wait_step();
    }
    return true;
}

} // namespace

extern "C" {

// Turns a record number into its address, or null for 0, a number above 256 or a free slot. Code
// that has run the message loop asks again instead of keeping the old pointer, because a
// dispatched message may have freed the record.
OLEREC *ole_record(uint16_t record) {
    if (record == 0 || record > kMaxRecords || !g_records[record - 1])
        return nullptr;
    return static_cast<OLEREC *>(GlobalLock(g_records[record - 1]));
}

// Takes the lowest free slot and answers its number, or 0 when memory or slots run out. With slots
// 0 and 1 in use, i stops at 2 and the new record is 3. Numbers of freed records are given out
// again, so a holder must clear its copy.
uint16_t ole_new_record(void) {
    for (uint16_t i = 0; i < kMaxRecords; i++) {
        if (g_records[i])
            continue;
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(OLEREC));
        auto *blk = new (std::nothrow) CLIENTBLK{};
        // The slots are written after both allocations and the lock succeeded, so a failure leaves
        // no half-filled pair. Deleting a null block does nothing.
        if (!h || !blk || !GlobalLock(h)) {
            if (h)
                GlobalFree(h);
            delete blk;
            return 0;
        }
        g_records[i] = h;
        g_clients[i] = blk;
        // Must be set before the block's address reaches the library, which finds the call-back
        // through this table.
        blk->base.lpvtbl = &kClientTable;
        blk->record = (uint16_t)(i + 1);
        OLEREC *r = ole_record((uint16_t)(i + 1));
        r->client = (uint16_t)(i + 1);
        return (uint16_t)(i + 1);
    }
    return 0;
}

// Frees the record and its client block but not the library's object, which would still point at
// the block. ole_release_object therefore closes and deletes the object first. A number with an
// empty slot is ignored.
void ole_free_record(uint16_t record) {
    if (record == 0 || record > kMaxRecords || !g_records[record - 1])
        return;
    GlobalUnlock(g_records[record - 1]);
    GlobalFree(g_records[record - 1]);
    g_records[record - 1] = nullptr;
    delete g_clients[record - 1];
    g_clients[record - 1] = nullptr;
}

OLECLIENT *ole_client_of(uint16_t record) {
    return record && record <= kMaxRecords && g_clients[record - 1] ? &g_clients[record - 1]->base : nullptr;
}

// Keeps what follows the last separator, without its last extension: "C:\BOOK\CH.1.CHP" gives
// "CH.1". The dot is looked for in the name part alone, so one in a directory does no harm. A
// longer name is cut to size - 1 characters, so size must be at least 1.
void ole_base_name(const char *path, char *out, size_t size) {
    const char *name = path;
    for (const char *p = path; *p; p++)
        if (*p == '\\' || *p == ':' || *p == '/')
            name = p + 1;
    size_t n = strlen(name);
    const char *dot = std::strrchr(name, '.');
    if (dot)
        n = (size_t)(dot - name);
    if (n >= size)
        n = size - 1;
    std::memcpy(out, name, n);
    out[n] = 0;
}

// Answers 1 when ready, -1 when the library could not be loaded and 0 when memory ran out for the
// stream. A document that fails to register is reported but does not change the answer.
int16_t ole_init(HINSTANCE instance) {
    (void)instance;
    g_ole = OLESTATE{};
    if (!load_library())
        return -1;
    RegOpenKey(HKEY_CLASSES_ROOT, nullptr, &g_ole.key);
    app_copy(g_ole.client_name, sizeof g_ole.client_name, app_string(4103, "LM_Win"));
    app_copy(g_ole.alert_title, sizeof g_ole.alert_title, app_string(30507, "LM Alert"));
    g_ole.fmt_objectlink = (uint16_t)RegisterClipboardFormat("ObjectLink");
    g_ole.fmt_ownerlink = (uint16_t)RegisterClipboardFormat("OwnerLink");
    g_ole.fmt_native = (uint16_t)RegisterClipboardFormat("Native");
    g_ole.stream = new (std::nothrow) OLESTREAMBLK{};
    if (!g_ole.stream) {
        FreeLibrary(g_ole.module);
        g_ole.module = nullptr;
        return 0;
    }
    g_ole.stream->base.lpstbl = &kStreamTable;
    g_ole.ready = 1;
    // The document-file code reaches this module through these pointers, which ole_shutdown sets
    // back to null. The lambdas capture nothing, so they convert to plain function pointers, and
    // they adapt the argument and return types.
    chp_parts.ole_revoke_doc = [] { ole_revoke_doc(); };
    chp_parts.ole_register_doc = [](const char *) { ole_register_doc(); };
    chp_parts.ole_any_changed = [] { return (int)ole_any_changed(); };
    chp_parts.ole_save_changed = [] { return (int)ole_save_changed(); };
    chp_parts.ole_load_object = ole_load_object;
    chp_parts.ole_extent_to_device = ole_extent_to_device;
    chp_parts.ole_release_for_entry = ole_release_for_entry;
    ole_hosts_init();
    // Comes after ready is set, since ole_register_doc does nothing before that.
    ole_register_doc();
    return 1;
}

// The order matters: the objects go while their document is still registered, because the library
// refuses to part with a document whose object list is not empty. The library itself is freed
// after the last call into it.
void ole_shutdown(void) {
    if (!g_ole.ready)
        return;
    ole_release_all();
    ole_revoke_doc();
    delete g_ole.stream;
    g_ole.stream = nullptr;
    if (g_ole.key)
        RegCloseKey(g_ole.key);
    chp_parts.ole_revoke_doc = nullptr;
    chp_parts.ole_register_doc = nullptr;
    chp_parts.ole_any_changed = nullptr;
    chp_parts.ole_save_changed = nullptr;
    chp_parts.ole_load_object = nullptr;
    chp_parts.ole_extent_to_device = nullptr;
    chp_parts.ole_release_for_entry = nullptr;
    ole_hosts_free();
    if (g_ole.module)
        FreeLibrary(g_ole.module);
    // Clears ready and the entry pointers, so that later calls return early instead of jumping
    // into the freed library.
    g_ole = OLESTATE{};
}

// Keeps at most one client document: an earlier one is revoked before the new one is registered.
// It starts under the untitled name; ole_rename_doc gives it another.
int16_t ole_register_doc(void) {
    if (!g_ole.ready)
        return 0;
    if (g_ole.doc)
        ole_revoke_doc();
    char name[DOS_MAXPATH];
    char dir[DOS_MAXPATH];
    app_copy(dir, sizeof dir, app_paths[PATH_PAT_CHP]);
    if (char *slash = std::strrchr(dir, '\\'))
        slash[1] = 0;
    else
        dir[0] = 0;
    std::snprintf(name, sizeof name, "%s%s", dir, app_string(3074, "untitled.chp"));
    LHCLIENTDOC doc = 0;
    OLESTATUS s = g_ole.api.OleRegisterClientDoc("LMWinClass", name, 0, &doc);
    if (s != OLE_OK) {
        ole_report(s);
        return 0;
    }
    g_ole.doc = doc;
    return 1;
}

int16_t ole_revoke_doc(void) {
    if (!g_ole.ready || !g_ole.doc)
        return 0;
    OLESTATUS s = g_ole.api.OleRevokeClientDoc(g_ole.doc);
    // Cleared whatever the library answers, so a failed revoke is shown once and the handle is not
    // used again.
    g_ole.doc = 0;
    if (s != OLE_OK) {
        ole_report(s);
        return 0;
    }
    return 1;
}

int16_t ole_rename_doc(const char *path) {
    if (!g_ole.ready || !g_ole.doc || !path)
        return 0;
    OLESTATUS s = g_ole.api.OleRenameClientDoc(g_ole.doc, path);
    // The comma expression shows the error and then yields 0, whatever ole_report answers. The
    // saved and revert calls below do the same.
    return s == OLE_OK ? 1 : (ole_report(s), 0);
}

int16_t ole_saved_doc(void) {
    if (!g_ole.ready || !g_ole.doc)
        return 0;
    OLESTATUS s = g_ole.api.OleSavedClientDoc(g_ole.doc);
    return s == OLE_OK ? 1 : (ole_report(s), 0);
}

// Tells the library that the document went back to its last saved state, as ole_saved_doc tells it
// of a save.
int16_t ole_revert_doc(void) {
    if (!g_ole.ready || !g_ole.doc)
        return 0;
    OLESTATUS s = g_ole.api.OleRevertClientDoc(g_ole.doc);
    return s == OLE_OK ? 1 : (ole_report(s), 0);
}

// Answers 1 when an error was shown and 0 otherwise. OLE_WAIT_FOR_RELEASE is no error by itself:
// the status stored by the call-back takes its place, and clearing the pending flag makes it
// appear once. With a stored 14 the user reads that the object cannot be updated or rendered.
int16_t ole_report(int16_t status) {
    if (status == OLE_OK)
        return 0;
    if (status == OLE_WAIT_FOR_RELEASE) {
        if (!g_ole.release_pending)
            return 0;
        g_ole.release_pending = 0;
        status = g_ole.release_error;
        if (status == OLE_OK)
            return 0;
    }
    info_box(status_text(status));
    return 1;
}

// A dead or hung server never sends its release: the wait gives up after
// the limit and says that the server did not answer.
int16_t ole_wait(int16_t status) {
    // Answers 0 for success and 1 after a failure that has already been shown, so callers need no
    // message of their own. The wait lasts until the count is zero, so it also covers deletes that
    // ole_delete_when_free left open.
    if (status == OLE_WAIT_FOR_RELEASE) {
        g_ole.waiting++;
        if (!pump_while([] { return g_ole.waiting > 0; }, 0)) {
            // The missing release may never come, and a count left above zero would make the next
            // wait run into the limit too.
            g_ole.waiting = 0;
            g_ole.release_pending = 0;
            app_log("object library: no release");
            info_box(status_text(OLE_ERROR_COMM));
            return 1;
        }
    }
    return ole_report(status);
}

// Answers 1 after telling the user that the object is busy. A missing record or library answers 0,
// as there is nothing to hold the caller up.
int16_t ole_busy_check(uint16_t record) {
    OLEREC *r = ole_record(record);
    if (!r || !g_ole.ready)
        return 0;
    if (g_ole.api.OleQueryReleaseStatus(r->object) != OLE_BUSY)
        return 0;
    info_box(app_string(3073, "Operation Failed - Object is Busy"));
    return 1;
}

// Waits until the library has finished with the object, then deletes it. After a time-out it tells
// the user and still tries the delete. A delete that finishes later is just counted, and the next
// ole_wait takes it in.
void ole_delete_when_free(uint16_t record) {
    OLEREC *r = ole_record(record);
    if (!r || !g_ole.ready || !r->object)
        return;
    LHOBJECT object = r->object;
    if (!pump_while([object] { return g_ole.api.OleQueryReleaseStatus(object) == OLE_BUSY; }, object)) {
        app_log("object library: still busy");
        info_box(status_text(OLE_ERROR_COMM));
    }
    OLESTATUS s = g_ole.api.OleDelete(object);
    if (s == OLE_WAIT_FOR_RELEASE)
        g_ole.waiting++;
    // Messages were dispatched during the wait, so the record is looked up again. The zero keeps
    // later calls away from the deleted object.
    if ((r = ole_record(record)))
        r->object = 0;
}

// With link set, asks for a link alone; otherwise an embedded object will do, or failing that a
// static picture. The queries need the clipboard open, and it is closed again before the answer is
// used.
int16_t ole_can_paste_object(int16_t link) {
    if (!g_ole.ready)
        return 0;
    if (!OpenClipboard(app_main_hwnd))
        return 0;
    OLESTATUS s = link ? g_ole.api.OleQueryLinkFromClip("StdFileEditing", OLERENDER_DRAW, 0)
                       : g_ole.api.OleQueryCreateFromClip("StdFileEditing", OLERENDER_DRAW, 0);
    if (s != OLE_OK && !link)
        s = g_ole.api.OleQueryCreateFromClip("Static", OLERENDER_DRAW, 0);
    CloseClipboard();
    return s == OLE_OK ? 1 : 0;
}

// Makes a record first, because the library wants its client block, then the object. A failure
// frees the record and answers 0; on success the caller owns the record until it is attached to a
// file entry.
uint16_t ole_create_from_clip(int16_t kind, const char *path) {
    if (!g_ole.ready || !path)
        return 0;
    char name[DOS_MAXPATH];
    ole_base_name(path, name, sizeof name);
    uint16_t record = ole_new_record();
    if (!record)
        return 0;
    OLEREC *r = ole_record(record);
    bool opened = OpenClipboard(app_main_hwnd) != 0;
    LHOBJECT object = 0;
    OLESTATUS s = OLE_ERROR_GENERIC;
    if (opened) {
        auto create = kind == OLEK_LINKED ? g_ole.api.OleCreateLinkFromClip : g_ole.api.OleCreateFromClip;
        s = create("StdFileEditing", ole_client_of(record), g_ole.doc, name, &object, OLERENDER_DRAW, 0);
        if (s != OLE_OK && s != OLE_WAIT_FOR_RELEASE)
            s = create("Static", ole_client_of(record), g_ole.doc, name, &object, OLERENDER_DRAW, 0);
        // ole_wait has already shown its error, so OLE_ERROR_COMM here also serves as the mark
        // that stops a second message below. A wait that went well becomes OLE_OK.
        if (s == OLE_WAIT_FOR_RELEASE && ole_wait(s))
            s = OLE_ERROR_COMM;
        else if (s == OLE_WAIT_FOR_RELEASE)
            s = OLE_OK;
        CloseClipboard();
    }
    r = ole_record(record);
    if (s != OLE_OK || !object || !r) {
        if (opened && s != OLE_ERROR_COMM)
            ole_report(s);
        ole_free_record(record);
        return 0;
    }
    r->object = object;
    int32_t type = OT_STATIC;
    g_ole.api.OleQueryType(object, &type);
    // The kind follows what the library really made, not what was asked for: the fallback to
    // "Static" yields a picture even if an object was wanted.
    r->kind = type == OT_LINK ? OLEK_LINKED : type == OT_EMBEDDED ? OLEK_EMBEDDED : OLEK_STATIC;
    r->update = OLEU_AUTOMATIC;
    if (r->kind == OLEK_EMBEDDED)
        g_ole.api.OleSetHostNames(object, g_ole.client_name, name);
    // The full path is kept; ole_base_name shortens it wherever the library needs a document name.
    app_copy(r->name, sizeof r->name, path);
    app_log("object %s: kind %d", r->name, r->kind);
    return record;
}

// Draws into a rectangle given in device units. The context is saved and restored around the work,
// so the caller's mapping mode, text alignment and raster operation survive.
void ole_draw(HDC dc, uint16_t record, const int16_t *rect) {
    OLEREC *r = ole_record(record);
    if (!dc || !r || !r->object || !g_ole.ready)
        return;
    int level = SaveDC(dc);
    SetMapMode(dc, MM_HIMETRIC);
    POINT p[2] = {{rect[0], rect[1]}, {rect[2], rect[3]}};
    // The library expects hundredths of a millimetre, so this must follow SetMapMode. In that mode
    // y grows upwards: with the origin in the corner and 96 pixels to the inch, (96, 96) becomes
    // about (2540, -2540).
    DPtoLP(dc, p, 2);
    SetTextAlign(dc, 0);
    SetROP2(dc, R2_COPYPEN);
    RECT bounds = {p[0].x, p[0].y, p[1].x, p[1].y};
    OLESTATUS s = g_ole.api.OleDraw(r->object, dc, &bounds, &bounds, dc);
    RestoreDC(dc, level);
    if (s != OLE_OK)
        app_log("object %s: not drawn (%d)", r->name, s);
}

void ole_draw_object(HDC dc, NEARPTR entry, const int16_t *rect) {
    const CHPFILE *e = chp_file_host(entry);
    const CHPFILEDESC *d = chp_file_desc(entry);
    if (e && d && e->kind == CHPK_OLE && d->ole)
        ole_draw(dc, d->ole, rect);
}

// Sets both results to 1 before anything can fail, so a caller gets a size above zero even without
// an object or library.
void ole_extent_to_device(uint16_t record, uint16_t *width, uint16_t *height) {
    *width = 1;
    *height = 1;
    OLEREC *r = ole_record(record);
    if (!r || !r->object || !g_ole.ready)
        return;
    RECT b{};
    if (g_ole.api.OleQueryBounds(r->object, &b) != OLE_OK)
        return;
    HDC dc = GetDC(app_main_hwnd);
    if (!dc)
        return;
    SetMapMode(dc, MM_HIMETRIC);
    POINT p[2] = {{b.left, b.top}, {b.right, -b.bottom}};
    LPtoDP(dc, p, 2);
    ReleaseDC(app_main_hwnd, dc);
    // The absolute differences make the direction of the y axis irrelevant. The clamp below turns
    // a size of 0 into 1 and 40000 into 32767, which also fits a signed 16-bit number.
    int w = std::abs(p[1].x - p[0].x), h = std::abs(p[1].y - p[0].y);
    *width = (uint16_t)std::clamp(w, 1, 32767);
    *height = (uint16_t)std::clamp(h, 1, 32767);
}

// From here on the file entry holds the record, and ole_release_for_entry frees it. The extent is
// measured at once and stored in device units.
void ole_attach_object(uint16_t record, NEARPTR entry) {
    CHPFILEDESC *d = chp_file_desc(entry);
    if (!d)
        return;
    d->ole = record;
    ole_extent_to_device(record, &d->extent[0], &d->extent[1]);
}

void ole_activate(uint16_t record, int16_t button, NEARPTR frame) {
    (void)frame;
    OLEREC *r = ole_record(record);
    if (!r || !r->object || !g_ole.ready)
        return;
    HCURSOR before = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    // The button numbers are those of the properties dialog: Play (316) runs verb 0, while Edit
    // (310), which ole_open_object also passes, runs verb 1.
    UINT verb = button == 316 ? 0 : 1;
    OLESTATUS s = g_ole.api.OleActivate(r->object, verb, TRUE, TRUE, app_main_hwnd, nullptr);
    ole_wait(s);
    SetCursor(before);
    // The wait dispatched messages, so the record may be gone. An embedded object is given its
    // host names again after the server was started.
    r = ole_record(record);
    if (r && r->kind == OLEK_EMBEDDED) {
        char name[DOS_MAXPATH];
        ole_base_name(r->name, name, sizeof name);
        g_ole.api.OleSetHostNames(r->object, g_ole.client_name, name);
    }
}

// The record of the selected frame's object, or 0.
uint16_t ole_selected_record(NEARPTR *frame_out, NEARPTR *entry_out) {
    NEARPTR frame = frame_current();
    const FRAMEREC *f = frame_host(frame);
    if (!f)
        return 0;
    const CHPFILE *e = chp_file_host(f->file_entry);
    const CHPFILEDESC *d = chp_file_desc(f->file_entry);
    // ole_record also turns down 0 and freed numbers, so a nonzero answer of this function stands
    // for a record that exists.
    if (!e || !d || e->kind != CHPK_OLE || !ole_record(d->ole))
        return 0;
    if (frame_out)
        *frame_out = frame;
    if (entry_out)
        *entry_out = f->file_entry;
    return d->ole;
}

void ole_open_object(void) {
    NEARPTR frame = 0;
    uint16_t record = ole_selected_record(&frame, nullptr);
    if (!record)
        return;
    app_log("open object %s", ole_record(record)->name);
    ole_activate(record, 310, frame);
}

void ole_init_menu(void) {
    // Without the library nothing can be embedded or linked, but Paste
    // Special still offers the clipboard's other formats.
    int16_t link = ole_can_paste_object(1);
    ole_paste_object = ole_can_paste_object(0);
    cmd_enable(48, link);
    // Paste Special is offered for any listed clipboard format, while command 48 depends on a link
    // alone.
    cmd_enable(49, (int16_t)(link || ole_paste_object || ole_paste_special_available()));
    uint16_t record = ole_selected_record(nullptr, nullptr);
    // A static picture has no server to open it, and a missing record counts as static too.
    cmd_enable(60, (int16_t)(record && !ole_is_static(record)));
    if (app_main_hwnd)
        SendMessage(app_main_hwnd, kMsgPasteObject, (WPARAM)ole_paste_object, 0);
}

// Close, wait, delete, free the record: the library may call back through the client block until
// the object is gone. Without the library the record alone is freed.
void ole_release_object(uint16_t record) {
    OLEREC *r = ole_record(record);
    if (!r)
        return;
    if (r->object && g_ole.ready) {
        OLESTATUS s = g_ole.api.OleClose(r->object);
        if (s == OLE_WAIT_FOR_RELEASE)
            ole_wait(s);
        ole_delete_when_free(record);
    }
    ole_free_record(record);
}

void ole_release_for_entry(NEARPTR entry) {
    CHPFILEDESC *d = chp_file_desc(entry);
    const CHPFILE *e = chp_file_host(entry);
    if (!d || !e || e->kind != CHPK_OLE || !d->ole)
        return;
    ole_release_object(d->ole);
    // The number can be given to another object at once, so the entry must not keep it.
    d->ole = 0;
}

void ole_release_all(void) {
    NEARPTR e = chp_file_list;
    // The list is linked by near pointers; the guard ends the walk after CHP_MAX_FILES * 4 steps
    // should it ever run in a circle. The change and save walks below use the same limit.
    for (unsigned guard = 0; e && guard < CHP_MAX_FILES * 4; guard++) {
        const CHPFILE *f = chp_file_host(e);
        if (!f)
            break;
        ole_release_for_entry(e);
        e = f->next;
    }
}

// Two sources count as a change: the flag set by the call-back, and a linked document that the
// library finds newer than the object.
int16_t ole_is_changed(uint16_t record) {
    OLEREC *r = ole_record(record);
    if (!r)
        return 0;
    if (r->changed)
        return 1;
    return r->object && g_ole.ready && g_ole.api.OleQueryOutOfDate(r->object) == OLE_ERROR_OUTOFDATE ? 1 : 0;
}

int16_t ole_any_changed(void) {
    NEARPTR e = chp_file_list;
    for (unsigned guard = 0; e && guard < CHP_MAX_FILES * 4; guard++) {
        const CHPFILE *f = chp_file_host(e);
        if (!f)
            break;
        const CHPFILEDESC *d = chp_file_desc(e);
        if (f->kind == CHPK_OLE && d && ole_is_changed(d->ole))
            return 1;
        e = f->next;
    }
    return 0;
}

// Goes on after a failure, so that one bad object does not keep the others from being saved; the
// answer is 0 if one or more failed.
int16_t ole_save_changed(void) {
    int16_t ok = 1;
    NEARPTR e = chp_file_list;
    for (unsigned guard = 0; e && guard < CHP_MAX_FILES * 4; guard++) {
        const CHPFILE *f = chp_file_host(e);
        if (!f)
            break;
        const CHPFILEDESC *d = chp_file_desc(e);
        if (f->kind == CHPK_OLE && d && ole_is_changed(d->ole) && !ole_save_object(d->ole))
            ok = 0;
        e = f->next;
    }
    return ok;
}

void ole_update_if_changed(uint16_t record) {
    OLEREC *r = ole_record(record);
    if (!r || !r->object || !g_ole.ready)
        return;
    if (g_ole.api.OleQueryOutOfDate(r->object) != OLE_ERROR_OUTOFDATE)
        return;
    std::string text = app_string(4288, "The object %s has been changed.\nDo you wish to update it ?");
    // The name is put in by replacement, not by a format call, so a percent sign in it stays plain
    // text and a message without %s is shown unchanged.
    if (size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, r->name);
    if (app_message_box(text.c_str(), g_ole.alert_title, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The message box ran a message loop, so the record is looked up again before the update.
    if ((r = ole_record(record)))
        ole_wait(g_ole.api.OleUpdate(r->object));
}

int16_t ole_is_static(uint16_t record) {
    OLEREC *r = ole_record(record);
    return !r || r->kind == OLEK_STATIC ? 1 : 0;
}

void ole_set_name(uint16_t record, const char *path) {
    if (OLEREC *r = ole_record(record))
        app_copy(r->name, sizeof r->name, path);
}

void ole_mark_changed(void) {
    cmd_enable(29, 1);
    df_chapter_changed = 1;
}

} // extern "C"
