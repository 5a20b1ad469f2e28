// The shared PngSuite corpus with PngDecodeOptions::Scale16: its 16-bit files decode as
// libpng with png_set_scale_16 decodes them, and the option changes nothing for the other
// files (skips where the corpus is absent).
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "png/png_decoder.h"
#include "tests/reference/libpng_reference.h"

namespace pixvue {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bytes Pixels(const DecodedImage& image) {
  return image.Pixels ? Bytes(image.Pixels.get(), image.Pixels.get() + image.PixelBytes())
                      : Bytes{};
}

TEST(PngSuiteSixteenBitTest, AgreesWithLibpng) {
  const fs::path dir = fs::path(PIXVUE_SHARED_DIR) / "pngsuite";
  const fs::path tsv = dir / "expected.tsv";
  if (!fs::exists(tsv)) GTEST_SKIP() << "PngSuite not found at " << dir.string();
  PngDecodeOptions scale;
  scale.Scale16 = true;
  std::ifstream in(tsv);
  std::string line;
  std::getline(in, line);  // header
  int sixteen = 0, refused = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string file, verdict, rule;
    std::getline(fields, file, '\t');
    std::getline(fields, verdict, '\t');
    std::getline(fields, rule, '\t');
    if (file.empty()) continue;
    SCOPED_TRACE(file);
    const Bytes data = ReadFile(dir / file);
    ASSERT_FALSE(data.empty());
    DecodedImage plain, scaled;
    const PngStatus plainStatus = DecodePngDetailed(data, plain);
    const PngStatus status = DecodePngDetailed(data, scale, scaled);
    if (plainStatus.Error != PngError::SixteenBit) {
      // Not a 16-bit question: the same verdict and pixels with the option as without.
      EXPECT_EQ(status.Error, plainStatus.Error);
      EXPECT_EQ(Pixels(scaled), Pixels(plain));
      continue;
    }
    ++sixteen;
    if (!status.ok()) {
      // The rules for 8-bit images hold at 16 bits too: no palette in a truecolour image.
      EXPECT_EQ(status.Error, PngError::BadPalette) << PngStatusText(status);
      ++refused;
      continue;
    }
    reference::Image lib;
    ASSERT_TRUE(reference::DecodeWithLibpng(data.data(), data.size(), lib));
    EXPECT_EQ(static_cast<std::uint32_t>(scaled.Width), lib.width);
    EXPECT_EQ(static_cast<std::uint32_t>(scaled.Height), lib.height);
    EXPECT_EQ(Pixels(scaled), lib.pixels);

    // The same picture written bottom-up in B, G, R, A, as an icon's bitmap holds it.
    PngHeader h;
    ASSERT_TRUE(ReadPngHeader(data, h, scale).ok());
    EXPECT_EQ(h.BitDepth, 16);
    const std::size_t row = std::size_t{h.Width} * 4;
    Bytes bitmap(row * h.Height);
    PixelTarget target;
    target.TopRow = bitmap.data() + row * (h.Height - 1);
    target.RowStride = -static_cast<std::ptrdiff_t>(row);
    target.Order = PixelOrder::Bgra;
    target.Width = h.Width;
    target.Height = h.Height;
    ASSERT_TRUE(DecodePngInto(data, scale, target).ok());
    Bytes upright;
    for (std::uint32_t y = h.Height; y-- > 0;) {
      for (std::size_t x = 0; x < h.Width; ++x) {
        const std::uint8_t* p = bitmap.data() + y * row + 4 * x;
        upright.insert(upright.end(), {p[2], p[1], p[0], p[3]});
      }
    }
    EXPECT_EQ(upright, lib.pixels) << "bottom-up B, G, R, A";
  }
  EXPECT_GT(sixteen, 0) << "no 16-bit files in " << dir.string();
  EXPECT_LT(refused, sixteen / 4);
  std::printf("%d 16-bit files: %d decoded as libpng decodes them, %d refused (PLTE)\n", sixteen,
              sixteen - refused, refused);
}

}  // namespace
}  // namespace pixvue
