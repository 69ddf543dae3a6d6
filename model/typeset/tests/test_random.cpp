// Random paragraphs: invariants of composed lines, and an independent
// greedy line breaker that ragged lines must agree with.
#include "ts_fixture.h"

#include <random>

namespace {

class Random : public TsTest {};

// Letters of several widths (40, 80, 100, 110, 120, 150).
const char letters[] = "iickkCmmabdefg";

Bytes random_words(std::mt19937 &rng, int words, int max_len) {
    std::string s;
    for (int w = 0; w < words; w++) {
        if (w)
            s += ' ';
        int n = 1 + (int)(rng() % max_len);
        for (int i = 0; i < n; i++)
            s += letters[rng() % (sizeof letters - 1)];
    }
    return txt(s);
}

int16_t width_of(const WidthTable &t, char c) {
    return (int16_t)t.widths[1][(uint8_t)c - 32];
}

// Greedy breaking as a ragged filler does it: a word goes on the line while
// it and the space before it fit; a word longer than a whole line is cut
// after the first character that does not fit.
std::vector<std::string> greedy(const WidthTable &t, const std::string &text, int measure) {
    std::vector<std::string> words;
    size_t p = 0;
    while (p <= text.size()) {
        size_t q = text.find(' ', p);
        if (q == std::string::npos)
            q = text.size();
        words.push_back(text.substr(p, q - p));
        p = q + 1;
    }
    auto wid = [&](const std::string &w) {
        int s = 0;
        for (char c : w)
            s += width_of(t, c);
        return s;
    };
    std::vector<std::string> lines;
    std::string cur;
    int cw = 0, sp = width_of(t, ' ');
    for (size_t i = 0; i < words.size(); i++) {
        std::string w = words[i];
        bool last = i + 1 == words.size();
        if (!cur.empty()) {
            // The word and the space before it fit, and so does the space after it.
            if (cw + sp + wid(w) + (last ? 0 : sp) <= measure) {
                cur += " " + w;
                cw += sp + wid(w);
                continue;
            }
            lines.push_back(cur);
            cur.clear();
        }
        for (;;) {
            if (wid(w) > measure) {
                // Cut after the first character that does not fit.
                size_t k = 0;
                int s = 0;
                while (s + width_of(t, w[k]) <= measure)
                    s += width_of(t, w[k++]);
                lines.push_back(w.substr(0, k + 1));
                w = w.substr(k + 1);
                if (w.empty())
                    break;
                continue;
            }
            if (!last && wid(w) + sp > measure) {
                lines.push_back(w + " "); // nothing to break at: the space stays
                w.clear();
                break;
            }
            break;
        }
        cur = w;
        cw = wid(w);
    }
    lines.push_back(cur);
    return lines;
}

std::string line_text(const LineView &l) {
    std::string s;
    for (const RunView &r : l.runs)
        s += r.text;
    return s;
}

TEST_F(Random, RaggedLinesAgreeWithAGreedyBreaker) {
    std::mt19937 rng(1234);
    for (int trial = 0; trial < 150; trial++) {
        Bytes text = random_words(rng, 1 + (int)(rng() % 40), 1 + (int)(rng() % 12));
        int measure = 300 + (int)(rng() % 2500);
        std::vector<LineView> v = compose(text, (int16_t)measure);
        std::vector<std::string> want = greedy(wt, std::string(text.begin(), text.end()), measure);
        std::vector<std::string> got;
        for (const LineView &l : v)
            got.push_back(line_text(l));
        EXPECT_EQ(got, want) << "trial " << trial << " measure " << measure;
        if (::testing::Test::HasFailure())
            break;
    }
}

// Random paragraphs with hyphen codes, fixed spaces, font changes and
// items; ragged and justified.
Bytes random_rich(std::mt19937 &rng) {
    Bytes b;
    int n = 20 + (int)(rng() % 300);
    for (int i = 0; i < n; i++) {
        unsigned k = rng() % 100;
        if (k < 60)
            b.push_back((uint8_t)letters[rng() % (sizeof letters - 1)]);
        else if (k < 75)
            b.push_back(' ');
        else if (k < 80)
            b.push_back((uint8_t)(rng() % 2 ? 22 : 2 + rng() % 6));
        else if (k < 83)
            b.push_back((uint8_t)(17 + rng() % 5));
        else if (k < 86)
            b.push_back('-');
        else if (k < 89)
            b = b + attr((uint8_t)(rng() % 2 ? 2 : 255));
        else if (k < 91)
            b = b + item(5, txt("hid"));
        else if (k < 92)
            b.push_back(13);
        else if (k < 94)
            b.push_back((uint8_t)(224 + rng() % 32));
        else
            b.push_back((uint8_t)(33 + rng() % 190));
    }
    return b;
}

// The text bytes between two placed stretches: only what a break drops.
bool droppable(const Bytes &t, size_t from, size_t to) {
    for (size_t p = from; p < to; p++) {
        uint8_t c = t[p];
        if (c == 32 || c == 21 || c == 13 || c == 25 || (c >= 17 && c <= 20) || (c >= 2 && c <= 7) ||
            c == 22 || c == 23)
            continue;
        if (c == 24 && p + 9 <= to) {
            p += 8;
            continue;
        }
        if (c == 26) {
            uint16_t l = (uint16_t)(t[p + 1] | (t[p + 2] << 8));
            p += 2 + l;
            if (p + 1 < to && t[p + 1] == 27)
                p++;
            continue;
        }
        return false;
    }
    return true;
}

TEST_F(Random, InvariantsOfComposedLines) {
    std::mt19937 rng(99);
    for (int trial = 0; trial < 300; trial++) {
        tag.flags = (uint16_t)((trial % 2 ? TAGF_JUSTIFIED : 0) | (trial % 3 ? TAGF_HYPHENATE : 0) |
                               (trial % 5 == 0 ? TAGF_KERNING : 0));
        Bytes text = random_rich(rng);
        text.push_back(25);
        int16_t measure = (int16_t)(200 + rng() % 3000);
        std::vector<LineView> v = compose(text, measure, 400);
        SCOPED_TRACE(testing::Message() << "trial " << trial << " measure " << measure);
        ASSERT_FALSE(v.empty());
        EXPECT_TRUE(v.back().result & TSR_PARA_END) << "the paragraph is set to its end";
        size_t placed = 0;
        for (size_t i = 0; i < v.size(); i++) {
            const LineView &l = v[i];
            EXPECT_EQ(l.run_sum(), l.width) << "line " << i;
            EXPECT_EQ(l.run_count, l.runs.size());
            EXPECT_LE(l.runs.size() + 1, (size_t)TS_LINE_RESERVE);
            bool forced = l.result & TSR_FORCED;
            bool justified = tag.flags & TAGF_JUSTIFIED;
            if (!forced) {
                EXPECT_LE(l.width, measure) << "line " << i << " " << show(l);
            }
            if (justified && !forced && l.result == TSR_LINE && i + 1 < v.size()) {
                // Lines that broke at a candidate are spread to the measure;
                // those ended by a line break keep their natural width.
                uint16_t e = l.end;
                bool by_return = e > 0 && text[e - 1] == 13 &&
                                 (l.runs.empty() || l.runs.back().offset + l.runs.back().count + 1 >= e);
                if (!by_return) {
                    EXPECT_EQ(l.width, measure) << "line " << i << " " << show(l);
                }
            }
            // Every character is placed once, in order.
            for (const RunView &r : l.runs) {
                if (r.tflags & RUNT_OWN_DATA)
                    continue;
                ASSERT_GE(r.offset, placed) << "line " << i;
                EXPECT_TRUE(droppable(text, placed, r.offset))
                    << "line " << i << " gap " << placed << ".." << r.offset;
                placed = r.offset + (r.flags & RUNF_ITEM_MASK ? 1 : r.count);
                if (r.count && (r.flags & RUNF_ITEM_MASK) && text[r.offset] == 26) {
                    placed = r.offset + 3 + (text[r.offset + 1] | (text[r.offset + 2] << 8));
                    if (placed < text.size() && text[placed] == 27)
                        placed++;
                }
            }
        }
        EXPECT_TRUE(droppable(text, placed, text.size())) << "tail from " << placed;
        EXPECT_EQ(slot_free(1), initial_free) << "no node leak";
        EXPECT_EQ(free_list_length(1), initial_free);
        if (::testing::Test::HasFailure())
            break;
    }
}

} // namespace
