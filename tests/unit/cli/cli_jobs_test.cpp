// -j: a batch converted on several threads says, writes and leaves exactly what it does
// on one; the workers keep to their memory; a signal in the middle leaves no temporary
// file and every icon whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "cli/convert_cli.h"
#include "cli/convert_workers.h"
#include "icon/png_to_icon.h"
#include "tests/unit/icon/icon_test_support.h"

namespace pixvue::cli {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

Bytes Png(std::uint32_t w, std::uint32_t h, std::uint32_t seed = 1) {
  return test::MakeRgbaPng(w, h, test::PatternRgba(w, h, seed));
}

void Put(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  test::WriteBytes(path.string(), bytes);
}

// A PNG whose header claims w x h RGBA pixels and that holds no picture data.
Bytes HeaderOnly(std::uint32_t w, std::uint32_t h) {
  return test::PngAround(w, h, 6, 8, {});
}

// Everything under root: each file's bytes, each link's target, each folder, and the
// permission bits of each.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> seen;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = fs::relative(it->path(), root).generic_string();
    const auto status = it->symlink_status();
    std::string what = std::to_string(static_cast<unsigned>(status.permissions())) + " ";
    if (fs::is_symlink(status)) {
      what += "link to " + fs::read_symlink(it->path()).generic_string();
    } else if (fs::is_directory(status)) {
      what += "folder";
    } else {
      const auto bytes = test::ReadBytes(it->path().string());
      what += bytes ? std::string(bytes->begin(), bytes->end()) : "(unreadable)";
    }
    seen[name] = what;
  }
  return seen;
}

struct Ran {
  int status = -1;
  std::string out, err;
  std::map<std::string, std::string> files;
};

// One batch: what is there before the run (made afresh for each run) and the arguments.
struct Batch {
  const char* name;
  std::function<void(const fs::path& root)> make;
  std::function<std::vector<std::string>(const fs::path& root)> args;
  bool terminal = false;
  bool posix_only = false;
};

class CliJobsTest : public ::testing::Test {
 protected:
  Ran RunBatch(const Batch& batch, const std::string& jobs) {
    const fs::path root = dir_.Path() / "batch";
    if (fs::exists(root)) {
      // A read-only file in the way of the removal on some systems.
      for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!fs::is_symlink(entry.symlink_status())) {
          fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
        }
      }
      fs::remove_all(root);
    }
    fs::create_directories(root);
    batch.make(root);
    std::vector<std::string> args = {"-j", jobs};
    for (std::string& arg : batch.args(root))
      args.push_back(std::move(arg));
    std::ostringstream out, err;
    std::vector<std::string_view> views(args.begin(), args.end());
    Ran ran;
    ran.status = cli::Run(views, {out, err, batch.terminal});
    ran.out = out.str();
    ran.err = err.str();
    ran.files = Snapshot(root);
    return ran;
  }

  test::TempFolder dir_;
};

std::string At(const fs::path& root, const std::string& name) {
  return (root / name).string();
}

