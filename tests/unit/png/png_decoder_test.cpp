/*
 * Checks the PNG decoder by building files in memory, some valid and some broken at a chosen
 * place, and comparing the status and the RGBA bytes with values worked out by hand or with a
 * plain reference decoder. A sample list becomes filtered scanlines, these become a deflate or
 * zlib stream, and a builder wraps that in chunks with their CRCs. Most tests decode through one
 * shared helper, which also checks that pixels exist exactly when the status is ok. Random and
 * damaged images come from fixed seeds, so a failing iteration number leads to the same file on
 * the next run.
 */
#include "png/png_decoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/reference/reference_png.h"
#include "tests/unit/png/png_test_support.h"

namespace pixvue {
namespace {

using testing::Bytes;
using testing::Format;
using testing::PngBuilder;
using Samples = std::vector<std::uint16_t>;

// Keeps the status beside the image so that one call's whole result can be returned and inspected.
// Pixels() copies the buffer into a vector, which compares by content, and gives an empty vector
// when there is no buffer.
struct Decoded {
  PngStatus status;
  DecodedImage image;
  bool ok() const { return status.ok(); }
  Bytes Pixels() const {
    if (!image.Pixels) return {};
    return Bytes(image.Pixels.get(), image.Pixels.get() + image.PixelBytes());
  }
};

// Checks on each call that a success comes with a buffer and a failure without one. These are
// EXPECTs, so a broken promise is reported and the caller still gets the result.
Decoded Decode(const Bytes& file) {
  Decoded d;
  d.status = DecodePngDetailed(file, d.image);
  if (d.ok()) {
    EXPECT_NE(d.image.Pixels, nullptr);
  } else {
    EXPECT_EQ(d.image.Pixels, nullptr) << "no pixels after a failure";
  }
  return d;
}

// Goes through Decode, so a caller that looks at the error alone still has the pixel buffer
// checked against the status.
PngError ErrorOf(const Bytes& file) {
  return Decode(file).status.Error;
}

// The fast decoder must give the plain decoder's verdict and every one of its bytes.
void ExpectSameAsReference(const Bytes& file, const std::string& what) {
  const Decoded fast = Decode(file);
  reference::Image ref;
  const bool refOk = reference::DecodePng(file.data(), file.size(), ref);
  // Only success or failure is compared, because the reference reports a bool and no kind of
  // error. A failed ASSERT leaves just this helper, so the loop that called it goes on to its next
  // case.
  ASSERT_EQ(fast.ok(), refOk) << what << ": fast says " << PngStatusText(fast.status);
  if (!refOk) return;
  ASSERT_EQ(static_cast<std::uint32_t>(fast.image.Width), ref.width) << what;
  ASSERT_EQ(static_cast<std::uint32_t>(fast.image.Height), ref.height) << what;
  ASSERT_EQ(fast.Pixels(), ref.pixels) << what;
}

// Gives a braced byte list the type Bytes. The parentheses of the call also keep the preprocessor
// from splitting an EXPECT_EQ at the commas between the braces.
Bytes Rgba(std::initializer_list<std::uint8_t> bytes) {
  return Bytes(bytes);
}

// Fills an image with pseudo-random samples, not a gradient. The modulus keeps each within its
// depth, so 4 bits give 0 to 15. The same seed gives the same samples, which lets two calls with
// equal arguments describe the same picture.
Samples Ramp(const Format& f, std::uint32_t seed = 1) {
  std::mt19937 rng(seed);
  Samples s(static_cast<std::size_t>(f.width) * f.height * f.Channels());
  for (auto& v : s)
    v = static_cast<std::uint16_t>(rng() % (1u << f.depth));
  return s;
}

// The braces hold width, height, bit depth, colour type and interlace method, in that order. Width
// and height differ, so a swap of the two would show.
const Format kGrey8{4, 3, 8, 0, 0};
const Format kRgba8{4, 3, 8, 6, 0};

Bytes SmallPng(const Format& f = kRgba8) {
  return testing::SimplePng(f, testing::Scanlines(f, Ramp(f)));
}

// Splits a file into its chunks' offsets, for tests that edit one chunk.
std::size_t ChunkOffset(const Bytes& file, const char* type) {
  // The walk starts after the eight signature bytes and steps by 12 plus the data length: four
  // bytes of length, four of type and four of CRC surround the data. The result points at the
  // length field, so the type is at +4 and the data at +8.
  std::size_t offset = 8;
  while (offset + 12 <= file.size()) {
    // The first byte is widened before the shift because it would otherwise be promoted to int,
    // where 128 or more shifted by 24 reaches the sign bit.
    const std::uint32_t length = (std::uint32_t{file[offset]} << 24) | (file[offset + 1] << 16) |
                                 (file[offset + 2] << 8) | file[offset + 3];
    if (std::memcmp(file.data() + offset + 4, type, 4) == 0) return offset;
    offset += 12 + length;
  }
  return std::string::npos;
}

// ---------------------------------------------------------------------------------------
// Signature and chunk layout.

TEST(PngFileTest, SignatureAndLength) {
  const Bytes good = SmallPng();
  ASSERT_TRUE(Decode(good).ok());
  EXPECT_EQ(ErrorOf({}), PngError::TooShort);
  // The signature alone, with no byte after it, still counts as too short.
  EXPECT_EQ(ErrorOf(Bytes(good.begin(), good.begin() + 8)), PngError::TooShort);
  // Nine bytes pass the signature and have no room for a chunk.
  EXPECT_EQ(ErrorOf(Bytes(good.begin(), good.begin() + 9)), PngError::ChunkPastEnd);
  for (std::size_t i = 0; i < 8; ++i) {
    Bytes bad = good;
    // Flipping a single bit in each position in turn shows that all eight bytes are compared.
    bad[i] ^= 0x20;
    EXPECT_EQ(ErrorOf(bad), PngError::BadSignature) << "signature byte " << i;
  }
}

TEST(PngFileTest, ChunksMustLieInsideTheInput) {
  const Bytes good = SmallPng();
  const std::size_t iend = ChunkOffset(good, "IEND");
  struct Case {
    const char* what;
    Bytes file;
  };
  std::vector<Case> cases;
  cases.push_back({"no IEND", Bytes(good.begin(), good.begin() + static_cast<long>(iend))});
  cases.push_back({"IEND's CRC cut", Bytes(good.begin(), good.end() - 1)});
  // The chunk below has 11 bytes: length, type and three of data. A length of 20 simply runs past
  // them. In 32 bits, 0xFFFFFFF4 + 12 wraps to 0 and 0xFFFFFFFF + 12 wraps to 11, exactly the
  // bytes present, so a bounds check that adds in 32 bits would let both through.
  for (std::uint32_t length : {20u, 0x7FFFFFFFu, 0xFFFFFFF4u, 0xFFFFFFFFu}) {
    // A tEXt chunk whose length runs past the end (or would wrap around).
    Bytes file(good.begin(), good.begin() + static_cast<long>(iend));
    testing::PutBe32(file, length);
    file.insert(file.end(), {'t', 'E', 'X', 't', 'a', 'b', 'c'});
    cases.push_back({"length past the end", file});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf(c.file), PngError::ChunkPastEnd) << c.what;
    ExpectSameAsReference(c.file, c.what);
  }
}

TEST(PngFileTest, NothingAfterIendIsRead) {
  Bytes file = SmallPng();
  const Bytes pixels = Decode(file).Pixels();
  // What follows IEND looks like another IDAT with an arbitrary CRC, and then come two loose bytes
  // that cannot form a chunk. Reading on would meet one problem or the other.
  file.insert(file.end(), {0, 0, 0, 5, 'I', 'D', 'A', 'T', 1, 2, 3, 4, 5, 0xDE, 0xAD, 0xBE, 0xEF});
  file.insert(file.end(), {1, 2});
  EXPECT_EQ(Decode(file).Pixels(), pixels);
}

// Every chunk's CRC is checked, also of chunks that are then skipped, wherever they are.
TEST(PngFileTest, CrcOfEveryChunk) {
  const Format f = kRgba8;
  const Bytes scan = testing::Scanlines(f, Ramp(f));
  const Bytes z = testing::Zlib(scan);
  const Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'};
  const Bytes gama = {0, 0, 0xB1, 0x8F};
  // Builds the same six chunks each time, with a fixed wrong CRC on the one whose index is
  // badChunk; -1 leaves all six right. The indexes follow the file order and must match the names
  // array below. IHDR is put together by hand so that it too passes through the inner lambda.
  const auto build = [&](int badChunk) {
    PngBuilder b;
    const auto chunk = [&](int index, const char* type, const Bytes& data) {
      if (index == badChunk) {
        b.ChunkWithCrc(type, data, 0x12345678);
      } else {
        b.Chunk(type, data);
      }
    };
    Bytes ihdr;
    testing::PutBe32(ihdr, f.width);
    testing::PutBe32(ihdr, f.height);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    chunk(0, "IHDR", ihdr);
    chunk(1, "tEXt", text);
    chunk(2, "IDAT", z);
    chunk(3, "gAMA", gama);
    chunk(4, "zzZZ", Bytes{});  // unknown, with a lower-case first letter
    chunk(5, "IEND", Bytes{});
    return b.Build();
  };
  const Bytes plain = testing::SimplePng(f, scan);
  // The file with no bad CRC must decode first, or the mismatches below could have some other
  // cause.
  const Decoded clean = Decode(build(-1));
  ASSERT_TRUE(clean.ok());
  EXPECT_EQ(clean.Pixels(), Decode(plain).Pixels()) << "skipped chunks change nothing";
  const char* names[] = {"IHDR", "tEXt", "IDAT", "gAMA", "zzZZ", "IEND"};
  for (int i = 0; i < 6; ++i) {
    const Decoded d = Decode(build(i));
    EXPECT_EQ(d.status.Error, PngError::CrcMismatch) << names[i];
    EXPECT_STREQ(d.status.Chunk, names[i]);
  }
}

// Types are four case-sensitive bytes: "idat" and "IDAt" are other chunks, skipped.
TEST(PngFileTest, ChunkTypesAreCaseSensitive) {
  const Format f = kGrey8;
  const Bytes z = testing::Zlib(testing::Scanlines(f, Ramp(f)));
  for (const char* type : {"idat", "IDAt", "iDAT"}) {
    // The data under the wrong name is a complete, valid stream. NoImageData therefore shows that
    // the chunk was passed over and not that its contents were refused.
    const Bytes file = PngBuilder().Ihdr(f).Chunk(type, z).Iend().Build();
    EXPECT_EQ(ErrorOf(file), PngError::NoImageData) << type;
  }
}

// ---------------------------------------------------------------------------------------
// The header.

TEST(PngHeaderTest, FieldRules) {
  struct Case {
    const char* what;
    std::uint32_t width, height;
    unsigned depth, colourType, compression, filter, interlace;
    PngError want;
  };
  // The data is too short for every image that passes the header, which shows that the
  // header itself was accepted.
  const PngError passes = PngError::ImageDataTooShort;
  // Some cases show which check comes first. Palette 16 reports SixteenBit, not a depth that does
  // not suit the type. Truecolour 3 x 119304647 is within the size limit, at 1073741823 bytes
  // against 2^30, and fails for its height above 2^24. For width 20000 the limit is floor(2^30 /
  // 20000) = 53687, then floor(53687 / 3) = 17895 rows. Depth does not relax it: a 1-bit palette
  // image stops at the same 16384 rows as RGBA.
  const Case cases[] = {
      {"width 0", 0, 1, 8, 0, 0, 0, 0, PngError::BadDimensions},
      {"height 0", 1, 0, 8, 0, 0, 0, 0, PngError::BadDimensions},
      {"width 2^24 + 1", (1u << 24) + 1, 1, 8, 0, 0, 0, 0, PngError::BadDimensions},
      {"height 2^24 + 1", 1, (1u << 24) + 1, 8, 0, 0, 0, 0, PngError::BadDimensions},
      {"width 2^24", 1u << 24, 1, 8, 0, 0, 0, 0, passes},
      {"height 2^24", 1, 1u << 24, 8, 0, 0, 0, 0, passes},
      {"grey 16", 1, 1, 16, 0, 0, 0, 0, PngError::SixteenBit},
      {"truecolour 16", 1, 1, 16, 2, 0, 0, 0, PngError::SixteenBit},
      {"palette 16", 1, 1, 16, 3, 0, 0, 0, PngError::SixteenBit},
      {"grey alpha 16", 1, 1, 16, 4, 0, 0, 0, PngError::SixteenBit},
      {"rgba 16", 1, 1, 16, 6, 0, 0, 0, PngError::SixteenBit},
      {"depth 0", 1, 1, 0, 0, 0, 0, 0, PngError::BadBitDepth},
      {"depth 3", 1, 1, 3, 0, 0, 0, 0, PngError::BadBitDepth},
      {"depth 99", 1, 1, 99, 2, 0, 0, 0, PngError::BadBitDepth},
      {"colour type 1", 1, 1, 8, 1, 0, 0, 0, PngError::BadColourType},
      {"colour type 5", 1, 1, 8, 5, 0, 0, 0, PngError::BadColourType},
      {"colour type 7", 1, 1, 8, 7, 0, 0, 0, PngError::BadColourType},
      {"truecolour 4", 1, 1, 4, 2, 0, 0, 0, PngError::BadDepthForColourType},
      {"grey alpha 2", 1, 1, 2, 4, 0, 0, 0, PngError::BadDepthForColourType},
      {"rgba 1", 1, 1, 1, 6, 0, 0, 0, PngError::BadDepthForColourType},
      {"compression 1", 1, 1, 8, 0, 1, 0, 0, PngError::BadCompressionMethod},
      {"filter method 1", 1, 1, 8, 0, 0, 1, 0, PngError::BadFilterMethod},
      {"interlace 2", 1, 1, 8, 0, 0, 0, 2, PngError::BadInterlaceMethod},
      // The size limit: floor(floor(2^30 / width) / c) >= height.
      {"rgba 16384 x 16384", 16384, 16384, 8, 6, 0, 0, 0, passes},
      {"rgba 16384 x 16385", 16384, 16385, 8, 6, 0, 0, 0, PngError::ImageTooLarge},
      {"grey 32768 x 32768", 32768, 32768, 8, 0, 0, 0, 0, passes},
      {"grey 32768 x 32769", 32768, 32769, 1, 0, 0, 0, 0, PngError::ImageTooLarge},
      {"truecolour 3 x 119304647", 3, 119304647, 8, 2, 0, 0, 0, PngError::BadDimensions},
      {"truecolour 20000 x 17895", 20000, 17895, 8, 2, 0, 0, 0, passes},
      {"truecolour 20000 x 17896", 20000, 17896, 8, 2, 0, 0, 0, PngError::ImageTooLarge},
      {"palette 16384 x 16385, 1 bit", 16384, 16385, 1, 3, 0, 0, 0, PngError::ImageTooLarge},
      {"grey alpha 1 x 2^24", 1, 1u << 24, 8, 4, 0, 0, 0, passes},
  };
  for (const Case& c : cases) {
    Bytes ihdr;
    testing::PutBe32(ihdr, c.width);
    testing::PutBe32(ihdr, c.height);
    // The five bytes after the dimensions are depth, colour type, compression, filter and
    // interlace, which makes an IHDR of 13 bytes.
    ihdr.insert(ihdr.end(),
                {static_cast<std::uint8_t>(c.depth), static_cast<std::uint8_t>(c.colourType),
                 static_cast<std::uint8_t>(c.compression), static_cast<std::uint8_t>(c.filter),
                 static_cast<std::uint8_t>(c.interlace)});
    PngBuilder b;
    b.Chunk("IHDR", ihdr);
    // A palette image without PLTE would fail with MissingPalette before its data is measured,
    // while the other colour types refuse a PLTE. So the chunk is added for type 3 alone.
    if (c.colourType == 3) b.Chunk("PLTE", {1, 2, 3});
    b.Idat(testing::Zlib(Bytes(10, 0))).Iend();
    const Decoded d = Decode(b.Build());
    EXPECT_EQ(d.status.Error, c.want) << c.what << ": " << PngStatusText(d.status);
  }
}

TEST(PngHeaderTest, LengthAndPlace) {
  const Format f = kGrey8;
  const Bytes z = testing::Zlib(testing::Scanlines(f, Ramp(f)));
  Bytes ihdr;
  testing::PutBe32(ihdr, 4);
  testing::PutBe32(ihdr, 3);
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
  // Chunk() is given the whole body, so the 14-byte and 12-byte headers are well-formed chunks and
  // their length is the one thing wrong with them.
  Bytes longer = ihdr;
  longer.push_back(0);
  const Bytes shorter(ihdr.begin(), ihdr.end() - 1);
  struct Case {
    const char* what;
    Bytes file;
    PngError want;
  };
  // PLTE, tRNS, IDAT and IEND are refused ahead of IHDR, whereas a tEXt there is skipped like
  // anywhere else. Image data is judged by the bytes collected: two empty IDATs count the same as
  // none.
  const Case cases[] = {
      {"IHDR of 14 bytes", PngBuilder().Chunk("IHDR", longer).Idat(z).Iend().Build(),
       PngError::BadHeaderLength},
      {"IHDR of 12 bytes", PngBuilder().Chunk("IHDR", shorter).Idat(z).Iend().Build(),
       PngError::BadHeaderLength},
      {"second IHDR", PngBuilder().Ihdr(f).Ihdr(f).Idat(z).Iend().Build(),
       PngError::DuplicateHeader},
      {"PLTE first", PngBuilder().Chunk("PLTE", {1, 2, 3}).Ihdr(f).Idat(z).Iend().Build(),
       PngError::ChunkBeforeHeader},
      {"tRNS first", PngBuilder().Chunk("tRNS", {0, 1}).Ihdr(f).Idat(z).Iend().Build(),
       PngError::ChunkBeforeHeader},
      {"IDAT first", PngBuilder().Idat(z).Ihdr(f).Idat(z).Iend().Build(),
       PngError::ChunkBeforeHeader},
      {"IEND first", PngBuilder().Iend().Build(), PngError::ChunkBeforeHeader},
      {"only IHDR and IEND", PngBuilder().Ihdr(f).Iend().Build(), PngError::NoImageData},
      {"only empty IDATs", PngBuilder().Ihdr(f).Idat({}).Idat({}).Iend().Build(),
       PngError::NoImageData},
      {"other chunks before IHDR",
       PngBuilder().Chunk("tEXt", {'a', 0}).Ihdr(f).Idat(z).Iend().Build(), PngError::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf(c.file), c.want) << c.what;
    ExpectSameAsReference(c.file, c.what);
  }
}

// ---------------------------------------------------------------------------------------
// Palettes and transparency.

Format Palette(unsigned depth, std::uint32_t width = 4, std::uint32_t height = 1) {
  // Depth comes first, unlike in Format, because it is the value each caller sets; the size has
  // defaults. Colour type 3 makes the samples indexes.
  return Format{width, height, depth, 3, 0};
}

// The chunks are a list of pairs and not a map because their order matters and a type may come
// twice, as in PLTE, tRNS, PLTE.
Bytes PaletteFile(const Format& f, const Samples& indexes,
                  const std::vector<std::pair<std::string, Bytes>>& chunks) {
  return testing::SimplePng(f, testing::Scanlines(f, indexes), chunks);
}

TEST(PngPaletteTest, EntriesAndTheirAlpha) {
  const Format f = Palette(8);
  const Bytes plte = {10, 11, 12, 20, 21, 22, 30, 31, 32};
  const Samples idx = {0, 1, 2, 1};
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, Bytes>> chunks;
    PngError want;
    Bytes pixels;
  };
  // A tRNS sets alpha from the first entry on and may be shorter than the palette, but not longer:
  // four bytes for three entries fail. Once a tRNS has been read, a PLTE must be a multiple of
  // four bytes, so 12 bytes make three R, G, B, A entries and 9 bytes fail. A later PLTE replaces
  // the whole palette, which is why index 2 gives four zeros after one with two entries.
  const Case cases[] = {
      {"three entries",
       {{"PLTE", plte}},
       PngError::None,
       Rgba({10, 11, 12, 255, 20, 21, 22, 255, 30, 31, 32, 255, 20, 21, 22, 255})},
      {"tRNS of two bytes: the third entry stays opaque",
       {{"PLTE", plte}, {"tRNS", {7, 8}}},
       PngError::None,
       Rgba({10, 11, 12, 7, 20, 21, 22, 8, 30, 31, 32, 255, 20, 21, 22, 8})},
      {"tRNS of no bytes",
       {{"PLTE", plte}, {"tRNS", {}}},
       PngError::None,
       Rgba({10, 11, 12, 255, 20, 21, 22, 255, 30, 31, 32, 255, 20, 21, 22, 255})},
      {"tRNS longer than the palette",
       {{"PLTE", plte}, {"tRNS", {7, 8, 9, 10}}},
       PngError::BadTransparency,
       {}},
      {"tRNS before PLTE", {{"tRNS", {7}}, {"PLTE", plte}}, PngError::BadTransparency, {}},
      // After a tRNS, a PLTE has four-byte entries.
      {"PLTE after tRNS: R, G, B, A entries",
       {{"PLTE", plte}, {"tRNS", {7}}, {"PLTE", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}},
       PngError::None,
       Rgba({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 5, 6, 7, 8})},
      {"PLTE after tRNS of 9 bytes",
       {{"PLTE", plte}, {"tRNS", {7}}, {"PLTE", plte}},
       PngError::BadPalette,
       {}},
      {"a later PLTE replaces the palette",
       {{"PLTE", plte}, {"PLTE", {1, 1, 1, 2, 2, 2}}},
       PngError::None,
       Rgba({1, 1, 1, 255, 2, 2, 2, 255, 0, 0, 0, 0, 2, 2, 2, 255})},
      {"PLTE of 7 bytes", {{"PLTE", {1, 2, 3, 4, 5, 6, 7}}}, PngError::BadPalette, {}},
      {"empty PLTE", {{"PLTE", {}}}, PngError::MissingPalette, {}},
      {"no PLTE", {}, PngError::MissingPalette, {}},
  };
  for (const Case& c : cases) {
    const Bytes file = PaletteFile(f, idx, c.chunks);
    const Decoded d = Decode(file);
    EXPECT_EQ(d.status.Error, c.want) << c.what << ": " << PngStatusText(d.status);
    // The failing cases leave their expected pixels empty. For them the error is compared here,
    // and Decode has already checked that there is no buffer.
    if (c.want == PngError::None) {
      EXPECT_EQ(d.Pixels(), c.pixels) << c.what;
    }
    ExpectSameAsReference(file, c.what);
  }
}

