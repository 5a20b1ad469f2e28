// Decoding of deflate data (RFC 1951), raw or in the zlib wrapper (RFC 1950), from one
// buffer in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace pixvue {

// Why an inflate failed.
enum class InflateError : std::uint8_t {
  None = 0,
  BadZlibHeader,   // shorter than 6 bytes, bad check bits, method, window or a preset dictionary
  BadDeflateData,  // damaged or truncated deflate data
  AdlerMismatch,   // the Adler-32 in the last four bytes differs from the output's
  OutOfMemory,
};

const char* InflateErrorText(InflateError error);

// Decodes the whole of input into one new block that the caller owns. zlibWrapped selects
// the zlib format: a two-byte header, and the Adler-32 of the output in the last four bytes
// of the input, wherever the final block ends. Raw data ends with its final block; bytes
// after it are not read. On success output holds outputLength bytes (no block when
// outputLength is 0). On failure output is null and outputLength 0.
bool InflateBuffer(const std::uint8_t* input, std::uint32_t inputLength, bool zlibWrapped,
                   std::unique_ptr<std::uint8_t[]>& output, std::size_t& outputLength);

// The same with the reason for a failure.
InflateError InflateBufferDetailed(std::span<const std::uint8_t> input, bool zlibWrapped,
                                   std::unique_ptr<std::uint8_t[]>& output,
                                   std::size_t& outputLength);

// Input in pieces, for data that is not in one place (the image data of a PNG file is
// spread over chunks): the input is what Next() returns, in order.
class InflateInput {
 public:
  // The next piece, never empty, or an empty span after the last one.
  virtual std::span<const std::uint8_t> Next() = 0;

 protected:
  ~InflateInput() = default;
};

// Receives the output of InflateToSink in order, piece by piece.
class InflateSink {
 public:
  // Offered the output bytes not taken so far, in order; returns how many of them it takes
  // now. Bytes not taken are offered again, with what follows them, next time.
  virtual std::size_t Take(const std::uint8_t* data, std::size_t length) = 0;

 protected:
  ~InflateSink() = default;
};

// Decodes input with the same verdict as InflateBuffer, handing the output to sink as it is
// produced. The sink makes progress whenever it is offered largestPiece bytes or more; the
// inflater holds no more than that, the 32 KiB a distance can reach and a fixed amount of
// room (less while the output stays within expectedLength). The last bytes are offered once
// the whole stream has been checked, so a sink sees everything only on success.
// totalLength receives the length of the whole output.
InflateError InflateToSink(std::span<const std::uint8_t> input, bool zlibWrapped, InflateSink& sink,
                           std::size_t largestPiece, std::size_t expectedLength,
                           std::uint64_t& totalLength);

// The same for input in pieces, inputLength bytes in all.
InflateError InflateToSink(InflateInput& input, std::uint64_t inputLength, bool zlibWrapped,
                           InflateSink& sink, std::size_t largestPiece, std::size_t expectedLength,
                           std::uint64_t& totalLength);

// The same, offering the sink what it has not taken at least every `step` bytes of output
// or so (256 KiB above; less makes a sink on another thread wait less, at the cost of
// moving the 32 KiB window more often).
InflateError InflateToSink(InflateInput& input, std::uint64_t inputLength, bool zlibWrapped,
                           InflateSink& sink, std::size_t largestPiece, std::size_t expectedLength,
                           std::size_t step, std::uint64_t& totalLength);

// Decodes input with the same verdict as InflateBuffer, keeping only the first dest.size()
// bytes of the output, in dest. The rest of the stream is still decoded and checked to its
// end with no more than a small fixed amount of memory. totalLength receives the length of
// the whole output (also when it is shorter than dest, whose remaining bytes are then left
// as they were).
InflateError InflateInto(std::span<const std::uint8_t> input, bool zlibWrapped,
                         std::span<std::uint8_t> dest, std::uint64_t& totalLength);

}  // namespace pixvue
