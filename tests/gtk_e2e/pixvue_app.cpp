/*
 * Runs the program in a throwaway home on a test display and plays the person in front of it:
 * clicks and keys go in through the display, and captured pixels, window lists and the log tell
 * what came of them. A scratch folder holds the home, which supplies the child's environment and
 * the place of its log. The constructor starts the process, but WaitForMainWindow must succeed
 * before any step that uses the main window. Steps that return a string give an empty one for
 * success and otherwise the reason. At the end the destructor turns complaints in the log into a
 * test failure.
 */
#include "tests/gtk_e2e/pixvue_app.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "tests/gtk_e2e/desktop_drag.h"

namespace pixvue::gtk_e2e {

// --- Folders ----------------------------------------------------------------------------

Scratch::Scratch(const std::string& what) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    path_ = base / (what + "-" + std::to_string(random() % 1000000000ull));
    std::error_code error;
    // True only for a folder made by this call, so one that already has the name is not shared:
    // the loop draws another number, up to 100 times.
    if (fs::create_directory(path_, error)) return;
  }
  ADD_FAILURE() << "cannot make a folder under " << base;
}

// Removing an entry needs write permission on the folder that holds it, hence the walk before the
// removal. The error-code overloads keep exceptions out of the destructor.
Scratch::~Scratch() {
  std::error_code ignored;
  // Folders a test made read-only are opened again first.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // is_directory follows links, so links are ruled out separately; otherwise a link's target
    // outside the scratch folder would have its permissions changed. The walk enters a folder only
    // at the next increment, after its permissions were added here.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path_, ignored);
}

// Missing parents are made too, and a folder that exists is kept with its contents. An error is
// dropped and the path returned all the same, so a failure shows only when the folder is used.
fs::path Scratch::Folder(const std::string& name) const {
  const fs::path folder = path_ / name;
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  return folder;
}

// Root is the first member, so its folder exists before the paths inside it are made.
UserHome::UserHome(PicturesSetting setting) : Root("pixvue home.ü") {
  Home = Root.Folder("home");
  Root.Folder("home/.config");
  Root.Folder("home/.local/share");
  Root.Folder("home/.cache");
  // The XDG base directory specification wants this folder open to its owner alone, so the mode is
  // set outright rather than left to the umask.
  Runtime = Root.Folder("run");
  ::chmod(Runtime.c_str(), 0700);
  // A caret that does not blink and no animations: what the screen shows settles.
  Root.Folder("home/.config/gtk-3.0");
  // The stream is a temporary, closed at the end of the statement, so the settings are on disk
  // before a program can start in this home.
  std::ofstream(Home / ".config" / "gtk-3.0" / "settings.ini", std::ios::binary)
      << "[Settings]\ngtk-cursor-blink=false\ngtk-enable-animations=false\n";
  switch (setting) {
    case PicturesSetting::UserDirs: {
      // Another folder than ~/Pictures, so that the setting is seen to be read.
      Pictures = Root.Folder("home/Bilder ü.d");
      Root.Folder("home/Pictures");
      // The pictures line below must name the same folder as Pictures above, since tests compare
      // against that member.
      std::ofstream dirs(Home / ".config" / "user-dirs.dirs", std::ios::binary);
      dirs << "# written by the end-to-end test\n"
           << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
           << "XDG_PICTURES_DIR=\"$HOME/Bilder ü.d\"\n";
      break;
    }
    case PicturesSetting::PicturesFolder:
      Pictures = Root.Folder("home/Pictures");
      break;
    // Neither user-dirs.dirs nor ~/Pictures is made here, which leaves the home as the only
    // choice.
    case PicturesSetting::HomeOnly:
      Pictures = Home;
      break;
  }
}

// The list is built from nothing, so a variable of the person running the tests gets in only if it
// is named here: USER, and the prefixes at the end. TMPDIR points into the scratch folder, so
// temporary files go when it does.
std::vector<std::string> UserHome::Environment(const std::string& display) const {
  std::vector<std::string> env = {
      "PATH=/usr/local/bin:/usr/bin:/bin",
      "LANG=C.UTF-8",
      "DISPLAY=" + display,
      "HOME=" + Home.string(),
      "USER=" + std::string(std::getenv("USER") != nullptr ? std::getenv("USER") : "user"),
      "XDG_CONFIG_HOME=" + (Home / ".config").string(),
      "XDG_DATA_HOME=" + (Home / ".local" / "share").string(),
      "XDG_CACHE_HOME=" + (Home / ".cache").string(),
      "XDG_RUNTIME_DIR=" + Runtime.string(),
      "TMPDIR=" + Root.Path().string(),
      // No desktop services: no session bus (nor one started for the program), no
      // accessibility bus, settings in memory, files through the plain file system.
      "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (Runtime / "no-bus").string(),
      "NO_AT_BRIDGE=1",
      "GTK_A11Y=none",
      "GDK_BACKEND=x11",
      "GSETTINGS_BACKEND=memory",
      "GIO_USE_VFS=local",
      "GIO_USE_VOLUME_MONITOR=unix",
      "GTK_USE_PORTAL=0",
  };
  // A sanitized build's settings reach the program, and GLib's debugging ones.
  for (const std::string& e : InheritedEnvironment()) {
    for (const char* prefix :
         {"ASAN_OPTIONS=", "UBSAN_OPTIONS=", "LSAN_OPTIONS=", "G_DEBUG=", "G_SLICE="}) {
      // rfind from position 0 is a test for the start of the string. The equals sign in each
      // prefix makes the whole name count: G_DEBUG=fatal-warnings passes, G_DEBUGGER=1 does not.
      if (e.rfind(prefix, 0) == 0) env.push_back(e);
    }
  }
  return env;
}

