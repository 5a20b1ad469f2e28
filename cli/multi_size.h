// pixvue-convert's options for icons of several sizes (--sizes, --png), and reading and
// writing whole files for them and for --list and --extract.
#pragma once

#include <cstddef>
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

// The reason for people when a file cannot be read: "no such file", "is a folder", ...,
// or "cannot read: " and what went wrong.
std::string ReadFailureText(FileError error);

// A file being read after a look at its first bytes: where they show a fault that the rest
// cannot mend, the rest is never read, so that a huge file that is no PNG (or no icon)
// costs a few kilobytes, not its size in memory.
struct FileHead {
  std::uint64_t FileBytes = 0;      // the file's size when it was opened
  InputFile File;                   // kept open for the rest
  std::vector<std::uint8_t> Bytes;  // the first bytes; after ReadRest the whole file
  bool Whole() const { return Bytes.size() >= FileBytes; }
};
// Opens the file at path and reads up to most of its first bytes into head (a small file
// whole). The reason for people on failure, or empty.
std::string ReadHead(std::string_view path, std::size_t most, FileHead& head);
// Reads the rest of the file after its first bytes, for the whole of it in head.Bytes (a
// file cut short meanwhile stays short: its reader says so). The reason for people on
// failure, or empty.
std::string ReadRest(FileHead& head);

// Writes bytes to a file begun already; on a short write the file is abandoned and the
// error says why.
FileError WriteAll(FileReplacement& file, std::span<const std::uint8_t> bytes);

// Writes bytes as the whole file at path, seen there only complete (an existing file is
// replaced once the new one is). With new_only a file that has appeared there meanwhile is
// left alone (FileError::Exists). The reason for people on failure, or empty; error, where
// given, tells which.
std::string WriteWholeFile(std::string_view path, std::span<const std::uint8_t> bytes,
                           bool new_only = false, FileError* error = nullptr);

}  // namespace pixvue::cli
