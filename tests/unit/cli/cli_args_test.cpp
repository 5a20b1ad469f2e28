/*
 * Checks how command-line arguments become an Options value, without starting the program or
 * creating files. Most tests are tables: each row goes through Parse, and then the resulting
 * action is compared together with either the parsed fields or the error text. Whether -o means a
 * folder or a single icon file is settled in a second step, ResolveOutput, which works on options
 * already parsed as Convert. It is told by its caller whether a folder of that name exists, so
 * both answers can be tried here.
 */
#include <gtest/gtest.h>

#include <vector>

#include "cli/convert_cli.h"

namespace pixvue::cli {
namespace {

// Takes a vector so that a test can write the arguments as a braced list. The list begins with the
// first argument after the program's name.
Options Parse(std::vector<std::string_view> args) {
  return ParseArguments(args);
}

TEST(CliArguments, OptionsAndFiles) {
  struct Case {
    std::vector<std::string_view> args;
    std::string folder;
    bool quiet, verbose;
    std::vector<std::string> inputs;
  };
  // In a group of short options, the first one that takes a value claims the rest of the group, or
  // the next argument if nothing is left. So "-oout" gives the folder "out", while "-vo dir"
  // switches verbose on and gives "dir".
  const Case cases[] = {
      {{"a.png"}, "", false, false, {"a.png"}},
      {{"-o", "out", "a.png", "b.png"}, "out", false, false, {"a.png", "b.png"}},
      {{"-oout", "a.png"}, "out", false, false, {"a.png"}},
      {{"--output", "x.d", "a.png"}, "x.d", false, false, {"a.png"}},
      {{"--output=x", "a.png"}, "x", false, false, {"a.png"}},
      {{"a.png", "-q", "b.png", "-v"}, "", true, true, {"a.png", "b.png"}},
      {{"-qv", "a.png"}, "", true, true, {"a.png"}},
      {{"-vo", "dir", "a.png"}, "dir", false, true, {"a.png"}},
      {{"--quiet", "--verbose", "a"}, "", true, true, {"a"}},
      // After "--" everything is a file; a lone "-" is a file name too.
      {{"--", "-q", "--help"}, "", false, false, {"-q", "--help"}},
      {{"-", "-o", "o"}, "o", false, false, {"-"}},
      // The later -o wins.
      {{"-o", "one", "-o", "two", "a"}, "two", false, false, {"a"}},
      // Unambiguous prefixes of long options, with the value after "=" or as the next
      // argument; a value that looks like an option is still the value.
      {{"--verb", "--q", "a"}, "", true, true, {"a"}},
      {{"--out=d", "a"}, "d", false, false, {"a"}},
      {{"--o", "d", "a"}, "d", false, false, {"a"}},
      {{"--output", "-q", "a"}, "-q", false, false, {"a"}},
      {{"-o", "--", "a"}, "--", false, false, {"a"}},
      {{"-o-", "a"}, "-", false, false, {"a"}},
      {{"a", "--", "--", "-"}, "", false, false, {"a", "--", "-"}},
  };
  for (const Case& c : cases) {
    const Options options = Parse(c.args);
    // Fatal, since the other fields are worth comparing only when the command was accepted; the
    // rows after a failing one are not run.
    ASSERT_EQ(options.Do, Options::Action::Convert) << options.Error;
    EXPECT_EQ(options.OutputFolder, c.folder);
    EXPECT_EQ(options.Quiet, c.quiet);
    EXPECT_EQ(options.Verbose, c.verbose);
    EXPECT_EQ(options.Inputs, c.inputs);
  }
}

TEST(CliArguments, FoldersAndPathLists) {
  // "-r0" is -r and -0 in one group. The "-" after the second --files-from is its value and not an
  // input, and -q behind it is read as an option again.
  Options options = Parse({"-r0", "--files-from=list", "dir", "--files-from", "-", "-q"});
  ASSERT_EQ(options.Do, Options::Action::Convert) << options.Error;
  EXPECT_TRUE(options.Recursive);
  EXPECT_TRUE(options.NullSeparated);
  EXPECT_TRUE(options.Quiet);
  // Lists add up in the order given, unlike -o, where a later value replaces the earlier one.
  EXPECT_EQ(options.FilesFrom, (std::vector<std::string>{"list", "-"}));
  EXPECT_EQ(options.Inputs, std::vector<std::string>{"dir"});

  // A list alone is enough; without -0 and -r they stay off.
  options = Parse({"--files-from", "l"});
  ASSERT_EQ(options.Do, Options::Action::Convert) << options.Error;
  EXPECT_FALSE(options.Recursive);
  EXPECT_FALSE(options.NullSeparated);
  EXPECT_TRUE(options.Inputs.empty());
  // "--nu" is about as short as this prefix can get: "--n" would fit --no-clobber as well as
  // --null.
  EXPECT_EQ(Parse({"--rec", "--nu", "--files-from=l", "x"}).Recursive, true);
  EXPECT_EQ(Parse({"--rec", "--nu", "--files-from=l", "x"}).NullSeparated, true);
}

TEST(CliArguments, TheHelpHasALineForEveryOption) {
  const std::string help = OptionHelp();
  // Goes through the option table itself, so an option added there without a mention in the help
  // fails here. An empty long name or a zero short one means that the option has no such form.
  for (const OptionSpec& option : OptionTable()) {
    if (!option.Long.empty()) {
      EXPECT_NE(help.find("--" + std::string(option.Long)), std::string::npos) << option.Long;
    }
    if (option.Short != 0) {
      EXPECT_NE(help.find(std::string{'-', option.Short}), std::string::npos) << option.Short;
    }
  }
  // Pins the layout of a help line: two spaces before the option, a comma between its forms, and
  // at least two spaces before the description.
  EXPECT_NE(help.find("  -o, --output DIR|FILE  "), std::string::npos) << help;
  std::size_t start = 0;
  // Measures each line without its newline: end is the position of the newline, and the next line
  // starts one past it. The limit of 79 leaves a column free on a terminal 80 wide. Bytes are
  // counted, so a character outside ASCII would count more than once.
  for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
  }
}

TEST(CliArguments, HelpVersionAndUsageErrors) {
  EXPECT_EQ(Parse({"--help"}).Do, Options::Action::Help);
  // Help is chosen even when a file to convert has already been given.
  EXPECT_EQ(Parse({"a.png", "-h"}).Do, Options::Action::Help);
  EXPECT_EQ(Parse({"--version"}).Do, Options::Action::Version);
  EXPECT_EQ(Parse({"-x", "--help"}).Do, Options::Action::UsageError);  // the first problem counts

  // Messages name the option at fault, not always the argument as typed: "-qz" is reported as
  // '-z', and the abbreviation "--files=" as --files-from. A prefix must fit exactly one long
  // option: "--ver" fits two and is ambiguous, "--verbosely" is longer than the option it
  // resembles and so unknown, and the empty name in "--=x" is unknown too rather than a prefix of
  // everything.
  const std::pair<std::vector<std::string_view>, std::string> errors[] = {
      {{}, "no PNG files given"},
      {{"-q", "-v"}, "no PNG files given"},
      {{"-o", "out"}, "no PNG files given"},
      {{"a.png", "-o"}, "option -o needs a folder or a file"},
      {{"-o", "", "a.png"}, "option -o needs a folder or a file"},
      {{"--output"}, "option --output needs a folder or a file"},
      {{"--output=", "a"}, "option --output needs a folder or a file"},
      {{"-x", "a.png"}, "unknown option '-x'"},
      {{"-qz", "a.png"}, "unknown option '-z'"},
      {{"--frobnicate", "a.png"}, "unknown option '--frobnicate'"},
      {{"--ver", "a.png"}, "option '--ver' is ambiguous; possibilities: '--verbose' '--version'"},
      {{"--v", "a"}, "option '--v' is ambiguous; possibilities: '--verbose' '--version'"},
      {{"--quiet=yes", "a"}, "option --quiet takes no value"},
      {{"--verbosely", "a"}, "unknown option '--verbosely'"},
      {{"--files-from"}, "option --files-from needs a file"},
      {{"--files=", "a"}, "option --files-from needs a file"},
      {{"-r"}, "no PNG files given"},
      {{"--=x", "a"}, "unknown option '--=x'"},
  };
  for (const auto& [args, message] : errors) {
    const Options options = Parse(args);
    EXPECT_EQ(options.Do, Options::Action::UsageError) << message;
    // The whole message is compared here, so a change of wording in the parser needs the same
    // change in the table.
    EXPECT_EQ(options.Error, message);
  }
}

// Options that do nothing beside the others given are refused, naming the option, so that
// a mistyped command never runs as something else.
TEST(CliArguments, OptionsThatDoNothingHereAreUsageErrors) {
  // Messages use the long name even when the short form was typed: "-s 16" is reported as --sizes.
  // A hotspot is exactly two numbers from 0 to 65535, so a missing second number, a minus sign,
  // 65536 and a third number are each refused.
  const std::pair<std::vector<std::string_view>, std::string> errors[] = {
      {{"--list", "-o", "out", "a.ico"},
       "option --output does nothing with --list (it reads the icon files given and writes "
       "nothing)"},
      {{"--list", "-s", "16", "a.ico"}, "option --sizes does nothing with --list"},
      {{"--list", "--png=always", "a.ico"}, "option --png does nothing with --list"},
      {{"-r", "--list", "a.ico"}, "option --recursive does nothing with --list"},
      {{"--list", "--hotspot", "1,1", "a.ico"}, "option --hotspot does nothing with --list"},
      {{"--list", "-n", "a.ico"}, "option --no-clobber does nothing with --list"},
      {{"--list", "-j", "2", "a.ico"}, "option --jobs does nothing with --list"},
      {{"--list", "-v", "a.ico"}, "option --verbose does nothing with --list"},
      {{"--extract", "-s", "16", "a.ico"}, "option --sizes does nothing with --extract"},
      {{"--extract", "-r", "d"}, "option --recursive does nothing with --extract"},
      {{"--extract", "--hotspot=0,0", "a.ico"}, "option --hotspot does nothing with --extract"},
      {{"--extract", "--png=never", "a.ico"}, "option --png does nothing with --extract"},
      {{"--extract", "-"}, "--extract reads icon files by name, not from standard input ('-')"},
      {{"-0", "a.png"}, "option --null does nothing without --files-from"},
      {{"--null", "-r", "dir"}, "option --null does nothing without --files-from"},
      {{"-v", "-o", "-", "a.png"}, "option --verbose does nothing with -o -"},
      {{"-n", "-o", "-", "a.png"}, "option --no-clobber does nothing with -o -"},
      {{"-", "--files-from=-", "-o", "x.ico"},
       "standard input cannot hold both a PNG ('-') and the list of --files-from=-"},
      {{"--list", "-"}, "--list reads icon files by name, not from standard input ('-')"},
      {{"--hotspot", "3", "a.png"}, "option --hotspot takes X,Y"},
      {{"--hotspot=1,", "a.png"}, "option --hotspot takes X,Y"},
      {{"--hotspot=-1,2", "a.png"}, "option --hotspot takes X,Y"},
      {{"--hotspot=65536,0", "a.png"}, "option --hotspot takes X,Y"},
      {{"--hotspot=1,2,3", "a.png"}, "option --hotspot takes X,Y"},
  };
  for (const auto& [args, message] : errors) {
    const Options options = Parse(args);
    EXPECT_EQ(options.Do, Options::Action::UsageError) << message;
    // Only the beginning has to match, so the table can leave out an explanation that follows the
    // main message.
    EXPECT_TRUE(options.Error.starts_with(message)) << options.Error;
  }
  // What they do go with.
  for (const std::vector<std::string_view>& fine : std::vector<std::vector<std::string_view>>{
           {"--list", "-q", "a.ico"},
           {"--extract", "-v", "-j4", "-o", "x.ico", "a.ico"},
           {"--list", "--files-from=l", "-0"},
           {"-0", "--files-from=-", "-o", "x.ico"},
           {"-o", "-", "-q", "-j", "3", "a.png"},
           {"--hotspot=0,65535", "-n", "-s", "16", "a"}}) {
    // These are the accepted neighbours of the rows above: -0 is fine once --files-from is there,
    // -v goes with --extract though not with --list, -q and -j go with -o - though -v and -n do
    // not, and 65535 is the largest coordinate taken.
    const Options options = Parse(fine);
    EXPECT_EQ(options.Do, Options::Action::Convert) << options.Error;
  }
  const Options hotspot = Parse({"--hotspot", "12,7", "a.png"});
  EXPECT_TRUE(hotspot.HotspotGiven);
  EXPECT_EQ(hotspot.HotspotX, 12u);
  EXPECT_EQ(hotspot.HotspotY, 7u);
  // Giving a hotspot is enough to ask for cursors; no output name has been given here.
  EXPECT_TRUE(hotspot.WritesCursors());
}

// -o names one icon file by its extension (any case) unless a folder of that name is
// there; "-" is standard output. What goes with the file mode is judged then.
TEST(CliArguments, OutputFileOrFolder) {
  // The arguments and the answer to "is there a folder of that name" go in; the other fields are
  // what ResolveOutput should leave in the options. An empty error means that the command is
  // accepted.
  struct Case {
    std::vector<std::string_view> args;
    bool folder_there;
    std::string folder, file;
    bool cursors;
    std::string error;
  };
  // The extension must be exactly .ico or .cur, so "x.icon" is a folder, while a bare ".ico"
  // counts as a file. A .cur name asks for cursors by itself; standard output has no extension, so
  // there --hotspot decides. With --extract even "x.ico" stays a folder.
  const Case cases[] = {
      {{"-o", "out", "a.png"}, false, "out", "", false, ""},
      {{"-o", "app.ico", "a.png"}, false, "", "app.ico", false, ""},
      {{"-o", "App.ICO", "a.png"}, false, "", "App.ICO", false, ""},
      {{"-o", "d/arrow.Cur", "a.png"}, false, "", "d/arrow.Cur", true, ""},
      {{"-o", "icons.ico", "a.png"}, true, "icons.ico", "", false, ""},
      {{"-o", "-", "a.png"}, false, "", "-", false, ""},
      {{"-o", "-", "--hotspot", "1,2", "a.png"}, false, "", "-", true, ""},
      {{"-o", "x.icon", "a.png"}, false, "x.icon", "", false, ""},
      {{"-o", ".ico", "a.png"}, false, "", ".ico", false, ""},
      {{"-o", "x.cur", "-"}, false, "", "x.cur", true, ""},
      {{"-o", "x.ico", "--extract", "a.ico"}, false, "x.ico", "", false, ""},
      {{"--hotspot", "1,1", "-o", "x.ico", "a.png"},
       false,
       "",
       "x.ico",
       true,
       "option --hotspot does nothing with -o FILE.ico"},
      {{"-"}, false, "", "", false, "a PNG from standard input ('-') needs -o FILE.ico"},
      {{"-o", "dir", "-"},
       false,
       "dir",
       "",
       false,
       "a PNG from standard input ('-') needs -o FILE.ico"},
      {{"-o", "icons.ico", "-"},
       true,
       "icons.ico",
       "",
       false,
       "a PNG from standard input ('-') needs -o FILE.ico"},
  };
  for (const Case& c : cases) {
    // Joins the arguments into one line, so that a failure message shows which row it belongs to.
    std::string shown;
    for (const std::string_view arg : c.args)
      shown += std::string(arg) + ' ';
    Options options = Parse(c.args);
    // Rows that expect an error must pass this step too: a lone "-" parses as Convert and is
    // refused only when the output is resolved.
    ASSERT_EQ(options.Do, Options::Action::Convert) << shown << options.Error;
    // Changes the options in place. Parsing puts any -o value into OutputFolder; for "app.ico"
    // with no such folder, this call moves it to OutputFile and leaves OutputFolder empty.
    const std::string error = ResolveOutput(options, c.folder_there);
    // Every text starts with the empty string, so the first half alone would let an unexpected
    // error through; the second half demands an error exactly where the row has one.
    EXPECT_TRUE(error.starts_with(c.error) && (error.empty() == c.error.empty()))
        << shown << ": " << error;
    // A refused command has no output to compare.
    if (!error.empty()) continue;
    EXPECT_EQ(options.OutputFolder, c.folder) << shown;
    EXPECT_EQ(options.OutputFile, c.file) << shown;
    EXPECT_EQ(options.WritesCursors(), c.cursors) << shown;
  }
}

}  // namespace
}  // namespace pixvue::cli
