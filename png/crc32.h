// CRC-32 as PNG chunks use it: reflected polynomial 0xEDB88320, initial value all ones,
// final complement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pixvue {

// The CRC-32 of length bytes at data; length 0 gives 0.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t length);
inline std::uint32_t Crc32(std::span<const std::uint8_t> data) {
  return Crc32(data.data(), data.size());
}

// Continues a CRC-32: Crc32Update(Crc32(a), b) == Crc32(a followed by b). Start from 0.
std::uint32_t Crc32Update(std::uint32_t crc, const std::uint8_t* data, std::size_t length);

}  // namespace pixvue
