#include "platform/win32/canvas_win32.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "platform/win32/scoped_win.h"

namespace pixvue::win32 {
namespace {

// The header of a bottom-up 32-bit picture, as GDI reads BitmapPixels.
BITMAPINFO HeaderOf(std::int32_t width, std::int32_t height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // positive: the bottom row comes first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// The picture's native bitmap selected into a memory DC, when it has one that GDI can
// use as the picture (same size; not selected elsewhere). Otherwise not Ok(), and the
// caller copies from the picture's bits instead.
class NativeSource {
 public:
  NativeSource(HDC target, const BitmapPixels& picture)
      : bitmap_(static_cast<HBITMAP>(picture.Native)),
        dc_(Usable(bitmap_, picture) ? ::CreateCompatibleDC(target) : nullptr),
        selection_(dc_.Get(), dc_ ? bitmap_ : nullptr) {}
  bool Ok() const { return selection_.Ok(); }
  HDC Dc() const { return dc_.Get(); }

 private:
  static bool Usable(HBITMAP bitmap, const BitmapPixels& picture) {
    if (bitmap == nullptr) return false;
    BITMAP info{};
    if (::GetObjectA(bitmap, sizeof info, &info) != sizeof info) return false;
    return info.bmWidth == picture.Width && info.bmHeight == picture.Height;
  }

  HBITMAP bitmap_;
  UniqueMemoryDc dc_;
  Selection selection_;
};

void DrawOneToOne(HDC dc, const BitmapPixels& picture, std::int32_t x, std::int32_t y) {
  if (picture.Empty()) return;
  NativeSource native(dc, picture);
  if (native.Ok()) {
    ::BitBlt(dc, x, y, picture.Width, picture.Height, native.Dc(), 0, 0, SRCCOPY);
    return;
  }
  if (picture.Bits == nullptr) return;  // a bitmap GDI could not select: nothing to copy
  const BITMAPINFO info = HeaderOf(picture.Width, picture.Height);
  // SetDIBitsToDevice copies without any resampling, whatever the stretch mode is.
  ::SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(picture.Width),
                      static_cast<DWORD>(picture.Height), 0, 0, 0,
                      static_cast<UINT>(picture.Height), picture.Bits, &info, DIB_RGB_COLORS);
}

void StretchInto(HDC dc, const BitmapPixels& picture, const Rect& target, StretchMode mode) {
  if (picture.Empty() || target.Width <= 0 || target.Height <= 0) return;
  ::SetStretchBltMode(dc, static_cast<int>(mode));
  // Halftone stretching reads the brush origin, which must be set again after the mode.
  if (mode == StretchMode::Halftone) ::SetBrushOrgEx(dc, 0, 0, nullptr);
  NativeSource native(dc, picture);
  if (native.Ok()) {
    // GDI scales in 32-bit arithmetic: a target whose size times the source's passes
    // 2^31 (a strip of one row in "ScaleMax") draws nothing. Such a stretch is cut to the
    // source pixels that reach the DC's visible area, each still mapped where the whole
    // stretch puts it.
    RECT clip{};
    const bool huge = static_cast<std::int64_t>(target.Width) * picture.Width >= (1LL << 31) ||
                      static_cast<std::int64_t>(target.Height) * picture.Height >= (1LL << 31);
    if (huge && ::GetClipBox(dc, &clip) != ERROR) {
      const auto span = [](std::int64_t origin, std::int64_t length, std::int64_t source,
                           std::int64_t visible_from, std::int64_t visible_to, std::int64_t& s0,
                           std::int64_t& s1, std::int64_t& d0, std::int64_t& d1) {
        // Source pixel s covers [origin + s * length / source, origin + (s + 1) * ...).
        const std::int64_t from = std::clamp<std::int64_t>(visible_from - origin, 0, length);
        const std::int64_t to = std::clamp<std::int64_t>(visible_to - origin, 0, length);
        s0 = from * source / length;
        s1 = std::min(source, (to * source + length - 1) / length);
        d0 = origin + s0 * length / source;
        d1 = origin + s1 * length / source;
      };
      std::int64_t sx0, sx1, dx0, dx1, sy0, sy1, dy0, dy1;
      span(target.Left, target.Width, picture.Width, clip.left, clip.right, sx0, sx1, dx0, dx1);
      span(target.Top, target.Height, picture.Height, clip.top, clip.bottom, sy0, sy1, dy0, dy1);
      if (sx1 > sx0 && sy1 > sy0) {
        ::StretchBlt(dc, static_cast<int>(dx0), static_cast<int>(dy0), static_cast<int>(dx1 - dx0),
                     static_cast<int>(dy1 - dy0), native.Dc(), static_cast<int>(sx0),
                     static_cast<int>(sy0), static_cast<int>(sx1 - sx0),
                     static_cast<int>(sy1 - sy0), SRCCOPY);
      }
      return;
    }
    ::StretchBlt(dc, target.Left, target.Top, target.Width, target.Height, native.Dc(), 0, 0,
                 picture.Width, picture.Height, SRCCOPY);
    return;
  }
  if (picture.Bits == nullptr) return;
  const BITMAPINFO info = HeaderOf(picture.Width, picture.Height);
  ::StretchDIBits(dc, target.Left, target.Top, target.Width, target.Height, 0, 0, picture.Width,
                  picture.Height, picture.Bits, &info, DIB_RGB_COLORS, SRCCOPY);
}

class MemoryCanvas final : public Canvas {
 public:
  MemoryCanvas(MutableBitmapPixels target, UniqueMemoryDc dc, UniqueBitmap bitmap,
               std::uint8_t* bits)
      : target_(target),
        dc_(std::move(dc)),
        bitmap_(std::move(bitmap)),
        bits_(bits),
        selection_(dc_.Get(), bitmap_.Get()) {}

