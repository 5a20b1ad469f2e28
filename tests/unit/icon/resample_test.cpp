// The downscaler: its filter taps, exact copies at a scale of 1, premultiplied alpha
// (no fringe from the colour of transparent pixels), and fitting pictures on a square.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "icon/resample.h"
#include "tests/unit/icon/icon_test_support.h"

namespace pixvue {
namespace {

using test::Bytes;

RgbaView ViewOf(std::int32_t width, std::int32_t height, const Bytes& pixels) {
  return {width, height, pixels};
}

const std::uint8_t* PixelAt(const RgbaImage& image, std::int32_t x, std::int32_t y) {
  return image.Pixels.data() +
         (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.Width) +
          static_cast<std::size_t>(x)) *
             4;
}

TEST(LanczosTaps, WeightsSumToOneAndStayInside) {
  const std::pair<int, int> cases[] = {{1024, 16}, {1024, 256}, {300, 7}, {17, 16}, {5, 3},
                                       {16, 16},   {3, 1},      {1, 1},   {7, 20}};
  for (const auto& [in, out] : cases) {
    const auto taps = LanczosTaps(in, out);
    ASSERT_EQ(taps.size(), static_cast<std::size_t>(out)) << in << " -> " << out;
    for (std::size_t i = 0; i < taps.size(); ++i) {
      const FilterTaps& t = taps[i];
      EXPECT_GE(t.First, 0);
      EXPECT_LE(t.First + static_cast<std::int32_t>(t.Weights.size()), in);
      const double sum = std::accumulate(t.Weights.begin(), t.Weights.end(), 0.0);
      EXPECT_NEAR(sum, 1.0, 1e-12) << in << " -> " << out << ", output " << i;
    }
  }
  // Shrinking by 4 widens the kernel to 4 x 3 input pixels on each side of the centre;
  // an output away from the borders is symmetric about its centre.
  const auto quarter = LanczosTaps(1024, 256);
  const FilterTaps& mid = quarter[128];
  ASSERT_EQ(mid.Weights.size(), 24u);
  EXPECT_EQ(mid.First, 512 + 2 - 12);
  for (std::size_t k = 0; k < mid.Weights.size(); ++k)
    EXPECT_NEAR(mid.Weights[k], mid.Weights[mid.Weights.size() - 1 - k], 1e-12) << k;
}

TEST(LanczosTaps, SameSizeTakesOnlyTheOwnPixel) {
  const auto taps = LanczosTaps(9, 9);
  for (std::int32_t i = 0; i < 9; ++i) {
    const FilterTaps& t = taps[static_cast<std::size_t>(i)];
    for (std::size_t k = 0; k < t.Weights.size(); ++k) {
      const std::int32_t at = t.First + static_cast<std::int32_t>(k);
      EXPECT_NEAR(t.Weights[k], at == i ? 1.0 : 0.0, 1e-15) << "output " << i << ", input " << at;
    }
  }
}

TEST(ResizeLanczos, ScaleOneIsAnExactCopy) {
  // Every pixel differs, alpha included, and transparent pixels carry colour: a copy
  // that went through premultiplication would lose it.
  Bytes pixels = test::PatternRgba(37, 23, 5);
  for (std::size_t i = 3; i < pixels.size(); i += 4 * 7)
    pixels[i] = 0;
  const RgbaImage same = ResizeLanczos(ViewOf(37, 23, pixels), 37, 23);
  EXPECT_EQ(same.Width, 37);
  EXPECT_EQ(same.Height, 23);
  EXPECT_EQ(same.Pixels, pixels);
  const RgbaImage square = FitSquare(ViewOf(37, 37, test::PatternRgba(37, 37, 2)), 37);
  EXPECT_EQ(square.Pixels, test::PatternRgba(37, 37, 2));
}

TEST(ResizeLanczos, AnUnchangedAxisIsNotFiltered) {
  // Rows of one colour each: shrinking only the width must keep every row's colour, and
  // shrinking only the height every column's.
  Bytes rows(40 * 10 * 4), columns(10 * 40 * 4);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 40; ++x) {
      const std::uint8_t v = static_cast<std::uint8_t>(y * 25);
      std::uint8_t* r = &rows[static_cast<std::size_t>((y * 40 + x) * 4)];
      r[0] = v, r[1] = static_cast<std::uint8_t>(255 - v), r[2] = 7, r[3] = 255;
      std::uint8_t* c = &columns[static_cast<std::size_t>((x * 10 + y) * 4)];
      c[0] = v, c[1] = static_cast<std::uint8_t>(255 - v), c[2] = 7, c[3] = 255;
    }
  }
  const RgbaImage narrow = ResizeLanczos(ViewOf(40, 10, rows), 13, 10);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 13; ++x) {
      const std::uint8_t* p = PixelAt(narrow, x, y);
      EXPECT_EQ(p[0], y * 25) << x << "," << y;
      EXPECT_EQ(p[1], 255 - y * 25) << x << "," << y;
    }
  }
  const RgbaImage low = ResizeLanczos(ViewOf(10, 40, columns), 10, 13);
  for (int y = 0; y < 13; ++y) {
    for (int x = 0; x < 10; ++x)
      EXPECT_EQ(PixelAt(low, x, y)[0], x * 25) << x << "," << y;
  }
}

