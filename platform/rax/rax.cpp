// The database-access library: handles, driver loading and dispatch.
#include "rax/rax.h"

#include "drivers.h"

#include <dirent.h>
#include <dlfcn.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The values go into the top byte of a handle. None of them is zero, so the handle 0 matches no
// kind and the open calls can return it for "nothing opened".
enum ObjKind : uint8_t { OBJ_API = 1, OBJ_DB = 2, OBJ_TABLE = 3, OBJ_BUFFER = 4 };

// One slot of the handle table. A slot with live unset is free and may be given to a new object.
// The owner ties a buffer to its table, which RAX_RECGET, RAX_RECINSERT and RAX_FLDGET check and
// RAX_TBLCLOSE uses to find the buffers to close.
struct Obj {
    ObjKind kind;
    RaxDriver *driver = nullptr;
    void *handle = nullptr; // the driver's own handle
    RAXHANDLE owner = 0;    // the table of a buffer, the database of a table
    bool live = false;
};

// The objects hold plain pointers into drivers. Keeping each driver behind a unique_ptr leaves its
// address unchanged when the vector grows, and the drivers may be cleared only once no live object
// needs them.
struct RaxState {
    std::vector<std::unique_ptr<RaxDriver>> drivers;
    std::vector<Obj> objs;
    RAXHANDLE api = 0;
};

// The one session of the process. It has no lock, so calls into the library must not overlap
// between threads.
RaxState rax;

// Handles carry their kind in the top byte and a table index below.
RAXHANDLE make_handle(ObjKind kind, void *h, RaxDriver *d, RAXHANDLE owner) {
    // Takes the first free slot and grows the table only when all are live. Growing can move the
    // slots, so an Obj pointer obtained earlier must not be used after this call.
    size_t i = 0;
    while (i < rax.objs.size() && rax.objs[i].live)
        i++;
    if (i == rax.objs.size())
        rax.objs.push_back(Obj{kind});
    rax.objs[i] = Obj{kind, d, h, owner, true};
    // The index is stored plus one, so the low part is never zero. The API handle made first after
    // a start is kind 1 in slot 0, which gives 0x01000001; a table in slot 2 gives 0x03000003.
    return ((RAXHANDLE)kind << 24) | (RAXHANDLE)(i + 1);
}

// Resolves a handle, or returns null when its kind, index or slot does not fit. The kind is
// checked both in the handle and in the slot, because a freed slot may have been reused for
// another kind: 0x03000003 fails once slot 2 holds a buffer.
Obj *obj(RAXHANDLE h, ObjKind kind) {
    if ((h >> 24) != kind)
        return nullptr;
    size_t i = (h & 0xFFFFFF);
    if (i == 0 || i > rax.objs.size())
        return nullptr;
    Obj *o = &rax.objs[i - 1];
    return o->live && o->kind == kind ? o : nullptr;
}

// Only marks the slot free. The driver's own handle must already have been closed, since nothing
// here calls the driver. The table does not shrink, so Obj pointers and loops over it stay valid.
void drop(RAXHANDLE h) {
    size_t i = h & 0xFFFFFF;
    if (i && i <= rax.objs.size())
        rax.objs[i - 1].live = false;
}

// The first match wins, so the order in which RAX_APIINIT adds drivers decides between two of the
// same type.
RaxDriver *driver_of_type(int16_t type) {
    for (auto &d : rax.drivers) {
        if (d->type == type)
            return d.get();
    }
    return nullptr;
}

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF, and a plain char above 127 may be negative.
std::string lower(std::string s) {
    for (char &c : s)
        c = (char)tolower((unsigned char)c);
    return s;
}

// A function that the module does not export comes back as null. The entry points test the pointer
// before each call and mostly answer RAX_NOT_SUPPORTED, so a plug-in may leave functions out.
template <typename F> F sym(void *module, const char *name) {
    return (F)dlsym(module, name);
}

