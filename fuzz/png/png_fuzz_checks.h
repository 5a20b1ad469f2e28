// What the PNG fuzz targets check, shared with the unit tests that replay the saved
// findings (fuzz/regressions/<target>/). Each check returns an empty string when all is
// well and otherwise says what went wrong; a crash or a sanitizer report is a finding too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "png/inflate.h"
#include "png/png_decoder.h"
#include "tests/reference/reference_png.h"

namespace pixvue::fuzzing {

// Input cut into pieces of `piece` bytes.
class CutInput final : public InflateInput {
 public:
  CutInput(std::span<const std::uint8_t> data, std::size_t piece) : data_(data), piece_(piece) {}
  std::span<const std::uint8_t> Next() override {
    const std::size_t n = data_.size() < piece_ ? data_.size() : piece_;
    const std::span<const std::uint8_t> p = data_.first(n);
    data_ = data_.subspan(n);
    return p;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t piece_;
};

// Keeps what it is offered, in pieces of `piece` bytes.
class CollectingSink final : public InflateSink {
 public:
  explicit CollectingSink(std::size_t piece) : piece_(piece) {}
  std::size_t Take(const std::uint8_t* data, std::size_t length) override {
    const std::size_t n = length / piece_ * piece_;
    bytes.insert(bytes.end(), data, data + n);
    return n;
  }
  std::vector<std::uint8_t> bytes;

