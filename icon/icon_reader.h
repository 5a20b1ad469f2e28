// Reading icon and cursor files written by any program: what each entry holds, whether
// it can be read, and its picture.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "png/png_decoder.h"

namespace pixvue {

enum class IconEntryFormat : std::uint8_t { Bitmap, Png };
enum class IconFileType : std::uint8_t { Icon = 1, Cursor = 2 };

// Why a file, or one of its entries, cannot be read.
enum class IconReadError : std::uint8_t {
  None = 0,
  // The whole file.
  TooShort,          // not even the 6-byte header
  PngFile,           // a PNG file, not an icon
  BadReserved,       // the header's first field is not 0
  BadType,           // neither 1 (an icon) nor 2 (a cursor)
  NoEntries,         // a count of 0
  DirectoryPastEnd,  // the directory runs past the end of the file
  // One entry.
  EmptyEntry,        // an entry of 0 bytes
  EntryPastEnd,      // an entry's data runs past the end of the file
  EntryInDirectory,  // an entry's data starts inside the header or the directory
  EntriesOverlap,    // an entry's data starts inside another entry's
  UnknownImage,      // an entry's data is neither a bitmap nor a PNG file
  BadBitmap,         // a bitmap header that cannot be right, or rows past the entry
  BadPng,            // a PNG file without a valid IHDR chunk, or one that does not decode
  TooLarge,          // a picture too large to be decoded here
  OutOfMemory,       // no memory for the picture
};

struct IconReadResult {
  IconReadError Error = IconReadError::None;
  std::int32_t Entry = -1;  // the entry concerned, counted from 0, or -1
  std::string Text;         // for people: what is wrong, with the numbers
  bool ok() const { return Error == IconReadError::None; }
};

// One entry as the file describes it. Width, Height and BitCount are the image's own: a
// bitmap's from its header (the height without the mask), a PNG's from its IHDR chunk.
struct IconEntryInfo {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::uint32_t BitCount = 0;
  IconEntryFormat Format = IconEntryFormat::Bitmap;
  std::uint32_t Offset = 0;  // where the image data starts in the file
  std::uint32_t Bytes = 0;   // its length
  // The directory's own values: a side of 0 there means 256.
  std::int32_t DirectoryWidth = 0;
  std::int32_t DirectoryHeight = 0;
  std::uint32_t DirectoryBitCount = 0;
  // A cursor's hotspot, in pixels from the top left corner: the fields where an icon's
  // directory keeps its planes and bit count.
  std::uint32_t HotspotX = 0;
  std::uint32_t HotspotY = 0;
  // Why the entry cannot be read; ok when it can (as far as its header tells).
  IconReadResult Fault;
};

struct IconDirectory {
  IconFileType Type = IconFileType::Icon;
  std::vector<IconEntryInfo> Entries;  // in the directory's order
};

// Reads the header and directory of an icon or cursor file and looks at every entry: its
// place in the file, then what its header says. A fault of the file's frame (the header,
// the directory) is the result, and then no entry is known; a fault of one entry is kept
// in its Fault, and the others are still read. Entries whose data starts at the same
// offset share it and are each read; an entry whose data starts inside another's is at
// fault.
IconReadResult ReadIconFile(std::span<const std::uint8_t> file, IconDirectory& directory);

// The same for a file that must be whole: the frame's fault, or the first entry's fault in
// the directory's order. Entries are filled either way once the frame is read.
IconReadResult ReadIconDirectory(std::span<const std::uint8_t> file,
                                 std::vector<IconEntryInfo>& entries);

// The most pixels DecodeIconEntry gives a picture (1 GiB at four bytes a pixel, as the PNG
// decoder's limit).
inline constexpr std::uint64_t kMaxEntryPixels = std::uint64_t{1} << 28;

// The picture of an entry that ReadIconFile found readable, as straight R, G, B, A rows
// from the top. A bitmap's colours come through its colour table where it has one; its
// mask gives the alpha (a set bit is transparent), except in a 32-bit bitmap whose alpha
// is not zero everywhere, whose alpha is kept as stored (where every alpha is zero the mask
// gives it, as the system draws such icons). A PNG entry is decoded in full, 16-bit
// samples scaled to 8 bits. On failure image is empty and the result says why.
IconReadResult DecodeIconEntry(std::span<const std::uint8_t> file, const IconEntryInfo& entry,
                               std::int32_t index, DecodedImage& image);

}  // namespace pixvue
