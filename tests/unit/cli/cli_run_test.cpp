// The whole command in one process: exit status, messages and the files it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "cli/convert_cli.h"
#include "cli/paths.h"
#include "png/crc32.h"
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

  // A path with the system's own separators, as the program writes the paths it makes.
  static std::string Native(std::string path) {
#ifdef _WIN32
    std::replace(path.begin(), path.end(), '/', '\\');
#endif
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
  const Bytes odd_depth = test::MakePng(2, 2, 2, 4, Bytes(2 * 3, 9));  // RGB at 4 bits
  const std::string odd_depth_path = File("odd.png", odd_depth);
  const Bytes deep = test::MakePng(2, 2, 2, 16, Bytes(2 * 2 * 6, 9));  // 16-bit: converted
  const std::string deep_path = File("deep.png", deep);
  const Bytes text = {'h', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd', '\n'};
  const std::string text_path = File("text.png", text);
  const std::string empty_path = File("empty.png", {});

  // An old icon of a PNG that fails stays as it was.
  test::WriteBytes(out_dir_ / "damaged.ico", {7, 7, 7});

  const int status = Run({"-o", out_dir_.Str(), good, missing, folder, damaged_path, deep_path,
                          odd_depth_path, text_path, second, empty_path});
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out_.str(), "");
  const std::vector<std::string> want = {
      "pixvue-convert: " + missing + ": no such file",
      "pixvue-convert: " + folder + ": is a folder",
      "pixvue-convert: " + damaged_path + ": " + Reason(damaged),
      "pixvue-convert: " + odd_depth_path + ": " + Reason(odd_depth),
      "pixvue-convert: " + text_path + ": " + Reason(text),
      "pixvue-convert: " + empty_path + ": " + Reason({}),
      "pixvue-convert: 6 of 9 files not converted",
  };
  EXPECT_EQ(Lines(err_.str()), want);
  // The reasons are the decoder's specific ones.
  EXPECT_EQ(Status(damaged).Error, PngError::CrcMismatch);
  EXPECT_STREQ(Status(damaged).Chunk, "IDAT");
  EXPECT_EQ(Status(odd_depth).Error, PngError::BadDepthForColourType);
  EXPECT_EQ(Status(text).Error, PngError::BadSignature);

  EXPECT_EQ(out_dir_.Names(),
            (std::vector<std::string>{"damaged.ico", "deep.ico", "good.ico", "second.v2.ico"}));
  EXPECT_EQ(test::ReadBytes(out_dir_ / "damaged.ico"), (Bytes{7, 7, 7}));
  EXPECT_EQ(test::ReadBytes(out_dir_ / "good.ico")->size(), 1150u);
  EXPECT_EQ(test::ReadBytes(out_dir_ / "second.v2.ico")->size(), 22u + 40 + 60 + 20);
  EXPECT_EQ(test::ReadBytes(out_dir_ / "deep.ico")->size(), 22u + 40 + 16 + 8);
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

// A suggested palette in a truecolour picture is no reason to refuse it here (the window
// program does refuse it): the icon is the one of the same picture without the palette.
TEST_F(CliRunTest, ASuggestedPaletteIsSkipped) {
  const Bytes plain = test::MakeRgbaPng(3, 2, test::PatternRgba(3, 2));
  Bytes with = plain;
  // A PLTE of two entries right after IHDR (8 + 25 bytes).
  const Bytes chunk = {0, 0, 0, 6, 'P', 'L', 'T', 'E', 1, 2, 3, 4, 5, 6};
  Bytes crc_of(chunk.begin() + 4, chunk.end());
  const std::uint32_t crc = Crc32(crc_of.data(), crc_of.size());
  Bytes whole = chunk;
  for (int shift = 24; shift >= 0; shift -= 8)
    whole.push_back(static_cast<std::uint8_t>(crc >> shift));
  with.insert(with.begin() + 33, whole.begin(), whole.end());
  ASSERT_EQ(Status(with).Error, PngError::BadPalette) << "the window program's verdict";
  const std::string a = File("plain.png", plain);
  const std::string b = File("with.png", with);
  EXPECT_EQ(Run({"-o", out_dir_.Str(), a, b}), 0) << err_.str();
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(test::ReadBytes(out_dir_ / "with.ico"), test::ReadBytes(out_dir_ / "plain.ico"));
  // And for icons of several sizes.
  EXPECT_EQ(Run({"-o", out_dir_.Str(), "--sizes=2", b}), 0) << err_.str();
}

TEST_F(CliRunTest, AnIconWrittenInARunIsNeverReplacedByTheSameRun) {
  for (const char* folder : {"x", "y", "z"})
    std::filesystem::create_directory(dir_.Path() / folder);
  const std::string first = Png("x/logo.png", 2, 2);
  const std::string later = Png("y/logo.png", 3, 3);
  const std::string third = Png("z/logo.png", 4, 4);
  const std::string other = Png("x/other.png", 1, 1);
  const std::string wide = Png("wide.png", 257, 1);
  const std::string edge = Png("edge.png", 256, 256);
  // An icon from before the run is replaced as ever.
  test::WriteBytes(out_dir_ / "other.ico", Bytes(9, 9));
  EXPECT_EQ(Run({"-o", out_dir_.Str(), first, later, other, wide, edge, third}), 1);
  const std::string icon = out_dir_ / "logo.ico";
  EXPECT_EQ(Lines(err_.str()),
            (std::vector<std::string>{
                "pixvue-convert: " + later + ": not converted: its icon " + icon +
                    " was written from " + first + " earlier in this run",
                "pixvue-convert: " + wide +
                    ": warning: 257 x 1 pixels; few programs show icons over 256 pixels",
                "pixvue-convert: " + third + ": not converted: its icon " + icon +
                    " was written from " + first + " earlier in this run",
                "pixvue-convert: 2 of 6 files not converted",
            }));
  EXPECT_EQ(test::ReadBytes(icon)->size(), 22u + 40 + 16 + 8);  // the first one's 2 x 2
  EXPECT_EQ(test::ReadBytes(out_dir_ / "other.ico")->size(), 22u + 40 + 4 + 4);

  // The same path twice, or spelled another way, is the same PNG for the same icon:
  // converted once, and no failure.
  EXPECT_EQ(Run({"-v", first, dir_ / "x/../x/./logo.png", first}), 0);
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(Lines(out_.str()), std::vector<std::string>{dir_ / "x/logo.ico"});

  // -q keeps the warnings back, never the errors.
  EXPECT_EQ(Run({"-q", "-o", out_dir_.Str(), wide, dir_ / "nope.png"}), 1);
  EXPECT_EQ(Lines(err_.str()),
            (std::vector<std::string>{"pixvue-convert: " + (dir_ / "nope.png") + ": no such file",
                                      "pixvue-convert: 1 of 2 files not converted"}));
}

TEST_F(CliRunTest, AnIconNeverReplacesAFileTheRunConverts) {
  // "b" gives b.ico, which is itself a PNG of this run; "c.ico" would be its own icon.
  const std::string b = Png("b", 2, 2);
  const std::string b_ico = Png("b.ico", 3, 3);
  const std::string c_ico = Png("c.ico", 1, 1);
  const Bytes b_ico_before = *test::ReadBytes(b_ico);
  const Bytes c_ico_before = *test::ReadBytes(c_ico);
  EXPECT_EQ(Run({b, b_ico, c_ico}), 1);
  EXPECT_EQ(Lines(err_.str()), (std::vector<std::string>{
                                   "pixvue-convert: " + b + ": not converted: its icon " + b_ico +
                                       " would replace a file this run converts",
                                   "pixvue-convert: " + b_ico + ": not converted: its icon " +
                                       b_ico + " would replace the PNG itself",
                                   "pixvue-convert: " + c_ico + ": not converted: its icon " +
                                       c_ico + " would replace the PNG itself",
                                   "pixvue-convert: 3 of 3 files not converted",
                               }));
  EXPECT_EQ(test::ReadBytes(b_ico), b_ico_before);
  EXPECT_EQ(test::ReadBytes(c_ico), c_ico_before);
}

// Another name for an icon written in the run, here a link made before the run, is the
// same file: writing through it would replace that icon.
TEST_F(CliRunTest, AnIconReachedThroughAnotherNameIsTheSameIcon) {
  std::error_code error;
  std::filesystem::create_symlink("first.ico", out_dir_.Path() / "alias.ico", error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  const std::string first = Png("first.png", 2, 2);
  const std::string alias = Png("alias.png", 3, 3);
  EXPECT_EQ(Run({"-o", out_dir_.Str(), first, alias}), 1);
  EXPECT_EQ(Lines(err_.str()),
            (std::vector<std::string>{"pixvue-convert: " + alias + ": not converted: its icon " +
                                          (out_dir_ / "alias.ico") + " is the file written from " +
                                          first + " earlier in this run",
                                      "pixvue-convert: 1 of 2 files not converted"}));
  EXPECT_EQ(test::ReadBytes(out_dir_ / "first.ico")->size(), 22u + 40 + 16 + 8);
}

// Standard output that calls back after each line, to change files between two icons.
class LineHook : public std::streambuf {
 public:
  explicit LineHook(std::function<void(int)> after_line) : after_line_(std::move(after_line)) {}

 protected:
  int_type overflow(int_type c) override {
    if (c == '\n') after_line_(++lines_);
    return c;
  }

 private:
  std::function<void(int)> after_line_;
  int lines_ = 0;
};

TEST_F(CliRunTest, AnIconReplacedByAnotherProgramIsNoLongerThisRunsIcon) {
  // Another program (a second run into the same folder) replaces an icon this run wrote;
  // the file it had may then show up under another icon's name (here a hard link; in
  // real life the file system giving its inode number to a new file). That file is no
  // icon of this run any more, and the later PNG is converted.
  const std::string first = Png("first.png", 2, 2);
  const std::string again = Png("again.png", 2, 2);
  const std::string third = Png("third.png", 3, 3);
  test::WriteBytes(out_dir_ / "again.ico", {1, 2, 3});  // makes the run look at its icons
  const auto hook = [&](int line) {
    if (line != 2) return;
    std::error_code error;
    std::filesystem::create_hard_link(out_dir_ / "first.ico", out_dir_ / "third.ico", error);
    ASSERT_FALSE(error) << error.message();
    test::WriteBytes(out_dir_ / "new.ico", {4, 5, 6});
    std::filesystem::rename(out_dir_ / "new.ico", out_dir_ / "first.ico");
  };
  LineHook hooked(hook);
  std::ostream out(&hooked);
  err_.str("");
  // One file after another, so that the other program acts between two icons (threads
  // may have made the third icon by then).
  const std::vector<std::string> args = {"-j1", "-v", "-o", out_dir_.Str(), first, again, third};
  std::vector<std::string_view> views(args.begin(), args.end());
  EXPECT_EQ(cli::Run(views, {out, err_, false}), 0) << err_.str();
  EXPECT_EQ(test::ReadBytes(out_dir_ / "third.ico")->size(), 22u + 40 + 36 + 12);
}

TEST_F(CliRunTest, WithoutAFolderEachIconGoesBesideItsPng) {
  std::filesystem::create_directory(dir_.Path() / "sub");
  const std::string a = Png("sub/a.b.png", 1, 1);
  const std::string b = Png("b.png", 1, 1);
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(out_dir_.Path());
  const int status = Run({"-v", a, b});
  std::filesystem::current_path(previous);
  EXPECT_EQ(status, 0) << err_.str();
  EXPECT_EQ(Lines(out_.str()), (std::vector<std::string>{dir_ / "sub/a.b.ico", dir_ / "b.ico"}));
  EXPECT_TRUE(out_dir_.Names().empty());
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"b.ico", "b.png", "sub"}));
}

