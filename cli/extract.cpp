#include "cli/extract.h"

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "cli/batch_support.h"
#include "cli/inputs.h"
#include "cli/multi_size.h"
#include "cli/paths.h"
#include "icon/icon_reader.h"
#include "icon/png_encoder.h"
#include "platform/files.h"

namespace pixvue::cli {
namespace {

// An icon file's first bytes: a PNG's signature, the reserved field, the type and the count.
std::string LookAtIcon(std::span<const std::uint8_t> head, bool whole) {
  if (whole || head.size() < 6) return {};
  IconDirectory none;
  const IconReadResult read = ReadIconFile(head.first(6), none);
  if (read.Error == IconReadError::PngFile || read.Error == IconReadError::BadReserved ||
      read.Error == IconReadError::BadType || read.Error == IconReadError::NoEntries) {
    return read.Text;
  }
  return {};
}

// Reads a whole icon or cursor file, into file.Bytes, and its directory; the reason for
// people on failure. A file whose first bytes show it is no icon is read no further.
std::string ReadIcon(std::string_view path, FileHead& file, IconDirectory& directory) {
  if (std::string reason = ReadHead(path, 4096, file); !reason.empty()) return reason;
  if (std::string reason = LookAtIcon(file.Bytes, file.Whole()); !reason.empty()) return reason;
  if (std::string reason = ReadRest(file); !reason.empty()) return reason;
  const IconReadResult read = ReadIconFile(file.Bytes, directory);
  return read.ok() ? std::string() : read.Text;
}

// An icon file read and each entry made a PNG file: the work that is done ahead, on the
// worker threads, while the files are written in the order of the run.
struct PreparedEntry {
  std::string Fault;  // why the entry was not read, for people; empty when it was
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::vector<std::uint8_t> Png;
};
struct PreparedFile {
  std::string Reason;     // why the file could not be read (then it has no entries)
  bool Deferred = false;  // too large for a worker: prepared on the main thread at its turn
  std::vector<PreparedEntry> Entries;
};

// What a worker takes on at most: a file of this size, and a picture of this size at four
// bytes a pixel; larger ones are prepared on the main thread, one at a time.
constexpr std::uint64_t kWorkerFileBytes = 16u << 20;
constexpr std::uint64_t kWorkerPictureBytes = 16u << 20;
// How many files may be prepared ahead of the one taken last, per thread: fewer than for
// converting, as each holds all its entries' PNGs in memory until its turn.
constexpr std::size_t kExtractAheadPerThread = 4;

PreparedFile Prepare(const std::string& path, bool on_worker) {
  PreparedFile prepared;
  if (on_worker) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(FsPath(path), error);
    if (!error && size > kWorkerFileBytes) {
      prepared.Deferred = true;
      return prepared;
    }
  }
  FileHead file;
  IconDirectory directory;
  if (std::string reason = ReadIcon(path, file, directory); !reason.empty()) {
    prepared.Reason = std::move(reason);
    return prepared;
  }
  if (on_worker) {
    for (const IconEntryInfo& entry : directory.Entries) {
      if (entry.Fault.ok() && std::uint64_t{4} * static_cast<std::uint64_t>(entry.Width) *
                                      static_cast<std::uint64_t>(entry.Height) >
                                  kWorkerPictureBytes) {
        prepared.Deferred = true;
        return prepared;
      }
    }
  }
  const std::span<const std::uint8_t> bytes = file.Bytes;
  prepared.Entries.resize(directory.Entries.size());
  for (std::size_t i = 0; i < directory.Entries.size(); ++i) {
    const IconEntryInfo& entry = directory.Entries[i];
    PreparedEntry& out = prepared.Entries[i];
    DecodedImage picture;
    const IconReadResult read =
        DecodeIconEntry(bytes, entry, static_cast<std::int32_t>(i), picture);
    if (!read.ok()) {
      out.Fault = read.Text;
      continue;
    }
    out.Width = picture.Width;
    out.Height = picture.Height;
    if (entry.Format == IconEntryFormat::Png) {
      const auto stored = bytes.subspan(entry.Offset, entry.Bytes);  // as stored
      out.Png.assign(stored.begin(), stored.end());
    } else {
      const RgbaView view{
          picture.Width, picture.Height, {picture.Pixels.get(), picture.PixelBytes()}};
      // Workers encode each on their own thread alone: they make many at once.
      out.Png = EncodePng(view, PngEffort::Quick, !on_worker);
      if (out.Png.empty()) {
        out.Fault = "entry " + std::to_string(i) + ": not enough memory for its PNG file";
      }
    }
  }
  return prepared;
}

// The files of a run prepared ahead on worker threads, each taken at its turn. Workers
// keep at most a few files per thread ahead of the one taken last.
class Preparer {
 public:
  Preparer(std::span<const std::string> paths, unsigned threads)
      : paths_(paths), done_(paths.size()), ahead_(kExtractAheadPerThread * threads) {
    for (unsigned t = 0; t < threads; ++t) {
      try {
        threads_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        break;  // the threads the system gives do the work; with none, Take does it all
      }
    }
  }
  ~Preparer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_)
      thread.join();
  }
  Preparer(const Preparer&) = delete;
  Preparer& operator=(const Preparer&) = delete;

  // File i, prepared: taken in order, each once.
  PreparedFile Take(std::size_t i) {
    std::optional<PreparedFile> file;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      taken_ = i;
      changed_.notify_all();
      if (threads_.empty() || i >= next_) {
        if (i >= next_) next_ = i + 1;  // no worker has it: it is done here
      } else {
        changed_.wait(lock, [&] { return done_[i].has_value(); });
        file = std::move(done_[i]);
        done_[i].reset();
      }
    }
    if (!file || file->Deferred) return Prepare(paths_[i], false);
    return std::move(*file);
  }

 private:
  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock,
                    [&] { return stop_ || (next_ < paths_.size() && next_ < taken_ + ahead_); });
      if (stop_) return;
      const std::size_t i = next_++;
      lock.unlock();
      PreparedFile file;
      try {
        file = Prepare(paths_[i], true);
      } catch (const std::bad_alloc&) {
        file = {};
        file.Deferred = true;  // tried again on the main thread, alone
      }
      lock.lock();
      done_[i] = std::move(file);
      changed_.notify_all();
    }
  }

  std::span<const std::string> paths_;
  std::vector<std::optional<PreparedFile>> done_;
  std::size_t ahead_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_ = 0;   // the next file no one has taken on
  std::size_t taken_ = 0;  // the file the main thread waits for or took last
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

