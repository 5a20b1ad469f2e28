// One icon from all the PNGs given (-o FILE.ico, FILE.cur or -): an entry per picture at
// its own size, or with --sizes each size from the smallest picture at least that large.
#include <algorithm>
#include <deque>
#include <filesystem>
#include <iterator>
#include <memory>
#include <unordered_set>

#include "cli/batch_support.h"
#include "cli/batches.h"
#include "cli/convert_workers.h"
#include "cli/entries.h"
#include "cli/inputs.h"
#include "cli/multi_size.h"
#include "cli/paths.h"
#include "platform/files.h"

namespace pixvue::cli {
namespace {

// One picture of the icon.
struct Input {
  explicit Input(std::string path) : Path(std::move(path)) {}
  std::string Path;                    // as given; "-" is standard input
  std::int32_t Width = 0, Height = 0;  // from its header, where it could be read there
  std::string Error;                   // why it is not in the icon, once known
  std::vector<std::string> Warnings;
  std::vector<std::int32_t> Sizes;  // with --sizes: the sizes made from it
  bool Used = true;                 // without --sizes, or when some size is made from it
  std::vector<IconEntry> Entries;

  std::int32_t Longer() const { return std::max(Width, Height); }
  bool Known() const { return Error.empty() && Width > 0; }
};

// Larger first: by the longer side, then by the pixels, then by width.
bool LargerFirst(std::int32_t w1, std::int32_t h1, std::int32_t w2, std::int32_t h2) {
  if (std::max(w1, h1) != std::max(w2, h2)) return std::max(w1, h1) > std::max(w2, h2);
  const auto a1 = static_cast<std::int64_t>(w1) * h1, a2 = static_cast<std::int64_t>(w2) * h2;
  if (a1 != a2) return a1 > a2;
  return w1 > w2;
}

class IntoOne {
 public:
  IntoOne(const Options& options, Console console)
      : options_(options),
        console_(console),
        out_(console.Out),
        progress_(console.Err, console.ErrIsTerminal && !options.Quiet),
        to_standard_output_(options.OutputFile == "-") {}

  int Go() {
    const bool counting = options_.Recursive || !options_.FilesFrom.empty();
    GatherReport report;
    report.Problem = [this](std::string_view path, std::string_view reason) {
      Message(path, reason);
    };
    if (counting) report.Found = [this](std::size_t found) { progress_.Found(found); };
    std::vector<Job> jobs;
    const bool all_found = GatherInputs(options_, console_.In, jobs, report);
    if (counting) progress_.FoundAll(jobs.size());
    TakeInputs(jobs);
    tally_.Files = inputs_.size();
    if (inputs_.empty()) return Finish(1);

    if (!to_standard_output_) {
      if (options_.NoClobber && TestPath(options_.OutputFile) != PathKind::Missing) {
        return SkipAll();
      }
      for (const Input& input : inputs_) {
        if (input.Path != "-" && same_.Same(input.Path, options_.OutputFile)) {
          AboutIcon("not written: it is one of the PNG files given");
          tally_.Failed = tally_.Files;
          return Finish(1);
        }
      }
    }
    ReadSizes();
    if (options_.HotspotGiven) {
      if (const std::string outside = HotspotOutside(); !outside.empty()) {
        progress_.Clear();
        console_.Err << UsageErrorText(outside);
        return 2;
      }
    }
    RefuseSameSizes();
    if (options_.MultiSize.SizesGiven) PlanSizes();
    if (!icon_error_.empty()) {
      AboutIcon("not written: " + icon_error_);
      tally_.Failed = tally_.Files;
      return Finish(1);
    }
    MakeAllEntries();
    // Pictures whose size only their decode told.
    if (!options_.MultiSize.SizesGiven) RefuseSameSizes();

    for (const Input& input : inputs_) {
      if (!input.Error.empty()) {
        Fail(input.Path, input.Error);
      } else if (!options_.Quiet) {
        for (const std::string& warning : input.Warnings)
          Message(input.Path, "warning: " + warning);
      }
    }
    if (!options_.Quiet) {
      for (const std::string& warning : warnings_)
        AboutIcon("warning: " + warning);
    }
    if (tally_.Failed > 0 || !all_found) {
      AboutIcon(std::string("not written: ") + (tally_.Failed > 0
                                                    ? "not every PNG could be converted"
                                                    : "not every input could be found"));
      if (tally_.Failed == 0) tally_.Failed = tally_.Files;
      return Finish(1);
    }
    return Write();
  }

