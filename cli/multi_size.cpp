// Icons of several sizes, and the listing of icon files.
#include "cli/multi_size.h"

#include <algorithm>
#include <cstring>

#include "cli/convert_cli.h"
#include "cli/inputs.h"
#include "cli/paths.h"
#include "platform/files.h"
#include "png/png_decoder.h"

namespace pixvue::cli {
namespace {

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

std::string ReadFailureText(FileError error) {
  if (error == FileError::NotFound || error == FileError::IsFolder ||
      error == FileError::NotRegular) {
    return FileErrorText(error);
  }
  return std::string("cannot read: ") + FileErrorText(error);
}

}  // namespace

std::string ReadAfterALook(std::string_view path, FileBytes& bytes,
                           std::string (*look)(std::span<const std::uint8_t> head, bool whole)) {
  {
    InputFile file;
    if (const FileError error = file.Open(path); error != FileError::None) {
      return ReadFailureText(error);
    }
    std::uint8_t head[4096];
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), sizeof head));
    std::size_t got = 0;
    if (const FileError error = file.Read(0, {head, want}, got); error != FileError::None) {
      return ReadFailureText(error);
    }
    std::string reason = look({head, got}, got >= file.Size());
    if (!reason.empty()) return reason;
  }
  if (const FileError error = ReadWholeFile(path, bytes); error != FileError::None) {
    return ReadFailureText(error);
  }
  return {};
}

namespace {

// A PNG's signature and header, where the first bytes hold them. A file read whole is left
// to the decoder, whose reason for a short file says more.
std::string LookAtPng(std::span<const std::uint8_t> head, bool whole) {
  if (whole) return {};
  PngHeader header;
  const PngStatus status =
      ReadPngHeader(head, header, {.Scale16 = true, .SkipUnusedPalette = true});
  // Cut short or a chunk running on: the header may lie behind a long chunk.
  if (status.ok() || status.Error == PngError::TooShort || status.Error == PngError::ChunkPastEnd) {
    return {};
  }
  return PngStatusText(status);
}

}  // namespace

std::string WriteWholeFile(std::string_view path, std::span<const std::uint8_t> bytes) {
  FileReplacement file;
  FileError error = file.Begin(path);
  if (error == FileError::None) {
    WriteStream& stream = file.Stream();
    if (stream.Write(bytes.data(), bytes.size()) != bytes.size()) {
      error = stream.LastError() != FileError::None ? stream.LastError() : FileError::Other;
      file.Abandon();
    } else {
      error = file.Commit();
    }
  }
  if (error == FileError::None) return {};
  return "cannot write " + ShowPath(path) + ": " + FileErrorText(error);
}

std::string ConvertMultiSize(std::string_view source, std::string_view icon,
                             const MultiSizeRequest& request, std::vector<std::string>& warnings) {
  FileBytes bytes;
  if (std::string reason = ReadAfterALook(source, bytes, LookAtPng); !reason.empty()) {
    return reason;
  }
  DecodedImage image;
  const PngStatus status =
      DecodePngDetailed(bytes.Bytes(), {.Scale16 = true, .SkipUnusedPalette = true}, image);
  if (!status.ok()) {
    return status.Error == PngError::OutOfMemory ? "not enough memory for a picture of this size"
                                                 : PngStatusText(status);
  }
  bytes = {};
  const RgbaView picture{image.Width,
                         image.Height,
                         {image.Pixels.get(), static_cast<std::size_t>(image.PixelBytes())}};

  std::vector<IconEntry> entries;
  if (request.SizesGiven) {
    const SizePlan plan = PlanSizes(request.Sizes, image.Width, image.Height);
    if (plan.Sizes.empty()) {
      return SizeText(image.Width, image.Height) + ": smaller than every size asked for (" +
             JoinSizes(plan.LeftOut) + "); pictures are not scaled up";
    }
    if (!plan.LeftOut.empty()) {
      warnings.push_back(SizeText(image.Width, image.Height) + ": size" +
                         (plan.LeftOut.size() > 1 ? "s " : " ") + JoinSizes(plan.LeftOut) +
                         " left out (pictures are not scaled up)");
    }
    entries = MakeSizedEntries(picture, plan.Sizes, request.Png);
  } else {
    // One entry at the picture's own size, unscaled.
    if (image.Width > 256 || image.Height > 256) {
      warnings.push_back(SizeText(image.Width, image.Height) +
                         "; few programs show icons over 256 pixels");
    }
    IconEntry entry = MakeIconEntry(picture, request.Png);
    if (!entry.Data.empty()) entries.push_back(std::move(entry));
  }
  if (entries.empty()) return "not enough memory for a picture of this size";
  image = {};
  const std::vector<std::uint8_t> file = WriteIconFile(entries);
  if (file.empty()) return "not enough memory, or an icon file over 4 GiB";
  return WriteWholeFile(icon, file);
}

}  // namespace pixvue::cli
