// TZEPixvue on the headless window system: blending, the prepared picture's bytes and
// rows, the load rules, and the zoom's sizes, content and failures.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/main_form.h"
#include "platform/headless/headless_window_system.h"
#include "runtime/tdata.h"
#include "tests/unit/png/png_test_support.h"
#include "tests/utf8_path.h"
#include "view/pixvue_view.h"

namespace pixvue {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using Rgba = std::array<std::uint8_t, 4>;

// All three channels are 192, so this background cannot show a red and blue swap; the tests that
// look for one use an uneven colour.
constexpr Rgb kSilver = 0xC0C0C0;

// A non-interlaced 8-bit RGBA PNG of the pixels, given top row first.
Bytes RgbaPng(std::uint32_t width, std::uint32_t height, const std::vector<Rgba>& pixels) {
  testing::Format f;
  f.width = width;
  f.height = height;
  f.depth = 8;
  f.colourType = 6;
  std::vector<std::uint16_t> samples;
  for (const Rgba& p : pixels)
    samples.insert(samples.end(), p.begin(), p.end());
  return testing::SimplePng(f, testing::Scanlines(f, samples, 1));
}

// A picture whose pixel (x, y) is opaque with red x, green y and blue 7.
Bytes GradientPng(std::uint32_t width, std::uint32_t height) {
  // Each coordinate is stored in one byte, so pixels are unique only up to 256 a side; the largest
  // gradient used here is 48 x 48.
  std::vector<Rgba> px;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x)
      px.push_back({static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7, 255});
  }
  return RgbaPng(width, height, px);
}

