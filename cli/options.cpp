// The command's options: one table gives the parser its options and the help its lines.
#include <algorithm>

#include "cli/convert_cli.h"

namespace pixvue::cli {
namespace {

// Setting Do to anything but Convert makes ParseArguments return right after this option, so later
// arguments are not looked at and no input is needed.
std::string SetHelp(Options& options, std::string_view) {
  options.Do = Options::Action::Help;
  return {};
}
std::string SetVersion(Options& options, std::string_view) {
  options.Do = Options::Action::Version;
  return {};
}
std::string SetQuiet(Options& options, std::string_view) {
  options.Quiet = true;
  return {};
}
std::string SetVerbose(Options& options, std::string_view) {
  options.Verbose = true;
  return {};
}
std::string SetRecursive(Options& options, std::string_view) {
  options.Recursive = true;
  return {};
}
std::string SetNull(Options& options, std::string_view) {
  options.NullSeparated = true;
  return {};
}
std::string SetOutput(Options& options, std::string_view folder) {
  // The value is kept as typed, even when it is '-' or a FILE; ResolveOutput later moves such a
  // value to OutputFile.
  options.OutputFolder = folder;  // the later one wins
  return {};
}
std::string SetSizes(Options& options, std::string_view list) {
  options.MultiSize.SizesGiven = true;  // the later one wins
  return ParseSizeList(list, options.MultiSize.Sizes);
}
std::string SetPng(Options& options, std::string_view when) {
  options.MultiSize.PngGiven = true;
  return ParsePngPolicy(when, options.MultiSize.Png);
}
std::string SetList(Options& options, std::string_view) {
  options.List = true;
  return {};
}
std::string SetExtract(Options& options, std::string_view) {
  options.Extract = true;
  return {};
}
std::string SetJobs(Options& options, std::string_view count) {
  unsigned value = 0;
  // all_of is true for an empty range, hence the separate test for an empty count.
  const bool digits = !count.empty() && std::all_of(count.begin(), count.end(),
                                                    [](char c) { return c >= '0' && c <= '9'; });
  // Four digits at most keep the sum at 9999 or less, so it cannot overflow. Leading zeros count
  // as digits: 0003 gives 3, but 00003 is refused.
  if (digits && count.size() <= 4) {
    for (const char c : count)
      value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (!digits || count.size() > 4 || value > kMostJobs) {
    return "option --jobs takes a number from 0 to " + std::to_string(kMostJobs) + ", not '" +
           std::string(count) + "'";
  }
  options.Jobs = value;  // the later one wins
  return {};
}
std::string AddFilesFrom(Options& options, std::string_view list) {
  options.FilesFrom.emplace_back(list);
  return {};
}
std::string SetNoClobber(Options& options, std::string_view) {
  options.NoClobber = true;
  return {};
}
// A number of at most 5 digits, up to 65535 (a cursor keeps its hotspot in 16 bits).
bool ReadCoordinate(std::string_view text, std::uint32_t& value) {
  // Five digits reach 99999 at most, which fits 32 bits, so the range can wait until the end:
  // 70000 passes the loop and fails the last test. The value may have been changed even when the
  // result is false.
  if (text.empty() || text.size() > 5) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return value <= 0xFFFF;
}
std::string SetHotspot(Options& options, std::string_view point) {
  const std::size_t comma = point.find(',');
  // The test for a missing comma comes first, as the substr calls rely on its position. Only the
  // first comma splits, so "4,2,1" leaves "2,1" for Y and is refused at its comma; "4," leaves an
  // empty Y and is refused too. X may be stored before Y fails, which does no harm because an
  // error discards these options.
  if (comma == point.npos || !ReadCoordinate(point.substr(0, comma), options.HotspotX) ||
      !ReadCoordinate(point.substr(comma + 1), options.HotspotY)) {
    return "option --hotspot takes X,Y in pixels from the picture's top left corner, such as "
           "4,2, not '" +
           std::string(point) + "'";
  }
  options.HotspotGiven = true;  // the later one wins
  return {};
}

// To add an option: an entry here (and a field in Options). Long names must stay
// distinct in their first letters only as far as users are expected to shorten them;
// an ambiguous prefix is a usage error that names the candidates.
constexpr OptionSpec kOptions[] = {
    {'o', "output", "DIR|FILE", "a folder or a file",
     "write the icons into the folder DIR (default: beside each PNG), made with its parents "
     "when missing; with -r, the folders below each folder argument are made again under "
     "DIR. A FILE ending in .ico or .cur, or '-' (standard output), gets ONE icon with an "
     "image from each PNG given",
     SetOutput},
    {'r', "recursive", "", "",
     "convert every *.png file (any letter case) in the folders given, "
     "and in their folders; links to folders are not followed",
     SetRecursive},
    {0, "files-from", "FILE", "a file",
     "read more paths from FILE, one a line ('-': standard input); may be given more than once",
     AddFilesFrom},
    {'0', "null", "", "", "the paths in FILE are separated by NUL bytes (find -print0)", SetNull},
    {'s', "sizes", "LIST", "a list of sizes",
     "one image per size in LIST, such as 16,32,48,256 ('auto': 16, 20, 24, 32, 40, 48, 64, "
     "96, 128 and 256), largest first, scaled down with a Lanczos filter; sizes above the "
     "picture's longer side are left out with a warning; a picture that is not square is "
     "centred on a transparent square",
     SetSizes},
    {0, "png", "WHEN", "auto, always or never",
     "which images are PNG: auto (those of 256 pixels or more), always, or never (every "
     "image a 32-bit bitmap); auto is the default with --sizes, --hotspot or -o FILE (see "
     "below)",
     SetPng},
    {0, "list", "", "",
     "list the images in the icon files given (index, size, bits per pixel, bitmap or PNG, "
     "bytes) instead of converting",
     SetList},
    {0, "extract", "", "",
     "write every image of the icon and cursor files given as a PNG file, NAME-WxH.png "
     "beside each (or in DIR), instead of converting",
     SetExtract},
    {0, "hotspot", "X,Y", "a point",
     "write cursors (.cur) whose hotspot is pixel X,Y of the picture, counted from its top "
     "left corner (of the largest picture with -o FILE.cur), scaled to each image as the "
     "picture is",
     SetHotspot},
    {'n', "no-clobber", "", "",
     "never replace a file that is there: its PNG is skipped (-v says so), which is no "
     "failure",
     SetNoClobber},
    {'j', "jobs", "N", "a number",
     "convert up to N files at once, on N threads (0, the default: one for each core, at "
     "most 8; 1: one file after another); messages, icons and the exit status are the same "
     "whatever N",
     SetJobs},
    {'q', "quiet", "", "", "no progress line and no warnings; errors are still shown", SetQuiet},
    {'v', "verbose", "", "", "print the path of every icon written", SetVerbose},
    {'h', "help", "", "", "show this help and exit", SetHelp},
    {0, "version", "", "", "show the version and exit", SetVersion},
};

// The result starts from fresh Options, so nothing set by the arguments before the error reaches
// the caller.
Options UsageError(std::string text) {
  Options options;
  options.Do = Options::Action::UsageError;
  options.Error = std::move(text);
  return options;
}

// The long option a name (or a prefix of one) means: an exact name first, else the only
// option that starts with it. Null, with error set, when there is none or more than one.
const OptionSpec* FindLong(std::string_view name, std::string& error) {
  // The candidates point into kOptions, which lives as long as the program, so the pointer
  // returned stays valid.
  std::vector<const OptionSpec*> candidates;
  for (const OptionSpec& option : kOptions) {
    if (option.Long.empty()) continue;
    // An exact name returns at once, whatever candidates were collected, so an option whose name
    // begins another's could still be given. Otherwise "verb" finds verbose, while "ver" fits both
    // verbose and version and is refused with both names.
    if (option.Long == name) return &option;
    if (option.Long.starts_with(name)) candidates.push_back(&option);
  }
  if (candidates.size() == 1) return candidates.front();
  if (candidates.empty()) {
    error = "unknown option '--" + std::string(name) + "'";
  } else {
    error = "option '--" + std::string(name) + "' is ambiguous; possibilities:";
    for (const OptionSpec* option : candidates)
      error += " '--" + std::string(option->Long) + "'";
  }
  return nullptr;
}

const OptionSpec* FindShort(char letter) {
  for (const OptionSpec& option : kOptions) {
    // Short is 0 for options with only a long name; the first test keeps a NUL character from
    // matching one of them.
    if (option.Short != 0 && option.Short == letter) return &option;
  }
  return nullptr;
}

// Applies one option with its value; an error text, or empty.
std::string Apply(const OptionSpec& option, std::string_view written, std::string_view value,
                  Options& options) {
  // An empty value counts as a missing one, so "--sizes=" and a final "--sizes" get the same
  // message. The setters of options with an argument are therefore never called with an empty
  // value from here.
  if (!option.Argument.empty() && value.empty()) {
    return "option " + std::string(written) + " needs " + std::string(option.What);
  }
  std::string error = option.Apply(options, value);
  // The long name is recorded even when the short one was typed, because UsageRules asks by long
  // name. It is entered once however often the option is repeated, and only after its value was
  // accepted.
  if (error.empty() && !options.Gave(option.Long)) options.Given.push_back(option.Long);
  return error;
}

// The rules on options that do nothing beside the others given (those that hold whatever
// -o names): an error text naming the option, or empty.
std::string UsageRules(const Options& options) {
  // One wording for the rules below; the option is named in its long form even if the user typed
  // its letter.
  const auto nothing_with = [](std::string_view option, std::string_view with,
                               std::string_view why) {
    return "option --" + std::string(option) + " does nothing with " + std::string(with) + " (" +
           std::string(why) + ")";
  };
  if (options.List) {
    // The first match in this order is reported, not the first on the command line: with "--list
    // -v -j 2" the message names jobs. An option added to the table that has no effect on listing
    // belongs here too.
    for (const std::string_view option :
         {"output", "sizes", "png", "recursive", "hotspot", "no-clobber", "jobs", "verbose"}) {
      if (options.Gave(option)) {
        return nothing_with(option, "--list", "it reads the icon files given and writes nothing");
      }
    }
  }
  if (options.Extract) {
    // The list is shorter than that for --list because extracting writes files: output,
    // no-clobber, jobs and verbose are accepted here.
    for (const std::string_view option : {"sizes", "png", "recursive", "hotspot"}) {
      if (options.Gave(option)) {
        return nothing_with(option, "--extract",
                            "it writes the images of the icon files given as they are");
      }
    }
  }
  if (options.NullSeparated && options.FilesFrom.empty()) {
    return "option --null does nothing without --files-from (it tells how a list's paths are "
           "separated)";
  }
  // The '-' is still in OutputFolder at this point, since ParseArguments applies these rules
  // before the caller has a chance to run ResolveOutput.
  if (options.OutputFolder == "-") {
    if (options.Verbose) {
      return nothing_with("verbose", "-o -",
                          "standard output holds the icon; there is no icon path to print");
    }
    if (options.NoClobber) {
      return nothing_with("no-clobber", "-o -", "standard output replaces no file");
    }
  }
  // A lone '-' gets into Inputs because the parser takes arguments shorter than two characters as
  // files, before or after "--".
  const bool reads_standard_input =
      std::find(options.Inputs.begin(), options.Inputs.end(), "-") != options.Inputs.end();
  // There is one standard input stream, and reading it for the list would leave nothing to read as
  // the PNG.
  if (reads_standard_input && std::find(options.FilesFrom.begin(), options.FilesFrom.end(), "-") !=
                                  options.FilesFrom.end()) {
    return "standard input cannot hold both a PNG ('-') and the list of --files-from=-";
  }
  if (reads_standard_input && (options.List || options.Extract)) {
    return std::string(options.List ? "--list" : "--extract") +
           " reads icon files by name, not from standard input ('-')";
  }
  return {};
}

}  // namespace

// The span refers to the static table itself, so it may be kept for the whole run.
std::span<const OptionSpec> OptionTable() {
  return kOptions;
}

// Works in two passes: the first builds every head and finds the widest, the second pads each head
// to that width and fills in the help words. heads and kOptions share their indexes, so every
// option must add exactly one head.
std::string OptionHelp() {
  // "  -o, --output DIR  text", the texts lined up and wrapped at 79 columns.
  std::vector<std::string> heads;
  std::size_t width = 0;
  for (const OptionSpec& option : kOptions) {
    std::string head = "  ";
    // Without a short letter, two spaces stand for "-o" and two more for ", ", so all the long
    // names start in the same column.
    head += option.Short != 0 ? std::string{'-', option.Short} : std::string("  ");
    if (!option.Long.empty()) {
      head += option.Short != 0 ? ", --" : "  --";
      head += option.Long;
    }
    if (!option.Argument.empty()) {
      head += ' ';
      head += option.Argument;
    }
    width = std::max(width, head.size());
    heads.push_back(std::move(head));
  }
  // Two spaces part the widest head from the texts. The widest now is "  -o, --output DIR|FILE"
  // with 23 characters, so texts start after 25 columns and have 54 left; a longer head narrows
  // every text.
  width += 2;
  constexpr std::size_t kLineWidth = 79;
  std::string text;
  for (std::size_t i = 0; i < heads.size(); ++i) {
    std::string line = heads[i];
    line.resize(width, ' ');
    std::string_view words = kOptions[i].Help;
    bool first_word = true;
    while (!words.empty()) {
      // find gives npos for the last word, which min turns into the length left.
      const std::size_t end = std::min(words.find(' '), words.size());
      const std::string_view word = words.substr(0, end);
      // The word goes together with its space. After the last word there is no space, and min
      // keeps the count within the view, so words becomes empty and the loop ends.
      words.remove_prefix(std::min(end + 1, words.size()));
      // The 1 is the space before the word: a line of 75 takes a word of 3 and ends at 79, but a
      // word of 4 moves down. The first word on a line is never moved, so one too long for the
      // column runs over instead of leaving an empty line.
      if (!first_word && line.size() + 1 + word.size() > kLineWidth) {
        text += line + '\n';
        line.assign(width, ' ');
        first_word = true;
      }
      if (!first_word) line += ' ';
      line += word;
      first_word = false;
    }
    // The loop writes a line only when the next word does not fit, so the last one is still
    // waiting here.
    text += line + '\n';
  }
  return text;
}

// Goes through the arguments once, in order, and stops at the first error or at --help or
// --version. Checks that depend on several options wait until all are read, so the order in which
// options are given does not matter to them.
Options ParseArguments(std::span<const std::string_view> args) {
  Options options;
  bool only_files = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // A lone '-' and an empty argument are inputs, not options; after "--" so is everything else,
    // such as a file named "-v.png".
    if (only_files || arg.size() < 2 || arg[0] != '-') {
      options.Inputs.emplace_back(arg);
      continue;
    }
    // This must come before the test for long options, where "--" would be refused as an option
    // without a name.
    if (arg == "--") {
      only_files = true;
      continue;
    }
    if (arg.starts_with("--")) {
      // --name, --name=value, --name value, and unambiguous prefixes of the name.
      const std::size_t equals = arg.find('=');
      // For "--sizes=16,32" equals is 7, so the name is the 5 characters from position 2 and the
      // value starts at 8. Without '=' the name runs to the end.
      const std::string_view name = arg.substr(2, equals == arg.npos ? arg.npos : equals - 2);
      std::string error;
      // "--=x" names no option; every name would start with its empty prefix.
      if (name.empty()) return UsageError("unknown option '" + std::string(arg) + "'");
      const OptionSpec* option = FindLong(name, error);
      if (option == nullptr) return UsageError(std::move(error));
      const std::string written = "--" + std::string(option->Long);
      std::string_view value;
      if (option->Argument.empty()) {
        // An '=' alone is enough for this error, so "--quiet=" is refused although its value is
        // empty.
        if (equals != arg.npos) return UsageError("option " + written + " takes no value");
      } else if (equals != arg.npos) {
        value = arg.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        // The next argument is taken whatever it looks like: "--output -v" names a folder "-v".
        // When there is none, value stays empty and Apply reports it.
        value = args[++i];
      }
      error = Apply(*option, written, value, options);
      if (!error.empty()) return UsageError(std::move(error));
      // Help or version ends the parsing here, so an error before it is reported but one after it
      // goes unseen.
      if (options.Do != Options::Action::Convert) return options;
      continue;
    }
    // One or more short options together: -qv, -o DIR, -oDIR, -vo DIR.
    for (std::size_t k = 1; k < arg.size(); ++k) {
      const OptionSpec* option = FindShort(arg[k]);
      // The braces make a string of these two characters; parentheses would mean a count and a
      // character to repeat.
      const std::string written{'-', arg[k]};
      if (option == nullptr) return UsageError("unknown option '" + written + "'");
      std::string_view value;
      const bool takes_value = !option->Argument.empty();
      if (takes_value) {
        // The rest of the argument is the value, else the next argument: "-oDIR" gives "DIR", and
        // "-vo DIR" takes DIR from the next one. An '=' is not dropped here, so "-o=DIR" gives
        // "=DIR".
        value = arg.substr(k + 1);
        if (value.empty() && i + 1 < args.size()) value = args[++i];
      }
      const std::string error = Apply(*option, written, value, options);
      if (!error.empty()) return UsageError(error);
      if (options.Do != Options::Action::Convert) return options;
      // What followed the letter was its value and must not be read as more options.
      if (takes_value) break;
    }
  }
  // This comes before UsageRules, which can then count on at most one of the two being set.
  if (options.List && options.Extract) {
    return UsageError("--list and --extract exclude each other");
  }
  // A list is enough without file arguments. Whether it holds any paths is not known here, as no
  // list is opened during parsing.
  if (options.Inputs.empty() && options.FilesFrom.empty()) {
    return UsageError(options.List || options.Extract ? "no icon files given"
                                                      : "no PNG files given");
  }
  if (std::string error = UsageRules(options); !error.empty()) {
    return UsageError(std::move(error));
  }
  return options;
}

// Compares with the full long name, so callers must pass "no-clobber", not "n" or a prefix. True
// only for options whose value was accepted.
bool Options::Gave(std::string_view option) const {
  return std::find(Given.begin(), Given.end(), option) != Given.end();
}

namespace {

// Only the letters of name are lowered, so end must be given in lower case: "ICON.CUR" matches
// ".cur", but nothing with capitals matches ".CUR". Bytes outside A to Z are compared as they are.
bool EndsInAnyCase(std::string_view name, std::string_view end) {
  if (name.size() < end.size()) return false;
  const std::string_view tail = name.substr(name.size() - end.size());
  for (std::size_t i = 0; i < end.size(); ++i) {
    const char c = tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] + 32) : tail[i];
    if (c != end[i]) return false;
  }
  return true;
}

}  // namespace

