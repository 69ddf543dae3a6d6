/*
 * Turns a notation text into a composed page on a headless 400 by 320 screen, feeds the editor
 * scripted keys and mouse moves, and reads the outcome back as notation, line ranges or pixels.
 * SetUp clears the global editor, view and input state and installs pop_key and scripted_track as
 * hooks; keys and click fill the static queues those hooks drain. load sets the page frame that
 * the reading methods and click work on, so it comes first unless a test builds its own chapter
 * and sets pf itself. The selection lives in g_model.text_sel, which load sets and text turns back
 * into markers.
 */
#include "text_fixture.h"

#include <cstring>

#include "bindings/vdi.h"
#include "compose/driver.h"
#include "edit/drag.h"
#include "edit/edit.h"
#include "edit/frames.h"
#include "lmwinlib/input.h"
#include "lmwinlib/scroll.h"
#include "lmwinlib/vdi_ws.h"
#include "model/page.h"
#include "model/txtstream.h"
#include "render/colour.h"
#include "render/frame.h"
#include "render/map.h"
#include "render/textrun.h"
#include "render/view.h"
#include "shell/lmmsg.h"
#include "win/windows.h"

// The hooks are plain functions with no fixture object to reach, so the scripted input is static.
std::deque<Key> TextTest::queue;
std::deque<std::pair<int16_t, int16_t>> TextTest::mouse_moves;

namespace {

const char kPilcrow[] = "\xC2\xB6";

// The screen measures with the widths composition uses.
uint16_t g_widths[192];

// What {B} stands for; notation_of compares the whole record, so a record differing in one byte
// does not read back as {B}.
const uint8_t kBold[ATTRREC_BYTES] = {24, 255, 255, 0x02, 0x00, 255, 0, 0, 24};

// Returns 1 with the next key, or 0 with both outputs untouched once the queue is empty.
int16_t pop_key(int16_t *k, int16_t *shift) {
    if (TextTest::queue.empty())
        return 0;
    *k = (int16_t)TextTest::queue.front().first;
    *shift = TextTest::queue.front().second;
    TextTest::queue.pop_front();
    return 1;
}

LPARAM at(int16_t x, int16_t y) {
    return MAKELPARAM((uint16_t)x, (uint16_t)y);
}

// Plays one step per call: a queued move returns 1, and with none left the button goes up at the
// current position and 0 is returned. Two moves therefore give 1, 1, 0.
int16_t scripted_track(int16_t) {
    int16_t x = 0, y = 0, buttons = 0;
    lmw_mouse_state(&x, &y, &buttons, nullptr);
    if (TextTest::mouse_moves.empty()) {
        lmw_mouse_up(nullptr, at(x, y), nullptr, nullptr, nullptr);
        return 0;
    }
    auto m = TextTest::mouse_moves.front();
    TextTest::mouse_moves.pop_front();
    lmw_mouse_move(nullptr, at(m.first, m.second), nullptr, nullptr, nullptr);
    return 1;
}

// Parses a notation text into bytes; markers give their byte positions.
struct Parsed {
    Bytes bytes;
    int cursor = -1, open = -1, close = -1;
};

// A marker adds no byte; its position is the number of bytes before it. "ab^c¶" gives four bytes
// with cursor 2, and a marker that is absent stays -1. When a marker is repeated the last one
// counts.
Parsed parse(const std::string &text) {
    Parsed p;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, kPilcrow) == 0) {
            p.bytes.push_back(TXT_PARA_END);
            i += 2;
        } else if (text[i] == '^') {
            p.cursor = (int)p.bytes.size();
            i++;
        } else if (text[i] == '[') {
            p.open = (int)p.bytes.size();
            i++;
        } else if (text[i] == ']') {
            p.close = (int)p.bytes.size();
            i++;
        } else if (text[i] == '{') {
            size_t e = text.find('}', i);
            std::string code = text.substr(i + 1, e - i - 1);
            if (code == "B") {
                p.bytes.insert(p.bytes.end(), kBold, kBold + ATTRREC_BYTES);
            } else if (code == "/") {
                p.bytes.insert(p.bytes.end(), txt_neutral_attr, txt_neutral_attr + ATTRREC_BYTES);
            } else if (code == "X") {
                // Six bytes long: notation_of and TextTest::text both test for that length with
                // the closing code at index 5, so a change of size has to be made in all three
                // places.
                const uint8_t item[] = {TXT_ITEM, 2, 0, 0, 'k', TXT_ITEM_CLOSE};
                p.bytes.insert(p.bytes.end(), item, item + sizeof item);
            } else {
                // Any other code must be a decimal number, since std::stoi throws on text it
                // cannot convert.
                p.bytes.push_back((uint8_t)std::stoi(code));
            }
            i = e + 1;
        } else {
            p.bytes.push_back((uint8_t)text[i]);
            i++;
        }
    }
    return p;
}

} // namespace

