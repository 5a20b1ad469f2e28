// The real program, run as a user runs it: exit status, standard error and the files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

#include "tests/unit/icon/icon_test_support.h"

namespace pixvue {
namespace {

using test::Bytes;

struct Ran {
  int status = -1;
  std::string out, err;
};

// How the program is started: before its name (another user, another mount namespace),
// where its standard output goes (empty: a file that is read back) and where its input
// comes from (a shell pipeline ending in "|", or a redirection).
struct Start {
  std::string before;
  std::string stdout_to;
  std::string stdin_from = "</dev/null";
  std::string pipe_from;
};

Ran RunProgram(const test::TempFolder& dir, const std::string& args, const Start& start = {}) {
  const std::string out = dir / "stdout.txt";
  const std::string err = dir / "stderr.txt";
  const std::string command = start.pipe_from + start.before + " '" PIXVUE_CONVERT_PROGRAM "' " +
                              args + " >'" + (start.stdout_to.empty() ? out : start.stdout_to) +
                              "' 2>'" + err + "' " +
                              (start.pipe_from.empty() ? start.stdin_from : "");
  const int raw = std::system(command.c_str());
  Ran ran;
  if (raw != -1 && WIFEXITED(raw)) ran.status = WEXITSTATUS(raw);
  const auto o = test::ReadBytes(out);
  const auto e = test::ReadBytes(err);
  if (o) ran.out.assign(o->begin(), o->end());
  if (e) ran.err.assign(e->begin(), e->end());
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return ran;
}

std::string Quoted(const std::string& path) {
  return "'" + path + "'";
}

TEST(CliProgram, ExitStatusMessagesAndFiles) {
  test::TempFolder dir;
  test::TempFolder out;
  test::WriteBytes(dir / "a.png", test::MakeRgbaPng(2, 2, test::PatternRgba(2, 2)));
  test::WriteBytes(dir / "b.png", test::MakeRgbaPng(48, 48, test::PatternRgba(48, 48)));
  test::WriteBytes(dir / "bad.png", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});

  Ran ran = RunProgram(
      dir, "-v -o '" + out.Str() + "' '" + (dir / "a.png") + "' '" + (dir / "b.png") + "'");
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, (out / "a.ico") + "\n" + (out / "b.ico") + "\n");
  EXPECT_EQ(ran.err, "");
  EXPECT_EQ(test::ReadBytes(out / "b.ico")->size(), 9662u);

  ran = RunProgram(dir, "-o '" + out.Str() + "' '" + (dir / "bad.png") + "' '" +
                            (dir / "none.png") + "' '" + (dir / "a.png") + "'");
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out, "");
  EXPECT_NE(ran.err.find("pixvue-convert: " + (dir / "bad.png") + ": "), std::string::npos)
      << ran.err;
  EXPECT_NE(ran.err.find("pixvue-convert: " + (dir / "none.png") + ": no such file\n"),
            std::string::npos)
      << ran.err;
  EXPECT_EQ(out.Names(), (std::vector<std::string>{"a.ico", "b.ico"}));

  ran = RunProgram(dir, "");
  EXPECT_EQ(ran.status, 2);
  EXPECT_NE(ran.err.find("usage: pixvue-convert"), std::string::npos);
  ran = RunProgram(dir, "--version");
  EXPECT_EQ(ran.status, 0);
  EXPECT_TRUE(ran.out.starts_with("pixvue-convert 1.0.0\nLicense: ")) << ran.out;
}

// Like other command-line tools, a full standard output is an error: exit status 1 and a
// message, also when everything else worked.
TEST(CliProgram, AFailedWriteToStandardOutputIsExitStatusOne) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  test::TempFolder dir;
  const std::string png = dir / "a.png";
  test::WriteBytes(png, test::MakeRgbaPng(2, 2, test::PatternRgba(2, 2)));
  const std::string message =
      "pixvue-convert: write error on standard output: no space left on device\n";
  for (const std::string& args :
       std::vector<std::string>{"--help", "--version", "--vers", "-v " + Quoted(png),
                                "--list " + Quoted(dir / "a.ico")}) {
    Start start;
    start.stdout_to = "/dev/full";
    const Ran ran = RunProgram(dir, args, start);
    EXPECT_EQ(ran.status, 1) << args;
    EXPECT_EQ(ran.err, message) << args;
  }
  EXPECT_EQ(test::ReadBytes(dir / "a.ico")->size(), 22u + 40 + 16 + 8);  // written all the same
  // Without -v nothing goes to standard output, and nothing fails.
  Start start;
  start.stdout_to = "/dev/full";
  EXPECT_EQ(RunProgram(dir, Quoted(png), start).status, 0);
}