// An index at or beyond the palette's length gives 0, 0, 0, 0; a palette may be longer
// than the depth can index.
TEST(PngPaletteTest, IndexesPastThePalette) {
  Bytes sixteen;
  for (int i = 0; i < 16; ++i)
    sixteen.insert(sixteen.end(), {1, 2, static_cast<std::uint8_t>(i)});
  // With 16 entries, index 15 is the last valid one and 16 the first past the end. Index 200 is
  // far outside.
  const Decoded d = Decode(PaletteFile(Palette(8, 3), {200, 15, 16}, {{"PLTE", sixteen}}));
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d.Pixels(), Rgba({0, 0, 0, 0, 1, 2, 15, 255, 0, 0, 0, 0}));

  // At 2 bits the indexes reach entries 0 to 3 of the 300, so a palette longer than the depth can
  // use must be accepted and its tail left alone. Red counts the entries, which tells the four
  // apart.
  Bytes long300;
  for (int i = 0; i < 300; ++i)
    long300.insert(long300.end(), {static_cast<std::uint8_t>(i), 0, 0});
  const Decoded e = Decode(PaletteFile(Palette(2, 4), {0, 1, 2, 3}, {{"PLTE", long300}}));
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(e.Pixels(), Rgba({0, 0, 0, 255, 1, 0, 0, 255, 2, 0, 0, 255, 3, 0, 0, 255}));

  // Nine 1-bit pixels take two bytes, the second with one bit in use, so the row's odd end is
  // covered too. The palette has one entry, so index 0 is inside and index 1 already past it.
  const Decoded one =
      Decode(PaletteFile(Palette(1, 9), {1, 0, 1, 1, 0, 0, 1, 0, 1}, {{"PLTE", {9, 9, 9}}}));
  ASSERT_TRUE(one.ok());
  const Bytes px = one.Pixels();
  for (int i = 0; i < 9; ++i) {
    const bool inPalette = (std::vector<int>{1, 0, 1, 1, 0, 0, 1, 0, 1}[i]) == 0;
    EXPECT_EQ(px[4 * i + 3], inPalette ? 255 : 0) << "pixel " << i;
  }
}

