// Generated tagged-text files of a chapter or publication: the table of
// contents and the index, written as ".GEN" files that load like any text
// file. What the generators share lives here: the settings records, the
// host that gives them the chapters' pages and paragraphs, the output file
// under its temporary name, the character escapes and font codes, the
// text-stream scanners, the symbol keys and the collation weights.
//
// Every generated file follows the same conventions: a paragraph is "@" +
// tag + " = " + text and an empty line; "<R>" and a line end break a line;
// a character from 128 up is "<" + three decimal digits + ">"; attribute
// changes are font codes in angle brackets; "<$!~n>" carries a hidden
// absolute page number.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// ---- Settings records (stored in the publication) ----

#define GEN_LEVELS 10
#define GEN_TEMPLATE_BYTES 48

struct TOCLEVEL {
    char tmpl[GEN_TEMPLATE_BYTES]; // the level's template, zero-terminated
    uint8_t run_tag[2];            // left alone: the run-time tag lives in the generator
};
struct TOCSET {
    char output[64]; // output path (DOS form), zero-terminated
    char title[64];  // empty: no title paragraph
    uint8_t run_tag[2];
    TOCLEVEL level[GEN_LEVELS];
};
static_assert(sizeof(TOCLEVEL) == 50, "TOCLEVEL is 50 bytes");
static_assert(sizeof(TOCSET) == 630, "TOCSET is 630 bytes");
static_assert(offsetof(TOCSET, level) == 130, "TOCSET layout");

#pragma pack(push, 1)
struct IDXSET {
    char output[64];
    char title[64];        // empty: no title paragraph
    uint16_t flags;        // IDX_LETTER_HEADINGS
    char see[48];          // before the target of a see entry
    char see_also[48];     // before the target of a see-also entry
    char page_tmpl[48];    // the page-reference template
    char before_first[48]; // between an entry and its first page reference
    char between[48];      // between two page references
    char after_last[48];   // after the last page reference
};
#pragma pack(pop)
static_assert(sizeof(IDXSET) == 418, "IDXSET is 418 bytes");
static_assert(offsetof(IDXSET, flags) == 128 && offsetof(IDXSET, see) == 130, "IDXSET layout");
static_assert(offsetof(IDXSET, page_tmpl) == 226 && offsetof(IDXSET, after_last) == 370, "IDXSET layout");
enum { IDX_LETTER_HEADINGS = 0x0001 };

// ---- What the generators read of the program ----

// One paragraph shown by a text frame of the current page. text runs up to
// and including its closing 25 (or the block's end).
struct GENPARA {
    const uint8_t *text;
    uint16_t length;
    const char *tag;      // its tag's name (the program's set)
    uint16_t block_flags; // flags of its text block (TB_*)
    // The first paragraph of the text block before this paragraph's block
    // (hidden blocks skipped); null when none.
    const uint8_t *prev_text;
    uint16_t prev_length;
    uint16_t prev_flags;
    // Where the host keeps it (for replace_item): its own handle and the
    // paragraph's offset there.
    const void *where;
    uint16_t offset;
};
typedef void (*GENPARAFN)(void *ctx, const GENPARA *para);

// A frame of the current page with an anchor name: a reference target.
struct GENTARGET {
    const char *name;      // the anchor name
    const char *label;     // its caption's label text, null without caption
    uint16_t caption;      // the caption number, 0 without caption
    uint8_t caption_style; // the caption number's style
};
typedef void (*GENTARGETFN)(void *ctx, const GENTARGET *target);

// A per-chapter routine of the references answers this to have the walk
// run over the publication a second time.
#define GEN_XREF_AGAIN 2

