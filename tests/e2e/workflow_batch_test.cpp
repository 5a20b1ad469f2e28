// "Create all list icon" in the real pixvue.exe: over a list that mixes PNG files, a
// folder, a repeated entry, a file that is not a PNG and two files of one name; and over
// a list of more than 500 files, beside pixvue-convert on the same files.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "running_app.h"
#include "window_probe.h"
#include "workflow_support.h"

namespace pixvue::e2e {
namespace {

TEST(WorkflowBatch, EveryListedFileIsConvertedInOrderAndTheLastOneStaysChosen) {
  const fs::path root = FreshFolder("batch-mixed");
  const fs::path pics = root / L"pics";
  const fs::path out = root / L"out";
  for (const fs::path& f : {pics / L"x", pics / L"y", pics / L"folder", out}) {
    fs::create_directories(f);
  }
  const fs::path a = pics / L"a.png";
  const fs::path b = pics / L"b.png";
  const fs::path not_png = pics / L"notapng.png";
  const fs::path logo_x = pics / L"x" / L"logo.png";
  const fs::path logo_y = pics / L"y" / L"logo.png";
  ASSERT_TRUE(WriteSolidPng(a, kPictureA));
  ASSERT_TRUE(WriteSolidPng(b, kPictureB));
  ASSERT_TRUE(WriteBytes(not_png, {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'}));
  ASSERT_TRUE(WriteSolidPng(logo_x, 20, 20, RGB(30, 170, 60), kFrame));
  const SolidPicture shown_y{32, 16, RGB(150, 40, 190), kFrame};
  ASSERT_TRUE(WriteSolidPng(logo_y, shown_y));
  const std::vector<std::uint8_t> icon_a = ReferenceIcon(a, root);
  const std::vector<std::uint8_t> icon_b = ReferenceIcon(b, root);
  const std::vector<std::uint8_t> icon_x = ReferenceIcon(logo_x, root);
  const std::vector<std::uint8_t> icon_y = ReferenceIcon(logo_y, root);
  ASSERT_FALSE(icon_a.empty() || icon_b.empty() || icon_y.empty());
  ASSERT_FALSE(icon_x == icon_y);

  ClosingApp run(root);
  ASSERT_NE(run.app.Window(), nullptr) << "no main window";
  ASSERT_TRUE(run.c.Found());
  ASSERT_EQ(TypeOutputFolder(run.app, run.c, WinPath(out)), "");
  const std::vector<std::wstring> listed{
      WinPath(a),      WinPath(b),     WinPath(pics / L"folder"), WinPath(a), WinPath(not_png),
      WinPath(logo_x), WinPath(logo_y)};
  std::string why;
  ASSERT_TRUE(InjectDrop(run.app.Process(), run.app.Window(), listed, &why)) << why;
  ASSERT_EQ(InputBarrier(run.app, run.c), "");
  ASSERT_EQ(ListItems(run.c.FileList), listed);

  // First run, into an empty folder: the non-PNG leaves an empty icon behind, the folder
  // none, and logo.ico is the last logo's.
  ASSERT_EQ(ClickAndSettle(run.app, run.c, run.c.CreateAll), "");
  SaveShot(run.app, "batch-1-after-run");
  EXPECT_EQ(PreviewShows(run.c.View, shown_y), "") << "the view does not show the last entry";
  EXPECT_EQ(FolderEntries(out),
            (std::vector<std::wstring>{L"a.ico", L"b.ico", L"logo.ico", L"notapng.ico"}));
  EXPECT_TRUE(ReadBytes(out / L"a.ico") == icon_a);
  EXPECT_TRUE(ReadBytes(out / L"b.ico") == icon_b);
  EXPECT_TRUE(ReadBytes(out / L"logo.ico") == icon_y) << "logo.ico is not the one from y";
  EXPECT_EQ(fs::file_size(out / L"notapng.ico"), 0u);
  EXPECT_EQ(ListSelection(run.c.FileList), LB_ERR) << "the run selected an entry";
  EXPECT_EQ(ListItems(run.c.FileList), listed);
  EXPECT_EQ(VisibleTopWindows(run.app.Process().Id()), std::vector<HWND>{run.app.Window()});

  // Again, with icons in place: the non-PNG's existing icon keeps its bytes.
  const std::vector<std::uint8_t> kept{'k', 'e', 'e', 'p'};
  ASSERT_TRUE(WriteBytes(out / L"notapng.ico", kept));
  ASSERT_TRUE(WriteBytes(out / L"logo.ico", kept));
  ASSERT_EQ(ClickAndSettle(run.app, run.c, run.c.CreateAll), "");
  EXPECT_TRUE(ReadBytes(out / L"notapng.ico") == kept) << "the non-PNG's icon was touched";
  EXPECT_TRUE(ReadBytes(out / L"logo.ico") == icon_y);

  // The run leaves the last entry chosen: "Create icon" converts y\logo.png again.
  fs::remove(out / L"logo.ico");
  fs::remove(out / L"a.ico");
  ASSERT_EQ(ClickAndSettle(run.app, run.c, run.c.CreateIcon), "");
  EXPECT_EQ(FolderEntries(out), (std::vector<std::wstring>{L"b.ico", L"logo.ico", L"notapng.ico"}));
  EXPECT_TRUE(ReadBytes(out / L"logo.ico") == icon_y);
  SaveShot(run.app, "batch-2-create-icon-after-run");

  // Previewed by a click: the folder leaves the picture as it was, the file that is not
  // a PNG shows none.
  for (const int entry : {2, 4}) {
    const std::optional<POINT> at = ListItemPoint(run.c.FileList, entry);
    ASSERT_TRUE(at.has_value());
    ASSERT_TRUE(BringToFront(run.app.Window()));
    ClickIn(run.c.FileList, *at);
    ASSERT_TRUE(WaitUntil([&] { return ListSelection(run.c.FileList) == entry; }, 5000));
    ASSERT_EQ(InputBarrier(run.app, run.c), "");
    if (entry == 2) {
      EXPECT_EQ(PreviewShows(run.c.View, shown_y), "") << "the folder changed the picture";
    } else {
      EXPECT_EQ(PreviewIsEmpty(run.c.View), "") << "the file that is not a PNG shows a picture";
    }
  }
  SaveShot(run.app, "batch-3-previewed-not-a-png");
}

// Real pictures for timing by hand: PIXVUE_BATCH_FILES names a list of PNG files, one
// path a line (Linux paths are read as Wine's Z: drive). Empty when it is not set.
std::vector<fs::path> FilesFromEnvironment() {
  std::vector<fs::path> files;
  char list[MAX_PATH] = {};
  if (::GetEnvironmentVariableA("PIXVUE_BATCH_FILES", list, MAX_PATH) == 0) return files;
  std::ifstream in(fs::path(Widen(WindowsPath(list))), std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) files.emplace_back(Widen(WindowsPath(line)));
  }
  return files;
}

TEST(WorkflowBatch, ARunOverMoreThan500FilesCompletes) {
  const fs::path root = FreshFolder("batch-500");
  const fs::path pics = root / L"pics";
  const fs::path out = root / L"out";
  const fs::path reference = root / L"reference";
  for (const fs::path& f : {pics, out, reference})
    fs::create_directories(f);
  // Each under a name of its own without a dot, so that both converters name its icon
  // alike and no icon replaces another.
  const std::vector<fs::path> sources = FilesFromEnvironment();
  const int count = sources.empty() ? 520 : static_cast<int>(sources.size());
  std::vector<fs::path> files;
  std::vector<std::wstring> listed;
  SolidPicture last{};
  for (int i = 0; i < count; ++i) {
    const fs::path file = pics / (L"p" + std::to_wstring(i) + L".png");
    if (sources.empty()) {
      const int size = 8 + (i * 7) % 57;
      last = {size, 72 - size, RGB((i * 37) % 256, (i * 91) % 256, (i * 13) % 256), kFrame};
      ASSERT_TRUE(WriteSolidPng(file, last));
    } else {
      std::error_code error;
      fs::copy_file(sources[static_cast<std::size_t>(i)], file, error);
      ASSERT_FALSE(error) << Narrow(sources[static_cast<std::size_t>(i)].wstring());
    }
    files.push_back(file);
    listed.push_back(WinPath(file));
  }

  ClosingApp run(root);
  ASSERT_NE(run.app.Window(), nullptr) << "no main window";
  ASSERT_TRUE(run.c.Found());
  ASSERT_EQ(TypeOutputFolder(run.app, run.c, WinPath(out)), "");
  std::string why;
  ASSERT_TRUE(InjectDrop(run.app.Process(), run.app.Window(), listed, &why)) << why;
  ASSERT_EQ(InputBarrier(run.app, run.c), "");
  ASSERT_EQ(ListItems(run.c.FileList).size(), static_cast<std::size_t>(count));

  using Clock = std::chrono::steady_clock;
  ASSERT_TRUE(BringToFront(run.app.Window()));
  const Clock::time_point clicked = Clock::now();
  ClickIn(run.c.CreateAll);
  // The run holds the window: it answers again once the last file is done.
  ASSERT_TRUE(WaitUntil([&] { return FolderEntries(out).size() == files.size(); }, 600000))
      << FolderEntries(out).size() << " icons written";
  ASSERT_EQ(InputBarrier(run.app, run.c), "");
  const double app_seconds = std::chrono::duration<double>(Clock::now() - clicked).count();
  SaveShot(run.app, "batch-4-after-500");
  if (sources.empty()) {
    EXPECT_EQ(PreviewShows(run.c.View, last), "") << "the view does not show the last entry";
  }

  const Clock::time_point started = Clock::now();
  const std::optional<DWORD> status = RunConverter(files, reference);
  const double cli_seconds = std::chrono::duration<double>(Clock::now() - started).count();
  std::printf(
      "batch of %d files: pixvue.exe %.2f s (click to answering again), "
      "pixvue-convert %.2f s (one process)\n",
      count, app_seconds, cli_seconds);
  int differ = 0;
  int refused = 0;  // files the program's decoder does not take: an empty icon
  std::wstring first_difference;
  for (const fs::path& file : files) {
    const std::wstring name = file.stem().wstring() + L".ico";
    const std::vector<std::uint8_t> icon = ReadBytes(out / name);
    if (icon.empty()) {
      ++refused;
    } else if (icon != ReadBytes(reference / name)) {
      if (differ++ == 0) first_difference = name;
    }
  }
  EXPECT_EQ(differ, 0) << "icons that differ from pixvue-convert's, first "
                       << Narrow(first_difference);
  if (sources.empty()) {
    EXPECT_EQ(status, std::optional<DWORD>(0));
    EXPECT_EQ(refused, 0);
  } else {
    std::printf("%d of %d files refused by the program's decoder (empty icons)\n", refused, count);
  }
}

}  // namespace
}  // namespace pixvue::e2e
