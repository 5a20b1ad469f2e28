#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "shell/command_line.h"

namespace pixvue {
namespace {

struct ArgCase {
  std::string_view line;
  int index;
  const char* want;
};

class ParamStrTest : public ::testing::TestWithParam<ArgCase> {};

TEST_P(ParamStrTest, TakesTheArgumentByTheRule) {
  const ArgCase& c = GetParam();
  EXPECT_EQ(ParamStr(c.line, c.index), c.want) << "line [" << c.line << "] index " << c.index;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParamStrTest,
    ::testing::Values(
        // The program name comes first, quoted or not.
        ArgCase{"pixvue.exe /iz", 0, "pixvue.exe"}, ArgCase{"pixvue.exe /iz", 1, "/iz"},
        ArgCase{"\"C:\\Program Files\\pixvue.exe\" /iz", 0, "C:\\Program Files\\pixvue.exe"},
        ArgCase{"\"C:\\Program Files\\pixvue.exe\" /iz", 1, "/iz"},
        // Missing arguments are empty.
        ArgCase{"pixvue.exe", 1, ""}, ArgCase{"", 0, ""}, ArgCase{"pixvue.exe   ", 1, ""},
        ArgCase{"pixvue.exe a", 5, ""}, ArgCase{"pixvue.exe a", -1, ""},
        // Every code from 1 to 32 separates; 33 and above do not.
        ArgCase{"p\t\x01\x1f"
                "a\nb",
                1, "a"},
        ArgCase{"p\t\x01\x1f"
                "a\nb",
                2, "b"},
        ArgCase{"p a!b", 1, "a!b"}, ArgCase{"p \xE9t\xE9 x", 1, "\xE9t\xE9"},
        // A zero byte ends the line.
        ArgCase{std::string_view("p a\0b c", 7), 1, "a"},
        ArgCase{std::string_view("p a\0b c", 7), 2, ""},
        // Quotes: a quoted stretch keeps its blanks; quotes round the whole argument go.
        ArgCase{"p \"/iz\"", 1, "/iz"}, ArgCase{"p \"a b\" c", 1, "a b"},
        ArgCase{"p \"a b\" c", 2, "c"}, ArgCase{"p a\"b c\"d e", 1, "a\"b c\"d"},
        ArgCase{"p a\"b c\"d e", 2, "e"}, ArgCase{"p \"a b\"c", 1, "\"a b\"c"},
        ArgCase{"p \"unclosed x", 1, "\"unclosed x"}, ArgCase{"p \"", 1, "\""},
        ArgCase{"p \"x\"\"y\"", 1, "x\"\"y"},
        // An empty quoted pair where an argument would start is skipped like a blank.
        ArgCase{"p \"\" /iz", 1, "/iz"}, ArgCase{"p \"\"\"\" /iz", 1, "/iz"},
        ArgCase{"p \"\"/iz", 1, "/iz"}, ArgCase{"p \"\"", 1, ""},
        // ... but not inside an argument.
        ArgCase{"p a\"\"b", 1, "a\"\"b"}));

}  // namespace
}  // namespace pixvue
