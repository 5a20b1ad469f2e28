#include "icon/png_to_icon.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace pixvue {
namespace {

// An icon of picture with a blank mask, taking the picture over.
IconHandle IconFromPicture(Bitmap32&& picture) {
  if (picture.Empty()) return nullptr;
  IconHandle icon(new (std::nothrow) IconImage);
  if (!icon || !icon->Mask.CreateBlank(picture.Width(), picture.Height())) return nullptr;
  icon->Color = std::move(picture);
  return icon;
}

}  // namespace

Bitmap32 TZEPngToIcon::ConvertPngToBitmap(std::span<const std::uint8_t> source) {
  PngStatus status;
  bool out_of_memory = false;
  return ConvertPngToBitmap(source, status, out_of_memory);
}

bool TZEPngToIcon::FitsIcon(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return false;
  const std::uint64_t pixels = std::uint64_t{width} * height * 4;
  const std::uint64_t mask = (std::uint64_t{width} + 31) / 32 * 4 * height;
  // Bitmap32 counts its bytes in 32 bits; the icon's directory its sizes and offsets.
  return pixels <= static_cast<std::uint64_t>(Bitmap32::kMaxPixelBytes) &&
         22 + 40 + pixels + mask <= 0xFFFFFFFFu;
}

namespace {

// The picture of a PNG decoded into a bitmap of its size. The header is judged first,
// so that a picture that cannot become an icon takes no memory.
enum class DecodeOutcome { Decoded, NotDecoded, OutOfMemory, TooLarge };

DecodeOutcome DecodeIntoBitmap(std::span<const std::uint8_t> source, const PngHeader& header,
                               const PngDecodeOptions& options, Bitmap32& picture,
                               PngStatus& status) {
  if (!TZEPngToIcon::FitsIcon(header.Width, header.Height)) return DecodeOutcome::TooLarge;
  if (picture.Empty() && !picture.Create(static_cast<std::int32_t>(header.Width),
                                         static_cast<std::int32_t>(header.Height))) {
    status.Error = PngError::OutOfMemory;
    return DecodeOutcome::OutOfMemory;
  }
  // The bitmap keeps its bottom row first and its pixels B, G, R, A: the decoder writes
  // them so, from the top row (the last in memory) down.
  PixelTarget target;
  target.TopRow = picture.ScanLine(0);
  target.RowStride = -static_cast<std::ptrdiff_t>(picture.ScanLineSize());
  target.Order = PixelOrder::Bgra;
  target.Width = header.Width;
  target.Height = header.Height;
  status = DecodePngInto(source, options, target);
  if (!status.ok()) {
    picture.Release();
    return status.Error == PngError::OutOfMemory ? DecodeOutcome::OutOfMemory
                                                 : DecodeOutcome::NotDecoded;
  }
  return DecodeOutcome::Decoded;
}

}  // namespace

Bitmap32 TZEPngToIcon::ConvertPngToBitmap(std::span<const std::uint8_t> source, PngStatus& status,
                                          bool& outOfMemory, const PngDecodeOptions& options) {
  status = PngStatus{};
  outOfMemory = false;
  Bitmap32 picture;
  if (source.empty()) {
    status.Error = PngError::TooShort;
    return picture;
  }
  PngHeader header;
  status = ReadPngHeader(source, header, options);
  if (!status.ok()) {
    // A header that reads but is not the whole story (the data ends early, say) gets the
    // reason the whole decode gives.
    DecodedImage none;
    status = DecodePngDetailed(source, options, none);
    if (status.ok()) status.Error = PngError::OutOfMemory;
    outOfMemory = status.Error == PngError::OutOfMemory;
    return picture;
  }
  const DecodeOutcome outcome = DecodeIntoBitmap(source, header, options, picture, status);
  if (outcome == DecodeOutcome::TooLarge) {
    // No bitmap holds it: as the decoder says of pictures beyond its own limit.
    status.Error = PngError::ImageTooLarge;
    std::memcpy(status.Chunk, "IHDR", 4);
  }
  outOfMemory = outcome == DecodeOutcome::OutOfMemory;
  return picture;
}

