#include "platform/win32/topmost_win32.h"

#include <vector>

namespace pixvue::win32 {
namespace {

constexpr UINT kKeepPlace = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;

bool IsTopmost(HWND window) {
  return (::GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

struct OwnedPopup {
  HWND window;
  bool topmost;
};

struct OwnedSearch {
  HWND owner;
  std::vector<OwnedPopup> found;
};

BOOL CALLBACK CollectOwned(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<OwnedSearch*>(data);
  if (::GetWindow(window, GW_OWNER) == search->owner) {
    search->found.push_back({window, IsTopmost(window)});
  }
  return TRUE;
}

}  // namespace

bool MakeTopmost(HWND window, bool topmost) {
  HWND band = topmost ? HWND_TOPMOST : HWND_NOTOPMOST;
  ::SetWindowPos(window, band, 0, 0, 0, 0, kKeepPlace);
  if (IsTopmost(window) == topmost) return true;

  // Some window managers (Wine 8) leave a window that owns popups, such as a track bar's
  // tooltip, out of the topmost band: the popups are moved first and the window is put
  // below them instead. Let the popups go for the move, then give them back with their
  // own band, above their owner.
  OwnedSearch search{window, {}};
  ::EnumThreadWindows(::GetWindowThreadProcessId(window, nullptr), &CollectOwned,
                      reinterpret_cast<LPARAM>(&search));
  for (const OwnedPopup& popup : search.found) {
    ::SetWindowLongPtrA(popup.window, GWLP_HWNDPARENT, 0);
  }
  ::SetWindowPos(window, band, 0, 0, 0, 0, kKeepPlace);
  for (const OwnedPopup& popup : search.found) {
    ::SetWindowLongPtrA(popup.window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(window));
    ::SetWindowPos(popup.window, popup.topmost ? HWND_TOPMOST : HWND_TOP, 0, 0, 0, 0, kKeepPlace);
  }
  return IsTopmost(window) == topmost;
}

}  // namespace pixvue::win32
