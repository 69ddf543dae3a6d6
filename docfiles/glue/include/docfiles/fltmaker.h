// The maker's text of the filter libraries: the 45 characters that a
// line-art answer block carries at offset 29 and that the program holds as
// its string resource 4160. The program's resources and every filter
// library read this one definition.
#pragma once

#define FLT_MAKER_TEXT "Mirvo Graphics Lumatra filter library (c)1993"
#define FLT_MAKER_CHARS 45