TEST(PngPaletteTest, TruecolourImagesTakeNoPalette) {
  // Grey images, types 0 and 4, refuse a palette as well as the truecolour ones. The PLTE is a
  // valid single entry, so its presence is what fails.
  for (unsigned type : {0u, 2u, 4u, 6u}) {
    const Format f{2, 2, 8, type, 0};
    const Bytes file = testing::SimplePng(f, testing::Scanlines(f, Ramp(f)), {{"PLTE", {1, 2, 3}}});
    EXPECT_EQ(ErrorOf(file), PngError::BadPalette) << "colour type " << type;
  }
}

// On request such a PLTE is skipped, whatever its length, and the picture is the one the
// same file gives without it; a palette image's own PLTE is still checked.
TEST(PngPaletteTest, AnUnusedPaletteIsSkippedOnRequest) {
  PngDecodeOptions skip;
  skip.SkipUnusedPalette = true;
  const Bytes odd = {1, 2, 3, 4, 5, 6, 7};  // not whole entries
  for (unsigned type : {0u, 2u, 4u, 6u}) {
    const Format f{3, 2, 8, type, 0};
    const Bytes scanlines = testing::Scanlines(f, Ramp(f));
    const Bytes plain = testing::SimplePng(f, scanlines);
    const Decoded want = Decode(plain);
    ASSERT_TRUE(want.ok());
    for (const Bytes& plte : {Bytes{1, 2, 3}, odd}) {
      // The chunk is put in twice so that a second PLTE must be skipped like the first.
      const Bytes file = testing::SimplePng(f, scanlines, {{"PLTE", plte}, {"PLTE", plte}});
      DecodedImage image;
      const PngStatus status = DecodePngDetailed(file, skip, image);
      ASSERT_TRUE(status.ok()) << "colour type " << type << ": " << PngStatusText(status);
      EXPECT_EQ(Bytes(image.Pixels.get(), image.Pixels.get() + image.PixelBytes()), want.Pixels())
          << "colour type " << type;
    }
  }
  // The option covers palettes that the image does not use. For colour type 3 the seven-byte PLTE
  // is still needed, so it must fail as it does without the option.
  const Format palette{2, 1, 8, 3, 0};
  const Bytes bad =
      testing::SimplePng(palette, testing::Scanlines(palette, {0, 0}), {{"PLTE", odd}});
  DecodedImage image;
  EXPECT_EQ(DecodePngDetailed(bad, skip, image).Error, PngError::BadPalette);
}

