// The native program as a person meets it on the private display: started with a home of
// its own, its main window found by its title, its controls found by the rectangles they
// have in the layout (GTK draws them inside one X window), and the steps a person takes
// (a click on a line, a typed path in a dialog, a drag from a file manager) each checked
// by what the screen or the files show afterwards, and tried again when a synthetic event
// went astray on a busy machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/gtk_e2e/child_process.h"
#include "tests/gtk_e2e/virtual_display.h"

namespace pixvue::gtk_e2e {

// The controls' rectangles in the main window's client area, as the layout places them.
namespace layout {
inline constexpr Size kClient{610, 285};
inline constexpr Rect kView{315, 25, 275, 155};
inline constexpr Rect kModeList{175, 25, 80, 95};
inline constexpr Rect kLoadButton{165, 140, 100, 20};
inline constexpr Rect kZoomBar{165, 205, 135, 30};
inline constexpr Rect kOutputBox{165, 250, 325, 20};
inline constexpr Rect kOutdirButton{505, 250, 90, 20};
inline constexpr Rect kCreateIcon{355, 205, 110, 20};
inline constexpr Rect kFileList{0, 0, 135, 285};
inline constexpr Rect kCreateAll{475, 205, 110, 20};
// List rows are 13 pixels tall, the first 2 pixels below the list's top.
inline constexpr int kRowHeight = 13;
inline constexpr int kFirstRowTop = 2;
inline constexpr Rgb kSilver = 0xC0C0C0;
inline constexpr Rgb kButtonFace = 0xF0F0F0;
inline constexpr Rgb kWindowColour = 0xFFFFFF;
}  // namespace layout

inline constexpr const char* kMainTitle = "Pixvue v1.0 test";

// A folder under the system's temporary folder whose name has a dot, a space and a
// non-ASCII letter, removed with everything in it.
class Scratch {
 public:
  explicit Scratch(const std::string& what = "pixvue gtk.ü");
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const fs::path& Path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  // A new empty folder inside.
  fs::path Folder(const std::string& name) const;

 private:
  fs::path path_;
};

// Where the output box starts: the pictures folder of user-dirs.dirs, ~/Pictures, or the
// home folder itself.
enum class PicturesSetting : std::uint8_t { UserDirs, PicturesFolder, HomeOnly };

// A user's home for the program (in a scratch folder), with the XDG folders a desktop
// session gives and nothing else: no settings of the person running the tests. GTK's
// caret does not blink there, nor does anything animate.
struct UserHome {
  explicit UserHome(PicturesSetting setting = PicturesSetting::UserDirs);
  Scratch Root;
  fs::path Home;
  fs::path Pictures;  // the folder the output box should start with
  fs::path Runtime;   // XDG_RUNTIME_DIR
  std::vector<std::string> Environment(const std::string& display) const;
};

// Where screenshots go: this build's test folder, one file a step.
fs::path ShotPath(const std::string& step);

// The running program.
class PixvueApp {
 public:
  struct Options {
    std::vector<std::string> Arguments;  // after the program's name
    fs::path WorkingFolder;              // empty: the home folder
    PicturesSetting Pictures = PicturesSetting::UserDirs;
  };
  explicit PixvueApp(VirtualDisplay& display) : PixvueApp(display, Options{}) {}
  PixvueApp(VirtualDisplay& display, Options options);
  ~PixvueApp();
  PixvueApp(const PixvueApp&) = delete;
  PixvueApp& operator=(const PixvueApp&) = delete;

  VirtualDisplay& Display() { return display_; }
  ChildProcess& Process() { return process_; }
  // The process id the program's windows carry: 0 (any) when it runs under a wrapper
  // whose process is not the program's.
  pid_t WindowPid() const { return wrapped_ ? 0 : process_.Pid(); }
  // The program's own process id, as its main window gives it (once it is found).
  pid_t ProgramPid() const { return program_pid_; }
  const UserHome& Home() const { return home_; }
  // Waits for the main window to be shown; false with the reason in Why().
  bool WaitForMainWindow(Millis timeout = Millis(30000));
  const std::string& Why() const { return why_; }
  XWindow Window() const { return window_; }
  // The client area on the screen (the main window is exactly its client area).
  Rect Client();
  Point ScreenPoint(Point client);
  Point Centre(const Rect& control);
  // The program's output so far (GTK's messages, a sanitizer's report).
  std::string Log() const { return process_.LogText(); }

  // --- Eyes ---------------------------------------------------------------------------
  Shot View();
  Shot Area(const Rect& client_area);
  // Waits until the view shows exactly want; empty, or what differs at the end.
  std::string WaitForView(const Shot& want, Millis timeout = Millis(15000));
  // A screenshot of the screen for a person, named after the test and the step.
  void Screenshot(const std::string& step);

  // --- Hands --------------------------------------------------------------------------
  bool Focus();
  void ClickAt(Point client);
  void Click(const Rect& control) { ClickAt(Centre(control)); }
  Point RowPoint(const Rect& list, int row) const;
  void ClickRow(const Rect& list, int row);
  // A line of the mode list, until the view shows want (clicked again when the click went
  // astray): what went wrong, or empty.
  std::string SelectMode(int line, const Shot& want);
  // Replaces the output box's text by typing it (Home, Shift+End, the text).
  bool TypeOutputFolder(const std::string& text);
  // "Load png file", Ctrl+L and the path typed into GTK's file chooser ("Open Dialog")
  // and Enter; the dialog gone. A path without a folder names a file of the chooser's
  // current folder. What went wrong, or empty.
  std::string OpenInDialog(const std::string& typed);
  // "OutdirIcons", Ctrl+L and the folder typed into GTK's folder chooser ("Select
  // Object") and Enter.
  std::string ChooseFolderInDialog(const std::string& typed);
  // A desktop drag of the files (raw URIs too, given as "uri:...") from a GTK window onto
  // the main window, through XDND: empty when the source saw the drop taken.
  std::string Drop(const std::vector<std::string>& files);
  // Everything sent before has been handled: a switch of the mode list to "None" and back
  // to "Center", each seen on the screen. The view must show a picture smaller than it.
  std::string Barrier(const Shot& centre_view, const Shot& none_view);

  // Closes the main window as a window manager's close button does and waits for the
  // program's end.
  std::optional<ChildEnd> Close(Millis timeout = Millis(30000));
  // What the program's output says went wrong (a sanitizer's report, a GTK critical
  // message), or empty.
  std::string Complaints() const;

 private:
  std::string ChooseInDialog(const Rect& button, const char* title, const std::string& typed);

  VirtualDisplay& display_;
  UserHome home_;
  ChildProcess process_;
  XWindow window_ = 0;
  bool wrapped_ = false;
  pid_t program_pid_ = 0;
  std::string why_;
};

// Waits for a dialog of the program (a top-level window with that title).
std::optional<TopWindow> WaitForDialog(PixvueApp& app, const char* title,
                                       Millis timeout = Millis(15000));

}  // namespace pixvue::gtk_e2e
