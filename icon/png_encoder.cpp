#include "icon/png_encoder.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <limits>
#include <new>

#include "png/crc32.h"

namespace pixvue {
namespace {

using Bytes = std::vector<std::uint8_t>;

void PutBe32(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void PutChunk(Bytes& png, const char* type, const std::uint8_t* data, std::size_t size) {
  PutBe32(png, static_cast<std::uint32_t>(size));
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  if (size > 0) png.insert(png.end(), data, data + size);
  PutBe32(png, Crc32(png.data() + start, png.size() - start));
}

inline std::uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = p > a ? p - a : a - p;
  const int pb = p > b ? p - b : b - p;
  const int pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  if (pb <= pc) return static_cast<std::uint8_t>(b);
  return static_cast<std::uint8_t>(c);
}

// The row filtered with filter type (0 None, 1 Sub, 2 Up, 3 Average, 4 Paeth) into out;
// prior is the row above (zeros for the first row), bpp the bytes per pixel.
void FilterRow(int type, const std::uint8_t* row, const std::uint8_t* prior, std::size_t length,
               std::size_t bpp, std::uint8_t* out) {
  switch (type) {
    case 0:
      std::memcpy(out, row, length);
      return;
    case 1:
      for (std::size_t i = 0; i < length; ++i)
        out[i] = static_cast<std::uint8_t>(row[i] - (i >= bpp ? row[i - bpp] : 0));
      return;
    case 2:
      for (std::size_t i = 0; i < length; ++i)
        out[i] = static_cast<std::uint8_t>(row[i] - prior[i]);
      return;
    case 3:
      for (std::size_t i = 0; i < length; ++i) {
        const int left = i >= bpp ? row[i - bpp] : 0;
        out[i] = static_cast<std::uint8_t>(row[i] - ((left + prior[i]) >> 1));
      }
      return;
    default:
      for (std::size_t i = 0; i < length; ++i) {
        const int left = i >= bpp ? row[i - bpp] : 0;
        const int upLeft = i >= bpp ? prior[i - bpp] : 0;
        out[i] = static_cast<std::uint8_t>(row[i] - Paeth(left, prior[i], upLeft));
      }
      return;
  }
}

// The filtered bytes' sum of magnitudes, each byte taken as a signed value.
std::uint64_t SignedMagnitude(const std::uint8_t* bytes, std::size_t length) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < length; ++i)
    sum += bytes[i] < 128 ? bytes[i] : 256u - bytes[i];
  return sum;
}

// How the rows' filters are chosen.
enum class FilterChoice : std::uint8_t {
  PerRow,    // the filter of least signed magnitude, row by row
  NoFilter,  // filter type 0 throughout (best for flat, few-coloured pictures)
  AllPaeth,  // filter type 4 throughout
};

// The picture's rows (channels bytes per pixel) with a filter byte before each.
bool FilterImage(const RgbaView& image, int channels, FilterChoice choice, Bytes& out) {
  const std::size_t width = static_cast<std::size_t>(image.Width);
  const std::size_t height = static_cast<std::size_t>(image.Height);
  const std::size_t length = width * static_cast<std::size_t>(channels);
  const std::size_t bpp = static_cast<std::size_t>(channels);
  Bytes current(length), prior(length, 0);
  std::array<Bytes, 5> trial;
  for (Bytes& t : trial)
    t.resize(length);
  out.resize((length + 1) * height);
  std::uint8_t* to = out.data();
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* in = image.Pixels.data() + y * width * 4;
    if (channels == 4) {
      std::memcpy(current.data(), in, length);
    } else {
      for (std::size_t x = 0; x < width; ++x) {
        current[3 * x] = in[4 * x];
        current[3 * x + 1] = in[4 * x + 1];
        current[3 * x + 2] = in[4 * x + 2];
      }
    }
    int best = 0;
    if (choice == FilterChoice::PerRow) {
      std::uint64_t bestSum = std::numeric_limits<std::uint64_t>::max();
      for (int type = 0; type < 5; ++type) {
        FilterRow(type, current.data(), prior.data(), length, bpp,
                  trial[static_cast<std::size_t>(type)].data());
        const std::uint64_t sum =
            SignedMagnitude(trial[static_cast<std::size_t>(type)].data(), length);
        if (sum < bestSum) {
          bestSum = sum;
          best = type;
        }
      }
    } else {
      best = choice == FilterChoice::NoFilter ? 0 : 4;
      FilterRow(best, current.data(), prior.data(), length, bpp,
                trial[static_cast<std::size_t>(best)].data());
    }
    *to++ = static_cast<std::uint8_t>(best);
    std::memcpy(to, trial[static_cast<std::size_t>(best)].data(), length);
    to += length;
    current.swap(prior);
  }
  return true;
}