Bytes notation_bytes(const std::string &text) {
    return parse(text).bytes;
}

std::string notation_of(const uint8_t *p, size_t n) {
    std::string s;
    for (size_t i = 0; i < n;) {
        uint8_t c = p[i];
        if (c == TXT_PARA_END) {
            s += kPilcrow;
            i++;
        } else if (c == TXT_ATTR && i + ATTRREC_BYTES <= n) {
            // A record that is neither of the two known ones shows as {A}, which is for reading
            // only: parse would throw on it.
            if (memcmp(p + i, kBold, ATTRREC_BYTES) == 0)
                s += "{B}";
            else if (memcmp(p + i, txt_neutral_attr, ATTRREC_BYTES) == 0)
                s += "{/}";
            else
                s += "{A}";
            i += ATTRREC_BYTES;
        } else if (c == TXT_ITEM && i + 6 <= n && p[i + 1] == 2 && p[i + 5] == TXT_ITEM_CLOSE) {
            s += "{X}";
            i += 6;
        } else if (c < 32 || c > 126 || c == '{' || c == '^' || c == '[' || c == ']') {
            // Literal marker characters are written as numbers so that they cannot be taken for
            // markers: "^" becomes {94}.
            s += "{" + std::to_string(c) + "}";
            i++;
        } else {
            s += (char)c;
            i++;
        }
    }
    return s;
}

// The low byte of the key word is the character, so 'x' gives 0x1078; the space has a high byte of
// its own.
Key ch(char c) {
    if (c == ' ')
        return Key{0x3920, 0};
    return Key{(uint16_t)(0x1000 | (uint8_t)c), 0};
}

Key key(uint16_t word, int16_t shift) {
    return Key{word, shift};
}

std::vector<Key> typed(const std::string &s) {
    std::vector<Key> v;
    for (char c : s)
        v.push_back(ch(c));
    return v;
}

void TextTest::SetUp() {
    DrvTest::SetUp();
    // The paragraphs take the body tag, found by name as text coming back
    // from the clipboard finds it.
    std::strcpy(tagrec_host(body)->name, "Body Text");
    tag_lists[TAGLIST_BODY].first = tag_lists[TAGLIST_BODY].deflt = body;
    rnd_map_reset();
    rnd_frame_reset();
    clr_table_init();
    view_reset();
    lmw_vdi_reset();
    lmw_input_reset();
    // load's clearing rectangle and the loops in screen repeat this size, so they must change with
    // it.
    lmw_screen_set_size(400, 320);
    ws = lmw_screen_handle();
    g_view.ws = ws;
    g_view.win[2] = 400;
    g_view.win[3] = 320;
    view_apply_zoom(100);
    for (uint16_t &w : g_widths)
        w = 100;
    // The table begins at code 32: the space is entry 0 and "-" (code 45) entry 13.
    g_widths[' ' - 32] = 50;
    g_widths['-' - 32] = 60;
    rnd_text_dev = RNDTEXTDEV{};
    rnd_text_dev.widths = g_widths;
    g_model.on_screen = 1;
    ed_mode = EDITMODE_TEXT;
    g_model.edit_mode = EDIT_TEXT;
    ed_frame_host = EDFRAMEHOST{};
    g_drag_host = DRAGHOST{};
    // Set after the whole struct is reset, which would otherwise wipe the hook;
    // rnd_text_dev.widths above follows the same order.
    g_drag_host.track_release = scripted_track;
    ed_cursor_view = CURSORVIEW{};
    ed_key_source = pop_key;
    queue.clear();
    mouse_moves.clear();
    text_clip = TEXTRANGE{};
    clip_empty();
    undo_code = 0;
}

