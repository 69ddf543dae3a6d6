// LMAPI.DLL: drives the program from a script file, one procedure a timer
// tick, with the answers on standard output.
#include "lmapi/lmapi.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "lmscript.h"
#include "win/clock.h"
#include "win/headless.h"
#include "win/windows.h"

#define LMAPI_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The same 100 stands as text in schedule(); with a clock that only moves when told, a longer tick
// here would need more than one such step to come due.
const UINT kTick = 100;

// Everything one run of the script needs, held in one value so that LMAPIINIT and KillAPI can
// reset it by assigning a fresh APISTATE. next is the index of the line to run next, and failed,
// once set, stays set until such a reset.
struct APISTATE {
    FARPROC procs[LMAPI_PROCS] = {};
    std::vector<LMSCRIPTLINE> lines;
    size_t next = 0;
    bool active = false;  // a script is being run
    bool running = false; // a line is running now
    bool failed = false;
    int busy = 0; // the program is inside a menu command
    UINT timer = 0;
    HWND window = nullptr; // the add-on's own window, which the timer ticks for
    std::string status_path;
};
APISTATE g_api;

// The cast checks nothing: T must be the shape the procedure at index i really has, as the groups
// in call() pair them.
template <typename T> T proc(int i) {
    return reinterpret_cast<T>(g_api.procs[i]);
}

// Asks for the next tick. Each path through tick() that leaves work to do has to call this, or
// under a simulated clock the script would stand still.
void schedule(void) {
    // Without a real clock the platform's time moves only when told.
    if (!win_clock_is_real())
        win_input_script_text("clock 100\n");
}

// Ends the run once: active is cleared first, so a second call returns at the top. The status is
// written before the quit message is posted, so the result is in the file before the program
// begins to close.
void finish(void) {
    if (!g_api.active)
        return;
    g_api.active = false;
    if (g_api.timer)
        KillTimer(g_api.window, g_api.timer);
    g_api.timer = 0;
    if (!g_api.status_path.empty()) {
        std::ofstream out(g_api.status_path, std::ios::trunc);
        out << (g_api.failed ? "1" : "0") << "\n";
    }
    fflush(stdout);
    PostQuitMessage(0);
}

// A script's path argument in its DOS form: a Linux path (one with a "/")
// through the drive map, a missing file by its folder; DOS paths as given.
bool dos_path(const std::string &arg, std::string *out) {
    if (arg.find('/') == std::string::npos) {
        *out = arg;
        return true;
    }
    char resolved[PATH_MAX];
    std::string full;
    // realpath needs a path that exists. For a file still to be made, such as /tmp/new.txt, it
    // fails, so the folder /tmp is resolved alone and new.txt is put back behind it.
    if (realpath(arg.c_str(), resolved)) {
        full = resolved;
    } else {
        size_t slash = arg.rfind('/');
        // For a file directly in the root the slash is at 0 and the cut would give an empty folder
        // name, which realpath refuses.
        std::string folder = slash == 0 ? "/" : arg.substr(0, slash);
        if (!realpath(folder.c_str(), resolved))
            return false;
        // A folder that resolves to the root already ends in a slash, so none is added there.
        full = std::string(resolved) + (std::string(resolved) == "/" ? "" : "/") + arg.substr(slash + 1);
    }
    char d[DOS_MAXPATH];
    if (dos_from_linux(full.c_str(), d, sizeof d) != 0 || !d[0])
        return false;
    *out = d;
    return true;
}

// The script reader has already checked these texts, so this only converts: "65535" gives -1 and a
// left-out word, stored as "0", gives 0. A text that is no number would leave v at 0.
int16_t word(const std::string &s) {
    int v = 0;
    lmscript_word(s, &v);
    return static_cast<int16_t>(v);
}

