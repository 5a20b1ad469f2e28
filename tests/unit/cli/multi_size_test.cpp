// pixvue-convert's --sizes, --png and --list, through the whole command in one process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/convert_cli.h"
#include "icon/icon_reader.h"
#include "png/png_decoder.h"
#include "tests/unit/icon/icon_test_support.h"

namespace pixvue::cli {
namespace {

using test::Bytes;

// Drives the converter's command line in-process: the first two tests call the option parsers
// directly, and the rest go through a fixture that writes PNGs into a temporary folder and runs
// the whole command. A run yields an exit code, two captured text streams and an icon beside the
// PNG, which the tests read back through the icon reader. Exit code 0 means success, warnings
// included, 1 means some input failed, and 2 means the command was misused. Since a run clears the
// streams first, their text must be checked before the next run.
TEST(ParseSizeList, ListsAutoAndErrors) {
  std::vector<std::int32_t> sizes;
  EXPECT_EQ(ParseSizeList("16,32,48,256", sizes), "");
  EXPECT_EQ(sizes, (std::vector<std::int32_t>{16, 32, 48, 256}));
  EXPECT_EQ(ParseSizeList("1, 256 ,7", sizes), "");
  EXPECT_EQ(sizes, (std::vector<std::int32_t>{1, 256, 7}));
  EXPECT_EQ(ParseSizeList("auto", sizes), "");
  EXPECT_EQ(sizes, (std::vector<std::int32_t>{16, 20, 24, 32, 40, 48, 64, 96, 128, 256}));
  // An empty string back means success, so failures are recognised by their text. The twenty-digit
  // number is too big even for 64 bits, yet must be reported as out of range, not as something
  // other than a number. Empty text and a trailing comma both count as an empty size.
  const std::pair<const char*, const char*> errors[] = {
      {"0", "0 is not a size from 1 to 256"},
      {"16,257", "257 is not a size from 1 to 256"},
      {"-16", "-16 is not a size from 1 to 256"},
      {"99999999999999999999", "is not a size from 1 to 256"},
      {"16,,32", "an empty size"},
      {"16,", "an empty size"},
      {"", "an empty size"},
      {"16x16", "'16x16' is not a number"},
      {"big", "'big' is not a number"},
      {"Auto", "'Auto' is not a number"},
      {"auto,16", "auto stands alone: it is the whole list"},
      {"16, auto", "auto stands alone: it is the whole list"},
  };
  // The message is searched for as a fragment, so wording around it may change without breaking
  // the table.
  for (const auto& [text, error] : errors) {
    const std::string got = ParseSizeList(text, sizes);
    EXPECT_NE(got.find(error), std::string::npos) << "'" << text << "': " << got;
  }
}

TEST(ParsePngPolicy, TheThreeWords) {
  // Starts at a value other than the first one parsed, and each later word differs from the one
  // before, so a parser that forgot to store its result would be caught.
  PngEntryPolicy policy = PngEntryPolicy::Never;
  EXPECT_EQ(ParsePngPolicy("auto", policy), "");
  EXPECT_EQ(policy, PngEntryPolicy::Auto);
  EXPECT_EQ(ParsePngPolicy("always", policy), "");
  EXPECT_EQ(policy, PngEntryPolicy::Always);
  EXPECT_EQ(ParsePngPolicy("never", policy), "");
  EXPECT_EQ(policy, PngEntryPolicy::Never);
  EXPECT_NE(ParsePngPolicy("yes", policy).find("auto, always or never, not 'yes'"),
            std::string::npos);
}

class MultiSizeRun : public ::testing::Test {
 protected:
  int Run(std::vector<std::string> args) {
    out_.str("");
    err_.str("");
    // The views point into the strings of args, which is taken by value and so outlives the call
    // below.
    std::vector<std::string_view> views(args.begin(), args.end());
    // The qualification is needed: inside the class, plain Run would name this member.
    return cli::Run(views, {out_, err_, false});
  }
  std::string Png(const std::string& name, std::uint32_t w, std::uint32_t h) {
    const std::string path = dir_ / name;
    test::WriteBytes(path, test::MakeRgbaPng(w, h, test::PatternRgba(w, h)));
    return path;
  }
  // The entries of an icon file, which must be well formed.
  std::vector<IconEntryInfo> Entries(const std::string& path) {
    const auto bytes = test::ReadBytes(path);
    // A fatal ASSERT can't be used in a function that returns a value, so the failure is recorded
    // here and the empty list is returned by hand.
    EXPECT_TRUE(bytes.has_value()) << path;
    std::vector<IconEntryInfo> entries;
    if (!bytes) return entries;
    const IconReadResult read = ReadIconDirectory(*bytes, entries);
    EXPECT_TRUE(read.ok()) << path << ": " << read.Text;
    return entries;
  }
  static std::vector<std::int32_t> Widths(const std::vector<IconEntryInfo>& entries) {
    std::vector<std::int32_t> widths;
    for (const IconEntryInfo& e : entries)
      widths.push_back(e.Width);
    return widths;
  }

