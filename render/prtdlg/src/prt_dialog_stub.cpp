// The print dialogs are not in place yet: the Print dialog answers OK with
// the saved settings (all pages, one copy), and no pdfmark record is made.
#include <cstring>

#include "render/prtset.h"

extern "C" {

// Keeps the print state in plain globals and gives fixed answers around them: the device mode and
// spooler checks pass, and the PostScript calls do nothing. The one value that travels between
// calls is options, which prt_reset_settings stores and prt_print_dialog merges into the caller's
// own bits.
PRINTSET prt_settings_saved = {0, 0, "", 1, 0, 1, 262, 999};
PRINTSET prt_settings = prt_settings_saved;
char prt_device_name[80], prt_driver_name[80], prt_port_name[80];
int16_t prt_is_postscript = 1;
int16_t prt_plates[PRT_MAX_PLATES];
int16_t prt_plate_count;
int16_t ps_acrobat, ps_notes;
int16_t ps_page_counter;

const char *prt_process_plate_name(int16_t plate) {
    static const char *const kNames[4] = {"Process Cyan", "Process Magenta", "Process Yellow",
                                          "Process Black"};
    // Plates -1 to -4 become indexes 0 to 3, so -3 gives kNames[2], "Process Yellow"; other
    // numbers give null.
    return plate <= -1 && plate >= -4 ? kNames[-plate - 1] : nullptr;
}

int16_t prt_print_dialog(HWND, int16_t *range, int16_t *from, int16_t *to, int16_t *options,
                         int16_t *copies) {
    *range = 1;
    *from = 1;
    *to = 999;
    *options = static_cast<int16_t>(*options | prt_settings_saved.options);
    *copies = 1;
    return 1;
}
// Rewrites the saved set alone; prt_settings keeps the values it had.
void prt_reset_settings(int16_t options) {
    prt_settings_saved = {0, 0, "", 1, options, 1, 262, 999};
}
void prt_select_device(void) {}
void prt_printer_setup(void) {}
int16_t prt_device_mode_valid(int16_t) {
    return 1;
}
int16_t prt_check_spooler(void) {
    return 1;
}

void ps_prolog(void) {}
void ps_annotation(int16_t, const uint8_t *, int16_t, int16_t, int16_t, int16_t) {}
void ps_link(const char *, const uint8_t *, uint16_t) {}
void ps_bookmark(const char *, uint16_t) {}
void ps_flush_bookmarks(void) {}
int16_t ps_bookmarks_configured(void) {
    return 0;
}

} // extern "C"
