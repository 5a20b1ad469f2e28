// Where the image view puts its picture: the display modes' rectangles, the zoomed sizes
// and the mode numbers, as plain functions of the sizes involved.
//
// Real arithmetic is done in 80-bit extended precision (long double on x86 with g++ and
// mingw-w64); turning a real into an integer rounds to nearest with halves going to the
// even neighbour, except where a function says it truncates.
#pragma once

#include <cstdint>

namespace pixvue {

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

// The integer nearest to x, halves to the even neighbour (2.5 gives 2, -17.5 gives -18).
std::int64_t NearestInteger(long double x);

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
// W - left. The other two edges are the client rectangle's. The picture must not be
// empty.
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
// extended precision (48 at 50 gives 24, 45 gives 22, 5 gives 2, 1 gives 0). Negative for
// a negative zoom; may exceed what a bitmap can hold.
std::int64_t ZoomedSide(std::int32_t source, std::int32_t zoom);

}  // namespace pixvue
