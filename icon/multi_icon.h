// Icon files of several entries: one picture scaled to each size asked for, each entry a
// 32-bit bitmap or a PNG file.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "icon/icon_reader.h"
#include "icon/resample.h"

namespace pixvue {

// The sizes of --sizes=auto, the ones the desktop's shell asks for at its scale factors.
inline constexpr std::int32_t kAutoIconSizes[] = {16, 20, 24, 32, 40, 48, 64, 96, 128, 256};
inline constexpr std::int32_t kLargestIconSize = 256;

// Which entries are stored as PNG files.
enum class PngEntryPolicy : std::uint8_t {
  Auto,    // entries of 256 pixels or more; smaller ones as bitmaps, as the system expects
  Always,  // every entry
  Never,   // none: every entry a bitmap
};
bool StoredAsPng(PngEntryPolicy policy, std::int32_t width, std::int32_t height);

// The sizes an icon of a width x height picture gets from the sizes asked for: largest
// first, each once. A size above the picture's longer side goes to LeftOut (nothing is
// scaled up), also largest first.
struct SizePlan {
  std::vector<std::int32_t> Sizes;
  std::vector<std::int32_t> LeftOut;
};
SizePlan PlanSizes(std::span<const std::int32_t> requested, std::int32_t width,
                   std::int32_t height);

// One entry's image data as the file holds it.
struct IconEntry {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  bool Png = false;
  std::vector<std::uint8_t> Data;  // a PNG file, or a bitmap header, colour rows and mask
  // In a cursor: the pixel that is the pointer's tip, from the top left corner.
  std::uint16_t HotspotX = 0;
  std::uint16_t HotspotY = 0;
};

// A hotspot given in a from_width x from_height picture, on an entry that holds a
// picture scaled to fit x fit (placed at left, top): left + x * fit / from_width, rounded
// down, and the same for y. Inside the entry whenever x and y are inside the picture.
std::uint16_t ScaleHotspot(std::uint32_t x, std::int32_t from, std::int32_t fit, std::int32_t left);

// A 32-bit bitmap entry: the 40-byte header (height doubled), the B, G, R, A rows bottom
// up, and the mask, whose bit is set for every fully transparent pixel.
std::vector<std::uint8_t> EncodeBitmapEntry(const RgbaView& image);

// The picture as one entry, bitmap or PNG by the policy; a PNG is made on threads of the
// encoder's own (its trials are few and long: also on a thread of a pool they shorten a
// job that would hold up the others). known: the image data of a PNG of the picture, kept
// where it is no longer (EncodePng). Data is empty when memory runs out or the picture is
// too large for an entry (its bytes must fit 32 bits).
IconEntry MakeIconEntry(const RgbaView& image, PngEntryPolicy policy,
                        std::span<const std::uint8_t> known = {});

// The icon file of the entries, in their order: header, directory (a side of 256 or more
// written as 0; in a cursor each entry's hotspot where an icon holds its planes and bit
// count), then the image data one after another. Empty when there are no entries,
// more than 65535, or the file would pass 4 GiB.
std::vector<std::uint8_t> WriteIconFile(std::span<const IconEntry> entries,
                                        IconFileType type = IconFileType::Icon);

// The picture fitted to each size (FitSquare) as an entry, in the order of sizes; the
// sizes are scaled in parallel, on up to threads threads (0: up to four, as there are
// cores). A picture over 2048 pixels on its longer side is scaled to 1024 first, and each
// size (at most 256) fitted from that. Empty when memory runs out for any of them.
// known: as for MakeIconEntry, for the entry of the picture's own size (a square one).
std::vector<IconEntry> MakeSizedEntries(const RgbaView& picture,
                                        std::span<const std::int32_t> sizes, PngEntryPolicy policy,
                                        unsigned threads = 0,
                                        std::span<const std::uint8_t> known = {});

}  // namespace pixvue
