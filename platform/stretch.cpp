#include "platform/stretch.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace pixvue {
namespace {

// floor(a / b) and ceil(a / b) for b > 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {
  return -FloorDiv(-a, b);
}

// The source pixels [First, First + Count) that make one target pixel.
struct SourceRun {
  std::int32_t First = 0;
  std::int32_t Count = 0;
};

// For target pixel d of m (source n): the source pixels that fall onto it, or the nearest
// one when none does.
SourceRun DroppingRun(std::int64_t d, std::int64_t m, std::int64_t n) {
  const auto first_onto = [&](std::int64_t t) {
    return std::clamp<std::int64_t>(CeilDiv(2 * t * n - m, 2 * m), 0, n);
  };
  const std::int64_t s0 = first_onto(d);
  const std::int64_t s1 = first_onto(d + 1);
  if (s1 > s0) return {static_cast<std::int32_t>(s0), static_cast<std::int32_t>(s1 - s0)};
  const std::int64_t nearest = std::clamp<std::int64_t>(FloorDiv((2 * d + 1) * n, 2 * m), 0, n - 1);
  return {static_cast<std::int32_t>(nearest), 1};
}

SourceRun NearestRun(std::int64_t d, std::int64_t m, std::int64_t n) {
  return {static_cast<std::int32_t>(
              std::clamp<std::int64_t>(FloorDiv((2 * d + 1) * n, 2 * m), 0, n - 1)),
          1};
}

// The box filter on one axis: target pixel d of m spans [d * n, (d + 1) * n) in units in
// which a source pixel s spans [s * m, (s + 1) * m); each source pixel weighs the length of
// its overlap, so the weights of a target pixel add up to n. All but the first and the last
// source pixel of a target pixel lie wholly inside it and weigh m.
struct BoxSpan {
  std::int32_t First = 0;  // the first source pixel
  std::int32_t Count = 0;  // how many
  std::uint64_t FirstWeight = 0;
  std::uint64_t LastWeight = 0;  // the last one's, when Count > 1
};
BoxSpan BoxSpanOf(std::int64_t d, std::int64_t m, std::int64_t n) {
  const std::int64_t lo = d * n;
  const std::int64_t hi = (d + 1) * n;
  std::int64_t s_first = std::clamp<std::int64_t>(FloorDiv(lo, m), 0, n - 1);
  std::int64_t s_last = std::clamp<std::int64_t>(CeilDiv(hi, m) - 1, 0, n - 1);
  const auto overlap = [&](std::int64_t s) {
    return std::min((s + 1) * m, hi) - std::max(s * m, lo);
  };
  // A source pixel that only touches the target pixel's edge weighs nothing.
  while (s_first < s_last && overlap(s_first) <= 0)
    ++s_first;
  while (s_last > s_first && overlap(s_last) <= 0)
    --s_last;
  BoxSpan span;
  span.First = static_cast<std::int32_t>(s_first);
  span.Count = static_cast<std::int32_t>(s_last - s_first + 1);
  span.FirstWeight = static_cast<std::uint64_t>(std::max<std::int64_t>(overlap(s_first), 0));
  span.LastWeight = static_cast<std::uint64_t>(std::max<std::int64_t>(overlap(s_last), 0));
  return span;
}

// A bottom-up B, G, R, X source read by row from the top.
const std::uint8_t* SourceRow(const BitmapPixels& picture, std::int32_t y) {
  return picture.Bits + static_cast<std::size_t>(picture.Height - 1 - y) *
                            static_cast<std::size_t>(picture.Width) * 4;
}

std::uint8_t* SurfaceRow(const PixelSurface& surface, std::int32_t y) {
  const auto row = static_cast<std::size_t>(surface.BottomUp ? surface.Height - 1 - y : y);
  return surface.Bits + row * surface.Stride;
}

// The target pixels inside the surface: columns [X0, X1), rows [Y0, Y1).
struct Visible {
  std::int32_t X0, Y0, X1, Y1;
};

