#include "icon/multi_icon.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <system_error>
#include <thread>

#include "icon/png_encoder.h"

namespace pixvue {
namespace {

using Bytes = std::vector<std::uint8_t>;

void PutLe16(std::uint8_t* at, std::uint32_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}
void PutLe32(std::uint8_t* at, std::uint32_t v) {
  PutLe16(at, v & 0xFFFFu);
  PutLe16(at + 2, v >> 16);
}

// Entries up to this many pixels get the encoder's smallest effort; larger ones (only an
// unscaled picture over 256 pixels, with --png and no sizes) one fast pass.
constexpr std::int64_t kSmallestEffortPixels = 256 * 256;

// At most this many threads share the work of one icon.
constexpr unsigned kThreads = 4;

// Pictures whose longer side is above kReduceAbove are scaled to kReducedSide first, where
// every size asked for is at most a quarter of that (see MakeSizedEntries).
constexpr std::int32_t kReduceAbove = 2048;
constexpr std::int32_t kReducedSide = 1024;

// Runs work(i) for every i below count on up to threads threads; the lowest indices start
// first. Where no thread can be had, the rest runs on this one.
void ForEachParallel(std::size_t count, unsigned threads,
                     const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i = next++; i < count; i = next++)
      work(i);
  };
  const std::size_t helpers = std::min<std::size_t>(count, threads) - (count > 0 ? 1 : 0);
  std::vector<std::thread> started;
  try {
    for (std::size_t t = 0; t < helpers; ++t)
      started.emplace_back(worker);
  } catch (const std::system_error&) {
    // Fewer threads than hoped: the ones started and this one share the work.
  } catch (const std::bad_alloc&) {
  }
  worker();
  for (std::thread& thread : started)
    thread.join();
}

}  // namespace

bool StoredAsPng(PngEntryPolicy policy, std::int32_t width, std::int32_t height) {
  switch (policy) {
    case PngEntryPolicy::Always:
      return true;
    case PngEntryPolicy::Never:
      return false;
    case PngEntryPolicy::Auto:
      break;
  }
  return width >= kLargestIconSize || height >= kLargestIconSize;
}

SizePlan PlanSizes(std::span<const std::int32_t> requested, std::int32_t width,
                   std::int32_t height) {
  std::vector<std::int32_t> sizes(requested.begin(), requested.end());
  std::sort(sizes.begin(), sizes.end(), std::greater<>());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  SizePlan plan;
  const std::int32_t longer = std::max(width, height);
  for (std::int32_t size : sizes)
    (size > longer ? plan.LeftOut : plan.Sizes).push_back(size);
  return plan;
}

std::vector<std::uint8_t> EncodeBitmapEntry(const RgbaView& image) {
  const std::uint64_t width = static_cast<std::uint64_t>(std::max(image.Width, 0));
  const std::uint64_t height = static_cast<std::uint64_t>(std::max(image.Height, 0));
  const std::uint64_t colourRow = width * 4;
  const std::uint64_t maskRow = (width + 31) / 32 * 4;
  const std::uint64_t size = 40 + (colourRow + maskRow) * height;
  if (width == 0 || height == 0 || 2 * height > std::numeric_limits<std::int32_t>::max() ||
      size > std::numeric_limits<std::uint32_t>::max() ||
      image.Pixels.size() < colourRow * height) {
    return {};
  }
  Bytes data;
  try {
    data.assign(static_cast<std::size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    return {};
  }
  std::uint8_t* header = data.data();
  PutLe32(header, 40);
  PutLe32(header + 4, static_cast<std::uint32_t>(width));
  PutLe32(header + 8, static_cast<std::uint32_t>(2 * height));
  PutLe16(header + 12, 1);
  PutLe16(header + 14, 32);
  // The size of the colour rows, as most writers give it (icotool refuses some other
  // values in icons that also hold PNG entries).
  PutLe32(header + 20, static_cast<std::uint32_t>(colourRow * height));
  std::uint8_t* colour = data.data() + 40;
  std::uint8_t* mask = colour + colourRow * height;
  for (std::uint64_t row = 0; row < height; ++row) {
    // The file's rows go bottom-up.
    const std::uint8_t* in = image.Pixels.data() + (height - 1 - row) * colourRow;
    std::uint8_t* out = colour + row * colourRow;
    std::uint8_t* bits = mask + row * maskRow;
    for (std::uint64_t x = 0; x < width; ++x, in += 4, out += 4) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = in[3];
      if (in[3] == 0) bits[x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
    }
  }
  return data;
}

IconEntry MakeIconEntry(const RgbaView& image, PngEntryPolicy policy,
                        std::span<const std::uint8_t> known) {
  IconEntry entry;
  entry.Width = image.Width;
  entry.Height = image.Height;
  entry.Png = StoredAsPng(policy, image.Width, image.Height);
  if (entry.Png) {
    const std::int64_t pixels = static_cast<std::int64_t>(image.Width) * image.Height;
    entry.Data =
        EncodePng(image, pixels <= kSmallestEffortPixels ? PngEffort::Smallest : PngEffort::Fast,
                  true, known);
    if (entry.Data.size() > std::numeric_limits<std::uint32_t>::max()) entry.Data.clear();
  } else {
    entry.Data = EncodeBitmapEntry(image);
  }
  return entry;
}

std::uint16_t ScaleHotspot(std::uint32_t x, std::int32_t from, std::int32_t fit,
                           std::int32_t left) {
  if (from <= 0) return 0;
  const std::uint64_t scaled =
      static_cast<std::uint64_t>(left) +
      std::uint64_t{x} * static_cast<std::uint64_t>(fit) / static_cast<std::uint64_t>(from);
  return static_cast<std::uint16_t>(std::min<std::uint64_t>(scaled, 0xFFFF));
}

std::vector<std::uint8_t> WriteIconFile(std::span<const IconEntry> entries, IconFileType type) {
  if (entries.empty() || entries.size() > 0xFFFF) return {};
  const std::uint64_t directory = 6 + 16 * static_cast<std::uint64_t>(entries.size());
  std::uint64_t total = directory;
  for (const IconEntry& entry : entries) {
    if (entry.Data.empty()) return {};
    total += entry.Data.size();
  }
  if (total > std::numeric_limits<std::uint32_t>::max()) return {};
  Bytes file;
  try {
    file.assign(static_cast<std::size_t>(directory), 0);
    file.reserve(static_cast<std::size_t>(total));
  } catch (const std::bad_alloc&) {
    return {};
  }
  PutLe16(file.data() + 2, static_cast<std::uint32_t>(type));
  PutLe16(file.data() + 4, static_cast<std::uint32_t>(entries.size()));
  std::uint64_t offset = directory;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const IconEntry& entry = entries[i];
    std::uint8_t* at = file.data() + 6 + 16 * i;
    at[0] = static_cast<std::uint8_t>(entry.Width >= 256 ? 0 : entry.Width);
    at[1] = static_cast<std::uint8_t>(entry.Height >= 256 ? 0 : entry.Height);
    // at[2]: no palette; at[3]: reserved.
    if (type == IconFileType::Cursor) {
      PutLe16(at + 4, entry.HotspotX);
      PutLe16(at + 6, entry.HotspotY);
    } else {
      PutLe16(at + 4, 1);   // planes
      PutLe16(at + 6, 32);  // bits per pixel
    }
    PutLe32(at + 8, static_cast<std::uint32_t>(entry.Data.size()));
    PutLe32(at + 12, static_cast<std::uint32_t>(offset));
    offset += entry.Data.size();
  }
  for (const IconEntry& entry : entries)
    file.insert(file.end(), entry.Data.begin(), entry.Data.end());
  return file;
}

