// What looking for leftover temporary files costs a run. The first file a run begins in a
// folder sweeps it once (RemoveStaleTemporaryFiles): a look at every name there, and more
// only for names of ours. Timed over folders of 0, 1,000 and 10,000 icons, and with 100
// leftovers to remove, beside the file work of a batch it precedes: 1,000 icons of 48 px
// (9,662 bytes each) written whole through FileReplacement, as pixvue-convert writes new
// icons (NewOnly: no look-up of the name first).
//
//   files_bench [--smoke]     (--smoke: a few rounds, only to see that it runs)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// prefix, the number and suffix, as one name.
std::string Name(const char* prefix, int number, const char* suffix) {
  std::string name = prefix;
  name += std::to_string(number);
  name += suffix;
  return name;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void Touch(const fs::path& path, std::size_t bytes, int age_seconds) {
  std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(age_seconds));
}

// A folder holding count icons (and leftovers stale temporary files, remade before each
// sweep); the median time of a sweep in microseconds.
double SweepMicroseconds(const fs::path& folder, int count, int leftovers, int rounds) {
  fs::create_directories(folder);
  for (int i = 0; i < count; ++i)
    Touch(folder / Name("icon", i, ".ico"), 0, 0);
  std::vector<double> times;
  for (int round = 0; round < rounds; ++round) {
    for (int i = 0; i < leftovers; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, ".pixvue-l%05d.tmp", i);
      Touch(folder / name, 4096, 120);
    }
    const Clock::time_point start = Clock::now();
    const std::size_t removed = pixvue::RemoveStaleTemporaryFiles(folder.string());
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (removed != static_cast<std::size_t>(leftovers)) {
      std::printf("removed %zu of %d leftovers\n", removed, leftovers);
    }
  }
  fs::remove_all(folder);
  return Median(times);
}

// The median time in milliseconds of writing count icons of bytes each into an empty
// folder, each whole or not at all.
double BatchMilliseconds(const fs::path& folder, int count, std::size_t bytes, int rounds) {
  const std::vector<std::uint8_t> icon(bytes, 0x5A);
  std::vector<double> times;
  for (int round = 0; round < rounds; ++round) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < count; ++i) {
      pixvue::FileReplacement file;
      const std::string path = (folder / Name("p", i, ".ico")).string();
      if (file.Begin(path, pixvue::FileReplacement::Placement::NewOnly) !=
              pixvue::FileError::None ||
          file.Stream().Write(icon.data(), icon.size()) != icon.size() ||
          file.Commit() != pixvue::FileError::None) {
        std::printf("could not write %s\n", path.c_str());
        return 0;
      }
    }
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  fs::remove_all(folder);
  return Median(times);
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
  const int rounds = smoke ? 3 : 201;
  std::random_device seed;
  const fs::path work = fs::temp_directory_path() /
                        Name("pixvue-files-bench-", static_cast<int>(seed() % 1000000000u), "");
  fs::create_directories(work);

  const double batch = BatchMilliseconds(work / "batch", 1000, 9662, smoke ? 2 : 21);
  std::printf("1,000 icons of 9,662 bytes written whole into an empty folder: %.2f ms\n", batch);
  struct Case {
    const char* what;
    int icons;
    int leftovers;
  };
  for (const Case& c :
       {Case{"an empty folder", 0, 0}, Case{"1,000 icons", 1000, 0},
        Case{"1,000 icons and 100 leftovers", 1000, 100}, Case{"10,000 icons", 10000, 0}}) {
    const double us = SweepMicroseconds(work / "sweep", c.icons, c.leftovers,
                                        c.icons >= 10000 ? rounds / 4 + 1 : rounds);
    std::printf("one sweep of %-30s %9.1f us, %5.2f%% of the batch\n",
                (std::string(c.what) + ":").c_str(), us, batch > 0 ? us / 10 / batch : 0);
  }
  fs::remove_all(work);
  return 0;
}
