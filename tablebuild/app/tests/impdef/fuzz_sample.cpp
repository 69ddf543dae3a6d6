// Fuzz target: the Interactive Definition sample over any import bytes and
// any field layout. The first bytes choose the kind, the character set, the
// header and up to 128 field widths; the rest is the import file's start.
#include <cstdint>
#include <cstdlib>

#include "fuzz_accept.h"
#include "rcv/recipe.h"
#include "rcvapp/impview.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4)
        return 0;
    rcvapp::SampleLayout l;
    l.kind = data[0] % 3;
    l.oem = (data[0] & 0x80) == 0;
    l.delimiter = (char)data[1];
    l.offset = data[2] % 130u;
    size_t fields = data[3] % (RCP_MAXFIELDS + 1), at = 4;
    for (size_t i = 0; i < fields && at + 1 < size; i++, at += 2)
        l.widths.push_back((uint32_t)((data[at] << 8 | data[at + 1]) % 9999 + 1));
    fuzz_accepted();
    std::string s = rcvapp::BuildSample(data + at, size - at, l);
    if (s.size() > rcvapp::SAMPLE_CHARS)
        abort();
    size_t k = rcvapp::FieldAtCaret(l, (uint32_t)s.size());
    if (!l.widths.empty() && k >= l.widths.size())
        abort();
    return 0;
}
