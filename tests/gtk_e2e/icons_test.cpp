// "Create icon" in the native program: the icon's bytes are those pixvue.exe writes for
// the same PNG (pixvue-convert in its single-size mode writes the same bytes, and is the
// reference here); its path is the output folder, a "/", and the PNG's name cut before its
// first "." with ".ico" added, the folder's own dots left alone; the output box starts
// with the pictures folder (user-dirs.dirs, else ~/Pictures, else the home folder); a
// missing or unusable folder gets nothing; a PNG that does not decode leaves an empty
// icon where there was none and an old icon as it was.
#include <string>
#include <vector>

#include "tests/gtk_e2e/gtk_test.h"
#include "tests/gtk_e2e/headless_view.h"
#include "tests/gtk_e2e/pictures.h"
#include "tests/unit/icon/icon_test_support.h"

namespace pixvue::gtk_e2e {
namespace {

class IconsTest : public GtkTest {
 protected:
  void SetUp() override {
    GtkTest::SetUp();
    ASSERT_TRUE(headless_.Ready()) << headless_.Why();
  }

  void Open(PixvueApp& app, const fs::path& png) {
    headless_.Open(png.string());
    ASSERT_EQ(app.OpenInDialog(png.string()), "") << png;
    ASSERT_EQ(app.WaitForView(headless_.View()), "") << "after opening " << png;
  }
  // Everything clicked before has been handled; the view must show a picture smaller
  // than itself, which the headless view shows too.
  void Barrier(PixvueApp& app) {
    headless_.Mode(4);
    const Shot none = headless_.View();
    headless_.Mode(0);
    ASSERT_EQ(app.Barrier(headless_.View(), none), "");
  }
  void CreateIcon(PixvueApp& app) {
    ASSERT_TRUE(app.Focus());
    app.Click(layout::kCreateIcon);
  }
  // Waits for a whole icon at path with the bytes want.
  static std::string WaitForIcon(const fs::path& path, const Bytes& want) {
    std::optional<Bytes> got;
    WaitFor(
        [&] {
          got = ReadFile(path);
          return got && *got == want;
        },
        Millis(15000), Millis(20));
    if (!got) return "no icon at " + path.string();
    if (*got != want) {
      return path.string() + " has " + std::to_string(got->size()) + " bytes, not the " +
             std::to_string(want.size()) + " pixvue-convert writes";
    }
    return {};
  }

