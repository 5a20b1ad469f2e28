// pixvue-convert's icons of several sizes (--sizes, --png) and its listing of icon files
// (--list).
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "icon/multi_icon.h"

namespace pixvue::cli {

// What --sizes and --png asked for. Without either the command writes its usual icon:
// one bitmap at the PNG's own size.
struct MultiSizeRequest {
  bool SizesGiven = false;
  std::vector<std::int32_t> Sizes;  // as given, in any order
  bool PngGiven = false;
  PngEntryPolicy Png = PngEntryPolicy::Auto;

  bool Active() const { return SizesGiven || PngGiven; }
};

// Reads the value of --sizes: "auto", or sizes from 1 to 256 separated by commas
// ("16,32,48"). An error text for anything else, or empty.
std::string ParseSizeList(std::string_view text, std::vector<std::int32_t>& sizes);
// Reads the value of --png: "auto", "always" or "never". An error text, or empty.
std::string ParsePngPolicy(std::string_view text, PngEntryPolicy& policy);

// Writes the icon of the PNG at source to icon as the request says: with sizes, one
// entry per size that fits (largest first); without, one entry at the PNG's own size.
// The file appears complete or not at all. Warnings (sizes left out, a picture over 256
// pixels) are added to warnings. The reason for people when no icon was written, or
// empty.
std::string ConvertMultiSize(std::string_view source, std::string_view icon,
                             const MultiSizeRequest& request, std::vector<std::string>& warnings);

// --list: for each file a line "FILE: N images" and one line per entry, "  INDEX: W x H,
// B-bit, bitmap|PNG, N bytes", on out. A file that cannot be read or is not a well-formed
// icon file gets "pixvue-convert: FILE: reason" on err. The exit status: 0 when every
// file was listed, 1 otherwise.
int ListIcons(std::span<const std::string> files, std::ostream& out, std::ostream& err);

}  // namespace pixvue::cli
