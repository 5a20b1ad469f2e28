#include "cli/entries.h"

#include <algorithm>
#include <new>

#include "cli/multi_size.h"
#include "cli/paths.h"
#include "icon/png_encoder.h"
#include "icon/resample.h"
#include "png/png_decoder.h"

namespace pixvue::cli {
namespace {

// A PNG's signature and header in its first bytes: the reason when they show that it is
// no picture the command reads, or empty (also when the header lies further on: a chunk
// cut short or running on may hide it).
std::string LookAtHead(std::span<const std::uint8_t> head, bool whole, PngHeader& header,
                       bool& found) {
  found = false;
  const PngStatus status = ReadPngHeader(head, header, kPngDecode);
  if (status.ok()) {
    found = true;
    return {};
  }
  // A file read whole is left to the decoder, whose reason for a short file says more.
  if (whole || status.Error == PngError::TooShort || status.Error == PngError::ChunkPastEnd) {
    return {};
  }
  return PngStatusText(status);
}

// A PNG being read: its first bytes judged, and the file kept open for the rest.
struct Head {
  PngHeader Header;
  bool Found = false;
  FileHead File;
};

// Files up to this size are read whole at once; of larger ones this much is read first.
constexpr std::size_t kHeadBytes = 64 * 1024;  // as ReadPngSize looks by default

// The first bytes (up to most) of the file, judged; the reason on failure, or empty.
std::string ReadHeadOf(const PngSource& source, std::size_t most, Head& head) {
  if (source.Bytes != nullptr) {
    head.File.FileBytes = source.Bytes->size();
    return LookAtHead(*source.Bytes, true, head.Header, head.Found);
  }
  if (std::string reason = ReadHead(source.Path, most, head.File); !reason.empty()) return reason;
  return LookAtHead(head.File.Bytes, head.File.Whole(), head.Header, head.Found);
}

std::uint64_t Square(std::int32_t size) {
  return static_cast<std::uint64_t>(size) * static_cast<std::uint64_t>(size);
}

// What making one entry of so many pixels holds: a bitmap of it, or a PNG with its filtered
// and compressed trials (seven up to 256 x 256 pixels, one above).
std::uint64_t EntryMemory(std::uint64_t pixels, bool png) {
  if (!png) return pixels * 4 + pixels / 8;
  return pixels * 4 * (pixels <= 256 * 256 ? 8 : 2);
}

// Each entry's hotspot, the job's hotspot placed as each entry's picture is.
void PlaceHotspots(const EntryJob& job, std::int32_t width, std::int32_t height,
                   std::span<const std::int32_t> sizes, std::vector<IconEntry>& entries) {
  const std::int32_t from_width = job.HotspotWidth != 0 ? job.HotspotWidth : width;
  const std::int32_t from_height = job.HotspotHeight != 0 ? job.HotspotHeight : height;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    IconEntry& entry = entries[i];
    if (sizes.empty()) {
      entry.HotspotX = ScaleHotspot(job.HotspotX, from_width, entry.Width, 0);
      entry.HotspotY = ScaleHotspot(job.HotspotY, from_height, entry.Height, 0);
    } else {
      const SquareFit fit = FitInSquare(width, height, sizes[i]);
      entry.HotspotX = ScaleHotspot(job.HotspotX, from_width, fit.Width, fit.Left);
      entry.HotspotY = ScaleHotspot(job.HotspotY, from_height, fit.Height, fit.Top);
    }
  }
}

EntriesResult Make(const PngSource& source, const EntryJob& job,
                   const std::function<bool(std::uint64_t)>& admit) {
  EntriesResult result;
  Head head;
  if (std::string reason = ReadHeadOf(source, kHeadBytes, head); !reason.empty()) {
    result.Error = std::move(reason);
    return result;
  }
  const auto admitted = [&](const PngHeader& header) {
    return !admit ||
           admit(EntriesMemory(static_cast<std::int32_t>(header.Width),
                               static_cast<std::int32_t>(header.Height), head.File.FileBytes, job));
  };
  if (head.Found && !admitted(head.Header)) {
    result.Result = EntriesResult::Outcome::Declined;
    return result;
  }
  std::span<const std::uint8_t> bytes;
  if (source.Bytes != nullptr) {
    bytes = *source.Bytes;
  } else {
    if (std::string reason = ReadRest(head.File); !reason.empty()) {
      result.Error = std::move(reason);
      return result;
    }
    bytes = head.File.Bytes;
  }
  if (!head.Found) {
    // The header lies beyond the first bytes: judged now, before the picture's memory.
    PngHeader header;
    if (ReadPngHeader(bytes, header, kPngDecode).ok() && !admitted(header)) {
      result.Result = EntriesResult::Outcome::Declined;
      return result;
    }
  }
  DecodedImage image;
  PngDecodeOptions decode = kPngDecode;
  decode.Threads = job.Threads == 1 ? 1 : 0;
  const PngStatus status = DecodePngDetailed(bytes, decode, image);
  if (!status.ok()) {
    result.Error = status.Error == PngError::OutOfMemory
                       ? "not enough memory for a picture of this size"
                       : PngStatusText(status);
    return result;
  }
  result.Width = image.Width;
  result.Height = image.Height;
  const RgbaView picture{image.Width,
                         image.Height,
                         {image.Pixels.get(), static_cast<std::size_t>(image.PixelBytes())}};

  if (job.Cursor && job.HotspotWidth == 0 &&
      (job.HotspotX >= static_cast<std::uint32_t>(image.Width) ||
       job.HotspotY >= static_cast<std::uint32_t>(image.Height))) {
    result.Error = "the hotspot " + std::to_string(job.HotspotX) + "," +
                   std::to_string(job.HotspotY) + " lies outside the picture (" +
                   SizeText(image.Width, image.Height) + ")";
    return result;
  }

  if (job.CheckOnly) {
    result.Result = EntriesResult::Outcome::Made;
    return result;
  }
  std::vector<std::int32_t> sizes(job.Sizes.begin(), job.Sizes.end());
  if (!sizes.empty() && job.FitSizes) {
    const SizePlan plan = PlanSizes(sizes, image.Width, image.Height);
    if (plan.Sizes.empty()) {
      result.Error = SizeText(image.Width, image.Height) + ": smaller than every size asked for (" +
                     JoinSizes(plan.LeftOut) + "); pictures are not scaled up";
      return result;
    }
    if (!plan.LeftOut.empty()) {
      result.Warnings.push_back(SizeText(image.Width, image.Height) + ": size" +
                                (plan.LeftOut.size() > 1 ? "s " : " ") + JoinSizes(plan.LeftOut) +
                                " left out (pictures are not scaled up)");
    }
    sizes = plan.Sizes;
  }
  // A PNG entry of the picture as it is may keep the PNG's own image data, where that is
  // 8-bit RGBA and shorter than what the encoder makes (a picture saved by a careful
  // optimiser); the file's bytes are let go otherwise.
  const bool as_it_is =
      sizes.empty() || (image.Width == image.Height &&
                        std::find(sizes.begin(), sizes.end(), image.Width) != sizes.end());
  std::vector<std::uint8_t> joined;
  std::span<const std::uint8_t> known;
  if (as_it_is && StoredAsPng(job.Png, image.Width, image.Height)) {
    known = ImageDataOfRgbaPng(bytes, joined);
  }
  if (known.empty()) head.File.Bytes = {};
  if (sizes.empty()) {
    // One entry at the picture's own size, unscaled.
    if (image.Width > 256 || image.Height > 256) {
      result.Warnings.push_back(SizeText(image.Width, image.Height) +
                                "; few programs show icons over 256 pixels");
    }
    IconEntry entry = MakeIconEntry(picture, job.Png, known);
    if (!entry.Data.empty()) result.Entries.push_back(std::move(entry));
  } else {
    result.Entries = MakeSizedEntries(picture, sizes, job.Png, job.Threads, known);
  }
  if (result.Entries.empty()) {
    result.Error = "not enough memory for a picture of this size";
    return result;
  }
  if (job.Cursor) PlaceHotspots(job, image.Width, image.Height, sizes, result.Entries);
  result.Result = EntriesResult::Outcome::Made;
  return result;
}

}  // namespace