// Every entry may be null: the generators then do without it (no pages, no
// paragraphs, the built-in texts, every question answered "yes").
struct GENHOST {
    // A text of the message file; null or "" when it has none.
    const char *(*message)(int16_t number);
    // A string resource; null when missing.
    const char *(*string)(int16_t number);
    // The open chapter: its page count, a page formatted and made current
    // (1 when done), the page's number within the chapter's numbering and
    // its page-number style, the chapter's flags (low nibble: the
    // chapter-number style), its file name.
    int16_t (*page_count)(void);
    int16_t (*format_page)(int16_t index);
    int16_t (*page_number)(int16_t index);
    int16_t (*page_style)(int16_t index);
    uint8_t (*chapter_flags)(void);
    // Every paragraph the text frames (kinds 0, 5, 7) of the current page
    // show, page order, hidden blocks skipped.
    void (*paragraphs)(int16_t index, GENPARAFN fn, void *ctx);
    // The style sheet's default tag's name.
    const char *(*default_tag)(void);
    // A message with its %s filled; buttons 1 OK, 2 yes/no; answers the
    // button chosen (1 first).
    int16_t (*ask)(int16_t number, const char *s, int16_t buttons);
    // The progress panel: a line of text.
    void (*progress)(const char *text);
    // The tag selected in the side bar's list (null or "" when none).
    const char *(*selected_tag)(void);
    // Renumbering: the chapter's number, a new one given (changed: the
    // chapter is marked changed), the named frames of the current page,
    // and a reference item of a paragraph replaced (offset and length
    // within the paragraph's text, the new item's bytes); 1 when done.
    int16_t (*chapter_number)(void);
    void (*set_chapter_number)(int16_t number, int16_t changed);
    void (*frame_targets)(int16_t index, GENTARGETFN fn, void *ctx);
    int16_t (*replace_item)(const GENPARA *para, uint16_t offset, uint16_t length, const uint8_t *bytes,
                            uint16_t count);
};
extern GENHOST gen_host;

// Texts of the message file with the built-in fallbacks.
const char *gen_message(int16_t number);
// Field n ('|'-separated, counted from 0) of message number into out.
void gen_message_field(int16_t number, int field, char *out, size_t size);

// ---- Bounded text buffers ----

// A buffer that never takes more than it holds: an append that does not fit
// whole is refused and sets full.
struct GENBUF {
    char *data;
    size_t size; // bytes available (no terminator kept)
    size_t used;
    int full;
};
GENBUF gen_buf(char *data, size_t size);
int gen_buf_put(GENBUF *b, const void *bytes, size_t n); // 1 when it fitted
int gen_buf_text(GENBUF *b, const char *text);
int gen_buf_number(GENBUF *b, long n);

// ---- Escapes and codes ----

// Appends source to destination (room bytes, its terminator included),
// writing each character above 126 as "<" + three digits + ">"; 0 when it
// did not fit (destination then holds what fitted, whole characters only).
int gen_escape_append(char *destination, size_t room, const char *source);
// Copies count characters, writing each from 128 up as "<ddd>";
// destination needs 5 x count bytes. Gives the length written.
size_t gen_escape_copy(const uint8_t *source, char *destination, size_t count);

// The attribute state of font codes; starts with nothing set.
struct GENFONT {
    int16_t face, size, style, colour; // -1 nothing written yet
};
void gen_font_reset(GENFONT *state);
// The font code of a 9-byte attribute record: only what changed since the
// last code; face_of maps a font slot to its face id (null: the slot).
// Writes "<...>" into out (at least 40 bytes); gives its length (0: none).
typedef int16_t (*GENFACEFN)(uint8_t slot);
size_t gen_font_code(GENFONT *state, const uint8_t *record, GENFACEFN face_of, char *out);

// ---- Text-stream scanners ----

// The first embedded item between start and end of a block's text
// (attribute records skipped): offsets of its data and of its end (its
// closing 27), its kind; 0 when none.
int gen_find_item(uint16_t start, const uint8_t *block, uint16_t end, uint16_t *item_start,
                  uint16_t *item_end, uint8_t *kind);
// The first anchor item (kind 4) before end or the paragraph's end: its
// text (zero-terminated, at most size bytes) and the offset behind it.
int gen_find_anchor_item(uint16_t start, const uint8_t *block, uint16_t end, char *destination, size_t size,
                         uint16_t *next);
// Whether byte occurs in the paragraph's text (attribute records and items
// skipped, the paragraph's end stops); its position in offset.
int gen_find_byte(const uint8_t *text, uint16_t count, uint8_t byte, uint16_t *offset);

