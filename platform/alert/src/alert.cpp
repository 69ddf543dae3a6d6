// The alert library: the answer queue, the log, and the two ordinals.
#include "alert/alert.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#ifdef ALERT_WITH_WINDOWS
#include "win/user.h"
#endif

namespace {

std::deque<int16_t> answers;
std::vector<ALERT_RECORD> log_entries;
bool env_read = false;

void read_env() {
    if (env_read)
        return;
    env_read = true;
    const char *s = getenv("MIRVO_ALERT_ANSWERS");
    if (!s)
        return;
    std::string text(s);
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        std::string part = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        char *end = nullptr;
        long v = strtol(part.c_str(), &end, 10);
        if (end != part.c_str() && v >= -32768 && v <= 32767)
            answers.push_back(static_cast<int16_t>(v));
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
}

bool take(int16_t *answer) {
    read_env();
    if (answers.empty())
        return false;
    *answer = answers.front();
    answers.pop_front();
    return true;
}

void copy(char *out, size_t size, const char *in) {
    size_t n = in ? strnlen(in, size - 1) : 0;
    if (n)
        memcpy(out, in, n);
    out[n] = 0;
}

} // namespace

extern "C" {

int16_t alert_show(int16_t icon, const char *text, int16_t labels, int16_t default_button, const char *label1,
                   const char *label2, const char *label3) {
    ALERT_RECORD r{};
    r.kind = 2;
    r.icon = icon;
    copy(r.text, sizeof r.text, text);
    r.labels = labels;
    r.default_button = default_button;
    const char *ls[ALERT_LABELS] = {label1, label2, label3};
    for (int i = 0; i < ALERT_LABELS; i++)
        copy(r.label[i], sizeof r.label[i], ls[i]);
    // Buttons shown: one at least, three at most.
    int16_t shown =
        labels < 1 ? int16_t{1} : (labels > int16_t{ALERT_LABELS} ? int16_t{ALERT_LABELS} : labels);
    int16_t answer;
    if (!take(&answer))
        answer = default_button >= 1 && default_button <= shown ? default_button : 1;
    if (answer < 1 || answer > shown)
        answer = answer < 1 ? 1 : shown;
    r.answer = answer;
    log_entries.push_back(r);
    return answer;
}

int16_t alert_message_box(HWND owner, const char *text, const char *title, uint16_t style) {
    ALERT_RECORD r{};
    r.kind = 4;
    copy(r.text, sizeof r.text, text);
    copy(r.title, sizeof r.title, title);
    r.style = style;
    int16_t answer;
    if (!take(&answer)) {
#ifdef ALERT_WITH_WINDOWS
        answer = static_cast<int16_t>(MessageBox(owner, text, title, style));
#else
        (void)owner;
        // Without a window system: the default button of the box's kind.
        static const int16_t first[6] = {1, 1, 3, 6, 6, 4}; // IDOK, IDOK, IDABORT, IDYES, IDYES, IDRETRY
        static const int16_t second[6] = {1, 2, 4, 7, 7, 2};
        static const int16_t third[6] = {1, 2, 5, 2, 7, 2};
        int kind = style & 0x0F;
        int def = (style >> 8) & 0x0F;
        if (kind > 5)
            kind = 0;
        answer = def == 1 ? second[kind] : (def == 2 ? third[kind] : first[kind]);
#endif
    }
    r.answer = answer;
    log_entries.push_back(r);
    return answer;
}

void alert_answer(int16_t answer) {
    read_env();
    answers.push_back(answer);
}

void alert_reset(void) {
    answers.clear();
    log_entries.clear();
    env_read = true;
}

int alert_log_count(void) {
    return static_cast<int>(log_entries.size());
}

const ALERT_RECORD *alert_log_get(int index) {
    if (index < 0 || index >= static_cast<int>(log_entries.size()))
        return nullptr;
    return &log_entries[index];
}

} // extern "C"
