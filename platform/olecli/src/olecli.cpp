// OLECLI.DLL: objects of other programs kept by a client document. Each
// object is a class, its native data and its picture (a standard metafile);
// a linked object names its source (document and item) instead of owning
// the data. Servers are registered programs run with an argument list; the
// library follows each through a pipe from its standard output.
#include "olecli/olecli.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "olecli/shellreg.h"
#include "win/windows.h"

// Passed to posix_spawn, so a server runs with the same environment as the client program.
extern char **environ;

// C linkage and default visibility keep the plain entry names findable by a loader, even when the
// library is built with its other symbols hidden.
#define OLE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Part of the registry key that server_program builds, as well as the protocol name clients pass
// in.
constexpr const char *kProtocol = "StdFileEditing";
constexpr const char *kStatic = "Static";
// Written first in every saved object. OleLoadFromStream accepts no other value, so a change to
// the layout of the stream needs a new number here.
constexpr uint32_t kVersion = 0x0501;
constexpr uint32_t kMaxString = 260;
// 16 MiB (16777216 bytes). A stream block that claims more fails the load, and a global block
// larger than this is read as empty by block_bytes.
constexpr uint32_t kMaxData = 16u << 20;
constexpr UINT kPollMs = 20;
// finish counts this down in sleeps of one millisecond, so a client may be held for about two
// seconds while a server ends.
constexpr int kEndPatience = 2000; // milliseconds

// One run of a server program for one object. A pid above 0 is the mark of a running server that
// busy() tests; finish puts a fresh Server in its place, and that makes the object idle again.
struct Server {
    pid_t pid = -1;
    // Read end of the pipe from the server's standard output, open and non-blocking while the
    // server runs.
    int fd = -1;
    std::string exchange; // the file read back after "saved" and at the end
    std::string pending;  // a line not ended yet
    // The operation that started the run, or OLE_CLOSE once OleClose has asked it to end; finish
    // hands it on as release_method.
    int method = OLE_NONE;
    // Set by the word "closed" or by OleClose. An ending that was announced this way is not judged
    // by the exit status.
    bool closed = false;
};

// Everything held for one object handle. The stream form carries the type, names, update option,
// source time, data and size; the client, the names and the server state belong to the session and
// are given anew on load.
struct Object {
    int type = OT_EMBEDDED;
    std::string cls, doc, item;
    int update = OLEUPDATE_ALWAYS;
    int64_t doc_time = 0; // the source's time when its data were taken
    std::vector<uint8_t> native, metafile;
    int32_t width = 0, height = 0;
    // Borrowed from the caller and not freed here, so it must stay valid for as long as the object
    // can send notifications.
    OLECLIENT *client = nullptr;
    LHCLIENTDOC owner = 0;
    // The two host names go to the server as -host and -name at the next activation of an embedded
    // object.
    std::string name, host_client, host_object;
    Server server;
    // Outcome of the last finished run, kept apart from server because that is reset before the
    // client is told.
    OLESTATUS release_error = OLE_OK;
    int release_method = OLE_NONE;
    HGLOBAL data = nullptr; // the last block OleGetData gave
};

// A map keeps its elements in place when others are added or erased, so an Object pointer stays
// good until that very object is deleted. Client callbacks may do that, hence the repeated find()
// calls.
std::map<LHOBJECT, Object> g_objects;
LHOBJECT g_next_object = 1;
std::map<LHCLIENTDOC, std::string> g_docs;
LHCLIENTDOC g_next_doc = 1;
// One timer serves all running servers; 0 means that none is set.
UINT g_timer = 0;

Object *find(LHOBJECT h) {
    auto it = g_objects.find(h);
    return it == g_objects.end() ? nullptr : &it->second;
}

// Stays true after the process has exited, until finish has collected it.
bool busy(const Object &o) {
    return o.server.pid > 0;
}

// The client may call back into the library from here and even delete the object. After this
// returns, a caller must look the handle up again before using an Object pointer. With no callback
// set, nothing is sent and the result is 0.
int notify(LHOBJECT h, int notification) {
    Object *o = find(h);
    if (!o || !o->client || !o->client->lpvtbl || !o->client->lpvtbl->CallBack)
        return 0;
    return o->client->lpvtbl->CallBack(o->client, notification, h);
}

// A name that begins with "/" is taken as a host path already; others are DOS paths to be
// translated. An empty result means no translation, and callers test for that.
std::string host_path(const std::string &p) {
    if (!p.empty() && p[0] == '/')
        return p;
    char out[1024];
    return dos_to_linux(p.c_str(), 0, out, sizeof out) == DOSERR_NONE ? std::string(out) : std::string();
}

