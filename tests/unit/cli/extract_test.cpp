// pixvue-convert --extract and --list on icons and cursors, through the whole command in
// one process: the names, what each PNG holds, damaged entries, and the rules on replacing.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "cli/convert_cli.h"
#include "icon/icon_reader.h"
#include "icon/multi_icon.h"
#include "icon/png_encoder.h"
#include "png/png_decoder.h"
#include "tests/unit/icon/icon_test_support.h"

namespace pixvue::cli {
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

std::string Join(const std::string& folder, const std::string& name) {
  return (std::filesystem::path(folder) / name).string();
}

class Extract : public ::testing::Test {
 protected:
  int Run(std::vector<std::string> args) {
    out_.str("");
    err_.str("");
    std::vector<std::string_view> views(args.begin(), args.end());
    return cli::Run(views, {out_, err_, false});
  }
  // An icon of pictures of the given sizes (each a pattern of its own), bitmap or PNG by
  // the policy, written to name.
  std::string Icon(const std::string& name, const std::vector<int>& sizes, PngEntryPolicy png) {
    std::vector<IconEntry> entries;
    for (const int size : sizes) {
      pictures_[{name, size}] = test::PatternRgba(size, size, static_cast<std::uint32_t>(size));
      entries.push_back(MakeIconEntry({size, size, pictures_[{name, size}]}, png));
    }
    const std::string path = dir_ / name;
    test::WriteBytes(path, WriteIconFile(entries));
    return path;
  }
  // The picture of a PNG file written by the run.
  Bytes Pixels(const std::string& path, int width, int height) {
    const auto bytes = test::ReadBytes(path);
    EXPECT_TRUE(bytes.has_value()) << path;
    if (!bytes) return {};
    DecodedImage image;
    EXPECT_TRUE(DecodePngDetailed(*bytes, image).ok()) << path;
    EXPECT_EQ(image.Width, width) << path;
    EXPECT_EQ(image.Height, height) << path;
    if (!image.Pixels) return {};
    return Bytes(image.Pixels.get(), image.Pixels.get() + image.PixelBytes());
  }

  const Bytes& Picture(const std::string& name, int size) { return pictures_[{name, size}]; }

  test::TempFolder dir_;
  std::ostringstream out_, err_;
  std::map<std::pair<std::string, int>, Bytes> pictures_;
};

TEST_F(Extract, EveryEntryBesideItsIconOrInAFolder) {
  const std::string icon = Icon("app.v2.ico", {256, 48, 16}, PngEntryPolicy::Auto);
  const Bytes file = *test::ReadBytes(icon);
  ASSERT_EQ(Run({"-v", "--extract", icon}), 0) << err_.str();
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(out_.str(), (dir_ / "app.v2-256x256.png") + "\n" + (dir_ / "app.v2-48x48.png") + "\n" +
                            (dir_ / "app.v2-16x16.png") + "\n");
  // The PNG entry as stored, byte for byte; the bitmaps as their pictures.
  std::vector<IconEntryInfo> entries;
  ASSERT_TRUE(ReadIconDirectory(file, entries).ok());
  EXPECT_EQ(
      *test::ReadBytes(dir_ / "app.v2-256x256.png"),
      Bytes(file.begin() + entries[0].Offset, file.begin() + entries[0].Offset + entries[0].Bytes));
  for (const int size : {256, 48, 16}) {
    const std::string png =
        dir_ / ("app.v2-" + std::to_string(size) + "x" + std::to_string(size) + ".png");
    EXPECT_EQ(Pixels(png, size, size), Picture("app.v2.ico", size)) << size;
    const Bytes written = *test::ReadBytes(png);
    EXPECT_EQ(written[24], 8) << size << ": bit depth";
    EXPECT_EQ(written[25], 6) << size << ": colour type (RGBA)";
  }

  // -o DIR: made with its parents when missing; the icon's own folder gets nothing.
  const std::string out = dir_ / "deep/er";
  ASSERT_EQ(Run({"--extract", "-o", out, icon}), 0) << err_.str();
  EXPECT_EQ(out_.str(), "");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(out))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"app.v2-16x16.png", "app.v2-256x256.png",
                                             "app.v2-48x48.png"}));
}