// The bitmap pixel at (x, y from the top): bytes B, G, R, fourth.
Rgba PixelOf(const Bitmap32& b, std::int32_t x, std::int32_t y) {
  // There is no bounds check: the bitmap must hold pixels and (x, y) must lie inside it, so the
  // tests check the picture pointer or the size first.
  const std::uint8_t* p = b.ScanLine(y) + static_cast<std::size_t>(x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

TEST(BlendOver, WorkedValuesAndTheRulesOfDivisor256) {
  // The result is b + floor(a * (f - b) / 256). For 255 over 192 at 128 that is 128 * 63 = 8064,
  // which gives 31 and so 223. For 200 over 192 at 255 it is 2040, which gives 7 and so 199, one
  // short of the full colour.
  EXPECT_EQ(BlendOver(255, 192, 128), 223);
  EXPECT_EQ(BlendOver(0, 192, 128), 96);
  EXPECT_EQ(BlendOver(200, 192, 255), 199);
  EXPECT_EQ(BlendOver(100, 192, 255), 100);
  EXPECT_EQ(BlendOver(255, 192, 255), 254);  // opaque white over silver
  EXPECT_EQ(BlendOver(0, 192, 255), 0);      // opaque black stays black
  // Every combination: the exact formula, a = 0 gives b, a = 255 gives f (f <= b) or
  // f - 1 (f > b), and the result lies between f and b.
  for (int f = 0; f < 256; ++f) {
    for (int b = 0; b < 256; ++b) {
      for (int a = 0; a < 256; ++a) {
        const int got = BlendOver(static_cast<std::uint8_t>(f), static_cast<std::uint8_t>(b),
                                  static_cast<std::uint8_t>(a));
        int floor_div = a * (f - b);
        // Integer division in C++ cuts towards zero, so a negative product needs its magnitude
        // rounded up to get a floor. For f = 100, b = 192, a = 255 the product is -23460; (23460 +
        // 255) / 256 is 92, so the result is 192 - 92 = 100. Plain division would give -91 and
        // 101.
        floor_div = floor_div >= 0 ? floor_div / 256 : -((-floor_div + 255) / 256);
        ASSERT_EQ(got, b + floor_div) << f << " " << b << " " << a;
        ASSERT_GE(got, std::min(f, b));
        ASSERT_LE(got, std::max(f, b));
      }
      ASSERT_EQ(BlendOver(static_cast<std::uint8_t>(f), static_cast<std::uint8_t>(b), 0), b);
      // At a = 255 the product falls short of 256 * (f - b) by f - b, which is 1 to 255 when f >
      // b, so the floor loses exactly one. When f <= b the same floor rounds away from zero and
      // lands on f.
      ASSERT_EQ(BlendOver(static_cast<std::uint8_t>(f), static_cast<std::uint8_t>(b), 255),
                f <= b ? f : f - 1);
    }
  }
}

TEST(BlendPixel, ChannelsGoToBlueGreenRedAndTheFourthByteIsZero) {
  const std::uint8_t half_white[4] = {255, 255, 255, 128};
  // Filled with 9 so that a byte BlendPixel leaves unwritten, the fourth above all, fails the
  // comparison.
  std::uint8_t out[4] = {9, 9, 9, 9};
  BlendPixel(half_white, kSilver, out);
  EXPECT_EQ((Rgba{out[0], out[1], out[2], out[3]}), (Rgba{223, 223, 223, 0}));
  // Over red 10, green 20, blue 250, an opaque pixel 200, 30, 40: each channel against
  // its own background channel.
  const std::uint8_t opaque[4] = {200, 30, 40, 255};
  // Red: 255 * 190 / 256 floors to 189, plus 10 is 199. Green: 255 * 10 / 256 floors to 9, plus 20
  // is 29. Blue: 255 * -210 / 256 floors to -210, plus 250 is 40. Three different backgrounds make
  // a channel blended against the wrong one show.
  BlendPixel(opaque, MakeRgb(10, 20, 250), out);
  EXPECT_EQ((Rgba{out[0], out[1], out[2], out[3]}), (Rgba{40, 29, 199, 0}));
}

TEST(PreparePicture, EachDecodedPixelIsBlendedOrWithoutAColourSwapped) {
  // Sizes that end on every remainder of a block of four, every alpha value, and
  // colours on both sides of each background channel.
  std::uint32_t seed = 12345;
  // A linear congruential generator with a fixed seed, so each run tests the same bytes. Bits 16
  // to 23 are taken because the low bits of such a generator repeat after a short period.
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::uint8_t>(seed >> 16);
  };
  for (std::int32_t width : {1, 4, 5, 7, 64, 259}) {
    for (Rgb background :
         {kSilver, MakeRgb(0, 0, 0), MakeRgb(255, 255, 255), MakeRgb(17, 140, 250), kColorNone}) {
      SCOPED_TRACE("width " + std::to_string(width) + ", background " + std::to_string(background));
      Bitmap32 picture;
      ASSERT_TRUE(picture.Create(width, 3));
      // The fourth byte of pixel n is n modulo 256. Only the width of 259 has enough pixels (777)
      // to go through all 256 alpha values; the narrower ones cover the first few.
      for (std::int32_t i = 0; i < picture.PixelsSize(); ++i)
        picture.Pixels()[i] = (i % 4 == 3) ? static_cast<std::uint8_t>(i / 4) : next();
      // PreparePicture overwrites the pixels in place, so the decoded bytes are copied out first
      // to work out the expected ones.
      const std::vector<std::uint8_t> before(picture.Pixels(),
                                             picture.Pixels() + picture.PixelsSize());
      PreparePicture(picture, background);
      for (std::size_t i = 0; i < before.size(); i += 4) {
        const std::uint8_t* rgba = before.data() + i;
        // Without a background colour the expected pixel is only reordered to B, G, R and keeps
        // its alpha. With one, BlendPixel replaces all four bytes and serves as the per-pixel
        // reference. Comparing at equal offsets also shows that no pixel moves.
        std::uint8_t want[4] = {rgba[2], rgba[1], rgba[0], rgba[3]};
        if (background != kColorNone) BlendPixel(rgba, background, want);
        const std::uint8_t* got = picture.Pixels() + i;
        ASSERT_EQ((Rgba{got[0], got[1], got[2], got[3]}),
                  (Rgba{want[0], want[1], want[2], want[3]}))
            << "pixel " << i / 4;
      }
    }
  }
}

// Each test gets its own window system, form and scratch folder, and makes its view with MakeView
// once it knows the picture, colour and mode. The dispatcher is activated once for the suite,
// since nothing is delivered through links before that. Load, Zoom and Mode drive the view through
// the same TData handlers that a link would call, and the paint helpers then read what it shows.
class ViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Dispatcher::Activate(); }

  ViewTest() : form_(system_) {
    form_.Width = 626;
    form_.Height = 324;
    form_.Init();
    form_.Control()->SetVisible(true);
    // The test's name is part of the folder's name, so tests of this fixture do not see each
    // other's files.
    folder_ = fs::temp_directory_path() /
              ("pixvue-view-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  ~ViewTest() override {
    // The view goes before its folder is deleted. The error_code overload keeps remove_all from
    // throwing for a file system error, because an exception leaving a destructor would end the
    // whole run.
    view_.reset();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // Replaces any earlier view, so a reference returned by a previous call dangles from here on.
  // The colour and the default picture are set before Init because Init loads that picture and
  // blends it over the colour.
  TZEPixvue& MakeView(Bytes default_picture = {}, ColorValue color = kSilver,
                      std::uint8_t mode = 0) {
    view_ = std::make_unique<TZEPixvue>(system_, &form_);
    view_->Left = 315;
    view_->Top = 25;
    view_->Width = 275;
    view_->Height = 155;
    view_->Color = color;
    view_->Mode = mode;
    view_->SetDefaultPicture(std::move(default_picture));
    view_->Init();
    return *view_;
  }

  std::string Write(const std::string& name, const Bytes& bytes) {
    const fs::path path = folder_ / name;
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // on disk before its path is returned. Empty bytes still create a file, of length zero.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  void Load(const std::string& path) {
    TData value = StringValue(path);
    view_->LoadFile(value);
  }
  void Zoom(std::int32_t percent) {
    TData value = IntegerValue(percent);
    view_->SetZoom(value);
  }
  void Mode(std::int32_t mode) {
    TData value = IntegerValue(mode);
    view_->SetMode(value);
  }
  // Paints what asked for it and tells whether the view had asked.
  bool RepaintRequested() {
    // The flag has to be read before Paint, which uses the request up. Tests also call this and
    // ignore the answer, to clear a request left by Init or by a mode change before the step they
    // examine.
    const bool asked = system_.Find(view_->Control()->Handle())->NeedsPaint;
    system_.Paint(view_->Control()->Handle());
    return asked;
  }
  HeadlessFramebuffer Screen() { return system_.Paint(view_->Control()->Handle()); }
  bool ShowsBackgroundOnly(Rgb color = kSilver) {
    // Invalidating first makes the check cover the whole view and not just a stale part. The paint
    // also uses up any pending request, so a test that cares about the request calls
    // RepaintRequested before this.
    view_->Control()->Invalidate();
    const HeadlessFramebuffer fb = Screen();
    for (Rgb p : fb.Pixels) {
      if (p != color) return false;
    }
    // An empty framebuffer counts as a failure; otherwise a view that painted nothing at all would
    // pass.
    return !fb.Pixels.empty();
  }

  // Members are destroyed in reverse order, and the view is built on the form and the window
  // system, so it has to stay declared after both.
  HeadlessWindowSystem system_;
  TZEMainForm form_;
  std::unique_ptr<TZEPixvue> view_;
  fs::path folder_;
};

TEST_F(ViewTest, InitLoadsTheDefaultPictureBlendedOverTheBackgroundWithoutZoom) {
  // Alpha 0, 128 and 255 over silver; the rows must come out upright.
  const std::vector<Rgba> px = {
      {255, 0, 0, 0},       {255, 255, 255, 128}, {0, 0, 0, 128},  // top row
      {255, 255, 255, 255}, {0, 0, 0, 255},       {10, 20, 30, 255},
  };
  TZEPixvue& view = MakeView(RgbaPng(3, 2, px));
  EXPECT_EQ(view.Zoom(), 100);
  EXPECT_EQ(view.PaintStretchMode(), StretchMode::Halftone);
  ASSERT_NE(view.Picture(), nullptr);
  const Bitmap32& picture = *view.Picture();
  ASSERT_EQ(picture.Width(), 3);
  ASSERT_EQ(picture.Height(), 2);
  EXPECT_EQ(view.SourceWidth(), 3);
  EXPECT_EQ(view.SourceHeight(), 2);
  EXPECT_EQ(PixelOf(picture, 0, 0), (Rgba{192, 192, 192, 0})) << "transparent: the background";
  EXPECT_EQ(PixelOf(picture, 1, 0), (Rgba{223, 223, 223, 0}));
  EXPECT_EQ(PixelOf(picture, 2, 0), (Rgba{96, 96, 96, 0}));
  EXPECT_EQ(PixelOf(picture, 0, 1), (Rgba{254, 254, 254, 0}));
  EXPECT_EQ(PixelOf(picture, 1, 1), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(PixelOf(picture, 2, 1), (Rgba{30, 20, 10, 0}));
  // The copy at the decoded size holds the same pixels.
  ASSERT_NE(view.SourceCopy(), nullptr);
  EXPECT_EQ(view.SourceCopy()->Width(), 3);
  EXPECT_EQ(view.SourceCopy()->Height(), 2);
  ASSERT_NE(view.SourceCopy()->Bits(), nullptr);
  // 24 bytes are 3 x 2 pixels of four bytes. The comparison covers the raw storage, so both
  // bitmaps must also keep their rows in the same order.
  EXPECT_EQ(std::memcmp(view.SourceCopy()->Bits(), picture.Pixels(), 24), 0);
}

TEST_F(ViewTest, BackgroundOfNoColourKeepsColourBytesAndAlphaUnblended) {
  const std::vector<Rgba> px = {{1, 2, 3, 0}, {250, 128, 7, 77}};
  TZEPixvue& view = MakeView(RgbaPng(2, 1, px), kColorNone);
  ASSERT_NE(view.Picture(), nullptr);
  EXPECT_EQ(PixelOf(*view.Picture(), 0, 0), (Rgba{3, 2, 1, 0}));
  EXPECT_EQ(PixelOf(*view.Picture(), 1, 0), (Rgba{7, 128, 250, 77}));
}

TEST_F(ViewTest, TransparentPixelsTakeAPureRedBackground) {
  TZEPixvue& view = MakeView(RgbaPng(1, 1, {{0, 200, 100, 0}}), MakeRgb(255, 0, 0));
  ASSERT_NE(view.Picture(), nullptr);
  // The pixel's own green and blue must vanish completely, and red must arrive in the third byte;
  // a background with its channels reversed would come out blue.
  EXPECT_EQ(PixelOf(*view.Picture(), 0, 0), (Rgba{0, 0, 255, 0}));
}

TEST_F(ViewTest, EvenAndOddHeightsComeOutUprightEveryRowInPlace) {
  // One even height, one odd height with a middle row, and a single row, where turning the rows
  // over has nothing to exchange.
  for (std::uint32_t height : {48u, 47u, 1u}) {
    SCOPED_TRACE("height " + std::to_string(height));
    TZEPixvue& view = MakeView(GradientPng(5, height));
    ASSERT_NE(view.Picture(), nullptr);
    for (std::int32_t y = 0; y < static_cast<std::int32_t>(height); ++y) {
      for (std::int32_t x = 0; x < 5; ++x) {
        // Opaque values up to 192 pass over silver unchanged, so the gradient can be compared
        // exactly. From 193 up the blend would give one less, so a taller gradient would need
        // other expected values.
        ASSERT_EQ(PixelOf(*view.Picture(), x, y),
                  (Rgba{7, static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x), 0}))
            << x << ", " << y;
      }
    }
  }
}

TEST_F(ViewTest, DefaultPictureThatIsEmptyOrDoesNotDecodeGivesNoPicture) {
  EXPECT_EQ(MakeView({}).Picture(), nullptr);
  EXPECT_TRUE(ShowsBackgroundOnly());
  // Begins like a PNG but ends after seven bytes, before the eight-byte signature is complete.
  EXPECT_EQ(MakeView({0x89, 'P', 'N', 'G', 1, 2, 3}).Picture(), nullptr);
  EXPECT_TRUE(ShowsBackgroundOnly());
  EXPECT_EQ(view_->Zoom(), 100);
}

TEST_F(ViewTest, MissingPathOrFolderChangesNothingAndAsksNoRepaint) {
  TZEPixvue& view = MakeView(GradientPng(4, 4));
  const Bitmap32* before = view.Picture();
  ASSERT_NE(before, nullptr);
  RepaintRequested();
  for (const std::string& path :
       {(folder_ / "missing.png").string(), folder_.string(), std::string()}) {
    SCOPED_TRACE(path);
    Load(path);
    EXPECT_EQ(view.Picture(), before);
    // The pointer alone would not notice the same bitmap object being refilled, so the width is
    // checked as well.
    EXPECT_EQ(view.Picture()->Width(), 4);
    EXPECT_FALSE(RepaintRequested());
  }
}

TEST_F(ViewTest, FilesThatDoNotGiveAPictureLeaveTheBackgroundOnly) {
  Bytes bad_crc = GradientPng(4, 4);
  // The file ends with the 4-byte CRC of IDAT and the 12 bytes of IEND, so 20 from the end is the
  // fourth-last byte of the image data.
  bad_crc[bad_crc.size() - 20] ^= 0x01;  // inside IDAT: its CRC no longer matches
  testing::Format sixteen;
  sixteen.width = 1;
  sixteen.height = 1;
  sixteen.depth = 16;
  sixteen.colourType = 6;
  const Bytes sixteen_bit =
      testing::SimplePng(sixteen, testing::Scanlines(sixteen, {1000, 2000, 3000, 65535}));
  const Bytes text = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e', '\n'};
  // Unlike a path that does not exist, which leaves the old picture alone, each of these can be
  // opened; the load then drops the old picture and asks for a repaint.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"empty", Write("empty.png", {})},          {"text", Write("text.png", text)},
      {"wrong CRC", Write("crc.png", bad_crc)},   {"16-bit", Write("sixteen.png", sixteen_bit)},
      {"device that reads no file", "/dev/null"},
  };
  for (const auto& [what, path] : files) {
    SCOPED_TRACE(what);
    // A new view for each file, so that every case starts with a picture that the load has to
    // remove.
    TZEPixvue& view = MakeView(GradientPng(4, 4));
    RepaintRequested();
    Load(path);
    EXPECT_EQ(view.Picture(), nullptr);
    EXPECT_EQ(view.SourceCopy(), nullptr);
    EXPECT_TRUE(RepaintRequested());
    EXPECT_TRUE(ShowsBackgroundOnly());
    // A good file afterwards shows a picture again.
    Load(Write("good.png", GradientPng(2, 3)));
    ASSERT_NE(view.Picture(), nullptr);
    EXPECT_EQ(view.Picture()->Width(), 2);
  }
}

