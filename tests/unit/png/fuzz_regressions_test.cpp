// Every input saved in fuzz/regressions/<target>/ passes its fuzz target's checks.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/png/png_fuzz_checks.h"
#include "tests/utf8_path.h"

namespace pixvue {
namespace {

namespace fs = std::filesystem;

// Replays stored inputs so that a failure once found stays covered by the ordinary test run. Each
// table row pairs a subfolder with the check its files go through, and each regular file there is
// read whole and passed on as raw bytes.
TEST(FuzzRegressionsTest, SavedInputsPassTheirChecks) {
  const fs::path root = test::Utf8Path(PIXVUE_SOURCE_DIR) / "fuzz" / "regressions";
  // A missing root stops the test, while a missing target folder below is only passed over.
  ASSERT_TRUE(fs::is_directory(root)) << PIXVUE_SOURCE_DIR "/fuzz/regressions";
  struct Target {
    const char* folder;
    std::string (*check)(const std::uint8_t*, std::size_t);
  };
  const Target targets[] = {
      {"inflate", fuzzing::CheckInflate},
      {"decode_png", fuzzing::CheckDecodePng},
      {"against_reference", fuzzing::CheckAgainstReference},
  };
  int replayed = 0;
  for (const Target& t : targets) {
    const fs::path dir = root / t.folder;
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      // Stream buffer iterators keep whitespace bytes, which formatted reading would skip; binary
      // mode prevents newline translation.
      const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in),
                                           std::istreambuf_iterator<char>()};
      EXPECT_EQ(t.check(data.data(), data.size()), "")
          << t.folder << "/" << entry.path().filename().string();
      ++replayed;
    }
  }
  // With nothing replayed the test reports a skip, so an empty collection does not look like a
  // pass.
  if (replayed == 0)
    GTEST_SKIP() << "no saved fuzz findings in " PIXVUE_SOURCE_DIR "/fuzz/regressions";
}

}  // namespace
}  // namespace pixvue
