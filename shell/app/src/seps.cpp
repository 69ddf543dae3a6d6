// The separation plug-in, Define Colors and Set Screening: loading gray.dll
// from the program directory, its popup before Help, its share of the main
// window's messages, the separation engine as the printer uses it, the
// outside colour and screening dialogs, and INFOPROC with the shared blocks
// it answers.
#include "lmwin/seps.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "app_internal.h"
#include "docfiles/chpdoc.h"
#include "docfiles/dfhost.h"
#include "dos/dos.h"
#include "lmscrmod/lmscrmod.h"
#include "lmwinlib/print.h"
#include "model/chpfile.h"
#include "model/frame.h"
#include "palette/palette.h"
#include "render/colour.h"
#include "render/prtjob.h"
#include "render/prtset.h"

extern "C" {

// Connects the program to an optional separation library and keeps what both share in sep_plugin:
// the handles, entry points and memory blocks. sep_load_plugin must come first, since it makes the
// blocks and the INFOPROC instance, then fills the entry points that sep_insert_menu,
// sep_forward_message and sep_engine call. Calls back from the library arrive at INFOPROC, which
// answers with block handles or changes the chapter. The printer reaches the engine through hooks
// set once it has started. sep_free_plugin undoes the loading, after which the entry functions
// answer as if no plug-in existed.
SEPPLUGIN sep_plugin = {nullptr, nullptr, nullptr, nullptr, nullptr, -1, nullptr, nullptr, 0, nullptr, {}};
// Called by sep_notify when its second argument is 1; while it is null that request does nothing.
void (*sep_run_around_hook)(void);

} // extern "C"

namespace {

// Bytes of each shared block, in the order of SEP_BLOCK_*.
const uint32_t kBlockBytes[SEP_BLOCK_COUNT] = {
    14, 25, SEP_PICTURE_BYTES, 10, 10, SEP_PLACEMENT_BYTES, SEP_HOME_BYTES};

// The program's own blocks (made at start-up): the colour table copy, the
// screening block and the separation settings.
HGLOBAL colour_copy_block(void) {
    return app_blocks[0];
}
HGLOBAL screening_block(void) {
    return app_blocks[2];
}
HGLOBAL separation_block(void) {
    return app_blocks[3];
}

// Reads a word low byte first, one byte at a time, so odd offsets such as 129 work. Bytes C8 00
// give 200.
uint16_t get16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
void put16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// A block's bytes while it is locked; the block stays locked by its maker,
// so the address holds.
uint8_t *bytes(HGLOBAL block) {
    if (!block)
        return nullptr;
    auto *p = static_cast<uint8_t *>(GlobalLock(block));
    if (p)
        GlobalUnlock(block);
    return p;
}

intptr_t as_answer(HGLOBAL block) {
    return reinterpret_cast<intptr_t>(block);
}

// The colour table copy brought up to date from the working copy, answered.
HGLOBAL colour_copy_current(void) {
    // The copy is overwritten from color_work on each call, so edits made in the block last only
    // if info_colours_changed has stored them in color_work first.
    uint8_t *p = bytes(colour_copy_block());
    if (p)
        std::memcpy(p, color_work, CLR_TABLE_BYTES);
    return colour_copy_block();
}

// Each handle is cleared once freed, so a second call does nothing and make_shared_blocks can
// allocate again.
void free_shared_blocks(void) {
    for (HGLOBAL &b : sep_plugin.blocks)
        if (b) {
            GlobalFree(b);
            b = nullptr;
        }
    if (sep_plugin.title) {
        GlobalFree(sep_plugin.title);
        sep_plugin.title = nullptr;
    }
}

// Blocks that already exist are kept with their contents. On failure the ones made so far stay
// allocated, and sep_load_plugin releases them through sep_free_plugin.
bool make_shared_blocks(void) {
    for (int i = 0; i < SEP_BLOCK_COUNT; i++) {
        if (!sep_plugin.blocks[i])
            sep_plugin.blocks[i] = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE, kBlockBytes[i]);
        if (!sep_plugin.blocks[i])
            return false;
    }
    uint8_t *picture = bytes(sep_plugin.blocks[SEP_BLOCK_PICTURE]);
    // Bytes 0 to 128 hold a file name, and four words follow at 129, 131, 133 and 135. These
    // starting values match what info_picture gives with no frame selected and no separation
    // settings.
    put16(picture + 129, 1);
    put16(picture + 131, 1);
    put16(picture + 133, 200);
    put16(picture + 135, 0);
    return true;
}

