/*
 * Draws the progress line on the error stream, collects write failures on standard output, tells
 * files apart by path or identity, picks a thread count and words the closing tally. A progress
 * line moves from counting found inputs to counting conversions; Converting must come before Show,
 * since it sets the total and decides whether Show draws. Other text sent to the same terminal
 * needs Clear or Cleared first. Output remembers its first failure until Finish reports it.
 */
#include "cli/batch_support.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>

#include "cli/inputs.h"
#include "cli/paths.h"

namespace pixvue::cli {
namespace {

// Batches of more than this many files show a progress line on a terminal.
constexpr std::size_t kProgressFrom = 5;

}  // namespace

void Progress::Found(std::size_t found) {
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  // Limits redraws to about ten a second; the first count is drawn at once because nothing is
  // visible yet.
  if (visible_ && now - drawn_ < std::chrono::milliseconds(100)) return;
  drawn_ = now;
  Draw(std::to_string(found) + " found");
}

// Not throttled, so the final count appears even if Found just skipped it.
void Progress::FoundAll(std::size_t found) {
  if (shown_) Draw(std::to_string(found) + " found");
}

void Progress::Converting(std::size_t total) {
  total_ = total;
  percent_ = 0;
  // Show divides by total_, which this condition keeps above zero.
  converting_ = shown_ && total > kProgressFrom;
  if (!converting_) Clear();
}

void Progress::Show(std::size_t done) {
  if (!converting_) return;
  const std::size_t percent = done * 100 / total_;
  // Draws only when the percentage changes: of 1000 files, 10 to 19 all give 1%, so only the first
  // draws. After a clear, showing_count_ is false and the line returns even at the same
  // percentage.
  if (showing_count_ && percent == percent_) return;
  percent_ = percent;
  showing_count_ = true;
  Draw(std::to_string(done) + "/" + std::to_string(total_) + " (" + std::to_string(percent) + "%)");
}

void Progress::Clear() {
  const std::string erase = Cleared();
  if (!erase.empty()) err_ << erase << std::flush;
}

std::string MessageLine(std::string_view path, std::string_view text) {
  std::string line = kProgramName;
  line += ": ";
  line += ShowPath(path);
  line += ": ";
  line += text;
  line += '\n';
  return line;
}

std::string Progress::Cleared() {
  if (!visible_) return {};
  visible_ = false;
  showing_count_ = false;
  std::string erase = '\r' + std::string(width_, ' ') + '\r';
  width_ = 0;
  return erase;
}

void Progress::Draw(const std::string& what) {
  const std::string text = std::string(kProgramName) + ": " + what;
  std::string line = '\r' + text;
  // Spaces cover the tail of a longer earlier text, which a carriage return alone would leave
  // standing.
  if (visible_ && text.size() < width_) line += std::string(width_ - text.size(), ' ');
  err_ << line << std::flush;
  width_ = std::max(width_, text.size());
  visible_ = true;
}

void Output::Line(std::string_view text) {
  out_ << text << '\n';
  Check();
}

bool Output::Finish(std::ostream& err) {
  Check();  // a long text written through Stream() may have failed already, errno set
  if (!failed_) {
    // Drops a stale errno, so that the reason comes from this flush.
    errno = 0;
    out_.flush();
    Check();
  }
  if (!failed_) return true;
  err << std::string(kProgramName) + ": write error on standard output: " + reason_ + '\n';
  return false;
}

void Output::Check() {
  if (failed_ || out_) return;
  failed_ = true;
  reason_ = errno != 0 ? ReasonText(std::error_code(errno, std::generic_category()))
                       : "input/output error";
}

SameFiles::SameFiles() {
  std::error_code error;
  cwd_ = std::filesystem::current_path(error);
  // Stays empty when the folder can't be read or isn't in normal form; relative paths then take
  // the general way in Key.
  if (!error && IsNormal(FromFsPath(cwd_))) cwd_string_ = FromFsPath(cwd_);
}

std::string SameFiles::Key(std::string_view path) const {
  std::string key;
#ifndef _WIN32
  // The common case without the general path machinery: an absolute path (or one made
  // absolute) with no ".", ".." or empty component is already in its normal form.
  if (!path.empty() && (path[0] == '/' || !cwd_string_.empty())) {
    if (path[0] != '/') key = cwd_string_ + '/';
    key += path;
    // In the root folder, "a" becomes "//a", which fails here and is normalized below to "/a".
    if (IsNormal(key)) return key;
  }
#endif
  std::filesystem::path p = FsPath(path);
  if (p.is_relative() && !cwd_.empty()) p = cwd_ / p;
  key = FromFsPath(p.lexically_normal());
#ifdef _WIN32
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '/') c = '\\';
  }
#endif
  return key;
}

bool SameFiles::IsNormal(std::string_view path) {
  if (path.empty() || path[0] != '/') return false;
  if (path.size() == 1) return true;
  if (path.back() == '/') return false;
  for (std::size_t start = 1; start <= path.size();) {
    // The last component has no slash after it, so its end is the path's size and the next start
    // ends the loop.
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

#ifndef _WIN32
SameFiles::Identity SameFiles::IdentityFrom(const struct stat& info) {
  return {static_cast<unsigned long long>(info.st_dev),
          static_cast<unsigned long long>(info.st_ino)};
}
#endif

std::optional<SameFiles::Identity> SameFiles::IdentityOf(const std::string& path) {
#ifdef _WIN32
  (void)path;
  return std::nullopt;
#else
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return IdentityFrom(info);
#endif
}

bool SameFiles::Same(std::string_view a, std::string_view b) const {
  if (Key(a) == Key(b)) return true;
  const auto first = IdentityOf(std::string(a));
  // Two missing files both give nullopt, which compare equal; testing first keeps them apart.
  return first && first == IdentityOf(std::string(b));
}

std::string Tally::LastLine() const {
  // With 10 files, 2 failed and 1 skipped, the line says "3 of 10 files not converted, 1 skipped".
  if (Files < 2 || Failed + Skipped == 0) return {};
  std::string line = std::string(kProgramName) + ": " + std::to_string(Failed + Skipped) + " of " +
                     std::to_string(Files) + " files not converted";
  if (Skipped > 0) line += ", " + std::to_string(Skipped) + " skipped";
  return line + '\n';
}

unsigned JobThreads(unsigned jobs, std::size_t files, bool entries) {
  if (files < 2) return 1;
  unsigned threads = jobs;
  if (threads == 0) {
    // hardware_concurrency may return 0 when the count is unknown; the clamp makes that 1.
    threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMostAutomaticJobs);
  }
  // With 4 threads, 8 files stay on one thread and 9 use all four.
  if (entries && files <= 2 * std::size_t{threads}) return 1;
  return static_cast<unsigned>(std::min<std::size_t>(threads, files));
}

}  // namespace pixvue::cli
