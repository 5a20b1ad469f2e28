// A plain model of the stretch modes that platform/stretch.h implements, written for
// clarity rather than speed (one target pixel at a time, its weights worked out afresh):
// the tests hold the fast resampler to it byte for byte.
//   Halftone: each target pixel is the average of the source area it covers, every
//     source pixel weighted by the part of it inside that area (a box filter), rounded
//     to nearest;
//   BlackOnWhite / WhiteOnBlack: each target pixel is the AND (OR) of the source pixels
//     that fall onto it when the picture shrinks, and the nearest source pixel when it
//     grows;
//   ColorOnColor: the nearest source pixel (the others are dropped).
// A source pixel s of n falls onto target pixel d of m when its centre does:
// d = floor((2s + 1) * m / (2n)). The nearest source pixel of target pixel d is the one
// that holds the target pixel's centre: s = floor((2d + 1) * n / (2m)).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "platform/canvas.h"

namespace pixvue::model {

// floor(a / b) and ceil(a / b) for b > 0.
inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}
inline std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {
  return -FloorDiv(-a, b);
}

// The source pixels [First, First + Count) that make one target pixel.
struct SourceRun {
  std::int32_t First = 0;
  std::int32_t Count = 0;
};

// For target pixel d of m (source n): the source pixels that fall onto it, or the nearest
// one when none does.
inline SourceRun DroppingRun(std::int64_t d, std::int64_t m, std::int64_t n) {
  const auto first_onto = [&](std::int64_t t) {
    return std::clamp<std::int64_t>(CeilDiv(2 * t * n - m, 2 * m), 0, n);
  };
  const std::int64_t s0 = first_onto(d);
  const std::int64_t s1 = first_onto(d + 1);
  if (s1 > s0) return {static_cast<std::int32_t>(s0), static_cast<std::int32_t>(s1 - s0)};
  const std::int64_t nearest = std::clamp<std::int64_t>(FloorDiv((2 * d + 1) * n, 2 * m), 0, n - 1);
  return {static_cast<std::int32_t>(nearest), 1};
}

inline SourceRun NearestRun(std::int64_t d, std::int64_t m, std::int64_t n) {
  return {static_cast<std::int32_t>(
              std::clamp<std::int64_t>(FloorDiv((2 * d + 1) * n, 2 * m), 0, n - 1)),
          1};
}

// The box filter on one axis: target pixel d of m spans [d * n, (d + 1) * n) in units in
// which a source pixel s spans [s * m, (s + 1) * m). Each source pixel's weight is the
// length of its overlap; the weights of one target pixel add up to n.
struct Weight {
  std::int32_t Source;
  std::int64_t Amount;
};
inline void BoxWeights(std::int64_t d, std::int64_t m, std::int64_t n, std::vector<Weight>& out) {
  out.clear();
  const std::int64_t lo = d * n;
  const std::int64_t hi = (d + 1) * n;
  const std::int64_t s_first = std::clamp<std::int64_t>(FloorDiv(lo, m), 0, n - 1);
  const std::int64_t s_last = std::clamp<std::int64_t>(CeilDiv(hi, m) - 1, 0, n - 1);
  for (std::int64_t s = s_first; s <= s_last; ++s) {
    const std::int64_t amount = std::min((s + 1) * m, hi) - std::max(s * m, lo);
    if (amount > 0) out.push_back({static_cast<std::int32_t>(s), amount});
  }
}

// A bottom-up B, G, R, X source read by row from the top.
inline const std::uint8_t* SourceRow(const BitmapPixels& picture, std::int32_t y) {
  return picture.Bits + static_cast<std::size_t>(picture.Height - 1 - y) *
                            static_cast<std::size_t>(picture.Width) * 4;
}

