// The main window as the Linux desktop starts it: the output box and the folder dialog at the
// folder the window system names (the pictures folder there), and icons written into it by
// the Linux rule, a folder with dots kept whole.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/scheme/scheme_rig.h"
#include "tests/unit/icon/icon_test_support.h"

namespace pixvue {
namespace {

using testing::SchemeRig;

TEST(DesktopDefaults, TheBoxTheDialogAndTheIconsUseTheDesktopsFolder) {
  test::TempFolder root;
  const std::string pictures = root / "My.Pictures v2";
  std::filesystem::create_directory(pictures);
  const std::string sources = root / "art.d";
  std::filesystem::create_directory(sources);
  const std::string png = sources + "/logo.small.png";
  test::WriteBytes(png, test::MakeRgbaPng(3, 2, test::PatternRgba(3, 2)));

  SchemeRig rig;
  rig.system.SetDefaultOutputFolder(pictures);
  rig.BuildAndStart();
  TClassMainForm_5A36160& s = rig.S();
  EXPECT_EQ(rig.State(s.OutputFolderBox()).Text, pictures);

  // The folder dialog is asked to open there.
  rig.system.AnswerFolderDialog(std::nullopt);
  ASSERT_TRUE(rig.system.Click(rig.H(s.OutdirButton())));
  ASSERT_EQ(rig.system.FolderShowings().size(), 1u);
  EXPECT_EQ(rig.system.FolderShowings()[0].Options.InitialSelection, pictures);
  EXPECT_EQ(rig.State(s.OutputFolderBox()).Text, pictures) << "a cancel changes nothing";

  // The icon: the folder, "/", the PNG's name cut before its first ".", ".ico".
  rig.system.AnswerOpenFileDialog(png);
  ASSERT_TRUE(rig.system.Click(rig.H(s.LoadButton())));
  ASSERT_TRUE(rig.system.Click(rig.H(s.CreateIconButton())));
  const auto icon = test::ReadBytes(pictures + "/logo.ico");
  ASSERT_TRUE(icon.has_value()) << "no " << pictures << "/logo.ico";
  EXPECT_EQ(icon->size(), 22u + 40u + 3u * 2u * 4u + 4u * 2u);
  EXPECT_FALSE(std::filesystem::exists(root / "My.ico")) << "the cut reached into the folder";
}

// Where the window system has no folder of its own (Windows, and the headless one by
// default), the scheme's default stands.
TEST(DesktopDefaults, WithoutOneTheSchemesDefaultStands) {
  SchemeRig rig;
  rig.BuildAndStart();
  EXPECT_EQ(rig.State(rig.S().OutputFolderBox()).Text, "F:\\ICONS");
  rig.system.AnswerFolderDialog(std::nullopt);
  ASSERT_TRUE(rig.system.Click(rig.H(rig.S().OutdirButton())));
  ASSERT_EQ(rig.system.FolderShowings().size(), 1u);
  EXPECT_EQ(rig.system.FolderShowings()[0].Options.InitialSelection, "F:\\ICONS");
}

}  // namespace
}  // namespace pixvue
