// The state of one pass of column composition over a frame's areas, shared
// by the column composer and its resume points: what the pass has done so
// far and where it stands, so that a pass stopped at a paragraph can go on
// later from a copy of it.
#pragma once

#include <cstdint>

#include "compose/compose.h"

// Balancing goes section by section: the columns above the first
// paragraph that spans them, those between two spans, those after the last.
#define CP_MAX_SECTIONS 8

struct CPPASS {
    const CPAREA *orig; // the frame's areas
    int orig_count;
    // Trial height of each section's columns (whole units from the
    // section's top), 0 when not balanced.
    int32_t trials[CP_MAX_SECTIONS];
    MEMHANDLE block;
    uint16_t resume, resumed_lines;
    int stop;
    int32_t used; // height used in all columns, 1/9600 inch
    int32_t deepest;
    int spans; // a paragraph spanning the columns was set
    // The section being composed and what each one took.
    int sec;
    int32_t sec_top;
    int sections;
    int32_t sec_used[CP_MAX_SECTIONS];   // height used in its columns, 1/9600 inch
    int32_t sec_height[CP_MAX_SECTIONS]; // height of its first area
    uint8_t sec_end[CP_MAX_SECTIONS];    // SEC_FITS: its text ended within its columns
    // Where the paragraph loop stands: the area in use, whether the column
    // holds a paragraph, its first record, a column to pass over after a
    // column break, the deepest bottom of the column and its top.
    int ai;
    int col_has_para;
    uint16_t col_first;
    int skip_column;
    int32_t col_deepest, col_top0;
};

// ---- Resume points (cp_resume.cpp) ----

// A pass begins afresh: the points of the recording so far are dropped.
void cp_resume_pass_begins(void);
// The paragraph loop arrives at the start of p.block (its state in p, g_cp
// and g_ts): the first arrival at each block is kept while recording.
void cp_resume_arrive(const CPPASS &p);
// The frame's records from index from on are taken back: points past it no
// longer describe the lines before them.
void cp_resume_cut(uint16_t from);
// Balancing changed the columns by the text that follows: no point holds.
void cp_resume_spoil(void);

// ---- The paragraph loop (cp_column.cpp) ----

// Goes on composing from the state in p, g_cp and g_ts, then closes the
// chain; gives the block at which composition stopped as ts_compose_column.
MEMHANDLE cp_pass_continue(CPPASS &p, uint16_t *next_pos, uint16_t *next_lines);
