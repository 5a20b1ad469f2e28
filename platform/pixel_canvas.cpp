/*
 * Fills rectangles and copies or stretches pictures into a pixel buffer that the caller supplies
 * and this code never frees. Fill and Draw first clip to the surface, then find each line through
 * Row, which hides whether the buffer is stored top or bottom row first. Stretch does no clipping
 * here and hands the whole surface description to StretchPixels.
 */
#include "platform/pixel_canvas.h"

#include <algorithm>

#include "platform/stretch.h"

namespace pixvue {

// A negative size becomes 0, so the clipping in Fill and Draw then leaves nothing to write.
PixelCanvas::PixelCanvas(std::int32_t width, std::int32_t height, std::uint8_t* bits,
                         std::size_t stride, bool bottom_up, StretchMode* mode_record)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      bits_(bits),
      stride_(stride),
      bottom_up_(bottom_up),
      mode_(mode_record) {}

// y counts from the top and is not checked, so callers clip first. With height 10 and bottom_up, y
// = 0 gives stored row 9.
std::uint8_t* PixelCanvas::Row(std::int32_t y) const {
  const auto row = static_cast<std::size_t>(bottom_up_ ? height_ - 1 - y : y);
  return bits_ + row * stride_;
}

void PixelCanvas::Fill(const Rect& area, Rgb color) {
  const std::int32_t x0 = std::max(area.Left, 0);
  const std::int32_t y0 = std::max(area.Top, 0);
  // Summed in 64 bits, since Left + Width may exceed 32. Left -5 and Width 20 on a surface 10 wide
  // give columns 0 to 9.
  const std::int32_t x1 = static_cast<std::int32_t>(
      std::min<std::int64_t>(std::int64_t{area.Left} + area.Width, width_));
  const std::int32_t y1 = static_cast<std::int32_t>(
      std::min<std::int64_t>(std::int64_t{area.Top} + area.Height, height_));
  if (x0 >= x1 || y0 >= y1 || bits_ == nullptr) return;
  const auto count = static_cast<std::size_t>(x1 - x0);
  for (std::int32_t y = y0; y < y1; ++y) {
    std::uint8_t* p = Row(y) + static_cast<std::size_t>(x0) * 4;
    for (std::size_t i = 0; i < count; ++i, p += 4) {
      p[0] = BlueOf(color);
      p[1] = GreenOf(color);
      p[2] = RedOf(color);
      p[3] = 0;
    }
  }
}

void PixelCanvas::Draw(const BitmapPixels& picture, std::int32_t x, std::int32_t y) {
  if (picture.Empty() || picture.Bits == nullptr || bits_ == nullptr) return;
  // Only the source pixels that land inside the surface.
  const std::int64_t sx0 = std::max<std::int64_t>(0, -static_cast<std::int64_t>(x));
  // With x = -3, a picture 8 wide and a surface 10 wide, sx0 is 3 and sx1 is 8: five pixels,
  // landing at columns 0 to 4.
  const std::int64_t sy0 = std::max<std::int64_t>(0, -static_cast<std::int64_t>(y));
  const std::int64_t sx1 = std::min<std::int64_t>(picture.Width, std::int64_t{width_} - x);
  const std::int64_t sy1 = std::min<std::int64_t>(picture.Height, std::int64_t{height_} - y);
  if (sx0 >= sx1 || sy0 >= sy1) return;
  const auto count = static_cast<std::size_t>(sx1 - sx0);
  const auto source_stride = static_cast<std::size_t>(picture.Width) * 4;
  for (std::int64_t sy = sy0; sy < sy1; ++sy) {
    // Picture rows are stored bottom-up without padding, so sy, counted from the top, is flipped
    // here whatever the surface's own order.
    const std::uint8_t* from = picture.Bits +
                               static_cast<std::size_t>(picture.Height - 1 - sy) * source_stride +
                               static_cast<std::size_t>(sx0) * 4;
    std::uint8_t* to = Row(static_cast<std::int32_t>(y + sy)) + static_cast<std::size_t>(x + sx0) * 4;
    for (std::size_t i = 0; i < count * 4; i += 4) {
      to[i] = from[i];
      to[i + 1] = from[i + 1];
      to[i + 2] = from[i + 2];
      to[i + 3] = 0;
    }
  }
}

void PixelCanvas::Stretch(const BitmapPixels& picture, const Rect& target, StretchMode mode) {
  // Recorded before the null check, so a canvas without pixels still reports the mode; its
  // completion flag stays as it was.
  if (mode_ != nullptr) *mode_ = mode;
  if (bits_ == nullptr) return;
  last_stretch_complete_ =
      StretchPixels(picture, target, {width_, height_, bits_, stride_, bottom_up_}, mode);
}

}  // namespace pixvue
