// A scheme on the headless window system, with what the tests need to look at it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/headless/headless_window_system.h"
#include "runtime/link.h"
#include "shell/scheme.h"

namespace pixvue::testing {

// Distinctive system colours, so that a test sees which one a control got.
inline constexpr Rgb kTestButtonFace = 0x00D0C8B8;
inline constexpr Rgb kTestWindow = 0x00F8F4F0;

// The STREAM0 bytes the rig's resources hold: not a whole PNG, so the view starts
// without a picture and shows its background only (view_test.cpp gives it a real one).
inline std::vector<std::uint8_t> TestPictureBytes() {
  return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3};
}

struct SchemeRig {
  explicit SchemeRig(Size screen = {1024, 768}, std::int32_t ppi = 96, bool picture = true) {
    system.SetScreenSize(screen);
    system.SetPixelsPerInch(ppi);
    system.SetSystemColor(kSysColorButtonFace, kTestButtonFace);
    system.SetSystemColor(kSysColorWindow, kTestWindow);
    if (picture) system.SetResource(100, "STREAM0", TestPictureBytes());
  }

  ~SchemeRig() {
    // The start-up list is process-wide: never leave entries of a freed scheme in it.
    if (StartupList::Global().Size() > 0) StartupList::Global().Run();
  }

  void Build() {
    SchemeObserver observer;
    observer.Created = [this](int, const char* name) { created.emplace_back(name); };
    observer.Freeing = [this](int, const char* name) { freed.emplace_back(name); };
    scheme = std::make_unique<TClassMainForm_5A36160>(system, observer);
  }

  // What the life cycle does between construction and the message loop.
  void Start() {
    scheme->MainForm().StartStep();
    Dispatcher::Activate();
    StartupList::Global().Run();
  }

  void BuildAndStart() {
    Build();
    Start();
  }

  TClassMainForm_5A36160& S() { return *scheme; }
  static NativeHandle H(const TZEWin& win) { return win.Control()->Handle(); }
  const HeadlessWindowState& State(const TZEWin& win) { return *system.Find(H(win)); }
  NativeHandle Form() { return H(scheme->MainForm()); }

  // In this order: the scheme goes first, and its observer still has its lists.
  HeadlessWindowSystem system;
  std::vector<std::string> created;
  std::vector<std::string> freed;
  std::unique_ptr<TClassMainForm_5A36160> scheme;
};

}  // namespace pixvue::testing
