// The PNG encoder: every picture decodes back to its own pixels, always as 8-bit RGBA,
// with only the chunks an icon entry needs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <zlib.h>

#include "icon/png_encoder.h"
#include "png/png_decoder.h"
#include "tests/unit/icon/icon_test_support.h"

namespace pixvue {
namespace {

using test::Bytes;

// Reads a big-endian number, the byte order of PNG, without a bounds check: the caller must know
// that four bytes follow at.
std::uint32_t Be32(const Bytes& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// The chunk types of a PNG file in order.
std::vector<std::string> ChunkTypes(const Bytes& png) {
  std::vector<std::string> types;
  // Starts after the 8-byte signature. A chunk takes 12 bytes besides its data (length, type and
  // CRC), so an IHDR at 8 with 13 bytes of data puts the next chunk at 33. A tail shorter than 12
  // bytes ends the walk.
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
  // 63 bytes, one short of the 64 that 4 x 4 RGBA pixels need.
  const Bytes short_buffer(4 * 4 * 4 - 1);
  EXPECT_TRUE(EncodePng({4, 4, short_buffer}).empty());
}

}  // namespace
}  // namespace pixvue

namespace pixvue {
namespace {

// The image data of a PNG file, joined from its IDAT chunks.
Bytes ImageData(const Bytes& png) {
  Bytes data;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = Be32(png, at);
    if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) {
      data.insert(data.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                  png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
    }
    at += 12 + length;
  }
  return data;
}

// A stream of the pixels that the caller already has (a PNG's own image data) is kept
// where it is shorter, and only then; only the image data of 8-bit RGBA PNGs without
// interlacing qualifies, joined from all their IDAT chunks.
TEST(EncodePng, KeepsAShorterStreamOfTheSamePixels) {
  const Bytes pixels = test::PatternRgba(64, 48, 3);
  const RgbaView view{64, 48, pixels};
  const Bytes ours = EncodePng(view);
  // The encoder's own stream given back: no trial is shorter, so it is kept whole.
  const Bytes stream = ImageData(ours);
  for (const PngEffort effort : {PngEffort::Fast, PngEffort::Smallest}) {
    const Bytes again = EncodePng(view, effort, true, stream);
    EXPECT_EQ(ImageData(again), stream);
    // A longer stream (stored blocks, as the test writer makes them) is not kept.
    const Bytes stored = test::MakeRgbaPng(64, 48, pixels);
    Bytes joined;
    const auto known = ImageDataOfRgbaPng(stored, joined);
    ASSERT_FALSE(known.empty());
    EXPECT_EQ(EncodePng(view, effort, true, known), EncodePng(view, effort));
  }

  // A stream well below what the trials make is kept byte for byte by either effort: noise
  // of eight byte values, on which zlib's matching takes short matches that cost more than
  // the literals they stand for, coded here as literals alone (Z_HUFFMAN_ONLY).
  {
    constexpr int kWidth = 128, kHeight = 128;
    std::uint32_t seed = 12345;
    Bytes noise(kWidth * kHeight * 4), rows;
    for (std::uint8_t& byte : noise)
      byte = static_cast<std::uint8_t>(((seed = seed * 1103515245u + 12345u) >> 16) & 7);
    for (int y = 0; y < kHeight; ++y) {
      rows.push_back(0);  // no filter
      const auto row = noise.begin() + static_cast<std::ptrdiff_t>(y) * kWidth * 4;
      rows.insert(rows.end(), row, row + kWidth * 4);
    }
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15, 9, Z_HUFFMAN_ONLY), Z_OK);
    Bytes literals(deflateBound(&z, static_cast<uLong>(rows.size())));
    z.next_in = rows.data();
    z.avail_in = static_cast<uInt>(rows.size());
    z.next_out = literals.data();
    z.avail_out = static_cast<uInt>(literals.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    literals.resize(z.total_out);
    deflateEnd(&z);
    const RgbaView picture{kWidth, kHeight, noise};
    // What the encoder makes alone is no shorter than its best trial, so this stream is
    // over 10% below every trial.
    const Bytes own = ImageData(EncodePng(picture));
    ASSERT_LT(literals.size() * 10, own.size() * 9) << literals.size() << " vs " << own.size();
    for (const PngEffort effort : {PngEffort::Fast, PngEffort::Smallest}) {
      const Bytes kept = EncodePng(picture, effort, true, literals);
      EXPECT_EQ(ImageData(kept), literals);
      DecodedImage decoded;
      ASSERT_TRUE(DecodePngDetailed(kept, decoded).ok());
      EXPECT_TRUE(std::equal(noise.begin(), noise.end(), decoded.Pixels.get()));
    }
  }

  // Several IDAT chunks are joined; other layouts give nothing.
  Bytes split(ours.begin(), ours.begin() + 33);  // signature and IHDR
  const std::size_t half = stream.size() / 2;
  test::PutChunk(split, "IDAT", Bytes(stream.begin(), stream.begin() + half));
  test::PutChunk(split, "tEXt", Bytes{'a', 0, 'b'});
  test::PutChunk(split, "IDAT", Bytes(stream.begin() + half, stream.end()));
  test::PutChunk(split, "IEND", {});
  Bytes joined;
  EXPECT_TRUE(ImageDataOfRgbaPng(split, joined).empty()) << "image data cut by another chunk";
  split.resize(33);
  test::PutChunk(split, "IDAT", Bytes(stream.begin(), stream.begin() + half));
  test::PutChunk(split, "IDAT", Bytes(stream.begin() + half, stream.end()));
  test::PutChunk(split, "IEND", {});
  const auto both = ImageDataOfRgbaPng(split, joined);
  EXPECT_TRUE(std::equal(both.begin(), both.end(), stream.begin(), stream.end()));
  const Bytes rgb = test::MakePng(4, 4, 2, 8, Bytes(4 * 4 * 3, 7));
  const Bytes sixteen = test::MakePng(4, 4, 6, 16, Bytes(4 * 4 * 8, 7));
  for (const Bytes& other : {rgb, sixteen, Bytes{1, 2, 3}})
    EXPECT_TRUE(ImageDataOfRgbaPng(other, joined).empty());
}

}  // namespace
}  // namespace pixvue
