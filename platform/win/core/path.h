// Names of programs and libraries: a DOS path (drive letter, backslashes),
// a Linux path, or a bare name, mapped to the Linux file it names.
#pragma once

#include <string>

namespace win {

// The Linux path of an existing file named by name, or "" when there is
// none, with the DOS error code in *error (2 file not found, 3 path not
// found). A name with a drive letter or a backslash is a DOS path, resolved
// by the DOS layer (its drives, its current directories, names matched
// without regard to case); a name that begins with "/" is a Linux path; a
// bare name is looked for in the DOS current directory and then in each
// folder of dirs.
std::string path_find_file(const char *name, const std::string *dirs, int ndirs, int *error);
// The DOS form of a Linux path: on the deepest drive that holds it.
std::string path_linux_to_dos(const std::string &linux_path);
std::string path_dir_of(const std::string &path);

} // namespace win
