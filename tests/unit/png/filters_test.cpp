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

// Two or four rows undone together give what undoing them one after the other gives, into
// separate rows and (pixels of other than three bytes) in place, as the decoder does.
TEST(UnfilterRowTest, GroupsOfRowsMatchSingleRows) {
  std::mt19937 rng(9);
  for (unsigned rows : {2u, 4u}) {
    for (unsigned bpp : {1u, 2u, 3u, 4u, 6u, 8u}) {
      for (std::size_t pixels : {1u, 2u, 3u, 4u, 5u, 6u, 16u, 17u, 64u}) {
        for (int round = 0; round < 40; ++round) {
          const std::size_t length = pixels * bpp;
          const bool inPlace = round % 2 == 1 && bpp != 3;
          // Few values in some rounds: Paeth's ties, Average's odd sums.
          const unsigned spread = (round / 8) % 2 ? 256 : 3;
          std::vector<Bytes> src(rows + 1, Bytes(length));  // src[0] is the row before
          for (Bytes& row : src) {
            for (auto& b : row)
              b = static_cast<std::uint8_t>(rng() % spread);
          }
          const unsigned type = 1 + static_cast<unsigned>(round / 2) % 4;
          std::vector<Bytes> want(rows + 1, src[0]);
          for (unsigned k = 1; k <= rows; ++k)
            UnfilterRow(type, want[k].data(), src[k].data(), want[k - 1].data(), length, bpp);
          std::vector<Bytes> got(rows, Bytes(length + 8, 0xA5));
          std::uint8_t* dst[4] = {};
          const std::uint8_t* from[4] = {};
          for (unsigned k = 0; k < rows; ++k) {
            if (inPlace) std::copy(src[k + 1].begin(), src[k + 1].end(), got[k].begin());
            dst[k] = got[k].data();
            from[k] = inPlace ? got[k].data() : src[k + 1].data();
          }
          if (rows == 2) {
            UnfilterRowPair(type, dst[0], dst[1], from[0], from[1], src[0].data(), length, bpp);
          } else {
            UnfilterRowQuad(type, dst, from, src[0].data(), length, bpp);
          }
          for (unsigned k = 0; k < rows; ++k) {
            ASSERT_TRUE(std::equal(want[k + 1].begin(), want[k + 1].end(), got[k].begin()))
                << "row " << k << " of " << rows << ", type " << type << " bpp " << bpp
                << " pixels " << pixels << (inPlace ? " in place" : "");
            for (std::size_t i = length; i < length + 8; ++i)
              ASSERT_EQ(got[k][i], 0xA5) << "wrote past row " << k << " of " << rows;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace pixvue