  ~MemoryCanvas() override {
    ::GdiFlush();
    // Copy B, G and R back; the fourth byte of each pixel stays the caller's.
    const std::size_t count =
        static_cast<std::size_t>(target_.Width) * static_cast<std::size_t>(target_.Height);
    for (std::size_t i = 0; i < count; ++i) {
      std::memcpy(target_.Bits + i * 4, bits_ + i * 4, 3);
    }
  }
  MemoryCanvas(const MemoryCanvas&) = delete;
  MemoryCanvas& operator=(const MemoryCanvas&) = delete;

  bool Ready() const { return selection_.Ok(); }

  Size Extent() const override { return {target_.Width, target_.Height}; }
  void Fill(const Rect& area, Rgb color) override {
    if (area.Width <= 0 || area.Height <= 0) return;
    const RECT r{area.Left, area.Top, area.Right(), area.Bottom()};
    FillSolid(dc_.Get(), r, color);
  }
  void Draw(const BitmapPixels& picture, std::int32_t x, std::int32_t y) override {
    DrawOneToOne(dc_.Get(), picture, x, y);
  }
  void Stretch(const BitmapPixels& picture, const Rect& target, StretchMode mode) override {
    StretchInto(dc_.Get(), picture, target, mode);
  }

 private:
  MutableBitmapPixels target_;
  // Destroyed in reverse: the selection is undone before the bitmap and the DC go.
  UniqueMemoryDc dc_;
  UniqueBitmap bitmap_;
  std::uint8_t* bits_;
  Selection selection_;
};

// A canvas straight on the caller's native bitmap (a DIB section whose memory is the
// caller's pixels): selected into a memory DC, no copy either way.
class NativeMemoryCanvas final : public Canvas {
 public:
  NativeMemoryCanvas(Size extent, UniqueMemoryDc dc, HBITMAP bitmap)
      : extent_(extent), dc_(std::move(dc)), selection_(dc_.Get(), bitmap) {}
  ~NativeMemoryCanvas() override { ::GdiFlush(); }
  NativeMemoryCanvas(const NativeMemoryCanvas&) = delete;
  NativeMemoryCanvas& operator=(const NativeMemoryCanvas&) = delete;

  bool Ready() const { return selection_.Ok(); }

