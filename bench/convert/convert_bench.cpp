// The whole job, PNG file to icon file, per file: pixvue's converter against the
// libpng-based one (libpng_convert.cpp), side by side in one process, each writing into
// an empty folder (the icon is removed after every run, untimed). The libpng converter
// runs twice: writing plainly, as such a converter does, and writing its new icon as
// pixvue does (an unnamed file linked into place once complete), which shows how much of
// a difference is the file system's.
//
//   convert_bench [--min-time SECONDS] [--worst N] [LABEL=]PATH...
//
// A folder stands for every .png file under it; its files form one group named LABEL (or
// the folder's name). Before timing a file, both converters write its icon once and the
// two icons must be the same bytes; a file that either one refuses, or on which they
// differ, is counted and left out. Samples alternate between the two converters; each
// file's time is the median of its samples. Prints, per group, the number of files, the
// median and lowest ratio (libpng's time over ours: above 1 is faster) with the file that
// gave the lowest, then the weakest files overall; "same write" columns are against the
// libpng converter that writes as pixvue does. "files alone" is the part no decoder can
// save: reading the PNG file and writing its finished icon as pixvue does, with no decode
// in between; "ceiling" is the libpng converter's time over it, the ratio that a
// converter whose decode took no time at all would reach.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/convert/libpng_convert.h"
#include "icon/png_to_icon.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Input {
  std::string group;
  std::string path;
};

struct Result {
  const Input* input = nullptr;
  std::uintmax_t bytes = 0;
  double ours = 0;    // seconds, median
  double libpng = 0;  // seconds, median
  double atomic = 0;  // seconds, median: libpng writing as pixvue does
  double files = 0;   // seconds, median: the file work alone (read the PNG, write the icon)
  double Ratio() const { return libpng / ours; }
  double SameWriteRatio() const { return atomic / ours; }
  double Ceiling() const { return libpng / files; }
};

std::vector<char> Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The file work of a conversion without the decode: the PNG file read as pixvue reads it
// (opened, its size taken, read whole), and the finished icon's bytes written as pixvue
// writes them.
bool FileWorkAlone(const std::string& input, const std::vector<char>& icon,
                   const std::string& output) {
  pixvue::InputFile file;
  if (file.Open(input) != pixvue::FileError::None) return false;
  // Not zeroed first, as the converter's buffer is not.
  const auto size = static_cast<std::size_t>(file.Size());
  const std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[size]);
  std::size_t got = 0;
  if (file.Read(0, {bytes.get(), size}, got) != pixvue::FileError::None) return false;
  pixvue::FileReplacement replacement;
  if (replacement.Begin(output) != pixvue::FileError::None) return false;
  if (replacement.Stream().Write(icon.data(), icon.size()) != icon.size()) return false;
  return replacement.Commit() == pixvue::FileError::None;
}

}  // namespace

