// What a run converts: the file arguments, the paths of the lists, and with -r the PNG
// files found in folders, each with the path of its icon.
#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/convert_cli.h"

namespace pixvue::cli {

struct Job {
  std::string Source;       // the PNG path, as given or as found
  std::string Icon;         // where its icon goes
  bool MakeFolder = false;  // the icon's folder is made when missing (mirrored under -o)
  bool Listed = false;      // found in a folder's listing as a file of its own (no link)
};

// Gets told what the gathering finds: each problem (the path concerned, as given, and
// the reason) and the number of inputs found so far.
struct GatherReport {
  std::function<void(std::string_view path, std::string_view reason)> Problem;
  std::function<void(std::size_t found)> Found;
};

// Every input of the run, in order: the arguments first, then each list's paths. With
// Recursive, a folder is replaced by the PNG files below it, in name order, each folder's
// files before its subfolders'. A folder that cannot be read, a list that cannot be read,
// is reported and skipped. False when anything was reported.
bool GatherInputs(const Options& options, std::istream* standard_input, std::vector<Job>& jobs,
                  const GatherReport& report);

// True when the file name ends in ".png" in any letter case.
bool HasPngExtension(std::string_view name);

// An error's reason in the words of the rest of the messages ("permission denied").
std::string ReasonText(std::error_code error);

}  // namespace pixvue::cli
