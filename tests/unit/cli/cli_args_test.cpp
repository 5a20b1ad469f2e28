#include <gtest/gtest.h>

#include <vector>

#include "cli/convert_cli.h"

namespace pixvue::cli {
namespace {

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
  };
  for (const Case& c : cases) {
    const Options options = Parse(c.args);
    ASSERT_EQ(options.Do, Options::Action::Convert) << options.Error;
    EXPECT_EQ(options.OutputFolder, c.folder);
    EXPECT_EQ(options.Quiet, c.quiet);
    EXPECT_EQ(options.Verbose, c.verbose);
    EXPECT_EQ(options.Inputs, c.inputs);
  }
}

TEST(CliArguments, HelpVersionAndUsageErrors) {
  EXPECT_EQ(Parse({"--help"}).Do, Options::Action::Help);
  EXPECT_EQ(Parse({"a.png", "-h"}).Do, Options::Action::Help);
  EXPECT_EQ(Parse({"--version"}).Do, Options::Action::Version);
  EXPECT_EQ(Parse({"-x", "--help"}).Do, Options::Action::UsageError);  // the first problem counts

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
  };
  for (const auto& [args, message] : errors) {
    const Options options = Parse(args);
    EXPECT_EQ(options.Do, Options::Action::UsageError) << message;
    EXPECT_EQ(options.Error, message);
  }
}

}  // namespace
}  // namespace pixvue::cli
