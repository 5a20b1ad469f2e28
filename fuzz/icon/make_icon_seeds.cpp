// Writes seed inputs for the icon fuzz targets into a folder of the build:
//   make_icon_seeds OUT_DIR
// OUT_DIR/icon_reader  icon files: bitmap and PNG entries, one entry and several
// OUT_DIR/multi_size   a selector byte, then a PNG file
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "icon/multi_icon.h"
#include "tests/unit/icon/icon_test_support.h"

namespace {

namespace fs = std::filesystem;
using pixvue::test::Bytes;

void Write(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const fs::path out = argv[1];
  fs::create_directories(out / "icon_reader");
  fs::create_directories(out / "multi_size");
  const Bytes pixels = pixvue::test::PatternRgba(40, 24, 3);
  const pixvue::RgbaView picture{40, 24, pixels};
  const std::vector<std::int32_t> sizes = {32, 16, 3};
  int n = 0;
  for (const auto policy : {pixvue::PngEntryPolicy::Auto, pixvue::PngEntryPolicy::Always,
                            pixvue::PngEntryPolicy::Never}) {
    Write(out / "icon_reader" / ("icon" + std::to_string(n++) + ".ico"),
          pixvue::WriteIconFile(pixvue::MakeSizedEntries(picture, sizes, policy)));
  }
  const std::vector<pixvue::IconEntry> one = {
      pixvue::MakeIconEntry(picture, pixvue::PngEntryPolicy::Never)};
  Write(out / "icon_reader" / "one.ico", pixvue::WriteIconFile(one));
  Bytes seed = {0x3F};
  const Bytes png = pixvue::test::MakeRgbaPng(40, 24, pixels);
  seed.insert(seed.end(), png.begin(), png.end());
  Write(out / "multi_size" / "pattern.bin", seed);
  seed[0] = 0xA5;
  Write(out / "multi_size" / "pattern_png.bin", seed);
  return 0;
}
