// Bitmap32: a 32-bit picture in memory, the form in which decoded pixels reach the icon
// writer and the image view.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/native_bitmap.h"

namespace pixvue {

// The 40-byte header that describes a device-independent bitmap, field for field as the
// window system and the icon file format lay it out.
struct BitmapInfoHeader {
  std::uint32_t biSize = 40;
  std::int32_t biWidth = 0;
  std::int32_t biHeight = 0;  // positive: rows stored bottom-up
  std::uint16_t biPlanes = 1;
  std::uint16_t biBitCount = 32;
  std::uint32_t biCompression = 0;  // uncompressed
  std::uint32_t biSizeImage = 0;
  std::int32_t biXPelsPerMeter = 0;
  std::int32_t biYPelsPerMeter = 0;
  std::uint32_t biClrUsed = 0;
  std::uint32_t biClrImportant = 0;
};

// Width x Height pixels, each the four bytes B, G, R, A, rows of Width * 4 bytes with
// the bottom row first. A bitmap with no width or no height is empty: it has no header,
// no pixels and no handle. The pixels live in plain memory until GetHandle moves them
// into a native bitmap of the window system (where there is one); the bytes stay the
// same.
class Bitmap32 {
 public:
  Bitmap32() = default;
  Bitmap32(Bitmap32&& other) noexcept;
  Bitmap32& operator=(Bitmap32&& other) noexcept;
  Bitmap32(const Bitmap32&) = delete;
  Bitmap32& operator=(const Bitmap32&) = delete;
  ~Bitmap32() = default;

  // The largest picture a bitmap holds: its pixel bytes must fit a signed 32-bit count.
  static constexpr std::int64_t kMaxPixelBytes = 0x7FFFFFFF;

  // Makes a zero-filled bitmap of width x height (empty when either is 0). False, with
  // the bitmap left empty, for a negative size, a picture over kMaxPixelBytes or when
  // the memory cannot be had.
  bool Create(std::int32_t width, std::int32_t height);

  // Create, with the pixels in a native bitmap of the window system from the start where
  // there is one and the system gives it (as Create followed by GetHandle, without the
  // copy); in plain memory otherwise. False as for Create.
  bool CreateWithHandle(std::int32_t width, std::int32_t height);

  // New width and height, with fresh zero-filled pixel memory (and a fresh handle when
  // the bitmap had one, as CreateWithHandle). 0 for either makes it empty. False as for
  // Create. The size is checked before anything is allocated.
  bool SetSize(std::int32_t width, std::int32_t height);

  // Makes this bitmap an independent copy of other, in plain memory. False, with this
  // bitmap left empty, when the memory cannot be had.
  bool CopyFrom(const Bitmap32& other);

  // Reverses the order of the rows: row y from the top becomes row Height - 1 - y.
  void FlipVertical();

  // The native bitmap, made on first use from the header and the pixels; none for an
  // empty bitmap, on a platform without native bitmaps, or when the system refuses one
  // (the bitmap then stays in plain memory, unchanged).
  NativeBitmapHandle GetHandle();
  bool HasHandle() const { return native_ != nullptr; }

  // Frees the pixels, the header and the handle: the bitmap becomes empty.
  void Release();

  bool Empty() const { return width_ == 0 || height_ == 0; }
  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  std::int32_t ScanLineSize() const { return scan_line_size_; }
  std::int32_t PixelsSize() const { return pixels_size_; }
  // The header, or null for an empty bitmap.
  const BitmapInfoHeader* Header() const { return Empty() ? nullptr : &header_; }
  // The pixel memory, bottom row first; null for an empty bitmap.
  std::uint8_t* Pixels() { return pixels_; }
  const std::uint8_t* Pixels() const { return pixels_; }
  // Row y counted from the top (0 is the top row); y must be below Height.
  std::uint8_t* ScanLine(std::int32_t y) {
    return pixels_ +
           static_cast<std::size_t>(height_ - 1 - y) * static_cast<std::size_t>(scan_line_size_);
  }
  const std::uint8_t* ScanLine(std::int32_t y) const {
    return pixels_ +
           static_cast<std::size_t>(height_ - 1 - y) * static_cast<std::size_t>(scan_line_size_);
  }

 private:
  bool Allocate(std::int32_t width, std::int32_t height, bool native);

  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  BitmapInfoHeader header_{};
  std::int32_t scan_line_size_ = 0;
  std::int32_t pixels_size_ = 0;
  PixelMemory memory_;                    // the pixels while there is no handle
  std::unique_ptr<NativeBitmap> native_;  // the handle, which then owns the pixels
  std::uint8_t* pixels_ = nullptr;
};

}  // namespace pixvue