TEST_F(CliJobsTest, SeveralThreadsGiveWhatOneGives) {
  const Batch batches[] = {
      {"mixed files, flat output with clashing names",
       [](const fs::path& root) {
         Put(root / "in/a.png", Png(16, 16));
         Bytes damaged = Png(6, 6, 2);
         damaged[damaged.size() - 20] ^= 0x10;  // inside IDAT: a CRC mismatch
         Put(root / "in/damaged.png", damaged);
         Put(root / "in/text.png", {'n', 'o', 't', ' ', 'a', ' ', 'P', 'N', 'G', '\n'});
         Put(root / "in/empty.png", {});
         Put(root / "in/huge.png", HeaderOnly(70000, 70000));  // too large for an icon
         Put(root / "in/cut.png", HeaderOnly(300, 2));         // no picture data
         Put(root / "in/large.png", Png(800, 800, 3));         // more than the jobs' memory: alone
         Put(root / "in/wide.png", Png(300, 3, 4));            // a warning
         fs::create_directories(root / "in/folder.png");
         Put(root / "in/x/logo.png", Png(2, 2, 5));  // three PNGs, one icon name
         Put(root / "in/y/logo.png", Png(3, 3, 6));
         Put(root / "in/z/logo.png", Png(4, 4, 7));
         Put(root / "in/b", Png(5, 5, 8));  // b and b.ico: one icon, b.ico
         Put(root / "in/b.ico", Png(2, 3, 9));
         Put(root / "in/c.png", Png(3, 2, 14));   // its icon is out/c.ico, a later input
         Put(root / "out/c.ico", Png(2, 2, 15));  // (whose icon would be itself)
         Put(root / "in/ro.png", Png(7, 7, 10));  // an old read-only icon
         Put(root / "out/ro.ico", Bytes(40, 1));
         fs::permissions(root / "out/ro.ico", fs::perms::owner_read | fs::perms::group_read);
         Put(root / "in/old.png", Png(9, 9, 11));  // an old icon, replaced
         Put(root / "out/old.ico", Bytes(3000, 2));
         Put(root / "in/dir.png", Png(1, 1, 12));  // a folder where its icon would go
         fs::create_directories(root / "out/dir.ico");
         for (int i = 0; i < 12; ++i)
           Put(root / "in" / ("s" + std::to_string(i) + ".png"), Png(1 + i, 2 + i % 3, 13 + i));
       },
       [](const fs::path& root) {
         std::vector<std::string> args = {"-v", "-o", At(root, "out")};
         for (const char* name :
              {"a.png",   "damaged.png", "x/logo.png", "s0.png",     "text.png",  "missing.png",
               "s1.png",  "empty.png",   "huge.png",   "y/logo.png", "large.png", "s2.png",
               "cut.png", "wide.png",    "folder.png", "b",          "c.png",     "b.ico",
               "ro.png",  "s3.png",      "old.png",    "z/logo.png", "dir.png",   "s4.png",
               "s5.png",  "s6.png",      "large.png",  "s7.png",     "s8.png",    "s9.png",
               "s10.png", "s11.png",     "a.png"})
           args.push_back(At(root, std::string("in/") + name));
         args.push_back(At(root, "out/c.ico"));
         return args;
       }},
      {"icons beside their PNGs, on a terminal: the progress line between the messages",
       [](const fs::path& root) {
         for (int i = 0; i < 40; ++i) {
           if (i % 7 == 3) continue;  // missing
           Put(root / ("p" + std::to_string(i) + ".png"),
               i % 9 == 5 ? Bytes{'x'} : Png(1 + i % 5, 1 + i % 4, static_cast<std::uint32_t>(i)));
         }
       },
       [](const fs::path& root) {
         std::vector<std::string> args = {"-v"};
         for (int i = 0; i < 40; ++i)
           args.push_back(At(root, "p" + std::to_string(i) + ".png"));
         return args;
       },
       true},
      {"a tree mirrored under the output folder, its folders made on the way",
       [](const fs::path& root) {
         for (const char* name : {"t/a.png", "t/one/b.png", "t/one/c.png", "t/one/deep/d.png",
                                  "t/two/e.png", "t/two/f.png", "t/two/g.png", "t/three/h.png"})
           Put(root / name, Png(3, 2, static_cast<std::uint32_t>(name[2])));
         Put(root / "t/two/bad.png", {0x89, 'P', 'N', 'G'});
         Put(root / "out/one/c.ico", Bytes(10, 3));  // one folder there already
         Put(root / "out/three", {1});               // a file where a folder has to go
       },
       [](const fs::path& root) {
         return std::vector<std::string>{"-r", "-v", "-o", At(root, "out"), At(root, "t")};
       }},
      {"icons of several sizes and PNG entries, one picture too large for the threads",
       [](const fs::path& root) {
         Put(root / "in/a.png", Png(300, 300, 1));
         Put(root / "in/b.png", Png(40, 30, 2));  // sizes left out: a warning
         Put(root / "in/large.png", Png(1100, 700, 3));
         Put(root / "in/tiny.png", Png(8, 8, 4));  // no size fits: a failure
         Bytes damaged = Png(64, 64, 5);
         damaged[damaged.size() - 20] ^= 0x10;
         Put(root / "in/damaged.png", damaged);
         for (int i = 0; i < 10; ++i)
           Put(root / "in" / ("s" + std::to_string(i) + ".png"),
               Png(16 + 9 * static_cast<std::uint32_t>(i), 20 + static_cast<std::uint32_t>(i),
                   30 + static_cast<std::uint32_t>(i)));
         Put(root / "out/s3.ico", Bytes(20, 4));  // replaced
       },
       [](const fs::path& root) {
         std::vector<std::string> args = {"-v", "-s", "16,32,48,256", "-o", At(root, "out")};
         for (const char* name : {"a.png", "s0.png", "b.png", "s1.png", "large.png", "s2.png",
                                  "tiny.png", "s3.png", "damaged.png", "s4.png", "missing.png",
                                  "s5.png", "s6.png", "s7.png", "s8.png", "s9.png"})
           args.push_back(At(root, std::string("in/") + name));
         return args;
       }},
      {"cursors at their own sizes with -n, PNG entries always",
       [](const fs::path& root) {
         for (int i = 0; i < 14; ++i)
           Put(root / "in" / ("c" + std::to_string(i) + ".png"),
               Png(4 + static_cast<std::uint32_t>(i), 4 + static_cast<std::uint32_t>(i) % 5,
                   40 + static_cast<std::uint32_t>(i)));
         Put(root / "in/bad.png", {'x'});
         Put(root / "out/c2.cur", Bytes(5, 1));  // left alone
         Put(root / "out/c9.cur", Bytes(6, 2));
       },
       [](const fs::path& root) {
         std::vector<std::string> args = {"-v",  "-n", "--png=always", "--hotspot",
                                          "3,2", "-o", At(root, "out")};
         for (int i = 0; i < 14; ++i) {
           args.push_back(At(root, "in/c" + std::to_string(i) + ".png"));
           if (i == 6) args.push_back(At(root, "in/bad.png"));
         }
         return args;
       }},
#ifndef _WIN32
      {"icons that are other names of files of the run",
       [](const fs::path& root) {
         Put(root / "in/first.png", Png(2, 2, 1));
         Put(root / "in/alias.png", Png(3, 3, 2));
         fs::create_directories(root / "out");
         fs::create_symlink("first.ico", root / "out/alias.ico");  // the icon of first.png
         // a.png's icon leads to z.png, a later PNG of the run: z.png is read after a.png's
         // icon has replaced it.
         // (a.png is large, so that it is still in flight when z.png's turn to start comes.)
         Put(root / "in/a.png", Png(600, 600, 3));
         Put(root / "in/z.png", Png(5, 5, 4));
         fs::create_symlink("../in/z.png", root / "out/a.ico");
         // h.png's old icon is also the later PNG k.png (one file, two names): written in
         // place, k.png then holds h.png's icon.
         Put(root / "in/h.png", Png(6, 6, 5));
         Put(root / "in/k.png", Png(7, 7, 6));
         fs::create_hard_link(root / "in/k.png", root / "out/h.ico");
         // m.png's icon is a link to where n.png's icon goes, not there yet.
         Put(root / "in/m.png", Png(8, 8, 7));
         Put(root / "in/n.png", Png(9, 9, 8));
         fs::create_symlink("n.ico", root / "out/m.ico");
         for (int i = 0; i < 6; ++i)
           Put(root / "in" / ("s" + std::to_string(i) + ".png"), Png(2, 1 + i, 20 + i));
       },
       [](const fs::path& root) {
         std::vector<std::string> args = {"-v", "-o", At(root, "out")};
         for (const char* name :
              {"first.png", "s0.png", "a.png", "s1.png", "z.png", "alias.png", "h.png", "s2.png",
               "k.png", "m.png", "s3.png", "n.png", "s4.png", "s5.png"})
           args.push_back(At(root, std::string("in/") + name));
         return args;
       },
       false, true},
#endif
  };
  for (const Batch& batch : batches) {
    SCOPED_TRACE(batch.name);
    const Ran one = RunBatch(batch, "1");
    // The batch must mean something: some icons written, some refused or failed.
    EXPECT_EQ(one.status, 1);
    EXPECT_NE(one.out, "");
    EXPECT_NE(one.err, "");
    for (const char* jobs : {"4", "0", "64"}) {
      SCOPED_TRACE(std::string("-j ") + jobs);
      const Ran many = RunBatch(batch, jobs);
      EXPECT_EQ(many.status, one.status);
      EXPECT_EQ(many.out, one.out);
      EXPECT_EQ(many.err, one.err);
      EXPECT_EQ(many.files.size(), one.files.size());
      for (const auto& [name, what] : one.files) {
        const auto it = many.files.find(name);
        if (it == many.files.end()) {
          ADD_FAILURE() << name << " is missing";
        } else if (it->second != what) {
          ADD_FAILURE() << name << " differs";
        }
      }
      for (const auto& entry : many.files) {
        if (one.files.count(entry.first) == 0) ADD_FAILURE() << entry.first << " is new";
      }
    }
  }
}

