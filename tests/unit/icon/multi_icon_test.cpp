// Icons of several entries: which sizes an icon gets, the bitmap entry's bytes, the
// file's directory, and the entries made from one picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "icon/icon_reader.h"
#include "icon/multi_icon.h"
#include "icon/resample.h"
#include "png/png_decoder.h"
#include "tests/unit/icon/icon_test_support.h"

namespace pixvue {
namespace {

using test::Bytes;
using test::Le16;
using test::Le32;

TEST(PlanSizes, LargestFirstEachOnceNoneAboveThePicture) {
  struct Case {
    std::vector<std::int32_t> requested;
    int width, height;
    std::vector<std::int32_t> sizes, left_out;
  };
  const Case cases[] = {
      {{16, 256, 32, 32, 48}, 100, 60, {48, 32, 16}, {256}},
      {{48}, 48, 48, {48}, {}},                // the picture's own size is kept
      {{64, 49, 48}, 30, 48, {48}, {64, 49}},  // the longer side counts
      {{16, 32}, 8, 8, {}, {32, 16}},          // nothing fits
      {std::vector<std::int32_t>(std::begin(kAutoIconSizes), std::end(kAutoIconSizes)),
       1024,
       1024,
       {256, 128, 96, 64, 48, 40, 32, 24, 20, 16},
       {}},
  };
  for (const Case& c : cases) {
    const SizePlan plan = PlanSizes(c.requested, c.width, c.height);
    EXPECT_EQ(plan.Sizes, c.sizes) << c.width << "x" << c.height;
    EXPECT_EQ(plan.LeftOut, c.left_out) << c.width << "x" << c.height;
  }
}

TEST(StoredAsPng, ByPolicyAndSize) {
  EXPECT_TRUE(StoredAsPng(PngEntryPolicy::Auto, 256, 256));
  EXPECT_TRUE(StoredAsPng(PngEntryPolicy::Auto, 300, 20));
  EXPECT_FALSE(StoredAsPng(PngEntryPolicy::Auto, 255, 255));
  EXPECT_FALSE(StoredAsPng(PngEntryPolicy::Auto, 16, 16));
  EXPECT_TRUE(StoredAsPng(PngEntryPolicy::Always, 16, 16));
  EXPECT_FALSE(StoredAsPng(PngEntryPolicy::Never, 256, 256));
}

TEST(EncodeBitmapEntry, HeaderRowsBottomUpAndMaskFromAlpha) {
  // 3 x 2: top row red, transparent green, half blue; bottom row transparent black,
  // white, grey.
  const Bytes pixels = {255, 0, 0, 255, 0,   255, 0,   0,   0,   0,   255, 128,
                        0,   0, 0, 0,   255, 255, 255, 255, 128, 128, 128, 255};
  const Bytes entry = EncodeBitmapEntry({3, 2, pixels});
  ASSERT_EQ(entry.size(), 40u + 3 * 4 * 2 + 4 * 2);
  EXPECT_EQ(Le32(entry, 0), 40u);
  EXPECT_EQ(Le32(entry, 4), 3u);
  EXPECT_EQ(Le32(entry, 8), 4u);  // colour rows and mask rows
  EXPECT_EQ(Le16(entry, 12), 1u);
  EXPECT_EQ(Le16(entry, 14), 32u);
  EXPECT_EQ(Le32(entry, 16), 0u);
  EXPECT_EQ(Le32(entry, 20), 3u * 4 * 2);  // the colour rows
  const Bytes colour(entry.begin() + 40, entry.begin() + 64);
  const Bytes want_colour = {0, 0, 0,   0,   255, 255, 255, 255, 128, 128, 128, 255,
                             0, 0, 255, 255, 0,   255, 0,   0,   255, 0,   0,   128};
  EXPECT_EQ(colour, want_colour);
  // Mask rows bottom-up, 4 bytes each, the leftmost pixel in the top bit: a bit for each
  // fully transparent pixel.
  const Bytes mask(entry.begin() + 64, entry.end());
  EXPECT_EQ(mask, (Bytes{0x80, 0, 0, 0, 0x40, 0, 0, 0}));
}

IconEntry FakeEntry(int width, int height, bool png, std::size_t bytes, std::uint8_t fill) {
  IconEntry entry;
  entry.Width = width;
  entry.Height = height;
  entry.Png = png;
  entry.Data.assign(bytes, fill);
  return entry;
}

TEST(WriteIconFile, DirectoryAndDataInOrder) {
  const std::vector<IconEntry> entries = {FakeEntry(256, 256, true, 100, 1),
                                          FakeEntry(48, 48, false, 9640, 2),
                                          FakeEntry(300, 200, false, 7, 3)};
  const Bytes file = WriteIconFile(entries);
  ASSERT_EQ(file.size(), 6u + 3 * 16 + 100 + 9640 + 7);
  EXPECT_EQ(Le16(file, 0), 0u);
  EXPECT_EQ(Le16(file, 2), 1u);
  EXPECT_EQ(Le16(file, 4), 3u);
  const std::uint32_t want[3][4] = {{0, 0, 100, 54}, {48, 48, 9640, 154}, {0, 200, 7, 9794}};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t at = 6 + 16 * i;
    EXPECT_EQ(file[at], want[i][0]) << i;
    EXPECT_EQ(file[at + 1], want[i][1]) << i;
    EXPECT_EQ(file[at + 2], 0) << i;
    EXPECT_EQ(file[at + 3], 0) << i;
    EXPECT_EQ(Le16(file, at + 4), 1u) << i;
    EXPECT_EQ(Le16(file, at + 6), 32u) << i;
    EXPECT_EQ(Le32(file, at + 8), want[i][2]) << i;
    EXPECT_EQ(Le32(file, at + 12), want[i][3]) << i;
    const std::size_t offset = want[i][3];
    EXPECT_EQ(file[offset], i + 1) << i;
    EXPECT_EQ(file[offset + want[i][2] - 1], i + 1) << i;
  }
  EXPECT_TRUE(WriteIconFile({}).empty());
  EXPECT_TRUE(WriteIconFile(std::vector<IconEntry>{FakeEntry(16, 16, false, 0, 0)}).empty());
}

// A 256 x 256 picture made into the auto sizes: the entries are in the order asked for,
// the 256 one a PNG holding the picture itself (a scale of 1), the others bitmaps holding
// exactly what FitSquare gives.
TEST(MakeSizedEntries, AutoSizesReadBackEntryByEntry) {
  const Bytes pixels = test::PatternRgba(256, 256, 9);
  const RgbaView picture{256, 256, pixels};
  const SizePlan plan = PlanSizes(kAutoIconSizes, 256, 256);
  const std::vector<IconEntry> entries =
      MakeSizedEntries(picture, plan.Sizes, PngEntryPolicy::Auto);
  ASSERT_EQ(entries.size(), 10u);
  const Bytes file = WriteIconFile(entries);
  std::vector<IconEntryInfo> infos;
  const IconReadResult read = ReadIconDirectory(file, infos);
  ASSERT_TRUE(read.ok()) << read.Text;
  ASSERT_EQ(infos.size(), 10u);
  for (std::size_t i = 0; i < infos.size(); ++i) {
    const std::int32_t size = plan.Sizes[i];
    EXPECT_EQ(infos[i].Width, size);
    EXPECT_EQ(infos[i].Height, size);
    EXPECT_EQ(infos[i].BitCount, 32u);
    EXPECT_EQ(infos[i].Format, size == 256 ? IconEntryFormat::Png : IconEntryFormat::Bitmap);
    const Bytes data(file.begin() + infos[i].Offset,
                     file.begin() + infos[i].Offset + infos[i].Bytes);
    if (size == 256) {
      DecodedImage image;
      ASSERT_TRUE(DecodePngDetailed(data, image).ok());
      EXPECT_EQ(0, std::memcmp(image.Pixels.get(), pixels.data(), pixels.size()));
    } else {
      EXPECT_EQ(data, EncodeBitmapEntry(FitSquare(picture, size).View())) << size;
    }
  }
  // Every entry a PNG, and none.
  for (const IconEntry& entry : MakeSizedEntries(picture, plan.Sizes, PngEntryPolicy::Always))
    EXPECT_TRUE(entry.Png && entry.Data.size() > 8 && entry.Data[1] == 'P') << entry.Width;
  for (const IconEntry& entry : MakeSizedEntries(picture, plan.Sizes, PngEntryPolicy::Never))
    EXPECT_TRUE(!entry.Png && Le32(entry.Data, 0) == 40) << entry.Width;
}

}  // namespace
}  // namespace pixvue