// Resamples the whole picture into target, for the target pixels inside the surface
// [0, surface.Width) x [0, surface.Height); put(x, y, b, g, r) writes one. Nothing for an
// empty picture or target. False only when the working memory could not be had (nothing
// or part of the target is then written).
template <class Put>
bool StretchPixels(const BitmapPixels& picture, const Rect& target, Size surface, StretchMode mode,
                   Put&& put) {
  if (picture.Empty() || picture.Bits == nullptr || target.Width <= 0 || target.Height <= 0) {
    return true;
  }
  const std::int64_t sw = picture.Width;
  const std::int64_t sh = picture.Height;
  const std::int64_t tw = target.Width;
  const std::int64_t th = target.Height;
  const std::int32_t x0 = std::max(target.Left, 0);
  const std::int32_t y0 = std::max(target.Top, 0);
  const std::int32_t x1 = static_cast<std::int32_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(target.Left) + tw, surface.Width));
  const std::int32_t y1 = static_cast<std::int32_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(target.Top) + th, surface.Height));
  if (x0 >= x1 || y0 >= y1) return true;
  const auto columns = static_cast<std::size_t>(x1 - x0);

  if (mode != StretchMode::Halftone) {
    std::vector<SourceRun> runs_x;
    try {
      runs_x.resize(columns);
    } catch (const std::bad_alloc&) {
      return false;
    }
    const auto run_of = [&](std::int64_t d, std::int64_t m, std::int64_t n) {
      return mode == StretchMode::ColorOnColor ? NearestRun(d, m, n) : DroppingRun(d, m, n);
    };
    for (std::int32_t dx = x0; dx < x1; ++dx)
      runs_x[static_cast<std::size_t>(dx - x0)] = run_of(dx - target.Left, tw, sw);
    const bool combine_and = mode == StretchMode::BlackOnWhite;
    for (std::int32_t dy = y0; dy < y1; ++dy) {
      const SourceRun ry = run_of(dy - target.Top, th, sh);
      for (std::int32_t dx = x0; dx < x1; ++dx) {
        const SourceRun rx = runs_x[static_cast<std::size_t>(dx - x0)];
        std::uint8_t b = combine_and ? 0xFF : 0x00;
        std::uint8_t g = b;
        std::uint8_t r = b;
        for (std::int32_t sy = ry.First; sy < ry.First + ry.Count; ++sy) {
          const std::uint8_t* row = SourceRow(picture, sy);
          for (std::int32_t sx = rx.First; sx < rx.First + rx.Count; ++sx) {
            const std::uint8_t* p = row + static_cast<std::size_t>(sx) * 4;
            if (combine_and) {
              b &= p[0];
              g &= p[1];
              r &= p[2];
            } else {
              b |= p[0];
              g |= p[1];
              r |= p[2];
            }
          }
        }
        put(dx, dy, b, g, r);
      }
    }
    return true;
  }

  // Halftone: the horizontal sums of a source row for every visible column, weighted,
  // then the rows of one target row weighted and added, then divided by the area.
  std::vector<std::vector<Weight>> weights_x;
  std::vector<std::uint64_t> acc;
  std::vector<std::uint64_t> cache[2];
  std::int32_t cached_row[2] = {-1, -1};
  std::vector<Weight> weights_y;
  try {
    weights_x.resize(columns);
    acc.resize(columns * 3);
    cache[0].resize(columns * 3);
    cache[1].resize(columns * 3);
    for (std::int32_t dx = x0; dx < x1; ++dx)
      BoxWeights(dx - target.Left, tw, sw, weights_x[static_cast<std::size_t>(dx - x0)]);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Two rows are kept: the one used last sits in slot 1.
  const auto horizontal = [&](std::int32_t sy) -> const std::vector<std::uint64_t>& {
    if (cached_row[1] == sy) return cache[1];
    std::swap(cache[0], cache[1]);
    std::swap(cached_row[0], cached_row[1]);
    if (cached_row[1] == sy) return cache[1];
    std::vector<std::uint64_t>& sums = cache[1];
    cached_row[1] = sy;
    const std::uint8_t* row = SourceRow(picture, sy);
    for (std::size_t c = 0; c < columns; ++c) {
      std::uint64_t b = 0, g = 0, r = 0;
      for (const Weight& w : weights_x[c]) {
        const std::uint8_t* p = row + static_cast<std::size_t>(w.Source) * 4;
        const auto amount = static_cast<std::uint64_t>(w.Amount);
        b += amount * p[0];
        g += amount * p[1];
        r += amount * p[2];
      }
      sums[c * 3] = b;
      sums[c * 3 + 1] = g;
      sums[c * 3 + 2] = r;
    }
    return sums;
  };
  // Every target pixel's weights add up to sw horizontally and sh vertically.
  const auto area = static_cast<std::uint64_t>(sw) * static_cast<std::uint64_t>(sh);
  for (std::int32_t dy = y0; dy < y1; ++dy) {
    try {
      BoxWeights(dy - target.Top, th, sh, weights_y);
    } catch (const std::bad_alloc&) {
      return false;
    }
    std::fill(acc.begin(), acc.end(), 0);
    for (const Weight& wy : weights_y) {
      const std::vector<std::uint64_t>& sums = horizontal(wy.Source);
      const auto amount = static_cast<std::uint64_t>(wy.Amount);
      for (std::size_t i = 0; i < acc.size(); ++i)
        acc[i] += amount * sums[i];
    }
    for (std::size_t c = 0; c < columns; ++c) {
      const auto value = [&](std::size_t i) {
        return static_cast<std::uint8_t>((acc[c * 3 + i] + area / 2) / area);
      };
      put(x0 + static_cast<std::int32_t>(c), dy, value(0), value(1), value(2));
    }
  }
  return true;
}

}  // namespace pixvue::model