// One icon from many pictures: the same bytes whatever the threads, also with a picture too
// large for their memory among them, and the same messages when one fails.
TEST_F(CliJobsTest, OneIconFromManyPicturesIsTheSameOnAnyNumberOfThreads) {
  const Batch batches[] = {
      {"entries at their own sizes",
       [](const fs::path& root) {
         for (std::uint32_t i = 0; i < 20; ++i)
           Put(root / ("p" + std::to_string(i) + ".png"), Png(5 + 3 * i, 5 + 3 * i, i));
         Put(root / "big.png", Png(900, 900, 99));
       },
       [](const fs::path& root) {
         std::vector<std::string> args = {"-v", "-o", At(root, "out/app.ico")};
         for (int i = 19; i >= 0; --i)
           args.push_back(At(root, "p" + std::to_string(i) + ".png"));
         args.push_back(At(root, "big.png"));
         return args;
       }},
      {"sizes from the pictures, one of them bad",
       [](const fs::path& root) {
         for (std::uint32_t i = 0; i < 8; ++i)
           Put(root / ("p" + std::to_string(i) + ".png"), Png(16 << (i % 5), 16 << (i % 5), i));
         Put(root / "bad.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1});
       },
       [](const fs::path& root) {
         std::vector<std::string> args = {"-s", "auto", "-o", At(root, "out.cur")};
         for (int i = 0; i < 5; ++i)
           args.push_back(At(root, "p" + std::to_string(i) + ".png"));
         args.push_back(At(root, "bad.png"));
         return args;
       }},
  };
  // The first makes its icon, the second names its bad picture and writes nothing.
  const struct {
    int status;
    const char* icon;
  } wants[] = {{0, "out/app.ico"}, {1, "out.cur"}};
  static_assert(std::size(wants) == std::size(batches));
  for (std::size_t b = 0; b < std::size(batches); ++b) {
    const Batch& batch = batches[b];
    SCOPED_TRACE(batch.name);
    const Ran one = RunBatch(batch, "1");
    EXPECT_EQ(one.status, wants[b].status) << one.err;
    EXPECT_EQ(one.files.count(wants[b].icon), wants[b].status == 0 ? 1u : 0u);
    for (const char* jobs : {"4", "0"}) {
      SCOPED_TRACE(std::string("-j ") + jobs);
      const Ran many = RunBatch(batch, jobs);
      EXPECT_EQ(many.status, one.status);
      EXPECT_EQ(many.out, one.out);
      EXPECT_EQ(many.err, one.err);
      EXPECT_TRUE(many.files == one.files);
    }
  }
}

TEST_F(CliJobsTest, JobCountsAreANumberUpTo64) {
  const std::string png = dir_ / "a.png";
  test::WriteBytes(png, Png(1, 1));
  const std::pair<std::vector<std::string>, std::string> errors[] = {
      {{"-j", "x", png}, "option --jobs takes a number from 0 to 64, not 'x'"},
      {{"-j", "65", png}, "option --jobs takes a number from 0 to 64, not '65'"},
      {{"-j", "-1", png}, "option --jobs takes a number from 0 to 64, not '-1'"},
      {{"--jobs=4x", png}, "option --jobs takes a number from 0 to 64, not '4x'"},
      {{"--jobs=99999999999", png}, "option --jobs takes a number from 0 to 64, not '99999999999'"},
      {{"--jobs=", png}, "option --jobs needs a number"},
      {{png, "-j"}, "option -j needs a number"},
  };
  for (const auto& [args, message] : errors) {
    std::ostringstream out, err;
    std::vector<std::string_view> views(args.begin(), args.end());
    EXPECT_EQ(cli::Run(views, {out, err, false}), 2) << message;
    EXPECT_TRUE(err.str().starts_with("pixvue-convert: " + message + "\nusage: ")) << err.str();
    EXPECT_FALSE(fs::exists(dir_ / "a.ico")) << message;
  }
  const std::pair<std::vector<std::string_view>, unsigned> counts[] = {
      {{"a"}, 0u},
      {{"-j", "0", "a"}, 0u},
      {{"-j1", "a"}, 1u},
      {{"--jobs", "64", "a"}, 64u},
      {{"--jobs=007", "a"}, 7u},
      {{"-j", "3", "--jo=5", "a"}, 5u},
  };
  for (const auto& [args, jobs] : counts) {
    const Options options = ParseArguments(args);
    ASSERT_EQ(options.Do, Options::Action::Convert) << options.Error;
    EXPECT_EQ(options.Jobs, jobs);
  }
}

// The workers on their own: the memory they hold at once, and what they leave to the
// caller.
class WorkersTest : public ::testing::Test {
 protected:
  // A test that chose named temporary files leaves the default behind, also where it
  // stopped at a failed assertion.
  void TearDown() override { FileReplacement::UseUnnamedTemporaryFiles(true); }
  std::string File(const std::string& name, const Bytes& bytes) {
    test::WriteBytes(dir_ / name, bytes);
    return dir_ / name;
  }
  test::TempFolder dir_;
  test::TempFolder out_;
};

TEST_F(WorkersTest, TheJobsKeepToTheBudgetAndALargePictureIsLeftToTheCaller) {
  std::vector<std::uint32_t> sizes(24, 16);
  sizes.insert(sizes.begin() + 9, 600);
  std::uint64_t small_bytes = 0, big_bytes = 0;
  std::vector<std::unique_ptr<WorkerJob>> jobs;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const Bytes png = Png(sizes[i], sizes[i], static_cast<std::uint32_t>(i));
    const std::uint64_t bytes = std::uint64_t{sizes[i]} * sizes[i] * 4 + png.size();
    (sizes[i] == 600 ? big_bytes : small_bytes) = bytes;
    auto job = std::make_unique<WorkerJob>();
    const std::string name = "p" + std::to_string(i);
    job->Source = File(name + ".png", png);
    job->Icon = out_ / (name + ".ico");
    job->Order = i;
    jobs.push_back(std::move(job));
  }
  // Room for three small jobs at once, not for the large one.
  const std::uint64_t budget = small_bytes * 3;
  ASSERT_GT(big_bytes, budget);
  ConvertWorkers workers(6, budget, {});
  for (auto& job : jobs)
    workers.Start(*job);
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    WorkerJob& job = *jobs[i];
    workers.Wait(job);
    // Nothing under the icon's name before the commit.
    EXPECT_FALSE(fs::exists(job.Icon));
    if (sizes[i] == 600) {
      EXPECT_TRUE(job.Again);
      EXPECT_FALSE(job.Written);
      EXPECT_EQ(job.Result.Outcome, ConvertOutcome::Declined);
      EXPECT_EQ(job.Result.Width, 600);
      continue;
    }
    EXPECT_TRUE(job.Result.ok()) << job.Source;
    EXPECT_TRUE(job.Written);
    EXPECT_FALSE(job.Again);
  }
  EXPECT_LE(workers.PeakBytes(), budget);
  EXPECT_GE(workers.PeakBytes(), small_bytes);

  for (std::size_t i = 0; i < jobs.size(); ++i) {
    WorkerJob& job = *jobs[i];
    if (job.Again) continue;
    ASSERT_EQ(job.File.Commit(), FileError::None);
    // The same icon as converting it here gives.
    const std::string here = out_ / "here.ico";
    TZEPngToIcon converter;
    ASSERT_TRUE(converter.ConvertFile(job.Source, here, FailedPngPolicy::WriteNothing).ok());
    EXPECT_EQ(test::ReadBytes(job.Icon), test::ReadBytes(here)) << job.Icon;
  }
  fs::remove(out_ / "here.ico");
  // The large one's icon was never begun: no file of it, temporary or not.
  EXPECT_EQ(out_.Names().size(), jobs.size() - 1);
}

