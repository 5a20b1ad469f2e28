// A private X server for the end-to-end tests (Xvfb on a display number it picks itself,
// a black root, no window manager) and what a person's hands and eyes do on it: find a
// top-level window by its title, give it the keyboard, move and click the mouse and type
// through the XTest extension, read the screen back exactly, and ask a window to close as
// a window manager's close button does.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"
#include "tests/gtk_e2e/child_process.h"

namespace pixvue::gtk_e2e {

// Pixels read from the screen (or made to compare with it): RGB values with red in the
// lowest byte, top row first.
struct Shot {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::vector<Rgb> Pixels;

  bool Empty() const { return Pixels.empty(); }
  Rgb At(std::int32_t x, std::int32_t y) const {
    return Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) +
                  static_cast<std::size_t>(x)];
  }
  friend bool operator==(const Shot&, const Shot&) = default;
};

// What differs between a shot and what it should show: empty when they are equal, else
// the number of pixels that differ and the first few, "(x, y) shows 0xRRGGBB, want ...".
std::string Difference(const Shot& got, const Shot& want);
std::string Hex(Rgb colour);  // "0xRRGGBB", red first as people read it
bool SavePng(const Shot& shot, const fs::path& path);

using XWindow = unsigned long;  // an X window id

struct TopWindow {
  XWindow Id = 0;
  std::string Name;  // _NET_WM_NAME, else WM_NAME
  pid_t Pid = 0;     // _NET_WM_PID, 0 when not given
  Rect Bounds;       // on the screen
};

class VirtualDisplay {
 public:
  // Starts Xvfb with a screen of that size; null with the reason when it cannot.
  static std::unique_ptr<VirtualDisplay> Start(Size screen, std::string* why);
  // The display name (":N") of a server someone else started and keeps; null with the
  // reason when it does not answer.
  static std::unique_ptr<VirtualDisplay> Connect(const std::string& name, std::string* why);
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  const std::string& Name() const { return name_; }  // ":N", for DISPLAY
  Size Screen() const { return screen_; }

  // --- Windows ------------------------------------------------------------------------
  // The top-level windows that are shown, bottom first.
  std::vector<TopWindow> TopWindows();
  // A shown top-level window with that exact title (and of that process, pid not 0).
  std::optional<TopWindow> FindWindow(std::string_view title, pid_t pid = 0);
  std::optional<TopWindow> WaitForWindow(std::string_view title, pid_t pid, Millis timeout);
  // The window is no longer shown (unmapped or destroyed).
  bool WaitGone(XWindow window, Millis timeout);
  bool Shown(XWindow window);
  // The window's place on the screen; nothing when it is gone.
  std::optional<Rect> Bounds(XWindow window);
  // Gives the window the keyboard focus (there is no window manager to do it) and waits
  // until the server says it has it.
  bool Focus(XWindow window);
  XWindow FocusedWindow();
  // The close request a window manager sends for its close button (WM_DELETE_WINDOW).
  bool RequestClose(XWindow window);
  // Resizes a top-level window as a window manager would at a drag of its frame.
  void Resize(XWindow window, Size size);

  // --- The screen -----------------------------------------------------------------------
  // The pixels of the area (the part of it on the screen), exactly as the server holds
  // them.
  Shot Capture(const Rect& area);
  Shot CaptureScreen() { return Capture({0, 0, screen_.Width, screen_.Height}); }

  // --- The mouse and the keyboard, through XTest ----------------------------------------
  void MoveTo(Point screen);
  void ButtonDown(int button = 1);
  void ButtonUp(int button = 1);
  void Click(Point screen, int button = 1);
  // A key by its X key symbol name ("Return", "Home", "Page_Up", "l", ...) with the
  // modifiers held ("ctrl", "shift", joined by "+", as in "ctrl+l" or "shift+End").
  bool Key(std::string_view combination);
  // Types UTF-8 text as a keyboard does, one character after the other; characters that
  // no key gives get a spare key of their own first.
  bool Type(std::string_view text);
  // Waits until the server has handled everything sent to it.
  void Sync();

 private:
  VirtualDisplay() = default;
  bool Open(std::string* why);
  struct KeyStroke {
    unsigned Code = 0;
    bool Shift = false;
  };
  std::optional<KeyStroke> StrokeFor(unsigned long keysym);
  void Stroke(const KeyStroke& stroke, const std::vector<unsigned>& held);

  ChildProcess server_;
  std::string name_;
  Size screen_;
  struct Connection;
  std::unique_ptr<Connection> x_;
};

// The display of this test program, started on first use and stopped at its end; null
// with the reason when it could not be started.
VirtualDisplay* SharedDisplay(std::string* why = nullptr);
void StopSharedDisplay();

}  // namespace pixvue::gtk_e2e