// Loads the table driver plug-in named base (any extension) from a folder.
void load_driver(const std::string &folder, const char *base, int16_t type) {
    // A driver that cannot be found or loaded is no error: the function returns without adding
    // one, and opening a database of that type later gives RAX_NO_DRIVER.
    DIR *d = opendir(folder.c_str());
    if (!d)
        return;
    std::string found;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        // The stem ends at the first dot, so "XBACCESS.DLL" and "xbaccess.so.1" both match
        // "xbaccess". Only the file's name is lowered, so base must be passed in lower case. With
        // several matches, the first in directory order is taken.
        std::string stem = lower(name.substr(0, name.find('.')));
        if (stem == base && name.find('.') != std::string::npos) {
            found = folder + "/" + name;
            break;
        }
    }
    closedir(d);
    if (found.empty())
        return;
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call, and RTLD_LOCAL keeps
    // the module's symbols from being used to resolve those of other libraries.
    void *m = dlopen(found.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m)
        return;
    auto info = sym<DB_GETINFO_FN>(m, "DB_GETINFO");
    auto init = sym<DB_INIT_FN>(m, "DB_INIT");
    auto drv = std::make_unique<RaxDriver>();
    drv->module = m;
    drv->type = type;
    drv->dialog = true;
    drv->charset = true;
    char text[64] = {0};
    uint16_t w1 = 0, version = 0, w2 = 0;
    // DB_GETINFO is required and DB_INIT is optional. Both must return 0, and DB_INIT runs only
    // after DB_GETINFO succeeded. On failure the module is unloaded before anything else has taken
    // a pointer into it.
    if (!info || info(nullptr, text, &w1, &version, &w2) != 0 || (init && init(0, 0, 0, 0) != 0)) {
        dlclose(m);
        return;
    }
    text[sizeof text - 1] = 0;
    drv->name = text;
    size_t bar = drv->name.find('|');
    // The part after the bar becomes the file pattern, in lower case for RAX_GETTABLETYPE. A name
    // such as "Tables|*.DBF" gives "*.dbf"; without a bar the pattern is empty and matches no
    // file. The name itself keeps both parts.
    drv->pattern = bar == std::string::npos ? "" : lower(drv->name.substr(bar + 1));
    drv->exit = sym<DB_EXIT_FN>(m, "DB_EXIT");
    drv->loadstring = sym<DB_LOADSTRING_FN>(m, "DB_LOADSTRING");
    drv->tblopen = sym<DB_TBLOPEN_FN>(m, "DB_TBLOPEN");
    drv->tblclose = sym<DB_TABLE_FN>(m, "DB_TBLCLOSE");
    drv->tblnrecs = sym<DB_TBLNRECS_FN>(m, "DB_TBLNRECS");
    drv->tblcreate = sym<DB_TBLCREATE_FN>(m, "DB_TBLCREATE");
    drv->recbufopen = sym<DB_RECBUFOPEN_FN>(m, "DB_RECBUFOPEN");
    drv->recbufclose = sym<DB_BUFFER_FN>(m, "DB_RECBUFCLOSE");
    drv->recbufempty = sym<DB_BUFFER_FN>(m, "DB_RECBUFEMPTY");
    drv->recbufcopy = sym<DB_RECBUFCOPY_FN>(m, "DB_RECBUFCOPY");
    drv->recget = sym<DB_TABLEBUF_FN>(m, "DB_RECGET");
    drv->recinsert = sym<DB_TABLEBUF_FN>(m, "DB_RECINSERT");
    drv->recfirst = sym<DB_TABLE_FN>(m, "DB_RECFIRST");
    drv->reclast = sym<DB_TABLE_FN>(m, "DB_RECLAST");
    drv->recnext = sym<DB_TABLE_FN>(m, "DB_RECNEXT");
    drv->recprev = sym<DB_TABLE_FN>(m, "DB_RECPREV");
    drv->recgoto = sym<DB_RECGOTO_FN>(m, "DB_RECGOTO");
    drv->recnflds = sym<DB_RECNFLDS_FN>(m, "DB_RECNFLDS");
    drv->recnum = sym<DB_RECNUM_FN>(m, "DB_RECNUM");
    drv->fldgetname = sym<DB_FLDGETNAME_FN>(m, "DB_FLDGETNAME");
    drv->fldgetlength = sym<DB_FLDGETWORD_FN>(m, "DB_FLDGETLENGTH");
    drv->fldgettype = sym<DB_FLDGETWORD_FN>(m, "DB_FLDGETTYPE");
    drv->fldgethandle = sym<DB_FLDGETHANDLE_FN>(m, "DB_FLDGETHANDLE");
    drv->fldblank = sym<DB_FLDBLANK_FN>(m, "DB_FLDBLANK");
    drv->fldget = sym<DB_FLDGET_FN>(m, "DB_FLDGET");
    drv->fldput = sym<DB_FLDPUT_FN>(m, "DB_FLDPUT");
    drv->fldgetbyte = sym<DB_FLDGETBYTE_FN>(m, "DB_FLDGETBYTE");
    drv->fldfind = sym<DB_FLDFIND_FN>(m, "DB_FLDFIND");
    rax.drivers.push_back(std::move(drv));
}