TEST_F(WorkersTest, IconsWrittenInPlaceAreLeftToTheCaller) {
  const std::string png = File("a.png", Png(4, 4));
  test::WriteBytes(out_ / "a.ico", Bytes(5, 5));
  std::error_code error;
  fs::create_hard_link(out_ / "a.ico", out_ / "other-name.ico", error);
  if (error) GTEST_SKIP() << "no hard links here: " << error.message();
  WorkerJob job;
  job.Source = png;
  job.Icon = out_ / "a.ico";
  {
    ConvertWorkers workers(2, 1u << 20, {});
    workers.Start(job);
    workers.Wait(job);
  }
  EXPECT_TRUE(job.Again);
  EXPECT_FALSE(job.Written);
  EXPECT_EQ(test::ReadBytes(out_ / "a.ico"), (Bytes(5, 5)));
  EXPECT_EQ(out_.Names(), (std::vector<std::string>{"a.ico", "other-name.ico"}));
}

// A caller that grants no memory: the job stops before the picture's memory is taken and
// touches no file.
TEST_F(WorkersTest, AJobDeniedItsMemoryTouchesNothing) {
  struct Deny final : ConvertSteps {
    std::uint64_t asked = 0;
    bool Admit(std::uint64_t bytes) override {
      asked = bytes;
      return false;
    }
  };
  const Bytes bytes = Png(30, 20);
  const std::string png = File("a.png", bytes);
  test::WriteBytes(out_ / "a.ico", Bytes(7, 7));
  Deny deny;
  TZEPngToIcon converter;
  const ConvertResult result =
      converter.ConvertFile(png, out_ / "a.ico", FailedPngPolicy::CreateEmptyIcon, {}, deny);
  EXPECT_EQ(result.Outcome, ConvertOutcome::Declined);
  EXPECT_EQ(deny.asked, 30u * 20 * 4 + bytes.size());
  EXPECT_EQ(test::ReadBytes(out_ / "a.ico"), (Bytes(7, 7)));
  EXPECT_EQ(out_.Names(), std::vector<std::string>{"a.ico"});
}

