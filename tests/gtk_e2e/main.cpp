// The end-to-end tests of the native program on a private virtual display. A build
// without the program (GTK 3's development files were missing when it was configured)
// has no such tests: CMake skips them, saying why. Here the program is expected, so its
// absence is a failure of the build, not a skip.
#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/gtk_e2e/virtual_display.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!std::filesystem::exists(PIXVUE_GTK_EXE)) {
    std::printf("the native program %s is missing\n", PIXVUE_GTK_EXE);
    return 1;
  }
  const int status = RUN_ALL_TESTS();
  pixvue::gtk_e2e::StopSharedDisplay();
  return status;
}
