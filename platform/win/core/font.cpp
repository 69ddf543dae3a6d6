// Fonts and text: logical fonts resolved through fontconfig, metrics from
// FreeType, text drawn through Cairo with the advances GDI reports, so that
// measured and drawn text always agree.
#include "gdi_internal.h"
#include "win/charset.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <strings.h>

namespace win {

// A logical font made concrete at one device size. realize() builds it, keeps it in g_fonts and
// hands out the same pointer again, so callers share it and must neither change nor free it. Sizes
// and advances are in device pixels; the API functions convert them to logical units on the way
// out.
struct RealFont {
    FT_Face face = nullptr;
    cairo_font_face_t *cf = nullptr;
    // Pixels per em square, not the cell height: ascent + descent is the cell, and the difference
    // is reported as internal leading.
    int em = 16;
    // Horizontal stretch that gives the requested average width; 1.0 when no width was asked for.
    // It is already worked into adv, avg_w and max_w, and is applied to the outlines through the
    // font matrix in ExtTextOut.
    double xscale = 1.0;
    int ascent = 0, descent = 0, ext_leading = 0;
    int avg_w = 0, max_w = 0;
    // Indexed by the ANSI byte, in whole pixels. Both measuring and drawing read these numbers,
    // which is what keeps them in step.
    int adv[256] = {};
    // Glyph index for the same byte; 0 means the face has no glyph for it.
    FT_UInt glyph[256] = {};
    bool fixed = false;
    // Set when a bold weight was asked for but the matched face is lighter, so Cairo thickens the
    // outlines.
    bool synth_bold = false;
    int weight = FW_NORMAL;
    bool italic = false, underline = false, strike = false;
    BYTE charset = ANSI_CHARSET;
    BYTE pitch_family = 0;
    std::string family;
};

namespace {

FT_Library g_ft = nullptr;
// Bound to a heap object that is not deleted, so no static destructor tears the cache down at exit
// while other code may still hold fonts from it.
std::map<std::string, RealFont *> &g_fonts = *new std::map<std::string, RealFont *>;
// Cairo identifies user data by the address of the key, so the contents do not matter but the
// object has to stay in place.
const cairo_user_data_key_t k_face_key{};

// The families that Windows 3.x programs ask for, mapped to fontconfig's generic names.
const char *generic_for(const char *face, BYTE pitch_family, BYTE charset) {
    static const struct {
        const char *name;
        const char *generic;
    } map[] = {{"SYSTEM", "sans-serif"},  {"HELV", "sans-serif"},       {"MS SANS SERIF", "sans-serif"},
               {"ARIAL", "sans-serif"},   {"HELVETICA", "sans-serif"},  {"SWISS", "sans-serif"},
               {"TMS RMN", "serif"},      {"TIMES", "serif"},           {"TIMES NEW ROMAN", "serif"},
               {"MS SERIF", "serif"},     {"DUTCH", "serif"},           {"ROMAN", "serif"},
               {"COURIER", "monospace"},  {"COURIER NEW", "monospace"}, {"TERMINAL", "monospace"},
               {"FIXEDSYS", "monospace"}, {"MODERN", "monospace"},      {"SYMBOL", "symbol"}};
    // The charset is tested ahead of the name, so a symbol request gets "symbol" even when its
    // face name is listed as something else.
    if (charset == SYMBOL_CHARSET)
        return "symbol";
    if (face && *face) {
        std::string u = upper(face);
        for (auto &m : map)
            if (u == m.name)
                return m.generic;
        return nullptr;
    }
    // Reached only with an empty face name. The high four bits hold the family and the low two the
    // pitch, so FF_DONTCARE with FIXED_PITCH gives "monospace" and with VARIABLE_PITCH
    // "sans-serif".
    switch (pitch_family & 0xF0) {
    case FF_ROMAN:
        return "serif";
    case FF_MODERN:
        return "monospace";
    default:
        return (pitch_family & 3) == FIXED_PITCH ? "monospace" : "sans-serif";
    }
}

// Free faces whose metrics come close to the system's own screen faces at
// 96 dots per inch, asked for ahead of the generic family: with them the
// system font (16 pixels, bold) and "Helv" 8 give the dialog base units of
// Windows 3.x, 8 by 16 and 6 by 13 (within a pixel). From fonts-liberation;
// without it the generic family answers.
const char *metric_face_for(const char *face) {
    static const struct {
        const char *name;
        const char *family;
    } map[] = {
        {"SYSTEM", "Liberation Sans"}, {"HELV", "Liberation Sans"}, {"MS SANS SERIF", "Liberation Sans"}};
    if (!face || !*face)
        return nullptr;
    std::string u = upper(face);
    for (auto &m : map)
        if (u == m.name)
            return m.family;
    return nullptr;
}

// Destroy callback for the user data on the Cairo font face. It ties the life of the FT_Face to
// that of the Cairo face, which keeps using it.
void release_face(void *p) {
    FT_Done_Face((FT_Face)p);
}

// Fontconfig is set up once and closed at exit, so that nothing of it is left behind.
bool fc_ready() {
    // 0 is untried, 1 ready and -1 failed. A failure is remembered, so later calls return false
    // without trying again.
    static int state = 0;
    if (state == 0) {
        state = FcInit() ? 1 : -1;
        if (state == 1)
            std::atexit([] { FcFini(); });
    }
    return state == 1;
}

// Takes the height and width already converted to device pixels. A negative height is an em size,
// a positive one a cell height, and 0 becomes a cell of 16. Returns null on failure, and failures
// are not cached, so the next call tries again.
RealFont *realize(const LOGFONT &lf, int height_dev, int width_dev) {
    char key[160];
    // The key must hold whatever influences the result: a further LOGFONT field used below has to
    // be added here, or two different fonts would share one entry. The face name goes in upper
    // case, so "Arial" and "ARIAL" meet. Device sizes are used, so one logical font under two
    // mappings can have two entries.
    std::snprintf(key, sizeof key, "%s|%d|%d|%d|%d|%d|%d|%d|%d", upper(lf.lfFaceName).c_str(), height_dev,
                  width_dev, lf.lfWeight, lf.lfItalic, lf.lfUnderline, lf.lfStrikeOut, lf.lfCharSet,
                  lf.lfPitchAndFamily);
    auto it = g_fonts.find(key);
    if (it != g_fonts.end())
        return it->second;
    if (!g_ft && FT_Init_FreeType(&g_ft) != 0)
        return nullptr;
    if (!fc_ready())
        return nullptr;
    FcPattern *pat = FcPatternCreate();
    const char *generic = generic_for(lf.lfFaceName, lf.lfPitchAndFamily, lf.lfCharSet);
    if (lf.lfFaceName[0] &&
        !(generic && std::strcmp(generic, "symbol") != 0 && std::strcmp(generic, "serif") != 0 &&
          std::strcmp(generic, "sans-serif") != 0 && std::strcmp(generic, "monospace") != 0)) {
        // Fontconfig expects UTF-8, while the face name is in the ANSI code page.
        std::string utf = ansi_to_utf8(lf.lfFaceName, (int)strnlen(lf.lfFaceName, LF_FACESIZE));
        FcPatternAddString(pat, FC_FAMILY, (const FcChar8 *)utf.c_str());
    }
    if (const char *metric = metric_face_for(lf.lfFaceName))
        FcPatternAddString(pat, FC_FAMILY, (const FcChar8 *)metric);
    if (generic)
        FcPatternAddString(pat, FC_FAMILY, (const FcChar8 *)generic);
    int weight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
    // Fontconfig has its own weight scale, so the GDI value has to be converted: 400 becomes 80
    // and 700 becomes 200. got_weight below is on that scale as well.
    FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pat, FC_SLANT, lf.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if ((lf.lfPitchAndFamily & 3) == FIXED_PITCH)
        FcPatternAddInteger(pat, FC_SPACING, FC_MONO);
    // Both substitutions must come before FcFontMatch: the first applies the configured aliases
    // and rules, the second fills in the properties that are still unset.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    FcPattern *match = FcFontMatch(nullptr, pat, &res);
    FcPatternDestroy(pat);
    if (!match)
        return nullptr;
    // These strings point into match, so the file must be opened and the family copied before
    // match is destroyed.
    FcChar8 *file = nullptr, *family = nullptr;
    int index = 0, got_weight = FC_WEIGHT_REGULAR, got_slant = FC_SLANT_ROMAN;
    FcPatternGetString(match, FC_FILE, 0, &file);
    FcPatternGetString(match, FC_FAMILY, 0, &family);
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &got_weight);
    FcPatternGetInteger(match, FC_SLANT, 0, &got_slant);
    FT_Face face = nullptr;
    if (!file || FT_New_Face(g_ft, (const char *)file, index, &face) != 0) {
        FcPatternDestroy(match);
        return nullptr;
    }
    RealFont *rf = new RealFont;
    rf->face = face;
    rf->family = family ? (const char *)family : "";
    FcPatternDestroy(match);

