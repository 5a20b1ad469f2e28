/*
 * Finds one argument by walking the line from the left, one argument per pass of the outer loop,
 * until the wanted number is reached or the text runs out; nothing is kept between calls.
 */
#include "shell/command_line.h"

namespace pixvue {

namespace {

bool IsSeparator(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code >= 1 && code <= 32;
}

}  // namespace

std::string ParamStr(std::string_view command_line, int index) {
  if (index < 0) return {};
  const std::size_t zero = command_line.find('\0');
  if (zero != std::string_view::npos) command_line = command_line.substr(0, zero);

  std::size_t p = 0;
  const std::size_t n = command_line.size();
  for (int current = 0;; ++current) {
    // Separators, and empty quoted pairs where an argument would start.
    while (true) {
      while (p < n && IsSeparator(command_line[p]))
        ++p;
      if (p + 1 < n && command_line[p] == '"' && command_line[p + 1] == '"') {
        // Only a pair at the start of an argument is dropped, so ""abc gives abc, while a"" stays
        // whole.
        p += 2;
        continue;
      }
      break;
    }
    if (p >= n) return {};
    const std::size_t start = p;
    while (p<n&& static_cast<unsigned char>(command_line[p])> 32) {
      if (command_line[p] == '"') {
        ++p;
        while (p < n && command_line[p] != '"')
          ++p;
        if (p < n) ++p;  // the closing quote
      } else {
        ++p;
      }
    }
    if (current == index) {
      std::string_view arg = command_line.substr(start, p - start);
      // The size test keeps a lone quote from counting as both ends; "a b" gives a b, and x"a b"
      // keeps its quotes.
      if (arg.size() >= 2 && arg.front() == '"' && arg.back() == '"') {
        arg = arg.substr(1, arg.size() - 2);
      }
      return std::string(arg);
    }
  }
}

}  // namespace pixvue
