#include "png/png_pipeline.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "png/png_filters.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define PIXVUE_PIPELINE_PAUSE 1
#include <emmintrin.h>
#endif

#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
#define PIXVUE_PIPELINE_PREFAULT 1
#endif

namespace pixvue {
namespace {

// The ring: batches of whole rows of about kBatchBytes stored bytes each (at least
// kMinBatchRows, so that four Paeth rows can be unfiltered together), in at most kRingBytes
// and kMaxSlots batches, at least kMinSlots (one being filled, one unfiltered, one
// converted).
constexpr std::size_t kBatchBytes = 64 * 1024;
constexpr std::uint32_t kMinBatchRows = 4;
constexpr std::uint32_t kMaxBatchRows = 256;
constexpr std::size_t kRingBytes = 640 * 1024;
constexpr unsigned kMinSlots = 3;
constexpr unsigned kMaxSlots = 8;

// The inflater offers its output about this often, so that the other threads can start on
// it soon.
constexpr std::size_t kInflateStep = 64 * 1024;

// Left to choose, a decode runs on several threads from this many bytes of rows on, with
// up to kAutomaticThreads threads; converters beyond kMaxConverters would only wait. With
// two threads undoing the filters, the 1920 x 1080 and 1080 x 1920 RGB wallpapers (6 MiB)
// gain where their rows need unfiltering (Paeth photos: 6.4 to 4.3 ms) and lose a little
// where they barely do (rows stored as they are: 1.20 to 1.24-1.34 ms). 2 MiB gave the
// same figures there; 4 MiB keeps pictures under about a megapixel of RGBA on one thread.
// Up to kAutomaticThreads: the inflater, two threads that undo the filters (one alone is
// slower than the inflater on rows of Paeth), a converter and the one that faults the
// target in.
constexpr std::uint64_t kAutomaticMinBytes = 4u << 20;
constexpr unsigned kAutomaticThreads = 5;
constexpr unsigned kMaxConverters = 4;
// Two threads undo the filters from this many threads in all on.
constexpr unsigned kMaxUnfilterers = 2;
constexpr unsigned kTwoUnfilterersFrom = 5;

// A batch behind another runs this many steps at a time at most, and waits until it can run
// at least kMinStretch.
constexpr std::size_t kStretch = 256;
constexpr std::size_t kMinStretch = 32;

// Faulting the target in ahead of the writers pays from this size on, a step at a time.
constexpr std::size_t kPrefaultMinBytes = 4u << 20;
constexpr std::size_t kPrefaultStep = 2u << 20;

// A slot's state counts the steps done on it, three for every batch it has held (filled,
// unfiltered, converted), and carries the two flags that end every wait.
constexpr std::uint32_t kStopped = 1u << 31;  // a failure: every thread leaves at once
constexpr std::uint32_t kEnded = 1u << 30;    // no batches after the last one published
constexpr std::uint32_t kSteps = kEnded - 1;
// A thread that finds nothing to do spins this long before it sleeps: about the time a batch
// takes, so that a stage that keeps pace never pays for being woken.
constexpr auto kSpinTime = std::chrono::microseconds(50);

// Whether the unfiltered rows need memory of their own: the pair and quad forms for 3-byte
// pixels cannot work in place. Other rows are unfiltered where they are stored.
bool NeedsMadeRows(unsigned bytesPerPixel) {
  return bytesPerPixel == 3;
}

struct RingLayout {
  std::uint32_t batchRows = 0;
  unsigned slots = 0;
  std::size_t slotBytes = 0;
};

RingLayout LayoutFor(std::size_t rowBytes, unsigned bytesPerPixel) {
  RingLayout layout;
  if (rowBytes == 0 || rowBytes > kRingBytes) return layout;
  const std::size_t stored = rowBytes + 1;
  const std::size_t perRow = stored + (NeedsMadeRows(bytesPerPixel) ? rowBytes : 0);
  std::uint32_t rows = static_cast<std::uint32_t>(
      std::clamp<std::size_t>(kBatchBytes / stored, kMinBatchRows, kMaxBatchRows));
  // Long rows: fewer in a batch (down to two) before the ring grows past its budget.
  while (rows > 2 && kRingBytes / (rows * perRow) < kMinSlots)
    rows /= 2;
  const std::size_t slots = kRingBytes / (rows * perRow);
  if (slots < kMinSlots) return layout;
  layout.batchRows = rows;
  layout.slots = static_cast<unsigned>(std::min<std::size_t>(slots, kMaxSlots));
  layout.slotBytes = rows * perRow;
  return layout;
}

inline void Pause() {
#if defined(PIXVUE_PIPELINE_PAUSE)
  _mm_pause();
#endif
}

// One batch's place in the ring. Its rows and first row are written by the inflating
// thread before the slot's state says it is filled, and read by the others after.
struct alignas(64) Slot {
  std::atomic<std::uint32_t> state{0};
  std::atomic<std::uint32_t> sleepers{0};  // threads asleep until state changes
  std::uint32_t firstRow = 0;
  std::uint32_t rows = 0;
  std::uint8_t* stored = nullptr;  // rows as stored: a filter byte, then the row's bytes
  std::uint8_t* made = nullptr;    // the rows unfiltered, madeStride bytes apart
};

class Pipeline final : public InflateSink {
 public:
  Pipeline(const PipelineShape& shape, const PipelineRowWriter& writer, const RingLayout& layout,
           unsigned unfilterers, unsigned converters)
      : shape_(shape),
        writer_(writer),
        layout_(layout),
        unfilterers_(unfilterers),
        converters_(converters),
        stored_(shape.rowBytes + 1),
        madeStride_(NeedsMadeRows(shape.bytesPerPixel) ? shape.rowBytes : shape.rowBytes + 1) {}