template <class T>
bool Resize(std::vector<T>& v, std::size_t n) {
  try {
    v.resize(n);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// BlackOnWhite, WhiteOnBlack and ColorOnColor: per target row, the source rows that fall
// onto it are combined (AND, OR, or the nearest one taken) over the needed columns, then
// per target column the columns that fall onto it. Pure replication (each target pixel one
// source pixel) copies pixels, and a target row made of the same source row as the one
// above is a copy of it.
bool StretchDropping(const BitmapPixels& picture, const Rect& target, const PixelSurface& surface,
                     StretchMode mode, const Visible& v) {
  const std::int64_t sw = picture.Width;
  const std::int64_t sh = picture.Height;
  const std::int64_t tw = target.Width;
  const std::int64_t th = target.Height;
  const auto columns = static_cast<std::size_t>(v.X1 - v.X0);
  const auto run_of = [mode](std::int64_t d, std::int64_t m, std::int64_t n) {
    return mode == StretchMode::ColorOnColor ? NearestRun(d, m, n) : DroppingRun(d, m, n);
  };
  std::vector<SourceRun> runs_x;
  if (!Resize(runs_x, columns)) return false;
  bool single_x = true;
  for (std::int32_t dx = v.X0; dx < v.X1; ++dx) {
    const SourceRun run = run_of(dx - target.Left, tw, sw);
    runs_x[static_cast<std::size_t>(dx - v.X0)] = run;
    single_x = single_x && run.Count == 1;
  }
  const std::int32_t sx_lo = runs_x.front().First;
  const std::int32_t sx_hi = runs_x.back().First + runs_x.back().Count;
  const auto needed = static_cast<std::size_t>(sx_hi - sx_lo) * 4;  // bytes
  std::vector<std::uint8_t> combined;
  if (!Resize(combined, needed)) return false;
  const bool combine_and = mode == StretchMode::BlackOnWhite;
  const std::uint8_t start = combine_and ? 0xFF : 0x00;

  SourceRun previous{-1, 0};
  std::uint8_t* previous_row = nullptr;
  for (std::int32_t dy = v.Y0; dy < v.Y1; ++dy) {
    const SourceRun ry = run_of(dy - target.Top, th, sh);
    std::uint8_t* out = SurfaceRow(surface, dy) + static_cast<std::size_t>(v.X0) * 4;
    if (previous_row != nullptr && ry.First == previous.First && ry.Count == previous.Count) {
      std::memcpy(out, previous_row, columns * 4);
      continue;
    }
    // The source rows of this target row, combined byte by byte (the AND or OR of pixels
    // is that of their bytes).
    const std::uint8_t* source = combined.data();
    if (ry.Count == 1) {
      source = SourceRow(picture, ry.First) + static_cast<std::size_t>(sx_lo) * 4;
    } else {
      std::fill(combined.begin(), combined.end(), start);
      std::uint8_t* into = combined.data();
      for (std::int32_t sy = ry.First; sy < ry.First + ry.Count; ++sy) {
        const std::uint8_t* row = SourceRow(picture, sy) + static_cast<std::size_t>(sx_lo) * 4;
        if (combine_and) {
          for (std::size_t i = 0; i < needed; ++i)
            into[i] &= row[i];
        } else {
          for (std::size_t i = 0; i < needed; ++i)
            into[i] |= row[i];
        }
      }
    }
    for (std::size_t c = 0; c < columns; ++c) {
      const SourceRun rx = runs_x[c];
      const std::uint8_t* p = source + static_cast<std::size_t>(rx.First - sx_lo) * 4;
      std::uint8_t b = p[0], g = p[1], r = p[2];
      if (!single_x) {
        for (std::int32_t i = 1; i < rx.Count; ++i) {
          const std::uint8_t* q = p + static_cast<std::size_t>(i) * 4;
          if (combine_and) {
            b &= q[0];
            g &= q[1];
            r &= q[2];
          } else {
            b |= q[0];
            g |= q[1];
            r |= q[2];
          }
        }
      }
      std::uint8_t* o = out + c * 4;
      o[0] = b;
      o[1] = g;
      o[2] = r;
      o[3] = 0;
    }
    previous = ry;
    previous_row = out;
  }
  return true;
}

// Halftone, the box filter, in two passes per target row: first the source rows of its band
// weighted and added over the needed source columns (each channel in Sum: the weights of a
// band add up to the source height, so a channel's sum stays below height * 256), then per
// target column its source columns weighted and added (64 bits) and divided by the area with
// rounding. The sums are those of the plain formula, in another order: the bytes are exactly
// the same.
template <class Sum>
bool StretchHalftone(const BitmapPixels& picture, const Rect& target, const PixelSurface& surface,
                     const Visible& v) {
  const std::int64_t sw = picture.Width;
  const std::int64_t sh = picture.Height;
  const std::int64_t tw = target.Width;
  const std::int64_t th = target.Height;
  const auto columns = static_cast<std::size_t>(v.X1 - v.X0);
  std::vector<BoxSpan> spans_x;
  if (!Resize(spans_x, columns)) return false;
  for (std::int32_t dx = v.X0; dx < v.X1; ++dx)
    spans_x[static_cast<std::size_t>(dx - v.X0)] = BoxSpanOf(dx - target.Left, tw, sw);
  const std::int32_t sx_lo = spans_x.front().First;
  const std::int32_t sx_hi = spans_x.back().First + spans_x.back().Count;
  const auto needed = static_cast<std::size_t>(sx_hi - sx_lo);
  std::vector<Sum> band;             // four channels a source column, X included
  std::vector<std::uint16_t> inner;  // the unweighted rows inside a band, the same lanes
  if (!Resize(band, needed * 4) || !Resize(inner, needed * 4)) return false;
  const auto area = static_cast<std::uint64_t>(sw) * static_cast<std::uint64_t>(sh);
  const std::uint64_t half = area / 2;
  const auto inner_x = static_cast<std::uint64_t>(tw);  // the weight of a whole source column

  BoxSpan previous{-1, 0, 0, 0};
  std::uint8_t* previous_row = nullptr;
  for (std::int32_t dy = v.Y0; dy < v.Y1; ++dy) {
    const BoxSpan sy = BoxSpanOf(dy - target.Top, th, sh);
    std::uint8_t* out = SurfaceRow(surface, dy) + static_cast<std::size_t>(v.X0) * 4;
    if (previous_row != nullptr && sy.First == previous.First && sy.Count == previous.Count &&
        sy.FirstWeight == previous.FirstWeight && sy.LastWeight == previous.LastWeight) {
      std::memcpy(out, previous_row, columns * 4);
      continue;
    }
    // The band: its first and last rows weighted, the rows between (each of weight th)
    // added as they are in 16-bit lanes, 257 rows at most between two flushes (257 * 255
    // fits), and then weighted once.
    Sum* sums = band.data();
    const std::size_t lanes = needed * 4;
    const auto row_at = [&](std::int32_t r) {
      return SourceRow(picture, sy.First + r) + static_cast<std::size_t>(sx_lo) * 4;
    };
    const auto first_weight = static_cast<Sum>(sy.FirstWeight);
    const std::uint8_t* first_row = row_at(0);
    for (std::size_t k = 0; k < lanes; ++k)
      sums[k] = first_weight * first_row[k];
    if (sy.Count > 1) {
      const auto inner_weight = static_cast<Sum>(th);
      std::int32_t i = 1;
      while (i + 1 < sy.Count) {
        const std::int32_t end = std::min(sy.Count - 1, i + 257);
        std::fill(inner.begin(), inner.end(), std::uint16_t{0});
        std::uint16_t* into = inner.data();
        // Four or two rows a pass where there are as many, so that the lanes are loaded and
        // stored less often.
        for (; i + 3 < end; i += 4) {
          const std::uint8_t* a = row_at(i);
          const std::uint8_t* b = row_at(i + 1);
          const std::uint8_t* c = row_at(i + 2);
          const std::uint8_t* d = row_at(i + 3);
          for (std::size_t k = 0; k < lanes; ++k)
            into[k] = static_cast<std::uint16_t>(into[k] + a[k] + b[k] + c[k] + d[k]);
        }
        for (; i + 1 < end; i += 2) {
          const std::uint8_t* a = row_at(i);
          const std::uint8_t* b = row_at(i + 1);
          for (std::size_t k = 0; k < lanes; ++k)
            into[k] = static_cast<std::uint16_t>(into[k] + a[k] + b[k]);
        }
        for (; i < end; ++i) {
          const std::uint8_t* row = row_at(i);
          for (std::size_t k = 0; k < lanes; ++k)
            into[k] = static_cast<std::uint16_t>(into[k] + row[k]);
        }
        for (std::size_t k = 0; k < lanes; ++k)
          sums[k] += inner_weight * into[k];
      }
      const auto last_weight = static_cast<Sum>(sy.LastWeight);
      const std::uint8_t* last_row = row_at(sy.Count - 1);
      for (std::size_t k = 0; k < lanes; ++k)
        sums[k] += last_weight * last_row[k];
    }
    for (std::size_t c = 0; c < columns; ++c) {
      const BoxSpan& sx = spans_x[c];
      const Sum* first = sums + static_cast<std::size_t>(sx.First - sx_lo) * 4;
      std::uint64_t b = sx.FirstWeight * first[0];
      std::uint64_t g = sx.FirstWeight * first[1];
      std::uint64_t r = sx.FirstWeight * first[2];
      if (sx.Count > 1) {
        std::uint64_t ib = 0, ig = 0, ir = 0;
        for (std::int32_t i = 1; i + 1 < sx.Count; ++i) {
          ib += first[4 * i];
          ig += first[4 * i + 1];
          ir += first[4 * i + 2];
        }
        const Sum* last = first + static_cast<std::size_t>(sx.Count - 1) * 4;
        b += inner_x * ib + sx.LastWeight * last[0];
        g += inner_x * ig + sx.LastWeight * last[1];
        r += inner_x * ir + sx.LastWeight * last[2];
      }
      std::uint8_t* p = out + c * 4;
      p[0] = static_cast<std::uint8_t>((b + half) / area);
      p[1] = static_cast<std::uint8_t>((g + half) / area);
      p[2] = static_cast<std::uint8_t>((r + half) / area);
      p[3] = 0;
    }
    previous = sy;
    previous_row = out;
  }
  return true;
}

}  // namespace

bool StretchPixels(const BitmapPixels& picture, const Rect& target, const PixelSurface& surface,
                   StretchMode mode) {
  if (picture.Empty() || picture.Bits == nullptr || target.Width <= 0 || target.Height <= 0 ||
      surface.Bits == nullptr) {
    return true;
  }
  const std::int32_t x0 = std::max(target.Left, 0);
  const std::int32_t y0 = std::max(target.Top, 0);
  const auto x1 = static_cast<std::int32_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(target.Left) + target.Width, surface.Width));
  const auto y1 = static_cast<std::int32_t>(std::min<std::int64_t>(
      static_cast<std::int64_t>(target.Top) + target.Height, surface.Height));
  if (x0 >= x1 || y0 >= y1) return true;
  const Visible visible{x0, y0, x1, y1};
  if (mode != StretchMode::Halftone)
    return StretchDropping(picture, target, surface, mode, visible);
  // A band's sums reach the source height times 255: 32 bits hold them below 2^24 rows.
  if (picture.Height <= 0x1000000) {
    return StretchHalftone<std::uint32_t>(picture, target, surface, visible);
  }
  return StretchHalftone<std::uint64_t>(picture, target, surface, visible);
}

}  // namespace pixvue
