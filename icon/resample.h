// Downscaling RGBA pictures: a separable Lanczos-3 filter in premultiplied alpha.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pixvue {

// Width x Height pixels, rows top to bottom without gaps, each pixel the bytes R, G, B, A
// (straight alpha).
struct RgbaView {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::span<const std::uint8_t> Pixels;  // Width * Height * 4 bytes
};

// A picture that owns its pixels, laid out as RgbaView.
struct RgbaImage {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::vector<std::uint8_t> Pixels;

  RgbaView View() const { return {Width, Height, Pixels}; }
};

// The weights of one output sample: First is the first input sample it reads, Weights
// the factors for First, First + 1, ... (they sum to 1).
struct FilterTaps {
  std::int32_t First = 0;
  std::vector<double> Weights;
};

// The Lanczos-3 taps that take inSize samples to outSize samples over the whole range:
// output sample i is centred at (i + 0.5) * inSize / outSize in input coordinates, and
// when shrinking the kernel is widened by the scale, so that it low-passes the picture.
std::vector<FilterTaps> LanczosTaps(std::int32_t inSize, std::int32_t outSize);

// The picture resized to width x height (each 1 or more). Colour is filtered weighted
// by alpha (premultiplied), so the colour of a transparent pixel never reaches its
// neighbours. An axis whose size does not change is left as it is, so a resize to the
// picture's own size gives its pixels unchanged. Empty on a size of 0 or when memory
// runs out. With threads above 1 the rows are shared out among that many threads; the
// result is the same.
RgbaImage ResizeLanczos(const RgbaView& source, std::int32_t width, std::int32_t height,
                        int threads = 1);

// Where FitSquare puts a width x height picture on a size x size square: the scaled
// picture's size (the longer side size, the shorter in proportion, rounded, at least 1)
// and its top left corner.
struct SquareFit {
  std::int32_t Left = 0, Top = 0, Width = 0, Height = 0;
};
SquareFit FitInSquare(std::int32_t width, std::int32_t height, std::int32_t size);

// The picture scaled so that its longer side is size (the shorter side in proportion,
// at least 1 pixel) and centred on a transparent size x size square. Empty when memory
// runs out.
RgbaImage FitSquare(const RgbaView& source, std::int32_t size, int threads = 1);

// The picture scaled to fit's size and put at its corner on a transparent size x size
// square: for a fit worked out from another size of the same picture (its original, where
// source is a reduced copy). Empty when memory runs out.
RgbaImage FitSquare(const RgbaView& source, const SquareFit& fit, std::int32_t size,
                    int threads = 1);

}  // namespace pixvue
