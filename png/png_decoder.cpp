#include "png/png_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "png/crc32.h"
#include "png/inflate.h"
#include "png/png_filters.h"
#include "png/png_pipeline.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define PIXVUE_DECODER_SSE2 1
#include <emmintrin.h>
#endif

namespace pixvue {
namespace {

#if defined(PIXVUE_FUZZ_SKIP_CHECKSUMS)
constexpr bool kCheckCrc = false;  // fuzzing aid only: lets damaged checksums through
#else
constexpr bool kCheckCrc = true;
#endif

constexpr std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr std::uint32_t kMaxDimension = 1u << 24;

inline std::uint32_t Be32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

inline bool IsType(const std::uint8_t* type, const char* name) {
  return std::memcmp(type, name, 4) == 0;
}

enum class PaletteState { None, Colours, ColoursWithAlpha };

struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  unsigned depth = 0;
  unsigned colourType = 0;
  unsigned interlace = 0;
  unsigned channels = 0;
  unsigned bytesPerPixel = 0;  // the filters' distance to the left byte
};

// Everything the chunks say, for one call.
struct ChunkState {
  bool haveHeader = false;
  Header header;
  PaletteState paletteState = PaletteState::None;
  // Only the first 256 entries can be indexed; paletteLength is the whole length.
  std::uint8_t palette[256][4] = {};
  std::uint64_t paletteLength = 0;
  // The colour key of grey and truecolour images, as 16-bit values to compare with the
  // samples expanded to 16 bits; keyMatches is false when a value can never match.
  bool haveKey = false;
  bool keyMatches = false;
  std::uint32_t key[3] = {};
  bool cgbi = false;
  bool skipUnusedPalette = false;  // PngDecodeOptions::SkipUnusedPalette
  // The image data: its total length, the first IDAT chunk with data and how many there are.
  std::uint64_t imageDataLength = 0;
  std::size_t firstImageData = 0;
  std::size_t imageDataChunks = 0;
  std::size_t endChunk = 0;  // offset of IEND
};

PngStatus Fail(PngError error, const char* chunk = nullptr) {
  PngStatus status;
  status.Error = error;
  if (chunk != nullptr) std::memcpy(status.Chunk, chunk, 4);
  return status;
}

PngStatus Fail(PngError error, const std::uint8_t* chunk) {
  return Fail(error, reinterpret_cast<const char*>(chunk));
}

// The factor that replicates a sample of `depth` bits to 16 bits.
constexpr std::uint32_t SampleFactor(unsigned depth) {
  return depth == 1 ? 65535u : depth == 2 ? 21845u : depth == 4 ? 4369u : depth == 16 ? 1u : 257u;
}

// IHDR: width and height 1 to 2^24; depth 1, 2, 4 or 8, and 16 when allowed; colour type
// 0, 2, 3, 4 or 6 with a depth that type allows; compression and filter method 0;
// interlace 0 or 1. The pixels may take at most 2^30 bytes at c bytes a pixel (4 for
// palette images): floor(floor(2^30 / width) / c) >= height.
PngStatus ReadHeader(const std::uint8_t* body, std::uint32_t length, bool allow16, ChunkState& s) {
  if (s.haveHeader) return Fail(PngError::DuplicateHeader, "IHDR");
  if (length != 13) return Fail(PngError::BadHeaderLength, "IHDR");
  Header h;
  h.width = Be32(body);
  h.height = Be32(body + 4);
  h.depth = body[8];
  h.colourType = body[9];
  const unsigned compression = body[10];
  const unsigned filter = body[11];
  h.interlace = body[12];
  if (h.width == 0 || h.width > kMaxDimension || h.height == 0 || h.height > kMaxDimension) {
    return Fail(PngError::BadDimensions, "IHDR");
  }
  if (h.depth == 16 && !allow16) return Fail(PngError::SixteenBit, "IHDR");
  if (h.depth != 1 && h.depth != 2 && h.depth != 4 && h.depth != 8 && h.depth != 16) {
    return Fail(PngError::BadBitDepth, "IHDR");
  }
  switch (h.colourType) {
    case 0:
    case 3:
      h.channels = 1;
      break;
    case 2:
      h.channels = 3;
      break;
    case 4:
      h.channels = 2;
      break;
    case 6:
      h.channels = 4;
      break;
    default:
      return Fail(PngError::BadColourType, "IHDR");
  }
  if ((h.colourType == 3 && h.depth == 16) ||
      (h.colourType != 0 && h.colourType != 3 && h.depth < 8)) {
    return Fail(PngError::BadDepthForColourType, "IHDR");
  }
  if (compression != 0) return Fail(PngError::BadCompressionMethod, "IHDR");
  if (filter != 0) return Fail(PngError::BadFilterMethod, "IHDR");
  if (h.interlace > 1) return Fail(PngError::BadInterlaceMethod, "IHDR");
  const std::uint32_t bytesPerPixel = h.colourType == 3 ? 4 : h.channels;
  if ((1u << 30) / h.width / bytesPerPixel < h.height) {
    return Fail(PngError::ImageTooLarge, "IHDR");
  }
  h.bytesPerPixel = h.depth < 8 ? 1 : h.channels * (h.depth / 8);
  s.header = h;
  s.haveHeader = true;
  if (h.colourType == 3) s.paletteState = PaletteState::Colours;
  return {};
}

// PLTE: three bytes an entry (alpha 255), or four (R, G, B, A) once a tRNS has been read;
// a later PLTE replaces the palette. Images without a palette take none.
PngStatus ReadPalette(const std::uint8_t* body, std::uint32_t length, ChunkState& s) {
  if (!s.haveHeader) return Fail(PngError::ChunkBeforeHeader, "PLTE");
  unsigned entrySize = 0;
  if (s.paletteState == PaletteState::Colours) {
    entrySize = 3;
  } else if (s.paletteState == PaletteState::ColoursWithAlpha) {
    entrySize = 4;
  } else if (s.skipUnusedPalette && s.header.colourType != 3) {
    return {};
  } else {
    return Fail(PngError::BadPalette, "PLTE");
  }
  if (length % entrySize != 0) return Fail(PngError::BadPalette, "PLTE");
  s.paletteLength = length / entrySize;
  const std::size_t kept = s.paletteLength < 256 ? static_cast<std::size_t>(s.paletteLength) : 256;
  for (std::size_t i = 0; i < kept; ++i) {
    const std::uint8_t* e = body + i * entrySize;
    s.palette[i][0] = e[0];
    s.palette[i][1] = e[1];
    s.palette[i][2] = e[2];
    s.palette[i][3] = entrySize == 4 ? e[3] : 255;
  }
  return {};
}

// tRNS: for palette images, alphas for the first entries (no more bytes than entries);
// for grey and truecolour a key of one byte or (grey, truecolour) two bytes per channel;
// for the types with alpha only the one-byte form, which is never compared. Not after
// image data.
PngStatus ReadTransparency(const std::uint8_t* body, std::uint32_t length, ChunkState& s) {
  if (!s.haveHeader) return Fail(PngError::ChunkBeforeHeader, "tRNS");
  if (s.imageDataLength > 0) return Fail(PngError::BadTransparency, "tRNS");
  const Header& h = s.header;
  if (h.colourType == 3) {
    if (s.paletteLength == 0 || s.paletteLength < length) {
      return Fail(PngError::BadTransparency, "tRNS");
    }
    const std::uint32_t n = length < 256 ? length : 256;
    for (std::uint32_t i = 0; i < n; ++i)
      s.palette[i][3] = body[i];
    s.paletteState = PaletteState::ColoursWithAlpha;
    return {};
  }
  const unsigned c = h.channels;
  bool twoBytes = false;
  if (length == c) {
    twoBytes = false;
  } else if (length == 2 * c && c % 2 == 1) {
    twoBytes = true;
  } else {
    return Fail(PngError::BadTransparency, "tRNS");
  }
  s.haveKey = false;
  if (h.colourType == 0 || h.colourType == 2) {
    s.haveKey = true;
    s.keyMatches = true;
    const std::uint32_t maxSample = (1u << h.depth) - 1;
    for (unsigned i = 0; i < c; ++i) {
      if (twoBytes) {
        // A sample value at the image's depth, expanded like the samples.
        const std::uint32_t v = (static_cast<std::uint32_t>(body[2 * i]) << 8) | body[2 * i + 1];
        if (v > maxSample) s.keyMatches = false;
        s.key[i] = v * SampleFactor(h.depth);
      } else {
        s.key[i] = body[i] * 257u;
      }
    }
  }
  return {};
}

// ---------------------------------------------------------------------------------------
// Reconstruction.

struct Pass {
  std::uint32_t x0, y0, dx, dy;
  std::uint32_t width, height;
  std::uint64_t rowBytes;
};

constexpr std::uint32_t kAdam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

inline std::uint32_t PassSize(std::uint32_t total, std::uint32_t start, std::uint32_t step) {
  return total / step + (start < total % step ? 1 : 0);
}

// The passes of the image and the inflated bytes they take: per row a filter byte and
// ceil(width * channels * depth / 8) bytes; a pass with no columns or no rows takes none.
unsigned MakePasses(const Header& h, Pass (&passes)[7], std::uint64_t& needed) {
  unsigned n = 0;
  needed = 0;
  const unsigned count = h.interlace ? 7 : 1;
  for (unsigned p = 0; p < count; ++p) {
    Pass pass;
    if (h.interlace) {
      pass.x0 = kAdam7[p][0];
      pass.y0 = kAdam7[p][1];
      pass.dx = kAdam7[p][2];
      pass.dy = kAdam7[p][3];
    } else {
      pass.x0 = pass.y0 = 0;
      pass.dx = pass.dy = 1;
    }
    pass.width = PassSize(h.width, pass.x0, pass.dx);
    pass.height = PassSize(h.height, pass.y0, pass.dy);
    if (pass.width == 0 || pass.height == 0) continue;
    pass.rowBytes = (static_cast<std::uint64_t>(pass.width) * h.channels * h.depth + 7) / 8;
    needed += pass.height * (1 + pass.rowBytes);
    passes[n++] = pass;
  }
  return n;
}

// Where the channels of a stored pixel go: red at byte R, blue at byte B.
struct Places {
  unsigned R, B;
};
constexpr Places PlacesOf(PixelOrder order) {
  return order == PixelOrder::Bgra ? Places{2, 0} : Places{0, 2};
}

// 16 bits to 8 with exact rounding: round(v * 255 / 65535) = round(v / 257), which is never
// a tie, so it equals floor((v + 128) / 257).
inline std::uint8_t Scale16(unsigned v) {
  return static_cast<std::uint8_t>((v + 128u) / 257u);
}

inline unsigned Be16(const std::uint8_t* p) {
  return (static_cast<unsigned>(p[0]) << 8) | p[1];
}

// Copies `count` four-byte pixels with bytes 0 and 2 exchanged (R, G, B, A to B, G, R, A
// and back); dst may be src.
void SwapRedBlue(std::uint8_t* dst, const std::uint8_t* src, std::size_t count) {
  std::size_t i = 0;
#if defined(PIXVUE_DECODER_SSE2)
  const __m128i greenAlpha = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
  for (; i + 4 <= count; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
    const __m128i redBlue = _mm_andnot_si128(greenAlpha, v);
    const __m128i swapped = _mm_or_si128(_mm_slli_epi32(redBlue, 16), _mm_srli_epi32(redBlue, 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i),
                     _mm_or_si128(_mm_and_si128(v, greenAlpha), swapped));
  }
#endif
  for (; i < count; ++i) {
    const std::uint8_t r = src[4 * i], g = src[4 * i + 1], b = src[4 * i + 2], a = src[4 * i + 3];
    dst[4 * i] = b;
    dst[4 * i + 1] = g;
    dst[4 * i + 2] = r;
    dst[4 * i + 3] = a;
  }
}

// Converts the unfiltered rows to pixels in the target's order.
class Converter {
 public:
  Converter(const ChunkState& s, PixelOrder order) : h_(s.header), places_(PlacesOf(order)) {
    const Header& h = s.header;
    bgra_ = order == PixelOrder::Bgra;
    keyed_ = s.haveKey && s.keyMatches;
    for (int i = 0; i < 3; ++i)
      key16_[i] = s.key[i];
    if (h.depth == 16) {
      kind_ = h.colourType == 0   ? Kind::Grey16
              : h.colourType == 4 ? Kind::GreyAlpha16
              : h.colourType == 2 ? Kind::Rgb16
                                  : Kind::Rgba16;
      return;
    }
    if (h.colourType == 3) {
      kind_ = Kind::Table;
      // An index at or beyond the palette's length gives 0, 0, 0, 0.
      for (unsigned i = 0; i < 256; ++i) {
        if (i < s.paletteLength) {
          table_[i][places_.R] = s.palette[i][0];
          table_[i][1] = s.palette[i][1];
          table_[i][places_.B] = s.palette[i][2];
          table_[i][3] = s.palette[i][3];
        } else {
          std::memset(table_[i], 0, 4);
        }
      }
    } else if (h.colourType == 0) {
      kind_ = Kind::Table;
      const std::uint32_t factor = SampleFactor(h.depth);
      for (std::uint32_t v = 0; v < (1u << h.depth); ++v) {
        const std::uint32_t wide = v * factor;
        const std::uint8_t grey = static_cast<std::uint8_t>(wide >> 8);
        const bool clear = keyed_ && wide == s.key[0];
        table_[v][0] = table_[v][1] = table_[v][2] = grey;
        table_[v][3] = clear ? 0 : 255;
      }
    } else if (h.colourType == 4) {
      kind_ = Kind::GreyAlpha;
    } else if (h.colourType == 2) {
      kind_ = Kind::Rgb;
      // At 8 bits a sample matches a key value k * 257 exactly when it equals k.
      for (int i = 0; i < 3; ++i)
        key_[i] = static_cast<std::uint8_t>(s.key[i] / 257);
    } else {
      kind_ = Kind::Rgba;
    }
  }

