// Every display mode of the native window against the same scheme on the headless window
// system, byte for byte: the start picture and PNGs of awkward sizes (odd, one pixel
// wide, larger than the view one way and both ways, partly transparent), each mode
// picked with a click on its line and with the arrow keys, a resized window, and a
// file that does not load.
#include <string>
#include <utility>
#include <vector>

#include "tests/gtk_e2e/gtk_test.h"
#include "tests/gtk_e2e/headless_view.h"
#include "tests/gtk_e2e/pictures.h"

namespace pixvue::gtk_e2e {
namespace {

class ViewTest : public StartedTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(headless_.Ready()) << headless_.Why();
    StartedTest::SetUp();
  }

  // A click on the mode's line on both; the views must agree.
  void ExpectMode(int line, const std::string& what) {
    headless_.Mode(line);
    EXPECT_EQ(app_->SelectMode(line, headless_.View()), "") << what << ", mode line " << line;
  }
  void Open(const fs::path& path) {
    headless_.Open(path.string());
    ASSERT_EQ(app_->OpenInDialog(path.string()), "") << path;
    ASSERT_EQ(app_->WaitForView(headless_.View()), "") << "after opening " << path;
  }

  HeadlessView headless_;
};

TEST_F(ViewTest, EveryModeOfTheStartPicture) {
  ASSERT_EQ(app_->WaitForView(headless_.View()), "");
  const char* names[] = {"center", "stretch", "scalemin", "mosaic", "none", "scalemax"};
  for (int line : {1, 2, 3, 4, 5, 0}) {
    ExpectMode(line, "the start picture");
    app_->Screenshot(std::string("start-picture-") + names[line]);
  }
}

TEST_F(ViewTest, EveryModeOfPicturesOfAwkwardSizes) {
  const std::pair<int, int> sizes[] = {{47, 33},  {1, 40},    {300, 200}, {31, 200},
                                       {281, 20}, {276, 156}, {100, 50}};
  int seed = 0;
  for (const auto& [w, h] : sizes) {
    const std::string what = std::to_string(w) + " x " + std::to_string(h);
    SCOPED_TRACE(what);
    const fs::path png = scratch_ / ("pic " + std::to_string(seed) + ".png");
    ASSERT_TRUE(WriteVariedPng(png, w, h, seed++));
    Open(png);
    for (int line : {1, 2, 3, 4, 5, 0})
      ExpectMode(line, what);
  }
}

TEST_F(ViewTest, ArrowKeysInTheModeListSwitchAsClicksDo) {
  const fs::path png = scratch_ / "keys.png";
  ASSERT_TRUE(WriteVariedPng(png, 60, 45, 9));
  Open(png);
  ExpectMode(0, "a click on Center");
  // The list has the keyboard now: Down through the lines, Up back.
  const std::vector<std::pair<const char*, int>> keys = {
      {"Down", 1}, {"Down", 2}, {"Down", 3}, {"Down", 4}, {"Down", 5}, {"Down", 5},
      {"Up", 4},   {"Up", 3},   {"Up", 2},   {"Up", 1},   {"Up", 0}};
  int line = 0;
  for (const auto& [key, to] : keys) {
    SCOPED_TRACE(std::string(key) + " from line " + std::to_string(line) + " to line " +
                 std::to_string(to));
    if (to != line) headless_.Mode(to);
    line = to;
    ASSERT_TRUE(app_->Focus());
    D().Key(key);
    EXPECT_EQ(app_->WaitForView(headless_.View()), "");
  }
}

TEST_F(ViewTest, AFileThatDoesNotLoadLeavesOnlyTheBackgroundInEveryMode) {
  const fs::path text = scratch_ / "not a picture.png";
  ASSERT_TRUE(WriteFile(text, {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g', '\n'}));
  Open(text);
  const Shot silver{layout::kView.Width, layout::kView.Height,
                    std::vector<Rgb>(static_cast<std::size_t>(layout::kView.Width) *
                                         static_cast<std::size_t>(layout::kView.Height),
                                     layout::kSilver)};
  EXPECT_EQ(Difference(headless_.View(), silver), "");
  for (int line : {1, 2, 3, 4, 5, 0})
    ExpectMode(line, "a text file");
  // The next picture shows again.
  const fs::path good = scratch_ / "good.png";
  ASSERT_TRUE(WriteVariedPng(good, 21, 13, 3));
  Open(good);
}

TEST_F(ViewTest, AResizedWindowPaintsEveryModeAsTheHeadlessOne) {
  const fs::path png = scratch_ / "resized.png";
  ASSERT_TRUE(WriteVariedPng(png, 90, 70, 5));
  Open(png);
  // 100 pixels wider and 60 taller: the view grows with the window.
  D().Resize(app_->Window(), {layout::kClient.Width + 100, layout::kClient.Height + 60});
  headless_.Resize({626 + 100, 324 + 60});
  const Shot want = headless_.View();
  ASSERT_EQ(want.Width, layout::kView.Width + 100);
  ASSERT_EQ(want.Height, layout::kView.Height + 60);
  std::string why;
  const bool same = WaitFor(
      [&] {
        why = Difference(app_->Area({315, 25, want.Width, want.Height}), want);
        return why.empty();
      },
      Millis(15000), Millis(20));
  EXPECT_TRUE(same) << "after the resize: " << why;
  app_->Screenshot("resized");
  for (int line : {1, 2, 3, 4, 5, 0}) {
    headless_.Mode(line);
    const Shot mode = headless_.View();
    app_->ClickRow(layout::kModeList, line);
    const bool shown = WaitFor(
        [&] {
          why = Difference(app_->Area({315, 25, mode.Width, mode.Height}), mode);
          return why.empty();
        },
        Millis(15000), Millis(20));
    EXPECT_TRUE(shown) << "resized, mode line " << line << ": " << why;
  }
}

}  // namespace
}  // namespace pixvue::gtk_e2e