// The path depends only on the running test and the step, so a step repeated in one test gets the
// same path. Slashes, which parameterized test names contain, would otherwise become folders:
// "Open Dialog-typed" ends as "Open_Dialog-typed.png".
fs::path ShotPath(const std::string& step) {
  std::string name = "shot";
  if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
    name = std::string(info->test_suite_name()) + "." + info->name();
  }
  name += "-" + step;
  for (char& c : name) {
    if (c == '/' || c == ' ') c = '_';
  }
  return fs::path(PIXVUE_GTK_E2E_OUT) / "shots" / (name + ".png");
}

// --- The program ------------------------------------------------------------------------

PixvueApp::PixvueApp(VirtualDisplay& display, Options options)
    : display_(display), home_(options.Pictures) {
  ChildProcess::Options child;
  // PIXVUE_GTK_E2E_VALGRIND: valgrind's memcheck runs the program, reporting definite leaks
  // and errors by exit status 99 (PIXVUE_GTK_E2E_VALGRIND_SUPPRESSIONS: its suppressions).
  // PIXVUE_GTK_E2E_WRAPPER: any command the program runs under (gdb -batch -ex run -ex bt
  // --args), its words split at spaces.
  if (const char* valgrind = std::getenv("PIXVUE_GTK_E2E_VALGRIND");
      valgrind != nullptr && *valgrind != '\0') {
    child.Arguments = {valgrind,
                       "--quiet",
                       "--leak-check=full",
                       "--show-leak-kinds=definite",
                       "--errors-for-leak-kinds=definite",
                       "--error-exitcode=99",
                       "--num-callers=40"};
    if (const char* suppressions = std::getenv("PIXVUE_GTK_E2E_VALGRIND_SUPPRESSIONS")) {
      child.Arguments.push_back(std::string("--suppressions=") + suppressions);
    }
    // From here WindowPid() gives 0, matching windows of any process, and WaitForMainWindow waits
    // four times as long.
    wrapped_ = true;
  } else if (const char* wrapper = std::getenv("PIXVUE_GTK_E2E_WRAPPER");
             wrapper != nullptr && *wrapper != '\0') {
    std::istringstream words(wrapper);
    for (std::string word; words >> word;)
      child.Arguments.push_back(word);
    wrapped_ = true;
  }
  // The order matters: the wrapper's words come first, then the program, then the program's own
  // arguments.
  child.Arguments.push_back(PIXVUE_GTK_EXE);
  child.Arguments.insert(child.Arguments.end(), options.Arguments.begin(), options.Arguments.end());
  child.Environment = home_.Environment(display.Name());
  child.WorkingFolder = options.WorkingFolder.empty() ? home_.Home : options.WorkingFolder;
  // The log lies in the scratch folder, so it can be read only while home_ lives. process_ is
  // declared after home_ and is therefore destroyed before the folder is removed.
  child.Log = home_.Root / "pixvue.log";
  process_ = ChildProcess(child);
  if (!process_.Started()) why_ = process_.Why();
}

PixvueApp::~PixvueApp() {
  if (process_.Running()) {
    std::printf("pixvue still running at the end of the test: ended\n");
    process_.Stop();
  }
  // Read in the destructor's body, while the members and the log still exist. A test thus fails on
  // bad output without having to ask for it.
  const std::string complaints = Complaints();
  if (!complaints.empty()) {
    // The whole report (a sanitizer's stacks): the log goes with the scratch folder.
    std::string log = Log();
    constexpr std::size_t kShown = 60000;
    if (log.size() > kShown) log = log.substr(0, kShown) + "\n[... cut]";
    ADD_FAILURE() << "pixvue's output says:\n" << complaints << "\nthe whole output:\n" << log;
  }
}

