// Printer information (internal form 34): the output device, the screen
// fonts shown for it and the width table, opened from the width-table mode
// of the Set Font dialog.
#pragma once

#include <cstdint>

extern "C" {

#define PRT_DEVICES 6
#define PRT_EXT_BYTES 4
#define MSG_NO_SCREEN_FONTS 11

#pragma pack(push, 1)
struct PRTDEVICE {
    uint8_t code;        // 0 = empty entry
    uint8_t screen_font; // screen-font choice 0-7
    char name[32];       // the device's name
    char printer[24];    // the Windows printer chosen for it
};
#pragma pack(pop)
static_assert(sizeof(PRTDEVICE) == 58, "an output-device entry is 58 bytes");

// Objects of the form.
enum {
    PRTINFO_TREE = 34,
    PRTINFO_FIRST_DEVICE = 3,
    PRTINFO_WIDTH = 10,
    PRTINFO_SCREEN = 11,
    PRTINFO_PRINTER = 13,
    PRTINFO_LOAD = 14,
    PRTINFO_OK = 15,
    PRTINFO_CANCEL = 16,
};

extern PRTDEVICE prt_devices[PRT_DEVICES];
extern char prt_screen_ext[PRT_DEVICES][PRT_EXT_BYTES]; // "EGA" by default
extern int prt_device_current;                          // index of the current device
// The Windows printers of a device index (null: the printers of WIN.INI's
// [devices] section for every index): the n-th name into out, 1 when there
// is one.
extern int (*prt_windows_printer)(int device, int n, char *out, int size);

// Whether screen fonts with the extension exist: files "*.ext" in the
// LMFONTS folder of the program directory when that folder holds any file,
// else in the program directory.
int wid_fonts_dir_test(const char *ext);
// Runs the form; 1 when the screen fonts or the width table changed (the
// display must then be rebuilt).
int prt_info_dialog(void);
// The output-device table with no devices and "EGA" screen fonts.
void prt_devices_reset(void);

} // extern "C"
