// The sample text of the Interactive Definition dialog.
#include "rcvapp/impview.h"

#include "rcv/recipe.h"
#include "win/kernel.h"

namespace rcvapp {

namespace {

// Appends up to the sample's size; false once it is full.
struct Sample {
    std::string text;
    bool put(char c) {
        if (text.size() >= SAMPLE_CHARS)
            return false;
        text.push_back(c);
        return true;
    }
    // With room for one more character the '\r' is kept and the '\n' refused; the false result
    // then stops the caller.
    bool line_end() { return put('\r') && put('\n'); }
};

// Gives exactly one character for each byte, which lets a caret position be turned back into a
// byte count. Blanks become dots, and control bytes become 0x01 so that they cannot break a line.
char shown(uint8_t b) {
    if (b == ' ')
        return '.';
    if (b < 0x20)
        return 0x01;
    return (char)b;
}

// With offset 3 and widths 2 and 4, the header line takes positions 0 to 4 with its line end, the
// fields start at 5 and 9, and the rest at 15. FieldLineStart computes the same numbers, so the
// two must change together.
void fixed(const std::string &data, const SampleLayout &l, Sample &s) {
    size_t at = 0;
    if (l.offset > 0) {
        for (; at < l.offset && at < data.size(); at++)
            if (!s.put(shown((uint8_t)data[at])))
                return;
        if (!s.line_end())
            return;
    }
    for (uint32_t w : l.widths) {
        if (at >= data.size())
            return;
        for (uint32_t i = 0; i < w && at < data.size(); i++, at++)
            if (!s.put(shown((uint8_t)data[at])))
                return;
        if (!s.line_end())
            return;
    }
    // What follows the last field stays on one unbroken line; on_split cuts new fields from it.
    for (; at < data.size(); at++)
        if (!s.put(shown((uint8_t)data[at])))
            return;
}

void delimited(const std::string &data, const SampleLayout &l, Sample &s) {
    size_t at = 0;
    for (uint32_t w : l.widths) {
        std::string value;
        bool quoted = false;
        for (; at < data.size(); at++) {
            char c = data[at];
            // Quotes are dropped from the value, but between them delimiters and line breaks count
            // as data.
            if (c == '"') {
                quoted = !quoted;
                continue;
            }
            if (!quoted && (c == l.delimiter || c == '\r' || c == '\n'))
                break;
            value.push_back(c);
        }
        // The delimiter (or the line's end) after the value.
        if (at < data.size() && data[at] == '\r')
            at++;
        // After "\r\n" the step above has passed the '\r' and this one passes the '\n'; after a
        // delimiter this is the only step.
        if (at < data.size())
            at++;
        // Each line gets exactly w characters, as FieldLineStart expects: "ab" at width 4 becomes
        // "ab..", and longer values are cut.
        for (uint32_t i = 0; i < w; i++)
            if (!s.put(i < value.size() ? value[i] : '.'))
                return;
        if (!s.line_end())
            return;
    }
}

} // namespace

std::string BuildSample(const uint8_t *bytes, size_t count, const SampleLayout &layout) {
    if (count > SAMPLE_BYTES)
        count = SAMPLE_BYTES;
    std::string data((const char *)bytes, count);
    // The conversion maps byte to byte, so it can run in place and leaves the length unchanged.
    if (layout.oem && count > 0)
        OemToAnsiBuff(data.c_str(), data.data(), (UINT)count);
    Sample s;
    if (layout.kind == IMP_DELIMITED)
        delimited(data, layout, s);
    else
        fixed(data, layout, s);
    return s.text;
}

// The 2 is the line end after each line. When k equals the number of fields, the result is the
// start of the data after the last one.
uint32_t FieldLineStart(const SampleLayout &layout, size_t k) {
    uint32_t at = layout.offset > 0 ? layout.offset + 2 : 0;
    for (size_t i = 0; i < k && i < layout.widths.size(); i++)
        at += layout.widths[i] + 2;
    return at;
}

// A caret at the very end of a line still belongs to that line. With widths 2 and 4 and no header,
// caret 2 gives field 0 and caret 3 gives field 1. Header positions give field 0, positions past
// the fields give the last one, and an empty list gives 0.
size_t FieldAtCaret(const SampleLayout &layout, uint32_t caret) {
    size_t n = layout.widths.size();
    for (size_t k = 0; k < n; k++)
        if (FieldLineStart(layout, k) + layout.widths[k] >= caret)
            return k;
    return n ? n - 1 : 0;
}

} // namespace rcvapp