// Removes the hooks, selection and clipboard contents so that nothing carries over to the next
// test; the base class is torn down last, the reverse of SetUp.
void TextTest::TearDown() {
    ed_free_paste_buffer();
    clip_empty();
    g_model.text_sel = TEXTSEL{};
    ed_key_source = nullptr;
    g_drag_host = DRAGHOST{};
    lmw_mouse_hold(0);
    lmw_input_reset();
    lmw_vdi_reset();
    ed_mode = EDITMODE_FRAME;
    DrvTest::TearDown();
}

// Each paragraph end closes one block, so bytes after the last "¶" are dropped and the text should
// end with one.
void TextTest::load(const std::string &notation) {
    Parsed p = parse(notation);
    std::vector<MEMHANDLE> made;
    int cursor_block = -1, open_block = -1, close_block = -1;
    int cursor_off = 0, open_off = 0, close_off = 0;
    size_t from = 0;
    for (size_t i = 0; i < p.bytes.size(); i++) {
        if (p.bytes[i] != TXT_PARA_END)
            continue;
        // A marker right after an end code stands at the next paragraph's start.
        auto place = [&](int pos, int *blk, int *off) {
            // Both ends count, so a marker just before the end code belongs to this paragraph. In
            // "ab¶^cd¶" the cursor is at 3, beyond the first block's 0 to 2, and lands in block 1
            // at offset 0. An absent marker (-1) never matches.
            if (pos >= (int)from && pos <= (int)i) {
                *blk = (int)made.size();
                *off = pos - (int)from;
            }
        };
        place(p.cursor, &cursor_block, &cursor_off);
        place(p.open, &open_block, &open_off);
        place(p.close, &close_block, &close_off);
        std::string s(p.bytes.begin() + (long)from, p.bytes.begin() + (long)i);
        made.push_back(para(s, body));
        from = i + 1;
    }
    first = flow(made);
    chapter(first);
    // A failing ASSERT leaves only load; the test body goes on with pf not yet set by this call.
    ASSERT_EQ(ts_format_to_page(0), 0);
    cur_page = page_list;
    cur_page_no = 0;
    pf = page_frame();
    frame_host(pf)->text = first;
    TEXTSEL &s = g_model.text_sel;
    s = TEXTSEL{};
    // A cursor marker wins over brackets, and brackets count only as a pair; otherwise the
    // selection stays empty with no frame.
    if (cursor_block >= 0)
        s = TEXTSEL{pf, made[(size_t)cursor_block], (uint16_t)cursor_off, made[(size_t)cursor_block],
                    (uint16_t)cursor_off};
    else if (open_block >= 0 && close_block >= 0)
        s = TEXTSEL{pf, made[(size_t)open_block], (uint16_t)open_off, made[(size_t)close_block],
                    (uint16_t)close_off};
    // The screen shows the page.
    int16_t all[4] = {0, 0, 399, 319};
    vswr_mode(ws, 1);
    vsf_interior(ws, 1);
    // Filling with colour 0 first removes whatever an earlier load drew.
    vsf_color(ws, 0);
    vr_recfl(ws, all);
    rnd_draw_frame(ws, pf, 0, 0, 0);
}

// Follows the block links from the frame's text; the limit ends the walk even if the chain loops.
std::vector<MEMHANDLE> TextTest::blocks(void) {
    std::vector<MEMHANDLE> v;
    FRAMEREC *f = frame_host(pf);
    for (MEMHANDLE b = f ? f->text : 0; b && v.size() < 10000; b = mem_h_next(b))
        v.push_back(b);
    return v;
}

