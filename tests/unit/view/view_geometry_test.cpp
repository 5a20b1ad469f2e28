// The image view's geometry: where each display mode puts the picture, the zoomed sizes
// and the mode numbers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "view/view_geometry.h"

namespace pixvue {
namespace {

constexpr std::int32_t kW = 275;  // the view of the main window
constexpr std::int32_t kH = 155;
constexpr EdgeRect kClient{0, 0, kW, kH};

TEST(ViewGeometry, NearestRoundsHalvesToTheEvenNeighbour) {
  struct Case {
    long double x;
    std::int64_t want;
  };
  const Case cases[] = {{2.5L, 2},       {3.5L, 4},   {-17.5L, -18}, {-0.5L, 0}, {8.75L, 9},
                        {-197.5L, -198}, {22.5L, 22}, {137.5L, 138}, {0.49L, 0}, {-60, -60}};
  for (const Case& c : cases) {
    EXPECT_EQ(NearestInteger(c.x), c.want) << static_cast<double>(c.x);
  }
}

TEST(ViewGeometry, CenterTruncatesTowardZeroAndCutsALargerPictureOnBothSides) {
  EXPECT_EQ(CenterOffset(kW, kH, 48, 48), (Offset{113, 53}));
  EXPECT_EQ(CenterOffset(kW, kH, 24, 24), (Offset{125, 65}));
  EXPECT_EQ(CenterOffset(kW, kH, 275, 155), (Offset{0, 0}));
  // W - w = -5 gives -2 (not -3), and the same vertically.
  EXPECT_EQ(CenterOffset(kW, kH, 280, 160), (Offset{-2, -2}));
  EXPECT_EQ(CenterOffset(kW, kH, 480, 480), (Offset{-102, -162}));
}

struct ScaledCase {
  const char* name;
  std::int32_t width, height;
  EdgeRect scale_min;
  EdgeRect scale_max;
};

class ViewScaled : public ::testing::TestWithParam<ScaledCase> {};

TEST_P(ViewScaled, FitAndCoverRectangles) {
  const ScaledCase& c = GetParam();
  EXPECT_EQ(ScaledRect(kW, kH, kClient, c.width, c.height, false), c.scale_min) << "ScaleMin";
  EXPECT_EQ(ScaledRect(kW, kH, kClient, c.width, c.height, true), c.scale_max) << "ScaleMax";
}

INSTANTIATE_TEST_SUITE_P(
    MainWindowView, ViewScaled,
    ::testing::Values(
        // The default picture: wide, so ScaleMin spans the height with bands of 60 and
        // ScaleMax spans the width with 60 rows cut at the top and the bottom.
        ScaledCase{"Square48", 48, 48, {60, 0, 215, 155}, {0, -60, 275, 215}},
        // 8.75 rounds to 9; -17.5 goes to the even -18.
        ScaledCase{"Wide100x50", 100, 50, {0, 9, 275, 146}, {-18, 0, 293, 155}},
        // 98.75 rounds to 99; -197.5 goes to -198.
        ScaledCase{"Tall50x100", 50, 100, {99, 0, 176, 155}, {0, -198, 275, 353}},
        // H equals W * k: ScaleMin spans the width, ScaleMax the height, both exactly.
        ScaledCase{"ViewSized275x155", 275, 155, {0, 0, 275, 155}, {0, 0, 275, 155}},
        // A strip of one row: ScaleMin gives a band of one row in the middle; ScaleMax
        // reaches far outside, -79222.5 going to the even -79222.
        ScaledCase{"Strip1024x1", 1024, 1, {0, 77, 275, 78}, {-79222, 0, 79497, 155}}),
    [](const ::testing::TestParamInfo<ScaledCase>& info) { return std::string(info.param.name); });

TEST(ViewGeometry, ScaledKeepsTheClientEdgesItDoesNotMove) {
  // The client rectangle's other two edges are kept as they are.
  const EdgeRect client{0, 0, 300, 150};
  EXPECT_EQ(ScaledRect(kW, kH, client, 48, 48, false), (EdgeRect{60, 0, 215, 150}));
  EXPECT_EQ(ScaledRect(kW, kH, client, 48, 48, true), (EdgeRect{0, -60, 300, 215}));
}

TEST(ViewGeometry, MosaicCountsOneMoreColumnAndRowThanFitWhole) {
  EXPECT_EQ(MosaicTiles(kW, kH, 48, 48), (TileCount{6, 4}));  // x 0..240, y 0..144
  EXPECT_EQ(MosaicTiles(kW, kH, 24, 24), (TileCount{12, 7}));
  // A width that divides W: the last column lies wholly outside the view.
  EXPECT_EQ(MosaicTiles(kW, kH, 275, 155), (TileCount{2, 2}));
  EXPECT_EQ(MosaicTiles(kW, kH, 500, 500), (TileCount{1, 1}));
}

TEST(ViewGeometry, ZoomedSidesDivideByHundredFirstAndRoundHalvesToEven) {
  struct Case {
    std::int32_t side, zoom;
    std::int64_t want;
  };
  const Case cases[] = {
      {48, 50, 24},    {48, 150, 72},
      {48, 1000, 480}, {48, 100, 48},
      {48, 51, 24},    {48, 99, 48},
      {45, 50, 22},    {5, 50, 2},
      {3, 50, 2},      {275, 50, 138},
      {1, 50, 0},      {1, 149, 1},
      {1, 150, 2},     {16777216, 1000, 167772160},
      {48, 0, 0},      {48, -50, -24},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZoomedSide(c.side, c.zoom), c.want) << c.side << " at " << c.zoom;
  }
}

TEST(ViewGeometry, ModeTakesTheLowByteAndAnythingAboveFiveIsNone) {
  struct Case {
    std::int32_t value;
    std::uint8_t want;
  };
  const Case cases[] = {{0, 0},   {1, 1},   {5, 5},   {6, 4},    {-1, 4},        {255, 4},
                        {256, 0}, {261, 5}, {262, 4}, {-256, 0}, {0x7FFFFF03, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(ModeFromValue(c.value), c.want) << c.value;
  }
}

}  // namespace
}  // namespace pixvue
