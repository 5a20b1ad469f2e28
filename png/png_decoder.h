// PNG decoding: bytes of a PNG file in memory to 32-bit R, G, B, A pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace pixvue {

// The decoder's result: Width x Height pixels, rows top to bottom without gaps, each
// pixel the bytes R, G, B, A in memory (straight alpha). The caller owns Pixels.
struct DecodedImage {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::unique_ptr<std::uint8_t[]> Pixels;  // Width * Height * 4 bytes, or null

  std::size_t PixelBytes() const {
    return static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height) * 4u;
  }
};

// Why a decode failed, one value per class of failure.
enum class PngError : std::uint8_t {
  None = 0,
  TooShort,  // no data, or 8 bytes or fewer
  BadSignature,
  ChunkPastEnd,  // a chunk, or the 12 bytes of the next chunk, runs past the input
  CrcMismatch,
  BadHeaderLength,  // IHDR length other than 13
  DuplicateHeader,
  BadDimensions,  // width or height 0 or above 2^24
  SixteenBit,     // 16-bit samples are not supported
  BadBitDepth,
  BadColourType,
  BadDepthForColourType,
  BadCompressionMethod,
  BadFilterMethod,
  BadInterlaceMethod,
  ImageTooLarge,      // the size limit of 2^30 bytes of pixels
  ChunkBeforeHeader,  // PLTE, tRNS, IDAT or IEND before IHDR
  BadPalette,         // PLTE length, or PLTE in an image without a palette
  BadTransparency,    // tRNS after IDAT, too long, or of a wrong length
  MissingPalette,     // IDAT or IEND in a palette image without PLTE
  NoImageData,        // IEND without IDAT
  BadZlibHeader,
  BadDeflateData,
  AdlerMismatch,
  ImageDataTooShort,
  OutOfMemory,
  TargetMismatch,  // DecodePngInto: the target's width or height is not the image's
};

struct PngStatus {
  PngError Error = PngError::None;
  char Chunk[5] = {};  // the chunk concerned ("IDAT"), or empty
  bool ok() const { return Error == PngError::None; }
};

// The image header (IHDR) as stored: 1 to 2^24 pixels each way, bit depth 1, 2, 4, 8 or 16,
// colour type 0 (grey), 2 (truecolour), 3 (palette), 4 (grey with alpha) or 6 (truecolour
// with alpha), interlace 0 (none) or 1 (Adam7).
struct PngHeader {
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  std::uint8_t BitDepth = 0;
  std::uint8_t ColourType = 0;
  std::uint8_t Interlace = 0;

  // The size of the decoded picture at four bytes a pixel (never above 2^32).
  std::uint64_t PixelBytes() const { return static_cast<std::uint64_t>(Width) * Height * 4u; }
};

// What a decode does beyond the default.
struct PngDecodeOptions {
  // 16-bit samples are accepted and scaled to 8 bits with exact rounding,
  // round(v * 255 / 65535); a 16-bit colour key is compared with the samples before they
  // are scaled. Without it a 16-bit image fails with SixteenBit.
  bool Scale16 = false;
  // Threads for one decode, the caller's included. 0 (the default): chosen by the size of
  // the picture and the cores present, one for small pictures (icons never start a thread)
  // and several for large ones. 1: the calling thread alone. 2 or more: up to that many
  // whatever the size. On several threads the calling thread inflates while the others
  // undo the filters, convert the rows and (on Linux) fault the target's pages in; the
  // bytes written and every verdict are the same as on one. Interlaced pictures, and rows
  // too long for the threads' small ring (above about 9,000 RGB or 13,000 RGBA pixels), are
  // decoded on the calling thread alone, as is everything when a thread cannot be started.
  unsigned Threads = 0;
  // A PLTE in an image that has no palette is skipped. In truecolour images it is a
  // suggested palette for displays of few colours, which decoding never needs (in grey
  // images it has no meaning at all); other decoders read such files. Without it the image
  // fails with BadPalette.
  bool SkipUnusedPalette = false;
};

// The byte order of a pixel in a PixelTarget.
enum class PixelOrder : std::uint8_t {
  Rgba,  // R, G, B, A in memory (DecodedImage's order)
  Bgra,  // B, G, R, A in memory (a 32-bit Windows bitmap's order)
};

// Memory the decoder writes the picture into, supplied by the caller: Height rows of
// Width * 4 bytes. Row y (0 at the top) starts at TopRow + y * RowStride; a negative
// stride stores the rows bottom-up (TopRow then points at the last row in memory, as in a
// bottom-up bitmap). |RowStride| must be at least Width * 4 and rows must not overlap.
struct PixelTarget {
  std::uint8_t* TopRow = nullptr;
  std::ptrdiff_t RowStride = 0;
  PixelOrder Order = PixelOrder::Rgba;
  std::uint32_t Width = 0;   // must equal the image's, else TargetMismatch
  std::uint32_t Height = 0;  // must equal the image's, else TargetMismatch
};

// Reads the signature and the header only, checking them as the full decode does: the
// first 33 bytes of a file whose first chunk is IHDR are enough. Chunks before IHDR (a
// CgBI chunk, unknown chunks) are checked and skipped. The error for those bytes is the
// one a full decode with the same options gives (a 16-bit header fails with SixteenBit
// unless options.Scale16 is set); header is filled only on success.
PngStatus ReadPngHeader(std::span<const std::uint8_t> data, PngHeader& header,
                        const PngDecodeOptions& options = {});

// Decodes data into the caller's memory, typically sized from ReadPngHeader: no buffer of
// the picture's size is allocated inside. Besides the target a decode holds at most five
// rows as stored (none for 8-bit truecolour with alpha that is not interlaced) and the
// inflater's buffer of at most 32 KiB + one row + 256 KiB; rows of up to 4 KiB and the
// first 16 KiB of the inflater's buffer are on the stack (about 83 KiB of it in all). On
// several threads (options.Threads) it holds instead a ring of rows of at most 640 KiB, one
// row more and the inflater's buffer of at most 32 KiB + one row + 64 KiB, besides the
// threads' stacks. Every chunk up to IEND is read and checked before the first pixel is
// written. On failure the
// target may hold part of the picture. Pixels whose palette index is beyond the palette
// get 0, 0, 0, 0.
PngStatus DecodePngInto(std::span<const std::uint8_t> data, const PngDecodeOptions& options,
                        const PixelTarget& target);

// Text for people: PngErrorText names the class ("16-bit images are not supported"),
// PngStatusText adds the chunk concerned where there is one ("CRC mismatch (chunk IDAT)").
const char* PngErrorText(PngError error);
std::string PngStatusText(const PngStatus& status);

// Decodes data into image. On failure image.Pixels is null and the status says why.
PngStatus DecodePngDetailed(std::span<const std::uint8_t> data, DecodedImage& image);

// The same with options (16-bit images).
PngStatus DecodePngDetailed(std::span<const std::uint8_t> data, const PngDecodeOptions& options,
                            DecodedImage& image);

// The boolean interface: true with image set, or false with image.Pixels null.
bool DecodePng(const std::uint8_t* data, std::uint32_t size, DecodedImage& image);

}  // namespace pixvue
