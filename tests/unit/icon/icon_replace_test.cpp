// Writing icon files around what is already there: an icon is seen under its name only
// complete, a failure leaves the old icon (or none) and no temporary file, and replacing
// keeps links, hard links, owner, group, mode and extended attributes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "icon/icon_file.h"
#include "tests/unit/icon/icon_test_support.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <sys/xattr.h>
#endif

namespace pixvue {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

IconObject PatternIcon(std::int32_t width, std::int32_t height, std::uint8_t seed) {
  IconHandle image(new IconImage);
  EXPECT_TRUE(image->Color.Create(width, height));
  for (std::int32_t i = 0; i < image->Color.PixelsSize(); ++i) {
    image->Color.Pixels()[i] = static_cast<std::uint8_t>(i * 13 + seed);
  }
  EXPECT_TRUE(image->Mask.CreateBlank(width, height));
  IconObject icon;
  icon.SetHandle(std::move(image));
  return icon;
}

Bytes FileOf(const IconObject& icon) {
  test::MemoryStream stream;
  const IconObject* icons[] = {&icon};
  EXPECT_TRUE(WriteIconsToStream(icons, stream).ok());
  return stream.Data;
}

// Each test runs with the unnamed temporary files Linux offers and again with the named
// ones used where those are missing (on Windows both runs use named files).
class ReplaceTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { FileReplacement::UseUnnamedTemporaryFiles(GetParam()); }
  void TearDown() override { FileReplacement::UseUnnamedTemporaryFiles(true); }
  test::TempFolder folder_;
};

INSTANTIATE_TEST_SUITE_P(TemporaryFiles, ReplaceTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Unnamed" : "Named";
                         });

// Makes every write past a budget fall short, as a full disk does.
class FullDisk final : public WriteStreamFilter {
 public:
  explicit FullDisk(std::size_t budget) : budget_(budget) {}
  WriteStream& Filter(WriteStream& file) override {
    stream_.emplace(file, budget_);
    return *stream_;
  }

 private:
  std::size_t budget_;
  std::optional<test::ShortWriteStream> stream_;
};

TEST_P(ReplaceTest, AShortWriteLeavesTheOldIconOrNoneAndNoTemporaryFile) {
  const IconObject icon = PatternIcon(48, 48, 1);
  const Bytes old = {0, 0, 1, 0, 1, 0, 7, 7, 7};
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "existing icon" : "new icon");
    const std::string path = folder_ / "logo.ico";
    fs::remove(path);
    if (existed) test::WriteBytes(path, old);
    FullDisk disk(5000);
    const IconWriteResult result = icon.SaveIconToFile(path, MissingIconPolicy::CreateEmpty, &disk);
    EXPECT_EQ(result.Error, IconWriteError::WriteFailed);
    EXPECT_EQ(result.File, FileError::NoSpace);
    if (existed) {
      EXPECT_EQ(test::ReadBytes(path), old);
      EXPECT_EQ(folder_.Names(), std::vector<std::string>{"logo.ico"});
    } else {
      EXPECT_EQ(folder_.Names(), std::vector<std::string>{});
    }
  }
}

TEST_P(ReplaceTest, ALongNameIsReplacedAgainAndAgain) {
  // 250 bytes: a temporary name made by adding to it would pass the 255-byte limit.
  const std::string name = std::string(246, 'n') + ".ico";
  const std::string path = folder_ / name;
  for (std::uint8_t seed = 1; seed <= 3; ++seed) {
    const IconObject icon = PatternIcon(5, 3, seed);
    const IconWriteResult result = icon.SaveIconToFile(path);
    ASSERT_TRUE(result.ok()) << IconWriteResultText(result);
    EXPECT_EQ(test::ReadBytes(path), FileOf(icon));
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{name});
  }
}

TEST_P(ReplaceTest, HardLinkedIconsAreWrittenInPlaceSoEveryNameSeesTheNewIcon) {
  const std::string first = folder_ / "a.ico";
  const std::string second = folder_ / "b.ico";
  test::WriteBytes(first, Bytes(20000, 0xAB));
  fs::create_hard_link(first, second);
  const IconObject icon = PatternIcon(16, 16, 4);
  ASSERT_TRUE(icon.SaveIconToFile(first).ok());
  EXPECT_EQ(test::ReadBytes(first), FileOf(icon));
  EXPECT_EQ(test::ReadBytes(second), FileOf(icon));
  EXPECT_TRUE(fs::equivalent(first, second));
#ifndef _WIN32
  EXPECT_EQ(fs::hard_link_count(first), 2u);  // the mingw library always answers 1
#endif
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"a.ico", "b.ico"}));
}

