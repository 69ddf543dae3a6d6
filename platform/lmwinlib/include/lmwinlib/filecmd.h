// The window library's services around the File menu's dialogs: the texts
// of the file-name dialog, the titles it shows, the filter type last chosen,
// file names put in their normal form, and the print file. One function per
// ordinal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win/types.h"

extern "C" {

// Ordinal 28: the title pair of the file dialogs of a mode (0 open, 1
// save): a title of up to 80 characters and a second text of up to 20.
void lmw_file_dialog_titles(const char *title, const char *second, int16_t mode);
// The title last handed over ("" before any).
const char *lmw_file_dialog_title(void);
// Ordinal 29: the read-only choice of the next file dialog that opens a
// file. 0 or 1 offers the choice, unticked or ticked; -1 answers the state
// the user left it in (0 when it was not offered) and withdraws the offer.
int16_t lmw_read_only_choice(int16_t value);
// The file dialog's side: 1 when the choice is offered, with its state in
// *ticked; then the state the user chose.
int16_t lmw_read_only_offered(int16_t *ticked);
void lmw_read_only_chosen(int16_t ticked);
// Ordinal 119: the two texts of a file dialog (directory with mask, name)
// before it shows: waiting paints of the main window are done first so
// the dialog opens over a drawn window, and a name part of the directory
// text that is not a mask is moved to the name. Answers 1 (go on).
int16_t lmw_dialog_texts(HWND main, char *text1, size_t size1, char *text2, size_t size2);
// Ordinal 105: a file name in its normal form, in place: blanks around it
// dropped, letters in capitals.
void lmw_normal_name(char *name);
// Ordinal 140: the type name of the filter chosen last in Load
// Text/Picture (at most 31 characters are kept).
void lmw_set_filter_type(const char *name);
const char *lmw_filter_type(void);
// Ordinal 146: printing to a file: flag non-zero with the file's name, 0
// to stop. The printer's next job writes to that file.
void lmw_print_file(int16_t flag, const char *name);
// The print file in force (null when printing goes to the printer).
const char *lmw_print_file_name(void);

} // extern "C"
