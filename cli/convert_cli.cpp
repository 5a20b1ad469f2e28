#include "cli/convert_cli.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "cli/convert_workers.h"
#include "cli/extract.h"
#include "cli/inputs.h"
#include "cli/paths.h"

#include "icon/png_to_icon.h"
#include "platform/files.h"

#ifndef PIXVUE_VERSION
#error "PIXVUE_VERSION names the project's version"
#endif

namespace pixvue::cli {
namespace {

constexpr const char* kUsage =
    "usage: pixvue-convert [OPTION]... PNG...\n"
    "       pixvue-convert -r [OPTION]... FOLDER...\n"
    "       pixvue-convert --files-from=FILE [-0] [OPTION]...\n";

constexpr const char* kAbout =
    "Writes one Windows icon file per PNG image: by default a 32-bit image with the\n"
    "PNG's own size, colours and transparency (--sizes: several sizes).\n";

constexpr const char* kHelpEnd =
    "\n"
    "An icon is named after its PNG with the last extension replaced: logo.small.png\n"
    "gives logo.small.ico. An icon from before the run is replaced once the new one\n"
    "is complete; one written earlier in the same run is never replaced (the later\n"
    "PNG fails).\n"
    "A PNG that cannot be converted gets a line on standard error and no icon.\n"
    "Long options may be shortened to any unambiguous prefix.\n"
    "\n"
    "Exit status: 0 when every PNG was converted, 1 when any was not (or DIR is not\n"
    "a folder, or standard output could not be written), 2 for a usage error.\n";

// Batches of more than this many files show a progress line on a terminal.
constexpr std::size_t kProgressFrom = 5;

// -j 0: one thread for each core, up to this many.
constexpr unsigned kMostAutomaticJobs = 8;
// The pictures and PNG files that the jobs on the threads may hold together. A job that
// needs more is converted on the main thread at its turn, one at a time, as with -j 1,
// while the threads go on with the smaller ones.
constexpr std::uint64_t kJobsMemory = 2u << 20;
// How many jobs may be started ahead of the oldest one not yet finished, per thread.
constexpr std::size_t kAheadPerThread = 4;
constexpr std::size_t kMostAhead = 128;

constexpr const char* kLicence =
    "License: the Pixvue authors' terms; no licence to copy or change it is granted here.\n"
    "This program comes with no warranty, to the extent permitted by law.\n";

// The progress line on the terminal: drawn over itself, cleared before any other line.
// While inputs are being found it counts them; while converting it shows done/total.
class Progress {
 public:
  Progress(std::ostream& err, bool shown) : err_(err), shown_(shown) {}

  void Found(std::size_t found) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    if (visible_ && now - drawn_ < std::chrono::milliseconds(100)) return;
    drawn_ = now;
    Draw(std::to_string(found) + " found");
  }
  void FoundAll(std::size_t found) {
    if (shown_) Draw(std::to_string(found) + " found");
  }

  void Converting(std::size_t total) {
    total_ = total;
    percent_ = 0;
    converting_ = shown_ && total > kProgressFrom;
    if (!converting_) Clear();
  }
  void Show(std::size_t done) {
    if (!converting_) return;
    const std::size_t percent = done * 100 / total_;
    if (showing_count_ && percent == percent_) return;
    percent_ = percent;
    showing_count_ = true;
    Draw(std::to_string(done) + "/" + std::to_string(total_) + " (" + std::to_string(percent) +
         "%)");
  }

  void Clear() {
    const std::string erase = Cleared();
    if (!erase.empty()) err_ << erase << std::flush;
  }
  // What erases the line, for the caller to write before its own text (in one write, so
  // that a line never reaches the terminal in pieces); empty when nothing shows.
  std::string Cleared() {
    if (!visible_) return {};
    visible_ = false;
    showing_count_ = false;
    std::string erase = '\r' + std::string(width_, ' ') + '\r';
    width_ = 0;
    return erase;
  }

 private:
  void Draw(const std::string& what) {
    const std::string text = std::string(kProgramName) + ": " + what;
    std::string line = '\r' + text;
    if (visible_ && text.size() < width_) line += std::string(width_ - text.size(), ' ');
    err_ << line << std::flush;
    width_ = std::max(width_, text.size());
    visible_ = true;
  }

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
  void Line(std::string_view text) {
    out_ << text << '\n';
    Check();
  }
  std::ostream& Stream() { return out_; }
  // Flushes; false, with the reason told on err, when anything did not arrive.
  bool Finish(std::ostream& err) {
    Check();  // a long text written through Stream() may have failed already, errno set
    if (!failed_) {
      errno = 0;
      out_.flush();
      Check();
    }
    if (!failed_) return true;
    err << std::string(kProgramName) + ": write error on standard output: " + reason_ + '\n';
    return false;
  }

