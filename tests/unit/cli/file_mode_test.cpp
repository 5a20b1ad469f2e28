// pixvue-convert's icons and cursors beyond one PNG each: one icon from several pictures
// (-o FILE.ico, FILE.cur or -), cursors and their hotspots, -n, and the run's last line,
// through the whole command in one process. Each icon is read back here entry by entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "cli/convert_cli.h"
#include "icon/png_encoder.h"
#include "icon/resample.h"
#include "png/png_decoder.h"
#include "tests/unit/icon/icon_test_support.h"

namespace pixvue::cli {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Le16;
using test::Le32;

// One entry as read back: its size and kind, a cursor's hotspot, its picture as RGBA rows
// from the top and, for a bitmap, which pixels its mask leaves out.
struct Entry {
  std::int32_t Width = 0, Height = 0;
  bool Png = false;
  std::uint32_t HotX = 0, HotY = 0;  // the directory's planes and bit count in an icon
  Bytes Rgba;
  std::vector<bool> MaskedOut;
  int ColourType = -1;  // a PNG entry's
};
struct IconFile {
  std::uint32_t Type = 0;
  std::vector<Entry> Entries;
};

// Reads an icon file as this command writes them: 32-bit bitmaps and PNG entries.
IconFile ReadIcon(const Bytes& file) {
  IconFile icon;
  if (file.size() < 6) {
    ADD_FAILURE() << "no icon file: " << file.size() << " bytes";
    return icon;
  }
  icon.Type = Le16(file, 2);
  for (std::uint32_t i = 0; i < Le16(file, 4); ++i) {
    const std::size_t at = 6 + 16 * i;
    Entry entry;
    entry.HotX = Le16(file, at + 4);
    entry.HotY = Le16(file, at + 6);
    const std::uint32_t size = Le32(file, at + 8), offset = Le32(file, at + 12);
    const Bytes data(file.begin() + offset, file.begin() + offset + size);
    if (data.size() > 8 && data[1] == 'P') {
      DecodedImage image;
      EXPECT_TRUE(DecodePngDetailed(data, image).ok()) << "entry " << i;
      entry.Png = true;
      entry.ColourType = data[25];
      entry.Width = image.Width;
      entry.Height = image.Height;
      entry.Rgba.assign(image.Pixels.get(), image.Pixels.get() + image.PixelBytes());
    } else {
      entry.Width = static_cast<std::int32_t>(Le32(data, 4));
      entry.Height = static_cast<std::int32_t>(Le32(data, 8)) / 2;
      EXPECT_EQ(Le16(data, 14), 32u) << "entry " << i;
      const std::size_t w = static_cast<std::size_t>(entry.Width);
      const std::size_t h = static_cast<std::size_t>(entry.Height);
      const std::size_t mask_row = (w + 31) / 32 * 4;
      EXPECT_EQ(data.size(), 40 + w * h * 4 + mask_row * h) << "entry " << i;
      for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t* row = data.data() + 40 + (h - 1 - y) * w * 4;  // bottom up
        const std::uint8_t* mask = data.data() + 40 + w * h * 4 + (h - 1 - y) * mask_row;
        for (std::size_t x = 0; x < w; ++x) {
          entry.Rgba.insert(entry.Rgba.end(),
                            {row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]});
          entry.MaskedOut.push_back((mask[x / 8] & (0x80 >> (x % 8))) != 0);
        }
      }
    }
    icon.Entries.push_back(std::move(entry));
  }
  return icon;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

class IntoOneTest : public ::testing::Test {
 protected:
  int Run(std::vector<std::string> args, const std::string& input = {}, bool out_terminal = false) {
    out_.str("");
    err_.str("");
    std::istringstream in(input);
    std::vector<std::string_view> views(args.begin(), args.end());
    return cli::Run(views, {out_, err_, false, &in, out_terminal});
  }
  std::string Png(const std::string& name, std::uint32_t w, std::uint32_t h,
                  std::uint32_t seed = 1) {
    const std::string path = dir_ / name;
    fs::create_directories(fs::path(path).parent_path());
    test::WriteBytes(path, test::MakeRgbaPng(w, h, test::PatternRgba(w, h, seed)));
    return path;
  }
  IconFile Icon(const std::string& path) {
    const auto bytes = test::ReadBytes(path);
    EXPECT_TRUE(bytes.has_value()) << path;
    return bytes ? ReadIcon(*bytes) : IconFile{};
  }
  std::string Out() const { return out_.str(); }
  std::string Err() const { return err_.str(); }

