// The PNG decoder as the plain algorithm: walk and check every chunk, collect the image
// data, inflate it whole, then undo the filters row by row through two row buffers and
// read every sample with one general reader.
#include "tests/reference/reference_png.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace pixvue::reference {
namespace {

#if defined(PIXVUE_FUZZ_SKIP_CHECKSUMS)
// With the macro defined, a chunk whose stored CRC does not match is still read, so altered input
// gets as far as the code behind the check.
constexpr bool kCheckCrc = false;
#else
constexpr bool kCheckCrc = true;
#endif

// Reads four bytes, high byte first, so 00 00 01 2C gives 300. The caller makes sure that four
// bytes are there.
std::uint32_t Be32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

struct Entry {
  std::uint8_t r, g, b, a;
};

// Decides how PLTE is read: None refuses it, Colours takes three bytes an entry, ColoursWithAlpha
// four. Colour type 3 starts at Colours, and a tRNS chunk moves it on.
enum class PaletteState { None, Colours, ColoursWithAlpha };

struct PngHeader {
  std::uint32_t width = 0, height = 0;
  unsigned depth = 0, colourType = 0, interlace = 0, channels = 0, bytesPerPixel = 0;
  std::vector<Entry> palette;
  PaletteState paletteState = PaletteState::None;
  // The tRNS values as stored, one per channel and not yet scaled; empty while there is no colour
  // key. keyTwoBytes tells Reconstruct which scale they are in.
  std::vector<std::uint16_t> key;
  bool keyTwoBytes = false;
  bool cgbi = false;
  std::vector<std::uint8_t> imageData;
};

// Picks the neighbour closest to a + b - c, ties going to a, then b. With a = 50, b = 60, c = 55
// the estimate is 55, the distances are 5, 5 and 0, and c is returned.
unsigned Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = p > a ? p - a : a - p;
  const int pb = p > b ? p - b : b - p;
  const int pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return static_cast<unsigned>(a);
  if (pb <= pc) return static_cast<unsigned>(b);
  return static_cast<unsigned>(c);
}

// The sample at index i of a row (samples counted across channels).
unsigned Sample(const std::vector<std::uint8_t>& row, std::size_t i, unsigned depth) {
  if (depth == 8) return row[i];
  const std::size_t bit = i * depth;
  const unsigned byte = row[bit / 8];
  // The first sample of a byte sits in its high bits. At depth 2, sample 5 starts at bit 10, so it
  // is in byte 1 with shift 8 - 2 - 2 = 4.
  const unsigned shift = 8 - depth - static_cast<unsigned>(bit % 8);
  return (byte >> shift) & ((1u << depth) - 1);
}

