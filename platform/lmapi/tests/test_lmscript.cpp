// The automation script reader: words, procedures and their arguments.
#include <gtest/gtest.h>

#include "lmapi/lmapi.h"
#include "lmscript.h"

namespace {

// One script covers comments, blank lines, DOS line ends, quoting, a dash and left-out arguments;
// its last line has no line end.
TEST(LmScript, LinesBecomeProceduresWithTheirArguments) {
    std::vector<LMSCRIPTLINE> lines;
    std::string error;
    ASSERT_TRUE(lmscript_read("# a comment\n\nLOADCHAPT C:\\DOCS\\A.CHP\r\n"
                              "-createfra \"Logo one\" \"\" 3000 -2 /tmp/x.txt\n"
                              "PRINTCHAP\nSETPRINTF \"\"\nGETLASTCO 65535\napi_set_first_side 1",
                              &lines, &error))
        << error;
    // Eight lines less the comment and the blank one. The test stops here on a mismatch, since the
    // checks below index the list.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].proc, LMAPI_LOADCHAPT);
    EXPECT_EQ(lines[0].number, 3);
    EXPECT_EQ(lines[0].args, (std::vector<std::string>{"C:\\DOCS\\A.CHP"}));
    EXPECT_TRUE(lines[1].tolerant);
    // Written in small letters in the script, but stored as the table spells it.
    EXPECT_EQ(lines[1].name, "CREATEFRA");
    // Five arguments are given; the last three are capitals in "sswwPWWW" and are filled with "0".
    EXPECT_EQ(lines[1].args,
              (std::vector<std::string>{"Logo one", "", "3000", "-2", "/tmp/x.txt", "0", "0", "0"}));
    EXPECT_EQ(lines[2].args, (std::vector<std::string>{"0", "0"})) << "words left out are 0";
    EXPECT_EQ(lines[3].args, (std::vector<std::string>{"", "0"})) << "an empty path switches files off";
    int v = 0;
    ASSERT_TRUE(lmscript_word(lines[4].args[0], &v));
    EXPECT_EQ(v, -1) << "a word is 16 bits";
    EXPECT_EQ(lines[5].proc, LMAPI_SETFIRSTSIDE);
}

// Each case pairs a faulty script with a piece of the message it must give. The first two also
// check the line number, the second after a blank line.
TEST(LmScript, BadLinesAreNamedAndNothingIsRead) {
    struct Case {
        const char *text, *says;
    } cases[] = {
        {"LOADCHAPT\n", "line 1: LOADCHAPT takes 1 arguments, not 0"},
        {"\nGETLASTCO one\n", "line 2: argument 1 of GETLASTCO is no number"},
        {"GETLASTCO 70000\n", "is no number"},
        {"REDRAW 1 2\n", "REDRAW takes 1 arguments, not 2"},
        {"FORMAT C:\n", "no procedure is called \"FORMAT\""},
        {"LOADCHAPT \"C:\\A.CHP\n", "a quoted word is not closed"},
        {"-\n", "a procedure name was expected"},
    };
    for (const Case &c : cases) {
        std::vector<LMSCRIPTLINE> lines;
        std::string error;
        EXPECT_FALSE(lmscript_read(c.text, &lines, &error)) << c.text;
        // Only a part of the message is looked for, so the text around it may change.
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    // "- NAME" with a blank is a line that may fail, too.
    std::vector<LMSCRIPTLINE> lines;
    std::string error;
    // The dash is a word of its own here, so SAVECHAPT must move up to be the name, with no
    // argument counted.
    ASSERT_TRUE(lmscript_read("- SAVECHAPT\n", &lines, &error)) << error;
    EXPECT_TRUE(lines[0].tolerant);
}

} // namespace
