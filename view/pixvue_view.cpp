#include "view/pixvue_view.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define PIXVUE_VIEW_SSE2 1
#else
#define PIXVUE_VIEW_SSE2 0
#endif

#include "icon/png_to_icon.h"
#include "platform/files.h"
#include "runtime/tdata.h"

namespace pixvue {
namespace {

// Coordinates handed to a canvas: a scaled rectangle of an absurd picture (a 1 x 16M
// strip in "ScaleMax") can lie beyond what 32 bits hold; it is cut to a range that no
// view reaches, on both sides, so that the visible part stays where it was as long as
// it fits.
constexpr std::int64_t kCoordinateLimit = std::int64_t{1} << 30;

std::int32_t Clamped(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp(v, -kCoordinateLimit, kCoordinateLimit));
}

Rect ToRect(const EdgeRect& r) {
  const std::int32_t left = Clamped(r.Left);
  const std::int32_t top = Clamped(r.Top);
  return {left, top, Clamped(r.Right) - left, Clamped(r.Bottom) - top};
}

}  // namespace

void PreparePicture(Bitmap32& picture, Rgb background) {
  if (picture.Empty()) return;
  // The rows are contiguous: one walk over all the pixels, in memory order.
  std::uint8_t* p = picture.Pixels();
  const std::size_t count = static_cast<std::size_t>(picture.PixelsSize()) / 4;
  if (background == kColorNone) {
    for (std::size_t i = 0; i < count; ++i) {
      std::uint32_t pixel;
      std::memcpy(&pixel, p + 4 * i, 4);
      if constexpr (std::endian::native == std::endian::little) {
        pixel = SwapRedBlue(pixel);
      } else {
        // SwapRedBlue reads the pixel little-endian.
        pixel =
            (pixel & 0x00FF00FFu) | ((pixel & 0xFF000000u) >> 16) | ((pixel & 0x0000FF00u) << 16);
      }
      std::memcpy(p + 4 * i, &pixel, 4);
    }
    return;
  }
  const std::uint8_t red = RedOf(background);
  const std::uint8_t green = GreenOf(background);
  const std::uint8_t blue = BlueOf(background);
  std::size_t i = 0;
#if PIXVUE_VIEW_SSE2
  // Four pixels at a time. b + floor(a * (f - b) / 256) equals
  // (b * (256 - a) + f * a) >> 8, whose terms are never negative and whose sum stays
  // below 65536: it fits 16-bit lanes exactly.
  const __m128i zero = _mm_setzero_si128();
  const __m128i back = _mm_setr_epi16(blue, green, red, 0, blue, green, red, 0);
  const __m128i full = _mm_set1_epi16(256);
  const __m128i colour_only = _mm_set1_epi32(0x00FFFFFF);
  const auto blend_two = [&](__m128i rgba16) {
    // Red and blue exchanged in each pixel, and each pixel's alpha in all four lanes.
    const __m128i bgra = _mm_shufflehi_epi16(_mm_shufflelo_epi16(rgba16, _MM_SHUFFLE(3, 0, 1, 2)),
                                             _MM_SHUFFLE(3, 0, 1, 2));
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(rgba16, 0xFF), 0xFF);
    const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(back, _mm_sub_epi16(full, alpha)),
                                      _mm_mullo_epi16(bgra, alpha));
    return _mm_srli_epi16(sum, 8);
  };
  for (; i + 4 <= count; i += 4) {
    auto* at = reinterpret_cast<__m128i*>(p + 4 * i);
    const __m128i v = _mm_loadu_si128(at);
    const __m128i lo = blend_two(_mm_unpacklo_epi8(v, zero));
    const __m128i hi = blend_two(_mm_unpackhi_epi8(v, zero));
    _mm_storeu_si128(at, _mm_and_si128(_mm_packus_epi16(lo, hi), colour_only));
  }
#endif
  for (; i < count; ++i) {
    std::uint8_t* q = p + 4 * i;
    const std::uint8_t rgba[4] = {q[0], q[1], q[2], q[3]};
    BlendPixel(rgba, background, q);
  }
}

TZEPixvue::~TZEPixvue() {
  if (Box() != nullptr) {
    Box()->OnPaint = nullptr;
    Box()->OnClicked = nullptr;
  }
  picture_.reset();
  source_copy_.reset();
  default_picture_.clear();
  default_picture_.shrink_to_fit();
}

