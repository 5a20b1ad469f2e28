#include "cli/convert_cli.h"

namespace pixvue::cli {
namespace {

Options UsageError(std::string text) {
  Options options;
  options.Do = Options::Action::UsageError;
  options.Error = std::move(text);
  return options;
}

}  // namespace

Options ParseArguments(std::span<const std::string_view> args) {
  Options options;
  bool only_files = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (only_files || arg.size() < 2 || arg[0] != '-') {
      options.Inputs.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      only_files = true;
    } else if (arg == "--help") {
      options.Do = Options::Action::Help;
      return options;
    } else if (arg == "--version") {
      options.Do = Options::Action::Version;
      return options;
    } else if (arg == "--quiet") {
      options.Quiet = true;
    } else if (arg == "--verbose") {
      options.Verbose = true;
    } else if (arg == "--output" || arg.starts_with("--output=")) {
      std::string_view folder;
      if (arg == "--output") {
        if (i + 1 == args.size()) return UsageError("option --output needs a folder");
        folder = args[++i];
      } else {
        folder = arg.substr(9);
      }
      if (folder.empty()) return UsageError("option --output needs a folder");
      options.OutputFolder = folder;
    } else if (arg.starts_with("--")) {
      return UsageError("unknown option '" + std::string(arg) + "'");
    } else {
      // One or more short options together: -qv, -o DIR, -oDIR, -vo DIR.
      for (std::size_t k = 1; k < arg.size(); ++k) {
        const char c = arg[k];
        if (c == 'q') {
          options.Quiet = true;
        } else if (c == 'v') {
          options.Verbose = true;
        } else if (c == 'h') {
          options.Do = Options::Action::Help;
          return options;
        } else if (c == 'o') {
          std::string_view folder = arg.substr(k + 1);
          if (folder.empty()) {
            if (i + 1 == args.size()) return UsageError("option -o needs a folder");
            folder = args[++i];
          }
          if (folder.empty()) return UsageError("option -o needs a folder");
          options.OutputFolder = folder;
          break;
        } else {
          return UsageError("unknown option '-" + std::string(1, c) + "'");
        }
      }
    }
  }
  if (options.Inputs.empty()) return UsageError("no PNG files given");
  return options;
}

}  // namespace pixvue::cli
