// Linux builds have no window system of their own: bitmaps stay in plain memory, and a
// screen bitmap is a plain 32-bit copy.
#include <cstddef>
#include <cstring>
#include <new>

#include "platform/native_bitmap.h"

namespace pixvue {
namespace {

class MemoryScreenBitmap final : public ScreenBitmap {
 public:
  MemoryScreenBitmap(std::int32_t width, std::int32_t height, std::unique_ptr<std::uint8_t[]> bits)
      : width_(width), height_(height), bits_(std::move(bits)) {}

  std::int32_t Width() const override { return width_; }
  std::int32_t Height() const override { return height_; }
  NativeBitmapHandle Handle() const override { return nullptr; }
  const std::uint8_t* Bits() const override { return bits_.get(); }

 private:
  std::int32_t width_;
  std::int32_t height_;
  std::unique_ptr<std::uint8_t[]> bits_;
};

}  // namespace

std::unique_ptr<NativeBitmap> CreateNativeBitmap32(std::int32_t, std::int32_t) {
  return nullptr;
}

std::unique_ptr<ScreenBitmap> CreateScreenBitmap(std::int32_t width, std::int32_t height,
                                                 const std::uint8_t* bits, NativeBitmapHandle) {
  if (width <= 0 || height <= 0 || bits == nullptr) return nullptr;
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  if (bytes / 4 / static_cast<std::size_t>(height) != static_cast<std::size_t>(width))
    return nullptr;
  // Every byte is written below: no zero fill first.
  std::unique_ptr<std::uint8_t[]> copy(new (std::nothrow) std::uint8_t[bytes]);
  if (!copy) return nullptr;
  std::memcpy(copy.get(), bits, bytes);
  std::unique_ptr<ScreenBitmap> bitmap(new (std::nothrow)
                                           MemoryScreenBitmap(width, height, std::move(copy)));
  return bitmap;
}

}  // namespace pixvue
