// TZEPngToIcon: turns one PNG file into one icon file in the output folder.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "icon/bitmap32.h"
#include "icon/icon_file.h"
#include "platform/files.h"
#include "png/png_decoder.h"
#include "runtime/link.h"
#include "runtime/tdata.h"

namespace pixvue {

// How folders and file names are told apart in a path.
enum class PathStyle : std::uint8_t {
  Posix,    // "/" separates
  Windows,  // "\" and ":" separate; "/" is taken as "\" too
#ifdef _WIN32
  Native = Windows,
#else
  Native = Posix,
#endif
};

// The index just past the path's last separator: where its file name starts.
std::size_t FileNameStart(std::string_view path, PathStyle style = PathStyle::Native);

// The icon's file name for a PNG path: the path's file name cut before its first "."
// with ".ico" appended (logo.small.png gives logo.ico, README gives README.ico).
std::string IconFileName(std::string_view path, PathStyle style = PathStyle::Native);

// The icon's path: the folder, a separator when it lacks one, and IconFileName(path).
// The folder is kept whole, dots and all. An empty folder puts the icon next to the PNG.
std::string IconOutputPath(std::string_view folder, std::string_view path,
                           PathStyle style = PathStyle::Native);

// The pixel with its first and third byte exchanged: 0xAABBGGRR becomes 0xAARRGGBB.
constexpr std::uint32_t SwapRedBlue(std::uint32_t pixel) {
  return (pixel & 0xFF00FF00u) | ((pixel & 0x000000FFu) << 16) | ((pixel >> 16) & 0x000000FFu);
}

// What happens to the icon file when the PNG does not decode.
enum class FailedPngPolicy : std::uint8_t {
  CreateEmptyIcon,  // a missing icon is created empty, an existing one is left alone
  WriteNothing,     // no file is touched
};

// How one conversion went.
enum class ConvertOutcome : std::uint8_t {
  Converted = 0,
  NoSource,     // the PNG path names no file, or a folder (File says which)
  ReadFailed,   // the PNG could not be read (File says why)
  NotDecoded,   // the PNG did not decode (Png says why)
  OutOfMemory,  // the picture is too large for the memory at hand
  WriteFailed,  // the icon file could not be written (Write says why)
  TooLarge,     // the picture is too large for an icon file (Width and Height say how large)
  Declined,     // ConvertSteps::Admit did not let the job take its memory: nothing was done
};

struct ConvertResult {
  ConvertOutcome Outcome = ConvertOutcome::Converted;
  FileError File = FileError::None;
  PngStatus Png;
  IconWriteResult Write;
  std::int32_t Width = 0;  // the picture's size, when it decoded (or was too large)
  std::int32_t Height = 0;

  bool ok() const { return Outcome == ConvertOutcome::Converted; }
};
// The reason for people: "no such file", "is a folder", "CRC mismatch in chunk IDAT",
// "cannot write out/logo.ico: permission denied", ...
std::string ConvertResultText(const ConvertResult& result, std::string_view outputPath);

// What ConvertFile asks of its caller on the way: whether the job may take the memory it
// needs, and how the icon file is written.
class ConvertSteps {
 public:
  virtual ~ConvertSteps() = default;
  // Told, once the header is judged and before the picture's memory is taken, what the
  // job holds at most: the picture at four bytes a pixel and the file's bytes (a file whose
  // header lies beyond its first 64 KiB has been read whole by then). False stops the job
  // with ConvertOutcome::Declined, no file touched.
  virtual bool Admit(std::uint64_t bytes);
  // Writes the icon file: by default with IconObject::SaveIconToFile.
  virtual IconWriteResult Write(const IconObject& icon, std::string_view outputPath);
};

class TZEPngToIcon {
 public:
  TZEPngToIcon() = default;

  // The action: reads the PNG path from SourceFile and the folder from OutputFolder and
  // writes the icon, silently, whatever the outcome.
  void Convert(TData& value);

  // The converter's core: the PNG at sourcePath to an icon at outputPath, with the policy
  // for a PNG that does not decode, and a detailed result. Sets OutputPath.
  //
  // The file's first bytes are read and its header judged before anything else: a file
  // that is not a PNG, or a picture whose icon could not be written, fails before the
  // rest is read or any memory of the picture's size is taken. The picture is decoded
  // straight into the icon's pixel memory, so the whole job needs the picture's size at
  // four bytes a pixel, the file's size and little more.
  ConvertResult ConvertFile(std::string_view sourcePath, std::string_view outputPath,
                            FailedPngPolicy policy, const PngDecodeOptions& options = {});
  // The same, with the caller's say on memory and on the writing.
  ConvertResult ConvertFile(std::string_view sourcePath, std::string_view outputPath,
                            FailedPngPolicy policy, const PngDecodeOptions& options,
                            ConvertSteps& steps);

  // The PNG bytes to an upright 32-bit bitmap (B, G, R, A, bottom row first); an empty
  // bitmap when they do not decode. The detailed form says why.
  static Bitmap32 ConvertPngToBitmap(std::span<const std::uint8_t> source);
  static Bitmap32 ConvertPngToBitmap(std::span<const std::uint8_t> source, PngStatus& status,
                                     bool& outOfMemory, const PngDecodeOptions& options = {});

  // Whether a picture of width x height fits an icon file: its pixels within Bitmap32's
  // limit and the file's sizes within 32 bits.
  static bool FitsIcon(std::uint32_t width, std::uint32_t height);

  // An icon of the bitmap's picture with a blank mask, or none for a missing or empty
  // bitmap. A width or height of 0 means the bitmap's own; the hot spot has no meaning
  // for an icon and is not kept.
  static IconHandle MakeIconFromBitmap(const Bitmap32* bitmap, std::int32_t width,
                                       std::int32_t height, std::int32_t hotX, std::int32_t hotY);

  std::string OutputPath;  // the icon path of the latest conversion
  ComponentLink SourceFile;
  ComponentLink OutputFolder;
};

}  // namespace pixvue