TEST_F(ViewTest, LoadFileTakesTheDefaultFileNameBeforeTheValue) {
  TZEPixvue& view = MakeView();
  view.DefaultFileName = Write("default.png", GradientPng(6, 2));
  Load(Write("sent.png", GradientPng(3, 3)));
  ASSERT_NE(view.Picture(), nullptr);
  // The two files differ in width, 6 against 3, so the width tells which one was loaded.
  EXPECT_EQ(view.Picture()->Width(), 6);
}

TEST_F(ViewTest, ZoomActsInCenterOnlyAndResamplesFromTheDecodedCopy) {
  TZEPixvue& view = MakeView(GradientPng(48, 48));
  struct Step {
    std::int32_t zoom;
    std::int32_t side;
  };
  // Sides are rounded to the nearest pixel: 51 percent of 48 is 24.48 and gives 24, 99 percent is
  // 47.52 and gives 48. The step from 1000 to 51 also shows that the percentage applies to the
  // decoded 48 and not to the current 480.
  for (const Step s :
       {Step{50, 24}, Step{150, 72}, Step{1000, 480}, Step{51, 24}, Step{99, 48}, Step{100, 48}}) {
    Zoom(s.zoom);
    EXPECT_EQ(view.Zoom(), s.zoom);
    ASSERT_NE(view.Picture(), nullptr);
    EXPECT_EQ(view.Picture()->Width(), s.side) << s.zoom;
    EXPECT_EQ(view.Picture()->Height(), s.side) << s.zoom;
    EXPECT_TRUE(RepaintRequested());
  }
  // Zoomed out and in again: the same bytes as at first (nothing compounds).
  Zoom(50);
  Zoom(100);
  for (std::int32_t y = 0; y < 48; y += 7) {
    EXPECT_EQ(PixelOf(*view.Picture(), 3, y), (Rgba{7, static_cast<std::uint8_t>(y), 3, 0}));
  }

  // In "Stretch" the zoom is neither applied nor stored.
  Mode(1);
  // Clears whatever the mode change asked for, so that the check below sees only the effect of
  // Zoom.
  RepaintRequested();
  Zoom(150);
  EXPECT_EQ(view.Zoom(), 100);
  EXPECT_EQ(view.Picture()->Width(), 48);
  EXPECT_FALSE(RepaintRequested());
  // A mode change keeps a zoomed picture's size.
  Mode(0);
  Zoom(50);
  Mode(4);
  EXPECT_EQ(view.Picture()->Width(), 24);
}

