// Icons of several sizes against independent programs: every entry read back by Pillow,
// icotool and ImageMagick, PNG entries by libpng; our downscaler beside Pillow's and
// ImageMagick's; our PNG entries beside ImageMagick's; our listing beside icotool's.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "cli/extract.h"
#include "icon/icon_reader.h"
#include "icon/multi_icon.h"
#include "icon/png_encoder.h"
#include "png/png_decoder.h"
#include "tests/reference/libpng_reference.h"
#include "tests/unit/icon/icon_test_support.h"

namespace pixvue {
namespace {

using test::Bytes;

struct Ran {
  // Stays -1 when the shell could not be started or was ended by a signal, so a check for status 0
  // fails in those cases too.
  int status = -1;
  std::string output;
};

// Runs a shell command; its standard output and error together.
Ran Shell(const std::string& command, const test::TempFolder& scratch) {
  // Commands sharing a scratch folder overwrite the same log, which is why its text is copied into
  // the result before returning. In the tests the scratch folder is also the one holding the icons
  // and pixels, so nothing else there may be called command.log.
  const std::string log = scratch / "command.log";
  // The redirection is added to the end of the text, so it covers only the last command of a list
  // or pipeline; pass one simple command. The order matters: standard error is pointed at the log
  // only after standard output is.
  const int raw = std::system((command + " >'" + log + "' 2>&1").c_str());
  Ran ran;
  if (raw != -1 && WIFEXITED(raw)) ran.status = WEXITSTATUS(raw);
  if (const auto text = test::ReadBytes(log)) ran.output.assign(text->begin(), text->end());
  return ran;
}

// Gives the start of a command line: the interpreter and the script's path in single quotes. The
// opening quote sits in the first literal and the closing one is added last, so callers append
// their arguments after a space. PIXVUE_SOURCE_DIR has to be a string literal, since it is joined
// to its neighbours at compile time.
std::string Script(const char* name) {
  return std::string("/usr/bin/python3 '" PIXVUE_SOURCE_DIR "/tests/conformance/icon/") + name +
         "'";
}

// The format handed to the Python scripts: width and height as 32-bit little-endian numbers, then
// the RGBA bytes row by row without padding. A width of 600 is 2 * 256 + 88, so the file starts
// with the bytes 88, 2, 0, 0. The scripts have to change together with this layout.
void WriteRgba(const std::string& path, const RgbaView& image) {
  Bytes data(8);
  for (int i = 0; i < 4; ++i) {
    data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(image.Width >> (8 * i));
    data[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(image.Height >> (8 * i));
  }
  data.insert(data.end(), image.Pixels.begin(), image.Pixels.end());
  test::WriteBytes(path, data);
}

struct Picture {
  // Used in the names of the files written for the scripts and in failure messages. The peers test
  // also reads it back from a line split at blanks, so the names made here contain none.
  std::string name;
  RgbaImage image;
};

RgbaImage Pattern(int width, int height, std::uint32_t seed) {
  return {width, height,
          test::PatternRgba(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                            seed)};
}

// Smooth shading with noise and hard edges, opaque: what photographs and rendered icons
// ask of a resampler.
RgbaImage Shaded(int width, int height, bool opaque) {
  RgbaImage image{width, height, {}};
  // The generator starts from a fixed number and wraps modulo 2^32, so the picture is the same on
  // every run and a failure can be repeated.
  std::uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      noise = noise * 1103515245u + 12345u;
      const double fx = static_cast<double>(x) / width, fy = static_cast<double>(y) / height;
      // The noise adds 0 to 14, taken from the upper half of the generator's state because the low
      // bits of such a generator repeat after short periods. The sum can reach 127 + 120 + 14 =
      // 261, so without the clamp the cast to a byte would be out of range.
      const auto r = static_cast<std::uint8_t>(
          std::clamp(127 + 120 * std::sin(fx * 17) + ((noise >> 16) % 15), 0.0, 255.0));
      const auto g =
          static_cast<std::uint8_t>(std::clamp(127 + 127 * std::cos(fy * 9 + fx * 3), 0.0, 255.0));
      // A chequerboard of 40-pixel squares that are 0 or 255 in blue, which gives the hard edges
      // where a resampler overshoots.
      const auto b = static_cast<std::uint8_t>(((x / 40 + y / 40) % 2) * 255);
      // Distance from the centre as a fraction of each side, so in a picture that is not square
      // the visible part is an ellipse. Alpha is 255 up to a distance of 0.3225, falls in a steep
      // ramp and reaches 0 at 0.45: at 0.4 it is 0.05 * 2000 = 100.
      const double d = std::hypot(fx - 0.5, fy - 0.5);
      const auto a = opaque ? 255 : static_cast<int>(std::clamp((0.45 - d) * 2000, 0.0, 255.0));
      image.Pixels.insert(image.Pixels.end(), {r, g, b, static_cast<std::uint8_t>(a)});
    }
  }
  return image;
}

// Real icons where the machine has them (Debian's icon themes): the 512 and 256 pixel
// PNGs, decoded. None where the folders are missing.
std::vector<Picture> ThemeIcons(std::size_t limit) {
  std::vector<std::string> paths;
  for (const char* folder : {"/usr/share/icons/Adwaita/512x512", "/usr/share/icons/Adwaita/256x256",
                             "/usr/share/icons/hicolor/256x256"}) {
    // With an error code a missing folder simply counts as no directory and is passed over, where
    // the other overload could throw.
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
      if (entry.path().extension() == ".png") paths.push_back(entry.path().string());
    }
  }
  // Directory order is unspecified. Sorting before the limit is applied makes the same machine
  // pick the same icons each time.
  std::sort(paths.begin(), paths.end());
  std::vector<Picture> icons;
  for (const std::string& path : paths) {
    // Checked against the icons decoded so far, not the paths tried: a file that cannot be read or
    // decoded is skipped and does not use up the limit.
    if (icons.size() == limit) break;
    const auto bytes = test::ReadBytes(path);
    DecodedImage decoded;
    if (!bytes || !DecodePngDetailed(*bytes, {.Scale16 = true}, decoded).ok()) continue;
    // The pixels are copied out because the decoded image, with its buffer, lasts only for this
    // round of the loop.
    RgbaImage image{decoded.Width, decoded.Height,
                    Bytes(decoded.Pixels.get(), decoded.Pixels.get() + decoded.PixelBytes())};
    std::string name = std::filesystem::path(path).stem().string();
    icons.push_back({name, std::move(image)});
  }
  return icons;
}