  test::TempFolder dir_;
  std::ostringstream out_, err_;
};

// A bitmap entry's mask leaves out exactly the fully transparent pixels.
void ExpectMaskFromAlpha(const Entry& entry) {
  ASSERT_EQ(entry.MaskedOut.size() * 4, entry.Rgba.size());
  for (std::size_t i = 0; i < entry.MaskedOut.size(); ++i) {
    ASSERT_EQ(entry.MaskedOut[i], entry.Rgba[4 * i + 3] == 0) << "pixel " << i;
  }
}

TEST_F(IntoOneTest, AnEntryForEachPictureAtItsOwnSizeLargestFirst) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pictures;  // in the order given
    std::vector<std::string> options;
    std::vector<std::tuple<std::int32_t, std::int32_t, bool>> want;  // width, height, PNG
  };
  const Case cases[] = {
      {"hand-drawn sizes, given in any order",
       {{32, 32}, {16, 16}, {48, 48}},
       {},
       {{48, 48, false}, {32, 32, false}, {16, 16, false}}},
      {"256 and above as PNG, by default",
       {{16, 16}, {256, 256}, {20, 20}},
       {},
       {{256, 256, true}, {20, 20, false}, {16, 16, false}}},
      {"--png=always", {{16, 16}, {24, 24}}, {"--png=always"}, {{24, 24, true}, {16, 16, true}}},
      {"--png=never", {{256, 256}, {8, 8}}, {"--png", "never"}, {{256, 256, false}, {8, 8, false}}},
      {"pictures that are not square kept as they are",
       {{16, 16}, {20, 40}, {40, 20}, {40, 40}},
       {},
       {{40, 40, false}, {40, 20, false}, {20, 40, false}, {16, 16, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-o", dir_ / "out/app.ico"});
    std::vector<Bytes> rgba;
    for (std::size_t i = 0; i < c.pictures.size(); ++i) {
      const auto [w, h] = c.pictures[i];
      args.push_back(Png("p" + std::to_string(i) + ".png", w, h, static_cast<std::uint32_t>(i)));
      rgba.push_back(test::PatternRgba(w, h, static_cast<std::uint32_t>(i)));
    }
    ASSERT_EQ(Run(args), 0) << Err();
    EXPECT_EQ(Err(), "");
    const IconFile icon = Icon(dir_ / "out/app.ico");
    EXPECT_EQ(icon.Type, 1u);
    ASSERT_EQ(icon.Entries.size(), c.want.size());
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      const Entry& entry = icon.Entries[i];
      const auto [w, h, png] = c.want[i];
      EXPECT_EQ(entry.Width, w) << i;
      EXPECT_EQ(entry.Height, h) << i;
      EXPECT_EQ(entry.Png, png) << i;
      if (png) {
        EXPECT_EQ(entry.ColourType, 6) << i;
      } else {
        ExpectMaskFromAlpha(entry);
      }
      // Pixel for pixel the picture of that size.
      const auto from =
          std::find(c.pictures.begin(), c.pictures.end(),
                    std::pair{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)});
      ASSERT_NE(from, c.pictures.end());
      EXPECT_EQ(entry.Rgba, rgba[static_cast<std::size_t>(from - c.pictures.begin())]) << i;
    }
  }
  // Over 256 pixels: written, with the warning single icons get.
  const std::string big = Png("big.png", 300, 300);
  ASSERT_EQ(Run({"-o", dir_ / "big.ico", big, dir_ / "p1.png"}), 0) << Err();
  EXPECT_EQ(Err(), "pixvue-convert: " + big +
                       ": warning: 300 x 300 pixels; few programs show icons over 256 pixels\n");
}

