// Alert sink and its recorder.
#include "shell/lmalert.h"

#include <cstdio>
#include <cstring>
#include <vector>

// Passes numbered alerts and message boxes to a replaceable sink, and prints them to stderr while
// no sink is set. The recorder is one such sink, installed through the same setter: it appends
// what it is given to a shared vector and answers at once, so a caller can look up afterwards what
// was raised.
LMSHELLFLAGS g_shell_flags;

namespace {

LMALERTSINK current_sink;
bool have_sink = false;

std::vector<ALERTREC> recorded;
int rec_answer = 0;

int rec_show(void *, int default_button, int number, const char *text) {
    ALERTREC r{};
    r.kind = 0;
    r.default_button = default_button;
    r.number = number;
    snprintf(r.text, sizeof r.text, "%s", text ? text : "");
    recorded.push_back(r);
    // Zero in rec_answer means "take the default button"; another value is returned as the answer
    // whatever the default is.
    return rec_answer ? rec_answer : default_button;
}

int rec_box(void *, const char *text, const char *title, unsigned style) {
    ALERTREC r{};
    r.kind = 1;
    r.number = -1;
    r.style = style;
    snprintf(r.text, sizeof r.text, "%s", text ? text : "");
    snprintf(r.title, sizeof r.title, "%s", title ? title : "");
    recorded.push_back(r);
    return rec_answer ? rec_answer : 1;
}

} // namespace

void alert_set_sink(const LMALERTSINK *sink) {
    if (sink) {
        // The struct is copied, so the caller's LMALERTSINK may go away, but whatever ctx points
        // to must outlive its use as the sink.
        current_sink = *sink;
        have_sink = true;
    } else {
        have_sink = false;
    }
}

int alert_sink_show(int default_button, int number, const char *text) {
    if (have_sink && current_sink.show)
        return current_sink.show(current_sink.ctx, default_button, number, text);
    fprintf(stderr, "alert %d: %s\n", number, text ? text : "");
    return default_button;
}

int alert_sink_message_box(const char *text, const char *title, unsigned style) {
    if (have_sink && current_sink.message_box)
        return current_sink.message_box(current_sink.ctx, text, title, style);
    fprintf(stderr, "%s%s%s\n", title ? title : "", title ? ": " : "", text ? text : "");
    return 1;
}

void alert_rec_install(int answer) {
    static const LMALERTSINK rec = {rec_show, rec_box, nullptr};
    alert_set_sink(&rec);
    rec_answer = answer;
    recorded.clear();
}

void alert_rec_clear(void) {
    recorded.clear();
}

int alert_rec_count(void) {
    return (int)recorded.size();
}

const ALERTREC *alert_rec_get(int i) {
    if (i < 0 || i >= (int)recorded.size())
        return nullptr;
    // The pointer goes into the vector, so the next recorded alert or a clear can invalidate it.
    return &recorded[(size_t)i];
}

int alert_rec_count_number(int n) {
    int c = 0;
    for (const ALERTREC &r : recorded)
        if (r.kind == 0 && r.number == n)
            c++;
    return c;
}