  // Converts `count` pixels of one row to every `step`-th pixel from out.
  void Row(const std::uint8_t* row, std::uint32_t count, std::uint8_t* out,
           std::size_t step) const {
    switch (kind_) {
      case Kind::Table:
        return TableRow(row, count, out, step);
      case Kind::GreyAlpha:
        return GreyAlphaRow(row, count, out, step);
      case Kind::Rgb:
        if (bgra_) {
          return keyed_ ? RgbRow<true, true>(row, count, out, step)
                        : RgbRow<false, true>(row, count, out, step);
        }
        return keyed_ ? RgbRow<true, false>(row, count, out, step)
                      : RgbRow<false, false>(row, count, out, step);
      case Kind::Rgba:
        return bgra_ ? RgbaRow<true>(row, count, out, step) : RgbaRow<false>(row, count, out, step);
      case Kind::Grey16:
        for (std::uint32_t i = 0; i < count; ++i, out += 4 * step, row += 2) {
          const unsigned v = Be16(row);
          out[0] = out[1] = out[2] = Scale16(v);
          out[3] = keyed_ && v == key16_[0] ? 0 : 255;
        }
        return;
      case Kind::GreyAlpha16:
        for (std::uint32_t i = 0; i < count; ++i, out += 4 * step, row += 4) {
          out[0] = out[1] = out[2] = Scale16(Be16(row));
          out[3] = Scale16(Be16(row + 2));
        }
        return;
      case Kind::Rgb16:
        for (std::uint32_t i = 0; i < count; ++i, out += 4 * step, row += 6) {
          const unsigned r = Be16(row), g = Be16(row + 2), b = Be16(row + 4);
          out[places_.R] = Scale16(r);
          out[1] = Scale16(g);
          out[places_.B] = Scale16(b);
          out[3] = keyed_ && r == key16_[0] && g == key16_[1] && b == key16_[2] ? 0 : 255;
        }
        return;
      case Kind::Rgba16:
        for (std::uint32_t i = 0; i < count; ++i, out += 4 * step, row += 8) {
          out[places_.R] = Scale16(Be16(row));
          out[1] = Scale16(Be16(row + 2));
          out[places_.B] = Scale16(Be16(row + 4));
          out[3] = Scale16(Be16(row + 6));
        }
        return;
    }
  }

