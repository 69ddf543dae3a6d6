/*
 * Turns an equation source into one line of text that a test can compare, and gives characters
 * widths that can be worked out by hand. A run tokenizes and parses into the global g_eqn, and the
 * printer then follows that tree by node number. A tree must therefore be printed before another
 * run begins.
 */
#include "eqn_fixture.h"

#include <cstring>

namespace {

uint16_t widths[2][255][192];

int select(void *, const TSFONTREQ *req, TSFONT *out) {
    int sym = req->slot == EQT_SYM;
    uint16_t *w = widths[sym][req->size];
    for (int i = 0; i < 192; i++)
        w[i] = (uint16_t)(req->size * (sym ? 12 : 10));
    out->widths = w;
    out->kern = nullptr;
    out->kern_bytes = 0;
    out->ascent = (uint16_t)(req->size * 12);
    out->descent = (uint16_t)(req->size * 4);
    out->size = req->size;
    return 1;
}

// Names of the keyword codes, from the tables.
std::string code_name(uint8_t code) {
    // Each table holds names of one length: the name, its code, then three more bytes, hence the
    // step of len + 4. A zero byte ends a table.
    for (int len = 1; len <= 7; len++)
        for (const uint8_t *p = EQNKEYTAB[len - 1]; *p; p += len + 4)
            if (p[len] == code)
                return std::string((const char *)p, (size_t)len);
    return "?";
}

} // namespace

const TSFONTHOST eqt_fonts{nullptr, select};

EqnRun::EqnRun(const std::string &src, uint16_t area_bytes)
    : block(src.begin(), src.end()), area(area_bytes) {
    eqn_begin(block.data(), area.data(), area_bytes);
    ok = eqn_tokenize(0, (uint16_t)block.size()) && eqn_parse(g_eqn.head);
}

std::string eqt_tree(uint16_t first) {
    std::string s;
    for (uint16_t t = first; t; t = eqn_node(t)->next) {
        const EQNNODE *n = eqn_node(t);
        if (!s.empty())
            s += ' ';
        if (n->code == 0) {
            char buf[300];
            eqn_node_text(t, buf, (int)sizeof buf);
            s += '"';
            s += buf;
            s += '"';
        } else {
            s += code_name(n->code);
        }
        // A command prints its value as signed, so 0xFFFF gives =-1; a zero value without
        // EQF_SIGNED prints as an exclamation mark.
        if (n->flags & EQF_COMMAND)
            s += n->value || (n->flags & EQF_SIGNED) ? "=" + std::to_string((int16_t)n->value) : "!";
        if (n->child)
            s += "[" + eqt_tree(n->child) + "]";
    }
    return s;
}

std::string EqnRun::tree() const {
    return ok ? eqt_tree(eqn_node(g_eqn.head)->next) : "(failed)";
}

EQNFONT eqt_font(uint8_t size) {
    EQNFONT f{};
    f.face = 1;
    f.size = size;
    f.style = EQN_STYLE_ITALIC;
    return f;
}
