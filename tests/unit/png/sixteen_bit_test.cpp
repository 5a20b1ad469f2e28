// 16-bit images with PngDecodeOptions::Scale16 against libpng with png_set_scale_16: every
// colour type, interlaced and not, every filter, colour keys that match some pixels.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "png/png_decoder.h"
#include "tests/reference/libpng_reference.h"
#include "tests/unit/png/png_test_support.h"

namespace pixvue {
namespace {

using testing::Bytes;
using testing::Format;
using Samples = std::vector<std::uint16_t>;

// Compares status, size and pixels in that order, so a mismatch is reported at its first cause.
// The ASSERT macros return from this helper only, so a caller's loop goes on to its next image
// after a failure.
void ExpectSameAsLibpng(const Bytes& file, const std::string& what) {
  reference::Image lib;
  ASSERT_TRUE(reference::DecodeWithLibpng(file.data(), file.size(), lib)) << what;
  PngDecodeOptions options;
  options.Scale16 = true;
  DecodedImage ours;
  const PngStatus status = DecodePngDetailed(file, options, ours);
  ASSERT_TRUE(status.ok()) << what << ": " << PngStatusText(status);
  ASSERT_EQ(static_cast<std::uint32_t>(ours.Width), lib.width) << what;
  ASSERT_EQ(static_cast<std::uint32_t>(ours.Height), lib.height) << what;
  const Bytes pixels(ours.Pixels.get(), ours.Pixels.get() + ours.PixelBytes());
  ASSERT_EQ(pixels, lib.pixels) << what;
}

// All 65,536 sample values in every channel position of every colour type.
TEST(PngSixteenBitLibpngTest, EveryValueScalesAsLibpngScalesIt) {
  for (unsigned type : {0u, 4u, 2u, 6u}) {
    Format f{256, 1, 16, type, 0};
    const unsigned perRow = 256 * f.Channels();
    // Rounds up so that at least 65,536 samples fit: with three channels a row holds 768, and
    // (65536 + 767) / 768 gives 86 rows, or 66,048 samples.
    f.height = (65536 + perRow - 1) / perRow;
    // Channel c of pixel i takes the value i * channels + c (mod 65536).
    Samples s(std::size_t{perRow} * f.height);
    for (std::size_t i = 0; i < s.size(); ++i)
      s[i] = static_cast<std::uint16_t>(i);
    const Bytes file = testing::SimplePng(f, testing::Scanlines(f, s, 1));
    ExpectSameAsLibpng(file, "colour type " + std::to_string(type));
  }
}

TEST(PngSixteenBitLibpngTest, RandomImagesWithKeys) {
  std::mt19937 rng(1616);
  for (int iteration = 0; iteration < 240; ++iteration) {
    // The type changes with each iteration and the interlace flag every four, so eight iterations
    // in a row meet each pairing once, and the 240 give 30 images apiece.
    const unsigned type = std::vector<unsigned>{0, 2, 4, 6}[iteration % 4];
    const Format f{1 + static_cast<std::uint32_t>(rng() % 40),
                   1 + static_cast<std::uint32_t>(rng() % 30), 16, type,
                   static_cast<unsigned>((iteration / 4) % 2)};
    Samples s(std::size_t{f.width} * f.height * f.Channels());
    const bool flat = rng() % 3 == 0;  // few values: keys match many pixels
    // Flat images draw from 0x0000, 0x0001, 0x0101, 0x0102, 0x0202 and 0x0203. Neighbours such as
    // 0x0101 and 0x0102 share a high byte, so a key compared on that byte alone would match too
    // many pixels.
    for (auto& v : s)
      v = static_cast<std::uint16_t>(flat ? (rng() % 3) * 0x0101 + (rng() % 2) : rng());
    const Bytes scan =
        testing::ScanlinesFiltered(f, s, [&](unsigned, std::uint32_t) { return rng() % 5; });
    std::vector<std::pair<std::string, Bytes>> chunks;
    // PNG forbids tRNS for types 4 and 6, which carry a full alpha channel.
    if ((type == 0 || type == 2) && rng() % 4 != 0) {
      Bytes key;
      // Index of the first sample of an existing pixel, so the key matches at least that one:
      // pixel 4 of an RGB image starts at sample 12.
      const std::size_t pixel = (rng() % (s.size() / f.Channels())) * f.Channels();
      for (unsigned c = 0; c < f.Channels(); ++c) {
        key.push_back(static_cast<std::uint8_t>(s[pixel + c] >> 8));
        key.push_back(static_cast<std::uint8_t>(s[pixel + c]));
      }
      chunks.push_back({"tRNS", key});
    }
    ExpectSameAsLibpng(testing::SimplePng(f, scan, chunks),
                       "iteration " + std::to_string(iteration) + " (type " + std::to_string(type) +
                           ", " + std::to_string(f.width) + " x " + std::to_string(f.height) +
                           (f.interlace ? ", Adam7)" : ")"));
  }
}

}  // namespace
}  // namespace pixvue