// A tree with nested folders, upper-case endings, a folder named like a PNG, files that
// are not PNGs, a link to a file and a link back to the top (a loop if it were followed).
class CliTreeTest : public CliRunTest {
 protected:
  void SetUp() override {
    for (const char* folder : {"assets", "assets/ui", "assets/ui/deep", "assets/ui/deep/er",
                               "assets/folder.png", "assets/empty"}) {
      std::filesystem::create_directory(dir_.Path() / folder);
    }
    Png("assets/ok.png", 1, 1);
    Png("assets/ui/ok.png", 2, 2);
    Png("assets/ui/deep/er/Icon.PNG", 3, 3);
    Png("assets/folder.png/inner.png", 1, 2);
    Png("assets/ui/readme.txt", 1, 1);
    Png("assets/ui/noext", 1, 1);
    // Wine has no symbolic links: there the tree goes without them.
    std::error_code error;
    std::filesystem::create_directory_symlink("..", dir_.Path() / "assets/ui/loop", error);
    std::filesystem::create_directory_symlink(".", dir_.Path() / "assets/self.png", error);
    std::filesystem::create_symlink("ui/ok.png", dir_.Path() / "assets/link.png", error);
    links_ = !error;
  }
  // The names expected, without those of the links where there are none.
  std::vector<std::string> Want(std::vector<std::string> names) const {
    if (!links_)
      std::erase_if(names, [](const std::string& n) { return n.find("link") != n.npos; });
    return names;
  }
  bool links_ = false;
  std::string Assets(const std::string& below) { return Native(dir_ / ("assets/" + below)); }
};

