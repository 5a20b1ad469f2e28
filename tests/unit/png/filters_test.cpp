#include "png/png_filters.h"

#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tests/unit/png/png_test_support.h"

namespace pixvue {
namespace {

using testing::Bytes;

// Each filter undone for every pixel size and many row lengths, with the row unfiltered in
// place, into an earlier position of the same buffer (as rows are packed together), and
// as the first row of a pass (no previous row).
TEST(UnfilterRowTest, UndoesEveryFilterForEveryPixelSize) {
  std::mt19937 rng(42);
  for (unsigned bpp : {1u, 2u, 3u, 4u, 6u, 8u}) {
    for (std::size_t pixels : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 15u, 16u, 17u, 33u, 100u}) {
      const std::size_t length = pixels * bpp;
      for (unsigned type = 0; type <= 6; ++type) {
        for (bool first : {false, true}) {
          for (std::size_t shift : {0u, 1u, 3u, 4u, 17u}) {
            Bytes row(length), prev(length, 0);
            for (auto& b : row)
              b = static_cast<std::uint8_t>(rng());
            if (!first) {
              for (auto& b : prev)
                b = static_cast<std::uint8_t>(rng());
            }
            const Bytes filtered = testing::FilterRow(type, row, prev, bpp);
            Bytes buffer(shift + length + 8, 0xA5);
            std::copy(filtered.begin(), filtered.end(), buffer.begin() + static_cast<long>(shift));
            UnfilterRow(type, buffer.data(), buffer.data() + shift, first ? nullptr : prev.data(),
                        length, bpp);
            ASSERT_TRUE(std::equal(row.begin(), row.end(), buffer.begin()))
                << "type " << type << " bpp " << bpp << " pixels " << pixels << " shift " << shift
                << (first ? " first row" : "");
            for (std::size_t i = shift + length; i < buffer.size(); ++i) {
              ASSERT_EQ(buffer[i], 0xA5) << "wrote past the row, type " << type << " bpp " << bpp;
            }
          }
        }
      }
    }
  }
}

// Extreme values for the predictors: sums that overflow 8 bits and Paeth's ties.
TEST(UnfilterRowTest, AverageAndPaethUseFullPrecision) {
  for (unsigned bpp : {1u, 2u, 3u, 4u, 6u, 8u}) {
    for (unsigned type : {3u, 4u}) {
      for (int left : {0, 1, 128, 254, 255}) {
        for (int above : {0, 1, 127, 255}) {
          for (int upperLeft : {0, 128, 255}) {
            Bytes prev(2 * bpp), row(2 * bpp);
            for (unsigned i = 0; i < bpp; ++i) {
              prev[i] = static_cast<std::uint8_t>(upperLeft);
              prev[bpp + i] = static_cast<std::uint8_t>(above);
              row[i] = static_cast<std::uint8_t>(left);
              row[bpp + i] = static_cast<std::uint8_t>(left ^ above ^ upperLeft);
            }
            const Bytes filtered = testing::FilterRow(type, row, prev, bpp);
            Bytes out(row.size());
            UnfilterRow(type, out.data(), filtered.data(), prev.data(), row.size(), bpp);
            ASSERT_EQ(out, row) << "type " << type << " bpp " << bpp << " left " << left
                                << " above " << above << " upper left " << upperLeft;
          }
        }
      }
    }
  }
}

// Two rows undone together give what undoing them one after the other gives.
TEST(UnfilterRowTest, PairsOfRowsMatchSingleRows) {
  std::mt19937 rng(9);
  for (unsigned bpp : {1u, 2u, 3u, 4u, 6u, 8u}) {
    for (std::size_t pixels : {1u, 2u, 3u, 5u, 16u, 17u, 64u}) {
      for (int round = 0; round < 20; ++round) {
        const std::size_t length = pixels * bpp;
        Bytes prev(length), upper(length), lower(length);
        // Few values in some rounds: Paeth's ties, Average's odd sums.
        const unsigned spread = (round / 4) % 2 ? 256 : 3;
        for (Bytes* row : {&prev, &upper, &lower}) {
          for (auto& b : *row)
            b = static_cast<std::uint8_t>(rng() % spread);
        }
        const unsigned type = 1 + static_cast<unsigned>(round) % 4;
        Bytes want1(length), want2(length), got1(length + 8, 0xA5), got2(length + 8, 0xA5);
        UnfilterRow(type, want1.data(), upper.data(), prev.data(), length, bpp);
        UnfilterRow(type, want2.data(), lower.data(), want1.data(), length, bpp);
        UnfilterRowPair(type, got1.data(), got2.data(), upper.data(), lower.data(), prev.data(),
                        length, bpp);
        ASSERT_TRUE(std::equal(want1.begin(), want1.end(), got1.begin()))
            << "upper row, type " << type << " bpp " << bpp << " pixels " << pixels;
        ASSERT_TRUE(std::equal(want2.begin(), want2.end(), got2.begin()))
            << "lower row, type " << type << " bpp " << bpp << " pixels " << pixels;
        for (std::size_t i = length; i < length + 8; ++i) {
          ASSERT_EQ(got1[i], 0xA5) << "wrote past the upper row";
          ASSERT_EQ(got2[i], 0xA5) << "wrote past the lower row";
        }
      }
    }
  }
}

}  // namespace
}  // namespace pixvue
