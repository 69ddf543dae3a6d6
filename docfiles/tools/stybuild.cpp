// stybuild SOURCE OUTPUT: writes a style sheet from its readable source
// (resources/lmwin/default-style.txt) with the program's own writer.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "docfiles/dfhost.h"
#include "docfiles/safesave.h"
#include "docfiles/stylesheet.h"
#include "dos/dos.h"
#include "render/colour.h"

namespace {

// Builds a style sheet by laying the settings of a text source over the built-in defaults. main
// sets up the defaults, parse changes sty_sheet and color_table in place, and the sheet is saved
// once the whole source has been accepted. The source works in sections: settings of the sheet
// come first, then a tag or colour line chooses the record that the following key = value lines
// change. Most plain tag keys are looked up in the table of offsets and widths, while keys that
// touch single bits or need a check have their own branches.
struct Field {
    const char *key;
    int offset;
    int width; // 1 or 2 bytes
};
// A new plain field needs just a row here. A width other than 1 is written as a word. Both flags
// and the keys align, justify and hyphenate change the word at 38, so a flags line placed after
// them overwrites their bits.
const Field fields[] = {
    {"font", 48, 2},         {"size", 4, 1},         {"style", 218, 2},      {"colour", 12, 1},
    {"line-spacing", 58, 2}, {"space-above", 42, 2}, {"space-below", 46, 2}, {"tracking", 56, 2},
    {"flags", 38, 2},        {"flags2", 40, 2},      {"hyphen-lines", 5, 1}, {"rotation", 212, 2},
};

// Text of blanks alone gives an empty string, which parse then skips or refuses.
std::string trim(const std::string &s) {
    size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

int fail(int line, const char *what) {
    fprintf(stderr, "stybuild: line %d: %s\n", line, what);
    return 0;
}

// At most one of tag and colour is set, and it tells which section the line belongs to. With
// neither set, a line is a setting of the sheet; no line leads back to that state, so those
// settings must precede the first tag or colour line.
int parse(FILE *in) {
    char buf[512];
    int line = 0;
    uint8_t *tag = nullptr;
    COLORREC *colour = nullptr;
    while (fgets(buf, sizeof buf, in)) {
        line++;
        std::string l = trim(buf);
        if (l.empty() || l[0] == '#')
            continue;
        // Requiring that there is no equals sign keeps sections and fields apart: "colour 12"
        // opens a colour, while "colour = 12" sets the colour of the current tag.
        if (l.rfind("tag ", 0) == 0 && l.find('=') == std::string::npos) {
            std::string name = trim(l.substr(4));
            if (name.empty() || name.size() > 15)
                return fail(line, "a tag name has 1 to 15 characters");
            colour = nullptr;
            // A known name reopens its tag with the values it has, so a source can adjust a
            // default tag or return to one; a new tag is made just for an unknown name.
            int i = sty_find_tag(name.c_str());
            if (i < 0)
                i = sty_retag(name.c_str());
            if (i < 0)
                return fail(line, "too many tags");
            tag = sty_sheet.tags[i];
            continue;
        }
        if (l.rfind("colour ", 0) == 0 && l.find('=') == std::string::npos) {
            // Text that is not a number reads as 0 and is refused by the range check.
            int n = atoi(l.c_str() + 7);
            if (n < CLR_BUILTIN || n >= CLR_COUNT)
                return fail(line, "colours 9 to 255 can be defined");
            tag = nullptr;
            colour = &color_table[n];
            // Opening a colour drops its other flags, so a section that wants CLR_CMYK has to
            // contain cmyk-defined.
            colour->flags = CLR_DEFINED;
            continue;
        }
        // The split is at the first equals sign, so a value may contain more of them.
        size_t eq = l.find('=');
        if (eq == std::string::npos)
            return fail(line, "expected key = value");
        std::string key = trim(l.substr(0, eq)), value = trim(l.substr(eq + 1));
        // Base 0 accepts 0x18 as 24 but also reads 010 as 8. Text gives 0, which does no harm to
        // keys that use the value as a string.
        long v = strtol(value.c_str(), nullptr, 0);
        if (!tag && !colour) {
            if (key == "width-table") {
                if (value.size() >= sizeof sty_sheet.set.wid_path)
                    return fail(line, "path too long");
                strcpy(sty_sheet.set.wid_path, value.c_str());
            } else if (key.rfind("numbering ", 0) == 0) {
                int n = atoi(key.c_str() + 10);
                if (n < 1 || n > STY_NUMSTRINGS || value.size() >= STY_NUMSTRING)
                    return fail(line, "bad numbering string");
                // Strings are numbered from 1 in the source, so "numbering 3" fills entry 2.
                strcpy(sty_sheet.numbering[n - 1], value.c_str());
            } else {
                return fail(line, "unknown setting");
            }
            continue;
        }
        if (colour) {
            if (key == "name") {
                // Clearing the field first removes the rest of a longer old name and supplies the
                // terminating zero when the new one is cut.
                memset(colour->name, 0, sizeof colour->name);
                strncpy(colour->name, value.c_str(), sizeof colour->name - 1);
            } else if (key == "rgb" || key == "cmyk") {
                // Missing numbers count as 0, so "10 20" gives 10, 20, 0. The rgb2 copy is kept
                // equal to rgb. Setting cmyk does not set CLR_CMYK.
                int a[4] = {0, 0, 0, 0};
                sscanf(value.c_str(), "%d %d %d %d", &a[0], &a[1], &a[2], &a[3]);
                uint8_t *to = key == "rgb" ? colour->rgb : colour->cmyk;
                for (int i = 0; i < (key == "rgb" ? 3 : 4); i++)
                    to[i] = (uint8_t)a[i];
                if (key == "rgb")
                    memcpy(colour->rgb2, colour->rgb, 3);
            } else if (key == "grey") {
                colour->grey = (uint8_t)v;
            } else if (key == "cmyk-defined") {
                colour->flags = (uint8_t)(v ? (colour->flags | CLR_CMYK) : (colour->flags & ~CLR_CMYK));
            } else {
                return fail(line, "unknown colour field");
            }
            continue;
        }
        // Read afresh for each line, so that align, justify and hyphenate lines build on one
        // another.
        uint16_t flags = sty_tag_word(tag, 38);
        if (key == "align") {
            // Just the two lowest bits change: 0x1B with align 2 becomes 0x1A.
            sty_set_tag_word(tag, 38, (uint16_t)((flags & ~3) | (v & 3)));
        } else if (key == "justify") {
            sty_set_tag_word(tag, 38, (uint16_t)(v ? flags | 0x08 : flags & ~0x08));
        } else if (key == "hyphenate") {
            sty_set_tag_word(tag, 38, (uint16_t)(v ? flags | 0x10 : flags & ~0x10));
        } else if (key == "key") {
            // Values outside 1 to 10 clear the key. A generated line puts 255 into this same byte,
            // so the later of the two lines wins.
            tag[180] = (uint8_t)(v >= 1 && v <= 10 ? v : 0);
        } else if (key == "generated") {
            if (v)
                tag[180] = 255;
        } else if (key.rfind("byte ", 0) == 0 || key.rfind("word ", 0) == 0) {
            int off = atoi(key.c_str() + 5);
            int width = key[0] == 'b' ? 1 : 2;
            // The width counts too, so a word cannot start on the last byte of the record.
            if (off < 0 || off + width > STY_TAG_BYTES)
                return fail(line, "offset outside the tag record");
            if (width == 1)
                tag[off] = (uint8_t)v;
            else
                sty_set_tag_word(tag, off, (uint16_t)v);
        } else {
            const Field *f = nullptr;
            for (const Field &x : fields)
                if (key == x.key)
                    f = &x;
            if (!f)
                return fail(line, "unknown tag field");
            if (f->width == 1)
                tag[f->offset] = (uint8_t)v;
            else
                sty_set_tag_word(tag, f->offset, (uint16_t)v);
        }
    }
    return 1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: stybuild SOURCE OUTPUT\n");
        return 2;
    }
    FILE *in = fopen(argv[1], "r");
    if (!in) {
        fprintf(stderr, "stybuild: cannot open %s\n", argv[1]);
        return 1;
    }
    clr_table_init();
    // The defaults have to be in place before parsing, as the source changes just what it names.
    sty_defaults(&sty_sheet);
    int ok = parse(in);
    fclose(in);
    if (!ok)
        return 1;
    // The output's folder becomes drive B: of the DOS layer.
    std::string out = argv[2];
    // "res/a.sty" gives folder res and name a.sty; a bare name uses the current folder.
    size_t slash = out.rfind('/');
    std::string folder = slash == std::string::npos ? "." : out.substr(0, slash);
    std::string name = slash == std::string::npos ? out : out.substr(slash + 1);
    // Drive 1 is B:, which the path below relies on.
    if (dos_init() != DOSERR_NONE || dos_map_drive(1, folder.c_str()) != DOSERR_NONE) {
        fprintf(stderr, "stybuild: cannot reach %s\n", folder.c_str());
        return 1;
    }
    std::string dos = "B:\\" + name;
    if (!sty_save_to(dos.c_str())) {
        fprintf(stderr, "stybuild: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
