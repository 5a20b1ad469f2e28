// One icon per PNG: beside it, or in the folder of -o (and its mirrored folders with -r).
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "cli/batch_support.h"
#include "cli/batches.h"
#include "cli/convert_workers.h"
#include "cli/entries.h"
#include "cli/inputs.h"
#include "cli/multi_size.h"
#include "cli/paths.h"
#include "icon/png_to_icon.h"
#include "platform/files.h"

namespace pixvue::cli {
namespace {

#ifndef _WIN32
// The workers commit new icons themselves; the main thread checks at each icon's turn, by
// its device and inode, that nothing has written over it since.
constexpr bool kWorkersCommit = true;
#else
// Files there are told apart by name only: each icon is committed at its turn.
constexpr bool kWorkersCommit = false;
#endif

// The plain icon's steps with -n: the icon is written only where there is none, also when
// one appears while it is being made (then the write fails with FileError::Exists).
class NewIconSteps final : public ConvertSteps {
 public:
  IconWriteResult Write(const IconObject& icon, std::string_view outputPath) override {
    FileReplacement file;
    const FileError opened = file.Begin(outputPath);
    if (opened != FileError::None) return {IconWriteError::CannotCreate, opened};
    const IconObject* icons[] = {&icon};
    const IconWriteResult result = WriteIconsToStream(icons, file.Stream());
    if (!result.ok()) {
      file.Abandon();
      return result;
    }
    const FileError committed = file.Commit(FileReplacement::CommitMode::NewStaysNew);
    if (committed != FileError::None) return {IconWriteError::CannotReplace, committed};
    return {};
  }
};

// What the --hotspot check reads of each PNG: its header is in the first 33 bytes (one
// behind a long chunk is left to the file's turn).
constexpr std::size_t kHotspotLook = 4096;

// One run over its inputs.
class Batch {
 public:
  Batch(const Options& options, Console console)
      : options_(options),
        console_(console),
        out_(console.Out),
        progress_(console.Err, console.ErrIsTerminal && !options.Quiet) {
    entries_ = options.MultiSize.Active() || options.WritesCursors();
    if (options.MultiSize.SizesGiven) recipe_.Sizes = options.MultiSize.Sizes;
    recipe_.Png = options.MultiSize.Png;
    recipe_.Cursor = options.WritesCursors();
    recipe_.HotspotX = options.HotspotX;
    recipe_.HotspotY = options.HotspotY;
  }