 private:
  void Check() {
    if (failed_ || out_) return;
    failed_ = true;
    reason_ = errno != 0 ? ReasonText(std::error_code(errno, std::generic_category()))
                         : "input/output error";
  }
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
  SameFiles() {
    std::error_code error;
    cwd_ = std::filesystem::current_path(error);
    if (!error && IsNormal(FromFsPath(cwd_))) cwd_string_ = FromFsPath(cwd_);
  }

  std::string Key(std::string_view path) const {
    std::string key;
#ifndef _WIN32
    // The common case without the general path machinery: an absolute path (or one made
    // absolute) with no ".", ".." or empty component is already in its normal form.
    if (!path.empty() && (path[0] == '/' || !cwd_string_.empty())) {
      if (path[0] != '/') key = cwd_string_ + '/';
      key += path;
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

  // An absolute POSIX path with no empty, "." or ".." component, and no final "/".
  static bool IsNormal(std::string_view path) {
    if (path.empty() || path[0] != '/') return false;
    if (path.size() == 1) return true;
    if (path.back() == '/') return false;
    for (std::size_t start = 1; start <= path.size();) {
      const std::size_t end = std::min(path.find('/', start), path.size());
      const std::string_view part = path.substr(start, end - start);
      if (part.empty() || part == "." || part == "..") return false;
      start = end + 1;
    }
    return true;
  }

  struct Identity {
    unsigned long long Device = 0, Inode = 0;
    bool operator==(const Identity&) const = default;
    bool operator<(const Identity& other) const {
      return Device != other.Device ? Device < other.Device : Inode < other.Inode;
    }
  };
#ifndef _WIN32
  static Identity IdentityFrom(const struct stat& info) {
    return {static_cast<unsigned long long>(info.st_dev),
            static_cast<unsigned long long>(info.st_ino)};
  }
#endif
  // The file a path names now, when it exists and the system tells.
  static std::optional<Identity> IdentityOf(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return std::nullopt;
#else
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return IdentityFrom(info);
#endif
  }

 private:
  std::filesystem::path cwd_;
  std::string cwd_string_;  // the same when it is in normal form, for the quick way
};

// One run over its inputs.
class Batch {
 public:
  Batch(const Options& options, Console console)
      : options_(options),
        console_(console),
        out_(console.Out),
        progress_(console.Err, console.ErrIsTerminal && !options.Quiet) {}

  int Go() {
    if (!options_.OutputFolder.empty()) {
      const PathKind kind = TestPath(options_.OutputFolder);
      if (kind != PathKind::Folder) {
        Message(options_.OutputFolder,
                kind == PathKind::Missing ? "no such folder" : "not a folder");
        return 1;
      }
    }
    const bool counting = options_.Recursive || !options_.FilesFrom.empty();
    GatherReport report;
    report.Problem = [this](std::string_view path, std::string_view reason) {
      Message(path, reason);
    };
    if (counting) report.Found = [this](std::size_t found) { progress_.Found(found); };
    all_converted_ = GatherInputs(options_, console_.In, jobs_, report);
    if (counting) progress_.FoundAll(jobs_.size());

    for (const Job& job : jobs_)
      sources_.insert(same_.Key(job.Source));
    progress_.Converting(jobs_.size());
    const unsigned threads = Threads();
    if (threads > 1) {
      ConvertInParallel(threads);
    } else {
      ConvertHereOneByOne();
    }
    progress_.Show(jobs_.size());
    progress_.Clear();
    const bool written = out_.Finish(console_.Err);
    return all_converted_ && written ? 0 : 1;
  }

 private:
  // One write for the line, the progress line's erasing included.
  void Message(std::string_view path, std::string_view text) {
    std::string line = progress_.Cleared();
    line += kProgramName;
    line += ": ";
    line += ShowPath(path);
    line += ": ";
    line += text;
    line += '\n';
    console_.Err << line << std::flush;
  }
  void Fail(std::string_view path, std::string_view text) {
    all_converted_ = false;
    Message(path, text);
  }

  // Why the icon of a job must not be written in this run, or empty.
  std::string Refusal(const Job& job, const std::string& key) {
    const std::string icon = ShowPath(job.Icon);
    if (const auto it = by_name_.find(key); it != by_name_.end()) {
      return "not converted: its icon " + icon + " was written from " +
             ShowPath(written_[it->second]) + " earlier in this run";
    }
    if (const auto identity = SameFiles::IdentityOf(job.Icon)) {
      // Only now, with a file already in the icon's place, do the icons written so far
      // need to be known by their files (each is looked at once in a run).
      for (; identified_ < written_icons_.size(); ++identified_) {
        if (const auto written = SameFiles::IdentityOf(written_icons_[identified_]))
          by_identity_.emplace(*written, identified_);
      }
      if (const auto it = by_identity_.find(*identity); it != by_identity_.end()) {
        // Unless another program has replaced that icon since: then the file is no icon
        // of this run any more (and its number may even have gone to a new file).
        if (SameFiles::IdentityOf(written_icons_[it->second]) == identity) {
          return "not converted: its icon " + icon + " is the file written from " +
                 ShowPath(written_[it->second]) + " earlier in this run";
        }
        by_identity_.erase(it);
      }
      if (identity == SameFiles::IdentityOf(job.Source)) {
        return "not converted: its icon " + icon + " would replace the PNG itself";
      }
    }
    if (key == same_.Key(job.Source)) {
      return "not converted: its icon " + icon + " would replace the PNG itself";
    }
    if (sources_.count(key) != 0) {
      return "not converted: its icon " + icon + " would replace a file this run converts";
    }
    return {};
  }

  // The threads for the jobs: one for each file at once that -j asks for (0: one for each
  // core, up to kMostAutomaticJobs), no more than there are files; 1 converts them here,
  // one after another. Icons of several sizes are made here, one after another, always.
  unsigned Threads() const {
    if (options_.MultiSize.Active() || jobs_.size() < 2) return 1;
    unsigned threads = options_.Jobs;
    if (threads == 0) {
      threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMostAutomaticJobs);
    }
    return static_cast<unsigned>(std::min<std::size_t>(threads, jobs_.size()));
  }

  // A job's turn, in the order of the run: refused, or its folder made and its icon
  // written, and what it did told. ahead is its conversion done on a worker, not committed
  // yet (none: it is done here and now).
  void Convert(const Job& job, const std::string& key, WorkerJob* ahead) {
    const std::string refusal = Refusal(job, key);
    if (!refusal.empty()) {
      if (ahead != nullptr) ahead->File.Abandon();
      return Fail(job.Source, refusal);
    }
    if (job.MakeFolder) {
      const std::string folder(FolderOf(job.Icon));
      if (!folder.empty() && folder != made_folder_) {
        std::error_code error;
        std::filesystem::create_directories(FsPath(folder), error);
        if (error) {
          return Fail(job.Source,
                      "cannot make the folder " + ShowPath(folder) + ": " + ReasonText(error));
        }
        made_folder_ = folder;
      }
    }
    ConvertResult result;
    std::vector<std::string> warnings;
    if (options_.MultiSize.Active()) {
      const std::string error =
          ConvertMultiSize(job.Source, job.Icon, options_.MultiSize, warnings);
      if (!error.empty()) return Fail(job.Source, error);
    } else {
      result = ahead != nullptr && !ahead->Again ? Committed(job, *ahead) : ConvertHere(job);
      if (!result.ok()) return Fail(job.Source, ConvertResultText(result, ShowPath(job.Icon)));
    }

    by_name_.emplace(key, written_.size());
    written_.push_back(job.Source);
    written_icons_.push_back(job.Icon);

    if (!options_.Quiet) {
      for (const std::string& warning : warnings)
        Message(job.Source, "warning: " + warning);
    }
    if (!options_.Quiet && (result.Width > 256 || result.Height > 256)) {
      Message(job.Source, "warning: " + std::to_string(result.Width) + " x " +
                              std::to_string(result.Height) +
                              " pixels; few programs show icons over 256 pixels");
    }
    if (options_.Verbose) {
      progress_.Clear();
      out_.Line(ShowPath(job.Icon));
    }
  }

  void ConvertHereOneByOne() {
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
      progress_.Show(i);
      Convert(jobs_[i], same_.Key(jobs_[i].Icon), nullptr);
    }
  }

