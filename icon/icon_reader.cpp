/*
 * Checks an icon file held in memory and works out what each image in it is, without decoding
 * pixels. ReadIconDirectory tests the 6-byte header, then reads the 16-byte directory entries,
 * then makes sure that no two images share bytes. Only after that does it look at the image data,
 * passing each entry to ReadPngEntry or ReadBitmapEntry by its first bytes. The order matters,
 * since the later steps index into the file on the strength of the earlier range checks. The first
 * failure ends the work, with its text and entry number built by Fail.
 */
#include "icon/icon_reader.h"

#include <algorithm>
#include <cstring>

namespace pixvue {
namespace {

// Neither this nor the 32-bit readers check a length: callers must have made sure that the bytes
// are there.
std::uint32_t Le16(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8);
}
std::uint32_t Le32(const std::uint8_t* at) {
  return Le16(at) | (Le16(at + 2) << 16);
}
std::uint32_t Be32(const std::uint8_t* at) {
  return (static_cast<std::uint32_t>(at[0]) << 24) | (static_cast<std::uint32_t>(at[1]) << 16) |
         (static_cast<std::uint32_t>(at[2]) << 8) | static_cast<std::uint32_t>(at[3]);
}

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// An entry of -1 marks a fault of the file as a whole, and the text then goes out without the
// "entry n: " prefix.
IconReadResult Fail(IconReadError error, std::int32_t entry, std::string text) {
  IconReadResult result;
  result.Error = error;
  result.Entry = entry;
  result.Text = entry >= 0 ? "entry " + std::to_string(entry) + ": " + text : std::move(text);
  return result;
}

std::string N(std::uint64_t v) {
  return std::to_string(v);
}

// The size and bit count of a PNG entry, from its IHDR chunk (the first chunk, 13 bytes).
IconReadResult ReadPngEntry(std::span<const std::uint8_t> data, std::int32_t index,
                            IconEntryInfo& info) {
  // 29 bytes are the 8-byte signature, the chunk's length and type (4 bytes each) and its 13 data
  // bytes. The size test comes first, so the reads after it stay inside data.
  if (data.size() < 8 + 8 + 13 || Be32(data.data() + 8) != 13 ||
      std::memcmp(data.data() + 12, "IHDR", 4) != 0) {
    return Fail(IconReadError::BadPng, index, "a PNG file without an IHDR chunk at its start");
  }
  const std::uint8_t* ihdr = data.data() + 16;
  const std::uint32_t width = Be32(ihdr);
  const std::uint32_t height = Be32(ihdr + 4);
  const std::uint32_t depth = ihdr[8];
  const std::uint32_t colourType = ihdr[9];
  // Stays 0 for a colour type outside the list, which the check below turns into an error.
  std::uint32_t channels = 0;
  switch (colourType) {
    case 0:
      channels = 1;
      break;  // grey
    case 2:
      channels = 3;
      break;  // RGB
    case 3:
      channels = 1;
      break;  // palette
    case 4:
      channels = 2;
      break;  // grey and alpha
    case 6:
      channels = 4;
      break;  // RGBA
    default:
      break;
  }
  // The upper limit is the largest signed 32-bit value, so the casts into info cannot turn a size
  // negative.
  if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) {
    return Fail(IconReadError::BadPng, index, "PNG of " + N(width) + " x " + N(height) + " pixels");
  }
  if (channels == 0 || (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16)) {
    return Fail(IconReadError::BadPng, index,
                "PNG of colour type " + N(colourType) + " at bit depth " + N(depth));
  }
  info.Format = IconEntryFormat::Png;
  info.Width = static_cast<std::int32_t>(width);
  info.Height = static_cast<std::int32_t>(height);
  // Bits for a whole pixel: RGBA at depth 8 gives 8 * 4 = 32. A palette image counts the bits of
  // its index, not of the colours it leads to.
  info.BitCount = depth * channels;
  return {};
}