    // Guards the divisions below against a face that gives no em size, as bitmap-only faces can.
    int upem = face->units_per_EM ? face->units_per_EM : 1000;
    // FreeType gives the descender as a negative number below the baseline; it is turned positive
    // here so that the two can be added.
    int asc_u = face->ascender, desc_u = -face->descender;
    // The Windows ascent and descent of the OS/2 table are preferred, because they describe the
    // cell that GDI works with. The face's general values stay in use when the table is absent or
    // holds zeros.
    if (TT_OS2 *os2 = (TT_OS2 *)FT_Get_Sfnt_Table(face, FT_SFNT_OS2)) {
        if (os2->usWinAscent + os2->usWinDescent > 0) {
            asc_u = os2->usWinAscent;
            desc_u = os2->usWinDescent;
        }
    }
    // Last resort when neither source gives a usable height: split the em 80 to 20, which also
    // keeps the divisor below above zero.
    if (asc_u + desc_u <= 0) {
        asc_u = upem * 8 / 10;
        desc_u = upem * 2 / 10;
    }
    int h = height_dev;
    if (h == 0)
        h = 16;
    int em;
    // A negative height is the em size itself. A positive one covers ascent plus descent and is
    // scaled down: with 1000 units per em, ascent 900 and descent 300, a height of 20 gives 20 *
    // 1000 / 1200, rounded to 17.
    if (h < 0)
        em = -h;
    else
        em = std::max(1, (int)std::lround((double)h * upem / (asc_u + desc_u)));
    em = std::clamp(em, 1, 2000);
    rf->em = em;
    // Rounded up so that the cell does not cut off a partly covered pixel row. In the same example
    // this gives 16 and 6, together 22, so the next step lowers the descent to 4 to get back to
    // the 20 asked for.
    rf->ascent = (int)std::ceil((double)asc_u * em / upem);
    rf->descent = (int)std::ceil((double)desc_u * em / upem);
    if (h > 0 && rf->ascent + rf->descent != h) {
        // A cell height asked for is the height the font reports.
        rf->descent = std::max(0, h - rf->ascent);
    }
    int line_gap = face->height - (face->ascender - face->descender);
    rf->ext_leading = std::max(0, (int)std::lround((double)line_gap * em / upem));
    // Must come before the glyph loop, because the advances are loaded at this size.
    FT_Set_Pixel_Sizes(face, 0, (FT_UInt)em);
    if (face->charmap == nullptr || (lf.lfCharSet == SYMBOL_CHARSET))
        FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL);
    // Emboldening is needed only if fontconfig could not supply a face that is at least semibold;
    // doing it on a real bold face would thicken it twice.
    rf->synth_bold = weight >= FW_SEMIBOLD && got_weight < FC_WEIGHT_DEMIBOLD;
    bool synth_italic = lf.lfItalic && got_slant == FC_SLANT_ROMAN;
    rf->weight = weight;
    rf->italic = lf.lfItalic != 0;
    rf->underline = lf.lfUnderline != 0;
    rf->strike = lf.lfStrikeOut != 0;
    rf->charset = lf.lfCharSet;
    int maxw = 0, sumw = 0, n = 0;
    bool all_same = true;
    int first_w = -1;
    for (int c = 0; c < 256; ++c) {
        uint32_t u = ansi_to_unicode((uint8_t)c);
        FT_UInt g = FT_Get_Char_Index(face, u);
        // Symbol fonts usually place their glyphs in the private range from 0xF000, so byte 0x41
        // is looked up again as 0xF041.
        if (!g && face->charmap && face->charmap->encoding == FT_ENCODING_MS_SYMBOL)
            g = FT_Get_Char_Index(face, 0xF000 | (uint32_t)c);
        rf->glyph[c] = g;
        int a = 0;
        // The advance comes in 1/64 pixel; adding 32 before the shift rounds to the nearest, so
        // 600 (9.375 pixels) gives 9. A failed load leaves the width at 0.
        if (FT_Load_Glyph(face, g, FT_LOAD_DEFAULT) == 0)
            a = (int)((face->glyph->advance.x + 32) >> 6);
        // Thickened glyphs get one more pixel so that they do not run together. Zero-width
        // characters stay at zero.
        if (rf->synth_bold && a)
            a += 1;
        rf->adv[c] = a;
        // Only printable ASCII decides whether the widths are uniform; the widest advance is taken
        // from byte 32 upward.
        if (c >= 32 && c < 127) {
            maxw = std::max(maxw, a);
            if (first_w < 0)
                first_w = a;
            else if (a != first_w)
                all_same = false;
        }
        if (c >= 32)
            maxw = std::max(maxw, a);
        if (c >= 'a' && c <= 'z') {
            sumw += a;
            ++n;
        }
    }
    // The average of a to z stands for the natural width. With an average of 8 and a requested 12,
    // xscale is 1.5 and an advance of 7 becomes 11. The scaling has to precede avg_w and max_w
    // below, which use the adjusted sums.
    if (width_dev > 0 && n > 0) {
        double natural = (double)sumw / n;
        rf->xscale = width_dev / std::max(1.0, natural);
        for (int c = 0; c < 256; ++c)
            rf->adv[c] = (int)std::lround(rf->adv[c] * rf->xscale);
        maxw = (int)std::lround(maxw * rf->xscale);
        sumw = (int)std::lround(sumw * rf->xscale);
    }
    rf->fixed = all_same || FT_IS_FIXED_WIDTH(face);
    rf->avg_w = rf->fixed ? rf->adv['x'] : (n ? (sumw + n / 2) / n : em / 2);
    rf->max_w = maxw;
    // TMPF_FIXED_PITCH has the reverse of its apparent meaning in GDI: the bit is set for variable
    // pitch. enum_one() reads it the same way.
    rf->pitch_family = (BYTE)((rf->fixed ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE |
                              (lf.lfPitchAndFamily & 0xF0));
    rf->cf = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_DEFAULT);
    // From here the Cairo face is responsible for releasing the FT_Face.
    cairo_font_face_set_user_data(rf->cf, &k_face_key, face, release_face);
    rf->face = face;
    unsigned synth =
        (rf->synth_bold ? CAIRO_FT_SYNTHESIZE_BOLD : 0) | (synth_italic ? CAIRO_FT_SYNTHESIZE_OBLIQUE : 0);
    if (synth)
        cairo_ft_font_face_set_synthesize(rf->cf, synth);
    g_fonts[key] = rf;
    return rf;
}