// The selected frame and its record, or null.
FRAMEREC *selected_frame(NEARPTR *frame_out) {
    NEARPTR frame = frame_current();
    if (frame_out)
        *frame_out = frame;
    return frame ? frame_host(frame) : nullptr;
}

// A file added to the chapter and attached to the selected frame the way
// the File menu's Load does, with the reformat and menu requests carried out.
void place_file(uint8_t kind, uint8_t format, const char *name) {
    // cmd_before and cmd_after enclose the change. The cmd_req fields have to be set between them,
    // because cmd_after comes after the last request is recorded.
    cmd_before();
    NEARPTR entry = chp_file_add(kind, format, nullptr, name);
    if (entry) {
        int flag = 0, code = 0;
        chp_file_attach(0, entry, &flag, &code);
        df_chapter_changed = 1;
        cmd_req.reformat_kind = 2;
        cmd_req.reformat_frame = 0;
        cmd_req.menus_enable = 1;
    }
    cmd_after();
}

// Request 500: a selected picture frame's image.
intptr_t info_picture_raster(intptr_t value, int16_t word) {
    NEARPTR frame = 0;
    FRAMEREC *f = selected_frame(&frame);
    // The low four bits of kind select the frame type, so flags in the high bits do not disturb
    // the test. A picture frame with no file attached is turned away too.
    if (!f || (f->kind & 0x0F) != 2 || !f->file_entry)
        return 0;
    CHPFILEDESC *d = chp_file_desc(f->file_entry);
    if (!d)
        return 0;
    char name[DOS_MAXPATH];
    app_copy(name, sizeof name, reinterpret_cast<const char *>(d->path));
    // A dot counts as an extension only after the last backslash. C:\ART\LOGO.EPS becomes
    // C:\ART\LOGO.IMG, while C:\MY.DIR\LOGO has its dot in the folder name and gets .IMG appended.
    char *dot = std::strrchr(name, '.');
    char *slash = std::strrchr(name, '\\');
    if (!dot || (slash && dot < slash))
        dot = name + std::strlen(name);
    // Four characters and the terminating zero must fit from dot onwards, so a sum equal to the
    // buffer size is already too long.
    if (static_cast<size_t>(dot - name) + 4 >= sizeof name)
        return 0;
    std::strcpy(dot, ".IMG");
    uint8_t attributes = 0;
    const bool found = dos_get_attributes(name, &attributes) == 0 && !(attributes & DOS_ATTR_DIRECTORY);
    // With both arguments zero the caller asks just whether the .IMG file exists and gets 1 or 0
    // instead of a block handle.
    if (value == 0 && word == 0)
        return found ? 1 : 0;
    uint8_t *raster = bytes(sep_plugin.blocks[SEP_BLOCK_RASTER]);
    if (!raster)
        return 0;
    // This form hands out the block with all ten bytes cleared. The form below writes bytes 2 to 5
    // and leaves the others as they were.
    if (value == 0 && word == 1) {
        std::memset(raster, 0, 10);
        return as_answer(sep_plugin.blocks[SEP_BLOCK_RASTER]);
    }
    // The raster reader of the window library is not part of this program:
    // the block carries the frame's two values and no raster.
    put16(raster + 2, static_cast<uint16_t>(f->w));
    put16(raster + 4, static_cast<uint16_t>(f->h));
    return as_answer(sep_plugin.blocks[SEP_BLOCK_RASTER]);
}