TEST_F(IntoOneTest, TwoPicturesOfOneSizeAreRefusedNamingBoth) {
  const std::string a = Png("a.png", 16, 16, 1);
  const std::string b = Png("b.png", 16, 16, 2);
  const std::string c = Png("c.png", 32, 32, 3);
  test::WriteBytes(dir_ / "app.ico", {1, 2, 3});
  EXPECT_EQ(Run({"-o", dir_ / "app.ico", a, c, b}), 1);
  EXPECT_EQ(Lines(Err()), (std::vector<std::string>{
                              "pixvue-convert: " + b + ": 16 x 16 pixels, as " + a +
                                  ": an icon holds one image of each size",
                              "pixvue-convert: " + (dir_ / "app.ico") +
                                  ": not written: not every PNG could be converted",
                              "pixvue-convert: 1 of 3 files not converted",
                          }));
  EXPECT_EQ(test::ReadBytes(dir_ / "app.ico"), (Bytes{1, 2, 3}));

  // The same file again, by another name (or a hard link, where the system tells files
  // apart by more than their names), is one picture.
  std::vector<std::string> again = {"-o", dir_ / "app.ico", a, c, dir_ / "./a.png"};
#ifndef _WIN32
  fs::create_hard_link(a, dir_ / "hard.png");
  again.push_back(dir_ / "hard.png");
#endif
  ASSERT_EQ(Run(again), 0) << Err();
  EXPECT_EQ(Err(), "");
  EXPECT_EQ(Icon(dir_ / "app.ico").Entries.size(), 2u);
}

// A PNG entry of a picture that is 8-bit RGBA already keeps the PNG's own image data where
// that is no longer than the encoder's, without the file's other chunks.
TEST_F(IntoOneTest, APngEntryMayKeepThePicturesOwnImageData) {
  const Bytes pixels = test::PatternRgba(256, 256, 4);
  const Bytes encoded = EncodePng({256, 256, pixels});
  ASSERT_FALSE(encoded.empty());
  // The picture's own stream, told from the one the encoder makes by its header's level
  // (0x785E is as valid as the encoder's 0x78DA and as long), so that keeping it shows.
  Bytes joined;
  const auto data = ImageDataOfRgbaPng(encoded, joined);
  Bytes stream(data.begin(), data.end());
  ASSERT_GT(stream.size(), 2u);
  ASSERT_NE(stream[1], 0x5E);
  stream[1] = 0x5E;
  Bytes png(encoded.begin(), encoded.begin() + 33);  // signature and IHDR
  test::PutChunk(png, "IDAT", stream);
  // A text chunk before IEND, which the entry leaves out.
  Bytes with_text = png;
  test::PutChunk(with_text, "tEXt", Bytes{'k', 0, 'v'});
  test::PutChunk(with_text, "IEND", {});
  test::PutChunk(png, "IEND", {});
  test::WriteBytes(dir_ / "big.png", with_text);
  ASSERT_EQ(Run({"-o", dir_ / "app.ico", dir_ / "big.png", Png("s.png", 16, 16)}), 0) << Err();
  const auto file = test::ReadBytes(dir_ / "app.ico");
  ASSERT_TRUE(file);
  const std::uint32_t size = Le32(*file, 6 + 8), offset = Le32(*file, 6 + 12);
  EXPECT_EQ(Bytes(file->begin() + offset, file->begin() + offset + size), png);
}

