// The image view on the headless window system, on pictures of awkward sizes (odd and
// even, one pixel wide or high, larger than the view one way or both), against a model
// of the view's rules written here from the rules themselves: the blend, the offsets of
// "Center", "None" and "Mosaic" pixel for pixel, the stretched modes' rectangles by their
// edges, the zoomed sizes, where the zoom acts, and the loads that change nothing.
#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/reference/view_model.h"
#include "tests/scheme/scheme_rig.h"
#include "tests/unit/icon/icon_test_support.h"

namespace pixvue {
namespace {

using testing::SchemeRig;

constexpr int kW = model::kViewWidth;
constexpr int kH = model::kViewHeight;
constexpr int kBack = 0xC0;
constexpr Rgb kBackground = 0xC0C0C0;

using model::Blend;
using model::Box;
using model::HalfEven;
using model::ScaledBox;
using model::ZoomSide;

Box Centred(long long w, long long h) {
  const long long left = (kW - w) / 2, top = (kH - h) / 2;
  return {left, top, left + w, top + h};
}

struct Rgba {
  int Width = 0, Height = 0;
  test::Bytes Bytes;
  Rgb Shown(int x, int y) const {
    const std::uint8_t* p = Bytes.data() + (static_cast<std::size_t>(y) * Width + x) * 4;
    return MakeRgb(static_cast<std::uint8_t>(Blend(p[0], kBack, p[3])),
                   static_cast<std::uint8_t>(Blend(p[1], kBack, p[3])),
                   static_cast<std::uint8_t>(Blend(p[2], kBack, p[3])));
  }
};

// Every pixel its own, alpha through 0, 128, 255 and everything between.
Rgba Varied(int width, int height, int seed) {
  return {width, height, model::VariedPixels(width, height, seed)};
}

// Opaque and every red below 0x80: no resampling of it gives the background's colour.
Rgba Dark(int width, int height) {
  return {width, height, model::DarkPixels(width, height)};
}

class ViewCheckTest : public ::testing::Test {
 protected:
  ViewCheckTest() : rig({1024, 768}, 96, true) { rig.BuildAndStart(); }

  TClassMainForm_5A36160& S() { return rig.S(); }
  HeadlessFramebuffer View() { return rig.system.Paint(rig.H(S().ImageView())); }
  void Mode(int line) { ASSERT_TRUE(rig.system.ClickItem(rig.H(S().ModeList()), line)); }
  void Zoom(std::int32_t position) {
    ASSERT_TRUE(rig.system.DragThumb(rig.H(S().ZoomBar()), {position}));
  }
  void Open(const std::string& path) {
    rig.system.AnswerOpenFileDialog(path);
    ASSERT_TRUE(rig.system.Click(rig.H(S().LoadButton())));
  }
  std::string Write(const std::string& name, const Rgba& p) {
    const std::string path = folder / name;
    test::WriteBytes(path, test::MakeRgbaPng(static_cast<std::uint32_t>(p.Width),
                                             static_cast<std::uint32_t>(p.Height), p.Bytes));
    return path;
  }

