// Generated text of a chapter: the template expander behind header and
// footer templates, caption labels, the literal text of numbering strings
// and cross-reference items (square-bracket variables, angle-bracket codes,
// caret fields), the number styles shared by page, chapter, caption,
// footnote and paragraph numbers, and auto-numbering of paragraphs.
//
// Every expansion writes into an output of a given room (its terminating
// zero included) and never past it: a unit that does not fit (a character,
// an attribute record, an embedded item) is left out whole, and nothing
// after it is written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/model.h"

// ---- What the generated text takes from outside ----

struct HDRHOST {
    void *ctx;
    // Whether entity evaluation is on (default: off; "<$O..>" and "<$D..>"
    // codes stay plain text).
    int (*entity_on)(void *ctx);
    // A string resource (the month names 4136..4147); 1 when found (default:
    // the English month names).
    int (*string)(void *ctx, unsigned id, char *out, unsigned size);
    // The local date and time (default: the platform clock).
    void (*now)(void *ctx, int *year, int *month, int *day, int *hour, int *minute);
};
void hdr_set_host(const HDRHOST *host); // null: every default

// ---- Output with a room ----

// Where an expansion writes: p moves on, end is one past the last byte a
// unit may use (one byte before the room's end is kept for the zero).
struct HDROUT {
    uint8_t *p;
    uint8_t *end;
    int full; // a unit did not fit: nothing more is written
};
HDROUT hdr_out(uint8_t *buffer, uint16_t room);
// Appends a unit of n bytes whole, or sets full; 1 when written.
int hdr_put(HDROUT *o, const void *bytes, uint16_t n);
int hdr_put_char(HDROUT *o, uint8_t c);
int hdr_put_text(HDROUT *o, const char *text); // each character a unit (as below)
// A character of plain text: the stream-structure codes 24..27 are left out.
int hdr_put_text_char(HDROUT *o, uint8_t c);
void hdr_out_end(HDROUT *o); // writes the terminating zero

// ---- Variable letters (part 2 of message 1171) ----

enum {
    HV_NUMBER_MARK = 0,
    HV_CHAPTER = 1,
    HV_PAGE = 2,
    HV_FIGURE = 3,
    HV_TABLE = 4,
    HV_XREF_A = 5,
    HV_XREF_B = 6,
    HV_XREF_C = 7,
    HV_XREF_D = 8,
    HV_TIME = 9,
    HV_DATE = 10,
    HV_LETTERS = 11
};
// The letters, upper case, read from the message file on first use (the
// built-in "#CPFTRSXYHD" when it has none); hdr_letters_reload reads anew.
const char *hdr_letters(void);
void hdr_letters_reload(void);

// ---- Template expansion ----

// A caption record value that selects the caption number and style the
// cross-reference pass sets (hdr_xref_number, hdr_xref_flags).
#define HDR_CAPTION_XREF 0xFFFF
extern uint16_t hdr_xref_number;
extern uint16_t hdr_xref_flags;
// Date and time variables expand only while this is set (header and footer
// expansion).
extern int hdr_dates_allowed;

// Expands the template (zero-terminated, the program's character set) into
// out, zero-terminated; page and caption are the variable context (0:
// none). "[" starts a variable only with brackets set. Gives the position
// of the terminating zero.
uint8_t *hdr_expand_template(NEARPTR page, NEARPTR caption, const char *tmpl, uint8_t *out, uint16_t room,
                             int brackets);
// The same onto an output already under way (the zero is not written).
void hdr_expand_into(NEARPTR page, NEARPTR caption, const char *tmpl, HDROUT *out, int brackets);
// Expands the field whose opening character ("[", "<", "^") is at field;
// gives the template position after it. The attribute state of the
// expansion is state (9 bytes, an ATTRREC that codes change).
const char *hdr_expand_field(NEARPTR page, NEARPTR caption, const char *field, HDROUT *out, uint8_t *state);

// Optional "+" or "-", then digits; a "." after them makes the value 255
// (and is taken). 0 when there were no digits (nor "."), else 1; *cursor
// moves past what was taken.
int hdr_parse_number(const char **cursor, int32_t *value);
// An attribute code (the text between "<" and ">", n bytes): changes state
// and writes the output letters; the record is appended after them. 0 when
// one letter is not a code letter (nothing written).
int hdr_attr_code(const char *code, uint16_t n, uint8_t *state, HDROUT *out);
// An entity code ("$O..." or "$D...", n bytes): an embedded item of type 11
// (its data padded with zeros to 150 bytes) or 12; the text is cut at 150
// characters. 0 when it is no entity code or entity evaluation is off.
int hdr_entity_item(const char *code, uint16_t n, HDROUT *out);
#define HDR_ENTITY_DATA 150

