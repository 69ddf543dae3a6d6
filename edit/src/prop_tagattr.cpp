// The tag attribute commands of the Paragraph menu: a working copy of the
// tag's record goes through the kind's form and back into the tag on OK;
// the ruling-line commands of tags and frames; the point-size text of the
// Set Font dialog.
#include <cstdio>
#include <cstring>

#include "compose/driver.h"
#include "docfiles/dfhost.h"
#include "edit/edit.h"
#include "edit/props.h"
#include "edit/tag_undo.h"
#include "edit/tagdlg.h"
#include "model/mdlstate.h"
#include "model/page.h"
#include "prop_tagforms.h"
#include "render/ruledlg.h"
#include "shell/lmmsg.h"

extern "C" {
int (*prop_tag_font_dialog)(int16_t kind, TAGREC *copy) = nullptr;
}

namespace {

bool any_tab_on(const TAGREC &t) {
    for (int n = 0; n < PROP_TABS; n++)
        if (prop_tab_alignment(&t, n))
            return true;
    return false;
}

// Runs the kind's form on the copy; 1 on OK.
int run_kind(int16_t kind, TAGREC &copy) {
    switch (kind) {
    case PTA_FONT:
    case PTA_WIDTH_FONT:
        return prop_tag_font_dialog ? prop_tag_font_dialog(kind, &copy) == 1 : 0;
    case PTA_TABS: {
        char caption[80];
        snprintf(caption, sizeof caption, "\"%.15s\" Tab Settings", copy.name);
        return prop_tab_settings(&copy, caption) == 1;
    }
    case PTA_ALIGNMENT:
    case PTA_SPACING:
    case PTA_BREAKS:
    case PTA_TYPOGRAPHY:
    case PTA_OVERRIDES:
        return prop_tag_form(kind, &copy);
    default:
        return 0;
    }
}

// Hyphenation switched on, or moved to the other of two different modules:
// the tag's text is composed anew.
bool hyphenation_changed(const TAGREC &stored, const TAGREC &copy) {
    if (!(copy.flags & TAGF_HYPHENATE))
        return false;
    if (!(stored.flags & TAGF_HYPHENATE))
        return true;
    return g_model.hyph_modules_differ && ((copy.flags ^ stored.flags) & TAGF_HYPH_SECOND);
}

} // namespace

extern "C" {

int16_t prop_tag_attributes(int16_t kind, NEARPTR tag) {
    if (!tag)
        tag = tag_list->deflt;
    const TAGREC *record = tagrec_host(tag);
    if (!record)
        return 0;
    if (kind < PTA_FONT || kind > PTA_OVERRIDES || kind == 4 || kind == 8)
        return 0; // no form of this kind
    if (kind != PTA_WIDTH_FONT) {
        undo_save_tag(tag);
        undo_code = UNDO_TAG_SETTINGS;
    }
    const TAGREC stored = *record;
    TAGREC copy = stored;
    ptag_metrics(&copy);
    if (!run_kind(kind, copy))
        return 0;
    // Justified text with tabs: a warning; the values stay.
    bool justified = copy.flags & TAGF_JUSTIFIED;
    if ((kind == PTA_TABS || (kind == PTA_ALIGNMENT && !(stored.flags & TAGF_JUSTIFIED))) && justified &&
        any_tab_on(copy))
        alert_msg(1, MSG_TAG_JUSTIFIED_TABS);
    if (hyphenation_changed(stored, copy))
        ptag_mark_paragraphs(tag);
    if (kind == PTA_WIDTH_FONT)
        return 1;
    ptag_metrics(&copy);
    ptag_store(tag, &copy);
    view_redraw(cur_page_no, 0, 3);
    df_style_changed = 1;
    return 1;
}

int16_t prop_ruling_command(int16_t which, NEARPTR node, int16_t for_frame) {
    if (!node || which < RULEDLG_ABOVE || which > RULEDLG_AROUND)
        return 0;
    return static_cast<int16_t>(rule_dialog(for_frame ? 0 : 1, which, node));
}

void prop_size_format(uint8_t size, uint16_t flags, char out[5]) {
    snprintf(out, 5, "%03u%c", static_cast<unsigned>(size % 1000), (flags & 0x8000) ? '5' : '0');
}

uint8_t prop_size_parse(const char *text, uint16_t *flags) {
    int points = 0, digits = 0, tenths = -1;
    const char *p = text ? text : "";
    while (*p == ' ')
        p++;
    for (; *p >= '0' && *p <= '9' && digits < 3; p++, digits++)
        points = points * 10 + (*p - '0');
    if (*p == '.')
        p++;
    if (*p >= '0' && *p <= '9')
        tenths = *p - '0';
    uint16_t f = flags ? *flags : 0;
    f &= static_cast<uint16_t>(~0x8000u);
    if (tenths >= 3 && tenths <= 7)
        f |= 0x8000u;
    else if (tenths >= 8)
        points++;
    if (points > 254)
        points = 254;
    if (flags)
        *flags = f;
    return static_cast<uint8_t>(points);
}

int16_t prop_font_hook_true(void) {
    return 1;
}

} // extern "C"
