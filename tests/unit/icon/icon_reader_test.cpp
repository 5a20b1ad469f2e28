// The icon directory reader: icons as other programs write them (bitmaps of every depth,
// PNG entries of every colour type) and a table of damaged files, each with its reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>

#include "fuzz/extract/extract_fuzz_checks.h"
#include "icon/icon_reader.h"
#include "icon/multi_icon.h"
#include "tests/unit/icon/icon_test_support.h"
#include "tests/utf8_path.h"

namespace pixvue {
namespace {

using test::Bytes;

// Writes the low 16 bits of v, low byte first, and drops the rest: 60000 (0xEA60) becomes 0x60,
// 0xEA. The buffer must already reach at + 2, since indexing never grows it.
void PutLe16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Splits v into two 16-bit halves with the low half first, so b must already hold four bytes from
// at.
void PutLe32(Bytes& b, std::size_t at, std::uint32_t v) {
  PutLe16(b, at, v & 0xFFFF);
  PutLe16(b, at + 2, v >> 16);
}

// A bitmap entry as any writer makes it: header, colour table, colour rows, mask rows.
Bytes BitmapEntry(int width, int height, int bits, int palette) {
  // Colour rows are padded to whole 32-bit words: 13 pixels at 4 bits are 52 bits, which take 2
  // words, or 8 bytes.
  const std::size_t row = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
  // The mask has one bit per pixel at every colour depth and the same padding: 16 pixels take 4
  // bytes, 33 take 8.
  const std::size_t mask = (static_cast<std::size_t>(width) + 31) / 32 * 4;
  // The table, colours and mask all keep the 0x5A filler, as only sizes and header fields matter
  // to the tests using this. A 16 x 16 entry at 32 bits has 40 + (64 + 4) * 16 = 1128 bytes, a
  // number the damage table below expects in a message.
  Bytes data(40 + 4 * static_cast<std::size_t>(palette) + (row + mask) * height, 0x5A);
  PutLe32(data, 0, 40);
  PutLe32(data, 4, static_cast<std::uint32_t>(width));
  // The header counts colour rows and mask rows together, so an icon 16 pixels high says 32.
  PutLe32(data, 8, static_cast<std::uint32_t>(2 * height));
  PutLe16(data, 12, 1);
  PutLe16(data, 14, static_cast<std::uint32_t>(bits));
  PutLe32(data, 16, 0);
  PutLe32(data, 20, 0);
  // Clears the filler from the rest of the header. The count of colours used sits at 32, and left
  // as 0x5A5A5A5A it would claim a colour table far over the 256 entries the reader accepts.
  for (int k = 24; k < 40; ++k)
    data[static_cast<std::size_t>(k)] = 0;
  return data;
}

// An icon file of entries, each with the directory's width, height and bit count.
struct Entry {
  int dir_width, dir_height, dir_bits;
  Bytes data;
};
// Lays the file out as a 6-byte header, 16 bytes of directory for each entry, then the image data
// back to back in entry order. The tests rely on that layout to work out offsets themselves.
Bytes IconOf(const std::vector<Entry>& entries) {
  // The whole directory is reserved first, so the size of the file is already the offset of the
  // first image: 38 for two entries.
  Bytes file(6 + 16 * entries.size(), 0);
  PutLe16(file, 2, 1);
  PutLe16(file, 4, static_cast<std::uint32_t>(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t at = 6 + 16 * i;
    // The directory has one byte for each side, so larger values lose their high bits: 256 would
    // be stored as 0, and 300 as 44.
    file[at] = static_cast<std::uint8_t>(entries[i].dir_width);
    file[at + 1] = static_cast<std::uint8_t>(entries[i].dir_height);
    PutLe16(file, at + 4, 1);
    PutLe16(file, at + 6, static_cast<std::uint32_t>(entries[i].dir_bits));
    PutLe32(file, at + 8, static_cast<std::uint32_t>(entries[i].data.size()));
    // The offset is the file's size at this moment, so it has to be taken before the entry's data
    // is appended.
    PutLe32(file, at + 12, static_cast<std::uint32_t>(file.size()));
    file.insert(file.end(), entries[i].data.begin(), entries[i].data.end());
  }
  return file;
}

Bytes PngOf(int width, int height, std::uint8_t colourType, std::uint8_t depth) {
  // Samples per pixel, indexed by PNG colour type: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6
  // RGBA. Types 1 and 5 do not exist and hold 0; a type above 6 would read past the table.
  static const int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  // PNG rows are rounded up to whole bytes, not to words as in a bitmap: 48 pixels of 4 bits take
  // 24 bytes.
  const std::size_t row = (static_cast<std::size_t>(width) * kChannels[colourType] * depth + 7) / 8;
  Bytes png = test::MakePng(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                            colourType, depth, Bytes(row * height, 0));
  return png;
}

TEST(ReadIconDirectory, EntriesOfEveryKind) {
  const std::vector<Entry> entries = {
      {0, 0, 32, PngOf(256, 256, 6, 8)},   // 0 in the directory means 256
      {64, 64, 0, PngOf(64, 64, 2, 8)},    // RGB: 24 bits, whatever the directory says
      {48, 48, 8, PngOf(48, 48, 3, 4)},    // a palette of 16 colours: 4 bits
      {32, 32, 32, PngOf(32, 32, 4, 16)},  // grey and alpha at 16 bits
      {48, 48, 32, BitmapEntry(48, 48, 32, 0)},
      {32, 32, 24, BitmapEntry(32, 32, 24, 0)},
      {16, 16, 8, BitmapEntry(16, 16, 8, 256)},
      {16, 16, 4, BitmapEntry(16, 16, 4, 16)},
      {32, 32, 1, BitmapEntry(32, 32, 1, 2)},
      {44, 200, 32, BitmapEntry(300, 200, 32, 0)},  // over 256: the header has the size
  };
  struct Want {
    int width, height, bits;
    IconEntryFormat format;
  };
  // Row i is what the reader should report for entries[i], so the two lists must stay in the same
  // order. For a PNG the bit count is samples times depth: grey and alpha at 16 bits give 32, RGB
  // at 8 gives 24.
  const Want want[] = {
      {256, 256, 32, IconEntryFormat::Png},  {64, 64, 24, IconEntryFormat::Png},
      {48, 48, 4, IconEntryFormat::Png},     {32, 32, 32, IconEntryFormat::Png},
      {48, 48, 32, IconEntryFormat::Bitmap}, {32, 32, 24, IconEntryFormat::Bitmap},
      {16, 16, 8, IconEntryFormat::Bitmap},  {16, 16, 4, IconEntryFormat::Bitmap},
      {32, 32, 1, IconEntryFormat::Bitmap},  {300, 200, 32, IconEntryFormat::Bitmap}};
  const Bytes file = IconOf(entries);
  std::vector<IconEntryInfo> infos;
  const IconReadResult read = ReadIconDirectory(file, infos);
  // Stops here on failure, because the loop below indexes want by the number of entries read.
  ASSERT_TRUE(read.ok()) << read.Text;
  ASSERT_EQ(infos.size(), std::size(want));
  // The first image follows the directory: 6 + 16 * 10 = 166. Adding each entry's size then gives
  // the next offset, because IconOf leaves no gaps.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(entries.size());
  for (std::size_t i = 0; i < infos.size(); ++i) {
    EXPECT_EQ(infos[i].Width, want[i].width) << i;
    EXPECT_EQ(infos[i].Height, want[i].height) << i;
    EXPECT_EQ(infos[i].BitCount, static_cast<std::uint32_t>(want[i].bits)) << i;
    EXPECT_EQ(infos[i].Format, want[i].format) << i;
    EXPECT_EQ(infos[i].Bytes, entries[i].data.size()) << i;
    EXPECT_EQ(infos[i].Offset, offset) << i;
    offset += static_cast<std::uint32_t>(entries[i].data.size());
  }
  // The directory's own claims are kept beside the corrected values: a stored 0 is given as 256,
  // while entry 1 keeps its bit count of 0 although the PNG gave 24.
  EXPECT_EQ(infos[0].DirectoryWidth, 256);
  EXPECT_EQ(infos[1].DirectoryBitCount, 0u);
}

TEST(ReadIconDirectory, DamagedFilesSayWhatIsWrong) {
  // A good two-entry icon to damage: a PNG and a bitmap.
  const Bytes good =
      IconOf({{0, 0, 32, PngOf(256, 256, 6, 8)}, {16, 16, 32, BitmapEntry(16, 16, 32, 0)}});
  // The image data starts after the 6-byte header and two 16-byte directory entries, at byte 38.
  const std::uint32_t first = 6 + 32;
  // Entry 0's size field is 8 bytes into its directory entry. It is read back because the length
  // of the PNG depends on how it was packed.
  const std::uint32_t png_bytes = test::Le32(good, 6 + 8);
  const std::uint32_t second = first + png_bytes;
  {
    // The undamaged file has to read, or the refusals below would not show that the damage caused
    // them.
    std::vector<IconEntryInfo> infos;
    ASSERT_TRUE(ReadIconDirectory(good, infos).ok());
  }
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    IconReadError error;
    // The entry at fault, or -1 when the fault is in the header or the directory as a whole.
    int entry;
    const char* text;  // a part of the message
  };
  // Entry 1's directory entry begins at 22, so 22 + 8 is its size and 22 + 12 its offset. 60000
  // entries need 6 + 16 * 60000 = 960006 bytes. Offset 0xFFFFFFF0 plus 1128 bytes would wrap in 32
  // bits to 1112, inside the file, so the end must be worked out in a wider type. The 64 x 16
  // bitmap needs 40 + 256 * 16 = 4136 bytes: the mask is not counted at this stage.
  const Case cases[] = {
      {"empty file", [](Bytes& b) { b.clear(); }, IconReadError::TooShort, -1, "too short"},
      {"five bytes", [](Bytes& b) { b.resize(5); }, IconReadError::TooShort, -1, "(5 bytes)"},
      {"reserved 1", [](Bytes& b) { PutLe16(b, 0, 1); }, IconReadError::BadReserved, -1,
       "reserved field is 1"},
      {"type 3", [](Bytes& b) { PutLe16(b, 2, 3); }, IconReadError::BadType, -1,
       "type 3; an icon is type 1, a cursor type 2"},
      {"type 0", [](Bytes& b) { PutLe16(b, 2, 0); }, IconReadError::BadType, -1, "type 0"},
      {"count 0", [](Bytes& b) { PutLe16(b, 4, 0); }, IconReadError::NoEntries, -1, "no images"},
      {"count past the end", [](Bytes& b) { PutLe16(b, 4, 60000); },
       IconReadError::DirectoryPastEnd, -1, "directory of 60000 entries needs 960006 bytes"},
      {"directory cut", [](Bytes& b) { b.erase(b.begin() + 20, b.end()); },
       IconReadError::DirectoryPastEnd, -1, "the file has 20"},
      {"0 bytes", [](Bytes& b) { PutLe32(b, 22 + 8, 0); }, IconReadError::EmptyEntry, 1, "0 bytes"},
      {"entry past the end", [](Bytes& b) { PutLe32(b, 22 + 8, test::Le32(b, 22 + 8) + 1); },
       IconReadError::EntryPastEnd, 1, "run past the end of the file"},
      {"offset past the end", [](Bytes& b) { PutLe32(b, 22 + 12, 0xFFFFFFF0u); },
       IconReadError::EntryPastEnd, 1, "at offset 4294967280"},
      {"file cut short", [](Bytes& b) { b.pop_back(); }, IconReadError::EntryPastEnd, 1,
       "run past the end"},
      {"data in the directory", [](Bytes& b) { PutLe32(b, 6 + 12, 30); },
       IconReadError::EntryInDirectory, 0, "inside the header and directory (38 bytes)"},
      {"overlapping entries",
       [=](Bytes& b) {
         // Moves entry 1 back by 100 bytes into the end of the PNG. Its end moves back as well and
         // stays within the file, so the overlap is the fault found and not a run past the end.
         PutLe32(b, 22 + 12, second - 100);
         PutLe32(b, 22 + 8, test::Le32(b, 22 + 8));
       },
       IconReadError::EntriesOverlap, 1, "starts inside entry 0's (bytes 38 to "},
      {"neither bitmap nor PNG", [=](Bytes& b) { PutLe32(b, second, 7); },
       IconReadError::UnknownImage, 1, "header size of 7"},
      {"bitmap of width 0", [=](Bytes& b) { PutLe32(b, second + 4, 0); }, IconReadError::BadBitmap,
       1, "0 x 32"},
      {"3 bits per pixel", [=](Bytes& b) { PutLe16(b, second + 14, 3); }, IconReadError::BadBitmap,
       1, "3 bits per pixel"},
      {"2 planes", [=](Bytes& b) { PutLe16(b, second + 12, 2); }, IconReadError::BadBitmap, 1,
       "2 planes"},
      {"compressed bitmap", [=](Bytes& b) { PutLe32(b, second + 16, 1); }, IconReadError::BadBitmap,
       1, "compression 1"},
      {"bitmap rows past the entry", [=](Bytes& b) { PutLe32(b, second + 4, 64); },
       IconReadError::BadBitmap, 1, "a 64 x 16 32-bit bitmap needs 4136 bytes; the entry has 1128"},
      {"PNG without IHDR", [=](Bytes& b) { b[first + 12] = 'X'; }, IconReadError::BadPng, 0,
       "without an IHDR"},
      {"PNG of width 0", [=](Bytes& b) { PutLe32(b, first + 16, 0); }, IconReadError::BadPng, 0,
       "PNG of 0 x"},
      {"PNG of colour type 5", [=](Bytes& b) { b[first + 25] = 5; }, IconReadError::BadPng, 0,
       "colour type 5"},
  };
  for (const Case& c : cases) {
    // Each case damages its own copy, so one case cannot affect the next.
    Bytes file = good;
    c.damage(file);
    std::vector<IconEntryInfo> infos;
    const IconReadResult read = ReadIconDirectory(file, infos);
    EXPECT_EQ(read.Error, c.error) << c.name << ": " << read.Text;
    EXPECT_EQ(read.Entry, c.entry) << c.name;
    EXPECT_NE(read.Text.find(c.text), std::string::npos) << c.name << ": " << read.Text;
    // Faults of one entry start their text with its number; those with entry -1 are not held to
    // that form.
    if (c.entry >= 0) {
      EXPECT_TRUE(read.Text.starts_with("entry " + std::to_string(c.entry) + ": ")) << read.Text;
    }
  }
}

TEST(ReadIconDirectory, EveryCutOfAFileIsRefused) {
  // Three PNG entries scaled from one 64 x 64 picture and written by the program's own writer, so
  // the cuts fall in the header, in the directory and in each image.
  const std::vector<IconEntry> entries =
      MakeSizedEntries({64, 64, test::PatternRgba(64, 64)}, std::vector<std::int32_t>{64, 32, 16},
                       PngEntryPolicy::Always);
  const Bytes file = WriteIconFile(entries);
  std::vector<IconEntryInfo> infos;
  ASSERT_TRUE(ReadIconDirectory(file, infos).ok());
  // Runs up to one byte less than the full file. Even that last cut must fail, since it takes a
  // byte from an image the directory still counts in full.
  for (std::size_t length = 0; length < file.size(); ++length) {
    // The span hides the tail without copying the file. infos is reused from one call to the next.
    const IconReadResult read =
        ReadIconDirectory(std::span<const std::uint8_t>(file.data(), length), infos);
    ASSERT_FALSE(read.ok()) << length;
    ASSERT_FALSE(read.Text.empty()) << length;
  }
}

// A bitmap entry with real pixels, written here from a picture and a colour table as the
// layout asks (rows from the bottom, each padded to 4 bytes, the mask after the colours).
// values holds each pixel from the top left: a colour table index at 1, 4 and 8 bits, else
// 0xAARRGGBB; mask holds a 1 for each transparent pixel.
struct Dib {
  int width = 0, height = 0, bits = 32;
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB each
  std::vector<std::uint32_t> values;
  std::vector<int> mask;
  // 12 selects the short core header, whose fields Encode places differently. Other sizes must be
  // at least 36, because the count of colours used is written at bytes 32 to 35.
  std::uint32_t header_size = 40;
  std::int64_t header_height = 0;  // 0: twice the height
  // Written as it stands and not checked against palette, so a test that changes the table's
  // length has to set this too. 0 stands for the full table of the bit depth.
  std::uint32_t colours_used = 0;
  // When false, Encode leaves the mask rows out, although mask itself is still filled.
  bool with_mask = true;
};

// Writes header, colour table, colour rows and mask rows in that order. values needs width *
// height items, and so does mask when it is written; neither length is checked.
Bytes Encode(const Dib& d) {
  Bytes out(d.header_size, 0);
  // The core header stores width and height in 16 bits, has no count of colours used, and its
  // table has three bytes per colour instead of four.
  const bool core = d.header_size == 12;
  PutLe32(out, 0, d.header_size);
  // A height of 3 is written as 6, for colours and mask together. A nonzero header_height is
  // written as given.
  const std::int64_t h = d.header_height != 0 ? d.header_height : 2 * d.height;
  if (core) {
    PutLe16(out, 4, static_cast<std::uint32_t>(d.width));
    PutLe16(out, 6, static_cast<std::uint32_t>(h));
    PutLe16(out, 8, 1);
    PutLe16(out, 10, static_cast<std::uint32_t>(d.bits));
  } else {
    PutLe32(out, 4, static_cast<std::uint32_t>(d.width));
    PutLe32(out, 8, static_cast<std::uint32_t>(h));
    PutLe16(out, 12, 1);
    PutLe16(out, 14, static_cast<std::uint32_t>(d.bits));
    PutLe32(out, 32, d.colours_used);
  }
  // Table colours go out blue first: 0x123456 becomes 56 34 12, with a zero byte after it unless
  // the header is a core one.
  for (const std::uint32_t c : d.palette) {
    out.insert(out.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                           static_cast<std::uint8_t>(c >> 16)});
    if (!core) out.push_back(0);
  }
  const std::size_t row = (static_cast<std::size_t>(d.width) * d.bits + 31) / 32 * 4;
  // Rows are stored from the bottom up while values starts at the top left, so the last row is
  // written first.
  for (int y = d.height - 1; y >= 0; --y) {
    Bytes bytes(row, 0);
    for (int x = 0; x < d.width; ++x) {
      const std::uint32_t v = d.values[static_cast<std::size_t>(y * d.width + x)];
      if (d.bits <= 8) {
        const std::size_t bit = static_cast<std::size_t>(x) * d.bits;
        // Pixels narrower than a byte are packed from the high bits down. At 4 bits, pixel 0 is
        // shifted by 4 and pixel 1 by 0; at 1 bit, pixel 10 goes to byte 1 shifted by 5.
        // Neighbours share a byte, hence the OR into a zeroed row, and v must fit in the depth or
        // it would spill into them.
        bytes[bit / 8] |= static_cast<std::uint8_t>(v << (8 - d.bits - bit % 8));
      } else {
        // Low byte first, so blue, green, red and, at 32 bits, alpha. At 24 bits pixel 2 fills
        // bytes 6 to 8.
        for (int k = 0; k < d.bits / 8; ++k)
          bytes[static_cast<std::size_t>(x * d.bits / 8 + k)] =
              static_cast<std::uint8_t>(v >> (8 * k));
      }
    }
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  const std::size_t mask_row = (static_cast<std::size_t>(d.width) + 31) / 32 * 4;
  for (int y = d.height - 1; y >= 0 && d.with_mask; --y) {
    Bytes bytes(mask_row, 0);
    for (int x = 0; x < d.width; ++x) {
      if (d.mask[static_cast<std::size_t>(y * d.width + x)]) {
        // The leftmost pixel is the highest bit: pixel 10 sets 0x20 in byte 1.
        bytes[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

// What a viewer shows of d: the colours through the table (black past its end), opaque
// where the mask is clear; a 32-bit bitmap's own alpha unless every alpha is zero.
Bytes Shown(const Dib& d) {
  // Settled over the whole picture before any pixel is written, because one nonzero alpha changes
  // how all the others are shown.
  bool alpha = false;
  for (const std::uint32_t v : d.values)
    alpha = alpha || (d.bits == 32 && (v >> 24) != 0);
  Bytes rgba;
  for (std::size_t i = 0; i < d.values.size(); ++i) {
    std::uint32_t c = d.values[i];
    // From here c is a colour for every depth. An index past the table gives 0, which is black.
    if (d.bits <= 8) c = c < d.palette.size() ? d.palette[c] : 0;
    rgba.insert(rgba.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                             static_cast<std::uint8_t>(c)});
    // Reads as alpha, else mask, else opaque. The mask is not looked at when alpha is set, which
    // is why a picture written without one can still be compared.
    rgba.push_back(alpha ? static_cast<std::uint8_t>(c >> 24) : d.mask[i] ? 0 : 255);
  }
  return rgba;
}

// Builds the same picture for the same seed on every run, so a failing case can be repeated.
Dib RandomDib(int width, int height, int bits, std::uint32_t seed) {
  std::mt19937 random(seed);
  Dib d;
  d.width = width, d.height = height, d.bits = bits;
  if (bits <= 8) {
    // A full table, 2 to the power of bits, so every index drawn below has a colour. Tests that
    // want a short or long table change it afterwards.
    for (int c = 0; c < (1 << bits); ++c)
      d.palette.push_back(random() & 0xFFFFFF);
  }
  for (int i = 0; i < width * height; ++i) {
    // Indexes stay below the table size, 24-bit values keep their top byte clear, and 32-bit
    // values get a random alpha as well.
    d.values.push_back(bits <= 8    ? random() % (1u << bits)
                       : bits == 24 ? random() & 0xFFFFFF
                                    : random());
    // About a third of the pixels are transparent, so a mask that is shifted or upside down should
    // show in the comparison.
    d.mask.push_back(random() % 3 == 0);
  }
  return d;
}

// Takes the same two steps as the program, directory first and then one picture. Returns an empty
// string on success, else the reason, so a failed comparison prints it.
std::string Decode(const Bytes& file, std::size_t entry, DecodedImage& image) {
  IconDirectory directory;
  const IconReadResult read = ReadIconFile(file, directory);
  if (!read.ok()) return read.Text;
  // Keeps the index in range, so a directory shorter than expected fails the test with a message.
  if (entry >= directory.Entries.size()) return "no such entry";
  const IconReadResult decoded =
      DecodeIconEntry(file, directory.Entries[entry], static_cast<std::int32_t>(entry), image);
  return decoded.ok() ? "" : decoded.Text;
}

// Copies the pixels out for comparison by value; image must hold a decoded picture.
Bytes PixelsOf(const DecodedImage& image) {
  return Bytes(image.Pixels.get(), image.Pixels.get() + image.PixelBytes());
}

TEST(DecodeIconEntry, BitmapsOfEveryDepthShowAsAViewerShowsThem) {
  struct Case {
    const char* name;
    Dib dib;
  };
  std::vector<Case> cases;
  for (const int bits : {1, 4, 8, 24, 32}) {
    // 13 pixels: rows padded; 32 and 33: the mask's rows one and two words long.
    for (const int width : {1, 13, 32, 33}) {
      // Heights differ from widths (8, 10, 9 and 10), so swapped sides would be noticed, and each
      // pair of depth and width has its own seed: 413 for 4 bits and 13 pixels.
      cases.push_back({"random", RandomDib(width, 7 + width % 5, bits,
                                           static_cast<std::uint32_t>(bits * 100 + width))});
    }
  }
  Dib zero_alpha = RandomDib(9, 6, 32, 7);  // drawn through its mask
  for (std::uint32_t& v : zero_alpha.values)
    v &= 0xFFFFFF;
  cases.push_back({"32-bit, alpha zero everywhere", zero_alpha});
  Dib one_alpha = zero_alpha;  // a single alpha makes the mask of no account
  // Pixel 5 now has an alpha of 1 and the others still have 0, so all of those must come out fully
  // transparent even where the mask is clear.
  one_alpha.values[5] |= 0x01000000;
  cases.push_back({"32-bit, one alpha of 1", one_alpha});
  // The indexes still run up to 255. The count must say 5 too, because it tells the reader that
  // the pixel rows start at 40 + 5 * 4 = 60.
  Dib few = RandomDib(11, 5, 8, 9);  // a table of 5 colours: indexes past it are black
  few.palette.resize(5);
  few.colours_used = 5;
  cases.push_back({"8-bit, 5 colours used", few});
  // No pixel uses the four extra colours, but they move the rows to 40 + 20 * 4 = 120. A reader
  // that assumed 16 colours would start at 104 and show table bytes as pixels.
  Dib four_in_eight = RandomDib(6, 4, 4, 3);  // a 4-bit bitmap with a table of 20
  for (int c = 0; c < 4; ++c)
    four_in_eight.palette.push_back(0x123456u * static_cast<std::uint32_t>(c + 1) & 0xFFFFFF);
  four_in_eight.colours_used = 20;
  cases.push_back({"4-bit, 20 colours in the table", four_in_eight});
  // Here the table starts at byte 12 with three bytes per colour, so the rows begin at 12 + 256 *
  // 3 = 780.
  Dib core = RandomDib(10, 3, 8, 11);
  core.header_size = 12;
  cases.push_back({"8-bit, core header", core});
  // The table follows the header's stated size, so it starts at 124 and not at 40.
  Dib v5 = RandomDib(10, 3, 4, 12);
  v5.header_size = 124;
  cases.push_back({"4-bit, 124-byte header", v5});
  Dib no_mask = RandomDib(5, 5, 32, 13);  // a 32-bit bitmap with alpha needs no mask
  // Makes certain that one alpha is nonzero whatever the seed gave. With every alpha at zero the
  // missing mask would be needed.
  no_mask.values[0] |= 0xFF000000;
  no_mask.with_mask = false;
  cases.push_back({"32-bit without its mask", no_mask});

  for (const Case& c : cases) {
    const Bytes file = IconOf({{c.dib.width, c.dib.height, c.dib.bits, Encode(c.dib)}});
    DecodedImage image;
    const std::string label = std::string(c.name) + ", " + std::to_string(c.dib.bits) + " bits, " +
                              std::to_string(c.dib.width) + " px wide";
    // Stops on failure, as the pixels compared below exist only after a successful decode.
    ASSERT_EQ(Decode(file, 0, image), "") << label;
    EXPECT_EQ(image.Width, c.dib.width) << label;
    EXPECT_EQ(image.Height, c.dib.height) << label;
    EXPECT_EQ(PixelsOf(image), Shown(c.dib)) << label;
  }
}

// A round trip without loss: the decoded RGBA bytes must equal those packed into the PNG. The
// sides differ, so swapped ones would fail.
TEST(DecodeIconEntry, PngEntriesDecodeInFull) {
  const Bytes pixels = test::PatternRgba(20, 9, 4);
  const Bytes file = IconOf({{20, 9, 32, test::MakeRgbaPng(20, 9, pixels)}});
  DecodedImage image;
  ASSERT_EQ(Decode(file, 0, image), "");
  EXPECT_EQ(image.Width, 20);
  EXPECT_EQ(image.Height, 9);
  EXPECT_EQ(PixelsOf(image), pixels);
}

TEST(ReadIconFile, CursorsAndTheirHotspots) {
  Bytes file =
      IconOf({{16, 16, 32, BitmapEntry(16, 16, 32, 0)}, {0, 0, 32, PngOf(256, 256, 6, 8)}});
  // Type 2 turns the file into a cursor. The two fields that hold planes and bit count in an icon,
  // at 4 and 6 in each directory entry, then hold the hotspot.
  PutLe16(file, 2, 2);
  PutLe16(file, 6 + 4, 3);  // entry 0: hotspot 3, 15
  PutLe16(file, 6 + 6, 15);
  PutLe16(file, 22 + 4, 200);  // entry 1: hotspot 200, 0
  PutLe16(file, 22 + 6, 0);
  IconDirectory directory;
  ASSERT_TRUE(ReadIconFile(file, directory).ok());
  EXPECT_EQ(directory.Type, IconFileType::Cursor);
  ASSERT_EQ(directory.Entries.size(), 2u);
  EXPECT_EQ(directory.Entries[0].HotspotX, 3u);
  EXPECT_EQ(directory.Entries[0].HotspotY, 15u);
  EXPECT_EQ(directory.Entries[0].BitCount, 32u);  // from the bitmap, not the directory
  EXPECT_EQ(directory.Entries[1].HotspotX, 200u);
  EXPECT_EQ(directory.Entries[1].HotspotY, 0u);
  EXPECT_TRUE(directory.Entries[1].Fault.ok());
  // An icon's planes and bit count are no hotspot.
  PutLe16(file, 2, 1);
  // Reads into the directory already filled by the cursor, so the old type and hotspots have to be
  // replaced and not left behind.
  ASSERT_TRUE(ReadIconFile(file, directory).ok());
  EXPECT_EQ(directory.Type, IconFileType::Icon);
  EXPECT_EQ(directory.Entries[0].HotspotX, 0u);
  EXPECT_EQ(directory.Entries[0].HotspotY, 0u);
}

TEST(ReadIconFile, EntriesSharingTheirDataAreEachRead) {
  Dib d = RandomDib(12, 12, 8, 5);
  Bytes file = IconOf({{12, 12, 8, Encode(d)}, {12, 12, 8, {}}});
  // Entry 1 is entry 0's data again (a writer may list one image twice).
  PutLe32(file, 22 + 8, test::Le32(file, 6 + 8));
  // Same size and same offset as entry 0. Such exact sharing is accepted, while an entry that
  // starts part way into another's data is refused as an overlap.
  PutLe32(file, 22 + 12, test::Le32(file, 6 + 12));
  std::vector<IconEntryInfo> entries;
  ASSERT_TRUE(ReadIconDirectory(file, entries).ok());
  for (std::size_t i = 0; i < 2; ++i) {
    DecodedImage image;
    ASSERT_EQ(Decode(file, i, image), "") << i;
    EXPECT_EQ(PixelsOf(image), Shown(d)) << i;
  }
}

TEST(ReadIconFile, APngFileIsNoIcon) {
  IconDirectory directory;
  // A PNG starts with bytes 0x89 0x50, which would otherwise count as a wrong reserved field. The
  // reader is expected to name the real kind of file instead.
  const IconReadResult read =
      ReadIconFile(test::MakeRgbaPng(2, 2, test::PatternRgba(2, 2)), directory);
  EXPECT_EQ(read.Error, IconReadError::PngFile);
  EXPECT_EQ(read.Text, "is a PNG file, not an icon");
}

// Hostile and broken entries: each is named with its own reason, and the entry beside it
// (a good 4-bit bitmap, entry 0) still reads. Nothing is allocated from a size the entry
// cannot back.
TEST(ReadIconFile, EachDamagedEntryHasItsReasonAndTheOthersStillRead) {
  const Dib good = RandomDib(8, 8, 4, 21);
  // The starting point for most damage below: 40 + 48 * 16 + 4 * 16 = 872 bytes, the size several
  // messages quote.
  const Dib plain = RandomDib(16, 16, 24, 22);
  struct Case {
    const char* name;
    std::function<void(Entry&)> make;  // entry 1, from a good 24-bit bitmap
    bool at_decode;                    // found when the picture is decoded, not before
    IconReadError error;
    const char* text;
  };
  // Makes a damage step that overwrites one header field. The values are captured by copy because
  // the step runs after this call has returned. The bit count at 14 needs wide = false: a 32-bit
  // write there would also change the compression at 16.
  const auto header = [](std::uint32_t at, std::uint32_t value, bool wide = true) {
    return [=](Entry& e) { wide ? PutLe32(e.data, at, value) : PutLe16(e.data, at, value); };
  };
  // Reading the directory checks a bitmap without its mask: 20000 pixels at 24 bits give 40 +
  // 60000 * 16 = 960040. The lost mask, 872 - 64 = 808 bytes, is therefore found only at decoding.
  // 16384 x 16384 is exactly the limit of 268435456 pixels, so that PNG is refused for its few
  // bytes and not for its size.
  const Case cases[] = {
      {"height not doubled", header(8, 16), false, IconReadError::BadBitmap,
       "bitmap height 16 in its header, the directory's 16 where it should be twice that"},
      {"odd height", header(8, 31), false, IconReadError::BadBitmap, "odd height 31"},
      {"negative height", header(8, static_cast<std::uint32_t>(-32)), false,
       IconReadError::BadBitmap, "bitmap of height -32 in its header: rows from the top"},
      {"zero height", header(8, 0), false, IconReadError::BadBitmap, "bitmap of 16 x 0"},
      {"negative width", header(4, static_cast<std::uint32_t>(-16)), false,
       IconReadError::BadBitmap, "bitmap of -16 x 32"},
      {"300 colours", header(32, 300), false, IconReadError::BadBitmap,
       "colour table of 300 entries at 24 bits per pixel (256 at most)"},
      {"a huge colour count", header(32, 0xFFFFFFFFu), false, IconReadError::BadBitmap,
       "colour table of 4294967295 entries"},
      {"16 bits", header(14, 16, false), false, IconReadError::BadBitmap,
       "16 bits per pixel, which icons do not hold"},
      {"2 bits", header(14, 2, false), false, IconReadError::BadBitmap, "2 bits per pixel"},
      {"0 bits", header(14, 0, false), false, IconReadError::BadBitmap, "0 bits per pixel"},
      {"header of 64 bytes", header(0, 64), false, IconReadError::BadBitmap,
       "a bitmap header of 64 bytes, a size no bitmap header has"},
      {"header of 256 bytes", header(0, 256), false, IconReadError::BadBitmap,
       "a bitmap header of 256 bytes"},
      {"header of 1000 bytes", header(0, 1000), false, IconReadError::UnknownImage,
       "neither a bitmap nor a PNG file (starts with a header size of 1000)"},
      {"header longer than the entry",
       [](Entry& e) {
         // The header now claims 124 bytes while the entry ends at 100, so the reader must compare
         // the two before it reads the later fields.
         PutLe32(e.data, 0, 124);
         e.data.resize(100);
       },
       false, IconReadError::BadBitmap, "bitmap header of 124 bytes in an entry of 100"},
      {"run lengths", header(16, 1), false, IconReadError::BadBitmap,
       "compressed bitmap (compression 1, run lengths of 8 bits)"},
      {"bit fields", header(16, 3), false, IconReadError::BadBitmap, "compression 3, bit fields"},
      {"a PNG inside a bitmap header", header(16, 5), false, IconReadError::BadBitmap,
       "compression 5, a PNG image"},
      {"a width past any icon", header(4, 1u << 25), false, IconReadError::BadBitmap,
       "bitmap of 33554432 x 16"},
      {"a width the entry cannot hold", header(4, 20000), false, IconReadError::BadBitmap,
       "a 20000 x 16 24-bit bitmap needs 960040 bytes; the entry has 872"},
      {"no mask", [](Entry& e) { e.data.erase(e.data.end() - 64, e.data.end()); }, true,
       IconReadError::BadBitmap, "needs 872 bytes with its mask; the entry has 808"},
      {"3 bytes", [](Entry& e) { e.data.resize(3); }, false, IconReadError::UnknownImage,
       "neither a bitmap nor a PNG file (3 bytes)"},
      {"a PNG whose data is damaged",
       [](Entry& e) {
         e.data = test::MakeRgbaPng(16, 16, test::PatternRgba(16, 16));
         // Flips one bit near the end and leaves the PNG's header whole, so the directory still
         // reads and only decoding can find the damage.
         e.data[e.data.size() - 20] ^= 0x40;
       },
       true, IconReadError::BadPng, "a PNG that does not decode: "},
      {"a PNG of 16384 x 16384 in 100 bytes",
       [](Entry& e) { e.data = test::PngAround(16384, 16384, 6, 8, Bytes(40, 0)); }, true,
       IconReadError::BadPng,
       "a PNG of 16384 x 16384 pixels cannot be held in an entry of 97 bytes"},
      {"a PNG of 2^31 - 1 pixels a side",
       [](Entry& e) { e.data = test::PngAround(0x7FFFFFFF, 0x7FFFFFFF, 0, 1, Bytes(40, 0)); }, true,
       IconReadError::TooLarge, "more than the 268435456 read here"},
      {"a PNG cut in its header",
       [](Entry& e) {
         e.data = test::MakeRgbaPng(4, 4, test::PatternRgba(4, 4));
         // 20 bytes hold the signature, the chunk's length and name, and the width, but not the
         // height. The size cannot be read, so the fault shows before any decoding.
         e.data.resize(20);
       },
       false, IconReadError::BadPng, "without an IHDR chunk"},
  };
  for (const Case& c : cases) {
    Entry second{16, 16, 24, Encode(plain)};
    c.make(second);
    // Built after the damage, so the directory states the data's new length. The fault is then in
    // the image itself and not in where it is placed.
    const Bytes file = IconOf({{8, 8, 4, Encode(good)}, second});
    IconDirectory directory;
    // One bad entry does not fail the whole read here; its reason is kept in that entry's Fault.
    // ReadIconDirectory, in contrast, refuses the file.
    ASSERT_TRUE(ReadIconFile(file, directory).ok()) << c.name;
    ASSERT_EQ(directory.Entries.size(), 2u);
    EXPECT_TRUE(directory.Entries[0].Fault.ok())
        << c.name << ": " << directory.Entries[0].Fault.Text;
    // Exactly the faults marked at_decode must get past the directory. A fault that moves from one
    // stage to the other fails here.
    EXPECT_EQ(directory.Entries[1].Fault.ok(), c.at_decode)
        << c.name << ": " << directory.Entries[1].Fault.Text;
    DecodedImage image;
    ASSERT_EQ(Decode(file, 0, image), "") << c.name;
    EXPECT_EQ(PixelsOf(image), Shown(good)) << c.name;
    // Called directly and not through Decode, to see the error code and the entry number. image
    // still holds entry 0's picture, so the null check below proves that a failed decode lets go
    // of old pixels.
    const IconReadResult read = DecodeIconEntry(file, directory.Entries[1], 1, image);
    EXPECT_EQ(read.Error, c.error) << c.name << ": " << read.Text;
    EXPECT_EQ(read.Entry, 1) << c.name;
    EXPECT_TRUE(read.Text.starts_with("entry 1: ")) << c.name << ": " << read.Text;
    EXPECT_NE(read.Text.find(c.text), std::string::npos) << c.name << ": " << read.Text;
    EXPECT_EQ(image.Pixels, nullptr) << c.name;
  }
}

TEST(ReadIconFile, EntriesPlacedWrongAreEachNamed) {
  const Dib d = RandomDib(8, 8, 8, 31);
  const Bytes data = Encode(d);
  // Four entries over the same bytes: 0 good, 1 starting inside 0's data, 2 past the end,
  // 3 inside the directory; 4 of 0 bytes; 5 sharing 0's data.
  Bytes file = IconOf(
      {{8, 8, 8, data}, {8, 8, 8, {}}, {8, 8, 8, {}}, {8, 8, 8, {}}, {8, 8, 8, {}}, {8, 8, 8, {}}});
  // With six entries the first image starts at 6 + 16 * 6 = 102. The other five were given no
  // data, so entry 0's bytes are the only ones after the directory.
  const std::uint32_t at = test::Le32(file, 6 + 12);
  const std::uint32_t size = test::Le32(file, 6 + 8);
  // Rewrites an entry's size and offset in file, which it holds by reference; the image bytes are
  // not touched.
  const auto place = [&](int entry, std::uint32_t bytes, std::uint32_t offset) {
    PutLe32(file, 6 + 16 * static_cast<std::size_t>(entry) + 8, bytes);
    PutLe32(file, 6 + 16 * static_cast<std::size_t>(entry) + 12, offset);
  };
  // Four bytes later and four shorter, so it ends where entry 0 ends. Its start is the only thing
  // wrong.
  place(1, size - 4, at + 4);
  place(2, 0xFFFFFFFFu, 0xFFFFFFFFu);
  place(3, size, 6);
  // The offset is a good one, shared with entry 0, so the size of zero is the only fault to
  // report.
  place(4, 0, at);
  place(5, size, at);
  IconDirectory directory;
  ASSERT_TRUE(ReadIconFile(file, directory).ok());
  const std::pair<IconReadError, const char*> want[] = {
      {IconReadError::None, ""},
      {IconReadError::EntriesOverlap, "starts inside entry 0's"},
      {IconReadError::EntryPastEnd, "4294967295 bytes at offset 4294967295 run past the end"},
      {IconReadError::EntryInDirectory, "image data at offset 6, inside the header and directory"},
      {IconReadError::EmptyEntry, "no image data (0 bytes)"},
      {IconReadError::None, ""},
  };
  ASSERT_EQ(directory.Entries.size(), std::size(want));
  // Checks the entries on both sides of the faults: 0 and 5 share the same data and stay good
  // although 1 to 4 are refused.
  for (std::size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(directory.Entries[i].Fault.Error, want[i].first) << i;
    EXPECT_NE(directory.Entries[i].Fault.Text.find(want[i].second), std::string::npos)
        << i << ": " << directory.Entries[i].Fault.Text;
  }
  std::vector<IconEntryInfo> entries;
  EXPECT_EQ(ReadIconDirectory(file, entries).Entry, 1);  // the first fault for a whole file
}

// Every input saved from fuzz_extract passes its checks again.
TEST(ExtractFuzzRegressions, SavedInputsPassTheirChecks) {
  // The regressions folder is in the checkout (with its README): a path read wrongly
  // fails here rather than looking like a folder with no findings.
  const std::filesystem::path root = test::Utf8Path(PIXVUE_SOURCE_DIR) / "fuzz" / "regressions";
  ASSERT_TRUE(std::filesystem::is_directory(root)) << PIXVUE_SOURCE_DIR "/fuzz/regressions";
  const std::filesystem::path folder = root / "extract";
  int replayed = 0;
  // The extract folder may be missing when nothing has been saved, unlike its parent, which is
  // required above.
  if (std::filesystem::is_directory(folder)) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      ASSERT_TRUE(in) << entry.path();
      // Stream buffer iterators take every byte, including those that formatted reading would skip
      // as white space.
      const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in),
                                           std::istreambuf_iterator<char>()};
      // An empty string means the checks passed. A failure does not stop the loop, so the other
      // saved inputs are still run.
      EXPECT_EQ(fuzzing::CheckExtract(data.data(), data.size()), "")
          << entry.path().filename().string();
      ++replayed;
    }
  }
  // With nothing replayed the test is reported as skipped, so a run that checked no input does not
  // look like a pass.
  if (replayed == 0)
    GTEST_SKIP() << "no saved fuzz findings in " PIXVUE_SOURCE_DIR "/fuzz/regressions/extract";
}

}  // namespace
}  // namespace pixvue
