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
// faster for Average and Paeth where the two rows' pixels can be worked on together. dst1
// and dst2 overlap nothing else, but for pixels of other than three bytes they may be src1
// and src2 themselves.
void UnfilterRowPair(unsigned type, std::uint8_t* dst1, std::uint8_t* dst2,
                     const std::uint8_t* src1, const std::uint8_t* src2, const std::uint8_t* prev,
                     std::size_t length, unsigned bpp);

// The same for four consecutive rows of a pass: src[k] into dst[k], each after the one
// before (the first after prev, which must be a row); the same overlap rules. Faster again
// for Paeth on three- and four-byte pixels where the processor has 256-bit vectors, as the
// four rows' pixels are worked on in one.
void UnfilterRowQuad(unsigned type, std::uint8_t* const* dst, const std::uint8_t* const* src,
                     const std::uint8_t* prev, std::size_t length, unsigned bpp);

}  // namespace pixvue