 private:
  void Message(std::string_view path, std::string_view text) {
    console_.Err << progress_.Cleared() + MessageLine(path, text) << std::flush;
  }
  void Fail(std::string_view path, std::string_view text) {
    ++tally_.Failed;
    Message(path, text);
  }
  // A line about the icon itself.
  void AboutIcon(std::string_view text) {
    if (!to_standard_output_) return Message(options_.OutputFile, text);
    console_.Err << progress_.Cleared() + kProgramName + ": standard output: " + std::string(text) +
                        '\n'
                 << std::flush;
  }

  int Finish(int status) {
    progress_.Clear();
    const bool written = out_.Finish(console_.Err);
    if (const std::string last = tally_.LastLine(); !last.empty()) console_.Err << last;
    return written ? status : 1;
  }

  // The inputs, each file once (by name and, where the system tells, by the file itself);
  // standard input read whole.
  void TakeInputs(std::vector<Job>& jobs) {
    std::unordered_set<std::string> seen;
    std::vector<SameFiles::Identity> files;
    for (Job& job : jobs) {
      if (job.Source == "-") {
        if (!seen.insert("-").second) continue;
        inputs_.emplace_back("-");
        ReadStandardInput(inputs_.back());
        continue;
      }
      if (!seen.insert(same_.Key(job.Source)).second) continue;
      if (const auto identity = SameFiles::IdentityOf(job.Source)) {
        if (std::find(files.begin(), files.end(), *identity) != files.end()) continue;
        files.push_back(*identity);
      }
      inputs_.emplace_back(std::move(job.Source));
    }
  }

  void ReadStandardInput(Input& input) {
    if (console_.In == nullptr) {
      input.Error = "standard input is not available";
      return;
    }
    std::istream& in = *console_.In;
    char buffer[64 * 1024];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
      stdin_bytes_.insert(stdin_bytes_.end(), buffer, buffer + in.gcount());
      if (stdin_bytes_.size() > kMaxReadBytes) {
        input.Error = "cannot read: file too large";
        return;
      }
    }
    if (in.bad()) input.Error = "cannot read: input/output error";
  }

  PngSource SourceOf(const Input& input) const {
    return {input.Path, input.Path == "-" ? &stdin_bytes_ : nullptr};
  }

  void ReadSizes() {
    for (Input& input : inputs_) {
      if (input.Error.empty())
        input.Error = ReadPngSize(SourceOf(input), input.Width, input.Height);
    }
  }

  // The picture the hotspot is given in: the largest one.
  const Input* Largest() const {
    const Input* largest = nullptr;
    for (const Input& input : inputs_) {
      if (input.Known() && (largest == nullptr || LargerFirst(input.Width, input.Height,
                                                              largest->Width, largest->Height))) {
        largest = &input;
      }
    }
    return largest;
  }

  std::string HotspotOutside() const {
    const Input* largest = Largest();
    if (largest == nullptr) return {};
    if (options_.HotspotX < static_cast<std::uint32_t>(largest->Width) &&
        options_.HotspotY < static_cast<std::uint32_t>(largest->Height)) {
      return {};
    }
    return "option --hotspot " + std::to_string(options_.HotspotX) + "," +
           std::to_string(options_.HotspotY) + " lies outside " + ShowPath(largest->Path) + " (" +
           SizeText(largest->Width, largest->Height) + "), the largest picture given";
  }

  // Two pictures of one size are one image too many: the later one fails, naming both.
  void RefuseSameSizes() {
    for (std::size_t i = 0; i < inputs_.size(); ++i) {
      if (!inputs_[i].Known()) continue;
      for (std::size_t k = 0; k < i; ++k) {
        if (inputs_[k].Known() && inputs_[k].Width == inputs_[i].Width &&
            inputs_[k].Height == inputs_[i].Height) {
          inputs_[i].Error = SizeText(inputs_[i].Width, inputs_[i].Height) + ", as " +
                             ShowPath(inputs_[k].Path) + ": an icon holds one image of each size";
          break;
        }
      }
    }
  }