TEST_F(CliTreeTest, RecursiveMirrorsTheFoldersUnderTheOutputFolder) {
  ASSERT_EQ(Run({"-r", "-v", "-o", out_dir_.Str(), dir_ / "assets"}), 0) << err_.str();
  EXPECT_EQ(err_.str(), "");
  // The files of a folder in name order, then its folders, depth first.
  EXPECT_EQ(Lines(out_.str()), Want({
                                   out_dir_ / "link.ico",
                                   out_dir_ / "ok.ico",
                                   Native(out_dir_ / "folder.png/inner.ico"),
                                   Native(out_dir_ / "ui/ok.ico"),
                                   Native(out_dir_ / "ui/deep/er/Icon.ico"),
                               }));
  EXPECT_EQ(test::ReadBytes(out_dir_ / "ui/deep/er/Icon.ico")->size(), 22u + 40 + 36 + 12);
  if (links_) {
    EXPECT_EQ(test::ReadBytes(out_dir_ / "link.ico"), test::ReadBytes(out_dir_ / "ui/ok.ico"));
  }
  // Folders are made only where icons go.
  EXPECT_EQ(out_dir_.Names(), Want({"folder.png", "link.ico", "ok.ico", "ui"}));
  EXPECT_FALSE(std::filesystem::exists(out_dir_.Path() / "ui/loop"));

  // A trailing separator and a file argument beside the folder: the file goes flat.
  ASSERT_EQ(
      Run({"-rq", "--out", out_dir_.Str() + "/", Assets("ui/"), Assets("folder.png/inner.png")}), 0)
      << err_.str();
  EXPECT_TRUE(std::filesystem::exists(out_dir_.Path() / "deep/er/Icon.ico"));
  EXPECT_TRUE(std::filesystem::exists(out_dir_.Path() / "inner.ico"));
}

