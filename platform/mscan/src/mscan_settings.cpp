// Settings of the scanner library in MSCAN.INI.
#include "mscan_settings.h"

#include "win/kernel.h"

#include <cstdio>

namespace {

// Maps the fields of MscanSettings to keys in one section of MSCAN.INI through the private profile
// calls. Numbers that do not fit 16 bits are read as their default. Writing is split in two, so
// saving the card values leaves the Device line alone and the other way round.
uint16_t settings_word(const char *key, int def) {
    UINT v = GetPrivateProfileInt(MSCAN_INI_SECTION, key, def, MSCAN_INI);
    return v <= 0xFFFF ? (uint16_t)v : (uint16_t)def;
}

bool settings_write_word(const char *key, unsigned value) {
    char text[16];
    snprintf(text, sizeof text, "%u", value);
    return WritePrivateProfileString(MSCAN_INI_SECTION, key, text, MSCAN_INI) != FALSE;
}

} // namespace

void mscan_settings_read(MscanSettings *s) {
    GetPrivateProfileString(MSCAN_INI_SECTION, "Device", MSCAN_DEFAULT_DEVICE, s->device,
                            (int)sizeof s->device, MSCAN_INI);
    // The default passed above covers a missing key; this covers a line "Device=" with nothing
    // after it.
    if (!s->device[0])
        snprintf(s->device, sizeof s->device, "%s", MSCAN_DEFAULT_DEVICE);
    s->io_address = settings_word("Address", 0x300);
    s->interrupt = settings_word("Interrupt", 5);
    s->dma_channel = settings_word("DmaChannel", 1);
    s->dma = GetPrivateProfileInt(MSCAN_INI_SECTION, "Dma", 0, MSCAN_INI) != 0;
}

bool mscan_settings_write_card(const MscanSettings *s) {
    bool ok = settings_write_word("Address", s->io_address);
    // The call stands left of &&, so a value is still written after an earlier one failed.
    ok = settings_write_word("Interrupt", s->interrupt) && ok;
    ok = settings_write_word("DmaChannel", s->dma_channel) && ok;
    ok = settings_write_word("Dma", s->dma ? 1 : 0) && ok;
    return ok;
}

bool mscan_settings_write_device(const MscanSettings *s) {
    return WritePrivateProfileString(MSCAN_INI_SECTION, "Device", s->device, MSCAN_INI) != FALSE;
}
