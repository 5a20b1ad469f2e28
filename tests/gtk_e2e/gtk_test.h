// The fixture of every end-to-end test of the native program: the shared private display,
// a scratch folder, and the program started and its main window found.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "tests/gtk_e2e/pixvue_app.h"

namespace pixvue::gtk_e2e {

class GtkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    display_ = SharedDisplay(&why);
    ASSERT_NE(display_, nullptr) << "no virtual display: " << why;
  }

  VirtualDisplay& D() { return *display_; }

  // The program started, its main window shown; null (the failure recorded) otherwise.
  std::unique_ptr<PixvueApp> Start(PixvueApp::Options options = {}) {
    auto app = std::make_unique<PixvueApp>(*display_, std::move(options));
    if (!app->WaitForMainWindow()) {
      ADD_FAILURE() << "pixvue did not start: " << app->Why();
      return nullptr;
    }
    return app;
  }

  // Closes the window as a person does; the program must end with status 0.
  static void CloseAndExpectZero(PixvueApp& app) {
    const std::optional<ChildEnd> end = app.Close();
    ASSERT_TRUE(end.has_value()) << "pixvue did not end after the close request";
    EXPECT_EQ(*end, ExitedWith(0)) << end->Describe() << "\n" << app.Log();
  }

  Scratch scratch_;

 private:
  VirtualDisplay* display_ = nullptr;
};

// The program started before each test (its main window shown) and closed after it, where
// it must end with status 0.
class StartedTest : public GtkTest {
 protected:
  void SetUp() override {
    GtkTest::SetUp();
    if (HasFatalFailure()) return;
    app_ = Start();
    ASSERT_TRUE(app_);
  }
  void TearDown() override {
    if (app_) CloseAndExpectZero(*app_);
  }

  std::unique_ptr<PixvueApp> app_;
};

}  // namespace pixvue::gtk_e2e