TEST_F(Extract, EntriesOfOneSizeTakeTheirIndexAndSharedDataIsReadTwice) {
  // Entries 0 and 2 share one size; entry 3 is entry 1's data again.
  std::vector<IconEntry> entries = {
      MakeIconEntry({16, 16, test::PatternRgba(16, 16, 1)}, PngEntryPolicy::Never),
      MakeIconEntry({32, 32, test::PatternRgba(32, 32, 2)}, PngEntryPolicy::Always),
      MakeIconEntry({16, 16, test::PatternRgba(16, 16, 3)}, PngEntryPolicy::Always),
      MakeIconEntry({32, 32, test::PatternRgba(32, 32, 2)}, PngEntryPolicy::Always)};
  Bytes file = WriteIconFile(entries);
  PutLe32(file, 6 + 3 * 16 + 8, test::Le32(file, 6 + 16 + 8));
  PutLe32(file, 6 + 3 * 16 + 12, test::Le32(file, 6 + 16 + 12));
  const std::string icon = dir_ / "dup.ico";
  test::WriteBytes(icon, file);
  ASSERT_EQ(Run({"--extract", icon}), 0) << err_.str();
  EXPECT_EQ(Pixels(dir_ / "dup-16x16.png", 16, 16), test::PatternRgba(16, 16, 1));
  EXPECT_EQ(Pixels(dir_ / "dup-32x32.png", 32, 32), test::PatternRgba(32, 32, 2));
  EXPECT_EQ(Pixels(dir_ / "dup-16x16-2.png", 16, 16), test::PatternRgba(16, 16, 3));
  EXPECT_EQ(*test::ReadBytes(dir_ / "dup-32x32-3.png"), *test::ReadBytes(dir_ / "dup-32x32.png"));
}

TEST_F(Extract, ADamagedEntryIsNamedAndTheOthersAreWritten) {
  const std::string icon = Icon("hurt.ico", {32, 24, 16}, PngEntryPolicy::Never);
  Bytes file = *test::ReadBytes(icon);
  PutLe16(file, test::Le32(file, 6 + 16 + 12) + 14, 3);  // entry 1: 3 bits per pixel
  test::WriteBytes(icon, file);
  EXPECT_EQ(Run({"-v", "--extract", icon}), 1);
  EXPECT_EQ(err_.str(), "pixvue-convert: " + icon + ": entry 1: bitmap of 3 bits per pixel\n");
  EXPECT_EQ(out_.str(), (dir_ / "hurt-32x32.png") + "\n" + (dir_ / "hurt-16x16.png") + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "hurt-24x24.png"));

  ASSERT_EQ(Run({"--list", icon}), 1);
  EXPECT_EQ(out_.str(), icon +
                            ": 3 images\n  0: 32 x 32, 32-bit, bitmap, 4264 bytes\n"
                            "  1: cannot be read\n  2: 16 x 16, 32-bit, bitmap, 1128 bytes\n");
  EXPECT_EQ(err_.str(), "pixvue-convert: " + icon + ": entry 1: bitmap of 3 bits per pixel\n");
}

TEST_F(Extract, FilesThatAreNoIconsSayWhatTheyAre) {
  const std::string png = dir_ / "picture.ico";
  test::WriteBytes(png, test::MakeRgbaPng(4, 4, test::PatternRgba(4, 4)));
  const std::string empty = dir_ / "empty.ico";
  test::WriteBytes(empty, {});
  const std::string text = dir_ / "text.ico";
  test::WriteBytes(text, {'h', 'e', 'l', 'l', 'o', '!', '\n'});
  const std::string good = Icon("good.ico", {8}, PngEntryPolicy::Never);
  EXPECT_EQ(Run({"--extract", png, empty, text, dir_ / "none.ico", dir_.Str(), good}), 1);
  EXPECT_EQ(err_.str(), "pixvue-convert: " + png + ": is a PNG file, not an icon\n" +
                            "pixvue-convert: " + empty +
                            ": too short for an icon file (0 bytes)\n" + "pixvue-convert: " + text +
                            ": not an icon file (the header's reserved field is 25960, not 0)\n" +
                            "pixvue-convert: " + (dir_ / "none.ico") + ": no such file\n" +
                            "pixvue-convert: " + dir_.Str() + ": is a folder\n");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "good-8x8.png"));
  EXPECT_EQ(Run({"--list", png}), 1);
  EXPECT_EQ(err_.str(), "pixvue-convert: " + png + ": is a PNG file, not an icon\n");
  EXPECT_EQ(Run({"--extract"}), 2);
  EXPECT_NE(err_.str().find("no icon files given"), std::string::npos);
  EXPECT_EQ(Run({"--extract", "--list", good}), 2);
}

