#include "png/png_filters.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define PIXVUE_FILTERS_SSE2 1
#include <emmintrin.h>
#endif

// Four Paeth rows at once in 256-bit vectors where the processor has them (x86-64, checked at
// run time). Not with GCC for Windows, which may spill 256-bit registers to a stack it has
// not aligned for them.
#if (defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)) || \
    (defined(_M_X64) && defined(_MSC_VER))
#define PIXVUE_FILTERS_AVX2 1
#include <immintrin.h>
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#define PIXVUE_AVX2_TARGET
#else
#define PIXVUE_AVX2_TARGET __attribute__((target("avx2")))
#endif
#endif

namespace pixvue {
namespace {

// The Paeth predictor: of left (a), above (b) and upper left (c), the one closest to
// a + b - c, ties going to left, then above.
inline unsigned Paeth(unsigned a, unsigned b, unsigned c) {
  const int pa = b > c ? static_cast<int>(b - c) : static_cast<int>(c - b);
  const int pb = a > c ? static_cast<int>(a - c) : static_cast<int>(c - a);
  const int sum = static_cast<int>(a + b) - 2 * static_cast<int>(c);
  const int pc = sum < 0 ? -sum : sum;
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Scalar forms, for every pixel size. Each byte of src is read before dst at the same
// position is written, and dst never runs ahead of src.

void Copy(std::uint8_t* dst, const std::uint8_t* src, std::size_t length) {
  if (dst != src) std::memmove(dst, src, length);
}

// Every kernel works on the bytes from `from` to `to` of the row (whole pixels); the pixels
// before `from` are already made in dst (and in prev), and give the left and upper left
// neighbours of the first one.
// The left bytes (and the upper left ones) are carried in locals rather than read back from
// dst: dst may overlap src, so a value stored there would have to be loaded again.
template <unsigned Bpp>
void SubScalar(std::uint8_t* dst, const std::uint8_t* src, std::size_t from, std::size_t to) {
  std::uint8_t left[Bpp] = {};
  if (from > 0) std::memcpy(left, dst + from - Bpp, Bpp);
  for (std::size_t i = from; i + Bpp <= to; i += Bpp) {
    for (unsigned k = 0; k < Bpp; ++k) {
      left[k] = static_cast<std::uint8_t>(src[i + k] + left[k]);
      dst[i + k] = left[k];
    }
  }
}

[[maybe_unused]] void UpScalar(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* prev,
                               std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i)
    dst[i] = static_cast<std::uint8_t>(src[i] + prev[i]);
}

template <unsigned Bpp>
void AverageScalar(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* prev,
                   std::size_t from, std::size_t to) {
  std::uint8_t left[Bpp] = {};
  if (from > 0) std::memcpy(left, dst + from - Bpp, Bpp);
  for (std::size_t i = from; i + Bpp <= to; i += Bpp) {
    for (unsigned k = 0; k < Bpp; ++k) {
      const unsigned above = prev == nullptr ? 0u : prev[i + k];
      left[k] = static_cast<std::uint8_t>(src[i + k] + ((left[k] + above) >> 1));
      dst[i + k] = left[k];
    }
  }
}

// Left and upper left are 0 for the first pixel.
template <unsigned Bpp>
[[maybe_unused]] void PaethScalar(std::uint8_t* dst, const std::uint8_t* src,
                                  const std::uint8_t* prev, std::size_t from, std::size_t to) {
  std::uint8_t left[Bpp] = {}, upperLeft[Bpp] = {};
  if (from > 0) {
    std::memcpy(left, dst + from - Bpp, Bpp);
    std::memcpy(upperLeft, prev + from - Bpp, Bpp);
  }
  for (std::size_t i = from; i + Bpp <= to; i += Bpp) {
    for (unsigned k = 0; k < Bpp; ++k) {
      const std::uint8_t above = prev[i + k];
      left[k] = static_cast<std::uint8_t>(src[i + k] + Paeth(left[k], above, upperLeft[k]));
      upperLeft[k] = above;
      dst[i + k] = left[k];
    }
  }
}

// The same without branches, for one- and two-byte pixels, where each byte's left neighbour
// is the one just made. Only what depends on the left byte is on the chain from one pixel
// to the next: pa = |b - c| and 2c - b come from the row above alone
// (pb = |a - c|, pc = |a + b - 2c| = |a - (2c - b)|).
inline int Abs(int v) {
  return v < 0 ? -v : v;
}

template <unsigned Bpp>
void PaethBranchless(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* prev,
                     std::size_t from, std::size_t to) {
  int left[Bpp] = {}, upperLeft[Bpp] = {};
  for (unsigned k = 0; from > 0 && k < Bpp; ++k) {
    left[k] = dst[from - Bpp + k];
    upperLeft[k] = prev[from - Bpp + k];
  }
  for (std::size_t i = from; i + Bpp <= to; i += Bpp) {
    for (unsigned k = 0; k < Bpp; ++k) {
      const int a = left[k], b = prev[i + k], c = upperLeft[k];
      const int pa = Abs(b - c);
      const int pb = Abs(a - c);
      const int pc = Abs(a - (2 * c - b));
      const int nearer = pb <= pc ? b : c;
      const int smaller = pb <= pc ? pb : pc;
      const int predictor = pa <= smaller ? a : nearer;
      left[k] = (src[i + k] + predictor) & 0xFF;
      upperLeft[k] = b;
      dst[i + k] = static_cast<std::uint8_t>(left[k]);
    }
  }
}

template <class Run>
void ForBpp(unsigned bpp, Run run) {
  switch (bpp) {
    case 1:
      return run(std::integral_constant<unsigned, 1>{});
    case 2:
      return run(std::integral_constant<unsigned, 2>{});
    case 3:
      return run(std::integral_constant<unsigned, 3>{});
    case 6:
      return run(std::integral_constant<unsigned, 6>{});
    case 8:
      return run(std::integral_constant<unsigned, 8>{});
    default:
      return run(std::integral_constant<unsigned, 4>{});
  }
}

#if defined(PIXVUE_FILTERS_SSE2)
// Three- and four-byte pixels, one pixel per step in the low lanes of a vector.

// A pixel of three, four, six or eight bytes in the low lanes, assembled in registers (a
// three-byte copy through memory would stall the load that follows it).
template <unsigned Bpp>
inline __m128i LoadPixel(const std::uint8_t* p) {
  std::uint32_t v;
  if constexpr (Bpp == 8) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  } else if constexpr (Bpp == 6) {
    std::uint32_t low;
    std::uint16_t high;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + 4, 2);
    return _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(low)),
                              _mm_cvtsi32_si128(static_cast<int>(high)));
  } else if constexpr (Bpp == 4) {
    std::memcpy(&v, p, 4);
  } else {
    std::uint16_t low;
    std::memcpy(&low, p, 2);
    v = low | (static_cast<std::uint32_t>(p[2]) << 16);
  }
  return _mm_cvtsi32_si128(static_cast<int>(v));
}

