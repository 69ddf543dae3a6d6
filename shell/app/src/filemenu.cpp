// The File menu's commands in the program: the document commands of the
// file-dialog library, Load Text/Picture, File Type/Rename and Remove
// Text/File, with what the program offers them (ending equation editing,
// drawing the chapter again, the clipboard's text). Manage Publication,
// Update Tag List and Set Font Attributes open dialogs that are reached
// through filemenu_link.cpp.
#include "filemenu.h"

#include <cstring>

#include "edit/textedit.h" // before the document files, whose message names it shares

#include "app_internal.h"
#include "docfiles/chpdoc.h"
#include "docfiles/dfhost.h"
#include "docfiles/fcmd.h"
#include "docfiles/fontsel.h"
#include "edit/edit.h"
#include "lmwin/ole.h"
#include "model/frame.h"
#include "model/textblock.h"
#include "win/windows.h"

extern "C" MEMHANDLE fcmd_clip_chain;

namespace {

void end_equation(void) {
    if (ed_equation_editing)
        spec_eqn_edit_toggle();
}

void redraw_all(void) {
    cmd_req.full_redraw = 1;
}

// The clipboard's text: kept by the file commands; the run log tells what
// was put on it (paragraphs and the first characters).
void clip_set_text(MEMHANDLE chain) {
    fcmd_clip_chain = chain;
    int paragraphs = 0;
    char start[41] = "";
    size_t n = 0;
    for (MEMHANDLE h = chain; h; h = mem_h_next(h)) {
        uint8_t *p = mem_lock(h, 1);
        uint16_t size = mem_h_size(h);
        for (uint16_t i = 0; p && i < size; i++) {
            if (p[i] == 25)
                paragraphs++;
            else if (p[i] >= 32 && n + 1 < sizeof start)
                start[n++] = (char)p[i];
        }
        mem_lock(h, 0);
    }
    start[n] = 0;
    app_log("clipboard: %d paragraphs: %s", paragraphs, start);
    // Other programs and a later Paste find the text on the clipboard.
    MEMHANDLE last = chain;
    for (unsigned guard = 0; last && mem_h_next(last) && guard < 65535u; guard++)
        last = mem_h_next(last);
    if (chain) {
        TEXTRANGE range{1, chain, 0, last, (uint16_t)(mem_h_size(last) ? mem_h_size(last) - 1 : 0)};
        clip_copy_text(&range);
    }
}

int width_mode(void) {
    return width_table_dialog(nullptr);
}

void install(void) {
    static bool done = false;
    if (done)
        return;
    done = true;
    fcmd_host.end_equation = end_equation;
    fcmd_host.refresh = redraw_all;
    fcmd_host.clip_set_text = clip_set_text;
    fcmd_host.pub_dialog = filemenu_pub_dialog;
    fcmd_host.install_style_tags = filemenu_install_style_tags;
    df_host.width_table_dialog = fcmd_width_table_dialog;
    fcmd_host.width_mode = width_mode;
    fcmd_host.paste = [](int16_t link, uint16_t format) { clip_edit_by_mode(2, link, format); };
}

} // namespace

extern "C" {

void filemenu_install(void) {
    install();
}

int filemenu_command(int16_t command) {
    install();
    NEARPTR frame = frame_current();
    switch (command) {
    case 24: // New: then the style sheet of the new chapter
        if (fcmd_new())
            fcmd_load_style();
        break;
    case 25:
        fcmd_open_chapter(0);
        cmd_req.menus_enable = 1;
        break;
    case 27:
    case 28: // Save, Save As: the object-linking document follows the chapter
        if (fcmd_save_chapter(command == 28)) {
            ole_rename_doc(app_chapter_name);
            ole_saved_doc();
        }
        cmd_req.menus_enable = 1;
        break;
    case 29:
        if (fcmd_revert())
            ole_revert_doc();
        break;
    case 31:
        fcmd_load_text(frame);
        break;
    case 32:
        fcmd_load_style();
        break;
    case 33:
        fcmd_save_style();
        break;
    case 35:
        fcmd_width_table();
        break;
    case 36:
        fcmd_publication();
        break;
    case 107:
        chp_cmd_remove_text(frame);
        break;
    case 108:
        chp_cmd_file_type(frame);
        break;
    case 130:
        filemenu_update_tags(frame);
        break;
    case 145:
        filemenu_font_attributes();
        break;
    case 47: // Paste, Paste Link: by editing mode, then the tools follow
    case 48:
        if (command == 47)
            fcmd_paste();
        else
            fcmd_paste_link();
        cmd_req.tools_refresh = 1;
        break;
    default:
        return 0;
    }
    if (df_chapter_recompose)
        cmd_req.full_redraw = 1;
    // Save, Revert and New follow the chapter's changed state.
    cmd_req.menus_enable = 1;
    return 1;
}

} // extern "C"
