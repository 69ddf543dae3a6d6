// The sample of the Interactive Definition dialog: the start of the import
// file cut into the recipe's fields, one field a line, and the positions of
// the fields' lines in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rcvapp {

enum { SAMPLE_BYTES = 5120, SAMPLE_CHARS = 16384 };

struct SampleLayout {
    int kind = 0;         // IMP_FIXED, IMP_SDF or IMP_DELIMITED
    bool oem = true;      // the bytes are converted from OEM to ANSI
    uint32_t offset = 0;  // bytes of the header line
    char delimiter = ','; // delimited files
    std::vector<uint32_t> widths;
};

// The sample text of the bytes read; it never grows past SAMPLE_CHARS.
std::string BuildSample(const uint8_t *bytes, size_t count, const SampleLayout &layout);
// Where field k's line starts (computed, also for lines past the sample).
uint32_t FieldLineStart(const SampleLayout &layout, size_t k);
// The field whose line reaches the caret; the last one when none does.
size_t FieldAtCaret(const SampleLayout &layout, uint32_t caret);

} // namespace rcvapp