TEST_F(CliTreeTest, NamesBeyondAsciiAreFoundAndWritten) {
  // UTF-8 names (on Windows: beyond any one ANSI code page), walked and given directly.
  const std::string folder =
      "\xc3\x9cn\xc3\xaf c\xc3\xb8"
      "d\xc3\xa9";
  const std::string name =
      "\xd0\x9a\xd0\xb8\xd1\x80\xd0\xb8\xd0\xbb\xd0\xbb\xd0\xb8\xd1\x86\xd0\xb0";
  std::filesystem::create_directory(FsPath(dir_ / ("assets/" + folder)));
  const std::string png = Png("assets/" + folder + "/" + name + ".png", 2, 2);
  ASSERT_EQ(Run({"-r", "-q", "-o", out_dir_.Str(), dir_ / "assets"}), 0) << err_.str();
  const std::string icon = out_dir_ / (folder + "/" + name + ".ico");
  EXPECT_EQ(test::ReadBytes(icon)->size(), 22u + 40 + 16 + 8);
  ASSERT_EQ(Run({"-q", "-o", out_dir_.Str(), Native(png)}), 0) << err_.str();
  EXPECT_EQ(test::ReadBytes(out_dir_ / (name + ".ico"))->size(), 22u + 40 + 16 + 8);
}

TEST_F(CliTreeTest, RecursiveWithoutAFolderPutsEachIconBesideItsPng) {
  ASSERT_EQ(Run({"--recursive", "-v", dir_ / "assets"}), 0) << err_.str();
  EXPECT_EQ(Lines(out_.str()), Want({
                                   Assets("link.ico"),
                                   Assets("ok.ico"),
                                   Assets("folder.png/inner.ico"),
                                   Assets("ui/ok.ico"),
                                   Assets("ui/deep/er/Icon.ico"),
                               }));
  EXPECT_EQ(std::filesystem::is_symlink(Assets("link.png")), links_);

  // A second run meets the icons of the first: replaced as any icon from before a run.
  EXPECT_EQ(Run({"-r", dir_ / "assets"}), 0) << err_.str();
}