// A replacement begun for a missing file, committed after another program has made the
// file: NewStaysNew leaves that file as it is and says so (the workers' icons are then
// converted again at their turn); Replace puts the new contents in its place.
TEST_F(WorkersTest, ANewFileThatAppearedMeanwhileIsLeftAloneWhenAsked) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary files" : "named temporary files");
    FileReplacement::UseUnnamedTemporaryFiles(unnamed);
    for (const auto mode :
         {FileReplacement::CommitMode::NewStaysNew, FileReplacement::CommitMode::Replace}) {
      const std::string path = out_ / "a.ico";
      fs::remove(path);
      FileReplacement file;
      ASSERT_EQ(file.Begin(path, FileReplacement::Placement::TemporaryOnly), FileError::None);
      EXPECT_FALSE(file.InPlace());
      const Bytes mine = {1, 2, 3, 4};
      ASSERT_EQ(file.Stream().Write(mine.data(), mine.size()), mine.size());
      test::WriteBytes(path, {9, 9});  // meanwhile
      if (mode == FileReplacement::CommitMode::NewStaysNew) {
        EXPECT_EQ(file.Commit(mode), FileError::Exists);
        EXPECT_EQ(test::ReadBytes(path), (Bytes{9, 9}));
      } else {
        EXPECT_EQ(file.Commit(mode), FileError::None);
        EXPECT_EQ(test::ReadBytes(path), mine);
      }
      EXPECT_EQ(out_.Names(), std::vector<std::string>{"a.ico"});
    }
  }
}