TEST(ResizeLanczos, AFlatPictureStaysFlat) {
  for (const std::uint8_t alpha : {255, 128, 1}) {
    Bytes pixels;
    for (int i = 0; i < 61 * 47; ++i)
      pixels.insert(pixels.end(), {10, 200, 30, alpha});
    for (const auto& [w, h] : {std::pair{16, 16}, std::pair{5, 40}, std::pair{1, 1}}) {
      const RgbaImage out = ResizeLanczos(ViewOf(61, 47, pixels), w, h);
      ASSERT_EQ(out.Pixels.size(), static_cast<std::size_t>(w * h * 4));
      for (std::size_t i = 0; i < out.Pixels.size(); i += 4) {
        ASSERT_EQ(out.Pixels[i], 10) << int{alpha} << " " << w << "x" << h;
        ASSERT_EQ(out.Pixels[i + 1], 200);
        ASSERT_EQ(out.Pixels[i + 2], 30);
        ASSERT_EQ(out.Pixels[i + 3], alpha);
      }
    }
  }
}

// A disc of one colour, (200, 100, 50), on a background that is fully transparent but
// coloured. Filtering straight colours blends the background's colour into the edge
// pixels; filtering premultiplied colours gives every visible pixel the disc's colour.
Bytes DiscOnColouredBackground(int side, double edgeWidth, const std::uint8_t background[3]) {
  Bytes pixels;
  const double centre = side / 2.0, radius = side * 0.35;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const double d = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
      const double coverage = std::clamp((radius - d) / edgeWidth, 0.0, 1.0);
      const auto alpha = static_cast<std::uint8_t>(std::lround(coverage * 255));
      if (alpha == 0) {
        pixels.insert(pixels.end(), {background[0], background[1], background[2], 0});
      } else {
        pixels.insert(pixels.end(), {200, 100, 50, alpha});
      }
    }
  }
  return pixels;
}