// Runs one line: the procedure's answer; *text the header GETHEADER gave.
int16_t call(const LMSCRIPTLINE &l, std::string *text, std::string *error) {
    const LMPROCDEF *d = lmscript_proc(l.name);
    std::vector<std::string> a = l.args;
    // Only arguments marked as paths are converted. An empty one is passed on as an empty string,
    // since a left-out or "" path is a value of its own. On failure the procedure isn't called,
    // and the answer 0 counts as a failed line.
    for (size_t i = 0; d && i < a.size(); i++)
        if ((d->args[i] == 'p' || d->args[i] == 'P') && !a[i].empty() && !dos_path(a[i], &a[i])) {
            *error = "no DOS form for the path " + l.args[i];
            return 0;
        }
    auto p = [&](size_t i) { return a[i].c_str(); };
    // The procedures are grouped by shape, and each group has to agree with the argument letters
    // in kProcs. The reader fills in left-out arguments, so a[0] up to the last letter's index
    // exist. A new procedure needs its index in the enum, its row in kProcs and its case here.
    switch (l.proc) {
    case LMAPI_LOADCHAPT:
    case LMAPI_LOADPUBLI:
    case LMAPI_COLLECTIN:
    case LMAPI_DELETEALL:
    case LMAPI_WEIGHANCH:
    case LMAPI_GETLASTPA:
    case LMAPI_SETFIRSTP:
    case LMAPI_GETCHPNAM:
    case LMAPI_SELPRINTE:
        return proc<LMAPI_S>(l.proc)(p(0));
    case LMAPI_PRINTCHAP:
    case LMAPI_PRINTPUBL:
    case LMAPI_SETHEADER:
    case LMAPI_SETFIRSTC:
        return proc<LMAPI_WW>(l.proc)(word(a[0]), word(a[1]));
    case LMAPI_INDEXPUBL:
    case LMAPI_RENUMBER:
    case LMAPI_REANCHOR:
    case LMAPI_GETLASTSIDE:
    case LMAPI_SAVECHAPT:
    case LMAPI_TOCPUBLIC:
    case LMAPI_LUMATRAST:
        return proc<LMAPI_V>(l.proc)();
    case LMAPI_REFLOWTEX:
    case LMAPI_SETPRINTF:
        return proc<LMAPI_SW>(l.proc)(p(0), word(a[1]));
    case LMAPI_CREATEFRA:
        return proc<LMAPI_CREATE>(l.proc)(p(0), p(1), word(a[2]), word(a[3]), p(4), word(a[5]), word(a[6]),
                                          word(a[7]));
    case LMAPI_MODIFYFRA:
    case LMAPI_GETCHAPTE:
        return proc<LMAPI_SWW>(l.proc)(p(0), word(a[1]), word(a[2]));
    case LMAPI_GETHEADER: {
        // Zeroed beforehand and closed in its last byte afterwards, so the text ends inside the
        // buffer even when the procedure fills all 256 bytes.
        char buf[LMAPI_HEADER_BYTES] = {0};
        int16_t r = proc<LMAPI_OUT>(l.proc)(buf);
        buf[sizeof buf - 1] = 0;
        *text = buf;
        return r;
    }
    case LMAPI_GETLASTCO:
    case LMAPI_SETFIRSTSIDE:
    case LMAPI_REDRAW:
        return proc<LMAPI_W>(l.proc)(word(a[0]));
    default:
        *error = "not a procedure";
        return 0;
    }
}

// Runs at most one line per call. The running flag turns away a tick that arrives while a
// procedure is still at work, for instance when it handles messages itself; otherwise a second
// line would start inside the first.
void tick(HWND, UINT, UINT, DWORD) {
    if (!g_api.active || g_api.running)
        return;
    // While a menu command is open or the program hasn't started, no line is used up; the same one
    // is tried again at the next tick.
    if (g_api.busy || proc<LMAPI_V>(LMAPI_LUMATRAST)() != 0) {
        schedule();
        return;
    }
    // Reached when there was nothing to run at all: an empty script ends with status 0, and one
    // that was cleared for errors with status 1.
    if (g_api.next >= g_api.lines.size()) {
        finish();
        return;
    }
    g_api.running = true;
    // The index moves on before the call, so the line counts as taken however the procedure
    // answers.
    const LMSCRIPTLINE &l = g_api.lines[g_api.next++];
    std::string text, error;
    int16_t r = call(l, &text, &error);
    if (!error.empty())
        fprintf(stderr, "lmapi: line %d: %s\n", l.number, error.c_str());
    if (l.proc == LMAPI_GETHEADER && r)
        printf("%s %d \"%s\"\n", l.name.c_str(), r, text.c_str());
    else
        printf("%s %d\n", l.name.c_str(), r);
    // Standard output to a pipe or file is buffered; flushing lets a reader see each answer as it
    // comes.
    fflush(stdout);
    g_api.running = false;
    if (r == 0 && !l.tolerant) {
        g_api.failed = true;
        finish();
        return;
    }
    // A tolerated 0 lets the script go on but still counts: after "-SAVECHAPT" answers 0, later
    // lines run and the status is nevertheless 1.
    if (r == 0)
        g_api.failed = true;
    // Ends right after the last line instead of waiting for one more tick.
    if (g_api.next >= g_api.lines.size()) {
        finish();
        return;
    }
    schedule();
}

} // namespace