// Request 600: the ten plug-in bytes of the selected frame's attributes.
intptr_t info_frame_bytes(intptr_t value) {
    // The value gives the direction: nonzero copies attribute bytes 198 to 207 into the block and
    // answers its handle, zero copies the block back into the frame and marks the chapter changed.
    // With no frame selected, a read answers the block with its earlier contents and a write does
    // nothing.
    NEARPTR frame = 0;
    selected_frame(&frame);
    FRAMEATTR *a = frame ? frame_attr(frame) : nullptr;
    uint8_t *block = bytes(sep_plugin.blocks[SEP_BLOCK_FRAME_BYTES]);
    if (!block)
        return 0;
    auto *raw = reinterpret_cast<uint8_t *>(a);
    if (value != 0) {
        if (raw)
            std::memcpy(block, raw + 198, 10);
        return as_answer(sep_plugin.blocks[SEP_BLOCK_FRAME_BYTES]);
    }
    if (raw) {
        std::memcpy(raw + 198, block, 10);
        df_chapter_changed = 1;
    }
    return 0;
}

// Request 800: the picture block filled, or its file placed as an image.
intptr_t info_picture(intptr_t value) {
    // The value gives the direction here as well. Nonzero fills the four words and leaves the name
    // bytes alone; zero takes the name the plug-in left in the block and places the matching
    // image.
    uint8_t *picture = bytes(sep_plugin.blocks[SEP_BLOCK_PICTURE]);
    if (!picture)
        return 0;
    if (value != 0) {
        NEARPTR frame = 0;
        FRAMEREC *f = selected_frame(&frame);
        put16(picture + 129, f ? static_cast<uint16_t>(f->w) : 1);
        put16(picture + 131, f ? static_cast<uint16_t>(f->h) : 1);
        put16(picture + 135, 0);
        const uint8_t *settings = bytes(separation_block());
        // The word at 133 comes from offset 22 of the separation settings, the same word the
        // screening functions exchange with offset 6 of the screening block.
        put16(picture + 133, settings ? get16(settings + 22) : 200);
        return as_answer(sep_plugin.blocks[SEP_BLOCK_PICTURE]);
    }
    char raw[129];
    // Working on a private copy leaves the plug-in's own name unchanged when the extension is
    // replaced.
    std::memcpy(raw, picture, 129);
    // The image the plug-in wrote beside its file.
    char *end = static_cast<char *>(std::memchr(raw, 0, 129));
    // A name with no zero in its 129 bytes is refused, because the string searches below would run
    // past the array.
    if (!end)
        return 0;
    char *dot = std::strrchr(raw, '.');
    char *slash = std::strrchr(raw, '\\');
    if (!dot || (slash && dot < slash))
        dot = end;
    // The longest stem that passes has 124 characters: with .img and the zero it fills the 129
    // bytes exactly.
    if (dot - raw + 4 >= 129)
        return 0;
    std::strcpy(dot, ".img");
    char name[DOS_MAXPATH];
    // The changed name is checked, not the one the plug-in supplied, so the .img file itself must
    // exist. The full DOS path that comes back is what enters the chapter.
    if (!sep_checked_file_name(raw, sizeof raw, name, sizeof name)) {
        app_log("plug-in image refused: %s", raw);
        return 0;
    }
    place_file(CHPK_IMAGE, 3, name);
    return 0;
}

intptr_t info_help(intptr_t value, int16_t word) {
    // Nonzero holds the help hook before the notify window hears of it, and zero releases it
    // before the matching message. A hold answers word, a release answers 0.
    if (value != 0) {
        help_hook_hold(1);
        if (sep_plugin.notify)
            SendMessage(sep_plugin.notify, SEP_MSG_HELP_HELD, static_cast<WPARAM>(word), 0);
        return word;
    }
    help_hook_hold(0);
    if (sep_plugin.notify)
        SendMessage(sep_plugin.notify, SEP_MSG_HELP_RELEASED, static_cast<WPARAM>(word), 0);
    return 0;
}

// Request 1100: the edited colours become the chapter's.
intptr_t info_colours_changed(void) {
    const uint8_t *copy = bytes(colour_copy_block());
    if (copy) {
        // Both tables take the edit. Had color_work been left out, the next colour_copy_current
        // would put the old colours back into the block.
        std::memcpy(color_work, copy, CLR_TABLE_BYTES);
        std::memcpy(color_table, copy, CLR_TABLE_BYTES);
    }
    df_style_changed = 1;
    cmd_req.full_redraw = 1;
    if (app_main_hwnd)
        InvalidateRect(app_main_hwnd, nullptr, TRUE);
    return 0;
}

