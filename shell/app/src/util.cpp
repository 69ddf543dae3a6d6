// Small helpers of the program: bounded strings, string resources, the
// run log and the logged message box.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app_internal.h"
#include "shell/lmalert.h"
#include "win/windows.h"

extern "C" {

// Cuts text to size - 1 bytes and terminates it: size 4 turns "abcdef" into "abc". A null text
// gives an empty string.
void app_copy(char *out, uint32_t size, const char *text) {
    if (!out || size == 0)
        return;
    size_t n = text ? strnlen(text, size - 1) : 0;
    memcpy(out, text ? text : "", n);
    out[n] = 0;
}

void app_join(char *out, uint32_t size, const char *dir, const char *name) {
    if (!out || size == 0)
        return;
    app_copy(out, size, dir);
    size_t n = strlen(out);
    // A directory ending in a backslash or colon gets no separator, so "C:" and "A" give "C:A".
    if (n == 0 || (out[n - 1] != '\\' && out[n - 1] != ':')) {
        if (n + 1 < size) {
            out[n++] = '\\';
            out[n] = 0;
        }
    }
    // If dir filled the buffer, n is size - 1 and this call writes just the terminator.
    app_copy(out + n, static_cast<uint32_t>(size - n), name);
}

// The result lasts through the next three calls; the fourth reuses its buffer.
const char *app_string(unsigned id, const char *fallback) {
    static char ring[4][512];
    static int next = 0;
    char *out = ring[next];
    next = (next + 1) & 3;
    if (LoadString(app_instance, id, out, sizeof ring[0]) <= 0)
        app_copy(out, sizeof ring[0], fallback);
    return out;
}

// Opens and closes the log for each line, so earlier lines survive a crash.
void app_log(const char *format, ...) {
    const char *path = getenv("MIRVO_LMWIN_LOG");
    if (!path || !*path)
        return;
    FILE *f = fopen(path, "a");
    if (!f)
        return;
    va_list ap;
    va_start(ap, format);
    vfprintf(f, format, ap);
    va_end(ap);
    fputc('\n', f);
    fclose(f);
}

int app_message_box(const char *text, const char *title, unsigned style) {
    app_log("message box: %s", text ? text : "");
    return alert_sink_message_box(text, title, style);
}

} // extern "C"
