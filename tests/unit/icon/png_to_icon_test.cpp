/*
 * Checks the way from a PNG to an icon file in its stages: decoding into a bottom-up BGRA bitmap,
 * pairing that bitmap with a mask, and writing the result to disk. The fixture feeds the converter
 * in two ways: Wire and Convert go through the bound source and folder texts, while ConvertFile
 * takes paths and a policy and returns an outcome. The two differ when a PNG fails: the first
 * leaves an empty icon where there was none, the second with WriteNothing leaves no file. Outside
 * Windows, some conversions run in a forked child with little memory, to prove that the header or
 * signature is judged before large buffers are taken.
 */
#include "icon/png_to_icon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tests/unit/icon/icon_test_support.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace pixvue {
namespace {

using test::Bytes;
using test::Le16;
using test::Le32;

// The decoder's reason for bytes, for comparing messages without restating its wording.
PngStatus DecodeStatus(const Bytes& bytes) {
  DecodedImage image;
  return DecodePngDetailed(bytes, image);
}

Bytes Damaged(Bytes png) {
  // IEND fills the last 12 bytes and the CRC of IDAT the 4 before them, so 20 from the end falls
  // in the last four data bytes of IDAT. The parameter is a copy, which leaves the caller's PNG
  // intact.
  png[png.size() - 20] ^= 0x01;  // inside IDAT: its CRC no longer matches
  return png;
}

Bytes SixteenBit() {
  // Four channels of two bytes make 8 bytes a pixel. The file is well formed; it is the depth that
  // the decoder refuses.
  return test::MakePng(2, 2, 6, 16, Bytes(2 * 2 * 8, 0x40));
}

TEST(ConvertPngToBitmap, PixelsBecomeBgraWithTheRowsUpright) {
  // One row, an even count and an odd count with a middle row that stays in place: the cases where
  // a flip of the rows can go wrong.
  for (std::uint32_t height : {1u, 2u, 3u, 48u}) {
    const std::uint32_t width = 5;
    const Bytes rgba = test::PatternRgba(width, height);
    PngStatus status;
    // Starts as true so that the check below proves the call cleared it.
    bool out_of_memory = true;
    const Bitmap32 bitmap = TZEPngToIcon::ConvertPngToBitmap(test::MakeRgbaPng(width, height, rgba),
                                                             status, out_of_memory);
    ASSERT_TRUE(status.ok()) << PngStatusText(status);
    EXPECT_FALSE(out_of_memory);
    ASSERT_EQ(bitmap.Width(), 5);
    ASSERT_EQ(bitmap.Height(), static_cast<std::int32_t>(height));
    for (std::uint32_t y = 0; y < height; ++y) {
      // ScanLine counts from the top of the picture although memory runs from the bottom, so y
      // matches the PNG's row directly.
      const std::uint8_t* row = bitmap.ScanLine(static_cast<std::int32_t>(y));
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint8_t* want = &rgba[(y * width + x) * 4];
        const std::uint8_t* got = row + x * 4;
        ASSERT_EQ(got[0], want[2]) << x << "," << y;
        ASSERT_EQ(got[1], want[1]) << x << "," << y;
        ASSERT_EQ(got[2], want[0]) << x << "," << y;
        ASSERT_EQ(got[3], want[3]) << x << "," << y;
      }
    }
    // The memory holds the bottom row first.
    EXPECT_EQ(bitmap.Pixels(), bitmap.ScanLine(static_cast<std::int32_t>(height) - 1));
  }
}

