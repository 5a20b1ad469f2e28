#include "cli/convert_workers.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "cli/multi_size.h"
#include "cli/paths.h"

namespace pixvue::cli {
namespace {

// Where a worker writes a job's icon: a temporary file, left uncommitted for the caller;
// one the worker commits itself is a new file only, whose name is not looked at first.
FileReplacement::Placement PlacementOf(const WorkerJob& job) {
  return job.CommitHere ? FileReplacement::Placement::NewOnly
                        : FileReplacement::Placement::TemporaryOnly;
}

}  // namespace

// What ConvertFile asks on a worker: memory from the shared budget, and the icon written
// to the job's replacement, which is left uncommitted.
class ConvertWorkers::Steps final : public ConvertSteps {
 public:
  Steps(ConvertWorkers& workers, WorkerJob& job) : workers_(workers), job_(job) {}
  ~Steps() override {
    if (granted_) workers_.Release(held_);
  }
  Steps(const Steps&) = delete;
  Steps& operator=(const Steps&) = delete;

  bool Admit(std::uint64_t bytes) override {
    if (!workers_.Admit(job_.Order, bytes)) return false;
    held_ = bytes;
    granted_ = true;
    return true;
  }

  IconWriteResult Write(const IconObject& icon, std::string_view outputPath) override {
    // The same steps as IconObject::SaveIconToFile, short of the commit.
    const FileError opened = job_.File.Begin(outputPath, PlacementOf(job_));
    if (opened == FileError::NeedsInPlace) job_.Again = true;
    if (opened != FileError::None) return {IconWriteError::CannotCreate, opened};
    const IconObject* icons[] = {&icon};
    const IconWriteResult result = WriteIconsToStream(icons, job_.File.Stream());
    if (!result.ok()) {
      job_.File.Abandon();
      return result;
    }
    job_.Written = true;
    return {};
  }

 private:
  ConvertWorkers& workers_;
  WorkerJob& job_;
  std::uint64_t held_ = 0;
  bool granted_ = false;
};

ConvertWorkers::ConvertWorkers(unsigned threads, std::uint64_t budget,
                               const PngDecodeOptions& decode)
    : budget_(budget), decode_(decode) {
  threads_.reserve(threads);
  for (unsigned i = 0; i < std::max(threads, 1u); ++i) {
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;  // the system gives no more threads: those there are do the work
    }
  }
}

ConvertWorkers::~ConvertWorkers() {
  {
    const std::lock_guard<std::mutex> locked(lock_);
    stopping_ = true;
    for (WorkerJob* job : queue_) {
      job->Again = true;
      job->Done = true;
    }
    queue_.clear();
  }
  work_.notify_all();
  memory_.notify_all();
  for (std::thread& thread : threads_)
    thread.join();
}

void ConvertWorkers::Start(WorkerJob& job) {
  {
    const std::lock_guard<std::mutex> locked(lock_);
    job.Done = false;
    queue_.push_back(&job);
    queued_.store(queue_.size(), std::memory_order_relaxed);
  }
  work_.notify_one();
}

bool ConvertWorkers::IsDone(const WorkerJob& job) {
  const std::lock_guard<std::mutex> locked(lock_);
  return job.Done;
}

void ConvertWorkers::Wait(WorkerJob& job) {
  std::unique_lock<std::mutex> locked(lock_);
  done_.wait(locked, [&job] { return job.Done; });
}

std::uint64_t ConvertWorkers::PeakBytes() {
  const std::lock_guard<std::mutex> locked(lock_);
  return peak_;
}

