// A canvas over 32-bit B, G, R, X pixels in memory: the drawing of the window systems that
// paint into pixels of their own (the headless one's framebuffers, the Linux window's cairo
// image surfaces), so that both show the same bytes. Stretches resample as stretch.h says.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/canvas.h"

namespace pixvue {

class PixelCanvas final : public Canvas {
 public:
  // width x height pixels at bits, rows stride bytes apart (at least width * 4), the top row
  // first or (bottom_up) the bottom row first. Every pixel written gets 0 as its fourth
  // byte. mode_record, when given, receives the mode of every stretch.
  PixelCanvas(std::int32_t width, std::int32_t height, std::uint8_t* bits, std::size_t stride,
              bool bottom_up, StretchMode* mode_record = nullptr);

  Size Extent() const override { return {width_, height_}; }
  void Fill(const Rect& area, Rgb color) override;
  void Draw(const BitmapPixels& picture, std::int32_t x, std::int32_t y) override;
  void Stretch(const BitmapPixels& picture, const Rect& target, StretchMode mode) override;

  // False when the latest stretch could not have its working memory (the target is then
  // left partly drawn).
  bool LastStretchComplete() const { return last_stretch_complete_; }

 private:
  std::uint8_t* Row(std::int32_t y) const;

  std::int32_t width_;
  std::int32_t height_;
  std::uint8_t* bits_;
  std::size_t stride_;
  bool bottom_up_;
  StretchMode* mode_;
  bool last_stretch_complete_ = true;
};

}  // namespace pixvue
