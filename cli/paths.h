// Paths at the command line: the icon names it gives, and paths shown to people.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "icon/png_to_icon.h"

namespace pixvue::cli {

// The command line's icon name for a PNG path: the file name with its last extension
// replaced by ".ico" (a.b.c.png gives a.b.c.ico, .hidden.png gives .hidden.ico, noext
// gives noext.ico). Dots that begin the name are part of it, not an extension (.png gives
// .png.ico). The window program keeps its own rule, IconFileName.
// A cursor's name has the extension ".cur" instead.
std::string LastExtensionIconName(std::string_view path, PathStyle style = PathStyle::Native,
                                  std::string_view extension = ".ico");

// Where the icon of a PNG goes: beside the PNG when folder is empty, else in folder.
std::string IconPathFor(std::string_view folder, std::string_view path,
                        PathStyle style = PathStyle::Native, std::string_view extension = ".ico");

// The folder part and file name of a path, and two paths joined with one separator.
std::string_view FolderOf(std::string_view path, PathStyle style = PathStyle::Native);
std::string JoinPath(std::string_view folder, std::string_view name,
                     PathStyle style = PathStyle::Native);

// A path as the command line holds it (bytes on POSIX systems; UTF-8 on Windows, where the
// program's code page is UTF-8) as a std::filesystem path, and back. On Windows the C++
// library's own conversion of narrow strings is not UTF-8, so every path goes through these.
std::filesystem::path FsPath(std::string_view path);
std::string FromFsPath(const std::filesystem::path& path);

// A path as printed in messages and by -v: unchanged when it holds no control character
// and is valid UTF-8; otherwise the whole path in the shell's $'...' quoting, where
// control characters are \n, \t, \r, \a, \b, \f, \v or \xHH, a byte that is not part of
// valid UTF-8 is \xHH, and \ and ' are \\ and \'; an empty path is ''. Pasting it into a
// shell gives the path.
std::string ShowPath(std::string_view path);

}  // namespace pixvue::cli