TEST_F(ViewTest, ZoomToZeroEmptiesThePictureUntilALargerZoom) {
  TZEPixvue& view = MakeView(GradientPng(1, 3));
  // Halves go to the even number here: 0.5 becomes 0 and 1.5 becomes 2. The picture is then an
  // empty bitmap and not null, as it is after a failed load, and the decoded copy remains for the
  // next zoom to start from.
  Zoom(50);  // 1 x 3 gives 0 x 2
  ASSERT_NE(view.Picture(), nullptr);
  EXPECT_TRUE(view.Picture()->Empty());
  EXPECT_TRUE(ShowsBackgroundOnly());
  Zoom(200);
  EXPECT_EQ(view.Picture()->Width(), 2);
  EXPECT_EQ(view.Picture()->Height(), 6);
  EXPECT_FALSE(ShowsBackgroundOnly());
}

TEST_F(ViewTest, ShrinkingCombinesTheDroppedPixelsAndGrowingRepeatsThem) {
  // 4 x 2 with distinct bits; zoom 50 gives 2 x 1, each pixel the AND of a 2 x 2 block.
  const std::vector<Rgba> px = {
      {0xF0, 0x0F, 0xFF, 255}, {0xFF, 0xFF, 0x3C, 255}, {0x81, 0x7E, 0x01, 255},
      {0xFF, 0xFF, 0xFF, 255}, {0xCC, 0xAF, 0xF3, 255}, {0xF8, 0x1F, 0xFF, 255},
      {0x8F, 0xFF, 0x03, 255}, {0xC1, 0x7F, 0x81, 255},
  };
  TZEPixvue& view = MakeView(RgbaPng(4, 2, px), kColorNone);
  Zoom(50);
  ASSERT_EQ(view.Picture()->Width(), 2);
  ASSERT_EQ(view.Picture()->Height(), 1);
  // The indices count along the rows of four, so the left block is 0, 1 and below them 4, 5. For
  // its red, F0 & FF & CC & F8 is C0, where an average would give about EC. Channels count R, G, B
  // here but B, G, R in PixelOf, hence red is channel 0 on one side and byte 2 on the other.
  auto and_of = [&](int a, int b, int c, int d, int channel) {
    return static_cast<std::uint8_t>(px[a][channel] & px[b][channel] & px[c][channel] &
                                     px[d][channel]);
  };
  const Rgba left = PixelOf(*view.Picture(), 0, 0);
  const Rgba right = PixelOf(*view.Picture(), 1, 0);
  EXPECT_EQ(left[2], and_of(0, 1, 4, 5, 0));  // red
  EXPECT_EQ(left[1], and_of(0, 1, 4, 5, 1));
  EXPECT_EQ(left[0], and_of(0, 1, 4, 5, 2));
  EXPECT_EQ(right[2], and_of(2, 3, 6, 7, 0));
  EXPECT_EQ(right[1], and_of(2, 3, 6, 7, 1));
  EXPECT_EQ(right[0], and_of(2, 3, 6, 7, 2));

  // Zoom 200: every source pixel becomes a 2 x 2 block of itself.
  Zoom(200);
  ASSERT_EQ(view.Picture()->Width(), 8);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      const Rgba& p = px[static_cast<std::size_t>((y / 2) * 4 + x / 2)];
      // The original colours return although the picture was just 2 x 1, so the enlargement starts
      // from the decoded copy. The fourth byte is 0 after resampling, although a load without a
      // background colour keeps the alpha.
      EXPECT_EQ(PixelOf(*view.Picture(), x, y), (Rgba{p[2], p[1], p[0], 0})) << x << ", " << y;
    }
  }
}

