// One file at a time in the real pixvue.exe, worked as a user works it: the open dialog
// (always "nul", only PNG files, Cancel changes nothing, the chosen file's folder made
// current), the output folder through the folder dialog and by typing, and "Create icon"
// writing the icon that pixvue-convert writes for the same PNG.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "running_app.h"
#include "window_probe.h"
#include "workflow_support.h"

namespace pixvue::e2e {
namespace {

void ExpectSamePicture(const Picture& got, const Picture& want, const char* what) {
  ASSERT_FALSE(got.Empty()) << what;
  EXPECT_EQ(got.Width, want.Width) << what;
  EXPECT_EQ(got.Height, want.Height) << what;
  EXPECT_TRUE(got.Pixels == want.Pixels) << what << ": the view's pixels changed";
}

TEST(WorkflowSingleFile, OpenDialogCancelChangesNothingAndTheChosenFileIsConverted) {
  const fs::path root = FreshFolder("open-dialog");
  const fs::path pics = root / L"pics";
  const fs::path sub = pics / L"sub";
  const fs::path icons = root / L"drive-f" / L"ICONS";
  fs::create_directories(sub / L"out");
  fs::create_directories(icons);
  ASSERT_TRUE(WriteSolidPng(pics / L"a.png", kPictureA));
  ASSERT_TRUE(WriteSolidPng(pics / L"b.png", kPictureB));
  ASSERT_TRUE(WriteBytes(pics / L"notes.txt", {'h', 'i'}));
  ASSERT_TRUE(WriteSolidPng(sub / L"c.png", kPictureC));
  DriveF drive(root / L"drive-f");
  if (!drive.Active()) GTEST_SKIP() << "F: cannot be mapped here: " << drive.Why();

  RunningApp app("", Narrow(WinPath(pics)));
  ASSERT_NE(app.Window(), nullptr) << "no main window";
  const MainControls c = FindControls(app);
  ASSERT_TRUE(c.Found());
  const Picture start = ViewPixels(c.View);
  SaveShot(app, "open-0-start");

  // Opened in the current folder, "nul" in the name box, only PNG files (and folders)
  // in view; cancelled.
  ASSERT_TRUE(BringToFront(app.Window()));
  ClickIn(c.Load);
  HWND dialog = WaitForOwnedDialog(app);
  ASSERT_NE(dialog, nullptr) << "no dialog after \"Load png file\"";
  EXPECT_EQ(TextOf(FileNameBox(dialog)), L"nul");
  EXPECT_EQ(DialogFileView(app.Process(), dialog),
            (std::vector<std::wstring>{L"a.png", L"b.png", L"sub"}));
  SaveShot(app, "open-1-dialog");
  ::PostMessageW(::GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitGone(dialog));
  ASSERT_EQ(ClickAndSettle(app, c, c.CreateIcon), "");
  EXPECT_TRUE(FolderEntries(icons).empty()) << "Create icon wrote after a cancelled dialog";
  EXPECT_EQ(TextOf(c.OutputBox), L"F:\\ICONS");
  EXPECT_EQ(VisibleTopWindows(app.Process().Id()), std::vector<HWND>{app.Window()});
  ExpectSamePicture(ViewPixels(c.View), start, "after Cancel");
  SaveShot(app, "open-2-cancelled");

  // A file chosen by typing its name: "Create icon" converts it into F:\ICONS, to the
  // bytes pixvue-convert writes.
  ASSERT_EQ(ChooseInOpenDialog(app, c, L"a.png"), "");
  EXPECT_EQ(PreviewShows(c.View, kPictureA), "") << "a.png is not previewed";
  SaveShot(app, "open-3-chose-a");
  ASSERT_EQ(ClickAndSettle(app, c, c.CreateIcon), "");
  EXPECT_EQ(FolderEntries(icons), std::vector<std::wstring>{L"a.ico"});
  const std::vector<std::uint8_t> want_a = ReferenceIcon(pics / L"a.png", root);
  // Header, entry, BITMAPINFOHEADER, 32-bit rows, and mask rows of 40 bits padded to 64.
  ASSERT_EQ(want_a.size(), 22u + 40u + 40u * 30u * 4u + 30u * 8u) << "pixvue-convert's icon";
  EXPECT_TRUE(ReadBytes(icons / L"a.ico") == want_a) << "a.ico differs from pixvue-convert's";

  // Another file, in a subfolder: that folder becomes the current one, so a relative
  // output folder is found inside it, and the dialog opens there next time.
  ASSERT_EQ(ChooseInOpenDialog(app, c, L"sub\\c.png"), "");
  EXPECT_EQ(PreviewShows(c.View, kPictureC), "") << "sub\\c.png is not previewed";
  ASSERT_EQ(TypeOutputFolder(app, c, L"out"), "");
  ASSERT_EQ(ClickAndSettle(app, c, c.CreateIcon), "");
  EXPECT_EQ(FolderEntries(sub / L"out"), std::vector<std::wstring>{L"c.ico"});
  EXPECT_TRUE(ReadBytes(sub / L"out" / L"c.ico") == ReferenceIcon(sub / L"c.png", root));
  EXPECT_EQ(FolderEntries(icons), std::vector<std::wstring>{L"a.ico"});
  SaveShot(app, "open-4-converted-c");

  ASSERT_TRUE(BringToFront(app.Window()));
  ClickIn(c.Load);
  dialog = WaitForOwnedDialog(app);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(TextOf(FileNameBox(dialog)), L"nul") << "not nul after a file was chosen";
  EXPECT_EQ(TextOf(::GetDlgItem(dialog, 0x471)), L"sub");
  EXPECT_EQ(DialogFileView(app.Process(), dialog), (std::vector<std::wstring>{L"c.png", L"out"}));
  ::PostMessageW(::GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitGone(dialog));
  // Cancelled: c.png stays on show, and "Create icon" still converts it.
  EXPECT_EQ(PreviewShows(c.View, kPictureC), "");
  ASSERT_NO_THROW(fs::remove(sub / L"out" / L"c.ico"));
  ASSERT_EQ(ClickAndSettle(app, c, c.CreateIcon), "");
  EXPECT_EQ(FolderEntries(sub / L"out"), std::vector<std::wstring>{L"c.ico"});

  // A listed file clicked afterwards takes over from the dialog's, and the dialog's next
  // choice takes over from it.
  std::string why;
  ASSERT_TRUE(InjectDrop(app.Process(), app.Window(), {WinPath(pics / L"b.png")}, &why)) << why;
  ASSERT_EQ(InputBarrier(app, c), "");
  const std::optional<POINT> entry = ListItemPoint(c.FileList, 0);
  ASSERT_TRUE(entry.has_value());
  ClickIn(c.FileList, *entry);
  ASSERT_TRUE(WaitUntil([&] { return ListSelection(c.FileList) == 0; }, 5000));
  EXPECT_EQ(PreviewShows(c.View, kPictureB), "");
  fs::remove(sub / L"out" / L"c.ico");
  ASSERT_EQ(ClickAndSettle(app, c, c.CreateIcon), "");
  EXPECT_EQ(FolderEntries(sub / L"out"), std::vector<std::wstring>{L"b.ico"});
  ASSERT_EQ(ChooseInOpenDialog(app, c, L"c.png"), "");
  EXPECT_EQ(PreviewShows(c.View, kPictureC), "");
  ASSERT_EQ(ClickAndSettle(app, c, c.CreateIcon), "");
  // On a loaded machine a click just after a dialog closed now and then does not arrive
  // (the input barrier's key presses after it do): clicked again, saying so. A program
  // that never converts here still fails.
  for (int again = 0; again < 2 && !fs::exists(sub / L"out" / L"c.ico"); ++again) {
    std::printf("\"Create icon\" after the dialog: no c.ico yet, clicking again\n");
    ASSERT_EQ(ClickAndSettle(app, c, c.CreateIcon), "");
  }
  EXPECT_EQ(FolderEntries(sub / L"out"), (std::vector<std::wstring>{L"b.ico", L"c.ico"}));
  SaveShot(app, "open-5-list-then-dialog");

  ::PostMessageW(app.Window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(app.Process().WaitForExit(10000), std::optional<DWORD>(0));
}

TEST(WorkflowSingleFile, FolderDialogOpensAtIconsEveryTimeAndTypedFoldersAreUsedAsTheyAre) {
  const fs::path root = FreshFolder("output-folder");
  const fs::path pics = root / L"pics";
  const fs::path icons = root / L"drive-f" / L"ICONS";
  const fs::path chosen = root / L"chosen";
  const fs::path typed = root / L"typed";
  for (const fs::path& f : {pics, icons, chosen, typed})
    fs::create_directories(f);
  ASSERT_TRUE(WriteSolidPng(pics / L"a.png", kPictureA));
  DriveF drive(root / L"drive-f");
  if (!drive.Active()) GTEST_SKIP() << "F: cannot be mapped here: " << drive.Why();

  RunningApp app("", Narrow(WinPath(pics)));
  ASSERT_NE(app.Window(), nullptr) << "no main window";
  const MainControls c = FindControls(app);
  ASSERT_TRUE(c.Found());
  const std::vector<std::wstring> at_icons{L"ICONS"};
  auto selected_leaf = [&](HWND dialog) {
    const std::vector<std::wstring> path = FolderTreeSelection(app.Process(), dialog);
    return path.empty() ? std::wstring(L"<nothing>") : path.back();
  };
  auto open_folder_dialog = [&]() -> HWND {
    if (!BringToFront(app.Window())) return nullptr;
    ClickIn(c.Outdir);
    HWND dialog = WaitForOwnedDialog(app);
    // The dialog selects its folder as it opens: wait for the tree to show it.
    if (dialog != nullptr) WaitUntil([&] { return selected_leaf(dialog) == L"ICONS"; }, 5000);
    return dialog;
  };

  // Cancelled: the box keeps its text.
  HWND dialog = open_folder_dialog();
  ASSERT_NE(dialog, nullptr) << "no dialog after \"OutdirIcons\"";
  EXPECT_EQ(selected_leaf(dialog), L"ICONS");
  SaveShot(app, "folder-1-opened");
  ::PostMessageW(::GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitGone(dialog));
  EXPECT_EQ(TextOf(c.OutputBox), L"F:\\ICONS");

  // Another folder confirmed: its path goes into the box, and "Create icon" writes there.
  dialog = open_folder_dialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(SelectInFolderDialog(app.Process(), dialog, WinPath(chosen)));
  SaveShot(app, "folder-2-chose-another");
  ::PostMessageW(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitGone(dialog));
  ASSERT_TRUE(SyncSlow(app.Window(), 10000));
  EXPECT_EQ(::lstrcmpiW(TextOf(c.OutputBox).c_str(), WinPath(chosen).c_str()), 0)
      << Narrow(TextOf(c.OutputBox));
  ASSERT_EQ(ChooseInOpenDialog(app, c, L"a.png"), "");
  ASSERT_EQ(ClickAndSettle(app, c, c.CreateIcon), "");
  EXPECT_EQ(FolderEntries(chosen), std::vector<std::wstring>{L"a.ico"});
  const std::vector<std::uint8_t> want = ReferenceIcon(pics / L"a.png", root);
  ASSERT_FALSE(want.empty());
  EXPECT_TRUE(ReadBytes(chosen / L"a.ico") == want);

  // Opened again: at F:\ICONS, not at the folder chosen before; confirmed as it opens.
  dialog = open_folder_dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(selected_leaf(dialog), L"ICONS") << "the dialog did not open at F:\\ICONS";
  ::PostMessageW(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitGone(dialog));
  ASSERT_TRUE(SyncSlow(app.Window(), 10000));
  EXPECT_EQ(TextOf(c.OutputBox), L"F:\\ICONS");

  // Typed with the keyboard, no dialog: used as typed, trailing backslash or not.
  for (const std::wstring& text : {WinPath(typed), WinPath(typed) + L"\\"}) {
    SCOPED_TRACE(Narrow(text));
    std::error_code ignored;
    fs::remove(typed / L"a.ico", ignored);
    ASSERT_EQ(TypeOutputFolder(app, c, text), "");
    ASSERT_EQ(ClickAndSettle(app, c, c.CreateIcon), "");
    EXPECT_EQ(FolderEntries(typed), std::vector<std::wstring>{L"a.ico"});
    EXPECT_TRUE(ReadBytes(typed / L"a.ico") == want);
  }
  SaveShot(app, "folder-3-typed");
  EXPECT_TRUE(FolderEntries(icons).empty());

  ::PostMessageW(app.Window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(app.Process().WaitForExit(10000), std::optional<DWORD>(0));
}

TEST(WorkflowSingleFile, WithNothingChosenNeitherButtonWritesOrShowsAnything) {
  const fs::path root = FreshFolder("nothing-chosen");
  const fs::path icons = root / L"drive-f" / L"ICONS";
  fs::create_directories(icons);
  DriveF drive(root / L"drive-f");
  if (!drive.Active()) GTEST_SKIP() << "F: cannot be mapped here: " << drive.Why();

  RunningApp app("", Narrow(WinPath(root)));
  ASSERT_NE(app.Window(), nullptr) << "no main window";
  const MainControls c = FindControls(app);
  ASSERT_TRUE(c.Found());
  const Picture start = ViewPixels(c.View);
  // "Create icon" before any file was chosen, and "Create all list icon" over the empty
  // list: no file, no message, no other window, the picture as it was.
  for (HWND button : {c.CreateIcon, c.CreateAll}) {
    ASSERT_EQ(ClickAndSettle(app, c, button), "");
    EXPECT_TRUE(FolderEntries(icons).empty());
    EXPECT_TRUE(FolderEntries(root) == std::vector<std::wstring>{L"drive-f"});
    EXPECT_EQ(VisibleTopWindows(app.Process().Id()), std::vector<HWND>{app.Window()});
    ExpectSamePicture(ViewPixels(c.View), start, "after a button with nothing to do");
    EXPECT_EQ(ListItems(c.FileList).size(), 0u);
  }
  SaveShot(app, "nothing-chosen");

  ::PostMessageW(app.Window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(app.Process().WaitForExit(10000), std::optional<DWORD>(0));
}

}  // namespace
}  // namespace pixvue::e2e
