/*
 * Checks from a table that VisibleName turns control characters and bytes that are not valid UTF-8
 * into backslash escapes, and leaves other text, valid non-ASCII included, as it is.
 */
#include "app/visible_name.h"

#include <gtest/gtest.h>

#include <string>

namespace quill {
namespace {

struct Case {
  const char* label;
  // A std::string, since a name may hold a zero byte, as in DeleteAndNul with its explicit length
  // of 4.
  std::string name;
  std::string shown;
};

class VisibleNameTest : public testing::TestWithParam<Case> {};

TEST_P(VisibleNameTest, EscapesWhatCouldDriveATerminal) {
  EXPECT_EQ(VisibleName(GetParam().name), GetParam().shown);
}

// C2 9B is valid UTF-8 for the control U+009B, yet both bytes are escaped, in octal: 302 and 233.
// Split literals stop \x9B from taking in the hex digits after it.
INSTANTIATE_TEST_SUITE_P(
    Names, VisibleNameTest,
    testing::Values(
        Case{"Plain", "photo 1.png", "photo 1.png"},
        Case{"NonAsciiLetters", "f\xC3\xBC\x72 \xE2\x82\xAC \xF0\x9F\x98\x80",
             "f\xC3\xBC\x72 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        Case{"EscapeSequence", "a\x1B[8mhidden\x1B[0m.png",
             "a\\e[8mhidden\\e[0m.png"},
        Case{"LineBreaks", "b\nline\r\tc.png", "b\\nline\\r\\tc.png"},
        Case{"DeleteAndNul", std::string("a\x7F\0b", 4), "a\\177\\000b"},
        Case{"WindowsPath", "C:\\a\\n.png", "C:\\a\\n.png"},
        Case{"C1ControlInUtf8",
             "a\xC2\x9B"
             "31mb",
             "a\\302\\23331mb"},
        Case{"LoneC1Byte",
             "a\x9B"
             "b",
             "a\\233b"},
        Case{"CutSequence", "a\xE2\x82", "a\\342\\202"},
        Case{"Overlong", "\xC0\xAF", "\\300\\257"},
        Case{"Surrogate", "\xED\xA0\x80", "\\355\\240\\200"}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.label; });

}  // namespace
}  // namespace quill
