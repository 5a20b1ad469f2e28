// Files dropped on the real pixvue.exe, and the file list worked with the mouse and the
// arrow keys: drops made inside the app's process as the shell makes them, and a real
// drag from an X11 window that Wine turns into a shell drop.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "running_app.h"
#include "window_probe.h"
#include "workflow_support.h"

namespace pixvue::e2e {
namespace {

class WorkflowDrop : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    pics_ = root_ / L"pics";
    out_ = root_ / L"out";
    fs::create_directories(pics_);
    fs::create_directories(out_);
    a_ = pics_ / L"a.png";
    b_ = pics_ / L"b.png";
    c_ = pics_ / L"c.png";
    ASSERT_TRUE(WriteSolidPng(a_, kPictureA));
    ASSERT_TRUE(WriteSolidPng(b_, kPictureB));
    ASSERT_TRUE(WriteSolidPng(c_, kPictureC));
    app_ = std::make_unique<RunningApp>("", Narrow(WinPath(root_)));
    ASSERT_NE(app_->Window(), nullptr) << "no main window";
    c = FindControls(*app_);
    ASSERT_TRUE(c.Found());
    ASSERT_EQ(TypeOutputFolder(*app_, c, WinPath(out_)), "");
  }
  void TearDown() override {
    if (app_ && app_->Window() != nullptr) {
      ::PostMessageW(app_->Window(), WM_CLOSE, 0, 0);
      EXPECT_EQ(app_->Process().WaitForExit(10000), std::optional<DWORD>(0));
    }
  }

  void Drop(const std::vector<std::wstring>& paths) {
    std::string why;
    ASSERT_TRUE(InjectDrop(app_->Process(), app_->Window(), paths, &why)) << why;
    ASSERT_EQ(InputBarrier(*app_, c), "");
  }

  // Clicks list entry index with the mouse.
  void ClickEntry(int index) {
    const std::optional<POINT> at = ListItemPoint(c.FileList, index);
    ASSERT_TRUE(at.has_value()) << "entry " << index << " is not in view";
    ASSERT_TRUE(BringToFront(app_->Window()));
    ClickIn(c.FileList, *at);
    ASSERT_TRUE(WaitUntil([&] { return ListSelection(c.FileList) == index; }, 5000))
        << "the click did not select entry " << index;
    ASSERT_TRUE(SyncSlow(app_->Window(), 30000));
  }

  // "Create icon" into the empty output folder: the one icon it writes, by name.
  std::vector<std::wstring> CreateIconNow() {
    for (const auto& entry : FolderEntries(out_))
      fs::remove(out_ / entry);
    EXPECT_EQ(ClickAndSettle(*app_, c, c.CreateIcon), "");
    return FolderEntries(out_);
  }

  fs::path root_, pics_, out_, a_, b_, c_;
  std::unique_ptr<RunningApp> app_;
  MainControls c;
};

TEST_F(WorkflowDrop, DroppedFilesAreListedInOrderAndNothingElseChanges) {
  const Picture start = ViewPixels(c.View);
  Drop(WinPaths({a_, b_, c_}));
  Drop(WinPaths({a_}));
  SaveShot(*app_, "drop-1-four-entries");
  EXPECT_EQ(ListItems(c.FileList), WinPaths({a_, b_, c_, a_}));
  EXPECT_EQ(ListSelection(c.FileList), LB_ERR) << "a drop selected an entry";
  const Picture now = ViewPixels(c.View);
  EXPECT_TRUE(now.Pixels == start.Pixels) << "a drop changed the picture";
  // Nothing was chosen by the drops: "Create icon" still has nothing to convert.
  EXPECT_TRUE(CreateIconNow().empty());
  EXPECT_EQ(VisibleTopWindows(app_->Process().Id()), std::vector<HWND>{app_->Window()});
}

// The pixels of the list's client area that are not its background: the lines it shows.
int DrawnListPixels(HWND list) {
  const Picture shot = ViewPixels(list);
  const COLORREF background = ::GetSysColor(COLOR_WINDOW);
  int drawn = 0;
  for (const COLORREF pixel : shot.Pixels)
    drawn += pixel != background ? 1 : 0;
  return drawn;
}

TEST_F(WorkflowDrop, ADropOfThousandsOfFilesIsListedWholeAndDrawn) {
  const int empty = DrawnListPixels(c.FileList);
  std::vector<std::wstring> paths;
  for (int i = 0; i < 3000; ++i)
    paths.push_back(WinPath(pics_ / (L"many-" + std::to_wstring(i) + L".png")));
  const auto started = std::chrono::steady_clock::now();
  Drop(paths);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("a drop of %zu files: listed and the window answering again after %.2f s\n",
              paths.size(), seconds);
  EXPECT_EQ(ListItems(c.FileList), paths);
  EXPECT_TRUE(::IsWindowVisible(c.FileList));
  // Drawn once the drop is done: its first lines show.
  EXPECT_GT(DrawnListPixels(c.FileList), empty + 200) << "the list was not drawn again";
  SaveShot(*app_, "drop-thousands");
  // And it is a list as before: a click chooses an entry.
  ClickEntry(0);
  EXPECT_EQ(ListSelection(c.FileList), 0);
}

