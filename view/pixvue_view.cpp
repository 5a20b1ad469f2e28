#include "view/pixvue_view.h"

namespace pixvue {

TZEPixvue::~TZEPixvue() {
  if (Box() != nullptr) {
    Box()->OnPaint = nullptr;
    Box()->OnClicked = nullptr;
  }
}

std::unique_ptr<NativeWindow> TZEPixvue::CreateControl() {
  return System().CreatePaintBox(*Parent()->Control());
}

void TZEPixvue::ConnectEvents() {
  Box()->OnClicked = [this] { FireNull(Clicked); };
}

void TZEPixvue::AfterInit() {
  Control()->SetColor(Resolve(Color));
  stretch_mode_ = StretchMode::Halftone;
  zoom_ = 100;
  // The default picture is kept for the loading that a later version adds; nothing is
  // decoded yet.
  Box()->OnPaint = [this](Canvas& canvas) { PaintView(canvas); };
}

void TZEPixvue::PaintView(Canvas& canvas) {
  const Size extent = canvas.Extent();
  canvas.Fill({0, 0, extent.Width, extent.Height}, Resolve(Color));
}

// Loading, the display modes and the zoom come with the picture support; until then the
// actions take their value and leave the view as it is.
void TZEPixvue::LoadFile(TData&) {}
void TZEPixvue::SetMode(TData&) {}
void TZEPixvue::SetZoom(TData&) {}

}  // namespace pixvue
