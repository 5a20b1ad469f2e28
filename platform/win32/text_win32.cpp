/*
 * Each conversion calls the system twice, first without a buffer to measure, then to fill a string
 * of that size; empty input or a failed measurement gives an empty string.
 */
#include "platform/win32/text_win32.h"

#include <windows.h>

#include <algorithm>
#include <climits>

namespace pixvue::win32 {

std::wstring WideFromCodePage(std::string_view bytes, std::uint32_t code_page) {
  if (bytes.empty()) return {};
  // The explicit length lets the view lack a terminator, and none is counted.
  const int length = static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
  UINT page = code_page;
  int wide_length = ::MultiByteToWideChar(page, 0, bytes.data(), length, nullptr, 0);
  if (wide_length <= 0) {
    // Changing page itself makes the fill below use the code page that was measured.
    page = CP_ACP;
    wide_length = ::MultiByteToWideChar(page, 0, bytes.data(), length, nullptr, 0);
    if (wide_length <= 0) return {};
  }
  std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
  ::MultiByteToWideChar(page, 0, bytes.data(), length, wide.data(), wide_length);
  return wide;
}

std::string AnsiFromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX));
  // Counts bytes, not characters: in UTF-8, one "é" gives 2.
  const int bytes =
      ::WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string out(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, text.data(), length, out.data(), bytes, nullptr, nullptr);
  return out;
}

}  // namespace pixvue::win32