// A hard-linked icon is written in place, and its new bytes reach it only at Commit: a write
// that falls short, or a replacement dropped half way, leaves the old icon whole under
// every name.
TEST_P(ReplaceTest, AHardLinkedIconKeepsItsOldBytesUntilTheNewOnesAreComplete) {
  const std::string first = folder_ / "a.ico";
  const std::string second = folder_ / "b.ico";
  const Bytes old(20000, 0xAB);
  test::WriteBytes(first, old);
  fs::create_hard_link(first, second);
  const IconObject icon = PatternIcon(48, 48, 7);
  FullDisk disk(5000);
  const IconWriteResult result = icon.SaveIconToFile(second, MissingIconPolicy::CreateEmpty, &disk);
  EXPECT_EQ(result.Error, IconWriteError::WriteFailed);
  EXPECT_EQ(result.File, FileError::NoSpace);
  EXPECT_EQ(test::ReadBytes(first), old);
  {
    FileReplacement file;
    ASSERT_EQ(file.Begin(first), FileError::None);
    EXPECT_TRUE(file.InPlace());
    const Bytes part(30000, 0xCD);
    ASSERT_EQ(file.Stream().Write(part.data(), part.size()), part.size());
    EXPECT_EQ(test::ReadBytes(second), old);
    file.Abandon();
  }
  EXPECT_EQ(test::ReadBytes(first), old);
  EXPECT_EQ(test::ReadBytes(second), old);
  EXPECT_TRUE(fs::equivalent(first, second));
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"a.ico", "b.ico"}));
  // A write moved back over bytes written before (as the writer does after a failure)
  // leaves what a file would hold.
  {
    FileReplacement file;
    ASSERT_EQ(file.Begin(first), FileError::None);
    ASSERT_EQ(file.Stream().Write("abcdef", 6), 6u);
    ASSERT_TRUE(file.Stream().Seek(2));
    ASSERT_EQ(file.Stream().Write("X", 1), 1u);
    ASSERT_TRUE(file.Stream().Seek(5));
    ASSERT_EQ(file.Stream().WriteZeros(2), 2u);
    ASSERT_EQ(file.Commit(), FileError::None);
  }
  EXPECT_EQ(test::ReadBytes(second), (Bytes{'a', 'b', 'X', 0, 0, 0, 0}));
}

TEST(FileReplacement, NothingIsVisibleUnderTheNameBeforeCommit) {
  for (const bool unnamed : {true, false}) {
    FileReplacement::UseUnnamedTemporaryFiles(unnamed);
    test::TempFolder folder;
    const std::string path = folder / "x.ico";
    test::WriteBytes(path, {1, 2, 3});
    {
      FileReplacement file;
      ASSERT_EQ(file.Begin(path), FileError::None);
      EXPECT_FALSE(file.InPlace());
      ASSERT_EQ(file.Stream().Write("new contents", 12), 12u);
      ASSERT_EQ(file.Stream().WriteZeros(100000), 100000u);
      EXPECT_EQ(test::ReadBytes(path), (Bytes{1, 2, 3}));
      ASSERT_EQ(file.Commit(), FileError::None);
    }
    const auto now = test::ReadBytes(path);
    ASSERT_TRUE(now.has_value());
    ASSERT_EQ(now->size(), 100012u);
    EXPECT_EQ(std::memcmp(now->data(), "new contents", 12), 0);
    EXPECT_EQ(std::count(now->begin() + 12, now->end(), 0), 100000);
    // Dropped, or never committed: the old contents stay and nothing else is left.
    {
      FileReplacement file;
      ASSERT_EQ(file.Begin(path), FileError::None);
      file.Stream().Write("x", 1);
      file.Abandon();
    }
    {
      FileReplacement file;
      ASSERT_EQ(file.Begin(folder / "new.ico"), FileError::None);
      file.Stream().Write("x", 1);
    }
    EXPECT_EQ(test::ReadBytes(path)->size(), 100012u);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"x.ico"});
  }
  FileReplacement::UseUnnamedTemporaryFiles(true);
}