TEST(ConvertPngToBitmap, BytesThatDoNotDecodeGiveNoBitmapAndTheReason) {
  const Bytes good = test::MakeRgbaPng(2, 2, test::PatternRgba(2, 2));
  // The signature and IHDR end at byte 33, so the copy cut at 40 bytes stops within the header of
  // the next chunk.
  const std::pair<const char*, Bytes> cases[] = {
      {"empty", {}},
      {"not a PNG", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0}},
      {"damaged", Damaged(good)},
      {"16-bit", SixteenBit()},
      {"cut short", Bytes(good.begin(), good.begin() + 40)},
  };
  for (const auto& [name, bytes] : cases) {
    PngStatus status;
    bool out_of_memory = true;
    const Bitmap32 bitmap = TZEPngToIcon::ConvertPngToBitmap(bytes, status, out_of_memory);
    EXPECT_TRUE(bitmap.Empty()) << name;
    EXPECT_FALSE(status.ok()) << name;
    EXPECT_FALSE(out_of_memory) << name;
    // For empty input the test requires just a failed status, not the same reason as the decoder
    // gives.
    if (!bytes.empty()) {
      EXPECT_EQ(status.Error, DecodeStatus(bytes).Error) << name;
    }
    // The overload without a status must fail in the same way, by an empty bitmap.
    EXPECT_TRUE(TZEPngToIcon::ConvertPngToBitmap(bytes).Empty()) << name;
  }
  PngStatus status;
  bool oom = false;
  TZEPngToIcon::ConvertPngToBitmap(SixteenBit(), status, oom);
  EXPECT_EQ(status.Error, PngError::SixteenBit);
  TZEPngToIcon::ConvertPngToBitmap(Damaged(good), status, oom);
  EXPECT_EQ(status.Error, PngError::CrcMismatch);
  EXPECT_STREQ(status.Chunk, "IDAT");
}

