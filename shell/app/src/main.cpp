// The program entry of LMWIN.
#include "lmwin/app.h"
#include "win/headless.h"

// A clean run ends with the window library's answer (3); a start that
// failed before the event wait (the configuration, a program file, the
// settings directory, memory) ends with 1, whatever WinMain answered, so
// that a script or a desktop launcher can tell them apart.
int main(int argc, char **argv) {
    int code = win_main(argc, argv, WinMain);
    return app_start_code != 0 ? 1 : code;
}