  bool Allocate() {
    slots_.reset(new (std::nothrow) Slot[layout_.slots]);
    memory_.reset(new (std::nothrow) std::uint8_t[layout_.slots * layout_.slotBytes]);
    const bool separate = NeedsMadeRows(shape_.bytesPerPixel);
    if (!slots_ || !memory_) return false;
    for (unsigned i = 0; i < layout_.slots; ++i) {
      Slot& slot = slots_[i];
      slot.stored = memory_.get() + i * layout_.slotBytes;
      slot.made = separate ? slot.stored + layout_.batchRows * stored_ : slot.stored + 1;
    }
    return true;
  }

  // The inflating thread's side: whole rows into the batch being filled.
  std::size_t Take(const std::uint8_t* data, std::size_t length) override {
    std::size_t used = 0;
    while (taken_ < shape_.height && length - used >= stored_) {
      if (filling_ == nullptr) {
        Slot& slot = SlotOf(batch_);
        // Only this thread stops or ends the pipeline, so the wait ends with the slot free.
        WaitFor(batch_, 0);
        slot.firstRow = taken_;
        slot.rows = 0;
        filling_ = &slot;
      }
      const std::size_t whole = (length - used) / stored_;
      const std::uint32_t rows =
          std::min({layout_.batchRows - filling_->rows, shape_.height - taken_,
                    static_cast<std::uint32_t>(std::min<std::size_t>(whole, shape_.height))});
      std::memcpy(filling_->stored + filling_->rows * stored_, data + used, rows * stored_);
      filling_->rows += rows;
      taken_ += rows;
      used += rows * stored_;
      if (filling_->rows == layout_.batchRows || taken_ == shape_.height) Publish();
    }
    return taken_ == shape_.height ? length : used;  // bytes after the last row are not used
  }

  // After a whole stream: the last rows go too, and the threads leave after them.
  void End() {
    if (filling_ != nullptr && filling_->rows > 0) Publish();
    batches_.store(batch_, std::memory_order_release);
    Flag(kEnded);
  }

  // After a failure: every thread leaves as soon as it sees it.
  void Stop() {
    stopped_.store(true, std::memory_order_seq_cst);
    Flag(kStopped);
  }

  std::uint32_t RowsTaken() const { return taken_; }