// With --sizes each size comes from the smallest picture at least that large; a picture
// of exactly that size is used as it is.
TEST_F(IntoOneTest, SizesFromTheSmallestPictureAtLeastThatLarge) {
  const std::string p16 = Png("s16.png", 16, 16, 1);
  const std::string p48 = Png("s48.png", 48, 48, 2);
  const std::string p256 = Png("s256.png", 256, 256, 3);
  ASSERT_EQ(Run({"-s", "16,20,32,48,64,256", "-o", dir_ / "app.ico", p256, p16, p48}), 0) << Err();
  EXPECT_EQ(Err(), "");
  const IconFile icon = Icon(dir_ / "app.ico");
  ASSERT_EQ(icon.Entries.size(), 6u);
  const Bytes pattern48 = test::PatternRgba(48, 48, 2), pattern256 = test::PatternRgba(256, 256, 3);
  const RgbaView from48{48, 48, pattern48}, from256{256, 256, pattern256};
  const std::pair<std::int32_t, Bytes> want[] = {
      {256, pattern256},
      {64, FitSquare(from256, 64).Pixels},
      {48, pattern48},
      {32, FitSquare(from48, 32).Pixels},
      {20, FitSquare(from48, 20).Pixels},
      {16, test::PatternRgba(16, 16, 1)},
  };
  for (std::size_t i = 0; i < icon.Entries.size(); ++i) {
    EXPECT_EQ(icon.Entries[i].Width, want[i].first) << i;
    EXPECT_EQ(icon.Entries[i].Rgba, want[i].second) << "size " << want[i].first;
    EXPECT_EQ(icon.Entries[i].Png, want[i].first == 256);
  }

  // Sizes above the largest picture are left out, a picture no size is made from is
  // named; both are warnings.
  ASSERT_EQ(Run({"-s", "16,64,128", "-o", dir_ / "small.ico", p48, p16}), 0) << Err();
  const IconFile small = Icon(dir_ / "small.ico");
  ASSERT_EQ(small.Entries.size(), 1u);
  EXPECT_EQ(small.Entries[0].Rgba, test::PatternRgba(16, 16, 1));
  EXPECT_EQ(Lines(Err()),
            (std::vector<std::string>{
                "pixvue-convert: " + p48 +
                    ": warning: 48 x 48 pixels: not used, every size asked for is made from "
                    "another picture",
                "pixvue-convert: " + (dir_ / "small.ico") +
                    ": warning: sizes 128, 64 left out: larger than every picture given (the "
                    "largest is 48 x 48 pixels; pictures are not scaled up)",
            }));
  ASSERT_EQ(Run({"-q", "-s", "auto", "-o", dir_ / "q.ico", p48}), 0);
  EXPECT_EQ(Err(), "");

  // When no size can be made there is no icon.
  EXPECT_EQ(Run({"-s", "64,128", "-o", dir_ / "none.ico", p48, p16}), 1);
  EXPECT_EQ(Lines(Err()),
            (std::vector<std::string>{"pixvue-convert: " + (dir_ / "none.ico") +
                                          ": not written: every size asked for is larger than "
                                          "the largest picture given (48 x 48 pixels); pictures "
                                          "are not scaled up",
                                      "pixvue-convert: 2 of 2 files not converted"}));
  EXPECT_FALSE(fs::exists(dir_ / "none.ico"));
}

TEST_F(IntoOneTest, APictureThatFailsWritesNothingAndEachFailureIsNamed) {
  const std::string good = Png("good.png", 16, 16);
  const std::string bad = dir_ / "bad.png";
  test::WriteBytes(bad, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0});
  // Bit depth 3: the message lists the depths that are read, 16 among them.
  const std::string odd = dir_ / "odd.png";
  test::WriteBytes(odd, test::PngAround(2, 2, 0, 3, {}));
  test::WriteBytes(dir_ / "app.ico", {9});
  EXPECT_EQ(Run({"-o", dir_ / "app.ico", good, dir_ / "missing.png", bad, odd}), 1);
  const std::vector<std::string> lines = Lines(Err());
  ASSERT_EQ(lines.size(), 5u) << Err();
  EXPECT_EQ(lines[0], "pixvue-convert: " + (dir_ / "missing.png") + ": no such file");
  EXPECT_TRUE(lines[1].starts_with("pixvue-convert: " + bad + ": ")) << lines[1];
  EXPECT_EQ(lines[2],
            "pixvue-convert: " + odd + ": bit depth other than 1, 2, 4, 8 or 16 (chunk IHDR)");
  EXPECT_EQ(lines[3], "pixvue-convert: " + (dir_ / "app.ico") +
                          ": not written: not every PNG could be converted");
  EXPECT_EQ(lines[4], "pixvue-convert: 3 of 4 files not converted");
  EXPECT_EQ(test::ReadBytes(dir_ / "app.ico"), Bytes{9});

  // Nor is an icon written over one of its own pictures (a PNG named .ico).
  const std::string named = Png("named.ico", 16, 16);
  const Bytes before = *test::ReadBytes(named);
  EXPECT_EQ(Run({"-o", named, Png("p.png", 8, 8), named}), 1);
  EXPECT_EQ(Lines(Err())[0],
            "pixvue-convert: " + named + ": not written: it is one of the PNG files given");
  EXPECT_EQ(test::ReadBytes(named), before);
}