// Needs image.pixels already sized to width * height * 4 and zeroed, as Decode leaves it. Both
// layouts share one loop: a plain image is a single pass with start 0, 0 and step 1, 1.
bool Reconstruct(const PngHeader& h, const std::vector<std::uint8_t>& raw, Image& image) {
  static const unsigned kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                         {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  static const unsigned kWhole[1][4] = {{0, 0, 1, 1}};
  const unsigned passCount = h.interlace ? 7 : 1;
  // Scales a sample so that the highest value of its depth becomes 65535: 1 * 65535, 3 * 21845, 15
  // * 4369, 255 * 257.
  const std::uint32_t factor = h.depth == 1   ? 65535
                               : h.depth == 2 ? 21845
                               : h.depth == 4 ? 4369
                                              : 257;
  std::size_t pos = 0;
  std::vector<std::uint8_t> row(16), prev(16);
  for (unsigned p = 0; p < passCount; ++p) {
    const unsigned* v = h.interlace ? kPasses[p] : kWhole[0];
    const std::uint32_t x0 = v[0], y0 = v[1], dx = v[2], dy = v[3];
    // Counts the columns x0, x0 + dx and so on below the width. Width 13 in the second pass (start
    // 4, step 8) gives 13 / 8 = 1, plus 1 because 4 < 5: columns 4 and 12.
    const std::uint32_t pw = h.width / dx + (x0 < h.width % dx ? 1 : 0);
    const std::uint32_t ph = h.height / dy + (y0 < h.height % dy ? 1 : 0);
    // An empty pass has no bytes in the stream, not even filter bytes, so pos must stay where it
    // is.
    if (pw == 0 || ph == 0) continue;
    const std::size_t rowBytes =
        static_cast<std::size_t>((static_cast<std::uint64_t>(pw) * h.channels * h.depth + 7) / 8);
    if (row.size() < rowBytes) row.resize(rowBytes);
    if (prev.size() < rowBytes) prev.resize(rowBytes);
    // A pass starts with no row above it, and the buffer still holds a row of the pass before.
    std::fill(prev.begin(), prev.end(), 0);
    for (std::uint32_t j = 0; j < ph; ++j) {
      if (raw.size() - pos < 1 + rowBytes) return false;
      const unsigned filter = raw[pos];
      std::memcpy(row.data(), raw.data() + pos + 1, rowBytes);
      pos += 1 + rowBytes;
      const std::size_t bpp = h.bytesPerPixel;
      // Works in place from left to right, so row[i - bpp] is already restored when it is used,
      // and prev holds the finished row above.
      for (std::size_t i = 0; i < rowBytes; ++i) {
        const unsigned left = i >= bpp ? row[i - bpp] : 0;
        const unsigned above = prev[i];
        const unsigned upperLeft = i >= bpp ? prev[i - bpp] : 0;
        unsigned add = 0;
        if (filter == 1) add = left;
        if (filter == 2) add = above;
        // The sum is halved before any cut to a byte: 200 and 100 give 150, not 22.
        if (filter == 3) add = (left + above) / 2;
        if (filter == 4)
          add = Paeth(static_cast<int>(left), static_cast<int>(above), static_cast<int>(upperLeft));
        row[i] = static_cast<std::uint8_t>(row[i] + add);
      }
      const std::size_t y = y0 + static_cast<std::size_t>(j) * dy;
      for (std::uint32_t i = 0; i < pw; ++i) {
        const std::size_t x = x0 + static_cast<std::size_t>(i) * dx;
        std::uint8_t* out = image.pixels.data() + (y * h.width + x) * 4;
        const std::size_t first = static_cast<std::size_t>(i) * h.channels;
        if (h.colourType == 3) {
          const unsigned index = Sample(row, first, h.depth);
          // An index past the palette writes nothing, and the pixel keeps the zeros from Decode.
          if (index < h.palette.size()) {
            const Entry& e = h.palette[index];
            out[0] = e.r;
            out[1] = e.g;
            out[2] = e.b;
            out[3] = e.a;
          }
          continue;
        }
        std::uint32_t s[4];
        for (unsigned c = 0; c < h.channels; ++c)
          s[c] = Sample(row, first + c, h.depth) * factor;
        std::uint32_t r, g, b, a;
        switch (h.colourType) {
          case 0:
            r = g = b = s[0];
            a = 65535;
            break;
          case 4:
            r = g = b = s[0];
            a = s[1];
            break;
          case 2:
            r = s[0];
            g = s[1];
            b = s[2];
            a = 65535;
            break;
          default:
            r = s[0];
            g = s[1];
            b = s[2];
            a = s[3];
            break;
        }
        if (h.colourType == 0 || h.colourType == 2) {
          std::uint32_t k[3] = {};
          bool usable = h.key.size() == (h.colourType == 0 ? 1u : 3u);
          for (std::size_t c = 0; usable && c < h.key.size(); ++c) {
            // A two-byte key is in the units of the image's depth; one above the highest sample,
            // such as 300 at depth 8, switches the key off. A one-byte key is in 8-bit units at
            // any depth: at depth 4 the byte 85 becomes 21845 and matches sample 5, since 5 * 4369
            // is the same.
            if (h.keyTwoBytes) {
              if (h.key[c] > (1u << h.depth) - 1) usable = false;
              k[c] = h.key[c] * factor;
            } else {
              k[c] = h.key[c] * 257u;
            }
          }
          if (usable && h.colourType == 0 && r == k[0] && g == k[0] && b == k[0]) a = 0;
          if (usable && h.colourType == 2 && r == k[0] && g == k[1] && b == k[2]) a = 0;
        }
        out[0] = static_cast<std::uint8_t>(r >> 8);
        out[1] = static_cast<std::uint8_t>(g >> 8);
        out[2] = static_cast<std::uint8_t>(b >> 8);
        out[3] = static_cast<std::uint8_t>(a >> 8);
      }
      std::swap(row, prev);
    }
  }
  return true;
}

bool Decode(const std::uint8_t* data, std::size_t size, Image& image) {
  static const std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  if (data == nullptr || size <= 8 || std::memcmp(data, kSignature, 8) != 0) return false;
  PngHeader h;
  bool haveHeader = false;
  std::size_t offset = 8;
  for (;;) {
    // Twelve bytes are the least a chunk takes: length, type and CRC of four each. Input that ends
    // after a whole chunk without an IEND fails here.
    if (offset + 12 > size) return false;
    const std::uint32_t length = Be32(data + offset);
    const std::uint8_t* type = data + offset + 4;
    const std::uint8_t* body = data + offset + 8;
    // Summed in 64 bits, so a length near 2^32 cannot wrap around where size_t has 32.
    if (static_cast<std::uint64_t>(offset) + 12 + length > size) return false;
    if (kCheckCrc && Crc32(type, std::size_t{length} + 4) != Be32(body + length)) return false;
    // offset moves on before the chunk is looked at; type and body still point into this one, and
    // an unknown type is skipped.
    offset += 12 + std::size_t{length};
    const auto is = [type](const char* name) { return std::memcmp(type, name, 4) == 0; };
    if (is("IHDR")) {
      if (haveHeader || length != 13) return false;
      h.width = Be32(body);
      h.height = Be32(body + 4);
      h.depth = body[8];
      h.colourType = body[9];
      h.interlace = body[12];
      if (h.width < 1 || h.width > (1u << 24) || h.height < 1 || h.height > (1u << 24)) {
        return false;
      }
      if (h.depth != 1 && h.depth != 2 && h.depth != 4 && h.depth != 8) return false;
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
          return false;
      }
      if ((h.colourType == 2 || h.colourType == 4 || h.colourType == 6) && h.depth != 8) {
        return false;
      }
      if (body[10] != 0 || body[11] != 0 || h.interlace > 1) return false;
      const std::uint32_t c = h.colourType == 3 ? 4 : h.channels;
      // Dividing keeps the limit of 2^30 bytes free of overflow. At width 16384 with four bytes a
      // pixel the quotient is 16384, so that height passes and 16385 fails. Palette images count
      // four bytes, as if expanded.
      if ((1u << 30) / h.width / c < h.height) return false;
      h.bytesPerPixel = h.depth < 8 ? 1 : h.channels;
      if (h.colourType == 3) h.paletteState = PaletteState::Colours;
      haveHeader = true;
    } else if (is("PLTE")) {
      if (!haveHeader) return false;
      if (h.paletteState == PaletteState::Colours) {
        if (length % 3 != 0) return false;
        h.palette.clear();
        for (std::uint32_t i = 0; i < length; i += 3) {
          h.palette.push_back({body[i], body[i + 1], body[i + 2], 255});
        }
      } else if (h.paletteState == PaletteState::ColoursWithAlpha) {
        if (length % 4 != 0) return false;
        h.palette.clear();
        for (std::uint32_t i = 0; i < length; i += 4) {
          h.palette.push_back({body[i], body[i + 1], body[i + 2], body[i + 3]});
        }
      } else {
        return false;
      }
    } else if (is("tRNS")) {
      if (!haveHeader || !h.imageData.empty()) return false;
      if (h.colourType == 3) {
        if (h.palette.empty() || h.palette.size() < length) return false;
        for (std::uint32_t i = 0; i < length; ++i)
          h.palette[i].a = body[i];
        h.paletteState = PaletteState::ColoursWithAlpha;
      } else {
        const unsigned c = h.channels;
        h.key.clear();
        // The length alone tells the two forms apart: with one channel 1 or 2 bytes, with three 3
        // or 6. Two and four channels take just the one-byte form, and Reconstruct does not look
        // at their key.
        if (length == c) {
          h.keyTwoBytes = false;
          for (unsigned i = 0; i < c; ++i)
            h.key.push_back(body[i]);
        } else if (length == 2 * c && c % 2 == 1) {
          h.keyTwoBytes = true;
          for (unsigned i = 0; i < c; ++i) {
            h.key.push_back(static_cast<std::uint16_t>((body[2 * i] << 8) | body[2 * i + 1]));
          }
        } else {
          return false;
        }
      }
    } else if (is("IDAT")) {
      if (!haveHeader) return false;
      if (h.colourType == 3 && h.palette.empty()) return false;
      h.imageData.insert(h.imageData.end(), body, body + length);
    } else if (is("IEND")) {
      if (!haveHeader) return false;
      if (h.colourType == 3 && h.palette.empty()) return false;
      if (h.imageData.empty()) return false;
      break;
    } else if (is("CgBI")) {
      h.cgbi = true;
    }
  }
  std::vector<std::uint8_t> raw;
  if (!Inflate(h.imageData.data(), h.imageData.size(), !h.cgbi, raw)) return false;
  // The rows need this many inflated bytes; failing before the pixels are allocated gives
  // the same verdict as failing while they are filled.
  std::uint64_t needed = 0;
  for (unsigned p = 0; p < (h.interlace ? 7u : 1u); ++p) {
    static const unsigned kStart[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
    static const unsigned kStep[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
    const unsigned x0 = h.interlace ? kStart[p][0] : 0, y0 = h.interlace ? kStart[p][1] : 0;
    const unsigned dx = h.interlace ? kStep[p][0] : 1, dy = h.interlace ? kStep[p][1] : 1;
    const std::uint64_t pw = h.width / dx + (x0 < h.width % dx ? 1 : 0);
    const std::uint64_t ph = h.height / dy + (y0 < h.height % dy ? 1 : 0);
    // The same row sizes as in Reconstruct, plus one filter byte a row. A plain 10 x 2 image of
    // one channel at depth 1 needs 2 * (1 + 2) = 6 bytes. Surplus inflated bytes are accepted.
    if (pw != 0 && ph != 0) needed += ph * (1 + (pw * h.channels * h.depth + 7) / 8);
  }
  if (raw.size() < needed) return false;
  image.width = h.width;
  image.height = h.height;
  image.pixels.assign(static_cast<std::size_t>(h.width) * h.height * 4, 0);
  if (!Reconstruct(h, raw, image)) return false;
  if (h.cgbi) {
    // CgBI pixels come as B, G, R multiplied by alpha. After the swap, 64 at alpha 128 becomes 64
    // * 255 / 128 = 127; alpha 0 is left alone, as it cannot divide.
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
      std::uint8_t* p = image.pixels.data() + i;
      std::swap(p[0], p[2]);
      if (p[3] != 0) {
        for (int c = 0; c < 3; ++c)
          p[c] = static_cast<std::uint8_t>(p[c] * 255 / p[3]);
      }
    }
  }
  return true;
}

}  // namespace

// image is reset first and again on failure, so a caller gets a full picture or an empty one.
// Running out of memory counts as failure.
bool DecodePng(const std::uint8_t* data, std::size_t size, Image& image) {
  image = Image{};
  bool ok = false;
  try {
    ok = Decode(data, size, image);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (!ok) image = Image{};
  return ok;
}

}  // namespace pixvue::reference