// Request 1200: the separation settings' screening back into the screening block.
intptr_t info_screening_back(void) {
    // The reverse of the copy in sep_set_screening: settings offsets 18, 20 and 22 go to screening
    // offsets 0, 2 and 6. The word at screening offset 4 is left alone, and both places must keep
    // the same pairs.
    const uint8_t *settings = bytes(separation_block());
    uint8_t *screening = bytes(screening_block());
    if (settings && screening) {
        put16(screening + 0, get16(settings + 18));
        put16(screening + 2, get16(settings + 20));
        put16(screening + 6, get16(settings + 22));
    }
    df_chapter_changed = 1;
    cmd_enable(24, 1);
    cmd_enable(29, 1);
    if (app_main_hwnd)
        PostMessage(app_main_hwnd, SEP_MSG_NOTIFY, 0, 0);
    return 0;
}

intptr_t info_home(intptr_t value) {
    if (value == 0)
        return 0;
    uint8_t *home = bytes(sep_plugin.blocks[SEP_BLOCK_HOME]);
    if (!home)
        return 0;
    // Clearing the block first leaves no remains of an earlier, longer path behind the new one.
    // The word 1 comes first and the program directory starts at byte 2.
    std::memset(home, 0, SEP_HOME_BYTES);
    put16(home, 1);
    app_copy(reinterpret_cast<char *>(home + 2), SEP_HOME_BYTES - 2, app_prog_dir);
    return as_answer(sep_plugin.blocks[SEP_BLOCK_HOME]);
}

// The printer's view of the plug-in.
int16_t printer_plugin_loaded(void) {
    // Asks at the time of the call, so the hook can stay installed when the library is absent or
    // has been freed.
    return sep_is_loaded();
}

const void *printer_plugin_plate(const uint8_t *document, const uint8_t *exchange) {
    // The engine's answer is taken as the handle of a global text block, and zero means there is
    // nothing to print for this plate. The cast is needed because the engine's block parameter is
    // not const.
    intptr_t answer =
        sep_engine(SEPS_PLATE, reinterpret_cast<intptr_t>(document), const_cast<uint8_t *>(exchange));
    if (answer)
        sep_passthrough_text(reinterpret_cast<HGLOBAL>(answer));
    return nullptr; // already handed to the printer
}

void printer_plugin_end(void) {
    sep_engine(SEPS_END, 0, nullptr);
}

int16_t dialog_plugin_present(void) {
    return sep_is_loaded();
}

// An outside library of the program directory, loaded by its full path.
HINSTANCE load_from_program_dir(const char *name) {
    char path[DOS_MAXPATH];
    app_join(path, sizeof path, app_prog_dir, name);
    // OF_EXIST only tests that the file can be opened and leaves no handle open, so a missing
    // library ends here without a load attempt.
    OFSTRUCT of{};
    if (OpenFile(path, &of, OF_EXIST) == HFILE_ERROR)
        return nullptr;
    HINSTANCE library = LoadLibrary(path);
    // LoadLibrary reports failure with values below 32, not just with null, so a plain null test
    // would take an error code for a module.
    if (reinterpret_cast<uintptr_t>(library) < 32)
        return nullptr;
    return library;
}

template <typename T> T proc_of(HINSTANCE library, const char *name) {
    // The pointer's bytes are copied into the wanted function type instead of being cast. A
    // missing entry stays null, and callers must test for that before calling.
    FARPROC p = GetProcAddress(library, name);
    T out = nullptr;
    static_assert(sizeof out == sizeof p, "procedures are pointer wide");
    std::memcpy(&out, &p, sizeof out);
    return out;
}

} // namespace

