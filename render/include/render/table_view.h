// Table rules in the page view: a composed table row's box edges and grid
// lines, drawn by the frame renderer's table hook.
#pragma once

#include <cstdint>

#include "shell/lmfar.h"
#include "shell/lmmem.h"

// Draws the rules of the composed row node row of the row block block.
void rnd_table_grid(int16_t ws, MEMHANDLE block, FARPTR row);
// Puts rnd_table_grid behind the renderer's table hook.
void rnd_table_view_install(void);