// Each picture is written under both PNG policies as NAME_auto.ico and NAME_always.ico, with the
// pixels expected of entry k beside it as NAME.k.rgba. PNG entries are checked here at once by our
// decoder and libpng; the script then goes over the whole folder, bitmap entries included.
TEST(MultiSizeIcons, EveryEntryReadsBackInPillowIcotoolImageMagickAndLibpng) {
  std::vector<Picture> pictures;
  pictures.push_back({"pattern_256", Pattern(256, 256, 3)});
  pictures.push_back({"shaded_600x240", Shaded(600, 240, false)});  // not square: centred
  pictures.push_back({"shaded_opaque_512", Shaded(512, 512, true)});
  RgbaImage grey = Shaded(300, 300, false);
  for (std::size_t i = 0; i < grey.Pixels.size(); i += 4)
    grey.Pixels[i + 1] = grey.Pixels[i + 2] = grey.Pixels[i];  // grey PNG entries
  pictures.push_back({"grey_alpha_300", std::move(grey)});
  pictures.push_back({"small_40x30", Pattern(40, 30, 5)});
  for (Picture& icon : ThemeIcons(3))
    pictures.push_back({"theme_" + icon.name, std::move(icon.image)});

  test::TempFolder folder;
  int png_entries = 0;
  for (const Picture& picture : pictures) {
    const SizePlan plan = PlanSizes(kAutoIconSizes, picture.image.Width, picture.image.Height);
    for (const PngEntryPolicy policy : {PngEntryPolicy::Auto, PngEntryPolicy::Always}) {
      const std::string name =
          picture.name + (policy == PngEntryPolicy::Auto ? "_auto" : "_always");
      const std::vector<IconEntry> entries =
          MakeSizedEntries(picture.image.View(), plan.Sizes, policy);
      // One entry for each planned size, in the same order: below, k indexes both the entries and
      // the sizes. A mismatch has to stop the test before that indexing.
      ASSERT_EQ(entries.size(), plan.Sizes.size()) << name;
      test::WriteBytes(folder / (name + ".ico"), WriteIconFile(entries));
      for (std::size_t k = 0; k < entries.size(); ++k) {
        // The expected pixels come from our own scaling, so this test shows that entries are
        // stored and read without change. How good the scaling is gets judged by the Downscaler
        // tests.
        const RgbaImage want = FitSquare(picture.image.View(), plan.Sizes[k]);
        WriteRgba(folder / (name + "." + std::to_string(k) + ".rgba"), want.View());
        if (!entries[k].Png) continue;
        ++png_entries;
        DecodedImage ours;
        ASSERT_TRUE(DecodePngDetailed(entries[k].Data, ours).ok()) << name << " entry " << k;
        EXPECT_EQ(0, std::memcmp(ours.Pixels.get(), want.Pixels.data(), want.Pixels.size()))
            << name << " entry " << k << ": our decoder";
        reference::Image theirs;
        ASSERT_TRUE(
            reference::DecodeWithLibpng(entries[k].Data.data(), entries[k].Data.size(), theirs))
            << name << " entry " << k << ": libpng refused it";
        EXPECT_EQ(theirs.pixels, want.Pixels) << name << " entry " << k << ": libpng";
      }
    }
  }
  // Without this the two decoder checks above could pass by never having run.
  EXPECT_GT(png_entries, 0);
  const Ran ran = Shell(Script("read_multi_icons.py") + " '" + folder.Str() + "'", folder);
  EXPECT_EQ(ran.status, 0) << ran.output;
  // Prints only the last line of the report. The search starts before the final newline and finds
  // the one ahead of it; if the report has a single line, nothing is found, npos + 1 wraps to 0
  // and the whole text is printed.
  std::printf("%s", ran.output.substr(ran.output.rfind('\n', ran.output.size() - 2) + 1).c_str());
}

