// Canvases on Windows device contexts: a window's paint DC and a memory DC over a DIB
// section.
#pragma once

#include <windows.h>

#include <memory>

#include "platform/canvas.h"

namespace pixvue::win32 {

// Draws on a device context that someone else owns (the DC of one WM_PAINT).
class DcCanvas final : public Canvas {
 public:
  DcCanvas(HDC dc, Size extent) : dc_(dc), extent_(extent) {}

  Size Extent() const override { return extent_; }
  void Fill(const Rect& area, Rgb color) override;
  void Draw(const BitmapPixels& picture, std::int32_t x, std::int32_t y) override;
  void Stretch(const BitmapPixels& picture, const Rect& target, StretchMode mode) override;

 private:
  HDC dc_;
  Size extent_;
};

// Fills a rectangle of a device context with a solid colour.
void FillSolid(HDC dc, const RECT& area, Rgb color);

// A canvas over the caller's pixels: a DIB section and a memory DC of the same size,
// drawn into and copied back (B, G and R of every pixel; the fourth byte is the
// caller's) when the canvas is destroyed. Null for empty pixels or when GDI refuses.
std::unique_ptr<Canvas> CreateMemoryCanvas(MutableBitmapPixels target);

}  // namespace pixvue::win32
