// TZEWin: the base of the windowed components. It carries the settings every windowed
// component shares and the creation step Init that makes the native control and applies
// them; and it keeps the control in place when its parent is resized.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/window_system.h"

namespace pixvue {

// A font setting, fields in this order.
struct TFontRec {
  enum Style : std::uint8_t { Bold = 1, Italic = 2, Underline = 4, StrikeOut = 8 };

  std::string Name = "MS Sans Serif";
  std::uint8_t Size = 8;     // points
  std::uint8_t Style = 0;    // a set of Style bits; 0 is regular
  ColorValue Color = 0;      // black
  std::uint8_t CharSet = 1;  // the system default
};

// The font height in pixels for a point size: -(size * pixels per inch + 36) / 72, the
// division truncating toward zero (8 points at 96 pixels per inch give -11).
std::int32_t FontHeight(std::uint8_t points, std::int32_t pixels_per_inch);

struct TAnchors {
  bool Left = true;
  bool Top = true;
  bool Right = false;
  bool Bottom = false;
};

enum class TAlign : std::uint8_t {
  None = 0,
  Left = 1,  // fills the left edge of the parent's client area at full height
};

class TZEWin {
 public:
  // A child of parent, or (parent null) a top-level window.
  TZEWin(WindowSystem& system, TZEWin* parent);
  virtual ~TZEWin();
  TZEWin(const TZEWin&) = delete;
  TZEWin& operator=(const TZEWin&) = delete;

  // --- Settings, given before Init --------------------------------------------------
  // Place in the parent's client area and outer size; a zero width or height keeps the
  // native control's own.
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  TAnchors Anchors;
  TAlign Align = TAlign::None;
  ColorValue Color = kColorButtonFace;
  bool SunkenEdge = false;
  TFontRec Font;
  bool Visible = true;
  bool Enabled = true;
  bool TabStop = true;

  // The creation step (once; later calls do nothing): makes the native control (hidden) and applies
  // the settings, in this order: colour; the anchor distances (from the parent's outer size now);
  // place and size; sunken edge; enabled; font; tab stop; the control's events; align; then shows
  // the control when Visible is on.
  void Init();

  // The native control; null before Init.
  NativeWindow* Control() const { return control_.get(); }
  TZEWin* Parent() const { return parent_; }
  WindowSystem& System() const { return system_; }

  // The parent's outer size became outer (width W, height H), its client area client:
  //   anchored Right: with Left too the width becomes W - left - right distance,
  //     otherwise x becomes W - remembered width - right distance;
  //   anchored Bottom: the same vertically;
  //   aligned Left: x 0, y 0, the full client height, the width kept.
  void FollowParent(Size outer, Size client);

  // The distances remembered by Init.
  struct AnchorDistances {
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0, Width = 0, Height = 0;
  };
  const AnchorDistances& Distances() const { return distances_; }

 protected:
  // Makes the native control, hidden, as a child of Parent()'s control (or top-level).
  virtual std::unique_ptr<NativeWindow> CreateControl() = 0;
  // Connects the component to its control's events.
  virtual void ConnectEvents() {}
  // The step before the last of Init; windows show themselves here when Visible is on.
  virtual void ApplyVisibility();
  // The last step of Init, for a component's own work once its control is set up.
  virtual void AfterInit() {}
  // Moves and sizes the control to the current Left, Top, Width, Height.
  void ApplyBounds();
  // Remembers Width and Height as the sizes anchoring keeps.
  void RememberSize();

  Rgb Resolve(ColorValue color) const { return ResolveColor(color, system_); }

 private:
  void AddChild(TZEWin* child);
  void RemoveChild(TZEWin* child);
  void ApplyAlign(Size client);

  WindowSystem& system_;
  TZEWin* parent_;
  std::unique_ptr<NativeWindow> control_;
  std::vector<TZEWin*> children_;
  AnchorDistances distances_;

  friend class TZEMainForm;
};

}  // namespace pixvue
