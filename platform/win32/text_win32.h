// Text conversions between the program's bytes and the system's UTF-16.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pixvue::win32 {

// The bytes read in the given code page. Where the system does not know the code page,
// they are read in the ANSI code page instead.
std::wstring WideFromCodePage(std::string_view bytes, std::uint32_t code_page);

// UTF-16 text as the program's bytes: in the ANSI code page, which the program's manifest
// makes UTF-8.
std::string AnsiFromWide(std::wstring_view text);

}  // namespace pixvue::win32
