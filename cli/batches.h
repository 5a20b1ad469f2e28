// The command's two ways of converting, once its arguments are judged.
#pragma once

#include "cli/convert_cli.h"

namespace pixvue::cli {

// One icon (or cursor) per PNG, beside it or in the folder of -o: the exit status.
int ConvertEach(const Options& options, Console console);

// One icon (or cursor) from all the PNGs, in the file of -o or on standard output: the
// exit status.
int ConvertIntoOne(const Options& options, Console console);

}  // namespace pixvue::cli