// One image with its tRNS contents. The samples are at the format's own depth, and alphas has one
// value per pixel, or none where an error is wanted.
struct KeyCase {
  const char* what;
  Format format;
  Bytes trns;
  Samples samples;
  PngError want;
  std::vector<int> alphas;  // per pixel
};

TEST(PngTransparencyTest, ColourKeys) {
  const Format g8{3, 1, 8, 0, 0}, g4{3, 1, 4, 0, 0}, g2{3, 1, 2, 0, 0}, g1{3, 1, 1, 0, 0};
  const Format rgb{3, 1, 8, 2, 0}, ga{2, 1, 8, 4, 0}, rgba{2, 1, 8, 6, 0};
  // A key has one or two bytes per channel. Two bytes are a big-endian value compared with the
  // stored sample, so {1, 128} is 384 and matches no 8-bit sample. One byte is compared with the
  // sample widened to 8 bits: 5 at 4 bits becomes 5 * 17 = 85, so key 85 matches, and 80, which is
  // 5 shifted left by four, does not. In truecolour all three channels must match before alpha
  // becomes 0.
  const KeyCase cases[] = {
      {"grey 8, two-byte key 128", g8, {0, 128}, {128, 127, 128}, PngError::None, {0, 255, 0}},
      {"grey 8, one-byte key 128", g8, {128}, {128, 127, 128}, PngError::None, {0, 255, 0}},
      {"grey 8, two-byte key 384 never matches",
       g8,
       {1, 128},
       {128, 0, 255},
       PngError::None,
       {255, 255, 255}},
      {"grey 4, two-byte key 5", g4, {0, 5}, {5, 4, 15}, PngError::None, {0, 255, 255}},
      {"grey 4, one-byte key 85 (5 at 4 bits)",
       g4,
       {85},
       {5, 4, 15},
       PngError::None,
       {0, 255, 255}},
      {"grey 4, one-byte key 80 matches nothing",
       g4,
       {80},
       {5, 4, 15},
       PngError::None,
       {255, 255, 255}},
      {"grey 2, two-byte key 4 is beyond 2 bits",
       g2,
       {0, 4},
       {0, 3, 1},
       PngError::None,
       {255, 255, 255}},
      {"grey 1, one-byte key 255", g1, {255}, {1, 0, 1}, PngError::None, {0, 255, 0}},
      {"grey, three bytes", g8, {0, 0, 0}, {1, 2, 3}, PngError::BadTransparency, {}},
      {"truecolour, key 10 20 30",
       rgb,
       {10, 20, 30},
       {10, 20, 30, 10, 10, 30, 10, 20, 31},
       PngError::None,
       {0, 255, 255}},
      {"truecolour, two-byte key",
       rgb,
       {0, 10, 0, 20, 0, 30},
       {10, 20, 30, 10, 10, 30, 10, 20, 31},
       PngError::None,
       {0, 255, 255}},
      {"truecolour, a key value past 8 bits",
       rgb,
       {0, 10, 1, 20, 0, 30},
       {10, 20, 30, 10, 20, 30, 10, 20, 30},
       PngError::None,
       {255, 255, 255}},
      {"truecolour, five bytes",
       rgb,
       {1, 2, 3, 4, 5},
       {0, 0, 0, 0, 0, 0, 0, 0, 0},
       PngError::BadTransparency,
       {}},
      // With alpha channels only the one-byte form is accepted, and never compared.
      {"grey alpha, two bytes", ga, {7, 9}, {7, 9, 7, 8}, PngError::None, {9, 8}},
      {"grey alpha, four bytes", ga, {0, 7, 0, 9}, {7, 9, 7, 8}, PngError::BadTransparency, {}},
      {"rgba, four bytes", rgba, {1, 2, 3, 4}, {1, 2, 3, 4, 1, 2, 3, 5}, PngError::None, {4, 5}},
      {"rgba, eight bytes",
       rgba,
       {0, 1, 0, 2, 0, 3, 0, 4},
       {1, 2, 3, 4, 1, 2, 3, 5},
       PngError::BadTransparency,
       {}},
  };
  for (const KeyCase& c : cases) {
    const Bytes file =
        testing::SimplePng(c.format, testing::Scanlines(c.format, c.samples), {{"tRNS", c.trns}});
    const Decoded d = Decode(file);
    EXPECT_EQ(d.status.Error, c.want) << c.what;
    // The EXPECT above does not stop the loop, and after an unexpected failure the pixel vector is
    // empty. Without the ok() test the indexing below would read past its end.
    if (c.want == PngError::None && d.ok()) {
      const Bytes px = d.Pixels();
      for (std::size_t i = 0; i < c.alphas.size(); ++i) {
        EXPECT_EQ(px[4 * i + 3], c.alphas[i]) << c.what << ", pixel " << i;
      }
    }
    ExpectSameAsReference(file, c.what);
  }
}

