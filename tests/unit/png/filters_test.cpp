#include "png/png_filters.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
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

// Paeth for every left, above and upper left value at once, for the pixel sizes with a kernel
// of their own that picks the predictor by thresholds: pixel 2p has a = p / 256 as its value
// and c above it, pixel 2p + 1 has b = p % 256 above it, so pixel 2p + 1 predicts from
// (a, b, c); each byte of a pixel takes another c.
TEST(UnfilterRowTest, PaethForEveryNeighbourhood) {
  for (unsigned bpp : {3u, 4u}) {
    const std::size_t pixels = 2 * 65536;
    for (unsigned c0 = 0; c0 < 256; c0 += bpp) {
      Bytes row(pixels * bpp), prev(pixels * bpp);
      for (std::size_t p = 0; p < 65536; ++p) {
        const unsigned a = static_cast<unsigned>(p >> 8), b = static_cast<unsigned>(p & 255);
        for (unsigned k = 0; k < bpp; ++k) {
          row[2 * p * bpp + k] = static_cast<std::uint8_t>(a);
          prev[2 * p * bpp + k] = static_cast<std::uint8_t>(c0 + k);
          row[(2 * p + 1) * bpp + k] = static_cast<std::uint8_t>(a * 31 + b * 7 + k);
          prev[(2 * p + 1) * bpp + k] = static_cast<std::uint8_t>(b);
        }
      }
      const Bytes filtered = testing::FilterRow(4, row, prev, bpp);
      Bytes out(row.size());
      UnfilterRow(4, out.data(), filtered.data(), prev.data(), row.size(), bpp);
      if (out != row) {
        const auto at = static_cast<std::size_t>(
            std::mismatch(out.begin(), out.end(), row.begin()).first - out.begin());
        FAIL() << "bpp " << bpp << ": wrong at pixel " << at / bpp << " byte " << at % bpp
               << " (left " << int{at >= bpp ? row[at - bpp] : 0} << ", above " << int{prev[at]}
               << ", upper left " << int{at >= bpp ? prev[at - bpp] : 0} << ")";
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

// Groups of rows run a stretch of steps at a time, as a thread does that follows another one
// down the picture: after every stretch the pixels UnfilterGroupMade counts are final, and
// the rows come out as the plain definitions of the filters make them. The row above is
// given only as far as a stretch may read it (pixels up to its last step and the first byte
// of the next); the rest of it is wrong until the stretches that may read it, so that a read
// beyond shows in the result. Stretches of one step, of a few at random and the whole group;
// row lengths of 1 to 70 pixels and of a wide picture, every pixel size and filter.
TEST(UnfilterGroupTest, StretchesMatchThePlainFiltersAndReadOnlyWhatIsMade) {
  std::mt19937 rng(77);
  std::vector<std::size_t> widths;
  for (std::size_t w = 1; w <= 70; ++w)
    widths.push_back(w);
  widths.push_back(5120);
  for (unsigned bpp : {1u, 2u, 3u, 4u, 6u, 8u}) {
    for (std::size_t pixels : widths) {
      const std::size_t length = pixels * bpp;
      for (unsigned type = 0; type <= 5; ++type) {  // 5: a mix of the five, at random
        for (int stretchKind = 0; stretchKind < 3; ++stretchKind) {
          if (pixels == 5120 && stretchKind == 0) continue;  // a step at a time: slow there
          // Some rows of few values: Paeth's ties, Average's odd sums.
          const unsigned spread = rng() % 2 ? 256 : 3;
          const auto randomRow = [&] {
            Bytes row(length);
            for (auto& b : row)
              b = static_cast<std::uint8_t>(rng() % spread);
            return row;
          };
          const Bytes top = randomRow();  // the row above the first group
          std::vector<Bytes> want = {top};
          std::vector<Bytes> filtered;
          std::vector<unsigned> types;
          for (unsigned r = 0; r < 9; ++r) {
            const unsigned t = type < 5 ? type : static_cast<unsigned>(rng() % 5);
            want.push_back(randomRow());
            types.push_back(t);
            filtered.push_back(testing::FilterRow(t, want.back(), want[want.size() - 2], bpp));
          }
          // dst: separate rows, each with a margin that must stay as it was.
          std::vector<Bytes> got(9, Bytes(length + 8, 0xA5));
          Bytes above(length + 8);  // the row above as far as made
          const Bytes* aboveRow = &top;
          std::size_t row = 0;
          while (row < 9) {
            unsigned same = 1;
            while (same < 4 && row + same < 9 && types[row + same] == types[row])
              ++same;
            UnfilterGroup g;
            g.type = types[row];
            g.rows = UnfilterGroupRows(g.type, bpp, same, true);
            ASSERT_GE(g.rows, 1u);
            ASSERT_LE(g.rows, same);
            for (unsigned k = 0; k < g.rows; ++k) {
              g.src[k] = filtered[row + k].data();
              g.dst[k] = got[row + k].data();
            }
            g.prev = above.data();
            g.length = length;
            g.bpp = bpp;
            const std::size_t steps = UnfilterGroupSteps(g);
            ASSERT_GE(steps, pixels);
            ASSERT_EQ(UnfilterGroupMade(g, steps), pixels);
            const Bytes& last = want[row + g.rows];
            const std::string where = "bpp " + std::to_string(bpp) + " pixels " +
                                      std::to_string(pixels) + " type " + std::to_string(g.type) +
                                      " rows " + std::to_string(g.rows);
            for (std::size_t done = 0; done < steps;) {
              std::size_t end = steps;
              if (stretchKind == 0) end = done + 1;
              if (stretchKind == 1) end = std::min(steps, done + 1 + rng() % 40);
              // What a stretch to `end` may read of the row above; the rest is wrong.
              const std::size_t readable = std::min(length, end * bpp + 1);
              std::fill(above.begin(), above.end(), 0x5A);
              std::copy(aboveRow->begin(), aboveRow->begin() + static_cast<long>(readable),
                        above.begin());
              for (std::size_t i = readable; i < length; ++i)
                above[i] = static_cast<std::uint8_t>((*aboveRow)[i] ^ 0x81);
              UnfilterGroupRun(g, done, end);
              done = end;
              const std::size_t made = UnfilterGroupMade(g, done) * bpp;
              ASSERT_TRUE(std::equal(last.begin(), last.begin() + static_cast<long>(made),
                                     got[row + g.rows - 1].begin()))
                  << where << ": the made pixels of the last row are wrong after step " << done;
            }
            for (unsigned k = 0; k < g.rows; ++k) {
              ASSERT_TRUE(std::equal(want[row + 1 + k].begin(), want[row + 1 + k].end(),
                                     got[row + k].begin()))
                  << where << ", row " << k << " of the group";
              for (std::size_t i = length; i < length + 8; ++i)
                ASSERT_EQ(got[row + k][i], 0xA5) << where << ": wrote past row " << k;
            }
            row += g.rows;
            aboveRow = &want[row];
          }
        }
      }
    }
  }
}

// The first row of a pass (no row above) is a group of its own, and runs in stretches too.
TEST(UnfilterGroupTest, FirstRowOfAPassInStretches) {
  std::mt19937 rng(5);
  for (unsigned bpp : {1u, 2u, 3u, 4u, 6u, 8u}) {
    for (unsigned type = 0; type <= 4; ++type) {
      ASSERT_EQ(UnfilterGroupRows(type, bpp, 4, false), 1u);
      for (std::size_t pixels : {1u, 2u, 5u, 17u, 300u}) {
        const std::size_t length = pixels * bpp;
        Bytes row(length);
        for (auto& b : row)
          b = static_cast<std::uint8_t>(rng());
        const Bytes filtered = testing::FilterRow(type, row, Bytes(length, 0), bpp);
        Bytes got(length);
        UnfilterGroup g;
        g.type = type;
        g.src[0] = filtered.data();
        g.dst[0] = got.data();
        g.length = length;
        g.bpp = bpp;
        for (std::size_t done = 0; done < UnfilterGroupSteps(g); done += 7)
          UnfilterGroupRun(g, done, done + 7);
        EXPECT_EQ(got, row) << "type " << type << " bpp " << bpp << " pixels " << pixels;
      }
    }
  }
}

}  // namespace
}  // namespace pixvue