Obj *table_obj(RAXHANDLE h) {
    return obj(h, OBJ_TABLE);
}
Obj *buffer_obj(RAXHANDLE h) {
    return obj(h, OBJ_BUFFER);
}

// Resolves the table and forwards the call to its driver, passing the driver's own handle first.
// It returns from the enclosing function on every path, so statements after it are not reached and
// checks of arguments must come before it.
#define CALL_TABLE(h, fn, ...)                                                                               \
    do {                                                                                                     \
        Obj *t = table_obj(h);                                                                               \
        if (!t)                                                                                              \
            return RAX_BAD_HANDLE;                                                                           \
        if (!t->driver->fn)                                                                                  \
            return RAX_NOT_SUPPORTED;                                                                        \
        return t->driver->fn(t->handle __VA_OPT__(, ) __VA_ARGS__);                                          \
    } while (0)

struct ErrorText {
    int16_t code;
    const char *text;
};

// Fallback texts for RAX_GETERRORSTRING. Entries above 255 are used when no loaded driver supplies
// a text for the code.
const ErrorText error_texts[] = {
    {RAX_OK, "No error"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "Access denied"},
    {RAX_NO_MEMORY, "Not enough memory"},
    {RAX_BAD_HANDLE, "Invalid handle"},
    {RAX_CANNOT_OPEN, "Table could not be opened"},
    {RAX_FILE_EXISTS, "Table already exists"},
    {RAX_BAD_TYPE, "Field type not supported"},
    {RAX_NO_RECORDS, "Table has no records"},
    {RAX_AT_LAST, "Already at the last record"},
    {RAX_AT_FIRST, "Already at the first record"},
    {RAX_BAD_RECORD, "Invalid record number"},
    {RAX_BAD_FIELD, "Invalid field number"},
    {RAX_NO_SUCH_FIELD, "No field of that name"},
    {RAX_KEY_NOT_FOUND, "Key not found"},
    {RAX_WRITE_FAILED, "Failed to write table - Disk may be full"},
    {RAX_NO_DRIVER, "No driver for this database type"},
    {RAX_NOT_SUPPORTED, "Operation not supported"},
    {257, "Table corrupted or not xBase compatible"},
    {258, "Failed to update table header"},
    {259, "Failed to create table - Disk may be full"},
    {260, "Failed to update table record"},
    {261, "Failed to add record - Disk may be full"},
};

} // namespace

