#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/inputs.h"
#include "cli/paths.h"

namespace pixvue::cli {
namespace {

TEST(CliPaths, TheIconNameReplacesTheLastExtension) {
  struct Case {
    std::string_view path;
    PathStyle style;
    std::string name;
  };
  const Case cases[] = {
      {"a.b.c.png", PathStyle::Posix, "a.b.c.ico"},
      {"application-vnd.oasis.text.png", PathStyle::Posix, "application-vnd.oasis.text.ico"},
      {".hidden.png", PathStyle::Posix, ".hidden.ico"},
      {"noext", PathStyle::Posix, "noext.ico"},
      {"LOGO.PNG", PathStyle::Posix, "LOGO.ico"},
      {"a.ico", PathStyle::Posix, "a.ico"},
      // Leading dots are part of the name; a trailing dot is an empty extension.
      {".png", PathStyle::Posix, ".png.ico"},
      {"..png", PathStyle::Posix, "..png.ico"},
      {"..a.png", PathStyle::Posix, "..a.ico"},
      {"a.", PathStyle::Posix, "a.ico"},
      // Only the file name counts: dots in folders stay where they are.
      {"some.dir/file", PathStyle::Posix, "file.ico"},
      {"some.dir/x.y.png", PathStyle::Posix, "x.y.ico"},
      {"./.config/a.png", PathStyle::Posix, "a.ico"},
      {"dir\\x.png", PathStyle::Posix, "dir\\x.ico"},  // a backslash is a letter on POSIX
      {"dir\\x.y.png", PathStyle::Windows, "x.y.ico"},
      {"C:logo.v2.png", PathStyle::Windows, "logo.v2.ico"},
      {"d.d/x", PathStyle::Windows, "x.ico"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LastExtensionIconName(c.path, c.style), c.name) << c.path;
  }
  // The window program's rule is untouched: it still cuts at the first dot.
  EXPECT_EQ(IconFileName("a.b.c.png", PathStyle::Posix), "a.ico");
}

TEST(CliPaths, IconsGoBesideTheirPngOrIntoTheFolder) {
  struct Case {
    std::string_view folder, path;
    PathStyle style;
    std::string icon;
  };
  const Case cases[] = {
      {"", "a.png", PathStyle::Posix, "a.ico"},
      {"", "x/y/a.b.png", PathStyle::Posix, "x/y/a.b.ico"},
      {"", "/abs/.h.png", PathStyle::Posix, "/abs/.h.ico"},
      {"out", "x/y/a.png", PathStyle::Posix, "out/a.ico"},
      {"out/", "a.png", PathStyle::Posix, "out/a.ico"},
      {"o.d", "a.png", PathStyle::Posix, "o.d/a.ico"},
      {"", "C:\\p\\a.png", PathStyle::Windows, "C:\\p\\a.ico"},
      {"C:", "a.png", PathStyle::Windows, "C:\\a.ico"},
      {"out\\", "x/a.png", PathStyle::Windows, "out\\a.ico"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IconPathFor(c.folder, c.path, c.style), c.icon) << c.folder << " " << c.path;
  }
}

TEST(CliPaths, PngFilesAreKnownByTheirEndingInAnyCase) {
  for (const char* name : {"a.png", "A.PNG", "x.Png", ".png", "a.b.pNg"})
    EXPECT_TRUE(HasPngExtension(name)) << name;
  for (const char* name : {"png", "apng", "a.png.ico", "a.pn", "a.png ", "a_png", ""})
    EXPECT_FALSE(HasPngExtension(name)) << name;
}

TEST(CliPaths, ControlCharactersAndBrokenUtf8AreShownEscaped) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain/path.png", "plain/path.png"},
      {"it's a \\ path", "it's a \\ path"},  // nothing to escape: shown as it is
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82.png",
       "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82.png"},
      {"a\nb.png", "$'a\\nb.png'"},
      {"tab\there", "$'tab\\there'"},
      {"\x1b[31mred", "$'\\x1b[31mred'"},
      {"cr\r", "$'cr\\r'"},
      {std::string("nul\0x", 5), "$'nul\\x00x'"},
      {"del\x7f", "$'del\\x7f'"},
      // Once quoted, ' and \ are escaped too, so that the shell gives the path back.
      {"it's\n\\", "$'it\\'s\\n\\\\'"},
      // Bytes that are not UTF-8, an overlong form, a surrogate, a C1 control (U+009B).
      {"bad\xff", "$'bad\\xff'"},
      {"cut\xc3", "$'cut\\xc3'"},
      {"over\xc0\xaf", "$'over\\xc0\\xaf'"},
      {"sur\xed\xa0\x80", "$'sur\\xed\\xa0\\x80'"},
      {"c1\xc2\x9b", "$'c1\\xc2\\x9b'"},
      // An empty path (an empty argument or list entry) is still seen in a message.
      {"", "''"},
  };
  for (const auto& [path, shown] : cases) {
    EXPECT_EQ(ShowPath(path), shown);
    // Whatever it holds, the shown form is one line of printable text.
    for (const char c : ShowPath(path)) {
      EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << shown;
    }
  }
}

#ifndef _WIN32
// The shell reads the quoted form back as the very bytes of the path.
TEST(CliPaths, TheShellGivesBackThePathFromItsShownForm) {
  const std::string paths[] = {"a\nb",    "it's\n\\ \x1b[0m", "bad\xff\xc3",
                               "t\tq'\"", "\x7f\x01",         ""};
  const std::string script = testing::TempDir() + "/pixvue-shown-path.sh";
  const std::string file = testing::TempDir() + "/pixvue-shown-path.txt";
  for (const std::string& path : paths) {
    std::ofstream(script, std::ios::binary) << "printf %s " << ShowPath(path) << '\n';
    const std::string command = "bash '" + script + "' > '" + file + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << ShowPath(path);
    std::ifstream in(file, std::ios::binary);
    const std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, path) << ShowPath(path);
  }
  std::remove(script.c_str());
  std::remove(file.c_str());
}
#endif

}  // namespace
}  // namespace pixvue::cli
