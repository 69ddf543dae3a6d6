// The driver's state, shared by the device interface and its dialogs.
#pragma once

#include "scnx/scnx.h"

#include <cstdint>

// Radio buttons of the line-art choice in the preferences.
const uint16_t SCNX_CHOICE_HALFTONE = 112;
const uint16_t SCNX_CHOICE_LINEART = 113;

// An area of the page in 1/1000 inch.
struct ScnxArea {
    int32_t left, top, width, height;
};

struct ScnxDriver {
    SCNXDEVICE dev{};
    HGLOBAL desc = nullptr;    // SCANDESC
    HGLOBAL params = nullptr;  // SCANPARAMS
    HGLOBAL request = nullptr; // SCANLINEREQ
    ScnxArea area{};           // current area
    ScnxArea reference{};      // area of the last scan begun with the keep flag
    uint16_t current_resolution = 75;
    uint16_t last_scan_resolution = 75;
    double units_per_inch = 1000.0;
    bool present = false; // the scanner answered at initialisation
    bool invert = false;  // bitonal lines are handed out inverted
    // What the preferences show and store: the line-art choice (a radio
    // button), the halftone pattern (an index into strings 3000 onward and
    // the description's halftone table) and the mirror state, which follows
    // only the preferences' OK.
    uint16_t lineart_choice = SCNX_CHOICE_LINEART;
    uint16_t halftone_pattern = 0;
    bool mirror = false;

    // The running scan.
    bool scanning = false;
    bool two_lines = false;    // each request brings two lines
    bool finished = false;     // the last line was handed out
    bool last_pending = false; // the second line of the pair is the last one
    uint32_t line_counter = 0;
    uint32_t scan_lines = 0;
    uint16_t scan_width = 0, scan_height = 0;
    uint16_t line_bytes = 0; // bytes of one line in the buffer
    uint16_t buffer_selector = 0;
    uint8_t *buffer = nullptr;
    uint32_t buffer_size = 0;
};

ScnxDriver &scnx();