TEST_F(IntoOneTest, StandardInputAndStandardOutput) {
  const Bytes png = test::MakeRgbaPng(24, 24, test::PatternRgba(24, 24, 7));
  const std::string input(png.begin(), png.end());
  const std::string p16 = Png("p16.png", 16, 16);
  // A PNG from standard input ("-"), among files, the icon on standard output.
  ASSERT_EQ(Run({"-o", "-", p16, "-", "-"}, input), 0) << Err();
  EXPECT_EQ(Err(), "");
  const std::string out = Out();
  const IconFile icon = ReadIcon(Bytes(out.begin(), out.end()));
  ASSERT_EQ(icon.Entries.size(), 2u);
  EXPECT_EQ(icon.Entries[0].Rgba, test::PatternRgba(24, 24, 7));
  // The same into a file: the same bytes.
  ASSERT_EQ(Run({"-o", dir_ / "in.ico", "-", p16}, input), 0) << Err();
  EXPECT_EQ(test::ReadBytes(dir_ / "in.ico"), Bytes(out.begin(), out.end()));

  // Standard input that holds no PNG, and a terminal as standard output.
  EXPECT_EQ(Run({"-o", "-", "-", p16}, "hello, this is no PNG\n"), 1);
  EXPECT_EQ(Out(), "");
  EXPECT_EQ(Lines(Err()), (std::vector<std::string>{
                              "pixvue-convert: -: not a PNG file (bad signature)",
                              "pixvue-convert: standard output: not written: not every PNG "
                              "could be converted",
                              "pixvue-convert: 1 of 2 files not converted",
                          }));
  EXPECT_EQ(Run({"-o", "-", p16}, "", true), 2);
  EXPECT_TRUE(Err().starts_with("pixvue-convert: standard output is a terminal")) << Err();
  EXPECT_EQ(Out(), "");
  // Without one icon to make, a PNG from standard input has no name.
  EXPECT_EQ(Run({"-"}, input), 2);
  EXPECT_TRUE(Err().starts_with("pixvue-convert: a PNG from standard input ('-') needs -o "))
      << Err();

  // A list of paths from standard input that is a PNG is said to be one.
  EXPECT_EQ(Run({"--files-from=-", "-o", dir_ / "out"}, input), 1);
  EXPECT_EQ(Err(),
            "pixvue-convert: -: standard input holds a PNG file, not a list of paths (to convert "
            "a PNG from standard input, give '-' as a file, with -o FILE.ico or -o -)\n");
}

// Cursors: --hotspot in each entry, scaled as its picture is; -o FILE.cur.
TEST_F(IntoOneTest, CursorsHoldTheHotspotOfEachEntry) {
  const std::string square = Png("arrow.png", 40, 40);
  const std::string wide = Png("wide.png", 40, 20);
  ASSERT_EQ(Run({"--hotspot", "10,20", "-s", "32,16", "-o", dir_ / "cur", square}), 0) << Err();
  EXPECT_TRUE(fs::is_directory(dir_ / "cur"));  // -o without .cur or .ico names a folder
  IconFile cursor = Icon(dir_ / "cur/arrow.cur");
  EXPECT_EQ(cursor.Type, 2u);
  ASSERT_EQ(cursor.Entries.size(), 2u);
  EXPECT_EQ(std::pair(cursor.Entries[0].HotX, cursor.Entries[0].HotY), std::pair(8u, 16u));
  EXPECT_EQ(std::pair(cursor.Entries[1].HotX, cursor.Entries[1].HotY), std::pair(4u, 8u));
  ExpectMaskFromAlpha(cursor.Entries[1]);

  // A picture that is not square: centred on its square, and the hotspot with it.
  ASSERT_EQ(Run({"--hotspot=10,5", "--sizes=32", wide}), 0) << Err();
  cursor = Icon(dir_ / "wide.cur");
  ASSERT_EQ(cursor.Entries.size(), 1u);
  EXPECT_EQ(std::pair(cursor.Entries[0].HotX, cursor.Entries[0].HotY), std::pair(8u, 8u + 4));

  // At its own size, without --sizes; and in one file from several pictures, where the
  // hotspot is given in the largest one.
  ASSERT_EQ(Run({"--hotspot=39,19", wide}), 0) << Err();
  cursor = Icon(dir_ / "wide.cur");
  ASSERT_EQ(cursor.Entries.size(), 1u);
  EXPECT_EQ(cursor.Entries[0].Rgba, test::PatternRgba(40, 20));
  EXPECT_EQ(std::pair(cursor.Entries[0].HotX, cursor.Entries[0].HotY), std::pair(39u, 19u));
  ASSERT_EQ(Run({"--hotspot=30,3", "-o", dir_ / "one.cur", Png("p20.png", 20, 20), square}), 0)
      << Err();
  cursor = Icon(dir_ / "one.cur");
  EXPECT_EQ(cursor.Type, 2u);
  ASSERT_EQ(cursor.Entries.size(), 2u);
  EXPECT_EQ(std::pair(cursor.Entries[0].HotX, cursor.Entries[0].HotY), std::pair(30u, 3u));
  EXPECT_EQ(std::pair(cursor.Entries[1].HotX, cursor.Entries[1].HotY), std::pair(15u, 1u));
  // -o FILE.cur alone: a cursor whose hotspot is the top left pixel.
  ASSERT_EQ(Run({"-o", dir_ / "plain.CUR", square}), 0) << Err();
  cursor = Icon(dir_ / "plain.CUR");
  EXPECT_EQ(cursor.Type, 2u);
  EXPECT_EQ(std::pair(cursor.Entries[0].HotX, cursor.Entries[0].HotY), std::pair(0u, 0u));
}