  ConvertResult ConvertHere(const Job& job) {
    return converter_.ConvertFile(job.Source, job.Icon, FailedPngPolicy::WriteNothing, decode_);
  }

  // What a worker's conversion comes to once its icon is committed.
  ConvertResult Committed(const Job& job, WorkerJob& ahead) {
    if (!ahead.Written) return ahead.Result;
    // An icon missing when the worker began stays missing until now, or the file that has
    // appeared meanwhile is replaced as it would have been here: with its owner, mode and
    // attributes.
    const FileError committed = ahead.File.Commit(FileReplacement::CommitMode::NewStaysNew);
    if (committed == FileError::Exists) return ConvertHere(job);
    ConvertResult result = ahead.Result;
    if (committed != FileError::None) {
      result.Outcome = ConvertOutcome::WriteFailed;
      result.Write = {IconWriteError::WriteFailed, committed};
    }
    return result;
  }

  // What a job reads and writes, as far as another job in flight could change it.
  struct Footprint {
    std::size_t Index = 0;
    std::string IconKey, SourceKey;
    std::optional<SameFiles::Identity> IconFile, SourceFile;
    // Converted here at its turn with nothing in flight: its PNG is missing (another job
    // might make it), its folder has to be made, or its icon is written in place.
    bool Alone = false;
  };

