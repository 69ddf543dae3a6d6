// Fuzz target: the automation script reader on any text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_accept.h"
#include "lmapi/lmapi.h"
#include "lmscript.h"

// Feeds any bytes to the reader and aborts when a promise its callers rely on is broken.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<LMSCRIPTLINE> lines;
    std::string error;
    bool ok = lmscript_read(text, &lines, &error);
    // Success and an empty error text must go together.
    if (ok != error.empty())
        abort();
    if (!ok)
        return 0;
    fuzz_accepted();
    for (const LMSCRIPTLINE &l : lines) {
        const LMPROCDEF *d = lmscript_proc(l.name);
        // An accepted name must lead back to the same table row, with an index that fits the
        // procedure array.
        if (!d || d->proc != l.proc || l.proc < 0 || l.proc >= LMAPI_PROCS)
            abort();
        if (l.args.size() != std::string(d->args).size())
            abort(); // every argument is there, given or made empty
        for (size_t i = 0; i < l.args.size(); i++) {
            int v = 0;
            // Left-out words are included: their "0" has to convert as well.
            if ((d->args[i] == 'w' || d->args[i] == 'W') && !lmscript_word(l.args[i], &v))
                abort();
        }
    }
    return 0;
}
