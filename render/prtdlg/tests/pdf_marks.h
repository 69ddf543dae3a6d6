// What a distilled PDF holds of pdfmark output, read from qpdf's JSON:
// annotations by page with their targets, and the outline as text.
#pragma once

#include <string>
#include <vector>

#include "pdf_json.h"

namespace pdfmarks {

// The objects of a qpdf JSON (version 2) by their "obj:N 0 R" names.
inline const pdfjson::Value &object(const pdfjson::Value &v, const std::string &ref) {
    return v["qpdf"][1]["obj:" + ref]["value"];
}
inline std::string pdf_string(const pdfjson::Value &v) {
    const std::string &s = v.s;
    return s.size() >= 2 && (s[0] == 'u' || s[0] == 'b') && s[1] == ':' ? s.substr(2) : s;
}
// The page number (from 1) of a page object reference.
inline int page_number(const pdfjson::Value &v, const std::string &ref) {
    const pdfjson::Value &pages = v["pages"];
    for (size_t i = 0; i < pages.a.size(); i++)
        if (pages[i]["object"].s == ref)
            return static_cast<int>(i + 1);
    return 0;
}

struct Annot {
    std::string subtype, contents;
    int page = 0, target = 0;
};
inline std::vector<Annot> annotations(const pdfjson::Value &v) {
    std::vector<Annot> out;
    const pdfjson::Value &pages = v["pages"];
    for (size_t i = 0; i < pages.a.size(); i++) {
        const pdfjson::Value &pg = object(v, pages[i]["object"].s);
        for (const pdfjson::Value &ref : pg["/Annots"].a) {
            const pdfjson::Value &a = object(v, ref.s);
            Annot an;
            an.subtype = a["/Subtype"].s;
            an.contents = pdf_string(a["/Contents"]);
            an.page = static_cast<int>(i + 1);
            const pdfjson::Value *dest = &a["/Dest"];
            if (dest->kind != pdfjson::Value::Array)
                dest = &a["/A"]["/D"];
            if (dest->kind == pdfjson::Value::Array)
                an.target = page_number(v, (*dest)[0].s);
            out.push_back(an);
        }
    }
    return out;
}

// An outline as "title@page[children]" texts.
inline std::string outline_text(const pdfjson::Value &items) {
    std::string s;
    for (const pdfjson::Value &o : items.a) {
        if (!s.empty())
            s += " ";
        s += pdf_string(o["title"]) + "@" + std::to_string(static_cast<int>(o["destpageposfrom1"].n));
        if (!o["kids"].a.empty())
            s += "[" + outline_text(o["kids"]) + "]";
    }
    return s;
}

} // namespace pdfmarks
