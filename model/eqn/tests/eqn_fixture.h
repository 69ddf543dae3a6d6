// Fixtures of the equation tests: a font host with simple metrics and a
// tree printer.
#pragma once

#include <string>
#include <vector>

#include "eqn/eqn.h"

// Fonts of the tests: every character of face f at size s is 10 x s wide
// (12 x s in the symbol face 9), ascent 12 x s, descent 4 x s.
#define EQT_SYM 9
extern const TSFONTHOST eqt_fonts;

// Parses src (held in a block of its own) and gives the reduced tree as text:
// keywords by name, text in quotes, children in brackets.
struct EqnRun {
    std::vector<uint8_t> block;
    std::vector<uint8_t> area;
    int ok = 0;
    explicit EqnRun(const std::string &src, uint16_t area_bytes = EQN_NODE_AREA);
    std::string tree() const;
};
std::string eqt_tree(uint16_t first);
EQNFONT eqt_font(uint8_t size);
