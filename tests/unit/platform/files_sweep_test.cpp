// Leftover temporary files: a run that a kill ended leaves its named temporary file behind,
// and a later run removes it when it first writes into that folder. Only a file of our
// name, older than a minute and open nowhere is removed; everything else stays.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/unit/icon/icon_test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace pixvue {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// Sets a file's (or a folder's) last write time to seconds ago, also while another handle
// has the file open for writing.
void Age(const fs::path& path, int seconds) {
#ifdef _WIN32
  const HANDLE file = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path.string();
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER ticks{};
  ticks.LowPart = now.dwLowDateTime;
  ticks.HighPart = now.dwHighDateTime;
  ticks.QuadPart -= static_cast<ULONGLONG>(seconds) * 10000000;
  const FILETIME then{ticks.LowPart, ticks.HighPart};
  EXPECT_TRUE(::SetFileTime(file, nullptr, nullptr, &then));
  ::CloseHandle(file);
#else
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
#endif
}

// The temporary files of ours in a folder.
std::vector<std::string> Temporaries(const test::TempFolder& folder) {
  std::vector<std::string> names;
  for (const std::string& name : folder.Names()) {
    if (name.rfind(".pixvue-", 0) == 0) names.push_back(name);
  }
  return names;
}

class NamedTemporaryFiles : public ::testing::Test {
 protected:
  void SetUp() override { FileReplacement::UseUnnamedTemporaryFiles(false); }
  void TearDown() override { FileReplacement::UseUnnamedTemporaryFiles(true); }
  test::TempFolder folder_;
};

TEST_F(NamedTemporaryFiles, OnlyOurStaleFilesAreRemoved) {
  struct Entry {
    const char* name;
    int age;  // seconds since its last write
    bool removed;
  };
  const Entry files[] = {
      {".pixvue-k2x9q0.tmp", 120, true},  // ours, two minutes old
      {".pixvue-7abcde.tmp", 3600, true},
      {".pixvue-m0n1p2.tmp", 30, false},  // ours, written half a minute ago
      {".pixvue-m0n1p3.tmp", 0, false},
      // Names like ours that are not ours.
      {".pixvue-QRS789.tmp", 120, false},
      {".pixvue-k2x9q.tmp", 120, false},
      {".pixvue-k2x9q01.tmp", 120, false},
      {".pixvue-k2x_q0.tmp", 120, false},
      {".pixvue-u7x9q0.TMP", 120, false},
      {".pixvue-k2x9q0.tmp~", 120, false},
      {"x.pixvue-k2x9q0.tmp", 120, false},
      {"pixvue-k2x9q0.tmp", 120, false},
      {".pixvue-k2x9q0.tmpx", 120, false},
      {"logo.ico", 120, false},
  };
  std::vector<std::string> kept;
  for (const Entry& entry : files) {
    const std::string path = folder_ / entry.name;
    test::WriteBytes(path, {1, 2, 3});
    Age(path, entry.age);
    if (!entry.removed) kept.push_back(entry.name);
  }
  // A folder of our name stays, with what it holds.
  fs::create_directory(folder_.Path() / ".pixvue-d1r000.tmp");
  test::WriteBytes(folder_ / ".pixvue-d1r000.tmp/.pixvue-d1r001.tmp", {4});
  Age(folder_.Path() / ".pixvue-d1r000.tmp/.pixvue-d1r001.tmp", 600);
  Age(folder_.Path() / ".pixvue-d1r000.tmp", 600);
  kept.push_back(".pixvue-d1r000.tmp");
#ifndef _WIN32
  // Links of our name stay, and so do the files they lead to; so does a pipe, which is
  // never opened (an open could wait for a writer).
  test::WriteBytes(folder_ / "target.ico", {5, 6});
  Age(folder_.Path() / "target.ico", 600);
  kept.push_back("target.ico");
  const std::pair<const char*, const char*> links[] = {{".pixvue-l1nk00.tmp", "target.ico"},
                                                       {".pixvue-l1nk01.tmp", "nowhere"}};
  for (const auto& [link, target] : links) {
    fs::create_symlink(target, folder_.Path() / link);
    const timespec old[2] = {{::time(nullptr) - 600, 0}, {::time(nullptr) - 600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder_ / link).c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
    kept.push_back(link);
  }
  ASSERT_EQ(::mkfifo((folder_ / ".pixvue-f1f000.tmp").c_str(), 0666), 0);
  Age(folder_.Path() / ".pixvue-f1f000.tmp", 600);
  kept.push_back(".pixvue-f1f000.tmp");
#endif
  std::sort(kept.begin(), kept.end());

  // With and without a separator at the end.
  EXPECT_EQ(RemoveStaleTemporaryFiles(folder_.Str()), 2u);
  EXPECT_EQ(folder_.Names(), kept);
  EXPECT_EQ(RemoveStaleTemporaryFiles(folder_.Str() + "/"), 0u);
  EXPECT_EQ(folder_.Names(), kept);
  EXPECT_EQ(test::ReadBytes(folder_ / ".pixvue-d1r000.tmp/.pixvue-d1r001.tmp"), Bytes{4});
  EXPECT_EQ(RemoveStaleTemporaryFiles(folder_ / "missing"), 0u);
}

// A file another replacement is writing is never removed, however old it looks: its writer
// has it open (and locked) from its making until it takes the target's place.
TEST_F(NamedTemporaryFiles, AFileBeingWrittenStaysHoweverOld) {
  const std::string path = folder_ / "busy.ico";
  test::WriteBytes(path, {9, 9, 9});
  FileReplacement writer;
  ASSERT_EQ(writer.Begin(path), FileError::None);
  ASSERT_EQ(writer.Stream().Write("new", 3), 3u);
  const std::vector<std::string> in_flight = Temporaries(folder_);
  ASSERT_EQ(in_flight.size(), 1u);
  Age(folder_.Path() / in_flight[0], 3600);
  EXPECT_EQ(RemoveStaleTemporaryFiles(folder_.Str()), 0u);
  EXPECT_EQ(Temporaries(folder_), in_flight);
  // Written on and put in place as if nothing had happened.
  ASSERT_EQ(writer.Stream().Write("!", 1), 1u);
  ASSERT_EQ(writer.Commit(), FileError::None);
  EXPECT_EQ(test::ReadBytes(path), (Bytes{'n', 'e', 'w', '!'}));
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"busy.ico"});
}

