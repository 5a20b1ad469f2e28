// TZEWinTools: window services by handle.
#pragma once

#include "platform/window_system.h"
#include "runtime/link.h"

namespace pixvue {

class TZEWinTools final {
 public:
  explicit TZEWinTools(WindowSystem& system) : system_(system) {}

  ComponentLink WindowHandle;  // the window to act on, an Integer handle

  // Action: the window named by ReadInteger(value, WindowHandle, 0) becomes
  // always-on-top when the incoming value is true (Null counts as true), otherwise not;
  // it is neither moved nor resized.
  void SetTopmost(TData& value);

 private:
  WindowSystem& system_;
};

}  // namespace pixvue
