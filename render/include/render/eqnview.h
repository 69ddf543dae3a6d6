// Equations in the page view: the composer's equation item host (formatting
// an item when the line filler finds its font or script settings changed)
// and the frame renderer's equation drawer, which draws an item's draw list
// on the output workstation at the run's mapped position.
#pragma once

#include <cstdint>

#include "eqn/eqn.h"
#include "frame.h"

// The formatter's host: the fonts it measures with, the symbol font's slot
// and the node area. The node area (EQN_NODE_AREA bytes) belongs to this
// module and lives as long as the program.
EQNITEMHOST *rnd_eqn_host(void);

// Sets up the host over fonts with the symbol font in sym_face and installs
// equation formatting in the line filler's item host (its other entries stay
// empty) and the drawer as rnd_hooks.equation. Call again after
// rnd_frame_reset, which forgets the drawer.
void rnd_eqn_install(const TSFONTHOST *fonts, uint8_t sym_face);

// The drawer itself: draws the equation item of the run (run->text: the
// offset of its item in block) with its origin at the page point (x, y) on
// the line's baseline. Rotated lines are not drawn.
void rnd_eqn_draw(int16_t ws, const RUNREC *run, MEMHANDLE block, int16_t x, int16_t y, int16_t rotation);