// What the workers commit themselves: a new file only. Whatever has the name by the commit
// (a file made meanwhile, a folder, a link that leads nowhere) stays as it is, in either
// commit mode, and the commit says Exists; a free name gets the file.
TEST_F(WorkersTest, ANewOnlyFileNeverTakesThePlaceOfAnything) {
  const Bytes mine = {1, 2, 3, 4};
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary files" : "named temporary files");
    FileReplacement::UseUnnamedTemporaryFiles(unnamed);
    for (const auto mode :
         {FileReplacement::CommitMode::NewStaysNew, FileReplacement::CommitMode::Replace}) {
      const std::string path = out_ / "a.ico";
      fs::remove_all(path);
      FileReplacement file;
      ASSERT_EQ(file.Begin(path, FileReplacement::Placement::NewOnly), FileError::None);
      ASSERT_EQ(file.Stream().Write(mine.data(), mine.size()), mine.size());
      test::WriteBytes(path, {9, 9});  // meanwhile
      EXPECT_EQ(file.Commit(mode), FileError::Exists);
      EXPECT_EQ(test::ReadBytes(path), (Bytes{9, 9}));
#ifdef _WIN32
      // There the name is looked at first.
      EXPECT_EQ(file.Begin(path, FileReplacement::Placement::NewOnly), FileError::Exists);
      EXPECT_EQ(test::ReadBytes(path), (Bytes{9, 9}));
      fs::remove(path);
#else
      fs::remove(path);
      fs::create_directory(path);
      ASSERT_EQ(file.Begin(path, FileReplacement::Placement::NewOnly), FileError::None);
      ASSERT_EQ(file.Stream().Write(mine.data(), mine.size()), mine.size());
      EXPECT_EQ(file.Commit(mode), FileError::Exists);
      EXPECT_TRUE(fs::is_directory(path));
      fs::remove(path);
      fs::create_symlink("elsewhere.ico", path);
      ASSERT_EQ(file.Begin(path, FileReplacement::Placement::NewOnly), FileError::None);
      ASSERT_EQ(file.Stream().Write(mine.data(), mine.size()), mine.size());
      EXPECT_EQ(file.Commit(mode), FileError::Exists);
      EXPECT_TRUE(fs::is_symlink(path));
      EXPECT_FALSE(fs::exists(out_ / "elsewhere.ico"));
      fs::remove(path);
#endif
      ASSERT_EQ(file.Begin(path, FileReplacement::Placement::NewOnly), FileError::None);
      ASSERT_EQ(file.Stream().Write(mine.data(), mine.size()), mine.size());
      EXPECT_EQ(file.Commit(mode), FileError::None);
      EXPECT_EQ(test::ReadBytes(path), mine);
      EXPECT_EQ(out_.Names(), std::vector<std::string>{"a.ico"});  // no temporary file left
    }
  }
}

