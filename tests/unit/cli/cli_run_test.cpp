// The whole command in one process: exit status, messages and the files it leaves.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "cli/convert_cli.h"
#include "png/png_decoder.h"
#include "tests/unit/icon/icon_test_support.h"

namespace pixvue::cli {
namespace {

using test::Bytes;

PngStatus Status(const Bytes& bytes) {
  DecodedImage image;
  return DecodePngDetailed(bytes, image);
}

std::string Reason(const Bytes& bytes) {
  return PngStatusText(Status(bytes));
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

class CliRunTest : public ::testing::Test {
 protected:
  int Run(std::vector<std::string> args, bool terminal = false) {
    out_.str("");
    err_.str("");
    std::vector<std::string_view> views(args.begin(), args.end());
    return cli::Run(views, {out_, err_, terminal});
  }
  std::string Png(const std::string& name, std::uint32_t w, std::uint32_t h) {
    const std::string path = dir_ / name;
    test::WriteBytes(path, test::MakeRgbaPng(w, h, test::PatternRgba(w, h)));
    return path;
  }
  std::string File(const std::string& name, const Bytes& bytes) {
    const std::string path = dir_ / name;
    test::WriteBytes(path, bytes);
    return path;
  }

  test::TempFolder dir_;
  test::TempFolder out_dir_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(CliRunTest, MixedInputsGiveOneLineEachForTheFailuresAndIconsForTheRest) {
  const std::string good = Png("good.png", 16, 16);
  const std::string second = Png("second.v2.png", 3, 5);
  const std::string missing = dir_ / "missing.png";
  std::filesystem::create_directory(dir_.Path() / "folder.png");
  const std::string folder = dir_ / "folder.png";
  Bytes damaged = test::MakeRgbaPng(4, 4, test::PatternRgba(4, 4));
  damaged[damaged.size() - 20] ^= 0x10;  // inside IDAT
  const std::string damaged_path = File("damaged.png", damaged);
  const Bytes deep = test::MakePng(2, 2, 2, 16, Bytes(2 * 2 * 6, 9));
  const std::string deep_path = File("deep.png", deep);
  const Bytes text = {'h', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd', '\n'};
  const std::string text_path = File("text.png", text);
  const std::string empty_path = File("empty.png", {});

  // An old icon of a PNG that fails stays as it was.
  test::WriteBytes(out_dir_ / "damaged.ico", {7, 7, 7});

  const int status = Run({"-o", out_dir_.Str(), good, missing, folder, damaged_path, deep_path,
                          text_path, second, empty_path});
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out_.str(), "");
  const std::vector<std::string> want = {
      "pixvue-convert: " + missing + ": no such file",
      "pixvue-convert: " + folder + ": is a folder",
      "pixvue-convert: " + damaged_path + ": " + Reason(damaged),
      "pixvue-convert: " + deep_path + ": " + Reason(deep),
      "pixvue-convert: " + text_path + ": " + Reason(text),
      "pixvue-convert: " + empty_path + ": " + Reason({}),
  };
  EXPECT_EQ(Lines(err_.str()), want);
  // The reasons are the decoder's specific ones.
  EXPECT_EQ(Status(damaged).Error, PngError::CrcMismatch);
  EXPECT_STREQ(Status(damaged).Chunk, "IDAT");
  EXPECT_EQ(Status(deep).Error, PngError::SixteenBit);
  EXPECT_EQ(Status(text).Error, PngError::BadSignature);

  EXPECT_EQ(out_dir_.Names(), (std::vector<std::string>{"damaged.ico", "good.ico", "second.ico"}));
  EXPECT_EQ(test::ReadBytes(out_dir_ / "damaged.ico"), (Bytes{7, 7, 7}));
  EXPECT_EQ(test::ReadBytes(out_dir_ / "good.ico")->size(), 1150u);
  EXPECT_EQ(test::ReadBytes(out_dir_ / "second.ico")->size(), 22u + 40 + 60 + 20);
}

TEST_F(CliRunTest, AllConvertedIsStatusZeroAndVerboseNamesEveryIcon) {
  const std::string a = Png("a.png", 1, 1);
  const std::string b = Png("b.png", 2, 2);
  test::WriteBytes(out_dir_ / "a.ico", Bytes(5000, 1));  // replaced
  EXPECT_EQ(Run({"-v", "-o", out_dir_.Str(), a, b}), 0);
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(Lines(out_.str()), (std::vector<std::string>{out_dir_ / "a.ico", out_dir_ / "b.ico"}));
  EXPECT_EQ(test::ReadBytes(out_dir_ / "a.ico")->size(), 70u);
  EXPECT_EQ(out_dir_.Names(), (std::vector<std::string>{"a.ico", "b.ico"}));
}

TEST_F(CliRunTest, WarningsForTheSameIconTwiceAndForLargeIcons) {
  std::filesystem::create_directory(dir_.Path() / "x");
  std::filesystem::create_directory(dir_.Path() / "y");
  const std::string first = Png("x/logo.png", 2, 2);
  const std::string later = Png("y/logo.small.png", 3, 3);
  const std::string wide = Png("wide.png", 257, 1);
  const std::string edge = Png("edge.png", 256, 256);
  EXPECT_EQ(Run({"-o", out_dir_.Str(), first, later, wide, edge}), 0);
  const std::string icon = out_dir_ / "logo.ico";
  EXPECT_EQ(Lines(err_.str()),
            (std::vector<std::string>{
                "pixvue-convert: " + later + ": warning: " + icon + " replaces the icon from " +
                    first + " (the later one wins)",
                "pixvue-convert: " + wide +
                    ": warning: 257 x 1 pixels; few programs show icons over 256 pixels",
            }));
  EXPECT_EQ(test::ReadBytes(icon)->size(), 22u + 40 + 36 + 12);  // the later one's 3 x 3

  // -q keeps the warnings back, never the errors.
  EXPECT_EQ(Run({"-q", "-o", out_dir_.Str(), first, later, wide, dir_ / "nope.png"}), 1);
  EXPECT_EQ(Lines(err_.str()),
            std::vector<std::string>{"pixvue-convert: " + (dir_ / "nope.png") + ": no such file"});
}

TEST_F(CliRunTest, WithoutAFolderTheIconsGoToTheCurrentFolder) {
  const std::string a = Png("a.b.png", 1, 1);
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(out_dir_.Path());
  const int status = Run({"-v", a});
  std::filesystem::current_path(previous);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out_.str(), "a.ico\n");
  EXPECT_EQ(out_dir_.Names(), std::vector<std::string>{"a.ico"});
}

TEST_F(CliRunTest, AMissingOutputFolderStopsBeforeAnyFile) {
  const std::string a = Png("a.png", 1, 1);
  EXPECT_EQ(Run({"-o", dir_ / "nowhere", a}), 1);
  EXPECT_EQ(err_.str(), "pixvue-convert: " + (dir_ / "nowhere") + ": no such folder\n");
  EXPECT_EQ(Run({"-o", a, a}), 1);
  EXPECT_EQ(err_.str(), "pixvue-convert: " + a + ": not a folder\n");
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"a.png"});
}

TEST_F(CliRunTest, UsageHelpAndVersion) {
  EXPECT_EQ(Run({}), 2);
  EXPECT_EQ(out_.str(), "");
  const auto usage = Lines(err_.str());
  ASSERT_GE(usage.size(), 2u);
  EXPECT_EQ(usage[0], "pixvue-convert: no PNG files given");
  EXPECT_EQ(usage[1], "usage: pixvue-convert [OPTION]... PNG...");

  EXPECT_EQ(Run({"-k", "a.png"}), 2);
  EXPECT_EQ(Lines(err_.str())[0], "pixvue-convert: unknown option '-k'");

  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_EQ(err_.str(), "");
  EXPECT_NE(out_.str().find("usage: pixvue-convert [OPTION]... PNG..."), std::string::npos);
  EXPECT_NE(out_.str().find("Exit status"), std::string::npos);

  EXPECT_EQ(Run({"--version"}), 0);
  EXPECT_EQ(out_.str(), "pixvue-convert 1.0.0\n");
}

TEST_F(CliRunTest, TheProgressLineShowsOnlyOnATerminalForLargerBatches) {
  std::vector<std::string> args = {"-o", out_dir_.Str()};
  for (int i = 0; i < 12; ++i) {
    std::string name = std::to_string(i);
    name.insert(0, 1, 'p');
    name += ".png";
    args.push_back(Png(name, 1, 1));
  }
  EXPECT_EQ(Run(args, true), 0);
  const std::string shown = err_.str();
  EXPECT_NE(shown.find("\rpixvue-convert: 0/12 (0%)"), std::string::npos);
  EXPECT_NE(shown.find("\rpixvue-convert: 12/12 (100%)"), std::string::npos);
  // It is wiped at the end: the last thing written returns to the start of a blank line.
  EXPECT_EQ(shown.back(), '\r');
  EXPECT_EQ(shown.find('\n'), std::string::npos);

  // An error line replaces the progress line, then the count goes on.
  args.push_back(dir_ / "gone.png");
  EXPECT_EQ(Run(args, true), 1);
  const std::string with_error = err_.str();
  const std::size_t message =
      with_error.find("pixvue-convert: " + (dir_ / "gone.png") + ": no such file\n");
  ASSERT_NE(message, std::string::npos);
  EXPECT_EQ(with_error[message - 1], '\r');

  EXPECT_EQ(Run(args, false), 1);
  EXPECT_EQ(err_.str().find('\r'), std::string::npos);
  args.insert(args.begin(), "-q");
  EXPECT_EQ(Run(args, true), 1);
  EXPECT_EQ(err_.str().find('\r'), std::string::npos);
  // A small batch shows none.
  EXPECT_EQ(Run({"-o", out_dir_.Str(), dir_ / "p0.png", dir_ / "p1.png"}, true), 0);
  EXPECT_EQ(err_.str(), "");
}

}  // namespace
}  // namespace pixvue::cli