TEST_F(IntoOneTest, AHotspotOutsideThePictureIsAUsageError) {
  const std::string a = Png("a.png", 40, 40);
  const std::string b = Png("b.png", 16, 16);
  EXPECT_EQ(Run({"--hotspot", "5,40", a, b}), 2);
  EXPECT_TRUE(Err().starts_with("pixvue-convert: option --hotspot 5,40 lies outside " + a +
                                " (40 x 40 pixels)\nusage: "))
      << Err();
  EXPECT_EQ(Run({"--hotspot", "20,3", a, b}), 2);  // inside a, not inside b
  EXPECT_TRUE(Err().starts_with("pixvue-convert: option --hotspot 20,3 lies outside " + b))
      << Err();
  EXPECT_EQ(Run({"--hotspot", "40,0", "-o", dir_ / "x.cur", a, b}), 2);
  EXPECT_TRUE(Err().starts_with("pixvue-convert: option --hotspot 40,0 lies outside " + a +
                                " (40 x 40 pixels), the largest picture given"))
      << Err();
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"a.png", "b.png"}));
}

// -n: an existing file is never replaced; its PNG is skipped, and that is no failure.
TEST_F(IntoOneTest, NoClobberSkipsWhatIsThere) {
  const std::string a = Png("a.png", 2, 2), b = Png("b.png", 3, 3), c = Png("c.png", 4, 4);
  test::WriteBytes(dir_ / "b.ico", {7});
  for (const char* sizes : {"", "-s2"}) {
    SCOPED_TRACE(sizes);
    fs::remove(dir_ / "a.ico");
    fs::remove(dir_ / "c.ico");
    std::vector<std::string> args = {"-n", "-v", a, b, c};
    if (sizes[0] != '\0') args.insert(args.begin(), {sizes, "--png=never"});
    ASSERT_EQ(Run(args), 0) << Err();
    EXPECT_EQ(Lines(Err()), (std::vector<std::string>{
                                "pixvue-convert: " + b + ": skipped: " + (dir_ / "b.ico") +
                                    " is there already (--no-clobber)",
                                "pixvue-convert: 1 of 3 files not converted, 1 skipped",
                            }));
    EXPECT_EQ(Lines(Out()), (std::vector<std::string>{dir_ / "a.ico", dir_ / "c.ico"}));
    EXPECT_EQ(test::ReadBytes(dir_ / "b.ico"), Bytes{7});
  }
  // With a failure too; without -v the skip shows only in the count.
  ASSERT_EQ(Run({"-n", a, b, dir_ / "gone.png"}), 1);
  EXPECT_EQ(Lines(Err()), (std::vector<std::string>{
                              "pixvue-convert: " + (dir_ / "gone.png") + ": no such file",
                              "pixvue-convert: 3 of 3 files not converted, 2 skipped",
                          }));
  // One icon from them all: left alone when it is there.
  ASSERT_EQ(Run({"-n", "-v", "-o", dir_ / "b.ico", a, c}), 0);
  EXPECT_EQ(Lines(Err()), (std::vector<std::string>{
                              "pixvue-convert: " + (dir_ / "b.ico") +
                                  ": skipped: it is there already (--no-clobber)",
                              "pixvue-convert: 2 of 2 files not converted, 2 skipped",
                          }));
  EXPECT_EQ(test::ReadBytes(dir_ / "b.ico"), Bytes{7});
  // A single PNG that fails gets its line and no count.
  EXPECT_EQ(Run({dir_ / "gone.png"}), 1);
  EXPECT_EQ(Lines(Err()),
            std::vector<std::string>{"pixvue-convert: " + (dir_ / "gone.png") + ": no such file"});
}

}  // namespace
}  // namespace pixvue::cli