 private:
  enum class Kind { Table, GreyAlpha, Rgb, Rgba, Grey16, GreyAlpha16, Rgb16, Rgba16 };

  // Samples below 8 bits are packed from the most significant bit of each byte.
  void TableRow(const std::uint8_t* row, std::uint32_t count, std::uint8_t* out,
                std::size_t step) const {
    const unsigned depth = h_.depth;
    const std::size_t stride = 4 * step;
    if (depth == 8) {
      for (std::uint32_t i = 0; i < count; ++i, out += stride)
        std::memcpy(out, table_[row[i]], 4);
      return;
    }
    const unsigned perByte = 8 / depth;
    const unsigned mask = (1u << depth) - 1;
    std::uint32_t i = 0;
    while (i < count) {
      const unsigned byte = *row++;
      for (unsigned k = 0; k < perByte && i < count; ++k, ++i, out += stride) {
        const unsigned v = (byte >> (8 - depth * (k + 1))) & mask;
        std::memcpy(out, table_[v], 4);
      }
    }
  }

  void GreyAlphaRow(const std::uint8_t* row, std::uint32_t count, std::uint8_t* out,
                    std::size_t step) const {
    std::uint32_t i = 0;
#if defined(PIXVUE_DECODER_SSE2)
    if (step == 1) {
      // Eight pixels a step: each grey byte and alpha byte doubled (g, g, a, a), then the
      // first alpha of every pixel replaced by its grey.
      const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF00FFFFu));
      const __m128i low = _mm_set1_epi32(0xFF);
      const auto arrange = [&](__m128i doubled) {
        return _mm_or_si128(_mm_and_si128(doubled, keep),
                            _mm_slli_epi32(_mm_and_si128(doubled, low), 16));
      };
      for (; i + 8 <= count; i += 8, out += 32, row += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), arrange(_mm_unpacklo_epi8(v, v)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), arrange(_mm_unpackhi_epi8(v, v)));
      }
    }