// Writes each picture (NAME.src.rgba) and our downscale to each size (NAME.WxH.rgba).
void WriteResized(const test::TempFolder& folder, const Picture& picture,
                  const std::vector<std::pair<int, int>>& sizes) {
  WriteRgba(folder / (picture.name + ".src.rgba"), picture.image.View());
  for (const auto& [w, h] : sizes) {
    const RgbaImage ours = ResizeLanczos(picture.image.View(), w, h);
    // A fatal assertion leaves only this function, not the calling test. The test is marked as
    // failed, but its loop goes on with the next picture.
    ASSERT_FALSE(ours.Pixels.empty());
    WriteRgba(folder / (picture.name + "." + std::to_string(w) + "x" + std::to_string(h) + ".rgba"),
              ours.View());
  }
}

// With every alpha at 255, weighting colours by alpha has no effect, so what is compared is the
// filter itself. All sources and results are written first, then the script is run once over the
// folder.
TEST(Downscaler, MatchesPillowsLanczosOnOpaquePictures) {
  std::vector<Picture> pictures;
  pictures.push_back({"shaded_1024", Shaded(1024, 1024, true)});
  pictures.push_back({"shaded_700x300", Shaded(700, 300, true)});
  RgbaImage pattern = Pattern(333, 333, 7);
  for (std::size_t i = 3; i < pattern.Pixels.size(); i += 4)
    pattern.Pixels[i] = 255;
  pictures.push_back({"pattern_333", std::move(pattern)});
  // Real icons, made opaque (the colours under their transparent pixels show).
  for (Picture& icon : ThemeIcons(8)) {
    for (std::size_t i = 3; i < icon.image.Pixels.size(); i += 4)
      icon.image.Pixels[i] = 255;
    pictures.push_back({"theme_" + icon.name, std::move(icon.image)});
  }
  test::TempFolder folder;
  for (const Picture& picture : pictures) {
    std::vector<std::pair<int, int>> sizes;
    for (const std::int32_t s : kAutoIconSizes) {
      // Sizes larger than the picture on either side are left out, since this is about scaling
      // down: the 700 x 300 picture takes none above 300.
      if (s <= picture.image.Width && s <= picture.image.Height) sizes.emplace_back(s, s);
    }
    // Two sizes that are no icon sizes: one with different factors across and down, and one that
    // shrinks the width by a single pixel while halving the height. The 700 x 300 picture becomes
    // 699 x 150.
    sizes.emplace_back(48, 31);
    sizes.emplace_back(picture.image.Width - 1, picture.image.Height / 2);
    WriteResized(folder, picture, sizes);
  }
  const Ran ran = Shell(Script("compare_resamplers.py") + " pillow '" + folder.Str() + "'", folder);
  EXPECT_EQ(ran.status, 0) << ran.output;
  std::printf("%s", ran.output.substr(ran.output.rfind('\n', ran.output.size() - 2) + 1).c_str());
}

