// Dropped files as the X11 and Wayland desktops hand them over: a text/uri-list of
// file:// URIs. Plain functions over bytes, so that they are tested without a display.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pixvue {

// The local path of a file URI, or nothing for any other URI:
//   - the scheme is "file" (in any case); the authority is empty or "localhost" (in
//     any case), or host when it is given and equal (the machine's own name);
//   - every %XX is decoded to its byte, so that names in any encoding, with spaces,
//     "#", "%" or "&", come out as the bytes they are on disk; the path is never cut;
//   - a URI whose path is not absolute, holds an escaped "/" or NUL (%2F, %00), a bad
//     escape, a query or a fragment is no local path.
std::optional<std::string> FileUriToPath(std::string_view uri, std::string_view host = {});

// The URIs of a text/uri-list in their order: one a line, lines ended by CR LF (a bare LF
// is taken too), blank lines and lines starting with "#" left out, spaces around a URI
// dropped.
std::vector<std::string> SplitUriList(std::string_view list);

// The local paths of a text/uri-list, in its order; URIs that are not local files are left
// out.
std::vector<std::string> LocalPathsOfUriList(std::string_view list, std::string_view host = {});

}  // namespace pixvue
