// What a fuzz target tells its driver: that the input it was given got past
// the first checks of the reader under test (a header, a signature, a count
// in range), so that the run reached the reader's body. A driver that ends
// without a single such input fuzzed nothing but the entry checks, and says
// so by failing.
#pragma once

// Called by the harness once per input that the reader accepted at first.
extern "C" void fuzz_accepted(void);