TEST_F(WorkflowDrop, ClicksAndArrowKeysInTheListChooseTheFileCreateIconConverts) {
  Drop(WinPaths({a_, b_, c_, a_}));
  ClickEntry(1);
  EXPECT_EQ(PreviewShows(c.View, kPictureB), "") << "the clicked entry is not previewed";
  SaveShot(*app_, "list-1-clicked-b");
  EXPECT_EQ(CreateIconNow(), std::vector<std::wstring>{L"b.ico"});

  // The arrow keys move the selection in the list that has the focus (the click gave it).
  struct Step {
    WORD Key;
    int Selected;
    SolidPicture Shown;
    const wchar_t* Icon;
  };
  for (const Step& step :
       {Step{VK_DOWN, 2, kPictureC, L"c.ico"}, Step{VK_DOWN, 3, kPictureA, L"a.ico"},
        Step{VK_UP, 2, kPictureC, L"c.ico"}}) {
    ClickEntry(ListSelection(c.FileList));  // the focus back on the list
    PressKey(step.Key);
    ASSERT_TRUE(WaitUntil([&] { return ListSelection(c.FileList) == step.Selected; }, 5000))
        << "the key did not select entry " << step.Selected;
    ASSERT_TRUE(SyncSlow(app_->Window(), 30000));
    EXPECT_EQ(PreviewShows(c.View, step.Shown), "") << "entry " << step.Selected;
    SaveShot(*app_, "list-2-key-to-" + std::to_string(step.Selected));
    EXPECT_EQ(CreateIconNow(), std::vector<std::wstring>{step.Icon}) << "entry " << step.Selected;
  }
}

// A dropped path longer than 258 characters is listed whole, and an entry never names
// another file: not even one at the path's first 258 characters (a decoy here, with a
// picture of its own). Where the system opens so long a path, the entry is previewed and
// converted as any other; where it does not, the click and the batch do nothing for it.
TEST_F(WorkflowDrop, ALongDroppedPathIsListedWholeAndNeverNamesTheFileAtItsFirst258Characters) {
  // The long part is a folder's name, so that the icon's own path stays short.
  const std::wstring base = WinPath(pics_) + L"\\";
  ASSERT_LT(base.size(), 200u);
  const std::wstring long_folder = base + std::wstring(290 - base.size(), L'n');
  const std::wstring full = long_folder + L"\\c.png";
  const std::wstring decoy = full.substr(0, 258);
  ASSERT_EQ(decoy.find(L'\\', base.size()), std::wstring::npos)
      << "the cut is not in the folder name";
  // Made through the system's long-path prefix, which needs no setting.
  ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + long_folder).c_str(), nullptr))
      << "error " << ::GetLastError();
  ASSERT_TRUE(::CopyFileW(WinPath(c_).c_str(), (L"\\\\?\\" + full).c_str(), FALSE))
      << "error " << ::GetLastError();
  ASSERT_TRUE(::CopyFileW(WinPath(b_).c_str(), decoy.c_str(), FALSE))
      << "error " << ::GetLastError();
  // What the system does with the path as a program hands it over (UTF-8 bytes to the A
  // entry points, as pixvue.exe does).
  const DWORD attributes = ::GetFileAttributesA(Narrow(full).c_str());
  const bool opens =
      attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  std::printf("this system %s a path of %zu characters\n", opens ? "opens" : "does not open",
              full.size());

  Drop({WinPath(a_), full});
  EXPECT_EQ(ListItems(c.FileList), (std::vector<std::wstring>{WinPath(a_), full}));
  ClickEntry(0);
  EXPECT_EQ(PreviewShows(c.View, kPictureA), "");
  ClickEntry(1);
  if (opens) {
    EXPECT_EQ(PreviewShows(c.View, kPictureC), "") << "the long path is not previewed";
  } else {
    EXPECT_EQ(PreviewShows(c.View, kPictureA), "")
        << "a path the system cannot open changed the view";
  }
  const std::vector<std::wstring> written = CreateIconNow();
  if (opens) {
    ASSERT_EQ(written, std::vector<std::wstring>{L"c.ico"});
    EXPECT_TRUE(ReadBytes(out_ / written[0]) == ReferenceIcon(c_, root_)) << "not c.png's icon";
  } else {
    EXPECT_TRUE(written.empty()) << "an icon for a path the system cannot open";
  }

  // The batch: a.png's icon, the long path's where the system opens it, and never the
  // decoy's (which would be named by the cut path, without a dot: nnn...n.ico).
  for (const auto& entry : FolderEntries(out_))
    fs::remove(out_ / entry);
  ASSERT_EQ(ClickAndSettle(*app_, c, c.CreateAll), "");
  EXPECT_EQ(FolderEntries(out_), opens ? (std::vector<std::wstring>{L"a.ico", L"c.ico"})
                                       : std::vector<std::wstring>{L"a.ico"});
  ::DeleteFileW((L"\\\\?\\" + full).c_str());
  ::RemoveDirectoryW((L"\\\\?\\" + long_folder).c_str());
}

