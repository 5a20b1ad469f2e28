// Native 32-bit bitmaps of the window system: a DIB section on Windows, none elsewhere.
#pragma once

#include <cstdint>
#include <memory>

namespace pixvue {

// The window system's bitmap handle (an HBITMAP on Windows), or null.
using NativeBitmapHandle = void*;

// One native 32-bit bottom-up bitmap whose pixel memory the program can reach. Owned:
// the handle is deleted with the object.
class NativeBitmap {
 public:
  virtual ~NativeBitmap() = default;
  virtual NativeBitmapHandle Handle() const = 0;
  virtual std::uint8_t* Bits() = 0;
  // Finishes the system's pending drawing, before the program touches the pixels.
  virtual void Flush() = 0;
};

// A native width x height bitmap with 32 bits per pixel, zero-filled; null where the
// platform has none or the system refuses one.
std::unique_ptr<NativeBitmap> CreateNativeBitmap32(std::int32_t width, std::int32_t height);

}  // namespace pixvue
