// Always-on-top for a top-level window of this process.
#pragma once

#include <windows.h>

namespace pixvue::win32 {

// Puts the window into the topmost band (or takes it out), without moving, sizing or
// activating it, and reports whether it is there now.
bool MakeTopmost(HWND window, bool topmost);

}  // namespace pixvue::win32