TEST_F(CliTreeTest, WithoutRecursiveAFolderIsAnError) {
  EXPECT_EQ(Run({"-o", out_dir_.Str(), dir_ / "assets", Assets("ok.png")}), 1);
  EXPECT_EQ(Lines(err_.str()),
            (std::vector<std::string>{"pixvue-convert: " + (dir_ / "assets") + ": is a folder",
                                      "pixvue-convert: 1 of 2 files not converted"}));
  EXPECT_EQ(out_dir_.Names(), std::vector<std::string>{"ok.ico"});
}

TEST_F(CliTreeTest, TheSameNameInTwoFoldersOfAFlatOutputKeepsTheFirst) {
  // Without the mirrored folders both ok.png would write out/ok.ico.
  EXPECT_EQ(Run({"-o", out_dir_.Str(), Assets("ui/ok.png"), Assets("ok.png")}), 1);
  EXPECT_EQ(Lines(err_.str()),
            (std::vector<std::string>{"pixvue-convert: " + Assets("ok.png") +
                                          ": not converted: its icon " + (out_dir_ / "ok.ico") +
                                          " was written from " + Assets("ui/ok.png") +
                                          " earlier in this run",
                                      "pixvue-convert: 1 of 2 files not converted"}));
  EXPECT_EQ(test::ReadBytes(out_dir_ / "ok.ico")->size(), 22u + 40 + 16 + 8);
}

TEST_F(CliTreeTest, WalksAndListsCountWhatTheyFindOnATerminal) {
  for (int i = 0; i < 8; ++i)
    Png("assets/empty/p" + std::to_string(i) + ".png", 1, 1);
  ASSERT_EQ(Run({"-r", "-o", out_dir_.Str(), dir_ / "assets"}, true), 0) << err_.str();
  const std::string shown = err_.str();
  const std::size_t first = shown.find("\rpixvue-convert: 1 found");
  const std::string total = links_ ? "13" : "12";
  const std::size_t all = shown.find("\rpixvue-convert: " + total + " found");
  const std::size_t converting = shown.find("\rpixvue-convert: 0/" + total + " (0%)");
  ASSERT_NE(first, std::string::npos) << shown;
  ASSERT_NE(all, std::string::npos) << shown;
  ASSERT_NE(converting, std::string::npos) << shown;
  EXPECT_LT(first, all);
  EXPECT_LT(all, converting);
  EXPECT_NE(shown.find("\rpixvue-convert: " + total + "/" + total + " (100%)"), std::string::npos);
  EXPECT_EQ(shown.find('\n'), std::string::npos);
  EXPECT_EQ(shown.back(), '\r');

  // Not on a terminal, and not with -q.
  EXPECT_EQ(Run({"-r", "-o", out_dir_.Str(), dir_ / "assets"}), 0);
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(Run({"-rq", "-o", out_dir_.Str(), dir_ / "assets"}, true), 0);
  EXPECT_EQ(err_.str(), "");
}