TEST_F(Extract, CursorsAreReadAndListedWithTheirHotspots) {
  const std::string icon = Icon("arrow.ico", {32, 16}, PngEntryPolicy::Never);
  Bytes file = *test::ReadBytes(icon);
  PutLe16(file, 2, 2);
  PutLe16(file, 6 + 4, 5), PutLe16(file, 6 + 6, 9);
  PutLe16(file, 22 + 4, 2), PutLe16(file, 22 + 6, 4);
  const std::string cursor = dir_ / "arrow.cur";
  test::WriteBytes(cursor, file);
  ASSERT_EQ(Run({"--list", cursor}), 0) << err_.str();
  EXPECT_EQ(out_.str(), cursor +
                            ": 2 images\n  0: 32 x 32, 32-bit, bitmap, 4264 bytes, hotspot 5,9\n"
                            "  1: 16 x 16, 32-bit, bitmap, 1128 bytes, hotspot 2,4\n");
  const std::string out = dir_ / "out";
  ASSERT_EQ(Run({"--extract", "-o", out, cursor}), 0) << err_.str();
  EXPECT_EQ(Pixels(Join(out, "arrow-32x32.png"), 32, 32), Picture("arrow.ico", 32));
  EXPECT_EQ(Pixels(Join(out, "arrow-16x16.png"), 16, 16), Picture("arrow.ico", 16));
}

TEST_F(Extract, ReplacingFollowsTheRulesOfIcons) {
  const std::string a = Icon("a.ico", {16}, PngEntryPolicy::Never);
  const std::string out = dir_ / "out";
  std::filesystem::create_directory(out);
  // An older file of that name is replaced whole.
  test::WriteBytes(Join(out, "a-16x16.png"), Bytes(100000, 7));
  ASSERT_EQ(Run({"--extract", "-o", out, a}), 0) << err_.str();
  EXPECT_EQ(Pixels(Join(out, "a-16x16.png"), 16, 16), Picture("a.ico", 16));
  // One written earlier in the same run is not: a.cur's picture would take a.ico's name.
  Bytes cursor = *test::ReadBytes(Icon("other.ico", {16}, PngEntryPolicy::Never));
  PutLe16(cursor, 2, 2);
  const std::string c = dir_ / "a.cur";
  test::WriteBytes(c, cursor);
  EXPECT_EQ(Run({"--extract", "-o", out, a, c}), 1);
  EXPECT_EQ(err_.str(), "pixvue-convert: " + c +
                            ": entry 0: not written: " + Join(out, "a-16x16.png") +
                            " was written from " + a + " entry 0 earlier in this run\n");
  EXPECT_EQ(Pixels(Join(out, "a-16x16.png"), 16, 16), Picture("a.ico", 16));
  // The same icon twice is read once, and is no failure.
  EXPECT_EQ(Run({"-v", "--extract", "-o", out, a, a, dir_.Str() + "/./a.ico"}), 0) << err_.str();
  EXPECT_EQ(out_.str(), Join(out, "a-16x16.png\n"));
  // An icon the run reads is never replaced, whatever its name.
  const std::string trap = dir_ / "t-16x16.png";
  test::WriteBytes(trap, *test::ReadBytes(Icon("x.ico", {16}, PngEntryPolicy::Never)));
  const std::string t = dir_ / "t.ico";
  std::filesystem::copy_file(trap, t);
  EXPECT_EQ(Run({"--extract", t, trap}), 1);
  EXPECT_EQ(err_.str(), "pixvue-convert: " + t + ": entry 0: not written: " + trap +
                            " would replace a file this run reads\n");
  // -n: a file that is there is kept, and that image skipped; -v says so.
  test::WriteBytes(Join(out, "a-16x16.png"), Bytes(10, 1));
  const std::string b = Icon("b.ico", {16}, PngEntryPolicy::Never);
  EXPECT_EQ(Run({"-n", "-v", "--extract", "-o", out, a, b}), 0) << err_.str();
  EXPECT_EQ(*test::ReadBytes(Join(out, "a-16x16.png")), Bytes(10, 1));
  EXPECT_EQ(err_.str(), "pixvue-convert: " + a + ": entry 0: skipped: " + Join(out, "a-16x16.png") +
                            " is there already (--no-clobber)\n");
  EXPECT_EQ(out_.str(), Join(out, "b-16x16.png") + "\n");
  EXPECT_EQ(Run({"-n", "--extract", "-o", out, a, b}), 0) << err_.str();
  EXPECT_EQ(err_.str(), "");
  // -o naming a file.
  EXPECT_EQ(Run({"--extract", "-o", a, a}), 1);
  EXPECT_EQ(err_.str(), "pixvue-convert: " + a + ": not a folder\n");
}