template <unsigned Bpp>
inline void StorePixel(std::uint8_t* p, __m128i v) {
  if constexpr (Bpp == 8) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    return;
  } else if constexpr (Bpp == 6) {
    const std::uint32_t low = static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
    const auto high = static_cast<std::uint16_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 4)));
    std::memcpy(p, &low, 4);
    std::memcpy(p + 4, &high, 2);
    return;
  }
  const std::uint32_t w = static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
  if constexpr (Bpp == 4) {
    std::memcpy(p, &w, 4);
  } else {
    const auto low = static_cast<std::uint16_t>(w);
    std::memcpy(p, &low, 2);
    p[2] = static_cast<std::uint8_t>(w >> 16);
  }
}

template <unsigned Bpp>
void SubVector(std::uint8_t* dst, const std::uint8_t* src, std::size_t from, std::size_t to) {
  __m128i a = from > 0 ? LoadPixel<Bpp>(dst + from - Bpp) : _mm_setzero_si128();
  std::size_t i = from;
  const std::size_t length = to;
  if constexpr (Bpp == 4) {
    a = _mm_shuffle_epi32(a, 0x00);
    // Four pixels a step: a running sum within the vector (add it shifted by one pixel,
    // then by two), plus the last pixel of the step before in every lane.
    for (; i + 16 <= length; i += 16) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
      x = _mm_add_epi8(x, _mm_slli_si128(x, 4));
      x = _mm_add_epi8(x, _mm_slli_si128(x, 8));
      x = _mm_add_epi8(x, a);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), x);
      a = _mm_shuffle_epi32(x, 0xFF);
    }
  }
  for (; i + Bpp <= length; i += Bpp) {
    a = _mm_add_epi8(a, LoadPixel<Bpp>(src + i));
    StorePixel<Bpp>(dst + i, a);
  }
}

void UpVector(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* prev,
              std::size_t from, std::size_t length) {
  std::size_t i = from;
  for (; i + 16 <= length; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_add_epi8(x, b));
  }
  for (; i < length; ++i)
    dst[i] = static_cast<std::uint8_t>(src[i] + prev[i]);
}

// The average rounded down: the rounded-up average less the carry of the odd sum.
inline __m128i FloorAverage(__m128i a, __m128i b) {
  const __m128i one = _mm_set1_epi8(1);
  return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
}

template <unsigned Bpp>
void AverageVector(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* prev,
                   std::size_t from, std::size_t to) {
  __m128i a = from > 0 ? LoadPixel<Bpp>(dst + from - Bpp) : _mm_setzero_si128();
  for (std::size_t i = from; i + Bpp <= to; i += Bpp) {
    const __m128i b = LoadPixel<Bpp>(prev + i);
    a = _mm_add_epi8(LoadPixel<Bpp>(src + i), FloorAverage(a, b));
    StorePixel<Bpp>(dst + i, a);
  }
}

// |u - v| of 16-bit lanes.
inline __m128i Distance16(__m128i u, __m128i v) {
  return _mm_sub_epi16(_mm_max_epi16(u, v), _mm_min_epi16(u, v));
}

