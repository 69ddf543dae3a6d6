// KEYBOARD services: the code page and the OEM/ANSI conversions.
#include "win/charset.h"
#include "win/kernel.h"

// Converts text between the ANSI and OEM character sets one byte at a time, up to the closing NUL
// in the string forms and for a given count in the Buff forms.
void AnsiToOem(LPCSTR ansi, LPSTR oem) {
    for (;; ansi++, oem++) {
        *oem = (char)cs_ansi_to_oem((uint8_t)*ansi);
        // Tested after the store, so the closing NUL is written too.
        if (!*ansi)
            break;
    }
}

void OemToAnsi(LPCSTR oem, LPSTR ansi) {
    for (;; oem++, ansi++) {
        *ansi = (char)cs_oem_to_ansi((uint8_t)*oem);
        if (!*oem)
            break;
    }
}

void AnsiToOemBuff(LPCSTR ansi, LPSTR oem, UINT count) {
    for (UINT i = 0; i < count; i++)
        oem[i] = (char)cs_ansi_to_oem((uint8_t)ansi[i]);
}

void OemToAnsiBuff(LPCSTR oem, LPSTR ansi, UINT count) {
    for (UINT i = 0; i < count; i++)
        ansi[i] = (char)cs_oem_to_ansi((uint8_t)oem[i]);
}

int GetKBCodePage(void) {
    return 437;
}