// Turns a device length into a logical one, without direction: the extents are taken as absolute
// values. With a window extent of 200 over a viewport extent of 100, 10 pixels become 20 units.
// MM_TEXT and a zero viewport extent pass the value through, which also avoids dividing by zero.
int to_logical_x(const DC *dc, int dev) {
    if (dc->st.map_mode == MM_TEXT || !dc->st.vext.x)
        return dev;
    return (int)std::lround((double)dev * std::abs(dc->st.wext.x) / std::abs(dc->st.vext.x));
}

int to_logical_y(const DC *dc, int dev) {
    if (dc->st.map_mode == MM_TEXT || !dc->st.vext.y)
        return dev;
    return (int)std::lround((double)dev * std::abs(dc->st.wext.y) / std::abs(dc->st.vext.y));
}

// Device advances of a string, with character extra and justification.
std::vector<int> advances(DC *dc, RealFont *rf, const uint8_t *s, int n, const int *dx) {
    std::vector<int> a((size_t)n);
    int breaks = 0;
    for (int i = 0; i < n; ++i)
        if (s[i] == ' ')
            ++breaks;
    // break_extra is the total to be spread over break_count spaces, not an amount per space.
    int extra = dc->st.break_count > 0 ? ly_to_dy_len(dc, dc->st.break_extra) : 0;
    int count = dc->st.break_count;
    int done = 0, seen = 0;
    for (int i = 0; i < n; ++i) {
        // Widths supplied by the caller replace the font's own entirely; neither character extra
        // nor justification is added to them.
        if (dx) {
            a[(size_t)i] = lx_to_dx_len(dc, dx[i]);
            continue;
        }
        a[(size_t)i] = rf->adv[s[i]] + lx_to_dx_len(dc, dc->st.char_extra);
        if (s[i] == ' ' && count > 0 && seen < count) {
            ++seen;
            // Computing the running total and subtracting what was already given loses nothing to
            // rounding: 10 pixels over 3 spaces are handed out as 3, 3 and 4. Spaces beyond
            // break_count get nothing.
            int share = extra * seen / count - done;
            done += share;
            a[(size_t)i] += share;
        }
    }
    (void)breaks;
    return a;
}

} // namespace

