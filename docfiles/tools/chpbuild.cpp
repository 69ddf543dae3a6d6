// chpbuild DESCRIPTION FOLDER DOSDIR: writes a chapter (its chapter file,
// its information file and the pictures the description asks for) from a
// readable description (samples/sample/sample.txt) with the program's own
// writers. FOLDER is the Linux folder that DOSDIR ("C:\SAMPLE") names; the
// chapter's paths are written under DOSDIR.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "docfiles/chpcodec.h"
#include "docfiles/chpinfo.h"
#include "docfiles/stylesheet.h"
#include "docfiles/dfhost.h"
#include "docfiles/safesave.h"
#include "dos/dos.h"
#include "model/model.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

namespace {

// Turns a line-based description into a chapter: main prepares the DOS layer, the memory and the
// model, parse fills the global chapter state line by line, and the document writers then save
// that state. Image lines are the exception, since write_image creates their files while parsing
// is still under way. Names from the description get g_dosdir put in front by dos_name, so main
// sets that string before it parses. Frames hang on pages and point at file entries, so a
// description has to give its files and pages before the frames that use them.
std::string g_dosdir;

// Returns 0, the failure value of parse and frame_options, so that a caller can report and leave
// in one return statement.
int fail(int line, const std::string &what) {
    fprintf(stderr, "chpbuild: line %d: %s\n", line, what.c_str());
    return 0;
}

std::string dos_name(const std::string &name) {
    return g_dosdir + "\\" + name;
}

// Finds the entry made by a file line through its full path, or gives 0. The comparison is exact,
// so the name is lower-cased just as parse does it when storing the path: under C:\SAMPLE both
// TEXT.TXT and Text.txt become c:\sample\text.txt.
NEARPTR find_file(const std::string &name) {
    std::string path = dos_name(name);
    // Bytes from 0x80 up stay as they are; parse has the same rule, and the two must agree or
    // names with such bytes would not be found.
    for (std::string::size_type i = 0; i < path.size(); i++)
        if ((unsigned char)path[i] < 0x80)
            path[i] = (char)tolower((unsigned char)path[i]);
    for (NEARPTR q = chp_file_list; q; q = chp_file_host(q)->next)
        if (path == chp_file_desc(q)->path)
            return q;
    return 0;
}

// A test card: a frame, two diagonals and a checker band, as a GEM IMG of
// one plane whose lines are bit strings.
int write_image(const std::string &name, int w, int h) {
    // The upper limit also keeps the products of the diagonals within an int and a line within 250
    // bytes.
    if (w < 8 || h < 8 || w > 2000 || h > 2000)
        return 0;
    int bytes = (w + 7) / 8;
    std::vector<uint8_t> out;
    // Words go out high byte first whatever the host's byte order, so 300 becomes 01 2C.
    auto word = [&](int v) {
        out.push_back((uint8_t)(v >> 8));
        out.push_back((uint8_t)v);
    };
    for (int v : {1, 8, 1, 2, 85, 85, w, h})
        word(v);
    for (int y = 0; y < h; y++) {
        // A line fills whole bytes and starts clear, so the bits past the width stay 0: a width of
        // 20 takes 3 bytes and leaves the last 4 bits unset.
        std::vector<uint8_t> line(bytes, 0);
        for (int x = 0; x < w; x++) {
            bool on = x == 0 || y == 0 || x == w - 1 || y == h - 1 || x * h / w == y ||
                      (w - 1 - x) * h / w == y || (y > h / 3 && y < h / 2 && ((x / 8 + y / 4) & 1));
            // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
            if (on)
                line[x / 8] |= (uint8_t)(0x80 >> (x % 8));
        }
        // A bit string holds at most 255 bytes.
        for (int at = 0; at < bytes; at += 255) {
            int n = bytes - at < 255 ? bytes - at : 255;
            // A bit string is the marker 0x80, a byte count and then the bytes unpacked, so a line
            // of 20 pixels is 80 03 and its 3 bytes.
            out.push_back(0x80);
            out.push_back((uint8_t)n);
            out.insert(out.end(), line.begin() + at, line.begin() + at + n);
        }
    }
    int handle = file_open_checked(dos_name(name).c_str(), 0);
    if (handle < 0)
        return 0;
    df_write(handle, out.data(), (uint32_t)out.size());
    return file_close_checked(handle);
}

// Takes a frame from the pool and gives it its rectangle and kind, or returns 0 if it has no
// record. The frame belongs to no page yet: the caller either adds it to one or shares it as the
// page frame.
NEARPTR new_frame(int kind, int x, int y, int w, int h) {
    NEARPTR f = pool_take_box();
    FRAMEREC *r = frame_host(f);
    if (!r)
        return 0;
    r->x = (int16_t)x;
    r->y = r->saved_y = (int16_t)y;
    r->w = (int16_t)w;
    r->h = (int16_t)h;
    frame_init_empty(f);
    // The kind is written after frame_init_empty, so that it replaces whatever kind that call
    // leaves.
    frame_host(f)->kind = (uint8_t)kind;
    return f;
}

// The options after a frame's rectangle.
int frame_options(std::istringstream &in, NEARPTR f, int line) {
    std::string key;
    while (in >> key) {
        FRAMEATTR *a = frame_attr(f);
        if (key == "file") {
            std::string name;
            in >> name;
            NEARPTR e = find_file(name);
            if (!e)
                return fail(line, "no such file: " + name);
            // The entry has to exist already, so the file line must stand above the frame that
            // names it.
            frame_host(f)->file_entry = e;
        } else if (key == "columns") {
            int n = 0;
            in >> n;
            a->columns = frame_clamp_columns(n);
        } else if (key == "background") {
            int colour = 0, pattern = 0;
            in >> colour >> pattern;
            a->bg_colour = (uint8_t)colour;
            // Just the low seven bits of the pattern are kept: 200 is stored as 72.
            a->bg_pattern = (uint8_t)(pattern & 0x7F);
        } else if (key == "margins") {
            int m[4] = {};
            in >> m[0] >> m[1] >> m[2] >> m[3];
            // The same margins go into each set, and both column computations below start from
            // them.
            for (MARGCOLS &mc : a->margcols) {
                mc.top = (uint16_t)m[0];
                mc.bottom = (uint16_t)m[1];
                mc.left = (uint16_t)m[2];
                mc.right = (uint16_t)m[3];
            }
        } else if (key == "rule") {
            std::string where;
            int colour = 1;
            in >> where >> colour;
            // The first byte selects the rule: 1 above, 2 below, 4 for other words. The settings
            // for below start at byte 19 and those for the rest at byte 1, so the colour lands in
            // byte 20 or byte 2. A further rule option on the line replaces the selection.
            a->rules[0] = where == "above" ? 1 : where == "below" ? 2 : 4;
            uint8_t *set = a->rules + (where == "below" ? 19 : 1);
            set[1] = (uint8_t)colour;
            set[2] = 8;
            wr16(set + 4, 96);
        } else {
            return fail(line, "unknown frame option " + key);
        }
    }
    // Equal columns inside the margins.
    FRAMEREC *r = frame_host(f);
    MDLRECT rect = {r->x, r->y, r->w, r->h};
    FRAMEATTR *a = frame_attr(f);
    // This has to follow the option loop: computed earlier, the columns would miss a margins or
    // columns option further along the line.
    margcols_equal_columns(&rect, a->columns, &a->margcols[0]);
    margcols_equal_columns(&rect, a->columns, &a->margcols[1]);
    return 1;
}

// Pages count from 1. A number below 2 gives the first page, and one past the last page gives 0.
NEARPTR page_at(int n) {
    NEARPTR p = page_list;
    for (int i = 1; p && i < n; i++)
        p = page_host(p)->next;
    return p;
}

// Applies the description to the global chapter state in one pass and stops at the first bad line,
// with what came before it already applied. The chapter name goes back through the parameter; the
// chapter itself is saved by main.
int parse(FILE *file, std::string &chapter) {
    char buf[512];
    int line = 0;
    NEARPTR base = 0;
    // A description line has to fit in 511 characters with its newline, because fgets would
    // deliver the rest as a line of its own and the reported numbers would shift.
    while (fgets(buf, sizeof buf, file)) {
        line++;
        std::istringstream in(buf);
        std::string key;
        if (!(in >> key) || key[0] == '#')
            continue;
        if (key == "chapter") {
            in >> chapter;
        } else if (key == "style") {
            std::string name;
            in >> name;
            snprintf(chapter_set.style_path, sizeof chapter_set.style_path, "%s", dos_name(name).c_str());
        } else if (key == "file") {
            std::string kind, name;
            int format = 0;
            in >> kind >> name >> format;
            int k = kind == "text"      ? CHPK_TEXT
                    : kind == "lineart" ? CHPK_LINE_ART
                    : kind == "image"   ? CHPK_IMAGE
                                        : -1;
            std::string path = dos_name(name);
            // A path of CHP_MAX_PATH characters is already too long, since the terminating zero
            // needs a place. The check comes before the append, so a refused line adds no entry.
            if (k < 0 || path.size() >= CHP_MAX_PATH)
                return fail(line, "a file is text, lineart or image with a short path");
            NEARPTR e = chp_file_append((uint8_t)k, (uint8_t)format);
            for (char &c : path)
                if ((unsigned char)c < 0x80)
                    c = (char)tolower((unsigned char)c);
            snprintf(chp_file_desc(e)->path, CHP_MAX_PATH, "%s", path.c_str());
        } else if (key == "image") {
            std::string name;
            int w = 0, h = 0;
            in >> name >> w >> h;
            if (!write_image(name, w, h))
                return fail(line, "cannot write the image " + name);
        } else if (key == "pages") {
            int n = 0;
            in >> n;
            if (n < 1 || n > 999)
                return fail(line, "1 to 999 pages");
            // One frame serves as the page frame of all these pages, so a later base line changes
            // the text and layout on each of them at once.
            base = new_frame(FK_EMPTY, 0, 0, 10200, 13200);
            NEARPTR last = 0;
            for (int i = 0; i < n; i++) {
                last = ed_insert_page_rec(last, 0);
                page_host(last)->page_frame = base;
            }
        } else if (key == "base") {
            std::string name;
            in >> name;
            if (!base)
                return fail(line, "base before pages");
            frame_host(base)->kind = FK_TEXT;
            std::string rest;
            std::getline(in, rest);
            // The base file is handed over as an ordinary file option. The rest of the line still
            // begins with its space, so "base a.txt columns 2" becomes "file a.txt columns 2".
            std::istringstream opts("file " + name + rest);
            if (!frame_options(opts, base, line))
                return 0;
        } else if (key == "frame") {
            int page = 0, x = 0, y = 0, w = 0, h = 0;
            std::string kind;
            in >> page >> kind >> x >> y >> w >> h;
            int k = kind == "text"      ? FK_TEXT
                    : kind == "lineart" ? FK_LINE_ART
                    : kind == "image"   ? FK_IMAGE
                                        : -1;
            NEARPTR p = page_at(page);
            if (k < 0 || !p || w <= 0 || h <= 0)
                return fail(line, "frame PAGE KIND X Y W H on an existing page");
            NEARPTR f = new_frame(k, x, y, w, h);
            if (!frame_options(in, f, line))
                return 0;
            // The frame joins the page once its options are accepted; a bad option leaves the page
            // as it was.
            page_add_frame(p, f);
        } else if (key == "sides") {
            std::string sides;
            in >> sides;
            if (sides != "single" && sides != "double")
                return fail(line, "sides single or double");
            chapter_flags = (uint16_t)(sides == "double" ? chapter_flags | CHF_DOUBLE_SIDED
                                                         : chapter_flags & ~CHF_DOUBLE_SIDED);
        } else if (key == "counter") {
            // A chapter-wide counter: it runs on from the chapter before in
            // a publication, or restarts so that its first number is N.
            std::string which, how;
            in >> which >> how;
            int k = which == "page"     ? CHP_COUNTER_PAGE
                    : which == "table"  ? CHP_COUNTER_TABLE
                    : which == "figure" ? CHP_COUNTER_FIGURE
                                        : -1;
            int first = 1;
            // For continue, first keeps its 1 and so passes the range check below.
            if (how == "restart" && !(in >> first))
                return fail(line, "counter restart needs its first number");
            if (k < 0 || (how != "continue" && how != "restart") || first < 1 || first > 10000)
                return fail(line, "counter page|table|figure continue|restart N");
            CHPCOUNTER &c = chapter_set.counters[k];
            // The low seven bits of the format survive, and just the restart setting is replaced.
            // The value holds the number before the first one: restart 5 stores 4, while continue
            // stores 0.
            c.format = (uint8_t)((c.format & 0x7F) | (how == "restart" ? CHP_COUNTER_RESTART : 0));
            c.value = (uint16_t)(how == "restart" ? first - 1 : 0);
        } else if (key == "footnotes") {
            // Footnotes on: the settings flags and the number template.
            int flags = 0;
            std::string tmpl;
            in >> flags >> tmpl;
            chapter_flags = (uint16_t)(chapter_flags | CHF_FOOTNOTES);
            chapter_set.foot_words[0] = (uint16_t)flags;
            // At most three characters of the template are used.
            snprintf(chapter_set.foot_texts[0], sizeof chapter_set.foot_texts[0], "%.3s", tmpl.c_str());
        } else if (key == "header" || key == "footer") {
            // header left|right PART LINE TEXT: a piece of a definition's
            // template (PART left, centre or right; LINE 1 or 2).
            std::string side, part;
            int row = 0;
            in >> side >> part >> row;
            int piece = part == "left" ? 0 : part == "centre" ? 1 : part == "right" ? 2 : -1;
            if ((side != "left" && side != "right") || piece < 0 || row < 1 || row > 2)
                return fail(line, key + " left|right left|centre|right 1|2 TEXT");
            std::string text;
            std::getline(in, text);
            // getline has removed the newline, but a carriage return from a DOS text file would
            // otherwise end up in the header.
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            size_t from = text.find_first_not_of(' ');
            text = from == std::string::npos ? "" : text.substr(from);
            // Definitions are ordered left header, left footer, right header, right footer, and
            // each holds its parts as pairs of lines. For "footer right centre 2" this gives
            // definition 3, the piece at 3 * CHP_HF_PIECE, and bit 8 in hf_present.
            int def = (side == "right" ? 2 : 0) + (key == "footer" ? 1 : 0);
            char *at = reinterpret_cast<char *>(chapter_set.hfdef[def]) + piece * 2 * CHP_HF_PIECE +
                       (row - 1) * CHP_HF_PIECE;
            snprintf(at, CHP_HF_PIECE, "%s", text.c_str());
            chapter_set.hf_present = (uint16_t)(chapter_set.hf_present | 1u << def);
        } else if (key == "separations") {
            int v;
            // Numbers beyond CIF_MAX_SEPS are ignored without a message, and further separations
            // lines add to the same list.
            while (in >> v && cif_sep_count < CIF_MAX_SEPS)
                cif_seps[cif_sep_count++] = (int16_t)v;
        } else {
            return fail(line, "unknown line " + key);
        }
    }
    return !chapter.empty() || fail(line, "no chapter line");
}

// Prints the message and gives the caller's default answer, so the tool runs on without a dialog.
// A null argument prints as nothing.
int quiet_alert(int n, const char *arg, int def) {
    fprintf(stderr, "chpbuild: message %d %s\n", n, arg ? arg : "");
    return def;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: chpbuild DESCRIPTION FOLDER DOSDIR\n");
        return 2;
    }
    // "C:/SAMPLE" is taken as "C:\SAMPLE" (a build script passes no backslash).
    g_dosdir = argv[3];
    for (char &c : g_dosdir)
        if (c == '/')
            c = '\\';
    if (g_dosdir.size() < 3 || g_dosdir[1] != ':') {
        fprintf(stderr, "chpbuild: DOSDIR is a DOS folder such as C:\\SAMPLE\n");
        return 2;
    }
    // The folder is reached as DOSDIR: its parent becomes DOSDIR's drive.
    std::string folder = argv[2];
    // The result is ignored so that an existing folder can be used. mkdir makes one level, so the
    // parent has to exist.
    mkdir(folder.c_str(), 0777);
    std::string sub = g_dosdir.substr(3);
    std::string parent = sub.empty() ? folder : folder.substr(0, folder.rfind('/'));
    // Clearing bit 0x20 makes the letter upper case, so both c and C give drive 2.
    int drive = (g_dosdir[0] & ~0x20) - 'A';
    if (dos_init() != DOSERR_NONE || dos_map_drive(drive, parent.c_str()) != DOSERR_NONE) {
        fprintf(stderr, "chpbuild: cannot reach %s\n", folder.c_str());
        return 1;
    }
    df_host.alert_msg = quiet_alert;
    near_heap_init();
    // Success is reported differently by each call: 0 for the first two, at least 1 for the
    // segments and exactly 1 for the last. The chain stops at the first failure.
    if (mem_ems_init(-1, 0) != 0 || mem_pages_init() != 0 || mem_far_add_segments(2) < 1 || mru_init() != 1) {
        fprintf(stderr, "chpbuild: no memory\n");
        return 1;
    }
    model_init();
    chapter_set_defaults();
    // Set after the defaults, so this is the exact starting value, to which sides and footnotes
    // lines then add or from which they clear bits.
    chapter_flags = 0x0020;
    FILE *in = fopen(argv[1], "r");
    if (!in) {
        fprintf(stderr, "chpbuild: cannot open %s\n", argv[1]);
        return 1;
    }
    std::string chapter;
    int ok = parse(in, chapter);
    fclose(in);
    // A bad description leaves no chapter file, though pictures from earlier image lines have been
    // written by then.
    if (!ok)
        return 1;
    std::string path = dos_name(chapter);
    int handle = file_open_checked(path.c_str(), 0);
    if (handle < 0)
        return 1;
    chp_codec(handle, 0);
    // The chapter file is closed before the information file is written, and a failure skips the
    // remaining steps.
    if (!file_close_checked(handle) || !cif_write_all(path.c_str()) ||
        !cif_record(path.c_str(), CIF_CREATED)) {
        fprintf(stderr, "chpbuild: cannot write %s\n", path.c_str());
        return 1;
    }
    // The style sheet keeps the chapter's page layout, as saving the
    // chapter in the program would leave it.
    if (chapter_set.style_path[0]) {
        // This loader answers 1 for any path without reading a width table, and it has to be in
        // place before the sheet is loaded.
        sty_width_loader = [](const char *) { return 1; };
        // The sheet is read and written back under the same path, so it has to exist beforehand. A
        // failure here ends the tool with 1 although the chapter is already on disk.
        if (!sty_load_from(chapter_set.style_path) || !sty_save_to(chapter_set.style_path)) {
            fprintf(stderr, "chpbuild: cannot write %s\n", chapter_set.style_path);
            return 1;
        }
    }
    return 0;
}
