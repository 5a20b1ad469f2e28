/*
 * Turns a text/uri-list into local paths in two steps: the list is cut into trimmed lines, then
 * each line is decoded on its own, so a refused URI drops out and leaves its neighbours alone. The
 * work is on bytes alone: no state is kept between calls and no file is looked at, so a returned
 * path may name nothing on disk. Letter case is folded for ASCII only, whatever the locale.
 */
#include "platform/file_uri.h"

namespace pixvue {
namespace {

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// Gives -1 for a character that is no hex digit; the decoder tests for it by sign.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

std::optional<std::string> FileUriToPath(std::string_view uri, std::string_view host) {
  constexpr std::string_view kScheme = "file:";
  if (uri.size() < kScheme.size() || !EqualNoCase(uri.substr(0, kScheme.size()), kScheme)) {
    return std::nullopt;
  }
  std::string_view rest = uri.substr(kScheme.size());
  // For "//localhost/a" the authority is "localhost", and the slash after it stays in rest because
  // it is the root of the path "/a".
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view authority = rest.substr(0, slash);
    const bool local = authority.empty() || EqualNoCase(authority, "localhost") ||
                       (!host.empty() && EqualNoCase(authority, host));
    if (!local) return std::nullopt;
    rest.remove_prefix(slash);
  }
  // "file:/path" (no authority) names a local path too; "file:name" is no absolute path.
  if (rest.empty() || rest.front() != '/') return std::nullopt;
  // Tested before decoding, so that only bare marks are refused; %23 and %3F still come out as "#"
  // and "?" in a name.
  if (rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;
  std::string path;
  path.reserve(rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path.push_back(rest[i]);
      continue;
    }
    // Both digits must lie inside the text: "/a%4" ends too early and is refused.
    if (i + 2 >= rest.size()) return std::nullopt;
    const int high = HexValue(rest[i + 1]);
    const int low = HexValue(rest[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    const char byte = static_cast<char>(high * 16 + low);
    // An escaped separator or NUL would name another path than the one the URI shows.
    if (byte == '/' || byte == '\0') return std::nullopt;
    path.push_back(byte);
    i += 2;
  }
  return path;
}

std::vector<std::string> SplitUriList(std::string_view list) {
  std::vector<std::string> uris;
  while (!list.empty()) {
    const std::size_t end = list.find('\n');
    std::string_view line = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
    while (!line.empty() && IsBlank(line.front()))
      line.remove_prefix(1);
    while (!line.empty() && IsBlank(line.back()))
      line.remove_suffix(1);
    // Tested after trimming, so an indented "#" line is left out too.
    if (line.empty() || line.front() == '#') continue;
    uris.emplace_back(line);
  }
  return uris;
}

std::vector<std::string> LocalPathsOfUriList(std::string_view list, std::string_view host) {
  std::vector<std::string> paths;
  for (const std::string& uri : SplitUriList(list)) {
    if (std::optional<std::string> path = FileUriToPath(uri, host)) paths.push_back(*path);
  }
  return paths;
}

}  // namespace pixvue