// ---- Symbol keys ----

#define GEN_KEY_BYTES 64
// Folds a name into its key (characters below 32 dropped); gives the
// one-byte hash of the key.
uint8_t gen_symbol_key(const uint8_t *text, size_t length, uint8_t *key, size_t *key_length);

// ---- Collation and letter groups ----

void gen_set_collation(const uint8_t *table);
// Reads the weights (message 1212) and group letters (message 1172) of the
// message file, then builds the groups.
void gen_load_collation(void);
void gen_build_groups(const char *letters);
int gen_group_count(void);
char gen_group_letter(int group);
int gen_group_of(uint8_t character);
int gen_collate_compare(const uint8_t *a, const uint8_t *b, size_t count);
int gen_far_compare(const uint8_t *a, const uint8_t *b, size_t count);
uint8_t gen_weight(uint8_t character);

// ---- Output files ----

// The temporary name of an output path: its last character before a
// trailing '.' (or its last character) replaced by '_'; 0 when none.
int gen_temp_name(const char *path, char *out, size_t size);
// Writes a file's buffers to the disk; 0 when done.
int gen_commit(int handle);

#define GEN_OUT_BYTES 2096
// A generated file written under its temporary name: created exclusively,
// buffered, every write checked; installed over the output by one rename
// only when everything was written, else deleted.
struct GENOUT {
    int handle;
    int failed;
    char path[80];
    char temp[80];
    uint8_t buffer[GEN_OUT_BYTES];
    size_t used;
    uint32_t written; // bytes handed to the file so far
};
// Creates the temporary file of path; 0 (and nothing made) when it cannot.
int gen_out_create(GENOUT *o, const char *path);
void gen_out_put(GENOUT *o, const void *bytes, size_t n);
void gen_out_text(GENOUT *o, const char *text);
int gen_out_flush(GENOUT *o);
// Flushes, commits and closes; then the temporary file replaces the output
// (1) or, after any failure, is deleted (0).
int gen_out_install(GENOUT *o);
// Closes and deletes the temporary file.
void gen_out_discard(GENOUT *o);

// Default output names: the documents folder, the publication's name
// without extension cut to 5 characters, the suffix, ".GEN".
void gen_default_name(const char *folder, const char *publication, const char *suffix, char *out,
                      size_t size);

// Whether an existing output may be replaced (message 39); 1 when it does
// not exist or the answer is yes.
int gen_may_replace(const char *path);

// ---- Converting paragraph text ----

// The paragraph text up to its 25 as tagged text: attribute records become
// font codes, equations "<$E...>", one-byte items "<$B.>", references their
// shown text, line breaks "<R>" and a line end, fixed spaces blanks, "<" and
// ">" doubled (an "@" that starts the text too), characters from 128 up
// escaped. Gives 0 when out was too small (what fitted is kept).
int gen_para_to_tagged(const uint8_t *text, uint16_t length, GENBUF *out, GENFONT *font);

// ---- The generators (walker modes 1 and 2) ----

// The settings in force for a run (the publication's, or a test's).
extern TOCSET gen_tocset;
extern IDXSET gen_idxset;
// The walker's state that the per-chapter routines read.
extern int16_t gen_chapter_count; // chapters before the current one

int16_t gen_toc_init(void);
int16_t gen_toc_chapter(int16_t chapter, void *work);
void gen_toc_finish(void);
int16_t gen_index_init(void);
int16_t gen_index_chapter(int16_t chapter, void *work);
void gen_index_finish(void);

int16_t gen_xref_init(void);
int16_t gen_xref_chapter(int16_t chapter, void *work);
void gen_xref_finish(void);
// References left unresolved by the last renumbering; pages its symbol file
// came to.
int gen_xref_unresolved(void);
int gen_xref_pages(void);

// The running page offset of the walk (pages of the chapters before).
int16_t gen_page_offset(void);

// Size of the scratch area the index divides into buckets.
extern uint32_t gen_transfer_bytes;

} // extern "C"