extern "C" {

intptr_t INFOPROC(int16_t request, intptr_t value, int16_t word) {
    // For several requests value is a switch between asking and telling: nonzero asks for a block
    // in INFO_PLACEMENT and INFO_PICTURE, but stores a value in INFO_PALETTE. An unknown request
    // answers 0, the same as a refusal.
    switch (request) {
    case INFO_PALETTE:
        if (value != 0) {
            // Kept for clr_define_colors, which passes it on to the colour dialog.
            sep_plugin.palette = value;
            return 0;
        }
        return as_answer(colour_copy_current());
    case INFO_BLOCK_14:
        return as_answer(sep_plugin.blocks[SEP_BLOCK_14]);
    case INFO_DOCUMENT:
        return as_answer(sep_plugin.blocks[SEP_BLOCK_25]);
    case INFO_PICTURE_RASTER:
        return info_picture_raster(value, word);
    case INFO_FRAME_BYTES:
        return info_frame_bytes(value);
    case INFO_SEPARATION:
        // This block is one of the program's own from app_blocks, so free_shared_blocks does not
        // touch it.
        return as_answer(separation_block());
    case INFO_PICTURE:
        return info_picture(value);
    case INFO_HELP:
        return info_help(value, word);
    case INFO_PLACEMENT:
        if (value != 0)
            return as_answer(sep_plugin.blocks[SEP_BLOCK_PLACEMENT]);
        // The placement is requested by a posted message, so the plug-in's call returns before the
        // main window acts on the block.
        if (app_main_hwnd)
            PostMessage(app_main_hwnd, SEP_MSG_PLACE_FILE, 0, 0);
        return 0;
    case INFO_COLOURS_CHANGED:
        return info_colours_changed();
    case INFO_SCREENING_BACK:
        return info_screening_back();
    case INFO_HOME:
        return info_home(value);
    default:
        return 0;
    }
}

int16_t sep_checked_file_name(const char *block, uint32_t size, char *out, uint32_t out_size) {
    // Turns a name from a shared block into a full DOS path, or answers 0 with out empty. The name
    // must be ended within size bytes, not be empty, fit in out, and belong to an existing file
    // that is not a directory.
    if (!block || !out || out_size == 0)
        return 0;
    out[0] = 0;
    const char *end = static_cast<const char *>(std::memchr(block, 0, size));
    if (!end || end == block || static_cast<uint32_t>(end - block) >= out_size)
        return 0;
    char full[DOS_MAXPATH];
    if (dos_full_path(block, full, sizeof full) != 0)
        return 0;
    uint8_t attributes = 0;
    if (dos_get_attributes(full, &attributes) != 0 || (attributes & DOS_ATTR_DIRECTORY))
        return 0;
    // The file, with every link followed, lies inside its drive's folder.
    char linux_path[PATH_MAX], root[4] = {full[0], ':', '\\', 0}, linux_root[PATH_MAX];
    if (dos_to_linux(full, 1, linux_path, sizeof linux_path) != 0 ||
        dos_to_linux(root, 1, linux_root, sizeof linux_root) != 0)
        return 0;
    // realpath resolves links and dot-dot steps and fails when a path does not exist. The drive's
    // root is resolved too, since it may itself be a link and the two could not be compared
    // otherwise.
    char real_file[PATH_MAX], real_root[PATH_MAX];
    if (!realpath(linux_path, real_file) || !realpath(linux_root, real_root))
        return 0;
    size_t n = std::strlen(real_root);
    // A matching prefix is not enough; the next character must be a slash or the end. With root
    // /data/c the file /data/c/a.img passes, and /data/cd/a.img fails on the d. A root of / alone
    // contains every path, so the comparison is skipped.
    if (!(n == 1 && real_root[0] == '/') &&
        (std::strncmp(real_file, real_root, n) != 0 || (real_file[n] != '/' && real_file[n] != 0)))
        return 0;
    // The caller gets the DOS form of the path; the resolved Linux path serves the comparison
    // alone.
    app_copy(out, out_size, full);
    return 1;
}

intptr_t sep_load_plugin(HINSTANCE instance) {
    // Loads the library and answers the engine's start value, or 0 when there is no usable
    // plug-in. The blocks and the INFOPROC instance are made before the library is looked for, so
    // they remain when it is simply absent and the colour dialog can still use them.
    if (!make_shared_blocks()) {
        sep_free_plugin(1);
        return 0;
    }
    if (!sep_plugin.info)
        sep_plugin.info = MakeProcInstance(reinterpret_cast<FARPROC>(INFOPROC), instance);
    sep_plugin.notify = app_main_hwnd;
    prt_sep_plugin.loaded = printer_plugin_loaded;
    prt_dialog_hooks.separation_plugin = dialog_plugin_present;
    HINSTANCE library = load_from_program_dir(SEP_PLUGIN_NAME);
    if (!library)
        return 0;
    sep_plugin.library = library;
    sep_plugin.create_menu = proc_of<CREATEDLLMENUFN>(library, "createDLLMenu");
    sep_plugin.window = proc_of<DLLWINDOWFN>(library, "DLLWindow");
    sep_plugin.engine = proc_of<SEPSENGINEFN>(library, "SepsEngine");
    sep_plugin.title = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 256);
    char *title = sep_plugin.title ? static_cast<char *>(GlobalLock(sep_plugin.title)) : nullptr;
    // All three entries and the title buffer are required; if one is missing the library is
    // unloaded again, so no half-filled set of pointers is left in use.
    if (!sep_plugin.create_menu || !sep_plugin.window || !sep_plugin.engine || !title) {
        app_log("add-on %s refused: an entry is missing", SEP_PLUGIN_NAME);
        sep_free_plugin(1);
        return 0;
    }
    INFOPROCFN info = nullptr;
    std::memcpy(&info, &sep_plugin.info, sizeof info);
    // 9000 is the first command number given to the plug-in's menu. sep_forward_message passes on
    // menu commands from 9000 up, so the two numbers must change together.
    sep_plugin.popup = sep_plugin.create_menu(9000, title, info);
    // The library wrote into this 256-byte buffer, so the last byte is forced to zero before
    // sep_insert_menu reads it as a string.
    title[255] = 0;
    GlobalUnlock(sep_plugin.title);
    if (!sep_plugin.popup) {
        app_log("add-on %s refused: no menu", SEP_PLUGIN_NAME);
        sep_free_plugin(1);
        return 0;
    }
    // The engine has to answer its first reset with something other than zero, and that answer
    // becomes the result of the load.
    intptr_t answer = sep_plugin.engine(SEPS_RESET, 0, nullptr);
    if (!answer) {
        app_log("add-on %s refused: the engine did not start", SEP_PLUGIN_NAME);
        sep_free_plugin(1);
        return 0;
    }
    // The plate and end hooks are set last, so the printer code does not get them for a library
    // that was refused above.
    prt_sep_plugin.plate = printer_plugin_plate;
    prt_sep_plugin.end = printer_plugin_end;
    app_log("add-on %s loaded", SEP_PLUGIN_NAME);
    return answer;
}

