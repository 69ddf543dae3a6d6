// The program's call-backs kept at the application start, and the services
// they forward to: the font lists filled by enumeration, the print abort
// with its dialog, the open-dialog procedure and the help context.
#include "lmwinlib/callbacks.h"

#include <cstring>

#include "app_internal.h"
#include "win/windows.h"

namespace {

LMW_APPCALLBACKS g_callbacks;

struct FontList {
    LMW_FONTENTRY entries[LMW_FONT_LIST_MAX];
    int count;
};
// Indexed by the LMW_FONTS_ constants; the accessors accept only 0 to 2 and treat other list
// numbers as empty.
FontList g_fonts[3];

// Shared by the abort procedure and its dialog procedure. Once cancelled is set it stays set until
// lmw_print_abort_reset.
struct PrintAbort {
    HWND dialog;
    int16_t cancelled;
};
PrintAbort g_abort;

int16_t g_help_context;
LMW_HELPREQUEST g_help;

// Adds one font to a list; key_by_height: one entry per height, else one
// per face name.
int font_add(FontList &list, const LOGFONT *font, const TEXTMETRIC *metrics, int font_type,
             bool key_by_height) {
    // The result follows the enumeration convention: 1 goes on to the next font, 0 stops.
    if (!font)
        return 1;
    char face[LF_FACESIZE];
    memcpy(face, font->lfFaceName, sizeof face);
    face[sizeof face - 1] = 0;
    int16_t height = static_cast<int16_t>(metrics ? metrics->tmHeight : font->lfHeight);
    for (int i = 0; i < list.count; i++) {
        const LMW_FONTENTRY &e = list.entries[i];
        // With key_by_height both height and face must match, so one face at heights 12 and 15
        // gives two entries; otherwise the second is dropped and the first height stays.
        if (key_by_height ? e.height == height && strcmp(e.face, face) == 0 : strcmp(e.face, face) == 0)
            return 1;
    }
    // Tested after the duplicate search, so a full list ends the enumeration only when a new font
    // turns up.
    if (list.count >= LMW_FONT_LIST_MAX)
        return 0;
    LMW_FONTENTRY &e = list.entries[list.count++];
    memcpy(e.face, face, sizeof e.face);
    e.height = height;
    e.font_type = static_cast<int16_t>(font_type);
    return 1;
}

} // namespace

extern "C" {

void lmw_callbacks_set(LMW_ENUMFUNC enum_func, LMW_PRNTFUNC print_func, DLGPROC open_dialog) {
    g_callbacks.enum_func = enum_func;
    g_callbacks.print_func = print_func;
    g_callbacks.open_dialog = open_dialog;
}

const LMW_APPCALLBACKS *lmw_callbacks(void) {
    return &g_callbacks;
}

int lmw_font_enum_screen(const LOGFONT *font, const TEXTMETRIC *metrics, int font_type) {
    return font_add(g_fonts[LMW_FONTS_SCREEN], font, metrics, font_type, false);
}

int lmw_font_enum_printer(const LOGFONT *font, const TEXTMETRIC *metrics, int font_type) {
    return font_add(g_fonts[LMW_FONTS_PRINTER], font, metrics, font_type, false);
}

int lmw_font_enum_sizes(const LOGFONT *font, const TEXTMETRIC *metrics, int font_type) {
    return font_add(g_fonts[LMW_FONTS_SIZES], font, metrics, font_type, true);
}

int lmw_font_list_count(int list) {
    return list >= 0 && list < 3 ? g_fonts[list].count : 0;
}

// The pointer leads into the list's own storage, so a later enumeration into the same list
// overwrites what it shows.
const LMW_FONTENTRY *lmw_font_list_entry(int list, int index) {
    if (list < 0 || list >= 3 || index < 0 || index >= g_fonts[list].count)
        return nullptr;
    return &g_fonts[list].entries[index];
}

void lmw_font_list_clear(int list) {
    if (list >= 0 && list < 3)
        g_fonts[list].count = 0;
}

int lmw_font_enumerate(HDC dc, const char *face, int16_t mode) {
    // Mode 0 selects the screen list, 2 the sizes list and any other value the printer list. It is
    // cleared before the checks below, so an early return leaves it empty.
    int list = mode == 0 ? LMW_FONTS_SCREEN : mode == 2 ? LMW_FONTS_SIZES : LMW_FONTS_PRINTER;
    lmw_font_list_clear(list);
    if (!g_callbacks.enum_func || !dc)
        return 0;
    // EnumFonts finishes before it returns, so the call-back may be given the address of this
    // local.
    int16_t mode_word = mode;
    EnumFonts(dc, face, g_callbacks.enum_func, reinterpret_cast<LPARAM>(&mode_word));
    return lmw_font_list_count(list);
}

BOOL lmw_print_abort(HDC dc, int16_t code) {
    (void)dc;
    (void)code;
    MSG msg;
    // Cancellation is tested before each peek, so messages behind the cancelling one stay in the
    // queue.
    while (!g_abort.cancelled && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // The peek has removed the quit message; posting it again lets the outer message loop
            // end too.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // Handles the dialog's keyboard input: Escape arrives at the dialog procedure as IDCANCEL.
        // A message handled here must not be dispatched twice.
        if (g_abort.dialog && IsWindow(g_abort.dialog) && IsDialogMessage(g_abort.dialog, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return g_abort.cancelled ? FALSE : TRUE;
}

LRESULT lmw_print_abort_dialog(HWND dialog, UINT message, WPARAM word, LPARAM lparam) {
    (void)lparam;
    switch (message) {
    case WM_INITDIALOG:
        g_abort.dialog = dialog;
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(word) == IDCANCEL) {
            g_abort.cancelled = 1;
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        // The comparison keeps a dialog that closes late from clearing the handle of a newer one.
        if (g_abort.dialog == dialog)
            g_abort.dialog = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}

void lmw_print_abort_reset(void) {
    // Without this before the next job, an earlier cancel would make lmw_print_abort return FALSE
    // at once.
    g_abort = PrintAbort{};
}

int16_t lmw_print_cancelled(void) {
    return g_abort.cancelled;
}

LRESULT lmw_open_dialog_proc(HWND dialog, UINT message, WPARAM word, LPARAM lparam) {
    (void)lparam;
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(word) == IDOK || LOWORD(word) == IDCANCEL) {
            EndDialog(dialog, LOWORD(word));
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

int16_t lmw_help(HWND window, int16_t show, int16_t context) {
    // With show zero the call only stores the context and returns the previous one. A later call
    // with show set uses the stored value and ignores its own argument: storing 12, then showing
    // with 0, looks up string 12.
    if (!show) {
        int16_t before = g_help_context;
        g_help_context = context;
        return before;
    }
    g_help.count++;
    g_help.context = g_help_context;
    g_help.window = window;
    g_help.control = static_cast<int16_t>(window ? GetDlgCtrlID(window) : 0);
    g_help.text[0] = 0;
    HINSTANCE program = lmw_app().instance;
    if (g_help_context > 0 &&
        LoadString(program, static_cast<UINT>(g_help_context), g_help.text, sizeof g_help.text) <= 0)
        g_help.text[0] = 0;
    return g_help.text[0] ? 1 : 0;
}

const LMW_HELPREQUEST *lmw_help_last(void) {
    return &g_help;
}

} // extern "C"