uint32_t ansi_to_unicode(uint8_t c) {
    return cs_ansi_unicode[c];
}

// Stops at count or at a zero byte, whichever comes first. Code points up to 0xFFFF are covered in
// at most three bytes: 0x20AC becomes E2 82 AC.
std::string ansi_to_utf8(const char *s, int count) {
    std::string out;
    for (int i = 0; i < count && s[i]; ++i) {
        uint32_t u = ansi_to_unicode((uint8_t)s[i]);
        if (u < 0x80)
            out += (char)u;
        else if (u < 0x800) {
            out += (char)(0xC0 | (u >> 6));
            out += (char)(0x80 | (u & 0x3F));
        } else {
            out += (char)(0xE0 | (u >> 12));
            out += (char)(0x80 | ((u >> 6) & 0x3F));
            out += (char)(0x80 | (u & 0x3F));
        }
    }
    return out;
}

// Brings the selected font, or the system font if there is none, to device size under the current
// mapping. It can return null, so callers have to check.
RealFont *font_realize(DC *dc) {
    Font *f = dc->st.font ? dc->st.font : stock_font(SYSTEM_FONT);
    const LOGFONT &lf = f->lf;
    // The length is converted as a positive number and the sign put back afterwards, because
    // realize() tells em size from cell height by the sign.
    int h =
        lf.lfHeight ? (lf.lfHeight < 0 ? -ly_to_dy_len(dc, -lf.lfHeight) : ly_to_dy_len(dc, lf.lfHeight)) : 0;
    int w = lf.lfWidth ? lx_to_dx_len(dc, std::abs(lf.lfWidth)) : 0;
    return realize(lf, h, w);
}

void font_reset(void) {
    // Realised fonts stay cached: they depend on nothing that a reset changes.
}

// Gives 0 if the extent cannot be obtained, since GetTextExtent returns 0 then.
int gdi_text_width(HDC hdc, const char *text, int count) {
    DWORD e = GetTextExtent(hdc, text, count);
    return LOWORD(e);
}

void gdi_draw_text_simple(HDC hdc, int x, int y, const char *text, COLORREF color) {
    // Colour and background mode are put back at the end, so the caller's DC keeps its settings.
    COLORREF old = SetTextColor(hdc, color);
    int mode = SetBkMode(hdc, TRANSPARENT);
    TextOut(hdc, x, y, text, (int)std::strlen(text));
    SetBkMode(hdc, mode);
    SetTextColor(hdc, old);
}

} // namespace win

using namespace win;

extern "C" {

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                 BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                 BYTE quality, BYTE pitchAndFamily, LPCSTR face) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strikeOut;
    lf.lfCharSet = charSet;
    lf.lfOutPrecision = outPrecision;
    lf.lfClipPrecision = clipPrecision;
    lf.lfQuality = quality;
    lf.lfPitchAndFamily = pitchAndFamily;
    // The structure starts zeroed and at most LF_FACESIZE - 1 characters are copied, so a longer
    // name is cut and still terminated.
    if (face)
        std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

// Only stores the description; matching and loading wait until the font is used on a DC, as the
// device size depends on that DC's mapping. The LOGFONT is copied, so the caller may reuse it.
HFONT CreateFontIndirect(const LOGFONT *lf) {
    if (!lf)
        return nullptr;
    Font *f = new Font;
    f->type = GT_FONT;
    f->lf = *lf;
    // The caller's array may lack a terminator, and later code reads the name as a C string.
    f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    obj_register(f);
    return (HFONT)f;
}

// Lengths are rounded to logical units one by one, so in a scaled mapping ascent plus descent may
// differ from the height by a unit.
BOOL GetTextMetrics(HDC hdc, LPTEXTMETRIC tm) {
    DC *dc = dc_from(hdc);
    if (!dc || !tm)
        return FALSE;
    RealFont *rf = font_realize(dc);
    if (!rf)
        return FALSE;
    std::memset(tm, 0, sizeof *tm);
    int height = rf->ascent + rf->descent;
    tm->tmHeight = to_logical_y(dc, height);
    tm->tmAscent = to_logical_y(dc, rf->ascent);
    tm->tmDescent = to_logical_y(dc, rf->descent);
    // The part of the cell beyond the em: a cell of 20 with an em of 17 has 3 pixels. An em larger
    // than the cell gives 0.
    tm->tmInternalLeading = to_logical_y(dc, std::max(0, height - rf->em));
    tm->tmExternalLeading = to_logical_y(dc, rf->ext_leading);
    tm->tmAveCharWidth = to_logical_x(dc, rf->avg_w);
    tm->tmMaxCharWidth = to_logical_x(dc, rf->max_w);
    tm->tmWeight = rf->weight;
    tm->tmItalic = rf->italic;
    tm->tmUnderlined = rf->underline;
    tm->tmStruckOut = rf->strike;
    tm->tmFirstChar = 32;
    tm->tmLastChar = 255;
    tm->tmDefaultChar = 31;
    tm->tmBreakChar = 32;
    tm->tmPitchAndFamily = rf->pitch_family;
    tm->tmCharSet = rf->charset;
    tm->tmOverhang = rf->synth_bold ? 1 : 0;
    tm->tmDigitizedAspectX = 96;
    tm->tmDigitizedAspectY = 96;
    return TRUE;
}

