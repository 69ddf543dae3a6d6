// The status line: slot texts shown only when they change, messages by
// number in a slot, the page and chapter indicator, and the limit check on
// the number of tags.
#include <cstring>

#include "app_internal.h"
#include "lmwin/ui.h"
#include "lmwinlib/lmwinlib.h"
#include "shell/lmalert.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

extern "C" {

int16_t status_entity_refs;
char status_slots[3][STATUS_SLOT_BYTES];

namespace {

int16_t g_tag_warned; // alert 1138 was shown for this chapter

} // namespace

int16_t status_set_slot(int16_t slot, const char *text, char *buffer) {
    const char *t = text ? text : "";
    if (buffer && strncmp(buffer, t, STATUS_SLOT_BYTES - 1) == 0)
        return 0;
    if (buffer)
        app_copy(buffer, STATUS_SLOT_BYTES, t);
    // The window library numbers its slots from the other end.
    lmw_status_slot(static_cast<int16_t>(45 - slot), buffer ? buffer : t);
    return 1;
}

void status_set_msg(int n, int16_t slot, char *buffer) {
    char text[STATUS_SLOT_BYTES];
    if (status_entity_refs && n == 1184)
        app_copy(text, sizeof text, app_string(28963, "Entity Reference"));
    else if (status_entity_refs && n == 1185)
        app_copy(text, sizeof text, app_string(28964, "Define Entity"));
    else
        app_copy(text, sizeof text, msg_text(n));
    status_set_slot(slot, text, buffer);
}

void status_page_indicator(int16_t kind, int16_t page) {
    if (page == 32000) {
        status_set_msg(kind, 43, status_slots[0]);
        return;
    }
    status_set_msg(kind != 0 ? 1084 : 1085, 45, status_slots[2]);
    char digits[5];
    int_to_dec4(static_cast<int16_t>(page + 1), digits);
    status_set_slot(44, digits, status_slots[1]);
}

int16_t tag_count_check(int16_t count) {
    if (count < 128)
        return 1;
    bool quiet = (g_shell_flags.program_flags & PFLAG_NO_REPEATED_WARNINGS) && g_tag_warned;
    if (!quiet)
        alert_msg(1, 1138);
    g_tag_warned = 1;
    return 0;
}

void tag_count_new_chapter(void) {
    g_tag_warned = 0;
}

} // extern "C"
