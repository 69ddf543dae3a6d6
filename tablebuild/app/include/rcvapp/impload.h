// The Load Import File and Interactive Definition dialogs and the helpers
// the definition dialogs share.

#include "win/windows.h"

extern "C" {

// Set when the delimited kind was chosen as "Custom Delimited".
extern int rcv_custom_delimiter;

// Empties a combo box and adds the texts of count consecutive string ids.
void DlgFillCombo(HWND dialog, int control, UINT first, int count);
// 0 when the control holds a decimal number within the bounds (an empty
// text counts as 0); otherwise a message, the focus and a full selection on
// the control, and 1.
int DlgCheckNumber(HWND dialog, int control, long minimum, long maximum);

LRESULT LOADIMPORTDLGPROC(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
int AppLoadImport(HWND owner);

} // extern "C"

extern "C" {
// The Interactive Definition dialog and its sample edit's subclass.
LRESULT DEFINEIMPORTDLGPROC(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
LRESULT HAMSTRINGEDITBOXPROC(HWND edit, UINT msg, WPARAM wp, LPARAM lp);
int AppInteractiveDef(HWND owner);
}

extern "C" {
// The Form Definition dialog.
LRESULT DEFINEDBDLGPROC(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
int AppFormDef(HWND owner);
}
