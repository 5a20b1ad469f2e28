// Looking at another process's windows from outside: finding them, reading their class,
// text, styles and place, and waiting for them to change.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace pixvue::e2e {

// Polls until check() holds or timeout_ms has passed; returns check()'s last answer.
bool WaitUntil(const std::function<bool()>& check, DWORD timeout_ms);

// The visible top-level window of the process with this caption (and, when class_name
// is not empty, this class), or null. Captions are compared as UTF-16.
HWND FindTopWindow(DWORD process_id, const std::wstring& caption,
                   const std::wstring& class_name = L"");
HWND WaitForTopWindow(DWORD process_id, const std::wstring& caption, DWORD timeout_ms,
                      const std::wstring& class_name = L"");
// Every top-level window of the process, visible or not.
std::vector<HWND> TopWindowsOf(DWORD process_id);

// The direct children of a window, in z-order: the order they were created in, since
// nothing here reorders them.
std::vector<HWND> ChildrenOf(HWND parent);

std::string ClassOf(HWND window);
// The window text through WM_GETTEXT, which the system carries across processes.
std::wstring TextOf(HWND window);
LONG_PTR StyleOf(HWND window);
LONG_PTR ExStyleOf(HWND window);

// The outer rectangle in screen coordinates, and in the parent's client coordinates.
RECT ScreenRect(HWND window);
RECT RectInParent(HWND window);
SIZE ClientSizeOf(HWND window);

// A list box item's text: SendMessageW, because the ANSI message returns UTF-16 data
// across processes under Wine.
std::wstring ListItemOf(HWND list, int index);

// The visible dialog (class "#32770") of the process that owner owns, or null.
HWND OwnedDialog(DWORD process_id, HWND owner);
// Waits until the window is destroyed or hidden.
bool WaitGone(HWND window, DWORD timeout_ms = 10000);
// The edit box inside an open-file dialog's file-name combo box (id 0x47C).
HWND FileNameBox(HWND dialog);

// Waits until the window's thread has handled everything sent before (a round trip).
bool Sync(HWND window);

// UTF-16 to UTF-8 (for messages), and ANSI bytes to UTF-16 (for text sent to a window).
std::string Narrow(const std::wstring& text);
std::wstring Widen(const std::string& ansi);

}  // namespace pixvue::e2e
