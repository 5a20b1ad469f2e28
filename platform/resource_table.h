// Resources built into a program that has no resource section of its own (the Linux
// window program): the same files as the Windows resource script, as byte arrays.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pixvue {

// Resource types by the Windows numbers.
inline constexpr std::uint16_t kResourceTypeGroupIcon = 14;  // an .ico file, whole

struct ResourceEntry {
  std::uint16_t Type = 0;
  std::string_view Name;
  std::span<const std::uint8_t> Bytes;
};

}  // namespace pixvue
