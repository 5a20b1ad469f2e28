// Writing pictures as PNG files, for the PNG-compressed entries of icon files.
#pragma once

#include <cstdint>
#include <vector>

#include "icon/resample.h"

namespace pixvue {

// How hard the encoder works for a smaller file.
enum class PngEffort : std::uint8_t {
  Fast,      // one filter choice, one compression pass
  Smallest,  // several filter choices and compression strategies; the smallest is kept
};

// The picture as a PNG file: 8-bit RGBA, or 8-bit RGB when every pixel is opaque, no
// interlacing, and only the IHDR, IDAT and IEND chunks. Each row's filter is the one
// whose filtered bytes, taken as signed, have the smallest sum of magnitudes. Empty when
// the picture is empty or memory runs out.
std::vector<std::uint8_t> EncodePng(const RgbaView& image, PngEffort effort = PngEffort::Smallest);

}  // namespace pixvue
