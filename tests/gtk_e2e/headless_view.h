// The same scheme on the headless window system, with the program's own start picture:
// what the native window's view must show, byte for byte, after the same steps. A test
// takes each step on both and compares the view's framebuffer with the screen.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "tests/gtk_e2e/virtual_display.h"

namespace pixvue::gtk_e2e {

class HeadlessView {
 public:
  HeadlessView();
  ~HeadlessView();
  HeadlessView(const HeadlessView&) = delete;
  HeadlessView& operator=(const HeadlessView&) = delete;

  // False (saying why) where the start picture could not be read.
  bool Ready() const { return ready_; }
  const std::string& Why() const { return why_; }

  void Open(const std::string& path);        // through the open dialog
  void Mode(int line);                       // a click on a line of the mode list
  void Drag(const std::vector<int>& steps);  // the track bar's thumb through the positions
  void Key(TrackBarMove move);               // a key on the track bar
  int Position() const;                      // the track bar's position
  void Resize(Size outer);                   // the main window's outer size
  Shot View();                               // the view's framebuffer

 private:
  struct Rig;
  std::unique_ptr<Rig> rig_;
  bool ready_ = false;
  std::string why_;
};

}  // namespace pixvue::gtk_e2e
