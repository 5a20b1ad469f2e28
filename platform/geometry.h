// Plain geometry and colour values shared by the window-system interfaces.
#pragma once

#include <cstdint>

namespace pixvue {

// A native window handle carried as a number (on Windows the HWND's value). 0 is none.
using NativeHandle = std::uintptr_t;

struct Point {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// A rectangle by its top-left corner and its size. Width or Height may be negative when a
// caller computes them (a window made smaller than its layout); backends clamp at 0.
struct Rect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;

  std::int32_t Right() const { return Left + Width; }
  std::int32_t Bottom() const { return Top + Height; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// A colour value: red in the lowest byte, then green, then blue. With the top bit set the
// value names a system colour by its lowest byte instead (ResolveColor in
// window_system.h).
using ColorValue = std::uint32_t;

// An RGB colour with red in the lowest byte and the top byte 0.
using Rgb = std::uint32_t;

constexpr Rgb MakeRgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return static_cast<Rgb>(red) | (static_cast<Rgb>(green) << 8) | (static_cast<Rgb>(blue) << 16);
}
constexpr std::uint8_t RedOf(Rgb color) {
  return static_cast<std::uint8_t>(color & 0xFF);
}
constexpr std::uint8_t GreenOf(Rgb color) {
  return static_cast<std::uint8_t>((color >> 8) & 0xFF);
}
constexpr std::uint8_t BlueOf(Rgb color) {
  return static_cast<std::uint8_t>((color >> 16) & 0xFF);
}

// System colour indexes the program names (the Windows numbering).
inline constexpr std::int32_t kSysColorWindow = 5;
inline constexpr std::int32_t kSysColorButtonFace = 15;

inline constexpr ColorValue kColorButtonFace = 0xFF000000u | kSysColorButtonFace;
inline constexpr ColorValue kColorWindow = 0xFF000000u | kSysColorWindow;
// The value that means no colour at all.
inline constexpr ColorValue kColorNone = 0x1FFFFFFFu;

}  // namespace pixvue