// A disc of one colour, with a soft or a hard edge, on transparent pixels of another
// colour: our visible pixels all keep the disc's colour; Pillow's edge (premultiplied in
// 8 bits, divided back with truncation) does not.
TEST(Downscaler, NoFringeWherePillowHasOne) {
  const std::uint8_t backgrounds[][3] = {{0, 255, 0}, {0, 0, 0}};
  test::TempFolder folder;
  for (const auto& background : backgrounds) {
    // The width in pixels of the ramp from opaque to transparent: 1 is the hard edge, 6 the soft
    // one.
    for (const int edge : {1, 6}) {
      RgbaImage disc{256, 256, {}};
      for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
          // Measured from the middle of the pixel, hence the 0.5, so the disc lies symmetrically
          // around the corner shared by the four central pixels.
          const double d = std::hypot(x + 0.5 - 128, y + 0.5 - 128);
          // Opaque up to a radius of 90 - edge and transparent from 90 outwards. With an edge of
          // 6, a distance of 87 gives 3 / 6 * 255 = 127.5, rounded to 128.
          const auto a =
              static_cast<std::uint8_t>(std::lround(std::clamp((90 - d) / edge, 0.0, 1.0) * 255));
          // The background colour is stored under alpha 0, where it cannot be seen. A resampler
          // that averages colours without regard to alpha would pull it into the disc's edge.
          if (a == 0) {
            disc.Pixels.insert(disc.Pixels.end(), {background[0], background[1], background[2], 0});
          } else {
            // The same colour is given to the script as 200 100 50 below; change both together.
            disc.Pixels.insert(disc.Pixels.end(), {200, 100, 50, a});
          }
        }
      }
      // Only red and green go into the name, which is enough to tell green from black. A further
      // background that differed in blue alone would overwrite the files of another.
      const std::string name = "disc_edge" + std::to_string(edge) + "_on_" +
                               std::to_string(background[0]) + "_" + std::to_string(background[1]);
      WriteResized(folder, {name, std::move(disc)}, {{16, 16}, {32, 32}, {48, 48}});
    }
  }
  const Ran ran =
      Shell(Script("compare_resamplers.py") + " fringe '" + folder.Str() + "' 200 100 50", folder);
  EXPECT_EQ(ran.status, 0) << ran.output;
  std::printf("%s", ran.output.c_str());
}

// The 256-pixel pictures of the PNG-entry comparisons: made ones (a pattern, shaded with
// and without alpha, flat artwork) and real theme icons where the machine has them.
std::vector<Picture> EntryPictures() {
  std::vector<Picture> pictures;
  pictures.push_back({"pattern", Pattern(256, 256, 1)});
  pictures.push_back({"shaded", Shaded(256, 256, false)});
  pictures.push_back({"shaded_opaque", Shaded(256, 256, true)});
  RgbaImage flat{256, 256, {}};
  // Red changes in four vertical bands (0, 80, 160, 240) and blue in eight horizontal ones (0 to
  // 210), with alpha either 255 or 0. Long runs of equal pixels are what PNG filters and deflate
  // compress best.
  for (int i = 0; i < 256 * 256; ++i) {
    const int x = i % 256, y = i / 256;
    flat.Pixels.insert(
        flat.Pixels.end(),
        {static_cast<std::uint8_t>((x / 64) * 80), 40, static_cast<std::uint8_t>((y / 32) * 30),
         static_cast<std::uint8_t>(std::hypot(x - 128, y - 128) < 100 ? 255 : 0)});
  }
  pictures.push_back({"flat", std::move(flat)});
  for (Picture& icon : ThemeIcons(1000))
    pictures.push_back({"theme_" + icon.name, std::move(icon.image)});
  // Brings the larger theme icons down to 256 x 256. The ImageMagick comparison depends on it, as
  // its command states that size for raw pixels.
  for (Picture& picture : pictures)
    picture.image = FitSquare(picture.image.View(), 256);
  return pictures;
}

