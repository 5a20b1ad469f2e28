// The zoom track bar of the native window as Windows' track bar answers: its keys (the
// arrows a step, PageUp and PageDown a fifth of the range, Home and End the ends, Up and
// Left down, Down and Right up), a click on its channel (a page towards the click) and a
// drag of the thumb, whose positions reach the view while the button is still held. After every
// step the view must be the headless view at the same position, byte for byte; where only the
// screen tells the position (in a drag), it is found as the one position whose headless view
// matches.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/gtk_e2e/gtk_test.h"
#include "tests/gtk_e2e/headless_view.h"
#include "tests/gtk_e2e/pictures.h"

namespace pixvue::gtk_e2e {
namespace {

// 201 x 101: every step of the zoom changes the picture's width (about 2 pixels a step).
constexpr int kPictureWidth = 201;
constexpr int kPictureHeight = 101;

class ZoomTest : public GtkTest {
 protected:
  void SetUp() override {
    GtkTest::SetUp();
    ASSERT_TRUE(headless_.Ready()) << headless_.Why();
    ASSERT_TRUE(probe_.Ready()) << probe_.Why();
    picture_ = scratch_ / "zoom me.png";
    ASSERT_TRUE(WriteVariedPng(picture_, kPictureWidth, kPictureHeight, 17));
    headless_.Open(picture_.string());
    probe_.Open(picture_.string());
    app_ = Start();
    ASSERT_TRUE(app_);
    ASSERT_EQ(app_->OpenInDialog(picture_.string()), "");
    ASSERT_EQ(app_->WaitForView(headless_.View()), "");
  }
  void TearDown() override {
    if (app_) CloseAndExpectZero(*app_);
  }

  Point BarPoint(int x) const {
    return {layout::kZoomBar.Left + x, layout::kZoomBar.Top + layout::kZoomBar.Height / 2};
  }

  // A click on the bar's channel, x pixels from its left: the bar takes the keyboard and
  // pages towards the click, as a click beside the thumb does in Windows.
  void ClickBar(int x) {
    ASSERT_TRUE(app_->Focus());
    app_->ClickAt(BarPoint(x));
  }
  // From a position of at most 240, a click at the channel's left end: 50.
  void ToLeftEnd() {
    ClickBar(2);
    headless_.Key(TrackBarMove::PageUp);
    ASSERT_EQ(headless_.Position(), 50);
    ASSERT_EQ(app_->WaitForView(headless_.View()), "") << "after a click at the bar's left end";
  }
  void Press(const char* key, TrackBarMove move) {
    D().Key(key);
    headless_.Key(move);
    ASSERT_EQ(app_->WaitForView(headless_.View()), "") << "after " << key;
  }

  // Where the thumb is drawn at the two ends, found on the screen as the columns of the
  // bar that differ between the two: the middles of the two runs, in the bar.
  struct Ends {
    int Left = -1;
    int Right = -1;
  };
  Ends ThumbEnds() {
    // At 50 now; End and Home on the keyboard (the bar has it). Both shots after a key,
    // so that both show the focus rectangle a key brings.
    Press("End", TrackBarMove::Bottom);
    Press("Home", TrackBarMove::Top);
    const Shot at_left = app_->Area(layout::kZoomBar);
    Press("End", TrackBarMove::Bottom);
    const Shot at_right = app_->Area(layout::kZoomBar);
    Press("Home", TrackBarMove::Top);
    std::vector<int> columns;
    for (int x = 0; x < at_left.Width; ++x) {
      for (int y = 0; y < at_left.Height; ++y) {
        if (at_left.At(x, y) != at_right.At(x, y)) {
          columns.push_back(x);
          break;
        }
      }
    }
    Ends ends;
    if (columns.empty()) return ends;
    // Two runs of columns, one each side of the bar's middle.
    std::vector<int> left, right;
    for (int x : columns)
      (x < at_left.Width / 2 ? left : right).push_back(x);
    if (!left.empty()) ends.Left = (left.front() + left.back()) / 2;
    if (!right.empty()) ends.Right = (right.front() + right.back()) / 2;
    return ends;
  }

