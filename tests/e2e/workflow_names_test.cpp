// File names beyond the ANSI code page (Japanese and Cyrillic) in the real pixvue.exe:
// chosen in the open dialog, dropped, and converted to icons of the right name.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "running_app.h"
#include "window_probe.h"
#include "workflow_support.h"

namespace pixvue::e2e {
namespace {

// The frame differs from the fill so that the preview check, which compares each pixel of the
// view, also notices a picture shown shifted or cropped.
constexpr SolidPicture kPlain{30, 20, RGB(200, 90, 10), RGB(0, 0, 0)};
// Written as escapes, so the name does not depend on the encoding the compiler assumes for this
// source file.
const std::wstring kName = L"\x753B\x50CF-\x041F\x0440\x0438\x0432\x0435\x0442";  // 画像-Привет

// Each test gets an emptied folder of its own, with two PNGs of identical content: "plain.png" and
// a copy under the name being tested. The expected icon is made from "plain.png", so the reference
// never depends on the converter coping with the unusual name.
class WorkflowNames : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    pics_ = root_ / L"pics";
    out_ = root_ / L"out";
    fs::create_directories(pics_);
    fs::create_directories(out_);
    png_ = pics_ / (kName + L".png");
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on both
    // PNGs and a reference that is not empty.
    ASSERT_TRUE(WriteSolidPng(pics_ / L"plain.png", kPlain));
    fs::copy_file(pics_ / L"plain.png", png_);
    want_ = ReferenceIcon(pics_ / L"plain.png", root_);
    ASSERT_FALSE(want_.empty());
  }
  fs::path root_, pics_, out_, png_;
  std::vector<std::uint8_t> want_;
};

TEST_F(WorkflowNames, AFileChosenInTheOpenDialogIsConvertedUnderItsOwnName) {
  // The app closes when run goes out of scope, also after an ASSERT has left the test early. The
  // folder given is where the open dialog starts, which is why a bare file name is enough below.
  ClosingApp run(pics_);
  ASSERT_NE(run.app.Window(), nullptr) << "no main window";
  ASSERT_TRUE(run.c.Found());
  ASSERT_EQ(TypeOutputFolder(run.app, run.c, WinPath(out_)), "");
  ASSERT_EQ(ChooseInOpenDialog(run.app, run.c, kName + L".png"), "");
  EXPECT_EQ(PreviewShows(run.c.View, kPlain), "") << "the chosen file is not previewed";
  SaveShot(run.app, "names-1-chosen");
  ASSERT_EQ(ClickAndSettle(run.app, run.c, run.c.CreateIcon), "");
  // The whole folder is compared, so an icon under a garbled name fails the test just as a missing
  // or additional one does.
  EXPECT_EQ(FolderEntries(out_), std::vector<std::wstring>{kName + L".ico"})
      << "the icon's name is not the PNG's";
  EXPECT_TRUE(ReadBytes(out_ / (kName + L".ico")) == want_);
}

TEST_F(WorkflowNames, ADroppedFileIsListedAsNamedAndConvertedUnderItsOwnName) {
  ClosingApp run(pics_);
  ASSERT_NE(run.app.Window(), nullptr) << "no main window";
  ASSERT_TRUE(run.c.Found());
  // The output folder's own name is beyond the code page too.
  const fs::path out = out_ / (L"\x0418\x043A\x043E\x043D\x043A\x0438");  // Иконки
  fs::create_directories(out);
  ASSERT_EQ(TypeOutputFolder(run.app, run.c, WinPath(out)), "");
  std::string why;
  ASSERT_TRUE(InjectDrop(run.app.Process(), run.app.Window(), {WinPath(png_)}, &why)) << why;
  ASSERT_EQ(InputBarrier(run.app, run.c), "");
  EXPECT_EQ(ListItems(run.c.FileList), std::vector<std::wstring>{WinPath(png_)});
  const std::optional<POINT> entry = ListItemPoint(run.c.FileList, 0);
  ASSERT_TRUE(entry.has_value());
  ClickIn(run.c.FileList, *entry);
  // The click is handled in another process, so the selection has to be awaited before the preview
  // is judged.
  ASSERT_TRUE(WaitUntil([&] { return ListSelection(run.c.FileList) == 0; }, 5000));
  EXPECT_EQ(PreviewShows(run.c.View, kPlain), "") << "the listed file is not previewed";
  SaveShot(run.app, "names-2-dropped");
  ASSERT_EQ(ClickAndSettle(run.app, run.c, run.c.CreateIcon), "");
  EXPECT_EQ(FolderEntries(out), std::vector<std::wstring>{kName + L".ico"});
  EXPECT_TRUE(ReadBytes(out / (kName + L".ico")) == want_);
}

TEST_F(WorkflowNames, AFolderChosenInTheFolderDialogKeepsItsName) {
  const fs::path out = out_ / (L"\x0418\x043A\x043E\x043D\x043A\x0438");  // Иконки
  fs::create_directories(out);
  ClosingApp run(pics_);
  ASSERT_NE(run.app.Window(), nullptr) << "no main window";
  ASSERT_TRUE(run.c.Found());
  ASSERT_TRUE(BringToFront(run.app.Window()));
  ClickIn(run.c.Outdir);
  HWND dialog = WaitForOwnedDialog(run.app);
  ASSERT_NE(dialog, nullptr) << "no dialog after \"OutdirIcons\"";
  ASSERT_TRUE(SelectInFolderDialog(run.app.Process(), dialog, WinPath(out)));
  ::PostMessageW(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitGone(dialog));
  // The path may reach the box a little after the dialog is gone, hence the wait. The comparison
  // is exact, so a single replaced character fails it.
  ASSERT_TRUE(WaitUntil([&] { return TextOf(run.c.OutputBox) == WinPath(out); }, 5000))
      << "the box shows " << Narrow(TextOf(run.c.OutputBox));
  SaveShot(run.app, "names-3-folder-chosen");
  ASSERT_EQ(ChooseInOpenDialog(run.app, run.c, kName + L".png"), "");
  ASSERT_EQ(ClickAndSettle(run.app, run.c, run.c.CreateIcon), "");
  EXPECT_EQ(FolderEntries(out), std::vector<std::wstring>{kName + L".ico"});
  EXPECT_TRUE(ReadBytes(out / (kName + L".ico")) == want_);
}

