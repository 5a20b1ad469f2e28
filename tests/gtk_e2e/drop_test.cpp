// Files dragged onto the native window from a GTK window, as from a file manager (XDND,
// text/uri-list, percent-encoded file:// URIs): each becomes a line of the file list in
// the order offered, names with spaces, "#%&", accents, Cyrillic and Japanese whole, a
// name that is not UTF-8 by its own bytes, a path far longer than 258 bytes uncut, other
// URIs left out. A drop changes neither the selection nor the picture; a click on a line
// or the arrow keys show that line's file; "Create icon" then converts it.
#include <string>
#include <vector>

#include "tests/gtk_e2e/gtk_test.h"
#include "tests/gtk_e2e/headless_view.h"
#include "tests/gtk_e2e/pictures.h"

namespace pixvue::gtk_e2e {
namespace {

class DropsTest : public StartedTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(headless_.Ready()) << headless_.Why();
    StartedTest::SetUp();
  }

  fs::path Picture(const fs::path& folder, const std::string& name, int seed) {
    const fs::path png = folder / name;
    EXPECT_TRUE(WriteVariedPng(png, 20 + seed % 30, 15 + (seed * 7) % 40, seed));
    return png;
  }
  // A click on the file list's line: the view shows the file's picture.
  void ExpectLineShows(int line, const fs::path& file) {
    headless_.Open(file.string());
    ASSERT_TRUE(app_->Focus());
    std::string why;
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (attempt > 0) std::printf("file list line %d: not shown, clicking again\n", line);
      app_->ClickRow(layout::kFileList, line);
      why = app_->WaitForView(headless_.View(), Millis(8000));
      if (why.empty()) return;
    }
    ADD_FAILURE() << "file list line " << line << " (" << file << "): " << why;
  }
  // The view still shows what the headless one shows, after everything sent before.
  void ExpectUnchanged() {
    headless_.Mode(4);
    const Shot none = headless_.View();
    headless_.Mode(0);
    EXPECT_EQ(app_->Barrier(headless_.View(), none), "");
  }

  HeadlessView headless_;
};

TEST_F(DropsTest, DroppedFilesAreListedInOrderAndShownByClicksAndArrowKeys) {
  const fs::path folder = scratch_.Folder("drop source.d");
  const std::vector<fs::path> files = {
      Picture(folder, "plain.png", 1),         Picture(folder, "Ünï cödé #%&.png", 2),
      Picture(folder, "日本語 файл ½.png", 3), Picture(folder, "sp  ace;&'\"().png", 4),
      Picture(folder, "100%25 sure.png", 5),
  };
  std::vector<std::string> paths;
  for (const fs::path& f : files)
    paths.push_back(f.string());
  ASSERT_EQ(app_->Drop(paths), "");
  // Nothing shown changes with a drop.
  ExpectUnchanged();
  app_->Screenshot("dropped");
  ExpectLineShows(0, files[0]);
  ExpectLineShows(1, files[1]);
  // The arrow keys move the selection as clicks do.
  for (std::size_t line = 2; line < files.size(); ++line) {
    SCOPED_TRACE("Down to line " + std::to_string(line));
    headless_.Open(files[line].string());
    ASSERT_TRUE(app_->Focus());
    D().Key("Down");
    EXPECT_EQ(app_->WaitForView(headless_.View()), "");
  }
  headless_.Open(files[3].string());
  D().Key("Up");
  EXPECT_EQ(app_->WaitForView(headless_.View()), "") << "Up to line 3";
  // A second drop appends, the same file again too.
  const fs::path later = Picture(folder, "later.png", 6);
  ASSERT_EQ(app_->Drop({later.string(), files[0].string()}), "");
  ExpectLineShows(5, later);
  ExpectLineShows(6, files[0]);
  ExpectLineShows(2, files[2]);
  app_->Screenshot("after-second-drop");
}

TEST_F(DropsTest, OnlyLocalFilesAreTaken) {
  const fs::path folder = scratch_.Folder("mixed");
  const fs::path first = Picture(folder, "first.png", 7);
  const fs::path second = Picture(folder, "second.png", 8);
  ASSERT_EQ(app_->Drop({"uri:http://example.invalid/remote.png", first.string(),
                        "uri:sftp://host.invalid/x.png", "uri:file://host.invalid/z.png",
                        second.string()}),
            "");
  ExpectLineShows(0, first);
  ExpectLineShows(1, second);
  // Below the two lines there is no third: a click there changes nothing.
  app_->ClickRow(layout::kFileList, 2);
  ExpectUnchanged();
}

TEST_F(DropsTest, NamesThatAreNotUtf8AndLongPathsAreTakenWhole) {
  const fs::path folder = scratch_.Folder("bytes");
  // Latin-1 bytes: not UTF-8.
  const fs::path latin1 = Picture(folder, std::string("caf\xe9 \xff.png"), 9);
  std::string deep = folder.string();
  for (int i = 0; deep.size() < 400; ++i)
    deep += "/a folder of some length " + std::to_string(i);
  fs::create_directories(deep);
  const fs::path long_path = Picture(deep, "at the end of a long path.png", 10);
  ASSERT_GT(long_path.string().size(), 400u);
  ASSERT_EQ(app_->Drop({latin1.string(), long_path.string()}), "");
  ExpectLineShows(0, latin1);
  app_->Screenshot("latin1");
  // "Create icon" converts the shown file by its own bytes.
  const fs::path out = scratch_.Folder("icons");
  ASSERT_TRUE(app_->TypeOutputFolder(out.string()));
  const std::optional<Bytes> want = ReferenceIcon(latin1, scratch_.Folder("reference"));
  ASSERT_TRUE(want.has_value());
  ASSERT_TRUE(app_->Focus());
  app_->Click(layout::kCreateIcon);
  const fs::path icon = out / std::string("caf\xe9 \xff.ico");
  EXPECT_TRUE(WaitFor([&] { return ReadFile(icon) == want; }, Millis(15000)))
      << "no icon with pixvue-convert's bytes at " << icon << "; the folder holds "
      << ::testing::PrintToString(Names(out));
  ExpectLineShows(1, long_path);
  const std::optional<Bytes> long_want = ReferenceIcon(long_path, scratch_.Folder("reference"));
  ASSERT_TRUE(long_want.has_value());
  ASSERT_TRUE(app_->Focus());
  app_->Click(layout::kCreateIcon);
  EXPECT_TRUE(WaitFor([&] { return ReadFile(out / "at the end of a long path.ico") == long_want; },
                      Millis(15000)))
      << "the long path's icon";
}

TEST_F(DropsTest, AFolderAndATextFileAreListedToo) {
  const fs::path folder = scratch_.Folder("odd ones");
  const fs::path picture = Picture(folder, "picture.png", 11);
  const fs::path sub = scratch_.Folder("odd ones/a folder.png");
  const fs::path text = folder / "text.png";
  ASSERT_TRUE(WriteFile(text, {'t', 'e', 'x', 't'}));
  ASSERT_EQ(app_->Drop({picture.string(), sub.string(), text.string()}), "");
  ExpectLineShows(0, picture);
  // The folder's line loads nothing: the picture stays.
  ASSERT_TRUE(app_->Focus());
  app_->ClickRow(layout::kFileList, 1);
  ExpectUnchanged();
  // The text file's line leaves the background only.
  ExpectLineShows(2, text);
}

}  // namespace
}  // namespace pixvue::gtk_e2e
