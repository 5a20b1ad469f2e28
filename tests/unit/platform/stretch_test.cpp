// The fast resampler of the memory canvases against the plain model of the stretch modes,
// byte for byte: every mode, shrinking and growing, targets cut by the surface on any side,
// both row orders and padded rows. The Linux window paints with this code, the headless
// window system too, so both show these bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/pixel_canvas.h"
#include "platform/stretch.h"
#include "tests/reference/stretch_model.h"

namespace pixvue {
namespace {

struct Picture {
  std::int32_t Width;
  std::int32_t Height;
  std::vector<std::uint8_t> Bits;
  BitmapPixels Pixels() const { return {Width, Height, Bits.data(), nullptr}; }
};

Picture RandomPicture(std::int32_t width, std::int32_t height, std::mt19937& random,
                      bool few_colours) {
  Picture p{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
  // Few colours make AND and OR results that are not all 0 or all 255.
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> pick(0, 3);
  static constexpr std::uint8_t kFew[] = {0xFF, 0xF0, 0x3C, 0x0F};
  for (std::uint8_t& b : p.Bits)
    b = few_colours ? kFew[pick(random)] : static_cast<std::uint8_t>(byte(random));
  return p;
}

// The model's result on a top-down surface of width x height filled with 0x55.
std::vector<std::uint8_t> ModelResult(const Picture& picture, const Rect& target, Size surface,
                                      StretchMode mode) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(surface.Width) * surface.Height * 4, 0x55);
  model::StretchPixels(
      picture.Pixels(), target, surface, mode,
      [&](std::int32_t x, std::int32_t y, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
        std::uint8_t* p = out.data() + (static_cast<std::size_t>(y) * surface.Width + x) * 4;
        p[0] = b;
        p[1] = g;
        p[2] = r;
        p[3] = 0;
      });
  return out;
}

// The fast result, on a surface with padding after each row, top-down or bottom-up, read
// back as the model's layout.
std::vector<std::uint8_t> FastResult(const Picture& picture, const Rect& target, Size surface,
                                     StretchMode mode, bool bottom_up, std::size_t padding) {
  const std::size_t stride = static_cast<std::size_t>(surface.Width) * 4 + padding;
  std::vector<std::uint8_t> memory(stride * surface.Height, 0x55);
  EXPECT_TRUE(StretchPixels(picture.Pixels(), target,
                            {surface.Width, surface.Height, memory.data(), stride, bottom_up},
                            mode));
  std::vector<std::uint8_t> out;
  for (std::int32_t y = 0; y < surface.Height; ++y) {
    const std::size_t row = static_cast<std::size_t>(bottom_up ? surface.Height - 1 - y : y);
    const std::uint8_t* from = memory.data() + row * stride;
    out.insert(out.end(), from, from + surface.Width * 4);
    for (std::size_t i = 0; i < padding; ++i)
      EXPECT_EQ(from[surface.Width * 4 + i], 0x55)
          << "the padding after row " << y << " was written";
  }
  return out;
}

TEST(Stretch, SameBytesAsTheModel) {
  std::mt19937 random(20270102);
  const StretchMode modes[] = {StretchMode::Halftone, StretchMode::BlackOnWhite,
                               StretchMode::WhiteOnBlack, StretchMode::ColorOnColor};
  std::uniform_int_distribution<int> side(1, 70);
  std::uniform_int_distribution<int> offset(-40, 40);
  for (int round = 0; round < 400; ++round) {
    const Picture picture = RandomPicture(side(random), side(random), random, round % 2 == 0);
    const Size surface{side(random), side(random)};
    const Rect target{offset(random), offset(random), side(random) + (round % 3) * 40,
                      side(random) + (round % 5) * 20};
    for (StretchMode mode : modes) {
      const auto want = ModelResult(picture, target, surface, mode);
      const bool bottom_up = round % 4 >= 2;
      const auto got = FastResult(picture, target, surface, mode, bottom_up, round % 3 * 4);
      ASSERT_EQ(got, want) << "mode " << static_cast<int>(mode) << ", picture " << picture.Width
                           << " x " << picture.Height << " into " << target.Left << ", "
                           << target.Top << ", " << target.Width << " x " << target.Height << " on "
                           << surface.Width << " x " << surface.Height;
    }
  }
}

// The view's own cases: a large picture shrunk hard (many source pixels a target pixel),
// exact ratios (2:1, where a rounding slip would show as stripes) and strips; and a tall
// white picture, whose 1000 source rows a target row fill the 16-bit partial sums of the rows
// between a band's first and last to the brim before each flush (257 rows of 255).
TEST(Stretch, LargeRatiosAndExactHalves) {
  std::mt19937 random(7);
  struct Case {
    std::int32_t W, H;
    Rect Target;
    Size Surface;
    bool White;  // all 0xFF rather than random bytes
  };
  const Case cases[] = {
      {1031, 977, {0, 0, 275, 155}, {275, 155}, false},    // Stretch
      {1031, 977, {60, 0, 155, 155}, {275, 155}, false},   // ScaleMin
      {977, 1031, {0, -60, 275, 275}, {275, 155}, false},  // ScaleMax, rows cut
      {550, 310, {0, 0, 275, 155}, {275, 155}, false},     // exactly 2:1
      {48, 48, {0, 0, 480, 480}, {275, 155}, false},       // zoomed 10 times, cut
      {1, 600, {0, -3000, 275, 6000}, {275, 155}, false},  // a strip
      {600, 1, {-100, 0, 500, 155}, {275, 155}, false},
      {3, 100000, {0, 0, 3, 100}, {3, 100}, true},  // the partial sums at their limit
  };
  for (const Case& c : cases) {
    Picture picture = RandomPicture(c.W, c.H, random, false);
    if (c.White) std::fill(picture.Bits.begin(), picture.Bits.end(), std::uint8_t{0xFF});
    for (StretchMode mode : {StretchMode::Halftone, StretchMode::BlackOnWhite}) {
      EXPECT_EQ(FastResult(picture, c.Target, c.Surface, mode, false, 0),
                ModelResult(picture, c.Target, c.Surface, mode))
          << c.W << " x " << c.H << " mode " << static_cast<int>(mode);
    }
  }
}

// What the canvas hands on: nothing drawn for an empty picture or target, nor outside the
// surface.
TEST(Stretch, NothingOutsideTheTargetOrForEmptyInput) {
  std::mt19937 random(3);
  const Picture picture = RandomPicture(10, 10, random, false);
  std::vector<std::uint8_t> memory(20 * 20 * 4, 0x55);
  PixelCanvas canvas(20, 20, memory.data(), 20 * 4, false);
  canvas.Stretch(picture.Pixels(), {5, 5, 0, 10}, StretchMode::Halftone);
  canvas.Stretch(picture.Pixels(), {5, 5, 10, -1}, StretchMode::Halftone);
  canvas.Stretch({}, {0, 0, 20, 20}, StretchMode::Halftone);
  canvas.Stretch(picture.Pixels(), {20, 0, 10, 10}, StretchMode::BlackOnWhite);
  canvas.Stretch(picture.Pixels(), {-10, -10, 10, 10}, StretchMode::BlackOnWhite);
  EXPECT_EQ(memory, std::vector<std::uint8_t>(20 * 20 * 4, 0x55));
  canvas.Stretch(picture.Pixels(), {15, 15, 10, 10}, StretchMode::Halftone);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) {
      const bool inside = x >= 15 && y >= 15;
      EXPECT_EQ(memory[(y * 20 + x) * 4 + 3], inside ? 0 : 0x55) << x << ", " << y;
    }
  }
}

}  // namespace
}  // namespace pixvue
