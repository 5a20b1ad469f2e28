/*
 * Reads another process's windows through Win32 queries and window messages, keeping no state
 * between calls. Top-level lookups start from TopWindowsOf, which enumerates the desktop and keeps
 * the handles of one process; FindTopWindow and OwnedDialog then filter that list and return the
 * first match. WaitForTopWindow and WaitGone repeat such checks through WaitUntil. Handles are
 * snapshots, so a window can vanish between being found and being queried.
 */
#include "window_probe.h"

namespace pixvue::e2e {

bool WaitUntil(const std::function<bool()>& check, DWORD timeout_ms) {
  const ULONGLONG end = ::GetTickCount64() + timeout_ms;
  while (true) {
    if (check()) return true;
    // The deadline is tested after the check, so a timeout of 0 still gives one attempt, and a
    // slow check can run past the deadline.
    if (::GetTickCount64() >= end) return false;
    ::Sleep(20);
  }
}

namespace {

struct TopSearch {
  DWORD process_id;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectTop(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<TopSearch*>(data);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(window, &pid);
  if (pid == search->process_id) search->found.push_back(window);
  return TRUE;
}

}  // namespace

std::vector<HWND> TopWindowsOf(DWORD process_id) {
  // A local is enough here: EnumWindows makes all its callbacks before it returns.
  TopSearch search{process_id, {}};
  ::EnumWindows(&CollectTop, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND FindTopWindow(DWORD process_id, const std::wstring& caption, const std::wstring& class_name) {
  for (HWND window : TopWindowsOf(process_id)) {
    // Hidden windows are skipped before TextOf, which may wait up to 5 seconds on each window that
    // doesn't answer.
    if (!::IsWindowVisible(window)) continue;
    if (TextOf(window) != caption) continue;
    if (!class_name.empty()) {
      wchar_t name[256] = {};
      ::GetClassNameW(window, name, 256);
      if (class_name != name) continue;
    }
    return window;
  }
  return nullptr;
}

HWND WaitForTopWindow(DWORD process_id, const std::wstring& caption, DWORD timeout_ms,
                      const std::wstring& class_name) {
  HWND found = nullptr;
  WaitUntil(
      [&] {
        found = FindTopWindow(process_id, caption, class_name);
        return found != nullptr;
      },
      timeout_ms);
  return found;
}

std::vector<HWND> ChildrenOf(HWND parent) {
  std::vector<HWND> children;
  for (HWND child = ::GetWindow(parent, GW_CHILD); child != nullptr;
       child = ::GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

std::string ClassOf(HWND window) {
  char name[256] = {};
  ::GetClassNameA(window, name, sizeof name);
  return name;
}

std::wstring TextOf(HWND window) {
  wchar_t buffer[1024] = {};
  DWORD_PTR copied = 0;
  if (!::SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer),
                             SMTO_ABORTIFHUNG, 5000, &copied)) {
    // A marker rather than an empty string, so that a silent window isn't mistaken for one without
    // text.
    return L"<no answer>";
  }
  // The count leaves out the terminating NUL, so at most 1023 characters come back and longer text
  // is cut.
  return std::wstring(buffer, copied < 1024 ? copied : 1023);
}

LONG_PTR StyleOf(HWND window) {
  return ::GetWindowLongPtrW(window, GWL_STYLE);
}
LONG_PTR ExStyleOf(HWND window) {
  return ::GetWindowLongPtrW(window, GWL_EXSTYLE);
}

RECT ScreenRect(HWND window) {
  RECT r{};
  ::GetWindowRect(window, &r);
  return r;
}

RECT RectInParent(HWND window) {
  // A RECT is laid out as two POINTs, so both corners are mapped in one call.
  RECT r = ScreenRect(window);
  ::MapWindowPoints(HWND_DESKTOP, ::GetParent(window), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

SIZE ClientSizeOf(HWND window) {
  RECT r{};
  ::GetClientRect(window, &r);
  return {r.right - r.left, r.bottom - r.top};
}

std::wstring ListItemOf(HWND list, int index) {
  const LRESULT length = ::SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length < 0 || length > 4096) return L"<none>";
  // The length excludes the NUL that LB_GETTEXT also writes: "a.png" reports 5, needs 6 and is
  // resized back to 5.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const LRESULT got = ::SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index),
                                     reinterpret_cast<LPARAM>(text.data()));
  if (got < 0) return L"<none>";
  text.resize(static_cast<std::size_t>(got));
  return text;
}

bool Sync(HWND window) {
  DWORD_PTR result = 0;
  // WM_NULL has no effect; only its reply matters. False means none came within 5 seconds or the
  // send failed.
  return ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) != 0;
}

std::string Narrow(const std::wstring& text) {
  if (text.empty()) return {};
  // The first call only measures: a single U+00E9 gives 2 bytes. A failed measurement gives 0 and
  // so an empty result.
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length,
                        nullptr, nullptr);
  return out;
}

std::wstring Widen(const std::string& ansi) {
  if (ansi.empty()) return {};
  const int length =
      ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), out.data(), length);
  return out;
}

HWND OwnedDialog(DWORD process_id, HWND owner) {
  for (HWND window : TopWindowsOf(process_id)) {
    if (::IsWindowVisible(window) && ::GetWindow(window, GW_OWNER) == owner &&
        ClassOf(window) == "#32770") {
      return window;
    }
  }
  return nullptr;
}

bool WaitGone(HWND window, DWORD timeout_ms) {
  return WaitUntil([&] { return !::IsWindow(window) || !::IsWindowVisible(window); }, timeout_ms);
}

HWND FileNameBox(HWND dialog) {
  HWND combo_ex = ::GetDlgItem(dialog, 0x47C);
  HWND combo = ::FindWindowExW(combo_ex, nullptr, L"ComboBox", nullptr);
  // Searches from the innermost control found; without an edit box, the control with the id is
  // returned itself.
  HWND edit = ::FindWindowExW(combo != nullptr ? combo : combo_ex, nullptr, L"Edit", nullptr);
  return edit != nullptr ? edit : combo_ex;
}

}  // namespace pixvue::e2e
