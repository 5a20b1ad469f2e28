#include "icon/png_encoder.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>
#include <thread>

#include "png/adler32.h"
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
  None = 0,  // one filter type on every row: 0 None (best for flat, few-coloured pictures),
  Sub = 1,   // 1 Sub, 2 Up (rows that repeat the row above), 3 Average, 4 Paeth
  Up = 2,
  Average = 3,
  Paeth = 4,
  PerRow,  // the filter of least signed magnitude, row by row
};

// The picture's rows, each with its filter byte before it.
bool FilterImage(const RgbaView& image, FilterChoice choice, Bytes& out) {
  const std::size_t width = static_cast<std::size_t>(image.Width);
  const std::size_t height = static_cast<std::size_t>(image.Height);
  constexpr std::size_t bpp = 4;
  const std::size_t length = width * bpp;
  const Bytes zeros(length, 0);  // the row above the first
  std::array<Bytes, 5> trial;
  for (Bytes& t : trial)
    t.resize(length);
  out.resize((length + 1) * height);
  std::uint8_t* to = out.data();
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* current = image.Pixels.data() + y * length;
    const std::uint8_t* prior = y == 0 ? zeros.data() : current - length;
    int best = 0;
    if (choice == FilterChoice::PerRow) {
      std::uint64_t bestSum = std::numeric_limits<std::uint64_t>::max();
      for (int type = 0; type < 5; ++type) {
        FilterRow(type, current, prior, length, bpp, trial[static_cast<std::size_t>(type)].data());
        const std::uint64_t sum =
            SignedMagnitude(trial[static_cast<std::size_t>(type)].data(), length);
        if (sum < bestSum) {
          bestSum = sum;
          best = type;
        }
      }
    } else {
      best = static_cast<int>(choice);
      FilterRow(best, current, prior, length, bpp, trial[static_cast<std::size_t>(best)].data());
    }
    *to++ = static_cast<std::uint8_t>(best);
    std::memcpy(to, trial[static_cast<std::size_t>(best)].data(), length);
    to += length;
  }
  return true;
}

// How hard zlib looks for matches.
enum class Matching : std::uint8_t {
  Quick,  // short chains (level 9's lazy matching, chains of 32): PngEffort::Quick
  Tuned,  // level 9's matching with shorter chains (below)
  Full,   // level 9 as zlib has it
};

// Deflates data[from, to) as raw deflate blocks, primed with up to 32 KiB of the data
// before from (so that matches reach back across the cut as in one stream); the last piece
// ends the stream, the others end on a byte boundary (an empty stored block) so that the
// pieces can be joined.

bool DeflatePiece(const Bytes& data, std::size_t from, std::size_t to, int strategy,
                  Matching matching, bool last, Bytes& out) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, strategy) != Z_OK) {
    return false;
  }
  // Tuned: level 9's matching with a quarter of its chain length, cut to a quarter again
  // once a match of 8 bytes is found: on 87 icon-theme pictures at 256 pixels (one piece each)
  // this was 1.6% larger in all than level 9 itself and took 2.4 times less time on average
  // (26 ms to 11 ms; 136 ms to 51 ms on the slowest), still 10% smaller in all than
  // ImageMagick's entries and smaller on every one.
  bool ok = matching == Matching::Full    ? true
            : matching == Matching::Tuned ? deflateTune(&stream, 8, 258, 258, 1024) == Z_OK
                                          : deflateTune(&stream, 4, 16, 32, 32) == Z_OK;
  constexpr std::size_t kWindow = 32768;
  const std::size_t primed = std::min(from, kWindow);
  if (ok && primed > 0) {
    ok = deflateSetDictionary(&stream, data.data() + from - primed, static_cast<uInt>(primed)) ==
         Z_OK;
  }
  if (ok) {
    out.resize(deflateBound(&stream, static_cast<uLong>(to - from)) + 16);
    stream.next_in = const_cast<Bytef*>(data.data() + from);
    stream.avail_in = static_cast<uInt>(to - from);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    ok = last ? status == Z_STREAM_END
              : status == Z_OK && stream.avail_in == 0 && stream.avail_out > 0;
    out.resize(stream.total_out);
  }
  deflateEnd(&stream);
  return ok;
}

// Runs work(0) .. work(count - 1), each on a thread of its own where the system gives one
// (when threaded; otherwise one after another on this thread).
template <typename Work>
void RunEach(std::size_t count, bool threaded, Work work) {
  std::vector<std::thread> threads;
  for (std::size_t k = 1; k < count; ++k) {
    if (threaded) {
      try {
        threads.emplace_back(work, k);
        continue;
      } catch (const std::system_error&) {
        // No thread for it: it runs here.
      }
    }
    work(k);
  }
  work(0);
  for (std::thread& thread : threads)
    thread.join();
}

