// Drawing on a window or on pixels in memory.
#pragma once

#include <cstdint>

#include "platform/geometry.h"
#include "platform/native_bitmap.h"

namespace pixvue {

// A 32-bit picture in caller-owned memory, laid out as a bottom-up device-independent
// bitmap: Height rows of Width * 4 bytes, the bottom row first, pixel bytes B, G, R, X.
// The fourth byte is not drawn. Empty when Width or Height is 0 or Bits is null.
struct BitmapPixels {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  const std::uint8_t* Bits = nullptr;
  // The same picture as a native bitmap (a Bitmap32 that has a handle, or a screen
  // bitmap), or null. A backend may copy from it instead of from Bits; both hold the
  // same pixels. A screen bitmap of the window system may have a handle and no Bits.
  NativeBitmapHandle Native = nullptr;

  bool Empty() const { return Width <= 0 || Height <= 0 || (Bits == nullptr && Native == nullptr); }
};

// The same, writable: the target of a memory canvas.
struct MutableBitmapPixels {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::uint8_t* Bits = nullptr;
  // The native bitmap whose pixel memory Bits is (a Bitmap32 that has a handle), or
  // null. A backend may then draw into it directly, with no copy of the pixels.
  NativeBitmapHandle Native = nullptr;

  bool Empty() const { return Width <= 0 || Height <= 0 || Bits == nullptr; }
};

// How a stretch combines or drops pixels (the Windows stretch-mode numbers).
enum class StretchMode : std::int32_t {
  BlackOnWhite = 1,  // dropped pixels are AND-ed: the default of a fresh memory canvas
  WhiteOnBlack = 2,  // dropped pixels are OR-ed
  ColorOnColor = 3,  // dropped pixels are deleted
  Halftone = 4,      // source blocks are averaged
};

// A surface to draw on, valid only inside the call that hands it out (a paint handler) or
// for the life of the object (a memory canvas). Coordinates are pixels with the origin at
// the top-left of the surface; everything is clipped to the surface. All copies are
// SRCCOPY: the source pixels replace the target's.
class Canvas {
 public:
  virtual ~Canvas() = default;

  // The size of the surface: a window's client area, or the memory bitmap's size.
  virtual Size Extent() const = 0;

  // Fills the rectangle with a solid colour (an empty or negative rectangle fills nothing).
  virtual void Fill(const Rect& area, Rgb color) = 0;

  // A one-to-one copy of the whole picture with its top-left corner at (x, y): every
  // target pixel inside the surface gets exactly the source pixel's B, G, R bytes.
  // Nothing for an empty picture. Offsets may be negative (the picture is cut).
  virtual void Draw(const BitmapPixels& picture, std::int32_t x, std::int32_t y) = 0;

  // The whole picture scaled into target with the given stretch mode (the target's
  // stretch mode is set to it first and stays so). Nothing for an empty picture or an
  // empty target. The resampling inside the mode belongs to the window system.
  virtual void Stretch(const BitmapPixels& picture, const Rect& target, StretchMode mode) = 0;
};

}  // namespace pixvue
