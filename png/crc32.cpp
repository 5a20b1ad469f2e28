#include "png/crc32.h"

#include <array>

// Carry-less multiplication folds 64 bytes a step where the processor has it (x86-64,
// checked at run time); the tables below do the rest and serve every other processor.
#if (defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))) || defined(_M_X64)
#define PIXVUE_CRC_CLMUL 1
#include <emmintrin.h>
#include <wmmintrin.h>
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#define PIXVUE_CLMUL_TARGET
#else
#define PIXVUE_CLMUL_TARGET __attribute__((target("pclmul,sse2")))
#endif
#endif

namespace pixvue {
namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320u;
constexpr int kSlices = 16;

// Table t[k][b] is the CRC register after byte b is followed by k zero bytes. Processing
// sixteen bytes at a time uses one lookup per byte and no dependency between them. The
// tables are built by the compiler.
using Tables = std::array<std::array<std::uint32_t, 256>, kSlices>;

constexpr Tables MakeTables() {
  Tables t{};
  for (std::uint32_t b = 0; b < 256; ++b) {
    std::uint32_t c = b;
    for (int bit = 0; bit < 8; ++bit)
      c = (c & 1u) ? (c >> 1) ^ kPolynomial : c >> 1;
    t[0][b] = c;
  }
  for (int k = 1; k < kSlices; ++k) {
    for (std::uint32_t b = 0; b < 256; ++b) {
      const std::uint32_t prev = t[k - 1][b];
      t[k][b] = (prev >> 8) ^ t[0][prev & 0xFFu];
    }
  }
  return t;
}

constexpr Tables kTables = MakeTables();

inline std::uint32_t Load32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

#if defined(PIXVUE_CRC_CLMUL)
bool HaveClmul() {
#if defined(_MSC_VER) && !defined(__clang__)
  int info[4];
  __cpuid(info, 1);
  return (info[2] & (1 << 1)) != 0;
#else
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") != 0;
#endif
}

const bool kHaveClmul = HaveClmul();

// The register c (not complemented) after a whole number of 16-byte blocks, at least four.
// Four 128-bit lanes are folded forward by 512 bits a step, then into one lane, which is
// folded by 128 bits a step and reduced to 32 bits (Barrett). The constants are powers of
// x modulo the polynomial, bit-reflected: x^(512+32) and x^(512-32) for the 512-bit fold,
// x^(128+32) and x^(128-32) for the 128-bit fold, x^64 for the step to 64 bits, and the
// polynomial with its Barrett quotient floor(x^64 / P).
inline __m128i Load128(const std::uint8_t* q) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
}

// x folded forward by the distance that k's two halves stand for, plus the next block.
PIXVUE_CLMUL_TARGET inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
  const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

PIXVUE_CLMUL_TARGET std::uint32_t FoldBlocks(std::uint32_t c, const std::uint8_t* p,
                                             std::size_t length) {
  __m128i x1 = _mm_xor_si128(Load128(p), _mm_cvtsi32_si128(static_cast<int>(c)));
  __m128i x2 = Load128(p + 16);
  __m128i x3 = Load128(p + 32);
  __m128i x4 = Load128(p + 48);
  p += 64;
  length -= 64;
  const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
  while (length >= 64) {
    x1 = Fold(x1, k1k2, Load128(p));
    x2 = Fold(x2, k1k2, Load128(p + 16));
    x3 = Fold(x3, k1k2, Load128(p + 32));
    x4 = Fold(x4, k1k2, Load128(p + 48));
    p += 64;
    length -= 64;
  }
  const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
  x1 = Fold(x1, k3k4, x2);
  x1 = Fold(x1, k3k4, x3);
  x1 = Fold(x1, k3k4, x4);
  while (length >= 16) {
    x1 = Fold(x1, k3k4, Load128(p));
    p += 16;
    length -= 16;
  }
  // 128 bits to 64.
  const __m128i mask32 = _mm_setr_epi32(-1, 0, -1, 0);
  __m128i x2b = _mm_clmulepi64_si128(x1, k3k4, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2b);
  const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
  x2b = _mm_srli_si128(x1, 4);
  x1 = _mm_and_si128(x1, mask32);
  x1 = _mm_clmulepi64_si128(x1, k5, 0x00);
  x1 = _mm_xor_si128(x1, x2b);
  // Barrett reduction to 32 bits.
  const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
  x2b = _mm_and_si128(x1, mask32);
  x2b = _mm_clmulepi64_si128(x2b, poly, 0x10);
  x2b = _mm_and_si128(x2b, mask32);
  x2b = _mm_clmulepi64_si128(x2b, poly, 0x00);
  x1 = _mm_xor_si128(x1, x2b);
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x1, 4)));
}
#endif

}  // namespace

std::uint32_t Crc32Update(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
  std::uint32_t c = ~crc;
  const auto& t = kTables;
#if defined(PIXVUE_CRC_CLMUL)
  if (length >= 64 && kHaveClmul) {
    const std::size_t blocks = length & ~std::size_t{15};
    c = FoldBlocks(c, data, blocks);
    data += blocks;
    length -= blocks;
  }
#endif
  while (length >= 16) {
    const std::uint32_t w0 = Load32(data) ^ c;
    const std::uint32_t w1 = Load32(data + 4);
    const std::uint32_t w2 = Load32(data + 8);
    const std::uint32_t w3 = Load32(data + 12);
    c = t[15][w0 & 0xFF] ^ t[14][(w0 >> 8) & 0xFF] ^ t[13][(w0 >> 16) & 0xFF] ^ t[12][w0 >> 24] ^
        t[11][w1 & 0xFF] ^ t[10][(w1 >> 8) & 0xFF] ^ t[9][(w1 >> 16) & 0xFF] ^ t[8][w1 >> 24] ^
        t[7][w2 & 0xFF] ^ t[6][(w2 >> 8) & 0xFF] ^ t[5][(w2 >> 16) & 0xFF] ^ t[4][w2 >> 24] ^
        t[3][w3 & 0xFF] ^ t[2][(w3 >> 8) & 0xFF] ^ t[1][(w3 >> 16) & 0xFF] ^ t[0][w3 >> 24];
    data += 16;
    length -= 16;
  }
  while (length-- > 0)
    c = (c >> 8) ^ t[0][(c ^ *data++) & 0xFFu];
  return ~c;
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t length) {
  return Crc32Update(0, data, length);
}

}  // namespace pixvue