#endif
    for (; i < count; ++i, out += 4 * step, row += 2) {
      out[0] = out[1] = out[2] = row[0];
      out[3] = row[1];
    }
  }

  // R, G, B, x as a little-endian word to the target's order with alpha a.
  template <bool Bgra>
  static std::uint32_t Arrange(std::uint32_t v, std::uint32_t alpha) {
    if constexpr (Bgra) {
      v = (v & 0x0000FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
    } else {
      v &= 0x00FFFFFFu;
    }
    return v | alpha;
  }

  template <bool Keyed, bool Bgra>
  void RgbRow(const std::uint8_t* row, std::uint32_t count, std::uint8_t* out,
              std::size_t step) const {
    const std::size_t stride = 4 * step;
    std::uint32_t i = 0;
#if defined(PIXVUE_DECODER_SSE2)
    if (step == 1) {
      // Four pixels a step from 16 bytes read (the last 16 bytes of a step stay inside the
      // row while six pixels are left): each pixel's three bytes moved to a lane of its own.
      const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
      const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
      const __m128i key = _mm_set1_epi32(key_[0] | (key_[1] << 8) | (key_[2] << 16));
      const __m128i greenAlpha = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
      for (; i + 6 <= count; i += 4, out += 16, row += 12) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
        const __m128i p01 = _mm_unpacklo_epi32(v, _mm_srli_si128(v, 3));
        const __m128i p23 = _mm_unpacklo_epi32(_mm_srli_si128(v, 6), _mm_srli_si128(v, 9));
        __m128i p = _mm_and_si128(_mm_unpacklo_epi64(p01, p23), colour);
        __m128i alpha = opaque;
        if constexpr (Keyed) alpha = _mm_andnot_si128(_mm_cmpeq_epi32(p, key), opaque);
        if constexpr (Bgra) {
          const __m128i redBlue = _mm_andnot_si128(greenAlpha, p);
          p = _mm_or_si128(_mm_and_si128(p, greenAlpha),
                           _mm_or_si128(_mm_slli_epi32(redBlue, 16), _mm_srli_epi32(redBlue, 16)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(p, alpha));
      }
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
      // Four bytes at a time: R, G, B and the next pixel's R, which alpha replaces. The
      // last pixel is left to the loop below, which reads only its three bytes.
      const std::uint32_t key = key_[0] | (key_[1] << 8) | (key_[2] << 16);
      for (; i + 1 < count; ++i, out += stride, row += 3) {
        std::uint32_t v;
        std::memcpy(&v, row, 4);
        v &= 0x00FFFFFFu;
        std::uint32_t alpha = 0xFF000000u;
        if constexpr (Keyed) alpha = v == key ? 0u : 0xFF000000u;
        v = Arrange<Bgra>(v, alpha);
        std::memcpy(out, &v, 4);
      }
    }
    constexpr unsigned r = Bgra ? 2 : 0, b = Bgra ? 0 : 2;
    for (; i < count; ++i, out += stride, row += 3) {
      out[r] = row[0];
      out[1] = row[1];
      out[b] = row[2];
      if constexpr (Keyed) {
        out[3] = (row[0] == key_[0] && row[1] == key_[1] && row[2] == key_[2]) ? 0 : 255;
      } else {
        out[3] = 255;
      }
    }
  }

  template <bool Bgra>
  void RgbaRow(const std::uint8_t* row, std::uint32_t count, std::uint8_t* out,
               std::size_t step) const {
    if constexpr (!Bgra) {
      if (step == 1) {
        std::memcpy(out, row, 4 * static_cast<std::size_t>(count));
        return;
      }
      for (std::uint32_t i = 0; i < count; ++i, out += 4 * step, row += 4)
        std::memcpy(out, row, 4);
    } else {
      if (step == 1) return SwapRedBlue(out, row, count);
      for (std::uint32_t i = 0; i < count; ++i, out += 4 * step, row += 4) {
        out[0] = row[2];
        out[1] = row[1];
        out[2] = row[0];
        out[3] = row[3];
      }
    }
  }

  const Header& h_;
  Places places_;
  bool bgra_ = false;
  Kind kind_ = Kind::Rgba;
  std::uint8_t table_[256][4] = {};
  bool keyed_ = false;
  std::uint8_t key_[3] = {};
  std::uint32_t key16_[3] = {};
};

// CgBI files store colour blue first and premultiplied by alpha. The exchange of red and
// blue is made by converting to the other byte order; what is left is the division by
// alpha of each colour byte (keeping the low 8 bits of the quotient); alpha 0 and 255
// leave the colour as it is.
void FinishCgbiRow(std::uint8_t* pixels, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i, pixels += 4) {
    const unsigned a = pixels[3];
    if (a == 0 || a == 255) continue;
    for (int k = 0; k < 3; ++k)
      pixels[k] = static_cast<std::uint8_t>(pixels[k] * 255u / a);
  }
}