// Text of a tagged paragraph, mode 0: the last paragraph with the tag on the
// page, else on an earlier page; mode 1: the first on the page, else the
// last on an earlier page; mode 2: the paragraph in which the page's text
// begins when it carries tag2, else one carrying tag from there back to
// that block's start, else the last with tag on earlier pages. Tags are tag
// nodes. The paragraph's bytes without its 25 are copied; 1 when one was
// found.
int hdr_tagged_text(int mode, NEARPTR tag, NEARPTR tag2, NEARPTR page, HDROUT *out);

// "h:mm am" from the clock; "Month d, yyyy".
void hdr_time_text(HDROUT *out);
void hdr_date_text(HDROUT *out);

// ---- Cross-reference items during composition ----

// The shown text of the cross-reference item whose type byte is at
// item_offset in block: a bare number field is reduced to its four
// characters and expanded; a resolved field keeps what follows it; any
// other text is expanded as a template and replaces the item's text. The
// item changes through the memory manager's insert and delete, so that its
// length, the block, the paragraph index and the flows stay right.
void xref_shown_text(MEMHANDLE block, uint16_t item_offset);
// Replaces the shown text of an item (item_offset: its type byte) between
// its data and its closing 27 by n bytes; the flow positions behind it
// move along. 1 when done.
int hdr_item_set_shown(MEMHANDLE block, uint16_t item_offset, const uint8_t *shown, uint16_t n);
// The item host's text-variable entry.
void ts_text_variable(void *ctx, MEMHANDLE block, uint16_t item_offset);
// Puts ts_text_variable into the composition's item host (keeping its other
// entries) and the header and footer routines into the page driver's hooks.
void hdr_install(void);
// The header and footer routines into the page driver's hooks.
void hdr_install_driver(void);

// ---- Number formats ----

enum {
    NUM_ARABIC = 0,
    NUM_UPPER_ALPHA = 1,
    NUM_LOWER_ALPHA = 2,
    NUM_UPPER_ROMAN = 3,
    NUM_LOWER_ROMAN = 4,
    NUM_WORDS_TITLE = 5,
    NUM_WORDS_UPPER = 6,
    NUM_WORDS_LOWER = 7,
    NUM_SYMBOLS = 8
};
#define NUM_MAX 9999
#define NUM_OVERSCORE 0x2001

// Formats n (negative counts as 0, above 9999 as 9999) in the style; an
// unknown style formats as arabic. The overscored letters of roman
// numerals come between attribute records.
void num_format(int style, int32_t n, HDROUT *out);
void num_arabic(int32_t n, HDROUT *out);
void num_alpha(int32_t n, int upper, HDROUT *out);
void num_roman(int32_t n, int upper, HDROUT *out);
void num_words(int32_t n, int style, HDROUT *out);
void num_code_text(int32_t n, HDROUT *out); // the chapter's symbol strings

// ---- Auto-numbering ----

#define NUM_LEVELS CHP_NUMSTRINGS
#define NUM_ITEMS 16
#define NUM_COUNTERS 20
#define NUM_NONE 255
#define NUM_PARA_MAX 936

// Item kinds: low nibble what, bits 4-6 the style (0..4, 5 none), bit 7 met.
enum { NI_COUNTER = 1, NI_LITERAL = 2, NI_CHAPTER = 4, NI_MET = 0x80 };
#define NI_STYLE_NONE 5

// One parsed level: the items' texts (a counter item's tag name, a literal's
// text), their counters and kinds, the item that completes the level (-1
// until every counter item's tag was met) and the first level shown.
struct NUMLEVEL {
    char text[NUM_ITEMS][CHP_NUMSTRING_BYTES];
    uint8_t counter[NUM_ITEMS];
    uint8_t kind[NUM_ITEMS];
    uint8_t count;
    int8_t complete;
    uint8_t first_out;
};
struct NUMSTATE {
    NUMLEVEL level[NUM_LEVELS];
    uint16_t counter[NUM_COUNTERS];
    uint16_t start[NUM_COUNTERS];
    uint8_t used; // counters taken
};
extern NUMSTATE g_num;

