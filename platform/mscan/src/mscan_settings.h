// Settings of the scanner library, kept in MSCAN.INI (see mscan/mscan.h).
#pragma once

#include <cstdint>

#define MSCAN_INI "MSCAN.INI"
#define MSCAN_INI_SECTION "Scanner"
#define MSCAN_DEFAULT_DEVICE "test"

struct MscanSettings {
    char device[256];    // SANE device name
    uint16_t io_address; // card values: kept and reported, without meaning here
    uint16_t interrupt;
    uint16_t dma_channel;
    bool dma;
};

// Reads the settings, with defaults for what is missing.
void mscan_settings_read(MscanSettings *s);
// Writes the card values; false when the file could not be written.
bool mscan_settings_write_card(const MscanSettings *s);
// Writes the device name; false when the file could not be written.
bool mscan_settings_write_device(const MscanSettings *s);
