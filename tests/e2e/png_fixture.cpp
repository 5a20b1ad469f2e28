/*
 * Builds a PNG in memory from raw 8-bit samples without compressing them. Rows gain a filter byte,
 * the result is cut into stored deflate blocks inside a zlib stream, and that stream becomes the
 * IDAT chunk between IHDR plus the caller's chunks and IEND. Checksums come from the program's own
 * Adler32 and Crc32.
 */
#include "png_fixture.h"

#include <algorithm>
#include <cstddef>

#include "png/adler32.h"
#include "png/crc32.h"

namespace pixvue::e2e {
namespace {

void PutBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(v >> shift));
}

}  // namespace

std::vector<std::uint8_t> StoredPng(int width, int height, std::uint8_t colour_type,
                                    const std::vector<std::uint8_t>& samples,
                                    const PngChunks& before_data) {
  std::vector<std::uint8_t> raw;
  // The row length is derived from the samples, not from width and colour type, so height must not
  // be zero and the caller's sample count must fit the header.
  const std::size_t row = samples.size() / static_cast<std::size_t>(height);
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), samples.begin() + static_cast<std::ptrdiff_t>(y * row),
               samples.begin() + static_cast<std::ptrdiff_t>((y + 1) * row));
  }
  std::vector<std::uint8_t> zlib = {0x78, 0x01};
  // A stored block holds at most 65535 bytes, its length and the complement low byte first. 70000
  // raw bytes give a block of 65535 with flag 0, then one of 4465 (0x1171) with flag 1, written 71
  // 11 8E EE.
  for (std::size_t at = 0; at < raw.size(); at += 65535) {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    zlib.push_back(at + n == raw.size() ? 1 : 0);
    zlib.push_back(static_cast<std::uint8_t>(n));
    zlib.push_back(static_cast<std::uint8_t>(n >> 8));
    zlib.push_back(static_cast<std::uint8_t>(~n));
    zlib.push_back(static_cast<std::uint8_t>(~n >> 8));
    zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                raw.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  PutBe32(zlib, Adler32(raw.data(), raw.size()));
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto chunk = [&](const std::string& type, const std::vector<std::uint8_t>& data) {
    // The length counts the data alone, while the CRC covers type and data.
    PutBe32(png, static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> typed(type.begin(), type.end());
    typed.insert(typed.end(), data.begin(), data.end());
    png.insert(png.end(), typed.begin(), typed.end());
    PutBe32(png, Crc32(typed.data(), typed.size()));
  };
  std::vector<std::uint8_t> ihdr;
  PutBe32(ihdr, static_cast<std::uint32_t>(width));
  PutBe32(ihdr, static_cast<std::uint32_t>(height));
  ihdr.insert(ihdr.end(), {8, colour_type, 0, 0, 0});
  chunk("IHDR", ihdr);
  for (const auto& [type, data] : before_data)
    chunk(type, data);
  chunk("IDAT", zlib);
  chunk("IEND", {});
  return png;
}

}  // namespace pixvue::e2e
