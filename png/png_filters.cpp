#include "png/png_filters.h"

#include <cstring>
#include <type_traits>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define PIXVUE_FILTERS_SSE2 1
#include <emmintrin.h>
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
void PaethScalar(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* prev,
                 std::size_t length) {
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

// A pixel of three or four bytes in the low lanes, assembled in registers (a three-byte
// copy through memory would stall the load that follows it).
template <unsigned Bpp>
inline __m128i LoadPixel(const std::uint8_t* p) {
  std::uint32_t v;
  if constexpr (Bpp == 4) {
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

inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

inline __m128i Abs16(__m128i v) {
  return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

template <unsigned Bpp>
void PaethVector(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* prev,
                 std::size_t length) {
  // 16-bit lanes: p - a = b - c, p - b = a - c, p - c = (b - c) + (a - c).
  const __m128i zero = _mm_setzero_si128();
  __m128i a = zero;  // left
  __m128i c = zero;  // upper left
  for (std::size_t i = 0; i + Bpp <= length; i += Bpp) {
    const __m128i b = _mm_unpacklo_epi8(LoadPixel<Bpp>(prev + i), zero);
    const __m128i x = _mm_unpacklo_epi8(LoadPixel<Bpp>(src + i), zero);
    const __m128i bc = _mm_sub_epi16(b, c);
    const __m128i ac = _mm_sub_epi16(a, c);
    const __m128i pa = Abs16(bc);
    const __m128i pb = Abs16(ac);
    const __m128i pc = Abs16(_mm_add_epi16(bc, ac));
    const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
    const __m128i predictor =
        Select(_mm_cmpeq_epi16(smallest, pa), a, Select(_mm_cmpeq_epi16(smallest, pb), b, c));
    a = _mm_and_si128(_mm_add_epi16(x, predictor), _mm_set1_epi16(0xFF));
    c = b;
    StorePixel<Bpp>(dst + i, _mm_packus_epi16(a, a));
  }
}
#endif

}  // namespace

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
#endif
      return ForBpp(bpp, [&](auto b) { AverageScalar<b()>(dst, src, prev, length); });
    case 4:
#if defined(PIXVUE_FILTERS_SSE2)
      if (bpp == 4) return PaethVector<4>(dst, src, prev, length);
      if (bpp == 3) return PaethVector<3>(dst, src, prev, length);
#endif
      return ForBpp(bpp, [&](auto b) { PaethScalar<b()>(dst, src, prev, length); });
    default:
      return Copy(dst, src, length);
  }
}

}  // namespace pixvue