bool PixvueApp::WaitForMainWindow(Millis timeout) {
  if (!process_.Started()) return false;
  // A program run under valgrind starts many times slower.
  if (wrapped_) timeout *= 4;
  // The wait also stops when the process ends, so that a crash at the start does not use up the
  // whole timeout. Its result therefore proves nothing, and found decides.
  std::optional<TopWindow> found;
  WaitFor(
      [&] {
        found = display_.FindWindow(kMainTitle, WindowPid());
        return found.has_value() || !process_.Running();
      },
      timeout, Millis(20));
  if (!found) {
    why_ = process_.Running() ? "no main window after " + std::to_string(timeout.count()) + " ms"
                              : "pixvue ended (" + process_.End()->Describe() + ")";
    why_ += "; its output:\n" + Log();
    return false;
  }
  window_ = found->Id;
  program_pid_ = found->Pid;
  return true;
}

// Asked afresh at each call, since the window can be moved or resized. Without bounds the result
// is an empty rectangle at 0, 0.
Rect PixvueApp::Client() {
  return display_.Bounds(window_).value_or(Rect{});
}

// With the window at (100, 80), the load button's centre (215, 150) becomes (315, 230) on the
// screen.
Point PixvueApp::ScreenPoint(Point client) {
  const Rect c = Client();
  return {c.Left + client.X, c.Top + client.Y};
}

Point PixvueApp::Centre(const Rect& control) {
  return {control.Left + control.Width / 2, control.Top + control.Height / 2};
}

Shot PixvueApp::Area(const Rect& client_area) {
  const Point at = ScreenPoint({client_area.Left, client_area.Top});
  return display_.Capture({at.X, at.Y, client_area.Width, client_area.Height});
}

Shot PixvueApp::View() {
  return Area(layout::kView);
}

// The last comparison is kept, so a timeout reports how the final capture differed. The screen and
// the wanted view are then saved side by side for a person to compare.
std::string PixvueApp::WaitForView(const Shot& want, Millis timeout) {
  std::string why;
  WaitFor(
      [&] {
        why = Difference(View(), want);
        return why.empty();
      },
      timeout, Millis(20));
  if (!why.empty()) {
    Screenshot("view-mismatch");
    SavePng(want, ShotPath("view-wanted"));
  }
  return why;
}

void PixvueApp::Screenshot(const std::string& step) {
  SavePng(display_.CaptureScreen(), ShotPath(step));
}

bool PixvueApp::Focus() {
  return display_.Focus(window_);
}

void PixvueApp::ClickAt(Point client) {
  display_.Click(ScreenPoint(client));
}

// Rows count from 0 in a list that is not scrolled. Row 4 of the mode list gives x = 175 + 40 =
// 215 and y = 25 + 2 + 52 + 6 = 85, the middle of pixels 79 to 91.
Point PixvueApp::RowPoint(const Rect& list, int row) const {
  return {list.Left + list.Width / 2,
          list.Top + layout::kFirstRowTop + row * layout::kRowHeight + layout::kRowHeight / 2};
}

void PixvueApp::ClickRow(const Rect& list, int row) {
  ClickAt(RowPoint(list, row));
}

std::string PixvueApp::SelectMode(int line, const Shot& want) {
  std::string why;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) std::printf("mode line %d: the view did not change, clicking again\n", line);
    ClickRow(layout::kModeList, line);
    // The waits are 8, 8 and 15 seconds: a lost click is repeated soon, and the last try gets the
    // most time.
    why = WaitForView(want, Millis(attempt < 2 ? 8000 : 15000));
    if (why.empty()) return {};
  }
  return "after a click on mode line " + std::to_string(line) + ": " + why;
}

bool PixvueApp::TypeOutputFolder(const std::string& text) {
  if (!Focus()) return false;
  Click(layout::kOutputBox);
  // The old text is selected, so typing replaces it. True means that the keys were sent, not that
  // the box was seen to hold the text.
  return display_.Key("Home") && display_.Key("shift+End") && display_.Type(text);
}

std::optional<TopWindow> WaitForDialog(PixvueApp& app, const char* title, Millis timeout) {
  return app.Display().WaitForWindow(title, app.WindowPid(), timeout);
}

namespace {

Shot CaptureWindow(VirtualDisplay& display, XWindow window) {
  const std::optional<Rect> bounds = display.Bounds(window);
  return bounds ? display.Capture(*bounds) : Shot{};
}

// The window has drawn what it had to draw: the same pixels twice, 200 ms apart.
bool WaitSettled(VirtualDisplay& display, XWindow window, Millis timeout) {
  // Each capture is compared with the one before it, not with this first one, so a window that
  // changes and then rests still settles. The sleep inside the condition sets the pace, hence the
  // polling interval of 0.
  Shot last = CaptureWindow(display, window);
  return WaitFor(
      [&] {
        SleepFor(Millis(200));
        Shot now = CaptureWindow(display, window);
        const bool same = now == last;
        last = std::move(now);
        return same;
      },
      timeout, Millis(0));
}

}  // namespace

