// Files the end-to-end tests show and convert: small PNGs whose every pixel differs,
// large ones written a row at a time (so that a 16384 x 16384 picture costs the test
// little memory), and the icons pixvue-convert writes for a PNG, the bytes the
// program's own icons must have.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/gtk_e2e/virtual_display.h"

namespace pixvue::gtk_e2e {

using Bytes = std::vector<std::uint8_t>;

std::optional<Bytes> ReadFile(const fs::path& path);
bool WriteFile(const fs::path& path, const Bytes& bytes);

// An 8-bit RGBA PNG of straight RGBA bytes, top row first.
bool WriteRgbaPng(const fs::path& path, int width, int height, const Bytes& rgba);
// A picture whose every pixel is its own, alpha through 0, 128, 255 and between.
Bytes VariedRgba(int width, int height, int seed);
bool WriteVariedPng(const fs::path& path, int width, int height, int seed);

// What the view shows of RGBA pixels: each blended over silver, as loading blends it.
Shot OverSilver(int width, int height, const Bytes& rgba);

// A large opaque picture in a few colours, written a row at a time: the pixel (x, y)
// has palette[IndexAt(x, y)], which changes every 32 pixels both ways.
struct BlockPicture {
  int Width = 0;
  int Height = 0;
  std::vector<Rgb> Palette;
  std::size_t IndexAt(long long x, long long y) const {
    return static_cast<std::size_t>((x / 32) * 3 + (y / 32) * 5) % Palette.size();
  }
  Rgb At(long long x, long long y) const { return Palette[IndexAt(x, y)]; }
};
BlockPicture Blocks(int width, int height);
bool WriteBlockPng(const fs::path& path, const BlockPicture& picture);

// The icon pixvue-convert writes for the PNG (into a folder of its own under scratch),
// or nothing when it writes none.
std::optional<Bytes> ReferenceIcon(const fs::path& png, const fs::path& scratch);

// The names in a folder, sorted.
std::vector<std::string> Names(const fs::path& folder);

}  // namespace pixvue::gtk_e2e
