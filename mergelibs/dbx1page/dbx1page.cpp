// DBX1PAGE: the output filter for PageMaker 4.0 tagged text. It answers its
// description, turns the merge program's codes into the target's text,
// writes the output with the target's escapes, builds picture file names,
// lists the style names of a template or publication and brings the target
// program up with the output.
#include "qrn1dbf/qrn1dbf.h"
#include "qrn1dbx/qrn1dbx.h"
#include "qrn_qfs/qrn_qfs.h"
#include "win/windows.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

// Exports the entry points through which the merge program drives one output format. FLTGETINFO
// also takes in the INI path that FLTTODTPEX reads later. A run begins with FLTINITEX, which loads
// the output texts and creates the write buffer; FLTPROCESSMACRO turns codes into text, FLTWRITE
// escapes and writes the text it is given, and FLTCLOSEEX frees context and buffer. The buffers
// are shared by the whole library, so there can be one run at a time, and a formatted answer lasts
// only until the next call that formats.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

enum { CODE_COUNT = 68, CODE_SLOTS = 128, OUTPUT_SIZE = 16384, BUFFER_SIZE = 256, NAME_SIZE = 32 };
enum { STR_SHORT = 0, STR_DESCRIPTION = 1, STR_CLASS = 2, STR_PROGRAM = 4, STR_NOT_STYLE_FILE = 13 };
enum { STR_KEYWORDS = 128, STR_OUTPUTS = 256 };
const uint16_t FLAGS = 130, VERSION = 769;
// Stands for a bar that belongs to a code. The output texts hold it in place of "|", so FLTWRITE
// can tell code bars, written once, from bars in the data, written twice.
const uint8_t MARK = 0x10;

// SWITCH answers its text for an empty argument or one that starts with "+", and nothing
// otherwise; the two SET kinds only store their argument for later tags; NONE answers nothing.
enum Kind { NONE, FIXED, FORMATTED, SWITCH, TAG, TAG_NOSUFFIX, SET_SUFFIX, SET_REPLACEMENT };

// The handler of each code, in code order.
const Kind kinds[CODE_COUNT] = {
    NONE,       FORMATTED,    FIXED,  NONE,   SWITCH, NONE,  FORMATTED, NONE,
    NONE,       NONE, // 0-9
    NONE,       NONE,         NONE,   NONE,   NONE,   NONE,  FIXED,     FIXED,
    FIXED,      FIXED, // 10-19
    FIXED,      NONE,         FIXED,  NONE,   NONE,   NONE,  FORMATTED, NONE,
    NONE,       FIXED, // 20-29
    NONE,       FORMATTED,    SWITCH, NONE,   NONE,   NONE,  FORMATTED, FORMATTED,
    NONE,       NONE, // 30-39
    NONE,       FIXED,        FIXED,  FIXED,  NONE,   NONE,  NONE,      NONE,
    NONE,       FORMATTED, // 40-49
    FIXED,      NONE,         SWITCH, SWITCH, SWITCH, FIXED, NONE,      NONE,
    TAG,        TAG_NOSUFFIX,                                                            // 50-59
    SET_SUFFIX, FIXED,        NONE,   SWITCH, NONE,   NONE,  NONE,      SET_REPLACEMENT, // 60-67
};

// One run of the filter.
struct FLTCONTEXT {
    int16_t caller;
    // Non-zero until the first tag, which drops the line break before it so that the output does
    // not begin with an empty line.
    int16_t first_tag;
    std::string codes[CODE_SLOTS]; // the output texts of the codes
    // Added to the name of each TAG until another suffix is set; an empty argument clears it.
    char suffix[NAME_SIZE];
    char replacement[NAME_SIZE];
};

HINSTANCE instance() {
    static HINSTANCE self = GetModuleHandle("DBX1PAGE.FLT");
    return self;
}

std::string own_string(int16_t n) {
    return DbxGetString(instance(), n);
}

char ini_path[BUFFER_SIZE];
char *output = nullptr; // the output buffer of the run
size_t output_fill = 0;
char result[BUFFER_SIZE];

// Formats text with one "%s" (the only conversion the output texts use)
// into the result buffer, bounded.
const char *format_one(const std::string &text, const char *argument) {
    std::string out;
    // The argument is spliced in rather than run through snprintf with the text as format, so any
    // other "%" in the text is copied as it is.
    size_t at = text.find("%s");
    if (at == std::string::npos)
        out = text;
    else
        out = text.substr(0, at) + argument + text.substr(at + 2);
    snprintf(result, sizeof result, "%s", out.c_str());
    return result;
}