  // Every pixel: want(x, y).
  static void ExpectExact(const HeadlessFramebuffer& fb, const std::function<Rgb(int, int)>& want) {
    ASSERT_EQ(fb.Extent, (Size{kW, kH}));
    int wrong = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        if (fb.At(x, y) != want(x, y) && ++wrong <= 4) {
          ADD_FAILURE() << "(" << x << ", " << y << ") shows 0x" << std::hex << fb.At(x, y)
                        << ", want 0x" << want(x, y);
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  static void ExpectDrawnAt(const HeadlessFramebuffer& fb, const Rgba& p, int left, int top) {
    ExpectExact(fb, [&](int x, int y) {
      const int px = x - left, py = y - top;
      if (px < 0 || py < 0 || px >= p.Width || py >= p.Height) return kBackground;
      return p.Shown(px, py);
    });
  }
  // A dark picture stretched into r: background exactly outside, none of it inside.
  static void ExpectCovers(const HeadlessFramebuffer& fb, Box r) {
    ASSERT_EQ(fb.Extent, (Size{kW, kH}));
    int wrong = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const bool in = x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
        const bool ok = in ? RedOf(fb.At(x, y)) < 0x80 : fb.At(x, y) == kBackground;
        if (!ok && ++wrong <= 4) {
          ADD_FAILURE() << "(" << x << ", " << y << ") shows 0x" << std::hex << fb.At(x, y)
                        << (in ? ", want the picture" : ", want the background") << std::dec
                        << " in (" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom
                        << ")";
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }

  test::TempFolder folder;
  SchemeRig rig;
};

TEST_F(ViewCheckTest, AwkwardSizesAtTheirSizeAndStretched) {
  const std::pair<int, int> sizes[] = {{47, 33},   {60, 20},   {1, 40},  {90, 1},   {300, 100},
                                       {281, 160}, {276, 156}, {2, 155}, {100, 50}, {50, 100},
                                       {275, 155}, {31, 200},  {22, 8},  {24, 20},  {22, 31}};
  int seed = 0;
  for (const auto& [w, h] : sizes) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    const Rgba p = Varied(w, h, seed++);
    Mode(0);
    Open(Write("varied.png", p));
    ExpectDrawnAt(View(), p, (kW - w) / 2, (kH - h) / 2);
    Mode(4);
    ExpectDrawnAt(View(), p, 0, 0);
    Mode(3);
    const int columns = kW / w + 1, rows = kH / h + 1;
    ExpectExact(View(), [&](int x, int y) {
      if (x >= columns * w || y >= rows * h) return kBackground;
      return p.Shown(x % w, y % h);
    });

    Open(Write("dark.png", Dark(w, h)));
    Mode(1);
    ExpectCovers(View(), {0, 0, kW, kH});
    Mode(2);
    ExpectCovers(View(), ScaledBox(w, h, false));
    Mode(5);
    ExpectCovers(View(), ScaledBox(w, h, true));
  }
}

TEST_F(ViewCheckTest, ZoomSizesAndWhereTheZoomActs) {
  const std::string odd = Write("odd.png", Dark(47, 33));
  Open(odd);
  for (int zoom : {50, 51, 99, 150, 333, 1000, 73, 250}) {
    SCOPED_TRACE(zoom);
    Zoom(zoom);
    const long long w = ZoomSide(47, zoom), h = ZoomSide(33, zoom);
    ASSERT_NE(S().ImageView().Picture(), nullptr);
    EXPECT_EQ(S().ImageView().Picture()->Width(), w);
    EXPECT_EQ(S().ImageView().Picture()->Height(), h);
    ExpectCovers(View(), Centred(w, h));
  }
  // Where the quotient first in 80 bits gives another side than exact arithmetic,
  // doubles or the product first would.
  struct Odd {
    int w, h, zoom;
    long long zw, zh;
  };
  for (const Odd& o : {Odd{9, 7, 650, 59, 46}, Odd{9, 7, 150, 14, 10}, Odd{13, 15, 950, 123, 142},
                       Odd{13, 15, 190, 25, 29}}) {
    SCOPED_TRACE(std::to_string(o.w) + " x " + std::to_string(o.h) + " at " +
                 std::to_string(o.zoom));
    ASSERT_EQ(ZoomSide(o.w, o.zoom), o.zw);
    ASSERT_EQ(ZoomSide(o.h, o.zoom), o.zh);
    Zoom(100);
    Open(Write("small.png", Dark(o.w, o.h)));
    Zoom(o.zoom);
    ExpectCovers(View(), Centred(o.zw, o.zh));
  }
  // One pixel wide: gone at 50, back at 150.
  Zoom(100);
  Open(Write("strip.png", Dark(1, 40)));
  Zoom(50);
  ExpectExact(View(), [](int, int) { return kBackground; });
  Zoom(150);
  ExpectCovers(View(), Centred(2, 60));
  // The track bar in "None" is neither applied nor kept; the next load in "Center"
  // takes 150 again, one in "Stretch" the decoded size.
  Mode(4);
  Zoom(50);
  EXPECT_EQ(S().ImageView().Zoom(), 150);
  ExpectCovers(View(), {0, 0, 2, 60});
  Mode(0);
  Open(odd);
  ExpectCovers(View(), Centred(70, 50));
  Mode(1);
  Open(odd);
  EXPECT_EQ(S().ImageView().Zoom(), 150);
  Mode(4);
  ExpectCovers(View(), {0, 0, 47, 33});
}

TEST_F(ViewCheckTest, APathThatNamesNoFileChangesNothingNotEvenARepaint) {
  const Rgba p = Varied(21, 13, 3);
  Open(Write("good.png", p));
  ExpectDrawnAt(View(), p, 127, 71);
  const NativeHandle view = rig.H(S().ImageView());
  for (const std::string& path : {folder / "missing.png", folder.Str()}) {
    SCOPED_TRACE(path);
    ASSERT_FALSE(rig.system.Find(view)->NeedsPaint);
    Open(path);
    EXPECT_FALSE(rig.system.Find(view)->NeedsPaint) << "a repaint was asked for";
    ExpectDrawnAt(View(), p, 127, 71);
  }
}

TEST_F(ViewCheckTest, AZoomGivenWithNoPictureIsKeptForTheNextLoad) {
  const std::string text = folder / "text.png";
  test::WriteBytes(text, {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
  Open(text);
  ASSERT_EQ(S().ImageView().Picture(), nullptr);
  Zoom(150);
  EXPECT_EQ(S().ImageView().Zoom(), 150);
  ExpectExact(View(), [](int, int) { return kBackground; });
  Open(Write("after.png", Dark(20, 20)));
  ExpectCovers(View(), Centred(30, 30));
}

}  // namespace
}  // namespace pixvue
