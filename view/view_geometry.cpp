#include "view/view_geometry.h"

#include <cmath>
#include <limits>

namespace pixvue {

std::int64_t NearestInteger(long double x) {
  // nearbyint follows the current rounding mode, which is to-nearest-even unless someone
  // changed it; the program never does.
  const long double r = std::nearbyint(x);
  constexpr long double kLimit = static_cast<long double>(std::numeric_limits<std::int64_t>::max());
  if (!(r < kLimit)) return std::numeric_limits<std::int64_t>::max();
  if (!(r > -kLimit)) return -std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(r);
}

std::uint8_t ModeFromValue(std::int32_t value) {
  const auto low = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) & 0xFFu);
  return low > 5 ? static_cast<std::uint8_t>(ViewMode::None) : low;
}

Offset CenterOffset(std::int32_t view_width, std::int32_t view_height, std::int32_t width,
                    std::int32_t height) {
  // In 64 bits, so that no difference of two 32-bit sizes overflows; the halves fit.
  const std::int64_t x = (static_cast<std::int64_t>(view_width) - width) / 2;
  const std::int64_t y = (static_cast<std::int64_t>(view_height) - height) / 2;
  return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

EdgeRect ScaledRect(std::int32_t view_width, std::int32_t view_height, const EdgeRect& client,
                    std::int32_t width, std::int32_t height, bool cover) {
  const long double big_w = view_width;
  const long double big_h = view_height;
  // The quotient in extended precision, kept as a double.
  const double k = static_cast<double>(static_cast<long double>(height) / width);
  const long double w_times_k = big_w * static_cast<long double>(k);
  const bool wide = big_h < w_times_k;
  EdgeRect r = client;
  if (cover == wide) {
    const std::int64_t top = NearestInteger((big_h - w_times_k) / 2);
    r.Top = top;
    r.Bottom = view_height - top;
  } else {
    const std::int64_t left = NearestInteger((big_w - big_h / static_cast<long double>(k)) / 2);
    r.Left = left;
    r.Right = view_width - left;
  }
  return r;
}

TileCount MosaicTiles(std::int32_t view_width, std::int32_t view_height, std::int32_t width,
                      std::int32_t height) {
  // Integer division, as "div": truncating toward zero (a view of negative size gives
  // one column or row).
  return {view_width / width + 1, view_height / height + 1};
}

std::int64_t ZoomedSide(std::int32_t source, std::int32_t zoom) {
  const long double scaled = static_cast<long double>(source) / 100 * zoom;
  return NearestInteger(scaled);
}

}  // namespace pixvue
