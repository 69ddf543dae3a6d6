// Fuzz target: the style-sheet parser on any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "docfiles/stylesheet.h"
#include "fuzz_accept.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static STYSHEET sheet;
    static COLORREC colours[CLR_COUNT];
    int changed = 0;
    if (sty_parse(data, size, &sheet, colours, &changed)) {
        fuzz_accepted();
        // Every accepted sheet holds terminated names within its bounds.
        for (int i = 0; i < sheet.ntags; i++)
            if (sheet.tags[i][STY_TAG_NAME + 15] != 0)
                abort();
        if (sheet.ntags < 1 || sheet.ntags > STY_MAX_TAGS)
            abort();
    }
    return 0;
}