class Extraction {
 public:
  Extraction(const Options& options, std::ostream& out, std::ostream& err)
      : options_(options), out_(out), err_(err) {}

  int Go(std::span<const std::string> files) {
    if (!options_.OutputFolder.empty()) {
      const PathKind kind = TestPath(options_.OutputFolder);
      if (kind == PathKind::File) {
        Fail(options_.OutputFolder, "not a folder");
        return 1;
      }
      if (kind == PathKind::Missing) {
        std::error_code error;
        std::filesystem::create_directories(FsPath(options_.OutputFolder), error);
        if (error) {
          Fail(options_.OutputFolder, "cannot make the folder: " + ReasonText(error));
          return 1;
        }
      }
    }
    // The icons the run reads are never replaced by a picture it writes; the same file
    // given twice is read once.
    std::vector<std::string> unique;
    for (const std::string& file : files) {
      const bool new_name = inputs_.insert(same_.Key(file)).second;
      const auto identity = SameFiles::IdentityOf(file);
      const bool new_file = !identity || input_files_.insert(*identity).second;
      if (new_name && new_file) unique.push_back(file);
    }
    // Read and made PNG files ahead on the threads; written here, in order, as with -j 1.
    const unsigned threads = JobThreads(options_.Jobs, unique.size());
    if (threads > 1) {
      Preparer preparer(unique, threads);
      for (std::size_t i = 0; i < unique.size(); ++i)
        Commit(unique[i], preparer.Take(i));
    } else {
      for (const std::string& file : unique)
        Commit(file, Prepare(file, false));
    }
    const bool arrived = out_.Finish(err_);
    return all_ && arrived ? 0 : 1;
  }

 private:
  void Fail(std::string_view path, std::string_view reason) {
    all_ = false;
    out_.Stream().flush();
    err_ << MessageLine(path, reason) << std::flush;
  }

  void Skip(std::string_view path, std::size_t entry, const std::string& target) {
    if (!options_.Verbose) return;
    out_.Stream().flush();
    err_ << MessageLine(path, "entry " + std::to_string(entry) + ": skipped: " + ShowPath(target) +
                                  " is there already (--no-clobber)")
         << std::flush;
  }

  // A prepared file's turn: its faults told, each picture named and written.
  void Commit(const std::string& path, const PreparedFile& file) {
    if (!file.Reason.empty()) return Fail(path, file.Reason);
    const std::string stem = LastExtensionIconName(path, PathStyle::Native, "");
    const std::string folder =
        options_.OutputFolder.empty() ? std::string(FolderOf(path)) : options_.OutputFolder;
    std::unordered_set<std::string> taken;
    for (std::size_t i = 0; i < file.Entries.size(); ++i) {
      const PreparedEntry& entry = file.Entries[i];
      if (!entry.Fault.empty()) {
        Fail(path, entry.Fault);
        continue;
      }
      const std::string size = std::to_string(entry.Width) + "x" + std::to_string(entry.Height);
      std::string name = stem + "-" + size + ".png";
      if (!taken.insert(name).second) {
        name = stem + "-" + size + "-" + std::to_string(i) + ".png";
        taken.insert(name);
      }
      Write(path, i, JoinPath(folder, name), entry.Png);
    }
  }

