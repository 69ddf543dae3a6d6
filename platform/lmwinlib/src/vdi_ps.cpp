// The PostScript workstation (device ids 21 to 30) and the printing
// ordinals: every VDI function written as PostScript in device units, each
// page held to its end, the job written to a file or spooled to a queue.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "dos/dos.h"
#include "lmwinlib/charset.h"
#include "lmwinlib/filecmd.h"
#include "lmwinlib/print.h"
#include "lmwinlib/vdi_ws.h"
#include "vdi_internal.h"
#include "win/commdlg.h"
#include "win/kernel.h"
#include "win/printer.h"
#include "win/windows.h"

namespace {

// ---- Paper ----

// Page sizes in 1/1200 inch by the paper code of the open call (the high
// byte of its port word); code 38 and unknown codes take the driver's paper.
struct PaperCode {
    int code;
    // Both sides are portrait, the shorter one first; a wide job swaps them later in page_points
    // and page_pixels. Code 2 is 10200 by 13200, which is 8.5 by 11 inches, or 5100 by 6600 dots
    // at 600 dpi.
    int w, h;
};
const PaperCode paper_codes[] = {
    {1, 6600, 10200}, {2, 10200, 13200}, {3, 10200, 16800}, {4, 13200, 20400}, {7, 8316, 11808},
    {8, 9924, 14028}, {6, 21600, 28800}, {9, 14028, 19848}, {5, 6996, 9924},
};

// ---- Fonts ----

// The 35 base fonts by the ids of the width tables, in the style codes 1
// regular, 2 bold, 5 italic, 6 bold italic.
struct BaseFace {
    int16_t id;
    // The index is the one font_name works out from the style code: 1 gives 0, 2 gives 1, 5 gives
    // 2 and 6 gives 3. A family without a cut repeats a name, so none of the four is null.
    const char *names[4]; // regular, bold, italic, bold italic
    // True for faces that keep their built-in encoding. select_font uses them under their own
    // name, while the others are re-encoded to the program's character set.
    bool symbolic;
};
// The order matters: font_name falls back on entries 0, 2 and 3 by position as Times, Helvetica
// and Courier for ids that have no entry. New faces belong after those four rows.
const BaseFace base_faces[] = {
    {14, {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"}, false},
    {15, {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"}, false},
    {2, {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"}, false},
    {1, {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"}, false},
    {3, {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"}, false},
    {4,
     {"Helvetica-Narrow", "Helvetica-Narrow-Bold", "Helvetica-Narrow-Oblique",
      "Helvetica-Narrow-BoldOblique"},
     false},
    {8, {"Palatino-Roman", "Palatino-Bold", "Palatino-Italic", "Palatino-BoldItalic"}, false},
    {5, {"Bookman-Light", "Bookman-Demi", "Bookman-LightItalic", "Bookman-DemiItalic"}, false},
    {7,
     {"NewCenturySchlbk-Roman", "NewCenturySchlbk-Bold", "NewCenturySchlbk-Italic",
      "NewCenturySchlbk-BoldItalic"},
     false},
    {6, {"AvantGarde-Book", "AvantGarde-Demi", "AvantGarde-BookOblique", "AvantGarde-DemiOblique"}, false},
    {9,
     {"ZapfChancery-MediumItalic", "ZapfChancery-MediumItalic", "ZapfChancery-MediumItalic",
      "ZapfChancery-MediumItalic"},
     false},
    {16, {"Symbol", "Symbol", "Symbol", "Symbol"}, true},
    {128, {"Symbol", "Symbol", "Symbol", "Symbol"}, true},
    {17, {"ZapfDingbats", "ZapfDingbats", "ZapfDingbats", "ZapfDingbats"}, true},
};

// A font of the printer font list (escape 26).
struct ListedFont {
    // The font id as the program selects it with opcode 21, held unsigned; font_name casts
    // text_font the same way before it compares.
    uint16_t value;
    uint8_t style; // the low flag nibble: 1 regular, 2 bold, 5 italic, 6 bold italic
    std::string name;
};

// Tells the two PostScript fonts with their own encoding from a listed name alone, since an entry
// of the printer font list carries no such flag.
bool name_is_symbolic(const std::string &n) {
    return n == "Symbol" || n == "ZapfDingbats";
}

// A PostScript name made only of regular characters (a font name from the
// width table is outside input).
std::string ps_name(const std::string &n) {
    // Delimiters, blanks, control bytes and bytes above 126 are dropped, because any of them would
    // end the name token and leave the rest to be run as PostScript. "My Font(1)" becomes MyFont1,
    // and a name with nothing left becomes Times-Roman.
    std::string out;
    for (char c : n) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u > 32 && u < 127 && !std::strchr("()<>[]{}/%", c))
            out += c;
    }
    return out.empty() ? "Times-Roman" : out.substr(0, 100);
}

// ---- The job ----

struct PsJob {
    // Device
    int dpi = 600;
    int paper_w = 10200, paper_h = 13200; // 1/1200 inch, portrait
    bool turn_wide = true;                // the printer turns wide pages
    // Changes only while the header is unwritten, because the page size and the orientation stand
    // in the header.
    bool wide = false;                    // escape 27: this job's pages are wide
    int copies = 1;
    bool duplex = false, tumble = false;
    int colour_mode = 0; // escape 29: 1 and 2 print in greys
    // Output
    FILE *out = nullptr;
    std::string path;    // where the job goes (a temporary file for a queue)
    std::string queue;   // the queue's name, or empty for a file
    bool ctrl_d = false; // a file port: the job is framed by Ctrl-D
    bool failed = false; // a write failed
    bool header = false; // the header and prolog are written
    int pages = 0;       // pages written
    // page_begin pays these off as empty sides ahead of the first real page.
    int blank_sides = 0; // empty sides owed before the first page
    // Collected while there is neither an open page nor a header; write_header puts it out right
    // after the setup section and empties it.
    std::string between; // pass-through text before the first page
    // The page being drawn
    bool in_page = false;
    // The drawing commands of the open page, held in memory until page_end. Holding them lets an
    // empty plate be dropped without a trace in the file.
    std::string page;
    // Holds the re-encoded names, those ending in -LM. The page's closing restore undoes the
    // definitions, so the set starts empty on each new page.
    std::set<std::string> page_fonts; // fonts encoded on this page
    // True while a gsave made for the clip rectangle waits for its grestore; set_clip and page_end
    // must close it exactly once.
    bool clip_open = false;
    bool marks = false, composite = false;
    int drop = 0;         // 0 keep, 1 kept only when 84(0) comes, 2 kept only when drawn on
    bool content = false; // the plate's colour was used / something was drawn
    std::string plate;    // the plate name of the following pages
    // Attributes
    uint32_t palette[256];
    int16_t line_type = 1, line_width = 1, line_color = 1, line_begin = 0, line_end = 0;
    uint16_t line_udsty = 0xFFFF;
    int16_t fill_interior = 0, fill_style = 1, fill_color = 1, perimeter = 1;
    int16_t text_font = 14, text_color = 1, text_rotation = 0, text_effects = 0;
    int16_t text_halign = 0, text_valign = 0;
    // The em size in printer dots, not points: 10 points at 600 dpi is 83.33 dots. ps_open works
    // it out again for the real resolution.
    double text_px = 10.0 * 600 / 72;
    int16_t write_mode = 1;
    bool clip_on = false;
    // Left, top, right and bottom in dots, sorted by set_clip, with the right and bottom dots
    // still inside the rectangle.
    int16_t clip[4] = {0, 0, 0, 0};
    // Pictures
    int16_t screen_kind = 0, screen_freq = 0, screen_angle = 0;
    std::vector<ListedFont> fonts;
    bool listing = false;
    // State sent inside the current clip level
    std::string sent_colour, sent_font;
    // The last colour and font commands made, with what they were made from.
    uint32_t made_rgb = 0;
    // Coverage is never negative, so this start value makes the first set_colour build its command
    // instead of reusing an empty one. made_mode and made_px work the same way.
    double made_coverage = -1;
    int made_mode = -1;
    std::string made_colour;
    double made_px = -1;
    std::string made_use, made_font;
};

// What outlives a single job: the printer chosen, the title, the picture reader, and the result of
// the last job, which callers read after the workstation has closed.
struct PrintState {
    std::string driver, device, port;
    bool selected = false;
    std::string title;
    bool to_file = false;
    LMW_IMGREAD read = nullptr;
    LMW_IMGRELEASE release = nullptr;
    // Borrowed: the job belongs to its workstation's state and is deleted in ps_close, which
    // clears this pointer too when it refers to that job.
    PsJob *current = nullptr; // the printer workstation open last
    int16_t current_handle = 0;
    std::string last_output, last_error;
    int last_ok = 0, last_job = 0;
    // Owned here: lmw_print_set_dc deletes the earlier context when another replaces it, and
    // lmw_print_reset deletes the last.
    HDC dc = nullptr; // the printer context the program handed over
};
PrintState &ps() {
    static PrintState s;
    return s;
}

PsJob *job_of(LMW_WS *ws) {
    return static_cast<PsJob *>(ws->state);
}

// ---- Writing ----

void write_raw(PsJob *j, const char *data, size_t n) {
    if (!j->out || j->failed || n == 0)
        return;
    if (std::fwrite(data, 1, n, j->out) != n) {
        j->failed = true;
        ps().last_error = std::string("the print file could not be written: ") + std::strerror(errno);
    }
}
void write_str(PsJob *j, const std::string &s) {
    write_raw(j, s.data(), s.size());
}

// Text for the inside of a PostScript string: printable ASCII as it is,
// ( ) \ escaped, every other byte in octal.
std::string ps_string(const uint8_t *codes, size_t n) {
    std::string s;
    s.reserve(n + 8);
    char buf[8];
    for (size_t i = 0; i < n; i++) {
        uint8_t c = codes[i];
        if (c == '(' || c == ')' || c == '\\') {
            s += '\\';
            s += static_cast<char>(c);
        } else if (c >= 32 && c < 127) {
            s += static_cast<char>(c);
        } else {
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            s += buf;
        }
    }
    return s;
}

// A DSC comment's text: one line of printable characters, at most 255.
std::string dsc_text(const std::string &t) {
    std::string s;
    for (char c : t) {
        unsigned char u = static_cast<unsigned char>(c);
        if (s.size() >= 255)
            break;
        s += (u >= 32 && u != 127) ? c : ' ';
    }
    return s;
}

// A number as the page's text writes it, added to o.
void put_num(std::string &o, double v) {
    char buf[32];
    if (std::fabs(v - std::round(v)) < 1e-9) {
        // Whole numbers are most of a page's numbers: written directly.
        auto end = std::to_chars(buf, buf + sizeof buf, static_cast<long>(std::lround(v))).ptr;
        o.append(buf, end);
    } else {
        std::snprintf(buf, sizeof buf, "%.3f", v);
        o += buf;
    }
}

void put_int(std::string &o, long v) {
    char buf[24];
    o.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

std::string num(double v) {
    std::string s;
    put_num(s, v);
    return s;
}

// Page size in points as the page is printed: landscape paper when the
// printer turns this job's wide pages.
void page_points(const PsJob *j, double *w, double *h) {
    double pw = j->paper_w * 72.0 / 1200, ph = j->paper_h * 72.0 / 1200;
    if (j->wide && j->turn_wide)
        std::swap(pw, ph);
    *w = pw;
    *h = ph;
}

// The same page in printer dots, with the same swap as page_points so that the size told to the
// program and the printed sheet agree. The product is taken as a long before the division.
void page_pixels(const PsJob *j, int *w, int *h) {
    int pw = static_cast<int>(static_cast<long>(j->paper_w) * j->dpi / 1200);
    int ph = static_cast<int>(static_cast<long>(j->paper_h) * j->dpi / 1200);
    if (j->wide && j->turn_wide)
        std::swap(pw, ph);
    *w = pw;
    *h = ph;
}

// Short names keep the pages small. SF builds the font matrix [px 0 0 -px 0 0], whose minus sign
// stands letters upright in the y-down page. RE copies a font without its FID and gives it
// LMEncoding. WS and CS share the missing width among the spaces or the characters. EPSb and EPSe
// bracket a foreign picture: showpage is disabled, and leftover operands and dictionaries are
// taken off before the restore, which would fail with newer objects on the stacks.
const char *prolog_procs =
    "/LMdict 64 dict def LMdict begin\n"
    "/M {moveto} bind def /L {lineto} bind def /RG {setrgbcolor} bind def\n"
    "/SF {findfont exch [exch dup 0 exch 0 exch neg 0 0] makefont setfont} bind def\n"
    "/RE {findfont dup length dict begin {1 index /FID ne {def} {pop pop} ifelse} forall\n"
    " /Encoding LMEncoding def currentdict end definefont pop} bind def\n"
    "/RF {/rh exch def /rw exch def M rw 0 rlineto 0 rh rlineto rw neg 0 rlineto closepath} bind def\n"
    "/UL {/us exch def /uy exch def /ux exch def currentpoint pop ux sub /uw exch def\n"
    " newpath ux uy us 0.1 mul add M uw 0 rlineto 0 us 0.05 mul rlineto uw neg 0 rlineto closepath fill}"
    " bind def\n"
    "/WS {/jn exch def /jl exch def /js exch def jl js stringwidth pop sub jn div 0 32 js widthshow} bind "
    "def\n"
    "/CS {/jn exch def /jl exch def /js exch def jl js stringwidth pop sub jn div 0 js ashow} bind def\n"
    "/EPSb {/EPSsave save def /EPSdc countdictstack def /EPSoc count 1 sub def userdict begin\n"
    " /showpage {} def 0 setgray 0 setlinecap 1 setlinewidth 0 setlinejoin 10 setmiterlimit [] 0 setdash\n"
    " newpath /languagelevel where {pop languagelevel 1 ne {false setstrokeadjust false setoverprint} if} if}"
    " bind def\n"
    "/EPSe {count EPSoc sub {pop} repeat countdictstack EPSdc sub {end} repeat EPSsave restore} bind def\n"
    "end\n";

// Runs once, at the first page, the first empty side, or the close of a job without pages. From
// then on the page width, copies and duplex settings are fixed, which is why the escapes that
// change them test the header flag.
void write_header(PsJob *j) {
    if (j->header)
        return;
    j->header = true;
    if (j->ctrl_d)
        write_raw(j, "\x04", 1);
    double w, h;
    page_points(j, &w, &h);
    std::string t = ps().title;
    std::string s = "%!PS-Adobe-3.0\n";
    s += "%%Title: " + dsc_text(t.empty() ? "untitled" : t) + "\n";
    s += "%%Creator: Mirvo Lumatra\n";
    // The count is known only when the job closes, so the trailer that ps_close writes carries it.
    s += "%%Pages: (atend)\n";
    s += "%%BoundingBox: 0 0 " + num(std::floor(w)) + " " + num(std::floor(h)) + "\n";
    s += "%%DocumentMedia: Plain " + num(w) + " " + num(h) + " 0 () ()\n";
    s += std::string("%%Orientation: ") + (j->wide ? "Landscape" : "Portrait") + "\n";
    s += "%%LanguageLevel: 2\n%%EndComments\n%%BeginProlog\n";
    s += prolog_procs;
    s += "/LMEncoding [\n";
    const LMW_CHARDEF *cs = lmw_charset();
    // Builds the 256-entry vector that RE installs in text fonts, so the program's character codes
    // can be sent unchanged. Codes below 32 and codes without a glyph name become .notdef.
    for (int c = 0; c < 256; c++) {
        const char *g = c >= 32 ? cs[c].glyph : nullptr;
        s += "/";
        s += g ? g : ".notdef";
        s += (c % 8 == 7) ? "\n" : " ";
    }
    s += "] def\n%%EndProlog\n%%BeginSetup\n";
    s += "<< /PageSize [" + num(w) + " " + num(h) + "] /NumCopies " + std::to_string(j->copies) +
         " /Duplex " + (j->duplex ? "true" : "false") + " /Tumble " + (j->tumble ? "true" : "false") +
         " >> setpagedevice\n";
    s += "%%EndSetup\n";
    write_str(j, s);
    // Pass-through text from before the first page lands after the setup section and ahead of any
    // %%Page comment, outside the save and restore of a page.
    write_str(j, j->between);
    j->between.clear();
}

// The page's opening: its number, plate comment, save and the device space
// (y down, one unit a printer dot).
std::string page_opening(PsJob *j) {
    double w, h;
    page_points(j, &w, &h);
    std::string n = std::to_string(j->pages + 1);
    std::string s = "%%Page: " + n + " " + n + "\n";
    if (!j->plate.empty())
        s += "%%PlateColor: " + dsc_text(j->plate) + "\n";
    s += "%%BeginPageSetup\n/LMpage save def LMdict begin\n0 " + num(h) + " translate 72 " +
         std::to_string(j->dpi) + " div dup neg scale\n%%EndPageSetup\n";
    return s;
}

// Writes a complete page with no marks straight to the file, bypassing the held page. It counts as
// a page, so the numbering and the trailer's total include it. An open page has to be ended first,
// or it would come out after this side.
void write_empty_side(PsJob *j) {
    write_header(j);
    write_str(j, page_opening(j) + "showpage end LMpage restore\n");
    j->pages++;
}

// Owed empty sides go out before in_page is set. The colour and font records are cleared because
// the page's opening save starts from a fresh graphics state, and drop and content are reset, so a
// caller that wants a droppable page must set them after this call.
void page_begin(PsJob *j) {
    write_header(j);
    while (j->blank_sides > 0) {
        j->blank_sides--;
        write_empty_side(j);
    }
    j->in_page = true;
    j->page.clear();
    j->page_fonts.clear();
    j->clip_open = false;
    j->sent_colour.clear();
    j->sent_font.clear();
    j->content = false;
    j->drop = 0;
    // A clip set between pages, or still on from the last page, is opened again here, as the
    // previous page closed its own.
    if (j->clip_on) {
        j->page += "gsave newpath " + num(j->clip[0]) + " " + num(j->clip[1]) + " " +
                   num(j->clip[2] - j->clip[0] + 1) + " " + num(j->clip[3] - j->clip[1] + 1) + " rectclip\n";
        j->clip_open = true;
    }
}

// The page drawn: written out, or dropped as an empty plate.
void page_end(PsJob *j) {
    // A form advance without any drawing still produces a page, so one is begun first.
    if (!j->in_page)
        page_begin(j);
    j->in_page = false;
    // A dropped page leaves no text and does not raise the count, so the next page takes its
    // number.
    if (j->drop != 0 && !j->content) {
        j->page.clear();
        return;
    }
    // The opening is made now, not when the page began, so it carries the plate name in force at
    // the page's end.
    std::string s = page_opening(j);
    s += j->page;
    if (j->clip_open)
        s += "grestore\n";
    s += "showpage end LMpage restore\n";
    write_str(j, s);
    j->page.clear();
    j->pages++;
}

// Drawing output of the page; a page is started when drawing comes without
// one.
std::string &draw(PsJob *j) {
    if (!j->in_page)
        page_begin(j);
    if (j->drop == 2 && !j->marks)
        j->content = true;
    return j->page;
}

// ---- Colours ----

void set_colour(PsJob *j, int16_t index, double coverage = 1.0) {
    // An index outside the palette takes colour 1.
    uint32_t rgb = j->palette[(index < 0 || index > 255) ? 1 : index];
    double r = ((rgb >> 16) & 0xFF) / 255.0, g = ((rgb >> 8) & 0xFF) / 255.0, b = (rgb & 0xFF) / 255.0;
    // Coverage mixes the colour with white: black at 0.5 gives 0.5 in each part, and at 1.0 the
    // colour is unchanged.
    r = 1 - (1 - r) * coverage;
    g = 1 - (1 - g) * coverage;
    b = 1 - (1 - b) * coverage;
    // Two levels of reuse: the command's text is rebuilt only when the colour, coverage or grey
    // mode differs from the last one built, and it is sent only when it differs from what the
    // current clip level already has.
    if (rgb != j->made_rgb || coverage != j->made_coverage || j->colour_mode != j->made_mode) {
        std::string c;
        if (j->colour_mode == 1 || j->colour_mode == 2) {
            // The usual luminance weights; pure red becomes 0.299 setgray.
            double y = 0.299 * r + 0.587 * g + 0.114 * b;
            c = num(std::round(y * 1000) / 1000) + " setgray\n";
        } else {
            c = num(std::round(r * 1000) / 1000) + " " + num(std::round(g * 1000) / 1000) + " " +
                num(std::round(b * 1000) / 1000) + " RG\n";
        }
        j->made_colour = c;
        j->made_rgb = rgb;
        j->made_coverage = coverage;
        j->made_mode = j->colour_mode;
    }
    const std::string &c = j->made_colour;
    if (c != j->sent_colour) {
        draw(j) += c;
        j->sent_colour = c;
    }
}

// ---- Clipping ----

void set_clip(PsJob *j, bool on, const int16_t *p) {
    j->clip_on = on;
    j->clip[0] = std::min(p[0], p[2]);
    j->clip[1] = std::min(p[1], p[3]);
    j->clip[2] = std::max(p[0], p[2]);
    j->clip[3] = std::max(p[1], p[3]);
    if (!j->in_page)
        return; // the next page starts with it
    std::string &o = j->page;
    if (j->clip_open)
        o += "grestore\n";
    j->clip_open = false;
    // The grestore takes back colour and font set inside the old clip, so both must be sent again.
    // The encoded fonts stay defined, as only the page's restore removes them, so page_fonts is
    // left alone.
    j->sent_colour.clear();
    j->sent_font.clear();
    if (on) {
        // Both corners lie inside the clip, hence the + 1: from 10 to 19 is 10 dots wide.
        o += "gsave newpath " + num(j->clip[0]) + " " + num(j->clip[1]) + " " +
             num(j->clip[2] - j->clip[0] + 1) + " " + num(j->clip[3] - j->clip[1] + 1) + " rectclip\n";
        j->clip_open = true;
    }
}

// ---- Fills ----

// Fills the current path (set by `path`) with the fill attributes: hollow
// does nothing, solid and the grey levels of interior 2 (styles 1 to 7) are
// tints of the fill colour, the pictorial patterns and hatches are the
// screen's 16 x 16 patterns, one bit to a 1/96 inch.
void fill(PsJob *j, const std::string &path) {
    int16_t interior = j->fill_interior, style = j->fill_style;
    if (interior == 0)
        return;
    // Interior 4 prints solid, as do style 8 of interior 2 and styles outside the range of the
    // chosen interior, so the pattern lookup below sees valid numbers.
    if (interior == 1 || interior == 4 || (interior == 2 && (style == 8 || style < 1 || style > 24)) ||
        (interior == 3 && (style < 1 || style > 12))) {
        set_colour(j, j->fill_color);
        draw(j) += path + " fill\n";
        return;
    }
    if (interior == 2 && style <= 7) {
        // Style 4 gives 8/16, half the fill colour and half white; style 7 gives 14/16. A tint
        // leaves the grey to the printer's own screening.
        set_colour(j, j->fill_color, (2.0 * style) / 16.0);
        draw(j) += path + " fill\n";
        return;
    }
    const uint16_t *bits = lmw_vdi_fill_pattern(interior, style);
    if (!bits) {
        set_colour(j, j->fill_color);
        draw(j) += path + " fill\n";
        return;
    }
    std::string &o = draw(j);
    if (j->write_mode == 1) { // replace: the pattern's gaps in colour 0
        // Colour 0 is laid under the whole shape first, since an uncoloured pattern paints just
        // its set bits and would let what lies beneath show through.
        set_colour(j, 0);
        o += "gsave " + path + " fill grestore\n";
    }
    // Mode 4 turns the polarity of the imagemask round, so the clear bits of the pattern are
    // painted and the set ones stay open.
    bool inverse = j->write_mode == 4;
    char hex[70];
    std::string data;
    for (int y = 0; y < 16; y++) {
        // Sixteen rows of four hex digits make the 64 digits of the 16 by 16 mask.
        std::snprintf(hex, sizeof hex, "%04x", bits[y]);
        data += hex;
    }
    // The size of the whole tile in dots. At 600 dpi a pattern bit is 600/96 = 6.25 dots and the
    // tile 100 dots, so patterns look as large on paper as on a 96 dpi screen.
    double cell = j->dpi / 96.0 * 16;
    set_colour(j, j->fill_color);
    o += "gsave " + path + " clip\n" + "<< /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 16 16]" +
         " /XStep 16 /YStep 16 /PaintProc {pop 16 16 " + (inverse ? "false" : "true") + " [1 0 0 1 0 0] <" +
         data + "> imagemask} >> [" + num(cell / 16) + " 0 0 " + num(cell / 16) +
         " 0 0] makepattern /LMpat exch def\n";
    // The pattern colour is set inside the gsave and goes with the grestore, so sent_colour still
    // describes the state afterwards.
    o += "[/Pattern /DeviceRGB] setcolorspace ";
    uint32_t rgb = j->palette[(j->fill_color < 0 || j->fill_color > 255) ? 1 : j->fill_color];
    o += num(((rgb >> 16) & 0xFF) / 255.0) + " " + num(((rgb >> 8) & 0xFF) / 255.0) + " " +
         num((rgb & 0xFF) / 255.0) + " LMpat setcolor " + path + " fill grestore\n";
}

// Corners in either order, both included: 10 to 19 becomes x 10 and width 10. RF takes width,
// height and origin from the stack in the order x y w h.
std::string rect_path(double x1, double y1, double x2, double y2) {
    double ax = std::min(x1, x2), ay = std::min(y1, y2);
    double bx = std::max(x1, x2), by = std::max(y1, y2);
    return "newpath " + num(ax) + " " + num(ay) + " " + num(bx - ax + 1) + " " + num(by - ay + 1) + " RF";
}

// Outlines are one dot wide and unbroken in the fill colour, whatever line width and style are
// set. The gsave keeps these settings from reaching later lines.
void perimeter_outline(PsJob *j, const std::string &path) {
    if (!j->perimeter)
        return;
    set_colour(j, j->fill_color);
    draw(j) += "gsave 1 setlinewidth [] 0 setdash " + path + " stroke grestore\n";
}

// ---- Lines ----

std::string dash_of(PsJob *j) {
    static const uint16_t styles[7] = {0xFFFF, 0xFFF0, 0xC0C0, 0xFF18, 0xFF00, 0xF191, 0xFFFF};
    int type = j->line_type >= 1 && j->line_type <= 7 ? j->line_type : 1;
    uint16_t bits = type == 7 ? j->line_udsty : styles[type - 1];
    if (bits == 0xFFFF || bits == 0)
        return "[] 0 setdash";
    auto bit = [bits](int i) { return (bits & (0x8000u >> (i & 15))) != 0; };
    int first = 0;
    // Starts at a set bit that follows a clear one, with bit -1 wrapping to bit 15. The array must
    // begin with a dash, and the walk then ends on a gap, so it has an even number of entries.
    // Such a bit exists because the two uniform patterns have returned already.
    while (!(bit(first) && !bit(first - 1)))
        first++;
    // One pattern bit is 1/96 inch times the line width. Type 3 (0xC0C0) at width 1 and 600 dpi
    // has runs of 2, 6, 2 and 6 bits at 6.25 dots each, giving 12.5, 37.5, 12.5 and 37.5.
    double unit = (j->line_width > 1 ? j->line_width : 1) * j->dpi / 96.0;
    std::string d = "[";
    int run = 0;
    bool cur = true;
    for (int k = 0; k < 16; k++) {
        if (bit(first + k) == cur) {
            run++;
        } else {
            d += num(run * unit) + " ";
            run = 1;
            cur = !cur;
        }
    }
    d += num(run * unit) + "] 0 setdash";
    return d;
}

void stroke(PsJob *j, const std::string &path) {
    set_colour(j, j->line_color);
    int w = j->line_width < 1 ? 1 : j->line_width;
    // A one-dot line gets projecting caps, so a line between dot centres also covers its two end
    // dots in full. Wider lines get round caps when either end asks for them, since PostScript has
    // one cap setting for both ends, and flat ones otherwise.
    int cap = w == 1 ? 2 : ((j->line_begin == 2 || j->line_end == 2) ? 1 : 0);
    draw(j) += "gsave " + num(w) + " setlinewidth " + std::to_string(cap) + " setlinecap 0 setlinejoin " +
               dash_of(j) + " " + path + " stroke grestore\n";
}

// Draws a filled triangle with its tip at the second point, pointing away from the first; the
// caller passes the neighbouring point of the line as the first. Two equal points have no
// direction and draw nothing.
void arrow(PsJob *j, double x0, double y0, double x1, double y1) {
    double dx = x1 - x0, dy = y1 - y0, len = std::sqrt(dx * dx + dy * dy);
    if (len < 1e-9)
        return;
    double w = j->line_width < 1 ? 1 : j->line_width;
    // The head is as long as it is wide: at width 1 and 600 dpi, 4 + 25 = 29 dots.
    double size = 4 * w + 4 * j->dpi / 96.0;
    double ux = dx / len, uy = dy / len;
    set_colour(j, j->line_color);
    draw(j) += "newpath " + num(x1) + " " + num(y1) + " M " + num(x1 - ux * size - uy * size / 2) + " " +
               num(y1 - uy * size + ux * size / 2) + " L " + num(x1 - ux * size + uy * size / 2) + " " +
               num(y1 - uy * size - ux * size / 2) + " L closepath fill\n";
}

// ---- Text ----

int style_code(int16_t effects) {
    bool bold = effects & 1, italic = effects & 4;
    return italic ? (bold ? 6 : 5) : (bold ? 2 : 1);
}

// The PostScript font of the text font and effects in force: the printer
// font list's entry for the id, else the base font of the id, else Times,
// Helvetica or Courier by the id's range.
std::string font_name(PsJob *j, bool *symbolic) {
    int code = style_code(j->text_effects);
    // A listed font must match in both id and style. An id listed in regular alone falls through
    // to the base fonts for its bold.
    for (const ListedFont &f : j->fonts)
        if (f.value == static_cast<uint16_t>(j->text_font) && f.style == code && !f.name.empty()) {
            *symbolic = name_is_symbolic(f.name);
            return ps_name(f.name);
        }
    int idx = code == 1 ? 0 : code == 2 ? 1 : code == 5 ? 2 : 3;
    for (const BaseFace &b : base_faces)
        if (b.id == j->text_font) {
            *symbolic = b.symbolic;
            return b.names[idx];
        }
    *symbolic = false;
    int16_t id = j->text_font;
    // Ids 101 to 127 become Courier, those below 50 or above 150 Times, and the rest between 50
    // and 150 Helvetica.
    const BaseFace &b = (id < 50 || id > 150)      ? base_faces[0]
                        : (id >= 101 && id <= 127) ? base_faces[3]
                                                   : base_faces[2];
    return b.names[idx];
}

// The encoded copy is defined once a page under the name with -LM, and the size command goes out
// only when it differs from the last one sent. Calling draw first matters: it may begin a page,
// which clears both records tested below.
void select_font(PsJob *j) {
    bool symbolic = false;
    std::string base = font_name(j, &symbolic);
    std::string use = symbolic ? base : base + "-LM";
    std::string &o = draw(j);
    if (!symbolic && !j->page_fonts.count(use)) {
        o += "/" + use + " /" + base + " RE\n";
        j->page_fonts.insert(use);
    }
    if (j->text_px != j->made_px || use != j->made_use) {
        j->made_font = num(std::round(j->text_px * 100) / 100) + " /" + use + " SF\n";
        j->made_px = j->text_px;
        j->made_use = use;
    }
    const std::string &f = j->made_font;
    if (f != j->sent_font) {
        o += f;
        j->sent_font = f;
    }
}

// The bytes of a text in the font in force: the equations' symbol face
// takes its codes through its own set into the symbol font's encoding.
std::string codes_string(const PsJob *j, const int16_t *codes, int n) {
    uint8_t small[512];
    std::vector<uint8_t> big;
    size_t count = n > 0 ? static_cast<size_t>(n) : 0;
    uint8_t *b = small;
    if (count > sizeof small) {
        big.resize(count);
        b = big.data();
    }
    bool symbol_set = j->text_font == LMW_SYMBOL_FACE;
    for (size_t i = 0; i < count; i++)
        b[i] = symbol_set ? lmw_symbol_code(static_cast<uint8_t>(codes[i])) : static_cast<uint8_t>(codes[i]);
    return ps_string(b, count);
}

// Text attributes, font and the start of a text at (x, y) turned by the
// rotation in force; `body` shows the text at the current point (0, 0).
void text_out(PsJob *j, double x, double y, const std::string &body, bool aligned, const std::string &str) {
    uint32_t colour_index = j->text_color;
    // Colour and font go out before the gsave, so they outlast the grestore and the next text can
    // reuse them. Effect bit 1 is light text, printed at half coverage.
    set_colour(j, static_cast<int16_t>(colour_index), (j->text_effects & 2) ? 0.5 : 1.0);
    select_font(j);
    std::string &o = draw(j);
    o += "gsave ";
    put_num(o, x);
    o += ' ';
    put_num(o, y);
    o += " translate";
    if (j->text_rotation) {
        o += ' ';
        // Rotation is in tenths of a degree counterclockwise, while a positive turn in a y-down
        // space is clockwise, hence the minus sign: 900 is written as -90 rotate.
        put_num(o, -j->text_rotation / 10.0);
        o += " rotate";
    }
    double em = j->text_px;
    double dy = 0;
    // The baseline is shifted from the given point by a share of the em, downwards when positive.
    // The shift comes after the rotate, so it turns with the text. Value 2 puts the top of the
    // capitals, at 0.72 em, on the point; 0 leaves the baseline there.
    switch (j->text_valign) {
    case 1:
        dy = 0.25 * em;
        break;
    case 2:
        dy = 0.72 * em;
        break;
    case 3:
    case 4:
        dy = -0.22 * em;
        break;
    case 5:
        dy = 0.9 * em;
        break;
    default:
        break;
    }
    o += " 0 ";
    put_num(o, std::round(dy * 100) / 100);
    // The printer measures the string, since its widths are not known here. The stack holds 0 and
    // dy; the width, halved for centring, is negated and added to the 0, which leaves the shifted
    // x and dy for the move.
    if (aligned && j->text_halign)
        o += " (" + str + ") stringwidth pop " + (j->text_halign == 1 ? "2 div " : "") +
             "neg 3 -1 roll add exch";
    o += " M ";
    // The start point and the em are left on the stack below the body, and UL picks them up
    // afterwards. A body must therefore leave the stack as it found it. UL takes the underline's
    // length from how far the current point has moved.
    if (j->text_effects & 8) {
        o += "currentpoint ";
        put_num(o, em);
        o += ' ';
    }
    o += body;
    if (j->text_effects & 8)
        o += " UL";
    o += " grestore\n";
}

void gtext(PsJob *j, const int16_t *pts, const int16_t *codes, int n) {
    if (n <= 0)
        return;
    std::string s = codes_string(j, codes, n);
    text_out(j, pts[0], pts[1], "(" + s + ") show", true, s);
}

// Opcode 11/11: one character at the advance of each (xshow).
void advance_text(PsJob *j, const int16_t *pts, int npts, const int16_t *codes, int n) {
    // Point 0 is the start and the x of point i + 1 is the advance of character i, so three
    // characters need four points. With fewer points nothing is drawn.
    if (n <= 0 || npts < n + 1)
        return;
    std::string s = codes_string(j, codes, n);
    std::string body;
    body.reserve(s.size() + (size_t)n * 4 + 16);
    body += '(';
    body += s;
    body += ") [";
    for (int i = 0; i < n; i++) {
        put_int(body, pts[2 * i + 2]);
        if (i + 1 < n)
            body += ' ';
    }
    body += "] xshow";
    // Alignment is turned off because the explicit advances, not the font's own widths, set the
    // length.
    text_out(j, pts[0], pts[1], body, false, s);
}

// GDP 10: justified text stretched to ptsin[2] by its spaces (intin[0]) or
// between its characters (intin[1]).
void justified(PsJob *j, const int16_t *pts, const int16_t *ii, int nint) {
    // The first two words of intin are the flags and the text begins at the third. Stretching by
    // spaces wins when both flags are set, provided the text has a space.
    int n = nint - 2;
    if (n <= 0)
        return;
    const int16_t *codes = ii + 2;
    std::string s = codes_string(j, codes, n);
    int spaces = 0;
    for (int i = 0; i < n; i++)
        if (codes[i] == ' ')
            spaces++;
    std::string body;
    // If the text is 1800 dots long by nature and 2000 are asked for, four spaces get 50 dots
    // each.
    if (ii[0] && spaces > 0)
        body = "(" + s + ") " + num(pts[2]) + " " + std::to_string(spaces) + " WS";
    else if (ii[1] && n > 1)
        body = "(" + s + ") " + num(pts[2]) + " " + std::to_string(n - 1) + " CS";
    else
        body = "(" + s + ") show";
    text_out(j, pts[0], pts[1], body, true, s);
}

// Sizes are estimated from the em, as no font metrics are read. At 83.33 dots (10 points at 600
// dpi) the answers are 50 and 60 for the character and 50 and 96 for the cell. Two points are
// reported in contrl[2].
void answer_sizes(PsJob *j, VDIPB *pb) {
    double em = j->text_px;
    pb->ptsout[0] = static_cast<int16_t>(std::lround(em * 0.6));
    pb->ptsout[1] = static_cast<int16_t>(std::lround(em * 0.72));
    pb->ptsout[2] = static_cast<int16_t>(std::lround(em * 0.6));
    pb->ptsout[3] = static_cast<int16_t>(std::lround(em * 1.15));
    pb->contrl[2] = 2;
}

// The usual reply of an attribute call: the value really in force, which may differ from the one
// asked for, with one intout word counted.
void answer1(VDIPB *pb, int16_t v) {
    pb->intout[0] = v;
    pb->contrl[4] = 1;
}

// Takes one character from the low byte of each word and stops at a zero word, at n words or at
// DOS_MAXPATH characters.
std::string name_from(const int16_t *words, int n) {
    std::string s;
    for (int i = 0; i < n && words[i] && s.size() < DOS_MAXPATH; i++)
        s += static_cast<char>(words[i] & 0xFF);
    return s;
}

// A picture file's Linux path: DOS names (in the program's set) through the
// drive map.
std::string host_path(const std::string &name) {
    // An empty result means there is no usable path, both for an empty name and for one the drive
    // map cannot turn; callers test for that.
    if (name.empty())
        return "";
    char oem[DOS_MAXPATH + 1];
    size_t n = std::min(name.size(), static_cast<size_t>(DOS_MAXPATH));
    for (size_t i = 0; i < n; i++)
        oem[i] = static_cast<char>(lmw_cs_prog_to_oem(static_cast<uint8_t>(name[i])));
    oem[n] = 0;
    char out[4096];
    if (dos_to_linux(oem, 1, out, sizeof out) != 0)
        return "";
    return out;
}

// On failure the vector may already hold part of the file, so its content counts only after a true
// result. The size is tested after each block, so at most one block beyond the limit is held.
bool read_file(const std::string &path, std::vector<uint8_t> *bytes) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        bytes->insert(bytes->end(), buf, buf + n);
        if (bytes->size() > (64u << 20)) { // a picture file beyond 64 MB is refused
            std::fclose(f);
            return false;
        }
    }
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// ---- Encapsulated PostScript ----

// Places the EPS file at `path` in the device rectangle; with keep_aspect
// its proportions are kept and it is centred.
bool place_eps(PsJob *j, const std::string &path, const int16_t *rect, bool keep_aspect) {
    std::vector<uint8_t> bytes;
    if (path.empty() || !read_file(path, &bytes))
        return false;
    size_t off = 0, len = 0;
    // A DOS EPS file may wrap its PostScript in a binary header with a preview; only the
    // PostScript section goes into the page.
    if (!lmw_eps_section(bytes.data(), bytes.size(), &off, &len))
        return false;
    const char *text = reinterpret_cast<const char *>(bytes.data() + off);
    double box[4];
    if (!lmw_eps_bbox(text, len, box) || box[2] <= box[0] || box[3] <= box[1])
        return false;
    // Ctrl-D bytes end a job on a printer: they are left out of the picture.
    std::string body;
    body.reserve(len + 1);
    for (size_t i = 0; i < len; i++)
        if (text[i] != 4)
            body += text[i];
    // The EndDocument comment has to start on a line of its own, also after a picture without a
    // final line break.
    if (!body.empty() && body.back() != '\n')
        body += '\n';
    double x1 = std::min(rect[0], rect[2]), y1 = std::min(rect[1], rect[3]);
    double x2 = std::max(rect[0], rect[2]), y2 = std::max(rect[1], rect[3]);
    double w = x2 - x1 + 1, h = y2 - y1 + 1;
    // Scales from the picture's points to printer dots. For a rectangle from 100,200 to 699,499
    // and a box of 200 by 200, sx is 3 and sy 1.5. Keeping the aspect uses 1.5 for both and moves
    // ox to 100 + (600 - 300) / 2 = 250.
    double sx = w / (box[2] - box[0]), sy = h / (box[3] - box[1]);
    double ox = x1, oy = y2 + 1;
    if (keep_aspect) {
        double s = std::min(sx, sy);
        ox += (w - s * (box[2] - box[0])) / 2;
        oy -= (h - s * (box[3] - box[1])) / 2;
        sx = sy = s;
    }
    std::string &o = draw(j);
    // Moves to the rectangle's lower left corner, flips y back to PostScript's upward axis by the
    // negative scale, then shifts the bounding box corner to the origin. The clip keeps the
    // picture from marking outside its rectangle.
    o += "EPSb newpath " + num(x1) + " " + num(y1) + " " + num(w) + " " + num(h) + " rectclip " + num(ox) +
         " " + num(oy) + " translate " + num(sx) + " " + num(-sy) + " scale " + num(-box[0]) + " " +
         num(-box[1]) + " translate\n%%BeginDocument: " + dsc_text(path.substr(path.find_last_of('/') + 1)) +
         "\n";
    o += body;
    o += "%%EndDocument\nEPSe\n";
    // Both records are emptied after the foreign picture, so the next drawing states its colour
    // and font anew.
    j->sent_colour.clear();
    j->sent_font.clear();
    return true;
}

// The file of a DCS picture's plate, as its main file names it
// (%%CyanPlate: and the others, or %%PlateFile: (Cyan) EPS Local name),
// beside the main file.
std::string dcs_plate_file(const std::string &main_path, int16_t plate) {
    static const char *keys[4] = {"Cyan", "Magenta", "Yellow", "Black"};
    // Plates -1 to -4 are cyan, magenta, yellow and black; other numbers have no file of their
    // own.
    if (plate > -1 || plate < -4)
        return "";
    const char *key = keys[-plate - 1];
    std::vector<uint8_t> bytes;
    if (!read_file(main_path, &bytes))
        return "";
    // Just the first 65536 bytes of the PostScript section are searched, as the plate comments
    // stand in its head.
    size_t off = 0, len = 0;
    if (!lmw_eps_section(bytes.data(), bytes.size(), &off, &len))
        return "";
    std::string text(reinterpret_cast<const char *>(bytes.data() + off),
                     std::min(len, static_cast<size_t>(65536)));
    std::string name;
    std::string k1 = std::string("%%") + key + "Plate:";
    std::string k2 = std::string("%%PlateFile: (") + key + ")";
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        std::string rest;
        if (line.compare(0, k1.size(), k1) == 0) {
            rest = line.substr(k1.size());
        } else if (line.compare(0, k2.size(), k2) == 0) {
            rest = line.substr(k2.size());
            // The name follows the word Local in the PlateFile form; a line without that word is
            // passed over and the search goes on.
            size_t loc = rest.find("Local");
            if (loc == std::string::npos)
                continue;
            rest = rest.substr(loc + 5);
        } else {
            continue;
        }
        size_t b = rest.find_first_not_of(" \t");
        size_t e = rest.find_last_not_of(" \t");
        if (b != std::string::npos)
            name = rest.substr(b, e - b + 1);
        // The first comment that fits the plate decides, even when its name turns out to be blank.
        break;
    }
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
        return ""; // plate files lie beside the main file
    std::string dir = main_path.substr(0, main_path.find_last_of('/') + 1);
    // The plate file's name may differ from the disk's in case.
    std::string lower = name;
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Tried in turn: the name as written, all lower case, all upper case. An empty result means
    // that none of the three can be read, and the caller then draws nothing.
    if (access((dir + name).c_str(), R_OK) == 0)
        return dir + name;
    if (access((dir + lower).c_str(), R_OK) == 0)
        return dir + lower;
    std::string upper = name;
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (access((dir + upper).c_str(), R_OK) == 0)
        return dir + upper;
    return "";
}

// ---- Raster pictures ----

bool emit_image(PsJob *j, const int16_t *rect, const LMW_PSIMAGE *im) {
    lmw_print_note_picture_call("image");
    if (!im || !im->data || im->width <= 0 || im->height <= 0 || im->width > 32767 || im->height > 32767)
        return false;
    if (!((im->bits == 1 && im->channels == 1) ||
          (im->bits == 8 && (im->channels == 1 || im->channels == 3))))
        return false;
    // Rows are packed to whole bytes: 10 pixels take 2 bytes at one bit, 10 in grey and 30 in
    // colour. The stride may be larger, and the padding is not sent.
    int64_t row_bytes = (static_cast<int64_t>(im->width) * im->bits * im->channels + 7) / 8;
    if (im->stride < row_bytes)
        return false;
    double x1 = std::min(rect[0], rect[2]), y1 = std::min(rect[1], rect[3]);
    double x2 = std::max(rect[0], rect[2]), y2 = std::max(rect[1], rect[3]);
    std::string &o = draw(j);
    o += "gsave\n";
    if (j->screen_kind > 0 && j->screen_freq > 0) {
        static const char *spots[5] = {"", "{dup mul exch dup mul add 1 exch sub}", "{pop}",
                                       "{dup mul 0.5 mul exch dup mul add 1 exch sub}",
                                       "{abs exch abs 2 copy lt {exch} if pop neg}"};
        // Kinds above 4 use the first spot function; index 0 is not reached, because the test
        // above asks for a kind over 0.
        int k = j->screen_kind <= 4 ? j->screen_kind : 1;
        o += num(j->screen_freq) + " " + num(j->screen_angle) + " " + spots[k] + " setscreen\n";
    }
    // An image fills the unit square, so the rectangle becomes that square. With y running down,
    // the ImageMatrix needs no flip and the first row lands at the top.
    o += num(x1) + " " + num(y1) + " translate " + num(x2 - x1 + 1) + " " + num(y2 - y1 + 1) + " scale\n";
    const char *space = im->channels == 3 ? "/DeviceRGB" : "/DeviceGray";
    std::string decode = im->channels == 3                     ? "[0 1 0 1 0 1]"
                         : (im->bits == 1 && im->one_is_black) ? "[1 0]"
                                                               : "[0 1]";
    std::string fields = " /Width " + std::to_string(im->width) + " /Height " + std::to_string(im->height) +
                         " /BitsPerComponent " + std::to_string(im->bits) + " /Decode " + decode +
                         " /ImageMatrix [" + std::to_string(im->width) + " 0 0 " + std::to_string(im->height) +
                         " 0 0] /DataSource currentfile /ASCIIHexDecode filter";
    o += std::string(space) + " setcolorspace\n";
    if (im->channels == 3 && im->bits == 8 && im->key_rgb >= 0) {
        // Pixels of the key colour stay unpainted on a level 3 printer; an
        // older one prints them.
        int r = (im->key_rgb >> 16) & 255, g = (im->key_rgb >> 8) & 255, b = im->key_rgb & 255;
        std::string key = std::to_string(r) + " " + std::to_string(r) + " " + std::to_string(g) + " " +
                          std::to_string(g) + " " + std::to_string(b) + " " + std::to_string(b);
        // Both dictionaries sit in procedures, so just the chosen one creates a filter on the
        // current file. MaskColor takes a low and a high bound for each channel; equal bounds
        // single out the one key colour.
        o += "/languagelevel where {pop languagelevel 3 ge} {false} ifelse\n{<< /ImageType 4 /MaskColor [" + key +
             "]" + fields + " >>} {<< /ImageType 1" + fields + " >>} ifelse image\n";
    } else {
        o += "<< /ImageType 1" + fields + " >> image\n";
    }
    static const char hexd[] = "0123456789abcdef";
    std::string line;
    for (int32_t y = 0; y < im->height; y++) {
        const uint8_t *row = im->data + static_cast<int64_t>(y) * im->stride;
        for (int64_t i = 0; i < row_bytes; i++) {
            line += hexd[row[i] >> 4];
            line += hexd[row[i] & 15];
            // Lines are broken at 78 digits; the hex filter skips line breaks.
            if (line.size() >= 78) {
                o += line + "\n";
                line.clear();
            }
        }
    }
    // The > ends the hex data. Without it the filter would go on to read the page's following
    // commands as picture bytes.
    o += line + ">\ngrestore\n";
    j->sent_colour.clear();
    j->sent_font.clear();
    return true;
}

// A screening set by escape 32 holds for the one picture that follows it,
// whether or not that picture could be drawn.
void forget_screening(PsJob *j) {
    j->screen_kind = j->screen_freq = j->screen_angle = 0;
}

void bit_image(PsJob *j, VDIPB *pb) {
    // The file name starts at the sixth intin word; the five before it are not read here. The
    // rectangle needs two points.
    int n = pb->contrl[3] - 5;
    if (n <= 0 || pb->contrl[1] < 2)
        return;
    std::string path = host_path(name_from(pb->intin + 5, n));
    PrintState &s = ps();
    if (path.empty() || !s.read)
        return;
    LMW_PSIMAGE im{};
    // The registered reader decodes the file. Once it has succeeded, release is called whether or
    // not the picture could be printed.
    if (!s.read(path.c_str(), &im))
        return;
    emit_image(j, pb->ptsin, &im);
    if (s.release)
        s.release(&im);
}

// ---- Escapes and functions ----

void font_list(PsJob *j, VDIPB *pb) {
    const int16_t *ii = pb->intin;
    // A call with at most one word is a bracket: 1 empties the list for a new one and 2 ends it.
    // Longer calls each add one font.
    if (pb->contrl[3] <= 1) {
        if (ii[0] == 1) {
            j->fonts.clear();
            j->listing = true;
        } else if (ii[0] == 2) {
            j->listing = false;
        }
        return;
    }
    if (pb->contrl[3] < 5)
        return;
    ListedFont f;
    f.value = static_cast<uint16_t>(ii[1]);
    // The low nibble is the style that font_name compares with style_code; the name runs from the
    // sixth word to the end.
    f.style = static_cast<uint8_t>(ii[3] & 0x0F);
    f.name = name_from(ii + 5, pb->contrl[3] - 5);
    if (j->fonts.size() < 4096)
        j->fonts.push_back(f);
}

void escape(PsJob *j, VDIPB *pb) {
    int16_t *ii = pb->intin;
    int nint = pb->contrl[3];
    // The cast to unsigned lets the case labels be plain numbers, whatever sign the word has.
    switch (static_cast<uint16_t>(pb->contrl[5])) {
    case 20: // form advance: the page ends
        page_end(j);
        break;
    case 22: // clear display list: the page was written at its end
        break;
    case 23:
        bit_image(j, pb);
        forget_screening(j);
        break;
    case 26:
        font_list(j, pb);
        break;
    case 27:
        // Ignored once the header is out, as the page size is written there; the answer tells the
        // program the setting in force.
        if (!j->header)
            j->wide = nint >= 1 && ii[0] != 0;
        answer1(pb, j->wide ? 1 : 0);
        break;
    case 28:
        if (nint >= 1 && ii[0] >= 1 && !j->header)
            j->copies = std::min<int>(ii[0], 999);
        answer1(pb, static_cast<int16_t>(j->copies));
        break;
    case 29:
        j->colour_mode = nint >= 1 ? ii[0] : 0;
        answer1(pb, static_cast<int16_t>(j->colour_mode));
        break;
    case 30:
        // Both corners and at least one name character are needed. intin[1] asks for kept
        // proportions and the name starts at intin[3].
        if (pb->contrl[1] >= 2 && nint > 3)
            place_eps(j, host_path(name_from(ii + 3, nint - 3)), pb->ptsin, ii[1] != 0);
        break;
    case 32: // screening of the next picture: kind, frequency, angle
        j->screen_kind = nint >= 1 ? ii[0] : 0;
        j->screen_freq = nint >= 2 ? ii[1] : 0;
        j->screen_angle = nint >= 3 ? ii[2] : 0;
        break;
    case 12374: // duplex on or off, and its mode (2: turned on the short edge)
        if (!j->header) {
            j->duplex = nint >= 1 && ii[0] != 0;
            // Tumble is left false whenever duplex is off.
            j->tumble = j->duplex && nint >= 2 && ii[1] == 2;
        }
        break;
    case 12630: // the side the job starts on: an odd one begins with an empty side
        // Has an effect only before any page has been written; page_begin then puts the empty side
        // in front.
        if (nint >= 1 && (ii[0] & 1) && j->pages == 0)
            j->blank_sides = 1;
        answer1(pb, nint >= 1 ? ii[0] : 0);
        break;
    case 12886: // an odd number of sides printed: the sheet is finished empty
        // The open page goes out first, so the empty side follows it as the back of the sheet.
        if (j->in_page)
            page_end(j);
        write_empty_side(j);
        break;
    default:
        break;
    }
}

// An out-of-range value gives the stated default, not the nearest limit: a line type of 9 becomes
// 1, not 7.
int16_t clampi(int16_t v, int16_t lo, int16_t hi, int16_t otherwise) {
    return (v < lo || v > hi) ? otherwise : v;
}

void gdp(PsJob *j, VDIPB *pb) {
    const int16_t *p = pb->ptsin;
    const int16_t *ii = pb->intin;
    int npts = pb->contrl[1];
    switch (pb->contrl[5]) {
    case 1: { // bar
        if (npts < 2)
            break;
        std::string path = rect_path(p[0], p[1], p[2], p[3]);
        fill(j, path);
        // The outline runs through the dot centres. For a bar from 10 to 19 the fill covers 10 to
        // 20 and the one-dot outline from 10.5 to 19.5 covers the same dots, so it does not widen
        // the bar.
        if (j->perimeter)
            perimeter_outline(j, "newpath " + num(std::min(p[0], p[2]) + 0.5) + " " +
                                     num(std::min(p[1], p[3]) + 0.5) + " " + num(std::abs(p[2] - p[0])) +
                                     " " + num(std::abs(p[3] - p[1])) + " RF");
        break;
    }
    case 2:   // arc
    case 3: { // pie
        if (npts < 4 || pb->contrl[3] < 2)
            break;
        // The radius is the x of the fourth point. Angles are tenths of a degree counterclockwise;
        // in the y-down space they are negated and drawn with arcn, so 0 to 900 becomes 0 to -90.
        double cx = p[0] + 0.5, cy = p[1] + 0.5, r = p[6];
        std::string arc = num(cx) + " " + num(cy) + " " + num(r) + " " + num(-ii[0] / 10.0) + " " +
                          num(-ii[1] / 10.0) + " arcn";
        if (pb->contrl[5] == 3) {
            std::string path = "newpath " + num(cx) + " " + num(cy) + " M " + arc + " closepath";
            fill(j, path);
            perimeter_outline(j, path);
        } else {
            stroke(j, "newpath " + arc);
        }
        break;
    }
    case 4: { // circle
        if (npts < 3)
            break;
        std::string path =
            "newpath " + num(p[0] + 0.5) + " " + num(p[1] + 0.5) + " " + num(p[4]) + " 0 360 arc closepath";
        fill(j, path);
        perimeter_outline(j, path);
        break;
    }
    case 5:   // ellipse
    case 6:   // elliptical arc
    case 7: { // elliptical pie
        // Both radii must be above zero, since the scale below would otherwise give a matrix that
        // cannot be inverted.
        if (npts < 2 || p[2] <= 0 || p[3] <= 0)
            break;
        double a1 = 0, a2 = 360;
        if (pb->contrl[5] != 5) {
            if (pb->contrl[3] < 2)
                break;
            a1 = -ii[0] / 10.0;
            a2 = -ii[1] / 10.0;
        }
        std::string centre = num(p[0] + 0.5) + " " + num(p[1] + 0.5);
        // The old matrix waits on the stack while the unit circle is drawn in scaled space and is
        // put back before the stroke. The path keeps its shape, but the line width is not
        // stretched with the ellipse.
        std::string shape = "matrix currentmatrix " + centre + " translate " + num(p[2]) + " " + num(p[3]) +
                            " scale 0 0 1 " + num(a1) + " " + num(a2) +
                            (pb->contrl[5] == 5 ? " arc" : " arcn") + " setmatrix";
        if (pb->contrl[5] == 6) {
            stroke(j, "newpath " + shape);
        } else {
            std::string path =
                "newpath " + (pb->contrl[5] == 7 ? centre + " M " : std::string()) + shape + " closepath";
            fill(j, path);
            perimeter_outline(j, path);
        }
        break;
    }
    case 8:   // rounded box
    case 9: { // filled rounded box
        if (npts < 2)
            break;
        double x1 = std::min(p[0], p[2]), y1 = std::min(p[1], p[3]);
        double x2 = std::max(p[0], p[2]) + 1, y2 = std::max(p[1], p[3]) + 1;
        // The corner radius is 16 screen pixels, 100 dots at 600 dpi, or a quarter of the shorter
        // side in small boxes, so the arcs do not meet.
        double r = std::min({16.0 * j->dpi / 96.0, (x2 - x1) / 4, (y2 - y1) / 4});
        // Goes round from just past the top left corner. arcto leaves four numbers on the stack,
        // and each must be popped or they would pile up over the page.
        std::string path = "newpath " + num(x1 + r) + " " + num(y1) + " M " + num(x2) + " " + num(y1) + " " +
                           num(x2) + " " + num(y2) + " " + num(r) + " arcto 4 {pop} repeat " + num(x2) + " " +
                           num(y2) + " " + num(x1) + " " + num(y2) + " " + num(r) + " arcto 4 {pop} repeat " +
                           num(x1) + " " + num(y2) + " " + num(x1) + " " + num(y1) + " " + num(r) +
                           " arcto 4 {pop} repeat " + num(x1) + " " + num(y1) + " " + num(x2) + " " +
                           num(y1) + " " + num(r) + " arcto 4 {pop} repeat closepath";
        if (pb->contrl[5] == 8) {
            stroke(j, path);
        } else {
            fill(j, path);
            perimeter_outline(j, path);
        }
        break;
    }
    case 10:
        if (npts >= 2)
            justified(j, p, ii, pb->contrl[3]);
        // The number of characters is answered even when too few points came and nothing was
        // drawn.
        answer1(pb, static_cast<int16_t>(std::max(0, pb->contrl[3] - 2)));
        break;
    case 11:
        advance_text(j, p, npts, ii, pb->contrl[3]);
        break;
    default:
        break;
    }
}

// Reads the first point without a test, so n must be at least 1; the callers ask for 2 or 3. The
// added 0.5 puts corners on dot centres, which keeps a one-dot line within its row of dots.
std::string poly_path(const int16_t *p, int n, bool close) {
    std::string s = "newpath ";
    s.reserve((size_t)(n > 0 ? n : 0) * 12 + 24);
    put_num(s, p[0] + 0.5);
    s += ' ';
    put_num(s, p[1] + 0.5);
    s += " M";
    for (int i = 1; i < n; i++) {
        s += ' ';
        put_num(s, p[2 * i] + 0.5);
        s += ' ';
        put_num(s, p[2 * i + 1] + 0.5);
        s += " L";
    }
    if (close)
        s += " closepath";
    return s;
}

// Numbers are answered as they were accepted, so the program learns about a replaced value.
// Attribute calls change the job's fields alone; PostScript for them is written when something is
// drawn. Unknown opcodes are ignored.
void ps_call(LMW_WS *ws, VDIPB *pb) {
    PsJob *j = job_of(ws);
    int16_t *ii = pb->intin;
    int16_t *pi = pb->ptsin;
    int nint = pb->contrl[3];
    switch (pb->contrl[0]) {
    case 3: // clear workstation: a new page
        // Clearing twice does not make an empty page; a form advance does, since it calls page_end
        // without this test.
        if (j->in_page)
            page_end(j);
        break;
    case 4: // update: the page stays held until it ends
        break;
    case 5:
        escape(j, pb);
        break;
    case 6: { // polyline
        int n = pb->contrl[1];
        if (n < 2)
            break;
        stroke(j, poly_path(pi, n, false));
        // The heads are drawn after the line, each aimed from the neighbouring point of the
        // polyline to its end.
        if (j->line_begin == 1)
            arrow(j, pi[2] + 0.5, pi[3] + 0.5, pi[0] + 0.5, pi[1] + 0.5);
        if (j->line_end == 1)
            arrow(j, pi[2 * n - 4] + 0.5, pi[2 * n - 3] + 0.5, pi[2 * n - 2] + 0.5, pi[2 * n - 1] + 0.5);
        break;
    }
    case 8:
        if (pb->contrl[1] >= 1)
            gtext(j, pi, ii, nint);
        break;
    case 9: { // filled area
        int n = pb->contrl[1];
        if (n < 3)
            break;
        std::string path = poly_path(pi, n, true);
        fill(j, path);
        perimeter_outline(j, path);
        break;
    }
    case 11:
        gdp(j, pb);
        break;
    case 12: { // character height in device units
        double h = pi[1] > 0 ? pi[1] : 1;
        // The height is that of the capitals, 0.72 of the em, and answer_sizes applies the same
        // share: a height of 60 gives an em of 83.33 and is answered as 60.
        j->text_px = h / 0.72;
        answer_sizes(j, pb);
        break;
    }
    case 13:
        // The result is from 0 to 3599, also for negative input: -900 becomes 2700.
        j->text_rotation = static_cast<int16_t>(((ii[0] % 3600) + 3600) % 3600);
        answer1(pb, j->text_rotation);
        break;
    case 14: { // colour of an index, red green blue in 0..1000
        if (nint < 4 || ii[0] < 0 || ii[0] > 255)
            break;
        uint32_t rgb = 0;
        for (int i = 0; i < 3; i++) {
            int v = std::clamp<int>(ii[1 + i], 0, 1000);
            // Scales with rounding: 500 gives (127500 + 500) / 1000 = 128, and 1000 gives 255.
            // Values outside 0 to 1000 are clamped first.
            rgb = (rgb << 8) | static_cast<uint32_t>((v * 255 + 500) / 1000);
        }
        j->palette[ii[0]] = rgb;
        j->sent_colour.clear();
        break;
    }
    case 15:
        j->line_type = clampi(ii[0], 1, 7, 1);
        answer1(pb, j->line_type);
        break;
    case 16:
        j->line_width = pi[0] < 1 ? 1 : pi[0];
        pb->ptsout[0] = j->line_width;
        pb->ptsout[1] = 0;
        pb->contrl[2] = 1;
        break;
    case 17:
        j->line_color = clampi(ii[0], 0, 255, 1);
        answer1(pb, j->line_color);
        break;
    case 21:
        j->text_font = ii[0] > 0 ? ii[0] : 14;
        answer1(pb, j->text_font);
        break;
    case 22:
        j->text_color = clampi(ii[0], 0, 255, 1);
        answer1(pb, j->text_color);
        break;
    case 23:
        j->fill_interior = clampi(ii[0], 0, 4, 0);
        answer1(pb, j->fill_interior);
        break;
    case 24:
        // The limit depends on the interior at this moment, so the interior has to be set before
        // the style. An earlier style is not checked again when the interior changes; fill deals
        // with that.
        j->fill_style = clampi(ii[0], 1, j->fill_interior == 3 ? 12 : 24, 1);
        answer1(pb, j->fill_style);
        break;
    case 25:
        j->fill_color = clampi(ii[0], 0, 255, 1);
        answer1(pb, j->fill_color);
        break;
    case 32:
        j->write_mode = clampi(ii[0], 1, 4, 1);
        answer1(pb, j->write_mode);
        break;
    case 39:
        j->text_halign = clampi(ii[0], 0, 2, 0);
        j->text_valign = clampi(ii[1], 0, 5, 0);
        pb->intout[0] = j->text_halign;
        pb->intout[1] = j->text_valign;
        pb->contrl[4] = 2;
        break;
    case 104:
        j->perimeter = ii[0] ? 1 : 0;
        answer1(pb, j->perimeter);
        break;
    case 106:
        j->text_effects = static_cast<int16_t>(ii[0] & 0x3F);
        answer1(pb, j->text_effects);
        break;
    case 107: { // point size, and hundredths in intin[1]
        int16_t pt = ii[0] < 1 ? 1 : ii[0];
        int hundredths = nint >= 2 ? std::clamp<int>(ii[1], 0, 99) : 0;
        // 12 points and 50 hundredths at 600 dpi are 12.5 * 600 / 72 = 104.17 dots. The answer
        // gives whole points.
        j->text_px = (pt + hundredths / 100.0) * j->dpi / 72.0;
        answer_sizes(j, pb);
        answer1(pb, pt);
        break;
    }
    case 108:
        j->line_begin = clampi(ii[0], 0, 2, 0);
        j->line_end = clampi(ii[1], 0, 2, 0);
        break;
    case 113:
        j->line_udsty = static_cast<uint16_t>(ii[0]);
        answer1(pb, ii[0]);
        break;
    case 114: // filled rectangle without perimeter
        if (pb->contrl[1] >= 2)
            fill(j, rect_path(pi[0], pi[1], pi[2], pi[3]));
        break;
    case 119: // load fonts: the base fonts and the listed ones
        answer1(pb, static_cast<int16_t>(35 + j->fonts.size()));
        break;
    case 120:
        break;
    case 129:
        if (pb->contrl[1] >= 2)
            set_clip(j, ii[0] != 0, pi);
        else
            set_clip(j, false, j->clip);
        break;
    case 134: // the job's pages printed wide (900) or not
        answer1(pb, ii[0]);
        break;
    default:
        break;
    }
}

// ---- Opening and closing ----

void default_palette(uint32_t *p) {
    for (int i = 0; i < 256; i++)
        p[i] = lmw_vdi_default_rgb(i);
}

// A printer chosen by lmw_print_select_device wins over the profile. Otherwise the device entry is
// split at its commas: "Printer,driver,LPT1:" gives Printer and LPT1:. Without a first comma the
// default device is used, without a second the file port.
void printer_names(std::string *device, std::string *port) {
    PrintState &s = ps();
    if (s.selected) {
        *device = s.device;
        *port = s.port;
        return;
    }
    char buf[256] = "";
    GetProfileString("windows", "device", "", buf, sizeof buf);
    std::string d = buf;
    size_t a = d.find(','), b = a == std::string::npos ? a : d.find(',', a + 1);
    *device = a == std::string::npos ? WIN_PS_DEVICE : d.substr(0, a);
    *port = b == std::string::npos ? WIN_PORT_FILE : d.substr(b + 1);
    while (!port->empty() && port->front() == ' ')
        port->erase(0, 1);
}

// Asks for the output file's name: the DOS name chosen (empty when cancelled).
std::string ask_output_name() {
    // The dialog starts with an empty name. The result is still a DOS name in the program's
    // character set, and open_output converts it to a path.
    char file[DOS_MAXPATH] = "";
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = "Print Files (*.PRN)\0*.PRN\0All Files (*.*)\0*.*\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrTitle = "Print To File";
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
    ofn.lpstrDefExt = "PRN";
    if (!GetSaveFileName(&ofn))
        return "";
    return file;
}

bool open_output(PsJob *j, VDIPB *pb) {
    PrintState &s = ps();
    // The low seven bits choose the way out and the high byte of the same word is the paper code
    // read in ps_open. Zero means that the file name follows in intin from word 12.
    int port_word = pb->intin[11] & 0x7F;
    std::string dos_name;
    if (port_word == 0) {
        dos_name = name_from(pb->intin + 12, pb->contrl[3] - 12);
        if (dos_name.empty()) {
            s.last_error = "no print file was named";
            return false;
        }
    } else {
        std::string device, port;
        printer_names(&device, &port);
        char queue[256];
        // The order of choice is a name set for automation, a printer queue unless printing to a
        // file was asked for, then the dialog. A port that fits none of these fails the open.
        if (const char *named = lmw_print_file_name()) {
            // The automation interface named the print file.
            dos_name = named;
        } else if (!s.to_file && win_port_queue_name(port.c_str(), queue, sizeof queue)) {
            j->queue = queue;
        } else if (s.to_file || port == WIN_PORT_FILE) {
            dos_name = ask_output_name();
            if (dos_name.empty()) {
                s.last_error = "printing to a file was cancelled";
                return false;
            }
        } else {
            s.last_error = "the port " + port + " is not a printer queue";
            return false;
        }
    }
    if (!j->queue.empty()) {
        const char *tmp = std::getenv("TMPDIR");
        // A queue job is collected in a temporary file and handed over at the close. mkstemp
        // writes the real name into the buffer, so it needs a changeable copy that ends in a zero.
        std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/mirvo-job-XXXXXX";
        std::vector<char> name(t.begin(), t.end());
        name.push_back(0);
        int fd = mkstemp(name.data());
        if (fd < 0) {
            s.last_error = std::string("no spool file: ") + std::strerror(errno);
            return false;
        }
        j->path = name.data();
        j->out = fdopen(fd, "wb");
        if (!j->out) {
            // The descriptor is still ours when fdopen fails, so it is closed and the file removed
            // here.
            close(fd);
            unlink(j->path.c_str());
            return false;
        }
        return true;
    }
    char oem[DOS_MAXPATH + 1];
    size_t n = std::min(dos_name.size(), static_cast<size_t>(DOS_MAXPATH));
    for (size_t i = 0; i < n; i++)
        oem[i] = static_cast<char>(lmw_cs_prog_to_oem(static_cast<uint8_t>(dos_name[i])));
    oem[n] = 0;
    char out[4096];
    if (dos_to_linux(oem, 0, out, sizeof out) != 0) {
        s.last_error = "the print file " + dos_name + " cannot be made";
        return false;
    }
    j->path = out;
    j->out = std::fopen(out, "wb");
    if (!j->out) {
        s.last_error = "the print file " + dos_name + " cannot be made: " + std::strerror(errno);
        return false;
    }
    // Set for file jobs alone; a spooled job is not framed by Ctrl-D.
    j->ctrl_d = true;
    return true;
}

void fill_answer(PsJob *j, VDIPB *pb) {
    int w, h;
    page_pixels(j, &w, &h);
    // The shared answer is filled first and the words that differ for a printer are then
    // overwritten, so this call has to stay ahead of them.
    lmw_vdi_fill_work_out(pb, w, h, 1);
    int16_t *o = pb->intout;
    // The size of a dot in micrometres: 25400 / 600 is about 42 and 25400 / 300 about 85.
    o[3] = o[4] = static_cast<int16_t>(j->dpi >= 600 ? 42 : 85);
    o[10] = 35;
    static const int16_t gdps[10] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11};
    static const int16_t attrs[10] = {3, 0, 3, 3, 3, 0, 3, 3, 2, 2};
    for (int i = 0; i < 10; i++) {
        o[15 + i] = gdps[i];
        o[25 + i] = attrs[i];
    }
    o[35] = 1; // colour
    o[39] = 0;
    o[40] = static_cast<int16_t>(j->turn_wide ? -1 : 0);
    o[41] = o[42] = o[43] = 0;
    o[44] = 0; // output only
}

// Returns 0 without leaving a job behind when the call is too short or the output cannot be
// opened. Only after the output is open does the workstation take over the job and the printing
// ordinals find it through current.
int ps_open(LMW_WS *ws, VDIPB *pb) {
    PrintState &s = ps();
    s.last_error.clear();
    if (pb->contrl[3] < 12)
        return 0;
    PsJob *j = new PsJob;
    default_palette(j->palette);
    std::string device, port;
    printer_names(&device, &port);
    WIN_PSSETTINGS set;
    win_ps_settings_read(device.c_str(), port.c_str(), &set);
    // The job runs at either 600 or 300 dpi; lower or in-between settings become 300.
    j->dpi = set.resolution >= 600 ? 600 : 300;
    j->turn_wide = set.turn_wide != 0;
    j->copies = set.copies;
    j->duplex = set.duplex != DMDUP_SIMPLEX;
    j->tumble = set.duplex == DMDUP_HORIZONTAL;
    int pw = 0, ph = 0;
    int code = (pb->intin[11] >> 8) & 0xFF;
    for (const PaperCode &c : paper_codes)
        if (c.code == code) {
            pw = c.w;
            ph = c.h;
        }
    if (!pw) {
        int tw = 0, th = 0; // tenths of a millimetre
        win_ps_paper_size(set.paper, &tw, &th);
        if (tw > 0 && th > 0) {
            // There are 254 tenths of a millimetre to an inch, so 2100 by 2970 becomes 9921 by
            // 14031 units. If the driver gives no size, the 10200 by 13200 of the job's defaults
            // stays.
            pw = static_cast<int>(std::lround(tw * 1200.0 / 254));
            ph = static_cast<int>(std::lround(th * 1200.0 / 254));
        }
    }
    if (pw > 0) {
        j->paper_w = pw;
        j->paper_h = ph;
    }
    j->text_px = 10.0 * j->dpi / 72;
    if (!open_output(j, pb)) {
        delete j;
        return 0;
    }
    ws->state = j;
    s.current = j;
    s.current_handle = ws->handle;
    fill_answer(j, pb); // portrait paper: escape 27 turns a wide job's pages
    return 1;
}

// Ends the open page, completes the document, then closes the file before it is submitted or
// removed, because buffered data may fail to reach the disk as late as the close. The results are
// left in PrintState, as the job itself is deleted here.
void ps_close(LMW_WS *ws) {
    PsJob *j = job_of(ws);
    if (!j)
        return;
    PrintState &s = ps();
    if (j->in_page)
        page_end(j);
    // A job without pages still gets its header, and with it any waiting pass-through text, so the
    // trailer has something to close.
    write_header(j);
    write_str(j, "%%Trailer\n%%Pages: " + std::to_string(j->pages) + "\n%%EOF\n");
    if (j->ctrl_d)
        write_raw(j, "\x04", 1);
    if (j->out && std::fflush(j->out) != 0 && !j->failed) {
        j->failed = true;
        s.last_error = std::string("the print file could not be written: ") + std::strerror(errno);
    }
    if (j->out && std::fclose(j->out) != 0 && !j->failed) {
        j->failed = true;
        s.last_error = std::string("the print file could not be written: ") + std::strerror(errno);
    }
    j->out = nullptr;
    s.last_output = j->path;
    s.last_ok = !j->failed;
    s.last_job = 0;
    if (j->failed) {
        // A print file cut short is not left to pass for a whole one (a
        // device such as a printer port is left alone).
        struct stat st;
        // The path may lead to a device, so only a regular file is removed.
        if (stat(j->path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            unlink(j->path.c_str());
    } else if (!j->queue.empty()) {
        char error[256] = "";
        s.last_job = win_spool_submit(j->queue.c_str(), j->path.c_str(),
                                      s.title.empty() ? "untitled" : s.title.c_str(), error, sizeof error);
        // A job number of 0 or less means that the queue refused the job. The temporary file is
        // removed in either case.
        if (s.last_job <= 0) {
            s.last_ok = 0;
            s.last_error = error;
        }
        unlink(j->path.c_str());
    }
    if (s.current == j) {
        s.current = nullptr;
        s.current_handle = 0;
    }
    delete j;
    ws->state = nullptr;
}

const LMW_WSKIND ps_kind = {"postscript", ps_open, ps_call, ps_close};

// The printing ordinals carry no handle, so they act on the printer workstation opened last. The
// handle is checked as well, and null makes the callers do nothing.
PsJob *current() {
    PrintState &s = ps();
    if (s.current && lmw_vdi_workstation(s.current_handle))
        return s.current;
    return nullptr;
}

// Allocated once and never freed, so it stays usable while other static objects are destroyed at
// exit.
std::string &picture_calls() {
    static std::string *calls = new std::string;
    return *calls;
}

} // namespace

void lmw_print_note_picture_call(const char *word) {
    std::string &c = picture_calls();
    // Beyond 65536 characters the oldest words go. The cut is made after the first space within
    // the last 32768 characters, so the record starts with a whole word.
    if (c.size() > 65536)
        c.erase(0, c.find(' ', c.size() - 32768) + 1);
    if (!c.empty())
        c += ' ';
    c += word;
}

const LMW_WSKIND *lmw_ps_kind() {
    return &ps_kind;
}

int lmw_ps_dpi(int16_t handle) {
    LMW_WS *ws = lmw_vdi_workstation(handle);
    if (!ws || ws->kind != &ps_kind)
        return 0;
    PsJob *j = job_of(ws);
    return j ? j->dpi : 0;
}

extern "C" {

void lmw_print_select_device(const char *driver, const char *device, const char *port) {
    PrintState &s = ps();
    // Device and port are first filled from the profile, so a null argument in the very first call
    // keeps the default for that part. Later null arguments keep the earlier choice. This must
    // come before selected is set, as printer_names looks at that flag.
    if (!s.selected)
        printer_names(&s.device, &s.port);
    if (driver)
        s.driver = std::string(driver).substr(0, 80);
    if (device)
        s.device = std::string(device).substr(0, 80);
    if (port)
        s.port = std::string(port).substr(0, 80);
    s.selected = true;
}

int16_t lmw_print_is_postscript(void) {
    return 1;
}

void lmw_print_title(const char *default_name, const char *name) {
    // An empty name counts as no name and gives way to the default; with neither, the title is
    // empty and "untitled" is written for it.
    std::string t = name && *name ? name : (default_name ? default_name : "");
    ps().title = t.substr(0, 255);
}

void lmw_print_passthrough(const void *record) {
    PsJob *j = current();
    if (!j || !record)
        return;
    const uint8_t *r = static_cast<const uint8_t *>(record);
    // The record is a 16-bit length, low byte first, followed by that many bytes of PostScript.
    uint16_t n = static_cast<uint16_t>(r[0] | (r[1] << 8));
    std::string text(reinterpret_cast<const char *>(r + 2), n);
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    // In a page the text goes into the held page at this point of the drawing. Before the header
    // it is kept back, and between pages it is written at once. Raw PostScript may change colour
    // or font, so the records of what was sent are cleared.
    if (j->in_page) {
        j->page += text;
        j->sent_colour.clear();
        j->sent_font.clear();
    } else if (!j->header) {
        j->between += text;
    } else {
        write_str(j, text);
    }
}

// Places the whole picture, stretched to the rectangle, and returns 0 when no printer workstation
// is open or the file cannot be used.
int16_t lmw_print_dcs(const char *name, const int16_t rect[4]) {
    PsJob *j = current();
    if (!j || !name || !rect)
        return 0;
    return place_eps(j, host_path(name), rect, false) ? 1 : 0;
}

int16_t lmw_print_dcs_plate(const char *name, int16_t plate, const int16_t rect[4]) {
    PsJob *j = current();
    if (!j || !name || !rect)
        return 0;
    std::string main = host_path(name);
    if (main.empty())
        return 0;
    // Without a file for the plate nothing is drawn and 0 is returned; the main file is not put in
    // its place.
    std::string file = dcs_plate_file(main, plate);
    return !file.empty() && place_eps(j, file, rect, false) ? 1 : 0;
}

void lmw_print_marks(int16_t on) {
    // While marks are on, drawing does not count as content, so a plate that has printer's marks
    // and nothing else can still be dropped.
    if (PsJob *j = current())
        j->marks = on != 0;
}

void lmw_print_drop_if_blank(void) {
    if (PsJob *j = current()) {
        // The page has to exist first, because page_begin resets drop. From here the page is kept
        // only if something other than marks is drawn.
        if (!j->in_page)
            page_begin(j);
        j->drop = 2;
        j->content = false;
    }
}

void lmw_print_composite(int16_t on) {
    lmw_print_note_picture_call(on ? "83:1" : "83:0");
    if (PsJob *j = current())
        j->composite = on != 0;
}

void lmw_print_plate_content(int16_t state) {
    lmw_print_note_picture_call(("84:" + std::to_string(state)).c_str());
    PsJob *j = current();
    if (!j)
        return;
    if (!j->in_page)
        page_begin(j);
    // State 1 makes the page droppable until state 0 reports that the plate's colour was used;
    // drawing alone does not save it in this mode. Other states keep the page unconditionally.
    if (state == 1) {
        j->drop = 1;
        j->content = false;
    } else if (state == 0) {
        // The picture has ended; its screening ends with it.
        j->content = true;
        forget_screening(j);
    } else {
        j->drop = 0;
    }
}

void lmw_print_to_file(int16_t on) {
    ps().to_file = on != 0;
}

void lmw_print_dialog_record(HWND main, int16_t kind, PRINTDLG *record) {
    if (!record)
        return;
    // Hook and template pointers are null after this, although kind 7 and 8 set the flags that
    // enable them, so the caller has to fill them in before opening the dialog. Other kinds get no
    // flags.
    std::memset(record, 0, sizeof *record);
    record->lStructSize = sizeof *record;
    record->hwndOwner = main;
    record->hInstance = GetModuleHandle(nullptr);
    if (kind == 7)
        record->Flags = PD_ENABLEPRINTHOOK | PD_ENABLEPRINTTEMPLATE | PD_RETURNDC | PD_NOWARNING;
    else if (kind == 8)
        record->Flags = PD_PRINTSETUP | PD_ENABLESETUPHOOK | PD_NOWARNING;
}

void lmw_print_dialog_failed(HWND focus, DWORD error) {
    // Zero is what the common dialogs report for a cancel, which needs no message.
    if (error == 0)
        return;
    char text[256] = "";
    if (error == PDERR_NODEVICES || error == PDERR_NODEFAULTPRN || error == PDERR_PRINTERNOTFOUND) {
        // The built-in sentence is used when the program's resources lack the string.
        if (LoadString(GetModuleHandle(nullptr), 8205, text, sizeof text) <= 0)
            std::snprintf(text, sizeof text, "No printers have been installed on this system.");
    } else {
        std::snprintf(text, sizeof text, "The printer could not be prepared (error %04lX).",
                      static_cast<unsigned long>(error));
    }
    MessageBox(focus, text, "LM Alert", MB_OK | MB_ICONEXCLAMATION);
}

void lmw_print_set_dc(HDC dc) {
    PrintState &s = ps();
    // Handing over the same context again must not delete it, hence the comparison.
    if (s.dc && s.dc != dc)
        DeleteDC(s.dc);
    s.dc = dc;
}

HDC lmw_print_dc(void) {
    return ps().dc;
}

HDC lmw_print_make_dc(const DEVMODE *mode) {
    PrintState &s = ps();
    std::string device, port;
    printer_names(&device, &port);
    // Device and port have profile defaults, but the driver does not, so an empty one falls back
    // on the fixed driver name. The context made here is not stored; the caller owns it until it
    // passes it to lmw_print_set_dc.
    std::string driver = s.selected && !s.driver.empty() ? s.driver : std::string(WIN_PS_DRIVER);
    return CreateDC(driver.c_str(), device.c_str(), port.c_str(), mode);
}

int16_t lmw_print_next_band(void) {
    return 0;
}

// Finishes a page left open and begins the next at once, so even a page without drawing is printed
// unless it is marked droppable.
void lmw_print_page_start(void) {
    PsJob *j = current();
    if (!j)
        return;
    if (j->in_page)
        page_end(j);
    page_begin(j);
}

void lmw_print_empty_side(void) {
    PsJob *j = current();
    if (!j)
        return;
    if (j->in_page)
        page_end(j);
    write_empty_side(j);
}

void lmw_print_plate_name(const char *name) {
    PsJob *j = current();
    std::string n = name ? std::string(name).substr(0, 64) : "";
    // The name is read when a page ends, so it also labels a page that is open now. An empty or
    // null name takes the plate comment away.
    if (j)
        j->plate = n;
}

namespace {
// A private copy of the colour table, 43 bytes to an entry; the count is worked out from its size.
std::vector<uint8_t> g_sep_colours;
// -1 stands here for no plate chosen, the value lmw_print_separations_end puts back.
int16_t g_sep_plate = -1;
} // namespace

void lmw_print_colour_table(const void *table, int16_t count) {
    // The old table goes first, so a null table or a count outside 1 to 256 leaves it empty.
    g_sep_colours.clear();
    if (table && count > 0 && count <= 256) {
        const uint8_t *b = static_cast<const uint8_t *>(table);
        g_sep_colours.assign(b, b + static_cast<size_t>(count) * 43);
    }
}

void lmw_print_separations_end(void) {
    g_sep_colours.clear();
    g_sep_plate = -1;
}

void lmw_print_plate(int16_t plate) {
    g_sep_plate = plate;
}

int16_t lmw_print_colour_count(void) {
    return static_cast<int16_t>(g_sep_colours.size() / 43);
}

int16_t lmw_print_current_plate(void) {
    return g_sep_plate;
}

int16_t lmw_ps_image(int16_t handle, const int16_t rect[4], const LMW_PSIMAGE *image) {
    LMW_WS *ws = lmw_vdi_workstation(handle);
    if (!ws || ws->kind != &ps_kind || !rect)
        return 0;
    PsJob *j = job_of(ws);
    const bool drawn = emit_image(j, rect, image);
    // The screening is used up even when the picture was refused, so it cannot reach a later one.
    forget_screening(j);
    return drawn ? 1 : 0;
}

const char *lmw_print_picture_calls(void) {
    // The pointer is into the living record and holds only until the next word is added or the
    // record is cleared.
    return picture_calls().c_str();
}

void lmw_print_picture_calls_clear(void) {
    picture_calls().clear();
}

void lmw_print_set_image_reader(LMW_IMGREAD read, LMW_IMGRELEASE release) {
    ps().read = read;
    ps().release = release;
}

const char *lmw_print_last_output(void) {
    return ps().last_output.c_str();
}
int lmw_print_last_ok(void) {
    return ps().last_ok;
}
int lmw_print_last_job_id(void) {
    return ps().last_job;
}
const char *lmw_print_last_error(void) {
    return ps().last_error.c_str();
}

// Puts the choices and results back to their start values. A workstation that is still open is not
// closed, and current keeps pointing to its job.
void lmw_print_reset(void) {
    PrintState &s = ps();
    s.driver.clear();
    s.device.clear();
    s.port.clear();
    s.selected = false;
    s.title.clear();
    s.to_file = false;
    s.read = nullptr;
    s.release = nullptr;
    s.last_output.clear();
    s.last_error.clear();
    s.last_ok = 0;
    s.last_job = 0;
    if (s.dc)
        DeleteDC(s.dc);
    s.dc = nullptr;
}

int lmw_eps_section(const uint8_t *bytes, size_t size, size_t *offset, size_t *length) {
    if (!bytes || !offset || !length)
        return 0;
    // The DOS form: a 30-byte header with this signature, then the offset and the length of the
    // PostScript section, both 32 bits with the low byte first.
    if (size >= 30 && bytes[0] == 0xC5 && bytes[1] == 0xD0 && bytes[2] == 0xD3 && bytes[3] == 0xC6) {
        uint32_t off =
            bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (static_cast<uint32_t>(bytes[7]) << 24);
        uint32_t len =
            bytes[8] | (bytes[9] << 8) | (bytes[10] << 16) | (static_cast<uint32_t>(bytes[11]) << 24);
        // The offset is compared with the size before the subtraction, which would otherwise wrap
        // round. The section must lie behind the header and not be empty.
        if (off < 30 || off > size || len == 0 || len > size - off)
            return 0;
        if (len < 2 || bytes[off] != '%' || bytes[off + 1] != '!')
            return 0;
        *offset = off;
        *length = len;
        return 1;
    }
    size_t start = 0;
    // Leading Ctrl-D bytes are skipped, and the section then runs to the end of the data.
    while (start < size && bytes[start] == 4) // a leading Ctrl-D
        start++;
    if (size - start < 2 || bytes[start] != '%' || bytes[start + 1] != '!')
        return 0;
    *offset = start;
    *length = size - start;
    return 1;
}

// Searches line by line, with either CR or LF as the end, so a CR LF pair just adds an empty line.
// The box is written only when four finite numbers were read.
int lmw_eps_bbox(const char *text, size_t length, double box[4]) {
    if (!text || !box)
        return 0;
    static const char key[] = "%%BoundingBox:";
    const size_t klen = sizeof key - 1;
    bool found = false;
    size_t at = 0;
    while (at < length) {
        size_t end = at;
        while (end < length && text[end] != '\n' && text[end] != '\r')
            end++;
        if (end - at > klen && std::memcmp(text + at, key, klen) == 0) {
            std::string rest(text + at + klen, std::min(end - at - klen, static_cast<size_t>(200)));
            double v[4];
            char tail;
            // A header line saying (atend) yields no numbers, so the search goes on to the real
            // box in the trailer. For "%%BoundingBox: 0 0 200 100" the four numbers are stored and
            // the search ends.
            if (std::sscanf(rest.c_str(), "%lf %lf %lf %lf %c", &v[0], &v[1], &v[2], &v[3], &tail) >= 4 &&
                std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]) && std::isfinite(v[3])) {
                for (int i = 0; i < 4; i++)
                    box[i] = v[i];
                found = true;
                if (rest.find("(atend)") == std::string::npos)
                    return 1;
            }
        }
        at = end + 1;
    }
    return found ? 1 : 0;
}

} // extern "C"
