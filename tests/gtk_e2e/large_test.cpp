// Large pictures in the native window, without a crash or a hang: a 16384 x 16384 PNG
// shows its centre exactly and paints every mode; a zoom of 1000 on a 4000 x 4000 one
// (40000 pixels a side, more than any bitmap holds) leaves the view's background only,
// as the Windows program does, and the next zoom or load shows a picture again; a zoom
// that makes a picture wider than a cairo surface can be (32767 pixels) still shows what
// the Windows program shows.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/gtk_e2e/gtk_test.h"
#include "tests/gtk_e2e/headless_view.h"
#include "tests/gtk_e2e/pictures.h"

namespace pixvue::gtk_e2e {
namespace {

constexpr int kW = layout::kView.Width;
constexpr int kH = layout::kView.Height;

Shot Silver() {
  return {kW, kH, std::vector<Rgb>(static_cast<std::size_t>(kW * kH), layout::kSilver)};
}

// An opaque colour as the view shows it: blended over silver at alpha 255, which takes
// one from every channel brighter than silver's.
Rgb Shown(Rgb c) {
  auto channel = [](int f) { return static_cast<std::uint8_t>(f > 0xC0 ? f - 1 : f); };
  return MakeRgb(channel(RedOf(c)), channel(GreenOf(c)), channel(BlueOf(c)));
}

// The view with the picture's pixel (x + left, y + top) at (x, y).
Shot Window(const BlockPicture& p, long long left, long long top) {
  Shot s{kW, kH, {}};
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x)
      s.Pixels.push_back(Shown(p.At(x + left, y + top)));
  }
  return s;
}

class LargeTest : public StartedTest {
 protected:
  fs::path WriteBlocks(const BlockPicture& p, const std::string& name) {
    const fs::path png = scratch_ / name;
    const auto start = Clock::now();
    EXPECT_TRUE(WriteBlockPng(png, p));
    std::printf(
        "%s: %d x %d, %ju bytes, written in %lld ms\n", name.c_str(), p.Width, p.Height,
        static_cast<std::uintmax_t>(fs::file_size(png)),
        static_cast<long long>(std::chrono::duration_cast<Millis>(Clock::now() - start).count()));
    return png;
  }
  Point BarPoint(int x) const {
    return {layout::kZoomBar.Left + x, layout::kZoomBar.Top + layout::kZoomBar.Height / 2};
  }
  // A click at the left end of the bar's channel: the bar has the keyboard, at 50 (from
  // any position up to 240, a page to the left).
  void ClickBarLeftEnd() {
    ASSERT_TRUE(app_->Focus());
    app_->ClickAt(BarPoint(2));
  }
};

TEST_F(LargeTest, A16384SquarePictureShowsItsCentreAndPaintsEveryMode) {
  const BlockPicture p = Blocks(16384, 16384);
  const fs::path png = WriteBlocks(p, "huge 16384.png");
  const auto start = Clock::now();
  ASSERT_EQ(app_->OpenInDialog(png.string()), "");
  // Centred: x = (275 - 16384) / 2 = -8054, y = (155 - 16384) / 2 = -8114.
  const Shot centre = Window(p, 8054, 8114);
  ASSERT_EQ(app_->WaitForView(centre, Millis(180000)), "") << "the centre of the picture";
  std::printf(
      "shown %lld ms after the dialog closed\n",
      static_cast<long long>(std::chrono::duration_cast<Millis>(Clock::now() - start).count()));
  app_->Screenshot("huge-center");
  // None and Mosaic: its top-left corner.
  EXPECT_EQ(app_->SelectMode(4, Window(p, 0, 0)), "") << "None";
  EXPECT_EQ(app_->SelectMode(3, Window(p, 0, 0)), "") << "Mosaic";
  // The stretched modes: the picture over its rectangle (none of its averages is silver),
  // the background exactly around it.
  struct Stretched {
    int Line;
    Rect Picture;
  };
  for (const Stretched& s : {Stretched{1, {0, 0, kW, kH}}, Stretched{2, {60, 0, 155, kH}},
                             Stretched{5, {0, 0, kW, kH}}}) {
    SCOPED_TRACE("mode line " + std::to_string(s.Line));
    app_->ClickRow(layout::kModeList, s.Line);
    std::string why;
    const bool shown = WaitFor(
        [&] {
          const Shot view = app_->View();
          why.clear();
          for (int y = 0; y < kH && why.empty(); ++y) {
            for (int x = 0; x < kW && why.empty(); ++x) {
              const bool inside = x >= s.Picture.Left && x < s.Picture.Right() &&
                                  y >= s.Picture.Top && y < s.Picture.Bottom();
              if (inside == (view.At(x, y) == layout::kSilver)) {
                why = "(" + std::to_string(x) + ", " + std::to_string(y) + ") shows " +
                      Hex(view.At(x, y)) + (inside ? " inside" : " outside") + " the picture";
              }
            }
          }
          return why.empty();
        },
        Millis(60000), Millis(50));
    EXPECT_TRUE(shown) << why;
  }
  app_->Screenshot("huge-scalemax");
  EXPECT_EQ(app_->SelectMode(0, centre), "") << "Center again";
}