// Reports the name that was asked for, not the family fontconfig matched. The name is cut to fit
// size, and the count returned leaves out the terminator.
int GetTextFace(HDC hdc, int size, LPSTR out) {
    DC *dc = dc_from(hdc);
    if (!dc || !out || size <= 0)
        return 0;
    Font *f = dc->st.font;
    const char *name = f && f->lf.lfFaceName[0] ? f->lf.lfFaceName : "System";
    int n = (int)std::min(std::strlen(name), (size_t)size - 1);
    std::memcpy(out, name, (size_t)n);
    out[n] = 0;
    return n;
}

// widths must have room for last - first + 1 entries. These are the bare font widths, without
// character extra or justification.
BOOL GetCharWidth(HDC hdc, UINT first, UINT last, int *widths) {
    DC *dc = dc_from(hdc);
    if (!dc || !widths || first > last || last > 255)
        return FALSE;
    RealFont *rf = font_realize(dc);
    if (!rf)
        return FALSE;
    for (UINT c = first; c <= last; ++c)
        widths[c - first] = to_logical_x(dc, rf->adv[c]);
    return TRUE;
}

BOOL GetTextExtentPoint(HDC hdc, LPCSTR text, int count, LPSIZE size) {
    DC *dc = dc_from(hdc);
    if (!dc || !size || count < 0 || (count > 0 && !text))
        return FALSE;
    RealFont *rf = font_realize(dc);
    if (!rf) {
        *size = {0, 0};
        return FALSE;
    }
    // Advances are added up in pixels and converted once; converting them singly would let the
    // rounding errors pile up.
    std::vector<int> a = advances(dc, rf, (const uint8_t *)text, count, nullptr);
    int w = 0;
    for (int v : a)
        w += v;
    size->cx = to_logical_x(dc, w);
    size->cy = to_logical_y(dc, rf->ascent + rf->descent);
    return TRUE;
}

// Packs the width into the low word and the height into the high word, so each keeps just 16 bits.
// Failure gives 0.
DWORD GetTextExtent(HDC hdc, LPCSTR text, int count) {
    SIZE s{0, 0};
    if (!GetTextExtentPoint(hdc, text, count, &s))
        return 0;
    return (DWORD)MAKELONG(s.cx, s.cy);
}