// Thousands of paths from find -print0 through a pipe, and a list by lines from a file.
TEST(CliProgram, ThousandsOfPathsFromFindThroughStandardInput) {
  test::TempFolder dir;
  test::TempFolder out;
  const test::Bytes png = test::MakeRgbaPng(1, 1, test::PatternRgba(1, 1));
  constexpr int kFiles = 3000;
  for (int i = 0; i < kFiles; ++i) {
    std::filesystem::create_directories(dir.Path() / ("d" + std::to_string(i % 7)));
    test::WriteBytes(dir / ("d" + std::to_string(i % 7) + "/icon\n" + std::to_string(i) + ".png"),
                     png);
  }
  Start start;
  start.pipe_from = "find " + Quoted(dir.Str()) + " -name '*.png' -print0 | ";
  Ran ran = RunProgram(out, "-0 --files-from - -o " + Quoted(out.Str()), start);
  EXPECT_EQ(ran.status, 0) << ran.err.substr(0, 500);
  EXPECT_EQ(ran.err, "");
  std::size_t icons = 0;
  for (const auto& entry : std::filesystem::directory_iterator(out.Path()))
    icons += entry.path().extension() == ".ico" ? 1 : 0;
  EXPECT_EQ(icons, static_cast<std::size_t>(kFiles));

  // The same by lines: the newlines in the names split them, and each half is missing.
  start.pipe_from = "find " + Quoted(dir.Str() + "/d0") + " -name 'icon*0.png' | ";
  ran = RunProgram(out, "--files-from=- -q -o " + Quoted(out.Str()), start);
  EXPECT_EQ(ran.status, 1);
  EXPECT_NE(ran.err.find("/d0/icon: no such file\n"), std::string::npos) << ran.err.substr(0, 300);
}

// A folder that cannot be listed: a message, and the rest of the tree is converted. As
// root a folder's mode does not stop listing it, so the program then runs as "nobody".
TEST(CliProgram, AnUnreadableFolderIsReportedAndTheRestConverted) {
  test::TempFolder dir;
  test::TempFolder out;
  const test::Bytes png = test::MakeRgbaPng(1, 1, test::PatternRgba(1, 1));
  std::filesystem::create_directories(dir.Path() / "tree/locked");
  std::filesystem::create_directories(dir.Path() / "tree/open");
  test::WriteBytes(dir / "tree/a.png", png);
  test::WriteBytes(dir / "tree/locked/hidden.png", png);
  test::WriteBytes(dir / "tree/open/z.png", png);
  Start start;
  if (::geteuid() == 0) {
    if (std::system("command -v setpriv >/dev/null") != 0) {
      GTEST_SKIP() << "running as root without setpriv: no way to make a folder unreadable";
    }
    start.before = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    for (const auto& path : {dir.Path(), dir.Path() / "tree", dir.Path() / "tree/open"})
      std::filesystem::permissions(path, std::filesystem::perms::all);
    std::filesystem::permissions(out.Path(), std::filesystem::perms::all);
  }
  std::filesystem::permissions(dir.Path() / "tree/locked", std::filesystem::perms::none);

  const Ran ran = RunProgram(out, "-r -o " + Quoted(out.Str()) + " " + Quoted(dir / "tree"), start);
  std::filesystem::permissions(dir.Path() / "tree/locked", std::filesystem::perms::owner_all);
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.err, "pixvue-convert: " + (dir / "tree/locked") +
                         ": cannot read the folder: permission denied\n");
  EXPECT_TRUE(std::filesystem::exists(out.Path() / "a.ico"));
  EXPECT_TRUE(std::filesystem::exists(out.Path() / "open/z.ico"));
  EXPECT_FALSE(std::filesystem::exists(out.Path() / "locked"));
}

// A folder mounted inside itself is walked once: the walk ends where it meets it again.
TEST(CliProgram, AFolderMountedBelowItselfIsWalkedOnce) {
  if (::geteuid() != 0 || std::system("command -v unshare >/dev/null") != 0) {
    GTEST_SKIP() << "a bind mount needs root and unshare";
  }
  test::TempFolder dir;
  test::TempFolder out;
  std::filesystem::create_directories(dir.Path() / "tree/sub/loop");
  test::WriteBytes(dir / "tree/a.png", test::MakeRgbaPng(1, 1, test::PatternRgba(1, 1)));
  Start start;
  start.before = "unshare -m sh -c 'mount --bind " + (dir / "tree") + " " +
                 (dir / "tree/sub/loop") + " && exec \"$0\" \"$@\"'";
  const Ran ran =
      RunProgram(dir, "-r -v -o " + Quoted(out.Str()) + " " + Quoted(dir / "tree"), start);
  if (ran.err.find("mount") != std::string::npos) GTEST_SKIP() << "no bind mount here: " << ran.err;
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out, (out / "a.ico") + "\n");
  EXPECT_EQ(ran.err, "pixvue-convert: " + (dir / "tree/sub/loop") +
                         ": skipped: the same folder again below itself\n");
}