int main(int argc, char** argv) {
  double min_time = 0.02;
  std::size_t worst = 10;
  std::vector<Input> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--min-time" && i + 1 < argc) {
      min_time = std::atof(argv[++i]);
      continue;
    }
    if (arg == "--worst" && i + 1 < argc) {
      worst = static_cast<std::size_t>(std::atoi(argv[++i]));
      continue;
    }
    std::string label;
    std::string path = arg;
    if (const std::size_t eq = arg.find('='); eq != std::string::npos && !fs::exists(arg)) {
      label = arg.substr(0, eq);
      path = arg.substr(eq + 1);
    }
    if (fs::is_directory(path)) {
      if (label.empty()) label = fs::path(path).filename().string();
      std::vector<std::string> found;
      for (const auto& entry : fs::recursive_directory_iterator(path)) {
        if (entry.is_regular_file() && entry.path().extension() == ".png") {
          found.push_back(entry.path().string());
        }
      }
      std::sort(found.begin(), found.end());
      for (std::string& f : found)
        inputs.push_back({label, std::move(f)});
    } else {
      inputs.push_back({label.empty() ? fs::path(path).filename().string() : label, path});
    }
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "usage: convert_bench [--min-time S] [--worst N] [LABEL=]PATH...\n");
    return 2;
  }

  const fs::path work = fs::temp_directory_path() / ("convert_bench-" + std::to_string(::getpid()));
  fs::create_directories(work);
  const std::string ours_out = (work / "ours.ico").string();
  const std::string libpng_out = (work / "libpng.ico").string();
  pixvue::PngDecodeOptions options;
  options.Scale16 = true;  // as libpng's converter does
  pixvue::TZEPngToIcon converter;

  std::vector<Result> results;
  std::size_t refused = 0;
  std::size_t differ = 0;
  for (const Input& input : inputs) {
    std::error_code error;
    fs::remove(ours_out, error);
    fs::remove(libpng_out, error);
    const bool ours_ok =
        converter.ConvertFile(input.path, ours_out, pixvue::FailedPngPolicy::WriteNothing, options)
            .ok();
    const bool libpng_ok = LibpngConvert(input.path.c_str(), libpng_out.c_str());
    if (!ours_ok || !libpng_ok) {
      ++refused;
      std::fprintf(stderr, "left out (%s refuses it): %s\n",
                   !ours_ok && !libpng_ok ? "both"
                   : !ours_ok             ? "pixvue"
                                          : "libpng",
                   input.path.c_str());
      continue;
    }
    const std::vector<char> icon = Slurp(ours_out);
    if (icon != Slurp(libpng_out)) {
      ++differ;
      std::fprintf(stderr, "left out (the icons differ): %s\n", input.path.c_str());
      continue;
    }
    fs::remove(ours_out, error);
    fs::remove(libpng_out, error);

    std::vector<double> ours;
    std::vector<double> libpng;
    std::vector<double> atomic;
    std::vector<double> files;
    double spent = 0;
    while (ours.size() < 5 || (spent < min_time && ours.size() < 300)) {
      Clock::time_point start = Clock::now();
      converter.ConvertFile(input.path, ours_out, pixvue::FailedPngPolicy::WriteNothing, options);
      const double a = Seconds(Clock::now() - start);
      fs::remove(ours_out, error);
      start = Clock::now();
      LibpngConvert(input.path.c_str(), libpng_out.c_str());
      const double b = Seconds(Clock::now() - start);
      fs::remove(libpng_out, error);
      start = Clock::now();
      LibpngConvert(input.path.c_str(), libpng_out.c_str(), true);
      const double c = Seconds(Clock::now() - start);
      fs::remove(libpng_out, error);
      start = Clock::now();
      FileWorkAlone(input.path, icon, ours_out);
      const double d = Seconds(Clock::now() - start);
      fs::remove(ours_out, error);
      ours.push_back(a);
      libpng.push_back(b);
      atomic.push_back(c);
      files.push_back(d);
      spent += std::max(a, b);
    }
    Result r;
    r.input = &input;
    r.bytes = fs::file_size(input.path);
    r.ours = Median(ours);
    r.libpng = Median(libpng);
    r.atomic = Median(atomic);
    r.files = Median(files);
    results.push_back(r);
  }
  fs::remove_all(work);

  std::printf(
      "%zu files timed; %zu left out because a converter refused them, %zu because "
      "the icons differed\n",
      results.size(), refused, differ);
  std::map<std::string, std::vector<const Result*>> groups;
  for (const Result& r : results)
    groups[r.input->group].push_back(&r);
  std::printf("\n%-14s %6s %9s %9s %8s %8s %9s %9s %9s %9s  %s\n", "group", "files", "ours ms",
              "libpng ms", "median", "lowest", "same wr.", "lowest", "ceiling", "lowest",
              "lowest file");
  std::vector<double> all;
  std::vector<double> all_same;
  std::vector<double> all_ceiling;
  for (const auto& [name, members] : groups) {
    std::vector<double> ratios;
    std::vector<double> same;
    std::vector<double> ceiling;
    std::vector<double> ours;
    std::vector<double> libpng;
    const Result* low = members.front();
    for (const Result* r : members) {
      ratios.push_back(r->Ratio());
      same.push_back(r->SameWriteRatio());
      all_same.push_back(r->SameWriteRatio());
      ceiling.push_back(r->Ceiling());
      all_ceiling.push_back(r->Ceiling());
      ours.push_back(r->ours);
      libpng.push_back(r->libpng);
      all.push_back(r->Ratio());
      if (r->Ratio() < low->Ratio()) low = r;
    }
    std::printf("%-14s %6zu %9.3f %9.3f %7.2fx %7.2fx %8.2fx %8.2fx %8.2fx %8.2fx  %s\n",
                name.c_str(), members.size(), Median(ours) * 1e3, Median(libpng) * 1e3,
                Median(ratios), low->Ratio(), Median(same),
                *std::min_element(same.begin(), same.end()), Median(ceiling),
                *std::min_element(ceiling.begin(), ceiling.end()),
                fs::path(low->input->path).filename().string().c_str());
  }
  if (!all.empty()) {
    std::printf("%-14s %6zu %9s %9s %7.2fx %7.2fx %8.2fx %8.2fx %8.2fx %8.2fx\n", "all", all.size(),
                "", "", Median(all), *std::min_element(all.begin(), all.end()), Median(all_same),
                *std::min_element(all_same.begin(), all_same.end()), Median(all_ceiling),
                *std::min_element(all_ceiling.begin(), all_ceiling.end()));
  }

  std::vector<const Result*> order;
  for (const Result& r : results)
    order.push_back(&r);
  std::sort(order.begin(), order.end(),
            [](const Result* a, const Result* b) { return a->Ratio() < b->Ratio(); });
  std::printf("\nweakest files:\n");
  for (std::size_t i = 0; i < order.size() && i < worst; ++i) {
    const Result& r = *order[i];
    std::printf(
        "  %5.2fx (same write %5.2fx, ceiling %5.2fx)  ours %9.1f us  libpng %9.1f us  "
        "files alone %9.1f us  %9ju bytes  %s\n",
        r.Ratio(), r.SameWriteRatio(), r.Ceiling(), r.ours * 1e6, r.libpng * 1e6, r.files * 1e6,
        r.bytes, r.input->path.c_str());
  }
  return 0;
}
