// Decoding a large picture on several threads: the calling thread inflates and hands whole
// rows as stored, in batches, through a small ring to one or two threads that undo the
// filters (two take the rows in turn, each close behind the other); one or more threads
// convert the unfiltered rows into the target, and on Linux one more faults the target's
// pages in ahead of the writers. Internal to the PNG decoder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "png/inflate.h"

namespace pixvue {

// Receives unfiltered rows: `count` rows of the picture from row `firstRow` on, each
// `stride` bytes after the one before. Called from the pipeline's threads, each call for
// rows no other call touches.
class PipelineRowWriter {
 public:
  virtual void Write(const std::uint8_t* rows, std::size_t stride, std::uint32_t firstRow,
                     std::uint32_t count) const = 0;

 protected:
  ~PipelineRowWriter() = default;
};

// The picture as the pipeline sees it: `height` rows of one filter byte and `rowBytes`
// bytes, `bytesPerPixel` the filters' distance to the left byte (not interlaced).
struct PipelineShape {
  std::uint32_t height = 0;
  std::size_t rowBytes = 0;
  unsigned bytesPerPixel = 1;
  // The memory the writers fill, lowest address and length, for the thread that faults it
  // in; none when memory is null.
  std::uint8_t* memory = nullptr;
  std::size_t memoryLength = 0;
  bool ascending = true;  // row 0 at the lowest address
};

// How a pipeline run ended.
struct PipelineOutcome {
  bool ran = false;  // false: it could not start (no thread, no memory); nothing was written
  InflateError inflate = InflateError::None;
  std::uint32_t rows = 0;  // rows written (all of them, or fewer when the data is too short)
};

// The rows in one batch of the ring, and the ring's size in bytes, for rows of `rowBytes`
// bytes; 0 rows when the rows are too long for the ring, where the pipeline does not run.
std::uint32_t PipelineBatchRows(std::size_t rowBytes);
std::size_t PipelineRingBytes(std::size_t rowBytes);

// The threads a decode of `inflatedBytes` bytes of rows uses when left to choose: 1 (the
// caller alone) for small pictures or on a single core.
unsigned PipelineAutomaticThreads(std::uint64_t inflatedBytes);

// Inflates `input` (inputLength bytes, zlib-wrapped or not) and writes the picture through
// `writer` on up to `threads` threads in all (at least 2), the caller's included. The rows
// come out exactly as a single thread makes them (the same kernels, run a stretch at a time
// when two threads share the rows). On an inflate failure every thread is stopped and
// joined before it returns. The picture's pixels are written only from the threads.
PipelineOutcome RunPipeline(InflateInput& input, std::uint64_t inputLength, bool zlibWrapped,
                            const PipelineShape& shape, const PipelineRowWriter& writer,
                            unsigned threads);

}  // namespace pixvue
