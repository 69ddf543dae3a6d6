// The driver's string table.
#pragma once

#include <cstdint>

// The text of a string number, or null when the table has none.
const char *scnx_string(uint16_t id);