TEST(MakeIconFromBitmap, CopiesThePictureAndAddsABlankMask) {
  Bitmap32 picture;
  ASSERT_TRUE(picture.Create(40, 3));
  // 40 x 3 pixels give 480 bytes; the values start again at 0 after 255.
  for (std::int32_t i = 0; i < picture.PixelsSize(); ++i)
    picture.Pixels()[i] = static_cast<std::uint8_t>(i);
  // With zeros for the size, the icon takes the bitmap's own. A size that is given has to match:
  // 40 x 3 is accepted below and 20 x 3 gives no icon.
  const IconHandle icon = TZEPngToIcon::MakeIconFromBitmap(&picture, 0, 0, 0, 0);
  ASSERT_NE(icon, nullptr);
  // The icon holds pixels of its own, so the picture can change or go away afterwards.
  EXPECT_NE(icon->Color.Pixels(), picture.Pixels());
  EXPECT_EQ(std::memcmp(icon->Color.Pixels(), picture.Pixels(), 480), 0);
  EXPECT_EQ(icon->Mask.Width, 40);
  EXPECT_EQ(icon->Mask.Height, 3);
  EXPECT_EQ(icon->Mask.Size(), 24u);  // two 32-bit words a row
  EXPECT_TRUE(icon->Mask.Blank());    // blank, without memory of its own
  EXPECT_NE(TZEPngToIcon::MakeIconFromBitmap(&picture, 40, 3, 5, 5), nullptr);

  Bitmap32 empty;
  EXPECT_EQ(TZEPngToIcon::MakeIconFromBitmap(&empty, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(TZEPngToIcon::MakeIconFromBitmap(nullptr, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(TZEPngToIcon::MakeIconFromBitmap(&picture, 20, 3, 0, 0), nullptr);
}

class ConverterTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the fixture, not before each one.
  static void SetUpTestSuite() { Dispatcher::Activate(); }

  // SourceFile and OutputFolder answer these texts, as the scheme's value memory and edit
  // box do.
  void Wire(std::string source, std::string folder) {
    // The bindings get the addresses of these members, not their text, so a callback answers with
    // whatever the member holds when it is called.
    source_ = std::move(source);
    folder_text_ = std::move(folder);
    converter_.SourceFile.Bind(
        [](void* text, TData& value, std::uint16_t) {
          MakeString(value, *static_cast<std::string*>(text));
        },
        &source_, 0);
    converter_.OutputFolder.Bind(
        [](void* text, TData& value, std::uint16_t) {
          MakeString(value, *static_cast<std::string*>(text));
        },
        &folder_text_, 1);
  }
  void Convert() {
    // The null value carries no path: source and folder have to come from the bindings that Wire
    // made.
    TData value = NullValue();
    converter_.Convert(value);
  }

  test::TempFolder dir_;
  TZEPngToIcon converter_;
  std::string source_;
  std::string folder_text_;
};

TEST_F(ConverterTest, ConvertWritesTheIconOfThePngInTheOutputFolder) {
  const Bytes rgba = test::PatternRgba(48, 48);
  // The dots are deliberate: the icon's name loses ".small" as well as ".png", while the dot in
  // the folder's name must survive.
  test::WriteBytes(dir_ / "logo.small.png", test::MakeRgbaPng(48, 48, rgba));
  std::filesystem::create_directory(dir_.Path() / "out.new");
  Wire(dir_ / "logo.small.png", dir_ / "out.new");
  Convert();
  const std::string icon_path = (dir_.Path() / "out.new" / "logo.ico").string();
  EXPECT_EQ(converter_.OutputPath, icon_path);
  const auto file = test::ReadBytes(icon_path);
  ASSERT_TRUE(file.has_value());
  // 22 bytes of icon directory, a 40-byte bitmap header, 48 x 48 x 4 = 9216 bytes of colour and 48
  // mask rows of 8 bytes: 9662.
  ASSERT_EQ(file->size(), 9662u);
  EXPECT_EQ((*file)[6], 48);
  EXPECT_EQ((*file)[7], 48);
  EXPECT_EQ(Le16(*file, 10), 0u);
  EXPECT_EQ(Le16(*file, 12), 32u);
  // The image's size leaves out the 22 directory bytes (9662 - 22), and those same 22 bytes are
  // its offset in the file.
  EXPECT_EQ(Le32(*file, 14), 9640u);
  EXPECT_EQ(Le32(*file, 18), 22u);
  // The height in the bitmap header counts colour and mask rows together, so 48 is stored as 96.
  EXPECT_EQ(Le32(*file, 30), 96u);
  // The first colour row in the file is the PNG's bottom row; pixels are B, G, R, A.
  for (std::uint32_t row = 0; row < 48; ++row) {
    const std::uint32_t png_row = 47 - row;
    for (std::uint32_t x = 0; x < 48; ++x) {
      // Pixels start at 62, after the directory (22) and the bitmap header (40).
      const std::uint8_t* got = file->data() + 62 + (row * 48 + x) * 4;
      const std::uint8_t* want = &rgba[(png_row * 48 + x) * 4];
      ASSERT_EQ(got[0], want[2]);
      ASSERT_EQ(got[1], want[1]);
      ASSERT_EQ(got[2], want[0]);
      ASSERT_EQ(got[3], want[3]);
    }
  }
}

TEST_F(ConverterTest, KnownPixelAndTransparentPixelBytes) {
  // The second pixel is fully transparent yet coloured; its colour must reach the file unchanged.
  const Bytes rgba = {10, 20, 30, 40, 200, 100, 50, 0};
  test::WriteBytes(dir_ / "two.png", test::MakeRgbaPng(2, 1, rgba));
  Wire(dir_ / "two.png", dir_.Str());
  Convert();
  const auto file = test::ReadBytes(dir_ / "two.ico");
  ASSERT_TRUE(file.has_value());
  // The mask needs one bit a pixel, but its row is padded to 32 bits, so two pixels still take 4
  // bytes.
  ASSERT_EQ(file->size(), 22u + 40 + 8 + 4);
  EXPECT_EQ(Bytes(file->begin() + 62, file->begin() + 70),
            (Bytes{30, 20, 10, 40, 50, 100, 200, 0}));
}

TEST_F(ConverterTest, APngThatDoesNotDecodeLeavesAMissingIconEmptyAndAnOldOneAlone) {
  const Bytes bad_inputs[] = {SixteenBit(), Bytes{'n', 'o', 't', ' ', 'p', 'n', 'g'}, Bytes{}};
  for (const Bytes& bad : bad_inputs) {
    test::WriteBytes(dir_ / "bad.png", bad);
    // Removes the icon left by the previous round, so that the first Convert meets a missing one.
    std::filesystem::remove(dir_.Path() / "bad.ico");
    Wire(dir_ / "bad.png", dir_.Str());
    Convert();
    // Expects a file that exists with no bytes, which is not the same as no file.
    EXPECT_EQ(test::ReadBytes(dir_ / "bad.ico"), Bytes{});
    test::WriteBytes(dir_ / "bad.ico", {1, 2, 3});
    Convert();
    EXPECT_EQ(test::ReadBytes(dir_ / "bad.ico"), (Bytes{1, 2, 3}));
  }
}

TEST_F(ConverterTest, NothingHappensWithoutAnExistingPng) {
  // A folder with a PNG's name: existing is not enough, the source has to be a file.
  std::filesystem::create_directory(dir_.Path() / "pics.png");
  for (const std::string& source : {std::string(), dir_ / "missing.png", dir_ / "pics.png"}) {
    Wire(source, dir_.Str());
    Convert();
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"pics.png"}) << source;
  }
  // A folder that does not exist: nothing is written anywhere.
  test::WriteBytes(dir_ / "a.png", test::MakeRgbaPng(1, 1, {1, 2, 3, 4}));
  Wire(dir_ / "a.png", dir_ / "no-such-folder");
  Convert();
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"a.png", "pics.png"}));
}

