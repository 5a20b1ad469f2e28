/*
 * Checks the memory layout and ownership of a 32-bit bitmap through creation, resizing, copying,
 * moving, flipping and the native handle. Row order is followed with two helpers: LabelRows gives
 * each row its own letter from the top, and RowLabels reads the letters back, so a flip shows up
 * as text such as "CBA". Sizes, header and zeroed pixels are read directly. Each test builds its
 * own bitmaps, so no state passes between them.
 */
#include "icon/bitmap32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace pixvue {
namespace {

// Fills every byte of row y (from the top) with the value 'A' + y.
void LabelRows(Bitmap32& bitmap) {
  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    // The tallest bitmap labelled here has 48 rows, so the last value is 65 + 47 = 112, which
    // still fits a char when RowLabels reads it.
    std::memset(bitmap.ScanLine(y), 'A' + y, static_cast<std::size_t>(bitmap.ScanLineSize()));
  }
}

// Gives one letter per row from the top, or a message for the first row whose bytes differ, so a
// row moved only in part cannot pass on its first byte.
std::string RowLabels(const Bitmap32& bitmap) {
  std::string labels;
  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* row = bitmap.ScanLine(y);
    for (std::int32_t i = 0; i < bitmap.ScanLineSize(); ++i) {
      if (row[i] != row[0]) return "row " + std::to_string(y) + " is mixed";
    }
    labels += static_cast<char>(row[0]);
  }
  return labels;
}

TEST(Bitmap32, CreateGivesZeroedBottomUpMemoryAndHeader) {
  Bitmap32 bitmap;
  ASSERT_TRUE(bitmap.Create(3, 5));
  EXPECT_EQ(bitmap.Width(), 3);
  EXPECT_EQ(bitmap.Height(), 5);
  EXPECT_EQ(bitmap.ScanLineSize(), 12);
  EXPECT_EQ(bitmap.PixelsSize(), 60);
  ASSERT_NE(bitmap.Pixels(), nullptr);
  for (std::int32_t i = 0; i < bitmap.PixelsSize(); ++i)
    ASSERT_EQ(bitmap.Pixels()[i], 0) << i;
  const BitmapInfoHeader* header = bitmap.Header();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->biSize, 40u);
  EXPECT_EQ(header->biWidth, 3);
  EXPECT_EQ(header->biHeight, 5);
  EXPECT_EQ(header->biPlanes, 1);
  EXPECT_EQ(header->biBitCount, 32);
  EXPECT_EQ(header->biCompression, 0u);
  EXPECT_EQ(header->biSizeImage, 0u);
  // The top row is the last one in memory, the bottom row the first.
  EXPECT_EQ(bitmap.ScanLine(0), bitmap.Pixels() + 4 * 12);
  EXPECT_EQ(bitmap.ScanLine(4), bitmap.Pixels());
}

TEST(Bitmap32, ZeroSizesGiveAnEmptyBitmapAndBadSizesFail) {
  struct Case {
    std::int32_t width, height;
    bool created;
  };
  // Refused sizes must end as empty as zero sizes do. In 32-bit arithmetic 2^33 wraps to 0, so a
  // product taken that way would mistake the size for an empty bitmap.
  const Case cases[] = {
      {0, 0, true},          {0, 7, true},   {7, 0, true},
      {-1, 4, false},        {4, -1, false}, {65536, 32768, false},  // 2^33 bytes of pixels
      {16384, 32768, false},  // 2^31 bytes: one more than the limit
  };
  for (const Case& c : cases) {
    Bitmap32 bitmap;
    // Starting from real pixels makes the checks below also prove that a failed or zero-size
    // Create drops the earlier ones.
    ASSERT_TRUE(bitmap.Create(2, 2));
    EXPECT_EQ(bitmap.Create(c.width, c.height), c.created) << c.width << " x " << c.height;
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_EQ(bitmap.Pixels(), nullptr);
    EXPECT_EQ(bitmap.Header(), nullptr);
    EXPECT_EQ(bitmap.PixelsSize(), 0);
    EXPECT_EQ(bitmap.GetHandle(), nullptr);
  }
}

TEST(Bitmap32, FlipVerticalReversesTheRowsForOddAndEvenHeights) {
  const std::pair<std::int32_t, const char*> cases[] = {{1, "A"},    {2, "BA"},    {3, "CBA"},
                                                        {4, "DCBA"}, {5, "EDCBA"}, {48, nullptr}};
  for (const auto& [height, want] : cases) {
    Bitmap32 bitmap;
    ASSERT_TRUE(bitmap.Create(3, height));
    LabelRows(bitmap);
    bitmap.FlipVertical();
    std::string expected;
    if (want) {
      expected = want;
    } else {
      for (std::int32_t y = height - 1; y >= 0; --y)
        expected += static_cast<char>('A' + y);
    }
    EXPECT_EQ(RowLabels(bitmap), expected) << "height " << height;
    // A second flip must undo the first, which puts 'A' back on top.
    bitmap.FlipVertical();
    EXPECT_EQ(RowLabels(bitmap), std::string(expected.rbegin(), expected.rend()));
  }
  Bitmap32 empty;
  empty.FlipVertical();
  EXPECT_TRUE(empty.Empty());
}

