// pixvue-convert's options for icons of several sizes (--sizes, --png), and reading and
// writing whole files for them and for --list and --extract.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "icon/multi_icon.h"
#include "platform/files.h"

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

// Reads the whole file at path after a look at its first bytes: where look finds in them a
// fault that the rest cannot mend, its reason is the result and the rest is never read, so
// that a huge file that is no PNG (or no icon) costs a few kilobytes, not its size in
// memory. look gets the first bytes and whether they are the whole file, and gives a reason
// or empty. The reason for people on failure, or empty.
std::string ReadAfterALook(std::string_view path, FileBytes& bytes,
                           std::string (*look)(std::span<const std::uint8_t> head, bool whole));

// Writes bytes as the whole file at path, seen there only complete (an existing file is
// replaced once the new one is). With new_only a file that has appeared there meanwhile is
// left alone (FileError::Exists). The reason for people on failure, or empty; error, where
// given, tells which.
std::string WriteWholeFile(std::string_view path, std::span<const std::uint8_t> bytes,
                           bool new_only = false, FileError* error = nullptr);

}  // namespace pixvue::cli