  // GoogleTest builds a new fixture for each test, so file names such as logo.png can recur
  // without clashing.
  test::TempFolder dir_;
  std::ostringstream out_, err_;
};

TEST_F(MultiSizeRun, SizesLargestFirstWithTheFormatOfEach) {
  const std::string png = Png("logo.png", 300, 300);
  // The sizes are unsorted and 48 comes twice; the icon must hold 256, 48, 32, 16, with the
  // duplicate dropped.
  ASSERT_EQ(Run({"--sizes=16,256,48,32,48", png}), 0) << err_.str();
  EXPECT_EQ(err_.str(), "");
  const auto entries = Entries(dir_ / "logo.ico");
  EXPECT_EQ(Widths(entries), (std::vector<std::int32_t>{256, 48, 32, 16}));
  for (const IconEntryInfo& e : entries) {
    EXPECT_EQ(e.Height, e.Width);
    EXPECT_EQ(e.BitCount, 32u);
    // With no --png given, the 256 entry is stored as PNG and the smaller ones as bitmaps.
    EXPECT_EQ(e.Format, e.Width == 256 ? IconEntryFormat::Png : IconEntryFormat::Bitmap);
  }
  ASSERT_EQ(Run({"-s", "auto", "--png=never", png}), 0) << err_.str();
  const auto never = Entries(dir_ / "logo.ico");
  EXPECT_EQ(Widths(never), (std::vector<std::int32_t>{256, 128, 96, 64, 48, 40, 32, 24, 20, 16}));
  for (const IconEntryInfo& e : never)
    EXPECT_EQ(e.Format, IconEntryFormat::Bitmap);
  // Also covers the other spellings: a value joined to the short option, and one passed as a
  // separate argument after the long option.
  ASSERT_EQ(Run({"-s16,24", "--png", "always", png}), 0) << err_.str();
  for (const IconEntryInfo& e : Entries(dir_ / "logo.ico"))
    EXPECT_EQ(e.Format, IconEntryFormat::Png);
}

TEST_F(MultiSizeRun, SizesAboveThePictureAreLeftOutWithAWarning) {
  // The longer side decides what fits: 40 stays although the height is just 30, while 48 and up
  // are left out.
  const std::string png = Png("small.png", 40, 30);
  ASSERT_EQ(Run({"--sizes=auto", png}), 0);
  EXPECT_EQ(err_.str(), "pixvue-convert: " + png +
                            ": warning: 40 x 30 pixels: sizes 256, 128, 96, 64, 48 left out "
                            "(pictures are not scaled up)\n");
  EXPECT_EQ(Widths(Entries(dir_ / "small.ico")), (std::vector<std::int32_t>{40, 32, 24, 20, 16}));
  // Quiet: the same icon, no warning.
  ASSERT_EQ(Run({"-q", "--sizes=auto", png}), 0);
  EXPECT_EQ(err_.str(), "");
  // When no size fits, nothing is written and the PNG counts as failed.
  std::filesystem::remove(dir_ / "small.ico");
  EXPECT_EQ(Run({"--sizes=64,48", png}), 1);
  EXPECT_EQ(err_.str(), "pixvue-convert: " + png +
                            ": 40 x 30 pixels: smaller than every size asked for (64, 48); "
                            "pictures are not scaled up\n");
  // The icon of the earlier runs was removed above, so a file here could come just from the failed
  // run.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "small.ico"));
}

TEST_F(MultiSizeRun, PngWithoutSizesKeepsThePicturesOwnSize) {
  const std::string png = Png("wide.png", 300, 20);
  ASSERT_EQ(Run({"--png=always", png}), 0);
  EXPECT_NE(err_.str().find("warning: 300 x 20 pixels; few programs show icons over 256"),
            std::string::npos)
      << err_.str();
  const auto entries = Entries(dir_ / "wide.ico");
  ASSERT_EQ(entries.size(), 1u);
  // An icon's directory keeps the width in one byte, which can't hold 300, so the reader has to
  // get this number from the embedded picture.
  EXPECT_EQ(entries[0].Width, 300);
  EXPECT_EQ(entries[0].Height, 20);
  EXPECT_EQ(entries[0].Format, IconEntryFormat::Png);
  // The PNG entry is the picture itself.
  const auto bytes = test::ReadBytes(dir_ / "wide.ico");
  DecodedImage image;
  // Offset and Bytes cut the entry out of the file, so this also proves that the directory points
  // at a complete PNG.
  ASSERT_TRUE(
      DecodePngDetailed(std::span(*bytes).subspan(entries[0].Offset, entries[0].Bytes), image)
          .ok());
  const Bytes want = test::PatternRgba(300, 20);
  EXPECT_TRUE(std::equal(want.begin(), want.end(), image.Pixels.get()));
}

TEST_F(MultiSizeRun, WithoutTheNewOptionsTheIconIsAsBefore) {
  const std::string png = Png("plain.png", 48, 48);
  ASSERT_EQ(Run({png}), 0);
  const auto plain = test::ReadBytes(dir_ / "plain.ico");
  ASSERT_TRUE(plain);
  // 6 bytes of header, 16 of directory entry, 40 of bitmap header, 48 x 48 x 4 = 9216 of pixels
  // and 48 mask rows of 8 bytes = 384 add up to 9662. A mask row needs 6 bytes and is padded to a
  // multiple of 4.
  EXPECT_EQ(plain->size(), 9662u);
  // The first directory entry follows the 6-byte header, and its planes field is 4 bytes into it.
  EXPECT_EQ(test::Le16(*plain, 6 + 4), 0u);  // the program's own icons keep planes 0
}

TEST_F(MultiSizeRun, BadPngsAndUsageErrors) {
  const std::string bad = dir_ / "bad.png";
  test::WriteBytes(bad, {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g', '!'});
  // Both inputs must be reported, so the first failure may not end the run.
  EXPECT_EQ(Run({"-s", "16", bad, dir_ / "missing.png"}), 1);
  EXPECT_NE(err_.str().find("pixvue-convert: " + bad + ": "), std::string::npos) << err_.str();
  EXPECT_NE(err_.str().find((dir_ / "missing.png") + ": no such file\n"), std::string::npos)
      << err_.str();
  // The same unreadable PNG now gives 2 instead of 1: a bad option wins over bad input.
  EXPECT_EQ(Run({"--sizes=300", bad}), 2);
  EXPECT_NE(err_.str().find("option --sizes: 300 is not a size from 1 to 256"), std::string::npos);
  EXPECT_EQ(Run({"--png=sometimes", bad}), 2);
  EXPECT_EQ(Run({"--list"}), 2);
  EXPECT_NE(err_.str().find("no icon files given"), std::string::npos);
}

TEST_F(MultiSizeRun, ListOurIconsAndDamagedOnes) {
  const std::string png = Png("logo.png", 256, 256);
  ASSERT_EQ(Run({"-s", "256,48,16", png}), 0);
  const std::string icon = dir_ / "logo.ico";
  const auto entries = Entries(icon);
  ASSERT_EQ(entries.size(), 3u);
  ASSERT_EQ(Run({"--list", icon}), 0) << err_.str();
  // The PNG's length depends on compression, so it is taken from the directory. The bitmaps are
  // fixed: 40 + 9216 + 384 = 9640 and 40 + 1024 + 64 = 1128.
  EXPECT_EQ(out_.str(), icon + ": 3 images\n  0: 256 x 256, 32-bit, PNG, " +
                            std::to_string(entries[0].Bytes) +
                            " bytes\n"
                            "  1: 48 x 48, 32-bit, bitmap, 9640 bytes\n"
                            "  2: 16 x 16, 32-bit, bitmap, 1128 bytes\n");
  EXPECT_EQ(err_.str(), "");

  auto damaged = *test::ReadBytes(icon);
  damaged[2] = 3;  // neither an icon nor a cursor
  const std::string cursor = dir_ / "type3.ico";
  test::WriteBytes(cursor, damaged);
  const std::string missing = dir_ / "none.ico";
  // The damaged file comes first, to show that the good icon after it is still listed.
  EXPECT_EQ(Run({"--list", cursor, icon, missing}), 1);
  EXPECT_EQ(err_.str(), "pixvue-convert: " + cursor +
                            ": not an icon file (type 3; an icon is type 1, a cursor type 2)\n"
                            "pixvue-convert: " +
                            missing + ": no such file\n");
  EXPECT_TRUE(out_.str().starts_with(icon + ": 3 images\n")) << out_.str();

  // The paths of a list are listed too, after the arguments.
  const std::string list = dir_ / "list.txt";
  // The temporary stream is closed at the end of this statement, so the list is complete on disk
  // before the run reads it. The blank line must be skipped without a complaint.
  std::ofstream(list, std::ios::binary) << icon << "\n\n" << missing << "\n";
  EXPECT_EQ(Run({"--list", cursor, "--files-from", list}), 1);
  EXPECT_TRUE(out_.str().starts_with(icon + ": 3 images\n")) << out_.str();
  EXPECT_EQ(err_.str(), "pixvue-convert: " + cursor +
                            ": not an icon file (type 3; an icon is type 1, a cursor type 2)\n"
                            "pixvue-convert: " +
                            missing + ": no such file\n");
}

TEST_F(MultiSizeRun, AHugeFileIsJudgedByItsFirstBytes) {
  // 5 GiB of zeros (sparse where the file system can): more than is ever read whole, so
  // the right reason comes only from a look at the first bytes.
  const std::string huge = dir_ / "huge.png";
  test::WriteBytes(huge, {});
  std::error_code error;
  // The shift is done in uintmax_t because 5 GiB doesn't fit in 32 bits. The error_code overload
  // reports failure without throwing, which lets the test be skipped where such a file can't be
  // made.
  std::filesystem::resize_file(huge, std::uintmax_t{5} << 30, error);
  if (error) GTEST_SKIP() << "no 5 GiB file here: " << error.message();
  EXPECT_EQ(Run({"-s", "16", huge}), 1);
  EXPECT_EQ(err_.str(), "pixvue-convert: " + huge + ": not a PNG file (bad signature)\n");
  EXPECT_EQ(Run({"--png=always", huge}), 1);
  EXPECT_EQ(err_.str(), "pixvue-convert: " + huge + ": not a PNG file (bad signature)\n");
  EXPECT_EQ(Run({"--list", huge}), 1);
  // The type is read from the zeros at the start of the file, hence type 0.
  EXPECT_EQ(err_.str(), "pixvue-convert: " + huge +
                            ": not an icon file (type 0; an icon is type 1, a cursor type 2)\n");
}

}  // namespace
}  // namespace pixvue::cli
