// The real program, run as a user runs it: exit status, standard error and the files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "tests/unit/icon/icon_test_support.h"

namespace pixvue {
namespace {

using test::Bytes;

struct Ran {
  int status = -1;
  std::string out, err;
};

Ran RunProgram(const test::TempFolder& dir, const std::string& args) {
  const std::string out = dir / "stdout.txt";
  const std::string err = dir / "stderr.txt";
  const std::string command =
      "'" PIXVUE_CONVERT_PROGRAM "' " + args + " >'" + out + "' 2>'" + err + "' </dev/null";
  const int raw = std::system(command.c_str());
  Ran ran;
  if (raw != -1 && WIFEXITED(raw)) ran.status = WEXITSTATUS(raw);
  const auto o = test::ReadBytes(out);
  const auto e = test::ReadBytes(err);
  if (o) ran.out.assign(o->begin(), o->end());
  if (e) ran.err.assign(e->begin(), e->end());
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return ran;
}

TEST(CliProgram, ExitStatusMessagesAndFiles) {
  test::TempFolder dir;
  test::TempFolder out;
  test::WriteBytes(dir / "a.png", test::MakeRgbaPng(2, 2, test::PatternRgba(2, 2)));
  test::WriteBytes(dir / "b.png", test::MakeRgbaPng(48, 48, test::PatternRgba(48, 48)));
  test::WriteBytes(dir / "bad.png", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});

  Ran ran = RunProgram(
      dir, "-v -o '" + out.Str() + "' '" + (dir / "a.png") + "' '" + (dir / "b.png") + "'");
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, (out / "a.ico") + "\n" + (out / "b.ico") + "\n");
  EXPECT_EQ(ran.err, "");
  EXPECT_EQ(test::ReadBytes(out / "b.ico")->size(), 9662u);

  ran = RunProgram(dir, "-o '" + out.Str() + "' '" + (dir / "bad.png") + "' '" +
                            (dir / "none.png") + "' '" + (dir / "a.png") + "'");
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out, "");
  EXPECT_NE(ran.err.find("pixvue-convert: " + (dir / "bad.png") + ": "), std::string::npos)
      << ran.err;
  EXPECT_NE(ran.err.find("pixvue-convert: " + (dir / "none.png") + ": no such file\n"),
            std::string::npos)
      << ran.err;
  EXPECT_EQ(out.Names(), (std::vector<std::string>{"a.ico", "b.ico"}));

  ran = RunProgram(dir, "");
  EXPECT_EQ(ran.status, 2);
  EXPECT_NE(ran.err.find("usage: pixvue-convert"), std::string::npos);
  ran = RunProgram(dir, "--version");
  EXPECT_EQ(ran.status, 0);
  EXPECT_TRUE(ran.out.starts_with("pixvue-convert 1.0.0\nLicense: ")) << ran.out;
}

}  // namespace
}  // namespace pixvue
