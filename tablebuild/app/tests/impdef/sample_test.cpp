// The sample of the Interactive Definition dialog over import bytes: the
// header line, one line per field, blanks and control bytes made visible,
// delimited values padded, and a sample that stops at its size.
#include "rcvapp/impview.h"

#include "rcv/recipe.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using rcvapp::BuildSample;
using rcvapp::SampleLayout;

std::string sample(const std::string &bytes, const SampleLayout &l) {
    return BuildSample((const uint8_t *)bytes.data(), bytes.size(), l);
}

TEST(ImpSample, FixedRecordsAfterAHeader) {
    std::string header(128, 'H');
    SampleLayout l;
    l.offset = 128;
    l.widths = {3, 4};
    std::string s = sample(header + "ab c\tde fgh", l);
    EXPECT_EQ(s, header + "\r\nab.\r\nc\x01"
                          "de\r\n.fgh");
    EXPECT_EQ(rcvapp::FieldLineStart(l, 0), 130u);
    EXPECT_EQ(rcvapp::FieldLineStart(l, 1), 135u);
    EXPECT_EQ(s.substr(135, 4), "c\x01"
                                "de");
    // The caret at the end of a line still belongs to its field.
    EXPECT_EQ(rcvapp::FieldAtCaret(l, 133), 0u);
    EXPECT_EQ(rcvapp::FieldAtCaret(l, 135), 1u);
    EXPECT_EQ(rcvapp::FieldAtCaret(l, 150), 1u);
}

TEST(ImpSample, OemBytesUnlessTheCharacterSetIsAnsi) {
    SampleLayout l;
    l.kind = IMP_SDF;
    EXPECT_EQ(sample("\x81", l), "\xFC"); // u with diaeresis
    l.oem = false;
    EXPECT_EQ(sample("\x81", l), "\x81");
}

TEST(ImpSample, DelimitedValuesArePaddedAndTheSampleEndsAfterTheLastField) {
    SampleLayout l;
    l.kind = IMP_DELIMITED;
    l.widths = {5, 3, 4};
    std::string s = sample("\"a,b\",12,x y\r\nnext,line,here\r\n", l);
    EXPECT_EQ(s, "a,b..\r\n12.\r\nx y.\r\n");
    l.delimiter = '\t';
    l.widths = {2, 2};
    EXPECT_EQ(sample("abc\td\r\n", l), "ab\r\nd.\r\n");
}

TEST(ImpSample, LongRecordsStopAtTheSampleSize) {
    SampleLayout l;
    l.widths.assign(RCP_MAXFIELDS, 9999);
    std::string bytes(rcvapp::SAMPLE_BYTES + 100, 'x');
    std::string s = sample(bytes, l);
    ASSERT_EQ(s.size(), (size_t)rcvapp::SAMPLE_BYTES + 2); // only the bytes read
    l.kind = IMP_DELIMITED;
    s = sample("a,b\r\n", l);
    EXPECT_EQ(s.size(), (size_t)rcvapp::SAMPLE_CHARS);
    EXPECT_EQ(s.substr(0, 3), "a..");
    // Positions past the sample are still computed.
    EXPECT_EQ(rcvapp::FieldLineStart(l, 127), 127u * 10001u);
    EXPECT_EQ(rcvapp::FieldAtCaret(l, 1000000), 99u);
}

} // namespace
