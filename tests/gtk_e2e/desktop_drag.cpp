/*
 * Starts a helper program, steers the pointer from its window to the target and reads the verdict
 * the helper leaves behind. The two sides talk through files in the work folder: the list goes in,
 * a ready marker and a result come back. Each attempt uses a fresh helper, and the last failure's
 * reason is returned when all three fail.
 */
#include "tests/gtk_e2e/desktop_drag.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "tests/gtk_e2e/child_process.h"

namespace pixvue::gtk_e2e {

namespace {

// A missing file reads as an empty string, which the polling below takes as no answer yet.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::string DragFiles(VirtualDisplay& display, const std::vector<std::string>& environment,
                      const std::vector<std::string>& files, Point target, const fs::path& work) {
  std::string why;
  // Kept across calls, so that a later drag in the same work folder does not read an earlier one's
  // result or ready marker.
  static int drags = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) std::printf("drag and drop: %s; once more\n", why.c_str());
    const std::string name = "drag-" + std::to_string(++drags);
    const fs::path list = work / (name + ".txt");
    const fs::path result = work / (name + ".result");
    {
      std::ofstream out(list, std::ios::binary | std::ios::trunc);
      for (const std::string& f : files)
        out << f << '\n';
    }
    ChildProcess::Options options;
    options.Arguments = {PIXVUE_PYTHON3, PIXVUE_GTK_DRAG_SOURCE, "--files", list.string(),
                         "--result",     result.string()};
    options.Environment = environment;
    options.Log = work / (name + ".log");
    ChildProcess source(options);
    if (!source.Started()) return "cannot start the drag source: " + source.Why();
    const fs::path ready = result.string() + ".ready";
    std::optional<TopWindow> window;
    // Also stops when the source exits, rather than sitting out the 30 seconds.
    WaitFor(
        [&] {
          if (fs::exists(ready)) window = display.FindWindow("pixvue drag source", source.Pid());
          return window.has_value() || !source.Running();
        },
        Millis(30000), Millis(20));
    if (!window) {
      source.Wait(Millis(2000));
      const std::string said = ReadText(result);
      if (said.rfind("unavailable", 0) == 0) return said;
      why = "the drag source did not come up: " + said + ReadText(work / (name + ".log"));
      continue;
    }
    // The recipe that drops every time: onto the source, a pause, the button, a pause,
    // ten steps onto the target with short pauses, a pause, the button let go.
    const Point from{window->Bounds.Left + window->Bounds.Width / 2,
                     window->Bounds.Top + window->Bounds.Height / 2};
    display.MoveTo(from);
    SleepFor(Millis(200));
    display.ButtonDown();
    SleepFor(Millis(100));
    for (int step = 1; step <= 10; ++step) {
      // Multiplied before dividing, so little is lost to rounding: from 100 to 405, step 3 gives
      // 100 + 915 / 10 = 191, and step 10 is exactly the target.
      display.MoveTo(
          {from.X + (target.X - from.X) * step / 10, from.Y + (target.Y - from.Y) * step / 10});
      SleepFor(Millis(20));
    }
    SleepFor(Millis(200));
    display.ButtonUp();
    std::string said;
    WaitFor(
        [&] {
          said = ReadText(result);
          return !said.empty();
        },
        Millis(15000), Millis(20));
    // A source still running after this is stopped by its destructor as the attempt ends.
    source.Wait(Millis(5000));
    if (said == "ok") return {};
    why = said.empty() ? "the drag source gave no answer" : "the drag source said: " + said;
  }
  return why;
}

}  // namespace pixvue::gtk_e2e