// The zlib stream of data at the highest compression level with the given strategy.
bool Compress(const Bytes& data, int strategy, Bytes& out) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15, 9, strategy) != Z_OK) return false;
  out.resize(deflateBound(&stream, static_cast<uLong>(data.size())));
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return status == Z_STREAM_END;
}

bool AllOpaque(const RgbaView& image) {
  const std::size_t bytes = image.Pixels.size();
  for (std::size_t i = 3; i < bytes; i += 4) {
    if (image.Pixels[i] != 255) return false;
  }
  return true;
}

Bytes Encode(const RgbaView& image, PngEffort effort) {
  const int channels = AllOpaque(image) ? 3 : 4;
  // zlib takes its input length as a 32-bit count.
  if ((static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(channels) + 1) *
          static_cast<std::size_t>(image.Height) >
      std::numeric_limits<uInt>::max() / 2) {
    return {};
  }

  struct Trial {
    FilterChoice Filters;
    int Strategy;
  };
  static constexpr Trial kFast[] = {{FilterChoice::PerRow, Z_DEFAULT_STRATEGY}};
  static constexpr Trial kSmallest[] = {{FilterChoice::PerRow, Z_DEFAULT_STRATEGY},
                                        {FilterChoice::PerRow, Z_FILTERED},
                                        {FilterChoice::NoFilter, Z_DEFAULT_STRATEGY},
                                        {FilterChoice::AllPaeth, Z_DEFAULT_STRATEGY},
                                        {FilterChoice::AllPaeth, Z_FILTERED}};
  const std::span<const Trial> trials =
      effort == PngEffort::Fast ? std::span<const Trial>(kFast) : std::span<const Trial>(kSmallest);

  Bytes best;
  Bytes filtered, compressed;
  FilterChoice filteredAs{};
  bool haveFiltered = false;
  for (const Trial& trial : trials) {
    if (!haveFiltered || filteredAs != trial.Filters) {
      if (!FilterImage(image, channels, trial.Filters, filtered)) return {};
      filteredAs = trial.Filters;
      haveFiltered = true;
    }
    if (!Compress(filtered, trial.Strategy, compressed)) return {};
    if (best.empty() || compressed.size() < best.size()) best.swap(compressed);
  }

  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  png.reserve(8 + 25 + 12 + best.size() + 12 + (best.size() >> 20) * 12);
  Bytes header;
  PutBe32(header, static_cast<std::uint32_t>(image.Width));
  PutBe32(header, static_cast<std::uint32_t>(image.Height));
  header.insert(header.end(), {8, static_cast<std::uint8_t>(channels == 4 ? 6 : 2), 0, 0, 0});
  PutChunk(png, "IHDR", header.data(), header.size());
  // Image data in chunks of at most 1 MiB, well under the format's limit of 2^31 - 1.
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  for (std::size_t at = 0; at < best.size(); at += kChunk)
    PutChunk(png, "IDAT", best.data() + at, std::min(kChunk, best.size() - at));
  PutChunk(png, "IEND", nullptr, 0);
  return png;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const RgbaView& image, PngEffort effort) {
  if (image.Width <= 0 || image.Height <= 0 ||
      image.Pixels.size() <
          static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height) * 4) {
    return {};
  }
  try {
    return Encode(image, effort);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

}  // namespace pixvue