// One pixel a step in 16-bit lanes (up to eight bytes). The left pixel a is the only
// value carried from step to step, so everything that depends only on the row above is
// worked out beside that chain: pa = |b - c|, q = 2c - b (pc = |a + b - 2c| = |a - q|) and
// the two results x + b and x + c. On the chain: pb = |a - c|, pc = |a - q|, x + a and two
// selections.
template <unsigned Bpp>
void PaethVector(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* prev,
                 std::size_t from, std::size_t to) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = _mm_set1_epi16(0xFF);
  __m128i a = zero;  // left
  __m128i c = zero;  // upper left
  if (from > 0) {
    a = _mm_unpacklo_epi8(LoadPixel<Bpp>(dst + from - Bpp), zero);
    c = _mm_unpacklo_epi8(LoadPixel<Bpp>(prev + from - Bpp), zero);
  }
  for (std::size_t i = from; i + Bpp <= to; i += Bpp) {
    const __m128i b = _mm_unpacklo_epi8(LoadPixel<Bpp>(prev + i), zero);
    const __m128i x = _mm_unpacklo_epi8(LoadPixel<Bpp>(src + i), zero);
    const __m128i pa = Distance16(b, c);
    const __m128i q = _mm_sub_epi16(_mm_add_epi16(c, c), b);
    const __m128i xb = _mm_and_si128(_mm_add_epi16(x, b), low);
    const __m128i xc = _mm_and_si128(_mm_add_epi16(x, c), low);
    const __m128i bToC = _mm_xor_si128(xb, xc);
    const __m128i pb = Distance16(a, c);
    const __m128i pc = Distance16(a, q);
    const __m128i xa = _mm_and_si128(_mm_add_epi16(x, a), low);
    const __m128i takeC = _mm_cmpgt_epi16(pb, pc);
    const __m128i notA = _mm_cmpgt_epi16(pa, _mm_min_epi16(pb, pc));
    const __m128i bOrC = _mm_xor_si128(xb, _mm_and_si128(bToC, takeC));
    a = _mm_or_si128(_mm_and_si128(notA, bOrC), _mm_andnot_si128(notA, xa));
    c = b;
    StorePixel<Bpp>(dst + i, _mm_packus_epi16(a, a));
  }
}

// Two rows of one filter at once, one pixel of each a step: the low half of each vector
// holds the upper row's pixel i, the high half the lower row's pixel i - 1, whose pixel
// above and upper left are the upper row's pixels just made. The work of one step is that
// of one pixel of a single row (Paeth as PaethVector does it, Average in 16-bit lanes), for
// two pixels. The step before the first pixel of the lower row and the one after the last
// of the upper row compute values that are not stored.
// Three-byte pixels that are not a row's last are read and written as four bytes: the
// fourth lane's value is never used, and the byte stored past the pixel is the next
// pixel's, stored again in the next step (the pair's rows overlap nothing).
template <unsigned Bpp>
inline __m128i LoadPairPixel(const std::uint8_t* row, std::size_t i, std::size_t length) {
  if (Bpp == 3 && (i + 1) * 3 < length) return LoadPixel<4>(row + i * 3);
  return LoadPixel<Bpp>(row + i * Bpp);
}

template <unsigned Bpp>
inline void StorePairPixel(std::uint8_t* row, std::size_t i, std::size_t length, __m128i v) {
  if (Bpp == 3 && (i + 1) * 3 < length) return StorePixel<4>(row + i * 3, v);
  StorePixel<Bpp>(row + i * Bpp, v);
}

// Pixel i of a row of n in 16-bit lanes, zeros where there is none.
template <unsigned Bpp>
inline __m128i MadePixel(const std::uint8_t* row, std::size_t i, std::size_t n) {
  if (i >= n) return _mm_setzero_si128();  // also i "below" 0, wrapped around
  return _mm_unpacklo_epi8(LoadPixel<Bpp>(row + i * Bpp), _mm_setzero_si128());
}

// Steps `begin` to `end` of the n + 1 (step i makes pixel i of the upper row and i - 1 of the
// lower one); what the steps before made is read back from the rows.
template <unsigned Bpp, bool Paeth>
void PairVector(std::uint8_t* dst1, std::uint8_t* dst2, const std::uint8_t* src1,
                const std::uint8_t* src2, const std::uint8_t* prev, std::size_t length,
                std::size_t begin, std::size_t end) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = _mm_set1_epi16(0xFF);
  const std::size_t n = length / Bpp;
  __m128i a = zero;  // left: upper row's i - 1, lower row's i - 2
  __m128i b = zero;  // above: the previous row's i - 1, upper row's i - 2
  if (begin > 0) {
    a = _mm_unpacklo_epi64(MadePixel<Bpp>(dst1, begin - 1, n), MadePixel<Bpp>(dst2, begin - 2, n));
    b = _mm_unpacklo_epi64(MadePixel<Bpp>(prev, begin - 1, n), MadePixel<Bpp>(dst1, begin - 2, n));
  }
  end = std::min(end, n + 1);
  for (std::size_t i = begin; i < end; ++i) {
    const __m128i c = b;
    const __m128i up = i < n ? _mm_unpacklo_epi8(LoadPairPixel<Bpp>(prev, i, length), zero) : zero;
    b = _mm_unpacklo_epi64(up, a);
    const __m128i x1 = i < n ? LoadPairPixel<Bpp>(src1, i, length) : zero;
    const __m128i x2 = i > 0 ? LoadPairPixel<Bpp>(src2, i - 1, length) : zero;
    const __m128i xs = _mm_unpacklo_epi8(_mm_unpacklo_epi32(x1, x2), zero);
    if constexpr (!Paeth) {
      a = _mm_and_si128(_mm_add_epi16(xs, _mm_srli_epi16(_mm_add_epi16(a, b), 1)), low);
    } else {
      const __m128i pa = Distance16(b, c);
      const __m128i q = _mm_sub_epi16(_mm_add_epi16(c, c), b);
      const __m128i xb = _mm_and_si128(_mm_add_epi16(xs, b), low);
      const __m128i xc = _mm_and_si128(_mm_add_epi16(xs, c), low);
      const __m128i bToC = _mm_xor_si128(xb, xc);
      const __m128i pb = Distance16(a, c);
      const __m128i pc = Distance16(a, q);
      const __m128i xa = _mm_and_si128(_mm_add_epi16(xs, a), low);
      const __m128i takeC = _mm_cmpgt_epi16(pb, pc);
      const __m128i notA = _mm_cmpgt_epi16(pa, _mm_min_epi16(pb, pc));
      const __m128i bOrC = _mm_xor_si128(xb, _mm_and_si128(bToC, takeC));
      a = _mm_or_si128(_mm_and_si128(notA, bOrC), _mm_andnot_si128(notA, xa));
    }
    const __m128i packed = _mm_packus_epi16(a, a);
    if (i < n) StorePairPixel<Bpp>(dst1, i, length, packed);
    if (i > 0) StorePairPixel<Bpp>(dst2, i - 1, length, _mm_srli_si128(packed, 4));
  }
}
#endif

