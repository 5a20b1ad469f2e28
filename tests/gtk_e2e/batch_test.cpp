// "Create all list icon" in the native program: every listed file converted in order into
// the output folder, byte for byte as pixvue-convert converts it (a file listed twice
// twice, the later of two files of the same name the one that stays, a folder skipped, a
// PNG that does not decode an empty icon), the view showing the last entry at the end;
// nothing at all for an empty list. Closing the window in the middle of a long batch, as
// a window manager's close button does, or ending the program with SIGTERM, leaves every
// icon whole and no temporary file behind.
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/gtk_e2e/gtk_test.h"
#include "tests/gtk_e2e/headless_view.h"
#include "tests/gtk_e2e/pictures.h"

namespace pixvue::gtk_e2e {
namespace {

class BatchTest : public GtkTest {
 protected:
  void SetUp() override {
    GtkTest::SetUp();
    ASSERT_TRUE(headless_.Ready()) << headless_.Why();
  }
  void Barrier(PixvueApp& app) {
    headless_.Mode(4);
    const Shot none = headless_.View();
    headless_.Mode(0);
    ASSERT_EQ(app.Barrier(headless_.View(), none), "");
  }
  static void ClickCreateAll(PixvueApp& app) {
    ASSERT_TRUE(app.Focus());
    app.Click(layout::kCreateAll);
  }

  HeadlessView headless_;
};

TEST_F(BatchTest, EveryListedFileIsConvertedInOrder) {
  auto app = Start();
  ASSERT_TRUE(app);
  const fs::path one = scratch_.Folder("one.d");
  const fs::path two = scratch_.Folder("two.d");
  const fs::path out = scratch_.Folder("icons out.d");
  ASSERT_TRUE(WriteVariedPng(one / "logo.png", 30, 20, 1));
  ASSERT_TRUE(WriteVariedPng(two / "logo.png", 25, 35, 2));
  ASSERT_TRUE(WriteVariedPng(one / "Ünï cödé.png", 17, 9, 3));
  ASSERT_TRUE(WriteVariedPng(one / "wide.png", 320, 40, 4));
  ASSERT_TRUE(WriteFile(one / "text.png", {'t', 'e', 'x', 't'}));
  ASSERT_TRUE(WriteVariedPng(two / "last.one.png", 40, 40, 5));
  const fs::path folder = scratch_.Folder("one.d/folder.png");
  const std::vector<fs::path> listed = {one / "logo.png", one / "Ünï cödé.png", folder,
                                        one / "text.png", one / "wide.png",     two / "logo.png",
                                        one / "wide.png", two / "last.one.png"};
  std::vector<std::string> paths;
  for (const fs::path& p : listed)
    paths.push_back(p.string());
  ASSERT_EQ(app->Drop(paths), "");
  ASSERT_TRUE(app->TypeOutputFolder(out.string()));
  ClickCreateAll(*app);
  // At the end the view shows the last entry.
  headless_.Open(listed.back().string());
  ASSERT_EQ(app->WaitForView(headless_.View(), Millis(60000)), "") << "the last entry at the end";
  app->Screenshot("after-batch");
  const std::map<std::string, fs::path> made_from = {{"logo.ico", two / "logo.png"},
                                                     {"Ünï cödé.ico", one / "Ünï cödé.png"},
                                                     {"wide.ico", one / "wide.png"},
                                                     {"last.ico", two / "last.one.png"}};
  std::vector<std::string> want_names = {"text.ico"};
  for (const auto& [name, png] : made_from) {
    SCOPED_TRACE(name);
    want_names.push_back(name);
    const std::optional<Bytes> want = ReferenceIcon(png, scratch_.Folder("reference"));
    ASSERT_TRUE(want.has_value());
    EXPECT_TRUE(WaitFor([&] { return ReadFile(out / name) == want; }, Millis(5000)))
        << "not the bytes pixvue-convert writes for " << png;
  }
  EXPECT_EQ(ReadFile(out / "text.ico"), std::optional<Bytes>(Bytes{})) << "an empty icon";
  std::sort(want_names.begin(), want_names.end());
  EXPECT_EQ(Names(out), want_names);
  CloseAndExpectZero(*app);
}

TEST_F(BatchTest, AnEmptyListConvertsNothing) {
  auto app = Start();
  ASSERT_TRUE(app);
  ClickCreateAll(*app);
  Barrier(*app);
  EXPECT_EQ(Names(app->Home().Pictures), std::vector<std::string>{});
  CloseAndExpectZero(*app);
}

// A long batch: enough pictures, and large enough, that it is still running when the
// window is told to close (or the program to end) after its first icons appear.
class BatchInterruptedTest : public BatchTest {
 protected:
  static constexpr int kFiles = 200;
  void SetUp() override {
    BatchTest::SetUp();
    source_ = scratch_.Folder("many pictures");
    for (int i = 0; i < kFiles; ++i) {
      const fs::path png = source_ / ("picture " + std::to_string(i) + ".png");
      ASSERT_TRUE(WriteVariedPng(png, 400, 300, i));
      pngs_.push_back(png);
    }
    // One reference for all: the pictures' names are unique.
    const fs::path list = scratch_ / "list.txt";
    {
      std::ofstream out(list, std::ios::binary);
      for (const fs::path& p : pngs_)
        out << p.string() << '\n';
    }
    reference_ = scratch_.Folder("reference");
    ChildProcess::Options options;
    options.Arguments = {PIXVUE_CONVERT_EXE,  "-q",           "-o",
                         reference_.string(), "--files-from", list.string()};
    options.Environment = InheritedEnvironment();
    ASSERT_EQ(RunToEnd(options, Millis(300000)), std::optional<ChildEnd>(ExitedWith(0)));
  }

