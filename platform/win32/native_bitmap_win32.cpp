// Native 32-bit bitmaps on Windows: DIB sections, deleted with their owner; and screen
// bitmaps, device-compatible bitmaps of the screen.
#include <windows.h>

#include <cstdlib>
#include <new>

#include "platform/native_bitmap.h"
#include "platform/win32/canvas_win32.h"
#include "platform/win32/scoped_win.h"

namespace pixvue {
namespace {

// Owns the section: deleting the bitmap also frees the memory behind bits_, so that pointer is not
// freed by itself and is invalid once the object is gone. Copying is barred because two owners
// would delete one handle twice.
class DibSection final : public NativeBitmap {
 public:
  DibSection(HBITMAP bitmap, void* bits)
      : bitmap_(bitmap), bits_(static_cast<std::uint8_t*>(bits)) {}
  ~DibSection() override { ::DeleteObject(bitmap_); }
  DibSection(const DibSection&) = delete;
  DibSection& operator=(const DibSection&) = delete;

  NativeBitmapHandle Handle() const override { return bitmap_; }
  std::uint8_t* Bits() override { return bits_; }
  // GDI may queue drawing calls; this carries out the calling thread's queue, so that Bits() shows
  // finished drawing.
  void Flush() override { ::GdiFlush(); }

 private:
  HBITMAP bitmap_;
  std::uint8_t* bits_;
};

// The screen's device context, released on every way out.
struct ScreenDc {
  // May be null. A DC from GetDC goes back through ReleaseDC, not DeleteDC.
  HDC dc = ::GetDC(nullptr);
  ~ScreenDc() {
    if (dc) ::ReleaseDC(nullptr, dc);
  }
};

// A bitmap made by CreateCompatibleBitmap on the screen's DC: its pixels live in the
// system's format and reach the program only through GDI.
class CompatibleBitmap final : public ScreenBitmap {
 public:
  CompatibleBitmap(HBITMAP bitmap, std::int32_t width, std::int32_t height)
      : bitmap_(bitmap), width_(width), height_(height) {}

  std::int32_t Width() const override { return width_; }
  std::int32_t Height() const override { return height_; }
  NativeBitmapHandle Handle() const override { return bitmap_.Get(); }
  const std::uint8_t* Bits() const override { return nullptr; }

 private:
  win32::UniqueBitmap bitmap_;
  std::int32_t width_;
  std::int32_t height_;
};

}  // namespace

// Pairs with the calloc in AllocatePixelMemory; the size kept in the deleter is not needed here.
void PixelMemoryRelease::operator()(std::uint8_t* memory) const {
  std::free(memory);
}

PixelMemory AllocatePixelMemory(std::size_t bytes) {
  // calloc(0) may return null or a pointer, so zero bytes gives a fixed answer: null with size 0.
  if (bytes == 0) return PixelMemory(nullptr, {0});
  // The memory comes zeroed. On failure the pointer is null though the deleter still holds bytes,
  // so test the pointer, not the size.
  return PixelMemory(static_cast<std::uint8_t*>(std::calloc(bytes, 1)), {bytes});
}

std::unique_ptr<ScreenBitmap> CreateScreenBitmap(std::int32_t width, std::int32_t height,
                                                 const std::uint8_t* bits,
                                                 NativeBitmapHandle native) {
  if (width <= 0 || height <= 0 || (bits == nullptr && native == nullptr)) return nullptr;
  ScreenDc screen;
  if (screen.dc == nullptr) return nullptr;
  win32::UniqueBitmap bitmap(::CreateCompatibleBitmap(screen.dc, width, height));
  if (!bitmap) return nullptr;
  {
    // The inner block ends the selection, then the DC, before the bitmap is handed on: GDI does
    // not let a bitmap be selected into two DCs at once.
    win32::UniqueMemoryDc dc(::CreateCompatibleDC(screen.dc));
    if (!dc) return nullptr;
    win32::Selection selected(dc.Get(), bitmap.Get());
    if (!selected.Ok()) return nullptr;
    // A one-to-one copy (BitBlt from the native bitmap, or the rows straight from bits).
    win32::DcCanvas canvas(dc.Get(), {width, height});
    canvas.Draw(BitmapPixels{width, height, bits, native}, 0, 0);
    ::GdiFlush();
  }
  std::unique_ptr<ScreenBitmap> result(new (std::nothrow)
                                           CompatibleBitmap(bitmap.Get(), width, height));
  // Until here the local owner still deletes the bitmap; it lets go only once the new object holds
  // it.
  if (result) bitmap.Release();
  return result;
}

std::unique_ptr<NativeBitmap> CreateNativeBitmap32(std::int32_t width, std::int32_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // Row y from the top starts at byte (height - 1 - y) * width * 4: in a 3 by 4 bitmap the top row
  // is at 36. Rows of 32-bit pixels need no padding.
  info.bmiHeader.biHeight = height;  // bottom-up
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  ScreenDc screen;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(screen.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return nullptr;
  if (!bits) {
    ::DeleteObject(bitmap);
    return nullptr;
  }
  std::unique_ptr<NativeBitmap> result(new (std::nothrow) DibSection(bitmap, bits));
  // Without the object nobody owns the handle yet.
  if (!result) ::DeleteObject(bitmap);
  return result;
}

}  // namespace pixvue