namespace pixvue {
namespace {

// A photograph-sized picture is scaled to 1024 first and each size from that: the entries
// stay within a level or two of each size scaled from the whole picture, on smooth shading
// with soft alpha edges and on fine detail.
TEST(MakeSizedEntries, AVeryLargePictureIsScaledInTwoStepsCloseToOne) {
  const std::int32_t width = 2400, height = 1500;
  Bytes pixels(static_cast<std::size_t>(width) * height * 4);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
      const double fx = static_cast<double>(x) / width, fy = static_cast<double>(y) / height;
      p[0] = static_cast<std::uint8_t>(127 + 120 * std::sin(fx * 9));
      p[1] = static_cast<std::uint8_t>(127 + 120 * std::cos(fy * 7 + fx * 3));
      p[2] = static_cast<std::uint8_t>(((x / 7 + y / 7) % 2) * 255);  // fine detail
      const double d = std::hypot(fx - 0.5, fy - 0.5);
      p[3] = static_cast<std::uint8_t>(std::clamp((0.48 - d) * 3000, 0.0, 255.0));
    }
  }
  const RgbaView picture{width, height, pixels};
  const std::vector<std::int32_t> sizes = {256, 48, 16};
  const std::vector<IconEntry> entries = MakeSizedEntries(picture, sizes, PngEntryPolicy::Never);
  ASSERT_EQ(entries.size(), sizes.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const RgbaImage direct = FitSquare(picture, sizes[i]);
    const std::size_t n = direct.Pixels.size() / 4;
    ASSERT_EQ(entries[i].Data.size(),
              40 + n * 4 + (static_cast<std::size_t>(sizes[i]) + 31) / 32 * 4 * sizes[i]);
    int largest = 0;
    double total = 0;
    for (std::size_t k = 0; k < n; ++k) {
      // The entry's rows are bottom-up B, G, R, A.
      const std::size_t x = k % static_cast<std::size_t>(sizes[i]),
                        y = k / static_cast<std::size_t>(sizes[i]);
      const std::uint8_t* e =
          &entries[i].Data[40 + ((static_cast<std::size_t>(sizes[i]) - 1 - y) * sizes[i] + x) * 4];
      const std::uint8_t* d = &direct.Pixels[k * 4];
      const int alpha = std::abs(e[3] - d[3]);
      largest = std::max(largest, alpha);
      total += alpha;
      if (d[3] < 32) continue;  // the colour of nearly transparent pixels hardly shows
      for (const auto& [a, b] :
           {std::pair{e[2], d[0]}, std::pair{e[1], d[1]}, std::pair{e[0], d[2]}}) {
        largest = std::max(largest, std::abs(a - b));
        total += std::abs(a - b);
      }
    }
    // Measured: at most 1 level apart, 0.03 to 0.06 on average.
    EXPECT_LE(largest, 2) << sizes[i];
    EXPECT_LT(total / static_cast<double>(n * 4), 0.15) << sizes[i];
  }
}

