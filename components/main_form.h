// TZEMainForm: the program's main window.
#pragma once

#include <string>

#include "runtime/link.h"
#include "components/zewin.h"

namespace pixvue {

class TZEMainForm final : public TZEWin {
 public:
  // Registers the window's start-up work: fire Created, then show the window.
  explicit TZEMainForm(WindowSystem& system);
  ~TZEMainForm() override;

  // --- Settings ---------------------------------------------------------------------
  // Width and Height (from TZEWin) are the outer size, frame included. Left and Top are
  // not used: the window is centred on the primary screen while it initialises and
  // again when it is first shown.
  std::string Caption;
  std::string Icon;  // the group icon resource for the window and its taskbar entry

  // --- Points -------------------------------------------------------------------------
  ComponentLink Created;  // fired with Null by the start-up work, before the window shows

  // Data point: the native window handle as an Integer (the window is made first if it
  // does not exist yet).
  void WindowHandle(TData& record);

  // The start step of the life cycle: the program's taskbar entry takes the window's
  // Visible setting. The window is its own taskbar entry, so the entry appears when the
  // start-up work shows the window.
  void StartStep();
  bool TaskbarEntryVisible() const { return taskbar_entry_visible_; }

  // Tab and Shift+Tab move between the window's controls.
  void EnableKeyboardNavigation();

  NativeForm* Form() const { return static_cast<NativeForm*>(Control()); }

  // Left and Top that centre the window: (screen - outer size) div 2, truncating.
  Point CentredPlace() const;

 protected:
  std::unique_ptr<NativeWindow> CreateControl() override;
  void ConnectEvents() override;
  // The window stays hidden until the start-up work shows it.
  void ApplyVisibility() override {}

 private:
  void RunStartup();
  void Show();
  void Centre();
  void FollowResize(Size outer);

  bool taskbar_entry_visible_ = false;
  bool shown_before_ = false;
};

}  // namespace pixvue