// Modification time in nanoseconds, or 0 when the file can't be found. For example, 10 seconds and
// 5 nanoseconds give 10000000005. The fine grain lets two saves within one second be told apart
// where the file system records it.
int64_t file_time(const std::string &p) {
    std::string h = host_path(p);
    struct stat st;
    if (h.empty() || stat(h.c_str(), &st) != 0)
        return 0;
    return (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
}

// The program of a class's server, when registered and present.
bool server_program(const std::string &cls, std::string *program) {
    if (cls.empty() || cls.size() > kMaxString)
        return false;
    char value[1024] = {};
    LONG size = sizeof value;
    // For a class "Abc" this gives Abc\protocol\StdFileEditing\server, whose value is the path of
    // the program.
    std::string key = cls + "\\protocol\\" + kProtocol + "\\server";
    if (RegQueryValue(HKEY_CLASSES_ROOT, key.c_str(), value, &size) != ERROR_SUCCESS || !value[0])
        return false;
    // The registered path may be in DOS form. The file must exist and be executable, so a stale
    // registration counts as no server.
    std::string h = host_path(value);
    if (h.empty() || access(h.c_str(), X_OK) != 0)
        return false;
    *program = h;
    return true;
}

// Names are compared with regard to case. On a null protocol is_static is left untouched, so
// callers set it beforehand.
bool protocol_ok(const char *protocol, bool *is_static) {
    if (!protocol)
        return false;
    *is_static = std::strcmp(protocol, kStatic) == 0;
    return *is_static || std::strcmp(protocol, kProtocol) == 0;
}

// Clearing the handle after the free lets this be called again without freeing the block twice.
void free_data(Object &o) {
    if (o.data)
        GlobalFree(o.data);
    o.data = nullptr;
}

// Takes over the object and gives its handle. Handle 0 is passed over when the counter wraps,
// since the entries use 0 in *out to mean that no object was made.
LHOBJECT add(Object &&o) {
    LHOBJECT h = g_next_object++;
    if (!h)
        h = g_next_object++;
    g_objects[h] = std::move(o);
    return h;
}

// ---- Servers ----

void poll_all(void);

void timer_proc(HWND, UINT, UINT, DWORD) {
    poll_all();
}

// Call after any change to a server's running state: it sets the timer when the first server
// starts and kills it when the last has ended, so an idle library costs the client no timer
// messages.
void want_timer(void) {
    bool any = false;
    for (auto &kv : g_objects)
        any = any || busy(kv.second);
    // A timer without a window calls its procedure when the client's message loop dispatches
    // WM_TIMER. A client that doesn't run such a loop can drive the work through
    // OleQueryReleaseStatus instead.
    if (any && !g_timer)
        g_timer = SetTimer(nullptr, 0, kPollMs, timer_proc);
    else if (!any && g_timer) {
        KillTimer(nullptr, g_timer);
        g_timer = 0;
    }
}

// Brings the server's results into the object. It runs at each "saved" and once more at the end;
// without an exchange file, as for an activated link, it does nothing. When the file can't be
// read, the object keeps the data it had.
void take_exchange(Object &o) {
    if (o.server.exchange.empty())
        return;
    OLEXCHANGE x;
    if (!olex_read(o.server.exchange.c_str(), &x))
        return;
    // A link's data live in its source document, so native bytes are kept for embedded objects
    // alone.
    if (o.type == OT_EMBEDDED)
        o.native = std::move(x.native);
    // A server that wrote no picture leaves the former picture and its size in place; the three
    // are replaced together so that they match.
    if (!x.metafile.empty()) {
        o.metafile = std::move(x.metafile);
        o.width = x.width;
        o.height = x.height;
    }
}

// The server of h has ended (or closed): its last data are taken and the
// client hears the release.
void finish(LHOBJECT h, bool failed) {
    Object *o = find(h);
    if (!o)
        return;
    Server &s = o->server;
    if (s.fd >= 0)
        close(s.fd);
    // A server that closed its output is ending; one that lingers for long
    // after is stopped.
    int status = 0;
    bool exited = false;
    for (int i = 0; s.pid > 0 && i < kEndPatience && !exited; i++) {
        // WNOHANG lets the loop give up after kEndPatience tries. A collected process gives its
        // pid back and fills in status for the judgement below.
        exited = waitpid(s.pid, &status, WNOHANG) == s.pid;
        if (!exited)
            usleep(1000);
    }
    if (s.pid > 0 && !exited) {
        kill(s.pid, SIGTERM);
        // Waiting for the stopped process collects it, so that no zombie is left behind.
        waitpid(s.pid, &status, 0);
    }
    // This must come before the exchange file is removed below.
    take_exchange(*o);
    if (o->type == OT_LINK && s.method == OLE_UPDATE)
        o->doc_time = file_time(o->doc);
    if (!s.exchange.empty())
        std::remove(s.exchange.c_str());
    // Without an announced close, a server must exit with status 0: status 3, or death by a
    // signal, becomes OLE_ERROR_COMM. After "closed" or OleClose the same endings count as OLE_OK.
    // A failed read of the pipe is an error in either case.
    bool bad = failed || (!s.closed && (!WIFEXITED(status) || WEXITSTATUS(status) != 0));
    o->release_error = bad ? OLE_ERROR_COMM : OLE_OK;
    o->release_method = s.method;
    // The results are stored and the object made idle before the client is told, so that its
    // callback can ask for the release error, start another server or delete the object. Since s
    // refers to this same Server, nothing may be read through it after this line.
    o->server = Server{};
    want_timer();
    // Last on purpose: the callback may delete the object, and o must not be used afterwards.
    notify(h, OLE_RELEASE);
}

// Acts on one word from a server; words other than these three are ignored.
void on_line(LHOBJECT h, const std::string &word) {
    Object *o = find(h);
    if (!o)
        return;
    if (word == "changed") {
        notify(h, OLE_CHANGED);
    } else if (word == "saved") {
        // The new data are taken before the notification, so a client that draws or saves in its
        // callback already gets them.
        take_exchange(*o);
        notify(h, OLE_SAVED);
    } else if (word == "closed") {
        // Marks the ending as intended. The release itself follows when the pipe reports its end.
        o->server.closed = true;
        notify(h, OLE_CLOSED);
    }
}

// Reads what the server of h has said; finishes it when it has ended.
void poll_one(LHOBJECT h) {
    Object *o = find(h);
    if (!o || !busy(*o))
        return;
    char buf[512];
    // Reads until the pipe is empty, so that one tick handles all that has been said. The object
    // is looked up anew each round because a callback may have finished or deleted it.
    for (;;) {
        o = find(h);
        if (!o || !busy(*o))
            return;
        ssize_t n = read(o->server.fd, buf, sizeof buf);
        if (n > 0) {
            // A read may end in the middle of a line. If "sav" arrives first and "ed\nclo" next,
            // "saved" is handled then and "clo" waits here for its rest.
            o->server.pending.append(buf, (size_t)n);
            size_t nl;
            // The handle is looked up before each line, as on_line may have let the client delete
            // the object. The line is taken out of pending before it is acted on, so a nested poll
            // from the callback doesn't handle it twice.
            while ((o = find(h)) && (nl = o->server.pending.find('\n')) != std::string::npos) {
                std::string word = o->server.pending.substr(0, nl);
                o->server.pending.erase(0, nl + 1);
                // Accepts lines ended by CR LF or padded with blanks, which would otherwise match
                // no word.
                while (!word.empty() && (word.back() == '\r' || word.back() == ' '))
                    word.pop_back();
                on_line(h, word);
            }
            // All complete lines are gone by now, so what remains is one unfinished line. Dropping
            // it past 4096 bytes keeps a server that sends no line ends from filling memory.
            if (o && o->server.pending.size() > 4096)
                o->server.pending.clear();
            continue;
        }
        // End of the pipe: no process holds its write end any more, which normally means that the
        // server is ending.
        if (n == 0) {
            finish(h, false);
            return;
        }
        if (errno == EINTR)
            continue;
        // EAGAIN says that the server is running but silent, and the next tick tries again. Other
        // errors end the run as failed.
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            finish(h, true);
        return;
    }
}

void poll_all(void) {
    // The handles are gathered first because callbacks may add or delete objects, which would
    // upset a walk over the map itself.
    std::vector<LHOBJECT> ids;
    for (auto &kv : g_objects)
        if (busy(kv.second))
            ids.push_back(kv.first);
    for (LHOBJECT h : ids)
        poll_one(h);
}

// Makes an empty file with a name of its own and returns that name, or an empty string on failure.
// The caller must see that the file is removed; once a server has started, finish does so.
std::string exchange_name(void) {
    const char *t = std::getenv("TMPDIR");
    std::string tmpl = std::string(t && *t ? t : "/tmp") + "/olexXXXXXX";
    int fd = mkstemp(tmpl.data());
    if (fd < 0)
        return {};
    // Just the name is needed, since the file is opened again by name.
    close(fd);
    return tmpl;
}

// Starts the class's server with args; the answer of the operation.
OLESTATUS start_server(LHOBJECT h, const std::vector<std::string> &args, const std::string &exchange,
                       int method) {
    Object *o = find(h);
    std::string program;
    if (!o || !server_program(o->cls, &program))
        return OLE_ERROR_LAUNCH;
    int p[2];
    if (pipe(p) != 0)
        return OLE_ERROR_LAUNCH;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The server gets an empty standard input and the pipe as its standard output. Both original
    // pipe ends are closed in the child after the copy to descriptor 1 is made.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, p[1], 1);
    posix_spawn_file_actions_addclose(&fa, p[0]);
    posix_spawn_file_actions_addclose(&fa, p[1]);
    // argv points into these strings, so the vector must not change between here and the spawn.
    // The program's own path comes first, as is usual for argv[0].
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The library's copy of the write end has to go, or read would not report the end of the pipe
    // after the server has exited.
    close(p[1]);
    if (rc != 0) {
        close(p[0]);
        return OLE_ERROR_LAUNCH;
    }
    // Non-blocking reads keep poll_one from holding up the client while a server is silent.
    fcntl(p[0], F_SETFL, fcntl(p[0], F_GETFL) | O_NONBLOCK);
    // Keeps this read end from being inherited by servers started later.
    fcntl(p[0], F_SETFD, FD_CLOEXEC);
    o->server.pid = pid;
    o->server.fd = p[0];
    // From here finish owns the exchange file and removes it. On the earlier failure returns the
    // caller still has to.
    o->server.exchange = exchange;
    o->server.method = method;
    want_timer();
    return OLE_WAIT_FOR_RELEASE;
}

// ---- The stream form ----

struct Writer {
    // Puts an object's fields into the client's stream. After the first short write ok is false
    // and no more Put calls are made, so the caller can write all fields and test ok once.
    OLESTREAM *s;
    bool ok = true;
    void bytes(const void *p, uint32_t n) {
        if (ok && n && s->lpstbl->Put(s, p, n) != n)
            ok = false;
    }
    // Lowest byte first, whatever the machine's own order: 0x0501 goes out as 01 05 00 00.
    void u32(uint32_t v) {
        uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
        bytes(b, 4);
    }
    // The count includes the ending 0: "Static" is written as 7, its six letters and a 0. An empty
    // string is thus a count of 1 and a single 0.
    void str(const std::string &t) {
        u32((uint32_t)t.size() + 1);
        bytes(t.c_str(), (uint32_t)t.size() + 1);
    }
    void blob(const std::vector<uint8_t> &v) {
        u32((uint32_t)v.size());
        bytes(v.data(), (uint32_t)v.size());
    }
};

// The counterpart of Writer. After the first failure the stream isn't read again and numbers come
// out as 0, so a caller may read all fields in order and test ok once at the end.
struct Reader {
    OLESTREAM *s;
    bool ok = true;
    void bytes(void *p, uint32_t n) {
        if (ok && n && s->lpstbl->Get(s, p, n) != n)
            ok = false;
    }
    uint32_t u32(void) {
        uint8_t b[4] = {};
        bytes(b, 4);
        return ok ? (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24 : 0;
    }
    std::string str(void) {
        uint32_t n = u32();
        // A count of 0 is wrong even for an empty string, which still has its ending 0.
        if (!ok || n == 0 || n > kMaxString) {
            ok = false;
            return {};
        }
        std::string t(n, '\0');
        bytes(t.data(), n);
        // The text must end in 0 and have no other 0 before it. For a count of 7, strlen has to
        // give 6.
        if (!ok || t.back() != 0 || std::strlen(t.c_str()) != n - 1) {
            ok = false;
            return {};
        }
        t.pop_back();
        return t;
    }
    std::vector<uint8_t> blob(void) {
        uint32_t n = u32();
        if (!ok || n > kMaxData) {
            ok = false;
            return {};
        }
        std::vector<uint8_t> v;
        // Read in pieces so that a short stream never makes a large block.
        while (ok && v.size() < n) {
            // A block of 100000 bytes is read as 65536 and then 34464.
            uint32_t piece = std::min<uint32_t>(n - (uint32_t)v.size(), 65536);
            size_t at = v.size();
            v.resize(at + piece);
            bytes(v.data() + at, piece);
        }
        return v;
    }
};

// A metafile picture block of the object's picture, or null.
HGLOBAL picture_block(const Object &o) {
    if (o.metafile.empty())
        return nullptr;
    HGLOBAL bits = GlobalAlloc(GMEM_MOVEABLE, o.metafile.size());
    if (!bits)
        return nullptr;
    std::memcpy(GlobalLock(bits), o.metafile.data(), o.metafile.size());
    GlobalUnlock(bits);
    // SetMetaFileBits makes the block itself into the metafile, so bits must not be freed or used
    // separately after it succeeds.
    HMETAFILE mf = SetMetaFileBits(bits);
    if (!mf)
        return nullptr;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
    if (!h) {
        DeleteMetaFile(mf);
        return nullptr;
    }
    auto *p = static_cast<METAFILEPICT *>(GlobalLock(h));
    p->mm = MM_ANISOTROPIC;
    p->xExt = o.width;
    p->yExt = o.height;
    p->hMF = mf;
    GlobalUnlock(h);
    return h;
}

// Copies a global block without taking it over. A null handle and a block above kMaxData both give
// an empty vector, so callers can't tell these from an empty block.
std::vector<uint8_t> block_bytes(HANDLE h) {
    std::vector<uint8_t> v;
    if (!h)
        return v;
    size_t n = GlobalSize(h);
    const void *p = GlobalLock(h);
    if (p && n <= kMaxData)
        v.assign(static_cast<const uint8_t *>(p), static_cast<const uint8_t *>(p) + n);
    GlobalUnlock(h);
    return v;
}

// Registering a name that is already known returns the same number, so this can be called at each
// use without keeping the result.
UINT format_id(const char *name) {
    return RegisterClipboardFormat(name);
}

// The picture on the open clipboard into o; false when there is none.
bool clip_picture(Object &o) {
    HANDLE h = GetClipboardData(CF_METAFILEPICT);
    if (!h)
        return false;
    const auto *p = static_cast<const METAFILEPICT *>(GlobalLock(h));
    bool ok = false;
    if (p && GlobalSize(h) >= sizeof(METAFILEPICT) && p->hMF) {
        // The picture on the clipboard belongs to the clipboard. A copy is taken because
        // GetMetaFileBits uses up the metafile handle it is given.
        HMETAFILE copy = CopyMetaFile(p->hMF, nullptr);
        if (copy) {
            HGLOBAL bits = GetMetaFileBits(copy);
            o.metafile = block_bytes(bits);
            if (bits)
                GlobalFree(bits);
            o.width = p->xExt;
            o.height = p->yExt;
            ok = !o.metafile.empty();
        }
    }
    GlobalUnlock(h);
    return ok;
}

// Reads class, document and item from a link format on the open clipboard. On false, parts of o
// may already be filled in. A class is required, while document and item may be empty.
bool clip_link(const char *format, Object &o) {
    std::vector<uint8_t> b = block_bytes(GetClipboardData(format_id(format)));
    return !b.empty() && ole_split_link(b.data(), b.size(), &o.cls, &o.doc, &o.item) && !o.cls.empty() &&
           o.cls.size() <= kMaxString && o.doc.size() <= kMaxString && o.item.size() <= kMaxString;
}

OLESTATUS create_from_clip(bool link, const char *protocol, OLECLIENT *client, LHCLIENTDOC doc,
                           const char *name, LHOBJECT *out) {
    if (!out)
        return OLE_ERROR_ADDRESS;
    *out = 0;
    bool is_static = false;
    if (!protocol_ok(protocol, &is_static))
        return OLE_ERROR_PROTOCOL;
    if (!g_docs.count(doc))
        return OLE_ERROR_HANDLE;
    Object o;
    o.client = client;
    o.owner = doc;
    o.name = name ? name : "";
    // Every kind of object needs a picture, so it is taken first. The client must have the
    // clipboard open throughout.
    if (!clip_picture(o))
        return OLE_ERROR_FORMAT;
    if (is_static) {
        o.type = OT_STATIC;
        // The class is just a record of where the picture came from, so a missing OwnerLink is no
        // error for a static object.
        clip_link("OwnerLink", o);
        *out = add(std::move(o));
        return OLE_OK;
    }
    std::string program;
    if (link) {
        if (!clip_link("ObjectLink", o))
            return OLE_ERROR_FORMAT;
        o.type = OT_LINK;
        // The picture just taken is counted as showing the source as it is now, so the link starts
        // out up to date.
        o.doc_time = file_time(o.doc);
    } else {
        if (!clip_link("OwnerLink", o))
            return OLE_ERROR_FORMAT;
        HANDLE n = GetClipboardData(format_id("Native"));
        if (!n)
            return OLE_ERROR_FORMAT;
        o.native = block_bytes(n);
        o.type = OT_EMBEDDED;
    }
    // An object whose class has no usable server is refused, as it could be neither activated nor
    // updated.
    if (!server_program(o.cls, &program))
        return OLE_ERROR_LAUNCH;
    *out = add(std::move(o));
    return OLE_OK;
}

} // namespace

// ---- The entries ----

OLE_EXPORT OLESTATUS OleDelete(LHOBJECT object) {
    Object *o = find(object);
    if (!o)
        return OLE_ERROR_OBJECT;
    // An object can't be deleted while its server runs. The client calls OleClose, waits for the
    // release and then deletes.
    if (busy(*o))
        return OLE_BUSY;
    // A handle obtained from OleGetData is no longer valid after this.
    free_data(*o);
    g_objects.erase(object);
    return OLE_OK;
}

OLE_EXPORT OLESTATUS OleSaveToStream(LHOBJECT object, OLESTREAM *stream) {
    Object *o = find(object);
    if (!o)
        return OLE_ERROR_OBJECT;
    if (!stream || !stream->lpstbl)
        return OLE_ERROR_ADDRESS;
    // The order of these fields is the stream format, and OleLoadFromStream reads them in the same
    // order.
    Writer w{stream};
    w.u32(kVersion);
    w.u32((uint32_t)o->type);
    w.str(o->cls);
    w.str(o->doc);
    w.str(o->item);
    w.u32((uint32_t)o->update);
    // The 64-bit time goes out as two halves, the low one first: 10000000005 becomes 1410065413
    // and 2, since 2 * 4294967296 + 1410065413 gives it back.
    w.u32((uint32_t)(o->doc_time & 0xFFFFFFFF));
    w.u32((uint32_t)((uint64_t)o->doc_time >> 32));
    w.blob(o->native);
    w.blob(o->metafile);
    w.u32((uint32_t)o->width);
    w.u32((uint32_t)o->height);
    return w.ok ? OLE_OK : OLE_ERROR_STREAM;
}

OLE_EXPORT OLESTATUS OleLoadFromStream(OLESTREAM *stream, const char *protocol, OLECLIENT *client,
                                       LHCLIENTDOC doc, const char *name, LHOBJECT *out) {
    if (!out || !stream || !stream->lpstbl)
        return OLE_ERROR_ADDRESS;
    *out = 0;
    bool is_static = false;
    if (!protocol_ok(protocol, &is_static))
        return OLE_ERROR_PROTOCOL;
    if (!g_docs.count(doc))
        return OLE_ERROR_HANDLE;
    Reader r{stream};
    Object o;
    uint32_t version = r.u32();
    uint32_t type = r.u32();
    o.cls = r.str();
    o.doc = r.str();
    o.item = r.str();
    o.update = (int)r.u32();
    uint32_t lo = r.u32(), hi = r.u32();
    o.doc_time = (int64_t)((uint64_t)hi << 32 | lo);
    o.native = r.blob();
    o.metafile = r.blob();
    o.width = (int32_t)r.u32();
    o.height = (int32_t)r.u32();
    // All fields are checked before an object is added, so a bad stream leaves nothing behind and
    // *out stays 0. A failed read shows up here through r.ok.
    if (!r.ok || version != kVersion || type < OT_LINK || type > OT_STATIC || o.update < OLEUPDATE_ALWAYS ||
        o.update > OLEUPDATE_ONCALL || o.cls.empty())
        return OLE_ERROR_STREAM;
    o.type = (int)type;
    o.client = client;
    o.owner = doc;
    o.name = name ? name : "";
    std::string program;
    // Loading under "Static" makes any saved object static. Under the other protocol a saved
    // static object stays static and needs no server.
    if (is_static)
        o.type = OT_STATIC;
    else if (o.type != OT_STATIC && !server_program(o.cls, &program))
        return OLE_ERROR_LAUNCH;
    *out = add(std::move(o));
    return OLE_OK;
}

OLE_EXPORT OLESTATUS OleClone(LHOBJECT object, OLECLIENT *client, LHCLIENTDOC doc, const char *name,
                              LHOBJECT *out) {
    Object *o = find(object);
    if (!out)
        return OLE_ERROR_ADDRESS;
    *out = 0;
    if (!o)
        return OLE_ERROR_OBJECT;
    if (busy(*o))
        return OLE_BUSY;
    Object c = *o;
    // A full copy would share the server state and the block given by OleGetData; both are reset
    // so that each object has its own and the block isn't freed twice.
    c.server = Server{};
    c.data = nullptr;
    c.client = client;
    c.owner = doc;
    c.name = name ? name : "";
    *out = add(std::move(c));
    return OLE_OK;
}

OLE_EXPORT OLESTATUS OleQueryLinkFromClip(const char *protocol, int render, UINT format) {
    (void)render;
    (void)format;
    bool is_static = false;
    // A static object has no source, so this protocol can't ask for a link.
    if (!protocol_ok(protocol, &is_static) || is_static)
        return OLE_ERROR_PROTOCOL;
    Object o;
    std::string program;
    if (!IsClipboardFormatAvailable(CF_METAFILEPICT) || !clip_link("ObjectLink", o))
        return OLE_ERROR_FORMAT;
    return OLE_OK;
}

OLE_EXPORT OLESTATUS OleQueryCreateFromClip(const char *protocol, int render, UINT format) {
    (void)render;
    (void)format;
    bool is_static = false;
    if (!protocol_ok(protocol, &is_static))
        return OLE_ERROR_PROTOCOL;
    if (!IsClipboardFormatAvailable(CF_METAFILEPICT))
        return OLE_ERROR_FORMAT;
    if (is_static)
        return OLE_OK;
    Object o;
    // Registration of the server isn't looked at here, so OleCreateFromClip may still answer
    // OLE_ERROR_LAUNCH after this says yes.
    if (!clip_link("OwnerLink", o) || !IsClipboardFormatAvailable(format_id("Native")))
        return OLE_ERROR_FORMAT;
    return OLE_OK;
}

OLE_EXPORT OLESTATUS OleCreateLinkFromClip(const char *protocol, OLECLIENT *client, LHCLIENTDOC doc,
                                           const char *name, LHOBJECT *out, int render, UINT format) {
    (void)render;
    (void)format;
    return create_from_clip(true, protocol, client, doc, name, out);
}

OLE_EXPORT OLESTATUS OleCreateFromClip(const char *protocol, OLECLIENT *client, LHCLIENTDOC doc,
                                       const char *name, LHOBJECT *out, int render, UINT format) {
    (void)render;
    (void)format;
    return create_from_clip(false, protocol, client, doc, name, out);
}

OLE_EXPORT OLESTATUS OleQueryType(LHOBJECT object, int32_t *type) {
    Object *o = find(object);
    if (!o)
        return OLE_ERROR_OBJECT;
    if (!type)
        return OLE_ERROR_ADDRESS;
    *type = o->type;
    return OLE_OK;
}

OLE_EXPORT OLESTATUS OleSetHostNames(LHOBJECT object, const char *client, const char *object_name) {
    Object *o = find(object);
    if (!o)
        return OLE_ERROR_OBJECT;
    if (o->type != OT_EMBEDDED)
        return OLE_ERROR_OBJECT;
    // Takes effect at the next activation; a server that is already running isn't told.
    o->host_client = client ? client : "";
    o->host_object = object_name ? object_name : "";
    return OLE_OK;
}

OLE_EXPORT OLESTATUS OleQueryBounds(LHOBJECT object, RECT *bounds) {
    Object *o = find(object);
    if (!o)
        return OLE_ERROR_OBJECT;
    if (!bounds)
        return OLE_ERROR_ADDRESS;
    *bounds = RECT{0, 0, o->width, o->height};
    // The bounds are filled in even when there is no picture, but the result then tells the client
    // not to rely on them.
    return o->metafile.empty() ? OLE_ERROR_GENERIC : OLE_OK;
}

OLE_EXPORT OLESTATUS OleDraw(LHOBJECT object, HDC hdc, const RECT *bounds, const RECT *wbounds,
                             HDC format_dc) {
    (void)wbounds;
    (void)format_dc;
    Object *o = find(object);
    if (!o)
        return OLE_ERROR_OBJECT;
    if (!hdc || !bounds)
        return OLE_ERROR_ADDRESS;
    if (o->metafile.empty())
        return OLE_ERROR_DRAW;
    // The metafile is built anew for each drawing from the object's stored bytes, which stay
    // unchanged.
    HGLOBAL bits = GlobalAlloc(GMEM_MOVEABLE, o->metafile.size());
    if (!bits)
        return OLE_ERROR_MEMORY;
    std::memcpy(GlobalLock(bits), o->metafile.data(), o->metafile.size());
    GlobalUnlock(bits);
    HMETAFILE mf = SetMetaFileBits(bits);
    if (!mf)
        return OLE_ERROR_DRAW;
    // The picture fills the bounds: they are taken to device units, and the
    // metafile's own window is mapped onto them.
    POINT p[2] = {{bounds->left, bounds->top}, {bounds->right, bounds->bottom}};
    // Must come before the mapping is changed, since it converts with the client's own mapping.
    LPtoDP(hdc, p, 2);
    int level = SaveDC(hdc);
    SetMapMode(hdc, MM_ANISOTROPIC);
    SetWindowOrg(hdc, 0, 0);
    // An extent of 0 can't be used for scaling, so 1 takes its place.
    SetWindowExt(hdc, o->width ? o->width : 1, o->height ? o->height : 1);
    // With device bounds (10,20)-(110,70) and a picture of 2000 by 1000, the viewport starts at
    // 10,20 and measures 100 by 50. The picture's point (1000,500) then lands at (60,45).
    SetViewportOrg(hdc, p[0].x, p[0].y);
    SetViewportExt(hdc, p[1].x - p[0].x, p[1].y - p[0].y);
    BOOL played = PlayMetaFile(hdc, mf);
    // Undoes the mapping set above along with whatever the metafile's records changed in the
    // device context.
    RestoreDC(hdc, level);
    DeleteMetaFile(mf);
    return played ? OLE_OK : OLE_ERROR_DRAW;
}

OLE_EXPORT OLESTATUS OleQueryOpen(LHOBJECT object) {
    Object *o = find(object);
    if (!o)
        return OLE_ERROR_OBJECT;
    // Also true during an update, and until the release of an ended server has been handled.
    return busy(*o) ? OLE_OK : OLE_ERROR_NOT_OPEN;
}

OLE_EXPORT OLESTATUS OleActivate(LHOBJECT object, UINT verb, BOOL show, BOOL take_focus, HWND window,
                                 const RECT *bounds) {
    (void)show;
    (void)take_focus;
    (void)window;
    (void)bounds;
    Object *o = find(object);
    if (!o)
        return OLE_ERROR_OBJECT;
    if (o->type == OT_STATIC)
        return OLE_ERROR_STATIC;
    if (busy(*o))
        return OLE_BUSY;
    std::vector<std::string> args;
    std::string exchange;
    if (o->type == OT_EMBEDDED) {
        // An embedded object is handed to the server in a file, which the server saves back to. As
        // the file starts out with the current data, an object closed without a save reads its own
        // data back.
        exchange = exchange_name();
        OLEXCHANGE x{o->native, o->metafile, o->width, o->height};
        if (exchange.empty() || !olex_write(exchange.c_str(), x)) {
            if (!exchange.empty())
                std::remove(exchange.c_str());
            return OLE_ERROR_MEMORY;
        }
        args = {"-embedding",   "-verb", std::to_string(verb), "-host",
                o->host_client, "-name", o->host_object,       exchange};
    } else {
        // A link's server opens the source document itself, so there is no exchange file and the
        // object's data stay as they are.
        std::string doc = host_path(o->doc);
        if (doc.empty())
            return OLE_ERROR_NAME;
        args = {"-link", "-verb", std::to_string(verb), "-item", o->item, doc};
    }
    OLESTATUS s = start_server(object, args, exchange, OLE_ACTIVATE);
    // No server has taken charge of the file, so finish won't remove it.
    if (s != OLE_WAIT_FOR_RELEASE && !exchange.empty())
        std::remove(exchange.c_str());
    return s;
}

OLE_EXPORT OLESTATUS OleUpdate(LHOBJECT object) {
    Object *o = find(object);
    if (!o)
        return OLE_ERROR_OBJECT;
    if (o->type == OT_STATIC)
        return OLE_ERROR_STATIC;
    if (busy(*o))
        return OLE_BUSY;
    // An embedded object owns its data and has no source to fetch from, so there is nothing to do.
    if (o->type == OT_EMBEDDED)
        return OLE_OK;
    // The server is run to render the item of the source into the exchange file, which finish then
    // reads.
    std::string doc = host_path(o->doc), exchange = exchange_name();
    if (doc.empty() || exchange.empty())
        return OLE_ERROR_NAME;
    OLESTATUS s =
        start_server(object, {"-update", "-item", o->item, "-out", exchange, doc}, exchange, OLE_UPDATE);
    if (s != OLE_WAIT_FOR_RELEASE)
        std::remove(exchange.c_str());
    return s;
}

OLE_EXPORT OLESTATUS OleReconnect(LHOBJECT object) {
    Object *o = find(object);
    if (!o)
        return OLE_ERROR_OBJECT;
    if (o->type != OT_LINK)
        return OLE_ERROR_NOT_LINK;
    std::string program;
    // Starts nothing: it reports whether the class's server could be run.
    return server_program(o->cls, &program) ? OLE_OK : OLE_ERROR_LAUNCH;
}

OLE_EXPORT OLESTATUS OleGetLinkUpdateOptions(LHOBJECT object, int *option) {
    Object *o = find(object);
    if (!o)
        return OLE_ERROR_OBJECT;
    if (!option)
        return OLE_ERROR_ADDRESS;
    if (o->type != OT_LINK)
        return OLE_ERROR_NOT_LINK;
    *option = o->update;
    return OLE_OK;
}

OLE_EXPORT OLESTATUS OleSetLinkUpdateOptions(LHOBJECT object, int option) {
    Object *o = find(object);
    if (!o)
        return OLE_ERROR_OBJECT;
    if (o->type != OT_LINK)
        return OLE_ERROR_NOT_LINK;
    if (option < OLEUPDATE_ALWAYS || option > OLEUPDATE_ONCALL)
        return OLE_ERROR_GENERIC;
    // The option is saved with the object by OleSaveToStream.
    o->update = option;
    return OLE_OK;
}

OLE_EXPORT OLESTATUS OleClose(LHOBJECT object) {
    Object *o = find(object);
    if (!o)
        return OLE_ERROR_OBJECT;
    if (!busy(*o))
        return OLE_OK;
    // This asks the server to end and doesn't wait. The release comes later through the timer or
    // OleQueryReleaseStatus, and until then the object stays busy.
    kill(o->server.pid, SIGTERM);
    o->server.method = OLE_CLOSE;
    // Death by this signal would otherwise be reported as OLE_ERROR_COMM.
    o->server.closed = true;
    return OLE_WAIT_FOR_RELEASE;
}

OLE_EXPORT OLESTATUS OleGetData(LHOBJECT object, UINT format, HANDLE *data) {
    Object *o = find(object);
    if (!o)
        return OLE_ERROR_OBJECT;
    if (!data)
        return OLE_ERROR_ADDRESS;
    *data = nullptr;
    // The block belongs to the object, so a handle from an earlier call is good until the next
    // OleGetData on the same object or its deletion.
    free_data(*o);
    std::vector<uint8_t> b;
    if (format == CF_METAFILEPICT) {
        o->data = picture_block(*o);
    } else if ((format == format_id("ObjectLink") && o->type == OT_LINK) ||
               (format == format_id("OwnerLink") && o->type != OT_STATIC)) {
        // Each string goes in with its ending 0, and one more 0 closes the list. Class "A",
        // document "B" and an empty item give the six bytes A 0 B 0 0 0.
        for (const std::string *s : {&o->cls, &o->doc, &o->item})
            b.insert(b.end(), s->c_str(), s->c_str() + s->size() + 1);
        b.push_back(0);
    } else if (format == format_id("Native") && o->type == OT_EMBEDDED) {
        b = o->native;
    } else {
        return OLE_ERROR_FORMAT;
    }
    if (!b.empty()) {
        o->data = GlobalAlloc(GMEM_MOVEABLE, b.size());
        if (o->data) {
            std::memcpy(GlobalLock(o->data), b.data(), b.size());
            GlobalUnlock(o->data);
        }
    }
    if (!o->data)
        return OLE_ERROR_MEMORY;
    *data = o->data;
    return OLE_OK;
}

OLE_EXPORT OLESTATUS OleSetData(LHOBJECT object, UINT format, HANDLE data) {
    Object *o = find(object);
    if (!o)
        return OLE_ERROR_OBJECT;
    // The block is taken over here: its bytes are copied and it is freed, even if the call is then
    // refused as busy or for its format. The client must not use it again.
    std::vector<uint8_t> b = block_bytes(data);
    if (data)
        GlobalFree(data);
    if (busy(*o))
        return OLE_BUSY;
    if (format == format_id("ObjectLink") || format == format_id("OwnerLink")) {
        std::string c, d, i;
        if (o->type == OT_STATIC || !ole_split_link(b.data(), b.size(), &c, &d, &i) || c.empty() ||
            c.size() > kMaxString || d.size() > kMaxString || i.size() > kMaxString)
            return OLE_ERROR_FORMAT;
        // The parts were split into separate strings first, so a refused block leaves the object's
        // names as they were.
        o->cls = c;
        o->doc = d;
        o->item = i;
        if (o->type == OT_LINK)
            o->doc_time = 0; // a new source is out of date until updated
        return OLE_OK;
    }
    if (format == format_id("Native") && o->type == OT_EMBEDDED) {
        o->native = b;
        return OLE_OK;
    }
    return OLE_ERROR_FORMAT;
}

OLE_EXPORT OLESTATUS OleQueryOutOfDate(LHOBJECT object) {
    Object *o = find(object);
    if (!o)
        return OLE_ERROR_OBJECT;
    if (o->type != OT_LINK)
        return OLE_OK;
    int64_t now = file_time(o->doc);
    // Any difference counts, so a source replaced by an older copy is out of date too. A source
    // that can't be found gives 0 and is not reported as out of date.
    return now && now != o->doc_time ? OLE_ERROR_OUTOFDATE : OLE_OK;
}

OLE_EXPORT OLESTATUS OleObjectConvert(LHOBJECT object, const char *protocol, OLECLIENT *client,
                                      LHCLIENTDOC doc, const char *name, LHOBJECT *out) {
    Object *o = find(object);
    if (!out)
        return OLE_ERROR_ADDRESS;
    *out = 0;
    if (!o)
        return OLE_ERROR_OBJECT;
    if (!protocol || std::strcmp(protocol, kStatic) != 0)
        return OLE_ERROR_PROTOCOL;
    if (o->type == OT_STATIC)
        return OLE_ERROR_STATIC;
    // The static copy keeps the class, the picture and its size; native data and source names are
    // left out. The original object stays as it was and still has to be deleted by the client.
    Object c;
    c.type = OT_STATIC;
    c.cls = o->cls;
    c.metafile = o->metafile;
    c.width = o->width;
    c.height = o->height;
    c.client = client;
    c.owner = doc;
    c.name = name ? name : "";
    *out = add(std::move(c));
    return OLE_OK;
}

OLE_EXPORT OLESTATUS OleQueryReleaseStatus(LHOBJECT object) {
    if (!find(object))
        return OLE_ERROR_OBJECT;
    // Polling here lets a client wait in a loop on this call without dispatching timer messages.
    // The release callback may run inside it and delete the object, so the handle is looked up
    // again.
    poll_one(object);
    Object *o = find(object);
    return o && busy(*o) ? OLE_BUSY : OLE_OK;
}

OLE_EXPORT OLESTATUS OleQueryReleaseError(LHOBJECT object) {
    Object *o = find(object);
    // Tells how the last finished run ended; it is OLE_OK before the first one. A server that
    // could not be started is reported by the starting call and isn't recorded here.
    return o ? o->release_error : (OLESTATUS)OLE_ERROR_OBJECT;
}

OLE_EXPORT int OleQueryReleaseMethod(LHOBJECT object) {
    Object *o = find(object);
    // Has no way to report a bad handle, so an unknown object looks like one with no release yet.
    return o ? o->release_method : OLE_NONE;
}

OLE_EXPORT OLESTATUS OleRegisterClientDoc(const char *cls, const char *doc_name, int32_t future,
                                          LHCLIENTDOC *out) {
    (void)future;
    // The class name has to be given but isn't stored; just the document's name is kept under the
    // new handle.
    if (!out || !cls || !doc_name)
        return OLE_ERROR_ADDRESS;
    *out = g_next_doc++;
    g_docs[*out] = doc_name;
    return OLE_OK;
}

OLE_EXPORT OLESTATUS OleRevokeClientDoc(LHCLIENTDOC doc) {
    // Objects made under the document aren't removed with it and keep their handles until
    // OleDelete.
    return g_docs.erase(doc) ? OLE_OK : OLE_ERROR_HANDLE;
}

OLE_EXPORT OLESTATUS OleRenameClientDoc(LHCLIENTDOC doc, const char *name) {
    auto it = g_docs.find(doc);
    if (it == g_docs.end())
        return OLE_ERROR_HANDLE;
    if (!name)
        return OLE_ERROR_ADDRESS;
    it->second = name;
    return OLE_OK;
}

OLE_EXPORT OLESTATUS OleRevertClientDoc(LHCLIENTDOC doc) {
    // Checks the handle and changes nothing, neither the document's name nor its objects.
    return g_docs.count(doc) ? OLE_OK : OLE_ERROR_HANDLE;
}

OLE_EXPORT OLESTATUS OleSavedClientDoc(LHCLIENTDOC doc) {
    return g_docs.count(doc) ? OLE_OK : OLE_ERROR_HANDLE;
}
