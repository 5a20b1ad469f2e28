#include "cli/convert_cli.h"

#include <string>
#include <unordered_map>

#include "icon/png_to_icon.h"
#include "platform/files.h"

#ifndef PIXVUE_VERSION
#error "PIXVUE_VERSION names the project's version"
#endif

namespace pixvue::cli {
namespace {

constexpr const char* kUsage =
    "usage: pixvue-convert [OPTION]... PNG...\n"
    "       pixvue-convert -r [OPTION]... FOLDER...\n"
    "       pixvue-convert --files-from=FILE [-0] [OPTION]...\n";

constexpr const char* kAbout =
    "Writes one Windows icon file per PNG image: a 32-bit image with the PNG's own\n"
    "size, colours and transparency.\n";

constexpr const char* kHelpEnd =
    "\n"
    "An icon is named after its PNG with the last extension replaced: logo.small.png\n"
    "gives logo.small.ico. An existing icon is replaced once the new one is completely\n"
    "written; an icon written earlier in the same run is never replaced (the later PNG\n"
    "fails). A PNG that cannot be converted gets a line on standard error and no icon.\n"
    "Long options may be shortened to any unambiguous prefix.\n"
    "\n"
    "Exit status: 0 when every PNG was converted, 1 when any was not (or DIR is not\n"
    "a folder, or standard output could not be written), 2 for a usage error.\n";

// Batches of more than this many files show a progress line on a terminal.
constexpr std::size_t kProgressFrom = 5;

// Two icon paths name the same file. Windows file names ignore letter case.
std::string FileKey(std::string_view path) {
  std::string key(path);
#ifdef _WIN32
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '/') c = '\\';
  }
#endif
  return key;
}

// The progress line on the terminal: drawn over itself, cleared before any other line.
class Progress {
 public:
  Progress(std::ostream& err, bool shown, std::size_t total)
      : err_(err), shown_(shown), total_(total) {}

  void Show(std::size_t done) {
    if (!shown_) return;
    const std::size_t percent = done * 100 / total_;
    if (visible_ && percent == percent_) return;
    percent_ = percent;
    const std::string text = std::string(kProgramName) + ": " + std::to_string(done) + "/" +
                             std::to_string(total_) + " (" + std::to_string(percent) + "%)";
    err_ << '\r' << text << std::flush;
    width_ = text.size();
    visible_ = true;
  }

  void Clear() {
    if (!visible_) return;
    err_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
    visible_ = false;
  }

 private:
  std::ostream& err_;
  bool shown_;
  std::size_t total_;
  std::size_t percent_ = 0;
  std::size_t width_ = 0;
  bool visible_ = false;
};

}  // namespace

int Run(std::span<const std::string_view> args, Console console) {
  const Options options = ParseArguments(args);
  switch (options.Do) {
    case Options::Action::Help:
      console.Out << kUsage << '\n' << kAbout << '\n' << OptionHelp() << kHelpEnd;
      return 0;
    case Options::Action::Version:
      console.Out << kProgramName << ' ' << PIXVUE_VERSION << '\n';
      return 0;
    case Options::Action::UsageError:
      console.Err << kProgramName << ": " << options.Error << '\n'
                  << kUsage << "Try 'pixvue-convert --help' for more.\n";
      return 2;
    case Options::Action::Convert:
      break;
  }

  const bool to_folder = !options.OutputFolder.empty();
  if (to_folder) {
    const PathKind kind = TestPath(options.OutputFolder);
    if (kind != PathKind::Folder) {
      console.Err << kProgramName << ": " << options.OutputFolder << ": "
                  << (kind == PathKind::Missing ? "no such folder" : "not a folder") << '\n';
      return 1;
    }
  }

  const std::size_t total = options.Inputs.size();
  Progress progress(console.Err, console.ErrIsTerminal && !options.Quiet && total > kProgressFrom,
                    total);
  // Which input each icon written so far came from, by the icon's path.
  std::unordered_map<std::string, std::size_t> written;
  TZEPngToIcon converter;
  bool all_converted = true;
  for (std::size_t i = 0; i < total; ++i) {
    progress.Show(i);
    const std::string& input = options.Inputs[i];
    const std::string output =
        to_folder ? IconOutputPath(options.OutputFolder, input) : IconFileName(input);
    const ConvertResult result =
        converter.ConvertFile(input, output, FailedPngPolicy::WriteNothing);
    if (!result.ok()) {
      all_converted = false;
      progress.Clear();
      console.Err << kProgramName << ": " << input << ": " << ConvertResultText(result, output)
                  << '\n';
      continue;
    }
    const auto [earlier, first] = written.try_emplace(FileKey(output), i);
    if (!options.Quiet && (!first || result.Width > 256 || result.Height > 256)) {
      progress.Clear();
      if (!first) {
        console.Err << kProgramName << ": " << input << ": warning: " << output
                    << " replaces the icon from " << options.Inputs[earlier->second]
                    << " (the later one wins)\n";
      }
      if (result.Width > 256 || result.Height > 256) {
        console.Err << kProgramName << ": " << input << ": warning: " << result.Width << " x "
                    << result.Height << " pixels; few programs show icons over 256 pixels\n";
      }
    }
    if (!first) earlier->second = i;
    if (options.Verbose) {
      progress.Clear();
      console.Out << output << '\n';
    }
  }
  progress.Show(total);
  progress.Clear();
  console.Out.flush();
  return all_converted ? 0 : 1;
}

}  // namespace pixvue::cli
