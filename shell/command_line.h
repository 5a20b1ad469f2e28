// Arguments from the process's command line.
#pragma once

#include <string>
#include <string_view>

namespace pixvue {

// Argument number index of command_line (0 is the program), by this rule:
//   - characters with codes 1 to 32 separate arguments, and so does a pair of double
//     quotes with nothing between them met where an argument would start;
//   - an argument runs up to the next character with a code of 32 or less; a double
//     quote in it opens a stretch that runs to the next double quote (or the end),
//     and blanks in that stretch belong to the argument;
//   - an argument of two or more characters that begins and ends with a double quote
//     loses those two quotes; other quotes stay;
//   - a missing argument is the empty string.
// The line ends at its end or at a zero byte.
std::string ParamStr(std::string_view command_line, int index);

}  // namespace pixvue
