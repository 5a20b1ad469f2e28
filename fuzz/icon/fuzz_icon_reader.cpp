// The icon directory reader on any bytes: it never reads outside the file, and what it
// accepts holds together (entries inside the file, apart from the directory and from each
// other unless they share their data from its start, with sizes and bit counts an image
// can have).
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "icon/icon_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  std::vector<pixvue::IconEntryInfo> entries;
  const pixvue::IconReadResult read = pixvue::ReadIconDirectory(file, entries);
  if (!read.ok()) {
    if (read.Text.empty()) std::abort();  // every refusal says why
    return 0;
  }
  if (entries.empty() || size < 6 + 16 * entries.size()) std::abort();
  std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
  for (const pixvue::IconEntryInfo& e : entries) {
    const std::uint64_t end = std::uint64_t{e.Offset} + e.Bytes;
    if (e.Bytes == 0 || e.Offset < 6 + 16 * entries.size() || end > size) std::abort();
    if (e.Width <= 0 || e.Height <= 0 || e.BitCount == 0 || e.BitCount > 64) std::abort();
    for (const auto& [from, to] : spans) {
      // Overlapping entries accepted, other than two that start at one offset.
      if (e.Offset < to && from < end && e.Offset != from) std::abort();
    }
    spans.emplace_back(e.Offset, end);
  }
  return 0;
}
