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
};

struct PngStatus {
  PngError Error = PngError::None;
  char Chunk[5] = {};  // the chunk concerned ("IDAT"), or empty
  bool ok() const { return Error == PngError::None; }
};

// Text for people: PngErrorText names the class ("16-bit images are not supported"),
// PngStatusText adds the chunk concerned where there is one ("CRC mismatch (chunk IDAT)").
const char* PngErrorText(PngError error);
std::string PngStatusText(const PngStatus& status);

// Decodes data into image. On failure image.Pixels is null and the status says why.
PngStatus DecodePngDetailed(std::span<const std::uint8_t> data, DecodedImage& image);

// The boolean interface: true with image set, or false with image.Pixels null.
bool DecodePng(const std::uint8_t* data, std::uint32_t size, DecodedImage& image);

}  // namespace pixvue