 private:
  std::size_t piece_;
};

// Input: a byte of options, then the stream. The three ways to inflate agree: the whole
// output, a fixed buffer of some size, a sink taking pieces of some size.
inline std::string CheckInflate(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return {};
  const unsigned options = data[0];
  const std::span<const std::uint8_t> in(data + 1, size - 1);
  const bool zlib = options & 1u;
  std::unique_ptr<std::uint8_t[]> whole;
  std::size_t length = 0;
  const InflateError e = InflateBufferDetailed(in, zlib, whole, length);
  // Success: a block exactly when there is output. Failure: no block, no length.
  const bool fits = e == InflateError::None ? (whole == nullptr) == (length == 0)
                                            : whole == nullptr && length == 0;
  if (!fits) return "InflateBuffer: output and verdict do not fit together";

  static const std::size_t kSizes[8] = {0, 1, 3, 100, 4096, 32768, 40000, 70000};
  std::vector<std::uint8_t> dest(kSizes[(options >> 1) & 7u]);
  std::uint64_t total = 0;
  if (InflateInto(in, zlib, dest, total) != e) return "InflateInto: another verdict";
  if (e == InflateError::None) {
    if (total != length) return "InflateInto: another length";
    for (std::size_t i = 0; i < dest.size() && i < length; ++i) {
      if (dest[i] != whole[i]) return "InflateInto: other bytes";
    }
  }

  static const std::size_t kPieces[4] = {1, 3, 1000, 40000};
  const std::size_t piece = kPieces[(options >> 4) & 3u];
  CollectingSink sink(piece);
  if (InflateToSink(in, zlib, sink, piece, (options >> 6) * 1000, total) != e) {
    return "InflateToSink: another verdict";
  }
  if (e == InflateError::None) {
    if (total != length || sink.bytes.size() != length / piece * piece) {
      return "InflateToSink: another length";
    }
    for (std::size_t i = 0; i < sink.bytes.size(); ++i) {
      if (sink.bytes[i] != whole[i]) return "InflateToSink: other bytes";
    }
  }

  // The input in pieces of 1 to 16 bytes, cut across the header, blocks and trailer.
  CutInput cut(in, 1 + 5 * ((options >> 4) & 3u));
  CollectingSink all(1);
  if (InflateToSink(cut, in.size(), zlib, all, 1, 0, total) != e) {
    return "InflateToSink in pieces: another verdict";
  }
  if (e == InflateError::None) {
    if (all.bytes.size() != length) return "InflateToSink in pieces: another length";
    for (std::size_t i = 0; i < length; ++i) {
      if (all.bytes[i] != whole[i]) return "InflateToSink in pieces: other bytes";
    }
  }
  return {};
}

// ReadPngHeader and DecodePngInto (bottom-up B, G, R, A rows with a padded stride) give
// the verdict of DecodePngDetailed, whose result `want` is, and the same picture.
inline std::string CheckHeaderAndInto(std::span<const std::uint8_t> file,
                                      const PngDecodeOptions& options, const PngStatus& status,
                                      const DecodedImage& want) {
  PngHeader h;
  const PngStatus head = ReadPngHeader(file, h, options);
  if (!head.ok()) {
    return head.Error == status.Error ? std::string()
                                      : "ReadPngHeader and the decode give other errors";
  }
  if (status.ok() && (h.Width != static_cast<std::uint32_t>(want.Width) ||
                      h.Height != static_cast<std::uint32_t>(want.Height))) {
    return "ReadPngHeader: other size";
  }
  if (h.PixelBytes() > (std::uint64_t{64} << 20)) return {};  // keeps the run's memory small
  const std::size_t stride = std::size_t{h.Width} * 4 + 4;
  std::vector<std::uint8_t> memory(stride * h.Height, 0xA5);
  PixelTarget target;
  target.TopRow = memory.data() + stride * (h.Height - 1);
  target.RowStride = -static_cast<std::ptrdiff_t>(stride);
  target.Order = PixelOrder::Bgra;
  target.Width = h.Width;
  target.Height = h.Height;
  const PngStatus into = DecodePngInto(file, options, target);
  if (into.Error != status.Error) return "DecodePngInto and DecodePngDetailed disagree";
  if (!into.ok()) return {};
  for (std::uint32_t y = 0; y < h.Height; ++y) {
    const std::uint8_t* row = target.TopRow + static_cast<std::ptrdiff_t>(y) * target.RowStride;
    const std::uint8_t* w = want.Pixels.get() + std::size_t{y} * h.Width * 4;
    for (std::size_t x = 0; x < h.Width; ++x) {
      const std::uint8_t* p = row + 4 * x;
      if (p[0] != w[4 * x + 2] || p[1] != w[4 * x + 1] || p[2] != w[4 * x] ||
          p[3] != w[4 * x + 3]) {
        return "DecodePngInto: other pixels";
      }
    }
    for (std::size_t k = 0; k < 4; ++k) {
      if (row[std::size_t{h.Width} * 4 + k] != 0xA5) return "DecodePngInto wrote past a row";
    }
  }
  return {};
}

// Input: a PNG file. The detailed and the boolean interface agree, and their results are
// whole; ReadPngHeader and DecodePngInto agree with them; with Scale16 every file that is
// not 16-bit decodes as without it, and the 16-bit ones hold together too.
inline std::string CheckDecodePng(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  DecodedImage a, b;
  const PngStatus status = DecodePngDetailed(file, a);
  if (std::string problem = CheckHeaderAndInto(file, {}, status, a); !problem.empty()) {
    return problem;
  }
  PngDecodeOptions scale;
  scale.Scale16 = true;
  DecodedImage c;
  const PngStatus scaled = DecodePngDetailed(file, scale, c);
  if (status.Error == PngError::SixteenBit) {
    if (std::string problem = CheckHeaderAndInto(file, scale, scaled, c); !problem.empty()) {
      return "16-bit: " + problem;
    }
  } else if (scaled.Error != status.Error ||
             (status.ok() && std::memcmp(a.Pixels.get(), c.Pixels.get(), a.PixelBytes()) != 0)) {
    return "Scale16 changes a file that is not 16-bit";
  }
  const bool ok = DecodePng(size == 0 ? nullptr : data, static_cast<std::uint32_t>(size), b);
  if (ok != status.ok()) return "DecodePng and DecodePngDetailed disagree";
  if (!ok) {
    if (a.Pixels || b.Pixels) return "pixels after a failure";
    if (PngStatusText(status).empty()) return "no text for the failure";
    return {};
  }
  if (!a.Pixels || !b.Pixels) return "no pixels after success";
  if (a.Width < 1 || a.Height < 1 || a.Width > (1 << 24) || a.Height > (1 << 24)) {
    return "size out of range";
  }
  if (a.Width != b.Width || a.Height != b.Height) return "sizes differ";
  const std::size_t n = a.PixelBytes();
  for (std::size_t i = 0; i < n; ++i) {
    if (a.Pixels[i] != b.Pixels[i]) return "pixels differ between the interfaces";
  }
  return {};
}

// Input: a selector byte (raw inflate, zlib inflate, PNG), then the data. The fast code
// and the plain reference models give the same verdict and the same bytes.
inline std::string CheckAgainstReference(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return {};
  const unsigned selector = data[0] % 3;
  const std::uint8_t* in = data + 1;
  const std::size_t n = size - 1;
  if (selector < 2) {
    const bool zlib = selector == 1;
    std::unique_ptr<std::uint8_t[]> fast;
    std::size_t length = 0;
    const bool fastOk = InflateBufferDetailed(std::span<const std::uint8_t>(in, n), zlib, fast,
                                              length) == InflateError::None;
    std::vector<std::uint8_t> ref;
    const bool refOk = reference::Inflate(in, n, zlib, ref);
    if (fastOk != refOk)
      return fastOk ? "inflate: only the fast one succeeds"
                    : "inflate: only the reference succeeds";
    if (fastOk && (length != ref.size() ||
                   (length > 0 && std::memcmp(fast.get(), ref.data(), length) != 0))) {
      return "inflate: other bytes";
    }
    return {};
  }
  DecodedImage image;
  const bool fastOk = DecodePngDetailed(std::span<const std::uint8_t>(in, n), image).ok();
  reference::Image ref;
  const bool refOk = reference::DecodePng(in, n, ref);
  if (fastOk != refOk)
    return fastOk ? "png: only the fast one succeeds" : "png: only the reference succeeds";
  if (!fastOk) return {};
  if (static_cast<std::uint32_t>(image.Width) != ref.width ||
      static_cast<std::uint32_t>(image.Height) != ref.height) {
    return "png: other size";
  }
  if (std::memcmp(image.Pixels.get(), ref.pixels.data(), ref.pixels.size()) != 0) {
    return "png: other pixels";
  }
  return {};
}

}  // namespace pixvue::fuzzing
