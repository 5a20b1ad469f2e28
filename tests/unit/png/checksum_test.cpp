#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "png/adler32.h"
#include "png/crc32.h"
#include "tests/reference/reference_png.h"

namespace pixvue {
namespace {

std::vector<std::uint8_t> Text(const std::string& s) {
  return {s.begin(), s.end()};
}

struct Golden {
  const char* text;
  std::uint32_t crc;
  std::uint32_t adler;
};

TEST(ChecksumTest, GoldenValues) {
  const Golden cases[] = {
      {"", 0x00000000u, 0x00000001u},
      {"a", 0xE8B7BE43u, 0x00620062u},
      {"abc", 0x352441C2u, 0x024D0127u},
      {"123456789", 0xCBF43926u, 0x091E01DEu},
      {"Wikipedia", 0xADAAC02Eu, 0x11E60398u},
      {"IEND", 0xAE426082u, 0x02D70121u},  // the CRC every PNG file ends with
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u, 0x5BDC0FDAu},
  };
  for (const Golden& g : cases) {
    const auto bytes = Text(g.text);
    EXPECT_EQ(Crc32(bytes), g.crc) << "Crc32 of \"" << g.text << "\"";
    EXPECT_EQ(Adler32(bytes), g.adler) << "Adler32 of \"" << g.text << "\"";
    EXPECT_EQ(reference::Crc32(bytes.data(), bytes.size()), g.crc) << g.text;
    EXPECT_EQ(reference::Adler32(bytes.data(), bytes.size()), g.adler) << g.text;
  }
}

// Lengths around every boundary of the fast paths: the 16-byte CRC steps and its 64-byte
// folding steps (where the processor has carry-less multiplication), the 16-byte
// vector steps of Adler-32 and its reductions after 5552 bytes, and odd starting offsets.
TEST(ChecksumTest, AgreeWithThePlainLoopsForAnyLengthAndAlignment) {
  std::mt19937 rng(7);
  std::vector<std::uint8_t> data(70000);
  for (auto& b : data)
    b = static_cast<std::uint8_t>(rng());
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 80; ++n)
    lengths.push_back(n);
  for (std::size_t n : {95u, 96u, 127u, 128u, 129u, 143u, 144u, 1000u, 5551u, 5552u, 5553u, 5568u,
                        11104u, 11105u, 65536u, 69990u}) {
    lengths.push_back(n);
  }
  for (std::size_t offset = 0; offset < 5; ++offset) {
    for (std::size_t n : lengths) {
      const std::uint8_t* p = data.data() + offset;
      EXPECT_EQ(Crc32(p, n), reference::Crc32(p, n)) << "length " << n << " offset " << offset;
      EXPECT_EQ(Adler32(p, n), reference::Adler32(p, n)) << "length " << n << " offset " << offset;
    }
  }
}

// All bytes 255 is the worst case for the Adler-32 sums between reductions.
TEST(ChecksumTest, AdlerOfLongRunsOfHighBytes) {
  std::vector<std::uint8_t> ff(1 << 20, 0xFF);
  for (std::size_t n : {5552u, 5553u, 100000u, 1u << 20}) {
    EXPECT_EQ(Adler32(ff.data(), n), reference::Adler32(ff.data(), n)) << "length " << n;
  }
}

TEST(ChecksumTest, UpdatesContinueAcrossPieces) {
  std::mt19937 rng(11);
  std::vector<std::uint8_t> data(20000);
  for (auto& b : data)
    b = static_cast<std::uint8_t>(rng());
  for (std::size_t cut : {0u, 1u, 15u, 16u, 17u, 5552u, 12345u, 20000u}) {
    EXPECT_EQ(Crc32Update(Crc32(data.data(), cut), data.data() + cut, data.size() - cut),
              Crc32(data))
        << "cut at " << cut;
    EXPECT_EQ(Adler32Update(Adler32(data.data(), cut), data.data() + cut, data.size() - cut),
              Adler32(data))
        << "cut at " << cut;
  }
}

}  // namespace
}  // namespace pixvue
