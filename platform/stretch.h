// The resampling behind the canvases that draw into memory (pixel_canvas.h), standing for
// the system's stretch modes:
//   Halftone: each target pixel is the average of the source area it covers, every source
//     pixel weighted by the part of it inside that area (a box filter), rounded to nearest
//     (an exact half up);
//   BlackOnWhite / WhiteOnBlack: each target pixel is the AND (OR) of the source pixels that
//     fall onto it when the picture shrinks, and the nearest source pixel when it grows;
//   ColorOnColor: the nearest source pixel (the others are dropped).
// A source pixel s of n falls onto target pixel d of m when its centre does:
// d = floor((2s + 1) * m / (2n)). The nearest source pixel of target pixel d is the one
// that holds the target pixel's centre: s = floor((2d + 1) * n / (2m)).
// Only the target pixels inside the surface are worked out; integer arithmetic throughout,
// so the bytes are the same on every machine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/canvas.h"

namespace pixvue {

// Writable 32-bit B, G, R, X pixels: Height rows of Stride bytes, the top row first unless
// BottomUp.
struct PixelSurface {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::uint8_t* Bits = nullptr;
  std::size_t Stride = 0;
  bool BottomUp = false;
};

// Resamples the whole picture (bottom-up rows, its Bits) into target on the surface; each
// pixel written gets 0 as its fourth byte. Nothing for an empty picture or target. False
// only when the working memory could not be had (nothing or part of the target is then
// written).
bool StretchPixels(const BitmapPixels& picture, const Rect& target, const PixelSurface& surface,
                   StretchMode mode);

}  // namespace pixvue