TEST_F(NamedTemporaryFiles, TheFirstFileBegunInAFolderSweepsItAndLaterOnesDoNot) {
  const std::string leftover = folder_ / ".pixvue-0ld000.tmp";
  test::WriteBytes(leftover, Bytes(4096, 0x11));
  Age(leftover, 120);
  {
    FileReplacement file;
    ASSERT_EQ(file.Begin(folder_ / "a.ico"), FileError::None);
    ASSERT_EQ(file.Stream().Write("a", 1), 1u);
    ASSERT_EQ(file.Commit(), FileError::None);
  }
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"a.ico"});
  // Once per folder in a run: a leftover that turns up later waits for the next run.
  test::WriteBytes(leftover, Bytes(4096, 0x22));
  Age(leftover, 120);
  for (const char* name : {"b.ico", "a.ico"}) {
    FileReplacement file;
    ASSERT_EQ(file.Begin(folder_ / name), FileError::None);
    ASSERT_EQ(file.Stream().Write("b", 1), 1u);
    ASSERT_EQ(file.Commit(), FileError::None);
  }
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{".pixvue-0ld000.tmp", "a.ico", "b.ico"}));
}

#ifndef _WIN32
// Another process writing a temporary file keeps it while it lives, however old the file
// looks; once a kill has ended it, the file is a leftover and goes.
TEST_F(NamedTemporaryFiles, AnotherProcessesFileStaysUntilAKillEndsIt) {
  const std::string path = folder_ / "other.ico";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    FileReplacement file;
    if (file.Begin(path) != FileError::None || file.Stream().Write("partly", 6) != 6 ||
        !file.Stream().Seek(6)) {  // the gathered bytes reach the file
      ::_exit(2);
    }
    if (::write(ready[1], "r", 1) != 1) ::_exit(3);
    for (;;)
      ::pause();
  }
  ::close(ready[1]);
  char got = 0;
  ASSERT_EQ(::read(ready[0], &got, 1), 1) << "the writer ended early";
  ::close(ready[0]);
  const std::vector<std::string> in_flight = Temporaries(folder_);
  ASSERT_EQ(in_flight.size(), 1u);
  Age(folder_.Path() / in_flight[0], 3600);
  EXPECT_EQ(RemoveStaleTemporaryFiles(folder_.Str()), 0u);
  EXPECT_EQ(Temporaries(folder_), in_flight);

  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  // Left behind, and not removed while it is younger than a minute.
  ASSERT_EQ(Temporaries(folder_), in_flight);
  EXPECT_EQ(test::ReadBytes(folder_ / in_flight[0]), (Bytes{'p', 'a', 'r', 't', 'l', 'y'}));
  Age(folder_.Path() / in_flight[0], 59);
  EXPECT_EQ(RemoveStaleTemporaryFiles(folder_.Str()), 0u);
  Age(folder_.Path() / in_flight[0], 61);
  EXPECT_EQ(RemoveStaleTemporaryFiles(folder_.Str()), 1u);
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{});
}
#endif

}  // namespace
}  // namespace pixvue