std::vector<IconEntry> MakeSizedEntries(const RgbaView& picture,
                                        std::span<const std::int32_t> sizes, PngEntryPolicy policy,
                                        unsigned most_threads,
                                        std::span<const std::uint8_t> known) {
  std::vector<IconEntry> entries(sizes.size());
  if (sizes.empty()) return entries;
  std::atomic<bool> failed{false};
  auto encode = [&](std::size_t i, const RgbaImage& square) {
    if (square.Pixels.empty()) {
      failed = true;
      return;
    }
    const bool own = square.Width == picture.Width && square.Height == picture.Height;
    entries[i] =
        MakeIconEntry(square.View(), policy, own ? known : std::span<const std::uint8_t>());
    if (entries[i].Data.empty()) failed = true;
  };
  // The largest size takes longest (and is the one stored as PNG): it is scaled first,
  // on all the threads, and encoded while the other sizes are scaled and encoded.
  const unsigned threads = most_threads != 0
                               ? most_threads
                               : std::clamp(std::thread::hardware_concurrency(), 1u, kThreads);
  // A picture far larger than every size (a photograph) is scaled once to a side of
  // kReducedSide, and the sizes from that: each a Lanczos downscale of a Lanczos downscale,
  // for a tenth of the work of scaling each size from the whole picture. Each size keeps
  // the place and size the whole picture fits to (the reduced copy's sides are rounded and
  // would round again), which is where a cursor's hotspot is worked out.
  RgbaImage reduced;
  RgbaView from = picture;
  const std::int32_t longer = std::max(picture.Width, picture.Height);
  if (longer > kReduceAbove && *std::max_element(sizes.begin(), sizes.end()) * 4 <= kReducedSide) {
    const auto side = [&](std::int32_t length) {
      return std::max<std::int32_t>(
          1, static_cast<std::int32_t>(
                 (2 * static_cast<std::int64_t>(length) * kReducedSide + longer) /
                 (2 * static_cast<std::int64_t>(longer))));
    };
    try {
      reduced = ResizeLanczos(picture, side(picture.Width), side(picture.Height),
                              static_cast<int>(threads));
    } catch (const std::bad_alloc&) {
      return {};
    }
    if (reduced.Pixels.empty()) return {};
    from = reduced.View();
  }
  RgbaImage first;
  try {
    first = FitSquare(from, FitInSquare(picture.Width, picture.Height, sizes[0]), sizes[0],
                      static_cast<int>(threads));
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  if (failed || first.Pixels.empty()) return {};
  ForEachParallel(sizes.size(), threads, [&](std::size_t i) {
    if (failed) return;
    try {
      if (i == 0) {
        encode(0, first);
      } else {
        encode(i, FitSquare(from, FitInSquare(picture.Width, picture.Height, sizes[i]), sizes[i]));
      }
    } catch (const std::bad_alloc&) {
      failed = true;
    }
  });
  if (failed) entries.clear();
  return entries;
}

}  // namespace pixvue
