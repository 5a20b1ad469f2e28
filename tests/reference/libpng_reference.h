// libpng as a second opinion: 8-bit R, G, B, A the way a program using libpng gets them
// (palette and low depths expanded, tRNS to alpha, grey to RGB, an opaque alpha added, and
// 16-bit samples scaled with exact rounding by png_set_scale_16). Only native builds have
// it (the tests that use it are left out where libpng is missing).
#pragma once

#include <cstddef>
#include <cstdint>

#include "tests/reference/reference_png.h"

namespace pixvue::reference {

// False when libpng refuses the file (image is then empty).
bool DecodeWithLibpng(const std::uint8_t* data, std::size_t size, Image& image);

}  // namespace pixvue::reference