TEST(PngTransparencyTest, NotAfterImageData) {
  const Format f = kGrey8;
  const Bytes z = testing::Zlib(testing::Scanlines(f, Ramp(f)));
  // {0, 1} is a valid grey key, so the place of the tRNS is what decides in all three files.
  const Bytes after = PngBuilder().Ihdr(f).Idat(z).Chunk("tRNS", {0, 1}).Iend().Build();
  EXPECT_EQ(ErrorOf(after), PngError::BadTransparency);
  // Between two IDATs, the first of which has data.
  const Bytes half1(z.begin(), z.begin() + 5), half2(z.begin() + 5, z.end());
  const Bytes between =
      PngBuilder().Ihdr(f).Idat(half1).Chunk("tRNS", {0, 1}).Idat(half2).Iend().Build();
  EXPECT_EQ(ErrorOf(between), PngError::BadTransparency);
  // An empty IDAT collects no image data.
  const Bytes afterEmpty =
      PngBuilder().Ihdr(f).Idat({}).Chunk("tRNS", {0, 1}).Idat(z).Iend().Build();
  EXPECT_EQ(ErrorOf(afterEmpty), PngError::None);
}

// ---------------------------------------------------------------------------------------
// Image data.

TEST(PngImageDataTest, IdatChunksJoinWhateverStandsBetweenThem) {
  const Format f{13, 7, 8, 2, 0};
  const Bytes scan = testing::Scanlines(f, Ramp(f), 4);
  const Bytes z = testing::Zlib(scan);
  const Bytes whole = Decode(testing::SimplePng(f, scan)).Pixels();
  // Without this check two failed decodes would both give empty vectors and compare equal below.
  ASSERT_FALSE(whole.empty());

  PngBuilder split;
  split.Ihdr(f);
  std::size_t at = 0;
  // The first piece cuts the two-byte zlib header in half, and the empty ones must neither end the
  // data nor reset it. The six pieces add up to 11 bytes; the rest follows in one IDAT.
  for (std::size_t piece : {1u, 0u, 2u, 7u, 0u, 1u}) {
    split.Idat(std::span(z.data() + at, piece));
    at += piece;
    split.Chunk("tEXt", {'k', 0, 'v'});
  }
  // This type differs from CgBI in its last letter and must be skipped as unknown. Were it taken
  // for CgBI, the zlib stream would be read as raw deflate.
  split.Chunk("CgBj", {}).Idat(std::span(z.data() + at, z.size() - at)).Iend();
  EXPECT_EQ(Decode(split.Build()).Pixels(), whole);

  PngBuilder bytes;
  bytes.Ihdr(f);
  // One chunk per byte puts a chunk boundary at every place in the stream.
  for (std::uint8_t b : z)
    bytes.Idat(Bytes{b});
  bytes.Iend();
  EXPECT_EQ(Decode(bytes.Build()).Pixels(), whole);
}