  // Why the picture of the entry must not be written to target in this run, or empty.
  std::string Refusal(std::size_t entry, const std::string& target, const std::string& key) {
    const std::string shown = ShowPath(target);
    const std::string what = "entry " + std::to_string(entry) + ": not written: ";
    if (const auto it = written_.find(key); it != written_.end()) {
      return what + shown + " was written from " + it->second + " earlier in this run";
    }
    const auto identity = SameFiles::IdentityOf(target);
    if (identity) {
      if (const auto it = written_files_.find(*identity); it != written_files_.end()) {
        // Unless another program has replaced it since.
        if (SameFiles::IdentityOf(it->second.first) == identity) {
          return what + shown + " is the file written from " + it->second.second +
                 " earlier in this run";
        }
      }
    }
    if (inputs_.count(key) != 0 || (identity && input_files_.count(*identity) != 0)) {
      return what + shown + " would replace a file this run reads";
    }
    return {};
  }

  void Write(const std::string& path, std::size_t entry, const std::string& target,
             std::span<const std::uint8_t> png) {
    const std::string key = same_.Key(target);
    if (const std::string refusal = Refusal(entry, target, key); !refusal.empty()) {
      return Fail(path, refusal);
    }
    // -n: a file that is there, or appears before this one takes its place, is kept.
    if (options_.NoClobber && TestPath(target) != PathKind::Missing)
      return Skip(path, entry, target);
    FileError written = FileError::None;
    if (const std::string error = WriteWholeFile(target, png, options_.NoClobber, &written);
        !error.empty()) {
      if (options_.NoClobber && written == FileError::Exists) return Skip(path, entry, target);
      return Fail(path, "entry " + std::to_string(entry) + ": " + error);
    }
    const std::string from = ShowPath(path) + " entry " + std::to_string(entry);
    written_.emplace(key, from);
    if (const auto identity = SameFiles::IdentityOf(target)) {
      written_files_[*identity] = {target, from};
    }
    if (options_.Verbose) out_.Line(ShowPath(target));
  }

  const Options& options_;
  SameFiles same_;
  Output out_;
  std::ostream& err_;
  bool all_ = true;
  std::unordered_set<std::string> inputs_;
  std::set<SameFiles::Identity> input_files_;
  std::unordered_map<std::string, std::string> written_;  // by name: where it came from
  std::map<SameFiles::Identity, std::pair<std::string, std::string>> written_files_;
};

}  // namespace

int ListIcons(std::span<const std::string> files, std::ostream& out, std::ostream& err) {
  Output output(out);
  bool all = true;
  for (const std::string& path : files) {
    FileHead file;
    IconDirectory directory;
    if (const std::string reason = ReadIcon(path, file, directory); !reason.empty()) {
      out.flush();
      err << MessageLine(path, reason) << std::flush;
      all = false;
      continue;
    }
    const std::vector<IconEntryInfo>& entries = directory.Entries;
    const bool cursor = directory.Type == IconFileType::Cursor;
    std::string text = ShowPath(path) + ": " + std::to_string(entries.size()) +
                       (entries.size() == 1 ? " image" : " images") + '\n';
    std::string faults;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const IconEntryInfo& e = entries[i];
      text += "  " + std::to_string(i) + ": ";
      if (!e.Fault.ok()) {
        text += "cannot be read\n";
        faults += MessageLine(path, e.Fault.Text);
        continue;
      }
      text += std::to_string(e.Width) + " x " + std::to_string(e.Height) + ", " +
              std::to_string(e.BitCount) + "-bit, " +
              (e.Format == IconEntryFormat::Png ? "PNG" : "bitmap") + ", " +
              std::to_string(e.Bytes) + " bytes";
      if (cursor) {
        text += ", hotspot " + std::to_string(e.HotspotX) + "," + std::to_string(e.HotspotY);
      }
      text += '\n';
    }
    output.Stream() << text;
    if (!faults.empty()) {
      out.flush();
      err << faults << std::flush;
      all = false;
    }
  }
  return output.Finish(err) && all ? 0 : 1;
}

int ExtractIcons(std::span<const std::string> files, const Options& options, std::ostream& out,
                 std::ostream& err) {
  return Extraction(options, out, err).Go(files);
}

}  // namespace pixvue::cli