// The image data: the data of the IDAT chunks from the first to IEND, in order, read in
// place. Those chunks were all checked on the walk that found IEND.
class ImageDataPieces final : public InflateInput {
 public:
  ImageDataPieces(std::span<const std::uint8_t> file, const ChunkState& s)
      : file_(file), at_(s.firstImageData), end_(s.endChunk) {}

  std::span<const std::uint8_t> Next() override {
    while (at_ < end_) {
      const std::uint32_t length = Be32(file_.data() + at_);
      const bool data = IsType(file_.data() + at_ + 4, "IDAT") && length > 0;
      const std::size_t body = at_ + 8;
      at_ += 12 + static_cast<std::size_t>(length);
      if (data) return file_.subspan(body, length);
    }
    return {};
  }

 private:
  std::span<const std::uint8_t> file_;
  std::size_t at_;
  std::size_t end_;
};

// Takes whatever it is offered and keeps nothing.
class Discard final : public InflateSink {
 public:
  std::size_t Take(const std::uint8_t*, std::size_t length) override { return length; }
};

PngError FromInflate(InflateError e) {
  switch (e) {
    case InflateError::None:
      return PngError::None;
    case InflateError::BadZlibHeader:
      return PngError::BadZlibHeader;
    case InflateError::BadDeflateData:
      return PngError::BadDeflateData;
    case InflateError::AdlerMismatch:
      return PngError::AdlerMismatch;
    case InflateError::OutOfMemory:
      return PngError::OutOfMemory;
  }
  return PngError::BadDeflateData;
}

PngStatus InflateStatus(InflateError e) {
  const PngError error = FromInflate(e);
  return Fail(error, error == PngError::OutOfMemory ? nullptr : "IDAT");
}

