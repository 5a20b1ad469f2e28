// What pixvue-convert writes from several pictures and as cursors, read back entry by entry
// by Pillow, icotool and ImageMagick (read_multi_icons.py), with icotool's view of each
// cursor's hotspots; the real program with a PNG through a pipe and the icon out of one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>

#include "cli/convert_cli.h"
#include "icon/resample.h"
#include "tests/unit/icon/icon_test_support.h"

extern char** environ;

namespace pixvue {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

struct Ran {
  int status = -1;
  std::string out, err;
};

// Runs a program with these arguments (no shell), input on its standard input through a
// pipe; its standard output (through a pipe, or onto the file terminal when that is
// given) and error.
Ran Spawn(const std::vector<std::string>& args, const Bytes& input = {}, int terminal = -1) {
  Ran ran;
  int in[2], out[2], err[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) return ran;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, terminal >= 0 ? terminal : out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  for (const int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
    posix_spawn_file_actions_addclose(&actions, fd);
  std::vector<char*> argv;
  for (const std::string& arg : args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (spawned != 0) {
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    return ran;
  }
  std::thread feed([&] {
    std::size_t at = 0;
    while (at < input.size()) {
      const ssize_t wrote = ::write(in[1], input.data() + at, input.size() - at);
      if (wrote <= 0) break;
      at += static_cast<std::size_t>(wrote);
    }
    ::close(in[1]);
  });
  std::thread drain([&] {
    char buffer[4096];
    for (ssize_t got; (got = ::read(err[0], buffer, sizeof buffer)) > 0;)
      ran.err.append(buffer, static_cast<std::size_t>(got));
  });
  char buffer[65536];
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
    ran.out.append(buffer, static_cast<std::size_t>(got));
  feed.join();
  drain.join();
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) == child && WIFEXITED(status)) ran.status = WEXITSTATUS(status);
  return ran;
}

const std::string kReaders = PIXVUE_SOURCE_DIR "/tests/conformance/icon/read_multi_icons.py";

void WriteRgba(const std::string& path, std::int32_t width, std::int32_t height,
               const Bytes& pixels) {
  Bytes data(8);
  for (int i = 0; i < 4; ++i) {
    data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(width >> (8 * i));
    data[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(height >> (8 * i));
  }
  data.insert(data.end(), pixels.begin(), pixels.end());
  test::WriteBytes(path, data);
}

// Pictures with smooth shading, hard edges and every alpha, opaque where asked.
Bytes Picture(std::int32_t width, std::int32_t height, std::uint32_t seed, bool opaque = false) {
  Bytes pixels = test::PatternRgba(static_cast<std::uint32_t>(width),
                                   static_cast<std::uint32_t>(height), seed);
  if (opaque) {
    for (std::size_t i = 3; i < pixels.size(); i += 4)
      pixels[i] = 255;
  }
  return pixels;
}

class IconsFromPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists("/usr/bin/python3") || std::system("command -v icotool >/dev/null") != 0 ||
        !fs::exists("/usr/bin/convert")) {
      GTEST_SKIP() << "the readers (Pillow in /usr/bin/python3, icotool, ImageMagick) are not "
                      "all installed";
    }
  }
  // A PNG of the picture, in the pictures' folder.
  std::string Png(const std::string& name, std::int32_t width, std::int32_t height,
                  const Bytes& pixels) {
    const std::string path = pictures_ / name;
    test::WriteBytes(path, test::MakeRgbaPng(static_cast<std::uint32_t>(width),
                                             static_cast<std::uint32_t>(height), pixels));
    return path;
  }
  int Run(std::vector<std::string> args) {
    std::ostringstream out;
    err_.str("");
    std::vector<std::string_view> views(args.begin(), args.end());
    return cli::Run(views, {out, err_, false});
  }
  // What entry k of the icon NAME (in the readers' folder) must read as.
  void Want(const std::string& name, std::size_t k, std::int32_t width, std::int32_t height,
            const Bytes& pixels) {
    WriteRgba(icons_ / (name + "." + std::to_string(k) + ".rgba"), width, height, pixels);
  }
  void WantHotspots(const std::string& name, const std::vector<std::pair<int, int>>& hotspots) {
    std::string text;
    for (const auto& [x, y] : hotspots)
      text += std::to_string(x) + " " + std::to_string(y) + "\n";
    test::WriteBytes(icons_ / (name + ".hotspots"), Bytes(text.begin(), text.end()));
  }
  void ReadBack() {
    const Ran ran = Spawn({"/usr/bin/python3", kReaders, icons_.Str()});
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    std::printf("%s", ran.out.c_str());
  }

  test::TempFolder pictures_, icons_;
  std::ostringstream err_;
};

