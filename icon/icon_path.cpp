// Where an icon goes: the output folder kept whole, the PNG's file name cut before its
// first ".", and ".ico".
#include "icon/png_to_icon.h"

namespace pixvue {
namespace {

bool IsSeparator(char c, PathStyle style) {
  if (style == PathStyle::Posix) return c == '/';
  return c == '\\' || c == ':' || c == '/';
}

}  // namespace

std::size_t FileNameStart(std::string_view path, PathStyle style) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (IsSeparator(path[i - 1], style)) return i;
  }
  return 0;
}

std::string IconFileName(std::string_view path, PathStyle style) {
  std::string_view name = path.substr(FileNameStart(path, style));
  name = name.substr(0, name.find('.'));
  std::string result(name);
  result += ".ico";
  return result;
}

std::string IconOutputPath(std::string_view folder, std::string_view path, PathStyle style) {
  std::string result;
  if (folder.empty()) {
    // Next to the PNG: its own folder, separator and all (nothing for a bare name).
    result.assign(path.substr(0, FileNameStart(path, style)));
  } else {
    result.assign(folder);
    // A folder that ends in a separator takes none more; a drive ("C:") takes one, so
    // that the icon goes to the drive's root.
    const char last = folder.back();
    const bool ends_in_separator =
        style == PathStyle::Posix ? last == '/' : (last == '\\' || last == '/');
    if (!ends_in_separator) result += style == PathStyle::Posix ? '/' : '\\';
  }
  result += IconFileName(path, style);
  return result;
}

}  // namespace pixvue
