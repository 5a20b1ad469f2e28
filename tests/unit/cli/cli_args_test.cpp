/*
 * Checks how a list of arguments becomes an Options value, without converting a file. Tables of
 * argument lists are run through ParseArguments: accepted lines are compared field by field, and
 * refused ones by their exact error text. The help text is held against the option table, so that
 * an option added to the table without a help line is noticed. An Options value is meaningful for
 * a conversion only when its action is Convert, which is why the tests check that first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "cli/convert_cli.h"

namespace pixvue::cli {
namespace {

// Takes the vector by value so that a test can pass a braced list. The views point at string
// literals, which live as long as the program. The list holds only the arguments, without the
// program's name.
Options Parse(std::vector<std::string_view> args) {
  return ParseArguments(args);
}

TEST(CliArguments, OptionsAndFiles) {
  // The rows below fill these members by position, so a new member has to be added to every row at
  // the same place.
  struct Case {
    std::vector<std::string_view> args;
    std::string folder;
    bool quiet, verbose;
    std::vector<std::string> inputs;
  };
  // Short options can be joined, and one that takes a value uses the rest of its argument or, if
  // nothing is left, the next one. In "-vo", "dir", v switches verbose on and o ends the argument,
  // so "dir" is the folder; in "-oout" the folder is "out".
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
    // Stops the whole test at the first refused row and prints the parser's message, since the
    // other fields would say little then.
    ASSERT_EQ(options.Do, Options::Action::Convert) << options.Error;
    EXPECT_EQ(options.OutputFolder, c.folder);
    EXPECT_EQ(options.Quiet, c.quiet);
    EXPECT_EQ(options.Verbose, c.verbose);
    EXPECT_EQ(options.Inputs, c.inputs);
  }
}

TEST(CliArguments, FoldersAndPathLists) {
  // "-r0" is two switches in one argument. --files-from may be repeated and its values keep their
  // order; the "-" after it is its value and not an input file.
  Options options = Parse({"-r0", "--files-from=list", "dir", "--files-from", "-", "-q"});
  ASSERT_EQ(options.Do, Options::Action::Convert) << options.Error;
  EXPECT_TRUE(options.Recursive);
  EXPECT_TRUE(options.NullSeparated);
  EXPECT_TRUE(options.Quiet);
  EXPECT_EQ(options.FilesFrom, (std::vector<std::string>{"list", "-"}));
  EXPECT_EQ(options.Inputs, std::vector<std::string>{"dir"});

  // A list alone is enough; without -0 and -r they stay off.
  options = Parse({"--files-from", "l"});
  ASSERT_EQ(options.Do, Options::Action::Convert) << options.Error;
  EXPECT_FALSE(options.Recursive);
  EXPECT_FALSE(options.NullSeparated);
  EXPECT_TRUE(options.Inputs.empty());
  // Shortened long names set the same switches as -r and -0, as long as only one option begins
  // that way.
  EXPECT_EQ(Parse({"--rec", "--nu", "x"}).Recursive, true);
  EXPECT_EQ(Parse({"--rec", "--nu", "x"}).NullSeparated, true);
}

TEST(CliArguments, TheHelpHasALineForEveryOption) {
  const std::string help = OptionHelp();
  // An option may lack a long or a short name. Such a name is skipped, because searching for a
  // bare "--" would succeed on any other option's line and prove nothing.
  for (const OptionSpec& option : OptionTable()) {
    if (!option.Long.empty()) {
      EXPECT_NE(help.find("--" + std::string(option.Long)), std::string::npos) << option.Long;
    }
    if (option.Short != 0) {
      EXPECT_NE(help.find(std::string{'-', option.Short}), std::string::npos) << option.Short;
    }
  }
  EXPECT_NE(help.find("  -o, --output DIR  "), std::string::npos) << help;
  std::size_t start = 0;
  // Goes through the lines that end in a newline; end - start is the length without it. A line of
  // 79 characters passes and one of 80 fails, which keeps the help within an 80-column terminal.
  for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
  }
}

TEST(CliArguments, HelpVersionAndUsageErrors) {
  EXPECT_EQ(Parse({"--help"}).Do, Options::Action::Help);
  // Help is given even though a file was named before it, and it needs no input files.
  EXPECT_EQ(Parse({"a.png", "-h"}).Do, Options::Action::Help);
  EXPECT_EQ(Parse({"--version"}).Do, Options::Action::Version);
  EXPECT_EQ(Parse({"-x", "--help"}).Do, Options::Action::UsageError);  // the first problem counts

  // Messages name the option as the parser understood it: "-qz" complains only about '-z', and the
  // shortened "--files=" is reported under its full name. "--ver" fits both verbose and version
  // and is refused, while "--verb" above fits one and is accepted. An empty folder counts as a
  // missing one.
  const std::pair<std::vector<std::string_view>, std::string> errors[] = {
      {{}, "no PNG files given"},
      {{"-q", "-v"}, "no PNG files given"},
      {{"-o", "out"}, "no PNG files given"},
      {{"a.png", "-o"}, "option -o needs a folder"},
      {{"-o", "", "a.png"}, "option -o needs a folder"},
      {{"--output"}, "option --output needs a folder"},
      {{"--output=", "a"}, "option --output needs a folder"},
      {{"-x", "a.png"}, "unknown option '-x'"},
      {{"-qz", "a.png"}, "unknown option '-z'"},
      {{"--frobnicate", "a.png"}, "unknown option '--frobnicate'"},
      {{"--ver", "a.png"}, "option '--ver' is ambiguous; possibilities: '--verbose' '--version'"},
      {{"--v", "a"}, "option '--v' is ambiguous; possibilities: '--verbose' '--version'"},
      {{"--quiet=yes", "a"}, "option --quiet takes no value"},
      {{"--verbosely", "a"}, "unknown option '--verbosely'"},
      {{"--files-from"}, "option --files-from needs a file"},
      {{"--files=", "a"}, "option --files-from needs a file"},
      {{"-r0"}, "no PNG files given"},
      {{"--=x", "a"}, "unknown option '--=x'"},
  };
  for (const auto& [args, message] : errors) {
    const Options options = Parse(args);
    // The expected message labels the row when a check fails, and EXPECT lets the remaining rows
    // run.
    EXPECT_EQ(options.Do, Options::Action::UsageError) << message;
    EXPECT_EQ(options.Error, message);
  }
}

}  // namespace
}  // namespace pixvue::cli