  // Unfiltering thread `index` of unfilterers_: every unfilterers_-th batch from batch
  // `index`. Each batch's rows fall into groups of up to four rows of one filter
  // (UnfilterGroupRows), each a few steps behind the one before; with two threads, a batch
  // runs a stretch of steps at a time, as far as the last row of the batch before (the other
  // thread's) is made, and tells after each how far its own last row is.
  // A batch goes on to the converters once it is unfiltered, where its rows are made in
  // memory of their own: the next batch reads its last row until that one is done, and the
  // slot's rows are made again only for the batch `slots` later, which starts after that
  // (each batch ends after the one before, and a thread starts a batch after its last one).
  // Rows unfiltered where they are stored go with the slot: that batch goes on once the next
  // one is done. Where there is no converter, the thread that passes a batch on converts it.
  void Unfilter(unsigned index) {
    const bool separate = NeedsMadeRows(shape_.bytesPerPixel);
    // A batch's groups, and the steps each lags the batch's first row by (see RunBatch).
    UnfilterGroup groups[kMaxBatchRows];
    std::size_t offsets[kMaxBatchRows];
    for (std::uint64_t b = index;; b += unfilterers_) {
      Slot& slot = SlotOf(b);
      if (!WaitFor(b, 1)) {
        // No more batches: the thread of the first batch that never comes passes the last
        // one on, once it is done.
        const bool last = b > 0 && b == batches_.load(std::memory_order_acquire);
        if (last && !separate && !stopped_.load() && WaitBatchDone(b - 1)) BatchUnfiltered(b - 1);
        return;
      }
      if (!RunBatch(slot, b, groups, offsets)) return;  // stopped
      if (separate) {
        BatchUnfiltered(b);
      } else if (b > 0) {
        BatchUnfiltered(b - 1);
      }
    }
  }

  // Converter `index` of converters_: every converters_-th batch from batch `index`.
  void Convert(unsigned index) {
    for (std::uint64_t b = index;; b += converters_) {
      Slot& slot = SlotOf(b);
      if (!WaitFor(b, 2)) return;
      writer_.Write(slot.made, madeStride_, slot.firstRow, slot.rows);
      Advance(slot, 1);
    }
  }

  // Faults the target's pages in, in the order the rows are written, so that the writers
  // find them ready. Content never changes, so it cannot race with them; where the system
  // refuses, it stops quietly.
  void Prefault() {
#if defined(PIXVUE_PIPELINE_PREFAULT)
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pageSize <= 0) return;
    const auto page = static_cast<std::uintptr_t>(pageSize);
    const auto begin = reinterpret_cast<std::uintptr_t>(shape_.memory);
    const std::uintptr_t low = (begin + page - 1) & ~(page - 1);
    const std::uintptr_t high = (begin + shape_.memoryLength) & ~(page - 1);
    if (high <= low) return;
    if (shape_.ascending) {
      for (std::uintptr_t at = low; at < high && !Finished(); at += kPrefaultStep) {
        const std::size_t n = std::min<std::uintptr_t>(kPrefaultStep, high - at);
        if (::madvise(reinterpret_cast<void*>(at), n, MADV_POPULATE_WRITE) != 0) return;
      }
    } else {
      for (std::uintptr_t at = high; at > low && !Finished();) {
        const std::size_t n = std::min<std::uintptr_t>(kPrefaultStep, at - low);
        at -= n;
        if (::madvise(reinterpret_cast<void*>(at), n, MADV_POPULATE_WRITE) != 0) return;
      }
    }
#endif
  }

 private:
  Slot& SlotOf(std::uint64_t batch) {
    return slots_[batch % layout_.slots];
  }
  std::uint32_t Round(std::uint64_t batch) const {
    return static_cast<std::uint32_t>(batch / layout_.slots);
  }

  bool Finished() const {
    return finished_.load(std::memory_order_relaxed);
  }

  // Batch b is unfiltered: on to the converters, or converted here where there are none.
  void BatchUnfiltered(std::uint64_t b) {
    Slot& slot = SlotOf(b);
    if (converters_ == 0) {
      writer_.Write(slot.made, madeStride_, slot.firstRow, slot.rows);
      Advance(slot, 2);
    } else {
      Advance(slot, 1);
    }
  }

  // Each unfiltering thread's progress: its batch's number in the high 32 bits, the pixels
  // of that batch's last row made in the low ones.
  static std::uint64_t Progress(std::uint64_t batch, std::size_t made) {
    return batch << 32 | made;
  }

