/*
 * Checks how icons are written, first to a stream and then to a file on disk. PatternIcon makes an
 * image with known colour bytes and a blank mask, MakeIconObject wraps it, and WriteToMemory gives
 * the bytes that the layout and file tests compare against. The stream tests cover the exact
 * layout, refused input and short writes that must move the position back. The file tests work in
 * a temporary folder and look at its list of names as well as at the contents, so a stray file
 * left by a save is noticed too.
 */
#include "icon/icon_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/unit/icon/icon_test_support.h"

namespace pixvue {
namespace {

using test::Bytes;
using test::Le16;
using test::Le32;

// An icon whose colour pixel i holds the bytes i*4 .. i*4+3 (modulo 256, offset by seed).
IconHandle PatternIcon(std::int32_t width, std::int32_t height, std::uint8_t seed = 0) {
  // EXPECT is used in these helpers because the ASSERT macros return without a value, which a
  // function with a result does not allow.
  IconHandle icon(new IconImage);
  EXPECT_TRUE(icon->Color.Create(width, height));
  for (std::int32_t i = 0; i < icon->Color.PixelsSize(); ++i) {
    // Only the low 8 bits are kept: with seed 0, index 37 gives 259, stored as 3. As 7 is odd, the
    // values repeat only after 256 bytes, so shifted rows or swapped channels show up in a
    // comparison.
    icon->Color.Pixels()[i] = static_cast<std::uint8_t>(i * 7 + seed);
  }
  EXPECT_TRUE(icon->Mask.CreateBlank(width, height));
  return icon;
}

IconObject MakeIconObject(std::int32_t width, std::int32_t height, std::uint8_t seed = 0) {
  IconObject object;
  object.SetHandle(PatternIcon(width, height, seed));
  return object;
}

Bytes WriteToMemory(const IconObject& icon) {
  test::MemoryStream stream;
  const IconObject* icons[] = {&icon};
  EXPECT_TRUE(WriteIconsToStream(icons, stream).ok());
  return stream.Data;
}

// xor_bytes is 4 * width * height. and_bytes is one bit per pixel with each row padded to 4 bytes,
// bytes_in_image adds the 40-byte header, and file_size adds 22 more. For 33 x 255 a mask row
// takes 8 bytes: 33660 + 2040 + 40 = 35740, and 35762 for the file.
struct LayoutCase {
  std::int32_t width, height;
  std::uint8_t width_byte, height_byte;
  std::uint32_t xor_bytes, and_bytes, bytes_in_image, file_size;
};

// The figures of the format for the sizes that matter: one byte of mask row padding, a
// whole 32-bit mask row, 256 (written 0) and over 256 (also written 0).
const LayoutCase kLayouts[] = {
    {1, 1, 1, 1, 4, 4, 48, 70},
    {16, 16, 16, 16, 1024, 64, 1128, 1150},
    {48, 48, 48, 48, 9216, 384, 9640, 9662},
    {64, 32, 64, 32, 8192, 256, 8488, 8510},
    {256, 256, 0, 0, 262144, 8192, 270376, 270398},
    {300, 200, 0, 200, 240000, 8000, 248040, 248062},
    {33, 255, 33, 255, 33660, 2040, 35740, 35762},
};

TEST(IconFile, LayoutOfOneThirtyTwoBitImage) {
  for (const LayoutCase& c : kLayouts) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const IconObject icon = MakeIconObject(c.width, c.height);
    const Bytes file = WriteToMemory(icon);
    // Stops the test on a wrong size, since the reads below use fixed offsets into the file.
    ASSERT_EQ(file.size(), c.file_size);
    // File header: reserved 0, type 1, one image.
    EXPECT_EQ(Le16(file, 0), 0u);
    EXPECT_EQ(Le16(file, 2), 1u);
    EXPECT_EQ(Le16(file, 4), 1u);
    // Directory entry.
    EXPECT_EQ(file[6], c.width_byte);
    EXPECT_EQ(file[7], c.height_byte);
    EXPECT_EQ(file[8], 0);          // colour count
    EXPECT_EQ(file[9], 0);          // reserved
    EXPECT_EQ(Le16(file, 10), 0u);  // planes, left 0
    EXPECT_EQ(Le16(file, 12), 32u);
    EXPECT_EQ(Le32(file, 14), c.bytes_in_image);
    // The image starts right after the 6-byte file header and one 16-byte directory entry.
    EXPECT_EQ(Le32(file, 18), 22u);
    // The image's header, height doubled, its size counting its own 40 bytes.
    EXPECT_EQ(Le32(file, 22), 40u);
    EXPECT_EQ(Le32(file, 26), static_cast<std::uint32_t>(c.width));
    // The doubled height covers the colour rows and the mask rows stacked after them.
    EXPECT_EQ(Le32(file, 30), static_cast<std::uint32_t>(2 * c.height));
    EXPECT_EQ(Le16(file, 34), 1u);
    EXPECT_EQ(Le16(file, 36), 32u);
    EXPECT_EQ(Le32(file, 38), 0u);
    EXPECT_EQ(Le32(file, 42), c.xor_bytes + c.and_bytes + 40);
    // These 16 bytes are the header's last four 32-bit fields, at 24 to 39 within the header.
    for (std::size_t at = 46; at < 62; ++at)
      EXPECT_EQ(file[at], 0) << "header byte " << at - 22;
    // The colour rows are the bitmap's memory byte for byte; the mask rows are blank.
    ASSERT_EQ(static_cast<std::uint32_t>(icon.Handle()->Color.PixelsSize()), c.xor_bytes);
    // Pixel data begins at 62, which is 22 plus the 40-byte header. An equal block means the rows
    // stay bottom-up, as they are in memory.
    EXPECT_EQ(std::memcmp(file.data() + 62, icon.Handle()->Color.Pixels(), c.xor_bytes), 0);
    for (std::size_t at = 62 + c.xor_bytes; at < file.size(); ++at) {
      ASSERT_EQ(file[at], 0) << "mask byte " << at - 62 - c.xor_bytes;
    }
  }
}

TEST(IconFile, SeveralImagesFollowEachOther) {
  const IconObject small = MakeIconObject(16, 16, 1);
  const IconObject large = MakeIconObject(32, 32, 2);
  const IconObject* icons[] = {&small, &large};
  test::MemoryStream stream;
  ASSERT_TRUE(WriteIconsToStream(icons, stream).ok());
  const Bytes& file = stream.Data;
  EXPECT_EQ(Le16(file, 4), 2u);
  EXPECT_EQ(Le32(file, 6 + 8), 1128u);
  // With two directory entries the first image starts at 6 + 2 * 16 = 38. The second entry sits at
  // 22, and its image follows the first without a gap at 38 + 1128 = 1166.
  EXPECT_EQ(Le32(file, 6 + 12), 38u);
  EXPECT_EQ(Le32(file, 22 + 8), 40u + 4096 + 128);
  EXPECT_EQ(Le32(file, 22 + 12), 38u + 1128);
  EXPECT_EQ(file.size(), 38u + 1128 + 4264);
  EXPECT_EQ(file[38 + 1128 + 4], 32);  // the second header's biWidth
}

TEST(IconFile, NothingIsWrittenForAMissingImageOrTwoOfOneSize) {
  const IconObject empty;
  const IconObject a = MakeIconObject(16, 16);
  const IconObject b = MakeIconObject(16, 8);  // the same width: the same Size
  // An object that holds no image still reports a size of 32, so Size alone does not tell whether
  // there is an icon.
  EXPECT_EQ(empty.Size(), 32);
  EXPECT_EQ(a.Size(), 16);
  // The second and third lists begin with a good icon, so the whole list has to be checked before
  // the first byte goes out.
  const std::vector<std::vector<const IconObject*>> lists = {{&empty}, {&a, &empty}, {&a, &b}};
  for (const auto& list : lists) {
    test::MemoryStream stream;
    stream.Data = {1, 2, 3};
    // Puts the position behind the existing bytes, where a premature write would lengthen the data
    // and move the position.
    ASSERT_TRUE(stream.Seek(3));
    EXPECT_EQ(WriteIconsToStream(list, stream).Error, IconWriteError::NoIcon);
    EXPECT_EQ(stream.Data, (Bytes{1, 2, 3}));
    EXPECT_EQ(stream.Position(), 3u);
  }
}

TEST(IconFile, AShortWriteFailsAndMovesTheStreamBack) {
  const IconObject icon = MakeIconObject(16, 16);
  // Budgets that stop inside the file header, the directory, the image header, the colour
  // rows and the mask rows.
  for (std::size_t budget : {0u, 3u, 6u, 21u, 30u, 62u, 500u, 1086u, 1149u}) {
    // The two extra bytes pay for the "ok" prefix, so budget counts bytes of the icon alone. The
    // whole icon takes 1150, and the largest budget is one byte short.
    test::MemoryStream stream(budget + 2);
    stream.Write("ok", 2);
    const IconObject* icons[] = {&icon};
    const IconWriteResult result = WriteIconsToStream(icons, stream);
    EXPECT_EQ(result.Error, IconWriteError::WriteFailed) << budget;
    EXPECT_EQ(result.File, FileError::NoSpace);
    // The position returns to where the icon began, after the prefix, and not to the start of the
    // stream.
    EXPECT_EQ(stream.Position(), 2u) << budget;
  }
}

TEST(IconFile, SetHandleTakesTheMaskWidthAsSize) {
  IconObject object;
  EXPECT_EQ(object.Size(), 32);
  EXPECT_EQ(object.Handle(), nullptr);
  // Width and height differ so that the test can tell which one is used; 300 also shows that the
  // size is not held to the single byte of a directory entry.
  object.SetHandle(PatternIcon(300, 2));
  EXPECT_EQ(object.Size(), 300);
  object.SetHandle(nullptr);
  EXPECT_EQ(object.Handle(), nullptr);
}

#if GTEST_HAS_DEATH_TEST
TEST(IconFileDeathTest, TheWritersOwnChecksStopTheProgram) {
  // In this style the child process runs the test binary again from the start up to the death
  // statement, instead of going on from a fork of a process that may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const IconHandle icon = PatternIcon(4, 4);
  const BitmapView color = ViewOf(icon->Color);
  const BitmapView mask = ViewOf(icon->Mask);
  test::MemoryStream stream;
  // One image is a colour view followed by its mask view, so 1 is the count that fits this array.
  const BitmapView pair[] = {color, mask};
  EXPECT_DEATH(SaveIcons2StreamEx(pair, 0, stream), "Incorrect parameters count");
  EXPECT_DEATH(SaveIcons2StreamEx(pair, -1, stream), "Incorrect parameters count");
  EXPECT_DEATH(SaveIcons2StreamEx(pair, 3, stream), "Incorrect parameters count");
  const BitmapView no_mask[] = {color, BitmapView{}};
  EXPECT_DEATH(SaveIcons2StreamEx(no_mask, 1, stream), "Mask bitmap not provided");
  BitmapView narrow = mask;
  // Only the copied view is changed; the mask bitmap itself stays 4 pixels wide.
  narrow.Width = 3;
  const BitmapView mismatched[] = {color, narrow};
  EXPECT_DEATH(SaveIcons2StreamEx(mismatched, 1, stream), "Mask bitmap size must much color");
}
#endif

TEST(IconFile, PaletteImagesAreRefused) {
  const IconHandle icon = PatternIcon(4, 4);
  BitmapView color = ViewOf(icon->Color);
  color.BitCount = 8;
  const BitmapView pair[] = {color, ViewOf(icon->Mask)};
  test::MemoryStream stream;
  // An unsupported depth is reported through the return value, unlike the parameter errors above,
  // which end the program.
  EXPECT_FALSE(SaveIcons2StreamEx(pair, 1, stream));
}

// --- Saving to a file ---------------------------------------------------------------

class SaveIconToFileTest : public ::testing::Test {
 protected:
  // A new fixture object is made for each test, so the expected name lists hold only what that
  // test put there.
  test::TempFolder folder_;
};

TEST_F(SaveIconToFileTest, ReplacesALongerAndAShorterFileExactly) {
  const IconObject icon = MakeIconObject(16, 16, 5);
  const Bytes want = WriteToMemory(icon);
  // The new icon is 1150 bytes. Over the 20000-byte file, any old 0xEE bytes left at the end would
  // break the comparison.
  for (std::size_t old_size : {std::size_t{20000}, std::size_t{100}, std::size_t{0}}) {
    const std::string path = folder_ / "logo.ico";
    test::WriteBytes(path, Bytes(old_size, 0xEE));
    ASSERT_TRUE(icon.SaveIconToFile(path).ok()) << old_size;
    EXPECT_EQ(test::ReadBytes(path), want) << old_size;
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"logo.ico"});
  }
}