// Works in this order: find the origin and move the current position, fill the background, narrow
// the clip, then draw the glyphs into an alpha mask that is painted in the text colour.
BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, LPCRECT rect, LPCSTR text, UINT count, const int *dx) {
    DC *dc = dc_from(hdc);
    if (!dc)
        return FALSE;
    if (count > 0 && !text)
        return FALSE;
    if (count > 8192)
        count = 8192;
    Target t;
    if (!dc_target(dc, &t))
        return TRUE;
    RealFont *rf = font_realize(dc);
    const uint8_t *s = (const uint8_t *)text;
    std::vector<int> adv = rf ? advances(dc, rf, s, (int)count, dx) : std::vector<int>();
    int total = 0;
    for (int v : adv)
        total += v;
    POINT p =
        (dc->st.text_align & TA_UPDATECP) ? lp_to_dp(dc, dc->st.pos.x, dc->st.pos.y) : lp_to_dp(dc, x, y);
    // TA_CENTER contains the TA_RIGHT bit and TA_BASELINE the TA_BOTTOM bit, so the masked values
    // must be compared for equality; testing a single bit would confuse them.
    UINT ha = dc->st.text_align & TA_CENTER, va = dc->st.text_align & TA_BASELINE;
    int left = p.x;
    if (ha == TA_RIGHT)
        left -= total;
    else if (ha == TA_CENTER)
        left -= total / 2;
    int ascent = rf ? rf->ascent : 0, descent = rf ? rf->descent : 0;
    // base is the device row of the baseline. For y = 100, ascent 16 and descent 4 it is 116 with
    // top alignment, 100 with baseline and 96 with bottom.
    int base = p.y + ascent;
    if (va == TA_BASELINE)
        base = p.y;
    else if (va == TA_BOTTOM)
        base = p.y - descent;
    // Comes before the early returns below, so text that turns out to be clipped away still moves
    // the position. Centred text leaves it where it was.
    if (dc->st.text_align & TA_UPDATECP) {
        int adv_l = to_logical_x(dc, total);
        if (ha == TA_LEFT)
            dc->st.pos.x += adv_l;
        else if (ha == TA_RIGHT)
            dc->st.pos.x -= adv_l;
    }
    RECT clip_rect{};
    if (rect) {
        // A mapping can flip an axis, so the corners are put in order after conversion. t.ox and
        // t.oy shift them into the target's coordinates.
        POINT a = lp_to_dp(dc, rect->left, rect->top), b = lp_to_dp(dc, rect->right, rect->bottom);
        clip_rect = {std::min(a.x, b.x) + t.ox, std::min(a.y, b.y) + t.oy, std::max(a.x, b.x) + t.ox,
                     std::max(a.y, b.y) + t.oy};
    }
    Brush bk;
    bk.type = GT_BRUSH;
    bk.style = BS_SOLID;
    bk.color = dc->st.bk_color;
    if ((options & ETO_OPAQUE) && rect) {
        cairo_region_t *r = cairo_region_create();
        cairo_rectangle_int_t c{clip_rect.left, clip_rect.top, clip_rect.right - clip_rect.left,
                                clip_rect.bottom - clip_rect.top};
        if (c.width > 0 && c.height > 0)
            cairo_region_union_rectangle(r, &c);
        paint_region(dc, t, r, &bk, R2_COPYPEN);
        cairo_region_destroy(r);
    }
    if ((options & ETO_CLIPPED) && rect) {
        // An empty rectangle is passed on with zero size, which leaves an empty clip.
        cairo_rectangle_int_t c{clip_rect.left, clip_rect.top, std::max(0, clip_rect.right - clip_rect.left),
                                std::max(0, clip_rect.bottom - clip_rect.top)};
        cairo_region_intersect_rectangle(t.clip, &c);
    }
    // Placed after the rectangle fill, so a call with no text can still be used to paint a plain
    // block.
    if (!rf || count == 0)
        return TRUE;
    int bx = left + t.ox, by = base - ascent + t.oy;
    // The text cell is filled here only when ETO_OPAQUE was not given.
    if (dc->st.bk_mode == OPAQUE && !(options & ETO_OPAQUE)) {
        cairo_region_t *r = cairo_region_create();
        cairo_rectangle_int_t c{bx, by, total, ascent + descent};
        if (c.width > 0 && c.height > 0)
            cairo_region_union_rectangle(r, &c);
        paint_region(dc, t, r, &bk, R2_COPYPEN);
        cairo_region_destroy(r);
    }
    // The glyph mask, with room for slanted and emboldened glyphs.
    int pad = rf->em / 2 + 2;
    // The padding is on the left and right only: with an em of 16 it is 10, so 50 pixels of text
    // get a mask 70 wide that starts 10 to the left. Above and below, glyphs are cut at the cell.
    int mx = bx - pad, my = by, mw = total + 2 * pad, mh = ascent + descent;
    if (mw <= 0 || mh <= 0)
        return TRUE;
    cairo_rectangle_int_t ext;
    cairo_region_get_extents(t.clip, &ext);
    // Skips creating a mask that lies wholly outside the clip's bounding box.
    if (mx + mw <= ext.x || my + mh <= ext.y || mx >= ext.x + ext.width || my >= ext.y + ext.height)
        return TRUE;
    // Limits the memory for the mask; what lies beyond this width is not drawn.
    if (mw > 16384)
        mw = 16384;
    cairo_surface_t *mask = cairo_image_surface_create(CAIRO_FORMAT_A8, mw, mh);
    cairo_t *cr = cairo_create(mask);
    cairo_set_font_face(cr, rf->cf);
    cairo_matrix_t fm;
    // Only the horizontal scale carries xscale, which matches the stretched advances.
    cairo_matrix_init_scale(&fm, rf->em * rf->xscale, rf->em);
    cairo_set_font_matrix(cr, &fm);
    cairo_font_options_t *fo = cairo_font_options_create();
    cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_SLIGHT);
    cairo_set_font_options(cr, fo);
    cairo_font_options_destroy(fo);
    std::vector<cairo_glyph_t> glyphs;
    int pen = 0;
    for (UINT i = 0; i < count; ++i) {
        // A missing glyph is not drawn, but its advance still counts, so it shows as a gap of the
        // measured width.
        if (rf->glyph[s[i]])
            glyphs.push_back({rf->glyph[s[i]], (double)(pad + pen), (double)ascent});
        pen += adv[i];
    }
    // The mask keeps alpha only, so the colour does not matter here; the text colour comes in with
    // paint_mask.
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_show_glyphs(cr, glyphs.data(), (int)glyphs.size());
    // One pixel up to an em of 27, two from 28. Underline and strike-out go into the same mask, so
    // they get the same colour and raster operation as the glyphs.
    int line = std::max(1, rf->em / 14);
    if (rf->underline)
        cairo_rectangle(cr, pad, ascent + std::max(1, descent / 2), total, line);
    if (rf->strike)
        cairo_rectangle(cr, pad, ascent - ascent / 3, total, line);
    cairo_fill(cr);
    cairo_destroy(cr);
    // Cairo requires a flush before a surface's pixels are read directly.
    cairo_surface_flush(mask);
    paint_mask(dc, t, mask, mx, my, dc->st.text_color, nullptr, dc->st.rop2, true);
    cairo_surface_destroy(mask);
    return TRUE;
}

BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int count) {
    // A negative count would turn into a huge unsigned one in the call below.
    if (count < 0)
        return FALSE;
    return ExtTextOut(hdc, x, y, 0, nullptr, text, (UINT)count, nullptr);
}

