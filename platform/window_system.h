// The window system as one service object: it makes the windows and controls and the
// dialogs, answers the screen, colour and resource questions, shows the message box,
// runs the message loop and owns the platform's start and stop.
//
// The backends: win32/ (Windows, from OpenNativeWindowSystem), gtk/ (the Linux desktop,
// from OpenGtkWindowSystem in gtk/gtk_window_system.h) and headless/ (an in-memory one for
// the tests). Everything runs on the one GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/geometry.h"

namespace pixvue {

// Code pages a caller may name for text it hands over.
inline constexpr std::uint32_t kCodePageCyrillic = 1251;

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  WindowSystem() = default;
  WindowSystem(const WindowSystem&) = delete;
  WindowSystem& operator=(const WindowSystem&) = delete;

  // --- The process --------------------------------------------------------------

  // The process's whole command line as the system gives it (program name included),
  // ANSI bytes.
  virtual std::string CommandLine() const = 0;

  // Runs the message loop: waits for messages and dispatches them until the main form
  // (the first form created) is closed. Closing hides the form and ends the loop; the
  // form's window lives until its object is destroyed.
  virtual void RunMessageLoop() = 0;

  // Called when the system tells the program that the session is ending for good
  // (log-off or shut-down granted). The handler must not return normally to let the
  // session go on: it ends the process with EndProcess.
  std::function<void()> OnSessionEnd;

  // Runs the platform's finalisations (what the backend started when it was made) and
  // ends the process at once with the status. Nothing on the caller's stack is
  // destroyed.
  [[noreturn]] virtual void EndProcess(int status) = 0;

  // --- Screen, colours, resources -------------------------------------------------

  // The full size of the primary screen in pixels.
  virtual Size ScreenSize() const = 0;
  // The screen's vertical pixels per inch (96 at 100 %).
  virtual std::int32_t PixelsPerInchY() const = 0;
  // The RGB value of a system colour by its index (kSysColorButtonFace, ...).
  virtual Rgb SystemColor(std::int32_t index) const = 0;

  // The folder the program's output-folder box (and the folder dialog) starts with, for
  // the scheme's own default: Windows takes that default as it is; the Linux desktop the
  // user's pictures folder (UserPicturesFolder in user_folders.h), since a drive letter
  // names nothing there.
  virtual std::string DefaultOutputFolder(std::string_view scheme_default) const {
    return std::string(scheme_default);
  }

  // The bytes of a resource of the program's own module by numeric type and name; empty
  // when there is none.
  virtual std::vector<std::uint8_t> ResourceBytes(std::uint16_t type,
                                                  std::string_view name) const = 0;

  // --- Windows and controls --------------------------------------------------------
  // Each is created hidden. Children are created inside parent's client area, in the
  // Tab order of their creation. A control must be destroyed before its parent.

  virtual std::unique_ptr<NativeForm> CreateForm(const FormOptions& options) = 0;
  virtual std::unique_ptr<NativeButton> CreateButton(NativeWindow& parent) = 0;
  virtual std::unique_ptr<NativeListBox> CreateListBox(NativeWindow& parent) = 0;
  virtual std::unique_ptr<NativeEdit> CreateEdit(NativeWindow& parent) = 0;
  virtual std::unique_ptr<NativeTrackBar> CreateTrackBar(NativeWindow& parent,
                                                         const TrackBarOptions& options) = 0;
  virtual std::unique_ptr<NativeLabel> CreateLabel(NativeWindow& parent) = 0;
  virtual std::unique_ptr<NativePaintBox> CreatePaintBox(NativeWindow& parent) = 0;

  // Makes a window always-on-top, or no longer so, without moving or resizing it. The
  // window is named by its handle (any top-level window of the process); 0 does
  // nothing.
  virtual void SetTopmost(NativeHandle window, bool topmost) = 0;

  // --- Drawing in memory -----------------------------------------------------------

  // A canvas that draws into the caller's pixels (which must outlive it); its stretch
  // mode starts as BlackOnWhite. The pixels hold the drawing at the latest when the
  // canvas is destroyed. None for empty pixels or when the system refuses.
  virtual std::unique_ptr<Canvas> CreateMemoryCanvas(MutableBitmapPixels target) = 0;

  // --- Dialogs and the message box --------------------------------------------------

  // An open-file dialog with these options, ready to be shown any number of times.
  virtual std::unique_ptr<NativeOpenFileDialog> CreateOpenFileDialog(
      const OpenFileDialogOptions& options) = 0;

  // Shows the folder dialog modally, owned by owner (0 for none). The confirmed
  // folder's file-system path (no trailing backslash except for a drive root), or
  // nothing when the user cancelled or the item has no file-system path.
  virtual std::optional<std::string> ShowFolderDialog(const FolderDialogOptions& options,
                                                      NativeHandle owner) = 0;

  // Shows a message box with no owner window and an OK button; returns when it is
  // closed. caption and text are bytes in the given code page (for instance
  // kCodePageCyrillic); the backend converts them so that they read right whatever the
  // system's own code page is.
  virtual void ShowMessageBox(std::string_view caption, std::string_view text,
                              std::uint32_t code_page) = 0;
};

// A colour value resolved to RGB: a system colour (top bit set) becomes that system
// colour's RGB value; every other value is returned as it is.
inline Rgb ResolveColor(ColorValue color, const WindowSystem& system) {
  if ((color & 0x80000000u) != 0)
    return system.SystemColor(static_cast<std::int32_t>(color & 0xFF));
  return color;
}

// The real window system of this platform, started (common controls, OLE for the folder
// dialog): destroying it runs the finalisations. Only where there is one (Windows).
std::unique_ptr<WindowSystem> OpenNativeWindowSystem();

}  // namespace pixvue
