// Names of programs and libraries: a DOS path (drive letter, backslashes) or
// a Linux path, mapped to the Linux file it names.
#pragma once

#include <string>

namespace win {

// The Linux path of an existing file named by name, or "" when there is none.
// Names are matched without regard to case, as DOS matches them. A name
// without a directory is looked for in the current directory and then in
// each directory of dirs.
std::string path_find_file(const char *name, const std::string *dirs, int ndirs);
// The DOS form of a Linux path (on drive Z:, which is "/").
std::string path_linux_to_dos(const std::string &linux_path);
std::string path_dir_of(const std::string &path);

} // namespace win
