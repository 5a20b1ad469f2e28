// Threads that convert PNG files to icons ahead of the caller: each icon is written to a
// FileReplacement that is left uncommitted, for the caller to commit (or drop) in its own
// order, on its own thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/entries.h"
#include "icon/png_to_icon.h"
#include "platform/files.h"

namespace pixvue::cli {

// One conversion handed to the workers.
struct WorkerJob {
  std::string Source;     // the PNG
  std::string Icon;       // the icon's path
  std::size_t Order = 0;  // its place in the run: the lowest waiting one gets memory first
  // Set: the icon's entries are made as this says (MakeEntries), instead of the plain icon
  // of ConvertFile; its Threads is taken as 1.
  const EntryJob* Recipe = nullptr;
  bool Cursor = false;       // with Recipe: the file is a cursor
  bool KeepEntries = false;  // with Recipe: the entries stay in Made, no file is written
  const std::vector<std::uint8_t>* Bytes = nullptr;  // the PNG's bytes, read already
  // The worker commits the icon itself, as a new file only (Placement::NewOnly), instead
  // of leaving it to the caller.
  bool CommitHere = false;

  // Set by the worker, to be read once Done.
  ConvertResult Result;  // as ConvertFile gives it (Write: how the uncommitted file went)
  EntriesResult Made;    // with Recipe: as MakeEntries gives it, or why the file failed
  FileReplacement File;  // the complete icon, not committed yet, when Written
  bool Written = false;
  // With CommitHere and Written: how the commit went, and the file it made (its device and
  // inode, where the system tells), for the caller to see that it is still there.
  FileError Committed = FileError::None;
  bool Identified = false;
  unsigned long long Device = 0, Inode = 0;
  // Not done there: the icon can only be written in place (several hard links, no
  // temporary file possible), the picture is too large for the workers' memory, or the
  // worker failed. The caller converts the file itself, at its turn.
  bool Again = false;
  bool Done = false;  // guarded by the workers' lock
};

// A fixed number of threads converting the jobs given in the order given. The jobs in
// flight hold together at most budget bytes of pictures and files (as ConvertSteps::Admit
// counts them), granted by Order, the lowest waiting first. A job that needs more than the
// whole budget is given back (Again) as soon as its header is read: the caller converts
// such a picture itself, one at a time, on its own thread, as it would without workers,
// and its memory is that picture's and at most the budget beside it.
class ConvertWorkers {
 public:
  // decode: how the plain icon's PNGs are decoded (a job's Recipe decodes as MakeEntries does).
  ConvertWorkers(unsigned threads, std::uint64_t budget,
                 const PngDecodeOptions& decode = kPngDecode);
  // Stops: jobs not started are left with Again set, those running are finished.
  ~ConvertWorkers();
  ConvertWorkers(const ConvertWorkers&) = delete;
  ConvertWorkers& operator=(const ConvertWorkers&) = delete;

  // Hands a job over; it must stay where it is until Wait has returned for it.
  void Start(WorkerJob& job);
  // Whether the job is done, without waiting.
  bool IsDone(const WorkerJob& job);
  // Waits until the job is done.
  void Wait(WorkerJob& job);

  // The most bytes the jobs have held at once so far.
  std::uint64_t PeakBytes();
  // The threads running: fewer than asked for where the system had no more, possibly none
  // (then the jobs must not be started).
  std::size_t Threads() const { return threads_.size(); }

 private:
  class Steps;
  void Work();
  void Convert(WorkerJob& job);
  void MakeEntriesOf(WorkerJob& job, Steps& steps);
  void CommitNew(WorkerJob& job);
  bool Admit(std::size_t order, std::uint64_t bytes);
  void Release(std::uint64_t bytes);

  const std::uint64_t budget_;
  const PngDecodeOptions decode_;
  std::mutex lock_;
  std::condition_variable work_;    // a job queued, or stopping
  std::condition_variable done_;    // a job done
  std::condition_variable memory_;  // memory released, or the first waiter changed
  std::deque<WorkerJob*> queue_;
  std::atomic<std::size_t> queued_{0};  // queue_.size(), for a look without the lock
  std::set<std::size_t> waiting_;       // the Order of the jobs waiting for memory
  std::uint64_t held_ = 0;              // bytes granted and not released
  std::uint64_t peak_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace pixvue::cli
