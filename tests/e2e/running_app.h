// One pixvue.exe started for a test, with its main window found.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "app_process.h"
#include "window_probe.h"

namespace pixvue::e2e {

inline constexpr DWORD kStartTimeoutMs = 20000;
inline const std::wstring kMainCaption = L"Pixvue v1.0 test";

// The main window's controls, by their place in creation order.
enum ControlIndex : std::size_t {
  kImageView = 0,
  kModeList = 1,
  kLoadButton = 2,
  kZoomBar = 3,
  kOutputFolder = 4,
  kOutdirButton = 5,
  kCreateIconButton = 6,
  kFileList = 7,
  kZoomCaption = 8,
  kCreateAllButton = 9,
  kControlCount = 10,
};

class RunningApp {
 public:
  explicit RunningApp(const std::string& arguments = "", const std::string& working_folder = "")
      : app_(PixvueExe(), arguments, working_folder) {
    if (app_.Started()) window_ = WaitForTopWindow(app_.Id(), kMainCaption, kStartTimeoutMs);
  }
  AppProcess& Process() { return app_; }
  HWND Window() const { return window_; }
  std::vector<HWND> Controls() const { return ChildrenOf(window_); }

 private:
  AppProcess app_;
  HWND window_ = nullptr;
};

}  // namespace pixvue::e2e