  int Go() {
    if (!options_.OutputFolder.empty()) {
      const PathKind kind = TestPath(options_.OutputFolder);
      if (kind == PathKind::File) {
        Message(options_.OutputFolder, "not a folder");
        return 1;
      }
      if (kind == PathKind::Missing) {
        std::error_code error;
        std::filesystem::create_directories(FsPath(options_.OutputFolder), error);
        if (error || TestPath(options_.OutputFolder) != PathKind::Folder) {
          Message(options_.OutputFolder,
                  "cannot make the folder: " +
                      ReasonText(error ? error : std::make_error_code(std::errc::io_error)));
          return 1;
        }
        made_here_.insert(std::string(FolderOf(JoinPath(options_.OutputFolder, "icon"))));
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
    DropRepeatedJobs();
    if (options_.HotspotGiven) {
      if (const std::string outside = HotspotOutside(); !outside.empty()) {
        progress_.Clear();
        console_.Err << UsageErrorText(outside);
        return 2;
      }
    }

    for (const Job& job : jobs_)
      sources_.insert(same_.Key(job.Source));
    tally_.Files = jobs_.size();
    progress_.Converting(jobs_.size());
    const unsigned threads = JobThreads(options_.Jobs, jobs_.size(), entries_);
    if (threads > 1) {
      ConvertInParallel(threads);
    } else {
      ConvertHereOneByOne();
    }
    progress_.Show(jobs_.size());
    progress_.Clear();
    const bool written = out_.Finish(console_.Err);
    if (const std::string last = tally_.LastLine(); !last.empty()) console_.Err << last;
    return all_converted_ && tally_.Failed == 0 && written ? 0 : 1;
  }

 private:
  // One write for the line, the progress line's erasing included.
  void Message(std::string_view path, std::string_view text) {
    console_.Err << progress_.Cleared() + MessageLine(path, text) << std::flush;
  }
  void Fail(std::string_view path, std::string_view text) {
    ++tally_.Failed;
    Message(path, text);
  }
  void Skip(const Job& job) {
    ++tally_.Skipped;
    if (options_.Verbose) {
      Message(job.Source, "skipped: " + ShowPath(job.Icon) + " is there already (--no-clobber)");
    }
  }

  // The same PNG given again for the same icon (by name: the same path, however spelled)
  // is converted once.
  void DropRepeatedJobs() {
    if (jobs_.size() < 2) return;
    std::unordered_set<std::string> seen;
    std::vector<Job> kept;
    kept.reserve(jobs_.size());
    for (Job& job : jobs_) {
      if (seen.insert(same_.Key(job.Source) + '\0' + same_.Key(job.Icon)).second) {
        kept.push_back(std::move(job));
      }
    }
    jobs_ = std::move(kept);
  }

  // With --hotspot, the first picture too small to hold it: a usage error's text, or empty.
  // Pictures whose header cannot be read here fail at their turn.
  std::string HotspotOutside() const {
    for (const Job& job : jobs_) {
      std::int32_t width = 0, height = 0;
      if (!ReadPngSize({job.Source, nullptr}, width, height, kHotspotLook).empty() || width == 0)
        continue;
      if (options_.HotspotX >= static_cast<std::uint32_t>(width) ||
          options_.HotspotY >= static_cast<std::uint32_t>(height)) {
        return "option --hotspot " + std::to_string(options_.HotspotX) + "," +
               std::to_string(options_.HotspotY) + " lies outside " + ShowPath(job.Source) + " (" +
               std::to_string(width) + " x " + std::to_string(height) + " pixels)";
      }
    }
    return {};
  }

  // Why the icon of a job must not be written in this run, or empty. Repeated: the job's
  // PNG is the very file an icon of this run was written from, into the same icon (under
  // other names); it is done already.
  std::string Refusal(const Job& job, const std::string& key, bool& repeated) {
    repeated = false;
    const std::string icon = ShowPath(job.Icon);
    if (const auto it = by_name_.find(key); it != by_name_.end()) {
      if (same_.Same(job.Source, written_[it->second])) {
        repeated = true;
        return {};
      }
      return "not converted: its icon " + icon + " was written from " +
             ShowPath(written_[it->second]) + " earlier in this run";
    }
    if (const auto identity = SameFiles::IdentityOf(job.Icon)) {
      met_existing_icon_ = true;
      // Only now, with a file already in the icon's place, do the icons written so far
      // need to be known by their files (each is looked at once in a run).
      for (; identified_ < written_icons_.size(); ++identified_) {
        if (const auto written = SameFiles::IdentityOf(written_icons_[identified_]))
          by_identity_.insert_or_assign(*written, identified_);
      }
      if (const auto it = by_identity_.find(*identity); it != by_identity_.end()) {
        // Unless another program has replaced that icon since: then the file is no icon
        // of this run any more (and its number may even have gone to a new file).
        if (SameFiles::IdentityOf(written_icons_[it->second]) == identity) {
          if (same_.Same(job.Source, written_[it->second])) {
            repeated = true;
            return {};
          }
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

  // The folder of a job's icon made where it is missing: the reason for people when it
  // cannot be, or empty.
  std::string MakeFolderOf(const Job& job) {
    const std::string folder(FolderOf(job.Icon));
    if (folder.empty() || made_folders_.count(folder) != 0) return {};
    std::error_code error;
    const bool made = std::filesystem::create_directories(FsPath(folder), error);
    if (error) return "cannot make the folder " + ShowPath(folder) + ": " + ReasonText(error);
    made_folders_.insert(folder);
    if (made) made_here_.insert(folder);
    return {};
  }

  // A job's turn, in the order of the run: refused, or its folder made and its icon
  // written, and what it did told. ahead is its conversion done on a worker, not committed
  // yet (none: it is done here and now).
  void Convert(const Job& job, const std::string& key, WorkerJob* ahead) {
    const auto drop = [ahead] {
      if (ahead != nullptr) ahead->File.Abandon();
    };
    if (ahead != nullptr && ahead->CommitHere && ahead->Written) {
      // Its worker has committed its icon already: unless that did not work, or the file
      // has been replaced since, what remains is to tell it.
      if (ahead->Committed == FileError::Exists) {
        met_existing_icon_ = true;
        if (options_.NoClobber) return Skip(job);
        ahead->Again = true;  // converted here at its turn, as any icon that is there
      } else if (ahead->Committed != FileError::None) {
        return Fail(job.Source,
                    "cannot write " + ShowPath(job.Icon) + ": " + FileErrorText(ahead->Committed));
      } else if (met_existing_icon_ && !StillItsFile(job, *ahead)) {
        ahead->Again = true;
      } else {
        return Done(job, key, ahead->Result.Width, ahead->Result.Height,
                    std::move(ahead->Made.Warnings));
      }
    }
    bool repeated = false;
    const std::string refusal = Refusal(job, key, repeated);
    if (repeated) {
      drop();
      --tally_.Files;  // the same input again: no file of its own
      return;
    }
    if (!refusal.empty()) {
      drop();
      return Fail(job.Source, refusal);
    }
    if (options_.NoClobber && TestPath(job.Icon) != PathKind::Missing) {
      drop();
      return Skip(job);
    }
    if (job.MakeFolder) {
      if (const std::string error = MakeFolderOf(job); !error.empty()) {
        drop();
        return Fail(job.Source, error);
      }
    }
    bool skipped = false;
    std::int32_t width = 0, height = 0;
    std::vector<std::string> warnings;
    if (entries_) {
      EntriesResult made = ahead != nullptr && !ahead->Again
                               ? CommittedEntries(job, *ahead, skipped)
                               : EntriesHere(job, skipped);
      if (skipped) return Skip(job);
      if (made.Result != EntriesResult::Outcome::Made) return Fail(job.Source, made.Error);
      warnings = std::move(made.Warnings);
    } else {
      const ConvertResult result =
          ahead != nullptr && !ahead->Again ? Committed(job, *ahead) : ConvertHere(job);
      if (options_.NoClobber && result.Write.File == FileError::Exists) return Skip(job);
      if (!result.ok()) return Fail(job.Source, ConvertResultText(result, ShowPath(job.Icon)));
      width = result.Width;
      height = result.Height;
    }
    Done(job, key, width, height, std::move(warnings));
  }

  // A job's icon written: it is known as this run's, and its warnings and -v line told.
  void Done(const Job& job, const std::string& key, std::int32_t width, std::int32_t height,
            std::vector<std::string> warnings) {
    by_name_.emplace(key, written_.size());
    written_.push_back(job.Source);
    written_icons_.push_back(job.Icon);

    if (!options_.Quiet) {
      for (const std::string& warning : warnings)
        Message(job.Source, "warning: " + warning);
    }
    if (!options_.Quiet && (width > 256 || height > 256)) {
      Message(job.Source, "warning: " + std::to_string(width) + " x " + std::to_string(height) +
                              " pixels; few programs show icons over 256 pixels");
    }
    if (options_.Verbose) {
      progress_.Clear();
      out_.Line(ShowPath(job.Icon));
    }
  }

  // Whether the icon a worker committed is still the file under its name: another job
  // of the run may have written over it since, where two names lead to one file (a link, a
  // case-insensitive file system); then the run goes on as if it had not been committed.
  bool StillItsFile(const Job& job, const WorkerJob& ahead) const {
    const auto now = SameFiles::IdentityOf(job.Icon);
    return ahead.Identified && now && now->Device == ahead.Device && now->Inode == ahead.Inode;
  }

  void ConvertHereOneByOne() {
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
      progress_.Show(i);
      Convert(jobs_[i], same_.Key(jobs_[i].Icon), nullptr);
    }
  }

  ConvertResult ConvertHere(const Job& job) {
    if (options_.NoClobber) {
      NewIconSteps steps;
      return converter_.ConvertFile(job.Source, job.Icon, FailedPngPolicy::WriteNothing, kPngDecode,
                                    steps);
    }
    return converter_.ConvertFile(job.Source, job.Icon, FailedPngPolicy::WriteNothing, kPngDecode);
  }

  // What a worker's conversion comes to once its icon is committed.
  ConvertResult Committed(const Job& job, WorkerJob& ahead) {
    if (!ahead.Written) return ahead.Result;
    // An icon missing when the worker began stays missing until now, or the file that has
    // appeared meanwhile is replaced as it would have been here: with its owner, mode and
    // attributes (with -n it is left alone).
    const FileError committed = ahead.File.Commit(FileReplacement::CommitMode::NewStaysNew);
    if (committed == FileError::Exists) {
      if (!options_.NoClobber) return ConvertHere(job);
      ConvertResult result = ahead.Result;
      result.Write = {IconWriteError::CannotReplace, FileError::Exists};
      return result;
    }
    ConvertResult result = ahead.Result;
    if (committed != FileError::None) {
      result.Outcome = ConvertOutcome::WriteFailed;
      result.Write = {IconWriteError::WriteFailed, committed};
    }
    return result;
  }

  // The icon of several entries (or a cursor) made and written here.
  EntriesResult EntriesHere(const Job& job, bool& skipped) {
    EntriesResult made = MakeEntries({job.Source, nullptr}, recipe_);
    if (made.Result != EntriesResult::Outcome::Made) return made;
    std::vector<std::uint8_t> file;
    std::string error = EntriesFile(made.Entries, recipe_.Cursor, file);
    made.Entries.clear();
    if (error.empty()) {
      FileError written = FileError::None;
      error = WriteWholeFile(job.Icon, file, options_.NoClobber, &written);
      if (options_.NoClobber && written == FileError::Exists) {
        skipped = true;
        return made;
      }
    }
    if (!error.empty()) {
      made.Result = EntriesResult::Outcome::Failed;
      made.Error = std::move(error);
    }
    return made;
  }

  EntriesResult CommittedEntries(const Job& job, WorkerJob& ahead, bool& skipped) {
    if (!ahead.Written) return std::move(ahead.Made);
    const FileError committed = ahead.File.Commit(FileReplacement::CommitMode::NewStaysNew);
    if (committed == FileError::Exists) {
      if (!options_.NoClobber) return EntriesHere(job, skipped);
      skipped = true;
      return std::move(ahead.Made);
    }
    if (committed != FileError::None) {
      ahead.Made.Result = EntriesResult::Outcome::Failed;
      ahead.Made.Error = "cannot write " + ShowPath(job.Icon) + ": " + FileErrorText(committed);
    }
    return std::move(ahead.Made);
  }

  // What a job reads and writes, as far as another job in flight could change it.
  struct Footprint {
    std::size_t Index = 0;
    std::string IconKey, SourceKey;
    std::optional<SameFiles::Identity> IconFile, SourceFile;
    // Converted here at its turn with nothing in flight: its PNG is missing (another job
    // might make it), its folder cannot be made, or its icon is written in place.
    bool Alone = false;
    // Not converted at all: with -n, its icon is there already (told at its turn).
    bool Skip = false;
    // SourceFile not looked at yet (the PNG was listed in its folder).
    bool SourceLater = false;
  };

  // What a job reads and writes. sources_needed: the file of its PNG is looked at even
  // where the listing of its folder found it (as a file of its own): a job in flight
  // writes over a file that is there, which may be another name of it.
  Footprint FootprintOf(std::size_t index, bool sources_needed) {
    const Job& job = jobs_[index];
    Footprint print;
    print.Index = index;
    print.IconKey = same_.Key(job.Icon);
    print.SourceKey = same_.Key(job.Source);
    // The icon's folder is made now, before the job starts: where that fails, the job
    // tells why at its turn.
    if (job.MakeFolder && !MakeFolderOf(job).empty()) print.Alone = true;
#ifdef _WIN32
    (void)sources_needed;  // files are told apart by name only there
    print.Alone = print.Alone || TestPath(job.Source) != PathKind::File;
    print.Skip = options_.NoClobber && TestPath(job.Icon) != PathKind::Missing;
#else
    struct stat info;
    if (job.Listed && !sources_needed) {
      // There when its folder was read; its file is looked at only once another job
      // writes over a file (IdentifySources).
      print.SourceLater = true;
    } else if (::stat(job.Source.c_str(), &info) == 0) {
      print.SourceFile = SameFiles::IdentityFrom(info);
    } else {
      print.Alone = true;
    }
    // In a folder this run has made, only this run's icons are there: by a name of their
    // own (another job's would be in flight or done), or by another name of one file (a
    // file system that does not tell letter case apart), which the worker finds before it
    // commits the icon, and its turn then judges.
    if (made_here_.count(std::string(FolderOf(job.Icon))) == 0 &&
        ::stat(job.Icon.c_str(), &info) == 0) {
      print.IconFile = SameFiles::IdentityFrom(info);
      if (S_ISREG(info.st_mode) && info.st_nlink > 1) print.Alone = true;
      print.Skip = options_.NoClobber;
    }
#endif
    return print;
  }

  // The names and files of the jobs in flight, each counted once per job.
  class InFlight {
   public:
    void Add(const Footprint& print) { Count(print, 1); }
    void Remove(const Footprint& print) { Count(print, -1); }
    // A job in flight whose PNG's file has been looked at since it was added.
    void AddSourceFile(const SameFiles::Identity& file) { Change(source_files_, file, 1); }
    // Whether a job in flight writes over a file that is there.
    bool WritesOverAFile() const { return !icon_files_.empty(); }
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
    ConvertWorkers workers(threads, JobsMemory(threads), kPngDecode);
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
    // The files of the PNGs in flight that were not looked at when they started.
    const auto identify_sources = [&] {
#ifndef _WIN32
      for (Started& job : started) {
        if (!job.Print.SourceLater) continue;
        job.Print.SourceLater = false;
        struct stat info;
        if (::stat(jobs_[job.Print.Index].Source.c_str(), &info) != 0) continue;
        job.Print.SourceFile = SameFiles::IdentityFrom(info);
        in_flight.AddSourceFile(*job.Print.SourceFile);
      }
#endif
    };
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
      Footprint print = FootprintOf(i, in_flight.WritesOverAFile());
      // A job that writes over a file that is there must know whether a job in flight
      // reads it.
      if (print.IconFile) identify_sources();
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
      if (entries_) {
        work->Recipe = &recipe_;
        work->Cursor = recipe_.Cursor;
      }
      // A new icon whose name no earlier icon of the run took is committed by its worker
      // (the earlier jobs of its name are done by now: they would be in flight otherwise).
      work->CommitHere = kWorkersCommit && !print.IconFile && !print.Skip &&
                         by_name_.count(print.IconKey) == 0 && print.IconKey != print.SourceKey &&
                         sources_.count(print.IconKey) == 0;
      if (print.IconFile) met_existing_icon_ = true;
      in_flight.Add(print);
      if (print.Skip) {
        // Nothing to convert ahead: its turn tells.
        work->Again = true;
        work->Done = true;
      } else {
        workers.Start(*work);
      }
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
  bool entries_ = false;  // icons of entries (MakeEntries), not the plain icon
  EntryJob recipe_;
  std::vector<Job> jobs_;
  std::unordered_set<std::string> sources_;                 // every input, by name
  std::vector<std::string> written_;                        // the PNG of each icon written
  std::vector<std::string> written_icons_;                  // and the icon's path
  std::size_t identified_ = 0;                              // how many of them by_identity_ holds
  std::unordered_map<std::string, std::size_t> by_name_;    // icon written: its PNG's index
  std::map<SameFiles::Identity, std::size_t> by_identity_;  // the same, by the file itself
  std::unordered_set<std::string> made_folders_;            // the icons' folders made so far
  std::unordered_set<std::string> made_here_;               // those that were not there
  bool all_converted_ = true;                               // no problem finding the inputs
  // An icon was found in its place (before the run, or made by another job or program):
  // from then on the icons workers committed are checked to be still theirs at their turn.
  bool met_existing_icon_ = false;
  Tally tally_;
};

}  // namespace

int ConvertEach(const Options& options, Console console) {
  return Batch(options, console).Go();
}

}  // namespace pixvue::cli