  // Each size asked for from the smallest picture at least that large (its longer side),
  // one of exactly that size used as it is: among pictures of the same longer side a
  // square one first, then the one of more pixels. Sizes above the largest picture are
  // left out; a picture no size is made from is only checked.
  void PlanSizes() {
    std::vector<std::int32_t> sizes = options_.MultiSize.Sizes;
    std::sort(sizes.begin(), sizes.end(), std::greater<>());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    std::vector<std::int32_t> left_out;
    for (const std::int32_t size : sizes) {
      Input* best = nullptr;
      for (Input& input : inputs_) {
        if (!input.Known() || input.Longer() < size) continue;
        const auto better = [&](const Input& a, const Input& b) {
          if (a.Longer() != b.Longer()) return a.Longer() < b.Longer();
          if ((a.Width == a.Height) != (b.Width == b.Height)) return a.Width == a.Height;
          return static_cast<std::int64_t>(a.Width) * a.Height >
                 static_cast<std::int64_t>(b.Width) * b.Height;
        };
        if (best == nullptr || better(input, *best)) best = &input;
      }
      if (best == nullptr) {
        left_out.push_back(size);
      } else {
        best->Sizes.push_back(size);
      }
    }
    bool any_known = false;
    for (Input& input : inputs_) {
      input.Used = !input.Sizes.empty();
      any_known = any_known || input.Known();
      if (input.Known() && !input.Used) {
        input.Warnings.push_back(SizeText(input.Width, input.Height) +
                                 ": not used, every size asked for is made from another picture");
      }
    }
    if (!left_out.empty() && any_known) {
      const Input* largest = Largest();
      if (left_out.size() == sizes.size()) {
        icon_error_ = "every size asked for is larger than the largest picture given (" +
                      SizeText(largest->Width, largest->Height) + "); pictures are not scaled up";
        return;
      }
      warnings_.push_back(
          std::string("size") + (left_out.size() > 1 ? "s " : " ") + JoinSizes(left_out) +
          " left out: larger than every picture given (the largest is " +
          SizeText(largest->Width, largest->Height) + "; pictures are not scaled up)");
    }
  }

  // The recipe of one input: its sizes (or its own size), the icon's policy and hotspot.
  EntryJob RecipeOf(const Input& input) const {
    EntryJob recipe;
    recipe.Sizes = input.Sizes;
    recipe.FitSizes = false;
    recipe.Png = options_.MultiSize.Png;
    recipe.Cursor = options_.WritesCursors();
    recipe.HotspotX = options_.HotspotX;
    recipe.HotspotY = options_.HotspotY;
    if (const Input* largest = Largest()) {
      recipe.HotspotWidth = largest->Width;
      recipe.HotspotHeight = largest->Height;
    }
    recipe.CheckOnly = !input.Used;
    return recipe;
  }

  // Every picture decoded and made into its entries: on the threads of -j, those too
  // large for their memory here, one at a time.
  void MakeAllEntries() {
    std::vector<std::size_t> todo;
    for (std::size_t i = 0; i < inputs_.size(); ++i) {
      // A picture whose header lay out of reach of a first look is judged by its decode.
      if (inputs_[i].Error.empty()) todo.push_back(i);
    }
    recipes_.resize(inputs_.size());
    for (const std::size_t i : todo)
      recipes_[i] = RecipeOf(inputs_[i]);
    progress_.Converting(todo.size());
    const unsigned threads = JobThreads(options_.Jobs, todo.size(), true);
    std::unique_ptr<ConvertWorkers> workers;
    if (threads > 1) {
      workers = std::make_unique<ConvertWorkers>(threads, JobsMemory(threads));
      if (workers->Threads() == 0) workers.reset();
    }
    std::deque<std::pair<std::size_t, std::unique_ptr<WorkerJob>>> started;
    const std::size_t most_ahead =
        workers ? std::min(kMostAhead, kAheadPerThread * workers->Threads()) : 0;
    std::size_t done = 0;
    const auto turn = [&] {
      auto& [index, work] = started.front();
      workers->Wait(*work);
      if (work->Again) {
        Here(index);
      } else {
        Take(index, std::move(work->Made));
      }
      started.pop_front();
      progress_.Show(++done);
    };
    for (const std::size_t i : todo) {
      if (!workers) {
        Here(i);
        progress_.Show(++done);
        continue;
      }
      while (started.size() >= most_ahead)
        turn();
      auto work = std::make_unique<WorkerJob>();
      work->Source = inputs_[i].Path;
      work->Order = i;
      work->Recipe = &recipes_[i];
      work->KeepEntries = true;
      work->Bytes = inputs_[i].Path == "-" ? &stdin_bytes_ : nullptr;
      workers->Start(*work);
      started.emplace_back(i, std::move(work));
    }
    while (!started.empty())
      turn();
    progress_.Clear();
  }