TEST_F(ViewTest, LoadInCenterReappliesTheZoomAndInOtherModesKeepsTheDecodedSize) {
  TZEPixvue& view = MakeView(GradientPng(10, 10));
  const std::string path = Write("p48.png", GradientPng(48, 48));
  Zoom(150);
  Load(path);
  ASSERT_NE(view.Picture(), nullptr);
  EXPECT_EQ(view.Picture()->Width(), 72);
  // The source size stays that of the file; only the shown picture grows to 48 * 1.5 = 72.
  EXPECT_EQ(view.SourceWidth(), 48);

  Mode(1);
  Load(path);
  EXPECT_EQ(view.Picture()->Width(), 48);
  // The load in this mode ignores the stored zoom but does not reset it.
  EXPECT_EQ(view.Zoom(), 150);
}

TEST_F(ViewTest, EveryPngSuiteFileLoadsAsTheDecoderDecodesItOrNotAtAll) {
  const fs::path dir = test::Utf8Path(PIXVUE_SHARED_DIR) / "pngsuite";
  if (!fs::exists(dir)) GTEST_SKIP() << "PngSuite not found at " PIXVUE_SHARED_DIR "/pngsuite";
  TZEPixvue& view = MakeView();
  int loaded = 0, refused = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".png") continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const Bytes png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    DecodedImage decoded;
    // The decoder's own verdict and pixels are the reference, so the view must refuse exactly the
    // files the decoder refuses and add only the blend or the byte swap.
    const bool decodes = DecodePng(png.data(), static_cast<std::uint32_t>(png.size()), decoded);
    for (Rgb background : {kSilver, kColorNone}) {
      std::optional<Bitmap32> picture = view.LoadPictureStream(png, background);
      ASSERT_EQ(picture.has_value(), decodes);
      if (!decodes) continue;
      ASSERT_EQ(picture->Width(), decoded.Width);
      ASSERT_EQ(picture->Height(), decoded.Height);
      for (std::int32_t y = 0; y < decoded.Height; ++y) {
        for (std::int32_t x = 0; x < decoded.Width; ++x) {
          const std::uint8_t* rgba =
              decoded.Pixels.get() + (static_cast<std::size_t>(y) * decoded.Width + x) * 4;
          std::uint8_t want[4] = {rgba[2], rgba[1], rgba[0], rgba[3]};
          if (background != kColorNone) BlendPixel(rgba, background, want);
          ASSERT_EQ(PixelOf(*picture, x, y), (Rgba{want[0], want[1], want[2], want[3]}))
              << x << ", " << y;
        }
      }
    }
    ++(decodes ? loaded : refused);
  }
  // Lower bounds on both counts, so the test cannot pass on a nearly empty folder or with a
  // decoder that gives one answer for everything.
  EXPECT_GT(loaded, 100);
  EXPECT_GT(refused, 10);
}