// The first line of a command's output, for a message.
std::string FirstLine(const std::string& command, const test::TempFolder& scratch) {
  const Ran ran = Shell(command, scratch);
  // Output without a newline is returned whole, because find then gives npos as the length.
  return ran.output.substr(0, ran.output.find('\n'));
}

// The 256-pixel PNG entry of each picture is no larger than the one ImageMagick writes
// for the same pixels. Only where the installed ImageMagick writes a PNG entry for a
// 256-pixel image at all: newer releases write a bitmap there, and then there is nothing
// to compare with.
TEST(PngEntries, NoLargerThanImageMagicks) {
  const std::vector<Picture> pictures = EntryPictures();
  test::TempFolder folder;
  std::uint64_t ours_total = 0, theirs_total = 0;
  double worst = 0;
  std::string worst_name;
  for (const Picture& picture : pictures) {
    const Bytes ours = EncodePng(picture.image.View());
    ASSERT_FALSE(ours.empty());
    // Bare pixels without the width and height header that WriteRgba adds: ImageMagick takes the
    // size and depth of such a file from its command line and would read a header as pixels.
    test::WriteBytes(folder / "in.rgba", picture.image.Pixels);
    const std::string ico = folder / "im.ico";
    const Ran ran = Shell(
        "/usr/bin/convert -size 256x256 -depth 8 'rgba:" + (folder / "in.rgba") + "' '" + ico + "'",
        folder);
    ASSERT_EQ(ran.status, 0) << ran.output;
    const auto file = test::ReadBytes(ico);
    // A file with one image has a 6-byte header and a 16-byte directory entry, 22 bytes together,
    // so anything useful is longer. The reads at 6 + 8 (the image's byte count) and 6 + 12 (its
    // offset) fall inside these.
    ASSERT_TRUE(file && file->size() > 22);
    const std::uint32_t offset = test::Le32(*file, 6 + 12);
    ASSERT_LT(offset + 1, file->size());
    // A PNG starts with the byte 0x89 and then 'P'. A bitmap entry starts with its header's size,
    // 40 as a little-endian number, so its second byte is 0.
    if ((*file)[offset + 1] != 'P') {
      // The total is still 0 only at the first picture. Skipping is therefore possible only before
      // anything was compared; a bitmap turning up later is a failure.
      ASSERT_EQ(ours_total, 0u) << "ImageMagick wrote a PNG entry for some pictures only";
      GTEST_SKIP() << "the installed ImageMagick ("
                   << FirstLine("/usr/bin/convert -version", folder)
                   << ") writes a 256 x 256 image as a bitmap entry, not a PNG one: there is "
                      "no PNG entry of its to compare ours with";
    }
    const std::uint32_t theirs = test::Le32(*file, 6 + 8);
    EXPECT_LE(ours.size(), theirs) << picture.name;
    ours_total += ours.size();
    theirs_total += theirs;
    // The highest ratio marks the picture where our lead is smallest: 900 bytes against 1000 gives
    // 0.900.
    const double ratio = static_cast<double>(ours.size()) / theirs;
    if (ratio > worst) worst = ratio, worst_name = picture.name;
  }
  std::printf(
      "%zu pictures: ours %llu bytes, ImageMagick's %llu; the closest: %s at %.3f of theirs\n",
      pictures.size(), static_cast<unsigned long long>(ours_total),
      static_cast<unsigned long long>(theirs_total), worst_name.c_str(), worst);
}