  // Drops everything, starts the batch, and waits for its first icon.
  std::unique_ptr<PixvueApp> StartBatch(const fs::path& out) {
    auto app = Start();
    if (!app) return nullptr;
    std::vector<std::string> paths;
    for (const fs::path& p : pngs_)
      paths.push_back(p.string());
    EXPECT_EQ(app->Drop(paths), "");
    EXPECT_TRUE(app->TypeOutputFolder(out.string()));
    EXPECT_TRUE(app->Focus());
    app->Click(layout::kCreateAll);
    EXPECT_TRUE(WaitFor([&] { return !Names(out).empty(); }, Millis(60000)))
        << "the batch did not start";
    return app;
  }

  // Every file in out is a whole icon of one of the pictures; the count of them.
  std::size_t ExpectEveryIconWhole(const fs::path& out) {
    std::size_t whole = 0;
    for (const std::string& name : Names(out)) {
      const std::optional<Bytes> got = ReadFile(out / name);
      const std::optional<Bytes> want = ReadFile(reference_ / name);
      if (!want) {
        ADD_FAILURE() << "a file that is no icon of the batch: " << name;
        continue;
      }
      EXPECT_TRUE(got == want) << name << " is not whole: " << (got ? got->size() : 0)
                               << " bytes of " << want->size();
      ++whole;
    }
    return whole;
  }

  fs::path source_;
  fs::path reference_;
  std::vector<fs::path> pngs_;
};

TEST_F(BatchInterruptedTest, ClosingTheWindowMidBatchLeavesEveryIconWhole) {
  const fs::path out = scratch_.Folder("closed out");
  auto app = StartBatch(out);
  ASSERT_TRUE(app);
  const std::size_t before = Names(out).size();
  EXPECT_LT(before, static_cast<std::size_t>(kFiles)) << "the batch was too short to interrupt";
  ASSERT_TRUE(D().RequestClose(app->Window()));
  const std::optional<ChildEnd> end = app->Process().Wait(Millis(300000));
  ASSERT_TRUE(end.has_value()) << "the program did not end after the close request";
  EXPECT_EQ(*end, ExitedWith(0)) << end->Describe();
  const std::size_t after = ExpectEveryIconWhole(out);
  std::printf("closed with %zu of %d icons written, %zu at the end\n", before, kFiles, after);
  EXPECT_GE(after, before);
}

TEST_F(BatchInterruptedTest, SigtermMidBatchLeavesEveryIconWholeAndNoTemporary) {
  const fs::path out = scratch_.Folder("terminated out");
  auto app = StartBatch(out);
  ASSERT_TRUE(app);
  ASSERT_TRUE(WaitFor([&] { return Names(out).size() >= 3; }, Millis(60000)));
  const std::size_t before = Names(out).size();
  EXPECT_LT(before, static_cast<std::size_t>(kFiles)) << "the batch was too short to interrupt";
  ASSERT_TRUE(app->Process().Signal(SIGTERM));
  const std::optional<ChildEnd> end = app->Process().Wait(Millis(60000));
  ASSERT_TRUE(end.has_value()) << "the program did not end after SIGTERM";
  EXPECT_EQ(*end, (ChildEnd{-1, SIGTERM})) << end->Describe();
  const std::size_t after = ExpectEveryIconWhole(out);
  std::printf("SIGTERM with %zu of %d icons written, %zu at the end\n", before, kFiles, after);
}

}  // namespace
}  // namespace pixvue::gtk_e2e