TEST_F(SaveIconToFileTest, WithoutAnIconAMissingFileIsCreatedEmptyAndAnOldOneKept) {
  const IconObject empty;
  const std::string missing = folder_ / "new.ico";
  // The default policy still reports NoIcon although it creates the file, so a caller cannot take
  // the file's presence as success.
  EXPECT_EQ(empty.SaveIconToFile(missing).Error, IconWriteError::NoIcon);
  EXPECT_EQ(test::ReadBytes(missing), Bytes{});

  const std::string existing = folder_ / "old.ico";
  test::WriteBytes(existing, {9, 8, 7});
  EXPECT_EQ(empty.SaveIconToFile(existing).Error, IconWriteError::NoIcon);
  EXPECT_EQ(test::ReadBytes(existing), (Bytes{9, 8, 7}));

  // The command line's policy touches nothing at all.
  const std::string untouched = folder_ / "none.ico";
  EXPECT_EQ(empty.SaveIconToFile(untouched, MissingIconPolicy::LeaveAlone).Error,
            IconWriteError::NoIcon);
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"new.ico", "old.ico"}));
}

// Makes every write past a budget fall short, as a full disk does.
class FullDisk final : public WriteStreamFilter {
 public:
  explicit FullDisk(std::size_t budget) : budget_(budget) {}
  WriteStream& Filter(WriteStream& file) override {
    // The wrapper can be built only once the file is known, hence the optional. Another call
    // replaces it and ends the life of the stream returned before, and the returned stream must
    // not outlive this object.
    stream_.emplace(file, budget_);
    return *stream_;
  }

