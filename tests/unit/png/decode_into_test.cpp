// ReadPngHeader, DecodePngInto (the caller's memory, either byte order, any row stride) and
// 16-bit images behind PngDecodeOptions::Scale16.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "png/png_decoder.h"
#include "tests/unit/png/png_test_support.h"

namespace pixvue {
namespace {

using testing::Bytes;
using testing::Format;
using testing::PngBuilder;
using Samples = std::vector<std::uint16_t>;

// A default PngDecodeOptions makes 16-bit images fail with SixteenBit, as the tests below check,
// so every decode here that expects 16-bit pixels passes these options.
PngDecodeOptions With16() {
  PngDecodeOptions o;
  o.Scale16 = true;
  return o;
}

// Returns one value per channel of each pixel, below 2^depth. At depth 16 the bound is 65536,
// computed as unsigned, so 0 to 65535 can all occur. The cast makes the size product run in
// std::size_t. For palette images the values are indices, and nothing here ties them to the
// palette's length.
Samples Random(const Format& f, std::mt19937& rng) {
  Samples s(static_cast<std::size_t>(f.width) * f.height * f.Channels());
  for (auto& v : s)
    v = static_cast<std::uint16_t>(rng() % (1u << f.depth));
  return s;
}

// The R, G, B, A bytes of a decode into a DecodedImage, or empty on failure.
Bytes DecodeRgba(const Bytes& file, const PngDecodeOptions& options, PngStatus* status = nullptr) {
  DecodedImage image;
  const PngStatus s = DecodePngDetailed(file, options, image);
  // Stored before the early return, so that the caller can still read the error when the result is
  // empty.
  if (status != nullptr) *status = s;
  if (!s.ok()) return {};
  // Copies the pixels out, because the image goes out of scope on return.
  return Bytes(image.Pixels.get(), image.Pixels.get() + image.PixelBytes());
}

// Each value becomes two bytes, high byte first, which is PNG's byte order: 0x1234 gives 0x12,
// 0x34. Bits above the low sixteen are dropped.
Bytes Bytes16(std::initializer_list<unsigned> values) {
  Bytes b;
  for (unsigned v : values) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
  }
  return b;
}

// ---------------------------------------------------------------------------------------
// ReadPngHeader.

TEST(PngReadHeaderTest, FieldsFromTheFirst33Bytes) {
  struct Case {
    Format format;
    PngDecodeOptions options;
  };
  const Case cases[] = {
      {{7, 5, 1, 0, 1}, {}},         {{300, 2, 8, 3, 0}, {}},      {{1, 70000, 8, 4, 0}, {}},
      {{16384, 16384, 8, 6, 0}, {}}, {{9, 3, 16, 2, 1}, With16()},
  };
  for (const Case& c : cases) {
    const Bytes file = PngBuilder().Ihdr(c.format).Build();
    // 8 bytes of signature, then the IHDR chunk: 4 of length, 4 of type, 13 of data and 4 of CRC.
    // There is no IDAT or IEND, so the header must be readable without them.
    ASSERT_EQ(file.size(), 33u);
    PngHeader h;
    const PngStatus status = ReadPngHeader(file, h, c.options);
    ASSERT_TRUE(status.ok()) << PngStatusText(status);
    EXPECT_EQ(h.Width, c.format.width);
    EXPECT_EQ(h.Height, c.format.height);
    EXPECT_EQ(h.BitDepth, c.format.depth);
    EXPECT_EQ(h.ColourType, c.format.colourType);
    EXPECT_EQ(h.Interlace, c.format.interlace);
    // Four bytes a pixel whatever the file's format, as the output is RGBA. The product is taken
    // in 64 bits; the largest case, 16384 x 16384, gives 1073741824.
    EXPECT_EQ(h.PixelBytes(), std::uint64_t{c.format.width} * c.format.height * 4);
  }
}

// Whatever is wrong up to the end of IHDR, ReadPngHeader says what the whole decode says.
TEST(PngReadHeaderTest, SameErrorsAsTheWholeDecode) {
  const Format f{5, 4, 8, 2, 0};
  const Bytes scan = testing::Scanlines(f, Samples(5 * 4 * 3, 9));
  const Bytes z = testing::Zlib(scan);
  // Gives every head the same valid IDAT and IEND, so that an error can only come from what
  // precedes them. The builder is copied because the head is const and chunks are added to it.
  const auto whole = [&](const PngBuilder& head) {
    PngBuilder b = head;
    return b.Idat(z).Iend().Build();
  };
  // Raw IHDR data: width, height, depth, colour type, then compression, filter and interlace
  // methods, all 0. The cases can cut it short or put values into it that no valid header has.
  const auto ihdr = [](std::uint32_t w, std::uint32_t h, unsigned depth, unsigned type) {
    Bytes b;
    testing::PutBe32(b, w);
    testing::PutBe32(b, h);
    b.insert(b.end(), {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(type), 0, 0, 0});
    return b;
  };
  const Bytes shortHeader = ihdr(5, 4, 8, 2);
  Bytes good = whole(PngBuilder().Ihdr(f));
  Bytes badSignature = good;
  // Turns the G of the signature into F.
  badSignature[3] ^= 1;
  Bytes badCrc = good;
  // Byte 32 is the last byte of the IHDR CRC, so the header fields themselves stay intact.
  badCrc[32] ^= 1;
  struct Case {
    const char* what;
    Bytes file;
    PngDecodeOptions options;
    PngError want;
    bool inFirst33 = true;  // the fault lies in the first 33 bytes
  };
  // Palette at 16 bits and depth 12 are tried with Scale16 on, so that the refusal comes from the
  // depth itself and not from the missing option. The size limit is pinned from both sides: 16384
  // x 16384 passes in the test above, and one row more is ImageTooLarge here. The last case shows
  // that a chunk ahead of IHDR is accepted when CgBI comes first.
  const std::vector<Case> cases = {
      {"good", good, {}, PngError::None},
      {"empty", {}, {}, PngError::TooShort},
      {"signature only", Bytes(good.begin(), good.begin() + 8), {}, PngError::TooShort},
      {"signature", badSignature, {}, PngError::BadSignature},
      {"IHDR CRC", badCrc, {}, PngError::CrcMismatch},
      {"IHDR of 12 bytes",
       whole(PngBuilder().Chunk("IHDR", Bytes(shortHeader.begin(), shortHeader.end() - 1))),
       {},
       PngError::BadHeaderLength},
      {"width 0", whole(PngBuilder().Chunk("IHDR", ihdr(0, 4, 8, 2))), {}, PngError::BadDimensions},
      {"16-bit without the option",
       whole(PngBuilder().Chunk("IHDR", ihdr(5, 4, 16, 2))),
       {},
       PngError::SixteenBit},
      {"palette at 16 bits", whole(PngBuilder().Chunk("IHDR", ihdr(5, 4, 16, 3))), With16(),
       PngError::BadDepthForColourType},
      {"depth 12", whole(PngBuilder().Chunk("IHDR", ihdr(5, 4, 12, 0))), With16(),
       PngError::BadBitDepth},
      {"too large",
       whole(PngBuilder().Chunk("IHDR", ihdr(16384, 16385, 8, 6))),
       {},
       PngError::ImageTooLarge},
      {"PLTE first",
       whole(PngBuilder().Chunk("PLTE", {1, 2, 3}).Ihdr(f)),
       {},
       PngError::ChunkBeforeHeader},
      {"IDAT first",
       PngBuilder().Idat(z).Ihdr(f).Iend().Build(),
       {},
       PngError::ChunkBeforeHeader,
       false},
      {"CgBI and tEXt first",
       PngBuilder()
           .Chunk("CgBI", {})
           .Chunk("tEXt", {65})
           .Ihdr(f)
           .Idat(testing::Deflate(scan))
           .Iend()
           .Build(),
       {},
       PngError::None},
  };
  for (const Case& c : cases) {
    PngStatus decoded;
    DecodeRgba(c.file, c.options, &decoded);
    EXPECT_EQ(decoded.Error, c.want) << c.what << ": " << PngStatusText(decoded);
    PngHeader h;
    // The empty and signature-only files are shorter than 33 bytes, so the prefix must not run
    // past them.
    const std::size_t prefix = std::min<std::size_t>(c.file.size(), 33);
    const PngStatus head =
        ReadPngHeader(std::span<const std::uint8_t>(c.file.data(), c.file.size()), h, c.options);
    EXPECT_EQ(head.Error, c.want) << c.what << ": " << PngStatusText(head);
    // The misplaced PLTE, for example, ends at byte 23 (8 + 4 + 4 + 3 + 4), well inside the
    // prefix. The misplaced IDAT is marked as not fitting and is checked only with the whole file.
    if (c.want != PngError::None && c.inFirst33) {
      // The error lies in the first 33 bytes, so they alone give it too.
      const PngStatus cut =
          ReadPngHeader(std::span<const std::uint8_t>(c.file.data(), prefix), h, c.options);
      EXPECT_EQ(cut.Error, c.want) << c.what << " (first 33 bytes)";
    }
  }
  // Cut inside IHDR: the chunk runs past the input.
  PngHeader h;
  // Only the last CRC byte is missing. The signature is complete and a chunk has begun, so the
  // error is ChunkPastEnd and not the TooShort of a file that stops after its signature.
  EXPECT_EQ(ReadPngHeader(std::span<const std::uint8_t>(good.data(), 32), h).Error,
            PngError::ChunkPastEnd);
}

// ---------------------------------------------------------------------------------------
// DecodePngInto.

struct Layout {
  const char* what;
  PixelOrder order;
  // The picture's top row then lies last in memory, and RowStride is negative.
  bool bottomUp;
  std::size_t padding;  // bytes after each row
};
constexpr Layout kLayouts[] = {
    {"RGBA top-down", PixelOrder::Rgba, false, 0},
    {"BGRA top-down", PixelOrder::Bgra, false, 0},
    {"BGRA bottom-up", PixelOrder::Bgra, true, 0},
    {"RGBA bottom-up, padded", PixelOrder::Rgba, true, 12},
    {"BGRA top-down, padded", PixelOrder::Bgra, false, 4},
};
// Fills the target memory before a decode; bytes that must stay untouched are compared with it
// afterwards.
constexpr std::uint8_t kSentinel = 0xA5;

// Decodes into a buffer of the given layout and returns the picture as R, G, B, A rows top
// to bottom; padding bytes must keep the sentinel.
Bytes DecodeThrough(const Bytes& file, const PngDecodeOptions& options, const Layout& layout,
                    PngStatus& status) {
  // The header comes first because its width and height size the buffer. If it fails, its status
  // is passed on and nothing is allocated.
  PngHeader h;
  status = ReadPngHeader(file, h, options);
  if (!status.ok()) return {};
  const std::size_t rowBytes = std::size_t{h.Width} * 4;
  const std::size_t stride = rowBytes + layout.padding;
  Bytes memory(stride * h.Height, kSentinel);
  PixelTarget t;
  t.Order = layout.order;
  t.Width = h.Width;
  t.Height = h.Height;
  // The stride is converted to a signed type before it is negated; negating the unsigned value
  // would wrap round to a huge positive one.
  t.RowStride =
      layout.bottomUp ? -static_cast<std::ptrdiff_t>(stride) : static_cast<std::ptrdiff_t>(stride);
  // TopRow points at the first byte of the picture's top row, not at the start of the memory. With
  // width 2, height 3 and padding 12 the stride is 20, so bottom-up starts at byte 40 and steps by
  // -20 to 20 and 0.
  t.TopRow = memory.data() + (layout.bottomUp ? stride * (h.Height - 1) : 0);
  status = DecodePngInto(file, options, t);
  if (!status.ok()) return {};
  Bytes rgba;
  for (std::uint32_t y = 0; y < h.Height; ++y) {
    // One formula serves both directions, since the sign is in RowStride; y always counts from the
    // top of the picture.
    const std::uint8_t* row = t.TopRow + static_cast<std::ptrdiff_t>(y) * t.RowStride;
    for (std::size_t x = 0; x < h.Width; ++x) {
      const std::uint8_t* p = row + 4 * x;
      const bool bgra = layout.order == PixelOrder::Bgra;
      // BGRA differs from RGBA only in bytes 0 and 2, which are swapped back here; green and alpha
      // keep their places.
      rgba.insert(rgba.end(), {p[bgra ? 2 : 0], p[1], p[bgra ? 0 : 2], p[3]});
    }
    // Padding follows each row at higher addresses, in bottom-up layouts too. EXPECT is used
    // because GoogleTest's ASSERT macros need a function returning void.
    for (std::size_t k = 0; k < layout.padding; ++k)
      EXPECT_EQ(row[rowBytes + k], kSentinel) << layout.what << ": padding written";
  }
  return rgba;
}

// Random images of every format (16-bit ones too), interlaced and not, with keys, palettes
// with alpha and CgBI files: every layout holds the same picture as DecodedImage.
TEST(PngDecodeIntoTest, EveryLayoutHoldsTheSamePicture) {
  std::mt19937 rng(2024);
  // Pairs of colour type and bit depth.
  const std::pair<unsigned, unsigned> formats[] = {{0, 1}, {0, 2},  {0, 4}, {0, 8}, {0, 16},
                                                   {3, 1}, {3, 4},  {3, 8}, {4, 8}, {4, 16},
                                                   {2, 8}, {2, 16}, {6, 8}, {6, 16}};
  for (int iteration = 0; iteration < 300; ++iteration) {
    const auto [type, depth] = formats[iteration % std::size(formats)];
    // Sizes run from 1 x 1 to 37 x 23, so some interlaced images are small enough to leave passes
    // empty. Braced initializers are evaluated left to right, so the order of the rng draws is
    // fixed and an iteration number names the same image on each run.
    const Format f{1 + static_cast<std::uint32_t>(rng() % 37),
                   1 + static_cast<std::uint32_t>(rng() % 23), depth, type,
                   static_cast<unsigned>(rng() % 2)};
    const Samples s = Random(f, rng);
    // Some images all Paeth or all Average: rows that are unfiltered in groups.
    const unsigned only = iteration % 5 == 1 ? 4 : iteration % 5 == 3 ? 3 : 5;
    const Bytes scan = testing::ScanlinesFiltered(
        f, s, [&](unsigned, std::uint32_t) { return only < 5 ? only : rng() % 5; });
    std::vector<std::pair<std::string, Bytes>> chunks;
    if (type == 3) {
      // 1 to 2^depth entries of three bytes. The samples are drawn without regard to this count,
      // so an index may lie past the last entry, and the decode must still succeed.
      Bytes plte(3 * (1 + rng() % (1u << depth)));
      for (auto& b : plte)
        b = static_cast<std::uint8_t>(rng());
      chunks.push_back({"PLTE", plte});
      // One alpha value per palette entry.
      chunks.push_back({"tRNS", Bytes(plte.size() / 3, 0x40)});
    } else if (type == 0 || type == 2) {
      Bytes key;
      // The key is copied from a pixel of the image, so at least one pixel matches it. The
      // division gives the number of pixels, and the multiplication the index of the chosen
      // pixel's first sample.
      const std::size_t pixel = (rng() % (s.size() / f.Channels())) * f.Channels();
      for (unsigned c = 0; c < f.Channels(); ++c) {
        // A tRNS key takes two bytes a channel at every depth: a 1-bit sample of 1 is stored as 0,
        // 1.
        key.push_back(static_cast<std::uint8_t>(s[pixel + c] >> 8));
        key.push_back(static_cast<std::uint8_t>(s[pixel + c]));
      }
      chunks.push_back({"tRNS", key});
    }
    Bytes file;
    if (iteration % 7 == 0) {
      PngBuilder b;
      // The CgBI chunk goes before IHDR, and the image data below is a bare deflate stream without
      // the zlib wrapper.
      b.Chunk("CgBI", {}).Ihdr(f);
      for (const auto& [t, d] : chunks)
        b.Chunk(t.c_str(), d);
      file = b.Idat(testing::Deflate(scan)).Iend().Build();
    } else {
      file = testing::SimplePng(f, scan, chunks);
    }
    const std::string what = "iteration " + std::to_string(iteration);
    PngStatus status;
    // The plain decode is the yardstick: each layout, brought back to RGBA rows from top to
    // bottom, must equal it byte for byte.
    const Bytes want = DecodeRgba(file, With16(), &status);
    ASSERT_TRUE(status.ok()) << what << ": " << PngStatusText(status);
    for (const Layout& layout : kLayouts) {
      const Bytes got = DecodeThrough(file, With16(), layout, status);
      ASSERT_TRUE(status.ok()) << what << ", " << layout.what << ": " << PngStatusText(status);
      ASSERT_EQ(got, want) << what << ", " << layout.what;
    }
  }
}

TEST(PngDecodeIntoTest, TheTargetMustFitTheImage) {
  const Format f{6, 4, 8, 6, 0};
  const Bytes file = testing::SimplePng(f, testing::Scanlines(f, Samples(6 * 4 * 4, 7)));
  Bytes memory(6 * 4 * 4 + 64, kSentinel);
  // Order keeps its default, as these checks look at the status and not at the pixels.
  const auto target = [&](std::uint32_t w, std::uint32_t h, std::ptrdiff_t stride) {
    PixelTarget t;
    t.TopRow = memory.data();
    t.RowStride = stride;
    t.Width = w;
    t.Height = h;
    return t;
  };
  // 24 is exactly 6 pixels of 4 bytes, the shortest stride that fits; the 20 tried below is one
  // pixel short.
  EXPECT_TRUE(DecodePngInto(file, {}, target(6, 4, 24)).ok());
  EXPECT_EQ(DecodePngInto(file, {}, target(5, 4, 24)).Error, PngError::TargetMismatch);
  EXPECT_EQ(DecodePngInto(file, {}, target(6, 5, 24)).Error, PngError::TargetMismatch);
  EXPECT_EQ(DecodePngInto(file, {}, target(6, 4, 20)).Error, PngError::TargetMismatch);
  PixelTarget none = target(6, 4, 24);
  none.TopRow = nullptr;
  EXPECT_EQ(DecodePngInto(file, {}, none).Error, PngError::TargetMismatch);
  // A bottom-up stride too short for a row.
  PixelTarget up = target(6, 4, -20);
  // With a stride of -20 the four rows start at 60, 40, 20 and 0, all inside the memory, so only
  // the length of the stride is at fault.
  up.TopRow = memory.data() + 60;
  EXPECT_EQ(DecodePngInto(file, {}, up).Error, PngError::TargetMismatch);
  // What is wrong with the file comes first, and nothing is written then.
  std::fill(memory.begin(), memory.end(), kSentinel);
  Bytes damaged = file;
  // Counted from the end: 12 bytes of IEND, 4 of the IDAT CRC, then 4 back into the data.
  damaged[damaged.size() - 20] ^= 0x10;  // inside the IDAT chunk: its CRC fails
  // The width is wrong as well, yet the file's error is the one reported. The next call has a
  // fitting target, so there only the damage can keep the memory unwritten.
  EXPECT_EQ(DecodePngInto(damaged, {}, target(5, 4, 24)).Error, PngError::CrcMismatch);
  EXPECT_EQ(DecodePngInto(damaged, {}, target(6, 4, 24)).Error, PngError::CrcMismatch);
  EXPECT_TRUE(
      std::all_of(memory.begin(), memory.end(), [](std::uint8_t b) { return b == kSentinel; }));
}

// ---------------------------------------------------------------------------------------
// 16-bit samples.

TEST(PngSixteenBitTest, ScaledWithExactRounding) {
  // round(v * 255 / 65535) across the rounding boundaries.
  const unsigned values[] = {0, 128, 129, 385, 386, 32767, 32768, 65406, 65407, 65535};
  // 65535 / 255 is 257, so the result is v / 257 rounded: 128 gives 0.498 and so 0, 129 gives
  // 0.502 and so 1, 65406 gives 254.498 and so 254. As 257 is odd, no value falls exactly on a
  // half.
  const std::uint8_t want[] = {0, 0, 1, 1, 2, 127, 128, 254, 255, 255};
  const Format f{10, 1, 16, 0, 0};
  Samples s(std::begin(values), std::end(values));
  const Bytes file = testing::SimplePng(f, testing::Scanlines(f, s));
  PngStatus status;
  const Bytes got = DecodeRgba(file, With16(), &status);
  ASSERT_TRUE(status.ok()) << PngStatusText(status);
  for (std::size_t i = 0; i < std::size(values); ++i) {
    // Grey is repeated in R, G and B, and alpha is 255 because the file has no tRNS chunk.
    EXPECT_EQ(got[4 * i], want[i]) << "value " << values[i];
    EXPECT_EQ(got[4 * i + 1], want[i]);
    EXPECT_EQ(got[4 * i + 2], want[i]);
    EXPECT_EQ(got[4 * i + 3], 255);
  }
  // Without the option 16-bit images fail as they always have, through every entry.
  EXPECT_TRUE(DecodeRgba(file, {}, &status).empty());
  EXPECT_EQ(status.Error, PngError::SixteenBit);
  DecodedImage image;
  // The overload without options must behave like default options.
  EXPECT_EQ(DecodePngDetailed(file, image).Error, PngError::SixteenBit);
  EXPECT_FALSE(DecodePng(file.data(), static_cast<std::uint32_t>(file.size()), image));
}

// The key is compared at 16 bits, before scaling: values that scale to the same byte as the
// key's stay opaque.
TEST(PngSixteenBitTest, KeysCompareAllSixteenBits) {
  {
    // Interlaced, so that the three pixels fall into three different passes and the key is tested
    // in each.
    const Format f{3, 1, 16, 0, 1};
    const Bytes file = testing::SimplePng(f, testing::Scanlines(f, {0x1234, 0x1235, 0x1233}),
                                          {{"tRNS", Bytes16({0x1234})}});
    // 0x1233, 0x1234 and 0x1235 all scale to 18, yet only the exact match gets alpha 0.
    EXPECT_EQ(DecodeRgba(file, With16()), Bytes({18, 18, 18, 0, 18, 18, 18, 255, 18, 18, 18, 255}));
  }
  {
    const Format f{3, 1, 16, 2, 0};
    // Three RGB pixels: the first equals the key, the second differs from it in the last bit of
    // blue, the third in the last bit of red. All three scale to 1, 128, 255, and one differing
    // channel is enough to stay opaque.
    const Samples s = {0x0100, 0x8000, 0xFFFF, 0x0100, 0x8000, 0xFFFE, 0x0101, 0x8000, 0xFFFF};
    const Bytes file = testing::SimplePng(f, testing::Scanlines(f, s, 4),
                                          {{"tRNS", Bytes16({0x0100, 0x8000, 0xFFFF})}});
    EXPECT_EQ(DecodeRgba(file, With16()),
              Bytes({1, 128, 255, 0, 1, 128, 255, 255, 1, 128, 255, 255}));
  }
  {
    // The one-byte form is a value times 257.
    const Format f{2, 1, 16, 0, 0};
    const Bytes file =
        testing::SimplePng(f, testing::Scanlines(f, {0x4040, 0x4041}), {{"tRNS", {0x40}}});
    // 0x40 times 257 is 0x4040, which only the first pixel equals; 0x4041 also scales to 64 but
    // stays opaque.
    EXPECT_EQ(DecodeRgba(file, With16()), Bytes({64, 64, 64, 0, 64, 64, 64, 255}));
  }
  {
    // Alpha formats: samples and alpha scaled alike; their keys are never compared.
    const Format f{1, 1, 16, 6, 0};
    const Bytes file = testing::SimplePng(f, testing::Scanlines(f, {0, 386, 65406, 129}),
                                          {{"tRNS", {0, 1, 2, 3}}});
    // The fourth sample is the alpha: 129 scales to 1 by the same rounding as the colours, and the
    // tRNS chunk changes nothing.
    EXPECT_EQ(DecodeRgba(file, With16()), Bytes({0, 2, 254, 1}));
    const Format g{1, 1, 16, 4, 0};
    // Grey 32768 becomes 128 in all three colours, and alpha 385 becomes 1.
    EXPECT_EQ(DecodeRgba(testing::SimplePng(g, testing::Scanlines(g, {32768, 385})), With16()),
              Bytes({128, 128, 128, 1}));
  }
}

}  // namespace
}  // namespace pixvue