TEST(ResizeLanczos, TransparentColourNeverReachesTheEdge) {
  const std::uint8_t backgrounds[][3] = {{0, 255, 0}, {0, 0, 0}, {255, 255, 255}};
  for (const auto& background : backgrounds) {
    for (const double edge : {1.0 / 255, 6.0}) {  // a hard edge and a soft one
      const Bytes disc = DiscOnColouredBackground(256, edge, background);
      for (const auto& [w, h] : {std::pair{16, 16}, std::pair{48, 48}, std::pair{40, 24}}) {
        const RgbaImage out = ResizeLanczos(ViewOf(256, 256, disc), w, h);
        int visible = 0, partial = 0;
        for (std::size_t i = 0; i < out.Pixels.size(); i += 4) {
          const std::uint8_t* p = &out.Pixels[i];
          if (p[3] == 0) {
            // Nothing of the background's colour is kept under full transparency either.
            EXPECT_EQ(p[0] | p[1] | p[2], 0);
            continue;
          }
          ++visible;
          partial += p[3] < 255;
          EXPECT_NEAR(p[0], 200, 1)
              << "edge " << edge << " at " << i / 4 << ", alpha " << int{p[3]};
          EXPECT_NEAR(p[1], 100, 1)
              << "edge " << edge << " at " << i / 4 << ", alpha " << int{p[3]};
          EXPECT_NEAR(p[2], 50, 1) << "edge " << edge << " at " << i / 4 << ", alpha " << int{p[3]};
        }
        EXPECT_GT(partial, w / 2) << "the fixture must have a blended edge";
        EXPECT_GT(visible, w * h / 4);
      }
    }
  }
}

TEST(FitSquare, CentresPicturesThatAreNotSquare) {
  struct Case {
    int width, height, size;
    int left, top, inner_width, inner_height;
  };
  const Case cases[] = {
      {64, 32, 16, 0, 4, 16, 8},   // wide: rows above and below
      {32, 64, 16, 4, 0, 8, 16},   // tall: columns left and right
      {30, 10, 16, 0, 5, 16, 5},   // 5.33 rows, rounded to 5, 5 above and 6 below
      {15, 10, 8, 0, 1, 8, 5},     // odd leftover: the extra row goes below
      {1000, 1, 16, 0, 7, 16, 1},  // never thinner than one pixel
  };
  for (const Case& c : cases) {
    Bytes red;
    for (int i = 0; i < c.width * c.height; ++i)
      red.insert(red.end(), {255, 0, 0, 255});
    const RgbaImage out = FitSquare(ViewOf(c.width, c.height, red), c.size);
    ASSERT_EQ(out.Width, c.size);
    ASSERT_EQ(out.Height, c.size);
    for (int y = 0; y < c.size; ++y) {
      for (int x = 0; x < c.size; ++x) {
        const bool inside =
            x >= c.left && x < c.left + c.inner_width && y >= c.top && y < c.top + c.inner_height;
        const std::uint8_t* p = PixelAt(out, x, y);
        const std::array<int, 4> got{p[0], p[1], p[2], p[3]};
        const std::array<int, 4> want =
            inside ? std::array<int, 4>{255, 0, 0, 255} : std::array<int, 4>{0, 0, 0, 0};
        ASSERT_EQ(got, want) << c.width << "x" << c.height << " -> " << c.size << " at " << x << ","
                             << y;
      }
    }
  }
}

TEST(ResizeLanczos, ThreadsGiveTheSameResult) {
  const Bytes pixels = test::PatternRgba(301, 203, 4);
  for (const auto& [w, h] : {std::pair{256, 150}, std::pair{16, 16}, std::pair{301, 40}}) {
    const RgbaImage one = ResizeLanczos(ViewOf(301, 203, pixels), w, h, 1);
    for (const int threads : {2, 3, 4, 64})
      EXPECT_EQ(ResizeLanczos(ViewOf(301, 203, pixels), w, h, threads).Pixels, one.Pixels)
          << threads;
  }
}

TEST(ResizeLanczos, RefusesEmptySizes) {
  const Bytes pixels = test::PatternRgba(4, 4);
  EXPECT_TRUE(ResizeLanczos(ViewOf(4, 4, pixels), 0, 4).Pixels.empty());
  EXPECT_TRUE(ResizeLanczos(ViewOf(4, 4, pixels), 4, -1).Pixels.empty());
  EXPECT_TRUE(ResizeLanczos(ViewOf(4, 4, Bytes(12)), 2, 2).Pixels.empty());  // too few bytes
  EXPECT_TRUE(FitSquare(ViewOf(4, 4, pixels), 0).Pixels.empty());
}

}  // namespace
}  // namespace pixvue
