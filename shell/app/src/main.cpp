// The program entry of LMWIN. A chapter named by its Linux path on the
// command line is handed on in its DOS form.
#include <string>
#include <vector>

#include "lmwin/app.h"
#include "win/headless.h"

int main(int argc, char **argv) {
    std::vector<std::string> args(argv, argv + argc);
    std::vector<char *> pointers;
    for (int i = 0; i < argc; i++) {
        char dos_form[DOS_MAXPATH];
        if (i > 0 && app_argument_dos_form(argv[i], dos_form, sizeof dos_form))
            args[i] = dos_form;
    }
    for (std::string &a : args)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    return win_main(argc, pointers.data(), WinMain);
}
