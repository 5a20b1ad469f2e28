// pixvue-convert on Linux with named temporary files (the fallback where the file system
// has no unnamed ones): a run killed with SIGKILL in the middle of a large icon leaves its
// temporary file behind, and the next run that writes into that folder removes it once it
// is older than a minute, and leaves every other file there alone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/convert_cli.h"
#include "platform/files.h"
#include "tests/unit/icon/icon_test_support.h"

namespace pixvue {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// pixvue-convert's run with args, in a child process with named temporary files and its
// output thrown away; the child's id.
pid_t StartRun(const std::vector<std::string>& args) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    FileReplacement::UseUnnamedTemporaryFiles(false);
    std::ostringstream out, err;
    std::vector<std::string_view> views(args.begin(), args.end());
    ::_exit(cli::Run(views, {out, err, false}));
  }
  return child;
}

int WaitFor(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

// Our temporary files in folder, with their sizes.
std::vector<std::pair<std::string, std::uintmax_t>> Temporaries(const fs::path& folder) {
  std::vector<std::pair<std::string, std::uintmax_t>> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".pixvue-", 0) != 0) continue;
    const std::uintmax_t size = fs::file_size(entry.path(), error);
    found.emplace_back(name, error ? 0 : size);
  }
  return found;
}

void Age(const fs::path& path, int seconds) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
}

TEST(CliLeftovers, AKilledRunsTemporaryFileIsRemovedByTheNextRunInThatFolder) {
  test::TempFolder dir;
  const fs::path in = dir.Path() / "in";
  const fs::path out = dir.Path() / "out";
  const fs::path ref = dir.Path() / "ref";
  for (const fs::path& folder : {in, out, ref})
    fs::create_directories(folder);
  // Large pictures, each a 16 MiB icon written in one go: the kill comes while one of them
  // is partly written.
  constexpr std::uint32_t kSide = 2048;
  constexpr std::uintmax_t kIconBytes = 22 + 40 + 4ull * kSide * kSide + kSide / 8 * kSide;
  std::vector<std::string> args = {"-q", "-o", out.string()};
  for (std::uint32_t i = 0; i < 6; ++i) {
    const std::string png = (in / ("big" + std::to_string(i) + ".png")).string();
    test::WriteBytes(png, test::MakeRgbaPng(kSide, kSide, test::PatternRgba(kSide, kSide, i + 1)));
    args.push_back(png);
  }

  // Each temporary file is watched for from its making (the folder's events wake this
  // thread at once), and its size from then on: SIGKILL once it is partly written.
  const int events = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(events, 0);
  ASSERT_GE(::inotify_add_watch(events, out.c_str(), IN_CREATE), 0);
  const pid_t killed = StartRun(args);
  ASSERT_GT(killed, 0);
  bool seen = false;
  std::uintmax_t size_at_kill = 0;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!seen && std::chrono::steady_clock::now() < give_up) {
    pollfd wait{events, POLLIN, 0};
    if (::poll(&wait, 1, 1000) <= 0) continue;
    alignas(inotify_event) char buffer[4096];
    const ssize_t got = ::read(events, buffer, sizeof buffer);
    for (ssize_t at = 0; !seen && at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      const std::string name = event->len > 0 ? event->name : "";
      if (name.rfind(".pixvue-", 0) != 0) continue;
      const int file = ::open((out / name).c_str(), O_RDONLY | O_CLOEXEC);
      if (file < 0) continue;
      const auto this_file_until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      struct stat st {};
      while (::fstat(file, &st) == 0 && st.st_nlink > 0 &&
             static_cast<std::uintmax_t>(st.st_size) < kIconBytes / 2 &&
             std::chrono::steady_clock::now() < this_file_until) {
        if (st.st_size >= (1 << 20)) {
          ::kill(killed, SIGKILL);
          seen = true;
          size_at_kill = static_cast<std::uintmax_t>(st.st_size);
          break;
        }
      }
      ::close(file);
    }
  }
  ::close(events);
  if (!seen) ::kill(killed, SIGKILL);
  EXPECT_EQ(WaitFor(killed), 1000 + SIGKILL);
  ASSERT_TRUE(seen) << "no temporary file was seen partly written";

  // Left behind, partly written.
  const auto left = Temporaries(out);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_GE(left[0].second, size_at_kill);
  EXPECT_LT(left[0].second, kIconBytes);
  const fs::path leftover = out / left[0].first;
  Age(leftover, 120);
  // Beside it: a temporary file of another run written half a minute ago, a file of a name
  // like ours and a folder of our name, all as old, which the next run leaves alone.
  const fs::path young = out / ".pixvue-y0ung0.tmp";
  const fs::path similar = out / ".pixvue-Y0UNG0.tmp";
  const fs::path folder = out / ".pixvue-f0ld00.tmp";
  test::WriteBytes(young.string(), {1});
  test::WriteBytes(similar.string(), {2});
  fs::create_directory(folder);
  Age(young, 30);
  Age(similar, 120);
  Age(folder, 120);
  std::vector<std::string> before;
  for (const auto& entry : fs::directory_iterator(out))
    before.push_back(entry.path().filename().string());

  // The next run into the folder: a small picture.
  const std::string small = (in / "small.png").string();
  test::WriteBytes(small, test::MakeRgbaPng(40, 30, test::PatternRgba(40, 30, 9)));
  ASSERT_EQ(WaitFor(StartRun({"-q", "-o", ref.string(), small})), 0);
  ASSERT_EQ(WaitFor(StartRun({"-q", "-o", out.string(), small})), 0);

  EXPECT_FALSE(fs::exists(leftover)) << "the leftover is still there";
  for (const fs::path& kept : {young, similar, folder})
    EXPECT_TRUE(fs::exists(kept)) << kept.filename().string() << " was removed";
  const auto icon = test::ReadBytes((out / "small.ico").string());
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon, test::ReadBytes((ref / "small.ico").string()));
  EXPECT_EQ(icon->size(), 22u + 40 + 40 * 30 * 4 + 8 * 30);
  std::vector<std::string> after;
  for (const auto& entry : fs::directory_iterator(out))
    after.push_back(entry.path().filename().string());
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  before.erase(std::find(before.begin(), before.end(), left[0].first));
  before.push_back("small.ico");
  std::sort(before.begin(), before.end());
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace pixvue
