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
// up to kAutomaticThreads threads; converters beyond kMaxConverters would only wait. Below
// it (a 1920 x 1080 RGB wallpaper is 6 MiB) the threads gained on some pictures and lost on
// as many, most where the rows inflate fast and need little unfiltering: moving them from
// core to core then costs more than the work it spreads.
constexpr std::uint64_t kAutomaticMinBytes = 8u << 20;
constexpr unsigned kAutomaticThreads = 4;
constexpr unsigned kMaxConverters = 4;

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
           unsigned converters)
      : shape_(shape),
        writer_(writer),
        layout_(layout),
        converters_(converters),
        stored_(shape.rowBytes + 1),
        madeStride_(NeedsMadeRows(shape.bytesPerPixel) ? shape.rowBytes : shape.rowBytes + 1) {}

  bool Allocate() {
    slots_.reset(new (std::nothrow) Slot[layout_.slots]);
    memory_.reset(new (std::nothrow) std::uint8_t[layout_.slots * layout_.slotBytes]);
    const bool separate = NeedsMadeRows(shape_.bytesPerPixel);
    if (!separate) lastRow_.reset(new (std::nothrow) std::uint8_t[shape_.rowBytes]);
    if (!slots_ || !memory_ || (!separate && !lastRow_)) return false;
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
  void Stop() { Flag(kStopped); }

  std::uint32_t RowsTaken() const { return taken_; }

  // The unfiltering thread, which also converts when there is no converter.
  void Unfilter() {
    const std::uint8_t* above = nullptr;  // the last row unfiltered
    for (std::uint64_t b = 0;; ++b) {
      Slot& slot = SlotOf(b);
      if (!WaitFor(b, 1)) return;
      UnfilterBatch(slot, above);
      // The next batch's first row needs this batch's last. Rows unfiltered where they are
      // stored go with the slot once it is converted, so that row is kept aside; rows made
      // in memory of their own are written only by this thread, which reaches this slot
      // again only after the next one, so they stay where they are.
      above = slot.made + (slot.rows - 1) * madeStride_;
      if (!NeedsMadeRows(shape_.bytesPerPixel)) {
        std::memcpy(lastRow_.get(), above, shape_.rowBytes);
        above = lastRow_.get();
      }
      if (converters_ == 0) {
        writer_.Write(slot.made, madeStride_, slot.firstRow, slot.rows);
        Advance(slot, 2);
      } else {
        Advance(slot, 1);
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

  // Undoes the filters of a batch's rows: two or four Average or Paeth rows that follow each
  // other together, as the single-thread decode does, else one row at a time. `above` is
  // the row before the batch (unused for the picture's first row).
  void UnfilterBatch(Slot& slot, const std::uint8_t* above) const {
    const std::size_t rowBytes = shape_.rowBytes;
    const unsigned bpp = shape_.bytesPerPixel;
    const std::uint32_t n = slot.rows;
    std::uint32_t k = 0;
    while (k < n) {
      const std::uint8_t* src = slot.stored + k * stored_;
      const unsigned filter = src[0];
      const std::uint32_t y = slot.firstRow + k;
      const std::uint8_t* prev = k == 0 ? above : slot.made + (k - 1) * madeStride_;
      std::uint8_t* dst = slot.made + k * madeStride_;
      if ((filter == 3 || filter == 4) && y > 0 && k + 1 < n && src[stored_] == filter) {
        unsigned count = 2;
        if (k + 3 < n && src[2 * stored_] == filter && src[3 * stored_] == filter) count = 4;
        const std::uint8_t* srcs[4];
        std::uint8_t* dsts[4];
        for (unsigned i = 0; i < count; ++i) {
          srcs[i] = src + i * stored_ + 1;
          dsts[i] = dst + i * madeStride_;
        }
        if (count == 4) {
          UnfilterRowQuad(filter, dsts, srcs, prev, rowBytes, bpp);
        } else {
          UnfilterRowPair(filter, dsts[0], dsts[1], srcs[0], srcs[1], prev, rowBytes, bpp);
        }
        k += count;
        continue;
      }
      UnfilterRow(filter, dst, src + 1, y == 0 ? nullptr : prev, rowBytes, bpp);
      ++k;
    }
  }

  const PipelineShape& shape_;
  const PipelineRowWriter& writer_;
  const RingLayout layout_;
  const unsigned converters_;
  const std::size_t stored_;
  const std::size_t madeStride_;
  std::unique_ptr<Slot[]> slots_;
  std::unique_ptr<std::uint8_t[]> memory_;
  std::unique_ptr<std::uint8_t[]> lastRow_;  // the unfiltering thread's last row, kept aside
  std::atomic<std::uint64_t> batches_{0};    // batches published in all, once ended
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
  std::thread threads_[kMaxConverters + 2];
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
  // Threads beyond the caller's: the unfiltering thread, then one that faults the target
  // in (on Linux, for a large target, when there are three or more), then converters.
  unsigned helpers = threads - 1;
  bool prefault = false;
#if defined(PIXVUE_PIPELINE_PREFAULT)
  prefault = helpers >= 3 && shape.memory != nullptr && shape.memoryLength >= kPrefaultMinBytes;
#endif
  helpers -= 1 + (prefault ? 1 : 0);
  const unsigned converters = std::min(helpers, kMaxConverters);
  Pipeline pipeline(shape, writer, layout, converters);
  if (!pipeline.Allocate()) return outcome;
  Threads pool(pipeline);
  bool started = pool.Start([&pipeline] { pipeline.Unfilter(); });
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
