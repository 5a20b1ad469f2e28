// 16-bit PNGs through the whole command, folder walk to icon files, against libpng with
// png_set_scale_16: every colour type that has 16 bits, interlaced and not, colour keys.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cli/convert_cli.h"
#include "tests/reference/libpng_reference.h"
#include "tests/unit/png/png_test_support.h"

namespace pixvue {
namespace {

using testing::Bytes;
using testing::Format;

std::uint32_t Le32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

struct Sample16File {
  std::string name;
  Bytes png;
};

// Samples with every rounding case near: values just below, at and above the halfway
// points between two 8-bit results, the ends, and random ones; a few pixels equal to the
// colour key, and a few that differ from it only in the low byte (same 8-bit value after
// scaling, but not transparent).
std::vector<Sample16File> MakeFiles() {
  std::vector<Sample16File> files;
  std::mt19937 random(16);
  for (const unsigned type : {0u, 2u, 4u, 6u}) {
    for (const unsigned interlace : {0u, 1u}) {
      for (const bool keyed : {false, true}) {
        if (keyed && (type == 4 || type == 6)) continue;  // keys are for grey and RGB only
        const Format f{13, 11, 16, type, interlace};
        const unsigned channels = f.Channels();
        std::vector<std::uint16_t> samples(std::size_t{f.width} * f.height * channels);
        for (std::size_t i = 0; i < samples.size(); ++i) {
          const unsigned k = static_cast<unsigned>(random() % 255);
          switch (i % 5) {
            case 0:
              samples[i] = static_cast<std::uint16_t>(128 + 257 * k);
              break;  // x.5
            case 1:
              samples[i] = static_cast<std::uint16_t>(127 + 257 * k);
              break;
            case 2:
              samples[i] = static_cast<std::uint16_t>(random());
              break;
            case 3:
              samples[i] = i % 2 ? 65535 : 0;
              break;
            default:
              samples[i] = static_cast<std::uint16_t>(129 + 257 * k);
          }
        }
        std::vector<std::pair<std::string, Bytes>> chunks;
        if (keyed) {
          const std::uint16_t key[3] = {0x1234, 0xABCD, 0x0101};
          Bytes trns;
          for (unsigned c = 0; c < channels; ++c) {
            trns.push_back(static_cast<std::uint8_t>(key[c] >> 8));
            trns.push_back(static_cast<std::uint8_t>(key[c]));
          }
          chunks.emplace_back("tRNS", trns);
          for (std::size_t pixel = 0; pixel < std::size_t{f.width} * f.height; pixel += 7) {
            for (unsigned c = 0; c < channels; ++c) {
              samples[pixel * channels + c] =
                  static_cast<std::uint16_t>(key[c] + (pixel % 14 == 0 ? 0 : 1));
            }
          }
        }
        std::string name = "t";
        name += std::to_string(type);
        name += interlace ? "-interlaced" : "";
        name += keyed ? "-keyed" : "";
        name += ".png";
        files.push_back({name, testing::SimplePng(f, testing::Scanlines(f, samples), chunks)});
      }
    }
  }
  return files;
}

TEST(CliSixteenBit, IconsHoldTheSamplesScaledAsLibpngScalesThem) {
  const auto base = std::filesystem::temp_directory_path() /
                    ("pixvue-cli-16-" + std::to_string(std::random_device()()));
  std::filesystem::create_directories(base / "in");
  std::filesystem::create_directories(base / "out");
  const std::vector<Sample16File> files = MakeFiles();
  for (const Sample16File& file : files) {
    std::ofstream(base / "in" / file.name, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.png.data()),
               static_cast<std::streamsize>(file.png.size()));
  }
  const std::vector<std::string> args = {"-r", "-o", (base / "out").string(),
                                         (base / "in").string()};
  std::vector<std::string_view> views(args.begin(), args.end());
  std::ostringstream out, err;
  ASSERT_EQ(cli::Run(views, {out, err, false, nullptr}), 0) << err.str();

  for (const Sample16File& file : files) {
    reference::Image want;
    ASSERT_TRUE(reference::DecodeWithLibpng(file.png.data(), file.png.size(), want)) << file.name;
    std::ifstream in(base / "out" / (file.name.substr(0, file.name.size() - 4) + ".ico"),
                     std::ios::binary);
    const Bytes icon((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t w = want.width, h = want.height;
    ASSERT_EQ(icon.size(), 22 + 40 + w * h * 4 + h * 4) << file.name;  // mask rows of 4 bytes
    ASSERT_EQ(Le32(icon, 22 + 4), w) << file.name;
    ASSERT_EQ(Le32(icon, 22 + 8), 2 * h) << file.name;
    // The icon's rows run bottom-up with B, G, R, A pixels.
    std::size_t differences = 0;
    for (std::size_t y = 0; y < h; ++y) {
      for (std::size_t x = 0; x < w; ++x) {
        const std::uint8_t* got = &icon[62 + ((h - 1 - y) * w + x) * 4];
        const std::uint8_t* rgba = &want.pixels[(y * w + x) * 4];
        const bool same =
            got[0] == rgba[2] && got[1] == rgba[1] && got[2] == rgba[0] && got[3] == rgba[3];
        if (!same && differences++ < 3) {
          ADD_FAILURE() << file.name << " pixel " << x << ", " << y << ": got B, G, R, A "
                        << +got[0] << ", " << +got[1] << ", " << +got[2] << ", " << +got[3]
                        << "; libpng " << +rgba[2] << ", " << +rgba[1] << ", " << +rgba[0] << ", "
                        << +rgba[3];
        }
      }
    }
    EXPECT_EQ(differences, 0u) << file.name;
    if (file.name.find("keyed") != std::string::npos) {
      // The key made some pixels transparent, and its near misses stayed opaque.
      std::size_t clear = 0;
      for (std::size_t i = 3; i < want.pixels.size(); i += 4)
        clear += want.pixels[i] == 0 ? 1 : 0;
      EXPECT_GT(clear, 0u) << file.name;
      EXPECT_LT(clear, w * h / 10) << file.name;
    }
  }
  std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace pixvue
