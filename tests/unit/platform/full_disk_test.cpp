// A full disk never destroys an existing icon: on a small tmpfs filled up, a hard-linked
// icon (which is written in place, so that it stays one file with all its names) is either
// the old icon or the new one, whole, under every name, through the window program's
// converter and through pixvue-convert, for a new icon larger and smaller than the old.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "icon/png_to_icon.h"
#include "tests/unit/icon/icon_test_support.h"

namespace pixvue {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// Runs body in a child process with a mount namespace of its own, in which a tmpfs of
// bytes is mounted at mount (gone with the child). Gives what body found wrong (empty:
// nothing), or "skip: " and why the mount could not be made.
std::string OnSmallTmpfs(const std::string& mount, std::size_t bytes,
                         const std::function<std::string()>& body) {
  int report[2];
  if (::pipe(report) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    std::string text;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::unshare(CLONE_NEWNS) != 0) {
      text = std::string("skip: no mount namespace: ") + std::strerror(errno);
    } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
               ::mount("tmpfs", mount.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      text = std::string("skip: no tmpfs mount: ") + std::strerror(errno);
    } else {
      text = body();
    }
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(report[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(report[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status)) text += "the child ended by signal " + std::to_string(WTERMSIG(status));
  return text;
}

// Fills the file system of folder up, then gives back free bytes of it (in whole pages).
bool FillUp(const std::string& folder, std::size_t free) {
  const std::string filler = folder + "/filler";
  const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  static const std::uint8_t kBlock[4096] = {1};
  off_t size = 0;
  for (ssize_t n; (n = ::write(fd, kBlock, sizeof kBlock)) > 0;)
    size += n;
  const bool full = errno == ENOSPC;
  const bool freed = free == 0 || ::ftruncate(fd, size - static_cast<off_t>(free)) == 0;
  ::close(fd);
  return full && freed;
}

std::uint64_t FreeBytes(const std::string& folder) {
  struct statvfs vfs {};
  if (::statvfs(folder.c_str(), &vfs) != 0) return 0;
  return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

// pixvue-convert run on argv (as given, no shell); its exit status, its stderr in err.
int RunConvert(const std::vector<std::string>& args, const std::string& err_path,
               std::string& err) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    const int to = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(to, 2);
    std::vector<char*> argv;
    std::string program = PIXVUE_CONVERT_PROGRAM;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& arg : copies)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  const auto text = test::ReadBytes(err_path);
  err = text ? std::string(text->begin(), text->end()) : std::string();
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000;
}

struct Case {
  const char* what;
  std::uint32_t old_size;  // the old icon's picture, square, in pixels
  std::uint32_t new_size;
  std::size_t free;  // bytes left free once the old icon is there
};

TEST(FullDisk, AHardLinkedIconIsTheOldOneOrTheNewOneWhole) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "mounting a small tmpfs needs root: the full-disk cases are not run";
  }
  test::TempFolder work;
  const std::string mount = work / "disk";
  fs::create_directory(mount);
  // The new icons, written where there is room, are what the full disk must end up with
  // when they fit.
  const std::string pics = work / "pics";
  const std::string room = work / "room";
  fs::create_directories(pics);
  fs::create_directories(room);
  const auto icon_of = [&](std::uint32_t size, std::uint32_t seed) {
    std::string name = std::to_string(size);
    name += '-';
    name += std::to_string(seed);
    const std::string png = pics + "/" + name + ".png";
    test::WriteBytes(png, test::MakeRgbaPng(size, size, test::PatternRgba(size, size, seed)));
    TZEPngToIcon converter;
    EXPECT_TRUE(
        converter.ConvertFile(png, room + "/" + name + ".ico", FailedPngPolicy::CreateEmptyIcon)
            .ok());
    return std::make_pair(png, test::ReadBytes(room + "/" + name + ".ico").value_or(Bytes{}));
  };

  // 64 px: 16,958 bytes; 96 px: 38,078 (about 21 KB more); 32 px: 4,286.
  const Case cases[] = {
      {"growing, disk full", 64, 96, 0},
      {"growing, 8 KiB free", 64, 96, 8192},
      {"shrinking, disk full", 64, 32, 0},
  };
  std::uint32_t seed = 1;
  for (const bool via_program : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (via_program ? ", pixvue-convert" : ", converter"));
      const auto [old_png, old_icon] = icon_of(c.old_size, seed++);
      const auto [new_png, new_icon] = icon_of(c.new_size, seed++);
      ASSERT_FALSE(old_icon.empty() || new_icon.empty());
      const bool fits = new_icon.size() <= old_icon.size();
      // The new PNG under the old icon's name, so that pixvue-convert names its icon alike.
      const std::string source = work / "app.png";
      fs::copy_file(new_png, source, fs::copy_options::overwrite_existing);

      const std::string report = OnSmallTmpfs(mount, 256 * 1024, [&]() -> std::string {
        const std::string icons = mount + "/icons";
        const std::string icon = icons + "/app.ico";
        const std::string link = icons + "/app-link.ico";
        fs::create_directory(icons);
        test::WriteBytes(icon, old_icon);
        fs::create_hard_link(icon, link);
        if (!FillUp(mount, c.free)) return "could not fill the disk";
        const std::uint64_t free_before = FreeBytes(mount);

        std::string wrong;
        if (via_program) {
          std::string err;
          const int status = RunConvert({"-o", icons, source}, work / "stderr.txt", err);
          const std::string said = "pixvue-convert: " + source + ": cannot write " + icon +
                                   ": no space left on the device\n";
          if (fits && (status != 0 || !err.empty())) {
            wrong += "exit " + std::to_string(status) + ", said: " + err + "; ";
          }
          if (!fits && (status != 1 || err != said)) {
            wrong += "exit " + std::to_string(status) + ", said: " + err + "; ";
          }
        } else {
          TZEPngToIcon converter;
          const ConvertResult result =
              converter.ConvertFile(source, icon, FailedPngPolicy::CreateEmptyIcon);
          if (fits != result.ok()) wrong += ConvertResultText(result, icon) + "; ";
          if (!fits && (result.Outcome != ConvertOutcome::WriteFailed ||
                        result.Write.File != FileError::NoSpace)) {
            wrong += "not \"no space\": " + ConvertResultText(result, icon) + "; ";
          }
        }
        const Bytes& want = fits ? new_icon : old_icon;
        for (const std::string& name : {icon, link}) {
          const auto now = test::ReadBytes(name);
          if (!now || *now != want) {
            wrong += name + " is " + (now ? std::to_string(now->size()) : "missing") +
                     " bytes, not the " + (fits ? "new" : "old") + " icon's " +
                     std::to_string(want.size()) + "; ";
          }
        }
        struct stat st {};
        if (::stat(icon.c_str(), &st) != 0 || st.st_nlink != 2) wrong += "the links are gone; ";
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(icons))
          names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        if (names != std::vector<std::string>{"app-link.ico", "app.ico"}) {
          wrong += "the folder holds " + std::to_string(names.size()) + " names; ";
        }
        // A failure keeps none of the room it took.
        const std::uint64_t free_after = FreeBytes(mount);
        if (!fits && free_after != free_before) {
          wrong += "free space " + std::to_string(free_before) + " became " +
                   std::to_string(free_after) + "; ";
        }
        return wrong;
      });
      if (report.rfind("skip: ", 0) == 0) GTEST_SKIP() << report.substr(6);
      EXPECT_EQ(report, "");
    }
}

}  // namespace
}  // namespace pixvue
