// Plain, direct models of the inflater, the checksums and the PNG decoder: one bit at a
// time, no lookup tables, every rule written out as it is stated. They are slow on
// purpose; tests and fuzz targets compare the fast code in png/ with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pixvue::reference {

// CRC-32 with a 16-entry table, each byte in two 4-bit steps, low half first.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t length);

// Adler-32, reducing s1 and s2 after every run of at most 5552 bytes.
std::uint32_t Adler32(const std::uint8_t* data, std::size_t length);

// Inflate into one growing block: false on any failure.
bool Inflate(const std::uint8_t* input, std::size_t inputLength, bool zlibWrapped,
             std::vector<std::uint8_t>& output);

// PNG decoding to R, G, B, A. A pixel whose palette index is at or beyond the palette's
// length is 0, 0, 0, 0.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};
bool DecodePng(const std::uint8_t* data, std::size_t size, Image& image);

}  // namespace pixvue::reference
