// Configuration: the default paths, WIN.INI and MIRVOLM.INI, the command
// line switches and the bare chapter name.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "app_internal.h"
#include "win/windows.h"

extern "C" {

// Builds the program's file paths and settings from built-in directories, two INI files and the
// command line. The paths come from one table joined to a program and a typeset directory, first
// with defaults and again once the INI files have named both. Switch values collect in app_sw,
// which has to be reset before the tail is scanned. Drives named by switches or set as the program
// drive gather in one bit mask, and the drive vectors are made from it last.
char app_paths[PATH_COUNT][APP_PATH_BYTES];
char app_ini_dir[53];
// The size is also the limit on the INI entry: 50 characters fit, and a longer entry makes
// cfg_read_ini fail instead of being cut.
char app_prog_dir[51];
char app_type_dir[51];
char app_img_dir[66];
int16_t app_img_dir_on;
APPSWITCHES app_sw;

namespace {

struct PATHDEF {
    int slot;
    int typeset; // 1: in the typeset directory
    const char *name;
};
// PATH_ALL has no row because build_paths gives it a fixed value.
const PATHDEF kPaths[] = {
    {PATH_STYLE, 1, "DEFAULT.STY"},     {PATH_WIDTH, 0, "ENVIRON.WID"},     {PATH_WIDTH2, 0, "ENVIRON.WID"},
    {PATH_HYPHEXPT, 0, "HYPHEXPT.DIC"}, {PATH_HYPHUSER, 0, "HYPHUSER.DIC"}, {PATH_HOME, 0, ""},
    {PATH_MSGFILE, 0, "LMWIN.STR"},     {PATH_DLGFILE, 0, "LMWIN.MSG"},     {PATH_HYPH1, 0, "*.WH1"},
    {PATH_HYPH2, 0, "*.WH2"},           {PATH_PICTURE, 0, "LMWIN.GEM"},     {PATH_SPELLDICT, 0, "SPLDICT.PD"},
    {PATH_INF, 0, "LMWIN.INF"},         {PATH_OVERFLOW, 0, "OVERFLOW.MEM"}, {PATH_PAT_CHP, 1, "*.CHP"},
    {PATH_PAT_STY, 1, "*.STY"},         {PATH_PAT_PUB, 1, "*.PUB"},         {PATH_PAT_TXT, 1, "*.TXT"},
    {PATH_PAT_GEM, 1, "*.GEM"},         {PATH_PAT_IMG, 1, "*.IMG"},         {PATH_PAT_C00, 1, "*.C00"},
};

void build_paths(const char *prog, const char *type) {
    for (const PATHDEF &p : kPaths)
        app_join(app_paths[p.slot], APP_PATH_BYTES, p.typeset ? type : prog, p.name);
    app_copy(app_paths[PATH_ALL], APP_PATH_BYTES, "C:\\*.*");
}

// Reads a key into out (size bytes); 0 when it is missing, empty or longer
// than size - 1 characters.
int read_key(const char *file, const char *section, const char *key, char *out, uint32_t size) {
    char value[256];
    int n = file ? GetPrivateProfileString(section, key, "", value, sizeof value, file)
                 : GetProfileString(section, key, "", value, sizeof value);
    // A value that does not fit is refused whole, since a cut directory would name another place.
    // With the 53 bytes of app_ini_dir, 52 characters pass and 53 do not.
    if (n <= 0 || static_cast<uint32_t>(n) >= size) {
        out[0] = 0;
        return 0;
    }
    app_copy(out, size, value);
    return 1;
}

// Bit 0 stands for A, so "d" sets bit 3 (0x8). Anything but a letter is ignored.
void mark_drive(char letter) {
    int c = toupper(static_cast<unsigned char>(letter));
    if (c >= 'A' && c <= 'Z')
        app_sw.marked_drives |= 1u << (c - 'A');
}

// A decimal value at p; *end past its digits.
int32_t decimal(const char *p, const char **end) {
    int32_t v = 0;
    while (isdigit(static_cast<unsigned char>(*p))) {
        // Further digits are passed over but no longer counted, so the result stays at or below
        // 9999999 and cannot overflow. Without digits the result is 0 and *end stays at p.
        if (v < 1000000)
            v = v * 10 + (*p - '0');
        p++;
    }
    *end = p;
    return v;
}

// A "/" ends a value as well, because the next switch may follow without a blank.
bool value_end(char c) {
    return c == 0 || c == ' ' || c == '/' || c == '\r' || c == '\n';
}

// A path switch: the value up to its end, bounded to the buffer; a name is
// added when it ends with "\" or has no three-letter extension.
void path_value(const char *p, char *out, const char *name) {
    char v[DOS_MAXPATH];
    size_t n = 0;
    while (!value_end(p[n]) && n + 1 < sizeof v) {
        v[n] = p[n];
        n++;
    }
    v[n] = 0;
    // "D:\WORK\" and "D:\WORK" are both taken as directories and get the name; "D:\WORK\MY.INF"
    // has its dot four from the end and is kept as it is.
    if (n > 0 && v[n - 1] == '\\')
        app_join(out, DOS_MAXPATH, v, name);
    else if (n < 4 || v[n - 4] != '.')
        app_join(out, DOS_MAXPATH, v, name);
    else
        app_copy(out, DOS_MAXPATH, v);
}

} // namespace

void cfg_default_paths(void) {
    build_paths("E:\\MIRVO40\\MIRVOLM", "C:\\MIRVO40\\MIRVOLM\\TYPESET");
}

// WIN.INI names the directory of MIRVOLM.INI, which in turn names the program and typeset
// directories. Each of the three is required; a failure shows an alert and returns 0 before
// app_paths is touched, so the paths built earlier stay in force.
int cfg_read_ini(void) {
    const char *title = app_string(4122, "LM Alert");
    if (!read_key(nullptr, app_string(28984, "MirvoGraphics4"), app_string(28985, "MlmIniDir"), app_ini_dir,
                  sizeof app_ini_dir)) {
        app_message_box(app_string(28987,
                                   "The [MirvoGraphics4]MlmIniDir Entry in WIN.INI was too long or could "
                                   "not be found."),
                        title, MB_OK | MB_ICONSTOP);
        return 0;
    }
    char ini[DOS_MAXPATH];
    app_join(ini, sizeof ini, app_ini_dir, app_string(28986, "MIRVOLM.INI"));
    const char *config = app_string(28980, "Config");
    if (!read_key(ini, config, app_string(28982, "MlmDir"), app_prog_dir, sizeof app_prog_dir)) {
        app_message_box(
            app_string(28988, "The [Config]MlmDir Entry in MIRVOLM.INI was too long or could not be found."),
            title, MB_OK | MB_ICONSTOP);
        return 0;
    }
    config = app_string(28980, "Config");
    if (!read_key(ini, config, app_string(28983, "MlmTypesetDir"), app_type_dir, sizeof app_type_dir)) {
        app_message_box(app_string(28989,
                                   "The [Config]MlmTypesetDir Entry in MIRVOLM.INI was too long or could "
                                   "not be found."),
                        title, MB_OK | MB_ICONSTOP);
        return 0;
    }
    char img[66];
    app_img_dir_on = 0;
    app_img_dir[0] = 0;
    // The image directory is optional. The limit of 65 lets through 64 characters, which leaves
    // room in the 66 bytes of app_img_dir for a closing "\" and the terminator.
    if (read_key(ini, app_string(28980, "Config"), app_string(28981, "ImgDir"), img, 65)) {
        app_join(app_img_dir, sizeof app_img_dir, img, "");
        app_img_dir_on = 1;
    }
    build_paths(app_prog_dir, app_type_dir);
    return 1;
}

// Goes before app_scan_switches, which subtracts from mem_reserve and leaves fields without a
// switch as they are.
void app_switches_reset(int16_t char_height) {
    memset(&app_sw, 0, sizeof app_sw);
    app_sw.mem_reserve = 48000;
    app_copy(app_sw.screen_driver, sizeof app_sw.screen_driver, char_height <= 8 ? "CGA" : "EGA");
}

// Changes the tail in place and returns the bytes that /A takes out of mem_reserve. A second scan
// without a reset would subtract them again.
int32_t app_scan_switches(char *tail, uint32_t tail_size) {
    if (!tail || tail_size == 0)
        return 0;
    tail[tail_size - 1] = 0;
    for (char *p = tail; (p = strchr(p, '/')) != nullptr;) {
        // The blank in front of a switch ends the text before it; a switch
        // at the very start has nothing in front of it to change.
        if (p > tail)
            p[-1] = 0;
        int letter = toupper(static_cast<unsigned char>(p[1]));
        char sep = p[1] ? p[2] : 0;
        // The letter is followed by "=", a blank or the end of the line.
        if (!p[1] || (sep != '=' && sep != ' ' && sep != 0)) {
            p++;
            continue;
        }
        // Without "=", v rests on the blank or the terminator, so the value reads as empty or 0: a
        // bare "/H" sets h_flag and a bare "/F" gives 32.
        const char *v = sep == '=' ? p + 3 : (sep ? p + 2 : p + 1 + 1);
        // Done for every switch letter, even one the cases below do not handle.
        if (sep == '=' && v[0] && v[1] == ':')
            mark_drive(v[0]);
        const char *end = v;
        switch (letter) {
        case 'I':
            path_value(v, app_sw.inf_path, "LMWIN.INF");
            app_sw.inf_given = 1;
            break;
        case 'O':
            path_value(v, app_sw.overflow_path, "OVERFLOW.MEM");
            app_sw.overflow_given = 1;
            break;
        case 'H': {
            int32_t n = decimal(v, &end);
            if (n == 0)
                app_sw.h_flag = 1;
            break;
        }
        case 'F': {
            int32_t n = decimal(v, &end);
            app_sw.font_kb = static_cast<int16_t>(n < 32 ? 32 : (n > 168 ? 168 : n));
            break;
        }
        case 'A': {
            int32_t n = decimal(v, &end);
            // The cap of 32 means at most 32000 is taken, leaving 16000 of the 48000.
            app_sw.reserve_count = static_cast<int16_t>(n > 32 ? 32 : n);
            app_sw.reserve_given = 1;
            break;
        }
        case 'E': {
            int32_t kb = decimal(v, &end);
            // Kilobytes are rounded to the nearest 16 KB page: 1000 gives 63, while 100 gives 6,
            // which is raised to 9 below. Under 8 KB comes to 0 pages and is stored as -1.
            int32_t pages = (kb + 8) >> 4;
            if (pages > 2048)
                pages = 2048;
            if (pages == 0)
                app_sw.ems_request = -1;
            else
                app_sw.ems_request = static_cast<int16_t>(pages <= 8 ? 9 : pages);
            break;
        }
        case 'S': {
            const char *q = v;
            while (*q && *q != '/' && *q != '.')
                q++;
            if (*q == '.') {
                q++;
                size_t n = 0;
                // At most four characters are taken, so screen_driver must hold five bytes. A
                // value without a dot keeps the driver chosen at reset.
                while (n < 4 && q[n] && q[n] != '/' && q[n] != ' ')
                    n++;
                memcpy(app_sw.screen_driver, q, n);
                app_sw.screen_driver[n] = 0;
            }
            break;
        }
        default:
            break;
        }
        // Moves at least one character on, so the loop ends.
        p = const_cast<char *>(end > p + 1 ? end : p + 1);
    }
    // The overflow file then goes beside the INF file: "D:\T\MY.INF" gives "D:\T\OVERFLOW.MEM",
    // and "D:MY.INF" gives "D:OVERFLOW.MEM".
    if (app_sw.inf_given && !app_sw.overflow_given) {
        app_copy(app_sw.overflow_path, DOS_MAXPATH, app_sw.inf_path);
        char *name = strrchr(app_sw.overflow_path, '\\');
        if (!name)
            name = strchr(app_sw.overflow_path, ':');
        name = name ? name + 1 : app_sw.overflow_path;
        app_copy(name, static_cast<uint32_t>(DOS_MAXPATH - (name - app_sw.overflow_path)), "OVERFLOW.MEM");
    }
    int32_t taken = 1000 * static_cast<int32_t>(app_sw.reserve_count);
    app_sw.mem_reserve -= taken;
    return taken;
}

// Call after the switches are scanned and the program drive is set; once disk_vector is filled,
// drives marked later are not added.
void app_drive_vectors(void) {
    if (app_sw.disk_vector[0] || app_sw.disk_vector[1])
        return;
    // Drive A is the top bit of the first word, Q the top bit of the second.
    auto put = [](uint16_t v[2], uint32_t drives) {
        for (int d = 0; d < 26; d++)
            if (drives & (1u << d)) {
                if (d < 16)
                    v[0] |= static_cast<uint16_t>(0x8000u >> d);
                else
                    v[1] |= static_cast<uint16_t>(0x8000u >> (d - 16));
            }
    };
    // A, B and C always count as disks, and C as a hard disk. With D marked as well, the first
    // words become 0xF000 and 0x3000.
    put(app_sw.disk_vector, app_sw.marked_drives | 0x7u);
    put(app_sw.hard_vector, app_sw.marked_drives | 0x4u);
}

// Overwrites the first character of each path, typeset paths included, so they must begin with a
// drive letter. Rebuilding the paths afterwards would undo it.
void app_set_program_drive(char drive) {
    drive = static_cast<char>(toupper(static_cast<unsigned char>(drive)));
    for (int i = 0; i < PATH_COUNT; i++)
        if (i != PATH_ALL && app_paths[i][0])
            app_paths[i][0] = drive;
    if (app_sw.inf_path[0])
        app_sw.inf_path[0] = drive;
    if (app_sw.overflow_path[0])
        app_sw.overflow_path[0] = drive;
    mark_drive(drive);
}

// With the directory "C:\DOC", "BOOK.CHP /A=4" becomes "C:\DOC\BOOK.CHP /A=4". Only the first
// ".CHP", in either case, is looked at; without one the line is passed on as it came.
void app_complete_chapter(const char *line, const char *dir, char *out, uint32_t out_size) {
    app_copy(out, out_size, line);
    if (!line)
        return;
    size_t len = strnlen(line, 2047);
    for (size_t i = 0; i + 4 <= len; i++) {
        if (line[i] != '.' || toupper(static_cast<unsigned char>(line[i + 1])) != 'C' ||
            toupper(static_cast<unsigned char>(line[i + 2])) != 'H' ||
            toupper(static_cast<unsigned char>(line[i + 3])) != 'P')
            continue;
        size_t start = i;
        while (start > 0 && line[start - 1] != ' ') {
            if (line[start - 1] == ':' || line[start - 1] == '\\')
                return; // the name has a path
            start--;
        }
        // The directory and a "\" go in at the word; what follows stays.
        char prefix[DOS_MAXPATH];
        app_join(prefix, sizeof prefix, dir, "");
        std::string s(line, start);
        s += prefix;
        s.append(line + start, len - start);
        app_copy(out, out_size, s.c_str());
        return;
    }
}

// Takes the first word that does not start with "/", cut to out_size - 1 characters: "/A=4
// BOOK.CHP" gives "BOOK.CHP". out is empty when there is none, and out_size must be at least 1.
void app_chapter_argument(const char *tail, char *out, uint32_t out_size) {
    out[0] = 0;
    if (!tail)
        return;
    const char *p = tail;
    while (*p) {
        while (*p == ' ')
            p++;
        if (!*p)
            break;
        const char *w = p;
        while (*p && *p != ' ')
            p++;
        if (*w == '/')
            continue;
        size_t n = static_cast<size_t>(p - w);
        if (n >= out_size)
            n = out_size - 1;
        memcpy(out, w, n);
        out[n] = 0;
        return;
    }
}

} // extern "C"