// A hint that a large block about to be written whole may be backed by 2 MiB pages: the
// kernel then makes far fewer page faults on the first writes (a 5120 x 2880 picture takes
// 14,400 of 4 KiB). Only the 2 MiB blocks wholly inside the memory can be such pages;
// elsewhere, or when refused, nothing changes.
void AdviseLargePages([[maybe_unused]] std::uint8_t* memory, [[maybe_unused]] std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kLarge = std::uintptr_t{2} << 20;
  if (size < 2 * kLarge) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(memory);
  const std::uintptr_t first = (begin + kLarge - 1) & ~(kLarge - 1);
  const std::uintptr_t last = (begin + size) & ~(kLarge - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

bool FitsSize(std::uint64_t n) {
  return n <= std::numeric_limits<std::size_t>::max() / 2;
}

// The target's row y, and pixel x of it.
inline std::uint8_t* TargetPixel(const PixelTarget& t, std::size_t y, std::size_t x) {
  return t.TopRow + static_cast<std::ptrdiff_t>(y) * t.RowStride +
         static_cast<std::ptrdiff_t>(x * 4);
}

// Takes the inflated rows as the inflater produces them: undoes each row's filter and
// stores its pixels. Rows of 8-bit truecolour with alpha are their pixels, so they are
// unfiltered straight into the target (the row above is the previous pixel row); for
// B, G, R, A they are copied there with red and blue exchanged first and unfiltered in
// place, as the filters treat each byte of a pixel alike. Other rows go through five row
// buffers: the row before and room for the rows being made, as two or four Average or
// Paeth rows that follow each other are unfiltered together.
constexpr std::size_t kRowBuffers = 5;

class Reconstructor final : public InflateSink {
 public:
  Reconstructor(const Header& h, const Pass* passes, unsigned passCount, const Converter& convert,
                const PixelTarget& target, bool direct, bool swap, std::uint8_t* rows,
                std::size_t rowSize)
      : h_(h),
        passes_(passes),
        passCount_(passCount),
        convert_(convert),
        target_(target),
        direct_(direct),
        swap_(swap) {
    for (std::size_t k = 0; k < kRowBuffers; ++k)
      rows_[k] = rows + k * rowSize;
  }

  bool Done() const { return pass_ == passCount_; }

  std::size_t Take(const std::uint8_t* data, std::size_t length) override {
    std::size_t used = 0;
    while (!Done()) {
      const Pass& pass = passes_[pass_];
      const std::size_t rowBytes = static_cast<std::size_t>(pass.rowBytes);
      if (length - used < 1 + rowBytes) return used;
      const std::uint8_t filter = data[used];
      const std::uint8_t* src = data + used + 1;
      const std::size_t y = pass.y0 + static_cast<std::size_t>(row_) * pass.dy;
      std::uint8_t* out = TargetPixel(target_, y, pass.x0);
      if ((filter == 3 || filter == 4) && row_ > 0 && row_ + 1 < pass.height &&
          length - used >= 2 * (1 + rowBytes) && data[used + 1 + rowBytes] == filter) {
        // Two or four rows of Average or Paeth that follow each other.
        unsigned count = 2;
        if (row_ + 3 < pass.height && length - used >= 4 * (1 + rowBytes) &&
            data[used + 2 * (1 + rowBytes)] == filter &&
            data[used + 3 * (1 + rowBytes)] == filter) {
          count = 4;
        }
        const std::uint8_t* srcs[4];
        std::uint8_t* outs[4];
        for (unsigned k = 0; k < count; ++k) {
          srcs[k] = src + k * (1 + rowBytes);
          outs[k] = TargetPixel(target_, y + k * pass.dy, pass.x0);
        }
        used += count * (1 + rowBytes);
        if (direct_) {
          if (swap_) {
            for (unsigned k = 0; k < count; ++k) {
              SwapRedBlue(outs[k], srcs[k], pass.width);
              srcs[k] = outs[k];
            }
          }
          const std::uint8_t* above = out - target_.RowStride;
          if (count == 4) {
            UnfilterRowQuad(filter, outs, srcs, above, rowBytes, 4);
          } else {
            UnfilterRowPair(filter, outs[0], outs[1], srcs[0], srcs[1], above, rowBytes, 4);
          }
        } else {
          std::uint8_t* const* made = rows_ + 1;
          if (count == 4) {
            UnfilterRowQuad(filter, made, srcs, rows_[0], rowBytes, h_.bytesPerPixel);
          } else {
            UnfilterRowPair(filter, made[0], made[1], srcs[0], srcs[1], rows_[0], rowBytes,
                            h_.bytesPerPixel);
          }
          for (unsigned k = 0; k < count; ++k)
            convert_.Row(made[k], pass.width, outs[k], pass.dx);
          std::swap(rows_[0], rows_[count]);  // the last row made is the row before the next
        }
        row_ += count;
        if (row_ == pass.height) {
          row_ = 0;
          ++pass_;
        }
        continue;
      }
      used += 1 + rowBytes;
      if (direct_) {
        if (swap_) {
          SwapRedBlue(out, src, pass.width);
          src = out;
        }
        UnfilterRow(filter, out, src, row_ == 0 ? nullptr : out - target_.RowStride, rowBytes, 4);
      } else {
        UnfilterRow(filter, rows_[1], src, row_ == 0 ? nullptr : rows_[0], rowBytes,
                    h_.bytesPerPixel);
        convert_.Row(rows_[1], pass.width, out, pass.dx);
        std::swap(rows_[0], rows_[1]);
      }
      if (++row_ == pass.height) {
        row_ = 0;
        ++pass_;
      }
    }
    return length;  // inflated bytes after the last row are not used
  }

 private:
  const Header& h_;
  const Pass* passes_;
  unsigned passCount_;
  const Converter& convert_;
  const PixelTarget& target_;
  bool direct_;
  bool swap_;
  // The row before (rows_[0]) and room for four more.
  std::uint8_t* rows_[kRowBuffers];
  unsigned pass_ = 0;
  std::uint32_t row_ = 0;
};

// Every code is at least one bit long, so the data produces at most 258 bytes for every
// two bits (a copy) and one byte for every stored byte: 1032 bytes per input byte. When the
// image needs more, the result can only be an inflate failure or data too short; which one
// is found without memory for the image. Ok when the data may be long enough.
PngStatus CheckDataCanSuffice(const ChunkState& s, std::span<const std::uint8_t> file) {
  Pass passes[7];
  std::uint64_t needed = 0;
  MakePasses(s.header, passes, needed);
  if (needed / 1032 <= s.imageDataLength) return {};
  ImageDataPieces data(file, s);
  Discard discard;
  std::uint64_t produced = 0;
  const InflateError e = InflateToSink(data, s.imageDataLength, !s.cgbi, discard, 1, 0, produced);
  if (e != InflateError::None) return InflateStatus(e);
  return Fail(PngError::ImageDataTooShort, "IDAT");
}

// Converts the pipeline's unfiltered rows into the target.
class TargetRows final : public PipelineRowWriter {
 public:
  TargetRows(const Converter& convert, const PixelTarget& target)
      : convert_(convert), target_(target) {}

  void Write(const std::uint8_t* rows, std::size_t stride, std::uint32_t firstRow,
             std::uint32_t count) const override {
    for (std::uint32_t k = 0; k < count; ++k)
      convert_.Row(rows + k * stride, target_.Width, TargetPixel(target_, firstRow + k, 0), 1);
  }

 private:
  const Converter& convert_;
  const PixelTarget& target_;
};

// The target's memory as the pipeline's thread that faults it in sees it.
void DescribeTarget(const PixelTarget& target, PipelineShape& shape) {
  const std::size_t rowBytes = static_cast<std::size_t>(target.Width) * 4;
  const std::size_t rows = target.Height - 1;
  if (target.RowStride >= 0) {
    shape.memory = target.TopRow;
    shape.memoryLength = rows * static_cast<std::size_t>(target.RowStride) + rowBytes;
    shape.ascending = true;
  } else {
    const std::size_t stride = static_cast<std::size_t>(-(target.RowStride + 1)) + 1;
    shape.memory = target.TopRow - rows * stride;
    shape.memoryLength = rows * stride + rowBytes;
    shape.ascending = false;
  }
}

void FinishCgbi(const PixelTarget& target) {
  for (std::uint32_t y = 0; y < target.Height; ++y)
    FinishCgbiRow(TargetPixel(target, y, 0), target.Width);
}

// Inflates the image data and reconstructs the picture into the target, whose size is the
// image's. A large picture that is not interlaced is decoded on several threads (the
// pipeline); the bytes and the verdict are the single thread's.
PngStatus DecodeImage(const ChunkState& s, std::span<const std::uint8_t> file,
                      const PngDecodeOptions& options, const PixelTarget& target) {
  const Header& h = s.header;
  Pass passes[7];
  std::uint64_t needed = 0;
  const unsigned passCount = MakePasses(h, passes, needed);

  std::uint64_t longestRow = 0;
  for (unsigned p = 0; p < passCount; ++p)
    longestRow = std::max(longestRow, passes[p].rowBytes);
  if (!FitsSize(needed) || !FitsSize(kRowBuffers * longestRow + 1)) {
    return Fail(PngError::OutOfMemory);
  }
  // CgBI's exchange of red and blue is a conversion to the other order.
  PixelOrder order = target.Order;
  if (s.cgbi) order = order == PixelOrder::Rgba ? PixelOrder::Bgra : PixelOrder::Rgba;

  const unsigned threads =
      options.Threads == 0 ? PipelineAutomaticThreads(needed) : options.Threads;
  if (threads >= 2 && h.interlace == 0) {
    const Converter converter(s, order);
    const TargetRows writer(converter, target);
    PipelineShape shape;
    shape.height = h.height;
    shape.rowBytes = static_cast<std::size_t>(passes[0].rowBytes);
    shape.bytesPerPixel = h.bytesPerPixel;
    DescribeTarget(target, shape);
    ImageDataPieces data(file, s);
    const PipelineOutcome outcome =
        RunPipeline(data, s.imageDataLength, !s.cgbi, shape, writer, threads);
    if (outcome.ran) {
      if (outcome.inflate != InflateError::None) return InflateStatus(outcome.inflate);
      if (outcome.rows < h.height) return Fail(PngError::ImageDataTooShort, "IDAT");
      if (s.cgbi) FinishCgbi(target);
      return {};
    }
    // The pipeline could not start (no thread, no memory for its ring, rows too long for
    // it): nothing has been written, and the decode goes on on this thread alone.
  }
  const bool direct = h.colourType == 6 && h.depth == 8 && h.interlace == 0;
  const bool swap = direct && order == PixelOrder::Bgra;
  // The row buffers: on the stack for rows of up to 4 KiB (icons), else allocated.
  std::uint8_t localRows[kRowBuffers * 4096];
  std::unique_ptr<std::uint8_t[]> rowBlock;
  std::uint8_t* rows = localRows;
  if (!direct && longestRow > sizeof localRows / kRowBuffers) {
    rowBlock.reset(new (std::nothrow)
                       std::uint8_t[kRowBuffers * static_cast<std::size_t>(longestRow)]);
    if (!rowBlock) return Fail(PngError::OutOfMemory);
    rows = rowBlock.get();
  }
  const Converter converter(s, order);
  ImageDataPieces data(file, s);
  // Unused in the direct case.
  const std::size_t rowSize = direct ? 0 : static_cast<std::size_t>(longestRow);
  Reconstructor reconstruct(h, passes, passCount, converter, target, direct, swap, rows, rowSize);
  std::uint64_t produced = 0;
  const InflateError e = InflateToSink(data, s.imageDataLength, !s.cgbi, reconstruct,
                                       1 + static_cast<std::size_t>(longestRow),
                                       static_cast<std::size_t>(needed), produced);
  if (e != InflateError::None) return InflateStatus(e);
  if (!reconstruct.Done()) return Fail(PngError::ImageDataTooShort, "IDAT");
  if (s.cgbi) FinishCgbi(target);
  return {};
}

// Walks the chunks from the signature: to IEND (s.endChunk is then its offset), or, with
// headerOnly, to the end of IHDR.
PngStatus WalkChunks(std::span<const std::uint8_t> data, bool allow16, bool headerOnly,
                     ChunkState& s) {
  if (data.data() == nullptr || data.size() <= 8) return Fail(PngError::TooShort);
  if (std::memcmp(data.data(), kSignature, 8) != 0) return Fail(PngError::BadSignature);

  const std::size_t size = data.size();
  std::size_t offset = 8;
  for (;;) {
    // Each chunk: length (big-endian), type, data, CRC of type and data. It must lie
    // inside the input, and at least 12 bytes must remain for the next one.
    if (size - offset < 12) return Fail(PngError::ChunkPastEnd);
    const std::uint8_t* chunk = data.data() + offset;
    const std::uint32_t length = Be32(chunk);
    const std::uint8_t* type = chunk + 4;
    const std::uint8_t* body = chunk + 8;
    if (length > size - offset - 12) return Fail(PngError::ChunkPastEnd, type);
    if (kCheckCrc && Crc32(type, static_cast<std::size_t>(length) + 4) != Be32(body + length)) {
      return Fail(PngError::CrcMismatch, type);
    }
    PngStatus status;
    if (IsType(type, "IHDR")) {
      status = ReadHeader(body, length, allow16, s);
      if (status.ok() && headerOnly) return status;
    } else if (IsType(type, "PLTE")) {
      status = ReadPalette(body, length, s);
    } else if (IsType(type, "tRNS")) {
      status = ReadTransparency(body, length, s);
    } else if (IsType(type, "IDAT")) {
      if (!s.haveHeader) return Fail(PngError::ChunkBeforeHeader, type);
      if (s.header.colourType == 3 && s.paletteLength == 0) {
        return Fail(PngError::MissingPalette, type);
      }
      if (length > 0) {
        if (s.imageDataChunks == 0) s.firstImageData = offset;
        ++s.imageDataChunks;
        s.imageDataLength += length;
      }
    } else if (IsType(type, "IEND")) {
      if (!s.haveHeader) return Fail(PngError::ChunkBeforeHeader, type);
      if (s.header.colourType == 3 && s.paletteLength == 0) {
        return Fail(PngError::MissingPalette, type);
      }
      if (s.imageDataLength == 0) return Fail(PngError::NoImageData, type);
      s.endChunk = offset;
      return {};
    } else if (IsType(type, "CgBI")) {
      s.cgbi = true;
    }
    if (!status.ok()) return status;
    offset += 12 + static_cast<std::size_t>(length);
  }
}

PngStatus Decode(std::span<const std::uint8_t> data, const PngDecodeOptions& options,
                 DecodedImage& image) {
  ChunkState s;
  s.skipUnusedPalette = options.SkipUnusedPalette;
  PngStatus status = WalkChunks(data, options.Scale16, false, s);
  if (!status.ok()) return status;
  status = CheckDataCanSuffice(s, data);
  if (!status.ok()) return status;
  const Header& h = s.header;
  const std::uint64_t pixelBytes = static_cast<std::uint64_t>(h.width) * h.height * 4;
  if (!FitsSize(pixelBytes)) return Fail(PngError::OutOfMemory);
  std::unique_ptr<std::uint8_t[]> pixels(new (std::nothrow)
                                             std::uint8_t[static_cast<std::size_t>(pixelBytes)]);
  if (!pixels) return Fail(PngError::OutOfMemory);
  AdviseLargePages(pixels.get(), static_cast<std::size_t>(pixelBytes));
  PixelTarget target;
  target.TopRow = pixels.get();
  target.RowStride = static_cast<std::ptrdiff_t>(h.width) * 4;
  target.Order = PixelOrder::Rgba;
  target.Width = h.width;
  target.Height = h.height;
  status = DecodeImage(s, data, options, target);
  if (!status.ok()) return status;
  image.Width = static_cast<std::int32_t>(h.width);
  image.Height = static_cast<std::int32_t>(h.height);
  image.Pixels = std::move(pixels);
  return {};
}

}  // namespace

const char* PngErrorText(PngError error) {
  switch (error) {
    case PngError::None:
      return "no error";
    case PngError::TooShort:
      return "no data, or too short for a PNG file";
    case PngError::BadSignature:
      return "not a PNG file (bad signature)";
    case PngError::ChunkPastEnd:
      return "the data ends inside a chunk or before the IEND chunk";
    case PngError::CrcMismatch:
      return "CRC mismatch";
    case PngError::BadHeaderLength:
      return "IHDR chunk of a length other than 13";
    case PngError::DuplicateHeader:
      return "a second IHDR chunk";
    case PngError::BadDimensions:
      return "width or height is 0 or above 16777216";
    case PngError::SixteenBit:
      return "16-bit images are not supported";
    case PngError::BadBitDepth:
      return "bit depth other than 1, 2, 4, 8 or 16";
    case PngError::BadColourType:
      return "colour type other than 0, 2, 3, 4 or 6";
    case PngError::BadDepthForColourType:
      return "bit depth not allowed for the colour type";
    case PngError::BadCompressionMethod:
      return "compression method other than 0";
    case PngError::BadFilterMethod:
      return "filter method other than 0";
    case PngError::BadInterlaceMethod:
      return "interlace method other than 0 or 1";
    case PngError::ImageTooLarge:
      return "image too large (over 2^30 bytes of pixels)";
    case PngError::ChunkBeforeHeader:
      return "chunk before IHDR";
    case PngError::BadPalette:
      return "bad palette (length, or a palette in an image without one)";
    case PngError::BadTransparency:
      return "bad transparency (after image data, longer than the palette, or a wrong length)";
    case PngError::MissingPalette:
      return "palette image without a palette";
    case PngError::NoImageData:
      return "no image data";
    case PngError::BadZlibHeader:
      return "bad zlib header";
    case PngError::BadDeflateData:
      return "damaged compressed data";
    case PngError::AdlerMismatch:
      return "Adler-32 mismatch in the image data";
    case PngError::ImageDataTooShort:
      return "image data too short for the image";
    case PngError::OutOfMemory:
      return "out of memory";
    case PngError::TargetMismatch:
      return "the target's width or height differs from the image's";
  }
  return "unknown error";
}

std::string PngStatusText(const PngStatus& status) {
  std::string text = PngErrorText(status.Error);
  if (status.Error == PngError::None || status.Chunk[0] == '\0') return text;
  text += " (chunk ";
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<unsigned char>(status.Chunk[i]);
    if (c >= 0x20 && c < 0x7F) {
      text += static_cast<char>(c);
    } else {
      text += "\\x";
      text += kHex[c >> 4];
      text += kHex[c & 15];
    }
  }
  text += ')';
  return text;
}