std::string SizeText(std::int32_t width, std::int32_t height) {
  return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

std::string JoinSizes(std::span<const std::int32_t> sizes) {
  std::string text;
  for (std::int32_t size : sizes) {
    if (!text.empty()) text += ", ";
    text += std::to_string(size);
  }
  return text;
}

std::string ReadPngSize(const PngSource& source, std::int32_t& width, std::int32_t& height,
                        std::size_t look) {
  width = height = 0;
  Head head;
  std::string reason = ReadHeadOf(source, look, head);
  if (reason.empty() && head.Found) {
    width = static_cast<std::int32_t>(head.Header.Width);
    height = static_cast<std::int32_t>(head.Header.Height);
  }
  return reason;
}

std::uint64_t EntriesMemory(std::int32_t width, std::int32_t height, std::uint64_t file_bytes,
                            const EntryJob& job) {
  const std::uint64_t pixels = static_cast<std::uint64_t>(std::max(width, 0)) *
                               static_cast<std::uint64_t>(std::max(height, 0));
  std::uint64_t total = file_bytes + pixels * 4;
  if (job.CheckOnly) return total;
  if (job.Sizes.empty()) {
    return total + EntryMemory(pixels, StoredAsPng(job.Png, width, height));
  }
  for (const std::int32_t size : job.Sizes) {
    if (job.FitSizes && size > std::max(width, height)) continue;
    const SquareFit fit = FitInSquare(width, height, size);
    // The rows scaled across as floats, the scaled picture, its square, and the entry.
    total += static_cast<std::uint64_t>(fit.Width) * static_cast<std::uint64_t>(height) * 16 +
             Square(size) * 8 + EntryMemory(Square(size), StoredAsPng(job.Png, size, size));
  }
  return total;
}

EntriesResult MakeEntries(const PngSource& source, const EntryJob& job,
                          const std::function<bool(std::uint64_t)>& admit) {
  try {
    return Make(source, job, admit);
  } catch (const std::bad_alloc&) {
    EntriesResult result;
    result.Error = "not enough memory for a picture of this size";
    return result;
  }
}

std::string EntriesFile(std::span<const IconEntry> entries, bool cursor,
                        std::vector<std::uint8_t>& file) {
  file = WriteIconFile(entries, cursor ? IconFileType::Cursor : IconFileType::Icon);
  if (file.empty()) {
    return entries.size() > 0xFFFF ? "more than 65535 images for one icon file"
                                   : "not enough memory, or an icon file over 4 GiB";
  }
  return {};
}

}  // namespace pixvue::cli
