// The headless window system's drawing, which the picture tests read back: pixel order,
// clipping and the memory canvas's bottom-up rows.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "platform/headless/headless_window_system.h"

namespace pixvue {
namespace {

// A bottom-up B, G, R, X picture whose pixel (x, y from the top) has red x, green y.
struct Picture {
  // Each pixel takes four bytes and the rows follow each other without padding, so bits holds
  // width * height * 4 bytes.
  std::int32_t width, height;
  std::vector<std::uint8_t> bits;
  // The buffer starts zeroed and the loop leaves the fourth byte of each pixel at 0. A coordinate
  // is stored in one byte, so values stay distinct only up to 256 pixels a side.
  Picture(std::int32_t w, std::int32_t h) : width(w), height(h), bits(std::size_t(w * h * 4)) {
    for (std::int32_t y = 0; y < h; ++y) {
      for (std::int32_t x = 0; x < w; ++x) {
        // Rows are stored last first: in a 4x3 picture, pixel (1, 0) has index (3 - 1 - 0) * 4 + 1
        // = 9 and starts at byte 36.
        std::uint8_t* p = &bits[std::size_t(((h - 1 - y) * w + x) * 4)];
        p[0] = 7;
        p[1] = static_cast<std::uint8_t>(y);
        p[2] = static_cast<std::uint8_t>(x);
      }
    }
  }
  // Hands out a pointer into bits, so the picture must outlive every use of the view.
  BitmapPixels View() const { return {width, height, bits.data()}; }
};

// Mirrors the bytes Picture writes, with the same constant blue of 7, so a test can name a source
// pixel by its coordinates.
Rgb Expected(std::int32_t x, std::int32_t y) {
  return MakeRgb(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7);
}

class HeadlessPaintTest : public ::testing::Test {
 protected:
  HeadlessPaintTest() {
    form = system.CreateForm({"f", ""});
    form->SetBounds({0, 0, 200, 200});
    form->SetVisible(true);
    box = system.CreatePaintBox(*form);
    box->SetBounds({10, 10, 6, 5});
    box->SetColor(0x112233);
    box->SetVisible(true);
  }
  // Declared first so that it is destroyed last: the paint box goes, then the form, then the
  // system that made both.
  HeadlessWindowSystem system;
  std::unique_ptr<NativeForm> form;
  std::unique_ptr<NativePaintBox> box;
};

TEST_F(HeadlessPaintTest, DrawCopiesOneToOneTopRowFirstAndCutsAtTheEdges) {
  Picture picture(4, 3);
  box->OnPaint = [&](Canvas& canvas) {
    EXPECT_EQ(canvas.Extent(), (Size{6, 5}));
    canvas.Draw(picture.View(), -1, 3);  // cut on the left and at the bottom
  };
  const HeadlessFramebuffer fb = system.Paint(box->Handle());
  ASSERT_EQ(fb.Extent, (Size{6, 5}));
  for (std::int32_t y = 0; y < 5; ++y) {
    for (std::int32_t x = 0; x < 6; ++x) {
      // The 4x3 picture at (-1, 3) spans columns -1 to 2 and rows 3 to 5. Source column 0 and
      // source row 2 fall outside the 6x5 box, hence the shift by one in x and by three in y.
      const bool inside = x <= 2 && y >= 3;
      EXPECT_EQ(fb.At(x, y), inside ? Expected(x + 1, y - 3) : 0x112233u) << x << "," << y;
    }
  }
}

TEST_F(HeadlessPaintTest, StretchRepeatsPixelsWhenGrowingByWholeStepsAndRecordsTheMode) {
  Picture picture(2, 2);
  box->OnPaint = [&](Canvas& canvas) {
    // Growing 2x2 to 4x4 turns each source pixel into a 2x2 block: target columns 1 and 2 show
    // source column 0, columns 3 and 4 show column 1, and rows work alike.
    canvas.Stretch(picture.View(), {1, 1, 4, 4}, StretchMode::Halftone);
    canvas.Stretch(picture.View(), {0, 0, 0, 3}, StretchMode::Halftone);  // empty: nothing
  };
  const HeadlessFramebuffer fb = system.Paint(box->Handle());
  EXPECT_EQ(fb.At(0, 0), 0x112233u);
  EXPECT_EQ(fb.At(1, 1), Expected(0, 0));
  EXPECT_EQ(fb.At(2, 2), Expected(0, 0));
  EXPECT_EQ(fb.At(3, 1), Expected(1, 0));
  EXPECT_EQ(fb.At(4, 4), Expected(1, 1));
  EXPECT_EQ(fb.At(5, 4), 0x112233u);
  EXPECT_EQ(system.Find(box->Handle())->LastStretchMode, StretchMode::Halftone);
}

TEST_F(HeadlessPaintTest, HalftoneAveragesTheAreaAndBlackOnWhiteAndsTheDroppedPixels) {
  // One row of four pixels, red 0, 1, 2, 3 (green 0, blue 7), shrunk to two and to three.
  Picture picture(4, 1);
  picture.bits[2] = 0x0F;  // red of (0, 0): 0x0F; the others 1, 2, 3
  box->OnPaint = [&](Canvas& canvas) {
    // Each stretch writes its own target row, so one paint yields four results that don't overlap.
    canvas.Stretch(picture.View(), {0, 0, 2, 1}, StretchMode::Halftone);
    canvas.Stretch(picture.View(), {0, 1, 3, 1}, StretchMode::Halftone);
    canvas.Stretch(picture.View(), {0, 2, 2, 1}, StretchMode::BlackOnWhite);
    canvas.Stretch(picture.View(), {0, 3, 2, 1}, StretchMode::WhiteOnBlack);
  };
  const HeadlessFramebuffer fb = system.Paint(box->Handle());
  auto red = [&](int x, int y) { return RedOf(fb.At(x, y)); };
  EXPECT_EQ(red(0, 0), 8);  // (15 + 1) / 2
  EXPECT_EQ(red(1, 0), 3);  // (2 + 3) / 2 = 2.5, rounded up
  // Thirds: 15 * 3/4 + 1 * 1/4 = 11.5 -> 12; (1 + 2) / 2 = 1.5 -> 2; 2 / 4 + 3 * 3/4 = 2.75 -> 3.
  EXPECT_EQ(red(0, 1), 12);
  EXPECT_EQ(red(1, 1), 2);
  EXPECT_EQ(red(2, 1), 3);
  // Two source pixels fall on each target pixel: AND gives 15 & 1 = 1 and 2 & 3 = 2, while OR
  // below gives 15 and 3.
  EXPECT_EQ(red(0, 2), 0x0F & 1);
  EXPECT_EQ(red(1, 2), 2 & 3);
  EXPECT_EQ(red(0, 3), 0x0F | 1);
  EXPECT_EQ(red(1, 3), 2 | 3);
  EXPECT_EQ(BlueOf(fb.At(1, 1)), 7);
  EXPECT_EQ(system.Find(box->Handle())->LastStretchMode, StretchMode::WhiteOnBlack);
}

TEST_F(HeadlessPaintTest, PaintsOnlyWhatAskedAndHiddenWindowsNot) {
  int paints = 0;
  box->OnPaint = [&](Canvas& canvas) {
    ++paints;
    canvas.Fill({-5, -5, 100, 100}, 0x445566);  // clipped to the surface
  };
  // The first paint needs no Invalidate call. (5, 4) is the box's last pixel, so the oversized
  // fill must reach the far corner.
  EXPECT_EQ(system.Paint(box->Handle()).At(5, 4), 0x445566u);
  system.Paint(box->Handle());
  EXPECT_EQ(paints, 1) << "nothing asked for a repaint";
  box->Invalidate();
  system.Paint(box->Handle());
  EXPECT_EQ(paints, 2);
  // The box keeps its own visible setting and is invalidated again, so the hidden parent is what
  // has to stop the paint.
  form->SetVisible(false);
  box->Invalidate();
  system.Paint(box->Handle());
  EXPECT_EQ(paints, 2) << "a child of a hidden window is not painted";
}

TEST(HeadlessMemoryCanvasTest, DrawsIntoBottomUpRows) {
  HeadlessWindowSystem system;
  std::vector<std::uint8_t> target(3 * 2 * 4, 0xEE);
  auto canvas = system.CreateMemoryCanvas({3, 2, target.data()});
  ASSERT_NE(canvas, nullptr);
  canvas->Fill({0, 0, 3, 1}, MakeRgb(1, 2, 3));  // the top row: stored last
  EXPECT_EQ(target[12], 3);                      // B of the bottom-up second row's first pixel
  EXPECT_EQ(target[13], 2);
  EXPECT_EQ(target[14], 1);
  EXPECT_EQ(target[0], 0xEE) << "the bottom row is untouched";
  // A zero width gives no canvas, even with a valid buffer.
  EXPECT_EQ(system.CreateMemoryCanvas({0, 2, target.data()}), nullptr);
}

}  // namespace
}  // namespace pixvue
