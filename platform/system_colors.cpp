#include "platform/system_colors.h"

namespace pixvue {
namespace {

// Index by index, as GetSysColor answers on a fresh Windows 10 installation.
constexpr Rgb kDefaults[kSystemColorCount] = {
    MakeRgb(200, 200, 200),  //  0 scroll bar
    MakeRgb(0, 0, 0),        //  1 background (desktop)
    MakeRgb(153, 180, 209),  //  2 active caption
    MakeRgb(191, 205, 219),  //  3 inactive caption
    MakeRgb(240, 240, 240),  //  4 menu
    MakeRgb(255, 255, 255),  //  5 window
    MakeRgb(100, 100, 100),  //  6 window frame
    MakeRgb(0, 0, 0),        //  7 menu text
    MakeRgb(0, 0, 0),        //  8 window text
    MakeRgb(0, 0, 0),        //  9 caption text
    MakeRgb(180, 180, 180),  // 10 active border
    MakeRgb(244, 247, 252),  // 11 inactive border
    MakeRgb(171, 171, 171),  // 12 application workspace
    MakeRgb(0, 120, 215),    // 13 highlight
    MakeRgb(255, 255, 255),  // 14 highlight text
    MakeRgb(240, 240, 240),  // 15 button face
    MakeRgb(160, 160, 160),  // 16 button shadow
    MakeRgb(109, 109, 109),  // 17 grey text
    MakeRgb(0, 0, 0),        // 18 button text
    MakeRgb(0, 0, 0),        // 19 inactive caption text
    MakeRgb(255, 255, 255),  // 20 button highlight
    MakeRgb(105, 105, 105),  // 21 3D dark shadow
    MakeRgb(227, 227, 227),  // 22 3D light
    MakeRgb(0, 0, 0),        // 23 info text
    MakeRgb(255, 255, 225),  // 24 info background
    MakeRgb(0, 0, 0),        // 25 (no colour of its own)
    MakeRgb(0, 102, 204),    // 26 hot-tracked item
    MakeRgb(185, 209, 234),  // 27 active caption gradient
    MakeRgb(215, 228, 242),  // 28 inactive caption gradient
    MakeRgb(0, 120, 215),    // 29 menu highlight
    MakeRgb(240, 240, 240),  // 30 menu bar
};

}  // namespace

Rgb DefaultSystemColor(std::int32_t index) {
  if (index < 0 || index >= kSystemColorCount) return 0;
  return kDefaults[index];
}

}  // namespace pixvue
