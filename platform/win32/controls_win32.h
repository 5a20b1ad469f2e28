// The main window and the controls on user32 and comctl32. Inside the backend only.
#pragma once

#include <windows.h>

#include <memory>

#include "platform/controls.h"
#include "platform/window_system.h"

namespace pixvue::win32 {

// What a form needs from the window system that made it.
class FormHost {
 public:
  virtual ~FormHost() = default;
  // The user closed the form (it is hidden already): the main form's close ends the loop.
  virtual void FormClosed(HWND form) = 0;
  // The session ends for good (log-off or shut-down granted).
  virtual void SessionEnding() = 0;
  // Tab and Shift+Tab move the focus between the form's controls, or stop doing so.
  virtual void SetKeyboardNavigation(HWND form, bool on) = 0;
  // The form's window is about to be destroyed.
  virtual void FormDestroying(HWND form) = 0;
};

// Registers the window class of the form (the controls, the paint box included, are of
// system classes); false when the system refuses. Unregistered again by
// UnregisterWindowClasses.
bool RegisterWindowClasses(HINSTANCE instance);
void UnregisterWindowClasses(HINSTANCE instance);

// The factories. Each returns null when the system does not create the window.
std::unique_ptr<NativeForm> CreateFormWindow(HINSTANCE instance, FormHost& host,
                                             const FormOptions& options);
std::unique_ptr<NativeButton> CreateButtonWindow(HINSTANCE instance, HWND parent);
std::unique_ptr<NativeListBox> CreateListBoxWindow(HINSTANCE instance, HWND parent);
std::unique_ptr<NativeEdit> CreateEditWindow(HINSTANCE instance, HWND parent);
std::unique_ptr<NativeTrackBar> CreateTrackBarWindow(HINSTANCE instance, HWND parent,
                                                     const TrackBarOptions& options);
std::unique_ptr<NativeLabel> CreateLabelWindow(HINSTANCE instance, HWND parent);
std::unique_ptr<NativePaintBox> CreatePaintBoxWindow(HINSTANCE instance, HWND parent);

// Moves the focus to the next (or, backward, the previous) tab-stop control of form, as
// Tab and Shift+Tab do.
void MoveFocusToNextControl(HWND form, bool backward);

// The class names, for the test driver's eyes as well.
inline constexpr const char* kFormClassName = "PixvueForm";
inline constexpr const char* kPaintBoxClassName = "STATIC";

}  // namespace pixvue::win32
