// Output fonts: the 256-slot font table, selecting a face, size and style of
// the loaded width table for a run of text, the cache of scaled widths and
// kerning of scalable sizes, the built-in screen faces and the printer's
// font list.
#pragma once

#include <cstdint>

extern "C" {

// Slot i holds a font id (0 = free); slot 255 is never assigned.
extern uint16_t rnd_font_table[256];
uint16_t rnd_font_slot(uint16_t id);
uint16_t rnd_slot_font_id(uint16_t slot);

// Style word bits.
enum {
    RND_WEIGHT = 0x0003,
    RND_BOLD = 0x0002,
    RND_ITALIC = 0x0004,
    RND_UNDERLINE = 0x0008,
    RND_SUPER = 0x0010,
    RND_SUB = 0x0020,
    RND_SMALLCAPS = 0x0080,
    RND_CLASS = 0x0F00, // weight class 1..9
    RND_HALF = 0x8000   // half a point more
};

// The paragraph tag's font (the values that -1 keeps) and the chapter's
// typographic settings.
struct RNDPARA {
    uint16_t slot;
    uint8_t size;
    uint16_t style;
    uint8_t colour;
    uint16_t line_spacing; // thousandths
};
struct RNDTYPO {
    uint8_t sup_size, sub_size, smallcaps_size;
    int16_t sup_shift, sub_shift; // quarter points
};
extern RNDPARA rnd_para;
extern RNDTYPO rnd_typo;

// The current selection.
struct RNDFONT {
    uint16_t face_id, slot;
    uint8_t size;
    uint16_t style;
    uint8_t colour;
    uint16_t face, size_entry, style_entry; // entries of the width table
    const uint16_t *widths;                 // 192 widths for characters 32..223, or null
    const uint8_t *kerning;                 // kerning block, or null
    uint16_t kern_length;
    uint16_t metrics[2]; // ascent and descent at the size
    int16_t shift;       // baseline shift
    uint16_t line_height;
};
extern RNDFONT rnd_cur;

// Selects a font; -1 in slot, size, style or colour keeps the tag's value
// (for the size the tag's half-point bit stays). size_override > 0 replaces
// the size. Answers the line height.
int rnd_set_font(int slot, int size, int style, int colour, int size_override, int shift);
int rnd_select_default_font(void);
void rnd_font_reset(void); // forgets the selection (a new width table)

// The width cache of scalable sizes: 8 entries, emptied with the width
// table's blocks.
void rnd_width_cache_clear(void);

int rnd_run_shift(int8_t shift, uint8_t points); // shift x points / 6
int rnd_quarter(int8_t value);
uint16_t rnd_udiv(uint16_t a, uint16_t b);
uint16_t rnd_muldiv_rem(uint16_t a, uint16_t b, uint16_t c, uint16_t *rem);

// The built-in screen face for a slot whose font the device lacks (sent
// with vst_font); 0 when none is needed.
extern void (*rnd_vst_font)(void *workstation, int face);
int rnd_screen_font(void *workstation, uint16_t slot);

// The printer font list, sent with VDI escape 26: mode 1 starts it, mode 2
// ends it, mode 0 is one font.
struct PRTFONTREG {
    int mode;
    uint8_t flag7;  // bit 7 of the style flags
    uint16_t value; // printer value
    uint8_t size;   // point size (255 scalable)
    uint8_t nibble; // low nibble of the style flags
    uint8_t digit;  // from a "[d" suffix of the name, else 0
    char name[129]; // cut before "["
};
// Until the printer workstation exists the escapes are recorded here.
extern void (*prt_escape26)(void *workstation, const PRTFONTREG *font);
int prt_font_log_count(void);
const PRTFONTREG *prt_font_log_at(int i);
void prt_font_log_clear(void);
void prt_register_fonts(void *workstation);

} // extern "C"
