// pixvue-convert: PNG files to icon files from the command line, all in one process.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pixvue::cli {

inline constexpr const char* kProgramName = "pixvue-convert";

struct Options {
  enum class Action { Convert, Help, Version, UsageError };
  Action Do = Action::Convert;
  std::string Error;         // for a usage error: what was wrong
  std::string OutputFolder;  // empty: the current folder
  bool Quiet = false;        // no progress line and no warnings
  bool Verbose = false;      // each written icon's path on standard output
  std::vector<std::string> Inputs;
};

// Reads the arguments after the program's name.
Options ParseArguments(std::span<const std::string_view> args);

// Where the run's text goes, and whether errors go to a terminal (for the progress line).
struct Console {
  std::ostream& Out;
  std::ostream& Err;
  bool ErrIsTerminal = false;
};

// Runs the command for the arguments after the program's name; the exit status: 0 when
// every PNG was converted, 1 when any was not, 2 for a usage error.
int Run(std::span<const std::string_view> args, Console console);

}  // namespace pixvue::cli