  // The picture at zoom 50 in Center and in None, as the barrier's two views.
  Shot CentreAt50() {
    HeadlessView v;
    v.Open(picture_.string());
    v.Drag({50});
    return v.View();
  }
  Shot NoneAt50() {
    HeadlessView v;
    v.Open(picture_.string());
    v.Drag({50});
    v.Mode(4);
    return v.View();
  }

  // The view once it has stopped changing (the same pixels 150 ms apart).
  Shot SettledView() {
    Shot last = app_->View();
    for (int i = 0; i < 40; ++i) {
      SleepFor(Millis(150));
      Shot now = app_->View();
      if (now == last) return now;
      last = std::move(now);
    }
    return last;
  }

  // The positions whose headless view is the one the screen shows (several positions
  // near each other can give the same view: at 998 and 1000 a picture ten times enlarged
  // shows the same pixels, shifted by two and stretched by four).
  std::vector<int> ShownPositions() {
    if (hashes_.empty()) {
      for (int p = 50; p <= 1000; ++p) {
        probe_.Drag({p});
        hashes_.push_back(Hash(probe_.View()));
      }
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
      const Shot shown = SettledView();
      const std::uint64_t hash = Hash(shown);
      std::vector<int> found;
      for (int p = 50; p <= 1000; ++p) {
        if (hashes_[static_cast<std::size_t>(p - 50)] != hash) continue;
        probe_.Drag({p});
        if (probe_.View() == shown) found.push_back(p);
      }
      if (!found.empty()) return found;
    }
    return {};
  }
  static std::uint64_t Hash(const Shot& shot) {
    std::uint64_t h = 14695981039346656037ull;
    for (Rgb p : shot.Pixels)
      h = (h ^ p) * 1099511628211ull;
    return h;
  }
  static std::string Listed(const std::vector<int>& positions) {
    std::string text;
    for (int p : positions)
      text += (text.empty() ? "" : ", ") + std::to_string(p);
    return text;
  }
  static bool Has(const std::vector<int>& positions, int p) {
    return std::find(positions.begin(), positions.end(), p) != positions.end();
  }
  std::vector<std::uint64_t> hashes_;

  fs::path picture_;
  HeadlessView headless_;
  HeadlessView probe_;
  std::unique_ptr<PixvueApp> app_;
};

TEST_F(ZoomTest, KeysMoveThePositionAsWindowsTrackBarDoes) {
  // A click at the left end first: the bar has the keyboard, the position is 50.
  ToLeftEnd();

  struct Step {
    const char* Key;
    TrackBarMove Move;
    int Position;
  };
  const Step steps[] = {
      {"Right", TrackBarMove::LineDown, 51},  {"Right", TrackBarMove::LineDown, 52},
      {"Down", TrackBarMove::LineDown, 53},   {"Up", TrackBarMove::LineUp, 52},
      {"Left", TrackBarMove::LineUp, 51},     {"Left", TrackBarMove::LineUp, 50},
      {"Left", TrackBarMove::LineUp, 50},     {"Next", TrackBarMove::PageDown, 240},
      {"Next", TrackBarMove::PageDown, 430},  {"Prior", TrackBarMove::PageUp, 240},
      {"End", TrackBarMove::Bottom, 1000},    {"Right", TrackBarMove::LineDown, 1000},
      {"Prior", TrackBarMove::PageUp, 810},   {"Up", TrackBarMove::LineUp, 809},
      {"Home", TrackBarMove::Top, 50},        {"Prior", TrackBarMove::PageUp, 50},
      {"Right", TrackBarMove::LineDown, 51},  {"End", TrackBarMove::Bottom, 1000},
      {"Next", TrackBarMove::PageDown, 1000}, {"Home", TrackBarMove::Top, 50},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.Key) + " to " + std::to_string(step.Position));
    headless_.Key(step.Move);
    ASSERT_EQ(headless_.Position(), step.Position) << "the headless track bar";
    D().Key(step.Key);
    EXPECT_EQ(app_->WaitForView(headless_.View()), "");
  }
  app_->Screenshot("after-keys");
}

