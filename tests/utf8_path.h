// A path from UTF-8 bytes, such as the source and data folders compiled into the tests:
// read as UTF-8 on every system (a narrow string would be read in the C library's code
// page on Windows, which is not the UTF-8 of the folder's name).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pixvue::test {

inline std::filesystem::path Utf8Path(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace pixvue::test
