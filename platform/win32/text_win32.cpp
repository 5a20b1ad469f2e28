/*
 * Turns code-page bytes into UTF-16 with MultiByteToWideChar, called once to measure and once to
 * fill the string.
 */
#include "platform/win32/text_win32.h"

#include <windows.h>

#include <algorithm>
#include <climits>

namespace pixvue::win32 {

std::wstring WideFromCodePage(std::string_view bytes, std::uint32_t code_page) {
  if (bytes.empty()) return {};
  const int length = static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
  UINT page = code_page;
  // The explicit length means that the input needs no terminator and none is counted.
  int wide_length = ::MultiByteToWideChar(page, 0, bytes.data(), length, nullptr, 0);
  if (wide_length <= 0) {
    // Kept in page because the filling call must use the code page that was measured.
    page = CP_ACP;
    wide_length = ::MultiByteToWideChar(page, 0, bytes.data(), length, nullptr, 0);
    if (wide_length <= 0) return {};
  }
  std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
  ::MultiByteToWideChar(page, 0, bytes.data(), length, wide.data(), wide_length);
  return wide;
}

}  // namespace pixvue::win32