// The icon's path: the box's text, a backslash unless it ends with one, the PNG's name
// cut before its first dot, then ".ico"; a dot in the PNG's folder plays no part.
TEST_F(WorkflowDrop, TheIconIsNamedByTheBoxTextAndThePngNameCutAtTheFirstDot) {
  const fs::path dotted_source = root_ / L"pics.d";
  fs::create_directories(dotted_source);
  const fs::path small = pics_ / L"logo.small.png";
  const fs::path readme = pics_ / L"README";
  const fs::path inside_dots = dotted_source / L"c.png";
  for (const fs::path& copy : {small, readme, inside_dots})
    fs::copy_file(b_, copy);
  const std::vector<std::uint8_t> want = ReferenceIcon(b_, root_);
  ASSERT_FALSE(want.empty());
  Drop(WinPaths({small, readme, inside_dots}));

  struct Case {
    int Entry;
    std::wstring Folder;
    fs::path Icon;
  };
  const Case cases[] = {
      {0, WinPath(out_), out_ / L"logo.ico"},
      {1, WinPath(out_) + L"\\", out_ / L"README.ico"},
      {2, WinPath(out_), out_ / L"c.ico"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(Narrow(test.Folder) + " + entry " + std::to_string(test.Entry));
    ASSERT_EQ(TypeOutputFolder(*app_, c, test.Folder), "");
    ClickEntry(test.Entry);
    EXPECT_EQ(CreateIconNow(), std::vector<std::wstring>{test.Icon.filename().wstring()});
    EXPECT_TRUE(ReadBytes(test.Icon) == want) << Narrow(test.Icon.wstring()) << " is not the icon";
  }
}

// Entries that name no file (a folder, a file deleted since the drop) change neither the
// picture nor anything else on screen; the memory keeps them all the same, so "Create
// icon" then has nothing to convert.
TEST_F(WorkflowDrop, EntriesThatNameNoFileKeepThePictureAndConvertNothing) {
  const fs::path gone = pics_ / L"gone.png";
  fs::copy_file(b_, gone);
  Drop(WinPaths({a_, pics_, gone}));
  fs::remove(gone);
  ClickEntry(0);
  ASSERT_EQ(PreviewShows(c.View, kPictureA), "");
  const Picture shown = ViewPixels(c.View);
  for (int entry : {1, 2}) {
    SCOPED_TRACE(entry);
    ClickEntry(ListSelection(c.FileList));  // the focus back on the list
    PressKey(VK_DOWN);
    ASSERT_TRUE(WaitUntil([&] { return ListSelection(c.FileList) == entry; }, 5000));
    ASSERT_TRUE(SyncSlow(app_->Window(), 30000));
    EXPECT_TRUE(ViewPixels(c.View).Pixels == shown.Pixels) << "the picture changed";
    EXPECT_TRUE(CreateIconNow().empty());
  }
  ClickEntry(0);
  EXPECT_EQ(CreateIconNow(), std::vector<std::wstring>{L"a.ico"});
}

TEST_F(WorkflowDrop, FilesDraggedFromAnX11WindowArriveLikeAShellDrop) {
  const fs::path spaced = pics_ / L"with space #%&.png";
  fs::copy_file(c_, spaced);
  // Japanese and Cyrillic: beyond the ANSI code page of a Western system.
  const fs::path named = pics_ / L"\x753B\x50CF-\x041F\x0440\x0438\x0432\x0435\x0442.png";
  fs::copy_file(a_, named);
  RECT list = ScreenRect(c.FileList);
  const POINT target{(list.left + list.right) / 2, (list.top + list.bottom) / 2};
  // A new drag source's first drag can miss the target: one more try, then it counts.
  for (int attempt = 0; attempt < 2 && ListItems(c.FileList).empty(); ++attempt) {
    std::string why;
    if (!DesktopDrag({b_, spaced, named}, target, root_, &why)) {
      if (why.find("unavailable") != std::string::npos) GTEST_SKIP() << why;
      FAIL() << why;
    }
    WaitUntil([&] { return ListItems(c.FileList).size() >= 3; }, 5000);
  }
  ASSERT_EQ(ListItems(c.FileList).size(), 3u) << "the drag did not drop the three files";
  ASSERT_EQ(InputBarrier(*app_, c), "");
  SaveShot(*app_, "drag-1-dropped");
  EXPECT_EQ(ListItems(c.FileList), WinPaths({b_, spaced, named}));
  EXPECT_EQ(ListSelection(c.FileList), LB_ERR);
  ClickEntry(1);
  EXPECT_EQ(PreviewShows(c.View, kPictureC), "");
  EXPECT_EQ(CreateIconNow(), std::vector<std::wstring>{L"with space #%&.ico"});
  ClickEntry(2);
  EXPECT_EQ(PreviewShows(c.View, kPictureA), "");
  EXPECT_EQ(CreateIconNow(), std::vector<std::wstring>{named.stem().wstring() + L".ico"});
}

}  // namespace
}  // namespace pixvue::e2e
