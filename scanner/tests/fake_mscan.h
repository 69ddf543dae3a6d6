// A scanner library for driver tests: answers as told and records what the
// driver asked.
#pragma once

#include "mscan/mscan.h"

#include <cstdint>
#include <vector>

struct FakeMscan {
    // How to answer.
    int16_t reset_answer = 0;
    int16_t params_answer = 0;
    int not_ready_starts = 0; // starts refused before one succeeds; -1 refuses all
    uint16_t bytes = 10;      // bytes per line of a scan
    uint16_t lines = 5;       // lines of a scan
    uint8_t polarity = 0;     // SCANPARAMS offset 40 as the scanner reports it
    uint8_t halftone[4] = {0x12, 0x34, 0x56, 0x78};

    // What the driver did.
    int resets = 0;
    int starts = 0;
    std::vector<uint16_t> requests; // lines asked by each read
    SCANPARAMS started{};           // parameters of the last start
    bool locked_at_call = false;    // a block was locked when handed over
    bool bad_buffer = false;        // a request's buffer was too small
    uint32_t delivered = 0;
    HGLOBAL tables = nullptr;
};

FakeMscan &fake_mscan();
// Forgets everything: answers as by default, nothing recorded.
void fake_mscan_clear();
// The byte at column x of line y of every fake scan.
uint8_t fake_mscan_pixel(uint32_t y, uint32_t x);