TEST(FileReplacement, LongRunsOfZerosAfterTheBytesArriveWhole) {
  // More zeros than one request to the system names (a blank mask of a very large
  // picture), after bytes and after bytes still gathered.
  test::TempFolder folder;
  const std::string path = folder / "zeros.ico";
  constexpr std::size_t kZeros = (20u << 20) + 12345;
  FileReplacement file;
  ASSERT_EQ(file.Begin(path), FileError::None);
  ASSERT_EQ(file.Stream().Write("hdr", 3), 3u);  // small: gathered
  const Bytes rows(70000, 0x5A);
  ASSERT_EQ(file.Stream().WriteThenZeros(rows.data(), rows.size(), kZeros), rows.size() + kZeros);
  ASSERT_EQ(file.Stream().WriteThenZeros("end", 3, 5), 8u);
  ASSERT_EQ(file.Commit(), FileError::None);
  const auto got = test::ReadBytes(path);
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 3 + rows.size() + kZeros + 8);
  EXPECT_EQ(std::memcmp(got->data(), "hdr", 3), 0);
  EXPECT_TRUE(std::equal(rows.begin(), rows.end(), got->begin() + 3));
  const auto zeros_begin = got->begin() + 3 + static_cast<std::ptrdiff_t>(rows.size());
  EXPECT_EQ(std::count(zeros_begin, zeros_begin + static_cast<std::ptrdiff_t>(kZeros), 0),
            static_cast<std::ptrdiff_t>(kZeros));
  EXPECT_EQ(Bytes(got->end() - 8, got->end()), (Bytes{'e', 'n', 'd', 0, 0, 0, 0, 0}));
}

#ifndef _WIN32
// Runs body in a child process and gives its wait status. The child's exit code is what
// body returns; an unexpected exception or crash shows in the status.
int InChild(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

int ExitCode(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

// In a child: the rights of an ordinary user. As root, which passes every permission
// check, the child becomes "nobody" first.
bool BecomeOrdinaryUser() {
  if (::geteuid() != 0) return true;
  return ::setgid(65534) == 0 && ::setuid(65534) == 0 && ::geteuid() == 65534;
}

#endif  // !_WIN32

TEST_P(ReplaceTest, AnIconTheUserMayNotWriteIsRefusedAndLeftAlone) {
  // The folder lets anyone make files, so that only the icon's own mode stands in the way.
  fs::permissions(folder_.Path(), fs::perms::all);
  const std::string path = folder_ / "locked.ico";
  const Bytes old = {4, 4, 4, 4};
  test::WriteBytes(path, old);
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const IconObject icon = PatternIcon(8, 8, 5);
  const auto refused = [&] {
    const IconWriteResult result = icon.SaveIconToFile(path);
    if (result.Error != IconWriteError::CannotCreate || result.File != FileError::AccessDenied) {
      return 3;
    }
    return IconWriteResultText(result) == "permission denied" ? 0 : 4;
  };
#ifdef _WIN32
  EXPECT_EQ(refused(), 0) << "refused with \"permission denied\"";
#else
  const int status = InChild([&] { return BecomeOrdinaryUser() ? refused() : 2; });
  EXPECT_EQ(ExitCode(status), 0) << "refused with \"permission denied\"";
#endif
  EXPECT_EQ(test::ReadBytes(path), old);
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"locked.ico"});
  fs::permissions(path, fs::perms::owner_all);
}

#ifndef _WIN32

TEST_P(ReplaceTest, AFileSizeLimitLeavesTheOldIconOrNoneAndNoTemporaryFile) {
  const IconObject icon = PatternIcon(48, 48, 2);  // 9,662 bytes
  const Bytes old(100, 0x55);
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "existing icon" : "new icon");
    const std::string path = folder_ / "limit.ico";
    fs::remove(path);
    if (existed) test::WriteBytes(path, old);
    const int status = InChild([&] {
      const rlimit limit{4096, 4096};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
      const IconWriteResult result = icon.SaveIconToFile(path);
      return result.Error == IconWriteError::WriteFailed && result.File == FileError::TooLarge ? 0
                                                                                               : 3;
    });
    EXPECT_EQ(ExitCode(status), 0) << "the write should fail with \"file too large\"";
    if (existed) {
      EXPECT_EQ(test::ReadBytes(path), old);
      EXPECT_EQ(folder_.Names(), std::vector<std::string>{"limit.ico"});
    } else {
      EXPECT_EQ(folder_.Names(), std::vector<std::string>{});
    }
  }
}