// The zlib stream of data at the highest compression level with the given strategy and
// matching. In pieces, data of more than kPieceBytes is cut into up to four pieces deflated
// on threads of their own and joined: each piece sees the 32 KiB before it, so the stream
// is some hundred bytes longer than one made in one go (each piece ends its block), in a
// fraction of the time.
bool Compress(const Bytes& data, int strategy, Matching matching, bool threaded, Bytes& out,
              bool in_pieces = true) {
  constexpr std::size_t kPieceBytes = 64 * 1024;
  const std::size_t pieces =
      in_pieces ? std::clamp<std::size_t>(data.size() / kPieceBytes, 1, 4) : 1;
  std::vector<Bytes> parts(pieces);
  std::vector<char> done(pieces, 0);
  auto piece = [&](std::size_t k) {
    try {
      done[k] = DeflatePiece(data, data.size() * k / pieces, data.size() * (k + 1) / pieces,
                             strategy, matching, k + 1 == pieces, parts[k]);
    } catch (const std::bad_alloc&) {
      done[k] = 0;
    }
  };
  RunEach(pieces, threaded, piece);
  if (std::find(done.begin(), done.end(), 0) != done.end()) return false;

  // The zlib wrapper: a header for deflate with a 32 KiB window at the highest level, the
  // pieces, and the Adler-32 of all the data, most significant byte first.
  out.assign({0x78, 0xDA});
  for (const Bytes& part : parts)
    out.insert(out.end(), part.begin(), part.end());
  PutBe32(out, Adler32(data.data(), data.size()));
  return true;
}

// One way of writing the picture's rows: a filter choice and a zlib strategy.
struct Trial {
  FilterChoice Filters = FilterChoice::PerRow;
  int Strategy = Z_DEFAULT_STRATEGY;
  Bytes Rows;                // the filtered rows
  std::size_t Estimate = 0;  // the length of Stream; 0 when it failed
  Bytes Stream;              // the rows compressed
};

// The smallest zlib stream of the picture's rows that the trials find. Every filter choice
// (each of the five filter types on every row, and the least-magnitude filter row by row,
// that one also with zlib's strategy for filtered data, which takes fewer string matches
// and more literals) is compressed with level 9's matching on shorter chains (Tuned), in
// one piece; the two shortest are compressed again at level 9 in full, and the shortest of
// all kept. Ranked by quick matching (chains of 32) instead, the best three at level 9
// missed the best of all seven by up to 3.9% on Debian's 256-pixel theme icons as 8-bit
// RGBA, the best one by this ranking by 2.7%; with the best two of this ranking the result
// is within 0.1% of level 9 with any one filter throughout and of Pillow's optimised files
// on those icons, within 0.3% on 58 wallpapers made 256 pixels, for a quarter more time
// than the quick ranking. Full matching goes in pieces where the stream is long enough
// (32 KiB) for the joins to cost under 1%.
bool SmallestStream(const RgbaView& image, bool threaded, std::span<const std::uint8_t> known,
                    Bytes& best) {
  std::array<Trial, 7> trials;
  for (int type = 0; type < 5; ++type)
    trials[static_cast<std::size_t>(type)].Filters = static_cast<FilterChoice>(type);
  trials[6].Strategy = Z_FILTERED;
  RunEach(trials.size(), threaded, [&](std::size_t k) {
    Trial& trial = trials[k];
    try {
      if (FilterImage(image, trial.Filters, trial.Rows) &&
          Compress(trial.Rows, trial.Strategy, Matching::Tuned, threaded, trial.Stream, false)) {
        trial.Estimate = trial.Stream.size();
      }
    } catch (const std::bad_alloc&) {
      trial.Estimate = 0;
    }
  });
  // The two shortest, then each again in full.
  std::array<Trial*, 7> ranked;
  for (std::size_t k = 0; k < trials.size(); ++k)
    ranked[k] = &trials[k];
  std::stable_sort(ranked.begin(), ranked.end(), [](const Trial* a, const Trial* b) {
    return (a->Estimate - 1) < (b->Estimate - 1);  // a failed trial (0) last
  });
  if (ranked[0]->Estimate == 0) return false;
  // A stream the caller has for these pixels that is well below every trial (by more than
  // the full search gained over the tuned one on any picture tried, up to 9%) is kept as it
  // is.
  if (!known.empty() && known.size() * 10 <= ranked[0]->Estimate * 9) {
    best.assign(known.begin(), known.end());
    return true;
  }
  constexpr std::size_t kFinalists = 2;
  constexpr std::size_t kPiecesFrom = 32 * 1024;
  RunEach(kFinalists, threaded, [&](std::size_t k) {
    Trial& trial = *ranked[k];
    if (trial.Estimate == 0) return;
    try {
      Bytes full;
      if (Compress(trial.Rows, trial.Strategy, Matching::Full, threaded, full,
                   trial.Estimate >= kPiecesFrom) &&
          full.size() < trial.Stream.size()) {
        trial.Stream = std::move(full);
      }
    } catch (const std::bad_alloc&) {
      // The tuned stream stands.
    }
  });
  Trial* chosen = ranked[0];
  for (std::size_t k = 1; k < kFinalists; ++k) {
    if (ranked[k]->Estimate != 0 && ranked[k]->Stream.size() < chosen->Stream.size()) {
      chosen = ranked[k];
    }
  }
  if (!known.empty() && known.size() <= chosen->Stream.size()) {
    best.assign(known.begin(), known.end());
  } else {
    best = std::move(chosen->Stream);
  }
  return true;
}

