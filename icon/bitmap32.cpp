/*
 * Owns a 32-bit picture whose pixels live either in plain memory or in a native bitmap, with
 * pixels_ pointing into whichever is in use. Create, CreateWithHandle, SetSize and CopyFrom all go
 * through Allocate, which drops the old picture first. GetHandle moves plain pixels into a native
 * bitmap on first need.
 */
#include "icon/bitmap32.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace pixvue {

Bitmap32::Bitmap32(Bitmap32&& other) noexcept {
  *this = std::move(other);
}

Bitmap32& Bitmap32::operator=(Bitmap32&& other) noexcept {
  if (this != &other) {
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    header_ = std::exchange(other.header_, BitmapInfoHeader{});
    scan_line_size_ = std::exchange(other.scan_line_size_, 0);
    pixels_size_ = std::exchange(other.pixels_size_, 0);
    // Ownership moves without copying pixels, so the address in pixels_ stays valid for the new
    // owner.
    memory_ = std::move(other.memory_);
    native_ = std::move(other.native_);
    pixels_ = std::exchange(other.pixels_, nullptr);
  }
  return *this;
}

bool Bitmap32::Allocate(std::int32_t width, std::int32_t height, bool native) {
  // Since the old picture goes first, a failure leaves the bitmap empty; a zero side also leaves
  // it empty but counts as success.
  Release();
  if (width < 0 || height < 0) return false;
  if (width == 0 || height == 0) return true;
  // Bytes per row: (width * 32 + 31) / 8 with the two lowest bits cleared, width * 4.
  const std::int64_t scan = ((static_cast<std::int64_t>(width) * 32 + 31) >> 3) & ~std::int64_t{3};
  // Width 3, height 2: (96 + 31) >> 3 = 15, cleared to 12 bytes a row, 24 in all.
  const std::int64_t total = scan * height;
  if (total > kMaxPixelBytes) return false;
  if (native) native_ = CreateNativeBitmap32(width, height);
  // If no native bitmap could be made, plain memory takes its place and the call can still
  // succeed.
  if (native_) {
    pixels_ = native_->Bits();  // zero-filled by the system
  } else {
    memory_ = AllocatePixelMemory(static_cast<std::size_t>(total));
    if (!memory_) return false;
    pixels_ = memory_.get();
  }
  width_ = width;
  height_ = height;
  scan_line_size_ = static_cast<std::int32_t>(scan);
  pixels_size_ = static_cast<std::int32_t>(total);
  header_ = BitmapInfoHeader{};
  header_.biWidth = width;
  header_.biHeight = height;
  return true;
}

bool Bitmap32::Create(std::int32_t width, std::int32_t height) {
  return Allocate(width, height, false);
}

bool Bitmap32::CreateWithHandle(std::int32_t width, std::int32_t height) {
  return Allocate(width, height, true);
}

bool Bitmap32::SetSize(std::int32_t width, std::int32_t height) {
  // The same size keeps the pixels; another size discards them.
  if (width == width_ && height == height_) return true;
  return Allocate(width, height, HasHandle());
}

bool Bitmap32::CopyFrom(const Bitmap32& other) {
  // Allocate would release the source in a self-copy.
  if (this == &other) return true;
  if (other.native_) other.native_->Flush();
  if (!Allocate(other.width_, other.height_, false)) return false;
  if (pixels_size_ > 0) std::memcpy(pixels_, other.pixels_, static_cast<std::size_t>(pixels_size_));
  // Allocate has reset header_, so the source's header is copied last.
  header_ = other.header_;
  return true;
}

void Bitmap32::FlipVertical() {
  if (Empty()) return;
  if (native_) native_->Flush();
  const auto row = static_cast<std::size_t>(scan_line_size_);
  // Rows y and Height - 1 - y exchange places; with an odd height the middle row stays.
  for (std::int32_t y = 0; y < height_ / 2; ++y) {
    std::uint8_t* top = ScanLine(y);
    std::swap_ranges(top, top + row, ScanLine(height_ - 1 - y));
  }
}

NativeBitmapHandle Bitmap32::GetHandle() {
  if (Empty()) return nullptr;
  if (native_) return native_->Handle();
  std::unique_ptr<NativeBitmap> native = CreateNativeBitmap32(width_, height_);
  if (!native) return nullptr;
  // Copy before memory_ is freed; row pointers taken earlier are invalid afterwards.
  std::memcpy(native->Bits(), pixels_, static_cast<std::size_t>(pixels_size_));
  native_ = std::move(native);
  memory_.reset();
  pixels_ = native_->Bits();
  return native_->Handle();
}

void Bitmap32::Release() {
  native_.reset();
  memory_.reset();
  pixels_ = nullptr;
  width_ = height_ = scan_line_size_ = pixels_size_ = 0;
  header_ = BitmapInfoHeader{};
}

}  // namespace pixvue