TEST_F(ZoomTest, ADragReachesTheViewBeforeTheButtonIsLetGo) {
  ToLeftEnd();
  const Ends thumb = ThumbEnds();
  ASSERT_GE(thumb.Left, 0) << "the thumb is not seen at the left end";
  ASSERT_GE(thumb.Right, 0) << "the thumb is not seen at the right end";
  // From the thumb at the left end, in steps to past the right end, looking at the view
  // on the way with the button held.
  const int checkpoints[] = {thumb.Left + 15, thumb.Left + 40, thumb.Left + 70,
                             layout::kZoomBar.Width + 40};
  int x = thumb.Left;
  D().MoveTo(app_->ScreenPoint(BarPoint(x)));
  SleepFor(Millis(100));
  D().ButtonDown();
  int last = 50;
  for (int checkpoint : checkpoints) {
    for (; x < checkpoint; x += 5) {
      D().MoveTo(app_->ScreenPoint(BarPoint(std::min(x + 5, checkpoint))));
      SleepFor(Millis(10));
    }
    x = checkpoint;
    SCOPED_TRACE("the pointer at x = " + std::to_string(x) + " of the bar, button held");
    const std::vector<int> shown = ShownPositions();
    ASSERT_FALSE(shown.empty()) << "the view shows no position's picture";
    EXPECT_GT(shown.back(), last) << "the view did not follow the thumb: it shows "
                                  << Listed(shown);
    last = shown.back();
    app_->Screenshot("held-at-" + std::to_string(x));
    if (checkpoint > layout::kZoomBar.Width) {
      EXPECT_TRUE(Has(shown, 1000)) << "past the right end, button held: " << Listed(shown);
    }
  }
  D().ButtonUp();
  headless_.Drag({1000});
  EXPECT_EQ(app_->WaitForView(headless_.View()), "") << "after the button was let go";

  // And from the right end back past the left end.
  x = thumb.Right;
  D().MoveTo(app_->ScreenPoint(BarPoint(x)));
  SleepFor(Millis(100));
  D().ButtonDown();
  for (; x >= -40; x -= 5) {
    D().MoveTo(app_->ScreenPoint(BarPoint(x)));
    SleepFor(Millis(10));
  }
  const std::vector<int> at_left = ShownPositions();
  EXPECT_TRUE(Has(at_left, 50)) << "past the left end, button held: " << Listed(at_left);
  D().ButtonUp();
  headless_.Drag({50});
  EXPECT_EQ(app_->WaitForView(headless_.View()), "") << "after the second drag";
}

TEST_F(ZoomTest, TheZoomActsInCenterOnlyAndIsKeptForTheNextLoad) {
  ToLeftEnd();
  // In Mosaic the zoomed picture is tiled, and moving the bar to its right end changes
  // nothing, nor is it kept.
  headless_.Mode(3);
  ASSERT_EQ(app_->SelectMode(3, headless_.View()), "");
  app_->Screenshot("mosaic-at-50");
  ClickBar(2);
  D().Key("End");
  headless_.Key(TrackBarMove::PageUp);
  headless_.Key(TrackBarMove::Bottom);
  // None and then Center show the picture at zoom 50 still.
  EXPECT_EQ(app_->Barrier(CentreAt50(), NoneAt50()), "") << "after a drag in Mosaic";
  headless_.Mode(4);
  headless_.Mode(0);
  // A load in "None" keeps the decoded size; one in Center takes zoom 50 again.
  const fs::path other = scratch_ / "other.png";
  ASSERT_TRUE(WriteVariedPng(other, 70, 50, 4));
  headless_.Mode(4);
  ASSERT_EQ(app_->SelectMode(4, headless_.View()), "");
  headless_.Open(other.string());
  ASSERT_EQ(app_->OpenInDialog(other.string()), "");
  EXPECT_EQ(app_->WaitForView(headless_.View()), "") << "a load in None";
  headless_.Mode(0);
  ASSERT_EQ(app_->SelectMode(0, headless_.View()), "") << "Center shows it at its size";
  headless_.Open(picture_.string());
  ASSERT_EQ(app_->OpenInDialog(picture_.string()), "");
  EXPECT_EQ(app_->WaitForView(headless_.View()), "") << "a load in Center at zoom 50";
}

}  // namespace
}  // namespace pixvue::gtk_e2e
