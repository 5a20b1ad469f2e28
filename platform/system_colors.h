// Windows' default system colours (the standard scheme of Windows 10 and 11), by their
// index, for window systems whose own theme must not decide what the program's colours
// are: the Linux window and the headless one paint the button face and the window
// background as Windows does.
#pragma once

#include <cstdint>

#include "platform/geometry.h"

namespace pixvue {

// The number of system colour indexes (0 .. 30).
inline constexpr std::int32_t kSystemColorCount = 31;

// Indexes beyond those geometry.h names, for backends that draw controls themselves.
inline constexpr std::int32_t kSysColorWindowText = 8;
inline constexpr std::int32_t kSysColorHighlight = 13;
inline constexpr std::int32_t kSysColorHighlightText = 14;
inline constexpr std::int32_t kSysColorButtonShadow = 16;
inline constexpr std::int32_t kSysColorGrayText = 17;
inline constexpr std::int32_t kSysColorButtonText = 18;
inline constexpr std::int32_t kSysColorButtonHighlight = 20;
inline constexpr std::int32_t kSysColor3DDarkShadow = 21;
inline constexpr std::int32_t kSysColor3DLight = 22;

// The default RGB value of the system colour index (red in the lowest byte); 0 (black)
// for an index outside 0 .. 30.
Rgb DefaultSystemColor(std::int32_t index);

}  // namespace pixvue