#if defined(PIXVUE_FILTERS_AVX2)
bool HaveAvx2() {
#if defined(_MSC_VER) && !defined(__clang__)
  int info[4];
  __cpuid(info, 1);
  const bool osSaves = (info[2] & (1 << 27)) != 0 && (info[2] & (1 << 28)) != 0;
  if (!osSaves || (_xgetbv(0) & 6) != 6) return false;
  __cpuidex(info, 7, 0);
  return (info[1] & (1 << 5)) != 0;
#else
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
#endif
}

const bool kHaveAvx2 = HaveAvx2();

// Paeth on one row of three- or four-byte pixels, in blocks of kPaethBlock pixels. Of left
// (a), above (b) and upper left (c), the predictor is a unless a lies strictly between
// lo = min(b, 3c - 2b) and hi = max(b, 3c - 2b); there it is b on b's side of a threshold
// and c on the other (b > c: b when a > c - (b - c) / 2 - 1, the half rounded down; b < c: c
// when a > c + (c - b) / 2). So all but three compares and two selections depends on the
// row above and the filtered bytes alone: that plan is made first for a whole block, four
// pixels a step, and the chain from one pixel to the next runs after it.
constexpr std::size_t kPaethBlock = 8;

// Per pixel, four 16-bit lanes each (room for three more pixels, as plans are stored four
// pixels at a time): the bounds, the threshold, the results x + b or x + c for a above the
// threshold and at or below it, and the filtered bytes x.
struct PaethPlan {
  static constexpr std::size_t kLanes = (kPaethBlock + 3) * 4;
  alignas(32) std::int16_t lo[kLanes], hi[kLanes], threshold[kLanes];
  alignas(32) std::int16_t over[kLanes], under[kLanes], x[kLanes];
};

PIXVUE_AVX2_TARGET inline void StorePlan(std::int16_t* lanes, std::size_t k, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes + k * 4), v);
}

// The plan for pixels k to k + 3 (those present), from x, b and c in 16-bit lanes.
PIXVUE_AVX2_TARGET inline void PlanPaeth(PaethPlan& plan, std::size_t k, __m256i x, __m256i b,
                                         __m256i c) {
  const __m256i one = _mm256_set1_epi16(1);
  const __m256i low = _mm256_set1_epi16(0xFF);
  const __m256i e = _mm256_sub_epi16(b, c);
  const __m256i far = _mm256_sub_epi16(c, _mm256_add_epi16(e, e));  // 3c - 2b
  const __m256i rising = _mm256_cmpgt_epi16(e, _mm256_setzero_si256());
  const __m256i toB = _mm256_sub_epi16(_mm256_sub_epi16(c, _mm256_srai_epi16(e, 1)), one);
  const __m256i toC = _mm256_add_epi16(c, _mm256_srai_epi16(_mm256_sub_epi16(c, b), 1));
  const __m256i xb = _mm256_and_si256(_mm256_add_epi16(x, b), low);
  const __m256i xc = _mm256_and_si256(_mm256_add_epi16(x, c), low);
  StorePlan(plan.lo, k, _mm256_min_epi16(b, far));
  StorePlan(plan.hi, k, _mm256_max_epi16(b, far));
  StorePlan(plan.threshold, k, _mm256_blendv_epi8(toC, toB, rising));
  StorePlan(plan.over, k, _mm256_blendv_epi8(xc, xb, rising));
  StorePlan(plan.under, k, _mm256_blendv_epi8(xb, xc, rising));
  StorePlan(plan.x, k, x);
}

// Four pixels from p in 16-bit lanes (three-byte pixels read as 16 bytes), and one.
template <unsigned Bpp>
PIXVUE_AVX2_TARGET inline __m256i LoadFourPixels(const std::uint8_t* p) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  if constexpr (Bpp == 3) {
    v = _mm_shuffle_epi8(v, _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
  }
  return _mm256_cvtepu8_epi16(v);
}

