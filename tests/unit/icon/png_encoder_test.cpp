// The PNG encoder: every picture decodes back to its own pixels, always as 8-bit RGBA,
// with only the chunks an icon entry needs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "icon/png_encoder.h"
#include "png/png_decoder.h"
#include "tests/unit/icon/icon_test_support.h"

namespace pixvue {
namespace {

using test::Bytes;

std::uint32_t Be32(const Bytes& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// The chunk types of a PNG file in order.
std::vector<std::string> ChunkTypes(const Bytes& png) {
  std::vector<std::string> types;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    types.emplace_back(reinterpret_cast<const char*>(&png[at + 4]), 4);
    at += 12 + Be32(png, at);
  }
  return types;
}

struct Picture {
  const char* name;
  int width, height;
  Bytes pixels;
};

std::vector<Picture> Pictures() {
  std::vector<Picture> all;
  all.push_back({"pattern with alpha", 33, 17, test::PatternRgba(33, 17)});
  Bytes opaque = test::PatternRgba(20, 11, 4);
  for (std::size_t i = 3; i < opaque.size(); i += 4)
    opaque[i] = 255;
  all.push_back({"opaque pattern", 20, 11, opaque});
  Bytes grey_alpha, grey, one_off;
  for (int i = 0; i < 64 * 9; ++i) {
    const auto v = static_cast<std::uint8_t>(i * 7);
    grey_alpha.insert(grey_alpha.end(), {v, v, v, static_cast<std::uint8_t>(i * 3)});
    grey.insert(grey.end(), {v, v, v, 255});
  }
  all.push_back({"grey with alpha", 64, 9, grey_alpha});
  all.push_back({"opaque grey", 64, 9, grey});
  one_off = grey;
  one_off[4 * 300 + 2] ^= 1;  // a single pixel not quite grey
  all.push_back({"grey but one pixel", 64, 9, one_off});
  all.push_back({"one pixel", 1, 1, Bytes{1, 2, 3, 4}});
  all.push_back({"transparent", 5, 3, Bytes(5 * 3 * 4, 0)});
  // Flat artwork: runs of a few colours, where leaving rows unfiltered pays.
  Bytes flat;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      flat.insert(flat.end(), {static_cast<std::uint8_t>((x / 32) * 30),
                               static_cast<std::uint8_t>((y / 64) * 60), 90,
                               static_cast<std::uint8_t>((x + y) % 3 ? 255 : 0)});
  all.push_back({"flat 256", 256, 256, flat});
  return all;
}

// Opaque and grey pictures too are written as RGBA: icon readers expect no other layout.
TEST(EncodePng, DecodesToTheSamePixelsAsEightBitRgba) {
  for (const Picture& picture : Pictures()) {
    for (const PngEffort effort : {PngEffort::Quick, PngEffort::Fast, PngEffort::Smallest}) {
      const Bytes png = EncodePng({picture.width, picture.height, picture.pixels}, effort);
      ASSERT_GT(png.size(), 8u + 25 + 12 + 12) << picture.name;
      const std::vector<std::string> want = {"IHDR", "IDAT", "IEND"};
      EXPECT_EQ(ChunkTypes(png), want) << picture.name;
      EXPECT_EQ(png[24], 8) << picture.name << ": bit depth";
      EXPECT_EQ(png[25], 6) << picture.name << ": colour type";
      EXPECT_EQ(png[28], 0) << picture.name << ": interlacing";

      DecodedImage image;
      const PngStatus status = DecodePngDetailed(png, image);
      ASSERT_TRUE(status.ok()) << picture.name << ": " << PngStatusText(status);
      ASSERT_EQ(image.Width, picture.width);
      ASSERT_EQ(image.Height, picture.height);
      EXPECT_EQ(0, std::memcmp(image.Pixels.get(), picture.pixels.data(), picture.pixels.size()))
          << picture.name;
    }
  }
}

TEST(EncodePng, SmallestEffortIsNeverLarger) {
  for (const Picture& picture : Pictures()) {
    const RgbaView view{picture.width, picture.height, picture.pixels};
    EXPECT_LE(EncodePng(view, PngEffort::Smallest).size(), EncodePng(view, PngEffort::Fast).size())
        << picture.name;
  }
}

TEST(EncodePng, RefusesWhatIsNoPicture) {
  EXPECT_TRUE(EncodePng({0, 4, {}}).empty());
  const Bytes short_buffer(4 * 4 * 4 - 1);
  EXPECT_TRUE(EncodePng({4, 4, short_buffer}).empty());
}

}  // namespace
}  // namespace pixvue
