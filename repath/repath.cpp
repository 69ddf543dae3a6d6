// repath: re-points the file list of chapters that were copied to another
// directory, and the width-table path of their style sheets, to the current
// drive and directory. It works through the DOS services alone.
#include "dos/dos.h"
#include "win/charset.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char banner[] = "REPATH  -  re-points the files of copied chapters to the current directory\r\n";

const char usage_lines[] = "\r\n"
                           "  A Lumatra Publisher chapter has a .CHP file, a .CIF file, a .STY file and\r\n"
                           "  usually some text and graphics files.  The .CHP is the key to it all.  It\r\n"
                           "  contains a list of all the other files and a lot of mystery data used for\r\n"
                           "  making them fit together.\r\n"
                           "\r\n"
                           "  As the manual says, you aren't supposed to use DOS' COPY commands to move\r\n"
                           "  Lumatra files around, since the .CHP file's file list would then point to\r\n"
                           "  where the files aren't any more; if you then tried to open the chapter in\r\n"
                           "  Lumatra Publisher, the program wouldn't be able to find them.  The proper\r\n"
                           "  approach is to use Lumatra's \"Multi-Chapter Copy All\" facility.  But many\r\n"
                           "  Lumatra Publisher users only discover that the hard way.\r\n"
                           "\r\n"
                           "               REPATH chpname    [\"wild card\" arguments are OK]\r\n"
                           "\r\n"
                           "  allows Lumatra document files to be reactivated after they've been copied\r\n"
                           "  to a new drive or directory, provided that all the component files of the\r\n"
                           "  document are in the current directory.  REPATH rewrites the chapter file,\r\n"
                           "  adjusting all its file pointers to refer to that drive and directory.  It\r\n"
                           "  also adjusts the .WID file pointer in your style sheet, provided that the\r\n"
                           "  that the style sheet is present and the width table is not in a directory\r\n"
                           "  named \"LUMATRA\".  -- Your old .CHP and .STY files are kept as backups.\r\n";

const char msg_drive_or_dir[] =
    "\r\n"
    "  Error:  The argument may not contain a drive or directory name.\r\n"
    "          All .CHP files to be \"fixed\" must be in the current directory.\r\n"
    "          For complete information, type \"REPATH\" with no arguments.\r\n";

const char msg_too_long[] =
    "\r\n"
    "  Error:   The argument is supposed to be a filename; the extension \".CHP\"\r\n"
    "           will be supplied automatically if you do not specify it; and\r\n"
    "           arguments containing \"wild cards\" such as \"*.*\" or \"DOC???X.CHP\"\r\n"
    "           are OK as well.  But the argument that you just used is illegal.\r\n"
    "           A valid DOS filename can't possibly be this long.\r\n";

const char msg_not_found[] = "\r\n  Error:  Specified .CHP file not found in current directory.\r\n";
const char msg_no_match[] =
    "\r\n  Error:  No .CHP files in the current directory match this specification.\r\n";
const char msg_open_error[] = "REPATH couldn't open the specified input file, but not for any\r\n"
                              " of the usual reasons.  [AX] = ";
const char msg_create_error[] = "REPATH couldn't create the output file.  (Write protected floppy?)  [AX] = ";
const char msg_read_error[] = "DOS Read error in REPATH (should not occur!)\r\n";
const char msg_write_error[] = "DOS Write error in REPATH (should not occur!)\r\n";

const size_t max_argument = 79; // the longest argument taken
const size_t max_name = 12;     // the longest file name taken from a path ("NAME.EXT")
const int field_offset = 8;     // the width-table path in a style sheet
const int field_size = 64;
const unsigned char chapter_end = 0x1A; // the last byte of a complete chapter file

// Texts are kept in the OEM set; the terminal gets UTF-8.
void say(const std::string &text) {
    std::vector<char> utf8(text.size() * 3 + 1);
    int n = cs_oem_to_utf8(text.c_str(), utf8.data(), utf8.size());
    if (n > 0) {
        uint32_t done;
        dos_write(DOS_STDOUT, utf8.data(), (uint32_t)n, &done);
    }
}

std::string base_of(const std::string &name) {
    return name.substr(0, name.find('.'));
}

// One run of the utility.
struct Repath {
    std::string place; // "C:\DOCS\NEW", or "C:\" in a root directory
    std::string style; // the style-sheet name of the last chapter that named one
    bool have_style = false;
    std::vector<std::string> finished;  // chapters whose NAME.F$C was written whole in this run
    std::vector<std::string> backed_up; // style sheets whose backup was made in this run

    std::string place_dir() const { return place.size() == 3 ? place : place + "\\"; }
};