  // The pixels of batch g's last row made, as far as its thread has told (all of them once
  // the thread is past it).
  std::size_t Made(std::uint64_t g) const {
    const std::uint64_t v = progress_[g % unfilterers_].value.load(std::memory_order_seq_cst);
    if ((v >> 32) > g) return pixels_;
    if ((v >> 32) < g) return 0;
    return static_cast<std::size_t>(v & 0xFFFFFFFFu);
  }

  void Tell(std::uint64_t batch, std::size_t made) {
    progress_[batch % unfilterers_].value.store(Progress(batch, made), std::memory_order_seq_cst);
    if (progressSleepers_.load(std::memory_order_seq_cst) != 0) WakeAll();
  }

  // Waits until batch g's last row has `want` pixels made: false if the pipeline stopped.
  bool WaitMade(std::uint64_t g, std::size_t want) {
    if (Made(g) >= want) return true;
    const auto start = std::chrono::steady_clock::now();
    for (unsigned spin = 0;; ++spin) {
      if (Made(g) >= want) return true;
      if (stopped_.load(std::memory_order_relaxed)) return false;
      Pause();
      if (spin % 32 == 31 && std::chrono::steady_clock::now() - start > kSpinTime) break;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    progressSleepers_.fetch_add(1, std::memory_order_seq_cst);
    while (Made(g) < want && !stopped_.load(std::memory_order_seq_cst))
      wake_.wait(lock);
    progressSleepers_.fetch_sub(1, std::memory_order_seq_cst);
    return Made(g) >= want;
  }

  bool WaitBatchDone(std::uint64_t b) {
    return unfilterers_ == 1 || WaitMade(b, pixels_);
  }

  // The last row of batch b, which is whole (not the picture's last).
  const std::uint8_t* LastRowOf(std::uint64_t b) {
    return SlotOf(b).made + (layout_.batchRows - 1) * madeStride_;
  }

  // Undoes the filters of batch b's rows, behind batch b - 1 when another thread has it.
  // False if the pipeline stopped.
  // groups and offsets: room for a batch's groups, and the steps each lags the batch's first
  // row by: the lag of the groups before it, and one step more each, so that a group reads
  // of the one before only what is made.
  bool RunBatch(const Slot& slot, std::uint64_t b, UnfilterGroup* groups, std::size_t* offsets) {
    unsigned count = 0;
    std::size_t offset = 0;
    const std::uint32_t n = slot.rows;
    for (std::uint32_t k = 0; k < n; ++count) {
      const std::uint8_t* src = slot.stored + k * stored_;
      const unsigned filter = src[0];
      const std::uint32_t y = slot.firstRow + k;
      unsigned same = 1;
      while (same < 4 && k + same < n && src[same * stored_] == filter)
        ++same;
      UnfilterGroup& g = groups[count];
      g.type = filter;
      g.rows = UnfilterGroupRows(filter, shape_.bytesPerPixel, same, y > 0);
      g.prev = y == 0 ? nullptr : k == 0 ? LastRowOf(b - 1) : slot.made + (k - 1) * madeStride_;
      g.length = shape_.rowBytes;
      g.bpp = shape_.bytesPerPixel;
      for (unsigned i = 0; i < g.rows; ++i) {
        g.src[i] = src + i * stored_ + 1;
        g.dst[i] = slot.made + (k + i) * madeStride_;
      }
      offsets[count] = offset;
      offset += UnfilterGroupSteps(g) - pixels_ + 1;
      k += g.rows;
    }
    if (unfilterers_ == 1) {
      for (unsigned i = 0; i < count; ++i)
        UnfilterGroupRun(groups[i], 0, UnfilterGroupSteps(groups[i]));
      return true;
    }
    const UnfilterGroup& last = groups[count - 1];
    const std::size_t lastOffset = offsets[count - 1];
    const std::size_t steps = lastOffset + UnfilterGroupSteps(last);
    Tell(b, 0);
    for (std::size_t done = 0; done < steps;) {
      // Step i of the first group reads of the row above up to pixel i and the first byte
      // of pixel i + 1.
      const std::size_t want = std::min(done + kMinStretch + 1, pixels_);
      if (b > 0 && !WaitMade(b - 1, want)) return false;
      const std::size_t made = b > 0 ? Made(b - 1) : pixels_;
      const std::size_t reach = made >= pixels_ ? steps : made - 1;
      const std::size_t end = std::min({reach, steps, done + kStretch});
      for (unsigned i = 0; i < count; ++i) {
        const std::size_t groupSteps = UnfilterGroupSteps(groups[i]);
        const std::size_t from = std::min(groupSteps, done > offsets[i] ? done - offsets[i] : 0);
        const std::size_t to = std::min(groupSteps, end > offsets[i] ? end - offsets[i] : 0);
        if (from < to) UnfilterGroupRun(groups[i], from, to);
      }
      done = end;
      Tell(b, UnfilterGroupMade(last, done > lastOffset ? done - lastOffset : 0));
    }
    return true;
  }

  void Publish() {
    Advance(*filling_, 1);
    filling_ = nullptr;
    ++batch_;
  }

  // A sleeper counts itself on the slot before it looks at the state a last time, and a
  // thread that moves the state looks at the count after: either the sleeper sees the new
  // state, or the mover sees the sleeper and wakes it (taking the lock, so that the wake
  // cannot come between the sleeper's last look and its wait).
  void Advance(Slot& slot, std::uint32_t steps) {
    slot.state.fetch_add(steps, std::memory_order_seq_cst);
    if (slot.sleepers.load(std::memory_order_seq_cst) != 0) WakeAll();
  }

  void WakeAll() {
    { const std::lock_guard<std::mutex> lock(mutex_); }
    wake_.notify_all();
  }

  void Flag(std::uint32_t flag) {
    finished_.store(true, std::memory_order_relaxed);
    for (unsigned i = 0; i < layout_.slots; ++i)
      slots_[i].state.fetch_or(flag, std::memory_order_seq_cst);
    WakeAll();
  }

  // Whether batch b has reached `stage` (0: its slot is free, 1: filled, 2: unfiltered):
  // 1 yes, 0 not yet, -1 never (the pipeline stopped, or ended before b).
  int Check(std::uint64_t b, unsigned stage, std::uint32_t& v) {
    v = SlotOf(b).state.load(std::memory_order_seq_cst);
    if ((v & kSteps) >= Round(b) * 3 + stage) return 1;
    if ((v & kStopped) != 0) return -1;
    if ((v & kEnded) != 0 && b >= batches_.load(std::memory_order_acquire)) return -1;
    return 0;
  }

  // Waits until batch b reaches `stage`: true then; false when it never will. A short
  // spin, then a sleep until the state of b's slot moves.
  bool WaitFor(std::uint64_t b, unsigned stage) {
    for (;;) {
      std::uint32_t v = 0;
      const auto start = std::chrono::steady_clock::now();
      for (unsigned spin = 0;; ++spin) {
        const int c = Check(b, stage, v);
        if (c != 0) return c > 0;
        Pause();
        if (spin % 32 == 31 && std::chrono::steady_clock::now() - start > kSpinTime) break;
      }
      Slot& slot = SlotOf(b);
      std::unique_lock<std::mutex> lock(mutex_);
      slot.sleepers.fetch_add(1, std::memory_order_seq_cst);
      while (Check(b, stage, v) == 0)
        wake_.wait(lock);
      slot.sleepers.fetch_sub(1, std::memory_order_seq_cst);
    }
  }

  const PipelineShape& shape_;
  const PipelineRowWriter& writer_;
  const RingLayout layout_;
  const unsigned unfilterers_;
  const unsigned converters_;
  const std::size_t stored_;
  const std::size_t madeStride_;
  const std::size_t pixels_ = shape_.rowBytes / shape_.bytesPerPixel;  // in a row
  std::unique_ptr<Slot[]> slots_;
  std::unique_ptr<std::uint8_t[]> memory_;
  struct alignas(64) GroupProgress {
    std::atomic<std::uint64_t> value{0};
  };
  GroupProgress progress_[kMaxUnfilterers];
  std::atomic<std::uint32_t> progressSleepers_{0};
  std::atomic<bool> stopped_{false};
  std::atomic<std::uint64_t> batches_{0};  // batches published in all, once ended
  std::atomic<bool> finished_{false};
  // Where threads sleep when a short spin was not enough.
  std::mutex mutex_;
  std::condition_variable wake_;
  // The inflating thread's own.
  Slot* filling_ = nullptr;
  std::uint64_t batch_ = 0;
  std::uint32_t taken_ = 0;
};

// The pipeline's threads; whatever happens, they are joined before it goes.
class Threads {
 public:
  explicit Threads(Pipeline& pipeline) : pipeline_(pipeline) {}
  ~Threads() { Join(); }

