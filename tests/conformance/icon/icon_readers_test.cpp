// Icons we write, read back by independent readers (Pillow, icotool, ImageMagick), must
// equal the decoded PNG pixel for pixel, alpha included.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "icon/png_to_icon.h"
#include "tests/unit/icon/icon_test_support.h"

namespace pixvue {
namespace {

using test::Bytes;

// Converts the PNG at png into NAME.ico in folder and writes the decoded pixels beside it
// as NAME.rgba. False when the PNG does not decode (there is nothing to compare).
bool ConvertWithReference(const std::string& png, const std::string& name,
                          const test::TempFolder& folder) {
  const auto bytes = test::ReadBytes(png);
  if (!bytes) return false;
  DecodedImage image;
  if (!DecodePngDetailed(*bytes, image).ok()) return false;
  TZEPngToIcon converter;
  const ConvertResult result =
      converter.ConvertFile(png, folder / (name + ".ico"), FailedPngPolicy::WriteNothing);
  EXPECT_TRUE(result.ok()) << png << ": " << ConvertResultText(result, converter.OutputPath);
  Bytes reference(8);
  for (int i = 0; i < 4; ++i) {
    reference[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(image.Width >> (8 * i));
    reference[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(image.Height >> (8 * i));
  }
  reference.insert(reference.end(), image.Pixels.get(), image.Pixels.get() + image.PixelBytes());
  test::WriteBytes(folder / (name + ".rgba"), reference);
  return true;
}

// Runs the readers over the folder; their report goes to the test's output.
void ExpectReadersAgree(const test::TempFolder& folder) {
  const std::string script = PIXVUE_SOURCE_DIR "/tests/conformance/icon/read_icons.py";
  const std::string report = folder / "report.txt";
  const std::string command =
      "/usr/bin/python3 '" + script + "' '" + folder.Str() + "' >'" + report + "' 2>&1";
  const int status = std::system(command.c_str());
  const auto text = test::ReadBytes(report);
  const std::string output = text ? std::string(text->begin(), text->end()) : "(no report)";
  ASSERT_TRUE(status != -1 && WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  std::printf("%s", output.c_str());
}

TEST(IconReaders, GeneratedImages) {
  test::TempFolder pngs;
  test::TempFolder icons;
  struct Image {
    const char* name;
    std::uint32_t width, height;
    std::uint8_t colour_type;
  };
  // Every size up to 256 that shapes the file differently: mask rows of one byte of
  // bits, exactly 32 bits and just over, odd heights, 255 and 256 (written 0).
  const Image images[] = {
      {"rgba_1x1", 1, 1, 6},
      {"rgba_7x3", 7, 3, 6},
      {"rgba_16x16", 16, 16, 6},
      {"rgba_33x17", 33, 17, 6},
      {"rgba_48x48", 48, 48, 6},
      {"rgba_255x9", 255, 9, 6},
      {"rgba_256x256", 256, 256, 6},
      {"rgba_3x256", 3, 256, 6},
      {"rgb_20x11", 20, 11, 2},
      {"grey_alpha_9x5", 9, 5, 4},
      // Over 256: the directory says 0; Pillow and icotool take the size from the image.
      {"rgba_300x200", 300, 200, 6},
      {"rgba_257x1", 257, 1, 6},
  };
  const std::uint8_t channels[7] = {1, 0, 3, 0, 2, 0, 4};
  for (const Image& image : images) {
    Bytes samples;
    const Bytes rgba = test::PatternRgba(image.width, image.height, 3);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
      if (image.colour_type == 6)
        samples.insert(samples.end(), rgba.begin() + i, rgba.begin() + i + 4);
      if (image.colour_type == 2)
        samples.insert(samples.end(), rgba.begin() + i, rgba.begin() + i + 3);
      if (image.colour_type == 4) samples.insert(samples.end(), {rgba[i], rgba[i + 3]});
    }
    ASSERT_EQ(samples.size(),
              std::size_t{image.width} * image.height * channels[image.colour_type]);
    const std::string png = pngs / (std::string(image.name) + ".png");
    test::WriteBytes(png, test::MakePng(image.width, image.height, image.colour_type, 8, samples));
    ASSERT_TRUE(ConvertWithReference(png, image.name, icons)) << image.name;
  }
  ExpectReadersAgree(icons);
}

TEST(IconReaders, PngSuite) {
  const std::filesystem::path suite = std::filesystem::path(PIXVUE_SHARED_DIR) / "pngsuite";
  if (!std::filesystem::is_directory(suite)) {
    GTEST_SKIP() << "no PngSuite at " << suite.string() << ": nothing to compare";
  }
  test::TempFolder icons;
  int converted = 0;
  for (const auto& entry : std::filesystem::directory_iterator(suite)) {
    if (entry.path().extension() != ".png") continue;
    if (ConvertWithReference(entry.path().string(), entry.path().stem().string(), icons)) {
      ++converted;
    }
  }
  ASSERT_GT(converted, 0) << "no PngSuite file decoded";
  std::printf("%d PngSuite files decoded and converted\n", converted);
  ExpectReadersAgree(icons);
}

}  // namespace
}  // namespace pixvue