// The chapter being rewritten: input, output, and the one-byte path of the
// line phase. Every read and write is checked.
struct ChapterCopy {
    int in = 0, out = 0;
    std::string out_name;

    // 1 for a byte, 0 at the end of the file, -1 on an error.
    int get(unsigned char *b) {
        uint32_t done = 0;
        if (dos_read(in, b, 1, &done) != DOSERR_NONE)
            return -1;
        return done == 1 ? 1 : 0;
    }
    bool put(const void *p, uint32_t n) {
        uint32_t done = 0;
        if (n == 0)
            return true;
        return dos_write(out, p, n, &done) == DOSERR_NONE && done == n;
    }
    bool put(unsigned char b) { return put(&b, 1); }
    bool put(const std::string &s) { return put(s.data(), (uint32_t)s.size()); }

    // Ends a failed copy: the partial NAME.F$C must never replace the chapter.
    int fail(const char *message) {
        say(message);
        dos_close(in);
        dos_close(out);
        dos_delete(out_name.c_str());
        return 1;
    }
};

int open_error(int err) {
    if (err == DOSERR_FILE_NOT_FOUND)
        say(msg_not_found);
    else if (err == DOSERR_NO_MORE_FILES)
        say(msg_no_match);
    else
        say(msg_open_error + std::to_string(err));
    return 1;
}

bool is_letter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A file line after its kind letter: every "X:" starts a path, which is
// replaced by the current place and the path's file name.
// Returns 0, or 1 after an error message.
int fix_file_line(Repath &run, ChapterCopy &c, bool &first_path, const std::string &chapter) {
    unsigned char b;
    int got = c.get(&b);
    for (;;) {
        if (got <= 0)
            return c.fail(msg_read_error);
        if (b == '\n')
            return c.put(b) ? 0 : c.fail(msg_write_error);
        if (!is_letter(b)) {
            if (!c.put(b))
                return c.fail(msg_write_error);
            got = c.get(&b);
            continue;
        }
        unsigned char colon;
        if (c.get(&colon) <= 0)
            return c.fail(msg_read_error);
        if (colon != ':') {
            if (!c.put(b) || !c.put(colon))
                return c.fail(msg_write_error);
            if (colon == '\n')
                return 0;
            got = c.get(&b);
            continue;
        }
        // A path: its file name is what follows the last backslash; it ends
        // at a blank (or, in a damaged line, at the line's end).
        std::string name;
        bool too_long = false;
        unsigned char x;
        for (;;) {
            if (c.get(&x) <= 0)
                return c.fail(msg_read_error);
            if (x == ' ' || x == '\r' || x == '\n')
                break;
            if (x == '\\') {
                name.clear();
                too_long = false;
            } else if (name.size() < max_name) {
                name += (char)x;
            } else {
                too_long = true;
            }
        }
        if (too_long) {
            std::string msg = "\r\n  Error:  " + chapter + ".CHP names a file whose name is longer than " +
                              std::to_string(max_name) + " characters.\r\n";
            return c.fail(msg.c_str());
        }
        if (!c.put(run.place_dir()) || !c.put(name))
            return c.fail(msg_write_error);
        if (first_path) {
            first_path = false;
            run.style = name;
            run.have_style = true;
        }
        if (x == ' ') {
            if (!c.put(x))
                return c.fail(msg_write_error);
            got = c.get(&b);
        } else {
            b = x;
            got = 1;
        }
    }
}

// Rewrites NAME.CHP into NAME.F$C. Returns 0, or 1 after an error message.
int fix_chapter(Repath &run, const std::string &found) {
    std::string chapter = base_of(found);
    ChapterCopy c;
    int err = dos_open(found.c_str(), DOS_OPEN_READ, &c.in);
    if (err)
        return open_error(err);
    c.out_name = chapter + ".F$C";
    err = dos_create(c.out_name.c_str(), 0, &c.out);
    if (err) {
        dos_close(c.in);
        say(msg_create_error + std::to_string(err));
        return 1;
    }
    // Line phase: file lines up to the first "#" line of another kind.
    bool first_path = true;
    for (;;) {
        unsigned char b;
        if (c.get(&b) <= 0)
            return c.fail(msg_read_error);
        if (!c.put(b))
            return c.fail(msg_write_error);
        if (b != '#') {
            while (b != '\n') {
                if (c.get(&b) <= 0)
                    return c.fail(msg_read_error);
                if (!c.put(b))
                    return c.fail(msg_write_error);
            }
            continue;
        }
        unsigned char kind;
        if (c.get(&kind) <= 0)
            return c.fail(msg_read_error);
        if (!c.put(kind))
            return c.fail(msg_write_error);
        if (!strchr("DTIGOZ", kind) || kind == 0)
            break;
        if (fix_file_line(run, c, first_path, chapter))
            return 1;
    }
    // Block phase: the rest unchanged.
    for (;;) {
        unsigned char block[128];
        uint32_t got = 0;
        if (dos_read(c.in, block, sizeof block, &got) != DOSERR_NONE)
            return c.fail(msg_read_error);
        if (!c.put(block, got))
            return c.fail(msg_write_error);
        if (got < sizeof block)
            break;
    }
    dos_close(c.in);
    int out = c.out;
    c.out = 0;
    if (dos_close(out) != DOSERR_NONE) {
        say(msg_write_error);
        dos_delete(c.out_name.c_str());
        return 1;
    }
    run.finished.push_back(chapter);
    say("\r\n  " + chapter + ".CHP has been \"fixed.\"\r\n");
    return 0;
}