  // Starts body on a new thread; false when the system cannot start one.
  template <typename Body>
  bool Start(Body body) {
    try {
      threads_[count_] = std::thread(body);
    } catch (const std::system_error&) {
      return false;
    } catch (const std::bad_alloc&) {
      return false;
    }
    ++count_;
    return true;
  }

  // Stops the pipeline and joins what was started.
  void Abandon() {
    pipeline_.Stop();
    Join();
  }

  void Join() {
    for (unsigned i = 0; i < count_; ++i)
      threads_[i].join();
    count_ = 0;
  }

 private:
  Pipeline& pipeline_;
  std::thread threads_[kMaxConverters + kMaxUnfilterers + 1];
  unsigned count_ = 0;
};

}  // namespace

std::uint32_t PipelineBatchRows(std::size_t rowBytes) {
  return LayoutFor(rowBytes, 1).batchRows;
}

std::size_t PipelineRingBytes(std::size_t rowBytes) {
  const RingLayout layout = LayoutFor(rowBytes, 3);
  return layout.slots * layout.slotBytes;
}

unsigned PipelineAutomaticThreads(std::uint64_t inflatedBytes) {
  if (inflatedBytes < kAutomaticMinBytes) return 1;
  const unsigned cores = std::thread::hardware_concurrency();
  if (cores <= 1) return 1;
  return std::min(cores, kAutomaticThreads);
}

PipelineOutcome RunPipeline(InflateInput& input, std::uint64_t inputLength, bool zlibWrapped,
                            const PipelineShape& shape, const PipelineRowWriter& writer,
                            unsigned threads) {
  PipelineOutcome outcome;
  const RingLayout layout = LayoutFor(shape.rowBytes, shape.bytesPerPixel);
  if (threads < 2 || layout.batchRows == 0 || shape.height == 0) return outcome;
  // Threads beyond the caller's: the unfiltering thread (two from kTwoUnfilterersFrom
  // threads on), then one that faults the target in (on Linux, for a large target, when
  // there are three or more), then converters.
  unsigned helpers = threads - 1;
  const unsigned unfilterers = threads >= kTwoUnfilterersFrom ? 2 : 1;
  bool prefault = false;
#if defined(PIXVUE_PIPELINE_PREFAULT)
  prefault = helpers >= 3 && shape.memory != nullptr && shape.memoryLength >= kPrefaultMinBytes;
#endif
  helpers -= unfilterers + (prefault ? 1 : 0);
  const unsigned converters = std::min(helpers, kMaxConverters);
  Pipeline pipeline(shape, writer, layout, unfilterers, converters);
  if (!pipeline.Allocate()) return outcome;
  Threads pool(pipeline);
  bool started = true;
  for (unsigned i = 0; started && i < unfilterers; ++i)
    started = pool.Start([&pipeline, i] { pipeline.Unfilter(i); });
  for (unsigned i = 0; started && i < converters; ++i)
    started = pool.Start([&pipeline, i] { pipeline.Convert(i); });
  if (!started) {
    pool.Abandon();
    return outcome;  // nothing was written: the caller decodes on its own
  }
  if (prefault) pool.Start([&pipeline] { pipeline.Prefault(); });  // only a help: may be left out
  outcome.ran = true;
  std::uint64_t total = 0;
  const std::size_t stored = shape.rowBytes + 1;
  outcome.inflate =
      InflateToSink(input, inputLength, zlibWrapped, pipeline, stored,
                    static_cast<std::size_t>(shape.height) * stored, kInflateStep, total);
  if (outcome.inflate != InflateError::None) {
    pool.Abandon();
    return outcome;
  }
  pipeline.End();
  pool.Join();
  outcome.rows = pipeline.RowsTaken();
  return outcome;
}

}  // namespace pixvue
