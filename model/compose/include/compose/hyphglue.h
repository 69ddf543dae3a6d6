// The hyphenation pass over the program's hyphenation libraries: words go to
// the library of their language slot through the hyphenation-library glue.
#pragma once

#include <cstdint>

// Makes the glue the pass's hyphenation library.
void hyph_use_glue(void);
// A slot's values from what its library answered at start-up: the length
// byte (the answer to code 1, less 1; 5 when it answered 0) and the mode
// (6 when the capability answer is 0, else 0).
void hyph_set_slot(int slot, int16_t language_answer, int16_t capability);
