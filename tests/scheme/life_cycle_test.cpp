// The whole life cycle on the headless window system: the command line, the info
// message, start-up, the message loop, teardown and the end of a session.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/headless/headless_window_system.h"
#include "runtime/link.h"
#include "shell/life_cycle.h"

namespace pixvue {
namespace {

// The info text as Windows-1251 bytes: "Сделано в Zelto."
const std::string kCyrillicInfo = "\xD1\xE4\xE5\xEB\xE0\xED\xEE\x20\xE2\x20Zelto.";

// One complete run of the program on its own window system. The loop script has to be set before
// Go, because the message loop starts and ends inside that call; afterwards the lists, the status
// and the window records can still be read.
struct ProgramRun {
  HeadlessWindowSystem system;
  std::vector<std::string> created;
  std::vector<std::string> freed;
  int status = -1;

  // The observer's lambdas hold this, so the struct has to stay in place until RunPixvue returns.
  // Names are copied into strings in call order, which the teardown test relies on.
  void Go(const std::string& command_line) {
    system.SetCommandLine(command_line);
    SchemeObserver observer;
    observer.Created = [this](int, const char* name) { created.emplace_back(name); };
    observer.Freeing = [this](int, const char* name) { freed.emplace_back(name); };
    status = RunPixvue(system, observer);
  }
  // The form is the first window in the list, and 0 stands for no window yet. Destroyed windows
  // stay listed with their handles, so this also works after the run.
  NativeHandle Form() const { return system.Windows().empty() ? 0 : system.Windows()[0]->Handle; }
};

struct LineCase {
  const char* line;
  bool info;
};

class CommandLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTest, InfoSwitchShowsOnlyTheMessageOtherwiseTheWindowRuns) {
  ProgramRun run;
  run.Go(GetParam().line);
  EXPECT_EQ(run.status, 0);
  if (GetParam().info) {
    ASSERT_EQ(run.system.MessageBoxes().size(), 1u);
    const HeadlessMessageBox& box = run.system.MessageBoxes()[0];
    EXPECT_EQ(box.Caption, "Zelto Info");
    EXPECT_EQ(box.Text, kCyrillicInfo);
    EXPECT_EQ(box.CodePage, 1251u);
    EXPECT_TRUE(run.system.Windows().empty()) << "no window at all";
    EXPECT_TRUE(run.created.empty());
    EXPECT_EQ(run.system.MessageLoopRuns(), 0);
  } else {
    EXPECT_TRUE(run.system.MessageBoxes().empty());
    EXPECT_EQ(run.system.MessageLoopRuns(), 1);
    // The observer reports scheme objects, not windows: 19 names here against the 11 windows
    // counted in the tests below.
    EXPECT_EQ(run.created.size(), 19u);
    EXPECT_EQ(run.freed.size(), 19u);
    for (const HeadlessWindowState* w : run.system.Windows())
      EXPECT_TRUE(w->Destroyed);
  }
}

// Only the first argument after the program name counts, and it must be exactly /iz. Closed quotes
// are stripped, a tab separates like a space, and an empty quoted argument is passed over; an
// unclosed quote, another case or an earlier argument starts the window instead.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineTest,
    ::testing::Values(LineCase{"pixvue.exe /iz", true},
                      LineCase{"\"C:\\Program Files\\Pixvue\\pixvue.exe\" /iz", true},
                      LineCase{"pixvue.exe \"/iz\"", true}, LineCase{"pixvue.exe \"\" /iz", true},
                      LineCase{"pixvue.exe /iz more args", true}, LineCase{"pixvue.exe\t/iz", true},
                      LineCase{"pixvue.exe", false}, LineCase{"pixvue.exe /IZ", false},
                      LineCase{"pixvue.exe /iz2", false}, LineCase{"pixvue.exe -iz", false},
                      LineCase{"pixvue.exe x /iz", false}, LineCase{"pixvue.exe \"/iz", false},
                      LineCase{"", false}));

