// The entries of the icons and cursors that pixvue-convert makes from pictures beyond the
// window program's plain icon: one or more sizes, each a 32-bit bitmap with its mask from
// the alpha or a PNG, and in a cursor a hotspot for each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "icon/multi_icon.h"
#include "platform/files.h"
#include "png/png_decoder.h"

namespace pixvue::cli {

// How the command decodes PNGs: 16-bit samples scaled to 8 bits, and a suggested palette
// in a truecolour picture skipped (the window program refuses both).
inline constexpr PngDecodeOptions kPngDecode{.Scale16 = true, .SkipUnusedPalette = true};

// A picture's size for people: "W x H pixels".
std::string SizeText(std::int32_t width, std::int32_t height);
// Sizes for people: "16, 32, 48".
std::string JoinSizes(std::span<const std::int32_t> sizes);

// A PNG to read: a file, or the bytes of one already in memory (standard input).
struct PngSource {
  std::string_view Path;                             // the file; for bytes in memory only a name
  const std::vector<std::uint8_t>* Bytes = nullptr;  // set: these bytes, not the file
};

// The picture's size from the PNG's header, read from its first bytes (up to look of
// them); the reason for people when there is no such picture, or empty. A header that lies
// further into the file (behind a long chunk) is left to the whole decode: the result is
// then empty with width and height 0.
std::string ReadPngSize(const PngSource& source, std::int32_t& width, std::int32_t& height,
                        std::size_t look = 64 * 1024);

// What one picture becomes.
struct EntryJob {
  // The sizes asked for; none: one entry at the picture's own size.
  std::span<const std::int32_t> Sizes;
  // With FitSizes the sizes above the picture's longer side are left out with a warning
  // (and none left is a failure); otherwise each size is made, whatever the picture.
  bool FitSizes = true;
  PngEntryPolicy Png = PngEntryPolicy::Auto;
  bool Cursor = false;
  // A cursor's hotspot, in a picture of HotspotWidth x HotspotHeight (0: this picture),
  // scaled to each entry as the picture is. Outside this picture it is a failure.
  std::uint32_t HotspotX = 0, HotspotY = 0;
  std::int32_t HotspotWidth = 0, HotspotHeight = 0;
  // Threads for scaling one picture to its sizes (0: up to four, as there are cores); its
  // PNG entries are made on threads of their own.
  unsigned Threads = 0;
  // The picture is only read and decoded: made, without entries.
  bool CheckOnly = false;
};

struct EntriesResult {
  enum class Outcome : std::uint8_t { Made, Failed, Declined };
  Outcome Result = Outcome::Failed;
  std::string Error;  // Failed: the reason for people
  std::vector<std::string> Warnings;
  std::vector<IconEntry> Entries;      // Made: in the order of the sizes (largest first)
  std::int32_t Width = 0, Height = 0;  // the picture's, once its header was read
};

// The memory a job holds at most for a width x height picture read from a file of
// file_bytes: the file, the picture, and each size's scaling and encoding.
std::uint64_t EntriesMemory(std::int32_t width, std::int32_t height, std::uint64_t file_bytes,
                            const EntryJob& job);

// Reads and decodes the PNG and makes its entries. admit is told, once the header is
// known, what the job will hold at most (EntriesMemory); false stops it (Declined) before
// the picture's memory is taken.
EntriesResult MakeEntries(const PngSource& source, const EntryJob& job,
                          const std::function<bool(std::uint64_t)>& admit = {});

// The file of the entries, an icon or a cursor: the reason for people when it cannot be
// made, or empty.
std::string EntriesFile(std::span<const IconEntry> entries, bool cursor,
                        std::vector<std::uint8_t>& file);

}  // namespace pixvue::cli
