// The window system on GTK 3 (X11, and Wayland where GTK gives it): the Linux window
// program's backend. This header includes no GTK header: the shell's Linux entry uses it.
#pragma once

#include <memory>
#include <span>

#include "platform/resource_table.h"
#include "platform/window_system.h"

namespace pixvue {

// Starts GTK with the process's arguments (GTK's own options, such as --display, are
// taken out of them) and keeps resources as the program's own. Null when no display can
// be opened. The command line it reports is argv from argv[0] on, as CommandLineOf writes it.
std::unique_ptr<WindowSystem> OpenGtkWindowSystem(int& argc, char**& argv,
                                                  std::span<const ResourceEntry> resources);

// The command line that stands for an argument vector, read back argument by argument by
// the program's command-line rule (ParamStr): each argument as it is when it holds no blank
// (a byte of 32 or less) and no double quote, otherwise in double quotes; an empty one, which
// the rule would skip, as a quoted blank. Each reads back whole unless it holds a double
// quote: the rule has no escape, so such an argument loses its quotes (the program reads
// only its first argument, to tell "/iz").
std::string CommandLineOf(int argc, const char* const* argv);

}  // namespace pixvue