#ifndef _WIN32
// SIGTERM, SIGINT or SIGHUP while several threads have temporary files in flight: the run
// ends by the signal, no temporary file is left, and every icon is the old one, the
// complete new one, or absent.
TEST_F(CliJobsTest, ASignalInTheMiddleOfAParallelBatchLeavesNoTemporaryFile) {
  const fs::path in = dir_.Path() / "in";
  const fs::path ref = dir_.Path() / "ref";
  fs::create_directories(ref);
  std::vector<std::string> args = {"-q", "-j", "4", "-o", ""};
  for (int i = 0; i < 16; ++i) {
    const std::uint32_t size = i % 4 == 1 ? 700 : 120;
    const std::string name = "p" + std::to_string(i);
    Put(in / (name + ".png"), Png(size, size, static_cast<std::uint32_t>(i)));
    args.push_back((in / (name + ".png")).string());
  }
  args[4] = ref.string();
  {
    std::ostringstream out, err;
    std::vector<std::string_view> views(args.begin(), args.end());
    ASSERT_EQ(cli::Run(views, {out, err, false}), 0) << err.str();
  }
  const Bytes old(777, 0x42);
  int ended_by_signal = 0;
  for (int round = 0; round < 9; ++round) {
    constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
    const int signal_number = kSignals[round % 3];
    SCOPED_TRACE("round " + std::to_string(round) + ", " + strsignal(signal_number));
    const fs::path out = dir_.Path() / ("out" + std::to_string(round));
    fs::create_directories(out);
    for (int i = 0; i < 16; i += 2)
      test::WriteBytes((out / ("p" + std::to_string(i) + ".ico")).string(), old);
    args[4] = out.string();
    const pid_t child = ::fork();
    if (child == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      // Named temporary files, which the signal has to remove (unnamed ones go by
      // themselves).
      FileReplacement::UseUnnamedTemporaryFiles(false);
      std::ostringstream out_text, err_text;
      std::vector<std::string_view> views(args.begin(), args.end());
      ::_exit(cli::Run(views, {out_text, err_text, false}) == 0 ? 0 : 3);
    }
    ASSERT_GT(child, 0);
    // Once the first temporary file shows, and a little later each round. A run that ends
    // before this process saw one (a slow or busy machine) is a round without a signal.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool seen = false;
    int status = 0;
    pid_t ended = 0;
    while (!seen && ended == 0 && std::chrono::steady_clock::now() < give_up) {
      for (const auto& entry : fs::directory_iterator(out))
        seen = seen || entry.path().filename().string().starts_with(".pixvue-");
      if (!seen) {
        ended = ::waitpid(child, &status, WNOHANG);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
    EXPECT_TRUE(seen || ended == child) << "no temporary file showed";
    if (ended == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(round * 3));
      ::kill(child, signal_number);
      ASSERT_EQ(::waitpid(child, &status, 0), child);
    }
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), signal_number);
      ++ended_by_signal;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    for (const auto& entry : fs::directory_iterator(out)) {
      const std::string name = entry.path().filename().string();
      const auto bytes = test::ReadBytes(entry.path().string());
      ASSERT_TRUE(name.ends_with(".ico") && !name.starts_with(".")) << name << " is left";
      const bool had_old = std::stoi(name.substr(1)) % 2 == 0;
      EXPECT_TRUE(bytes == test::ReadBytes((ref / name).string()) || (had_old && bytes == old))
          << name << " is cut short or wrong (" << (bytes ? bytes->size() : 0) << " bytes)";
    }
    // The icons that existed before the run are all still there, old or new.
    for (int i = 0; i < 16; i += 2)
      EXPECT_TRUE(fs::exists(out / ("p" + std::to_string(i) + ".ico"))) << i;
  }
  EXPECT_GT(ended_by_signal, 0) << "every run finished before its signal";
}
#endif

}  // namespace
}  // namespace pixvue::cli