TEST(LifeCycleTest, StartsTheWindowRunsTheLoopAndTearsDownInReverse) {
  ProgramRun run;
  struct Seen {
    bool ran = false, active = false, current = false, visible = false, topmost = false,
         drops = false;
    Rect bounds;
  } seen;
  // The form's state is copied out here because the form is destroyed by the time Go returns.
  run.system.SetLoopScript([&] {
    seen.ran = true;
    seen.active = Dispatcher::IsActive();
    seen.current = TClassMainForm_5A36160::Current() != nullptr;
    const HeadlessWindowState* form = run.system.Find(run.Form());
    seen.visible = form->Visible;
    seen.topmost = form->Topmost;
    seen.drops = form->AcceptsDrops;
    seen.bounds = form->Bounds;
    // The user drops a file, selects it and closes the window.
    run.system.DropFiles(run.Form(), {"C:\\A.png"});
    run.system.ClickItem(run.system.LiveWindows(HeadlessKind::ListBox)[1]->Handle, 0);
    EXPECT_EQ(ToString(TClassMainForm_5A36160::Current()->ValueMemory().Value()), "C:\\A.png");
    run.system.Close(run.Form());
  });
  run.Go("pixvue.exe");
  EXPECT_EQ(run.status, 0);
  ASSERT_TRUE(seen.ran);
  EXPECT_TRUE(seen.active);
  EXPECT_TRUE(seen.current);
  EXPECT_TRUE(seen.visible);
  EXPECT_TRUE(seen.topmost);
  EXPECT_TRUE(seen.drops);
  EXPECT_EQ(seen.bounds, (Rect{199, 222, 626, 324}));
  // Both are process-wide, so anything left behind would leak into the next run in this process.
  EXPECT_EQ(TClassMainForm_5A36160::Current(), nullptr);
  EXPECT_EQ(StartupList::Global().Size(), 0u);

  std::vector<std::string> reversed(run.created.rbegin(), run.created.rend());
  EXPECT_EQ(run.freed, reversed);
  ASSERT_FALSE(run.system.Log().empty());
  // The form goes last, after its child windows.
  EXPECT_EQ(run.system.Log().back(), "destroy Form " + std::to_string(run.Form()));
  for (const std::string& line : run.system.Log()) {
    EXPECT_EQ(line.find("with live children"), std::string::npos) << line;
  }
}

TEST(LifeCycleTest, TheLoopEndsWhenTheUserClosesTheWindow) {
  ProgramRun run;
  // Counts windows, not steps: those not yet destroyed just after the close. Teardown inside Close
  // would make it less than 11.
  int steps_after_close = 0;
  run.system.SetLoopScript([&] {
    ASSERT_TRUE(run.system.Close(run.Form()));
    // Nothing of the scheme is freed while the loop has not returned.
    for (const HeadlessWindowState* w : run.system.Windows()) {
      if (!w->Destroyed) ++steps_after_close;
    }
  });
  run.Go("pixvue.exe");
  EXPECT_EQ(steps_after_close, 11);
  EXPECT_EQ(run.freed.size(), 19u);
  EXPECT_EQ(run.status, 0);
}

// EXPECT_EXIT runs the block in a child process, so the counts can reach the parent only as text
// on stderr. If EndSession let the life cycle return, exit code 3 would fail the test.
TEST(LifeCycleDeathTest, EndOfSessionEndsTheProcessAtOnceWithTheSchemeAlive) {
  EXPECT_EXIT(
      {
        ProgramRun run;
        run.system.SetProcessEndHook([&](int status) {
          // Taken in the hook, while the scheme still exists; 0 freed and 11 alive show that no
          // teardown ran first.
          int alive = 0;
          for (const HeadlessWindowState* w : run.system.Windows())
            alive += w->Destroyed ? 0 : 1;
          std::fprintf(stderr, "status %d, %zu freed, %d windows alive\n", status, run.freed.size(),
                       alive);
        });
        run.system.SetLoopScript([&] { run.system.EndSession(); });
        run.Go("pixvue.exe");
        std::fprintf(stderr, "returned from the life cycle\n");
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "status 0, 0 freed, 11 windows alive");
}

}  // namespace
}  // namespace pixvue
