// Linux builds have no window system of their own: bitmaps stay in plain memory, and a
// screen bitmap is a plain 32-bit copy.
#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/native_bitmap.h"

namespace pixvue {
namespace {

// Under AddressSanitizer every block comes from the heap, where overflows are caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Blocks from this size on are mapped from the system rather than taken from the heap.
constexpr std::size_t kMappedBytes =
    kAddressSanitizer ? static_cast<std::size_t>(-1) : std::size_t{4} << 20;

class MemoryScreenBitmap final : public ScreenBitmap {
 public:
  MemoryScreenBitmap(std::int32_t width, std::int32_t height, PixelMemory bits)
      : width_(width), height_(height), bits_(std::move(bits)) {}

  std::int32_t Width() const override { return width_; }
  std::int32_t Height() const override { return height_; }
  NativeBitmapHandle Handle() const override { return nullptr; }
  const std::uint8_t* Bits() const override { return bits_.get(); }

 private:
  std::int32_t width_;
  std::int32_t height_;
  PixelMemory bits_;
};

}  // namespace

void PixelMemoryRelease::operator()(std::uint8_t* memory) const {
  if (memory == nullptr) return;
  if (Bytes >= kMappedBytes) {
    ::munmap(memory, Bytes);
  } else {
    std::free(memory);
  }
}

PixelMemory AllocatePixelMemory(std::size_t bytes) {
  if (bytes == 0) return PixelMemory(nullptr, {0});
  if (bytes < kMappedBytes) {
    return PixelMemory(static_cast<std::uint8_t*>(std::calloc(bytes, 1)), {bytes});
  }
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return PixelMemory(nullptr, {bytes});
#ifdef MADV_HUGEPAGE
  ::madvise(memory, bytes, MADV_HUGEPAGE);  // a hint: refused, the pages are small ones
#endif
  return PixelMemory(static_cast<std::uint8_t*>(memory), {bytes});
}

std::unique_ptr<NativeBitmap> CreateNativeBitmap32(std::int32_t, std::int32_t) {
  return nullptr;
}

std::unique_ptr<ScreenBitmap> CreateScreenBitmap(std::int32_t width, std::int32_t height,
                                                 const std::uint8_t* bits, NativeBitmapHandle) {
  if (width <= 0 || height <= 0 || bits == nullptr) return nullptr;
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  if (bytes / 4 / static_cast<std::size_t>(height) != static_cast<std::size_t>(width))
    return nullptr;
  PixelMemory copy = AllocatePixelMemory(bytes);
  if (!copy) return nullptr;
  std::memcpy(copy.get(), bits, bytes);
  std::unique_ptr<ScreenBitmap> bitmap(new (std::nothrow)
                                           MemoryScreenBitmap(width, height, std::move(copy)));
  return bitmap;
}

}  // namespace pixvue
