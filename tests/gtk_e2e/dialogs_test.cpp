// GTK's two dialogs in the native program, worked by typing as a person does: the file
// chooser "Open Dialog" opens in the working folder first and in the chosen file's folder
// after (a typed name without a folder lands there), takes a typed full path with
// spaces, dots and non-ASCII letters, and changes nothing when cancelled; the folder
// chooser "Select Object" opens first at the pictures folder (the desktop's default output
// folder, which the output box starts with; that a later one opens where the box then
// points is not checked here) and its typed folder becomes the output folder, which the
// next "Create icon" writes into. (The folders typed hold no folders of their own: GTK's
// location box completes a typed folder's name with its first child's, and Enter takes
// the completion.)
#include <string>
#include <vector>

#include "tests/gtk_e2e/gtk_test.h"
#include "tests/gtk_e2e/headless_view.h"
#include "tests/gtk_e2e/pictures.h"

namespace pixvue::gtk_e2e {
namespace {

class DialogsTest : public GtkTest {
 protected:
  void SetUp() override {
    GtkTest::SetUp();
    ASSERT_TRUE(headless_.Ready()) << headless_.Why();
  }
  // Opens png in the dialog by typing `typed`; the view must show it.
  void ExpectOpens(PixvueApp& app, const std::string& typed, const fs::path& png) {
    headless_.Open(png.string());
    ASSERT_EQ(app.OpenInDialog(typed), "") << "typed \"" << typed << "\"";
    EXPECT_EQ(app.WaitForView(headless_.View()), "") << "typed \"" << typed << "\" for " << png;
  }
  // "Create icon": the icon appears at path, with the bytes pixvue-convert writes.
  void ExpectIconAt(PixvueApp& app, const fs::path& png, const fs::path& icon) {
    const std::optional<Bytes> want = ReferenceIcon(png, scratch_.Folder("reference"));
    ASSERT_TRUE(want.has_value()) << "pixvue-convert wrote no icon for " << png;
    ASSERT_TRUE(app.Focus());
    app.Click(layout::kCreateIcon);
    std::optional<Bytes> got;
    WaitFor(
        [&] {
          got = ReadFile(icon);
          return got && got->size() == want->size();
        },
        Millis(15000), Millis(20));
    ASSERT_TRUE(got.has_value()) << "no icon at " << icon;
    EXPECT_TRUE(*got == *want) << icon << ": " << got->size() << " bytes, not pixvue-convert's "
                               << want->size();
  }

  HeadlessView headless_;
};

TEST_F(DialogsTest, OpenDialogStartsInTheWorkingFolderThenInTheChosenFilesFolder) {
  const fs::path here = scratch_.Folder("working folder.d ü");
  const fs::path there = scratch_.Folder("elsewhere.d ü");
  ASSERT_TRUE(WriteVariedPng(here / "first.png", 40, 30, 1));
  ASSERT_TRUE(WriteVariedPng(there / "second.png", 24, 36, 2));
  ASSERT_TRUE(WriteVariedPng(there / "third.png", 33, 17, 3));
  // A file of the same name in the working folder: the typed name must not land there.
  ASSERT_TRUE(WriteVariedPng(here / "third.png", 50, 10, 4));
  PixvueApp::Options options;
  options.WorkingFolder = here;
  auto app = Start(options);
  ASSERT_TRUE(app);
  ExpectOpens(*app, "first.png", here / "first.png");
  ExpectOpens(*app, (there / "second.png").string(), there / "second.png");
  ExpectOpens(*app, "third.png", there / "third.png");
  app->Screenshot("third");
  CloseAndExpectZero(*app);
}

TEST_F(DialogsTest, TypedFullPathsWithSpacesDotsAndOtherLetters) {
  const fs::path folder = scratch_.Folder("a.b c/ü ö/日本 файл");
  const std::vector<std::string> names = {"Ünï cödé #%&.png", "two.dots.here.png", "FOTO.PNG",
                                          "no extension", "-starts with a dash.png"};
  auto app = Start();
  ASSERT_TRUE(app);
  int seed = 10;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const fs::path png = folder / name;
    ASSERT_TRUE(WriteVariedPng(png, 30 + seed, 20 + seed, seed));
    ++seed;
    ExpectOpens(*app, png.string(), png);
  }
  CloseAndExpectZero(*app);
}

TEST_F(DialogsTest, CancellingEitherDialogChangesNothing) {
  auto app = Start();
  ASSERT_TRUE(app);
  const fs::path png = scratch_ / "shown.png";
  ASSERT_TRUE(WriteVariedPng(png, 40, 40, 7));
  ExpectOpens(*app, png.string(), png);
  for (auto [button, title] : {std::pair{layout::kLoadButton, "Open Dialog"},
                               std::pair{layout::kOutdirButton, "Select Object"}}) {
    SCOPED_TRACE(title);
    ASSERT_TRUE(app->Focus());
    app->Click(button);
    const std::optional<TopWindow> dialog = WaitForDialog(*app, title);
    ASSERT_TRUE(dialog.has_value());
    ASSERT_TRUE(D().Focus(dialog->Id));
    D().Key("Escape");
    ASSERT_TRUE(D().WaitGone(dialog->Id, Millis(10000)));
    EXPECT_EQ(app->WaitForView(headless_.View()), "") << "the picture after the cancel";
  }
  // The output folder is still the pictures folder.
  ExpectIconAt(*app, png, app->Home().Pictures / "shown.ico");
  CloseAndExpectZero(*app);
}

TEST_F(DialogsTest, FolderDialogOpensFirstAtThePicturesFolderAndTheTypedFolderIsTheOutput) {
  auto app = Start();
  ASSERT_TRUE(app);
  const fs::path png = scratch_ / "convert me.png";
  ASSERT_TRUE(WriteVariedPng(png, 20, 20, 5));
  ExpectOpens(*app, png.string(), png);
  // A name without a folder, typed in the folder dialog the first time: it lands in the
  // pictures folder, where the dialog opens.
  const fs::path inside = app->Home().Pictures / "icons.out";
  fs::create_directories(inside);
  ASSERT_EQ(app->ChooseFolderInDialog("icons.out"), "");
  ExpectIconAt(*app, png, inside / "convert me.ico");
  // A full path with a dot, a space and other letters.
  const fs::path other = scratch_.Folder("other out.d/Ünï");
  ASSERT_EQ(app->ChooseFolderInDialog(other.string()), "");
  ExpectIconAt(*app, png, other / "convert me.ico");
  app->Screenshot("after-folders");
  CloseAndExpectZero(*app);
}

}  // namespace
}  // namespace pixvue::gtk_e2e