// A hard-linked icon written in place under a file size limit: a new icon that would pass
// the limit fails before any old byte changes, one that fits replaces the old one whole.
TEST_P(ReplaceTest, AFileSizeLimitLeavesAHardLinkedIconOldOrNewAndWhole) {
  const std::string first = folder_ / "limit.ico";
  const std::string second = folder_ / "limit-link.ico";
  const Bytes old(3000, 0x5C);
  struct Case {
    const char* what;
    std::int32_t size;  // the new icon's width and height
    bool fits;
  };
  for (const Case& c : {Case{"larger than the limit", 48, false}, Case{"within it", 16, true}}) {
    SCOPED_TRACE(c.what);
    fs::remove(second);
    test::WriteBytes(first, old);
    fs::create_hard_link(first, second);
    const IconObject icon = PatternIcon(c.size, c.size, 8);
    const int status = InChild([&] {
      const rlimit limit{4096, 4096};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
      const IconWriteResult result = icon.SaveIconToFile(first);
      if (c.fits) return result.ok() ? 0 : 3;
      return result.Error == IconWriteError::WriteFailed && result.File == FileError::TooLarge ? 0
                                                                                               : 4;
    });
    EXPECT_EQ(ExitCode(status), 0);
    const Bytes now = c.fits ? FileOf(icon) : old;
    EXPECT_EQ(test::ReadBytes(first), now);
    EXPECT_EQ(test::ReadBytes(second), now);
    EXPECT_EQ(fs::hard_link_count(first), 2u);
    EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"limit-link.ico", "limit.ico"}));
  }
}

// A stream that stops in the middle of the pixel rows and tells the parent so, then waits
// for the signal that ends the process.
class StopMidWrite final : public WriteStream, public WriteStreamFilter {
 public:
  explicit StopMidWrite(int notify) : notify_(notify) {}
  WriteStream& Filter(WriteStream& file) override {
    file_ = &file;
    return *this;
  }
  std::uint64_t Position() const override { return file_->Position(); }
  bool Seek(std::uint64_t position) override { return file_->Seek(position); }
  std::size_t Write(const void* bytes, std::size_t count) override {
    if (count < 1000000) return file_->Write(bytes, count);
    const std::size_t half = file_->Write(bytes, count / 2);
    if (half == count / 2 && file_->Seek(file_->Position())) {  // the half reaches the file
      const char ready = 'r';
      if (::write(notify_, &ready, 1) != 1) ::_exit(3);
      for (;;)
        ::pause();
    }
    return half;
  }
  FileError LastError() const override { return file_->LastError(); }

 private:
  int notify_;
  WriteStream* file_ = nullptr;
};

TEST_P(ReplaceTest, ASignalDuringALargeWriteLeavesTheOldIconOrNoneAndNoTemporaryFile) {
  const IconObject icon = PatternIcon(1024, 1024, 3);
  const Bytes old(300, 0x66);
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    for (const bool existed : {false, true}) {
      SCOPED_TRACE(std::string(strsignal(signal_number)) + (existed ? ", existing" : ", new"));
      const std::string path = folder_ / "big.ico";
      fs::remove(path);
      if (existed) test::WriteBytes(path, old);
      int ready[2];
      ASSERT_EQ(::pipe(ready), 0);
      const pid_t child = ::fork();
      if (child == 0) {
        ::close(ready[0]);
        StopMidWrite stop(ready[1]);
        icon.SaveIconToFile(path, MissingIconPolicy::CreateEmpty, &stop);
        ::_exit(0);  // not reached: the signal ends the child mid-write
      }
      ::close(ready[1]);
      char got = 0;
      ASSERT_EQ(::read(ready[0], &got, 1), 1) << "the child ended before the write";
      ::close(ready[0]);
      // Mid-write: with named files the temporary file is there and holds the first half.
      if (!GetParam()) {
        EXPECT_EQ(folder_.Names().size(), existed ? 2u : 1u);
      }
      ::kill(child, signal_number);
      int status = 0;
      ::waitpid(child, &status, 0);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
          << "the child should end by the signal, as without the cleanup";
      if (existed) {
        EXPECT_EQ(test::ReadBytes(path), old);
        EXPECT_EQ(folder_.Names(), std::vector<std::string>{"big.ico"});
      } else {
        EXPECT_EQ(folder_.Names(), std::vector<std::string>{});
      }
    }
  }
}