// Files are read and their PNG files made ahead on threads, and written in the order of
// the run: messages, standard output and every file are the same whatever -j is.
TEST_F(Extract, TheSameRunOnAnyNumberOfThreads) {
  std::vector<std::string> inputs;
  for (int i = 0; i < 24; ++i) {
    const std::string name = "icon" + std::to_string(i) + ".ico";
    inputs.push_back(Icon(name, {16 + i, 8, 16 + (i % 3)},
                          i % 4 == 0 ? PngEntryPolicy::Always : PngEntryPolicy::Never));
    if (i % 5 == 2) {  // entry 1 damaged
      Bytes file = *test::ReadBytes(inputs.back());
      PutLe16(file, test::Le32(file, 6 + 16 + 12) + 14, 7);
      test::WriteBytes(inputs.back(), file);
    }
  }
  inputs.push_back(dir_ / "none.ico");
  inputs.push_back(inputs[3]);  // given twice
  // A picture too large for the workers (2100 x 2100 in a small PNG entry), prepared on the
  // main thread at its turn.
  const Bytes flat(2100 * 2100 * 4, 0x7F);
  const IconEntry large{2100, 2100, true, EncodePng({2100, 2100, flat}, PngEffort::Quick)};
  test::WriteBytes(dir_ / "large.ico", WriteIconFile(std::vector<IconEntry>{large}));
  inputs.insert(inputs.begin() + 10, dir_ / "large.ico");
  // Two icons whose pictures take one name: the later is refused, whichever thread made it.
  test::WriteBytes(dir_ / "icon5.cur", *test::ReadBytes(inputs[5]));
  inputs.push_back(dir_ / "icon5.cur");

  struct Result {
    int status;
    std::string out, err;
    std::map<std::string, Bytes> files;
  };
  std::vector<Result> results;
  for (const char* jobs : {"1", "4", "0", "64"}) {
    const std::string out = dir_ / (std::string("out-") + jobs);
    std::vector<std::string> args = {"-v", "-j", jobs, "--extract", "-o", out};
    args.insert(args.end(), inputs.begin(), inputs.end());
    Result result;
    result.status = Run(args);
    result.err = err_.str();
    result.out = out_.str();
    // The same text for every folder.
    for (std::string* text : {&result.out, &result.err}) {
      for (std::size_t at; (at = text->find(out)) != std::string::npos;)
        text->replace(at, out.size(), "OUT");
    }
    for (const auto& entry : std::filesystem::directory_iterator(out))
      result.files[entry.path().filename().string()] = *test::ReadBytes(entry.path().string());
    results.push_back(std::move(result));
  }
  EXPECT_EQ(results[0].status, 1);
  EXPECT_EQ(results[0].files.size(), 24u * 3 - 5 + 1);  // 5 damaged entries; the large one
  EXPECT_NE(results[0].err.find("icon5.cur: entry 0: not written: "), std::string::npos)
      << results[0].err;
  EXPECT_NE(results[0].out.find(Join("OUT", "large-2100x2100.png") + "\n"), std::string::npos);
  for (std::size_t r = 1; r < results.size(); ++r) {
    EXPECT_EQ(results[r].status, results[0].status) << r;
    EXPECT_EQ(results[r].out, results[0].out) << r;
    EXPECT_EQ(results[r].err, results[0].err) << r;
    EXPECT_TRUE(results[r].files == results[0].files) << r;
  }
}

}  // namespace
}  // namespace pixvue::cli