 private:
  std::size_t budget_;
  std::optional<test::ShortWriteStream> stream_;
};

TEST_F(SaveIconToFileTest, AWriteThatFailsPartWayKeepsTheOldFileAndLeavesNothingBehind) {
  const IconObject icon = MakeIconObject(48, 48);
  const std::string path = folder_ / "logo.ico";
  const Bytes old = {0, 0, 1, 0, 1, 0, 42, 42, 42};
  // The 48 x 48 icon takes 9662 bytes, so these budgets run from a failure on the first byte to
  // one that lacks just the last.
  for (std::size_t budget : {0u, 6u, 100u, 9000u, 9661u}) {
    test::WriteBytes(path, old);
    FullDisk disk(budget);
    const IconWriteResult result = icon.SaveIconToFile(path, MissingIconPolicy::CreateEmpty, &disk);
    EXPECT_EQ(result.Error, IconWriteError::WriteFailed) << budget;
    EXPECT_EQ(result.File, FileError::NoSpace);
    EXPECT_EQ(IconWriteResultText(result), "no space left on the device");
    EXPECT_EQ(test::ReadBytes(path), old) << budget;
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"logo.ico"}) << budget;
  }
  // With no file there before, none is there after.
  const std::string fresh = folder_ / "fresh.ico";
  FullDisk disk(5000);
  EXPECT_FALSE(icon.SaveIconToFile(fresh, MissingIconPolicy::CreateEmpty, &disk).ok());
  // CreateEmpty applies to an absent icon, not to a failed write, so no empty fresh.ico may
  // remain.
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"logo.ico"});
}

