// The image view in the main window on the headless window system, driven as a user
// would: the default picture at start, a PNG chosen in the open dialog, each display mode
// picked in the mode list, the zoom track bar, and a file that does not load. Every
// check reads the view's framebuffer.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "png/png_decoder.h"
#include "tests/scheme/scheme_rig.h"
#include "tests/unit/icon/icon_test_support.h"

namespace pixvue {
namespace {

using testing::SchemeRig;

constexpr Rgb kSilver = 0xC0C0C0;
constexpr int kW = 275;
constexpr int kH = 155;

// The picture as the view must show it: straight RGBA (top row first) blended over
// silver with b + floor(a * (f - b) / 256), as RGB values.
struct Expected {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  Rgb At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

int Blend(int f, int b, int a) {
  const int product = a * (f - b);
  return b + (product >= 0 ? product / 256 : -((-product + 255) / 256));
}

Expected BlendedOverSilver(int width, int height, const std::vector<std::uint8_t>& rgba) {
  Expected e{width, height, {}};
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const int a = rgba[i + 3];
    e.pixels.push_back(MakeRgb(static_cast<std::uint8_t>(Blend(rgba[i], 0xC0, a)),
                               static_cast<std::uint8_t>(Blend(rgba[i + 1], 0xC0, a)),
                               static_cast<std::uint8_t>(Blend(rgba[i + 2], 0xC0, a))));
  }
  return e;
}

// The area average of the source over one target pixel of a stretch into the rectangle
// (left, top, width, height), in floating point: an independent model of the averaging
// stretch.
Rgb AreaAverage(const Expected& src, double left, double top, double width, double height, int dx,
                int dy) {
  const double x0 = (dx - left) * src.width / width, x1 = (dx + 1 - left) * src.width / width;
  const double y0 = (dy - top) * src.height / height, y1 = (dy + 1 - top) * src.height / height;
  double sum[3] = {0, 0, 0}, total = 0;
  for (int sy = std::max(0, static_cast<int>(y0)); sy < src.height && sy < y1; ++sy) {
    const double wy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
    for (int sx = std::max(0, static_cast<int>(x0)); sx < src.width && sx < x1; ++sx) {
      const double wx = std::min<double>(sx + 1, x1) - std::max<double>(sx, x0);
      const Rgb p = src.At(sx, sy);
      sum[0] += wx * wy * RedOf(p);
      sum[1] += wx * wy * GreenOf(p);
      sum[2] += wx * wy * BlueOf(p);
      total += wx * wy;
    }
  }
  return MakeRgb(static_cast<std::uint8_t>(std::lround(sum[0] / total)),
                 static_cast<std::uint8_t>(std::lround(sum[1] / total)),
                 static_cast<std::uint8_t>(std::lround(sum[2] / total)));
}

bool Near(Rgb a, Rgb b) {
  return std::abs(RedOf(a) - RedOf(b)) <= 1 && std::abs(GreenOf(a) - GreenOf(b)) <= 1 &&
         std::abs(BlueOf(a) - BlueOf(b)) <= 1;
}

class ViewSchemeTest : public ::testing::Test {
 protected:
  explicit ViewSchemeTest(std::vector<std::uint8_t> start_picture = {})
      : rig({1024, 768}, 96, false) {
    if (!start_picture.empty()) rig.system.SetResource(100, "STREAM0", std::move(start_picture));
    rig.BuildAndStart();
  }

  TClassMainForm_5A36160& S() { return rig.S(); }
  HeadlessFramebuffer View() { return rig.system.Paint(rig.H(S().ImageView())); }
  void ChooseMode(int line) { ASSERT_TRUE(rig.system.ClickItem(rig.H(S().ModeList()), line)); }
  void OpenFile(const std::string& path) {
    rig.system.AnswerOpenFileDialog(path);
    ASSERT_TRUE(rig.system.Click(rig.H(S().LoadButton())));
  }
  void DragZoom(std::int32_t position) {
    ASSERT_TRUE(rig.system.DragThumb(rig.H(S().ZoomBar()), {position}));
  }

