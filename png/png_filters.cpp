#include "png/png_filters.h"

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

// The left bytes (and the upper left ones) are carried in locals rather than read back from
// dst: dst may overlap src, so a value stored there would have to be loaded again.
template <unsigned Bpp>
void SubScalar(std::uint8_t* dst, const std::uint8_t* src, std::size_t length) {
  std::uint8_t left[Bpp] = {};
  for (std::size_t i = 0; i + Bpp <= length; i += Bpp) {
    for (unsigned k = 0; k < Bpp; ++k) {
      left[k] = static_cast<std::uint8_t>(src[i + k] + left[k]);
      dst[i + k] = left[k];
    }
  }
}

[[maybe_unused]] void UpScalar(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* prev,
                               std::size_t length) {
  for (std::size_t i = 0; i < length; ++i)
    dst[i] = static_cast<std::uint8_t>(src[i] + prev[i]);
}

template <unsigned Bpp>
void AverageScalar(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* prev,
                   std::size_t length) {
  std::uint8_t left[Bpp] = {};
  for (std::size_t i = 0; i + Bpp <= length; i += Bpp) {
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
                                  const std::uint8_t* prev, std::size_t length) {
  std::uint8_t left[Bpp] = {}, upperLeft[Bpp] = {};
  for (std::size_t i = 0; i + Bpp <= length; i += Bpp) {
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
                     std::size_t length) {
  int left[Bpp] = {}, upperLeft[Bpp] = {};
  for (std::size_t i = 0; i + Bpp <= length; i += Bpp) {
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
void SubVector(std::uint8_t* dst, const std::uint8_t* src, std::size_t length) {
  __m128i a = _mm_setzero_si128();
  std::size_t i = 0;
  if constexpr (Bpp == 4) {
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
              std::size_t length) {
  std::size_t i = 0;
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
                   std::size_t length) {
  __m128i a = _mm_setzero_si128();
  for (std::size_t i = 0; i + Bpp <= length; i += Bpp) {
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
                 std::size_t length) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = _mm_set1_epi16(0xFF);
  __m128i a = zero;  // left
  __m128i c = zero;  // upper left
  for (std::size_t i = 0; i + Bpp <= length; i += Bpp) {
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

template <unsigned Bpp, bool Paeth>
void PairVector(std::uint8_t* dst1, std::uint8_t* dst2, const std::uint8_t* src1,
                const std::uint8_t* src2, const std::uint8_t* prev, std::size_t length) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = _mm_set1_epi16(0xFF);
  const std::size_t n = length / Bpp;
  __m128i a = zero;  // left: upper row's i - 1, lower row's i - 2
  __m128i b = zero;  // above: the previous row's i - 1, upper row's i - 2
  for (std::size_t i = 0; i <= n; ++i) {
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

template <unsigned Bpp>
PIXVUE_AVX2_TARGET void PaethQuad(std::uint8_t* const* dst, const std::uint8_t* const* src,
                                  const std::uint8_t* prev, std::size_t length) {
  const std::size_t n = length / Bpp;
  __m256i a = _mm256_setzero_si256(), a2 = a, b = a;
  std::size_t i = 0;
  for (; i < 4; ++i)
    PaethQuadEdgeStep<Bpp>(dst, src, prev, length, n, i, a, a2, b);
  // Steps 4 to n - 2: every row has a pixel that is not its last, so three-byte pixels
  // are read and written as four bytes (see LoadPairPixel).
  if (n >= 5) {
    constexpr unsigned kWide = Bpp == 3 ? 4 : Bpp;
    const std::uint8_t* s0 = src[0] + 4 * Bpp;
    const std::uint8_t* s1 = src[1] + 3 * Bpp;
    const std::uint8_t* s2 = src[2] + Bpp;
    const std::uint8_t* s3 = src[3];
    const std::uint8_t* p = prev + 4 * Bpp;
    std::uint8_t* d0 = dst[0] + 4 * Bpp;
    std::uint8_t* d1 = dst[1] + 3 * Bpp;
    std::uint8_t* d2 = dst[2] + Bpp;
    std::uint8_t* d3 = dst[3];
    for (; i + 1 < n; ++i) {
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
  for (; i < n + 4; ++i)
    PaethQuadEdgeStep<Bpp>(dst, src, prev, length, n, i, a, a2, b);
}
#endif

}  // namespace

void UnfilterRowPair(unsigned type, std::uint8_t* dst1, std::uint8_t* dst2,
                     const std::uint8_t* src1, const std::uint8_t* src2, const std::uint8_t* prev,
                     std::size_t length, unsigned bpp) {
#if defined(PIXVUE_FILTERS_SSE2)
  if (type == 4 && bpp == 4) return PairVector<4, true>(dst1, dst2, src1, src2, prev, length);
  if (type == 4 && bpp == 3) return PairVector<3, true>(dst1, dst2, src1, src2, prev, length);
  if (type == 3 && bpp == 4) return PairVector<4, false>(dst1, dst2, src1, src2, prev, length);
  if (type == 3 && bpp == 3) return PairVector<3, false>(dst1, dst2, src1, src2, prev, length);
#endif
  UnfilterRow(type, dst1, src1, prev, length, bpp);
  UnfilterRow(type, dst2, src2, dst1, length, bpp);
}

void UnfilterRowQuad(unsigned type, std::uint8_t* const* dst, const std::uint8_t* const* src,
                     const std::uint8_t* prev, std::size_t length, unsigned bpp) {
#if defined(PIXVUE_FILTERS_AVX2)
  if (kHaveAvx2 && type == 4 && bpp == 4) return PaethQuad<4>(dst, src, prev, length);
  if (kHaveAvx2 && type == 4 && bpp == 3) return PaethQuad<3>(dst, src, prev, length);
#endif
  UnfilterRowPair(type, dst[0], dst[1], src[0], src[1], prev, length, bpp);
  UnfilterRowPair(type, dst[2], dst[3], src[2], src[3], dst[1], length, bpp);
}

void UnfilterRow(unsigned type, std::uint8_t* dst, const std::uint8_t* src,
                 const std::uint8_t* prev, std::size_t length, unsigned bpp) {
  // With no previous row: Up leaves the row as stored and Paeth predicts from the left.
  if (prev == nullptr) {
    if (type == 2) type = 0;
    if (type == 4) type = 1;
  }
  switch (type) {
    case 1:
#if defined(PIXVUE_FILTERS_SSE2)
      if (bpp == 4) return SubVector<4>(dst, src, length);
      if (bpp == 3) return SubVector<3>(dst, src, length);
      if (bpp == 6) return SubVector<6>(dst, src, length);
      if (bpp == 8) return SubVector<8>(dst, src, length);
#endif
      return ForBpp(bpp, [&](auto b) { SubScalar<b()>(dst, src, length); });
    case 2:
#if defined(PIXVUE_FILTERS_SSE2)
      return UpVector(dst, src, prev, length);
#else
      return UpScalar(dst, src, prev, length);
#endif
    case 3:
#if defined(PIXVUE_FILTERS_SSE2)
      if (prev != nullptr && bpp == 4) return AverageVector<4>(dst, src, prev, length);
      if (prev != nullptr && bpp == 3) return AverageVector<3>(dst, src, prev, length);
      if (prev != nullptr && bpp == 6) return AverageVector<6>(dst, src, prev, length);
      if (prev != nullptr && bpp == 8) return AverageVector<8>(dst, src, prev, length);
#endif
      return ForBpp(bpp, [&](auto b) { AverageScalar<b()>(dst, src, prev, length); });
    case 4:
#if defined(PIXVUE_FILTERS_SSE2)
      if (bpp == 4) return PaethVector<4>(dst, src, prev, length);
      if (bpp == 3) return PaethVector<3>(dst, src, prev, length);
      if (bpp == 6) return PaethVector<6>(dst, src, prev, length);
      if (bpp == 8) return PaethVector<8>(dst, src, prev, length);
#endif
      if (bpp == 1) return PaethBranchless<1>(dst, src, prev, length);
      if (bpp == 2) return PaethBranchless<2>(dst, src, prev, length);
      return ForBpp(bpp, [&](auto b) { PaethScalar<b()>(dst, src, prev, length); });
    default:
      return Copy(dst, src, length);
  }
}

}  // namespace pixvue