TEST_F(SaveIconToFileTest, UnwritablePlacesAreReportedAndLeaveNoFile) {
  const IconObject icon = MakeIconObject(2, 2);
  const IconWriteResult no_folder = icon.SaveIconToFile(folder_ / "missing/logo.ico");
  EXPECT_EQ(no_folder.Error, IconWriteError::CannotCreate);
  EXPECT_EQ(no_folder.File, FileError::NotFound);

  // A folder that already has the target's name must be neither replaced nor filled.
  std::filesystem::create_directory(folder_.Path() / "taken.ico");
  const IconWriteResult folder_there = icon.SaveIconToFile(folder_ / "taken.ico");
  EXPECT_FALSE(folder_there.ok());
  EXPECT_EQ(folder_there.File, FileError::IsFolder);
  EXPECT_TRUE(std::filesystem::is_empty(folder_.Path() / "taken.ico"));
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"taken.ico"});

  // An empty icon object with a missing folder creates nothing either.
  EXPECT_EQ(IconObject().SaveIconToFile(folder_ / "missing/x.ico").Error, IconWriteError::NoIcon);
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"taken.ico"});
}

#ifndef _WIN32
TEST_F(SaveIconToFileTest, AReplacedFileKeepsItsPermissions) {
  const std::string path = folder_ / "logo.ico";
  test::WriteBytes(path, {1});
  // Reading for others but not for the group is an unlikely default for a new file, so finding it
  // afterwards shows that the mode was carried over.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::owner_write |
                                         std::filesystem::perms::others_read);
  ASSERT_TRUE(MakeIconObject(3, 3).SaveIconToFile(path).ok());
  EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_write |
                                                             std::filesystem::perms::others_read);
}
#endif

}  // namespace
}  // namespace pixvue