// Finds the stop strictly beyond pos, so a tab at a stop moves on to the next: with origin 0 and
// deftab 64, position 64 goes to 128. deftab must be above zero, which tabbed() ensures.
static int tab_stop_after(int pos, int tabCount, const int *tabs, int origin, int deftab) {
    if (tabCount <= 0 || !tabs) {
        int rel = pos - origin;
        return origin + (rel / deftab + 1) * deftab;
    }
    // A single entry is a repeating interval: 40 takes position 95 to 120.
    if (tabCount == 1) {
        int step = std::max(1, tabs[0]);
        int rel = pos - origin;
        return origin + (rel / step + 1) * step;
    }
    // The list is searched in the given order, so it should ascend. Past the last stop a tab
    // advances by deftab from the current position.
    for (int i = 0; i < tabCount; ++i)
        if (origin + tabs[i] > pos)
            return origin + tabs[i];
    return pos + deftab;
}

// Measuring and drawing run through the same loop, with draw deciding whether text is put out, so
// both arrive at the same width. The result has the width in the low word and the line height in
// the high word.
static LONG tabbed(HDC hdc, int x, int y, LPCSTR text, int count, int tabCount, const int *tabs, int origin,
                   bool draw) {
    DC *dc = dc_from(hdc);
    if (!dc || !text || count <= 0)
        return 0;
    TEXTMETRIC tm;
    GetTextMetrics(hdc, &tm);
    int deftab = std::max(1, 8 * tm.tmAveCharWidth);
    int pos = x;
    int i = 0;
    while (i < count) {
        int j = i;
        while (j < count && text[j] != '\t')
            ++j;
        if (draw && j > i)
            TextOut(hdc, pos, y, text + i, j - i);
        pos += LOWORD(GetTextExtent(hdc, text + i, j - i));
        if (j < count)
            pos = tab_stop_after(pos, tabCount, tabs, origin, deftab);
        // Steps over the tab; at the end of the text this passes count and ends the loop.
        i = j + 1;
    }
    return MAKELONG(pos - x, tm.tmHeight);
}

LONG TabbedTextOut(HDC hdc, int x, int y, LPCSTR text, int count, int tabCount, const int *tabs, int origin) {
    return tabbed(hdc, x, y, text, count, tabCount, tabs, origin, true);
}

DWORD GetTabbedTextExtent(HDC hdc, LPCSTR text, int count, int tabCount, const int *tabs) {
    return (DWORD)tabbed(hdc, 0, 0, text, count, tabCount, tabs, 0, false);
}

// One line of DrawText: the text without the prefix marks, and the position of the underlined character.
static std::string strip_prefix(const std::string &s, bool prefix, int *underline) {
    std::string out;
    *underline = -1;
    for (size_t i = 0; i < s.size(); ++i) {
        // "Save &As" gives "Save As" with position 5, and "A&&B" gives "A&B" with none. If several
        // characters are marked the last one wins, and a lone mark at the end is dropped.
        if (prefix && s[i] == '&') {
            if (i + 1 < s.size() && s[i + 1] == '&') {
                out += '&';
                ++i;
                continue;
            }
            if (i + 1 < s.size())
                *underline = (int)out.size();
            continue;
        }
        out += s[i];
    }
    return out;
}

