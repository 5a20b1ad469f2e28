// The icon file writer: icon objects, and the .ico layout they are written in.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "icon/bitmap32.h"
#include "platform/files.h"

namespace pixvue {

// A 1-bit bitmap: rows bottom-up, each ((Width + 31) / 32) * 4 bytes, the leftmost pixel
// in the most significant bit. A blank mask (every bit 0) holds no memory: Bits is null.
struct MonoBitmap {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::unique_ptr<std::uint8_t[]> Bits;

  static std::int32_t RowBytes(std::int32_t width) { return (width + 31) / 32 * 4; }
  std::size_t Size() const {
    return static_cast<std::size_t>(RowBytes(Width)) * static_cast<std::size_t>(Height);
  }
  bool Blank() const { return !Bits && Width > 0 && Height > 0; }
  // A blank mask of width x height; false for a size whose mask the format cannot hold.
  bool CreateBlank(std::int32_t width, std::int32_t height);
};

// One icon: its colour picture and its mask. This is what an icon handle stands for in
// this program; the writer reads its rows straight from here.
struct IconImage {
  Bitmap32 Color;
  MonoBitmap Mask;
};
using IconHandle = std::unique_ptr<IconImage>;

// A view of one bitmap as the writer takes it: rows bottom-up, each padded to 4 bytes.
struct BitmapView {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::uint16_t Planes = 1;
  std::uint16_t BitCount = 0;
  std::span<const std::uint8_t> Rows;
  bool AllZero = false;  // every bit 0, without memory for the rows (Rows is empty)

  bool Present() const { return Rows.data() != nullptr || AllZero; }
};
BitmapView ViewOf(const Bitmap32& bitmap);
BitmapView ViewOf(const MonoBitmap& mask);

// Why writing an icon file failed.
enum class IconWriteError : std::uint8_t {
  None = 0,
  NoIcon,         // an icon without an image, or two icons of the same size: nothing written
  CannotCreate,   // the file (or its temporary beside it) could not be created, or the
                  // user may not write it
  WriteFailed,    // a write stopped short
  CannotReplace,  // the finished file could not take the target's place
};

struct IconWriteResult {
  IconWriteError Error = IconWriteError::None;
  FileError File = FileError::None;  // the file service's reason, where there is one
  bool ok() const { return Error == IconWriteError::None; }
};
// Text for people, such as "cannot write: no space left on the device".
std::string IconWriteResultText(const IconWriteResult& result);

// What SaveIconToFile does with the target when there is no icon to write.
enum class MissingIconPolicy : std::uint8_t {
  CreateEmpty,  // a missing file is created with 0 bytes, an existing one is left alone
  LeaveAlone,   // nothing is touched
};

// Stands between the writer and the file it writes: SaveIconToFile writes through the
// stream that Filter returns for the file's own stream (tests put failing streams here).
class WriteStreamFilter {
 public:
  virtual ~WriteStreamFilter() = default;
  virtual WriteStream& Filter(WriteStream& file) = 0;
};

class IconObject {
 public:
  IconObject() = default;

  // Takes icon as the object's icon (none clears it). Size becomes the width of its mask.
  void SetHandle(IconHandle icon);
  const IconImage* Handle() const { return handle_.get(); }
  std::int32_t Size() const { return size_; }

  // Writes this icon as an icon file at path, through a FileReplacement: the file is seen
  // under its name only complete, and on any failure an existing file keeps its bytes and
  // no partial file is left (but see FileReplacement for a file that has to be written in
  // place). A file the user may not write is refused and left alone.
  IconWriteResult SaveIconToFile(std::string_view path,
                                 MissingIconPolicy policy = MissingIconPolicy::CreateEmpty,
                                 WriteStreamFilter* filter = nullptr) const;

  // Frees the icon.
  void Release() { SetHandle(nullptr); }

 private:
  IconHandle handle_;
  std::int32_t size_ = 32;
};

// Writes icons as one icon file at the stream's position. Nothing is written when an
// icon has no image or two have the same size; after a failed write the stream is moved
// back to where it started.
IconWriteResult WriteIconsToStream(std::span<const IconObject* const> icons, WriteStream& stream);

// Writes one icon file from pairs of bitmaps: bitmaps[2i] is image i's colour bitmap,
// bitmaps[2i + 1] its mask; last is the index of the last one. False when a write stops
// short or a colour bitmap has fewer than 15 bits per pixel (palettes are not written).
bool SaveIcons2StreamEx(std::span<const BitmapView> bitmaps, std::int32_t last,
                        WriteStream& stream);

}  // namespace pixvue