IconHandle TZEPngToIcon::MakeIconFromBitmap(const Bitmap32* bitmap, std::int32_t width,
                                            std::int32_t height, std::int32_t hotX,
                                            std::int32_t hotY) {
  (void)hotX;
  (void)hotY;
  if (bitmap == nullptr || bitmap->Empty()) return nullptr;
  if (width == 0) width = bitmap->Width();
  if (height == 0) height = bitmap->Height();
  // The mask has the icon's size and the colour image must match it: no other size can
  // make an icon of this picture.
  if (width != bitmap->Width() || height != bitmap->Height()) return nullptr;
  Bitmap32 copy;
  if (!copy.CopyFrom(*bitmap)) return nullptr;
  return IconFromPicture(std::move(copy));
}

bool ConvertSteps::Admit(std::uint64_t bytes) {
  (void)bytes;
  return true;
}

IconWriteResult ConvertSteps::Write(const IconObject& icon, std::string_view outputPath) {
  return icon.SaveIconToFile(outputPath, MissingIconPolicy::LeaveAlone);
}

ConvertResult TZEPngToIcon::ConvertFile(std::string_view sourcePath, std::string_view outputPath,
                                        FailedPngPolicy policy, const PngDecodeOptions& options) {
  ConvertSteps steps;
  return ConvertFile(sourcePath, outputPath, policy, options, steps);
}

ConvertResult TZEPngToIcon::ConvertFile(std::string_view sourcePath, std::string_view outputPath,
                                        FailedPngPolicy policy, const PngDecodeOptions& options,
                                        ConvertSteps& steps) {
  OutputPath.assign(outputPath);
  ConvertResult result;
  // Without a picture there is no icon; the window program still opens the icon file.
  const auto no_icon = [&](ConvertOutcome outcome) {
    result.Outcome = outcome;
    if (policy == FailedPngPolicy::CreateEmptyIcon) {
      IconObject().SaveIconToFile(outputPath, MissingIconPolicy::CreateEmpty);
    }
    return result;
  };

  Bitmap32 picture;
  {
    InputFile file;
    // Opening tells a missing file and a folder from a file that is there.
    result.File = file.Open(sourcePath);
    if (result.File == FileError::NotFound || result.File == FileError::IsFolder) {
      result.Outcome = ConvertOutcome::NoSource;
      return result;
    }
    if (result.File != FileError::None) return no_icon(ConvertOutcome::ReadFailed);
    const std::uint64_t size = file.Size();
    if (size == 0) {
      result.Png.Error = PngError::TooShort;
      return no_icon(ConvertOutcome::NotDecoded);
    }
    if (size > std::numeric_limits<std::size_t>::max() / 2) {
      result.File = FileError::TooLarge;
      return no_icon(ConvertOutcome::ReadFailed);
    }

    // The first bytes: the signature and the header, judged before the rest is read. A
    // small file is read whole at once.
    constexpr std::size_t kHeadBytes = 64 * 1024;
    const auto total = static_cast<std::size_t>(size);
    const std::size_t head_size = std::min(total, kHeadBytes);
    std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[head_size]);
    if (!bytes) return no_icon(ConvertOutcome::OutOfMemory);
    std::size_t got = 0;
    result.File = file.Read(0, {bytes.get(), head_size}, got);
    if (result.File != FileError::None) return no_icon(ConvertOutcome::ReadFailed);
    std::size_t have = got;
    PngHeader header;
    result.Png = ReadPngHeader({bytes.get(), have}, header, options);
    const bool judged =
        result.Png.ok() || have == total || got < head_size ||
        (result.Png.Error != PngError::ChunkPastEnd && result.Png.Error != PngError::TooShort);
    if (!result.Png.ok() && judged) {
      // The whole decode's reason for these bytes (for a file cut short it can differ
      // from the header's).
      if (have == total || got < head_size) {
        DecodedImage none;
        result.Png = DecodePngDetailed({bytes.get(), have}, options, none);
        if (result.Png.ok()) result.Png.Error = PngError::ImageDataTooShort;
      }
      return no_icon(result.Png.Error == PngError::OutOfMemory ? ConvertOutcome::OutOfMemory
                                                               : ConvertOutcome::NotDecoded);
    }
    if (result.Png.ok()) {
      result.Width = static_cast<std::int32_t>(std::min<std::uint32_t>(header.Width, 0x7FFFFFFF));
      result.Height = static_cast<std::int32_t>(std::min<std::uint32_t>(header.Height, 0x7FFFFFFF));
      if (!FitsIcon(header.Width, header.Height)) return no_icon(ConvertOutcome::TooLarge);
      if (!steps.Admit(std::uint64_t{header.Width} * header.Height * 4 + total)) {
        result.Outcome = ConvertOutcome::Declined;
        return result;
      }
      // The icon's memory first: with none for it, the rest of the file is not read.
      if (!picture.Create(static_cast<std::int32_t>(header.Width),
                          static_cast<std::int32_t>(header.Height))) {
        return no_icon(ConvertOutcome::OutOfMemory);
      }
    }

    if (have < total) {
      // The rest of the file, after the bytes read already.
      std::unique_ptr<std::uint8_t[]> whole(new (std::nothrow) std::uint8_t[total]);
      if (!whole) return no_icon(ConvertOutcome::OutOfMemory);
      AdviseFilling({whole.get(), total});
      std::memcpy(whole.get(), bytes.get(), have);
      bytes = std::move(whole);
      result.File = file.Read(have, {bytes.get() + have, total - have}, got);
      if (result.File != FileError::None) return no_icon(ConvertOutcome::ReadFailed);
      have += got;
    }
    const std::span<const std::uint8_t> source(bytes.get(), have);

    if (!result.Png.ok()) {
      // The header lies beyond the first bytes (behind a long chunk before it).
      result.Png = ReadPngHeader(source, header, options);
      if (!result.Png.ok()) {
        DecodedImage none;
        result.Png = DecodePngDetailed(source, options, none);
        if (result.Png.ok()) result.Png.Error = PngError::ImageDataTooShort;
        return no_icon(result.Png.Error == PngError::OutOfMemory ? ConvertOutcome::OutOfMemory
                                                                 : ConvertOutcome::NotDecoded);
      }
      result.Width = static_cast<std::int32_t>(std::min<std::uint32_t>(header.Width, 0x7FFFFFFF));
      result.Height = static_cast<std::int32_t>(std::min<std::uint32_t>(header.Height, 0x7FFFFFFF));
      if (FitsIcon(header.Width, header.Height) &&
          !steps.Admit(std::uint64_t{header.Width} * header.Height * 4 + total)) {
        result.Outcome = ConvertOutcome::Declined;
        return result;
      }
    }
    switch (DecodeIntoBitmap(source, header, options, picture, result.Png)) {
      case DecodeOutcome::Decoded:
        break;
      case DecodeOutcome::NotDecoded:
        return no_icon(ConvertOutcome::NotDecoded);
      case DecodeOutcome::OutOfMemory:
        return no_icon(ConvertOutcome::OutOfMemory);
      case DecodeOutcome::TooLarge:
        return no_icon(ConvertOutcome::TooLarge);
    }
  }  // the PNG's bytes are released here

  // The icon takes the picture over instead of copying it: the bytes are the same.
  IconObject icon;
  icon.SetHandle(IconFromPicture(std::move(picture)));
  if (!icon.Handle()) return no_icon(ConvertOutcome::OutOfMemory);
  result.Write = steps.Write(icon, outputPath);
  if (!result.Write.ok()) result.Outcome = ConvertOutcome::WriteFailed;
  return result;
}

