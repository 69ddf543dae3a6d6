// Control numbers of the scanner library's configuration dialog.
#define MSCAN_CONFIG_DEVICES 101
