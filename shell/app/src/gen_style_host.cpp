// Print Stylesheet: the style-sheet report of the open chapter. Gathers the
// chapter's settings, its page frame, the colour table and the tag list,
// asks for the report's name and writes it.
#include <cstdio>
#include <cstring>
#include <vector>

#include "app_internal.h"
#include "dialogs/dlgtree.h"
#include "dialogs/meas.h"
#include "docfiles/chpdoc.h"
#include "docfiles/gen.h"
#include "docfiles/gendlg.h"
#include "docfiles/genstyle.h"
#include "docfiles/paths.h"
#include "docfiles/widtable.h"
#include "model/chpfile.h"
#include "model/frame.h"
#include "model/page.h"
#include "model/ptag.h"
#include "render/colour.h"
#include "render/fonts.h"
#include "shell/lmmsg.h"

namespace {

// The measurement group of a tree with its unit button.
int16_t measure(int16_t tree, int16_t button, uint16_t value, int16_t fine, char *digits, int16_t *unit,
                int16_t *two_decimals) {
    for (int i = 0; i < MEAS_ENTRIES; i++) {
        const MEASENTRY &e = g_meas_table[i];
        if (e.tree != tree || e.button != button || ((e.flags & MEAS_F9600) != 0) != (fine != 0) || !e.count)
            continue;
        uint16_t object = static_cast<uint16_t>(e.fields[0] | (fine ? MEAS_OBJ9600 : 0));
        uint16_t bit = 0;
        const MEASENTRY *found = nullptr;
        int32_t scale = 0, limit = 0;
        if (meas_unit_lookup(tree, object, &bit, &found, &scale, &limit) < 0)
            return 0;
        meas_format(tree, object, value, digits);
        *unit = bit == MEAS_BIT_CM ? GEN_UNIT_CM : bit == MEAS_BIT_PICA ? GEN_UNIT_PICA
                                                 : bit == MEAS_BIT_POINT ? GEN_UNIT_POINT
                                                                         : GEN_UNIT_INCH;
        *two_decimals = scale == 100;
        return 1;
    }
    return 0;
}

const char *unit_name(int16_t unit) {
    static char name[32];
    if (unit >= 0 && unit < 4 && g_dlg_rsc.unit_names[unit][0])
        return g_dlg_rsc.unit_names[unit];
    // The unit names of the message file (fields 8 to 11 of message 1171).
    const char *t = msg_text(1171);
    for (int k = 0; k < 8 + unit && t; k++) {
        t = std::strchr(t, '|');
        if (t)
            t++;
    }
    name[0] = 0;
    if (t) {
        size_t n = std::strcspn(t, "|");
        std::snprintf(name, sizeof name, "%.*s", static_cast<int>(n), t);
    }
    return name;
}

// The name of a face entry of the width table (the first sits at 0).
const char *face_of(uint16_t face) {
    static char name[sizeof(WIDFACE{}.name) + 1];
    WIDFACE *f = wid_face(face);
    name[0] = 0;
    if (f)
        std::snprintf(name, sizeof name, "%.*s", static_cast<int>(strnlen(f->name, sizeof f->name)), f->name);
    return name;
}

// The face entry of the tag's face id (or of the id its slot holds).
const char *face_name(uint8_t slot, uint16_t face_id) {
    const uint16_t id = face_id ? face_id : rnd_slot_font_id(slot);
    uint16_t f = 0;
    for (int guard = 0; guard < 1024 && wid_face(f); guard++) {
        if (wid_face_id(f) == id)
            return face_of(f);
        f = wid_next(f);
        if (!f)
            break;
    }
    return "";
}

const char *select_face(uint8_t slot, uint8_t size, uint16_t style, uint8_t colour) {
    rnd_set_font(slot, size, style, colour, 0, 0);
    return face_of(rnd_cur.face);
}

void missing_string(int16_t number) {
    char text[256];
    msg_missing_string_alert(text, sizeof text, static_cast<unsigned>(number));
}

} // namespace

extern "C" {

// The report: its name asked for (the documents folder first), then the
// chapter's settings and style sheet written through the safe output.
int app_style_report(void) {
    flow_reset_all();
    char dir_mask[DOS_MAXPATH], path[DOS_MAXPATH];
    path_set_name(chp_documents_dir, "*.GEN", "*.GEN", dir_mask, sizeof dir_mask);
    if (!fcmd_file_dialog || !fcmd_file_dialog(0, dir_mask, "*.GEN", path)) {
        app_log("style report: no name chosen");
        return 0;
    }
    if (!gen_may_replace(path))
        return 0;

    gen_style_host = GENSTYLEHOST{};
    gen_style_host.object_text = gen_style_tree_text;
    gen_style_host.measure = measure;
    gen_style_host.unit_name = unit_name;
    gen_style_host.face_name = face_name;
    gen_style_host.select_face = select_face;
    gen_style_host.missing_string = missing_string;

    GENSTYLEDATA d{};
    d.style_path = chapter_set.style_path;
    d.chapter_flags = chapter_flags;
    for (int n = 0; n < CHP_NUMSTRINGS; n++)
        d.numbering[n] = chapter_set.numstrings[n];
    static uint8_t attr[sizeof(FRAMEATTR)];
    PAGEREC *page = cur_page ? page_host(cur_page) : nullptr;
    NEARPTR frame = page ? page->page_frame : 0;
    FRAMEREC *fr = frame ? frame_host(frame) : nullptr;
    FRAMEATTR *fa = frame ? frame_attr(frame) : nullptr;
    if (fr && fa) {
        std::memcpy(attr, fa, sizeof attr);
        d.frame_attr = attr;
        d.frame_flags = fr->flags;
        d.frame_x = fr->x;
        d.frame_y = fr->y;
        d.frame_w = fr->w;
        d.frame_h = fr->h;
    }
    d.colours = reinterpret_cast<const uint8_t *>(color_table);

    // The tag list, its first tag the default.
    std::vector<std::vector<uint8_t>> records;
    NEARPTR t = tag_lists[TAGLIST_BODY].first;
    for (int guard = 0; t && guard < 4 * TAG_LIST_MAX; guard++) {
        if (const TAGREC *r = tagrec_host(t)) {
            const uint8_t *b = reinterpret_cast<const uint8_t *>(r);
            records.emplace_back(b, b + sizeof(TAGREC));
        }
        t = tagnode_host(t) ? tagnode_host(t)->next : 0;
    }
    std::vector<const uint8_t *> tags;
    for (auto &r : records)
        tags.push_back(r.data());
    d.tag_count = static_cast<int16_t>(tags.size());
    d.tags = tags.data();

    int done = gen_style_write(&d, path);
    app_log("style report %s: %s", path, done ? "written" : "failed");
    if (!done && gen_host.ask)
        gen_host.ask(156, "", 1);
    return done;
}

} // extern "C"