std::unique_ptr<NativeWindow> TZEPixvue::CreateControl() {
  return System().CreatePaintBox(*Parent()->Control());
}

void TZEPixvue::ConnectEvents() {
  Box()->OnClicked = [this] { FireNull(Clicked); };
}

void TZEPixvue::AfterInit() {
  const Rgb background = Resolve(Color);
  Control()->SetColor(background);
  stretch_mode_ = StretchMode::Halftone;
  zoom_ = 100;
  if (!default_picture_.empty()) picture_ = LoadPictureStream(default_picture_, background);
  Box()->OnPaint = [this](Canvas& canvas) { PaintView(canvas); };
}

std::optional<Bitmap32> TZEPixvue::LoadPictureStream(std::span<const std::uint8_t> stream,
                                                     Rgb background) {
  if (stream.empty()) return std::nullopt;
  PngHeader header;
  if (!ReadPngHeader(stream, header).ok()) return std::nullopt;
  const auto width = static_cast<std::int32_t>(header.Width);
  const auto height = static_cast<std::int32_t>(header.Height);
  // The decoder writes the rows straight into the bitmap in the bitmap's row order (the
  // top row last in memory), its pixels R, G, B, A as decoded: no picture-sized buffer
  // of its own, and rows of 8-bit RGBA go in without any conversion.
  // The bitmap lives in the window system's own bitmap where there is one, so that
  // painting copies it as it is.
  Bitmap32 picture;
  if (!picture.CreateWithHandle(width, height) || picture.Empty()) return std::nullopt;
  PixelTarget target;
  target.TopRow = picture.ScanLine(0);
  target.RowStride = -static_cast<std::ptrdiff_t>(picture.ScanLineSize());
  target.Order = PixelOrder::Rgba;
  target.Width = header.Width;
  target.Height = header.Height;
  if (!DecodePngInto(stream, PngDecodeOptions{}, target).ok()) return std::nullopt;
  source_width_ = width;
  source_height_ = height;
  // The one pass over the pixels: each blended over the background, or without a
  // colour its red and blue exchanged.
  PreparePicture(picture, background);
  source_copy_ =
      CreateScreenBitmap(picture.Width(), picture.Height(), picture.Pixels(), picture.GetHandle());
  if (!source_copy_) return std::nullopt;
  return picture;
}

void TZEPixvue::LoadFile(TData& value) {
  const std::string path = ReadString(value, SourceFile, DefaultFileName);
  if (TestPath(path) != PathKind::File) return;
  picture_.reset();
  source_copy_.reset();
  {
    FileBytes bytes;
    // A file that does not open reads as no bytes: no picture.
    if (ReadWholeFile(path, bytes) == FileError::None) {
      picture_ = LoadPictureStream(bytes.Bytes(), Resolve(Color));
    }
  }
  if (Mode == static_cast<std::uint8_t>(ViewMode::Center) && zoom_ != 100) ApplyZoom();
  Repaint();
}

void TZEPixvue::SetMode(TData& value) {
  Mode = ModeFromValue(ToInteger(value));
  Repaint();
}

void TZEPixvue::SetZoom(TData& value) {
  if (Mode != static_cast<std::uint8_t>(ViewMode::Center)) return;
  zoom_ = ToInteger(value);
  if (!picture_) return;
  ApplyZoom();
}

void TZEPixvue::ApplyZoom() {
  if (!picture_) return;
  const std::int64_t width = ZoomedSide(source_width_, zoom_);
  const std::int64_t height = ZoomedSide(source_height_, zoom_);
  // A side of 0 or below leaves an empty picture; so does a size no bitmap can hold
  // (checked before anything is allocated) or memory the system does not give.
  constexpr std::int64_t kSideLimit = std::numeric_limits<std::int32_t>::max();
  const bool fits = width > 0 && height > 0 && width <= kSideLimit && height <= kSideLimit &&
                    width * height <= Bitmap32::kMaxPixelBytes / 4;
  Bitmap32& picture = *picture_;
  if (!fits) {
    picture.Release();
    Repaint();
    return;
  }
  const auto w = static_cast<std::int32_t>(width);
  const auto h = static_cast<std::int32_t>(height);
  const bool resized = picture.Empty() || !picture.HasHandle() ? picture.CreateWithHandle(w, h)
                                                               : picture.SetSize(w, h);
  if (!resized || !source_copy_) {
    picture.Release();
    Repaint();
    return;
  }
  {
    std::unique_ptr<Canvas> canvas = System().CreateMemoryCanvas(
        {picture.Width(), picture.Height(), picture.Pixels(), picture.GetHandle()});
    if (!canvas) {
      picture.Release();
      Repaint();
      return;
    }
    canvas->Fill({0, 0, w, h}, Resolve(Color));
    // The memory canvas's own stretch mode, BLACKONWHITE: the view sets none for the zoom.
    canvas->Stretch({source_copy_->Width(), source_copy_->Height(), source_copy_->Bits(),
                     source_copy_->Handle()},
                    {0, 0, w, h}, StretchMode::BlackOnWhite);
  }
  Repaint();
}

