// A kill -9 of the real pixvue.exe in the middle of "Create all list icon" leaves its named
// temporary file in the output folder (Windows has no unnamed files); the next conversion
// into that folder removes it once it is older than a minute, leaves everything else there
// alone, and writes its icon whole.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/scoped_win.h"
#include "running_app.h"
#include "window_probe.h"
#include "workflow_support.h"

namespace pixvue::e2e {
namespace {

// A fresh folder for the test under the system's temporary folder, /tmp as Wine shows it
// (Z:\tmp), so that the Linux program that does the kill sees it too; its name has no dot.
fs::path FolderUnderTmp(const std::string& why) {
  const fs::path tmp = L"Z:\\tmp";
  std::error_code error;
  if (!fs::is_directory(tmp, error)) return {};
  const fs::path folder =
      tmp / (L"pixvue-" + Widen(why) + L"-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
             std::to_wstring(::GetTickCount()));
  fs::remove_all(folder, error);
  fs::create_directories(folder, error);
  return error ? fs::path() : folder;
}

// Removes the folder when the test ends, whatever happened.
struct RemovedAfter {
  fs::path folder;
  ~RemovedAfter() {
    std::error_code ignored;
    if (!folder.empty()) fs::remove_all(folder, ignored);
  }
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The temporary files of ours in a folder (the pattern as the program makes its names).
std::vector<std::wstring> Temporaries(const fs::path& folder) {
  std::vector<std::wstring> names;
  for (const std::wstring& name : FolderEntries(folder)) {
    if (name.size() == 18 && name.rfind(L".pixvue-", 0) == 0 && name.substr(14) == L".tmp") {
      names.push_back(name);
    }
  }
  return names;
}

// Sets a file's or a folder's last write time to seconds ago.
bool Age(const fs::path& path, int seconds) {
  win32::UniqueFile file(::CreateFileW(
      path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return false;
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER ticks{};
  ticks.LowPart = now.dwLowDateTime;
  ticks.HighPart = now.dwHighDateTime;
  ticks.QuadPart -= static_cast<ULONGLONG>(seconds) * 10000000;
  const FILETIME then{ticks.LowPart, ticks.HighPart};
  return ::SetFileTime(file.Get(), nullptr, nullptr, &then) != 0;
}

TEST(LeftoverTemporary, AKillMidBatchLeavesOneThatTheNextConversionRemoves) {
  const fs::path root = FolderUnderTmp("leftovers");
  if (root.empty()) GTEST_SKIP() << "no Z:\\tmp here: this test needs Wine's view of /tmp";
  RemovedAfter cleanup{root};
  const fs::path pics = root / L"pics";
  const fs::path out = root / L"out";
  fs::create_directories(pics);
  fs::create_directories(out);
  // Large pictures: each icon is 64 MiB, written in one go, so that the kill finds one
  // partly written.
  constexpr int kSide = 4096;
  constexpr std::uint64_t kIconBytes = 22 + 40 + 4ull * kSide * kSide + kSide / 8ull * kSide;
  std::vector<std::wstring> listed;
  for (int i = 0; i < 6; ++i) {
    const fs::path png = pics / (L"big" + std::to_wstring(i) + L".png");
    ASSERT_TRUE(WriteSolidPng(png, kSide, kSide, RGB(40 * i, 90, 200 - 30 * i), kFrame));
    listed.push_back(WinPath(png));
  }
  const fs::path small = pics / L"small.png";
  ASSERT_TRUE(WriteSolidPng(small, kPictureA));
  const std::vector<std::uint8_t> small_icon = ReferenceIcon(small, root);
  ASSERT_FALSE(small_icon.empty());

  // The run that is killed: started with a marker argument (which the program ignores) by
  // which the Linux side finds its process.
  const std::string marker = "leftover-marker-" + std::to_string(::GetCurrentProcessId()) + "-" +
                             std::to_string(::GetTickCount());
  const fs::path ready = root / L"kill-ready.txt";
  const fs::path result = root / L"kill-result.txt";
  std::string said;
  {
    RunningApp killed(marker, Narrow(WinPath(root)));
    ASSERT_NE(killed.Window(), nullptr) << "no main window";
    const MainControls c = FindControls(killed);
    ASSERT_TRUE(c.Found());
    ASSERT_EQ(TypeOutputFolder(killed, c, WinPath(out)), "");
    std::string why;
    ASSERT_TRUE(InjectDrop(killed.Process(), killed.Window(), listed, &why)) << why;
    ASSERT_EQ(InputBarrier(killed, c), "");
    ASSERT_EQ(ListItems(c.FileList), listed);

    const std::string command = "/usr/bin/python3 \"" PIXVUE_LEFTOVER_KILL "\" --marker " + marker +
                                " --folder \"" + UnixPath(out) + "\" --min " +
                                std::to_string(1 << 20) + " --max " +
                                std::to_string(kIconBytes / 2) + " --ready \"" + UnixPath(ready) +
                                "\" --result \"" + UnixPath(result) + "\" --timeout 90";
    ASSERT_TRUE(StartUnixProgram(command)) << command;
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(ready) || fs::exists(result); }, 30000))
        << "the Linux side never started watching";
    ASSERT_TRUE(fs::exists(ready)) << ReadText(result);

    ASSERT_TRUE(BringToFront(killed.Window()));
    ClickIn(c.CreateAll);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(result); }, 100000)) << "no word from the kill";
    said = ReadText(result);
    ASSERT_EQ(said.rfind("killed ", 0), 0u) << said;
    // Ended by the kill, with nothing of its own run on the way out.
    ASSERT_TRUE(killed.Process().WaitForExit(20000).has_value()) << "still running after SIGKILL";
  }
  std::printf("the Linux side: %s\n", said.c_str());

  // What the kill left: one temporary file, partly written, the one the kill saw.
  std::istringstream words(said);
  std::string word, seen_name;
  std::uint64_t seen_size = 0;
  words >> word >> seen_name >> seen_size;
  const std::vector<std::wstring> left = Temporaries(out);
  ASSERT_EQ(left, std::vector<std::wstring>{Widen(seen_name)});
  const fs::path leftover = out / left[0];
  const std::uint64_t left_size = fs::file_size(leftover);
  std::printf("left behind: %s, %llu of %llu bytes\n", seen_name.c_str(),
              static_cast<unsigned long long>(left_size),
              static_cast<unsigned long long>(kIconBytes));
  EXPECT_GE(left_size, seen_size);
  EXPECT_LT(left_size, kIconBytes);
  // Every icon of the run that took its place is whole.
  for (const std::wstring& name : FolderEntries(out)) {
    if (name.size() > 4 && name.substr(name.size() - 4) == L".ico") {
      EXPECT_EQ(fs::file_size(out / name), kIconBytes) << Narrow(name);
    }
  }

  // A minute later, and beside it what must stay: a temporary file of another run written
  // half a minute ago, a file with a name like ours and a folder of our name, as old.
  ASSERT_TRUE(Age(leftover, 120));
  const fs::path young = out / L".pixvue-y0ung0.tmp";
  const fs::path similar = out / L".pixvue-s1mlr.tmp";
  const fs::path folder = out / L".pixvue-f0ld00.tmp";
  ASSERT_TRUE(WriteBytes(young, {1}));
  ASSERT_TRUE(WriteBytes(similar, {2}));
  fs::create_directory(folder);
  ASSERT_TRUE(Age(young, 30));
  ASSERT_TRUE(Age(similar, 120));
  ASSERT_TRUE(Age(folder, 120));
  std::vector<std::wstring> want = FolderEntries(out);
  want.erase(std::find(want.begin(), want.end(), left[0]));
  want.push_back(L"small.ico");
  std::sort(want.begin(), want.end());

  // The next conversion into the folder, in a new run of the program.
  {
    ClosingApp run(root);
    ASSERT_NE(run.app.Window(), nullptr) << "no main window";
    ASSERT_TRUE(run.c.Found());
    ASSERT_EQ(TypeOutputFolder(run.app, run.c, WinPath(out)), "");
    std::string why;
    ASSERT_TRUE(InjectDrop(run.app.Process(), run.app.Window(), {WinPath(small)}, &why)) << why;
    ASSERT_EQ(InputBarrier(run.app, run.c), "");
    ASSERT_EQ(ClickAndSettle(run.app, run.c, run.c.CreateAll), "");
    SaveShot(run.app, "leftover-after-next-run");
  }
  EXPECT_FALSE(fs::exists(leftover)) << "the leftover is still there";
  EXPECT_EQ(FolderEntries(out), want);
  EXPECT_TRUE(ReadBytes(out / L"small.ico") == small_icon) << "the new icon is not whole";
}

}  // namespace
}  // namespace pixvue::e2e