// Splits the text into lines, then either reports the size for DT_CALCRECT or draws. Returns the
// height of the lines in logical units, or 0 on failure.
int DrawText(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format) {
    DC *dc = dc_from(hdc);
    if (!dc || !text || !rect)
        return 0;
    std::string all = count < 0 ? std::string(text) : std::string(text, strnlen(text, (size_t)count));
    TEXTMETRIC tm;
    if (!GetTextMetrics(hdc, &tm))
        return 0;
    int line_h = tm.tmHeight + ((format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
    bool prefix = !(format & DT_NOPREFIX);
    int width = rect->right - rect->left;
    // Prefix marks are removed before measuring, so they do not count towards wrapping or
    // alignment.
    auto measure = [&](const std::string &s) {
        int u;
        std::string v = strip_prefix(s, prefix, &u);
        if (format & DT_EXPANDTABS)
            return (int)LOWORD(GetTabbedTextExtent(hdc, v.c_str(), (int)v.size(), 0, nullptr));
        return (int)LOWORD(GetTextExtent(hdc, v.c_str(), (int)v.size()));
    };
    // Break into lines.
    std::vector<std::string> lines;
    if (format & DT_SINGLELINE) {
        std::string one;
        for (char c : all)
            if (c != '\r' && c != '\n')
                one += c;
        lines.push_back(one);
    } else {
        size_t i = 0;
        // The bound includes the end of the text, so empty text gives one empty line, and text
        // ending in a line break gives an empty last line that counts in the height.
        while (i <= all.size()) {
            size_t j = all.find_first_of("\r\n", i);
            std::string para = all.substr(i, j == std::string::npos ? std::string::npos : j - i);
            if (format & DT_WORDBREAK) {
                std::string cur;
                size_t k = 0;
                while (k < para.size()) {
                    size_t e = para.find(' ', k);
                    std::string word = para.substr(k, e == std::string::npos ? std::string::npos : e - k);
                    std::string trial = cur.empty() ? word : cur + " " + word;
                    // A line is closed when the next word would pass the width. The test for an
                    // empty line lets a word wider than the rectangle stand on a line of its own
                    // instead of being broken up.
                    if (!cur.empty() && measure(trial) > width) {
                        lines.push_back(cur);
                        cur = word;
                    } else {
                        cur = trial;
                    }
                    if (e == std::string::npos)
                        break;
                    k = e + 1;
                }
                lines.push_back(cur);
            } else {
                lines.push_back(para);
            }
            if (j == std::string::npos)
                break;
            // A carriage return followed by a line feed is one break, not two.
            i = j + ((all[j] == '\r' && j + 1 < all.size() && all[j + 1] == '\n') ? 2 : 1);
        }
    }
    int total_h = line_h * (int)lines.size();
    // Changes only the right and bottom edges and returns before anything is drawn or saved.
    if (format & DT_CALCRECT) {
        int maxw = 0;
        for (auto &l : lines)
            maxw = std::max(maxw, measure(l));
        rect->right = rect->left + maxw;
        rect->bottom = rect->top + total_h;
        return total_h;
    }
    int y = rect->top;
    // Vertical placement applies to single lines only: in a rectangle 40 high a line of 16 starts
    // 12 down.
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            y = rect->top + (rect->bottom - rect->top - line_h) / 2;
        else if (format & DT_BOTTOM)
            y = rect->bottom - line_h;
    }
    // Saved before the clip is narrowed, so that RestoreDC brings the caller's clip back.
    int saved = SaveDC(hdc);
    if (!(format & DT_NOCLIP))
        IntersectClipRect(hdc, rect->left, rect->top, rect->right, rect->bottom);
    // The positions below are top left corners, so the caller's alignment must not shift them;
    // this also turns off TA_UPDATECP, which would make TextOut ignore x and y.
    UINT align = SetTextAlign(hdc, TA_LEFT | TA_TOP);
    for (auto &l : lines) {
        int u;
        std::string v = strip_prefix(l, prefix, &u);
        int w = measure(l);
        int x = rect->left;
        if (format & DT_CENTER)
            x = rect->left + (width - w) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - w;
        // The tab origin is the start of the line, so stops fall where measure() assumed them,
        // whatever the alignment.
        if (format & DT_EXPANDTABS)
            TabbedTextOut(hdc, x, y, v.c_str(), (int)v.size(), 0, nullptr, x);
        else
            TextOut(hdc, x, y, v.c_str(), (int)v.size());
        if (u >= 0) {
            int ux = x + LOWORD(GetTextExtent(hdc, v.c_str(), u));
            int uw = LOWORD(GetTextExtent(hdc, v.c_str() + u, 1));
            HBRUSH b = CreateSolidBrush(GetTextColor(hdc));
            RECT ur{ux, y + tm.tmAscent + 1, ux + uw, y + tm.tmAscent + 2};
            FillRect(hdc, &ur, b);
            DeleteObject(b);
        }
        y += line_h;
    }
    SetTextAlign(hdc, align);
    RestoreDC(hdc, saved);
    return total_h;
}

// The set sorts the names and drops the duplicates that arise because a family has several styles.
// Names that would not fit a LOGFONT with their terminator are left out.
static std::vector<std::string> font_families() {
    std::set<std::string> names;
    if (!fc_ready())
        return {};
    FcPattern *pat = FcPatternCreate();
    FcObjectSet *os = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet *fs = FcFontList(nullptr, pat, os);
    for (int i = 0; fs && i < fs->nfont; ++i) {
        FcChar8 *fam = nullptr;
        if (FcPatternGetString(fs->fonts[i], FC_FAMILY, 0, &fam) == FcResultMatch && fam) {
            std::string f = (const char *)fam;
            if (f.size() < LF_FACESIZE)
                names.insert(f);
        }
    }
    if (fs)
        FcFontSetDestroy(fs);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    return std::vector<std::string>(names.begin(), names.end());
}

// Realises the face at a cell height of 16 to get its metrics, then passes both to the callback.
// The callback's result is returned, and zero tells EnumFonts to stop.
static int enum_one(HDC hdc, const std::string &face, int weight, BYTE italic, FONTENUMPROC proc,
                    LPARAM data) {
    LOGFONT lf{};
    lf.lfHeight = 16;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    std::strncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    HFONT f = CreateFontIndirect(&lf);
    HDC mem = hdc ? hdc : CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, f);
    TEXTMETRIC tm{};
    GetTextMetrics(mem, &tm);
    // The old font goes back in before the DC and the new font are deleted, so the font is not
    // deleted while selected.
    SelectObject(mem, old);
    if (!hdc)
        DeleteDC(mem);
    DeleteObject(f);
    lf.lfPitchAndFamily = (BYTE)((tm.tmPitchAndFamily & TMPF_FIXED_PITCH) ? VARIABLE_PITCH : FIXED_PITCH);
    return proc(&lf, &tm, TRUETYPE_FONTTYPE, data);
}

// Without a face the callback gets one regular style per family. With one, it gets regular, bold,
// italic and bold italic of the matching family, ignoring case. Returns the callback's last
// result, or 1 if it was not called.
int EnumFonts(HDC hdc, LPCSTR face, FONTENUMPROC proc, LPARAM data) {
    if (!proc)
        return 0;
    std::vector<std::string> fams = font_families();
    int r = 1;
    if (!face) {
        for (auto &f : fams)
            if (!(r = enum_one(hdc, f, FW_NORMAL, 0, proc, data)))
                break;
        return r;
    }
    for (auto &f : fams) {
        if (strcasecmp(f.c_str(), face) != 0)
            continue;
        const int weights[4] = {FW_NORMAL, FW_BOLD, FW_NORMAL, FW_BOLD};
        const BYTE italics[4] = {0, 0, 1, 1};
        for (int k = 0; k < 4; ++k)
            if (!(r = enum_one(hdc, f, weights[k], italics[k], proc, data)))
                return r;
    }
    return r;
}

int EnumFontFamilies(HDC hdc, LPCSTR family, FONTENUMPROC proc, LPARAM data) {
    return EnumFonts(hdc, family, proc, data);
}

} // extern "C"