PngStatus ReadPngHeader(std::span<const std::uint8_t> data, PngHeader& header,
                        const PngDecodeOptions& options) {
  ChunkState s;
  const PngStatus status = WalkChunks(data, options.Scale16, true, s);
  if (!status.ok()) return status;
  header.Width = s.header.width;
  header.Height = s.header.height;
  header.BitDepth = static_cast<std::uint8_t>(s.header.depth);
  header.ColourType = static_cast<std::uint8_t>(s.header.colourType);
  header.Interlace = static_cast<std::uint8_t>(s.header.interlace);
  return {};
}

PngStatus DecodePngInto(std::span<const std::uint8_t> data, const PngDecodeOptions& options,
                        const PixelTarget& target) {
  ChunkState s;
  s.skipUnusedPalette = options.SkipUnusedPalette;
  PngStatus status = WalkChunks(data, options.Scale16, false, s);
  if (!status.ok()) return status;
  const Header& h = s.header;
  const std::uint64_t rowBytes = static_cast<std::uint64_t>(h.width) * 4;
  const std::uint64_t stride = target.RowStride < 0
                                   ? static_cast<std::uint64_t>(-(target.RowStride + 1)) + 1
                                   : static_cast<std::uint64_t>(target.RowStride);
  if (target.TopRow == nullptr || target.Width != h.width || target.Height != h.height ||
      (h.height > 1 && stride < rowBytes)) {
    return Fail(PngError::TargetMismatch);
  }
  status = CheckDataCanSuffice(s, data);
  if (!status.ok()) return status;
  return DecodeImage(s, data, options, target);
}

PngStatus DecodePngDetailed(std::span<const std::uint8_t> data, const PngDecodeOptions& options,
                            DecodedImage& image) {
  image.Pixels.reset();
  image.Width = 0;
  image.Height = 0;
  return Decode(data, options, image);
}

PngStatus DecodePngDetailed(std::span<const std::uint8_t> data, DecodedImage& image) {
  image.Pixels.reset();
  image.Width = 0;
  image.Height = 0;
  return Decode(data, {}, image);
}

bool DecodePng(const std::uint8_t* data, std::uint32_t size, DecodedImage& image) {
  image.Pixels.reset();
  image.Width = 0;
  image.Height = 0;
  if (data == nullptr) return false;
  return Decode(std::span<const std::uint8_t>(data, size), {}, image).ok();
}

}  // namespace pixvue
