// Writing pictures as PNG files, for the PNG-compressed entries of icon files.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "icon/resample.h"

namespace pixvue {

// How hard the encoder works for a smaller file.
enum class PngEffort : std::uint8_t {
  Quick,     // per-row filters, one pass with short match chains (about zlib's level 5):
             // for pictures written to be read, such as those taken out of icons
  Fast,      // per-row filters, one compression pass
  Smallest,  // seven trials, the best of them again in full (see EncodePng)
};

// The picture as a PNG file of 8-bit RGBA (colour type 6), the form icon files hold PNG
// images in, also for pictures that are opaque or grey. No interlacing, and only the IHDR,
// IDAT and IEND chunks. Fast: each row's filter is the one whose filtered bytes, taken as
// signed, have the smallest sum of magnitudes, compressed by zlib at its highest level
// with shorter chains. Smallest: every filter choice (each filter type on every row, and
// the choice row by row, that one also with zlib's strategy for filtered data) so
// compressed, and the best of them again by level 9 in full; the smallest kept.
// Threaded: the trials, and the pieces of a large picture's data, on threads of their
// own; otherwise all on the calling thread. known: a zlib stream of these very pixels
// filtered as 8-bit RGBA (the image data of a PNG of them, ImageDataOfRgbaPng), which is
// kept where it is no longer than the encoder's; with the smallest effort also, without the
// full search, where it is more than 10% shorter than every trial. Empty when the picture is
// empty or memory runs out.
std::vector<std::uint8_t> EncodePng(const RgbaView& image, PngEffort effort = PngEffort::Smallest,
                                    bool threaded = true, std::span<const std::uint8_t> known = {});

// The image data (the IDAT chunks' data joined) of a PNG file of 8-bit RGBA without
// interlacing whose first chunk is IHDR, or empty for any other file. The span is into png,
// or into joined where there are several IDAT chunks.
std::span<const std::uint8_t> ImageDataOfRgbaPng(std::span<const std::uint8_t> png,
                                                 std::vector<std::uint8_t>& joined);

}  // namespace pixvue
