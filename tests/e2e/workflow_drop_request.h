// What the end-to-end driver asks of the drop probe DLL inside pixvue.exe: one drop of
// files onto a window. Shared by the DLL and the driver; plain data only, since it is
// copied from one process into the other.
#pragma once

#include <cstdint>

namespace pixvue::e2e {

struct DropRequest {
  std::uint64_t Window = 0;  // the HWND that receives WM_DROPFILES
  std::int32_t ClientX = 0;  // the drop point, in the window's client area
  std::int32_t ClientY = 0;
  std::uint32_t PathBytes = 0;  // the size of Paths, terminating empty path included
  // Paths follow: UTF-16 paths, each ending with a NUL, then one more NUL.
  wchar_t Paths[1];
};

// The drop thread's exit code.
enum DropResult : std::uint32_t {
  kDropPosted = 1,
  kDropBadRequest = 2,
  kDropNoMemory = 3,
  kDropNotPosted = 4,
};

}  // namespace pixvue::e2e