TEST(PngImageDataTest, StreamProblems) {
  const Format f{5, 4, 8, 6, 0};
  const Bytes scan = testing::Scanlines(f, Ramp(f), 1);
  const Bytes raw = testing::Deflate(scan);
  const std::uint32_t adler = testing::PlainAdler32(scan);
  Bytes badHeader = testing::ZlibWrap(raw, adler);
  // The low four bits of this byte name the compression method, and 8 is deflate. With 0x79 they
  // say 9.
  badHeader[0] = 0x79;
  Bytes damaged = testing::ZlibWrap(raw, adler);
  // The first deflate byte follows the two-byte zlib header. Its bit 0 marks the last block and
  // bits 1 and 2 hold the block type; setting both gives the reserved type.
  damaged[2] |= 0x06;  // block type 3
  // The image needs 4 * (1 + 5 * 4) = 84 bytes, so this is 83. Both this and the longer data are
  // compressed afresh with their own checksum, which leaves the amount of data as the only
  // difference.
  const Bytes rowShort(scan.begin(), scan.end() - 1);
  Bytes longer = scan;
  longer.insert(longer.end(), 100, 0xAB);
  struct Case {
    const char* what;
    Bytes idat;
    PngError want;
  };
  const Case cases[] = {
      {"bad zlib header", badHeader, PngError::BadZlibHeader},
      {"damaged deflate data", damaged, PngError::BadDeflateData},
      {"Adler-32 mismatch", testing::ZlibWrap(raw, adler ^ 0x100), PngError::AdlerMismatch},
      {"one byte short", testing::Zlib(rowShort), PngError::ImageDataTooShort},
      {"raw deflate without CgBI", raw, PngError::BadZlibHeader},
      {"bytes left over are ignored", testing::Zlib(longer), PngError::None},
  };
  for (const Case& c : cases) {
    const Bytes file = PngBuilder().Ihdr(f).Idat(c.idat).Iend().Build();
    const Decoded d = Decode(file);
    EXPECT_EQ(d.status.Error, c.want) << c.what << ": " << PngStatusText(d.status);
    ExpectSameAsReference(file, c.what);
  }
}

// ---------------------------------------------------------------------------------------
// Reconstruction.

TEST(PngReconstructionTest, EveryFormatAtOnePixel) {
  struct Case {
    Format format;
    Samples samples;
    Bytes want;
  };
  // Low depths are stretched to the full range by multiplying: 1 * 255, 2 * 85 = 170 and 7 * 17 =
  // 119. Where there is no alpha channel the pixel is opaque.
  const Case cases[] = {
      {{1, 1, 1, 0, 0}, {1}, Rgba({255, 255, 255, 255})},
      {{1, 1, 2, 0, 0}, {2}, Rgba({170, 170, 170, 255})},
      {{1, 1, 4, 0, 0}, {7}, Rgba({119, 119, 119, 255})},
      {{1, 1, 8, 0, 0}, {77}, Rgba({77, 77, 77, 255})},
      {{1, 1, 8, 4, 0}, {77, 9}, Rgba({77, 77, 77, 9})},
      {{1, 1, 8, 2, 0}, {1, 2, 3}, Rgba({1, 2, 3, 255})},
      {{1, 1, 8, 6, 0}, {1, 2, 3, 4}, Rgba({1, 2, 3, 4})},
  };
  for (const Case& c : cases) {
    for (unsigned interlace : {0u, 1u}) {
      Format f = c.format;
      f.interlace = interlace;
      const Bytes scan = testing::Scanlines(f, c.samples);
      // An interlaced 1 x 1 image has only pass 1's row: a filter byte and one pixel.
      EXPECT_EQ(scan.size(), 1 + (f.Channels() * f.depth + 7) / 8);
      const Decoded d = Decode(testing::SimplePng(f, scan));
      EXPECT_TRUE(d.ok()) << "type " << f.colourType << " depth " << f.depth;
      EXPECT_EQ(d.Pixels(), c.want) << "type " << f.colourType << " depth " << f.depth;
    }
  }
  for (unsigned depth : {1u, 2u, 4u, 8u}) {
    const Format f{1, 1, depth, 3, 1};
    const Decoded d = Decode(PaletteFile(f, {0}, {{"PLTE", {4, 5, 6}}}));
    EXPECT_EQ(d.Pixels(), Rgba({4, 5, 6, 255})) << "palette depth " << depth;
  }
}

// Adam7 for 5 x 3: passes of 1x1, 1x1, none (3 columns' worth but no row), 1x1, 3x1, 2x2
// and 5x1: 15 pixels in 22 bytes with the filter bytes.
TEST(PngReconstructionTest, InterlacedPasses) {
  const Format f{5, 3, 8, 0, 1};
  // The values 0, 10, ... 140 are all different and fit in a byte, so a pixel put down in the
  // wrong place by a pass shows.
  Samples s(15);
  for (int i = 0; i < 15; ++i)
    s[i] = static_cast<std::uint16_t>(10 * i);
  const Bytes scan = testing::Scanlines(f, s);
  // By pass the bytes are 2, 2, 0, 2, 4, 6 and 6. A pass without pixels has no filter byte either,
  // so a decoder that expected one for pass 3 would read the later passes one byte off.
  ASSERT_EQ(scan.size(), 22u);
  const Decoded d = Decode(testing::SimplePng(f, scan));
  ASSERT_TRUE(d.ok());
  const Bytes px = d.Pixels();
  for (int i = 0; i < 15; ++i)
    EXPECT_EQ(px[4 * i], 10 * i) << "pixel " << i;
}

// Filter types above 4 are no error: the row is used as stored.
TEST(PngReconstructionTest, UnknownFilterTypesLeaveTheRow) {
  const Format f{3, 2, 8, 0, 0};
  const Samples s = {1, 2, 3, 4, 5, 6};
  // These are the first value past the defined types, one a little further on and the largest a
  // byte can hold.
  for (unsigned type : {5u, 7u, 255u}) {
    const Decoded d = Decode(testing::SimplePng(f, testing::Scanlines(f, s, type)));
    ASSERT_TRUE(d.ok());
    const Bytes px = d.Pixels();
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(px[4 * i], s[i]) << "type " << type;
  }
}

