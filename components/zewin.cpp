/*
 * Creates a component's native control, applies its settings and keeps it in place as the parent
 * resizes. Init records the distances to the parent's edges once, and FollowParent works from
 * those records rather than from the last position, so repeated resizes cause no drift. Parents
 * hold plain pointers to their children and own none of them; constructor and destructor keep the
 * list in step.
 */
#include "components/zewin.h"

#include <algorithm>

namespace pixvue {

std::int32_t FontHeight(std::uint8_t points, std::int32_t pixels_per_inch) {
  // Adding 36, half of 72, rounds to the nearest pixel: 10 points at 96 give 996 / 72, so -13.
  return -((static_cast<std::int32_t>(points) * pixels_per_inch + 36) / 72);
}

TZEWin::TZEWin(WindowSystem& system, TZEWin* parent) : system_(system), parent_(parent) {
  if (parent_ != nullptr) parent_->AddChild(this);
}

TZEWin::~TZEWin() {
  if (parent_ != nullptr) parent_->RemoveChild(this);
  // The children's own objects are freed by their owners; a child left behind only
  // forgets its parent.
  for (TZEWin* child : children_)
    child->parent_ = nullptr;
}

void TZEWin::AddChild(TZEWin* child) {
  children_.push_back(child);
}

void TZEWin::RemoveChild(TZEWin* child) {
  children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
}

void TZEWin::Init() {
  if (control_) return;
  control_ = CreateControl();
  // A failed creation leaves control_ null, so a later Init tries again.
  if (!control_) return;
  control_->SetColor(Resolve(Color));

  // The anchor distances, from the parent's outer size at this moment.
  Size parent_outer{};
  if (parent_ != nullptr && parent_->Control() != nullptr) {
    const Rect pb = parent_->Control()->Bounds();
    parent_outer = {pb.Width, pb.Height};
  } else {
    parent_outer = system_.ScreenSize();
  }
  const Rect own = control_->Bounds();
  // Zero sizes are filled in before the distances, which are computed from them.
  if (Width == 0) Width = own.Width;
  if (Height == 0) Height = own.Height;
  distances_.Left = Left;
  distances_.Top = Top;
  distances_.Right = parent_outer.Width - Left - Width;
  distances_.Bottom = parent_outer.Height - Top - Height;
  RememberSize();

  ApplyBounds();
  control_->SetSunkenEdge(SunkenEdge);
  control_->SetEnabled(Enabled);

  FontSpec font;
  font.Name = Font.Name;
  font.Height = FontHeight(Font.Size, system_.PixelsPerInchY());
  font.Styles = Font.Style;
  font.Color = Resolve(Font.Color);
  font.CharSet = Font.CharSet;
  font.Antialiased = true;
  control_->SetFont(font);

  control_->SetTabStop(TabStop);
  ConnectEvents();
  // Overrides the place set above but keeps the Width; the recorded distances stay as they were.
  if (Align == TAlign::Left && parent_ != nullptr && parent_->Control() != nullptr) {
    ApplyAlign(parent_->Control()->ClientSize());
  }
  ApplyVisibility();
  AfterInit();
}

void TZEWin::ApplyVisibility() {
  control_->SetVisible(Visible);
}

void TZEWin::ApplyBounds() {
  if (control_) control_->SetBounds({Left, Top, Width, Height});
}

void TZEWin::RememberSize() {
  distances_.Width = Width;
  distances_.Height = Height;
}

void TZEWin::ApplyAlign(Size client) {
  Left = 0;
  Top = 0;
  Height = client.Height;
  ApplyBounds();
}

void TZEWin::FollowParent(Size outer, Size client) {
  if (!control_) return;
  // With parent width 400, Left 10 and Width 100, the right distance is 290; at 500 the width
  // becomes 200, or without Left anchoring Left becomes 110.
  if (Anchors.Right) {
    if (Anchors.Left) {
      Left = distances_.Left;
      Width = outer.Width - distances_.Left - distances_.Right;
    } else {
      Left = outer.Width - distances_.Width - distances_.Right;
    }
  }
  if (Anchors.Bottom) {
    if (Anchors.Top) {
      Top = distances_.Top;
      Height = outer.Height - distances_.Top - distances_.Bottom;
    } else {
      Top = outer.Height - distances_.Height - distances_.Bottom;
    }
  }
  if (Align == TAlign::Left) {
    ApplyAlign(client);
  } else {
    ApplyBounds();
  }
}

}  // namespace pixvue