  Footprint FootprintOf(std::size_t index) {
    const Job& job = jobs_[index];
    Footprint print;
    print.Index = index;
    print.IconKey = same_.Key(job.Icon);
    print.SourceKey = same_.Key(job.Source);
#ifdef _WIN32
    print.Alone = TestPath(job.Source) != PathKind::File;
#else
    struct stat info;
    if (::stat(job.Source.c_str(), &info) == 0) {
      print.SourceFile = SameFiles::IdentityFrom(info);
    } else {
      print.Alone = true;
    }
    if (::stat(job.Icon.c_str(), &info) == 0) {
      print.IconFile = SameFiles::IdentityFrom(info);
      if (S_ISREG(info.st_mode) && info.st_nlink > 1) print.Alone = true;
    }
#endif
    if (job.MakeFolder) {
      const std::string_view folder = FolderOf(job.Icon);
      if (!folder.empty() && TestPath(folder) != PathKind::Folder) print.Alone = true;
    }
    return print;
  }

  // The names and files of the jobs in flight, each counted once per job.
  class InFlight {
   public:
    void Add(const Footprint& print) { Count(print, 1); }
    void Remove(const Footprint& print) { Count(print, -1); }
    // Whether the job could read or write what one in flight writes, or write what one
    // reads: then it waits for them all.
    bool Touches(const Footprint& print) const {
      return Has(icons_, print.IconKey) || Has(sources_, print.IconKey) ||
             Has(icons_, print.SourceKey) || Has(icon_files_, print.IconFile) ||
             Has(source_files_, print.IconFile) || Has(icon_files_, print.SourceFile);
    }

   private:
    template <typename Map, typename Key>
    static void Change(Map& map, const Key& key, int by) {
      if ((map[key] += by) == 0) map.erase(key);
    }
    template <typename Map, typename Key>
    static void Change(Map& map, const std::optional<Key>& key, int by) {
      if (key) Change(map, *key, by);
    }
    template <typename Map, typename Key>
    static bool Has(const Map& map, const Key& key) {
      return map.count(key) != 0;
    }
    template <typename Map, typename Key>
    static bool Has(const Map& map, const std::optional<Key>& key) {
      return key && map.count(*key) != 0;
    }
    void Count(const Footprint& print, int by) {
      Change(icons_, print.IconKey, by);
      Change(sources_, print.SourceKey, by);
      Change(icon_files_, print.IconFile, by);
      Change(source_files_, print.SourceFile, by);
    }
    std::unordered_map<std::string, int> icons_, sources_;
    std::map<SameFiles::Identity, int> icon_files_, source_files_;
  };

