// Measurement fields: lengths in 1/1200 inch (ruling-line widths in 1/9600
// inch) shown in inches, centimetres, picas and points, or points.
//
// Object-tree dialogs show a length as a four-digit field against a unit
// template; a table of measurement groups names, for each dialog tree, the
// unit button and its value fields. Windows dialogs that keep their own unit
// index show two-decimal texts with the WIN.INI separators.
#pragma once

#include <cstdint>

#include "lmwinlib/lmwinlib.h"

// Unit indexes and bits.
enum { MEAS_INCH = 0, MEAS_CM = 1, MEAS_PICA = 2, MEAS_POINT = 3 };
enum { MEAS_BIT_INCH = 1, MEAS_BIT_CM = 2, MEAS_BIT_PICA = 4, MEAS_BIT_POINT = 8 };

// Entry flags.
enum { MEAS_F9600 = 0x80, MEAS_FUNSIGNED = 0x40, MEAS_FFINE = 0x20 };
// An object number with this bit asks for the 9600-per-inch entry.
enum { MEAS_OBJ9600 = 0x8000 };

enum { MEAS_ENTRIES = 23, MEAS_MAX_FIELDS = 19, MEAS_TEMPLATE_BYTES = 6 };

struct MEASENTRY {
    uint8_t tree;
    uint8_t flags;
    uint8_t button;
    uint8_t precision; // 0 two decimals; 2 two in centimetres, three else; other three
    uint8_t units;     // allowed unit bits
    uint8_t count;
    uint8_t fields[MEAS_MAX_FIELDS];
};
extern const MEASENTRY g_meas_table[MEAS_ENTRIES];
// Current unit bit of each entry (0: none yet, taken as inches), shared by
// every dialog that shows the entry while the program runs.
extern uint8_t g_meas_unit[MEAS_ENTRIES];
// The unit templates the value fields point at.
extern char g_meas_template[MEAS_ENTRIES][MEAS_TEMPLATE_BYTES];
// The fine part (low three bits at 9600 per inch) of fine-mode entries.
extern uint8_t g_meas_fine;

// What the last lookup set.
struct MEASSTATE {
    int32_t resolution; // 1200 or 9600
    int32_t points_div; // 12 or 96
    int is_signed;
    int fine;
};
extern MEASSTATE g_meas;

int meas_unit_lookup(int16_t tree, uint16_t object, uint16_t *unit, const MEASENTRY **entry, int32_t *scale,
                     int32_t *limit);
uint16_t meas_scale_limit(int index, const MEASENTRY *entry, int32_t *scale, int32_t *limit);
// The four-digit field text (5 bytes) of a value in the entry's unit.
void meas_format(int16_t tree, uint16_t object, uint16_t value, char *text);
// Parses a field text into *value; 1 when the value or the shown text
// changed (the field then shows the rebuilt text).
int meas_parse(int16_t tree, uint16_t object, char *text, uint16_t *value);
// Next allowed unit for every entry of the button (advance), relabels the
// button and the templates; select is passed on to the redraw.
void meas_unit_next(int16_t tree, int16_t button, int advance, int select);
void meas_redraw_all(int16_t tree, int16_t button);
void dlg_redraw_list(int16_t count, const int16_t *objects);
int16_t meas_parse4(const char *text);
int meas_cmp4(const char *a, const char *b);
int16_t bit_lowest(uint16_t word);
uint32_t util_muldiv_u_round(uint32_t a, uint32_t b, uint32_t c);
uint32_t util_muldiv_u(uint32_t a, uint32_t b, uint32_t c);
// Points the value fields of a just loaded tree at their unit templates.
void meas_attach_templates(int16_t tree, OBJECT *objects, int16_t count);
// Forgets every entry's unit (start of a run; tests).
void meas_reset(void);

// ---- Windows dialogs with their own unit index ----

// The separators of WIN.INI [intl]: sDecimal and sList, read once.
struct MEASINTL {
    char decimal;
    char list;
};
const MEASINTL *meas_intl(void);
void meas_intl_reset(void);
// Parses a typed value (at most 5 characters used) in unit 0..3; 1 with
// *value set or kept (a number of 0 keeps it), 0 for a bad character.
int meas_own_parse(const char *typed, int unit, int32_t *value, const char *last_shown);
// The text of a value in unit 0..3 (at least 16 bytes).
void meas_own_show(int unit, int32_t value, char *out);