// Scaled in two steps, each size still covers the rectangle the whole picture fits to
// (where a cursor's hotspot is placed), though the reduced copy's sides were rounded:
// 2049 x 36 reduces to 1024 x 18, which would fit to 256 x 5 at top 125 where the whole
// picture fits to 256 x 4 at top 126.
TEST(MakeSizedEntries, AVeryLargePictureKeepsTheRectangleOfItsOwnFit) {
  const std::vector<std::int32_t> sizes = {256, 48, 16};
  for (const auto& [width, height] :
       {std::pair{2049, 36}, std::pair{36, 2049}, std::pair{3001, 1999}, std::pair{5000, 3}}) {
    const Bytes pixels(static_cast<std::size_t>(width) * height * 4, 0xFF);
    const std::vector<IconEntry> entries =
        MakeSizedEntries(RgbaView{width, height, pixels}, sizes, PngEntryPolicy::Never);
    ASSERT_EQ(entries.size(), sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      const std::int32_t size = sizes[i];
      // The bounding box of the entry's opaque pixels (rows bottom-up B, G, R, A).
      std::int32_t left = size, top = size, right = 0, bottom = 0;
      for (std::int32_t y = 0; y < size; ++y) {
        for (std::int32_t x = 0; x < size; ++x) {
          const std::size_t at = 40 + (static_cast<std::size_t>(size - 1 - y) * size + x) * 4;
          if (entries[i].Data.at(at + 3) == 0) continue;
          left = std::min(left, x);
          top = std::min(top, y);
          right = std::max(right, x + 1);
          bottom = std::max(bottom, y + 1);
        }
      }
      const SquareFit fit = FitInSquare(width, height, size);
      EXPECT_EQ((std::array{left, top, right, bottom}),
                (std::array{fit.Left, fit.Top, fit.Left + fit.Width, fit.Top + fit.Height}))
          << width << " x " << height << " at " << size;
    }
  }
}

}  // namespace
}  // namespace pixvue
