// Field list operations of the definition dialogs that keep the field
// palette in step with the recipe: a field added, inserted or deleted shows
// in the palette at its index, and a field chosen in a dialog is selected
// there. The apply routine is the calling dialog's own: it copies the
// dialog's controls into the current field.
#pragma once

#include "win/windows.h"

#include <cstdint>

extern "C" {

typedef void (*RCPAPPLYPROC)(HWND dialog);

// A field at the end, or field 0 filled when it is the only field and has no
// name; it becomes current, is applied, and is selected and announced in the
// palette. 1 when made, 0 when the recipe is full or memory ran out.
int RcpAppendField(HWND dialog, RCPAPPLYPROC apply);
// A field inserted at the current index (as RcpAppendField while the recipe
// has no named field); it becomes current and is applied.
int RcpInsertFieldAbove(HWND dialog, RCPAPPLYPROC apply);
// A field inserted after the current one (appended when the current field is
// the last); it becomes current, is applied, selected and announced.
int RcpInsertFieldBelow(HWND dialog, RCPAPPLYPROC apply);
// The current field deleted; the palette selects the new current field.
void RcpDeleteCurrentField(void);
// Field n made current and selected and announced in the palette, unless it
// is current already.
void RcpSelectFieldInList(int16_t n);
// A trial conversion from a definition dialog: the dialog and the field
// palette are disabled while ImpRun(0) runs and enabled again after it;
// ImpRun's answer.
int RcpTrialConvert(HWND dialog);

} // extern "C"