// Our PNG entries against the same pixels written as 8-bit RGBA PNG files by Pillow with
// optimize=True and by zlib at level 9 with each of the five filter types on every row:
// ours at most 2% larger than the smallest of them. A Pillow that writes another layout
// than 8-bit RGBA is no peer for this and is left out of the comparison, saying so.
TEST(PngEntries, WithinTwoPercentOfPillowAndPlainZlib) {
  const std::vector<Picture> pictures = EntryPictures();
  test::TempFolder folder;
  for (const Picture& picture : pictures)
    WriteRgba(folder / (picture.name + ".rgba"), picture.image.View());
  const Ran ran = Shell(Script("png_peers.py") + " '" + folder.Str() + "'", folder);
  ASSERT_EQ(ran.status, 0) << ran.output;

  // The output read here includes standard error, so a warning printed by the script fails the
  // test as an unexpected line.
  std::istringstream lines(ran.output);
  std::size_t compared = 0;
  double worst = 0;
  std::string worst_name;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string name;
    std::uint64_t pillow = 0, zlib_sizes[5] = {};
    int pillow_colour_type = -1, pillow_depth = -1;
    // A line holds the picture's name, Pillow's size, colour type and bit depth, then the five
    // zlib sizes, one per filter type, separated by blanks.
    fields >> name >> pillow >> pillow_colour_type >> pillow_depth;
    for (std::uint64_t& size : zlib_sizes)
      fields >> size;
    // One check after all the reads is enough: once a field is missing or not a number, the stream
    // stays failed.
    ASSERT_TRUE(fields) << "unexpected line: " << line;
    const auto picture = std::find_if(pictures.begin(), pictures.end(),
                                      [&](const Picture& p) { return p.name == name; });
    ASSERT_NE(picture, pictures.end()) << line;

    std::uint64_t smallest = *std::min_element(std::begin(zlib_sizes), std::end(zlib_sizes));
    std::string smallest_by = "zlib";
    // Colour type 6 is RGBA. A palette or a smaller bit depth would make Pillow's file smaller for
    // reasons that have nothing to do with filtering and compression.
    if (pillow_colour_type == 6 && pillow_depth == 8) {
      if (pillow < smallest) smallest = pillow, smallest_by = "Pillow";
    } else if (compared == 0) {
      std::printf("Pillow wrote colour type %d at %d bits, not 8-bit RGBA: left out\n",
                  pillow_colour_type, pillow_depth);
    }
    const Bytes ours = EncodePng(picture->image.View());
    ASSERT_FALSE(ours.empty());
    const double ratio = static_cast<double>(ours.size()) / static_cast<double>(smallest);
    EXPECT_LE(ratio, 1.02) << name << ": ours " << ours.size() << " bytes, " << smallest_by << " "
                           << smallest;
    if (ratio > worst) worst = ratio, worst_name = name + " (against " + smallest_by + ")";
    ++compared;
  }
  // Catches a script that ended early or passed over a picture, which the checks inside the loop
  // cannot notice.
  EXPECT_EQ(compared, pictures.size());
  std::printf("%zu pictures; the largest of ours against the smallest peer: %s at %.3f\n", compared,
              worst_name.c_str(), worst);
}

