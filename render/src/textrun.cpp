// Text runs through the VDI.
#include "render/textrun.h"

#include <vector>

#include "bindings/vdi.h"
#include "model/txtstream.h"
#include "render/map.h"
#include "typeset/typeset.h"

// Turns a run of paragraph text into drawn characters with advances, and either draws them through
// the VDI or hands the advances back. vdi_text_advances builds the characters, applies the
// spelling change, spreads the leftover width, and only then maps positions to the device; each
// step relies on the one before. v_justified shares the first two steps but passes a total length
// to the VDI and leaves the spacing to it. Both read the widths, kerning table, text end and
// show-codes setting from this shared record, so it has to describe the current font and text
// before either is called.
RNDTEXTDEV rnd_text_dev;

namespace {

// A character of the run as it will be drawn.
struct TRCHAR {
    // What gets drawn, which may be a symbol or a plain space in place of the code found in the
    // text.
    uint8_t code;
    uint8_t space;   // stretched by justification
    int32_t advance; // page units
};

// The table starts at code 32 and has 192 entries, so 'A' (65) is read at index 33. Codes outside
// it, or a missing table, measure 0.
int16_t width_of(uint8_t c) {
    const uint16_t *w = rnd_text_dev.widths;
    return (int16_t)(w && c >= 32 && c < 224 ? w[c - 32] : 0);
}

bool is_hyphen_kind(uint8_t c) {
    return (c >= 2 && c <= 7) || c == 22 || c == 23;
}

// The kerning adjustment of the pair (first, second); 0 when none.
int16_t kern_pair(uint8_t first, uint8_t second) {
    // The table opens with one 16-bit offset, low byte first, for each first character from 32 to
    // 223. That is 192 * 2 = 384 bytes, the least size accepted.
    const uint8_t *k = rnd_text_dev.kern;
    uint16_t kb = rnd_text_dev.kern_bytes;
    if (!k || first < 32 || first >= 224 || kb < 384)
        return 0;
    second = ts_base_letter(second);
    if (second >= 0xE6)
        return 0;
    unsigned at = 2u * (first - 32);
    uint16_t list = (uint16_t)(k[at] | k[at + 1] << 8);
    if (list == 0 || list >= kb)
        return 0;
    // Entries are three bytes: the second character, then a signed adjustment, low byte first.
    // They are in ascending order and a 0 ends the list, so the search can stop at the first
    // larger character.
    for (uint32_t e = list; e + 3 <= kb; e += 3) {
        uint8_t s = k[e];
        if (s == 0 || s > second)
            break;
        if (s == second)
            return (int16_t)(k[e + 1] | k[e + 2] << 8);
    }
    return 0;
}

// The next text character after pos for kerning: hyphen kinds are passed
// over once; 0 when the run ends first.
uint8_t kern_second(const uint8_t *text, int count, int pos) {
    if (pos >= count)
        return 0;
    uint8_t c = text[pos];
    if (is_hyphen_kind(c))
        c = pos + 1 < count ? text[pos + 1] : 0;
    // A control code gives 0, so a pair is not kerned across one, apart from the single hyphen
    // kind skipped above.
    return c >= 32 ? c : 0;
}

// The printable character that the spelling change 2 appends: the second
// one after the run (attribute records and items passed over, the end of
// the paragraph stopping the search); 0 when none.
uint8_t following_letter(const uint8_t *text, int count) {
    // The search reads beyond the run, so it depends on text_end; without it, or with the run
    // reaching it, there is no letter to give.
    const uint8_t *end = rnd_text_dev.text_end;
    if (!end || end <= text + count)
        return 0;
    uint32_t left = (uint32_t)(end - (text + count));
    const uint8_t *p = text + count;
    uint16_t len = (uint16_t)(left > 65535 ? 65535 : left);
    int seen = 0;
    for (uint16_t pos = 0, next = 0; pos < len; pos = next) {
        int c = txt_step(p, len, pos, &next);
        if (c < 0 || c == TXT_PARA_END)
            return 0;
        if (c == TXT_ATTR || c == TXT_ITEM) {
            if (c == TXT_ITEM) {
                int32_t e = txt_item_end(p, len, pos);
                if (e < 0)
                    return 0;
                next = (uint16_t)e;
            }
            continue;
        }
        // Control codes are not counted. With "xyz" after the run the answer is y.
        if (c >= 32 && ++seen == 2)
            return (uint8_t)c;
    }
    return 0;
}

// Builds the characters of a run (show codes as the device settings say).
// A run that is a single tab takes the whole run width.
void build_chars(std::vector<TRCHAR> &out, const uint8_t *text, int count, bool kerning, int16_t tracking,
                 int16_t run_width) {
    out.clear();
    const bool show = rnd_text_dev.show_codes != 0;
    uint16_t len = (uint16_t)(count > 65535 ? 65535 : count);
    for (uint16_t pos = 0, next = 0; pos < len; pos = next) {
        int c = txt_step(text, len, pos, &next);
        if (c < 0)
            break;
        TRCHAR t{0, 0, 0};
        if (c >= 32) {
            t.code = (uint8_t)c;
            // A space is left with advance 0 here; justify later gives it its whole width, not an
            // addition to a natural one.
            if (c == ' ') {
                t.space = 1;
            } else {
                t.advance = width_of((uint8_t)c) + tracking;
                if (kerning)
                    t.advance += kern_pair((uint8_t)c, kern_second(text, len, next));
            }
        } else if (c == 21) {
            t.code = show ? (uint8_t)SYM_FIXED_SPACE : (uint8_t)' ';
            t.space = 1;
        } else if (c >= 17 && c <= 20) {
            // Codes 17 to 20 are spaces of fixed width, measured by these characters: 19 is as
            // wide as '0'. They are not marked as spaces, so justify counts them among the
            // letters.
            static const char kLike[4] = {'@', 'n', '0', '.'};
            t.code = show ? (uint8_t)SYM_FIXED_SPACE : (uint8_t)' ';
            t.advance = width_of((uint8_t)kLike[c - 17]);
        } else if (!show) {
            // With codes hidden, the remaining control codes leave no entry at all, so a run can
            // come out empty and callers have to handle that.
            continue;
        } else if (c == TXT_TAB) {
            t.code = SYM_TAB;
            t.advance = len == 1 ? run_width : width_of('-');
        } else if (c == TXT_LINE_BREAK) {
            t.code = SYM_LINE_BREAK;
            t.advance = width_of('W');
        } else if (c == 2 || c == 4 || c == 6 || c == 22) {
            t.code = SYM_HYPHEN;
            t.advance = width_of('-');
        } else if (c == TXT_PARA_END) {
            t.code = rnd_text_dev.end_mark ? SYM_PARA_END : SYM_PARA_END_PLAIN;
            t.advance = width_of('W');
        } else if (c == TXT_ITEM) {
            t.code = SYM_ITEM;
            t.advance = 1;
        } else {
            continue;
        }
        out.push_back(t);
    }
}

// Changes the end of the run: mode 1 doubles the last character with its advance, mode 2 appends a
// letter from the text that follows, and any other nonzero mode replaces the last character with a
// K. It has to run before the advances are summed, so that justify accounts for the new width.
void spelling_change(std::vector<TRCHAR> &chars, int mode, const uint8_t *text, int count, int16_t tracking) {
    if (chars.empty() || mode == 0)
        return;
    TRCHAR last = chars.back();
    if (mode == 1) {
        chars.push_back(last);
    } else if (mode == 2) {
        uint8_t c = following_letter(text, count);
        if (c)
            chars.push_back(TRCHAR{c, (uint8_t)(c == ' '), c == ' ' ? 0 : width_of(c) + tracking});
    } else {
        // The case follows the replaced character: 'C' (0x43) lies below 0x60 and gives 'K', 'c'
        // (0x63) gives 'k'.
        uint8_t k = last.code < 0x60 ? 'K' : 'k';
        chars.back() = TRCHAR{k, 0, width_of(k) + tracking};
    }
}

// Shares out remaining, the run width less the natural advances, which is negative when the run is
// too wide. Letter spacing is used only when spaces of normal width still leave room and there are
// two letters to part; otherwise the spaces take it all.
void justify(std::vector<TRCHAR> &chars, int32_t remaining, bool letter_spacing, int16_t normal,
             int16_t max_gap) {
    int32_t spaces = 0, letters = 0;
    for (const TRCHAR &t : chars)
        (t.space ? spaces : letters)++;
    if (letter_spacing && remaining >= 0 && remaining >= spaces * normal && letters >= 2) {
        // Remaining 50, two spaces of 10 and five letters leave 30 for four gaps: e is 7 and r is
        // 2, so the gaps grow by 8, 8, 7 and 7.
        int32_t e = (remaining - spaces * normal) / (letters - 1);
        int32_t r = (remaining - spaces * normal) % (letters - 1);
        // Without spaces the letter gaps take all of it, past the largest gap.
        if (e <= max_gap || spaces == 0) {
            int32_t seen = 0;
            for (TRCHAR &t : chars) {
                if (t.space) {
                    t.advance = normal;
                } else if (++seen < letters) {
                    // The last letter gets no gap, which keeps it at the end of the run.
                    t.advance += e + (seen <= r ? 1 : 0);
                }
            }
        } else {
            // Gaps are held at max_gap and the excess goes to the spaces. In the same case with
            // max_gap 5, each space becomes 10 + 2 * 4 / 2 = 14.
            int32_t each = normal + (e - max_gap) * (letters - 1) / spaces;
            int32_t seen = 0;
            for (TRCHAR &t : chars) {
                if (t.space)
                    t.advance = each;
                else if (++seen < letters)
                    t.advance += max_gap;
            }
        }
        return;
    }
    if (spaces == 0)
        return;
    // Division truncates toward zero, so the remainder has the sign of remaining and is dealt out
    // one unit at a time to the first spaces. For -7 over three spaces they get -3, -2 and -2.
    int32_t each = remaining / spaces, r = remaining % spaces;
    int32_t sign = r < 0 ? -1 : 1;
    r = r < 0 ? -r : r;
    for (TRCHAR &t : chars)
        if (t.space) {
            t.advance = each + (r > 0 ? sign : 0);
            if (r > 0)
                r--;
        }
}

// Angles are in tenths of a degree.
bool along_x(int16_t angle) {
    return angle == 0 || angle == 1800 || angle == 3600;
}

// One advances call of at most TR_RUN_CALL_MAX characters.
void run_call(int16_t ws, int16_t x, int16_t y, const TRCHAR *chars, const int16_t *adv, int n) {
    // The first point is the start of the run; each later pair holds one character's advance and a
    // zero, hence n + 1 points for n characters.
    vdi_ptsin[0] = x;
    vdi_ptsin[1] = y;
    for (int i = 0; i < n; i++) {
        vdi_intin[i] = chars[i].code;
        vdi_ptsin[2 * i + 2] = adv[i];
        vdi_ptsin[2 * i + 3] = 0;
    }
    vdi_contrl[5] = 11;
    vdi_contrl[7] = vdi_contrl[8] = vdi_contrl[9] = vdi_contrl[10] = 0;
    // The width and kerning tables are lent to the driver for this call only, and the pointers are
    // cleared after it so that later calls do not carry them.
    vdi_pb.contrl_addr[0] = const_cast<uint16_t *>(rnd_text_dev.widths);
    vdi_pb.contrl_addr[1] = const_cast<uint8_t *>(rnd_text_dev.kern);
    vdi_call(ws, 11, (int16_t)(n + 1), (int16_t)n);
    vdi_pb.contrl_addr[0] = vdi_pb.contrl_addr[1] = nullptr;
}

} // namespace