// One icon from several pictures, each entry read as its picture: at their own sizes
// (hand-drawn ones pixel for pixel, one not square, a PNG entry at 256 and above), and each
// size of --sizes from the smallest picture at least that large.
TEST_F(IconsFromPictures, EveryEntryOfOneIconFromManyReadsAsItsPicture) {
  struct Source {
    std::int32_t width, height;
    std::uint32_t seed;
    bool opaque;
  };
  const Source sources[] = {{16, 16, 1, false}, {32, 32, 2, false},   {48, 48, 3, true},
                            {40, 24, 4, false}, {256, 256, 5, false}, {300, 300, 6, true}};
  std::vector<std::string> paths;
  std::vector<Bytes> pixels;
  for (const Source& s : sources) {
    pixels.push_back(Picture(s.width, s.height, s.seed, s.opaque));
    paths.push_back(Png("p" + std::to_string(s.seed) + ".png", s.width, s.height, pixels.back()));
  }
  // At their own sizes, largest first, given in another order.
  std::vector<std::string> args = {"-q", "-o", icons_ / "own.ico"};
  for (const std::size_t i : {2, 0, 3, 1, 4})
    args.push_back(paths[i]);
  ASSERT_EQ(Run(args), 0) << err_.str();
  std::size_t k = 0;
  for (const std::size_t i : {4, 2, 3, 1, 0})
    Want("own", k++, sources[i].width, sources[i].height, pixels[i]);

  // The same as one PNG entry each (--png=always), small ones too.
  args[2] = icons_ / "own_png.ico";
  args.insert(args.begin(), "--png=always");
  ASSERT_EQ(Run(args), 0) << err_.str();
  k = 0;
  for (const std::size_t i : {4, 2, 3, 1, 0})
    Want("own_png", k++, sources[i].width, sources[i].height, pixels[i]);

  // Over 256 pixels (a directory says 256 of every such entry, so only one in an icon that
  // Pillow, which picks entries by the directory's size, is to read).
  ASSERT_EQ(Run({"-q", "-o", icons_ / "large.ico", paths[0], paths[5]}), 0) << err_.str();
  Want("large", 0, 300, 300, pixels[5]);
  Want("large", 1, 16, 16, pixels[0]);

  // --sizes=auto from the 16, the 48 and the 256: 16 and 48 as drawn, 20 to 40 from the
  // 48, 64 to 256 from the 256.
  ASSERT_EQ(Run({"-s", "auto", "-o", icons_ / "auto.ico", paths[4], paths[0], paths[2]}), 0)
      << err_.str();
  k = 0;
  for (const std::int32_t size : {256, 128, 96, 64, 48, 40, 32, 24, 20, 16}) {
    const std::size_t from = size == 16 ? 0 : size <= 48 ? 2 : 4;
    const RgbaView picture{sources[from].width, sources[from].height, pixels[from]};
    Want("auto", k++, size, size, FitSquare(picture, size).Pixels);
  }
  ReadBack();
}

