// The program entry of the table builder rcv.
#include "rcvapp/rcvapp.h"

#include "win/headless.h"

int main(int argc, char **argv) {
    return win_main(argc, argv, RcvWinMain);
}