TEST_F(CliRunTest, PathListsByLineByNulAndFromStandardInput) {
  // A newline in a name, where file names may hold one.
#ifdef _WIN32
  const std::string nl = "_";
#else
  const std::string nl = "\n";
#endif
  std::filesystem::create_directory(dir_.Path() / "x");
  const std::string a = Png("a.png", 1, 1);
  const std::string spaced = Png("x/with space.png", 2, 2);
  const std::string newline = Png("x/new" + nl + "line.png", 3, 3);
  const std::string list = File("list.txt", {});
  std::ofstream(list, std::ios::binary) << a << "\n\n" << spaced << "\n";
  const std::string null_list = File("list.nul", {});
  std::ofstream(null_list, std::ios::binary) << newline << '\0' << spaced << '\0';

  // Lines; an empty line is skipped; file arguments come first.
  std::filesystem::create_directory(out_dir_.Path() / "1");
  ASSERT_EQ(Run({"-v", "--files-from", list, "-o", out_dir_ / "1",
                 Native(dir_ / ("x/new" + nl + "line.png"))}),
            0)
      << err_.str();
  EXPECT_EQ(Lines(out_.str()), (std::vector<std::string>{
                                   ShowPath(Native(out_dir_ / ("1/new" + nl + "line.ico"))),
                                   Native(out_dir_ / "1/a.ico"),
                                   Native(out_dir_ / "1/with space.ico"),
                               }));

  // NUL-separated, for names with newlines.
  std::filesystem::create_directory(out_dir_.Path() / "2");
  ASSERT_EQ(Run({"-0", "--files-from=" + null_list, "-o", out_dir_ / "2"}), 0) << err_.str();
  EXPECT_EQ(out_dir_.Names(), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(test::ReadBytes(out_dir_ / ("2/new" + nl + "line.ico"))->size(), 22u + 40 + 36 + 12);
  EXPECT_TRUE(std::filesystem::exists(out_dir_.Path() / "2/with space.ico"));

  // "-" reads standard input; a missing list is an error and the rest goes on.
  std::filesystem::create_directory(out_dir_.Path() / "3");
  std::istringstream in(a + "\n");
  out_.str("");
  err_.str("");
  const std::vector<std::string> args = {"--files-from", dir_ / "nolist", "--files-from", "-",
                                         "-o",           out_dir_ / "3"};
  std::vector<std::string_view> views(args.begin(), args.end());
  EXPECT_EQ(cli::Run(views, {out_, err_, false, &in}), 1);
  EXPECT_EQ(Lines(err_.str()),
            std::vector<std::string>{"pixvue-convert: " + (dir_ / "nolist") +
                                     ": cannot read the list: no such file or folder"});
  EXPECT_TRUE(std::filesystem::exists(out_dir_.Path() / "3/a.ico"));

  // A list saved with CRLF line ends: each CR belongs to the line end, and a line that
  // holds only one is an empty line.
  std::filesystem::create_directory(out_dir_.Path() / "4");
  const std::string crlf_list = File("crlf.txt", {});
  std::ofstream(crlf_list, std::ios::binary) << a << "\r\n\r\n" << spaced << "\r\n";
  EXPECT_EQ(Run({"--files-from", crlf_list, "-o", out_dir_ / "4"}), 0) << err_.str();
  EXPECT_EQ(err_.str(), "");
  EXPECT_TRUE(std::filesystem::exists(out_dir_.Path() / "4/a.ico"));
  EXPECT_TRUE(std::filesystem::exists(out_dir_.Path() / "4/with space.ico"));

  // Lists saved by Windows editors: UTF-8 with a byte order mark (dropped), and UTF-16
  // (refused with the reason).
  std::filesystem::create_directory(out_dir_.Path() / "6");
  const std::string bom_list = File("bom.txt", {});
  std::ofstream(bom_list, std::ios::binary) << "\xEF\xBB\xBF" << a << "\r\n";
  EXPECT_EQ(Run({"--files-from", bom_list, "-o", out_dir_ / "6"}), 0) << err_.str();
  EXPECT_TRUE(std::filesystem::exists(out_dir_.Path() / "6/a.ico"));
  const std::string utf16_list = File("utf16.txt", {});
  std::ofstream(utf16_list, std::ios::binary) << std::string(
      "\xFF\xFE"
      "a\0.\0p\0n\0g\0",
      12);
  EXPECT_EQ(Run({"--files-from", utf16_list, "-o", out_dir_ / "6"}), 1);
  EXPECT_EQ(err_.str(), "pixvue-convert: " + utf16_list +
                            ": cannot read the list: it is UTF-16 text (save it as UTF-8)\n");

  // A line longer than any path (a file that is no list, /dev/zero) is skipped with a
  // message, without being held whole; the lines after it still count.
  std::filesystem::create_directory(out_dir_.Path() / "5");
  const std::string long_list = File("long.txt", {});
  std::ofstream(long_list, std::ios::binary) << std::string(300 * 1024, 'x') << "\n"
                                             << a << "\n"
                                             << std::string(200 * 1024, 'y');
  EXPECT_EQ(Run({"--files-from", long_list, "-o", out_dir_ / "5"}), 1);
  const std::string too_long = "pixvue-convert: " + long_list +
                               ": cannot read the list: an entry of more than 131072 bytes, "
                               "longer than any path (skipped)";
  EXPECT_EQ(Lines(err_.str()), (std::vector<std::string>{too_long, too_long})) << err_.str();
  EXPECT_TRUE(std::filesystem::exists(out_dir_.Path() / "5/a.ico"));

  // A NUL-separated list read by lines is one path with NUL bytes in it: refused, and the
  // PNG whose name starts it is left alone.
  const Bytes a_before = *test::ReadBytes(a);
  EXPECT_EQ(Run({"--files-from", null_list}), 1);
  EXPECT_NE(err_.str().find(": the path holds a NUL byte (a list separated by NULs needs -0)\n"),
            std::string::npos)
      << err_.str();
  std::ofstream(null_list, std::ios::binary) << a << '\0' << "x.png" << '\0';
  EXPECT_EQ(Run({"--files-from", null_list}), 1);
  EXPECT_EQ(test::ReadBytes(a), a_before);

  // With -r, a folder in a list is walked too.
  const std::string folders = File("folders.txt", {});
  std::ofstream(folders, std::ios::binary) << (dir_ / "x") << "\n";
  EXPECT_EQ(Run({"-r", "--files-from", folders}), 0) << err_.str();
  EXPECT_TRUE(std::filesystem::exists(dir_.Path() / "x/with space.ico"));
  EXPECT_TRUE(std::filesystem::exists(dir_.Path() / ("x/new" + nl + "line.ico")));
}

TEST_F(CliRunTest, ControlCharactersInPathsAreShownEscaped) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows file names cannot hold control characters";
#endif
  const std::string bad = File("bad\n\x1b[2Jname.png", {'n', 'o'});
  EXPECT_EQ(Run({"-o", out_dir_.Str(), bad, dir_ / "gone\t.png"}), 1);
  const std::string shown_bad = ShowPath(bad);
  EXPECT_TRUE(shown_bad.ends_with("/bad\\n\\x1b[2Jname.png'")) << shown_bad;
  EXPECT_EQ(Lines(err_.str()),
            (std::vector<std::string>{
                "pixvue-convert: " + shown_bad + ": " + Reason({'n', 'o'}),
                "pixvue-convert: " + ShowPath(dir_ / "gone\t.png") + ": no such file",
                "pixvue-convert: 2 of 2 files not converted",
            }));
  const std::string not_a_folder = File("no\rwhere", {});
  EXPECT_EQ(Run({"-o", not_a_folder, bad}), 1);
  EXPECT_EQ(err_.str(), "pixvue-convert: " + ShowPath(not_a_folder) + ": not a folder\n");
}

