// pixvue-convert: PNG files to icon files from the command line, all in one process.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/multi_size.h"

namespace pixvue::cli {

inline constexpr const char* kProgramName = "pixvue-convert";
// The most threads -j takes.
inline constexpr unsigned kMostJobs = 64;

struct Options {
  enum class Action { Convert, Help, Version, UsageError };
  Action Do = Action::Convert;
  std::string Error;  // for a usage error: what was wrong
  // -o as given; once ResolveOutput has judged it, the folder of the icons (empty: each
  // icon beside its PNG), or empty with OutputFile set.
  std::string OutputFolder;
  std::string OutputFile;              // one icon from all the inputs ("-": standard output)
  bool Quiet = false;                  // no progress line and no warnings
  bool Verbose = false;                // each written icon's path on standard output
  bool Recursive = false;              // folder arguments are walked for *.png files
  bool NullSeparated = false;          // the path lists are separated by NUL bytes, not lines
  std::vector<std::string> FilesFrom;  // path lists to read ("-": standard input), in order
  MultiSizeRequest MultiSize;          // --sizes and --png: icons of several sizes, PNG entries
  bool List = false;                   // --list: describe the icon files given, convert nothing
  bool Extract = false;                // --extract: their pictures as PNG files, convert nothing
  unsigned Jobs = 0;                   // -j: files converted at once (0: chosen by the cores)
  bool NoClobber = false;              // -n: an existing icon is never replaced
  bool HotspotGiven = false;           // --hotspot: cursors, with this hotspot
  std::uint32_t HotspotX = 0, HotspotY = 0;
  // The long names of the options given, each once, for the rules on what goes together.
  std::vector<std::string_view> Given;

  bool Gave(std::string_view option) const;
  // Whether the icons written are cursors: --hotspot, or an output file named *.cur.
  bool WritesCursors() const;

  std::vector<std::string> Inputs;  // the file and folder arguments, in order
};

// One entry of the option table: a short letter and/or a long name, whether it takes a
// value, its help line, and what it does to the options. Apply gives an error text for a
// value it does not accept, or an empty string.
struct OptionSpec {
  char Short = 0;             // 0: no short form
  std::string_view Long;      // empty: no long form
  std::string_view Argument;  // the value's name in the help ("DIR"); empty: takes none
  std::string_view What;      // what the value is, for "option -o needs a folder"
  std::string_view Help;
  std::string (*Apply)(Options& options, std::string_view value) = nullptr;
};

// Every option the command knows, in the order of the help text.
std::span<const OptionSpec> OptionTable();

// The option lines of the help text, made from the table.
std::string OptionHelp();

// Reads the arguments after the program's name. Long options may be shortened to any
// unambiguous prefix and take their value as "--opt=value" or "--opt value"; short options
// may be clustered ("-qr", "-o DIR", "-oDIR"); "--" ends the options; a lone "-" is
// standard input. Options that do nothing beside the others given are usage errors.
Options ParseArguments(std::span<const std::string_view> args);

// Whether -o's value names one icon file: "-" (standard output), or a name that ends in
// ".ico" or ".cur" in any letter case and is not an existing folder.
bool NamesIconFile(std::string_view output, bool existing_folder);

// Judges -o once it is known whether it names an existing folder: in file mode its value
// moves to OutputFile. A usage error's text for what does not go with that (a PNG from
// standard input without one icon file to put it in, a hotspot for an icon), or empty.
std::string ResolveOutput(Options& options, bool output_is_folder);

// Where the run's text goes, and whether errors go to a terminal (for the progress line).
struct Console {
  std::ostream& Out;
  std::ostream& Err;
  bool ErrIsTerminal = false;
  std::istream* In = nullptr;  // standard input, for "--files-from -" and "-"; none: not readable
  bool OutIsTerminal = false;  // "-o -" refuses to write an icon to a terminal
};

// Runs the command for the arguments after the program's name; the exit status: 0 when
// every PNG was converted, 1 when any was not (or standard output could not be written),
// 2 for a usage error.
int Run(std::span<const std::string_view> args, Console console);

}  // namespace pixvue::cli