// The file system's own reasons, in its words: a name over the limit, a read-only mount.
TEST(CliProgram, NamesTooLongAndReadOnlyFileSystemsAreSaidSo) {
  test::TempFolder dir;
  const test::Bytes png = test::MakeRgbaPng(1, 1, test::PatternRgba(1, 1));
  const std::string long_name = dir / std::string(254, 'n');  // its icon's name is 258 bytes
  test::WriteBytes(long_name, png);
  Ran ran = RunProgram(dir, Quoted(long_name));
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.err, "pixvue-convert: " + long_name + ": cannot write " + long_name +
                         ".ico: file name too long\n");

  if (::geteuid() != 0 || std::system("command -v unshare >/dev/null") != 0) {
    GTEST_SKIP() << "a read-only mount needs root and unshare";
  }
  const std::string mount = dir / "ro";
  std::filesystem::create_directory(mount);
  const std::string a = dir / "a.png";
  test::WriteBytes(a, png);
  Start start;
  start.before =
      "unshare -m sh -c 'mount -t tmpfs -o ro tmpfs " + mount + " && exec \"$0\" \"$@\"'";
  ran = RunProgram(dir, "-o " + Quoted(mount) + " " + Quoted(a), start);
  if (ran.status == 32 || ran.err.find("mount") != std::string::npos) {
    GTEST_SKIP() << "no read-only mount here: " << ran.err;
  }
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.err,
            "pixvue-convert: " + a + ": cannot write " + mount + "/a.ico: read-only file system\n");
}

// -j as a user who may not write some of the old icons: the read-only ones are refused on
// several threads as on one, with the same messages in the same order, and stay as they
// were. (Root may write them, so as root the program runs as "nobody".)
TEST(CliProgram, ReadOnlyIconsAreRefusedAlikeOnSeveralThreads) {
  namespace fs = std::filesystem;
  test::TempFolder dir;
  Start start;
  if (::geteuid() == 0) {
    if (std::system("command -v setpriv >/dev/null") != 0) {
      GTEST_SKIP() << "running as root without setpriv: every icon could be written";
    }
    start.before = "setpriv --reuid=65534 --regid=65534 --clear-groups";
  }
  std::string args;
  const auto make = [&] {
    fs::remove_all(dir.Path() / "in");
    fs::remove_all(dir.Path() / "out");
    fs::create_directories(dir.Path() / "in");
    fs::create_directories(dir.Path() / "out");
    args.clear();
    for (int i = 0; i < 20; ++i) {
      const std::string name = "p" + std::to_string(i);
      const auto size = 1 + static_cast<std::uint32_t>(i % 6);
      test::WriteBytes(dir / ("in/" + name + ".png"),
                       test::MakeRgbaPng(size, size, test::PatternRgba(size, size, i)));
      args += " " + Quoted(dir / ("in/" + name + ".png"));
      if (i % 4 == 1) {
        test::WriteBytes(dir / ("out/" + name + ".ico"), test::Bytes(30, 7));
        fs::permissions(dir.Path() / "out" / (name + ".ico"),
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
      }
    }
    for (const auto& folder : {dir.Path(), dir.Path() / "in", dir.Path() / "out"})
      fs::permissions(folder, fs::perms::all);
  };
  const auto icons = [&] {
    std::map<std::string, test::Bytes> files;
    for (const auto& entry : fs::directory_iterator(dir.Path() / "out"))
      files[entry.path().filename().string()] = *test::ReadBytes(entry.path().string());
    return files;
  };
  std::vector<Ran> runs;
  std::vector<std::map<std::string, test::Bytes>> files;
  for (const char* jobs : {"1", "4"}) {
    make();
    runs.push_back(
        RunProgram(dir, std::string("-v -j ") + jobs + " -o " + Quoted(dir / "out") + args, start));
    files.push_back(icons());
  }
  EXPECT_EQ(runs[0].status, 1);
  EXPECT_NE(runs[0].err.find("pixvue-convert: " + (dir / "in/p5.png") + ": cannot write " +
                             (dir / "out/p5.ico") + ": permission denied\n"),
            std::string::npos)
      << runs[0].err;
  EXPECT_EQ(files[0].size(), 20u);
  EXPECT_EQ(files[0]["p5.ico"], test::Bytes(30, 7));
  EXPECT_EQ(runs[1].status, runs[0].status);
  EXPECT_EQ(runs[1].out, runs[0].out);
  EXPECT_EQ(runs[1].err, runs[0].err);
  EXPECT_EQ(files[1], files[0]);
}

}  // namespace
}  // namespace pixvue
