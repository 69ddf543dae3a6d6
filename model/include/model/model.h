// The document model: text stream and text blocks, paragraph index,
// paragraph tags, frames, pages and the chapter's file list.
#pragma once

#include "model/chpfile.h"
#include "model/frame.h"
#include "model/mdlhost.h"
#include "model/mdlstate.h"
#include "model/page.h"
#include "model/paraindex.h"
#include "model/ptag.h"
#include "model/textblock.h"
#include "model/txtstream.h"

// Installs the model's hooks into the memory manager (paragraph lengths
// after text edits, tag-record write-back of the tag cache).
void model_init(void);
// Forgets the tag lists, pages and frames of the model (their memory goes
// with the memory manager).
void model_shutdown(void);
