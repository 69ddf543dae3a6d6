// The program entry of LMWIN.
#include "lmwin/app.h"
#include "win/headless.h"

int main(int argc, char **argv) {
    return win_main(argc, argv, WinMain);
}
