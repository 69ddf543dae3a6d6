// The style sheet's tags and the document model's body tag list: a loaded
// sheet puts its tags into the list (the first one is the default tag), and
// the list is taken back into the sheet before it is written.
#pragma once

#include <cstdint>

extern "C" {

// Replaces the body tag list with the loaded sheet's tags; answers the
// number of tags in the list (tags without a node are skipped).
int sty_tags_install(void);
// Copies the body tag list into the loaded sheet (at most 128 tags, the
// default tag first); answers the number taken.
int sty_tags_collect(void);
// Called with each tag node the sheet put into the list (null: none); the
// editing side marks generated tags through it.
extern void (*sty_tag_installed_hook)(uint16_t tag);

} // extern "C"