// CgBI: raw deflate data; colour stored blue first and premultiplied by alpha.
TEST(PngReconstructionTest, CgbiFiles) {
  const Format f{3, 1, 8, 6, 0};
  const Samples s = {50, 100, 150, 200, 10, 20, 30, 0, 1, 2, 3, 255};
  const Bytes scan = testing::Scanlines(f, s);
  // The first pixel is stored as blue 50, green 100, red 150, alpha 200. Dividing out the alpha
  // gives red 150 * 255 / 200 = 191, green 127 and blue 63, each rounded down. With alpha 0 there
  // is nothing to divide by, so the colours are only swapped; with alpha 255 they keep their
  // values.
  const Bytes want = Rgba({191, 127, 63, 200, 30, 20, 10, 0, 3, 2, 1, 255});
  const Bytes raw = testing::Deflate(scan);
  const Bytes file =
      PngBuilder().Chunk("CgBI", {0x50, 0, 0x20, 2}).Ihdr(f).Idat(raw).Iend().Build();
  const Decoded d = Decode(file);
  ASSERT_TRUE(d.ok()) << PngStatusText(d.status);
  EXPECT_EQ(d.Pixels(), want);
  ExpectSameAsReference(file, "CgBI first");

  // Here the marker comes after the image data. The decoder therefore cannot settle between zlib
  // and raw deflate when it meets an IDAT, and has to wait until the chunks have been read.
  const Bytes later = PngBuilder().Ihdr(f).Idat(raw).Chunk("CgBI", {}).Iend().Build();
  EXPECT_EQ(Decode(later).Pixels(), want) << "CgBI anywhere before IEND";

  // A colour above its alpha wraps around: 100 * 255 / 50 = 510, stored as 254.
  const Format g{1, 1, 8, 4, 1};
  const Bytes grey = PngBuilder()
                         .Ihdr(g)
                         .Chunk("CgBI", {})
                         .Idat(testing::Deflate(testing::Scanlines(g, {100, 50})))
                         .Iend()
                         .Build();
  EXPECT_EQ(Decode(grey).Pixels(), Rgba({254, 254, 254, 50}));

  // The marker alone decides how the data is read; a zlib wrapper is not detected and skipped.
  const Bytes wrapped =
      PngBuilder().Chunk("CgBI", {}).Ihdr(f).Idat(testing::Zlib(scan)).Iend().Build();
  EXPECT_FALSE(Decode(wrapped).ok()) << "CgBI data is raw deflate";
  ExpectSameAsReference(wrapped, "CgBI with zlib data");
}

// Random images of every format, size, interlacing and filter choice, decoded by the
// fast decoder and the plain one.
TEST(PngReconstructionTest, RandomImagesAgreeWithTheReference) {
  std::mt19937 rng(77);
  const auto pick = [&rng](unsigned n) { return static_cast<unsigned>(rng() % n); };
  const std::pair<unsigned, unsigned> formats[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {3, 1}, {3, 2},
                                                   {3, 4}, {3, 8}, {4, 8}, {2, 8}, {6, 8}};
  for (int iteration = 0; iteration < 700; ++iteration) {
    const auto [type, depth] = formats[pick(std::size(formats))];
    Format f{1 + pick(40), 1 + pick(40), depth, type, pick(2)};
    // Every fiftieth image is 200 to 499 pixels wide, so that long rows are covered as well as
    // those of at most 40.
    if (iteration % 50 == 0) f.width = 200 + pick(300);
    Samples s = Ramp(f, rng());
    if (rng() % 3 == 0) {
      for (auto& v : s)
        v = static_cast<std::uint16_t>(v % 3);  // flat areas, runs
    }
    // One choice for the whole image: mode 0 draws a known filter for each row, mode 1 uses Paeth
    // throughout, and mode 2 draws from 0 to 7, which mixes in types that leave the row as stored.
    const unsigned filterMode = rng() % 3;
    const Bytes scan = testing::ScanlinesFiltered(f, s, [&](unsigned, std::uint32_t) {
      return filterMode == 0 ? rng() % 5 : filterMode == 1 ? 4u : rng() % 8;
    });
    std::vector<std::pair<std::string, Bytes>> chunks;
    if (type == 3) {
      Bytes plte(3 * (1 + rng() % (1u << depth)));  // often shorter than the indexes reach
      for (auto& b : plte)
        b = static_cast<std::uint8_t>(rng());
      chunks.push_back({"PLTE", plte});
      if (rng() % 2) {
        // The length runs from 0 to the number of palette entries, both included. One byte more
        // would make the file invalid.
        Bytes trns(rng() % (plte.size() / 3 + 1));
        for (auto& b : trns)
          b = static_cast<std::uint8_t>(rng());
        chunks.push_back({"tRNS", trns});
      }
    } else if ((type == 0 || type == 2) && rng() % 2) {
      const unsigned c = type == 0 ? 1 : 3;
      Bytes trns;
      const bool two = rng() % 2;
      for (unsigned i = 0; i < c; ++i) {
        // The key is drawn from the image's own samples, since a random value would seldom match.
        // For truecolour the three channels are drawn separately, so a match of the whole pixel is
        // rarer.
        const std::uint16_t v = s.empty() ? 0 : s[rng() % s.size()];
        // In the two-byte form, one high byte in eight is set to 1, which puts that channel's key
        // above any sample.
        if (two) trns.push_back(rng() % 8 == 0 ? 1 : 0);
        // The one-byte form needs the sample widened to 8 bits. At 4 bits the factor is 255 / 15 =
        // 17, so 7 is written as 119.
        trns.push_back(static_cast<std::uint8_t>(two ? v : v * (255 / ((1u << depth) - 1))));
      }
      chunks.push_back({"tRNS", trns});
    }
    Bytes file;
    if (rng() % 8 == 0) {
      PngBuilder b;
      b.Chunk("CgBI", {}).Ihdr(f);
      for (const auto& [t, d] : chunks)
        b.Chunk(t.c_str(), d);
      file = b.Idat(testing::Deflate(scan, testing::BlockKind::Mixed)).Iend().Build();
    } else {
      file = testing::SimplePng(f, scan, chunks);
    }
    // Each generated file is valid, and this must hold before the comparison: if both decoders
    // refused a file they would agree, and no pixel would be compared.
    ASSERT_TRUE(Decode(file).ok()) << "iteration " << iteration;
    ExpectSameAsReference(file, "iteration " + std::to_string(iteration));
  }
}