  // Every pixel of the view: the picture where draw says (true and the colour), the
  // background elsewhere.
  template <class Draw>
  void ExpectScreen(const HeadlessFramebuffer& fb, Draw draw) {
    ASSERT_EQ(fb.Extent, (Size{kW, kH}));
    int wrong = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        Rgb want = kSilver;
        draw(x, y, want);
        if (fb.At(x, y) != want && ++wrong <= 5) {
          ADD_FAILURE() << "at (" << x << ", " << y << ") got 0x" << std::hex << fb.At(x, y)
                        << ", want 0x" << want;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  // A stretch into (left, top, width, height): the area average there within 1, the
  // background outside.
  void ExpectStretched(const HeadlessFramebuffer& fb, const Expected& picture, int left, int top,
                       int width, int height) {
    ASSERT_EQ(fb.Extent, (Size{kW, kH}));
    int wrong = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const bool inside = x >= left && x < left + width && y >= top && y < top + height;
        const Rgb want = inside ? AreaAverage(picture, left, top, width, height, x, y) : kSilver;
        const bool ok = inside ? Near(fb.At(x, y), want) : fb.At(x, y) == want;
        if (!ok && ++wrong <= 5) {
          ADD_FAILURE() << "at (" << x << ", " << y << ") got 0x" << std::hex << fb.At(x, y)
                        << ", want 0x" << want;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }

  test::TempFolder folder;
  SchemeRig rig;
};

// The program's own start picture.
std::vector<std::uint8_t> StartPicture() {
  return test::ReadBytes(PIXVUE_SOURCE_DIR "/resources/stream0.png").value_or(test::Bytes{});
}

class ViewStartTest : public ViewSchemeTest {
 protected:
  ViewStartTest() : ViewSchemeTest(StartPicture()) {}
};

TEST_F(ViewStartTest, TheStartPictureShowsCentredAt113And53) {
  const std::vector<std::uint8_t> png = StartPicture();
  ASSERT_FALSE(png.empty());
  DecodedImage decoded;
  ASSERT_TRUE(DecodePng(png.data(), static_cast<std::uint32_t>(png.size()), decoded));
  ASSERT_EQ(decoded.Width, 48);
  ASSERT_EQ(decoded.Height, 48);
  const Expected picture = BlendedOverSilver(
      48, 48, std::vector<std::uint8_t>(decoded.Pixels.get(), decoded.Pixels.get() + 48 * 48 * 4));
  ExpectScreen(View(), [&](int x, int y, Rgb& want) {
    if (x >= 113 && x < 161 && y >= 53 && y < 101) want = picture.At(x - 113, y - 53);
  });
}

class ViewModesTest : public ViewSchemeTest {
 protected:
  ViewModesTest() : rgba(test::PatternRgba(48, 48)), picture(BlendedOverSilver(48, 48, rgba)) {
    path = folder / "pattern.png";
    test::WriteBytes(path, test::MakeRgbaPng(48, 48, rgba));
    OpenFile(path);
  }
  std::vector<std::uint8_t> rgba;
  Expected picture;
  std::string path;
};

TEST_F(ViewModesTest, EachModeOfTheListPutsThePictureWhereItsGeometrySays) {
  // Center, as chosen at start.
  ExpectScreen(View(), [&](int x, int y, Rgb& want) {
    if (x >= 113 && x < 161 && y >= 53 && y < 101) want = picture.At(x - 113, y - 53);
  });
  ChooseMode(4);  // None: at the top-left corner
  ExpectScreen(View(), [&](int x, int y, Rgb& want) {
    if (x < 48 && y < 48) want = picture.At(x, y);
  });
  ChooseMode(3);  // Mosaic: tiles from the origin, the last column and row cut
  ExpectScreen(View(), [&](int x, int y, Rgb& want) { want = picture.At(x % 48, y % 48); });
  ChooseMode(1);  // Stretch: over the whole client area
  ExpectStretched(View(), picture, 0, 0, kW, kH);
  ChooseMode(2);  // ScaleMin: (60, 0, 215, 155)
  ExpectStretched(View(), picture, 60, 0, 155, 155);
  ChooseMode(5);  // ScaleMax: (0, -60, 275, 215)
  ExpectStretched(View(), picture, 0, -60, 275, 275);
  EXPECT_EQ(rig.State(S().ImageView()).LastStretchMode, StretchMode::Halftone);
  ChooseMode(0);
  ExpectScreen(View(), [&](int x, int y, Rgb& want) {
    if (x >= 113 && x < 161 && y >= 53 && y < 101) want = picture.At(x - 113, y - 53);
  });
}

TEST_F(ViewModesTest, TheTrackBarResizesInCenterOnlyAndTheSizeStaysInOtherModes) {
  DragZoom(150);  // 72 x 72 at (101, 41), each source pixel repeated
  const auto zoomed = [&](int x, int y, Rgb& want) {
    if (x >= 101 && x < 173 && y >= 41 && y < 113) {
      want = picture.At(((x - 101) * 2 + 1) * 48 / 144, ((y - 41) * 2 + 1) * 48 / 144);
    }
  };
  ExpectScreen(View(), zoomed);

  ChooseMode(4);  // None: the 72 x 72 picture at the corner
  ExpectScreen(View(), [&](int x, int y, Rgb& want) {
    if (x < 72 && y < 72) want = picture.At((x * 2 + 1) * 48 / 144, (y * 2 + 1) * 48 / 144);
  });
  DragZoom(50);  // not in Center: nothing changes, nothing is remembered
  EXPECT_EQ(S().ImageView().Zoom(), 150);
  EXPECT_EQ(S().ImageView().Picture()->Width(), 72);
  ChooseMode(0);
  ExpectScreen(View(), zoomed);

  DragZoom(50);  // 24 x 24 at (125, 65): each pixel the AND of a 2 x 2 block
  const auto anded = [&](int px, int py) {
    Rgb v = 0xFFFFFF;
    for (int j = 0; j < 2; ++j) {
      for (int i = 0; i < 2; ++i)
        v &= picture.At(px * 2 + i, py * 2 + j);
    }
    return v;
  };
  ExpectScreen(View(), [&](int x, int y, Rgb& want) {
    if (x >= 125 && x < 149 && y >= 65 && y < 89) want = anded(x - 125, y - 65);
  });
  ChooseMode(3);  // Mosaic of 24 x 24 tiles
  ExpectScreen(View(), [&](int x, int y, Rgb& want) { want = anded(x % 24, y % 24); });
}

TEST_F(ViewModesTest, MosaicOfASmallPictureRepeatsItEverywhere) {
  // Sizes that do not divide the view, the tiles' blocks or each other.
  struct Size2 {
    int w, h;
  };
  for (const Size2& size : {Size2{7, 5}, Size2{1, 1}, Size2{275, 2}}) {
    const int w = size.w;
    const int h = size.h;
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    const std::vector<std::uint8_t> small_rgba =
        test::PatternRgba(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 3);
    const Expected small = BlendedOverSilver(w, h, small_rgba);
    const std::string file = folder / ("small" + std::to_string(w) + ".png");
    test::WriteBytes(file, test::MakeRgbaPng(static_cast<std::uint32_t>(w),
                                             static_cast<std::uint32_t>(h), small_rgba));
    OpenFile(file);
    ChooseMode(3);
    ExpectScreen(View(), [&](int x, int y, Rgb& want) { want = small.At(x % w, y % h); });
    ChooseMode(0);
  }
}

TEST_F(ViewModesTest, AFileThatDoesNotLoadLeavesTheBackgroundInEveryMode) {
  const std::string text = folder / "notes.png";
  test::WriteBytes(text, {'h', 'e', 'l', 'l', 'o', '\n'});
  OpenFile(text);
  for (int line : {0, 1, 2, 3, 4, 5}) {
    ChooseMode(line);
    ExpectScreen(View(), [](int, int, Rgb&) {});
  }
  // A file that names nothing keeps what is shown; a good one shows again.
  OpenFile(folder / "missing.png");
  ExpectScreen(View(), [](int, int, Rgb&) {});
  OpenFile(path);
  ChooseMode(4);
  ExpectScreen(View(), [&](int x, int y, Rgb& want) {
    if (x < 48 && y < 48) want = picture.At(x, y);
  });
}

}  // namespace
}  // namespace pixvue
