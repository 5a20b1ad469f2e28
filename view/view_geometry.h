// Where the image view puts its picture: the display modes' rectangles, the zoomed sizes
// and the mode numbers, as plain functions of the sizes involved.
//
// Real arithmetic is done in 80-bit extended precision, in ExtendedReal below, so that
// every compiler and processor gives the same pixels; turning a real into an integer
// rounds to nearest with halves going to the even neighbour, except where a function says
// it truncates.
#pragma once

#include <cstdint>

namespace pixvue {

// A real number of the 80-bit extended format: a sign, a 64-bit significand whose leading
// bit is explicit, and a binary exponent. Each operation gives the exact result rounded
// to 64 significant bits, halves to the even neighbour, as an x87 unit computing in
// extended precision does. It is done in integer arithmetic, so the results are the
// same where long double has 53 bits (Visual Studio) or 113 (64-bit ARM Linux), or
// no x87 at all. The format's exponent range, with its subnormals and infinities, is not
// modelled: every value the geometry forms lies between 2^-96 and 2^64 in magnitude.
class ExtendedReal {
 public:
  constexpr ExtendedReal() = default;           // zero
  explicit ExtendedReal(std::int64_t integer);  // exact

  // Rounded once, as the x87 unit rounds. The divisor must not be zero.
  friend ExtendedReal operator+(const ExtendedReal& a, const ExtendedReal& b);
  friend ExtendedReal operator-(const ExtendedReal& a, const ExtendedReal& b);
  friend ExtendedReal operator*(const ExtendedReal& a, const ExtendedReal& b);
  friend ExtendedReal operator/(const ExtendedReal& a, const ExtendedReal& b);
  // Exact comparisons. Zero has no sign here (x - x is +0 on the x87 too).
  friend bool operator<(const ExtendedReal& a, const ExtendedReal& b);
  friend bool operator==(const ExtendedReal&, const ExtendedReal&) = default;

  ExtendedReal operator-() const;
  // Half of the value (exact).
  ExtendedReal Halved() const;
  // The value rounded to the 53 significant bits of a double, halves to even: what
  // storing an extended result into a double variable does. The value must lie in a
  // double's normal range.
  ExtendedReal RoundedToDouble() const;
  // The integer nearest to the value, halves to the even neighbour (2.5 gives 2, -17.5
  // gives -18); beyond the 64-bit range it gives the largest magnitude of its sign.
  std::int64_t Nearest() const;

  // The value is Significand() x 2^Exponent(), negated when IsNegative(); the
  // significand has its top bit set, or is 0 for zero.
  bool IsNegative() const { return negative_; }
  std::uint64_t Significand() const { return significand_; }
  std::int32_t Exponent() const { return exponent_; }

 private:
  constexpr ExtendedReal(bool negative, std::uint64_t significand, std::int32_t exponent)
      : negative_(negative), significand_(significand), exponent_(exponent) {}
  friend struct ExtendedRounding;

  bool negative_ = false;
  std::uint64_t significand_ = 0;
  std::int32_t exponent_ = 0;
};

// The display modes, numbered as the lines of the main window's mode list.
enum class ViewMode : std::uint8_t {
  Center = 0,    // at its size, centred; the only mode in which the zoom acts
  Stretch = 1,   // over the whole client area, proportions not kept
  ScaleMin = 2,  // scaled with its proportions so that all of it is visible
  Mosaic = 3,    // at its size, tiled from the top-left corner
  None = 4,      // at its size at the top-left corner
  ScaleMax = 5,  // scaled with its proportions so that it covers the view
};

// A rectangle by its edges, wide enough for any picture scaled to any view.
struct EdgeRect {
  std::int64_t Left = 0;
  std::int64_t Top = 0;
  std::int64_t Right = 0;
  std::int64_t Bottom = 0;
  friend bool operator==(const EdgeRect&, const EdgeRect&) = default;
};

struct Offset {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  friend bool operator==(const Offset&, const Offset&) = default;
};

// The mode for a mode action's integer: its low 8 bits as an unsigned number, and 4
// ("None") for anything above 5.
std::uint8_t ModeFromValue(std::int32_t value);

// "Center": x = (W - w) / 2 and y = (H - h) / 2, each division truncating toward zero,
// so a picture larger than the view is cut on both sides (W - w = -5 gives -2).
Offset CenterOffset(std::int32_t view_width, std::int32_t view_height, std::int32_t width,
                    std::int32_t height);

// "ScaleMin" (cover false) and "ScaleMax" (cover true): the rectangle the picture of
// width x height is stretched into, in a view whose outer size is view_width x
// view_height and whose client rectangle is client. With k = height / width (formed in
// extended precision, then stored as a double) and wide = H < W * k: when cover equals
// wide the picture spans the view's width, top = nearest((H - W * k) / 2) and bottom
// H - top; otherwise it spans the height, left = nearest((W - H / k) / 2) and right
// W - left, every step in extended precision. The other two edges are the client
// rectangle's. Any sizes are accepted, negative ones too; an empty picture (width or
// height 0) has nothing to place and gives the client rectangle.
EdgeRect ScaledRect(std::int32_t view_width, std::int32_t view_height, const EdgeRect& client,
                    std::int32_t width, std::int32_t height, bool cover);

// "Mosaic": the number of columns and rows of tiles drawn, W div w + 1 and H div h + 1,
// starting at the client origin. The picture must not be empty.
struct TileCount {
  std::int64_t Columns = 0;
  std::int64_t Rows = 0;
  friend bool operator==(const TileCount&, const TileCount&) = default;
};
TileCount MosaicTiles(std::int32_t view_width, std::int32_t view_height, std::int32_t width,
                      std::int32_t height);

// One side of the zoomed picture: nearest(source / 100 * zoom), the division first, in
// extended precision (48 at 50 gives 24, 45 gives 22, 5 gives 2, 1 gives 0; 9 at 650 gives
// 59 where a double computation gives 58). Negative for a negative zoom; may exceed what
// a bitmap can hold.
std::int64_t ZoomedSide(std::int32_t source, std::int32_t zoom);

}  // namespace pixvue
