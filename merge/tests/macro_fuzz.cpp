// The macro processor over arbitrary generated text, with a filter that
// records what it is asked and answers codes of its own: expansion stays
// inside its levels, buffers and counters, whatever the braces and
// arguments.
#include "dos/dos.h"
#include "tlx/macro.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "fuzz_accept.h"

namespace {

const char *const code_names[] = {"TAG", "BLD", "TAB", "NEWPAGE", "SKIP"};
std::string answer;
size_t written = 0;
char folder[] = "/tmp/macrofuzzXXXXXX";

void remove_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// Answers a code with text that may hold braces itself (a filter may give
// back macro calls), so that answers are expanded too.
int16_t process_macro(void *, int16_t code, const char *argument, uint16_t length, const char **out) {
    answer.assign(argument, length > 40 ? 40 : length);
    if (code == 3)
        answer = "{CHR:12}";
    else if (code == 4)
        answer = "{" + answer + "}";
    *out = answer.c_str();
    return (int16_t)answer.size();
}

int16_t write(HFILE, const char *, uint16_t length) {
    written += length;
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    if (!ready) {
        // Included files are looked for in a folder of the run's own.
        if (mkdtemp(folder)) {
            atexit(remove_folder);
            setenv("MIRVO_WINDIR", folder, 1);
            if (chdir(folder) != 0)
                return 0;
        }
        dos_reset();
        static MACROFILTER filter{nullptr, process_macro, write, nullptr, code_names, 5};
        MacroSetFilter(&filter);
        ready = true;
    }
    std::string text(reinterpret_cast<const char *>(data), size);
    for (char &c : text)
        if (!c)
            c = ' ';
    if (MacroBegin("", 0) != 1)
        return 0;
    if (text.find('{') != std::string::npos)
        fuzz_accepted(); // a text with a call to expand
    MacroProcessText(text.c_str());
    MacroEnd();
    return 0;
}
