// The width-table builder: ENVIRON.WID from the AFM metrics of the printer's
// and the screen's real fonts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One face of the table and the AFM files of its styles.
struct WBSTYLE {
    uint8_t code;        // width-table style code
    const char *afm;     // file name without ".afm"
    const char *printer; // the printer's font name
};
struct WBFACE {
    uint16_t id;
    const char *name;
    int symbolic;      // the font's own encoding: code c is the glyph with AFM code c
    WBSTYLE styles[4]; // in width-table order; afm null ends the list
};
extern const WBFACE wb_faces[];
extern const int wb_face_count;

// The metrics of one AFM file.
struct AFMFONT {
    int ascender = 0, descender = 0;
    std::vector<std::string> names;                         // glyph names
    std::vector<int> widths;                                // by glyph
    std::vector<int> codes;                                 // AFM code by glyph (-1 = unencoded)
    std::vector<std::pair<std::pair<int, int>, int>> kerns; // (first glyph, second glyph), amount
};
int afm_read(const std::string &path, AFMFONT *font, std::string *error);
