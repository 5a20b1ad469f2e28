// Native 32-bit bitmaps of the window system: a DIB section on Windows, none elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pixvue {

// Zero-filled memory for the pixels of a picture. Large blocks come from the system
// directly where that is cheaper (fresh pages are zero already, and huge pages where the
// system has them, so that a picture of tens of megabytes does not pay a page fault per
// 4 KiB). Released with the owner.
struct PixelMemoryRelease {
  std::size_t Bytes = 0;
  void operator()(std::uint8_t* memory) const;
};
using PixelMemory = std::unique_ptr<std::uint8_t[], PixelMemoryRelease>;
// Null when the memory cannot be had (or bytes is 0).
PixelMemory AllocatePixelMemory(std::size_t bytes);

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

// A picture in the screen's own format (a device-compatible bitmap on Windows; plain
// 32-bit memory where there is no window system of the platform's own), kept as the
// source of later stretches. Owned: released with the object.
class ScreenBitmap {
 public:
  virtual ~ScreenBitmap() = default;
  virtual std::int32_t Width() const = 0;
  virtual std::int32_t Height() const = 0;
  // The native bitmap, or null where there is none.
  virtual NativeBitmapHandle Handle() const = 0;
  // The pixels, bottom-up rows of B, G, R, X, where the program can reach them; null
  // otherwise (a device-compatible bitmap).
  virtual const std::uint8_t* Bits() const = 0;
};

// A screen bitmap of width x height holding a one-to-one copy of the bottom-up
// B, G, R, X rows at bits (whose fourth byte is never drawn), or of the native bitmap
// native when it is given and usable. Null for an empty size or when the system gives
// no memory or no bitmap.
std::unique_ptr<ScreenBitmap> CreateScreenBitmap(std::int32_t width, std::int32_t height,
                                                 const std::uint8_t* bits,
                                                 NativeBitmapHandle native);

}  // namespace pixvue