TEST_F(ConverterTest, AnUnwiredSourceTakesTheActionsValue) {
  test::WriteBytes(dir_ / "v.png", test::MakeRgbaPng(1, 1, {1, 2, 3, 4}));
  TZEPngToIcon converter;
  TData value = StringValue(dir_ / "v.png");
  // Must outlive the Convert call, since value points to it.
  TData folder = StringValue(dir_.Str());
  value.Next = &folder;  // the folder comes next in the chain
  converter.Convert(value);
  EXPECT_TRUE(test::ReadBytes(dir_ / "v.ico").has_value());
}

TEST_F(ConverterTest, TheCommandLinePolicyNeverLeavesAnEmptyIcon) {
  struct Case {
    const char* name;
    Bytes bytes;
    ConvertOutcome outcome;
  };
  const Case cases[] = {
      {"damaged.png", Damaged(test::MakeRgbaPng(3, 3, test::PatternRgba(3, 3))),
       ConvertOutcome::NotDecoded},
      {"deep.png", SixteenBit(), ConvertOutcome::NotDecoded},
      {"empty.png", {}, ConvertOutcome::NotDecoded},
  };
  for (const Case& c : cases) {
    test::WriteBytes(dir_ / c.name, c.bytes);
    // Built from the folder and the PNG's name, so the check for a missing icon looks at the path
    // the conversion was given.
    const std::string icon = IconOutputPath(dir_.Str(), dir_ / c.name);
    const ConvertResult result =
        converter_.ConvertFile(dir_ / c.name, icon, FailedPngPolicy::WriteNothing);
    EXPECT_EQ(result.Outcome, c.outcome) << c.name;
    EXPECT_FALSE(std::filesystem::exists(icon)) << c.name;
    if (!c.bytes.empty()) {
      EXPECT_EQ(ConvertResultText(result, icon), PngStatusText(DecodeStatus(c.bytes))) << c.name;
    }
  }
  const ConvertResult missing =
      converter_.ConvertFile(dir_ / "none.png", dir_ / "none.ico", FailedPngPolicy::WriteNothing);
  EXPECT_EQ(missing.Outcome, ConvertOutcome::NoSource);
  EXPECT_EQ(ConvertResultText(missing, ""), "no such file");
  const ConvertResult folder =
      converter_.ConvertFile(dir_.Str(), dir_ / "x.ico", FailedPngPolicy::WriteNothing);
  EXPECT_EQ(ConvertResultText(folder, ""), "is a folder");

  test::WriteBytes(dir_ / "ok.png", test::MakeRgbaPng(300, 2, test::PatternRgba(300, 2)));
  const std::string unwritable = dir_ / "missing/ok.ico";
  const ConvertResult write =
      converter_.ConvertFile(dir_ / "ok.png", unwritable, FailedPngPolicy::WriteNothing);
  EXPECT_EQ(write.Outcome, ConvertOutcome::WriteFailed);
  // The width is known although the write failed, because the picture was decoded first.
  EXPECT_EQ(write.Width, 300);
  EXPECT_EQ(ConvertResultText(write, unwritable), "cannot write " + unwritable + ": no such file");
  // OutputPath names the attempted file even when nothing could be written there.
  EXPECT_EQ(converter_.OutputPath, unwritable);
}

