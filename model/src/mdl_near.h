// Near records of the model that no shell pool serves: tag nodes (each
// with its far TAGREC) and column-area records.
#pragma once

#include "shell/lmfar.h"

NEARPTR mdl_take_tagnode(void);
void mdl_give_tagnode(NEARPTR node);
NEARPTR mdl_take_rect(void);
void mdl_give_rect(NEARPTR rec);