template <unsigned Bpp>
PIXVUE_AVX2_TARGET inline __m256i LoadOnePixel(const std::uint8_t* p) {
  return _mm256_cvtepu8_epi16(LoadPixel<Bpp>(p));
}

PIXVUE_AVX2_TARGET inline __m128i PlanLanes(const std::int16_t* lanes, std::size_t k) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lanes + k * 4));
}

template <unsigned Bpp>
PIXVUE_AVX2_TARGET void PaethRowPlanned(std::uint8_t* dst, const std::uint8_t* src,
                                        const std::uint8_t* prev, std::size_t from,
                                        std::size_t to) {
  const std::size_t n = to / Bpp;
  // Four pixels from pixel p are read whole (16 bytes) while p + kAhead <= n.
  constexpr std::size_t kAhead = Bpp == 3 ? 6 : 4;
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = _mm_set1_epi16(0xFF);
  std::size_t i = from / Bpp;
  __m128i a = i > 0 ? _mm_unpacklo_epi8(LoadPixel<Bpp>(dst + (i - 1) * Bpp), zero) : zero;
  PaethPlan plan;
  while (i < n) {
    const std::size_t count = std::min(kPaethBlock, n - i);
    std::size_t k = 0;
    if (i == 0) {
      PlanPaeth(plan, 0, LoadOnePixel<Bpp>(src), LoadOnePixel<Bpp>(prev), _mm256_setzero_si256());
      k = 1;
    }
    for (; k + 4 <= count && i + k + kAhead <= n; k += 4) {
      const std::size_t p = (i + k) * Bpp;
      PlanPaeth(plan, k, LoadFourPixels<Bpp>(src + p), LoadFourPixels<Bpp>(prev + p),
                LoadFourPixels<Bpp>(prev + p - Bpp));
    }
    for (; k < count; ++k) {
      const std::size_t p = (i + k) * Bpp;
      PlanPaeth(plan, k, LoadOnePixel<Bpp>(src + p), LoadOnePixel<Bpp>(prev + p),
                LoadOnePixel<Bpp>(prev + p - Bpp));
    }
    // The chain. Three-byte pixels but the block's last are stored as four bytes: the
    // fourth is the next pixel's, stored again in the next step, and its filtered byte
    // is in the plan already.
    std::uint8_t* out = dst + i * Bpp;
    for (k = 0; k < count; ++k, out += Bpp) {
      const __m128i xa = _mm_and_si128(_mm_add_epi16(PlanLanes(plan.x, k), a), low);
      const __m128i inside = _mm_and_si128(_mm_cmpgt_epi16(a, PlanLanes(plan.lo, k)),
                                           _mm_cmpgt_epi16(PlanLanes(plan.hi, k), a));
      const __m128i overThreshold = _mm_cmpgt_epi16(a, PlanLanes(plan.threshold, k));
      const __m128i bc =
          _mm_blendv_epi8(PlanLanes(plan.under, k), PlanLanes(plan.over, k), overThreshold);
      a = _mm_blendv_epi8(xa, bc, inside);
      const __m128i packed = _mm_packus_epi16(a, a);
      if (Bpp == 3 && k + 1 < count) {
        StorePixel<4>(out, packed);
      } else {
        StorePixel<Bpp>(out, packed);
      }
    }
    i += count;
  }
}

PIXVUE_AVX2_TARGET inline __m256i Distance16x4(__m256i u, __m256i v) {
  return _mm256_sub_epi16(_mm256_max_epi16(u, v), _mm256_min_epi16(u, v));
}

// Paeth as PaethVector does it, on four pixels in 16-bit lanes.
PIXVUE_AVX2_TARGET inline __m256i PaethStep4(__m256i x, __m256i a, __m256i b, __m256i c) {
  const __m256i low = _mm256_set1_epi16(0xFF);
  const auto distance = Distance16x4;
  const __m256i pa = distance(b, c);
  const __m256i q = _mm256_sub_epi16(_mm256_add_epi16(c, c), b);
  const __m256i xb = _mm256_and_si256(_mm256_add_epi16(x, b), low);
  const __m256i xc = _mm256_and_si256(_mm256_add_epi16(x, c), low);
  const __m256i bToC = _mm256_xor_si256(xb, xc);
  const __m256i pb = distance(a, c);
  const __m256i pc = distance(a, q);
  const __m256i xa = _mm256_and_si256(_mm256_add_epi16(x, a), low);
  const __m256i takeC = _mm256_cmpgt_epi16(pb, pc);
  const __m256i notA = _mm256_cmpgt_epi16(pa, _mm256_min_epi16(pb, pc));
  const __m256i bOrC = _mm256_xor_si256(xb, _mm256_and_si256(bToC, takeC));
  return _mm256_or_si256(_mm256_and_si256(notA, bOrC), _mm256_andnot_si256(notA, xa));
}

// Four Paeth rows as a wavefront in one vector: the 64-bit slot r holds row r's pixel
// i - kQuadLag[r] in step i, in 16-bit lanes. Rows 0 and 1 share the low 128-bit half and
// rows 2 and 3 the high one. The pixels above slots 1 and 3 are those slot 0 and 2 made in
// the step before, moved within their half; those above slot 2 are slot 1's of two steps
// before, which row 2 lags by one more pixel, so that the move across the halves (slower)
// stays off the chain from step to step; slot 0's come from the previous row. Positions
// before a row's first pixel or after its last are worked on as zeros and give zeros there
// (what the first pixel's left and upper left neighbours must be); they are not stored.
constexpr std::size_t kQuadLag[4] = {0, 1, 3, 4};