// Success is judged by one thing, the dialog leaving the screen after Enter. Each other outcome
// stores its reason in why, and the next attempt starts only once the dialog is closed.
std::string PixvueApp::ChooseInDialog(const Rect& button, const char* title,
                                      const std::string& typed) {
  std::string why;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) std::printf("%s: %s; once more\n", title, why.c_str());
    if (!Focus()) {
      why = "the main window does not take the focus";
      continue;
    }
    Click(button);
    std::optional<TopWindow> dialog = WaitForDialog(*this, title, Millis(15000));
    if (!dialog) {
      why = std::string("no \"") + title + "\" window after the click";
      continue;
    }
    // Keys typed before the chooser has drawn itself can go nowhere.
    if (!display_.Focus(dialog->Id) || !WaitSettled(display_, dialog->Id, Millis(30000))) {
      why = "the dialog does not take the focus or does not settle";
    } else {
      // Ctrl+L opens the chooser's location box, as a person does before typing a path
      // (typing a name straight away would search in the GTK folder chooser); seen on the
      // screen before the path is typed.
      const Shot before = CaptureWindow(display_, dialog->Id);
      for (int tries = 0; tries < 3; ++tries) {
        display_.Key("ctrl+l");
        // Any change of pixels counts as the location box opening, and Ctrl+L is then not sent
        // again. After three tries without a change the path is typed anyway, and the check after
        // Enter decides.
        if (WaitFor([&] { return CaptureWindow(display_, dialog->Id) != before; }, Millis(5000))) {
          break;
        }
      }
      WaitSettled(display_, dialog->Id, Millis(10000));
      display_.Type(typed);
      WaitSettled(display_, dialog->Id, Millis(10000));
      Screenshot(std::string(title) + "-typed");
      display_.Key("Return");
      // The program may be busy with what was chosen (a large picture) before the dialog
      // leaves the screen.
      if (display_.WaitGone(dialog->Id, Millis(90000))) return {};
      Screenshot(std::string(title) + "-still-open");
      why = "the dialog is still open after the typed path and Enter";
    }
    // The first Escape may only close the location box's list of completions.
    for (int escape = 0; escape < 2 && display_.Shown(dialog->Id); ++escape) {
      // Keys go to the window that has the focus, so it is given back to the dialog before each
      // Escape.
      display_.Focus(dialog->Id);
      display_.Key("Escape");
      display_.WaitGone(dialog->Id, Millis(5000));
    }
    // With the dialog still in the way another attempt could not start cleanly, so the remaining
    // ones are given up.
    if (display_.Shown(dialog->Id)) return why + ", and Escape does not close it";
  }
  return why;
}

std::string PixvueApp::OpenInDialog(const std::string& typed) {
  return ChooseInDialog(layout::kLoadButton, "Open Dialog", typed);
}

std::string PixvueApp::ChooseFolderInDialog(const std::string& typed) {
  return ChooseInDialog(layout::kOutdirButton, "Select Object", typed);
}

std::string PixvueApp::Drop(const std::vector<std::string>& files) {
  // The drag source gets the same environment as the program, and so the same display and home.
  // The drop lands at the view's centre, (315 + 137, 25 + 77) = (452, 102) in the client area.
  const std::string why = DragFiles(display_, home_.Environment(display_.Name()), files,
                                    ScreenPoint(Centre(layout::kView)), home_.Root.Path());
  if (!why.empty()) Screenshot("drop-failed");
  return why;
}

std::string PixvueApp::Barrier(const Shot& centre_view, const Shot& none_view) {
  const std::string to_none = SelectMode(4, none_view);
  if (!to_none.empty()) return "barrier: " + to_none;
  const std::string back = SelectMode(0, centre_view);
  if (!back.empty()) return "barrier: " + back;
  return {};
}

std::optional<ChildEnd> PixvueApp::Close(Millis timeout) {
  // A program that has already ended gives its end at once, with no window left to ask.
  if (!process_.Running()) return process_.End();
  display_.RequestClose(window_);
  return process_.Wait(timeout);
}

std::string PixvueApp::Complaints() const {
  std::istringstream log(Log());
  std::string line, out;
  for (int n = 0; std::getline(log, line);) {
    for (const char* sign : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                             "runtime error:", "-CRITICAL **", "-WARNING **", "SUMMARY: "}) {
      // The count rises only on a match, so the limit is 40 reported lines, not 40 lines read. The
      // break keeps a line with two signs from being added twice.
      if (line.find(sign) != std::string::npos && ++n <= 40) {
        out += line + "\n";
        break;
      }
    }
  }
  return out;
}

}  // namespace pixvue::gtk_e2e
