// A plain model of what the image view shows, written from its rules rather than from the
// view's own code, for the tests that check the view's pixels (headless and on screen).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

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

// Every pixel its own, alpha running through 0, 255 and everything between; a few
// fixed pixels carry the worked values (white and black at 128 and 255, any colour at 0).
inline std::vector<std::uint8_t> VariedPixels(int width, int height, int seed) {
  std::vector<std::uint8_t> p;
  p.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  std::uint32_t s = 0x9E3779B9u * static_cast<std::uint32_t>(seed + 1);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      s = s * 1664525u + 1013904223u;
      std::uint8_t px[4] = {static_cast<std::uint8_t>(s >> 24), static_cast<std::uint8_t>(s >> 16),
                            static_cast<std::uint8_t>(s >> 8), static_cast<std::uint8_t>(s)};
      switch ((x + 3 * y) % 9) {
        case 0:
          px[3] = 0;
          break;
        case 1:
          px[3] = 255;
          break;
        case 2:
          px[0] = px[1] = px[2] = 255;
          px[3] = 128;
          break;
        case 3:
          px[0] = px[1] = px[2] = 0;
          px[3] = 128;
          break;
        case 4:
          px[0] = px[1] = px[2] = 255;
          px[3] = 255;
          break;
        case 5:
          px[0] = 200;
          px[1] = 100;
          px[2] = 193;
          px[3] = 255;
          break;
        default:
          break;
      }
      p.insert(p.end(), px, px + 4);
    }
  }
  return p;
}

// Opaque, every pixel's red below 0x80 and so never the background's, whichever pixels
// a resampling picks or averages: the picture's extent shows on the screen exactly.
inline std::vector<std::uint8_t> DarkPixels(int width, int height) {
  std::vector<std::uint8_t> p;
  p.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t px[4] = {static_cast<std::uint8_t>((x * 7 + y) % 0x70),
                                  static_cast<std::uint8_t>(x * 3 + y * 5),
                                  static_cast<std::uint8_t>(200 + (x + y) % 50), 255};
      p.insert(p.end(), px, px + 4);
    }
  }
  return p;
}

}  // namespace pixvue::model