// Icons written by ImageMagick, icotool and Pillow, listed by us and by icotool: the same
// sizes and bit counts entry for entry.
TEST(ListIcons, IconsFromOtherProgramsAsIcotoolSeesThem) {
  test::TempFolder folder;
  // Writes a patterned PNG into the folder and returns its path in single quotes, ready for a
  // command line. Only colour types 6 (RGBA) and 2 (RGB, alpha dropped) are handled; with another
  // type no samples would be collected.
  const auto png = [&](const std::string& name, int w, int h, std::uint8_t colour_type) {
    const Bytes rgba =
        test::PatternRgba(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
    Bytes samples;
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
      if (colour_type == 6) samples.insert(samples.end(), rgba.begin() + i, rgba.begin() + i + 4);
      if (colour_type == 2) samples.insert(samples.end(), rgba.begin() + i, rgba.begin() + i + 3);
    }
    test::WriteBytes(folder / name,
                     test::MakePng(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                                   colour_type, 8, samples));
    return "'" + (folder / name) + "'";
  };
  const std::string p16 = png("a16.png", 16, 16, 6), p32 = png("a32.png", 32, 32, 6),
                    p48 = png("a48.png", 48, 48, 2), p256 = png("a256.png", 256, 256, 6);
  // Two colours, for the palette depths.
  {
    Bytes two;
    // The left half is red and the right half black, all opaque, so the picture fits even a
    // palette of one bit.
    for (int i = 0; i < 32 * 32; ++i)
      two.insert(two.end(), {static_cast<std::uint8_t>(i % 32 < 16 ? 255 : 0), 0, 0, 255});
    test::WriteBytes(folder / "two.png", test::MakeRgbaPng(32, 32, two));
  }
  const std::string two = "'" + (folder / "two.png") + "'";
  // File name and command for each icon. The output path is appended to the command later, so each
  // one has to end where that path belongs: after -o for icotool, as the last argument for the
  // others.
  const std::string made[][2] = {
      {"imagemagick.ico", "/usr/bin/convert " + p16 + " " + p32 + " " + p48 + " " + p256},
      {"imagemagick_auto.ico", "/usr/bin/convert " + p256 + " -define icon:auto-resize=128,64,16"},
      {"icotool.ico", "icotool -c " + p16 + " " + p32 + " " + p48 + " -r " + p256 + " -o"},
      {"icotool_8.ico", "icotool -c -b 8 " + two + " -o"},
      {"icotool_4.ico", "icotool -c -b 4 " + two + " -o"},
      {"icotool_1.ico", "icotool -c -b 1 " + two + " -o"},
      {"icotool_24.ico", "icotool -c -b 24 " + two + " -o"},
      {"pillow.ico",
       "/usr/bin/python3 -c \"import sys; from PIL import Image; "
       "Image.open(sys.argv[1]).save(sys.argv[2], sizes=[(16, 16), (48, 48), (256, 256)])\" " +
           p256},
  };
  for (const auto& [name, command] : made) {
    const std::string ico = folder / name;
    const Ran ran = Shell(command + " '" + ico + "'", folder);
    ASSERT_EQ(ran.status, 0) << command << "\n" << ran.output;

    // icotool's own view: one "--icon --index=N --width=W --height=H --bit-depth=B" line
    // per entry.
    const Ran listed = Shell("icotool -l '" + ico + "'", folder);
    ASSERT_EQ(listed.status, 0) << listed.output;
    std::vector<std::string> want;
    std::istringstream lines(listed.output);
    for (std::string line; std::getline(lines, line);) {
      int index = 0, w = 0, h = 0, bits = 0;
      // Anything that follows the bit depth on the line is ignored, and lines of another form do
      // not give 4 fields and are passed over. The text built from the numbers uses our listing's
      // wording, so the two can be compared as strings.
      if (std::sscanf(line.c_str(), "--icon --index=%d --width=%d --height=%d --bit-depth=%d",
                      &index, &w, &h, &bits) == 4) {
        want.push_back(std::to_string(w) + " x " + std::to_string(h) + ", " + std::to_string(bits) +
                       "-bit");
      }
    }
    // If icotool's format were not recognised, the expected list would be empty; this reports it
    // together with icotool's output.
    ASSERT_FALSE(want.empty()) << name << ": " << listed.output;

    std::ostringstream out, err;
    const std::string paths[] = {ico};
    EXPECT_EQ(cli::ListIcons(paths, out, err), 0) << name << ": " << err.str();
    std::vector<std::string> got;
    std::istringstream ours(out.str());
    std::string line;
    std::getline(ours, line);
    EXPECT_EQ(line,
              ico + ": " + std::to_string(want.size()) + (want.size() == 1 ? " image" : " images"));
    // The remaining lines are the entries, numbered from 0 in the order of the file's directory; k
    // is also used to find the entry's bytes.
    for (int k = 0; std::getline(ours, line); ++k) {
      const std::string head = "  " + std::to_string(k) + ": ";
      ASSERT_TRUE(line.starts_with(head)) << line;
      // "W x H, B-bit" of "W x H, B-bit, FORMAT, N bytes"
      const std::size_t format = line.find(", ", line.find("-bit"));
      got.push_back(line.substr(head.size(), format - head.size()));
      const bool png_entry = line.find(", PNG, ") != std::string::npos;
      // Directory entries are 16 bytes each after the 6-byte header, with the image's offset 12
      // bytes into the entry: for entry 3 it is read at 6 + 48 + 12 = 66. The format our listing
      // names is then checked against the image's own bytes, which icotool's lines do not cover.
      const std::size_t at =
          test::Le32(*test::ReadBytes(ico), 6 + 16 * static_cast<std::size_t>(k) + 12);
      EXPECT_EQ(png_entry, (*test::ReadBytes(ico))[at + 1] == 'P') << name << ": " << line;
    }
    // Comparing whole lists also catches a missing, extra or reordered entry.
    EXPECT_EQ(got, want) << name;
  }
}

}  // namespace
}  // namespace pixvue
