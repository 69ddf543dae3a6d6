// The program entry of the merge program tlx. A second start over the same
// Windows directory finds the running program's lock and ends at once, so
// that two programs never share the working index files.
#include "tlxapp/tlxapp.h"

#include "win/headless.h"

namespace {

int win_main_entry(HINSTANCE instance, HINSTANCE, LPSTR command_line, int show) {
    HINSTANCE previous = win_instance_running("LTLX4") ? instance : nullptr;
    return PubWinMain(instance, previous, command_line, show);
}

} // namespace

int main(int argc, char **argv) {
    return win_main(argc, argv, win_main_entry);
}