// The size and bit count of a bitmap entry from its header, and a check that the header,
// colour table and colour rows fit the entry.
IconReadResult ReadBitmapEntry(std::span<const std::uint8_t> data, std::int32_t index,
                               IconEntryInfo& info) {
  // Needs at least 4 bytes in data, which ReadIconDirectory checks before the call.
  const std::uint32_t headerSize = Le32(data.data());
  std::int64_t width = 0, height = 0;
  std::uint32_t bitCount = 0, planes = 0, coloursUsed = 0, compression = 0;
  std::uint32_t paletteEntry = 4;
  if (headerSize == 12) {
    // The old core header: 16-bit sizes, three-byte palette entries.
    if (data.size() < 12) return Fail(IconReadError::BadBitmap, index, "bitmap header cut short");
    // Read as signed, so a stored 0xFFFF becomes -1 and is refused below instead of passing as
    // 65535.
    width = static_cast<std::int16_t>(Le16(data.data() + 4));
    height = static_cast<std::int16_t>(Le16(data.data() + 6));
    planes = Le16(data.data() + 8);
    bitCount = Le16(data.data() + 10);
    paletteEntry = 3;
  } else if (headerSize >= 40 && headerSize <= 256) {
    // With a header size of at least 40, this one test covers all the field reads below, the last
    // of which ends at byte 36.
    if (data.size() < headerSize) {
      return Fail(IconReadError::BadBitmap, index,
                  "bitmap header of " + N(headerSize) + " bytes in an entry of " + N(data.size()));
    }
    width = static_cast<std::int32_t>(Le32(data.data() + 4));
    height = static_cast<std::int32_t>(Le32(data.data() + 8));
    planes = Le16(data.data() + 12);
    bitCount = Le16(data.data() + 14);
    compression = Le32(data.data() + 16);
    coloursUsed = Le32(data.data() + 32);
  } else {
    return Fail(
        IconReadError::UnknownImage, index,
        "neither a bitmap nor a PNG file (starts with a header size of " + N(headerSize) + ")");
  }
  // A negative height, the mark of rows stored top-down, is refused here too.
  if (width <= 0 || height <= 0) {
    return Fail(
        IconReadError::BadBitmap, index,
        "bitmap of " + std::to_string(width) + " x " + std::to_string(height) + " in its header");
  }
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
      bitCount != 32) {
    return Fail(IconReadError::BadBitmap, index, "bitmap of " + N(bitCount) + " bits per pixel");
  }
  if (planes != 1) {
    return Fail(IconReadError::BadBitmap, index, "bitmap of " + N(planes) + " planes, not 1");
  }
  // BI_RGB, or BI_BITFIELDS with its three masks in a 40-byte header.
  if (compression != 0 && compression != 3) {
    return Fail(IconReadError::BadBitmap, index,
                "compressed bitmap (compression " + N(compression) + ")");
  }
  // The header's height counts the colour rows and the mask rows together.
  const std::int64_t imageHeight = height / 2;
  // A stored height of 64 means 32 picture rows; a stored 1 halves to 0.
  if (imageHeight == 0) {
    return Fail(IconReadError::BadBitmap, index, "bitmap of height 1: no room for its mask");
  }
  std::uint64_t paletteColours = coloursUsed;
  // A count of 0 stands for the full table: 16 colours at 4 bits, 256 at 8.
  if (paletteColours == 0 && bitCount <= 8) paletteColours = std::uint64_t{1} << bitCount;
  if (paletteColours > 256 && bitCount <= 8) {
    return Fail(IconReadError::BadBitmap, index,
                "colour table of " + N(paletteColours) + " entries at " + N(bitCount) + " bits");
  }
  if (bitCount > 8) paletteColours = 0;  // a colour table is optional and not read there
  // The three 4-byte masks follow a 40-byte header; longer headers have room for them inside, so
  // nothing is added.
  const std::uint64_t masks = (compression == 3 && headerSize == 40) ? 12 : 0;
  // Rows are padded to 4 bytes: 17 pixels at 24 bits are 408 bits, or 51 bytes, stored as 52. In
  // 64 bits even the largest width and height cannot overflow the product below.
  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) * bitCount + 31) / 32 * 4;
  const std::uint64_t needed = headerSize + masks + paletteColours * paletteEntry +
                               rowBytes * static_cast<std::uint64_t>(imageHeight);
  // A 32 x 32 picture at 32 bits needs 40 + 128 * 32 = 4136 bytes. The mask rows are not part of
  // this sum.
  if (needed > data.size()) {
    return Fail(IconReadError::BadBitmap, index,
                "a " + std::to_string(width) + " x " + std::to_string(imageHeight) + " " +
                    N(bitCount) + "-bit bitmap needs " + N(needed) + " bytes; the entry has " +
                    N(data.size()));
  }
  info.Format = IconEntryFormat::Bitmap;
  info.Width = static_cast<std::int32_t>(width);
  info.Height = static_cast<std::int32_t>(imageHeight);
  info.BitCount = bitCount;
  return {};
}

}  // namespace

