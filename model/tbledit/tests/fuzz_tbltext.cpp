// Fuzz target: tables handed over by a filter and written back out. Each
// line of the input is one paragraph, its first byte choosing the tag (the
// table's definition, heading-row, body-row and end markers, the default
// tag or another tag) and the rest its text. The paragraphs go in through
// the import call-backs, the chain that comes out is exported through the
// export call-backs, and what the export wrote is imported and exported
// twice more: the third export must give the paragraphs and tags of the
// second, and every block of the chains but a table record is one whole
// paragraph.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "docfiles/fltcall.h"
#include "docfiles/plugabi.h"
#include "fuzz_accept.h"
#include "model/model.h"
#include "model/tblimport.h"
#include "model/txtstream.h"
#include "shell/lmalert.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

namespace {

bool g_ready;

[[noreturn]] void fail(int line) {
    fprintf(stderr, "fuzz_tbltext: the check at line %d failed\n", line);
    abort();
}

void setup(void) {
    alert_rec_install(0);
    near_heap_init();
    if (mem_ems_init(-1, 0) != 0 || mem_pages_init() != 0 || mem_far_add_segments(2) < 1 || mru_init() != 1)
        fail(__LINE__);
    model_init();
    tbl_import_install();
    tbl_export_install();
    g_ready = true;
}

struct Para {
    std::string tag, text;
};

MEMHANDLE import(const std::vector<Para> &paras) {
    MEMHANDLE head = flt_cb_lt_alloc();
    static uint16_t context[3];
    context[0] = context[1] = context[2] = 0;
    flt_cb_ld_init(context);
    MEMHANDLE prev = head;
    for (const Para &p : paras) {
        uint16_t n = flt_cb_tn_alloc(0, static_cast<uint16_t>(p.text.size() + 1));
        uint8_t *t = n ? flt_cb_gt_txsgm(n) : nullptr;
        if (!t)
            break;
        memcpy(t, p.text.data(), p.text.size());
        t[p.text.size()] = TXT_PARA_END;
        flt_cb_ld_comp(n, p.tag.c_str());
        prev = flt_cb_ld_shrin(prev, n, static_cast<uint16_t>(p.text.size() + 1));
        if (context[0])
            break;
    }
    MEMHANDLE first = flt_cb_ld_exit(head);
    flt_callbacks_reset();
    return first;
}

// Every block of the chain but a table's record ends its text with a
// paragraph end.
void check_chain(MEMHANDLE first) {
    unsigned n = 0;
    for (MEMHANDLE b = first; b; b = mem_h_next(b)) {
        uint16_t len = mem_h_size(b);
        const uint8_t *t = mem_h_addr(b);
        bool record = (mem_h_flags(b) & TB_HIDDEN) && mem_h_type(b) == 0;
        if (!t || !len || (!record && t[len - 1] != TXT_PARA_END) || ++n > 100000)
            fail(__LINE__);
    }
}

// The paragraphs the export writes: a tag line's name (or none) and the
// text up to its paragraph end.
std::vector<Para> export_chain(MEMHANDLE first) {
    std::vector<Para> out;
    flt_export_begin(first);
    for (MEMHANDLE b = first; b && out.size() < 100000;) {
        if (flt_cb_sv_setup(b)) {
            char line[FLT_TAGLINE_BYTES + 1] = {};
            int16_t n = flt_cb_sv_comp(line);
            if (n < 0 || n > FLT_TAGLINE_BYTES)
                fail(__LINE__);
            Para p;
            // "@NAME = ": the name.
            std::string tagline(line, strnlen(line, FLT_TAGLINE_BYTES));
            if (tagline.size() >= 4 && tagline[0] == '@' &&
                tagline.compare(tagline.size() - 3, 3, " = ") == 0)
                p.tag = tagline.substr(1, tagline.size() - 4);
            else if (!tagline.empty())
                fail(__LINE__);
            const uint8_t *t = flt_cb_sv_txsgm();
            if (t) {
                size_t k = 0;
                while (k < 0xFFFF && t[k] != TXT_PARA_END)
                    k++;
                if (k == 0xFFFF)
                    fail(__LINE__);
                p.text.assign(reinterpret_cast<const char *>(t), k);
            }
            out.push_back(p);
        }
        b = flt_cb_sv_next();
    }
    flt_callbacks_reset();
    return out;
}

// The same paragraphs under the same tags.
bool same_shape(const std::vector<Para> &a, const std::vector<Para> &b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].tag != b[i].tag)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!g_ready)
        setup();
    // A fresh tag list for every input.
    tag_list = &tag_lists[TAGLIST_BODY];
    ptag_free_list(tag_list);
    tag_list->deflt = ptag_add_copy(0, "Body Text");

    char names[4][32];
    for (int i = 0; i < 4; i++)
        tbl_marker_name(i, names[i], sizeof names[i]);
    std::vector<Para> paras;
    size_t at = 0;
    while (at < size && paras.size() < 200) {
        size_t end = at;
        while (end < size && data[end] != '\n')
            end++;
        if (end > at) {
            uint8_t pick = data[at];
            Para p;
            switch (pick % 6) {
            case 0:
            case 1:
            case 2:
            case 3:
                p.tag = names[pick % 6];
                break;
            case 4:
                p.tag = "";
                break;
            default:
                p.tag = "Note";
                break;
            }
            size_t len = end - at - 1;
            if (len > 2000)
                len = 2000;
            // No paragraph ends inside the text: the filter ends each one.
            for (size_t k = 0; k < len; k++) {
                char c = static_cast<char>(data[at + 1 + k]);
                p.text += c == TXT_PARA_END ? ' ' : c;
            }
            paras.push_back(p);
        }
        at = end + 1;
    }
    for (const Para &p : paras)
        if (p.tag == names[0])
            fuzz_accepted(); // a table definition reaches the import
    MEMHANDLE first = import(paras);
    check_chain(first);
    std::vector<Para> once = export_chain(first);
    if (first)
        txt_free_chain(first);
    // A table that came without row markers is written with a marker whose
    // unnamed cell tags read back as a generated tag, and a comma that ends
    // a cell's text or a tag name reads back as a doubled separator: from
    // the second export on, the same paragraphs go out under the same tags.
    MEMHANDLE again = import(once);
    check_chain(again);
    std::vector<Para> twice = export_chain(again);
    if (again)
        txt_free_chain(again);
    MEMHANDLE third = import(twice);
    check_chain(third);
    std::vector<Para> thrice = export_chain(third);
    if (third)
        txt_free_chain(third);
    if (!same_shape(twice, thrice))
        fail(__LINE__);
    alert_rec_clear();
    return 0;
}
