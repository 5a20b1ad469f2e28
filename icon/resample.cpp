#include "icon/resample.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>
#include <system_error>
#include <thread>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define PIXVUE_RESAMPLE_SSE 1
#endif

namespace pixvue {
namespace {

constexpr double kLanczosSupport = 3.0;

double Sinc(double x) {
  if (x == 0.0) return 1.0;
  x *= std::numbers::pi;
  return std::sin(x) / x;
}

// The Lanczos-3 window: sinc(x) * sinc(x / 3) on [-3, 3), 0 outside.
double Lanczos3(double x) {
  if (x >= -kLanczosSupport && x < kLanczosSupport) return Sinc(x) * Sinc(x / kLanczosSupport);
  return 0.0;
}

template <typename T>
std::unique_ptr<T[]> Allocate(std::size_t count) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

// The taps of one axis in the form the passes read: for output i, Count[i] weights from
// Weights + Offset[i], applied to the input samples from First[i] on.
struct AxisFilter {
  std::vector<std::int32_t> First;
  std::vector<std::int32_t> Count;
  std::vector<std::size_t> Offset;
  std::vector<float> Weights;
};

// Calls tap(i, first, weights) for each output i of the Lanczos-3 taps from inSize to
// outSize samples (see LanczosTaps), with the weights normalised to sum to 1; weights is
// reused from one output to the next.
template <typename Tap>
void ForEachTaps(std::int32_t inSize, std::int32_t outSize, const Tap& tap) {
  const double scale = static_cast<double>(inSize) / outSize;
  const double filterScale = std::max(scale, 1.0);
  const double support = kLanczosSupport * filterScale;
  const double step = 1.0 / filterScale;
  std::vector<double> weights;
  for (std::int32_t i = 0; i < outSize; ++i) {
    const double centre = (i + 0.5) * scale;
    // The input samples whose centres (j + 0.5) lie within the support, rounded.
    const std::int32_t first = std::max(0, static_cast<std::int32_t>(centre - support + 0.5));
    const std::int32_t end = std::min(inSize, static_cast<std::int32_t>(centre + support + 0.5));
    weights.clear();
    double sum = 0.0;
    for (std::int32_t j = first; j < end; ++j) {
      const double w = Lanczos3((j - centre + 0.5) * step);
      weights.push_back(w);
      sum += w;
    }
    if (sum != 0.0) {
      for (double& w : weights)
        w /= sum;
    }
    tap(i, first, weights);
  }
}

// The taps straight into the passes' form, in single precision (half the memory of
// LanczosTaps' for a strong reduction, where an output has thousands of taps).
bool MakeAxisFilter(std::int32_t inSize, std::int32_t outSize, AxisFilter& axis) {
  if (inSize <= 0 || outSize <= 0) return false;
  const std::size_t outputs = static_cast<std::size_t>(outSize);
  axis.First.reserve(outputs);
  axis.Count.reserve(outputs);
  axis.Offset.reserve(outputs);
  ForEachTaps(inSize, outSize,
              [&](std::int32_t, std::int32_t first, const std::vector<double>& weights) {
                axis.First.push_back(first);
                axis.Count.push_back(static_cast<std::int32_t>(weights.size()));
                axis.Offset.push_back(axis.Weights.size());
                for (double w : weights)
                  axis.Weights.push_back(static_cast<float>(w));
              });
  return true;
}

// Premultiplied samples stay inside what a picture can hold: alpha in 0..255 and each
// colour between 0 and the alpha. The filter's lobes overshoot at sharp edges; where the
// alpha overshoots, the colours are scaled with it, so that the colour they stand for (the
// ratio of colour to alpha) is kept and only the coverage is cut. A colour that
// overshoots on its own (an edge between two colours) is cut at its alpha.
inline void ClampPremultiplied(float* p) {
  float a = p[3];
  if (!(a > 0.0f)) {
    p[0] = p[1] = p[2] = p[3] = 0.0f;
    return;
  }
  if (a > 255.0f) {
    const float scale = 255.0f / a;
    p[0] *= scale;
    p[1] *= scale;
    p[2] *= scale;
    a = 255.0f;
  }
  p[0] = std::clamp(p[0], 0.0f, a);
  p[1] = std::clamp(p[1], 0.0f, a);
  p[2] = std::clamp(p[2], 0.0f, a);
  p[3] = a;
}

inline std::uint8_t RoundByte(float v) {
  const float r = v + 0.5f;
  return static_cast<std::uint8_t>(r >= 255.0f ? 255 : static_cast<int>(r));
}

// Straight alpha from a premultiplied sample (already clamped).
inline void Unpremultiply(const float* p, std::uint8_t* out) {
  const std::uint8_t alpha = RoundByte(p[3]);
  if (alpha == 0) {
    std::memset(out, 0, 4);
    return;
  }
  const float scale = 255.0f / p[3];
  out[0] = RoundByte(p[0] * scale);
  out[1] = RoundByte(p[1] * scale);
  out[2] = RoundByte(p[2] * scale);
  out[3] = alpha;
}

inline void PremultiplyRow(const std::uint8_t* in, std::int32_t width, float* out) {
  constexpr float kInv255 = 1.0f / 255.0f;
  for (std::int32_t x = 0; x < width; ++x, in += 4, out += 4) {
    const float a = in[3];
    const float f = a * kInv255;
    out[0] = in[0] * f;
    out[1] = in[1] * f;
    out[2] = in[2] * f;
    out[3] = a;
  }
}

// One row through the horizontal filter: premultiplied pixels in, axis.First.size() out.
// Four partial sums over the taps keep the additions from waiting on each other.
void FilterRow(const float* in, const AxisFilter& axis, float* out) {
  const std::size_t outWidth = axis.First.size();
  for (std::size_t x = 0; x < outWidth; ++x, out += 4) {
    const float* w = axis.Weights.data() + axis.Offset[x];
    const float* p = in + static_cast<std::size_t>(axis.First[x]) * 4;
    const std::int32_t count = axis.Count[x];
    std::int32_t k = 0;
#ifdef PIXVUE_RESAMPLE_SSE
    __m128 s0 = _mm_setzero_ps(), s1 = _mm_setzero_ps(), s2 = _mm_setzero_ps(),
           s3 = _mm_setzero_ps();
    for (; k + 4 <= count; k += 4, p += 16) {
      s0 = _mm_add_ps(s0, _mm_mul_ps(_mm_set1_ps(w[k]), _mm_loadu_ps(p)));
      s1 = _mm_add_ps(s1, _mm_mul_ps(_mm_set1_ps(w[k + 1]), _mm_loadu_ps(p + 4)));
      s2 = _mm_add_ps(s2, _mm_mul_ps(_mm_set1_ps(w[k + 2]), _mm_loadu_ps(p + 8)));
      s3 = _mm_add_ps(s3, _mm_mul_ps(_mm_set1_ps(w[k + 3]), _mm_loadu_ps(p + 12)));
    }
    for (; k < count; ++k, p += 4)
      s0 = _mm_add_ps(s0, _mm_mul_ps(_mm_set1_ps(w[k]), _mm_loadu_ps(p)));
    _mm_storeu_ps(out, _mm_add_ps(_mm_add_ps(s0, s1), _mm_add_ps(s2, s3)));
#else
    float s[4][4] = {};
    for (; k < count; ++k, p += 4) {
      float* lane = s[k & 3];
      lane[0] += w[k] * p[0];
      lane[1] += w[k] * p[1];
      lane[2] += w[k] * p[2];
      lane[3] += w[k] * p[3];
    }
    for (int c = 0; c < 4; ++c)
      out[c] = (s[0][c] + s[1][c]) + (s[2][c] + s[3][c]);
#endif
    ClampPremultiplied(out);
  }
}

// sum[i] += the weighted rows at i, for every i below length; four rows at a time.
void AddRows(float* sum, const float* const* rows, const float* weights, std::int32_t count,
             std::size_t length) {
  std::int32_t k = 0;
  for (; k + 4 <= count; k += 4) {
    const float w0 = weights[k], w1 = weights[k + 1], w2 = weights[k + 2], w3 = weights[k + 3];
    const float *r0 = rows[k], *r1 = rows[k + 1], *r2 = rows[k + 2], *r3 = rows[k + 3];
    for (std::size_t i = 0; i < length; ++i)
      sum[i] += (w0 * r0[i] + w1 * r1[i]) + (w2 * r2[i] + w3 * r3[i]);
  }
  for (; k < count; ++k) {
    const float wk = weights[k];
    const float* r = rows[k];
    for (std::size_t i = 0; i < length; ++i)
      sum[i] += wk * r[i];
  }
}

}  // namespace

std::vector<FilterTaps> LanczosTaps(std::int32_t inSize, std::int32_t outSize) {
  std::vector<FilterTaps> taps;
  if (inSize <= 0 || outSize <= 0) return taps;
  taps.resize(static_cast<std::size_t>(outSize));
  ForEachTaps(inSize, outSize,
              [&](std::int32_t i, std::int32_t first, const std::vector<double>& weights) {
                taps[static_cast<std::size_t>(i)] = {first, weights};
              });
  return taps;
}

namespace {

// Runs work(from, to) over [0, count) in up to threads bands of rows, each on a thread of
// its own (the last on this one); where a thread cannot be had, its band runs here. The
// bands write to rows of their own, so the result does not depend on the threads.
template <typename Work>
void InBands(std::int32_t count, int threads, std::atomic<bool>& failed, const Work& work) {
  auto guarded = [&work, &failed](std::int32_t from, std::int32_t to) {
    try {
      work(from, to);
    } catch (const std::bad_alloc&) {
      failed = true;
    }
  };
  const int bands = std::max(1, std::min(threads, count / 16));
  std::vector<std::thread> helpers;
  for (int b = 0; b + 1 < bands; ++b) {
    const std::int32_t from = static_cast<std::int32_t>(std::int64_t{count} * b / bands);
    const std::int32_t to = static_cast<std::int32_t>(std::int64_t{count} * (b + 1) / bands);
    try {
      helpers.emplace_back(guarded, from, to);
    } catch (const std::system_error&) {
      guarded(from, to);
    }
  }
  guarded(static_cast<std::int32_t>(std::int64_t{count} * (bands - 1) / bands), count);
  for (std::thread& helper : helpers)
    helper.join();
}

RgbaImage Resize(const RgbaView& source, std::int32_t width, std::int32_t height, int threads) {
  RgbaImage result;
  if (width <= 0 || height <= 0 || source.Width <= 0 || source.Height <= 0) return result;
  const std::size_t outBytes =
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  if (source.Pixels.size() <
      static_cast<std::size_t>(source.Width) * static_cast<std::size_t>(source.Height) * 4) {
    return result;
  }
  const bool horizontal = width != source.Width;
  const bool vertical = height != source.Height;
  if (!horizontal && !vertical) {
    result.Width = width;
    result.Height = height;
    result.Pixels.assign(source.Pixels.begin(),
                         source.Pixels.begin() + static_cast<std::ptrdiff_t>(outBytes));
    return result;
  }

  AxisFilter across, down;
  if (horizontal && !MakeAxisFilter(source.Width, width, across)) return result;
  if (vertical && !MakeAxisFilter(source.Height, height, down)) return result;

  // The horizontal pass: every source row premultiplied and filtered to width pixels.
  // Only the rows the vertical pass reads are needed, and when shrinking that is all.
  const std::size_t inRow = static_cast<std::size_t>(source.Width) * 4;
  const std::size_t midRow = static_cast<std::size_t>(width) * 4;
  auto middle = Allocate<float>(midRow * static_cast<std::size_t>(source.Height));
  if (!middle) return result;
  std::atomic<bool> failed{false};
  InBands(source.Height, threads, failed, [&](std::int32_t from, std::int32_t to) {
    auto scratch = Allocate<float>(inRow);
    if (!scratch) {
      failed = true;
      return;
    }
    for (std::int32_t y = from; y < to; ++y) {
      const std::uint8_t* in = source.Pixels.data() + static_cast<std::size_t>(y) * inRow;
      float* out = middle.get() + static_cast<std::size_t>(y) * midRow;
      if (horizontal) {
        PremultiplyRow(in, source.Width, scratch.get());
        FilterRow(scratch.get(), across, out);
      } else {
        PremultiplyRow(in, source.Width, out);
      }
    }
  });
  if (failed) return result;

  result.Pixels.resize(outBytes);
  result.Width = width;
  result.Height = height;
  if (!vertical) {
    for (std::size_t i = 0; i < outBytes; i += 4)
      Unpremultiply(middle.get() + i, result.Pixels.data() + i);
    return result;
  }
  // The vertical pass, a row at a time: each output row is a weighted sum of rows.
  InBands(height, threads, failed, [&](std::int32_t from, std::int32_t to) {
    auto sum = Allocate<float>(midRow);
    if (!sum) {
      failed = true;
      return;
    }
    std::vector<const float*> rows;
    for (std::int32_t y = from; y < to; ++y) {
      const float* w = down.Weights.data() + down.Offset[static_cast<std::size_t>(y)];
      const std::int32_t first = down.First[static_cast<std::size_t>(y)];
      const std::int32_t count = down.Count[static_cast<std::size_t>(y)];
      std::fill(sum.get(), sum.get() + midRow, 0.0f);
      rows.clear();
      for (std::int32_t k = 0; k < count; ++k)
        rows.push_back(middle.get() + static_cast<std::size_t>(first + k) * midRow);
      AddRows(sum.get(), rows.data(), w, count, midRow);
      std::uint8_t* out = result.Pixels.data() + static_cast<std::size_t>(y) * midRow;
      for (std::size_t i = 0; i < midRow; i += 4) {
        ClampPremultiplied(sum.get() + i);
        Unpremultiply(sum.get() + i, out + i);
      }
    }
  });
  if (failed) result = {};
  return result;
}

}  // namespace

RgbaImage ResizeLanczos(const RgbaView& source, std::int32_t width, std::int32_t height,
                        int threads) {
  try {
    return Resize(source, width, height, threads);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

SquareFit FitInSquare(std::int32_t width, std::int32_t height, std::int32_t size) {
  SquareFit fit{0, 0, size, size};
  if (width <= 0 || height <= 0 || size <= 0) return {};
  if (width > height) {
    fit.Height = static_cast<std::int32_t>((2 * static_cast<std::int64_t>(height) * size + width) /
                                           (2 * static_cast<std::int64_t>(width)));
  } else if (height > width) {
    fit.Width = static_cast<std::int32_t>((2 * static_cast<std::int64_t>(width) * size + height) /
                                          (2 * static_cast<std::int64_t>(height)));
  }
  fit.Width = std::max(fit.Width, 1);
  fit.Height = std::max(fit.Height, 1);
  fit.Left = (size - fit.Width) / 2;
  fit.Top = (size - fit.Height) / 2;
  return fit;
}

RgbaImage FitSquare(const RgbaView& source, std::int32_t size, int threads) {
  if (size <= 0 || source.Width <= 0 || source.Height <= 0) return {};
  return FitSquare(source, FitInSquare(source.Width, source.Height, size), size, threads);
}

RgbaImage FitSquare(const RgbaView& source, const SquareFit& fit, std::int32_t size, int threads) {
  RgbaImage square;
  if (size <= 0 || source.Width <= 0 || source.Height <= 0 || fit.Width <= 0 || fit.Height <= 0 ||
      fit.Left < 0 || fit.Top < 0 || fit.Left + fit.Width > size || fit.Top + fit.Height > size)
    return square;
  const std::int32_t width = fit.Width, height = fit.Height;
  RgbaImage scaled = ResizeLanczos(source, width, height, threads);
  if (scaled.Pixels.empty()) return square;
  if (width == size && height == size) return scaled;

  try {
    square.Pixels.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4, 0);
  } catch (const std::bad_alloc&) {
    return square;
  }
  square.Width = size;
  square.Height = size;
  for (std::int32_t y = 0; y < height; ++y) {
    std::memcpy(
        square.Pixels.data() +
            (static_cast<std::size_t>(fit.Top + y) * static_cast<std::size_t>(size) +
             static_cast<std::size_t>(fit.Left)) *
                4,
        scaled.Pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4,
        static_cast<std::size_t>(width) * 4);
  }
  return square;
}

}  // namespace pixvue