  // The jobs converted on threads, each to an uncommitted icon, and taken here in the
  // order of the run, each at its turn as if it had been converted then: its refusal
  // judged, its icon committed, its messages told. A job that another one in flight could
  // change, or that could change one, starts only once those before it have had their
  // turn; one that must be converted here waits for all of them.
  void ConvertInParallel(unsigned threads) {
    struct Started {
      Footprint Print;
      std::unique_ptr<WorkerJob> Work;
    };
    // Declared before the workers, so that their threads stop before the jobs go.
    std::deque<Started> started;
    InFlight in_flight;
    ConvertWorkers workers(threads, kJobsMemory, decode_);
    if (workers.Threads() == 0) return ConvertHereOneByOne();
    const std::size_t most_ahead = std::min(kMostAhead, kAheadPerThread * workers.Threads());

    const auto turn = [&] {
      Started& oldest = started.front();
      workers.Wait(*oldest.Work);
      progress_.Show(oldest.Print.Index);
      Convert(jobs_[oldest.Print.Index], oldest.Print.IconKey, oldest.Work.get());
      in_flight.Remove(oldest.Print);
      started.pop_front();
    };
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
      Footprint print = FootprintOf(i);
      if (print.Alone || in_flight.Touches(print)) {
        while (!started.empty())
          turn();
      }
      if (print.Alone) {
        progress_.Show(i);
        Convert(jobs_[i], print.IconKey, nullptr);
        continue;
      }
      while (started.size() >= most_ahead)
        turn();
      auto work = std::make_unique<WorkerJob>();
      work->Source = jobs_[i].Source;
      work->Icon = jobs_[i].Icon;
      work->Order = i;
      in_flight.Add(print);
      workers.Start(*work);
      started.push_back({std::move(print), std::move(work)});
      // Whatever is finished at the front has its turn now, so that messages come early.
      while (!started.empty() && workers.IsDone(*started.front().Work))
        turn();
    }
    while (!started.empty())
      turn();
  }

  const Options& options_;
  Console console_;
  Output out_;
  Progress progress_;
  SameFiles same_;
  TZEPngToIcon converter_;
  // 16-bit samples are scaled to 8 bits here, and a suggested palette in a truecolour
  // picture is skipped; the window program refuses both.
  const PngDecodeOptions decode_{.Scale16 = true, .SkipUnusedPalette = true};
  std::vector<Job> jobs_;
  std::unordered_set<std::string> sources_;                 // every input, by name
  std::vector<std::string> written_;                        // the PNG of each icon written
  std::vector<std::string> written_icons_;                  // and the icon's path
  std::size_t identified_ = 0;                              // how many of them by_identity_ holds
  std::unordered_map<std::string, std::size_t> by_name_;    // icon written: its PNG's index
  std::map<SameFiles::Identity, std::size_t> by_identity_;  // the same, by the file itself
  std::string made_folder_;
  bool all_converted_ = true;
};

}  // namespace

int Run(std::span<const std::string_view> args, Console console) {
  const Options options = ParseArguments(args);
  switch (options.Do) {
    case Options::Action::Help: {
      Output out(console.Out);
      out.Stream() << kUsage << '\n' << kAbout << '\n' << OptionHelp() << kHelpEnd;
      return out.Finish(console.Err) ? 0 : 1;
    }
    case Options::Action::Version: {
      Output out(console.Out);
      out.Stream() << kProgramName << ' ' << PIXVUE_VERSION << '\n' << kLicence;
      return out.Finish(console.Err) ? 0 : 1;
    }
    case Options::Action::UsageError:
      console.Err << std::string(kProgramName) + ": " + options.Error + '\n' + kUsage +
                         "Try 'pixvue-convert --help' for more.\n";
      return 2;
    case Options::Action::Convert:
      break;
  }
  if (options.List || options.Extract) {
    // The icon files named as arguments and in the lists, in that order (folders are not
    // walked for icons).
    Options paths_only = options;
    paths_only.Recursive = false;
    std::vector<Job> jobs;
    GatherReport report;
    report.Problem = [&console](std::string_view path, std::string_view reason) {
      console.Err << std::string(kProgramName) + ": " + ShowPath(path) + ": " +
                         std::string(reason) + '\n';
    };
    const bool all_read = GatherInputs(paths_only, console.In, jobs, report);
    std::vector<std::string> files;
    files.reserve(jobs.size());
    for (Job& job : jobs)
      files.push_back(std::move(job.Source));
    const int done = options.List ? ListIcons(files, console.Out, console.Err)
                                  : ExtractIcons(files, options, console.Out, console.Err);
    return all_read ? done : 1;
  }
  return Batch(options, console).Go();
}

}  // namespace pixvue::cli
