#include "cli/paths.h"

#include <cstdint>

namespace pixvue::cli {
namespace {

// The length of the valid UTF-8 sequence at text[i] that is not a control character, or 0.
std::size_t PrintableSequence(std::string_view text, std::size_t i) {
  // char may be signed; without the cast, bytes from 0x80 up could be negative and pass as ASCII
  // below.
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t first = byte(i);
  if (first < 0x80) return first >= 0x20 && first != 0x7F ? 1 : 0;
  std::size_t length;
  std::uint32_t lowest;
  std::uint32_t code;
  if ((first & 0xE0) == 0xC0) {
    // lowest is the smallest code point that needs this length; a smaller result is an overlong
    // form. C0 AF decodes to 0x2F, below 0x80, and is refused.
    length = 2, lowest = 0x80, code = first & 0x1Fu;
  } else if ((first & 0xF0) == 0xE0) {
    length = 3, lowest = 0x800, code = first & 0x0Fu;
  } else if ((first & 0xF8) == 0xF0) {
    length = 4, lowest = 0x10000, code = first & 0x07u;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    // Each further byte adds six bits: C3 A9 starts with 3 and gives 3 * 64 + 0x29 = 0xE9.
    code = code << 6 | (byte(i + k) & 0x3Fu);
  }
  // Overlong forms, surrogates, values past the last code point and the C1 controls.
  if (code < lowest || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  if (code >= 0x80 && code <= 0x9F) return 0;
  return length;
}

}  // namespace

std::string LastExtensionIconName(std::string_view path, PathStyle style,
                                  std::string_view extension) {
  std::string_view name = path.substr(FileNameStart(path, style));
  // Leading dots belong to the name: ".hidden.png" has the extension ".png", ".png" none.
  std::size_t stem_from = 0;
  while (stem_from < name.size() && name[stem_from] == '.')
    ++stem_from;
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot >= stem_from) name = name.substr(0, dot);
  std::string result(name);
  result += extension;
  return result;
}

// The result is a view into path, valid only as long as the text behind it.
std::string_view FolderOf(std::string_view path, PathStyle style) {
  return path.substr(0, FileNameStart(path, style));
}

std::string JoinPath(std::string_view folder, std::string_view name, PathStyle style) {
  std::string result(folder);
  if (!folder.empty()) {
    // A folder that ends in a separator takes none more; a drive ("C:") takes one.
    const char last = folder.back();
    // On POSIX systems a backslash is an ordinary character of a name, so only '/' counts there.
    const bool ends_in_separator =
        style == PathStyle::Posix ? last == '/' : (last == '\\' || last == '/');
    if (!ends_in_separator) result += style == PathStyle::Posix ? '/' : '\\';
  }
  result += name;
  return result;
}

std::string IconPathFor(std::string_view folder, std::string_view path, PathStyle style,
                        std::string_view extension) {
  const std::string name = LastExtensionIconName(path, style, extension);
  if (folder.empty()) return std::string(FolderOf(path, style)) + name;
  return JoinPath(folder, name, style);
}

std::filesystem::path FsPath(std::string_view path) {
#ifdef _WIN32
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
#else
  return std::filesystem::path(std::string(path));
#endif
}

std::string FromFsPath(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
#else
  return path.string();
#endif
}

// The first pass only asks whether quoting is needed; one bad byte puts the whole path in quotes,
// which the second pass writes.
std::string ShowPath(std::string_view path) {
  if (path.empty()) return "''";  // as the shell writes it, so that a message still names it
  bool plain = true;
  for (std::size_t i = 0; i < path.size() && plain;) {
    const std::size_t length = PrintableSequence(path, i);
    plain = length != 0;
    i += length;
  }
  if (plain) return std::string(path);

  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown = "$'";
  for (std::size_t i = 0; i < path.size();) {
    const std::size_t length = PrintableSequence(path, i);
    if (length != 0) {
      if (path[i] == '\\' || path[i] == '\'') shown += '\\';
      shown.append(path.substr(i, length));
      i += length;
      continue;
    }
    // Takes one byte, not a whole sequence: the control character C2 85 comes out as \xc2 and then
    // \x85.
    const auto byte = static_cast<std::uint8_t>(path[i++]);
    switch (byte) {
      case '\n':
        shown += "\\n";
        break;
      case '\t':
        shown += "\\t";
        break;
      case '\r':
        shown += "\\r";
        break;
      case '\a':
        shown += "\\a";
        break;
      case '\b':
        shown += "\\b";
        break;
      case '\f':
        shown += "\\f";
        break;
      case '\v':
        shown += "\\v";
        break;
      default:
        shown += "\\x";
        // Both digits are written even when the first is 0, so that a digit following in the name
        // is not read as part of the escape.
        shown += kHex[byte >> 4];
        shown += kHex[byte & 15];
    }
  }
  shown += '\'';
  return shown;
}

}  // namespace pixvue::cli