TEST_F(ViewTest, ZoomBeyondAnyBitmapLeavesTheBackgroundAndALaterZoomRecovers) {
  // 8000 x 8000 at 1000 would be 80000 x 80000 pixels (25.6 GB): refused by its size,
  // before anything is allocated. The picture itself is one colour and compresses to
  // a few hundred kilobytes.
  constexpr std::uint32_t kSide = 8000;
  testing::BitWriter w;
  std::vector<testing::Token> tokens;
  // Row 0: Sub filter, the first pixel, then zeros (the same pixel again); every later
  // row: Up filter and zeros.
  const std::size_t row_bytes = kSide * 4;
  // Appends n zero bytes, n at least 1. The literal comes first because a copy at distance 1
  // repeats the byte before it, which may be a filter type or a colour. Deflate copies span 3 to
  // 258 bytes, so a rest of 1 or 2 is written as literals. For a row of 32000: one literal, 124
  // copies of 258 and one of 7.
  auto zeros = [&](std::size_t n) {
    tokens.push_back(testing::Literal(0));
    --n;
    while (n >= 258) {
      tokens.push_back(testing::Copy(258, 1));
      n -= 258;
    }
    if (n >= 3) {
      tokens.push_back(testing::Copy(static_cast<unsigned>(n), 1));
    } else {
      for (; n > 0; --n)
        tokens.push_back(testing::Literal(0));
    }
  };
  Bytes first_row = {1, 40, 80, 120, 255};
  for (std::uint8_t b : first_row)
    tokens.push_back(testing::Literal(b));
  zeros(row_bytes - 4);
  std::uint32_t a = 1, b = 0;  // Adler-32 of the filtered rows
  // Adds count equal bytes to the checksum. Zeros are taken in one step because the filtered rows
  // come to about 256 million bytes, nearly all zero. This has to be fed exactly the bytes that
  // the tokens produce, in the same order, or the decoder would reject the stream for its
  // checksum.
  auto adler = [&](std::uint8_t byte, std::size_t count) {
    if (byte == 0) {  // a stays; b grows by a for each byte
      b = static_cast<std::uint32_t>((b + std::uint64_t{a} * count) % 65521);
      return;
    }
    for (std::size_t i = 0; i < count; ++i) {
      a = (a + byte) % 65521;
      b = (b + a) % 65521;
    }
  };
  for (std::uint8_t byte : first_row)
    adler(byte, 1);
  adler(0, row_bytes - 4);
  for (std::uint32_t y = 1; y < kSide; ++y) {
    tokens.push_back(testing::Literal(2));
    adler(2, 1);
    zeros(row_bytes);
    adler(0, row_bytes);
  }
  testing::WriteFixedBlock(w, tokens, true);
  const Bytes zlib = testing::ZlibWrap(w.Finish(), (b << 16) | a);
  testing::Format f;
  f.width = kSide;
  f.height = kSide;
  f.depth = 8;
  f.colourType = 6;
  testing::PngBuilder png;
  png.Ihdr(f).Idat(zlib).Iend();

  TZEPixvue& view = MakeView();
  Load(Write("big.png", png.Build()));
  ASSERT_NE(view.Picture(), nullptr) << "the 8000 x 8000 picture did not load";
  // The last pixel depends on the whole first row and on every Up row after it, so it is right
  // only if all the rows were unfiltered correctly.
  EXPECT_EQ(PixelOf(*view.Picture(), 7999, 7999), (Rgba{120, 80, 40, 0}));
  Zoom(1000);
  ASSERT_NE(view.Picture(), nullptr);
  EXPECT_TRUE(view.Picture()->Empty());
  EXPECT_TRUE(ShowsBackgroundOnly());
  Zoom(2);  // 160 x 160
  ASSERT_EQ(view.Picture()->Width(), 160);
  // All source pixels are equal, so combining them while shrinking leaves the colour unchanged.
  EXPECT_EQ(PixelOf(*view.Picture(), 159, 0), (Rgba{120, 80, 40, 0}));
  const HeadlessFramebuffer fb = Screen();
  // The picture is centred in the 275 x 155 view: its left edge is at 57, and its top is at -5 / 2
  // = -2, above the view. Adding 3 lands on view row 1, inside the picture, while (0, 0) lies to
  // the left of it and shows the background.
  EXPECT_EQ(fb.At((275 - 160) / 2, (155 - 160) / 2 + 3), MakeRgb(40, 80, 120));
  EXPECT_EQ(fb.At(0, 0), kSilver);
}

}  // namespace
}  // namespace pixvue
