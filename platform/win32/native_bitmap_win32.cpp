// Native 32-bit bitmaps on Windows: DIB sections, deleted with their owner.
#include <windows.h>

#include <new>

#include "platform/native_bitmap.h"

namespace pixvue {
namespace {

class DibSection final : public NativeBitmap {
 public:
  DibSection(HBITMAP bitmap, void* bits)
      : bitmap_(bitmap), bits_(static_cast<std::uint8_t*>(bits)) {}
  ~DibSection() override { ::DeleteObject(bitmap_); }
  DibSection(const DibSection&) = delete;
  DibSection& operator=(const DibSection&) = delete;

  NativeBitmapHandle Handle() const override { return bitmap_; }
  std::uint8_t* Bits() override { return bits_; }
  void Flush() override { ::GdiFlush(); }

 private:
  HBITMAP bitmap_;
  std::uint8_t* bits_;
};

// The screen's device context, released on every way out.
struct ScreenDc {
  HDC dc = ::GetDC(nullptr);
  ~ScreenDc() {
    if (dc) ::ReleaseDC(nullptr, dc);
  }
};

}  // namespace

std::unique_ptr<NativeBitmap> CreateNativeBitmap32(std::int32_t width, std::int32_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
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
  if (!result) ::DeleteObject(bitmap);
  return result;
}

}  // namespace pixvue