// One step: x the rows' filtered pixels, above the previous row's; a the results of the step
// before, a2 of the one before that, b the pixels above of the step before.
PIXVUE_AVX2_TARGET inline __m256i PaethQuadStep(const __m128i (&x)[4], __m128i above, __m256i& a,
                                                __m256i& a2, __m256i& b) {
  const __m128i zero = _mm_setzero_si128();
  const __m256i c = b;
  // Slot 0 from the previous row, slot 2 from slot 1 of two steps before.
  const __m256i far =
      _mm256_blend_epi32(_mm256_permute4x64_epi64(a2, 0x10),
                         _mm256_castsi128_si256(_mm_unpacklo_epi8(above, zero)), 0x03);
  b = _mm256_blend_epi32(_mm256_slli_si256(a, 8), far, 0x33);
  const __m128i bytes =
      _mm_unpacklo_epi64(_mm_unpacklo_epi32(x[0], x[1]), _mm_unpacklo_epi32(x[2], x[3]));
  a2 = a;
  a = PaethStep4(_mm256_cvtepu8_epi16(bytes), a, b, c);
  return _mm256_packus_epi16(a, a);  // rows 0 and 1 in the low half, 2 and 3 in the high
}

// Whether row r has a pixel in step i.
inline bool QuadHas(unsigned r, std::size_t i, std::size_t n) {
  return i >= kQuadLag[r] && i - kQuadLag[r] < n;
}

// A step of the first four or the last five, where some row has no pixel.
template <unsigned Bpp>
PIXVUE_AVX2_TARGET void PaethQuadEdgeStep(std::uint8_t* const* dst, const std::uint8_t* const* src,
                                          const std::uint8_t* prev, std::size_t length,
                                          std::size_t n, std::size_t i, __m256i& a, __m256i& a2,
                                          __m256i& b) {
  const __m128i zero = _mm_setzero_si128();
  __m128i x[4];
  for (unsigned r = 0; r < 4; ++r)
    x[r] = QuadHas(r, i, n) ? LoadPairPixel<Bpp>(src[r], i - kQuadLag[r], length) : zero;
  const __m128i above = i < n ? LoadPairPixel<Bpp>(prev, i, length) : zero;
  const __m256i packed = PaethQuadStep(x, above, a, a2, b);
  const __m128i low = _mm256_castsi256_si128(packed), high = _mm256_extracti128_si256(packed, 1);
  const __m128i out[4] = {low, _mm_srli_si128(low, 4), high, _mm_srli_si128(high, 4)};
  for (unsigned r = 0; r < 4; ++r) {
    if (QuadHas(r, i, n)) StorePairPixel<Bpp>(dst[r], i - kQuadLag[r], length, out[r]);
  }
}