void sep_insert_menu(HWND main_window) {
    if (!sep_is_loaded() || !sep_plugin.popup)
        return;
    HMENU bar = GetMenu(main_window);
    int count = bar ? GetMenuItemCount(bar) : 0;
    if (count <= 0)
        return;
    const char *title = sep_plugin.title ? static_cast<const char *>(GlobalLock(sep_plugin.title)) : nullptr;
    char text[256];
    app_copy(text, sizeof text, title && *title ? title : "&Separations");
    if (title)
        GlobalUnlock(sep_plugin.title);
    // Inserting at count - 1 puts the popup before the last menu: with seven menus it takes
    // position 6 and the last one moves to 7. The position is recorded only when the insertion
    // works.
    if (InsertMenu(bar, static_cast<UINT>(count - 1), MF_BYPOSITION | MF_POPUP,
                   reinterpret_cast<UINT_PTR>(sep_plugin.popup), text)) {
        sep_plugin.position = static_cast<int16_t>(count - 1);
        DrawMenuBar(main_window);
    }
    // Hands the engine's address to the main window, whether or not the menu was inserted.
    SendMessage(main_window, WM_USER, 0, reinterpret_cast<LPARAM>(sep_plugin.engine));
    if (sep_plugin.title) {
        // The title block is no longer needed, because the menu text was copied to the local
        // buffer and InsertMenu keeps its own copy.
        GlobalFree(sep_plugin.title);
        sep_plugin.title = nullptr;
    }
}