  Size Extent() const override { return extent_; }
  void Fill(const Rect& area, Rgb color) override {
    if (area.Width <= 0 || area.Height <= 0) return;
    const RECT r{area.Left, area.Top, area.Right(), area.Bottom()};
    FillSolid(dc_.Get(), r, color);
  }
  void Draw(const BitmapPixels& picture, std::int32_t x, std::int32_t y) override {
    DrawOneToOne(dc_.Get(), picture, x, y);
  }
  void Stretch(const BitmapPixels& picture, const Rect& target, StretchMode mode) override {
    StretchInto(dc_.Get(), picture, target, mode);
  }

 private:
  Size extent_;
  UniqueMemoryDc dc_;
  Selection selection_;
};

// The caller's native bitmap, when it is a 32-bit DIB section of the caller's size whose
// memory is the caller's pixels.
bool IsTargetsOwnSection(const MutableBitmapPixels& target) {
  if (target.Native == nullptr) return false;
  DIBSECTION section{};
  if (::GetObjectA(static_cast<HBITMAP>(target.Native), sizeof section, &section) !=
      sizeof section) {
    return false;
  }
  return section.dsBm.bmWidth == target.Width && section.dsBm.bmHeight == target.Height &&
         section.dsBm.bmBitsPixel == 32 && section.dsBm.bmBits == target.Bits;
}

}  // namespace

void FillSolid(HDC dc, const RECT& area, Rgb color) {
  UniqueBrush brush(::CreateSolidBrush(static_cast<COLORREF>(color & 0x00FFFFFFu)));
  if (brush) ::FillRect(dc, &area, brush.Get());
}

void DcCanvas::Fill(const Rect& area, Rgb color) {
  if (area.Width <= 0 || area.Height <= 0) return;
  const RECT r{area.Left, area.Top, area.Right(), area.Bottom()};
  FillSolid(dc_, r, color);
}

void DcCanvas::Draw(const BitmapPixels& picture, std::int32_t x, std::int32_t y) {
  DrawOneToOne(dc_, picture, x, y);
}

void DcCanvas::Stretch(const BitmapPixels& picture, const Rect& target, StretchMode mode) {
  StretchInto(dc_, picture, target, mode);
}

std::unique_ptr<Canvas> CreateMemoryCanvas(MutableBitmapPixels target) {
  if (target.Empty()) return nullptr;
  WindowDc screen(nullptr);
  if (!screen) return nullptr;
  if (IsTargetsOwnSection(target)) {
    UniqueMemoryDc dc(::CreateCompatibleDC(screen.Get()));
    if (!dc) return nullptr;
    // A fresh memory DC starts in BLACKONWHITE; set it rather than rely on it.
    ::SetStretchBltMode(dc.Get(), BLACKONWHITE);
    std::unique_ptr<NativeMemoryCanvas> canvas(new (std::nothrow) NativeMemoryCanvas(
        {target.Width, target.Height}, std::move(dc), static_cast<HBITMAP>(target.Native)));
    if (!canvas || !canvas->Ready()) return nullptr;
    return canvas;
  }
  const BITMAPINFO info = HeaderOf(target.Width, target.Height);
  void* bits = nullptr;
  UniqueBitmap bitmap(::CreateDIBSection(screen.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap || bits == nullptr) return nullptr;
  UniqueMemoryDc dc(::CreateCompatibleDC(screen.Get()));
  if (!dc) return nullptr;
  const std::size_t bytes =
      static_cast<std::size_t>(target.Width) * static_cast<std::size_t>(target.Height) * 4;
  std::memcpy(bits, target.Bits, bytes);
  auto* dib_bits = static_cast<std::uint8_t*>(bits);
  // A memory canvas starts in the stretch mode of a fresh DC; set it rather than rely on it.
  ::SetStretchBltMode(dc.Get(), BLACKONWHITE);
  std::unique_ptr<MemoryCanvas> canvas(
      new (std::nothrow) MemoryCanvas(target, std::move(dc), std::move(bitmap), dib_bits));
  if (!canvas || !canvas->Ready()) return nullptr;
  return canvas;
}

}  // namespace pixvue::win32