// Pixels at[r] of rows[r] (zeros where there is none) in the four slots, in 16-bit lanes.
template <unsigned Bpp>
PIXVUE_AVX2_TARGET inline __m256i QuadSlots(const std::uint8_t* const (&rows)[4],
                                            const std::size_t (&at)[4], std::size_t n) {
  const __m128i low =
      _mm_unpacklo_epi64(MadePixel<Bpp>(rows[0], at[0], n), MadePixel<Bpp>(rows[1], at[1], n));
  const __m128i high =
      _mm_unpacklo_epi64(MadePixel<Bpp>(rows[2], at[2], n), MadePixel<Bpp>(rows[3], at[3], n));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// Steps `begin` to `end` of the n + 4; what the steps before made is read back from the rows:
// before step i, a holds rows 0 to 3's pixels i - 1, i - 2, i - 4 and i - 5, a2's slot 1 row
// 1's i - 3, and b the pixels above of step i - 1.
template <unsigned Bpp>
PIXVUE_AVX2_TARGET void PaethQuad(std::uint8_t* const* dst, const std::uint8_t* const* src,
                                  const std::uint8_t* prev, std::size_t length, std::size_t begin,
                                  std::size_t end) {
  const std::size_t n = length / Bpp;
  __m256i a = _mm256_setzero_si256(), a2 = a, b = a;
  if (begin > 0) {
    const std::size_t i = begin;
    const std::uint8_t* const made[4] = {dst[0], dst[1], dst[2], dst[3]};
    const std::uint8_t* const above[4] = {prev, dst[0], dst[1], dst[2]};
    a = QuadSlots<Bpp>(made, {i - 1, i - 2, i - 4, i - 5}, n);
    a2 = QuadSlots<Bpp>(made, {n, i - 3, n, n}, n);
    b = QuadSlots<Bpp>(above, {i - 1, i - 2, i - 4, i - 5}, n);
  }
  end = std::min(end, n + 4);
  // Steps 4 to n - 2: every row has a pixel that is not its last, so three-byte pixels
  // are read and written as four bytes (see LoadPairPixel). The others are edge steps.
  const std::size_t middleBegin = 4, middleEnd = n >= 5 ? n - 1 : 4;
  std::size_t i = begin;
  for (; i < std::min(end, middleBegin); ++i)
    PaethQuadEdgeStep<Bpp>(dst, src, prev, length, n, i, a, a2, b);
  if (i < middleEnd && i < end) {
    constexpr unsigned kWide = Bpp == 3 ? 4 : Bpp;
    const std::uint8_t* s0 = src[0] + i * Bpp;
    const std::uint8_t* s1 = src[1] + (i - 1) * Bpp;
    const std::uint8_t* s2 = src[2] + (i - 3) * Bpp;
    const std::uint8_t* s3 = src[3] + (i - 4) * Bpp;
    const std::uint8_t* p = prev + i * Bpp;
    std::uint8_t* d0 = dst[0] + i * Bpp;
    std::uint8_t* d1 = dst[1] + (i - 1) * Bpp;
    std::uint8_t* d2 = dst[2] + (i - 3) * Bpp;
    std::uint8_t* d3 = dst[3] + (i - 4) * Bpp;
    for (const std::size_t stop = std::min(end, middleEnd); i < stop; ++i) {
      const __m128i x[4] = {LoadPixel<kWide>(s0), LoadPixel<kWide>(s1), LoadPixel<kWide>(s2),
                            LoadPixel<kWide>(s3)};
      const __m256i packed = PaethQuadStep(x, LoadPixel<kWide>(p), a, a2, b);
      const __m128i low = _mm256_castsi256_si128(packed);
      const __m128i high = _mm256_extracti128_si256(packed, 1);
      StorePixel<kWide>(d0, low);
      StorePixel<kWide>(d1, _mm_srli_si128(low, 4));
      StorePixel<kWide>(d2, high);
      StorePixel<kWide>(d3, _mm_srli_si128(high, 4));
      s0 += Bpp, s1 += Bpp, s2 += Bpp, s3 += Bpp, p += Bpp;
      d0 += Bpp, d1 += Bpp, d2 += Bpp, d3 += Bpp;
    }
  }
  for (; i < end; ++i)
    PaethQuadEdgeStep<Bpp>(dst, src, prev, length, n, i, a, a2, b);
}
#endif

// Undoes filter `type` on the bytes from `from` to `to` of a row (whole pixels), those
// before `from` being made already.
inline void UnfilterRowRange(unsigned type, std::uint8_t* dst, const std::uint8_t* src,
                             const std::uint8_t* prev, std::size_t from, std::size_t to,
                             unsigned bpp) {
  // With no previous row: Up leaves the row as stored and Paeth predicts from the left.
  if (prev == nullptr) {
    if (type == 2) type = 0;
    if (type == 4) type = 1;
  }
  switch (type) {
    case 1:
#if defined(PIXVUE_FILTERS_SSE2)
      if (bpp == 4) return SubVector<4>(dst, src, from, to);
      if (bpp == 3) return SubVector<3>(dst, src, from, to);
      if (bpp == 6) return SubVector<6>(dst, src, from, to);
      if (bpp == 8) return SubVector<8>(dst, src, from, to);
#endif
      return ForBpp(bpp, [&](auto b) { SubScalar<b()>(dst, src, from, to); });
    case 2:
#if defined(PIXVUE_FILTERS_SSE2)
      return UpVector(dst, src, prev, from, to);
#else
      return UpScalar(dst, src, prev, from, to);
#endif
    case 3:
#if defined(PIXVUE_FILTERS_SSE2)
      if (prev != nullptr && bpp == 4) return AverageVector<4>(dst, src, prev, from, to);
      if (prev != nullptr && bpp == 3) return AverageVector<3>(dst, src, prev, from, to);
      if (prev != nullptr && bpp == 6) return AverageVector<6>(dst, src, prev, from, to);
      if (prev != nullptr && bpp == 8) return AverageVector<8>(dst, src, prev, from, to);
#endif
      return ForBpp(bpp, [&](auto b) { AverageScalar<b()>(dst, src, prev, from, to); });
    case 4:
#if defined(PIXVUE_FILTERS_AVX2)
      if (kHaveAvx2 && bpp == 4) return PaethRowPlanned<4>(dst, src, prev, from, to);
      if (kHaveAvx2 && bpp == 3) return PaethRowPlanned<3>(dst, src, prev, from, to);
#endif
#if defined(PIXVUE_FILTERS_SSE2)
      if (bpp == 4) return PaethVector<4>(dst, src, prev, from, to);
      if (bpp == 3) return PaethVector<3>(dst, src, prev, from, to);
      if (bpp == 6) return PaethVector<6>(dst, src, prev, from, to);
      if (bpp == 8) return PaethVector<8>(dst, src, prev, from, to);
#endif
      if (bpp == 1) return PaethBranchless<1>(dst, src, prev, from, to);
      if (bpp == 2) return PaethBranchless<2>(dst, src, prev, from, to);
      return ForBpp(bpp, [&](auto b) { PaethScalar<b()>(dst, src, prev, from, to); });
    default:
      if (from == 0) return Copy(dst, src, to);
      return Copy(dst + from, src + from, to - from);
  }
}

// How a group's rows are worked on: together in one pass (two or four), or one after the
// other a stretch at a time.
enum class GroupForm { Rows, Pair, Quad };

GroupForm FormOf(unsigned type, unsigned bpp, unsigned rows) {
  if ((type != 3 && type != 4) || (bpp != 3 && bpp != 4)) return GroupForm::Rows;
#if defined(PIXVUE_FILTERS_AVX2)
  if (kHaveAvx2 && type == 4) return rows == 4 ? GroupForm::Quad : GroupForm::Rows;
#endif
#if defined(PIXVUE_FILTERS_SSE2)
  if (rows == 2) return GroupForm::Pair;
#endif
  return GroupForm::Rows;
}

// The steps a group's last row lags its first by.
std::size_t GroupLag(const UnfilterGroup& g) {
  switch (FormOf(g.type, g.bpp, g.rows)) {
    case GroupForm::Quad:
      return 4;
    case GroupForm::Pair:
      return 1;
    default:
      return 0;
  }
}

}  // namespace