// OutputFile is filled by ResolveOutput, so before that call "-o x.cur" without --hotspot still
// gives false here. Ask only once the output is resolved.
bool Options::WritesCursors() const {
  return HotspotGiven || (!OutputFile.empty() && EndsInAnyCase(OutputFile, ".cur"));
}

// A folder that exists stays a folder even when it is named "set.ico", while '-' means standard
// output whatever the second argument says.
bool NamesIconFile(std::string_view output, bool existing_folder) {
  if (output == "-") return true;
  return !existing_folder && (EndsInAnyCase(output, ".ico") || EndsInAnyCase(output, ".cur"));
}

// Decides whether the value of -o is a folder or one file, and leaves at most one of OutputFolder
// and OutputFile set from it. Call it once, after parsing: on a second call OutputFolder is empty,
// and an input of '-' would be refused although its output file is known.
std::string ResolveOutput(Options& options, bool output_is_folder) {
  if (options.List || options.Extract || options.OutputFolder.empty() ||
      !NamesIconFile(options.OutputFolder, output_is_folder)) {
    // With --list or --extract a '-' among the inputs has already been refused by UsageRules, so
    // only conversions are tested here.
    if (!options.List && !options.Extract &&
        std::find(options.Inputs.begin(), options.Inputs.end(), "-") != options.Inputs.end()) {
      return "a PNG from standard input ('-') needs -o FILE.ico, -o FILE.cur or -o -: there is "
             "no name to give its icon";
    }
    return {};
  }
  options.OutputFile = std::move(options.OutputFolder);
  // A string moved from may hold anything, and an empty OutputFolder is how other code sees that
  // no folder was given, so it is cleared outright.
  options.OutputFolder.clear();
  // Standard output has no extension to contradict --hotspot, so "-o -" is accepted and
  // WritesCursors answers true for it; "-o a.ico" is refused.
  if (options.HotspotGiven && options.OutputFile != "-" &&
      !EndsInAnyCase(options.OutputFile, ".cur")) {
    return "option --hotspot does nothing with -o FILE.ico (it writes cursors, and a cursor's "
           "name ends in .cur)";
  }
  return {};
}

}  // namespace pixvue::cli
