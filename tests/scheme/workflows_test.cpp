// The links of the main window, driven as a user would on the headless window system:
// opening a file, choosing and typing the output folder, dropping files, selecting a
// listed file, converting one file and the whole list.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/scheme/scheme_rig.h"
#include "tests/unit/icon/icon_test_support.h"

namespace pixvue {
namespace {

using testing::SchemeRig;

// Google Test builds a new fixture for each test, so every test starts with a freshly started rig:
// nothing stored, an empty file list and the default output folder F:\ICONS.
class WorkflowsTest : public ::testing::Test {
 protected:
  WorkflowsTest() { rig.BuildAndStart(); }

  TClassMainForm_5A36160& S() { return rig.S(); }
  bool Click(const TZEWin& button) { return rig.system.Click(rig.H(button)); }
  // Reads the path that the open dialog, the file list and "Create all" write to. Null becomes the
  // text "<null>", so a failed comparison shows that nothing was stored.
  std::string Stored() {
    const TData& v = S().ValueMemory().Value();
    return v.Is(DataTag::Null) ? "<null>" : ToString(v);
  }
  // Empties the box first, so that the typed text replaces the default folder instead of mixing
  // with it. The fatal assertion needs a void function and leaves only this helper: the calling
  // test goes on after a failure here.
  void TypeOutputFolder(const std::string& folder) {
    static_cast<NativeEdit*>(S().OutputFolderBox().Control())->SetText("");
    ASSERT_TRUE(rig.system.Type(rig.H(S().OutputFolderBox()), folder));
  }
  // A PNG of width x height in the folder, named name.
  std::string WritePng(const test::TempFolder& folder, const std::string& name, std::uint32_t width,
                       std::uint32_t height) {
    const std::string path = folder / name;
    // The pattern must be made with the same width and height as the picture, since it supplies
    // the picture's pixels.
    test::WriteBytes(path, test::MakeRgbaPng(width, height, test::PatternRgba(width, height)));
    return path;
  }