void TZEPixvue::Repaint() {
  if (Control() != nullptr) Control()->Invalidate();
}

BitmapPixels TZEPixvue::PicturePixels() {
  if (!picture_ || picture_->Empty()) return {};
  return {picture_->Width(), picture_->Height(), picture_->Pixels(), picture_->GetHandle()};
}

void TZEPixvue::PaintView(Canvas& canvas) {
  const Size client = canvas.Extent();
  canvas.Fill({0, 0, client.Width, client.Height}, Resolve(Color));
  const BitmapPixels picture = PicturePixels();
  if (picture.Empty()) return;
  // W and H: the view's outer size (it has no border, so it is the client size too).
  const Rect outer = Control()->Bounds();
  const std::int32_t view_width = outer.Width;
  const std::int32_t view_height = outer.Height;
  switch (static_cast<ViewMode>(Mode)) {
    case ViewMode::Center: {
      const Offset at = CenterOffset(view_width, view_height, picture.Width, picture.Height);
      canvas.Draw(picture, at.X, at.Y);
      break;
    }
    case ViewMode::Stretch:
      canvas.Stretch(picture, {0, 0, client.Width, client.Height}, stretch_mode_);
      break;
    case ViewMode::ScaleMin:
      PaintScaled(canvas, view_width, view_height, false);
      break;
    case ViewMode::Mosaic:
      PaintMosaic(canvas, view_width, view_height);
      break;
    case ViewMode::None:
    default:
      canvas.Draw(picture, 0, 0);
      break;
    case ViewMode::ScaleMax:
      PaintScaled(canvas, view_width, view_height, true);
      break;
  }
}

void TZEPixvue::PaintMosaic(Canvas& canvas, std::int32_t view_width, std::int32_t view_height) {
  BitmapPixels tile = PicturePixels();
  // A small picture makes thousands of tiles, and each draw costs the window system a
  // call: tiles of a block of whole copies of the picture, about 256 pixels each way,
  // cover the view with the same pixels in far fewer draws (each pixel (x, y) is the
  // picture's (x mod w, y mod h) either way).
  Bitmap32 block;
  const std::int32_t across = std::max(1, 256 / tile.Width);
  const std::int32_t down = std::max(1, 256 / tile.Height);
  if ((across > 1 || down > 1) && block.Create(tile.Width * across, tile.Height * down)) {
    const Bitmap32& picture = *picture_;
    const auto row_bytes = static_cast<std::size_t>(picture.ScanLineSize());
    for (std::int32_t y = 0; y < block.Height(); ++y) {
      const std::uint8_t* from = picture.ScanLine(y % picture.Height());
      std::uint8_t* to = block.ScanLine(y);
      for (std::int32_t i = 0; i < across; ++i, to += row_bytes)
        std::memcpy(to, from, row_bytes);
    }
    tile = {block.Width(), block.Height(), block.Pixels(), nullptr};
  }
  const TileCount tiles = MosaicTiles(view_width, view_height, tile.Width, tile.Height);
  for (std::int64_t i = 0; i < tiles.Columns; ++i) {
    for (std::int64_t j = 0; j < tiles.Rows; ++j)
      canvas.Draw(tile, Clamped(i * tile.Width), Clamped(j * tile.Height));
  }
}

void TZEPixvue::PaintScaled(Canvas& canvas, std::int32_t view_width, std::int32_t view_height,
                            bool cover) {
  const BitmapPixels picture = PicturePixels();
  const Size client = canvas.Extent();
  const EdgeRect r = ScaledRect(view_width, view_height, {0, 0, client.Width, client.Height},
                                picture.Width, picture.Height, cover);
  canvas.Stretch(picture, ToRect(r), stretch_mode_);
}

}  // namespace pixvue