int16_t sep_is_loaded(void) {
    // The library handle is the one sign of being loaded; the other entry functions rely on it,
    // and sep_free_plugin clears it.
    return sep_plugin.library ? 1 : 0;
}

LRESULT sep_forward_message(HWND window, UINT message, WPARAM word, LPARAM lparam) {
    // An answer of -1 means the message was not passed to the plug-in. Anything else is the result
    // of its window procedure.
    if (!sep_is_loaded() || !sep_plugin.window)
        return -1;
    switch (message) {
    case WM_COMMAND:
        // A zero lparam marks a menu command rather than a control's notification, and numbers
        // below 9000 belong to the program. The help hook is held for the length of the plug-in's
        // command and must be released before returning.
        if (lparam == 0 && LOWORD(word) >= 9000) {
            app_log("plug-in command %u", static_cast<unsigned>(LOWORD(word)));
            help_hook_hold(1);
            LRESULT r = sep_plugin.window(window, message, word, lparam);
            help_hook_hold(0);
            return r;
        }
        return -1;
    case WM_INITMENUPOPUP:
        // Only the plug-in's own popup is passed on; the program's other menus also send this
        // message as they open.
        if (reinterpret_cast<HMENU>(word) == sep_plugin.popup)
            return sep_plugin.window(window, message, word, lparam);
        return -1;
    case SEP_MSG_DOCUMENT_CHANGED:
        return sep_plugin.window(window, message, word, lparam);
    default:
        return -1;
    }
}

intptr_t sep_engine(int16_t request, intptr_t value, void *block) {
    if (!sep_is_loaded() || !sep_plugin.engine)
        return 0;
    return sep_plugin.engine(request, value, block);
}

void sep_send_file(const char *name) {
    if (!sep_is_loaded() || !name)
        return;
    // os_open_retry answers 0, not -1, on failure. In network mode it may wait and ask the user
    // before it gives up.
    int handle = os_open_retry(name, 0);
    if (handle <= 0)
        return;
    // The engine borrows the open DOS handle for this call, since it is closed right after. The
    // last argument is the colour block's global handle, not the address of its bytes.
    sep_engine(SEPS_FILE, handle, colour_copy_current());
    dos_close(handle);
}

void sep_reset(void) {
    sep_engine(SEPS_RESET, 0, nullptr);
}

void sep_passthrough_text(HGLOBAL text) {
    const char *t = text ? static_cast<const char *>(GlobalLock(text)) : nullptr;
    if (!t)
        return;
    // The search for the closing zero stops at the size of the block. Text without one is taken to
    // the end of the block.
    DWORD room = GlobalSize(text);
    const char *end = static_cast<const char *>(std::memchr(t, 0, room));
    size_t n = end ? static_cast<size_t>(end - t) : room;
    // The record starts with a 16-bit length, so at most 65535 bytes go out and longer text is cut
    // there.
    if (n > 0xFFFF)
        n = 0xFFFF;
    HGLOBAL record = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(n + 2));
    auto *r = record ? static_cast<uint8_t *>(GlobalLock(record)) : nullptr;
    if (r) {
        // The printer record is the length, low byte first, then the text without its zero: ABC
        // becomes 03 00 41 42 43.
        put16(r, static_cast<uint16_t>(n));
        std::memcpy(r + 2, t, n);
        lmw_print_passthrough(r);
        GlobalUnlock(record);
    }
    if (record)
        GlobalFree(record);
    GlobalUnlock(text);
}

void sep_notify(int16_t send, int16_t run_around) {
    // Both switches are compared with 1, so other nonzero values do nothing. The message is sent,
    // not posted, and has been handled before the run-around hook is called.
    if (send == 1 && app_main_hwnd)
        SendMessage(app_main_hwnd, SEP_MSG_DOCUMENT_CHANGED, 0, 0);
    if (run_around == 1 && sep_run_around_hook)
        sep_run_around_hook();
}