// Cyrillic letters take two bytes each in the program's UTF-8 texts: the dialog's limit
// of 261 characters and the drop's cut at 258 count characters, not bytes.
TEST_F(WorkflowNames, LongPathsAreMeasuredInCharacters) {
  const std::wstring letters = L"\x0430\x0431\x0432\x0433\x0434\x0435";  // абвгде
  // Repeats the six letters until count is reached: a count of 8 gives all six and then the first
  // two again. The result has count UTF-16 units and twice as many UTF-8 bytes.
  auto cyrillic = [&](std::size_t count) {
    std::wstring text;
    for (std::size_t i = 0; i < count; ++i)
      text += letters[i % letters.size()];
    return text;
  };
  const fs::path deep = pics_ / cyrillic(60) / cyrillic(60);
  fs::create_directories(deep);
  const std::wstring base = WinPath(deep) + L"\\";
  // Keeps the unsigned subtraction 250 - base.size() from wrapping and leaves at least 11 letters
  // for the file name.
  ASSERT_LT(base.size(), 240u);

  // Chosen in the dialog: a path of fewer than 261 characters but more than 261 bytes.
  const fs::path chosen = deep / (cyrillic(250 - base.size()) + L".png");
  // With the test root at C:\pixvue-e2e, base has 174 characters. The name then gets 76 letters
  // and ".png", which makes 254 characters but 450 bytes, as 196 of the letters take a second
  // byte.
  ASSERT_LE(WinPath(chosen).size(), 261u);
  ASSERT_GT(Narrow(WinPath(chosen)).size(), 261u);
  fs::copy_file(pics_ / L"plain.png", chosen);
  ClosingApp run(pics_);
  ASSERT_NE(run.app.Window(), nullptr) << "no main window";
  ASSERT_TRUE(run.c.Found());
  ASSERT_EQ(TypeOutputFolder(run.app, run.c, WinPath(out_)), "");
  // The whole path is typed, because the file is not in the folder the dialog opens in.
  ASSERT_EQ(ChooseInOpenDialog(run.app, run.c, WinPath(chosen)), "");
  EXPECT_EQ(PreviewShows(run.c.View, kPlain), "") << "the chosen file is not previewed";
  ASSERT_EQ(ClickAndSettle(run.app, run.c, run.c.CreateIcon), "");
  EXPECT_EQ(FolderEntries(out_), std::vector<std::wstring>{chosen.stem().wstring() + L".ico"});

  // Dropped: a path of 300 characters (over 500 bytes) is listed whole, and an entry never
  // names the file at its first 258 characters (a decoy here). Where the system opens so
  // long a path the entry is converted; where it does not, "Create icon" writes nothing.
  const std::wstring full = base + cyrillic(300 - base.size());
  // The name in full has no extension. With a base of 174 characters it is 126 letters long, and
  // the decoy keeps the first 84 of them, so an icon made from a cut path would carry a visibly
  // shorter name.
  const std::wstring decoy = full.substr(0, 258);
  fs::copy_file(pics_ / L"plain.png", fs::path(decoy));
  ASSERT_TRUE(
      ::CopyFileW((pics_ / L"plain.png").wstring().c_str(), (L"\\\\?\\" + full).c_str(), FALSE))
      << "error " << ::GetLastError();
  const DWORD attributes = ::GetFileAttributesA(Narrow(full).c_str());
  const bool opens = attributes != INVALID_FILE_ATTRIBUTES;
  std::string why;
  ASSERT_TRUE(InjectDrop(run.app.Process(), run.app.Window(), {full}, &why)) << why;
  ASSERT_EQ(InputBarrier(run.app, run.c), "");
  EXPECT_EQ(ListItems(run.c.FileList), std::vector<std::wstring>{full});
  const std::optional<POINT> entry = ListItemPoint(run.c.FileList, 0);
  ASSERT_TRUE(entry.has_value());
  ClickIn(run.c.FileList, *entry);
  ASSERT_TRUE(WaitUntil([&] { return ListSelection(run.c.FileList) == 0; }, 5000));
  // The icon from the first half has to go, or the folder could not show that the dropped entry
  // wrote nothing.
  fs::remove(out_ / (chosen.stem().wstring() + L".ico"));
  ASSERT_EQ(ClickAndSettle(run.app, run.c, run.c.CreateIcon), "");
  EXPECT_EQ(FolderEntries(out_), opens
                                     ? std::vector<std::wstring>{full.substr(base.size()) + L".ico"}
                                     : std::vector<std::wstring>{})
      << "the system " << (opens ? "opens" : "does not open") << " the dropped path";
  ::DeleteFileW((L"\\\\?\\" + full).c_str());
  SaveShot(run.app, "names-4-long-paths");
}

}  // namespace
}  // namespace pixvue::e2e
