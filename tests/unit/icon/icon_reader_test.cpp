// The icon directory reader: icons as other programs write them (bitmaps of every depth,
// PNG entries of every colour type) and a table of damaged files, each with its reason.
#include <gtest/gtest.h>

#include "icon/icon_reader.h"
#include "icon/multi_icon.h"
#include "tests/unit/icon/icon_test_support.h"

namespace pixvue {
namespace {

using test::Bytes;

void PutLe16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void PutLe32(Bytes& b, std::size_t at, std::uint32_t v) {
  PutLe16(b, at, v & 0xFFFF);
  PutLe16(b, at + 2, v >> 16);
}

// A bitmap entry as any writer makes it: header, colour table, colour rows, mask rows.
Bytes BitmapEntry(int width, int height, int bits, int palette) {
  const std::size_t row = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
  const std::size_t mask = (static_cast<std::size_t>(width) + 31) / 32 * 4;
  Bytes data(40 + 4 * static_cast<std::size_t>(palette) + (row + mask) * height, 0x5A);
  PutLe32(data, 0, 40);
  PutLe32(data, 4, static_cast<std::uint32_t>(width));
  PutLe32(data, 8, static_cast<std::uint32_t>(2 * height));
  PutLe16(data, 12, 1);
  PutLe16(data, 14, static_cast<std::uint32_t>(bits));
  PutLe32(data, 16, 0);
  PutLe32(data, 20, 0);
  for (int k = 24; k < 40; ++k)
    data[static_cast<std::size_t>(k)] = 0;
  return data;
}

// An icon file of entries, each with the directory's width, height and bit count.
struct Entry {
  int dir_width, dir_height, dir_bits;
  Bytes data;
};
Bytes IconOf(const std::vector<Entry>& entries) {
  Bytes file(6 + 16 * entries.size(), 0);
  PutLe16(file, 2, 1);
  PutLe16(file, 4, static_cast<std::uint32_t>(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t at = 6 + 16 * i;
    file[at] = static_cast<std::uint8_t>(entries[i].dir_width);
    file[at + 1] = static_cast<std::uint8_t>(entries[i].dir_height);
    PutLe16(file, at + 4, 1);
    PutLe16(file, at + 6, static_cast<std::uint32_t>(entries[i].dir_bits));
    PutLe32(file, at + 8, static_cast<std::uint32_t>(entries[i].data.size()));
    PutLe32(file, at + 12, static_cast<std::uint32_t>(file.size()));
    file.insert(file.end(), entries[i].data.begin(), entries[i].data.end());
  }
  return file;
}

Bytes PngOf(int width, int height, std::uint8_t colourType, std::uint8_t depth) {
  static const int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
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
  const Want want[] = {
      {256, 256, 32, IconEntryFormat::Png},  {64, 64, 24, IconEntryFormat::Png},
      {48, 48, 4, IconEntryFormat::Png},     {32, 32, 32, IconEntryFormat::Png},
      {48, 48, 32, IconEntryFormat::Bitmap}, {32, 32, 24, IconEntryFormat::Bitmap},
      {16, 16, 8, IconEntryFormat::Bitmap},  {16, 16, 4, IconEntryFormat::Bitmap},
      {32, 32, 1, IconEntryFormat::Bitmap},  {300, 200, 32, IconEntryFormat::Bitmap}};
  const Bytes file = IconOf(entries);
  std::vector<IconEntryInfo> infos;
  const IconReadResult read = ReadIconDirectory(file, infos);
  ASSERT_TRUE(read.ok()) << read.Text;
  ASSERT_EQ(infos.size(), std::size(want));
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
  EXPECT_EQ(infos[0].DirectoryWidth, 256);
  EXPECT_EQ(infos[1].DirectoryBitCount, 0u);
}

TEST(ReadIconDirectory, DamagedFilesSayWhatIsWrong) {
  // A good two-entry icon to damage: a PNG and a bitmap.
  const Bytes good =
      IconOf({{0, 0, 32, PngOf(256, 256, 6, 8)}, {16, 16, 32, BitmapEntry(16, 16, 32, 0)}});
  const std::uint32_t first = 6 + 32;
  const std::uint32_t png_bytes = test::Le32(good, 6 + 8);
  const std::uint32_t second = first + png_bytes;
  {
    std::vector<IconEntryInfo> infos;
    ASSERT_TRUE(ReadIconDirectory(good, infos).ok());
  }
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    IconReadError error;
    int entry;
    const char* text;  // a part of the message
  };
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
    Bytes file = good;
    c.damage(file);
    std::vector<IconEntryInfo> infos;
    const IconReadResult read = ReadIconDirectory(file, infos);
    EXPECT_EQ(read.Error, c.error) << c.name << ": " << read.Text;
    EXPECT_EQ(read.Entry, c.entry) << c.name;
    EXPECT_NE(read.Text.find(c.text), std::string::npos) << c.name << ": " << read.Text;
    if (c.entry >= 0) {
      EXPECT_TRUE(read.Text.starts_with("entry " + std::to_string(c.entry) + ": ")) << read.Text;
    }
  }
}

TEST(ReadIconDirectory, EveryCutOfAFileIsRefused) {
  const std::vector<IconEntry> entries =
      MakeSizedEntries({64, 64, test::PatternRgba(64, 64)}, std::vector<std::int32_t>{64, 32, 16},
                       PngEntryPolicy::Always);
  const Bytes file = WriteIconFile(entries);
  std::vector<IconEntryInfo> infos;
  ASSERT_TRUE(ReadIconDirectory(file, infos).ok());
  for (std::size_t length = 0; length < file.size(); ++length) {
    const IconReadResult read =
        ReadIconDirectory(std::span<const std::uint8_t>(file.data(), length), infos);
    ASSERT_FALSE(read.ok()) << length;
    ASSERT_FALSE(read.Text.empty()) << length;
  }
}

}  // namespace
}  // namespace pixvue
