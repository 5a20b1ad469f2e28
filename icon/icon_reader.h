// Reading the directory of an icon file written by any program: what each entry holds,
// and whether the file is well formed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pixvue {

enum class IconEntryFormat : std::uint8_t { Bitmap, Png };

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
};

// Why a file is not a readable icon file.
enum class IconReadError : std::uint8_t {
  None = 0,
  TooShort,          // not even the 6-byte header
  BadReserved,       // the header's first field is not 0
  BadType,           // not 1 (an icon); 2 is a cursor
  NoEntries,         // a count of 0
  DirectoryPastEnd,  // the directory runs past the end of the file
  EmptyEntry,        // an entry of 0 bytes
  EntryPastEnd,      // an entry's data runs past the end of the file
  EntryInDirectory,  // an entry's data starts inside the header or the directory
  EntriesOverlap,    // two entries share bytes
  UnknownImage,      // an entry's data is neither a bitmap nor a PNG file
  BadBitmap,         // a bitmap header that cannot be right, or rows past the entry
  BadPng,            // a PNG file without its IHDR chunk
};

struct IconReadResult {
  IconReadError Error = IconReadError::None;
  std::int32_t Entry = -1;  // the entry concerned, counted from 0, or -1
  std::string Text;         // for people: what is wrong, with the numbers
  bool ok() const { return Error == IconReadError::None; }
};

// Reads the header and directory of file, checks every entry and fills entries (in the
// directory's order). The checks go from the file's frame to the entries' contents: the
// header, the directory, each entry's place in the file, overlaps, then what each entry
// holds; the first fault found is the one reported.
IconReadResult ReadIconDirectory(std::span<const std::uint8_t> file,
                                 std::vector<IconEntryInfo>& entries);

}  // namespace pixvue
