// What the command's runs share: the progress line, standard output, the files of a run
// told apart, the threads, and the tally of what was converted.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "cli/convert_cli.h"

namespace pixvue::cli {

// -j 0: one thread for each core, up to this many.
inline constexpr unsigned kMostAutomaticJobs = 8;
// The pictures, PNG files and entries in the making that the jobs on the threads may hold
// together: 4 MiB for each thread (a 512 x 512 picture as a PNG entry, or several plain
// icons of that size, on each), at least 2 MiB. A job that needs more is converted on the
// main thread at its turn, one at a time, as with -j 1, while the threads go on with the
// smaller ones.
inline constexpr std::uint64_t JobsMemory(unsigned threads) {
  const std::uint64_t each = std::uint64_t{4} << 20;
  return threads * each > (std::uint64_t{2} << 20) ? threads * each : std::uint64_t{2} << 20;
}
// How many jobs may be started ahead of the oldest one not yet finished, per thread.
inline constexpr std::size_t kAheadPerThread = 16;
inline constexpr std::size_t kMostAhead = 128;

// The threads -j asks for (0: one for each core, up to kMostAutomaticJobs), no more than
// there are files; 1 or fewer files: none beside the main thread. With entries: the files
// make icons of several sizes or PNG entries, whose scaling takes threads of its own on the
// main thread (on a worker it runs on the worker's one thread): the workers then only
// where there are more than two files for each of them.
unsigned JobThreads(unsigned jobs, std::size_t files, bool entries = false);

// One line for standard error about a file: "pixvue-convert: PATH: TEXT" and the newline,
// the path as ShowPath shows it.
std::string MessageLine(std::string_view path, std::string_view text);

// The progress line on the terminal: drawn over itself, cleared before any other line.
// While inputs are being found it counts them; while converting it shows done/total.
class Progress {
 public:
  Progress(std::ostream& err, bool shown) : err_(err), shown_(shown) {}

  void Found(std::size_t found);
  void FoundAll(std::size_t found);
  void Converting(std::size_t total);
  void Show(std::size_t done);
  void Clear();
  // What erases the line, for the caller to write before its own text (in one write, so
  // that a line never reaches the terminal in pieces); empty when nothing shows.
  std::string Cleared();

 private:
  void Draw(const std::string& what);

  std::ostream& err_;
  bool shown_;
  bool converting_ = false;
  bool showing_count_ = false;
  std::size_t total_ = 0;
  std::size_t percent_ = 0;
  std::size_t width_ = 0;
  bool visible_ = false;
  std::chrono::steady_clock::time_point drawn_;
};

// Standard output as the run writes it: the first failure is kept with its reason and
// reported once at the end, as other command-line tools do.
class Output {
 public:
  explicit Output(std::ostream& out) : out_(out) {}
  void Line(std::string_view text);
  std::ostream& Stream() { return out_; }
  // Flushes; false, with the reason told on err, when anything did not arrive.
  bool Finish(std::ostream& err);

 private:
  void Check();
  std::ostream& out_;
  bool failed_ = false;
  std::string reason_;
};

// Which paths name the same file, for the icons of one run. By name: the absolute path
// with "." and ".." resolved, and on Windows without letter case, as its file systems
// compare names. On POSIX systems also by the file itself (device and inode), which
// catches what names miss there: a case-insensitive mount, links, hard links.
class SameFiles {
 public:
  SameFiles();

  std::string Key(std::string_view path) const;

  // An absolute POSIX path with no empty, "." or ".." component, and no final "/".
  static bool IsNormal(std::string_view path);

  struct Identity {
    unsigned long long Device = 0, Inode = 0;
    bool operator==(const Identity&) const = default;
    bool operator<(const Identity& other) const {
      return Device != other.Device ? Device < other.Device : Inode < other.Inode;
    }
  };
#ifndef _WIN32
  static Identity IdentityFrom(const struct stat& info);
#endif
  // The file a path names now, when it exists and the system tells.
  static std::optional<Identity> IdentityOf(const std::string& path);
  // Whether two paths name the same file: by name, or (where the system tells) as the
  // same existing file.
  bool Same(std::string_view a, std::string_view b) const;

 private:
  std::filesystem::path cwd_;
  std::string cwd_string_;  // the same when it is in normal form, for the quick way
};

// How a run's files went, for its last line.
struct Tally {
  std::size_t Files = 0;    // the inputs, each counted once
  std::size_t Failed = 0;   // not converted: an error
  std::size_t Skipped = 0;  // not converted: -n, an icon there already

  // "pixvue-convert: N of M files not converted[, K skipped]" and a newline, after a run of
  // more than one file where any failed or was skipped; empty otherwise.
  std::string LastLine() const;
};

// "pixvue-convert: TEXT", the usage lines and the pointer to --help, as a usage error is
// written on standard error.
std::string UsageErrorText(std::string_view text);

}  // namespace pixvue::cli
