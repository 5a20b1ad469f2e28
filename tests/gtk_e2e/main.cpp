// The end-to-end tests of the native program on a private virtual display. Without the
// program (GTK 3's development files were missing when this build was configured) there
// is nothing to test: the run says so and ends with status 77, which CTest counts as
// skipped.
#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/gtk_e2e/virtual_display.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!std::filesystem::exists(PIXVUE_GTK_EXE)) {
    std::printf("skipped: the native program %s was not built\n", PIXVUE_GTK_EXE);
    return 77;
  }
  const int status = RUN_ALL_TESTS();
  pixvue::gtk_e2e::StopSharedDisplay();
  return status;
}
