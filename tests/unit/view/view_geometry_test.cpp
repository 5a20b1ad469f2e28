// The image view's geometry: where each display mode puts the picture, the zoomed sizes
// and the mode numbers, and the extended arithmetic they are computed in.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "view/view_geometry.h"

namespace pixvue {
namespace {

constexpr std::int32_t kW = 275;  // the view of the main window
constexpr std::int32_t kH = 155;
constexpr EdgeRect kClient{0, 0, kW, kH};
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

std::string Show(const EdgeRect& r) {
  return "(" + std::to_string(r.Left) + ", " + std::to_string(r.Top) + ", " +
         std::to_string(r.Right) + ", " + std::to_string(r.Bottom) + ")";
}

ExtendedReal Ratio(std::int64_t numerator, std::int64_t denominator) {
  return ExtendedReal(numerator) / ExtendedReal(denominator);
}

// --- The extended arithmetic --------------------------------------------------------

TEST(ExtendedReal, NearestRoundsHalvesToTheEvenNeighbour) {
  constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::int64_t numerator, denominator;
    std::int64_t want;
  };
  // The last three lie beyond 2^53, where a double has no room for a fraction.
  const Case cases[] = {{5, 2, 2},
                        {7, 2, 4},
                        {-35, 2, -18},
                        {-1, 2, 0},
                        {35, 4, 9},
                        {-395, 2, -198},
                        {45, 2, 22},
                        {275, 2, 138},
                        {49, 100, 0},
                        {-60, 1, -60},
                        {1, 3, 0},
                        {2, 3, 1},
                        {-2, 3, -1},
                        {0, 7, 0},
                        {3, 2, 2},
                        {(std::int64_t{1} << 62) + 1, 2, std::int64_t{1} << 61},
                        {(std::int64_t{1} << 62) + 3, 2, (std::int64_t{1} << 61) + 2},
                        {kLargest, 1, kLargest}};
  for (const Case& c : cases) {
    EXPECT_EQ(Ratio(c.numerator, c.denominator).Nearest(), c.want)
        << c.numerator << " / " << c.denominator;
  }
  // Just above and below a half: not a tie.
  const ExtendedReal half = Ratio(1, 2);
  const ExtendedReal tiny = Ratio(1, std::int64_t{1} << 60);  // 2^-60
  EXPECT_EQ((half + tiny).Nearest(), 1);
  EXPECT_EQ((half - tiny).Nearest(), 0);
  EXPECT_EQ((ExtendedReal(-2) - half - tiny).Nearest(), -3);
}

struct Bits {
  bool negative;
  std::uint64_t significand;
  std::int32_t exponent;
};

void ExpectBits(const ExtendedReal& x, const Bits& want, const char* what) {
  EXPECT_EQ(x.IsNegative(), want.negative) << what;
  EXPECT_EQ(x.Significand(), want.significand) << what << std::hex << ": 0x" << x.Significand();
  EXPECT_EQ(x.Exponent(), want.exponent) << what;
}

TEST(ExtendedReal, EveryOperationRoundsToSixtyFourBitsWithHalvesToEven) {
  const ExtendedReal two_to_64 = ExtendedReal(std::int64_t{1} << 62) * ExtendedReal(4);
  ExpectBits(two_to_64, {false, 0x8000000000000000u, 1}, "2^64");
  // Quotients: 1/3 rounds up in its last place, 1/100 down.
  ExpectBits(Ratio(1, 3), {false, 0xAAAAAAAAAAAAAAABu, -65}, "1 / 3");
  ExpectBits(Ratio(-2, 3), {true, 0xAAAAAAAAAAAAAAABu, -64}, "-2 / 3");
  ExpectBits(Ratio(1, 100), {false, 0xA3D70A3D70A3D70Au, -70}, "1 / 100");
  ExpectBits(Ratio(9, 100), {false, 0xB851EB851EB851ECu, -67}, "9 / 100");
  // Sums that need 65 bits: an exact half goes to the even neighbour.
  ExpectBits(two_to_64 + ExtendedReal(1), {false, 0x8000000000000000u, 1}, "2^64 + 1");
  ExpectBits(two_to_64 + ExtendedReal(3), {false, 0x8000000000000002u, 1}, "2^64 + 3");
  ExpectBits(two_to_64 + ExtendedReal(5), {false, 0x8000000000000002u, 1}, "2^64 + 5");
  ExpectBits(ExtendedReal(3) - ExtendedReal(3), {false, 0, 0}, "3 - 3");
  // A difference across a gap of 133 places: the tiny part only tells that it is no tie.
  const ExtendedReal two_to_minus_70 = Ratio(1, std::int64_t{1} << 62) / ExtendedReal(256);
  ExpectBits(ExtendedReal(1) - two_to_minus_70, {false, 0x8000000000000000u, -63}, "1 - 2^-70");
  ExpectBits(two_to_64 - two_to_minus_70, {false, 0x8000000000000000u, 1}, "2^64 - 2^-70");
  // 2^64 + 1 + 2^-63: just above a half, across a gap of 64 places.
  const ExtendedReal one_and_a_bit = ExtendedReal(1) + Ratio(1, std::int64_t{1} << 62).Halved();
  ExpectBits(one_and_a_bit, {false, 0x8000000000000001u, -63}, "1 + 2^-63");
  ExpectBits(two_to_64 + one_and_a_bit, {false, 0x8000000000000001u, 1}, "2^64 + 1 + 2^-63");
  ExpectBits(two_to_64 - one_and_a_bit, {false, 0xFFFFFFFFFFFFFFFFu, 0}, "2^64 - 1 - 2^-63");
  // Products: (2^32 + 1)^2 = 2^64 + 2^33 + 1 drops its last bit, a half, to the even side.
  const ExtendedReal p = ExtendedReal((std::int64_t{1} << 32) + 1);
  ExpectBits(p * p, {false, 0x8000000100000000u, 1}, "(2^32 + 1)^2");
  const ExtendedReal q = ExtendedReal((std::int64_t{1} << 32) + 3);
  ExpectBits(q * q, {false, 0x8000000300000004u, 1}, "(2^32 + 3)^2");
  ExpectBits(Ratio(9, 100) * ExtendedReal(650), {false, 0xEA00000000000001u, -58}, "9 / 100 * 650");
  // Comparisons are exact, signs included.
  EXPECT_TRUE(Ratio(1, 3) < Ratio(1, 3) + two_to_minus_70 * ExtendedReal(32));
  EXPECT_FALSE(Ratio(1, 3) < Ratio(1, 3) + two_to_minus_70);  // below half its last place
  EXPECT_FALSE(Ratio(1, 3) < Ratio(1, 3));
  EXPECT_TRUE(Ratio(-2, 3) < Ratio(-1, 3));
  EXPECT_TRUE(Ratio(-1, 3) < ExtendedReal(0));
  EXPECT_FALSE(ExtendedReal(0) < ExtendedReal(0) - ExtendedReal(0));
}

TEST(ExtendedReal, StoringIntoADoubleRoundsTheExtendedResultAgain) {
  // 115 / 2051 rounded to 64 bits ends in exactly half a double's last place, which then
  // goes to the even neighbour: one ulp above the quotient rounded straight to a double.
  const ExtendedReal k = Ratio(115, 2051);
  ExpectBits(k, {false, 0xE5A9E04BE38AAC00u, -68}, "115 / 2051");
  ExpectBits(k.RoundedToDouble(), {false, 0x1CB53C097C7156u << 11, -68}, "as a double");
  // 2^53 + 1 ties to 2^53; 2^53 + 3 to 2^53 + 4; 2^54 - 1 carries into the next binade.
  ExpectBits(ExtendedReal((std::int64_t{1} << 53) + 1).RoundedToDouble(),
             {false, 0x8000000000000000u, -10}, "2^53 + 1");
  ExpectBits(ExtendedReal((std::int64_t{1} << 53) + 3).RoundedToDouble(),
             {false, 0x8000000000001000u, -10}, "2^53 + 3");
  ExpectBits(ExtendedReal((std::int64_t{1} << 54) - 1).RoundedToDouble(),
             {false, 0x8000000000000000u, -9}, "2^54 - 1");
  ExpectBits(ExtendedReal(-((std::int64_t{1} << 53) + 3)).RoundedToDouble(),
             {true, 0x8000000000001000u, -10}, "-(2^53 + 3)");
}

// --- The display modes ------------------------------------------------------------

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
  // An empty picture has nothing to place.
  EXPECT_EQ(ScaledRect(kW, kH, client, 0, 48, false), client);
  EXPECT_EQ(ScaledRect(kW, kH, client, 48, 0, true), client);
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

// --- The same formulas in a hardware floating-point type ---------------------------
// In long double they are the reference where it is the 80-bit format; in double they
// show what a build whose long double has 53 bits computes.

template <class Real>
std::int64_t NearestIn(Real x) {
  return static_cast<std::int64_t>(std::nearbyint(x));
}

template <class Real>
EdgeRect ScaledIn(std::int32_t view_width, std::int32_t view_height, const EdgeRect& client,
                  std::int32_t width, std::int32_t height, bool cover) {
  const Real big_w = view_width;
  const Real big_h = view_height;
  const double k = static_cast<double>(static_cast<Real>(height) / static_cast<Real>(width));
  const Real w_times_k = big_w * static_cast<Real>(k);
  const bool wide = big_h < w_times_k;
  EdgeRect r = client;
  if (cover == wide) {
    const std::int64_t top = NearestIn<Real>((big_h - w_times_k) / 2);
    r.Top = top;
    r.Bottom = view_height - top;
  } else {
    const std::int64_t left = NearestIn<Real>((big_w - big_h / static_cast<Real>(k)) / 2);
    r.Left = left;
    r.Right = view_width - left;
  }
  return r;
}

template <class Real>
std::int64_t ZoomedIn(std::int32_t source, std::int32_t zoom) {
  return NearestIn<Real>(static_cast<Real>(source) / 100 * static_cast<Real>(zoom));
}

// Whether long double is the x87 80-bit format computing with its full 64 bits here, as
// with g++ and mingw-w64 on x86; says why not otherwise.
bool LongDoubleIsExtended(std::string& why) {
  if (LDBL_MANT_DIG != 64) {
    why = "long double has " + std::to_string(LDBL_MANT_DIG) +
          " significant bits here, not the 64 of the 80-bit format";
    return false;
  }
  volatile long double one = 1;
  volatile long double step = std::ldexp(1.0L, -63);
  volatile long double half_step = std::ldexp(1.0L, -64);
  if (one + step == one || one + half_step != one) {
    why = "long double arithmetic here does not round to 64 bits (the x87 precision control)";
    return false;
  }
  return true;
}

// Whether double arithmetic here is plain binary64, each operation rounded once.
bool DoubleIsPlain(std::string& why) {
  if (FLT_EVAL_METHOD != 0) {
    why = "double expressions are evaluated in a wider format here (FLT_EVAL_METHOD " +
          std::to_string(FLT_EVAL_METHOD) + ")";
    return false;
  }
  return true;
}

// --- Sizes where the precision shows --------------------------------------------------
// Found by a search over all pictures up to 600 x 600 in the main window's view (and up
// to 5000 x 5000 in views up to 1000 x 1000 for the double rounding of k), comparing the
// x87's results with the same formulas in double, in binary128 and with one step at a
// time done otherwise. In the 275 x 155 view a double computation moves 0.18% of the
// ScaleMin rectangles and 0.86% of the ScaleMax ones by a pixel, and 0.18% of the zoomed
// sides of sources up to 2000 at zooms 50 to 1000.

struct Sizes {
  std::int32_t width, height;
};

struct ExactCase {
  Sizes view, picture;
  bool cover;
  EdgeRect want;       // as the x87 computes it
  EdgeRect in_double;  // as the same formulas give in double
};

constexpr Sizes kView{kW, kH};

const ExactCase kExactCases[] = {
    // W * k and the difference H - W * k: ScaleMin spanning the width.
    {kView, {22, 8}, false, {0, 27, 275, 128}, {0, 28, 275, 127}},
    {kView, {11, 6}, false, {0, 3, 275, 152}, {0, 2, 275, 153}},
    // H / k and the difference W - H / k: ScaleMin spanning the height.
    {kView, {24, 20}, false, {45, 0, 230, 155}, {44, 0, 231, 155}},
    {kView, {22, 31}, false, {83, 0, 192, 155}, {82, 0, 193, 155}},
    {kView, {6, 5}, false, {45, 0, 230, 155}, {44, 0, 231, 155}},
    // ScaleMax spanning the width: here rounding the product alone to a double moves it.
    {kView, {5, 4}, true, {0, -33, 275, 188}, {0, -32, 275, 187}},
    {kView, {5, 6}, true, {0, -87, 275, 242}, {0, -88, 275, 243}},
    // ScaleMax spanning the height.
    {kView, {90, 1}, true, {-6837, 0, 7112, 155}, {-6838, 0, 7113, 155}},
    {kView, {10, 1}, true, {-637, 0, 912, 155}, {-638, 0, 913, 155}},
    // Where binary128 (long double on 64-bit ARM Linux) gives (0, 77, 275, 78) and
    // double agrees with the x87.
    {kView, {275, 2}, false, {0, 76, 275, 79}, {0, 76, 275, 79}},
    {kView, {550, 4}, false, {0, 76, 275, 79}, {0, 76, 275, 79}},
    // k = 115 / 2051 is rounded twice (see above): rounded once, as by a division in
    // double or binary128, the left edge is -976.
    {{100, 115}, {2051, 115}, true, {-975, 0, 1075, 115}, {-976, 0, 1076, 115}},
    // Binary128 gives -983 here, double agrees with the x87.
    {{100, 164}, {2067, 164}, true, {-984, 0, 1084, 164}, {-984, 0, 1084, 164}},
    // Beyond 2^53: a double cannot hold the edges.
    {{kMax, kMax},
     {1, kMax},
     true,
     {0, -2305843005992468481, kMax, 2305843008139952128},
     {0, -2305843005992468480, kMax, 2305843008139952127}},
    {{1, kMin},
     {kMax, 1},
     false,
     {2305843008139952129, 0, -2305843008139952128, kMin},
     {2305843008139952128, 0, -2305843008139952127, kMin}},
    {{kMax, kMax}, {kMin, kMax}, false, {0, kMax, kMax, 0}, {0, 2147483646, kMax, 1}},
    {{kMin, kMax},
     {3, 7},
     true,
     {-1533916891, 0, -613566757, kMax},
     {-1533916891, 0, -613566757, kMax}},
};

std::string Describe(const ExactCase& c) {
  return std::string(c.cover ? "ScaleMax " : "ScaleMin ") + std::to_string(c.picture.width) + "x" +
         std::to_string(c.picture.height) + " in " + std::to_string(c.view.width) + "x" +
         std::to_string(c.view.height);
}

EdgeRect Whole(const Sizes& view) {
  return {0, 0, view.width, view.height};
}

struct ZoomCase {
  std::int32_t source, zoom;
  std::int64_t want, in_double;
};

const ZoomCase kZoomCases[] = {
    // 9 / 100 rounded to 64 bits and multiplied by 650 is 58.5 + 2^-58.
    {9, 650, 59, 58},
    {13, 950, 123, 124},
    {15, 190, 29, 28},
    {7, 150, 10, 11},
    // 6.5 and 9.5 are exact: 58.5 and 123.5 go to the even neighbour in any precision.
    {650, 9, 58, 58},
    {950, 13, 124, 124},
    // Beyond 2^53.
    {kMax, kMax, 46116860141324206, 46116860141324200},
    {kMin, kMax, -46116860162799043, -46116860162799040},
    {kMin, kMin, 46116860184273879, 46116860184273880},
    {kMax, 1000, 21474836470, 21474836470},
    {1, kMin, -21474836, -21474836},
};

TEST(ViewGeometryExact, SizesWhereThePrecisionShows) {
  for (const ExactCase& c : kExactCases) {
    EXPECT_EQ(ScaledRect(c.view.width, c.view.height, Whole(c.view), c.picture.width,
                         c.picture.height, c.cover),
              c.want)
        << Describe(c);
  }
  for (const ZoomCase& c : kZoomCases) {
    EXPECT_EQ(ZoomedSide(c.source, c.zoom), c.want) << c.source << " at " << c.zoom;
  }
}

TEST(ViewGeometryExact, TheTableHoldsWhatTheHardwareComputes) {
  // The table's own numbers: the x87 ones where long double is that format, and those
  // of a double computation wherever double is plain binary64.
  std::string why_not_extended, why_not_double;
  const bool extended = LongDoubleIsExtended(why_not_extended);
  const bool plain_double = DoubleIsPlain(why_not_double);
  for (const ExactCase& c : kExactCases) {
    if (extended) {
      EXPECT_EQ(ScaledIn<long double>(c.view.width, c.view.height, Whole(c.view), c.picture.width,
                                      c.picture.height, c.cover),
                c.want)
          << Describe(c);
    }
    if (plain_double) {
      EXPECT_EQ(ScaledIn<double>(c.view.width, c.view.height, Whole(c.view), c.picture.width,
                                 c.picture.height, c.cover),
                c.in_double)
          << Describe(c);
    }
  }
  for (const ZoomCase& c : kZoomCases) {
    if (extended) {
      EXPECT_EQ(ZoomedIn<long double>(c.source, c.zoom), c.want) << c.source << " at " << c.zoom;
    }
    if (plain_double) {
      EXPECT_EQ(ZoomedIn<double>(c.source, c.zoom), c.in_double) << c.source << " at " << c.zoom;
    }
  }
  if (!extended) GTEST_SKIP() << "the x87 column is not checked: " << why_not_extended;
  if (!plain_double) GTEST_SKIP() << "the double column is not checked: " << why_not_double;
}

// --- Against the x87 itself -------------------------------------------------------------

long double ToLongDouble(const ExtendedReal& x) {
  const long double magnitude = std::ldexp(static_cast<long double>(x.Significand()), x.Exponent());
  return x.IsNegative() ? -magnitude : magnitude;
}

// A long double's sign, 64-bit significand and exponent, in hexadecimal.
std::string ShowBits(long double x) {
  char text[64];
  std::snprintf(text, sizeof text, "%La", x);
  return text;
}

// How many random cases of each kind; PIXVUE_GEOMETRY_SWEEP asks for more.
int SweepSize(int normal) {
  const char* asked = std::getenv("PIXVUE_GEOMETRY_SWEEP");
  return asked != nullptr && std::atoi(asked) > 0 ? std::atoi(asked) : normal;
}

// A nonzero integer of up to 62 bits whose length is spread evenly, so that quotients
// of two of them reach from 2^-62 to 2^62.
std::int64_t SpreadInteger(std::mt19937_64& random) {
  const int length = static_cast<int>(random() % 62) + 1;
  const std::uint64_t top = std::uint64_t{1} << (length - 1);
  const auto magnitude = static_cast<std::int64_t>(top | (random() & (top - 1)));
  return (random() & 1) != 0 ? -magnitude : magnitude;
}

TEST(ViewGeometryExact, ExtendedRealAgreesWithTheX87OnRandomOperands) {
  std::string why;
  if (!LongDoubleIsExtended(why)) GTEST_SKIP() << why;
  std::mt19937_64 random(0x8087);
  const int count = SweepSize(20000);
  int failures = 0;
  auto check = [&](const char* what, const ExtendedReal& got, long double want) {
    if (ToLongDouble(got) == want) return;
    if (++failures <= 10) {
      ADD_FAILURE() << what << ": got " << ShowBits(ToLongDouble(got)) << ", the x87 "
                    << ShowBits(want);
    }
  };
  for (int i = 0; i < count; ++i) {
    const std::int64_t a = SpreadInteger(random), b = SpreadInteger(random);
    const std::int64_t c = SpreadInteger(random), d = SpreadInteger(random);
    const ExtendedReal x = Ratio(a, b), y = Ratio(c, d);
    const long double lx = static_cast<long double>(a) / static_cast<long double>(b);
    const long double ly = static_cast<long double>(c) / static_cast<long double>(d);
    check("a / b", x, lx);
    check("x + y", x + y, lx + ly);
    check("x - y", x - y, lx - ly);
    check("x - x rounded to a double", x - x.RoundedToDouble(),
          lx - static_cast<long double>(static_cast<double>(lx)));
    check("x * y", x * y, lx * ly);
    check("x / y", x / y, lx / ly);
    check("x / 2", x.Halved(), lx / 2);
    check("x as a double", x.RoundedToDouble(), static_cast<double>(lx));
    if ((x < y) != (lx < ly) && ++failures <= 10) ADD_FAILURE() << "x < y";
    if (std::fabs(lx) < 0x1p62L && x.Nearest() != NearestIn(lx) && ++failures <= 10)
      ADD_FAILURE() << "nearest " << static_cast<double>(lx);
  }
  // Sums next to a tie: a 64-bit integer and a half plus or minus 2^-k, where for k
  // of 63 and 64 only the last bit of the smaller operand, more than 64 places below the
  // larger one's last, decides which way the sum rounds.
  const ExtendedReal two_to_minus_62 = Ratio(1, std::int64_t{1} << 62);
  for (int i = 0; i < count; ++i) {
    const std::int64_t a = (SpreadInteger(random) & 0x3FFFFFFFFFFFFFFF) | 0x4000000000000000;
    const int k = (random() & 1) != 0 ? 63 + static_cast<int>(random() % 2)
                                      : 2 + static_cast<int>(random() % 62);
    const std::int64_t sign = (random() & 1) != 0 ? 1 : -1;
    ExtendedReal little = ExtendedReal(sign);
    for (int j = 0; j < k; ++j)
      little = little.Halved();
    const std::int64_t odd = static_cast<std::int64_t>(random() & 1);
    const ExtendedReal x = ExtendedReal(a) * ExtendedReal(2) + ExtendedReal(odd);
    const ExtendedReal y = ExtendedReal(1).Halved() + little;
    const long double lx = static_cast<long double>(a) * 2 + static_cast<long double>(odd);
    const long double ly = 0.5L + static_cast<long double>(sign) * std::ldexp(1.0L, -k);
    check("2a or 2a + 1", x, lx);
    check("1/2 +- 2^-k", y, ly);
    check("x + y", x + y, lx + ly);
    check("x - y", x - y, lx - ly);
    check("-x + y", -x + y, -lx + ly);
    check("x + y / 2^62", x + y * two_to_minus_62, lx + ly * 0x1p-62L);
  }
  EXPECT_EQ(failures, 0) << "of " << count << " operand pairs";
}

struct SweepCounts {
  int compared = 0;
  int differing = 0;
};

void CompareScaled(SweepCounts& counts, std::int32_t view_width, std::int32_t view_height,
                   std::int32_t width, std::int32_t height) {
  if (width == 0 || height == 0) return;
  const EdgeRect client{0, 0, view_width, view_height};
  for (const bool cover : {false, true}) {
    const EdgeRect got = ScaledRect(view_width, view_height, client, width, height, cover);
    const EdgeRect want =
        ScaledIn<long double>(view_width, view_height, client, width, height, cover);
    ++counts.compared;
    if (got != want && ++counts.differing <= 10) {
      ADD_FAILURE() << (cover ? "ScaleMax " : "ScaleMin ") << width << "x" << height << " in "
                    << view_width << "x" << view_height << ": " << Show(got) << ", the x87 "
                    << Show(want);
    }
  }
}

void CompareZoomed(SweepCounts& counts, std::int32_t source, std::int32_t zoom) {
  const std::int64_t got = ZoomedSide(source, zoom);
  const std::int64_t want = ZoomedIn<long double>(source, zoom);
  ++counts.compared;
  if (got != want && ++counts.differing <= 10) {
    ADD_FAILURE() << source << " at " << zoom << ": " << got << ", the x87 " << want;
  }
}

// Any 32-bit number, with its length spread evenly (small ones as often as large).
std::int32_t SpreadSize(std::mt19937_64& random) {
  const int length = static_cast<int>(random() % 32);
  const auto magnitude = static_cast<std::int64_t>(random() & ((std::uint64_t{1} << length) - 1));
  return static_cast<std::int32_t>((random() & 1) != 0 ? -magnitude - 1 : magnitude);
}

TEST(ViewGeometryExact, AgreesWithTheX87OnRandomSizes) {
  std::string why;
  if (!LongDoubleIsExtended(why)) GTEST_SKIP() << why;
  std::mt19937_64 random(0x5CA1ED);
  const int count = SweepSize(3000);
  auto in = [&](std::int32_t low, std::int32_t high) {
    return static_cast<std::int32_t>(
        std::uniform_int_distribution<std::int64_t>(low, high)(random));
  };
  SweepCounts scaled, zoomed;
  for (int i = 0; i < count; ++i) {
    // Views and pictures as a user meets them.
    CompareScaled(scaled, in(1, 4000), in(1, 3000), in(1, 4000), in(1, 4000));
    // Every 32-bit size, uniformly and spread by length.
    CompareScaled(scaled, in(kMin, kMax), in(kMin, kMax), in(kMin, kMax), in(kMin, kMax));
    CompareScaled(scaled, SpreadSize(random), SpreadSize(random), SpreadSize(random),
                  SpreadSize(random));
    CompareZoomed(zoomed, in(1, 5000), in(50, 1000));
    CompareZoomed(zoomed, in(kMin, kMax), in(kMin, kMax));
    CompareZoomed(zoomed, SpreadSize(random), SpreadSize(random));
  }
  // The main window's view with every picture up to 600 x 600, and the zoom's range on
  // every source up to 600.
  for (std::int32_t w = 1; w <= 600; ++w) {
    for (std::int32_t h = 1; h <= 600; ++h)
      CompareScaled(scaled, kW, kH, w, h);
    for (std::int32_t zoom = 50; zoom <= 1000; ++zoom)
      CompareZoomed(zoomed, w, zoom);
  }
  EXPECT_EQ(scaled.differing, 0) << "of " << scaled.compared << " rectangles";
  EXPECT_EQ(zoomed.differing, 0) << "of " << zoomed.compared << " zoomed sides";
  std::printf("compared %d rectangles and %d zoomed sides with the x87's\n", scaled.compared,
              zoomed.compared);
}

}  // namespace
}  // namespace pixvue
