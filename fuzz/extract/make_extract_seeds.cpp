// Writes seed inputs for fuzz_extract into a folder of the build:
//   make_extract_seeds OUT_DIR
// Small icons and cursors: bitmap entries of 1, 4, 8, 24 and 32 bits (some with a 12-byte
// header, one 32-bit with alpha zero everywhere), PNG entries, and entries sharing data.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "icon/multi_icon.h"
#include "tests/unit/icon/icon_test_support.h"

namespace {

namespace fs = std::filesystem;
using pixvue::test::Bytes;

// Builds small icon and cursor files byte by byte and saves them as numbered seeds. Bitmap makes
// the data of one entry, Entry pairs it with a square size, File lays out the directory and the
// data behind it, and Write stores the result; the last two seeds take their entries and layout
// from the library instead. Put appends the low bytes of a value, least significant first, so
// 0x0102 in 2 bytes becomes 02 01. The counter in main names the files, so the order of the seed
// calls decides their numbers.
void Put(Bytes& b, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A bitmap entry of width x height at bits per pixel, its pixels and mask from a pattern.
Bytes Bitmap(int width, int height, int bits, bool core, bool zero_alpha) {
  Bytes b;
  if (core) {
    Put(b, 12, 4), Put(b, static_cast<std::uint32_t>(width), 2);
    Put(b, static_cast<std::uint32_t>(2 * height), 2), Put(b, 1, 2);
    Put(b, static_cast<std::uint32_t>(bits), 2);
  } else {
    Put(b, 40, 4), Put(b, static_cast<std::uint32_t>(width), 4);
    // The stored height counts the colour rows and the mask rows together: a picture 7 high says
    // 14.
    Put(b, static_cast<std::uint32_t>(2 * height), 4), Put(b, 1, 2);
    Put(b, static_cast<std::uint32_t>(bits), 2);
    for (int i = 0; i < 6; ++i)
      Put(b, 0, 4);
  }
  if (bits <= 8) {
    // A full palette of 2, 16 or 256 colours; the short header takes 3 bytes each, the long one 4,
    // the last of them zero.
    for (int c = 0; c < (1 << bits); ++c)
      Put(b, static_cast<std::uint32_t>(c * 0x0B1D2F) & 0xFFFFFF, core ? 3 : 4);
  }
  // Rows are padded to whole 4-byte units: 13 pixels of 4 bits are 52 bits, which take 8 bytes.
  const int row = (width * bits + 31) / 32 * 4;
  for (int y = 0; y < height; ++y) {
    for (int k = 0; k < row; ++k) {
      std::uint8_t v = static_cast<std::uint8_t>(y * 31 + k * 7);
      if (bits == 32 && k % 4 == 3) v = zero_alpha ? 0 : static_cast<std::uint8_t>(k * 16);
      b.push_back(v);
    }
  }
  const int mask_row = (width + 31) / 32 * 4;
  for (int y = 0; y < height; ++y) {
    for (int k = 0; k < mask_row; ++k)
      b.push_back(static_cast<std::uint8_t>(0x5A ^ (y * 3)));
  }
  return b;
}

// An icon (type 1) or cursor (type 2) of the entries; entries listed in shared point at
// the data of the entry before them.
Bytes File(int type, const std::vector<pixvue::IconEntry>& entries,
           const std::vector<int>& shared = {}) {
  Bytes b;
  Put(b, 0, 2), Put(b, static_cast<std::uint32_t>(type), 2);
  Put(b, static_cast<std::uint32_t>(entries.size()), 2);
  // Data starts right after the 6-byte header and the 16-byte entries, at 38 for two entries.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(entries.size());
  std::vector<std::uint32_t> offsets;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const pixvue::IconEntry& e = entries[i];
    bool share = false;
    for (const int s : shared)
      share = share || static_cast<std::size_t>(s) == i;
    b.push_back(static_cast<std::uint8_t>(e.Width));
    b.push_back(static_cast<std::uint8_t>(e.Height));
    Put(b, type == 2 ? 1 : 0, 2), Put(b, type == 2 ? 2 : 32, 2);  // a cursor's hotspot
    // A shared index must be at least 1, because both the size and the offset come from the entry
    // before it.
    const std::size_t from = share ? i - 1 : i;
    Put(b, static_cast<std::uint32_t>(entries[from].Data.size()), 4);
    offsets.push_back(share ? offsets.back() : offset);
    Put(b, offsets.back(), 4);
    if (!share) offset += static_cast<std::uint32_t>(e.Data.size());
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    bool share = false;
    for (const int s : shared)
      share = share || static_cast<std::size_t>(s) == i;
    // Skips the same entries that left the offset unchanged above, so the offsets match where the
    // data lands.
    if (!share) b.insert(b.end(), entries[i].Data.begin(), entries[i].Data.end());
  }
  return b;
}

void Write(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

pixvue::IconEntry Entry(int size, Bytes data) {
  return {size, size, false, std::move(data)};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const fs::path out = fs::path(argv[1]) / "extract";
  fs::create_directories(out);
  int n = 0;
  const auto seed = [&](const Bytes& bytes) {
    Write(out / ("seed" + std::to_string(n++) + ".ico"), bytes);
  };
  for (const int bits : {1, 4, 8, 24, 32}) {
    seed(File(1, {Entry(13, Bitmap(13, 7, bits, false, false)),
                  Entry(4, Bitmap(4, 4, bits, true, false))}));
  }
  // Both cursor entries point at offset 38 and 400 bytes: 40 of header, 324 of pixels, 36 of mask.
  seed(File(2, {Entry(9, Bitmap(9, 9, 32, false, true)), Entry(9, {})}, {1}));
  const Bytes pixels = pixvue::test::PatternRgba(24, 24, 5);
  const pixvue::RgbaView picture{24, 24, pixels};
  seed(pixvue::WriteIconFile(pixvue::MakeSizedEntries(picture, std::vector<std::int32_t>{24, 16, 3},
                                                      pixvue::PngEntryPolicy::Always)));
  seed(pixvue::WriteIconFile(pixvue::MakeSizedEntries(picture, std::vector<std::int32_t>{24, 8},
                                                      pixvue::PngEntryPolicy::Never)));
  return 0;
}
