// A reader of the AFM files' character metrics and kerning pairs.
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "widbuild.h"

// Goes through the file once, filling the parallel vectors names, widths and codes, and holds the
// kerning pairs by glyph name until the end. Returns 1 on success, or 0 with error set when the
// file cannot be opened, names no glyph or gives no usable height. Results are appended, so font
// must come in fresh.
int afm_read(const std::string &path, AFMFONT *font, std::string *error) {
    FILE *f = fopen(path.c_str(), "r");
    if (!f) {
        *error = "cannot open " + path;
        return 0;
    }
    std::map<std::string, int> index;
    std::vector<std::pair<std::pair<std::string, std::string>, int>> pairs;
    char line[1024];
    int in_metrics = 0;
    int high = 0, low = 0; // the letters' boxes
    int box_low = 0, box_high = 0;
    while (fgets(line, sizeof line, f)) {
        std::istringstream in(line);
        std::string key;
        in >> key;
        if (key == "Ascender")
            in >> font->ascender;
        else if (key == "Descender")
            in >> font->descender;
        else if (key == "FontBBox") {
            int llx = 0, urx = 0;
            in >> llx >> box_low >> urx >> box_high;
        } else if (key == "StartCharMetrics")
            in_metrics = 1;
        else if (key == "EndCharMetrics")
            in_metrics = 0;
        else if (in_metrics && key == "C") {
            // C code ; WX width ; N name ; B llx lly urx ury ;
            int code = -1, wx = 0, lly = 0, ury = 0;
            std::string name;
            in >> code;
            std::string item;
            // A semicolon set off by spaces arrives as an item of its own and matches nothing, so
            // the fields may come in any order.
            while (in >> item) {
                if (item == "WX")
                    in >> wx;
                else if (item == "N")
                    in >> name;
                else if (item == "B") {
                    int llx, urx;
                    in >> llx >> lly >> urx >> ury;
                }
            }
            // Skipping before the first push keeps the three vectors the same length, so one index
            // serves them all.
            if (name.empty())
                continue;
            // Single-letter names such as A or g count, while Aacute or parenleft do not, so
            // accents and brackets cannot stretch the fallback height.
            if (name.size() == 1 && isalpha((unsigned char)name[0])) {
                if (ury > high)
                    high = ury;
                if (lly < low)
                    low = lly;
            }
            index[name] = (int)font->names.size();
            font->names.push_back(name);
            font->widths.push_back(wx);
            font->codes.push_back(code);
        } else if (key == "KPX") {
            std::string a, b;
            int amount = 0;
            in >> a >> b >> amount;
            pairs.push_back({{a, b}, amount});
        }
    }
    fclose(f);
    if (font->names.empty()) {
        *error = "no character metrics in " + path;
        return 0;
    }
    // Fonts that leave the ascender and descender at 0 get them from the
    // letters' bounding boxes; fonts without letters (symbols, dingbats)
    // from the font's bounding box.
    if (font->ascender <= 0)
        font->ascender = high > 0 ? high : box_high;
    // The descender is negative below the baseline: with 0 in the file and a lowest letter box at
    // -217, it becomes -217.
    if (font->descender >= 0)
        font->descender = low < 0 ? low : box_low;
    if (font->ascender <= 0 || font->ascender - font->descender <= 0) {
        *error = "no ascender and no bounding box in " + path;
        return 0;
    }
    // Names are resolved after the whole file is read, so the index is complete; a pair naming a
    // glyph without metrics is dropped.
    for (auto &p : pairs) {
        auto a = index.find(p.first.first), b = index.find(p.first.second);
        if (a != index.end() && b != index.end())
            font->kerns.push_back({{a->second, b->second}, p.second});
    }
    return 1;
}
