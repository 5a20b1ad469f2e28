#include <gtest/gtest.h>

#include "icon/png_to_icon.h"

namespace pixvue {
namespace {

struct PathCase {
  const char* folder;
  const char* png;
  const char* icon;
};

TEST(IconOutputPath, WindowsPaths) {
  const PathCase cases[] = {
      {"F:\\ICONS", "C:\\pics\\logo.png", "F:\\ICONS\\logo.ico"},
      {"F:\\ICONS\\", "C:\\pics\\logo.png", "F:\\ICONS\\logo.ico"},
      {"F:\\ICONS", "C:\\pics\\logo.small.png", "F:\\ICONS\\logo.ico"},
      {"F:\\ICONS", "C:\\pics\\README", "F:\\ICONS\\README.ico"},
      // A dot in the folder stays in the folder.
      {"D:\\out.new", "C:\\pics\\logo.png", "D:\\out.new\\logo.ico"},
      {"F:\\my.icons", "C:\\a.b\\c.png", "F:\\my.icons\\c.ico"},
      {"F:\\ICONS", "C:\\a.b\\c", "F:\\ICONS\\c.ico"},
      // ":" ends a drive name; "/" separates as well.
      {"F:\\ICONS", "C:logo.png", "F:\\ICONS\\logo.ico"},
      {"F:\\ICONS", "C:/pics/logo.png", "F:\\ICONS\\logo.ico"},
      {"F:/ICONS/", "logo.png", "F:/ICONS/logo.ico"},
      {"F:", "logo.png", "F:\\logo.ico"},
      // Without a folder the icon goes next to the PNG.
      {"", "C:\\pics\\logo.png", "C:\\pics\\logo.ico"},
      {"", "C:logo.png", "C:logo.ico"},
      {"", "logo.v2.png", "logo.ico"},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(IconOutputPath(c.folder, c.png, PathStyle::Windows), c.icon)
        << "folder " << c.folder << ", png " << c.png;
  }
}

TEST(IconOutputPath, PosixPaths) {
  const PathCase cases[] = {
      {"/srv/icons", "/home/me/logo.png", "/srv/icons/logo.ico"},
      {"/srv/icons/", "/home/me/logo.png", "/srv/icons/logo.ico"},
      {"./out", "pics/logo.small.png", "./out/logo.ico"},
      {"out.new", "/tmp/a.b/README", "out.new/README.ico"},
      {".", "logo.png", "./logo.ico"},
      // A backslash or a colon is part of a Linux file name.
      {"out", "/tmp/back\\slash.png", "out/back\\slash.ico"},
      {"out", "/tmp/C:logo.png", "out/C:logo.ico"},
      // A name that starts with a dot keeps only what is before it.
      {"out", "/tmp/.png", "out/.ico"},
      {"", "/home/me/pics/logo.png", "/home/me/pics/logo.ico"},
      {"", "logo.png", "logo.ico"},
      {"", "./a.b/logo.png", "./a.b/logo.ico"},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(IconOutputPath(c.folder, c.png, PathStyle::Posix), c.icon)
        << "folder " << c.folder << ", png " << c.png;
  }
}

TEST(IconOutputPath, NativeStyleIsThePlatformsOwn) {
#ifdef _WIN32
  EXPECT_EQ(IconOutputPath("out.d", "a\\b.c.png"), "out.d\\b.ico");
  EXPECT_EQ(IconFileName("x:\\y\\z.png"), "z.ico");
#else
  EXPECT_EQ(IconOutputPath("out.d", "a\\b.c.png"), "out.d/a\\b.ico");
  EXPECT_EQ(IconFileName("x/y\\z.png"), "y\\z.ico");
#endif
}

TEST(SwapRedBlue, ExchangesTheFirstAndThirdByte) {
  EXPECT_EQ(SwapRedBlue(0xAABBCCDDu), 0xAADDCCBBu);
  EXPECT_EQ(SwapRedBlue(0x28140A1Eu), 0x281E0A14u);
  EXPECT_EQ(SwapRedBlue(0x00000000u), 0x00000000u);
  EXPECT_EQ(SwapRedBlue(0xFF0000FFu), 0xFFFF0000u);
  static_assert(SwapRedBlue(SwapRedBlue(0x12345678u)) == 0x12345678u);
}

}  // namespace
}  // namespace pixvue