TEST_P(ReplaceTest, AWritableIconInAFolderThatRefusesNewFilesIsWrittenInPlace) {
  const std::string path = folder_ / "open.ico";
  test::WriteBytes(path, Bytes(50000, 0x77));
  fs::permissions(path, fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec &
                            ~fs::perms::others_exec);
  fs::permissions(folder_.Path(), fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
  const IconObject icon = PatternIcon(9, 7, 6);
  const int status = InChild([&] {
    if (!BecomeOrdinaryUser()) return 2;
    return icon.SaveIconToFile(path).ok() ? 0 : 3;
  });
  fs::permissions(folder_.Path(), fs::perms::owner_all);
  EXPECT_EQ(ExitCode(status), 0);
  EXPECT_EQ(test::ReadBytes(path), FileOf(icon));  // cut to the new length too
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"open.ico"});
}

TEST_P(ReplaceTest, ASymbolicLinkIconIsReplacedWhereItPointsAndStaysALink) {
  fs::create_directory(folder_.Path() / "real");
  const std::string target = folder_ / "real/target.ico";
  test::WriteBytes(target, Bytes(30, 1));
  fs::create_symlink("real/target.ico", folder_.Path() / "link.ico");
  fs::create_symlink("link.ico", folder_.Path() / "chain.ico");
  fs::create_symlink("real/missing.ico", folder_.Path() / "dangling.ico");

  const IconObject first = PatternIcon(4, 4, 7);
  ASSERT_TRUE(first.SaveIconToFile(folder_ / "link.ico").ok());
  EXPECT_EQ(test::ReadBytes(target), FileOf(first));
  const IconObject second = PatternIcon(6, 2, 8);
  ASSERT_TRUE(second.SaveIconToFile(folder_ / "chain.ico").ok());
  EXPECT_EQ(test::ReadBytes(target), FileOf(second));
  for (const char* link : {"link.ico", "chain.ico"}) {
    EXPECT_TRUE(fs::is_symlink(folder_.Path() / link)) << link;
  }
  EXPECT_EQ(fs::read_symlink(folder_.Path() / "link.ico"), "real/target.ico");

  // A link to a missing file makes the file it names.
  ASSERT_TRUE(first.SaveIconToFile(folder_ / "dangling.ico").ok());
  EXPECT_TRUE(fs::is_symlink(folder_.Path() / "dangling.ico"));
  EXPECT_EQ(test::ReadBytes(folder_ / "real/missing.ico"), FileOf(first));

  std::vector<std::string> real;
  for (const auto& entry : fs::directory_iterator(folder_.Path() / "real"))
    real.push_back(entry.path().filename().string());
  std::sort(real.begin(), real.end());
  EXPECT_EQ(real, (std::vector<std::string>{"missing.ico", "target.ico"}));
  EXPECT_EQ(folder_.Names(),
            (std::vector<std::string>{"chain.ico", "dangling.ico", "link.ico", "real"}));
}

TEST_P(ReplaceTest, OwnerGroupAndModeAreKept) {
  const std::string path = folder_ / "kept.ico";
  test::WriteBytes(path, {1});
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  }
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  ASSERT_TRUE(PatternIcon(3, 3, 9).SaveIconToFile(path).ok());
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  if (!root) GTEST_SKIP() << "a file of another owner needs root to set up";

  // A file of another owner that the user may write: a new file could not be given to
  // that owner, so the icon is written in place and stays theirs.
  const std::string theirs = folder_ / "theirs.ico";
  test::WriteBytes(theirs, Bytes(99, 3));
  ASSERT_EQ(::chmod(theirs.c_str(), 0666), 0);
  fs::permissions(folder_.Path(), fs::perms::all);
  const IconObject icon = PatternIcon(2, 5, 10);
  const int status = InChild([&] {
    if (!BecomeOrdinaryUser()) return 2;
    return icon.SaveIconToFile(theirs).ok() ? 0 : 3;
  });
  EXPECT_EQ(ExitCode(status), 0);
  ASSERT_EQ(::stat(theirs.c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, 0u);
  EXPECT_EQ(after.st_mode & 07777, 0666u);
  EXPECT_EQ(test::ReadBytes(theirs), FileOf(icon));
}