TEST_F(ConverterTest, ThreeHundredPixelsWriteZeroInTheDirectory) {
  test::WriteBytes(dir_ / "big.png", test::MakeRgbaPng(300, 300, test::PatternRgba(300, 300)));
  const ConvertResult result =
      converter_.ConvertFile(dir_ / "big.png", dir_ / "big.ico", FailedPngPolicy::WriteNothing);
  ASSERT_TRUE(result.ok());
  const auto file = test::ReadBytes(dir_ / "big.ico");
  ASSERT_TRUE(file.has_value());
  // A directory entry has one byte for a side, too small for 300, so it holds 0 and the bitmap
  // header at 26 and 30 carries the real numbers.
  EXPECT_EQ((*file)[6], 0);
  EXPECT_EQ((*file)[7], 0);
  EXPECT_EQ(Le32(*file, 26), 300u);
  EXPECT_EQ(Le32(*file, 30), 600u);
  // 300 mask bits round up to ten 32-bit words, hence 40 bytes for each of the 300 rows.
  EXPECT_EQ(file->size(), 22u + 40 + 300 * 300 * 4 + 40 * 300);
}

// A PNG whose header announces width x height grey pixels, followed by image data that
// does not inflate: whatever is judged from the header comes before any decoding.
Bytes GreyHeaderOnly(std::uint32_t width, std::uint32_t height) {
  return test::PngAround(width, height, 0, 8, Bytes{0x12, 0x34, 0x56});
}

TEST(FitsIcon, PixelsWithinTwoGibibytes) {
  EXPECT_TRUE(TZEPngToIcon::FitsIcon(1, 1));
  EXPECT_TRUE(TZEPngToIcon::FitsIcon(16384, 16384));
  EXPECT_TRUE(TZEPngToIcon::FitsIcon(23170, 23170));  // 2,147,395,600 bytes of pixels
  // One more pixel a side gives 2,147,580,964 bytes, past the limit of 2,147,483,648.
  EXPECT_FALSE(TZEPngToIcon::FitsIcon(23171, 23171));
  // 32768 x 32768 x 4 is exactly 2^32, and the next case is 2^50: both would wrap to 0 in 32-bit
  // arithmetic and seem to fit.
  EXPECT_FALSE(TZEPngToIcon::FitsIcon(32768, 32768));
  EXPECT_FALSE(TZEPngToIcon::FitsIcon(1u << 24, 1u << 24));
  EXPECT_FALSE(TZEPngToIcon::FitsIcon(0, 5));
}

TEST_F(ConverterTest, TheWindowProgramLeavesAnEmptyIconForAPictureTooLargeForOne) {
  test::WriteBytes(dir_ / "huge.png", GreyHeaderOnly(32768, 32768));
  Wire(dir_ / "huge.png", dir_.Str());
  Convert();
  EXPECT_EQ(test::ReadBytes(dir_ / "huge.ico"), Bytes{});
  // As with a PNG that does not decode, an icon already there keeps its bytes.
  test::WriteBytes(dir_ / "huge.ico", {5, 6});
  Convert();
  EXPECT_EQ(test::ReadBytes(dir_ / "huge.ico"), (Bytes{5, 6}));
}

