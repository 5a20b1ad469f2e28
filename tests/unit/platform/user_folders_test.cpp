// The folder the Linux window's output box starts with: the user's pictures folder.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/user_folders.h"

namespace pixvue {
namespace {

// Tests the search for the pictures folder at two levels. UserDirFromText gets the text, key and
// home as arguments, so its cases need neither disk nor environment. UserPicturesFolder takes them
// from the process, so its tests use a fixture that builds a temporary home and puts the variables
// back afterwards. Together they fix the order: the user-dirs entry, then an existing Pictures
// folder, then the home itself.
TEST(UserFolders, TheValueOfAKeyInAUserDirsFile) {
  struct Case {
    const char* Text;
    std::optional<std::string> Pictures;
  };
  const Case cases[] = {
      {"XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "/home/u/Pictures"},
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
       "/home/u/Bilder"},
      {"XDG_PICTURES_DIR=\"/srv/art work/\"\n", "/srv/art work"},
      {"XDG_PICTURES_DIR=\"$HOME\"\n", "/home/u"},
      {"  XDG_PICTURES_DIR = \"$HOME/Изображения\"\n",
       "/home/u/\xD0\x98\xD0\xB7\xD0\xBE\xD0\xB1\xD1\x80\xD0\xB0\xD0\xB6\xD0\xB5\xD0\xBD\xD0\xB8\xD1\x8F"},
      {"XDG_PICTURES_DIR=\"$HOME/My \\\"quoted\\\" pics\"\n", "/home/u/My \"quoted\" pics"},
      // The last line wins, as the file's readers take it.
      {"XDG_PICTURES_DIR=\"$HOME/a\"\nXDG_PICTURES_DIR=\"$HOME/b\"\n", "/home/u/b"},
      // Neither form, or no such key: nothing.
      {"XDG_PICTURES_DIR=\"Pictures\"\n", std::nullopt},
      {"XDG_PICTURES_DIR=\"$HOMEPICS\"\n", std::nullopt},
      {"XDG_PICTURES_DIR=$HOME/Pictures\n", std::nullopt},
      {"XDG_PICTURES_DIR=\"$HOME/unclosed\n", std::nullopt},
      {"XDG_PICTURES_DIRS=\"$HOME/x\"\n", std::nullopt},
      {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UserDirFromText(c.Text, "XDG_PICTURES_DIR", "/home/u"), c.Pictures) << c.Text;
  }
  // A home of "/" must not give "//Pictures". The text also ends without a newline, so the last
  // line has to count unterminated.
  EXPECT_EQ(UserDirFromText("XDG_PICTURES_DIR=\"$HOME/Pictures\"", "XDG_PICTURES_DIR", "/"),
            "/Pictures");
}

// HOME and XDG_CONFIG_HOME pointed at a fresh folder for the test's length.
class PicturesFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X's in place; from then on pattern holds the
    // name of the folder made.
    char pattern[] = "/tmp/pixvue-home.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    // The space and the dot check that such a home comes back unchanged.
    home_ = std::string(pattern) + "/home dir.v2";
    std::filesystem::create_directories(home_);
    // Both values are saved before either variable is changed, or TearDown would put back the
    // test's own.
    Save("HOME", old_home_);
    Save("XDG_CONFIG_HOME", old_config_);
    ::setenv("HOME", home_.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    root_ = pattern;
  }
  void TearDown() override {
    Restore("HOME", old_home_);
    Restore("XDG_CONFIG_HOME", old_config_);
    std::filesystem::remove_all(root_);
  }
  static void Save(const char* name, std::optional<std::string>& into) {
    const char* value = std::getenv(name);
    // Copied into a string, since a later setenv may invalidate getenv's pointer. An unset
    // variable leaves the optional empty, and Restore then unsets it rather than setting it to an
    // empty text.
    if (value != nullptr) into = value;
  }
  static void Restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  void WriteUserDirs(const std::string& config, const std::string& text) {
    std::filesystem::create_directories(config);
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next lookup. Opening it truncates, so a second call replaces the earlier file.
    std::ofstream(config + "/user-dirs.dirs") << text;
  }

  // Parent of home_ and of the config folder one test makes, so removing it clears everything.
  std::string root_;
  std::string home_;
  std::optional<std::string> old_home_;
  std::optional<std::string> old_config_;
};

TEST_F(PicturesFolder, HomeWhenThereIsNothingElse) {
  EXPECT_EQ(UserPicturesFolder(), home_);
}

TEST_F(PicturesFolder, HomePicturesWhenItIsAFolder) {
  std::ofstream(home_ + "/Pictures") << "a file, not a folder";
  EXPECT_EQ(UserPicturesFolder(), home_);
  // The file has to go first: create_directory cannot make a folder under a name a file holds.
  std::filesystem::remove(home_ + "/Pictures");
  std::filesystem::create_directory(home_ + "/Pictures");
  EXPECT_EQ(UserPicturesFolder(), home_ + "/Pictures");
}

TEST_F(PicturesFolder, TheUserDirsFileComesFirst) {
  std::filesystem::create_directory(home_ + "/Pictures");
  WriteUserDirs(home_ + "/.config", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  // Bilder is never created while Pictures exists, so the file's entry wins without its folder
  // having to exist.
  EXPECT_EQ(UserPicturesFolder(), home_ + "/Bilder");
  // XDG_CONFIG_HOME names where the file is, when it is an absolute path.
  const std::string config = root_ + "/config";
  WriteUserDirs(config, "XDG_PICTURES_DIR=\"/srv/shared art\"\n");
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  EXPECT_EQ(UserPicturesFolder(), "/srv/shared art");
  ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
  // The relative path is ignored, and the file in .config under the home, written earlier, applies
  // again.
  EXPECT_EQ(UserPicturesFolder(), home_ + "/Bilder");
  // A file without the key: the folders after it.
  WriteUserDirs(home_ + "/.config", "XDG_MUSIC_DIR=\"$HOME/Music\"\n");
  EXPECT_EQ(UserPicturesFolder(), home_ + "/Pictures");
}

}  // namespace
}  // namespace pixvue
