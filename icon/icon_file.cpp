#include "icon/icon_file.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace pixvue {
namespace {

// The writer's own callers break these rules only by a programming error: the program
// stops at once.
[[noreturn]] void FatalCheck(const char* text) {
  std::fputs(text, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

void Put16(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t value) {
  Put16(at, value & 0xFFFFu);
  Put16(at + 2, value >> 16);
}

// The directory entry's size byte: a dimension of 256 or more is written 0.
std::uint8_t SizeByte(std::int32_t size) {
  return size >= 256 ? 0 : static_cast<std::uint8_t>(size);
}

bool WriteAll(WriteStream& stream, const void* bytes, std::size_t count) {
  return stream.Write(bytes, count) == count;
}

// What the directory pass works out for one image.
struct ImageLayout {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::uint16_t BitCount = 0;
  std::uint64_t XorBytes = 0;
  std::uint64_t AndBytes = 0;
  std::uint64_t BytesInImage = 0;
};

constexpr std::uint32_t kHeaderBytes = 40;

}  // namespace

bool MonoBitmap::CreateBlank(std::int32_t width, std::int32_t height) {
  Bits.reset();
  Width = Height = 0;
  if (width < 0 || height < 0) return false;
  const std::uint64_t size =
      static_cast<std::uint64_t>(RowBytes(width)) * static_cast<std::uint64_t>(height);
  if (size > static_cast<std::uint64_t>(Bitmap32::kMaxPixelBytes)) return false;
  Width = width;
  Height = height;
  return true;
}

BitmapView ViewOf(const Bitmap32& bitmap) {
  BitmapView view;
  view.Width = bitmap.Width();
  view.Height = bitmap.Height();
  view.BitCount = 32;
  if (!bitmap.Empty()) {
    view.Rows = {bitmap.Pixels(), static_cast<std::size_t>(bitmap.PixelsSize())};
  }
  return view;
}

BitmapView ViewOf(const MonoBitmap& mask) {
  BitmapView view;
  view.Width = mask.Width;
  view.Height = mask.Height;
  view.BitCount = 1;
  if (mask.Bits) view.Rows = {mask.Bits.get(), mask.Size()};
  view.AllZero = mask.Blank();
  return view;
}

std::string IconWriteResultText(const IconWriteResult& result) {
  switch (result.Error) {
    case IconWriteError::None:
      return "written";
    case IconWriteError::NoIcon:
      return "no icon to write";
    case IconWriteError::CannotCreate:
    case IconWriteError::WriteFailed:
    case IconWriteError::CannotReplace:
      break;
  }
  return FileErrorText(result.File);
}

void IconObject::SetHandle(IconHandle icon) {
  if (icon && icon.get() == handle_.get()) {
    (void)icon.release();  // the same icon: it is ours already
    return;
  }
  handle_ = std::move(icon);
  if (handle_) size_ = handle_->Mask.Width;
}

IconWriteResult WriteIconsToStream(std::span<const IconObject* const> icons, WriteStream& stream) {
  for (std::size_t i = 0; i < icons.size(); ++i) {
    if (icons[i] == nullptr || icons[i]->Handle() == nullptr) return {IconWriteError::NoIcon};
    for (std::size_t j = 0; j < i; ++j) {
      if (icons[j]->Size() == icons[i]->Size()) return {IconWriteError::NoIcon};
    }
  }
  if (icons.empty()) return {IconWriteError::NoIcon};
  const std::uint64_t start = stream.Position();
  std::vector<BitmapView> bitmaps;
  bitmaps.reserve(icons.size() * 2);
  for (const IconObject* icon : icons) {
    bitmaps.push_back(ViewOf(icon->Handle()->Color));
    bitmaps.push_back(ViewOf(icon->Handle()->Mask));
  }
  if (!SaveIcons2StreamEx(bitmaps, static_cast<std::int32_t>(bitmaps.size()) - 1, stream)) {
    IconWriteResult failed{IconWriteError::WriteFailed, stream.LastError()};
    stream.Seek(start);
    return failed;
  }
  return {};
}

bool SaveIcons2StreamEx(std::span<const BitmapView> bitmaps, std::int32_t last,
                        WriteStream& stream) {
  if (last < 0 || last % 2 == 0 || static_cast<std::size_t>(last) >= bitmaps.size()) {
    FatalCheck("Incorrect parameters count in call to SaveIcons2StreamEx");
  }
  const std::size_t count = (static_cast<std::size_t>(last) + 1) / 2;
  if (count > 0xFFFF) return false;  // the header counts images in 16 bits

  std::array<std::uint8_t, 6> header{};
  Put16(&header[2], 1);  // an icon
  Put16(&header[4], static_cast<std::uint32_t>(count));
  if (!WriteAll(stream, header.data(), header.size())) return false;

  // Directory pass: one 16-byte entry per image, with where its data will start.
  std::vector<ImageLayout> layouts(count);
  std::uint64_t offset = 6 + 16 * static_cast<std::uint64_t>(count);
  for (std::size_t i = 0; i < count; ++i) {
    const BitmapView& color = bitmaps[2 * i];
    const BitmapView& mask = bitmaps[2 * i + 1];
    if (!mask.Present())
      FatalCheck("Mask bitmap not provided for saving icons in SaveIcons2StreamEx");
    if (color.Width != mask.Width || color.Height != mask.Height) {
      FatalCheck("Mask bitmap size must much color bitmap size in SaveIcons2StreamEx");
    }
    // Only true colour (one plane, 15 or more bits per pixel) is written: no colour table.
    if (color.Planes != 1 || color.BitCount < 15 || color.BitCount > 32 || mask.BitCount != 1 ||
        mask.Width <= 0 || mask.Height <= 0) {
      return false;
    }
    ImageLayout& image = layouts[i];
    image.Width = mask.Width;
    image.Height = mask.Height;
    image.BitCount = color.BitCount;
    const auto width = static_cast<std::uint64_t>(image.Width);
    const auto height = static_cast<std::uint64_t>(image.Height);
    image.XorBytes = (width * image.BitCount + 31) / 32 * 4 * height;
    image.AndBytes = (width + 31) / 32 * 4 * height;
    image.BytesInImage = kHeaderBytes + image.XorBytes + image.AndBytes;
    if (color.Rows.size() < image.XorBytes) return false;
    if (!mask.AllZero && mask.Rows.size() < image.AndBytes) return false;
    if (offset + image.BytesInImage > 0xFFFFFFFFu) return false;  // 32-bit sizes and offsets

    std::array<std::uint8_t, 16> entry{};
    entry[0] = SizeByte(image.Width);
    entry[1] = SizeByte(image.Height);
    // entry[2] colour count 0 (true colour), entry[3] reserved, planes left 0.
    Put16(&entry[6], image.BitCount);
    Put32(&entry[8], static_cast<std::uint32_t>(image.BytesInImage));
    Put32(&entry[12], static_cast<std::uint32_t>(offset));
    if (!WriteAll(stream, entry.data(), entry.size())) return false;
    offset += image.BytesInImage;
  }

  // Image pass: the header with doubled height, then the colour rows and the mask rows,
  // each block bottom row first, in one write straight from the bitmap's memory.
  for (std::size_t i = 0; i < count; ++i) {
    const ImageLayout& image = layouts[i];
    std::array<std::uint8_t, kHeaderBytes> info{};
    Put32(&info[0], kHeaderBytes);
    Put32(&info[4], static_cast<std::uint32_t>(image.Width));
    Put32(&info[8], static_cast<std::uint32_t>(image.Height) * 2);
    Put16(&info[12], 1);
    Put16(&info[14], image.BitCount);
    // biCompression 0; biSizeImage counts the header's own 40 bytes; the rest 0.
    Put32(&info[20], static_cast<std::uint32_t>(image.XorBytes + image.AndBytes + kHeaderBytes));
    if (!WriteAll(stream, info.data(), info.size())) return false;
    const BitmapView& color = bitmaps[2 * i];
    const BitmapView& mask = bitmaps[2 * i + 1];
    const auto xor_bytes = static_cast<std::size_t>(image.XorBytes);
    const auto and_bytes = static_cast<std::size_t>(image.AndBytes);
    if (mask.AllZero) {
      // A blank mask follows the rows in the same request.
      if (stream.WriteThenZeros(color.Rows.data(), xor_bytes, and_bytes) != xor_bytes + and_bytes) {
        return false;
      }
    } else if (!WriteAll(stream, color.Rows.data(), xor_bytes) ||
               !WriteAll(stream, mask.Rows.data(), and_bytes)) {
      return false;
    }
  }
  return true;
}

IconWriteResult IconObject::SaveIconToFile(std::string_view path, MissingIconPolicy policy,
                                           WriteStreamFilter* filter) const {
  if (!handle_) {
    // Nothing to write. The file is opened all the same, as the window program always has:
    // created empty when missing, left as it was when it exists.
    if (policy == MissingIconPolicy::CreateEmpty) {
      FileWriteStream target(path, OpenMode::OpenAlways);
    }
    return {IconWriteError::NoIcon};
  }

  FileReplacement file;
  const FileError opened = file.Begin(path);
  if (opened != FileError::None) return {IconWriteError::CannotCreate, opened};
  const IconObject* icons[] = {this};
  WriteStream& stream = filter ? filter->Filter(file.Stream()) : file.Stream();
  const IconWriteResult result = WriteIconsToStream(icons, stream);
  if (!result.ok()) {
    file.Abandon();
    return result;
  }
  const FileError committed = file.Commit();
  if (committed != FileError::None) return {IconWriteError::WriteFailed, committed};
  return {};
}

}  // namespace pixvue