// The default numbering string of level 1.
#define NUM_DEFAULT_LEVEL1 "[*Body Text,1]"

void num_parse_level(int level, const char *string);
void num_mark_seen(int level, int item);
// Counts the block's tag in every level and puts numbering paragraphs in
// front of it (the levels it completes, in level order); gives block.
MEMHANDLE num_visit_para(MEMHANDLE block);
// Builds the numbering paragraph of the level (0-based) in front of block;
// 1 when one was inserted.
int num_make_para(MEMHANDLE block, int level);
void num_unlink_block(MEMHANDLE block);
void num_insert_before(MEMHANDLE block, MEMHANDLE fresh);
void num_delete_generated(void);
void num_generate_all(void);
// With ask: deletes every numbering paragraph, forgets the current page and
// marks the chapter changed; with auto-numbering on numbers anew.
void num_renumber_chapter(int ask);
// The generated tag of level (0-based): part level of message 1143.
NEARPTR num_level_tag(int level);

// ---- Headers and footers ----

// One header or footer definition: the block of its generated text (its
// type word the generated header or footer tag). The templates are the
// chapter's (chapter_set.hfdef): part p (0 left, 1 centre, 2 right) at
// p x 128, line 1 at +0 and line 2 at +64, each at most 63 characters.
struct HFDEF {
    MEMHANDLE block;
};
extern HFDEF hf_defs[CHP_HFDEFS];
extern int hdr_building;  // a header or footer frame is being built
extern int hdr_composing; // generated text is being composed

const uint8_t *hdr_template(int def);
// The generated tag named by part part1 (use_first) or part2 of message
// 1125, made from the body list's default tag and marked generated.
NEARPTR hdr_generated_tag(int use_first, int part1, int part2);
// The definition's text block; gives it the header (definitions 0 and 2)
// or footer tag when it has none yet (*created = 1 then).
MEMHANDLE hdr_text_block(int def, int *is_header, int *created);
// Expands line (0, 1) of the definition: left, tab, centre, tab, right,
// line break; a line that yields only those three codes is taken back (0).
int hdr_expand_line(NEARPTR page, HDROUT *out, int def, int line);
// Builds the definition's generated text in its block (flags 0x63); an
// empty result releases the block's data (0).
int hdr_build_text(NEARPTR page, int def);
// The definition a header or footer frame shows (its attribute word at
// 158), -1 when none.
int hdr_frame_def(NEARPTR frame);
// Makes the frame's generated text current and composes it.
void hdr_compose_generated(NEARPTR page, NEARPTR frame);
// Builds or refreshes the header or footer frame of the page: placed over
// the page frame, sized to its text (at least the page frame's top or
// bottom margin), a footer at the page frame's bottom.
void hdr_build_frame(NEARPTR page, int def);
// Empties the four definitions and their templates and clears the enable
// bits and the texts of the header, footer and footnote frames.
void hdr_clear_all(void);
int hdr_true(void);
// A chapter was opened: the definitions in use follow its enable bits
// (chapter_set.hf_present), their old blocks are forgotten, and its
// captions are numbered.
void hdr_chapter_opened(void);

// ---- Captions ----

// The 84-byte label definition: restart base (0), flags (2: low 7 bits the
// number style, 0x80 numbering restarts here), the number (4), the label
// template (6, 62 bytes), the label's tag name (68, 16 bytes).
#define CAPTION_LABEL_BYTES 84
#define CAPTION_TEMPLATE_OFFSET 6
#define CAPTION_TEMPLATE_BYTES 62
#define CAPTION_TAG_OFFSET 68
#define CAPTION_RESTART 0x80
// Caption record flags beside the placement.
#define CAPF_TABLE 0x20
#define CAPF_FIGURE 0x40
// The running counters: the chapter keeps a start value and a flags word
// for each among its chapter-wide counters, tables in
// chapter_set.counters[1] and figures in [2] (the page counter is [0]);
// flag 0x80 makes the chapter restart its own numbering.
enum { CAPTION_TABLES = CHP_COUNTER_TABLE, CAPTION_FIGURES = CHP_COUNTER_FIGURE, CAPTION_COUNTERS = 3 };
#define CAPTION_CHAPTER_RESTART 0x80
// Set while the chapter is numbered as part of a publication whose
// numbering runs on; caption_running then carries the counters from the
// chapter before, and holds them for the next one after caption_number.
extern int caption_run_on;
extern uint16_t caption_running[CAPTION_COUNTERS];