// Cursors: one from several pictures (the hotspot given in the largest), and one per PNG
// with --sizes, the hotspot scaled with the picture, a picture that is not square centred.
TEST_F(IconsFromPictures, CursorsReadAsTheirPicturesWithTheirHotspots) {
  const Bytes p48 = Picture(48, 48, 7), p24 = Picture(24, 24, 8), wide = Picture(60, 30, 9);
  const std::string a = Png("arrow48.png", 48, 48, p48);
  const std::string b = Png("arrow24.png", 24, 24, p24);
  const std::string w = Png("wide.png", 60, 30, wide);
  ASSERT_EQ(Run({"--hotspot", "13,40", "-o", icons_ / "arrow.cur", b, a}), 0) << err_.str();
  Want("arrow", 0, 48, 48, p48);
  Want("arrow", 1, 24, 24, p24);
  WantHotspots("arrow", {{13, 40}, {6, 20}});

  ASSERT_EQ(Run({"-q", "--hotspot=59,0", "-s", "48,32,16", "-o", icons_.Str(), w}), 0)
      << err_.str();
  // 60 x 30 on a square of 48: 48 x 24 at (0, 12); of 32: 32 x 16 at (0, 8); of 16: 16 x 8
  // at (0, 4).
  const RgbaView picture{60, 30, wide};
  std::size_t k = 0;
  for (const std::int32_t size : {48, 32, 16})
    Want("wide", k++, size, size, FitSquare(picture, size).Pixels);
  WantHotspots("wide", {{47, 12}, {31, 8}, {15, 4}});
  ASSERT_TRUE(fs::exists(icons_ / "wide.cur"));

  // -o FILE.cur alone: hotspot 0,0.
  ASSERT_EQ(Run({"-o", icons_ / "plain.cur", b}), 0) << err_.str();
  Want("plain", 0, 24, 24, p24);
  WantHotspots("plain", {{0, 0}});
  ReadBack();
}

// The real program: PNGs in through a pipe ('-'), the icon out through one (-o -), the
// same bytes as into a file, read back by the readers.
TEST_F(IconsFromPictures, APngThroughAPipeAndTheIconOutOfOne) {
  const Bytes p32 = Picture(32, 32, 10), p256 = Picture(256, 256, 11, true);
  const Bytes png32 = test::MakeRgbaPng(32, 32, p32);
  const std::string big = Png("big.png", 256, 256, p256);
  const Ran piped = Spawn({PIXVUE_CONVERT_PROGRAM, "-o", "-", big, "-"}, png32);
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.err, "");
  test::WriteBytes(icons_ / "piped.ico", Bytes(piped.out.begin(), piped.out.end()));
  Want("piped", 0, 256, 256, p256);
  Want("piped", 1, 32, 32, p32);
  const Ran to_file =
      Spawn({PIXVUE_CONVERT_PROGRAM, "-o", pictures_ / "same.ico", big, "-"}, png32);
  ASSERT_EQ(to_file.status, 0) << to_file.err;
  EXPECT_EQ(test::ReadBytes(pictures_ / "same.ico"), Bytes(piped.out.begin(), piped.out.end()));

  // What is no PNG through the pipe: named as standard input, nothing on standard output.
  const Ran bad = Spawn({PIXVUE_CONVERT_PROGRAM, "-o", "-", "-", big}, Bytes(100, 'x'));
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err,
            "pixvue-convert: -: not a PNG file (bad signature)\n"
            "pixvue-convert: standard output: not written: not every PNG could be converted\n"
            "pixvue-convert: 1 of 2 files not converted\n");
  ReadBack();
}

// An icon is never written to a terminal: exit 2, a message, nothing on the terminal.
TEST(StandardOutput, NoIconOnATerminal) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    GTEST_SKIP() << "no pseudo-terminal here";
  }
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  test::TempFolder folder;
  const std::string png = folder / "a.png";
  test::WriteBytes(png, test::MakeRgbaPng(16, 16, Picture(16, 16, 12)));
  const Ran ran = Spawn({PIXVUE_CONVERT_PROGRAM, "-o", "-", png}, {}, terminal);
  ::close(terminal);
  EXPECT_EQ(ran.status, 2);
  EXPECT_TRUE(
      ran.err.starts_with("pixvue-convert: standard output is a terminal: -o - writes "
                          "the icon's bytes there; redirect it to a file or a pipe, or "
                          "give -o FILE.ico\nusage: "))
      << ran.err;
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  char buffer[64];
  EXPECT_LE(::read(master, buffer, sizeof buffer), 0) << "something reached the terminal";
  ::close(master);
}

}  // namespace
}  // namespace pixvue
