// The resources the shipped pixvue.exe carries, read from the file as the system loads
// them: the group icon "ZELT", the picture "STREAM0" of type 100 and the manifest.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "app_process.h"
#include "exe_resources.h"

namespace pixvue::e2e {
namespace {

class Resources : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(exe_.Module(), nullptr) << "cannot open " << PixvueExe() << " as data";
  }
  ExeResources exe_;
};

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}

TEST_F(Resources, MainIconHasThreeSizesOf32BitsWithRealAlpha) {
  const std::vector<IconImage> images = ReadGroupIcon(exe_, "ZELT");
  ASSERT_EQ(images.size(), 3u) << "the group icon ZELT";
  std::set<int> sizes;
  for (const IconImage& image : images) {
    SCOPED_TRACE("image of " + std::to_string(image.Size));
    sizes.insert(image.Size);
    EXPECT_EQ(image.BitCount, 32);
    EXPECT_EQ(image.HeaderHeight, image.Size * 2);  // colour rows and mask rows
    ASSERT_EQ(image.Pixels.size(), static_cast<std::size_t>(image.Size) * image.Size);
    // Real alpha: clear, opaque and in-between values all occur.
    bool clear = false;
    bool opaque = false;
    bool between = false;
    for (std::uint32_t pixel : image.Pixels) {
      const std::uint32_t a = pixel >> 24;
      clear = clear || a == 0;
      opaque = opaque || a == 255;
      between = between || (a > 0 && a < 255);
    }
    EXPECT_TRUE(clear && opaque && between);
  }
  EXPECT_EQ(sizes, (std::set<int>{16, 32, 48}));
  // And the system makes an icon of it.
  HICON icon = static_cast<HICON>(::LoadImageA(exe_.Module(), "ZELT", IMAGE_ICON, 48, 48, 0));
  EXPECT_NE(icon, nullptr);
  if (icon != nullptr) ::DestroyIcon(icon);
}

TEST_F(Resources, StartPictureIsA48By48PngWithAlpha) {
  const auto [png, size] = exe_.Bytes(MAKEINTRESOURCEA(100), "STREAM0");
  ASSERT_GE(size, 33u) << "no resource STREAM0 of type 100";
  const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  ASSERT_EQ(std::memcmp(png, signature, 8), 0);
  ASSERT_EQ(std::memcmp(png + 12, "IHDR", 4), 0);
  EXPECT_EQ(BigEndian32(png + 16), 48u);  // width
  EXPECT_EQ(BigEndian32(png + 20), 48u);  // height
  EXPECT_EQ(png[24], 8);                  // bits per sample
  EXPECT_EQ(png[25], 6);                  // RGBA
}

TEST_F(Resources, ManifestAsksForCommonControls6) {
  const auto [xml, size] = exe_.Bytes(MAKEINTRESOURCEA(24), MAKEINTRESOURCEA(1));  // RT_MANIFEST
  ASSERT_GT(size, 0u) << "no manifest";
  const std::string text(reinterpret_cast<const char*>(xml), size);
  const auto at = text.find("Microsoft.Windows.Common-Controls");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(text.find("version=\"6.0.0.0\"", at), std::string::npos);
}

}  // namespace
}  // namespace pixvue::e2e
