// The Copy All dialog (internal form 36): the source and the six
// destination directories of Copy All.
#pragma once

#include <cstddef>
#include <cstdint>

// Objects of the form.
enum {
    COPYDLG_SOURCE = 2, // field 1: the publication's directory, or the chapter
    COPYDLG_FIRST_DIR = 3,
    COPYDLG_SAME = 18, // field 2 into fields 3-6
    COPYDLG_OK = 19,
    COPYDLG_CANCEL = 20,
};
#define COPYDLG_TREE 36

// Runs the dialog over copy_dirs: field 1 shows the chapter selected in the
// Multi-Chapter Operations dialog (copy_chapter_path), or the publication's
// directory; empty fields get their default directories. OK keeps the
// fields and sets single-chapter mode when a chapter was selected; answers
// 1 on OK.
int16_t pub_copy_all_dialog(void);

// The rename dialog (internal form 41) for two files that would be copied
// to one destination: it shows the file that would be copied over the
// other and lets the user edit its destination (dest, size bytes). 1 when
// OK took the edited name.
enum {
    COPYREN_OLD = 3, // the file that would be copied over another one
    COPYREN_NEW = 5, // its destination, edited
    COPYREN_OK = 6,
    COPYREN_CANCEL = 7,
};
#define COPYREN_TREE 41
int copy_rename_dialog(const char *old_path, char *dest, size_t size);