// A missing output folder is made with its parents; a file there stops the run before
// any PNG is read.
TEST_F(CliRunTest, AMissingOutputFolderIsMadeWithItsParents) {
  const std::string a = Png("a.png", 1, 1);
  const std::string folder = Native(dir_ / "new/er/out");
  EXPECT_EQ(Run({"-v", "-o", folder, a}), 0) << err_.str();
  EXPECT_EQ(Lines(out_.str()), std::vector<std::string>{Native(folder + "/a.ico")});
  // Also with -r, whose mirrored folders go below it.
  std::filesystem::create_directories(dir_.Path() / "tree/sub");
  Png("tree/sub/b.png", 2, 2);
  EXPECT_EQ(Run({"-r", "-o", dir_ / "more/out", dir_ / "tree"}), 0) << err_.str();
  EXPECT_TRUE(std::filesystem::exists(dir_.Path() / "more/out/sub/b.ico"));

  std::filesystem::remove_all(dir_.Path() / "new");
  std::filesystem::remove_all(dir_.Path() / "more");
  EXPECT_EQ(Run({"-o", a, a}), 1);
  EXPECT_EQ(err_.str(), "pixvue-convert: " + a + ": not a folder\n");
  EXPECT_EQ(Run({"-o", a + "/below", a}), 1);
  EXPECT_NE(err_.str().find("pixvue-convert: " + a + "/below: cannot make the folder: "),
            std::string::npos)
      << err_.str();
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"a.png", "tree"}));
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
  for (const std::string& line : Lines(out_.str()))
    EXPECT_LE(line.size(), 79u) << line;

  EXPECT_EQ(Run({"--version"}), 0);
  const auto version = Lines(out_.str());
  ASSERT_EQ(version.size(), 3u);
  EXPECT_EQ(version[0], "pixvue-convert 1.0.0");
  EXPECT_TRUE(version[1].starts_with("License: ")) << version[1];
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
