// A plain model of what the image view shows, written from its rules rather than from the
// view's own code, for the tests that check the view's pixels (headless and on screen).
#pragma once

#include <cmath>

namespace pixvue::model {

// The view of the main window.
inline constexpr int kViewWidth = 275;
inline constexpr int kViewHeight = 155;

// A colour channel f at alpha a over the background channel b: b + floor(a * (f - b) / 256),
// the floor taken toward minus infinity.
inline int Blend(int f, int b, int a) {
  const int product = a * (f - b);
  int q = product / 256;
  if (product % 256 != 0 && product < 0) --q;
  return b + q;
}

// The integer nearest to x, an exact half going to the even neighbour.
inline long long HalfEven(long double x) {
  const long double low = std::floor(x);
  const long double rest = x - low;
  auto n = static_cast<long long>(low);
  if (rest > 0.5L || (rest == 0.5L && n % 2 != 0)) ++n;
  return n;
}

// A side of the zoomed picture: divided by 100 first, then multiplied, in 80 bits.
inline long long ZoomSide(int side, int zoom) {
  return HalfEven(static_cast<long double>(side) / 100.0L * static_cast<long double>(zoom));
}

struct Box {
  long long Left, Top, Right, Bottom;
};

// The rectangle of a w x h picture in "ScaleMin" (cover false) and "ScaleMax" (cover true)
// in the view.
inline Box ScaledBox(int w, int h, bool cover) {
  const long double big_w = kViewWidth, big_h = kViewHeight;
  const double k = static_cast<double>(static_cast<long double>(h) / static_cast<long double>(w));
  const long double wk = big_w * static_cast<long double>(k);
  const bool wide = big_h < wk;
  if (cover == wide) {
    const long long top = HalfEven((big_h - wk) / 2);
    return {0, top, kViewWidth, kViewHeight - top};
  }
  const long long left = HalfEven((big_w - big_h / static_cast<long double>(k)) / 2);
  return {left, 0, kViewWidth - left, kViewHeight};
}

}  // namespace pixvue::model