std::string TextTest::text(void) {
    const TEXTSEL &s = g_model.text_sel;
    bool empty = ed_sel_empty();
    std::string out;
    for (MEMHANDLE b : blocks()) {
        Bytes t(mem_h_addr(b), mem_h_addr(b) + mem_h_size(b));
        // Runs one past the last byte so that a marker at the very end of a block is still
        // written.
        for (size_t i = 0; i <= t.size(); i++) {
            if (s.frame && empty && b == s.block && i == s.start)
                out += "^";
            if (s.frame && !empty && b == s.block && i == s.start)
                out += "[";
            if (s.frame && !empty && b == s.end_block && i == s.end)
                out += "]";
            if (i < t.size()) {
                // Whole units: an attribute record or item is written at once.
                size_t n = 1;
                if (t[i] == TXT_ATTR && i + ATTRREC_BYTES <= t.size())
                    n = ATTRREC_BYTES;
                else if (t[i] == TXT_ITEM && i + 6 <= t.size() && t[i + 5] == TXT_ITEM_CLOSE)
                    n = 6;
                out += notation_of(t.data() + i, n);
                // Steps i to the unit's last byte, leaving the outer loop to move past it. A
                // selection start within the unit is made visible: offset 3 in a block beginning
                // with a bold record gives "{B}<inside>".
                for (size_t k = 1; k < n; k++) {
                    i++;
                    if (s.frame && b == s.block && i == s.start)
                        out += "<inside>";
                }
            }
        }
    }
    return out;
}

void TextTest::keys(const std::vector<Key> &k) {
    // Replaces any keys an earlier batch left unread.
    queue.assign(k.begin(), k.end());
    ed_key();
}

// Row by row: pixel (x, y) is at index y * 400 + x, so (5, 2) is at 805.
std::vector<int32_t> TextTest::screen(void) {
    std::vector<int32_t> v;
    for (int16_t y = 0; y < 320; y++)
        for (int16_t x = 0; x < 400; x++)
            v.push_back(lmw_vdi_pixel(ws, x, y));
    return v;
}

std::vector<DrvLine> TextTest::frame_lines(NEARPTR frame) {
    std::vector<DrvLine> v;
    FRAMEREC *f = frame_host(frame);
    FARPTR node = f ? f->lines : 0;
    for (int guard = 0; node && guard < 100000; guard++) {
        LINEHDR h = *ts_line_hdr(node);
        if ((h.kind & LN_KIND_MASK) == LN_LINE) {
            // Starting values for a minimum and a maximum: runs at 0 with count 5 and at 5 with
            // count 7 give 0 to 12. A line whose runs are all skipped keeps 0xFFFF and 0.
            uint16_t s = 0xFFFF, e = 0;
            FARPTR run = h.first_run;
            for (int k = 0; k < h.runs && run; k++) {
                RUNNODE *rn = ts_run_node(run);
                RUNREC r = rn->r;
                // Advances before the test below, so that a skipped run does not stall the loop.
                run = rn->next;
                if (r.tflags & RUNT_OWN_DATA)
                    continue;
                s = r.text < s ? r.text : s;
                e = (uint16_t)(r.text + r.count) > e ? (uint16_t)(r.text + r.count) : e;
            }
            v.push_back(DrvLine{h.para, s, e, h.depth});
        }
        node = h.next;
    }
    return v;
}

// x comes from the line lookup and y is the middle of that line; false means no line holds the
// position, and y is then left unset.
bool TextTest::point_of(MEMHANDLE block, uint16_t offset, int16_t *x, int16_t *y) {
    FARPTR line = ed_line_at_offset(pf, block, offset, x);
    if (!line)
        return false;
    MDLRECT r{};
    ed_line_rect(line, &r);
    *y = (int16_t)(r.y + r.h / 2);
    return true;
}

void TextTest::click(int16_t x, int16_t y, int16_t shift, std::vector<std::pair<int16_t, int16_t>> moves) {
    // Queued before the press because scripted_track plays the moves while ed_text_click is
    // running.
    mouse_moves.assign(moves.begin(), moves.end());
    lmw_mouse_move(nullptr, at(x, y), nullptr, nullptr, nullptr);
    lmw_mouse_down(nullptr, at(x, y), nullptr, nullptr, nullptr);
    ed_text_click(pf, shift);
    int16_t bx = 0, by = 0, buttons = 0;
    lmw_mouse_state(&bx, &by, &buttons, nullptr);
    // If the button is still down after the click was handled, it is released here so that the
    // next click starts with it up.
    if (buttons & 1)
        lmw_mouse_up(nullptr, at(bx, by), nullptr, nullptr, nullptr);
}

// The numbers of the recorded alerts, in the order of the record.
std::vector<int16_t> TextTest::alerts(void) {
    std::vector<int16_t> v;
    for (int i = 0; i < alert_rec_count(); i++)
        v.push_back((int16_t)alert_rec_get(i)->number);
    return v;
}