void ConvertWorkers::Work() {
  for (;;) {
    WorkerJob* job = nullptr;
    {
      // Jobs of small icons come every few microseconds: a thread that finds none waits a
      // moment for the next before it sleeps, so that handing one over seldom has to wake
      // a thread (which the system makes slow).
      const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
      while (queued_.load(std::memory_order_relaxed) == 0 &&
             std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
      }
      std::unique_lock<std::mutex> locked(lock_);
      work_.wait(locked, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      job = queue_.front();
      queue_.pop_front();
      queued_.store(queue_.size(), std::memory_order_relaxed);
    }
    Convert(*job);
    {
      const std::lock_guard<std::mutex> locked(lock_);
      job->Done = true;
    }
    done_.notify_all();
  }
}

void ConvertWorkers::MakeEntriesOf(WorkerJob& job, Steps& steps) {
  EntryJob recipe = *job.Recipe;
  recipe.Threads = 1;  // the other workers are the other threads
  job.Made = MakeEntries({job.Source, job.Bytes}, recipe,
                         [&steps](std::uint64_t bytes) { return steps.Admit(bytes); });
  if (job.Made.Result == EntriesResult::Outcome::Declined) job.Again = true;
  if (job.Made.Result != EntriesResult::Outcome::Made || job.KeepEntries) return;
  std::vector<std::uint8_t> file;
  std::string error = EntriesFile(job.Made.Entries, job.Cursor, file);
  job.Made.Entries.clear();
  if (error.empty()) {
    const FileError opened = job.File.Begin(job.Icon, PlacementOf(job));
    if (opened == FileError::NeedsInPlace) {
      job.Again = true;
      return;
    }
    const FileError wrote = opened != FileError::None ? opened : WriteAll(job.File, file);
    if (wrote == FileError::None) {
      job.Written = true;
      return;
    }
    error = "cannot write " + ShowPath(job.Icon) + ": " + FileErrorText(wrote);
  }
  job.Made.Result = EntriesResult::Outcome::Failed;
  job.Made.Error = std::move(error);
}

void ConvertWorkers::Convert(WorkerJob& job) {
  try {
    Steps steps(*this, job);
    if (job.Recipe != nullptr) {
      MakeEntriesOf(job, steps);
    } else {
      TZEPngToIcon converter;
      job.Result = converter.ConvertFile(job.Source, job.Icon, FailedPngPolicy::WriteNothing,
                                         decode_, steps);
      if (job.Result.Outcome == ConvertOutcome::Declined) job.Again = true;
    }
  } catch (...) {
    // Out of memory on the way (a name, a message): the caller tries again.
    job.File.Abandon();
    job.Written = false;
    job.Again = true;
  }
  if (job.Again) {
    job.File.Abandon();
    job.Written = false;
  }
  if (job.Written && job.CommitHere) CommitNew(job);
}

void ConvertWorkers::CommitNew(WorkerJob& job) {
  // A new file only (Placement::NewOnly): where anything has the icon's name by now (an
  // icon of the run under another name of one file, a link), the commit fails with Exists
  // and the caller takes the icon up at its turn.
  job.Committed = job.File.Commit(FileReplacement::CommitMode::NewStaysNew);
#ifndef _WIN32
  struct stat info;
  if (job.Committed == FileError::None && ::stat(job.Icon.c_str(), &info) == 0) {
    job.Identified = true;
    job.Device = static_cast<unsigned long long>(info.st_dev);
    job.Inode = static_cast<unsigned long long>(info.st_ino);
  }
#endif
}

bool ConvertWorkers::Admit(std::size_t order, std::uint64_t bytes) {
  // Too large for the budget: left to the caller, which converts it on its own thread
  // beside the workers' small ones.
  if (bytes > budget_) return false;
  std::unique_lock<std::mutex> locked(lock_);
  waiting_.insert(order);
  memory_.wait(locked, [&] {
    return stopping_ || (*waiting_.begin() == order && held_ + bytes <= budget_);
  });
  waiting_.erase(order);
  const bool granted = !stopping_;
  if (granted) {
    held_ += bytes;
    peak_ = std::max(peak_, held_);
  }
  locked.unlock();
  memory_.notify_all();  // the next waiter may fit as well
  return granted;
}

void ConvertWorkers::Release(std::uint64_t bytes) {
  {
    const std::lock_guard<std::mutex> locked(lock_);
    held_ -= bytes;
  }
  memory_.notify_all();
}

}  // namespace pixvue::cli