void TZEPngToIcon::Convert(TData& value) {
  const std::string path = ReadString(value, SourceFile, "");
  if (!IsExistingFile(path)) return;
  const std::string folder = ReadString(value, OutputFolder, "");
  OutputPath = IconOutputPath(folder, path);
  ConvertFile(path, OutputPath, FailedPngPolicy::CreateEmptyIcon);
}

std::string ConvertResultText(const ConvertResult& result, std::string_view outputPath) {
  switch (result.Outcome) {
    case ConvertOutcome::Converted:
      return "converted";
    case ConvertOutcome::NoSource:
      return FileErrorText(result.File);
    case ConvertOutcome::ReadFailed:
      if (result.File == FileError::NotFound || result.File == FileError::IsFolder ||
          result.File == FileError::NotRegular) {
        return FileErrorText(result.File);
      }
      return std::string("cannot read: ") + FileErrorText(result.File);
    case ConvertOutcome::NotDecoded:
      return PngStatusText(result.Png);
    case ConvertOutcome::OutOfMemory:
      return "not enough memory for a picture of this size";
    case ConvertOutcome::TooLarge:
      return std::to_string(result.Width) + " x " + std::to_string(result.Height) +
             " pixels: too large for an icon file (at most 2 GiB of pixels)";
    case ConvertOutcome::Declined:
      return "not converted: its memory was not granted";
    case ConvertOutcome::WriteFailed:
      break;
  }
  std::string text = "cannot write ";
  text += outputPath;
  text += ": ";
  text += IconWriteResultText(result.Write);
  return text;
}

}  // namespace pixvue
