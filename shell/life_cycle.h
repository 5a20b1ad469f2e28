// The program's life cycle on a window system.
#pragma once

#include <string_view>

#include "platform/window_system.h"
#include "shell/scheme.h"

namespace pixvue {

// The information message, as Windows-1251 bytes.
inline constexpr std::string_view kInfoCaption = "Zelto Info";
inline constexpr std::string_view kInfoText = "\xD1\xE4\xE5\xEB\xE0\xED\xEE \xE2 Zelto.";
inline constexpr std::string_view kInfoSwitch = "/iz";

// Runs the program on a started window system and gives its exit status:
//   - the first argument of the process's command line exactly "/iz": the
//     information message with no owner window, then the end;
//   - otherwise the scheme is built (nothing is delivered while it is), the main
//     window's start step runs, the dispatcher is activated, the start-up list runs
//     once, and the message loop runs until the main window is closed; then the scheme
//     is freed in the reverse order of creation.
// When the session ends during the loop the process ends at once with status 0 (the
// window system's finalisations run; the scheme is not freed).
// observer is handed to the scheme.
int RunPixvue(WindowSystem& system, SchemeObserver observer = {});

}  // namespace pixvue
