// The chapter's companions owned by other modules, called at their fixed
// points of opening and saving; and the memory given back around a
// conversion.
#include "docfiles/chpparts.h"

// The chp_part functions pass their calls to pointers in chp_parts, so the modules behind them
// stay optional: a null pointer does nothing and gives the answer that lets saving go on, 1 for
// done or 0 for nothing changed. The conversion bracket notes in g_conv what each level gave back,
// and its end takes back just that, so begin and end must pair.
CHPPARTS chp_parts;

namespace {

// What the open bracket gave back, innermost last.
struct CONVSTATE {
    int depth;
    bool closed[8];
    bool freed[8];
} g_conv;

} // namespace

void chp_part_ftag_read(void) {
    if (chp_parts.ftag_read_file)
        chp_parts.ftag_read_file();
}

int chp_part_ftag_write(void) {
    return chp_parts.ftag_write_file ? chp_parts.ftag_write_file() : 1;
}

int chp_part_captions(int reading) {
    return chp_parts.caption_file_io ? chp_parts.caption_file_io(reading) : 1;
}

// Revoking comes first, so the old registration is gone before the new chapter goes in.
void chp_part_ole_new_doc(const char *chapter) {
    if (chp_parts.ole_revoke_doc)
        chp_parts.ole_revoke_doc();
    if (chp_parts.ole_register_doc)
        chp_parts.ole_register_doc(chapter);
}

int chp_part_ole_any_changed(void) {
    return chp_parts.ole_any_changed ? chp_parts.ole_any_changed() : 0;
}

int chp_part_ole_save_changed(void) {
    return chp_parts.ole_save_changed ? chp_parts.ole_save_changed() : 1;
}

void chp_part_ole_release(NEARPTR entry) {
    if (chp_parts.ole_release_for_entry)
        chp_parts.ole_release_for_entry(entry);
}

void chp_part_entities(const char *chapter) {
    if (chp_parts.ent_set_database)
        chp_parts.ent_set_database(chapter, nullptr);
}

void chp_part_entities_copy(const char *chapter) {
    if (chp_parts.ent_copy_database)
        chp_parts.ent_copy_database(chapter);
}

void chp_part_widths_free(void) {
    if (chp_parts.wid_derived_cache_free)
        chp_parts.wid_derived_cache_free();
}

void chp_conversion_begin(int picture) {
    int level = g_conv.depth < 8 ? g_conv.depth : 7;
    // Only the outermost bracket gives memory back; inner ones have it.
    bool outer = g_conv.depth == 0;
    bool reserve_held = true;
    // A picture conversion inside a plain one still frees the reserve; it skips this when an
    // enclosing level has done so.
    for (int i = 0; i < level; i++)
        if (g_conv.freed[i])
            reserve_held = false;
    g_conv.closed[level] = outer && chp_parts.resources_close;
    g_conv.freed[level] = picture && reserve_held && chp_parts.reserve_free;
    if (g_conv.closed[level])
        chp_parts.resources_close();
    if (g_conv.freed[level])
        chp_parts.reserve_free();
    g_conv.depth++;
}

void chp_conversion_end(void) {
    if (g_conv.depth <= 0)
        return;
    // The depth drops first so that level finds the slot begin filled. The reserve returns before
    // the resources, the reverse of begin.
    g_conv.depth--;
    int level = g_conv.depth < 8 ? g_conv.depth : 7;
    if (g_conv.freed[level] && chp_parts.reserve_take)
        chp_parts.reserve_take();
    if (g_conv.closed[level] && chp_parts.resources_open)
        chp_parts.resources_open();
    g_conv.closed[level] = g_conv.freed[level] = false;
}

int32_t chp_picture_reserve_bytes(int32_t bytes_per_line, int32_t planes, int32_t configured) {
    if (bytes_per_line < 0)
        bytes_per_line = 0;
    if (planes < 1)
        planes = 1;
    // Twenty lines rounded up to a multiple of 16: 81 bytes give 1620, then 1632. Three planes
    // make 4896, and a configured 4000 caps that to 4000.
    int64_t rows = ((int64_t)bytes_per_line * 20 + 15) / 16 * 16;
    int64_t want = rows * planes;
    if (configured < 0)
        configured = 0;
    return (int32_t)(want < configured ? want : configured);
}