// With C linkage there can be no overloads, so this declaration makes the compiler reject a
// definition below whose parameters don't match the 29 of LMAPI_ARGS29.
LMAPI_EXPORT int16_t LMAPIINIT(LMAPI_ARGS29(FARPROC));

#define P(n) FARPROC p##n
LMAPI_EXPORT int16_t LMAPIINIT(P(1), P(2), P(3), P(4), P(5), P(6), P(7), P(8), P(9), P(10), P(11), P(12),
                               P(13), P(14), P(15), P(16), P(17), P(18), P(19), P(20), P(21), P(22), P(23),
                               P(24), P(25), P(26), P(27), P(28), P(29)) {
    const FARPROC all[LMAPI_PROCS] = {p1,  p2,  p3,  p4,  p5,  p6,  p7,  p8,  p9,  p10,
                                      p11, p12, p13, p14, p15, p16, p17, p18, p19, p20,
                                      p21, p22, p23, p24, p25, p26, p27, p28, p29};
#undef P
    g_api = APISTATE{};
    for (int i = 0; i < LMAPI_PROCS; i++) {
        // One null procedure refuses the whole set with 0, before a script is looked for or a
        // timer made.
        if (!all[i])
            return 0;
        g_api.procs[i] = all[i];
    }
    const char *script = getenv("MIRVO_LMAPI_SCRIPT");
    if (!script || !script[0])
        return 1; // idle
    const char *status = getenv("MIRVO_LMAPI_STATUS");
    g_api.status_path = status ? status : "";
    g_api.active = true;
    std::ifstream in(script, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    // The state of in tells whether the file could be opened. An empty file marks only the string
    // stream as failed, so it passes as a script without lines.
    if (!in || !lmscript_read(text.str(), &g_api.lines, &error)) {
        fprintf(stderr, "lmapi: %s: %s\n", script, in ? error.c_str() : "the script cannot be read\n");
        // The set-up goes on after a bad script, because the status file and the quit message both
        // come from finish(), which needs a tick to be reached.
        g_api.failed = true;
    }
    // The program's event wait hands messages without a window to the
    // program, so the timer belongs to a window of the add-on's own.
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.hInstance = GetModuleHandle(nullptr);
    wc.lpszClassName = "LmapiTimer";
    RegisterClass(&wc);
    g_api.window = CreateWindow("LmapiTimer", "", 0, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
    g_api.timer = g_api.window ? SetTimer(g_api.window, 1, kTick, tick) : 0;
    // Without a timer no tick would come, so the add-on goes idle and leaves the status file
    // unwritten.
    if (!g_api.timer) {
        fprintf(stderr, "lmapi: no timer for the script\n");
        g_api.active = false;
        return 1;
    }
    if (g_api.failed)
        g_api.lines.clear(); // nothing of a bad script runs; the program ends at once
    schedule();
    return 1;
}

// A flag, not a count: one 0 clears it whatever number of 1s came before. tick() reads it to hold
// lines back during a menu command.
LMAPI_EXPORT void LumatraBusy(int16_t busy) {
    g_api.busy = busy ? 1 : 0;
}

// The timer goes before the window it belongs to. finish() sets timer to 0, so a finished run
// isn't stopped twice, and the fresh state leaves a second call nothing to undo.
LMAPI_EXPORT void KillAPI(void) {
    if (g_api.timer)
        KillTimer(g_api.window, g_api.timer);
    if (g_api.window)
        DestroyWindow(g_api.window);
    g_api = APISTATE{};
}
