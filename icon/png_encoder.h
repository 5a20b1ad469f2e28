// Writing pictures as PNG files, for the PNG-compressed entries of icon files.
#pragma once

#include <cstdint>
#include <vector>

#include "icon/resample.h"

namespace pixvue {

// How hard the encoder works for a smaller file.
enum class PngEffort : std::uint8_t {
  Quick,     // per-row filters, one pass with short match chains (about zlib's level 5):
             // for pictures written to be read, such as those taken out of icons
  Fast,      // per-row filters, one compression pass
  Smallest,  // three trials on three threads (see EncodePng); the smallest is kept
};

// The picture as a PNG file at 8 bits a sample, in the smallest layout that holds it
// exactly: RGBA, RGB when every pixel is opaque, grey and alpha or grey when every pixel
// is grey as well. No interlacing, and only the IHDR, IDAT and IEND chunks. Each row's
// filter is the one whose filtered bytes, taken as signed, have the smallest sum of
// magnitudes, compressed by zlib at its highest level; the smallest effort also tries
// zlib's strategy for filtered data and the picture unfiltered, and keeps the smallest.
// Empty when the picture is empty or memory runs out.
std::vector<std::uint8_t> EncodePng(const RgbaView& image, PngEffort effort = PngEffort::Smallest);

}  // namespace pixvue
