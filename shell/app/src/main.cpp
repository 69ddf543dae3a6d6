// The program entry of LMWIN. A chapter named by its Linux path on the
// command line is handed on in its DOS form.
#include <string>
#include <vector>

#include "lmwin/app.h"
#include "win/headless.h"

// A clean run ends with the window library's answer (3); a start that
// failed before the event wait (the configuration, a program file, the
// settings directory, memory) ends with 1, whatever WinMain answered, so
// that a script or a desktop launcher can tell them apart.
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
    int code = win_main(argc, pointers.data(), WinMain);
    return app_start_code != 0 ? 1 : code;
}