// A caption record for the owner (its attribute word 158); with a page also
// a caption frame below it, linked after it. The label's flags word comes
// from the nearest captioned frame before the owner (or the first after).
NEARPTR caption_create(NEARPTR page, NEARPTR owner);
// Gives the label block its tag when it has none: the one named in the
// label definition, else the generated table, figure or caption tag.
NEARPTR caption_label_tag(NEARPTR rec);
void caption_copy_record(NEARPTR dst, NEARPTR src);
// Numbers every figure and table caption of the chapter (pages in order,
// frames in list order, with restarts); unnumbered captions get 0.
void caption_number(void);
// Builds the caption's label text from its template (flags 0x23); an empty
// label releases the block's data (0).
int caption_build_label(NEARPTR rec);
// Puts the label block in front of the caption frame's chain and builds it;
// the frame's text starts after an empty label.
void caption_compose_label(NEARPTR frame);

// ---- Frame anchors ----

// Position codes of an anchor item's name: "[v]" below the anchor line,
// "[^]" above it, "[-]" in the line; none: the anchor's page only.
enum { ANCHOR_PAGE = 0, ANCHOR_BELOW = 1, ANCHOR_ABOVE = 2, ANCHOR_INLINE = 3 };
#define ANCHOR_NAME_MAX 16
#define ANCHOR_NEAR 120

// 1 when a and b are less than 120 units (0.1 inch) apart.
int anchor_near(int32_t a, int32_t b);
// Copies the name of an anchor item's text (n bytes) without its position
// code and without characters below 32, at most 16 characters; gives the
// name's length and the code (ANCHOR_*).
int anchor_parse_name(const uint8_t *source, uint16_t n, char *dest, int *code);
// 1 with the frame of the page that carries the name.
int frame_find_in_page_by_anchor(NEARPTR page, const char *name, NEARPTR *frame);
// The frame carrying the name, on the current page first, then on the
// others: 0 when none; bit 1 found, bit 2 the frame cuts text. With a
// rectangle: the union of the frame and its caption, and both are marked as
// placed by an in-line anchor.
int frame_find_by_anchor(const char *name, MDLRECT *rect, NEARPTR *frame, NEARPTR *page);
// For an anchor item's text (n bytes) whose name is followed by the in-line
// code: the frame and its size with its caption; 0 when it is not in-line
// or no frame carries the name.
int anchor_inline_item(const uint8_t *item, uint16_t n, int16_t *width, int16_t *height, NEARPTR *frame,
                       NEARPTR *page);
// Puts the in-line anchor entries into the composition's item host and the
// page driver's hooks.
void anchor_install(void);

// The caption text of all caption frames, gathered into one chain for the
// caption file and scattered back: a caption frame keeps the count of its
// text blocks in its attribute word at 8; its generated label stays.
struct CAPCHAIN {
    MEMHANDLE first, last;
};
// Gathers (moves the frame's caption text to the chain's end and stores its
// count) or scatters (takes the counted blocks from the chain's front; a
// chain that runs short leaves the frame without them).
void caption_text_io(NEARPTR frame, int gather, CAPCHAIN *chain);
// The same over every frame: the repeating frames, then page by page the
// page frame (once) and the page's frames. Scattering frees the blocks left
// over.
void caption_gather(int gather, CAPCHAIN *chain);

// The caption file beside the chapter (its path with the extension .CAP;
// an unnamed chapter's is the documents folder's UNTITLED.CAP); 0 when it
// does not fit.
int caption_file_name(const char *chapter, char *out, size_t size);
// Saves (save 1) the caption text of the chapter at the path into its
// caption file, as a text of kind 0, format 0 through the chapter's text
// export, or loads it (save 0) and splits it into the frames, then numbers
// the captions. Neither is done for a chapter without caption frames or
// box-text objects. 1 when done.
int caption_file_io(int save, const char *chapter);
// Set when the chapter's caption file exists but could not be read: the
// next save first keeps it under its backup name.
extern int caption_file_unread;