unsigned UnfilterGroupRows(unsigned type, unsigned bpp, unsigned available, bool hasPrev) {
  if (!hasPrev || available <= 1) return 1;
  available = std::min(available, 4u);
  if ((type == 3 || type == 4) && (bpp == 3 || bpp == 4)) {
#if defined(PIXVUE_FILTERS_AVX2)
    // Paeth rows one at a time (PaethRowPlanned) are faster than two together.
    if (kHaveAvx2 && type == 4) return available;
#endif
#if defined(PIXVUE_FILTERS_SSE2)
    return 2;
#endif
  }
  return available;
}

std::size_t UnfilterGroupSteps(const UnfilterGroup& g) {
  return g.length / g.bpp + GroupLag(g);
}

std::size_t UnfilterGroupMade(const UnfilterGroup& g, std::size_t steps) {
  const std::size_t lag = GroupLag(g);
  return steps <= lag ? 0 : std::min(steps - lag, g.length / g.bpp);
}

void UnfilterGroupRun(const UnfilterGroup& g, std::size_t begin, std::size_t end) {
  switch (FormOf(g.type, g.bpp, g.rows)) {
#if defined(PIXVUE_FILTERS_AVX2)
    case GroupForm::Quad:
      if (g.bpp == 4) return PaethQuad<4>(g.dst, g.src, g.prev, g.length, begin, end);
      return PaethQuad<3>(g.dst, g.src, g.prev, g.length, begin, end);
#endif
#if defined(PIXVUE_FILTERS_SSE2)
    case GroupForm::Pair: {
      const auto pair = g.type == 4 ? (g.bpp == 4 ? PairVector<4, true> : PairVector<3, true>)
                                    : (g.bpp == 4 ? PairVector<4, false> : PairVector<3, false>);
      return pair(g.dst[0], g.dst[1], g.src[0], g.src[1], g.prev, g.length, begin, end);
    }
#endif
    default: {
      // Row after row, each as far as the one before: it reads no further of it.
      end = std::min(end, g.length / g.bpp);
      if (begin >= end) return;
      for (unsigned k = 0; k < g.rows; ++k) {
        UnfilterRowRange(g.type, g.dst[k], g.src[k], k == 0 ? g.prev : g.dst[k - 1], begin * g.bpp,
                         end * g.bpp, g.bpp);
      }
    }
  }
}

void UnfilterRowPair(unsigned type, std::uint8_t* dst1, std::uint8_t* dst2,
                     const std::uint8_t* src1, const std::uint8_t* src2, const std::uint8_t* prev,
                     std::size_t length, unsigned bpp) {
#if defined(PIXVUE_FILTERS_SSE2)
  // Where two rows together are not faster, one after the other.
  if (FormOf(type, bpp, 2) == GroupForm::Pair) {
    const std::size_t steps = length / bpp + 1;
    if (type == 4 && bpp == 4)
      return PairVector<4, true>(dst1, dst2, src1, src2, prev, length, 0, steps);
    if (type == 4 && bpp == 3)
      return PairVector<3, true>(dst1, dst2, src1, src2, prev, length, 0, steps);
    if (type == 3 && bpp == 4)
      return PairVector<4, false>(dst1, dst2, src1, src2, prev, length, 0, steps);
    if (type == 3 && bpp == 3)
      return PairVector<3, false>(dst1, dst2, src1, src2, prev, length, 0, steps);
  }
#endif
  UnfilterRow(type, dst1, src1, prev, length, bpp);
  UnfilterRow(type, dst2, src2, dst1, length, bpp);
}

void UnfilterRowQuad(unsigned type, std::uint8_t* const* dst, const std::uint8_t* const* src,
                     const std::uint8_t* prev, std::size_t length, unsigned bpp) {
#if defined(PIXVUE_FILTERS_AVX2)
  const std::size_t steps = length / bpp + 4;
  if (kHaveAvx2 && type == 4 && bpp == 4) return PaethQuad<4>(dst, src, prev, length, 0, steps);
  if (kHaveAvx2 && type == 4 && bpp == 3) return PaethQuad<3>(dst, src, prev, length, 0, steps);
#endif
  UnfilterRowPair(type, dst[0], dst[1], src[0], src[1], prev, length, bpp);
  UnfilterRowPair(type, dst[2], dst[3], src[2], src[3], dst[1], length, bpp);
}

void UnfilterRow(unsigned type, std::uint8_t* dst, const std::uint8_t* src,
                 const std::uint8_t* prev, std::size_t length, unsigned bpp) {
  UnfilterRowRange(type, dst, src, prev, 0, length, bpp);
}

}  // namespace pixvue
