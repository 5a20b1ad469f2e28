// TZEPixvue: the picture view. This first version has its settings, its paint box and
// its points; it paints its background colour. Loading pictures, the display modes and
// the zoom are not built yet: LoadFile, SetMode and SetZoom can be linked but do nothing
// so far.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "runtime/link.h"
#include "components/zewin.h"

namespace pixvue {

class TZEPixvue final : public TZEWin {
 public:
  TZEPixvue(WindowSystem& system, TZEWin* parent) : TZEWin(system, parent) {}
  ~TZEPixvue() override;

  // --- Settings, before Init --------------------------------------------------------
  // Color (from TZEWin) is the view's background.
  std::uint8_t Mode = 0;        // the display mode, 0 Center .. 5 ScaleMax
  std::string DefaultFileName;  // the file name LoadFile falls back to

  // The PNG bytes of the picture to show from creation on (a stream positioned at its
  // start), replacing any given before. Read by Init.
  void SetDefaultPicture(std::vector<std::uint8_t> stream) { default_picture_ = std::move(stream); }
  const std::vector<std::uint8_t>& DefaultPicture() const { return default_picture_; }

  // --- Points -------------------------------------------------------------------------
  ComponentLink SourceFile;  // the file-name input of LoadFile
  ComponentLink Clicked;     // Null, when the user clicks the view

  // Actions. Not built yet: each does nothing with its value.
  void LoadFile(TData& value);
  void SetMode(TData& value);
  void SetZoom(TData& value);

  // --- State --------------------------------------------------------------------------
  StretchMode PaintStretchMode() const { return stretch_mode_; }
  std::int32_t Zoom() const { return zoom_; }

 protected:
  std::unique_ptr<NativeWindow> CreateControl() override;
  void ConnectEvents() override;
  void AfterInit() override;

 private:
  NativePaintBox* Box() const { return static_cast<NativePaintBox*>(Control()); }
  // Paints the whole client area: the background colour.
  void PaintView(Canvas& canvas);

  std::vector<std::uint8_t> default_picture_;
  StretchMode stretch_mode_ = StretchMode::BlackOnWhite;
  std::int32_t zoom_ = 0;
};

}  // namespace pixvue