  void Here(std::size_t index) {
    EntryJob recipe = recipes_[index];
    recipe.Threads = 0;
    Take(index, MakeEntries(SourceOf(inputs_[index]), recipe));
  }

  void Take(std::size_t index, EntriesResult made) {
    Input& input = inputs_[index];
    if (made.Result != EntriesResult::Outcome::Made) {
      input.Error =
          made.Error.empty() ? "not enough memory for a picture of this size" : made.Error;
      return;
    }
    input.Width = made.Width;
    input.Height = made.Height;
    input.Warnings.insert(input.Warnings.end(), made.Warnings.begin(), made.Warnings.end());
    input.Entries = std::move(made.Entries);
  }

  int SkipAll() {
    tally_.Skipped = tally_.Files;
    if (options_.Verbose) {
      AboutIcon("skipped: it is there already (--no-clobber)");
    }
    return Finish(0);
  }

  int Write() {
    std::vector<IconEntry> entries;
    for (Input& input : inputs_) {
      for (IconEntry& entry : input.Entries)
        entries.push_back(std::move(entry));
      input.Entries.clear();
    }
    // Without --sizes, two pictures of one size were refused above; made from sizes, each
    // size is made once.
    std::stable_sort(entries.begin(), entries.end(), [](const IconEntry& a, const IconEntry& b) {
      return LargerFirst(a.Width, a.Height, b.Width, b.Height);
    });
    std::vector<std::uint8_t> file;
    if (std::string error = EntriesFile(entries, options_.WritesCursors(), file); !error.empty()) {
      AboutIcon("not written: " + error);
      tally_.Failed = tally_.Files;
      return Finish(1);
    }
    entries.clear();
    if (to_standard_output_) {
      out_.Stream().write(reinterpret_cast<const char*>(file.data()),
                          static_cast<std::streamsize>(file.size()));
      return Finish(0);
    }
    if (const std::string error = MakeFolder(); !error.empty()) {
      AboutIcon("not written: " + error);
      tally_.Failed = tally_.Files;
      return Finish(1);
    }
    FileError written = FileError::None;
    const std::string error =
        WriteWholeFile(options_.OutputFile, file, options_.NoClobber, &written);
    if (options_.NoClobber && written == FileError::Exists) return SkipAll();
    if (!error.empty()) {
      progress_.Clear();
      console_.Err << std::string(kProgramName) + ": " + error + '\n';
      tally_.Failed = tally_.Files;
      return Finish(1);
    }
    if (options_.Verbose) out_.Line(ShowPath(options_.OutputFile));
    return Finish(0);
  }

  // The icon's folder, made with its parents where it is missing.
  std::string MakeFolder() const {
    const std::string folder(FolderOf(options_.OutputFile));
    if (folder.empty() || TestPath(folder) == PathKind::Folder) return {};
    std::error_code error;
    std::filesystem::create_directories(FsPath(folder), error);
    if (error) return "cannot make the folder " + ShowPath(folder) + ": " + ReasonText(error);
    return {};
  }

  const Options& options_;
  Console console_;
  Output out_;
  Progress progress_;
  SameFiles same_;
  const bool to_standard_output_;
  std::vector<Input> inputs_;
  std::vector<EntryJob> recipes_;  // one for each input, where the workers find them
  std::vector<std::uint8_t> stdin_bytes_;
  std::vector<std::string> warnings_;  // the icon's own
  std::string icon_error_;             // why there can be no icon at all
  Tally tally_;
};

}  // namespace

int ConvertIntoOne(const Options& options, Console console) {
  return IntoOne(options, console).Go();
}

}  // namespace pixvue::cli