// Puts the larger half of the spacing before the character: 5 gives three spaces, the character
// and two spaces, returning 6. Spacing is cut to 127, so out needs room for up to 128 bytes.
int tr_leader_unit(uint8_t c, int spacing, uint8_t *out) {
    int v = spacing & 0x7F, k = 0;
    for (int i = 0; i < v - v / 2; i++)
        out[k++] = ' ';
    out[k++] = c;
    for (int i = 0; i < v / 2; i++)
        out[k++] = ' ';
    return k;
}

// Returns the number of characters produced, which can differ from count. With advances given it
// only measures and draws nothing.
int16_t vdi_text_advances(int16_t ws, int16_t x, int16_t y, const uint8_t *text, int16_t count,
                          int16_t run_width, uint16_t flags, int16_t tracking, int16_t space_width,
                          int16_t *advances, int16_t max_gap, int16_t angle) {
    if (count <= 0 || !text)
        return 0;
    // The room of the run's characters and advances is kept from run to run.
    static std::vector<TRCHAR> chars;
    static std::vector<int16_t> adv;
    build_chars(chars, text, count, (flags & TRF_KERNING) != 0, tracking, run_width);
    spelling_change(chars, flags & TRF_SPELLING, text, count, tracking);
    if (chars.empty()) {
        // Every code was dropped, such as a lone tab with codes hidden. A measuring caller still
        // gets one advance spanning the run width; a drawing caller has nothing to draw.
        if (!advances)
            return 0;
        advances[0] = along_x(angle) ? rnd_dist_x(run_width) : rnd_dist_y(run_width);
        return 1;
    }
    int32_t sum = 0;
    for (const TRCHAR &t : chars)
        sum += t.advance;
    justify(chars, run_width - sum, (flags & TRF_LETTER_SPACING) != 0, space_width, max_gap);

    // Device advances from the mapped cumulative positions, so that rounding
    // does not add up along the run.
    // The run goes along the page's x (or y) axis, forwards or backwards by
    // the paragraph's rotation; on a rotated page that is the device's other
    // axis. Advances keep their sign; drawing moves along the text angle.
    const bool dev_x = along_x(angle);
    // The angle as seen from the page, brought into 0 to 3599. The added 3600 is needed because %
    // keeps the sign: angle 0 on a rotated page gives -900 and so 2700.
    int16_t page_rot = (int16_t)(((rnd_map.rotated ? angle - 900 : angle) % 3600 + 3600) % 3600);
    const bool page_x = page_rot == 0 || page_rot == 1800;
    const int dir = (page_rot == 0 || page_rot == 2700) ? 1 : -1;
    int16_t start[2] = {x, y};
    rnd_point_to_device(start);
    // The one device coordinate of the point (as rnd_point_to_device maps
    // it) that the run moves along.
    auto device_at = [&](int32_t p) -> int16_t {
        int16_t a = page_x ? (int16_t)p : x, b = page_x ? y : (int16_t)p;
        if (rnd_map.rotated)
            return dev_x ? rnd_world_x(b) : rnd_world_y((int32_t)rnd_map.page_h - 1 - a);
        return dev_x ? rnd_world_x(a) : rnd_world_y(b);
    };
    adv.resize(chars.size());
    int32_t pos = page_x ? x : y;
    int16_t at = device_at(pos);
    // If the mapping halved and rounded down, four advances of 3 would reach 1, 3, 4 and 6, giving
    // 1, 2, 1 and 2. Rounding each alone would total only 4.
    for (size_t i = 0; i < chars.size(); i++) {
        pos += dir * chars[i].advance;
        int16_t to = device_at(pos);
        int16_t mag = (int16_t)(to > at ? to - at : at - to);
        // The sign comes from the page advance, not from the device difference, because the device
        // axis may run against the text.
        adv[i] = chars[i].advance < 0 ? (int16_t)-mag : mag;
        at = to;
    }
    int n = (int)chars.size();
    // The array must have room for n entries, and a spelling change can make that one more than
    // the run itself produced.
    if (advances) {
        for (int i = 0; i < n; i++)
            advances[i] = adv[i];
        return (int16_t)n;
    }
    const int16_t runs_angle = rnd_map.rotated ? 900 : 0;
    int16_t px = start[0], py = start[1];
    // Whole runs are sent only when the text lies along the page's own reading direction; other
    // angles are drawn character by character below.
    if (rnd_text_dev.takes_runs && angle == runs_angle) {
        // Long runs go out as several calls, each at its exact place.
        for (int i = 0; i < n; i += TR_RUN_CALL_MAX) {
            int k = n - i < TR_RUN_CALL_MAX ? n - i : TR_RUN_CALL_MAX;
            run_call(ws, px, py, &chars[(size_t)i], &adv[(size_t)i], k);
            // Moves the start past the piece just sent by the same device advances, so the next
            // call joins on without a gap.
            for (int j = i; j < i + k; j++) {
                if (angle == 900)
                    py = (int16_t)(py - adv[(size_t)j]);
                else
                    px = (int16_t)(px + adv[(size_t)j]);
            }
        }
        return (int16_t)n;
    }
    for (int i = 0; i < n; i++) {
        char s[2] = {(char)chars[(size_t)i].code, 0};
        v_gtext(ws, px, py, s);
        int16_t a = adv[(size_t)i];
        if (angle == 900)
            py = (int16_t)(py - a);
        else if (angle == 2700)
            py = (int16_t)(py + a);
        else if (angle == 1800)
            px = (int16_t)(px - a);
        else
            px = (int16_t)(px + a);
    }
    return (int16_t)n;
}

