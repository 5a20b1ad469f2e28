#include "components/win_tools.h"

namespace pixvue {

void TZEWinTools::SetTopmost(TData& value) {
  const std::int32_t handle = ReadInteger(value, WindowHandle, 0);
  const bool topmost = IsTrue(value);
  // A 32-bit handle widens as the system's own handle conversion does, with its sign.
  system_.SetTopmost(static_cast<NativeHandle>(static_cast<std::intptr_t>(handle)), topmost);
}

}  // namespace pixvue