class LargeZoomTest : public LargeTest {
 protected:
  void SetUp() override {
    LargeTest::SetUp();
    ASSERT_TRUE(headless_.Ready()) << headless_.Why();
  }
  HeadlessView headless_;
};

TEST_F(LargeZoomTest, AZoomOf1000OnA4000SquareIsRefusedAndALaterZoomOrLoadRecovers) {
  const BlockPicture p = Blocks(4000, 4000);
  const fs::path png = WriteBlocks(p, "large 4000.png");
  headless_.Open(png.string());
  ASSERT_EQ(app_->OpenInDialog(png.string()), "");
  ASSERT_EQ(app_->WaitForView(headless_.View(), Millis(60000)), "") << "at zoom 100";
  // The bar's left end, then End: 1000, 40000 x 40000 pixels, refused.
  ClickBarLeftEnd();
  headless_.Key(TrackBarMove::PageUp);
  ASSERT_EQ(app_->WaitForView(headless_.View(), Millis(60000)), "") << "at zoom 50";
  D().Key("End");
  headless_.Key(TrackBarMove::Bottom);
  ASSERT_EQ(Difference(headless_.View(), Silver()), "") << "the headless view at 1000";
  EXPECT_EQ(app_->WaitForView(Silver(), Millis(60000)), "") << "at zoom 1000";
  app_->Screenshot("refused");
  // Home: 50, 2000 x 2000.
  headless_.Key(TrackBarMove::Top);
  D().Key("Home");
  EXPECT_EQ(app_->WaitForView(headless_.View(), Millis(60000)), "") << "at zoom 50";
  // End again, then a small picture: at 1000 it fits.
  headless_.Key(TrackBarMove::Bottom);
  D().Key("End");
  EXPECT_EQ(app_->WaitForView(Silver(), Millis(60000)), "") << "at zoom 1000 again";
  const fs::path small = scratch_ / "small.png";
  ASSERT_TRUE(WriteVariedPng(small, 40, 30, 3));
  headless_.Open(small.string());
  ASSERT_EQ(app_->OpenInDialog(small.string()), "");
  EXPECT_EQ(app_->WaitForView(headless_.View(), Millis(60000)), "") << "a small picture at 1000";
  app_->Screenshot("small-at-1000");
}

TEST_F(LargeZoomTest, AZoomWiderThanACairoSurfaceShowsWhatTheWindowsProgramShows) {
  const BlockPicture p = Blocks(8192, 8);
  const fs::path png = WriteBlocks(p, "strip.png");
  headless_.Open(png.string());
  ASSERT_EQ(app_->OpenInDialog(png.string()), "");
  ASSERT_EQ(app_->WaitForView(headless_.View(), Millis(60000)), "") << "at zoom 100";
  // The left end (50), then three pages: 620, 50790 x 50 pixels.
  ClickBarLeftEnd();
  headless_.Key(TrackBarMove::PageUp);
  ASSERT_EQ(app_->WaitForView(headless_.View(), Millis(60000)), "") << "at zoom 50";
  for (int page = 0; page < 3; ++page) {
    headless_.Key(TrackBarMove::PageDown);
    D().Key("Next");
  }
  ASSERT_EQ(headless_.Position(), 620);
  EXPECT_EQ(app_->WaitForView(headless_.View(), Millis(60000)), "") << "at zoom 620";
  app_->Screenshot("strip-at-620");
}

}  // namespace
}  // namespace pixvue::gtk_e2e