bool flush_output(HFILE file) {
    if (output_fill == 0)
        return true;
    // A short write counts as failure. The fill goes back to zero in both cases, so bytes that
    // could not be written are not tried again.
    bool ok = _lwrite(file, output, (UINT)output_fill) == output_fill;
    output_fill = 0;
    return ok;
}

} // namespace

// The description works both ways: on entry it holds the INI path, which is saved before the
// buffer is overwritten with up to 31 characters of description. The result is the length of the
// short name, at most the 15 characters that fit.
EXPORT int16_t FLTGETINFO(char *description, char *short_name, uint32_t *flags, uint16_t *version) {
    if (description) {
        snprintf(ini_path, sizeof ini_path, "%s", description);
        snprintf(description, 32, "%s", own_string(STR_DESCRIPTION).c_str());
    }
    std::string name = own_string(STR_SHORT);
    if (short_name)
        snprintf(short_name, 16, "%s", name.c_str());
    if (flags)
        *flags = FLAGS;
    if (version)
        *version = VERSION;
    return (int16_t)std::min<size_t>(name.size(), 15);
}

EXPORT void *FLTINITEX(HWND window, const char *, char, const char *) {
    auto *context = new (std::nothrow) FLTCONTEXT{};
    if (!context)
        return nullptr;
    // An output buffer left by an earlier run is released here, since the library holds just one.
    free(output);
    output = (char *)calloc(OUTPUT_SIZE, 1);
    output_fill = 0;
    if (!output) {
        delete context;
        return nullptr;
    }
    context->caller = (int16_t)(intptr_t)window;
    context->first_tag = 1;
    for (int i = 0; i < CODE_COUNT; i++)
        context->codes[i] = own_string((int16_t)(STR_OUTPUTS + i)).substr(0, 255);
    return context;
}

EXPORT int16_t FLTCLOSEEX(void *context) {
    if (!context)
        return 0;
    delete (FLTCONTEXT *)context;
    free(output);
    output = nullptr;
    output_fill = 0;
    return 0;
}

EXPORT int16_t FLTPROCESSMACRO(void *ctx, int16_t code, const char *argument, uint16_t length,
                               const char **answer) {
    auto *context = (FLTCONTEXT *)ctx;
    if (!context || code < 0 || code >= CODE_COUNT || !answer)
        return 0;
    char arg[BUFFER_SIZE];
    size_t n = std::min<size_t>(length, BUFFER_SIZE - 1);
    memcpy(arg, argument ? argument : "", argument ? n : 0);
    arg[argument ? n : 0] = 0;
    const std::string &text = context->codes[code];
    const char *out = nullptr;
    switch (kinds[code]) {
    case FIXED:
        out = text.c_str();
        break;
    case FORMATTED:
        out = format_one(text, arg);
        break;
    case SWITCH:
        if (!arg[0] || arg[0] == '+')
            out = text.c_str();
        break;
    case TAG:
    case TAG_NOSUFFIX: {
        std::string name = arg;
        // The suffix is added to a replacement too: with suffix X and replacement Alt, the tag
        // Body gives AltX, and the next Body gives BodyX.
        if (context->replacement[0]) {
            name = context->replacement;
            context->replacement[0] = 0;
        }
        if (kinds[code] == TAG)
            name += context->suffix;
        name = name.substr(0, NAME_SIZE);
        // A copy is shortened, so the stored text keeps its line break for the tags that follow.
        std::string form = text;
        if (context->first_tag) {
            context->first_tag = 0;
            if (form.compare(0, 2, "\r\n") == 0)
                form.erase(0, 2);
        }
        out = format_one(form, name.c_str());
        break;
    }
    case SET_SUFFIX:
        snprintf(context->suffix, sizeof context->suffix, "%.31s", arg);
        return 0;
    case SET_REPLACEMENT:
        snprintf(context->replacement, sizeof context->replacement, "%.31s", arg);
        return 0;
    case NONE:
        return 0;
    }
    if (!out)
        return 0;
    *answer = out;
    return (int16_t)strlen(out);
}

// "|" is written twice and the byte 10h as "|"; a doubled "|" never splits
// across the end of the buffer.
EXPORT int16_t FLTWRITE(HFILE file, const char *text, uint16_t length) {
    if (!output || !text)
        return 0;
    for (uint16_t i = 0; i < length; i++) {
        uint8_t c = (uint8_t)text[i];
        char bytes[2];
        size_t n = 1;
        if (c == '|') {
            bytes[0] = bytes[1] = '|';
            n = 2;
        } else {
            bytes[0] = c == MARK ? '|' : (char)c;
        }
        if (output_fill + n > OUTPUT_SIZE && !flush_output(file))
            return 0;
        memcpy(output + output_fill, bytes, n);
        output_fill += n;
    }
    // Each call ends with a flush, so nothing waits in the buffer between calls or for FLTCLOSEEX,
    // which writes nothing.
    return flush_output(file) ? 1 : 0;
}

