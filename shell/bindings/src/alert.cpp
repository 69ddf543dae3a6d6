// Bracketed alerts over the alert library.
#include "bindings/alert.h"

#include <cstring>

#include "alert/alert.h"
#include "bindings/aes.h"

namespace {

// Longest alert string taken; anything beyond is not shown.
const size_t kAlertMax = 2048;

char alert_copy[kAlertMax + 1];
char alert_text[ALERT_TEXT_MAX + 1];
char alert_label[ALERT_LABELS][ALERT_LABEL_MAX + 1];

} // namespace

int16_t alert_bracketed(int16_t default_button, const char *alert) {
    size_t len = alert ? strnlen(alert, kAlertMax) : 0;
    memcpy(alert_copy, alert ? alert : "", len);
    alert_copy[len] = 0;
    alert_text[0] = 0;
    for (auto &l : alert_label)
        l[0] = 0;

    int16_t icon = len > 1 ? static_cast<int16_t>(alert_copy[1] - '0') : 0;

    // The text: '|' starts a new line, '&' is doubled so that it shows.
    size_t p = len > 4 ? 4 : len;
    size_t t = 0;
    for (; p < len && alert_copy[p] != ']'; p++) {
        char c = alert_copy[p];
        if (c == '&') {
            if (t + 2 > ALERT_TEXT_MAX)
                break;
            alert_text[t++] = '&';
            alert_text[t++] = '&';
        } else {
            if (t + 1 > ALERT_TEXT_MAX)
                break;
            alert_text[t++] = c == '|' ? '\n' : c;
        }
    }
    alert_text[t] = 0;
    // Go on at the closing bracket of the text (a text cut at its limit
    // skips the rest of itself).
    while (p < len && alert_copy[p] != ']')
        p++;
    if (len - p >= 2)
        p += 2;
    else
        p = len;

    // The labels: a fourth label would be one too many, so reading stops
    // where it begins and three are passed.
    int16_t labels = 1;
    size_t n = 0;
    for (; p < len && alert_copy[p] != ']'; p++) {
        char c = alert_copy[p];
        if (c == '|') {
            if (labels == ALERT_LABELS)
                break;
            labels++;
            n = 0;
            continue;
        }
        if (n < ALERT_LABEL_MAX) {
            alert_label[labels - 1][n++] = c;
            alert_label[labels - 1][n] = 0;
        }
    }
    return alert_show(icon, alert_text, labels, default_button, alert_label[0], alert_label[1],
                      alert_label[2]);
}

int16_t dlg_alert(int16_t default_button, const char *alert) {
    aes_int_in[0] = default_button;
    aes_addr_in[0] = const_cast<char *>(alert);
    if (!alert)
        return alert_bracketed(default_button, "");
    // A chained string is split on a copy: the first alert ends at the
    // first "]|".
    static char chain[kAlertMax + 1];
    size_t len = strnlen(alert, kAlertMax);
    memcpy(chain, alert, len);
    chain[len] = 0;
    const char *split = strstr(chain, "]|");
    if (split) {
        size_t at = static_cast<size_t>(split - chain) + 1;
        chain[at] = 0;
        alert_bracketed(default_button, chain);
        return alert_bracketed(default_button, chain + at + 1);
    }
    return alert_bracketed(default_button, chain);
}

int16_t alert_box(HWND owner, const char *text, const char *title, uint16_t style) {
    return alert_message_box(owner, text, title, style);
}