  HeadlessView headless_;
};

TEST_F(IconsTest, CreateIconWritesTheBytesPixvueExeWrites) {
  auto app = Start();
  ASSERT_TRUE(app);
  const fs::path source = scratch_.Folder("sources");
  struct Case {
    std::string Name;
    Bytes Png;
  };
  std::vector<Case> cases = {
      {"varied", test::MakeRgbaPng(47, 33, VariedRgba(47, 33, 1))},
      {"one pixel", test::MakeRgbaPng(1, 1, {10, 20, 30, 40})},
      {"large", test::MakeRgbaPng(256, 256, VariedRgba(256, 256, 2))},
      {"wide", test::MakeRgbaPng(300, 2, VariedRgba(300, 2, 3))},
  };
  // Other colour types: grey, RGB, grey with alpha.
  Bytes grey, rgb, grey_alpha;
  for (int i = 0; i < 9 * 7; ++i) {
    grey.push_back(static_cast<std::uint8_t>(i * 4));
    rgb.insert(rgb.end(), {static_cast<std::uint8_t>(i * 3), static_cast<std::uint8_t>(255 - i),
                           static_cast<std::uint8_t>(i * 7)});
    grey_alpha.insert(grey_alpha.end(),
                      {static_cast<std::uint8_t>(i * 4), static_cast<std::uint8_t>(i * 5)});
  }
  cases.push_back({"grey", test::MakePng(9, 7, 0, 8, grey)});
  cases.push_back({"rgb", test::MakePng(9, 7, 2, 8, rgb)});
  cases.push_back({"grey alpha", test::MakePng(9, 7, 4, 8, grey_alpha)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path png = source / (c.Name + ".png");
    ASSERT_TRUE(WriteFile(png, c.Png));
    const std::optional<Bytes> want = ReferenceIcon(png, scratch_.Folder("reference"));
    ASSERT_TRUE(want.has_value()) << "pixvue-convert wrote no icon";
    Open(*app, png);
    CreateIcon(*app);
    EXPECT_EQ(WaitForIcon(app->Home().Pictures / (c.Name + ".ico"), *want), "");
  }
  CloseAndExpectZero(*app);
}

TEST_F(IconsTest, TheIconsPathIsTheFolderAndTheNameCutBeforeItsFirstDot) {
  auto app = Start();
  ASSERT_TRUE(app);
  const fs::path source = scratch_.Folder("source.d ü");
  const fs::path out = scratch_.Folder("out.d ü");
  const fs::path nested = scratch_.Folder("a.b/c.d");
  struct Case {
    std::string Folder;  // as typed into the output box
    std::string Png;     // the PNG's name
    fs::path Icon;       // where the icon must be
  };
  const std::vector<Case> cases = {
      {out.string(), "logo.png", out / "logo.ico"},
      {out.string() + "/", "slash.png", out / "slash.ico"},
      {out.string(), "logo.small.png", out / "logo.ico"},
      {out.string(), "README", out / "README.ico"},
      {out.string(), "Ünï cödé #%&.png", out / "Ünï cödé #%&.ico"},
      {nested.string(), "x.y.z.png", nested / "x.ico"},
      {out.string(), ".hidden.png", out / ".ico"},
  };
  int seed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("folder \"" + c.Folder + "\", PNG \"" + c.Png + "\"");
    const fs::path png = source / c.Png;
    ASSERT_TRUE(WriteVariedPng(png, 12 + seed, 9 + seed, seed));
    ++seed;
    const std::optional<Bytes> want = ReferenceIcon(png, scratch_.Folder("reference"));
    ASSERT_TRUE(want.has_value());
    std::error_code ignored;
    fs::remove(c.Icon, ignored);
    Open(*app, png);
    ASSERT_TRUE(app->TypeOutputFolder(c.Folder));
    CreateIcon(*app);
    EXPECT_EQ(WaitForIcon(c.Icon, *want), "");
  }
  // Nothing was written beside the folders with dots, nor in place of them.
  EXPECT_EQ(Names(scratch_.Path()),
            (std::vector<std::string>{"a.b", "out.d ü", "reference", "source.d ü"}));
  EXPECT_EQ(Names(scratch_ / "a.b"), std::vector<std::string>{"c.d"});
  EXPECT_EQ(Names(out), (std::vector<std::string>{".ico", "README.ico", "logo.ico", "slash.ico",
                                                  "Ünï cödé #%&.ico"}));
  CloseAndExpectZero(*app);
}

TEST_F(IconsTest, TheOutputBoxStartsWithThePicturesFolder) {
  const fs::path png = scratch_ / "where.png";
  ASSERT_TRUE(WriteVariedPng(png, 16, 16, 8));
  const std::optional<Bytes> want = ReferenceIcon(png, scratch_.Folder("reference"));
  ASSERT_TRUE(want.has_value());
  for (PicturesSetting setting :
       {PicturesSetting::UserDirs, PicturesSetting::PicturesFolder, PicturesSetting::HomeOnly}) {
    PixvueApp::Options options;
    options.Pictures = setting;
    auto app = Start(options);
    ASSERT_TRUE(app);
    SCOPED_TRACE("the pictures folder " + app->Home().Pictures.string());
    Open(*app, png);
    CreateIcon(*app);
    EXPECT_EQ(WaitForIcon(app->Home().Pictures / "where.ico", *want), "");
    CloseAndExpectZero(*app);
  }
}

TEST_F(IconsTest, NothingToConvertOrNowhereToWriteWritesNothing) {
  auto app = Start();
  ASSERT_TRUE(app);
  // Right after the start, with no file chosen.
  CreateIcon(*app);
  Barrier(*app);
  EXPECT_EQ(Names(app->Home().Pictures), std::vector<std::string>{});

  const fs::path png = scratch_ / "nowhere.png";
  ASSERT_TRUE(WriteVariedPng(png, 10, 10, 9));
  Open(*app, png);
  const fs::path missing = scratch_ / "missing folder";
  const fs::path a_file = scratch_ / "a file";
  ASSERT_TRUE(WriteFile(a_file, {'k', 'e', 'e', 'p'}));
  for (const fs::path& folder : {missing, a_file}) {
    SCOPED_TRACE(folder);
    ASSERT_TRUE(app->TypeOutputFolder(folder.string()));
    CreateIcon(*app);
    Barrier(*app);
  }
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_EQ(ReadFile(a_file), (std::optional<Bytes>(Bytes{'k', 'e', 'e', 'p'})));
  EXPECT_EQ(Names(scratch_.Path()), (std::vector<std::string>{"a file", "nowhere.png"}));
  CloseAndExpectZero(*app);
}

TEST_F(IconsTest, APngThatDoesNotDecodeLeavesAnEmptyIconOrTheOldOne) {
  auto app = Start();
  ASSERT_TRUE(app);
  const fs::path out = scratch_.Folder("out");
  const fs::path bad = scratch_ / "bad.png";
  ASSERT_TRUE(WriteFile(bad, {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'}));
  headless_.Open(bad.string());
  ASSERT_EQ(app->OpenInDialog(bad.string()), "");
  ASSERT_EQ(app->WaitForView(headless_.View()), "") << "only the background";
  ASSERT_TRUE(app->TypeOutputFolder(out.string()));
  CreateIcon(*app);
  EXPECT_EQ(WaitForIcon(out / "bad.ico", {}), "") << "an empty icon";
  // An icon of that name that exists keeps its bytes.
  const Bytes old = {0, 0, 1, 0, 'o', 'l', 'd'};
  ASSERT_TRUE(WriteFile(out / "bad.ico", old));
  CreateIcon(*app);
  // A picture again for the barrier.
  const fs::path good = scratch_ / "good.png";
  ASSERT_TRUE(WriteVariedPng(good, 20, 10, 2));
  Open(*app, good);
  Barrier(*app);
  EXPECT_EQ(ReadFile(out / "bad.ico"), std::optional<Bytes>(old));
  CloseAndExpectZero(*app);
}

}  // namespace
}  // namespace pixvue::gtk_e2e