EXPORT const char *FLTFILEFMT(const char *name, FORMATREC *format) {
    std::string file = name ? name : "";
    std::string path;
    // Form 2 uses the name as given and is also taken without a format record. Form 0 builds
    // folder, base of up to 8 characters and the extension of item 6, so ABCDEFGHIJ with TIF gives
    // ABCDEFGH.TIF; other forms add the first 13 characters of the name to the folder.
    int32_t form = format ? GETFORMATITEMLONG(4, format) : 2;
    if (form == 2) {
        path = file;
    } else {
        std::string dir = format ? GETFORMATITEMPTR(5, format) : "";
        if (!dir.empty() && dir.back() != '\\')
            dir += '\\';
        if (form == 0) {
            size_t dot = file.find('.');
            std::string base = file.substr(0, std::min<size_t>(dot, 8));
            path = dir + base + "." + GETFORMATITEMPTR(6, format);
        } else {
            path = dir + file.substr(0, 13);
        }
    }
    snprintf(result, sizeof result, "{GRAPHIC:%s}", path.c_str());
    return result;
}

EXPORT int16_t FLTPOSTPROCESSDATA(void *, const char *) {
    return 1;
}

EXPORT int16_t FLTPRINTEX(void *, HFILE, const char *) {
    return 0;
}

EXPORT int16_t FLTTAGPALINITEX(HWND list, const char *style_file) {
    static const uint8_t mark[9] = {0x7F, 0xBC, 0x02, 0x47, 0x02, 0x4D, 0x01, 0x4D, 0x01};
    QFSFILE *f = QfsOpen(list, style_file, nullptr, 1);
    if (!f)
        return 0;
    while (QfsSkipTo(f, 0x7F)) {
        uint8_t got[9];
        if (QfsRead(f, got, 9) != 9)
            break;
        // The search stops on the byte 7Fh, not after it, as the mark begins with that byte. After
        // a mismatch it goes on behind the nine bytes read.
        if (memcmp(got, mark, 9) != 0)
            continue;
        char name[NAME_SIZE + 1] = {0};
        if (QfsRead(f, name, NAME_SIZE) != NAME_SIZE)
            break;
        // A name of 32 bytes without a NUL ends at the buffer's end.
        name[NAME_SIZE] = 0;
        // A first byte of FFh ends the list of names; a name that is empty or begins with a blank
        // or control byte is passed over.
        if ((uint8_t)name[0] == 0xFF)
            break;
        if ((uint8_t)name[0] > 0x20)
            SendMessage(list, LB_ADDSTRING, 0, (LPARAM)name);
    }
    QfsClose(f);
    // Counts the entries of the list box, whoever added them, so entries from before the call also
    // lead to the answer 1.
    if (SendMessage(list, LB_GETCOUNT, 0, 0) > 0)
        return 1;
    return QfsMessageBox(GetParent(list), instance(), STR_SHORT, STR_NOT_STYLE_FILE, style_file);
}

// Brings the target program to the front, or starts it with the output
// file (by an argument list, without changing the current directory).
EXPORT int16_t FLTTODTPEX(HWND, const char *output_path, const char *) {
    HWND window = FindWindow(own_string(STR_CLASS).c_str(), nullptr);
    if (window) {
        while (GetParent(window))
            window = GetParent(window);
        SetActiveWindow(window);
        ShowWindow(window, SW_SHOWNORMAL);
        return 1;
    }
    char dir[BUFFER_SIZE];
    // The path is the one FLTGETINFO saved, so that call has to come before this one. Without a
    // pm4path entry the answer is 0.
    GetPrivateProfileString("dtp", "pm4path", "", dir, sizeof dir, ini_path);
    if (!dir[0] || !QfsNormalizeDir(dir))
        return 0;
    std::string program = dir;
    if (program.back() != '\\')
        program += '\\';
    program += own_string(STR_PROGRAM);
    // Both parts are quoted so that a blank in a path does not split it into several arguments.
    std::string line = "\"" + program + "\" \"" + (output_path ? output_path : "") + "\"";
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    UINT r = WinExec(line.c_str(), SW_SHOWNORMAL);
    SetCursor(old);
    return r > 32 ? 1 : 0;
}

EXPORT int16_t WEP(int16_t) {
    return 1;
}