// After a failure entries keeps what was accepted up to then, so the list is complete only when
// the result is ok.
IconReadResult ReadIconDirectory(std::span<const std::uint8_t> file,
                                 std::vector<IconEntryInfo>& entries) {
  entries.clear();
  if (file.size() < 6) {
    return Fail(IconReadError::TooShort, -1,
                "too short for an icon file (" + N(file.size()) + " bytes)");
  }
  const std::uint32_t reserved = Le16(file.data());
  const std::uint32_t type = Le16(file.data() + 2);
  const std::uint32_t count = Le16(file.data() + 4);
  if (reserved != 0) {
    return Fail(IconReadError::BadReserved, -1,
                "not an icon file (the header's reserved field is " + N(reserved) + ", not 0)");
  }
  if (type != 1) {
    return Fail(IconReadError::BadType, -1,
                "not an icon file (type " + N(type) + (type == 2 ? ", a cursor" : "") +
                    "; an icon is type 1)");
  }
  if (count == 0) return Fail(IconReadError::NoEntries, -1, "the icon file holds no images");
  // Three images give 6 + 16 * 3 = 54, the lowest offset at which image data may start.
  const std::uint64_t directoryEnd = 6 + 16 * static_cast<std::uint64_t>(count);
  if (directoryEnd > file.size()) {
    return Fail(IconReadError::DirectoryPastEnd, -1,
                "the directory of " + N(count) + " entries needs " + N(directoryEnd) +
                    " bytes; the file has " + N(file.size()));
  }

  for (std::uint32_t i = 0; i < count; ++i) {
    const std::int32_t index = static_cast<std::int32_t>(i);
    const std::uint8_t* at = file.data() + 6 + 16 * i;
    IconEntryInfo info;
    // A size byte cannot hold 256, so 0 stands for it, as in the writer's SizeByte. These values
    // are kept beside the image's own size and are not compared with it.
    info.DirectoryWidth = at[0] == 0 ? 256 : at[0];
    info.DirectoryHeight = at[1] == 0 ? 256 : at[1];
    info.DirectoryBitCount = Le16(at + 6);
    info.Bytes = Le32(at + 8);
    info.Offset = Le32(at + 12);
    // Added in 64 bits: offset 0xFFFFFFF0 with 0x20 bytes would wrap to 0x10 in 32 bits and pass
    // the end check.
    const std::uint64_t end = static_cast<std::uint64_t>(info.Offset) + info.Bytes;
    if (info.Bytes == 0) return Fail(IconReadError::EmptyEntry, index, "no image data (0 bytes)");
    if (info.Offset < directoryEnd) {
      return Fail(IconReadError::EntryInDirectory, index,
                  "image data at offset " + N(info.Offset) + ", inside the header and directory (" +
                      N(directoryEnd) + " bytes)");
    }
    if (end > file.size()) {
      return Fail(IconReadError::EntryPastEnd, index,
                  N(info.Bytes) + " bytes at offset " + N(info.Offset) +
                      " run past the end of the file (" + N(file.size()) + " bytes)");
    }
    entries.push_back(info);
  }

  // No two entries may share a byte.
  std::vector<std::size_t> order(entries.size());
  // Indexes are sorted instead of the entries, which keep their directory order for the caller and
  // for error numbers.
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return entries[a].Offset != entries[b].Offset ? entries[a].Offset < entries[b].Offset : a < b;
  });
  // Comparing neighbours is enough: when each image ends no later than the next one starts, it
  // cannot reach those further on either.
  for (std::size_t k = 1; k < order.size(); ++k) {
    const IconEntryInfo& before = entries[order[k - 1]];
    const IconEntryInfo& after = entries[order[k]];
    // Images may touch: an end equal to the next offset is no overlap.
    if (static_cast<std::uint64_t>(before.Offset) + before.Bytes > after.Offset) {
      // The error is put on the later directory entry and its text names the earlier one,
      // whichever lies first in the file. With 50 bytes at offset 100 and 10 at 120, the shared
      // bytes are given as 120 to 129.
      const std::size_t first = std::min(order[k - 1], order[k]);
      const std::size_t second = std::max(order[k - 1], order[k]);
      return Fail(
          IconReadError::EntriesOverlap, static_cast<std::int32_t>(second),
          "image data overlaps entry " + N(first) + "'s (bytes " + N(after.Offset) + " to " +
              N(std::min<std::uint64_t>(static_cast<std::uint64_t>(before.Offset) + before.Bytes,
                                        static_cast<std::uint64_t>(after.Offset) + after.Bytes) -
                1) +
              ")");
    }
  }

  // What each entry holds, now that the entries are known to lie apart inside the file.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::int32_t index = static_cast<std::int32_t>(i);
    IconEntryInfo& info = entries[i];
    // The range checks of the directory pass keep this view inside the file; no bytes are copied.
    const std::span<const std::uint8_t> data = file.subspan(info.Offset, info.Bytes);
    const bool png = data.size() >= 8 && std::memcmp(data.data(), kPngSignature, 8) == 0;
    IconReadResult read;
    if (png) {
      read = ReadPngEntry(data, index, info);
    } else if (data.size() < 4) {
      read = Fail(IconReadError::UnknownImage, index,
                  "neither a bitmap nor a PNG file (" + N(data.size()) + " bytes)");
    } else {
      read = ReadBitmapEntry(data, index, info);
    }
    if (!read.ok()) return read;
  }
  return {};
}

}  // namespace pixvue