#ifndef _WIN32

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCanLimitAddressSpace = false;  // the sanitizer reserves terabytes
#else
constexpr bool kCanLimitAddressSpace = true;
#endif

// Runs body in a child whose address space is limited to 512 MiB (where that can be
// done), so that any allocation near the picture's size fails; gives the exit code.
int WithLittleMemory(const std::function<int()>& body) {
  const pid_t child = ::fork();
  // The child works on a copy of the process, so the exit code is its sole result: failed
  // expectations or changed variables in body would not reach the parent. Leaving by _exit skips
  // destructors, so the child does not remove the fixture's temporary folder while the parent
  // still uses it.
  if (child == 0) {
    const rlimit limit{512u << 20, 512u << 20};
    // The limit is set after the fork and so leaves the test process alone; 90 reports that it
    // could not be set.
    if (kCanLimitAddressSpace && ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(90);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // Exit codes end at 255, so a death by signal stays distinct: signal 6 gives 1006.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

TEST_F(ConverterTest, APictureTooLargeForAnIconIsRefusedFromItsHeaderAlone) {
  test::WriteBytes(dir_ / "huge.png", GreyHeaderOnly(32768, 32768));
  const std::string icon = dir_ / "huge.ico";
  const int code = WithLittleMemory([&] {
    const ConvertResult result =
        converter_.ConvertFile(dir_ / "huge.png", icon, FailedPngPolicy::WriteNothing);
    // Refused for its size, not for its image data (never inflated) nor for memory (never
    // taken).
    if (result.Outcome != ConvertOutcome::TooLarge) return 10 + static_cast<int>(result.Outcome);
    // The codes tell the failures apart in the parent: 10 and up for a wrong outcome, 2 for wrong
    // dimensions, 3 for wrong text.
    if (result.Width != 32768 || result.Height != 32768) return 2;
    return ConvertResultText(result, icon) ==
                   "32768 x 32768 pixels: too large for an icon file (at most 2 GiB of pixels)"
               ? 0
               : 3;
  });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(std::filesystem::exists(icon));

  // One that fits an icon but not the memory at hand fails for that, before its data.
  if (kCanLimitAddressSpace) {
    // Within the icon limit of 2 GiB but twice the child's 512 MiB. The data does not inflate, so
    // NotDecoded here would mean that decoding began before the memory was taken.
    test::WriteBytes(dir_ / "wide.png", GreyHeaderOnly(16384, 16384));  // 1 GiB of pixels
    EXPECT_EQ(WithLittleMemory([&] {
                return static_cast<int>(converter_
                                            .ConvertFile(dir_ / "wide.png", dir_ / "wide.ico",
                                                         FailedPngPolicy::WriteNothing)
                                            .Outcome);
              }),
              static_cast<int>(ConvertOutcome::OutOfMemory));
  }
}

TEST_F(ConverterTest, AHugeFileThatIsNoPngIsRefusedAfterItsFirstBytes) {
  const std::string path = dir_ / "huge.png";
  test::WriteBytes(path, Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0});
  // Six times the child's address space, so reading the whole file into memory could not succeed;
  // BadSignature shows that the start was enough.
  std::filesystem::resize_file(path, 3ull << 30);  // sparse: 3 GiB that take no disk
  const int code = WithLittleMemory([&] {
    const ConvertResult result =
        converter_.ConvertFile(path, dir_ / "huge.ico", FailedPngPolicy::WriteNothing);
    return result.Outcome == ConvertOutcome::NotDecoded &&
                   result.Png.Error == PngError::BadSignature
               ? 0
               : 1;
  });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "huge.ico"));
}

#endif  // !_WIN32

}  // namespace
}  // namespace pixvue