// Draws text fitted to length, or a leader when the top bit of count is set. In that case text[0]
// is the leader character and the low byte of count the number of repeats: 0x8003 with '.' and
// spacing 2 gives " . " three times.
int16_t v_justified(int16_t ws, int16_t x, int16_t y, const uint8_t *text, int16_t count, int16_t length,
                    int16_t word_space, int16_t char_space, int16_t *result, int16_t leader_spacing,
                    int16_t mode) {
    if (count == 0 || !text)
        return 0;
    std::vector<uint8_t> chars;
    if ((uint16_t)count & 0x8000) {
        uint8_t unit[128];
        int k = tr_leader_unit(text[0], leader_spacing, unit);
        for (int r = 0; r < (count & 0xFF); r++)
            chars.insert(chars.end(), unit, unit + k);
    } else {
        std::vector<TRCHAR> t;
        build_chars(t, text, count, false, 0, 0);
        for (TRCHAR &c : t)
            chars.push_back(c.code);
        // Nothing visible is left, so the full length is reported as used and no call is made.
        if (chars.empty()) {
            if (result)
                result[0] = length;
            return 1;
        }
        if (!chars.empty() && (mode & 3)) {
            std::vector<TRCHAR> tc;
            for (uint8_t c : chars)
                tc.push_back(TRCHAR{c, 0, 0});
            spelling_change(tc, mode & 3, text, count, 0);
            chars.clear();
            for (TRCHAR &c : tc)
                chars.push_back(c.code);
        }
    }
    if (chars.empty())
        return 0;
    // A run longer than one call goes out in pieces, each getting its share
    // of the length by the natural widths (by characters when none are known).
    int n = (int)chars.size();
    // Entry i is the width of everything before character i, so a piece's share is the difference
    // of two entries.
    std::vector<int32_t> natural((size_t)n + 1, 0);
    for (int i = 0; i < n; i++)
        natural[(size_t)i + 1] = natural[(size_t)i] + width_of(chars[(size_t)i]);
    bool by_width = natural[(size_t)n] > 0;
    int16_t first_answer = 0;
    int16_t local_out[VDI_INTOUT_WORDS] = {};
    for (int i = 0; i < n; i += TR_JUSTIFIED_MAX) {
        int k = n - i < TR_JUSTIFIED_MAX ? n - i : TR_JUSTIFIED_MAX;
        int64_t from = by_width ? natural[(size_t)i] : i, to = by_width ? natural[(size_t)(i + k)] : i + k;
        int64_t total = by_width ? natural[(size_t)n] : n;
        int16_t at = (int16_t)(x + length * from / total);
        // Taken as the difference of two rounded positions, so the pieces add up to length
        // exactly. For length 100 and natural widths of 200 and 100, the first gets 66 and the
        // second 34.
        int16_t piece = (int16_t)(length * to / total - length * from / total);
        vdi_intin[0] = word_space;
        vdi_intin[1] = char_space;
        // The characters follow the two spacing words, which is why the call counts k + 2 words.
        for (int j = 0; j < k; j++)
            vdi_intin[2 + j] = chars[(size_t)(i + j)];
        vdi_ptsin[0] = at;
        vdi_ptsin[1] = y;
        vdi_ptsin[2] = piece;
        vdi_ptsin[3] = 0;
        vdi_contrl[5] = 10;
        // The reply goes to a local buffer so the shared one is left as it was; the pointer has to
        // be put back before any other VDI call.
        vdi_pb.intout = local_out;
        vdi_call(ws, 11, 2, (int16_t)(k + 2));
        vdi_pb.intout = vdi_intout;
        // Only the first piece's answer is kept for the caller, even when the run took several
        // calls.
        if (i == 0)
            first_answer = local_out[0];
    }
    if (result)
        result[0] = first_answer;
    return (int16_t)n;
}
