// The values of --sizes and --png.
#include <charconv>

#include "cli/multi_size.h"

namespace pixvue::cli {

// Cuts the text at each comma and checks the items from left to right, so the message names the
// first bad one. sizes is emptied at the start and filled as items pass, so after an error it
// holds only the sizes before the bad item. Order and duplicates are kept.
std::string ParseSizeList(std::string_view text, std::vector<std::int32_t>& sizes) {
  sizes.clear();
  if (text == "auto") {
    sizes.assign(std::begin(kAutoIconSizes), std::end(kAutoIconSizes));
    return {};
  }
  const std::string hint = "; give sizes from 1 to 256 such as 16,32,48, or auto";
  std::string_view rest = text;
  while (true) {
    const std::size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    while (!item.empty() && item.front() == ' ')
      item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ')
      item.remove_suffix(1);
    // Catches an empty value, "16,,32" and a trailing comma alike: after the comma of "16," rest
    // is empty and the loop runs once more.
    if (item.empty()) return "option --sizes: an empty size in '" + std::string(text) + "'" + hint;
    std::int64_t size = 0;
    const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), size);
    // A 64-bit parse lets -5, 0 and 70000 come through as numbers and get the range message;
    // "12px" stops before its end and falls to the number check below.
    if (error == std::errc::result_out_of_range ||
        (error == std::errc() && end == item.data() + item.size() &&
         (size < 1 || size > kLargestIconSize))) {
      return "option --sizes: " + std::string(item) + " is not a size from 1 to 256";
    }
    if (item == "auto") {
      return "option --sizes: auto stands alone: it is the whole list (16, 20, 24, 32, 40, 48, "
             "64, 96, 128 and 256)";
    }
    if (error != std::errc() || end != item.data() + item.size()) {
      return "option --sizes: '" + std::string(item) + "' is not a number" + hint;
    }
    sizes.push_back(static_cast<std::int32_t>(size));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return {};
}

// The match is exact, letter case included; any other word leaves policy as it was.
std::string ParsePngPolicy(std::string_view text, PngEntryPolicy& policy) {
  if (text == "auto") {
    policy = PngEntryPolicy::Auto;
  } else if (text == "always") {
    policy = PngEntryPolicy::Always;
  } else if (text == "never") {
    policy = PngEntryPolicy::Never;
  } else {
    return "option --png takes auto, always or never, not '" + std::string(text) + "'";
  }
  return {};
}

}  // namespace pixvue::cli