Bytes Encode(const RgbaView& image, PngEffort effort, bool threaded,
             std::span<const std::uint8_t> known) {
  // zlib takes its input length as a 32-bit count.
  if ((static_cast<std::size_t>(image.Width) * 4 + 1) * static_cast<std::size_t>(image.Height) >
      std::numeric_limits<uInt>::max() / 2) {
    return {};
  }
  Bytes best;
  if (effort == PngEffort::Fast || effort == PngEffort::Quick) {
    Bytes perRow;
    if (!FilterImage(image, FilterChoice::PerRow, perRow) ||
        !Compress(perRow, Z_DEFAULT_STRATEGY,
                  effort == PngEffort::Quick ? Matching::Quick : Matching::Tuned, threaded, best)) {
      return {};
    }
    if (!known.empty() && known.size() <= best.size()) best.assign(known.begin(), known.end());
  } else if (!SmallestStream(image, threaded, known, best)) {
    return {};
  }

  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  png.reserve(8 + 25 + 12 + best.size() + 12 + (best.size() >> 20) * 12);
  Bytes header;
  PutBe32(header, static_cast<std::uint32_t>(image.Width));
  PutBe32(header, static_cast<std::uint32_t>(image.Height));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, the form icon files hold
  PutChunk(png, "IHDR", header.data(), header.size());
  // Image data in chunks of at most 1 MiB, well under the format's limit of 2^31 - 1.
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  for (std::size_t at = 0; at < best.size(); at += kChunk)
    PutChunk(png, "IDAT", best.data() + at, std::min(kChunk, best.size() - at));
  PutChunk(png, "IEND", nullptr, 0);
  return png;
}

}  // namespace

std::span<const std::uint8_t> ImageDataOfRgbaPng(std::span<const std::uint8_t> png, Bytes& joined) {
  // Signature, then IHDR first: 13 bytes of 8-bit RGBA, no interlacing.
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto be32 = [&](std::size_t at) {
    return (std::uint32_t{png[at]} << 24) | (std::uint32_t{png[at + 1]} << 16) |
           (std::uint32_t{png[at + 2]} << 8) | png[at + 3];
  };
  if (png.size() < 8 + 25 || std::memcmp(png.data(), kSignature, 8) != 0 || be32(8) != 13 ||
      std::memcmp(png.data() + 12, "IHDR", 4) != 0 || png[24] != 8 || png[25] != 6 ||
      png[26] != 0 || png[27] != 0 || png[28] != 0) {
    return {};
  }
  std::span<const std::uint8_t> first;
  joined.clear();
  bool in_image_data = false, image_data_done = false;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = be32(at);
    if (length > png.size() - at - 12) return {};
    const std::uint8_t* type = png.data() + at + 4;
    const std::span<const std::uint8_t> data = png.subspan(at + 8, length);
    if (std::memcmp(type, "IDAT", 4) == 0) {
      if (image_data_done) return {};  // pieces apart: no stream of the picture
      if (!in_image_data) {
        first = data;
      } else {
        if (joined.empty()) joined.assign(first.begin(), first.end());
        joined.insert(joined.end(), data.begin(), data.end());
      }
      in_image_data = true;
    } else {
      if (in_image_data) image_data_done = true;
      if (std::memcmp(type, "IEND", 4) == 0) break;
    }
    at += 12 + length;
  }
  if (!in_image_data) return {};
  return joined.empty() ? first : std::span<const std::uint8_t>(joined);
}

std::vector<std::uint8_t> EncodePng(const RgbaView& image, PngEffort effort, bool threaded,
                                    std::span<const std::uint8_t> known) {
  if (image.Width <= 0 || image.Height <= 0 ||
      image.Pixels.size() <
          static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height) * 4) {
    return {};
  }
  try {
    return Encode(image, effort, threaded, known);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

}  // namespace pixvue
