// Undoing the five PNG scanline filters, for the decoder and its tests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pixvue {

// Undoes filter `type` on one row of `length` bytes with `bpp` bytes per pixel (1, 2, 3, 4,
// 6 or 8; length is a whole number of pixels).
// src holds the filtered bytes; the result goes to dst, which is src itself or lies before
// it, so that rows can be unfiltered and packed closer together in one buffer (each byte is
// read before anything at or after it is written). prev is the previous unfiltered row
// (not overlapping src), or null for the first row of a pass, which counts as zeros.
// Type 1 is Sub, 2 Up, 3 Average, 4 Paeth; 0 and every type above 4 leave the row as
// stored.
void UnfilterRow(unsigned type, std::uint8_t* dst, const std::uint8_t* src,
                 const std::uint8_t* prev, std::size_t length, unsigned bpp);

// Undoes filter `type` on two consecutive rows of a pass: src1 (after prev, which must be
// a row) into dst1 and src2 (after dst1) into dst2; the same as two calls of UnfilterRow,
// faster for Average (and Paeth without 256-bit vectors) where the two rows' pixels can be
// worked on together. dst1 and dst2 overlap nothing else, but for pixels of other than three
// bytes they may be src1 and src2 themselves.
void UnfilterRowPair(unsigned type, std::uint8_t* dst1, std::uint8_t* dst2,
                     const std::uint8_t* src1, const std::uint8_t* src2, const std::uint8_t* prev,
                     std::size_t length, unsigned bpp);

// The same for four consecutive rows of a pass: src[k] into dst[k], each after the one
// before (the first after prev, which must be a row); the same overlap rules. Faster again
// for Paeth on three- and four-byte pixels where the processor has 256-bit vectors, as the
// four rows' pixels are worked on in one.
void UnfilterRowQuad(unsigned type, std::uint8_t* const* dst, const std::uint8_t* const* src,
                     const std::uint8_t* prev, std::size_t length, unsigned bpp);

// Consecutive rows of a pass unfiltered as one group, a stretch of steps at a time, so that
// another thread can undo the next rows close behind: a row needs of the row above only its
// pixels up to the one it is making. Step i makes pixel i of the first row and pixels a few
// places to the left or the same in the others (UnfilterGroupMade says how far the last row
// is), and reads of prev only pixels up to i and the first byte of pixel i + 1. The results
// are those of UnfilterRow, row after row.
struct UnfilterGroup {
  unsigned type = 0;
  unsigned rows = 1;  // as UnfilterGroupRows gave
  std::uint8_t* dst[4] = {};
  const std::uint8_t* src[4] = {};
  const std::uint8_t* prev = nullptr;  // null for the first row of a pass (a single row)
  std::size_t length = 0;
  unsigned bpp = 1;
};

// The rows one group takes of `available` (1 or more) consecutive rows of filter `type`, at
// most 4: two or four worked on in one pass where that is faster for the filter and pixel
// size, else all of them (up to 4), worked on one after the other a stretch at a time.
// hasPrev: the first of them has a previous row (else the group is that row alone).
unsigned UnfilterGroupRows(unsigned type, unsigned bpp, unsigned available, bool hasPrev);

// The steps of a whole group, and the pixels of its last row made once `steps` are done.
std::size_t UnfilterGroupSteps(const UnfilterGroup& group);
std::size_t UnfilterGroupMade(const UnfilterGroup& group, std::size_t steps);

// Runs steps `begin` to `end` of the group (those before are done). dst and src follow
// UnfilterRowPair's rules for overlap.
void UnfilterGroupRun(const UnfilterGroup& group, std::size_t begin, std::size_t end);

}  // namespace pixvue