#if defined(__linux__)
// An access control list as the kernel stores it: the owner, one more user (nobody) and
// the group, with a mask and the others.
std::string AccessList(std::uint16_t nobody_perm) {
  struct Entry {
    std::uint16_t tag, perm;
    std::uint32_t id;
  };
  const Entry entries[] = {
      {0x01, 6, ~0u}, {0x02, nobody_perm, 65534}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 4, ~0u}};
  std::string bytes(4, '\0');
  bytes[0] = 2;  // the format's version
  for (const Entry& e : entries) {
    char raw[8];
    std::memcpy(raw, &e.tag, 2);
    std::memcpy(raw + 2, &e.perm, 2);
    std::memcpy(raw + 4, &e.id, 4);
    bytes.append(raw, 8);
  }
  return bytes;
}

std::optional<std::string> Attribute(const std::string& path, const char* name) {
  char value[256];
  const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
  if (n < 0) return std::nullopt;
  return std::string(value, static_cast<std::size_t>(n));
}

// Extended attributes and access lists are part of what the user set up: the new icon has
// the old one's, and not those its folder would give a new file.
TEST_P(ReplaceTest, ExtendedAttributesAndAccessListsAreKept) {
  const std::string path = folder_ / "tagged.ico";
  test::WriteBytes(path, {1});
  const std::string note = "keep me";
  if (::setxattr(path.c_str(), "user.pixvue.note", note.data(), note.size(), 0) != 0) {
    GTEST_SKIP() << "this file system takes no extended attributes: " << std::strerror(errno);
  }
  const std::string list = AccessList(6);
  ASSERT_EQ(::setxattr(path.c_str(), "system.posix_acl_access", list.data(), list.size(), 0), 0)
      << std::strerror(errno);
  // New files in this folder would get another list.
  const std::string other = AccessList(4);
  ASSERT_EQ(
      ::setxattr(folder_.Path().c_str(), "system.posix_acl_default", other.data(), other.size(), 0),
      0);
  const std::string plain = folder_ / "plain.ico";
  test::WriteBytes(plain, {2});
  ASSERT_EQ(::removexattr(plain.c_str(), "system.posix_acl_access"), 0);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);

  const IconObject icon = PatternIcon(4, 4, 12);
  ASSERT_TRUE(icon.SaveIconToFile(path).ok());
  ASSERT_TRUE(icon.SaveIconToFile(plain).ok());
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "still replaced whole, not written in place";
  EXPECT_EQ(test::ReadBytes(path), FileOf(icon));
  EXPECT_EQ(Attribute(path, "user.pixvue.note"), note);
  EXPECT_EQ(Attribute(path, "system.posix_acl_access"), list);
  EXPECT_EQ(after.st_mode & 0777, before.st_mode & 0777);
  EXPECT_EQ(Attribute(plain, "system.posix_acl_access"), std::nullopt);
  EXPECT_EQ(test::ReadBytes(plain), FileOf(icon));
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"plain.ico", "tagged.ico"}));
}
#endif

TEST_P(ReplaceTest, TargetsThatAreNoFilesAreRefused) {
  const IconObject icon = PatternIcon(2, 2, 11);
  ASSERT_EQ(::mkfifo((folder_ / "pipe.ico").c_str(), 0644), 0);
  const IconWriteResult pipe = icon.SaveIconToFile(folder_ / "pipe.ico");
  EXPECT_EQ(pipe.File, FileError::NotRegular);  // and not waited for
  const IconWriteResult long_name = icon.SaveIconToFile(folder_ / (std::string(300, 'x') + ".ico"));
  EXPECT_EQ(long_name.File, FileError::NameTooLong);
  EXPECT_EQ(IconWriteResultText(long_name), "file name too long");
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"pipe.ico"});

  // A symbolic link that leads back to itself, as an icon and as a file to read.
  fs::create_symlink("loop.ico", folder_.Path() / "loop.ico");
  const IconWriteResult loop = icon.SaveIconToFile(folder_ / "loop.ico");
  EXPECT_EQ(loop.File, FileError::LinkLoop);
  EXPECT_EQ(IconWriteResultText(loop), "too many levels of symbolic links");
  FileBytes bytes;
  EXPECT_EQ(ReadWholeFile(folder_ / "loop.ico", bytes), FileError::LinkLoop);
  EXPECT_TRUE(fs::is_symlink(folder_.Path() / "loop.ico"));
}

#endif  // !_WIN32

}  // namespace
}  // namespace pixvue