// Damaged files, with the CRCs made right again half of the time so that the damage
// reaches the chunk contents and the image data.
TEST(PngReconstructionTest, DamagedFilesAgreeWithTheReference) {
  std::mt19937 rng(5150);
  const auto pick = [&rng](unsigned n) { return static_cast<unsigned>(rng() % n); };
  for (int iteration = 0; iteration < 2000; ++iteration) {
    const unsigned type = std::vector<unsigned>{0, 2, 3, 4, 6}[pick(5)];
    // Grey and palette images draw 1, 2, 4 or 8 bits; the other types are kept at 8, the depth
    // they have here.
    const unsigned depth = (type == 0 || type == 3) ? 1u << pick(4) : 8u;
    const Format f{1 + pick(12), 1 + pick(12), depth, type, pick(2)};
    std::vector<std::pair<std::string, Bytes>> chunks;
    if (type == 3) chunks.push_back({"PLTE", Bytes(3 * (1 + rng() % 6), 0x40)});
    // The length of 0 to 7 ignores the colour type, so a file may be invalid even before it is
    // damaged. That is fine, as the two decoders need only agree.
    if (rng() % 3 == 0) chunks.push_back({"tRNS", Bytes(rng() % 8, 0x11)});
    Bytes file = testing::SimplePng(f, testing::Scanlines(f, Ramp(f, rng()), pick(5)), chunks);
    for (unsigned k = 1 + rng() % 3; k > 0; --k) {
      // Damage starts after the signature, because a change there would end each decode at the
      // first check.
      const std::size_t at = 8 + rng() % (file.size() - 8);
      file[at] = static_cast<std::uint8_t>(rng() % 2 ? rng() : file[at] ^ (1u << (rng() % 8)));
    }
    if (rng() % 2) {
      // Recompute every CRC that a whole chunk still has room for.
      std::size_t offset = 8;
      while (offset + 12 <= file.size()) {
        const std::uint32_t length = (std::uint32_t{file[offset]} << 24) |
                                     (file[offset + 1] << 16) | (file[offset + 2] << 8) |
                                     file[offset + 3];
        // Subtracting keeps the comparison from wrapping; the loop condition has already shown
        // that 12 bytes are left. A damaged length that runs too far ends the repair, since the
        // next chunk can no longer be found.
        if (length > file.size() - offset - 12) break;
        // The CRC covers the type and the data but not the length field, hence the start at +4 and
        // the four extra bytes.
        const std::uint32_t crc = testing::PlainCrc32(file.data() + offset + 4, length + 4);
        for (int i = 0; i < 4; ++i) {
          // The CRC is stored with its high byte first, right behind the data.
          file[offset + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        }
        offset += 12 + length;
      }
    }
    ExpectSameAsReference(file, "iteration " + std::to_string(iteration));
  }
}

// A 1 x 1 picture whose data inflates to 64 MiB: decoded to the end within the image's
// buffer, the Adler-32 over all of it.
TEST(PngImageDataTest, DecompressionBomb) {
  const Format f{1, 1, 8, 6, 0};
  testing::Codes c;
  c.literalLengths.assign(286, 0);
  // Code lengths of 2, 2 and 1 bits fill the code space exactly: 1/4 + 1/4 + 1/2 = 1. Symbol 7 is
  // the literal byte, 256 ends the block and 285 is a copy of 258 bytes. The single distance code
  // means distance 1, so each copy repeats the byte before it.
  c.literalLengths[7] = 2;
  c.literalLengths[256] = 2;
  c.literalLengths[285] = 1;
  c.distanceLengths = {1};
  const auto lit = testing::CanonicalCodes(c.literalLengths);
  // This gives 260111 copies at two bits each, so about 65 KB of input produce just under 64 MiB.
  const std::uint64_t copies = (64u << 20) / 258;
  const auto stream = [&](bool damagedEnd) {
    testing::BitWriter w;
    // One bit marks the last block, then two bits give type 2, a block with its own code tables.
    w.Bits(1, 1);
    w.Bits(2, 2);
    testing::WriteDynamicHeader(w, c, testing::ItemsFor(c));
    w.Code(lit[7], 2);  // bytes of 7: filter type 7, then the pixel 7, 7, 7, 7
    for (std::uint64_t i = 0; i < copies; ++i) {
      w.Code(lit[285], 1);
      w.Code(0, 1);
    }
    if (damagedEnd) {
      // The damage comes after all the copies, far beyond the five bytes that the image needs.
      // Reporting it shows that the stream is followed to its end and not dropped once the image
      // is full.
      w.Code(lit[285], 1);
      w.Code(1, 1);  // a distance code that the one-code table does not have
    }
    w.Code(lit[256], 2);
    return w.Finish();
  };
  // n bytes of 7: s1 = 1 + 7n, s2 = the sum of s1 after each byte = n + 7n(n + 1)/2.
  const std::uint64_t n = 1 + copies * 258;
  // Reducing once at the end is enough: n is about 6.7 * 10^7, so the largest term is about 1.6 *
  // 10^16 and fits in 64 bits. 65521 is the Adler-32 modulus.
  const std::uint64_t s1 = (1 + 7 * n) % 65521, s2 = (n + 7 * (n * (n + 1) / 2)) % 65521;
  const auto adler = static_cast<std::uint32_t>(s2 << 16 | s1);
  const auto file = [&](const Bytes& raw, std::uint32_t a) {
    return PngBuilder().Ihdr(f).Idat(testing::ZlibWrap(raw, a)).Iend().Build();
  };
  const Decoded good = Decode(file(stream(false), adler));
  ASSERT_TRUE(good.ok()) << PngStatusText(good.status);
  EXPECT_EQ(good.Pixels(), Rgba({7, 7, 7, 7}));
  // The pixels would be right here, yet the decode must fail, so the checksum has to cover the
  // output that the image does not keep.
  EXPECT_EQ(ErrorOf(file(stream(false), adler + 1)), PngError::AdlerMismatch);
  EXPECT_EQ(ErrorOf(file(stream(true), adler)), PngError::BadDeflateData);
}

// ---------------------------------------------------------------------------------------
// The interfaces.

TEST(PngInterfaceTest, BooleanDecodeAndStatusText) {
  const Bytes good = SmallPng();
  DecodedImage image;
  ASSERT_TRUE(DecodePng(good.data(), static_cast<std::uint32_t>(good.size()), image));
  EXPECT_EQ(image.Width, 4);
  EXPECT_EQ(image.Height, 3);
  ASSERT_NE(image.Pixels, nullptr);
  // The same image object is used again on purpose: it still holds the pixels of the first decode,
  // and the failure has to clear them.
  EXPECT_FALSE(DecodePng(good.data(), 8, image));
  EXPECT_EQ(image.Pixels, nullptr) << "a failed decode leaves no pixels, also from before";
  EXPECT_FALSE(DecodePng(nullptr, 100, image));

  Bytes badCrc = good;
  // The chunk's offset is that of its length field and its data starts at +8, so this flips a bit
  // in the second data byte. The stored CRC stays as it was.
  badCrc[ChunkOffset(good, "IDAT") + 9] ^= 1;
  const Decoded d = Decode(badCrc);
  EXPECT_EQ(d.status.Error, PngError::CrcMismatch);
  EXPECT_EQ(PngStatusText(d.status), "CRC mismatch (chunk IDAT)");
  PngStatus odd;
  odd.Error = PngError::CrcMismatch;
  // The literal is in two parts because a hex escape takes in every hex digit that follows, and
  // the b would become part of it. The text must show the two unprintable bytes as escapes and the
  // letters as they are.
  std::memcpy(odd.Chunk,
              "a\x01\xff"
              "b",
              4);
  EXPECT_EQ(PngStatusText(odd), "CRC mismatch (chunk a\\x01\\xffb)");
  EXPECT_EQ(PngStatusText(PngStatus{}), "no error");
  // The loop relies on the errors being numbered from 0 without gaps. It stops at OutOfMemory, so
  // a value added after that one is not covered until this bound is changed.
  for (int e = 0; e <= static_cast<int>(PngError::OutOfMemory); ++e) {
    EXPECT_STRNE(PngErrorText(static_cast<PngError>(e)), "unknown error") << "error " << e;
  }
}

}  // namespace
}  // namespace pixvue