  SchemeRig rig;
};

TEST_F(WorkflowsTest, OpenDialogStoresTheChosenFileAndCancelChangesNothing) {
  // The answer has to be set before the click, because the dialog is shown and answered while the
  // click is handled.
  rig.system.AnswerOpenFileDialog("C:\\pics\\logo.png");
  ASSERT_TRUE(Click(S().LoadButton()));
  EXPECT_EQ(Stored(), "C:\\pics\\logo.png");

  // An empty optional plays the user cancelling; the path from the first round must still be
  // stored afterwards.
  rig.system.AnswerOpenFileDialog(std::nullopt);
  ASSERT_TRUE(Click(S().LoadButton()));
  EXPECT_EQ(Stored(), "C:\\pics\\logo.png");
  EXPECT_EQ(rig.State(S().OutputFolderBox()).Text, "F:\\ICONS");

  // A cancelled dialog counts as a showing too, hence two.
  ASSERT_EQ(rig.system.OpenFileShowings().size(), 2u);
  for (const auto& showing : rig.system.OpenFileShowings()) {
    EXPECT_EQ(showing.FileName, "nul") << "nul every time, also after a choice";
    EXPECT_EQ(showing.Owner, rig.Form());
    EXPECT_EQ(showing.Options.Filter, "Png|*.png");
    EXPECT_EQ(showing.Options.Title, "Open Dialog");
    EXPECT_EQ(showing.Options.InitialFolder, ".");
  }
}

TEST_F(WorkflowsTest, FolderDialogSetsTheOutputFolderAndAlwaysOpensAtTheDefault) {
  auto* edit = static_cast<NativeEdit*>(S().OutputFolderBox().Control());
  // Position 2 lies inside both texts, F:\ICONS with 8 characters and D:\out with 6, so the caret
  // has no need to move when the text is replaced.
  edit->SetCaretPosition(2);
  rig.system.AnswerFolderDialog("D:\\out");
  ASSERT_TRUE(Click(S().OutdirButton()));
  EXPECT_EQ(rig.State(S().OutputFolderBox()).Text, "D:\\out");
  EXPECT_EQ(rig.State(S().OutputFolderBox()).Caret, 2) << "the caret stays where it was";

  rig.system.AnswerFolderDialog(std::nullopt);
  ASSERT_TRUE(Click(S().OutdirButton()));
  EXPECT_EQ(rig.State(S().OutputFolderBox()).Text, "D:\\out");
  EXPECT_EQ(Stored(), "<null>");
  ASSERT_EQ(rig.system.FolderShowings().size(), 2u);
  for (const auto& showing : rig.system.FolderShowings()) {
    // The box already reads D:\out when the second dialog opens, so this shows that the starting
    // folder does not follow the box.
    EXPECT_EQ(showing.Options.InitialSelection, "F:\\ICONS");
    EXPECT_EQ(showing.Options.Title, "Select Object");
    EXPECT_EQ(showing.Owner, rig.Form());
  }
}

TEST_F(WorkflowsTest, TheConverterReadsTheMemoryAndTheBoxThroughItsInputs) {
  TData incoming;
  // No conversion runs in this test: the converter's inputs are read directly, once before and
  // once after the sources change, which shows that they deliver the current values and not copies
  // from the start.
  EXPECT_TRUE(ReadData(incoming, S().Converter().SourceFile).Is(DataTag::Null));
  EXPECT_EQ(ReadString(S().Converter().OutputFolder), "F:\\ICONS");
  TypeOutputFolder("typed folder");
  rig.system.AnswerOpenFileDialog("C:\\a.png");
  Click(S().LoadButton());
  EXPECT_EQ(ReadString(S().Converter().SourceFile), "C:\\a.png");
  EXPECT_EQ(ReadString(S().Converter().OutputFolder), "typed folder");
}

TEST_F(WorkflowsTest, DroppedFilesAreListedInOrderWithoutSelectingOrStoring) {
  // 3 + 300 = 303 characters, more than the classic Windows path limit of 260; the path must still
  // be listed whole.
  const std::string long_path = "C:\\" + std::string(300, 'x');
  ASSERT_TRUE(rig.system.DropFiles(rig.Form(), {"C:\\A.png", "C:\\B.png", "C:\\C.png"}));
  // The second drop is appended to the first. A.png stays in the list twice, and a path without
  // the .png extension is taken as well.
  ASSERT_TRUE(rig.system.DropFiles(rig.Form(), {"C:\\A.png", "C:\\folder", long_path}));
  EXPECT_EQ(rig.State(S().FileList()).Items,
            (std::vector<std::string>{"C:\\A.png", "C:\\B.png", "C:\\C.png", "C:\\A.png",
                                      "C:\\folder", long_path}));
  EXPECT_EQ(rig.State(S().FileList()).Selected, -1);
  EXPECT_EQ(Stored(), "<null>");
}

TEST_F(WorkflowsTest, SelectingAListedFileByMouseOrKeyStoresIt) {
  // Dropping stores nothing by itself, so the first stored path below comes from the click.
  rig.system.DropFiles(rig.Form(), {"C:\\A.png", "C:\\B.png", "C:\\C.png"});
  const NativeHandle files = rig.H(S().FileList());
  ASSERT_TRUE(rig.system.ClickItem(files, 1));
  EXPECT_EQ(Stored(), "C:\\B.png");
  // True moves the selection down and false moves it up: from index 1 to 2, then back to 1.
  ASSERT_TRUE(rig.system.PressArrow(files, true));
  EXPECT_EQ(Stored(), "C:\\C.png");
  ASSERT_TRUE(rig.system.PressArrow(files, false));
  EXPECT_EQ(Stored(), "C:\\B.png");
  // The mode list is another list: its selections do not reach the memory.
  ASSERT_TRUE(rig.system.ClickItem(rig.H(S().ModeList()), 3));
  EXPECT_EQ(Stored(), "C:\\B.png");
}

TEST_F(WorkflowsTest, CreateIconConvertsTheFileLastChosenOrSelected) {
  test::TempFolder pictures, icons;
  // The two pictures differ in width, 2 and 4, so the width in an icon tells which of them it was
  // made from.
  const std::string a = WritePng(pictures, "a.png", 2, 3);
  const std::string b = WritePng(pictures, "b.png", 4, 1);
  TypeOutputFolder(icons.Str());

  // The click succeeds although there is nothing to convert: the result of Click says that the
  // button was pressed, not that an icon was written.
  ASSERT_TRUE(Click(S().CreateIconButton()));  // nothing chosen yet
  EXPECT_TRUE(icons.Names().empty());

  rig.system.AnswerOpenFileDialog(a);
  Click(S().LoadButton());
  ASSERT_TRUE(Click(S().CreateIconButton()));
  EXPECT_EQ(icons.Names(), std::vector<std::string>{"a.ico"});

  rig.system.DropFiles(rig.Form(), {b});
  // The drop alone would leave a.png as the file to convert; selecting entry 0 puts b.png in its
  // place.
  rig.system.ClickItem(rig.H(S().FileList()), 0);
  ASSERT_TRUE(Click(S().CreateIconButton()));
  EXPECT_EQ(icons.Names(), (std::vector<std::string>{"a.ico", "b.ico"}));
  const auto icon = test::ReadBytes(icons / "b.ico");
  ASSERT_TRUE(icon.has_value());
  ASSERT_GT(icon->size(), 8u);
  // An icon file starts with a 6-byte header, so byte 6 is the first byte of the first image
  // entry, which holds its width.
  EXPECT_EQ((*icon)[6], 4) << "the icon of b, 4 pixels wide";
}

TEST_F(WorkflowsTest, CreateAllConvertsEveryListedFileInOrder) {
  test::TempFolder pictures, x, y, icons;
  // Two files of the same name in different folders both become logo.ico; their widths, 1 and 3,
  // tell which one was written last.
  const std::string first = WritePng(x, "logo.png", 1, 1);
  const std::string second = WritePng(y, "logo.png", 3, 2);
  const std::string other = WritePng(pictures, "other.png", 2, 2);
  const std::string not_png = pictures / "text.png";
  test::WriteBytes(not_png, {'h', 'e', 'l', 'l', 'o'});
  TypeOutputFolder(icons.Str());

  ASSERT_TRUE(Click(S().CreateAllButton()));  // an empty list: nothing at all
  EXPECT_TRUE(icons.Names().empty());
  EXPECT_EQ(Stored(), "<null>");

  // The folder and the text file stand in the middle, so the entries after them are converted only
  // if neither stops the run. The folder leaves no icon behind.
  rig.system.DropFiles(rig.Form(), {first, pictures.Str(), not_png, other, second});
  ASSERT_TRUE(Click(S().CreateAllButton()));
  // The names are expected in alphabetical order, not in the order of conversion: text.png comes
  // before other.png in the list.
  EXPECT_EQ(icons.Names(), (std::vector<std::string>{"logo.ico", "other.ico", "text.ico"}));
  EXPECT_EQ(Stored(), second) << "the memory holds the last entry";
  EXPECT_EQ(rig.State(S().FileList()).Selected, -1);
  const auto logo = test::ReadBytes(icons / "logo.ico");
  ASSERT_TRUE(logo.has_value());
  ASSERT_GT(logo->size(), 8u);
  EXPECT_EQ((*logo)[6], 3) << "the later logo.png wins";
  const auto text = test::ReadBytes(icons / "text.ico");
  ASSERT_TRUE(text.has_value());
  EXPECT_TRUE(text->empty()) << "a file that does not decode leaves an empty icon";

  // "Create icon" now converts the last entry again.
  std::filesystem::remove(icons / "logo.ico");
  // The icon was deleted just before, so it can only come back through this click, which uses the
  // path that the run over the list left in the memory.
  ASSERT_TRUE(Click(S().CreateIconButton()));
  EXPECT_TRUE(std::filesystem::exists(icons / "logo.ico"));
}

TEST_F(WorkflowsTest, TheMainWindowIsAlwaysOnTopThroughItsHandle) {
  EXPECT_TRUE(rig.State(S().MainForm()).Topmost);
  // The handle is passed on as a 32-bit integer, so the form's handle is converted the same way
  // before the two are compared.
  EXPECT_EQ(ReadInteger(S().WindowTools().WindowHandle), static_cast<std::int32_t>(rig.Form()));
}

}  // namespace
}  // namespace pixvue