void sep_place_file(void) {
    const uint8_t *placement = bytes(sep_plugin.blocks[SEP_BLOCK_PLACEMENT]);
    // The word at offset 645 must be 1 for the placement to go ahead. The 645 bytes before it hold
    // the file name, which is why the same number bounds the check below.
    if (!placement || get16(placement + 645) != 1)
        return;
    char name[DOS_MAXPATH];
    if (!sep_checked_file_name(reinterpret_cast<const char *>(placement), 645, name, sizeof name)) {
        app_log("plug-in file refused");
        return;
    }
    place_file(CHPK_DCS, 6, name);
}

void sep_free_plugin(int16_t keep_instance) {
    // Also serves as the clean-up for a load that failed part way, so each step allows for members
    // that are still null.
    free_shared_blocks();
    if (app_main_hwnd && sep_plugin.library)
        SendMessage(app_main_hwnd, SEP_MSG_HELP_RELEASED, 0, 1);
    if (sep_plugin.library)
        FreeLibrary(sep_plugin.library);
    sep_plugin.library = nullptr;
    // With keep_instance set, the INFOPROC instance survives for a later load and for the colour
    // dialog.
    if (!keep_instance && sep_plugin.info) {
        FreeProcInstance(sep_plugin.info);
        sep_plugin.info = nullptr;
    }
    // These pointers lead into the unloaded library, so they are cleared together with the
    // printer's plate and end hooks.
    sep_plugin.create_menu = nullptr;
    sep_plugin.window = nullptr;
    sep_plugin.engine = nullptr;
    sep_plugin.popup = nullptr;
    sep_plugin.position = -1;
    prt_sep_plugin.plate = nullptr;
    prt_sep_plugin.end = nullptr;
}

void clr_define_colors(void) {
    HINSTANCE library = load_from_program_dir(PALETTE_LIBRARY_NAME);
    COLORPALETTEFN dialog = library ? proc_of<COLORPALETTEFN>(library, "COLORPALETTE") : nullptr;
    if (!dialog) {
        app_log("the colour palette library is missing");
        if (library)
            FreeLibrary(library);
        return;
    }
    // The instance made by sep_load_plugin is preferred. Without one the dialog gets INFOPROC
    // directly, so it can call back even if no plug-in was ever loaded.
    INFOPROCFN info = INFOPROC;
    if (sep_plugin.info)
        std::memcpy(&info, &sep_plugin.info, sizeof info);
    help_hook_hold(1);
    // The dialog's result is not read here; edited colours reach the chapter when INFOPROC
    // receives the colours-changed request. The library stays loaded until the dialog returns.
    dialog(app_main_hwnd, colour_copy_current(), sep_plugin.palette, info);
    help_hook_hold(0);
    FreeLibrary(library);
}

void sep_set_screening(void) {
    HINSTANCE library = load_from_program_dir(LMSCRMOD_LIBRARY_NAME);
    SCREENINGDIALOGFN dialog = library ? proc_of<SCREENINGDIALOGFN>(library, "ScreeningDialog") : nullptr;
    if (!dialog) {
        app_log("the screening library is missing");
        if (library)
            FreeLibrary(library);
        return;
    }
    help_hook_hold(1);
    // The dialog works on the bytes themselves, so the block is kept locked until the values have
    // been copied out.
    uint8_t *screening = static_cast<uint8_t *>(GlobalLock(screening_block()));
    // Only an answer of 1 copies the values into the separation settings and marks the chapter
    // changed.
    if (screening && dialog(app_main_hwnd, screening) == 1) {
        uint8_t *settings = bytes(separation_block());
        if (settings) {
            put16(settings + 18, get16(screening + 0));
            put16(settings + 20, get16(screening + 2));
            put16(settings + 22, get16(screening + 6));
        }
        df_chapter_changed = 1;
        cmd_req.menus_enable = 1;
    }
    if (screening)
        GlobalUnlock(screening_block());
    help_hook_hold(0);
    FreeLibrary(library);
    // The document-changed message goes out whatever the dialog answered; only the missing-library
    // path above skips it.
    sep_notify(1, 0);
}

} // extern "C"
