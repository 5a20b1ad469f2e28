// TZEPixvue: the picture view. It holds one picture decoded from a PNG file, with its
// transparency resolved against the view's background colour once, when it is loaded,
// and paints it in one of six display modes (view_geometry.h), with a zoom that acts in
// mode "Center".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "components/zewin.h"
#include "icon/bitmap32.h"
#include "platform/canvas.h"
#include "platform/native_bitmap.h"
#include "png/png_decoder.h"
#include "runtime/link.h"
#include "view/view_geometry.h"

namespace pixvue {

// One colour channel of a pixel over the background: b + floor(a * (f - b) / 256), the
// signed product shifted right by 8 bits. The divisor is 256: a = 0 gives b, a = 255 gives
// f when f <= b and f - 1 when f > b.
constexpr std::uint8_t BlendOver(std::uint8_t f, std::uint8_t b, std::uint8_t a) {
  return static_cast<std::uint8_t>(b + ((a * (f - b)) >> 8));
}

// A decoded pixel (bytes R, G, B, A) over an RGB background (red in the lowest byte):
// the bitmap pixel's bytes B, G, R and 0.
inline void BlendPixel(const std::uint8_t* rgba, Rgb background, std::uint8_t* bgrx) {
  const std::uint8_t a = rgba[3];
  bgrx[0] = BlendOver(rgba[2], BlueOf(background), a);
  bgrx[1] = BlendOver(rgba[1], GreenOf(background), a);
  bgrx[2] = BlendOver(rgba[0], RedOf(background), a);
  bgrx[3] = 0;
}

// The one pass of a load over a picture whose pixels are R, G, B, A as decoded (the rows
// already in the bitmap's order): each pixel becomes BlendPixel's B, G, R and 0 over the
// RGB background, or, when background is kColorNone, SwapRedBlue's B, G, R, A.
void PreparePicture(Bitmap32& picture, Rgb background);

class TZEPixvue final : public TZEWin {
 public:
  TZEPixvue(WindowSystem& system, TZEWin* parent) : TZEWin(system, parent) {}
  // Releases the picture, its decoded-size copy and the default picture.
  ~TZEPixvue() override;

  // --- Settings, before Init --------------------------------------------------------
  // Color (from TZEWin) is the view's background.
  std::uint8_t Mode = 0;        // the display mode, 0 Center .. 5 ScaleMax
  std::string DefaultFileName;  // the file name LoadFile falls back to

  // The PNG bytes of the picture to show from creation on (a stream positioned at its
  // start), replacing any given before. Read once by Init.
  void SetDefaultPicture(std::vector<std::uint8_t> stream) { default_picture_ = std::move(stream); }
  const std::vector<std::uint8_t>& DefaultPicture() const { return default_picture_; }

  // --- Points -------------------------------------------------------------------------
  ComponentLink SourceFile;  // the file-name input of LoadFile
  ComponentLink Clicked;     // Null, when the user clicks the view

  // Loads the PNG file named by SourceFile, else DefaultFileName, else the value's text.
  // A path that names no file (or a folder) changes nothing. Any other file replaces the
  // picture: by the new one, or by none when it cannot be read or decoded.
  void LoadFile(TData& value);
  // The display mode: the value's low 8 bits, 4 for anything above 5. Repaints.
  void SetMode(TData& value);
  // In mode "Center" only: the zoom in percent, the picture resized to it from the
  // decoded-size copy. Repaints.
  void SetZoom(TData& value);

  // The picture prepared from the PNG bytes over background (kColorNone: not blended),
  // or none when they are empty, do not decode or the memory or the system bitmap cannot
  // be had. Sets SourceWidth, SourceHeight and SourceCopy.
  std::optional<Bitmap32> LoadPictureStream(std::span<const std::uint8_t> stream, Rgb background);

  // The view's paint handler: the background over the whole client area, then the
  // picture as the mode says.
  void PaintView(Canvas& canvas);

  // --- State --------------------------------------------------------------------------
  StretchMode PaintStretchMode() const { return stretch_mode_; }
  std::int32_t Zoom() const { return zoom_; }
  std::int32_t SourceWidth() const { return source_width_; }
  std::int32_t SourceHeight() const { return source_height_; }
  // The prepared picture, or null when there is none. It is empty (no pixels) after a
  // zoom to 0 or a zoom the memory did not allow.
  const Bitmap32* Picture() const { return picture_ ? &*picture_ : nullptr; }
  // The copy at the decoded size in the screen's format, or null.
  const ScreenBitmap* SourceCopy() const { return source_copy_.get(); }

 protected:
  std::unique_ptr<NativeWindow> CreateControl() override;
  void ConnectEvents() override;
  void AfterInit() override;

 private:
  NativePaintBox* Box() const { return static_cast<NativePaintBox*>(Control()); }
  void Repaint();
  // SetZoom's steps 3 to 8, with the current Zoom.
  void ApplyZoom();
  BitmapPixels PicturePixels();
  void PaintScaled(Canvas& canvas, std::int32_t view_width, std::int32_t view_height, bool cover);
  void PaintMosaic(Canvas& canvas, std::int32_t view_width, std::int32_t view_height);

  std::vector<std::uint8_t> default_picture_;
  std::optional<Bitmap32> picture_;
  std::int32_t source_width_ = 0;
  std::int32_t source_height_ = 0;
  StretchMode stretch_mode_ = StretchMode::BlackOnWhite;
  std::int32_t zoom_ = 0;
  std::unique_ptr<ScreenBitmap> source_copy_;
};

}  // namespace pixvue
