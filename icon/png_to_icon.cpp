#include "icon/png_to_icon.h"

#include <bit>
#include <cstring>
#include <new>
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

Bitmap32 TZEPngToIcon::ConvertPngToBitmap(std::span<const std::uint8_t> source, PngStatus& status,
                                          bool& outOfMemory) {
  status = PngStatus{};
  outOfMemory = false;
  Bitmap32 picture;
  if (source.empty()) {
    status.Error = PngError::TooShort;
    return picture;
  }
  DecodedImage decoded;
  status = DecodePngDetailed(source, decoded);
  if (!status.ok() || !decoded.Pixels) {
    if (status.ok()) status.Error = PngError::OutOfMemory;
    outOfMemory = status.Error == PngError::OutOfMemory;
    return picture;
  }
  if (!picture.Create(decoded.Width, decoded.Height)) {
    outOfMemory = true;
    return picture;
  }
  // The decoded rows run top-down with pixels R, G, B, A; the bitmap keeps its bottom row
  // first with pixels B, G, R, A. Each decoded row goes, red and blue exchanged, straight
  // into the bitmap row of the same number from the top, so that the picture stands
  // upright: the same bytes as exchanging red and blue in memory order and then flipping
  // the rows, in one pass.
  const auto width = static_cast<std::size_t>(decoded.Width);
  const std::uint8_t* from = decoded.Pixels.get();
  for (std::int32_t y = 0; y < decoded.Height; ++y) {
    std::uint8_t* to = picture.ScanLine(y);
    for (std::size_t x = 0; x < width; ++x) {
      std::uint32_t pixel;
      std::memcpy(&pixel, from + 4 * x, 4);
      // SwapRedBlue reads the pixel little-endian; on a big-endian machine bytes 0 and 2
      // sit at the other end of the value.
      if constexpr (std::endian::native == std::endian::little) {
        pixel = SwapRedBlue(pixel);
      } else {
        pixel =
            (pixel & 0x00FF00FFu) | ((pixel & 0xFF000000u) >> 16) | ((pixel & 0x0000FF00u) << 16);
      }
      std::memcpy(to + 4 * x, &pixel, 4);
    }
    from += 4 * width;
  }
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

ConvertResult TZEPngToIcon::ConvertFile(std::string_view sourcePath, std::string_view outputPath,
                                        FailedPngPolicy policy) {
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
    FileBytes source;
    // The read tells a missing file and a folder from a file that is there.
    result.File = ReadWholeFile(sourcePath, source);
    if (result.File == FileError::NotFound || result.File == FileError::IsFolder) {
      result.Outcome = ConvertOutcome::NoSource;
      return result;
    }
    if (result.File != FileError::None) {
      return no_icon(result.File == FileError::OutOfMemory ? ConvertOutcome::OutOfMemory
                                                           : ConvertOutcome::ReadFailed);
    }
    bool out_of_memory = false;
    picture = ConvertPngToBitmap(source.Bytes(), result.Png, out_of_memory);
    if (picture.Empty()) {
      return no_icon(out_of_memory ? ConvertOutcome::OutOfMemory : ConvertOutcome::NotDecoded);
    }
  }  // the PNG's bytes are released here
  result.Width = picture.Width();
  result.Height = picture.Height();

  // The icon takes the picture over instead of copying it: the bytes are the same.
  IconObject icon;
  icon.SetHandle(IconFromPicture(std::move(picture)));
  if (!icon.Handle()) return no_icon(ConvertOutcome::OutOfMemory);
  result.Write = icon.SaveIconToFile(outputPath, MissingIconPolicy::LeaveAlone);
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
