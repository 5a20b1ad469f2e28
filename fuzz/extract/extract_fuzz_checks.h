// What the --extract fuzz target checks, shared with the unit test that replays its saved
// findings (fuzz/regressions/extract/). The check returns an empty string when all is well
// and otherwise says what went wrong; a crash or a sanitizer report is a finding too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "icon/icon_reader.h"
#include "icon/png_encoder.h"
#include "png/png_decoder.h"

namespace pixvue::fuzzing {

// Any bytes as an icon or cursor file, through what --extract does with each entry: the
// directory read, every entry judged and decoded, each bitmap's picture made a PNG file.
// What is refused says why and names its entry; what is read has the size its entry says;
// a bitmap's PNG decodes to its picture again; entries that share their data read alike.
inline std::string CheckExtract(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  IconDirectory directory;
  const IconReadResult read = ReadIconFile(file, directory);
  if (!read.ok()) {
    if (read.Text.empty()) return "a file refused without a reason";
    if (!directory.Entries.empty()) return "entries kept for a refused file";
    return {};
  }
  const std::size_t count = directory.Entries.size();
  if (count == 0 || size < 6 + 16 * count || count != (std::size_t{data[4]} | (std::size_t{data[5]} << 8))) {
    return "a directory of the wrong length";
  }
  std::vector<std::vector<std::uint8_t>> pictures(count);
  std::vector<bool> decoded(count, false);
  for (std::size_t i = 0; i < count; ++i) {
    const IconEntryInfo& e = directory.Entries[i];
    const std::string at = "entry " + std::to_string(i) + ": ";
    if (e.Fault.ok()) {
      if (std::uint64_t{e.Offset} + e.Bytes > size || e.Bytes == 0) return at + "outside the file";
      if (e.Width <= 0 || e.Height <= 0) return at + "a readable entry without a size";
      if (e.Format == IconEntryFormat::Bitmap && e.BitCount != 1 && e.BitCount != 4 &&
          e.BitCount != 8 && e.BitCount != 24 && e.BitCount != 32) {
        return at + "a bitmap of " + std::to_string(e.BitCount) + " bits accepted";
      }
    } else if (!e.Fault.Text.starts_with(at)) {
      return at + "a fault that names another entry: " + e.Fault.Text;
    }
    DecodedImage image;
    const IconReadResult got = DecodeIconEntry(file, e, static_cast<std::int32_t>(i), image);
    if (!got.ok()) {
      if (image.Pixels) return at + "pixels kept for a refused entry";
      if (!got.Text.starts_with(at)) return at + "a refusal that names another entry: " + got.Text;
      continue;
    }
    if (!e.Fault.ok()) return at + "decoded although at fault";
    if (!image.Pixels || image.Width != e.Width || image.Height != e.Height) {
      return at + "a picture of another size than the entry's";
    }
    const std::span<const std::uint8_t> pixels(image.Pixels.get(), image.PixelBytes());
    if (e.Format == IconEntryFormat::Bitmap) {
      const std::vector<std::uint8_t> png =
          EncodePng({image.Width, image.Height, pixels}, PngEffort::Fast);
      DecodedImage back;
      if (png.empty() || !DecodePngDetailed(png, back).ok()) return at + "its PNG does not decode";
      if (back.Width != image.Width || back.Height != image.Height ||
          std::memcmp(back.Pixels.get(), pixels.data(), pixels.size()) != 0) {
        return at + "its PNG holds another picture";
      }
    }
    pictures[i].assign(pixels.begin(), pixels.end());
    decoded[i] = true;
  }
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t k = i + 1; k < count; ++k) {
      const IconEntryInfo& a = directory.Entries[i];
      const IconEntryInfo& b = directory.Entries[k];
      if (a.Offset != b.Offset || a.Bytes != b.Bytes || a.DirectoryHeight != b.DirectoryHeight) {
        continue;
      }
      if (decoded[i] != decoded[k] || pictures[i] != pictures[k]) {
        return "entries " + std::to_string(i) + " and " + std::to_string(k) +
               " share their data but read differently";
      }
    }
  }
  return {};
}

}  // namespace pixvue::fuzzing