extern "C" {

// Starts the session and hands out its handle. The out handle is cleared first, so a failed call
// leaves 0 in it.
int16_t RAX_APIINIT(const RAXSTARTBLOCK *block, RAXHANDLE *api) {
    if (!api)
        return RAX_BAD_HANDLE;
    *api = 0;
    // A second start ends the running session first. This closes its tables and makes its handles
    // invalid, and it keeps the built-in drivers from being added twice.
    if (rax.api)
        RAX_APIEXIT(rax.api);
    auto temp = std::make_unique<RaxDriver>();
    rax_temp_driver(temp.get());
    rax.drivers.push_back(std::move(temp));
    auto dict = std::make_unique<RaxDriver>();
    rax_dict_driver(dict.get());
    rax.drivers.push_back(std::move(dict));
    if (block && block->directory && *block->directory) {
        std::string folder = rax_host_path(block->directory);
        // Trailing slashes go because load_driver adds its own. The size test leaves the root "/"
        // as it is.
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        load_driver(folder.empty() ? "." : folder, "xbaccess", RAX_TYPE_XBASE);
    }
    rax.api = make_handle(OBJ_API, nullptr, nullptr, 0);
    *api = rax.api;
    return RAX_OK;
}

// Ends the session. The order matters: buffers may refer to their tables, both need the driver's
// functions, and those functions may live in a module, so modules are unloaded last.
int16_t RAX_APIEXIT(RAXHANDLE api) {
    if (!obj(api, OBJ_API))
        return RAX_BAD_HANDLE;
    // Close what is still open, buffers before tables.
    for (ObjKind kind : {OBJ_BUFFER, OBJ_TABLE}) {
        // Database objects need no step here, as they have no handle in the driver; clearing the
        // table below removes them.
        for (size_t i = 0; i < rax.objs.size(); i++) {
            Obj &o = rax.objs[i];
            if (!o.live || o.kind != kind)
                continue;
            if (kind == OBJ_BUFFER && o.driver->recbufclose)
                o.driver->recbufclose(o.handle);
            if (kind == OBJ_TABLE && o.driver->tblclose)
                o.driver->tblclose(o.handle);
            o.live = false;
        }
    }
    for (auto &d : rax.drivers) {
        if (d->module) {
            // DB_EXIT is in the module itself, so it must run before dlclose.
            if (d->exit)
                d->exit(0, 0);
            dlclose(d->module);
        }
    }
    rax.drivers.clear();
    rax.objs.clear();
    rax.api = 0;
    return RAX_OK;
}

// Writes a text for the code, cut to size with its terminator. An unknown code still succeeds: 300
// with no text anywhere gives "Database error 300". The handle is not looked at, so the call also
// works without a session.
int16_t RAX_GETERRORSTRING(RAXHANDLE, int16_t code, char *buffer, int16_t size) {
    if (!buffer || size <= 0)
        return RAX_BAD_HANDLE;
    // Codes above 255 belong to the drivers, which keep their texts.
    if (code > 255) {
        // Drivers are asked in load order, and the first that reports a positive length has filled
        // the buffer.
        for (auto &d : rax.drivers) {
            if (d->loadstring && d->loadstring((uint16_t)code, buffer, (uint16_t)size) > 0)
                return RAX_OK;
        }
    }
    const char *text = nullptr;
    for (const ErrorText &e : error_texts) {
        if (e.code == code)
            text = e.text;
    }
    if (text)
        snprintf(buffer, (size_t)size, "%s", text);
    else
        snprintf(buffer, (size_t)size, "Database error %d", code);
    return RAX_OK;
}

int16_t RAX_GETCOMMDLGTYPE(RAXHANDLE api, int16_t i, char *buffer, int16_t size) {
    if (!obj(api, OBJ_API) || !buffer || size <= 0)
        return RAX_BAD_HANDLE;
    // Counts only drivers that offer a dialog entry, so i is a position among those and not an
    // index into drivers. If only the third driver has one, i = 0 returns it and i = 1 returns an
    // empty text with RAX_NOT_SUPPORTED.
    int16_t n = 0;
    for (auto &d : rax.drivers) {
        if (!d->dialog)
            continue;
        if (n++ == i) {
            snprintf(buffer, (size_t)size, "%s", d->name.c_str());
            return RAX_OK;
        }
    }
    buffer[0] = 0;
    return RAX_NOT_SUPPORTED;
}

// Finds the driver by the file's extension alone; the file is not opened. Both out pointers may be
// null and are left unchanged when no driver matches.
int16_t RAX_GETTABLETYPE(RAXHANDLE api, const char *file, int16_t *type, int16_t *charset_flag) {
    if (!obj(api, OBJ_API) || !file)
        return RAX_BAD_HANDLE;
    std::string name = lower(file);
    size_t dot = name.rfind('.');
    // A dot before the last separator belongs to a folder: "c:\data.old\cust" has no extension,
    // while "c:\data.old\cust.dbf" has ".dbf".
    size_t sep = name.find_last_of("/\\:");
    std::string ext =
        dot == std::string::npos || (sep != std::string::npos && dot < sep) ? "" : name.substr(dot);
    for (auto &d : rax.drivers) {
        // Dropping the first character turns "*.dbf" into ".dbf". The size test skips drivers
        // without a pattern, so a file without an extension cannot match them.
        if (d->pattern.size() > 1 && d->pattern.substr(1) == ext) {
            if (type)
                *type = d->type;
            if (charset_flag)
                *charset_flag = d->charset ? 1 : 0;
            return RAX_OK;
        }
    }
    return RAX_NO_DRIVER;
}

// Opening a database only binds a driver to a handle. No driver function is called and the three
// strings are ignored; tables are found by the name given to RAX_TBLOPEN.
int16_t RAX_DBOPEN(RAXHANDLE api, int16_t type, const char *, const char *, const char *, RAXHANDLE *db) {
    if (!db)
        return RAX_BAD_HANDLE;
    *db = 0;
    if (!obj(api, OBJ_API))
        return RAX_BAD_HANDLE;
    RaxDriver *d = driver_of_type(type);
    if (!d)
        return RAX_NO_DRIVER;
    *db = make_handle(OBJ_DB, nullptr, d, api);
    return RAX_OK;
}

// Tables opened through the database stay usable, because each holds its own driver pointer.
int16_t RAX_DBCLOSE(RAXHANDLE db) {
    if (!obj(db, OBJ_DB))
        return RAX_BAD_HANDLE;
    drop(db);
    return RAX_OK;
}

int16_t RAX_TBLOPEN(RAXHANDLE db, const char *name, uint16_t w1, uint16_t w2, uint16_t mode,
                    RAXHANDLE *table) {
    if (!table)
        return RAX_BAD_HANDLE;
    *table = 0;
    Obj *o = obj(db, OBJ_DB);
    if (!o || !name)
        return RAX_BAD_HANDLE;
    if (!o->driver->tblopen)
        return RAX_NOT_SUPPORTED;
    // The driver fills h, and a slot is taken only after it reports success, so a failed open uses
    // up no handle.
    void *h = nullptr;
    int16_t r = o->driver->tblopen(0, 0, name, w1, w2, mode, &h);
    if (r != RAX_OK)
        return r;
    *table = make_handle(OBJ_TABLE, h, o->driver, db);
    return RAX_OK;
}

int16_t RAX_TBLCLOSE(RAXHANDLE table) {
    Obj *t = table_obj(table);
    if (!t)
        return RAX_BAD_HANDLE;
    RaxDriver *driver = t->driver;
    int16_t r = driver->tblclose ? driver->tblclose(t->handle) : (int16_t)RAX_OK;
    // After a failed close the table and its buffers keep their handles, so the caller can try
    // again.
    if (r != RAX_OK)
        return r;
    drop(table);
    // The table's buffers go with it: the driver's buffers refer to the
    // table, and a later table may be given the same handle.
    for (Obj &o : rax.objs) {
        if (!o.live || o.kind != OBJ_BUFFER || o.owner != table)
            continue;
        if (driver->recbufclose)
            driver->recbufclose(o.handle);
        o.live = false;
    }
    return RAX_OK;
}

int16_t RAX_TBLCREATE(RAXHANDLE db, const RAXCREATE *create) {
    Obj *o = obj(db, OBJ_DB);
    if (!o || !create)
        return RAX_BAD_HANDLE;
    if (!o->driver->tblcreate)
        return RAX_NOT_SUPPORTED;
    return o->driver->tblcreate(0, 0, create);
}

int16_t RAX_TBLNRECS(RAXHANDLE table, uint32_t *count) {
    CALL_TABLE(table, tblnrecs, count);
}
int16_t RAX_RECNUM(RAXHANDLE table, uint32_t *number) {
    CALL_TABLE(table, recnum, number);
}
int16_t RAX_RECNFLDS(RAXHANDLE table, uint16_t *count) {
    CALL_TABLE(table, recnflds, count);
}
int16_t RAX_RECFIRST(RAXHANDLE table) {
    CALL_TABLE(table, recfirst);
}
int16_t RAX_RECNEXT(RAXHANDLE table) {
    CALL_TABLE(table, recnext);
}
int16_t RAX_RECPREV(RAXHANDLE table) {
    CALL_TABLE(table, recprev);
}
int16_t RAX_RECLAST(RAXHANDLE table) {
    CALL_TABLE(table, reclast);
}
int16_t RAX_RECGOTO(RAXHANDLE table, uint32_t number) {
    CALL_TABLE(table, recgoto, number);
}
int16_t RAX_FLDGETNAME(RAXHANDLE table, uint16_t field, const char **name) {
    CALL_TABLE(table, fldgetname, field, (char **)name);
}
int16_t RAX_FLDGETTYPE(RAXHANDLE table, uint16_t field, uint16_t *type) {
    CALL_TABLE(table, fldgettype, field, type);
}
int16_t RAX_FLDGETLENGTH(RAXHANDLE table, uint16_t field, uint16_t *length) {
    CALL_TABLE(table, fldgetlength, field, length);
}
int16_t RAX_FLDGETHANDLE(RAXHANDLE table, const char *name, uint16_t *field) {
    // The name is checked first, so a null name gives RAX_NO_SUCH_FIELD even for a bad table
    // handle.
    if (!name)
        return RAX_NO_SUCH_FIELD;
    CALL_TABLE(table, fldgethandle, name, field);
}
int16_t RAX_FLDFIND(RAXHANDLE table, const void *key, uint16_t length, uint16_t mode) {
    if (!key)
        return RAX_KEY_NOT_FOUND;
    CALL_TABLE(table, fldfind, key, length, mode);
}

int16_t RAX_RECBUFOPEN(RAXHANDLE table, RAXHANDLE *buffer) {
    if (!buffer)
        return RAX_BAD_HANDLE;
    *buffer = 0;
    Obj *t = table_obj(table);
    if (!t)
        return RAX_BAD_HANDLE;
    if (!t->driver->recbufopen)
        return RAX_NOT_SUPPORTED;
    void *h = nullptr;
    int16_t r = t->driver->recbufopen(t->handle, &h);
    if (r != RAX_OK)
        return r;
    *buffer = make_handle(OBJ_BUFFER, h, t->driver, table);
    return RAX_OK;
}

int16_t RAX_RECBUFCLOSE(RAXHANDLE buffer) {
    Obj *b = buffer_obj(buffer);
    if (!b)
        return RAX_BAD_HANDLE;
    // Unlike a table, the buffer's handle is given up even when the driver reports an error.
    int16_t r = b->driver->recbufclose ? b->driver->recbufclose(b->handle) : (int16_t)RAX_OK;
    drop(buffer);
    return r;
}

int16_t RAX_RECBUFEMPTY(RAXHANDLE buffer) {
    Obj *b = buffer_obj(buffer);
    if (!b)
        return RAX_BAD_HANDLE;
    return b->driver->recbufempty ? b->driver->recbufempty(b->handle) : (int16_t)RAX_NOT_SUPPORTED;
}

int16_t RAX_RECBUFCOPY(RAXHANDLE target, RAXHANDLE source) {
    Obj *t = buffer_obj(target), *s = buffer_obj(source);
    if (!t || !s)
        return RAX_BAD_HANDLE;
    // Buffers of different drivers have unrelated layouts behind their handles, so only the same
    // driver can copy between them. The driver takes the source first, the reverse of this
    // function's order.
    if (t->driver != s->driver || !t->driver->recbufcopy)
        return RAX_NOT_SUPPORTED;
    return t->driver->recbufcopy(s->handle, t->handle);
}

int16_t RAX_RECGET(RAXHANDLE table, RAXHANDLE buffer) {
    Obj *t = table_obj(table), *b = buffer_obj(buffer);
    // A buffer is shaped after the fields of the table it was opened on, so it is accepted only
    // with that table. This also ensures that both handles belong to one driver.
    if (!t || !b || b->owner != table)
        return RAX_BAD_HANDLE;
    return t->driver->recget ? t->driver->recget(t->handle, b->handle) : (int16_t)RAX_NOT_SUPPORTED;
}

int16_t RAX_RECINSERT(RAXHANDLE table, RAXHANDLE buffer) {
    Obj *t = table_obj(table), *b = buffer_obj(buffer);
    if (!t || !b || b->owner != table)
        return RAX_BAD_HANDLE;
    return t->driver->recinsert ? t->driver->recinsert(t->handle, b->handle) : (int16_t)RAX_NOT_SUPPORTED;
}

int16_t RAX_FLDGET(FLDDESC *desc) {
    if (!desc)
        return RAX_BAD_HANDLE;
    Obj *t = table_obj(desc->table), *b = buffer_obj(desc->buffer);
    if (!t || !b || b->owner != desc->table)
        return RAX_BAD_HANDLE;
    if (!t->driver->fldget)
        return RAX_NOT_SUPPORTED;
    // The driver works on its own descriptor with its own handles. The caller's descriptor is
    // changed only on success, and its value then points into memory of the driver, not to a copy.
    DBFLDDESC d{t->handle, b->handle, desc->field, 0, 0, nullptr};
    int16_t r = t->driver->fldget(&d);
    if (r == RAX_OK) {
        desc->type = d.type;
        desc->length = d.value ? d.length : 0;
        desc->value = (const uint8_t *)d.value;
    }
    return r;
}

int16_t RAX_FLDGETBYTE(RAXHANDLE buffer, uint16_t field, uint16_t mode, char *block, uint16_t size,
                       uint16_t *length) {
    Obj *b = buffer_obj(buffer);
    if (!b)
        return RAX_BAD_HANDLE;
    if (length)
        *length = 0;
    // The end of a read needs no call to the driver and succeeds even where the driver cannot read
    // in pieces.
    if (mode == RAX_BYTES_END)
        return RAX_OK;
    if (!b->driver->fldgetbyte)
        return RAX_NOT_SUPPORTED;
    uint32_t got = 0;
    int16_t r = b->driver->fldgetbyte(b->handle, field, mode == RAX_BYTES_START ? 1 : 0, block, size, &got);
    // The count is limited to the block's size before it is narrowed to 16 bits.
    if (got > size)
        got = size;
    if (length)
        *length = (uint16_t)got;
    return r;
}

int16_t RAX_FLDPUT(RAXHANDLE buffer, uint16_t field, uint16_t length, const void *value) {
    Obj *b = buffer_obj(buffer);
    if (!b)
        return RAX_BAD_HANDLE;
    return b->driver->fldput ? b->driver->fldput(b->handle, field, length, (const char *)value)
                             : (int16_t)RAX_NOT_SUPPORTED;
}

int16_t RAX_FLDBLANK(RAXHANDLE buffer, uint16_t field, uint16_t *flag) {
    Obj *b = buffer_obj(buffer);
    if (!b || !flag)
        return RAX_BAD_HANDLE;
    return b->driver->fldblank ? b->driver->fldblank(b->handle, field, flag) : (int16_t)RAX_NOT_SUPPORTED;
}

} // extern "C"