// Copies an open file whole into a new file. Returns 0, or 1 after an error
// message (the partial copy is deleted).
int copy_file(int from, const std::string &to) {
    int out;
    if (dos_seek(from, 0, DOS_SEEK_SET, nullptr) != DOSERR_NONE || dos_create(to.c_str(), 0, &out)) {
        say(msg_write_error);
        return 1;
    }
    for (;;) {
        char buf[4096];
        uint32_t got = 0, done = 0;
        if (dos_read(from, buf, sizeof buf, &got) != DOSERR_NONE) {
            dos_close(out);
            dos_delete(to.c_str());
            say(msg_read_error);
            return 1;
        }
        if (got == 0)
            break;
        if (dos_write(out, buf, got, &done) != DOSERR_NONE || done != got) {
            dos_close(out);
            dos_delete(to.c_str());
            say(msg_write_error);
            return 1;
        }
    }
    if (dos_close(out) != DOSERR_NONE) {
        dos_delete(to.c_str());
        say(msg_write_error);
        return 1;
    }
    return 0;
}

// Re-points the width-table path of the chapter's style sheet. Returns 0,
// or 1 after an error message.
int fix_style_sheet(Repath &run, const std::string &chapter) {
    if (!run.have_style)
        return 0; // no chapter so far named a style sheet
    const std::string &sty = run.style;
    std::string sty_base = base_of(sty);
    int h = 0;
    bool plain = !sty.empty() && sty != "." && sty != ".." && sty.find_first_of(":/\\") == std::string::npos;
    if (!plain || dos_open(sty.c_str(), DOS_OPEN_READWRITE, &h) != DOSERR_NONE) {
        say("\r\n  Warning:  " + sty_base + ".STY (the style sheet used by " + chapter +
            ".CHP)\r\n  is not in the current directory and was not processed.\r\n");
        return 0;
    }
    char field[field_size];
    uint32_t got = 0;
    if (dos_seek(h, field_offset, DOS_SEEK_SET, nullptr) != DOSERR_NONE ||
        dos_read(h, field, sizeof field, &got) != DOSERR_NONE) {
        dos_close(h);
        return 0; // left unchanged
    }
    // The components after "X:\" up to the first dot; a directory named
    // exactly LUMATRA keeps the style sheet as it is.
    std::string component;
    uint32_t i = 3;
    for (; i < got && field[i] != '.' && field[i] != 0; i++) {
        if (field[i] == '\\') {
            if (component == "LUMATRA") {
                dos_close(h);
                return 0;
            }
            component.clear();
        } else {
            component += field[i];
        }
    }
    if (i >= got || field[i] != '.') {
        dos_close(h);
        return 0; // no width-table name in the field: left unchanged
    }
    std::string path = run.place_dir() + component + ".WID";
    if (path.size() + 1 > (size_t)field_size) {
        dos_close(h);
        say("\r\n  Warning:  The width table path " + path + " does not fit in " + sty +
            ";\r\n  the style sheet was not processed.\r\n");
        return 0;
    }
    // Keep the old style sheet (once a run): its extension's first letter
    // becomes "$". The backup is named from the style sheet's DOS name.
    DOSFIND f;
    std::string dos_name = dos_find_first(sty.c_str(), 0, &f) == DOSERR_NONE ? f.name : sty;
    bool backed_up = false;
    for (const std::string &s : run.backed_up)
        backed_up = backed_up || s == dos_name;
    if (!backed_up) {
        size_t dot = dos_name.find('.');
        std::string ext = dot == std::string::npos ? "" : dos_name.substr(dot + 1);
        std::string backup = base_of(dos_name) + ".$" + (ext.empty() ? "" : ext.substr(1));
        if (copy_file(h, backup)) {
            dos_close(h);
            return 1;
        }
        run.backed_up.push_back(dos_name);
    }
    uint32_t done = 0;
    if (dos_seek(h, field_offset, DOS_SEEK_SET, nullptr) != DOSERR_NONE ||
        dos_write(h, path.c_str(), (uint32_t)path.size() + 1, &done) != DOSERR_NONE ||
        done != path.size() + 1) {
        dos_close(h);
        say(msg_write_error);
        return 1;
    }
    if (dos_close(h) != DOSERR_NONE) {
        say(msg_write_error);
        return 1;
    }
    return 0;
}