TEST(Bitmap32, CopyFromIsIndependent) {
  Bitmap32 original;
  ASSERT_TRUE(original.Create(4, 3));
  LabelRows(original);
  Bitmap32 copy;
  // The target starts larger than the source (324 bytes against 48), so CopyFrom has to replace
  // its size as well as its bytes.
  ASSERT_TRUE(copy.Create(9, 9));
  ASSERT_TRUE(copy.CopyFrom(original));
  EXPECT_EQ(copy.Width(), 4);
  EXPECT_EQ(copy.Height(), 3);
  EXPECT_NE(copy.Pixels(), original.Pixels());
  EXPECT_EQ(std::memcmp(copy.Pixels(), original.Pixels(), 48), 0);
  EXPECT_EQ(std::memcmp(copy.Header(), original.Header(), sizeof(BitmapInfoHeader)), 0);
  copy.ScanLine(0)[0] = 'z';
  EXPECT_EQ(original.ScanLine(0)[0], 'A');

  Bitmap32 empty;
  ASSERT_TRUE(copy.CopyFrom(empty));
  EXPECT_TRUE(copy.Empty());
}

TEST(Bitmap32, SetSizeRebuildsAndReleaseEmpties) {
  Bitmap32 bitmap;
  ASSERT_TRUE(bitmap.Create(2, 2));
  ASSERT_TRUE(bitmap.SetSize(5, 3));
  EXPECT_EQ(bitmap.Width(), 5);
  EXPECT_EQ(bitmap.Height(), 3);
  EXPECT_EQ(bitmap.PixelsSize(), 60);
  EXPECT_EQ(bitmap.Header()->biWidth, 5);
  EXPECT_EQ(bitmap.Header()->biHeight, 3);
  for (std::int32_t i = 0; i < bitmap.PixelsSize(); ++i)
    ASSERT_EQ(bitmap.Pixels()[i], 0) << i;
  ASSERT_TRUE(bitmap.SetSize(0, 3));
  EXPECT_TRUE(bitmap.Empty());
  ASSERT_TRUE(bitmap.SetSize(1, 1));
  bitmap.Release();
  EXPECT_TRUE(bitmap.Empty());
  EXPECT_EQ(bitmap.Pixels(), nullptr);
}

TEST(Bitmap32, MovingHandsThePixelsOver) {
  Bitmap32 bitmap;
  ASSERT_TRUE(bitmap.Create(2, 3));
  LabelRows(bitmap);
  // Taken before the move: an equal address afterwards shows that the memory changed owner and was
  // not copied.
  const std::uint8_t* pixels = bitmap.Pixels();
  Bitmap32 moved(std::move(bitmap));
  EXPECT_EQ(moved.Pixels(), pixels);
  EXPECT_EQ(RowLabels(moved), "ABC");
  EXPECT_TRUE(bitmap.Empty());  // NOLINT: a moved-from bitmap is empty
}

TEST(Bitmap32, GetHandleKeepsTheBytes) {
  Bitmap32 bitmap;
  ASSERT_TRUE(bitmap.Create(3, 4));
  LabelRows(bitmap);
  const NativeBitmapHandle handle = bitmap.GetHandle();
#ifdef _WIN32
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(bitmap.HasHandle());
  EXPECT_EQ(bitmap.GetHandle(), handle);
#else
  EXPECT_EQ(handle, nullptr);  // no native bitmaps here: the pixels stay in memory
  EXPECT_FALSE(bitmap.HasHandle());
#endif
  EXPECT_EQ(RowLabels(bitmap), "ABCD");
  // Flipping, copying and resizing must work the same once a handle has been asked for, whether or
  // not the platform gave one.
  bitmap.FlipVertical();
  EXPECT_EQ(RowLabels(bitmap), "DCBA");
  Bitmap32 copy;
  ASSERT_TRUE(copy.CopyFrom(bitmap));
  EXPECT_EQ(RowLabels(copy), "DCBA");
  ASSERT_TRUE(bitmap.SetSize(6, 2));
  EXPECT_EQ(bitmap.HasHandle(), handle != nullptr);
  EXPECT_EQ(bitmap.PixelsSize(), 48);
  // The old rows held letters, so zeros here show that SetSize clears the pixels even after
  // GetHandle.
  for (std::int32_t i = 0; i < bitmap.PixelsSize(); ++i)
    ASSERT_EQ(bitmap.Pixels()[i], 0) << i;
}

}  // namespace
}  // namespace pixvue
