#include "png/adler32.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define PIXVUE_ADLER_SSE2 1
#include <emmintrin.h>
#endif

namespace pixvue {
namespace {

constexpr std::uint32_t kBase = 65521;
// The most bytes after which s2 still fits in 32 bits before it is reduced:
// 255 * n * (n + 1) / 2 + (n + 1) * (kBase - 1) <= 2^32 - 1.
constexpr std::size_t kRun = 5552;

void Scalar(std::uint32_t& s1, std::uint32_t& s2, const std::uint8_t* data, std::size_t length) {
  while (length > 0) {
    std::size_t n = length < kRun ? length : kRun;
    length -= n;
    while (n >= 8) {
      s1 += data[0];
      s2 += s1;
      s1 += data[1];
      s2 += s1;
      s1 += data[2];
      s2 += s1;
      s1 += data[3];
      s2 += s1;
      s1 += data[4];
      s2 += s1;
      s1 += data[5];
      s2 += s1;
      s1 += data[6];
      s2 += s1;
      s1 += data[7];
      s2 += s1;
      data += 8;
      n -= 8;
    }
    while (n-- > 0) {
      s1 += *data++;
      s2 += s1;
    }
    s1 %= kBase;
    s2 %= kBase;
  }
}

#if defined(PIXVUE_ADLER_SSE2)
// Sixteen bytes per step. Over a run of n steps starting from s1, s2:
//   s1' = s1 + sum of all bytes
//   s2' = s2 + 16 * (n * s1 + sum over steps of the byte sums before that step)
//         + sum over steps of (16 - k) * byte k of the step
// The vector lanes hold partial sums that stay far below 2^32 for a run of 347 steps (5552 bytes).
void Vector(std::uint32_t& s1, std::uint32_t& s2, const std::uint8_t* data, std::size_t length) {
  constexpr std::size_t kStepsPerRun = kRun / 16;  // 347
  const __m128i zero = _mm_setzero_si128();
  const __m128i weightsLow = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
  const __m128i weightsHigh = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
  while (length >= 16) {
    std::size_t steps = length / 16;
    if (steps > kStepsPerRun) steps = kStepsPerRun;
    length -= steps * 16;
    __m128i sums = zero;      // running byte sums (in two 64-bit lanes)
    __m128i prefix = zero;    // sum over steps of the byte sums before the step
    __m128i weighted = zero;  // sum of (16 - k) * byte k, four 32-bit lanes
    for (std::size_t i = 0; i < steps; ++i) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
      data += 16;
      prefix = _mm_add_epi32(prefix, sums);
      sums = _mm_add_epi32(sums, _mm_sad_epu8(bytes, zero));
      const __m128i low = _mm_unpacklo_epi8(bytes, zero);
      const __m128i high = _mm_unpackhi_epi8(bytes, zero);
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(low, weightsLow));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(high, weightsHigh));
    }
    alignas(16) std::uint32_t s[4], p[4], w[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(s), sums);
    _mm_store_si128(reinterpret_cast<__m128i*>(p), prefix);
    _mm_store_si128(reinterpret_cast<__m128i*>(w), weighted);
    const std::uint64_t byteSum = static_cast<std::uint64_t>(s[0]) + s[2];
    const std::uint64_t prefixSum = static_cast<std::uint64_t>(p[0]) + p[2];
    const std::uint64_t weightedSum = static_cast<std::uint64_t>(w[0]) + w[1] + w[2] + w[3];
    const std::uint64_t newS2 =
        s2 + 16 * (steps * static_cast<std::uint64_t>(s1) + prefixSum) + weightedSum;
    s1 = static_cast<std::uint32_t>((s1 + byteSum) % kBase);
    s2 = static_cast<std::uint32_t>(newS2 % kBase);
  }
  Scalar(s1, s2, data, length);
}
#endif

}  // namespace

std::uint32_t Adler32Update(std::uint32_t adler, const std::uint8_t* data, std::size_t length) {
  std::uint32_t s1 = adler & 0xFFFFu;
  std::uint32_t s2 = adler >> 16;
#if defined(PIXVUE_ADLER_SSE2)
  Vector(s1, s2, data, length);
#else
  Scalar(s1, s2, data, length);
#endif
  return (s2 << 16) | s1;
}

std::uint32_t Adler32(const std::uint8_t* data, std::size_t length) {
  return Adler32Update(1, data, length);
}

}  // namespace pixvue