// Whether NAME.F$C holds a whole chapter: written whole in this run, or, when
// left by an earlier run, ending with the chapter end byte.
bool complete(const Repath &run, const std::string &chapter, const DOSFIND &f) {
    for (const std::string &s : run.finished)
        if (s == chapter)
            return true;
    int h;
    if (f.size == 0 || dos_open(f.name, DOS_OPEN_READ, &h) != DOSERR_NONE)
        return false;
    unsigned char last = 0;
    uint32_t got = 0;
    bool ok = dos_seek(h, -1, DOS_SEEK_END, nullptr) == DOSERR_NONE &&
              dos_read(h, &last, 1, &got) == DOSERR_NONE && got == 1 && last == chapter_end;
    dos_close(h);
    return ok;
}

int rename_error(const std::string &from, const std::string &to, int err) {
    say("\r\nREPATH couldn't rename " + from + " to " + to + ".  [AX] = " + std::to_string(err) + "\r\n");
    return 1;
}

// Installs each complete NAME.F$C as NAME.CHP, keeping the old chapter as
// NAME.$HP. Returns 0, or 1 after an error message.
int rename_phase(Repath &run) {
    DOSFIND f;
    for (int err = dos_find_first("*.F$C", 0, &f); err == DOSERR_NONE; err = dos_find_next(&f)) {
        std::string chapter = base_of(f.name);
        std::string fdc = f.name, chp = chapter + ".CHP", hp = chapter + ".$HP";
        if (!complete(run, chapter, f)) {
            dos_delete(fdc.c_str());
            say("\r\n  Warning:  " + fdc +
                " was left incomplete by an earlier run; it was deleted,\r\n"
                "  and " +
                chp + " was not changed.\r\n");
            continue;
        }
        dos_delete(hp.c_str());
        int e = dos_rename(chp.c_str(), hp.c_str());
        bool moved = e == DOSERR_NONE;
        if (e != DOSERR_NONE && e != DOSERR_FILE_NOT_FOUND)
            return rename_error(chp, hp, e);
        e = dos_rename(fdc.c_str(), chp.c_str());
        if (e != DOSERR_NONE) {
            if (moved)
                dos_rename(hp.c_str(), chp.c_str());
            return rename_error(fdc, chp, e);
        }
    }
    return 0;
}

int repath_main(int argc, char **argv) {
    say(banner);
    // The command tail; only its first blank-separated word counts.
    std::string tail;
    for (int i = 1; i < argc; i++) {
        if (i > 1)
            tail += ' ';
        tail += argv[i];
    }
    size_t start = tail.find_first_not_of(" \t");
    if (start == std::string::npos) {
        say(usage_lines);
        return 1;
    }
    size_t end = tail.find_first_of(" \t", start);
    std::string word = tail.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::vector<char> oem(word.size() + 1);
    cs_utf8_to_oem(word.c_str(), oem.data(), oem.size(), '_', nullptr);
    std::string arg = oem.data();

    size_t colon = arg.find(':');
    if (arg.find_first_of("\\/") != std::string::npos || (colon != std::string::npos && colon > 0)) {
        say(msg_drive_or_dir);
        return 1;
    }
    if (arg.size() > max_argument) {
        say(msg_too_long);
        return 1;
    }

    Repath run;
    char cwd[DOS_MAXPATH];
    int err = dos_get_cwd(0, cwd, sizeof cwd);
    if (err)
        return open_error(err);
    run.place = std::string(1, (char)('A' + dos_get_drive())) + ":\\" + cwd;

    size_t i = 0;
    for (; i < 9; i++) {
        if (i == arg.size()) {
            arg += ".CHP";
            break;
        }
        if (arg[i] == '.') {
            arg = arg.substr(0, i + 1) + "CHP";
            break;
        }
    }
    if (i == 9) {
        say(msg_too_long);
        return 1;
    }

    DOSFIND f;
    err = dos_find_first(arg.c_str(), 0, &f);
    if (err)
        return open_error(err);
    while (err == DOSERR_NONE) {
        std::string found = f.name;
        if (fix_chapter(run, found) || fix_style_sheet(run, base_of(found)))
            return 1;
        err = dos_find_next(&f);
    }
    return rename_phase(run);
}

} // namespace

int main(int argc, char **argv) {
    return repath_main(argc, argv);
}
